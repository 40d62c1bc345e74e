// Surface traces: the segment's four planes give every vertex a cull code, so whole surfaces and
// single triangles are rejected before any plane arithmetic; a triangle is hit front side only,
// widened within its plane by the radius with rounded corners.
#include "renderer/world/SurfaceTrace.h"

#include "baselib/geometry/Plane.h"
#include "baselib/geometry/Winding.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"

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

uint8_t R_TraceCullCode(const hxVec3& p, float radius, const hxPlane planes[4]) {
    uint8_t code = 0;
    for (int k = 0; k < 4; k++) {
        const float dist = planes[k].Distance(p);
        if (dist + radius >= 0.0f) code |= static_cast<uint8_t>(1 << k);
        if (dist - radius < 0.0f) code |= static_cast<uint8_t>(1 << (k + 4));
    }
    return code;
}

hxLocalTrace R_LocalSurfaceTrace(const hxVec3& start, const hxVec3& end, float radius, hxTriangleSurface* tri,
                                 const hxMaterial* material) {
    hxLocalTrace hit;
    if (tri == nullptr || tri->numVerts <= 0 || tri->numIndexes < 3) return hit;
    hxPlane planes[4];
    R_TracePlanes(start, end, planes);
    hxCullScratch scratch(tri->numVerts);
    uint8_t* codes = scratch.codes;
    uint8_t all = 0;
    for (int v = 0; v < tri->numVerts; v++) {
        codes[v] = R_TraceCullCode(VertexPosition(tri, v), radius, planes);
        all |= codes[v];
    }
    if (Rejected(all)) return hit;
    if (tri->triPlanes == nullptr || !tri->planesValid) R_DeriveSurfacePlanes(tri);
    // A skinned mesh's batches trace themselves; without them its surface is not hit here.
    if (tri->meshSource != nullptr || tri->triPlanes == nullptr) return hit;

    const float r2 = radius * radius;
    const hxVec3 D = end - start;
    int tested = 0;
    for (int t = 0; 3 * t + 2 < tri->numIndexes; t++) {
        tested++;
        const int32_t* idx = tri->indexes + 3 * t;
        if (Rejected(static_cast<uint8_t>(codes[idx[0]] | codes[idx[1]] | codes[idx[2]]))) continue;
        const hxPlane& plane = tri->triPlanes[t];
        const float s1 = plane.Distance(start), s2 = plane.Distance(end);
        if (!(s1 > s2) || s1 < 0.0f || s2 > 0.0f) continue;
        const float f = s1 / (s1 - s2);
        if (f < 0.0f || !(f < hit.fraction)) continue;
        const hxVec3 p = start + D * f;
        const hxVec3 n = plane.Normal();
        const hxVec3 q[3] = {tri->verts[idx[0]].position, tri->verts[idx[1]].position, tri->verts[idx[2]].position};
        bool inside = true;
        for (int k = 0; k < 3 && inside; k++) {
            const hxVec3& A = q[k];
            const hxVec3& B = q[(k + 1) % 3];
            const hxVec3& Q = q[(k + 2) % 3];
            const hxVec3 u = A - p, v = B - p;
            const hxVec3 x = u.Cross(v);
            if (x * n <= 0.0f) continue;
            if (r2 <= 0.0f) {
                inside = false;
                break;
            }
            const hxVec3 e = A - B;
            const float e2 = e * e;
            if (e2 * r2 < x * x) {
                inside = false;
                break;
            }
            const float te = e * u;
            if (te < 0.0f) {
                if ((A - Q) * u < 0.0f && u * u > r2) inside = false;
            } else if (te > e2) {
                if ((B - Q) * v < 0.0f && v * v > r2) inside = false;
            }
        }
        if (!inside) continue;
        hit.fraction = f;
        hit.point = p;
        hit.normal = n;
        for (int k = 0; k < 3; k++) hit.triIndexes[k] = idx[k];
        hit.materialType = R_SurfaceMaterialTypeAtPoint(material, tri, t, p);
    }
    backEnd.pc.c_traceTestedPolys += tested;
    return hit;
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

bool R_CullSurfaceToScreen(const hxDrawSurf* surf, hxBounds& ndc) {
    ndc[0] = hxVec3(1e30f, 1e30f, 1e30f);
    ndc[1] = hxVec3(-1e30f, -1e30f, -1e30f);
    const hxViewDef* view = tr.viewDef;
    const hxTriangleSurface* tri = surf->geo;
    const hxViewEntity* space = surf->space;
    if (view == nullptr || tri == nullptr || space == nullptr) return true;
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
    // The skinned mesh's own screen rectangle is not here: such a surface is kept.
    if (tri->skinnedPositions != nullptr) return false;
    for (int t = 0; 3 * t + 2 < tri->numIndexes; t++) {
        const hxVec3& q1 = tri->verts[tri->indexes[3 * t]].position;
        const hxVec3& q2 = tri->verts[tri->indexes[3 * t + 1]].position;
        const hxVec3& q3 = tri->verts[tri->indexes[3 * t + 2]].position;
        if (tr_guiRecursionLevel == 0) {
            const hxVec3 n = (q3 - q1).Cross(q2 - q1);
            if (n * (q1 - local) >= 0.0f) return true;
        }
        hxFixedWinding w;
        w.SetNumPoints(3);
        const hxVec3* corners[3] = {&q1, &q2, &q3};
        for (int k = 0; k < 3; k++) {
            hxVec3 world;
            R_ModelPointToWorld(space->modelMatrix, *corners[k], world);
            w[k] = hxVec5(world.x, world.y, world.z, 0.0f, 0.0f);
        }
        bool empty = false;
        for (int k = 0; k < 4 && !empty; k++) {
            const hxPlane& f = view->frustum[k];
            if (!w.ClipSelf(hxPlane(-f.a, -f.b, -f.c, -f.d), 0.1f, false)) empty = true;
        }
        if (empty) continue;
        for (int k = 0; k < w.GetNumPoints(); k++) {
            hxVec3 device;
            R_ProjectToDeviceCoords(view->worldSpace.modelViewMatrix, view->projectionMatrix, w[k].ToVec3(), device);
            for (int axis = 0; axis < 3; axis++) {
                if (device[axis] < ndc[0][axis]) ndc[0][axis] = device[axis];
                if (device[axis] > ndc[1][axis]) ndc[1][axis] = device[axis];
            }
        }
    }
    return ndc[1].x < ndc[0].x;
}
