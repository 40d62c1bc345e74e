// The curve family: key search against a linear scan, boundary extension, Catmull-Rom and
// B-spline values against closed forms and their derivatives against finite differences,
// continuity across keys, NURBS against the plain B-spline, joining, and degenerate keys.
#include "baselib/math/CurveNURBS.h"
#include "baselib/math/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using Spline = hxCurve_Spline<hxVec3>;

// The tolerance is inclusive and applies to each component on its own. A NaN component fails the
// comparison, so a broken result cannot pass as near.
bool Near(const hxVec3& a, const hxVec3& b, float eps) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

bool Finite(const hxVec3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// The message part runs only on failure and evaluates a and b again, so pass expressions that can
// be repeated. The stream is left open for callers to append the time or key index.
#define EXPECT_VEC_NEAR(a, b, eps) EXPECT_TRUE(Near((a), (b), (eps))) << (a).ToString(5) << " vs " << (b).ToString(5)

const hxVec3 keysA[] = {hxVec3(0, 0, 0), hxVec3(10, 5, -2), hxVec3(14, -3, 6), hxVec3(30, 2, 1), hxVec3(31, 12, -8)};

// Takes the first n of keysA, so n must not exceed 5. Through a Spline reference a NURBS curve
// gets its keys without weights, which the tests below expect to act as equal weights.
template <class C>
void Fill(C& curve, const float* times, int n) {
    for (int i = 0; i < n; i++) curve.AddValue(times[i], keysA[i]);
}

// The answer must be n when the time lies past the last key or there are no keys, otherwise a key
// at exactly that time or the first one after it. With times 0, 10, 10, 30, a query of 20 must
// give 3, while 10 may give 1 or 2.
TEST(CurveTest, KeyIndexForTimeMatchesScan) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; round++) {
        hxCurve<hxVec3> curve;
        int n = static_cast<int>(rng() % 9);
        std::vector<float> times;
        for (int i = 0; i < n; i++) times.push_back(static_cast<float>(rng() % 6) * 10.0f);  // duplicates likely
        std::sort(times.begin(), times.end());
        for (float t : times) {
            curve.keyTimes.Append(t);
            curve.keyValues.Append(hxVec3(t, 0, 0));
        }
        for (int q = 0; q < 40; q++) {
            // Hints from -2 to 9 against at most 8 keys include negative and too large ones: a
            // stale cached index must not affect the answer.
            curve.cachedIndex = static_cast<int>(rng() % 12) - 2;
            // The cast to int comes before the subtraction because the generator's result is
            // unsigned and would wrap below zero. Queries run from -10 to 59.5 in halves, so they
            // can fall before, on, between and past the keys.
            float time = static_cast<float>(static_cast<int>(rng() % 140) - 20) * 0.5f;
            int r = curve.KeyIndexForTime(time);
            ASSERT_GE(r, 0);
            ASSERT_LE(r, n);
            if (r == n) {
                EXPECT_TRUE(n == 0 || time > times[n - 1]);
            } else if (times[r] != time) {
                EXPECT_GT(times[r], time);
                EXPECT_TRUE(r == 0 || times[r - 1] < time);
            }
        }
    }
}

TEST(CurveTest, KeySearchCacheAndEditing) {
    hxCurve<hxVec3> curve;
    // AddValue returns the index where the key lands: 200 is alone at 0, then 0 goes in front of
    // it, then 100 lands between them at 1.
    EXPECT_EQ(curve.AddValue(200, hxVec3(2, 0, 0)), 0);
    EXPECT_EQ(curve.AddValue(0, hxVec3(0, 0, 0)), 0);
    EXPECT_EQ(curve.AddValue(100, hxVec3(1, 0, 0)), 1);
    EXPECT_EQ(curve.keyTimes[0], 0.0f);
    EXPECT_EQ(curve.keyTimes[2], 200.0f);
    const std::pair<float, int> cases[] = {{-5, 0}, {0, 0}, {50, 1}, {100, 1}, {150, 2}, {250, 3}};
    for (auto [time, index] : cases) EXPECT_EQ(curve.KeyIndexForTime(time), index) << time;
    curve.cachedIndex = 1;
    EXPECT_EQ(curve.KeyIndexForTime(150), 2);
    EXPECT_EQ(curve.cachedIndex, 2);
    curve.cachedIndex = 3;
    EXPECT_EQ(curve.KeyIndexForTime(100), 1);  // exact hit in the search keeps the cache
    EXPECT_EQ(curve.cachedIndex, 3);

    EXPECT_FALSE(curve.IsDone(199.9f));
    EXPECT_TRUE(curve.IsDone(200));
    curve.changed = false;
    // Indices outside the keys remove nothing, yet the changed flag is set afterwards, so the flag
    // does not prove that a key is gone.
    curve.RemoveIndex(-1);
    curve.RemoveIndex(3);
    EXPECT_TRUE(curve.changed);
    EXPECT_EQ(curve.keyTimes.Num(), 3);
    curve.RemoveIndex(1);
    EXPECT_EQ(curve.keyValues[1], hxVec3(2, 0, 0));
    curve.Clear();
    EXPECT_EQ(curve.cachedIndex, -1);
    EXPECT_EQ(curve.keyTimes.Num(), 0);
}

