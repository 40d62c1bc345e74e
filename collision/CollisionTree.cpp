// The axial node tree of a model and the finishing of a built model: merging of coplanar
// neighbours, internal and sharp edges, edge normals and the packing of records into arrays.
#include "collision/CollisionMaterial.h"
#include "collision/CollisionModelLocal.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr float MIN_NODE_SIZE = 64.0f;
// A node whose longest side is under MIN_NODE_SIZE is split only when its own list holds more
// references than this: 128 still makes a leaf, 129 forces a split.
constexpr int MAX_NODE_POLYGONS = 128;
// An unforced split must leave more than this much on both sides along the axis, so a cut exactly
// 32 units from a face is refused.
constexpr float MIN_HALF_SIZE = 32.0f;
constexpr float MERGE_PLANE_EPSILON = 0.01f;
// Measured in length, not angle: it is how far the end of the following edge strays from the line
// of the edge before it.
constexpr float MERGE_CONVEX_EPSILON = 0.005f;
constexpr float INTERNAL_EDGE_EPSILON = 0.1f;
constexpr float SHARP_EDGE_DOT = -0.7f;
// With a dot of -0.7 this is 0.5 / 0.15, about 3.33, the fixed length given to normals of sharp
// edges.
constexpr float SHARP_EDGE_LENGTH = 0.5f / (0.5f + 0.5f * SHARP_EDGE_DOT);

// The comparisons are strict, so boxes that share just a face, edge or point count as touching.
// Coplanar neighbours depend on that, since their boxes may meet without overlapping.
bool BoundsTouch(const hxBounds& a, const hxBounds& b) {
    for (int k = 0; k < 3; k++) {
        if (a[0][k] > b[1][k] || a[1][k] < b[0][k]) return false;
    }
    return true;
}

int CountPolygonRefs(const hxCollisionNode* node) {
    int n = 0;
    for (const hxCollisionPolygonRef* r = node->polygons; r != nullptr; r = r->next) n++;
    return n;
}

// Looks for the cut nearest the middle, taken from the bounds of brushes and polygons, trying the
// longest axis first. A false result leaves both output arguments unset, and BuildNodeTree then
// makes the node a leaf.
bool FindSplit(const hxCollisionNode* node, const hxBounds& b, int& splitAxis, float& splitValue) {
    int order[3] = {0, 1, 2};
    const hxVec3 extent = b[1] - b[0];
    // Bubble sort of the axis numbers by falling extent: extents of 100, 300, 200 give the order
    // 1, 2, 0.
    for (int i = 0; i < 2; i++) {
        for (int j = 0; j < 2 - i; j++) {
            if (extent[order[j]] < extent[order[j + 1]]) std::swap(order[j], order[j + 1]);
        }
    }
    bool force = false;
    // order[0] is the longest side, so here all three are short and just an overfull node goes on.
    // A forced search ignores both size limits below.
    if (extent[order[0]] < MIN_NODE_SIZE) {
        if (CountPolygonRefs(node) <= MAX_NODE_POLYGONS) return false;
        force = true;
    }
    for (int a = 0; a < 3; a++) {
        const int axis = order[a];
        // The axes come in falling order, so once one is too short the rest are too.
        if (!force && extent[axis] < MIN_NODE_SIZE) return false;
        // The extent is the score of a cut lying on a face, so a result still equal to it means no
        // candidate fell inside the box.
        float best = extent[axis];
        float bestValue = 0.0f;
        auto consider = [&](float v) {
            // Cuts on or outside the faces are refused. Both children are therefore smaller than
            // the parent, and a value already used is no longer inside either of them, which lets
            // even forced splitting come to an end.
            if (!(v > b[0][axis] && v < b[1][axis])) return;
            // The score is the difference between the two halves, zero at the centre. In a box
            // from 0 to 100, a cut at 40 scores |60 - 40| = 20 and beats one at 30, which scores
            // 40.
            const float score = std::fabs((b[1][axis] - v) - (v - b[0][axis]));
            if (score < best) {
                best = score;
                bestValue = v;
            }
        };
        // Ancestors are searched as well, because references straddling the splits higher up stay
        // in those nodes and may still reach into this box.
        for (const hxCollisionNode* n = node; n != nullptr; n = n->parent) {
            for (const hxCollisionBrushRef* r = n->brushes; r != nullptr; r = r->next) {
                consider(r->b->bounds[0][axis]);
                consider(r->b->bounds[1][axis]);
            }
            for (const hxCollisionPolygonRef* r = n->polygons; r != nullptr; r = r->next) {
                consider(r->p->bounds[0][axis]);
                consider(r->p->bounds[1][axis]);
            }
        }
        if (best < extent[axis]) {
            // If the best cut of this axis leaves a side too thin, the next axis is tried. In a
            // box from 0 to 100 a best cut at 30 fails, as 30 is not above 32.
            if (force || (bestValue - b[0][axis] > MIN_HALF_SIZE && b[1][axis] - bestValue > MIN_HALF_SIZE)) {
                splitAxis = axis;
                splitValue = bestValue;
                return true;
            }
        }
    }
    return false;
}

