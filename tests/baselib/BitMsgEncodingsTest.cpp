// hxBitMsg's composite encodings: delta values, counter deltas and network addresses.
#include "baselib/msg/BitMsg.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct Writer {
    uint8_t buf[256] = {};
    hxBitMsg msg;
    Writer() {
        msg.Init(buf, sizeof(buf));
        msg.BeginWriting();
    }
};

}  // namespace

TEST(BitMsgEncodingsTest, DeltaValueCostsOneBitWhenUnchanged) {
    Writer w;
    w.msg.WriteDelta(5, 5, 8);
    EXPECT_EQ(w.msg.GetNumBitsWritten(), 1);
    w.msg.WriteDelta(5, -3, -8);
    EXPECT_EQ(w.msg.GetNumBitsWritten(), 10);
    w.msg.BeginReading();
    EXPECT_EQ(w.msg.ReadDelta(5, 8), 5);
    EXPECT_EQ(w.msg.ReadDelta(5, -8), -3);
    EXPECT_EQ(w.msg.ReadBits(6), 0);
    EXPECT_EQ(w.msg.ReadDelta(5, 8), -1);  // exhausted
}

TEST(BitMsgEncodingsTest, CounterDeltaSendsOnlyTheChangedLowBits) {
    Writer w;
    w.msg.WriteCounterDelta8(4, 5);
    EXPECT_EQ(w.msg.GetNumBitsWritten(), 4);
    EXPECT_EQ(w.buf[0], 0x09);  // count 1, then the bit 1
    w.msg.WriteCounterDelta8(6, 6);
    EXPECT_EQ(w.msg.GetNumBitsWritten(), 7);
    w.msg.BeginReading();
    EXPECT_EQ(w.msg.ReadCounterDelta8(4), 5);
    EXPECT_EQ(w.msg.ReadCounterDelta8(6), 6);
}

// Changes up to and including the top bit of each width round-trip, and the reader stays in step:
// a marker written after each counter must read back.
TEST(BitMsgEncodingsTest, CounterDeltasRoundTripEveryChangeWidth) {
    std::mt19937 rng(11);
    struct Kind {
        int width;
        void (hxBitMsg::*write)(int32_t, int32_t);
        int32_t (hxBitMsg::*read)(int32_t);
    };
    const Kind kinds[] = {{8, &hxBitMsg::WriteCounterDelta8, &hxBitMsg::ReadCounterDelta8},
                          {16, &hxBitMsg::WriteCounterDelta16, &hxBitMsg::ReadCounterDelta16},
                          {32, &hxBitMsg::WriteCounterDelta32, &hxBitMsg::ReadCounterDelta32}};
    for (const Kind& k : kinds) {
        const uint32_t mask = k.width == 32 ? 0xFFFFFFFFu : (1u << k.width) - 1;
        for (int top = -1; top < k.width; top++) {
            for (int rep = 0; rep < 8; rep++) {
                const uint32_t oldValue = uint32_t(rng()) & mask;
                uint32_t diff = top < 0 ? 0 : (1u << top) | (uint32_t(rng()) & ((1u << top) - 1));
                const uint32_t newValue = oldValue ^ diff;
                Writer w;
                (w.msg.*k.write)(int32_t(oldValue), int32_t(newValue));
                w.msg.WriteBits(0x2D, 6);
                w.msg.BeginReading();
                EXPECT_EQ(uint32_t((w.msg.*k.read)(int32_t(oldValue))), newValue) << k.width << " top " << top;
                EXPECT_EQ(w.msg.ReadBits(6), 0x2D) << k.width << " top " << top;
            }
        }
    }
    EXPECT_TRUE(TestCommon().warnings.empty());
}

TEST(BitMsgEncodingsTest, CounterDeltaKeepsHigherBitsOfOld) {
    Writer w;
    w.msg.WriteCounterDelta8(0x1234, 0x1235);
    w.msg.BeginReading();
    EXPECT_EQ(w.msg.ReadCounterDelta8(0x7734), 0x7735);
    uint8_t empty[1];
    hxBitMsg msg;
    msg.Init(empty, 1);
    EXPECT_EQ(msg.ReadCounterDelta16(9), -1);
}

TEST(BitMsgEncodingsTest, AddressIsByteAlignedAndRoundTrips) {
    Writer w;
    w.msg.WriteBits(5, 3);
    hxNetAddress address{HX_ADDRESS_LOOPBACK, {192, 168, 1, 20}, 27666};
    w.msg.WriteAddress(address);
    EXPECT_EQ(w.msg.curSize, 7);
    EXPECT_EQ(w.buf[1], 192);
    EXPECT_EQ(w.buf[4], 20);
    w.msg.BeginReading();
    EXPECT_EQ(w.msg.ReadBits(3), 5);
    hxNetAddress back{};
    w.msg.ReadAddress(back);
    EXPECT_EQ(back.type, HX_ADDRESS_IP);
    EXPECT_EQ(std::memcmp(back.ip, address.ip, 4), 0);
    EXPECT_EQ(back.port, 27666);
    w.msg.ReadAddress(back);
    EXPECT_EQ(back.ip[0], 255);
    EXPECT_EQ(back.ip[3], 255);
    EXPECT_EQ(back.port, 65535);
}
