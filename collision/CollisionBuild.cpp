// Building collision geometry from map primitives: shared vertices and edges through two hashes,
// polygons from windings cut against the model's brushes and the map's area tree, brushes.
#include "baselib/Lib.h"
#include "baselib/map/MapFile.h"
#include "collision/CollisionMaterial.h"
#include "collision/CollisionModelLocal.h"
#include "framework/Common.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Turns map brushes and patches into collision brushes and polygons whose vertices and edges are
// shared. Brushes are filed at the model's root; each brush side or patch piece then becomes a
// winding, is cut by the brushes already in the tree and tested against the map's area tree, and
// what survives is welded into a polygon. The lookups and winding lists are shared scratch state:
// they must be prepared first, and the lookups reset for each model, since they hold indices into
// that model's arrays. A primitive number below zero marks a patch all the way through the
// cutting.
constexpr float VERTEX_SNAP_EPSILON = 0.01f;
// Wider than the snap distance: a point that is too far from a whole coordinate to be rounded can
// still merge with a vertex already there. 63.98 stays 63.98 when new, but joins an existing 64.
constexpr float VERTEX_EPSILON = 0.1f;
// Both hash sizes must stay powers of two, because keys are cut down with size - 1 as a bit mask.
constexpr int EDGE_HASH_SIZE = 16384;
constexpr int VERTEX_HASH_SIZE = 4096;
constexpr int HASH_INDEX_GRANULARITY = 1024;
constexpr float CHOP_EPSILON = 0.1f;
constexpr float LIST_WIDENING = 0.1f;
constexpr float MAX_WINDING_COORD = 131072.0f;
constexpr float BRUSH_DIST_SNAP = 0.0001f;
constexpr float PATCH_FLATNESS = 0.1f;
constexpr float PATCH_MAX_ERROR = 24.0f;

// A float that may lie outside the integer range, truncated toward zero and clamped.
int ClampedInt(float v) {
    // Written as a negated comparison so that NaN lands here too and gives 0. The limits are the
    // largest floats that still fit an int, since a float to int conversion outside the range is
    // undefined.
    if (!(v > -2147483520.0f)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483520.0f) return INT32_MAX;
    return static_cast<int>(v);
}

// Groups coordinates into cells four units wide. An offset of 5 gives (5 + 2) >> 2 = 1 and 6 gives
// 2, so with a whole base the borders fall at half units such as 5.5, away from the whole
// coordinates that snapping produces.
int VertexHashCoord(float v, float base) { return (ClampedInt(v - base + 0.5f) + 2) >> 2; }

// Snaps an axial normal exactly onto its axis; true when it changed.
bool FixAxialNormal(hxVec3& n) {
    hxVec3 old = n;
    if (n.x == 0.0f && n.y == 0.0f) {
        n.z = n.z > 0.0f ? 1.0f : -1.0f;
    } else if (n.x == 0.0f && n.z == 0.0f) {
        n.y = n.y > 0.0f ? 1.0f : -1.0f;
    } else if (n.y == 0.0f && n.z == 0.0f) {
        n.x = n.x > 0.0f ? 1.0f : -1.0f;
    } else {
        // No two components are exactly zero here, but one may already have reached length 1
        // through rounding. The tiny leftovers in the other two are then cleared.
        for (int i = 0; i < 3; i++) {
            if (std::fabs(n[i]) == 1.0f) {
                n[(i + 1) % 3] = 0.0f;
                n[(i + 2) % 3] = 0.0f;
                break;
            }
        }
    }
    return n != old;
}

// Cleans a side plane so that nearly equal axial sides of different brushes become exactly equal.
// The distance is rounded only if the normal had to be changed: -63.99995 then becomes -64, while
// a plane whose normal was already exact keeps its distance untouched.
hxPlane FixBrushPlane(const hxPlane& plane) {
    hxVec3 n = plane.Normal();
    hxPlane fixed = plane;
    if (FixAxialNormal(n)) {
        fixed = hxPlane(n, plane.d);
        float rounded = std::floor(plane.d + 0.5f);
        if (std::fabs(plane.d - rounded) < BRUSH_DIST_SNAP) fixed.d = rounded;
    }
    return fixed;
}

hxPlane Reversed(const hxPlane& p) { return hxPlane(-p.a, -p.b, -p.c, -p.d); }

// The whole-world square on the reversed side plane, clipped by the other sides; its points run
// counter-clockwise seen from the side's front.
void BrushSideWinding(const hxPlane* planes, int numPlanes, int side, hxFixedWinding& w) {
    // Brush planes face outward, so the reversed planes have the brush's inside in front. Clipping
    // against them keeps the part of the square that bounds the brush; a side cut off entirely by
    // the others ends with no points.
    const hxPlane rp = Reversed(planes[side]);
    w.InitFromPlane(rp.Normal(), -rp.d);
    for (int j = 0; j < numPlanes && w.GetNumPoints() > 0; j++) {
        if (j == side) continue;
        if (!w.ClipSelf(Reversed(planes[j]), 0.0f, false)) break;
    }
}

