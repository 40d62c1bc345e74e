// hxAngles, hxQuat, hxCQuat and hxRotation: wrapping, the conversions between the
// orientation forms (against Eigen's rotations) and quaternion interpolation.
#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Matrix456.h"
#include "baselib/math/Quat.h"
#include "baselib/math/Rotation.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

void ExpectMatNear(const hxMat3& a, const hxMat3& b, float eps) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(a[r][c], b[r][c], eps) << "element " << r << "," << c;
        }
    }
}

// With eps 0 this asks for equal components, which the angular velocity sweep relies on.
void ExpectVecNear(const hxVec3& a, const hxVec3& b, float eps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// The axis matrix transposed is Rz(yaw) Ry(pitch) Rx(roll) in column-vector form.
hxMat3 EigenAxisMatrix(const hxAngles& a) {
    // Worked in double and narrowed only at the end, so the reference's own rounding stays far
    // below the tolerances used against it.
    Eigen::Matrix3d m = (Eigen::AngleAxisd(a.yaw * M_PI / 180, Eigen::Vector3d::UnitZ()) *
                         Eigen::AngleAxisd(a.pitch * M_PI / 180, Eigen::Vector3d::UnitY()) *
                         Eigen::AngleAxisd(a.roll * M_PI / 180, Eigen::Vector3d::UnitX()))
                            .toRotationMatrix()
                            .transpose();
    hxMat3 r;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            r[i][j] = static_cast<float>(m(i, j));
        }
    }
    return r;
}

}  // namespace

TEST(OrientationTest, WrapAngles) {
    hxAngles a(-90, 720, 359.99f);
    a.WrapTo360();
    EXPECT_EQ(a, hxAngles(270, 0, 359.99f));
    // Adding 360 to this value in float rounds to 360 itself, since floats just below 360 are
    // about 3e-5 apart. The wrap must still keep the result under 360.
    hxAngles tiny(-0.00001f, 0, 0);
    tiny.WrapTo360();
    EXPECT_GE(tiny.pitch, 0.0f);
    EXPECT_LT(tiny.pitch, 360.0f);
    hxAngles b(270, -190, 180);
    // The range is open at -180 and closed at 180: 270 becomes -90, -190 becomes 170 and 180
    // stays.
    EXPECT_EQ(b.WrapTo180(), hxAngles(-90, 170, 180));
    // Covers several turns both ways, with the third angle reaching about 6000 degrees, so a wrap
    // that adds or subtracts a single turn would fail.
    for (float f = -2000.0f; f < 2000.0f; f += 0.7f) {
        hxAngles w(f, -f, f * 3);
        w.WrapTo360();
        hxAngles h(f, -f, f * 3);
        h.WrapTo180();
        for (int i = 0; i < 3; i++) {
            EXPECT_GE(w[i], 0.0f);
            EXPECT_LT(w[i], 360.0f);
            EXPECT_GT(h[i], -180.0f);
            EXPECT_LE(h[i], 180.0f);
        }
    }
}

TEST(OrientationTest, AxisMatrixAndVectors) {
    EXPECT_EQ(hxAngles::ZERO.ToMat3(), hxMat3::IDENTITY);
    // Positive pitch looks down. The tolerance is needed because the float cosine of 90 degrees is
    // a tiny number, not 0.
    ExpectVecNear(hxAngles(90, 0, 0).ToMat3()[0], hxVec3(0, 0, -1), 1e-7f);
    hxVec3 forward, right, up;
    hxAngles(0, 90, 0).ToVectors(&forward, &right, &up);
    ExpectVecNear(forward, hxVec3(0, 1, 0), 1e-7f);
    // Matrix row 1 points left, here (-1, 0, 0), so ToVectors has to negate it to give right.
    ExpectVecNear(right, hxVec3(1, 0, 0), 1e-7f);
    ExpectVecNear(up, hxVec3(0, 0, 1), 1e-7f);
    hxVec3 onlyUp(9, 9, 9);
    // Null outputs are skipped. The starting nines show that the one requested vector really is
    // written.
    hxAngles(0, 90, 0).ToVectors(nullptr, nullptr, &onlyUp);
    ExpectVecNear(onlyUp, hxVec3(0, 0, 1), 1e-7f);

    // Includes pitch at both vertical limits and angles beyond a full turn.
    hxAngles cases[] = {hxAngles(30, 45, 60), hxAngles(-89, 200, -170), hxAngles(90, 30, 20),
                        hxAngles(-90, -400, 725), hxAngles(12, 0, 0)};
    for (const hxAngles& a : cases) {
        hxMat3 m = a.ToMat3();
        ExpectMatNear(m, EigenAxisMatrix(a), 2e-6f);
        // Exact equality: the forward shortcut must agree with row 0 without any rounding
        // difference.
        EXPECT_EQ(a.ToForward(), m[0]);
        // Equivalent to R(0, roll) R(1, pitch) R(2, yaw).
        hxMat3 r = hxMat3::IDENTITY;
        r.RotateAroundWorldAxisIndex(0, a.roll).RotateAroundWorldAxisIndex(1, a.pitch).RotateAroundWorldAxisIndex(2, a.yaw);
        ExpectMatNear(m, r, 2e-6f);
    }
}

