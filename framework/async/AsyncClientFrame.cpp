// The client's frame: its clocks, the packets it receives, snapshots handed to the game, the
// predicted game frames, and the messages it sends while connected.
#include "framework/async/AsyncClient.h"

#include "baselib/Lib.h"
#include "baselib/math/Matrix.h"
#include "baselib/msg/BitMsg.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/GameBinding.h"
#include "framework/session/SessionLocal.h"
#include "framework/async/AsyncMessages.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncRelay.h"
#include "framework/async/Demo.h"
#include "framework/async/NetworkSystem.h"
#include "framework/async/ServerBrowser.h"
#include "framework/async/UserCmdCoding.h"
#include "matchmod/Game.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystem.h"
#include "sys/Platform.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

int CVarInteger(const char* name) { return hxLib::cvarService->GetCVarInteger(name); }

// Never less than 1, because callers divide by it and loop by subtracting it; a tic of 0 would
// leave the loop over predictOffset in RunFrame without an end.
int Tic() { return std::max(hxLib::commonService->GetGameTicMsec(), 1); }

// Frames and times come from the server: they wrap rather than overflow.
int Add(int a, int b) { return int(uint32_t(a) + uint32_t(b)); }
int Times(int a, int b) { return int(uint32_t(a) * uint32_t(b)); }

}  // namespace

// Puts every field listed here back to its unconnected value. Both clocks restart at 0, and
// UpdateClock limits the first step after that to CLIENT_MAX_CLOCK_STEP, however large the system
// clock's value is.
void hxAsyncClient::Clear() {
    active = false;
    isRelayConnection = false;
    gameLoaded = false;
    lastFrameTime = realTime = 0;
    clientId = clientDataChecksum = clientNum = 0;
    state = CS_DISCONNECTED;
    clientPredictTime = predictOffset = 0;
    serverId = serverChallenge = 0;
    challengeCount = 0;
    lastIncomingSequence = 0;
    lastConnectTime = lastEmptyTime = lastPacketTime = lastSnapshotTime = lastUseroriginTime = CLIENT_NEVER;
    snapshotSequence = snapshotGameFrame = snapshotGameTime = 0;
    gameFrame = gameTime = gameTimeResidual = 0;
    // Snapshots are dropped unless their id equals gameInitId, so -1 stands for "no game init
    // received yet".
    gameInitId = ackGameInitId = -1;
    std::memset(userCmds, 0, sizeof(userCmds));
    usercmdPackCount = extraFrameCount = 0;
    // With -1 here, ProcessDownloadInfoMessage ignores any download answer, including a late one
    // to a request made before the reset.
    downloadRequestId = -1;
    downloadRequestCount = downloadRequestGamePak = 0;
    std::memset(downloadRequestList, 0, sizeof(downloadRequestList));
    // Empties the pak list. A pak transfer still running is only asked to stop, since the download
    // thread is using its record; its file is closed later, when EndPakDownload finds the list
    // empty. An update download carries on.
    ResetDownloads();
    std::memset(guids, 0, sizeof(guids));
    for (int i = 0; i < CLIENT_MAX_CLIENTS; i++) {
        userInfoRequestTime[i] = 0;
        userInfoValid[i] = true;
    }
    ackSequence = ackSnapshotSequence = ackGameFrame = 0;
    userInfoSequence = 0;
    ClearDelay();
    for (float& value : lastUserOrigin) value = 0.0f;
    lastFollowedClient = -1;
    repeaterDelay = 0;
}

// Starts a map's timeline. The predicted clock and the snapshot clock get the same frame and time,
// so there is nothing to predict until a tic falls due.
void hxAsyncClient::InitGame(int initId, int frame, int time, const hxDict& serverInfo) {
    gameInitId = initId;
    snapshotGameFrame = gameFrame = frame;
    snapshotGameTime = gameTime = time;
    gameTimeResidual = 0;
    // Commands are found by frame number modulo the ring size, so without this the new map's
    // frames could pick up commands left over from the last one.
    std::memset(userCmds, 0, sizeof(userCmds));
    usercmdPackCount = 0;
    userInfoSequence = 0;
    for (int i = 0; i < CLIENT_MAX_CLIENTS; i++) {
        SessionLocal().UserInfo(i).Clear();
        userInfoRequestTime[i] = 0;
        userInfoValid[i] = true;
    }
    // The server forgets this client's user info with each game init (a map change too): the
    // next one sent must be whole, not a delta against what the last map had.
    Dicts().ownUserInfo.Clear();
    SessionLocal().StoreServerInfo(&serverInfo);
    // The game is given the session's own dictionary, not the argument, so StoreServerInfo has to
    // come first.
    if (game != nullptr) game->SetServerInfoDict(&SessionLocal().ServerInfo());
    // The new map's packets are queued on its own timeline, which began the delay ago.
    if (delayMode) delayedGameTime = int(uint32_t(time) + uint32_t(repeaterDelay * 1000));
}

