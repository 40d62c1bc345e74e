// The render world's definitions by handle: entities, lights and effects the game creates,
// updates and frees, the push lists that rebuild their area references once per frame, and the
// pool the references come from.
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/ViewEntities.h"

#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/BSEManagerLocal.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "renderer/image/Material.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelManager.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/RenderTransforms.h"
#include "sys/Platform.h"

#include <algorithm>
#include <cstring>

// Entity, light and effect definitions live in lists indexed by handle, and changes to them are
// carried into the area references. An update compares the new parameters with the stored ones,
// drops derived data when the difference matters, stores the parameters and queues the handle for
// a push. PushEntityDefs later runs the waiting pushes, entities, then lights, then effects, which
// work out the volumes and link references into the areas. Freeing a definition tears down its
// derived data, empties its slot and cancels a waiting push. With r_suppressMultipleUpdates off, a
// push runs at once instead of waiting.
extern hxCVar r_skipUpdates;
extern hxCVar r_useEntityCallbacks;
extern hxCVar r_suppressMultipleUpdates;
extern hxCVar r_showUpdates;
extern hxCVar r_useLightPortalFlow;
hxCVar bse_enabled("bse_enabled", "1", 0x1011, "set to false to disable all effects");

namespace {

// More corners than a six-sided polytope can have means broken planes.
constexpr int MAX_LIGHT_FRUSTUM_POINTS = 40;

// The records are compared field by field: the byte images hold padding and 64-bit pointers.
bool SameEntityParms(const hxRenderEntityParms& a, const hxRenderEntityParms& b) {
    // Pointers are compared as addresses, so a change behind an unchanged pointer goes unnoticed
    // here. A field added to the record has to be added to this test too, or UpdateEntityDef will
    // drop updates that change nothing else.
    if (a.model != b.model || a.entityNum != b.entityNum || a.bodyId != b.bodyId || a.bounds != b.bounds ||
        a.callback != b.callback || a.callbackData != b.callbackData || a.hideSurfaceMask != b.hideSurfaceMask ||
        a.origin != b.origin || a.axis != b.axis || a.customShader != b.customShader || a.material2 != b.material2 ||
        a.material3 != b.material3 || a.customSkin != b.customSkin || a.selector != b.selector ||
        a.remoteRenderView != b.remoteRenderView || a.joints != b.joints || a.numJoints != b.numJoints ||
        a.modelDepthOffset != b.modelDepthOffset || a.noSelfShadow != b.noSelfShadow || a.noShadow != b.noShadow ||
        a.noDynamicInteractions != b.noDynamicInteractions || a.forceUpdate != b.forceUpdate ||
        a.viewSelector5 != b.viewSelector5 || a.shadowLodDistanceSq != b.shadowLodDistanceSq || a.last != b.last) {
        return false;
    }
    // Bitwise, as the record's words are compared: -0 and 0 differ, a NaN equals itself.
    if (std::memcmp(a.shaderParms, b.shaderParms, sizeof(a.shaderParms)) != 0) return false;
    return std::equal(a.viewSelectors, a.viewSelectors + MAX_RENDERENTITY_VIEW_SELECTORS, b.viewSelectors) &&
           std::equal(a.guis, a.guis + MAX_RENDERENTITY_GUI, b.guis);
}

// What a light's derived data depends on; shader parameters and the rest are plain changes.
bool SameLightShape(const hxRenderLightParms& a, const hxRenderLightParms& b, const hxMaterial* lightShader) {
    // The new material is held against the shader the light uses, not against the stored
    // parms.material. A true result lets UpdateLightDef keep the frustum, references and
    // interactions, so a change of shader parameters alone costs no push.
    return a.axis == b.axis && a.end == b.end && a.lightCenter == b.lightCenter && a.lightRadius == b.lightRadius &&
           a.noShadows == b.noShadows && a.origin == b.origin && a.noDynamicShadows == b.noDynamicShadows &&
           a.parallel == b.parallel && a.pointLight == b.pointLight && a.right == b.right && a.start == b.start &&
           a.target == b.target && a.up == b.up && a.prelightModel == b.prelightModel && a.material == lightShader;
}

// The effect changed when anything but its last six words (view depth hack, aux value, sound
// emitter and three shader parameters' worth of the tail) differs.
bool SameEffectPlacement(const hxRenderEffectParms& a, const hxRenderEffectParms& b) {
    // Fields left out of this test are still stored by UpdateEffectDef; they just do not cause the
    // area references to be rebuilt.
    return a.declEffect == b.declEffect && a.startTime == b.startTime && a.hideInViewId == b.hideInViewId &&
           a.showOnlyInViewId == b.showOnlyInViewId && a.ownerEntityId == b.ownerEntityId && a.origin == b.origin &&
           a.axis == b.axis && a.auxVector == b.auxVector && a.endOrigin == b.endOrigin &&
           a.attenuation == b.attenuation && a.hasEndOrigin == b.hasEndOrigin && a.loop == b.loop &&
           a.fromEffectEntity == b.fromEffectEntity && a.inConnectedPvs == b.inConnectedPvs;
}

// The lowest empty slot is reused before the list grows: with slots A, null, C the result is 1,
// and with three full slots the list grows to four and the result is 3. The slot stays null until
// the caller fills it.
template <typename Def>
int FirstFreeSlot(std::vector<Def*>& defs) {
    for (size_t i = 0; i < defs.size(); i++) {
        if (defs[i] == nullptr) return static_cast<int>(i);
    }
    defs.push_back(nullptr);
    return static_cast<int>(defs.size()) - 1;
}

// The first empty slot that no held handle names, the list grown by one when there is none.
template <typename Def>
int FirstUnheldSlot(std::vector<Def*>& defs, const std::vector<int>& held) {
    for (size_t i = 0; i < defs.size(); i++) {
        // A held handle's slot is null although it has an owner, so a null test alone would hand
        // it out twice. With slots A, null, null and handle 1 held, the result is 2.
        if (defs[i] == nullptr && std::find(held.begin(), held.end(), static_cast<int>(i)) == held.end()) {
            return static_cast<int>(i);
        }
    }
    defs.push_back(nullptr);
    return static_cast<int>(defs.size()) - 1;
}

// True when the handle was held, which it no longer is.
bool ReleaseHeldHandle(std::vector<int>& held, int handle) {
    const auto found = std::find(held.begin(), held.end(), handle);
    if (found == held.end()) return false;
    // Erasing one entry is enough: FirstUnheldSlot passes over held handles, so a handle is not
    // added a second time.
    held.erase(found);
    return true;
}

// The list grows just far enough to index the handle: handle 7 on a list of three gives eight
// slots, 3 to 7 null. A negative handle causes no growth, so callers have to deal with it before
// they index.
template <typename Def>
void GrowTo(std::vector<Def*>& defs, int handle) {
    if (static_cast<int>(defs.size()) <= handle) defs.resize(static_cast<size_t>(handle) + 1, nullptr);
}

// The out-of-range and null-slot checks of the free, get and push operations: the definition,
// or null after printing.
template <typename Def>
Def* CheckedDef(const std::vector<Def*>& defs, int handle, const char* badText, const char* nullText) {
    const int count = static_cast<int>(defs.size());
    if (handle < 0 || handle >= count) {
        // Both texts receive the handle and the list size, so every format passed in must take two
        // integers in that order.
        hxLib::commonService->Printf(badText, handle, count);
        return nullptr;
    }
    if (defs[static_cast<size_t>(handle)] == nullptr) {
        hxLib::commonService->Printf(nullText, handle, count);
        return nullptr;
    }
    return defs[static_cast<size_t>(handle)];
}

}  // namespace

