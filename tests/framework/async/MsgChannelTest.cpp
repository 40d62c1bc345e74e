// The message channel between two UDP ports on 127.0.0.1: single packets and fragments, order,
// lost fragments, reliable resends and acknowledgements, bots, rates, loss figures, bad input,
// and reliable traffic through simulated loss and latency.
#include "framework/async/MsgChannel.h"

#include "sys/Net.h"
#include "sys/Platform.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// One received datagram with its sender. Tests hold packets in a list so that they can skip,
// reorder, repeat or re-address them before handing them to a channel.
struct Packet {
    hxNetAddress from;
    std::vector<uint8_t> bytes;
};

// Each test gets two channels with their own ports. A test sends through one channel, takes the
// raw datagrams off the other port with Drain, and picks which of them reach the receiving channel
// through Feed. Loss and reordering are thus decided by the test, not by the network.
class MsgChannelTest : public testing::Test {
protected:
    // The cvar system starts once for the whole suite, so a value set by one test is still there
    // for the next. SetUp and TearDown therefore both put back the network settings that tests
    // change.
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }

    hxUdpPort portA, portB;
    std::unique_ptr<hxMsgChannel> a = std::make_unique<hxMsgChannel>();
    std::unique_ptr<hxMsgChannel> b = std::make_unique<hxMsgChannel>();

    void SetUp() override {
        hxRealCVars::Set("net_ip", "127.0.0.1");
        hxRealCVars::Set("net_forceDrop", "0");
        hxRealCVars::Set("net_forceLatency", "0");
        hxRealCVars::Set("net_channelShowDrop", "0");
        // Both ports must be open before the channels are set up, because each channel is
        // addressed to the number the other port reports.
        ASSERT_TRUE(portA.Open(-1));
        ASSERT_TRUE(portB.Open(-1));
        // The ids differ so that Feed can tell whose packet it has: packets from a start with 11,
        // those from b with 22.
        a->Init(Loopback(portB.GetPort()), 11);
        b->Init(Loopback(portA.GetPort()), 22);
        // Clearing last leaves only the test's own output in the printed text that the tests
        // search.
        TestCommon().Clear();
    }
    void TearDown() override {
        hxRealCVars::Set("net_forceDrop", "0");
        hxRealCVars::Set("net_forceLatency", "0");
        hxRealCVars::Set("net_channelShowDrop", "0");
    }

    static hxNetAddress Loopback(int port) { return hxNetAddress{HX_ADDRESS_LOOPBACK, {127, 0, 0, 1}, uint16_t(port)}; }

    // Every datagram waiting on the port (a short wait for the first).
    static std::vector<Packet> Drain(hxUdpPort& port, int waitMs = 200) {
        std::vector<Packet> packets;
        uint8_t buffer[MAX_MESSAGE_SIZE];
        for (;;) {
            Packet p;
            int size = 0;
            // Only the first packet gets the full wait. Once one has arrived, 5 ms of silence ends
            // the list. With nothing waiting, the result is empty after waitMs.
            if (!port.ReceivePacketBlocking(p.from, buffer, size, sizeof(buffer), packets.empty() ? waitMs : 5)) break;
            p.bytes.assign(buffer, buffer + size);
            packets.push_back(std::move(p));
        }
        return packets;
    }

    // Hands one packet to the channel; the unreliable part when a message completed.
    static bool Feed(hxMsgChannel& channel, const Packet& packet, int time, std::string* unreliable = nullptr) {
        static uint8_t buffer[MAX_MESSAGE_SIZE];
        std::memcpy(buffer, packet.bytes.data(), packet.bytes.size());
        hxBitMsg msg;
        // The message gets the whole buffer as capacity, not just the packet's length, because
        // Process leaves the unpacked message in it and that can be longer than the datagram: 1292
        // zero bytes arrive in one short fragment.
        msg.Init(buffer, MAX_MESSAGE_SIZE);
        msg.curSize = int(packet.bytes.size());
        msg.BeginReading();
        // The id is the sender's, read as a signed 16-bit value. It has to be consumed here, since
        // Process expects the read position to be just past it.
        EXPECT_EQ(msg.ReadBits(-16), PeerId(channel));
        int sequence = 0;
        // False covers a dropped packet as well as a fragment that does not yet complete its
        // message. In both cases the unreliable text is left untouched.
        if (!channel.Process(packet.from, time, msg, sequence)) return false;
        if (unreliable != nullptr) {
            // After Process the read position is at the start of the unreliable part, so whatever
            // remains is the text that was sent.
            unreliable->resize(size_t(msg.GetRemainingReadBits() / 8));
            msg.ReadData(unreliable->data(), int(unreliable->size()));
        }
        return true;
    }
    static int PeerId(const hxMsgChannel& channel) { return channel.GetChannelId() == 11 ? 22 : 11; }

    // Takes the messages out of the channel's queue, so a second call returns only those that
    // arrived since.
    static std::vector<std::string> Reliables(hxMsgChannel& channel) {
        std::vector<std::string> got;
        uint8_t buffer[MAX_MESSAGE_SIZE];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        while (channel.GetReliableMessage(msg)) got.emplace_back(reinterpret_cast<char*>(buffer), size_t(msg.curSize));
        return got;
    }

    // Returns what SendMessage returns: the sequence number of the message, or -1 when it was
    // refused. A long message only has its first fragment sent here; the caller sends the others
    // with SendNextFragment.
    static int Send(hxMsgChannel& channel, hxUdpPort& port, int time, const std::string& text) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        hxBitMsg msg;
        msg.Init(bytes.data(), int(bytes.size()));
        msg.curSize = int(bytes.size());
        return channel.SendMessage(port, time, msg);
    }
    static bool Queue(hxMsgChannel& channel, const std::string& text) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        hxBitMsg msg;
        msg.Init(bytes.data(), int(bytes.size()));
        msg.curSize = int(bytes.size());
        return channel.SendReliableMessage(msg);
    }
    // Bytes 0 and 1 are the id and bytes 2 to 5 the sequence number, low byte first, so the
    // fragment flag is the top bit of byte 5.
    static bool IsFragment(const Packet& p) { return (p.bytes[5] & 0x80) != 0; }
    // Only meaningful for a fragment, whose header is 10 bytes: id, sequence, start offset, and
    // this length. In a whole message these bytes are already payload.
    static int FragmentLength(const Packet& p) { return p.bytes[8] | (p.bytes[9] << 8); }
};

