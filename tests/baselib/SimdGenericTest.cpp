// The generic processor's float-array operations against plain loops written here, bit for
// bit, over exact-size heap arrays (some starting off 16-byte alignment) so ASan sees overruns.
#include "baselib/simd/SimdGeneric.h"

#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Plane.h"
#include "baselib/math/Math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

// count elements in a block of exactly count + offset, starting offset elements in.
template <typename T>
class Exact {
public:
    // The block ends right after the last element, so a write to index count is already out of
    // bounds. An offset of 1 on floats moves the data 4 bytes from the start of the block. new T[]
    // leaves plain floats and bytes uninitialised, so a test has to fill an array before it reads
    // it.
    Exact(int count, int offset = 0) : block(new T[count + offset]), n(count), p(block.get() + offset) {}
    T* get() { return p; }
    T& operator[](int i) { return p[i]; }
    int size() const { return n; }

private:
    // Has to stay declared before p: members are initialised in declaration order, and p is
    // computed from block.get().
    std::unique_ptr<T[]> block;
    int n;
    T* p;
};

// Includes the empty array, lengths below four, exact multiples of four and eight, and lengths
// just beside them, so that both unrolled loops and their leftovers run.
const int COUNTS[] = {0, 1, 2, 3, 4, 5, 7, 8, 11, 13, 33};
const float NaN = std::numeric_limits<float>::quiet_NaN();

void Fill(float* p, int n, hxRandom& random) {
    for (int i = 0; i < n; i++) {
        p[i] = random.RandomFloatSigned() * 100.0f;
    }
}

// Products spread over 2^-60 .. 2^60, so that double sums round and their order shows.
void FillWide(float* p, int n, hxRandom& random) {
    for (int i = 0; i < n; i++) {
        // For a non-negative draw the exponent lies between -30 and 30: a draw of 75 gives 75 % 61
        // - 30 = -16.
        p[i] = std::ldexp(random.RandomFloatSigned(), random.RandomInt() % 61 - 30);
    }
}

// Comparing bit patterns tells -0 from +0 and lets a NaN match an identical NaN; a float
// comparison does neither.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// At namespace scope, so the lambdas in the tables below can use it without a capture.
hxSIMD_Generic generic;

}  // namespace

