// hxBitMsg: bit order, widths, overflow, byte blocks and texts, checked against a plain bit array.
#include "baselib/msg/BitMsg.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// A buffer with guard bytes on both sides; the message sees only the middle.
struct GuardedBuffer {
    // Sixteen bytes a side are wider than an eight-byte store, so a word written from the last
    // message byte still lands inside the vector, where the check can see it.
    static constexpr int kGuard = 16;
    // The pattern mixes ones and zeros, so a stray clear and a stray set of bits both change it;
    // only a stray byte of exactly 0xA5 would go unnoticed.
    static constexpr uint8_t kFill = 0xA5;
    std::vector<uint8_t> bytes;
    // The message's own bytes start as the fill too, so a writer that fails to replace stale bits
    // gives wrong bytes. For size 2 the vector holds 34 bytes and the message sees indexes 16 and
    // 17.
    explicit GuardedBuffer(int size) : bytes(size + 2 * kGuard, kFill) {}
    uint8_t* data() { return bytes.data() + kGuard; }
    bool GuardsIntact() const {
        for (int i = 0; i < kGuard; i++) {
            // One index checks both sides, the front going up and the back coming down. For size
            // 2, i = 15 looks at bytes 15 and 18, the direct neighbours of the message.
            if (bytes[i] != kFill || bytes[bytes.size() - 1 - i] != kFill) return false;
        }
        return true;
    }
};

// A negative numBits marks a signed field of that magnitude: {-1, -5} is the value -1 in five
// bits, {31, 5} the same bits as an unsigned value.
struct Field {
    int32_t value;
    int32_t numBits;
};

// The stream by definition: bit k of a value at stream position p + k.
std::vector<uint8_t> OracleBytes(const std::vector<Field>& fields) {
    std::vector<uint8_t> out;
    int64_t pos = 0;
    for (const Field& f : fields) {
        const int n = f.numBits < 0 ? -f.numBits : f.numBits;
        for (int k = 0; k < n; k++, pos++) {
            // A zero byte is added when its first bit is reached, so the length is the bit total
            // rounded up to bytes: 3 + 8 bits give 2 bytes, the count a writer must report as
            // curSize.
            if ((pos >> 3) >= int64_t(out.size())) out.push_back(0);
            // The cast makes the shift work on the two's complement pattern, so signed and
            // unsigned fields need no separate case.
            if ((uint32_t(f.value) >> k) & 1) out[pos >> 3] |= uint8_t(1u << (pos & 7));
        }
    }
    return out;
}

// Every value is cut to the range of its width, because the callers also expect that no overflow
// warning is raised.
std::vector<Field> RandomFields(std::mt19937& rng, int count) {
    std::vector<Field> fields;
    for (int i = 0; i < count; i++) {
        int32_t numBits = int32_t(rng() % 63) - 31;  // -31..31
        // Zero is not a legal width, so its draw stands for 32, which the range -31..31 would
        // otherwise never give.
        if (numBits == 0) numBits = 32;
        const int n = numBits < 0 ? -numBits : numBits;
        uint32_t v = uint32_t(rng());
        int32_t value;
        if (numBits == 32) {
            value = int32_t(v);
        } else if (numBits > 0) {
            value = int32_t(v & ((1u << n) - 1));
        } else {
            // The left shift puts bit n - 1 in the sign place and the right shift copies it down.
            // With n = 5 and v = 0x1F, 0xF8000000 >> 27 gives -1.
            value = int32_t(v << (32 - n)) >> (32 - n);  // sign-extended n-bit value
        }
        fields.push_back({value, numBits});
    }
    return fields;
}

class BitMsgTest : public ::testing::Test {
protected:
    // Warnings, errors and printed text collect in an object shared by the tests, so it is emptied
    // first; otherwise checks for an empty list would see an earlier test's entries.
    void SetUp() override { TestCommon().Clear(); }
};

}  // namespace

