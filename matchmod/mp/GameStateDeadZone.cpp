// The dead zone's match state: the team records and the pending shader change in message 21,
// the time-limit end, and placing the dead-zone powerups.
#include "baselib/msg/BitMsg.h"
#include "framework/files/FileSystem.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/mapents/DeadZonePowerup.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/mp/GameState.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The total of what PackState writes: two team records of 8 + 7 bits and two control numbers of 32
// bits, 94 bits in all. UnpackState tests this sum before its first read, so a field added there
// has to be added here too.
constexpr int DZ_MODE_BITS = 8 + 7 + 8 + 7 + 32 + 32;
constexpr int CONTROL_PARM = 7;
constexpr int DEFAULT_POWERUPS = 3;

hxMultiplayerGame& Match() { return gameLocal.multiplayerGame; }

}  // namespace

whDZGameState::whDZGameState(bool track) : wzGameState(track) { MakePrevious(); }

// Clears the previous state as well, so that the two compare equal afterwards. The recursion stops
// at a state whose previousState is null.
void whDZGameState::Clear() {
    wzGameState::Clear();
    for (TeamData& team : dzTeamData) team = TeamData{0, -1};
    controlEntity = -1;
    if (previousState != nullptr) previousState->Clear();
}

// The cast is valid only after IsType. The control pair is left out here and in SameAs: it is a
// pending order that ApplyControl uses up, not part of the state being compared.
void whDZGameState::CopyTo(wzGameState& to) const {
    wzGameState::CopyTo(to);
    if (!to.IsType(TYPE)) return;
    auto& other = static_cast<whDZGameState&>(to);
    for (int i = 0; i < 2; i++) other.dzTeamData[i] = dzTeamData[i];
}

bool whDZGameState::SameAs(const wzGameState& other) const {
    if (!wzGameState::SameAs(other) || !other.IsType(TYPE)) return false;
    const auto& dz = static_cast<const whDZGameState&>(other);
    return dzTeamData[0] == dz.dzTeamData[0] && dzTeamData[1] == dz.dzTeamData[1];
}

void whDZGameState::PackState(hxBitMsg& msg) {
    for (const TeamData& team : dzTeamData) {
        msg.WriteBits(team.state & 0xff, 8);
        // A negative width means a signed field, so seven bits hold -64 to 63. A value of 100 is
        // sent as 63, while the -1 set by Clear arrives unchanged.
        msg.WriteBits(std::clamp(team.value, -64, 63), -7);
    }
    msg.WriteBits(controlEntity, 32);
    msg.WriteBits(controlValue, 32);
}

bool whDZGameState::UnpackState(hxBitMsg& msg) {
    if (!wzGameState::UnpackState(msg)) return false;
    if (msg.GetRemainingReadBits() < DZ_MODE_BITS) {
        gameLocal.Error("whDZGameState::UnpackTeamData() - message cut short (%d bits)\n", msg.GetRemainingReadBits());
        return false;
    }
    for (TeamData& team : dzTeamData) {
        team.state = msg.ReadBits(8);
        team.value = msg.ReadBits(-7);
    }
    controlEntity = msg.ReadBits(32);
    controlValue = msg.ReadBits(32);
    return true;
}

void whDZGameState::Run() {
    RunCommon();
    hxMultiplayerGame& match = Match();
    const int s0 = match.teamScore[0];
    const int s1 = match.teamScore[1];
    if (currentState == GAMESTATE_GAMEON) {
        // Nothing is decided before the time limit. Then a tie goes on to sudden death, and
        // otherwise the leader's index is passed on: 3 to 5 gives team 1. In sudden death the
        // first difference in score decides.
        if (!match.TimeLimitHit()) return;
        match.PrintMessageEvent(-1, hxMultiplayerGame::MSG_TIME_LIMIT, -1, -1);
        if (s0 == s1) {
            fragLimitTimeout = 0;
            NewState(GAMESTATE_SUDDENDEATH);
        } else {
            match.AwardGameModeCash(s1 >= s0 ? 1 : 0);
        }
    } else if (currentState == GAMESTATE_SUDDENDEATH) {
        if (s0 != s1) match.AwardGameModeCash(s1 >= s0 ? 1 : 0);
    }
}