// Runs each operation over several lengths and alignments and compares every element with a scalar
// reference. The references repeat the exact rounding steps, since a result that is only close
// fails the bit comparison.
TEST(SimdGenericTest, ElementWiseOperationsMatchPlainLoopsBitForBit) {
    using Op = std::function<void(float*, const float*, const float*, float, int)>;
    using Ref = std::function<float(float, float, float, float)>;   // (dst, a, b, c)
    // All operations share one signature, so a single loop can drive them; each lambda passes on
    // just the arguments its operation takes and sorts out their order. The reference receives the
    // old destination value first, which the accumulating and in-place operations need.
    struct Case {
        const char* name;
        Op op;
        Ref ref;
    };
    // The two MulAdd forms have different references on purpose. The constant form multiplies and
    // adds in double and rounds once at the end, while the array form first stores the product in
    // a float. MulSub follows the same split.
    const Case cases[] = {
        {"Add c", [](float* d, const float*, const float* b, float c, int n) { generic.Add(d, c, b, n); },
         [](float, float, float b, float c) { return c + b; }},
        {"Add", [](float* d, const float* a, const float* b, float, int n) { generic.Add(d, a, b, n); },
         [](float, float a, float b, float) { return a + b; }},
        {"Sub c", [](float* d, const float*, const float* b, float c, int n) { generic.Sub(d, c, b, n); },
         [](float, float, float b, float c) { return c - b; }},
        {"Sub", [](float* d, const float* a, const float* b, float, int n) { generic.Sub(d, a, b, n); },
         [](float, float a, float b, float) { return a - b; }},
        {"Mul c", [](float* d, const float*, const float* b, float c, int n) { generic.Mul(d, c, b, n); },
         [](float, float, float b, float c) { return c * b; }},
        {"Mul", [](float* d, const float* a, const float* b, float, int n) { generic.Mul(d, a, b, n); },
         [](float, float a, float b, float) { return a * b; }},
        {"Div c", [](float* d, const float*, const float* b, float c, int n) { generic.Div(d, c, b, n); },
         [](float, float, float b, float c) { return c / b; }},
        {"Div", [](float* d, const float* a, const float* b, float, int n) { generic.Div(d, a, b, n); },
         [](float, float a, float b, float) { return a / b; }},
        {"MulAdd c", [](float* d, const float*, const float* b, float c, int n) { generic.MulAdd(d, c, b, n); },
         [](float d, float, float b, float c) { return static_cast<float>(double(d) + double(c) * double(b)); }},
        {"MulAdd", [](float* d, const float* a, const float* b, float, int n) { generic.MulAdd(d, a, b, n); },
         [](float d, float a, float b, float) { float p = a * b; return d + p; }},
        {"MulSub c", [](float* d, const float*, const float* b, float c, int n) { generic.MulSub(d, c, b, n); },
         [](float d, float, float b, float c) { return static_cast<float>(double(d) - double(c) * double(b)); }},
        {"MulSub", [](float* d, const float* a, const float* b, float, int n) { generic.MulSub(d, a, b, n); },
         [](float d, float a, float b, float) { float p = a * b; return d - p; }},
        {"AddFloats", [](float* d, const float* a, const float* b, float, int n) { generic.AddFloats(d, a, b, n); },
         [](float, float a, float b, float) { return a + b; }},
        {"SubFloats", [](float* d, const float* a, const float* b, float, int n) { generic.SubFloats(d, a, b, n); },
         [](float, float a, float b, float) { return a - b; }},
        {"ScaleFloats", [](float* d, const float*, const float* b, float c, int n) { generic.ScaleFloats(d, b, c, n); },
         [](float, float, float b, float c) { return c * b; }},
        {"AddToFloats", [](float* d, const float*, const float* b, float, int n) { generic.AddToFloats(d, b, n); },
         [](float d, float, float b, float) { return d + b; }},
        {"SubFromFloats", [](float* d, const float*, const float* b, float, int n) { generic.SubFromFloats(d, b, n); },
         [](float d, float, float b, float) { return d - b; }},
        {"ScaleFloatsInPlace", [](float* d, const float*, const float*, float c, int n) { generic.ScaleFloatsInPlace(d, c, n); },
         [](float d, float, float, float c) { return c * d; }},
        {"CopyFloats", [](float* d, const float*, const float* b, float, int n) { generic.CopyFloats(d, b, n); },
         [](float, float, float b, float) { return b; }},
        {"Clamp", [](float* d, const float*, const float* b, float, int n) { generic.Clamp(d, b, -20.0f, 30.0f, n); },
         [](float, float, float b, float) { return b < -20.0f ? -20.0f : (b > 30.0f ? 30.0f : b); }},
        {"ClampMin", [](float* d, const float*, const float* b, float, int n) { generic.ClampMin(d, b, -20.0f, n); },
         [](float, float, float b, float) { return b < -20.0f ? -20.0f : b; }},
        {"ClampMax", [](float* d, const float*, const float* b, float, int n) { generic.ClampMax(d, b, 30.0f, n); },
         [](float, float, float b, float) { return b > 30.0f ? 30.0f : b; }},
    };
    // The fixed seed makes a failure repeat with the same data. The generator runs on through all
    // cases, so adding or moving a case changes the numbers later ones get.
    hxRandom random(2024);
    for (const Case& c : cases) {
        for (int n : COUNTS) {
            for (int offset : {0, 1, 3}) {
                // The offset of a is always different from that of dst: 0, 1 and 3 become 1, 2 and
                // 0. So sources and destination are not all aligned alike, while b shares the
                // destination's offset.
                Exact<float> dst(n, offset), a(n, (offset + 1) & 3), b(n, offset);
                Fill(dst.get(), n, random);
                Fill(a.get(), n, random);
                Fill(b.get(), n, random);
                if (n > 2) {
                    b[1] = 0.0f;   // zero divisors store infinities without a report
                }
                // The operation overwrites dst, so the old values are saved for references that
                // accumulate into it.
                std::vector<float> before(dst.get(), dst.get() + n);
                const float constant = random.RandomFloatSigned() * 3.0f;
                c.op(dst.get(), a.get(), b.get(), constant, n);
                for (int i = 0; i < n; i++) {
                    float expected = c.ref(before[i], a[i], b[i], constant);
                    ASSERT_EQ(Bits(dst[i]), Bits(expected)) << c.name << " n=" << n << " i=" << i;
                }
            }
        }
    }
}

