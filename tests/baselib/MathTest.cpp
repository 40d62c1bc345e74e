// hxMath: the square-root table and its roots, the fast approximations against the
// platform's functions, float packing, the random generators and the small helpers.
#include "baselib/math/Math.h"
#include "baselib/math/Vector.h"
#include "sys/Sys.h"
#include "baselib/Lib.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <thread>

namespace {

// Comparing the representation is stricter than comparing values: it tells -0 from 0 and can match
// a NaN.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

}  // namespace

TEST(MathTest, ConstantsHaveTheirBitPatterns) {
    // A constant that is off by one unit in the last place would pass a tolerance but fails here.
    EXPECT_EQ(Bits(hxMath::TWO_PI), 0x40C90FDBu);
    EXPECT_EQ(Bits(hxMath::HALF_PI), 0x3FC90FDBu);
    EXPECT_EQ(Bits(hxMath::QUARTER_PI), 0x3F490FDBu);
    EXPECT_EQ(Bits(hxMath::THREE_QUARTER_PI), 0x4016CBE4u);
    EXPECT_EQ(Bits(hxMath::DEG_TO_RAD), 0x3C8EFA35u);
    EXPECT_EQ(Bits(hxMath::RAD_TO_DEG), 0x42652EE0u);
    // 2^-23 is the gap between 1.0 and the next larger float.
    EXPECT_EQ(hxMath::FLOAT_EPSILON, std::ldexp(1.0f, -23));
    EXPECT_EQ(hxMath::PI, 3.1415927f);
    EXPECT_EQ(hxMath::E, 2.7182817f);
    EXPECT_EQ(hxMath::SQRT_HALF, 0.70710677f);
    EXPECT_EQ(hxMath::SQRT_THIRD, 0.57735026f);
}

TEST(MathTest, InverseSquareRootTableWords) {
    // Independent values: bits 15..22 of the rounded reciprocal root of each sample.
    struct { int index; uint32_t word; } cases[] = {
        {0, 0x350000}, {1, 0x348000}, {128, 0x138000}, {255, 0}, {256, 0x7F8000},
        {257, 0x7F8000}, {384, 0x510000}, {511, 0x350000},
    };
    // The two halves of the table meet at the same root: the first entry and the last one hold the
    // same word.
    for (const auto& c : cases) {
        EXPECT_EQ(hxMath::iSqrt[c.index], c.word) << c.index;
    }
    for (uint32_t word : hxMath::iSqrt) {
        // The mask covers the top eight of the 23 mantissa bits, so each entry is an eight-bit
        // estimate that leaves the sign and exponent fields empty.
        EXPECT_EQ(word & ~0x7F8000u, 0u);
    }
}

TEST(MathTest, SquareRootsOfExactValues) {
    EXPECT_EQ(hxMath::Sqrt(1.0f), 1.0f);
    EXPECT_EQ(hxMath::Sqrt(0.25f), 0.5f);
    EXPECT_EQ(hxMath::Sqrt(25.0f), 5.0f);
    EXPECT_EQ(hxMath::Sqrt(0.0f), 0.0f);
    EXPECT_EQ(hxMath::Sqrt16(0.0f), 0.0f);
    EXPECT_EQ(hxMath::Sqrt64(0.0f), 0.0f);
    // A Newton step roughly squares the relative error. An estimate of 0.998047 for the root 1 is
    // off by 0.00195, and one step leaves about 1.5 * 0.00195^2 = 5.7e-6, hence 0.9999943 and not
    // 1.
    EXPECT_NEAR(hxMath::InvSqrt16(1.0f), 0.9999943f, 2e-7f);
    // The reciprocal root of zero has to be finite: a root formed as x * InvSqrt(x) would be NaN
    // if this were infinity.
    EXPECT_TRUE(std::isfinite(hxMath::InvSqrt(0.0f)));
    EXPECT_FLOAT_EQ(hxMath::RSqrt(1.0f), 0.99830717f);
    // A factor of four in the argument changes only the exponent, so the result is exactly half of
    // the one for 1 and the relative error of about 0.0017 stays the same.
    EXPECT_FLOAT_EQ(hxMath::RSqrt(4.0f), 0.49915358f);
    EXPECT_TRUE(std::isfinite(hxMath::RSqrt(0.0f)));
}

