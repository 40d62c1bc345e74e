// A test client of the server over 127.0.0.1: out-of-band commands, the handshake, and the
// connected mode through its own message channel. Tests and benchmarks share it.
#pragma once

#include "baselib/msg/BitMsg.h"
#include "framework/async/AsyncMessages.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/MsgChannel.h"
#include "sys/Net.h"
#include "tests/support/OutOfBand.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One packet as the client got it.
struct Packet {
    bool outOfBand = false;
    std::string command;               // out-of-band only
    std::vector<uint8_t> bytes;        // the whole datagram, or the channel's message
    std::vector<std::vector<uint8_t>> reliable;   // the channel's reliable messages, in order
    hxBitMsg msg;                      // after the command, or at the unreliable part
    uint8_t buffer[MAX_MESSAGE_SIZE];
};

// A client of a server on 127.0.0.1: pump lets the server run (its frames, or time passing for
// a server in another process); now is the client's clock.
class TestClient {
public:
    TestClient(int serverPort, std::function<void()> pump, std::function<int()> now, uint32_t declChecksum = 0)
        : serverPort(serverPort), pump(std::move(pump)), now(std::move(now)), declChecksum(declChecksum) {
        opened = port.Open(-1);
    }

    hxNetAddress ServerAddress() const { return hxNetAddress{HX_ADDRESS_IP, {127, 0, 0, 1}, uint16_t(serverPort)}; }

    template <class Fill> void SendOutOfBand(const char* command, Fill fill) {
        uint8_t buffer[MAX_MESSAGE_SIZE];
        hxBitMsg msg;
        BeginOutOfBand(msg, buffer, sizeof(buffer), command);
        fill(msg);
        port.SendPacket(ServerAddress(), buffer, msg.curSize);
    }

    // Runs server frames until a packet comes back (at most a bounded number of frames).
    std::unique_ptr<Packet> Receive(int frames = 8) {
        for (int i = 0; i < frames; i++) {
            auto packet = Poll();
            if (packet) return packet;
            pump();
        }
        return Poll();
    }

    // Out-of-band answers only; channel messages met on the way are dropped.
    std::unique_ptr<Packet> ReceiveOutOfBand(int frames = 8) {
        for (int i = 0; i < frames; i++) {
            auto packet = Receive(1);
            if (packet && packet->outOfBand) return packet;
        }
        return nullptr;
    }

    // An out-of-band answer of one of the commands; any other met on the way is dropped, so a
    // late answer to an earlier question is not read as this one's.
    std::unique_ptr<Packet> ReceiveCommand(std::initializer_list<std::string_view> commands, int frames = 8) {
        for (int i = 0; i < frames; i++) {
            auto packet = ReceiveOutOfBand(1);
            if (!packet) continue;
            for (std::string_view command : commands) {
                if (packet->command == command) return packet;
            }
        }
        return nullptr;
    }

    std::unique_ptr<Packet> Poll() {
        auto packet = std::make_unique<Packet>();
        hxNetAddress from;
        int size = 0;
        while (port.ReceivePacketBlocking(from, packet->buffer, size, sizeof(packet->buffer), 2)) {
            hxBitMsg& msg = packet->msg;
            msg.Init(packet->buffer, sizeof(packet->buffer));
            msg.curSize = size;
            msg.BeginReading();
            const int id = msg.ReadBits(-16);
            if (id == -1) {
                char command[2048];
                msg.ReadString(command, sizeof(command));
                packet->outOfBand = true;
                packet->command = command;
                packet->bytes.assign(packet->buffer, packet->buffer + size);
                return packet;
            }
            int sequence = 0;
            if (!channel.Process(from, now(), msg, sequence)) continue;
            lastSequence = sequence;
            uint8_t reliable[MAX_MESSAGE_SIZE];
            hxBitMsg r;
            r.Init(reliable, sizeof(reliable));
            while (channel.GetReliableMessage(r)) packet->reliable.emplace_back(reliable, reliable + r.curSize);
            packet->bytes.assign(packet->msg.readData, packet->msg.readData + packet->msg.curSize);
            return packet;
        }
        return nullptr;
    }

    // The server's challenge, 0 when none came within the frames.
    int Challenge(int frames = 8) {
        SendOutOfBand("challenge", [&](hxBitMsg& m) {
            m.WriteBits(clientId, 32);
            m.WriteBits(asRelay ? 1 : 0, 8);
        });
        auto answer = ReceiveCommand({"challengeResponse"}, frames);
        if (!answer) return 0;
        const int number = answer->msg.ReadBits(32);
        serverId = answer->msg.ReadBits(-16);
        return number;
    }

    void SendConnect(int challenge, uint32_t protocol = ASYNC_PROTOCOL_VERSION) {
        SendOutOfBand("connect", [&](hxBitMsg& m) {
            m.WriteBits(int32_t(protocol), 32);
            m.WriteBits(0, -16);
            m.WriteBits(int32_t(declChecksum), 32);
            m.WriteBits(challenge, 32);
            m.WriteBits(clientId, -16);
            m.WriteBits(rate, 32);
            m.WriteString(guid.c_str());
            m.WriteString("");
            m.WriteString(privatePassword.c_str());
            m.WriteBits(0, -16);
        });
    }

    // The whole handshake; the slot number, -1 when refused.
    int Connect() { return Connect(Challenge()); }
    int Connect(int challenge) {
        SendConnect(challenge);
        auto answer = ReceiveOutOfBand();
        if (!answer || answer->command != "connectResponse") return -1;
        const int slot = answer->msg.ReadBits(32);
        gameInitId = answer->msg.ReadBits(32);
        channel.Init(ServerAddress(), clientId);
        return slot;
    }

    // An unreliable message: the header, then body (type first).
    template <class Body> void Send(Body body, int initId) {
        uint8_t buffer[MAX_MESSAGE_SIZE];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        msg.WriteBits(lastSequence, 32);
        msg.WriteBits(initId, 32);
        msg.WriteBits(snapshotAck, 32);
        body(msg);
        channel.SendMessage(port, now(), msg);
    }
    template <class Body> void Send(Body body) { Send(body, gameInitId); }
    void SendEmpty() {
        Send([](hxBitMsg& m) { m.WriteBits(CLIENT_UNREL_EMPTY, 8); });
    }
    void SendReliable(const std::vector<uint8_t>& bytes) {
        uint8_t buffer[MAX_MESSAGE_SIZE];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        msg.WriteData(bytes.data(), int(bytes.size()));
        channel.SendReliableMessage(msg);
    }

    int serverPort;
    std::function<void()> pump;
    std::function<int()> now;
    hxUdpPort port;
    bool opened = false;
    uint32_t declChecksum = 0;
    hxMsgChannel channel;
    int clientId = 1234;
    int rate = 16000;
    int serverId = 0;
    int gameInitId = 0;
    int lastSequence = 0;
    int snapshotAck = 0;
    std::string guid = "ABCDEFGHIJKLMN";
    // A relay asks for its challenge as one and gives the relay password as its private one.
    bool asRelay = false;
    std::string privatePassword;
};


inline std::string ReadText(hxBitMsg msg) {
    char text[2048];
    msg.ReadString(text, sizeof(text));
    return text;
}