// The base class does not interpolate. Between keys it returns the value of the next key, as the
// search finds the first key not before the time, so 50 already yields b. Times outside the keys
// hold the end values.
TEST(CurveTest, StepValue) {
    hxCurve<hxVec3> curve;
    const hxVec3 a(1, 2, 3), b(4, 5, 6);
    curve.AddValue(0, a);
    curve.AddValue(100, b);
    EXPECT_EQ(curve.GetCurrentValue(-10), a);
    EXPECT_EQ(curve.GetCurrentValue(0), a);
    EXPECT_EQ(curve.GetCurrentValue(50), b);
    EXPECT_EQ(curve.GetCurrentValue(100), b);
    EXPECT_EQ(curve.GetCurrentValue(150), b);
    EXPECT_EQ(curve.GetCurrentFirstDerivative(50), hxVec3::ZERO);
    EXPECT_FALSE(curve.MakeContinuousWith(&curve));
}

// Indices outside 0..2 stand for keys beyond the ends. A free curve repeats its end step: key -1
// is at 0 - 100 with value v0 * 2 - v1 = (-1, -1, 0), and key 4 is two steps past v2 at (6, 10,
// 6).
TEST(CurveTest, ExtendedKeys) {
    hxCurve_CatmullRomSpline<hxVec3> curve;
    const hxVec3 v0(1, 0, 0), v1(3, 1, 0), v2(4, 4, 2);
    curve.AddValue(0, v0);
    curve.AddValue(100, v1);
    curve.AddValue(200, v2);
    EXPECT_EQ(curve.ExtendedKeyTime(-1), -100.0f);
    EXPECT_EQ(curve.ExtendedKeyTime(3), 300.0f);
    EXPECT_EQ(curve.ExtendedKeyTime(4), 400.0f);
    EXPECT_EQ(curve.ExtendedKeyValue(-1), v0 * 2.0f - v1);
    EXPECT_EQ(curve.ExtendedKeyValue(4), v2 + (v2 - v1) * 2.0f);
    // The close time is stored even while the curve is free, but reads as 0 until the boundary is
    // closed.
    curve.SetCloseTime(50);
    EXPECT_EQ(curve.GetCloseTime(), 0.0f);  // free: no close time
    curve.SetBoundaryType(Spline::BOUNDARY_CLOSED);
    EXPECT_EQ(curve.GetCloseTime(), 50.0f);
    // Closed keys repeat with a period of 200 + 50 = 250. Key 3 is key 0 one period on, key -1 is
    // key 2 one period back at 200 - 250 = -50, and key -4 is key 2 two periods back at 200 - 500
    // = -300. Values repeat unchanged.
    const std::pair<int, float> times[] = {{3, 250}, {4, 350}, {-1, -50}, {-2, -150}, {-3, -250}, {-4, -300}};
    for (auto [i, t] : times) EXPECT_EQ(curve.ExtendedKeyTime(i), t) << i;
    EXPECT_EQ(curve.ExtendedKeyValue(3), v0);
    EXPECT_EQ(curve.ExtendedKeyValue(-3), v0);
    EXPECT_EQ(curve.ExtendedKeyValue(-1), v2);
    EXPECT_FALSE(curve.IsDone(1e6f));
}

// The tests rely on these numbers: kind 0 is the curve through its keys, 1 to 3 are the B-splines,
// and checks are chosen by kind != 0.
std::unique_ptr<Spline> MakeSpline(int kind) {
    switch (kind) {
        case 0: return std::make_unique<hxCurve_CatmullRomSpline<hxVec3>>();
        case 1: return std::make_unique<hxCurve_BSpline<hxVec3>>();
        case 2: return std::make_unique<hxCurve_NonUniformBSpline<hxVec3>>();
        default: return std::make_unique<hxCurve_NURBS<hxVec3>>();
    }
}