TEST(MathTest, SquareRootsAgainstThePlatformOverASweep) {
    double worst = 0, worst16 = 0, worst64 = 0, worstR = 0, worstSqrt = 0;
    // Covers both halves of the table over many exponents, denormal-free.
    for (float x = 1e-30f; x < 1e30f; x *= 1.0137f) {
        // The errors are relative to a root computed in double, because the results range from
        // about 1e-15 to 1e15 and no absolute bound would suit them all.
        double exact = 1.0 / std::sqrt(static_cast<double>(x));
        worst = std::max(worst, std::fabs(hxMath::InvSqrt(x) - exact) / exact);
        worst16 = std::max(worst16, std::fabs(hxMath::InvSqrt16(x) - exact) / exact);
        worst64 = std::max(worst64, std::fabs(hxMath::InvSqrt64(x) - exact) / exact);
        worstR = std::max(worstR, std::fabs(hxMath::RSqrt(x) - exact) / exact);
        double root = std::sqrt(static_cast<double>(x));
        worstSqrt = std::max(worstSqrt, std::fabs(hxMath::Sqrt(x) - root) / root);
    }
    EXPECT_LT(worst, 1.2e-7);    // within rounding of a float
    EXPECT_LT(worst64, 1.2e-7);
    EXPECT_LT(worst16, 1.5e-5);  // one step from an 8-bit estimate: about 16 bits
    EXPECT_LT(worstR, 1.8e-3);
    EXPECT_LT(worstSqrt, 1.8e-7);
}

TEST(MathTest, FastTrigonometryAgainstThePlatform) {
    double sinErr = 0, cosErr = 0, sinCosErr = 0;
    // Twenty radians is more than three full turns either way, so the reduction to one turn is
    // tested along with the polynomial.
    for (float a = -20.0f; a < 20.0f; a += 0.00137f) {
        float s, c;
        hxMath::SinCos16(a, s, c);
        sinErr = std::max(sinErr, std::fabs(hxMath::Sin16(a) - std::sin(static_cast<double>(a))));
        cosErr = std::max(cosErr, std::fabs(hxMath::Cos16(a) - std::cos(static_cast<double>(a))));
        sinCosErr = std::max(sinCosErr, static_cast<double>(std::fabs(s - hxMath::Sin16(a)) +
                                                            std::fabs(c - hxMath::Cos16(a))));
    }
    EXPECT_LT(sinErr, 1e-5);
    EXPECT_LT(cosErr, 1e-5);
    // No tolerance here: the paired function must return the same values as the two single ones.
    EXPECT_EQ(sinCosErr, 0.0);

    double tanErr = 0;
    for (float a = -3.0f; a < 3.0f; a += 0.00071f) {
        double exact = std::tan(static_cast<double>(a));
        // Near its poles the tangent grows without limit, so samples of magnitude 10 or more are
        // left out. Dividing by max(1, |exact|) makes the error absolute below 1 and relative
        // above.
        if (std::fabs(exact) < 10) {
            tanErr = std::max(tanErr, std::fabs(hxMath::Tan16(a) - exact) / std::max(1.0, std::fabs(exact)));
        }
    }
    EXPECT_LT(tanErr, 2e-5);

    double asinErr = 0, acosErr = 0;
    // The steps accumulate rounding, so the sweep may miss x = 1 itself; ApproximationEdgeCases
    // tests the exact ends.
    for (float x = -1.0f; x <= 1.0f; x += 0.0003f) {
        asinErr = std::max(asinErr, std::fabs(hxMath::ASin16(x) - std::asin(static_cast<double>(x))));
        acosErr = std::max(acosErr, std::fabs(hxMath::ACos16(x) - std::acos(static_cast<double>(x))));
    }
    EXPECT_LT(asinErr, 1e-4);
    EXPECT_LT(acosErr, 1e-4);

    double atanErr = 0, atan2Err = 0;
    for (float a = -50.0f; a < 50.0f; a += 0.0031f) {
        // The range goes far beyond 1 on both sides, so large slopes and negative ones are covered
        // as well as the central part.
        atanErr = std::max(atanErr, std::fabs(hxMath::ATan16(a) - std::atan(static_cast<double>(a))));
        // The two-argument form matches atan2 for x >= 0.
        atan2Err = std::max(atan2Err, std::fabs(hxMath::ATan16(a, 1.5f) - std::atan2(static_cast<double>(a), 1.5)));
    }
    EXPECT_LT(atanErr, 1e-5);
    EXPECT_LT(atan2Err, 1e-5);

    // The short-chain polynomials over the first-octant and first-quadrant ranges the slerp uses.
    double shortAtanErr = 0, shortSinErr = 0;
    for (float a = 0.0f; a <= 1.0f; a += 0.0007f) {
        const double exact = std::atan(static_cast<double>(a));
        // This polynomial takes the square of the argument and yields atan(a) / a, so the result
        // still has to be multiplied by a. The sine polynomial below takes the angle and returns
        // the sine directly.
        shortAtanErr = std::max(shortAtanErr, std::fabs(hxMathATanPolyShort(a * a) * a - exact));
    }
    for (float a = 0.0f; a <= hxMath::HALF_PI; a += 0.0007f) {
        shortSinErr = std::max(shortSinErr, std::fabs(hxMathSinPolyShort(a) - std::sin(static_cast<double>(a))));
    }
    EXPECT_LT(shortAtanErr, 1e-5);
    EXPECT_LT(shortSinErr, 1e-5);
}