// -1 asks for the default. Other values are forced into range, so 0 becomes 1.
int whDZGameState::PowerupCount(int requested) {
    if (requested == -1) return DEFAULT_POWERUPS;
    return std::clamp(requested, 1, MAX_POWERUPS);
}

void whDZGameState::NewState(int newState) {
    wzGameState::NewState(newState);
    if (newState != GAMESTATE_GAMEON && newState != GAMESTATE_SUDDENDEATH) return;
    // A sudden death that keeps the map keeps its artefacts in play: placing the count again
    // would use up the spots and end the map.
    if (newState == GAMESTATE_SUDDENDEATH && gameLocal.serverInfo.GetInt("si_suddenDeathRestart", "0") == 0) return;
    int count = DEFAULT_POWERUPS;
    const hxDict* mapDef =
        fileSystem != nullptr ? fileSystem->GetMapDeclByName(gameLocal.serverInfo.GetString("si_map", "")) : nullptr;
    if (mapDef != nullptr) count = mapDef->GetInt("deadZonePowerupCount", "3");
    // The match keeps the number as the map gave it, before PowerupCount limits it: with -1 in the
    // map, -1 is stored and three are placed.
    Match().deadZonePowerupCount = count;
    count = PowerupCount(count);
    for (int i = 0; i < count; i++) PlaceDeadZonePowerup();
}

void whDZGameState::PlaceDeadZonePowerup() {
    whDeadZonePowerup* choice = nullptr;
    int candidates = 0;
    for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
         entity = entity->spawnNode.NextOwner()) {
        if (!entity->IsType(whDeadZonePowerup::Type)) continue;
        auto* powerup = static_cast<whDeadZonePowerup*>(entity);
        if (powerup->kind != POWERUP_KIND_DEADZONE || powerup->placed) continue;
        // A dropped powerup is no spawn spot. Its removal is posted as an event, so the entity is
        // not taken out of the list during this walk.
        if (powerup->spawnArgs.GetInt("dropped", "0") != 0) {
            powerup->PostEventAfterMs(&EV_Remove, 0);
            continue;
        }
        candidates++;
        // Picks evenly in one pass: the nth candidate replaces the choice with a chance of 1/n. Of
        // three, the first stays with 1/2 * 2/3 = 1/3. The first candidate is always taken, so
        // choice is null only if there were none.
        if (std::rand() % candidates == 0) choice = powerup;
    }
    if (choice == nullptr) {
        gameLocal.Error("Couldn't find enough dead zone spawn spots for the number of dead zone artifacts specified "
                        "in the map def!");
        return;
    }
    choice->PostEventAfterMs(&EV_Respawn, 0);
    // Marked at once because the respawn event runs later; the next call in NewState's loop must
    // not pick the same spot.
    choice->placed = true;
}

void whDZGameState::GameStateChanged() {
    wzGameState::GameStateChanged();
    if (gameLocal.GetLocalPlayer() == nullptr) return;
    // At the review both sides are reset to the same values, so the comparison below finds no
    // change and no control order is applied.
    if (currentState == GAMESTATE_GAMEREVIEW) {
        if (previousState != nullptr) previousState->Clear();
        for (TeamData& team : dzTeamData) team = TeamData{0, -1};
    }
    if (previousState == nullptr || !previousState->IsType(TYPE)) return;
    const auto& previous = static_cast<const whDZGameState&>(*previousState);
    if (!(dzTeamData[0] == previous.dzTeamData[0]) || !(dzTeamData[1] == previous.dzTeamData[1])) ApplyControl();
}

// Uses up the pending order. A negative number means there is none; one past the entity table or
// pointing at an empty slot is dropped. The reset to -1 keeps a later change from applying it
// twice.
void whDZGameState::ApplyControl() {
    if (controlEntity < 0) return;
    if (controlEntity < MAX_GENTITIES) {
        if (hxEntity* entity = gameLocal.entities[controlEntity]) {
            entity->AssignShaderParm(CONTROL_PARM, float(controlValue));
        }
    }
    controlEntity = -1;
}
