// The statistics window: player lists per side on the summary GUI and the panel of the selected
// player's accuracy, awards, frags and score; stale statistics are asked for with message 22.
#include "matchmod/mp/StatManager.h"

#include "baselib/msg/BitMsg.h"
#include "baselib/text/Str.h"
#include "framework/Common.h"
#include "framework/async/NetworkSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/MultiplayerGame.h"

namespace {

// Fills the summary GUI with player lists and shows one selected player's statistics.
// SetupStatWindow rebuilds the lists from the match's ranked and unranked players, remembers the
// GUI in statGui and selects the local or followed player. Selection goes through
// SelectPlayerStats, which turns a row and list type into a client slot, and on to
// UpdateStatWindow, which fills or blanks the panel or asks the server for fresh numbers. The
// GUI's own state keys hold the current selection, and GetSelectedPlayer reads it back from there.
// Row numbers have meaning only against the player lists of the latest setup.
constexpr int LIST_ROWS = 32;
constexpr int STALE_MS = 5000;
constexpr int END_GAME_POSITIONS = 11;

bool InTeamGame() { return gameLocal.isMultiplayer && hxMultiplayerGame::IsTeamGame(gameLocal.gameType); }

// Falls back to the key itself when there is no common object or no translation, so the result is
// null only if the key is.
const char* Localized(const char* key) {
    const char* text = common != nullptr ? common->GetLocalizedString(key) : nullptr;
    return text != nullptr ? text : key;
}

// The range test comes first because shifting a 32-bit value by 32 or more, or by a negative
// count, is undefined.
bool HasBit(uint32_t mask, int client) { return client >= 0 && client < 32 && (mask & (1u << client)) != 0; }

// "%s\t%s\t%s\t" friend icon, voice icon, name; with a score "%d\t" follows.
hxStr RowText(const hxPlayer* local, const hxPlayer* player, const int* score) {
    const int c = player->entityNumber;
    const char* name = c >= 0 && c < MAX_CLIENTS ? gameLocal.userInfo[c].GetString("ui_name", "") : "";
    char text[256];
    if (score != nullptr) {
        hxStr::snPrintf(text, sizeof(text), "%s\t%s\t%s\t%d\t", HasBit(local->friendsMask, c) ? "^ifde" : "^ifdd",
                        HasBit(local->mutedClients, c) ? "^ivcd" : "^ivce", name, *score);
    } else {
        hxStr::snPrintf(text, sizeof(text), "%s\t%s\t%s\t", HasBit(local->friendsMask, c) ? "^ifde" : "^ifdd",
                        HasBit(local->mutedClients, c) ? "^ivcd" : "^ivce", name);
    }
    return hxStr(text);
}

// When following, the match is by slot number against the followed client; otherwise the row must
// be the local player itself.
bool IsSelected(const hxPlayer* local, const hxPlayer* player, bool follow) {
    return follow ? player->entityNumber == local->followedClient : player == local;
}

// Writes all 32 rows every time, so that a shorter list leaves no old names behind: with 3 rows,
// items 3 to 31 are emptied.
void SetRows(hxUserInterface* gui, const char* list, const hxList<hxStr>& rows) {
    char key[64];
    for (int row = 0; row < LIST_ROWS; row++) {
        hxStr::snPrintf(key, sizeof(key), "%s_item_%d", list, row);
        gui->SetStateText(key, row < rows.Num() ? rows[row].Text() : "");
    }
}

// The client slot of a row's player, or -1 for a row beyond the list or a player that has left
// since the window was set up: the rows keep the players' pointers, read only while their
// entities are still in the game.
int ListedClient(const hxList<hxPlayer*>& list, int row) {
    if (row < 0 || row >= list.Num()) return -1;
    for (int c = 0; c < MAX_CLIENTS; c++) {
        // The live entity is converted, never the row's pointer, which may name freed memory.
        hxEntity* entity = gameLocal.entities[c];
        if (entity == nullptr || !entity->IsType(hxPlayer::Type)) continue;
        if (static_cast<hxPlayer*>(entity) == list[row]) return c;
    }
    return -1;
}

}  // namespace

