// hxReadDeltaFields: a run of fields read in one call gives the values, the read positions, the
// new base and the change flag of reading the same fields one by one, with and without a base and
// a new base, from any bit position, up to and past the end of the message.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "baselib/msg/DeltaFieldReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kBytes = 96;

struct Streams {
    uint8_t delta[kBytes];
    uint8_t base[kBytes];
    uint8_t newBase[kBytes];
};

struct Outcome {
    std::vector<int32_t> values;
    int32_t deltaCount, deltaBit, baseCount, baseBit, newSize, newBit;
    bool changed;
    std::vector<uint8_t> newBytes;
};

struct RunSetup {
    bool withBase;
    bool withNewBase;
    int deltaSkip;    // bits already read from the delta message
    int baseSkip;     // bits already read from the base
    int newBaseSkip;  // bits already in the new base
    int deltaSize;    // bytes of the delta message
    int newBaseRoom;  // bytes the new base may hold
};

Outcome Read(const Streams& bytes, const RunSetup& s, const std::vector<hxDeltaField>& fields,
             const std::vector<int32_t>& olds, bool oneCall) {
    Streams copy = bytes;
    hxBitMsg delta, base, newBase;
    delta.Init(copy.delta, kBytes);
    delta.curSize = s.deltaSize;
    delta.BeginReading();
    if (s.deltaSkip > 0) delta.ReadBits(s.deltaSkip);
    base.Init(copy.base, kBytes);
    base.curSize = kBytes;
    base.BeginReading();
    if (s.baseSkip > 0) base.ReadBits(s.baseSkip);
    newBase.Init(copy.newBase, s.newBaseRoom);
    newBase.allowOverflow = true;
    newBase.BeginWriting();
    if (s.newBaseSkip > 0) newBase.WriteBits(int32_t((1u << s.newBaseSkip) - 1u), s.newBaseSkip);

    hxDeltaBitMsg msg;
    msg.Init(s.withBase ? &base : nullptr, s.withNewBase ? &newBase : nullptr, nullptr, &delta);
    Outcome out;
    out.values = olds;
    if (oneCall) {
        hxReadDeltaFields(msg, fields.data(), int32_t(fields.size()), out.values.data());
    } else {
        for (size_t i = 0; i < fields.size(); i++) {
            out.values[i] = fields[i].delta ? msg.ReadDelta(olds[i], fields[i].numBits) : msg.ReadBits(fields[i].numBits);
        }
    }
    out.deltaCount = delta.readCount;
    out.deltaBit = delta.readBit;
    out.baseCount = base.readCount;
    out.baseBit = base.readBit;
    out.newSize = newBase.curSize;
    out.newBit = newBase.writeBit;
    out.changed = msg.HasChanged();
    out.newBytes.assign(copy.newBase, copy.newBase + std::max(0, std::min(newBase.curSize, kBytes)));
    return out;
}

void ExpectSame(const Outcome& a, const Outcome& b) {
    EXPECT_EQ(a.values, b.values);
    EXPECT_EQ(a.deltaCount, b.deltaCount);
    EXPECT_EQ(a.deltaBit, b.deltaBit);
    EXPECT_EQ(a.baseCount, b.baseCount);
    EXPECT_EQ(a.baseBit, b.baseBit);
    EXPECT_EQ(a.newSize, b.newSize);
    EXPECT_EQ(a.newBit, b.newBit);
    EXPECT_EQ(a.changed, b.changed);
    EXPECT_EQ(a.newBytes, b.newBytes);
}

int32_t RandomWidth(std::mt19937& rng) {
    const int pick = int(rng() % 4);
    if (pick == 0) return 32;
    if (pick == 1) return -int32_t(1 + rng() % 31);
    return int32_t(1 + rng() % 31);
}