TEST(OrientationTest, AngleShortcutsToRotationAndAngularVelocity) {
    hxRotation r = hxAngles(30, 0, 0).ToRotation();
    // The axis is negative because hxRotation turns the opposite way to the angles about the same
    // axis. A turn about a single axis must give that axis and the given angle without rounding,
    // and the matrix is not built yet.
    EXPECT_EQ(r.GetVec(), hxVec3(0, -1, 0));
    EXPECT_EQ(r.GetAngle(), 30.0f);
    EXPECT_FALSE(r.IsAxisValid());
    r = hxAngles(0, 0, 0).ToRotation();
    // With all angles 0 the result has the roll axis, not the z axis that the identity quaternion
    // gives.
    EXPECT_EQ(r.GetVec(), hxVec3(-1, 0, 0));
    EXPECT_EQ(r.GetAngle(), 0.0f);
    r = hxAngles(0, -75, 0).ToRotation();
    EXPECT_EQ(r.GetVec(), hxVec3(0, 0, -1));
    // A negative angle keeps its sign; the axis is not flipped instead.
    EXPECT_EQ(r.GetAngle(), -75.0f);
    r = hxAngles(0, 0, 15).ToRotation();
    EXPECT_EQ(r.GetVec(), hxVec3(-1, 0, 0));
    EXPECT_EQ(r.GetAngle(), 15.0f);

    hxVec3 w = hxAngles(0, 45, 0).ToAngularVelocity();
    EXPECT_EQ(w.x, 0.0f);
    EXPECT_EQ(w.y, 0.0f);
    // Axis (0, 0, -1) times 45 degrees in radians.
    EXPECT_FLOAT_EQ(w.z, -0.7853982f);
    EXPECT_FLOAT_EQ(hxAngles(10, 0, 0).ToAngularVelocity().y, -10 * hxMath::DEG_TO_RAD);
    EXPECT_FLOAT_EQ(hxAngles(0, 0, 10).ToAngularVelocity().x, -10 * hxMath::DEG_TO_RAD);
    EXPECT_EQ(hxAngles::ZERO.ToQuat(), hxQuat(0, 0, 0, 1));
}

