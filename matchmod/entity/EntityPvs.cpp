// The render-world areas an entity counts in for the potentially visible sets, cached until it
// moves or changes its model, the bind team's test against a current PVS, and the view from the
// entity's physics pose that lets any entity serve as a camera.
#include "matchmod/entity/Entity.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/Pvs.h"

namespace {

// An area query keeps at most this many; more than MAX_PVS_AREAS of them sends the query to the
// cube around the origin.
constexpr int MAX_QUERIED_AREAS = 32;
// Half the side of that cube.
constexpr float PVS_CUBE_HALF_SIZE = 64.0f;
constexpr float ENTITY_VIEW_FOV = 120.0f;

}  // namespace

// =============================================================================================
// PVS areas
// =============================================================================================

int hxEntity::PvsAreaCount() {
    if (numPVSAreas < 0) RefreshPvsAreas();
    return numPVSAreas;
}

const int* hxEntity::PvsAreaList() {
    if (numPVSAreas < 0) RefreshPvsAreas();
    return pvsAreas;
}

void hxEntity::RefreshPvsAreas() {
    hxBounds bounds;
    bounds.FromTransformedBounds(renderEntity.bounds, renderEntity.origin, renderEntity.axis);
    int areas[MAX_QUERIED_AREAS];
    int count = gameLocal.gamePVS.AreasOfBounds(bounds, areas, MAX_QUERIED_AREAS);
    if (count > MAX_PVS_AREAS) {
        // Very large bounds would count the entity in many areas: the areas around its origin
        // stand for it.
        const hxVec3 half(PVS_CUBE_HALF_SIZE, PVS_CUBE_HALF_SIZE, PVS_CUBE_HALF_SIZE);
        count = gameLocal.gamePVS.AreasOfBounds(hxBounds(renderEntity.origin - half, renderEntity.origin + half),
                                                areas, MAX_QUERIED_AREAS);
    }
    if (count < 0) count = 0;
    numPVSAreas = count < MAX_PVS_AREAS ? count : MAX_PVS_AREAS;
    for (int i = 0; i < MAX_PVS_AREAS; i++) pvsAreas[i] = i < numPVSAreas ? areas[i] : 0;
}

void hxEntity::PvsAreasAtPoint(const hxVec3& point) {
    int areas[MAX_PVS_AREAS];
    int count = gameLocal.gamePVS.AreasOfBounds(hxBounds(point), areas, MAX_PVS_AREAS);
    if (count < 0) count = 0;
    numPVSAreas = count < MAX_PVS_AREAS ? count : MAX_PVS_AREAS;
    for (int i = 0; i < MAX_PVS_AREAS; i++) pvsAreas[i] = i < numPVSAreas ? areas[i] : 0;
}

// The snapshot writer asks this of every entity for every client: the one-area test stays
// inline, and a member's areas sit beside its team links.
bool hxEntity::TeamInCurrentPvs(hxPVSHandle handle) {
    const hxPVS& pvs = gameLocal.gamePVS;
    for (hxEntity* part = teamMaster != nullptr ? teamMaster : this; part != nullptr;
         part = teamMaster != nullptr ? part->teamChain : nullptr) {
        if (part->numPVSAreas < 0) part->RefreshPvsAreas();
        for (int i = 0; i < part->numPVSAreas; i++) {
            if (pvs.InCurrentPVS(handle, part->pvsAreas[i])) return true;
        }
    }
    return false;
}

// =============================================================================================
// The camera view
// =============================================================================================

hxRenderViewParms* hxEntity::CameraViewOf() {
    if (!renderView) renderView = std::make_unique<hxRenderViewParms>();
    *renderView = hxRenderViewParms{};
    renderView->viewOrigin = physics->OriginOf(0);
    renderView->fovX = ENTITY_VIEW_FOV;
    renderView->fovY = ENTITY_VIEW_FOV;
    renderView->viewAxis = physics->AxisOf(0);
    for (int i = 0; i < MAX_GLOBAL_SHADER_PARMS; i++) renderView->shaderParms[i] = gameLocal.globalShaderParms[i];
    renderView->globalMaterial = gameLocal.GetGlobalMaterial();
    renderView->time = gameLocal.gameTime;
    return renderView.get();
}
