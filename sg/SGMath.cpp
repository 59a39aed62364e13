// Vector, matrix and quaternion operations of the scene graph and their
// constants.
#include "SGMath.h"

// Defines the shared constants and the larger matrix and quaternion operations. Rotations pass
// between angle and axis, quaternion and matrix form; a transform goes through the matrix form,
// and building from axes fills a matrix and converts it back. Vectors are treated as columns, so
// in a product the right-hand factor acts first. The constants are built from constant
// expressions, so static initialisers elsewhere can already use them.
const Vector2 Vector2::ZERO{0, 0};
const Vector2 Vector2::UNIT_X{1, 0};
const Vector2 Vector2::UNIT_Y{0, 1};
const Vector2 Vector2::NEGATIVE_UNIT_X{-1, 0};
const Vector2 Vector2::NEGATIVE_UNIT_Y{0, -1};
const Vector2 Vector2::UNIT_SCALE{1, 1};

const Vector3 Vector3::ZERO{0, 0, 0};
const Vector3 Vector3::UNIT_X{1, 0, 0};
const Vector3 Vector3::UNIT_Y{0, 1, 0};
const Vector3 Vector3::UNIT_Z{0, 0, 1};
const Vector3 Vector3::NEGATIVE_UNIT_X{-1, 0, 0};
const Vector3 Vector3::NEGATIVE_UNIT_Y{0, -1, 0};
const Vector3 Vector3::NEGATIVE_UNIT_Z{0, 0, -1};
const Vector3 Vector3::UNIT_SCALE{1, 1, 1};

const Matrix3 Matrix3::ZERO{};
const Matrix3 Matrix3::IDENTITY{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

const Matrix4 Matrix4::ZERO{};
const Matrix4 Matrix4::IDENTITY{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Maps x to 0.5x + 0.5 and y to 0.5 - 0.5y, so the top left clip corner (-1, 1) lands on (0, 0)
// and the bottom right (1, -1) on (1, 1).
const Matrix4 Matrix4::CLIPSPACE2DTOIMAGESPACE{0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0.5f, 0, 0, 1, 0, 0, 0, 0, 1};

const Quaternion Quaternion::ZERO{0, 0, 0, 0};
const Quaternion Quaternion::IDENTITY{1, 0, 0, 0};

Matrix3 Matrix3::operator*(const Matrix3& rhs) const
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[i][0] * rhs.m[0][j] + m[i][1] * rhs.m[1][j] + m[i][2] * rhs.m[2][j];
    return r;
}

// Compares exactly, with no tolerance: matrices that differ by rounding are unequal, and so is one
// holding a NaN to itself.
bool Matrix3::operator==(const Matrix3& o) const
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (m[i][j] != o.m[i][j])
                return false;
    return true;
}

void Matrix4::makeTransform(const Vector3& position, const Vector3& scale, const Quaternion& orientation)
{
    Matrix3 r;
    orientation.ToRotationMatrix(r);
    const float s[3] = {scale.x, scale.y, scale.z};
    // Scaling each column rather than each row makes the scale act along the object's own axes,
    // before the rotation.
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            m[row][c] = r.m[row][c] * s[c];
    m[0][3] = position.x;
    m[1][3] = position.y;
    m[2][3] = position.z;
    m[3][0] = m[3][1] = m[3][2] = 0;
    m[3][3] = 1;
}

void Matrix4::transposeInto(float out[16]) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = m[r][c];
}

// The angle is in radians and the axis must have unit length, or the quaternion is not a unit one.
// A turn by pi about z gives w near 0 and z = 1.
void Quaternion::FromAngleAxis(float angle, const Vector3& axis)
{
    float half = 0.5f * angle;
    float s = std::sin(half);
    w = std::cos(half);
    x = s * axis.x;
    y = s * axis.y;
    z = s * axis.z;
}

