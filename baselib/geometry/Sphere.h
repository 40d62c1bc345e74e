// hxSphere: a centre and a radius, with its plane, segment and ray tests, and the shared
// zero constants of the library's volumes.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/Box.h"
#include "baselib/geometry/Plane.h"
#include "baselib/math/Vector.h"

class hxSphere {
public:
    hxVec3 origin;
    float radius;

    hxSphere() = default;
    constexpr hxSphere(const hxVec3& origin, float radius) : origin(origin), radius(radius) {}

    // The centre of the points' bounds and the distance to the farthest point.
    void FromPoints(const hxVec3* points, int count);

    // PLANESIDE_FRONT, PLANESIDE_BACK or PLANESIDE_CROSS; never PLANESIDE_ON.
    int PlaneSide(const hxPlane& plane, float epsilon) const;
    // 0 when the plane cuts the sphere.
    float PlaneDistance(const hxPlane& plane) const;
    // Strictly inside: a segment that only touches gives false.
    bool LineIntersection(const hxVec3& start, const hxVec3& end) const;
    // scale1 where the line start + t * dir leaves, scale2 where it enters; false, with the
    // scales unchanged, when the line misses or dir is zero.
    bool RayIntersection(const hxVec3& start, const hxVec3& dir, float& scale1, float& scale2) const;
};

static_assert(sizeof(hxSphere) == 4 * sizeof(float));

// Constant-initialised, so they hold their values before any other initialiser reads them.
extern const hxBounds zeroBounds;
extern const hxBox zeroBox;
extern const hxSphere zeroSphere;
