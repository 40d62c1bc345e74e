// The engine's network interface for the game: each operation looks at which roles run in the
// process and forwards to the one that applies, or answers the operation's not-available value.
// Only the two cached browser records are kept here.
#include "framework/async/NetworkSystem.h"

#include "baselib/Lib.h"
#include "baselib/msg/BitMsg.h"
#include "framework/Common.h"
#include "framework/GameBinding.h"
#include "framework/async/DownloadServer.h"
#include "framework/session/Session.h"
#include "matchmod/Game.h"
#include "sys/Net.h"

#include <algorithm>

// The table of roles that this file reads on every call. Any pointer in it may be null, and the
// server, client and relay may also be present but idle, so most operations go through Server(),
// Client() or Relay(), which answer null in both cases.
hxNetworkRoles networkRoles;

namespace {

// Player slots run from 0 to 31; the loops over the server's clients and ValidClient() stop short
// of 32.
constexpr int kMaxClients = 32;
// Slot 32 addresses only the relay and the server's demo.
constexpr int kRelayClient = kMaxClients;
// Answered as the ping or the silence of a slot that is not connected, so such a slot ranks as
// very slow instead of as perfect. With no server running the same queries answer 0.
constexpr int kNotConnected = 99999;

// The states are compared with >= as well as ==, so their order matters: a client in state 4 also
// passes the tests for 2 and 3.
constexpr int kStatePureWait = 2;
constexpr int kStateConnected = 3;
constexpr int kStateInGame = 4;

// The number of reliable game messages in both the server's and the relay's numbering.
constexpr int kReliableGame = 6;
// The client's number of its reliable game messages.
constexpr int kClientReliableGame = 3;

// The second byte of the relay prefix tells how to take the client number after it: with 0 it is
// the client the message was meant for, or everyone when negative; with 1 it is the one client
// left out.
constexpr int kTargetClient = 0;
constexpr int kTargetAllButClient = 1;

// The buffer below has four bytes more than this, so the largest payload still fits behind the
// longest prefix: 3 + 16384 = 16387 of 16388 bytes.
constexpr int kMaxReliableSize = 16384;

// A message with one byte, or three bytes of relay prefix, in front of the payload.
class hxPrefixedMsg {
public:
    // The short form, for a receiver that is addressed directly: the message number, then the
    // payload.
    hxPrefixedMsg(const hxBitMsg& payload, int number) {
        Begin(number);
        Append(payload);
    }
    // The long form, for receivers that must know whose message it was. A payload of 10 bytes for
    // client 5 with number 6 becomes the bytes 6, 0, 5 and then the payload, 13 bytes in all.
    hxPrefixedMsg(const hxBitMsg& payload, int number, int target, int clientNum) {
        Begin(number);
        msg.WriteBits(target, 8);
        // The number is written as a signed byte, so that -1 for everyone survives; the clamp
        // keeps other values inside what eight signed bits can hold.
        msg.WriteBits(std::clamp(clientNum, -128, 127), -8);
        Append(payload);
    }
    // The message lies in this object's own buffer, so the reference must not be used after the
    // object is gone.
    const hxBitMsg& Msg() const { return msg; }

private:
    // Must run before Append(), which measures the room left by the bytes already written here.
    void Begin(int number) {
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        msg.WriteBits(number, 8);
    }
    // Whole bytes only: a payload longer than a reliable message can be is cut to fit.
    void Append(const hxBitMsg& payload) {
        // A negative size counts as 0, and the limit is what the prefix left over: 16387 bytes
        // after the short form, 16385 after the long one. An empty payload still gives a valid
        // message that is just its prefix.
        const int length = std::min(std::max(payload.curSize, 0), int(sizeof(buffer)) - msg.curSize);
        if (length > 0 && payload.readData != nullptr) msg.WriteData(payload.readData, length);
        msg.BeginReading();
    }

