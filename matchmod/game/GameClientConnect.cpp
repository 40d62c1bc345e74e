// The game's side of a client's life on a server (admission, connection, entering the game, the
// initial messages, dropping), the client's per-frame prediction step, and the per-client GUIDs
// and friends the engine keeps with the game.
#include "baselib/msg/BitMsg.h"
#include "baselib/text/ConstantTime.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystem.h"
#include "framework/async/AddressBanKey.h"
#include "matchmod/game/AdmissionReports.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/edit/DebugHud.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/StatManager.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/game/GameNetwork.h"
#include "matchmod/game/GameReliable.h"
#include "matchmod/game/GameSnapshot.h"
#include "matchmod/player/Player.h"
#include "matchmod/PrintableText.h"
#include "matchmod/script/Event.h"
#include "renderer/world/RenderWorld.h"
#include "sys/PrintLimit.h"

#include <algorithm>
#include <cstring>

namespace {

void SetReason(char* reason, const char* key) {
    if (reason != nullptr) hxStr::Copynz(reason, key, 1024);
}

// A client may send one connect after another with a wrong password, as fast as it likes: a few
// refusals show in each window of game time and the rest are counted.
constexpr int PASSWORD_REPORT_BURST = 8;
constexpr int PASSWORD_REPORT_WINDOW_MS = 10000;
hxPrintLimit passwordReports(PASSWORD_REPORT_BURST, PASSWORD_REPORT_WINDOW_MS);
// A banned client retries as often as it likes too.
hxPrintLimit bannedReports(PASSWORD_REPORT_BURST, PASSWORD_REPORT_WINDOW_MS);

// A password setting left empty is told to the console and to every player, once a window: a
// client sending connect after connect would otherwise have a warning line and a chat command
// queued for each one.
constexpr int SETTING_REPORT_WINDOW_MS = 10000;
hxPrintLimit settingReports(1, SETTING_REPORT_WINDOW_MS);

}  // namespace

// =============================================================================================
// Admission
// =============================================================================================

int hxGameLocal::ServerAllowClient(int clientId, int numClientsInUse, const char* address, const char* guid,
                                   const char* password, const char* privatePassword, char* reason) {
    SetReason(reason, "");
    guid = guid != nullptr ? guid : "";
    address = address != nullptr ? address : "";

    // A ban given on another server of this save path holds here too.
    EnsureBanListLoaded();
    MergeBanListFile();
    // A player banned without a GUID is kept out by its address, whatever GUID it sends now.
    char addressKey[12];
    const bool guidBanned = IsGuidBanned(guid);
    if (guidBanned || (FormatAddressBanKey(address, addressKey) && IsGuidBanned(addressKey))) {
        SetReason(reason, "#str_107239");
        // The operator learns who keeps coming back, and under which ban to lift it.
        ReportWrongPassword(*this, bannedReports, "%d more banned clients not shown\n",
                            "Rejecting client %s from IP %s: banned\n", guidBanned ? guid : addressKey, address);
        return 3;
    }

    if (serverInfo.GetInt("si_pure") != 0 && !multiplayerGame.ranAFrame) {
        SetReason(reason, "#str_107139");
        return 2;
    }

    const int maxPlayers = serverInfo.GetInt("si_maxPlayers");
    if (maxPlayers == 0) {
        SetReason(reason, "#str_107140");
        return 2;
    }
    if (numClientsInUse >= maxPlayers) {
        SetReason(reason, "#str_107141");
        return 2;
    }

    const int privatePlayers = serverInfo.GetInt("si_privatePlayers");
    if (privatePlayers > 0) {
        multiplayerGame.RemovePrivateClient(clientId);
        const char* expected = g_privatePassword.StringValue();
        if (expected[0] == '\0') {
            ReportEmptyPasswordSetting(*this, settingReports,
                                       "hxGameLocal::ServerAllowClient() - si_privatePlayers > 0 with no g_privatePassword",
                                       "say si_privatePlayers is set but g_privatePassword is empty\n");
            SetReason(reason, "#str_107142");
            return 2;
        }
        if (ConstantTimeEquals(privatePassword, expected)) {
            multiplayerGame.AddPrivateClient(clientId);
        } else {
            // The published count waits for a private client to enter the game; while it loads it
            // still holds its private slot, and counted as public it would take a public place.
            int connectedPrivate = 0;
            for (int i = 0; i < multiplayerGame.privateClients.Num(); i++) {
                const int key = multiplayerGame.privateClients[i];
                if (networkSystem != nullptr && networkSystem->ServerFindClientByKey(key) >= 0) connectedPrivate++;
            }
            const int privateInUse =
                std::min(std::max({si_numPrivatePlayers.IntegerValue(), connectedPrivate, 0}), privatePlayers);
            if (numClientsInUse - privateInUse >= maxPlayers - privatePlayers) {
                SetReason(reason, "#str_107141");
                return 2;
            }
        }
    }

    if (!serverInfo.GetBool("si_usePass")) return 0;

    const char* expected = g_password.StringValue();
    if (expected[0] == '\0') {
        ReportEmptyPasswordSetting(*this, settingReports, "si_usePass is set but g_password is empty",
                                   "say si_usePass is set but g_password is empty\n");
        SetReason(reason, "#str_107142");
        return 2;
    }
    if (ConstantTimeEquals(password, expected)) return 0;
    SetReason(reason, "#str_107143");
    ReportWrongPassword(*this, passwordReports, "%d more clients with an invalid password not shown\n",
                        "Rejecting client %s from IP %s: invalid password\n", guid, address);
    return 1;
}

