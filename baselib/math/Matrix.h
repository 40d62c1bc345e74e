// hxMat2 and hxMat3: row-major 2x2 and 3x3 matrices. An hxMat3 orientation holds the
// frame's forward, left and up axes as rows; vectors are rows multiplied from the left.
#pragma once

#include "baselib/math/Vector.h"

class hxAngles;
class hxQuat;
class hxCQuat;
class hxRotation;
class hxMat4;

// ---------------------------------------------------------------------------------------
// hxMat2

class hxMat2 {
public:
    hxMat2() = default;
    constexpr hxMat2(const hxVec2& x, const hxVec2& y) : mat{x, y} {}
    constexpr hxMat2(float xx, float xy, float yx, float yy) : mat{hxVec2(xx, xy), hxVec2(yx, yy)} {}

    const hxVec2& operator[](int index) const { return mat[index]; }
    hxVec2& operator[](int index) { return mat[index]; }

    hxMat2 operator-() const { return hxMat2(-mat[0], -mat[1]); }
    hxMat2 operator+(const hxMat2& a) const { return hxMat2(mat[0] + a.mat[0], mat[1] + a.mat[1]); }
    hxMat2 operator-(const hxMat2& a) const { return hxMat2(mat[0] - a.mat[0], mat[1] - a.mat[1]); }
    hxMat2 operator*(float s) const { return hxMat2(mat[0] * s, mat[1] * s); }
    friend hxMat2 operator*(float s, const hxMat2& a) { return a * s; }
    hxMat2 operator*(const hxMat2& a) const {
        return hxMat2(mat[0].x * a.mat[0].x + mat[0].y * a.mat[1].x, mat[0].x * a.mat[0].y + mat[0].y * a.mat[1].y,
                      mat[1].x * a.mat[0].x + mat[1].y * a.mat[1].x, mat[1].x * a.mat[0].y + mat[1].y * a.mat[1].y);
    }
    // Row vector times matrix.
    friend hxVec2 operator*(const hxVec2& v, const hxMat2& m) {
        return hxVec2(v.x * m.mat[0].x + v.y * m.mat[1].x, v.x * m.mat[0].y + v.y * m.mat[1].y);
    }
    hxMat2& operator+=(const hxMat2& a) { mat[0] += a.mat[0]; mat[1] += a.mat[1]; return *this; }
    hxMat2& operator-=(const hxMat2& a) { mat[0] -= a.mat[0]; mat[1] -= a.mat[1]; return *this; }
    hxMat2& operator*=(float s) { mat[0] *= s; mat[1] *= s; return *this; }
    hxMat2& operator*=(const hxMat2& a) { *this = *this * a; return *this; }

    bool operator==(const hxMat2& a) const { return mat[0] == a.mat[0] && mat[1] == a.mat[1]; }
    bool operator!=(const hxMat2& a) const { return !(*this == a); }

    float Determinant() const { return mat[0].x * mat[1].y - mat[0].y * mat[1].x; }
    hxMat2 Transpose() const { return hxMat2(mat[0].x, mat[1].x, mat[0].y, mat[1].y); }
    hxMat2& TransposeSelf() {
        float t = mat[0].y;
        mat[0].y = mat[1].x;
        mat[1].x = t;
        return *this;
    }

    // False, and the matrix unchanged, when |determinant| < 1e-14.
    bool InverseSelf();
    bool InverseSelfQuick();

    const float* ToFloatPtr() const { return mat[0].ToFloatPtr(); }
    float* ToFloatPtr() { return mat[0].ToFloatPtr(); }
    const char* ToString(int precision = 2) const;  // row-major

    static const hxMat2 ZERO;
    static const hxMat2 IDENTITY;

private:
    hxVec2 mat[2];
};

// ---------------------------------------------------------------------------------------
// hxMat3

class hxMat3 {
public:
    hxMat3() = default;
    constexpr hxMat3(const hxVec3& x, const hxVec3& y, const hxVec3& z) : mat{x, y, z} {}
    constexpr hxMat3(float xx, float xy, float xz, float yx, float yy, float yz, float zx, float zy, float zz)
        : mat{hxVec3(xx, xy, xz), hxVec3(yx, yy, yz), hxVec3(zx, zy, zz)} {}

    const hxVec3& operator[](int index) const { return mat[index]; }
    hxVec3& operator[](int index) { return mat[index]; }

