// hxDeltaBitMsg: records of every field kind written against a base and read back identical,
// one change bit per unchanged field, and the limits on data fields.
#include "baselib/containers/Dict.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The bit widths noted here must match the calls in WriteRecord and ReadRecord. The map is sorted,
// so equality ignores the order in which a dictionary holds its pairs.
struct Record {
    int32_t flags = 0;     // 7 bits
    int32_t offset = 0;    // signed 12 bits
    int32_t health = 0;    // delta value, 8 bits
    int32_t seq8 = 0, seq16 = 0, seq32 = 0;
    uint8_t blob[16] = {};
    std::string name;
    std::map<std::string, std::string> info;
};

bool operator==(const Record& a, const Record& b) {
    return a.flags == b.flags && a.offset == b.offset && a.health == b.health && a.seq8 == b.seq8 &&
           a.seq16 == b.seq16 && a.seq32 == b.seq32 && std::memcmp(a.blob, b.blob, 16) == 0 && a.name == b.name &&
           a.info == b.info;
}

// A field added ahead of the dictionary needs this count raised, or the expected size of an
// unchanged record is wrong.
constexpr int kFields = 8;  // fields before the dictionary, one change bit each

// No call passes a field name, so ReadRecord has to make the matching calls in the same order and
// with the same old record. A negative bit count marks a signed field. The old record is the
// reference for the delta and counter fields and is separate from the base message.
void WriteRecord(hxDeltaBitMsg& d, const Record& r, const Record& old) {
    d.WriteBits(r.flags, 7);
    d.WriteBits(r.offset, -12);
    d.WriteDelta(old.health, r.health, 8);
    d.WriteCounterDelta8(old.seq8, r.seq8);
    d.WriteCounterDelta16(old.seq16, r.seq16);
    d.WriteCounterDelta32(old.seq32, r.seq32);
    d.WriteData(r.blob, 16);
    d.WriteString(r.name.c_str());
    hxDict dict;
    for (const auto& [k, v] : r.info) dict.Set(k.c_str(), v.c_str());
    d.WriteDictDelta(dict);
    // The value follows from flags, so the reader can check it without storing it: flags 3 gives 3
    // ^ 85 = 86. A dictionary read that stops at the wrong bit shows up here.
    d.WriteBits(r.flags ^ 0x55, 7);  // a field after the dictionary
}

Record ReadRecord(hxDeltaBitMsg& d, const Record& old) {
    Record r;
    r.flags = d.ReadBits(7);
    r.offset = d.ReadBits(-12);
    r.health = d.ReadDelta(old.health, 8);
    r.seq8 = d.ReadCounterDelta8(old.seq8);
    r.seq16 = d.ReadCounterDelta16(old.seq16);
    r.seq32 = d.ReadCounterDelta32(old.seq32);
    d.ReadData(r.blob, 16);
    char name[64];
    d.ReadString(name, sizeof(name));
    r.name = name;
    hxDict dict;
    d.ReadDictDelta(dict);
    for (int i = 0; i < dict.Count(); i++) r.info[dict.PairAt(i)->Key().Text()] = dict.PairAt(i)->Value().Text();
    EXPECT_EQ(d.ReadBits(7), r.flags ^ 0x55);
    return r;
}

// Each number fits its field, for example offset from -2048 to 2047 in 12 signed bits. The texts
// are short and have no percent sign, since long texts and percent signs do not survive the base
// unchanged.
Record RandomRecord(std::mt19937& rng) {
    Record r;
    r.flags = int32_t(rng() % 128);
    r.offset = int32_t(rng() % 4096) - 2048;
    r.health = int32_t(rng() % 256);
    r.seq8 = int32_t(rng() % 256);
    r.seq16 = int32_t(rng() % 65536);
    r.seq32 = int32_t(rng());
    for (auto& b : r.blob) b = uint8_t(rng() % 3);
    r.name = std::string(rng() % 5, char('a' + rng() % 3));
    for (int i = 0; i < 3; i++) r.info["k" + std::to_string(rng() % 4)] = std::to_string(rng() % 2);
    return r;
}