TEST(SimdGenericTest, MulAddRoundsOnceInTheConstantFormAndTwiceInTheArrayForm) {
    const float big = 16777216.0f;                 // 2^24
    // up * down is 1 + 2^-24 - 2^-47, just under halfway between 1 and the next float. Rounded to
    // float it becomes exactly 1; in double the excess over 1 is kept.
    const float up = 1.0f + std::ldexp(1.0f, -23);
    const float down = 1.0f - std::ldexp(1.0f, -24);
    Exact<float> dst(1), src(1), a(1);
    dst[0] = big;
    src[0] = down;
    generic.MulAdd(dst.get(), up, src.get(), 1);
    // Floats above 2^24 are 2 apart, so 2^24 + 1 is a tie. The excess kept in double lifts the sum
    // past the tie, and the single rounding goes up to 2^24 + 2.
    EXPECT_EQ(dst[0], big + 2.0f);
    // Reset because the previous call accumulated into dst.
    dst[0] = big;
    a[0] = up;
    generic.MulAdd(dst.get(), a.get(), src.get(), 1);
    // Here the product has already been rounded to 1, so 2^24 + 1 is an exact tie and goes to the
    // even neighbour, 2^24.
    EXPECT_EQ(dst[0], big);
    dst[0] = -big;
    generic.MulSub(dst.get(), up, src.get(), 1);
    EXPECT_EQ(dst[0], -big - 2.0f);
}

namespace {

// The four-sum accumulation written out from its description, independently of the library.
float FourSumDot(const float* a, const float* b, int m, int block) {
    std::vector<float> p(m);
    for (int k = 0; k < m; k++) p[k] = a[k] * b[k];
    double s[4] = {p[0], p[1], p[2], p[3]};
    int k = 4;
    // Whole blocks go in ascending order, product k to sum k % 4. With a block of 8, k starts at 4
    // and stays a multiple of 4 after each block.
    while (m - k >= block) {
        for (int j = 0; j < block; j++, k++) s[k % 4] += p[k];
    }
    // The leftovers are added from the last product down, and the table is indexed by distance
    // from k. For m = 11 and k = 4, p10 takes order[6] = 0 and p4 takes order[0] = 2. Seven
    // entries cover every remainder of a block of 8; a larger block would need a longer table.
    const int order[7] = {2, 1, 0, 3, 2, 1, 0};
    for (int last = m - 1; last >= k; last--) s[order[last - k]] += p[last];
    // The grouping is part of the result: in floating point, adding the sums in another order can
    // round differently.
    return static_cast<float>(s[0] + (s[1] + (s[2] + s[3])));
}

}  // namespace

