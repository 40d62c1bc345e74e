// hxBitMsg's composite encodings: delta values, counter deltas and network addresses.
#include "baselib/containers/Dict.h"
#include "baselib/math/Vector.h"
#include "baselib/msg/BitMsg.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Message and storage share one object: msg writes straight into buf, which is why tests can
// inspect w.buf after a write. The buffer starts zeroed and writing begins at bit zero, so tests
// can check exact bit counts and bytes.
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
    // Equal values send a lone flag bit of 0. A changed value sends the flag 1 and then the value
    // in full.
    w.msg.WriteDelta(5, 5, 8);
    EXPECT_EQ(w.msg.GetNumBitsWritten(), 1);
    // A negative width means a signed field of that many bits. This write costs 1 flag bit plus 8
    // value bits, taking the total from 1 to 10.
    w.msg.WriteDelta(5, -3, -8);
    EXPECT_EQ(w.msg.GetNumBitsWritten(), 10);
    w.msg.BeginReading();
    EXPECT_EQ(w.msg.ReadDelta(5, 8), 5);
    EXPECT_EQ(w.msg.ReadDelta(5, -8), -3);
    // The 10 bits written occupy two bytes, so six padding bits can still be read, and they are
    // zero.
    EXPECT_EQ(w.msg.ReadBits(6), 0);
    // Running out yields -1 and not the old value 5: the failed flag read is not 0, so it does not
    // count as unchanged.
    EXPECT_EQ(w.msg.ReadDelta(5, 8), -1);  // exhausted
}

TEST(BitMsgEncodingsTest, CounterDeltaSendsOnlyTheChangedLowBits) {
    Writer w;
    // 4 and 5 differ only in bit 0, so one low bit is enough: a 3-bit count of 1, then that bit.
    // Fields fill a byte from its low end, giving 1 | (1 << 3) = 0x09.
    w.msg.WriteCounterDelta8(4, 5);
    EXPECT_EQ(w.msg.GetNumBitsWritten(), 4);
    EXPECT_EQ(w.buf[0], 0x09);  // count 1, then the bit 1
    // Equal counters send only the 3-bit count of 0, which takes the total from 4 bits to 7.
    w.msg.WriteCounterDelta8(6, 6);
    EXPECT_EQ(w.msg.GetNumBitsWritten(), 7);
    w.msg.BeginReading();
    // The old value is not in the message, so the reader has to supply the same one the writer
    // used.
    EXPECT_EQ(w.msg.ReadCounterDelta8(4), 5);
    EXPECT_EQ(w.msg.ReadCounterDelta8(6), 6);
}