// Text that the run-length coder cannot shorten, of a given length.
std::string Incompressible(size_t length) { return std::string(length, char(0xFF)); }

}  // namespace

TEST_F(MsgChannelTest, FragmentsStartAtThirteenHundredBytesInAll) {
    // 8 bytes of channel overhead plus the unreliable part.
    Send(*a, portA, 0, std::string(1291, 'x'));
    auto packets = Drain(portB);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_FALSE(IsFragment(packets[0]));
    std::string got;
    ASSERT_TRUE(Feed(*b, packets[0], 0, &got));
    EXPECT_EQ(got, std::string(1291, 'x'));

    // One byte more goes as fragments, though its compressed form fits one short fragment.
    Send(*a, portA, 10, std::string(1292, '\0'));
    EXPECT_FALSE(a->UnsentFragmentsLeft());
    packets = Drain(portB);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_TRUE(IsFragment(packets[0]));
    EXPECT_LT(FragmentLength(packets[0]), FRAGMENT_SIZE);
    ASSERT_TRUE(Feed(*b, packets[0], 10, &got));
    EXPECT_EQ(got, std::string(1292, '\0'));
    // The sequence number counts messages, not packets; the fragmented message is simply number 2.
    EXPECT_EQ(b->GetIncomingSequence(), 2);
}

