// Frame building against a plain double-precision pose chain: two blended channels, the joint
// modifier modes on the root and below it, spins, the figure pose and its ancestors, bounds and
// the rules that skip a build.
#include "baselib/math/Angles.h"
#include "tests/matchmod/anim/AnimatorFixture.h"

#include <cmath>

namespace {

// Builds the expected frames for the tests below and compares the animator's with them. RestPose()
// gives the parent-relative joints, ClipPose() puts a clip's root and spine motion on top,
// RefChain() carries the result into model space and ExpectFrame() checks it against the
// animator's current joint frame, so a test has to build that frame first.
class AnimatorFrameTest : public AnimatorFixture {
protected:
    // The parent list of the skeleton.
    static std::vector<int> Parents() {
        std::vector<int> parents;
        for (const auto& j : AnimatorJoints()) parents.push_back(j.parent);
        return parents;
    }
    // The rest pose, parent-relative.
    static std::vector<RefJoint> RestPose() {
        std::vector<RefJoint> pose;
        const auto& joints = AnimatorJoints();
        for (const auto& j : joints) {
            RefJoint r;
            // Joint origins are listed in model space, so the parent's is taken off: the head at z
            // 3 on a spine at z 2 gets 1.
            const hxVec3 t = j.parent >= 0 ? j.origin - joints[size_t(j.parent)].origin : j.origin;
            r.t[0] = t.x;
            r.t[1] = t.y;
            r.t[2] = t.z;
            pose.push_back(r);
        }
        return pose;
    }
    // A clip of SkeletonClip at a local time: the frame pair by the clip's own integer rule.
    static std::vector<RefJoint> ClipPose(int localTime, double rootX, double spinX, double spinZ, int numFrames) {
        // Counts thousandths of a frame at 24 frames a second, in 64 bits so the product can't
        // overflow. At 100 ms it is 2400: frame 2 and a weight of 0.4 toward frame 3, which puts a
        // root moving one unit a frame at x 2.4.
        const int64_t s = int64_t(localTime) * 24;
        // The last frame closes the loop and never starts a pair: with 11 frames the index runs
        // from 0 to 9, so frame + 1 is at most 10.
        int frame = int((s / 1000) % (numFrames - 1));
        const double w = double(s % 1000) * 0.001;
        std::vector<RefJoint> pose = RestPose();
        RefJoint a = pose[0];
        RefJoint b = pose[0];
        a.t[0] = rootX * frame;
        b.t[0] = rootX * (frame + 1);
        pose[0] = RefBlend(a, b, w);
        // Joint 2 is the spine, the only other joint a SkeletonClip animates; the rest keep their
        // rest values.
        a = pose[2];
        b = pose[2];
        a.q = RefFromXYZ(spinX * frame, 0, spinZ * frame);
        b.q = RefFromXYZ(spinX * (frame + 1), 0, spinZ * (frame + 1));
        pose[2] = RefBlend(a, b, w);
        return pose;
    }
    void ExpectFrame(const std::vector<RefFrame>& expected, double tolerance) {
        int count = 0;
        const hxJointMat* mats = nullptr;
        animator.JointFrame(count, mats);
        // A fatal check leaves only this helper, not the calling test, but it keeps the loop from
        // reading past either array.
        ASSERT_EQ(count, int(expected.size()));
        for (int j = 0; j < count; j++) {
            for (int r = 0; r < 3; r++) {
                for (int c = 0; c < 3; c++) {
                    // The indices are swapped because the joint matrix holds the axes as columns,
                    // with the translation in column 3, while the reference holds them as rows.
                    EXPECT_NEAR(mats[j](r, c), expected[size_t(j)].axis[c][r], tolerance) << j << " " << r << c;
                }
                EXPECT_NEAR(mats[j](r, 3), expected[size_t(j)].t[r], tolerance) << j << " t" << r;
            }
        }
    }
    static constexpr double NO_OFFSET[3] = {0, 0, 0};
};

// The axis of an hxMat3 as reference rows.
void ToRef(const hxMat3& m, double out[3][3]) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) out[r][c] = m[r][c];
    }
}

void RefMul(const double a[3][3], const double b[3][3], double out[3][3]) {
    // The product is collected here first, so out may be the same array as a or b. With row
    // vectors a's rotation applies first, then b's.
    double m[3][3];
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) m[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    }
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) out[r][c] = m[r][c];
    }
}

}  // namespace