bool WindingIsHuge(const hxFixedWinding& w) {
    for (int i = 0; i < w.GetNumPoints(); i++) {
        for (int k = 0; k < 3; k++) {
            // The comparison is negated so that a NaN coordinate counts as huge as well.
            if (!(std::fabs(w[i][k]) < MAX_WINDING_COORD)) return true;
        }
    }
    return false;
}

// Ties go to the earlier axis because the comparisons are strict, so equal bounds give the same
// answer each time.
int LongestAxis(const hxBounds& b) {
    hxVec3 extent = b[1] - b[0];
    int axis = 0;
    if (extent.y > extent[axis]) axis = 1;
    if (extent.z > extent[axis]) axis = 2;
    return axis;
}

}  // namespace

// The three reference points of a polygon's stored texture coordinates.
void CMTexCoordReferencePoints(const hxBounds& b, hxVec3 points[3]) {
    // The points depend on the bounds alone: the minimum, the maximum, and the minimum moved to
    // the maximum along the longest axis. Bounds from (0,0,0) to (64,32,0) give (0,0,0), (64,32,0)
    // and (64,0,0).
    points[0] = b[0];
    points[1] = b[1];
    points[2] = b[0];
    const int axis = LongestAxis(b);
    points[2][axis] = b[1][axis];
}

// Barycentric weights of p over the triangle a, b, c measured along normal; false when the
// triangle has no area in that plane.
bool CMTriangleWeights(const hxVec3& normal, const hxVec3& a, const hxVec3& b, const hxVec3& c, const hxVec3& p,
                       float weights[3]) {
    // Twice the signed area for a unit normal. The weights below carry the same sign, so either
    // winding order works after the division. Points outside the triangle get negative weights,
    // which lets texture coordinates be extended beyond it; on false the weights are left unset.
    const float area = normal * (b - a).Cross(c - a);
    if (area == 0.0f) return false;
    weights[0] = (normal * (b - p).Cross(c - p)) / area;
    weights[1] = (normal * (c - p).Cross(a - p)) / area;
    weights[2] = (normal * (a - p).Cross(b - p)) / area;
    return true;
}

// ---- work lists and lookups ----

void hxCollisionModelManagerLocal::PrepareWorkLists() {
    // Creates just what is missing, so repeated calls reuse the same buffers. It has to run before
    // ResetLookups and the polygon functions, which use these pointers without checking them.
    if (!vertexLookup) {
        vertexLookup = std::make_unique<hxHashIndex>(VERTEX_HASH_SIZE, HASH_INDEX_GRANULARITY);
        vertexLookup->SetGranularity(HASH_INDEX_GRANULARITY);
    }
    if (!edgeLookup) {
        edgeLookup = std::make_unique<hxHashIndex>(EDGE_HASH_SIZE, HASH_INDEX_GRANULARITY);
        edgeLookup->SetGranularity(HASH_INDEX_GRANULARITY);
    }
    if (!cutList) cutList = std::make_unique<hxCMWindingList>();
    if (!keptList) keptList = std::make_unique<hxCMWindingList>();
    if (!scratchList) scratchList = std::make_unique<hxCMWindingList>();
}

void hxCollisionModelManagerLocal::ReleaseWorkLists() {
    vertexLookup.reset();
    edgeLookup.reset();
    cutList.reset();
    keptList.reset();
    scratchList.reset();
}

// Needed before another model is built: the stored indices refer to one model's vertex and edge
// arrays, and the minimum of the bounds is the origin from which the hash cells are measured.
// Changing the origin without clearing would leave old vertices under the wrong keys.
void hxCollisionModelManagerLocal::ResetLookups(const hxBounds& bounds) {
    hashBounds = bounds;
    vertexLookup->Clear();
    edgeLookup->Clear();
}

