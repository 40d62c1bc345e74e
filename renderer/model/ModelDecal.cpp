// Decals: the projection volume of a four-point winding, its move into an entity's space, the
// model triangles it covers clipped to it and split at the fade planes, and the links of fixed
// capacity the pieces go into.
#include "renderer/model/ModelDecal.h"

#include "baselib/Lib.h"
#include "baselib/geometry/Winding.h"
#include "baselib/simd/Simd.h"
#include "framework/Common.h"
#include "renderer/image/Material.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/model/Model.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Turns a winding into a projection volume and collects the model triangles inside it as decal
// geometry. CreateProjectionInfo builds the volume in world space and ProjectionToLocal moves it
// into an entity's space, which AddDecal and AddTriangles expect. Those two mark each vertex
// against the six clip planes and hand the triangles to ClipTriangles; what survives passes
// through AddFadeSplitWinding to AppendWinding, which stores it in the first link of the chain
// with room. The clip planes face outward throughout, so a point inside the volume is in front of
// none of them.
int liveDecals = 0;
// Only rises: freeing a link does not take its windings off the count.
int decalWindings = 0;
constexpr float DECAL_CLIP_EPSILON = 0.1f;

hxPlane Negated(const hxPlane& p) { return hxPlane(-p.a, -p.b, -p.c, -p.d); }

// Measures the position alone; s and t play no part.
float Distance5(const hxPlane& p, const hxVec5& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }

// The vertex cull bytes, 16-byte aligned; a small surface's stay on the stack.
class CullScratch {
public:
    // The bytes start uninitialised, so the caller must write all n before reading. aligned_alloc
    // wants a size that is a multiple of the alignment, hence the rounding: 5000 vertices take
    // 5008 bytes.
    explicit CullScratch(int n) {
        if (n <= LOCAL) {
            bytes = local;
        } else {
            heap.reset(static_cast<uint8_t*>(std::aligned_alloc(16, (static_cast<size_t>(n) + 15) & ~size_t(15))));
            bytes = heap.get();
        }
    }
    // May point into this object's own local array, so the object has to stay where it was built.
    uint8_t* bytes = nullptr;

private:
    static constexpr int LOCAL = 4096;
    // Memory from aligned_alloc has to go back through free, not delete.
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    alignas(16) uint8_t local[LOCAL];
    std::unique_ptr<uint8_t, Free> heap;
};

// The triangles the cull bytes (bit n: on the front side of clip plane n) leave, clipped to the
// projection; a triangle naming a vertex outside the cull bytes is passed over.
template <typename Position>
void ClipTriangles(hxRenderModelDecal& decal, Position position, const uint8_t* cull, int numVerts,
                   const int32_t* indexes, int numIndexes, const hxPlane* planes, const hxDecalProjection& local) {
    const hxVec3 facing = local.clipPlanes[4].Normal();
    for (int t = 0; 3 * t + 2 < numIndexes; t++) {
        const int32_t* idx = indexes + 3 * t;
        if (idx[0] < 0 || idx[1] < 0 || idx[2] < 0 || idx[0] >= numVerts || idx[1] >= numVerts || idx[2] >= numVerts) {
            continue;
        }
        const uint8_t c0 = cull[idx[0]], c1 = cull[idx[1]], c2 = cull[idx[2]];
        // A bit set in all three bytes means the whole triangle lies in front of one plane, hence
        // outside. Bytes 1, 3 and 1 share bit 0 and are dropped; 1, 2 and 4 share none and go on
        // to be clipped.
        if ((c0 & c1 & c2) != 0) continue;
        // Drops triangles turned too far from the winding's normal; with unit normals a limit of
        // 0.1 is about 84 degrees. Without planes the test is left out.
        if (planes != nullptr && planes[t].Normal() * facing < local.facingLimit) continue;
        hxFixedWinding w;
        w.SetNumPoints(3);
        for (int k = 0; k < 3; k++) {
            const hxVec3& p = position(idx[k]);
            hxVec3 at = p;
            if (!local.parallel) {
                // Along the ray from the origin through the point to the far clip plane.
                const hxPlane& far = local.clipPlanes[5];
                const hxVec3 dir = p - local.origin;
                // Plane 5 is the winding's own plane, so the texture spreads out from the origin.
                // With the winding at z = 0 and the origin at (0, 0, 10), the point (1, 0, 5)
                // takes its coordinates from (2, 0, 0). A ray parallel to the plane never meets
                // it, and the point itself is used.
                const float denom = far.Normal() * dir;
                if (denom != 0.0f) at = p + dir * (-far.Distance(p) / denom);
            }
            w[k] = hxVec5(p.x, p.y, p.z, local.texturePlanes[0].Distance(at), local.texturePlanes[1].Distance(at));
        }
        // Planes with no vertex in front cannot cut the triangle, so just the bits set here cost a
        // clip.
        const uint8_t any = static_cast<uint8_t>(c0 | c1 | c2);
        bool empty = false;
        for (int n = 0; n < 6 && !empty; n++) {
            if ((any & (1 << n)) == 0) continue;
            // The plane is negated because the part to keep lies behind it.
            if (!w.ClipSelf(Negated(local.clipPlanes[n]), DECAL_CLIP_EPSILON)) empty = true;
        }
        if (!empty && w.GetNumPoints() >= 3) decal.AddFadeSplitWinding(w, local);
    }
}

}  // namespace

