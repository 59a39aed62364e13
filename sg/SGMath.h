// The scene graph's maths: vectors, 3x3 and 4x4 matrices (row by row) and
// quaternions (w first), with their process-wide constants.
#pragma once

#include <cmath>

namespace SGMath {
// Supplies the small value types that the geometry and transform code computes with. Vectors do
// their arithmetic inline, while the matrix products and rotation conversions are defined in the
// source file. Quaternions hold orientations and become matrices through Matrix3, whose result
// Matrix4 combines with scale and position. Angles are in radians throughout.
inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float PI_HALF = 1.57079632679489661923f;
inline constexpr float TWO_PI = 6.28318530717958647692f;
} // namespace SGMath

struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    // Compares members exactly: 0 equals -0, but values that differ by rounding do not match.
    bool operator==(const Vector2&) const = default;

    // Declared here and defined in the source file, because a struct is still incomplete inside
    // its own body and cannot hold an initialised constant of its own type.
    static const Vector2 ZERO, UNIT_X, UNIT_Y, NEGATIVE_UNIT_X, NEGATIVE_UNIT_Y, UNIT_SCALE;
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    bool operator==(const Vector3&) const = default;

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    float dotProduct(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vector3 crossProduct(const Vector3& o) const
    {
        // Right-handed: UNIT_X cross UNIT_Y gives UNIT_Z, and swapping the operands flips the
        // sign.
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // Divides by the length when it is above 1e-8 (compared in double
    // precision); a shorter vector is returned as it is.
    Vector3 normalisedOrSelf() const
    {
        // Squaring in double avoids float overflow: a component of 1e20 squares to 1e40, which
        // float cannot hold and length() would turn into infinity.
        double l = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
        return l > 1e-8 ? Vector3(float(x / l), float(y / l), float(z / l)) : *this;
    }

    static const Vector3 ZERO, UNIT_X, UNIT_Y, UNIT_Z, NEGATIVE_UNIT_X, NEGATIVE_UNIT_Y, NEGATIVE_UNIT_Z,
        UNIT_SCALE;
};

struct Matrix3 {
    // Indexed by row, then column. A default matrix is all zeros, not the identity.
    float m[3][3] = {};
    Matrix3 operator*(const Matrix3& rhs) const;
    bool operator==(const Matrix3& o) const;

    static const Matrix3 ZERO, IDENTITY;
};

struct Matrix4 {
    // Two views of the same sixteen floats: m[r][c] is _m[r * 4 + c], so the y translation m[1][3]
    // is _m[7]. OpenGL expects columns instead, hence transposeInto before handing it over.
    union {
        float m[4][4];
        float _m[16];
    };
    // Starts as zeros, so code that wants no transform must copy IDENTITY.
    constexpr Matrix4() : _m{} {}
    constexpr Matrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                      float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : _m{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33}
    {
    }
    // Scale first, then rotate, then translate.
    void makeTransform(const Vector3& position, const Vector3& scale, const struct Quaternion& orientation);
    // Element [r][c] goes to out[c * 4 + r]: the column order OpenGL takes.
    void transposeInto(float out[16]) const;

    static const Matrix4 ZERO, IDENTITY, CLIPSPACE2DTOIMAGESPACE;
};

struct Quaternion {
    // Unlike the matrices, a default quaternion is the identity rotation.
    float w = 1, x = 0, y = 0, z = 0;
    constexpr Quaternion() = default;
    // w comes first, so values from a source that stores x, y, z, w have to be reordered.
    constexpr Quaternion(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}
    bool operator==(const Quaternion&) const = default;

    void FromAngleAxis(float angle, const Vector3& axis);
    void ToRotationMatrix(Matrix3& out) const;
    void FromRotationMatrix(const Matrix3& m);
    void FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis);
    // Order matters: (a * b) * v turns v by b first and then by a.
    Quaternion operator*(const Quaternion& rhs) const;
    Vector3 operator*(const Vector3& v) const;
    Quaternion Inverse() const;

    // Returns a new value for use inside expressions, whereas the capitalised member overwrites
    // the object it is called on.
    static Quaternion fromAngleAxis(float angle, const Vector3& axis)
    {
        Quaternion q;
        q.FromAngleAxis(angle, axis);
        return q;
    }

    static const Quaternion ZERO, IDENTITY;
};
