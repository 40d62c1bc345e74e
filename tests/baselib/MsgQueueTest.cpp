// hxMsgQueue: capacity, wrap-around, sequences, the bit-message block and the file form,
// checked against a plain deque of messages.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/MsgQueue.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Lengths run from 0 to maxLength inclusive, so empty messages occur too.
Bytes RandomMessage(std::mt19937& rng, int maxLength) {
    Bytes m(rng() % (maxLength + 1));
    for (auto& b : m) b = uint8_t(rng());
    return m;
}

// Removes the next message and returns it. The ring-sized buffer holds whatever a record can
// carry. The expectation is non-fatal and length is used afterwards regardless, so this relies on
// Get setting it even when it fails.
Bytes Take(hxMsgQueue& q, bool sequenced = false) {
    Bytes out(hxMsgQueue::kRingSize);
    int32_t length = -1;
    EXPECT_TRUE(q.Get(out.data(), int32_t(out.size()), length, sequenced));
    out.resize(length);
    return out;
}

}  // namespace

TEST(MsgQueueTest, FillsToExactCapacity) {
    auto q = std::make_unique<hxMsgQueue>();
    // The ring has 16384 slots but offers one less: equal start and end indexes mean empty, so a
    // completely full ring could not be told from an empty one.
    EXPECT_EQ(q->GetSpaceLeft(), 16383);
    EXPECT_EQ(q->GetTotalSize(), 0);
    Bytes big(16376, 7);
    // Add asks for the length plus 8 bytes whatever the kind of record: 16376 + 8 = 16384 exceeds
    // 16383, while 16375 + 8 just fits. A refused add changes neither the size nor last.
    EXPECT_FALSE(q->Add(big.data(), 16376, false));
    EXPECT_EQ(q->GetTotalSize(), 0);
    EXPECT_EQ(q->last, 0);
    EXPECT_TRUE(q->Add(big.data(), 16375, false));
    // An unsequenced record costs only its 2-byte length on top of the data, so 16375 + 2 bytes
    // are used and 6 remain.
    EXPECT_EQ(q->GetTotalSize(), 16377);
    EXPECT_EQ(q->GetSpaceLeft(), 6);
    EXPECT_FALSE(q->Add(big.data(), 0, false));  // even an empty record needs its 8 bytes
    EXPECT_EQ(Take(*q).size(), 16375u);
    EXPECT_EQ(q->GetSpaceLeft(), 16383);
    // The starting value 5 shows that Get writes 0 when there is nothing to take.
    int32_t length = 5;
    EXPECT_FALSE(q->Get(big.data(), 1, length, false));
    EXPECT_EQ(length, 0);
    EXPECT_FALSE(q->Add(big.data(), -1, false));
}

TEST(MsgQueueTest, SequencedRecordsCarryTheSequence) {
    auto q = std::make_unique<hxMsgQueue>();
    q->Init(7);
    const uint8_t m[3] = {1, 2, 3};
    ASSERT_TRUE(q->Add(m, 3, true));
    EXPECT_EQ(q->last, 8);
    EXPECT_EQ(q->GetTotalSize(), 2 + 4 + 3);
    // Length 3 in two bytes, sequence 7 in four, low byte first, then the data. The record carries
    // the value of last from before the add raised it to 8.
    const uint8_t expected[] = {3, 0, 7, 0, 0, 0, 1, 2, 3};
    EXPECT_EQ(std::memcmp(q->buffer, expected, sizeof(expected)), 0);
    EXPECT_EQ(Take(*q, true), Bytes(m, m + 3));
    EXPECT_EQ(q->first, 8);
    int32_t length;
    EXPECT_FALSE(q->Get(nullptr, 0, length, true));  // first == last

    auto u = std::make_unique<hxMsgQueue>();
    u->Init(7);
    // Unsequenced adds raise last as well, though the number is not stored: the record takes 2 + 3
    // bytes.
    ASSERT_TRUE(u->Add(m, 3, false));
    EXPECT_EQ(u->last, 8);
    EXPECT_EQ(u->GetTotalSize(), 5);
}

