// Arc length of the spline families against Boost.Math's Gauss-Kronrod quadrature of the same
// speed, the Romberg table on constant speed, the inverse (time for a length) and retiming.
#include "baselib/math/CurveNURBS.h"

#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A gently winding path with evenly spaced keys, so that the speed is continuous across the
// keys (where a segment's end is evaluated) and Romberg of order 5 converges on each interval.
const hxVec3 pathKeys[] = {hxVec3(0, 0, 20), hxVec3(40, 19.327, 17.552), hxVec3(80, 29.563, 10.806),
                           hxVec3(120, 25.896, 1.415), hxVec3(160, 10.05, -8.323), hxVec3(200, -10.523, -16.023)};
const float pathTimes[] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
constexpr int PATH_KEYS = 6;

template <class C>
std::unique_ptr<hxCurve_Spline<hxVec3>> Path() {
    auto curve = std::make_unique<C>();
    for (int i = 0; i < PATH_KEYS; i++) curve->AddValue(pathTimes[i], pathKeys[i]);
    return curve;
}

std::unique_ptr<hxCurve_Spline<hxVec3>> NurbsPath() {
    auto curve = std::make_unique<hxCurve_NURBS<hxVec3>>();
    const float weights[] = {1.0f, 1.5f, 0.8f, 1.0f, 1.3f, 1.0f};
    for (int i = 0; i < PATH_KEYS; i++) curve->AddValue(pathTimes[i], pathKeys[i], weights[i]);
    return curve;
}

double OracleLength(const hxCurve_Spline<hxVec3>& curve, double t0, double t1) {
    auto speed = [&curve](double t) {
        const hxVec3 d = curve.GetCurrentFirstDerivative(static_cast<float>(t));
        return std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    };
    // The speed has kinks at the keys: each key interval is integrated on its own.
    double sum = 0.0;
    for (int i = 0; i + 1 < PATH_KEYS; i++) {
        const double a = std::max(t0, double(pathTimes[i]));
        const double b = std::min(t1, double(pathTimes[i + 1]));
        if (b > a) sum += boost::math::quadrature::gauss_kronrod<double, 15>::integrate(speed, a, b, 8, 1e-7);
    }
    return sum;
}

TEST(CurveArcLengthTest, SegmentLengthsAgreeWithGaussKronrod) {
    struct Case {
        const char* name;
        std::unique_ptr<hxCurve_Spline<hxVec3>> curve;
    } cases[] = {
        {"catmull-rom", Path<hxCurve_CatmullRomSpline<hxVec3>>()},
        {"b-spline", Path<hxCurve_BSpline<hxVec3>>()},
        {"non-uniform b-spline", Path<hxCurve_NonUniformBSpline<hxVec3>>()},
        {"nurbs", NurbsPath()},
    };
    for (const Case& c : cases) {
        // Romberg of order 5 is exact only on smooth pieces: measure key to key, as callers do.
        for (int i = 0; i + 1 < PATH_KEYS; i++) {
            SCOPED_TRACE(testing::Message() << c.name << " segment " << i);
            const double oracle = OracleLength(*c.curve, pathTimes[i], pathTimes[i + 1]);
            const double ours = c.curve->ArcLength(pathTimes[i], pathTimes[i + 1], 5);
            ASSERT_GT(oracle, 0.0);
            EXPECT_NEAR(ours / oracle, 1.0, 1e-4) << ours << " vs " << oracle;
        }
    }
}