TEST_F(MsgChannelTest, AnExactMultipleOfTheFragmentSizeEndsWithAnEmptyFragment) {
    // Find the length whose message compresses to exactly two fragments' worth.
    hxUdpPort muted;
    // A muted port still counts packets and bytes, so the search can measure each length without
    // putting anything on the wire.
    ASSERT_TRUE(muted.Open(-1));
    muted.SetMuted(true);
    size_t length = 0;
    for (size_t n = 2560; n < 2640 && length == 0; n++) {
        // A fresh channel for every length keeps the header and the reliable state the same, so
        // only the length changes the size.
        hxMsgChannel probe;
        probe.Init(Loopback(1), 1);
        muted.sentBytes = muted.sentPackets = 0;
        Send(probe, muted, 0, Incompressible(n));
        while (probe.UnsentFragmentsLeft()) probe.SendNextFragment(muted, 0);
        // Three 10-byte headers and 2 * 1300 bytes of payload give 2630 bytes. Three packets with
        // that total mean that the last one carries nothing.
        if (muted.sentPackets == 3 && muted.sentBytes == 3 * 10 + 2 * FRAGMENT_SIZE) length = n;
    }
    ASSERT_NE(length, 0u);
    const std::string text = Incompressible(length);
    Send(*a, portA, 0, text);
    int calls = 0;
    while (a->UnsentFragmentsLeft() && calls++ < 5) a->SendNextFragment(portA, 0);
    auto packets = Drain(portB);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(FragmentLength(packets[0]), 1300);
    EXPECT_EQ(FragmentLength(packets[1]), 1300);
    // A receiver takes a fragment shorter than the full size as the last one. After two full ones,
    // only an empty fragment can tell it that the message is complete.
    EXPECT_EQ(FragmentLength(packets[2]), 0);
    EXPECT_FALSE(Feed(*b, packets[0], 0));
    EXPECT_FALSE(Feed(*b, packets[1], 0));
    std::string got;
    ASSERT_TRUE(Feed(*b, packets[2], 0, &got));
    EXPECT_EQ(got, text);

    // While fragments are left, another message is an error.
    Send(*a, portA, 5, text);
    EXPECT_THROW(Send(*a, portA, 5, "x"), hxException);
}

TEST_F(MsgChannelTest, OldAndRepeatedPacketsAreDropped) {
    hxRealCVars::Set("net_channelShowDrop", "1");
    Send(*a, portA, 0, "one");
    Send(*a, portA, 0, "two");
    auto packets = Drain(portB);
    ASSERT_EQ(packets.size(), 2u);
    // Sequence 2 arrives first, which counts number 1 as dropped. Number 1 is then too old, and
    // the second copy of number 2 gives the "packet 2 at 2" line.
    EXPECT_TRUE(Feed(*b, packets[1], 0));
    EXPECT_FALSE(Feed(*b, packets[0], 0));
    EXPECT_FALSE(Feed(*b, packets[1], 0));
    EXPECT_NE(TestCommon().printed.find("out of order packet 2 at 2\n"), std::string::npos);
    EXPECT_NE(TestCommon().printed.find("dropped 1 packets at 2\n"), std::string::npos);
    EXPECT_GT(b->GetIncomingPacketLoss(), 0.0f);
}

TEST_F(MsgChannelTest, AFragmentGapLosesTheMessageButNotTheNext) {
    hxRealCVars::Set("net_channelShowDrop", "1");
    Send(*a, portA, 0, Incompressible(4000));
    while (a->UnsentFragmentsLeft()) a->SendNextFragment(portA, 0);
    Send(*a, portA, 0, "after");
    auto packets = Drain(portB);
    ASSERT_EQ(packets.size(), 5u);   // four fragments and the next message
    EXPECT_FALSE(Feed(*b, packets[0], 0));
    // The fragments of a message share sequence 1 and must arrive in order. With the second
    // missing, the third and fourth do not fit the offset reached so far, so even the final
    // fragment completes nothing.
    EXPECT_FALSE(Feed(*b, packets[2], 0));
    EXPECT_FALSE(Feed(*b, packets[3], 0));
    EXPECT_NE(TestCommon().printed.find("dropped a message fragment at seq 1\n"), std::string::npos);
    std::string got;
    ASSERT_TRUE(Feed(*b, packets[4], 0, &got));
    EXPECT_EQ(got, "after");
    EXPECT_EQ(b->GetIncomingSequence(), 2);
}

