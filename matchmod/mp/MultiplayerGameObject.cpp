// The match object: construction, clearing, shutdown, the game-type switch, the map restart,
// the tables of game types and announcer sounds, and the small helpers on its data.
#include "matchmod/mp/MultiplayerGame.h"

#include "baselib/msg/BitMsg.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/StatManager.h"
#include "matchmod/mp/MessageSenders.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cstdlib>

// The position gives the type number less one: "DM" is type 1 and "DeadZone" type 8.
// GameTypeNumber, gameTypeTexts and NewGameState depend on this order, so a new name needs its
// counterpart in each.
const char* const hxMultiplayerGame::gameTypeNames[NUM_GAME_TYPES] = {
    "DM", "Tourney", "Team DM", "CTF", "One Flag CTF", "Arena CTF", "Arena One Flag CTF", "DeadZone"};

// Indexed by team number, so team 0 is Marine.
const char* const hxMultiplayerGame::teamNames[2] = {"Marine", "Vornak"};

// The index is the sound number used by the announcer queue. Inserting an entry in the middle
// would shift the numbers after it and make the scheduled constants play the wrong sounds; the
// size is fixed by ANNOUNCER_SOUND_COUNT.
const char* const hxMultiplayerGame::announcerSounds[ANNOUNCER_SOUND_COUNT] = {
    "announce_general_one",
    "announce_general_two",
    "announce_general_three",
    "announce_general_you_win",
    "announce_general_you_lose",
    "announce_general_fight",
    "announce_general_sudden_death",
    "announce_general_vote_failed",
    "announce_general_vote_passed",
    "announce_general_vote_now",
    "announce_general_one_frag",
    "announce_general_two_frags",
    "announce_general_three_frags",
    "announce_general_one_minute",
    "announce_general_five_minute",
    "announce_general_prepare_to_fight",
    "announce_general_quad_damage",
    "announce_general_regeneration",
    "announce_general_haste",
    "announce_general_invisibility",
    "announce_dm_you_tied_lead",
    "announce_dm_you_have_taken_lead",
    "announce_dm_you_lost_lead",
    "announce_team_enemy_score",
    "announce_team_you_score",
    "announce_team_teams_tied",
    "announce_team_vornak_lead",
    "announce_team_marines_lead",
    "announce_team_join_marine",
    "announce_team_join_vornak",
    "announce_ctf_you_have_flag",
    "announce_ctf_your_team_has_flag",
    "announce_ctf_enemy_has_flag",
    "announce_ctf_your_team_drops_flag",
    "announce_ctf_enemy_drops_flag",
    "announce_ctf_your_flag_returned",
    "announce_ctf_enemy_returns_flag",
    "announce_tourney_advance",
    "announce_tourney_join_arena_one",
    "announce_tourney_join_arena_two",
    "announce_tourney_join_arena_three",
    "announce_tourney_join_arena_four",
    "announce_tourney_join_arena_five",
    "announce_tourney_join_arena_six",
    "announce_tourney_join_arena_seven",
    "announce_tourney_join_arena_eight",
    "announce_tourney_join_arena_waiting",
    "announce_tourney_done",
    "announce_tourney_start",
    "announce_tourney_eliminated",
    "announce_tourney_won",
    "announce_tourney_prelims",
    "announce_tourney_quarter_finals",
    "announce_tourney_semi_finals",
    "announce_tourney_final_match",
    "sound/vo/mp/9_99_320_10",
    "sound/vo/mp/9_99_360_6",
};

