// hxAngles: pitch, yaw and roll in degrees, and their conversions to axis matrices,
// quaternions and rotations. Positive pitch looks down, yaw turns about +z from +x,
// positive roll tilts the left axis up.
#pragma once

#include "baselib/math/Vector.h"

class hxMat3;
class hxMat4;
class hxQuat;
class hxRotation;

class hxAngles {
public:
    float pitch;
    float yaw;
    float roll;

    hxAngles() = default;
    constexpr hxAngles(float pitch, float yaw, float roll) : pitch(pitch), yaw(yaw), roll(roll) {}

    void Set(float p, float y, float r) { pitch = p; yaw = y; roll = r; }
    void Zero() { pitch = yaw = roll = 0.0f; }

    float operator[](int index) const { return (&pitch)[index]; }
    float& operator[](int index) { return (&pitch)[index]; }

    hxAngles operator-() const { return hxAngles(-pitch, -yaw, -roll); }
    hxAngles operator+(const hxAngles& a) const { return hxAngles(pitch + a.pitch, yaw + a.yaw, roll + a.roll); }
    hxAngles operator-(const hxAngles& a) const { return hxAngles(pitch - a.pitch, yaw - a.yaw, roll - a.roll); }
    hxAngles operator*(float s) const { return hxAngles(pitch * s, yaw * s, roll * s); }
    hxAngles operator/(float s) const { return hxAngles(pitch / s, yaw / s, roll / s); }
    friend hxAngles operator*(float s, const hxAngles& a) { return a * s; }

    hxAngles& operator+=(const hxAngles& a) { pitch += a.pitch; yaw += a.yaw; roll += a.roll; return *this; }
    hxAngles& operator-=(const hxAngles& a) { pitch -= a.pitch; yaw -= a.yaw; roll -= a.roll; return *this; }
    hxAngles& operator*=(float s) { pitch *= s; yaw *= s; roll *= s; return *this; }
    hxAngles& operator/=(float s) { pitch /= s; yaw /= s; roll /= s; return *this; }

    bool operator==(const hxAngles& a) const { return pitch == a.pitch && yaw == a.yaw && roll == a.roll; }
    bool operator!=(const hxAngles& a) const { return !(*this == a); }

    const float* ToFloatPtr() const { return &pitch; }
    float* ToFloatPtr() { return &pitch; }
    const char* ToString(int precision = 2) const;

    hxAngles& WrapTo360();  // each angle into [0, 360)
    hxAngles& WrapTo180();  // each angle into (-180, 180]

    // Rows forward, left, up.
    hxMat3 ToMat3() const;
    hxMat3& ToMat3(hxMat3& mat) const;
    hxMat4 ToMat4() const;
    // Any of the three may be null.
    void ToVectors(hxVec3* forward, hxVec3* right = nullptr, hxVec3* up = nullptr) const;
    hxVec3 ToForward() const;
    hxQuat ToQuat() const;
    hxRotation ToRotation() const;
    // The rotation axis times the rotation angle in radians.
    hxVec3 ToAngularVelocity() const;

    static const hxAngles ZERO;
};

static_assert(sizeof(hxAngles) == 3 * sizeof(float) && offsetof(hxAngles, roll) == 8);
