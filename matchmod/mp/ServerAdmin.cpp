// The main menu's server-admin page: the admin console, the settings page and its player and
// ban lists. A server applies the settings itself; a client sends every change through the
// remote console and lets the server decide.
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/MatchScreen.h"
#include "matchmod/mp/ServerAdminData.h"

#include "baselib/msg/BitMsg.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/async/NetworkSystem.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"

#include <string>

using mp::hxRowText;

namespace {

constexpr int ADMIN_CAPTURE_SIZE = 4096;

// True on a server and also when the game is neither server nor client, so everything but a
// connected client takes the local path.
bool OnServer() { return gameLocal.isServer || !gameLocal.isClient; }

void RunNow(const char* text) {
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_NOW, text);
}
void Append(const char* text) {
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, text);
}

// A text that goes between double quotes of a command line may neither close them nor end it.
std::string QuotedSafe(const char* text) {
    // Drops the unwanted characters rather than escaping them: say "hi" becomes say hi. A null
    // text gives an empty string.
    std::string clean;
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; c++) {
        if (*c != '"' && *c != '\r' && *c != '\n') clean += *c;
    }
    return clean;
}

// A null gui gives 0 whatever the fallback is; the fallback only stands in for a key the state
// lacks.
int GuiInt(const hxUserInterface* gui, const char* key, const char* fallback = "0") {
    return gui != nullptr ? gui->State().GetInt(key, fallback) : 0;
}

// The page's game-type index (DM 0, Tourney 1, Team DM 2, CTF 3, Arena CTF 4, DeadZone 5).
int PageGameType(int index) {
    // The page order differs from the game-type numbers: index 2, Team DM, gives 3 and index 5,
    // DeadZone, gives 8. An index outside 0 to 5 gives 1, which is DM.
    static const int numbers[] = {1, 2, 3, 4, 6, 8};
    return index >= 0 && index < 6 ? numbers[index] : 1;
}

// Turns a game-type name, in any letter case, into its number. An unknown name gives 0, which
// PageGameType never returns, so ApplyServerAdminSettings then treats the page's type as a change.
int CurrentGameType(const char* name) {
    static const struct {
        const char* name;
        int number;
    } types[] = {{"DM", 1}, {"Team DM", 3}, {"CTF", 4}, {"Tourney", 2}, {"Arena CTF", 6}, {"DeadZone", 8}};
    for (const auto& type : types) {
        if (hxStr::CompareNoCase(name, type.name) == 0) return type.number;
    }
    return 0;
}

// Goes the other way from CurrentGameType, but not one to one: 5 and 6 share a name, so 5 comes
// back as 6. Numbers without a case fall back to DM.
const char* TypeName(int number) {
    switch (number) {
    case 2: return "Tourney";
    case 3: return "Team DM";
    case 4: return "CTF";
    case 5:
    case 6: return "Arena CTF";
    case 8: return "DeadZone";
    default: return "DM";
    }
}

const char* MapCVar() { return mp::CVarText("si_map"); }

// A map's declaration carries the type's name as a key, and a nonzero value means the map plays
// it. Without a file system or a declaration the answer is no.
bool MapPlaysType(const char* map, const char* type) {
    const hxDict* decl = fileSystem != nullptr ? fileSystem->GetMapDeclByName(map) : nullptr;
    return decl != nullptr && decl->GetInt(type, "0") != 0;
}

// The selected row of a page list; a row outside the menus' 16 rows is none.
int SelectedRow(const hxUserInterface* gui, const char* key) {
    const int row = GuiInt(gui, key, "0");
    return row >= 0 && row < hxMultiplayerGame::SCOREBOARD_ROWS ? row : -1;
}

// The console's output while an admin command runs goes to the page's history.
void FlushAdminCapture(const char* text) { gameLocal.multiplayerGame.AddAdminConsoleText(text); }

}  // namespace