// Direction of a signed edge as a polygon walks it.
hxVec3 EdgeDir(const hxCollisionModelLocal* m, int edgeNum) {
    return m->vertices[m->EdgeEnd(edgeNum)].position - m->vertices[m->EdgeStart(edgeNum)].position;
}

}  // namespace

// ---- the tree ----

hxCollisionNode* hxCollisionModelManagerLocal::BuildNodeTree(hxCollisionModelLocal* model, hxCollisionNode* node,
                                                             const hxBounds& bounds) {
    int axis;
    float value;
    if (!FindSplit(node, bounds, axis, value)) {
        // An axis of -1 marks a leaf. The tree walks in this file test it before they read
        // splitValue or the children.
        node->splitAxis = -1;
        return node;
    }
    for (int i = 0; i < 2; i++) {
        node->children[i] = model->AllocNode(256);
        node->children[i]->parent = node;
    }
    model->nodeCount += 2;
    // The split has to be stored before the references are looked at again below, as that step
    // sorts them by the splits of the tree.
    node->splitAxis = axis;
    node->splitValue = value;
    hxBounds front = bounds;
    hxBounds back = bounds;
    // children[0] takes the side above the value and children[1] the side below. The tree walks
    // rely on this: a box whose minimum exceeds splitValue goes to children[0] alone.
    front[0][axis] = value;
    back[1][axis] = value;

    // References that no longer straddle everything below them move down.
    for (hxCollisionNode* n = node; n != nullptr; n = n->parent) {
        // References are first unlinked into a list and filed afterwards, so the list being walked
        // is not changed by FileNodeRef along the way.
        std::vector<hxCollisionPolygonRef*> movePolys;
        hxCollisionPolygonRef** pp = &n->polygons;
        while (*pp != nullptr) {
            hxCollisionPolygonRef* r = *pp;
            if (!CMStraddlesEverySplit(n, r->p->bounds)) {
                *pp = r->next;
                movePolys.push_back(r);
            } else {
                pp = &r->next;
            }
        }
        for (hxCollisionPolygonRef* r : movePolys) {
            r->next = nullptr;
            FileNodeRef(model, n, r);
        }
        std::vector<hxCollisionBrushRef*> moveBrushes;
        hxCollisionBrushRef** bp = &n->brushes;
        while (*bp != nullptr) {
            hxCollisionBrushRef* r = *bp;
            if (!CMStraddlesEverySplit(n, r->b->bounds)) {
                *bp = r->next;
                moveBrushes.push_back(r);
            } else {
                bp = &r->next;
            }
        }
        for (hxCollisionBrushRef* r : moveBrushes) {
            r->next = nullptr;
            FileNodeRef(model, n, r);
        }
    }
    BuildNodeTree(model, node->children[0], front);
    BuildNodeTree(model, node->children[1], back);
    return node;
}

