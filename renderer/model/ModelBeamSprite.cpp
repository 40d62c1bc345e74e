// The built-in beam and sprite models: one quad per instantiation, shaped and coloured by the
// render entity's shader parameters.
#include "renderer/model/ModelLocal.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "framework/console/CVar.h"
#include "renderer/RenderDefs.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"

#include <cmath>
#include <cstring>

// Builds a four-vertex quad in entity space for a beam or a sprite and returns it in a static
// snapshot model. Both paths take size and colour from the entity's shaderParms, go through
// NewQuad and SetColor, then compute the surface bounds from the finished positions and copy them
// to the snapshot. The beam, whose shape depends on the viewer, makes a new snapshot per call; the
// sprite may overwrite the one handed in. Either way cachedModel is consumed: afterwards the
// caller may use just the pointer returned.
extern hxCVar r_useCachedDynamicModels;

namespace {

// The parameter times 255 rounded to the nearest integer (ties to even), its low eight bits.
uint8_t ColorByte(float value) {
    float scaled = value * 255.0f;
    // The negated comparison also catches NaN, which fails any comparison, and turns it into 0.
    // The two limits keep the value within what int64_t can hold.
    if (!(scaled > -1e9f)) scaled = 0.0f;
    if (scaled > 1e9f) scaled = 1e9f;
    // The mask wraps instead of clamping: 1.0 gives 255 and 0.5 gives 127.5, hence 128, but 2.0
    // gives 510, hence 254.
    return static_cast<uint8_t>(static_cast<int64_t>(std::nearbyint(scaled)) & 0xFF);
}

void SetColor(hxTriangleSurface* tri, const hxRenderEntityParms* ent) {
    const uint8_t rgba[4] = {ColorByte(ent->shaderParms[0]), ColorByte(ent->shaderParms[1]),
                             ColorByte(ent->shaderParms[2]), ColorByte(ent->shaderParms[3])};
    for (int v = 0; v < tri->numVerts; v++) std::memcpy(tri->verts[v].color, rgba, 4);
}

// The zeroed vertices leave the positions at 0, so the caller has to set them before it computes
// bounds.
hxTriangleSurface* NewQuad(const float st[4][2], const int indexes[6]) {
    hxTriangleSurface* tri = R_CreateSurfaceTriangles();
    R_AllocSurfaceVertices(tri, 4);
    R_AllocSurfaceIndices(tri, 6);
    for (int v = 0; v < 4; v++) {
        std::memset(static_cast<void*>(&tri->verts[v]), 0, sizeof(hxDrawVert));
        tri->verts[v].texCoords.Set(st[v][0], st[v][1]);
    }
    for (int i = 0; i < 6; i++) tri->indexes[i] = indexes[i];
    tri->numVerts = 4;
    tri->numIndexes = 6;
    return tri;
}

// Parameters 8 to 10 are the beam's far end in world space. Its near end is the entity's origin,
// the zero point of the space returned.
hxVec3 EndPointInEntity(const hxRenderEntityParms* ent) {
    float m[16];
    R_BuildModelMatrix(ent->axis, ent->origin, m);
    hxVec3 t;
    R_WorldPointToModel(m, hxVec3(ent->shaderParms[8], ent->shaderParms[9], ent->shaderParms[10]), t);
    return t;
}

}  // namespace

hxBounds hxRenderModelBeam::GetBounds(const hxRenderEntityParms* ent) const {
    if (ent == nullptr) return hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8));
    hxBounds b;
    b.Zero();
    b.AddPoint(EndPointInEntity(ent));
    // Parameter 11 is the beam's width. An end point at (100, 0, 0) with width 8 gives a box from
    // (-4, -4, -4) to (104, 4, 4).
    if (ent->shaderParms[11] != 0.0f) {
        const float r = ent->shaderParms[11] * 0.5f;
        b[0] -= hxVec3(r, r, r);
        b[1] += hxVec3(r, r, r);
    }
    return b;
}