TEST_F(BitMsgTest, NewMessageIsEmptyAndInitSetsBothBuffers) {
    hxBitMsg msg;
    EXPECT_EQ(msg.writeData, nullptr);
    EXPECT_EQ(msg.readData, nullptr);
    // The OR is zero only when all five fields are zero, so one check covers them.
    EXPECT_EQ(msg.maxSize | msg.curSize | msg.writeBit | msg.readCount | msg.readBit, 0);
    EXPECT_FALSE(msg.allowOverflow || msg.overflowed);
    uint8_t buf[8];
    msg.Init(buf, 8);
    EXPECT_EQ(msg.writeData, buf);
    EXPECT_EQ(msg.readData, buf);
    EXPECT_EQ(msg.maxSize, 8);
}

TEST_F(BitMsgTest, FieldsPackLeastSignificantBitFirst) {
    // The buffer starts with all bits set, so the expected bytes also demand that a write clears
    // the zero bits of a field and the unused bits above the position.
    uint8_t buf[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    hxBitMsg msg;
    msg.Init(buf, 4);
    msg.BeginWriting();
    msg.WriteBits(5, 3);
    msg.WriteBits(0xAB, 8);
    // 5 fills bits 0-2 with 101. 0xAB shifted up by 3 is 0x558: its low byte 0x58 joins 0x05 to
    // make 0x5D, and the remaining 0x05 goes to the second byte.
    EXPECT_EQ(buf[0], 0x5D);
    EXPECT_EQ(buf[1], 0x05);
    // writeBit is the number of bits used in the last byte, 11 & 7 = 3, while curSize already
    // counts that partial byte.
    EXPECT_EQ(msg.writeBit, 3);
    EXPECT_EQ(msg.curSize, 2);
}

// Every width 1-32 and -1..-31 at every bit offset, small buffers (slow path) and large (fast path).
TEST_F(BitMsgTest, RandomFieldsMatchOracleAndRoundTrip) {
    std::mt19937 rng(42);
    for (int trial = 0; trial < 300; trial++) {
        const auto fields = RandomFields(rng, 1 + int(rng() % 60));
        const auto expected = OracleBytes(fields);
        // The spare room is 0 to 30 bytes, and zero comes up often, so many messages end exactly
        // at the guard.
        const int size = int(expected.size()) + int(rng() % 3) * int(rng() % 16);
        GuardedBuffer buf(size);
        hxBitMsg msg;
        msg.Init(buf.data(), size);
        msg.BeginWriting();
        for (const Field& f : fields) msg.WriteBits(f.value, f.numBits);
        ASSERT_EQ(msg.curSize, int(expected.size()));
        // Only bytes below curSize are compared; the spare ones behind them belong to the buffer
        // and may hold anything.
        ASSERT_EQ(std::vector<uint8_t>(buf.data(), buf.data() + msg.curSize), expected);
        ASSERT_TRUE(buf.GuardsIntact());
        EXPECT_TRUE(TestCommon().warnings.empty());

        msg.BeginReading();
        for (const Field& f : fields) ASSERT_EQ(msg.ReadBits(f.numBits), f.value) << f.numBits;
        // What is left after the last field is the unused part of the last byte: 11 bits of fields
        // leave 5. It must read as zero although the buffer began as 0xA5.
        const int32_t padding = msg.GetRemainingReadBits();
        ASSERT_LT(padding, 8);
        if (padding) {
            EXPECT_EQ(msg.ReadBits(padding), 0);
        }
        // With the padding read too, nothing is left, so even a single bit fails.
        EXPECT_EQ(msg.ReadBits(1), -1);
    }
}

// The stream stores no sign. Both writes leave 11111, and the sign of the width given to the read
// decides between -1 and 31.
TEST_F(BitMsgTest, SignedAndUnsignedViewsOfTheSameBits) {
    uint8_t buf[4];
    hxBitMsg msg;
    msg.Init(buf, 4);
    msg.BeginWriting();
    msg.WriteBits(-1, -5);
    msg.WriteBits(-1, -5);
    msg.BeginReading();
    EXPECT_EQ(msg.ReadBits(-5), -1);
    EXPECT_EQ(msg.ReadBits(5), 31);
    EXPECT_TRUE(TestCommon().warnings.empty());
}

TEST_F(BitMsgTest, OutOfRangeValuesWarnAndStoreLowBits) {
    // Each value lies just or well outside its range: 0..255 for width 8, -16..15 for width -5,
    // 0..1 for width 1.
    const Field cases[] = {{300, 8}, {-1, 8}, {16, -5}, {-17, -5}, {2, 1}};
    for (const Field& c : cases) {
        // Cleared for each case, so that the count of exactly one warning belongs to this write
        // alone.
        TestCommon().Clear();
        uint8_t buf[64] = {};
        hxBitMsg msg;
        msg.Init(buf, sizeof(buf));
        msg.BeginWriting();
        msg.WriteBits(c.value, c.numBits);
        ASSERT_EQ(TestCommon().warnings.size(), 1u) << c.value;
        EXPECT_EQ(TestCommon().warnings[0],
                  "hxBitMsg::WriteBits: value overflow " + std::to_string(c.value) + " " + std::to_string(c.numBits));
        const int n = c.numBits < 0 ? -c.numBits : c.numBits;
        msg.BeginReading();
        // Read with the positive width to see the raw bits without sign extension: 300 leaves 44
        // in eight bits, and -17 leaves 15 in five.
        EXPECT_EQ(msg.ReadBits(n), int32_t(uint32_t(c.value) & ((1u << n) - 1)));
    }
    TestCommon().Clear();
    uint8_t buf[8];
    hxBitMsg msg;
    msg.Init(buf, 8);
    msg.BeginWriting();
    // Width 32 takes any int32_t bit pattern, so neither the smallest value nor -1 may warn.
    msg.WriteBits(INT32_MIN, 32);
    msg.WriteBits(-1, 32);
    EXPECT_TRUE(TestCommon().warnings.empty());
}

TEST_F(BitMsgTest, BadWidthsAndMissingBuffersAreErrors) {
    uint8_t buf[8];
    hxBitMsg msg;
    msg.Init(buf, 8);
    msg.BeginWriting();
    // These are the nearest widths outside the legal set of -31..-1 and 1..32; a signed 32-bit
    // field is written with width 32, not -32.
    for (int w : {0, -32, 33}) {
        // Errors are both recorded and thrown, and the type differs: a refused WriteBits raises
        // hxException, a refused read raises hxTestFatalError.
        EXPECT_THROW(msg.WriteBits(0, w), hxException);
        EXPECT_EQ(TestCommon().errors.back(), "hxBitMsg::WriteBits: bad numBits " + std::to_string(w));
        EXPECT_THROW(msg.ReadBits(w), hxTestFatalError);
        EXPECT_EQ(TestCommon().errors.back(), "hxBitMsg::ReadBits: bad numBits " + std::to_string(w));
    }
    // Without Init both data pointers are null. The width of 1 is legal, so the error must come
    // from the missing buffer.
    hxBitMsg none;
    EXPECT_THROW(none.WriteBits(1, 1), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxBitMsg::WriteBits: cannot write to message");
    EXPECT_THROW(none.GetByteSpace(1), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "hxBitMsg::GetByteSpace: cannot write to message");
    EXPECT_THROW(none.ReadBits(1), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "hxBitMsg::ReadBits: cannot read from message");
}

TEST_F(BitMsgTest, OverflowWithoutPermissionIsFatal) {
    uint8_t buf[2];
    hxBitMsg msg;
    msg.Init(buf, 2);
    msg.BeginWriting();
    msg.WriteBits(0, 6);
    // The bits already written count too: 6 + 16 = 22 against the 16 that two bytes hold.
    EXPECT_THROW(msg.WriteBits(0, 16), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "hxBitMsg: overflow without allowOverflow set: 22 > 2*8");
    msg.allowOverflow = true;
    // Even with overflow allowed this is fatal: 24 bits exceed the whole buffer, so emptying the
    // message could not make room.
    EXPECT_THROW(msg.GetByteSpace(3), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "hxBitMsg: 24 bits is > full message size");
}

TEST_F(BitMsgTest, AllowedOverflowEmptiesAndNeverWritesPastTheBuffer) {
    GuardedBuffer buf(2);
    hxBitMsg msg;
    msg.Init(buf.data(), 2);
    msg.allowOverflow = true;
    msg.BeginWriting();
    msg.WriteBits(0x3F, 6);  // 10 bits free
    // The 16 bits would fit an empty message, so the message is emptied and flagged instead of
    // failing. The field that caused it is dropped, which is why curSize and writeBit are both 0
    // afterwards.
    msg.WriteBits(0xFFFF, 16);
    EXPECT_EQ(msg.curSize, 0);
    EXPECT_EQ(msg.writeBit, 0);
    EXPECT_TRUE(msg.overflowed);
    EXPECT_EQ(TestCommon().printed, "hxBitMsg: overflow\n");
    EXPECT_EQ(buf.data()[1], GuardedBuffer::kFill);  // the 16 bits never reached the buffer
    EXPECT_TRUE(buf.GuardsIntact());

    msg.WriteBits(1, 1);
    const uint8_t block[2] = {7, 9};
    msg.WriteData(block, 2);  // does not fit after the bit: lands at the start
    EXPECT_EQ(msg.curSize, 2);
    EXPECT_EQ(buf.data()[0], 7);
    EXPECT_EQ(buf.data()[1], 9);
    // Each text needs two bytes with its NUL, the whole buffer, so repeated writes have no room to
    // pile up and must keep starting over.
    for (int i = 0; i < 20; i++) msg.WriteString("a");
    EXPECT_TRUE(buf.GuardsIntact());
    EXPECT_TRUE(msg.overflowed);

    // Starting a message clears the overflowed flag but must keep allowOverflow, or the check for
    // 1 + 16 bits below would be fatal instead of returning true.
    msg.BeginWriting();
    EXPECT_FALSE(msg.overflowed);
    // The limit is inclusive: exactly 16 bits fit an empty two-byte message.
    EXPECT_FALSE(msg.CheckOverflow(16));
    msg.WriteBits(1, 1);
    EXPECT_TRUE(msg.CheckOverflow(16));
    EXPECT_TRUE(msg.overflowed);
    EXPECT_EQ(msg.curSize, 0);
}

TEST_F(BitMsgTest, ByteSpaceClosesPartialByte) {
    uint8_t buf[8] = {};
    hxBitMsg msg;
    msg.Init(buf, 8);
    msg.BeginWriting();
    msg.WriteBits(5, 3);
    // Three bits occupy byte 0, so the space begins at byte 1 and the other five bits stay as
    // padding; curSize becomes 1 + 2 = 3.
    uint8_t* space = msg.GetByteSpace(2);
    EXPECT_EQ(space, buf + 1);
    EXPECT_EQ(msg.curSize, 3);
    EXPECT_EQ(msg.writeBit, 0);
    EXPECT_EQ(msg.GetByteSpace(-4), buf + 3);  // a negative length reserves nothing
    EXPECT_EQ(msg.curSize, 3);
}

TEST_F(BitMsgTest, RestoreWriteStateDropsLaterBits) {
    uint8_t buf[8];
    hxBitMsg msg;
    msg.Init(buf, 8);
    msg.BeginWriting();
    msg.WriteBits(0x15, 5);
    int32_t size, bit;
    msg.SaveWriteState(size, bit);
    // The 11 ones fill bits 5-7 of byte 0 and all of byte 1. Restoring must clear them again, or
    // byte 0 would stay 0xF5 instead of 0x15.
    msg.WriteBits(0x7FF, 11);
    msg.RestoreWriteState(size, bit);
    EXPECT_EQ(msg.curSize, 1);
    EXPECT_EQ(msg.writeBit, 5);
    EXPECT_EQ(buf[0], 0x15);
    // Three zero bits complete the byte, and reading it whole shows that writing goes on cleanly
    // from the restored position.
    msg.WriteBits(0, 3);
    msg.BeginReading();
    EXPECT_EQ(msg.ReadBits(8), 0x15);
}

TEST_F(BitMsgTest, ShortReadReturnsMinusOneAndConsumesNothing) {
    uint8_t buf[1] = {0x7F};
    hxBitMsg msg;
    msg.Init(buf, 1);
    // Nothing was written, so curSize is set by hand; it, not the buffer size, is what limits a
    // reader.
    msg.curSize = 1;
    msg.BeginReading();
    EXPECT_EQ(msg.ReadBits(1), 1);
    // Seven bits are left and eight are asked for. The next read still gets all seven ones, which
    // shows that the failed one did not move the position.
    EXPECT_EQ(msg.ReadBits(8), -1);
    EXPECT_EQ(msg.ReadBits(7), 0x3F);
    EXPECT_EQ(msg.ReadBits(1), -1);
}

// Reads stop at curSize, and also at the buffer when curSize was set past it.
TEST_F(BitMsgTest, ReadDataNeverCopiesPastTheEnd) {
    GuardedBuffer src(6);
    for (int i = 0; i < 6; i++) src.data()[i] = uint8_t(i + 1);
    hxBitMsg msg;
    msg.Init(src.data(), 6);
    // Only the bytes 1 to 4 belong to the message; 5 and 6 are in the buffer but must not be
    // delivered.
    msg.curSize = 4;
    msg.BeginReading();
    msg.ReadBits(3);

    GuardedBuffer dst(8);
    // A block read starts at a byte boundary, even when a negative length copies nothing: the
    // position leaves the partly read byte 0 and stands at byte 1.
    EXPECT_EQ(msg.ReadData(dst.data(), -5), 0);
    EXPECT_EQ(msg.readCount, 1);
    // The length is cut to the three bytes left, 2, 3 and 4, and the return value tells the caller
    // how many were delivered.
    EXPECT_EQ(msg.ReadData(dst.data(), 1000), 3);
    EXPECT_EQ(dst.data()[0], 2);
    EXPECT_EQ(dst.data()[2], 4);
    EXPECT_EQ(dst.data()[3], GuardedBuffer::kFill);
    EXPECT_EQ(msg.ReadData(dst.data(), 8), 0);
    EXPECT_TRUE(dst.GuardsIntact());

    msg.curSize = 1000;  // a count from outside the message's own buffer
    msg.BeginReading();
    // A null destination skips the bytes but still counts them; the 6 shows that the buffer size
    // wins over a curSize of 1000.
    EXPECT_EQ(msg.ReadData(nullptr, 1000), 6);
    EXPECT_EQ(msg.ReadBits(8), -1);
    EXPECT_EQ(msg.GetRemainingReadBits(), 0);
    // A negative size has to act as an empty message rather than turn into a huge count.
    msg.curSize = -3;
    msg.BeginReading();
    EXPECT_EQ(msg.ReadData(dst.data(), 4), 0);
    EXPECT_EQ(msg.ReadBits(1), -1);
}

TEST_F(BitMsgTest, TextsAreCutTerminatedAndFiltered) {
    uint8_t buf[64];
    hxBitMsg msg;
    msg.Init(buf, 64);
    msg.BeginWriting();
    // Two bits first, so that the text must close the partial byte and begin at buf + 1.
    msg.WriteBits(1, 2);
    // The limit includes the NUL, so 4 keeps three characters. A limit of -1 writes the text
    // whole, and a null text is written as a lone NUL.
    msg.WriteString("abcdef", 4);
    msg.WriteString("abcdef", -1);
    msg.WriteString(nullptr);
    msg.WriteString("50% off");
    const uint8_t tail[] = {'x', 'y', 255, 'z', 0};
    msg.WriteData(tail, sizeof(tail));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 1), 3), "abc");
    EXPECT_EQ(buf[4], 0);
    EXPECT_EQ(msg.curSize, 1 + 4 + 7 + 1 + 8 + 5);

    msg.BeginReading();
    EXPECT_EQ(msg.ReadBits(2), 1);
    char text[16];
    EXPECT_EQ(msg.ReadString(text, 16), 3);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(msg.ReadString(text, 4), 3);  // cut: the rest is read and dropped
    EXPECT_STREQ(text, "abc");
    // 1 + 4 + 7 = 12: the cut text was consumed up to and including its NUL, so the next read
    // starts at the next text.
    EXPECT_EQ(msg.readCount, 12);
    EXPECT_EQ(msg.ReadString(text, 16), 0);
    EXPECT_EQ(msg.ReadString(text, 16), 7);
    EXPECT_STREQ(text, "50. off");
    EXPECT_EQ(msg.ReadString(text, 16), 2);  // the byte 255 ends a text
    EXPECT_STREQ(text, "xy");
    EXPECT_EQ(msg.ReadString(text, 16), 1);
    EXPECT_STREQ(text, "z");
    EXPECT_EQ(msg.ReadString(text, 16), 0);  // exhausted
    EXPECT_STREQ(text, "");
    EXPECT_EQ(msg.ReadString(nullptr, 0), 0);
}

