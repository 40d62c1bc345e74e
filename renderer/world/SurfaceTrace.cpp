// Surface traces: the segment's four planes give every vertex a cull code, so whole surfaces and
// single triangles are rejected before any plane arithmetic; a triangle is hit front side only,
// widened within its plane by the radius with rounded corners.
#include "renderer/world/SurfaceTrace.h"

#include "baselib/geometry/Plane.h"
#include "baselib/geometry/Winding.h"
#include "baselib/simd/Simd.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GuiSurface.h"
#include "renderer/image/Material.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/SurfaceTraceTree.h"
#include "renderer/world/TriSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

int tr_guiRecursionLevel = 0;

namespace {

// The codes of every vertex, 16-byte aligned; a small surface's stay on the stack.
class hxCullScratch {
public:
    explicit hxCullScratch(int n) {
        if (n <= LOCAL) {
            codes = local;
        } else {
            heap.reset(static_cast<uint8_t*>(std::aligned_alloc(16, (static_cast<size_t>(n) + 15) & ~size_t(15))));
            codes = heap.get();
        }
    }
    uint8_t* codes = nullptr;

private:
    static constexpr int LOCAL = 4096;
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    alignas(16) uint8_t local[LOCAL];
    std::unique_ptr<uint8_t, Free> heap;
};

bool Rejected(uint8_t c) { return ((c ^ (c >> 4)) & 3) != 0 || ((c ^ (c >> 1)) & 4) != 0; }

hxVec3 VertexPosition(const hxTriangleSurface* tri, int v) {
    if (tri->meshSource != nullptr && tri->skinnedPositions != nullptr) {
        const hxVec4& p = tri->skinnedPositions[v];
        return hxVec3(p.x, p.y, p.z);
    }
    return tri->verts[v].position;
}

}  // namespace

void R_TracePlanes(const hxVec3& start, const hxVec3& end, hxPlane planes[4]) {
    hxVec3 d = end - start;
    if (d.Length() != 0.0f) d.Normalize();
    const float xy = d.x * d.x + d.y * d.y;
    hxVec3 a = xy == 0.0f ? hxVec3(1.0f, 0.0f, 0.0f) : hxVec3(-d.y, d.x, 0.0f) * (1.0f / std::sqrt(xy));
    const hxVec3 b = a.Cross(d);
    planes[0] = hxPlane(a, -(a * start));
    planes[1] = hxPlane(b, -(b * start));
    planes[2] = hxPlane(d, -(d * start));
    planes[3] = hxPlane(-d, d * end);
}

namespace {

// Sides by sign bit, as the vector processor's cull gives them (-0.0 is behind), so that the
// tree's codes and the skinned positions' agree with the plain surface's.
inline uint8_t CullCode(const hxVec3& p, float radius, const hxPlane planes[4]) {
    uint8_t code = 0;
    for (int k = 0; k < 4; k++) {
        const float dist = planes[k].Distance(p);
        if (!std::signbit(dist + radius)) code |= static_cast<uint8_t>(1 << k);
        if (std::signbit(dist - radius)) code |= static_cast<uint8_t>(1 << (k + 4));
    }
    return code;
}

}  // namespace

uint8_t R_TraceCullCode(const hxVec3& p, float radius, const hxPlane planes[4]) { return CullCode(p, radius, planes); }