TEST(SimdGenericTest, FloatDotRoundsEachStepBelowFourAndAccumulatesFourSumsAbove) {
    hxRandom random(5);
    // A non-zero start value shows that the call stores 0 for an empty input instead of leaving
    // the result alone. The null pointers show that nothing is read for a zero or negative count.
    float dot = 123.0f;
    generic.Dot(dot, nullptr, nullptr, 0);
    EXPECT_EQ(dot, 0.0f);
    dot = 5.0f;
    generic.Dot(dot, nullptr, nullptr, -2);
    EXPECT_EQ(dot, 0.0f);
    for (int n = 1; n <= 3; n++) {
        Exact<float> a(n, 1), b(n);
        FillWide(a.get(), n, random);
        FillWide(b.get(), n, random);
        float expected = a[0] * b[0];
        // Below four terms the running total is a float, rounded after each addition, and starts
        // from the first product.
        for (int i = 1; i < n; i++) expected = expected + a[i] * b[i];
        generic.Dot(dot, a.get(), b.get(), n);
        EXPECT_EQ(Bits(dot), Bits(expected)) << n;
    }
    // The worked example: 11 products, no whole block after the first four.
    {
        Exact<float> a(11), b(11);
        FillWide(a.get(), 11, random);
        FillWide(b.get(), 11, random);
        // The multiplication happens in float and only its result is widened. Casting an operand
        // instead would keep bits that the expected sum must not have.
        auto p = [&](int k) { return static_cast<double>(a[k] * b[k]); };
        double s0 = p(0), s1 = p(1), s2 = p(2), s3 = p(3);
        s0 += p(10); s1 += p(9); s2 += p(8); s3 += p(7); s0 += p(6); s1 += p(5); s2 += p(4);
        generic.Dot(dot, a.get(), b.get(), 11);
        EXPECT_EQ(Bits(dot), Bits(static_cast<float>(s0 + (s1 + (s2 + s3)))));
    }
    // After the first four products, 0 to 36 remain, which covers no block up to four blocks and
    // every leftover length from 0 to 7.
    for (int n = 4; n <= 40; n++) {
        Exact<float> a(n, n & 3), b(n);
        FillWide(a.get(), n, random);
        FillWide(b.get(), n, random);
        generic.Dot(dot, a.get(), b.get(), n);
        EXPECT_EQ(Bits(dot), Bits(FourSumDot(a.get(), b.get(), n, 8))) << n;
    }
    // Products that land in S2 or S3 vanish against +-2^60 there while S0 and S1 keep theirs
    // exactly, so the total tells which partial sum every product went to.
    for (int n = 4; n <= 24; n++) {
        Exact<float> a(n), ones(n);
        for (int k = 0; k < n; k++) {
            ones[k] = 1.0f;
            // From index 4 on, the products are distinct powers of two: p4 = 1, p5 = 2, up to p10
            // = 64 for n = 11. A sum of them can therefore be read back as the set of products it
            // contains.
            a[k] = k < 4 ? 0.0f : std::ldexp(1.0f, k - 4);
        }
        // Slots 2 and 3 seed S2 and S3. Their opposite signs cancel when S2 + S3 is formed, so the
        // huge values do not reach the total.
        a[2] = -std::ldexp(1.0f, 60);
        a[3] = std::ldexp(1.0f, 60);
        generic.Dot(dot, a.get(), ones.get(), n);
        EXPECT_EQ(dot, FourSumDot(a.get(), ones.get(), n, 8)) << n;
        // For n = 11 only seven products remain after the first four, one short of a block, so all
        // of them take the descending order. The total is 102.
        if (n == 11) {
            EXPECT_EQ(dot, 64.0f + 4.0f + 32.0f + 2.0f);   // p10, p6 to S0; p9, p5 to S1
        }
        // One more product completes a block, so the order becomes ascending and the total drops
        // to 51, although the input grew.
        if (n == 12) {
            EXPECT_EQ(dot, 1.0f + 16.0f + 2.0f + 32.0f);   // one block: p4, p8 to S0; p5, p9 to S1
        }
    }
    // 2^24 + 1 + 1 + 1 in float loses the ones; from four terms on they survive in double.
    Exact<float> a(4), ones(4);
    // With three terms, each 2^24 + 1 is a tie that falls back to 2^24. With four, the double sum
    // is 16777219, halfway between two floats, and rounds to the even one, 16777220.
    a[0] = 16777216.0f; a[1] = a[2] = a[3] = 1.0f;
    ones[0] = ones[1] = ones[2] = ones[3] = 1.0f;
    generic.Dot(dot, a.get(), ones.get(), 3);
    EXPECT_EQ(dot, 16777216.0f);
    generic.Dot(dot, a.get(), ones.get(), 4);
    EXPECT_EQ(dot, 16777220.0f);
}

