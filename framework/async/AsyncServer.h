// hxAsyncServer: the dedicated server. It owns the server port, 32 client slots with their
// message channels and a ring of their user commands; it spawns and changes maps, takes
// clients through the handshake, reads their messages, runs the game's frames and sends every
// client its snapshots within its rate.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/text/Str.h"
#include "framework/UsercmdGen.h"
#include "framework/async/AsyncRateHistory.h"
#include "framework/async/MsgChannel.h"
#include "framework/async/ServerQueries.h"
#include "framework/async/UserInfoText.h"
#include "sys/Net.h"

#include <cstdint>

class hxFile;

constexpr int SERVER_FIRST_PORT = 28004;
constexpr int SERVER_PORT_COUNT = 4;
constexpr int SERVER_MAP_RESTART_TIME = 43200000;   // twelve hours of server time
constexpr int SERVER_MAX_CLOCK_STEP = 100;

constexpr int MAX_ASYNC_CLIENTS = 32;
// The record after the 32 slots: the network demo and the relay.
constexpr int DEMO_CLIENT = MAX_ASYNC_CLIENTS;
constexpr int MAX_USERCMD_BACKUP = 256;
// Commands further ahead of the current frame than this are read for the chain and dropped:
// storing them would overwrite frames not yet run.
constexpr int MAX_USERCMD_AHEAD = 128;
constexpr int RECONNECT_TIME_MS = 2000;
constexpr int EMPTY_SEND_DELAY_MS = 500;
constexpr int PING_SEND_DELAY_MS = 500;
constexpr int MAX_GUID_LENGTH = 11;
constexpr int MAX_PASSWORD_LENGTH = 16;
constexpr int MAX_DOWNLOAD_PAKS = 128;
// A client's user info goes to the others at most once in this time, the newest then: a client
// changing it without pause would otherwise fill every other client's reliable queue.
constexpr int USER_INFO_BROADCAST_DELAY_MS = 1000;

enum hxServerClientState : int32_t {
    SCS_FREE = 0,
    SCS_ZOMBIE = 1,
    SCS_PUREWAIT = 2,
    SCS_CONNECTED = 3,
    SCS_INGAME = 4,
};

struct hxServerClient {
    int OS = 0;
    int clientId = 0;
    int state = SCS_FREE;
    int timeOffset = 0;
    int rate = 0;
    int ping = 0;
    hxNetAddress address{};
    int gameInitSequence = 0;
    int pendingCmdFrame = 0;
    int pendingCmdTime = 0;
    int newestCmdFrame = 0;
    hxMsgChannel channel;
    int connectTime = 0;
    int lastEmptyTime = 0;
    int lastPingTime = 0;
    int lastSnapshotTime = 0;
    int lastSnapshotFrame = 0;
    int lastPacketTime = 0;
    // A complete message came since the slot's last map start; the next map change renews the
    // time-out only then, so a vanished client is not kept for ever by maps that change fast.
    bool heardThisMap = false;
    int lastInputTime = 0;
    int snapshotSequence = 0;
    int acknowledgeSnapshotSequence = 0;
    int numDuplicatedUsercmds = 0;
    char guid[12] = {};
    int userInfoSequence = 0;
    int lastUserInfoTime = 0;       // of the last broadcast of this client's user info
    bool userInfoPending = false;   // a change the others have not been sent
    bool userInfoToSender = false;  // the game corrected it, so the client gets it too
};

class hxAsyncServer : public hxHandshakeHandler {
public:
    hxAsyncServer();

    bool InitPort();
    void ClosePort();
    // "net_port" set while the port is open is said and put back as it was when the port opened.
    void KeepPortSetting();
    void Spawn();
    void Kill();
    void ExecuteMapChange();
    // Tells the clients and viewers to reconnect and reloads the engine, which spawns again.
    void ReloadForMap(bool reloadEngine);
    // False, with the operator's message, for a map name that is unsafe or names no map file.
    // addon, when given, is set for a map found only in an addon pak not yet on the search path.
    bool CheckMapFile(const char* mapName, hxStr* reason = nullptr, bool* addon = nullptr);
    // The last map change found no map to load.
    bool StartMapMissing() const { return mapMissing; }
    void RunFrame();
    void ProcessConnectionlessOnly();
    void PacketsWhileLoading();

