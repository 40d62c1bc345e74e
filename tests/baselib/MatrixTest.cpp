// hxMat2 and hxMat3: inverses, determinants, conversions to angles, quaternions and
// rotations, inertia moves and rotations about axes, checked against Eigen.
#include "baselib/math/Angles.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Quat.h"
#include "baselib/math/Rotation.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Elements go over one by one because Eigen stores matrices by column by default while hxMat3
// stores them by row; copying the raw nine floats would yield the transpose.
Eigen::Matrix3f ToEigen(const hxMat3& m) {
    Eigen::Matrix3f e;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            e(r, c) = m[r][c];
        }
    }
    return e;
}

// A difference equal to eps still passes, so an eps of 0 asks for equal values, and a NaN in
// either matrix fails. The checks are non-fatal, so one run reports each element that is off.
void ExpectMatNear(const hxMat3& a, const Eigen::Matrix3f& b, float eps) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(a[r][c], b(r, c), eps) << "element " << r << "," << c;
        }
    }
}

void ExpectMatNear(const hxMat3& a, const hxMat3& b, float eps) { ExpectMatNear(a, ToEigen(b), eps); }

// Stricter than comparing values: 0.0 and -0.0 differ here. Used where a result must be untouched
// or come from the very same arithmetic.
bool SameBits(const hxMat3& a, const hxMat3& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

}  // namespace

TEST(MatrixTest, RecordsAreRowMajorFloats) {
    // Two matrices in one array let f[9], one past the first matrix, show that records are packed
    // with no padding: it must be the leading 1 of the identity.
    hxMat3 m[2] = {hxMat3(1, 2, 3, 4, 5, 6, 7, 8, 9), hxMat3::IDENTITY};
    const float* f = m[0].ToFloatPtr();
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(f[i], static_cast<float>(i + 1));
    }
    EXPECT_EQ(f[9], 1.0f);
    // Row 1, column 2 is float 1 * 3 + 2 = 5 of the record, which holds 6.
    EXPECT_EQ(m[0][1][2], 6.0f);
    // The identity as an orientation: forward x, left y, up z.
    EXPECT_EQ(hxMat3::IDENTITY[0], hxVec3(1, 0, 0));
    EXPECT_EQ(hxMat3::IDENTITY[1], hxVec3(0, 1, 0));
    EXPECT_EQ(hxMat3::IDENTITY[2], hxVec3(0, 0, 1));
    EXPECT_EQ(hxMat2::IDENTITY, hxMat2(1, 0, 0, 1));
    EXPECT_EQ(hxMat2::ZERO, hxMat2(0, 0, 0, 0));
}

TEST(MatrixTest, ProductsAgreeWithEigen) {
    hxMat3 a(1, 2, -3, 0.5f, 4, 2, -1, 0, 3), b(2, -1, 0, 3, 1, 5, 0.25f, 2, -2);
    ExpectMatNear(a * b, ToEigen(a) * ToEigen(b), 1e-5f);
    ExpectMatNear(a.Transpose(), ToEigen(a).transpose(), 0);
    hxVec3 v(1, -2, 0.5f);
    // Vectors are rows on the left of the matrix. The x result is 1 * 1 + (-2) * 0.5 + 0.5 * (-1)
    // = -0.5; a column vector on the right would give different numbers.
    Eigen::RowVector3f ev = Eigen::RowVector3f(1, -2, 0.5f) * ToEigen(a);
    hxVec3 r = v * a;
    EXPECT_FLOAT_EQ(r.x, ev(0));
    EXPECT_FLOAT_EQ(r.y, ev(1));
    EXPECT_FLOAT_EQ(r.z, ev(2));
    // The determinant is 12 - 7 - 12 = -7.
    EXPECT_NEAR(a.Determinant(), ToEigen(a).determinant(), 1e-5f);
    hxMat3 t = a;
    // The chained second call must act on t itself. If the first returned a copy, t would stay
    // transposed once and the bit comparison would fail. Swaps involve no rounding, so exact bits
    // are expected.
    t.TransposeSelf().TransposeSelf();
    EXPECT_TRUE(SameBits(t, a));
    hxMat2 m(1, 2, 3, 4), n(0, 1, -1, 2);
    // First row: 1 * 0 + 2 * (-1) = -2 and 1 * 1 + 2 * 2 = 5.
    EXPECT_EQ(m * n, hxMat2(-2, 5, -4, 11));
    EXPECT_EQ(hxVec2(1, 1) * m, hxVec2(4, 6));
}