// Many rounds of random adds and gets; the ring wraps many times.
TEST(MsgQueueTest, MatchesDequeAcrossWraps) {
    std::mt19937 rng(21);
    auto q = std::make_unique<hxMsgQueue>();
    std::deque<Bytes> oracle;
    for (int step = 0; step < 5000; step++) {
        // Two steps in three add and one in three removes, so the queue tends to fill up and the
        // refusal path gets used as well.
        if (rng() % 3 != 0) {
            Bytes m = RandomMessage(rng, rng() % 8 == 0 ? 3000 : 60);
            // Worked out before the call, as a successful add changes the space left.
            const bool fits = q->GetSpaceLeft() >= int32_t(m.size()) + 8;
            if (rng() % 4 == 0 && m.size() > 1) {
                const size_t cut = m.size() / 2;
                // Both pieces must come out as one message, so the deque stores the undivided m.
                // Messages shorter than 2 bytes are left out so that neither half is empty.
                EXPECT_EQ(q->AddPair(m.data(), int32_t(cut), m.data() + cut, int32_t(m.size() - cut), false), fits);
            } else {
                EXPECT_EQ(q->Add(m.data(), int32_t(m.size()), false), fits);
            }
            if (fits) oracle.push_back(m);
        } else if (!oracle.empty()) {
            ASSERT_EQ(Take(*q), oracle.front());
            oracle.pop_front();
        }
        int32_t used = 0;
        for (const Bytes& m : oracle) used += 2 + int32_t(m.size());
        ASSERT_EQ(q->GetTotalSize(), used);
    }
}