int hxRenderModelDecal::LiveDecals() { return liveDecals; }
int hxRenderModelDecal::DecalWindings() { return decalWindings; }

// The geometry points at the arrays inside the same object, so a link must not be copied by value:
// the copy would still draw on the first link's arrays.
hxRenderModelDecal* hxRenderModelDecal::NewDecal() {
    auto* decal = new hxRenderModelDecal();
    decal->geometry.verts = decal->verts;
    decal->geometry.indexes = decal->indexes;
    decal->geometry.vertCapacity = MAX_DECAL_VERTS;
    decal->geometry.indexCapacity = MAX_DECAL_INDEXES;
    liveDecals++;
    return decal;
}

// Frees this link alone. nextDecal is not followed, so whoever drops a chain must read it first.
void hxRenderModelDecal::FreeDecal(hxRenderModelDecal* decal) {
    if (decal == nullptr) return;
    delete decal;
    liveDecals--;
}

// Both failure returns come before the first write, so a rejected winding leaves info as it was.
bool hxRenderModelDecal::CreateProjectionInfo(hxDecalProjection& info, const hxFixedWinding& winding,
                                              const hxVec3& origin, bool parallel, float fadeDepth,
                                              const hxMaterial* material, int startTime) {
    if (winding.GetNumPoints() != 4) {
        hxLib::commonService->Printf("hxRenderModelDecal::CreateProjectionInfo: winding must have %d points\n", 4);
        return false;
    }
    // Three points whose texture coordinates span no area would give infinite texture planes.
    const hxVec5 &a = winding[0], &b = winding[1], &c = winding[2];
    const float d0s = b.s - a.s, d0t = b.t - a.t, d1s = c.s - a.s, d1t = c.t - a.t;
    // Twice the signed area of the first three points in texture space, the divisor of the texture
    // axes below. Coordinates (0,0), (1,0) and (1,1) give 1.
    const float area = d0s * d1t - d0t * d1s;
    if (area == 0.0f || !std::isfinite(area)) return false;

    info.origin = origin;
    info.material = material;
    info.parallel = parallel;
    info.fadeDepth = fadeDepth;
    info.startTime = startTime;
    info.facingLimit = material != nullptr ? material->GetDecalFadeValue() : DEFAULT_DECAL_FACING_LIMIT;
    info.force = false;

    hxPlane plane;
    winding.GetPlane(plane);
    const hxVec3 normal = plane.Normal();
    const float depth = plane.Distance(origin);

    winding.GetBounds(info.bounds);
    if (parallel) {
        for (int i = 0; i < 4; i++) {
            const hxVec3 w = winding[i].ToVec3();
            info.bounds.AddPoint(w + normal * depth);
            info.bounds.AddPoint(w - normal * fadeDepth);
        }
    } else {
        info.bounds.AddPoint(origin);
    }

    for (int i = 0; i < 4; i++) {
        const int j = (i + 1) % 4;
        const hxVec3 wi = winding[i].ToVec3(), wj = winding[j].ToVec3();
        // For a parallel projection the side planes stand upright on the winding; otherwise each
        // holds one edge and the origin, and together they form a pyramid.
        hxVec3 n = parallel ? normal.Cross(wj - wi) : (origin - wi).Cross(wj - wi);
        hxPlane& clip = info.clipPlanes[i];
        if (parallel) {
            if (n.Length() != 0.0f) n.Normalize();
            n.FixDegenerateNormal();
            clip = hxPlane(n, -(n * wi));
        } else {
            const bool ok = n.Length() != 0.0f;
            if (ok) n.Normalize();
            n.FixDegenerateNormal();
            clip = hxPlane(n, ok ? -(n * wi) : clip.d);
        }
    }
    // Take a winding at z = 0 facing up, an origin at z = 16 and a fadeDepth of 4. Clip plane 4
    // then has its front above z = 16 and plane 5 below z = 0, while the fade planes have theirs
    // above z = 4 and below z = 12.
    info.clipPlanes[4] = hxPlane(normal, plane.d - depth);
    info.clipPlanes[5] = Negated(plane);
    info.fadePlanes[0] = hxPlane(normal, plane.d - fadeDepth);
    const hxPlane back = Negated(plane);
    info.fadePlanes[1] = hxPlane(back.Normal(), back.d + depth - fadeDepth);

    // Each texture plane is scaled so that Distance gives the coordinate itself, so its normal is
    // not of unit length and must not be normalised. If s goes from 0 to 1 over 16 units of x, the
    // normal is (1/16, 0, 0) and x = 8 gives 0.5.
    const float inverse = 1.0f / area;
    const hxVec3 d0 = b.ToVec3() - a.ToVec3(), d1 = c.ToVec3() - a.ToVec3();
    const hxVec3 t = (d0 * d1t - d1 * d0t) * inverse;
    const float tl = t.Length();
    const hxVec3 n0 = tl != 0.0f ? t * (1.0f / (tl * tl)) : t;
    info.texturePlanes[0] = hxPlane(n0, a.s - (n0 * a.ToVec3()));
    const hxVec3 bt = (d1 * d0s - d0 * d1s) * inverse;
    const float bl2 = bt * bt;
    const hxVec3 n1 = bl2 != 0.0f ? bt * (1.0f / bl2) : bt;
    info.texturePlanes[1] = hxPlane(n1, a.t - (n1 * a.ToVec3()));
    return true;
}

