// The vectors' constants, interpolation and hxVec3's direction conversions.
#include "baselib/math/Vector.h"

#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/text/Str.h"

// Defines the vectors' shared constants and the larger conversions, which turn a direction into
// yaw and pitch, angles, polar form or an axis matrix. The angle methods rest on atan2 and treat a
// vertical direction separately, since it has no heading. ToPolar builds on ToAngles and so
// inherits its pitch sign, and the ToMat3 returning by value fills a local through the other
// overload.
const hxVec2 hxVec2::ZERO(0.0f, 0.0f);
const hxVec3 hxVec3::ZERO(0.0f, 0.0f, 0.0f);
const hxVec4 hxVec4::ZERO(0.0f, 0.0f, 0.0f, 0.0f);
const hxVec4 hxVec4::ONE(1.0f, 1.0f, 1.0f, 1.0f);
const hxVec5 hxVec5::ZERO(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
const hxVec6 hxVec6::ZERO(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
const hxVec6 hxVec6::INFINITE(hxMath::INFINITE, hxMath::INFINITE, hxMath::INFINITE, hxMath::INFINITE,
                              hxMath::INFINITE, hxMath::INFINITE);

const char* hxVec2::ToString(int precision) const { return hxStr::FormatFloatArray(ToFloatPtr(), 2, precision); }
const char* hxVec3::ToString(int precision) const { return hxStr::FormatFloatArray(ToFloatPtr(), 3, precision); }
const char* hxVec4::ToString(int precision) const { return hxStr::FormatFloatArray(ToFloatPtr(), 4, precision); }
const char* hxVec5::ToString(int precision) const { return hxStr::FormatFloatArray(ToFloatPtr(), 5, precision); }
const char* hxVec6::ToString(int precision) const { return hxStr::FormatFloatArray(ToFloatPtr(), 6, precision); }

void hxVec2::Lerp(const hxVec2& v1, const hxVec2& v2, float l) {
    // The end cases copy an input exactly, where v1 + 1 * (v2 - v1) could differ from v2 by
    // rounding.
    if (l <= 0.0f) {
        *this = v1;
    } else if (l >= 1.0f) {
        *this = v2;
    } else {
        *this = v1 + l * (v2 - v1);
    }
}

void hxVec3::Lerp(const hxVec3& v1, const hxVec3& v2, float l) {
    if (l <= 0.0f) {
        *this = v1;
    } else if (l >= 1.0f) {
        *this = v2;
    } else {
        *this = v1 + l * (v2 - v1);
    }
}

void hxVec5::Lerp(const hxVec5& v1, const hxVec5& v2, float l) {
    if (l <= 0.0f) {
        *this = v1;
    } else if (l >= 1.0f) {
        *this = v2;
    } else {
        *this = v1 + l * (v2 - v1);
    }
}

// Expects unit vectors, since their dot product is used as the cosine of the angle between them.
// At 90 degrees apart and t 0.5, both weights are sin(45) / sin(90), about 0.707, so the result is
// again of unit length.
void hxVec3::SLerp(const hxVec3& v1, const hxVec3& v2, float t) {
    if (t <= 0.0f) {
        *this = v1;
        return;
    }
    if (t >= 1.0f) {
        *this = v2;
        return;
    }
    float c = v1 * v2;
    float s0;
    float s1;
    // Keeps the division by sin(omega) away from 0 for nearly equal directions; a dot product
    // rounded above 1 also takes the linear branch and never reaches acos.
    if (1.0 - static_cast<double>(c) > 1e-6) {
        float omega = std::acos(c);
        float s = std::sin(omega);
        s0 = std::sin((1.0f - t) * omega) / s;
        s1 = std::sin(t * omega) / s;
    } else {
        // Nearly parallel: linear interpolation.
        s0 = 1.0f - t;
        s1 = t;
    }
    *this = v1 * s0 + v2 * s1;
}

float hxVec3::ToYaw() const {
    if (x == 0.0f && y == 0.0f) {
        return 0.0f;
    }
    float yaw = std::atan2(y, x) * hxMath::RAD_TO_DEG;
    // atan2 gives -180 to 180, so (0, -1, 0) comes out as -90 and is returned as 270.
    if (yaw < 0.0f) {
        yaw += 360.0f;
    }
    return yaw;
}

float hxVec3::ToPitch() const {
    if (x == 0.0f && y == 0.0f) {
        // Straight up is 90; straight down is 270, and so is the zero vector.
        return z > 0.0f ? 90.0f : 270.0f;
    }
    float forward = hxMath::Sqrt(x * x + y * y);
    float pitch = std::atan2(z, forward) * hxMath::RAD_TO_DEG;
    if (pitch < 0.0f) {
        pitch += 360.0f;
    }
    return pitch;
}

hxAngles hxVec3::ToAngles() const {
    if (x == 0.0f && y == 0.0f) {
        return hxAngles(z > 0.0f ? -90.0f : -270.0f, 0.0f, 0.0f);
    }
    float yaw = std::atan2(y, x) * hxMath::RAD_TO_DEG;
    if (yaw < 0.0f) {
        yaw += 360.0f;
    }
    float forward = hxMath::Sqrt(x * x + y * y);
    float elevation = std::atan2(z, forward) * hxMath::RAD_TO_DEG;
    if (elevation < 0.0f) {
        elevation += 360.0f;
    }
    // Pitch is the negated elevation, so it runs opposite to ToPitch: (1, 0, 1) gives -45, and (1,
    // 0, -1), whose elevation wraps to 315, gives -315.
    return hxAngles(-elevation, yaw, 0.0f);
}

hxAngles hxVec3::ToAnglesRadians() const {
    if (x == 0.0f && y == 0.0f) {
        // The hxAngles returned here holds radians: straight down is -3/2 pi where ToAngles has
        // -270.
        return hxAngles(z > 0.0f ? -hxMath::HALF_PI : -(hxMath::PI + hxMath::HALF_PI), 0.0f, 0.0f);
    }
    float yaw = std::atan2(y, x);
    if (yaw < 0.0f) {
        yaw += hxMath::TWO_PI;
    }
    float forward = hxMath::Sqrt(x * x + y * y);
    float elevation = std::atan2(z, forward);
    if (elevation < 0.0f) {
        elevation += hxMath::TWO_PI;
    }
    return hxAngles(-elevation, yaw, 0.0f);
}

hxVec3 hxVec3::ToPolar() const {
    hxAngles angles = ToAngles();
    return hxVec3(hxMath::Sqrt(x * x + y * y + z * z), angles.yaw, angles.pitch);
}

hxMat3 hxVec3::ToMat3() const {
    hxMat3 mat;
    ToMat3(mat);
    return mat;
}

hxMat3& hxVec3::ToMat3(hxMat3& mat) const {
    mat[0] = *this;
    float d = x * x + y * y;
    if (d != 0.0f) {
        float r = hxMath::InvSqrt(d);
        // A horizontal vector perpendicular to this one, scaled to unit length. For (0, 1, 0) it
        // is (-1, 0, 0), and the cross product below then gives (0, 0, 1).
        mat[1] = hxVec3(-y * r, x * r, 0.0f);
    } else {
        mat[1] = hxVec3(1.0f, 0.0f, 0.0f);
    }
    mat[2] = mat[0].Cross(mat[1]);
    return mat;
}

hxMat3 hxVec3::ToMat3WithAxis(int axis) const {
    // The three indices follow cyclically from axis, which must not be negative. With axis 0 the
    // result equals ToMat3; with axis 2 the vector lands in mat[2], mat[0] is the perpendicular
    // and mat[1] the cross product.
    int i0 = axis % 3;
    int i1 = (axis + 1) % 3;
    int i2 = (axis + 2) % 3;
    const hxVec3& v = *this;
    hxMat3 mat;
    mat[i0] = v;
    float d = v[i0] * v[i0] + v[i1] * v[i1];
    if (d != 0.0f) {
        float r = hxMath::InvSqrt(d);
        mat[i1][i0] = -v[i1] * r;
        mat[i1][i1] = v[i0] * r;
        mat[i1][i2] = 0.0f;
    } else {
        // With both components 0 there is no perpendicular to derive, so a coordinate axis stands
        // in.
        mat[i1] = hxVec3::ZERO;
        mat[i1][i0] = 1.0f;
    }
    mat[i2] = v.Cross(mat[i1]);
    return mat;
}

void hxVec3::ProjectSelfOntoSphere(float radius) {
    float len = Length();
    float r2 = radius * radius;
    if (r2 * 0.5f > len) {
        z = hxMath::Sqrt(r2 - len);
    } else {
        z = r2 / (2.0f * hxMath::Sqrt(len));
    }
}