// Checks the seven array overloads of Dot that take vectors, planes or vertices. Each reference
// spells out the order of the additions, because regrouping them could change the last bit.
TEST(SimdGenericTest, VectorPlaneAndVertexDotsSumLeftToRightWithTheDistanceLast) {
    hxRandom random(8);
    for (int n : COUNTS) {
        Exact<hxVec3> v(n), w(n);
        Exact<hxPlane> planes(n);
        Exact<hxDrawVert> verts(n);
        for (int i = 0; i < n; i++) {
            v[i].Set(random.RandomFloatSigned(), random.RandomFloatSigned() * 9, random.RandomFloatSigned());
            w[i].Set(random.RandomFloatSigned(), random.RandomFloatSigned(), random.RandomFloatSigned() * 7);
            // The references read d back from the stored plane, so they do not depend on how the
            // constructor treats its second argument.
            planes[i] = hxPlane(w[i], random.RandomFloatSigned() * 50);
            // Only the position is set, so the vertex overloads must give the same results as the
            // plain vectors in v.
            verts[i].position = v[i];
        }
        const hxVec3 c(0.3f, -1.7f, 2.9f);
        const hxPlane pc(-0.6f, 0.1f, 0.8f, 13.0f);
        Exact<float> out(n, 1);
        // Reads out and n by reference, so it has to be called right after the Dot it checks,
        // before the next one overwrites out. For n = 0 it compares nothing.
        auto check = [&](const char* name, auto ref) {
            for (int i = 0; i < n; i++) {
                ASSERT_EQ(Bits(out[i]), Bits(ref(i))) << name << " " << n << " " << i;
            }
        };
        generic.Dot(out.get(), c, v.get(), n);
        check("v.v[]", [&](int i) { return c.x * v[i].x + c.y * v[i].y + c.z * v[i].z; });
        generic.Dot(out.get(), c, planes.get(), n);
        check("v.p[]", [&](int i) { return c.x * planes[i].a + c.y * planes[i].b + c.z * planes[i].c + planes[i].d; });
        generic.Dot(out.get(), c, verts.get(), n);
        check("v.dv[]", [&](int i) { return c.x * v[i].x + c.y * v[i].y + c.z * v[i].z; });
        generic.Dot(out.get(), pc, v.get(), n);
        // Against a point the plane's distance is added as it is, after the three products.
        // Between two planes, below, the two distances are multiplied together instead.
        check("p.v[]", [&](int i) { return pc.a * v[i].x + pc.b * v[i].y + pc.c * v[i].z + pc.d; });
        generic.Dot(out.get(), pc, planes.get(), n);
        check("p.p[]", [&](int i) {
            return pc.a * planes[i].a + pc.b * planes[i].b + pc.c * planes[i].c + pc.d * planes[i].d;
        });
        generic.Dot(out.get(), pc, verts.get(), n);
        check("p.dv[]", [&](int i) { return pc.a * v[i].x + pc.b * v[i].y + pc.c * v[i].z + pc.d; });
        generic.Dot(out.get(), v.get(), w.get(), n);
        check("v[].v[]", [&](int i) { return v[i].x * w[i].x + v[i].y * w[i].y + v[i].z * w[i].z; });
    }
}

TEST(SimdGenericTest, ComparisonsWriteBytesOrSetOneBitAndFailOnNaN) {
    // The two entries equal to the constant 2 separate GT from GE and LT from LE. The NaN must
    // fail all four comparisons, so no comparison may be computed as the negation of another.
    const float values[] = {-1.0f, 2.0f, 2.0f, NaN, 5.0f, -0.0f, 3.0f};
    const int n = 7;
    Exact<float> src(n, 1);
    std::memcpy(src.get(), values, sizeof(values));
    struct Case {
        const char* name;
        // The byte form and the bit form share one name; the type of each member pointer picks the
        // overload.
        void (hxSIMD_Generic::*bytes)(uint8_t*, const float*, float, int);
        void (hxSIMD_Generic::*bits)(uint8_t*, uint8_t, const float*, float, int);
        bool (*test)(float, float);
    };
    const Case cases[] = {
        {"GT", &hxSIMD_Generic::CmpGT, &hxSIMD_Generic::CmpGT, [](float a, float c) { return a > c; }},
        {"GE", &hxSIMD_Generic::CmpGE, &hxSIMD_Generic::CmpGE, [](float a, float c) { return a >= c; }},
        {"LT", &hxSIMD_Generic::CmpLT, &hxSIMD_Generic::CmpLT, [](float a, float c) { return a < c; }},
        {"LE", &hxSIMD_Generic::CmpLE, &hxSIMD_Generic::CmpLE, [](float a, float c) { return a <= c; }},
    };
    for (const Case& c : cases) {
        for (int count : {0, 1, 3, 5, 7}) {
            Exact<uint8_t> dst(count, 3);
            // The filler shows that the byte form overwrites: exactly 0 or 1 has to remain, with
            // none of the old bits.
            for (int i = 0; i < count; i++) dst[i] = 0xEE;
            (generic.*c.bytes)(dst.get(), src.get(), 2.0f, count);
            for (int i = 0; i < count; i++) {
                EXPECT_EQ(dst[i], c.test(values[i], 2.0f) ? 1 : 0) << c.name << " " << i;
            }
            // The bit form merges instead. With bit 3, a passing element turns 0x01 into 0x01 |
            // 0x08 = 0x09, and a failing one keeps 0x01, so callers must clear the bytes
            // beforehand.
            for (int i = 0; i < count; i++) dst[i] = 0x01;
            (generic.*c.bits)(dst.get(), 3, src.get(), 2.0f, count);
            for (int i = 0; i < count; i++) {
                EXPECT_EQ(dst[i], c.test(values[i], 2.0f) ? 0x09 : 0x01) << c.name << " bit " << i;
            }
        }
    }
    Exact<uint8_t> eq(3);
    generic.CmpGE(eq.get(), src.get(), 2.0f, 3);
    EXPECT_EQ(eq[1], 1);
    generic.CmpLE(eq.get(), src.get(), 2.0f, 3);
    EXPECT_EQ(eq[2], 1);
}

