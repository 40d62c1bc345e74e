// A server as the client under test sees it, with no socket between them: out-of-band answers
// and channel messages go straight into the client's ProcessMessage. The channel's packets are
// taken through the demo packet writer, put back by Stop.
#pragma once

#include "baselib/Lib.h"
#include "baselib/containers/Dict.h"
#include "baselib/msg/BitMsg.h"
#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/async/AsyncClient.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/MsgChannel.h"
#include "sys/Net.h"
#include "tests/support/NullDecl.h"
#include "tests/support/OutOfBand.h"
#include "tests/support/TestFileSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

// An out-of-band message from `from` with the given command and fields, into the client.
inline void ClientOutOfBand(const hxNetAddress& from, const char* command,
                            const std::function<void(hxBitMsg&)>& fill) {
    uint8_t buffer[MAX_MESSAGE_SIZE];
    hxBitMsg msg;
    BeginOutOfBand(msg, buffer, sizeof(buffer), command);
    fill(msg);
    msg.BeginReading();
    asyncClient.ProcessMessage(from, msg);
}

class hxClientServerLink {
public:
    // Call from SetUp; the server stands at 127.0.0.1:9.
    // The server's maps load with declarations that answer nothing: the client's map change
    // needs none of the real manager's.
    void Start() {
        savedWriter = hxMsgChannel::demoPacketWriter;
        hxMsgChannel::demoPacketWriter = Capture;
        savedDecls = declManager;
        declManager = &decls;
        started = true;
        ASSERT_TRUE(Sys_TextToAddress("127.0.0.1:9", server, false));
    }
    void Stop() {
        if (!started) return;
        hxMsgChannel::demoPacketWriter = savedWriter;
        declManager = savedDecls;
        started = false;
    }
    ~hxClientServerLink() { Stop(); }

    void OutOfBand(const char* command, const std::function<void(hxBitMsg&)>& fill) {
        ClientOutOfBand(server, command, fill);
    }

    // Takes the client from its connect through the challenge and the connect answer, as client
    // `clientNum` of the map "testroom", and opens the server's side of the channel.
    void Connect(int serverId, int clientNum, int initId) {
        // The map loads: a client whose map fails to load leaves the server.
        TestFileSystem().Put("maps/testroom.proc", "PROC \"4\" 0 nodes { 0 }");
        asyncClient.ConnectToServer(server);
        ASSERT_EQ(asyncClient.GetState(), CS_CHALLENGING);
        OutOfBand("challengeResponse", [&](hxBitMsg& m) {
            m.WriteBits(7, 32);
            m.WriteBits(serverId, -16);
            m.WriteString(hxLib::cvarService->GetCVarString("fs_game_base"));
            m.WriteString(hxLib::cvarService->GetCVarString("fs_game"));
        });
        ASSERT_EQ(asyncClient.GetState(), CS_CONNECTING);
        OutOfBand("connectResponse", [&](hxBitMsg& m) {
            m.WriteBits(clientNum, 32);
            m.WriteBits(initId, 32);
            m.WriteBits(100, 32);
            m.WriteBits(1600, 32);
            hxDict info;
            info.Set("si_map", "testroom");
            m.WriteDictDelta(info, nullptr);
        });
        ASSERT_EQ(asyncClient.GetState(), CS_CONNECTED) << hxLib::commonService->LastErrorText();
        hxNetAddress self{};
        Sys_TextToAddress("127.0.0.1", self, false);
        self.port = uint16_t(asyncClient.GetPortNumber());
        channel.Init(self, serverId);
    }

    // The bytes of the server channel's next message with the given unreliable part.
    std::vector<uint8_t> Packet(const std::function<void(hxBitMsg&)>& fill) {
        static uint8_t buffer[MAX_MESSAGE_SIZE];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        fill(msg);
        captured().clear();
        hxUdpPort closed;
        channel.SendMessage(closed, 0, msg, true);
        return captured();
    }

    // One channel message from the server with the given unreliable part, handed to the client.
    void Deliver(const std::function<void(hxBitMsg&)>& fill) {
        const std::vector<uint8_t> bytes = Packet(fill);
        ASSERT_FALSE(bytes.empty());
        static uint8_t packet[MAX_MESSAGE_SIZE];
        std::memcpy(packet, bytes.data(), bytes.size());
        hxBitMsg in;
        in.Init(packet, sizeof(packet));
        in.curSize = int(bytes.size());
        in.BeginReading();
        asyncClient.ProcessMessage(server, in);
    }

    hxNetAddress server{};
    hxMsgChannel channel;

private:
    static std::vector<uint8_t>& captured() {
        static std::vector<uint8_t> packet;
        return packet;
    }
    static void Capture(int, const uint8_t* data, int size) { captured().assign(data, data + size); }

    void (*savedWriter)(int, const uint8_t*, int) = nullptr;
    hxNullDeclManager decls;
    hxDeclManager* savedDecls = nullptr;
    bool started = false;
};