// Expects a unit quaternion. With w = z = 0.7071, twz and tzz are about 1, so the first column
// becomes (0, 1, 0): a quarter turn taking X to Y.
void Quaternion::ToRotationMatrix(Matrix3& out) const
{
    float tx = 2 * x, ty = 2 * y, tz = 2 * z;
    float twx = tx * w, twy = ty * w, twz = tz * w;
    float txx = tx * x, txy = ty * x, txz = tz * x;
    float tyy = ty * y, tyz = tz * y, tzz = tz * z;
    out.m[0][0] = 1 - (tyy + tzz);
    out.m[0][1] = txy - twz;
    out.m[0][2] = txz + twy;
    out.m[1][0] = txy + twz;
    out.m[1][1] = 1 - (txx + tzz);
    out.m[1][2] = tyz - twx;
    out.m[2][0] = txz - twy;
    out.m[2][1] = tyz + twx;
    out.m[2][2] = 1 - (txx + tyy);
}

void Quaternion::FromRotationMatrix(const Matrix3& m)
{
    float trace = m.m[0][0] + m.m[1][1] + m.m[2][2];
    // For a rotation, trace + 1 equals 4w², so w comes from the root and the rest from differences
    // of mirrored elements. At a trace of zero or less, w is too small to divide by accurately,
    // and the largest diagonal element leads instead.
    if (trace > 0) {
        float root = std::sqrt(trace + 1);
        w = 0.5f * root;
        root = 0.5f / root;
        x = (m.m[2][1] - m.m[1][2]) * root;
        y = (m.m[0][2] - m.m[2][0]) * root;
        z = (m.m[1][0] - m.m[0][1]) * root;
        return;
    }
    static const int next[3] = {1, 2, 0};
    int i = 0;
    if (m.m[1][1] > m.m[0][0])
        i = 1;
    if (m.m[2][2] > m.m[i][i])
        i = 2;
    int j = next[i], k = next[j];
    // Four times the square of the largest component is under the root, keeping the divisor away
    // from zero. A half turn about x has diagonal (1, -1, -1), so root = 2, x = 1 and w = 0.
    float root = std::sqrt(m.m[i][i] - m.m[j][j] - m.m[k][k] + 1);
    float* component[3] = {&x, &y, &z};
    *component[i] = 0.5f * root;
    root = 0.5f / root;
    w = (m.m[k][j] - m.m[j][k]) * root;
    *component[j] = (m.m[j][i] + m.m[i][j]) * root;
    *component[k] = (m.m[k][i] + m.m[i][k]) * root;
}

void Quaternion::FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis)
{
    Matrix3 r;
    const Vector3* axes[3] = {&xAxis, &yAxis, &zAxis};
    // Each axis becomes a column, the image of X, Y or Z under the rotation; the three should be
    // perpendicular, right-handed and of unit length.
    for (int c = 0; c < 3; ++c) {
        r.m[0][c] = axes[c]->x;
        r.m[1][c] = axes[c]->y;
        r.m[2][c] = axes[c]->z;
    }
    FromRotationMatrix(r);
}

Quaternion Quaternion::operator*(const Quaternion& r) const
{
    return {w * r.w - x * r.x - y * r.y - z * r.z, w * r.x + x * r.w + y * r.z - z * r.y,
            w * r.y + y * r.w + z * r.x - x * r.z, w * r.z + z * r.w + x * r.y - y * r.x};
}

// Rotates v with two cross products instead of building a matrix; this equals q v q⁻¹ only for a
// unit quaternion.
Vector3 Quaternion::operator*(const Vector3& v) const
{
    Vector3 q(x, y, z);
    Vector3 uv = q.crossProduct(v);
    Vector3 uuv = q.crossProduct(uv);
    return v + uv * (2.0f * w) + uuv * 2.0f;
}

// Dividing the conjugate by the squared length makes this a true inverse for other lengths too:
// (2, 0, 0, 0) gives (0.5, 0, 0, 0). A zero quaternion has none and yields ZERO.
Quaternion Quaternion::Inverse() const
{
    float n = w * w + x * x + y * y + z * z;
    if (n > 0) {
        return {w / n, -x / n, -y / n, -z / n};
    }
    return ZERO;
}