// A world that loads nothing is the one-area empty world, so its queries answer as a map's.
hxRenderWorldLocal::hxRenderWorldLocal() { SetupEmptyWorld(); }

hxRenderWorldLocal::~hxRenderWorldLocal() {
    try {
        FreeWorld();
    } catch (const hxException&) {
        // Reported already; a destructor cannot pass it on.
    }
}

// ---- entities ----

int hxRenderWorldLocal::CreateEntityDef(const hxRenderEntityParms& parms) {
    const int handle = FirstUnheldSlot(entityDefs, heldEntityHandles);
    // The refused update would leave the slot empty and the next definition would be handed the
    // same handle: two owners of one definition, the one freeing first freeing the other's.
    if (r_skipUpdates.BoolValue()) {
        // The hold ends with the first accepted update or with FreeEntityDef, whichever comes
        // first.
        heldEntityHandles.push_back(handle);
        return handle;
    }
    UpdateEntityDef(handle, parms);
    return handle;
}

// An update of an existing definition ends in one of three ways. Unchanged parameters return
// early, a callback entity that stayed in place only loses its generated model, and anything else
// frees the derived data and queues a push. Setting parms.forceUpdate skips both short ways.
void hxRenderWorldLocal::UpdateEntityDef(int handle, const hxRenderEntityParms& parms) {
    if (r_skipUpdates.BoolValue()) return;
    // Counted before the early-outs: an unchanged or callback update is an update asked for.
    tr.pc.c_entityUpdates++;
    ReleaseHeldHandle(heldEntityHandles, handle);
    if (parms.model == nullptr && parms.callback == nullptr) hxLib::Error("hxRenderWorld::UpdateEntityDef: NULL hModel");
    if (handle < 0 || handle > MAX_RENDER_DEF_HANDLE) {
        hxLib::Error("hxRenderWorld::UpdateEntityDef: index %i greater than %d for render model %s", handle,
                     MAX_RENDER_DEF_HANDLE, parms.model != nullptr ? parms.model->Name() : "<callback>");
    }
    GrowTo(entityDefs, handle);
    hxRenderEntityLocal* def = entityDefs[static_cast<size_t>(handle)];
    if (def != nullptr) {
        if (!parms.forceUpdate) {
            // Equal fields prove nothing when joints or callbackData are set, because the data
            // behind the same pointer may have changed. An entity with a live dynamic model is not
            // skipped here either.
            if (parms.joints == nullptr && parms.callbackData == nullptr && def->dynamicModel == nullptr &&
                SameEntityParms(parms, def->parms)) {
                return;
            }
            // Origin, axis, model and the bounds last used for the references are all unchanged,
            // so the existing area references still hold. That is why this way needs no push; only
            // the generated model has to be made again.
            if (parms.callback != nullptr && parms.axis == def->parms.axis && parms.origin == def->parms.origin &&
                parms.bounds == def->referenceBounds && parms.model == def->parms.model) {
                // The interactions' lit surfaces were cut from the instance that goes: they go with it.
                tr.pc.c_callbackUpdates++;
                R_ClearEntityDynamicModel(def);
                def->parms = parms;
                return;
            }
        }
        // Worked out before def->parms is overwritten. Decals and the cached dynamic model belong
        // to the old model's geometry, so they survive a move but not a change of model.
        const bool sameModel = parms.model == def->parms.model;
        FreeEntityDerivedData(def, sameModel, sameModel);
    } else {
        def = new hxRenderEntityLocal;
        tr.pc.c_entityDefs++;
        entityDefs[static_cast<size_t>(handle)] = def;
        def->world = this;
        def->index = handle;
    }
    def->parms = parms;
    // Reads the parameters just stored, so it has to follow the copy.
    R_BuildModelMatrix(def->parms.axis, def->parms.origin, def->modelMatrix);
    def->lastModifiedFrameNum = tr.frameCount;
    if (RecordingDemo() != nullptr) {
        WriteHandleRecord(DC_UPDATE_ENTITYDEF, 3, handle);
        WriteEntityDefRecord(RecordingDemo(), handle, def->parms);
        // Notes that the demo knows this entity, which FreeEntityDef needs to decide whether a
        // delete record is due.
        def->archived = true;
    }
    // Issued as a view would issue it: counted, and its model and bounds checked.
    if (!r_useEntityCallbacks.BoolValue() && def->parms.callback != nullptr) R_IssueEntityDefCallback(def);
    // FreeEntityDerivedData has taken an existing entity out of its areas, so it is referenced
    // nowhere until this push runs.
    QueueEntityPush(handle);
}

