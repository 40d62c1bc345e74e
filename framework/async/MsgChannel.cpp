// The message channel: numbering, fragments, the reliable queues, compression and rates.
#include "framework/async/MsgChannel.h"

#include "baselib/Lib.h"
#include "baselib/LibPrint.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/Compressor.h"
#include "framework/files/File.h"
#include "sys/Net.h"
#include "sys/Platform.h"
#include "sys/PrintLimit.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

hxCVar net_channelShowPackets("net_channelShowPackets", "0", CVF_SYSTEM | CVF_BOOL, "show all packets");
hxCVar net_channelShowDrop("net_channelShowDrop", "0", CVF_SYSTEM | CVF_BOOL, "show dropped packets");

constexpr int COMPRESSOR_WORD_LENGTH = 3;
constexpr int RATE_WINDOW = 1000;
constexpr int LOSS_WINDOW = 5000;
// Room for the compressed form of the largest message, which can come out longer than it went in.
constexpr int COMPRESS_SCRATCH_SIZE = 4 * MAX_MESSAGE_SIZE;

// A message opened for reading takes precedence over its write buffer, so the same helper serves
// received and freshly written messages.
const uint8_t* Bytes(const hxBitMsg& msg) { return msg.readData != nullptr ? msg.readData : msg.writeData; }

// Rounds down to whole bytes: 15 unread bits count as 1 byte, so a length check against this never
// admits a partly present byte.
int UnreadBytes(const hxBitMsg& msg) { return msg.GetRemainingReadBits() / 8; }

// A bad reliable part comes from a channel's peer, or from whoever forges its address, at any
// rate it likes: a few lines in each window, and the next one shown counts those held back.
constexpr int BAD_RELIABLE_REPORT_BURST = 8;
constexpr int BAD_RELIABLE_REPORT_WINDOW_MS = 10000;
hxPrintLimit badReliableReports(BAD_RELIABLE_REPORT_BURST, BAD_RELIABLE_REPORT_WINDOW_MS);

void ReportBadReliable(const hxNetAddress& from) {
    int suppressed = 0;
    if (!badReliableReports.Allow(Sys_ElapsedMs(), suppressed)) return;
    if (suppressed > 0) hxLibPrint("%d more bad reliable messages not shown\n", suppressed);
    hxLibPrint("%s: bad reliable message\n", Sys_AddressToText(from));
}

}  // namespace

void (*hxMsgChannel::demoPacketWriter)(int time, const uint8_t* data, int size) = nullptr;

// The two queues start one apart because their counters are read differently: the send queue's
// last is the next number to give out, the receive queue's last is the number most recently taken
// in. Starting at 1 and 0, the first message sent is number 1, which is the last + 1 that
// ReadReliable expects.
hxMsgChannel::hxMsgChannel() {
    unsentMsg.Init(unsentBuffer, MAX_MESSAGE_SIZE);
    reliableSend.Init(1);
    reliableReceive.Init(0);
}

hxMsgChannel::~hxMsgChannel() { Shutdown(); }

// May be called again on a used channel, since the earlier compressor is deleted first. Sending
// and reading use the compressor without checking it, so this must come before either. It also
// puts the rate back to its default, so SetMaxOutgoingRate has to follow it.
void hxMsgChannel::Init(const hxNetAddress& address, int id) {
    remoteAddress = address;
    channelId = id;
    maxRate = DEFAULT_CHANNEL_RATE;
    delete compressor;
    compressor = hxCompressor::AllocRunLength_ZeroBased();
    ResetRate();
    outgoingCompression = incomingCompression = 0.0f;
    incomingReceivedPackets = incomingDroppedPackets = 0.0f;
    incomingPacketLossTime = 0;
    outgoingSequence = 1;
    incomingSequence = 0;
    unsentFragments = false;
    unsentFragmentStart = 0;
    fragmentSequence = 0;
    fragmentLength = 0;
    ClearReliableMessages();
}

// Leaves the channel without a compressor, so no message may be sent or read until Init runs
// again. A second call is harmless, as deleting null does nothing.
void hxMsgChannel::Shutdown() {
    delete compressor;
    compressor = nullptr;
}

void hxMsgChannel::ResetRate() {
    outgoingRateTime = outgoingRateBytes = 0;
    outgoingDataTime = outgoingDataBytes = 0;
    incomingDataTime = incomingDataBytes = 0;
}

