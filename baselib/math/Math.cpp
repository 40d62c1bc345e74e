// The inverse-square-root table, float packing, the global random generator and the small
// interpolation, decibel, spherical and triangle helpers.
#include "baselib/math/Math.h"

#include "baselib/Lib.h"
#include "baselib/math/Vector.h"
#include "sys/Sys.h"

// Init fills iSqrt, which the inline root functions read, so it has to run before any of them,
// including the Sqrt call inside CartesianToSpherical. FloatToBits and BitsToFloat are a lossy
// pair that agree only when given the same two bit widths. The Random functions work on the one
// randomSeed below: a draw steps it, while RandomizeSeed and RandomSetSeed move it elsewhere. The
// remaining helpers keep no state and work only on the values passed in.
uint32_t hxMath::iSqrt[SQRT_TABLE_SIZE];

void hxMath::Init() {
    for (uint32_t i = 0; i < SQRT_TABLE_SIZE; i++) {
        // Bit 8 of i lands on the lowest exponent bit, so entries 0..255 sample [0.5, 1) and
        // 256..511 sample [1, 2). Entry 0 is 0.5, whose reciprocal root 1.41421 leaves 0x350000 in
        // the table.
        float v = std::bit_cast<float>(0x3F000000u | (i << 15));
        float r = static_cast<float>(1.0 / std::sqrt(static_cast<double>(v)));
        iSqrt[i] = (std::bit_cast<uint32_t>(r) + 0x2000u) & 0x7F8000u;
    }
    // 1.0 has no mantissa bits, but the lookup gives exponent 127 a result exponent of 126,
    // so its word holds the largest mantissa instead.
    iSqrt[256] = 0x7F8000u;
}

// With 5 exponent and 10 mantissa bits, -0.375 is -1.5 * 2^-2 and packs as 0x8000 | 0x4000 | (2 <<
// 10) | 0x200 = 0xCA00.
int hxMath::FloatToBits(float f, int exponentBits, int mantissaBits) {
    const int signBit = 1 << (exponentBits + mantissaBits);
    const uint32_t magnitudeMask = (1u << (exponentBits - 1)) - 1u;
    const int maxBits = static_cast<int>((magnitudeMask << mantissaBits) | ((1u << mantissaBits) - 1u));
    const int minBits = static_cast<int>((((1u << (exponentBits - 1)) | (magnitudeMask - 1u)) << mantissaBits) | 1u);
    // The limits are decoded from their own codes, so the clamps below match exactly what
    // BitsToFloat gives back.
    const float fmax = BitsToFloat(maxBits, exponentBits, mantissaBits);
    const float fmin = BitsToFloat(minBits, exponentBits, mantissaBits);

    if (f >= 0.0f) {
        if (f >= fmax) {
            return maxBits;
        }
        // Zero has no code of its own: it lands here and decodes as fmin, which is 2^-14 * (1 +
        // 1/1024) for widths 5 and 10.
        if (f <= fmin) {
            return minBits;
        }
    } else {
        if (f <= -fmax) {
            return maxBits | signBit;
        }
        if (f >= -fmin) {
            return minBits | signBit;
        }
    }

    uint32_t bits = std::bit_cast<uint32_t>(f);
    int k = static_cast<int>((bits >> 23) & 0xFF) - 127;
    uint32_t result = ((bits >> 31) << (exponentBits + mantissaBits));
    // The exponent is stored as sign and magnitude, not biased.
    if (k < 0) {
        result |= 1u << (exponentBits + mantissaBits - 1);
        k = -k;
    }
    result |= (static_cast<uint32_t>(k) & magnitudeMask) << mantissaBits;
    result |= (bits & 0x7FFFFFu) >> (23 - mantissaBits);
    return static_cast<int>(result);
}

float hxMath::BitsToFloat(int i, int exponentBits, int mantissaBits) {
    uint32_t u = static_cast<uint32_t>(i);
    uint32_t sign = (u >> (exponentBits + mantissaBits)) & 1u;
    uint32_t exponentSign = (u >> (exponentBits + mantissaBits - 1)) & 1u;
    int magnitude = static_cast<int>((u >> mantissaBits) & ((1u << (exponentBits - 1)) - 1u));
    int exponent = exponentSign ? -magnitude : magnitude;
    uint32_t biased = static_cast<uint32_t>(exponent + 127) & 0xFFu;
    uint32_t mantissa = (u & ((1u << mantissaBits) - 1u)) << (23 - mantissaBits);
    return std::bit_cast<float>((sign << 31) | (biased << 23) | mantissa);
}

// ---------------------------------------------------------------------------------------
// Global generator

namespace {

uint32_t randomSeed = 0;

int RandomDraw() {
    // Unsigned arithmetic wraps by definition. The top 15 bits are the draw, 0..32767; from seed 0
    // the first one is 2531011 >> 17 = 19.
    randomSeed = randomSeed * 214013u + 2531011u;
    return static_cast<int>(randomSeed >> 17);
}

}  // namespace

