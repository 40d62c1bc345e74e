// hxRotation: a turn by an angle in degrees about an axis through an origin, with the
// rotation matrix cached so that repeated point rotations pay for the trigonometry once.
#pragma once

#include "baselib/math/Matrix.h"

class hxAngles;
class hxQuat;
class hxMat4;

class hxRotation {
public:
    hxRotation() = default;
    // The axis is expected of unit length; nothing normalises it.
    hxRotation(const hxVec3& origin, const hxVec3& vec, float angle)
        : origin(origin), vec(vec), angle(angle), axisValid(false) {}

    void Set(const hxVec3& newOrigin, const hxVec3& newVec, float newAngle) {
        origin = newOrigin;
        vec = newVec;
        angle = newAngle;
        axisValid = false;
    }
    void SetOrigin(const hxVec3& newOrigin) { origin = newOrigin; }
    void SetVec(const hxVec3& newVec) { vec = newVec; axisValid = false; }
    void SetAngle(float newAngle) { angle = newAngle; axisValid = false; }

    const hxVec3& GetOrigin() const { return origin; }
    const hxVec3& GetVec() const { return vec; }
    float GetAngle() const { return angle; }
    bool IsAxisValid() const { return axisValid; }

    // The cached matrix, rebuilt first when vec or angle changed. A point p turns into
    // origin + (p - origin) * ToMat3().
    const hxMat3& ToMat3() const;
    hxMat4 ToMat4() const;
    hxAngles ToAngles() const;
    hxQuat ToQuat() const;
    hxVec3 ToAngularVelocity() const;

    // Whole turns leave the matrix as it is, so the cache stays valid.
    void Normalize180();  // angle into (-180, 180]
    void Normalize360();  // angle into [0, 360]

private:
    friend class hxAngles;
    friend class hxQuat;
    friend class hxCQuat;
    friend class hxMat3;

    hxVec3 origin;
    hxVec3 vec;
    float angle;
    mutable hxMat3 axis;
    mutable bool axisValid;
};
