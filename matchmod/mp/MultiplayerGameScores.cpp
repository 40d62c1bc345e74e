// The match's scores: setters with their clamps, the ranking and place texts, how each game type
// scores a death, and the kill line the server sends for it and every side shows.
#include "matchmod/mp/MultiplayerGame.h"

#include "baselib/msg/BitMsg.h"
#include "gui/UserInterface.h"
#include "matchmod/GameConstants.h"
#include "matchmod/game/GameLanguageText.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/StatManager.h"
#include "matchmod/mp/TourneyArena.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

constexpr int GAME_DM = 1;
constexpr int GAME_TEAM_DM = 3;
constexpr int POWERUP_QUAD = 0;
constexpr int POWERUP_MARINE_FLAG = 4;
constexpr int POWERUP_VORNAK_FLAG = 5;
// The kill line names nobody (the world) with this entity number.
constexpr int NO_ENTITY = 255;
constexpr int KILL_LINE_BYTES = 1024;
// Methods below this are weapon indexes; the rest are other kinds of death.
constexpr int WEAPON_METHODS = 16;
// The colour escapes a team-coloured name loses before its team colour goes in front.
constexpr int32_t TEAM_NAME_STRIP_MASK = 0x1e;

bool TeamGame() { return gameLocal.isMultiplayer && hxMultiplayerGame::IsTeamGame(gameLocal.gameType); }

int ClampScore(int value) {
    return std::clamp(value, hxMultiplayerGame::SCORE_MIN, hxMultiplayerGame::SCORE_MAX);
}