void ReportEmptyPasswordSetting(const hxGameLocal& game, hxPrintLimit& limit, const char* warning,
                                const char* sayLine) {
    int suppressed = 0;
    if (!limit.Allow(game.gameTime, suppressed)) return;
    game.Warning("%s", warning);
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, sayLine);
}

void ReportWrongPassword(const hxGameLocal& game, hxPrintLimit& limit, const char* notShown, const char* rejecting,
                         const char* guid, const char* address) {
    int suppressed = 0;
    if (!limit.Allow(game.gameTime, suppressed)) return;
    if (suppressed > 0) game.Printf(notShown, suppressed);
    // Anybody can send a connect: its GUID reaches the console as it came only without control
    // characters.
    game.Printf(rejecting, StripControlCharacters(guid).Text(), address);
}

// =============================================================================================
// A client's life
// =============================================================================================

void hxGameLocal::ServerClientConnect(int clientNum, const char*) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return;
    if (entities[clientNum] != nullptr) {
        DeveloperPrintf("ServerClientConnect: remove old player entity\n");
        delete entities[clientNum];
    }
    // The engine hands a client reconnecting from its address its old slot without a drop: the
    // new connection starts its sequences again and has none of the old one's bases.
    gameSnapshots.ClearAll(gameSnapshots.Slot(clientNum));
    userInfo[clientNum].Clear();
    multiplayerGame.ServerClientConnect(clientNum);
    statManager->ClientConnect(clientNum);
    Printf("client %d connected.\n", clientNum);
}

void hxGameLocal::ServerClientEnterGame(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return;
    // A player that a saved game restored into the slot enters as it was saved.
    if (entities[clientNum] == nullptr || !entities[clientNum]->IsType(hxPlayer::Type)) SpawnPlayer(clientNum);
    hxEntity* entity = entities[clientNum];
    if (entity == nullptr || !entity->IsType(hxPlayer::Type)) return;
    hxPlayer* player = static_cast<hxPlayer*>(entity);
    // Every client, not only the local one: the match marks each player in the game and its
    // private slot, which a dedicated server (with no local client) needs as much.
    if (isMultiplayer) multiplayerGame.EnterGame(clientNum);
    player->enterGameTime = gameTime;

    uint8_t buffer[16];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    out.WriteBits(GAMEMSG_CLIENT_SLOT, 8);
    out.WriteBits(clientNum, 8);
    out.WriteBits(spawnIds[clientNum], 32);
    if (networkSystem != nullptr) networkSystem->ServerSendReliableMessage(-1, out, false);

    // A tourney newcomer watches an arena in play; everybody else plays in instance 0.
    const wzTourneyGameState* tourney =
        gameType == hxMultiplayerGame::GAME_TOURNEY ? multiplayerGame.TourneyState() : nullptr;
    player->JoinInstance(tourney != nullptr ? tourney->NewcomerArena() : 0);
}