namespace {

struct hxTraceSegment {
    hxVec3 start, end, delta;
    float radius, r2;
    const hxPlane* planes;
};

// Where the segment crosses the triangle's plane from its front, or -1 when it does not or not
// nearer than best (as near counts when acceptEqual says the triangle comes first in index order).
float PlaneFraction(const hxTraceSegment& seg, const hxPlane& plane, float best, bool acceptEqual) {
    const float s1 = plane.Distance(seg.start), s2 = plane.Distance(seg.end);
    if (!(s1 > s2) || s1 < 0.0f || s2 > 0.0f) return -1.0f;
    const float f = s1 / (s1 - s2);
    if (f < 0.0f || (!(f < best) && !(acceptEqual && f == best))) return -1.0f;
    return f;
}

// Whether the plane's crossing at f lies on the triangle widened by the radius.
bool InsideCorners(const hxTraceSegment& seg, const hxVec3 q[3], const hxPlane& plane, float f) {
    const hxVec3 p = seg.start + seg.delta * f;
    const hxVec3 n = plane.Normal();
    for (int k = 0; k < 3; k++) {
        const hxVec3& A = q[k];
        const hxVec3& B = q[(k + 1) % 3];
        const hxVec3& Q = q[(k + 2) % 3];
        const hxVec3 u = A - p, v = B - p;
        const hxVec3 x = u.Cross(v);
        if (x * n <= 0.0f) continue;
        if (seg.r2 <= 0.0f) return false;
        const hxVec3 e = A - B;
        const float e2 = e * e;
        if (e2 * seg.r2 < x * x) return false;
        const float te = e * u;
        if (te < 0.0f) {
            if ((A - Q) * u < 0.0f && u * u > seg.r2) return false;
        } else if (te > e2) {
            if ((B - Q) * v < 0.0f && v * v > seg.r2) return false;
        }
    }
    return true;
}

// Where the segment hits the triangle of corners q and codes, or -1 when it misses.
float HitCorners(const hxTraceSegment& seg, const hxVec3 q[3], const hxPlane& plane, uint8_t codes, float best,
                 bool acceptEqual) {
    if (Rejected(codes)) return -1.0f;
    const float f = PlaneFraction(seg, plane, best, acceptEqual);
    if (f < 0.0f || !InsideCorners(seg, q, plane, f)) return -1.0f;
    return f;
}

float HitTriangle(const hxTraceSegment& seg, const hxTriangleSurface* tri, int t, uint8_t codes, float best,
                  bool acceptEqual) {
    const int32_t* idx = tri->indexes + 3 * t;
    const hxVec3 q[3] = {tri->verts[idx[0]].position, tri->verts[idx[1]].position, tri->verts[idx[2]].position};
    return HitCorners(seg, q, tri->triPlanes[t], codes, best, acceptEqual);
}

void RecordHit(hxLocalTrace& hit, const hxTraceSegment& seg, hxTriangleSurface* tri, int t, float f,
               const hxMaterial* material) {
    const int32_t* idx = tri->indexes + 3 * t;
    hit.fraction = f;
    hit.point = seg.start + seg.delta * f;
    hit.normal = tri->triPlanes[t].Normal();
    for (int k = 0; k < 3; k++) hit.triIndexes[k] = idx[k];
    hit.materialType = R_SurfaceMaterialTypeAtPoint(material, tri, t, hit.point);
}

uint8_t TriangleCodes(const hxTraceSegment& seg, const hxTriangleSurface* tri, int t) {
    const int32_t* idx = tri->indexes + 3 * t;
    return static_cast<uint8_t>(CullCode(tri->verts[idx[0]].position, seg.radius, seg.planes) |
                                CullCode(tri->verts[idx[1]].position, seg.radius, seg.planes) |
                                CullCode(tri->verts[idx[2]].position, seg.radius, seg.planes));
}

// The cull-code bits the whole-surface rejection reads: planes 0 and 1 both ways, 2 and 3 one way.
constexpr uint8_t REJECTION_BITS = 0x3f;

// The cull-code bits some point of the box may have, widened by margin so rounding never hides
// one: a box is passed over only when its points can add no bit still missing.
uint8_t PossibleCodes(const hxTraceTreeNode& node, const hxTraceSegment& seg, float margin) {
    uint8_t code = 0;
    for (int k = 0; k < 4; k++) {
        const hxPlane& plane = seg.planes[k];
        float lo = plane[3], hi = plane[3];
        for (int axis = 0; axis < 3; axis++) {
            const float a = plane[axis] * node.mins[axis], b = plane[axis] * node.maxs[axis];
            lo += std::min(a, b);
            hi += std::max(a, b);
        }
        if (hi + seg.radius + margin >= 0.0f) code |= static_cast<uint8_t>(1 << k);
        if (lo - seg.radius - margin < 0.0f) code |= static_cast<uint8_t>(1 << (k + 4));
    }
    return code;
}

// The rejection bits of the OR of every vertex's code, found from the tree: exact, since every
// vertex that could add a bit is looked at.
uint8_t TreeSurfaceCodes(const hxSurfaceTraceTree& tree, const hxTriangleSurface* tri, const hxTraceSegment& seg,
                         float margin) {
    uint8_t all = 0;
    for (int32_t v : tree.looseVerts) all |= R_TraceCullCode(tri->verts[v].position, seg.radius, seg.planes);
    // First one descent per missing bit toward the child reaching furthest that way: it nearly
    // always finds the bit in one leaf. The walk below completes whatever it did not find.
    if (!tree.nodes.empty()) {
        for (int bit = 0; bit < 6; bit++) {
            if ((all >> bit) & 1) continue;
            const hxPlane& plane = seg.planes[bit & 3];
            const float sign = bit < 4 ? 1.0f : -1.0f;
            auto reach = [&](const hxTraceTreeNode& node) {
                float r = sign * plane[3];
                for (int axis = 0; axis < 3; axis++) {
                    r += std::max(sign * plane[axis] * node.mins[axis], sign * plane[axis] * node.maxs[axis]);
                }
                return r;
            };
            int32_t n = 0;
            while (tree.nodes[size_t(n)].count == 0) {
                const int32_t left = n + 1, right = tree.nodes[size_t(n)].first;
                n = reach(tree.nodes[size_t(left)]) >= reach(tree.nodes[size_t(right)]) ? left : right;
            }
            const hxTraceTreeNode& leaf = tree.nodes[size_t(n)];
            for (int i = leaf.first; i < leaf.first + leaf.count; i++) all |= TriangleCodes(seg, tri, tree.order[size_t(i)]);
        }
    }
    // Median splits keep the depth below 32, and each level adds at most one entry.
    int32_t stack[128];
    int depth = 0;
    if (!tree.nodes.empty()) stack[depth++] = 0;
    while (depth > 0 && (all & REJECTION_BITS) != REJECTION_BITS) {
        const int32_t n = stack[--depth];
        const hxTraceTreeNode& node = tree.nodes[size_t(n)];
        if ((PossibleCodes(node, seg, margin) & REJECTION_BITS & ~all) == 0) continue;
        if (node.count > 0) {
            for (int i = node.first; i < node.first + node.count; i++) {
                all |= TriangleCodes(seg, tri, tree.order[size_t(i)]);
            }
            continue;
        }
        stack[depth++] = node.first;
        stack[depth++] = n + 1;
    }
    return all;
}

// The part of [0, limit] in which the segment lies inside the box grown by g; false when none.
// inverse holds 1 / delta per axis, 0 where the segment barely moves along it: such an axis is
// tested by the start alone, which the margin covers.
bool SegmentEntersBox(const hxTraceTreeNode& node, const hxTraceSegment& seg, const float inverse[3], float g, float limit,
                      float& enter) {
    float lo = 0.0f, hi = limit;
    bool outside = false;
    for (int axis = 0; axis < 3; axis++) {
        const float s = seg.start[axis];
        const float mins = node.mins[axis] - g, maxs = node.maxs[axis] + g;
        const float inv = inverse[axis];
        if (inv == 0.0f) {
            outside |= s < mins || s > maxs;
            continue;
        }
        const float t0 = (mins - s) * inv, t1 = (maxs - s) * inv;
        lo = std::max(lo, std::min(t0, t1));
        hi = std::min(hi, std::max(t0, t1));
    }
    enter = lo;
    return !outside && lo <= hi;
}

// The nearest hit over the tree's triangles, ties going to the lowest triangle number, as the
// plain loop in index order finds it.
void TreeTrace(const hxSurfaceTraceTree& tree, hxTriangleSurface* tri, const hxTraceSegment& seg, float margin,
               const hxMaterial* material, hxLocalTrace& hit) {
    struct Entry {
        int32_t node;
        float enter;
    };
    Entry stack[128];
    int depth = 0;
    float best = 1.0f;
    int bestTri = -1;
    // A widened hit lies within the radius of its triangle; twice it leaves room for the corners.
    const float g = 2.0f * seg.radius + margin;
    float inverse[3];
    for (int axis = 0; axis < 3; axis++) inverse[axis] = std::fabs(seg.delta[axis]) < 1e-20f ? 0.0f : 1.0f / seg.delta[axis];
    float enter = 0.0f;
    if (tree.nodes.empty() || !SegmentEntersBox(tree.nodes[0], seg, inverse, g, best, enter)) return;
    stack[depth++] = {0, enter};
    while (depth > 0) {
        const Entry e = stack[--depth];
        if (e.enter > best) continue;
        const hxTraceTreeNode& node = tree.nodes[size_t(e.node)];
        if (node.count > 0) {
            for (int i = node.first; i < node.first + node.count; i++) {
                const int t = tree.order[size_t(i)];
                // The same three tests as the plain loop, in the order that rejects soonest: most
                // triangles near a segment are not crossed nearer than the best hit, and of the
                // rest most are crossed outside their corners.
                const float f = PlaneFraction(seg, tri->triPlanes[t], best, t < bestTri);
                if (f < 0.0f) continue;
                const int32_t* idx = tri->indexes + 3 * t;
                const hxVec3 q[3] = {tri->verts[idx[0]].position, tri->verts[idx[1]].position, tri->verts[idx[2]].position};
                if (!InsideCorners(seg, q, tri->triPlanes[t], f) || Rejected(TriangleCodes(seg, tri, t))) continue;
                best = f;
                bestTri = t;
            }
            continue;
        }
        const int32_t children[2] = {e.node + 1, node.first};
        float enters[2];
        bool reached[2];
        for (int c = 0; c < 2; c++) {
            reached[c] = SegmentEntersBox(tree.nodes[size_t(children[c])], seg, inverse, g, best, enters[c]);
        }
        // The nearer child goes on top so it is searched first.
        const int nearer = reached[0] && reached[1] ? (enters[1] < enters[0] ? 1 : 0) : (reached[0] ? 0 : 1);
        const int farther = 1 - nearer;
        if (reached[farther]) stack[depth++] = {children[farther], enters[farther]};
        if (reached[nearer]) stack[depth++] = {children[nearer], enters[nearer]};
    }
    if (bestTri >= 0) RecordHit(hit, seg, tri, bestTri, best, material);
}

}  // namespace