// Adds the time since the last call to realTime and, if asked, to gameTimeResidual. A clock that
// went backwards adds 0 and a long stall adds at most CLIENT_MAX_CLOCK_STEP. lastFrameTime still
// takes the true clock value, so the time cut off is not made up later. realTime is therefore a
// sum of steps and must not be compared with lastFrameTime.
void hxAsyncClient::UpdateClock(bool residual) {
    const int now = clock();
    const int step = std::clamp(now - lastFrameTime, 0, CLIENT_MAX_CLOCK_STEP);
    realTime += step;
    if (residual) gameTimeResidual += step;
    lastFrameTime = now;
}

hxUserCmd hxAsyncClient::CurrentUserCmd() {
    if (usercmdGen == nullptr) return hxUserCmd{};
    return usercmdGen->BuildCommand();
}

// One pass of the client: advance the clock, serve downloads, take packets until a tic is due,
// then act by connection state. Only CS_INGAME gets as far as predicted frames; the earlier states
// set the residual by hand and return.
void hxAsyncClient::RunFrame() {
    if (demoPlaying) {
        RunDemoFrame();
        return;
    }
    if (port.GetPort() == 0) return;
    const int frameStart = realTime;
    UpdateClock(true);
    HandleDownloads();
    const int tic = Tic();

    int extra = 0;
    // Moves whole tics from the offset to the residual. With tic 16, clientPredictTime 10 and
    // predictOffset 45, two passes leave the offset at 13 and add 32 to the residual. Their sum,
    // which decides whether a tic is due, stays the same.
    while (predictOffset >= tic + clientPredictTime) {
        predictOffset -= tic;
        gameTimeResidual += tic;
        extra++;
    }
    if (extra > 0) hxLib::commonService->DeveloperPrintf("running %d extra frames\n", extra);

    // Every packet that has come, then waits until the next tic is due, never longer than a tic.
    // Only the waits are counted against the tic: a slow frame finds many packets queued, and
    // taking a few of them a frame would leave the client further behind the server each frame.
    // The packet count is bounded so that a flood cannot hold the frame forever.
    static uint8_t buffer[MAX_MESSAGE_SIZE];
    for (int waits = 0, packets = 0; waits <= tic + 1 && packets < CLIENT_MAX_PACKETS_PER_FRAME && port.GetPort() != 0;) {
        // With tic 16 and no offset, a residual of 5 waits up to 10 ms. A residual of 15 works out
        // as 0 and is raised to 1, so the loop blocks instead of spinning. A residual of 20 means
        // a tic is already due and the queue is only polled. A strongly negative offset cannot
        // stretch the wait beyond one tic.
        const int due = gameTimeResidual + predictOffset >= tic ? 0 : 1;
        const int wait = std::clamp(tic - gameTimeResidual - predictOffset - 1, due, tic);
        hxNetAddress from;
        int size = 0;
        const bool got = port.ReceivePacketBlocking(from, buffer, size, sizeof(buffer), wait);
        // The time just spent waiting has to enter the residual before the test below, or the loop
        // would not notice that the tic has come due.
        UpdateClock(true);
        if (got) {
            packets++;
            hxBitMsg msg;
            msg.Init(buffer, sizeof(buffer));
            msg.curSize = size;
            msg.BeginReading();
            ProcessMessage(from, msg);
            continue;
        }
        waits++;
        // Reached only after a receive that brought nothing, so a due tic does not cut short the
        // reading of packets already queued.
        if (gameTimeResidual + predictOffset >= tic) break;
        if (Sys_WaitConsoleInput(0)) break;
    }
    if (delayMode) PlayDelayQueue(realTime - frameStart);
    ServerScan().RunFrame();

    switch (state) {
        case CS_DISCONNECTED:
        case CS_CHALLENGING:
        case CS_CONNECTING:
            // Built and dropped: no game frame runs in these states, so there is nothing to store
            // the command in.
            CurrentUserCmd();
            if (state != CS_DISCONNECTED) SetupConnection();
            // One millisecond short of a tic: as soon as the clock moves, the next frame finds a
            // tic due and polls the port without blocking, so an unconnected client is not held up
            // here.
            gameTimeResidual = tic - 1;
            predictOffset = 0;
            return;
        default: break;
    }
    if (CheckTimeout()) return;
    if (state == CS_CONNECTED) {
        CurrentUserCmd();
        SendEmptyToServer(false, false);
        // No game frames run before the first snapshot. Dropping the residual keeps the waiting
        // time from piling up as a burst of tics, and lets the next frame wait almost a full tic
        // for packets.
        gameTimeResidual = 0;
        return;
    }
    if (state != CS_INGAME) return;

    // The modified flag is cleared last, after the server and the game have both been given the
    // values, so one change is sent once and not again on every frame.
    if (cvarSystem != nullptr && (cvarSystem->GetModifiedFlags() & CVF_USER_INFO) != 0) {
        if (game != nullptr) game->ThrottleUserInfoChanges();
        SendUserInfoToServer();
        const hxDict* info = cvarSystem->MoveCVarsToDict(CVF_USER_INFO);
        if (game != nullptr && info != nullptr && clientNum < CLIENT_MAX_CLIENTS) game->SetClientUserInfo(clientNum, info, true);
        cvarSystem->ClearModifiedFlags(CVF_USER_INFO);
    }
    // Counts the game frames run since a tic last fell due. It goes back to zero only when
    // RunPredictedFrames is about to run, and that method adds to it.
    if (gameTimeResidual + predictOffset >= tic) extraFrameCount = 0;
    const bool timed = hxAsyncNetwork::GameFramesTimed();
    const int gameStart = timed ? clock() : 0;
    if (game != nullptr) game->ClientRunMatchFrame();
    RunPredictedFrames();
    if (timed) hxAsyncNetwork::AddGameFrameTime(Sys_MsBetween(gameStart, clock()));
    if (game != nullptr) game->ClientUpdateIcons();
    // The predicted frames only queue their render entities and lights; until this push nothing
    // they made or moved is linked into the world's areas, so the view finds no light.
    if (hxRenderWorld* world = SessionLocal().RenderWorld()) world->PushEntityDefs();
}

