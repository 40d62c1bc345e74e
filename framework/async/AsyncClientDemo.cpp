// The client's part in network demos: the state block a client demo starts from, and the frame
// that reads packets and the client's own commands from a demo in place of the port.
#include "framework/async/AsyncClient.h"

#include "baselib/Lib.h"
#include "baselib/msg/BitMsg.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "framework/GameBinding.h"
#include "framework/session/Session.h"
#include "framework/session/SessionLocal.h"
#include "framework/async/AsyncMessages.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncRelay.h"
#include "framework/async/Demo.h"
#include "framework/async/NetworkSystem.h"
#include "matchmod/Game.h"
#include "renderer/world/RenderWorld.h"
#include "sys/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The value is kept between 0.01 and 100, so played time keeps moving forward and is never divided
// or stopped by a zero. AdvanceDemoTime watches its modified flag to start a new time base.
hxCVar demo_scale("demo_scale", "1.0", 0x500C, "speed scaling of demo replays", 0.01f, 100.0f);

// Held to at least 1 because the tic is a divisor in PeekUnreliableServerMessage and the step of
// the predictOffset loop in RunDemoFrame, which would not shrink with a tic of 0.
int Tic() { return std::max(hxLib::commonService->GetGameTicMsec(), 1); }

bool RelayActive() { return networkRoles.relay != nullptr && networkRoles.relay->IsActive(); }

void WriteCmd(hxFile* file, const hxUserCmd& cmd) { hxDemo::WriteUserCmdRecord(file, cmd); }

// One ring record as the demo block stores it: the 29-byte user-command record.
bool ReadCmd(hxFile* file, hxUserCmd& cmd) {
    uint8_t bytes[DEMO_USERCMD_RECORD_SIZE];
    // A short read leaves cmd untouched and makes ReadDemoBlock refuse the whole block.
    if (file->Read(bytes, int(sizeof(bytes))) != int(sizeof(bytes))) return false;
    // The frame number is stored low byte first and put together by shifts, so the host's byte
    // order does not matter: 2C 01 00 00 gives 300. The other fields follow from byte 4.
    cmd.gameFrame =
        int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
    hxDemo::UnpackUserCmdFields(bytes + 4, cmd);
    return true;
}

// As in a live frame: the played snapshots and predicted frames only queue their render entities
// and lights, and nothing is linked into the world's areas (nor a light's material derived) until
// the push, so without it the view finds an empty world.
void PushDemoFrameDefs() {
    if (hxRenderWorld* world = SessionLocal().RenderWorld()) world->PushEntityDefs();
}

}  // namespace

// Stopping clears the two mode flags whatever the caller passes, and leaves the client
// disconnected with its channel shut down. Starting sets flags alone; the connection state comes
// from ReadDemoState.
void hxAsyncClient::SetPlayingDemo(bool playing, bool serverDemo, bool timeDemo) {
    demoPlaying = playing;
    demoServerSide = playing && serverDemo;
    demoTimeDemo = playing && timeDemo;
    if (!playing) {
        active = false;
        state = CS_DISCONNECTED;
        channel.Shutdown();
    }
}

// The order and widths here are the format: ReadDemoBlock reads seven words, the address, the
// port, ten words, the command ring and the channel state in this same sequence. A change to one
// needs the same change in the other.
void hxAsyncClient::WriteDemoState(hxFile* file) {
    file->WriteInt(clientDataChecksum);
    file->WriteInt(realTime);
    file->WriteInt(clientId);
    file->WriteInt(clientNum);
    file->WriteInt(predictOffset);
    file->WriteInt(lastConnectTime);
    file->WriteInt(int32_t(serverAddress.type));
    for (uint8_t octet : serverAddress.ip) file->WriteUnsignedChar(octet);
    file->WriteUnsignedShort(serverAddress.port);
    for (int value : {serverId, serverChallenge, lastIncomingSequence, snapshotSequence, snapshotGameFrame,
                      snapshotGameTime, gameInitId, gameFrame, gameTime, gameTimeResidual}) {
        file->WriteInt(value);
    }
    // Stored client by client, all 256 frames of client 0 before client 1, although the array is
    // indexed by frame first. The relay's slot 32 is not written.
    for (int client = 0; client < CLIENT_MAX_CLIENTS; client++) {
        for (int frame = 0; frame < CLIENT_USERCMD_BACKUP; frame++) WriteCmd(file, userCmds[frame][client]);
    }
    channel.WriteState(file);
}

