// hxMath: the scalar helpers of the math library (table-driven square roots, fast
// approximations, constants, float packing) and the two random-number generators.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// Offers float math in two grades: wrappers over the standard library, and approximations that
// fold the argument into a small interval and evaluate a short polynomial there. The reciprocal
// roots look up a first estimate by the argument's bits and refine it with Newton steps, and the
// matching square roots multiply that by x. These read iSqrt, so Init must have run first. Pow16
// chains Log16 and Exp16. An hxRandom carries its own seed, while the Random functions share one,
// so their sequence shifts with each other caller's draws.
class hxVec2;
class hxVec3;

class hxMath {
public:
    // Before this has run the table holds zeros, and the functions that read it refine from a much
    // poorer estimate. Running it again writes the same values. RSqrt does not depend on it.
    static void Init();  // builds the inverse-square-root table

    static float InvSqrt(float x);    // two Newton steps
    static float InvSqrt16(float x);  // one Newton step
    static float InvSqrt64(float x);  // three Newton steps
    static float Sqrt(float x);
    static float Sqrt16(float x);
    static float Sqrt64(float x);
    static float RSqrt(float x);  // bit-trick estimate, no table

    static float Sin(float a) { return std::sin(a); }
    static float Cos(float a) { return std::cos(a); }
    static float Tan(float a) { return std::tan(a); }
    static void SinCos(float a, float& s, float& c) { s = std::sin(a); c = std::cos(a); }
    static float ASin(float x);
    static float ACos(float x);
    static float ATan(float a) { return std::atan(a); }
    static float Pow(float x, float y) { return std::pow(x, y); }
    static float Exp(float f) { return std::exp(f); }
    static float Log(float f) { return std::log(f); }

    static float Sin16(float a);
    static float Cos16(float a);
    static void SinCos16(float a, float& s, float& c);
    static float Tan16(float a);
    static float ASin16(float x);
    static float ACos16(float x);
    static float ATan16(float a);
    static float ATan16(float y, float x);
    static float Exp16(float f);
    static float Log16(float f);
    static float Pow16(float x, float y);

    static float Fabs(float f);

    // Packs a float into 1 + exponentBits + mantissaBits bits (sign, exponent sign,
    // exponent magnitude, truncated mantissa) and back.
    static int FloatToBits(float f, int exponentBits, int mantissaBits);
    // Both widths must be the ones given to FloatToBits; the packed value does not record them.
    static float BitsToFloat(int i, int exponentBits, int mantissaBits);

    // A float's own 32 bits and back, for records that carry floats exactly.
    static uint32_t FloatRawBits(float f) { return std::bit_cast<uint32_t>(f); }
    static float RawBitsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

    static constexpr float PI = 3.14159265358979323846f;
    static constexpr float E = 2.71828182845904523536f;
    static constexpr float SQRT_TWO = 1.41421356237309504880f;
    static constexpr float SQRT_THREE = 1.73205080756887729352f;
    static constexpr float SQRT_HALF = 0.70710678118654752440f;
    static constexpr float SQRT_THIRD = 0.57735026918962576450f;
    static constexpr float SEC_TO_MS = 1000.0f;
    static constexpr float MS_TO_SEC = 0.001f;
    // A large finite number, not the IEEE infinity: std::isinf is false for it, and squaring it
    // overflows.
    static constexpr float INFINITE = 1e30f;
    // 2^-23, the gap between 1.0 and the next float.
    static constexpr float FLOAT_EPSILON = 1.192092896e-07f;
    // Formed in single precision from PI, as the library has always computed them.
    static constexpr float TWO_PI = 2.0f * PI;
    static constexpr float HALF_PI = 0.5f * PI;
    static constexpr float QUARTER_PI = 0.25f * PI;
    static constexpr float THREE_QUARTER_PI = 0.75f * PI;
    static constexpr float DEG_TO_RAD = PI / 180.0f;
    static constexpr float RAD_TO_DEG = 180.0f / PI;

    // Tied to the 9-bit index in InvSqrtEstimate: one exponent bit and eight mantissa bits.
    // Changing it means changing the shift and mask there and the sampling in Init.
    static constexpr int SQRT_TABLE_SIZE = 512;
    // Bits 15..22 of the reciprocal root of each sample of [0.5, 2); read-only after Init.
    static uint32_t iSqrt[SQRT_TABLE_SIZE];

private:
    static float InvSqrtEstimate(float x);
};