TEST_F(AnimatorFrameTest, TwoBlendedChannelsMatchADoublePrecisionSlerpAndMatrixChain) {
    const int walkMs = animator.AnimDuration(Anim("walk"));
    const int fireMs = animator.AnimDuration(Anim("fire"));
    // Channel 0 ramps in over a second, so at 500 it has about half its weight and the torso
    // channel mixes over it on the spine and head.
    animator.CycleAnim(ANIMCHANNEL_ALL, Anim("walk"), 0, 1000);
    animator.CycleAnim(ANIMCHANNEL_TORSO, Anim("fire"), 0, 0);
    ASSERT_TRUE(animator.BuildFrame(500, true));

    // One millisecond more than the elapsed 500 goes into the ramp, which gives 0.501. It is
    // worked out in float and then widened, so the reference starts from the rounded weight.
    const double w0 = double(0.0f + 1.0f * (501.0f / 1000.0f));
    const double w1 = 1.0;
    std::vector<RefJoint> pose = ClipPose(500 % walkMs, 1.0, 0.0, 0.05, 11);
    const std::vector<RefJoint> fire = ClipPose(500 % fireMs, 0.0, 0.1, 0.0, 5);
    // The torso channel has joints 2 and 3 only. Its share is 1 / 1.501, about 0.67; the hips, leg
    // and lid keep the walk alone.
    for (int joint : {2, 3}) pose[size_t(joint)] = RefBlend(pose[size_t(joint)], fire[size_t(joint)], w1 / (w0 + w1));
    ExpectFrame(RefChain(pose, Parents(), NO_OFFSET), 1e-5);

    // Channel 0 at full weight: the torso is not mixed at all, the eyelids would be.
    animator.CycleAnim(ANIMCHANNEL_ALL, Anim("walk"), 2000, 0);
    ASSERT_TRUE(animator.BuildFrame(2100, true));
    ExpectFrame(RefChain(ClipPose(100, 1.0, 0.0, 0.05, 11), Parents(), NO_OFFSET), 1e-5);
}

// Each rotation and position mode is compared with the matrix product or sum it stands for, on the
// head, whose parent is turned and moved. Without that turn, modes that work in the parent's space
// and modes that work in model space would give equal results.
TEST_F(AnimatorFrameTest, ModifierModesComposeWithTheParentInTheirOrder) {
    // A held walk frame turns the spine about z; the head's parent is then turned.
    animator.SetFrame(ANIMCHANNEL_ALL, Anim("walk"), hxFrameBlend{0, 5, 5, 1.0f, 0.0f});
    // At time 0 this is frame 0. The next two lines set what frame 5 holds: the root at x 5 and
    // the spine's quaternion z at 5 * 0.05 = 0.25.
    std::vector<RefJoint> pose = ClipPose(0, 1.0, 0.0, 0.05, 11);
    pose[0].t[0] = 5.0;
    pose[2].q = RefFromXYZ(0, 0, 0.25);
    const std::vector<RefFrame> plain = RefChain(pose, Parents(), NO_OFFSET);
    const RefFrame& parent = plain[2];
    const RefFrame& own = plain[3];
    // Turns about another axis than the spine's z, so that swapping the factors of a product
    // changes the result.
    const hxMat3 m = hxAngles(30.0f, 0.0f, 0.0f).ToMat3();
    const hxVec3 d(1, 2, 3);
    double M[3][3];
    ToRef(m, M);
    double J[3][3];
    RefAxis(pose[3].q, J);
    const double* o = pose[3].t;

    for (int rotationMode = 0; rotationMode <= 4; rotationMode++) {
        SCOPED_TRACE(rotationMode);
        // Modifiers stay on the joint until cleared, so every round starts without the one before.
        animator.ClearAllJointMods();
        animator.SetJointRotation(3, rotationMode, m);
        ASSERT_TRUE(animator.BuildFrame(100, true));
        double expected[3][3];
        double jp[3][3];
        RefMul(J, parent.axis, jp);
        // The left factor applies first. Mode 1 turns ahead of the joint's own rotation, 2
        // replaces that rotation but keeps the parent's, 3 turns after the parent in model space,
        // and 4 ignores both.
        switch (rotationMode) {
            case 0: RefMul(J, parent.axis, expected); break;
            case 1: RefMul(M, jp, expected); break;
            case 2: RefMul(M, parent.axis, expected); break;
            case 3: RefMul(jp, M, expected); break;
            default: ToRef(m, expected); break;
        }
        hxVec3 offset;
        hxMat3 axis;
        ASSERT_TRUE(animator.JointTransformAt(3, 100, offset, axis));
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) EXPECT_NEAR(axis[r][c], expected[r][c], 1e-5) << r << c;
        }
    }
    const double* tp = parent.t;
    // Carries a parent-relative vector into model space by the parent's axes; the parent's
    // position is added by the caller.
    auto rotated = [&](const double v[3], int c) {
        return v[0] * parent.axis[0][c] + v[1] * parent.axis[1][c] + v[2] * parent.axis[2][c];
    };
    const double dd[3] = {d.x, d.y, d.z};
    double od[3];
    for (int i = 0; i < 3; i++) od[i] = o[i] + dd[i];
    for (int positionMode = 0; positionMode <= 4; positionMode++) {
        SCOPED_TRACE(positionMode);
        animator.ClearAllJointMods();
        animator.SetJointOffset(3, positionMode, d);
        ASSERT_TRUE(animator.BuildFrame(100, true));
        hxVec3 offset;
        hxMat3 axis;
        ASSERT_TRUE(animator.JointTransformAt(3, 100, offset, axis));
        for (int c = 0; c < 3; c++) {
            double expected = 0.0;
            // Mode 1 adds the vector before the parent's turn and 3 after it. Mode 2 puts it in
            // place of the joint's own offset, and 4 takes it as the model-space position itself.
            switch (positionMode) {
                case 0: expected = own.t[c]; break;
                case 1: expected = tp[c] + rotated(od, c); break;
                case 2: expected = tp[c] + rotated(dd, c); break;
                case 3: expected = own.t[c] + dd[c]; break;
                default: expected = dd[c]; break;
            }
            EXPECT_NEAR(offset[c], expected, 1e-5) << c;
        }
    }

    // Copying: an earlier joint is already in model space, a later one still parent-relative.
    animator.ClearAllJointMods();
    // Joint 1, the hips, comes before the head and is finished by then, so its model-space
    // position is copied: x 5, z 1.
    animator.CollapseJoint(3, 1);
    ASSERT_TRUE(animator.BuildFrame(100, true));
    hxVec3 offset;
    hxMat3 axis;
    animator.JointTransformAt(3, 100, offset, axis);
    EXPECT_NEAR(offset.x, plain[1].t[0], 1e-5);
    EXPECT_NEAR(offset.z, plain[1].t[2], 1e-5);
    // With zero axes whatever is skinned to the joint shrinks to a point.
    EXPECT_EQ(axis, hxMat3::ZERO);
    // Joint 4, the lid, comes after the head, so what is copied is its offset from its parent,
    // half a unit, and not its model-space height.
    animator.CollapseJoint(3, 4);
    ASSERT_TRUE(animator.BuildFrame(100, true));
    animator.JointTransformAt(3, 100, offset, axis);
    EXPECT_NEAR(offset.z, 0.5, 1e-6);
    // The second collapse reuses joint 3's modifier and adds no other.
    EXPECT_EQ(animator.JointModifierCount(), 1);
}