    uint8_t buffer[kMaxReliableSize + 4];
    hxBitMsg msg;
};

// Slot 32 fails this test on purpose: it has no player behind it, so the per-client queries refuse
// it.
bool ValidClient(int clientNum) { return clientNum >= 0 && clientNum < kMaxClients; }

// Roles are looked up anew in each call, so they may start and stop between calls without this
// object being told. Callers have to expect the not-available answers at any time.
class hxNetworkSystemLocal final : public hxNetworkSystem {
public:
    // Empties the contents of the two cached records without freeing them, so a pointer handed out
    // earlier stays valid but then shows an empty server info, name and clan.
    void ClearScannedServerCache() override {
        scannedServer.serverInfo.Clear();
        scannedPlayer.name.SetEmpty();
        scannedPlayer.clan.SetEmpty();
    }

    // A negative clientNum sends to every client in the game, 0 to 31 to that one, and 32 to the
    // relay and the demo alone; larger numbers are dropped. The relay copy is made ahead of the
    // early return for 32, as it is the sole delivery in that case.
    void ServerSendReliableMessage(int clientNum, const hxBitMsg& msg, bool inhibitRepeater) override {
        hxNetServerRole* server = Server();
        if (server == nullptr || clientNum > kRelayClient) return;
        RelayCopy(*server, msg, kTargetClient, clientNum, inhibitRepeater);
        if (clientNum == kRelayClient) return;
        const hxPrefixedMsg out(msg, kReliableGame);
        const int local = server->GetLocalClientNum();
        for (int i = 0; i < kMaxClients; i++) {
            if (clientNum >= 0 && i != clientNum) continue;
            // The local client plays inside the server's process and is passed over here, as are
            // slots still connecting or loading.
            if (i == local || server->GetClientState(i) != kStateInGame) continue;
            server->SendReliableMessage(i, out.Msg());
        }
    }

    // Here viewer picks who receives the message, while clientNum merely travels in the prefix. A
    // raw message goes out exactly as given, with no prefix at all.
    void RepeaterSendReliableMessage(int viewer, const hxBitMsg& msg, bool raw, int clientNum) override {
        hxNetRelayRole* relay = Relay();
        if (relay == nullptr) return;
        if (raw) {
            SendToViewers(*relay, viewer, msg);
        } else {
            const hxPrefixedMsg out(msg, kReliableGame, kTargetClient, clientNum);
            SendToViewers(*relay, viewer, out.Msg());
        }
    }

    // With a real client number the prefix marks that client as the one left out. Without one, or
    // for a raw message, there is nobody to leave out and the plain send does the work.
    void RepeaterRelayReliableMessage(int clientNum, const hxBitMsg& msg, bool raw, int viewer) override {
        hxNetRelayRole* relay = Relay();
        if (relay == nullptr) return;
        if (clientNum < 0 || raw) {
            RepeaterSendReliableMessage(viewer, msg, raw, -1);
            return;
        }
        const hxPrefixedMsg out(msg, kReliableGame, kTargetAllButClient, clientNum);
        SendToViewers(*relay, viewer, out.Msg());
    }

    void ServerSendReliableMessageExcluding(int clientNum, const hxBitMsg& msg, bool inhibitRepeater) override {
        hxNetServerRole* server = Server();
        if (server == nullptr) return;
        // Excluding nobody is the same as sending to all, so the relay copy is then marked as
        // meant for everyone and not as leaving out a client.
        if (clientNum == -1) {
            ServerSendReliableMessage(-1, msg, inhibitRepeater);
            return;
        }
        const hxPrefixedMsg out(msg, kReliableGame);
        const int local = server->GetLocalClientNum();
        for (int i = 0; i < kMaxClients; i++) {
            if (i == clientNum || i == local || server->GetClientState(i) != kStateInGame) continue;
            server->SendReliableMessage(i, out.Msg());
        }
        // The relay and the demo get one copy for all their watchers, so the exclusion cannot be
        // applied here and goes along in the prefix.
        RelayCopy(*server, msg, kTargetAllButClient, clientNum, inhibitRepeater);
    }

