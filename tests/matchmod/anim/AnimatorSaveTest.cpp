// The animator's save: the record images byte by byte, a save that restores and saves again to
// the same bytes, the anim-number repair, a removed definition, and the restore's checks.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/anim/AnimatorFixture.h"

#include <bit>
#include <cstring>

namespace {

// Assembles the value lowest byte first, so the check gives the same answer on any host byte
// order. Each byte is widened to unsigned before its shift, which keeps a high bit in the last
// byte out of signed arithmetic. The caller must make sure that offset + 3 is still inside the
// buffer.
int32_t IntAt(const uint8_t* bytes, int offset) {
    return int32_t(uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
                   uint32_t(bytes[offset + 3]) << 24);
}
// Reinterprets the four bytes and converts nothing: the bits 0x3F800000 read as 1.0f.
float FloatAt(const uint8_t* bytes, int offset) { return std::bit_cast<float>(IntAt(bytes, offset)); }

// Restores the bytes into the animator; false when the restore failed.
bool RestoreInto(hxAnimator& animator, const std::vector<uint8_t>& bytes) {
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    // A restore can fail by throwing or by leaving the failed flag set, and both end as false.
    // Other exception types pass through to the test.
    try {
        animator.Restore(&restore);
    } catch (const hxException&) {
        return false;
    }
    return !restore.Failed();
}

// One blend in the save: ints, rate, ramp, weights, cycles and anim number, three bools.
constexpr int BLEND_BYTES = 51;
// Counted from the end of the record: three one-byte bools fill 48 to 50, so the two-byte anim
// number sits at 46 and 47.
constexpr int BLEND_ANIM_NUMBER = 46;

class AnimatorSaveTest : public AnimatorFixture {
protected:
    // The result also holds what the writer adds on closing, so an offset counted from the end has
    // to take that off first.
    std::vector<uint8_t> Save(const hxAnimator& a) {
        return Saved([&](hxSaveGame& save) { a.Save(&save); });
    }
    // An animator with two modifiers, a figure pose, a held frame and a cycling anim.
    void Dress() {
        animator.CycleAnim(ANIMCHANNEL_ALL, Anim("walk"), 100, 50);
        animator.SetFrame(ANIMCHANNEL_TORSO, Anim("fire"), hxFrameBlend{0, 3, 4, 0.5f, 0.5f});
        animator.SetJointRotation(2, JOINTMOD_WORLD, hxAngles(10, 20, 30).ToMat3());
        animator.SetJointAngularVelocity(5, hxAngles(0, 90, 0), 200, 300);
        animator.BeginAFPose();
        animator.SetAFPoseJointMod(3, AF_JOINTMOD_AXIS, hxAngles(0, 45, 0).ToMat3(), hxVec3(0, 0, 0));
        animator.EndAFPose(Anim("af_pose"), hxBounds(hxVec3(-2, -2, -2), hxVec3(2, 2, 2)), 400);
        // Built after the pose has ended, so the save holds a finished frame. The round trip later
        // queries joints at this same time, 300.
        animator.BuildFrame(300, true);
        // Differs from the 1.0 a restored animator has. The saves still compare equal, which shows
        // that the scale is not part of the record.
        animator.rateScale = 1.25f;
    }
};

}  // namespace

