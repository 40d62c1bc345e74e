// The match at map start: its data cleared, the five match GUIs and the map list borrowed from
// the GUI manager, the carrier lights rebuilt, the per-player GUI keys cleared and, on a server,
// the private slots counted again.
#include "matchmod/mp/MultiplayerGame.h"

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/IconManager.h"
#include "matchmod/player/Player.h"
#include "renderer/world/RenderWorld.h"

#include <cstdio>

namespace {

// The lights' colours, by light: team 0's flag, team 1's flag, quad or damage boost, haste,
// regeneration.
constexpr float LIGHT_COLOURS[hxMultiplayerGame::POWERUP_LIGHTS][3] = {
    {142.0f / 255.0f, 190.0f / 255.0f, 84.0f / 255.0f},
    {1.0f, 0.6f, 0.0f},
    {0.0f, 128.0f / 255.0f, 1.0f},
    {225.0f / 255.0f, 1.0f, 0.0f},
    {1.0f, 0.0f, 0.0f},
};
constexpr float LIGHT_RADIUS = 64.0f;
constexpr float LIGHT_DETAIL = 10.0f;

// Shared with every other user of the file: the manager owns the GUI. The menus take input, and
// such a GUI is shared only when that is forced: otherwise each map start loaded copies of them
// that the manager kept for good.
hxUserInterface* MatchGui(const char* name) {
    return uiManager != nullptr ? uiManager->LookupGui(name, true, false, true) : nullptr;
}

hxPlayer* PlayerInSlot(int slot) {
    hxEntity* entity = slot >= 0 && slot < MAX_CLIENTS ? gameLocal.entities[slot] : nullptr;
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

void ClearVoteKeys(hxUserInterface* hud) {
    hud->SetStateInteger("voteNotice", 0);
    char key[32];
    for (int i = 1; i <= 7; i++) {
        std::snprintf(key, sizeof(key), "voteInfo_%d", i);
        hud->SetStateText(key, "");
    }
    hud->ApplyStateChange(gameLocal.gameTime, false);
}

}  // namespace

void hxMultiplayerGame::ClearSession() {
    gameType = 0;
    serverStateGameType = 0;
    ranAFrame = false;
    privateClients.Clear();
    for (int& time : nextUserInfoChangeTime) time = 0;
    for (auto& times : serverUserInfoChangeTime) {
        for (int& time : times) time = 0;
    }
    for (hxChatBudget& budget : chatBudgets) budget.Reset();
    ResetPlayerState();
    ResetFrags();
}

void hxMultiplayerGame::Clear() {
    nextPingUpdateTime = 0;
    voteKind = VOTE_NONE;
    voteDeadline = 0;
    voteActionTime = 0;
    voteKickClient = -1;
    for (int& time : voteCallTimes) time = 0;
    matchStartTime = 0;
    for (mpPlayerState& state : playerState) state = mpPlayerState{};
    viewerScoreBoardUp = false;
    currentMenu = 0;
    nextMenu = 0;
    pureReady = false;
    scoreBoard = nullptr;
    buyMenuGui = nullptr;
    statSummaryGui = nullptr;
    mainGui = nullptr;
    msgModeGui = nullptr;
    buyingActive = false;
    // Back to the manager that made it while that is still the current one; a manager that was
    // replaced may be gone, and list objects are plain heap objects, so the list is deleted then.
    if (mapList != nullptr) {
        if (mapListOwner != nullptr && mapListOwner == uiManager) mapListOwner->FreeListGui(mapList);
        else delete mapList;
    }
    mapList = nullptr;
    mapListOwner = nullptr;
    for (int& time : nextUserInfoChangeTime) time = 0;
    nextVoiceChatTime = 0;
    voteArgument.SetEmpty();
    voteText.SetEmpty();
    gameTypeDisplayName.SetEmpty();
    for (hxStr& name : menuPlayerNames) name.SetEmpty();
    serverMapIndices.Clear();
    mapListRequests = 0;
    for (int& handle : powerupLightHandles) {
        if (handle == -1) continue;
        // Without a render world there is nothing to free, but a kept number would later free
        // whichever light of another map holds it.
        if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeLightDef(handle);
        handle = -1;
    }
    chatHistory.SetEmpty();
    adminConsoleHistory.SetEmpty();
    for (mpTeamRank& rank : teamRanks) rank = mpTeamRank{};
    if (gameState != nullptr) gameState->Clear();
    rankedPlayers.Clear();
    unrankedPlayers.Clear();
    assaultPoints.Clear();
    announcerQueue.Clear();
    announcerEndTime = 0.0f;
    rankNoticeEntity = hxEntityHandle();
    for (hxEntityHandle& flag : flagEntities) flag = hxEntityHandle();
}

void hxMultiplayerGame::Reset() {
    Clear();
    // The private keys outlive the map: emptied here, the next map's public clients would take
    // the slots reserved for their owners.
    const hxList<int> privateKeys = privateClients;
    ClearSession();
    privateClients = privateKeys;
    buyingConstants.Reset();

    buyMenuGui = MatchGui("guis/buymenu.gui");
    if (buyMenuGui != nullptr) {
        buyMenuGui->SetStateText("field_credits", "$0.00");
        buyMenuGui->SetStateFlag("gameDraw", true);
    }
    scoreBoard = MatchGui("guis/scoreboard.gui");
    statSummaryGui = MatchGui("guis/summary.gui");
    if (statSummaryGui != nullptr) statSummaryGui->SetStateFlag("gameDraw", true);
    mainGui = MatchGui("guis/mpmain.gui");
    if (uiManager != nullptr) {
        mapList = uiManager->NewListGui();
        mapListOwner = uiManager;
        if (mapList != nullptr) mapList->Configure(mainGui, "mapList");
    }
    if (mainGui != nullptr) {
        mainGui->SetStateFlag("gameDraw", true);
        mainGui->RefreshBindNames();
        mainGui->SetStateInteger("com_machineSpec", cvarSystem != nullptr ? cvarSystem->GetCVarInteger("com_machineSpec") : 0);
    }
    msgModeGui = MatchGui("guis/mpmsgmode.gui");
    if (msgModeGui != nullptr) msgModeGui->SetStateFlag("gameDraw", true);

    const hxMaterial* lightMaterial = declManager != nullptr ? declManager->FindMaterial("lights/mpCTFLight", false) : nullptr;
    for (int i = 0; i < POWERUP_LIGHTS; i++) {
        hxRenderLightParms& light = powerupLights[i];
        light = hxRenderLightParms{};
        light.pointLight = true;
        light.noShadows = true;
        light.noDynamicShadows = true;
        light.detailLevel = LIGHT_DETAIL;
        light.lightRadius = hxVec3(LIGHT_RADIUS, LIGHT_RADIUS, LIGHT_RADIUS);
        light.material = lightMaterial;
        for (int c = 0; c < 3; c++) light.shaderParms[c] = LIGHT_COLOURS[i][c];
        light.shaderParms[3] = 1.0f;
        powerupLightHandles[i] = -1;
    }

    ClearGuis();
    statsSelectionRow = -1;
    statsSelectionList = 0;
    iconManagerLocal.ClearIcons();

    if (gameLocal.isServer) {
        // A private slot whose client has gone is free again.
        int count = 0;
        for (int c = 0; c < MAX_CLIENTS; c++) {
            const int bit = 1 << c;
            if ((privatePlayers & bit) == 0) continue;
            if (gameLocal.entities[c] != nullptr) count++;
            else privatePlayers &= ~bit;
        }
        if (cvarSystem != nullptr) cvarSystem->SetCVarInteger("si_numPrivatePlayers", count);
        if (cmdSystem != nullptr) {
            char command[64];
            std::snprintf(command, sizeof(command), "rescanSI mp/MultiplayerGameReset.cpp %d\n", __LINE__);
            cmdSystem->BufferCommandText(CMDMODE_NOW, command);
        }
    }
    lastReadyToggleTime = -1;
    if (cvarSystem != nullptr) cvarSystem->SetCVarBool("s_voiceChatTest", false);
}

void hxMultiplayerGame::ClearGuis() {
    char key[32];
    for (int c = 0; c < MAX_CLIENTS; c++) {
        const int n = c + 1;
        if (scoreBoard != nullptr) {
            for (const char* form : {"player%d", "player%d_score", "player%d_tdm_tscore", "player%d_tdm_score",
                                     "player%d_wins", "player%d_status"}) {
                std::snprintf(key, sizeof(key), form, n);
                scoreBoard->SetStateText(key, "");
            }
            std::snprintf(key, sizeof(key), "rank%d", n);
            scoreBoard->SetStateInteger(key, 0);
            scoreBoard->SetStateInteger("rank_self", 0);
        }
        hxPlayer* player = PlayerInSlot(c);
        if (player == nullptr || player->hud == nullptr) continue;
        hxUserInterface* hud = player->hud;
        for (const char* form : {"player%d", "player%d_score", "player%d_ready"}) {
            std::snprintf(key, sizeof(key), form, n);
            hud->SetStateText(key, "");
        }
        hud->SetStateInteger("rank_self", 0);
        // Both teams' flags shown back at their bases.
        hud->SetStateInteger("team", 0);
        hud->ForwardNamedEvent("flagReturn");
        hud->SetStateInteger("team", 1);
        hud->ForwardNamedEvent("flagReturn");
    }
    for (int c = 0; c < MAX_CLIENTS; c++) {
        hxPlayer* player = PlayerInSlot(c);
        if (player != nullptr && player->mpHud != nullptr) ClearVoteKeys(player->mpHud);
    }
    // A server demo played back or a relay's viewer shows the followed client's match on its own HUD.
    if ((gameLocal.demoState == 2 && gameLocal.serverDemo) || gameLocal.isRepeaterClient) {
        hxPlayer* local = gameLocal.GetLocalPlayer();
        if (local != nullptr && local->mpHud != nullptr) ClearVoteKeys(local->mpHud);
    }
    if (mainGui != nullptr) {
        mainGui->SetStateInteger("vote_going", 0);
        mainGui->ApplyStateChange(gameLocal.gameTime, false);
    }
}
