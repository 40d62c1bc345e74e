// The server's port, spawn and frame.
#include "framework/async/AsyncServer.h"

#include "baselib/Lib.h"
#include "baselib/msg/BitMsg.h"
#include "framework/CVar.h"
#include "framework/CVarSystem.h"
#include "framework/Common.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/MsgChannel.h"
#include "sys/Platform.h"

#include <algorithm>

hxAsyncServer asyncServer;

namespace {

hxCVar com_syncGameFrame("com_syncGameFrame", "0", CVF_SYSTEM | CVF_BOOL, "run one game frame per server frame");

}  // namespace

int (*hxAsyncServer::clock)() = [] { return int(Sys_ElapsedMs()); };

hxAsyncServer::hxAsyncServer() : queries(port) {}

bool hxAsyncServer::InitPort() {
    if (port.GetPort() != 0) return true;
    const int wanted = hxLib::cvarService->GetCVarInteger("net_port");
    if (wanted != 0) {
        if (!port.Open(wanted)) {
            hxLib::commonService->Printf("Unable to open server on port %d (net_port)\n", wanted);
            return false;
        }
        return true;
    }
    for (int i = 0; i < SERVER_PORT_COUNT; i++) {
        if (port.Open(SERVER_FIRST_PORT + i)) return true;
    }
    hxLib::commonService->Printf("Unable to open server network port.\n");
    return false;
}

void hxAsyncServer::ClosePort() { port.Close(); }

void hxAsyncServer::Spawn() {
    if (active || !InitPort()) return;
    uint8_t buffer[MAX_MESSAGE_SIZE];
    hxNetAddress from;
    int size = 0;
    for (int i = 0; i < 100000 && port.ReceivePacket(from, buffer, size, sizeof(buffer)); i++) {
    }
    if (hxLib::cvarService->GetCVarInteger("net_allowCheats") == 0 && cvarSystem != nullptr)
        cvarSystem->ResetFlaggedCVars(CVF_CHEAT);
    gameFrame = gameTime = gameTimeResidual = 0;
    hxLib::commonService->Printf("Server spawned on port %i.\n", port.GetPort());
    queries.ClearChallenges();
    serverId = clock() & 0x7FFF;
    queries.serverId = serverId;
    active = true;
    serverAddress = Sys_LocalAddress(0);
    serverAddress.port = uint16_t(port.GetPort());
    realTime = clock();
    ExecuteMapChange();
    hxAsyncNetwork::serverActive = true;
}

void hxAsyncServer::Kill() {
    if (!active) return;
    active = false;
    queries.mapRunning = false;
    hxAsyncNetwork::serverActive = false;
}

void hxAsyncServer::ExecuteMapChange() {
    // The server information the answers carry: the server-info variables as they are now.
    queries.serverInfo.Clear();
    if (cvarSystem != nullptr) {
        const hxDict* info = cvarSystem->MoveCVarsToDict(CVF_SERVER_INFO);
        if (info != nullptr) queries.serverInfo = *info;
    }
    serverTime = 0;
    queries.serverTime = 0;
    gameInitId ^= clock();
    gameFrame = gameTime = gameTimeResidual = 0;
    queries.mapRunning = true;
}

int hxAsyncServer::UpdateTime() {
    const int now = clock();
    const int step = std::clamp(now - realTime, 0, SERVER_MAX_CLOCK_STEP);
    serverTime += step;
    queries.serverTime = serverTime;
    realTime = now;
    return step;
}

void hxAsyncServer::ProcessConnectionlessOnly() {
    uint8_t buffer[MAX_MESSAGE_SIZE];
    hxNetAddress from;
    int size = 0;
    for (int i = 0; i < 1024 && port.ReceivePacket(from, buffer, size, sizeof(buffer)); i++) {
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.curSize = size;
        msg.BeginReading();
        if (size >= 2 && msg.ReadBits(-16) == -1) queries.ProcessConnectionlessMessage(from, msg, realTime);
    }
}

bool hxAsyncServer::ProcessMessage(const hxNetAddress& from, hxBitMsg& msg) {
    if (msg.curSize < 2) return false;
    const int id = msg.ReadBits(-16);
    if (id == -1) return queries.ProcessConnectionlessMessage(from, msg, realTime);
    // A connected-mode packet: no slot exists for anybody yet.
    uint8_t buffer[32];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    out.WriteBits(-1, -16);
    out.WriteString("disconnect");
    port.SendPacket(from, buffer, out.curSize);
    return false;
}

void hxAsyncServer::RunFrame() {
    const int msec = UpdateTime();
    if (port.GetPort() == 0) return;
    if (!active) {
        ProcessConnectionlessOnly();
        return;
    }
    const int tic = std::max(hxLib::commonService->GetGameTicMsec(), 1);
    gameTimeResidual += msec;
    static uint8_t buffer[MAX_MESSAGE_SIZE];
    // Packets as they come while waiting for the next tic; a typed console line is looked at
    // between waits of at most a few milliseconds.
    // At most a tic's worth of waits, however the clock behaves.
    for (int rounds = 0; rounds <= tic; rounds++) {
        const int wait = std::clamp(tic - gameTimeResidual - 1, 0, 5);
        hxNetAddress from;
        int size = 0;
        const bool got = port.ReceivePacketBlocking(from, buffer, size, sizeof(buffer), wait);
        gameTimeResidual += UpdateTime();
        if (got) {
            hxBitMsg msg;
            msg.Init(buffer, sizeof(buffer));
            msg.curSize = size;
            msg.BeginReading();
            if (ProcessMessage(from, msg)) return;
        }
        if (!got && gameTimeResidual >= tic) break;
        if (!got && Sys_WaitConsoleInput(0)) break;
    }
    if (serverTime > SERVER_MAP_RESTART_TIME) {
        ExecuteMapChange();
        return;
    }
    if (com_syncGameFrame.BoolValue()) gameTimeResidual = tic;
    while (gameTimeResidual >= tic) {
        gameFrame++;
        gameTime += tic;
        gameTimeResidual -= tic;
    }
}