// Handles two words from the console page: "tab" completes the input and "command" runs it; other
// words do nothing. A client wraps the input in rcon, while a server runs it here with the printed
// output captured for the history.
void hxMultiplayerGame::AdminConsoleCommand(hxUserInterface* gui, const char* word) {
    const bool tab = hxStr::CompareNoCase(word, "tab") == 0;
    const bool command = hxStr::CompareNoCase(word, "command") == 0;
    if (!tab && !command) return;
    std::string input = gui != nullptr ? gui->State().GetString("admin_console_input", "") : "";
    while (!input.empty() && input.back() == '\n') input.pop_back();
    // Only a command empties the input field; a tab leaves the text there to be completed. The
    // input is already held in its own string, so clearing the field does not lose it.
    if (command && gui != nullptr) gui->SetStateText("admin_console_input", "");
    const std::string quoted = QuotedSafe(input.c_str());
    if (!OnServer()) {
        if (tab) {
            Append(hxRowText("rcon tabComplete \"%s\"\n", quoted.c_str()));
        } else {
            // The whole line travels as one quoted argument, so a ";" in it does not split it on
            // this side.
            Append(hxRowText("rcon \"%s\"\n", quoted.c_str()));
            AddAdminConsoleText(input.c_str());
        }
        return;
    }
    static char capture[ADMIN_CAPTURE_SIZE];
    // From here until EndPrintCapture, console output goes through FlushAdminCapture, so each way
    // out of the code below has to end the capture.
    if (common != nullptr) common->StartPrintCapture(capture, sizeof(capture), FlushAdminCapture, 0);
    try {
        if (tab) {
            RunNow(hxRowText("tabComplete \"%s\"\n", quoted.c_str()));
        } else {
            // The typed line enters the history before it runs, so it stands above its own output.
            // It runs unquoted, as typed, because it is not an argument of another command here.
            AddAdminConsoleText(input.c_str());
            // Must run at once: a command appended to the buffer would print only after the
            // capture had ended.
            RunNow((input + "\n").c_str());
        }
    } catch (...) {
        // An error in the command still gives the page what it printed, and the console back.
        if (common != nullptr) common->EndPrintCapture();
        // Rethrown so that the caller still sees the error once the capture is closed.
        throw;
    }
    if (common != nullptr) common->EndPrintCapture();
}

void hxMultiplayerGame::InitServerAdmin() {
    if (mainGui == nullptr) return;
    const hxDict& info = gameLocal.serverInfo;
    // HandleServerAdminPage reads this back as the restart request. It starts at 0, as the shuffle
    // box does below, so neither action carries over from an earlier visit.
    mainGui->SetStateInteger("admin_server_val1_sel", 0);
    mainGui->SetStateInteger("admincurrentGametype", MenuGameTypeIndex(info.GetString("si_gameType", "")));
    const char* pairs[][2] = {{"sa_timelimit", "si_timeLimit"},     {"sa_tourneylimit", "si_tourneyLimit"},
                              {"sa_capturelimit", "si_captureLimit"}, {"sa_controlTime", "si_controlTime"},
                              {"sa_autobalance", "si_autobalance"},   {"sa_buying", "si_isBuyingEnabled"},
                              {"sa_fraglimit", "si_fraglimit"}};
    for (const auto& pair : pairs) mainGui->SetStateInteger(pair[0], mp::ServerInfoInt(pair[1]));
    mainGui->SetStateInteger("sa_shuffleteams", 0);
    // A client asks the server for the ban list; the message is nothing but its 8-bit type, so the
    // small buffer is ample.
    if (!OnServer() && networkSystem != nullptr) {
        uint8_t buffer[16];
        hxBitMsg out;
        out.Init(buffer, sizeof(buffer));
        out.WriteBits(GAMEMSG_BAN_LIST, 8);
        networkSystem->ClientSendReliableMessage(out);
    }
    // Comes last so that the gui takes up all the values set above together.
    mainGui->ApplyStateChange(gameLocal.gameTime, false);
}

