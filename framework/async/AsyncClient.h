// hxAsyncClient: the network client. It connects to one server at a time over its own UDP port:
// the challenge and connect handshake with its retries, the pure check, the connected mode with
// its clocks, snapshots, predicted game frames and user commands, the reliable messages both
// ways, the other players' user information, time-out and disconnect, and the out-of-band
// queries it makes of servers it does not play on (info, remote console, master lists).
#pragma once

#include "baselib/containers/Dict.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"
#include "framework/UsercmdGen.h"
#include "framework/async/MsgChannel.h"
#include "sys/Net.h"

#include <cstdint>
#include <deque>
#include <vector>

class hxUserInterface;

class hxBitMsg;
class hxFile;

enum hxClientState : int {
    CS_DISCONNECTED = 0,
    CS_CHALLENGING = 2,
    CS_CONNECTING = 3,
    CS_CONNECTED = 4,
    CS_INGAME = 5,
};

constexpr int CLIENT_MAX_CLIENTS = 32;
// The 32 players and the relay's slot.
constexpr int CLIENT_CMD_SLOTS = CLIENT_MAX_CLIENTS + 1;
constexpr int CLIENT_USERCMD_BACKUP = 256;
constexpr int CLIENT_DEFAULT_PORT = 28004;
constexpr int CLIENT_MAX_CLOCK_STEP = 100;
constexpr int CLIENT_NEVER = -9999;
constexpr int CLIENT_SETUP_DELAY_MS = 1000;
constexpr int CLIENT_EMPTY_DELAY_MS = 500;
constexpr int CLIENT_USERINFO_RETRY_MS = 1000;
constexpr int CLIENT_RCON_REPLY_MS = 10000;
// Packets a client frame takes at most: far above what a server sends in a slow frame, low
// enough that a flood cannot hold the frame.
constexpr int CLIENT_MAX_PACKETS_PER_FRAME = 4096;
constexpr int CLIENT_MAX_PURE_PAKS = 128;
constexpr int CLIENT_MAX_GAMEPAK_CHECKSUMS = 10;

// States of the client's version check.
enum hxUpdateState : int {
    UPDATE_NONE = 0,
    UPDATE_SENT = 1,
    UPDATE_READY = 2,   // a new version was announced
    UPDATE_DLING = 3,
    UPDATE_DONE = 4,
};

// One pak of a server's download list; an entry without url was not offered.
struct hxPakDownload {
    hxStr url;
    hxStr fileName;
    int32_t size = 0;
    int32_t checksum = 0;   // what the client asked for in this place of its request
};

class hxAsyncClient {
public:
    hxAsyncClient();
    ~hxAsyncClient();
    hxAsyncClient(const hxAsyncClient&) = delete;
    hxAsyncClient& operator=(const hxAsyncClient&) = delete;

    // The console commands of the client: connect, reconnect, rcon and the rest; "disconnect" is the session's.
    static void RegisterCommands();

    // ---- connection ----
    void ConnectToServer(const hxNetAddress& address);
    void ConnectToServerText(const char* text);
    void Reconnect();
    // Whether a connect ever stored an address that a reconnect can go back to.
    bool HasServerAddress() const { return serverAddress.type != HX_ADDRESS_BAD; }
    void DisconnectFromServer();
    bool InitPort();
    void ClosePort();
    void FlushPort();
    const char* HandleGuiCommand(const char* command);
    void SetupConnection();
    bool CheckTimeout();
    void KeepAliveDuringLoad();

    // ---- frame and messages ----
    void RunFrame();
    void ProcessMessage(const hxNetAddress& from, hxBitMsg& msg);
    void ProcessUnreliableServerMessage(hxBitMsg& msg);
    void ProcessReliableServerMessages();
    void SendUsercmdsToServer();
    // A relay connection's viewpoint in place of user commands.
    void SendUserOriginToServer(bool force);
    void SendEmptyToServer(bool force, bool mapLoad);
    void SendPingResponseToServer(int time);
    void SendUserInfoToServer();
    void DuplicateUsercmds(int frame, int time);
    void InitGame(int gameInitId, int gameFrame, int gameTime, const hxDict& serverInfo);
    void Clear();