TEST(SimdGenericTest, MinMaxStartsFromInfinityAndIgnoresNaN) {
    float mn = 0, mx = 0;
    // With no input the results are the start values, 1e30 and -1e30. The minimum lies above the
    // maximum, which is how a caller can recognise an empty range. The null pointer is not read.
    generic.MinMax(mn, mx, nullptr, 0);
    EXPECT_EQ(mn, 1e30f);
    EXPECT_EQ(mx, -1e30f);
    Exact<float> three(3, 1);
    // The NaN sits between two numbers, so it must neither become a result nor stop the later -2
    // from being seen.
    three[0] = 3.0f; three[1] = NaN; three[2] = -2.0f;
    generic.MinMax(mn, mx, three.get(), 3);
    EXPECT_EQ(mn, -2.0f);
    EXPECT_EQ(mx, 3.0f);
    generic.MinMax(mn, mx, three.get(), 1);
    EXPECT_EQ(mn, 3.0f);
    EXPECT_EQ(mx, 3.0f);

    hxRandom random(11);
    for (int n : COUNTS) {
        Exact<hxVec2> v2(n, 1);
        Exact<hxVec3> v3(n);
        Exact<hxDrawVert> verts(n);
        // Half as many indexes as vertices, so the indexed overload has to go by the index count.
        // For n = 1 there are none and the start values are expected.
        Exact<int> indexes(n / 2);
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        float loi[3] = {1e30f, 1e30f, 1e30f}, hii[3] = {-1e30f, -1e30f, -1e30f};
        for (int i = 0; i < n; i++) {
            v3[i].Set(random.RandomFloatSigned(), random.RandomFloatSigned(), random.RandomFloatSigned());
            // Only y is NaN, so x and z of the same element must still count. The components have
            // to be tested one by one.
            if (i == 2) v3[i].y = NaN;
            v2[i].Set(v3[i].x, v3[i].y);
            verts[i].position = v3[i];
            for (int k = 0; k < 3; k++) {
                // A NaN is not equal to itself, so this test skips it and the expected bounds come
                // from real numbers only.
                if (v3[i][k] == v3[i][k]) { lo[k] = std::fmin(lo[k], v3[i][k]); hi[k] = std::fmax(hi[k], v3[i][k]); }
            }
        }
        for (int i = 0; i < n / 2; i++) {
            // Walks down from the last element in steps of two: n = 5 gives 4 and 2. The lowest
            // index is 1 for an even n and 2 for an odd one, so it stays in range, and odd lengths
            // from 3 up reach the NaN element.
            indexes[i] = n - 1 - 2 * i;
            const hxVec3& p = v3[indexes[i]];
            for (int k = 0; k < 3; k++) {
                if (p[k] == p[k]) { loi[k] = std::fmin(loi[k], p[k]); hii[k] = std::fmax(hii[k], p[k]); }
            }
        }
        hxVec2 mn2, mx2;
        hxVec3 mn3, mx3;
        generic.MinMax(mn2, mx2, v2.get(), n);
        EXPECT_EQ(mn2.x, lo[0]); EXPECT_EQ(mn2.y, lo[1]); EXPECT_EQ(mx2.x, hi[0]); EXPECT_EQ(mx2.y, hi[1]);
        generic.MinMax(mn3, mx3, v3.get(), n);
        EXPECT_EQ(mn3, hxVec3(lo[0], lo[1], lo[2])); EXPECT_EQ(mx3, hxVec3(hi[0], hi[1], hi[2]));
        generic.MinMax(mn3, mx3, verts.get(), n);
        EXPECT_EQ(mn3, hxVec3(lo[0], lo[1], lo[2])); EXPECT_EQ(mx3, hxVec3(hi[0], hi[1], hi[2]));
        generic.MinMax(mn3, mx3, verts.get(), indexes.get(), n / 2);
        EXPECT_EQ(mn3, hxVec3(loi[0], loi[1], loi[2])); EXPECT_EQ(mx3, hxVec3(hii[0], hii[1], hii[2]));
    }
}