void hxMsgChannel::ClearReliableMessages() {
    reliableSend.Init(1);
    reliableReceive.Init(0);
    reliableAcknowledge = 0;
}

bool hxMsgChannel::ShowDrops() const { return net_channelShowDrop.BoolValue() || net_channelShowPackets.BoolValue(); }

// The bytes sent are a debt that drains at maxRate bytes a second, and sending may resume when it
// is paid. With 3000 bytes owed at a rate of 50000, 60 ms pay 50 bytes each and the channel is
// ready. A rate of 0 means no limit. SendMessage doesn't ask, so the caller has to.
bool hxMsgChannel::ReadyToSend(int time) const {
    if (maxRate == 0) return true;
    // Times are the process clock's, which wraps after 24.8 days: differences, never comparisons.
    const int elapsed = Sys_MsBetween(outgoingRateTime, time);
    // After more than a second the rest of the debt is forgiven, however large: 16000 bytes at a
    // rate of 8000 would take two seconds to drain, yet the channel is ready after 1001 ms.
    if (elapsed > RATE_WINDOW) return true;
    return outgoingRateBytes - int(int64_t(elapsed) * maxRate / 1000) <= 0;
}

// Keeps two separate counts: the debt ReadyToSend tests, drained at maxRate, and the statistic
// GetOutgoingRate returns, which fades by its own size.
void hxMsgChannel::UpdateOutgoingRate(int time, int size) {
    int elapsed = Sys_MsBetween(outgoingRateTime, time);
    if (elapsed > RATE_WINDOW) {
        outgoingRateBytes = 0;
    } else {
        // Drains exactly as ReadyToSend computes it, and stops at zero so that idle time is not
        // saved up as credit for a later burst.
        outgoingRateBytes = std::max(outgoingRateBytes - int(int64_t(elapsed) * maxRate / 1000), 0);
    }
    outgoingRateBytes += size;
    outgoingRateTime = time;

    elapsed = Sys_MsBetween(outgoingDataTime, time);
    if (elapsed > RATE_WINDOW) {
        outgoingDataBytes =
            std::max(outgoingDataBytes - int(int64_t(elapsed - RATE_WINDOW) * outgoingDataBytes / 1000), 0);
    }
    outgoingDataBytes += size;
    // Stored one window in the past, so at the next packet elapsed - RATE_WINDOW is the gap since
    // this one. After 500 ms, 4000 counted bytes fade by half to 2000; after a second or more they
    // reach zero. Packets within the same millisecond just add up.
    outgoingDataTime = Sys_MsAfter(time, -RATE_WINDOW);
}

void hxMsgChannel::UpdateIncomingRate(int time, int size) {
    const int elapsed = Sys_MsBetween(incomingDataTime, time);
    if (elapsed > RATE_WINDOW) {
        incomingDataBytes =
            std::max(incomingDataBytes - int(int64_t(elapsed - RATE_WINDOW) * incomingDataBytes / 1000), 0);
    }
    incomingDataBytes += size;
    incomingDataTime = Sys_MsAfter(time, -RATE_WINDOW);
}

// Fades both counts by the gap since the last call, then adds the new packets. The time is stored
// 5000 ms back, as in the rate counters, and 0.0002 is one part in 5000: a 1000 ms gap takes off a
// fifth, and 5000 ms or more clears them.
void hxMsgChannel::UpdatePacketLoss(int time, int received, int dropped) {
    const int elapsed = Sys_MsBetween(incomingPacketLossTime, time);
    if (elapsed > LOSS_WINDOW) {
        const float scale = float(elapsed - LOSS_WINDOW) * 0.0002f;
        incomingReceivedPackets = std::max(incomingReceivedPackets - scale * incomingReceivedPackets, 0.0f);
        incomingDroppedPackets = std::max(incomingDroppedPackets - scale * incomingDroppedPackets, 0.0f);
    }
    incomingPacketLossTime = Sys_MsAfter(time, -LOSS_WINDOW);
    incomingReceivedPackets += float(received);
    incomingDroppedPackets += float(dropped);
}

// A percentage, from 0 to 100. The early return avoids dividing zero by zero before the first
// packet, or once both counts have faded away.
float hxMsgChannel::GetIncomingPacketLoss() const {
    if (incomingReceivedPackets == 0.0f && incomingDroppedPackets == 0.0f) return 0.0f;
    return incomingDroppedPackets * 100.0f / (incomingReceivedPackets + incomingDroppedPackets);
}