void hxRenderModelDecal::ProjectionToLocal(hxDecalProjection& local, const hxDecalProjection& world, const hxVec3& origin,
                                           const hxMat3& axis) {
    float m[16];
    R_BuildModelMatrix(axis, origin, m);
    for (int i = 0; i < 6; i++) R_WorldPlaneToModel(m, world.clipPlanes[i], local.clipPlanes[i]);
    for (int i = 0; i < 2; i++) {
        R_WorldPlaneToModel(m, world.fadePlanes[i], local.fadePlanes[i]);
        R_WorldPlaneToModel(m, world.texturePlanes[i], local.texturePlanes[i]);
    }
    R_WorldPointToModel(m, world.origin, local.origin);
    // The box of the world bounds' corners, moved and turned into the entity's space.
    local.bounds.Clear();
    // The bits of i pick the minimum or maximum per axis: i = 5 is maximum x, minimum y, maximum
    // z. The dot products with the axis rows undo the entity's rotation.
    for (int i = 0; i < 8; i++) {
        const hxVec3 corner(world.bounds[(i & 1) != 0][0], world.bounds[(i & 2) != 0][1], world.bounds[(i & 4) != 0][2]);
        const hxVec3 d = corner - origin;
        local.bounds.AddPoint(hxVec3(d * axis[0], d * axis[1], d * axis[2]));
    }
    local.material = world.material;
    local.parallel = world.parallel;
    local.fadeDepth = world.fadeDepth;
    local.startTime = world.startTime;
    local.facingLimit = world.facingLimit;
    local.force = world.force;
}

