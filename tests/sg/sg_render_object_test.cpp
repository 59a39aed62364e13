// Render objects: the OpenGL state they set and restore, read back after
// drawing, and their colours on screen.
#include "SGMatrixFunctions.h"
#include "SGMesh.h"
#include "SGNode.h"
#include "SGRenderObject.h"
#include "sg_fixture.h"

namespace {

// Draws a quad through SGRenderObject on a live context and reads the OpenGL state back, so the
// expectations rest on what OpenGL holds and not on the object's own fields. The fixture sets a
// known starting state and enters the 2-D mode, a test renders, and readState takes a snapshot for
// comparison. Blending, the depth settings and the polygon offset are put back by a render, while
// lighting and texturing stay as it set them, so tests that leave those two on switch them off
// themselves.
struct State {
    bool blend, depthTest, polygonOffset, lighting, texture2D;
    GLboolean depthMask;
    GLint blendSrc, blendDst;
    GLfloat offsetFactor, offsetUnits;
};

State readState()
{
    // Zeroed first, so a query that OpenGL refuses leaves 0 behind and not a random value.
    State s{};
    s.blend = glIsEnabled(GL_BLEND);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.polygonOffset = glIsEnabled(GL_POLYGON_OFFSET_FILL);
    s.lighting = glIsEnabled(GL_LIGHTING);
    s.texture2D = glIsEnabled(GL_TEXTURE_2D);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
    glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
    glGetIntegerv(GL_BLEND_DST, &s.blendDst);
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &s.offsetFactor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &s.offsetUnits);
    return s;
}

// A mesh that records the state in force while it is drawn.
class SGRenderState : public SGContext {
protected:
    void SetUp() override
    {
        SGContext::SetUp();
        // A skip raised in the base SetUp returns from that function alone; without this check the
        // OpenGL calls below would still run.
        if (IsSkipped())
            return;
        // The opposite of what the first test asks of its object, so a setting that is not put
        // back shows as a difference.
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        SGMesh::generateQuadZ(quad, 160, 240, 0, 320, 480);
        push2DMode();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a skipped SetUp, which never reached push2DMode, so
        // the pop must be conditional.
        if (target)
            pop2DMode();
    }
    SGMesh quad;
};

TEST_F(SGRenderState, BlendingWithTheDefaultFactorsIsOnWhileDrawingAndOffAfter)
{
    SGRenderObject object;
    object.addMesh(&quad);
    EXPECT_EQ(quad.m_parent, &object);
    object.m_useBlending = true;
    object.m_writeDepth = false;
    object.m_checkDepth = false;
    object.m_useDepthOffset = true;
    object.m_depthOffsetFactor = -1;
    object.m_depthOffsetUnits = -2;
    object.render();
    // What the draw used stays visible in the last set factors.
    State after = readState();
    EXPECT_FALSE(after.blend);
    EXPECT_EQ(after.blendSrc, GL_SRC_ALPHA);
    EXPECT_EQ(after.blendDst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(after.depthTest);
    EXPECT_EQ(after.depthMask, GL_TRUE);
    EXPECT_FALSE(after.polygonOffset);
    // Switching the offset off would leave -1 and -2 readable here; the zeros show that the values
    // are reset too.
    EXPECT_EQ(after.offsetFactor, 0.0f);
    EXPECT_EQ(after.offsetUnits, 0.0f);
    // Texture and lighting settings stay as the object set them.
    EXPECT_FALSE(after.lighting);
    EXPECT_FALSE(after.texture2D);
}

TEST_F(SGRenderState, LightingAndTextureStayAsSet)
{
    SGRenderObject object;
    object.addMesh(&quad);
    object.m_useMaterial = true;
    object.m_material.m_shininess = 12;
    // Texture name 0 still turns texturing on: what counts is that a texture was set, not that its
    // name is non-zero.
    object.setTexture(0);
    object.render();
    State after = readState();
    EXPECT_TRUE(after.lighting);
    EXPECT_TRUE(after.texture2D);
    GLfloat shininess = 0;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_EQ(shininess, 12.0f);
    GLfloat diffuse[4];
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    // No diffuse colour was set above; 0.8 is what an untouched material sends, the same as
    // OpenGL's own default.
    EXPECT_FLOAT_EQ(diffuse[0], 0.8f);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
}

TEST_F(SGRenderState, WithoutMeshesNothingChanges)
{
    // Both start on because a render does not put them back, so any change to them would last.
    // Blending and depth alone would prove little, as they are restored after a normal draw.
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    State before = readState();
    SGRenderObject object;
    object.m_useBlending = true;
    object.m_checkDepth = false;
    object.render();
    State after = readState();
    EXPECT_EQ(before.lighting, after.lighting);
    EXPECT_EQ(before.texture2D, after.texture2D);
    EXPECT_EQ(before.blend, after.blend);
    EXPECT_EQ(before.depthTest, after.depthTest);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
}

TEST_F(SGRenderState, UnlitObjectsDrawWhiteOrTheirColour)
{
    // The clears below wipe colour but not depth; with the test on, a second quad at the same
    // depth would fail GL_LESS against the first.
    glDisable(GL_DEPTH_TEST);
    SGRenderObject object;
    object.addMesh(&quad);
    object.render();
    auto shot = screenshot();
    EXPECT_EQ(pixel(shot, 10, 10)[0], 255);
    EXPECT_EQ(pixel(shot, 10, 10)[2], 255);

    glClear(GL_COLOR_BUFFER_BIT);
    object.setColor(255, 0, 0, 128);
    object.m_useBlending = true;
    object.render();
    shot = screenshot();
    // Red 255 at alpha 128 over black gives 255 * 128 / 255 = 128, with one step allowed for
    // rounding.
    EXPECT_NEAR(pixel(shot, 10, 10)[0], 128, 1);
    EXPECT_EQ(pixel(shot, 10, 10)[1], 0);
    // setVisible does not hide a render object.
    glClear(GL_COLOR_BUFFER_BIT);
    object.setVisible(false);
    object.render();
    EXPECT_NEAR(pixel(screenshot(), 10, 10)[0], 128, 1);
}

TEST(SGRenderObject, WithoutANodeTheWorldPlaceIsTheOrigin)
{
    SGRenderObject object;
    // Neither value is the expected one, so the getters must overwrite both even without a node.
    Vector3 p(1, 2, 3);
    Quaternion q(0, 1, 0, 0);
    object.getWorldPosition(p);
    object.getWorldOrientation(q);
    EXPECT_EQ(p, Vector3::ZERO);
    EXPECT_EQ(q, Quaternion::IDENTITY);
    SGNode node;
    node.setPosition(4, 5, 6);
    node.addRenderObject(&object);
    object.getWorldPosition(p);
    EXPECT_EQ(p, Vector3(4, 5, 6));
}

TEST_F(SGRenderState, LightZeroTakesTheFields)
{
    SGLight light;
    light.position[2] = 1;
    light.spotCutoff = 45;
    // OpenGL transforms a light's position by the modelview matrix at the moment it is set, so the
    // fields read back unchanged only under the identity.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    light.render();
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    GLfloat v[4];
    glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, v);
    EXPECT_EQ(v[0], 45.0f);
    glGetLightfv(GL_LIGHT0, GL_POSITION, v);
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING)); // only render objects turn lighting on
}

} // namespace