// The outer loop moves gameFrame on by each tic due; the inner loop runs the game from
// snapshotGameFrame up to it. A snapshot sets snapshotGameFrame back, so the frames since then are
// run again. With gameFrame 105, a snapshot for frame 100 and one tic due, gameFrame becomes 106
// and the game runs frames 100 to 105.
void hxAsyncClient::RunPredictedFrames() {
    const int tic = Tic();
    int all = 0;
    int fresh = 0;
    // A bounded catch-up: the residual is at most a clock step or the prediction limit.
    for (int guard = 0; gameTimeResidual + predictOffset >= tic && guard < 4096; guard++) {
        // Must come before gameFrame is raised: it stores the player's command in the slot of the
        // current gameFrame, which is the last frame the inner loop then runs.
        SendUsercmdsToServer();
        gameFrame = Add(gameFrame, 1);
        ackGameFrame = Add(ackGameFrame, 1);
        gameTime = Add(gameTime, tic);
        gameTimeResidual -= tic;
        // Besides naming the snapshot's frame, snapshotGameFrame tracks how far the game has been
        // run. Once it has caught up, later passes run only the new frame.
        for (int inner = 0; snapshotGameFrame < gameFrame && inner < 4096; inner++) {
            extraFrameCount++;
            all++;
            // Has to precede ClientRunFrame, which reads this frame's row of commands, so that
            // slots the server sent nothing for are dealt with first.
            DuplicateUsercmds(snapshotGameFrame, snapshotGameTime);
            // True for just one frame of a catch-up: the one that reaches gameFrame when no
            // further tic is due. The residual has already been reduced for this tic, so the test
            // tells whether the outer loop will go round again.
            const bool last = snapshotGameFrame + 1 >= gameFrame && gameTimeResidual + predictOffset < tic;
            if (game != nullptr && SessionLocal().MapRunning()) {
                uint8_t flags[3] = {};
                // The mask picks a ring slot only if CLIENT_USERCMD_BACKUP is a power of two.
                hxGameReturn ret = game->ClientRunFrame(
                    clientNum, userCmds[snapshotGameFrame & (CLIENT_USERCMD_BACKUP - 1)], last, flags);
                // The game fills a fixed array that is read as a string just below; forcing the
                // last byte to zero keeps that read inside the array.
                ret.sessionCommand[sizeof(ret.sessionCommand) - 1] = '\0';
                if (flags[2] != 0) fresh++;
                if (!demoPlaying || CVarInteger("demo_execSessCmd") != 0)
                    hxAsyncNetwork::ExecuteSessionCommand(ret.sessionCommand);
            }
            snapshotGameFrame = Add(snapshotGameFrame, 1);
            snapshotGameTime = Add(snapshotGameTime, tic);
        }
    }
    // Every client frame reports, one that ran no game frame too: a client that stops running
    // frames shows as a line of zeros, not as silence.
    if (CVarInteger("net_debugClient") >= 2) {
        hxLib::commonService->Printf("DC: %d frames: %d new / %d old\n", all, fresh, all - fresh);
    }
    if (game != nullptr && CVarInteger("g_showDebugHud") != 0) {
        game->DebugHudSetInt("old_frames", all - fresh);
        game->DebugHudSetInt("new_frames", fresh);
    }
}