void hxRenderModelDecal::AddDecal(const hxRenderModel* model, const hxDecalProjection& local) {
    if (model == nullptr) return;
    std::vector<hxVec3> posed;
    std::vector<int32_t> posedIndexes;
    for (int s = 0; s < model->SurfaceCount(); s++) {
        const hxModelSurface* surf = model->SurfaceAt(s);
        if (surf == nullptr || surf->geometry == nullptr || surf->material == nullptr) continue;
        // A forced projection also marks materials that refuse overlays.
        if (!local.force && !surf->material->AllowOverlays()) continue;
        hxTriangleSurface* tri = surf->geometry;
        if (!local.bounds.IntersectsBounds(tri->bounds)) continue;
        if (tri->meshSource == nullptr) {
            if (tri->verts == nullptr || tri->indexes == nullptr || tri->numVerts <= 0) continue;
            CullScratch cull(tri->numVerts);
            activeSIMD->DecalPointCull(cull.bytes, local.clipPlanes, tri->verts, tri->numVerts);
            const hxDrawVert* verts = tri->verts;
            // Planes that are not valid are passed as null, which turns off the facing test for
            // this surface.
            ClipTriangles(*this, [verts](int32_t v) -> const hxVec3& { return verts[v].position; }, cull.bytes,
                          tri->numVerts, tri->indexes, tri->numIndexes, tri->planesValid ? tri->triPlanes : nullptr,
                          local);
            continue;
        }
        // A skinned mesh: its batches' silhouette-trace triangles over the posed positions.
        if (tri->skinnedPositions == nullptr || tri->numVerts <= 0) continue;
        posed.resize(static_cast<size_t>(tri->numVerts));
        for (size_t v = 0; v < posed.size(); v++) {
            posed[v] = hxVec3(tri->skinnedPositions[v].x, tri->skinnedPositions[v].y, tri->skinnedPositions[v].z);
        }
        // The vector is reused between surfaces; assign clears what the previous one left.
        posedIndexes.assign(static_cast<size_t>(tri->numIndexes), 0);
        tri->meshSource->WriteSilTraceIndexes(posedIndexes.data(), tri->numVerts);
        // Unlike the branch above, this one derives missing or outdated planes, which writes to
        // the model's surface.
        if (tri->triPlanes == nullptr || !tri->planesValid) R_DeriveSurfacePlanes(tri);
        AddTriangles(posed.data(), posedIndexes.data(), tri->numIndexes, tri->triPlanes, local);
    }
}

void hxRenderModelDecal::AddTriangles(const hxVec3* positions, const int32_t* indexes, int numIndexes,
                                      const hxPlane* planes, const hxDecalProjection& local) {
    if (positions == nullptr || indexes == nullptr) return;
    int numVerts = 0;
    // The highest index plus one stands for the vertex count, so positions must reach that far.
    // Negative indexes do not raise it and are skipped in ClipTriangles.
    for (int i = 0; i < numIndexes; i++) numVerts = std::max(numVerts, indexes[i] + 1);
    CullScratch cull(numVerts);
    // A point on a clip plane counts as inside here, so that a posed triangle lying in the
    // winding's own plane still takes the decal.
    for (int v = 0; v < numVerts; v++) {
        uint8_t bits = 0;
        for (int n = 0; n < 6; n++) {
            if (local.clipPlanes[n].Distance(positions[v]) > 0.0f) bits |= static_cast<uint8_t>(1 << n);
        }
        cull.bytes[v] = bits;
    }
    ClipTriangles(*this, [positions](int32_t v) -> const hxVec3& { return positions[v]; }, cull.bytes, numVerts,
                  indexes, numIndexes, planes, local);
}

