// Blends and the animator's playback: clocks, cycle counts and rates, weight ramps, the push
// rules of a channel's slots, held frames, syncing channels and phases, random cycle starts and
// the channel checks.
#include "baselib/Exception.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "tests/matchmod/anim/AnimatorFixture.h"

#include <cmath>
#include <functional>

namespace {

class AnimatorTest : public AnimatorFixture {
protected:
    void SetUp() override {
        AnimatorFixture::SetUp();
        WALK_MS = animator.AnimDuration(Anim("walk"));
        FIRE_MS = animator.AnimDuration(Anim("fire"));
    }
    // The walk clip: 11 frames at 24 a second; fire 5 frames.
    int WALK_MS = 0;
    int FIRE_MS = 0;
};

}  // namespace

TEST_F(AnimatorTest, StartsSetClocksCycleCountsAndRates) {
    const int walk = Anim("walk");
    animator.PlayAnim(0, walk, 1000, 0);
    hxAnimBlend* blend = animator.CurrentAnim(0);
    EXPECT_EQ(blend->AnimIndex(), walk);
    EXPECT_EQ(blend->BeginTime(), 1000);
    EXPECT_EQ(blend->FinishTime(), 1000 + WALK_MS);
    EXPECT_EQ(blend->PlayedDuration(), WALK_MS);   // no time offset at rate 1
    EXPECT_EQ(blend->Cycles(), 1);
    EXPECT_EQ(blend->FrameNumberAt(1000), 1);

    const struct {
        int count;
        int cycles;
        int end;
    } counts[] = {{0, 1, 1000 + WALK_MS}, {3, 3, 1000 + 3 * WALK_MS}, {-5, -1, -1}};
    for (const auto& c : counts) {
        blend->SetCycleCount(c.count);
        EXPECT_EQ(blend->Cycles(), c.cycles) << c.count;
        EXPECT_EQ(blend->FinishTime(), c.end) << c.count;
    }
    // Endless, a time before the start wraps into the clip.
    EXPECT_EQ(blend->LocalTimeAt(999), WALK_MS - 1);
    EXPECT_EQ(blend->LocalTimeAt(1000 + WALK_MS + 5), 5);

    // Rate 0 never ends; a negative rate ends where the formula puts it, before the start.
    blend->SetCycleCount(1);
    blend->ChangeRate(1000, 0.0f);
    EXPECT_EQ(blend->FinishTime(), -1);
    animator.PlayAnim(0, walk, 2000, 0);
    blend->ChangeRate(2000, -2.0f);
    EXPECT_EQ(blend->LocalTimeAt(2000), 0);
    EXPECT_EQ(blend->FinishTime(), int(float(2000) + float(WALK_MS) / -2.0f));
    // The local time does not jump when the rate changes.
    animator.PlayAnim(0, walk, 3000, 0);
    blend->ChangeRate(3100, 0.5f);
    EXPECT_EQ(blend->LocalTimeAt(3100), 100);
    EXPECT_EQ(blend->LocalTimeAt(3300), 200);
    EXPECT_FALSE(blend->SetAnimWeight(1, 0.5f));
    EXPECT_TRUE(blend->SetAnimWeight(0, 0.5f));
}

// Weights set together land as one SetAnimWeight call each would leave them: only the anim's own
// clips take one, and a slot without an anim keeps what it had.
TEST_F(AnimatorTest, WeightsSetTogetherLandAsOneAtATime) {
    const float weights[3] = {0.25f, 0.5f, 0.75f};
    const int walk = Anim("walk");
    for (int count : {0, 1, 3}) {
        SCOPED_TRACE(count);
        animator.PlayAnim(0, walk, 1000, 0);
        hxAnimBlend* together = animator.CurrentAnim(0);
        animator.PlayAnim(1, walk, 1000, 0);
        hxAnimBlend* oneByOne = animator.CurrentAnim(1);
        together->SetAnimWeights(weights, count);
        for (int clip = 0; clip < count; clip++) oneByOne->SetAnimWeight(clip, weights[clip]);
        for (int clip = 0; clip < 3; clip++) EXPECT_EQ(together->AnimWeight(clip), oneByOne->AnimWeight(clip)) << clip;
    }
    EXPECT_EQ(animator.CurrentAnim(0)->AnimWeight(0), 0.25f);
    EXPECT_EQ(animator.CurrentAnim(0)->AnimWeight(1), 0.0f);

    hxAnimBlend* empty = animator.CurrentAnim(2);
    ASSERT_EQ(empty->AnimIndex(), 0);
    const float before = empty->AnimWeight(0);
    empty->SetAnimWeights(weights, 3);
    EXPECT_EQ(empty->AnimWeight(0), before);
}