// Goes through every client's slot for the frame together with the slot of the frame before. At
// frame 0 the mask turns -1 into the last slot of the ring. Only a duplicate of this client's own
// command is reported, as it means the local command for that frame was absent.
void hxAsyncClient::DuplicateUsercmds(int frame, int time) {
    const int previous = (frame - 1) & (CLIENT_USERCMD_BACKUP - 1);
    const int current = frame & (CLIENT_USERCMD_BACKUP - 1);
    for (int i = 0; i < CLIENT_MAX_CLIENTS; i++) {
        if (!DuplicateUserCmd(userCmds[previous][i], userCmds[current][i], frame, time) || i != clientNum) continue;
        if (demoPlaying) {
            if (CVarInteger("demo_debug") != 0) hxLib::commonService->Printf("duped self ucmds for frame %d\n", frame);
        } else if (state == CS_INGAME) {
            hxLib::commonService->DeveloperPrintf("duped self ucmds for frame %d\n", frame);
        }
    }
}

void hxAsyncClient::SendWithFragments(const hxBitMsg& msg) {
    // A demo stands in for the server: nothing goes out.
    if (demoPlaying) return;
    channel.SendMessage(port, realTime, msg);
    // The remaining fragments go out at once, not spread over later frames. The bound is the
    // number of fragments in the largest message plus a margin, so a channel that keeps reporting
    // fragments cannot hold the loop.
    for (int i = 0; i < MAX_MESSAGE_SIZE / FRAGMENT_SIZE + 2 && channel.UnsentFragmentsLeft(); i++) {
        hxLib::commonService->DeveloperWarning("fragmentation in client->server traffic!");
        channel.SendNextFragment(port, realTime);
    }
}

// Takes the player's command for gameFrame, stores it for prediction and sends it together with
// earlier ones. A relay viewer plays no part in the game, so it reports its view instead.
void hxAsyncClient::SendUsercmdsToServer() {
    const int tic = Tic();
    hxUserCmd& own = userCmds[gameFrame & (CLIENT_USERCMD_BACKUP - 1)][clientNum];
    if (demoPlaying) {
        // The generator's command is taken and kept aside; the demo supplies the own one.
        userCmds[gameFrame & (CLIENT_USERCMD_BACKUP - 1)][CLIENT_MAX_CLIENTS] = CurrentUserCmd();
        hxUserCmd recorded;
        if (netDemo.GetUserCmd(gameFrame, recorded)) StoreDemoUsercmd(recorded);
        return;
    }
    own = CurrentUserCmd();
    own.gameFrame = gameFrame;
    own.gameTime = gameTime;
    // The instant the command was taken, finer than a tic. The caller has not yet subtracted the
    // tic being run from the residual, so it is taken off here. With gameTime 1600, residual 18,
    // offset 0, 3 ms since the last clock update and tic 16, the result is 1605.
    own.realTime = Add(Add(gameTime, gameTimeResidual + predictOffset), (clock() - lastFrameTime) - tic);
    if (netDemo.State() == DEMO_RECORDING && !(networkRoles.relay != nullptr && networkRoles.relay->IsActive()))
        netDemo.WriteUserCmd(own);
    if (isRelayConnection) {
        SendUserOriginToServer(false);
        return;
    }

    int packed = 0;
    if (CVarInteger("net_LANServer") == 0) {
        // A packing of 3 gives packed 2: two calls only count up and return, and the third sends.
        // The commands held back are not lost, since they stay in the ring and go out in the next
        // message. On a LAN packed stays 0 and every tic sends.
        packed = std::clamp(CVarInteger("net_clientUsercmdPacking"), 1, 8) - 1;
        if (usercmdPackCount < packed) {
            usercmdPackCount++;
            return;
        }
        usercmdPackCount = 0;
    }
    if (CVarInteger("net_verbose") == 2) {
        hxLib::commonService->Printf("sending %d usercmd to server: gameInitId = %d, gameFrame = %d, gameTime = %d\n",
                                     packed, gameInitId, gameFrame, gameTime);
    }
    const int backup = std::clamp(CVarInteger("net_clientUsercmdBackup"), 0, 10);
    // The count travels in four bits.
    const int count = std::min(packed + backup + 1, 15);
    uint8_t buffer[MAX_MESSAGE_SIZE];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    // This message carries the live sequence, init id and snapshot; the other three senders use
    // the ack copies. All four begin with the same fields in the same order, so a change to one
    // header must be made in all.
    msg.WriteBits(lastIncomingSequence, 32);
    msg.WriteBits(gameInitId, 32);
    msg.WriteBits(snapshotSequence, 32);
    msg.WriteBits(CLIENT_UNREL_USER_CMDS, 8);
    msg.WriteBits(gameFrame, 32);
    msg.WriteBits(count, 4);
    msg.WriteBits(packed, 4);
    const hxUserCmd* base = nullptr;
    // Oldest first, each command coded against the one before it; for gameFrame 100 and count 5
    // these are frames 96 to 100. The first has no base, so the message can be decoded without any
    // earlier one. Repeating old commands covers for lost packets.
    for (int k = count - 1; k >= 0; k--) {
        const hxUserCmd& cmd = userCmds[Add(gameFrame, -k) & (CLIENT_USERCMD_BACKUP - 1)][clientNum];
        WriteUserCmdDelta(msg, cmd, base);
        base = &cmd;
    }
    SendWithFragments(msg);
}

