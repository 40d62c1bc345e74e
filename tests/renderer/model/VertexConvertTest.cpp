// Converting vertex components between types: the packings, the fills and implied weights, the
// pairs a conversion leaves untouched, and remapped sources.
#include "renderer/model/VertexLayout.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using T = wzComponentType;

// The converter takes destination, stride, type and value count, the same four for the source,
// then element count, remap, fill and the absolute switch. Both words are preset to a pattern so
// that a type that writes nothing shows up as 0xDEADBEEF instead of a plausible zero.
uint32_t PackWord(int32_t type, int32_t values, const float* source) {
    uint32_t words[2] = {0xDEADBEEFu, 0xDEADBEEFu};
    wzConvertVertexComponent(words, 8, type, values, source, 16, T::Float, values, 1, nullptr, nullptr, false);
    return words[0];
}

}  // namespace

TEST(VertexConvertTest, PackingsGiveTheirWords) {
    struct Case {
        int32_t type;
        int32_t values;
        float in[3];
        uint32_t word;
    };
    // The 16-bit types put the first value in the high half of the word; the 10- and 11-bit types
    // start at the low end. Scaling truncates: 0.5 * 511 = 255.5 is stored as 255. Wrapping keeps
    // the low bits: 70000 - 65536 = 4464 (0x1170), 3000 - 2048 = 952, and -600 in ten bits is 1024
    // - 600 = 424 (0x1A8).
    const Case cases[] = {
        {T::Dec_10_10_10N, 3, {1.0f, -1.0f, 0.5f}, 0x0FF805FFu},
        {T::UShortN, 2, {1.0f, 0.0f, 0.0f}, 0xFFFF0000u},
        {T::ShortN, 2, {1.0f, -1.0f, 0.0f}, 0x7FFF8001u},
        {T::Float16, 2, {1.0f, -2.0f, 0.0f}, 0x3C00C000u},
        {T::UDec_11_11_10, 3, {3.0f, 2.0f, 1.0f}, 3u | 2u << 11 | 1u << 22},
        // Values beyond a field wrap into its width; NaN and values beyond 32 bits are 0x80000000
        // before the field takes its low bits.
        {T::Short, 2, {40000.0f, -40000.0f, 0.0f}, 0x9C4063C0u},
        {T::UShort, 2, {-5.0f, 70000.0f, 0.0f}, 0xFFFB1170u},
        {T::Dec_10_10_10, 3, {600.0f, -600.0f, 1024.0f}, 0x258u | 0x1A8u << 10},
        {T::UDec_11_11_10, 3, {3000.0f, 1.0f, 1.0f}, 952u | 1u << 11 | 1u << 22},
        {T::ShortN, 2, {1e10f, -1e10f, 0.0f}, 0x00000000u},
        {T::UShort, 2, {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f}, 0x00000001u},
        {T::Dec_10_10_10, 3, {1e10f, 1.0f, std::numeric_limits<float>::quiet_NaN()}, 1u << 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        EXPECT_EQ(PackWord(c.type, c.values, c.in), c.word);
    }
}

TEST(VertexConvertTest, HalfFloatsUseTheTopExponentAsAnOrdinaryOne) {
    // The step at this size is 64: (70000 - 65536) / 64 = 69.75 rounds to 70, or 0x46. There is no
    // pattern for infinity; larger values and infinities stop at 0x7FFF with their sign, which
    // reads back as 65536 * (1 + 1023/1024) = 131008.
    EXPECT_EQ(wzPackHalf(70000.0f), 0x7C46);
    EXPECT_EQ(wzPackHalf(200000.0f), 0x7FFF);
    EXPECT_EQ(wzPackHalf(-std::numeric_limits<float>::infinity()), 0xFFFF);
    EXPECT_EQ(wzUnpackHalf(0x7C00), 65536.0f);
    EXPECT_EQ(wzUnpackHalf(0x7FFF), 131008.0f);
    // The smallest half denormal. Negative zero, checked next, has to keep its sign, which an
    // ordinary comparison with 0 would not show.
    EXPECT_EQ(wzUnpackHalf(0x0001), std::ldexp(1.0f, -24));
    EXPECT_TRUE(std::signbit(wzUnpackHalf(0x8000)));
    // Every half below the top exponent survives a round trip.
    for (uint32_t h = 0; h < 0x7C00; h++) {
        ASSERT_EQ(wzPackHalf(wzUnpackHalf(static_cast<uint16_t>(h))), h) << h;
    }
}

TEST(VertexConvertTest, UnpackingReversesThePackings) {
    const uint32_t ushortn = 0xFFFF0000u;
    // Preset to a value neither result can have, so an output that was not written is noticed.
    float out[2] = {-9.0f, -9.0f};
    wzConvertVertexComponent(out, 8, T::Float, 2, &ushortn, 4, T::UShortN, 2, 1, nullptr, nullptr, false);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.0f);

    const uint32_t dec = 0x0FF805FFu;
    float normal[3];
    wzConvertVertexComponent(normal, 12, T::Float, 3, &dec, 4, T::Dec_10_10_10N, 3, 1, nullptr, nullptr, false);
    EXPECT_FLOAT_EQ(normal[0], 1.0f);
    EXPECT_FLOAT_EQ(normal[1], -1.0f);
    // The result is 255/511 and not 0.5: what truncation dropped in packing does not come back.
    EXPECT_FLOAT_EQ(normal[2], 255.0f / 511.0f);

    const uint32_t halves = 0x3C00C000u;
    float pair[2];
    wzConvertVertexComponent(pair, 8, T::Float, 2, &halves, 4, T::Float16, 2, 1, nullptr, nullptr, false);
    EXPECT_EQ(pair[0], 1.0f);
    EXPECT_EQ(pair[1], -2.0f);
}