TEST(MathTest, FastExpLogPowAgainstThePlatform) {
    double expErr = 0, logErr = 0;
    for (float f = -40.0f; f < 40.0f; f += 0.0071f) {
        double exact = std::exp(static_cast<double>(f));
        // The exponential spans some 35 orders of magnitude over this sweep, so its error is
        // relative; the logarithm stays small, so its error is absolute.
        expErr = std::max(expErr, std::fabs(hxMath::Exp16(f) - exact) / exact);
    }
    for (float f = 1e-20f; f < 1e20f; f *= 1.0093f) {
        logErr = std::max(logErr, std::fabs(hxMath::Log16(f) - std::log(static_cast<double>(f))));
    }
    EXPECT_LT(expErr, 2e-5);
    EXPECT_LT(logErr, 2e-5);
    EXPECT_EQ(hxMath::Exp16(0.0f), 1.0f);
    EXPECT_NEAR(hxMath::Log16(1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(hxMath::Pow16(2.0f, 3.0f), 8.0f, 1e-3f);
    // Whole negative arguments take the fraction-of-one path.
    EXPECT_NEAR(hxMath::Exp16(-2.0f / 1.442695f), 0.25f, 1e-5f);
    // Out-of-range arguments stay defined (the sanitizer checks the shifts).
    (void)hxMath::Exp16(1e30f);
    (void)hxMath::Exp16(-1e30f);
    (void)hxMath::Exp16(std::nanf(""));
}

// Bit patterns from an independent single-precision evaluation of the same steps (each
// operation rounded to float, the Newton steps in double).
TEST(MathTest, ApproximationsGiveTheirBitPatterns) {
    // All the functions share one signature, so a table of pointers can drive them. The patterns
    // are stricter than the tolerances above: fused multiply-adds or extra intermediate precision
    // can change the last bits. InvSqrt16(1) must give 0x3F7FFFA0, which is 1 - 96 / 2^24, the
    // 0.9999943 tested earlier.
    struct { float (*fn)(float); float x; uint32_t bits; } cases[] = {
        {&hxMath::Sin16, -7.5f, 0xBF7020C3u},
        {&hxMath::Sin16, -1.0f, 0xBF576AA4u},
        {&hxMath::Sin16, 0.3f, 0x3E974E6Du},
        {&hxMath::Sin16, 1.2f, 0x3F6E9A1Eu},
        {&hxMath::Sin16, 2.0f, 0x3F68C7B9u},
        {&hxMath::Sin16, 3.9f, 0xBF301172u},
        {&hxMath::Sin16, 5.1f, 0xBF6D0232u},
        {&hxMath::Sin16, 7.0f, 0x3F283044u},
        {&hxMath::Sin16, 100.0f, 0xBF01A134u},
        {&hxMath::Cos16, -7.5f, 0x3EB17A34u},
        {&hxMath::Cos16, -1.0f, 0x3F0A5140u},
        {&hxMath::Cos16, 0.3f, 0x3F7490EFu},
        {&hxMath::Cos16, 1.2f, 0x3EB986F4u},
        {&hxMath::Cos16, 2.0f, 0xBED51130u},
        {&hxMath::Cos16, 3.9f, 0xBF39D6B3u},
        {&hxMath::Cos16, 5.1f, 0x3EC18644u},
        {&hxMath::Cos16, 7.0f, 0x3F40FFBFu},
        {&hxMath::Cos16, 100.0f, 0x3F5CC0EAu},
        {&hxMath::Tan16, -2.0f, 0x400BD7B3u},
        {&hxMath::Tan16, 0.3f, 0x3E9E6153u},
        {&hxMath::Tan16, 0.9f, 0x3FA14CDDu},
        {&hxMath::Tan16, 1.4f, 0x40B9883Fu},
        {&hxMath::Tan16, 2.5f, 0xBF3F3CDDu},
        {&hxMath::Tan16, 4.0f, 0x3F94337Bu},
        {&hxMath::ATan16, -3.0f, 0xBF9FE0BCu},
        {&hxMath::ATan16, -0.5f, 0xBEED6338u},
        {&hxMath::ATan16, 0.2f, 0x3E4A2210u},
        {&hxMath::ATan16, 1.0f, 0x3F490FDAu},
        {&hxMath::ATan16, 7.0f, 0x3FB6E62Cu},
        {&hxMath::Exp16, -3.3f, 0x3D1712CFu},
        {&hxMath::Exp16, -0.5f, 0x3F1B4598u},
        {&hxMath::Exp16, 0.0f, 0x3F800000u},
        {&hxMath::Exp16, 0.7f, 0x4000E154u},
        {&hxMath::Exp16, 4.2f, 0x42855F66u},
        {&hxMath::Exp16, 10.0f, 0x46AC14EEu},
        {&hxMath::Log16, 0.01f, 0xC0935D8Eu},
        {&hxMath::Log16, 0.5f, 0xBF317218u},
        {&hxMath::Log16, 1.0f, 0xB3000000u},
        {&hxMath::Log16, 2.5f, 0x3F6A9208u},
        {&hxMath::Log16, 1000.0f, 0x40DD0C54u},
        {&hxMath::InvSqrt, 0.01f, 0x41200000u},
        {&hxMath::InvSqrt, 0.7f, 0x3F98FD40u},
        {&hxMath::InvSqrt, 1.0f, 0x3F800000u},
        {&hxMath::InvSqrt, 3.0f, 0x3F13CD3Au},
        {&hxMath::InvSqrt, 12345.0f, 0x3C1375C6u},
        {&hxMath::InvSqrt16, 0.01f, 0x41200000u},
        {&hxMath::InvSqrt16, 0.7f, 0x3F98FD40u},
        {&hxMath::InvSqrt16, 1.0f, 0x3F7FFFA0u},
        {&hxMath::InvSqrt16, 3.0f, 0x3F13CCFEu},
        {&hxMath::InvSqrt16, 12345.0f, 0x3C1375C5u},
        {&hxMath::InvSqrt64, 0.01f, 0x41200000u},
        {&hxMath::InvSqrt64, 0.7f, 0x3F98FD40u},
        {&hxMath::InvSqrt64, 1.0f, 0x3F800000u},
        {&hxMath::InvSqrt64, 3.0f, 0x3F13CD3Au},
        {&hxMath::InvSqrt64, 12345.0f, 0x3C1375C6u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Bits(c.fn(c.x)), c.bits) << c.x;
    }
}

TEST(MathTest, ApproximationEdgeCases) {
    EXPECT_NEAR(hxMath::Sin16(-hxMath::HALF_PI), -1.0f, 1e-6f);
    EXPECT_NEAR(hxMath::Cos16(hxMath::PI), -1.0f, 1e-6f);
    // The angle 7 lies past one full turn and must give the sine of 7 - 2 pi, about 0.717.
    EXPECT_NEAR(hxMath::Sin16(7.0f), hxMath::Sin16(7.0f - hxMath::TWO_PI), 1e-6f);

    // These are the floats directly below and above a quarter pi. Both must give a tangent near 1,
    // so the function cannot jump there.
    float below = std::nextafter(hxMath::QUARTER_PI, 0.0f);
    float above = std::nextafter(hxMath::QUARTER_PI, 1.0f);
    EXPECT_NEAR(hxMath::Tan16(below), 1.0f, 5e-6f);
    EXPECT_NEAR(hxMath::Tan16(above), 1.0f, 5e-6f);
    EXPECT_EQ(hxMath::Tan16(0.0f), 0.0f);

    // The ends are compared exactly, so no polynomial residue may remain at 1 and -1.
    EXPECT_EQ(hxMath::ASin16(1.0f), hxMath::HALF_PI);
    EXPECT_EQ(hxMath::ACos16(-1.0f), hxMath::PI);
    EXPECT_EQ(hxMath::ACos16(1.0f), 0.0f);
    // Arguments past the end are clamped to it. Without the clamp the square root of 1 - |x| would
    // be taken of a negative number.
    EXPECT_EQ(hxMath::ASin16(-1.5f), -hxMath::HALF_PI);
    // -0 takes the negative branch: R(0) - pi/2, not 0.
    EXPECT_EQ(hxMath::ASin16(-0.0f), 1.5707288f - hxMath::HALF_PI);
    EXPECT_NEAR(hxMath::ASin16(-0.0f), -7e-5f, 1e-5f);
    // So zero does not map to exactly zero: +0 gives a small positive angle and -0 one of about
    // -7e-5, both within the 1e-4 allowed by the sweep.
    EXPECT_GT(hxMath::ASin16(0.0f), 0.0f);

    EXPECT_NEAR(hxMath::ATan16(1.0f), hxMath::QUARTER_PI, 1e-5f);
    EXPECT_NEAR(hxMath::ATan16(-2.0f), -1.1071f, 1e-4f);
    // std::atan2(0, -1) would be pi. Callers with a negative x have to add the half turn
    // themselves.
    EXPECT_EQ(hxMath::ATan16(0.0f, -1.0f), 0.0f);  // no quadrant correction

    // std::asin and std::acos return NaN outside -1 to 1; these wrappers give the nearest end
    // instead.
    EXPECT_EQ(hxMath::ASin(2.0f), hxMath::HALF_PI);
    EXPECT_EQ(hxMath::ACos(-2.0f), hxMath::PI);
    EXPECT_EQ(hxMath::Fabs(-3.5f), 3.5f);
    // The bits are compared because -0 equals 0 as a float, which would hide a sign left in place.
    EXPECT_EQ(Bits(hxMath::Fabs(-0.0f)), 0u);
}

TEST(MathTest, FloatPackingWithFiveExponentAndTenMantissaBits) {
    // Bit 15 is the sign, bit 14 the sign of the exponent, bits 10 to 13 its magnitude and the low
    // ten bits the mantissa. 3.14159 is 1.5708 * 2^1: the exponent gives 0x400 and 0.5708 * 1024
    // truncates to 584 = 0x248, together 0x648. For 0.5 the exponent -1 gives 0x4000 + 0x400.
    struct { float f; int bits; } cases[] = {
        {1.0f, 0}, {-1.0f, 0x8000}, {0.5f, 0x4400}, {3.14159f, 0x648},
        {65504.0f, 0x3FFF}, {1e9f, 0x3FFF}, {0.0f, 0x7801}, {-0.0f, 0x7801},
        {-1e9f, 0xBFFF}, {-1e-9f, 0xF801}, {1e-9f, 0x7801},
    };
    for (const auto& c : cases) {
        // Values too large for the format saturate at 0x3FFF with their sign kept. Values too
        // small become the smallest magnitude, 0x7801, which is also what both zeros pack to.
        EXPECT_EQ(hxMath::FloatToBits(c.f, 5, 10), c.bits) << c.f;
    }
    EXPECT_EQ(hxMath::BitsToFloat(0x648, 5, 10), 3.140625f);
    EXPECT_EQ(hxMath::BitsToFloat(0x3FFF, 5, 10), 65504.0f);
    // Zero does not survive the round trip: 0x7801 reads back as 2^-14 * (1 + 1/1024), about
    // 6.1e-5.
    EXPECT_NEAR(hxMath::BitsToFloat(0x7801, 5, 10), 6.1e-05f, 1e-7f);
    EXPECT_EQ(hxMath::BitsToFloat(0x8000, 5, 10), -1.0f);
    // Round trip truncates the mantissa to the kept bits.
    for (float f = -1000.0f; f < 1000.0f; f += 0.37f) {
        // Values around zero are skipped, since the smallest ones are raised to the format's
        // minimum instead of being truncated.
        if (std::fabs(f) < 1e-3f) {
            continue;
        }
        // Ten of the 23 mantissa bits are kept, so the low 13 are cleared. The sign is stored
        // apart, so this rounds towards zero for negative values too.
        float expected = std::bit_cast<float>(Bits(f) & ~((1u << 13) - 1u));
        EXPECT_EQ(hxMath::BitsToFloat(hxMath::FloatToBits(f, 5, 10), 5, 10), expected) << f;
    }
    // A NaN packs to something without undefined behaviour.
    (void)hxMath::FloatToBits(std::nanf(""), 5, 10);
}

TEST(MathTest, GlobalGeneratorSequence) {
    // The seed is global. It is saved here and put back at the end, so that the other tests draw
    // what they would have drawn without this one.
    uint32_t saved = RandomGetSeed();
    RandomSetSeed(0);
    // Draws 19, 3859, 27003, 1218, 20811 from seed 0.
    EXPECT_EQ(RandomFraction(), 19.0f / 32768.0f);
    // The range has 32768 values, the same as the number of possible draws, so the result is the
    // draw itself.
    EXPECT_EQ(RandomIntRange(0, 32767), 3859);
    EXPECT_EQ(RandomFloatRange(2.0f, 4.0f), 2.0f + 27003.0f * 2.0f / 32768.0f);
    EXPECT_EQ(RandomFloatInRange(hxVec2(0.0f, 1.0f)), 1218.0f / 32768.0f);
    // The range has 21 values and the draw is scaled, not reduced by a remainder: 20811 * 21 =
    // 437031, shifted right by 15 is 13, and -10 + 13 = 3.
    EXPECT_EQ(RandomIntRange(-10, 10), -10 + ((20811 * 21) >> 15));
    for (int i = 0; i < 1000; i++) {
        // A range of one value must return that value, whatever is drawn.
        EXPECT_EQ(RandomIntRange(5, 5), 5);
        float f = RandomFloatRange(0.0f, 1.0f);
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
        int n = RandomIntRange(-3, 7);
        EXPECT_GE(n, -3);
        EXPECT_LE(n, 7);
    }
    // A range beyond 65536 values stays in range instead of overflowing.
    for (int i = 0; i < 1000; i++) {
        // This range spans 4000000001 values, more than an int can count, so its width has to be
        // computed in a wider type.
        int n = RandomIntRange(-2000000000, 2000000000);
        EXPECT_GE(n, -2000000000);
        EXPECT_LE(n, 2000000000);
    }
    RandomSetSeed(saved);
}

TEST(MathTest, RandomizeSeedChangesTheSeed) {
    uint32_t saved = RandomGetSeed();
    // From the start value 0, and at whatever the clock reads, the seed moves.
    RandomSetSeed(0);
    RandomizeSeed();
    uint32_t first = RandomGetSeed();
    EXPECT_NE(first, 0u);
    // The list includes zero, all bits set and the top bit alone, where a careless mix with the
    // clock could leave the seed as it was.
    for (uint32_t seed : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 12345u}) {
        RandomSetSeed(seed);
        RandomizeSeed();
        EXPECT_NE(RandomGetSeed(), seed);
    }
    // Different clock readings give different seeds from the same start.
    RandomSetSeed(0);
    // Two calls within the same millisecond could produce the same seed, so the test waits until
    // the clock shows a new reading. The sleep keeps the wait from spinning.
    int before = hxLib::systemService->Milliseconds();
    while (hxLib::systemService->Milliseconds() == before) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    RandomizeSeed();
    EXPECT_NE(RandomGetSeed(), first);
    RandomSetSeed(saved);
}

TEST(MathTest, EmbeddedGeneratorSequence) {
    hxRandom r(0);
    // The state advances as seed * 69069 + 1 and the low 15 bits are returned. From 0 the first
    // state is 1; the next is 69070, whose low 15 bits are 3534.
    int expected[] = {1, 3534, 1015, 14284, 2653, 1402};
    for (int e : expected) {
        EXPECT_EQ(r.RandomInt(), e);
    }
    hxRandom s(0);
    // The first draw, 1, becomes the fraction 1 / 32768, which is stretched to -1 up to 1: 2 /
    // 32768 - 1 = -0.99993896.
    EXPECT_FLOAT_EQ(s.RandomFloatSigned(), -0.99993896f);
    hxRandom t(12345);
    // The first draw from 12345 is 678, and its remainder by the limit gives 78.
    EXPECT_EQ(t.RandomIntBelow(100), 678 % 100);
    hxRandom copy = t;
    EXPECT_EQ(t.RandomFloat(), 3311.0f / 32768.0f);
    EXPECT_EQ(copy.RandomFloat(), 3311.0f / 32768.0f);  // copies continue independently
    // A negative seed is accepted, and the draw must still lie in the 15-bit range.
    hxRandom negative(-1);
    int n = negative.RandomInt();
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 32767);
}