// The offset of 7 is added after every mode, even the override: a root put at (1, 2, 3) ends up at
// z 10. Applied the other way round, the override would wipe the offset out and leave 3.
TEST_F(AnimatorFrameTest, TheRootModifierAppliesBeforeTheModelOffset) {
    skeleton->Add("offset", AnimatorJoints(), Statements() + "offset ( 0 0 7 )\n");
    ASSERT_NE(animator.BindModelDef("offset"), nullptr);
    const hxMat3 m = hxAngles(0.0f, 90.0f, 0.0f).ToMat3();
    const struct {
        int rotationMode;
        int positionMode;
        hxVec3 origin;     // before the model offset
        bool turned;
    } cases[] = {
        {JOINTMOD_LOCAL, JOINTMOD_LOCAL, hxVec3(1, 2, 3), true},
        {JOINTMOD_WORLD, JOINTMOD_WORLD, hxVec3(1, 2, 3), true},
        {JOINTMOD_NONE, JOINTMOD_COPY, hxVec3(0, 0, 0), false},
        {JOINTMOD_WORLD_OVERRIDE, JOINTMOD_WORLD_OVERRIDE, hxVec3(1, 2, 3), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.positionMode);
        animator.ClearAllJointMods();
        animator.SetJointRotation(0, c.rotationMode, m);
        animator.SetJointOffset(0, c.positionMode, hxVec3(1, 2, 3));
        ASSERT_TRUE(animator.BuildFrame(100, true));
        hxVec3 offset;
        hxMat3 axis;
        animator.JointTransformAt(0, 100, offset, axis);
        EXPECT_EQ(offset, c.origin + hxVec3(0, 0, 7));
        // A quarter turn of yaw takes the x axis to y, so this component is 1 when turned and 0
        // when not.
        EXPECT_NEAR(axis[0].y, c.turned ? 1.0f : 0.0f, 1e-6f);
        // The hips follow the root.
        animator.JointTransformAt(1, 100, offset, axis);
        // The hips rest one unit above the root, hence 7 + 1. Yaw leaves heights alone, so the sum
        // holds for the turned cases too.
        EXPECT_NEAR(offset.z, c.origin.z + 8.0f, 1e-5f);
    }
    hxVec3 local;
    hxVec3 world;
    hxMat3 localAxis;
    hxMat3 worldAxis;
    animator.JointLocalTransformAt(0, 100, local, localAxis);
    animator.JointTransformAt(0, 100, world, worldAxis);
    // The root has no parent to be relative to, so both queries give the same transform, model
    // offset included.
    EXPECT_EQ(local, world);
    EXPECT_EQ(localAxis, worldAxis);
}