void hxRenderWorldLocal::FreeEntityDef(int handle) {
    // A held handle has no definition behind it. Giving up the hold is the whole free, and
    // returning here avoids the message CheckedDef prints for a null slot.
    if (ReleaseHeldHandle(heldEntityHandles, handle)) return;
    hxRenderEntityLocal* def = CheckedDef(entityDefs, handle, "hxRenderWorld::FreeEntityDef: handle %i >= %i\n",
                                          "hxRenderWorld::FreeEntityDef: handle %i [0, %i] is NULL\n");
    if (def == nullptr) return;
    // The area references and interactions are reached through the definition, so they have to go
    // before it is deleted.
    FreeEntityDerivedData(def, false, false);
    // A definition the demo holds is freed in it too, so playback frees it as well.
    if (def->archived && RecordingDemo() != nullptr) def->archivedFree = true;
    if (def->archivedFree && RecordingDemo() != nullptr) {
        WriteHandleRecord(DC_DELETE_ENTITYDEF, 4, handle);
        def->archived = false;
        def->archivedFree = false;
    }
    for (auto& gui : def->parms.guis) gui = nullptr;
    delete def;
    entityDefs[static_cast<size_t>(handle)] = nullptr;
    // The negative form tells QueuePush that the handle is gone: freeing handle 4 passes -5, which
    // removes a waiting 4. Otherwise PushEntityDef would later find the slot empty and print.
    QueueEntityPush(-1 - handle);
}

// The result points into the definition itself, so it sees later updates and dangles once
// FreeEntityDef has deleted the definition.
const hxRenderEntityParms* hxRenderWorldLocal::GetRenderEntity(int handle) const {
    const hxRenderEntityLocal* def =
        CheckedDef(entityDefs, handle, "hxRenderWorld::GetRenderEntity: invalid handle %i >= %i\n",
                   "hxRenderWorld::GetRenderEntity: handle %i [0, %i] is NULL\n");
    return def != nullptr ? &def->parms : nullptr;
}

// The quiet counterpart of GetRenderEntity: a bad handle or an empty slot gives null without a
// message.
hxRenderEntityLocal* hxRenderWorldLocal::EntityDef(int handle) const {
    return handle >= 0 && handle < static_cast<int>(entityDefs.size()) ? entityDefs[static_cast<size_t>(handle)]
                                                                       : nullptr;
}

// Counts filled slots only, so the result can be smaller than the highest handle in use, and held
// handles are not included.
int hxRenderWorldLocal::NumEntityDefs() const {
    return static_cast<int>(std::count_if(entityDefs.begin(), entityDefs.end(), [](auto* d) { return d != nullptr; }));
}

// ---- lights ----

int hxRenderWorldLocal::CreateLightDef(const hxRenderLightParms& parms) {
    const int handle = FirstUnheldSlot(lightDefs, heldLightHandles);
    // Held as an entity's handle is, for the same reason.
    if (r_skipUpdates.BoolValue()) {
        // FreeLightDef or the first accepted UpdateLightDef gives the hold up again.
        heldLightHandles.push_back(handle);
        return handle;
    }
    UpdateLightDef(handle, parms);
    return handle;
}