// Changes a random subset of the fields of r.
Record Mutate(std::mt19937& rng, Record r) {
    // A redrawn field can come out equal to the one it replaces, so the round trip test compares
    // whole records before it expects "unchanged".
    Record other = RandomRecord(rng);
    if (rng() % 2) r.flags = other.flags;
    if (rng() % 2) r.offset = other.offset;
    if (rng() % 2) r.health = other.health;
    if (rng() % 2) r.seq8 = other.seq8;
    if (rng() % 2) r.seq16 = other.seq16;
    if (rng() % 2) r.seq32 = other.seq32;
    if (rng() % 2) std::memcpy(r.blob, other.blob, 16);
    if (rng() % 2) r.name = other.name;
    if (rng() % 2) r.info = other.info;
    return r;
}

// The message writes into bytes, so the two must live together. Construction leaves it ready for
// writing; call BeginReading before it is read.
struct Msg {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(4096);
    hxBitMsg msg;
    Msg() {
        msg.Init(bytes.data(), int32_t(bytes.size()));
        msg.BeginWriting();
    }
    std::vector<uint8_t> Written() const { return {bytes.begin(), bytes.begin() + msg.curSize}; }
};

// The state a plain-form message holds, read as a base with no delta.
Record PlainState(Msg& plain, const Record& old) {
    // A new base holds the fields without change bits. Reading it as the base with no delta gives
    // the record back, whatever the pair order in its bytes.
    plain.msg.BeginReading();
    hxDeltaBitMsg d;
    d.Init(&plain.msg, nullptr, nullptr, nullptr);
    return ReadRecord(d, old);
}

}  // namespace

TEST(DeltaBitMsgTest, WithoutBaseEveryFieldTravels) {
    std::mt19937 rng(1);
    const Record r = RandomRecord(rng), old = RandomRecord(rng);
    Msg delta, newBase;
    hxDeltaBitMsg w;
    // The arguments of Init are the old base, the new base, the delta to write and the delta to
    // read; null leaves one out. With no old base to compare with, each field is sent in full.
    w.Init(nullptr, &newBase.msg, &delta.msg, nullptr);
    WriteRecord(w, r, old);
    EXPECT_TRUE(w.HasChanged());

    Msg readerBase;
    delta.msg.BeginReading();
    hxDeltaBitMsg rd;
    rd.Init(nullptr, &readerBase.msg, nullptr, &delta.msg);
    EXPECT_EQ(ReadRecord(rd, old), r);
    EXPECT_TRUE(rd.HasChanged());
    EXPECT_EQ(readerBase.Written(), newBase.Written());
}

TEST(DeltaBitMsgTest, RandomChangesRoundTripAndUnchangedFieldsCostOneBit) {
    std::mt19937 rng(2);
    for (int trial = 0; trial < 200; trial++) {
        const Record first = RandomRecord(rng);
        const Record old = RandomRecord(rng);
        Msg firstDelta, base;
        hxDeltaBitMsg w0;
        w0.Init(nullptr, &base.msg, &firstDelta.msg, nullptr);
        WriteRecord(w0, first, old);

        const Record next = trial % 4 == 0 ? first : Mutate(rng, first);
        Msg delta, writerNewBase;
        // Reading the base moves its position, so it is rewound here for the writer and again
        // below for the reader.
        base.msg.BeginReading();
        hxDeltaBitMsg w;
        w.Init(&base.msg, &writerNewBase.msg, &delta.msg, nullptr);
        WriteRecord(w, next, old);
        if (next == first) {
            EXPECT_FALSE(w.HasChanged());
            // change bits, then the dictionary's two byte-aligned empty texts, then the last change bit
            EXPECT_EQ(delta.msg.GetNumBitsWritten(), (kFields + 7) / 8 * 8 + 16 + 1);
        }

        base.msg.BeginReading();
        delta.msg.BeginReading();
        Msg readerNewBase;
        hxDeltaBitMsg rd;
        rd.Init(&base.msg, &readerNewBase.msg, nullptr, &delta.msg);
        ASSERT_EQ(ReadRecord(rd, old), next) << trial;
        EXPECT_EQ(rd.HasChanged(), w.HasChanged());
        // Both new bases hold the same state (the dictionaries' pair order may differ).
        EXPECT_EQ(PlainState(readerNewBase, old), next);
        EXPECT_EQ(PlainState(writerNewBase, old), next);
        // Only the padding of the last byte may be left over: 25 written bits leave 7, and a whole
        // number of bytes leaves 0.
        EXPECT_EQ(delta.msg.GetRemainingReadBits(), (8 - delta.msg.GetNumBitsWritten() % 8) % 8);
    }
}

