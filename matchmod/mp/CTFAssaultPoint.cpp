// The assault point chain of the arena flag games: linking and numbering, captures in order from
// a team's own base, the front spawns, and the team spawn starts the points switch on.
#include "matchmod/mp/CTFAssaultPoint.h"

#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/mapents/ItemCTFFlag.h"
#include "matchmod/physics/ClipModel.h"

#include <cstdio>


HX_CLASS_DECLARATION_EVENTS(hxEntity, wzCTF_AssaultPoint)
HX_EVENT(EV_PostSpawn, wzCTF_AssaultPoint::PostSpawn)
HX_EVENT(EV_Touch, wzCTF_AssaultPoint::Touch)
HX_END_CLASS

HX_CLASS_DECLARATION_EVENTS(hxPlayerStart, wzCTFAssaultPlayerStart)
HX_EVENT(EV_Activate, wzCTFAssaultPlayerStart::Event_Activate)
HX_END_CLASS

namespace {

constexpr int TRIGGER_CONTENTS = 4096;
constexpr float TOUCH_HALF_SIZE = 16.0f;

const char* OwnerSkin(int owner) {
    switch (owner) {
        case 0: return "skins/vantrel/green_glow";
        case 1: return "skins/vantrel/orange_glow";
        default: return "skins/vantrel/white";
    }
}

bool IsFlag(const hxEntity* entity) { return entity != nullptr && entity->IsType(wzItemCTFFlag::Type); }

}  // namespace

// The touch box belongs to the physics, which frees it.
wzCTF_AssaultPoint::~wzCTF_AssaultPoint() { triggerClip = nullptr; }

void wzCTF_AssaultPoint::Spawn() { PostEventAfterMs(&EV_PostSpawn, 0); }

wzCTF_AssaultPoint* wzCTF_AssaultPoint::AsPoint(const hxEntityHandle& handle) {
    hxEntity* entity = handle.GetSpawnId() != 0 ? handle.GetEntity() : nullptr;
    return entity != nullptr && entity->IsType(Type) ? static_cast<wzCTF_AssaultPoint*>(entity) : nullptr;
}

void wzCTF_AssaultPoint::PostSpawn() {
    if (linked) return;
    // Linked first: the chain walk below may reach this point again through a loop.
    linked = true;
    const char* vornak = spawnArgs.GetString("targetVornakAP", "");
    const char* marine = spawnArgs.GetString("targetMarineAP", "");
    targetVornakAP = hxEntityHandle(vornak[0] != '\0' ? gameLocal.FindEntity(vornak) : nullptr);
    targetMarineAP = hxEntityHandle(marine[0] != '\0' ? gameLocal.FindEntity(marine) : nullptr);
    ResetIndices();
    // The touch box takes the place of the point's own clip model in its physics, where the
    // players' trigger search finds it; the point itself blocks nothing.
    const hxVec3 half(TOUCH_HALF_SIZE, TOUCH_HALF_SIZE, TOUCH_HALF_SIZE);
    triggerClip = new hxClipModel(hxBounds(-half, half), TRIGGER_CONTENTS);
    if (physics != nullptr) {
        physics->UnlinkClipModels();
        physics->SetClipModel(triggerClip, 1.0f);
        physics->LinkClipModels();
    }
}

void wzCTF_AssaultPoint::ResetIndices() {
    hxEntity* marineEnd = targetMarineAP.GetSpawnId() != 0 ? targetMarineAP.GetEntity() : nullptr;
    if (!IsFlag(marineEnd)) return;
    hxMultiplayerGame& match = gameLocal.multiplayerGame;
    match.assaultPoints.Clear();
    match.assaultPoints.Append(hxEntityHandle(this).GetSpawnId());
    chainIndex = 0;
    wzCTF_AssaultPoint* point = this;
    for (;;) {
        hxEntity* next = point->targetVornakAP.GetSpawnId() != 0 ? point->targetVornakAP.GetEntity() : nullptr;
        if (next == nullptr) {
            gameLocal.Error("wzCTF_AssaultPoint::ResetIndices() - break in assault point chain");
            return;
        }
        if (IsFlag(next)) break;
        if (!next->IsType(Type)) {
            gameLocal.Error("wzCTF_AssaultPoint::ResetIndices() - non assault point targeted in assault point chain");
            return;
        }
        auto* nextPoint = static_cast<wzCTF_AssaultPoint*>(next);
        // A point met twice would number the chain forever.
        if (match.assaultPoints.FindIndex(hxEntityHandle(nextPoint).GetSpawnId()) >= 0) {
            gameLocal.Error("wzCTF_AssaultPoint::ResetIndices() - break in assault point chain");
            return;
        }
        nextPoint->chainIndex = match.assaultPoints.Num();
        match.assaultPoints.Append(hxEntityHandle(nextPoint).GetSpawnId());
        if (!nextPoint->linked) nextPoint->PostSpawn();
        point = nextPoint;
    }
    // The HUD tells how the chain scores on a map that has one.
    match.assaultPointCount = match.assaultPoints.Num();
    if (match.assaultPoints.Num() > wzCTFGameState::MAX_ASSAULT_POINTS) {
        gameLocal.Warning("map '%s' has %d assault points; only the first %d are sent to clients",
                          gameLocal.serverInfo.GetString("si_map", ""), match.assaultPoints.Num(),
                          wzCTFGameState::MAX_ASSAULT_POINTS);
    }
}