TEST_F(MsgChannelTest, ReliableMessagesRepeatUntilAcknowledgedAndArriveOnce) {
    ASSERT_TRUE(Queue(*a, "hello"));
    // The queued size includes more than the text, so it is remembered and compared rather than
    // written as a number.
    const int queued = a->GetReliableSendSize();
    EXPECT_GT(queued, 0);
    Send(*a, portA, 0, "u1");   // lost
    Drain(portB);
    Send(*a, portA, 10, "u2");
    Send(*a, portA, 20, "u3");
    auto packets = Drain(portB);
    ASSERT_EQ(packets.size(), 2u);
    ASSERT_TRUE(Feed(*b, packets[0], 20));
    ASSERT_TRUE(Feed(*b, packets[1], 20));
    // Both u2 and u3 carried "hello", as neither was acknowledged when sent. The second copy is
    // recognised by its reliable sequence number and is not delivered again.
    EXPECT_EQ(Reliables(*b), std::vector<std::string>{"hello"});
    EXPECT_EQ(b->GetReliableAcknowledge(), 1);
    EXPECT_EQ(a->GetReliableSendSize(), queued);   // still unacknowledged

    // The acknowledgement has no packet of its own; it travels with the next message b sends.
    // Until a has processed that, its queue stays full.
    Send(*b, portB, 30, "ack");
    auto back = Drain(portA);
    ASSERT_EQ(back.size(), 1u);
    ASSERT_TRUE(Feed(*a, back[0], 30));
    EXPECT_EQ(a->GetReliableSendSize(), 0);
    Send(*a, portA, 40, "u4");
    packets = Drain(portB);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_LT(packets[0].bytes.size(), 20u);   // the reliable message is gone from the packet
}

TEST_F(MsgChannelTest, ReliableMessagesAfterAGapWaitForTheMissingOne) {
    // Builds the reliable part by hand: four zero bytes, then for each message a 16-bit size, a
    // 32-bit sequence number and the text, low bytes first. A zero size ends the list. The size's
    // high byte is fixed at 0, so texts must stay under 256 bytes.
    auto body = [](std::vector<std::pair<int, std::string>> messages) {
        std::vector<uint8_t> bytes(4, 0);
        for (auto& [sequence, text] : messages) {
            bytes.push_back(uint8_t(text.size()));
            bytes.push_back(0);
            for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(sequence >> (8 * i)));
            bytes.insert(bytes.end(), text.begin(), text.end());
        }
        bytes.push_back(0);
        bytes.push_back(0);
        return bytes;
    };
    auto read = [&](std::vector<uint8_t> bytes) {
        hxBitMsg msg;
        msg.Init(bytes.data(), int(bytes.size()));
        msg.curSize = int(bytes.size());
        msg.BeginReading();
        return b->ReadReliableMessages(msg, false);
    };
    // Number 2 cannot be delivered before number 1, so nothing comes out and the acknowledgement
    // stays at 0, which makes the sender repeat both.
    ASSERT_TRUE(read(body({{2, "two"}})));
    EXPECT_TRUE(Reliables(*b).empty());
    EXPECT_EQ(b->GetReliableAcknowledge(), 0);
    ASSERT_TRUE(read(body({{1, "one"}, {2, "two"}, {1, "one"}})));
    EXPECT_EQ(Reliables(*b), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(b->GetReliableAcknowledge(), 2);

    // A size past the end, or negative, is a bad message.
    std::vector<uint8_t> bad = body({{3, "three"}});
    // Bytes 4 and 5 hold the first message's size. 200 is far more than the few bytes left, and
    // 0xFFFF reads as -1.
    bad[4] = 200;
    EXPECT_FALSE(read(bad));
    bad[4] = 0xFF;
    bad[5] = 0xFF;
    EXPECT_FALSE(read(bad));
    EXPECT_NE(TestCommon().printed.find("bad reliable message"), std::string::npos);

    // A flood of bad ones, as a forger of the peer's address may send, prints a burst at most.
    TestCommon().Clear();
    for (int i = 0; i < 20; i++) EXPECT_FALSE(read(bad));
    int lines = 0;
    for (size_t at = TestCommon().printed.find(": bad reliable message"); at != std::string::npos;
         at = TestCommon().printed.find(": bad reliable message", at + 1))
        lines++;
    EXPECT_LE(lines, 8);
}