TEST_F(AnimatorTest, WeightsRampFromOneMillisecondBeforeTheStartAndFadesEndBlends) {
    const int walk = Anim("walk");
    animator.PlayAnim(0, walk, 1000, 100);
    const hxAnimBlend& blend = Slot(0, 0);
    EXPECT_EQ(blend.WeightAt(999), 0.0f);
    EXPECT_FLOAT_EQ(blend.WeightAt(1049), 0.5f);
    EXPECT_EQ(blend.WeightAt(1099), 1.0f);
    animator.PlayAnim(0, Anim("fire"), 2000, 0);
    EXPECT_EQ(Slot(0, 0).WeightAt(2000), 1.0f);
    // A push fades the old anim from where it stands.
    animator.PlayAnim(0, walk, 2010, 50);
    EXPECT_EQ(Slot(0, 1).AnimIndex(), Anim("fire"));
    EXPECT_EQ(Slot(0, 1).WeightAt(2009), 1.0f);
    EXPECT_EQ(Slot(0, 1).FinishTime(), 2060);
    // The ramp started 1 ms early, so it reaches 0 one millisecond before the end time.
    EXPECT_FALSE(Slot(0, 1).HasFinished(2058));
    EXPECT_TRUE(Slot(0, 1).HasFinished(2059));
    EXPECT_TRUE(animator.GetAnimCount(0, 2058));
    EXPECT_FALSE(animator.GetAnimCount(0, 2059));
}

TEST_F(AnimatorTest, PushRulesKeepOrDropTheOlderSlots) {
    const int walk = Anim("walk");
    const int run = Anim("run");
    const int fire = Anim("fire");
    // Twice at one time: the second replaces slot 0 without a push.
    animator.PlayAnim(0, walk, 1000, 100);
    animator.PlayAnim(0, run, 1000, 100);
    EXPECT_EQ(Slot(0, 0).AnimIndex(), run);
    EXPECT_EQ(Slot(0, 1).AnimIndex(), 0);

    // Three at increasing times: the first lands in slot 2 with the fade it got in slot 1.
    animator.PlayAnim(0, walk, 2000, 100);
    animator.PlayAnim(0, fire, 2200, 100);
    EXPECT_EQ(Slot(0, 0).AnimIndex(), fire);
    EXPECT_EQ(Slot(0, 1).AnimIndex(), walk);
    EXPECT_EQ(Slot(0, 2).AnimIndex(), run);
    animator.PlayAnim(0, run, 2400, 100);
    EXPECT_EQ(Slot(0, 2).AnimIndex(), walk);
    EXPECT_EQ(Slot(0, 2).FinishTime(), 2300);
    // A fourth drops it.
    animator.PlayAnim(0, walk, 2600, 100);
    EXPECT_EQ(Slot(0, 2).AnimIndex(), fire);

    // A channel whose slot 0 has faded out to weight 0: the new anim simply takes slot 0.
    animator.Clear(0, 3000, 100);
    animator.PlayAnim(0, fire, 3200, 0);
    EXPECT_EQ(Slot(0, 0).AnimIndex(), fire);
    EXPECT_EQ(Slot(0, 1).AnimIndex(), run);
    EXPECT_TRUE(Slot(0, 1).HasFinished(3200));
    // Clearing at once empties all three.
    animator.Clear(0, 3300, 0);
    for (int s = 0; s < 3; s++) EXPECT_EQ(Slot(0, s).AnimIndex(), 0) << s;
}