// The value read back is the angular speed, not an angle. It eases in and out: a quarter of the
// way through the change it is 2 * 0.25 * 0.25 = 0.125 of the way to the target, which is 12.5 of
// 100.
TEST_F(AnimatorFrameTest, SpinsSpeedUpAndSlowDownOverTheChangeTimeAndTurnTheJoint) {
    const hxAngles target(0.0f, 100.0f, 0.0f);
    animator.SetJointAngularVelocity(3, target, 1000, 1000);
    // 500 ms up, 500 down, nothing steady between.
    const struct {
        int time;
        float yaw;
    } cases[] = {{1000, 0.0f}, {1250, 12.5f}, {1500, 50.0f}, {1750, 87.5f}, {2000, 100.0f}, {3000, 100.0f}};
    for (const auto& c : cases) EXPECT_NEAR(animator.JointSpinAt(3, c.time).yaw, c.yaw, 1e-3f) << c.time;
    // The pointer gives a live view of the modifier: later builds change what it shows, and it is
    // read again at the end, after other joints have got modifiers too.
    const hxJointModifier* mod = animator.FindJointModifier(3);
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(mod->speedUpTime, 500.0f);
    EXPECT_EQ(mod->steadyTime, 0.0f);
    EXPECT_EQ(mod->rotationMode, JOINTMOD_LOCAL);

    // Once at full speed every build turns it by the elapsed time.
    ASSERT_TRUE(animator.BuildFrame(3000, true));
    // A copy, since the next build writes the new rotation into the same modifier.
    const hxMat3 before = mod->rotation;
    ASSERT_TRUE(animator.BuildFrame(3500, true));
    // 500 ms at 100 degrees a second is 50 degrees, multiplied on after the rotation already
    // gathered.
    const hxMat3 turned = before * hxAngles(0.0f, 50.0f, 0.0f).ToMat3();
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) EXPECT_NEAR(mod->rotation[r][c], turned[r][c], 1e-4f) << r << c;
    }
    EXPECT_EQ(mod->lastUpdateTime, 3500);

    // A change in the middle starts from the speed reached; no change time takes 1 ms; an odd
    // one has a 1 ms steady phase.
    animator.SetJointAngularVelocity(2, target, 1000, 1000);
    // Halfway through the first change the speed is 50, and the new change starts there. With its
    // length taken as 1 ms, it has reached zero at 1501.
    animator.SetJointAngularVelocity(2, hxAngles(0, 0, 0), 1500, 0);
    EXPECT_NEAR(animator.JointSpinAt(2, 1500).yaw, 50.0f, 1e-3f);
    EXPECT_NEAR(animator.JointSpinAt(2, 1501).yaw, 0.0f, 1e-3f);
    // 1001 ms splits into 500 up, 1 steady and 500 down, so the full speed is reached at 2001.
    animator.SetJointAngularVelocity(5, target, 1000, 1001);
    EXPECT_EQ(animator.FindJointModifier(5)->steadyTime, 1.0f);
    EXPECT_NEAR(animator.JointSpinAt(5, 2001).yaw, 100.0f, 1e-3f);

    // The root never turns by its spin.
    animator.SetJointAngularVelocity(0, target, 1000, 0);
    ASSERT_TRUE(animator.BuildFrame(4000, true));
    // The first build may set the modifier's time, so the rotation is compared across two builds
    // 500 ms apart.
    const hxMat3 root = animator.FindJointModifier(0)->rotation;
    ASSERT_TRUE(animator.BuildFrame(4500, true));
    EXPECT_EQ(animator.FindJointModifier(0)->rotation, root);
    animator.StopJointSpin(3);
    EXPECT_EQ(mod->spinStartTime, 0.0f);
}