TEST(MathTest, LerpsAndDecibels) {
    // The fraction is clamped to 0 to 1 and both ends return the bound exactly. In between, 0.25
    // gives 3 + 0.25 * 4 = 4.
    EXPECT_EQ(LerpClamped(3.0f, 7.0f, 1.0f), 7.0f);
    EXPECT_EQ(LerpClamped(3.0f, 7.0f, 5.0f), 7.0f);
    EXPECT_EQ(LerpClamped(3.0f, 7.0f, 0.0f), 3.0f);
    EXPECT_EQ(LerpClamped(3.0f, 7.0f, -2.0f), 3.0f);
    EXPECT_EQ(LerpClamped(3.0f, 7.0f, 0.25f), 4.0f);
    EXPECT_EQ(LerpInRange(hxVec2(3.0f, 7.0f), 0.5f), 5.0f);
    EXPECT_EQ(LerpThreePoint(1.0f, 2.0f, 4.0f, 0.5f), 2.0f);
    // The middle value sits at fraction 0.5, so each half is interpolated on its own: 0.25 is
    // halfway from 1 to 2, and 0.75 is halfway from 2 to 4.
    EXPECT_EQ(LerpThreePoint(1.0f, 2.0f, 4.0f, 0.25f), 1.5f);
    EXPECT_EQ(LerpThreePoint(1.0f, 2.0f, 4.0f, 0.75f), 3.0f);
    EXPECT_EQ(LerpThreePoint(1.0f, 2.0f, 4.0f, 1.0f), 4.0f);
    EXPECT_EQ(LerpThreePoint(1.0f, 2.0f, 4.0f, -1.0f), 1.0f);

    // Each 6 decibels double the scale exactly, unlike the usual 20 * log10, which gives 1.995 for
    // 6. So -60 is 2^-10, and anything below it counts as silence and gives 0.
    EXPECT_EQ(DecibelsToScale(-60.0f), 0.0009765625f);
    EXPECT_EQ(DecibelsToScale(-60.01f), 0.0f);
    EXPECT_FLOAT_EQ(DecibelsToScale(6.0f), 2.0f);
    EXPECT_EQ(ScaleToDecibels(0.0f), -60.0f);
    // Zero and negative scales have no real logarithm, so both return the floor of -60 instead of
    // minus infinity or NaN.
    EXPECT_EQ(ScaleToDecibels(-1.0f), -60.0f);
    EXPECT_FLOAT_EQ(ScaleToDecibels(0.5f), -6.0f);
    // The sweep starts above the floor, because everything below -60 maps to 0 and cannot be
    // converted back.
    for (float db = -59.0f; db < 30.0f; db += 1.3f) {
        EXPECT_NEAR(ScaleToDecibels(DecibelsToScale(db)), db, 1e-4f);
    }
}

