// Teams and joining: the team wishes of the menus, team balance and shuffling, a client's
// entering and leaving, its kill and drop requests, the private slots, and the server's own
// throttle on the user-info values that move a player between teams and the spectators.
#include "baselib/containers/CmdArgs.h"
#include "baselib/text/Str.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/async/NetworkSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLanguageText.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/StatManager.h"

namespace {

hxPlayer* PlayerAt(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return nullptr;
    hxEntity* entity = gameLocal.entities[clientNum];
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

const char* const TEAM_NAMES[2] = {"Marine", "Vornak"};

const char* Localized(const char* key) {
    const char* text = common != nullptr ? common->GetLocalizedString(key) : nullptr;
    return text != nullptr ? text : key;
}

// The user-info values the clients throttle, with their intervals; the order is the clients'.
struct ThrottledValue {
    const char* key;
    int milliseconds;
};
const ThrottledValue THROTTLED[3] = {{"ui_spectate", 8000}, {"ui_ready", 5000}, {"ui_team", 5000}};

}  // namespace

// =============================================================================================
// Team wishes
// =============================================================================================

void hxMultiplayerGame::JoinTeam(const char* team) {
    team = team != nullptr ? team : "";
    if (hxStr::CompareNoCase(team, "auto") == 0) {
        int counts[2] = {0, 0};
        const int clients = std::min(gameLocal.numClients, MAX_CLIENTS);
        for (int i = 0; i < clients; i++) {
            const hxPlayer* player = PlayerAt(i);
            if (player == nullptr || player->spectating || player->team < 0 || player->team > 1) continue;
            counts[player->team]++;
        }
        ui_spectate.SetString("Play");
        ui_team.SetString(TEAM_NAMES[counts[1] < counts[0] ? 1 : 0]);
        return;
    }
    if (hxStr::CompareNoCase(team, "spectator") == 0) {
        ui_spectate.SetString("Spectate");
        return;
    }
    for (const char* name : TEAM_NAMES) {
        if (hxStr::CompareNoCase(team, name) != 0) continue;
        ui_spectate.SetString("Play");
        ui_team.SetString(name);
        return;
    }
    gameLocal.Warning("hxMultiplayerGame::JoinTeam() - unknown team '%s'\n", team);
}

int hxMultiplayerGame::AutoBalanceTeam(int requestedTeam, const hxPlayer* player) const {
    if (!gameLocal.serverInfo.GetBool("si_autoBalance")) return requestedTeam;
    int counts[2] = {0, 0};
    const int clients = std::min(gameLocal.numClients, MAX_CLIENTS);
    for (int i = 0; i < clients; i++) {
        const hxPlayer* other = PlayerAt(i);
        if (other == nullptr || other == player || !inGame[i] || other->spectating) continue;
        if (other->team < 0 || other->team > 1) continue;
        counts[other->team]++;
    }
    if (counts[0] > counts[1]) return 1;
    if (counts[1] > counts[0]) return 0;
    return requestedTeam;
}

// A client spawns, and takes its team, before its user info arrives: the line waits for the
// name rather than announce a nameless player.
void hxMultiplayerGame::AnnounceTeamJoin(int clientNum) {
    hxPlayer* player = PlayerAt(clientNum);
    if (player == nullptr || !player->teamJoinUnannounced || player->team < 0) return;
    if (ClientName(clientNum)[0] == '\0') return;
    player->teamJoinUnannounced = false;
    const char* word = Localized(player->team == 0 ? "#str_108026" : "#str_108025");
    const hxStr line = FillLanguageText(Localized("#str_104280"), {ClientName(clientNum), word});
    PrintMessage(-1, line.Text());
}

void hxMultiplayerGame::SwitchPlayerTeam(int clientNum, int oldTeam, int newTeam) {
    hxPlayer* player = PlayerAt(clientNum);
    if (player == nullptr) return;
    if (!gameLocal.isClient && newTeam >= 0 && !player->wantSpectate) {
        player->teamJoinUnannounced = true;
        AnnounceTeamJoin(clientNum);
    }
    if (oldTeam == -1) return;
    if (player->cameraViewEntity.GetEntity() != nullptr) {
        player->ServerSendEvent(7, nullptr, false, -1);
        player->SetCameraViewEntity(nullptr);
    }
    // Out to the spectators, to respawn on the new team: no suicide, so no score is lost.
    player->buyCarryOver = 0;
    player->ResetCash();
    player->KillSelf(true, true);
    CheckAbortGame();
}

void hxMultiplayerGame::ShuffleTeams() {
    const bool balancing = gameLocal.serverInfo.GetBool("si_autoBalance");
    if (balancing) gameLocal.serverInfo.Set("si_autoBalance", "0");
    const int winning = teamScore[0] < teamScore[1] ? 1 : 0;
    const int losing = 1 - winning;
    for (int rank = 0; rank < rankedPlayers.Num(); rank++) {
        hxPlayer* player = rankedPlayers[rank].player;
        if (player == nullptr || player->entityNumber < 0 || player->entityNumber >= MAX_CLIENTS) continue;
        const int clientNum = player->entityNumber;
        const int team = rank % 2 == 0 ? losing : winning;
        if (player->team == team) continue;
        gameLocal.userInfo[clientNum].Set("ui_team", TEAM_NAMES[team]);
        char command[32];
        hxStr::snPrintf(command, sizeof(command), "updateUI %d\n", clientNum);
        if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_NOW, command);
    }
    if (balancing) gameLocal.serverInfo.Set("si_autoBalance", "1");
}

