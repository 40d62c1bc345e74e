// The bounding-box tree a large surface keeps once it is traced again and again: the surface
// trace then visits only the triangles whose boxes the segment reaches, with the same answer.
#pragma once

#include <cstdint>
#include <vector>

class hxDrawVert;
struct hxTriangleSurface;

struct hxTraceTreeNode {
    float mins[3];
    float maxs[3];
    // A leaf (count > 0) holds order[first .. first + count); an inner node's children are the
    // next node and node `first`.
    int32_t first;
    int32_t count;
};

struct hxSurfaceTraceTree {
    // What the tree was built over; a surface whose arrays changed since gets a new one.
    const hxDrawVert* verts = nullptr;
    const int32_t* indexes = nullptr;
    int32_t numVerts = 0;
    int32_t numIndexes = 0;
    // The largest coordinate magnitude, which scales the margin that keeps box tests safe.
    float extent = 0.0f;
    std::vector<hxTraceTreeNode> nodes;
    std::vector<int32_t> order;
    // Vertices no triangle uses: they still take part in the whole-surface rejection.
    std::vector<int32_t> looseVerts;
};

// Smaller surfaces, or ones traced fewer times, are cheaper to trace triangle by triangle.
constexpr int TRACE_TREE_MIN_TRIANGLES = 256;
constexpr int TRACE_TREE_AFTER_TRACES = 2;
constexpr int TRACE_TREE_LEAF_TRIANGLES = 4;

hxSurfaceTraceTree* R_BuildSurfaceTraceTree(const hxTriangleSurface* tri);
bool R_SurfaceTraceTreeMatches(const hxSurfaceTraceTree* tree, const hxTriangleSurface* tri);
// Frees a surface's tree, if any; the surface builds a new one when traced often enough.
void R_FreeSurfaceTraceTree(hxTriangleSurface* tri);