// Angles -> matrix -> quaternion -> rotation -> matrix and angles, including straight up
// and down and angles beyond +-180.
TEST(OrientationTest, ConversionsAgreeOverASweep) {
    // Sixteen values for each angle make 4096 triples. Several of them name the same orientation,
    // so the checks below compare matrices and not angles or quaternions.
    const float values[] = {-540, -270, -180, -135, -90, -45, -1, 0, 0.5f, 30, 89.9f, 90, 135, 180, 270, 400};
    for (float pitch : values) {
        for (float yaw : values) {
            for (float roll : values) {
                hxAngles a(pitch, yaw, roll);
                hxMat3 m = a.ToMat3();
                SCOPED_TRACE(std::string(a.ToString(2)));

                hxQuat q = a.ToQuat();
                ExpectMatNear(q.ToMat3(), m, 4e-6f);
                ExpectMatNear(m.ToQuat().ToMat3(), m, 4e-6f);
                // Near a half turn w = sqrt(1 - |v|^2) carries the square root of the rounding.
                ExpectMatNear(q.ToCompactQuat().ToMat3(), m, 1.5e-3f);

                hxRotation r = a.ToRotation();
                ExpectMatNear(r.ToMat3(), m, 2e-5f);
                ExpectMatNear(q.ToRotation().ToMat3(), m, 2e-5f);
                hxRotation mr = m.ToRotation();
                // The rotation is rebuilt from its axis and angle on purpose: mr itself would hand
                // back the cached source matrix, and the comparison would prove nothing.
                ExpectMatNear(hxRotation(hxVec3::ZERO, mr.GetVec(), mr.GetAngle()).ToMat3(), m, 2e-5f);
                ExpectMatNear(r.ToQuat().ToMat3(), m, 2e-5f);

                // Back to angles: another triple of the same orientation.
                ExpectMatNear(m.ToAngles().ToMat3(), m, 2e-3f);
                // The tolerance is wide because pitch comes from a sine: near straight up or down,
                // an error of 1e-7 in the sine shifts the angle by about 4e-4 radians.
                ExpectMatNear(q.ToAngles().ToMat3(), m, 2e-3f);
                ExpectMatNear(r.ToAngles().ToMat3(), m, 2e-3f);

                // Angular velocity: the same turn from every form.
                hxVec3 wq = q.ToAngularVelocity();
                // The length of the angular velocity is the angle in radians. The axis given here
                // is not of unit length yet; SetVec replaces it below before the matrix is built.
                hxRotation fromW(hxVec3::ZERO, wq, wq.Length() * hxMath::RAD_TO_DEG);
                hxVec3 axis = wq;
                // Normalize returns the length from before. For turns under about 1e-3 radians the
                // direction is mostly rounding, so the comparison is skipped.
                if (axis.Normalize() > 1e-3f) {
                    fromW.SetVec(axis);
                    ExpectMatNear(fromW.ToMat3(), m, 2e-5f);
                }
                // No tolerance at all: the angles must give the same velocity as the rotation made
                // from them.
                ExpectVecNear(a.ToAngularVelocity(), r.ToAngularVelocity(), 0);
            }
        }
    }
}

TEST(OrientationTest, QuaternionConversions) {
    EXPECT_EQ(hxQuat(0, 0, 0, 1).ToMat3(), hxMat3::IDENTITY);
    // A yaw of +90 corresponds to a negative z component here, the same reversal as with the
    // rotation axes: rows (0, 1, 0) and (-1, 0, 0).
    ExpectMatNear(hxQuat(0, 0, -0.7071068f, 0.7071068f).ToMat3(), hxMat3(0, 1, 0, -1, 0, 0, 0, 0, 1), 1e-6f);
    ExpectMatNear(hxAngles(0, 90, 0).ToMat3(), hxQuat(0, 0, -0.7071068f, 0.7071068f).ToMat3(), 1e-6f);

    hxRotation r = hxQuat(0, 0, 0, 1).ToRotation();
    // A quaternion without a turn has no axis; z is returned with angle 0.
    EXPECT_EQ(r.GetVec(), hxVec3(0, 0, 1));
    EXPECT_EQ(r.GetAngle(), 0.0f);
    r = hxQuat(0, 0, 0.7071068f, 0.7071068f).ToRotation();
    EXPECT_EQ(r.GetVec(), hxVec3(0, 0, 1));  // snapped exactly
    EXPECT_NEAR(r.GetAngle(), 90.0f, 1e-4f);
    r = hxQuat(0, 0, 0, -1).ToRotation();
    // w = -1 is the same orientation as w = 1, but the angle is twice the arc cosine of w and
    // comes out as a full turn, not folded to 0.
    EXPECT_FLOAT_EQ(r.GetAngle(), 360.0f);

    ExpectVecNear(hxQuat(0, 0, 0.7071068f, 0.7071068f).ToAngularVelocity(), hxVec3(0, 0, 1.5707964f), 1e-6f);
    EXPECT_EQ(hxQuat(0, 0, 0, 1).ToAngularVelocity(), hxVec3::ZERO);

    // The compact form stores no w and rebuilds it as a non-negative root. A negative w therefore
    // needs all signs flipped first, which leaves the orientation the same: sqrt(1 - 0.01 - 0.04 -
    // 0.09) is about 0.927.
    hxCQuat c = hxQuat(0.1f, 0.2f, 0.3f, -0.927f).ToCompactQuat();
    EXPECT_EQ(c, hxCQuat(-0.1f, -0.2f, -0.3f));
    EXPECT_NEAR(c.ToQuat().w, 0.927f, 1e-3f);
    EXPECT_EQ(hxQuat(0.1f, 0.2f, 0.3f, 0.927f).ToCompactQuat(), hxCQuat(0.1f, 0.2f, 0.3f));
    // The squares add up to slightly more than 1, so the plain root for w would be taken of a
    // negative number and give NaN.
    hxCQuat over(0.6f, 0.8f, 0.001f);
    EXPECT_FALSE(std::isnan(over.ToQuat().w));
    EXPECT_GE(over.ToQuat().w, 0.0f);
}