void hxGameLocal::WriteClientSlotMessage(hxBitMsg& out, int clientNum) const {
    out.BeginWriting();
    out.WriteBits(GAMEMSG_CLIENT_SLOT, 8);
    out.WriteBits(clientNum, 8);
    out.WriteBits(spawnIds[clientNum], 32);
}

void hxGameLocal::WriteAllPortalsMessage(hxBitMsg& out, int reservedBytes) const {
    out.BeginWriting();
    out.WriteBits(GAMEMSG_ALL_PORTALS, 8);
    const int maxPortals = (out.maxSize - reservedBytes) * 2;
    const int portals = renderWorld != nullptr ? std::min(renderWorld->NumPortals(), maxPortals) : 0;
    out.WriteBits(portals, 32);
    for (int k = 1; k <= portals; k++) out.WriteBits(renderWorld->GetPortalState(k) & 0xF, 4);
}

void hxGameLocal::ServerSendInitialMessages(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS || networkSystem == nullptr) return;
    for (int i = 0; i < MAX_CLIENTS; i++) {
        if (i == clientNum || entities[i] == nullptr) continue;
        uint8_t buffer[16];
        hxBitMsg out;
        out.Init(buffer, sizeof(buffer));
        WriteClientSlotMessage(out, i);
        networkSystem->ServerSendReliableMessage(clientNum, out, true);
    }

    static uint8_t portalBuffer[16384];
    hxBitMsg out;
    out.Init(portalBuffer, sizeof(portalBuffer));
    WriteAllPortalsMessage(out, 5);
    networkSystem->ServerSendReliableMessage(clientNum, out, true);

    // The match's players, settings and state follow.
    multiplayerGame.SendInitialMessages(ServerSenderToClient(clientNum), clientNum);
}

void hxGameLocal::ServerClientDrop(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_SNAPSHOT_SLOTS) return;
    if (clientNum < MAX_CLIENTS && networkSystem != nullptr) {
        uint8_t buffer[16];
        hxBitMsg out;
        out.Init(buffer, sizeof(buffer));
        out.BeginWriting();
        out.WriteBits(GAMEMSG_REMOVE_ENTITY, 8);
        out.WriteBits(int32_t((uint32_t(spawnIds[clientNum]) << GENTITYNUM_BITS) | uint32_t(clientNum)), 32);
        networkSystem->ServerSendReliableMessage(-1, out, false);
    }
    gameSnapshots.FreeSlot(gameSnapshots.Slot(clientNum));
    if (clientNum == SNAPSHOT_SLOT_REPEATER) return;
    if (!isMultiplayer || (isListenServer && clientNum == localClientNum)) {
        statManager->ClientDisconnect(clientNum);
        delete entities[clientNum];
    } else {
        // The match closes the statistics itself, after the player has left play.
        multiplayerGame.DisconnectClient(clientNum);
    }
}

// =============================================================================================
// GUIDs and friends
// =============================================================================================

void hxGameLocal::SetClientGuid(int clientNum, const char* guid) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return;
    std::memset(clientGuids[clientNum], 0, sizeof(clientGuids[clientNum]));
    if (guid != nullptr) hxStr::Copynz(clientGuids[clientNum], guid, sizeof(clientGuids[clientNum]));
}

hxClientGuid hxGameLocal::GetClientGuid(int clientNum) {
    hxClientGuid out{};
    if (clientNum >= 0 && clientNum < MAX_CLIENTS) std::memcpy(out.text, clientGuids[clientNum], sizeof(out.text));
    return out;
}

int hxGameLocal::GetClientNumByGuid(const char* guid) const {
    if (guid == nullptr || networkSystem == nullptr) return -1;
    for (int i = 0; i < MAX_CLIENTS; i++) {
        const char* known = networkSystem->GetClientGUID(i);
        if (known != nullptr && hxStr::CompareNoCase(known, guid) == 0) return i;
    }
    return -1;
}

