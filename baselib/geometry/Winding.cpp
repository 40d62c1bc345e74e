// hxWinding and hxFixedWinding: storage, point editing, copies and the geometric queries
// (bounds, area, plane, side and distance, point, ray and segment tests).
#include "baselib/geometry/Winding.h"
#include "baselib/geometry/PointSides.h"

#include "baselib/Lib.h"
#include "framework/Common.h"

#include <cmath>
#include <cstring>

namespace {

// Holds a polygon as a loop of points in p, with numPoints in use and room for allocedSize, and
// answers geometric questions about it. hxWinding allocates its storage and grows it through
// Reserve; hxFixedWinding points p at an array inside itself and refuses to go past it, so an edit
// that needs room can fail. Tests over edges join the last point to the first. The normal faces
// the side from which the points run clockwise, and the inside tests depend on that order.
constexpr float EDGE_LENGTH = 0.2f;
constexpr float MAX_WORLD_COORD = 131072.0f;

}  // namespace

// ---------------------------------------------------------------------------------------
// Storage

hxWinding::hxWinding(int n) {
    if (n > 0) {
        Reserve(n, false);
    }
}

hxWinding::hxWinding(const hxWinding& winding) { *this = winding; }

hxWinding& hxWinding::operator=(const hxWinding& winding) {
    if (this == &winding) {
        return *this;
    }
    // The old points are about to be overwritten, so growth does not keep them. If Reserve
    // refuses, the winding is left empty rather than with part of the source.
    if (allocedSize < winding.numPoints && !Reserve(winding.numPoints, false)) {
        numPoints = 0;
        return *this;
    }
    if (winding.numPoints > 0) {
        std::memcpy(p, winding.p, winding.numPoints * sizeof(p[0]));
    }
    numPoints = winding.numPoints;
    return *this;
}

hxWinding::~hxWinding() {
    delete[] p;
    p = nullptr;
}

void hxWinding::Clear() {
    numPoints = 0;
    allocedSize = 0;
    delete[] p;
    p = nullptr;
}

bool hxWinding::Reserve(int n, bool keep) {
    // Rounds up to a multiple of four, so 5 points get room for 8. With keep false the count stays
    // but the points are lost, and the caller has to fill them in.
    int size = (n + 3) & ~3;
    if (size < 0) {
        size = 0;
    }
    hxVec5* storage = new hxVec5[size];
    // Only ever called to grow; a smaller request still keeps the count within the storage.
    if (numPoints > size) {
        numPoints = size;
    }
    if (p != nullptr) {
        if (keep && numPoints > 0) {
            std::memcpy(storage, p, numPoints * sizeof(p[0]));
        }
        delete[] p;
    }
    p = storage;
    allocedSize = size;
    return true;
}

hxFixedWinding::hxFixedWinding() {
    p = data;
    allocedSize = MAX_POINTS_ON_WINDING;
}

// Delegating to the default constructor first points p at the embedded array, so the assignment
// has storage to copy into.
hxFixedWinding::hxFixedWinding(const hxWinding& winding) : hxFixedWinding() { *this = winding; }

hxFixedWinding::hxFixedWinding(const hxFixedWinding& winding) : hxFixedWinding() {
    *this = static_cast<const hxWinding&>(winding);
}

hxFixedWinding& hxFixedWinding::operator=(const hxWinding& winding) {
    hxWinding::operator=(winding);
    return *this;
}

hxFixedWinding::~hxFixedWinding() {
    p = nullptr;  // the embedded points are not the base's to free
}

// Keeps the embedded array in place, unlike the base version, which frees its storage and drops p.
void hxFixedWinding::Clear() { numPoints = 0; }