// Returns the index of a vertex within VERTEX_EPSILON on each axis, or appends a new one. The
// first match in the bucket wins and keeps its own position, so the caller's point moves to it by
// up to that distance.
int hxCollisionModelManagerLocal::FindOrAddVertex(hxCollisionModelLocal* model, const hxVec3& point, bool& found) {
    hxVec3 v = point;
    for (int k = 0; k < 3; k++) {
        float rounded = std::floor(v[k] + 0.5f);
        if (std::fabs(v[k] - rounded) < VERTEX_SNAP_EPSILON) v[k] = rounded;
    }
    const int x = VertexHashCoord(v.x, hashBounds[0].x);
    const int y = VertexHashCoord(v.y, hashBounds[0].y);
    const int z = VertexHashCoord(v.z, hashBounds[0].z);
    // Offsets of 10, 6 and 0 from the bounds give cells 3, 2 and 0 and the key 2 * 64 + 3 + 0 =
    // 131. Unsigned arithmetic lets cells below the origin wrap instead of overflowing.
    const int key = static_cast<int>((static_cast<uint32_t>(y) * 64u + static_cast<uint32_t>(x) + static_cast<uint32_t>(z)) & (VERTEX_HASH_SIZE - 1));
    for (int i = vertexLookup->First(key); i >= 0; i = vertexLookup->Next(i)) {
        const hxVec3& p = model->vertices[i].position;
        if (std::fabs(p.z - v.z) < VERTEX_EPSILON && std::fabs(p.x - v.x) < VERTEX_EPSILON &&
            std::fabs(p.y - v.y) < VERTEX_EPSILON) {
            found = true;
            return i;
        }
    }
    if (model->numVertices >= model->vertexCapacity) {
        model->GrowVertices();
        // The hash chains are indexed by vertex number, so they must grow together with the array.
        vertexLookup->ResizeIndex(model->vertexCapacity);
    }
    hxCollisionVertex& vertex = model->vertices[model->numVertices];
    vertex.visitStamp = 0;
    vertex.position = v;
    vertex.sideBits = 0;
    vertex.sideBitsSet = 0;
    vertexLookup->Add(key, model->numVertices);
    found = false;
    return model->numVertices++;
}

// Returns a signed edge number: positive when the polygon runs the edge from its first vertex to
// its second, negative when it runs an existing edge backwards, and 0 when both points weld into
// one vertex. Passing the previous edge's end as knownV1 skips the lookup for p.
int hxCollisionModelManagerLocal::FindOrAddEdge(hxCollisionModelLocal* model, const hxVec3& p, const hxVec3& q,
                                                int knownV1, bool& found) {
    // Slot 0 is taken by a blank edge because zero has no sign to carry a direction, which frees
    // the number to mean a collapsed edge.
    if (model->numEdges == 0) {
        if (model->edgeCapacity == 0) model->GrowEdges();
        std::memset(&model->edges[0], 0, sizeof(hxCollisionEdge));
        model->numEdges = 1;
    }
    bool found1 = true;
    int v1 = knownV1;
    if (v1 == -1) v1 = FindOrAddVertex(model, p, found1);
    bool found2 = false;
    int v2 = FindOrAddVertex(model, q, found2);
    if (v1 == v2) {
        found = true;
        return 0;
    }
    // The sum is the same for both directions, so the edge from 3 to 7 is found under key 10 when
    // a neighbour asks for 7 to 3.
    const int key = (v1 + v2) & (EDGE_HASH_SIZE - 1);
    // If either vertex was just created, no edge can use it yet and the search is pointless.
    if (found1 && found2) {
        for (int e = edgeLookup->First(key); e >= 0; e = edgeLookup->Next(e)) {
            hxCollisionEdge& edge = model->edges[e];
            // Sharing is limited to two polygons running the edge in opposite directions. A third
            // user, or one running it the same way, gets an edge of its own.
            if (edge.useCount == 1 && edge.vertexIndex[0] == v2 && edge.vertexIndex[1] == v1) {
                edge.useCount++;
                found = true;
                return -e;
            }
        }
    }
    if (model->numEdges >= model->edgeCapacity) {
        model->GrowEdges();
        edgeLookup->ResizeIndex(model->edgeCapacity);
    }
    hxCollisionEdge& edge = model->edges[model->numEdges];
    edge.visitStamp = 0;
    edge.internal = 0;
    edge.useCount = 1;
    edge.sideBits = 0;
    edge.sideBitsSet = 0;
    edge.vertexIndex[0] = v1;
    edge.vertexIndex[1] = v2;
    edge.normal.Zero();
    edgeLookup->Add(key, model->numEdges);
    found = false;
    return model->numEdges++;
}

// ---- polygons ----

