// Clips read from md5anim text: time lookup, poses, root motion, bounds, the checks of the
// reader, the check against a model, and the cache that shares them.
#include "matchmod/anim/MD5Anim.h"
#include "baselib/math/Math.h"

#include "baselib/Exception.h"
#include "tests/matchmod/anim/ClipText.h"
#include "framework/MemInfo.h"
#include "tests/support/TestRenderModel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

class MD5AnimTest : public AnimClipFixture {
protected:
    // The clip loaded from the text; null when the load failed or raised an error.
    hxMD5Anim* Load(const std::string& path, const std::string& text) {
        Put(path, text);
        try {
            return animationLib.GetClip(path.c_str());
        } catch (const hxException&) {
            return nullptr;
        }
    }
};

TEST(MD5QuatW, WIsTheValueTimesTheRefinedTableRootBitForBit) {
    EXPECT_EQ(hxQuatW(0.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_EQ(hxQuatW(1.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_GE(hxQuatW(0.9f, 0.5f, 0.3f), 0.0f);   // |1 - ...| keeps it real for a rounded unit
    int unlikeHardwareRoot = 0;
    for (int i = 1; i < 4096; i++) {
        const float x = static_cast<float>(i) / 4096.0f;
        const float y = x * 0.5f;
        const float value = std::fabs(1.0f - x * x - y * y - 0.0f);
        const float expected = value * hxMath::InvSqrt(value);
        if (expected != std::sqrt(value)) unlikeHardwareRoot++;
        ASSERT_EQ(std::bit_cast<uint32_t>(hxQuatW(x, y, 0.0f)), std::bit_cast<uint32_t>(expected)) << x;
    }
    // The sweep holds values where the two roots round apart, so it tells them apart.
    EXPECT_GT(unlikeHardwareRoot, 0);
}

TEST_F(MD5AnimTest, TimeLookupFollowsTheFrameRateAndTheCycleLimit) {
    hxMD5Anim* clip = Load("anim/eleven.md5anim", WalkingClip(11).Text());
    hxMD5Anim* single = Load("anim/one.md5anim", WalkingClip(1).Text());
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(clip->Duration(), (10 * 1000 + 23) / 24);
    EXPECT_EQ(single->Duration(), 0);
    const struct {
        const hxMD5Anim* clip;
        int time;
        int limit;
        hxFrameBlend want;
    } cases[] = {
        {clip, 550, 0, {1, 3, 4, 0.8f, 0.2f}},
        {clip, 0, 0, {0, 0, 1, 1.0f, 0.0f}},
        {clip, -40, 0, {0, 0, 1, 1.0f, 0.0f}},
        // Past two cycles with a limit of 2: the last frame is held.
        {clip, 900, 2, {1, 10, 10, 1.0f, 0.0f}},
        // Without a limit the cycles keep counting: 900 ms is frame 21.6, cycle 2.
        {clip, 900, 0, {2, 1, 2, 0.4f, 0.6f}},
        {single, 500, 0, {0, 0, 0, 1.0f, 0.0f}},
        {single, -1, 3, {0, 0, 0, 1.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        hxFrameBlend b;
        c.clip->TimeToFrameBlend(c.time, c.limit, b);
        EXPECT_EQ(b.cycles, c.want.cycles) << c.time;
        EXPECT_EQ(b.frame, c.want.frame) << c.time;
        EXPECT_EQ(b.nextFrame, c.want.nextFrame) << c.time;
        EXPECT_NEAR(b.frameWeight, c.want.frameWeight, 1e-5f) << c.time;
        EXPECT_NEAR(b.nextWeight, c.want.nextWeight, 1e-5f) << c.time;
    }
    hxFrameBlend b;
    b.frame = 13;
    EXPECT_EQ(clip->FrameTime(b), 3 * 1000 / 24 + 500 / 24);
    EXPECT_EQ(single->FrameTime(b), 0);
    hxMD5Anim* two = Load("anim/two.md5anim", WalkingClip(2, 30).Text());
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->Duration(), 34);
}

TEST_F(MD5AnimTest, RootMotionIsRelativeToTheBasePoseAndAddsWholeCycles) {
    // Root x runs from 2 to 6 over five frames: a cycle of four frames covers 4 units.
    hxMD5Anim* clip = Load("anim/walk.md5anim", WalkingClip(5).Text());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->TotalDelta(), hxVec3(4, 0, 0));
    EXPECT_EQ(clip->BaseFrame()[0].translation, hxVec3(0, 0, 0));
    hxVec3 offset;
    // 1.5 frames in at 24 fps is 62.5 ms; 62 ms is frame 1.488.
    clip->RootOffset(offset, 62, 0);
    EXPECT_NEAR(offset.x, 1.488f, 1e-4f);
    EXPECT_EQ(offset.y, 0.0f);
    EXPECT_EQ(offset.z, 0.0f);
    // 5000 ms later is 120 frames on, thirty cycles: the root is 120 units further.
    clip->RootOffset(offset, 62 + 5000, 0);
    EXPECT_NEAR(offset.x, 121.488f, 1e-3f);

    // The pose carries the same cycle term; the child's z rotation is blended.
    std::vector<hxJointQuat> joints(2);
    const int index[] = {0, 1};
    hxFrameBlend blend;
    clip->TimeToFrameBlend(62 + 4 * 1000 / 24, 0, blend);
    ASSERT_EQ(blend.cycles, 1);
    clip->BlendedPose(blend, joints.data(), index, 2);
    EXPECT_NEAR(joints[0].translation.x, 4.0f + 1.0f + blend.nextWeight, 1e-4f);
    EXPECT_NEAR(joints[1].rotation.z, std::sin(std::asin(0.05f) * 1.0f + (std::asin(0.1f) - std::asin(0.05f)) * blend.nextWeight), 1e-3f);
    EXPECT_EQ(joints[1].translation, hxVec3(0, 0, 3));

    // Frame 0 of a single-frame pose is the base frame, not what the file stores for frame 0.
    clip->FramePose(0, joints.data(), index, 2);
    EXPECT_EQ(joints[0].translation, hxVec3(0, 0, 0));
    clip->FramePose(3, joints.data(), index, 2);
    EXPECT_EQ(joints[0].translation, hxVec3(3, 0, 0));
    EXPECT_NEAR(joints[1].rotation.z, 0.15f, 1e-6f);
    EXPECT_NEAR(joints[1].rotation.w, std::sqrt(1.0f - 0.15f * 0.15f), 1e-5f);
    // Indexes beyond the skeleton are passed over.
    const int bad[] = {-1, 7, 1};
    clip->FramePose(2, joints.data(), bad, 3);
    EXPECT_NEAR(joints[1].rotation.z, 0.1f, 1e-6f);
}

TEST_F(MD5AnimTest, AClipWithoutAnimatedComponentsIsItsBasePose) {
    ClipText c;
    c.joints = {{"origin", -1, 0, 0, {5, 6, 7}, {0, 0, 0}}, {"body", 0, 0, 0, {1, 2, 3}, {0.6f, 0, 0}}};
    c.frames = {{}, {}, {}};
    hxMD5Anim* clip = Load("anim/still.md5anim", c.Text());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->TotalDelta(), hxVec3(0, 0, 0));
    std::vector<hxJointQuat> joints(2);
    const int index[] = {0, 1};
    hxFrameBlend blend;
    clip->TimeToFrameBlend(5000, 0, blend);
    EXPECT_GT(blend.cycles, 0);
    clip->BlendedPose(blend, joints.data(), index, 2);
    EXPECT_EQ(joints[0].translation, hxVec3(0, 0, 0));
    EXPECT_EQ(joints[1].translation, hxVec3(1, 2, 3));
    EXPECT_NEAR(joints[1].rotation.w, 0.8f, 1e-6f);
    hxVec3 offset;
    clip->RootOffset(offset, 5000, 0);
    EXPECT_EQ(offset, hxVec3(0, 0, 0));
}

TEST_F(MD5AnimTest, BoundsBetweenFramesAreTheUnionMovedByTheRoot) {
    ClipText c = WalkingClip(3);
    c.frameBounds = {{-1, -1, 0, 1, 1, 2}, {0, -2, 0, 3, 1, 4}, {0, 0, 0, 1, 1, 1}};
    hxMD5Anim* clip = Load("anim/boxes.md5anim", c.Text());
    ASSERT_NE(clip, nullptr);
    hxBounds b;
    // Halfway between frames 0 and 1: root x at 0.5.
    const int half = 1000 / 48 + 1;
    clip->BoundsAt(b, half, 0);
    hxFrameBlend blend;
    clip->TimeToFrameBlend(half, 0, blend);
    const float rootX = blend.nextWeight;
    EXPECT_NEAR(b[0].x, -1 - rootX, 1e-5f);
    EXPECT_EQ(b[0].y, -2);
    EXPECT_NEAR(b[1].x, 3 - rootX, 1e-5f);
    EXPECT_EQ(b[1].z, 4);
}

// The one-lookup form gives exactly what the two calls give: bounds, then the root offset added.
// A root whose animated axis stays at its base in every frame has the zero offset (+0 on every
// axis) at any time, cycle and limit; one frame off its base and the root moves.
TEST_F(MD5AnimTest, ARootAnimatedInPlaceHasTheZeroOffsetAtAnyTime) {
    ClipText inPlace = WalkingClip(5);
    for (auto& frame : inPlace.frames) frame[0] = 2.0f;
    ClipText nudged = inPlace;
    nudged.frames[2][0] = 2.5f;
    const hxMD5Anim* still = Load("anim/inplace.md5anim", inPlace.Text());
    const hxMD5Anim* moving = Load("anim/nudged.md5anim", nudged.Text());
    ASSERT_NE(still, nullptr);
    ASSERT_NE(moving, nullptr);
    const struct {
        int time;
        int limit;
    } cases[] = {{-30, 0}, {0, 0}, {20, 0}, {84, 0}, {167, 0}, {5084, 0}, {5084, 2}, {123457, 3}};
    for (const auto& c : cases) {
        hxVec3 root(1.0f, 1.0f, 1.0f);
        still->RootOffset(root, c.time, c.limit);
        for (int axis = 0; axis < 3; axis++) {
            EXPECT_EQ(std::bit_cast<uint32_t>(root[axis]), 0u) << c.time << " limit " << c.limit << " axis " << axis;
        }
    }
    // Just past frame 2 the nudged root stands almost half a unit out; it travels nothing per cycle.
    for (const int time : {84, 84 + 5 * 1000 * 4 / 24}) {
        hxVec3 root;
        moving->RootOffset(root, time, 0);
        EXPECT_GT(root.x, 0.45f) << time;
        EXPECT_LT(root.x, 0.5f) << time;
    }
}

TEST_F(MD5AnimTest, BoundsMovedWithTheRootMatchBoundsPlusRootOffsetToTheBit) {
    ClipText walking = WalkingClip(4);
    walking.frameBounds = {{-1.3f, -1, 0, 1.7f, 1, 2}, {0.1f, -2, 0, 3.3f, 1, 4}, {0, 0, 0, 1, 1, 1}, {-5, 2, 1, 6, 2.5f, 7}};
    ClipText still;
    still.joints = {{"origin", -1, 0, 0, {5, 6, 7}, {0, 0, 0}}, {"body", 0, 0, 0, {1, 2, 3}, {0.6f, 0, 0}}};
    still.frames = {{}, {}, {}};
    const hxMD5Anim* clips[] = {Load("anim/walkbox.md5anim", walking.Text()), Load("anim/stillbox.md5anim", still.Text())};
    const struct {
        int time;
        int limit;
    } cases[] = {{0, 0}, {-30, 0}, {37, 0}, {1000 / 48 + 1, 0}, {777, 0}, {777, 2}, {123457, 0}, {123457, 3}};
    for (const hxMD5Anim* clip : clips) {
        ASSERT_NE(clip, nullptr);
        for (const auto& c : cases) {
            hxBounds want;
            clip->BoundsAt(want, c.time, c.limit);
            hxVec3 root;
            clip->RootOffset(root, c.time, c.limit);
            want[0] += root;
            want[1] += root;
            hxBounds got;
            clip->BoundsMovedWithRootAt(got, c.time, c.limit);
            for (int i = 0; i < 2; i++) {
                for (int axis = 0; axis < 3; axis++) {
                    EXPECT_EQ(std::bit_cast<uint32_t>(got[i][axis]), std::bit_cast<uint32_t>(want[i][axis]))
                        << clip->FileName() << " at " << c.time << " limit " << c.limit << " corner " << i << " axis " << axis;
                }
            }
        }
    }
}

namespace {

// Every answer of the clip at a time, as bits: the frame blend, the root offset and the bounds.
std::vector<uint32_t> AnswersAt(const hxMD5Anim& clip, int time, int limit) {
    hxFrameBlend b;
    clip.TimeToFrameBlend(time, limit, b);
    hxVec3 root;
    clip.RootOffset(root, time, limit);
    hxBounds bounds;
    clip.BoundsAt(bounds, time, limit);
    hxBounds moved;
    clip.BoundsMovedWithRootAt(moved, time, limit);
    std::vector<uint32_t> bits = {uint32_t(b.cycles), uint32_t(b.frame), uint32_t(b.nextFrame),
                                  std::bit_cast<uint32_t>(b.frameWeight), std::bit_cast<uint32_t>(b.nextWeight)};
    for (int axis = 0; axis < 3; axis++) bits.push_back(std::bit_cast<uint32_t>(root[axis]));
    for (const hxBounds* box : {&bounds, &moved}) {
        for (int i = 0; i < 2; i++) {
            for (int axis = 0; axis < 3; axis++) bits.push_back(std::bit_cast<uint32_t>((*box)[i][axis]));
        }
    }
    return bits;
}

}  // namespace

// A clip asked the same times again, in another order, with other cycle limits and after it is
// read again from a changed file, answers as a clip that has just been read.
TEST_F(MD5AnimTest, TimesAskedAgainAnswerAsAFreshlyReadClipToTheBit) {
    ClipText first = WalkingClip(7);
    first.frameBounds = {{-1, -1, 0, 1, 1, 2}, {0, -2, 0, 3, 1, 4}, {0, 0, 0, 1, 1, 1}, {-5, 2, 1, 6, 2.5f, 7},
                         {-1, -1, -1, 1, 1, 1}, {2, 2, 2, 3, 3, 3}, {-4, 0, 0, 0, 4, 4}};
    ClipText second = WalkingClip(5, 30);
    second.frameBounds = {{0, 0, 0, 2, 2, 2}, {-3, -3, 0, 3, 3, 5}, {1, 1, 1, 4, 4, 4}, {-2, 0, 0, 2, 1, 1},
                          {0, -1, -2, 1, 0, 3}};
    Put("anim/asked.md5anim", first.Text());
    hxMD5Anim* asked = animationLib.GetClip("anim/asked.md5anim");
    ASSERT_NE(asked, nullptr);
    // Enough times, a frame apart and scattered, that several share a place in what the clip keeps.
    std::vector<std::pair<int, int>> cases;
    for (int t = 16; t <= 16 * 150; t += 16) cases.emplace_back(t, 0);
    for (int t : {1, 37, 250, 777, 123457, 2000000}) {
        for (int limit : {0, 1, 2, 3}) cases.emplace_back(t, limit);
    }
    cases.emplace_back(0, 0);
    cases.emplace_back(-40, 2);
    auto expectFreshAnswers = [&](const char* when) {
        for (const auto& [time, limit] : cases) {
            hxMD5Anim fresh;
            ASSERT_TRUE(fresh.Load("anim/asked.md5anim"));
            EXPECT_EQ(AnswersAt(*asked, time, limit), AnswersAt(fresh, time, limit))
                << when << " at " << time << " limit " << limit;
        }
    };
    for (const auto& [time, limit] : cases) AnswersAt(*asked, time, limit);
    std::reverse(cases.begin(), cases.end());
    expectFreshAnswers("asked again");
    Put("anim/asked.md5anim", second.Text());
    ASSERT_TRUE(asked->LoadAgain());
    expectFreshAnswers("read again");
}

// Each damaged file is refused with its message and the line it was found on.
TEST_F(MD5AnimTest, MalformedFilesAreRefusedWithTheirMessageAndLine) {
    const ClipText good = WalkingClip(3);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good.Text();
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {replaced("MD5Version 10", "MD5Version 11"), "line 1: Invalid version 11.  Should be version 10"},
        {replaced("numFrames 3", "numFrames 0"), "line 4: Invalid number of frames: 0"},
        {replaced("numJoints 2", "numJoints 0"), "line 5: Invalid number of joints: 0"},
        {replaced("numJoints 2", "numJoints 2049"), "line 5: Invalid number of joints: 2049"},
        {replaced("frameRate 24", "frameRate 0"), "line 6: Invalid frame rate: 0"},
        {replaced("numAnimatedComponents 2", "numAnimatedComponents 13"), "Invalid number of animated components: 13"},
        {replaced("numAnimatedComponents 2", "numAnimatedComponents -1"), "Invalid number of animated components: -1"},
        {replaced("\"body\" 0 32 1", "\"body\" 1 32 1"), "line 11: Invalid parent num: 1"},
        {replaced("\"body\" 0 32 1", "\"body\" -1 32 1"), "line 11: Animations may have only one root joint"},
        {replaced("\"body\" 0 32 1", "\"body\" 0 64 1"), "line 11: Invalid anim bits: 64"},
        {replaced("\"body\" 0 32 1", "\"body\" 0 -1 1"), "line 11: Invalid anim bits: -1"},
        {replaced("\"body\" 0 32 1", "\"body\" 0 32 2"), "line 11: Invalid first component: 2"},
        // Two values from the last component would run past the frame block.
        {replaced("\"body\" 0 32 1", "\"body\" 0 40 1"), "line 11: Invalid first component: 1"},
        {replaced("frame 1 {", "frame 2 {"), "Expected frame number 1"},
        {replaced("hierarchy {", "hierarchy ("), "expected '{'"},
    };
    for (const auto& c : cases) {
        TestCommon().Clear();
        EXPECT_EQ(Load("anim/bad.md5anim", c.text), nullptr) << c.message;
        ASSERT_FALSE(TestCommon().errors.empty()) << c.message;
        EXPECT_NE(TestCommon().errors.back().find("file anim/bad.md5anim, line "), std::string::npos)
            << TestCommon().errors.back();
        EXPECT_NE(TestCommon().errors.back().find(c.message), std::string::npos) << TestCommon().errors.back();
        // A format error leaves no entry: the fixed file loads on the next request.
        EXPECT_EQ(animationLib.ClipCount(), 0);
    }
}

TEST_F(MD5AnimTest, CountsBeyondWhatTheFileHoldsAreRefusedBeforeAllocating) {
    const ClipText good = WalkingClip(3);
    std::string text = good.Text();
    text.replace(text.find("numFrames 3"), 11, "numFrames 200000000");
    EXPECT_EQ(Load("anim/huge.md5anim", text), nullptr);
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_NE(TestCommon().errors.back().find("Invalid number of frames: 200000000"), std::string::npos);
    text = good.Text();
    text.replace(text.find("numJoints 2"), 11, "numJoints 2000");
    text.replace(text.find("numAnimatedComponents 2"), 23, "numAnimatedComponents 12000");
    EXPECT_EQ(Load("anim/huge.md5anim", text), nullptr);
    EXPECT_NE(TestCommon().errors.back().find("Invalid number of joints: 2000"), std::string::npos);
}

TEST_F(MD5AnimTest, TheCheckAgainstAModelNamesEachMismatch) {
    hxMD5Anim* clip = Load("anim/walk.md5anim", WalkingClip(3).Text());
    ASSERT_NE(clip, nullptr);
    hxTestRenderModel model;
    model.jointNames = {"origin", "body"};
    model.jointParents = {-1, 0};
    clip->VerifyAgainstModel(&model);
    EXPECT_TRUE(TestCommon().errors.empty());

    const struct {
        std::vector<std::string> names;
        std::vector<int> parents;
        bool editor;
        std::vector<std::string> messages;
    } cases[] = {
        {{"origin", "body", "head"}, {-1, 0, 1}, false, {"has different # of joints (3) than anim 'anim/walk.md5anim' (2)"}},
        {{"origin", "body", "head"}, {-1, 0, 1}, true, {"has different # of joints (3)"}},
        {{"origin", "Body"}, {-1, 0}, true, {"'s joint names don't match anim"}},
        {{"origin", "body"}, {-1, -1}, true, {"has different joint hierarchy than anim"}},
        {{"ORIGIN", "BODY"}, {-1, -1}, true, {"joint names don't", "joint names don't", "hierarchy"}},
    };
    for (const auto& c : cases) {
        TestCommon().Clear();
        TestCommon().editorActive = c.editor;
        model.jointNames = c.names;
        model.jointParents = c.parents;
        try {
            clip->VerifyAgainstModel(&model);
        } catch (const hxException&) {
        }
        const std::vector<std::string>& said = c.editor ? TestCommon().warnings : TestCommon().errors;
        ASSERT_EQ(said.size(), c.messages.size()) << c.messages[0];
        for (size_t i = 0; i < said.size(); i++) EXPECT_NE(said[i].find(c.messages[i]), std::string::npos) << said[i];
    }
    TestCommon().editorActive = false;
}

// ---- The cache ---------------------------------------------------------------------------------

TEST_F(MD5AnimTest, TheCacheSharesClipsByExactNameAndRemembersFailures) {
    Put("anim/walk.md5anim", WalkingClip(3).Text());
    Put("anim/Walk.md5anim", WalkingClip(3).Text());
    hxMD5Anim* a = animationLib.GetClip("anim/walk.md5anim");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(animationLib.GetClip("anim/walk.md5anim"), a);
    hxMD5Anim* b = animationLib.GetClip("anim/Walk.md5anim");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Both name their joints alike: one pooled name each.
    EXPECT_EQ(animationLib.JointNameCount(), 2);
    EXPECT_EQ(a->ClipJointAt(1).nameIndex, b->ClipJointAt(1).nameIndex);
    EXPECT_STREQ(animationLib.JointNameAt(a->ClipJointAt(1).nameIndex), "body");

    EXPECT_EQ(animationLib.GetClip("anim/gone.md5anim"), nullptr);
    EXPECT_EQ(animationLib.GetClip("anim/gone.md5anim"), nullptr);
    Put("anim/gone.md5anim", WalkingClip(3).Text());
    EXPECT_EQ(animationLib.GetClip("anim/gone.md5anim"), nullptr);
    EXPECT_EQ(WarningCount("Couldn't load anim: 'anim/gone.md5anim'"), 1);

    Put("anim/walk.MD5ANIM", WalkingClip(3).Text());
    EXPECT_EQ(animationLib.GetClip("anim/walk.MD5ANIM"), nullptr);
    EXPECT_EQ(animationLib.GetClip("anim/walk.MD5ANIM"), nullptr);
    EXPECT_EQ(WarningCount("Animation 'anim/walk.MD5ANIM' doesn't have the correct extension for an animation file."), 2);
    EXPECT_EQ(animationLib.ClipCount(), 3);
}

TEST_F(MD5AnimTest, FlushDropsOnlyUnreferencedClipsAndReloadKeepsTheObject) {
    Put("anim/a.md5anim", WalkingClip(3).Text());
    Put("anim/b.md5anim", WalkingClip(4).Text());
    hxMD5Anim* a = animationLib.GetClip("anim/a.md5anim");
    hxMD5Anim* b = animationLib.GetClip("anim/b.md5anim");
    EXPECT_EQ(animationLib.GetClip("anim/c.md5anim"), nullptr);
    a->AddRef();
    b->AddRef();
    b->ReleaseRef();
    animationLib.FlushUnused();
    // The failed entry stays, so does the referenced clip.
    EXPECT_EQ(animationLib.ClipCount(), 2);
    EXPECT_EQ(animationLib.GetClip("anim/a.md5anim"), a);

    Put("anim/a.md5anim", WalkingClip(6).Text());
    animationLib.ReloadAll();
    EXPECT_EQ(a->FrameCount(), 6);
    EXPECT_STREQ(a->FileName(), "anim/a.md5anim");
    Put("anim/a.md5anim", "MD5Version 9\n");
    EXPECT_THROW(animationLib.ReloadAll(), hxException);
    // The clip that failed to read again is empty, not half-read, and keeps its entry's name.
    EXPECT_EQ(a->FrameCount(), 0);
    EXPECT_EQ(a->JointCount(), 0);
    EXPECT_STREQ(a->FileName(), "anim/a.md5anim");
    hxBounds bounds;
    a->BoundsAt(bounds, 100, 0);
    a->ReleaseRef();
    animationLib.FlushUnused();
    EXPECT_EQ(animationLib.ClipCount(), 1);
}

TEST_F(MD5AnimTest, TheListingPrintsOneLinePerClipAndTheTotals) {
    TestCommon().Clear();
    animationLib.ListClips();
    EXPECT_NE(TestCommon().printed.find("\n0 memory used in 0 anims\n"), std::string::npos) << TestCommon().printed;
    EXPECT_NE(TestCommon().printed.find("memory used in 0 joint names\n"), std::string::npos);

    Put("anim/walking_long.md5anim", WalkingClip(3).Text());
    hxMD5Anim* clip = animationLib.GetClip("anim/walking_long.md5anim");
    ASSERT_NE(clip, nullptr);
    clip->AddRef();
    TestCommon().Clear();
    animationLib.ListClips();
    const size_t size = sizeof(hxMD5Anim) + clip->MemorySize();
    // Exactly sized lists: 2 joints, 3 bounds, 6 values; the name outgrows the internal buffer.
    EXPECT_EQ(clip->MemorySize(), 2 * sizeof(hxClipJoint) + 3 * sizeof(hxBounds) + 6 * sizeof(float) +
                                      size_t(hxStr("anim/walking_long.md5anim").Allocated()));
    char line[128];
    std::snprintf(line, sizeof(line), "%8zu bytes :  1 refs : anim/walking_long.md5anim\n", size);
    EXPECT_NE(TestCommon().printed.find(line), std::string::npos) << TestCommon().printed;
    EXPECT_NE(TestCommon().printed.find("\n" + std::to_string(size) + " memory used in 1 anims\n"), std::string::npos);
    EXPECT_NE(TestCommon().printed.find("memory used in 2 joint names\n"), std::string::npos);
    clip->ReleaseRef();
}

TEST_F(MD5AnimTest, TheMemoryReportWritesOneLinePerClipAndFillsTheRecord) {
    Put("anim/walk.md5anim", WalkingClip(3).Text());
    Put("anim/run.md5anim", WalkingClip(400).Text());
    ASSERT_NE(animationLib.GetClip("anim/walk.md5anim"), nullptr);
    hxMD5Anim* run = animationLib.GetClip("anim/run.md5anim");
    ASSERT_NE(run, nullptr);
    hxMemInfo stats;
    stats.fileName = "maps/box";
    animationLib.WriteMemoryReport(stats);
    // The file's lines end in CR LF.
    std::string report = TestFileSystem().Get("maps/box_anim.txt");
    std::erase(report, '\r');
    EXPECT_EQ(stats.animItemCount, 2);
    char line[128];
    std::snprintf(line, sizeof(line), "%8zu: anim/run.md5anim\n", sizeof(hxMD5Anim) + run->MemorySize());
    EXPECT_NE(report.find(line), std::string::npos) << report;
    // Over a thousand bytes: the total is grouped by thousands.
    ASSERT_GT(stats.animBytes, 1000);
    std::string grouped = std::to_string(stats.animBytes);
    for (int i = int(grouped.size()) - 3; i > 0; i -= 3) grouped.insert(size_t(i), ",");
    EXPECT_NE(report.find("\nTotal anim bytes allocated: " + grouped + " (2 items)\n"), std::string::npos) << report;
}