    int ServerGetClientPing(int clientNum) override {
        hxNetServerRole* server = Server();
        if (server == nullptr) return 0;
        return Connected(*server, clientNum) ? server->GetClientPing(clientNum) : kNotConnected;
    }
    int ServerGetClientTimeSinceLastPacket(int clientNum) override {
        hxNetServerRole* server = Server();
        if (server == nullptr) return 0;
        if (!Connected(*server, clientNum)) return kNotConnected;
        // Both times are on the server's clock: at server time 5000 with the last packet at 4800
        // the answer is 200.
        return server->GetServerTime() - server->GetClientLastPacketTime(clientNum);
    }
    int ServerGetClientTimeSinceLastInput(int clientNum) override {
        hxNetServerRole* server = Server();
        if (server == nullptr) return 0;
        if (!Connected(*server, clientNum)) return kNotConnected;
        return server->GetServerTime() - server->GetClientLastInputTime(clientNum);
    }
    int ServerGetClientOutgoingRate(int clientNum) override {
        hxNetServerRole* server = Server();
        if (server == nullptr) return 0;
        // Rates use -1 for a slot that is not connected, since 0 is a rate an idle client can
        // really have.
        return Connected(*server, clientNum) ? server->GetClientOutgoingRate(clientNum) : -1;
    }
    int ServerGetClientIncomingRate(int clientNum) override {
        hxNetServerRole* server = Server();
        if (server == nullptr) return 0;
        return Connected(*server, clientNum) ? server->GetClientIncomingRate(clientNum) : -1;
    }
    // Unlike the rates, loss has no separate value for a missing client: no server and no
    // connection both read as 0.
    float ServerGetClientIncomingPacketLoss(int clientNum) override {
        hxNetServerRole* server = Server();
        if (server == nullptr || !Connected(*server, clientNum)) return 0.0f;
        return server->GetClientIncomingPacketLoss(clientNum);
    }
    // Returns the lowest slot whose id matches. Slots below the pure-wait state are skipped even
    // if their id matches, and -1 means not found or no server.
    int ServerFindClientByKey(int key) override {
        hxNetServerRole* server = Server();
        if (server == nullptr) return -1;
        for (int i = 0; i < kMaxClients; i++) {
            if (server->GetClientState(i) >= kStatePureWait && server->GetClientId(i) == key) return i;
        }
        return -1;
    }
    int ServerGetTime() override {
        hxNetServerRole* server = Server();
        return server != nullptr ? server->GetServerTime() : 0;
    }
    int ServerAllocateBot() override {
        hxNetServerRole* server = Server();
        return server != nullptr ? server->AllocateBot() : -1;
    }
    // The relay's counterpart of ServerFindClientByKey(); the result is a viewer index, bounded by
    // the relay's own count and not by the 32 player slots.
    int RepeaterFindViewerByKey(int key) override {
        hxNetRelayRole* relay = Relay();
        if (relay == nullptr) return -1;
        for (int i = 0; i < relay->GetNumViewers(); i++) {
            if (relay->GetViewerState(i) >= kStatePureWait && relay->GetViewerId(i) == key) return i;
        }
        return -1;
    }