bool hxFixedWinding::Reserve(int n, bool) {
    if (n > MAX_POINTS_ON_WINDING) {
        hxLib::commonService->Printf("WARNING: hxFixedWinding -> MAX_POINTS_ON_WINDING overflowed\n");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Points

bool hxWinding::insertPoint(const hxVec3& point, int spot) {
    if (spot > numPoints) {
        hxLib::commonService->FatalError("hxWinding::insertPoint: spot > numPoints");
        return false;
    }
    if (spot < 0) {
        hxLib::commonService->FatalError("hxWinding::insertPoint: spot < 0");
        return false;
    }
    // A full fixed winding cannot grow: the point is dropped rather than written past it.
    if (!EnsureAlloced(numPoints + 1, true)) {
        return false;
    }
    // Runs from the end down so that no point is overwritten before it has moved. A spot equal to
    // numPoints moves nothing and appends.
    for (int i = numPoints; i > spot; i--) {
        p[i] = p[i - 1];
    }
    p[spot] = point;
    numPoints++;
    return true;
}

void hxWinding::removePoint(int point) {
    if (point < 0 || point >= numPoints) {
        hxLib::commonService->FatalError("hxWinding::removePoint: point out of range");
        return;
    }
    if (point < numPoints - 1) {
        // The ranges overlap, so memcpy would not do. Removing point 1 of 5 shifts three points
        // down.
        std::memmove(&p[point], &p[point + 1], (numPoints - point - 1) * sizeof(p[0]));
    }
    numPoints--;
}

// The caller owns the returned winding and must delete it.
hxWinding* hxWinding::Copy() const {
    hxWinding* w = new hxWinding(numPoints);
    w->numPoints = numPoints;
    if (numPoints > 0) {
        std::memcpy(w->p, p, numPoints * sizeof(p[0]));
    }
    return w;
}

hxWinding* hxWinding::Reversed() const {
    hxWinding* w = new hxWinding(numPoints);
    w->numPoints = numPoints;
    for (int i = 0; i < numPoints; i++) {
        w->p[numPoints - 1 - i] = p[i];
    }
    return w;
}

void hxWinding::ReverseSelf() {
    for (int i = 0; i < numPoints / 2; i++) {
        hxVec5 v = p[i];
        p[i] = p[numPoints - 1 - i];
        p[numPoints - 1 - i] = v;
    }
}

// The normal must have unit length for normal * dist to lie on the plane. A vertical normal has no
// horizontal part to build up from, so the x axis is used instead. The corners are ordered so that
// GetNormal gives back the same direction.
void hxWinding::InitFromPlane(const hxVec3& normal, float dist) {
    hxVec3 org = normal * dist;
    hxVec3 up;
    float q = normal.x * normal.x + normal.y * normal.y;
    if (q == 0.0f) {
        up.Set(1.0f, 0.0f, 0.0f);
    } else {
        float invLength = hxMath::InvSqrt(q);
        up.Set(-normal.y * invLength, normal.x * invLength, 0.0f);
    }
    hxVec3 right = up.Cross(normal);
    // Twice the world's coordinate limit, so the square covers the whole world.
    up *= MAX_WORLD_COORD * 2.0f;
    right *= MAX_WORLD_COORD * 2.0f;
    if (!EnsureAlloced(4, false)) {
        return;
    }
    numPoints = 4;
    p[0] = org - right + up;
    p[1] = org + right + up;
    p[2] = org + right - up;
    p[3] = org - right - up;
}

void hxWinding::RemoveDuplicatePoints(float epsilon) {
    for (int i = 0; i < numPoints;) {
        const hxVec5& prev = p[(i + numPoints - 1) % numPoints];
        float distSqr = (p[i].ToVec3() - prev.ToVec3()).LengthSqr();
        // A distance that is not a number counts as a duplicate.
        if (!(distSqr >= epsilon * epsilon)) {
            // i stays put because the next point has slid into this slot. Point 0 is compared with
            // the last point, and a lone point with itself, so with a positive epsilon a winding
            // whose points all coincide ends up empty.
            removePoint(i);
        } else {
            i++;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Queries

void hxWinding::GetBounds(hxBounds& bounds) const {
    if (numPoints == 0) {
        bounds.Clear();
        return;
    }
    bounds[0] = bounds[1] = p[0].ToVec3();
    for (int i = 1; i < numPoints; i++) {
        for (int k = 0; k < 3; k++) {
            if (p[i][k] < bounds[0][k]) {
                bounds[0][k] = p[i][k];
            } else if (p[i][k] > bounds[1][k]) {
                bounds[1][k] = p[i][k];
            }
        }
    }
}

hxVec3 hxWinding::GetCenter() const {
    hxVec3 center(0.0f, 0.0f, 0.0f);
    if (numPoints == 0) {
        return center;
    }
    for (int i = 0; i < numPoints; i++) {
        center += p[i].ToVec3();
    }
    return center * (1.0f / static_cast<float>(numPoints));
}

float hxWinding::GetRadius(const hxVec3& center) const {
    float radiusSqr = 0.0f;
    for (int i = 0; i < numPoints; i++) {
        float d = (p[i].ToVec3() - center).LengthSqr();
        if (d > radiusSqr) {
            radiusSqr = d;
        }
    }
    return hxMath::Sqrt(radiusSqr);
}

// Adds up a fan of triangles from point 0: a 2 by 2 square gives (4 + 4) * 0.5 = 4. The lengths
// carry no sign, so the winding has to be convex for the sum to be its area.
float hxWinding::GetArea() const {
    float total = 0.0f;
    for (int i = 2; i < numPoints; i++) {
        hxVec3 d1 = p[i - 1].ToVec3() - p[0].ToVec3();
        hxVec3 d2 = p[i].ToVec3() - p[0].ToVec3();
        total += d1.Cross(d2).Length();
    }
    return total * 0.5f;
}

float hxWinding::TriangleArea(const hxVec3& a, const hxVec3& b, const hxVec3& c) {
    return (b - a).Cross(c - a).Length() * 0.5f;
}

hxVec3 hxWinding::GetNormal() const {
    if (numPoints < 3) {
        return hxVec3(0.0f, 0.0f, 0.0f);
    }
    hxVec3 center = GetCenter();
    hxVec3 a = p[0].ToVec3() - center;
    hxVec3 b = p[1].ToVec3() - center;
    hxVec3 normal = b.Cross(a);
    normal.Normalize();
    return normal;
}

void hxWinding::GetPlane(hxVec3& normal, float& dist) const {
    if (numPoints < 3) {
        normal.Zero();
        dist = 0.0f;
        return;
    }
    normal = GetNormal();
    dist = p[0].ToVec3() * normal;
}

void hxWinding::GetPlane(hxPlane& plane) const {
    if (numPoints < 3) {
        plane = hxPlane(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // Snapped, so axial windings give exact axial planes.
    plane = hxPlane(GetNormal(), 0.0f);
    plane.Normalize();
    // Done last, since the distance has to match the normal as Normalize leaves it.
    plane.PassThroughPoint(p[0].ToVec3());
}

int hxWinding::PlaneSide(const hxPlane& plane, float epsilon) const {
    return hxPointsPlaneSide(numPoints, epsilon, [&](int i) { return plane.Distance(p[i].ToVec3()); });
}

float hxWinding::PlaneDistance(const hxPlane& plane) const {
    return hxPointsPlaneDistance(numPoints, [&](int i) { return plane.Distance(p[i].ToVec3()); });
}

bool hxWinding::PointInside(const hxVec3& normal, const hxVec3& point, float epsilon) const {
    for (int i = 0; i < numPoints; i++) {
        const hxVec3 a = p[i].ToVec3();
        hxVec3 edge = p[(i + 1) % numPoints].ToVec3() - a;
        hxVec3 inward = edge.Cross(normal);
        // inward is not normalized, so the product is distance times edge length: on an edge 10
        // long, an epsilon of 0.1 lets a point lie 0.01 outside. Height above the plane plays no
        // part.
        if ((point - a) * inward < -epsilon) {
            return false;
        }
    }
    return true;
}

bool hxWinding::RayIntersection(const hxPlane& plane, const hxVec3& start, const hxVec3& dir, float& scale,
                                bool onlyAlongNormal) const {
    scale = 0.0f;
    bool side = false;
    // The permuted inner product of the ray's line with each edge's line keeps one sign
    // when the line passes through the polygon.
    hxVec3 moment = start.Cross(dir);
    for (int i = 0; i < numPoints; i++) {
        hxVec3 a = p[i].ToVec3();
        hxVec3 b = p[(i + 1) % numPoints].ToVec3();
        float v = (a - b) * moment - dir * a.Cross(b);
        bool edgeSide = v > 0.0f;
        if (i > 0 && edgeSide != side) {
            return false;
        }
        side = edgeSide;
    }
    // side is true when the ray runs in the direction of the normal.
    if (onlyAlongNormal && !side) {
        return false;
    }
    float dn = plane.Normal() * dir;
    // scale can be negative, as the edge test covers the whole line and not just the part ahead of
    // start. From 4 units in front, a unit dir straight at the plane gives 4. A line parallel to
    // the plane leaves it 0.
    if (dn != 0.0f) {
        scale = -plane.Distance(start) / dn;
    }
    return true;
}

bool hxWinding::LineIntersection(const hxPlane& plane, const hxVec3& start, const hxVec3& end,
                                 bool onlyFromFront) const {
    float front = plane.Distance(start);
    float back = plane.Distance(end);
    if (front < 0.0f && back < 0.0f) {
        return false;
    }
    if (front > 0.0f && back > 0.0f) {
        return false;
    }
    if (onlyFromFront && front < 0.0f) {
        return false;
    }
    hxVec3 mid;
    // Nearly equal distances mean the segment runs almost along the plane, where the division
    // would blow up. Otherwise front = 3 and back = -1 put mid three quarters of the way to end.
    if (hxMath::Fabs(front - back) < 0.0001f) {
        mid = end;
    } else {
        mid = start + (end - start) * (front / (front - back));
    }
    const hxVec3 normal = plane.Normal();
    for (int i = 0; i < numPoints; i++) {
        const hxVec3 a = p[i].ToVec3();
        hxVec3 edge = p[(i + 1) % numPoints].ToVec3() - a;
        if ((mid - a) * edge.Cross(normal) < 0.0f) {
            return false;
        }
    }
    return true;
}

bool hxWinding::IsTiny() const {
    int edges = 0;
    for (int i = 0; i < numPoints; i++) {
        hxVec3 delta = p[(i + 1) % numPoints].ToVec3() - p[i].ToVec3();
        if (delta.Length() > EDGE_LENGTH) {
            // A third edge longer than EDGE_LENGTH settles it, so a sliver with two long edges
            // still counts as tiny, and so does an empty winding.
            if (++edges == 3) {
                return false;
            }
        }
    }
    return true;
}

bool hxWinding::IsOutsideWorld() const {
    for (int i = 0; i < numPoints; i++) {
        for (int k = 0; k < 3; k++) {
            // One coordinate at the limit is enough: exactly 131072 already counts as outside.
            if (p[i][k] <= -MAX_WORLD_COORD || p[i][k] >= MAX_WORLD_COORD) {
                return true;
            }
        }
    }
    return false;
}

void hxWinding::Print() const {
    for (int i = 0; i < numPoints; i++) {
        hxLib::commonService->Printf("(%5.1f, %5.1f, %5.1f)\n", p[i].x, p[i].y, p[i].z);
    }
}
