// The animator without anims: the frame built from the rest pose and the joint modifiers, the
// skeleton's queries, and the restore check of saved modifiers.
#include "matchmod/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "tests/matchmod/GameFixture.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/support/TestRenderModel.h"

class AnimatorTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // root - arm - hand, and a second child of the root.
        model.jointNames = {"root", "arm", "hand", "leg"};
        model.jointParents = {-1, 0, 1, 0};
        animator.SetModel(&model);
        animator.SetJointTransform(1, hxVec3(0, 5, 0), hxMat3::IDENTITY);
    }
    hxTestRenderModel model;
    hxAnimator animator;
};

TEST_F(AnimatorTest, TheSkeletonAnswersChildrenAndLocalTransforms) {
    const struct {
        int joint;
        int child;
    } cases[] = {{0, 1}, {1, 2}, {2, 2}, {3, 3}, {-1, -1}, {9, 9}};
    for (const auto& c : cases) EXPECT_EQ(animator.FirstChildJoint(c.joint), c.child) << c.joint;
    animator.SetJointTransform(2, hxVec3(0, 8, 0), hxMat3::IDENTITY);
    hxVec3 offset;
    hxMat3 axis;
    ASSERT_TRUE(animator.JointLocalTransformAt(2, 0, offset, axis));
    EXPECT_EQ(offset, hxVec3(0, 3, 0));
    EXPECT_FALSE(animator.JointLocalTransformAt(4, 0, offset, axis));
    EXPECT_EQ(animator.FindJoint("leg"), 3);
    EXPECT_EQ(animator.FindJoint("tail"), -1);
}

TEST_F(AnimatorTest, CollapsedJointsFollowTheirTargetFromAListOfNames) {
    animator.SetJointTransform(3, hxVec3(0, 0, -9), hxMat3::IDENTITY);
    animator.CollapseJoints("  hand\tleg  nope ", 1);
    hxVec3 offset;
    hxMat3 axis;
    for (int joint : {1, 2, 3}) {
        animator.JointTransformAt(joint, 0, offset, axis);
        EXPECT_EQ(offset, hxVec3(0, 5, 0)) << joint;
    }
    animator.JointTransformAt(0, 0, offset, axis);
    EXPECT_EQ(offset, hxVec3(0, 0, 0));
}

// Restores the bytes into a fresh animator; false when the restore failed.
bool RestoreInto(hxAnimator& animator, const std::vector<uint8_t>& bytes) {
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    try {
        animator.Restore(&restore);
    } catch (const hxException&) {
        return false;
    }
    return !restore.Failed();
}

TEST_F(AnimatorTest, SavedModifiersOfJointsTheSkeletonLacksAreARestoreError) {
    hxAnimator plain;
    EXPECT_TRUE(RestoreInto(plain, Saved([&](hxSaveGame& save) { animator.Save(&save); })));
    // The save names no model definition (the test model has none), so the restored animator
    // has no skeleton: a modifier of joint 3 would index past its pose.
    animator.SetJointOffset(3, JOINTMOD_LOCAL, hxVec3(0, 0, 2));
    hxAnimator restored;
    EXPECT_FALSE(RestoreInto(restored, Saved([&](hxSaveGame& save) { animator.Save(&save); })));
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(), "joint modifier of joint 3 out of range");
}

TEST_F(AnimatorTest, TheFrameIsBuiltOnlyWhenThePoseCanChange) {
    EXPECT_TRUE(animator.IsAnimating(0));
    EXPECT_TRUE(animator.BuildFrame(0, false));
    EXPECT_FALSE(animator.IsAnimating(0));
    EXPECT_FALSE(animator.BuildFrame(0, false));
    EXPECT_TRUE(animator.BuildFrame(0, true));
    int count = 0;
    const hxJointMat* joints = nullptr;
    animator.JointFrame(count, joints);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(joints[1].GetTranslation(), hxVec3(0, 5, 0));
    // A spinning joint changes the pose as time goes, until its time is up.
    animator.SetJointAngularVelocity(1, hxVec3(0, 90, 0), 1000, 1000);
    EXPECT_TRUE(animator.BuildFrame(1000, false));
    EXPECT_TRUE(animator.IsAnimating(1500));
    hxVec3 offset;
    hxMat3 axis;
    animator.JointTransformAt(1, 2000, offset, axis);
    EXPECT_NEAR(axis[0].y, 1.0f, 1e-5f);
    animator.JointTransformAt(1, 3000, offset, axis);
    EXPECT_NEAR(axis[0].y, 1.0f, 1e-5f);
    EXPECT_FALSE(animator.IsAnimating(3000));
    // Without a skeleton nothing animates.
    animator.SetModel(nullptr);
    EXPECT_FALSE(animator.IsAnimating(0));
    EXPECT_FALSE(animator.BuildFrame(0, true));
}