void hxCollisionModelManagerLocal::CreatePolygon(hxCollisionModelLocal* model, const hxFixedWinding& w,
                                                 const hxPlane& plane, const hxMaterial* material, int primitiveNum) {
    int polyEdges[MAX_POINTS_ON_WINDING + 1];
    int startPoints[MAX_POINTS_ON_WINDING + 1];
    int numPolyEdges = 0;
    int lastVertex = -1;
    const int numPoints = w.GetNumPoints();
    for (int i = 0; i < numPoints && numPolyEdges <= MAX_POINTS_ON_WINDING; i++) {
        const int j = (i + 1) % numPoints;
        bool found;
        // Starting from the previous edge's end vertex keeps the outline joined. A collapsed edge
        // leaves lastVertex as it was, which is still right since both of its points are that same
        // vertex.
        int edgeNum = FindOrAddEdge(model, w[i].ToVec3(), w[j].ToVec3(), lastVertex, found);
        if (edgeNum == 0) continue;
        lastVertex = model->EdgeEnd(edgeNum);
        // Collapsed edges are dropped, so edge numbers and winding points drift apart; this
        // remembers which point each kept edge starts at, for the texture coordinates below.
        startPoints[numPolyEdges] = i;
        polyEdges[numPolyEdges++] = edgeNum;
    }
    if (numPolyEdges < 3) return;
    // An edge used twice means that welding folded the outline back on itself. A path A, B, C, B
    // gives the edges AB, BC, -BC and -AB, which enclose nothing.
    for (int i = 0; i < numPolyEdges; i++) {
        for (int j = i + 1; j < numPolyEdges; j++) {
            if (std::abs(polyEdges[i]) == std::abs(polyEdges[j])) return;
        }
    }
    if (numPolyEdges > CM_MAX_POLYGON_EDGES) {
        hxLib::commonService->DeveloperWarning("hxCollisionModelManagerLocal::CreatePolygon: polygon has more than %d edges",
                                               CM_MAX_POLYGON_EDGES);
        numPolyEdges = CM_MAX_POLYGON_EDGES;
    }
    hxCollisionPolygon* p = AllocPolygon(numPolyEdges);
    std::memcpy(p->edges, polyEdges, sizeof(int) * numPolyEdges);
    model->numPolygons++;
    model->numPolygonEdges += numPolyEdges;
    w.GetBounds(p->bounds);
    p->material = material;
    p->contents = CMMaterialContents(material);
    p->visitStamp = 0;
    // The sign has done its work of marking patches during the cut; the polygon keeps the plain
    // primitive number.
    p->primitiveIndex = primitiveNum < 0 ? -primitiveNum : primitiveNum;
    p->plane = plane;
    for (int k = 0; k < 3; k++) p->texCoords[k].Set(0.0f, 0.0f);
    hxVec3 refs[3];
    CMTexCoordReferencePoints(p->bounds, refs);
    const hxVec5& w0 = w[startPoints[0]];
    const hxVec5& w1 = w[startPoints[1]];
    const hxVec5& w2 = w[startPoints[2]];
    // Texture coordinates are linear over the plane, so the first three kept points are enough to
    // work them out at the reference points. If those three have no area, the weights fail for
    // each reference point alike and the coordinates stay zero.
    for (int k = 0; k < 3; k++) {
        float weights[3];
        if (!CMTriangleWeights(plane.Normal(), w0.ToVec3(), w1.ToVec3(), w2.ToVec3(), refs[k], weights)) break;
        p->texCoords[k].Set(weights[0] * w0.s + weights[1] * w1.s + weights[2] * w2.s,
                            weights[0] * w0.t + weights[1] * w1.t + weights[2] * w2.t);
    }
    FileNode(model, model->root, p);
}

// Tells whether a solid winding lies entirely in the void, where nothing can touch it. Without a
// tree, or for contents that are not solid, it answers false and the polygon is kept.
bool hxCollisionModelManagerLocal::WindingOutsideProcTree(const hxFixedWinding& w, const hxPlane& plane, int contents) {
    if (numProcNodes == 0 || procNodes == nullptr || (contents & CONTENTS_SOLID) == 0) return false;
    hxBounds bounds;
    w.GetBounds(bounds);
    const hxVec3 centre = bounds.GetCenter();
    const float radius = (bounds[1] - bounds[0]).Length() * 0.5f + 0.1f;

    // Walks the tree from a node with a piece of the winding; true when every part reaches the void.
    struct Walker {
        hxCollisionModelManagerLocal* self;
        const hxPlane& plane;
        // Counted over the whole walk, recursive calls included. Running out answers false, which
        // keeps the polygon.
        int steps = 0;
        bool Outside(int nodeNum, hxFixedWinding piece, hxVec3 centre, float radius) {
            while (true) {
                // Children are checked when the tree is read; the step limit guards against cycles.
                if (nodeNum < 0 || nodeNum >= self->numProcNodes || ++steps > 4 * self->numProcNodes + 64) return false;
                const hxCollisionProcNode& node = self->procNodes[nodeNum];
                int child;
                // The sphere around the piece settles most clear cases without splitting. Its
                // radius carries an extra 0.1, the same as the split's tolerance, so a piece near
                // the plane goes on to the exact test.
                const float s = node.plane.Distance(centre);
                if (s > radius) {
                    child = node.children[0];
                } else if (s < -radius) {
                    child = node.children[1];
                } else {
                    hxFixedWinding back;
                    const int side = piece.Split(&back, node.plane, 0.1f);
                    if (side == PLANESIDE_FRONT) {
                        child = node.children[0];
                    } else if (side == PLANESIDE_BACK) {
                        child = node.children[1];
                    } else if (side == PLANESIDE_ON) {
                        // A winding lying in the node's plane belongs to the space it faces, so
                        // its normal picks the child.
                        child = plane.Normal() * node.plane.Normal() > 0.0f ? node.children[0] : node.children[1];
                    } else {
                        // After a split both sides hold part of the winding, so a negative child
                        // on either one already puts some of it inside an area.
                        if (node.children[0] < 0 || node.children[1] < 0) return false;
                        // A zero child is void and needs no walk. The front half, left in piece,
                        // goes on in this loop with a tighter centre and radius.
                        if (node.children[1] > 0) {
                            hxBounds b;
                            back.GetBounds(b);
                            if (!Outside(node.children[1], back, b.GetCenter(), (b[1] - b[0]).Length() * 0.5f + 0.1f)) {
                                return false;
                            }
                        }
                        hxBounds b;
                        piece.GetBounds(b);
                        centre = b.GetCenter();
                        radius = (b[1] - b[0]).Length() * 0.5f + 0.1f;
                        child = node.children[0];
                    }
                }
                // Node 0 is the root and so cannot be anyone's child; as a child number, zero
                // stands for the void and a negative number for an area.
                if (child == 0) return true;
                if (child < 0) return false;
                nodeNum = child;
            }
        }
    };
    Walker walker{this, plane};
    return walker.Outside(0, w, centre, radius);
}