TEST_F(BitMsgTest, ByteBlocksRoundTripAtEveryOffset) {
    std::mt19937 rng(3);
    for (int offset = 0; offset < 8; offset++) {
        std::vector<uint8_t> block(1 + rng() % 40);
        for (auto& b : block) b = uint8_t(rng());
        uint8_t buf[64];
        hxBitMsg msg;
        msg.Init(buf, 64);
        msg.BeginWriting();
        // Offset 0 must skip the call, since a width of zero is an error; the read below does the
        // same.
        if (offset) msg.WriteBits(0, offset);
        msg.WriteData(block.data(), int32_t(block.size()));
        // A field after the block shows that both sides leave the block at the same position.
        msg.WriteBits(0x1234, 16);
        msg.BeginReading();
        if (offset) msg.ReadBits(offset);
        std::vector<uint8_t> back(block.size());
        EXPECT_EQ(msg.ReadData(back.data(), int32_t(back.size())), int32_t(block.size()));
        EXPECT_EQ(back, block);
        EXPECT_EQ(msg.ReadBits(16), 0x1234);
    }
}

// Each width 1-32 and -1..-31 with its smallest, largest and two middle values, after every
// offset 0-7 within a byte: bytes as the oracle lays them out, values read back exactly.
TEST_F(BitMsgTest, EveryWidthRoundTripsItsExtremesAtEveryOffset) {
    for (int32_t numBits = -31; numBits <= 32; numBits++) {
        if (numBits == 0) continue;
        const int n = numBits < 0 ? -numBits : numBits;
        // Held in 64 bits because the upper limit of width 32 is 4294967295, beyond int32_t. Width
        // 5 gives 0..31 and width -5 gives -16..15.
        int64_t lo, hi;
        if (numBits > 0) {
            lo = 0;
            hi = (int64_t(1) << n) - 1;
        } else {
            lo = -(int64_t(1) << (n - 1));
            hi = (int64_t(1) << (n - 1)) - 1;
        }
        // Width 32 is unchecked: every signed value is an unsigned field's bit pattern.
        if (numBits == 32) lo = INT32_MIN;
        // For width -5 this gives -16, 15, -1 and -6. For width 32 the cast turns the upper limit
        // into -1, the pattern of all ones.
        const int32_t values[] = {int32_t(lo), int32_t(hi), int32_t(lo + (hi - lo) / 2), int32_t(lo + (hi - lo) / 3)};
        for (int offset = 0; offset < 8; offset++) {
            std::vector<Field> fields;
            if (offset) fields.push_back({0, offset});
            for (int32_t v : values) fields.push_back({v, numBits});
            fields.push_back({1, 1});
            const auto expected = OracleBytes(fields);
            // No byte to spare, so the last fields are written right up against the guard.
            GuardedBuffer buf(int(expected.size()));
            hxBitMsg msg;
            msg.Init(buf.data(), int32_t(expected.size()));
            msg.BeginWriting();
            for (const Field& f : fields) msg.WriteBits(f.value, f.numBits);
            ASSERT_EQ(std::vector<uint8_t>(buf.data(), buf.data() + msg.curSize), expected)
                << numBits << " at " << offset;
            ASSERT_TRUE(buf.GuardsIntact());
            msg.BeginReading();
            for (const Field& f : fields) ASSERT_EQ(msg.ReadBits(f.numBits), f.value) << numBits << " at " << offset;
        }
    }
    EXPECT_TRUE(TestCommon().warnings.empty());
    EXPECT_TRUE(TestCommon().errors.empty());
}

