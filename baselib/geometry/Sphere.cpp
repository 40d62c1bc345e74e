// hxSphere: construction from points through the SIMD bounds operation, and the plane,
// segment and ray tests.
#include "baselib/geometry/Sphere.h"

#include "baselib/simd/Simd.h"

// Builds a sphere around a set of points and tests spheres against planes, segments and lines. The
// tests reduce to the centre: its signed distance to the plane, the segment's nearest point to it,
// or the roots of a quadratic along the line. The plane tests compare that distance with the
// radius directly, so they need a plane with a unit normal.
constinit const hxBounds zeroBounds(hxVec3(0.0f, 0.0f, 0.0f), hxVec3(0.0f, 0.0f, 0.0f));
constinit const hxBox zeroBox(hxVec3(0.0f, 0.0f, 0.0f), hxVec3(0.0f, 0.0f, 0.0f),
                                 hxMat3(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f));
constinit const hxSphere zeroSphere(hxVec3(0.0f, 0.0f, 0.0f), 0.0f);

void hxSphere::FromPoints(const hxVec3* points, int count) {
    if (count <= 0) {
        origin.Zero();
        radius = 0.0f;
        return;
    }
    hxVec3 min;
    hxVec3 max;
    activeSIMD->MinMax(min, max, points, count);
    // The origin must be final before the loop, since the radius is measured from it.
    origin = (min + max) * 0.5f;
    float radiusSqr = 0.0f;
    for (int i = 0; i < count; i++) {
        float d = (points[i] - origin).LengthSqr();
        if (d > radiusSqr) {
            radiusSqr = d;
        }
    }
    radius = hxMath::Sqrt(radiusSqr);
}

int hxSphere::PlaneSide(const hxPlane& plane, float epsilon) const {
    float d = plane.Distance(origin);
    if (d > radius + epsilon) {
        return PLANESIDE_FRONT;
    }
    if (d < -radius - epsilon) {
        return PLANESIDE_BACK;
    }
    return PLANESIDE_CROSS;
}

float hxSphere::PlaneDistance(const hxPlane& plane) const {
    float d = plane.Distance(origin);
    if (d > radius) {
        return d - radius;
    }
    if (d < -radius) {
        return d + radius;
    }
    return 0.0f;
}

bool hxSphere::LineIntersection(const hxVec3& start, const hxVec3& end) const {
    hxVec3 r = start - origin;
    hxVec3 e = end - origin;
    hxVec3 v = e - r;
    // Positive when the centre projects past the start. From (-2, 1, 0) to (2, 1, 0) around a
    // centre at zero, a = 8 and len = 16, so the nearest point is halfway, at (0, 1, 0). A
    // zero-length segment gives a = 0, keeps the start and skips the division.
    float a = -(r * v);
    hxVec3 closest = r;
    if (a > 0.0f) {
        float len = v * v;
        closest = a >= len ? e : r + v * (a / len);
    }
    return radius * radius > closest.LengthSqr();
}

bool hxSphere::RayIntersection(const hxVec3& start, const hxVec3& dir, float& scale1, float& scale2) const {
    hxVec3 p = start - origin;
    float a = dir * dir;
    float b = dir * p;
    float c = p * p - radius * radius;
    // A zero direction is a point, not a line: no parameters to give.
    if (a == 0.0f) {
        return false;
    }
    // b is half the usual linear coefficient, so the discriminant is b * b - a * c. With start
    // (-3, 0, 0), direction (1, 0, 0) and radius 1 around zero: b = -3, c = 8, disc = 1, scale1 =
    // 4 and scale2 = 2.
    double disc = static_cast<double>(b) * static_cast<double>(b) - static_cast<double>(a) * static_cast<double>(c);
    if (disc < 0.0) {
        return false;
    }
    float root = hxMath::Sqrt(static_cast<float>(disc));
    double k = 1.0 / static_cast<double>(a);
    scale1 = static_cast<float>((static_cast<double>(root) - static_cast<double>(b)) * k);
    scale2 = static_cast<float>((-static_cast<double>(b) - static_cast<double>(root)) * k);
    return true;
}
