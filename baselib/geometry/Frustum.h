// hxFrustum: the view volume, a four-sided pyramid from an apex cut by near and far planes, with
// its corners, conservative culls, exact intersection tests, planes, constraints and projections.
#pragma once

#include "baselib/geometry/Box.h"
#include "baselib/geometry/Sphere.h"

class hxWinding;

class hxFrustum {
public:
    hxFrustum() : nearDistance(0.0f), farDistance(0.0f) {}

    void SetSize(float dNear, float dFar, float dLeft, float dUp) {
        nearDistance = dNear;
        farDistance = dFar;
        farLeft = dLeft;
        farUp = dUp;
        invFarDistance = 1.0f / dFar;
    }
    // Keeps the side angles.
    void MoveFarDistance(float dFar) {
        const float scale = dFar / farDistance;
        farLeft *= scale;
        farUp *= scale;
        farDistance = dFar;
        invFarDistance = 1.0f / dFar;
    }
    bool IsValid() const { return farDistance > nearDistance; }

    // Corner orders: ring (+left+up, -left+up, -left-up, +left-up) and index (bit 1 +left,
    // bit 0 +up); near corners 0..3, far corner i + 4 behind corner i.
    void ToPoints(hxVec3 points[8]) const;
    void ToClippedPoints(const float fractions[4], hxVec3 points[8]) const;
    void ToIndexPoints(hxVec3 indexPoints[8]) const;
    void ToIndexPointsAndCornerVecs(hxVec3 indexPoints[8], hxVec3 cornerVecs[4]) const;

    // Conservative culls: true when the shape lies wholly outside one plane.
    bool CullLocalPoints(const hxVec3* points, const int numPoints, int* pointCull) const;
    bool CullWinding(const hxWinding& winding) const;
    bool CullPoint(const hxVec3& point) const;
    bool ContainsPoint(const hxVec3& point) const { return !CullPoint(point); }
    bool CullLocalBox(const hxVec3& localOrigin, const hxVec3& extents, const hxMat3& localAxis) const;
    bool CullBounds(const hxBounds& bounds) const;
    bool CullBox(const hxBox& box) const;
    bool CullSphere(const hxSphere& sphere) const;
    bool CullLocalFrustum(const hxFrustum& localFrustum, const hxVec3 indexPoints[8], const hxVec3 cornerVecs[4]) const;
    bool CullFrustum(const hxFrustum& frustum) const;
    // Whether the bounds and the corner extent of a local copy are apart along a frame axis.
    bool BoundsCullLocalFrustum(const hxBounds& bounds, const hxFrustum& localFrustum, const hxVec3 indexPoints[8],
                                const hxVec3 cornerVecs[4]) const;
    bool EdgesIntersectBounds(const hxVec3 points[8], const hxBounds& bounds) const;

    // Exact line tests; the local forms take frame coordinates.
    bool LocalLineIntersection(const hxVec3& start, const hxVec3& end) const;
    bool LocalRayIntersection(const hxVec3& start, const hxVec3& dir, float& scale1, float& scale2) const;
    bool LineIntersection(const hxVec3& start, const hxVec3& end) const;
    bool RayIntersection(const hxVec3& start, const hxVec3& dir, float& scale1, float& scale2) const;
    // Edges of a second frustum given by ring-ordered corners in this frame.
    bool LocalEdgesIntersect(const hxVec3 corners[8], bool testNearEdges) const;

    // Exact volume tests.
    bool IntersectsBox(const hxBox& box) const;
    bool IntersectsBounds(const hxBounds& bounds) const;
    bool IntersectsFrustum(const hxFrustum& frustum) const;
    bool IntersectsWinding(const hxWinding& winding) const;
    bool IntersectsSphere(const hxSphere& sphere) const;

    // Planes relative to the origin: near, far, top, right, bottom, left.
    void ToPlanes(hxPlane planes[6]) const;
    void AxisProjection(const hxVec3 indexPoints[8], const hxVec3 cornerVecs[4], const hxVec3& dir, float& min,
                        float& max) const;
    void AxisProjection(const hxVec3& dir, float& min, float& max) const;
    void AxisProjection(const hxMat3& ax, hxBounds& bounds) const;
    float PlaneDistance(const hxPlane& plane) const;
    int PlaneSide(const hxPlane& plane, const float epsilon) const;

    // The far plane pulled in (or out) to the shape's farthest point; false leaves it at n + 1.
    bool ConstrainToBounds(const hxBounds& bounds);
    bool ConstrainToBox(const hxBox& box);
    bool ConstrainToSphere(const hxSphere& sphere);
    bool ConstrainToFrustum(const hxFrustum& frustum);

    // A frustum from the point that encloses the shape, out to dFar.
    bool FromProjection(const hxSphere& sphere, const hxVec3& projectionOrigin, const float dFar);
    bool FromProjection(const hxBox& box, const hxVec3& projectionOrigin, const float dFar);
    bool FromProjection(const hxBounds& bounds, const hxVec3& projectionOrigin, const float dFar);

    // Supports of the projection-bounds code.
    void ClipFrustumToBox(const hxBox& box, float clipFractions[4], int clipPlanes[4]) const;
    bool ClipLine(const hxVec3 localPoints[8], const hxVec3 points[8], int startIndex, int endIndex, hxVec3& start,
                  hxVec3& end, int& startClip, int& endClip) const;
    bool BoundsRayIntersection(const hxBounds& bounds, const hxVec3& start, const hxVec3& dir, float& scale1,
                               float& scale2) const;
    bool ProjectionBounds(const hxSphere& sphere, hxBounds& projectionBounds) const;
    void AddLocalLineToProjectionBounds(const hxVec3& start, const hxVec3& end, int& startCull, int& endCull,
                                        hxBounds& bounds) const;
    // Crossings of a frame segment with the side planes whose bits differ in the end codes.
    void AddLocalEdgeCrossings(const hxVec3& start, const hxVec3& end, int startCode, int endCode,
                               hxBounds& projectionBounds) const;
    // Projection bounds of a shape; false when every vertex lies beyond one side plane (or a
    // winding has no points).
    bool ProjectBox(const hxBox& box, hxBounds& projectionBounds) const;
    bool ProjectBounds(const hxBounds& bounds, hxBounds& projectionBounds) const;
    bool ProjectFrustum(const hxFrustum& frustum, hxBounds& projectionBounds) const;
    bool ProjectWinding(const hxWinding& winding, hxBounds& projectionBounds) const;
    // Projection bounds of the part of frustum that lies inside clipBox; always true.
    bool ProjectClippedFrustum(const hxFrustum& frustum, const hxBox& clipBox, hxBounds& projectionBounds) const;

    // Frame coordinates of a world point (forward, left, up from the origin).
    hxVec3 ToLocal(const hxVec3& p) const {
        const hxVec3 d = p - origin;
        return hxVec3(axis[0] * d, axis[1] * d, axis[2] * d);
    }
    // The frustum g expressed in this frustum's frame.
    hxFrustum LocalCopy(const hxFrustum& g) const;

    hxVec3 origin;
    hxMat3 axis;
    float nearDistance;
    float farDistance;
    float farLeft;
    float farUp;
    float invFarDistance;
};

static_assert(sizeof(hxFrustum) == 17 * sizeof(float));

// Index-order corner of a frustum (axis rows ax, far-corner vectors cv) with the greatest or
// least value of w, chosen from signs alone.
int hxFrustumMaxCorner(const hxVec3& w, const hxMat3& ax, const hxVec3 cornerVecs[4]);
int hxFrustumMinCorner(const hxVec3& w, const hxMat3& ax, const hxVec3 cornerVecs[4]);