TEST(OrientationTest, QuaternionSlerp) {
    hxQuat identity(0, 0, 0, 1), quarter(0, 0, 0.70710677f, 0.70710677f), r;
    r.Slerp(identity, quarter, 0.5f);
    EXPECT_NEAR(r.x, 0, 1e-6f);
    // Halfway through a 90 degree turn is 45 degrees; a quaternion holds half of that, so z =
    // sin(22.5) and w = cos(22.5).
    EXPECT_NEAR(r.z, 0.38268f, 1e-4f);
    EXPECT_NEAR(r.w, 0.92388f, 1e-4f);
    // Against Eigen's slerp over a range of pairs and fractions.
    hxAngles pairs[][2] = {{hxAngles(0, 0, 0), hxAngles(0, 90, 0)},
                           {hxAngles(10, 20, 30), hxAngles(-50, 170, 80)},
                           {hxAngles(80, -100, 0), hxAngles(-85, 120, 45)}};
    for (const auto& p : pairs) {
        hxQuat from = p[0].ToQuat(), to = p[1].ToQuat();
        // Eigen's constructor takes w first, unlike hxQuat.
        Eigen::Quaternionf ef(from.w, from.x, from.y, from.z), et(to.w, to.x, to.y, to.z);
        for (float t = 0.05f; t < 1.0f; t += 0.1f) {
            r.Slerp(from, to, t);
            Eigen::Quaternionf e = ef.slerp(t, et);
            // The two results may have opposite signs for the same orientation, so Eigen's is
            // brought to the same side before the components are compared.
            float sign = (e.w() * r.w + e.x() * r.x + e.y() * r.y + e.z() * r.z) < 0 ? -1.0f : 1.0f;
            EXPECT_NEAR(r.x, sign * e.x(), 2e-4f);
            EXPECT_NEAR(r.y, sign * e.y(), 2e-4f);
            EXPECT_NEAR(r.z, sign * e.z(), 2e-4f);
            EXPECT_NEAR(r.w, sign * e.w(), 2e-4f);
        }
    }
    // Opposite signs of one orientation: the flip makes them equal, linear towards -to.
    hxQuat minus(0, 0, 0, -1);
    for (float t = 0.1f; t < 1.0f; t += 0.2f) {
        r.Slerp(identity, minus, t);
        EXPECT_EQ(r, identity);
    }
    // Fractions outside 0 to 1 give the end points exactly and do not extrapolate.
    r.Slerp(identity, quarter, 1.5f);
    EXPECT_EQ(r, quarter);
    r.Slerp(identity, quarter, -1.0f);
    EXPECT_EQ(r, identity);
    r.Slerp(quarter, quarter, 0.3f);
    EXPECT_EQ(r, quarter);
    hxQuat self = identity;
    // Slerp returns the object it was called on and must cope with from being that same object.
    EXPECT_EQ(&self.Slerp(self, quarter, 1.0f), &self);  // the result may alias from
    EXPECT_EQ(self, quarter);
}