// Depth fade is stored per vertex, so vertices are needed where it bends. In the example with z =
// 0 to 16, a triangle spanning the full depth would have fade 0 at both ends and vanish; split at
// 4 and 12 it gives three pieces, the middle one at full strength.
void hxRenderModelDecal::AddFadeSplitWinding(const hxWinding& winding, const hxDecalProjection& local) {
    hxFixedWinding front;
    if (!front.Reserve(winding.GetNumPoints(), false)) return;
    front = winding;
    // A copy that came out short is dropped rather than added in part.
    if (front.GetNumPoints() != winding.GetNumPoints()) return;
    for (int i = 0; i < 2; i++) {
        hxFixedWinding back;
        // The piece behind the plane is finished and stored; front keeps the rest for the next
        // plane.
        if (front.Split(&back, local.fadePlanes[i], DECAL_CLIP_EPSILON) == PLANESIDE_CROSS) AppendWinding(back, local);
    }
    AppendWinding(front, local);
}

void hxRenderModelDecal::AppendWinding(const hxWinding& winding, const hxDecalProjection& local) {
    const int n = winding.GetNumPoints();
    // A winding that not even an empty link could hold would grow the chain without end.
    if (n < 3 || n >= MAX_DECAL_VERTS || 3 * (n - 2) >= MAX_DECAL_INDEXES) return;
    hxRenderModelDecal* decal = this;
    for (;;) {
        const bool materialFits = decal->material == nullptr || decal->material == local.material;
        // The strict comparisons let a link hold at most 39 vertices and 57 indexes. For quads the
        // vertices run out first: nine take 36, and a tenth would reach 40.
        if (materialFits && decal->geometry.numVerts + n < MAX_DECAL_VERTS &&
            decal->geometry.numIndexes + 3 * (n - 2) < MAX_DECAL_INDEXES) {
            break;
        }
        // The search starts at this link each time, so a small winding can still fill a gap in an
        // earlier one. A link takes its material from its first winding and accepts no other.
        if (decal->nextDecal == nullptr) decal->nextDecal = NewDecal();
        decal = decal->nextDecal;
    }
    decal->material = local.material;
    decalWindings++;
    // A fadeDepth of 0 makes f zero throughout, so the decal does not fade.
    const float inverse = local.fadeDepth != 0.0f ? -1.0f / local.fadeDepth : 0.0f;
    const int base = decal->geometry.numVerts;
    for (int i = 0; i < n; i++) {
        const hxVec5& p = winding[i];
        // In the same example f is 1 at z = 0, falls to 0 at z = 4, stays 0 up to z = 12 through
        // the second plane, and is 1 again at z = 16.
        float f = Distance5(local.fadePlanes[0], p) * inverse;
        if (f < 0.0f) {
            f = Distance5(local.fadePlanes[1], p) * inverse;
            if (f < 0.0f) f = 0.0f;
        }
        // Values close to 1 snap to it so that the outer edge gets a fade of exactly 0; larger
        // ones are clamped too.
        if (f > 0.99f) f = 1.0f;
        hxDrawVert& v = decal->verts[base + i];
        v.position = p.ToVec3();
        v.texCoords = hxVec2(p.s, p.t);
        decal->vertDepthFade[base + i] = 1.0f - f;
        decal->vertExtra[base + i] = 0.0f;
    }
    // A fan around the first point: five points give the triangles 0 1 2, 0 2 3 and 0 3 4, offset
    // by base.
    for (int k = 2; k < n; k++) {
        int32_t* out = decal->indexes + decal->geometry.numIndexes;
        out[0] = base;
        out[1] = base + k - 1;
        out[2] = base + k;
        for (int e = 0; e < 3; e++) decal->indexStartTime[decal->geometry.numIndexes + e] = static_cast<float>(local.startTime);
        decal->geometry.numIndexes += 3;
    }
    decal->geometry.numVerts += n;
}
