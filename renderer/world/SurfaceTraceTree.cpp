// Building and freeing the surface trace tree: triangles split at the median of their centres
// along the widest axis, down to a few per leaf.
#include "renderer/world/SurfaceTraceTree.h"

#include "baselib/geometry/DrawVert.h"
#include "renderer/world/TriSurface.h"

#include <algorithm>
#include <cmath>

namespace {

// Sorts a surface's triangles into a tree of bounding boxes, and creates, checks and frees that
// tree. Build fills the order array and the centres, then Split recurses over ranges of order,
// appending nodes as it goes and permuting order in place so that each node covers one contiguous
// range. The tree borrows the surface's vertex and index arrays, while the surface holds the
// finished tree through its traceTree pointer.
class hxTraceTreeBuilder {
public:
    hxTraceTreeBuilder(const hxTriangleSurface* tri, hxSurfaceTraceTree& tree) : tri(tri), tree(tree) {}

    void Build() {
        const int numTris = tri->numIndexes / 3;
        tree.order.resize(size_t(numTris));
        centres.resize(size_t(numTris) * 3);
        for (int t = 0; t < numTris; t++) {
            tree.order[size_t(t)] = t;
            for (int axis = 0; axis < 3; axis++) {
                float sum = 0.0f;
                for (int k = 0; k < 3; k++) sum += Position(3 * t + k)[axis];
                // The sum is three times the centre; it is left undivided because only comparisons
                // use it.
                centres[size_t(3 * t + axis)] = sum;
            }
        }
        tree.nodes.reserve(size_t(2 * (numTris / TRACE_TREE_LEAF_TRIANGLES + 1)));
        if (numTris > 0) Split(0, numTris);
    }

private:
    const float* Position(int index) const { return &tri->verts[tri->indexes[index]].position.x; }

    int Split(int begin, int end) {
        // Nodes are reached by index, not by a kept reference, because push_back in the recursion
        // may reallocate the array.
        const int self = static_cast<int>(tree.nodes.size());
        tree.nodes.push_back(hxTraceTreeNode{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}, begin, end - begin});
        float cmin[3] = {1e30f, 1e30f, 1e30f}, cmax[3] = {-1e30f, -1e30f, -1e30f};
        for (int i = begin; i < end; i++) {
            const int t = tree.order[size_t(i)];
            for (int axis = 0; axis < 3; axis++) {
                for (int k = 0; k < 3; k++) {
                    const float p = Position(3 * t + k)[axis];
                    tree.nodes[size_t(self)].mins[axis] = std::min(tree.nodes[size_t(self)].mins[axis], p);
                    tree.nodes[size_t(self)].maxs[axis] = std::max(tree.nodes[size_t(self)].maxs[axis], p);
                }
                const float c = centres[size_t(3 * t + axis)];
                cmin[axis] = std::min(cmin[axis], c);
                cmax[axis] = std::max(cmax[axis], c);
            }
        }
        if (end - begin <= TRACE_TREE_LEAF_TRIANGLES) return self;
        int axis = 0;
        for (int a = 1; a < 3; a++) {
            if (cmax[a] - cmin[a] > cmax[axis] - cmin[axis]) axis = a;
        }
        // Splitting by position rather than by coordinate halves the range even when all centres
        // coincide, so the recursion always ends.
        const int mid = begin + (end - begin) / 2;
        std::nth_element(tree.order.begin() + begin, tree.order.begin() + mid, tree.order.begin() + end,
                         [&](int32_t a, int32_t b) {
                             return centres[size_t(3 * a + axis)] < centres[size_t(3 * b + axis)];
                         });
        // A count of 0 marks an inner node. The left half must be built first, so that its root
        // lands at self + 1. With 10 triangles, node 0 splits 5/5, the left half takes nodes 1 to
        // 3, and node 0 stores 4 as first.
        tree.nodes[size_t(self)].count = 0;
        Split(begin, mid);
        const int right = Split(mid, end);
        tree.nodes[size_t(self)].first = right;
        return self;
    }

    const hxTriangleSurface* tri;
    hxSurfaceTraceTree& tree;
    std::vector<float> centres;
};

}  // namespace

hxSurfaceTraceTree* R_BuildSurfaceTraceTree(const hxTriangleSurface* tri) {
    auto* tree = new hxSurfaceTraceTree();
    tree->verts = tri->verts;
    tree->indexes = tri->indexes;
    tree->numVerts = tri->numVerts;
    tree->numIndexes = tri->numIndexes;
    std::vector<uint8_t> used(size_t(std::max(tri->numVerts, 0)), 0);
    // Rounds down to whole triangles: of 8 indexes, 6 count, and a vertex named only by the last
    // two is loose.
    const int numIndexes = 3 * (tri->numIndexes / 3);
    for (int i = 0; i < numIndexes; i++) {
        const int32_t v = tri->indexes[i];
        if (v >= 0 && v < tri->numVerts) used[size_t(v)] = 1;
    }
    for (int v = 0; v < tri->numVerts; v++) {
        if (used[size_t(v)] == 0) tree->looseVerts.push_back(v);
        for (int axis = 0; axis < 3; axis++) {
            // Loose vertices widen the extent too.
            tree->extent = std::max(tree->extent, std::fabs(tri->verts[v].position[axis]));
        }
    }
    hxTraceTreeBuilder(tri, *tree).Build();
    return tree;
}

// Compares addresses and counts, not contents, so vertices moved in place still match; whoever
// moves them must free the tree.
bool R_SurfaceTraceTreeMatches(const hxSurfaceTraceTree* tree, const hxTriangleSurface* tri) {
    return tree != nullptr && tree->verts == tri->verts && tree->indexes == tri->indexes &&
           tree->numVerts == tri->numVerts && tree->numIndexes == tri->numIndexes;
}

void R_FreeSurfaceTraceTree(hxTriangleSurface* tri) {
    if (tri == nullptr) return;
    delete tri->traceTree;
    tri->traceTree = nullptr;
    // The count of traces starts again, so a rebuild has to be earned anew.
    tri->tracesWithoutTree = 0;
}