    // ---- out of band ----
    void ConnectionlessMessage(const hxNetAddress& from, hxBitMsg& msg);
    void ProcessChallengeResponseMessage(const hxNetAddress& from, hxBitMsg& msg);
    void ProcessConnectResponseMessage(const hxNetAddress& from, hxBitMsg& msg);
    void ProcessDisconnectMessage(const hxNetAddress& from);
    void ProcessPrintMessage(const hxNetAddress& from, hxBitMsg& msg);
    void ProcessPureServerMessage(const hxNetAddress& from, hxBitMsg& msg);
    void ProcessReliableMessagePure(hxBitMsg& msg);
    bool ProcessPureMessage(hxBitMsg& msg);
    int ComputeDownloadRequestId(const int32_t* checksums, int count, int gamePakChecksum);
    void ProcessInfoResponseMessage(const hxNetAddress& from, hxBitMsg& msg, bool verbose);
    void ProcessServersListMessage(const hxNetAddress& from, hxBitMsg& msg);
    void GetServerInfo(const hxNetAddress& address, bool verbose);
    // The server browser's queries: the LAN broadcast, the master's server and friends lists.
    void GetLANServers();
    void GetNETServers(const char* playerName, const char* clan);
    void GetFriends();
    void ProcessFriendsListMessage(const hxNetAddress& from, hxBitMsg& msg);
    void ListServers();
    void RemoteConsole(const char* command);
    // The message of the day: "motdStats" to the message-of-the-day server (at most once per
    // session, after the usage-statistics question), and its "motdReply".
    void SendMotdRequest();
    void RequestMOTD() { SendMotdRequest(); }
    void ProcessMotdMessage(hxBitMsg& msg);

    // ---- updates and pak downloads (AsyncClientDownload.cpp) ----
    void CheckForUpdate(bool userRequested);
    void ProcessVersionMessage(const hxNetAddress& from, hxBitMsg& msg);
    void SendVersionDownloadReport(int code);
    void ProcessDownloadInfoMessage(const hxNetAddress& from, hxBitMsg& msg);
    // The per-frame step of the version check and the pak downloads.
    void HandleDownloads();
    void SetDownloadCredentials(hxBackgroundDownload& record);
    // The client's one transfer record set for a fresh URL transfer into `file`, waiting to be queued;
    // a negative size limit lets it run to the end.
    hxBackgroundDownload& PrepareUrlDownload(hxFile* file, const hxStr& url, const hxStr& referrer, int sizeLimit);
    int GetUpdateState() const { return downloads != nullptr ? downloads->updateState : UPDATE_NONE; }
    // The version check of a process that never made one; an update download that runs is left
    // alone. The client tests share the one client and each case needs the first check.
    void ResetUpdateCheckForTests();
    bool IsDownloadIdle() const { return downloads == nullptr || downloads->idle; }
    const std::vector<hxPakDownload>& DownloadList() { return Downloads().list; }
    int GetDownloadTotalSize() const { return downloads != nullptr ? downloads->totalSize : 0; }

    // ---- state ----
    bool IsActive() const { return active; }
    int GetState() const { return state; }
    bool IsPortOpen() const { return port.GetPort() != 0; }
    int GetPortNumber() const { return port.GetPort(); }
    hxUdpPort& Port() { return port; }
    const hxMsgChannel& Channel() const { return channel; }
    int GetClientNum() const { return clientNum; }
    int GetClientId() const { return clientId; }
    hxNetAddress GetServerAddress() const { return serverAddress; }
    int GetGameInitId() const { return gameInitId; }
    int GetGameFrame() const { return gameFrame; }
    int GetGameTime() const { return gameTime; }
    int GetSnapshotSequence() const { return snapshotSequence; }
    int GetSnapshotGameFrame() const { return snapshotGameFrame; }
    int GetRealTime() const { return realTime; }
    int GetPredictTime() const { return clientPredictTime; }
    int GetPredictOffset() const { return predictOffset; }
    int GetUserInfoSequence() const { return userInfoSequence; }
    hxUserInterface* NetMenuGui() const { return netMenuGui; }
    const char* GetClientGUID(int n) const { return n >= 0 && n < CLIENT_MAX_CLIENTS ? guids[n] : ""; }
    bool UserInfoValid(int n) const { return n >= 0 && n < CLIENT_MAX_CLIENTS && userInfoValid[n]; }
    const hxUserCmd& UserCmd(int frame, int slot) const {
        return userCmds[frame & (CLIENT_USERCMD_BACKUP - 1)][slot];
    }
    const hxDict& SyncedCVars() { return Dicts().syncedCVars; }
    // Sets the synced variables a server (or a demo of one) names: only those flagged to come
    // from it, and the cheat ones back to their defaults unless "net_allowCheats" is set.
    void ApplySyncedCVars(const hxDict& synced);
    // What the server last got from this client: the server sends a client its own user info
    // only when it corrected it.
    const hxDict& OwnUserInfo() { return Dicts().ownUserInfo; }
    // -1 (or 0 for the ratios and the loss) before the connect answer.
    int GetPrediction() const;
    // Frames run since the client last caught up with its clock.
    int GetPredictedFrames() const { return extraFrameCount; }
    int GetTimeSinceLastPacket() const;
    int GetOutgoingRate() const;
    int GetIncomingRate() const;
    float GetOutgoingCompression() const;
    float GetIncomingCompression() const;
    float GetIncomingPacketLoss() const;
    // Queues a game message (reliable client message 3); false when the queue is full.
    bool SendReliableGameMessage(const hxBitMsg& msg);

