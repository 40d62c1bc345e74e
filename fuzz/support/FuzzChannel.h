// The peer's side of a connection for the network fuzz targets: out-of-band messages handed
// straight to the fuzzed side, and channel messages whose packets come back through the demo
// writer instead of a socket, so no packet leaves the process.
#pragma once
#include "baselib/msg/BitMsg.h"
#include "framework/decl/DeclManager.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/MsgChannel.h"
#include "framework/async/ServerQueries.h"
#include "tests/support/OutOfBand.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Hands `deliver` an out-of-band message, ready for reading: the command and the fields `fill`
// writes after it.
template <class Fill, class Deliver> void FuzzOutOfBand(const char* command, Fill fill, Deliver deliver) {
    static uint8_t buffer[MAX_MESSAGE_SIZE];
    hxBitMsg msg;
    BeginOutOfBand(msg, buffer, sizeof(buffer), command);
    fill(msg);
    msg.BeginReading();
    deliver(msg);
}

inline std::vector<uint8_t>& FuzzCapturedPacket() {
    static std::vector<uint8_t> bytes;
    return bytes;
}

// The channels' demo writer: keeps the last packet written "to the demo".
inline void FuzzCapturePacket(int, const uint8_t* data, int size) { FuzzCapturedPacket().assign(data, data + size); }

// Queues the bytes as one reliable message on the channel; none when there are no bytes.
inline void FuzzQueueReliable(hxMsgChannel& channel, const uint8_t* data, size_t length) {
    if (length == 0) return;
    hxBitMsg reliable;
    reliable.Init(const_cast<uint8_t*>(data), int(length));
    reliable.curSize = int(length);
    channel.SendReliableMessage(reliable);
}

// The packet the channel makes of `msg`, opened for reading in `in` as its peer would receive
// it; false when the channel sent nothing. Needs FuzzCapturePacket as the demo writer.
inline bool FuzzChannelPacket(hxMsgChannel& channel, hxUdpPort& port, const hxBitMsg& msg, hxBitMsg& in) {
    FuzzCapturedPacket().clear();
    // Written "to the demo": the bytes come back to the capture instead of a socket.
    channel.SendMessage(port, 0, msg, true);
    const std::vector<uint8_t>& bytes = FuzzCapturedPacket();
    if (bytes.empty()) return false;
    static uint8_t packet[MAX_MESSAGE_SIZE];
    const size_t size = std::min(bytes.size(), sizeof(packet));
    std::memcpy(packet, bytes.data(), size);
    in.Init(packet, sizeof(packet));
    in.curSize = int(size);
    in.BeginReading();
    return true;
}

// The fields of a "connect" from the peer `clientId` at `port`, answering the challenge the
// queries hold for it (0 when they hold none).
inline void FuzzWriteConnect(hxBitMsg& m, const hxServerQueries& queries, int clientId, int port) {
    int challenge = 0;
    for (int i = 0; i < MAX_CHALLENGES; i++) {
        const hxServerChallenge& record = queries.Challenge(i);
        if (record.clientId == clientId && record.address.port == port) challenge = record.challenge;
    }
    m.WriteBits(int32_t(ASYNC_PROTOCOL_VERSION), 32);
    m.WriteBits(0, -16);
    m.WriteBits(int32_t(declManager->GetChecksum()), 32);
    m.WriteBits(challenge, 32);
    m.WriteBits(clientId, -16);
    m.WriteBits(16000, 32);
    m.WriteString("fuzzguid");
    m.WriteString("");
    m.WriteString("");
    m.WriteBits(0, -16);
}