// Tells the server what a relay viewer looks at: the number of the client followed, or a free
// view's position. An active repeater reports client 0, and without a game there is a free view at
// the origin.
void hxAsyncClient::SendUserOriginToServer(bool force) {
    int followed = asyncRepeater.IsActive() ? 0 : (game != nullptr ? game->GetFollowedClient() : -1);
    float origin[3] = {0.0f, 0.0f, 0.0f};
    if (followed < 0 || followed >= CLIENT_MAX_CLIENTS) {
        followed = -1;
        hxVec3 view(0.0f, 0.0f, 0.0f);
        hxMat3 axis;
        if (game != nullptr) game->GetPlayerView(&view, &axis);
        origin[0] = view.x;
        origin[1] = view.y;
        origin[2] = view.z;
    }
    // Following a different client is reported at once. A free view, or the same client as before,
    // waits until net_clientUseroriginTime has passed; so does the change from following back to a
    // free view.
    if (CVarInteger("net_LANServer") == 0 && !force &&
        (followed == -1 || followed == lastFollowedClient) &&
        lastFrameTime - lastUseroriginTime < CVarInteger("net_clientUseroriginTime")) {
        return;
    }
    uint8_t buffer[64];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    // ProcessMessage no longer refreshes the ack copies once a delay runs, so they can differ from
    // the live fields, which then belong to what is being played.
    msg.WriteBits(ackSequence, 32);
    msg.WriteBits(ackGameInitId, 32);
    msg.WriteBits(ackSnapshotSequence, 32);
    msg.WriteBits(CLIENT_UNREL_VIEW_ORIGIN, 8);
    msg.WriteBits(ackGameFrame, 32);
    if (followed == -1) {
        msg.WriteBits(0, 1);
        // The raw bits of each float are sent, so the position arrives without rounding.
        for (float value : origin) msg.WriteBits(int32_t(std::bit_cast<uint32_t>(value)), 32);
    } else {
        msg.WriteBits(1, 1);
        // Five bits hold 0 to 31, so this field limits CLIENT_MAX_CLIENTS to 32.
        msg.WriteBits(followed, 5);
    }
    SendWithFragments(msg);
    for (int i = 0; i < 3; i++) lastUserOrigin[i] = origin[i];
    lastFollowedClient = followed;
    lastUseroriginTime = lastFrameTime;
}

// Keeps the connection alive while there is nothing else to send, at most once per
// CLIENT_EMPTY_DELAY_MS unless forced. During a map load a reserved id takes the place of the game
// init id.
void hxAsyncClient::SendEmptyToServer(bool force, bool mapLoad) {
    // A stamp ahead of the clock would make the difference negative and silence these messages
    // until the clock caught up.
    if (lastEmptyTime > lastFrameTime) lastEmptyTime = lastFrameTime;
    if (!force && lastFrameTime - lastEmptyTime < CLIENT_EMPTY_DELAY_MS) return;
    if (CVarInteger("net_verbose") != 0) {
        hxLib::commonService->Printf("sending empty to server, gameInitId = %d\n", mapLoad ? GAME_INIT_ID_MAP_LOAD : ackGameInitId);
    }
    uint8_t buffer[32];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(ackSequence, 32);
    msg.WriteBits(mapLoad ? GAME_INIT_ID_MAP_LOAD : ackGameInitId, 32);
    msg.WriteBits(ackSnapshotSequence, 32);
    msg.WriteBits(CLIENT_UNREL_EMPTY, 8);
    SendWithFragments(msg);
    lastEmptyTime = lastFrameTime;
}

void hxAsyncClient::SendPingResponseToServer(int time) {
    if (CVarInteger("net_verbose") == 2) {
        hxLib::commonService->Printf("sending ping response to server, gameInitId = %d\n", ackGameInitId);
    }
    uint8_t buffer[32];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(ackSequence, 32);
    msg.WriteBits(ackGameInitId, 32);
    msg.WriteBits(ackSnapshotSequence, 32);
    msg.WriteBits(CLIENT_UNREL_PING_REPLY, 8);
    msg.WriteBits(time, 32);
    SendWithFragments(msg);
}

