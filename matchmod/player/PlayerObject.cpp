// The player object itself: its construction (members, buy-mode credits, field of view, push
// credit), its destruction with what it owns, and the queries it answers for the entity code.
#include "matchmod/player/Player.h"

#include "baselib/text/Str.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/MultiplayerGame.h"

#include <algorithm>

hxPlayer::hxPlayer() {
    SetFlag(EF_TAKEDAMAGE, true);
    health = 100;
    undying = g_forceUndying.BoolValue() && !gameLocal.isMultiplayer;
    navigationLocations.SetGranularity(16);
    powerupEffectJoints.SetGranularity(16);
    SetFlag(EF_NETWORK_SYNC, true);
    tacticalSensor = wzAASTacticalSensor::Create(this);
    cash = StartingCash();
    const float fov = DefaultFov();
    zoomFov.Init(0.0f, 0.0f, fov, fov);
    pushCreditTime = gameLocal.gameTime;
}

hxPlayer::~hxPlayer() {
    // The match state forgets the player however it goes (a disconnect, the map's end); a
    // tourney keeps its name in the history.
    if (wzGameState* state = gameLocal.multiplayerGame.GameState()) state->PlayerLeaves(this);
    // The handles fail for weapon entities that went first (a map's end deletes them in any
    // order), so nothing is deleted twice.
    for (hxEntityHandle* model : {&weaponViewModel, &weaponWorldModel}) {
        hxEntity* entity = model->GetEntity();
        if (entity != nullptr && entity != this) delete entity;
        *model = hxEntityHandle();
    }
    delete weapon;
    weapon = nullptr;
    delete tacticalSensor;
    tacticalSensor = nullptr;
    // The entity falls back to its own static physics before physicsObj goes.
    InstallPhysics(nullptr);
    inventory.Clear();
}

float hxPlayer::StartingCash() {
    const hxDict& info = gameLocal.serverInfo;
    const float minimum = float(info.GetInt("si_buyModeMinCredits", "0"));
    const float maximum = float(info.GetInt("si_buyModeMaxCredits", "0"));
    const float starting = float(info.GetInt("si_buyModeStartingCredits", "0"));
    return std::min(maximum, std::max(minimum, starting));
}

void hxPlayer::EnumDebugValues(void (*callback)(const char*, const char*, const char*, void*), void* data) const {
    hxActor::EnumDebugValues(callback, data);
    char text[32];
    hxStr::snPrintf(text, sizeof(text), "%d", inventory.armor);
    callback("hxPlayer", "inventory.armor", text, data);
    hxStr::snPrintf(text, sizeof(text), "%d", inventory.weapons);
    callback("hxPlayer", "inventory.weapons", text, data);
    hxStr::snPrintf(text, sizeof(text), "%d", inventory.powerups);
    callback("hxPlayer", "inventory.powerups", text, data);
}

bool hxPlayer::DamageReachable(const hxVec3& origin, hxVec3& damagePoint, const hxEntity* ignore) const {
    if (gameLocal.isMultiplayer && health <= 0) return false;
    return ReachableForDamage(origin, damagePoint, ignore);
}
