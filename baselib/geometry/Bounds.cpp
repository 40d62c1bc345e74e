// hxBounds: building bounds from points, placed and swept boxes and rotated points;
// plane, segment and ray tests; radii and distances.
#include "baselib/geometry/Bounds.h"

#include "baselib/math/Rotation.h"
#include "baselib/simd/Simd.h"

#include <emmintrin.h>

const hxBounds hxBounds::ZERO(hxVec3(0.0f, 0.0f, 0.0f), hxVec3(0.0f, 0.0f, 0.0f));

void hxBounds::FromPoints(const hxVec3* points, int count) { activeSIMD->MinMax(b[0], b[1], points, count); }

void hxBounds::FromPointTranslation(const hxVec3& point, const hxVec3& translation) {
    for (int i = 0; i < 3; i++) {
        if (translation[i] < 0.0f) {
            b[0][i] = point[i] + translation[i];
            b[1][i] = point[i];
        } else {
            b[0][i] = point[i];
            b[1][i] = point[i] + translation[i];
        }
    }
}

namespace {

// A vector's three coordinates in the low lanes, the fourth zero, read without reading past them.
[[gnu::always_inline]] inline __m128 Lanes(const hxVec3& v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); }

}  // namespace

// The three coordinates at once, a coordinate a lane: every lane does the scalar form's
// operations in its order (the centre's half sum, the extents, the sums of the absolute products
// from the first row on, the centre through the axis and then the origin), so the same floats.
// Placing boxes is asked of every relink and trace.
void hxBounds::FromTransformedBounds(const hxBounds& bounds, const hxVec3& origin, const hxMat3& axis) {
    const __m128 lo = Lanes(bounds[0]);
    const __m128 hi = Lanes(bounds[1]);
    const __m128 center = _mm_mul_ps(_mm_add_ps(lo, hi), _mm_set1_ps(0.5f));
    const __m128 extents = _mm_sub_ps(hi, center);
    const __m128 r0 = Lanes(axis[0]);
    const __m128 r1 = Lanes(axis[1]);
    const __m128 r2 = Lanes(axis[2]);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 e0 = _mm_shuffle_ps(extents, extents, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 e1 = _mm_shuffle_ps(extents, extents, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 e2 = _mm_shuffle_ps(extents, extents, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 rotated = _mm_add_ps(_mm_add_ps(_mm_and_ps(_mm_mul_ps(e0, r0), magnitude),
                                                 _mm_and_ps(_mm_mul_ps(e1, r1), magnitude)),
                                      _mm_and_ps(_mm_mul_ps(e2, r2), magnitude));
    const __m128 c0 = _mm_shuffle_ps(center, center, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 c1 = _mm_shuffle_ps(center, center, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 c2 = _mm_shuffle_ps(center, center, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 placed = _mm_add_ps(
        Lanes(origin), _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, r0), _mm_mul_ps(c1, r1)), _mm_mul_ps(c2, r2)));
    alignas(16) float low[4];
    alignas(16) float high[4];
    _mm_store_ps(low, _mm_sub_ps(placed, rotated));
    _mm_store_ps(high, _mm_add_ps(placed, rotated));
    b[0].Set(low[0], low[1], low[2]);
    b[1].Set(high[0], high[1], high[2]);
}

void hxBounds::FromBoundsTranslation(const hxBounds& bounds, const hxVec3& origin, const hxMat3& axis,
                                     const hxVec3& translation) {
    // A rotation matrix with a unit diagonal is the identity; a NaN takes the general path.
    if (axis[0][0] == 1.0f && axis[1][1] == 1.0f && axis[2][2] == 1.0f) {
        b[0] = bounds[0] + origin;
        b[1] = bounds[1] + origin;
    } else {
        FromTransformedBounds(bounds, origin, axis);
    }
    for (int i = 0; i < 3; i++) {
        if (translation[i] < 0.0f) {
            b[0][i] += translation[i];
        } else {
            b[1][i] += translation[i];
        }
    }
}

namespace {

// The arc's bounds with the turn's matrix given: a box's eight corners share one.
hxBounds ArcBoundsOf(const hxVec3& point, const hxVec3& origin, const hxVec3& vec, const hxMat3& turn) {
    hxVec3 end = (point - origin) * turn + origin;

    // k is the centre of the circle the point travels on.
    float t = (point - origin) * vec;
    hxVec3 center = origin + vec * t;
    hxVec3 radius = point - center;
    float radiusSqr = radius.LengthSqr();
    // The directions in which the arc starts and ends, up to a common factor.
    hxVec3 startDir = radius.Cross(vec);
    hxVec3 endDir = (end - center).Cross(vec);

    hxBounds bounds;
    for (int i = 0; i < 3; i++) {
        float lo = point[i] < end[i] ? point[i] : end[i];
        float hi = point[i] > end[i] ? point[i] : end[i];
        if ((startDir[i] > 0.0f && endDir[i] < 0.0f) || (startDir[i] < 0.0f && endDir[i] > 0.0f)) {
            // The coordinate turns back on the way: the arc passes its extreme.
            float vecSqr = vec[i] * vec[i];
            float reach = vecSqr < 1.0f ? hxMath::Sqrt((1.0f - vecSqr) * radiusSqr) : 0.0f;
            if ((point[i] + end[i]) * 0.5f - center[i] > 0.0f) {
                bounds[0][i] = lo;
                bounds[1][i] = vecSqr < 1.0f ? center[i] + reach : center[i];
            } else {
                bounds[0][i] = vecSqr < 1.0f ? center[i] - reach : center[i];
                bounds[1][i] = hi;
            }
        } else {
            bounds[0][i] = lo;
            bounds[1][i] = hi;
        }
    }
    return bounds;
}

}  // namespace

hxBounds PointArcBounds(const hxVec3& point, const hxRotation& rotation) {
    return ArcBoundsOf(point, rotation.GetOrigin(), rotation.GetVec(), rotation.ToMat3());
}

void hxBounds::FromPointRotation(const hxVec3& point, const hxRotation& rotation) {
    if (hxMath::Fabs(rotation.GetAngle()) < 180.0f) {
        *this = PointArcBounds(point, rotation);
        return;
    }
    // A half turn or more (or a NaN angle): the whole sphere about the origin.
    float radius = (point - rotation.GetOrigin()).Length();
    hxVec3 r(radius, radius, radius);
    b[0] = rotation.GetOrigin() - r;
    b[1] = rotation.GetOrigin() + r;
}

void hxBounds::FromBoundsRotation(const hxBounds& bounds, const hxVec3& origin, const hxMat3& axis,
                                  const hxRotation& rotation) {
    if (hxMath::Fabs(rotation.GetAngle()) < 180.0f) {
        hxVec3 corners[8];
        bounds.ToPoints(corners);
        const hxVec3& turnOrigin = rotation.GetOrigin();
        const hxVec3& vec = rotation.GetVec();
        const hxMat3& turn = rotation.ToMat3();
        *this = ArcBoundsOf(corners[0] * axis + origin, turnOrigin, vec, turn);
        for (int i = 1; i < 8; i++) {
            AddBounds(ArcBoundsOf(corners[i] * axis + origin, turnOrigin, vec, turn));
        }
        return;
    }
    hxVec3 center = bounds.GetCenter();
    float radius = (bounds[1] - center).Length() + ((center * axis + origin) - rotation.GetOrigin()).Length();
    hxVec3 r(radius, radius, radius);
    b[0] = rotation.GetOrigin() - r;
    b[1] = rotation.GetOrigin() + r;
}

void hxBounds::ToPoints(hxVec3 points[8]) const {
    for (int i = 0; i < 8; i++) {
        points[i].x = b[(i ^ (i >> 1)) & 1].x;
        points[i].y = b[(i >> 1) & 1].y;
        points[i].z = b[(i >> 2) & 1].z;
    }
}

float hxBounds::GetRadius() const {
    float total = 0.0f;
    for (int i = 0; i < 3; i++) {
        float b0 = hxMath::Fabs(b[0][i]);
        float b1 = hxMath::Fabs(b[1][i]);
        float m = b0 > b1 ? b0 : b1;
        total += m * m;
    }
    return hxMath::Sqrt(total);
}

float hxBounds::GetRadius(const hxVec3& center) const {
    float total = 0.0f;
    for (int i = 0; i < 3; i++) {
        float b0 = hxMath::Fabs(center[i] - b[0][i]);
        float b1 = hxMath::Fabs(b[1][i] - center[i]);
        float m = b0 > b1 ? b0 : b1;
        total += m * m;
    }
    return hxMath::Sqrt(total);
}

float hxBounds::ShortestDistance(const hxVec3& point) const {
    if (b[0].x <= point.x && point.x <= b[1].x && b[0].y <= point.y && point.y <= b[1].y && b[0].z <= point.z &&
        point.z <= b[1].z) {
        return 0.0f;
    }
    float distance = 0.0f;
    for (int i = 0; i < 3; i++) {
        if (point[i] < b[0][i]) {
            float delta = b[0][i] - point[i];
            distance += delta * delta;
        } else if (point[i] > b[1][i]) {
            float delta = point[i] - b[1][i];
            distance += delta * delta;
        }
    }
    return hxMath::Sqrt(distance);
}

namespace {

// The plane value of the centre and the largest change of it over the box.
void PlaneSpan(const hxBounds& bounds, const hxPlane& plane, float& d1, float& d2) {
    hxVec3 center = bounds.GetCenter();
    d1 = plane.Distance(center);
    d2 = hxMath::Fabs((bounds[1].x - center.x) * plane.a) + hxMath::Fabs((bounds[1].y - center.y) * plane.b) +
         hxMath::Fabs((bounds[1].z - center.z) * plane.c);
}

}  // namespace

float hxBounds::PlaneDistance(const hxPlane& plane) const {
    float d1, d2;
    PlaneSpan(*this, plane, d1, d2);
    if (d1 - d2 > 0.0f) {
        return d1 - d2;
    }
    if (d1 + d2 < 0.0f) {
        return d1 + d2;
    }
    return 0.0f;
}

int hxBounds::PlaneSide(const hxPlane& plane, float epsilon) const {
    float d1, d2;
    PlaneSpan(*this, plane, d1, d2);
    if (d1 - d2 > epsilon) {
        return PLANESIDE_FRONT;
    }
    if (d1 + d2 < -epsilon) {
        return PLANESIDE_BACK;
    }
    return PLANESIDE_CROSS;
}

bool hxBounds::LineIntersection(const hxVec3& start, const hxVec3& end) const {
    hxVec3 center = GetCenter();
    hxVec3 extents = b[1] - center;
    hxVec3 half = (end - start) * 0.5f;
    hxVec3 mid = start + half - center;
    hxVec3 absHalf(hxMath::Fabs(half.x), hxMath::Fabs(half.y), hxMath::Fabs(half.z));

    // Separating axes: the box's three, then the three cross products with the segment.
    for (int i = 0; i < 3; i++) {
        if (hxMath::Fabs(mid[i]) > extents[i] + absHalf[i]) {
            return false;
        }
    }
    if (hxMath::Fabs(half.y * mid.z - half.z * mid.y) > extents.y * absHalf.z + extents.z * absHalf.y) {
        return false;
    }
    if (hxMath::Fabs(half.z * mid.x - half.x * mid.z) > extents.x * absHalf.z + extents.z * absHalf.x) {
        return false;
    }
    if (hxMath::Fabs(half.x * mid.y - half.y * mid.x) > extents.x * absHalf.y + extents.y * absHalf.x) {
        return false;
    }
    return true;
}

bool hxBounds::RayIntersection(const hxVec3& start, const hxVec3& dir, float& scale) const {
    int hitAxis = -1;
    int inside = 0;
    scale = 0.0f;
    for (int i = 0; i < 3; i++) {
        int side;
        if (b[0][i] > start[i]) {
            side = 0;
        } else if (start[i] > b[1][i]) {
            side = 1;
        } else {
            inside++;
            continue;
        }
        if (dir[i] == 0.0f) {
            continue;
        }
        float f = start[i] - b[side][i];
        // Of the faces facing the start, the one farthest along the line is the entry.
        if (hitAxis < 0 || hxMath::Fabs(f) > hxMath::Fabs(scale * dir[i])) {
            scale = -(f / dir[i]);
            hitAxis = i;
        }
    }
    if (hitAxis < 0) {
        scale = 0.0f;
        return inside == 3;
    }
    int ax1 = (hitAxis + 1) % 3;
    int ax2 = (hitAxis + 2) % 3;
    float hit1 = scale * dir[ax1] + start[ax1];
    float hit2 = scale * dir[ax2] + start[ax2];
    return hit1 >= b[0][ax1] && hit1 <= b[1][ax1] && hit2 >= b[0][ax2] && hit2 <= b[1][ax2];
}

hxVec3 hxBounds::BoundaryPointAlong(const hxVec3& dir) const { return BoundaryPointAlong(GetCenter(), dir); }

hxVec3 hxBounds::BoundaryOffsetAlong(const hxVec3& dir) const { return BoundaryOffsetAlong(GetCenter(), dir); }

hxVec3 hxBounds::BoundaryPointAlong(const hxVec3& from, const hxVec3& dir) const {
    // From a point on the enclosing sphere back along dir to the surface.
    float radius = GetRadius(GetCenter());
    hxVec3 s = from + dir * radius;
    float t;
    RayIntersection(s, -dir, t);
    return s - dir * t;
}

hxVec3 hxBounds::BoundaryOffsetAlong(const hxVec3& from, const hxVec3& dir) const {
    return BoundaryPointAlong(from, dir) - from;
}
