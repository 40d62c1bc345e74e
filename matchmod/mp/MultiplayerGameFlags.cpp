// The match's flag, cash and zone operations: where the flags lie, a capture, the team and
// game-mode cash, the item sound everybody in an instance hears, and the dead-zone control.
#include "baselib/msg/BitMsg.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/CTFAssaultPoint.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/StatManager.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <climits>

namespace {

// The first MAX_CLIENTS entity slots belong to clients, so the client number doubles as the entity
// index. An index out of range, an empty slot or an entity of another type gives null, and callers
// must test for it.
hxPlayer* PlayerAt(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return nullptr;
    hxEntity* entity = gameLocal.entities[clientNum];
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

// The cheer a capturer plays.
constexpr int EMOTE_CHEER = 4;
constexpr int ITEM_SOUND_BUFFER = 1024;
// Index into an entity's shader parms. ShowControl writes the zone's display value there and
// ControlZoneUpdate reads it back.
constexpr int CONTROL_PARM = 7;

}  // namespace

// The type test guards the static_cast: null means there is no game state or the match runs a
// different one, so callers check before touching its fields.
wzCTFGameState* hxMultiplayerGame::CTFState() const {
    return gameState != nullptr && gameState->IsType(wzCTFGameState::TYPE) ? static_cast<wzCTFGameState*>(gameState)
                                                                            : nullptr;
}

whDZGameState* hxMultiplayerGame::DeadZoneState() const {
    return gameState != nullptr && gameState->IsType(whDZGameState::TYPE) ? static_cast<whDZGameState*>(gameState)
                                                                           : nullptr;
}

wzTourneyGameState* hxMultiplayerGame::TourneyState() const {
    return gameState != nullptr && gameState->IsType(wzTourneyGameState::TYPE)
               ? static_cast<wzTourneyGameState*>(gameState)
               : nullptr;
}

// Game types 5 and 7 need nothing but the flag. Types 4 and 6 also ask for the team's final
// assault point, unless the map has none; other types refuse.
bool hxMultiplayerGame::CanCapture(int team) const {
    const int type = gameLocal.gameType;
    if (type == 5 || type == 7) return true;
    if (type != 4 && type != 6) return false;
    if (assaultPoints.Num() == 0) return true;
    const wzCTFGameState* ctf = CTFState();
    if (ctf == nullptr) return false;
    // Only the replicated points count; later ones have no slot.
    const int last = std::min(assaultPoints.Num(), wzCTFGameState::MAX_ASSAULT_POINTS) - 1;
    // The teams cross the list in opposite directions, as in GetFrontAssaultPoint: team 1 finishes
    // at index 0, team 0 at the last one. With three points, team 0 needs apState[2] to be 0 and
    // team 1 needs apState[0] to be 1.
    if (team == 1) return ctf->apState[0] == 1;
    if (team == 0) return ctf->apState[last] == 0;
    return false;
}

// Finds the next point the team has yet to take, walking up from index 0 for team 0 and down from
// the end for team 1. A point nobody holds counts as not taken. Null means that no live point is
// left to take.
wzCTF_AssaultPoint* hxMultiplayerGame::GetFrontAssaultPoint(int team) const {
    const int count = assaultPoints.Num();
    for (int step = 0; step < count; step++) {
        const int i = team == 0 ? step : count - 1 - step;
        // The list holds spawn ids, not pointers, so an entity that has gone is skipped here
        // instead of being followed.
        if (assaultPoints[i] == 0) continue;
        hxEntityHandle handle;
        handle.SetSpawnId(assaultPoints[i]);
        hxEntity* entity = handle.GetEntity();
        if (entity == nullptr || !entity->IsType(wzCTF_AssaultPoint::Type)) continue;
        auto* point = static_cast<wzCTF_AssaultPoint*>(entity);
        if (point->owner != team) return point;
    }
    return nullptr;
}

// Passing null clears the team's slot; GetFlagEntity then sees a spawn id of 0 and answers null.
void hxMultiplayerGame::SetFlagEntity(hxEntity* flag, int team) {
    if (!IsValidTeam(team)) return;
    flagEntities[team] = hxEntityHandle(flag);
    if (flag == nullptr) flagEntities[team] = hxEntityHandle();
}

hxEntity* hxMultiplayerGame::GetFlagEntity(int team) const {
    if (!IsValidTeam(team)) return nullptr;
    return flagEntities[team].GetSpawnId() != 0 ? flagEntities[team].GetEntity() : nullptr;
}

// Goes by team number alone, over all client slots; slots without a player are passed over.
void hxMultiplayerGame::GiveTeamCash(int team, int amount) {
    for (int i = 0; i < MAX_CLIENTS; i++) {
        hxPlayer* player = PlayerAt(i);
        if (player != nullptr && player->team == team) player->GiveCash(float(amount));
    }
}

// Closes the match: -1 pays both teams the tie award, a valid team gets the win award and its
// opponent the loss award. The move to the review state at the end happens even when buying is off
// or the team number is neither.
void hxMultiplayerGame::AwardGameModeCash(int team) {
    if (gameLocal.isMultiplayer && gameLocal.gameType != GAME_TOURNEY &&
        gameLocal.serverInfo.GetInt("si_isBuyingEnabled", "0") != 0) {
        const int win = wzBuyingConstants::Get("teamCashAward_gameModeWin", 0);
        const int tie = wzBuyingConstants::Get("teamCashAward_gameModeTie", 0);
        const int loss = wzBuyingConstants::Get("teamCashAward_gameModeLoss", 0);
        if (team == -1) {
            GiveTeamCash(0, tie);
            GiveTeamCash(1, tie);
        } else if (IsValidTeam(team)) {
            GiveTeamCash(team, win);
            GiveTeamCash(1 - team, loss);
        }
    }
    if (gameState != nullptr) gameState->NewState(GAMESTATE_GAMEREVIEW);
}

void hxMultiplayerGame::FlagCaptured(hxPlayer* player) {
    if (!gameLocal.isServer || player == nullptr) return;
    if (IsValidTeam(player->team)) teamScore[player->team]++;
    AddPlayerTeamScore(player, 5);
    if (gameLocal.isMultiplayer && gameLocal.gameType != GAME_TOURNEY &&
        gameLocal.serverInfo.GetInt("si_isBuyingEnabled", "0") != 0) {
        GiveTeamCash(player->team, wzBuyingConstants::Get("teamCashAward_flagCapture", 0));
        // The capturer comes on top of the team's share: with a team award of 50 and a player
        // award of 100, he is handed 50 and then 100.
        player->GiveCash(float(wzBuyingConstants::Get("playerCashAward_flagCapture", 0)));
    }
    gameLocal.ClearCurrentTeamSpawnSpots();
    wzCTFGameState* ctf = CTFState();
    // The point entities and the replicated apState are reset together, since GetFrontAssaultPoint
    // looks at the entities' owner while CanCapture looks at apState. Resetting one alone would
    // make the two disagree.
    for (int i = 0; i < assaultPoints.Num(); i++) {
        hxEntityHandle handle;
        handle.SetSpawnId(assaultPoints[i]);
        hxEntity* entity = assaultPoints[i] != 0 ? handle.GetEntity() : nullptr;
        if (entity != nullptr && entity->IsType(wzCTF_AssaultPoint::Type)) {
            static_cast<wzCTF_AssaultPoint*>(entity)->ResetToNeutral();
        }
        if (ctf != nullptr && i < wzCTFGameState::MAX_ASSAULT_POINTS) ctf->apState[i] = wzCTFGameState::AP_NOBODY;
    }
    // The flag taken home is the other side's.
    statManagerLocal.FlagCaptured(player, player->team == 0 ? 1 : 0);
    player->StartEmote(EMOTE_CHEER);
}

void hxMultiplayerGame::PlayGlobalItemAcquireSound(int defIndex) {
    // Without a decl manager the count is 0, so each index falls through to the warning below.
    const int count = declManager != nullptr ? declManager->GetNumDecls(DECL_ENTITYDEF) : 0;
    const hxDecl* decl =
        defIndex >= 0 && defIndex < count ? declManager->DeclByIndex(DECL_ENTITYDEF, defIndex, false) : nullptr;
    if (decl == nullptr) {
        gameLocal.Warning("NET: invalid entity def index (%d) for global item acquire sound", defIndex);
        return;
    }
    const hxDict& dict = static_cast<const hxDeclEntityDef*>(decl)->dict;
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    const hxEntity* current = gameLocal.currentThinkingEntity;
    // The sound is kept to the instance of the entity now thinking. If there is no local player or
    // no thinking entity, there is nothing to compare and it plays.
    if (local == nullptr || current == nullptr || local->CurrentInstance() == current->CurrentInstance()) {
        if (soundSystem != nullptr) soundSystem->PlayLocalSound(1, dict.GetString("snd_acquire", ""), -1);
    }
    if (!gameLocal.isServer) return;
    uint8_t buffer[ITEM_SOUND_BUFFER];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    out.WriteBits(GAMEMSG_ITEM_SOUND, 8);
    // The index travels in entityDefBits bits, so the reader must use the same width. The floor of
    // 1 avoids a zero-width write.
    out.WriteBits(defIndex, std::max(gameLocal.entityDefBits, 1));
    gameLocal.ServerSendInstanceReliableMessage(current, -1, out);
}

// =============================================================================================
// The dead zone
// =============================================================================================

void hxMultiplayerGame::AddDeadZoneControlTime(hxPlayer* player) {
    const int clientNum = CheckedPlayerNumber(player, "AddDeadZoneControlTime");
    if (clientNum < 0) return;
    mpPlayerState& state = playerState[clientNum];
    // Summed in 64 bits and capped at INT_MAX, so a long hold cannot wrap to a negative score.
    const int64_t score = int64_t(state.deadZoneScore) + gameLocal.frameMsec;
    state.deadZoneScore = int(std::min<int64_t>(score, INT_MAX));
    // The score is kept in milliseconds and shown in whole seconds: 2500 gives 2.
    state.teamFragCount = state.deadZoneScore / 1000;
    const int perSecond = wzBuyingConstants::Get("playerCashAward_deadZoneControlPerSecond", 0);
    // Cash builds up in fractions per frame: at 10 a second, a 16 ms frame adds 0.16.
    player->cash += float(perSecond) * 0.001f * float(gameLocal.frameMsec);
}

namespace {

// The entities a zone names under "colorTarget..." keys.
void ColourTargets(const hxEntity* zone, const hxVec3& colour) {
    const hxDict& args = zone->spawnArgs;
    for (int i = 0; i < args.Count(); i++) {
        const hxKeyValue* pair = args.PairAt(i);
        // Compares the first 11 letters, the length of "colorTarget", ignoring case, so keys with
        // any ending after it match.
        if (pair == nullptr || hxStr::CompareNoCaseLimited(pair->Key().Text(), "colorTarget", 11) != 0) continue;
        if (hxEntity* target = gameLocal.FindEntity(pair->Value().Text())) target->AssignColorVec3(colour);
    }
}

hxEntity* AffectedEntity(const hxEntity* zone) {
    if (zone == nullptr) return nullptr;
    const char* name = zone->spawnArgs.GetString("entityAffect", "");
    return name[0] != '\0' ? gameLocal.FindEntity(name) : nullptr;
}

// Keeps the replicated pair in dz and the entity's own shader parm in step. Without an affected
// entity neither changes, and dz keeps its last values.
void ShowControl(whDZGameState* dz, hxEntity* affected, int parm) {
    if (affected == nullptr) return;
    if (dz != nullptr) {
        dz->controlEntity = affected->entityNumber;
        dz->controlValue = parm;
    }
    affected->AssignShaderParm(CONTROL_PARM, float(parm));
}

}  // namespace

// Called with the holding team, a factor for how fast its time runs, a code for the zone's
// condition and the trigger itself. A holder other than 0 or 1 earns no time, but the code still
// sets team states and colours.
void hxMultiplayerGame::ControlZoneUpdate(int holder, int count, int code, hxEntity* zone) {
    deadZoneControlFactor = count;
    const hxClassType* multiple = hxClass::GetClass("hxTrigger_Multi");
    // A zone of another class is treated as no zone: control time and team states still advance,
    // only the colouring and the affected entity are left out.
    if (zone != nullptr && (multiple == nullptr || !zone->IsType(*multiple))) zone = nullptr;
    whDZGameState* dz = DeadZoneState();
    const int matchState = CurrentMatchState();
    // Outside play no time is counted; both teams go back to state 0 and the display to 2, the
    // value also used for codes 5 and 7.
    if (matchState != GAMESTATE_GAMEON && matchState != GAMESTATE_SUDDENDEATH) {
        if (dz != nullptr) {
            dz->SetTeamState(0, 0);
            dz->SetTeamState(1, 0);
        }
        ShowControl(dz, AffectedEntity(zone), 2);
        return;
    }
    if (holder == 0 || holder == 1) {
        // Time grows by frame length times count: 16 ms with a count of 2 adds 32. The 64-bit sum
        // is clamped before it goes back into an int.
        const int64_t time = int64_t(teamControlTime[holder]) + int64_t(gameLocal.frameMsec) * count;
        teamControlTime[holder] = int(std::clamp<int64_t>(time, INT_MIN, INT_MAX));
        // The score is rebuilt from the control time on each call, so 12999 ms reads as 12 and
        // anything added to teamScore elsewhere is overwritten.
        teamScore[holder] = int(double(teamControlTime[holder]) / 1000.0);
        const int64_t needed = int64_t(gameLocal.serverInfo.GetInt("si_controlTime", "0")) * 1000;
        // The limit must be passed, not just met: with si_controlTime at 60, 60000 ms plays on and
        // 60001 wins. The win returns before the code is looked at, so the neutral colour and
        // value 2 stay.
        if (teamControlTime[holder] > needed) {
            if (zone != nullptr) ColourTargets(zone, hxVec3(0.75f, 0.75f, 0.75f));
            ShowControl(dz, AffectedEntity(zone), 2);
            AwardGameModeCash(holder);
            return;
        }
    }
    if (dz != nullptr) {
        switch (code) {
            case 4: case 6: case 8: case 9: case 12: case 13:
                // The clearing goes first because for holder 0 both calls address the same team,
                // and the 1 has to be the last one written.
                dz->SetTeamState(0, 0);
                if (holder == 0 || holder == 1) dz->SetTeamState(holder, 1);
                break;
            case 5: dz->SetTeamState(0, 2); break;
            case 7: dz->SetTeamState(1, 2); break;
            case 10: case 11: dz->SetTeamState(0, 3); break;
            default: break;
        }
    }
    hxVec3 colour;
    // Stays -1 for a code without a colour, which the branch further down takes as a sign to leave
    // the look alone.
    int parm = -1;
    switch (code) {
        case 4: case 9: case 12: colour = hxVec3(0.0f, 1.0f, 0.0f); parm = 0; break;
        case 6: case 8: case 13: colour = hxVec3(1.0f, 0.5f, 0.0f); parm = 1; break;
        case 5: case 7: colour = hxVec3(0.75f, 0.75f, 0.75f); parm = 2; break;
        case 10: case 11: colour = hxVec3(1.0f, 0.0f, 0.0f); parm = 3; break;
        default: break;
    }
    if (zone == nullptr) return;
    hxEntity* affected = AffectedEntity(zone);
    if (parm < 0) {
        if (affected != nullptr && dz != nullptr) {
            dz->controlEntity = affected->entityNumber;
            // With no new value to show, the replicated one is taken from what the entity displays
            // now. Converting a non-finite or huge float to int is undefined, hence the test and
            // the clamp.
            const float current = affected->renderEntity.shaderParms[CONTROL_PARM];
            dz->controlValue = std::isfinite(current) ? int(std::clamp(current, -1.0e9f, 1.0e9f)) : 0;
        }
        return;
    }
    ColourTargets(zone, colour);
    ShowControl(dz, affected, parm);
}