int hxAsyncClient::ReadDemoState(hxFile* file, bool skipUserCmds) {
    const int gameTimeRead = ReadDemoBlock(file, skipUserCmds);
    // The state is tested as well because -1 could also be a game time read from an intact block.
    // ReadDemoBlock sets CS_INGAME just when everything was read, so any other state means
    // failure, and its early active = true is undone here.
    if (gameTimeRead == -1 && state != CS_INGAME) {
        active = false;
        channel.Shutdown();
    }
    return gameTimeRead;
}

int hxAsyncClient::ReadDemoBlock(hxFile* file, bool skipUserCmds) {
    active = true;
    state = CS_DISCONNECTED;
    lastPacketTime = CLIENT_NEVER;
    demoTimeBase = 0;
    clientPredictTime = 0;

    // Fixed fields go into locals first, so a block cut short before the channel state does not
    // leave a mix of old and new connection values. The command ring is the exception: it is
    // filled in place.
    int32_t words[7] = {};
    for (int32_t& word : words) {
        if (file->ReadInt(word) != 4) return -1;
    }
    hxNetAddress address{};
    for (uint8_t& octet : address.ip) {
        if (file->ReadUnsignedChar(octet) != 1) return -1;
    }
    if (file->ReadUnsignedShort(address.port) != 2) return -1;
    // A client number outside the 32 players and the relay's slot does not come from a recorder.
    if (words[3] < 0 || words[3] > CLIENT_MAX_CLIENTS || words[6] < HX_ADDRESS_BAD || words[6] > HX_ADDRESS_BOT) {
        hxLib::commonService->Printf("demo client block names client %d, address type %d: refused\n", words[3], words[6]);
        return -1;
    }
    address.type = hxNetAddressType(words[6]);
    int32_t rest[10] = {};
    for (int32_t& word : rest) {
        if (file->ReadInt(word) != 4) return -1;
    }
    // The flag leaves out the reads and does not seek past any bytes, so it suits a block in which
    // the channel state follows the ten words directly.
    if (!skipUserCmds) {
        for (int client = 0; client < CLIENT_MAX_CLIENTS; client++) {
            for (int frame = 0; frame < CLIENT_USERCMD_BACKUP; frame++) {
                if (!ReadCmd(file, userCmds[frame][client])) return -1;
            }
        }
    }
    clientDataChecksum = words[0];
    realTime = words[1];
    clientId = words[2];
    clientNum = words[3];
    predictOffset = words[4];
    lastConnectTime = words[5];
    serverAddress = address;
    serverId = rest[0];
    serverChallenge = rest[1];
    lastIncomingSequence = rest[2];
    snapshotSequence = rest[3];
    snapshotGameFrame = rest[4];
    snapshotGameTime = rest[5];
    gameInitId = rest[6];
    gameFrame = rest[7];
    gameTime = rest[8];
    gameTimeResidual = rest[9];
    // The acknowledgement copies are not part of the block; they start level with the restored
    // position.
    ackGameInitId = gameInitId;
    ackGameFrame = gameFrame;
    ackSequence = lastIncomingSequence;
    ackSnapshotSequence = snapshotSequence;

    // Needs the address and client id restored above. ReadState then continues in the file right
    // behind the ring.
    channel.Init(serverAddress, clientId);
    if (!channel.ReadState(file)) return -1;
    state = CS_INGAME;
    // With a time base of 0 the scaled clock can be far from the real one. This call moves
    // lastFrameTime onto the scaled clock: at speed 2 and clock 5000 it becomes 10000, while
    // realTime gains no more than 100.
    lastFrameTime = clock();
    AdvanceDemoTime(CLIENT_MAX_CLOCK_STEP);
    isRelayConnection = clientNum == CLIENT_MAX_CLIENTS;
    if (game != nullptr) game->SetRepeaterState(RelayActive(), isRelayConnection);
    return gameTime;
}

// Compares with the checksum ReadDemoBlock restored, so it has to run after it. A difference gives
// a developer warning and playback goes on; without a declaration manager the current value counts
// as 0.
void hxAsyncClient::CheckDemoDeclChecksum() {
    const int now = declManager != nullptr ? int(declManager->GetChecksum()) : 0;
    if (now != clientDataChecksum) {
        hxLib::commonService->DeveloperWarning(
            "decl checksum at time of recording ( 0x%x ) and at playback time don't match ( 0x%x )",
            unsigned(clientDataChecksum), unsigned(now));
    }
}