hxLocalTrace R_LocalSurfaceTrace(const hxVec3& start, const hxVec3& end, float radius, hxTriangleSurface* tri,
                                 const hxMaterial* material) {
    hxLocalTrace hit;
    if (tri == nullptr || tri->numVerts <= 0 || tri->numIndexes < 3) return hit;
    hxPlane planes[4];
    R_TracePlanes(start, end, planes);
    const hxTraceSegment seg{start, end, end - start, radius, radius * radius, planes};
    const int numTris = tri->numIndexes / 3;

    // A tree is kept only while the arrays and planes it was built beside stay as they were.
    if (tri->traceTree != nullptr && (!tri->planesValid || tri->triPlanes == nullptr || !R_SurfaceTraceTreeMatches(tri->traceTree, tri))) {
        R_FreeSurfaceTraceTree(tri);
    }
    if (tri->traceTree != nullptr) {
        const hxSurfaceTraceTree& tree = *tri->traceTree;
        float scale = tree.extent;
        for (int axis = 0; axis < 3; axis++) scale = std::max({scale, std::fabs(start[axis]), std::fabs(end[axis])});
        // Far above the rounding of points, distances and the hit point at this scale.
        const float margin = 1e-4f * (1.0f + std::fabs(radius) + scale);
        // With a radius of 0 or more a hit triangle's codes are a part of the surface's that
        // passes the same rejection, so a hit needs no whole-surface test; a miss still makes it
        // for the statistics, which count only surfaces not rejected.
        if (radius >= 0.0f) {
            TreeTrace(tree, tri, seg, margin, material, hit);
            if (hit.fraction < 1.0f || !Rejected(TreeSurfaceCodes(tree, tri, seg, margin))) backEnd.pc.c_traceTestedPolys += numTris;
            return hit;
        }
        if (Rejected(TreeSurfaceCodes(tree, tri, seg, margin))) return hit;
        TreeTrace(tree, tri, seg, margin, material, hit);
        backEnd.pc.c_traceTestedPolys += numTris;
        return hit;
    }

    hxCullScratch scratch(tri->numVerts);
    uint8_t* codes = scratch.codes;
    uint8_t all = 0;
    if (tri->meshSource != nullptr && tri->skinnedPositions != nullptr) {
        for (int v = 0; v < tri->numVerts; v++) {
            codes[v] = R_TraceCullCode(VertexPosition(tri, v), radius, planes);
            all |= codes[v];
        }
    } else {
        activeSIMD->TracePointCull(codes, all, radius, planes, tri->verts, tri->numVerts);
    }
    if (Rejected(all)) return hit;
    if (tri->triPlanes == nullptr || !tri->planesValid) R_DeriveSurfacePlanes(tri);
    if (tri->triPlanes == nullptr) return hit;
    // A skinned mesh's batches trace their own triangles over the posed positions.
    if (tri->meshSource != nullptr) {
        if (tri->skinnedPositions != nullptr) {
            tri->meshSource->LocalTrace(hit, start, end, radius, codes, tri->triPlanes, tri->skinnedPositions, material);
        }
        backEnd.pc.c_traceTestedPolys += numTris;
        return hit;
    }

    // A large surface traced again and again gets its tree; this trace already uses it.
    if (numTris >= TRACE_TREE_MIN_TRIANGLES && ++tri->tracesWithoutTree > TRACE_TREE_AFTER_TRACES) {
        tri->traceTree = R_BuildSurfaceTraceTree(tri);
        float scale = tri->traceTree->extent;
        for (int axis = 0; axis < 3; axis++) scale = std::max({scale, std::fabs(start[axis]), std::fabs(end[axis])});
        TreeTrace(*tri->traceTree, tri, seg, 1e-4f * (1.0f + scale + radius), material, hit);
        backEnd.pc.c_traceTestedPolys += numTris;
        return hit;
    }

    for (int t = 0; t < numTris; t++) {
        const int32_t* idx = tri->indexes + 3 * t;
        const uint8_t c = static_cast<uint8_t>(codes[idx[0]] | codes[idx[1]] | codes[idx[2]]);
        const float f = HitTriangle(seg, tri, t, c, hit.fraction, false);
        if (f >= 0.0f) RecordHit(hit, seg, tri, t, f, material);
    }
    backEnd.pc.c_traceTestedPolys += numTris;
    return hit;
}