TEST_F(AnimatorFrameTest, TheFigurePoseDrivesItsJointsAndTheirAncestors) {
    // Joint modifications count only between the begin and end calls, and the pose blend weight is
    // then set to 1 so that nothing of the animated frame shows through.
    animator.BeginAFPose();
    animator.SetAFPoseJointMod(3, AF_JOINTMOD_BOTH, hxMat3::IDENTITY, hxVec3(1, 2, 3));
    animator.SetAFPoseJointMod(5, AF_JOINTMOD_ORIGIN, hxMat3::IDENTITY, hxVec3(4, 0, 0));
    hxBounds bounds(hxVec3(-1, -1, 0), hxVec3(1, 1, 2));
    animator.EndAFPose(Anim("af_pose"), bounds, 1000);
    animator.SetPoseBlendWeight(1.0f);
    // The ancestors of 3 are 2, 1 and 0, those of 5 are 1 and 0. The lid, 4, hangs below the head
    // and is no ancestor, so it is left out.
    EXPECT_EQ(animator.PoseJoints(), (std::vector<int>{0, 1, 2, 3, 5}));
    hxVec3 offset;
    hxMat3 axis;
    ASSERT_TRUE(animator.JointTransformAt(3, 1000, offset, axis));
    EXPECT_NEAR((offset - hxVec3(1, 2, 3)).Length(), 0.0f, 1e-5f);
    animator.JointTransformAt(5, 1000, offset, axis);
    EXPECT_NEAR((offset - hxVec3(4, 0, 0)).Length(), 0.0f, 1e-5f);
    // The lid still hangs half a unit above the head.
    animator.JointTransformAt(4, 1000, offset, axis);
    EXPECT_NEAR((offset - hxVec3(1, 2, 3.5f)).Length(), 0.0f, 1e-5f);

    // Bounds of a pose without blends: the pose's own, raised by 4 at the top.
    hxBounds frame;
    ASSERT_TRUE(animator.ComputeFrameBounds(1000, frame));
    // The top goes from 2 to 6; the other five sides stay as given.
    EXPECT_EQ(frame, hxBounds(hxVec3(-1, -1, 0), hxVec3(1, 1, 6)));
    // The pose counts as animating up to and including the time it was ended at, and no longer a
    // millisecond later.
    EXPECT_TRUE(animator.StillAnimating(1000, false));
    EXPECT_FALSE(animator.StillAnimating(1001, false));
    animator.ClearAFPose();
    EXPECT_TRUE(animator.PoseJoints().empty());
    EXPECT_FALSE(animator.StillAnimating(1000, false));
}

TEST_F(AnimatorFrameTest, MixingTheFigurePoseBlendsAPoseEndedSinceTheLastBuild) {
    const int n = animator.JointCount();
    ASSERT_GT(n, 3);
    // Ends a pose that sets only the head's origin; its ancestors are brought in by the animator.
    auto endPose = [&](const hxVec3& at, int time) {
        animator.BeginAFPose();
        animator.SetAFPoseJointMod(3, AF_JOINTMOD_ORIGIN, hxMat3::IDENTITY, at);
        animator.EndAFPose(Anim("af_pose"), hxBounds(hxVec3(-1, -1, 0), hxVec3(1, 1, 2)), time);
    };
    auto mixed = [&]() {
        // A neutral frame, no rotation and no translation, so that every difference between two
        // results comes from the pose mixed into it.
        std::vector<hxJointQuat> frame(size_t(n), hxJointQuat{hxQuat(0, 0, 0, 1), hxVec3(0, 0, 0), 0.0f});
        EXPECT_TRUE(animator.MixAFPose(frame.data()));
        return frame;
    };
    animator.SetPoseBlendWeight(1.0f);
    endPose(hxVec3(1, 2, 3), 1000);
    // Settles the first pose, so that the second one is a change made since the last build.
    ASSERT_TRUE(animator.BuildFrame(1000, true));
    // The second pose, mixed before any build, against the same pose once a build settled it.
    endPose(hxVec3(7, 8, 9), 1100);
    // Mixing here has to take in the second pose by itself. If it still used what the last build
    // left, this frame would hold the first pose's head position and differ from the later one.
    const std::vector<hxJointQuat> early = mixed();
    ASSERT_TRUE(animator.BuildFrame(1100, true));
    const std::vector<hxJointQuat> late = mixed();
    for (int j = 0; j < n; j++) {
        EXPECT_EQ(early[size_t(j)].translation, late[size_t(j)].translation) << j;
        EXPECT_EQ(early[size_t(j)].rotation.w, late[size_t(j)].rotation.w) << j;
    }
    animator.ClearAFPose();
}