// The whole-word path needs a few bytes of room past the position and the byte loop takes the
// rest: every width at every offset, from plenty of room down to none to spare, over a buffer of
// stale bytes, gives the oracle's bytes and reads back; the next field still lands right.
TEST_F(BitMsgTest, WordAndBytePathsAgreeAtTheEndOfTheBuffer) {
    std::mt19937 rng(7);
    for (int32_t numBits = -31; numBits <= 32; numBits++) {
        if (numBits == 0) continue;
        const int n = numBits < 0 ? -numBits : numBits;
        for (int offset = 0; offset < 8; offset++) {
            // From an exact fit to more than a whole eight-byte word of room behind the message.
            for (int spare = 0; spare <= 9; spare++) {
                const uint32_t raw = uint32_t(rng());
                const int32_t value = numBits == 32 ? int32_t(raw)
                                      : numBits > 0 ? int32_t(raw & ((1u << n) - 1))
                                                    : int32_t(raw << (32 - n)) >> (32 - n);
                std::vector<Field> fields;
                fields.push_back({0x5A, 7});
                // Ones directly below the tested field would be lost if its write cleared too
                // much. With the seven bits before them the field starts at bit 7 to 14, which
                // covers every place within a byte.
                if (offset) fields.push_back({int32_t((1u << offset) - 1), offset});
                fields.push_back({value, numBits});
                fields.push_back({3, 2});
                const auto expected = OracleBytes(fields);
                const int size = int(expected.size()) + spare;
                GuardedBuffer buf(size);
                hxBitMsg msg;
                msg.Init(buf.data(), size);
                msg.BeginWriting();
                for (const Field& f : fields) msg.WriteBits(f.value, f.numBits);
                ASSERT_EQ(std::vector<uint8_t>(buf.data(), buf.data() + msg.curSize), expected)
                    << numBits << " at " << offset << " spare " << spare;
                // The position is the bit total modulo 8: offset 3 and width 5 give 7 + 3 + 5 + 2
                // = 17, so writeBit is 1.
                ASSERT_EQ(msg.writeBit, int((7 + offset + n + 2) & 7));
                ASSERT_TRUE(buf.GuardsIntact());
                msg.BeginReading();
                for (const Field& f : fields) {
                    ASSERT_EQ(msg.ReadBits(f.numBits), f.value) << numBits << " at " << offset << " spare " << spare;
                }
            }
        }
    }
    EXPECT_TRUE(TestCommon().warnings.empty());
}

