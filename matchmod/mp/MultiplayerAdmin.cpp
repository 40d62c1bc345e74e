// Administration and the match's small client commands: kick, ban, lifting a ban and a forced
// team change (console commands on a server, remote-console lines from a client), the chat entry,
// dropping the weapon and the admin console page's output.
#include "matchmod/mp/MultiplayerGame.h"

#include "baselib/containers/CmdArgs.h"
#include "baselib/msg/BitMsg.h"
#include "framework/console/CmdSystem.h"
#include "framework/async/NetworkSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int ADMIN_HISTORY_LIMIT = 4096;

bool OnServer() { return gameLocal.isServer || !gameLocal.isClient; }

bool InClientRange(int clientNum) { return clientNum >= 0 && clientNum < std::min(gameLocal.numClients, MAX_CLIENTS); }

void RunNow(const char* command) {
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_NOW, command);
}

// A whole number, as the console commands take their client argument.
bool IsNumeric(const char* text) {
    if (text == nullptr || *text == '\0') return false;
    if (*text == '-') text++;
    bool digit = false;
    bool point = false;
    for (; *text != '\0'; text++) {
        if (*text >= '0' && *text <= '9') {
            digit = true;
        } else if (*text == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

// Letters, digits and ':' (an address ban's key), at most a GUID's length: a word the command
// line carries unchanged.
bool IsPlainWord(const char* text) {
    if (text == nullptr || *text == '\0') return false;
    int length = 0;
    for (; *text != '\0'; text++, length++) {
        const char c = *text;
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':')) return false;
    }
    return length <= 11;
}

}  // namespace

void hxMultiplayerGame::HandleServerAdminKickPlayer(int clientNum) {
    if (!InClientRange(clientNum)) {
        gameLocal.DeveloperPrintf("hxMultiplayerGame::HandleServerAdminKickPlayer:  bad client num %d\n", clientNum);
        return;
    }
    char command[64];
    hxStr::snPrintf(command, sizeof(command), OnServer() ? "kick %i\n" : "rcon kick %i\n", clientNum);
    RunNow(command);
}

void hxMultiplayerGame::HandleServerAdminBanPlayer(int clientNum) {
    if (!InClientRange(clientNum)) {
        gameLocal.DeveloperPrintf("hxMultiplayerGame::HandleServerAdminBanPlayer:  bad client num %d\n", clientNum);
        return;
    }
    if (OnServer() && gameLocal.GetLocalPlayer() != nullptr && clientNum == gameLocal.localClientNum) {
        gameLocal.DeveloperPrintf("hxMultiplayerGame::HandleServerAdminBanPlayer: Cannot ban the host!\n");
        return;
    }
    if (!OnServer() && clientNum == gameLocal.localClientNum) {
        gameLocal.DeveloperPrintf("hxMultiplayerGame::HandleServerAdminBanPlayer: Cannot ban yourserlf!\n");
        return;
    }
    char command[64];
    hxStr::snPrintf(command, sizeof(command), OnServer() ? "kick %i ban\n" : "rcon kick %i ban\n", clientNum);
    RunNow(command);
}

void hxMultiplayerGame::HandleServerAdminRemoveBan(const char* guid) {
    if (guid == nullptr || guid[0] == '\0') {
        gameLocal.DeveloperPrintf("hxMultiplayerGame::HandleServerAdminRemoveBan:  bad guid!\n");
        return;
    }
    if (OnServer()) {
        gameLocal.RemoveFromBanList(guid);
        return;
    }
    char command[64];
    const int clientNum = gameLocal.GetClientNumByGuid(guid);
    // A banned player has left, so no slot names it: the server takes the GUID itself, when the
    // console's splitting keeps it one word.
    if (clientNum < 0 && IsPlainWord(guid)) {
        hxStr::snPrintf(command, sizeof(command), "rcon removeClientFromBanList %s\n", guid);
    } else {
        hxStr::snPrintf(command, sizeof(command), "rcon removeClientFromBanList %d\n", clientNum);
    }
    RunNow(command);
}

void hxMultiplayerGame::HandleServerAdminForceTeamSwitch(int clientNum) {
    if (!gameLocal.isMultiplayer || !IsTeamGame(gameLocal.gameType)) return;
    if (!InClientRange(clientNum)) {
        gameLocal.DeveloperPrintf("hxMultiplayerGame::HandleServerAdminForceTeamSwitch:  bad client num %d\n",
                                  clientNum);
        return;
    }
    char command[64];
    hxStr::snPrintf(command, sizeof(command), OnServer() ? "forceTeamChange %d\n" : "rcon forceTeamChange %d\n",
                    clientNum);
    RunNow(command);
}