void hxRenderWorldLocal::UpdateLightDef(int handle, const hxRenderLightParms& parms) {
    if (r_skipUpdates.BoolValue()) return;
    ReleaseHeldHandle(heldLightHandles, handle);
    if (handle < 0 || handle > MAX_RENDER_DEF_HANDLE) {
        hxLib::commonService->DeveloperWarning("hxRenderWorld::UpdateLightDef: index = %i", handle);
        // No list slot can hold a negative handle.
        if (handle < 0) return;
    }
    GrowTo(lightDefs, handle);
    hxRenderLightLocal* light = lightDefs[static_cast<size_t>(handle)];
    bool justUpdate = false;
    if (light != nullptr) {
        // Compared before the new parameters are stored. When only shader parameters differ, the
        // light keeps its derived data and no push is queued; a moved origin frees that data and
        // queues one.
        justUpdate = SameLightShape(parms, light->parms, light->lightShader);
        if (!justUpdate) {
            // Set by any change of shape, not just by a move. The flag lasts beyond this update,
            // so the precomputed shadow model is also dropped from the ones that follow.
            light->lightHasMoved = true;
            light->FreeDerivedData(false);
        }
    } else {
        light = new hxRenderLightLocal;
        tr.pc.c_lightDefs++;
        lightDefs[static_cast<size_t>(handle)] = light;
        light->world = this;
        light->index = handle;
    }
    light->parms = parms;
    light->lastModifiedFrameNum = tr.frameCount;
    tr.pc.c_lightUpdates++;
    if (RecordingDemo() != nullptr) {
        WriteHandleRecord(DC_UPDATE_LIGHTDEF, 7, handle);
        light->archived = true;
    }
    // A precomputed shadow model fits only the shape it was made for. It is cleared before the
    // demo record is written, so the record carries the null as well, and CreateLightRefs then no
    // longer takes the portal flow for this light.
    if (light->lightHasMoved) light->parms.prelightModel = nullptr;
    WriteLightDefRecord(RecordingDemo(), handle, light->parms);
    if (!justUpdate) QueueLightPush(handle);
}

void hxRenderWorldLocal::FreeLightDef(int handle) {
    if (ReleaseHeldHandle(heldLightHandles, handle)) return;
    hxRenderLightLocal* light = CheckedDef(lightDefs, handle, "hxRenderWorld::FreeLightDef: invalid handle %i >= %i\n",
                                           "hxRenderWorld::FreeLightDef: handle %i [0, %i] is NULL\n");
    if (light == nullptr) return;
    // The light's derived data is released while the light still exists, and the slot is emptied
    // only after the delete.
    light->FreeDerivedData(false);
    if (light->archived && RecordingDemo() != nullptr) WriteHandleRecord(DC_DELETE_LIGHTDEF, 8, handle);
    delete light;
    lightDefs[static_cast<size_t>(handle)] = nullptr;
    QueueLightPush(-1 - handle);
}

// The pointer refers to the stored record, whose prelightModel may have been cleared since the
// caller passed it in.
const hxRenderLightParms* hxRenderWorldLocal::GetRenderLight(int handle) const {
    const hxRenderLightLocal* light = CheckedDef(lightDefs, handle, "hxRenderWorld::GetRenderLight: handle %i >= %i\n",
                                                 "hxRenderWorld::GetRenderLight: handle %i [0, %i] is NULL\n");
    return light != nullptr ? &light->parms : nullptr;
}

hxRenderLightLocal* hxRenderWorldLocal::LightDef(int handle) const {
    return handle >= 0 && handle < static_cast<int>(lightDefs.size()) ? lightDefs[static_cast<size_t>(handle)] : nullptr;
}

int hxRenderWorldLocal::NumLightDefs() const {
    return static_cast<int>(std::count_if(lightDefs.begin(), lightDefs.end(), [](auto* d) { return d != nullptr; }));
}

// ---- effects ----

int hxRenderWorldLocal::CreateEffectDef(const hxRenderEffectParms& parms, int time) {
    // With effects switched off no slot is taken, and callers get -1 in place of a handle.
    if (!bse_enabled.BoolValue()) return -1;
    const int handle = FirstFreeSlot(effectDefs);
    if (r_skipUpdates.BoolValue()) {
        // The update below would leave the slot empty, and the next effect would be handed the
        // same handle: two effects driving one definition, and the one freed first freeing the
        // other's. The slot is held by a definition that begins with its first accepted update.
        if (handle > MAX_RENDER_DEF_HANDLE) {
            hxLib::Error("hxRenderWorld::UpdateEffectDef: index = %i [0, %i]", handle, static_cast<int>(effectDefs.size()));
        }
        auto* held = new wzRenderEffectLocal;
        tr.pc.c_effectDefs++;
        held->world = this;
        held->index = handle;
        held->parms = parms;
        effectDefs[static_cast<size_t>(handle)] = held;
        return handle;
    }
    // A true result means the effect was refused or is already over, so its new definition is
    // freed again and the caller gets -1.
    if (!UpdateEffectDef(handle, parms, time)) return handle;
    FreeEffectDef(handle);
    return -1;
}