// Changes up to and including the top bit of each width round-trip, and the reader stays in step:
// a marker written after each counter must read back.
TEST(BitMsgEncodingsTest, CounterDeltasRoundTripEveryChangeWidth) {
    // The fixed seed makes the generator repeat its sequence on each run, so a failing case can be
    // reproduced.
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
        // Shifting a 32-bit 1 by 32 places is undefined, so the full width gets its mask spelled
        // out.
        const uint32_t mask = k.width == 32 ? 0xFFFFFFFFu : (1u << k.width) - 1;
        // top is the highest bit in which the two values differ, and -1 stands for no difference.
        for (int top = -1; top < k.width; top++) {
            for (int rep = 0; rep < 8; rep++) {
                const uint32_t oldValue = uint32_t(rng()) & mask;
                // Bit top is forced on and the bits below it are random, so the highest changed
                // bit is exactly top. With top 3 the difference lies between 8 and 15.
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
    // Both values were masked to the counter's width, so no write here may report a value out of
    // range.
    EXPECT_TRUE(TestCommon().warnings.empty());
}

TEST(BitMsgEncodingsTest, CounterDeltaKeepsHigherBitsOfOld) {
    Writer w;
    // Only bit 0 differs, so one value bit is sent. The reader below holds a different old value,
    // 0x7734, and keeps its own upper bits, ending at 0x7735.
    w.msg.WriteCounterDelta8(0x1234, 0x1235);
    w.msg.BeginReading();
    EXPECT_EQ(w.msg.ReadCounterDelta8(0x7734), 0x7735);
    uint8_t empty[1];
    hxBitMsg msg;
    msg.Init(empty, 1);
    // Nothing was written to this message, so the count cannot be read. The result is -1, not the
    // old value 9.
    EXPECT_EQ(msg.ReadCounterDelta16(9), -1);
}

TEST(BitMsgEncodingsTest, AddressIsByteAlignedAndRoundTrips) {
    Writer w;
    // Three bits leave the writer in the middle of a byte. The address then has to start at byte
    // 1, and the remaining five bits of byte 0 are skipped.
    w.msg.WriteBits(5, 3);
    hxNetAddress address{HX_ADDRESS_LOOPBACK, {192, 168, 1, 20}, 27666};
    w.msg.WriteAddress(address);
    // One byte for the three bits, four for the IP and two for the port make seven.
    EXPECT_EQ(w.msg.curSize, 7);
    EXPECT_EQ(w.buf[1], 192);
    EXPECT_EQ(w.buf[4], 20);
    w.msg.BeginReading();
    EXPECT_EQ(w.msg.ReadBits(3), 5);
    hxNetAddress back{};
    w.msg.ReadAddress(back);
    // The address type does not travel in the message: a loopback address goes in and comes back
    // as a plain IP address.
    EXPECT_EQ(back.type, HX_ADDRESS_IP);
    EXPECT_EQ(std::memcmp(back.ip, address.ip, 4), 0);
    EXPECT_EQ(back.port, 27666);
    // The message is used up here, so the read leaves all ones in the address: 255 in the IP bytes
    // and 65535 in the port.
    w.msg.ReadAddress(back);
    EXPECT_EQ(back.ip[0], 255);
    EXPECT_EQ(back.ip[3], 255);
    EXPECT_EQ(back.port, 65535);
}

TEST(BitMsgEncodingsTest, PackedDirectionExamples) {
    // Nine bits give three per component: a sign bit above two magnitude bits, whose largest value
    // is 3. x takes the top field and z the lowest, so +z packs to 3, -z to 4 | 3 = 7 and +x to 3
    // << 6 = 192.
    EXPECT_EQ(hxBitMsg::PackDirection(hxVec3(0, 0, 1), 9), 3);
    EXPECT_EQ(hxBitMsg::PackDirection(hxVec3(0, 0, -1), 9), 7);
    EXPECT_EQ(hxBitMsg::PackDirection(hxVec3(1, 0, 0), 9), 192);
    EXPECT_EQ(hxBitMsg::PackDirection(hxVec3(-0.0f, 0, 0), 9), 4 << 6);  // -0.0 keeps its sign bit
    const hxVec3 up = hxBitMsg::UnpackDirection(3, 9);
    EXPECT_EQ(up.x, 0.0f);
    EXPECT_EQ(up.y, 0.0f);
    EXPECT_NEAR(up.z, 1.0f, 0.002f);  // one Newton step of the fast inverse square root
}

// Components beyond 1 in size (or NaN) stay inside their own sub-field.
TEST(BitMsgEncodingsTest, PackedDirectionClampsComponents) {
    EXPECT_EQ(hxBitMsg::PackDirection(hxVec3(2.0f, 0, 0), 9), hxBitMsg::PackDirection(hxVec3(1, 0, 0), 9));
    // At 24 bits each component has eight: the sign 0x80 and a magnitude up to 127. y sits in the
    // middle field, hence the shift by 8.
    EXPECT_EQ(hxBitMsg::PackDirection(hxVec3(0, -5.0f, 0), 24), (0x80 | 127) << 8);
    // A NaN packs with magnitude 0. The mask drops the sign bit, so the check does not depend on
    // the sign the NaN carries.
    EXPECT_EQ(hxBitMsg::PackDirection(hxVec3(0, 0, std::nanf("")), 24) & 0x7F, 0);
    EXPECT_EQ(hxBitMsg::PackDirection(hxVec3(1e30f, 1e30f, 1e30f), 24), 0x7F7F7F);
}

// Every peer must unpack a direction to the same bits: each component is its magnitude over the
// largest magnitude with its sign, and the vector is scaled by one Newton step of the fast inverse
// square root of its squared length, rounded in that order.
TEST(BitMsgEncodingsTest, PackedDirectionsUnpackToTheSameBitsOnEveryPeer) {
    std::mt19937 rng(9);
    for (int numBits : {9, 24, 30}) {
        const int n = numBits / 3;
        const int32_t max = (1 << (n - 1)) - 1;
        // Nine bits have only 512 patterns, so all of them are tried. The wider encodings are
        // sampled at random.
        const int count = numBits == 9 ? 512 : 3000;
        for (int k = 0; k < count; k++) {
            const uint32_t packed = numBits == 9 ? uint32_t(k) : uint32_t(rng()) & ((1u << numBits) - 1u);
            float c[3];
            for (int i = 0; i < 3; i++) {
                // x is in the highest field and z in the lowest: at nine bits the shifts are 6, 3
                // and 0.
                const uint32_t field = (packed >> (n * (2 - i))) & ((1u << n) - 1u);
                const float sign = (field >> (n - 1)) != 0 ? -1.0f : 1.0f;
                const float magnitude = float(field & uint32_t(max));
                c[i] = magnitude * sign;
                // The scale is a multiplication by the rounded reciprocal. Dividing by max could
                // round differently in the last bit and break the exact comparison below.
                c[i] = c[i] * (1.0f / float(max));
            }
            // The squares are added one at a time in x, y, z order, because floating-point sums
            // depend on their order.
            float h = c[0] * c[0];
            h = h + c[1] * c[1];
            h = h + c[2] * c[2];
            // The estimate stays finite even when all magnitudes are zero: h is 0, r comes to
            // about 2e19, and each zero component times r is still a zero with its sign.
            const float y0 = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<uint32_t>(h) >> 1));
            const float r = y0 * (1.5f - (0.5f * h) * (y0 * y0));
            const hxVec3 back = hxBitMsg::UnpackDirection(int32_t(packed), numBits);
            for (int i = 0; i < 3; i++) {
                // Comparing bit patterns tells -0.0 from 0.0, which a float comparison would treat
                // as equal.
                ASSERT_EQ(std::bit_cast<uint32_t>(back[i]), std::bit_cast<uint32_t>(c[i] * r))
                    << numBits << " bits, packed " << packed << ", component " << i;
            }
        }
    }
}

