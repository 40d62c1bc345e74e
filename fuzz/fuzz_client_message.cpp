// Arbitrary connected-mode messages into the client's ProcessMessage while it is connected. The
// first byte picks the header (the current or a stale game initialisation number) and the
// length of the reliable part; the rest becomes the reliable messages and the unreliable part
// of one channel message, as the server's channel would send it, to a client that has just
// connected.
#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "framework/CVar.h"
#include "framework/CVarSystem.h"
#include "framework/CmdSystem.h"
#include "framework/FileSystem.h"
#include "framework/async/AsyncClient.h"
#include "framework/async/AsyncNetwork.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/OutOfBand.h"
#include "tests/support/TestFileSystem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int SERVER_ID = 0x2345;
constexpr int GAME_INIT_ID = 777;
// The server is the discard port of the loopback: what the client sends goes nowhere.
hxNetAddress serverAddress{};

std::vector<uint8_t> packetBytes;

void CapturePacket(int, const uint8_t* data, int size) { packetBytes.assign(data, data + size); }

hxMsgChannel* channel = nullptr;
hxUdpPort* serverPort = nullptr;

void OutOfBand(const char* command, void (*fill)(hxBitMsg&)) {
    static uint8_t buffer[MAX_MESSAGE_SIZE];
    hxBitMsg msg;
    BeginOutOfBand(msg, buffer, sizeof(buffer), command);
    fill(msg);
    msg.BeginReading();
    asyncClient.ProcessMessage(serverAddress, msg);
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
    hxMsgChannel::demoPacketWriter = CapturePacket;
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
        if (reliableLength > 0) {
            hxBitMsg reliable;
            reliable.Init(const_cast<uint8_t*>(data + 1), int(reliableLength));
            reliable.curSize = int(reliableLength);
            channel->SendReliableMessage(reliable);
        }
        static uint8_t buffer[MAX_MESSAGE_SIZE];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        msg.WriteBits((data[0] & 1) != 0 ? asyncClient.GetGameInitId() : GAME_INIT_ID ^ 1, 32);
        msg.WriteData(data + 1 + reliableLength, int(size - 1 - reliableLength));
        packetBytes.clear();
        // Written "to the demo": the bytes come back to the capture instead of a socket.
        channel->SendMessage(*serverPort, 0, msg, true);
        if (packetBytes.empty()) return 0;
        static uint8_t packet[MAX_MESSAGE_SIZE];
        std::memcpy(packet, packetBytes.data(), packetBytes.size());
        hxBitMsg in;
        in.Init(packet, sizeof(packet));
        in.curSize = int(packetBytes.size());
        in.BeginReading();
        asyncClient.ProcessMessage(serverAddress, in);
    } catch (const hxException&) {
        asyncClient.DisconnectFromServer();
    }
    return 0;
}
