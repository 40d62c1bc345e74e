// hxReadDeltaRecord: a record known when the program is built, read in one pass, gives the values,
// the read positions, the new base and the change flag of reading its fields one by one through
// the message, with and without a base and a new base, from any bit position, up to and past the
// end of the message, and with a width given at run time.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "baselib/msg/DeltaRecordReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kBytes = 160;

// Every width, signed and unsigned, both forms, old values from the caller, from earlier fields
// and 0, and one width given at run time.
constexpr auto MIXED = [] {
    std::array<hxDeltaRecordField, 48> fields{};
    for (int32_t i = 0; i < int32_t(fields.size()); i++) {
        const int32_t numBits = i % 3 == 0 ? -(1 + (i * 7) % 31) : 1 + (i * 11) % 32;
        const bool delta = i % 4 == 1 || i % 5 == 2;
        const int32_t oldFrom = !delta ? -1 : i % 9 == 5 ? i - 2 : i % 7 == 3 ? hxDeltaRecordField::OLD_ZERO : -1;
        fields[size_t(i)] = {numBits, delta, oldFrom};
    }
    fields[20] = {0, false};
    fields[33] = {0, true};
    fields[10] = {1, false};
    fields[11] = {12, false, -1, 10};
    fields[40] = {1, false};
    fields[41] = {-7, true, -1, 40};
    fields[42] = {32, false, -1, 40};
    fields[43] = {0, false, -1, 10};
    return fields;
}();

// A player's kind of record: an origin and fields that travel against it, wide deltas against 0,
// flags, and a field written only when the flag before it is set; the caller gives no old values.
constexpr std::array<hxDeltaRecordField, 15> MOVEMENT = {{{32, false},
                                                          {32, false},
                                                          {32, false},
                                                          {32, true, hxDeltaRecordField::OLD_ZERO},
                                                          {32, true, 0},
                                                          {32, true, 1},
                                                          {32, true, 2},
                                                          {3, false},
                                                          {8, false},
                                                          {0, false},
                                                          {-16, false},
                                                          {1, false},
                                                          {-7, false, -1, 11},
                                                          {1, false},
                                                          {32, false}}};

struct Streams {
    uint8_t delta[kBytes];
    uint8_t base[kBytes];
    uint8_t newBase[kBytes];
};

struct Outcome {
    std::vector<int32_t> values;
    int32_t deltaCount, deltaBit, baseCount, baseBit, newSize, newBit;
    bool changed;
    bool overflowed;
    std::vector<uint8_t> newBytes;
};

struct ReadSetup {
    bool withBase;
    bool withNewBase;
    int deltaSkip;    // bits already read from the delta message
    int baseSkip;     // bits already read from the base
    int newBaseSkip;  // bits already in the new base
    int deltaSize;    // bytes of the delta message
    int baseSize;     // bytes of the base
    int newBaseRoom;  // bytes the new base may hold
    int32_t runtimeBits;
    bool dirtyTail = false;  // the new base's partly filled byte holds set bits above its position
};