hxRenderModel* hxRenderModelBeam::InstantiateDynamicModel(const hxRenderEntityParms* ent, const hxViewDef* view,
                                                          hxRenderModel* cachedModel, int) {
    // Deleted before the null test, so the old snapshot is gone even when null is returned.
    delete cachedModel;
    if (ent == nullptr || view == nullptr) return nullptr;
    hxRenderModelStatic* snapshot = R_NewStaticModel();
    if (snapshot == nullptr) {
        hxLib::commonService->Error("ModelManager: out of memory");
        return nullptr;
    }
    snapshot->StartEmpty("_beam_Snapshot_");
    static const float st[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    static const int indexes[6] = {0, 2, 1, 2, 3, 1};
    hxTriangleSurface* tri = NewQuad(st, indexes);
    hxModelSurface surface;
    surface.geometry = tri;
    surface.material = R_DefaultMaterial();
    snapshot->AppendSurface(surface);

    float m[16];
    R_BuildModelMatrix(ent->axis, ent->origin, m);
    hxVec3 v;
    R_WorldPointToModel(m, hxVec3(view->viewOrigin[0], view->viewOrigin[1], view->viewOrigin[2]), v);
    const hxVec3 t = EndPointInEntity(ent);
    // The cross product is perpendicular both to the beam and to the line from the viewer to its
    // midpoint, which turns the quad's flat side to the viewer. It is zero when the viewer is in
    // line with the beam; the quad then collapses to a line.
    hxVec3 offset = t.Cross(t * 0.5f - v);
    if (offset * offset != 0.0f) offset.Normalize();
    // Half the width goes to each side. A width of 0 keeps the unit offset, so the quad is 2 units
    // wide.
    if (ent->shaderParms[11] != 0.0f) offset *= ent->shaderParms[11] * 0.5f;
    // With the coordinates in st, s runs along the beam and t across it.
    tri->verts[0].position = offset;
    tri->verts[1].position = -offset;
    tri->verts[2].position = t + offset;
    tri->verts[3].position = t - offset;
    SetColor(tri, ent);
    R_ComputeSurfaceBounds(tri);
    snapshot->bounds = tri->bounds;
    return snapshot;
}

hxBounds hxRenderModelSprite::GetBounds(const hxRenderEntityParms* ent) const {
    if (ent == nullptr) return hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8));
    // The larger side serves all three axes: a sprite 16 wide and 32 high gets a cube from -16 to
    // 16.
    const float e = 0.5f * (ent->shaderParms[8] > ent->shaderParms[9] ? ent->shaderParms[8] : ent->shaderParms[9]);
    return hxBounds(hxVec3(-e, -e, -e), hxVec3(e, e, e));
}

hxRenderModel* hxRenderModelSprite::InstantiateDynamicModel(const hxRenderEntityParms* ent, const hxViewDef* view,
                                                            hxRenderModel* cachedModel, int) {
    if (cachedModel != nullptr && !r_useCachedDynamicModels.BoolValue()) {
        delete cachedModel;
        cachedModel = nullptr;
    }
    if (ent == nullptr || view == nullptr) {
        delete cachedModel;
        return nullptr;
    }
    // A null or non-static model gives null here. A snapshot that passes the test keeps its
    // indexes, texture coordinates and normals, and just positions, colours and bounds are
    // rewritten below.
    hxRenderModelStatic* snapshot = dynamic_cast<hxRenderModelStatic*>(cachedModel);
    hxTriangleSurface* tri = nullptr;
    if (snapshot != nullptr && snapshot->SurfaceCount() > 0 && snapshot->surfaces[0].geometry != nullptr &&
        snapshot->surfaces[0].geometry->numVerts == 4) {
        tri = snapshot->surfaces[0].geometry;
    } else {
        if (cachedModel != nullptr) delete cachedModel;
        snapshot = R_NewStaticModel();
        if (snapshot == nullptr) {
            hxLib::commonService->Error("ModelManager: out of memory");
            return nullptr;
        }
        snapshot->StartEmpty("_sprite_Snapshot_");
        static const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        static const int indexes[6] = {0, 1, 3, 1, 2, 3};
        tri = NewQuad(st, indexes);
        for (int v = 0; v < 4; v++) {
            tri->verts[v].normal.Set(1, 0, 0);
            tri->verts[v].tangents[0].Set(0, 1, 0);
            tri->verts[v].tangents[1].Set(0, 0, 1);
        }
        hxModelSurface surface;
        surface.geometry = tri;
        surface.material = R_DefaultMaterial();
        snapshot->AppendSurface(surface);
    }
    // The quad stands in the entity's plane x = 0, width along y and height along z; the view is
    // tested for null but does not shape it.
    const float w = ent->shaderParms[8] * 0.5f;
    const float h = ent->shaderParms[9] * 0.5f;
    tri->verts[0].position.Set(0, w, h);
    tri->verts[1].position.Set(0, -w, h);
    tri->verts[2].position.Set(0, -w, -h);
    tri->verts[3].position.Set(0, w, -h);
    SetColor(tri, ent);
    R_ComputeSurfaceBounds(tri);
    snapshot->bounds = tri->bounds;
    return snapshot;
}
