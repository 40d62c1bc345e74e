// hxRotation: the cached rotation matrix, conversions and angle wrapping.
#include "baselib/math/Rotation.h"

#include "baselib/math/Angles.h"
#include "baselib/math/Matrix456.h"
#include "baselib/math/Quat.h"

// Converts an axis with an angle in degrees through a half-angle quaternion. The matrix is built
// on first request and kept in axis until axisValid is cleared; ToMat4 and ToAngles share it,
// while ToQuat computes afresh.
const hxMat3& hxRotation::ToMat3() const {
    if (axisValid) {
        return axis;
    }
    float h = angle * hxMath::DEG_TO_RAD * 0.5f;
    float s;
    float c;
    hxMath::SinCos(h, s, c);
    axis = hxQuat(vec.x * s, vec.y * s, vec.z * s, c).ToMat3();
    axisValid = true;
    return axis;
}

hxMat4 hxRotation::ToMat4() const { return ToMat3().ToMat4(); }

hxAngles hxRotation::ToAngles() const { return ToMat3().ToAngles(); }

hxQuat hxRotation::ToQuat() const {
    float h = angle * hxMath::DEG_TO_RAD * 0.5f;
    float s;
    float c;
    hxMath::SinCos(h, s, c);
    return hxQuat(vec.x * s, vec.y * s, vec.z * s, c);
}

hxVec3 hxRotation::ToAngularVelocity() const { return vec * angle * hxMath::DEG_TO_RAD; }

namespace {

// angle - floor(angle / 360) * 360, the product and sum in double with one rounding.
float WrapWholeTurns(float angle) {
    // floor rounds towards minus infinity, so negative angles land in the positive turn: -90 gives
    // -90 + 360 = 270.
    return static_cast<float>(static_cast<double>(angle) - static_cast<double>(std::floor(angle / 360.0f)) * 360.0);
}

}  // namespace

// The cached matrix stays usable because whole turns do not change it. 270 becomes -90, while 180
// stays 180.
void hxRotation::Normalize180() {
    angle = WrapWholeTurns(angle);
    if (angle > 180.0f) {
        angle -= 360.0f;
    } else if (angle < -180.0f) {
        angle += 360.0f;
    }
}

void hxRotation::Normalize360() {
    angle = WrapWholeTurns(angle);
    if (angle > 360.0f) {
        angle -= 360.0f;
    } else if (angle < 0.0f) {
        angle += 360.0f;
    }
}