void hxMultiplayerGame::CheckTeamBalance(const hxCmdArgs& args) {
    if (args.Argc() < 5) return;
    const char* event = args.Argv(2);
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    // Without a local player there is nobody to ask for: the switch is allowed.
    if (local != nullptr && gameLocal.serverInfo.GetBool("si_autoBalance") && IsTeamGame(gameLocal.gameType)) {
        int counts[2] = {0, 0};
        const int clients = std::min(gameLocal.numClients, MAX_CLIENTS);
        for (int i = 0; i < clients; i++) {
            const hxPlayer* player = PlayerAt(i);
            if (player == nullptr || player == local || !inGame[i] || player->spectating) continue;
            if (player->team == 0 || player->team == 1) counts[player->team]++;
        }
        const int wanted = hxStr::CompareNoCase(args.Argv(1), "marine") == 0 ? 0 : 1;
        if (local->team == wanted && !local->spectating) {
            event = args.Argv(4);
        } else if (counts[wanted] > counts[1 - wanted]) {
            event = args.Argv(3);
        }
    }
    char command[256];
    hxStr::snPrintf(command, sizeof(command), "GuiEvent %s\n", event);
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_NOW, command);
}

int hxMultiplayerGame::NumActualClients(bool countAll, int* team0, int* team1) const {
    if (team0 != nullptr) *team0 = 0;
    if (team1 != nullptr) *team1 = 0;
    int count = 0;
    const int clients = std::min(gameLocal.numClients, MAX_CLIENTS);
    for (int i = 0; i < clients; i++) {
        const hxPlayer* player = PlayerAt(i);
        if (player == nullptr) continue;
        const bool playing = !player->wantSpectate && inGame[i];
        if (countAll || playing) count++;
        if (!playing) continue;
        if (player->team == 0 && team0 != nullptr) (*team0)++;
        if (player->team == 1 && team1 != nullptr) (*team1)++;
    }
    return count;
}

int hxMultiplayerGame::NumTeamClients(int team) const {
    int count = 0;
    const int clients = std::min(gameLocal.numClients, MAX_CLIENTS);
    for (int i = 0; i < clients; i++) {
        const hxPlayer* player = PlayerAt(i);
        if (player != nullptr && player->team == team) count++;
    }
    return count;
}

int hxMultiplayerGame::NumTeamClientsFlagged(int team) const {
    int count = 0;
    const int clients = std::min(gameLocal.numClients, MAX_CLIENTS);
    for (int i = 0; i < clients; i++) {
        const hxPlayer* player = PlayerAt(i);
        if (player != nullptr && player->team == team && player->respawnPending) count++;
    }
    return count;
}

// =============================================================================================
// A client's life on the server
// =============================================================================================