TEST(MathTest, SphericalAndTriangleHelpers) {
    // The length is sqrt(1 + 1 + 2) = 2. The point lies 45 degrees round from the x axis and 45
    // degrees down from the z axis, so both angles are a quarter pi.
    hxVec3 s = CartesianToSpherical(1.0f, 1.0f, std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(s.x, 2.0f);
    EXPECT_FLOAT_EQ(s.y, hxMath::QUARTER_PI);
    EXPECT_FLOAT_EQ(s.z, hxMath::QUARTER_PI);
    hxVec3 c = SphericalToCartesian(s.x, s.y, s.z);
    EXPECT_NEAR(c.x, 1.0f, 1e-6f);
    EXPECT_NEAR(c.y, 1.0f, 1e-6f);
    EXPECT_NEAR(c.z, std::sqrt(2.0f), 1e-6f);

    hxVec3 n(0, 0, 1), v0(0, 0, 0), v1(2, 0, 0), v2(0, 2, 0);
    float area = TriangleSignedArea(n, v0, v1, v2);
    // Two legs of length 2 give an area of 2. It is positive because the corners run
    // counterclockwise seen from the side the normal points to; the flipped normal below reverses
    // the sign.
    EXPECT_EQ(area, 2.0f);
    EXPECT_EQ(TriangleSignedArea(-n, v0, v1, v2), -2.0f);
    hxVec2 t0(0, 10), t1(1, 20), t2(2, 40);
    // Each result is the mean of the corner values weighted by partial areas. For (0.5, 0.5) the
    // weights are 0.5, 0.25 and 0.25, so the second coordinate is 5 + 5 + 10 = 20. For (-2, 0)
    // they are 2, -1 and 0, which gives (-1, 0).
    struct { hxVec3 p; hxVec2 expected; } cases[] = {
        {v0, t0}, {v1, t1}, {v2, t2},
        {hxVec3(1, 0, 0), hxVec2(0.5f, 15)},
        {hxVec3(0.5f, 0.5f, 0), hxVec2(0.75f, 20)},
        {hxVec3(-2, 0, 0), hxVec2(-1, 0)},  // outside: extrapolated
    };
    for (const auto& k : cases) {
        // The area passed in must come from the same normal and the same corner order, because the
        // weights are ratios to it and the signs have to cancel.
        hxVec2 r = TriangleInterpolateVec2(k.p, n, area, v0, v1, v2, t0, t1, t2);
        EXPECT_FLOAT_EQ(r.x, k.expected.x);
        EXPECT_FLOAT_EQ(r.y, k.expected.y);
    }
}