void wzStatManager::SetupStatWindow(hxUserInterface* gui, bool follow) {
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local == nullptr || gui == nullptr) return;
    // Kept for the later selection and update calls, which take no GUI of their own.
    statGui = gui;
    const hxMultiplayerGame& match = gameLocal.multiplayerGame;
    // Stays -1 when the wanted player is in none of the lists; the selection step at the end is
    // then skipped.
    int selectedRow = -1;
    int selectedList = 0;

    if (InTeamGame()) {
        gui->SetStateInteger("ctf_awards", hxMultiplayerGame::IsFlagGame(gameLocal.gameType) ? 1 : 0);
        team1Players.Clear();
        team2Players.Clear();
        hxList<hxStr> rows1, rows2;
        for (int i = 0; i < match.rankedPlayers.Num(); i++) {
            hxPlayer* player = match.rankedPlayers[i].player;
            // Players outside teams 0 and 1 get no row, so row numbers can differ from positions
            // in the ranking.
            if (player == nullptr || (player->team != 0 && player->team != 1)) continue;
            hxList<hxPlayer*>& list = player->team == 0 ? team1Players : team2Players;
            hxList<hxStr>& rows = player->team == 0 ? rows1 : rows2;
            if (IsSelected(local, player, follow)) {
                // Read before the append, so the current length is exactly the row this player is
                // about to take.
                selectedRow = list.Num();
                selectedList = player->team == 0 ? 0 : 1;
            }
            // The player and its text must be appended together: a row number chosen in the GUI is
            // later used as an index into the player list.
            list.Append(player);
            rows.Append(RowText(local, player, &match.rankedPlayers[i].score));
        }
        SetRows(gui, "team_1_names", rows1);
        SetRows(gui, "team_2_names", rows2);
        gui->SetStateInteger("num_vornak_players", team2Players.Num());
        gui->SetStateInteger("num_marine_players", team1Players.Num());
    } else {
        gui->SetStateInteger("ctf_awards", 0);
        dmPlayers.Clear();
        hxList<hxStr> rows;
        for (int i = 0; i < match.rankedPlayers.Num(); i++) {
            hxPlayer* player = match.rankedPlayers[i].player;
            if (player == nullptr) continue;
            const int c = player->entityNumber;
            // Outside team games the score column shows the frag count from the match's player
            // state, not the ranking's score.
            const int frags = c >= 0 && c < MAX_CLIENTS ? match.playerState[c].fragCount : 0;
            if (IsSelected(local, player, follow)) {
                selectedRow = dmPlayers.Num();
                selectedList = 0;
            }
            dmPlayers.Append(player);
            rows.Append(RowText(local, player, &frags));
        }
        SetRows(gui, "dm_names", rows);
        gui->SetStateInteger("num_players", dmPlayers.Num());
    }

    spectators.Clear();
    hxList<hxStr> rows;
    for (int i = 0; i < match.unrankedPlayers.Num(); i++) {
        hxPlayer* player = match.unrankedPlayers[i];
        if (player == nullptr) continue;
        // Runs after the ranked lists, so a player found in both ends up selected among the
        // spectators.
        if (IsSelected(local, player, follow)) {
            selectedRow = spectators.Num();
            selectedList = 2;
        }
        spectators.Append(player);
        rows.Append(RowText(local, player, nullptr));
    }
    SetRows(gui, "spec_names", rows);

    gui->SetStateInteger("gametype", gameLocal.gameType);
    gui->SetStateInteger("playerteam", local->team);
    gui->NotifyStateChanged(gameLocal.gameTime);
    // Must follow the filling of the lists, since the row is resolved through them.
    if (selectedRow >= 0) SelectStats(selectedRow, selectedList);
}

