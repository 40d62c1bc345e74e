// hxFrustum against windings: the cull by shared outside planes and the exact intersection.
#include "baselib/geometry/Frustum.h"

#include "baselib/geometry/FrustumLocal.h"
#include "baselib/geometry/Winding.h"
#include "baselib/math/VecX.h"

// Moves a winding's points into the frustum's frame and tests them there, with CullLocalPoints as
// the cheap first step for both methods. The exact test then tries the winding's plane, the
// winding's edges against the frustum, and last the frustum's edges against the winding. An empty
// winding counts as culled and as not intersecting.
bool hxFrustum::CullWinding(const hxWinding& winding) const {
    const int n = winding.GetNumPoints();
    if (n <= 0) {
        return true;
    }
    hxVec3* local = static_cast<hxVec3*>(HX_ALLOCA16(n * sizeof(hxVec3)));
    int* codes = static_cast<int*>(HX_ALLOCA16(n * sizeof(int)));
    for (int i = 0; i < n; i++) local[i] = ToLocal(winding[i].ToVec3());
    return CullLocalPoints(local, n, codes);
}

bool hxFrustum::IntersectsWinding(const hxWinding& winding) const {
    const int n = winding.GetNumPoints();
    if (n <= 0) {
        return false;
    }
    hxVec3* local = static_cast<hxVec3*>(HX_ALLOCA16(n * sizeof(hxVec3)));
    int* codes = static_cast<int*>(HX_ALLOCA16(n * sizeof(int)));
    for (int i = 0; i < n; i++) local[i] = ToLocal(winding[i].ToVec3());
    if (CullLocalPoints(local, n, codes)) {
        return false;
    }

    hxPlane plane;
    winding.GetPlane(plane);
    hxVec3 points[8], cornerVecs[4];
    ToIndexPointsAndCornerVecs(points, cornerVecs);
    const hxVec3 normal = plane.Normal();
    // If even the corner lowest along the normal is in front of the plane, the whole frustum is;
    // the next line mirrors this for behind.
    if (normal * points[hxFrustumMinCorner(normal, axis, cornerVecs)] + plane.d > 0.0f) return false;
    if (normal * points[hxFrustumMaxCorner(normal, axis, cornerVecs)] + plane.d < 0.0f) return false;

    for (int i = 0; i < n; i++) {
        const int j = (i + 1) % n;
        // Ends sharing an outside plane cannot have an edge that enters the frustum.
        if ((codes[i] & codes[j]) == 0 && LocalLineIntersection(local[i], local[j])) return true;
    }

    // The corner pickers above need index order, while the edge loops need neighbours in sequence,
    // so convert only now. These loops catch a winding so large that its own edges all miss the
    // frustum.
    hxFrustumIndexToRing(points);
    for (int i = 0; i < 4; i++) {
        if (winding.LineIntersection(plane, points[i], points[i + 4], false)) return true;
    }
    // With a zero near distance the near corners meet at the apex and form no edges.
    if (nearDistance > 0.0f) {
        for (int i = 0; i < 4; i++) {
            if (winding.LineIntersection(plane, points[i], points[(i + 1) & 3], false)) return true;
        }
    }
    for (int i = 0; i < 4; i++) {
        if (winding.LineIntersection(plane, points[4 + i], points[4 + ((i + 1) & 3)], false)) return true;
    }
    return false;
}
