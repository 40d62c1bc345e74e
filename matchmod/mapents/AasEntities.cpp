// hxFuncAASPortal and hxFuncAASObstacle: their state goes to every loaded navigation world over
// their world bounds at spawn, on each activation and after a restore.
#include "matchmod/mapents/AasEntities.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"

// Both classes hold one flag, blocked, and hand it to gameLocal.SetAASAreaState with their area
// bit, 4 for portals and 8 for obstacles. The flag alone changes no routing, so each method here
// that sets it calls ApplyState next.
HX_CLASS_DECLARATION_EVENTS(hxEntity, hxFuncAASPortal)
HX_EVENT(EV_Activate, hxFuncAASPortal::Event_Activate)
HX_END_CLASS

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxFuncAASObstacle)
HX_EVENT(EV_Activate, hxFuncAASObstacle::Event_Activate)
HX_END_CLASS

// ---- hxFuncAASPortal -------------------------------------------------------------------------

void hxFuncAASPortal::Spawn() {
    blocked = spawnArgs.GetInt("start_on", "0") != 0;
    ApplyState();
}

void hxFuncAASPortal::ApplyState() { gameLocal.SetAASAreaState(physics->WorldBoundsOf(-1), AREA_MASK, blocked); }

void hxFuncAASPortal::Event_Activate(hxEntity*) {
    blocked = !blocked;
    ApplyState();
}

void hxFuncAASPortal::Save(hxSaveGame* savefile) const { savefile->WriteBool(blocked); }

// Only the flag is saved, so the areas must be set again. ApplyState takes the bounds from
// physics, which must be in place by now.
void hxFuncAASPortal::Restore(hxRestoreGame* savefile) {
    savefile->ReadBool(blocked);
    ApplyState();
}

// ---- hxFuncAASObstacle -----------------------------------------------------------------------

void hxFuncAASObstacle::Spawn() {
    blocked = spawnArgs.GetInt("start_on", "0") != 0;
    ApplyState();
}

void hxFuncAASObstacle::ApplyState() { gameLocal.SetAASAreaState(physics->WorldBoundsOf(-1), AREA_MASK, blocked); }

// Sets the state outright, so repeating a call with the same value changes nothing, where a
// repeated activation would flip it back.
void hxFuncAASObstacle::SetObstacleState(bool newBlocked) {
    blocked = newBlocked;
    ApplyState();
}

void hxFuncAASObstacle::Event_Activate(hxEntity*) {
    blocked = !blocked;
    ApplyState();
}

void hxFuncAASObstacle::Save(hxSaveGame* savefile) const { savefile->WriteBool(blocked); }

void hxFuncAASObstacle::Restore(hxRestoreGame* savefile) {
    savefile->ReadBool(blocked);
    ApplyState();
}