TEST(MatrixTest, TwoByTwoInverse) {
    hxMat2 d(2, 0, 0, 4);
    EXPECT_TRUE(d.InverseSelf());
    EXPECT_EQ(d, hxMat2(0.5f, 0, 0, 0.25f));
    // The determinant is 1 * 4 - 2 * 2 = 0. A refused inverse returns false and must leave the
    // matrix as it was, so callers can go on using it.
    hxMat2 singular(1, 2, 2, 4);
    hxMat2 before = singular;
    EXPECT_FALSE(singular.InverseSelf());
    EXPECT_EQ(singular, before);
    EXPECT_FALSE(singular.InverseSelfQuick());
    hxMat2 g(3, 1, 2, 5), q = g;
    EXPECT_TRUE(g.InverseSelf());
    EXPECT_TRUE(q.InverseSelfQuick());
    // Exact equality: the quick form may not trade precision for speed on this input, whose
    // determinant is 13.
    EXPECT_EQ(g, q);
    hxMat2 p = g * hxMat2(3, 1, 2, 5);
    EXPECT_NEAR(p[0][0], 1, 1e-6f);
    EXPECT_NEAR(p[0][1], 0, 1e-6f);
    EXPECT_NEAR(p[1][1], 1, 1e-6f);
}

TEST(MatrixTest, ThreeByThreeInverse) {
    // fast is copied here, before Invert overwrites a in place; Eigen's reference inverse is
    // likewise taken first. As the determinant is -7, the singularity test has to look at its
    // magnitude and not at its sign.
    hxMat3 a(1, 2, -3, 0.5f, 4, 2, -1, 0, 3), fast = a;
    Eigen::Matrix3f inverse = ToEigen(a).inverse();
    EXPECT_TRUE(a.Invert());
    EXPECT_TRUE(fast.InvertFast());
    ExpectMatNear(a, inverse, 1e-6f);
    EXPECT_TRUE(SameBits(a, fast));

    // The threshold 1e-14 on the determinant.
    hxMat3 tiny(1e-5f, 0, 0, 0, 1e-5f, 0, 0, 0, 1e-5f);  // determinant 1e-15
    hxMat3 before = tiny;
    EXPECT_FALSE(tiny.Invert());
    EXPECT_TRUE(SameBits(tiny, before));
    EXPECT_FALSE(tiny.InvertFast());
    hxMat3 small(1e-5f, 0, 0, 0, 1e-4f, 0, 0, 0, 1e-4f);  // determinant 1e-13
    EXPECT_TRUE(small.Invert());
    // 1 / 1e-5 is 1e5, so the allowance of 1 is a relative error of 1e-5.
    EXPECT_NEAR(small[0][0], 1e5f, 1.0f);
}

TEST(MatrixTest, ToAnglesInvertsTheAxisMatrix) {
    // A pitch strictly between -90 and 90, with yaw and roll inside half a turn, has one triple
    // per orientation, so the same three angles must come back.
    hxAngles a = hxAngles(30, 45, 60).ToMat3().ToAngles();
    EXPECT_NEAR(a.pitch, 30, 1e-4f);
    EXPECT_NEAR(a.yaw, 45, 1e-4f);
    EXPECT_NEAR(a.roll, 60, 1e-4f);
    // Straight down: yaw absorbs the roll.
    hxAngles down = hxAngles(90, 30, 20).ToMat3().ToAngles();
    EXPECT_NEAR(down.pitch, 90, 1e-4f);
    // At pitch 90 yaw and roll turn about the same vertical line and only their difference counts:
    // 30 - 20 = 10. Roll is then reported as exactly 0.
    EXPECT_NEAR(down.yaw, 10, 1e-3f);
    EXPECT_EQ(down.roll, 0.0f);
    // A rounded unit row just past 1 stays a number.
    hxMat3 over = hxMat3::IDENTITY;
    // The literal rounds to the next float above 1. An inverse sine taken of it directly would be
    // NaN, so the conversion has to limit its input. A forward row pointing up means pitch -90.
    over[0] = hxVec3(0, 0, 1.0000001f);
    hxAngles up = over.ToAngles();
    EXPECT_FLOAT_EQ(up.pitch, -90.0f);
    EXPECT_FALSE(std::isnan(up.yaw) || std::isnan(up.roll));
}