    // A running client takes precedence and the server branch is then not reached, even when the
    // message is dropped. Otherwise the sender is the local player of this process's server, whose
    // message is handed over without a number in front because it crosses no channel.
    void ClientSendReliableMessage(const hxBitMsg& msg) override {
        if (hxNetClientRole* client = Client()) {
            // Messages before the client is in the game have nobody to go to.
            if (!client->IsInGame()) return;
            const hxPrefixedMsg out(msg, kClientReliableGame);
            if (!client->SendReliableMessage(out.Msg()))
                hxLib::commonService->Error("client->server reliable messages overflow\n");
            return;
        }
        hxNetServerRole* server = Server();
        if (server == nullptr) return;
        // A negative number means the server has no player of its own, as on a dedicated server.
        if (server->GetLocalClientNum() < 0) {
            hxLib::commonService->Printf("LocalClientSendReliableMessage: no local client\n");
            return;
        }
        server->LocalClientSendReliableMessage(msg);
    }
    // Three answers to tell apart, shared by the client queries below except packet loss: 0
    // without a running client, -1 for a client that is not connected, otherwise the client's
    // value.
    int ClientGetPrediction() override {
        hxNetClientRole* client = Client();
        if (client == nullptr) return 0;
        return client->IsConnected() ? client->GetPrediction() : -1;
    }
    int ClientGetTimeSinceLastPacket() override {
        hxNetClientRole* client = Client();
        if (client == nullptr) return 0;
        return client->IsConnected() ? client->GetTimeSinceLastPacket() : -1;
    }
    int ClientGetOutgoingRate() override {
        hxNetClientRole* client = Client();
        if (client == nullptr) return 0;
        return client->IsConnected() ? client->GetOutgoingRate() : -1;
    }
    int ClientGetIncomingRate() override {
        hxNetClientRole* client = Client();
        if (client == nullptr) return 0;
        return client->IsConnected() ? client->GetIncomingRate() : -1;
    }
    float ClientGetIncomingPacketLoss() override {
        hxNetClientRole* client = Client();
        if (client == nullptr || !client->IsConnected()) return 0.0f;
        const float received = client->GetIncomingReceived();
        const float dropped = client->GetIncomingDropped();
        // Before any traffic both counts are 0, and the division below would have no meaning.
        if (received + dropped <= 0.0f) return 0.0f;
        // A percentage of all packets expected: 95 received and 5 dropped give 5 * 100 / 100 = 5.
        return dropped * 100.0f / (received + dropped);
    }

    // The client is asked first, so its remote server wins over a server in the same process.
    const char* GetServerAddress() override {
        if (hxNetClientRole* client = Client()) return Sys_AddressToText(client->GetServerAddress());
        if (hxNetServerRole* server = Server()) return Sys_AddressToText(server->GetServerAddress());
        return "";
    }
    const char* ServerGetClientAddress(int clientNum) override {
        hxNetServerRole* server = Server();
        if (server == nullptr) return "";
        // An address is given out only for a client in the game; any other number, valid or not,
        // gets the text of a zeroed address, and an empty string means no server runs.
        if (ValidClient(clientNum) && server->GetClientState(clientNum) == kStateInGame)
            return Sys_AddressToText(server->GetClientAddress(clientNum));
        return Sys_AddressToText(hxNetAddress{});
    }

    bool AddToFriendsList(int clientNum) override { return ChangeFriend(clientNum, true); }
    bool RemoveFromFriendsList(int clientNum) override { return ChangeFriend(clientNum, false); }

    // The session's loading screen takes these once it has one.
    // The loading screen is the session's.
    void SetLoadingInfo(const char* text) override {
        if (session != nullptr) session->SetLoadingInfo(text);
    }
    void UpdateLoadScreenIcons(const char* icon) override {
        if (session != nullptr) session->UpdateLoadIcons(icon);
    }

