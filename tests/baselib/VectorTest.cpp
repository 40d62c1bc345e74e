// hxVec2 .. hxVec6: layout, arithmetic, normalisation, snapping and hxVec3's direction
// conversions, checked against closed forms.
#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace {

// The tolerance is absolute and applied to each component on its own. EXPECT_NEAR does not stop
// the test, so one call can report all three components.
void ExpectVecNear(const hxVec3& a, const hxVec3& b, float eps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

TEST(VectorTest, LayoutIsPlainFloats) {
    // Trivial default construction means a plain "hxVec3 r;" holds indeterminate values, so the
    // tests below write such a vector before they read it.
    static_assert(std::is_trivially_copyable_v<hxVec3> && std::is_trivially_default_constructible_v<hxVec3>);
    hxVec3 points[2] = {hxVec3(1, 2, 3), hxVec3(4, 5, 6)};
    // Reading six floats through the first element's pointer works only if there is no padding
    // inside a vector or between array neighbours.
    const float* f = points[0].ToFloatPtr();
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(f[i], static_cast<float>(i + 1));
    }
    hxVec5 w(hxVec3(1, 2, 3));
    EXPECT_EQ(w, hxVec5(1, 2, 3, 0, 0));
    EXPECT_EQ(w.ToVec3(), hxVec3(1, 2, 3));
    EXPECT_EQ(hxVec6::INFINITE[5], hxMath::INFINITE);
    EXPECT_EQ(hxVec4::ONE, hxVec4(1, 1, 1, 1));
    EXPECT_EQ(hxVec3::ZERO, hxVec3(0, 0, 0));
}