// Frees the polygons and brushes allocated one by one, then the nodes and references. Records
// inside the model's packed arrays are left alone, so this works for a model before and after
// CompleteModel has packed it.
void hxCollisionModelManagerLocal::ReleaseTree(hxCollisionModelLocal* model) {
    std::unordered_set<void*> freed;
    std::vector<hxCollisionNode*> stack;
    if (model->root != nullptr) stack.push_back(model->root);
    while (!stack.empty()) {
        hxCollisionNode* node = stack.back();
        stack.pop_back();
        for (hxCollisionPolygonRef* r = node->polygons; r != nullptr; r = r->next) {
            // One polygon can be referenced from several nodes. The set lets the first reference
            // free it and makes the later ones skip it, which prevents a double delete.
            if (!model->PolygonInArray(r->p) && freed.insert(r->p).second) ::operator delete(r->p);
        }
        for (hxCollisionBrushRef* r = node->brushes; r != nullptr; r = r->next) {
            if (!model->BrushInArray(r->b) && freed.insert(r->b).second) ::operator delete(r->b);
        }
        node->polygons = nullptr;
        node->brushes = nullptr;
        if (node->splitAxis != -1) {
            for (int i = 0; i < 2; i++) {
                if (node->children[i] != nullptr) stack.push_back(node->children[i]);
            }
        }
    }
    // The pointers into the tree go together with the blocks, since the root lives in them and the
    // hint could name a polygon just freed.
    model->root = nullptr;
    model->nearPolygonHint = nullptr;
    model->nodeBlocks.Clear();
    model->polygonRefBlocks.Clear();
    model->brushRefBlocks.Clear();
}

// ---- merging ----

namespace {

struct hxCMMerge {
    hxCollisionModelManagerLocal* self;
    hxCollisionModelLocal* model;
    bool mergeAcross;
    // Polygons carrying this stamp have had their turn in MergeTree. It must stay the same for the
    // whole merge pass.
    int stamp;

    // Index in p of the edge walked backwards as -edgeNum, or -1.
    static int FindEdge(const hxCollisionPolygon* p, int edgeNum) {
        // The signs are compared too, so a hit means that p walks the edge in exactly the
        // direction of the number passed in. Callers negate the number to find a neighbour walking
        // it the other way.
        for (int i = 0; i < p->numEdges; i++) {
            if (p->edges[i] == edgeNum) return i;
        }
        return -1;
    }