// Lays out the acknowledgement (4 bytes), the queued reliable messages, a 16-bit zero that ends
// them, then the caller's data. All of it is compressed, and the uncompressed size goes in front
// uncompressed, because ReadMessageData needs it to know how much to unpack. ReadMessageData and
// ReadReliable must change together with this.
bool hxMsgChannel::WriteMessageData(hxBitMsg& out, const hxBitMsg& msg) {
    uint8_t scratchBuffer[MAX_MESSAGE_SIZE];
    hxBitMsg scratch;
    scratch.Init(scratchBuffer, MAX_MESSAGE_SIZE);
    scratch.BeginWriting();
    scratch.WriteBits(reliableAcknowledge, 32);
    const int queued = std::min(reliableSend.GetTotalSize(), scratch.GetRemainingWriteBits() / 8);
    // The queue goes in whole or not at all. SendMessage has already refused totals that would not
    // fit, so from there it goes in whole.
    if (queued == reliableSend.GetTotalSize()) {
        reliableSend.CopyToBuffer(scratch.GetByteSpace(queued));
    }
    // A reliable message of size zero can't be told from this terminator; ReadReliable stops at
    // the first zero size.
    scratch.WriteBits(0, -16);
    scratch.WriteData(Bytes(msg), msg.curSize);

    // Compressed apart first: a form that no longer fits a message is refused, not an overflow.
    auto packed = std::make_unique_for_overwrite<uint8_t[]>(COMPRESS_SCRATCH_SIZE);
    hxBitMsg compressed;
    compressed.Init(packed.get(), COMPRESS_SCRATCH_SIZE);
    compressed.BeginWriting();
    {
        hxFile_BitMsg file(compressed);
        compressor->Init(&file, true, COMPRESSOR_WORD_LENGTH);
        compressor->Write(scratchBuffer, scratch.curSize);
        compressor->FinishCompress();
    }
    outgoingCompression = compressor->GetCompressionRatio();
    // The 2 is for the size field written below. An unfragmented message already has 6 header
    // bytes in its 16384, so at most 16376 compressed bytes pass; a fragmented one has no header
    // yet and may have 16382.
    if (2 + compressed.curSize > out.GetRemainingWriteBits() / 8) {
        hxLibPrint("hxMsgChannel::SendMessage: message too large, length = %i\n", 2 + compressed.curSize);
        return false;
    }
    out.WriteBits(scratch.curSize, -16);
    out.WriteData(packed.get(), compressed.curSize);
    return true;
}

// Every message carries all reliable messages not yet acknowledged, so a lost packet needs no
// resend of its own: the next message brings them again. A long message sends only its first
// fragment here; the caller sends the rest with SendNextFragment while UnsentFragmentsLeft is
// true, and may not start another message before that.
int hxMsgChannel::SendMessage(hxUdpPort& port, int time, const hxBitMsg& msg, bool toDemo) {
    if ((remoteAddress.type == HX_ADDRESS_BAD || remoteAddress.type == HX_ADDRESS_BOT) && !toDemo) return -1;
    if (unsentFragments) {
        hxLib::commonService->Error("hxMsgChannel::SendMessage: called with unsent fragments left");
        return -1;
    }
    // The 8 bytes are the size field (2), the acknowledgement (4) and the zero that ends the
    // reliable messages (2).
    const int total = 8 + reliableSend.GetTotalSize() + msg.curSize;
    if (total > MAX_MESSAGE_SIZE) {
        hxLibPrint("hxMsgChannel::SendMessage: message too large, length = %i\n", total);
        return -1;
    }
    unsentMsg.Init(unsentBuffer, MAX_MESSAGE_SIZE);
    unsentMsg.BeginWriting();
    unsentMsg.BeginReading();

    // Decided on the size before compression, so a 2000-byte message that packs into 900 still
    // goes out as a fragment, a single short one. Demo messages stay whole at any length.
    if (total >= FRAGMENT_SIZE && !toDemo) {
        if (!WriteMessageData(unsentMsg, msg)) return -1;
        unsentFragmentStart = 0;
        unsentFragments = true;
        SendNextFragment(port, time);
        return outgoingSequence;
    }

    unsentMsg.WriteBits(channelId, -16);
    unsentMsg.WriteBits(outgoingSequence, 32);
    if (!WriteMessageData(unsentMsg, msg)) return -1;
    if (toDemo) {
        if (demoPacketWriter != nullptr) demoPacketWriter(time, unsentBuffer, unsentMsg.curSize);
        // Starting the queue again at its own last empties it without restarting the numbering, so
        // the next reliable message still follows in sequence.
        reliableSend.Init(reliableSend.last);   // the demo keeps them
    } else {
        port.SendPacket(remoteAddress, unsentBuffer, unsentMsg.curSize);
    }
    UpdateOutgoingRate(time, unsentMsg.curSize);
    if (net_channelShowPackets.BoolValue()) {
        hxLibPrint("%d send %4i : s = %i ack = %i\n", channelId, unsentMsg.curSize, outgoingSequence, incomingSequence);
    }
    return outgoingSequence++;
}