TEST(MatrixTest, ToQuatAndRotation) {
    // A half turn about x has trace -1 and w = 0, so a formula that divides by w cannot serve
    // here. The components are in the order x, y, z, w.
    hxQuat q = hxMat3(1, 0, 0, 0, -1, 0, 0, 0, -1).ToQuat();
    EXPECT_EQ(q, hxQuat(1, 0, 0, 0));
    EXPECT_EQ(hxMat3::IDENTITY.ToQuat(), hxQuat(0, 0, 0, 1));
    // Every branch of the largest-diagonal pick.
    hxMat3 turns[] = {hxMat3(-1, 0, 0, 0, 1, 0, 0, 0, -1), hxMat3(-1, 0, 0, 0, -1, 0, 0, 0, 1),
                      hxAngles(10, 170, 5).ToMat3(), hxAngles(-80, 20, 175).ToMat3(),
                      hxAngles(0, 0, 179).ToMat3()};
    for (const hxMat3& m : turns) {
        // Matrices are compared, not quaternions, since q and -q stand for one orientation and
        // either may come out.
        ExpectMatNear(m.ToQuat().ToMat3(), m, 2e-6f);
        hxCQuat c = m.ToCompactQuat();
        ExpectMatNear(c.ToMat3(), m, 2e-5f);
    }

    hxRotation r = hxMat3::IDENTITY.ToRotation();
    // No turn has no axis of its own; z is what the conversion settles on, with angle 0 and the
    // cached matrix already marked valid.
    EXPECT_EQ(r.GetVec(), hxVec3(0, 0, 1));
    EXPECT_EQ(r.GetAngle(), 0.0f);
    EXPECT_EQ(r.GetOrigin(), hxVec3::ZERO);
    EXPECT_TRUE(r.IsAxisValid());
    EXPECT_EQ(r.ToMat3(), hxMat3::IDENTITY);

    hxMat3 m = hxAngles(20, -70, 33).ToMat3();
    hxRotation mr = m.ToRotation();
    EXPECT_TRUE(SameBits(mr.ToMat3(), m));  // the cache is the source matrix
    Eigen::AngleAxisf aa(ToEigen(m));
    // Our matrix is the conventional one; Eigen may pick the opposite axis and angle.
    float sign = (aa.axis().dot(Eigen::Vector3f(mr.GetVec().x, mr.GetVec().y, mr.GetVec().z)) > 0) ? 1.0f : -1.0f;
    EXPECT_NEAR(mr.GetAngle() * hxMath::DEG_TO_RAD, sign * aa.angle(), 1e-5f);
    // Angular velocity is axis times angle in radians. Flipping both axis and angle leaves the
    // product alone, so no sign correction is needed as it was for the angle.
    hxVec3 w = m.ToAngularVelocity();
    EXPECT_NEAR(w.x, aa.axis()(0) * aa.angle(), 1e-5f);
    EXPECT_NEAR(w.y, aa.axis()(1) * aa.angle(), 1e-5f);
    EXPECT_NEAR(w.z, aa.axis()(2) * aa.angle(), 1e-5f);
}