    // One received packet; true when a remote-console command ran (the frame then ends).
    bool ProcessMessage(const hxNetAddress& from, hxBitMsg& msg);

    // The handshake, reached through the out-of-band dispatcher while a map runs.
    void ProcessConnect(const hxNetAddress& from, hxBitMsg& msg) override;
    void ProcessPureMessage(const hxNetAddress& from, hxBitMsg& msg) override;
    void ProcessDownloadRequest(const hxNetAddress& from, hxBitMsg& msg) override;
    void WriteClientList(hxBitMsg& msg) override;
    bool IsConnectedAddress(const hxNetAddress& from) const override;

    void InitClient(int clientNum, int clientId, int rate);
    void ClearClient(int clientNum);
    int AllocateBot();
    void DropClient(int clientNum, const char* reason);
    void CheckClientTimeouts();
    void SendReliableMessageToClient(int clientNum, const hxBitMsg& msg);
    void ListClients();
    void UpdateUI(int clientNum);
    // The player who plays on this machine: a slot with no channel peer, fed from own input.
    void SetupLocalClient(int clientNum);
    void LocalClientEnterGame();
    void LocalClientInput();
    void LocalClientSendReliableMessage(const hxBitMsg& msg);
    // One sample of the total outgoing rate into the last 60; the text sums them up.
    void UpdateRateHistory();
    hxStr GetRateHistoryText() const;

    // The reliable messages of the connected mode.
    bool SendReliablePureToClient(int clientNum);
    void SendUserInfoBroadcast(int clientNum, const hxDict& info, bool sendToAll);
    // A client's own change: the game takes it at once, the others within the broadcast delay.
    void TakeClientUserInfo(int clientNum, const hxDict& info);
    void SendUserInfoToClient(int clientNum, int infoClient, const hxDict& info);
    void SendSyncedCvarsBroadcast(const hxDict& cvars);
    void SendSyncedCvarsToClient(int clientNum, const hxDict& cvars);
    void SendApplySnapshotToClient(int clientNum, int sequence);
    void SendEnterGameToClient(int clientNum);
    void SendGuids(int clientNum);

    // The unreliable messages.
    bool SendEmptyToClient(int clientNum, bool force);
    bool SendPingToClient(int clientNum);
    void SendGameInitToClient(int clientNum);
    bool SendSnapshotToClient(int clientNum);

    // Network demos (NetDemoServer.cpp): the server's block at the start of a server demo,
    // which opens record 32's channel, and the reliable copies that channel carries.
    void WriteDemoState(hxFile* file);
    void QueueDemoReliableMessage(const hxBitMsg& msg);

    bool IsActive() const { return active; }
    int GetPort() const { return port.GetPort(); }
    hxUdpPort& Port() { return port; }
    int GetServerTime() const { return serverTime; }
    int GetGameFrame() const { return gameFrame; }
    int GetGameTime() const { return gameTime; }
    int GetGameInitId() const { return gameInitId; }
    // How far the server's game frames run behind its clock, in ms.
    int GetDelay() const { return gameTimeResidual; }
    int GetLocalClientNum() const { return localClientNum; }
    hxServerQueries& Queries() { return queries; }
    // Puts the server clock where a long run would have taken it.
    void SetServerTime(int time) { serverTime = time; }