template <const auto& Fields>
Outcome Read(const Streams& bytes, const ReadSetup& s, const std::vector<int32_t>& olds, bool onePass) {
    Streams copy = bytes;
    hxBitMsg delta, base, newBase;
    delta.Init(copy.delta, kBytes);
    delta.curSize = s.deltaSize;
    delta.BeginReading();
    if (s.deltaSkip > 0) delta.ReadBits(s.deltaSkip);
    base.Init(copy.base, kBytes);
    base.curSize = s.baseSize;
    base.BeginReading();
    if (s.baseSkip > 0) base.ReadBits(s.baseSkip);
    newBase.Init(copy.newBase, s.newBaseRoom);
    newBase.allowOverflow = true;
    newBase.BeginWriting();
    if (s.newBaseSkip > 0) newBase.WriteBits(int32_t((1u << s.newBaseSkip) - 1u), s.newBaseSkip);
    if (s.dirtyTail && newBase.writeBit != 0) copy.newBase[newBase.curSize - 1] |= 0x80;

    hxDeltaBitMsg msg;
    msg.Init(s.withBase ? &base : nullptr, s.withNewBase ? &newBase : nullptr, nullptr, &delta);
    Outcome out;
    out.values = olds;
    if (onePass) {
        hxReadDeltaRecord<Fields>(msg, out.values.data(), s.runtimeBits);
    } else {
        for (size_t i = 0; i < Fields.size(); i++) {
            const hxDeltaRecordField& f = Fields[i];
            if (f.presentIf >= 0 && out.values[size_t(f.presentIf)] == 0) {
                out.values[i] = 0;
                continue;
            }
            const int32_t numBits = f.numBits != 0 ? f.numBits : s.runtimeBits;
            const int32_t old = f.oldFrom >= 0                             ? out.values[size_t(f.oldFrom)]
                                : f.oldFrom == hxDeltaRecordField::OLD_ZERO ? 0
                                                                            : olds[i];
            out.values[i] = f.delta ? msg.ReadDelta(old, numBits) : msg.ReadBits(numBits);
        }
    }
    out.deltaCount = delta.readCount;
    out.deltaBit = delta.readBit;
    out.baseCount = base.readCount;
    out.baseBit = base.readBit;
    out.newSize = newBase.curSize;
    out.newBit = newBase.writeBit;
    out.changed = msg.HasChanged();
    out.overflowed = newBase.overflowed;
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
    EXPECT_EQ(a.overflowed, b.overflowed);
    EXPECT_EQ(a.newBytes, b.newBytes);
}

// Old values mostly in the field's width, now and then one it cannot hold.
template <const auto& Fields>
std::vector<int32_t> OldValues(std::mt19937& rng, int32_t runtimeBits) {
    std::vector<int32_t> olds(Fields.size());
    for (size_t i = 0; i < Fields.size(); i++) {
        const int32_t numBits = Fields[i].numBits != 0 ? Fields[i].numBits : runtimeBits;
        const int32_t n = std::clamp(numBits < 0 ? -numBits : numBits, 1, 32);
        olds[i] = rng() % 8 == 0 ? int32_t(rng()) : int32_t(rng() & (0xFFFFFFFFu >> (32 - n)));
        if (numBits < 0 && ((olds[i] >> (n - 1)) & 1) != 0) olds[i] |= int32_t(~(0xFFFFFFFFu >> (32 - n)));
    }
    return olds;
}

constexpr int32_t kRuntimeWidths[] = {1, 9, -5, 16, 32, -31};