// True tells the caller that the effect is finished and its handle should be freed; false keeps it
// running. The method itself does not free the definition, even when the manager refuses it.
bool hxRenderWorldLocal::UpdateEffectDef(int handle, const hxRenderEffectParms& parms, int time) {
    hxDemoFile* playback = PlaybackDemo();
    // A played record that names a declaration is followed by the effect's state; an update
    // that ends early still passes over it, so the records after it read on from their start.
    auto passOverState = [&] {
        if (playback == nullptr || parms.declEffect == nullptr) return;
        wzRenderEffectLocal::hxEffectState unused;
        // The state is read into a throwaway object only to move the demo's read position past it.
        unused.ReadFromDemo(*playback);
    };
    if (r_skipUpdates.BoolValue()) {
        passOverState();
        return false;
    }
    if (!bse_enabled.BoolValue()) {
        passOverState();
        return true;
    }
    tr.pc.c_effectUpdates++;
    if (handle < 0 || handle > MAX_RENDER_DEF_HANDLE) {
        hxLib::Error("hxRenderWorld::UpdateEffectDef: index = %i [0, %i]", handle, static_cast<int>(effectDefs.size()));
    }
    GrowTo(effectDefs, handle);
    wzRenderEffectLocal* effect = effectDefs[static_cast<size_t>(handle)];
    bool changed = true;
    // A definition held by CreateEffectDef exists but has not begun, so its first accepted update
    // takes the other branch and starts it there without allocating again.
    if (effect != nullptr && effect->begun) {
        // The comparison has to come before the stored parameters are replaced. References freed
        // here are linked again by the push queued at the end.
        changed = !SameEffectPlacement(parms, effect->parms);
        if (changed) FreeEffectAreaRefs(effect);
        effect->parms = parms;
    } else {
        if (effect == nullptr) {
            effect = new wzRenderEffectLocal;
            tr.pc.c_effectDefs++;
            effectDefs[static_cast<size_t>(handle)] = effect;
            effect->world = this;
            effect->index = handle;
        }
        effect->parms = parms;
        // The manager refuses what it cannot show: the caller frees the definition.
        if (!bseManagerLocal.BeginEffect(*this, *effect, time)) {
            passOverState();
            return true;
        }
        effect->begun = true;
    }
    if (RecordingDemo() != nullptr) {
        WriteHandleRecord(DC_UPDATE_EFFECTDEF, 11, handle);
        WriteEffectDefRecord(RecordingDemo(), *effect);
        effect->archived = true;
    }
    if (playback != nullptr) {
        // What the effect showed while it was recorded plays back as the demo's own entities and
        // lights; running it here would show it twice.
        if (parms.declEffect != nullptr) {
            // The state is allocated once and refilled by later records. Its bounds are copied to
            // the effect because PushEffectDef builds its box from them.
            if (effect->state == nullptr) effect->state = new wzRenderEffectLocal::hxEffectState;
            effect->state->ReadFromDemo(*playback);
            effect->bounds = effect->state->bounds;
        }
    } else if (bseManagerLocal.UpdateEffect(*effect, time)) {
        // A finished effect is freed by its caller: its references are not rebuilt.
        return true;
    }
    // On the update that begins an effect the flag is still true from its initial value, so a new
    // effect gets its first references here.
    if (changed) QueueEffectPush(handle);
    return false;
}

void hxRenderWorldLocal::StopEffectDef(int handle) {
    const int count = static_cast<int>(effectDefs.size());
    if (handle < 0 || handle >= count) {
        hxLib::commonService->Printf("hxRenderWorld::StopEffectDef: invalid handle %i >= %i\n", handle, count);
        return;
    }
    wzRenderEffectLocal* effect = effectDefs[static_cast<size_t>(handle)];
    if (effect == nullptr) return;
    if (RecordingDemo() != nullptr) {
        WriteHandleRecord(DC_STOP_EFFECTDEF, 13, handle);
        effect->archived = true;
    }
    // Written before the manager is called, so StopEffect sees the changed start time. The
    // definition and its area references stay in place until FreeEffectDef.
    effect->parms.startTime = -1.0f;
    bseManagerLocal.StopEffect(*effect);
}

const wzRenderEffectLocal* hxRenderWorldLocal::GetEffectDef(int handle) const {
    return CheckedDef(effectDefs, handle, "hxRenderWorld::GetEffectDef: invalid handle %i >= %i\n",
                      "hxRenderWorld::GetEffectDef: handle %i [0, %i] is NULL\n");
}

void hxRenderWorldLocal::FreeEffectDef(int handle) {
    wzRenderEffectLocal* effect = CheckedDef(effectDefs, handle, "hxRenderWorld::FreeEffectDef: invalid handle %i >= %i\n",
                                             "hxRenderWorld::FreeEffectDef: handle %i [0, %i] is NULL\n");
    if (effect == nullptr) return;
    // The manager lets go of the effect first, while the definition and its references are still
    // whole.
    bseManagerLocal.FreeEffect(*effect);
    FreeEffectAreaRefs(effect);
    if (effect->archived && RecordingDemo() != nullptr) WriteHandleRecord(DC_DELETE_EFFECTDEF, 12, handle);
    delete effect;
    effectDefs[static_cast<size_t>(handle)] = nullptr;
    QueueEffectPush(-1 - handle);
}

bool hxRenderWorldLocal::CheckEffectWithManager(const hxRenderEffectParms& parms) {
    return bse_enabled.BoolValue() && bseManagerLocal.NeedsSound(parms);
}

// ---- push lists ----

void hxRenderWorldLocal::QueuePush(std::vector<int>& list, int value, PushFunction push) {
    if (!r_suppressMultipleUpdates.BoolValue()) {
        // With suppression off nothing waits in a list. A negative value needs no action then,
        // since the free has already removed the references.
        if (value >= 0) (this->*push)(value);
        return;
    }
    // The list is searched for the same value and for its opposite. For handle 5, a first update
    // stores 5 and a second one finds it and is dropped. A free then passes -6, and because -1 -
    // (-6) is 5, the waiting entry is erased.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == value) {
            suppressedUpdates++;
            return;
        }
        if (*it == -1 - value) {
            // Erasing invalidates the iterator, so the method has to return without going on with
            // the loop. There is nothing more to find, as a value is stored only when the search
            // did not meet it.
            list.erase(it);
            suppressedUpdates++;
            return;
        }
    }
    // A free with no waiting push stores nothing, so the list holds only real handles, each once.
    if (value >= 0) list.push_back(value);
}

