// The console commands over the render worlds: the regeneration that drops and rebuilds every
// definition's derived data, the light colour scaling, the definition listings and the reload of
// the surface under the primary view.
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/ViewDef.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/image/Material.h"
#include "renderer/model/Model.h"
#include "renderer/world/RenderMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// Works on the definition arrays of hxRenderWorldLocal: it measures, lists, rescales, drops and
// rebuilds what the entity, light and effect slots hold. The free functions are thin fronts that
// take tr.primaryWorld or walk tr.worlds, narrow the pointer with LocalWorld and leave the work to
// a method. A slot's index is the definition's handle and a null slot is a freed one, so the loops
// skip or report nulls and never close the gaps. Regeneration is two passes over all worlds, first
// the release of derived data and then the rebuilding of area references from the parms that
// stayed in the slots.
extern hxCVar r_skipUpdates;

namespace {

// Far enough to reach across any map from the eye.
constexpr float RELOAD_SURFACE_RANGE = 16384.0f;

// The cast gives null both for a null pointer and for a world of another class, so one null test
// in the caller covers the two cases.
hxRenderWorldLocal* LocalWorld(hxRenderWorld* world) { return dynamic_cast<hxRenderWorldLocal*>(world); }

// An interaction hangs on two lists at once, linked by entityNext for its entity and by lightNext
// for its light. The walk must use the link that matches the list's head, or it strays onto
// another owner's list.
int EntityInteractions(const hxRenderEntityLocal* def) {
    int count = 0;
    for (const hxInteraction* i = def->firstInteraction; i != nullptr; i = i->entityNext) count++;
    return count;
}

int LightInteractions(const hxRenderLightLocal* light) {
    int count = 0;
    for (const hxInteraction* i = light->firstInteraction; i != nullptr; i = i->lightNext) count++;
    return count;
}

// Follows the links between one owner's references, so the same count serves entities, lights and
// effects. An owner in no area has a null head and gives 0.
int ChainLength(const hxAreaReference* ref) {
    int count = 0;
    for (; ref != nullptr; ref = ref->ownerNext) count++;
    return count;
}

}  // namespace

// Adds up the world object, its entity and light records and the storage of its arrays.
// Interactions, area references and models are not part of the sum, and effects add their slots
// only.
int hxRenderWorldLocal::PrintMemoryReport() const {
    size_t bytes = sizeof(*this);
    int entities = 0;
    int lights = 0;
    int effects = 0;
    for (const hxRenderEntityLocal* def : entityDefs)
        if (def != nullptr) {
            entities++;
            bytes += sizeof(*def);
        }
    for (const hxRenderLightLocal* def : lightDefs)
        if (def != nullptr) {
            lights++;
            bytes += sizeof(*def);
        }
    for (const wzRenderEffectLocal* def : effectDefs)
        if (def != nullptr) effects++;
    // Capacity is taken instead of size, so slots reserved but not yet used count as well. The
    // sizeof of element 0 is not evaluated, which makes it valid for an empty array.
    bytes += entityDefs.capacity() * sizeof(entityDefs[0]) + lightDefs.capacity() * sizeof(lightDefs[0]) +
             effectDefs.capacity() * sizeof(effectDefs[0]);
    bytes += areaNodes.capacity() * sizeof(hxAreaNode) + areaLookup.capacity() * sizeof(hxAreaLookupNode) +
             portalAreas.capacity() * sizeof(hxPortalArea) + interAreaPortals.capacity() * sizeof(hxInterAreaPortal) +
             portalSides.size() * sizeof(hxPortal);
    bytes += debugLines.capacity() * sizeof(hxDebugLine) + debugPolygons.capacity() * sizeof(hxDebugPolygon) +
             debugTexts.capacity() * sizeof(hxDebugText);
    // Whole kilobytes, rounded down: 2047 bytes give 1. The clamp comes before the cast so that a
    // huge sum cannot overflow the int.
    const int kilobytes = static_cast<int>(std::min<size_t>(bytes / 1024, size_t(INT32_MAX)));
    hxLib::commonService->Printf("Render world    - %dK in %d entities, %d lights, %d effects, %d areas, %d portals\n",
                                 kilobytes, entities, lights, effects, static_cast<int>(portalAreas.size()),
                                 static_cast<int>(interAreaPortals.size()));
    return kilobytes;
}

// Answers 0 for a null world and for one that is not a hxRenderWorldLocal; nothing is printed
// then.
int R_PrintRenderWorldMemory(hxRenderWorld* world, const hxCmdArgs&) {
    const hxRenderWorldLocal* local = LocalWorld(world);
    return local != nullptr ? local->PrintMemoryReport() : 0;
}

