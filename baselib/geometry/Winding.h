// hxWinding: a convex polygon in 3D as its corner points in order (clockwise seen from the
// side its normal points to), with heap storage; hxFixedWinding keeps up to 64 points inline.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/Plane.h"
#include "baselib/math/Vector.h"

constexpr int MAX_POINTS_ON_WINDING = 64;

class hxWinding {
public:
    hxWinding() = default;
    explicit hxWinding(int n);
    hxWinding(const hxWinding& winding);
    hxWinding& operator=(const hxWinding& winding);
    // The order of these virtual operations is shared by the engine and the game module.
    virtual ~hxWinding();
    virtual void Clear();
    // Grows the storage to n points rounded up to a multiple of 4; keep copies the points in use.
    virtual bool Reserve(int n, bool keep);

    int GetNumPoints() const { return numPoints; }
    // Points beyond the old count are left unset; false when the storage cannot grow.
    bool SetNumPoints(int n) {
        if (!EnsureAlloced(n, true)) {
            return false;
        }
        numPoints = n;
        return true;
    }
    int GetAllocatedSize() const { return allocedSize; }
    const hxVec5& operator[](int index) const { return p[index]; }
    hxVec5& operator[](int index) { return p[index]; }

    // Every growing operation goes through here, so a fixed winding only checks its limit.
    bool EnsureAlloced(int n, bool keep = false) { return n > allocedSize ? Reserve(n, keep) : true; }

    // Inserts before spot; false when the storage cannot grow.
    bool insertPoint(const hxVec3& point, int spot);
    void removePoint(int point);

    hxWinding* Copy() const;
    hxWinding* Reversed() const;
    void ReverseSelf();
    void InitFromPlane(const hxVec3& normal, float dist);
    void RemoveDuplicatePoints(float epsilon);

    void GetBounds(hxBounds& bounds) const;
    hxVec3 GetCenter() const;
    float GetRadius(const hxVec3& center) const;
    float GetArea() const;
    static float TriangleArea(const hxVec3& a, const hxVec3& b, const hxVec3& c);
    hxVec3 GetNormal() const;
    void GetPlane(hxVec3& normal, float& dist) const;
    void GetPlane(hxPlane& plane) const;
    int PlaneSide(const hxPlane& plane, float epsilon) const;
    float PlaneDistance(const hxPlane& plane) const;
    bool PointInside(const hxVec3& normal, const hxVec3& point, float epsilon) const;
    bool RayIntersection(const hxPlane& plane, const hxVec3& start, const hxVec3& dir, float& scale,
                         bool onlyAlongNormal) const;
    bool LineIntersection(const hxPlane& plane, const hxVec3& start, const hxVec3& end, bool onlyFromFront) const;
    bool IsTiny() const;
    bool IsOutsideWorld() const;
    void Print() const;

    // Cutting by a plane of half thickness epsilon.
    bool ClipSelf(const hxPlane& plane, float epsilon, bool keepOn = false);
    // Deletes the winding and returns null when nothing is left; the winding must be on the heap.
    hxWinding* Clip(const hxPlane& plane, float epsilon, bool keepOn = false);
    int Split(const hxPlane& plane, float epsilon, hxWinding** front, hxWinding** back) const;

    // Convexity, hulls and merging.
    bool Check(bool print = true) const;
    static bool ArePlanesConcave(const hxWinding& w1, const hxWinding& w2, const hxVec3& normal1,
                                 const hxVec3& normal2, float dist1, float dist2);
    void MergeIntoConvexHull(const hxVec3& point, const hxVec3& normal, float epsilon);
    void MergeIntoConvexHull(const hxWinding* winding, const hxVec3& normal, float epsilon);
    hxWinding* TryMerge(const hxWinding& w, const hxVec3& normal, bool keep = false) const;
    bool InsertPointOnEdge(const hxVec3& point, const hxPlane& plane, float epsilon);
    void RemoveCollinearPoints(const hxVec3& normal, float epsilon);

protected:
    int numPoints = 0;
    hxVec5* p = nullptr;
    int allocedSize = 0;
};

class hxFixedWinding : public hxWinding {
public:
    hxFixedWinding();
    hxFixedWinding(const hxWinding& winding);
    hxFixedWinding(const hxFixedWinding& winding);
    hxFixedWinding& operator=(const hxWinding& winding);
    hxFixedWinding& operator=(const hxFixedWinding& winding) { return *this = static_cast<const hxWinding&>(winding); }
    ~hxFixedWinding() override;
    void Clear() override;
    // True up to 64 points; beyond that it warns and fails, and nothing changes.
    bool Reserve(int n, bool keep) override;

    // Keeps the front part and writes the back part into back, never allocating for the front.
    int Split(hxWinding* back, const hxPlane& plane, float epsilon);
    using hxWinding::Split;

protected:
    hxVec5 data[MAX_POINTS_ON_WINDING];
};