TEST(DeltaBitMsgTest, DeltaValueAgainstBase) {
    // The change bit compares the new value with the base, while old only shortens what follows.
    // Against base 7 the value 5 is a change, and being equal to old it costs just one more bit.
    // Against base 5 a single 0 bit is enough.
    for (int baseValue : {7, 5}) {
        Msg base, delta;
        base.msg.WriteBits(baseValue, 8);
        base.msg.BeginReading();
        hxDeltaBitMsg w;
        w.Init(&base.msg, nullptr, &delta.msg, nullptr);
        w.WriteDelta(5, 5, 8);
        if (baseValue == 7) {
            EXPECT_EQ(delta.msg.GetNumBitsWritten(), 2);
            EXPECT_EQ(delta.bytes[0], 0x01);  // change bit 1, then "equal to old" 0
            EXPECT_TRUE(w.HasChanged());
        } else {
            EXPECT_EQ(delta.msg.GetNumBitsWritten(), 1);
            EXPECT_EQ(delta.bytes[0], 0x00);
            EXPECT_FALSE(w.HasChanged());
        }
    }
}

TEST(DeltaBitMsgTest, PercentAndLongTextsAlwaysDiffer) {
    // The base's copy reads back with '.' for '%', or cut at 1023 characters; 1023 still equals.
    const std::string texts[] = {"50%", std::string(1024, 'x'), std::string(1023, 'x')};
    for (const std::string& text : texts) {
        Msg base, delta;
        base.msg.WriteString(text.c_str());
        base.msg.BeginReading();
        hxDeltaBitMsg w;
        w.Init(&base.msg, nullptr, &delta.msg, nullptr);
        w.WriteString(text.c_str());
        EXPECT_EQ(w.HasChanged(), text.size() != 1023) << text.size();
        // A changed text starts on a byte boundary, so its change bit takes up 8 bits; the
        // characters and the terminator follow. "50%" takes 8 + 8 * 4 = 40 bits.
        EXPECT_EQ(delta.msg.GetNumBitsWritten(), w.HasChanged() ? 8 + 8 * int32_t(text.size() + 1) : 1);
    }
}

TEST(DeltaBitMsgTest, ReaderWithoutDeltaTakesBaseValues) {
    std::mt19937 rng(3);
    const Record r = RandomRecord(rng), old = RandomRecord(rng);
    Msg delta, base;
    hxDeltaBitMsg w;
    w.Init(nullptr, &base.msg, &delta.msg, nullptr);
    WriteRecord(w, r, old);
    base.msg.BeginReading();
    Msg newBase;
    hxDeltaBitMsg rd;
    // With neither delta given, the fields come straight from the base and are copied to the new
    // base, which ends up the same byte for byte.
    rd.Init(&base.msg, &newBase.msg, nullptr, nullptr);
    EXPECT_EQ(ReadRecord(rd, old), r);
    EXPECT_FALSE(rd.HasChanged());
    EXPECT_EQ(newBase.Written(), base.Written());
}

TEST(DeltaBitMsgTest, ExhaustedDeltaReadsEmptyValues) {
    std::mt19937 rng(4);
    const Record r = RandomRecord(rng);
    Msg delta, base;
    hxDeltaBitMsg w;
    w.Init(nullptr, &base.msg, &delta.msg, nullptr);
    WriteRecord(w, r, r);
    base.msg.BeginReading();
    uint8_t nothing[1];
    hxBitMsg empty;
    // With no bytes to read, even the change bit is missing. The reader must then give -1, zeros
    // or an empty text and not fall back on the base, which does hold values.
    empty.Init(nothing, 0);
    hxDeltaBitMsg rd;
    rd.Init(&base.msg, nullptr, nullptr, &empty);
    EXPECT_EQ(rd.ReadBits(7), -1);
    EXPECT_TRUE(rd.HasChanged());
    EXPECT_EQ(rd.ReadBits(-12), -1);
    EXPECT_EQ(rd.ReadDelta(3, 8), -1);
    EXPECT_EQ(rd.ReadCounterDelta8(3), -1);
    rd.ReadCounterDelta16(0);
    rd.ReadCounterDelta32(0);
    uint8_t blob[16];
    // The fill is not zero, so the check below proves that the whole buffer was written.
    std::memset(blob, 0xCC, 16);
    rd.ReadData(blob, 16);
    EXPECT_EQ(std::vector<uint8_t>(blob, blob + 16), std::vector<uint8_t>(16, 0));
    char name[8] = "xxxxxxx";
    rd.ReadString(name, 8);
    EXPECT_STREQ(name, "");
}