// Regenerates all of tr.worlds, not just this world. The empty arguments are never read.
void hxRenderWorldLocal::RegenerateWorld() { R_RegenerateWorld(hxCmdArgs()); }

// The definitions themselves keep their slots and parms, which RecreateReferences needs to build
// from afterwards.
void hxRenderWorldLocal::ReleaseDerivedData() {
    for (hxRenderEntityLocal* def : entityDefs) {
        if (def != nullptr) FreeEntityDerivedData(def, false, false);
    }
    for (hxRenderLightLocal* light : lightDefs) {
        if (light == nullptr) continue;
        light->FreeDerivedData(false);
    }
}

// The definition outlives its model: the handle stays valid with a null model, which
// ListEntityDefs prints as NULL. The pointer is cleared last, so the derived data is released
// while the definition still names the model.
void hxRenderWorldLocal::ReleaseEntityDefsUsingModel(const hxRenderModel* model) {
    for (hxRenderEntityLocal* def : entityDefs) {
        if (def == nullptr || def->parms.model != model) continue;
        FreeEntityDerivedData(def, false, false);
        def->parms.model = nullptr;
    }
}

// Meant to follow ReleaseDerivedData, as R_RegenerateWorld arranges. Entities get new references
// in place, while lights are freed and made again.
void hxRenderWorldLocal::RecreateReferences() {
    // The area model entities come first, one per area, and belong to their own area only.
    for (size_t i = 0; i < entityDefs.size(); i++) {
        hxRenderEntityLocal* def = entityDefs[i];
        if (def == nullptr) continue;
        // With 3 areas, slots 0 to 2 go straight into areas 0 to 2, and slot 3 is the first to be
        // placed by CreateEntityAreaRefs. The match of slot to area holds only while the area
        // models keep the lowest handles.
        if (i < portalAreas.size()) {
            AddEntityRefToArea(def, &portalAreas[i]);
        } else {
            CreateEntityAreaRefs(def);
        }
    }
    for (size_t i = 0; i < lightDefs.size(); i++) {
        if (lightDefs[i] == nullptr) continue;
        // While updates are refused a freed light would never come back: push the kept one.
        if (r_skipUpdates.BoolValue()) {
            QueueLightPush(static_cast<int>(i));
            continue;
        }
        // A copy and not a reference, because FreeLightDef ends the record it would point into.
        // Updating the same index puts the light back under its old handle, so handles held
        // elsewhere stay good.
        const hxRenderLightParms parms = lightDefs[i]->parms;
        FreeLightDef(static_cast<int>(i));
        UpdateLightDef(static_cast<int>(i), parms);
    }
}

// Scales the stored colour in place, so calls accumulate: 0.5 twice leaves a quarter, and a factor
// of 0 cannot be scaled back. Returns the number of lights touched, freed slots excluded.
int hxRenderWorldLocal::ModulateLights(float red, float green, float blue) {
    int count = 0;
    for (hxRenderLightLocal* light : lightDefs) {
        if (light == nullptr) continue;
        light->parms.shaderParms[0] *= red;
        light->parms.shaderParms[1] *= green;
        light->parms.shaderParms[2] *= blue;
        count++;
    }
    return count;
}

// Freed slots are printed too, so the number at the start of a line is the handle. A high count of
// references points to an entity spread over many areas.
void hxRenderWorldLocal::ListEntityDefs() const {
    int active = 0;
    for (size_t i = 0; i < entityDefs.size(); i++) {
        const hxRenderEntityLocal* def = entityDefs[i];
        if (def == nullptr) {
            hxLib::commonService->Printf("%4i: FREED\n", static_cast<int>(i));
            continue;
        }
        hxLib::commonService->Printf("%4i: %3i intr %2i refs %s\n", static_cast<int>(i), EntityInteractions(def),
                                     ChainLength(def->entityRefs),
                                     def->parms.model != nullptr ? def->parms.model->Name() : "NULL");
        active++;
    }
    hxLib::commonService->Printf("total active: %i\n", active);
}

// An interaction belongs to one light's list, so adding up the lights counts it once in the total.
void hxRenderWorldLocal::ListLightDefs() const {
    int active = 0, interactions = 0, references = 0;
    for (size_t i = 0; i < lightDefs.size(); i++) {
        const hxRenderLightLocal* light = lightDefs[i];
        if (light == nullptr) {
            hxLib::commonService->Printf("%4i: FREED\n", static_cast<int>(i));
            continue;
        }
        const int lightInteractions = LightInteractions(light);
        const int lightReferences = ChainLength(light->references);
        hxLib::commonService->Printf("%4i: %3i intr %2i refs %s\n", static_cast<int>(i), lightInteractions,
                                     lightReferences, light->lightShader != nullptr ? light->lightShader->GetName() : "NULL");
        active++;
        interactions += lightInteractions;
        references += lightReferences;
    }
    hxLib::commonService->Printf("%i lightDefs, %i interactions, %i areaRefs\n", active, interactions, references);
}