    // Joins two polygons along one unbroken run of shared edges, provided the outline stays
    // convex. Returns null when they can't be joined. On success p1 and p2 are still alive and
    // referenced: TryMerge swaps the references, lowers their edge counts and frees them.
    hxCollisionPolygon* MergePair(hxCollisionPolygon* p1, hxCollisionPolygon* p2) {
        if (p1->material != p2->material) return nullptr;
        if (std::fabs(p1->plane.d - p2->plane.d) > MERGE_PLANE_EPSILON) return nullptr;
        for (int k = 0; k < 3; k++) {
            if (std::fabs(p1->plane[k] - p2->plane[k]) > MERGE_PLANE_EPSILON) return nullptr;
        }
        if (!BoundsTouch(p1->bounds, p2->bounds)) return nullptr;
        const int n1 = p1->numEdges;
        const int n2 = p2->numEdges;
        std::vector<char> shared(static_cast<size_t>(n1), 0);
        int numShared = 0;
        for (int i = 0; i < n1; i++) {
            if (FindEdge(p2, p1->edges[i]) != -1) return nullptr;   // shared in the same direction
            if (FindEdge(p2, -p1->edges[i]) != -1) {
                shared[i] = 1;
                numShared++;
            }
        }
        // Each polygon must keep at least one edge of its own, otherwise there is no outline left
        // to join.
        if (numShared == 0 || numShared >= n1 || numShared >= n2) return nullptr;
        int runStart = -1;
        for (int i = 0; i < n1; i++) {
            // A run starts at a shared edge whose predecessor is not shared. A second start means
            // the polygons meet in two places, and the union could not be walked as one simple
            // loop.
            if (shared[i] && !shared[(i + n1 - 1) % n1]) {
                if (runStart != -1) return nullptr;   // two separate runs
                runStart = i;
            }
        }
        if (runStart == -1) return nullptr;
        // Runs may wrap past the end of the list. With n1 = 4 and edges 3 and 0 shared, runStart
        // is 3 and runEnd is (3 + 2 - 1) % 4 = 0, so before1 is 2 and after1 is 1.
        const int runEnd = (runStart + numShared - 1) % n1;
        for (int i = 0; i < numShared; i++) {
            if (!shared[(runStart + i) % n1]) return nullptr;
        }
        const int before1 = (runStart + n1 - 1) % n1;
        const int after1 = (runEnd + 1) % n1;
        // p2 walks the shared run backwards, so the last shared edge of p1 is the first one in p2.
        // The new outline runs after1 to before1 in p1, then after2 to before2 in p2.
        const int j2First = FindEdge(p2, -p1->edges[runEnd]);   // where the run starts in p2
        const int j2Last = FindEdge(p2, -p1->edges[runStart]);
        const int before2 = (j2First + n2 - 1) % n2;
        const int after2 = (j2Last + 1) % n2;
        // The run must be contiguous in p2 as well.
        if ((j2First + numShared - 1) % n2 != j2Last) return nullptr;

        const hxVec3 normal = p1->plane.Normal();
        auto corner = [&](int beforeEdge, int afterEdge, bool& kept) {
            // The cross product points into the polygon from the edge before the corner. A
            // following edge that turns inwards gives a positive d and keeps the vertex, a nearly
            // straight one drops it, and one turning outwards would make the outline concave and
            // rejects the merge.
            hxVec3 n = normal.Cross(EdgeDir(model, beforeEdge));
            n.Normalize();
            const float d = EdgeDir(model, afterEdge) * n;
            if (d < -MERGE_CONVEX_EPSILON) return false;
            kept = d > MERGE_CONVEX_EPSILON;
            return true;
        };
        bool firstKept = true;
        bool secondKept = true;
        if (!corner(p1->edges[before1], p2->edges[after2], firstKept)) return nullptr;
        if (!corner(p2->edges[before2], p1->edges[after1], secondKept)) return nullptr;

        int newEdge1 = 0;
        int newEdge2 = 0;
        bool found;
        // At a straight corner the two edges meeting there are replaced by one long edge from the
        // start of the first to the end of the second, so the vertex between them leaves the
        // outline.
        if (!firstKept) {
            newEdge1 = self->FindOrAddEdge(model, model->vertices[model->EdgeStart(p1->edges[before1])].position,
                                           model->vertices[model->EdgeEnd(p2->edges[after2])].position, -1, found);
            // Edge number 0 is reserved and has no sign to carry a direction, so on that result
            // the corner simply keeps its two old edges.
            if (newEdge1 == 0) firstKept = true;
        }
        if (!secondKept) {
            newEdge2 = self->FindOrAddEdge(model, model->vertices[model->EdgeStart(p2->edges[before2])].position,
                                           model->vertices[model->EdgeEnd(p1->edges[after1])].position, -1, found);
            if (newEdge2 == 0) secondKept = true;
        }
        std::vector<int> edges;
        std::vector<char> isNew;
        if (newEdge2 != 0) {
            edges.push_back(newEdge2);
            isNew.push_back(1);
        }
        // The end test sits at the bottom because after1 and before1 can be the same edge. Two
        // quads sharing one edge bring 3 + 3 edges. With both corners straight, one old edge of
        // each remains plus two new ones, giving a quad again.
        for (int i = after1;; i = (i + 1) % n1) {
            if (!(i == after1 && !secondKept) && !(i == before1 && !firstKept)) {
                edges.push_back(p1->edges[i]);
                isNew.push_back(0);
            }
            if (i == before1) break;
        }
        if (newEdge1 != 0) {
            edges.push_back(newEdge1);
            isNew.push_back(1);
        }
        for (int i = after2;; i = (i + 1) % n2) {
            if (!(i == after2 && !firstKept) && !(i == before2 && !secondKept)) {
                edges.push_back(p2->edges[i]);
                isNew.push_back(0);
            }
            if (i == before2) break;
        }
        // The queries keep a polygon's edge lines in caches of 64: a larger polygon is not made.
        if (edges.size() > static_cast<size_t>(CM_MAX_POLYGON_EDGES)) {
            for (size_t i = 0; i < edges.size(); i++) {
                // FindOrAddEdge has already counted a use for the new edges, so giving up has to
                // take it back.
                if (isNew[i]) model->edges[std::abs(edges[i])].useCount--;
            }
            return nullptr;
        }
        hxCollisionPolygon* merged = self->AllocPolygon(static_cast<int>(edges.size()));
        std::memcpy(merged->edges, edges.data(), sizeof(int) * edges.size());
        merged->plane = p1->plane;
        merged->material = p1->material;
        merged->contents = p1->contents;
        merged->primitiveIndex = p1->primitiveIndex;
        for (int k = 0; k < 3; k++) merged->texCoords[k] = p1->texCoords[k];
        // Zero makes the result look untried to MergeTree, so it gets its own turn and can go on
        // growing.
        merged->visitStamp = 0;
        merged->bounds = p1->bounds;
        merged->bounds.AddBounds(p2->bounds);
        for (size_t i = 0; i < edges.size(); i++) {
            // Just the edges taken over are counted here. TryMerge later lowers the counts of both
            // old polygons: a kept edge ends where it began, while a shared edge used by these two
            // alone goes from 2 to 0 and is dropped in CompleteModel.
            if (!isNew[i]) model->edges[std::abs(edges[i])].useCount++;
        }
        // CompleteModel sizes the packed arrays from these two totals, so they must match what the
        // tree really holds.
        model->numPolygons++;
        model->numPolygonEdges += merged->numEdges;
        return merged;
    }