void hxRenderWorldLocal::PushEntityDef(int handle) {
    hxRenderEntityLocal* def = CheckedDef(entityDefs, handle, "hxRenderWorld::PushEntityDef: handle %i >= %i\n",
                                          "hxRenderWorld::PushEntityDef: handle %i [0, %i] is NULL\n");
    if (def != nullptr) CreateEntityAreaRefs(def);
}

void hxRenderWorldLocal::PushLightDef(int handle) {
    hxRenderLightLocal* light = CheckedDef(lightDefs, handle, "hxRenderWorld::PushLightDef: invalid handle %i >= %i\n",
                                           "hxRenderWorld::PushLightDef: handle %i [0, %i] is NULL\n");
    if (light == nullptr) return;
    // The order matters: CreateLightRefs reads the derived frustum triangles and light origin, and
    // R_CreateLightFogPortals walks the references that CreateLightRefs has just made.
    light->DeriveData();
    CreateLightRefs(light);
    R_CreateLightFogPortals(light);
}

void hxRenderWorldLocal::FreeAllInteractions() {
    for (hxRenderEntityLocal* def : entityDefs) {
        if (def != nullptr) R_FreeEntityInteractions(def);
    }
}

void R_CreateLightFogPortals(hxRenderLightLocal* light) {
    // The list is started afresh before the early return, so a light that is no fog light, or no
    // longer one, ends up with an empty list.
    light->foggedPortals = nullptr;
    const hxMaterial* shader = light->lightShader;
    if (shader == nullptr || !shader->IsFogLight() || shader->TestMaterialFlag(hxMaterial::MATERIAL_FLAG_NO_PORTAL_FOG)) {
        return;
    }
    // A portal wholly inside the fog volume is fogged by it: its far side fades into the fog.
    for (hxAreaReference* ref = light->references; ref != nullptr; ref = ref->ownerNext) {
        if (ref->area == nullptr) continue;
        for (hxPortal* side = ref->area->portals; side != nullptr; side = side->next) {
            hxInterAreaPortal* portal = side->interAreaPortal;
            // The first fog light to claim a portal keeps it. The test also passes over a portal
            // this light has already claimed, which would otherwise be linked into the list twice.
            if (portal == nullptr || portal->fogLight != nullptr) continue;
            bool inside = true;
            for (int i = 0; i < side->winding.GetNumPoints() && inside; i++) {
                const hxVec3 point = side->winding[i].ToVec3();
                // The frustum planes face outwards, so a distance of zero or less is inside. One
                // corner at 0.1 in front of any plane is enough to reject the whole portal.
                for (const hxPlane& plane : light->frustum) inside = inside && plane.Distance(point) <= 0.0f;
            }
            if (!inside) continue;
            portal->fogLight = light;
            // The portal is put at the head of the light's list, linked through the portal itself,
            // so nothing is allocated.
            portal->nextFoggedPortal = light->foggedPortals;
            light->foggedPortals = portal;
        }
    }
}

void hxRenderWorldLocal::PushEffectDef(int handle) {
    wzRenderEffectLocal* effect = CheckedDef(effectDefs, handle, "hxRenderWorld::PushEffectDef: invalid handle %i >= %i\n",
                                             "hxRenderWorld::PushEffectDef: handle %i [0, %i] is NULL\n");
    if (effect == nullptr) return;
    // The matrix is built at push time, so several updates within a frame cost one build from the
    // last parameters.
    R_BuildModelMatrix(effect->parms.axis, effect->parms.origin, effect->modelMatrix);
    effect->lastModifiedFrameNum = tr.frameCount;
    viewCount++;
    // The effect's bounds are local, so their middle is turned by the effect's axis and added to
    // its origin; half the size gives the extents of the oriented box.
    const hxVec3 m = (effect->bounds[0] + effect->bounds[1]) * 0.5f;
    const hxMat3& axis = effect->parms.axis;
    const hxVec3 centre = effect->parms.origin + axis[0] * m.x + axis[1] * m.y + axis[2] * m.z;
    // Without an area tree there is nothing to push into, and the push is not counted.
    if (!areaNodes.empty()) {
        PushVolumeIntoTree(nullptr, nullptr, effect, hxBox(centre, effect->bounds[1] - m, axis), 0, nullptr);
        tr.pc.c_effectPushes++;
    }
}

void hxRenderWorldLocal::PushEntityDefs() {
    // With suppression off, QueuePush has already run each push itself.
    if (!r_suppressMultipleUpdates.BoolValue()) return;
    tr.pc.c_entityPushListLength = static_cast<int32_t>(entityPushList.size());
    // A push may queue nothing, but the lists are copied so a push that frees cannot upset them.
    const std::vector<int> entities = entityPushList;
    const std::vector<int> lights = lightPushList;
    const std::vector<int> effects = effectPushList;
    for (int handle : entities) PushEntityDef(handle);
    for (int handle : lights) PushLightDef(handle);
    for (int handle : effects) PushEffectDef(handle);
    // Cleared after the pushes have run, so the next frame starts with empty lists.
    ClearPushLists();
}

