// hxTarget and the simple targets: map entities that act when something activates them. The
// family's events live here; the other kinds have a file per concern beside this one.
#include "matchmod/EventFamilies.h"

#include "matchmod/mapents/Target.h"

#include "baselib/text/Str.h"
#include "collision/CollisionModel.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/mover/Door.h"
#include "renderer/ModelManager.h"

// These definitions are constant-initialised, so they are ready before any dynamic initialiser in
// another source file can use them. The last string gives the argument types, one letter each:
// EV_Flash takes two arguments, and an event without the string takes none.
constinit const hxEventDef EV_RestoreInfluece(FAMILY_EVENT, "<RestoreInfluece>");
constinit const hxEventDef EV_GatherEntities(FAMILY_EVENT, "<GatherEntities>");
constinit const hxEventDef EV_Flash(FAMILY_EVENT, "<Flash>", "fd");
constinit const hxEventDef EV_ClearFlash(FAMILY_EVENT, "<ClearFlash>", "f");
constinit const hxEventDef EV_SetShieldPercent(FAMILY_EVENT, "setShieldPercent", "f");
constinit const hxEventDef EV_SetMaxBossHealth(FAMILY_EVENT, "setMaxBossHealth", "f");
constinit const hxEventDef EV_AllowShieldBar(FAMILY_EVENT, "allowShieldBar", "f");
constinit const hxEventDef EV_AllowShieldWarnBar(FAMILY_EVENT, "allowShieldWarnBar", "f");
constinit const hxEventDef EV_LaunchProjectile(FAMILY_EVENT, "launchProjectile", "e");
constinit const hxEventDef EV_TipOff(FAMILY_EVENT, "<TipOff>");
constinit const hxEventDef EV_Getplayerpos(FAMILY_EVENT, "<getplayerpos>");
constinit const hxEventDef EV_RestoreVolume(FAMILY_EVENT, "<RestoreVolume>");

namespace {
// A new event needs its definition above, an entry here and an extern in the header. The header
// declares them in this same order.
const hxEventDef* const targetEventList[] = {
    &EV_RestoreInfluece,
    &EV_GatherEntities,
    &EV_Flash,
    &EV_ClearFlash,
    &EV_SetShieldPercent,
    &EV_SetMaxBossHealth,
    &EV_AllowShieldBar,
    &EV_AllowShieldWarnBar,
    &EV_LaunchProjectile,
    &EV_TipOff,
    &EV_Getplayerpos,
    &EV_RestoreVolume,
};
}  // namespace

// Ties the list to the family name; the definitions above carry FAMILY_EVENT rather than standing
// alone.
constinit const hxEventFamily hxTargetEvents("hxTarget", targetEventList);

// The base binds no events, so a plain hxTarget has no activation handler of its own; each acting
// target adds one in its table.
HX_CLASS_DECLARATION(hxEntity, hxTarget)

// =============================================================================================
// The simple targets
// =============================================================================================

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_Remove)
HX_EVENT(EV_Activate, hxTarget_Remove::Event_Activate)
HX_END_CLASS

void hxTarget_Remove::Event_Activate(hxEntity*) {
    // Removal is posted rather than done on the spot, so the list walk and this handler finish
    // while the entities still exist. Targets that no longer resolve are skipped.
    for (int i = 0; i < targets.Num(); i++) {
        if (hxEntity* target = targets[i].GetEntity()) target->PostEventAfterMs(&EV_Remove, 0);
    }
    PostEventAfterMs(&EV_Remove, 0);
}

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_Show)
HX_EVENT(EV_Activate, hxTarget_Show::Event_Activate)
HX_END_CLASS

void hxTarget_Show::Event_Activate(hxEntity*) {
    for (int i = 0; i < targets.Num(); i++) {
        if (hxEntity* target = targets[i].GetEntity()) target->Reveal();
    }
    // Makes the target work once: it goes after revealing, while the revealed entities stay.
    PostEventAfterMs(&EV_Remove, 0);
}

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_Damage)
HX_EVENT(EV_Activate, hxTarget_Damage::Event_Activate)
HX_END_CLASS