int hxAsyncClient::AdvanceDemoTime(int maximum) {
    const int now = clock();
    if (demo_scale.IsModified()) {
        // A new speed starts from here: the time played so far stays as it is.
        demoTimeBase = now;
        lastFrameTime = now;
        demo_scale.ClearModified();
    }
    // Time since the base is stretched, the base itself is not. At speed 2 with base 1000, clock
    // 1050 gives 1100, a step of 100 if the last call ended at 1000.
    const double scaled = double(now - demoTimeBase) * double(demo_scale.FloatValue()) + double(demoTimeBase);
    // The product can leave the int range at high speeds, and converting such a double to int
    // would be undefined, hence the clamp.
    const int scaledTime = int(std::clamp(std::floor(scaled), -2147483648.0, 2147483647.0));
    const int step = int(uint32_t(scaledTime) - uint32_t(lastFrameTime));
    // Moved to the full scaled time even when the step is cut, so the excess is dropped and not
    // caught up later: a step of 250 with a maximum of 100 advances realTime by 100 and forgets
    // 150.
    lastFrameTime = scaledTime;
    if (step < 0) return 0;
    const int taken = std::min(step, maximum);
    realTime = int(uint32_t(realTime) + uint32_t(taken));
    return taken;
}

void hxAsyncClient::StoreDemoUsercmd(const hxUserCmd& cmd) {
    if (clientNum < 0 || clientNum >= CLIENT_CMD_SLOTS) return;
    // The mask wraps the frame into the 256-entry ring: frame 300 lands in entry 44 and replaces
    // what frame 44 left there. Slot 32 is accepted for a relay connection.
    userCmds[cmd.gameFrame & (CLIENT_USERCMD_BACKUP - 1)][clientNum] = cmd;
}

void hxAsyncClient::RunDemoFrame() {
    const int tic = Tic();
    static uint8_t buffer[MAX_MESSAGE_SIZE];
    // Plays messages until PlayMessage has none left for this time. Each one goes through
    // ProcessMessage as if the server had just sent it, so it can end the demo or the connection;
    // callers check the state again afterwards.
    auto playDue = [&](int now, int lookahead) {
        int size = 0;
        while (netDemo.State() == DEMO_PLAYING && netDemo.PlayMessage(now, buffer, size, sizeof(buffer), lookahead)) {
            hxBitMsg msg;
            msg.Init(buffer, sizeof(buffer));
            msg.curSize = size;
            msg.BeginReading();
            ProcessMessage(serverAddress, msg);
            // The clock is read after each message so that a slow one, such as a map load, adds at
            // most 100 ms. A time demo leaves the clock out.
            if (!demoTimeDemo) gameTimeResidual += AdvanceDemoTime(CLIENT_MAX_CLOCK_STEP);
            now = realTime;
        }
    };

    if (demoTimeDemo) {
        // As fast as it goes: one tic per frame, whatever the clock says.
        realTime += tic;
        playDue(realTime, 0);
        if (!demoPlaying || netDemo.State() != DEMO_PLAYING || state != CS_INGAME) return;
        if (game != nullptr) game->ClientRunMatchFrame();
        // Exactly one tic of residual and no offset, so each call has one tic to run, however long
        // the last one took.
        gameTimeResidual = tic;
        predictOffset = 0;
        RunPredictedFrames();
        if (game != nullptr) game->ClientUpdateIcons();
        PushDemoFrameDefs();
        return;
    }

    gameTimeResidual += AdvanceDemoTime(CLIENT_MAX_CLOCK_STEP);
    int extra = 0;
    // Moves whole tics from the offset to the residual without changing their sum. With a tic of
    // 16, clientPredictTime 0 and an offset of 40, two rounds leave 8 and add 32. The offset can
    // come from the demo file, so the count is capped.
    while (predictOffset >= tic + clientPredictTime && extra < 4096) {
        predictOffset -= tic;
        gameTimeResidual += tic;
        extra++;
    }
    playDue(realTime, tic - 1);
    // Waits for the next tic as a live client waits at its port: a frame that runs no game frame
    // only draws again, and unthrottled redraws swamp a software renderer.
    for (int waits = 0; waits <= tic + 1 && gameTimeResidual + predictOffset < tic; waits++) {
        if (!demoPlaying || netDemo.State() != DEMO_PLAYING || Sys_WaitConsoleInput(0)) break;
        // Sleeps one millisecond short of the need: tic 16 and residual 3 give 12. At a low
        // demo_scale the residual grows slowly, and the limit of tic + 2 waits then ends the loop
        // without a full tic.
        Sys_SleepMs(std::clamp(tic - gameTimeResidual - predictOffset - 1, 1, tic));
        gameTimeResidual += AdvanceDemoTime(CLIENT_MAX_CLOCK_STEP);
        playDue(realTime, tic - 1);
    }
    if (!demoPlaying || netDemo.State() != DEMO_PLAYING) return;
    if (state != CS_INGAME) return;
    // Reset just when a whole tic is due; a frame that merely redraws keeps the count.
    if (gameTimeResidual + predictOffset >= tic) extraFrameCount = 0;
    if (game != nullptr) game->ClientRunMatchFrame();
    RunPredictedFrames();
    if (game != nullptr) game->ClientUpdateIcons();
    PushDemoFrameDefs();
}

