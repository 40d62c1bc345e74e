// hxSurface: an indexed triangle mesh of render vertices with derived edge connectivity.
// The patch surface derives from it.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Plane.h"

struct hxSurfaceEdge {
    int vertexNums[2];       // the lower vertex number first
    int triangleStarts[2];   // index position of the triangle running it each way, or -1
};

static_assert(sizeof(hxSurfaceEdge) == 4 * sizeof(int));

class hxSurface {
public:
    hxSurface() = default;
    ~hxSurface() { Clear(); }

    int GetNumVertices() const { return vertices.Num(); }
    const hxDrawVert& operator[](int index) const { return vertices[index]; }
    hxDrawVert& operator[](int index) { return vertices[index]; }
    const hxList<hxDrawVert>& GetVertices() const { return vertices; }
    const hxList<int>& GetIndexes() const { return indexes; }
    // Derived by BuildEdges: edge 0 is a placeholder, so a signed edge number carries the
    // direction in which a triangle runs the edge.
    const hxList<hxSurfaceEdge>& GetEdges() const { return edges; }
    const hxList<int>& GetEdgeNumbers() const { return edgeNumbers; }

    void Clear() {
        vertices.Clear();
        indexes.Clear();
        edges.Clear();
        edgeNumbers.Clear();
    }

    // Must run after vertices or indexes change, before any query but PlaneSide and PlaneDistance.
    void BuildEdges();
    // +e when a < b, -e otherwise, 0 when no edge joins them.
    int EdgeBetween(int a, int b) const;
    bool IsClosed() const;
    // A surface without triangles is not connected.
    bool IsConnected() const;
    // A triangle of zero area has no plane and constrains nothing.
    bool IsConvexPolyhedron(float epsilon) const;
    int PlaneSide(const hxPlane& plane, float epsilon) const;
    float PlaneDistance(const hxPlane& plane) const;
    // The hit whose scale is nearest zero, behind the start included; scale 1e30 on a miss.
    bool RayIntersection(const hxVec3& start, const hxVec3& dir, float& scale, bool backFaceCull) const;
    bool LineIntersection(const hxVec3& start, const hxVec3& end) const;

    // New surfaces for the caller to delete. The on-plane edge lists (index positions in
    // that part, ended by -1) are written only when the result is PLANESIDE_CROSS. A surface
    // without triangles and with no vertex off the plane goes to the back.
    int Split(const hxPlane& plane, float epsilon, hxSurface** front, hxSurface** back,
              int* frontOnPlaneEdges = nullptr, int* backOnPlaneEdges = nullptr) const;
    // Keeps the front part; false when nothing is left.
    bool ClipSelf(const hxPlane& plane, float epsilon, bool keepOn);

protected:
    hxList<hxDrawVert> vertices;
    hxList<int> indexes;
    hxList<hxSurfaceEdge> edges;
    hxList<int> edgeNumbers;

    // Sets the vertex count; the storage grows to exactly n only when it is too small.
    void SetNumVertices(int n) {
        const int old = vertices.Num();
        vertices.SetNum(n, false);
        for (int i = old; i < vertices.Num(); i++) vertices[i] = hxDrawVert{};   // new vertices start zeroed
    }

private:
    bool FacesFront(int triangleStart, const hxPlane& plane) const;
};