TEST(MsgQueueTest, GetChecksDestinationAndSkipsWithNull) {
    auto q = std::make_unique<hxMsgQueue>();
    const uint8_t m[5] = {1, 2, 3, 4, 5};
    q->Add(m, 5, false);
    q->Add(m, 2, false);
    int32_t length = 0;
    // A null destination drops the record but still reports its length, so the next Get meets the
    // 2-byte message.
    EXPECT_TRUE(q->Get(nullptr, 0, length, false));
    EXPECT_EQ(length, 5);
    uint8_t small[1];
    EXPECT_THROW(q->Get(small, 1, length, false), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxMsgQueue::Get  buffer size of 1 < get size of 2");
}

TEST(MsgQueueTest, BlockRoundTripsThroughBitMessage) {
    std::mt19937 rng(5);
    auto q = std::make_unique<hxMsgQueue>();
    // Move the ring's start near its end so the stored bytes wrap.
    Bytes filler(16300, 1);
    // This record takes 2 + 16300 bytes and, once removed, leaves both indexes at 16302, only 82
    // bytes before the ring's end. The twenty messages then run past it; the assertion on the
    // indexes confirms it.
    q->Add(filler.data(), 16300, false);
    Take(*q);
    std::vector<Bytes> sent;
    for (int i = 0; i < 20; i++) {
        sent.push_back(RandomMessage(rng, 50));
        ASSERT_TRUE(q->Add(sent.back().data(), int32_t(sent.back().size()), false));
    }
    ASSERT_LT(q->endIndex, q->startIndex);

    Bytes wire(20000);
    hxBitMsg msg;
    msg.Init(wire.data(), int32_t(wire.size()));
    msg.BeginWriting();
    // Three loose bits put the message off a byte boundary, so WriteTo has to align before its
    // block.
    msg.WriteBits(5, 3);
    q->WriteTo(msg);
    const int32_t total = q->GetTotalSize();
    // One byte for the padded bits, two for the count, then the queued bytes. That is why the
    // comparison below starts at wire offset 3.
    EXPECT_EQ(msg.curSize, 1 + 2 + total);
    Bytes ring(total);
    q->CopyToBuffer(ring.data());
    EXPECT_EQ(std::memcmp(wire.data() + 3, ring.data(), total), 0);
    // A marker after the block. Reading it back intact shows that ReadFrom consumed the block
    // exactly, neither short nor over.
    msg.WriteBits(0x5A, 8);

    auto r = std::make_unique<hxMsgQueue>();
    msg.BeginReading();
    EXPECT_EQ(msg.ReadBits(3), 5);
    r->ReadFrom(msg);
    // The received bytes are laid out from index 0, whatever the sender's start index was.
    EXPECT_EQ(r->startIndex, 0);
    EXPECT_EQ(r->endIndex, total);
    EXPECT_EQ(msg.ReadBits(8), 0x5A);
    for (const Bytes& m : sent) EXPECT_EQ(Take(*r), m);
    int32_t length;
    EXPECT_FALSE(r->Get(nullptr, 0, length, false));

    q->WriteToAndClear(msg);
    EXPECT_EQ(q->GetTotalSize(), 0);
    // The combined value is 0 only if all four fields are 0.
    EXPECT_EQ(q->first | q->last | q->startIndex | q->endIndex, 0);
}

TEST(MsgQueueTest, EmptyQueueBlockStillAligns) {
    auto q = std::make_unique<hxMsgQueue>();
    uint8_t wire[8] = {};
    hxBitMsg msg;
    msg.Init(wire, 8);
    msg.BeginWriting();
    msg.WriteBits(1, 1);
    q->WriteTo(msg);
    msg.WriteBits(3, 2);
    // The single bit fills one byte through alignment, the zero count takes two, and the last two
    // bits open a fourth.
    EXPECT_EQ(msg.curSize, 4);
    msg.BeginReading();
    msg.ReadBits(1);
    q->ReadFrom(msg);
    EXPECT_EQ(q->GetTotalSize(), 0);
    EXPECT_EQ(msg.ReadBits(2), 3);
}

// Counts and record lengths from outside never move bytes the block does not hold.
TEST(MsgQueueTest, DamagedBlocksLeaveTheQueueEmpty) {
    struct Case {
        int32_t count;
        int32_t bytesPresent;
    };
    // The first count is one more than the ring can hold though its bytes are present, the second
    // exceeds both the ring and the data, and the third fits the ring but has only 20 bytes behind
    // it.
    const Case cases[] = {{16384, 16384}, {65535, 40000}, {100, 20}};
    for (const Case& c : cases) {
        Bytes wire(2 + c.bytesPresent + 1, 0xEE);
        wire[0] = uint8_t(c.count);
        wire[1] = uint8_t(c.count >> 8);
        wire.back() = 0x42;
        hxBitMsg msg;
        msg.Init(wire.data(), int32_t(wire.size()));
        // When the counted bytes are present the trailing 0x42 stays part of the message;
        // otherwise it is cut off, which leaves the block short.
        msg.curSize = int32_t(wire.size()) - (c.count <= c.bytesPresent ? 0 : 1);
        msg.BeginReading();
        auto q = std::make_unique<hxMsgQueue>();
        q->ReadFrom(msg);
        EXPECT_EQ(q->GetTotalSize(), 0) << c.count;
        EXPECT_EQ(q->endIndex, 0) << c.count;
    }
    // A block whose record claims more bytes than follow it.
    const uint8_t block[] = {6, 0, 200, 0, 1, 2, 3, 4};
    hxBitMsg msg;
    uint8_t wire[8];
    std::memcpy(wire, block, 8);
    msg.Init(wire, 8);
    msg.curSize = 8;
    msg.BeginReading();
    auto q = std::make_unique<hxMsgQueue>();
    q->ReadFrom(msg);
    // The count of 6 matches what is present, so the block itself is accepted; the bad length
    // inside shows only when the record is read.
    EXPECT_EQ(q->GetTotalSize(), 6);
    int32_t length = -1;
    uint8_t out[300];
    // The record claims 200 bytes with 4 left. Get refuses and empties the queue, so the remaining
    // bytes are not taken for further records.
    EXPECT_FALSE(q->Get(out, 300, length, false));
    EXPECT_EQ(length, 0);
    EXPECT_EQ(q->GetTotalSize(), 0);
}

TEST(MsgQueueTest, SaveAndRestoreThroughAFile) {
    std::mt19937 rng(8);
    auto q = std::make_unique<hxMsgQueue>();
    q->Init(40);
    Bytes filler(16000, 9);
    // A sequenced record of 6 + 16000 bytes moves the start to 16006 and uses up sequence 40, so
    // the saved state has neither a zero start index nor its initial sequence.
    q->Add(filler.data(), 16000, true);
    Take(*q, true);
    std::vector<Bytes> sent;
    for (int i = 0; i < 10; i++) {
        sent.push_back(RandomMessage(rng, 100));
        q->Add(sent.back().data(), int32_t(sent.back().size()), true);
    }
    auto data = std::make_shared<Bytes>();
    hxTestFile out("queue", data, true, 1);
    q->Save(&out);
    // Sixteen bytes of state come before the queued bytes; unused ring space is not written.
    EXPECT_EQ(int32_t(data->size()), 16 + q->GetTotalSize());

    hxTestFile in("queue", data, false, 1);
    auto r = std::make_unique<hxMsgQueue>();
    r->Restore(&in);
    EXPECT_EQ(r->first, q->first);
    EXPECT_EQ(r->last, q->last);
    // Unlike ReadFrom, Restore keeps the start index of the saved ring.
    EXPECT_EQ(r->startIndex, q->startIndex);
    // Sequenced reads succeed only if first was restored to match the numbers stored in the
    // records.
    for (const Bytes& m : sent) EXPECT_EQ(Take(*r, true), m);
}

TEST(MsgQueueTest, RawHelpersAreLittleEndianAndMasked) {
    auto q = std::make_unique<hxMsgQueue>();
    q->startIndex = q->endIndex = 16382 + 16384 * 3;  // indexes set from outside are masked on use
    q->WriteShort(0xBEEF);
    q->WriteLong(-2);
    q->WriteByte(0x80);
    // Seven bytes from slot 16382 fill the last two slots and then 0 to 4, so the end lands on 5.
    EXPECT_EQ(q->endIndex, 5);
    EXPECT_EQ(q->buffer[16382], 0xEF);
    EXPECT_EQ(q->GetTotalSize(), 7);
    // The short comes back unsigned while the long keeps its sign.
    EXPECT_EQ(q->ReadShort(), 0xBEEF);
    EXPECT_EQ(q->ReadLong(), -2);
    EXPECT_EQ(q->ReadByte(), 0x80);
    EXPECT_EQ(q->GetTotalSize(), 0);
}

TEST(MsgQueueTest, LengthsNearTheIntLimitAreRefused) {
    auto q = std::make_unique<hxMsgQueue>();
    q->Init(5);
    const uint8_t d[16] = {};
    // The sums overflow 32 bits; they are refused without a byte written.
    EXPECT_FALSE(q->Add(d, INT32_MAX - 3, false));
    EXPECT_FALSE(q->Add(d, INT32_MAX, true));
    EXPECT_FALSE(q->AddPair(d, INT32_MAX, d, 16, false));
    // Each length is near the limit and in 32 bits the two would sum to -18, which a plain
    // comparison with the free space would let through.
    EXPECT_FALSE(q->AddPair(d, INT32_MAX - 8, d, INT32_MAX - 8, true));
    EXPECT_EQ(q->GetTotalSize(), 0);
    // A refused add must not use up a sequence number.
    EXPECT_EQ(q->last, 5);
    // The ring still takes what fits.
    EXPECT_TRUE(q->AddPair(d, 8, d, 8, false));
    // A pair shares one length field: 2 + 8 + 8, not two records of 10.
    EXPECT_EQ(q->GetTotalSize(), 2 + 16);
}
