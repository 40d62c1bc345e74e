// The SIMD self-test harness (timing lines, timer overhead, the memory checks), the checks of
// the float-array, dot, compare, min/max and clamp operations, and the "testSIMD" command.
#include "baselib/simd/SimdTest.h"

#include "baselib/containers/CmdArgs.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Plane.h"
#include "baselib/simd/SimdAltiVec.h"
#include "baselib/simd/SimdTestCase.h"
#include "sys/Sys.h"

#include <cstring>
#include <vector>

using namespace hxSIMDTestDetail;

// The checks call through this pointer with no null test, so a processor has to be in place before
// a check runs. TestCommand owns the object just when it created it itself; otherwise the pointer
// borrows cpuSIMD or genericSIMD.
hxSIMDProcessor* testedSIMD = nullptr;
hxSIMDProcessor* referenceSIMD = nullptr;
// Stays 0 until MeasureTimerOverhead has run, so a timing printed before that shows the raw
// clocks.
int32_t timerOverhead = 0;

// MeasureTimerOverhead loops on RUNS itself, so changing this variable does not alter how the
// overhead is measured.
int hxSIMDTestDetail::timingRuns = RUNS;
const char* const hxSIMDTestDetail::SEPARATOR = "====================================\n";

namespace {

constexpr int LABEL_COLUMNS = 48;

// Float to int for the percentage, with the out-of-range and NaN cases held explicitly.
int TruncateToInt(float value) {
    // NaN is the one value that differs from itself. It would also fail both range tests below and
    // reach the cast, where converting it to int is undefined.
    if (!(value == value)) {
        return 0;
    }
    // 2^31 is the first float beyond the int range; the float below it converts exactly.
    if (value >= 2147483648.0f) {
        return 2147483647;
    }
    // -2^31 fits in an int, so equality here gives the same result as the cast would. The result
    // is written as a subtraction because 2147483648 is no int literal, and the minus sign would
    // apply only after it.
    if (value <= -2147483648.0f) {
        return -2147483647 - 1;
    }
    return static_cast<int>(value);
}

// Subtracts modulo 2^32 through unsigned, because signed overflow is undefined. Two clock readings
// stay comparable across the sign change: 0x80000010 less 0x7FFFFFF0 gives 32, though as signed
// values they are almost 2^32 apart.
int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

void PrintTiming(const char* label, int count, int clocks, int referenceClocks) {
    hxCommon* common = hxLib::commonService;
    common->Printf("%s", label);
    // Padding is counted from the visible length rather than the byte count, so the figures line
    // up when the two differ. A label of 48 or more visible columns gets no padding.
    int visible = hxStr::VisibleLength(label);
    if (visible < LABEL_COLUMNS) {
        common->Printf("%*s", LABEL_COLUMNS - visible, "");
    }
    int32_t c = WrapSub(clocks, timerOverhead);
    // The raw value is tested, before the overhead comes off. A reference that cost exactly the
    // overhead therefore still prints a percentage, 0%, while 0 means that there is no reference
    // to compare with.
    if (referenceClocks == 0) {
        common->Printf("c = %4d, clcks = %5d\n", count, c);
        return;
    }
    // With an overhead of 20, clocks of 120 and a reference of 220, c is 100 and r is 200, so the
    // line shows 50%. Clocks of 320 give c = 300 and -50%: a slower processor shows as a negative
    // share.
    int32_t r = WrapSub(referenceClocks, timerOverhead);
    // A reference that took no more than the overhead gives no share to speak of.
    int percent = r == 0 ? 0 : TruncateToInt(static_cast<float>(WrapSub(r, c)) * 100.0f / static_cast<float>(r));
    common->Printf("c = %4d, clcks = %5d, %d%%\n", count, c, percent);
}

void MeasureTimerOverhead() {
    // Zero stands for no sample yet, so the first pair of readings is taken whatever its size. The
    // loop looks for a minimum because an interruption between two reads can only lengthen the
    // gap.
    int32_t best = 0;
    for (int i = 0; i < RUNS; i++) {
        uint64_t t0 = ReadClock();
        uint64_t t1 = ReadClock();
        // Just the low 32 bits of each reading are kept. Their wrapped difference is still the
        // true one as long as the two reads lie less than 2^31 clocks apart.
        int32_t d = WrapSub(static_cast<int32_t>(static_cast<uint32_t>(t1)), static_cast<int32_t>(static_cast<uint32_t>(t0)));
        if (best == 0 || d < best) {
            best = d;
        }
    }
    timerOverhead = best;
}

namespace {

// The lengths run 5, 36, 67 and so on, and 264 steps of 31 land exactly on 8189, three bytes below
// the buffer size. As 31 is odd, any 32 lengths in a row leave all 32 remainders modulo 32, so
// block loops meet each possible tail.
constexpr int MEMORY_BYTES = 8192;
constexpr int FIRST_LENGTH = 5;
constexpr int LENGTH_STEP = 31;
constexpr int LAST_LENGTH = 8189;

}  // namespace

// Needs no reference processor: the result is compared with the byte that the fill must leave, and
// the first wrong byte ends the check.
void CheckMemset() {
    std::vector<uint8_t> buffer(MEMORY_BYTES, 0);
    for (int length = FIRST_LENGTH; length <= LAST_LENGTH; length += LENGTH_STEP) {
        // The fill bytes are 0xFF, 0x00 and 0x01 in turn. Each differs from what the buffer held
        // before, first zeros and then the previous fill, so a byte that the call skipped cannot
        // pass by chance.
        for (int value = -1; value <= 1; value++) {
            testedSIMD->Memset(buffer.data(), value, length);
            uint8_t expected = static_cast<uint8_t>(value & 0xFF);
            for (int i = 0; i < length; i++) {
                if (buffer[i] != expected) {
                    Print("   simd->Memset() ^1X\n");
                    return;
                }
            }
        }
    }
    Print("   simd->Memset() ok\n");
}

void CheckMemcpy() {
    Print(SEPARATOR);
    // Seeded once, outside the loop, so the source bytes change from round to round and dst holds
    // old data before each copy. The fixed seed makes a failure repeatable.
    hxRandom random(RANDOM_SEED);
    std::vector<uint8_t> src(MEMORY_BYTES, 0);
    std::vector<uint8_t> dst(MEMORY_BYTES, 0);
    for (int length = FIRST_LENGTH; length <= LAST_LENGTH; length += LENGTH_STEP) {
        for (int i = 0; i < length; i++) {
            src[i] = static_cast<uint8_t>(random.RandomInt() % 255);
        }
        testedSIMD->Memcpy(dst.data(), src.data(), MEMORY_BYTES);
        if (std::memcmp(dst.data(), src.data(), static_cast<size_t>(length)) != 0) {
            Print("   simd->Memcpy() ^1X\n");
            return;
        }
    }
    Print("   simd->Memcpy() ok\n");
}

namespace {

// Constant form then array form of one arithmetic operation over two filled arrays.
template <typename ConstantCall, typename ArrayCall>
void CheckArithmetic(bool divisors, const char* constantWord, const char* arrayWord, float arrayTolerance,
                     ConstantCall&& constantCall, ArrayCall&& arrayCall) {
    // Each check starts again from the same seed, so its inputs do not depend on which checks ran
    // before it.
    hxRandom random(RANDOM_SEED);
    std::vector<float> a(COUNT), b(COUNT);
    for (int i = 0; i < COUNT; i++) {
        a[i] = RandomSigned(random, 10.0f);
        do {
            // Divisors close to zero are drawn again, since their huge quotients would magnify
            // rounding differences. With |b| at least 0.1, the constant form's quotient 4 / b
            // stays within 40 in size.
            b[i] = RandomSigned(random, 10.0f);
        } while (divisors && hxMath::Fabs(b[i]) < 0.1f);
    }
    std::vector<float> dst[2] = {std::vector<float>(COUNT), std::vector<float>(COUNT)};
    // Builds a comparison for a given tolerance. The inner lambda outlives this call, so it copies
    // the tolerance, while dst can be held by reference because it lives until the whole check
    // returns.
    auto failed = [&](float tolerance) {
        return [&dst, tolerance] { return DiffersAny(dst[0].data(), dst[1].data(), COUNT, tolerance); };
    };
    Print(SEPARATOR);
    // The index k selects the output array, which keeps the two processors' results apart for the
    // comparison.
    RunCase(constantWord, COUNT, [&](hxSIMDProcessor* simd, int k) { constantCall(simd, dst[k].data(), 4.0f, b.data()); },
            failed(1e-5f));
    RunCase(arrayWord, COUNT, [&](hxSIMDProcessor* simd, int k) { arrayCall(simd, dst[k].data(), a.data(), b.data()); },
            failed(arrayTolerance));
}

// The word is a format string that takes one int, the length n. The operation reads its
// destination as well as writing it, which is why the cases here need a setup step that
// CheckArithmetic does without.
template <typename Call>
void CheckMultiplyAccumulate(const char* word, Call&& call) {
    hxRandom random(RANDOM_SEED);
    std::vector<float> src(COUNT);
    for (int i = 0; i < COUNT; i++) {
        src[i] = RandomSigned(random, 10.0f);
    }
    std::vector<float> dst[2] = {std::vector<float>(COUNT), std::vector<float>(COUNT)};
    Print(SEPARATOR);
    // Lengths 0 to 49 cover the empty call, arrays shorter than one vector register and the
    // various tails after whole groups.
    for (int n = 0; n < 50; n++) {
        RunCase(FormatTemp(word, n), 1,
                [&](int k) {
                    // Both destinations restart from 0, 1, 2 and so on, otherwise the sums of the
                    // previous length would carry over. The comparison covers all COUNT elements,
                    // so a stray write beyond n that changes a value on one side shows up too.
                    for (int i = 0; i < COUNT; i++) {
                        dst[k][i] = static_cast<float>(i);
                    }
                },
                [&](hxSIMDProcessor* simd, int k) { call(simd, dst[k].data(), 0.123f, src.data(), n); }, [] {},
                [&] { return DiffersAny(dst[0].data(), dst[1].data(), COUNT, 1e-5f); });
    }
}

}  // namespace

void CheckAdd() {
    CheckArithmetic(
        false, "Add( float + float[] )", "Add( float[] + float[] )", 1e-5f,
        [](hxSIMDProcessor* s, float* d, float c, const float* b) { s->Add(d, c, b, COUNT); },
        [](hxSIMDProcessor* s, float* d, const float* a, const float* b) { s->Add(d, a, b, COUNT); });
}

void CheckSub() {
    CheckArithmetic(
        false, "Sub( float + float[] )", "Sub( float[] + float[] )", 1e-5f,
        [](hxSIMDProcessor* s, float* d, float c, const float* b) { s->Sub(d, c, b, COUNT); },
        [](hxSIMDProcessor* s, float* d, const float* a, const float* b) { s->Sub(d, a, b, COUNT); });
}

void CheckMul() {
    CheckArithmetic(
        false, "Mul( float * float[] )", "Mul( float[] * float[] )", 1e-5f,
        [](hxSIMDProcessor* s, float* d, float c, const float* b) { s->Mul(d, c, b, COUNT); },
        [](hxSIMDProcessor* s, float* d, const float* a, const float* b) { s->Mul(d, a, b, COUNT); });
}

// Passing true keeps the divisors away from zero. The array form is allowed 1e-3, a hundred times
// the tolerance of the constant form.
void CheckDiv() {
    CheckArithmetic(
        true, "Div( float * float[] )", "Div( float[] * float[] )", 1e-3f,
        [](hxSIMDProcessor* s, float* d, float c, const float* b) { s->Div(d, c, b, COUNT); },
        [](hxSIMDProcessor* s, float* d, const float* a, const float* b) { s->Div(d, a, b, COUNT); });
}

void CheckMulAdd() {
    CheckMultiplyAccumulate("MulAdd( float * float[%2d] )",
                            [](hxSIMDProcessor* s, float* d, float c, const float* src, int n) { s->MulAdd(d, c, src, n); });
}

void CheckMulSub() {
    CheckMultiplyAccumulate("MulSub( float * float[%2d] )",
                            [](hxSIMDProcessor* s, float* d, float c, const float* src, int n) { s->MulSub(d, c, src, n); });
}

void CheckDot() {
    hxRandom random(RANDOM_SEED);
    std::vector<float> f0(COUNT), f1(COUNT);
    std::vector<hxVec3> a(COUNT), b(COUNT);
    std::vector<hxPlane> p(COUNT);
    std::vector<hxDrawVert> v(COUNT);
    // Only the position is filled in below, so the zero bytes give the other vertex fields a
    // defined value.
    std::memset(v.data(), 0, sizeof(hxDrawVert) * COUNT);
    for (int i = 0; i < COUNT; i++) {
        f0[i] = RandomSigned(random, 10.0f);
        f1[i] = RandomSigned(random, 10.0f);
        for (int k = 0; k < 3; k++) {
            a[i][k] = RandomSigned(random, 10.0f);
            b[i][k] = RandomSigned(random, 10.0f);
        }
        // The planes and vertices reuse the coordinates of a, so the vector, plane and vertex
        // forms work on the same numbers in different memory layouts.
        p[i] = hxPlane(a[i], RandomSigned(random, 10.0f));
        v[i].position = a[i];
    }
    const hxVec3 c3(1.0f, 2.0f, 3.0f);
    const hxPlane c4(1.0f, 2.0f, 3.0f, 4.0f);
    std::vector<float> dst[2] = {std::vector<float>(COUNT), std::vector<float>(COUNT)};
    auto failed = [&](float tolerance) {
        return [&dst, tolerance] { return DiffersAny(dst[0].data(), dst[1].data(), COUNT, tolerance); };
    };

    Print(SEPARATOR);
    RunCase("Dot( hxVec3 * hxVec3[] )", COUNT, [&](hxSIMDProcessor* s, int k) { s->Dot(dst[k].data(), c3, a.data(), COUNT); }, failed(1e-5f));
    RunCase("Dot( hxVec3 * hxPlane[] )", COUNT, [&](hxSIMDProcessor* s, int k) { s->Dot(dst[k].data(), c3, p.data(), COUNT); }, failed(1e-5f));
    RunCase("Dot( hxVec3 * hxDrawVert[] )", COUNT, [&](hxSIMDProcessor* s, int k) { s->Dot(dst[k].data(), c3, v.data(), COUNT); }, failed(1e-5f));
    RunCase("Dot( hxPlane * hxVec3[] )", COUNT, [&](hxSIMDProcessor* s, int k) { s->Dot(dst[k].data(), c4, a.data(), COUNT); }, failed(1e-5f));
    RunCase("Dot( hxPlane * hxPlane[] )", COUNT, [&](hxSIMDProcessor* s, int k) { s->Dot(dst[k].data(), c4, p.data(), COUNT); }, failed(1e-5f));
    RunCase("Dot( hxPlane * hxDrawVert[] )", COUNT, [&](hxSIMDProcessor* s, int k) { s->Dot(dst[k].data(), c4, v.data(), COUNT); }, failed(1e-5f));
    RunCase("Dot( hxVec3[] * hxVec3[] )", COUNT, [&](hxSIMDProcessor* s, int k) { s->Dot(dst[k].data(), a.data(), b.data(), COUNT); }, failed(1e-4f));

    Print(SEPARATOR);
    float dot[2] = {0.0f, 0.0f};
    // Short lengths reach each path of a grouped sum. In hxSIMD_SSE2's four-lane Dot, n = 7 uses
    // just the one-by-one loop, while n = 19 takes two groups of eight and then three single
    // products. Processors may add in different orders and precisions, hence a tolerance instead
    // of equality.
    for (int n = 0; n < 50; n++) {
        RunCase(FormatTemp("Dot( float[%2d] * float[%2d] )", n, n), 1,
                [&](hxSIMDProcessor* s, int k) { s->Dot(dot[k], f0.data(), f1.data(), n); },
                [&] { return DiffersStrict(dot[0], dot[1], 1e-4f); });
    }
}

void CheckCompare() {
    hxRandom random(RANDOM_SEED);
    std::vector<float> src(COUNT);
    for (int i = 0; i < COUNT; i++) {
        src[i] = RandomSigned(random, 10.0f);
    }
    std::vector<uint8_t> dst[2] = {std::vector<uint8_t>(COUNT), std::vector<uint8_t>(COUNT)};
    // The outputs are bytes rather than rounded sums, so the two arrays must match exactly.
    auto failed = [&] { return dst[0] != dst[1]; };
    // The byte and bit forms share these arrays, so without clearing, a bit form would start from
    // what the byte form left there.
    auto clear = [&](int k) { std::memset(dst[k].data(), 0, COUNT); };
    const float* s0 = src.data();

    using ByteForm = void (hxSIMDProcessor::*)(uint8_t*, const float*, const float, const int);
    using BitForm = void (hxSIMDProcessor::*)(uint8_t*, const uint8_t, const float*, const float, const int);
    struct Compare {
        const char* name;
        ByteForm byteForm;
        BitForm bitForm;
    };
    // Each name appears twice but means two overloads: the type of the member being initialised
    // picks the byte form or the bit form.
    const Compare compares[4] = {
        {"CmpGT", &hxSIMDProcessor::CmpGT, &hxSIMDProcessor::CmpGT},
        {"CmpGE", &hxSIMDProcessor::CmpGE, &hxSIMDProcessor::CmpGE},
        {"CmpLT", &hxSIMDProcessor::CmpLT, &hxSIMDProcessor::CmpLT},
        {"CmpLE", &hxSIMDProcessor::CmpLE, &hxSIMDProcessor::CmpLE},
    };
    Print(SEPARATOR);
    for (const Compare& c : compares) {
        RunCase(FormatTemp("%s( float[] >= float )", c.name), COUNT,
                [&](hxSIMDProcessor* s, int k) { (s->*c.byteForm)(dst[k].data(), s0, 0.0f, COUNT); }, failed);
        RunCase(FormatTemp("%s( 2, float[] >= float )", c.name), COUNT, clear,
                [&](hxSIMDProcessor* s, int k) { (s->*c.bitForm)(dst[k].data(), 2, s0, 0.0f, COUNT); }, [] {}, failed);
    }
}

void CheckMinMax() {
    hxRandom random(RANDOM_SEED);
    std::vector<float> f(COUNT);
    std::vector<hxVec2> t2(COUNT);
    std::vector<hxVec3> t3(COUNT);
    std::vector<hxDrawVert> w(COUNT);
    std::memset(w.data(), 0, sizeof(hxDrawVert) * COUNT);
    std::vector<int> index(COUNT);
    for (int i = 0; i < COUNT; i++) {
        f[i] = RandomSigned(random, 10.0f);
        t2[i].x = RandomSigned(random, 10.0f);
        t2[i].y = RandomSigned(random, 10.0f);
        for (int k = 0; k < 3; k++) {
            t3[i][k] = RandomSigned(random, 10.0f);
        }
        w[i].position = t3[i];
        // The index list is the identity, so the indexed form visits the same vertices in the same
        // order as the plain one.
        index[i] = i;
    }
    Print(SEPARATOR);

    float fmin[2] = {0.0f, 0.0f}, fmax[2] = {0.0f, 0.0f};
    RunCase("MinMax( float[] )", COUNT,
            [&](int k) {
                if (k == 0) {
                    fmin[0] = hxMath::INFINITE;
                    fmax[0] = -hxMath::INFINITE;
                }
            },
            [&](hxSIMDProcessor* s, int k) { s->MinMax(fmin[k], fmax[k], f.data(), COUNT); }, [] {},
            [&] { return DiffersExact(fmin[0], fmin[1]) || DiffersExact(fmax[0], fmax[1]); });

    hxVec2 min2[2] = {hxVec2(0, 0), hxVec2(0, 0)}, max2[2] = {hxVec2(0, 0), hxVec2(0, 0)};
    RunCase("MinMax( hxVec2[] )", COUNT, [&](hxSIMDProcessor* s, int k) { s->MinMax(min2[k], max2[k], t2.data(), COUNT); },
            [&] {
                // A minimum or maximum is one of the inputs, not a rounded result, so no tolerance
                // is needed.
                return DiffersExact(min2[0].x, min2[1].x) || DiffersExact(min2[0].y, min2[1].y) ||
                       DiffersExact(max2[0].x, max2[1].x) || DiffersExact(max2[0].y, max2[1].y);
            });

    hxVec3 min3[2] = {hxVec3(0, 0, 0), hxVec3(0, 0, 0)}, max3[2] = {hxVec3(0, 0, 0), hxVec3(0, 0, 0)};
    auto failed3 = [&] {
        for (int k = 0; k < 3; k++) {
            if (DiffersExact(min3[0][k], min3[1][k]) || DiffersExact(max3[0][k], max3[1][k])) {
                return true;
            }
        }
        return false;
    };
    RunCase("MinMax( hxVec3[] )", COUNT, [&](hxSIMDProcessor* s, int k) { s->MinMax(min3[k], max3[k], t3.data(), COUNT); }, failed3);
    RunCase("MinMax( hxDrawVert[] )", COUNT, [&](hxSIMDProcessor* s, int k) { s->MinMax(min3[k], max3[k], w.data(), COUNT); }, failed3);
    RunCase("MinMax( hxDrawVert[], indexes[] )", COUNT,
            [&](hxSIMDProcessor* s, int k) { s->MinMax(min3[k], max3[k], w.data(), index.data(), COUNT); }, failed3);
}

void CheckClamp() {
    hxRandom random(RANDOM_SEED);
    std::vector<float> src(COUNT);
    for (int i = 0; i < COUNT; i++) {
        src[i] = RandomSigned(random, 10.0f);
    }
    std::vector<float> dst[2] = {std::vector<float>(COUNT), std::vector<float>(COUNT)};
    // A clamped value is either the source element or a bound, copied unchanged, so elements are
    // compared exactly instead of through DiffersAny with a tolerance.
    auto failed = [&] {
        for (int i = 0; i < COUNT; i++) {
            if (DiffersExact(dst[0][i], dst[1][i])) {
                return true;
            }
        }
        return false;
    };
    Print(SEPARATOR);
    RunCase("Clamp( float[] )", COUNT, [&](hxSIMDProcessor* s, int k) { s->Clamp(dst[k].data(), src.data(), -1.0f, 1.0f, COUNT); }, failed);
    RunCase("ClampMin( float[] )", COUNT, [&](hxSIMDProcessor* s, int k) { s->ClampMin(dst[k].data(), src.data(), -1.0f, COUNT); }, failed);
    RunCase("ClampMax( float[] )", COUNT, [&](hxSIMDProcessor* s, int k) { s->ClampMax(dst[k].data(), src.data(), 1.0f, COUNT); }, failed);
}

void hxSIMD::TestCommand(const hxCmdArgs& args) {
    referenceSIMD = genericSIMD;
    testedSIMD = cpuSIMD;

    const char* argument = args.Argv(1);
    if (argument[0] != '\0') {
        int features = hxLib::systemService->ProcessorFeatures();
        hxStr name = args.Args(1, -1, false);
        // Dropping the spaces lets a name typed in pieces match, so "Alti Vec" is read as
        // "AltiVec".
        name.Replace(" ", "");
        if (name.CompareNoCase("AltiVec") != 0) {
            Print("invalid argument, use: MMX, 3DNow, SSE, SSE2, SSE3, AltiVec\n");
            return;
        }
        // This test has to come before the processor is created and used, since running
        // instructions that the CPU lacks would crash the program.
        if ((features & hxSIMD::CPUID_ALTIVEC) == 0) {
            Print("CPU does not support AltiVec\n");
            return;
        }
        // The one processor allocated here; the end of the command deletes it.
        testedSIMD = new hxSIMD_AltiVec;
    }
    // Every selection so far was forced generic: the generic processor is the one in use.
    if (testedSIMD == nullptr) {
        // The tested and the reference processor are then the same object, so the run compares the
        // generic code with itself.
        testedSIMD = genericSIMD;
    }

    hxCommon* common = hxLib::commonService;
    common->SetRefreshOnPrint(true);
    common->Printf("using %s for SIMD processing\n", testedSIMD->GetName());
    // Has to run before the checks, because PrintTiming subtracts the overhead from the times it
    // prints.
    MeasureTimerOverhead();

    CheckBlendJoints();
    CheckConvertJointQuatsToJointMats();
    CheckConvertJointMatsToJointQuats();
    CheckTransformJoints();
    CheckUntransformJoints();
    CheckTransformVerts();

    common->SetRefreshOnPrint(false);
    // cpuSIMD and genericSIMD are merely borrowed and must survive the command, so the delete is
    // limited to a processor that is neither of them.
    if (testedSIMD != nullptr && testedSIMD != cpuSIMD && testedSIMD != genericSIMD) {
        delete testedSIMD;
    }
    // Cleared after the delete so that no pointer to a freed processor remains.
    testedSIMD = nullptr;
    referenceSIMD = nullptr;
}