TEST(BitMsgEncodingsTest, PackedDirectionsRoundTripWithinAStep) {
    std::mt19937 rng(2);
    std::normal_distribution<float> normal;
    for (int numBits : {9, 24, 30}) {
        const int n = numBits / 3;
        // One step of a component's magnitude: 1/3 at 9 bits, 1/127 at 24 and 1/511 at 30.
        const float step = 1.0f / float((1 << (n - 1)) - 1);
        for (int i = 0; i < 2000; i++) {
            hxVec3 d(normal(rng), normal(rng), normal(rng));
            const float len = std::sqrt(d * d);
            // A vector this short is skipped, since dividing by a length near zero would not give
            // a dependable unit direction.
            if (len < 1e-3f) continue;
            d /= len;
            const int32_t packed = hxBitMsg::PackDirection(d, numBits);
            // The packed value must not spill above its three fields, or it would not fit the
            // field written below.
            ASSERT_EQ(uint32_t(packed) >> (3 * n), 0u);
            Writer w;
            w.msg.WriteBits(packed, numBits);
            w.msg.BeginReading();
            const hxVec3 back = hxBitMsg::UnpackDirection(w.msg.ReadBits(numBits), numBits);
            // The tolerance is two steps plus a small allowance for rescaling: about 0.677 at 9
            // bits and 0.014 at 30.
            for (int k = 0; k < 3; k++) EXPECT_NEAR(back[k], d[k], 2.0f * step + 0.01f) << numBits;
        }
    }
}

namespace {

// Copies a dictionary into a sorted map, so that two dictionaries compare equal whatever order
// their pairs are stored in. The map compares key text exactly, so letter case counts here.
std::map<std::string, std::string> Pairs(const hxDict& d) {
    std::map<std::string, std::string> m;
    for (int i = 0; i < d.Count(); i++) m[d.PairAt(i)->Key().Text()] = d.PairAt(i)->Value().Text();
    return m;
}

}  // namespace