    // Walks the nodes reached by the merged bounds, which cover both old polygons. In each node
    // the first reference to either one is redirected and a second is removed, so the merged
    // polygon is not listed twice.
    void ReplaceReferences(hxCollisionNode* node, const hxBounds& bounds, hxCollisionPolygon* p1,
                           hxCollisionPolygon* p2, hxCollisionPolygon* merged) {
        while (node != nullptr) {
            bool replaced = false;
            hxCollisionPolygonRef** pp = &node->polygons;
            while (*pp != nullptr) {
                hxCollisionPolygonRef* r = *pp;
                if (r->p == p1 || r->p == p2) {
                    if (!replaced) {
                        r->p = merged;
                        replaced = true;
                    } else {
                        *pp = r->next;
                        model->polygonRefBlocks.Free(r);
                        model->polygonRefCount--;
                        // pp already points at the following reference here, so stepping on would
                        // skip one.
                        continue;
                    }
                }
                pp = &r->next;
            }
            if (node->splitAxis == -1) return;
            const int axis = node->splitAxis;
            if (bounds[0][axis] > node->splitValue) {
                node = node->children[0];
            } else if (node->splitValue > bounds[1][axis]) {
                node = node->children[1];
            } else {
                ReplaceReferences(node->children[0], bounds, p1, p2, merged);
                node = node->children[1];
            }
        }
    }

    // Tries p against the polygons of every node its bounds reach; true when it was merged.
    bool TryMerge(hxCollisionNode* node, hxCollisionPolygon* p) {
        while (node != nullptr) {
            for (hxCollisionPolygonRef* r = node->polygons; r != nullptr; r = r->next) {
                hxCollisionPolygon* q = r->p;
                if (q == p) continue;
                if (!mergeAcross && q->primitiveIndex != p->primitiveIndex) continue;
                hxCollisionPolygon* merged = MergePair(p, q);
                if (merged == nullptr) continue;
                model->mergedPolygonCount++;
                // The order matters: references are redirected first, then the edge lists are read
                // to lower the counts, and the polygons are freed last. The walk must end at once,
                // since r may have been released and p is gone.
                ReplaceReferences(model->root, merged->bounds, p, q, merged);
                for (int i = 0; i < p->numEdges; i++) model->edges[std::abs(p->edges[i])].useCount--;
                for (int i = 0; i < q->numEdges; i++) model->edges[std::abs(q->edges[i])].useCount--;
                self->FreePolygon(model, p);
                self->FreePolygon(model, q);
                return true;
            }
            if (node->splitAxis == -1) return false;
            const int axis = node->splitAxis;
            if (p->bounds[0][axis] > node->splitValue) {
                node = node->children[0];
            } else if (node->splitValue > p->bounds[1][axis]) {
                node = node->children[1];
            } else {
                // children[0] first: the first partner found is the one merged.
                if (TryMerge(node->children[0], p)) return true;
                node = node->children[1];
            }
        }
        return false;
    }

    // Gives the polygons of each node a turn at finding a partner anywhere in the tree. The stamp
    // is not checked on the partner, so a polygon that failed in its own turn can still be
    // absorbed later.
    void MergeTree(hxCollisionNode* node) {
        while (node != nullptr) {
            bool restart = true;
            while (restart) {
                restart = false;
                for (hxCollisionPolygonRef* r = node->polygons; r != nullptr; r = r->next) {
                    hxCollisionPolygon* p = r->p;
                    if (p->visitStamp == stamp) continue;
                    p->visitStamp = stamp;
                    if (TryMerge(model->root, p)) {
                        // A merge can unlink and free references of this very list, so the loop
                        // starts again from its head. Stamped polygons are passed over, and as
                        // each merge turns two polygons into one, the restarts run out.
                        restart = true;
                        break;
                    }
                }
            }
            if (node->splitAxis == -1) return;
            MergeTree(node->children[0]);
            node = node->children[1];
        }
    }
};

struct hxCMInternal {
    hxCollisionModelLocal* model;

