// hxAsyncRepeater: the relay that passes a running match on to viewers. Viewers connect to the
// relay's own port with the client protocol and receive snapshots the game writes for each
// viewer's viewpoint. The match comes from the server of the same process (relaying locally)
// or from the process's client connected as client 32 to another relay (relaying from).
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/math/Vector.h"
#include "framework/async/AsyncRateHistory.h"
#include "framework/async/MsgChannel.h"
#include "framework/async/ServerQueries.h"
#include "matchmod/Game.h"
#include "sys/Net.h"

#include <cstdint>
#include <memory>
#include <vector>

class hxCmdArgs;

constexpr int PORT_REPEATER = 28104;
constexpr int REPEATER_PORT_COUNT = 4;
// What a viewer is told it is, and where relay sources and demos sit beside the 32 players.
constexpr int REPEATER_CLIENT_NUM = 32;
constexpr int MAX_VIEWER_NAME = 64;
constexpr int VIEWER_GUID_SIZE = 12;
constexpr int REPEATER_HEARTBEAT_INTERVAL = 300000;

struct hxRepeaterViewer {
    int OS = 0;
    int clientId = 0;
    int state = 0;
    int aheadTime = 0x7FFFFFFF;
    int rate = 0;
    int ping = 0;
    hxNetAddress address{};
    int gameInitSequence = 0;
    int viewerFrame = 0;
    int viewerTime = 0;
    hxMsgChannel channel;
    int lastConnectTime = 0;
    int lastEmptyTime = 0;
    int lastPingTime = 0;
    int lastSnapshotTime = 0;
    int lastSnapshotFrame = 0;
    int lastPacketTime = 0;
    int snapshotSequence = 0;
    int acknowledgedSnapshot = 0;
    char guid[VIEWER_GUID_SIZE] = {};
    char name[MAX_VIEWER_NAME] = {};
    bool isRelay = false;
};

class hxAsyncRepeater : public hxHandshakeHandler {
public:
    hxAsyncRepeater();
    ~hxAsyncRepeater() override;
    hxAsyncRepeater(const hxAsyncRepeater&) = delete;
    hxAsyncRepeater& operator=(const hxAsyncRepeater&) = delete;

    // spawnRepeater, killRepeater, listViewers, kickViewer and listRelayInfo.
    static void RegisterCommands();

    bool InitPort();
    void Spawn();
    void Kill();
    void Close();

    void SetMaxViewers(int count);
    hxRepeaterViewer* GetViewer(int index);
    const hxRepeaterViewer* GetViewer(int index) const;
    void ClearViewer(int index);
    void ViewerConnect(int index, int clientId, int rate);
    void DropViewer(int index, const char* reason);
    void SetRelayInfo(const hxDict& info);
    void ListViewers();
    void PrintRelayInfo();
    int GetOutgoingRate() const;
    int GetIncomingRate() const;

    // The frame and the map changes.
    void RunFrame(bool force);
    void PacifierUpdate();
    void PrepareViewersForMap();
    void MapLoaded();
    void SendReloadToViewers();

    // One received packet; true when a remote-console command ran (the frame then ends).
    bool ProcessMessage(const hxNetAddress& from, hxBitMsg& msg);
    void ProcessConnectionlessOnly();
    void Heartbeat(bool force);

    // The handshake, reached through the out-of-band dispatcher while active.
    void ProcessConnect(const hxNetAddress& from, hxBitMsg& msg) override;
    void ProcessPureMessage(const hxNetAddress& from, hxBitMsg& msg) override;
    void ProcessDownloadRequest(const hxNetAddress& from, hxBitMsg& msg) override;
    void WriteClientList(hxBitMsg& msg) override;

    void ProcessUnreliableViewerMessage(int index, hxBitMsg& msg);
    void ProcessReliableViewerMessages(int index);
    void CheckViewerTimeouts();

    bool SendEmpty(int index, bool force);
    bool SendPing(int index);
    void SendGameInit(int index);
    bool SendSnapshot(int index);
    void SendReliable(int index, const hxBitMsg& msg);
    void SendReliableToAll(const hxBitMsg& msg);
    bool SendReliablePure(int index);
    void SendClientInfo(int index, int client, const hxDict& info);
    void SendSyncedCVars(int index, const hxDict& cvars);
    void SendSyncedCVarsToAll(const hxDict& cvars);
    void SendApplySnapshot(int index, int sequence);
    void SendServerPort(int index);
    // A game message: unless ready, prefixed with 6, flag 0 and the target; an index outside
    // the table sends to every viewer in the game.
    void SendReliableGameMessage(int index, const hxBitMsg& msg, bool ready, int target);
    void UpdateRateHistory();
    // A reliable message from the upstream relay (read past its number): user information, the
    // synced variables, the GUID table and the drop notices of players go on to the viewers.
    void ForwardUpstreamReliable(const hxBitMsg& msg);

    bool IsActive() const { return active; }
    int GetPort() const { return port.GetPort(); }
    hxUdpPort& Port() { return port; }
    int GetMaxViewers() const { return maxViewers; }
    int GetGameInitId() const { return gameInitId; }
    int GetGameFrame() const { return gameFrame; }
    int GetGameTime() const { return gameTime; }
    int GetServerTime() const { return serverTime; }
    int GetRelayId() const { return relayId; }
    // The match server's port as the upstream relay announces it; only printed.
    void SetServerPort(int number) { serverPort = number; }
    hxServerQueries& Queries() { return queries; }
    const hxPlayerViewPoint* ViewPoints() const { return viewpoints.data(); }

    // The elapsed-milliseconds clock; tests put their own in.
    static int (*clock)();

private:
    int ValidateChallenge(const hxNetAddress& from, int challenge, int clientId);
    // Whether this new viewer's host already holds as many viewer slots as one host may.
    bool TooManyViewersFrom(const hxNetAddress& from, int clientId);
    bool SendPureServerMessage(const hxNetAddress& to, int OS);
    void ProcessReliablePure(int index, hxBitMsg& msg);
    void WriteRelayedUserCmds(hxBitMsg& msg, unsigned mask);
    void ShowAsyncStats();
    bool LocalServer() const;
    bool UpstreamClient() const;
    void UpdateClock();

    bool active = false;
    int realTime = 0;
    int serverTime = 0;
    hxNetAddress localAddress{};
    hxUdpPort port;
    int relayId = 0;
    uint32_t dataChecksum = 0;
    int serverPort = 0;
    hxServerQueries queries;
    int maxViewers = 0;
    // Each record lives on its own: a resize moves the pointers, never the channels.
    std::vector<std::unique_ptr<hxRepeaterViewer>> viewers;
    std::vector<hxPlayerViewPoint> viewpoints;
    int gameInitId = 0;
    int gameFrame = 0;
    int gameTime = 0;
    int frameResidual = 0;
    int nextStatsTime = 0;
    hxRateHistory rateHistory;
    hxPrintLimit peerReports{PEER_REPORT_BURST, PEER_REPORT_WINDOW_MS};
    bool viewersPrepared = false;
    int lastMaxClientRate = -1;
};

extern hxAsyncRepeater asyncRepeater;

class hxNetRelayRole;
// The relay behind the game-facing network interface.
hxNetRelayRole& AsyncRelayRole();
