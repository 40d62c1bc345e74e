// hxPlane: the plane value a*x + b*y + c*z + d, positive in front of the normal, and the
// side codes the library's plane tests return.
#pragma once

#include "baselib/math/Vector.h"

#include <cstddef>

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
    // Strict on both sides: a distance that is not a number counts as on the plane.
    hxPlaneSide Side(const hxVec3& p, float epsilon = 0.0f) const;

    // Unit normal snapped onto an axis where it is one; d is kept. Returns the former length
    // (0 for a zero normal, which becomes (0, 0, -1)).
    float Normalize();
    void PassThroughPoint(const hxVec3& p) { d = -(a * p.x + b * p.y + c * p.z); }
    // The plane with normal (p1 - p2) x (p3 - p2) through p2; false for collinear points,
    // which leave d as it was.
    bool FromPoints(const hxVec3& p1, const hxVec3& p2, const hxVec3& p3);
};

inline hxPlaneSide hxPlane::Side(const hxVec3& p, float epsilon) const {
    float distance = Distance(p);
    if (distance > epsilon) {
        return PLANESIDE_FRONT;
    }
    if (distance < -epsilon) {
        return PLANESIDE_BACK;
    }
    return PLANESIDE_ON;
}

inline float hxPlane::Normalize() {
    hxVec3 normal(a, b, c);
    float length = normal.Normalize();
    normal.FixDegenerateNormal();
    a = normal.x;
    b = normal.y;
    c = normal.z;
    return length;
}

inline bool hxPlane::FromPoints(const hxVec3& p1, const hxVec3& p2, const hxVec3& p3) {
    hxVec3 normal = (p1 - p2).Cross(p3 - p2);
    a = normal.x;
    b = normal.y;
    c = normal.z;
    if (Normalize() == 0.0f) {
        return false;
    }
    PassThroughPoint(p2);
    return true;
}

static_assert(sizeof(hxPlane) == 4 * sizeof(float) && offsetof(hxPlane, d) == 12);