// Removes from each winding the part inside the brush and keeps the fragments outside it. Results
// gather in keptList and are copied back only at the end, so each early return leaves the caller's
// list as it was. A brush with more than CM_MAX_CHOP_PLANES planes cuts nothing.
void hxCollisionModelManagerLocal::ChopWindingListWithBrush(hxCMWindingList* list, hxCollisionBrush* b) {
    enum { FRONT = 0, BACK = 1, CROSS = 3 };
    if (b->numPlanes > CM_MAX_CHOP_PLANES) return;
    int sides[CM_MAX_CHOP_PLANES];
    // Classifies each plane once for the whole list, by its sphere and then its bounds. Planes are
    // reversed, so FRONT is the brush's inner side; only planes marked CROSS need a real split for
    // each winding.
    for (int i = 0; i < b->numPlanes; i++) {
        const hxPlane plane = Reversed(b->planes[i]);
        const float dist = plane.Distance(list->origin);
        if (dist > list->radius) {
            sides[i] = FRONT;
        } else if (dist < -list->radius) {
            sides[i] = BACK;
        } else {
            int side = list->bounds.PlaneSide(plane, CHOP_EPSILON);
            sides[i] = side == PLANESIDE_FRONT ? FRONT : side == PLANESIDE_BACK ? BACK : CROSS;
        }
    }
    keptList->numWindings = 0;
    for (int k = 0; k < list->numWindings; k++) {
        // One more than the number of planes, and each plane adds at most one fragment, so the
        // first order tried is always accepted: a brush of six sides starts at 7 and can yield at
        // most 6.
        int fewestPieces = b->numPlanes + 1;
        bool wasCut = false;
        bool keptWhole = false;
        // The order of the cuts affects how many fragments come out, so each plane gets a turn at
        // going first and the order with the fewest fragments wins.
        for (int firstPlane = 0; firstPlane < b->numPlanes; firstPlane++) {
            hxFixedWinding w = list->w[k];
            scratchList->numWindings = 0;
            bool outside = false;
            for (int j = 0; j < b->numPlanes; j++) {
                const int i = (firstPlane + j) % b->numPlanes;
                const hxPlane plane = Reversed(b->planes[i]);
                int side = sides[i];
                hxFixedWinding back;
                if (side == CROSS) side = w.Split(&back, plane, CHOP_EPSILON);
                if (side == PLANESIDE_ON) {
                    // Two brush faces in the same plane and facing the same way do not hide each
                    // other, so the list stays uncut. Patches, with negative numbers, skip this
                    // rule. A face pointing the other way goes on to the remaining planes and
                    // loses the part the brush covers.
                    if (list->primitiveNum >= 0 && b->planes[i].Normal() * list->normal > 0.0f) return;
                    continue;
                }
                // What is left of the winding lies wholly outside this plane, so the brush does
                // not reach it and the cuts made so far were needless.
                if (side == BACK) {
                    outside = true;
                    break;
                }
                if (side == CROSS) {
                    if (scratchList->numWindings >= CM_MAX_WINDING_LIST) {
                        hxLib::commonService->DeveloperWarning(
                            "hxCollisionModelManagerLocal::ChopWindingWithBrush: primitive %d more than %d windings",
                            list->primitiveNum, CM_MAX_WINDING_LIST);
                        return;
                    }
                    scratchList->w[scratchList->numWindings++] = back;
                    wasCut = true;
                }
                // This order can no longer beat the best one, so it is given up.
                if (scratchList->numWindings >= fewestPieces) break;
            }
            if (outside) {
                if (keptList->numWindings >= CM_MAX_WINDING_LIST) {
                    hxLib::commonService->DeveloperWarning(
                        "hxCollisionModelManagerLocal::ChopWindingWithBrush: primitive %d more than %d windings",
                        list->primitiveNum, CM_MAX_WINDING_LIST);
                    return;
                }
                // Puts back the untouched original, overwriting fragments an earlier order may
                // have left in this slot.
                keptList->w[keptList->numWindings++] = list->w[k];
                wasCut = false;
                keptWhole = true;
                break;
            }
            if (scratchList->numWindings < fewestPieces) {
                if (keptList->numWindings + scratchList->numWindings > CM_MAX_WINDING_LIST) {
                    hxLib::commonService->DeveloperWarning(
                        "hxCollisionModelManagerLocal::ChopWindingWithBrush: primitive %d more than %d windings",
                        list->primitiveNum, CM_MAX_WINDING_LIST);
                    return;
                }
                fewestPieces = scratchList->numWindings;
                // Stored past the counted end, so a better order can overwrite them; the count
                // moves on only after all orders have been tried.
                for (int n = 0; n < fewestPieces; n++) keptList->w[keptList->numWindings + n] = scratchList->w[n];
                if (fewestPieces == 1) break;
            }
            // Not a single cut and not outside means that the winding lies within the brush.
            // Nothing is added to keptList, which removes it.
            if (!wasCut) break;
        }
        if (wasCut && !keptWhole) keptList->numWindings += fewestPieces;
    }
    for (int k = 0; k < keptList->numWindings; k++) list->w[k] = keptList->w[k];
    list->numWindings = keptList->numWindings;
}

