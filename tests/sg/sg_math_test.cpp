// Scene-graph maths against tables computed with numpy and the classic GLU
// formulas, nodes and their cached transform, and the camera's ease.
#include "SGCamera.h"
#include "SGMatrixFunctions.h"
#include "SGNode.h"
#include "SGRenderObject.h"
#include "sg_fixture.h"

#include <cmath>

namespace {

// Checks the maths types, the nodes, the GLU-style calls and the camera against figures worked out
// separately. Pure maths and camera tests need no context; those that go through the OpenGL matrix
// stack use the SGNodeGL fixture and read the matrices back. Matrices here are row-major with the
// translation in the last column, while OpenGL returns columns, so indices differ between the two.
// The expectNear overloads compare component by component, so a quaternion and its negation count
// as different although they turn alike.
void expectNear(const Quaternion& q, const Quaternion& e, float tol = 1e-5f)
{
    EXPECT_NEAR(q.w, e.w, tol);
    EXPECT_NEAR(q.x, e.x, tol);
    EXPECT_NEAR(q.y, e.y, tol);
    EXPECT_NEAR(q.z, e.z, tol);
}

void expectNear(const Vector3& v, const Vector3& e, float tol = 1e-5f)
{
    EXPECT_NEAR(v.x, e.x, tol);
    EXPECT_NEAR(v.y, e.y, tol);
    EXPECT_NEAR(v.z, e.z, tol);
}

TEST(SGMath, ConstantsHoldTheirValues)
{
    EXPECT_EQ(SGMath::PI, 3.1415927f);
    EXPECT_EQ(SGMath::PI_HALF, 1.5707964f);
    EXPECT_EQ(SGMath::TWO_PI, 6.2831855f);
    EXPECT_EQ(Quaternion::IDENTITY, Quaternion(1, 0, 0, 0));
    EXPECT_EQ(Vector3::NEGATIVE_UNIT_Z, Vector3(0, 0, -1));
    EXPECT_EQ(Vector2::UNIT_SCALE, Vector2(1, 1));
    // Image space has y running down: clip y = 1 goes to -0.5 + 0.5 = 0 and y = -1 goes to 1.
    EXPECT_EQ(Matrix4::CLIPSPACE2DTOIMAGESPACE.m[1][1], -0.5f);
    EXPECT_EQ(Matrix4::CLIPSPACE2DTOIMAGESPACE.m[1][3], 0.5f);
    EXPECT_EQ(Matrix3::IDENTITY.m[2][2], 1.0f);
}

// Each matrix takes a different branch of the conversion: a positive trace,
// then the largest diagonal element at 0, 1 and 2. Expected quaternions
// from numpy, following the same branch rules.
TEST(SGMath, QuaternionFromRotationMatrixCoversEveryBranch)
{
    struct Case {
        const char* branch;
        Matrix3 m;
        Quaternion expected;
    };
    // For "i = 2" the trace is -0.8 - 0.8 + 1 = -0.6 and the last diagonal element is the largest;
    // w is then sqrt((1 - 0.6) / 4) = 0.3162278.
    const Case cases[] = {
        {"trace > 0", {{{0.9363773f, -0.2893355f, 0.1987018f}, {0.3127207f, 0.9447794f, -0.0979676f},
                        {-0.1593839f, 0.1538729f, 0.9751512f}}},
         {0.9818742f, 0.0641224f, 0.0911740f, 0.1532926f}},
        {"i = 0", {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, {0, 1, 0, 0}},
        {"i = 1", {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {0, 0, 1, 0}},
        {"i = 2", {{{-0.8f, -0.6f, 0}, {0.6f, -0.8f, 0}, {0, 0, 1}}}, {0.3162278f, 0, 0, 0.9486833f}},
        {"i = 2, off-axis", {{{-0.6f, 0, 0.8f}, {0, -1, 0}, {0.8f, 0, 0.6f}}}, {0, 0.4472136f, 0, 0.8944272f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.branch);
        Quaternion q;
        q.FromRotationMatrix(c.m);
        expectNear(q, c.expected);
        // And back: the rotation matrix of the result is the input.
        Matrix3 back;
        // The way back would accept q or -q, as both give the same matrix; the comparison above is
        // what fixes the sign.
        q.ToRotationMatrix(back);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(back.m[r][k], c.m.m[r][k], 2e-5f);
    }
}

TEST(SGMath, HamiltonProductAndRotation)
{
    Quaternion a(1, 2, 3, 4), b(5, 6, 7, 8);
    // Small whole numbers are exact in floats, so equality is fair: w = 5 - 12 - 21 - 32 = -60.
    // Swapping the factors only reverses the cross product (-4, 8, -4), which turns x from 16 - 4
    // = 12 into 20.
    EXPECT_EQ(a * b, Quaternion(-60, 12, 30, 24));
    EXPECT_EQ(b * a, Quaternion(-60, 20, 14, 32));
    // 90 degrees about z turns x into y; about y turns x into -z.
    expectNear(Quaternion::fromAngleAxis(SGMath::PI_HALF, Vector3::UNIT_Z) * Vector3::UNIT_X, Vector3::UNIT_Y);
    expectNear(Quaternion::fromAngleAxis(SGMath::PI_HALF, Vector3::UNIT_Y) * Vector3::UNIT_X,
               Vector3::NEGATIVE_UNIT_Z);
    Quaternion r = Quaternion::fromAngleAxis(0.7f, Vector3(0.6f, 0, 0.8f));
    expectNear(r * Vector3(1, 2, 3), Vector3(0.1573780f, 0.8854667f, 3.6319665f));
    expectNear(r * r.Inverse(), Quaternion::IDENTITY);
    // Zero has no inverse; it must come back as zero, not as the result of a division by a zero
    // norm.
    EXPECT_EQ(Quaternion::ZERO.Inverse(), Quaternion::ZERO);
    // The inverse divides by the squared length, 2 / 4 = 0.5, so a plain conjugate would not pass
    // for quaternions that are not of unit length.
    expectNear(Quaternion(2, 0, 0, 0).Inverse(), Quaternion(0.5f, 0, 0, 0));
}

TEST(SGMath, FromAxesTakesTheAxesAsColumns)
{
    Quaternion q;
    // Taken as rows, these axes would give the opposite turn, -90 degrees, and the comparison
    // would fail.
    q.FromAxes(Vector3::UNIT_Y, Vector3::NEGATIVE_UNIT_X, Vector3::UNIT_Z);
    expectNear(q, Quaternion::fromAngleAxis(SGMath::PI_HALF, Vector3::UNIT_Z));
}

TEST(SGMath, MakeTransformScalesThenRotatesThenTranslates)
{
    Matrix4 m;
    m.makeTransform(Vector3(1, 2, 3), Vector3(2, 3, 4), Quaternion::fromAngleAxis(SGMath::PI_HALF, Vector3::UNIT_Z));
    // Row by row. The x axis is scaled by 2 and then turned onto y, giving the 2 in row 1; y is
    // scaled by 3 and turned onto -x, giving -3 in row 0. Rotating first would put -2 and 3 there
    // instead.
    const float expected[16] = {0, -3, 0, 1, 2, 0, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m._m[i], expected[i], 1e-6f) << i;
    float gl[16];
    m.transposeInto(gl);
    EXPECT_EQ(gl[12], 1.0f); // the translation in OpenGL's column order
    EXPECT_EQ(gl[1], m.m[1][0]);
    Matrix3 a{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}, b{{{9, 8, 7}, {6, 5, 4}, {3, 2, 1}}};
    EXPECT_EQ(a * b, (Matrix3{{{30, 24, 18}, {84, 69, 54}, {138, 114, 90}}}));
}

// A drawable that records the modelview matrix it is drawn in.
class MatrixProbe : public SGAbstractRenderObject {
public:
    void render() override
    {
        // Copied during the draw because the node takes its matrix off the stack afterwards.
        glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
        ++draws;
    }
    // Multiplies by the recorded matrix in OpenGL's column order, with the translation at 12 to
    // 14. It takes w as 1 and does not divide, which is enough for scale, rotation and
    // translation.
    Vector3 apply(const Vector3& p) const
    {
        return {matrix[0] * p.x + matrix[4] * p.y + matrix[8] * p.z + matrix[12],
                matrix[1] * p.x + matrix[5] * p.y + matrix[9] * p.z + matrix[13],
                matrix[2] * p.x + matrix[6] * p.y + matrix[10] * p.z + matrix[14]};
    }
    float matrix[16] = {};
    int draws = 0;
};

class SGNodeGL : public SGContext {};

TEST_F(SGNodeGL, NodeDrawsItsDrawablesInItsTransformAndBuildsItOnce)
{
    SGNode node;
    MatrixProbe probe;
    node.addRenderObject(&probe);
    EXPECT_EQ(probe.parent(), &node);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    node.render();
    expectNear(probe.apply(Vector3(1, 2, 3)), Vector3(1, 2, 3));
    node.setScale(2, 2, 2);
    node.setPosition(1, 0, 0);
    // The setters only mark the transform as stale; the next render rebuilds it and clears the
    // mark.
    EXPECT_TRUE(node.transformOutOfDate());
    node.render();
    EXPECT_FALSE(node.transformOutOfDate());
    // 1 * 2 + 1 = 3: the scale acts before the move. The other order would give 4.
    expectNear(probe.apply(Vector3(1, 0, 0)), Vector3(3, 0, 0));
    node.render();
    EXPECT_FALSE(node.transformOutOfDate());
    EXPECT_EQ(probe.draws, 3);
    // The node's matrix does not stay on the stack.
    float after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_EQ(after[0], 1.0f);
    EXPECT_EQ(after[12], 0.0f);
}

TEST(SGNode, YawThenPitchTurnsAboutTheNodesOwnAxes)
{
    SGNode node;
    node.yaw(SGMath::PI_HALF);
    expectNear(node.getOrientation() * Vector3::UNIT_X, Vector3::NEGATIVE_UNIT_Z);
    node.pitch(SGMath::PI_HALF);
    // The pitch turns about the node's x axis, now world -z: y goes to +x
    // (a pitch about the world x axis would have sent it to +z).
    expectNear(node.getOrientation() * Vector3::UNIT_Y, Vector3::UNIT_X);
}

TEST_F(SGNodeGL, LookAtMatchesTheClassicMatrixAndSurvivesEyeAtCentre)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The call multiplies the current matrix, so the identity has to be loaded first to see its
    // result alone.
    gluLookAt(0, 0, 330, 0, 0, 0, 0, 1, 0);
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    const float straight[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -330, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], straight[i], 1e-4f) << i;

    // The globe camera: eye (0, 0, 400), up (-1, 0, 0); numpy gives these columns.
    glLoadIdentity();
    gluLookAt(0, 0, 400, 0, 0, 0, -1, 0, 0);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // Right is forward x up = (0, 0, -1) x (-1, 0, 0) = (0, 1, 0). It forms the first row, which
    // column order spreads over indices 0, 4 and 8, hence the 1 at index 4.
    const float globe[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, -400, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], globe[i], 1e-4f) << i;

    glLoadIdentity();
    // Eye and centre coincide, so the view direction has no length and normalising it blindly
    // would fill the matrix with NaN.
    gluLookAt(5, 5, 5, 5, 5, 5, 0, 1, 0);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (float v : m)
        EXPECT_FALSE(std::isnan(v));
}

TEST_F(SGNodeGL, PerspectiveIsTheFrustumOfTheHalfAngle)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(25, 2.0f / 3.0f, 20, 800);
    float m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    // 25 degrees is the whole vertical angle; pi / 360 halves it and converts to radians, so top
    // is tan(12.5 degrees) * 20, about 4.43.
    const double top = std::tan(25 * M_PI / 360) * 20;
    const double right = top * 2.0 / 3.0;
    EXPECT_NEAR(m[0], 20 / right, 1e-3);
    EXPECT_NEAR(m[5], 20 / top, 1e-3);
    EXPECT_NEAR(m[10], -(800.0 + 20) / (800 - 20), 1e-5);
    EXPECT_NEAR(m[14], -2.0 * 800 * 20 / (800 - 20), 1e-3);
    // This element copies -z into w, which makes the later divide shrink distant things.
    EXPECT_EQ(m[11], -1.0f);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(SGNodeGL, TwoDModesMapScreenPointsAndRestoreBothMatrices)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The 7 here and the 9 below are markers: finding them again after pop2DMode shows that each
    // stack got its own matrix back.
    glTranslatef(7, 0, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 9, 0);
    push2DMode();
    // A quad from (0, 0) to (320, 480) fills the portrait screen.
    const float quad[] = {0, 0, 320, 0, 0, 480, 320, 480};
    // With texturing, depth test and the other arrays off, the flat green alone decides each
    // pixel, so a miss can only come from the mapping.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, quad);
    glColor4f(0, 1, 0, 1);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    pop2DMode();
    auto shot = screenshot();
    // 320 by 480 on 64 by 96 pixels is five units a pixel both ways; the corners reveal any shift
    // or wrong scale.
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 95}, {63, 95}, {32, 48}})
        EXPECT_EQ(pixel(shot, x, y)[1], 255) << x << "," << y;
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[13], 9.0f);
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_EQ(m[12], 7.0f);
}