float R_TraceTriangle(const hxVec3& start, const hxVec3& end, float radius, const hxVec3 corners[3],
                      const hxPlane& plane, uint8_t codes, float best) {
    hxPlane planes[4];
    R_TracePlanes(start, end, planes);
    const hxTraceSegment seg{start, end, end - start, radius, radius * radius, planes};
    return HitCorners(seg, corners, plane, codes, best, false);
}

const wzDeclMatType* R_SurfaceMaterialTypeAtPoint(const hxMaterial* material, const hxTriangleSurface* tri, int triangle,
                                                  const hxVec3& point) {
    if (material == nullptr) return nullptr;
    if (!material->HasMaterialTypeMap() || tri->triPlanes == nullptr) return material->GetMaterialType();
    const hxVec3 n = tri->triPlanes[triangle].Normal();
    const hxDrawVert* v[3] = {&tri->verts[tri->indexes[3 * triangle]], &tri->verts[tri->indexes[3 * triangle + 1]],
                              &tri->verts[tri->indexes[3 * triangle + 2]]};
    // Twice the signed areas against the plane's normal: the whole triangle's and each corner's.
    const float area = (v[1]->position - v[0]->position).Cross(v[2]->position - v[0]->position) * n;
    if (area == 0.0f) return material->GetMaterialType();
    const float w0 = (v[1]->position - point).Cross(v[2]->position - point) * n / area;
    const float w1 = (v[2]->position - point).Cross(v[0]->position - point) * n / area;
    const float w2 = 1.0f - w0 - w1;
    float st[2] = {w0 * v[0]->texCoords.x + w1 * v[1]->texCoords.x + w2 * v[2]->texCoords.x, w0 * v[0]->texCoords.y + w1 * v[1]->texCoords.y + w2 * v[2]->texCoords.y};
    return material->MaterialTypeAtTexCoord(st);
}

