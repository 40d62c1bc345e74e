// hxActivator, hxPathCorner and hxSpawnableEntity.
#include "matchmod/mapents/Activator.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"
#include "renderer/world/RenderWorld.h"

#include <memory>

// Runs an entity that fires the triggers it touches while its TH_THINK flag is set, and draws
// markers for path corners. Spawn sets the flag unless start_off is given, activation toggles it,
// and FrameUpdate acts on it.
HX_CLASS_DECLARATION(hxEntity, hxSpawnableEntity)
HX_CLASS_DECLARATION(hxEntity, hxPathCorner)

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxActivator)
HX_EVENT(EV_Activate, hxActivator::Event_Activate)
HX_END_CLASS

// ---- hxPathCorner ----------------------------------------------------------------------------

void hxPathCorner::DrawPaths() {
    if (gameLocal.renderWorld == nullptr) return;
    const hxBounds marker(hxVec3(-4.0f, -4.0f, -8.0f), hxVec3(4.0f, 4.0f, 64.0f));
    for (hxEntity* ent = gameLocal.spawnedEntities.First(); ent != nullptr; ent = ent->spawnNode.NextOwner()) {
        if (!ent->IsType(hxPathCorner::Type)) continue;
        gameLocal.renderWorld->DrawDebugBounds(hxVec4(1.0f, 0.0f, 0.0f, 1.0f), marker, ent->physics->OriginOf(0), 0,
                                               false);
    }
}

// ---- hxActivator -----------------------------------------------------------------------------

void hxActivator::Spawn() {
    stayOn = spawnArgs.GetBool("stay_on", "0");
    const bool startOff = spawnArgs.GetBool("start_off", "0");
    const char* clipModelName = spawnArgs.GetString("clipmodel", "");
    // Without a named clip model it gets a cube 8 units wide, so that it still has a shape to
    // touch triggers with.
    if (clipModelName[0] != '\0') {
        physics->SetClipModel(new hxClipModel(clipModelName), 1.0f, 0, true);
    } else {
        physics->SetClipModel(new hxClipModel(hxBounds(hxVec3(-4.0f, -4.0f, -4.0f), hxVec3(4.0f, 4.0f, 4.0f)), 0),
                              1.0f, 0, true);
    }
    // It touches triggers; it must block nothing.
    physics->AssignContents(0, -1);
    if (!startOff) EnableThinking(TH_THINK);
}

void hxActivator::Save(hxSaveGame* savefile) const { savefile->WriteBool(stayOn); }

void hxActivator::Restore(hxRestoreGame* savefile) {
    savefile->ReadBool(stayOn);
    if (stayOn) EnableThinking(TH_THINK);
}

void hxActivator::FrameUpdate() {
    RunPhysicsStep();
    if ((thinkFlags & TH_THINK) != 0) {
        // Without stay_on it keeps trying until a frame in which a trigger fires: three frames of
        // touching nothing leave it on, a hit in the fourth turns it off. Physics and visuals run
        // either way.
        if (FireTouchedTriggers() && !stayOn) DisableThinking(TH_THINK);
    }
    SubmitVisuals();
}

void hxActivator::Event_Activate(hxEntity*) {
    if ((thinkFlags & TH_THINK) != 0) {
        DisableThinking(TH_THINK);
    } else {
        EnableThinking(TH_THINK);
    }
}