void hxMultiplayerGame::EnterGame(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS || inGame[clientNum]) return;
    inGame[clientNum] = true;
    // Keys whose client is gone leave the list; the entering client's key marks its slot private.
    for (int i = privateClients.Num() - 1; i >= 0; i--) {
        const int owner = networkSystem != nullptr ? networkSystem->ServerFindClientByKey(privateClients[i]) : -1;
        if (owner < 0) {
            privateClients.RemoveIndex(i);
        } else if (owner == clientNum) {
            privatePlayers |= 1u << clientNum;
        }
    }
    if (gameLocal.isServer) UpdatePrivatePlayerCount();
}

void hxMultiplayerGame::SpawnPlayer(int clientNum) {
    if (clientNum >= 0 && clientNum < MAX_CLIENTS) {
        playerState[clientNum] = mpPlayerState{};
        // A client learns again from the next snapshot whether the client is in the game.
        if (gameLocal.isClient) inGame[clientNum] = false;
    }
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local != nullptr && (clientNum == gameLocal.localClientNum || clientNum == NO_ENTITY_NUM)) {
        tourneyGui.SetupTourneyGUI(local->mpHud, scoreBoard);
    }
    lastSummaryAnnounceTime = 0;
}

void hxMultiplayerGame::DisconnectClient(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return;
    if (hxPlayer* player = PlayerAt(clientNum)) {
        // Leaving is no suicide: it costs neither the player's nor the team's score.
        // The match state hears of the leaving player as its entity is deleted.
        if (!player->spectating) player->KillSelf(true, true);
    }
    // Closed once the player has left play, so that nothing its leaving records outlives it.
    statManager->ClientDisconnect(clientNum);
    delete gameLocal.entities[clientNum];
    inGame[clientNum] = false;
    if (clientNum == voteKickClient) voteKickClient = -1;
    UpdatePlayerRanks();
    // Too few left to play on: a tourney warms up again, a match past its time limit ends.
    CheckAbortGame();
    privatePlayers &= ~(1u << clientNum);
    if (gameLocal.isServer) UpdatePrivatePlayerCount();
}

void hxMultiplayerGame::KillPlayer(int clientNum) {
    if (hxPlayer* player = PlayerAt(clientNum)) player->KillSelf();
}

void hxMultiplayerGame::DropPlayerWeapon(int clientNum) {
    if (hxPlayer* player = PlayerAt(clientNum)) player->DropWeapon();
}

void hxMultiplayerGame::UpdatePrivatePlayerCount() {
    if (!gameLocal.isServer) return;
    int count = 0;
    for (int i = 0; i < MAX_CLIENTS; i++) {
        if ((privatePlayers & (1u << i)) == 0) continue;
        if (gameLocal.entities[i] == nullptr) {
            privatePlayers &= ~(1u << i);
        } else {
            count++;
        }
    }
    if (cvarSystem == nullptr) return;
    cvarSystem->SetCVarInteger("si_numPrivatePlayers", count);
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_NOW, "rescanSI UpdatePrivatePlayerCount\n");
}

// =============================================================================================
// The server's user-info throttle
// =============================================================================================

bool hxMultiplayerGame::ThrottleClientUserInfo(int clientNum, const hxDict& oldInfo, hxDict& newInfo) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return false;
    bool undone = false;
    for (int row = 0; row < 3; row++) {
        const ThrottledValue& value = THROTTLED[row];
        // The first user info of a connection sets the values; it changes none of them.
        const hxKeyValue* held = oldInfo.FindKey(value.key);
        if (held == nullptr) continue;
        if (hxStr::CompareNoCase(held->Value().Text(), newInfo.GetString(value.key)) == 0) continue;
        int& nextAllowed = serverUserInfoChangeTime[clientNum][row];
        if (gameLocal.gameTime < nextAllowed) {
            gameLocal.DeveloperPrintf("client %d: %s changed too soon, kept '%s'\n", clientNum, value.key,
                                      held->Value().Text());
            newInfo.Set(value.key, held->Value().Text());
            undone = true;
        } else {
            nextAllowed = gameLocal.gameTime + value.milliseconds;
        }
    }
    return undone;
}