void hxMultiplayerGame::RemoveClientFromBanList_f(const hxCmdArgs& args) {
    if (!gameLocal.isMultiplayer) {
        gameLocal.Printf("[MP ONLY] Remove player from banlist. Usage: RemoveClientFromBanList <client number or GUID>\n");
        return;
    }
    // The console cuts a GUID that starts with digits into a number and a word ("7C1EI1KHVK7" comes
    // as "7" and "C1EI1KHVK7"): a GUID holds no blank, so the arguments together are the one given.
    hxStr whole;
    for (int i = 1; i < args.Argc(); i++) whole.AppendText(args.Argv(i));
    const char* number = whole.Text();
    // A banned player is dropped and has no client number any more: the operator names the
    // banned GUID itself.
    const bool numeric = IsNumeric(number);
    const long slot = numeric ? std::strtol(number, nullptr, 10) : -1;
    const char* slotGuid = networkSystem != nullptr && slot >= 0 && slot < MAX_CLIENTS
                               ? networkSystem->GetClientGUID(int(slot))
                               : nullptr;
    if ((slotGuid == nullptr || slotGuid[0] == '\0') && gameLocal.isServer && number[0] != '\0' &&
        gameLocal.IsGuidBanned(number)) {
        gameLocal.RemoveFromBanList(number);
        gameLocal.Printf("removed %s from the ban list\n", number);
        return;
    }
    if (!numeric) {
        // Silence would read as done.
        if (gameLocal.isServer && number[0] != '\0') gameLocal.Printf("%s is not on the ban list\n", number);
        gameLocal.Printf("Usage: RemoveClientFromBanList <client number or GUID>\n");
        return;
    }
    const char* guid = slotGuid;
    if (guid == nullptr || guid[0] == '\0') {
        gameLocal.DeveloperPrintf("hxMultiplayerGame::HandleServerAdminRemoveBan:  bad guid!\n");
        if (gameLocal.isServer) gameLocal.Printf("%s is not on the ban list\n", number);
        return;
    }
    if (!gameLocal.isServer) return;
    if (!gameLocal.IsGuidBanned(guid)) {
        gameLocal.Printf("client %s (GUID %s) is not on the ban list\n", number, guid);
        return;
    }
    gameLocal.RemoveFromBanList(guid);
    gameLocal.Printf("removed %s from the ban list\n", guid);
}

void hxMultiplayerGame::ForceTeamChange_f(const hxCmdArgs& args) {
    if (!gameLocal.isMultiplayer) {
        gameLocal.Printf("[MP ONLY] Forces player to change teams. Usage: ForceTeamChange <client number>\n");
        return;
    }
    const char* number = args.Argc() > 1 ? args.Argv(1) : "";
    const int clientNum = IsNumeric(number) ? std::atoi(number) : -1;
    // Only a slot of the game's clients names a player to move.
    if (!IsNumeric(number) || clientNum < 0 || clientNum >= std::min(gameLocal.numClients, MAX_CLIENTS)) {
        gameLocal.Printf("usage: ForceTeamChange <client number>\n");
        return;
    }
    hxEntity* entity = gameLocal.entities[clientNum];
    if (entity == nullptr || !entity->IsType(hxPlayer::Type)) return;
    const hxPlayer* player = static_cast<const hxPlayer*>(entity);
    gameLocal.userInfo[clientNum].Set("ui_team", teamNames[player->team == 1 ? 0 : 1]);
    char command[32];
    hxStr::snPrintf(command, sizeof(command), "updateUI %d\n", clientNum);
    RunNow(command);
}

void hxMultiplayerGame::MessageMode(const hxCmdArgs& args) {
    if (!gameLocal.isMultiplayer) {
        gameLocal.Printf("clientMessageMode: only valid in multiplayer\n");
        return;
    }
    if (mainGui == nullptr || gameLocal.GetLocalPlayer() == nullptr) {
        gameLocal.Printf("no local client\n");
        return;
    }
    const bool team = args.Argc() > 1 && std::atoi(args.Argv(1)) != 0 && IsTeamGame(gameLocal.gameType);
    if (msgModeGui != nullptr) {
        msgModeGui->SetStateText("messagemode", team ? "1" : "0");
        msgModeGui->SetStateText("chattext", "");
    }
    nextMenu = 2;
    gameLocal.sessionCommand = "game_startmenu";
}

void hxMultiplayerGame::ClientMessageMode_f(const hxCmdArgs& args) { gameLocal.multiplayerGame.MessageMode(args); }

void hxMultiplayerGame::ClientDropWeapon() {
    if (!gameLocal.isMultiplayer) {
        gameLocal.Printf("clientDropWeapon: only valid in multiplayer\n");
        return;
    }
    uint8_t buffer[128];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.WriteBits(GAMEMSG_DROP_WEAPON, 8);
    if (networkSystem != nullptr) networkSystem->ClientSendReliableMessage(out);
}

void hxMultiplayerGame::ClientDropWeapon_f(const hxCmdArgs&) { gameLocal.multiplayerGame.ClientDropWeapon(); }

void hxMultiplayerGame::AddAdminConsoleText(const char* text) {
    // Remote-console output belongs to a match's administrator console only: outside a match the
    // menu it would land in is not the match's.
    if (!gameLocal.isMultiplayer || mainGui == nullptr || text == nullptr) return;
    std::string line = text;
    auto trimNewlines = [](std::string& t) {
        while (!t.empty() && t.back() == '\n') t.pop_back();
    };
    const size_t marker = line.find("Console Input: ");
    if (marker != std::string::npos) {
        std::string input = line.substr(marker + std::strlen("Console Input: "));
        trimNewlines(input);
        mainGui->SetStateText("admin_console_input", input.c_str());
        line.resize(marker);
        trimNewlines(line);
    }
    // A line alone longer than the history keeps its end.
    if (line.size() + 1 > size_t(ADMIN_HISTORY_LIMIT)) line = line.substr(line.size() + 1 - ADMIN_HISTORY_LIMIT);
    std::string history = adminConsoleHistory.Text();
    if (history.size() + line.size() + 1 > size_t(ADMIN_HISTORY_LIMIT)) {
        // Old lines go whole, as in the chat history.
        size_t from = 0;
        while (from != std::string::npos && history.size() - from + line.size() + 1 > size_t(ADMIN_HISTORY_LIMIT)) {
            const size_t newline = history.find('\n', from);
            from = newline == std::string::npos ? std::string::npos : newline + 1;
        }
        history = from == std::string::npos ? std::string() : history.substr(from);
    }
    if (!line.empty()) history += line + "\n";
    adminConsoleHistory = history.c_str();
    mainGui->SetStateText("admin_console_history", adminConsoleHistory.Text());
}