// Sorts a packet by its first 16 bits: -1 marks a connectionless message, anything else must be
// the id of the connected server. Sequenced packets then pass through the channel, or through the
// delay when one is running.
void hxAsyncClient::ProcessMessage(const hxNetAddress& from, hxBitMsg& msg) {
    // Recorded before anything is read or rejected, so the demo also holds packets that the checks
    // below drop.
    if (netDemo.State() == DEMO_RECORDING && msg.readData != nullptr) netDemo.WriteMessage(realTime, msg.readData, msg.curSize);
    if (msg.GetRemainingReadBits() < 16) return;
    const int id = msg.ReadBits(-16);
    if (id == -1) {
        ConnectionlessMessage(from, msg);
        return;
    }
    if (state < CS_CONNECTED) return;
    if (msg.GetRemainingReadBits() < 32) {
        hxLib::commonService->DeveloperPrintf("%s: tiny packet\n", Sys_AddressToText(from));
        return;
    }
    // The id was read as a signed 16-bit number, so serverId is narrowed the same way: 40000 is
    // compared as -25536 on both sides.
    if (!Sys_CompareNetAdrBase(from, channel.GetRemoteAddress()) || id != int16_t(serverId)) {
        hxLib::commonService->DeveloperPrintf("%s: sequenced server packet without connection\n", Sys_AddressToText(from));
        return;
    }
    if (delayMode) {
        ProcessDelayedMessage(msg);
        return;
    }
    int sequence = 0;
    if (!channel.Process(from, realTime, msg, sequence)) return;
    lastIncomingSequence = sequence;
    lastPacketTime = realTime;
    // Reliable messages are handled before the packet's own content, and one of them may end the
    // connection; hence the second look at state before going on.
    ProcessReliableServerMessages();
    if (state < CS_CONNECTED) return;
    ProcessUnreliableServerMessage(msg);
    ackSequence = lastIncomingSequence;
    // A snapshot that started the relay delay set the other copies as the delay keeps them.
    if (delayMode) return;
    ackSnapshotSequence = snapshotSequence;
    ackGameInitId = gameInitId;
    ackGameFrame = gameFrame;
    delayedGameTime = gameTime;
}

