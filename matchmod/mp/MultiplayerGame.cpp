// The match: the private-client list and what the player asks of the match.
#include "matchmod/mp/MultiplayerGame.h"

#include "baselib/text/Str.h"
#include "framework/Common.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/TourneyArena.h"

#include <algorithm>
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
    // Half a second between toggles; -1 (set at each map start) is no toggle yet.
    if (lastReadyToggleTime != -1 && gameLocal.gameTime - lastReadyToggleTime < 500) return;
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
        // Only this player asked: the refusal is a line of its own chat, never a message to the
        // clients or the relay's viewers.
        const char* text = common != nullptr ? common->GetLocalizedString("#str_106747") : "#str_106747";
        PrintChatLine(text != nullptr ? text : "");
    }
}

void hxMultiplayerGame::ToggleTeam() {
    const bool marine = hxStr::CompareNoCase(ui_team.StringValue(), "Marine") == 0;
    ui_team.SetString(marine ? "Vornak" : "Marine");
}

void hxMultiplayerGame::CheckRespawns(hxPlayer* given) {
    const int state = gameState != nullptr ? gameState->currentState : GAMESTATE_INACTIVE;
    const bool tourney = gameLocal.gameType == GAME_TOURNEY;
    const bool teamGame = IsTeamGame(gameLocal.gameType);
    const int slots = std::clamp(gameLocal.numClients, 0, MAX_CLIENTS);
    for (int i = 0; i < slots; i++) {
        hxEntity* entity = gameLocal.entities[i];
        if (entity == nullptr || !entity->IsType(hxPlayer::Type)) continue;
        hxPlayer* player = static_cast<hxPlayer*>(entity);
        const bool asked = player->respawnPending && !player->wantSpectate && IsInGame(i);
        if (!asked && player != given) {
            if (player->wantSpectate && !player->spectating) {
                SetPlayerScore(player, 0);
                player->SwitchSpectating(true);
                CheckAbortGame();
            }
            continue;
        }
        // A wish to play is granted only where the match has room for it: sudden death keeps its
        // leaders, a tourney its pairings, the review and the next game nobody.
        switch (state) {
            case GAMESTATE_SUDDENDEATH:
                if (tourney) break;
                if (teamGame || player->suddenDeathQualified) {
                    player->SwitchSpectating(false);
                } else {
                    player->SwitchSpectating(true);
                    CheckAbortGame();
                }
                break;
            case GAMESTATE_WARMUP:
            case GAMESTATE_COUNTDOWN:
            case GAMESTATE_GAMEON: {
                if (tourney && player->arena >= 0 && player->arena < wzTourneyGameState::MAX_ARENAS) {
                    const wzTourneyGameState* tourneyState = TourneyState();
                    if (tourneyState != nullptr && tourneyState->arenas != nullptr) {
                        const wzTourneyArena& arena = tourneyState->arenas[player->arena];
                        if (arena.GetState() == ARENA_STATE_NONE || arena.GetState() == ARENA_STATE_DONE ||
                            !arena.HasPlayer(player)) {
                            break;
                        }
                    }
                }
                if (teamGame && player->team == -1) break;
                player->SwitchSpectating(false);
                break;
            }
            default:
                break;
        }
    }
}

bool hxMultiplayerGame::IsBuyingEnabled() const {
    return gameLocal.isMultiplayer && gameLocal.gameType != GAME_TOURNEY &&
           gameLocal.serverInfo.GetInt("si_isBuyingEnabled") != 0;
}