void hxRenderWorldLocal::ListEffectDefs() const {
    int active = 0;
    for (size_t i = 0; i < effectDefs.size(); i++) {
        const wzRenderEffectLocal* effect = effectDefs[i];
        if (effect == nullptr) {
            hxLib::commonService->Printf("%4i: FREED\n", static_cast<int>(i));
            continue;
        }
        hxLib::commonService->Printf("%4i: %2i refs\n", static_cast<int>(i), ChainLength(effect->references));
        active++;
    }
    hxLib::commonService->Printf("total active: %i\n", active);
}

// Covers all local worlds before the caller goes on, and passes over worlds of another class.
void R_ReleaseDerivedWorldData() {
    for (int i = 0; i < tr.worlds.Num(); i++) {
        if (hxRenderWorldLocal* world = LocalWorld(tr.worlds[i])) world->ReleaseDerivedData();
    }
}

void R_ReleaseEntityDefsUsingModel(const hxRenderModel* model) {
    for (int i = 0; i < tr.worlds.Num(); i++) {
        if (hxRenderWorldLocal* world = LocalWorld(tr.worlds[i])) world->ReleaseEntityDefsUsingModel(model);
    }
}

// The current view is dropped first, so the rebuild runs with no view set.
void R_RecreateWorldReferences() {
    tr.viewDef = nullptr;
    for (int i = 0; i < tr.worlds.Num(); i++) {
        if (hxRenderWorldLocal* world = LocalWorld(tr.worlds[i])) world->RecreateReferences();
    }
}

void R_RegenerateWorld(const hxCmdArgs&) {
    R_ReleaseDerivedWorldData();
    // Zeroed between the two passes, so the number printed at the end covers the rebuild alone.
    staticAllocStats.staticAllocCount = 0;
    R_RecreateWorldReferences();
    hxLib::commonService->Printf("Regenerated world, staticAllocCount = %i.\n", staticAllocStats.staticAllocCount);
}

void R_ModulateLights(const hxCmdArgs& args) {
    hxRenderWorldLocal* world = LocalWorld(tr.primaryWorld);
    if (world == nullptr) return;
    // Four arguments are the command's name and the three factors. Without a local primary world
    // the command has already returned without a word, usage included.
    if (args.Argc() != 4) {
        hxLib::commonService->Printf("usage: modulateLights <redFloat> <greenFloat> <blueFloat>\n");
        return;
    }
    // atof gives 0 for text that is no number, and that factor then turns its colour channel to 0
    // in all lights.
    const float red = static_cast<float>(std::atof(args.Argv(1)));
    const float green = static_cast<float>(std::atof(args.Argv(2)));
    const float blue = static_cast<float>(std::atof(args.Argv(3)));
    hxLib::commonService->Printf("modulated %i lights\n", world->ModulateLights(red, green, blue));
}

void R_ListRenderEntityDefs(const hxCmdArgs&) {
    if (const hxRenderWorldLocal* world = LocalWorld(tr.primaryWorld)) world->ListEntityDefs();
}

void R_ListRenderLightDefs(const hxCmdArgs&) {
    if (const hxRenderWorldLocal* world = LocalWorld(tr.primaryWorld)) world->ListLightDefs();
}

void R_ListRenderEffectDefs(const hxCmdArgs&) {
    if (const hxRenderWorldLocal* world = LocalWorld(tr.primaryWorld)) world->ListEffectDefs();
}

// Needs a primary view as well as a primary world, since the line to trace starts at that view's
// eye.
void R_ReloadSurface(const hxCmdArgs&) {
    const hxRenderWorldLocal* world = LocalWorld(tr.primaryWorld);
    if (world == nullptr || tr_primaryView == nullptr) {
        hxLib::commonService->Printf("No primary view.\n");
        return;
    }
    const hxRenderViewParms& eye = tr_primaryView->renderView;
    const hxVec3 start = eye.viewOrigin;
    const hxVec3 end = start + eye.viewAxis[0] * RELOAD_SURFACE_RANGE;
    hxModelTraceResult result;
    // Radius 0 keeps the trace a plain line. Dynamic models can be hit, but the player's own are
    // skipped so they don't catch a line that starts at the eye. A miss, or a hit without a
    // material, ends the command silently.
    if (!world->TraceAllEntities(result, start, end, 0.0f, false, true) || result.material == nullptr) return;
    // The trace hands out a const material, while reloading has to change it.
    auto* material = const_cast<hxMaterial*>(result.material);
    hxLib::commonService->Printf("Reloading %s\n", material->GetName());
    material->base->Reload();
    material->ReloadImages(false);
}