void hxAsyncClient::ProcessUnreliableServerMessage(hxBitMsg& msg) {
    const bool verbose = CVarInteger("net_verbose") != 0;
    const int initId = msg.ReadBits(32);
    const int type = msg.ReadBits(8);
    // A negative count of bits left means the message ended before its fields did. The same test
    // follows each group of reads below, so a packet cut short is dropped before its values are
    // used.
    if (msg.GetRemainingReadBits() < 0) return;
    switch (type) {
        case SERVER_UNREL_EMPTY:
            if (verbose) hxLib::commonService->Printf("received empty message from server\n");
            return;
        case SERVER_UNREL_PING: {
            // A delayed client answered it when it arrived.
            if (delayMode) return;
            if (CVarInteger("net_verbose") == 2) hxLib::commonService->Printf("received ping message from server\n");
            const int time = msg.ReadBits(32);
            if (msg.GetRemainingReadBits() >= 0) SendPingResponseToServer(time);
            return;
        }
        case SERVER_UNREL_GAME_INIT: {
            const int frame = msg.ReadBits(32);
            const int time = msg.ReadBits(32);
            hxDict info;
            msg.ReadDictDelta(info, nullptr);
            if (msg.GetRemainingReadBits() < 0) return;
            InitGame(initId, frame, time, info);
            channel.ResetRate();
            if (verbose) {
                hxLib::commonService->Printf("received gameinit, gameInitId = %d, gameFrame = %d, gameTime = %d\n",
                                             gameInitId, gameFrame, gameTime);
            }
            // Silent until the new map has loaded.
            if (soundSystem != nullptr) soundSystem->SetMute(true);
            // A relay link loads the map here too: while its delay holds the server's reload notice
            // back, no reconnect would load it.
            if (asyncRepeater.IsActive()) asyncRepeater.PrepareViewersForMap();
            if (info.GetInt("si_pure") != 0) {
                // The reliable pure list follows; the map loads when it has been checked. Until
                // then the connection screen's box can give up the connect.
                ShowNetMenuGui();
                SessionLocal().MessageBox(MSGBOX_SINGLE_B, "#str_104317", "#str_104318", false, "pure_abort");
            } else {
                SessionLocal().SetGUI(nullptr, nullptr);
                // A map that fails to load leaves the sound world inactive and the repeater
                // untold, so viewers are not informed of a map that is not there.
                if (!LoadServerMap(false)) return;
                if (soundSystem != nullptr) soundSystem->ActivateSoundWorld(true);
                if (asyncRepeater.IsActive()) asyncRepeater.MapLoaded();
            }
            return;
        }
        case SERVER_UNREL_SNAPSHOT: break;
        default:
            hxLib::commonService->Printf("unknown unreliable server message %d\n", type);
            return;
    }

    // A snapshot of another map can still arrive around a map change. Its frame numbers belong to
    // a different timeline and would corrupt the clocks and the command ring.
    if (initId != gameInitId) {
        if (verbose) hxLib::commonService->Printf("ignoring snapshot with != gameInitId\n");
        return;
    }
    const int sequence = msg.ReadBits(32);
    const int frame = msg.ReadBits(32);
    const int time = msg.ReadBits(32);
    const int duplicated = msg.ReadBits(8);
    const int aheadOfServer = msg.ReadBits(-16);
    if (msg.GetRemainingReadBits() < 0) return;
    if (!delayMode && StartDelay(msg, sequence, frame, time)) return;
    if (spooling) {
        hxLib::commonService->DeveloperPrintf("finished spooling %d seconds\n", repeaterDelay);
        spooling = false;
    }
    snapshotSequence = sequence;
    // Sets the game back to the server's frame. The frames from here to gameFrame are run again by
    // RunPredictedFrames at the next due tic, on top of the state read below.
    snapshotGameFrame = frame;
    snapshotGameTime = time;

    if (game != nullptr) {
        if (demoServerSide) game->RepeaterReadServerSnapshot(sequence, frame, time, &msg);
        else if (isRelayConnection) game->ViewerReadSnapshot(sequence, frame, time, aheadOfServer, &msg);
        else game->ClientReadSnapshot(clientNum, sequence, frame, time, duplicated, aheadOfServer, &msg);
    }
    // The other players' recent commands, each against the one read before it in any block.
    {
        const int tic = Tic();
        const hxUserCmd* base = nullptr;
        hxUserCmd last{};
        // Each block is a client number, a count and that many commands. A number outside the
        // client range ends the list.
        for (int blocks = 0; blocks < CLIENT_MAX_CLIENTS && msg.GetRemainingReadBits() >= 8; blocks++) {
            const int n = msg.ReadBits(8);
            if (n < 0 || n >= CLIENT_MAX_CLIENTS) break;
            const int count = msg.ReadBits(8);
            if (count > MAX_USERCMD_RELAY) {
                hxLib::commonService->Error("snapshot %d contains too many user commands for client %d", sequence, n);
                return;
            }
            for (int i = 0; i < count; i++) {
                hxUserCmd cmd;
                if (!ReadUserCmdDelta(msg, cmd, base)) {
                    // Cut short inside its commands, the snapshot leaves the game's stream unreadable.
                    hxLib::commonService->Error("Invalid movement value");
                    return;
                }
                // Commands run upward from the snapshot's frame. For frame 100, count 2 and tic 16
                // they fill frames 100 and 101 with times 1600 and 1616, worked out from the frame
                // number and not from the snapshot's time.
                hxUserCmd& slot = userCmds[Add(frame, i) & (CLIENT_USERCMD_BACKUP - 1)][n];
                slot = cmd;
                slot.gameFrame = Add(frame, i);
                slot.gameTime = slot.realTime = Times(tic, Add(frame, i));
                slot.duplicateCount = 0;
                // Keeps the command as it was decoded, without the local frame and times written
                // to the slot, because the next delta is read against it.
                last = cmd;
                base = &last;
            }
            // Covers the rest of the ring exactly once. Zeroing frame and time stops commands from
            // an earlier lap from passing as ones for these frames.
            for (int i = std::max(count, 0); i < CLIENT_USERCMD_BACKUP; i++) {
                hxUserCmd& slot = userCmds[Add(frame, i) & (CLIENT_USERCMD_BACKUP - 1)][n];
                slot.gameFrame = 0;
                slot.gameTime = 0;
            }
        }
    }

    // The first snapshot only starts the game. There is no prediction to correct yet, so the clock
    // adjustment is left to the next one.
    if (state == CS_CONNECTED) {
        gameTimeResidual = 0;
        state = CS_INGAME;
        if (verbose) {
            hxLib::commonService->Printf("received first snapshot, gameInitId = %d, gameFrame %d gameTime %d\n",
                                         gameInitId, snapshotGameFrame, snapshotGameTime);
        }
        return;
    }
    if (CVarInteger("net_debugClient") >= 2) {
        hxLib::commonService->Printf("Snapshot: Sequence %d, GameFrame %d, GameTime %d\n", sequence, gameFrame, gameTime);
    }
    AdjustClocks(aheadOfServer);
    lastSnapshotTime = realTime;
    if (CVarInteger("net_debugClient") >= 2) hxLib::commonService->Printf("   Predict %d\n", predictOffset);
    if (CVarInteger("net_verbose") == 2) {
        hxLib::commonService->Printf("received snapshot, gameInitId = %d, gameFrame = %d, gameTime = %d\n", gameInitId,
                                     gameFrame, gameTime);
        if (duplicated != 0) {
            hxLib::commonService->Printf("server duplicated %d user commands before snapshot %d\n", duplicated,
                                         sequence);
        }
    }
    // A relay fed by this client (a relay link, or a server demo played to viewers) moves on.
    if (asyncRepeater.IsActive()) asyncRepeater.RunFrame(false);
}