TEST_F(AnimatorSaveTest, RecordImagesHoldEachFieldAtItsOffset) {
    // Nearly every field gets its own rising number in image order, so two swapped fields or a
    // shifted offset fail a check below.
    hxJointModifier mod;
    mod.joint = 7;
    mod.rotation = hxMat3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    mod.offset.Set(10, 11, 12);
    mod.positionMode = 5;
    mod.rotationMode = 4;
    mod.spinStartTime = 13;
    mod.speedUpTime = 14;
    mod.steadyTime = 15;
    mod.slowDownTime = 16;
    mod.startVelocity = hxAngles(17, 18, 19);
    mod.endVelocity = hxAngles(20, 21, 22);
    mod.velocityCurve.Assign(23, 24, hxAngles(25, 26, 27), hxAngles(28, 29, 30), hxAngles(31, 32, 33), 8);
    mod.velocityCurve.currentTime = 34;
    mod.velocityCurve.currentValue = hxAngles(35, 36, 37);
    mod.lastUpdateTime = 38;
    mod.otherJoint = 39;
    uint8_t image[JOINT_MOD_BYTES];
    WriteJointModifierImage(mod, image);
    EXPECT_EQ(IntAt(image, 0), 7);
    for (int i = 0; i < 9; i++) EXPECT_EQ(FloatAt(image, 4 + 4 * i), float(i + 1)) << i;
    for (int i = 0; i < 3; i++) EXPECT_EQ(FloatAt(image, 40 + 4 * i), float(10 + i)) << i;
    EXPECT_EQ(IntAt(image, 52), 5);
    EXPECT_EQ(IntAt(image, 56), 4);
    // Ten floats in a row: the four times 13 to 16, then the start velocity 17 to 19 and the end
    // velocity 20 to 22.
    for (int i = 0; i < 10; i++) EXPECT_EQ(FloatAt(image, 60 + 4 * i), float(13 + i)) << i;
    // The curve's type is written ahead of its numbers, although Assign takes it last.
    EXPECT_EQ(IntAt(image, 100), 8);
    for (int i = 0; i < 14; i++) EXPECT_EQ(FloatAt(image, 104 + 4 * i), float(23 + i)) << i;
    // The curve has fifteen floats, 23 to 37. The loop above stops at 36 in byte 156, and this
    // checks the last one by its bits.
    EXPECT_EQ(IntAt(image, 160), std::bit_cast<int32_t>(37.0f));
    EXPECT_EQ(IntAt(image, 164), 38);
    EXPECT_EQ(IntAt(image, 168), 39);
    hxJointModifier back;
    ReadJointModifierImage(image, back);
    uint8_t again[JOINT_MOD_BYTES];
    WriteJointModifierImage(back, again);
    // Both buffers start uninitialised, so equality needs the writer to set every byte and the
    // reader to bring back every field that is written.
    EXPECT_EQ(std::memcmp(image, again, sizeof(image)), 0);

    hxAFPoseJointMod pose{2, hxMat3(1, 2, 3, 4, 5, 6, 7, 8, 9), hxVec3(10, 11, 12)};
    uint8_t poseImage[POSE_MOD_BYTES];
    WritePoseModImage(pose, poseImage);
    EXPECT_EQ(IntAt(poseImage, 0), 2);
    for (int i = 0; i < 12; i++) EXPECT_EQ(FloatAt(poseImage, 4 + 4 * i), float(i + 1)) << i;

    hxJointQuat q{};
    q.rotation.Set(1, 2, 3, 4);
    q.translation.Set(5, 6, 7);
    // Not zero on purpose: the check at byte 28 can then tell a written zero from a copy of this
    // field.
    q.unused = 99.0f;
    uint8_t quatImage[JOINT_QUAT_BYTES];
    WriteJointQuatImage(q, quatImage);
    for (int i = 0; i < 7; i++) EXPECT_EQ(FloatAt(quatImage, 4 * i), float(i + 1)) << i;
    EXPECT_EQ(IntAt(quatImage, 28), 0);   // the padding

    hxJointMat m;
    // Element i holds i * 0.5, so element 3 at byte 12 reads 1.5 and element 11 at byte 44 reads
    // 5.5.
    for (int i = 0; i < 12; i++) m.mat[i] = float(i) * 0.5f;
    uint8_t matImage[JOINT_MAT_BYTES];
    WriteJointMatImage(m, matImage);
    EXPECT_EQ(FloatAt(matImage, 12), 1.5f);   // row 0's translation
    EXPECT_EQ(FloatAt(matImage, 44), 5.5f);   // row 2's translation
}