void hxGameLocal::SetFriend(int clientNum, bool isFriend) {
    hxPlayer* player = GetLocalPlayer();
    if (player == nullptr) {
        Warning("hxGameLocal::SetFriend() - SetFriend() called with NULL local player\n");
        return;
    }
    const uint32_t bit = 1u << (uint32_t(clientNum) % 32u);
    if (isFriend) player->friendsMask |= bit;
    else player->friendsMask &= ~bit;
}

// =============================================================================================
// The client frame
// =============================================================================================

hxGameReturn hxGameLocal::ClientRunFrame(int clientNum, const hxUserCmd* userCmds, bool lastPredict,
                                         uint8_t* outFlags) {
    hxGameReturn ret{};
    if (g_showDebugHud.IntegerValue() != 0 && snapshotEntityCount != 0 && snapshotByteCount != 0) {
        debugHud.SetStateInt("snap_ents", snapshotEntityCount);
        debugHud.SetStateInt("snap_size", snapshotByteCount);
        snapshotEntityCount = 0;
        snapshotByteCount = 0;
    }
    // Values set between frames wait for the page drawn; the frame's own go straight to it.
    debugHud.Update();
    gameLogLocal.SyncWithCvar(gameTime);
    lastPredictFrame = lastPredict;
    // The last predicted frame is the one drawn, and entities update their render entities only
    // on the last frame: without it a client left each one where it was first made.
    isLastFrame = lastPredict;
    isClient = true;
    isServer = false;
    localClientNum = clientNum;
    if (clientNum == MAX_CLIENTS && entities[NO_ENTITY_NUM] == nullptr) SpawnPlayer(NO_ENTITY_NUM);

    frameNum++;
    previousTime = gameTime;
    gameTime += frameMsec;
    newFrame = gameTime > realClientTime;
    if (newFrame) realClientTime = gameTime;

    hxPlayer* localPlayer = GetLocalPlayer();
    if (localPlayer != nullptr) {
        const int silent = networkSystem != nullptr ? networkSystem->ClientGetTimeSinceLastPacket() : 0;
        localPlayer->lagged = silent >= net_clientMaxPrediction.IntegerValue();
    }
    if (outFlags != nullptr) {
        outFlags[0] = lastPredict ? 1 : 0;
        outFlags[1] = localPlayer != nullptr && localPlayer->lagged ? 1 : 0;
        outFlags[2] = newFrame ? 1 : 0;
    }
    clientUserCmds = userCmds;
    // Once per rendered frame, not per predicted one.
    if (lastPredict && newFrame && userCmds != nullptr && clientNum >= 0 && clientNum < MAX_CLIENTS)
        ClientSendVoiceData(userCmds[clientNum]);

    // The entities of the latest snapshot that think run one predicted think each; the next is
    // taken first, as a think may remove its entity.
    hxEntity* next = nullptr;
    for (hxEntity* ent = snapshotEntities.First(); ent != nullptr; ent = next) {
        next = ent->snapshotNode.NextOwner();
        if (ent->thinkFlags != 0) ent->PredictOnClient();
    }

    // Effects, debris, bolts and the other client-side entities step once a new frame, as the
    // server's last game frame steps them on the host.
    if (newFrame) RunClientEntityFrames();

    // A viewer's own spectator is no snapshot entity: it moves and cycles here, and whom it
    // shows is the client the game follows (and the relay is told of).
    if (clientNum == MAX_CLIENTS && newFrame && !isRepeater && entities[NO_ENTITY_NUM] != nullptr &&
        entities[NO_ENTITY_NUM]->IsType(hxPlayer::Type)) {
        hxPlayer* spectator = static_cast<hxPlayer*>(entities[NO_ENTITY_NUM]);
        spectator->PredictOnClient();
        spectator->RefreshVisualsAndSound();
        const int shown = spectator->followedClient;
        followedClient = shown >= 0 && shown < MAX_CLIENTS ? shown : -1;
    }

    hxEvent::ServiceEvents();
    if (newFrame) RunDebugInfo();
    debugHud.EndFrame();
    gameLogLocal.RunFrame();

    if (sessionCommand.Length() > 0) {
        hxStr::Copynz(ret.sessionCommand, sessionCommand.Text(), sizeof(ret.sessionCommand));
        sessionCommand.SetEmpty();
    }
    g_simpleItems.ClearModified();
    return ret;
}
