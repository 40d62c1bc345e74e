// hxBox: the oriented box (centre, half-sizes, orthonormal axis rows) with plane, segment, ray
// and box tests, silhouettes, the principal-axis fit to points and growth by points and boxes.
#pragma once

#include "baselib/geometry/Bounds.h"

class hxBox {
public:
    hxBox() = default;
    constexpr hxBox(const hxVec3& center, const hxVec3& extents, const hxMat3& axis)
        : center(center), extents(extents), axis(axis) {}

    // A cleared box takes the first point it grows by, with the identity axis.
    void Clear() {
        center.Zero();
        extents.Set(-hxMath::INFINITE, -hxMath::INFINITE, -hxMath::INFINITE);
        axis = hxMat3::IDENTITY;
    }
    bool IsCleared() const { return extents[0] < 0.0f; }

    // Corner numbering shared with hxBounds::ToPoints.
    void ToPoints(hxVec3 points[8]) const;
    float PlaneDistance(const hxPlane& plane) const;  // 0 when the plane cuts the box
    int PlaneSide(const hxPlane& plane, const float epsilon) const;
    // Touching counts as meeting.
    bool IntersectsBox(const hxBox& a) const;
    bool LineIntersection(const hxVec3& start, const hxVec3& end) const;
    // The infinite line start + t * dir; scale1 < 0 when the start is inside or past the entry.
    bool RayIntersection(const hxVec3& start, const hxVec3& dir, float& scale1, float& scale2) const;
    // Outline corners (0, 4 or 6), in order around the silhouette.
    int SilhouetteVertsAlong(const hxVec3& dir, hxVec3 silVerts[6]) const;
    int SilhouetteVertsSeenFrom(const hxVec3& point, hxVec3 silVerts[6]) const;

    // Principal-axis fit; needs at least one point. axis[0] goes with the least spread.
    void FromPoints(const hxVec3* points, const int numPoints);
    // False when nothing changed.
    bool AddPoint(const hxVec3& v);
    bool AddBox(const hxBox& a);

    static const hxBox ZERO;

    hxVec3 center;
    hxVec3 extents;
    hxMat3 axis;
};

static_assert(sizeof(hxBox) == 15 * sizeof(float));

// Corners of a box given by parts, in the numbering of hxBox::ToPoints.
void BoxToPoints(const hxVec3& center, const hxVec3& extents, const hxMat3& axis, hxVec3 points[8]);