TEST_F(MsgChannelTest, BotsAndUnaddressedChannelsSendNothing) {
    hxMsgChannel bot;
    bot.Init(hxNetAddress{HX_ADDRESS_BOT, {}, 0}, 3);
    // For a bot, queueing reports success but keeps nothing, so callers need no special case. A
    // channel without an address reports failure instead.
    EXPECT_TRUE(Queue(bot, "reliable"));
    EXPECT_EQ(bot.GetReliableSendSize(), 0);
    EXPECT_EQ(Send(bot, portA, 0, "x"), -1);
    hxMsgChannel local;
    local.Init(hxNetAddress{}, 4);
    EXPECT_FALSE(Queue(local, "reliable"));
    EXPECT_EQ(Send(local, portA, 0, "x"), -1);
    EXPECT_NE(TestCommon().printed.find("hxMsgChannel::SendReliableMessage: bad address"), std::string::npos);
}

TEST_F(MsgChannelTest, RateLimitAndItsWindow) {
    a->SetMaxOutgoingRate(1000);   // a byte per millisecond
    Send(*a, portA, 1000, std::string(500, 'r'));
    EXPECT_FALSE(a->ReadyToSend(1000));
    // At one byte per millisecond only about 100 bytes have drained after 100 ms, so the 500-byte
    // message still blocks. After 600 ms it has drained.
    EXPECT_FALSE(a->ReadyToSend(1100));
    EXPECT_TRUE(a->ReadyToSend(1000 + 600));
    EXPECT_TRUE(a->ReadyToSend(2001));
    EXPECT_GT(a->GetOutgoingRate(), 0);
    // Zero means no limit: the channel is ready in the same millisecond as a 1200-byte send.
    a->SetMaxOutgoingRate(0);
    Send(*a, portA, 3000, std::string(1200, 'r'));
    EXPECT_TRUE(a->ReadyToSend(3000));
}

TEST_F(MsgChannelTest, PacketLossRisesAndDecays) {
    for (int i = 0; i < 4; i++) Send(*a, portA, 0, "p");
    auto packets = Drain(portB);
    ASSERT_EQ(packets.size(), 4u);
    Feed(*b, packets[0], 0);
    Feed(*b, packets[3], 0);   // two lost
    const float loss = b->GetIncomingPacketLoss();
    // Sequences 1 and 4 arrived, 2 and 3 did not: 2 lost of 4 is 50 percent.
    EXPECT_NEAR(loss, 50.0f, 0.01f);
    for (int i = 0; i < 10; i++) Send(*a, portA, 0, "p");
    packets = Drain(portB);
    ASSERT_EQ(packets.size(), 10u);
    int time = 0;
    // The packets are fed one second apart, since the loss figure fades with time.
    for (const Packet& p : packets) Feed(*b, p, time += 1000);
    EXPECT_LT(b->GetIncomingPacketLoss(), loss / 2);
}

TEST_F(MsgChannelTest, MalformedInputIsDroppedWithoutHarm) {
    auto packet = [&](std::vector<uint8_t> bytes) { return Packet{Loopback(portA.GetPort()), std::move(bytes)}; };
    // Negative uncompressed size, then a fragment longer than its packet, then truncated headers.
    EXPECT_FALSE(Feed(*b, packet({11, 0, 1, 0, 0, 0, 0xFF, 0xFF, 1, 2, 3}), 0));
    EXPECT_FALSE(Feed(*b, packet({11, 0, 2, 0, 0, 0x80, 0, 0, 0x10, 0x05, 1, 2}), 0));
    EXPECT_FALSE(Feed(*b, packet({11, 0, 3, 0}), 0));
    EXPECT_FALSE(Feed(*b, packet({11, 0, 4, 0, 0, 0x80, 0}), 0));
    // The channel goes on.
    std::string got;
    // The bad packets used sequence numbers up to 4. Four empty messages bring a's counter past
    // them, so that "fine" goes out as number 5 and is new to b whichever of those numbers it took
    // in.
    Send(*a, portA, 0, "");
    Send(*a, portA, 0, "");
    Send(*a, portA, 0, "");
    Send(*a, portA, 0, "");
    Send(*a, portA, 0, "fine");
    auto packets = Drain(portB);
    ASSERT_EQ(packets.size(), 5u);
    ASSERT_TRUE(Feed(*b, packets[4], 0, &got));
    EXPECT_EQ(got, "fine");
}