void hxRenderWorldLocal::ClearPushLists() {
    // Swapping with an empty temporary gives the memory back as well, where clear would keep the
    // capacity.
    std::vector<int>().swap(entityPushList);
    std::vector<int>().swap(lightPushList);
    std::vector<int>().swap(effectPushList);
}

void hxRenderWorldLocal::FreeWorldDefs() {
    generateAllInteractionsCalled = false;
    // Effects first: each frees the entities and lights it shows.
    for (size_t i = 0; i < effectDefs.size(); i++) {
        // The size is read again on each pass, since freeing a definition runs other code. A
        // definition that names another world is not freed, only dropped from this list.
        if (effectDefs[i] != nullptr && effectDefs[i]->world == this) FreeEffectDef(static_cast<int>(i));
        effectDefs[i] = nullptr;
    }
    for (size_t i = 0; i < lightDefs.size(); i++) {
        if (lightDefs[i] != nullptr && lightDefs[i]->world == this) FreeLightDef(static_cast<int>(i));
        lightDefs[i] = nullptr;
    }
    for (size_t i = 0; i < entityDefs.size(); i++) {
        if (entityDefs[i] != nullptr && entityDefs[i]->world == this) FreeEntityDef(static_cast<int>(i));
        entityDefs[i] = nullptr;
    }
    // The slots are all null by now but the lists keep their length, so with the holds forgotten,
    // new handles are handed out from 0 again.
    heldEntityHandles.clear();
    heldLightHandles.clear();
    ClearPushLists();
}

void hxRenderWorldLocal::GenerateAllInteractions() {
    if (!glConfig.isInitialized) return;
    const int start = Sys_ElapsedMs();
    // The flag is false while the interactions are being made and becomes true only at the end.
    // When the early return is taken it keeps its old value.
    generateAllInteractionsCalled = false;
    // Zeroed here so that the count printed below covers this run only.
    staticAllocStats.staticAllocCount = 0;
    // No view is current during this run, so one left from an earlier frame must not be seen by
    // the code that creates the interactions.
    tr.viewDef = nullptr;
    for (hxRenderLightLocal* light : lightDefs) {
        if (light != nullptr) R_CreateLightInteractions(light);
    }
    const int end = Sys_ElapsedMs();
    hxLib::commonService->Printf("hxRenderWorld::GenerateAllInteractions, msec = %i, staticAllocCount = %i.\n",
                                 end - start, staticAllocStats.staticAllocCount);
    generateAllInteractionsCalled = true;
}

void hxRenderWorldLocal::StoreRenderView(const hxRenderViewParms* view) {
    // A null view leaves the stored one as it was.
    if (view != nullptr) tr.primaryRenderView = *view;
}

void hxRenderWorldLocal::ForgetLocalModel(const hxRenderModel* model) {
    // Removes every entry for the model but does not delete the model, which stays with its owner.
    localModels.erase(std::remove(localModels.begin(), localModels.end(), model), localModels.end());
}

// ---- area references ----

hxAreaReference* hxRenderWorldLocal::AllocReference() {
    // A pooled reference may have been used before, so it is reset below before it is handed out,
    // and no old link reaches the caller.
    hxAreaReference* ref = areaReferencePool.Alloc();
    *ref = hxAreaReference{};
    return ref;
}

// The reference must be linked into an area's ring, because both neighbours are written without a
// null test. The ring has a permanent head, so first and last entries need no special case. The
// owner's chain is not mended here: callers free the whole chain and reset its head.
void hxRenderWorldLocal::FreeReference(hxAreaReference* ref) {
    ref->areaPrev->areaNext = ref->areaNext;
    ref->areaNext->areaPrev = ref->areaPrev;
    *ref = hxAreaReference{};
    areaReferencePool.Free(ref);
}

void hxRenderWorldLocal::FreeEntityAreaRefs(hxRenderEntityLocal* def) {
    // FreeReference wipes the record, ownerNext included, so the next link is saved before each
    // call.
    for (hxAreaReference* ref = def->entityRefs; ref != nullptr;) {
        hxAreaReference* next = ref->ownerNext;
        FreeReference(ref);
        ref = next;
    }
    def->entityRefs = nullptr;
}

void hxRenderWorldLocal::FreeLightAreaRefs(hxRenderLightLocal* light) {
    for (hxAreaReference* ref = light->references; ref != nullptr;) {
        hxAreaReference* next = ref->ownerNext;
        FreeReference(ref);
        ref = next;
    }
    light->references = nullptr;
    // The count describes the chain just emptied, so the two are reset together.
    light->numAreaReferences = 0;
}

void hxRenderWorldLocal::FreeEffectAreaRefs(wzRenderEffectLocal* effect) {
    for (hxAreaReference* ref = effect->references; ref != nullptr;) {
        hxAreaReference* next = ref->ownerNext;
        FreeReference(ref);
        ref = next;
    }
    effect->references = nullptr;
}

void hxRenderWorldLocal::FreeEntityDerivedData(hxRenderEntityLocal* def, bool keepDecals, bool keepCachedDynamicModel) {
    // These two pointers are only cleared; it is the cached pair below that is deleted. With
    // keepCachedDynamicModel set, the cached objects survive although the entity has no current
    // instance.
    def->dynamicModel = nullptr;
    def->collisionInstance = nullptr;
    if (!keepDecals) {
        R_FreeEntityDecals(def);
        // Overlays share the fate of decals: both were cut for the model the entity had.
        R_FreeEntityOverlay(def);
    }
    if (!keepCachedDynamicModel) {
        delete def->cachedDynamicModel;
        def->cachedDynamicModel = nullptr;
        delete def->cachedCollisionInstance;
        def->cachedCollisionInstance = nullptr;
    }
    R_FreeEntityInteractions(def);
    FreeEntityAreaRefs(def);
}