float RandomFraction() { return static_cast<float>(RandomDraw()) * (1.0f / 32768.0f); }

float RandomFloatRange(float min, float max) {
    return min + static_cast<float>(RandomDraw()) * (max - min) * (1.0f / 32768.0f);
}

float RandomFloatInRange(const hxVec2& range) { return RandomFloatRange(range.x, range.y); }

// Scales a draw by the count of values, so both ends can come up: for 1..6 a draw of 32767 gives
// 196602 >> 15 = 5 and returns 6.
int RandomIntRange(int min, int max) {
    // 64-bit product: ranges wider than 65536 would overflow 31 bits.
    int64_t scaled = (static_cast<int64_t>(RandomDraw()) * (static_cast<int64_t>(max) - min + 1)) >> 15;
    return static_cast<int>(min + scaled);
}

// Multiplying the seed by the clock, as the generator once did, leaves a seed of 0 (its
// start value) at 0 and zeroes any seed when the clock reads 0. One generator step with
// an odd clock-derived increment always moves the seed (x * 214013 + odd never equals x,
// 214012 being even) and different clock readings give different seeds.
void RandomizeSeed() {
    uint32_t clock = static_cast<uint32_t>(hxLib::systemService->Milliseconds());
    randomSeed = randomSeed * 214013u + (clock * 2u + 1u);
}

uint32_t RandomGetSeed() { return randomSeed; }

// The seed is the generator's whole state, so putting back a value from RandomGetSeed replays the
// same draws.
void RandomSetSeed(uint32_t seed) { randomSeed = seed; }

// ---------------------------------------------------------------------------------------
// Interpolation, decibels, spherical coordinates, triangles

float LerpClamped(float a, float b, float t) {
    // Returning b itself keeps the end exact, where a + (b - a) could round. A NaN t fails both
    // tests and gives a.
    if (t >= 1.0f) {
        return b;
    }
    if (t > 0.0f) {
        return a + (b - a) * t;
    }
    return a;
}

float LerpInRange(const hxVec2& range, float t) { return LerpClamped(range.x, range.y, t); }

float LerpThreePoint(float a, float b, float c, float t) {
    if (t < 0.5f) {
        return LerpClamped(a, b, 2.0f * t);
    }
    // Maps the upper half of t onto 0..1: t = 0.75 gives u = 0.5, halfway from b to c.
    float u = 2.0f * (t - 0.5f);
    if (u >= 1.0f) {
        return c;
    }
    if (u > 0.0f) {
        return b + u * (c - b);
    }
    return b;
}

float DecibelsToScale(float db) {
    // -60 itself still passes and gives 2^-10, about 0.00098; only lower values become silence.
    if (db < -60.0f) {
        return 0.0f;
    }
    return std::pow(2.0f, db * (1.0f / 6.0f));
}

float ScaleToDecibels(float scale) {
    if (scale <= 0.0f) {
        return -60.0f;
    }
    return 6.0f * std::log(scale) / std::log(2.0f);
}

hxVec3 CartesianToSpherical(float x, float y, float z) {
    float radius = hxMath::Sqrt(x * x + y * y + z * z);
    float azimuth = std::atan2(y, x);
    // Taking atan2 of the distance from the z axis needs no division by radius, so the origin
    // gives angle 0 instead of NaN.
    float inclination = std::atan2(std::sqrt(x * x + y * y), z);
    return hxVec3(radius, azimuth, inclination);
}

hxVec3 SphericalToCartesian(float radius, float azimuth, float inclination) {
    return hxVec3(std::cos(azimuth) * std::sin(inclination) * radius,
                  std::sin(azimuth) * std::sin(inclination) * radius, std::cos(inclination) * radius);
}

float TriangleSignedArea(const hxVec3& normal, const hxVec3& v0, const hxVec3& v1, const hxVec3& v2) {
    // The cross product is twice the triangle's area in length; its dot with the normal supplies
    // the sign.
    return 0.5f * (normal * (v1 - v0).Cross(v2 - v0));
}

hxVec2 TriangleInterpolateVec2(const hxVec3& point, const hxVec3& normal, float area, const hxVec3& v0,
                               const hxVec3& v1, const hxVec3& v2, const hxVec2& t0, const hxVec2& t1,
                               const hxVec2& t2) {
    // Each weight is the signed area of the triangle that point forms with the other two corners,
    // divided by the whole, so the sign of the normal cancels. A point outside gets a negative
    // weight and extrapolates.
    float w0 = 0.5f * (normal * (v1 - point).Cross(v2 - point)) / area;
    float w1 = 0.5f * (normal * (point - v0).Cross(v2 - v0)) / area;
    float w2 = 0.5f * (normal * (v1 - v0).Cross(point - v0)) / area;
    return hxVec2(w0 * t0.x + w1 * t1.x + w2 * t2.x, w0 * t0.y + w1 * t1.y + w2 * t2.y);
}