TEST_F(MsgChannelTest, OnlyANewMessageMovesThePeerToAnotherPort) {
    Send(*a, portA, 0, "one");
    Send(*a, portA, 0, "two");
    auto packets = Drain(portB);
    ASSERT_EQ(packets.size(), 2u);
    ASSERT_TRUE(Feed(*b, packets[1], 0));
    Packet stale = packets[0];
    stale.from.port = uint16_t(stale.from.port + 1);
    // An old packet must not change the remote address, or a late duplicate from another port
    // would redirect the replies.
    EXPECT_FALSE(Feed(*b, stale, 0));
    EXPECT_EQ(b->GetRemoteAddress().port, portA.GetPort());
    Send(*a, portA, 0, "three");
    packets = Drain(portB);
    packets[0].from.port = uint16_t(packets[0].from.port + 1);
    ASSERT_TRUE(Feed(*b, packets[0], 0));
    EXPECT_EQ(b->GetRemoteAddress().port, portA.GetPort() + 1);
    EXPECT_NE(TestCommon().printed.find("hxMsgChannel::Process: fixing up a translated port\n"), std::string::npos);
}

TEST_F(MsgChannelTest, AMessageThatGrowsPastTheLimitWhenCompressedIsRefused) {
    std::string text;
    while (text.size() < 12000) text += "\x38\x8E\xE3";   // every other 3-bit word zero
    // The 12000 bytes hold single zero words between words of ones, so each run has length one and
    // encoding it costs more than it saves.
    EXPECT_EQ(Send(*a, portA, 0, text), -1);
    EXPECT_FALSE(a->UnsentFragmentsLeft());
    EXPECT_NE(TestCommon().printed.find("hxMsgChannel::SendMessage: message too large"), std::string::npos);
    EXPECT_EQ(Send(*a, portA, 0, std::string(20000, 'x')), -1);
    // Sequence 1 shows that the two refused messages used up no number.
    EXPECT_EQ(Send(*a, portA, 0, "small"), 1);
}

TEST_F(MsgChannelTest, ReliableTrafficSurvivesLossAndLatency) {
    hxRealCVars::Set("net_forceDrop", "20");
    hxRealCVars::Set("net_forceLatency", "50");
    const int total = 500;
    int queued = 0;
    std::vector<std::string> received;
    const int start = Sys_ElapsedMs();
    uint8_t buffer[MAX_MESSAGE_SIZE];
    auto pump = [&](hxUdpPort& port, hxMsgChannel& channel, int now) {
        for (int i = 0; i < 64; i++) {
            Packet p;
            int size = 0;
            if (!port.ReceivePacket(p.from, buffer, size, sizeof(buffer))) break;
            p.bytes.assign(buffer, buffer + size);
            Feed(channel, p, now);
        }
    };
    while (int(received.size()) < total && Sys_ElapsedMs() - start < 30000) {
        const int now = Sys_ElapsedMs();
        // Messages are queued only while under 600 bytes await acknowledgement, so the reliable
        // buffer does not fill up while packets are lost.
        while (queued < total && a->GetReliableSendSize() < 600) {
            ASSERT_TRUE(Queue(*a, "reliable #" + std::to_string(queued) + std::string(size_t(queued % 37), '.')));
            queued++;
        }
        Send(*a, portA, now, "tick");
        // b has nothing to say, but its packets carry the acknowledgements that empty a's queue;
        // without them the loop would stall until the 30 second limit.
        Send(*b, portB, now, "tock");
        usleep(2000);
        pump(portB, *b, now);
        pump(portA, *a, now);
        for (auto& text : Reliables(*b)) received.push_back(text);
    }
    ASSERT_EQ(int(received.size()), total);
    for (int i = 0; i < total; i++) {
        // The text holds its own index and a length that varies with it, so loss, repetition,
        // reordering or mixed-up sizes would show. Number 38, for example, ends in one dot, as 38
        // % 37 is 1.
        EXPECT_EQ(received[size_t(i)], "reliable #" + std::to_string(i) + std::string(size_t(i % 37), '.'));
    }
}