// A camera at rest on the z axis. resetTargets comes last, once the fields hold their values, so a
// test only sets the targets it wants to move.
SGCamera restingCamera()
{
    SGCamera c{};
    c.fov = 25;
    c.eye[2] = 330;
    c.up[1] = 1;
    c.zNear = 20;
    c.zFar = 800;
    c.resetTargets();
    return c;
}

TEST(SGCamera, EaseMovesEvenlyAndArrivesAfterThirtyFrames)
{
    SGCamera c = restingCamera();
    c.fovTarget = 45;
    c.eyeTarget[2] = 400;
    c.eyeTarget[0] = 30;
    c.easeTime = 1;
    float previous = c.eye[2];
    for (int i = 0; i < 30; ++i) {
        c.update(1.0f / 30);
        // The ease is linear: 400 - 330 = 70 is covered in thirty equal steps of about 2.33, with
        // no slowing at either end.
        EXPECT_NEAR(c.eye[2] - previous, 70.0f / 30, 1e-3f) << "frame " << i;
        previous = c.eye[2];
    }
    EXPECT_NEAR(c.eye[2], 400, 1e-3f);
    EXPECT_NEAR(c.eye[0], 30, 1e-4f);
    EXPECT_NEAR(c.fov, 45, 1e-4f);
}

