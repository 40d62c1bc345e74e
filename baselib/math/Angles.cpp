// hxAngles: wrapping and the conversions to axis matrices, quaternions and rotations.
#include "baselib/math/Angles.h"

#include "baselib/math/Matrix.h"
#include "baselib/math/Matrix456.h"
#include "baselib/math/Quat.h"
#include "baselib/math/Rotation.h"
#include "baselib/text/Str.h"

// Converts Euler angles in degrees to the other rotation forms, and wraps them into one turn. The
// matrix conversion defines the axes, and the vector forms take its rows or repeat its first one.
// Quaternions and rotations turn about the negative axes, so a sign changed in one conversion must
// be changed in the others.
const hxAngles hxAngles::ZERO(0.0f, 0.0f, 0.0f);

const char* hxAngles::ToString(int precision) const { return hxStr::FormatFloatArray(ToFloatPtr(), 3, precision); }

namespace {

// a + floor(a / 360) * -360, formed in double and rounded once; rounding can leave the
// result just outside [0, 360), which the second step catches.
float WrapAngleTo360(float a) {
    // For example, -90 has a floor of -1 and becomes 270, while 725 has a floor of 2 and becomes
    // 5.
    if (a >= 360.0f || a < 0.0f) {
        a = static_cast<float>(static_cast<double>(a) + static_cast<double>(std::floor(a / 360.0f)) * -360.0);
    }
    // A tiny negative angle such as -1e-10 lands here: adding 360 rounds to exactly 360, which
    // must become 0.
    if (a >= 360.0f) {
        a -= 360.0f;
    }
    if (a < 0.0f) {
        a += 360.0f;
    }
    return a;
}

}  // namespace

hxAngles& hxAngles::WrapTo360() {
    for (int i = 0; i < 3; i++) {
        (*this)[i] = WrapAngleTo360((*this)[i]);
    }
    return *this;
}

hxAngles& hxAngles::WrapTo180() {
    for (int i = 0; i < 3; i++) {
        float a = WrapAngleTo360((*this)[i]);
        // 270 becomes -90, while 180 stays, so -180 also comes out as 180.
        if (a > 180.0f) {
            a -= 360.0f;
        }
        (*this)[i] = a;
    }
    return *this;
}

hxMat3 hxAngles::ToMat3() const {
    hxMat3 mat;
    ToMat3(mat);
    return mat;
}

hxMat3& hxAngles::ToMat3(hxMat3& mat) const {
    float sp, cp, sy, cy, sr, cr;
    hxMath::SinCos(pitch * hxMath::DEG_TO_RAD, sp, cp);
    hxMath::SinCos(yaw * hxMath::DEG_TO_RAD, sy, cy);
    hxMath::SinCos(roll * hxMath::DEG_TO_RAD, sr, cr);
    // With yaw 90 alone the rows are (0, 1, 0), (-1, 0, 0) and (0, 0, 1).
    mat[0] = hxVec3(cp * cy, cp * sy, -sp);
    mat[1] = hxVec3(sr * sp * cy - cr * sy, sr * sp * sy + cr * cy, sr * cp);
    mat[2] = hxVec3(cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp);
    return mat;
}

hxMat4 hxAngles::ToMat4() const { return ToMat3().ToMat4(); }

void hxAngles::ToVectors(hxVec3* forward, hxVec3* right, hxVec3* up) const {
    hxMat3 mat = ToMat3();
    if (forward) {
        *forward = mat[0];
    }
    // Row 1 points left, hence the minus sign.
    if (right) {
        *right = -mat[1];
    }
    if (up) {
        *up = mat[2];
    }
}

// Row 0 of ToMat3 without the rest; roll does not affect it.
hxVec3 hxAngles::ToForward() const {
    float sp, cp, sy, cy;
    hxMath::SinCos(pitch * hxMath::DEG_TO_RAD, sp, cp);
    hxMath::SinCos(yaw * hxMath::DEG_TO_RAD, sy, cy);
    return hxVec3(cp * cy, cp * sy, -sp);
}

hxQuat hxAngles::ToQuat() const {
    float sp, cp, sy, cy, sr, cr;
    // Quaternions take half angles: yaw 90 alone gives (0, 0, -0.7071, 0.7071), a turn about -z.
    hxMath::SinCos(pitch * hxMath::DEG_TO_RAD * 0.5f, sp, cp);
    hxMath::SinCos(yaw * hxMath::DEG_TO_RAD * 0.5f, sy, cy);
    hxMath::SinCos(roll * hxMath::DEG_TO_RAD * 0.5f, sr, cr);
    return hxQuat(sy * sp * cr - cy * cp * sr, -cy * sp * cr - sy * cp * sr, cy * sp * sr - sy * cp * cr,
                  cy * cp * cr + sy * sp * sr);
}

hxRotation hxAngles::ToRotation() const {
    // One non-zero angle (the common case of doors and turning monsters) needs no trigonometry.
    if (pitch == 0.0f) {
        // Also takes all angles zero, giving angle 0 about a valid unit axis.
        if (yaw == 0.0f) {
            return hxRotation(hxVec3::ZERO, hxVec3(-1.0f, 0.0f, 0.0f), roll);
        }
        if (roll == 0.0f) {
            return hxRotation(hxVec3::ZERO, hxVec3(0.0f, 0.0f, -1.0f), yaw);
        }
    } else if (yaw == 0.0f && roll == 0.0f) {
        return hxRotation(hxVec3::ZERO, hxVec3(0.0f, -1.0f, 0.0f), pitch);
    }
    // Two or more non-zero angles have no single coordinate axis and go through the quaternion.
    return ToQuat().ToRotation();
}

hxVec3 hxAngles::ToAngularVelocity() const { return ToRotation().ToAngularVelocity(); }