// With a fill, the missing value is taken from the same place in the fill array. Without one, it
// is taken as the weight that brings the sum to one: 1 - (0.125 + 0.25 + 0.5) = 0.125.
TEST(VertexConvertTest, MissingFourthValueFromFillOrImpliedWeight) {
    const float xyz[3] = {0.5f, 0.25f, 0.125f};
    const float fill[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float out[4] = {};
    wzConvertVertexComponent(out, 16, T::Float, 4, xyz, 12, T::Float, 3, 1, nullptr, fill, false);
    EXPECT_EQ(out[3], 1.0f);
    wzConvertVertexComponent(out, 16, T::Float, 4, xyz, 12, T::Float, 3, 1, nullptr, nullptr, false);
    EXPECT_EQ(out[3], 0.125f);
    // States the order of the sum, last value first. It matters for rounding in general; these
    // three values are exact in binary, so here any order gives the same result.
    EXPECT_EQ(out[3], 1.0f - ((xyz[2] + xyz[1]) + xyz[0]));
}

TEST(VertexConvertTest, AbsoluteCopyAndIntegers) {
    const float in[2] = {-1.5f, 2.75f};
    float out[2];
    wzConvertVertexComponent(out, 8, T::Float, 2, in, 8, T::Float, 2, 1, nullptr, nullptr, true);
    EXPECT_EQ(out[0], 1.5f);
    int32_t ints[2];
    wzConvertVertexComponent(ints, 8, T::Int, 2, in, 8, T::Float, 2, 1, nullptr, nullptr, false);
    // Conversion to int drops the fraction toward zero; rounding down would give -2.
    EXPECT_EQ(ints[0], -1);
    EXPECT_EQ(ints[1], 2);
    const float fill[3] = {0.0f, 0.0f, 7.0f};
    float back[3] = {};
    wzConvertVertexComponent(back, 12, T::Float, 3, ints, 8, T::Int, 2, 1, nullptr, fill, false);
    EXPECT_EQ(back[0], -1.0f);
    // The fill is indexed by value position, so the third value takes fill[2].
    EXPECT_EQ(back[2], 7.0f);
}

TEST(VertexConvertTest, ShortFromThreeFloatsWritesOnlyTheFirstWord) {
    const float in[3] = {1.0f, 2.0f, 3.0f};
    // Two shorts fill one word, and the third value is dropped instead of starting a second. The
    // different presets show which word was touched.
    uint32_t out[2] = {0xAAAAAAAAu, 0xBBBBBBBBu};
    wzConvertVertexComponent(out, 8, T::Short, 3, in, 12, T::Float, 3, 1, nullptr, nullptr, false);
    EXPECT_EQ(out[0], 0x00010002u);
    EXPECT_EQ(out[1], 0xBBBBBBBBu);
}

TEST(VertexConvertTest, PairsThatWriteNothing) {
    struct Case {
        int32_t dest, source;
    };
    const Case cases[] = {{T::Float, T::UByteN}, {T::Float, T::Color}, {T::Float, T::UInt},
                          {T::UInt, T::Float},   {T::IntN, T::Float},  {T::UIntN, T::Int}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dest << " from " << c.source);
        const uint32_t in[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
        // All four values are asked for and the outputs preset to 7, so an unsupported pair must
        // leave the destination as it was.
        uint32_t out[4] = {7, 7, 7, 7};
        wzConvertVertexComponent(out, 16, c.dest, 4, in, 16, c.source, 4, 1, nullptr, nullptr, false);
        EXPECT_EQ(out[0], 7u);
        EXPECT_EQ(out[3], 7u);
    }
    // A one-word destination copies its word whatever the source.
    const uint32_t color = 0x80FF00FFu;
    uint32_t copy = 0;
    // The source is declared Float, but the bits arrive unchanged: no scaling and no packing is
    // applied to a single-word colour.
    wzConvertVertexComponent(&copy, 4, T::Color, 1, &color, 4, T::Float, 1, 1, nullptr, nullptr, false);
    EXPECT_EQ(copy, color);
}

TEST(VertexConvertTest, RemapPicksSourceElements) {
    const float in[3][2] = {{0.0f, 0.5f}, {1.0f, 1.5f}, {2.0f, 2.5f}};
    // remap[i] names the source element for output i, so output 0 reads element 2, output 1 reads
    // element 0, and element 1 is never used.
    const int32_t remap[2] = {2, 0};
    float out[2][3] = {};
    // The destination stride is 12 bytes for 8 bytes of values, which leaves one float between
    // elements.
    wzConvertVertexComponent(out, 12, T::Float, 2, in, 8, T::Float, 2, 2, remap, nullptr, false);
    EXPECT_EQ(out[0][0], 2.0f);
    EXPECT_EQ(out[0][1], 2.5f);
    EXPECT_EQ(out[1][0], 0.0f);
    EXPECT_EQ(out[0][2], 0.0f);   // the stride's gap is left alone
}

TEST(VertexConvertTest, HalfPairsInOrderMatchTheRemappedPath) {
    // Packing without a remap takes a loop of its own; an identity remap takes the general one.
    std::vector<float> in;
    // The factors run from -48 to 48 and the exponents from -30 to 9. As 97 and 40 share no
    // divisor, 4096 steps meet each combination, including zeros and values small enough to become
    // half denormals; the largest, 48 * 512 = 24576, stays in the ordinary range.
    for (int32_t i = 0; i < 4096; i++) in.push_back(std::ldexp(static_cast<float>(i % 97) - 48.0f, i % 40 - 30));
    in.push_back(std::numeric_limits<float>::quiet_NaN());
    in.push_back(1e-30f);
    const int32_t count = static_cast<int32_t>(in.size() / 2);
    std::vector<int32_t> identity(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; i++) identity[static_cast<size_t>(i)] = i;
    std::vector<uint32_t> fast(static_cast<size_t>(count)), general(static_cast<size_t>(count));
    wzConvertVertexComponent(fast.data(), 4, T::Float16, 2, in.data(), 8, T::Float, 2, count, nullptr, nullptr, false);
    wzConvertVertexComponent(general.data(), 4, T::Float16, 2, in.data(), 8, T::Float, 2, count, identity.data(), nullptr,
                             false);
    EXPECT_EQ(fast, general);
    // Ties the result to the one-value packing, since two paths that agree could still share a
    // mistake. The first of a pair is in the high half.
    EXPECT_EQ(fast[0] >> 16, wzPackHalf(in[0]));
}

TEST(VertexConvertTest, HalfPairsFromAnyBitPatternMatchTheOneValuePacking) {
    // The packed-pair loop works four values at a time; every float bit pattern class (zeros,
    // float denormals, half denormals, rounding ties, the saturating range, infinities, NaNs)
    // must come out as the one-value packing gives it, and an odd pair count ends one at a time.
    std::vector<float> in = {0.0f, -0.0f, 0x1p-149f, -0x1p-126f, 0x1p-24f, 0x1p-25f, 0x1.8p-25f, 0x1.002p-14f,
                             65504.0f, 131008.0f, 131009.0f, -1e10f, std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::quiet_NaN(), 1.0f + 0x1p-11f, 1.0f + 0x1.8p-11f};
    // The fixed seed makes a failure repeatable, and unsigned multiplication wraps, so each step
    // gives another 32-bit pattern. Reading it as a float brings in denormals and NaNs that
    // arithmetic on ordinary values would rarely make.
    uint32_t seed = 12345u;
    for (int32_t i = 0; i < 20002; i++) {
        seed = seed * 1664525u + 1013904223u;
        in.push_back(std::bit_cast<float>(seed));
    }
    in.push_back(3.0f);
    in.push_back(-0.5f);
    // 16 listed values, 20002 generated ones and the two above make 10010 pairs, of which 10009
    // are converted. The last pair and the extra output word are there to catch a loop that
    // handles a full step of two pairs where one remains.
    const int32_t count = static_cast<int32_t>(in.size() / 2) - 1;   // odd, so the tail runs
    ASSERT_EQ(count % 2, 1);
    std::vector<uint32_t> out(static_cast<size_t>(count) + 1, 0xDEADBEEFu);
    wzConvertVertexComponent(out.data(), 4, T::Float16, 2, in.data(), 8, T::Float, 2, count, nullptr, nullptr, false);
    for (int32_t i = 0; i < count; i++) {
        const uint32_t expected = static_cast<uint32_t>(wzPackHalf(in[static_cast<size_t>(2 * i)])) << 16 |
                                  wzPackHalf(in[static_cast<size_t>(2 * i + 1)]);
        // The packed words are compared, not the floats, so NaN inputs can be checked for equality
        // as well.
        ASSERT_EQ(out[static_cast<size_t>(i)], expected) << i << ": " << in[static_cast<size_t>(2 * i)] << " "
                                                         << in[static_cast<size_t>(2 * i + 1)];
    }
    EXPECT_EQ(out[static_cast<size_t>(count)], 0xDEADBEEFu);
}