TEST(SGCamera, ALongFrameLandsExactlyAndARestingCameraSnapsToItsTargets)
{
    SGCamera c = restingCamera();
    c.eyeTarget[1] = 50;
    c.fovTarget = 60;
    c.easeTime = 1;
    // A step of 2 s against 1 s left must stop at the target, not run past it. It leaves easeTime
    // below zero, and the next update jumps to the new targets and sets it to exactly 0.
    c.update(2);
    EXPECT_EQ(c.eye[1], 50.0f);
    EXPECT_EQ(c.fov, 60.0f);
    EXPECT_LT(c.easeTime, 0);
    c.fovTarget = 30;
    c.centerTarget[0] = 4;
    c.update(0.1f);
    EXPECT_EQ(c.fov, 30.0f);
    EXPECT_EQ(c.center[0], 4.0f);
    EXPECT_EQ(c.easeTime, 0.0f);
}

TEST(SGCamera, AVanishingUpVectorStaysUnnormalised)
{
    SGCamera c = restingCamera();
    c.upTarget[1] = -1;
    c.easeTime = 1;
    c.update(0.5f); // halfway: up is (0, 0, 0)
    EXPECT_EQ(c.up[0], 0.0f);
    EXPECT_EQ(c.up[1], 0.0f);
    EXPECT_FALSE(std::isnan(c.up[1]));
    c.upTarget[1] = 1;
    c.upTarget[0] = 1;
    c.easeTime = 1;
    // From (0, 0, 0) halfway to (1, 1, 0) is (0.5, 0.5, 0), of length 0.71, so a length of 1 shows
    // that up is normalised again once it can be.
    c.update(0.5f);
    EXPECT_NEAR(std::hypot(c.up[0], c.up[1]), 1.0f, 1e-6f);
}

} // namespace