bool R_SkipFacingTest() { return tr_guiRecursionLevel != 0 || R_GuiNestingLevel() != 0; }

void R_AddTriangleToScreenBounds(const hxVec3& q1, const hxVec3& q2, const hxVec3& q3, const float* modelMatrix,
                                 const hxViewDef& view, hxBounds& ndc) {
    hxFixedWinding w;
    w.SetNumPoints(3);
    const hxVec3* corners[3] = {&q1, &q2, &q3};
    for (int k = 0; k < 3; k++) {
        hxVec3 world;
        R_ModelPointToWorld(modelMatrix, *corners[k], world);
        w[k] = hxVec5(world.x, world.y, world.z, 0.0f, 0.0f);
    }
    for (int k = 0; k < 4; k++) {
        const hxPlane& f = view.frustum[k];
        if (!w.ClipSelf(hxPlane(-f.a, -f.b, -f.c, -f.d), 0.1f, false)) return;
    }
    for (int k = 0; k < w.GetNumPoints(); k++) {
        hxVec3 device;
        R_ProjectToDeviceCoords(view.worldSpace.modelViewMatrix, view.projectionMatrix, w[k].ToVec3(), device);
        for (int axis = 0; axis < 3; axis++) {
            if (device[axis] < ndc[0][axis]) ndc[0][axis] = device[axis];
            if (device[axis] > ndc[1][axis]) ndc[1][axis] = device[axis];
        }
    }
}