// Sends one piece of the message held in unsentBuffer. All pieces carry the same sequence number,
// which advances only after the final one, so the receiver can tell they belong together. The
// header is 10 bytes, making a full packet 1310 bytes, within MAX_PACKET_SIZE.
void hxMsgChannel::SendNextFragment(hxUdpPort& port, int time) {
    if (remoteAddress.type == HX_ADDRESS_BAD || !unsentFragments) return;
    uint8_t packetBuffer[MAX_PACKET_SIZE];
    hxBitMsg packet;
    packet.Init(packetBuffer, MAX_PACKET_SIZE);
    packet.BeginWriting();
    // A 3000-byte message goes as 1300, 1300 and 400. One of 2600 goes as 1300, 1300 and 0, since
    // the receiver takes any piece other than 1300 bytes as the end.
    const int length = std::min(FRAGMENT_SIZE, unsentMsg.curSize - unsentFragmentStart);
    packet.WriteBits(channelId, -16);
    packet.WriteBits(int32_t(uint32_t(outgoingSequence) | FRAGMENT_BIT), 32);
    packet.WriteBits(unsentFragmentStart, -16);
    packet.WriteBits(length, -16);
    packet.WriteData(unsentBuffer + unsentFragmentStart, length);

    port.SendPacket(remoteAddress, packetBuffer, packet.curSize);
    UpdateOutgoingRate(time, packet.curSize);
    if (net_channelShowPackets.BoolValue()) {
        hxLibPrint("%d send %4i : s = %i fragment = %i,%i\n", channelId, packet.curSize, outgoingSequence,
              unsentFragmentStart, length);
    }
    unsentFragmentStart += length;
    // A last piece of exactly a fragment's size is followed by an empty one.
    if (unsentFragmentStart == unsentMsg.curSize && length != FRAGMENT_SIZE) {
        outgoingSequence++;
        unsentFragments = false;
    }
}

bool hxMsgChannel::Process(const hxNetAddress& from, int time, hxBitMsg& msg, int& sequence) {
    return ProcessPacket(from, time, msg, sequence, false);
}

bool hxMsgChannel::ProcessAcknowledgeOnly(const hxNetAddress& from, int time, hxBitMsg& msg, int& sequence) {
    return ProcessPacket(from, time, msg, sequence, true);
}

