// The match: the private-client list and what the player asks of the match.
#include "matchmod/mp/MultiplayerGame.h"

#include "baselib/text/Str.h"
#include "framework/Common.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/GameCvars.h"
#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"

#include <cstring>

void hxMultiplayerGame::AddPrivateClient(int clientId) {
    if (!IsPrivateClient(clientId)) privateClients.Append(clientId);
}

// Every entry of the key goes, the others keep their order.
void hxMultiplayerGame::RemovePrivateClient(int clientId) {
    for (int i = privateClients.Num() - 1; i >= 0; i--) {
        if (privateClients[i] == clientId) privateClients.RemoveIndex(i);
    }
}

bool hxMultiplayerGame::HasMatchState() const { return gameState != nullptr; }

// ---- What the player asks of the match ---------------------------------------------------------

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
            // The match state hears of it (its score goes; a tourney takes it out of its arena).
            if (gameState != nullptr) gameState->PlayerSpectates(player);
            CheckAbortGame();
        } else if (player->respawnPending && !player->wantSpectate) {
            player->SwitchSpectating(false);
        }
    }
}

bool hxMultiplayerGame::IsBuyingEnabled() const {
    return gameLocal.isMultiplayer && gameLocal.gameType != GAME_TOURNEY &&
           gameLocal.serverInfo.GetInt("si_isBuyingEnabled") != 0;
}
