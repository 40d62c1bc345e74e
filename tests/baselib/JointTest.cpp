// Joint poses: matrix to quaternion conversion, and the generic processor's joint operations
// checked against the math library's quaternion conversions.
#include "baselib/geometry/Joint.h"

#include "baselib/math/Math.h"
#include "baselib/math/Matrix.h"
#include "baselib/simd/Simd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>

namespace {

// The rows are given in reading order and go in through the (row, column) accessor, so the tests
// don't depend on how hxJointMat lays out its floats.
hxJointMat MatFromRows(const float (&rows)[3][3], const hxVec3& t) {
    hxJointMat m;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            m(r, c) = rows[r][c];
        }
    }
    m.SetTranslation(t);
    return m;
}

// Scales four random components to length 1. C++ leaves the order in which the four arguments are
// evaluated open, so the quaternion a seed gives can differ between compilers; the tests should
// rely on its length, not on particular values.
hxQuat RandomUnitQuat(hxRandom& random) {
    hxQuat q(random.RandomFloatSigned(), random.RandomFloatSigned(), random.RandomFloatSigned(), random.RandomFloatSigned());
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return q * (1.0f / length);
}

// q and -q describe one rotation, so the sign of the dot product is dropped: for unit quaternions
// it is 1 for q and -1 for -q, and both pass. Both inputs must be of unit length, or the dot
// product says nothing about the angle between them.
void ExpectSameRotation(const hxQuat& a, const hxQuat& b, float epsilon) {
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, epsilon);
}

}  // namespace