// =============================================================================================
// Relay delay
// =============================================================================================

namespace {

hxCVar net_clientRepeaterDelay("net_clientRepeaterDelay", "0", 0x500A,
                               "seconds a relay fed by this client shows the match late to its viewers");

// A delay's queue holds at most this much; a relay that falls further behind loses packets.
constexpr size_t DELAY_QUEUE_MAX_BYTES = size_t(8) << 20;

int CVarInteger(const char* name) { return hxLib::cvarService->GetCVarInteger(name); }

}  // namespace

// Waiting packets are thrown away unplayed. repeaterDelay is a setting and stays.
void hxAsyncClient::ClearDelay() {
    delayMode = false;
    spooling = false;
    replayingDelayed = false;
    delayQueue.clear();
    delayQueueBytes = 0;
    delayedGameTime = delayedGameTime2 = 0;
}

// Returns true when the delay began and the message was put in the queue, to be played when due.
// Refused while a delay runs or a queued packet is being replayed, without an active relay, with a
// delay under one second, and in demos.
bool hxAsyncClient::StartDelay(const hxBitMsg& msg, int sequence, int frame, int time) {
    if (delayMode || replayingDelayed || !RelayActive() || repeaterDelay < 1 || demoPlaying) return false;
    delayMode = true;
    spooling = true;
    delayedGameTime = time;
    delayedGameTime2 = time;
    // The game is put one tic before the snapshot: frame 100 at time 1600 with a tic of 16 gives
    // 99 and 1584.
    gameFrame = frame - 1;
    gameTime = time - Tic();
    ackSnapshotSequence = sequence;
    ackGameInitId = gameInitId;
    ackGameFrame = frame;
    QueueDelayed(msg, delayedGameTime);
    asyncRepeater.RunFrame(true);
    return true;
}

void hxAsyncClient::QueueDelayed(const hxBitMsg& msg, int time) {
    if (msg.readData == nullptr || msg.curSize <= 0) return;
    if (delayQueueBytes + size_t(msg.curSize) > DELAY_QUEUE_MAX_BYTES) {
        hxLib::commonService->DeveloperWarning("relay delay queue is full: a server packet is lost");
        return;
    }
    // Copies from the start of the buffer, not from the read position, so the reliable part is
    // still there for PlayDelayQueue even when the channel has already read past it.
    delayQueue.push_back({time, std::vector<uint8_t>(msg.readData, msg.readData + msg.curSize)});
    delayQueueBytes += size_t(msg.curSize);
}

void hxAsyncClient::ProcessDelayedMessage(hxBitMsg& msg) {
    int sequence = 0;
    // Only the sequence and the acknowledgements now: the server hears back at once, the rest
    // waits until the delay has passed.
    if (!channel.ProcessAcknowledgeOnly(serverAddress, realTime, msg, sequence)) return;
    ackSequence = sequence;
    lastIncomingSequence = sequence;
    // The channel left the message at its unreliable part.
    const hxBitMsg peek = msg;
    // Has to come before the queueing: it moves the delayed clocks to this packet's time, which is
    // then the packet's stamp. It reads from its own copy.
    PeekUnreliableServerMessage(peek);
    // Two clocks are kept because a new game can be announced while the old one is still being
    // shown late. Until the queued initialisation is replayed the two ids differ, and packets are
    // stamped on the second clock.
    QueueDelayed(msg, ackGameInitId == gameInitId ? delayedGameTime : delayedGameTime2);
    lastPacketTime = realTime;
}

