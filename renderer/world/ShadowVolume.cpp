// The shadow-volume builder: shadow frustums of a light and, per frustum, the clipped front caps,
// the rear caps on its projection plane and the silhouette quads of a surface, in static buffers
// reused by every call (main thread only) and copied into the new surface at the end.
#include "renderer/world/ShadowVolume.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/Tools.h"
#include "renderer/RenderDefs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/TurboShadow.h"

#include <cmath>
#include <cstring>
#include <vector>

extern hxCVar r_shadows;
extern hxCVar r_useTurboShadow;
extern hxCVar r_useShadowVertexProgram;

namespace {

// Half-width of the band around a plane that counts as on it, in the distance units of a
// normalised plane. The bounds tests, vertex bits, segment clipping and triangle clipping share
// this value, so a vertex judged inside by one step is not cut by another.
constexpr float kClip = 0.1f;

// The builder's buffers and counts, shared by every call.
struct Builder {
    // Vertices are stored in pairs: an even slot holds a point on the surface and the odd slot
    // after it holds that point's projection. Index code therefore reaches the far point of s as s
    // + 1, and code in this builder must add vertices in multiples of two.
    hxVec4 verts[MAX_SHADOW_VERTS];
    int32_t indexes[MAX_SHADOW_INDEXES];
    // Two vertex indexes for each edge made by clipping, refilled for each frustum.
    int32_t clipEdges[2 * MAX_CLIP_SIL_EDGES];
    // The index span of one frustum: front caps up to rearCapStart, rear caps up to silStart,
    // silhouette quads up to end.
    struct Range {
        int32_t frontCapStart, rearCapStart, silStart, end;
    } ranges[6];
    int32_t numRanges;
    int32_t numVerts;
    int32_t numIndexes;
    int32_t numClipEdges;
    // Set when a buffer is full. R_CreateShadowVolume then drops the whole volume, so a partly
    // built one is not handed out.
    bool overflowed;
    // Surface vertex to its even slot in verts, or -1 while it has none. It is reset for each
    // frustum, because a vertex needs a separate projection on each frustum's plane.
    std::vector<int32_t> remap;
    // Bits 0 to 5 say that the vertex is less than kClip in front of plane j, bits 6 to 11 that it
    // is more than -kClip from it. A vertex within the band has both bits of that plane.
    std::vector<uint16_t> cullBits;
    // One flag per triangle that left a front cap, plus a last entry that stays 0. Silhouette
    // edges may use the triangle count as a triangle index, and that entry makes the absent side
    // non-casting.
    std::vector<uint8_t> casting;
};
// Allocated on first use and then kept, so the large arrays stay off the stack and the vectors
// keep their capacity between calls.
Builder& Shared() {
    static Builder* builder = new Builder();
    return *builder;
}

// The offset is computed after normalising, so that Distance gives true lengths comparable with
// kClip. For example, normal (0, 0, 2) through (1, 2, 5) becomes (0, 0, 1) with d = -5.
hxPlane PlaneThrough(const hxVec3& normalIn, const hxVec3& point) {
    hxPlane plane(normalIn, 0.0f);
    plane.Normalize();
    plane.d = -(plane.a * point.x + plane.b * point.y + plane.c * point.z);
    return plane;
}


// Ordering of two shadow vertices, so that an edge's quad is split the same way from both sides.
float PointOrder(const hxVec4& v) { return v.x + 127.0f * v.y + 1023.0f * v.z; }

// Checks space without reserving it; the caller advances the counts itself. Filling a buffer
// exactly to its limit is allowed.
bool Room(Builder& b, int32_t verts, int32_t indexes) {
    if (b.numVerts + verts > MAX_SHADOW_VERTS || b.numIndexes + indexes > MAX_SHADOW_INDEXES) {
        b.overflowed = true;
        return false;
    }
    return true;
}

// Joins the edge s1-s2 to its projection with two triangles; the caller must have secured six
// indexes. The diagonal runs from the near point of the vertex with the greater order to the
// projection of the lesser one, whichever way the edge is given. With s1 = 10 at (0, 0, 0), s2 =
// 12 at (1, 0, 0) and secondCasts false, the output is 10, 12, 11 and 12, 13, 11.
void AddQuad(Builder& b, int32_t s1, int32_t s2, bool secondCasts) {
    const bool ordered = PointOrder(b.verts[s1]) < PointOrder(b.verts[s2]);
    int32_t* out = b.indexes + b.numIndexes;
    // The side on which the casting triangle lies decides the winding, so these two orders are the
    // reverse of the ones below.
    if (secondCasts) {
        const int32_t a[6] = {s1, s1 + 1, s2, s2, s1 + 1, s2 + 1};
        const int32_t c[6] = {s1, s2 + 1, s2, s1, s1 + 1, s2 + 1};
        std::memcpy(out, ordered ? a : c, sizeof(a));
    } else {
        const int32_t a[6] = {s1, s2, s1 + 1, s2, s2 + 1, s1 + 1};
        const int32_t c[6] = {s1, s2, s2 + 1, s1, s2 + 1, s1 + 1};
        std::memcpy(out, ordered ? a : c, sizeof(a));
    }
    b.numIndexes += 6;
}

// Clips a segment to the six planes; false when nothing of it is left.
bool ClipSegment(const hxPlane* planes, hxVec3& p1, hxVec3& p2) {
    for (int32_t j = 0; j < 6; j++) {
        const float d1 = planes[j].Distance(p1);
        const float d2 = planes[j].Distance(p2);
        // An end point less than kClip behind the plane is tolerated and stays where it is.
        if (d1 > -kClip && d2 > -kClip) continue;
        // One end is behind and the other does not reach clearly in front, so only a sliver within
        // the band could remain. Past this test the distances have opposite signs and differ by at
        // least 2 * kClip, which keeps the division below well away from zero.
        if ((d1 <= -kClip && d2 < kClip) || (d2 <= -kClip && d1 < kClip)) return false;
        // With d1 = -1 and d2 = 3 the fraction is -1 / -4 = 0.25, and p1 moves a quarter of the
        // way towards p2.
        const hxVec3 moved = p1 + (p2 - p1) * (d1 / (d1 - d2));
        if (d1 < 0.0f) p1 = moved;
        else p2 = moved;
    }
    return true;
}

// Clips the triangle to the planes its vertices are behind and adds the remaining polygon's fan
// and, with clipped planes, its edges on a plane; true when a polygon remained.
bool ClipTriangle(Builder& b, const hxPlane* planes, uint32_t planeBits, const hxVec3& a, const hxVec3& c1,
                  const hxVec3& c2, bool makeClippedPlanes) {
    // Cutting a convex polygon with a plane adds at most one corner, so six planes turn a triangle
    // into nine corners at most, well within this size.
    constexpr int32_t kMax = 20;
    hxVec3 points[2][kMax];
    // Flag k belongs to the edge from point k to point k + 1 and says that the edge runs along a
    // clipping plane.
    bool onPlane[2][kMax];
    int32_t count[2] = {3, 0};
    points[0][0] = a;
    points[0][1] = c1;
    points[0][2] = c2;
    onPlane[0][0] = onPlane[0][1] = onPlane[0][2] = false;
    int32_t cur = 0;
    for (int32_t j = 0; j < 6; j++) {
        if ((planeBits & (1u << j)) == 0) continue;
        const int32_t n = count[cur];
        float dist[kMax + 1];
        int32_t side[kMax + 1];   // 0 front, 1 back, 2 on
        bool anyFront = false, anyBack = false;
        for (int32_t k = 0; k < n; k++) {
            dist[k] = planes[j].Distance(points[cur][k]);
            side[k] = dist[k] > kClip ? 0 : dist[k] < -kClip ? 1 : 2;
            anyFront |= side[k] == 0;
            anyBack |= side[k] == 1;
        }
        // A polygon that touches the plane or lies behind it, with no corner clearly in front, is
        // dropped as a whole.
        if (!anyFront) return false;
        if (!anyBack) continue;
        const int32_t next = cur ^ 1;
        int32_t m = 0;
        // Walks the edges and writes the kept part into the other buffer. If corners 0 and 1 are
        // in front and 2 is behind, the result has four points: 0, 1, the crossing on 1-2 and the
        // crossing on 2-0. The edge between the two crossings is the one flagged as on the plane.
        for (int32_t k = 0; k < n; k++) {
            const int32_t k1 = (k + 1) % n;
            if (m + 2 > kMax) return false;
            if (side[k] != 1) {
                points[next][m] = points[cur][k];
                // A kept corner on the plane whose successor is behind starts the new edge along
                // the plane; otherwise the edge keeps its earlier flag.
                onPlane[next][m] = (side[k] == 2 && side[k1] == 1) ? true : onPlane[cur][k];
                m++;
            }
            if ((side[k] == 0 && side[k1] == 1) || (side[k] == 1 && side[k1] == 0)) {
                const float t = dist[k] / (dist[k] - dist[k1]);
                points[next][m] = points[cur][k] + (points[cur][k1] - points[cur][k]) * t;
                // Leaving the front side starts an edge along the plane. Coming back continues the
                // original edge, so its flag is inherited.
                onPlane[next][m] = side[k1] == 1 ? true : onPlane[cur][k];
                m++;
            }
        }
        count[next] = m;
        cur = next;
        if (m == 0) return false;
    }
    const int32_t n = count[cur];
    if (n < 3) return false;
    // Each corner needs a pair of slots and the fan has n - 2 triangles: five corners take 10
    // vertices and 9 indexes. The false returned here also means a full buffer, which is why the
    // caller checks overflowed afterwards.
    if (!Room(b, 2 * n, 3 * n - 6)) return false;
    const int32_t base = b.numVerts;
    for (int32_t k = 0; k < n; k++) {
        const hxVec3& p = points[cur][k];
        // Only the even slot is filled; ProjectShadowVerts writes the odd one later.
        b.verts[base + 2 * k].Set(p.x, p.y, p.z, 1.0f);
    }
    b.numVerts += 2 * n;
    // The fan is wound against the polygon: front caps face away from the light.
    for (int32_t k = 0; k + 2 < n; k++) {
        b.indexes[b.numIndexes++] = base + 2 * (k + 2);
        b.indexes[b.numIndexes++] = base + 2 * (k + 1);
        b.indexes[b.numIndexes++] = base;
    }
    if (makeClippedPlanes) {
        for (int32_t k = 0; k < n; k++) {
            if (!onPlane[cur][k] || b.numClipEdges >= MAX_CLIP_SIL_EDGES) continue;
            b.clipEdges[2 * b.numClipEdges] = base + 2 * k;
            // The last corner's edge closes the polygon back to its first vertex.
            b.clipEdges[2 * b.numClipEdges + 1] = k + 1 < n ? base + 2 * k + 2 : base;
            b.numClipEdges++;
        }
    }
    return true;
}

// Needs the final casting flags and the remap of the same frustum, so it runs after all front caps
// are made.
void AddSilEdges(Builder& b, const hxTriangleSurface* tri, const hxPlane* planes, const uint8_t* casting) {
    const int32_t triangles = tri->numIndexes / 3;
    for (int32_t e = 0; e < tri->numSilEdges; e++) {
        const hxSilEdge& edge = tri->silEdges[e];
        if (edge.tri1 < 0 || edge.tri1 > triangles || edge.tri2 < 0 || edge.tri2 > triangles) {
            hxLib::commonService->Error("Bad sil planes");
            return;
        }
        // An edge is on the silhouette only when exactly one of its two triangles casts. Between
        // two casting triangles it is interior, and between two others there is nothing to close.
        if (casting[edge.tri1] == casting[edge.tri2]) continue;
        if (edge.vert1 < 0 || edge.vert1 >= tri->numVerts || edge.vert2 < 0 || edge.vert2 >= tri->numVerts) continue;
        const uint16_t c1 = b.cullBits[static_cast<size_t>(edge.vert1)];
        const uint16_t c2 = b.cullBits[static_cast<size_t>(edge.vert2)];
        // Both behind one plane: nothing of the edge is in the frustum.
        if (((c1 | c2) & 0xfc0) != 0xfc0) continue;
        int32_t s1 = 0, s2 = 0;
        // Both ends are clearly inside all six planes, so the cap's own vertices are reused. They
        // exist because the casting triangle at this edge registered its inside corners in remap,
        // even if it was clipped itself.
        if ((c1 & 0xfc0) == 0xfc0 && (c2 & 0xfc0) == 0xfc0 && (c1 & 0x3f) == 0 && (c2 & 0x3f) == 0) {
            s1 = b.remap[static_cast<size_t>(edge.vert1)];
            s2 = b.remap[static_cast<size_t>(edge.vert2)];
            if (s1 < 0 || s2 < 0) {
                hxLib::commonService->Error("R_AddSilEdges: bad remap[]");
                return;
            }
        } else {
            // Space for two pairs is checked before clipping; if the segment turns out to be
            // empty, the counts have not moved.
            if (!Room(b, 4, 0)) return;
            hxVec3 p1 = tri->verts[edge.vert1].position;
            hxVec3 p2 = tri->verts[edge.vert2].position;
            if (!ClipSegment(planes, p1, p2)) continue;
            s1 = b.numVerts;
            s2 = b.numVerts + 2;
            b.verts[s1].Set(p1.x, p1.y, p1.z, 1.0f);
            b.verts[s2].Set(p2.x, p2.y, p2.z, 1.0f);
            b.numVerts += 4;
        }
        if (!Room(b, 0, 6)) return;
        AddQuad(b, s1, s2, casting[edge.tri2] != 0);
    }
}

// Fills the odd slot of each pair from first onwards with the point where the ray from the light
// through the even vertex meets the plane. For a light at (0, 0, 10) and the plane z = 0, the
// vertex (1, 0, 5) gives w = 5 and lands at (2, 0, 0).
void ProjectShadowVerts(Builder& b, int32_t first, const hxVec3& origin, const hxPlane& plane) {
    float m[16];
    tr.BuildPlanarShadowMatrix(origin, plane, m);
    for (int32_t i = first; i < b.numVerts; i += 2) {
        hxVec4& v = b.verts[i];
        v.w = 1.0f;
        const float w = v.x * m[12] + v.y * m[13] + v.z * m[14] + m[15];
        // w is zero when the vertex is as far from the plane as the light, so the ray runs
        // parallel to it and never meets it. The vertex then stands in for its own projection.
        if (w == 0.0f) {
            b.verts[i + 1] = v;
            continue;
        }
        const float inv = 1.0f / w;
        b.verts[i + 1].Set((v.x * m[0] + v.y * m[1] + v.z * m[2] + m[3]) * inv,
                           (v.x * m[4] + v.y * m[5] + v.z * m[6] + m[7]) * inv,
                           (v.x * m[8] + v.y * m[9] + v.z * m[10] + m[11]) * inv, 1.0f);
    }
}

// Appends one frustum's part to the builder. The planes must be in model space with their inside
// on the positive side, and planes[5] is the one projected onto. It can return early with
// overflowed set, or without a range when nothing casts here.
void ShadowVolumeInFrustum(Builder& b, const hxTriangleSurface* tri, const hxVec3& origin, const hxPlane* planes,
                           bool makeClippedPlanes, bool optimize, const uint8_t* facing) {
    const int32_t numVerts = tri->numVerts;
    const int32_t triangles = tri->numIndexes / 3;
    b.remap.assign(static_cast<size_t>(numVerts), -1);
    b.cullBits.assign(static_cast<size_t>(numVerts), 0);
    b.casting.assign(static_cast<size_t>(triangles) + 1, 0);
    uint16_t frontBits = 0;
    for (int32_t j = 0; j < 6; j++) {
        // The surface's bounds wholly in front of the plane: every vertex is.
        const hxVec3 nearest((planes[j].a >= 0.0f ? tri->bounds[0].x : tri->bounds[1].x),
                             (planes[j].b >= 0.0f ? tri->bounds[0].y : tri->bounds[1].y),
                             (planes[j].c >= 0.0f ? tri->bounds[0].z : tri->bounds[1].z));
        // If even the bounds corner furthest back along the normal is at least kClip in front, all
        // vertices get the front bit of this plane at once and the per-vertex pass below skips it.
        if (planes[j].Distance(nearest) >= kClip) frontBits |= static_cast<uint16_t>(1u << (j + 6));
    }
    for (int32_t v = 0; v < numVerts; v++) b.cullBits[static_cast<size_t>(v)] = frontBits;
    if (frontBits != 0xfc0) {
        for (int32_t j = 0; j < 6; j++) {
            if ((frontBits & (1u << (j + 6))) != 0) continue;
            for (int32_t v = 0; v < numVerts; v++) {
                const float d = planes[j].Distance(tri->verts[v].position);
                uint16_t bits = 0;
                // A distance of 3 sets only bit j + 6, a distance of -3 only bit j, and 0.05 sets
                // both.
                if (d < kClip) bits |= static_cast<uint16_t>(1u << j);
                if (d > -kClip) bits |= static_cast<uint16_t>(1u << (j + 6));
                b.cullBits[static_cast<size_t>(v)] |= bits;
            }
        }
    }
    b.numClipEdges = 0;
    const int32_t firstVert = b.numVerts;
    const int32_t frontCapStart = b.numIndexes;
    // The same numbering must serve the silhouette edges, whose vertices are looked up in the
    // remap filled from these corners.
    const int32_t* sil = tri->silIndexes != nullptr ? tri->silIndexes : tri->indexes;
    for (int32_t t = 0; t < triangles; t++) {
        // Only triangles whose facing entry is 0 cast the shadow.
        if (facing[t] != 0) continue;
        const int32_t corner[3] = {sil[3 * t], sil[3 * t + 1], sil[3 * t + 2]};
        bool valid = true;
        for (int32_t k = 0; k < 3; k++) valid &= corner[k] >= 0 && corner[k] < numVerts;
        if (!valid) continue;
        const uint16_t ca = b.cullBits[static_cast<size_t>(corner[0])];
        const uint16_t cb = b.cullBits[static_cast<size_t>(corner[1])];
        const uint16_t cc = b.cullBits[static_cast<size_t>(corner[2])];
        // All three corners fail the same plane, so no part of the triangle reaches clearly
        // inside. Corners failing different planes may still span the frustum and go on to
        // clipping.
        if ((ca & cb & cc & 0x3f) != 0) continue;
        // Enough for three new corners with their projection slots.
        if (!Room(b, 6, 0)) return;
        bool allInside = true;
        for (int32_t k = 0; k < 3; k++) {
            const uint16_t bits = b.cullBits[static_cast<size_t>(corner[k])];
            const bool inside = (bits & 0x3f) == 0;
            allInside &= inside;
            int32_t& r = b.remap[static_cast<size_t>(corner[k])];
            // Inside corners are registered even when the triangle is going to be clipped, because
            // a silhouette edge between two of them will look them up in remap.
            if (inside && r < 0) {
                const hxVec3& p = tri->verts[corner[k]].position;
                r = b.numVerts;
                b.verts[r].Set(p.x, p.y, p.z, 1.0f);
                b.numVerts += 2;
            }
        }
        if (allInside) {
            if (!Room(b, 0, 3)) return;
            for (int32_t k = 0; k < 3; k++) {
                if (b.remap[static_cast<size_t>(corner[k])] < 0) {
                    hxLib::commonService->Error("R_CreateShadowVolumeInFrustum: bad remap[]");
                    return;
                }
            }
            // Corners are written in reverse order, matching the winding of the clipped fans.
            b.indexes[b.numIndexes++] = b.remap[static_cast<size_t>(corner[2])];
            b.indexes[b.numIndexes++] = b.remap[static_cast<size_t>(corner[1])];
            b.indexes[b.numIndexes++] = b.remap[static_cast<size_t>(corner[0])];
            b.casting[static_cast<size_t>(t)] = 1;
        } else {
            // Planes that all three corners clear by kClip are left out, so ClipTriangle tests
            // only those that can cut.
            const uint32_t behind = static_cast<uint32_t>((ca | cb | cc) & 0x3f);
            if (ClipTriangle(b, planes, behind, tri->verts[corner[0]].position, tri->verts[corner[1]].position,
                             tri->verts[corner[2]].position, makeClippedPlanes)) {
                // A triangle clipped away entirely stays non-casting, so an edge shared with a
                // casting neighbour still counts as silhouette.
                b.casting[static_cast<size_t>(t)] = 1;
            }
            if (b.overflowed) return;
        }
    }
    if (b.numIndexes == frontCapStart) return;
    // An offline shadow goes to the editor tools' optimiser, which takes over the front caps: no
    // rear caps, silhouettes or projection follow here, and the frustum records no range. With no
    // tool module loaded it answers false and the caps are left as they are.
    if (optimize) {
        b.overflowed = editorTools->OptimizeShadowCaps(b.verts, &b.numVerts, MAX_SHADOW_VERTS, b.indexes, &b.numIndexes,
                                                       MAX_SHADOW_INDEXES, firstVert, frontCapStart, &planes[5], &origin, tri);
        // A negative count from a module would size the copies below as huge: the surface gets
        // no shadow, as for any overflow (counts past the buffers end in the allocation error).
        if (b.numVerts < 0 || b.numIndexes < 0) b.overflowed = true;
        return;
    }
    const int32_t frontCaps = b.numIndexes - frontCapStart;
    if (!Room(b, 0, frontCaps)) return;
    const int32_t rearCapStart = b.numIndexes;
    // Each front cap triangle is repeated on the projected vertices with its winding reversed: 4,
    // 2, 0 becomes 1, 3, 5. The end is fixed before the loop because numIndexes grows inside it.
    for (int32_t i = frontCapStart; i < rearCapStart; i += 3) {
        b.indexes[b.numIndexes++] = b.indexes[i + 2] + 1;
        b.indexes[b.numIndexes++] = b.indexes[i + 1] + 1;
        b.indexes[b.numIndexes++] = b.indexes[i] + 1;
    }
    const int32_t silStart = b.numIndexes;
    if (makeClippedPlanes) {
        if (!Room(b, 0, 6 * b.numClipEdges)) return;
        // Closes the volume along the cuts made by the frustum planes, which are not edges of the
        // surface and so have no entry among its silhouette edges.
        for (int32_t e = 0; e < b.numClipEdges; e++) AddQuad(b, b.clipEdges[2 * e], b.clipEdges[2 * e + 1], false);
    }
    AddSilEdges(b, tri, planes, b.casting.data());
    if (b.overflowed) return;
    // Must follow the silhouettes, which may still add clipped vertex pairs. The indexes already
    // written refer to the odd slots filled here.
    ProjectShadowVerts(b, firstVert, origin, planes[5]);
    b.ranges[b.numRanges++] = {frontCapStart, rearCapStart, silStart, b.numIndexes};
}

}  // namespace

