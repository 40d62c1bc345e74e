// hxBounds: the axis-aligned box of every spatial query, with its sweeps under
// translation and rotation and its plane, ray and segment tests.
#pragma once

#include "baselib/geometry/Plane.h"
#include "baselib/math/Matrix.h"

class hxRotation;

class hxBounds {
public:
    hxBounds() = default;
    constexpr hxBounds(const hxVec3& mins, const hxVec3& maxs) : b{mins, maxs} {}
    constexpr explicit hxBounds(const hxVec3& point) : b{point, point} {}

    // b[0] the minimum corner, b[1] the maximum.
    const hxVec3& operator[](int index) const { return b[index]; }
    hxVec3& operator[](int index) { return b[index]; }

    bool operator==(const hxBounds& a) const { return b[0] == a.b[0] && b[1] == a.b[1]; }
    bool operator!=(const hxBounds& a) const { return !(*this == a); }

    // Moved by a translation.
    hxBounds operator+(const hxVec3& t) const { return hxBounds(b[0] + t, b[1] + t); }
    hxBounds& operator+=(const hxVec3& t) { b[0] += t; b[1] += t; return *this; }

    // The first point added makes both corners that point.
    void Clear() {
        b[0].Set(hxMath::INFINITE, hxMath::INFINITE, hxMath::INFINITE);
        b[1].Set(-hxMath::INFINITE, -hxMath::INFINITE, -hxMath::INFINITE);
    }
    void Zero() { b[0].Zero(); b[1].Zero(); }

    hxVec3 GetCenter() const { return (b[0] + b[1]) * 0.5f; }
    float GetVolume() const;
    // Strict comparisons: a point on the surface changes nothing and gives false.
    bool AddPoint(const hxVec3& p);
    void AddBounds(const hxBounds& a);

    void FromPoints(const hxVec3* points, int count);
    void FromPointTranslation(const hxVec3& point, const hxVec3& translation);
    // The box placed at origin with the axis (local p goes to p * axis + origin).
    void FromTransformedBounds(const hxBounds& bounds, const hxVec3& origin, const hxMat3& axis);
    void FromBoundsTranslation(const hxBounds& bounds, const hxVec3& origin, const hxMat3& axis,
                               const hxVec3& translation);
    // May fill the rotation's matrix cache.
    void FromPointRotation(const hxVec3& point, const hxRotation& rotation);
    void FromBoundsRotation(const hxBounds& bounds, const hxVec3& origin, const hxMat3& axis,
                            const hxRotation& rotation);
    // Corner i takes the maximum x when (i ^ (i >> 1)) & 1, y when i & 2, z when i & 4.
    void ToPoints(hxVec3 points[8]) const;

    // Of the smallest sphere about the coordinate origin (or about center) holding the box.
    float GetRadius() const;
    float GetRadius(const hxVec3& center) const;
    float ShortestDistance(const hxVec3& point) const;  // 0 inside
    // True when the boxes overlap or only touch (a shared face, edge or corner counts).
    bool IntersectsBounds(const hxBounds& a) const {
        return a.b[1].x >= b[0].x && a.b[1].y >= b[0].y && a.b[1].z >= b[0].z && a.b[0].x <= b[1].x &&
               a.b[0].y <= b[1].y && a.b[0].z <= b[1].z;
    }
    float PlaneDistance(const hxPlane& plane) const;    // 0 when the plane cuts the box
    // PLANESIDE_FRONT, PLANESIDE_BACK or PLANESIDE_CROSS; never PLANESIDE_ON.
    int PlaneSide(const hxPlane& plane, float epsilon) const;
    // Touching counts as meeting.
    bool LineIntersection(const hxVec3& start, const hxVec3& end) const;
    // The infinite line start + scale * dir: a box behind the start gives a negative scale.
    bool RayIntersection(const hxVec3& start, const hxVec3& dir, float& scale) const;
    hxVec3 BoundaryPointAlong(const hxVec3& dir) const;
    hxVec3 BoundaryOffsetAlong(const hxVec3& dir) const;
    hxVec3 BoundaryPointAlong(const hxVec3& from, const hxVec3& dir) const;
    hxVec3 BoundaryOffsetAlong(const hxVec3& from, const hxVec3& dir) const;

    static const hxBounds ZERO;

private:
    hxVec3 b[2];
};

// The bounds of the arc a point sweeps under a rotation of less than 180 degrees.
hxBounds PointArcBounds(const hxVec3& point, const hxRotation& rotation);

inline float hxBounds::GetVolume() const {
    if (b[0].x >= b[1].x || b[0].y >= b[1].y || b[0].z >= b[1].z) {
        return 0.0f;
    }
    return (b[1].x - b[0].x) * (b[1].y - b[0].y) * (b[1].z - b[0].z);
}

inline bool hxBounds::AddPoint(const hxVec3& p) {
    bool expanded = false;
    for (int i = 0; i < 3; i++) {
        if (p[i] < b[0][i]) {
            b[0][i] = p[i];
            expanded = true;
        }
        if (p[i] > b[1][i]) {
            b[1][i] = p[i];
            expanded = true;
        }
    }
    return expanded;
}

inline void hxBounds::AddBounds(const hxBounds& a) {
    for (int i = 0; i < 3; i++) {
        if (a.b[0][i] < b[0][i]) {
            b[0][i] = a.b[0][i];
        }
        if (a.b[1][i] > b[1][i]) {
            b[1][i] = a.b[1][i];
        }
    }
}

static_assert(sizeof(hxBounds) == 6 * sizeof(float));