TEST_F(AnimatorSaveTest, ASaveRestoresAndSavesAgainToTheSameBytes) {
    Dress();
    const std::vector<uint8_t> first = Save(animator);
    hxAnimator restored;
    ASSERT_TRUE(RestoreInto(restored, first));
    EXPECT_EQ(Save(restored), first);
    EXPECT_EQ(restored.ModelDef(), animator.ModelDef());
    EXPECT_EQ(restored.JointModifierCount(), 2);
    EXPECT_EQ(restored.JointModifierAt(0)->joint, 2);
    EXPECT_EQ(restored.JointModifierAt(1)->joint, 5);
    EXPECT_EQ(restored.PoseJoints(), animator.PoseJoints());
    EXPECT_EQ(restored.rateScale, 1.0f);
    // The held frame comes back held, on frame 0.
    EXPECT_TRUE(restored.Slot(ANIMCHANNEL_TORSO, 0)->IsFrameHeld());
    EXPECT_EQ(restored.Slot(ANIMCHANNEL_TORSO, 0)->FrameNumberAt(0), 0);
    // The restored frame is the saved one: the same joints answer without a build.
    hxVec3 a;
    hxVec3 b;
    hxMat3 axis;
    animator.JointTransformAt(3, 300, a, axis);
    restored.JointTransformAt(3, 300, b, axis);
    EXPECT_EQ(a, b);

    // An unbound animator: no name, no counts, idle blends.
    hxAnimator plain;
    const std::vector<uint8_t> empty = Save(plain);
    hxAnimator back;
    ASSERT_TRUE(RestoreInto(back, empty));
    EXPECT_EQ(back.ModelDef(), nullptr);
    EXPECT_EQ(Save(back), empty);
}

// A figure pose ended but not yet built is worked out only when read: a save writes the pose
// frame a build would have read, also after the pose is cleared.
TEST_F(AnimatorSaveTest, AFigurePoseNotYetBuiltIsSavedAsABuildWouldReadIt) {
    // Joints 3 and 5 get a pose modifier and joint 4 gets none. There is no BuildFrame after
    // EndAFPose, so the pose stays pending.
    const auto pose = [this](hxAnimator& a) {
        a.BeginAFPose();
        a.SetAFPoseJointMod(3, AF_JOINTMOD_BOTH, hxAngles(0, 45, 0).ToMat3(), hxVec3(1, 2, 3));
        a.SetAFPoseJointMod(5, AF_JOINTMOD_ORIGIN, hxMat3::IDENTITY, hxVec3(4, 0, 0));
        a.EndAFPose(Anim("af_pose"), hxBounds(hxVec3(-2, -2, -2), hxVec3(2, 2, 2)), 400);
    };
    pose(animator);
    // Has to come before any joint query on this animator, since a query could work out the pose
    // and hide what the save does by itself.
    const std::vector<uint8_t> pending = Save(animator);
    hxAnimator restored;
    ASSERT_TRUE(RestoreInto(restored, pending));
    for (int joint : {3, 4, 5}) {
        SCOPED_TRACE(joint);
        hxVec3 built;
        hxVec3 back;
        hxMat3 builtAxis;
        hxMat3 backAxis;
        ASSERT_TRUE(animator.JointTransformAt(joint, 400, built, builtAxis));
        ASSERT_TRUE(restored.JointTransformAt(joint, 400, back, backAxis));
        EXPECT_EQ(back, built);
        EXPECT_EQ(backAxis, builtAxis);
    }
    restored.ReleaseData();

    // Cleared before any read: the save still holds the pose frame, as one read first does.
    hxAnimator cleared;
    hxAnimator readFirst;
    ASSERT_NE(skeleton->Bind(cleared), nullptr);
    ASSERT_NE(skeleton->Bind(readFirst), nullptr);
    pose(cleared);
    pose(readFirst);
    // Called for its effect only: saving reads the pending pose, so this animator has worked it
    // out before the clear and the other has not.
    Save(readFirst);
    cleared.ClearAFPose();
    readFirst.ClearAFPose();
    EXPECT_EQ(Save(cleared), Save(readFirst));
    cleared.ReleaseData();
    readFirst.ReleaseData();
}