// The reciprocal-root estimate: the exponent is the negated half of the argument's, the
// top mantissa bits come from the table (indexed by the low exponent bit and top mantissa).
inline float hxMath::InvSqrtEstimate(float x) {
    // For x = 2 the exponent field is 128, giving (380 - 128) >> 1 = 126, and the index is 0,
    // whose entry 0x350000 makes the estimate 0.70703 against a true 0.70711. The masks drop the
    // sign bit, so the argument has to be positive.
    uint32_t b = std::bit_cast<uint32_t>(x);
    uint32_t e = (b >> 23) & 0xFF;
    uint32_t y = (((380u - e) >> 1) << 23) | iSqrt[(b >> 15) & 0x1FF];
    return std::bit_cast<float>(y);
}

inline float hxMath::InvSqrt(float x) {
    // Each step y * (1.5 - x/2 * y * y) is Newton's method for 1/y^2 = x and roughly doubles the
    // number of correct digits. The steps run in double, so rounding to float happens once, at the
    // return.
    double y = InvSqrtEstimate(x);
    double h = 0.5f * x;
    y = y * (1.5 - h * y * y);
    y = y * (1.5 - h * y * y);
    return static_cast<float>(y);
}

inline float hxMath::InvSqrt16(float x) {
    double y = InvSqrtEstimate(x);
    double h = 0.5f * x;
    // From x = 4 the estimate 0.49902 becomes 0.499998 after this single step.
    y = y * (1.5 - h * y * y);
    return static_cast<float>(y);
}

inline float hxMath::InvSqrt64(float x) {
    double y = InvSqrtEstimate(x);
    double h = 0.5f * x;
    y = y * (1.5 - h * y * y);
    y = y * (1.5 - h * y * y);
    y = y * (1.5 - h * y * y);
    return static_cast<float>(y);
}

// Zero needs no test: the estimate for it is large but finite, so the product is 0.
inline float hxMath::Sqrt(float x) { return x * InvSqrt(x); }

inline float hxMath::Sqrt16(float x) { return x * InvSqrt16(x); }

inline float hxMath::Sqrt64(float x) {
    return static_cast<float>(static_cast<double>(x) * static_cast<double>(InvSqrt64(x)));
}

inline float hxMath::RSqrt(float x) {
    uint32_t b = std::bit_cast<uint32_t>(x);
    // The shift halves the exponent and the subtraction negates it, which gives a rough reciprocal
    // root for a positive x. The step below refines it once, in single precision.
    float y = std::bit_cast<float>(0x5F3759DFu - (b >> 1));
    return y * (1.5f - 0.5f * x * y * y);
}

inline float hxMath::ASin(float x) {
    // A cosine or sine that rounding has pushed just past 1 gives the end angle here instead of
    // the NaN of std::asin.
    if (x <= -1.0f) {
        return -HALF_PI;
    }
    if (x >= 1.0f) {
        return HALF_PI;
    }
    return std::asin(x);
}

inline float hxMath::ACos(float x) {
    if (x <= -1.0f) {
        return PI;
    }
    if (x >= 1.0f) {
        return 0.0f;
    }
    return std::acos(x);
}

inline float hxMath::Fabs(float f) {
    // Clears the sign bit, so -0.0 becomes +0.0 without a branch.
    return std::bit_cast<float>(std::bit_cast<uint32_t>(f) & 0x7FFFFFFFu);
}

inline float hxMath::Sin16(float a) {
    if (a < 0.0f || a >= TWO_PI) {
        // floor rounds down, so negative angles wrap upwards: -0.5 becomes about 5.783.
        a -= std::floor(a / TWO_PI) * TWO_PI;
    }
    // Folds the angle into [-PI/2, PI/2], where the polynomial holds, without changing its sine: 2
    // becomes 1.1416, 4 becomes -0.8584 and 6 becomes -0.2832.
    if (a < PI) {
        if (a > HALF_PI) {
            a = PI - a;
        }
    } else if (a > PI + HALF_PI) {
        a = a - TWO_PI;
    } else {
        a = PI - a;
    }
    float s = a * a;
    return a * (((((-2.39e-08f * s + 2.7526e-06f) * s - 0.000198409f) * s + 0.008333332f) * s - 0.16666667f) * s +
                1.0f);
}