TEST(BitMsgEncodingsTest, DictDeltaAgainstIdenticalAndEmptyBase) {
    hxDict d, same, empty;
    d.Set("name", "Vornak");
    // The key differs from d's only in letter case, yet the delta is empty: keys are matched
    // without regard to case.
    same.Set("NAME", "Vornak");
    Writer w;
    EXPECT_FALSE(w.msg.WriteDictDelta(d, &same));
    // Even an empty delta is two bytes long, both of them the terminators of empty strings.
    EXPECT_EQ(w.msg.curSize, 2);
    EXPECT_EQ(w.buf[0] | w.buf[1], 0);

    Writer x;
    EXPECT_TRUE(x.msg.WriteDictDelta(d, &empty));
    // The text holds embedded zero bytes, so its length is given: 5 for the key, 7 for the value
    // and 2 for the closing empty strings make 14.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(x.buf), x.msg.curSize), std::string("name\0Vornak\0\0\0", 14));
    Writer y;
    EXPECT_FALSE(y.msg.WriteDictDelta(empty, nullptr));
    EXPECT_EQ(y.msg.curSize, 2);
}

TEST(BitMsgEncodingsTest, DictDeltasRebuildRandomDictionaries) {
    std::mt19937 rng(13);
    for (int trial = 0; trial < 100; trial++) {
        hxDict base, next;
        for (int i = 0; i < 12; i++) {
            // Twelve draws from twenty names often repeat a key, in which case the later Set
            // replaces the earlier value.
            const std::string key = "k" + std::to_string(rng() % 20);
            base.Set(key.c_str(), std::to_string(rng() % 3).c_str());
            next.Set(key.c_str(), std::to_string(rng() % 3).c_str());
        }
        // Some trials add a key that base lacks, with capitals that must survive the trip because
        // Pairs compares exact text.
        if (trial % 7 == 0) next.Set("Mixed", "Case");
        const bool withBase = trial % 2 == 0;
        uint8_t buf[2048];
        hxBitMsg msg;
        msg.Init(buf, sizeof(buf));
        msg.BeginWriting();
        const bool wrote = msg.WriteDictDelta(next, withBase ? &base : nullptr);
        // With a base, the result says whether anything differs. Without one, next holds at least
        // one pair, so there is something to send.
        EXPECT_EQ(wrote, withBase ? Pairs(next) != Pairs(base) : true);
        msg.BeginReading();
        hxDict back;
        // This leftover pair must be gone after the read: the result has to equal next and not be
        // merged into what back held.
        back.Set("stale", "1");
        EXPECT_EQ(msg.ReadDictDelta(back, withBase ? &base : nullptr), wrote);
        EXPECT_EQ(Pairs(back), Pairs(next));
        EXPECT_EQ(msg.GetRemainingReadBits(), 0);
    }
}

TEST(BitMsgEncodingsTest, DictDeltaKeysAreCutAt1023) {
    const std::string longKey(2000, 'q');
    uint8_t buf[4096];
    hxBitMsg msg;
    msg.Init(buf, sizeof(buf));
    msg.BeginWriting();
    // The delta is built by hand: one key and value, then the two empty strings that close it.
    msg.WriteString(longKey.c_str());
    msg.WriteString("v");
    msg.WriteString("");
    msg.WriteString("");
    msg.BeginReading();
    hxDict d;
    EXPECT_TRUE(msg.ReadDictDelta(d, nullptr));
    // One pair means the rest of the long key was read past. Otherwise the tail would have been
    // taken for the value or for another key.
    ASSERT_EQ(d.Count(), 1);
    EXPECT_EQ(std::string(d.PairAt(0)->Key().Text()), longKey.substr(0, 1023));
    hxDict e;
    EXPECT_FALSE(msg.ReadDictDelta(e, nullptr));  // exhausted: nothing set
}