TEST(OrientationTest, QuaternionSlerpTakesTheTableRootAndTheShortPolynomials) {
    // Every scale comes from InvSqrt, the two-argument ATan16 and Sin16: the result agrees to the
    // bit with that composition, whatever the platform's own trigonometry gives.
    uint32_t seed = 12345u;
    auto next = [&seed] {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform.
        seed = seed * 1664525u + 1013904223u;
        // The 24 bits left after the shift fit a float exactly, so the division by 2^24 gives a
        // value from 0 up to but not including 1.
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 2000; i++) {
        hxAngles a(next() * 360.0f - 180.0f, next() * 360.0f - 180.0f, next() * 360.0f - 180.0f);
        hxAngles b(next() * 360.0f - 180.0f, next() * 360.0f - 180.0f, next() * 360.0f - 180.0f);
        const hxQuat from = a.ToQuat();
        const hxQuat to = b.ToQuat();
        const float t = next();
        // At t = 0 the start point is returned directly and the formula below does not apply.
        if (t <= 0.0f) continue;
        float cosom = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
        hxQuat target = to;
        // A negative dot product means the long way round. Negating one end keeps its orientation
        // and brings the angle between the two to at most 90 degrees.
        if (cosom < 0.0f) {
            cosom = -cosom;
            target = -to;
        }
        // Makes sure the pair is far enough apart for the spherical formula; for nearly equal ends
        // the sine it divides by goes to 0.
        ASSERT_GT(1.0f - cosom, 1e-6f);
        const float sinSqr = 1.0f - cosom * cosom;
        // Despite its name this holds one over the sine. Multiplying sinSqr by it gives the sine
        // itself, which ATan16 takes along with the cosine, so a single root serves both the angle
        // and the scales.
        const float sinom = hxMath::InvSqrt(sinSqr);
        const float omega = hxMath::ATan16(sinSqr * sinom, cosom);
        const float s0 = hxMath::Sin16((1.0f - t) * omega) * sinom;
        const float s1 = hxMath::Sin16(t * omega) * sinom;
        // The order of multiplications and additions is part of the check: another grouping could
        // round differently in the last bit.
        const hxQuat expected(s0 * from.x + s1 * target.x, s0 * from.y + s1 * target.y, s0 * from.z + s1 * target.z,
                              s0 * from.w + s1 * target.w);
        hxQuat r;
        r.Slerp(from, to, t);
        // Comparing bit patterns admits no rounding difference and also tells 0.0 from -0.0.
        ASSERT_EQ(std::bit_cast<uint32_t>(r.x), std::bit_cast<uint32_t>(expected.x)) << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(r.y), std::bit_cast<uint32_t>(expected.y)) << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(r.z), std::bit_cast<uint32_t>(expected.z)) << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(r.w), std::bit_cast<uint32_t>(expected.w)) << i;
    }
}