// Follows one clip from its first build to past its end. Four frame steps at 24 a second take
// about 167 ms, so 10 and 20 fall inside it and 500 is after it.
TEST_F(AnimatorFrameTest, BuildsAreSkippedAtTheSameTimeAndOnceEverythingFinished) {
    animator.PlayAnim(ANIMCHANNEL_ALL, Anim("fire"), 0, 0);
    EXPECT_TRUE(animator.BuildFrame(10, false));
    EXPECT_FALSE(animator.BuildFrame(10, false));
    // The flag forces a build even though the time hasn't changed.
    EXPECT_TRUE(animator.BuildFrame(10, true));
    EXPECT_TRUE(animator.BuildFrame(20, false));
    // Finished at 167: new times are skipped until the joints are marked dirty.
    EXPECT_FALSE(animator.BuildFrame(500, false));
    // The mark is good for one build: 600 uses it up, so 700 is skipped again.
    animator.MarkJointsDirty();
    EXPECT_TRUE(animator.BuildFrame(600, false));
    EXPECT_FALSE(animator.BuildFrame(700, false));
    // The frame-command step asks for one last build.
    animator.RunFrameCommands(600, 700);
    EXPECT_TRUE(animator.StopBuildPending());
    EXPECT_TRUE(animator.BuildFrame(800, false));
    EXPECT_FALSE(animator.StopBuildPending());
    EXPECT_FALSE(animator.BuildFrame(900, false));

    // Nothing playing and no modifier: the base pose, built once.
    animator.ClearAllChannels(1000, 0);
    animator.SetJointOffset(3, JOINTMOD_WORLD_OVERRIDE, hxVec3(9, 9, 9));
    EXPECT_TRUE(animator.BuildFrame(1100, false));
    animator.ClearJointMod(3);
    // Taking the modifier away has to cause a build of its own; otherwise the head would stay at
    // (9, 9, 9).
    EXPECT_TRUE(animator.BuildFrame(1200, false));
    hxVec3 offset;
    hxMat3 axis;
    animator.JointTransformAt(3, 1200, offset, axis);
    EXPECT_EQ(offset, hxVec3(0, 0, 3));
    animator.MarkJointsDirty();
    // Unlike a finished clip, a base pose that is already built stays as it is even when marked
    // dirty, since it would come out the same.
    EXPECT_FALSE(animator.BuildFrame(1300, false));
}

TEST_F(AnimatorFrameTest, MovementFollowsTheRootAndBoundsMoveWithIt) {
    const int walk = Anim("walk");
    animator.CycleAnim(ANIMCHANNEL_ALL, walk, 0, 0);
    hxVec3 delta;
    animator.MovementDelta(100, 100, delta);
    EXPECT_EQ(delta, hxVec3(0, 0, 0));
    // 24 frames a second, one unit a frame.
    animator.MovementDelta(0, 125, delta);
    EXPECT_NEAR(delta.x, 3.0f, 1e-5f);
    hxVec3 origin;
    animator.OriginAt(125, origin);
    EXPECT_NEAR(origin.x, 3.0f, 1e-5f);
    hxBounds bounds;
    ASSERT_TRUE(animator.ComputeFrameBounds(125, bounds));
    // The file's bounds hold the root's motion: taken relative to the root and moved back.
    EXPECT_NEAR(bounds[0].x, -1.0f, 1e-5f);
    // The 4 is the same raise of the top that a pose's own bounds get.
    EXPECT_NEAR(bounds[1].z, 1.0f + 4.0f, 1e-5f);
    // An anim that may not move adds nothing.
    animator.CurrentAnim(ANIMCHANNEL_ALL)->EnableMovement(false);
    animator.MovementDelta(0, 125, delta);
    EXPECT_EQ(delta, hxVec3(0, 0, 0));
}