// With two keys the extended keys lie on the same line at the same spacing, so the curve is
// straight at constant speed. At 50 the value is (3, 0, 5) and the slope (4, -4, 4) / 100.
TEST(CurveTest, CatmullRomThroughKeys) {
    hxCurve_CatmullRomSpline<hxVec3> line;
    const hxVec3 a(1, 2, 3), b(5, -2, 7);
    line.AddValue(0, a);
    line.AddValue(100, b);
    EXPECT_VEC_NEAR(line.GetCurrentValue(50), (a + b) * 0.5f, 1e-5f);
    EXPECT_VEC_NEAR(line.GetCurrentFirstDerivative(50), (b - a) / 100.0f, 1e-6f);

    const float times[] = {0, 40, 100, 130, 200};
    for (int bt : {0, 1, 2}) {
        hxCurve_CatmullRomSpline<hxVec3> curve;
        curve.SetBoundaryType(bt);
        curve.SetCloseTime(60);
        Fill(curve, times, 5);
        // The comparison is exact: at a key's own time the blend has to give back that key without
        // rounding.
        for (int i = 0; i < 5; i++) EXPECT_EQ(curve.GetCurrentValue(times[i]), keysA[i]) << bt << " " << i;
    }
}

// Evenly spaced keys: values and first derivatives meet across every key (and the close
// segment), the B-splines' second derivatives too; derivatives agree with central differences.
TEST(CurveTest, ContinuityAndDerivatives) {
    const float times[] = {0, 50, 100, 150, 200};
    for (int kind = 0; kind < 4; kind++) {
        for (int bt : {0, 1, 2}) {
            auto curve = MakeSpline(kind);
            curve->SetBoundaryType(bt);
            curve->SetCloseTime(50);
            Fill(*curve, times, 5);
            SCOPED_TRACE(testing::Message() << "kind " << kind << " boundary " << bt);
            // The end keys are included, so the checks also look just outside them. A closed curve
            // adds 250 = 200 + 50, where the closing segment meets the first key again.
            std::vector<float> joins(times, times + 5);
            if (bt == 2) joins.push_back(250);
            for (float key : joins) {
                const float e = 1e-3f;
                // The samples are 0.002 apart. At a speed near 0.3 the value moves by about 0.0006
                // between them, far under the tolerance, so only a real jump fails.
                EXPECT_VEC_NEAR(curve->GetCurrentValue(key - e), curve->GetCurrentValue(key + e), 2e-2f);
                if (bt != 1 || (key > times[0] && key < times[4])) {
                    EXPECT_VEC_NEAR(curve->GetCurrentFirstDerivative(key - e), curve->GetCurrentFirstDerivative(key + e),
                                    2e-3f);
                }
                // A Catmull-Rom curve promises no matching second derivative at its keys, so kind
                // 0 is left out.
                if (kind != 0 && bt != 1) {
                    EXPECT_VEC_NEAR(curve->GetCurrentSecondDerivative(key - e), curve->GetCurrentSecondDerivative(key + e),
                                    2e-4f);
                }
            }
            // Samples at 3, 20, 37 and so on to 190 stay more than h away from the keys, so each
            // difference is taken within one key interval.
            for (float t = 3; t < 200; t += 17) {
                const float h = 0.25f;
                hxVec3 fd = (curve->GetCurrentValue(t + h) - curve->GetCurrentValue(t - h)) / (2 * h);
                EXPECT_VEC_NEAR(curve->GetCurrentFirstDerivative(t), fd, 2e-3f) << t;
                hxVec3 fd2 = (curve->GetCurrentFirstDerivative(t + h) - curve->GetCurrentFirstDerivative(t - h)) / (2 * h);
                EXPECT_VEC_NEAR(curve->GetCurrentSecondDerivative(t), fd2, 2e-4f) << t;
            }
        }
    }
}