namespace {

// The state a message is left in, with the bytes it holds and what it printed, warned or ended with.
struct Written {
    std::vector<uint8_t> bytes;
    int32_t curSize;
    int32_t writeBit;
    bool overflowed;
    std::string printed;
    // The comparison covers all members, so a single ASSERT_EQ on two results checks bytes,
    // position, overflow and messages together.
    bool operator==(const Written&) const = default;
};

// A value's delta and counter deltas each as one field where room allows and as their two plain
// fields otherwise: the same bytes, position and overflow as the plain writes, at every offset
// and from plenty of room down to none, over stale bytes; an out-of-range delta value still
// warns and goes out as its low bits.
Written WriteAfterLead(int lead, int size, bool plain, const std::function<void(hxBitMsg&, bool)>& write) {
    // The nonzero fill exposes a write that leaves old bits behind in a byte it starts.
    std::vector<uint8_t> buf(size_t(size), 0xA5);
    hxBitMsg msg;
    msg.Init(buf.data(), size);
    // Running out of room then sets the overflowed flag, so that state can be compared between the
    // two ways of writing.
    msg.allowOverflow = true;
    msg.BeginWriting();
    // Messages of an earlier run are dropped first, so that the text collected below belongs to
    // this one.
    TestCommon().Clear();
    // Single bits move the writer to the wanted offset. At most seven are written, so they fit
    // even the one-byte buffer.
    for (int i = 0; i < lead; i++) msg.WriteBits(i & 1, 1);
    std::string ended;
    try {
        write(msg, plain);
    } catch (...) {  // a field larger than the whole buffer is fatal
        ended = TestCommon().errors.empty() ? "?" : TestCommon().errors.back();
    }
    return {std::vector<uint8_t>(buf.begin(), buf.begin() + msg.curSize), msg.curSize, msg.writeBit, msg.overflowed,
            TestCommon().printed + (TestCommon().warnings.empty() ? "" : TestCommon().warnings.back()) + ended};
}

}  // namespace

TEST(BitMsgEncodingsTest, DeltasAsOneFieldMatchTheirPlainFieldsAtEveryOffsetAndRoom) {
    std::mt19937 rng(23);
    struct Case {
        int32_t oldValue, newValue, numBits;
    };
    std::vector<Case> deltas;
    for (int32_t numBits = -31; numBits <= 32; numBits++) {
        if (numBits == 0) continue;
        const int n = numBits < 0 ? -numBits : numBits;
        const uint32_t raw = uint32_t(rng());
        // Negative widths need a sign-extended value: the left shift puts the field's top bit in
        // the sign position and the right shift copies it down. Low bits 111000 at width -6 become
        // -8.
        const int32_t value = numBits == 32 ? int32_t(raw)
                              : numBits > 0 ? int32_t(raw & ((1u << n) - 1))
                                            : int32_t(raw << (32 - n)) >> (32 - n);
        // Flipping bit 0 guarantees that old and new differ, so the plain version can write the
        // flag 1 without checking.
        deltas.push_back({value ^ 1, value, numBits});
    }
    deltas.push_back({0, 300, 8});  // out of range: warns, the low bits go out
    // Six signed bits hold -32 to 31. The low six bits of -40 are 24, and those are what is sent.
    deltas.push_back({0, -40, -6});
    for (const Case& c : deltas) {
        for (int lead = 0; lead < 8; lead++) {
            // The longest case is 7 lead bits, a flag, 32 value bits and 3 more, which is 43 bits
            // or six bytes. Sizes up to 12 therefore run from too small to ample.
            for (int size = 1; size <= 12; size++) {
                const auto write = [&c](hxBitMsg& msg, bool plain) {
                    if (plain) {
                        msg.WriteBits(1, 1);
                        msg.WriteBits(c.newValue, c.numBits);
                    } else {
                        msg.WriteDelta(c.oldValue, c.newValue, c.numBits);
                    }
                    // A further field shows that the writer can carry on from the same position
                    // after either form.
                    msg.WriteBits(5, 3);
                };
                ASSERT_EQ(WriteAfterLead(lead, size, false, write), WriteAfterLead(lead, size, true, write))
                    << c.newValue << " width " << c.numBits << " after " << lead << " in " << size;
            }
        }
    }
    struct Counter {
        int width, countBits;
        void (hxBitMsg::*write)(int32_t, int32_t);
    };
    const Counter counters[] = {{8, 3, &hxBitMsg::WriteCounterDelta8},
                                {16, 4, &hxBitMsg::WriteCounterDelta16},
                                {32, 5, &hxBitMsg::WriteCounterDelta32}};
    for (const Counter& k : counters) {
        for (int top = -1; top < k.width; top++) {
            const uint32_t oldValue = uint32_t(rng());
            const uint32_t diff = top < 0 ? 0 : (1u << top) | (uint32_t(rng()) & ((1u << top) - 1));
            const uint32_t newValue = oldValue ^ diff;
            int count = top + 1;
            const int countMax = (1 << k.countBits) - 1;
            // The largest count the field can hold is reserved to mean the full width. For 8 bits
            // that is 7, so a change reaching bit 6 or bit 7 sends the count field 7 and then all
            // 8 bits.
            if (count >= countMax) count = k.width;
            for (int lead = 0; lead < 8; lead++) {
                for (int size = 1; size <= 12; size++) {
                    const auto write = [&](hxBitMsg& msg, bool plain) {
                        if (plain) {
                            msg.WriteBits(count >= countMax ? countMax : count, k.countBits);
                            // A count of 0 has no value field, and the shift below would be by 32,
                            // which is undefined.
                            if (count != 0) {
                                msg.WriteBits(int32_t(newValue & (0xFFFFFFFFu >> (32 - count))), count);
                            }
                        } else {
                            (msg.*k.write)(int32_t(oldValue), int32_t(newValue));
                        }
                        msg.WriteBits(5, 3);
                    };
                    ASSERT_EQ(WriteAfterLead(lead, size, false, write), WriteAfterLead(lead, size, true, write))
                        << k.width << " top " << top << " after " << lead << " in " << size;
                }
            }
        }
    }
}

