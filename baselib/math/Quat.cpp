// hxQuat and hxCQuat: conversions to matrices, angles and rotations, and the spherical
// interpolation built on the fast approximations.
#include "baselib/math/Quat.h"

#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Matrix456.h"
#include "baselib/math/Rotation.h"
#include "baselib/text/Str.h"

#include <cmath>

// Converts unit quaternions to the other rotation forms and blends two of them. ToMat3 is the hub
// for hxMat4 and hxAngles, while ToRotation and ToAngularVelocity take the half angle from w by
// arc cosine. The hxCQuat conversions first rebuild w through ToQuat and then follow the same
// paths.
const char* hxQuat::ToString(int precision) const { return hxStr::FormatFloatArray(ToFloatPtr(), 4, precision); }

hxMat3 hxQuat::ToMat3() const {
    float x2 = x + x;
    float y2 = y + y;
    float z2 = z + z;
    float xx = x * x2;
    float xy = x * y2;
    float xz = x * z2;
    float yy = y * y2;
    float yz = y * z2;
    float zz = z * z2;
    float wx = w * x2;
    float wy = w * y2;
    float wz = w * z2;
    return hxMat3(1.0f - (yy + zz), xy - wz, xz + wy,
                  xy + wz, 1.0f - (xx + zz), yz - wx,
                  xz - wy, yz + wx, 1.0f - (xx + yy));
}

hxMat4 hxQuat::ToMat4() const { return ToMat3().ToMat4(); }

hxAngles hxQuat::ToAngles() const { return ToMat3().ToAngles(); }

// A quaternion and its negative are the same rotation, and ToQuat rebuilds w as a root that is not
// negative. So (0, 0, 0.6, -0.8) is stored as (0, 0, -0.6), which comes back with w = 0.8.
hxCQuat hxQuat::ToCompactQuat() const {
    if (w >= 0.0f) {
        return hxCQuat(x, y, z);
    }
    return hxCQuat(-x, -y, -z);
}

hxRotation hxQuat::ToRotation() const {
    hxRotation r;
    r.origin = hxVec3::ZERO;
    // Marks the matrix as not yet computed, so that hxRotation::ToMat3 builds it on first use.
    r.axisValid = false;
    // Rounding can push w past 1, where acos is undefined. No turn has no axis of its own, so z is
    // used.
    if (w >= 1.0f) {
        r.vec = hxVec3(0.0f, 0.0f, 1.0f);
        r.angle = 0.0f;
        return r;
    }
    float a = w <= -1.0f ? hxMath::PI : std::acos(w);
    if (a != 0.0f) {
        r.vec = hxVec3(x, y, z);
        r.vec.Normalize();
        r.vec.SnapToAxis();
        r.angle = a * (2.0f * hxMath::RAD_TO_DEG);
    } else {
        r.vec = hxVec3(0.0f, 0.0f, 1.0f);
        r.angle = 0.0f;
    }
    return r;
}

hxVec3 hxQuat::ToAngularVelocity() const {
    hxVec3 v(x, y, z);
    v.Normalize();
    float a = w <= -1.0f ? hxMath::PI : (w >= 1.0f ? 0.0f : std::acos(w));
    return v * (2.0f * a);
}

hxQuat& hxQuat::Slerp(const hxQuat& from, const hxQuat& to, float t) {
    if (t <= 0.0f) {
        *this = from;
        return *this;
    }
    if (t >= 1.0f || from == to) {
        *this = to;
        return *this;
    }
    float cosom = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
    hxQuat target = to;
    if (cosom < 0.0f) {
        // The shorter way round.
        cosom = -cosom;
        target = -to;
    }
    float scale0;
    float scale1;
    if (1.0f - cosom > 1e-6f) {
        // The table root and the 16-bit polynomials keep the platform's trigonometry out of a
        // path the animation runs for every joint of every frame.
        const float sinSqr = 1.0f - cosom * cosom;
        // One inverse root serves twice: sinSqr * sinom is the sine for the arc tangent, and sinom
        // divides the weights. Halfway through 60 degrees both weights are sin 30 / sin 60, about
        // 0.577.
        const float sinom = hxMath::InvSqrt(sinSqr);
        const float omega = hxMath::ATan16(sinSqr * sinom, cosom);
        scale0 = hxMath::Sin16((1.0f - t) * omega) * sinom;
        scale1 = hxMath::Sin16(t * omega) * sinom;
    } else {
        // Nearly equal inputs have a sine close to 0, so plain linear weights replace the
        // division.
        scale0 = 1.0f - t;
        scale1 = t;
    }
    *this = hxQuat(scale0 * from.x + scale1 * target.x, scale0 * from.y + scale1 * target.y,
                   scale0 * from.z + scale1 * target.z, scale0 * from.w + scale1 * target.w);
    return *this;
}

const char* hxCQuat::ToString(int precision) const { return hxStr::FormatFloatArray(ToFloatPtr(), 3, precision); }

hxMat3 hxCQuat::ToMat3() const { return ToQuat().ToMat3(); }

hxMat4 hxCQuat::ToMat4() const { return ToQuat().ToMat4(); }

hxAngles hxCQuat::ToAngles() const { return ToQuat().ToAngles(); }

hxRotation hxCQuat::ToRotation() const { return ToQuat().ToRotation(); }
