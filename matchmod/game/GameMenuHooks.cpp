// What the engine's menus ask of the game: the main menu's commands with the server browser's
// filter by mod, the display names of game types, a client's team changes from the menus, and
// the client followed by a demo or a relay viewer, a client's score line, the escape key and
// the drawing of a client's view.
#include "baselib/text/Str.h"
#include "framework/Common.h"
#include "framework/async/NetworkSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/edit/DebugHud.h"
#include "matchmod/player/Player.h"

#include <cstdio>

namespace {

// The label the mod filter shows when it filters nothing.
constexpr const char* ALL_MODS_LABEL = "#str_123008";

int CompareModNames(const hxStr* a, const hxStr* b) { return hxStr::CompareNoCase(a->Text(), b->Text()); }

// The "fs_game" of a scanned server, "" when it has none or the server is gone.
const char* ServerMod(int serverIndex) {
    const hxScannedServer* server = networkSystem != nullptr ? networkSystem->GetScannedServer(serverIndex) : nullptr;
    return server != nullptr ? server->serverInfo.GetString("fs_game") : "";
}

}  // namespace

void hxGameLocal::BuildModList() {
    const hxStr selected = selectedMod >= 0 && selectedMod < modList.Num() ? modList[selectedMod] : hxStr();
    modList.Clear();
    modList.SetGranularity(16);
    const int numServers = networkSystem != nullptr ? networkSystem->GetNumScannedServers() : 0;
    for (int i = 0; i < numServers; i++) {
        hxStr mod = ServerMod(i);
        mod.ToLower();
        if (modList.FindIndex(mod) < 0) modList.Append(mod);
    }
    modList.Sort(CompareModNames);
    if (modList.Num() > 0 && modList[0].Length() == 0) modList.RemoveIndex(0);
    selectedMod = modList.Num();
    for (int i = 0; i < modList.Num(); i++) {
        if (modList[i].CompareNoCase(selected.Text()) == 0) {
            selectedMod = i;
            break;
        }
    }
}

bool hxGameLocal::FilterServerByMod(int entry) const {
    if (selectedMod < 0 || selectedMod >= modList.Num()) return false;
    return modList[selectedMod].CompareNoCase(ServerMod(entry)) != 0;
}

void hxGameLocal::HandleMainMenuCommand(const char* command, hxUserInterface* gui) {
    if (command == nullptr) return;
    const auto showMod = [&](const char* text) {
        if (gui != nullptr) gui->SetStateText("filterMod", text);
    };
    const auto choose = [&](int index) {
        selectedMod = index;
        if (networkSystem != nullptr) networkSystem->UpdateServerFilter(modFilter, true);
        showMod(modList[index].Text());
    };
    const auto endFilter = [&]() {
        selectedMod = -1;
        if (networkSystem != nullptr) networkSystem->UpdateServerFilter(modFilter, false);
        showMod(common->GetLocalizedString(ALL_MODS_LABEL));
    };
    const bool outside = selectedMod < 0 || selectedMod >= modList.Num();

    if (hxStr::CompareNoCase(command, "initCreateServerSettings") == 0) {
        if (gui != nullptr) {
            gui->SetStateInteger("currentGametype", hxMultiplayerGame::MenuGameTypeIndex(si_gameType.StringValue()));
        }
    } else if (hxStr::CompareNoCase(command, "filterByNextMod") == 0) {
        BuildModList();
        // The list may have shrunk under the selection: test it again.
        const bool none = selectedMod < 0 || selectedMod >= modList.Num();
        const int next = none ? 0 : selectedMod + 1;
        if (next < modList.Num()) {
            choose(next);
        } else {
            endFilter();
        }
    } else if (hxStr::CompareNoCase(command, "filterByPrevMod") == 0) {
        BuildModList();
        const bool none = selectedMod < 0 || selectedMod >= modList.Num();
        const int prev = none ? modList.Num() - 1 : selectedMod - 1;
        if (prev >= 0) {
            choose(prev);
        } else {
            endFilter();
        }
    } else if (hxStr::CompareNoCase(command, "updateFilterByMod") == 0) {
        showMod(outside ? common->GetLocalizedString(ALL_MODS_LABEL) : modList[selectedMod].Text());
    } else if (hxStr::CompareNoCase(command, "server_clearSort") == 0) {
        selectedMod = -1;
        showMod(common->GetLocalizedString(ALL_MODS_LABEL));
    }
}

const char* hxGameLocal::GetGameTypeDisplayName(const char* gameType) {
    const char* key = hxMultiplayerGame::GameTypeDisplayName(gameType);
    return key[0] != '\0' ? common->GetLocalizedString(key) : "";
}

void hxGameLocal::PrintMatchMessage(int clientNum, int team) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return;
    hxEntity* entity = entities[clientNum];
    if (entity == nullptr || !entity->IsType(hxPlayer::Type)) return;
    hxPlayer* player = static_cast<hxPlayer*>(entity);
    if (team == -1) {
        // The player's own change, with its physics and view; the match is not asked.
        player->Spectate(true);
        return;
    }
    if (!isMultiplayer) return;
    const int oldTeam = player->team;
    player->team = team;
    multiplayerGame.SwitchPlayerTeam(clientNum, oldTeam, team);
}

// A closed menu may have hidden the weapon's state keys: the local player writes them again.
void hxGameLocal::RefreshLocalPlayerWeaponDisplay() {
    if (hxPlayer* player = GetLocalPlayer()) player->RefreshWeaponDisplay(player->currentWeapon);
}

int hxGameLocal::GetFollowedClient() {
    if ((demoState == 2 && serverDemo) || isRepeaterClient) return followedClient;
    return -1;
}

bool hxGameLocal::DrawClientView(int clientNum) {
    if (isMultiplayer) return multiplayerGame.Draw(clientNum);
    if (clientNum < 0 || clientNum >= MAX_CLIENTS || entities[clientNum] == nullptr) return false;
    if (entities[clientNum]->IsType(hxPlayer::Type)) {
        hxPlayer* player = static_cast<hxPlayer*>(entities[clientNum]);
        player->playerView.DrawView(player->hud);
    }
    // The scratch values go into the debug HUD's GUI.
    debugHud.Draw();
    return true;
}

int hxGameLocal::HandleEscapeKey(hxUserInterface** gui) {
    if (isMultiplayer) {
        if (gui != nullptr) *gui = GetMatchGui();
        return 2;
    }
    hxPlayer* player = GetLocalPlayer();
    if (player == nullptr) return 1;
    // The player takes the key when it skips a running cinematic.
    return player->SkipCinematicIfActive() ? 0 : 1;
}

hxUserInterface* hxGameLocal::GetMatchGui() { return isMultiplayer ? multiplayerGame.StartMenu() : nullptr; }

bool hxGameLocal::ReportAdminPasswordResult(bool ok) {
    if (!isMultiplayer) return ok;
    if (hxUserInterface* gui = multiplayerGame.mainGui) gui->ForwardNamedEvent(ok ? "adminPasswordSuccess" : "adminPasswordFail");
    return ok;
}

void hxGameLocal::ReportPasswordValid() {
    if (!isMultiplayer) return;
    if (hxUserInterface* gui = multiplayerGame.mainGui) gui->SetStateInteger("password_valid", 0);
}

const char* hxGameLocal::HandleGuiCommand(const char* command) {
    return isMultiplayer ? multiplayerGame.HandleGuiCommands(command) : nullptr;
}

void hxGameLocal::FormatClientScore(int clientNum, char* buffer, int size) {
    multiplayerGame.FormatClientScore(clientNum, buffer, size);
}