// Unevenly spaced keys: the Catmull-Rom derivatives still differentiate its value.
TEST(CurveTest, CatmullRomUnevenDerivatives) {
    // With intervals of 40, 60, 30 and 70, a derivative that assumed equal spacing would miss the
    // finite difference.
    const float times[] = {0, 40, 100, 130, 200};
    hxCurve_CatmullRomSpline<hxVec3> curve;
    Fill(curve, times, 5);
    for (float t = 3; t < 200; t += 17) {
        const float h = 0.25f;
        hxVec3 fd = (curve.GetCurrentValue(t + h) - curve.GetCurrentValue(t - h)) / (2 * h);
        EXPECT_VEC_NEAR(curve.GetCurrentFirstDerivative(t), fd, 2e-3f) << t;
        hxVec3 fd2 = (curve.GetCurrentFirstDerivative(t + h) - curve.GetCurrentFirstDerivative(t - h)) / (2 * h);
        EXPECT_VEC_NEAR(curve.GetCurrentSecondDerivative(t), fd2, 2e-4f) << t;
    }
}

TEST(CurveTest, UniformBSplineAtKeys) {
    const float times[] = {0, 50, 100, 150, 200};
    for (int bt : {0, 1}) {
        hxCurve_BSpline<hxVec3> curve;
        curve.SetBoundaryType(bt);
        Fill(curve, times, 5);
        for (int i = 0; i < 5; i++) {
            // At a key the cubic B-spline weighs the previous key, the key and the next one 1, 4,
            // 1 over 6. For key 1 that is ((0, 0, 0) + (40, 20, -8) + (14, -3, 6)) / 6 = (9, 2.83,
            // -0.33), so the curve passes near (10, 5, -2), not through it.
            hxVec3 expect = (curve.ExtendedKeyValue(i - 1) + keysA[i] * 4.0f + curve.ExtendedKeyValue(i + 1)) / 6.0f;
            EXPECT_VEC_NEAR(curve.GetCurrentValue(times[i]), expect, 1e-4f) << i;
        }
        // The end keys are met all the same: the extended key is 2 * P0 - P1, so the sum at key 0
        // is 2 * P0 - P1 + 4 * P0 + P1 = 6 * P0.
        EXPECT_VEC_NEAR(curve.GetCurrentValue(0), keysA[0], 1e-4f);
        EXPECT_VEC_NEAR(curve.GetCurrentValue(200), keysA[4], 1e-4f);
    }
    EXPECT_EQ(hxCurve_BSpline<hxVec3>().GetOrder(), 4);
}

TEST(CurveTest, ClampedAndFreePastTheEnd) {
    const float times[] = {0, 50, 100, 150, 200};
    for (int kind = 0; kind < 4; kind++) {
        auto clamped = MakeSpline(kind);
        clamped->SetBoundaryType(Spline::BOUNDARY_CLAMPED);
        Fill(*clamped, times, 5);
        EXPECT_EQ(clamped->GetCurrentValue(300), clamped->GetCurrentValue(200));
        EXPECT_EQ(clamped->GetCurrentFirstDerivative(300), clamped->GetCurrentFirstDerivative(200));
        // The value stands still past the end, but the slope reported is still that of the end, so
        // a caller cannot tell from it that the motion has stopped.
        EXPECT_NE(clamped->GetCurrentFirstDerivative(300), hxVec3::ZERO);
        EXPECT_EQ(clamped->GetCurrentValue(-30), clamped->GetCurrentValue(0));
        EXPECT_TRUE(clamped->IsDone(200));
        auto free = MakeSpline(kind);
        Fill(*free, times, 5);
        EXPECT_NE(free->GetCurrentValue(300), free->GetCurrentValue(200));
    }
}

// The keys are 50 apart and so is the close time, which gives the closing segment the same
// spacing. Only then must the uniform and non-uniform forms agree on a closed curve too.
TEST(CurveTest, NonUniformAndNURBSMatchUniform) {
    const float times[] = {0, 50, 100, 150, 200};
    for (int bt : {0, 1, 2}) {
        hxCurve_BSpline<hxVec3> uniform;
        hxCurve_NonUniformBSpline<hxVec3> nubs;
        hxCurve_NURBS<hxVec3> nurbs;
        for (Spline* c : {static_cast<Spline*>(&uniform), static_cast<Spline*>(&nubs), static_cast<Spline*>(&nurbs)}) {
            c->SetBoundaryType(bt);
            c->SetCloseTime(50);
            Fill(*c, times, 5);
        }
        for (float t = -20; t < 250; t += 7.5f) {
            EXPECT_VEC_NEAR(nubs.GetCurrentValue(t), uniform.GetCurrentValue(t), 1e-4f) << t;
            EXPECT_VEC_NEAR(nubs.GetCurrentFirstDerivative(t), uniform.GetCurrentFirstDerivative(t), 1e-5f) << t;
            EXPECT_VEC_NEAR(nubs.GetCurrentSecondDerivative(t), uniform.GetCurrentSecondDerivative(t), 1e-6f) << t;
            EXPECT_VEC_NEAR(nurbs.GetCurrentValue(t), nubs.GetCurrentValue(t), 1e-4f) << t;
            EXPECT_VEC_NEAR(nurbs.GetCurrentFirstDerivative(t), nubs.GetCurrentFirstDerivative(t), 1e-5f) << t;
            EXPECT_VEC_NEAR(nurbs.GetCurrentSecondDerivative(t), nubs.GetCurrentSecondDerivative(t), 1e-6f) << t;
        }
    }
}

