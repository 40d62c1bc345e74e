// hxQuat, the unit quaternion of animation and projectiles, and hxCQuat, its compact
// network form with w rebuilt on use.
#pragma once

#include "baselib/math/Vector.h"

class hxAngles;
class hxRotation;
class hxMat3;
class hxMat4;
class hxCQuat;

class hxQuat {
public:
    float x;
    float y;
    float z;
    float w;  // the real part

    hxQuat() = default;
    constexpr hxQuat(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

    void Set(float nx, float ny, float nz, float nw) { x = nx; y = ny; z = nz; w = nw; }

    float operator[](int index) const { return (&x)[index]; }
    float& operator[](int index) { return (&x)[index]; }

    // Component-wise, as the interpolators blend them.
    hxQuat operator-() const { return hxQuat(-x, -y, -z, -w); }
    hxQuat operator+(const hxQuat& a) const { return hxQuat(x + a.x, y + a.y, z + a.z, w + a.w); }
    hxQuat operator-(const hxQuat& a) const { return hxQuat(x - a.x, y - a.y, z - a.z, w - a.w); }
    hxQuat operator*(float s) const { return hxQuat(x * s, y * s, z * s, w * s); }
    friend hxQuat operator*(float s, const hxQuat& a) { return a * s; }

    bool operator==(const hxQuat& a) const { return x == a.x && y == a.y && z == a.z && w == a.w; }
    bool operator!=(const hxQuat& a) const { return !(*this == a); }

    const float* ToFloatPtr() const { return &x; }
    float* ToFloatPtr() { return &x; }
    const char* ToString(int precision = 2) const;

    // Not normalised first.
    hxMat3 ToMat3() const;
    hxMat4 ToMat4() const;
    hxAngles ToAngles() const;
    hxCQuat ToCompactQuat() const;
    hxRotation ToRotation() const;
    // The normalised vector part times the full rotation angle in radians.
    hxVec3 ToAngularVelocity() const;

    // Sets this quaternion (which may be from) to the shorter-way interpolation and
    // returns it; not renormalised.
    hxQuat& Slerp(const hxQuat& from, const hxQuat& to, float t);
};

class hxCQuat {
public:
    float x;
    float y;
    float z;

    hxCQuat() = default;
    constexpr hxCQuat(float x, float y, float z) : x(x), y(y), z(z) {}

    float operator[](int index) const { return (&x)[index]; }
    float& operator[](int index) { return (&x)[index]; }

    bool operator==(const hxCQuat& a) const { return x == a.x && y == a.y && z == a.z; }
    bool operator!=(const hxCQuat& a) const { return !(*this == a); }

    // The absolute value keeps w real for a slightly over-long vector part.
    hxQuat ToQuat() const { return hxQuat(x, y, z, hxMath::Sqrt(hxMath::Fabs(1.0f - (x * x + y * y + z * z)))); }
    hxMat3 ToMat3() const;
    hxMat4 ToMat4() const;
    hxAngles ToAngles() const;
    hxRotation ToRotation() const;

    const float* ToFloatPtr() const { return &x; }
    float* ToFloatPtr() { return &x; }
    const char* ToString(int precision = 2) const;
};

static_assert(sizeof(hxQuat) == 4 * sizeof(float) && offsetof(hxQuat, w) == 12);
static_assert(sizeof(hxCQuat) == 3 * sizeof(float));