inline float hxMath::Cos16(float a) {
    if (a < 0.0f || a >= TWO_PI) {
        a -= std::floor(a / TWO_PI) * TWO_PI;
    }
    // Folding by PI - a negates the cosine, and d puts the sign back: for a = 2 the polynomial
    // gives cos(1.1416) = 0.416 and d = -1 makes it -0.416.
    float d;
    if (a < PI) {
        if (a > HALF_PI) {
            a = PI - a;
            d = -1.0f;
        } else {
            d = 1.0f;
        }
    } else if (a > PI + HALF_PI) {
        a = a - TWO_PI;
        d = 1.0f;
    } else {
        a = PI - a;
        d = -1.0f;
    }
    float s = a * a;
    return d * (((((-2.605e-07f * s + 2.47609e-05f) * s - 0.0013888397f) * s + 0.04166664f) * s - 0.5f) * s + 1.0f);
}

inline void hxMath::SinCos16(float a, float& s, float& c) {
    if (a < 0.0f || a >= TWO_PI) {
        a -= std::floor(a / TWO_PI) * TWO_PI;
    }
    // One fold serves both results. It preserves the sine, so d applies to the cosine alone. The
    // coefficients are those of Sin16 and Cos16, and have to change together with them if the
    // results are to stay equal.
    float d;
    if (a < PI) {
        if (a > HALF_PI) {
            a = PI - a;
            d = -1.0f;
        } else {
            d = 1.0f;
        }
    } else if (a > PI + HALF_PI) {
        a = a - TWO_PI;
        d = 1.0f;
    } else {
        a = PI - a;
        d = -1.0f;
    }
    float t = a * a;
    s = a * (((((-2.39e-08f * t + 2.7526e-06f) * t - 0.000198409f) * t + 0.008333332f) * t - 0.16666667f) * t + 1.0f);
    c = d * (((((-2.605e-07f * t + 2.47609e-05f) * t - 0.0013888397f) * t + 0.04166664f) * t - 0.5f) * t + 1.0f);
}

inline float hxMath::Tan16(float a) {
    if (a < 0.0f || a >= PI) {
        // The tangent repeats every PI, so the wrap is to [0, PI) and not to a full turn.
        a -= std::floor(a / PI) * PI;
    }
    // The polynomial covers only [-PI/4, PI/4]. Steeper angles use tan(a) = 1 / tan(PI/2 - a): 1.2
    // becomes 0.3708, whose tangent 0.3888 inverts to 2.572. At exactly HALF_PI the folded angle
    // is 0 and the result is +infinity.
    bool reciprocal;
    if (a < HALF_PI) {
        if (a > QUARTER_PI) {
            a = HALF_PI - a;
            reciprocal = true;
        } else {
            reciprocal = false;
        }
    } else if (a > HALF_PI + QUARTER_PI) {
        a = a - PI;
        reciprocal = false;
    } else {
        a = HALF_PI - a;
        reciprocal = true;
    }
    float s = a * a;
    float t = a * ((((((0.009516809f * s + 0.002900525f) * s + 0.02456509f) * s + 0.05337406f) * s + 0.1333924f) * s +
                    0.3333314f) * s + 1.0f);
    return reciprocal ? 1.0f / t : t;
}

// R(x) = P(x) * sqrt(1 - x) of the arc sine and cosine, the root taken exactly in double.
inline float hxMathArcPoly(float x) {
    // Takes x in 0..1; above 1 the root would be NaN, so the callers return the end angles
    // themselves first. At 0 it gives 1.5707288, slightly under HALF_PI, so ASin16(0) is about
    // 0.00007 and not 0.
    float p = ((-0.0187293f * x + 0.074261f) * x - 0.2121144f) * x + 1.5707288f;
    return static_cast<float>(static_cast<double>(p) * std::sqrt(1.0 - static_cast<double>(x)));
}

inline float hxMath::ASin16(float x) {
    if (std::signbit(x)) {
        if (x <= -1.0f) {
            return -HALF_PI;
        }
        // The arc sine is odd, so this is -(HALF_PI - R(|x|)) multiplied out.
        return hxMathArcPoly(Fabs(x)) - HALF_PI;
    }
    if (x >= 1.0f) {
        return HALF_PI;
    }
    return HALF_PI - hxMathArcPoly(x);
}

inline float hxMath::ACos16(float x) {
    if (std::signbit(x)) {
        if (x <= -1.0f) {
            return PI;
        }
        // Uses acos(-x) = PI - acos(x): for -0.5 it is 3.1416 - 1.0472 = 2.0944.
        return PI - hxMathArcPoly(Fabs(x));
    }
    if (x >= 1.0f) {
        return 0.0f;
    }
    return hxMathArcPoly(x);
}