// Random messages and runs of every width, both field forms, at every starting bit; sizes from far
// too short to roomy and runs long enough to pass from the plain pass to the careful one and to
// the field-by-field reads within one call.
TEST(DeltaFieldReaderTest, MatchesFieldByFieldReads) {
    std::mt19937 rng(4321);
    int runs = 0;
    for (int round = 0; round < 3000; round++) {
        Streams bytes;
        for (int i = 0; i < kBytes; i++) {
            bytes.delta[i] = uint8_t(rng());
            bytes.base[i] = uint8_t(rng());
            bytes.newBase[i] = uint8_t(rng());
        }
        RunSetup s;
        s.withBase = (rng() & 1) != 0;
        s.withNewBase = (rng() % 4) != 0;
        s.deltaSkip = int(rng() % 16);
        s.baseSkip = int(rng() % 16);
        s.newBaseSkip = int(rng() % 16);
        s.deltaSize = int(8 + rng() % (kBytes - 8));
        s.newBaseRoom = int(4 + rng() % (kBytes - 4));
        std::vector<hxDeltaField> fields(1 + rng() % 40);
        std::vector<int32_t> olds(fields.size());
        for (size_t i = 0; i < fields.size(); i++) {
            fields[i] = {RandomWidth(rng), (rng() & 1) != 0};
            // Old values mostly in the width, now and then one it cannot hold.
            const int32_t n = fields[i].numBits < 0 ? -fields[i].numBits : fields[i].numBits;
            olds[i] = rng() % 8 == 0 ? int32_t(rng()) : int32_t(rng() & (0xFFFFFFFFu >> (32 - n)));
            if (fields[i].numBits < 0 && ((olds[i] >> (n - 1)) & 1) != 0) olds[i] |= int32_t(~(0xFFFFFFFFu >> (32 - n)));
        }
        SCOPED_TRACE(round);
        ExpectSame(Read(bytes, s, fields, olds, true), Read(bytes, s, fields, olds, false));
        runs++;
    }
    EXPECT_EQ(runs, 3000);
}

// A snapshot's record against a base: a short delta message of mostly clear change bits, whose
// unchanged fields near (and past) its end take one bit each; messages of one to twelve bytes.
TEST(DeltaFieldReaderTest, ShortDeltasAgainstABaseMatchFieldByFieldReads) {
    std::mt19937 rng(8765);
    int runs = 0;
    for (int round = 0; round < 3000; round++) {
        Streams bytes;
        for (int i = 0; i < kBytes; i++) {
            // About one bit in eight set: most fields keep the base's value.
            uint8_t sparse = 0;
            for (int b = 0; b < 8; b++) sparse = uint8_t(sparse | ((rng() % 8 == 0 ? 1u : 0u) << b));
            bytes.delta[i] = sparse;
            bytes.base[i] = uint8_t(rng());
            bytes.newBase[i] = uint8_t(rng());
        }
        RunSetup s;
        s.withBase = round % 8 != 0;
        s.withNewBase = (rng() % 4) != 0;
        s.deltaSkip = int(rng() % 8);
        s.baseSkip = int(rng() % 16);
        s.newBaseSkip = int(rng() % 16);
        s.deltaSize = int(1 + rng() % 12);
        s.newBaseRoom = kBytes;
        std::vector<hxDeltaField> fields(1 + rng() % 60);
        std::vector<int32_t> olds(fields.size());
        for (size_t i = 0; i < fields.size(); i++) {
            fields[i] = {RandomWidth(rng), (rng() & 1) != 0};
            const int32_t n = fields[i].numBits < 0 ? -fields[i].numBits : fields[i].numBits;
            olds[i] = int32_t(rng() & (0xFFFFFFFFu >> (32 - n)));
            if (fields[i].numBits < 0 && ((olds[i] >> (n - 1)) & 1) != 0) olds[i] |= int32_t(~(0xFFFFFFFFu >> (32 - n)));
        }
        SCOPED_TRACE(round);
        ExpectSame(Read(bytes, s, fields, olds, true), Read(bytes, s, fields, olds, false));
        runs++;
    }
    EXPECT_EQ(runs, 3000);
}

// A record's fields that end on the message's last bit: the tail is taken from the last bytes.
TEST(DeltaFieldReaderTest, RunEndingOnTheLastBitOfTheMessage) {
    const std::vector<hxDeltaField> fields = {{32, false}, {32, true}, {3, false}, {-5, false}, {8, true}};
    for (int skip = 0; skip < 8; skip++) {
        uint8_t buffer[16] = {};
        hxBitMsg writer;
        writer.Init(buffer, sizeof(buffer));
        writer.BeginWriting();
        if (skip > 0) writer.WriteBits(0, skip);
        writer.WriteBits(int32_t(0x89ABCDEF), 32);
        writer.WriteDelta(7, 0x12345678, 32);
        writer.WriteBits(5, 3);
        writer.WriteBits(-9, -5);
        writer.WriteDelta(200, 200, 8);
        Streams bytes{};
        std::memcpy(bytes.delta, buffer, sizeof(buffer));
        const RunSetup s{false, true, skip, 0, 0, writer.curSize, 64};
        const std::vector<int32_t> olds = {0, 7, 0, 0, 200};
        const Outcome one = Read(bytes, s, fields, olds, true);
        SCOPED_TRACE(skip);
        EXPECT_EQ(one.values, (std::vector<int32_t>{int32_t(0x89ABCDEF), 0x12345678, 5, -9, 200}));
        EXPECT_EQ(one.deltaCount, writer.curSize);
        ExpectSame(one, Read(bytes, s, fields, olds, false));
    }
}

}  // namespace