TEST_F(AnimatorTest, InvalidAnimsChangeNothingAndWakeNoOne) {
    hxAnimatedEntity* owner = Spawn<hxAnimatedEntity>({{"name", "puppet"}});
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(skeleton->Bind(owner->animator), nullptr);
    owner->DisableThinking(TH_ANIMATE);
    for (int anim : {0, -1, owner->animator.AnimSlotCount(), 99}) {
        owner->animator.PlayAnim(0, anim, 100, 0);
        owner->animator.CycleAnim(0, anim, 100, 0);
        owner->animator.SetFrame(0, anim, hxFrameBlend{});
        EXPECT_EQ(owner->animator.Slot(0, 0)->AnimIndex(), 0) << anim;
        EXPECT_EQ(owner->thinkFlags & TH_ANIMATE, 0u) << anim;
    }
    owner->animator.PlayAnim(0, owner->animator.FindAnim("walk"), 100, 0);
    EXPECT_NE(owner->thinkFlags & TH_ANIMATE, 0u);
    hxAnimator unbound;
    unbound.PlayAnim(0, 1, 100, 0);
    EXPECT_EQ(unbound.Slot(0, 0)->AnimIndex(), 0);
    EXPECT_EQ(unbound.FindAnim("walk"), 0);
    delete owner;
}

TEST_F(AnimatorTest, ChannelsOutsideTheFiveAreGameErrors) {
    const int walk = Anim("walk");
    const struct {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { animator.PlayAnim(5, walk, 0, 0); }, "hxAnimator::PlayAnim : channel out of range"},
        {[&] { animator.CycleAnim(-1, walk, 0, 0); }, "hxAnimator::CycleAnim : channel out of range"},
        {[&] { animator.SetFrame(5, walk, hxFrameBlend{}); }, "hxAnimator::SetFrame : channel out of range"},
        {[&] { animator.Clear(7, 0, 0); }, "hxAnimator::Clear : channel out of range"},
        {[&] { animator.CurrentAnim(5); }, "hxAnimator::CurrentAnim : channel out of range"},
        {[&] { animator.SyncToChannel(1, 5, 0, 0); }, "hxAnimator::SyncToChannel : channel out of range"},
        {[&] { animator.GetAnimCount(6, 0); }, "hxAnimator::GetAnimCount : channel (6) out of range"},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(c.call(), hxException) << c.message;
        ASSERT_FALSE(TestCommon().errors.empty());
        EXPECT_EQ(TestCommon().errors.back(), c.message);
    }
    for (int channel = 0; channel < ANIM_NUM_ANIM_CHANNELS; channel++) {
        EXPECT_EQ(Slot(channel, 0).AnimIndex(), 0) << channel;
    }
}