TEST(MatrixTest, RotationsAboutAxes) {
    hxMat3 m = hxMat3::IDENTITY;
    // The x row becomes (0, 1, 0): as a row vector, x turns towards y, the same as yaw 90.
    m.RotateAboutVector(hxVec3(0, 0, 1), 90);
    ExpectMatNear(m, hxAngles(0, 90, 0).ToMat3(), 1e-6f);
    ExpectMatNear(m, hxMat3(0, 1, 0, -1, 0, 0, 0, 0, 1), 1e-6f);
    hxMat3 n = hxMat3::IDENTITY;
    // Reversing the axis reverses the turn, which gives the transpose of the matrix above.
    n.RotateAboutVector(hxVec3(0, 0, -1), 90);
    ExpectMatNear(n, hxMat3(0, -1, 0, 1, 0, 0, 0, 0, 1), 1e-6f);

    // A general axis: the right-handed turn, which for row vectors is Eigen's matrix by -angle
    // transposed.
    hxVec3 axes[] = {hxVec3(1, 2, 3), hxVec3(-0.3f, 0.1f, 0.9f), hxVec3(0.5f, -0.5f, 0)};
    float angles[] = {30, -135, 200};
    for (hxVec3 axis : axes) {
        // axis is a copy, so the table keeps its raw vectors. Eigen's AngleAxis needs a unit axis.
        axis.Normalize();
        for (float angle : angles) {
            hxMat3 t = hxMat3::IDENTITY;
            t.RotateAboutVector(axis, angle);
            // Eigen builds a matrix for column vectors; its transpose applies the same turn to a
            // row vector on the left.
            Eigen::Matrix3f e = Eigen::AngleAxisf(angle * hxMath::DEG_TO_RAD, Eigen::Vector3f(axis.x, axis.y, axis.z))
                                    .toRotationMatrix()
                                    .transpose();
            ExpectMatNear(t, e, 2e-5f);
            // And hxRotation turns the other way about the same axis.
            ExpectMatNear(t, hxRotation(hxVec3::ZERO, axis, -angle).ToMat3(), 2e-5f);
        }
    }

    // An x axis a rounding short of unit length turns about x; no axis turns nothing (no NaN).
    hxMat3 nearX = hxMat3::IDENTITY, exactX = hxMat3::IDENTITY, none = hxMat3::IDENTITY;
    // With y and z both 0, anything that divides by the length of the y-z part would produce NaN,
    // although the axis is a valid one.
    nearX.RotateAboutVector(hxVec3(-0.99999994f, 0, 0), 40);
    exactX.RotateAboutVector(hxVec3(-1, 0, 0), 40);
    ExpectMatNear(nearX, exactX, 1e-6f);
    none.RotateAboutVector(hxVec3(0, 0, 0), 40);
    EXPECT_EQ(none, hxMat3::IDENTITY);

    hxMat3 world = hxMat3::IDENTITY, local = hxMat3::IDENTITY;
    world.RotateAroundWorldAxisIndex(0, 25);
    local.RotateAroundAxisIndex(0, 25);
    // The identity commutes with every turn, so world and local turns agree here. Over the general
    // orientation below, the side on which the turn is multiplied matters and they must differ.
    EXPECT_EQ(world, local);
    hxMat3 base = hxAngles(10, 40, 70).ToMat3();
    world = base;
    local = base;
    world.RotateAroundWorldAxisIndex(1, 25);
    local.RotateAroundAxisIndex(1, 25);
    EXPECT_NE(world, local);
    hxMat3 same = base;
    // Axis indexes outside 0 to 2 change nothing.
    same.RotateAroundWorldAxisIndex(3, 25).RotateAroundAxisIndex(-1, 25);
    EXPECT_TRUE(SameBits(same, base));
    // (1, 0, 0) times the z turn is (c, s, 0).
    hxMat3 z = hxMat3::IDENTITY;
    z.RotateAroundWorldAxisIndex(2, 30);
    hxVec3 v = hxVec3(1, 0, 0) * z;
    EXPECT_NEAR(v.x, std::cos(30 * hxMath::DEG_TO_RAD), 1e-7f);
    EXPECT_NEAR(v.y, std::sin(30 * hxMath::DEG_TO_RAD), 1e-7f);
}

TEST(MatrixTest, InertiaMovesAndRotations) {
    hxMat3 inertia(2, 0.1f, 0.2f, 0.1f, 3, 0.3f, 0.2f, 0.3f, 4);
    hxMat3 moved = inertia;
    // With no offset the two J terms cancel, and the result must equal the input to the bit.
    moved.TranslateInertiaSelf(5, hxVec3(1, 2, 3), hxVec3::ZERO);
    EXPECT_TRUE(SameBits(moved, inertia));
    EXPECT_TRUE(SameBits(inertia.RotateInertia(hxMat3::IDENTITY), inertia));

    // Parallel axis theorem: I(n) = I(c) + m (J(c) - J(n)), J(p) = |p|^2 I - p p^T.
    hxVec3 c(1, 2, 3), t(-0.5f, 1, 2);
    float mass = 5;
    // The explicit Matrix3f in the return forces evaluation. Returning the bare Eigen expression
    // would leave it referring to the local e after the lambda ends.
    auto J = [](const hxVec3& p) {
        Eigen::Vector3f e(p.x, p.y, p.z);
        return Eigen::Matrix3f(e.squaredNorm() * Eigen::Matrix3f::Identity() - e * e.transpose());
    };
    // Element (0, 0): c + t is (0.5, 3, 5), J(c) gives 14 - 1 = 13 and J(c + t) gives 34.25 - 0.25
    // = 34, so the result is 2 + 5 * (13 - 34) = -103.
    Eigen::Matrix3f expected = ToEigen(inertia) + mass * (J(c) - J(c + t));
    ExpectMatNear(inertia.TranslateInertia(mass, c, t), expected, 1e-4f);

    hxMat3 r = hxAngles(10, 20, 30).ToMat3();
    Eigen::Matrix3f er = ToEigen(r);
    ExpectMatNear(inertia.RotateInertia(r), er.transpose() * ToEigen(inertia) * er, 1e-5f);
    hxMat3 self = inertia;
    // The in-place form must not read elements it has already overwritten; matching the value form
    // to the bit shows that.
    self.RotateInertiaSelf(r);
    EXPECT_TRUE(SameBits(self, inertia.RotateInertia(r)));
}
