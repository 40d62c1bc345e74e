// hxWinding operations that reason about convexity: validation, the concave-join test,
// convex hulls grown point by point, merging along a shared edge and edge editing.
#include "baselib/geometry/Winding.h"
#include "baselib/geometry/WindingLocal.h"

#include "baselib/Lib.h"
#include "framework/Common.h"

#include <cstring>

namespace {

// Scratch arrays of this size stay on the stack; a winding with more points makes hxWindingScratch
// allocate on the heap instead.
constexpr int LOCAL_POINTS = MAX_POINTS_ON_WINDING + 4;

constexpr float MIN_AREA = 1.0f;
// Check compares with >= and <=, so a coordinate exactly at this limit already counts as outside
// the world.
constexpr float MAX_WORLD_COORD = 131072.0f;
// Plane thickness, shortest edge and convexity tolerance of a valid winding.
constexpr float CHECK_EPSILON = 0.1f;
// How far a point of one winding may rise in front of the other's plane before ArePlanesConcave
// calls the pair concave.
constexpr float CONCAVE_EPSILON = 0.2f;
// Per-axis tolerance of matching corners, and the convexity tolerance at the joined corners.
constexpr float MERGE_VERTEX_EPSILON = 0.1f;
constexpr float MERGE_CONTINUOUS_EPSILON = 0.005f;

// Tests each axis by itself, so the tolerance is a box, not a sphere. A difference of exactly
// epsilon still counts as near.
bool Near(const hxVec3& a, const hxVec3& b, float epsilon) {
    for (int k = 0; k < 3; k++) {
        if (hxMath::Fabs(a[k] - b[k]) > epsilon) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Stops at the first failed rule, with cheap tests first. The order matters: the plane is only
// taken from a winding with enough points and area, and an edge direction is only normalized once
// its length is known to be sufficient. The convexity test compares each edge with every point, so
// the cost grows with the square of the point count.
bool hxWinding::Check(bool print) const {
    auto fail = [print](const char* fmt, auto... args) {
        if (print) {
            // A message without arguments is printed through "%s", so a percent sign in it could
            // not be read as a format directive.
            if constexpr (sizeof...(args) == 0) {
                hxLib::commonService->Printf("%s", fmt);
            } else {
                hxLib::commonService->Printf(fmt, args...);
            }
        }
        return false;
    };
    if (numPoints < 3) {
        return fail("hxWinding::Check: only %i points.", numPoints);
    }
    float area = GetArea();
    if (area < MIN_AREA) {
        return fail("hxWinding::Check: tiny area: %f", static_cast<double>(area));
    }
    hxPlane plane;
    GetPlane(plane);
    const hxVec3 normal = plane.Normal();
    for (int i = 0; i < numPoints; i++) {
        const hxVec3 p1 = p[i].ToVec3();
        for (int j = 0; j < 3; j++) {
            if (p1[j] >= MAX_WORLD_COORD || p1[j] <= -MAX_WORLD_COORD) {
                // 'X' + j names the axis: j = 2 gives 'Z'.
                return fail("hxWinding::Check: point %d outside world %c-axis: %f", i, 'X' + j,
                            static_cast<double>(p1[j]));
            }
        }
        float d = plane.Distance(p1);
        if (d < -CHECK_EPSILON || d > CHECK_EPSILON) {
            return fail("hxWinding::Check: point %d off plane.", i);
        }
        const hxVec3 p2 = p[(i + 1) % numPoints].ToVec3();
        hxVec3 dir = p2 - p1;
        if (dir.Length() < CHECK_EPSILON) {
            return fail("hxWinding::Check: edge %d is degenerate.", i);
        }
        // Points out of the winding for points that run clockwise when seen from the tip of the
        // normal. With normal +z and an edge along +x this is +y, so the interior must lie at
        // smaller y.
        hxVec3 edgeNormal = normal.Cross(dir);
        edgeNormal.Normalize();
        // The tolerance is folded into the limit here. Point i is skipped below because it lies on
        // the edge line by construction.
        float edgeDist = p1 * edgeNormal + CHECK_EPSILON;
        for (int k = 0; k < numPoints; k++) {
            if (k != i && p[k].ToVec3() * edgeNormal > edgeDist) {
                return fail("hxWinding::Check: non-convex.");
            }
        }
    }
    return true;
}

// Two faces joined convexly each lie behind the other's plane, so one point clearly in front of
// either plane settles it. The dist values satisfy normal * point == dist on the plane, the
// opposite sign of hxPlane's d. With normal1 = +z and dist1 = 8, a point of w2 at z = 8.3 gives
// 0.3 and is concave, while z = 8.1 is within tolerance.
bool hxWinding::ArePlanesConcave(const hxWinding& w1, const hxWinding& w2, const hxVec3& normal1,
                                 const hxVec3& normal2, float dist1, float dist2) {
    for (int i = 0; i < w1.numPoints; i++) {
        if (normal2 * w1.p[i].ToVec3() - dist2 > CONCAVE_EPSILON) {
            return true;
        }
    }
    for (int i = 0; i < w2.numPoints; i++) {
        if (normal1 * w2.p[i].ToVec3() - dist1 > CONCAVE_EPSILON) {
            return true;
        }
    }
    return false;
}

// Grows the winding by one point. Up to two points are handled as special cases; the third fixes
// the clockwise order about normal that the edge tests for larger windings depend on.
void hxWinding::MergeIntoConvexHull(const hxVec3& point, const hxVec3& normal, float epsilon) {
    if (numPoints < 3) {
        // A winding without storage gets room before its first points are written.
        if (!EnsureAlloced(numPoints + 1, true)) {
            return;
        }
    }
    if (numPoints == 0) {
        p[0] = point;
        numPoints = 1;
        return;
    }
    if (numPoints == 1) {
        if (!Near(p[0].ToVec3(), point, epsilon)) {
            p[1] = point;
            numPoints = 2;
        }
        return;
    }
    if (numPoints == 2) {
        if (Near(p[0].ToVec3(), point, epsilon) || Near(p[1].ToVec3(), point, epsilon)) {
            return;
        }
        hxVec3 c = (point - p[0].ToVec3()).Cross(p[1].ToVec3() - p[0].ToVec3());
        if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f) {
            return;  // collinear
        }
        // Picks the order that runs clockwise about normal. With normal +z, p[0] = (0,0), p[1] =
        // (0,1) and point = (1,0), the cross product is +z and the point goes last; on the other
        // side it goes between the two.
        if (c * normal > 0.0f) {
            p[2] = point;
        } else {
            p[2] = p[1];
            p[1] = point;
        }
        numPoints = 3;
        return;
    }

    const int n = numPoints;
    hxWindingScratch<hxVec3, LOCAL_POINTS> dirs(n);
    hxWindingScratch<bool, LOCAL_POINTS + 1> side(n + 1);
    for (int j = 0; j < n; j++) {
        // These outward directions are not normalized, so d below is the distance from the edge
        // line times the edge length.
        dirs[j] = normal.Cross(p[(j + 1) % n].ToVec3() - p[j].ToVec3());
    }
    bool outside = false;
    for (int j = 0; j < n; j++) {
        float d = (point - p[j].ToVec3()) * dirs[j];
        if (d >= epsilon) {
            outside = true;
        }
        // An edge sees the point even when the point is on its line within epsilon, so nearly
        // collinear corners are dropped too; at least one edge must see it by epsilon or more for
        // the hull to change.
        side[j] = d >= -epsilon;
    }
    if (!outside) {
        return;
    }
    // Finds the last unseen edge before the run of edges that see the point. Without such a
    // transition there is no place to join the point, and the winding stays as it is.
    int j = 0;
    for (; j < n; j++) {
        if (!side[j] && side[(j + 1) % n]) {
            break;
        }
    }
    if (j == n) {
        return;
    }
    hxWindingScratch<hxVec5, LOCAL_POINTS + 1> hull(n + 1);
    int count = 0;
    // Index x + 1 is the corner between edges x and x + 1. For a square where only edge 1 sees the
    // point, j = 0 and k = 1, and the hull becomes point, p[2], p[3], p[0], p[1]: the point now
    // stands between p[1] and p[2].
    hull[count++] = hxVec5(point);
    int k = (j + 1) % n;
    for (int m = 0; m < n; m++) {
        // Corners between two edges that both see the point are dropped.
        if (!side[(k + m) % n] || !side[(k + m + 1) % n]) {
            hull[count++] = p[(k + m + 1) % n];
        }
    }
    if (count > allocedSize && !Reserve(count, false)) {
        return;
    }
    std::memcpy(p, hull.Data(), count * sizeof(p[0]));
    numPoints = count;
}

// Adds the other winding's points one after another, each against the hull grown so far. Room for
// both point counts is taken up front, and a point adds at most one corner, so the copy back needs
// no further check.
void hxWinding::MergeIntoConvexHull(const hxWinding* winding, const hxVec3& normal, float epsilon) {
    if (winding == nullptr) {
        return;
    }
    if (!EnsureAlloced(numPoints + winding->numPoints, true)) {
        return;
    }
    const int total = numPoints + winding->numPoints;
    hxWindingScratch<hxVec3, LOCAL_POINTS> dirs(total);
    hxWindingScratch<bool, LOCAL_POINTS + 1> side(total + 1);
    hxWindingScratch<hxVec5, LOCAL_POINTS + 1> hull(total + 1);
    for (int i = 0; i < winding->numPoints; i++) {
        const hxVec5& point = winding->p[i];
        const int n = numPoints;
        if (n == 0) {
            // An empty winding stays empty, since it has no edge a point could lie outside of.
            continue;
        }
        // Unit edge directions, so epsilon is a true distance.
        for (int j = 0; j < n; j++) {
            hxVec3 dir = p[(j + 1) % n].ToVec3() - p[j].ToVec3();
            dir.Normalize();
            dirs[j] = normal.Cross(dir);
        }
        bool outside = false;
        for (int j = 0; j < n; j++) {
            float d = (point.ToVec3() - p[j].ToVec3()) * dirs[j];
            if (d >= epsilon) {
                outside = true;
            }
            side[j] = d >= -epsilon;
        }
        if (!outside) {
            continue;
        }
        int j = 0;
        for (; j < n; j++) {
            if (!side[j] && side[(j + 1) % n]) {
                break;
            }
        }
        if (j == n) {
            continue;
        }
        int count = 0;
        hull[count++] = point;
        int k = (j + 1) % n;
        for (int m = 0; m < n; m++) {
            if (!side[(k + m) % n] || !side[(k + m + 1) % n]) {
                hull[count++] = p[(k + m + 1) % n];
            }
        }
        std::memcpy(p, hull.Data(), count * sizeof(p[0]));
        numPoints = count;
    }
}

// Returns a new winding owned by the caller, or null when no edge is shared or the join would be
// concave; neither input changes. Only the first matching edge is considered.
hxWinding* hxWinding::TryMerge(const hxWinding& w, const hxVec3& normal, bool keep) const {
    const int count1 = numPoints;
    const int count2 = w.numPoints;
    if (count1 == 0 || count2 == 0) {
        return nullptr;
    }
    // The shared edge runs the other way in the other winding.
    int i = 0, j = 0;
    bool found = false;
    for (i = 0; i < count1 && !found; i++) {
        const hxVec3 p1 = p[i].ToVec3();
        const hxVec3 p2 = p[(i + 1) % count1].ToVec3();
        for (j = 0; j < count2; j++) {
            if (Near(p1, w.p[(j + 1) % count2].ToVec3(), MERGE_VERTEX_EPSILON) &&
                Near(p2, w.p[j].ToVec3(), MERGE_VERTEX_EPSILON)) {
                found = true;
                break;
            }
        }
    }
    if (!found) {
        return nullptr;
    }
    i--;  // the outer loop stepped past the match
    const hxVec3 p1 = p[i].ToVec3();
    const hxVec3 p2 = p[(i + 1) % count1].ToVec3();

    hxVec3 back = p[(i + count1 - 1) % count1].ToVec3();
    hxVec3 planeNormal = normal.Cross(p1 - back);
    planeNormal.Normalize();
    // w.p[j + 1] matches p1, so w.p[j + 2] is the next corner of the outline after the join. It
    // must not lie outside the line of the edge that leads into p1.
    float d1 = (w.p[(j + 2) % count2].ToVec3() - p1) * planeNormal;
    if (d1 > MERGE_CONTINUOUS_EPSILON) {
        return nullptr;  // concave at the first corner
    }
    back = p[(i + 2) % count1].ToVec3();
    planeNormal = normal.Cross(back - p2);
    planeNormal.Normalize();
    // The same test at p2, which w.p[j] matches: the corner of w before it is held against the
    // edge that leaves p2.
    float d2 = (w.p[(j + count2 - 1) % count2].ToVec3() - p2) * planeNormal;
    if (d2 > MERGE_CONTINUOUS_EPSILON) {
        return nullptr;
    }

    hxWinding* merged = new hxWinding(count1 + count2);
    int k = (i + 1) % count1;
    if (!keep && d2 >= -MERGE_CONTINUOUS_EPSILON) {
        k = (k + 1) % count1;  // p2 lies between two collinear edges
    }
    // Copies from p2 up to but not including p1, which comes from the other winding below, so
    // neither joined corner appears twice. Two squares give 3 + 3 points; if both joins are
    // straight and keep is false, each run loses one and a rectangle of 4 remains.
    for (; k != i; k = (k + 1) % count1) {
        merged->p[merged->numPoints++] = p[k];
    }
    k = (j + 1) % count2;
    if (!keep && d1 >= -MERGE_CONTINUOUS_EPSILON) {
        k = (k + 1) % count2;
    }
    for (; k != j; k = (k + 1) % count2) {
        merged->p[merged->numPoints++] = w.p[k];
    }
    return merged;
}

// Returns true only when the point goes strictly between two corners; a point off the plane, off
// every edge or on a corner is refused.
bool hxWinding::InsertPointOnEdge(const hxVec3& point, const hxPlane& plane, float epsilon) {
    if (hxMath::Fabs(plane.Distance(point)) > epsilon) {
        return false;
    }
    const hxVec3 normal = plane.Normal();
    for (int i = 0; i < numPoints; i++) {
        const hxVec3 a = p[i].ToVec3();
        const hxVec3 b = p[(i + 1) % numPoints].ToVec3();
        hxVec3 edgeNormal = (b - a).Cross(normal);
        edgeNormal.Normalize();
        if (hxMath::Fabs(edgeNormal * point - edgeNormal * a) > epsilon) {
            continue;
        }
        // Runs from a to b, so dA and dB are signed distances past each corner. On an edge of
        // length 10 with epsilon 0.1, a point at 4 gives dA = 4 and dB = -6 and is inserted; at
        // 0.05 it counts as corner a.
        hxVec3 along = normal.Cross(edgeNormal);
        float dA = along * point - along * a;
        if (dA < epsilon) {
            if (dA > -epsilon) {
                return false;  // on corner a
            }
            // In line with the edge but before a: another edge may still hold the point.
            continue;
        }
        float dB = along * point - along * b;
        if (dB <= -epsilon) {
            return insertPoint(point, i + 1);
        }
        if (dB < epsilon) {
            return false;  // on corner b
        }
    }
    return false;
}

// Drops a point when its successor lies within epsilon of the line from its predecessor through
// it.
void hxWinding::RemoveCollinearPoints(const hxVec3& normal, float epsilon) {
    if (numPoints <= 3) {
        return;
    }
    for (int i = 0; i < numPoints;) {
        const hxVec3 prev = p[(i + numPoints - 1) % numPoints].ToVec3();
        const hxVec3 next = p[(i + 1) % numPoints].ToVec3();
        const hxVec3 cur = p[i].ToVec3();
        hxVec3 edgeNormal = (cur - prev).Cross(normal);
        edgeNormal.Normalize();
        if (hxMath::Fabs(edgeNormal * next - edgeNormal * cur) <= epsilon) {
            // The index stays, so the point now at i is tested next against its new neighbours.
            removePoint(i);
        } else {
            i++;
        }
    }
}
