// Decals projected onto the world's static models and onto single entities, and overlays added
// to cached dynamic entity models.
#include "renderer/world/RenderWorldLocal.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "renderer/image/Material.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelDecal.h"
#include "renderer/model/ModelOverlay.h"
#include "renderer/world/ViewEntities.h"

namespace {

// Decals and overlays are stamped onto render entity definitions by two routes. A world projection
// is built once, the areas its bounds touch are walked through their entity reference lists, and
// the projection is moved into the space of each entity it reaches. A projection aimed at one
// handle passes the same model and bounds tests without the area walk. Overlays attach instead to
// the generated instance of a cached dynamic model. Both kinds hang off the definition until they
// are freed or cleared.
constexpr int MAX_DECAL_AREAS = 10;

// The null test comes first, so ReachedBy and AddToEntity can use parms.model unchecked once this
// has returned true.
bool TakesDecals(const hxRenderEntityLocal* def) {
    const hxRenderModel* model = def->parms.model;
    return model != nullptr && model->DynamicKind() == DM_STATIC && def->parms.callback == nullptr;
}

// The model's local bounds are carried to the entity's origin and axis before the test. Boxes are
// compared, not triangles, so an entity that passes may still have no surface under the decal.
bool ReachedBy(const hxRenderEntityLocal* def, const hxDecalProjection& projection) {
    hxBounds world;
    world.FromTransformedBounds(def->parms.model->GetBounds(&def->parms), def->parms.origin, def->parms.axis);
    return world.IntersectsBounds(projection.bounds);
}

void AddToEntity(hxRenderEntityLocal* def, const hxDecalProjection& projection) {
    hxDecalProjection local;
    hxRenderModelDecal::ProjectionToLocal(local, projection, def->parms.origin, def->parms.axis);
    // Set after the conversion, which fills the local record and could otherwise overwrite the
    // flag.
    local.force = def->parms.customShader != nullptr;
    // The first decal allocates the head of the entity's chain; later ones are added through the
    // same head.
    if (def->decals == nullptr) def->decals = hxRenderModelDecal::NewDecal();
    def->decals->AddDecal(def->parms.model, local);
}

}  // namespace

void R_FreeEntityDecals(hxRenderEntityLocal* def) {
    while (def->decals != nullptr) {
        // The link lives in the decal being freed, so it is read before FreeDecal. The head ends
        // up null, and a second call then does nothing.
        hxRenderModelDecal* next = def->decals->nextDecal;
        hxRenderModelDecal::FreeDecal(def->decals);
        def->decals = next;
    }
}

void R_FreeEntityOverlay(hxRenderEntityLocal* def) {
    hxRenderModelOverlay::FreeOverlay(def->overlay);
    // A null overlay makes the next ProjectOverlay allocate a new one.
    def->overlay = nullptr;
}

void hxRenderWorldLocal::ProjectWorldDecal(const hxFixedWinding& winding, const hxVec3& origin, bool parallel,
                                           float fadeDepth, const hxMaterial* material, int startTime) {
    hxDecalProjection projection;
    // The bounds used to collect areas come from this call, so nothing may be projected when it
    // fails.
    if (!hxRenderModelDecal::CreateProjectionInfo(projection, winding, origin, parallel, fadeDepth, material, startTime)) {
        return;
    }
    int areas[MAX_DECAL_AREAS];
    const int numAreas = CollectAreasInBounds(projection.bounds, areas, MAX_DECAL_AREAS);
    for (int a = 0; a < numAreas; a++) {
        // The cast to size_t would turn -1 into a huge index, so the range is tested first.
        if (areas[a] < 0 || areas[a] >= NumAreas()) continue;
        hxPortalArea& area = portalAreas[static_cast<size_t>(areas[a])];
        // The area's own entityRefs member is the list head and the links form a ring, so the walk
        // ends on coming back to the head, not on null.
        for (hxAreaReference* ref = area.entityRefs.areaNext; ref != &area.entityRefs; ref = ref->areaNext) {
            hxRenderEntityLocal* def = ref->entity;
            if (def == nullptr || !TakesDecals(def)) continue;
            if (def->parms.customShader != nullptr && !def->parms.customShader->AllowOverlays()) continue;
            if (!ReachedBy(def, projection)) continue;
            AddToEntity(def, projection);
        }
    }
}

void hxRenderWorldLocal::ProjectEntityDecal(int handle, const hxFixedWinding& winding, const hxVec3& origin,
                                            bool parallel, float fadeDepth, const hxMaterial* material, int startTime) {
    if (handle < 0 || handle >= static_cast<int>(entityDefs.size())) {
        hxLib::commonService->Error("hxRenderWorld::ProjectOverlay: index = %i", handle);
        return;
    }
    hxRenderEntityLocal* def = entityDefs[static_cast<size_t>(handle)];
    if (def == nullptr || !TakesDecals(def)) return;
    hxDecalProjection projection;
    if (!hxRenderModelDecal::CreateProjectionInfo(projection, winding, origin, parallel, fadeDepth, material, startTime)) {
        return;
    }
    if (!ReachedBy(def, projection)) return;
    AddToEntity(def, projection);
}

void hxRenderWorldLocal::ProjectOverlay(int handle, const hxPlane* localTextureAxis, const hxMaterial* material) {
    if (handle < 0 || handle >= static_cast<int>(entityDefs.size())) {
        hxLib::commonService->Error("hxRenderWorld::ProjectOverlay: index = %i", handle);
        return;
    }
    hxRenderEntityLocal* def = entityDefs[static_cast<size_t>(handle)];
    if (def == nullptr || localTextureAxis == nullptr) return;
    const hxRenderModel* model = def->parms.model;
    // This is the counterpart of TakesDecals, which wants DM_STATIC: a model takes decals or
    // overlays, not both.
    if (model == nullptr || model->DynamicKind() != DM_CACHED) return;
    // The overlay is cut from the generated instance, so that is fetched first; without one, no
    // overlay is allocated.
    const hxRenderModel* instance = R_EntityDefDynamicModel(def);
    if (instance == nullptr) return;
    if (def->overlay == nullptr) def->overlay = hxRenderModelOverlay::NewOverlay();
    def->overlay->AddOverlay(instance, localTextureAxis, material);
}

void hxRenderWorldLocal::ClearEntityDecals(int handle) {
    if (handle < 0 || handle >= static_cast<int>(entityDefs.size())) {
        hxLib::commonService->Error("hxRenderWorld::ProjectOverlay: index = %i", handle);
        return;
    }
    hxRenderEntityLocal* def = entityDefs[static_cast<size_t>(handle)];
    if (def == nullptr) return;
    R_FreeEntityDecals(def);
    R_FreeEntityOverlay(def);
}
