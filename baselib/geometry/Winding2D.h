// hxWinding2D: a small convex polygon in the plane with a fixed capacity, for obstacle
// outlines seen from above; lines (a, b, c) take the place of planes.
#pragma once

#include "baselib/geometry/Plane.h"
#include "baselib/math/Vector.h"

constexpr int MAX_POINTS_ON_2D_WINDING = 16;

class hxWinding2D {
public:
    int numPoints = 0;
    hxVec2 p[MAX_POINTS_ON_2D_WINDING];

    hxWinding2D() = default;

    const hxVec2& operator[](int index) const { return p[index]; }
    hxVec2& operator[](int index) { return p[index]; }
    int GetNumPoints() const { return numPoints; }

    // bounds[0] the minimum, bounds[1] the maximum; cleared for an empty winding.
    void GetBounds(hxVec2 bounds[2]) const;
    hxVec2 GetCenter() const;
    // Signed: positive for counter-clockwise points.
    float GetArea() const;
    float GetRadius(const hxVec2& center) const;
    bool IsTiny() const;
    bool IsOutsideWorld() const;
    void Print() const;

    // New heap windings owned by the caller.
    hxWinding2D* Copy() const;
    hxWinding2D* Reversed() const;

    float PlaneDistance(const hxVec3& line) const;
    int PlaneSide(const hxVec3& line, float epsilon) const;
    // Keeps the part in front of the line; false when nothing is left.
    bool ClipSelf(const hxVec3& line, float epsilon, bool keepOn);
    // A part that would not fit in the fixed storage leaves the winding unsplit: the front
    // receives a copy and the result is PLANESIDE_FRONT.
    int Split(const hxVec3& line, float epsilon, hxWinding2D** front, hxWinding2D** back) const;

    bool PointInside(const hxVec2& point, float epsilon) const;
    // scale1 has the smaller magnitude; edgeNums may be null.
    bool RayIntersection(const hxVec2& start, const hxVec2& dir, float& scale1, float& scale2,
                         int* edgeNums = nullptr) const;
    bool LineIntersection(const hxVec2& start, const hxVec2& end) const;
    // True when the line through start along dir leaves every point within bounds on one side,
    // so that RayIntersection of a winding inside those bounds answers false: a test of four
    // corners in place of every edge.
    static bool RayMissesBounds(const hxVec2 bounds[2], const hxVec2& start, const hxVec2& dir) {
        // The line of RayIntersection. Each product is largest (smallest) at one end of its
        // range, and rounding keeps the order, so the corner values bound every point's value
        // as the crossing test computes it.
        const hxVec2 normal(-dir.y, dir.x);
        const hxVec3 line(normal.x, normal.y, -(normal * start));
        const float x0 = line.x * bounds[0].x;
        const float x1 = line.x * bounds[1].x;
        const float y0 = line.y * bounds[0].y;
        const float y1 = line.y * bounds[1].y;
        const float highest = ((x0 > x1 ? x0 : x1) + (y0 > y1 ? y0 : y1)) + line.z;
        const float lowest = ((x0 < x1 ? x0 : x1) + (y0 < y1 ? y0 : y1)) + line.z;
        return highest <= CROSSING_EPSILON || lowest >= -CROSSING_EPSILON;
    }
    // The ray and segment tests count a point nearer the line than this as on it.
    static constexpr float CROSSING_EPSILON = 0.1f;

    void Expand(float d);
    static bool GetAxialBevel(const hxVec3& line1, const hxVec3& line2, const hxVec2& point, hxVec3& bevel);
    // False, with the winding unchanged, when the bevelled outline has more points than fit.
    bool AddAxialBevels(const hxVec2 bounds[2]);

private:
    int Classify(const hxVec3& line, float epsilon, float dists[], unsigned char sides[], int counts[3]) const;
};

// The value of a point against a line: zero on it, positive in front.
inline float hxLineValue(const hxVec3& line, const hxVec2& point) {
    return line.x * point.x + line.y * point.y + line.z;
}