// A byte block counts the partly filled byte as written in its overflow report.
TEST_F(BitMsgTest, ByteSpaceOverflowCountsThePartialByteWhole) {
    uint8_t buf[2];
    hxBitMsg msg;
    msg.Init(buf, 2);
    msg.BeginWriting();
    msg.WriteBits(5, 3);
    EXPECT_THROW(msg.GetByteSpace(2), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "hxBitMsg: overflow without allowOverflow set: 24 > 2*8");
    // The message is started again so that WriteData meets the same three bits as GetByteSpace:
    // they count as 8, and 8 + 16 gives 24, not 19.
    msg.BeginWriting();
    msg.WriteBits(5, 3);
    EXPECT_THROW(msg.WriteData("ab", 2), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "hxBitMsg: overflow without allowOverflow set: 24 > 2*8");
}

namespace {

// Bits [pos, pos + n) of the bytes as the stream defines them, sign-extended for a negative width.
int32_t OracleRead(const std::vector<uint8_t>& bytes, int64_t pos, int32_t numBits) {
    const int n = numBits < 0 ? -numBits : numBits;
    uint32_t value = 0;
    // The caller must keep pos + n within the bytes; there is no check here.
    for (int k = 0; k < n; k++) value |= uint32_t((bytes[size_t((pos + k) >> 3)] >> ((pos + k) & 7)) & 1u) << k;
    // Fills every bit above the field when its top bit is set: for n = 5 the mask is ~0x1F, so
    // 0x1F becomes -1. Negative widths stop at -31, which keeps the shift between 1 and 31.
    if (numBits < 0 && ((value >> (n - 1)) & 1u)) value |= ~(0xFFFFFFFFu >> (32 - n));
    return int32_t(value);
}

}  // namespace