bool hxMsgChannel::ProcessPacket(const hxNetAddress& from, int time, hxBitMsg& msg, int& sequence,
                                 bool acknowledgeOnly) {
    // Counted before any check, so late, repeated and malformed packets show in the incoming rate
    // too.
    UpdateIncomingRate(time, msg.curSize);

    if (UnreadBytes(msg) < 4) return false;
    int packetSequence = msg.ReadBits(32);
    const bool fragmented = (uint32_t(packetSequence) & FRAGMENT_BIT) != 0;
    int fragmentStart = 0;
    int length = 0;
    if (fragmented) {
        packetSequence = int(uint32_t(packetSequence) & ~FRAGMENT_BIT);
        if (UnreadBytes(msg) < 4) return false;
        fragmentStart = msg.ReadBits(-16);
        length = msg.ReadBits(-16);
    }
    if (net_channelShowPackets.BoolValue()) {
        if (fragmented) {
            hxLibPrint("%d recv %4i : s = %i fragment = %i,%i\n", channelId, msg.curSize, packetSequence, fragmentStart,
                  length);
        } else {
            hxLibPrint("%d recv %4i : s = %i\n", channelId, msg.curSize, packetSequence);
        }
    }

    // Late and repeated packets end here. Fragments of a message still being gathered pass,
    // because incomingSequence moves only when the message is complete.
    if (packetSequence <= incomingSequence) {
        if (ShowDrops()) {
            hxLibPrint("%s: out of order packet %i at %i\n", Sys_AddressToText(remoteAddress), packetSequence,
                  incomingSequence);
        }
        return false;
    }
    // With 5 as the last complete message, packet 8 means that 6 and 7 are missing: 8 - 5 - 1 = 2.
    const int dropped = int(uint32_t(packetSequence) - uint32_t(incomingSequence) - 1u);
    if (dropped > 0) {
        if (ShowDrops()) hxLibPrint("%s: dropped %i packets at %i\n", Sys_AddressToText(remoteAddress), dropped, packetSequence);
        UpdatePacketLoss(time, 0, dropped);
    }

    if (fragmented) {
        // The first fragment of another message abandons whatever was gathered of the one before.
        if (packetSequence != fragmentSequence) {
            fragmentSequence = packetSequence;
            fragmentLength = 0;
        }
        // Fragments are only appended in order, each starting where the gathered bytes end. If
        // 1300 bytes are held and the piece at 2600 arrives, it is refused, and so are those after
        // it; the message is then lost, but its reliable part comes again with a later one.
        if (fragmentStart != fragmentLength) {
            if (ShowDrops()) {
                hxLibPrint("%s: dropped a message fragment at seq %d\n", Sys_AddressToText(remoteAddress), packetSequence);
            }
            UpdatePacketLoss(time, 0, 1);
            return false;
        }
        // Must precede the copy: the length comes from the packet and would otherwise run past the
        // packet's data or the end of fragmentBuffer.
        if (length < 0 || length > UnreadBytes(msg) || fragmentLength + length > MAX_MESSAGE_SIZE) {
            if (ShowDrops()) hxLibPrint("%s: illegal fragment length\n", Sys_AddressToText(remoteAddress));
            UpdatePacketLoss(time, 0, 1);
            return false;
        }
        msg.ReadData(fragmentBuffer + fragmentLength, length);
        fragmentLength += length;
        UpdatePacketLoss(time, 1, 0);
        if (length == FRAGMENT_SIZE) return false;
    } else {
        const int whole = std::min(UnreadBytes(msg), MAX_MESSAGE_SIZE);
        fragmentLength = msg.ReadData(fragmentBuffer, whole);
        UpdatePacketLoss(time, 1, 0);
    }

    // Advanced before the contents are read, so a message that proves malformed is used up as well
    // and a repeat of it is refused.
    incomingSequence = packetSequence;
    sequence = packetSequence;
    // Only a new message in sequence may move the peer to another port: a stray or replayed
    // packet from the same host must not redirect the channel.
    if (from.port != remoteAddress.port) {
        hxLibPrint("hxMsgChannel::Process: fixing up a translated port\n");
        remoteAddress.port = from.port;
    }

    hxBitMsg in;
    in.Init(fragmentBuffer, MAX_MESSAGE_SIZE);
    in.curSize = fragmentLength;
    in.BeginReading();
    return ReadMessageData(msg, in, acknowledgeOnly);
}

// Unpacks into the same message the packet came in, overwriting it. That works because
// ProcessPacket has already copied the packet's data into fragmentBuffer.
bool hxMsgChannel::ReadMessageData(hxBitMsg& out, const hxBitMsg& inConst, bool acknowledgeOnly) {
    hxBitMsg in = inConst;
    if (UnreadBytes(in) < 2) return false;
    const int size = in.ReadBits(-16);
    if (size < 0 || out.writeData == nullptr) {
        ReportBadReliable(remoteAddress);
        return false;
    }
    // The peer's stated size is held to the caller's buffer. If less is unpacked, curSize is what
    // really came out, and ReadReliable finds any missing part.
    const int wanted = std::min(size, out.maxSize);
    int got = 0;
    if (wanted > 0) {
        hxFile_BitMsg file(static_cast<const hxBitMsg&>(in));
        compressor->Init(&file, false, COMPRESSOR_WORD_LENGTH);
        got = std::clamp(compressor->Read(out.writeData, wanted), 0, wanted);
        incomingCompression = compressor->GetCompressionRatio();
    }
    out.readData = out.writeData;
    out.curSize = got;
    out.writeBit = 0;
    out.BeginReading();
    return ReadReliable(out, false, acknowledgeOnly);
}

bool hxMsgChannel::ReadReliableMessages(hxBitMsg& msg, bool deferred) { return ReadReliable(msg, deferred, false); }