// Returns the client slot of a row and marks that row as selected in the GUI. In team games list
// types 0 and 1 are the two teams and any other type is the spectators; otherwise 2 is the
// spectators and any other type the deathmatch list. A row that no longer leads to a live player
// gives a warning and -1, and leaves the GUI's selection as it was.
int wzStatManager::SelectPlayerStats(int row, int listType) {
    hxUserInterface* gui = statGui;
    const bool teams = InTeamGame();
    if (teams && (listType == 0 || listType == 1)) {
        const hxList<hxPlayer*>& list = listType == 0 ? team1Players : team2Players;
        const int client = ListedClient(list, row);
        if (client == -1) {
            gameLocal.Warning("wzStatManager::SelectPlayerStats() - invalid selection '%d'\n", row);
            return -1;
        }
        if (gui != nullptr) {
            gui->SetStateInteger(listType == 0 ? "team_1_names_sel_0" : "team_2_names_sel_0", row);
            // The other lists are set to -1 so that one list at most holds a selection, which
            // GetSelectedPlayer depends on.
            gui->SetStateText(listType == 0 ? "team_2_names_sel_0" : "team_1_names_sel_0", "-1");
            gui->SetStateText("dm_names_sel_0", "-1");
            gui->SetStateText("spec_names_sel_0", "-1");
        }
        return client;
    }
    const bool spectatorList = listType == 2 || teams;
    const hxList<hxPlayer*>& list = spectatorList ? spectators : dmPlayers;
    const int client = ListedClient(list, row);
    if (client == -1) {
        gameLocal.Warning("wzStatManager::SelectPlayerStats() - invalid selection '%d'\n", row);
        return -1;
    }
    if (gui != nullptr) {
        gui->SetStateInteger(spectatorList ? "spec_names_sel_0" : "dm_names_sel_0", row);
        gui->SetStateText(spectatorList ? "dm_names_sel_0" : "spec_names_sel_0", "-1");
        gui->SetStateText("team_1_names_sel_0", "-1");
        gui->SetStateText("team_2_names_sel_0", "-1");
    }
    return client;
}

// A failed selection passes -1 on, which blanks the panel instead of leaving another player's
// numbers in it.
void wzStatManager::SelectStats(int row, int listType) { UpdateStatWindow(SelectPlayerStats(row, listType)); }

// Without a GUI it returns -1 and leaves both output arguments untouched, so callers must check
// the result before using them.
int wzStatManager::GetSelectedPlayer(int& row, int& listType) {
    if (statGui == nullptr) return -1;
    const hxDict& state = statGui->State();
    row = state.GetInt("spec_names_sel_0", "-1");
    listType = 2;
    if (row < 0) row = -1;
    const struct {
        const char* key;
        // The deathmatch list and the first team share type 0; SelectPlayerStats tells them apart
        // by the game type.
        int list;
    } lists[] = {{"dm_names_sel_0", 0}, {"team_1_names_sel_0", 0}, {"team_2_names_sel_0", 1}};
    // A later key overrides an earlier one. With spectators at -1 and team_2_names_sel_0 at 3, the
    // result is row 3 of list 1; with nothing selected, row -1 of list 2 goes on and is rejected
    // with a warning.
    for (const auto& l : lists) {
        const int selected = state.GetInt(l.key, "-1");
        if (selected >= 0) {
            row = selected;
            listType = l.list;
        }
    }
    return SelectPlayerStats(row, listType);
}