    hxMat3 operator-() const { return hxMat3(-mat[0], -mat[1], -mat[2]); }
    hxMat3 operator+(const hxMat3& a) const { return hxMat3(mat[0] + a.mat[0], mat[1] + a.mat[1], mat[2] + a.mat[2]); }
    hxMat3 operator-(const hxMat3& a) const { return hxMat3(mat[0] - a.mat[0], mat[1] - a.mat[1], mat[2] - a.mat[2]); }
    hxMat3 operator*(float s) const { return hxMat3(mat[0] * s, mat[1] * s, mat[2] * s); }
    friend hxMat3 operator*(float s, const hxMat3& a) { return a * s; }
    hxMat3 operator*(const hxMat3& a) const;
    // Row vector times matrix: a frame's local vector into world space.
    friend hxVec3 operator*(const hxVec3& v, const hxMat3& m) {
        return hxVec3(v.x * m.mat[0].x + v.y * m.mat[1].x + v.z * m.mat[2].x,
                      v.x * m.mat[0].y + v.y * m.mat[1].y + v.z * m.mat[2].y,
                      v.x * m.mat[0].z + v.y * m.mat[1].z + v.z * m.mat[2].z);
    }
    friend hxVec3& operator*=(hxVec3& v, const hxMat3& m) { v = v * m; return v; }
    hxMat3& operator+=(const hxMat3& a) { mat[0] += a.mat[0]; mat[1] += a.mat[1]; mat[2] += a.mat[2]; return *this; }
    hxMat3& operator-=(const hxMat3& a) { mat[0] -= a.mat[0]; mat[1] -= a.mat[1]; mat[2] -= a.mat[2]; return *this; }
    hxMat3& operator*=(float s) { mat[0] *= s; mat[1] *= s; mat[2] *= s; return *this; }
    hxMat3& operator*=(const hxMat3& a) { *this = *this * a; return *this; }

    bool operator==(const hxMat3& a) const { return mat[0] == a.mat[0] && mat[1] == a.mat[1] && mat[2] == a.mat[2]; }
    bool operator!=(const hxMat3& a) const { return !(*this == a); }

    hxMat3 Transpose() const {
        return hxMat3(mat[0].x, mat[1].x, mat[2].x, mat[0].y, mat[1].y, mat[2].y, mat[0].z, mat[1].z, mat[2].z);
    }
    hxMat3& TransposeSelf() { *this = Transpose(); return *this; }

    float Determinant() const;
    // False, and the matrix unchanged, when |determinant| < 1e-14.
    bool Invert();
    bool InvertFast();

    hxAngles ToAngles() const;
    hxQuat ToQuat() const;
    hxCQuat ToCompactQuat() const;
    // About the origin; the rotation's cached matrix is this matrix.
    hxRotation ToRotation() const;
    hxVec3 ToAngularVelocity() const;
    // The transpose in the upper 3x3 block of a column-vector transform.
    hxMat4 ToMat4() const;

    // The inertia tensor moved with the body by translation.
    hxMat3 TranslateInertia(float mass, const hxVec3& centerOfMass, const hxVec3& translation) const;
    hxMat3& TranslateInertiaSelf(float mass, const hxVec3& centerOfMass, const hxVec3& translation);
    // transpose(rotation) * this * rotation
    hxMat3 RotateInertia(const hxMat3& rotation) const;
    hxMat3& RotateInertiaSelf(const hxMat3& rotation);

    // Angles in degrees; an index other than 0, 1, 2 changes nothing.
    // this = this * R: every row turned about a world coordinate axis.
    hxMat3& RotateAroundWorldAxisIndex(int axisIndex, float angle);
    // this = R * this: the frame turned about one of its own axes.
    hxMat3& RotateAroundAxisIndex(int axisIndex, float angle);
    // this = this * T, T the turn about a unit world vector.
    hxMat3& RotateAboutVector(const hxVec3& axisVector, float angle);

    const float* ToFloatPtr() const { return mat[0].ToFloatPtr(); }
    float* ToFloatPtr() { return mat[0].ToFloatPtr(); }
    const char* ToString(int precision = 2) const;  // row-major

    static const hxMat3 ZERO;
    static const hxMat3 IDENTITY;

private:
    hxVec3 mat[3];
};

inline hxMat3 hxMat3::operator*(const hxMat3& a) const {
    // Each row of the product is the row vector times a.
    return hxMat3(mat[0] * a, mat[1] * a, mat[2] * a);
}

static_assert(sizeof(hxMat2) == 4 * sizeof(float));
static_assert(sizeof(hxMat3) == 9 * sizeof(float));