bool R_CullSurfaceToScreen(const hxDrawSurf* surf, hxBounds& ndc) {
    ndc[0] = hxVec3(1e30f, 1e30f, 1e30f);
    ndc[1] = hxVec3(-1e30f, -1e30f, -1e30f);
    const hxViewDef* view = tr.viewDef;
    const hxTriangleSurface* tri = surf->geo;
    const hxViewEntity* space = surf->space;
    if (view == nullptr || tri == nullptr || space == nullptr) return true;
    // A mesh surface whose positions could not be read in place has nothing to place on screen.
    if (tri->skinnedPositions == nullptr && tri->verts == nullptr) return true;
    uint8_t andCode = 0xff;
    for (int i = 0; i < tri->numVerts; i++) {
        const hxVec3 p = tri->skinnedPositions != nullptr ? hxVec3(tri->skinnedPositions[i].x, tri->skinnedPositions[i].y,
                                                                   tri->skinnedPositions[i].z)
                                                          : tri->verts[i].position;
        hxVec4 eye, clip;
        R_ModelPointToClip(p, space->modelViewMatrix, view->projectionMatrix, eye, clip);
        uint8_t code = 0;
        if (clip.x >= clip.w) code |= 1;
        else if (clip.x <= -clip.w) code |= 2;
        if (clip.y >= clip.w) code |= 4;
        else if (clip.y <= -clip.w) code |= 8;
        if (clip.z >= clip.w) code |= 16;
        else if (clip.z <= -clip.w) code |= 32;
        andCode &= code;
    }
    if (andCode != 0) return true;
    hxVec3 local;
    R_WorldPointToModel(space->modelMatrix, view->renderView.viewOrigin, local);
    if (tri->skinnedPositions != nullptr) {
        // A posed mesh walks its own batches; one triangle facing away culls it as below.
        if (tri->meshSource != nullptr &&
            tri->meshSource->AddToScreenRect(ndc, tri->skinnedPositions, local, space->modelMatrix, *view)) {
            return true;
        }
        return ndc[1].x < ndc[0].x;
    }
    const bool facingTest = !R_SkipFacingTest();
    for (int t = 0; 3 * t + 2 < tri->numIndexes; t++) {
        const hxVec3& q1 = tri->verts[tri->indexes[3 * t]].position;
        const hxVec3& q2 = tri->verts[tri->indexes[3 * t + 1]].position;
        const hxVec3& q3 = tri->verts[tri->indexes[3 * t + 2]].position;
        if (facingTest) {
            const hxVec3 n = (q3 - q1).Cross(q2 - q1);
            if (n * (q1 - local) >= 0.0f) return true;
        }
        R_AddTriangleToScreenBounds(q1, q2, q3, space->modelMatrix, *view, ndc);
    }
    return ndc[1].x < ndc[0].x;
}