// Shows the name of the map picked in the list, or of the server's current map when the selection
// is -1. A picked row leads to a map index through its "_id" key, and the index to the
// declaration; if none is found, the shown name stays as it was.
void hxMultiplayerGame::ServerAdminUpdateMap() {
    if (mainGui == nullptr) return;
    if (GuiInt(mainGui, "sa_mapList_sel_0") == -1) {
        mainGui->SetStateText("sa_mapName", MapDisplayName(gameLocal.serverInfo.GetString("si_map", "")));
        return;
    }
    const int row = GuiInt(mainGui, "sa_mapList_sel_0");
    const int index = GuiInt(mainGui, hxRowText("sa_mapList_item_%d_id", row));
    const hxDict* decl = index >= 0 && fileSystem != nullptr ? fileSystem->GetMapDecl(index) : nullptr;
    if (decl != nullptr) mainGui->SetStateText("sa_mapName", mp::L(decl->GetString("name", "")));
}

// Fills the player list from menuPlayerNames. The row handlers look up the same row number in
// menuPlayerClients, so both arrays must keep the same order.
void hxMultiplayerGame::InitServerAdminPlayer() {
    if (mainGui == nullptr) return;
    int row = 0;
    for (; row < gameLocal.numClients && row < SCOREBOARD_ROWS; row++) {
        mainGui->SetStateText(hxRowText("sa_playerList_item_%d", row), menuPlayerNames[row].Text());
    }
    // Clears the row just after the last player: with three players in rows 0 to 2, the key of row
    // 3 goes.
    if (row <= 31) mainGui->RemoveStateKey(hxRowText("sa_playerList_item_%d", row));
    // With -1 SelectedRow reports no row, so kick, ban and team switch do nothing until a player
    // is picked.
    mainGui->SetStateText("sa_playerList_sel_0", "-1");
}

// Collects the page's fields into one wzServerAdminData and hands it to ApplyServerAdminSettings,
// whose result it returns. Nothing is changed before that call.
bool hxMultiplayerGame::HandleServerAdminPage() {
    if (mainGui == nullptr) return false;
    const hxDict& info = gameLocal.serverInfo;
    wzServerAdminData data;
    data.restartMap = GuiInt(mainGui, "admin_server_val1_sel") != 0;
    data.gameType = PageGameType(GuiInt(mainGui, "admincurrentGametype"));
    data.captureLimit = GuiInt(mainGui, "sa_captureLimit");
    data.fragLimit = GuiInt(mainGui, "sa_fragLimit");
    data.tourneyLimit = GuiInt(mainGui, "sa_tourneylimit");
    data.timeLimit = GuiInt(mainGui, "sa_timeLimit");
    // The page has no field for it: the server's own value goes back unchanged.
    data.minPlayers = mp::ServerInfoInt("si_minPlayers");
    data.controlTime = GuiInt(mainGui, "sa_controlTime");
    data.buying = GuiInt(mainGui, "sa_buying") != 0;
    data.autoBalance = GuiInt(mainGui, "sa_autobalance") != 0;
    data.shuffleTeams = GuiInt(mainGui, "sa_shuffleteams") != 0;
    // Starts from the server's current map, so an empty selection or a missing declaration leaves
    // the map alone.
    data.mapName = info.GetString("si_map", "");
    const int row = GuiInt(mainGui, "sa_mapList_sel_0");
    if (row != -1) {
        const int index = GuiInt(mainGui, hxRowText("sa_mapList_item_%d_id", row));
        const hxDict* decl = index >= 0 && fileSystem != nullptr ? fileSystem->GetMapDecl(index) : nullptr;
        if (decl != nullptr) data.mapName = mp::L(decl->GetString("path", ""));
    }
    return ApplyServerAdminSettings(data);
}

// Translates the selected row into a client number before kicking; returns false when no row is
// selected.
bool hxMultiplayerGame::HandleServerAdminKickRow() {
    const int row = SelectedRow(mainGui, "sa_playerList_sel_0");
    if (row < 0) return false;
    HandleServerAdminKickPlayer(menuPlayerClients[row]);
    return true;
}

bool hxMultiplayerGame::HandleServerAdminBanRow() {
    const int row = SelectedRow(mainGui, "sa_playerList_sel_0");
    if (row < 0) return false;
    HandleServerAdminBanPlayer(menuPlayerClients[row]);
    return true;
}