inline float hxMathATanPoly(float s) {
    // Approximates atan(a) / a as a function of s = a * a for |a| up to 1; the caller multiplies
    // by a.
    return ((((((((0.0028662258f * s - 0.016165737f) * s + 0.042909615f) * s - 0.07528964f) * s + 0.10656264f) * s -
               0.142089f) * s + 0.19993551f) * s - 0.33333147f) * s + 1.0f);
}

// The arc tangent's and the sine's polynomials in Estrin's order: a shorter chain of dependent
// operations for hot loops that wait on them (a slerp per joint), differing by rounding only.
inline float hxMathATanPolyShort(float s) {
    const float s2 = s * s;
    const float s4 = s2 * s2;
    // low holds the powers 0 to 3 of s and high the powers 4 to 7, to be scaled by s4. As in
    // hxMathATanPoly, the caller still multiplies by the argument.
    const float low = (1.0f - 0.33333147f * s) + (0.19993551f - 0.142089f * s) * s2;
    const float high = (0.10656264f - 0.07528964f * s) + (0.042909615f - 0.016165737f * s) * s2;
    return low + (high + 0.0028662258f * s4) * s4;
}

inline float hxMathSinPolyShort(float a) {
    // Expects an angle already folded into [-PI/2, PI/2], as Sin16 does for itself. Unlike the arc
    // tangent polynomial, it includes the final factor a.
    const float s = a * a;
    const float s2 = s * s;
    return a * ((1.0f - 0.16666667f * s) + (0.008333332f - 0.000198409f * s) * s2 +
                (2.7526e-06f - 2.39e-08f * s) * (s2 * s2));
}

inline float hxMath::ATan16(float a) {
    if (Fabs(a) > 1.0f) {
        // Beyond 1 it uses atan(a) = +-PI/2 - atan(1/a): for 2 the polynomial handles 0.5, and
        // -0.4636 + 1.5708 = 1.1071. An infinite argument becomes a signed zero, so the sign test
        // still picks the right side.
        a = 1.0f / a;
        float r = -hxMathATanPoly(a * a) * a;
        return std::signbit(a) ? r - HALF_PI : r + HALF_PI;
    }
    return hxMathATanPoly(a * a) * a;
}

// No quadrant correction: the angle of (x, y) only for x >= 0.
inline float hxMath::ATan16(float y, float x) {
    // Dividing the smaller by the larger keeps the ratio within 1 and lets x be 0, but not both at
    // once. ATan16(1, -1) gives -PI/4, where std::atan2 gives 3 PI/4.
    if (Fabs(y) > Fabs(x)) {
        float a = x / y;
        float r = -hxMathATanPoly(a * a) * a;
        return std::signbit(a) ? r - HALF_PI : r + HALF_PI;
    }
    float a = y / x;
    return hxMathATanPoly(a * a) * a;
}

inline float hxMath::Exp16(float f) {
    // Turns e^f into 2^x. The integer part of x then goes straight into the result's exponent
    // field and only the fraction needs approximating.
    float x = f * 1.442695f;
    uint32_t bits = std::bit_cast<uint32_t>(x);
    int k = static_cast<int>((bits >> 23) & 0xFF) - 127;
    // Beyond 2^30 the result overflows anyway; the clamp keeps the shift defined.
    if (k > 30) {
        k = 30;
    }
    // Restores the implicit leading 1, so shifting by the exponent yields the integer part of |x|.
    uint32_t mantissa = (bits & 0x7FFFFFu) | 0x800000u;
    uint32_t whole;
    if (k < 0) {
        whole = 0;
    } else if (k <= 23) {
        whole = mantissa >> (23 - k);
    } else {
        whole = mantissa << (k - 23);
    }
    if (bits & 0x80000000u) {
        // ~whole is -whole - 1, which rounds negative values down: -1.5 gives -2 with fraction
        // 0.5. A whole number such as -2 gives -3 with fraction 1, and the two factors of root 2
        // that follow make up the difference.
        whole = ~whole;
    }
    int32_t i = static_cast<int32_t>(whole);
    // The exponent field has room for i from -126 to 127, so f should stay within about -87.3 to
    // 88.7.
    float y = std::bit_cast<float>((static_cast<uint32_t>(i) + 127u) << 23);
    f = x - static_cast<float>(i);
    // Moves half an octave into y, leaving f in 0..0.5 for the approximation.
    if (f >= 0.5f) {
        f -= 0.5f;
        y *= 1.4142135f;
    }
    float s = f * f;
    float p = f * (0.057690073f * s + 7.215289f);
    float q = s + 20.818924f;
    // 2^f as a ratio: p is odd in f and q even, so negating f would give exactly the reciprocal
    // form.
    return (q + p) * y / (q - p);
}

