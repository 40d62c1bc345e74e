// The least match: the map and game-type check, chat passed on to everybody within each
// sender's budget, local chat lines on the console, the private-client list and the admin
// commands.
#include "matchmod/mp/MultiplayerGame.h"

#include "baselib/text/Str.h"
#include "framework/Common.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/GameCvars.h"
#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"

#include <cstring>

bool hxMultiplayerGame::CheckMapGameType(const char* type, bool) const {
    const char* checked = type != nullptr && type[0] != '\0' ? type : si_gameType.StringValue();
    if (hxStr::CompareNoCase(si_gameType.StringValue(), "DM") == 0) return false;
    if (declManager == nullptr) return true;
    // Map definitions are entity-definition records; their type information stays in the engine.
    const auto* mapDef =
        static_cast<const hxDeclEntityDef*>(declManager->FindType(DECL_MAPDEF, si_map.StringValue(), false, false));
    return mapDef == nullptr || !mapDef->dict.GetBool(checked);
}

void hxMultiplayerGame::PrintChatLine(const char* text) const { gameLocal.Printf("%s\n", text); }

void hxMultiplayerGame::ProcessChatMessage(int clientNum, bool, const char* name, const char* text, const char*) {
    const char* speaker = name != nullptr ? name : "";
    if (clientNum >= 0) {
        hxEntity* entity = clientNum < MAX_CLIENTS ? gameLocal.entities[clientNum] : nullptr;
        if (entity == nullptr || !entity->IsType(hxPlayer::Type)) return;
        speaker = gameLocal.userInfo[clientNum].GetString("ui_name", "player");
    }
    text = text != nullptr ? text : "";
    const char* localized = common != nullptr ? common->GetLocalizedString(text) : text;
    const char* textPart = localized != nullptr ? localized : text;
    // The name part is "^0" name "^0": four characters more than the name.
    if (std::strlen(speaker) + 4 + std::strlen(textPart) >= size_t(CHAT_LINE_LIMIT)) {
        gameLocal.Warning("hxMultiplayerGame::ProcessChatMessage() - Chat line too long\n");
        return;
    }
    char namePart[CHAT_LINE_LIMIT];
    hxStr::snPrintf(namePart, sizeof(namePart), "^0%s^0", speaker);
    if (clientNum >= 0 && !chatBudgets[clientNum].Take(gameLocal.gameTime)) {
        if (chatBudgets[clientNum].TakeRefusalNotice()) {
            gameLocal.DeveloperPrintf("client %d: chat over its budget, lines dropped\n", clientNum);
            gameLocal.ServerSendChatMessage(clientNum, "server", CHAT_LIMIT_NOTICE, "");
        }
        return;
    }
    gameLocal.ServerSendChatMessage(-1, namePart, textPart, "");
}

void hxMultiplayerGame::AddChatLine(const char* line, bool) {
    constexpr int KEPT_LINES = 64;
    if (chatLines.Num() >= KEPT_LINES) chatLines.RemoveIndex(0);
    chatLines.Append(hxStr(line));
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
    if (mute) player->voiceMuteMask |= 1u << other;
    else player->voiceMuteMask &= ~(1u << other);
}

void hxMultiplayerGame::HandleServerAdminKickPlayer(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS || cmdSystem == nullptr) return;
    char command[32];
    hxStr::snPrintf(command, sizeof(command), "kick %d\n", clientNum);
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
    player->team = player->team == 0 ? 1 : 0;
}

void hxMultiplayerGame::EnterGame(int clientNum) {
    if (clientNum >= 0 && clientNum < MAX_CLIENTS) inGame[clientNum] = playerState[clientNum].inGame = true;
    // Private clients that are no longer connecting or playing leave the list.
    for (int i = privateClients.Num() - 1; i >= 0; i--) {
        if (networkSystem != nullptr && networkSystem->ServerFindClientByKey(privateClients[i]) < 0) {
            privateClients.RemoveIndex(i);
        }
    }
}

void hxMultiplayerGame::DisconnectClient(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return;
    inGame[clientNum] = playerState[clientNum].inGame = false;
    delete gameLocal.entities[clientNum];
}

void hxMultiplayerGame::AddPrivateClient(int clientId) {
    if (!IsPrivateClient(clientId)) privateClients.Append(clientId);
}

void hxMultiplayerGame::RemovePrivateClient(int clientId) { privateClients.Remove(clientId); }

// ---- What the player asks of the match ---------------------------------------------------------

int hxMultiplayerGame::AutoBalanceTeam(int requestedTeam, const hxPlayer* player) const {
    if (!gameLocal.serverInfo.GetBool("si_autoBalance")) return requestedTeam;
    int counts[2] = {0, 0};
    for (int i = 0; i < MAX_CLIENTS; i++) {
        const hxEntity* entity = gameLocal.entities[i];
        if (entity == nullptr || entity == player || !entity->IsType(hxPlayer::Type)) continue;
        const hxPlayer* other = static_cast<const hxPlayer*>(entity);
        if (other->spectating || other->team < 0 || other->team > 1) continue;
        counts[other->team]++;
    }
    if (counts[0] == counts[1]) return requestedTeam;
    return counts[0] < counts[1] ? 0 : 1;
}

void hxMultiplayerGame::SwitchPlayerTeam(int clientNum, int oldTeam, int newTeam) {
    gameLocal.DeveloperPrintf("client %d: team %d -> %d\n", clientNum, oldTeam, newTeam);
}

void hxMultiplayerGame::ToggleReady() {
    // Half a second between toggles.
    if (gameLocal.gameTime - lastReadyToggleTime < 500) return;
    lastReadyToggleTime = gameLocal.gameTime;
    const bool ready = hxStr::CompareNoCase(ui_ready.StringValue(), "Ready") == 0;
    ui_ready.SetString(ready ? "Not Ready" : "Ready");
}

void hxMultiplayerGame::ToggleSpectate() {
    if (hxStr::CompareNoCase(ui_spectate.StringValue(), "Spectate") == 0) {
        ui_spectate.SetString("Play");
    } else if (gameLocal.serverInfo.GetBool("si_spectators")) {
        ui_spectate.SetString("Spectate");
    } else {
        const char* text = common != nullptr ? common->GetLocalizedString("#str_106747") : "#str_106747";
        PrintMessage(gameLocal.localClientNum, text != nullptr ? text : "");
    }
}

void hxMultiplayerGame::ToggleTeam() {
    const bool marine = hxStr::CompareNoCase(ui_team.StringValue(), "Marine") == 0;
    ui_team.SetString(marine ? "Vornak" : "Marine");
}

void hxMultiplayerGame::CheckRespawns() {
    for (int i = 0; i < MAX_CLIENTS; i++) {
        hxEntity* entity = gameLocal.entities[i];
        if (entity == nullptr || !entity->IsType(hxPlayer::Type)) continue;
        hxPlayer* player = static_cast<hxPlayer*>(entity);
        if (!player->spectating && player->wantSpectate) {
            player->SwitchSpectating(true);
        } else if (player->respawnPending && !player->wantSpectate) {
            player->SwitchSpectating(false);
        }
    }
}

bool hxMultiplayerGame::IsBuyingEnabled() const {
    return gameLocal.isMultiplayer && gameLocal.gameType != GAME_TOURNEY &&
           gameLocal.serverInfo.GetInt("si_isBuyingEnabled") != 0;
}