// The last bytes of a message longer than a word are read as one word ending at the message's
// end: every width from every bit of the last nine bytes gives the oracle's value, the bytes past
// curSize (stale, all ones) never show, and a field past the end reads -1 and consumes nothing.
TEST_F(BitMsgTest, FieldsNearTheEndOfALongMessageReadOnlyItsBytes) {
    std::mt19937 rng(11);
    // 8 is exactly one word, the others are longer, so both sides of that limit are covered.
    for (const int size : {8, 9, 13, 24}) {
        std::vector<uint8_t> bytes(size_t(size) + 8, 0xFF);
        for (int i = 0; i < size; i++) bytes[size_t(i)] = uint8_t(rng());
        const std::vector<uint8_t> content(bytes.begin(), bytes.begin() + size);
        // 72 bits are nine bytes; a message of 8 bytes has only 64, so the start is held at 0.
        for (int64_t pos = std::max(0, size * 8 - 72); pos < size * 8; pos++) {
            for (int32_t numBits = -31; numBits <= 32; numBits++) {
                if (numBits == 0) continue;
                const int n = numBits < 0 ? -numBits : numBits;
                hxBitMsg msg;
                // maxSize includes the eight stale bytes, so curSize alone must keep the reader
                // away from them.
                msg.Init(bytes.data(), int32_t(bytes.size()));
                msg.curSize = size;
                msg.BeginReading();
                if (pos >= 32) msg.ReadBits(32);
                // No read is wider than 32 bits, so the position is reached in steps: 120 is 32 +
                // 31 + 31 + 26. The loop ends on reaching pos, so step is never 0.
                for (int64_t skipped = pos >= 32 ? 32 : 0; skipped < pos;) {
                    const int step = int(std::min<int64_t>(pos - skipped, 31));
                    msg.ReadBits(step);
                    skipped += step;
                }
                ASSERT_EQ(msg.GetNumBitsRead(), pos);
                // A field that ends exactly on the message's last bit still fits.
                if (pos + n <= int64_t(size) * 8) {
                    ASSERT_EQ(msg.ReadBits(numBits), OracleRead(content, pos, numBits))
                        << "size " << size << " at " << pos << " width " << numBits;
                    ASSERT_EQ(msg.GetNumBitsRead(), pos + n);
                } else {
                    ASSERT_EQ(msg.ReadBits(numBits), -1) << "size " << size << " at " << pos << " width " << numBits;
                    ASSERT_EQ(msg.GetNumBitsRead(), pos);
                }
            }
        }
    }
}