TEST(SimdGenericTest, ClampNegateZeroAndMemoryHelpersOnTheEdges) {
    Exact<float> src(4, 1), dst(4, 1);
    // One value below the range, one above, one inside and a NaN. The NaN is neither below the
    // minimum nor above the maximum, so it passes through instead of becoming a bound.
    src[0] = -0.5f; src[1] = 2.0f; src[2] = 0.25f; src[3] = NaN;
    generic.Clamp(dst.get(), src.get(), 0.0f, 1.0f, 4);
    EXPECT_EQ(dst[0], 0.0f);
    EXPECT_EQ(dst[1], 1.0f);
    EXPECT_EQ(dst[2], 0.25f);
    EXPECT_TRUE(std::isnan(dst[3]));

    Exact<float> neg(3, 1);
    neg[0] = 0.0f; neg[1] = -3.5f;
    // Negation must flip just the sign bit: 0x7FC01234 becomes 0xFFC01234 with its payload intact,
    // and +0 becomes -0. Computing 0 - x would give +0 for the first element.
    neg[2] = std::bit_cast<float>(0x7FC01234u);   // a NaN with a payload
    generic.NegateFloats(neg.get(), 3);
    EXPECT_EQ(Bits(neg[0]), 0x80000000u);
    EXPECT_EQ(neg[1], 3.5f);
    EXPECT_EQ(Bits(neg[2]), 0xFFC01234u);

    Exact<float> zero(5, 1);
    for (int i = 0; i < 5; i++) zero[i] = -1.0f;
    generic.ZeroFloats(zero.get(), 5);
    // The bits are compared because -0 would also equal 0.0f.
    for (int i = 0; i < 5; i++) EXPECT_EQ(Bits(zero[i]), 0u);
    // Null pointers are passed with zero or negative counts, so these helpers must look at the
    // count before touching memory.
    generic.ZeroFloats(nullptr, 0);
    generic.CopyFloats(nullptr, nullptr, 0);
    generic.NegateFloats(nullptr, -3);

    Exact<uint8_t> bytes(7, 1);
    // As with the standard memset, only the low byte of the value is stored, so 0x1A7 writes 0xA7.
    generic.Memset(bytes.get(), 0x1A7, 7);
    for (int i = 0; i < 7; i++) EXPECT_EQ(bytes[i], 0xA7);
    Exact<uint8_t> copy(7);
    generic.Memcpy(copy.get(), bytes.get(), 7);
    EXPECT_EQ(0, std::memcmp(copy.get(), bytes.get(), 7));

    // Negative counts write nothing.
    Exact<float> untouched(2);
    // Both calls would change these values if they ran: Add would turn 7 into 8, and Clamp would
    // bring both elements down to 1.
    untouched[0] = 7.0f; untouched[1] = 8.0f;
    generic.Add(untouched.get(), 1.0f, untouched.get(), -4);
    generic.Clamp(untouched.get(), untouched.get(), 0.0f, 1.0f, -1);
    EXPECT_EQ(untouched[0], 7.0f);
    EXPECT_EQ(untouched[1], 8.0f);
    EXPECT_STREQ(generic.GetName(), "generic code");
}