TEST(OrientationTest, RotationCacheAndWrapping) {
    hxRotation r(hxVec3(1, 2, 3), hxVec3(0, 0, 1), 90);
    EXPECT_FALSE(r.IsAxisValid());
    // The first call builds the matrix and marks it valid; later calls return the same stored
    // object. first is a reference into r and not a copy, so it is checked before the angle
    // changes.
    const hxMat3& first = r.ToMat3();
    EXPECT_TRUE(r.IsAxisValid());
    EXPECT_EQ(&first, &r.ToMat3());
    ExpectMatNear(first, hxMat3(0, -1, 0, 1, 0, 0, 0, 0, 1), 1e-6f);
    r.SetAngle(180);
    // A new angle makes the stored matrix stale, so it has to be rebuilt on the next call. The
    // origin plays no part in the matrix, and changing it keeps the cache.
    EXPECT_FALSE(r.IsAxisValid());
    ExpectMatNear(r.ToMat3(), hxMat3(-1, 0, 0, 0, -1, 0, 0, 0, 1), 1e-6f);
    r.SetOrigin(hxVec3::ZERO);
    EXPECT_TRUE(r.IsAxisValid());

    // One wrap gives angles above -180 and up to 180, the other from 0 up to but not including
    // 360. Hence -180 becomes 180 in both, while -90 becomes 270 only in the second.
    struct { float angle, to180, to360; } wraps[] = {
        {540, 180, 180}, {-190, 170, 170}, {-90, -90, 270}, {720, 0, 0}, {180, 180, 180}, {-180, 180, 180},
        {359.5f, -0.5f, 359.5f}, {1e-3f, 1e-3f, 1e-3f},
    };
    for (const auto& w : wraps) {
        hxRotation a(hxVec3::ZERO, hxVec3(1, 0, 0), w.angle), b = a;
        // Built before wrapping to show that the cache survives: removing whole turns leaves the
        // matrix the same.
        a.ToMat3();
        a.Normalize180();
        EXPECT_FLOAT_EQ(a.GetAngle(), w.to180) << w.angle;
        EXPECT_TRUE(a.IsAxisValid());
        b.Normalize360();
        EXPECT_FLOAT_EQ(b.GetAngle(), w.to360) << w.angle;
    }

    hxRotation q(hxVec3::ZERO, hxVec3(0, 0.6f, 0.8f), 50);
    // A quaternion holds half the angle: 25 of the 50 degrees, with the sine scaling the axis and
    // the cosine as w.
    hxQuat expected(0, 0.6f * std::sin(25 * hxMath::DEG_TO_RAD), 0.8f * std::sin(25 * hxMath::DEG_TO_RAD),
                    std::cos(25 * hxMath::DEG_TO_RAD));
    hxQuat got = q.ToQuat();
    EXPECT_FLOAT_EQ(got.y, expected.y);
    EXPECT_FLOAT_EQ(got.w, expected.w);
    ExpectVecNear(q.ToAngularVelocity(), hxVec3(0, 0.6f, 0.8f) * (50 * hxMath::DEG_TO_RAD), 1e-6f);
}

TEST(OrientationTest, TextForms) {
    EXPECT_STREQ(hxVec3(1, 0.5f, -2).ToString(2), "1 0.5 -2");
    // With no decimals 1.5 prints as 2. Trimming zeros must stop at the decimal point, or 10 and
    // 100 would lose digits.
    EXPECT_STREQ(hxVec3(1.5f, 10, 100).ToString(0), "2 10 100");
    EXPECT_STREQ(hxVec2(0.26f, 3).ToString(1), "0.3 3");
    EXPECT_STREQ(hxVec4::ONE.ToString(2), "1 1 1 1");
    EXPECT_STREQ(hxVec5(1, 2, 3, 4, 5).ToString(2), "1 2 3 4 5");
    EXPECT_STREQ(hxVec6::ZERO.ToString(3), "0 0 0 0 0 0");
    EXPECT_STREQ(hxAngles(90, -45.5f, 0).ToString(2), "90 -45.5 0");
    EXPECT_STREQ(hxQuat(0, 0, 0, 1).ToString(2), "0 0 0 1");
    EXPECT_STREQ(hxCQuat(0.125f, 0, 0).ToString(3), "0.125 0 0");
    EXPECT_STREQ(hxMat2::IDENTITY.ToString(0), "1 0 0 1");
    EXPECT_STREQ(hxMat3::IDENTITY.ToString(2), "1 0 0 0 1 0 0 0 1");
}

TEST(OrientationTest, HomogeneousFormsHoldTheTransposedRotation) {
    hxAngles a(20, 130, -40);
    hxMat3 m = a.ToMat3();
    hxMat4 forms[] = {m.ToMat4(), a.ToMat4(), a.ToQuat().ToMat4(), a.ToQuat().ToCompactQuat().ToMat4(),
                      a.ToRotation().ToMat4()};
    for (const hxMat4& f : forms) {
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) {
                // Row and column are swapped: hxMat4 holds the rotation for column vectors, while
                // hxMat3 holds it for row vectors.
                EXPECT_NEAR(f[r][c], m[c][r], 2e-5f);
            }
            EXPECT_EQ(f[r][3], 0.0f);
            EXPECT_EQ(f[3][r], 0.0f);
        }
        EXPECT_EQ(f[3][3], 1.0f);
    }
    hxMat4 exact = m.ToMat4();
    // The direct conversion only moves elements, so it must match exactly; the forms that pass
    // through angles or quaternions need the tolerance above.
    EXPECT_EQ(exact[0][1], m[1][0]);
    EXPECT_EQ(exact[2][0], m[0][2]);
}