TEST(JointTest, ToJointQuatFollowsTheTraceAndTheLargestDiagonal) {
    struct Case {
        float rows[3][3];
        hxQuat expected;
    };
    // The last matrix is a reflection, not a rotation, so its result is not of unit length: with x
    // chosen, t = 1 - 1 + 1 + 1 = 2, and x = 0.5 * sqrt(2) = 0.7071. It pins down which component
    // wins when all three diagonal entries are equal.
    const Case cases[] = {
        {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, hxQuat(0, 0, 0, 1)},       // trace 3
        {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, hxQuat(1, 0, 0, 0)},     // 180 about x
        {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, hxQuat(0, 0, 1, 0)},     // tie, then z
        {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, hxQuat(0.5f, 0.5f, 0.5f, 0.5f)},   // trace exactly 0
        {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, hxQuat(0.70710678f, 0, 0, 0)},   // equal diagonal picks x
    };
    for (const Case& c : cases) {
        hxJointQuat jq = MatFromRows(c.rows, hxVec3(4, 5, 6)).ToJointQuat();
        EXPECT_NEAR(jq.rotation.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(jq.rotation.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(jq.rotation.z, c.expected.z, 1e-6f);
        EXPECT_NEAR(jq.rotation.w, c.expected.w, 1e-6f);
        EXPECT_EQ(jq.translation, hxVec3(4, 5, 6));
    }
    const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    hxJointQuat exact = MatFromRows(identity, hxVec3(0, 0, 0)).ToJointQuat();
    EXPECT_EQ(exact.rotation, hxQuat(0, 0, 0, 1));   // t = 4, s = 0.25 exactly
}

TEST(JointTest, ConversionsAgreeWithTheQuaternionMatrixAndRoundTrip) {
    hxRandom random(1234);
    // 37 is not a multiple of 4 or 8, so a processor that handles joints in groups of that size
    // also has to get the remainder right.
    const int count = 37;
    std::unique_ptr<hxJointQuat[]> quats(new hxJointQuat[count]);
    std::unique_ptr<hxJointMat[]> mats(new hxJointMat[count]);
    std::unique_ptr<hxJointQuat[]> back(new hxJointQuat[count]);
    for (int i = 0; i < count; i++) {
        quats[i].rotation = RandomUnitQuat(random);
        // The index as z gives each joint a different translation, so results written to the wrong
        // slot show up.
        quats[i].translation.Set(random.RandomFloatSigned() * 10, random.RandomFloatSigned(), i);
    }
    activeSIMD->ConvertJointQuatsToJointMats(mats.get(), quats.get(), count);
    activeSIMD->ConvertJointMatsToJointQuats(back.get(), mats.get(), count);
    for (int i = 0; i < count; i++) {
        hxMat3 r = quats[i].rotation.ToMat3();
        for (int row = 0; row < 3; row++) {
            for (int column = 0; column < 3; column++) {
                // Exact equality holds only while both conversions do the same float operations;
                // regrouping the terms in one of them can break this without being wrong
                // mathematically.
                EXPECT_EQ(mats[i](row, column), r[column][row]);   // the transpose, bit for bit
            }
        }
        EXPECT_EQ(mats[i].GetTranslation(), quats[i].translation);
        ExpectSameRotation(back[i].rotation, quats[i].rotation, 1e-5f);
        // The way back may return -q. For a unit quaternion the trace is 4w² - 1, so |w| > 0.5
        // makes it positive and selects the branch that yields a positive w: w = -0.6 gives trace
        // 0.44 and comes back as +0.6. With a smaller |w| another component sets the sign, so w is
        // not checked.
        if (std::fabs(quats[i].rotation.w) > 0.5f) {
            EXPECT_GT(back[i].rotation.w, 0.0f);
        }
        EXPECT_EQ(back[i].translation, quats[i].translation);
    }
}

// The table of the joint matrix itself, on quaternions that are not of unit length: they are
// not normalised first, so the result is the same formula and no rotation.
TEST(JointTest, ConversionToMatricesUsesTheTableWithoutNormalising) {
    // In the first case 1 - 2x² = -1 on the diagonal; normalising first would give 0. In the
    // second, w occurs only in products with x, y or z, all 0, so its size has no effect and the
    // identity results.
    struct Case {
        hxQuat q;
        float rows[3][3];
    } cases[] = {
        {hxQuat(1, 0, 0, 1), {{1, 0, 0}, {0, -1, 2}, {0, -2, -1}}},
        {hxQuat(0, 0, 0, 2), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {hxQuat(0.5f, 1, 0, 0.5f), {{-1, 1, -1}, {1, 0.5f, 0.5f}, {1, -0.5f, -1.5f}}},
    };
    const int count = static_cast<int>(std::size(cases));
    std::unique_ptr<hxJointQuat[]> quats(new hxJointQuat[count]);
    std::unique_ptr<hxJointMat[]> mats(new hxJointMat[count]);
    for (int i = 0; i < count; i++) {
        quats[i].rotation = cases[i].q;
        quats[i].translation.Set(i, -1, 0.5f);
    }
    activeSIMD->ConvertJointQuatsToJointMats(mats.get(), quats.get(), count);
    for (int i = 0; i < count; i++) {
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) {
                // The inputs are small binary fractions, so every product and sum is exact and
                // needs no tolerance.
                EXPECT_EQ(mats[i](r, c), cases[i].rows[r][c]) << i << " " << r << c;
            }
        }
        EXPECT_EQ(mats[i].GetTranslation(), hxVec3(i, -1, 0.5f));
    }
}

TEST(JointTest, BlendJointsSlerpsTheListedJointsOnly) {
    hxRandom random(99);
    const int count = 6;
    std::unique_ptr<hxJointQuat[]> joints(new hxJointQuat[count]);
    std::unique_ptr<hxJointQuat[]> blend(new hxJointQuat[count]);
    for (int i = 0; i < count; i++) {
        joints[i].rotation = RandomUnitQuat(random);
        joints[i].translation.Set(i, 2 * i, 3 * i);
        // A marker in the field the blend has no use for, checked again after blending.
        joints[i].unused = 77.0f;
        blend[i].rotation = RandomUnitQuat(random);
        blend[i].translation.Set(-i, 1, 0.5f);
    }
    std::unique_ptr<hxJointQuat[]> start(new hxJointQuat[count]);
    std::memcpy(start.get(), joints.get(), sizeof(hxJointQuat) * count);

    std::unique_ptr<int[]> list(new int[3]{1, 4, 4});   // 4 twice: blended twice
    // At fraction 0 the joints must keep their exact bytes, so not even rounding from an
    // interpolation is allowed.
    activeSIMD->BlendJoints(joints.get(), blend.get(), 0.0f, list.get(), 3);
    EXPECT_EQ(0, std::memcmp(joints.get(), start.get(), sizeof(hxJointQuat) * count));

    // The second pass over joint 4 starts from the result of the first, so it covers 0.3 of the
    // remaining 0.7: 0.51 of the way in total.
    activeSIMD->BlendJoints(joints.get(), blend.get(), 0.3f, list.get(), 3);
    hxQuat once, twice;
    once.Slerp(start[4].rotation, blend[4].rotation, 0.3f);
    twice.Slerp(once, blend[4].rotation, 0.3f);
    EXPECT_EQ(joints[4].rotation, twice);
    hxVec3 t1;
    t1.Lerp(start[1].translation, blend[1].translation, 0.3f);
    EXPECT_EQ(joints[1].translation, t1);
    for (int i : {0, 2, 3, 5}) {
        EXPECT_EQ(0, std::memcmp(&joints[i], &start[i], sizeof(hxJointQuat)));
    }
    EXPECT_EQ(joints[4].unused, 77.0f);

    // The count of 2 limits the list to joints 1 and 4. At fraction 1 the target is reached
    // exactly, whatever the earlier blends left.
    activeSIMD->BlendJoints(joints.get(), blend.get(), 1.0f, list.get(), 2);
    EXPECT_EQ(joints[1].rotation, blend[1].rotation);
    EXPECT_EQ(joints[4].translation, blend[4].translation);

    // Toward the negated rotation: the same rotation, so it stays where it is.
    hxJointQuat self = start[2];
    hxJointQuat negated = self;
    negated.rotation = -self.rotation;
    int zero = 0;
    activeSIMD->BlendJoints(&self, &negated, 0.5f, &zero, 1);
    ExpectSameRotation(self.rotation, start[2].rotation, 1e-6f);
    // ExpectSameRotation ignores the sign, so this also checks that the result keeps the sign of
    // the starting quaternion.
    EXPECT_NEAR(self.rotation.x, start[2].rotation.x, 1e-6f);

    // The pose array as its own blend array changes nothing.
    std::memcpy(joints.get(), start.get(), sizeof(hxJointQuat) * count);
    activeSIMD->BlendJoints(joints.get(), joints.get(), 0.7f, list.get(), 3);
    EXPECT_EQ(0, std::memcmp(joints.get(), start.get(), sizeof(hxJointQuat) * count));
}

TEST(JointTest, HierarchyToModelSpaceAndBackIsTheIdentity) {
    hxRandom random(7);
    const int count = 9;
    // Each joint after the root has a parent with a lower index, so going upward through the array
    // reaches parents before children. The root names itself.
    std::unique_ptr<int[]> parents(new int[count]{0, 0, 1, 2, 1, 0, 5, 6, 6});
    std::unique_ptr<hxJointQuat[]> quats(new hxJointQuat[count]);
    for (int i = 0; i < count; i++) {
        quats[i].rotation = RandomUnitQuat(random);
        quats[i].translation.Set(random.RandomFloatSigned() * 5, random.RandomFloatSigned() * 5, random.RandomFloatSigned());
    }
    std::unique_ptr<hxJointMat[]> local(new hxJointMat[count]);
    activeSIMD->ConvertJointQuatsToJointMats(local.get(), quats.get(), count);
    std::unique_ptr<hxJointMat[]> model(new hxJointMat[count]);
    std::memcpy(model.get(), local.get(), sizeof(hxJointMat) * count);

    // Works in place with first and last both included. A joint needs its parent's matrix already
    // in model space; the root stays outside the range because its local matrix is its model
    // matrix.
    activeSIMD->TransformJoints(model.get(), parents.get(), 1, count - 1);
    // Independent check: chain the parents' point transforms for one point.
    const hxVec3 p(0.3f, -1.2f, 2.0f);
    for (int i = 1; i < count; i++) {
        hxVec3 expected = p;
        // Goes from the joint up to the root, applying the innermost transform first: for joint 3
        // that is local 3, 2, 1 and then, after the loop, 0.
        for (int j = i; j != 0; j = parents[j]) {
            expected = local[j] * expected;
        }
        expected = local[0] * expected;
        hxVec3 got = model[i] * p;
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(got[k], expected[k], 1e-4f) << i;
        }
    }
    // Undoing a joint needs its parent still in model space, so children have to be handled before
    // their parents, the reverse of the order above.
    activeSIMD->UntransformJoints(model.get(), parents.get(), 1, count - 1);
    for (int i = 0; i < count; i++) {
        for (int k = 0; k < 12; k++) {
            EXPECT_NEAR(model[i].mat[k], local[i].mat[k], 1e-5f) << i << " " << k;
        }
    }
    // first > last touches nothing.
    std::memcpy(model.get(), local.get(), sizeof(hxJointMat) * count);
    activeSIMD->TransformJoints(model.get(), parents.get(), 5, 4);
    activeSIMD->UntransformJoints(model.get(), parents.get(), 5, 4);
    EXPECT_EQ(0, std::memcmp(model.get(), local.get(), sizeof(hxJointMat) * count));
}