void hxRenderWorldLocal::CreateEntityAreaRefs(hxRenderEntityLocal* def) {
    // Dropping the old references first lets this method be called repeatedly without listing the
    // entity twice in an area.
    FreeEntityAreaRefs(def);
    // The substitute is written into the stored parameters, so from here on the entity really has
    // the default model.
    if (def->parms.model == nullptr && renderModelManager != nullptr) def->parms.model = renderModelManager->DefaultModel();
    // For a callback entity the caller's bounds are used, not the model's. The result is kept
    // because UpdateEntityDef compares new bounds with it.
    if (def->parms.callback != nullptr || def->parms.model == nullptr) {
        def->referenceBounds = def->parms.bounds;
    } else {
        def->referenceBounds = def->parms.model->GetBounds(&def->parms);
    }
    const hxBounds& b = def->referenceBounds;
    // Cleared bounds reference nothing.
    if (b[0].x > b[1].x) return;
    if (r_showUpdates.BoolValue() && (b[1].x - b[0].x > 1024.0f || b[1].y - b[0].y > 1024.0f)) {
        hxLib::commonService->Printf("big entityRef: %f,%f\n", double(b[1].x - b[0].x), double(b[1].y - b[0].y));
    }
    viewCount++;
    // The local bounds become an oriented box. With x running from -8 to 24, m.x is 8 and the half
    // size is 24 - 8 = 16; the centre then lies 8 units along the entity's first axis from its
    // origin.
    const hxVec3 m = (b[0] + b[1]) * 0.5f;
    const hxMat3& axis = def->parms.axis;
    const hxVec3 centre = def->parms.origin + axis[0] * m.x + axis[1] * m.y + axis[2] * m.z;
    PushVolumeIntoTree(def, nullptr, nullptr, hxBox(centre, b[1] - m, axis), 0, nullptr);
}

void hxRenderWorldLocal::CreateLightRefs(hxRenderLightLocal* light) {
    FreeLightAreaRefs(light);
    const hxRenderLightParms& p = light->parms;
    // Every light's reach is bounded by the corners of its frustum's polytope; a projected light
    // pushes them, a point light its oriented box. A rotated point light's polytope is wider than
    // its radius around the origin, so the big-light test takes the polytope for it too.
    std::vector<hxVec3> points;
    // Starting from cleared bounds makes the size test below fail for a light without frustum
    // triangles, because minimum and maximum are still inverted.
    hxBounds bounds;
    bounds.Clear();
    if (const hxTriangleSurface* tri = light->frustumTris; tri != nullptr) {
        for (int i = 0; i < tri->numVerts; i++) {
            points.push_back(tri->verts[i].position);
            bounds.AddPoint(tri->verts[i].position);
        }
    }
    // Exactly 40 points are still accepted; 41 raise the error.
    if (static_cast<int>(points.size()) > MAX_LIGHT_FRUSTUM_POINTS) {
        hxLib::Error("R_CreateLightRefs: %i points in frustumTris!", static_cast<int>(points.size()));
    }
    if (r_showUpdates.BoolValue() && (bounds[1].x - bounds[0].x > 1024.0f || bounds[1].y - bounds[0].y > 1024.0f)) {
        hxLib::commonService->Printf("big lightRef: %f,%f\n", double(bounds[1].x - bounds[0].x),
                                     double(bounds[1].y - bounds[0].y));
        // At 1 the cvar only prints. At 2 a big light is left without any references, so it
        // reaches no area.
        if (r_showUpdates.IntegerValue() == 2) return;
    }
    light->areaNum = PointInArea(light->globalLightOrigin);
    // The derived origin may lie in no area, so the light's own origin is tried next. The number
    // can still be -1 after both.
    if (light->areaNum == -1) light->areaNum = PointInArea(p.origin);
    viewCount++;
    // A light with a precomputed shadow model is only referenced where the portals let it reach.
    if (p.prelightModel != nullptr && r_useLightPortalFlow.BoolValue() && light->lightShader != nullptr &&
        light->lightShader->CastsShadows()) {
        // The flow takes the place of the box push, so a light that goes this way must not go on
        // to the code below.
        FlowLightThroughPortals(light);
        return;
    }
    if (p.pointLight) {
        // The radius serves directly as the half size of the box, turned by the light's axis, so a
        // radius of 300 on one axis spans 600 units.
        PushVolumeIntoTree(nullptr, light, nullptr, hxBox(p.origin, p.lightRadius, p.axis), 0, nullptr);
    } else if (!points.empty()) {
        // The points are already in world space, so the box needs no rotation and the identity
        // axis is passed. The corners go along with it, and a projected light without points gets
        // no references.
        const hxVec3 m = (bounds[0] + bounds[1]) * 0.5f;
        PushVolumeIntoTree(nullptr, light, nullptr, hxBox(m, bounds[1] - m, hxMat3::IDENTITY),
                           static_cast<int>(points.size()), points.data());
    }
}