    bool PointInBounds(const hxVec3& p, const hxBounds& b, float eps) {
        for (int k = 0; k < 3; k++) {
            if (p[k] < b[0][k] - eps || p[k] > b[1][k] + eps) return false;
        }
        return true;
    }

    // Marks edges of p1 that p2 covers or continues, so that they form no outer corner. Just p1's
    // edges are handled; those of p2 get their turn when it is passed as p1.
    void MarkPair(hxCollisionPolygon* p1, hxCollisionPolygon* p2) {
        const hxVec3 n1 = p1->plane.Normal();
        const hxVec3 n2 = p2->plane.Normal();
        for (int i = 0; i < p1->numEdges; i++) {
            const int edgeNum = p1->edges[i];
            hxCollisionEdge& edge = model->edges[std::abs(edgeNum)];
            if (edge.internal) continue;
            const hxVec3& a = model->vertices[model->EdgeStart(edgeNum)].position;
            const hxVec3& b = model->vertices[model->EdgeEnd(edgeNum)].position;
            if (!PointInBounds(a, p2->bounds, INTERNAL_EDGE_EPSILON) || !PointInBounds(b, p2->bounds, INTERNAL_EDGE_EPSILON)) {
                continue;
            }
            int use = -1;
            for (int j = 0; j < p2->numEdges; j++) {
                if (std::abs(p2->edges[j]) == std::abs(edgeNum)) use = j;
            }
            if (use != -1) {
                // A shared edge qualifies when at most two polygons use it and they walk it in
                // opposite directions.
                if (edge.useCount > 2 || p2->edges[use] == edgeNum) continue;
            } else {
                if (std::fabs(p2->plane.Distance(a)) > INTERNAL_EDGE_EPSILON ||
                    std::fabs(p2->plane.Distance(b)) > INTERNAL_EDGE_EPSILON) {
                    continue;
                }
            }
            // The cross product points from the edge into p1. For a floor with normal (0,0,1)
            // ending at a drop whose wall faces (1,0,0), it is along (-1,0,0) and the product is
            // negative: an outer corner, which ends the pair. Flat joins give 0 and inner corners
            // a positive value.
            if (n2 * n1.Cross(b - a) < 0.0f) return;
            // An edge p2 does not share, such as one lying against a larger face, must have both
            // ends within p2's outline. As the outline is convex, the stretch between them is then
            // inside too.
            if (use == -1) {
                bool inside = true;
                for (int j = 0; j < p2->numEdges && inside; j++) {
                    const hxVec3& s = model->vertices[model->EdgeStart(p2->edges[j])].position;
                    const hxVec3 d = EdgeDir(model, p2->edges[j]);
                    const hxVec3 out = d.Cross(n2);
                    if (out * (a - s) > INTERNAL_EDGE_EPSILON || out * (b - s) > INTERNAL_EDGE_EPSILON) inside = false;
                }
                if (!inside) continue;
            }
            edge.internal = 1;
            model->internalEdgeCount++;
        }
    }

    void MarkAgainstNodes(hxCollisionNode* node, hxCollisionPolygon* p1) {
        while (node != nullptr) {
            for (hxCollisionPolygonRef* r = node->polygons; r != nullptr; r = r->next) {
                hxCollisionPolygon* p2 = r->p;
                // Surfaces with different contents don't hide each other's edges. A p2 met again
                // through another node does no harm, as edges already marked are skipped.
                if (p2 == p1 || p2->contents != p1->contents || !BoundsTouch(p1->bounds, p2->bounds)) continue;
                MarkPair(p1, p2);
            }
            if (node->splitAxis == -1) return;
            const int axis = node->splitAxis;
            if (p1->bounds[0][axis] > node->splitValue) {
                node = node->children[0];
            } else if (node->splitValue > p1->bounds[1][axis]) {
                node = node->children[1];
            } else {
                MarkAgainstNodes(node->children[0], p1);
                node = node->children[1];
            }
        }
    }
};

}  // namespace