namespace {

// The reading of a delta or counter delta as its separate fields, the way the encodings define it.
int32_t ReadDeltaByFields(hxBitMsg& msg, int32_t oldValue, int32_t numBits) {
    // A failed read gives -1, which is not 0, so control goes on to the value read, and that runs
    // out as well.
    if (msg.ReadBits(1) == 0) return oldValue;
    return msg.ReadBits(numBits);
}

// Rebuilds a counter from a count field and that many low bits, taking the upper bits from
// oldValue. With old 0x7734, count 1 and bit 1 the result is 0x7735.
int32_t ReadCounterDeltaByFields(hxBitMsg& msg, int32_t oldValue, int width, int countBits) {
    int32_t count = msg.ReadBits(countBits);
    if (count < 0) return -1;
    if (count == 0) return oldValue;
    // An all-ones count field means the whole width, so a 3-bit 7 stands for 8 bits.
    if (count == (1 << countBits) - 1) count = width;
    const int32_t field = msg.ReadBits(count);
    // A full 32-bit field replaces the old value outright. It has to return here, because the
    // shift below would be undefined for 32.
    if (count == 32) return field;
    // If the value field ran out it is -1, whose bits are all ones, so the combined result is -1
    // too.
    return int32_t((uint32_t(oldValue) & (0xFFFFFFFFu << count)) | uint32_t(field));
}

// The value read, or the fatal error that ended the read (a bad width once the flag is read).
std::string Outcome(const std::function<int32_t(hxBitMsg&)>& read, hxBitMsg& msg) {
    // Turning both endings into text lets two reads be compared whether they return a number or
    // stop with an error.
    try {
        return std::to_string(read(msg));
    } catch (...) {
        return "fatal: " + (TestCommon().errors.empty() ? std::string() : TestCommon().errors.back());
    }
}

}  // namespace