void hxTarget_Damage::Event_Activate(hxEntity*) {
    const hxStr damage = spawnArgs.GetString("def_damage", "damage_generic");
    for (int i = 0; i < targets.Num(); i++) {
        if (hxEntity* target = targets[i].GetEntity()) {
            // The target stays in the map, so each activation deals the damage again. The zero
            // vector gives the hit no direction, and 1.0 leaves the damage unscaled.
            target->ReceiveDamage(this, this, hxVec3(0.0f, 0.0f, 0.0f), damage.Text(), 1.0f, -1);
        }
    }
}

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_SetModel)
HX_EVENT(EV_Activate, hxTarget_SetModel::Event_Activate)
HX_END_CLASS

void hxTarget_SetModel::Spawn() {
    const char* model = spawnArgs.GetString("newmodel", "");
    // A name that is a model definition needs no loading here. Any other name is taken as a model
    // file and loaded now, so the switch in Event_Activate() need not wait for it.
    if (declManager->FindType(DECL_MODELDEF, model, false) != nullptr) return;
    // A dedicated server has no render models to load.
    if (renderModelManager != nullptr) renderModelManager->LookupModel(model);
    // Tested apart from the render manager, so a server without rendering still caches the
    // collision model, under the current map's name.
    if (collisionModelManager != nullptr) collisionModelManager->PreCacheModel(gameLocal.mapFileName.Text(), model);
}

void hxTarget_SetModel::Event_Activate(hxEntity*) {
    const hxStr model = spawnArgs.GetString("newmodel", "");
    for (int i = 0; i < targets.Num(); i++) {
        if (hxEntity* target = targets[i].GetEntity()) target->AssignModel(model.Text());
    }
}

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_LockDoor)
HX_EVENT(EV_Activate, hxTarget_LockDoor::Event_Activate)
HX_END_CLASS

void hxTarget_LockDoor::Event_Activate(hxEntity*) {
    const int lock = spawnArgs.GetInt("locked", "1");
    for (int i = 0; i < targets.Num(); i++) {
        hxEntity* target = targets[i].GetEntity();
        // The type test must come before the cast: a map may target any entity, and those that are
        // not doors are passed over.
        if (target == nullptr || !target->IsType(hxDoor::Type)) continue;
        auto* door = static_cast<hxDoor*>(target);
        // Each door is decided by its own state, so a mixed list swaps. With "locked" 2, a door at
        // 0 goes to 2 and a door at 1 goes to 0. With "locked" 0, unlocked doors stay unlocked.
        door->SetLocked(door->LockedValue() != 0 ? 0 : lock);
    }
}

HX_CLASS_DECLARATION_EVENTS(hxTarget, wzTarget_TetherAI)
HX_EVENT(EV_Activate, wzTarget_TetherAI::Event_Activate)
HX_END_CLASS

void wzTarget_TetherAI::Event_Activate(hxEntity* activator) {
    // The AI receives this entity as its activator, not whoever set off the target. The event is
    // processed at once, and an AI that is both the activator and a listed target receives it
    // twice.
    if (activator != nullptr && activator->IsType(hxAI::Type)) {
        activator->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(this));
    }
    for (int i = 0; i < targets.Num(); i++) {
        hxEntity* target = targets[i].GetEntity();
        if (target != nullptr && target->IsType(hxAI::Type)) {
            target->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(this));
        }
    }
}

// Has no event table: its one effect is the contents set at spawn.
HX_CLASS_DECLARATION(hxTarget, wzTarget_Nailable)

void wzTarget_Nailable::Spawn() { physics->AssignContents(257, -1); }

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_GiveEmail)
HX_EVENT(EV_Activate, hxTarget_GiveEmail::Event_Activate)
HX_END_CLASS

HX_CLASS_DECLARATION_EVENTS(hxTarget, hxTarget_GiveSecurity)
HX_EVENT(EV_Activate, hxTarget_GiveSecurity::Event_Activate)
HX_END_CLASS