TEST_F(AnimatorSaveTest, AnimNumbersPastTheSlotCountAreRepairedWithAWarning) {
    animator.CycleAnim(ANIMCHANNEL_ALL, Anim("walk"), 100, 0);
    const std::vector<uint8_t> saved = Save(animator);
    // The writer closes the save with records of its own after the animator's.
    const size_t trailer = Saved([](hxSaveGame&) {}).size();
    // The blends end the animator's part: 5 channels of 3 slots at 51 bytes make 765. Stepping
    // back over them reaches channel 0, slot 0, and adding 46 gives the low byte of its anim
    // number.
    const size_t at = saved.size() - trailer - 15 * BLEND_BYTES + BLEND_ANIM_NUMBER;
    // Guards the offset: if the layout changes, the test stops here and does not patch unrelated
    // bytes.
    ASSERT_EQ(saved[at], uint8_t(Anim("walk")));
    const int slots = animator.AnimSlotCount();
    // With the fixture's six slots, 6 comes back unchanged and without a warning, while 7 and -1
    // become 0 with one.
    const struct {
        int number;
        int restored;
    } cases[] = {{slots, slots}, {slots + 1, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        std::vector<uint8_t> bytes = saved;
        // The number is stored in 16 bits, low byte first: -1 becomes 0xFF in both bytes and is
        // read back as -1.
        bytes[at] = uint8_t(uint16_t(c.number));
        bytes[at + 1] = uint8_t(uint16_t(c.number) >> 8);
        TestCommon().Clear();
        hxAnimator restored;
        ASSERT_TRUE(RestoreInto(restored, bytes));
        EXPECT_EQ(restored.Slot(0, 0)->AnimIndex(), c.restored);
        EXPECT_EQ(HasWarning("Anim number " + std::to_string(c.number) +
                             " out of range for model 'models/char.md5mesh' during save game"),
                  c.restored != c.number);
    }
}

TEST_F(AnimatorSaveTest, ARemovedDefinitionRestoresAsNoneWithoutWarnings) {
    Dress();
    const std::vector<uint8_t> saved = Save(animator);
    animator.ReleaseData();
    skeleton->decls.ClearModelDefs();
    TestCommon().Clear();
    hxAnimator restored;
    ASSERT_TRUE(RestoreInto(restored, saved));
    EXPECT_EQ(restored.ModelDef(), nullptr);
    // The save held non-zero numbers for walk and fire. Without a definition they all come back as
    // 0, and the out-of-range warning must stay silent.
    for (int c = 0; c < ANIM_NUM_ANIM_CHANNELS; c++) {
        for (int s = 0; s < 3; s++) EXPECT_EQ(restored.Slot(c, s)->AnimIndex(), 0) << c << s;
    }
    EXPECT_TRUE(TestCommon().warnings.empty());
}

TEST_F(AnimatorSaveTest, DamagedRecordsEndTheRestoreAndLeaveTheAnimatorUntouched) {
    Dress();
    const std::vector<uint8_t> saved = Save(animator);
    // The name, the owner's index, the modifier count, then the first modifier's record.
    const size_t name = 4 + std::strlen(animator.ModelDef()->GetName());
    const size_t mod0 = name + 4 + 4;
    const size_t mod1 = mod0 + JOINT_MOD_BYTES;
    // Dress leaves exactly two modifiers, so the joint matrix count follows the second record.
    const size_t mats = mod1 + JOINT_MOD_BYTES;
    // Each case patches one integer of a good save. The model has joints 0 to 5, so 6 is the first
    // bad index, and 2 in the second record repeats the first one's joint. A count of 1 << 30
    // would need 48 GiB at twelve floats a matrix, so it must be refused before memory is sized
    // from it.
    const struct {
        size_t offset;
        int32_t value;
        const char* what;
    } cases[] = {
        {mod0, 6, "joint modifier of joint 6 out of range"},
        {mod0, -1, "joint modifier of joint -1 out of range"},
        {mod1, 2, "two joint modifiers on joint 2"},
        {mod0 + 52, 6, "has modes 6, 3"},
        {mod0 + 56, 5, "has modes 0, 5"},
        {mod0 + 100, 3, "has spin curve type 3"},
        {name + 4, 7, "7 joint modifiers for 6 joints"},
        {mats, 5, "5 joint matrices for 6 joints"},
        {mats, 1 << 30, "joint matrices"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = saved;
        // Shifting the unsigned value keeps negative cases defined: -1 writes four 0xFF bytes.
        for (int i = 0; i < 4; i++) bytes[c.offset + size_t(i)] = uint8_t(uint32_t(c.value) >> (8 * i));
        TestCommon().Clear();
        hxAnimator restored;
        EXPECT_FALSE(RestoreInto(restored, bytes));
        // Stops the test before back() is called on an empty list.
        ASSERT_FALSE(TestCommon().errors.empty());
        EXPECT_NE(TestCommon().errors.back().find(c.what), std::string::npos) << TestCommon().errors.back();
        EXPECT_EQ(restored.ModelDef(), nullptr);
        // The matrix cases fail only after two valid modifiers have been read, so a restore may
        // not hand over anything until all its checks have passed.
        EXPECT_EQ(restored.JointModifierCount(), 0);
        EXPECT_EQ(restored.JointCount(), 0);
    }
}