TEST(JointTest, MultiplyJointsAppliesTheSecondFactorFirst) {
    const int count = 3;
    std::unique_ptr<hxJointMat[]> a(new hxJointMat[count]);
    std::unique_ptr<hxJointMat[]> b(new hxJointMat[count]);
    std::unique_ptr<hxJointMat[]> out(new hxJointMat[count]);
    hxRandom random(3);
    for (int i = 0; i < count; i++) {
        a[i].SetRotation(RandomUnitQuat(random));
        a[i].SetTranslation(hxVec3(1, 2, 3));
        b[i].SetRotation(RandomUnitQuat(random));
        b[i].SetTranslation(hxVec3(-4, 0, i));
    }
    activeSIMD->MultiplyJoints(out.get(), a.get(), b.get(), count);
    const hxVec3 p(1, -2, 0.5f);
    for (int i = 0; i < count; i++) {
        // b acts on the point first, then a. Since both have rotations and translations, swapped
        // factors would give a different point.
        hxVec3 expected = a[i] * (b[i] * p);
        hxVec3 got = out[i] * p;
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(got[k], expected[k], 1e-5f);
        }
    }
    hxJointMat identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    std::unique_ptr<hxJointMat[]> ones(new hxJointMat[count]{identity, identity, identity});
    activeSIMD->MultiplyJoints(out.get(), ones.get(), b.get(), count);
    // The byte comparison is stricter than ==, as it also tells -0 from 0.
    EXPECT_EQ(0, std::memcmp(out.get(), b.get(), sizeof(hxJointMat) * count));
    // A count of 0 or less must neither write nor touch the null arrays. out still holds b from
    // the call before, so a stray product with a would show.
    activeSIMD->MultiplyJoints(out.get(), a.get(), b.get(), 0);
    activeSIMD->ConvertJointQuatsToJointMats(out.get(), nullptr, 0);
    activeSIMD->ConvertJointMatsToJointQuats(nullptr, out.get(), -1);
    EXPECT_EQ(0, std::memcmp(out.get(), b.get(), sizeof(hxJointMat) * count));
}