    // ---- network demos (AsyncClientDemo.cpp) ----
    // The client's block at the start of a client demo: its state, the command ring of clients
    // 0-31 and the channel's receiving state.
    void WriteDemoState(hxFile* file);
    // Reads that block and plays from it; the demo's game time, or -1 when the block is damaged.
    int ReadDemoState(hxFile* file, bool skipUserCmds);
    void CheckDemoDeclChecksum();
    // Run in place of RunFrame while a demo plays.
    void RunDemoFrame();
    void StoreDemoUsercmd(const hxUserCmd& cmd);
    // The scaled time step since the last frame, at most maximum; added to realTime.
    int AdvanceDemoTime(int maximum);
    bool IsPlayingDemo() const { return demoPlaying; }
    void SetPlayingDemo(bool playing, bool serverDemo, bool timeDemo);

    // ---- relay delay (AsyncClientDemo.cpp) ----
    // A local relay fed by this client shows its viewers the match "net_clientRepeaterDelay"
    // seconds late: server messages wait in a queue while acknowledgements and pings go at once.
    bool InDelayMode() const { return delayMode; }
    bool IsSpooling() const { return spooling; }
    int GetRepeaterDelay() const { return repeaterDelay; }
    int DelayQueueLength() const { return int(delayQueue.size()); }
    // The ack copies a delayed client sends, as they follow the arriving packets.
    int GetAckSnapshotSequence() const { return ackSnapshotSequence; }
    int GetAckGameFrame() const { return ackGameFrame; }

    // The elapsed-milliseconds clock; tests put their own in.
    static int (*clock)();
    // The engine frame time the user-info requests are timed by; tests put their own in.
    static int (*frameTime)();

private:
    // The relay delay: starting it at a snapshot, a packet while it runs, what a queued packet
    // tells at once, and releasing the packets that are due.
    bool StartDelay(const hxBitMsg& msg, int sequence, int frame, int time);
    void ProcessDelayedMessage(hxBitMsg& msg);
    void PeekUnreliableServerMessage(const hxBitMsg& msg);
    void QueueDelayed(const hxBitMsg& msg, int time);
    void PlayDelayQueue(int elapsed);
    void ClearDelay();
    // ReadDemoState's reading; the state stays CS_DISCONNECTED when the block is damaged.
    int ReadDemoBlock(hxFile* file, bool skipUserCmds);
    void UpdateClock(bool residual);
    void QueueReliable(const hxBitMsg& msg);
    void SendWithFragments(const hxBitMsg& msg);
    void ReadUserInfoMessage(hxBitMsg& msg);
    void ReadDropNotice(hxBitMsg& msg);
    void ReadGuids(hxBitMsg& msg);
    void AdjustClocks(int aheadOfServer);
    void RunPredictedFrames();
    hxUserCmd CurrentUserCmd();
    void SetCVarsFromServer(const hxDict& dict, int requiredFlag);
    bool FromRconAddress(const hxNetAddress& from) const;

    // connection
    int state = CS_DISCONNECTED;
    bool active = false;
    bool isRelayConnection = false;
    bool gameLoaded = false;
    hxUdpPort port;
    hxNetAddress serverAddress{};
    int clientId = 0;
    // Grows with every attempt that starts, so a modal prompt can tell whether the player began
    // another one while it was up.
    uint32_t connectAttempts = 0;
    int clientDataChecksum = 0;
    int serverId = 0;
    int serverChallenge = 0;
    int challengeCount = 0;
    hxMsgChannel channel;
    int clientNum = 0;
    hxStr statusText;
    // The connection GUI: its "status" follows statusText while connecting.
    hxUserInterface* netMenuGui = nullptr;
    void SetStatus(const char* text);
    void LookupNetMenuGui();
    // The connection GUI as the session's, answering through this client; a relay connect of a
    // dedicated program has nobody to show it to.
    void ShowNetMenuGui();
    // Where a connection ends for the player: the multiplayer menu under a box with the reason.
    void ShowOverMultiplayerMenu(const char* message, const char* title);
    // Loads the server's map; false when it failed, and the client has then left the server.
    bool LoadServerMap(bool noFadeWipe);
    int downloadRequestId = -1;
    int downloadRequestCount = 0;
    int downloadRequestGamePak = 0;
    int32_t downloadRequestList[CLIENT_MAX_PURE_PAKS] = {};
    char guids[CLIENT_MAX_CLIENTS][12] = {};