TEST(CurveArcLengthTest, ConstantSpeedIsExactForEveryOrderAndOneRowIsTheTrapezoid) {
    // Two keys, free ends: the Catmull-Rom extension makes the segment a straight line at
    // constant speed 5 per unit time (3-4-0 over one second).
    hxCurve_CatmullRomSpline<hxVec3> line;
    line.AddValue(0.0f, hxVec3(0, 0, 0));
    line.AddValue(1.0f, hxVec3(3, 4, 0));
    for (int order = 1; order <= 7; order++) {
        EXPECT_NEAR(line.ArcLength(0.0f, 1.0f, order), 5.0f, 1e-5f) << order;
        EXPECT_NEAR(line.ArcLength(0.25f, 0.75f, order), 2.5f, 1e-5f) << order;
    }
    // One row is the trapezoid of the ends: on the curved path it differs from order 5.
    auto curve = Path<hxCurve_CatmullRomSpline<hxVec3>>();
    const float trapezoid =
        (curve->GetCurrentFirstDerivative(1.0f).Length() + curve->GetCurrentFirstDerivative(2.0f).Length()) * 0.5f;
    EXPECT_NEAR(curve->ArcLength(1.0f, 2.0f, 1), trapezoid, 1e-3f);
    EXPECT_NE(curve->ArcLength(1.0f, 2.0f, 1), curve->ArcLength(1.0f, 2.0f, 5));
}