// The weights run 1, 1.25, 1.5, 1.75, 2. Only their ratios count, because the weighted sum is
// divided by the sum of the weights: the factor 3 cancels, while raising key 2 from 1.5 to 6 draws
// the curve towards it.
TEST(CurveTest, NURBSWeights) {
    const float times[] = {0, 40, 100, 130, 200};
    hxCurve_NURBS<hxVec3> plain, scaled, pulled;
    for (int i = 0; i < 5; i++) {
        plain.AddValue(times[i], keysA[i], 1.0f + i * 0.25f);
        scaled.AddValue(times[i], keysA[i], 3.0f * (1.0f + i * 0.25f));
        pulled.AddValue(times[i], keysA[i], i == 2 ? 6.0f : 1.0f + i * 0.25f);
    }
    for (float t = 5; t < 200; t += 13) {
        EXPECT_VEC_NEAR(scaled.GetCurrentValue(t), plain.GetCurrentValue(t), 1e-4f);
        EXPECT_VEC_NEAR(scaled.GetCurrentFirstDerivative(t), plain.GetCurrentFirstDerivative(t), 1e-5f);
        EXPECT_VEC_NEAR(scaled.GetCurrentSecondDerivative(t), plain.GetCurrentSecondDerivative(t), 1e-6f);
    }
    EXPECT_LT((pulled.GetCurrentValue(100) - keysA[2]).Length(), (plain.GetCurrentValue(100) - keysA[2]).Length());
    // Removing a key must take its weight along, or the later keys would get their neighbours'
    // weights. What remains is 1, 1.5, 1.75, 2.
    plain.RemoveIndex(1);
    ASSERT_EQ(plain.keyWeights.Num(), 4);
    EXPECT_EQ(plain.keyWeights[0], 1.0f);
    EXPECT_EQ(plain.keyWeights[1], 1.5f);
    EXPECT_EQ(plain.keyWeights[3], 2.0f);
}

TEST(CurveTest, BasisWeightsSumToOne) {
    hxCurve_NonUniformBSpline<hxVec3> curve;
    const float times[] = {0, 10, 35, 40, 90, 100};
    for (float t : times) curve.AddValue(t, hxVec3::ZERO);
    float one[1];
    curve.BasisWeights(2, 1, 20, one);
    EXPECT_EQ(one[0], 1.0f);
    for (int order = 1; order <= 6; order++) {
        for (float t = 10.5f; t < 90; t += 3.3f) {
            float w[6];
            // b is the key before t: 20.4 lies between 10 and 35, the search gives 2, so b is 1.
            // The buffer w has room for the highest order, 6.
            int b = curve.KeyIndexForTime(t) - 1;
            curve.BasisWeights(b, order, t, w);
            float sum = 0;
            for (int j = 0; j < order; j++) sum += w[j];
            EXPECT_NEAR(sum, 1.0f, 1e-5f) << order << " " << t;
        }
    }
    hxCurve_BSpline<hxVec3> uniform;
    for (float t : times) uniform.AddValue(t, hxVec3::ZERO);
    // The order 1 weight leaves out the start of its span and includes the end: 0 at key 2, 1 at
    // key 3. This fits the key search, which returns the key itself on an exact hit, so a segment
    // ends at its key.
    EXPECT_EQ(uniform.BasisWeight(2, 1, uniform.ExtendedKeyTime(2)), 0.0f);
    EXPECT_EQ(uniform.BasisWeight(2, 1, uniform.ExtendedKeyTime(3)), 1.0f);
}