// Dense random messages, or sparse ones where most change bits are clear as in a snapshot
// against the frame before (every other one so sparse that whole runs of fields are unchanged);
// sizes from far too short to roomy, bases and new bases short or not.
// With sameStart the new base starts at the base's bit, as a client's entity states do.
template <const auto& Fields>
void MatchesFieldByField(unsigned seed, bool sameStart = false) {
    std::mt19937 rng(seed);
    for (int round = 0; round < 4000; round++) {
        const bool sparse = round % 2 == 1;
        Streams bytes;
        for (int i = 0; i < kBytes; i++) {
            uint8_t d = uint8_t(rng());
            if (sparse) {
                d = 0;
                const unsigned oneIn = round % 4 == 1 ? 8 : 48;
                for (int b = 0; b < 8; b++) d = uint8_t(d | ((rng() % oneIn == 0 ? 1u : 0u) << b));
            }
            bytes.delta[i] = d;
            bytes.base[i] = uint8_t(rng());
            bytes.newBase[i] = uint8_t(rng());
        }
        ReadSetup s;
        s.withBase = sparse ? round % 8 != 1 : (rng() & 1) != 0;
        s.withNewBase = (rng() % 4) != 0;
        s.deltaSkip = int(rng() % 16);
        s.baseSkip = int(rng() % 16);
        s.newBaseSkip = int(rng() % 16);
        s.deltaSize = int(1 + rng() % (sparse ? 24 : kBytes - 1));
        s.baseSize = rng() % 4 == 0 ? int(1 + rng() % kBytes) : kBytes;
        s.newBaseRoom = rng() % 4 == 0 ? int(4 + rng() % (kBytes - 4)) : kBytes;
        s.runtimeBits = rng() % 5 == 0 ? kRuntimeWidths[rng() % std::size(kRuntimeWidths)] : 7;
        if (sameStart) {
            s.withBase = s.withNewBase = true;
            s.newBaseSkip = s.baseSkip;
            s.dirtyTail = rng() % 4 == 0;
        }
        const std::vector<int32_t> olds = OldValues<Fields>(rng, s.runtimeBits);
        SCOPED_TRACE(round);
        ExpectSame(Read<Fields>(bytes, s, olds, true), Read<Fields>(bytes, s, olds, false));
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(DeltaRecordReaderTest, MixedRecordMatchesFieldByFieldReads) { MatchesFieldByField<MIXED>(2468); }

TEST(DeltaRecordReaderTest, MovementRecordMatchesFieldByFieldReads) { MatchesFieldByField<MOVEMENT>(1357); }

TEST(DeltaRecordReaderTest, NewBaseAtTheBasesBitMatchesFieldByFieldReads) {
    MatchesFieldByField<MIXED>(8642, true);
    MatchesFieldByField<MOVEMENT>(7531, true);
}

// A record written by the message's own writer, ending on the message's last bit from every
// starting bit, with and without its optional field, is read back whole; one byte less and the
// record runs past the end, and is read as the field-by-field reads read it.
TEST(DeltaRecordReaderTest, RecordEndingOnTheLastBitOfTheMessage) {
    for (int round = 0; round < 16; round++) {
        const int skip = round % 8;
        const bool clipSent = round < 8;
        uint8_t buffer[64] = {};
        hxBitMsg writer;
        writer.Init(buffer, sizeof(buffer));
        writer.BeginWriting();
        if (skip > 0) writer.WriteBits(0, skip);
        const int32_t origin[3] = {int32_t(0x89ABCDEF), 7, -1};
        for (int32_t v : origin) writer.WriteBits(v, 32);
        writer.WriteDelta(0, 0x12345678, 32);
        writer.WriteDelta(origin[0], origin[0], 32);
        writer.WriteDelta(origin[1], 99, 32);
        writer.WriteDelta(origin[2], origin[2], 32);
        writer.WriteBits(5, 3);
        writer.WriteBits(200, 8);
        writer.WriteBits(300, 9);
        writer.WriteBits(-2, -16);
        writer.WriteBits(clipSent ? 1 : 0, 1);
        if (clipSent) writer.WriteBits(-60, -7);
        writer.WriteBits(1, 1);
        writer.WriteBits(25000, 32);
        Streams bytes{};
        std::memcpy(bytes.delta, buffer, sizeof(buffer));
        const std::vector<int32_t> olds(MOVEMENT.size(), 0);
        SCOPED_TRACE(round);
        ReadSetup s{false, true, skip, 0, 0, writer.curSize, kBytes, kBytes, 9};
        const Outcome whole = Read<MOVEMENT>(bytes, s, olds, true);
        const std::vector<int32_t> expected = {int32_t(0x89ABCDEF), 7, -1, 0x12345678, int32_t(0x89ABCDEF),
                                               99, -1, 5, 200, 300, -2, clipSent ? 1 : 0, clipSent ? -60 : 0, 1, 25000};
        EXPECT_EQ(whole.values, expected);
        EXPECT_EQ(whole.deltaCount, writer.curSize);
        ExpectSame(whole, Read<MOVEMENT>(bytes, s, olds, false));
        s.deltaSize = writer.curSize - 1;
        ExpectSame(Read<MOVEMENT>(bytes, s, olds, true), Read<MOVEMENT>(bytes, s, olds, false));
    }
}

}  // namespace