    // clocks and frames
    int lastFrameTime = 0;
    int realTime = 0;
    int gameInitId = -1;
    int gameFrame = 0;
    int gameTime = 0;
    int gameTimeResidual = 0;
    int snapshotSequence = 0;
    int snapshotGameFrame = 0;
    int snapshotGameTime = 0;
    int clientPredictTime = 0;
    int predictOffset = 0;
    int lastConnectTime = CLIENT_NEVER;
    int lastEmptyTime = CLIENT_NEVER;
    int lastPacketTime = CLIENT_NEVER;
    int lastSnapshotTime = CLIENT_NEVER;
    int lastUseroriginTime = CLIENT_NEVER;
    float lastUserOrigin[3] = {0.0f, 0.0f, 0.0f};
    int lastFollowedClient = -1;
    int lastIncomingSequence = 0;
    int usercmdPackCount = 0;
    int extraFrameCount = 0;
    int ackSequence = 0;
    int ackGameInitId = -1;
    int ackSnapshotSequence = 0;
    int ackGameFrame = 0;
    hxUserCmd userCmds[CLIENT_USERCMD_BACKUP][CLIENT_CMD_SLOTS] = {};

    // user information
    int userInfoSequence = 0;
    bool userInfoValid[CLIENT_MAX_CLIENTS] = {};
    int userInfoRequestTime[CLIENT_MAX_CLIENTS] = {};
    struct hxClientDicts {
        hxDict syncedCVars;
        hxDict ownUserInfo;   // what the server last got from this client
    };
    // Made on first use and never freed: a static's dictionaries would be destroyed after the
    // base library's string pools.
    hxClientDicts& Dicts() {
        if (dicts == nullptr) dicts = new hxClientDicts;
        return *dicts;
    }
    hxClientDicts* dicts = nullptr;

    // updates and pak downloads
    struct hxClientDownloads {
        int updateState = UPDATE_NONE;
        int updateSentTime = 0;
        bool updateUserRequested = false;
        hxStr updateMessage;
        bool updateDownloadable = false;
        hxStr updateUrl;
        int updateOpensAsUrl = 0;
        hxStr updateFallbackUrl;
        hxFile* updateFile = nullptr;
        bool fetchingSignature = false;   // the update is in; its detached signature is on the way
        hxBackgroundDownload record;   // the download thread's while idle is false
        bool idle = true;
        hxFile* pakFile = nullptr;     // the temporary file of the running pak transfer
        std::vector<hxPakDownload> list;
        int index = 0;
        int totalSize = 0;
        int64_t doneBytes = 0;   // of the paks already saved
        int shownPercent = -1;
        bool progressBoxTried = false;   // the session's progress box is offered once per transfer
    };
    // Made on first use and never freed, like the dictionaries: the download thread may still
    // hold the record when the program ends.
    hxClientDownloads& Downloads() {
        if (downloads == nullptr) downloads = new hxClientDownloads;
        return *downloads;
    }
    void ResetDownloads();
    void StartPakDownload();
    void ShowPakProgressBox();
    void EndPakDownload();
    void EndUpdateDownload();
    hxClientDownloads* downloads = nullptr;

    // relay delay
    struct hxDelayedPacket {
        int time;
        std::vector<uint8_t> bytes;   // the channel's message, reliable part first
    };
    bool delayMode = false;
    bool spooling = false;
    bool replayingDelayed = false;
    int repeaterDelay = 0;
    int delayedGameTime = 0;
    int delayedGameTime2 = 0;
    std::deque<hxDelayedPacket> delayQueue;
    size_t delayQueueBytes = 0;

    // network demo playback
    bool demoPlaying = false;
    bool demoServerSide = false;
    bool demoTimeDemo = false;
    int demoTimeBase = 0;

    // remote console
    hxNetAddress rconAddress{};
    int rconTime = 0;

    // Where the last "motdStats" went: the only sender whose "motdReply" is taken.
    hxNetAddress motdRequestAddress{};
};

extern hxAsyncClient asyncClient;

class hxNetClientRole;
// The client behind the game-facing network interface.
hxNetClientRole& AsyncClientRole();