TEST_F(AnimatorTest, HeldFramesAreClampedAndCountFromZero) {
    const int walk = Anim("walk");
    const struct {
        int frame;
        int next;
        int heldFrame;
        int heldNext;
    } cases[] = {{30, 12, 10, 10}, {-3, 1, 0, 1}, {4, 5, 4, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        animator.SetFrame(0, walk, hxFrameBlend{0, c.frame, c.next, 0.5f, 0.5f});
        const hxAnimBlend& held = Slot(0, 0);
        EXPECT_TRUE(held.IsFrameHeld());
        EXPECT_EQ(held.FrameNumberAt(12345), c.heldFrame);
        EXPECT_EQ(held.LocalTimeAt(12345), c.heldFrame * 1000 / 24);
        // Its weights stay 0: a held frame counts as finished and never as fading.
        EXPECT_EQ(held.TargetWeight(), 0.0f);
        EXPECT_TRUE(held.HasFinished(0));
    }
}

TEST_F(AnimatorTest, SyncingACopiesTheSourceSlotAndRampsItsWeight) {
    const int walk = Anim("walk");
    animator.CycleAnim(0, walk, 0, 0);
    animator.SyncToChannel(1, 0, 100, 50);
    const hxAnimBlend& copy = Slot(1, 0);
    EXPECT_EQ(copy.AnimIndex(), walk);
    EXPECT_EQ(copy.BeginTime(), 0);
    EXPECT_EQ(copy.FinishTime(), -1);
    EXPECT_FALSE(copy.FrameCommandsAllowed());
    EXPECT_EQ(copy.WeightAt(98), 0.0f);
    EXPECT_FLOAT_EQ(copy.WeightAt(123), 0.5f);
    EXPECT_EQ(copy.WeightAt(148), 1.0f);
    // Already in place: no push, only the ramp again.
    animator.SyncToChannel(1, 0, 200, 50);
    EXPECT_EQ(Slot(1, 1).AnimIndex(), 0);
    EXPECT_EQ(Slot(1, 0).WeightAt(198), 1.0f);
    // To itself: nothing is copied or pushed.
    animator.SyncToChannel(0, 0, 300, 0);
    EXPECT_EQ(Slot(0, 1).AnimIndex(), 0);
    EXPECT_FALSE(Slot(0, 0).FrameCommandsAllowed());
}

TEST_F(AnimatorTest, LoopingStartsTakeTheRandomStartOrTheOldAnimsPhase) {
    // Looking up a base name draws from the generator too, so it comes first.
    const int idle = Anim("idle");
    gameLocal.random.SetSeed(1234);
    hxRandom oracle(1234);
    animator.CycleAnim(0, idle, 5000, 0);
    const int draw = oracle.RandomInt();
    const int expected = int(float(5000) - (float(draw) * 0.000030517578f) * float(WALK_MS));
    EXPECT_EQ(Slot(0, 0).BeginTime(), expected);
    EXPECT_GE(expected, 5000 - WALK_MS);
    EXPECT_LE(expected, 5000);
    EXPECT_EQ(gameLocal.random.GetSeed(), oracle.GetSeed());

    // walk and run both sync their cycles: run starts at the frame phase walk stands at.
    animator.Clear(0, 6000, 0);
    animator.CycleAnim(0, Anim("walk"), 6000, 0);
    gameLocal.gameTime = 6200;
    animator.CycleAnim(0, Anim("run"), 6200, 100);
    // walk at 200 ms stands on frame 4 (counted from 1: 5) of 11.
    const float phase = 5.0f / 11.0f;
    EXPECT_EQ(Slot(0, 0).BeginTime(), int(float(6200) - float(WALK_MS) * phase));
    EXPECT_EQ(Slot(0, 0).FinishTime(), -1);
    // fire is no sync_cycle anim: its start stays.
    animator.CycleAnim(0, Anim("fire"), 6300, 100);
    EXPECT_EQ(Slot(0, 0).BeginTime(), 6300);
}

TEST_F(AnimatorTest, OverrideBlendsReplaceTheirShareAndFirstBlendsAlwaysWrite) {
    const hxDeclModelDef* def = animator.ModelDef();
    hxAnimBlend blend;
    blend.StartOnce(def, Anim("fire"), 0, 100, 1.0f);
    hxJointQuat* frame = JointQuatScratch(JOINTSCRATCH_FRAME, ANIMATOR_JOINTS);
    for (int i = 0; i < ANIMATOR_JOINTS; i++) {
        frame[i].rotation.Set(0, 0, 0, 1);
        frame[i].translation.Set(8, 0, 0);
    }
    // At 24 the ramp stands at a quarter.
    float weight = 0.6f;
    ASSERT_TRUE(blend.MixPose(24, ANIMCHANNEL_ALL, ANIMATOR_JOINTS, frame, weight, false, true, false));
    EXPECT_FLOAT_EQ(weight, 1.0f);
    EXPECT_FLOAT_EQ(frame[0].translation.x, 6.0f);
    // The first blend of a frame writes its pose at weight 0, a later one is skipped.
    weight = 0.0f;
    ASSERT_TRUE(blend.MixPose(-1, ANIMCHANNEL_ALL, ANIMATOR_JOINTS, frame, weight, false, false, false));
    EXPECT_EQ(weight, 0.0f);
    EXPECT_EQ(frame[0].translation.x, 0.0f);
    weight = 0.5f;
    EXPECT_FALSE(blend.MixPose(-1, ANIMCHANNEL_ALL, ANIMATOR_JOINTS, frame, weight, false, false, false));
    EXPECT_FALSE(blend.MixPose(FIRE_MS, ANIMCHANNEL_ALL, ANIMATOR_JOINTS, frame, weight, false, false, false));
    hxMat3 turn;
    EXPECT_FALSE(animator.TurnDelta(50, 50, turn));
    EXPECT_EQ(turn, hxMat3::IDENTITY);
}

TEST_F(AnimatorTest, JointQueriesAnswerTheSkeletonAndRefuseWhatItLacks) {
    const struct {
        int joint;
        int child;
    } children[] = {{0, 1}, {1, 2}, {2, 3}, {4, 4}, {5, 5}, {-1, 0}};
    for (const auto& c : children) EXPECT_EQ(animator.FirstChildJoint(c.joint), c.child) << c.joint;
    EXPECT_EQ(animator.FirstChildJointByName("spine"), 3);
    EXPECT_EQ(animator.FirstChildJointByName("tail"), 0);   // the root: the record without parent
    const struct {
        int joint;
        int channel;
    } channels[] = {{0, ANIMCHANNEL_ALL}, {2, ANIMCHANNEL_TORSO}, {3, ANIMCHANNEL_TORSO}, {4, ANIMCHANNEL_EYELIDS},
                    {5, ANIMCHANNEL_LEGS}};
    for (const auto& c : channels) EXPECT_EQ(animator.GetChannelForJoint(c.joint), c.channel) << c.joint;
    EXPECT_THROW(animator.GetChannelForJoint(6), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxAnimator::GetChannelForJoint: invalid joint num (6)");
    hxAnimator unbound;
    EXPECT_THROW(unbound.GetChannelForJoint(0), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxAnimator::GetChannelForJoint: NULL model");
    EXPECT_EQ(unbound.FirstChildJoint(0), -1);
    EXPECT_EQ(unbound.FindJoint("spine"), -1);
    EXPECT_STREQ(unbound.JointNameOf(1), "");
    EXPECT_EQ(animator.FindJoint("Spine"), 2);   // through the model, which ignores case
    EXPECT_STREQ(animator.JointNameOf(2), "spine");

    EXPECT_EQ(animator.AnimSlotCount(), 6);
    EXPECT_STREQ(animator.AnimClipFileName(Anim("fire"), 0), "anim/fire.md5anim");
    EXPECT_STREQ(animator.AnimClipFileName(Anim("fire"), 1), "");
    EXPECT_STREQ(animator.AnimFullName(99), "");
    EXPECT_EQ(animator.AnimTotalDelta(0), hxVec3(0, 0, 0));
    EXPECT_EQ(animator.AnimTotalDelta(Anim("walk")).x, 10.0f);
}

TEST_F(AnimatorTest, BindingAgainReleasesEverythingAndAnEmptyNameUnbinds) {
    animator.CycleAnim(0, Anim("walk"), 0, 0);
    animator.SetJointOffset(2, JOINTMOD_LOCAL, hxVec3(1, 0, 0));
    EXPECT_GT(animator.AllocatedBytes(), ANIMATOR_JOINTS * int(sizeof(hxJointMat)));
    EXPECT_EQ(animator.MemorySize(), int(sizeof(hxAnimator)) + animator.AllocatedBytes());
    ASSERT_NE(skeleton->Bind(animator), nullptr);
    EXPECT_EQ(Slot(0, 0).AnimIndex(), 0);
    EXPECT_EQ(animator.JointModifierCount(), 0);
    EXPECT_EQ(animator.JointCount(), ANIMATOR_JOINTS);
    // The default frame: the rest pose in model space.
    const hxJointMat* mats = nullptr;
    int count = 0;
    animator.JointFrame(count, mats);
    EXPECT_EQ(mats[4].GetTranslation(), hxVec3(0, 0, 3.5f));
    EXPECT_EQ(animator.BindModelDef(""), nullptr);
    EXPECT_EQ(animator.ModelDef(), nullptr);
    EXPECT_EQ(animator.JointCount(), 0);
    // A definition over a model that failed to load binds without a frame.
    hxTestRenderModel& broken = skeleton->Add("broken", AnimatorJoints());
    broken.isDefault = true;
    EXPECT_NE(animator.BindModelDef("broken"), nullptr);
    EXPECT_EQ(animator.JointCount(), 0);
    EXPECT_FALSE(animator.BuildFrame(10, true));
    EXPECT_EQ(animator.BindModelDef("nothing"), nullptr);
}

TEST_F(AnimatorTest, TheDebugListingNamesTheEntityEachBlendAndTheChannelsLeftAtTheDefaultPose) {
    hxAnimatedEntity* owner = Spawn<hxAnimatedEntity>({{"name", "puppet"}});
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(skeleton->Bind(owner->animator), nullptr);
    hxAnimator& a = owner->animator;
    a.CycleAnim(ANIMCHANNEL_ALL, a.FindAnim("walk"), 0, 1000);
    a.SetFrame(ANIMCHANNEL_TORSO, a.FindAnim("fire"), hxFrameBlend{0, 2, 3, 1.0f, 0.0f});
    gameLocal.gameTime = 500;
    g_debugAnim.SetInteger(-2);
    TestCommon().Clear();
    ASSERT_TRUE(a.BuildFrame(500, true));
    g_debugAnim.SetInteger(-1);
    std::string text = TestCommon().printed;
    EXPECT_NE(text.find("---------------\n500: entity 'puppet':\nmodel 'models/char.md5mesh':\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  all: 'walk', "), std::string::npos) << text;
    EXPECT_NE(text.find(", 50.10%\n"), std::string::npos) << text;
    // A held frame shows only as a channel's first blend: over channel 0 it is passed.
    EXPECT_EQ(text.find("  torso:"), std::string::npos) << text;
    EXPECT_EQ(text.find("using default pose"), std::string::npos) << text;
    // Without channel 0 the channels start from weight 0: those that stay there say so; the
    // head has no joints and is passed over.
    a.Clear(ANIMCHANNEL_ALL, 500, 0);
    g_debugAnim.SetInteger(-2);
    TestCommon().Clear();
    a.BuildFrame(600, true);
    g_debugAnim.SetInteger(-1);
    text = TestCommon().printed;
    EXPECT_NE(text.find("  torso: 'fire', 2, 0.00%\n"), std::string::npos) << text;
    EXPECT_NE(text.find("500: torso using default pose in model 'models/char.md5mesh'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("500: legs using default pose in model 'models/char.md5mesh'\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("head using default pose"), std::string::npos) << text;
    TestCommon().Clear();
    a.BuildFrame(700, true);
    EXPECT_TRUE(TestCommon().printed.empty());
    delete owner;
}

TEST_F(AnimatorTest, AFullWeightChannelZeroLeavesOutTheBodyChannelsButNotTheEyelids) {
    hxAnimatedEntity* owner = Spawn<hxAnimatedEntity>({{"name", "puppet"}});
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(skeleton->Bind(owner->animator), nullptr);
    hxAnimator& a = owner->animator;
    a.CycleAnim(ANIMCHANNEL_ALL, a.FindAnim("walk"), 0, 0);
    a.CycleAnim(ANIMCHANNEL_TORSO, a.FindAnim("fire"), 0, 0);
    a.CycleAnim(ANIMCHANNEL_EYELIDS, a.FindAnim("idle"), 0, 0);
    g_debugAnim.SetInteger(owner->entityNumber);
    TestCommon().Clear();
    a.BuildFrame(100, true);
    std::string text = TestCommon().printed;
    EXPECT_NE(text.find("  all: 'walk'"), std::string::npos) << text;
    EXPECT_EQ(text.find("  torso:"), std::string::npos) << text;
    EXPECT_NE(text.find("  eyelids: 'idle'"), std::string::npos) << text;
    // A definition without eyelid joints never mixes that channel.
    skeleton->Add("plain", AnimatorJoints(), "anim idle anim/idle.md5anim\n");
    ASSERT_NE(a.BindModelDef("plain"), nullptr);
    a.CycleAnim(ANIMCHANNEL_ALL, a.FindAnim("idle"), 0, 500);
    a.CycleAnim(ANIMCHANNEL_EYELIDS, a.FindAnim("idle"), 0, 0);
    TestCommon().Clear();
    a.BuildFrame(100, true);
    text = TestCommon().printed;
    g_debugAnim.SetInteger(-1);
    EXPECT_NE(text.find("  all: 'idle'"), std::string::npos) << text;
    EXPECT_EQ(text.find("  eyelids:"), std::string::npos) << text;
    delete owner;
}