void wzStatManager::UpdateStatWindow(int clientNum) {
    hxUserInterface* gui = statGui;
    if (gui == nullptr) return;
    char key[64];
    char text[64];
    // Any slot outside 0 to 31, including the -1 of a failed selection, clears the whole panel.
    if (clientNum < 0 || clientNum >= STAT_CLIENTS) {
        for (int w = 0; w < STAT_WEAPONS; w++) {
            hxStr::snPrintf(key, sizeof(key), "stat_%d_pct", w);
            gui->SetStateText(key, "");
        }
        // The award's name doubles as its GUI key, so the loop starts after IGA_NONE, which has no
        // name.
        for (int a = IGA_CAPTURE; a < IGA_COUNT; a++) gui->SetStateText(InGameAwardName(a), "");
        for (int i = 0; i < END_GAME_POSITIONS; i++) {
            hxStr::snPrintf(key, sizeof(key), "eg_award%d_text", i);
            gui->SetStateText(key, "");
            hxStr::snPrintf(key, sizeof(key), "eg_award%d", i);
            gui->SetStateInteger(key, 0);
        }
        gui->SetStateText("stat_frags", "");
        gui->SetStateText("stat_deaths", "");
        gui->SetStateText("stat_score", "");
        gui->NotifyStateChanged(gameLocal.gameTime);
        return;
    }
    const wzPlayerStats& stats = playerStats[clientNum];
    // Only a client has to ask; elsewhere the local records are used directly. An update time of 0
    // means nothing has arrived yet. Statistics from 10000 are still shown at 15000 and requested
    // again at 15001, and the subtraction is done in 64 bits so it cannot overflow.
    if (gameLocal.isClient && (stats.lastUpdateTime == 0 || int64_t(gameLocal.gameTime) - stats.lastUpdateTime > STALE_MS)) {
        uint8_t buffer[REQUEST_BUFFER];
        hxBitMsg out;
        out.Init(buffer, sizeof(buffer));
        out.BeginWriting();
        out.WriteBits(GAMEMSG_PLAYER_STATS, 8);
        out.WriteBits(clientNum, 8);
        if (networkSystem != nullptr) networkSystem->ClientSendReliableMessage(out);
        // Nothing is drawn after a request, so the panel keeps its previous contents until it is
        // updated again.
        return;
    }
    for (int w = 0; w < STAT_WEAPONS; w++) {
        // The fraction is cut off, so 2 hits from 3 shots show as 66%. A weapon that was never
        // fired shows 0% and avoids the division by zero.
        const int percent = stats.weaponShots[w] > 0
                                ? int(double(stats.weaponHits[w]) / double(stats.weaponShots[w]) * 100.0)
                                : 0;
        hxStr::snPrintf(key, sizeof(key), "stat_%d_pct", w);
        hxStr::snPrintf(text, sizeof(text), "%d%%", percent);
        gui->SetStateText(key, text);
    }
    for (int a = IGA_CAPTURE; a < IGA_COUNT; a++) {
        hxStr::snPrintf(text, sizeof(text), "%d", stats.inGameAwards[a]);
        gui->SetStateText(InGameAwardName(a), text);
    }
    for (int i = 0; i < END_GAME_POSITIONS; i++) {
        hxStr::snPrintf(key, sizeof(key), "eg_award%d", i);
        // Awards beyond the 11 positions are not shown. Unused positions only have their flag set
        // to 0; their text is left as it was.
        if (i < stats.endGameAwards.Num()) {
            gui->SetStateInteger(key, 1);
            const char* awardKey = EndGameAwardKey(stats.endGameAwards[i]);
            hxStr::snPrintf(key, sizeof(key), "eg_award%d_text", i);
            // A kind without a language key still sets the position's flag but gets an empty text.
            gui->SetStateText(key, awardKey != nullptr ? Localized(awardKey) : "");
        } else {
            gui->SetStateInteger(key, 0);
        }
    }
    const hxMultiplayerGame& match = gameLocal.multiplayerGame;
    int score = match.playerState[clientNum].fragCount;
    // In team games both counts make up the score: 12 frags and 3 team frags show as 15. The frags
    // field above it comes from the statistics instead, so the two can differ.
    if (InTeamGame()) score += match.playerState[clientNum].teamFragCount;
    hxStr::snPrintf(text, sizeof(text), "%d", stats.kills);
    gui->SetStateText("stat_frags", text);
    hxStr::snPrintf(text, sizeof(text), "%d", stats.deaths);
    gui->SetStateText("stat_deaths", text);
    hxStr::snPrintf(text, sizeof(text), "%d", score);
    gui->SetStateText("stat_score", text);
    if (const hxPlayer* local = gameLocal.GetLocalPlayer()) {
        gui->SetStateText("friend_button", Localized(HasBit(local->friendsMask, clientNum) ? "#str_200249" : "#str_200248"));
        gui->SetStateText("mute_button", Localized(HasBit(local->mutedClients, clientNum) ? "#str_200251" : "#str_200250"));
    }
    gui->NotifyStateChanged(gameLocal.gameTime);
}

// The HUD's flag is set even when no GUI is passed, and inside a vehicle it goes to the vehicle's
// HUD instead of the player's own.
void wzStatManager::ShowStats(hxUserInterface* gui, bool show) {
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local != nullptr) {
        hxUserInterface* hud = local->vehicleSeat.IsInVehicle() ? local->vehicleSeat.GetVehicleHud() : local->hud;
        if (hud != nullptr) hud->SetStateInteger("stat_visible", show ? 1 : 0);
    }
    if (gui == nullptr) return;
    if (!show) {
        gui->SetStateInteger("stat_visible", 0);
        return;
    }
    gui->SetStateInteger("stat_visible", 1);
    // A spectating player gets the window opened on the client being followed, anyone else on
    // their own row.
    if (local != nullptr) SetupStatWindow(gui, local->spectating);
}