// Cuts the list by each brush in the nodes its bounds touch. The caller must take a new visit
// stamp first, because a brush referenced from several nodes is recognised by its stamp and cut
// with only once.
void hxCollisionModelManagerLocal::CutWindingsWithTreeBrushes(hxCMWindingList* list, hxCollisionNode* node) {
    while (node != nullptr) {
        for (hxCollisionBrushRef* r = node->brushes; r != nullptr; r = r->next) {
            hxCollisionBrush* b = r->b;
            if (b->visitStamp == visitStamp) continue;
            b->visitStamp = visitStamp;
            // A primitive does not cut its own faces, and only brushes with exactly the same
            // contents may hide a surface.
            if (b->primitiveIndex == list->primitiveNum || b->contents != list->contents) continue;
            bool overlap = true;
            for (int k = 0; k < 3; k++) {
                if (b->bounds[0][k] > list->bounds[1][k] || b->bounds[1][k] < list->bounds[0][k]) overlap = false;
            }
            if (!overlap) continue;
            ChopWindingListWithBrush(list, b);
            if (list->numWindings == 0) return;
        }
        if (node->splitAxis == -1) return;
        const int axis = node->splitAxis;
        // Child 0 holds the side above the split value and child 1 the side below. Bounds that
        // straddle it recurse into the first and loop on into the second.
        if (list->bounds[0][axis] > node->splitValue) {
            node = node->children[0];
        } else if (node->splitValue > list->bounds[1][axis]) {
            node = node->children[1];
        } else {
            CutWindingsWithTreeBrushes(list, node->children[0]);
            if (list->numWindings == 0) return;
            node = node->children[1];
        }
    }
}

// Decides what remains of one surface and builds at most one polygon from it, or two for a
// two-sided material. Brushes must already be in the model's tree, since one added later cannot
// hide anything here.
void hxCollisionModelManagerLocal::PolygonFromWinding(hxCollisionModelLocal* model, const hxFixedWinding& w,
                                                      const hxPlane& plane, const hxMaterial* material,
                                                      int primitiveNum) {
    const bool worldModel = model->name.FindText("worldMap", false) != -1;
    const int contents = CMMaterialContents(material);
    if (worldModel && WindingOutsideProcTree(w, plane, contents)) {
        model->removedPolygonCount++;
        return;
    }
    hxCMWindingList* list = cutList.get();
    list->numWindings = 1;
    list->w[0] = w;
    w.GetBounds(list->bounds);
    list->origin = list->bounds.GetCenter();
    list->radius = (list->bounds[1] - list->bounds[0]).Length() * 0.5f + LIST_WIDENING;
    // Widened so that brushes merely touching the surface pass the overlap test; those are the
    // ones that cover it.
    for (int k = 0; k < 3; k++) {
        list->bounds[0][k] -= LIST_WIDENING;
        list->bounds[1][k] += LIST_WIDENING;
    }
    list->normal = plane.Normal();
    list->contents = contents;
    list->primitiveNum = primitiveNum;
    NextVisitStamp();
    CutWindingsWithTreeBrushes(list, model->root);

    const hxFixedWinding* use = nullptr;
    if (list->numWindings == 0) {
        model->removedPolygonCount++;
        return;
    }
    if (list->numWindings == 1) {
        use = &list->w[0];
    } else if (!worldModel) {
        // Several fragments would mean several polygons, so the uncut winding is used instead.
        use = &w;
    } else {
        int inside = -1;
        int numInside = 0;
        for (int i = 0; i < list->numWindings; i++) {
            if (!WindingOutsideProcTree(list->w[i], plane, contents)) {
                inside = i;
                numInside++;
            }
        }
        if (numInside == 0) {
            model->removedPolygonCount++;
            return;
        }
        // Fragments in the void do not count. If a cut leaves three and two are in the void, the
        // third is used alone; with two or more inside, the whole winding is kept as one polygon.
        use = numInside == 1 ? &list->w[inside] : &w;
    }
    if (WindingIsHuge(*use)) {
        hxLib::commonService->DeveloperWarning("hxCollisionModelManagerLocal::PolygonFromWinding: model %s primitive %d is degenerate",
                                               model->name.Text(), primitiveNum < 0 ? -primitiveNum : primitiveNum);
        return;
    }
    // A copy, because use may point into the shared list or at the caller's winding, and the
    // two-sided case reverses it in place.
    hxFixedWinding front = *use;
    CreatePolygon(model, front, plane, material, primitiveNum);
    if (CMMaterialTwoSided(material)) {
        front.ReverseSelf();
        // The back face runs the same outline backwards, so it can share those edges of the front
        // that no other polygon has used yet.
        CreatePolygon(model, front, Reversed(plane), material, primitiveNum);
    }
}