// Releases what the peer has acknowledged, then takes in the reliable messages up to the zero
// size, leaving msg at the unreliable data. On a malformed part it returns false, but messages
// queued before that point stay queued.
bool hxMsgChannel::ReadReliable(hxBitMsg& msg, bool deferred, bool acknowledgeOnly) {
    if (UnreadBytes(msg) < 4) {
        ReportBadReliable(remoteAddress);
        return false;
    }
    const int acknowledged = msg.ReadBits(32);
    // Drops each queued message up to the acknowledged number without copying it out. The test
    // against last ends the loop when the queue is empty, even if the peer acknowledges a number
    // that was never sent.
    while (reliableSend.first != reliableSend.last && reliableSend.first <= acknowledged) {
        int length;
        reliableSend.Get(nullptr, 0, length, true);
    }
    uint8_t data[MAX_MESSAGE_SIZE];
    for (;;) {
        if (UnreadBytes(msg) < 2) {
            ReportBadReliable(remoteAddress);
            return false;
        }
        const int size = msg.ReadBits(-16);
        if (size == 0) break;
        // The sequence comes with the bytes: both must be there.
        if (size < 0 || size + 4 > UnreadBytes(msg)) {
            ReportBadReliable(remoteAddress);
            return false;
        }
        const int messageSequence = msg.ReadBits(32);
        msg.ReadData(data, size);
        // Here the messages are only counted as received and their contents discarded; the receive
        // queue is left alone.
        if (acknowledgeOnly) {
            // The peer repeats messages until they are acknowledged, so only the next number in
            // line is taken. If 5 was the last and a packet brings 4, 5 and 6, just 6 is new.
            // Should one be refused, those after it no longer match, which keeps the order.
            if (messageSequence == reliableAcknowledge + 1) reliableAcknowledge = messageSequence;
        } else if (messageSequence == reliableReceive.last + 1) {
            // A full queue takes nothing; the acknowledgement stays behind and the peer resends.
            reliableReceive.Add(data, size, true);
        }
    }
    // With deferred set the messages are queued but not acknowledged, so the peer goes on sending
    // them until a later read raises the number.
    if (!deferred && !acknowledgeOnly) reliableAcknowledge = reliableReceive.last;
    return true;
}

// Only queues the message; it leaves with the next SendMessage. For a bot it reports success and
// queues nothing, as SendMessage sends a bot no packets and the queue would never be acknowledged.
bool hxMsgChannel::SendReliableMessage(const hxBitMsg& msg) {
    if (remoteAddress.type == HX_ADDRESS_BAD) {
        hxLibPrint("hxMsgChannel::SendReliableMessage: bad address");
        return false;
    }
    if (remoteAddress.type == HX_ADDRESS_BOT) return true;
    return reliableSend.Add(Bytes(msg), msg.curSize, true);
}

// Takes the oldest received message off the queue. One longer than the caller's buffer is cut to
// fit and the rest is lost, since it has already been removed.
bool hxMsgChannel::GetReliableMessage(hxBitMsg& msg) {
    uint8_t data[MAX_MESSAGE_SIZE];
    int length = 0;
    if (!reliableReceive.Get(data, MAX_MESSAGE_SIZE, length, true)) return false;
    length = std::min(length, msg.maxSize);
    if (msg.writeData != nullptr && length > 0) std::memcpy(msg.writeData, data, size_t(length));
    msg.readData = msg.writeData;
    msg.curSize = length;
    msg.writeBit = 0;
    msg.BeginReading();
    return true;
}

// Saves the receiving side only: the sequence, a partly gathered message and the received reliable
// messages. ReadState must read the fields in this same order.
void hxMsgChannel::WriteState(hxFile* file) const {
    file->WriteInt(incomingSequence);
    file->WriteInt(fragmentSequence);
    file->WriteInt(fragmentLength);
    file->Write(fragmentBuffer, fragmentLength);
    reliableReceive.Save(file);
}

bool hxMsgChannel::ReadState(hxFile* file) {
    file->ReadInt(incomingSequence);
    file->ReadInt(fragmentSequence);
    file->ReadInt(fragmentLength);
    // The saved length sets how many bytes are read into fragmentBuffer, so it is checked first.
    // Zeroing it on failure keeps a bad count from being used later as an offset into the buffer;
    // the two sequence numbers keep what was read.
    if (fragmentLength < 0 || fragmentLength > MAX_MESSAGE_SIZE) {
        fragmentLength = 0;
        return false;
    }
    if (file->Read(fragmentBuffer, fragmentLength) != fragmentLength) {
        fragmentLength = 0;
        return false;
    }
    reliableReceive.Restore(file);
    return true;
}
