// Arbitrary packets into the relay's ProcessMessage, beside a spawned server, for a viewer that
// holds slot 0. The first byte picks the kind: out of band (the rest after the -1 header), a
// raw packet as it comes, or one channel message as the viewer's channel would send it, with a
// reliable part whose length the byte gives and the relay's or a stale game initialisation.
#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncRelay.h"
#include "framework/async/AsyncServer.h"
#include "fuzz/support/FuzzChannel.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestFileSystem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

hxCVar si_map("si_map", "fuzzroom", CVF_SERVER_INFO, "map of the fuzzed server");

constexpr int VIEWER_ID = 654;
// Answers go to the discard port of the loopback.
const hxNetAddress viewerAddress{HX_ADDRESS_IP, {127, 0, 0, 1}, 9};

hxMsgChannel* channel = nullptr;

void OutOfBand(const char* command, void (*fill)(hxBitMsg&)) {
    FuzzOutOfBand(command, fill, [](hxBitMsg& msg) { asyncRepeater.ProcessMessage(viewerAddress, msg); });
}

void Connect() {
    asyncRepeater.ClearViewer(0);
    OutOfBand("challenge", [](hxBitMsg& m) {
        m.WriteBits(VIEWER_ID, 32);
        m.WriteBits(0, 8);
    });
    OutOfBand("connect", [](hxBitMsg& m) { FuzzWriteConnect(m, asyncRepeater.Queries(), VIEWER_ID, viewerAddress.port); });
    channel->Init(viewerAddress, VIEWER_ID);
}

void Start() {
    FuzzStartLibrary();
    cmdSystem->Init();
    cvarSystem->Init();
    hxLib::cvarService = cvarSystem;
    hxCVar::RegisterStaticVars();
    cvarSystem->SetCVarString("net_ip", "127.0.0.1");
    cvarSystem->SetCVarString("net_port", "-1");
    cvarSystem->SetCVarString("net_repeaterPort", "-1");
    cvarSystem->SetCVarString("ri_maxViewers", "2");
    fileSystem = &TestFileSystem();
    TestFileSystem().Put("maps/fuzzroom.map", "{\n}\n");
    hxMsgChannel::demoPacketWriter = FuzzCapturePacket;
    asyncServer.Spawn();
    asyncRepeater.Spawn();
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
    if (size < 1 || size > 8000 || !asyncRepeater.IsActive()) return 0;
    const hxRepeaterViewer* viewer = asyncRepeater.GetViewer(0);
    if (viewer == nullptr || viewer->state < SCS_CONNECTED) Connect();
    try {
        hxBitMsg in;
        const int kind = data[0] >> 6;
        if (kind == 0 || kind == 1) {
            // Out of band, or the bytes as they are.
            static uint8_t packet[MAX_MESSAGE_SIZE];
            in.Init(packet, sizeof(packet));
            size_t at = 0;
            if (kind == 0) {
                packet[0] = packet[1] = 0xFF;
                at = 2;
            }
            std::memcpy(packet + at, data + 1, size - 1);
            in.curSize = int(at + size - 1);
            in.BeginReading();
        } else {
            const size_t reliableLength = std::min<size_t>(size - 1, size_t(data[0] & 0x1F) * 4);
            FuzzQueueReliable(*channel, data + 1, reliableLength);
            static uint8_t buffer[MAX_MESSAGE_SIZE];
            hxBitMsg msg;
            msg.Init(buffer, sizeof(buffer));
            msg.BeginWriting();
            msg.WriteBits(1, 32);
            msg.WriteBits((data[0] & 0x20) != 0 ? asyncRepeater.GetGameInitId() : asyncRepeater.GetGameInitId() ^ 1, 32);
            msg.WriteBits(1, 32);
            msg.WriteData(data + 1 + reliableLength, int(size - 1 - reliableLength));
            if (!FuzzChannelPacket(*channel, asyncRepeater.Port(), msg, in)) return 0;
        }
        asyncRepeater.ProcessMessage(viewerAddress, in);
        // Acknowledge everything so the viewer's queue never fills.
        channel->ClearReliableMessages();
    } catch (const hxException&) {
    }
    return 0;
}