// ---- brushes and patches ----

void hxCollisionModelManagerLocal::AddCollisionBrush(hxCollisionModelLocal* model, const hxMapBrush* brush,
                                                     int primitiveNum) {
    const int numSides = brush->GetNumSides();
    std::vector<hxPlane> planes(static_cast<size_t>(numSides));
    for (int i = 0; i < numSides; i++) planes[i] = FixBrushPlane(brush->GetSide(i)->GetPlane());
    int contents = 0;
    const hxMaterial* material = nullptr;
    hxBounds bounds;
    bounds.Clear();
    for (int i = 0; i < numSides; i++) {
        // The brush ends up with the last side's material, while its contents combine those of all
        // its sides.
        material = CMFindMaterial(brush->GetSide(i)->GetMaterial(), true);
        contents |= CMMaterialContents(material) & CONTENTS_COLLISION_MASK;
        hxFixedWinding w;
        BrushSideWinding(planes.data(), numSides, i, w);
        // The bounds come from the clipped side windings. A side that the others cut away adds no
        // points, though its plane is still stored with the brush.
        for (int j = 0; j < w.GetNumPoints(); j++) bounds.AddPoint(w[j].ToVec3());
    }
    if (contents == 0) return;
    hxCollisionBrush* b = AllocBrush(numSides);
    for (int i = 0; i < numSides; i++) b->planes[i] = planes[i];
    b->contents = contents;
    b->material = material;
    b->primitiveIndex = primitiveNum;
    b->visitStamp = 0;
    b->bounds = bounds;
    model->numBrushes++;
    model->numBrushPlanes += numSides;
    hxCollisionBrushRef* ref = model->AllocBrushRef();
    ref->b = b;
    // Linked in at the head of the root's list, where the cutting walk will find it.
    ref->next = model->root->brushes;
    model->root->brushes = ref;
    model->brushRefCount++;
}

void hxCollisionModelManagerLocal::AddBrushSidePolygons(hxCollisionModelLocal* model, const hxMapBrush* brush,
                                                        int primitiveNum) {
    const int numSides = brush->GetNumSides();
    std::vector<hxPlane> planes(static_cast<size_t>(numSides));
    // The planes go through the same cleaning as in AddCollisionBrush, so the windings match the
    // stored brush exactly.
    for (int i = 0; i < numSides; i++) planes[i] = FixBrushPlane(brush->GetSide(i)->GetPlane());
    for (int i = 0; i < numSides; i++) {
        const hxMapBrushSide* side = brush->GetSide(i);
        const hxMaterial* material = CMFindMaterial(side->GetMaterial(), true);
        if ((CMMaterialContents(material) & CONTENTS_COLLISION_MASK) == 0) continue;
        hxFixedWinding w;
        BrushSideWinding(planes.data(), numSides, i, w);
        if (w.GetNumPoints() == 0) continue;
        hxVec4 tex[2];
        side->GetTextureVectors(tex);
        for (int j = 0; j < w.GetNumPoints(); j++) {
            const hxVec3 p = w[j].ToVec3();
            // Each texture vector is a plane equation: the dot product with the point plus an
            // offset. The values are set before cutting so that they travel with the points
            // through the splits.
            w[j].s = tex[0].x * p.x + tex[0].y * p.y + tex[0].z * p.z + tex[0].w;
            w[j].t = tex[1].x * p.x + tex[1].y * p.y + tex[1].z * p.z + tex[1].w;
        }
        PolygonFromWinding(model, w, planes[i], material, primitiveNum);
    }
}