namespace {

// Language keys of the game types: the long name, the name the server browser shows, and the
// index of the menus' game-type list (-1: not offered there).
struct GameTypeText {
    const char* displayName;
    // Null where there is no such text; UpdateGameTypeDisplayName then keeps the plain type name.
    const char* updateName;
    int menuIndex;
};
// Parallel to gameTypeNames: entry 0 describes type 1, so lookups use the type number less one.
constexpr GameTypeText gameTypeTexts[hxMultiplayerGame::NUM_GAME_TYPES] = {
    {"#str_107679", "#str_110011", 0}, {"#str_107676", "#str_110012", 1}, {"#str_107677", "#str_110013", 2},
    {"#str_107678", "#str_110014", 3}, {"#str_107680", nullptr, -1},      {"#str_107681", "#str_110015", 4},
    {"#str_107682", nullptr, -1},      {"#str_122001", "#str_122001", 5},
};

// Ignores case, so "ctf" gives 4. An unknown name gives 0, which callers must test before using
// the number less one as an index.
int GameTypeNumber(const char* name) {
    for (int i = 0; i < hxMultiplayerGame::NUM_GAME_TYPES; i++) {
        if (hxStr::CompareNoCase(name, hxMultiplayerGame::gameTypeNames[i]) == 0) return i + 1;
    }
    return 0;
}

// Falls back to the key itself, so the result is never null for a valid key.
const char* Localized(const char* key) {
    const char* text = common != nullptr ? common->GetLocalizedString(key) : nullptr;
    return text != nullptr ? text : key;
}

// Does not check the range: callers must stay within 0 and MAX_CLIENTS - 1, as the loops here do.
hxPlayer* PlayerAt(int clientNum) {
    hxEntity* entity = gameLocal.entities[clientNum];
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

// The caller owns the new object. Types 4 to 7 share the CTF state through the default case, which
// would also take an unknown number, so SetGameType filters those out first.
wzGameState* NewGameState(int type) {
    switch (type) {
        case 1: return new wzDMGameState(true);
        case 2: return new wzTourneyGameState(true);
        case 3: return new wzTeamDMGameState(true);
        case 8: return new whDZGameState(true);
        default: return new wzCTFGameState(true);
    }
}

}  // namespace

// =============================================================================================
// Lifecycle
// =============================================================================================

hxMultiplayerGame::hxMultiplayerGame() {
    assaultPoints.SetGranularity(16);
    serverMapIndices.SetGranularity(16);
    rankedPlayers.SetGranularity(16);
    unrankedPlayers.SetGranularity(16);
    Clear();
    gameState = nullptr;
    privatePlayers = 0;
    rankNoticeEntity = hxEntityHandle();
    currentAnnouncerSound = ANNOUNCER_SOUND_NONE;
    announcerEndTime = 0.0f;
}

// The match object owns gameState; SetGameType and Shutdown delete it as well and set it to null,
// which keeps this delete harmless afterwards.
hxMultiplayerGame::~hxMultiplayerGame() { delete gameState; }

void hxMultiplayerGame::Shutdown() {
    Clear();
    assaultPoints.Clear();
    announcerQueue.Clear();
    announcerEndTime = 0.0f;
    rankNoticeEntity = hxEntityHandle();
    flagEntities[0] = flagEntities[1] = hxEntityHandle();
    statManagerLocal.Shutdown();
    delete gameState;
    // Must be nulled, because the destructor deletes the pointer again.
    gameState = nullptr;
    ClearSession();
}

void hxMultiplayerGame::Precache() {
    if (!gameLocal.isMultiplayer) return;
    gameLocal.FindEntityDef("player_marine", false);
    if (declManager != nullptr) {
        // The results are ignored on purpose: looking each sound up now makes it known before the
        // match first plays it.
        for (const char* sound : announcerSounds) declManager->FindSound(sound, false);
    }
    if (uiManager != nullptr) {
        for (const char* gui : {"guis/hud.gui", "guis/mpmain.gui", "guis/mpmsgmode.gui", "guis/netmenu.gui",
                                "guis/mphud.gui"}) {
            // A held copy serves: an interactive GUI looked up unforced would be loaded twice.
            uiManager->LookupGui(gui, true, false, true);
        }
    }
}

void hxMultiplayerGame::ClearMap() {
    // The carrier lights go while the map's render world is still the game's: the next map's
    // lights take their numbers, and the reset at its start would free those.
    for (int& handle : powerupLightHandles) {
        // -1 marks a light that was never created or is already freed.
        if (handle == -1) continue;
        if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeLightDef(handle);
        handle = -1;
    }
    assaultPoints.Clear();
    announcerQueue.Clear();
    announcerEndTime = 0.0f;
    deadZoneControlFactor = 0;
    marinePulse = vornakPulse = 0.0f;
    // Team powerups store absolute end times on the game clock, so none may be carried over into
    // the next map.
    for (auto& team : teamPowerups) {
        for (mpTeamPowerup& slot : team) slot = mpTeamPowerup{};
    }
    // Only the dead zone game has these two per-player scores reset here; in other types they are
    // left as they are.
    if (gameLocal.gameType == 8) {
        for (mpPlayerState& state : playerState) {
            state.teamFragCount = 0;
            state.deadZoneScore = 0;
        }
    }
}

void hxMultiplayerGame::ResetForRestart() {
    // Hides the vote notice and empties its seven text lines, voteInfo_1 to voteInfo_7. The state
    // change is applied at the end so that the HUD shows it. The HUD must not be null.
    auto clearVoteState = [](hxUserInterface* hud) {
        hud->SetStateInteger("voteNotice", 0);
        for (int i = 1; i <= 7; i++) {
            char key[16];
            hxStr::snPrintf(key, sizeof(key), "voteInfo_%d", i);
            hud->SetStateText(key, "");
        }
        hud->ApplyStateChange(gameLocal.gameTime, false);
    };
    for (int i = 0; i < MAX_CLIENTS; i++) {
        hxPlayer* player = PlayerAt(i);
        if (player != nullptr && player->mpHud != nullptr) clearVoteState(player->mpHud);
    }
    // When a server demo is played or the game runs as a repeater client, the local player's HUD
    // is cleared explicitly instead of relying on the slots above. Clearing the same HUD twice
    // does no harm.
    if ((gameLocal.demoState == 2 && gameLocal.serverDemo) || gameLocal.isRepeaterClient) {
        hxPlayer* local = gameLocal.GetLocalPlayer();
        if (local != nullptr && local->mpHud != nullptr) clearVoteState(local->mpHud);
    }
    if (mainGui != nullptr) {
        mainGui->SetStateInteger("vote_going", 0);
        mainGui->ApplyStateChange(gameLocal.gameTime, false);
    }
    announcerQueue.Clear();
    announcerEndTime = 0.0f;
    // A match already in warmup needs no change of state, so nothing is sent for it.
    if (gameState != nullptr && gameLocal.GameState() != 5 && gameState->currentState != GAMESTATE_WARMUP) {
        gameState->NewState(GAMESTATE_WARMUP);
        gameState->SendState(ServerSenderToAll(), -1);
        // Drops a transition that was scheduled before the restart, so it cannot end the new
        // warmup.
        gameState->nextState = 0;
        gameState->nextStateTime = 0;
    }
    for (int team = 0; team < 2; team++) teamScore[team] = teamControlTime[team] = 0;
    for (int i = 0; i < std::min(gameLocal.numClients, MAX_CLIENTS); i++) {
        if (PlayerAt(i) != nullptr) playerState[i].wins = 0;
    }
}

void hxMultiplayerGame::SetGameType() {
    // The old state goes before the name is looked up, so an unknown type leaves no state at all
    // rather than one of the wrong type. RunFrame and CommonFrame both test for that null.
    delete gameState;
    gameState = nullptr;
    // The server's states for the game type taken now are yet to come.
    serverStateGameType = 0;
    const char* name = gameLocal.serverInfo.GetString("si_gameType");
    const int type = GameTypeNumber(name);
    if (type == 0) {
        gameLocal.Error("hxMultiplayerGame::SetGameType() - Unknown gametype '%s'\n", name);
    } else {
        gameLocal.gameType = type;
        gameState = NewGameState(type);
    }
    // The server info and the cvar receive the same name, so the entity filter follows the game
    // type in both places.
    if (gameLocal.gameType != 0) {
        gameLocal.serverInfo.Set("si_entityFilter", name);
        si_entityFilter.SetString(name);
    }
}

// =============================================================================================
// Game types
// =============================================================================================

const char* hxMultiplayerGame::GameTypeDisplayName(const char* name) {
    // A null name is looked up as an empty one and counts as unknown. The result is the language
    // key, not the translated text.
    const int type = GameTypeNumber(name != nullptr ? name : "");
    return type == 0 ? "" : gameTypeTexts[type - 1].displayName;
}

const char* hxMultiplayerGame::UpdateGameTypeDisplayName() {
    const char* name = gameLocal.serverInfo.GetString("si_gametype", "");
    // The raw name is set first and remains if the type is unknown or has no text of its own. The
    // returned pointer belongs to gameTypeDisplayName and lasts only until that string changes.
    gameTypeDisplayName = name;
    const int type = GameTypeNumber(name);
    if (type != 0 && gameTypeTexts[type - 1].updateName != nullptr) {
        gameTypeDisplayName = Localized(gameTypeTexts[type - 1].updateName);
    }
    return gameTypeDisplayName.Text();
}

const char* hxMultiplayerGame::MenuGameTypeName(int index) {
    for (int i = 0; i < NUM_GAME_TYPES; i++) {
        // Index 0 and any number not in the list fall through to "DM". Requiring a positive index
        // also keeps -1 from matching the types the menu does not offer.
        if (index > 0 && gameTypeTexts[i].menuIndex == index) return gameTypeNames[i];
    }
    return "DM";
}

int hxMultiplayerGame::MenuGameTypeIndex(const char* name) {
    const int type = GameTypeNumber(name != nullptr ? name : "");
    // Unknown types and those not in the menu both give 0, the place of "DM". "DeadZone" gives 5,
    // and MenuGameTypeName(5) leads back to it.
    return type == 0 ? 0 : std::max(gameTypeTexts[type - 1].menuIndex, 0);
}

// =============================================================================================
// Helpers on the data
// =============================================================================================

int hxMultiplayerGame::CheckedPlayerNumber(const hxPlayer* player, const char* operation) {
    if (player == nullptr) {
        gameLocal.Warning("hxMultiplayerGame::%s() - NULL player specified\n", operation);
        return -1;
    }
    // The unsigned comparison covers both ends at once, since a negative number becomes a very
    // large one.
    if (unsigned(player->entityNumber) >= unsigned(MAX_CLIENTS)) {
        gameLocal.Warning("hxMultiplayerGame::%s() - Bad player entityNumber '%d'\n", operation,
                          player->entityNumber);
        return -1;
    }
    return player->entityNumber;
}

int hxMultiplayerGame::ScoreOf(const hxPlayer* player) const {
    // Unlike CheckedPlayerNumber this gives no warning; a missing or invalid player simply scores
    // 0.
    if (player == nullptr || unsigned(player->entityNumber) >= unsigned(MAX_CLIENTS)) return 0;
    return playerState[player->entityNumber].fragCount;
}

bool hxMultiplayerGame::IsInGame(const hxPlayer* player) const {
    const int num = CheckedPlayerNumber(player, "IsInGame");
    // A negative number must be ruled out first: it stands for a null player or a bad index, and
    // both are used right after it.
    return num >= 0 && !player->wantSpectate && inGame[num];
}

bool hxMultiplayerGame::WantsRespawn(const hxPlayer* player) const {
    // Null is tested here first, so asking about no player does not cause the warning that
    // IsInGame would give.
    return player != nullptr && player->respawnPending && IsInGame(player);
}

void hxMultiplayerGame::SetPlayerVote(int clientNum, int value) {
    if (unsigned(clientNum) < unsigned(MAX_CLIENTS)) playerState[clientNum].vote = value;
}

void hxMultiplayerGame::SetGuiVector(hxUserInterface* gui, const char* format, int index, float x, float y, float z) {
    // The format needs two integer places, first for the index and then for the component from 1
    // to 3. With index 2 it is filled with 2,1 then 2,2 then 2,3 for x, y and z.
    if (gui == nullptr || format == nullptr) return;
    const float components[3] = {x, y, z};
    for (int c = 1; c <= 3; c++) {
        char key[256];
        hxStr::snPrintf(key, sizeof(key), format, index, c);
        gui->SetStateReal(key, components[c - 1]);
    }
}

void hxMultiplayerGame::AddTeamPowerup(int powerup, int duration, int team) {
    if (!IsValidTeam(team) || powerup == 0) return;
    mpTeamPowerup* slot = nullptr;
    // A powerup the team already holds is renewed in its own slot. Only if none matches does the
    // next loop take the first free slot, one whose powerup is 0; otherwise the same powerup could
    // fill two slots.
    for (mpTeamPowerup& candidate : teamPowerups[team]) {
        if (candidate.powerup == powerup) {
            slot = &candidate;
            break;
        }
    }
    for (int i = 0; slot == nullptr && i < NUM_TEAM_POWERUPS; i++) {
        if (teamPowerups[team][i].powerup == 0) slot = &teamPowerups[team][i];
    }
    // With all slots taken the new powerup is dropped; none of the running ones is replaced.
    if (slot == nullptr) return;
    slot->powerup = powerup;
    // With a game time of 50000 and a duration of 30000 the end is 80000; at 60000
    // UpdateTeamPowerups sets the remaining time to 20000.
    slot->endTime = gameLocal.gameTime + duration;
    slot->remainingTime = duration;
    slot->grantPending = true;
}

void hxMultiplayerGame::RenewTeamPowerups(int team) {
    if (!IsValidTeam(team)) return;
    for (mpTeamPowerup& slot : teamPowerups[team]) {
        // Marks the running powerups to be granted again without touching their end times, so this
        // does not prolong them.
        if (slot.powerup != 0) slot.grantPending = true;
    }
}

void hxMultiplayerGame::UpdateTeamPowerups() {
    for (auto& team : teamPowerups) {
        for (mpTeamPowerup& slot : team) {
            if (slot.powerup == 0) continue;
            // The comparison is strict: at exactly the end time the slot survives with 0 ms
            // remaining and is emptied on a later frame, which makes it free for AddTeamPowerup.
            if (slot.endTime < gameLocal.gameTime) slot = mpTeamPowerup{};
            else slot.remainingTime = slot.endTime - gameLocal.gameTime;
        }
    }
}

void hxMultiplayerGame::BeginVote(int caller, int kind, const char* argument) {
    // Starts at 1 because the caller counts as a yes.
    yesCount = 1;
    noCount = 0;
    voteKind = kind;
    voteArgument = argument != nullptr ? argument : "";
    voteDeadline = gameLocal.gameTime + 20000;
    // Read from voteArgument, which must be set first and is never null. For other kinds of vote
    // -1 means nobody is to be kicked.
    voteKickClient = kind == VOTEKIND_KICK ? std::atoi(voteArgument.Text()) : -1;
    for (int i = 0; i < std::min(gameLocal.numClients, MAX_CLIENTS); i++) {
        // The caller is marked 2, in line with the yes counted above, every other player present
        // 3, and an empty slot 0.
        playerState[i].vote = i == caller ? 2 : PlayerAt(i) != nullptr ? 3 : 0;
    }
}

// =============================================================================================
// What the match state asks of the rest of the match
// =============================================================================================

void hxMultiplayerGame::SendInitialMessages(const hxMessageSender& sender, int clientNum) {
    // The same three for a client and for a relay's viewer: the players, the settings, then the
    // match state; only the sender knows where they go.
    static uint8_t buffer[PLAYER_STATES_BUFFER];
    // All messages here are built in the one static buffer, so each must be sent before the next
    // BeginWriting starts over at its beginning.
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    out.WriteBits(GAMEMSG_PLAYER_STATES, 8);
    WritePlayerStates(clientNum, out);
    sender.Send(out);

    out.BeginWriting();
    out.WriteBits(GAMEMSG_SERVER_INFO, 8);
    // The null base means there is nothing to compare with, so the whole dictionary is written. A
    // sender of type 2 gets the repeater's settings instead of the server's.
    out.WriteDictDelta(sender.Type() == 2 ? gameLocal.repeaterInfo : gameLocal.serverInfo, nullptr);
    sender.Send(out);

    // Without a match state the client still receives the players and the settings.
    if (gameState != nullptr) gameState->SendInitialState(sender, clientNum);
}