bool hxMultiplayerGame::HandleServerAdminRemoveBanRow() {
    // Read directly instead of through SelectedRow, so the ban list is not held to the 16-row
    // limit.
    const int row = GuiInt(mainGui, "sa_banList_sel_0");
    if (row == -1 || mainGui == nullptr) return false;
    // "<row>:  <name>\t<guid>": the GUID follows the first tab after the row number.
    const std::string text = mainGui->State().GetString(hxRowText("sa_banList_item_%d", row), "");
    std::string guid;
    if (text.size() >= 4) {
        // Searching from offset 4 skips the row number: in "0:  Bob\tabc" the tab is at 7 and the
        // GUID is "abc". Text without a tab gives an empty GUID.
        const size_t tab = text.find('\t', 4);
        if (tab != std::string::npos) guid = text.substr(tab + 1);
    }
    HandleServerAdminRemoveBan(guid.c_str());
    return true;
}

bool hxMultiplayerGame::HandleServerAdminSwitchTeamsRow() {
    // Switching sides only makes sense in a multiplayer team game, so other modes are turned away
    // before the selection is read.
    if (!gameLocal.isMultiplayer || !IsTeamGame(gameLocal.gameType)) return false;
    const int row = SelectedRow(mainGui, "sa_playerList_sel_0");
    if (row < 0) return false;
    HandleServerAdminForceTeamSwitch(menuPlayerClients[row]);
    return true;
}