// Row-major matrix that projects from the point o onto the plane p; the result must be divided by
// its w. Here e is the distance of o from the plane, and w comes out as the difference between the
// distances of o and of the projected point.
void R_BuildPlanarShadowMatrix(const hxVec3& o, const hxPlane& p, float m[16]) {
    const float e = p.a * o.x + p.b * o.y + p.c * o.z + p.d;
    const float rows[4][4] = {{e - o.x * p.a, -o.x * p.b, -o.x * p.c, -o.x * p.d},
                              {-o.y * p.a, e - o.y * p.b, -o.y * p.c, -o.y * p.d},
                              {-o.z * p.a, -o.z * p.b, e - o.z * p.c, -o.z * p.d},
                              {-p.a, -p.b, -p.c, e - p.d}};
    std::memcpy(m, rows, sizeof(rows));
}

void hxRenderSystemLocal::BuildPlanarShadowMatrix(const hxVec3& origin, const hxPlane& plane, float* out) {
    R_BuildPlanarShadowMatrix(origin, plane, out);
}

// Fills the frustums in world space and returns how many are used: one for a projected light,
// otherwise one for each box face that the light origin is not behind. Their planes have the
// inside on the positive side.
int32_t R_BuildShadowFrustums(const hxRenderLightLocal* light, hxShadowFrustum frustums[6]) {
    const hxRenderLightParms& parms = light->parms;
    if (!parms.pointLight) {
        hxShadowFrustum& f = frustums[0];
        f.numPlanes = 6;
        for (int32_t j = 0; j < 6; j++) {
            // The light's own planes are negated to bring the inside to the positive side that the
            // clipping expects.
            f.planes[j] = hxPlane(-light->frustum[j].a, -light->frustum[j].b, -light->frustum[j].c, -light->frustum[j].d);
        }
        f.makeClippedPlanes = true;
        return 1;
    }
    hxVec3 corners[8];
    // Bit k of the corner number picks the positive side of axis k: corner 5, binary 101, is +x,
    // -y, +z.
    for (int32_t i = 0; i < 8; i++) {
        hxVec3 p = parms.origin;
        for (int32_t k = 0; k < 3; k++) {
            const float r = (i & (1 << k)) != 0 ? parms.lightRadius[k] : -parms.lightRadius[k];
            p += parms.axis[k] * r;
        }
        corners[i] = p;
    }
    bool clipped = false;
    // True when the light centre lies outside the box on some axis, as with a centre of 150 and a
    // radius of 100.
    for (int32_t k = 0; k < 3; k++) clipped |= std::fabs(parms.lightCenter[k]) > parms.lightRadius[k];
    // Corners of each face, ordered so that its plane's normal points into the box. The table
    // below gives, for each edge of a face, a third corner on the neighbouring box side that
    // shares the edge.
    static const int32_t faces[6][4] = {{7, 5, 1, 3}, {4, 6, 2, 0}, {6, 7, 3, 2}, {5, 4, 0, 1}, {6, 4, 5, 7}, {3, 1, 0, 2}};
    static const int32_t clipCorners[6][4] = {{4, 4, 2, 2}, {7, 7, 1, 1}, {5, 5, 0, 0},
                                              {6, 6, 3, 3}, {0, 0, 3, 3}, {5, 5, 6, 6}};
    const hxVec3& origin = light->globalLightOrigin;
    int32_t count = 0;
    for (int32_t face = 0; face < 6; face++) {
        const hxVec3& c0 = corners[faces[face][0]];
        const hxVec3& c1 = corners[faces[face][1]];
        const hxVec3& c2 = corners[faces[face][2]];
        const hxPlane facePlane = PlaneThrough((c0 - c1).Cross(c2 - c1), c1);
        // The origin is outside the box beyond this face, so no light leaves through it. With a
        // radius of 100 and the origin at x = 150 on the box axes, the +x face is at -50 and is
        // skipped, leaving five frustums.
        if (facePlane.Distance(origin) < 0.0f) continue;
        hxShadowFrustum& f = frustums[count++];
        f.numPlanes = 6;
        // The last plane is the projection plane for the shadow; the face also bounds the frustum.
        f.planes[4] = f.planes[5] = facePlane;
        f.makeClippedPlanes = false;
        for (int32_t j = 0; j < 4; j++) {
            const hxVec3& start = corners[faces[face][j]];
            const hxVec3& end = corners[faces[face][(j + 1) % 4]];
            // Side planes pass through a face edge and the light origin, forming a pyramid with
            // the light at its tip.
            f.planes[j] = PlaneThrough((end - start).Cross(origin - start), start);
            if (!clipped) continue;
            const hxPlane alternative =
                PlaneThrough((end - start).Cross(corners[clipCorners[face][j]] - start), start);
            // The origin is beyond the neighbouring box side, so that side gets no frustum of its
            // own. The box side then replaces the pyramid plane, and cuts along it need closing
            // quads since no adjacent frustum continues the volume there.
            if (alternative.Distance(origin) < 0.0f) {
                f.planes[j] = alternative;
                f.makeClippedPlanes = true;
            }
        }
    }
    return count;
}

