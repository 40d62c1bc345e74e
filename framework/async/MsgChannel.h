// hxMsgChannel: one peer's sequenced, fragmenting, compressing message channel over a UDP port,
// with the reliable message queues that ride in every packet, a send-rate limit, and rate,
// compression and loss statistics. The channel never owns the port.
#pragma once

#include "baselib/msg/BitMsg.h"
#include "baselib/msg/MsgQueue.h"
#include "sys/NetAddress.h"

#include <cstdint>

class hxCompressor;
class hxFile;
class hxUdpPort;

constexpr int MAX_MESSAGE_SIZE = 16384;
constexpr int FRAGMENT_SIZE = 1300;
constexpr int MAX_PACKET_SIZE = 1400;
constexpr uint32_t FRAGMENT_BIT = 0x80000000u;
constexpr int DEFAULT_CHANNEL_RATE = 50000;

// A peer behind a translating router may come back from another port, and its channel then
// follows it; a server lets that happen only once the peer's own port has been quiet this long.
// While the peer still sends, a packet from another port of its address (another program there,
// or a forged one with a later sequence) would take its whole stream.
constexpr int CHANNEL_PORT_CHANGE_QUIET_MS = 1000;

class hxMsgChannel {
public:
    hxMsgChannel();
    ~hxMsgChannel();
    hxMsgChannel(const hxMsgChannel&) = delete;
    hxMsgChannel& operator=(const hxMsgChannel&) = delete;

    void Init(const hxNetAddress& address, int id);
    void Shutdown();
    void ResetRate();
    void ClearReliableMessages();

    bool ReadyToSend(int time) const;
    // The message number, or -1 when nothing was sent.
    int SendMessage(hxUdpPort& port, int time, const hxBitMsg& msg, bool toDemo = false);
    bool UnsentFragmentsLeft() const { return unsentFragments; }
    void SendNextFragment(hxUdpPort& port, int time);

    // One received packet, read past its channel number. True when a whole message is ready:
    // msg then holds it uncompressed (msg's buffer must hold MAX_MESSAGE_SIZE bytes), read up to
    // its unreliable part.
    bool Process(const hxNetAddress& from, int time, hxBitMsg& msg, int& sequence);
    bool ProcessAcknowledgeOnly(const hxNetAddress& from, int time, hxBitMsg& msg, int& sequence);
    bool ReadReliableMessages(hxBitMsg& msg, bool deferred);

    bool SendReliableMessage(const hxBitMsg& msg);
    bool GetReliableMessage(hxBitMsg& msg);

    int GetOutgoingRate() const { return outgoingDataBytes; }
    int GetIncomingRate() const { return incomingDataBytes; }
    float GetOutgoingCompression() const { return outgoingCompression; }
    float GetIncomingCompression() const { return incomingCompression; }
    float GetIncomingPacketLoss() const;
    // The packets counted for the loss: fractions, as older counts fade over time.
    float GetIncomingReceivedPackets() const { return incomingReceivedPackets; }
    float GetIncomingDroppedPackets() const { return incomingDroppedPackets; }

    void WriteState(hxFile* file) const;
    // False (and the fragment state cleared) when the saved state is damaged.
    bool ReadState(hxFile* file);

    const hxNetAddress& GetRemoteAddress() const { return remoteAddress; }
    int GetChannelId() const { return channelId; }
    int GetMaxOutgoingRate() const { return maxRate; }
    void SetMaxOutgoingRate(int rate) { maxRate = rate; }
    int GetOutgoingSequence() const { return outgoingSequence; }
    int GetIncomingSequence() const { return incomingSequence; }
    int GetReliableAcknowledge() const { return reliableAcknowledge; }
    int GetReliableSendSize() const { return reliableSend.GetTotalSize(); }

    // Where packets sent with toDemo go; the network demo installs it.
    static void (*demoPacketWriter)(int time, const uint8_t* data, int size);

private:
    bool ProcessPacket(const hxNetAddress& from, int time, hxBitMsg& msg, int& sequence, bool acknowledgeOnly);
    // False when the message is too large once compressed.
    bool WriteMessageData(hxBitMsg& out, const hxBitMsg& msg);
    bool ReadMessageData(hxBitMsg& out, const hxBitMsg& in, bool acknowledgeOnly);
    bool ReadReliable(hxBitMsg& msg, bool deferred, bool acknowledgeOnly);
    void UpdateOutgoingRate(int time, int size);
    void UpdateIncomingRate(int time, int size);
    void UpdatePacketLoss(int time, int received, int dropped);
    bool ShowDrops() const;

    hxNetAddress remoteAddress{};
    int channelId = -1;
    int maxRate = DEFAULT_CHANNEL_RATE;
    hxCompressor* compressor = nullptr;

    int outgoingRateTime = 0;
    int outgoingRateBytes = 0;
    int outgoingDataTime = 0;
    int outgoingDataBytes = 0;
    int incomingDataTime = 0;
    int incomingDataBytes = 0;
    float outgoingCompression = 0.0f;
    float incomingCompression = 0.0f;
    float incomingReceivedPackets = 0.0f;
    float incomingDroppedPackets = 0.0f;
    int incomingPacketLossTime = 0;

    int outgoingSequence = 1;
    int incomingSequence = 0;

    bool unsentFragments = false;
    int unsentFragmentStart = 0;
    uint8_t unsentBuffer[MAX_MESSAGE_SIZE];
    hxBitMsg unsentMsg;

    int fragmentSequence = 0;
    int fragmentLength = 0;
    uint8_t fragmentBuffer[MAX_MESSAGE_SIZE];

    hxMsgQueue reliableSend;
    hxMsgQueue reliableReceive;
    int reliableAcknowledge = 0;
};