void hxCollisionModelManagerLocal::AddPatch(hxCollisionModelLocal* model, const hxMapPatch* patch, int primitiveNum) {
    const hxMaterial* material = CMFindMaterial(patch->GetMaterial(), true);
    if ((CMMaterialContents(material) & CONTENTS_COLLISION_MASK) == 0) return;
    // Subdivision works on this copy and leaves the map's patch unchanged.
    hxSurface_Patch cp(*patch);
    if (patch->GetExplicitlySubdivided()) {
        cp.SubdivideFixed(patch->GetHorzSubdivisions(), patch->GetVertSubdivisions(), false, true);
    } else {
        cp.SubdivideAdaptive(PATCH_MAX_ERROR, PATCH_MAX_ERROR, -1.0f, false);
    }
    // The negated number marks the surface as a patch, which turns off the coplanar rule in
    // ChopWindingListWithBrush.
    AddPatchPolygons(model, cp, material, -primitiveNum);
}

void hxCollisionModelManagerLocal::AddPatchPolygons(hxCollisionModelLocal* model, const hxSurface_Patch& mesh,
                                                    const hxMaterial* material, int primitiveNum) {
    const int width = mesh.GetWidth();
    const int height = mesh.GetHeight();
    if (mesh.GetNumVertices() < width * height) return;
    auto vertexPoint = [&](int index) {
        const hxDrawVert& v = mesh[index];
        return hxVec5(v.position.x, v.position.y, v.position.z, v.texCoords.x, v.texCoords.y);
    };
    for (int i = 0; i < width - 1; i++) {
        for (int j = 0; j < height - 1; j++) {
            // Corners run around the cell in a grid stored row by row. With a width of 3, the cell
            // at i = 1, j = 1 has corners 4, 5, 8 and 7.
            const int k0 = j * width + i;
            const int k1 = k0 + 1;
            const int k2 = k0 + width + 1;
            const int k3 = k0 + width;
            const hxVec3 p0 = mesh[k0].position;
            const hxVec3 p1 = mesh[k1].position;
            const hxVec3 p2 = mesh[k2].position;
            const hxVec3 p3 = mesh[k3].position;
            hxVec3 normal = (p1 - p0).Cross(p2 - p0);
            // Normalize returns the former length, so zero means that the corners are collinear or
            // coincide, as on a pinched patch edge; the other triangle is still tried.
            if (normal.Normalize() != 0.0f) {
                FixAxialNormal(normal);
                hxPlane plane(normal, -(normal * p0));
                hxFixedWinding w;
                w.SetNumPoints(3);
                w[0] = vertexPoint(k0);
                w[1] = vertexPoint(k1);
                w[2] = vertexPoint(k2);
                // A fourth corner this close to the plane of the first three makes one quad;
                // otherwise the cell splits into two triangles along the k0 to k2 diagonal.
                if (std::fabs(plane.Distance(p3)) < PATCH_FLATNESS) {
                    w.SetNumPoints(4);
                    w[3] = vertexPoint(k3);
                    PolygonFromWinding(model, w, plane, material, primitiveNum);
                    continue;
                }
                PolygonFromWinding(model, w, plane, material, primitiveNum);
            }
            normal = (p2 - p0).Cross(p3 - p0);
            if (normal.Normalize() != 0.0f) {
                hxPlane plane(normal, -(normal * p0));
                hxFixedWinding w;
                w.SetNumPoints(3);
                w[0] = vertexPoint(k0);
                w[1] = vertexPoint(k2);
                w[2] = vertexPoint(k3);
                PolygonFromWinding(model, w, plane, material, primitiveNum);
            }
        }
    }
}

void hxCollisionModelManagerLocal::EstimateCapacity(const hxMapEntity* entity, int& vertexCapacity,
                                                    int& edgeCapacity) const {
    int64_t vertices = 0;
    int64_t edges = 0;
    for (int i = 0; i < entity->GetNumPrimitives(); i++) {
        const hxMapPrimitive* prim = entity->GetPrimitive(i);
        if (prim->GetType() == hxMapPrimitive::TYPE_PATCH) {
            const hxMapPatch* patch = static_cast<const hxMapPatch*>(prim);
            const int64_t w = patch->GetWidth();
            const int64_t h = patch->GetHeight();
            vertices += w * h;
            // Counts the edges down the columns, along the rows and across the diagonals. A 3 by 3
            // grid gives 9 vertices and 6 + 5 * 2 = 16 edges. The grid is the one before
            // subdivision.
            edges += w * (h - 1) + (2 * h - 1) * (w - 1);
        } else if (prim->GetType() == hxMapPrimitive::TYPE_BRUSH) {
            const int64_t s = static_cast<const hxMapBrush*>(prim)->GetNumSides();
            // Euler's formula for a convex solid with three edges meeting at each corner: six
            // sides give 8 vertices and 12 edges.
            vertices += 2 * s - 4;
            edges += 3 * s - 6;
        }
    }
    // Only an estimate: the arrays grow when it falls short.
    vertexCapacity = static_cast<int>(std::clamp<int64_t>(vertices, 1, 1 << 24));
    // The sums are kept in 64 bits and clamped before narrowing; the lower bound of 1 gives even
    // an empty entity a usable capacity.
    edgeCapacity = static_cast<int>(std::clamp<int64_t>(edges, 1, 1 << 24));
}