// Torso and legs playing the same anim on one clock, or on clocks that differ in one way each: the
// frame bounds are always the union of every playing slot's own box, worked out slot by slot.
TEST_F(AnimatorFrameTest, FrameBoundsAreTheUnionOfEverySlotsBoxWhenChannelsShareAnAnim) {
    // A walk whose box slides a unit a frame, so that no frame's box holds another's: two clocks
    // apart give two boxes apart.
    ClipText stride = SkeletonClip(11, 1.0f, 0.0f, 0.05f);
    // Frame f's box runs from f - 1 to f + 1 in x: frame 3 covers 2 to 4 and frame 7 covers 6 to
    // 8. A slot left out of the union therefore shows in the result.
    for (int f = 0; f < 11; f++) {
        const float g = float(f);
        stride.frameBounds.push_back({-1.0f + g, -1.0f, 0.0f, 1.0f + g, 1.0f, 2.0f});
    }
    Put("anim/stride.md5anim", stride.Text());
    skeleton->Add("strider", AnimatorJoints(), Statements() + "anim stride anim/stride.md5anim\n");
    ASSERT_NE(skeleton->Bind(animator, "strider"), nullptr);
    const int walk = Anim("stride");
    // Index 0 stands for no anim, as the slot loop below relies on too.
    ASSERT_GT(walk, 0);
    // The set functions capture nothing, so they fit a plain function pointer and get everything
    // they need as arguments.
    struct Case {
        const char* name;
        void (*set)(hxAnimator& animator, int walk, int other);
    } cases[] = {
        {"synced", [](hxAnimator& a, int w, int) {
             a.CycleAnim(ANIMCHANNEL_TORSO, w, 0, 0);
             a.SyncToChannel(ANIMCHANNEL_LEGS, ANIMCHANNEL_TORSO, 0, 0);
         }},
        {"synced, the torso faded out", [](hxAnimator& a, int w, int) {
             a.CycleAnim(ANIMCHANNEL_TORSO, w, 0, 0);
             a.SyncToChannel(ANIMCHANNEL_LEGS, ANIMCHANNEL_TORSO, 0, 0);
             a.CurrentAnim(ANIMCHANNEL_TORSO)->FadeOut(10, 0);
         }},
        {"started later", [](hxAnimator& a, int w, int) {
             a.CycleAnim(ANIMCHANNEL_TORSO, w, 0, 0);
             a.CycleAnim(ANIMCHANNEL_LEGS, w, 30, 0);
         }},
        {"twice as fast", [](hxAnimator& a, int w, int) {
             a.CycleAnim(ANIMCHANNEL_TORSO, w, 0, 0);
             a.CycleAnim(ANIMCHANNEL_LEGS, w, 0, 0);
             a.CurrentAnim(ANIMCHANNEL_LEGS)->ChangeRate(0, 2.0f);
         }},
        {"played once", [](hxAnimator& a, int w, int) {
             a.CycleAnim(ANIMCHANNEL_TORSO, w, 0, 0);
             a.PlayAnim(ANIMCHANNEL_LEGS, w, 0, 0);
         }},
        {"a held frame", [](hxAnimator& a, int w, int) {
             a.CycleAnim(ANIMCHANNEL_TORSO, w, 0, 0);
             a.SetFrame(ANIMCHANNEL_LEGS, w, hxFrameBlend{0, 7, 8, 1.0f, 0.0f});
             a.CurrentAnim(ANIMCHANNEL_LEGS)->FadeTo(0, 1.0f, 0);
         }},
        {"another anim", [](hxAnimator& a, int w, int r) {
             a.CycleAnim(ANIMCHANNEL_TORSO, w, 0, 0);
             a.CycleAnim(ANIMCHANNEL_LEGS, r, 0, 0);
         }},
    };
    for (const Case& c : cases) {
        animator.ClearAllChannels(0, 0);
        c.set(animator, walk, Anim("walk"));
        // Ten frame steps last about 417 ms, so 520 lies past the first cycle: a cycling slot has
        // started over, while a clip played once has ended.
        for (const int time : {125, 300, 520}) {
            hxBounds expected;
            expected.Clear();
            for (int channel = 0; channel < ANIM_NUM_ANIM_CHANNELS; channel++) {
                for (int slot = 0; slot < hxAnimator::NUM_SLOTS; slot++) {
                    hxBounds own;
                    own.Clear();
                    // An empty slot is passed over, and so is one that reports it has no box to
                    // add at this time.
                    if (Slot(channel, slot).AnimIndex() != 0 && Slot(channel, slot).ExtendBounds(time, own, false)) {
                        expected.AddBounds(own);
                    }
                }
            }
            // At least one slot must have added its box; a union still in its cleared state would
            // make the comparison worthless.
            ASSERT_LE(expected[0].x, expected[1].x) << c.name;
            // The slots' boxes carry neither the model offset nor the raised top, so both are
            // added here.
            expected[0] += animator.ModelDef()->ModelOffset();
            expected[1] += animator.ModelDef()->ModelOffset();
            expected[1].z += 4.0f;
            hxBounds bounds;
            ASSERT_TRUE(animator.ComputeFrameBounds(time, bounds)) << c.name;
            // Compared exactly, with no tolerance: sharing work between slots must not change a
            // single bit of the value.
            EXPECT_EQ(bounds, expected) << c.name << " at " << time;
        }
    }
}

