// Arbitrary connected-mode messages into the client's ProcessMessage while it is connected. The
// first byte picks the header (the current or a stale game initialisation number) and the
// length of the reliable part; the rest becomes the reliable messages and the unreliable part
// of one channel message, as the server's channel would send it, to a client that has just
// connected.
#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/async/AsyncClient.h"
#include "framework/async/AsyncNetwork.h"
#include "fuzz/support/FuzzChannel.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestFileSystem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

constexpr int SERVER_ID = 0x2345;
constexpr int GAME_INIT_ID = 777;
// The server is the discard port of the loopback: what the client sends goes nowhere.
hxNetAddress serverAddress{};

hxMsgChannel* channel = nullptr;
hxUdpPort* serverPort = nullptr;

void OutOfBand(const char* command, void (*fill)(hxBitMsg&)) {
    FuzzOutOfBand(command, fill, [](hxBitMsg& msg) { asyncClient.ProcessMessage(serverAddress, msg); });
}

void Connect() {
    asyncClient.ConnectToServer(serverAddress);
    OutOfBand("challengeResponse", [](hxBitMsg& m) {
        m.WriteBits(99, 32);
        m.WriteBits(SERVER_ID, -16);
        m.WriteString(hxLib::cvarService->GetCVarString("fs_game_base"));
        m.WriteString(hxLib::cvarService->GetCVarString("fs_game"));
    });
    OutOfBand("connectResponse", [](hxBitMsg& m) {
        m.WriteBits(0, 32);
        m.WriteBits(GAME_INIT_ID, 32);
        m.WriteBits(100, 32);
        m.WriteBits(1600, 32);
        hxDict info;
        info.Set("si_map", "fuzzroom");
        m.WriteDictDelta(info, nullptr);
    });
    hxNetAddress clientAddress{};
    Sys_TextToAddress("127.0.0.1", clientAddress, false);
    clientAddress.port = uint16_t(asyncClient.GetPortNumber());
    channel->Init(clientAddress, SERVER_ID);
}

void Start() {
    FuzzStartLibrary();
    cmdSystem->Init();
    cvarSystem->Init();
    hxLib::cvarService = cvarSystem;
    hxCVar::RegisterStaticVars();
    cvarSystem->SetCVarString("net_ip", "127.0.0.1");
    fileSystem = &TestFileSystem();
    Sys_TextToAddress("127.0.0.1:9", serverAddress, false);
    hxMsgChannel::demoPacketWriter = FuzzCapturePacket;
    serverPort = new hxUdpPort;
    channel = new hxMsgChannel;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        Start();
    }
    if (size < 1 || size > 8000) return 0;
    try {
        // Each input meets a fresh connection, its reliable messages numbered from the first.
        Connect();
        if (asyncClient.GetState() < CS_CONNECTED) return 0;
        const size_t reliableLength = std::min<size_t>(size - 1, size_t(data[0] >> 1) * 4);
        FuzzQueueReliable(*channel, data + 1, reliableLength);
        static uint8_t buffer[MAX_MESSAGE_SIZE];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        msg.WriteBits((data[0] & 1) != 0 ? asyncClient.GetGameInitId() : GAME_INIT_ID ^ 1, 32);
        msg.WriteData(data + 1 + reliableLength, int(size - 1 - reliableLength));
        hxBitMsg in;
        if (!FuzzChannelPacket(*channel, *serverPort, msg, in)) return 0;
        asyncClient.ProcessMessage(serverAddress, in);
    } catch (const hxException&) {
        asyncClient.DisconnectFromServer();
    }
    return 0;
}
