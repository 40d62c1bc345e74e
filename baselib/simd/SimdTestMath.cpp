// The math timing test of the SIMD self test: the scalar functions of hxMath in their plain and
// reduced-precision forms, and the quaternion and angle conversions. It compares nothing.
#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Quat.h"
#include "baselib/simd/SimdTestCase.h"

#include <cmath>

using namespace hxSIMDTestDetail;

namespace {

// SIGNED goes through RandomFloatSigned, UNIT takes RandomFloat as it comes, and FROM_TEN maps it
// to 10 and up. SIGNED_LOG is drawn like SIGNED, and TestMath then folds the value into 1 to 2, so
// that Log gets a positive argument.
enum class Draw { SIGNED, FROM_TEN, UNIT, SIGNED_LOG };

// One timed scalar function. The statement is a plain function pointer, so an entry's lambda must
// capture nothing.
struct ScalarItem {
    const char* label;
    Draw draw;
    float (*statement)(float);
    float factor;  // 0 for none
};

// An arcsine reaches PI / 2 either way and an arccosine PI, so this factor brings them to at most
// 0.5 and 1. It must stay above SCALAR_ITEMS, whose initialiser reads it.
const float INV_PI = 1.0f / hxMath::PI;

// The entries share one generator in table order, so adding or moving one changes the values that
// later entries draw. The RSqrt entry multiplies by t, which turns the reciprocal root back into
// the root: 0.25 * 2 = 0.5.
const ScalarItem SCALAR_ITEMS[] = {
    {"            fabs( tst )", Draw::SIGNED, [](float t) { return std::fabs(t); }, 0.0f},
    {"    hxMath::Fabs( tst )", Draw::SIGNED, [](float t) { return hxMath::Fabs(t); }, 0.0f},
    {"            sqrt( tst )", Draw::FROM_TEN, [](float t) { return std::sqrt(t); }, 0.01f},
    {"    hxMath::Sqrt( tst )", Draw::UNIT, [](float t) { return hxMath::Sqrt(t); }, 0.0f},
    {"  hxMath::Sqrt16( tst )", Draw::UNIT, [](float t) { return hxMath::Sqrt16(t); }, 0.0f},
    {"  hxMath::Sqrt64( tst )", Draw::UNIT, [](float t) { return hxMath::Sqrt64(t); }, 0.0f},
    {"   hxMath::RSqrt( tst )", Draw::UNIT, [](float t) { return t * hxMath::RSqrt(t); }, 0.0f},
    {"     hxMath::Sin( tst )", Draw::SIGNED, [](float t) { return hxMath::Sin(t); }, 0.0f},
    {"   hxMath::Sin16( tst )", Draw::SIGNED, [](float t) { return hxMath::Sin16(t); }, 0.0f},
    {"     hxMath::Cos( tst )", Draw::SIGNED, [](float t) { return hxMath::Cos(t); }, 0.0f},
    {"   hxMath::Cos16( tst )", Draw::SIGNED, [](float t) { return hxMath::Cos16(t); }, 0.0f},
    {"  hxMath::SinCos( tst )", Draw::SIGNED,
     [](float t) {
         // An entry returns one float, so the sine stands for the pair; the cosine is still
         // requested inside the timed call.
         float s, c;
         hxMath::SinCos(t, s, c);
         return s;
     },
     0.0f},
    {"hxMath::SinCos16( tst )", Draw::SIGNED,
     [](float t) {
         float s, c;
         hxMath::SinCos16(t, s, c);
         return s;
     },
     0.0f},
    {"     hxMath::Tan( tst )", Draw::SIGNED, [](float t) { return hxMath::Tan(t); }, 0.0f},
    {"   hxMath::Tan16( tst )", Draw::SIGNED, [](float t) { return hxMath::Tan16(t); }, 0.0f},
    {"    hxMath::ASin( tst )", Draw::SIGNED, [](float t) { return hxMath::ASin(t); }, INV_PI},
    {"  hxMath::ASin16( tst )", Draw::SIGNED, [](float t) { return hxMath::ASin16(t); }, INV_PI},
    {"    hxMath::ACos( tst )", Draw::SIGNED, [](float t) { return hxMath::ACos(t); }, INV_PI},
    {"  hxMath::ACos16( tst )", Draw::SIGNED, [](float t) { return hxMath::ACos16(t); }, INV_PI},
    {"    hxMath::ATan( tst )", Draw::SIGNED, [](float t) { return hxMath::ATan(t); }, 0.0f},
    {"  hxMath::ATan16( tst )", Draw::SIGNED, [](float t) { return hxMath::ATan16(t); }, 0.0f},
    {"    hxMath::Pow( tst )", Draw::SIGNED, [](float t) { return hxMath::Pow(2.7f, t); }, 0.1f},
    {"  hxMath::Pow16( tst )", Draw::SIGNED, [](float t) { return hxMath::Pow16(2.7f, t); }, 0.1f},
    {"    hxMath::Exp( tst )", Draw::SIGNED, [](float t) { return hxMath::Exp(t); }, 0.1f},
    {"  hxMath::Exp16( tst )", Draw::SIGNED, [](float t) { return hxMath::Exp16(t); }, 0.1f},
    {"    hxMath::Log( tst )", Draw::SIGNED_LOG, [](float t) { return hxMath::Log(t); }, 0.0f},
    {"  hxMath::Log16( tst )", Draw::SIGNED_LOG, [](float t) { return hxMath::Log16(t); }, 0.0f},
};

float DrawValue(hxRandom& random, Draw draw) {
    switch (draw) {
        case Draw::FROM_TEN: return random.RandomFloat() * 100.0f + 10.0f;
        case Draw::UNIT: return random.RandomFloat();
        // SIGNED and SIGNED_LOG both arrive here.
        default: return random.RandomFloatSigned();
    }
}

// Keeps the timed conversions from being optimised away.
template <typename T>
void Keep(const T& value) {
    // The empty assembly takes the address of value and declares memory changed, so the compiler
    // must have the result stored by this point.
    asm volatile("" : : "g"(&value) : "memory");
}

template <typename Statement>
void TimeConversion(const char* label, Statement&& statement) {
    int best = TimeRuns(statement);
    PrintTiming(label, 1, best, 0);
}

}  // namespace