inline float hxMath::Log16(float f) {
    uint32_t b = std::bit_cast<uint32_t>(f);
    int e = static_cast<int>((b >> 23) & 0xFF);
    // Sets the exponent field to 126, which brings a positive normal f into [0.5, 1). The factor
    // root 2 then centres it around 1, where the series in (y - 1) / (y + 1) converges fastest.
    float y = std::bit_cast<float>(b - (static_cast<uint32_t>(e - 126) << 23));
    y *= 1.4142135f;
    y = (y - 1.0f) / (y + 1.0f);
    float s = y * y;
    y = y * ((((0.23762456f * s + 0.28525382f) * s + 0.40000597f) * s + 0.6666666f) * s + 2.0f);
    // Adds back the removed power of two; the 0.5 undoes the root 2 above. For f = 1 that is
    // -0.34657 + 0.34657 = 0. Zero gives about -88, not -infinity.
    return y + (static_cast<float>(e - 127) + 0.5f) * 0.6931472f;
}

// x must be positive, and y * Log16(x) must stay in the range Exp16 can represent.
inline float hxMath::Pow16(float x, float y) { return Exp16(y * Log16(x)); }

// A small generator that callers embed for a reproducible sequence of their own.
class hxRandom {
public:
    // Equal seeds give equal sequences, whatever else draws random numbers.
    explicit hxRandom(int seed = 0) : seed(seed) {}

    void SetSeed(int value) { seed = value; }
    int GetSeed() const { return seed; }

    // 0 .. 32767
    int RandomInt() {
        // Multiplied as unsigned because signed overflow is undefined. From seed 0 the first two
        // draws are 1 and 69070 & 0x7FFF = 3534.
        seed = static_cast<int32_t>(static_cast<uint32_t>(seed) * 69069u + 1u);
        // The mask also clears the sign, so a negative seed still yields a value from 0 up.
        return seed & 0x7FFF;
    }
    // Gives 0 .. max - 1 for a positive max; 0 would divide by zero. A max above 32768 adds no
    // further values.
    int RandomIntBelow(int max) { return RandomInt() % max; }
    float RandomFloat() { return static_cast<float>(RandomInt()) * (1.0f / 32768.0f); }
    // From -1 up to 0.99994; 1 itself is not reached.
    float RandomFloatSigned() { return 2.0f * (RandomFloat() - 0.5f); }

private:
    int32_t seed;
};

// The global generator: each draw advances one library-wide seed.
float RandomFraction();
// The largest draw falls just short of max, though rounding in the final addition can still land
// on it.
float RandomFloatRange(float min, float max);
float RandomFloatInRange(const hxVec2& range);
// Both min and max can be returned.
int RandomIntRange(int min, int max);
void RandomizeSeed();
uint32_t RandomGetSeed();
void RandomSetSeed(uint32_t seed);

float LerpClamped(float a, float b, float t);
float LerpInRange(const hxVec2& range, float t);
// Passes through a, b and c at t = 0, 0.5 and 1, and holds the end values outside.
float LerpThreePoint(float a, float b, float c, float t);
// 6 dB per doubling of the scale, exact inverses above -60 dB.
float DecibelsToScale(float db);
float ScaleToDecibels(float scale);
// Returns radius, azimuth and inclination in x, y, z order. Angles are in radians: azimuth turns
// from +x towards +y, inclination is measured from +z.
hxVec3 CartesianToSpherical(float x, float y, float z);
hxVec3 SphericalToCartesian(float radius, float azimuth, float inclination);
// The normal must have unit length for a true area. The result is positive when the corners run
// counter-clockwise as seen from the side the normal points to.
float TriangleSignedArea(const hxVec3& normal, const hxVec3& v0, const hxVec3& v1, const hxVec3& v2);
// area must be non-zero and come from TriangleSignedArea with the same normal and corners, or the
// weights do not sum to 1.
hxVec2 TriangleInterpolateVec2(const hxVec3& point, const hxVec3& normal, float area, const hxVec3& v0,
                               const hxVec3& v1, const hxVec3& v2, const hxVec2& t0, const hxVec2& t1,
                               const hxVec2& t2);