// Builds edge normals from the polygons in turn: the first one on an edge stores its share, the
// next one combines with it. A zero normal means not yet visited, so normals must be zero at the
// start, and useCount must already be final.
void hxCollisionModelManagerLocal::ComputeEdgeNormals(hxCollisionModelLocal* model) {
    hxCMForEachPolygon(model->root, NextVisitStamp(), [&](hxCollisionPolygon* p) {
        const hxVec3 n = p->plane.Normal();
        for (int i = 0; i < p->numEdges; i++) {
            const int edgeNum = p->edges[i];
            const int index = std::abs(edgeNum);
            if (index >= model->numEdges) continue;
            hxCollisionEdge& edge = model->edges[index];
            const hxVec3& start = model->vertices[model->EdgeStart(edgeNum)].position;
            const hxVec3& end = model->vertices[model->EdgeEnd(edgeNum)].position;
            if (edge.normal.x != 0.0f || edge.normal.y != 0.0f || edge.normal.z != 0.0f) {
                const hxVec3 e = edge.normal;
                const float dot = e * n;
                if (dot < SHARP_EDGE_DOT) {
                    const hxVec3 dir = end - start;
                    // The faces fold back so far that dividing by 1 + dot would grow without
                    // limit, up to a division by zero at -1. Instead the outward directions of
                    // both faces are added and the result gets a fixed length.
                    hxVec3 normal = e.Cross(dir) + n.Cross(-dir);
                    normal.Normalize();
                    edge.normal = normal * SHARP_EDGE_LENGTH;
                    model->sharpEdgeCount++;
                } else {
                    // Scaled so that its dot product with both face normals is 1. For (0,0,1) and
                    // (1,0,0) dot is 0 and the result is (1,0,1), which is longer than a unit
                    // vector on purpose: don't normalize it.
                    edge.normal = (e + n) * (1.0f / (1.0f + dot));
                }
            } else if (edge.useCount == 1) {
                // An open edge has one polygon, so its normal lies in that polygon's plane and
                // points away from it.
                hxVec3 normal = n.Cross(start - end);
                normal.Normalize();
                edge.normal = normal;
            } else {
                edge.normal = n;
            }
        }
    });
}