// Returns a new surface, or null when there is no shadow to build; the null returns come before
// the surface is created, so they leave nothing to release. Mode 0 may take a turbo path and mode
// 2 asks for optimised caps.
hxTriangleSurface* R_CreateShadowVolume(const hxRenderEntityLocal* entity, hxTriangleSurface* tri,
                                        const hxRenderLightLocal* light, int mode, hxSurfaceCullInfo& info) {
    if (!r_shadows.BoolValue() || tri == nullptr || tri->numSilEdges == 0 || tri->numIndexes == 0 || tri->numVerts == 0) {
        return nullptr;
    }
    if (tri->numIndexes < 0) {
        hxLib::commonService->Error("R_CreateShadowVolume: tri->numIndexes = %i", tri->numIndexes);
        return nullptr;
    }
    if (tri->numVerts < 0) {
        hxLib::commonService->Error("R_CreateShadowVolume: tri->numVerts = %i", tri->numVerts);
        return nullptr;
    }
    if (mode == 0 && r_useTurboShadow.BoolValue()) {
        if (tri->meshSource != nullptr) return R_CreateMeshTurboShadowVolume(entity, tri, light, info);
        if (glConfig.ARBVertexProgramAvailable && r_useShadowVertexProgram.BoolValue()) {
            return R_CreateVertexProgramTurboShadowVolume(entity, tri, light, info);
        }
        return R_CreateTurboShadowVolume(entity, tri, light, info);
    }
    // From here on the vertices are read on the CPU, so a surface without them cannot be handled.
    if (tri->meshSource != nullptr || tri->verts == nullptr) return nullptr;
    // Must come first: the casting test and the front caps both read info.facing.
    R_ComputeInteractionFacing(entity, tri, light, info);
    const int32_t triangles = tri->numIndexes / 3;
    bool anyCasting = false;
    for (int32_t t = 0; t < triangles && !anyCasting; t++) anyCasting = info.facing[t] == 0;
    if (!anyCasting) return nullptr;

    Builder& b = Shared();
    b.numVerts = b.numIndexes = b.numRanges = 0;
    b.overflowed = false;
    hxVec3 localOrigin;
    // Light and planes are brought into model space, so that the surface's vertices and bounds can
    // be used untransformed.
    R_WorldPointToModel(entity->modelMatrix, light->globalLightOrigin, localOrigin);
    const hxShadowFrustum* frustums = light->shadowFrustums;
    const int32_t frustumCount = light->numShadowFrustums;
    int32_t capPlaneBits = 0;
    for (int32_t f = 0; f < frustumCount; f++) {
        hxPlane planes[6];
        bool behind = false;
        for (int32_t j = 0; j < 6; j++) {
            R_WorldPlaneToModel(entity->modelMatrix, frustums[f].planes[j], planes[j]);
            const hxVec3 farthest((planes[j].a >= 0.0f ? tri->bounds[1].x : tri->bounds[0].x),
                                  (planes[j].b >= 0.0f ? tri->bounds[1].y : tri->bounds[0].y),
                                  (planes[j].c >= 0.0f ? tri->bounds[1].z : tri->bounds[0].z));
            // If the bounds corner furthest along the normal is behind, the whole surface is. For
            // the plane x = 10 facing +x and bounds from -5 to 5, the distance is -5 and the
            // frustum is skipped.
            if (planes[j].Distance(farthest) < -kClip) behind = true;
        }
        if (behind) continue;
        const int32_t ranges = b.numRanges;
        ShadowVolumeInFrustum(b, tri, localOrigin, planes, frustums[f].makeClippedPlanes, mode == 2, info.facing);
        if (b.overflowed) return nullptr;
        // Bit f is set only if the frustum recorded a range, that is, really produced caps.
        if (b.numRanges != ranges) capPlaneBits |= 1 << f;
    }
    if (b.numIndexes == 0) return nullptr;
    // The buffer refuses what would not fit, so this only guards a change to that rule.
    if (b.numVerts > MAX_SHADOW_VERTS || b.numIndexes > MAX_SHADOW_INDEXES) {
        hxLib::commonService->FatalError("Shadow volume exceeded allocation");
        return nullptr;
    }

    hxTriangleSurface* volume = R_CreateSurfaceTriangles();
    volume->bounds.Clear();
    volume->numVerts = b.numVerts;
    R_AllocSurfaceShadowVerts(volume, b.numVerts);
    std::memcpy(static_cast<void*>(volume->shadowVerts), b.verts, static_cast<size_t>(b.numVerts) * sizeof(hxVec4));
    R_AllocSurfaceIndices(volume, b.numIndexes);
    volume->capPlaneBits = capPlaneBits;
    int32_t at = 0;
    // Appends one span of the builder's indexes and advances the write position.
    auto copy = [&](int32_t from, int32_t to) {
        std::memcpy(volume->indexes + at, b.indexes + from, static_cast<size_t>(to - from) * sizeof(int32_t));
        at += to - from;
    };
    // Silhouettes of all frustums go first, then rear caps, then front caps, so each stored count
    // is a prefix that leaves out some caps. One frustum with 3 front cap, 3 rear cap and 18
    // silhouette indexes gives counts of 18, 21 and 24.
    for (int32_t r = 0; r < b.numRanges; r++) copy(b.ranges[r].silStart, b.ranges[r].end);
    volume->numIndexesNoCaps = at;
    for (int32_t r = 0; r < b.numRanges; r++) copy(b.ranges[r].rearCapStart, b.ranges[r].silStart);
    volume->numIndexesNoFrontCaps = at;
    for (int32_t r = 0; r < b.numRanges; r++) copy(b.ranges[r].frontCapStart, b.ranges[r].rearCapStart);
    volume->numIndexes = at;
    // Called last, when the vertices, indexes and all three counts are in place.
    editorTools->ShadowVolumeCreated(mode, volume);
    return volume;
}