// Adds without wrapping: a score far outside the clamp range still ends inside it.
int SaturatedAdd(int a, int b) {
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

// The player's slot, or -1 after the operation's warning.
int CheckedSlot(const hxPlayer* player, const char* operation) {
    if (player == nullptr) {
        gameLocal.Warning("hxMultiplayerGame::%s() - NULL player specified", operation);
        return -1;
    }
    if (static_cast<unsigned>(player->entityNumber) >= static_cast<unsigned>(MAX_CLIENTS)) {
        gameLocal.Warning("hxMultiplayerGame::%s() - Bad player entityNumber '%d'\n", operation, player->entityNumber);
        return -1;
    }
    return player->entityNumber;
}

hxPlayer* PlayerInSlot(int slot) {
    if (slot < 0 || slot >= MAX_CLIENTS) return nullptr;
    hxEntity* entity = gameLocal.entities[slot];
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

hxStr ClientName(const hxPlayer* player) {
    if (player == nullptr || player->entityNumber < 0 || player->entityNumber >= MAX_CLIENTS) return hxStr();
    // A player who joins and kills at once (a telefrag) may reach the others before its user
    // info: its line then reads as the engine names a player without one, not as a blank.
    const char* name = gameLocal.userInfo[player->entityNumber].GetString("ui_name");
    return hxStr(name[0] != '\0' ? name : "Player");
}

hxPlayer* AsPlayer(hxEntity* entity) {
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

// A killer that is no player (a monster) by its definition's name less its "monster_" prefix,
// its underscores read as spaces: "monster_vornak_marine" kills as "vornak marine".
hxStr KillerName(const hxEntity* killer) {
    hxStr name(killer->DefNameOf());
    if (hxStr::CompareNoCaseLimited(name.Text(), "monster_", 8) == 0) name = hxStr(name.Text() + 8);
    name.Replace("_", " ");
    return name;
}

const char* TeamColour(const hxPlayer* player) {
    if (player == nullptr) return "";
    return player->team == 0 ? "^c683" : player->team == 1 ? "^c950" : "";
}

}  // namespace

// ---- Setters and getters ----------------------------------------------------------------------

void hxMultiplayerGame::AddPlayerScore(hxPlayer* player, int amount) {
    const int slot = CheckedSlot(player, "AddPlayerScore");
    if (slot >= 0) playerState[slot].fragCount = ClampScore(SaturatedAdd(playerState[slot].fragCount, amount));
}

void hxMultiplayerGame::SetPlayerScore(hxPlayer* player, int value) {
    const int slot = CheckedSlot(player, "SetPlayerScore");
    if (slot >= 0) playerState[slot].fragCount = ClampScore(value);
}

void hxMultiplayerGame::AddPlayerTeamScore(hxPlayer* player, int amount) {
    const int slot = CheckedSlot(player, "AddPlayerTeamScore");
    if (slot >= 0) {
        playerState[slot].teamFragCount = ClampScore(SaturatedAdd(playerState[slot].teamFragCount, amount));
    }
}

void hxMultiplayerGame::SetPlayerTeamScore(hxPlayer* player, int value) {
    const int slot = CheckedSlot(player, "SetPlayerTeamScore");
    if (slot >= 0) playerState[slot].teamFragCount = ClampScore(value);
}

void hxMultiplayerGame::AddPlayerWin(hxPlayer* player, int amount) {
    const int slot = CheckedSlot(player, "AddPlayerWin");
    if (slot >= 0) playerState[slot].wins = std::clamp(SaturatedAdd(playerState[slot].wins, amount), 0, WINS_MAX);
}

void hxMultiplayerGame::SetPlayerWin(hxPlayer* player, int value) {
    const int slot = CheckedSlot(player, "SetPlayerWin");
    if (slot >= 0) playerState[slot].wins = std::clamp(value, 0, WINS_MAX);
}

void hxMultiplayerGame::SetPlayerDeadZoneScore(hxPlayer* player, float value) {
    const int slot = CheckedSlot(player, "SetPlayerDeadZoneScore");
    if (slot < 0) return;
    // Truncated towards zero, held inside the int range first (beyond it the conversion is undefined).
    if (!(value == value)) value = 0.0f;
    const double held = std::clamp(static_cast<double>(value), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
    playerState[slot].deadZoneScore = static_cast<int>(held);
}

// The getters trust their callers, as the game's own code hands them live players only.
int hxMultiplayerGame::GetPlayerScore(const hxPlayer* player) const { return playerState[player->entityNumber].fragCount; }
int hxMultiplayerGame::GetPlayerTeamScore(const hxPlayer* player) const {
    return playerState[player->entityNumber].teamFragCount;
}
int hxMultiplayerGame::GetPlayerWins(const hxPlayer* player) const { return playerState[player->entityNumber].wins; }
float hxMultiplayerGame::GetPlayerDeadZoneScore(const hxPlayer* player) const {
    return static_cast<float>(playerState[player->entityNumber].deadZoneScore);
}

void hxMultiplayerGame::AddTeamScore(int team, int amount) {
    if (team == 0 || team == 1) teamScore[team] = SaturatedAdd(teamScore[team], amount);
}

void hxMultiplayerGame::ClearTeamScores() {
    for (int team = 0; team < 2; team++) {
        teamScore[team] = 0;
        teamControlTime[team] = 0;
    }
}

int hxMultiplayerGame::TeamFragTotal(int team) const {
    if (team != 0 && team != 1) return 0;
    int total = 0;
    for (int i = 0; i < rankedPlayers.Num(); i++) {
        const hxPlayer* player = rankedPlayers[i].player;
        if (player->team == team) total += playerState[player->entityNumber].fragCount;
    }
    return total;
}

int hxMultiplayerGame::TeamTeamFragTotal(int team) const {
    if (team != 0 && team != 1) return 0;
    int total = 0;
    for (int i = 0; i < rankedPlayers.Num(); i++) {
        const hxPlayer* player = rankedPlayers[i].player;
        if (player->team == team) total += playerState[player->entityNumber].teamFragCount;
    }
    return total;
}

// ---- Ranking ---------------------------------------------------------------------------------

void hxMultiplayerGame::UpdatePlayerRanks(int mode) {
    if (mode == RANK_DEFAULT) {
        mode = TeamGame() ? RANK_FRAGS_AND_TEAM_FRAGS : gameLocal.gameType == GAME_TOURNEY ? RANK_WINS : RANK_FRAGS;
    }
    rankedPlayers.Clear();
    unrankedPlayers.Clear();
    const int clients = std::min(gameLocal.numClients, MAX_CLIENTS);
    for (int i = 0; i < clients; i++) {
        hxPlayer* player = PlayerInSlot(i);
        if (player == nullptr) continue;
        if (player->wantSpectate || !IsInGame(i)) {
            unrankedPlayers.Append(player);
            continue;
        }
        const mpPlayerState& state = playerState[i];
        int score = 0;
        switch (mode) {
        case RANK_FRAGS: score = state.fragCount; break;
        case RANK_TEAM_FRAGS: score = state.teamFragCount; break;
        case RANK_FRAGS_AND_TEAM_FRAGS: score = state.fragCount + state.teamFragCount; break;
        case RANK_WINS: score = state.wins; break;
        default: gameLocal.Error("hxMultiplayerGame::UpdatePlayerRanks() - Bad ranking mode '%d'\n", mode); break;
        }
        rankedPlayers.Append(mpRankedPlayer{player, score});
    }
    std::sort(rankedPlayers.Ptr(), rankedPlayers.Ptr() + rankedPlayers.Num(),
              [](const mpRankedPlayer& a, const mpRankedPlayer& b) { return a.score > b.score; });
    // Equal scores share a rank; the next lower score takes the next number (10, 10, 5: 0, 0, 1).
    for (int i = 0; i < rankedPlayers.Num(); i++) {
        int rank = 0;
        if (i > 0) {
            rank = rankedPlayers[i - 1].player->rank;
            if (rankedPlayers[i].score != rankedPlayers[i - 1].score) rank++;
        }
        rankedPlayers[i].player->rank = rank;
    }
    for (int i = 0; i < unrankedPlayers.Num(); i++) unrankedPlayers[i]->rank = -1;
}

int hxMultiplayerGame::GetPlayerRank(const hxPlayer* player, bool& tie) const {
    int position = -1;
    for (int i = 0; i < rankedPlayers.Num(); i++) {
        if (rankedPlayers[i].player == player) {
            position = i;
            break;
        }
    }
    if (position < 0) return -1;
    int rank = 0;
    if (position > 0) {
        rank = rankedPlayers[position - 1].player->rank;
        if (rankedPlayers[position].score != rankedPlayers[position - 1].score) rank++;
    }
    // The list is sorted, so a player ties exactly when a neighbour in it has its score. (Taking
    // the rank as the position would miss ties below a shared rank: 10, 10, 10, 5, 5.)
    tie = false;
    for (int i = position - 1; i <= position + 1; i += 2) {
        if (i < 0 || i >= rankedPlayers.Num()) continue;
        if (rankedPlayers[i].score == rankedPlayers[position].score) tie = true;
    }
    return rank;
}

hxStr hxMultiplayerGame::BuildRankText(int rank, bool tie, int score) {
    char text[256];
    const char* const colours[] = {"^4", "^1", "^3"};
    const char* const places[] = {"#str_107689", "#str_107690", "#str_107691"};
    // The language texts go in as values; only these formats of our own are formats.
    if (rank >= 0 && rank <= 2) {
        std::snprintf(text, sizeof(text), "%s%s %d", colours[rank], LocalizedText(places[rank]), score);
    } else {
        std::snprintf(text, sizeof(text), "%d%s %d", rank + 1, LocalizedText("#str_107692"), score);
    }
    if (!tie) return hxStr(text);
    char tied[320];
    std::snprintf(tied, sizeof(tied), "%s %s", LocalizedText("#str_107693"), text);
    return hxStr(tied);
}

void hxMultiplayerGame::SortTeamRanks() {
    teamRanks[0] = mpTeamRank{0, teamScore[0]};
    teamRanks[1] = mpTeamRank{1, teamScore[1]};
    if (teamRanks[1].score > teamRanks[0].score) std::swap(teamRanks[0], teamRanks[1]);
}

// ---- Scoring a death and the kill line ----------------------------------------------------------

bool hxMultiplayerGame::InArenaWarmup(const hxPlayer* player) const {
    if (gameLocal.gameType != GAME_TOURNEY || player == nullptr) return false;
    const wzTourneyGameState* tourney = TourneyState();
    if (tourney == nullptr || tourney->arenas == nullptr) return false;
    if (player->arena < 0 || player->arena >= wzTourneyGameState::MAX_ARENAS) return false;
    return tourney->arenas[player->arena].GetState() == ARENA_STATE_WARMUP;
}

void hxMultiplayerGame::ScoreFrag(hxPlayer* victim, hxPlayer* attacker, int method, hxEntity* killer) {
    if (victim == nullptr) {
        gameLocal.Warning("hxMultiplayerGame::ScoreFrag() - NULL player specified");
        return;
    }
    CountFrag(victim, attacker, method);
    const int type = gameLocal.gameType;
    bool quad = false;
    if (attacker == nullptr) {
        if (hxMultiplayerGame::IsFlagGame(type)) AddPlayerTeamScore(victim, -1);
        else AddPlayerScore(victim, -1);
        if (type == GAME_TOURNEY) AddPlayerTeamScore(victim, -1);
        if (type == GAME_TEAM_DM) AddTeamScore(victim->team, -1);
    } else if (!IsTeamGame(type)) {
        // An arena's warmup counts nothing: its start clears only the arena scores, and a
        // suicide before it would have cost a frag for the rest of the tourney.
        if (!InArenaWarmup(attacker)) {
            const int change = attacker == victim ? -1 : 1;
            AddPlayerScore(attacker, change);
            if (type == GAME_TOURNEY) AddPlayerTeamScore(attacker, change);
        }
    } else {
        const bool ownSide = attacker == victim || attacker->team == victim->team;
        if (ownSide) {
            if (hxMultiplayerGame::IsFlagGame(type)) AddPlayerTeamScore(attacker, -1);
            else AddPlayerScore(attacker, -1);
        } else {
            AddPlayerScore(attacker, 1);
        }
        if (hxMultiplayerGame::IsFlagGame(type)) {
            const int ownFlag = attacker->team == 0 ? POWERUP_MARINE_FLAG : POWERUP_VORNAK_FLAG;
            if (victim->PowerupActive(ownFlag)) AddPlayerTeamScore(attacker, 2);
        }
        if (type == GAME_TEAM_DM) AddTeamScore(attacker->team, ownSide ? -1 : 1);
        quad = attacker->PowerupActive(POWERUP_QUAD);
    }

    if (!gameLocal.isClient) SendKillLine(attacker != nullptr ? attacker : killer, victim, method, quad);
    statManagerLocal.Kill(victim, attacker, method);

    // A local victim carrying the other team's flag is told it dropped it.
    const int otherFlag = victim->team == 0 ? POWERUP_VORNAK_FLAG : POWERUP_MARINE_FLAG;
    if (victim == gameLocal.GetLocalPlayer() && victim->PowerupActive(otherFlag) && victim->mpHud != nullptr) {
        victim->mpHud->SetStateText("main_notice_text", LocalizedText("#str_104420"));
        victim->mpHud->ForwardNamedEvent("main_notice");
    }
}

void hxMultiplayerGame::SendKillLine(hxEntity* killer, hxPlayer* victim, int method, bool quad) {
    hxPlayer* attacker = AsPlayer(killer);
    uint8_t buffer[KILL_LINE_BYTES];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(GAMEMSG_KILL_LINE, 8);
    if (attacker != nullptr) {
        msg.WriteBits(attacker->entityNumber, 8);
        msg.WriteBits(ClampScore(playerState[attacker->entityNumber].fragCount), MP_SCORE_BITS);
    } else if (killer != nullptr && killer->entityNumber >= MAX_CLIENTS && killer->entityNumber < NO_ENTITY) {
        // A monster goes by its entity number, without a score, so that the line can name it.
        msg.WriteBits(killer->entityNumber, 8);
    } else {
        msg.WriteBits(NO_ENTITY, 8);
    }
    if (victim != nullptr) {
        msg.WriteBits(victim->entityNumber, 8);
        msg.WriteBits(ClampScore(playerState[victim->entityNumber].fragCount), MP_SCORE_BITS);
    } else {
        msg.WriteBits(NO_ENTITY, 8);
    }
    msg.WriteBits(std::clamp(method, 0, 255), 8);
    msg.WriteBits(quad ? 1 : 0, 1);
    gameLocal.ServerSendInstanceReliableMessage(victim, -1, msg);

    // A listen server's own player sees the line where it happened.
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    if (gameLocal.isListenServer && local != nullptr &&
        (victim == nullptr || local->CurrentInstance() == victim->CurrentInstance())) {
        ShowKillLine(killer, attacker != nullptr ? playerState[attacker->entityNumber].fragCount : -1, victim,
                     victim != nullptr ? playerState[victim->entityNumber].fragCount : -1, method, quad);
    }
}

void hxMultiplayerGame::ReceiveDeathLine(hxEntity* attacker, int attackerScore, hxEntity* victim, int victimScore,
                                         int method, bool quad) {
    ShowKillLine(attacker, attackerScore, AsPlayer(victim), victimScore, method, quad);
}

void hxMultiplayerGame::ShowKillLine(hxEntity* killer, int attackerScore, hxPlayer* victim, int victimScore,
                                     int method, bool quad) {
    hxPlayer* attacker = AsPlayer(killer);
    char icon[16];
    if (method >= 0 && method < WEAPON_METHODS) std::snprintf(icon, sizeof(icon), "w%02d", method);
    else std::snprintf(icon, sizeof(icon), "dm%d", method - WEAPON_METHODS);
    // A monster is named for what it is; without any attacker the HUD's line leaves the killer
    // out, while the console line names the world.
    const hxStr attackerName = attacker != nullptr ? ::ClientName(attacker)
                               : killer != nullptr ? KillerName(killer)
                                                   : hxStr("");
    hxStr victimName = ::ClientName(victim);
    const char* quadText = quad ? "^iqad" : "";

    hxStr line;
    if (!TeamGame()) {
        line = ::FillLanguageText("%s ^r%s^i%s %s", {attackerName.Text(), quadText, icon, victimName.Text()});
    } else {
        hxStr strippedAttacker = attackerName;
        hxStr strippedVictim = victimName;
        strippedAttacker.StripColorCodes(TEAM_NAME_STRIP_MASK);
        strippedVictim.StripColorCodes(TEAM_NAME_STRIP_MASK);
        line = ::FillLanguageText("%s%s ^r%s^i%s %s%s", {TeamColour(attacker), strippedAttacker.Text(), quadText, icon,
                                                       TeamColour(victim), strippedVictim.Text()});
    }
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local != nullptr && local->hud != nullptr) {
        local->hud->SetStateText("deathinfo", line.Text());
        local->hud->ForwardNamedEvent("addDeathLine");
    }

    // The console line: the player definition's text for the icon, or the plain form.
    const char* consoleAttacker = attackerName.Length() == 0 ? "world" : attackerName.Text();
    const char* consoleVictim = victim != nullptr ? victimName.Text() : "world";
    char key[32];
    std::snprintf(key, sizeof(key), "%s_text", icon);
    const hxKeyValue* text = local != nullptr ? local->spawnArgs.FindKey(key) : nullptr;
    if (text != nullptr) {
        // The definition's text is data, never a format.
        const hxStr printed = ::FillLanguageText(LocalizedText(text->Value().Text()), {consoleVictim, consoleAttacker});
        gameLocal.Printf("%s\n", printed.Text());
    } else {
        gameLocal.Printf("%s killed %s\n", consoleAttacker, consoleVictim);
    }

    if (attacker == nullptr || victim == nullptr || attacker == victim || local == nullptr) return;
    if (local != attacker && local != victim) return;
    if (method < 0 || method >= WEAPON_METHODS) return;
    const hxStr notice = local == attacker ? ::FillLanguageText(LocalizedText("#str_107295"), {victimName.Text()})
                                           : ::FillLanguageText(LocalizedText("#str_107296"), {attackerName.Text()});
    local->SetFragNotice(notice.Text(), false);
    if (gameLocal.gameType != GAME_DM) return;
    if (gameLocal.isClient) {
        playerState[victim->entityNumber].fragCount = victimScore;
        playerState[attacker->entityNumber].fragCount = attackerScore;
    }
    // The place of the one whose score changed that the local view shows; the attacker wins.
    auto watched = [local](const hxPlayer* player) {
        return player == local || (local->spectating && local->followedClient == player->entityNumber);
    };
    if (watched(victim)) rankNoticeEntity.Set(victim);
    if (watched(attacker)) rankNoticeEntity.Set(attacker);
}

void hxMultiplayerGame::FormatClientScore(int clientNum, char* buffer, int size) const {
    if (buffer == nullptr || size <= 0) return;
    buffer[0] = '\0';
    // Connected slots only: the slot at the client count is beyond the last connected client.
    if (clientNum < 0 || clientNum >= std::min(gameLocal.numClients, MAX_CLIENTS)) return;
    const hxPlayer* player = PlayerInSlot(clientNum);
    if (player == nullptr) return;
    // Every value is an int, so every conversion is %d.
    std::snprintf(buffer, static_cast<size_t>(size), "team=%d score=%d tks=%d", player->team,
                  playerState[clientNum].fragCount, playerState[clientNum].teamFragCount);
}