// Applies the page's settings. The game type comes first because it may force another map, which
// is written back into data; then a client sends everything by rcon and returns true, while a
// server sets what differs and ends with one restart or rescan. On a server the result tells
// whether anything was changed.
bool hxMultiplayerGame::ApplyServerAdminSettings(wzServerAdminData& data) {
    const hxDict& info = gameLocal.serverInfo;
    // A copy taken before si_map is written; it serves both to detect a move and to restore the
    // map if no map plays the new type.
    const hxStr mapAtEntry = MapCVar();
    const int current = CurrentGameType(info.GetString("si_gametype", ""));
    const bool server = OnServer();
    bool needsRestart = false;
    bool mapChanged = false;
    bool typeNeedsCheck = false;
    bool result = false;
    // Closes a running vote as carried out, since the admin's change overtakes it. Several steps
    // below call it; once voteKind is cleared, further calls do nothing.
    const auto endVote = [this]() {
        if (voteKind == VOTEKIND_NONE) return;
        UpdateVote(VOTE_STATUS_CARRIED_OUT, 0, 0, multiVote);
        voteKind = VOTEKIND_NONE;
    };
    const char* newType = nullptr;
    if (data.gameType != current) {
        newType = TypeName(data.gameType);
        const bool deathmatch = hxStr::Compare(newType, "DM") == 0;
        typeNeedsCheck = !deathmatch;
        endVote();
        mp::SetCVarText("si_gameType", newType);
        result = true;
        // Deathmatch skips the map check, and a client leaves that check to the server, so both
        // only note that a restart is due.
        if (deathmatch || !server) {
            needsRestart = true;
        } else {
            // The admin's choice has to be in si_map first, because the check below reads the map
            // from there.
            mp::SetCVarText("si_map", data.mapName.Text());
            const bool moved = EnsureMapForGameType(newType, false);
            if (!MapPlaysType(MapCVar(), newType)) {
                // No map plays the type: the server keeps serving deathmatch on its map.
                gameLocal.Warning("server admin set a gametype with no maps; resetting gametype to DM.");
                mp::SetCVarText("si_gameType", "DM");
                mp::SetCVarText("si_map", mapAtEntry.Text());
                needsRestart = true;
            } else if (moved || hxStr::CompareNoCase(MapCVar(), mapAtEntry.Text()) != 0) {
                // Takes over the map actually settled on. If the admin chose A but si_map moved to
                // B, keeping A here would make the later map comparison put A back.
                data.mapName = MapCVar();
                data.restartMap = true;
                mapChanged = true;
            } else {
                needsRestart = true;
            }
        }
    }
    if (data.buying != info.GetBool("si_isBuyingEnabled")) needsRestart = true;

    if (!server) {
        // The settings go out one by one, changed or not, and run immediately to keep their order:
        // the restart or rescan at the end must follow them all.
        RunNow(hxRowText("rcon si_autoBalance %d\n", data.autoBalance ? 1 : 0));
        RunNow(hxRowText("rcon si_isBuyingEnabled %d\n", data.buying ? 1 : 0));
        RunNow(hxRowText("rcon si_captureLimit %d\n", data.captureLimit));
        RunNow(hxRowText("rcon si_controlTime %d\n", data.controlTime));
        RunNow(hxRowText("rcon si_fragLimit %d\n", data.fragLimit));
        // The server's own texts are quoted: a ";" in them must not end the line here.
        RunNow(hxRowText("rcon si_gameType \"%s\"\n",
                       QuotedSafe(newType != nullptr ? newType : info.GetString("si_gametype", "")).c_str()));
        RunNow(hxRowText("rcon si_map \"%s\"\n", QuotedSafe(data.mapName.Text()).c_str()));
        RunNow(hxRowText("rcon si_tourneyLimit %d\n", data.tourneyLimit));
        RunNow(hxRowText("rcon si_minPlayers %d\n", data.minPlayers));
        RunNow(hxRowText("rcon si_timeLimit %d\n", data.timeLimit));
        // Sent after the type and the map, so the server checks the new pair. Deathmatch needs no
        // such check.
        if (typeNeedsCheck) RunNow("rcon verifyServerSettings\n");
        if (data.shuffleTeams) RunNow("rcon shuffleTeams\n");
        // Compared with the map in the server's info, since that tells what the server is playing.
        const bool sameMap = hxStr::CompareNoCase(info.GetString("si_map", ""), data.mapName.Text()) == 0;
        RunNow(!needsRestart && !data.restartMap && !mapChanged && sameMap ? "rcon rescanSI\n"
                                                                           : "rcon serverMapRestart\n");
        return true;
    }

    // Also true when the type change above moved the server to another map.
    if (data.restartMap) {
        endVote();
        needsRestart = true;
        result = true;
    }
    if (data.shuffleTeams) {
        ShuffleTeams();
        result = true;
    }
    // After such a move both names already agree, so this step acts only on a map picked for its
    // own sake.
    if (hxStr::CompareNoCase(data.mapName.Text(), MapCVar()) != 0) {
        endVote();
        mp::SetCVarText("si_map", data.mapName.Text());
        mapChanged = true;
        result = true;
    }
    // Writes a cvar only if the value differs from the server info, and reports whether it did. A
    // time limit of 20 against a stored 20 leaves both the cvar and result untouched.
    const auto setInt = [&](const char* name, int value) {
        if (value == mp::ServerInfoInt(name)) return false;
        if (cvarSystem != nullptr) cvarSystem->SetCVarInteger(name, value);
        result = true;
        return true;
    };
    setInt("si_captureLimit", data.captureLimit);
    setInt("si_fragLimit", data.fragLimit);
    setInt("si_tourneyLimit", data.tourneyLimit);
    setInt("si_timeLimit", data.timeLimit);
    // The only setting in this group whose change by itself asks for a restart here.
    if (setInt("si_isBuyingEnabled", data.buying ? 1 : 0)) needsRestart = true;
    setInt("si_autobalance", data.autoBalance ? 1 : 0);
    setInt("si_controlTime", data.controlTime);
    if (needsRestart || mapChanged || gameLocal.ServerInfoNeedsRestart()) {
        endVote();
        // Queued rather than run at once, so this function returns before the map restarts.
        Append("serverMapRestart\n");
    } else {
        // Without a restart, the rescan brings the new cvar values into the server info.
        RunNow(hxRowText("rescanSI mp/ServerAdmin.cpp %d\n", __LINE__));
    }
    return result;
}