// Joining moves the first two keys of b. The first goes to the end point of a, (10, 0, 0). The
// second keeps its old distance from the first, 9 - 5 = 4, but along the end direction of a,
// giving (14, 0, 0). The third key stays.
TEST(CurveTest, MakeContinuousWith) {
    hxCurve_NonUniformBSpline<hxVec3> a;
    a.AddValue(0, hxVec3(0, 0, 0));
    a.AddValue(1, hxVec3(10, 0, 0));
    hxCurve_NURBS<hxVec3> b;
    b.AddValue(2, hxVec3(20, 5, 0));
    b.AddValue(3, hxVec3(20, 9, 0));
    b.AddValue(4, hxVec3(20, 20, 0));
    EXPECT_TRUE(a.MakeContinuousWith(&b));
    EXPECT_VEC_NEAR(b.keyValues[0], hxVec3(10, 0, 0), 1e-5f);
    EXPECT_VEC_NEAR(b.keyValues[1], hxVec3(14, 0, 0), 1e-4f);
    EXPECT_EQ(b.keyValues[2], hxVec3(20, 20, 0));
    EXPECT_EQ(b.keyTimes[0], 2.0f);

    hxCurve_CatmullRomSpline<hxVec3> cr;
    hxCurve_BSpline<hxVec3> bs;
    for (Spline* c : {static_cast<Spline*>(&cr), static_cast<Spline*>(&bs)}) {
        c->AddValue(0, hxVec3(1, 1, 1));
        c->AddValue(1, hxVec3(2, 2, 2));
        // The Catmull-Rom and uniform curves are refused both as target and as source, and a
        // refused join must leave the target's keys alone.
        EXPECT_FALSE(a.MakeContinuousWith(c));
        EXPECT_EQ(c->keyValues[0], hxVec3(1, 1, 1));
        EXPECT_FALSE(c->MakeContinuousWith(&b));
    }
    EXPECT_FALSE(a.MakeContinuousWith(nullptr));
    hxCurve_NonUniformBSpline<hxVec3> single;
    single.AddValue(0, hxVec3(1, 2, 3));
    EXPECT_FALSE(a.MakeContinuousWith(&single));  // needs two keys
    EXPECT_EQ(single.keyValues[0], hxVec3(1, 2, 3));
}

// No keys, one key, coincident keys and a zero close time: every answer is defined and finite.
TEST(CurveTest, DegenerateKeys) {
    for (int kind = 0; kind < 4; kind++) {
        for (int bt : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " boundary " << bt);
            auto curve = MakeSpline(kind);
            curve->SetBoundaryType(bt);
            EXPECT_EQ(curve->GetCurrentValue(5), hxVec3::ZERO);
            EXPECT_EQ(curve->GetCurrentFirstDerivative(5), hxVec3::ZERO);
            EXPECT_EQ(curve->GetCurrentSecondDerivative(5), hxVec3::ZERO);
            EXPECT_EQ(curve->ExtendedKeyTime(-3), 0.0f);
            // An empty curve must ignore a left-over cached index, as there is no key for it to
            // point at.
            curve->cachedIndex = 4;
            EXPECT_EQ(curve->KeyIndexForTime(1), 0);

            curve->AddValue(10, hxVec3(1, 2, 3));
            for (float t : {-5.0f, 10.0f, 50.0f}) {
                EXPECT_EQ(curve->GetCurrentValue(t), hxVec3(1, 2, 3));
                EXPECT_EQ(curve->GetCurrentFirstDerivative(t), hxVec3::ZERO);
            }
            // A single key gives no spacing to extend by, so the key before it falls at the same
            // time.
            if (bt != Spline::BOUNDARY_CLOSED) {
                EXPECT_EQ(curve->ExtendedKeyTime(-2), 10.0f);
            }

            // keys at equal times, and (closed) a zero-length wrap segment
            curve->AddValue(10, hxVec3(4, 0, 0));
            curve->AddValue(20, hxVec3(5, 1, 0));
            curve->AddValue(20, hxVec3(6, 2, 1));
            curve->AddValue(30, hxVec3(7, 2, 1));
            curve->SetCloseTime(0);
            // Steps of 2.5 land exactly on the doubled keys at 10 and 20, where dividing by the
            // zero interval would give infinity or NaN, and run on past the last key at 30.
            for (float t = 0; t <= 40; t += 2.5f) {
                EXPECT_TRUE(Finite(curve->GetCurrentValue(t))) << t;
                EXPECT_TRUE(Finite(curve->GetCurrentFirstDerivative(t))) << t;
                EXPECT_TRUE(Finite(curve->GetCurrentSecondDerivative(t))) << t;
            }
        }
    }
    hxCurve<hxVec3> empty;
    EXPECT_EQ(empty.GetCurrentValue(3), hxVec3::ZERO);
    EXPECT_TRUE(empty.IsDone(-100));
}

}  // namespace
