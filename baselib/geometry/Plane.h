// hxPlane: the plane value a*x + b*y + c*z + d, positive in front of the normal, and the
// side codes the library's plane tests return.
#pragma once

#include "baselib/math/Vector.h"

enum hxPlaneSide {
    PLANESIDE_FRONT = 0,
    PLANESIDE_BACK = 1,
    PLANESIDE_ON = 2,
    PLANESIDE_CROSS = 3,
};

class hxPlane {
public:
    float a;
    float b;
    float c;
    float d;

    hxPlane() = default;
    constexpr hxPlane(float a, float b, float c, float d) : a(a), b(b), c(c), d(d) {}
    constexpr hxPlane(const hxVec3& normal, float d) : a(normal.x), b(normal.y), c(normal.z), d(d) {}

    float operator[](int index) const { return (&a)[index]; }
    float& operator[](int index) { return (&a)[index]; }

    hxVec3 Normal() const { return hxVec3(a, b, c); }
    float Distance(const hxVec3& p) const { return a * p.x + b * p.y + c * p.z + d; }
};

static_assert(sizeof(hxPlane) == 4 * sizeof(float) && offsetof(hxPlane, d) == 12);