// Steers the client to run clientPredictTime ahead of the server. It jumps the clock when it is
// out of range, moves the target by at most 1 ms a snapshot, and turns the remaining error into
// predictOffset, which makes tics fall due earlier or later.
void hxAsyncClient::AdjustClocks(int aheadOfServer) {
    // A relay's link shows what came, as it came: it predicts nothing.
    if (asyncRepeater.IsActive()) {
        // Moves forward only, so a snapshot for an earlier frame does not turn the relay's clock
        // back.
        if (gameFrame < snapshotGameFrame) {
            gameFrame = snapshotGameFrame;
            gameTime = snapshotGameTime;
        }
        clientPredictTime = predictOffset = 0;
        return;
    }
    const int maxPrediction = CVarInteger("net_clientMaxPrediction");
    const int prediction = CVarInteger("net_clientPrediction");
    // Accepts a lead from 0 to maxPrediction. With a snapshot at 1000 and a limit of 200, a
    // gameTime of 1200 is kept while 1201 or 999 jumps to 1000. The 64-bit sum keeps times near
    // the integer limit from overflowing.
    if (gameTime < snapshotGameTime || int64_t(gameTime) > int64_t(snapshotGameTime) + maxPrediction) {
        gameFrame = snapshotGameFrame;
        gameTime = snapshotGameTime;
        gameTimeResidual = std::clamp(gameTimeResidual, -maxPrediction, maxPrediction);
        predictOffset = std::clamp(predictOffset, -maxPrediction, maxPrediction);
        if (CVarInteger("net_debugClient") != 0) {
            hxLib::commonService->Printf("   Adjusted GameFrame %d, GameTime %d, Residual %d, Predict %d\n", gameFrame,
                                         gameTime, gameTimeResidual, predictOffset);
        }
    }
    if (demoPlaying) {
        clientPredictTime = demoServerSide || isRelayConnection ? CVarInteger("demo_prediction") : 0;
    } else if (isRelayConnection) {
        // A relay's snapshots come a tic apart: within one tic of the target it stays put.
        const int tic = std::max(Tic(), 1);
        // Compares whole tics. With tic 16 and prediction 16, being 20 ms ahead changes nothing,
        // 10 ms raises the target and 32 ms lowers it.
        if (aheadOfServer / tic < prediction / tic) clientPredictTime++;
        else if (aheadOfServer / tic > prediction / tic) clientPredictTime--;
        clientPredictTime = std::clamp(clientPredictTime, prediction, std::max(prediction, maxPrediction));
    } else {
        if (aheadOfServer < prediction) clientPredictTime++;
        else clientPredictTime--;
        // The target never drops below the configured prediction, so a good connection settles
        // there. The inner max keeps the bounds in order when prediction is set above the maximum.
        clientPredictTime = std::clamp(clientPredictTime, prediction, std::max(prediction, maxPrediction));
    }
    const int64_t error = int64_t(gameTime) - clientPredictTime - snapshotGameTime;
    // Corrects about a quarter of the error per snapshot, which avoids a visible jump. An error of
    // 20 ms ahead changes the offset by -6, 20 ms behind by +6, and an error of 0 by -1.
    const int64_t offset = int64_t(predictOffset) + (error < 0 ? 2 : 0) - error / 4 - 1;
    predictOffset = int(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX));
}

// ---- statistics ----

int hxAsyncClient::GetPrediction() const { return state < CS_CONNECTED ? -1 : clientPredictTime; }

// The integer statistics use -1 for "not connected", since 0 is a real reading.
int hxAsyncClient::GetTimeSinceLastPacket() const { return state < CS_CONNECTED ? -1 : realTime - lastPacketTime; }

int hxAsyncClient::GetOutgoingRate() const { return state < CS_CONNECTED ? -1 : channel.GetOutgoingRate(); }

int hxAsyncClient::GetIncomingRate() const { return state < CS_CONNECTED ? -1 : channel.GetIncomingRate(); }

// Unlike the integer statistics, this and the two below return 0 when not connected, which a
// caller cannot tell from a measured 0.
float hxAsyncClient::GetOutgoingCompression() const {
    return state < CS_CONNECTED ? 0.0f : channel.GetOutgoingCompression();
}

float hxAsyncClient::GetIncomingCompression() const {
    return state < CS_CONNECTED ? 0.0f : channel.GetIncomingCompression();
}

float hxAsyncClient::GetIncomingPacketLoss() const {
    return state < CS_CONNECTED ? 0.0f : channel.GetIncomingPacketLoss();
}