void hxAsyncClient::PeekUnreliableServerMessage(const hxBitMsg& constMsg) {
    hxBitMsg msg = constMsg;
    const int initId = msg.ReadBits(32);
    const int type = msg.ReadBits(8);
    if (msg.GetRemainingReadBits() < 0) return;
    switch (type) {
        case SERVER_UNREL_EMPTY: return;
        case SERVER_UNREL_PING: {
            if (CVarInteger("net_verbose") == 2) hxLib::commonService->Printf("received ping message from server\n");
            const int time = msg.ReadBits(32);
            // Answered now, since a reply held in the queue would make the server measure the
            // delay as ping.
            if (msg.GetRemainingReadBits() >= 0) SendPingResponseToServer(time);
            return;
        }
        case SERVER_UNREL_GAME_INIT: {
            const int frame = msg.ReadBits(32);
            const int time = msg.ReadBits(32);
            if (msg.GetRemainingReadBits() < 0) return;
            ackGameInitId = initId;
            ackGameFrame = frame;
            delayedGameTime2 = time;
            return;
        }
        case SERVER_UNREL_SNAPSHOT: break;
        default:
            hxLib::commonService->Printf("unknown unreliable server message %d\n", type);
            return;
    }
    // Such a snapshot is not acknowledged, but ProcessDelayedMessage still queues it.
    if (initId != ackGameInitId) {
        if (CVarInteger("net_verbose") != 0) hxLib::commonService->Printf("ignoring snapshot with != gameInitId\n");
        return;
    }
    const int sequence = msg.ReadBits(32);
    const int frame = msg.ReadBits(32);
    const int time = msg.ReadBits(32);
    if (msg.GetRemainingReadBits() < 0) return;
    ackSnapshotSequence = sequence;
    // Within one game the acknowledged frame does not go back; a game initialisation sets it
    // outright.
    if (ackGameFrame < frame) ackGameFrame = frame;
    if (initId == gameInitId) delayedGameTime = time;
    else delayedGameTime2 = time;
    predictOffset = 0;
    if (spooling && gameLoaded) {
        const int delayMs = repeaterDelay * 1000;
        // Positive while the game is less than the full delay behind the newest snapshot. With a
        // delay of 10 s, game time 50000 and newest 55000 it is 5000, and the snapshot time is set
        // to 45000 for this run.
        const int ahead = delayMs + gameTime - delayedGameTime;
        if (ahead > 0) {
            // The game and the relay catch up to the delayed time, then go back to where the
            // client stands.
            const int savedFrame = snapshotGameFrame, savedTime = snapshotGameTime;
            snapshotGameTime = delayedGameTime - delayMs;
            snapshotGameFrame = snapshotGameTime / Tic();
            if (game != nullptr) game->ClientRunMatchFrame();
            asyncRepeater.RunFrame(true);
            snapshotGameFrame = savedFrame;
            snapshotGameTime = savedTime;
        }
    }
}

void hxAsyncClient::PlayDelayQueue(int elapsed) {
    // The clocks also run on between snapshots, so queued packets come due when the server is
    // quiet. Negative steps count as 0, and unsigned sums wrap without signed overflow.
    delayedGameTime = int(uint32_t(delayedGameTime) + uint32_t(std::max(elapsed, 0)));
    delayedGameTime2 = int(uint32_t(delayedGameTime2) + uint32_t(std::max(elapsed, 0)));
    // Taken again for each packet: a replayed game initialisation moves the timeline.
    const auto isDue = [this](int time) {
        // With a clock of 60000 and a delay of 10 s the limit is 50000: a packet stamped 49984 is
        // due, one stamped 50016 waits. The signed difference keeps this right across a wrap.
        const uint32_t due = uint32_t(delayedGameTime) - uint32_t(repeaterDelay * 1000);
        return int32_t(uint32_t(time) - due) <= 0;
    };
    while (!delayQueue.empty() && isDue(delayQueue.front().time) && state >= CS_CONNECTED) {
        // Taken out of the queue before it is processed, because the message reads from these
        // bytes and handling it may change the queue.
        hxDelayedPacket packet = std::move(delayQueue.front());
        delayQueue.pop_front();
        delayQueueBytes -= packet.bytes.size();
        hxBitMsg msg;
        msg.Init(packet.bytes.data(), int(packet.bytes.size()));
        msg.curSize = int(packet.bytes.size());
        msg.BeginReading();
        // A packet the channel cannot read is skipped.
        if (!channel.ReadReliableMessages(msg, true)) continue;
        // Keeps StartDelay from putting a replayed snapshot back into the queue.
        replayingDelayed = true;
        ProcessReliableServerMessages();
        // The reliable part goes first and may disconnect the client; the rest of the packet is
        // then dropped, and the loop ends on the same state test.
        if (state >= CS_CONNECTED) ProcessUnreliableServerMessage(msg);
        replayingDelayed = false;
    }
    // A delay set to 0 does not end the mode at once: the waiting packets are played in order
    // first.
    if (delayQueue.empty() && repeaterDelay == 0) {
        delayMode = false;
        spooling = false;
    }
}