// The low rows of the table are the closed rules over the curve's own derivative: trapezoid,
// Simpson and Boole. Spans that cross keys, run past the ends and wrap round a closed curve
// make the samples jump between key intervals in the order the table takes them.
TEST(CurveArcLengthTest, LowOrdersAreTheClosedRulesOnSpansAcrossKeysAndEnds) {
    auto freeEnds = Path<hxCurve_CatmullRomSpline<hxVec3>>();
    auto clamped = Path<hxCurve_CatmullRomSpline<hxVec3>>();
    clamped->SetBoundaryType(hxCurve_Spline<hxVec3>::BOUNDARY_CLAMPED);
    auto closed = Path<hxCurve_CatmullRomSpline<hxVec3>>();
    closed->SetBoundaryType(hxCurve_Spline<hxVec3>::BOUNDARY_CLOSED);
    closed->SetCloseTime(1.5f);
    // Uneven spacing and two keys at one time (a jump with no slope).
    auto uneven = std::make_unique<hxCurve_CatmullRomSpline<hxVec3>>();
    const float unevenTimes[] = {0.0f, 0.7f, 1.5f, 1.5f, 3.0f, 3.4f};
    for (int i = 0; i < PATH_KEYS; i++) uneven->AddValue(unevenTimes[i], pathKeys[i]);
    struct Case {
        const char* name;
        const hxCurve_Spline<hxVec3>* curve;
        float t0, t1;
    } cases[] = {
        {"free, over three keys", freeEnds.get(), 0.4f, 3.3f},
        {"free, before the first key", freeEnds.get(), -2.3f, 1.2f},
        {"free, past the last key", freeEnds.get(), 3.9f, 7.1f},
        {"clamped, both ends", clamped.get(), -1.1f, 6.3f},
        {"closed, round the join", closed.get(), 4.2f, 6.9f},
        {"closed, before the start", closed.get(), -1.6f, 0.9f},
        {"uneven, across the jump", uneven.get(), 0.3f, 2.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float h = c.t1 - c.t0;
        float f[5];
        for (int k = 0; k < 5; k++) f[k] = c.curve->GetCurrentFirstDerivative(c.t0 + 0.25f * k * h).Length();
        const float trapezoid = 0.5f * h * (f[0] + f[4]);
        const float simpson = h / 6.0f * (f[0] + 4.0f * f[2] + f[4]);
        const float boole = h / 90.0f * (7.0f * (f[0] + f[4]) + 32.0f * (f[1] + f[3]) + 12.0f * f[2]);
        const float expected[] = {trapezoid, simpson, boole};
        for (int order = 1; order <= 3; order++) {
            const float ours = c.curve->ArcLength(c.t0, c.t1, order);
            EXPECT_NEAR(ours, expected[order - 1], 2e-5f * std::fabs(expected[order - 1]) + 1e-5f) << order;
        }
    }
}

TEST(CurveArcLengthTest, TimeForArcLengthInvertsTheLengthAndHoldsTheEnds) {
    auto curve = Path<hxCurve_CatmullRomSpline<hxVec3>>();
    float total = 0.0f;
    for (int i = 0; i + 1 < PATH_KEYS; i++) total += curve->ArcLength(pathTimes[i], pathTimes[i + 1], 5);
    EXPECT_EQ(curve->TimeForArcLength(0.0f, 0.01f), 0.0f);
    EXPECT_EQ(curve->TimeForArcLength(-5.0f, 0.01f), 0.0f);
    EXPECT_EQ(curve->TimeForArcLength(total * 2.0f, 0.01f), 5.0f);
    for (float fraction : {0.1f, 0.37f, 0.5f, 0.83f, 0.99f}) {
        const float length = total * fraction;
        const float t = curve->TimeForArcLength(length, 0.01f);
        // The length back from that time, from the key of its segment.
        float before = 0.0f;
        int i = 0;
        while (i + 2 < PATH_KEYS && t > pathTimes[i + 1]) {
            before += curve->ArcLength(pathTimes[i], pathTimes[i + 1], 5);
            i++;
        }
        EXPECT_NEAR(before + curve->ArcLength(pathTimes[i], t, 5), length, 0.011f) << fraction;
    }
}

TEST(CurveArcLengthTest, TimeForArcLengthStopsWhereTheCurveStandsStill) {
    // All keys at one point: no length at all, so any positive length is past the end.
    hxCurve_CatmullRomSpline<hxVec3> still;
    for (float t : {0.0f, 1.0f, 2.0f}) still.AddValue(t, hxVec3(7, 7, 7));
    EXPECT_EQ(still.TimeForArcLength(1.0f, 0.0f), 2.0f);

    // The B-spline over keys that pause: its speed is 0 at the middle of the pause, where a
    // Newton step would divide by zero. The answer is finite and inside the curve.
    hxCurve_BSpline<hxVec3> pause;
    const hxVec3 points[] = {hxVec3(0, 0, 0), hxVec3(0, 0, 0), hxVec3(10, 0, 0), hxVec3(10, 0, 0),
                             hxVec3(10, 0, 0), hxVec3(20, 0, 0)};
    for (int i = 0; i < 6; i++) pause.AddValue(float(i), points[i]);
    float total = 0.0f;
    for (int i = 0; i < 5; i++) total += pause.ArcLength(float(i), float(i + 1), 5);
    for (float fraction : {0.2f, 0.5f, 0.55f, 0.7f}) {
        const float t = pause.TimeForArcLength(total * fraction, 0.0f);
        EXPECT_TRUE(std::isfinite(t)) << fraction;
        EXPECT_GE(t, 0.0f);
        EXPECT_LE(t, 5.0f);
    }
}

TEST(CurveArcLengthTest, RetimingSpreadsTimesByLengthAndKeepsAZeroLengthCurve) {
    auto curve = Path<hxCurve_CatmullRomSpline<hxVec3>>();
    float lengths[PATH_KEYS - 1];
    float total = 0.0f;
    for (int i = 0; i + 1 < PATH_KEYS; i++) {
        lengths[i] = curve->ArcLength(pathTimes[i], pathTimes[i + 1], 5);
        total += lengths[i];
    }
    curve->changed = false;
    curve->RetimeByArcLength(10.0f);
    EXPECT_TRUE(curve->changed);
    EXPECT_EQ(curve->keyTimes[0], 0.0f);
    EXPECT_EQ(curve->keyTimes[PATH_KEYS - 1], 10.0f);
    for (int i = 0; i + 2 < PATH_KEYS; i++) {
        EXPECT_NEAR(curve->keyTimes[i + 1] - curve->keyTimes[i], 10.0f * lengths[i] / total, 1e-4f) << i;
    }

    hxCurve_CatmullRomSpline<hxVec3> still;
    for (float t : {1.0f, 2.0f, 4.0f}) still.AddValue(t, hxVec3(3, 3, 3));
    still.changed = false;
    still.RetimeByArcLength(10.0f);
    EXPECT_EQ(still.keyTimes[0], 1.0f);
    EXPECT_EQ(still.keyTimes[1], 2.0f);
    EXPECT_EQ(still.keyTimes[2], 4.0f);
    EXPECT_FALSE(still.changed);
}

}  // namespace