// The head rests at (0, 0, 3), so a target at the same height gives a level direction, and one at
// (0, 0, -7) points straight down.
TEST_F(AnimatorFrameTest, AimingTurnsTheJointsXAxisAndTheNearestJointFollowsTheDirection) {
    const struct {
        hxVec3 target;
        hxVec3 x;
    } aims[] = {{hxVec3(10, 0, 3), hxVec3(1, 0, 0)}, {hxVec3(0, 10, 3), hxVec3(0, 1, 0)}, {hxVec3(0, 0, -7), hxVec3(0, 0, -1)}};
    for (const auto& c : aims) {
        animator.AimJointAt(3, c.target, 100);
        EXPECT_EQ(animator.FindJointModifier(3)->rotationMode, JOINTMOD_WORLD_OVERRIDE);
        hxVec3 offset;
        hxMat3 axis;
        // The time stays at 100 for every aim, so the new direction has to come through because
        // the modifier changed, not because time passed.
        ASSERT_TRUE(animator.JointTransformAt(3, 100, offset, axis));
        EXPECT_NEAR((axis[0] - c.x).Length(), 0.0f, 1e-3f) << c.x.x << c.x.y << c.x.z;
    }
    // The skeleton ends at joint 5; an index past it is ignored and leaves no modifier.
    animator.AimJointAt(9, hxVec3(1, 0, 0), 100);
    EXPECT_EQ(animator.FindJointModifier(9), nullptr);

    animator.ClearAllJointMods();
    // -1 and 40 are not joints and must be skipped. Of the two left, the leg is half a unit along
    // x and the head is at x 0, so the leg wins.
    const int listed[] = {-1, 5, 3, 40};
    // Without a list the joints are taken in index order, and with a count of 0 there is nothing
    // to choose from, which gives -1. The root sits on the start point itself, so it has no
    // direction and doesn't win the first case.
    const struct {
        hxVec3 end;
        const int* joints;
        int count;
        int nearest;
    } cases[] = {
        {hxVec3(0, 0, 10), nullptr, ANIMATOR_JOINTS, 1},   // the first of the equal scores
        {hxVec3(0, 0, -10), nullptr, ANIMATOR_JOINTS, -1},  // every joint behind
        {hxVec3(10, 0, 0), listed, 4, 5},
        {hxVec3(10, 0, 0), nullptr, 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(animator.JointNearestDirection(hxVec3(0, 0, 0), c.end, 200, c.joints, c.count), c.nearest)
            << c.end.x << " " << c.end.z << " " << c.count;
    }
}

TEST_F(AnimatorFrameTest, TurnDeltaIsTheRootsTurnSinceEachAnimBeganAndAnimTurnRemovesIt) {
    // The root turns about z: frame f stores quaternion z 0.05 f.
    ClipText turn = SkeletonClip(11, 0.0f, 0.0f, 0.0f);
    // Each frame now stores one value, read by the root. The spine's bits have to go, or it would
    // look for components the frames no longer have.
    turn.components = 1;
    turn.joints[0].bits = ANIM_QZ;
    turn.joints[2].bits = 0;
    turn.joints[2].first = 0;
    for (int f = 0; f < 11; f++) turn.frames[size_t(f)] = {0.05f * float(f)};
    Put("anim/turn.md5anim", turn.Text());
    // Both anims play the same file and differ only in anim_turn, so a different result can come
    // from that flag alone.
    skeleton->Add("turner", AnimatorJoints(), "anim turn anim/turn.md5anim { anim_turn }\nanim still anim/turn.md5anim\n");
    ASSERT_NE(animator.BindModelDef("turner"), nullptr);
    animator.CycleAnim(ANIMCHANNEL_ALL, animator.FindAnim("turn"), 1000, 0);
    hxMat3 r;
    // 125 ms in: frame 3 exactly.
    ASSERT_TRUE(animator.TurnDelta(0, 1125, r));
    // Frame 3 stores 3 * 0.05 = 0.15. Frame 0 has no turn, so the turn since the start is the
    // whole rotation.
    const double z = 0.15;
    const double w = std::sqrt(1.0 - z * z);
    // The axis rows of a turn about z alone: with x and y zero, the products left are 2zz and 2wz.
    const double expected[3][3] = {{1 - 2 * z * z, -2 * w * z, 0}, {2 * w * z, 1 - 2 * z * z, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) EXPECT_NEAR(r[i][j], expected[i][j], 1e-5) << i << j;
    }
    // With the origin stripped the root of an anim_turn anim faces the model's forward axis.
    animator.SetStripOriginOffset(true);
    ASSERT_TRUE(animator.BuildFrame(1125, true));
    hxVec3 offset;
    hxMat3 axis;
    animator.JointTransformAt(0, 1125, offset, axis);
    // A quarter turn about x.
    const hxMat3 facing = hxQuat(-0.70710677f, 0.0f, 0.0f, 0.70710677f).ToMat3();
    for (int i = 0; i < 3; i++) EXPECT_NEAR((axis[i] - facing[i]).Length(), 0.0f, 1e-5f) << i;
    EXPECT_EQ(offset, hxVec3(0, 0, 0));
    // An anim without anim_turn gives no turn.
    animator.CycleAnim(ANIMCHANNEL_ALL, animator.FindAnim("still"), 2000, 0);
    EXPECT_FALSE(animator.TurnDelta(0, 2125, r));
    // r still held the first anim's turn, so the failed call has to have written the identity
    // itself.
    EXPECT_EQ(r, hxMat3::IDENTITY);
}