TEST(VectorTest, Arithmetic) {
    hxVec3 a(1, 2, 3), b(4, -5, 6);
    EXPECT_EQ(a + b, hxVec3(5, -3, 9));
    EXPECT_EQ(a - b, hxVec3(-3, 7, -3));
    EXPECT_EQ(-a, hxVec3(-1, -2, -3));
    EXPECT_EQ(a * 2.0f, hxVec3(2, 4, 6));
    EXPECT_EQ(2.0f * a, hxVec3(2, 4, 6));
    EXPECT_EQ(a / 2.0f, hxVec3(0.5f, 1, 1.5f));
    // Between two vectors, * is the dot product, here 12. Small integers are exact in float, so
    // these checks can use EXPECT_EQ.
    EXPECT_EQ(a * b, 4.0f - 10.0f + 18.0f);
    EXPECT_EQ(a.Cross(b), hxVec3(2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4));
    // The cross product is (27, 6, -13), so the dot with a is 27 + 12 - 39, exactly zero.
    EXPECT_EQ(a.Cross(b) * a, 0.0f);
    EXPECT_EQ(a.LengthSqr(), 14.0f);
    EXPECT_FLOAT_EQ(a.Length(), std::sqrt(14.0f));
    hxVec4 c(1, 2, 3, 4);
    c += hxVec4::ONE;
    EXPECT_EQ(c, hxVec4(2, 3, 4, 5));
    EXPECT_EQ(c * hxVec4::ONE, 14.0f);
    hxVec6 v(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(v * v, 91.0f);
    EXPECT_EQ((v - v), hxVec6::ZERO);
    hxVec2 r(3, 4);
    EXPECT_EQ(r * r, 25.0f);
}

TEST(VectorTest, NormalizeAndSnap) {
    hxVec3 v(3, 0, 4);
    // Normalize scales in place and returns the length from before scaling, here 5.
    EXPECT_NEAR(v.Normalize(), 5.0f, 1e-6f);
    ExpectVecNear(v, hxVec3(0.6f, 0, 0.8f), 1e-7f);
    hxVec3 zero(0, 0, 0);
    // A zero vector must come back untouched with length 0, not as NaNs from a division by zero.
    EXPECT_EQ(zero.Normalize(), 0.0f);
    EXPECT_EQ(zero, hxVec3::ZERO);

    // A vector with a single non-zero component snaps to the unit axis of its sign whatever its
    // length, tiny components are dropped, and a real diagonal stays. The zero vector ends up as
    // -z.
    struct { hxVec3 in, out; } snaps[] = {
        {hxVec3(0, 0.99999994f, 0), hxVec3(0, 1, 0)},
        {hxVec3(1, 1e-8f, 0), hxVec3(1, 0, 0)},
        {hxVec3(0.6f, 0.8f, 0), hxVec3(0.6f, 0.8f, 0)},
        {hxVec3(-0.3f, 0, 0), hxVec3(-1, 0, 0)},
        {hxVec3(0, 0, 0.2f), hxVec3(0, 0, 1)},
        {hxVec3(0, 0, 0), hxVec3(0, 0, -1)},
        {hxVec3(1e-9f, -1, 1e-9f), hxVec3(0, -1, 0)},
        {hxVec3(1e-9f, 1e-9f, -1), hxVec3(0, 0, -1)},
    };
    for (const auto& s : snaps) {
        hxVec3 t = s.in;
        t.SnapToAxis();
        EXPECT_EQ(t, s.out) << s.in.x << " " << s.in.y << " " << s.in.z;
    }

    // The return value tells whether anything was altered, so an already exact axis and a true
    // diagonal must both give false.
    struct { hxVec3 in, out; bool changed; } fixes[] = {
        {hxVec3(0, 0, 0.5f), hxVec3(0, 0, 1), true},
        {hxVec3(0, -0.5f, 0), hxVec3(0, -1, 0), true},
        {hxVec3(0, 0, 1), hxVec3(0, 0, 1), false},
        {hxVec3(1, 0.001f, 0), hxVec3(1, 0, 0), true},
        {hxVec3(0.6f, 0.8f, 0), hxVec3(0.6f, 0.8f, 0), false},
    };
    for (const auto& f : fixes) {
        hxVec3 t = f.in;
        EXPECT_EQ(t.FixDegenerateNormal(), f.changed);
        EXPECT_EQ(t, f.out);
    }
}

TEST(VectorTest, YawPitchAndAngles) {
    EXPECT_EQ(hxVec3(0, 0, 5).ToYaw(), 0.0f);
    // Yaw is kept in 0 to 360, so -y reads 270 and not -90. A vertical vector has no heading and
    // gets 0.
    EXPECT_FLOAT_EQ(hxVec3(0, -1, 0).ToYaw(), 270.0f);
    EXPECT_FLOAT_EQ(hxVec3(-1, 0, 0).ToYaw(), 180.0f);
    EXPECT_EQ(hxVec3(0, 0, 1).ToPitch(), 90.0f);
    EXPECT_EQ(hxVec3(0, 0, -1).ToPitch(), 270.0f);
    EXPECT_FLOAT_EQ(hxVec3(1, 0, 1).ToPitch(), 45.0f);
    EXPECT_FLOAT_EQ(hxVec3(1, 0, -1).ToPitch(), 315.0f);

    // The pitch here is the negated ToPitch value and is not wrapped again: straight down is 270
    // there and -270 here, not 90.
    struct { hxVec3 v; hxAngles a; } cases[] = {
        {hxVec3(0, 0, 1), hxAngles(-90, 0, 0)},
        {hxVec3(0, 0, -1), hxAngles(-270, 0, 0)},
        {hxVec3(1, 0, -1), hxAngles(-315, 0, 0)},
        {hxVec3(1, 1, 1), hxAngles(-35.264389f, 45, 0)},
        {hxVec3(0, -2, 0), hxAngles(0, 270, 0)},
    };
    for (const auto& c : cases) {
        hxAngles a = c.v.ToAngles();
        EXPECT_NEAR(a.pitch, c.a.pitch, 1e-4f);
        EXPECT_NEAR(a.yaw, c.a.yaw, 1e-4f);
        EXPECT_EQ(a.roll, 0.0f);
        hxAngles r = c.v.ToAnglesRadians();
        EXPECT_NEAR(r.pitch, c.a.pitch * hxMath::DEG_TO_RAD, 1e-6f);
        EXPECT_NEAR(r.yaw, c.a.yaw * hxMath::DEG_TO_RAD, 1e-6f);
        hxVec3 polar = c.v.ToPolar();
        EXPECT_FLOAT_EQ(polar.x, c.v.Length());
        // Polar holds length, yaw and pitch in that order, in degrees. Exact equality requires the
        // same angles as ToAngles, bit for bit.
        EXPECT_EQ(polar.y, a.yaw);
        EXPECT_EQ(polar.z, a.pitch);
    }
    EXPECT_FLOAT_EQ(hxVec3(0, 0, -1).ToAnglesRadians().pitch, -4.712389f);
}

TEST(VectorTest, AxisMatrixOfADirection) {
    hxMat3 up = hxVec3(0, 0, 1).ToMat3();
    EXPECT_EQ(up[0], hxVec3(0, 0, 1));
    EXPECT_EQ(up[1], hxVec3(1, 0, 0));
    EXPECT_EQ(up[2], hxVec3(0, 1, 0));
    EXPECT_EQ(hxVec3(1, 0, 0).ToMat3(), hxMat3::IDENTITY);

    // Unit directions give orthonormal right-handed frames, for every axis row.
    hxVec3 dirs[] = {hxVec3(1, 2, 3), hxVec3(-4, 0.5f, -1), hxVec3(0, 0, -1), hxVec3(0.3f, -0.2f, 0)};
    for (hxVec3 d : dirs) {
        // The loop variable is a copy, so the table keeps its raw lengths. Without this step the
        // unit-length checks on the rows would fail.
        d.Normalize();
        for (int axis = 0; axis < 3; axis++) {
            hxMat3 m = d.ToMat3WithAxis(axis);
            EXPECT_EQ(m[axis], d);
            for (int i = 0; i < 3; i++) {
                EXPECT_NEAR(m[i].LengthSqr(), 1.0f, 1e-6f);
                EXPECT_NEAR(m[i] * m[(i + 1) % 3], 0.0f, 1e-6f);
            }
            // A mirrored frame would pass the length and dot checks too; only the sign of the
            // determinant tells it apart.
            EXPECT_NEAR(m.Determinant(), 1.0f, 1e-5f);
        }
        EXPECT_EQ(d.ToMat3WithAxis(0), d.ToMat3());
        hxMat3 out;
        EXPECT_EQ(&d.ToMat3(out), &out);
        EXPECT_EQ(out, d.ToMat3());
    }
}

TEST(VectorTest, Interpolation) {
    hxVec3 a(1, 2, 3), b(5, 6, 7.3f);
    hxVec3 r;
    r.Lerp(a, b, 1.0f);
    EXPECT_EQ(r, b);
    // The fraction is clamped: unclamped, -3 would extrapolate x to 1 - 3 * 4 = -11.
    r.Lerp(a, b, -3.0f);
    EXPECT_EQ(r, a);
    r.Lerp(a, b, 0.25f);
    EXPECT_EQ(r, a + 0.25f * (b - a));
    r = a;
    r.Lerp(r, b, 0.5f);  // may alias the first argument
    EXPECT_EQ(r, a + 0.5f * (b - a));
    hxVec2 r2;
    r2.Lerp(hxVec2(0, 0), hxVec2(2, 4), 0.5f);
    EXPECT_EQ(r2, hxVec2(1, 2));
    hxVec5 r5;
    r5.Lerp(hxVec5::ZERO, hxVec5(1, 2, 3, 4, 5), 2.0f);
    EXPECT_EQ(r5, hxVec5(1, 2, 3, 4, 5));

    hxVec3 x(1, 0, 0), y(0, 1, 0);
    // Halfway along the arc is 45 degrees, so both components are cos 45. A straight blend would
    // give (0.5, 0.5, 0), which is shorter than unit length.
    r.SLerp(x, y, 0.5f);
    ExpectVecNear(r, hxVec3(0.70710677f, 0.70710677f, 0), 1e-6f);
    // 0.125 is exact in binary, so t reaches 1.0 without drift and the end point is tested too.
    for (float t = 0.0f; t <= 1.0f; t += 0.125f) {
        r.SLerp(x, y, t);
        ExpectVecNear(r, hxVec3(std::cos(t * hxMath::HALF_PI), std::sin(t * hxMath::HALF_PI), 0), 1e-6f);
        // Equal inputs span a zero angle, where dividing by its sine would yield NaN.
        r.SLerp(y, y, t);
        ExpectVecNear(r, y, 1e-6f);
    }
    r.SLerp(x, y, 2.0f);
    EXPECT_EQ(r, y);
}

TEST(VectorTest, ProjectOntoSphere) {
    // Inside the knee the z is sqrt(r^2 - len), outside r^2 / (2 sqrt(len)).
    hxVec3 p(0.3f, 0.4f, 0);
    p.ProjectSelfOntoSphere(2.0f);
    // The len in the formula is the plain xy length, 0.5, not its square 0.25, so z is sqrt(3.5),
    // about 1.871.
    EXPECT_NEAR(p.z, std::sqrt(4.0f - 0.5f), 1e-6f);
    hxVec3 q(3, 4, 0);
    q.ProjectSelfOntoSphere(2.0f);
    // Here len is 5, beyond the knee, so z follows the falling curve and is about 0.894.
    EXPECT_NEAR(q.z, 4.0f / (2.0f * std::sqrt(5.0f)), 1e-6f);
    EXPECT_EQ(q.x, 3.0f);
}