    // Null stands for a number out of range and an empty string for no role to ask, so callers
    // must test for both.
    const char* GetClientGUID(int clientNum) override {
        if (!ValidClient(clientNum)) {
            hxLib::commonService->DeveloperWarning("hxNetworkSystem::GetClientGUID() - Invalid clientNum '%d'\n",
                                                   clientNum);
            return nullptr;
        }
        if (hxNetServerRole* server = Server()) return server->GetClientGUID(clientNum);
        // The client's table; without a client nobody has sent one.
        if (networkRoles.client != nullptr) return networkRoles.client->GetClientGUID(clientNum);
        return "";
    }
    void GetPortStatistics(int& bytesSent, int& packetsSent, int& bytesReceived, int& packetsReceived) override {
        // Zeroed first, so the caller's variables are defined even if no role fills them.
        bytesSent = packetsSent = bytesReceived = packetsReceived = 0;
        if (hxNetServerRole* server = Server()) {
            server->GetPortStatistics(bytesSent, packetsSent, bytesReceived, packetsReceived);
        } else if (networkRoles.client != nullptr) {
            networkRoles.client->GetPortStatistics(bytesSent, packetsSent, bytesReceived, packetsReceived);
        }
    }

    int GetNumScannedServers() override {
        return networkRoles.browser != nullptr ? networkRoles.browser->GetNumServers() : 0;
    }
    // The result points at the one cached record, which the next call overwrites; copy it before
    // asking for another server.
    const hxScannedServer* GetScannedServer(int index) override {
        hxNetBrowserRole* browser = networkRoles.browser;
        if (browser == nullptr || index < 0 || index >= browser->GetNumServers()) return nullptr;
        return browser->GetServer(index, scannedServer) ? &scannedServer : nullptr;
    }
    // Only the lower bound of playerIndex is checked here; the upper one rests with the browser,
    // whose refusal becomes null. The player record is separate from the server record, so this
    // call leaves a server fetched before it intact.
    const hxScannedPlayer* GetScannedServerPlayer(int serverIndex, int playerIndex) override {
        hxNetBrowserRole* browser = networkRoles.browser;
        if (browser == nullptr || serverIndex < 0 || serverIndex >= browser->GetNumServers() || playerIndex < 0)
            return nullptr;
        return browser->GetServerPlayer(serverIndex, playerIndex, scannedPlayer) ? &scannedPlayer : nullptr;
    }
    void AddServerFilter(const hxServerFilter& filter) override {
        if (!ValidFilterKind(filter) || networkRoles.browser == nullptr) return;
        networkRoles.browser->AddFilter(filter);
    }
    bool RemoveServerFilter(const hxServerFilter& filter) override {
        if (!ValidFilterKind(filter) || networkRoles.browser == nullptr) return false;
        return networkRoles.browser->RemoveFilter(filter);
    }
    void UpdateServerFilter(const hxServerFilter& filter, bool activate) override {
        if (networkRoles.browser != nullptr) networkRoles.browser->UpdateFilter(filter, activate);
    }
    bool IsServerFilterActive(const hxServerFilter& filter) override {
        return networkRoles.browser != nullptr && networkRoles.browser->IsFilterActive(filter);
    }

    bool SetDownloadServerActive(bool on) override {
        if (on) downloadServer.Start();
        else downloadServer.Shutdown();
        // Reports the state actually reached and not the one asked for, so a start that did not
        // take effect shows as false.
        return downloadServer.IsActive();
    }
    void SetServerInfoDict(const hxDict& serverInfo) override {
        if (hxNetClientRole* client = Client()) client->SetServerInfoDict(serverInfo);
    }
    // Goes to the relay whether or not it is active, unlike the sends, so the information can be
    // set before the relay runs.
    void RepeaterSetInfoDict(const hxDict& info) override {
        if (networkRoles.relay != nullptr) networkRoles.relay->SetInfoDict(info);
    }
    bool ServerClientPassedRconCheck(int clientNum) override {
        hxNetServerRole* server = Server();
        return server != nullptr && ValidClient(clientNum) && server->ClientPassedRconCheck(clientNum);
    }
    const char* GetViewerGUID(int viewer) override {
        hxNetRelayRole* relay = Relay();
        if (relay == nullptr) {
            hxLib::commonService->DeveloperWarning("hxNetworkSystem::GetViewerGUID() - repeater isn't active\n");
            return nullptr;
        }
        if (viewer < 0 || viewer >= relay->GetNumViewers()) {
            hxLib::commonService->DeveloperWarning("hxNetworkSystem::GetViewerGUID() - Invalid clientNum '%d'\n",
                                                   viewer);
            return nullptr;
        }
        return relay->GetViewerGUID(viewer);
    }

private:
    // The roles that are running now.
    static hxNetServerRole* Server() {
        hxNetServerRole* server = networkRoles.server;
        return server != nullptr && server->IsActive() ? server : nullptr;
    }
    static hxNetClientRole* Client() {
        hxNetClientRole* client = networkRoles.client;
        return client != nullptr && client->IsActive() ? client : nullptr;
    }
    static hxNetRelayRole* Relay() {
        hxNetRelayRole* relay = networkRoles.relay;
        return relay != nullptr && relay->IsActive() ? relay : nullptr;
    }