void wzCTF_AssaultPoint::ApplyOwnerSkin() {
    const hxDeclSkin* skin = declManager != nullptr ? declManager->FindSkin(OwnerSkin(owner), false) : nullptr;
    AssignSkin(skin);
}

void wzCTF_AssaultPoint::ResetToNeutral() {
    owner = 2;
    ApplyOwnerSkin();
}

void wzCTF_AssaultPoint::Touch(hxEntity* other, const hxTrace*) {
    if (other == nullptr || !other->IsType(hxPlayer::Type)) return;
    auto* player = static_cast<hxPlayer*>(other);
    hxMultiplayerGame& match = gameLocal.multiplayerGame;
    wzCTFGameState* ctf = match.CTFState();
    // Only the flag games keep owners.
    if (ctf == nullptr) return;
    // Sudden death plays on: a capture there needs the chain as much as in the game, and a chain
    // that could not be taken would leave the match without an end.
    const int state = match.CurrentMatchState();
    if (state != GAMESTATE_GAMEON && state != GAMESTATE_SUDDENDEATH && !g_testCTF.BoolValue()) return;
    if (owner == player->team) return;
    int needed = -1;
    if (owner == 0) needed = POWERUP_KIND_MARINE_FLAG;
    else if (owner == 1) needed = POWERUP_KIND_VORNAK_FLAG;
    else if (player->team == 0) needed = POWERUP_KIND_VORNAK_FLAG;
    else if (player->team == 1) needed = POWERUP_KIND_MARINE_FLAG;
    if (needed < 0 || !player->PowerupActive(needed)) return;

    const int oldOwner = owner;
    auto ownSide = [&](const hxEntityHandle& side, int team) {
        hxEntity* entity = side.GetSpawnId() != 0 ? side.GetEntity() : nullptr;
        if (IsFlag(entity)) return true;
        wzCTF_AssaultPoint* point = AsPoint(side);
        return point != nullptr && point->owner == team;
    };
    if (player->team == 0 && owner != 0 && ownSide(targetMarineAP, 0)) {
        owner = 0;
    } else if (player->team == 1 && owner != 1 && ownSide(targetVornakAP, 1)) {
        owner = 1;
    }
    if (owner == oldOwner) return;

    // Every player reads the capture, and why the carried flag left its carrier: it goes home.
    char line[256];
    std::snprintf(line, sizeof(line), "Assault point %s captured by %s! The %s flag goes back to its base.",
                  name.Text(), owner == 0 ? "marines" : "vornak", needed == POWERUP_KIND_MARINE_FLAG ? "Marine" : "Vornak");
    match.PrintMessage(-1, line);

    gameLocal.ClearCurrentTeamSpawnSpots();
    if (oldOwner == 0) {
        if (wzCTF_AssaultPoint* toward = AsPoint(targetMarineAP)) FireFrontSpawns(toward, 0);
    } else if (oldOwner == 1) {
        if (wzCTF_AssaultPoint* toward = AsPoint(targetVornakAP)) FireFrontSpawns(toward, 1);
    }
    wzItemCTFFlag::ResetFlag(needed);
    match.AddPlayerTeamScore(player, 2);
    if (chainIndex >= 0 && chainIndex < wzCTFGameState::MAX_ASSAULT_POINTS) ctf->apState[chainIndex] = owner;
    FireTargets(this);
    ApplyOwnerSkin();
}

void wzCTF_AssaultPoint::FireFrontSpawns(wzCTF_AssaultPoint* start, int team) {
    if (start == nullptr || (team != 0 && team != 1)) return;
    wzCTF_AssaultPoint* point = start;
    // A loop in a broken chain stops after as many steps as there are points.
    int steps = gameLocal.multiplayerGame.assaultPoints.Num();
    while (point->owner != team) {
        if (steps-- <= 0) return;
        point = AsPoint(team == 0 ? point->targetMarineAP : point->targetVornakAP);
        if (point == nullptr) return;
    }
    point->FireTargets(point);
}

// =============================================================================================
// wzCTFAssaultPlayerStart
// =============================================================================================

void wzCTFAssaultPlayerStart::Spawn() {
    const char* name = spawnArgs.GetString("team", "");
    if (hxStr::CompareNoCase(name, "marine") == 0) {
        team = 0;
    } else if (hxStr::CompareNoCase(name, "vornak") == 0) {
        team = 1;
    } else {
        team = -1;
        gameLocal.Error("wzCTFAssaultPlayerStart::Spawn() - unknown team\n");
    }
}

void wzCTFAssaultPlayerStart::Event_Activate(hxEntity* activator) {
    if (activator == nullptr || !activator->IsType(wzCTF_AssaultPoint::Type)) {
        gameLocal.Warning("wzCTFAssaultPlayerStart::Event_Activate() - was activated by something other than an "
                          "assault point\n");
        return;
    }
    if (static_cast<wzCTF_AssaultPoint*>(activator)->owner == team) gameLocal.AddCurrentTeamSpawnSpot(this, team);
}
