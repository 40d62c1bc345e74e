// hxInterpolate and wzSphericalInterpolate: values before, at, between and after their
// times, the cache, and the integer and quaternion forms.
#include "baselib/math/Angles.h"
#include "baselib/math/Interpolate.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

TEST(InterpolateTest, FloatValuesAcrossTheSpan) {
    hxInterpolate<float> fresh;
    EXPECT_EQ(fresh.ValueAt(0.0f), 0.0f);  // all fields 0 before Init
    hxInterpolate<float> f;
    f.Init(100, 50, 2, 4);
    EXPECT_EQ(f.currentTime, 99.0f);
    EXPECT_EQ(f.currentValue, 2.0f);
    struct { float t, v; } cases[] = {{90, 2}, {100, 2}, {112.5f, 2.5f}, {125, 3}, {150, 4}, {1000, 4}, {99, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(f.ValueAt(c.t), c.v) << c.t;
        EXPECT_EQ(f.currentTime, c.t);
    }
    EXPECT_EQ(f.DeltaValue(125, 125), 0.0f);
    EXPECT_EQ(f.DeltaValue(100, 150), 2.0f);
    EXPECT_EQ(f.DeltaValue(150, 125), -1.0f);

    // Zero duration: the end from the first moment after the start, no division.
    hxInterpolate<float> step;
    step.Init(10, 0, 1, 5);
    EXPECT_EQ(step.ValueAt(10), 1.0f);
    EXPECT_EQ(step.ValueAt(10.001f), 5.0f);
}

TEST(InterpolateTest, CachedValueForTheSameTime) {
    hxInterpolate<float> f;
    f.Init(0, 10, 0, 10);
    EXPECT_EQ(f.ValueAt(5), 5.0f);
    f.endValue = 100;  // changed directly, without Init
    EXPECT_EQ(f.ValueAt(5), 5.0f);   // the stale cached value
    EXPECT_FLOAT_EQ(f.ValueAt(6), 60.0f);  // a new time recomputes
    EXPECT_TRUE(std::isnan(f.ValueAt(std::nanf(""))));
    EXPECT_TRUE(std::isnan(f.ValueAt(std::nanf(""))));  // a NaN never equals: recomputed
}

TEST(InterpolateTest, IntegerValuesTruncateTowardZero) {
    hxInterpolate<int> up;
    up.Init(0, 4, 0, 10);
    EXPECT_EQ(up.ValueAt(1), 2);
    EXPECT_EQ(up.ValueAt(-1), 0);
    EXPECT_EQ(up.ValueAt(4), 10);
    hxInterpolate<int> down;
    down.Init(0, 4, 0, -10);
    EXPECT_EQ(down.ValueAt(1), -2);
    EXPECT_EQ(down.DeltaValue(0, 4), -10);
    EXPECT_EQ(down.DeltaValue(2, 2), 0);

    // The full range: float rounding of the sum would leave the int range, and the
    // difference of the ends overflows 32 bits; both stay defined.
    hxInterpolate<int> wide;
    wide.Init(0, 1, INT_MIN, INT_MAX);
    for (float t = 0.0f; t <= 1.0f; t += 1.0f / 64) {
        int v = wide.ValueAt(t);
        EXPECT_GE(v, INT_MIN);
        EXPECT_LE(v, INT_MAX);
    }
    EXPECT_EQ(wide.ValueAt(0.9999999f), 2147483136);
    EXPECT_EQ(wide.ValueAt(0.5f), 0);
    EXPECT_EQ(wide.DeltaValue(0, 1), -1);  // wraps: INT_MAX - INT_MIN
    EXPECT_EQ(wide.ValueAt(std::nanf("")), INT_MIN);  // the start value
    // The start itself rounds to 2^31 as a float.
    hxInterpolate<int> top;
    top.Init(0, 1, INT_MAX - 1, INT_MAX);
    EXPECT_EQ(top.ValueAt(0.5f), INT_MAX);
    top.Init(0, 1, INT_MIN, INT_MIN + 1);
    EXPECT_EQ(top.ValueAt(0.5f), INT_MIN);
}

TEST(InterpolateTest, QuaternionsComponentWise) {
    hxInterpolate<hxQuat> q;
    hxQuat a(0, 0, 0, 1), b(0, 0, 1, 0);
    q.Init(0, 2, a, b);
    EXPECT_EQ(q.ValueAt(1), hxQuat(0, 0, 0.5f, 0.5f));  // not normalised
    EXPECT_EQ(q.ValueAt(-5), a);
    EXPECT_EQ(q.ValueAt(5), b);
    EXPECT_EQ(q.DeltaValue(0, 2), hxQuat(0, 0, 1, -1));
}

namespace {

float Square(float f) { return f * f; }

}  // namespace

TEST(InterpolateTest, SphericalInterpolationThroughTheShape) {
    wzSphericalInterpolate s;
    hxQuat from = hxAngles(0, 0, 0).ToQuat(), to = hxAngles(0, 90, 0).ToQuat();
    s.Init(100, 100, from, to);
    s.shapeFunc = Square;
    hxQuat expected;
    expected.Slerp(from, to, 0.25f);
    EXPECT_EQ(s.ValueAt(150), expected);  // fraction 0.5 shaped to 0.25
    EXPECT_EQ(s.ValueAt(50), expected);   // the unclamped fraction -0.5 also shapes to 0.25
    EXPECT_EQ(s.ValueAt(200), to);
    EXPECT_EQ(s.ValueAt(300), to);        // shaped 4: past the end
    hxInterpolate<hxQuat>& base = s;
    EXPECT_EQ(base.ValueAt(150), expected);  // the override through the base
    hxQuat d = s.DeltaValue(100, 200);
    EXPECT_EQ(d, to - from);

    wzSphericalInterpolate zero;
    zero.Init(10, 0, from, to);
    EXPECT_EQ(zero.ValueAt(9), from);   // the time Init cached: the start value
    EXPECT_EQ(zero.ValueAt(0), to);     // any new time: the end
    EXPECT_EQ(zero.ValueAt(1e6f), to);

    wzSphericalInterpolate unshaped;
    unshaped.Init(0, 10, from, to);
    expected.Slerp(from, to, 0.5f);
    EXPECT_EQ(unshaped.ValueAt(5), expected);
}
