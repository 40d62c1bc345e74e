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