// Each result is folded into testvar, which is printed after the table, so the timed scalar calls
// have a visible use.
void TestMath() {
    Print(SEPARATOR);
    hxRandom random(0);
    float testvar = 1.0f;
    for (const ScalarItem& item : SCALAR_ITEMS) {
        float tst = DrawValue(random, item.draw);
        uint64_t best = 0;
        for (int i = 0; i < timingRuns; i++) {
            // A draw of -0.3 becomes 1.3. This is repeated in each run because tst is redrawn at
            // the end of the loop.
            if (item.draw == Draw::SIGNED_LOG) {
                tst = hxMath::Fabs(tst) + 1.0f;
            }
            uint64_t t0 = ReadClock();
            tst = item.statement(tst);
            uint64_t t1 = ReadClock();
            uint64_t d = t1 - t0;
            // The same best-of rule as in TimeRuns, with the folding and the next draw kept
            // outside the clock reads.
            if (best == 0 || d < best) {
                best = d;
            }
            // With testvar 1, a result of 10 and factor 0.01 this gives (1 + 10) * 10 * 0.01 =
            // 1.1.
            testvar = (testvar + tst) * tst;
            if (item.factor != 0.0f) {
                testvar = testvar * item.factor;
            }
            // The draw after an entry's last run is not used, but it still advances the generator.
            tst = DrawValue(random, item.draw);
        }
        PrintTiming(item.label, 1, static_cast<int>(static_cast<uint32_t>(best)), 0);
    }
    hxLib::commonService->Printf("testvar = %f\n", testvar);

    const hxQuat q1 = hxAngles(30.0f, 45.0f, 0.0f).ToQuat();
    const hxQuat q2 = hxAngles(45.0f, 0.0f, 0.0f).ToQuat();
    const hxCQuat cq = hxAngles(30.0f, 45.0f, 0.0f).ToQuat().ToCompactQuat();
    const hxAngles a(30.0f, 40.0f, 50.0f);
    hxMat3 m;
    hxQuat q;
    // Keep sits inside each timed statement, since m and q are overwritten by the next run without
    // being read otherwise.
    TimeConversion("       hxQuat::ToMat3()", [&] { m = q1.ToMat3(); Keep(m); });
    TimeConversion("        hxQuat::Slerp()", [&] { q.Slerp(q1, q2, 0.3f); Keep(q); });
    TimeConversion("      hxCQuat::ToQuat()", [&] { q = cq.ToQuat(); Keep(q); });
    TimeConversion("     hxAngles::ToQuat()", [&] { q = a.ToQuat(); Keep(q); });
    TimeConversion("     hxAngles::ToMat3()", [&] { m = a.ToMat3(); Keep(m); });
}