// Runs the finishing steps in a fixed order. Merging changes edges and their use counts, which the
// internal marks and edge normals depend on, and packing comes after these because it renumbers
// the edges and copies them with their results.
void hxCollisionModelManagerLocal::CompleteModel(hxCollisionModelLocal* model, bool mergeAcrossPrimitives) {
    hxCMMerge merge{this, model, mergeAcrossPrimitives, NextVisitStamp()};
    merge.MergeTree(model->root);

    hxCMInternal internal{model};
    hxCMForEachPolygon(model->root, NextVisitStamp(), [&](hxCollisionPolygon* p) {
        // Two-sided polygons don't get their own edges marked here, but they can still act as the
        // neighbour that hides an edge of another polygon.
        if (CMMaterialTwoSided(p->material)) return;
        internal.MarkAgainstNodes(model->root, p);
    });

    ComputeEdgeNormals(model);

    if (model->numVertices > 0) {
        // Edges still in use, renumbered in order; edge 0 stays reserved.
        std::vector<int> edgeRemap(static_cast<size_t>(model->numEdges), 0);
        int keptEdges = 1;
        for (int i = 1; i < model->numEdges; i++) {
            if (model->edges[i].useCount > 0) edgeRemap[i] = keptEdges++;
        }
        std::vector<int> vertexRemap(static_cast<size_t>(model->numVertices), -1);
        int keptVertices = 0;
        // The first pass just marks the vertices that kept edges use, including those of edge 0.
        // The second hands out numbers in the old order, and -1 stays on the dropped ones.
        for (int i = 0; i < model->numEdges; i++) {
            if (i != 0 && edgeRemap[i] == 0) continue;
            for (int k = 0; k < 2; k++) {
                int v = model->edges[i].vertexIndex[k];
                if (vertexRemap[v] == -1) vertexRemap[v] = 0;
            }
        }
        for (int v = 0; v < model->numVertices; v++) {
            if (vertexRemap[v] != -1) vertexRemap[v] = keptVertices++;
        }
        hxCollisionVertex* vertices = new hxCollisionVertex[keptVertices > 0 ? keptVertices : 1]();
        for (int v = 0; v < model->numVertices; v++) {
            if (vertexRemap[v] != -1) vertices[vertexRemap[v]] = model->vertices[v];
        }
        hxCollisionEdge* edges = new hxCollisionEdge[keptEdges]();
        edges[0] = model->edges[0];
        for (int i = 1; i < model->numEdges; i++) {
            if (edgeRemap[i] == 0) continue;
            hxCollisionEdge e = model->edges[i];
            e.vertexIndex[0] = vertexRemap[e.vertexIndex[0]];
            e.vertexIndex[1] = vertexRemap[e.vertexIndex[1]];
            edges[edgeRemap[i]] = e;
        }
        // The fresh stamp makes the visit happen once per polygon even if several nodes list it.
        // Renumbering the same edge list twice would map new numbers as if they were old ones.
        hxCMForEachPolygon(model->root, NextVisitStamp(), [&](hxCollisionPolygon* p) {
            for (int i = 0; i < p->numEdges; i++) {
                const int e = p->edges[i];
                // The sign holds the walking direction and has to survive the renumbering, so just
                // the magnitude is looked up.
                p->edges[i] = e < 0 ? -edgeRemap[-e] : edgeRemap[e];
            }
        });
        delete[] model->vertices;
        delete[] model->edges;
        model->vertices = vertices;
        model->edges = edges;
        model->numVertices = model->vertexCapacity = keptVertices;
        model->numEdges = model->edgeCapacity = keptEdges;

        // Polygons and brushes into their arrays and pools.
        model->polygonCapacity = model->numPolygons;
        model->polygonEdgeCapacity = model->numPolygonEdges;
        model->brushCapacity = model->numBrushes;
        model->brushPlaneCapacity = model->numBrushPlanes;
        model->polygons = new hxCollisionPolygon[model->polygonCapacity > 0 ? model->polygonCapacity : 1]();
        model->polygonEdges = new int[model->polygonEdgeCapacity > 0 ? model->polygonEdgeCapacity : 1]();
        model->brushes = new hxCollisionBrush[model->brushCapacity > 0 ? model->brushCapacity : 1]();
        model->brushPlanes = new hxPlane[model->brushPlaneCapacity > 0 ? model->brushPlaneCapacity : 1]();
        // The totals have done their work as capacities. From here they count up again as write
        // positions in the new arrays.
        model->numPolygons = model->numPolygonEdges = model->numBrushes = model->numBrushPlanes = 0;
        std::unordered_map<hxCollisionPolygon*, hxCollisionPolygon*> movedPolygons;
        std::unordered_map<hxCollisionBrush*, hxCollisionBrush*> movedBrushes;
        std::vector<hxCollisionNode*> stack{model->root};
        while (!stack.empty()) {
            hxCollisionNode* node = stack.back();
            stack.pop_back();
            for (hxCollisionPolygonRef* r = node->polygons; r != nullptr; r = r->next) {
                // The first reference met moves the polygon and later ones are pointed at the
                // moved record. The old address serves purely as a key after its memory is freed.
                auto it = movedPolygons.find(r->p);
                if (it != movedPolygons.end()) {
                    r->p = it->second;
                    continue;
                }
                hxCollisionPolygon* old = r->p;
                hxCollisionPolygon* p = &model->polygons[model->numPolygons++];
                *p = *old;
                // The struct copy brought along the old edge pointer, so it is redirected into the
                // pool and the numbers are copied before the old record is deleted.
                p->edges = model->polygonEdges + model->numPolygonEdges;
                std::memcpy(p->edges, old->edges, sizeof(int) * old->numEdges);
                model->numPolygonEdges += old->numEdges;
                movedPolygons[old] = p;
                r->p = p;
                ::operator delete(old);
            }
            for (hxCollisionBrushRef* r = node->brushes; r != nullptr; r = r->next) {
                auto it = movedBrushes.find(r->b);
                if (it != movedBrushes.end()) {
                    r->b = it->second;
                    continue;
                }
                hxCollisionBrush* old = r->b;
                hxCollisionBrush* b = &model->brushes[model->numBrushes++];
                *b = *old;
                // Brushes follow the same scheme as polygons, with their planes placed one after
                // another in brushPlanes.
                b->planes = model->brushPlanes + model->numBrushPlanes;
                std::memcpy(static_cast<void*>(b->planes), old->planes, sizeof(hxPlane) * old->numPlanes);
                model->numBrushPlanes += old->numPlanes;
                movedBrushes[old] = b;
                r->b = b;
                ::operator delete(old);
            }
            if (node->splitAxis != -1) {
                // children[1] is pushed first so that children[0] is popped first. Records thus
                // end up in the arrays in the order a front-first walk of the tree meets them.
                stack.push_back(node->children[1]);
                stack.push_back(node->children[0]);
            }
        }
    }
    FinishModelBounds(model);
}
