// hxSurface: an indexed triangle mesh of render vertices with derived edge connectivity.
// The patch surface derives from it.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/geometry/DrawVert.h"

struct hxSurfaceEdge {
    int vertexNums[2];       // the lower vertex number first
    int triangleStarts[2];   // index position of the triangle running it each way, or -1
};

class hxSurface {
public:
    hxSurface() = default;
    ~hxSurface() { Clear(); }

    int GetNumVertices() const { return vertices.Num(); }
    const hxDrawVert& operator[](int index) const { return vertices[index]; }
    hxDrawVert& operator[](int index) { return vertices[index]; }
    const hxList<hxDrawVert>& GetVertices() const { return vertices; }
    const hxList<int>& GetIndexes() const { return indexes; }

    void Clear() {
        vertices.Clear();
        indexes.Clear();
        edges.Clear();
        edgeNumbers.Clear();
    }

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
};
