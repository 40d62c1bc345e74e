// The least match: the map and game-type check, chat passed on to everybody, local chat lines on
// the console, the private-client list and the admin commands.
#include "matchmod/MultiplayerGame.h"

#include "baselib/text/Str.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/GameCvars.h"
#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"

// True means the map does not fit the game type. An empty or null type falls back to si_gameType.
bool hxMultiplayerGame::CheckMapGameType(const char* type, bool) const {
    const char* checked = type != nullptr && type[0] != '\0' ? type : si_gameType.StringValue();
    // Deathmatch accepts every map. The test looks at si_gameType even when another type was
    // passed in.
    if (hxStr::CompareNoCase(si_gameType.StringValue(), "DM") == 0) return false;
    if (declManager == nullptr) return true;
    // Map definitions are entity-definition records; their type information stays in the engine.
    const auto* mapDef =
        static_cast<const hxDeclEntityDef*>(declManager->FindType(DECL_MAPDEF, si_map.StringValue(), false, false));
    // The game type's name is itself the key: for "CTF" the map definition must have "CTF" set. A
    // map without a definition counts as unfit.
    return mapDef == nullptr || !mapDef->dict.GetBool(checked);
}

void hxMultiplayerGame::PrintChatLine(const char* text) const { gameLocal.Printf("%s\n", text); }

void hxMultiplayerGame::ProcessChatMessage(int, bool, const char* name, const char* text, const char*) {
    gameLocal.ServerSendChatMessage(-1, name, text, "");
}

void hxMultiplayerGame::AddChatLine(const char* line, bool) {
    constexpr int KEPT_LINES = 64;
    // The oldest line goes before the new one is added, so the list never grows beyond 64.
    if (chatLines.Num() >= KEPT_LINES) chatLines.RemoveIndex(0);
    chatLines.Append(hxStr(line));
    // The line is passed as an argument, not as the format, so a percent sign in chat is printed
    // as it stands.
    gameLocal.Printf("%s", line);
}

void hxMultiplayerGame::PrintMessageEvent(int, int message, int parameter1, int parameter2) {
    gameLocal.DeveloperPrintf("message event %d (%d, %d)\n", message, parameter1, parameter2);
}

void hxMultiplayerGame::PrintMessage(int, const char* text) { gameLocal.Printf("%s\n", text); }

void hxMultiplayerGame::ServerHandleVoiceMuting(int clientNum, int other, bool mute) {
    hxEntity* entity = gameLocal.entities[clientNum];
    if (entity == nullptr || !entity->IsType(hxPlayer::Type) || other < 0 || other >= MAX_CLIENTS) return;
    hxPlayer* player = static_cast<hxPlayer*>(entity);
    // Each bit stands for one client: muting client 3 sets the value 8, and unmuting clears that
    // bit alone.
    if (mute) player->voiceMuteMask |= 1u << other;
    else player->voiceMuteMask &= ~(1u << other);
}

void hxMultiplayerGame::HandleServerAdminKickPlayer(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS || cmdSystem == nullptr) return;
    char command[32];
    hxStr::snPrintf(command, sizeof(command), "kick %d\n", clientNum);
    // The command is appended to the buffer, so the kick happens when the buffer is run, not
    // inside this call.
    cmdSystem->BufferCommandText(CMDMODE_APPEND, command);
}

void hxMultiplayerGame::HandleServerAdminRemoveBan(const char* guid) {
    if (guid == nullptr || guid[0] == '\0') {
        gameLocal.DeveloperPrintf("hxMultiplayerGame::HandleServerAdminRemoveBan:  bad guid!\n");
        return;
    }
    gameLocal.RemoveFromBanList(guid);
}

void hxMultiplayerGame::HandleServerAdminForceTeamSwitch(int clientNum) {
    hxEntity* entity = clientNum >= 0 && clientNum < MAX_CLIENTS ? gameLocal.entities[clientNum] : nullptr;
    if (entity == nullptr || !entity->IsType(hxPlayer::Type)) return;
    hxPlayer* player = static_cast<hxPlayer*>(entity);
    // Team 0 becomes 1, and any other value becomes 0.
    player->team = player->team == 0 ? 1 : 0;
}

void hxMultiplayerGame::EnterGame(int clientNum) {
    (void)clientNum;
    // Private clients that are no longer connecting or playing leave the list.
    for (int i = privateClients.Num() - 1; i >= 0; i--) {
        if (networkSystem != nullptr && networkSystem->ServerFindClientByKey(privateClients[i]) < 0) {
            privateClients.RemoveIndex(i);
        }
    }
}

void hxMultiplayerGame::DisconnectClient(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return;
    // An empty slot holds null, and deleting null does nothing.
    delete gameLocal.entities[clientNum];
}

void hxMultiplayerGame::AddPrivateClient(int clientId) {
    // An id is entered once at most, so a single Remove is enough to take it off the list.
    if (!IsPrivateClient(clientId)) privateClients.Append(clientId);
}

void hxMultiplayerGame::RemovePrivateClient(int clientId) { privateClients.Remove(clientId); }