// Deltas and counter deltas read from one word give what their separate fields give, at every
// offset, with every number of bytes left (down to none, so that the separate reads run out), and
// leave the same position for the field after them.
TEST(BitMsgEncodingsTest, DeltasReadAsOneWordMatchTheirFieldsAtEveryOffsetAndLength) {
    std::mt19937 rng(29);
    struct Encoded {
        std::vector<std::pair<int32_t, int32_t>> fields;  // value, width
        // read calls the message's own method and reference takes the same bits field by field.
        // Both must give the same outcome.
        std::function<int32_t(hxBitMsg&)> read, reference;
        std::string name;
    };
    std::vector<Encoded> cases;
    for (int32_t numBits = -31; numBits <= 32; numBits++) {
        if (numBits == 0) continue;
        const int n = numBits < 0 ? -numBits : numBits;
        const uint32_t raw = uint32_t(rng());
        const int32_t value = numBits == 32 ? int32_t(raw)
                              : numBits > 0 ? int32_t(raw & ((1u << n) - 1))
                                            : int32_t(raw << (32 - n)) >> (32 - n);
        for (int changed = 0; changed < 2; changed++) {
            Encoded e;
            e.fields.push_back({changed, 1});
            if (changed) e.fields.push_back({value, numBits});
            // numBits is captured by value because the function runs only after this loop has
            // ended.
            e.read = [numBits](hxBitMsg& m) { return m.ReadDelta(77, numBits); };
            e.reference = [numBits](hxBitMsg& m) { return ReadDeltaByFields(m, 77, numBits); };
            e.name = "delta " + std::to_string(numBits) + (changed ? " changed" : "");
            cases.push_back(e);
        }
    }
    // A width no field has: the flag alone is read when it says unchanged.
    cases.push_back({{{0, 1}}, [](hxBitMsg& m) { return m.ReadDelta(5, 40); },
                     [](hxBitMsg& m) { return ReadDeltaByFields(m, 5, 40); }, "delta of width 40"});
    struct Counter {
        int width, countBits;
        int32_t (hxBitMsg::*read)(int32_t);
    };
    const Counter counters[] = {{8, 3, &hxBitMsg::ReadCounterDelta8},
                                {16, 4, &hxBitMsg::ReadCounterDelta16},
                                {32, 5, &hxBitMsg::ReadCounterDelta32}};
    for (const Counter& k : counters) {
        const int countMax = (1 << k.countBits) - 1;
        // Every possible count field is tried, including the all-ones one that stands for the full
        // width.
        for (int field = 0; field <= countMax; field++) {
            const int count = field == countMax ? k.width : field;
            const uint32_t bits = uint32_t(rng()) & (count == 32 ? 0xFFFFFFFFu : (1u << count) - 1);
            Encoded e;
            e.fields.push_back({field, k.countBits});
            if (count != 0) e.fields.push_back({int32_t(bits), count});
            const int32_t oldValue = int32_t(rng());
            e.read = [k, oldValue](hxBitMsg& m) { return (m.*k.read)(oldValue); };
            e.reference = [k, oldValue](hxBitMsg& m) { return ReadCounterDeltaByFields(m, oldValue, k.width, k.countBits); };
            e.name = "counter " + std::to_string(k.width) + " count field " + std::to_string(field);
            cases.push_back(e);
        }
    }
    for (const Encoded& e : cases) {
        for (int lead = 0; lead < 8; lead++) {
            uint8_t buf[32];
            // Bytes past the written message are nonzero, so a reader that lets them leak into its
            // result is noticed.
            std::memset(buf, 0xC3, sizeof(buf));
            hxBitMsg w;
            w.Init(buf, sizeof(buf));
            w.BeginWriting();
            for (int i = 0; i < lead; i++) w.WriteBits(1, 1);
            for (const auto& [value, width] : e.fields) w.WriteBits(value, width);
            w.WriteBits(6, 3);
            const int32_t full = w.curSize;
            // Lengths run from an empty message, through ones cut off inside the fields, to nine
            // stale bytes beyond the end.
            for (int32_t length = 0; length <= full + 9 && length <= int32_t(sizeof(buf)); length++) {
                hxBitMsg a, b;
                a.Init(buf, sizeof(buf));
                b.Init(buf, sizeof(buf));
                // Setting curSize by hand makes the same bytes look like a shorter or longer
                // message to both readers.
                a.curSize = b.curSize = length;
                a.BeginReading();
                b.BeginReading();
                for (int i = 0; i < lead; i++) {
                    a.ReadBits(1);
                    b.ReadBits(1);
                }
                ASSERT_EQ(Outcome(e.read, a), Outcome(e.reference, b)) << e.name << " after " << lead << " in " << length;
                ASSERT_EQ(a.readCount, b.readCount) << e.name << " after " << lead << " in " << length;
                ASSERT_EQ(a.readBit, b.readBit) << e.name << " after " << lead << " in " << length;
                // Both readers then take the next field, which must agree even where it has run
                // out.
                ASSERT_EQ(a.ReadBits(3), b.ReadBits(3)) << e.name << " after " << lead << " in " << length;
            }
        }
    }
}