    // Slot queries; the answers of a slot that is not connected are fixed values.
    const hxServerClient* Client(int clientNum) const;
    int GetClientState(int clientNum) const;
    bool IsClientInGame(int clientNum) const;
    int GetClientPing(int clientNum) const;
    int GetClientOutgoingRate(int clientNum) const;
    int GetClientIncomingRate(int clientNum) const;
    float GetClientOutgoingCompression(int clientNum) const;
    float GetClientIncomingCompression(int clientNum) const;
    float GetClientIncomingPacketLoss(int clientNum) const;
    hxNetAddress GetClientAddress(int clientNum) const;
    const char* GetClientGUID(int clientNum) const;
    void SetClientGUID(int clientNum, const char* guid);
    int GetNumClients() const;
    int GetOutgoingRate() const;
    int GetIncomingRate() const;
    hxNetAddress GetServerAddress() const { return serverAddress; }
    void GetPortStatistics(int& bytesSent, int& packetsSent, int& bytesReceived, int& packetsReceived) const {
        bytesSent = port.sentBytes;
        packetsSent = port.sentPackets;
        bytesReceived = port.receivedBytes;
        packetsReceived = port.receivedPackets;
    }
    const hxUserCmd& UserCmd(int frame, int clientNum) const {
        return userCmds[frame & (MAX_USERCMD_BACKUP - 1)][clientNum];
    }

    // The elapsed-milliseconds clock; tests put their own in.
    static int (*clock)();

    // The pure paks with their names, 0, then the game-code paks of that OS; false when no pak
    // is referenced. The relay checks its viewers with the same two.
    static bool WritePureList(hxBitMsg& msg, int OS);
    // The answer to a download request, read past its request number: the paks asked for, what
    // the game allows, "downloadInfo" to the sender. The relay answers its viewers the same way.
    static void AnswerDownloadRequest(hxUdpPort& port, const hxNetAddress& from, const char* guid, int request,
                                      hxBitMsg& msg, const char* role);
    // role names the sender in the prints and picks how long its list may be: "client" or "viewer".
    static bool VerifyChecksumMessage(const char* source, hxBitMsg& msg, hxStr& reason, int OS,
                                      const char* role = "client");

private:
    // Advances the server clock by the elapsed time, at most 100 ms; returns the step.
    int UpdateTime();
    int ValidateChallenge(const hxNetAddress& from, int challenge, int clientId);
    bool SendPureServerMessage(const hxNetAddress& to, int OS);
    void ProcessUnreliableClientMessage(int clientNum, hxBitMsg& msg);
    void ProcessReliableClientMessages(int clientNum);
    void ReadUserCmds(int clientNum, hxBitMsg& msg);
    void DuplicateUserCmds(int frame, int time);
    void BotInput();
    void RunGameFrames(int tic);
    void SendClientMessages();
    void ShowAsyncStats();
    void BroadcastChangedCvars();
    void RescanChangedServerInfo();
    void BroadcastUserInfo(int clientNum, const hxDict& info, bool full);
    // A broadcast's copy for a server demo being recorded and for the relay's viewers.
    void SendToDemoAndRelay(const hxBitMsg& msg);
    void SendPendingUserInfo(int clientNum);
    void ClearUserCmds(int clientNum);

    bool active = false;
    // The last "si_map" set on the running server whose map was found: checked once, not each frame.
    hxStr checkedMapName;
    bool mapMissing = false;
    int realTime = 0;
    int serverTime = 0;
    hxNetAddress serverAddress{};
    hxUdpPort port;
    hxStr openedPortSetting;   // "net_port" when the port opened
    int serverId = 0;
    uint32_t declChecksum = 0;
    int localClientNum = -1;
    int gameInitId = 0;
    int gameFrame = 0;
    int gameTime = 0;
    int gameTimeResidual = 0;
    bool reloadPending = false;
    int lastMaxClientRate = -1;
    int nextAsyncStatsTime = 0;
    hxRateHistory rateHistory;
    hxPrintLimit peerReports{PEER_REPORT_BURST, PEER_REPORT_WINDOW_MS};
    hxServerQueries queries;
    hxServerClient clients[MAX_ASYNC_CLIENTS + 1];
    hxUserCmd userCmds[MAX_USERCMD_BACKUP][MAX_ASYNC_CLIENTS] = {};
    hxDict syncedCvars;
    hxDict previousUserInfo[MAX_ASYNC_CLIENTS];
};

extern hxAsyncServer asyncServer;

class hxNetServerRole;
// The server behind the game-facing network interface.
hxNetServerRole& AsyncServerRole();