TEST(DeltaBitMsgTest, UnchangedDictionaryLastClearsChanged) {
    hxDict dict;
    dict.Set("a", "1");
    Msg base;
    base.msg.WriteBits(1, 4);
    base.msg.WriteDictDelta(dict, nullptr);
    base.msg.BeginReading();
    Msg delta;
    hxDeltaBitMsg w;
    w.Init(&base.msg, nullptr, &delta.msg, nullptr);
    // The base holds 1, so writing 2 sets the flag first; otherwise the false at the end would
    // prove nothing.
    w.WriteBits(2, 4);
    EXPECT_TRUE(w.HasChanged());
    w.WriteDictDelta(dict);
    EXPECT_FALSE(w.HasChanged());
}

TEST(DeltaBitMsgTest, DataFieldsLongerThanScratchAreRefusedWithBase) {
    std::vector<uint8_t> big(1025, 1);
    Msg base, delta;
    base.msg.BeginReading();
    hxDeltaBitMsg w;
    w.Init(&base.msg, nullptr, &delta.msg, nullptr);
    // With a base, a data field is limited to 1024 bytes. A longer one is refused before anything
    // reaches the delta, so its size stays 0.
    EXPECT_THROW(w.WriteData(big.data(), 1025), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxDeltaBitMsg::WriteData: length 1025 > 1024");
    EXPECT_EQ(delta.msg.curSize, 0);
    hxDeltaBitMsg rd;
    rd.Init(&base.msg, nullptr, nullptr, &delta.msg);
    EXPECT_THROW(rd.ReadData(big.data(), 1025), hxException);
    w.WriteData(big.data(), 1024);

    hxDeltaBitMsg noBase;
    noBase.Init(nullptr, nullptr, &delta.msg, nullptr);
    // Without a base there is nothing to compare with, so the limit does not apply.
    noBase.WriteData(big.data(), 1025);
    EXPECT_TRUE(noBase.HasChanged());
}

// An unchanged field whose base holds fewer bytes than its length gets zeros for the rest.
TEST(DeltaBitMsgTest, ShortBaseNeverLeaksScratchBytes) {
    Msg base, delta, newBase;
    const uint8_t three[3] = {7, 8, 9};
    base.msg.WriteData(three, 3);
    base.msg.BeginReading();
    delta.msg.WriteBits(0, 1);  // "unchanged"
    delta.msg.BeginReading();
    hxDeltaBitMsg rd;
    rd.Init(&base.msg, &newBase.msg, nullptr, &delta.msg);
    uint8_t out[10];
    // The fill makes any byte that the read leaves untouched visible in the comparison.
    std::memset(out, 0xEE, sizeof(out));
    rd.ReadData(out, 10);
    const uint8_t expected[10] = {7, 8, 9, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, 10), 0);
    // The new base gets the field at its full length, zeros included, so a later read of ten bytes
    // finds them all.
    EXPECT_EQ(newBase.Written(), std::vector<uint8_t>(expected, expected + 10));
    EXPECT_FALSE(rd.HasChanged());

    // The writer takes a short base as different.
    base.msg.BeginReading();
    Msg wd;
    hxDeltaBitMsg w;
    w.Init(&base.msg, nullptr, &wd.msg, nullptr);
    // The data equals the base padded with zeros, yet it is sent, because the base itself has
    // fewer than 10 bytes.
    w.WriteData(expected, 10);
    EXPECT_TRUE(w.HasChanged());
}
