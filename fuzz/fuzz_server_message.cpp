// Arbitrary connected-mode messages into the server's ProcessMessage for a client that holds
// slot 0. The first byte picks the header (the server's or a stale game initialisation number,
// a reliable part's length); the rest becomes the reliable messages and the unreliable part of
// one channel message, as the client's channel would send it. A dropped client connects again.
#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncServer.h"
#include "fuzz/support/FuzzChannel.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

hxCVar si_map("si_map", "fuzzroom", CVF_SERVER_INFO, "map of the fuzzed server");

constexpr int CLIENT_ID = 321;
// Answers go to the discard port of the loopback.
const hxNetAddress clientAddress{HX_ADDRESS_IP, {127, 0, 0, 1}, 9};

hxAsyncServer* server = nullptr;
hxMsgChannel* channel = nullptr;

void OutOfBand(const char* command, void (*fill)(hxBitMsg&)) {
    FuzzOutOfBand(command, fill, [](hxBitMsg& msg) { server->ProcessMessage(clientAddress, msg); });
}

void Connect() {
    server->ClearClient(0);
    OutOfBand("challenge", [](hxBitMsg& m) {
        m.WriteBits(CLIENT_ID, 32);
        m.WriteBits(0, 8);
    });
    OutOfBand("connect", [](hxBitMsg& m) { FuzzWriteConnect(m, server->Queries(), CLIENT_ID, clientAddress.port); });
    channel->Init(clientAddress, CLIENT_ID);
}

void Start() {
    FuzzStartLibrary();
    cmdSystem->Init();
    cvarSystem->Init();
    hxLib::cvarService = cvarSystem;
    hxCVar::RegisterStaticVars();
    cvarSystem->SetCVarString("net_ip", "127.0.0.1");
    cvarSystem->SetCVarString("net_port", "-1");
    fileSystem = &TestFileSystem();
    TestFileSystem().Put("maps/fuzzroom.map", "{\n}\n");
    hxMsgChannel::demoPacketWriter = FuzzCapturePacket;
    server = new hxAsyncServer;
    server->Spawn();
    channel = new hxMsgChannel;
    Connect();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        Start();
    }
    if (size < 1 || size > 8000 || !server->IsActive()) return 0;
    if (server->GetClientState(0) < SCS_CONNECTED) Connect();
    try {
        const size_t reliableLength = std::min<size_t>(size - 1, size_t(data[0] >> 2) * 4);
        FuzzQueueReliable(*channel, data + 1, reliableLength);
        static uint8_t buffer[MAX_MESSAGE_SIZE];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        msg.WriteBits(1, 32);
        msg.WriteBits((data[0] & 1) != 0 ? server->GetGameInitId() : server->GetGameInitId() ^ 1, 32);
        msg.WriteBits((data[0] & 2) != 0 ? 1 : 0, 32);
        msg.WriteData(data + 1 + reliableLength, int(size - 1 - reliableLength));
        hxBitMsg in;
        if (!FuzzChannelPacket(*channel, server->Port(), msg, in)) return 0;
        server->ProcessMessage(clientAddress, in);
        // Acknowledge everything so the client's queue never fills.
        channel->ClearReliableMessages();
    } catch (const hxException&) {
    }
    return 0;
}