    // The range check comes first so that GetClientState() is not asked about a slot outside the
    // table.
    static bool Connected(const hxNetServerRole& server, int clientNum) {
        return ValidClient(clientNum) && server.GetClientState(clientNum) >= kStateConnected;
    }
    static bool ValidFilterKind(const hxServerFilter& filter) { return filter.kind >= 0 && filter.kind <= 10; }

    // The copy that a server demo and the relay's viewers get of a reliable game message.
    static void RelayCopy(hxNetServerRole& server, const hxBitMsg& msg, int target, int clientNum, bool inhibit) {
        const bool recording = server.IsRecordingDemo();
        // Inhibiting holds back the relay alone; a demo being recorded still gets its copy.
        hxNetRelayRole* relay = inhibit ? nullptr : Relay();
        // Leaves before the copy is built, which saves filling a 16 KB buffer for each message
        // when nobody wants it.
        if (!recording && relay == nullptr) return;
        const hxPrefixedMsg copy(msg, kReliableGame, target, clientNum);
        if (recording) server.WriteDemoReliableMessage(copy.Msg());
        if (relay != nullptr) relay->QueueServerReliableMessage(copy.Msg());
    }

    // One viewer when the number is valid, else every viewer in the game.
    static void SendToViewers(hxNetRelayRole& relay, int viewer, const hxBitMsg& msg) {
        const int count = relay.GetNumViewers();
        // A valid number whose viewer is not in the game sends nothing; it does not fall back to
        // all viewers.
        if (viewer >= 0 && viewer < count) {
            if (relay.GetViewerState(viewer) == kStateInGame) relay.SendReliableMessage(viewer, msg);
            return;
        }
        for (int i = 0; i < count; i++) {
            if (relay.GetViewerState(i) == kStateInGame) relay.SendReliableMessage(i, msg);
        }
    }

    // Needs a browser, a valid slot, a running server or a client in the game, and a GUID for that
    // slot. The game hears of the change only after the browser accepted it, so the two do not
    // drift apart on a refusal.
    bool ChangeFriend(int clientNum, bool add) {
        hxNetBrowserRole* browser = networkRoles.browser;
        if (browser == nullptr || !ValidClient(clientNum)) return false;
        const hxNetClientRole* client = Client();
        if (Server() == nullptr && (client == nullptr || !client->IsInGame())) return false;
        const char* guid = GetClientGUID(clientNum);
        if (guid == nullptr || guid[0] == '\0') return false;
        const bool done = add ? browser->AddToFriendsList(clientNum) : browser->RemoveFromFriendsList(clientNum);
        if (done && game != nullptr) game->SetFriend(clientNum, add);
        return done;
    }

    hxScannedServer scannedServer{};
    hxScannedPlayer scannedPlayer;
};

hxNetworkSystemLocal networkSystemLocal;

}  // namespace

// Taking the address of a static object is constant initialisation, so the pointer is set before
// any constructor runs, though the object itself may not be built yet.
hxNetworkSystem* networkSystem = &networkSystemLocal;
