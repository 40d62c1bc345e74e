// The actor's animation channels: blend frames in milliseconds, the anim prefix and the
// remapping keys, idle neighbours following a busy channel, the wait states, and the errors for
// a channel outside 1-3.
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/DeclModelDef.h"
#include "tests/matchmod/actor/ActorFixture.h"

#include <map>
#include <string>

namespace {

// Each test spawns an actor through the base fixture, drives one of its channels directly and
// reads the outcome back from slot 0 of the animator, where the tests expect the anim just
// started.
class ActorAnimTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        gameLocal.gameTime = 1000;
    }
    // Gives 0 both when the slot is empty and when its blend has no anim, so 0 reads as "nothing
    // playing"; a real anim has an index above 0.
    static int PlayingOn(hxActor* actor, int channel) {
        const hxAnimBlend* blend = actor->AnimatorOf()->Slot(channel, 0);
        return blend != nullptr ? blend->AnimIndex() : 0;
    }
    // Calls the wait state directly instead of through a state change, so the result depends only
    // on the blend frames, the torso's current anim and the game time.
    static int Wait(hxActor* actor, int frames) {
        hxStateParms parms;
        parms.blendFrames = frames;
        return actor->State_Wait_TorsoAnim(parms);
    }
};

TEST_F(ActorAnimTest, WaitTorsoAnimEndsTheBlendFramesEarlyAndWaitsOnALoop) {
    hxActor* actor = SpawnActor();
    ASSERT_NE(actor, nullptr);
    // Nothing on the torso: done at once.
    EXPECT_EQ(Wait(actor, 4), SRESULT_DONE);
    ASSERT_GT(actor->PlayChannelAnim(ANIMCHANNEL_TORSO, "run", 0), 0);
    // The finish time is read once, because each case below places the clock relative to it.
    const int end = actor->AnimatorOf()->Slot(ANIMCHANNEL_TORSO, 0)->FinishTime();
    ASSERT_GT(end, gameLocal.gameTime);
    // A frame is a 24th of a second, and the product is cut to whole milliseconds at the end: 4
    // frames are 4000 / 24 = 166. Cutting each frame first would give 4 * 41 = 164 and miss the
    // boundary.
    const struct {
        int frames;
        int ms;
    } blends[] = {{1, 41}, {2, 83}, {4, 166}};
    for (const auto& b : blends) {
        // One millisecond short of the blend window must still wait, and the window's first
        // millisecond must be done. The clock also runs backwards from case to case, so the wait
        // state may judge only by the current time and keep nothing from an earlier call.
        gameLocal.gameTime = end - b.ms - 1;
        EXPECT_EQ(Wait(actor, b.frames), SRESULT_WAIT) << b.frames;
        gameLocal.gameTime = end - b.ms;
        EXPECT_EQ(Wait(actor, b.frames), SRESULT_DONE) << b.frames;
    }
    // A cycled anim has no end to wait for, so even 100 seconds later the state still waits.
    ASSERT_TRUE(actor->CycleChannelAnim(ANIMCHANNEL_TORSO, "run", 0));
    gameLocal.gameTime += 100000;
    EXPECT_EQ(Wait(actor, 0), SRESULT_WAIT);
}

TEST_F(ActorAnimTest, ThePrefixIsTriedFirstAndTheAnimKeysRemap) {
    hxActor* actor = SpawnActor({{"anim walk", "stroll"}});
    ASSERT_NE(actor, nullptr);
    const hxAnimator* animator = actor->AnimatorOf();
    // No prefix is set yet, so this checks the "anim walk" key alone: asking for "walk" gives the
    // index of "stroll".
    EXPECT_EQ(actor->LookupChannelAnim(ANIMCHANNEL_TORSO, "walk"), animator->FindAnim("stroll"));
    actor->Event_SetAnimPrefix("gun");
    // With the prefix "gun", "run" finds "gun_run" whether exact or not. "idle" has no prefixed
    // form, so it falls back to the bare name, but an exact lookup refuses that fallback and gives
    // none. "walk" has no prefixed form either and still goes through its remapping key.
    const struct {
        const char* name;
        bool exact;
        const char* expected;   // null: none
    } cases[] = {
        {"run", false, "gun_run"}, {"run", true, "gun_run"}, {"idle", false, "idle"}, {"idle", true, nullptr},
        {"walk", false, "stroll"},
    };
    for (const auto& c : cases) {
        const int expected = c.expected != nullptr ? animator->FindAnim(c.expected) : 0;
        // The lookup runs on the legs while the play below runs on the torso: one prefix serves
        // both channels.
        EXPECT_EQ(actor->LookupChannelAnim(ANIMCHANNEL_LEGS, c.name, c.exact), expected) << c.name << c.exact;
    }
    actor->PlayChannelAnim(ANIMCHANNEL_TORSO, "run", 0);
    EXPECT_EQ(PlayingOn(actor, ANIMCHANNEL_TORSO), animator->FindAnim("gun_run"));
}

TEST_F(ActorAnimTest, ATorsoAnimDrivesIdleLegsUnlessItPreventsIdleOverride) {
    hxActor* actor = SpawnActor();
    ASSERT_NE(actor, nullptr);
    const hxAnimator* animator = actor->AnimatorOf();
    // Both channels run states of their own, as after a state change.
    actor->animChannels.legs.disabled = false;
    actor->animChannels.torso.disabled = false;
    actor->CycleChannelAnim(ANIMCHANNEL_LEGS, "idle", 0);
    // The idle flag is set by hand, because it and not the name of the playing anim makes the legs
    // follow the torso.
    actor->animChannels.legs.idle = true;
    actor->PlayChannelAnim(ANIMCHANNEL_TORSO, "run", 4);
    EXPECT_EQ(PlayingOn(actor, ANIMCHANNEL_LEGS), animator->FindAnim("run"));
    // Equal begin times show that the legs were started together with the torso and not merely
    // given the same anim.
    EXPECT_EQ(actor->AnimatorOf()->Slot(ANIMCHANNEL_LEGS, 0)->BeginTime(),
              actor->AnimatorOf()->Slot(ANIMCHANNEL_TORSO, 0)->BeginTime());

    // The step above left "run" on the legs, so they are put back to idle before the anim that
    // must leave them alone.
    actor->CycleChannelAnim(ANIMCHANNEL_LEGS, "idle", 0);
    actor->animChannels.legs.idle = true;
    actor->PlayChannelAnim(ANIMCHANNEL_TORSO, "gesture", 4);
    EXPECT_EQ(PlayingOn(actor, ANIMCHANNEL_TORSO), animator->FindAnim("gesture"));
    EXPECT_EQ(PlayingOn(actor, ANIMCHANNEL_LEGS), animator->FindAnim("idle"));

    // A busy legs channel keeps its own anim too.
    actor->PlayChannelAnim(ANIMCHANNEL_LEGS, "stroll", 0);
    // Nothing here clears legs.idle by hand, so the case relies on playing "stroll" to take the
    // legs out of idle.
    actor->PlayChannelAnim(ANIMCHANNEL_TORSO, "run", 0);
    EXPECT_EQ(PlayingOn(actor, ANIMCHANNEL_LEGS), animator->FindAnim("stroll"));
}

TEST_F(ActorAnimTest, ALegsOrTorsoStateChangeEndsThePainDisabledStateAndAHeadOneDoesNot) {
    hxActor* actor = SpawnActor();
    ASSERT_NE(actor, nullptr);
    for (int channel : {ANIMCHANNEL_HEAD, ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS}) {
        // Set again on each pass, since a torso or legs change clears it and the next channel
        // would otherwise start from false.
        actor->painDisabled = true;
        actor->ChangeChannelState(channel, "Wait_Frame", 2);
        EXPECT_EQ(actor->painDisabled, channel == ANIMCHANNEL_HEAD) << channel;
        EXPECT_TRUE(actor->allowEyeFocus);
    }
}

TEST_F(ActorAnimTest, AChannelOutsideOneToThreeIsTheErrorAndTheHeadWithoutAHeadHasNoAnims) {
    hxActor* actor = SpawnActor();
    ASSERT_NE(actor, nullptr);
    // The numbers fall on both sides of the valid range, and GetAnimState words its error
    // differently from the others.
    EXPECT_EQ(ErrorOf([&] { actor->Event_SetBlendFrames(5, 2); }), "Unknown anim group");
    EXPECT_EQ(ErrorOf([&] { actor->DisableAnimChannel(0); }), "Unknown anim group");
    EXPECT_EQ(ErrorOf([&] { actor->GetAnimState(7); }), "hxActor::GetAnimState: Unknown anim channel");
    EXPECT_EQ(ErrorOf([&] { actor->PlayChannelAnim(4, "run", 0); }), "Unknown anim group");
    EXPECT_EQ(ErrorOf([&] { actor->CycleChannelAnim(0, "run", 0); }), "Unknown anim group");
    EXPECT_EQ(ErrorOf([&] { actor->PlayIdleOnChannel(-1, "idle"); }), "Unknown anim group");
    EXPECT_EQ(ErrorOf([&] { actor->SetBlendAndPlayIdle(9, "idle", 2); }), "Unknown anim group");
    TestCommon().Clear();
    // The head is a valid channel even on an actor without one, so this is a warning and a result
    // of 0, not the error above.
    EXPECT_EQ(actor->PlayChannelAnim(ANIMCHANNEL_HEAD, "run", 0), 0);
    EXPECT_TRUE(Warned("missing 'run' animation on 'walker'"));
}

TEST_F(ActorAnimTest, AHeadWithoutTheBodysAnimIdlesAndItsMissingAnimNamesTheHeadsDefinition) {
    // The head's model has "idle" and no "run", which is what forces both the fallback and the
    // warning below.
    skeleton->Add("testhead", AnimatorJoints(), "anim idle anim/idle.md5anim\n");
    decls.DefineEntity("head_idler", {{"spawnclass", "hxAFAttachment"}, {"model", "testhead"}});
    hxActor* actor = SpawnActor({{"def_head", "head_idler"}, {"joint_head", "head"}});
    ASSERT_NE(actor, nullptr);
    auto* head = static_cast<hxAFAttachment*>(actor->head.GetEntity());
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->IdleAnim(), 0);
    hxAnimator* headAnimator = head->AnimatorOf();
    // The head plays on the legs channel of its own animator. Clearing that channel first means
    // the blend found later was started by the torso's anim and not left over from the spawn.
    headAnimator->Clear(ANIMCHANNEL_LEGS, gameLocal.gameTime, 0);
    // The idle head follows the torso's "run", which its own model lacks: it plays its idle.
    actor->PlayChannelAnim(ANIMCHANNEL_TORSO, "run", 0);
    const hxAnimBlend* played = headAnimator->Slot(ANIMCHANNEL_LEGS, 0);
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->AnimIndex(), head->IdleAnim());
    TestCommon().Clear();
    // Asking for the head's anim by name gets no idle fallback: the result is 0, with a warning
    // that adds the head's definition in brackets.
    EXPECT_EQ(actor->PlayChannelAnim(ANIMCHANNEL_HEAD, "run", 0), 0);
    EXPECT_TRUE(Warned("missing 'run' animation on 'walker' (head_idler)"));
    delete actor;
}

TEST_F(ActorAnimTest, StoppingAChannelDropsItsPendingBlend) {
    hxActor* actor = SpawnActor();
    ASSERT_NE(actor, nullptr);
    for (int channel : {ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS}) {
        actor->Event_SetBlendFrames(channel, 6);
        // The pending 6 frames move to lastBlendFrames and blendFrames drops to 0; the 2 passed to
        // the stop shows up in neither.
        actor->StopChannelAnim(channel, 2);
        EXPECT_EQ(actor->GetAnimState(channel).blendFrames, 0) << channel;
        EXPECT_EQ(actor->GetAnimState(channel).lastBlendFrames, 6) << channel;
    }
}

TEST_F(ActorAnimTest, BlinkingFollowsItsIntervalAndStopsWhenDisabled) {
    // Equal bounds leave no room for chance: the next blink is exactly 500 ms away.
    hxActor* actor = SpawnActor({{"blink_min", "0.5"}, {"blink_max", "0.5"}});
    ASSERT_NE(actor, nullptr);
    actor->health = 100;
    actor->Event_EnableBlinking();
    EXPECT_EQ(actor->blinkTime, gameLocal.gameTime + 500);
    // The clock is put exactly on the blink time, so a blink is due at that moment and not only
    // after it.
    gameLocal.gameTime = actor->blinkTime;
    actor->UpdateEyelidBlink();
    EXPECT_EQ(PlayingOn(actor, ANIMCHANNEL_EYELIDS), actor->blinkAnim);
    EXPECT_EQ(actor->blinkTime, gameLocal.gameTime + 500);
    actor->Event_DisableBlinking();
    // The largest int is a time the game clock does not reach, so no blink comes due.
    EXPECT_EQ(actor->blinkTime, INT32_MAX);
}

}  // namespace

TEST_F(ActorAnimTest, DebugValuesNameTheStatesAndThePlayingAnims) {
    hxActor* actor = SpawnActor();
    ASSERT_NE(actor, nullptr);
    actor->Event_SetAnimPrefix("gun");
    // Only the torso is enabled. The legs stay disabled and still follow its anim, hence
    // "legs_disable" true beside "legs_anim" gun_run below.
    actor->animChannels.torso.disabled = false;
    actor->PlayChannelAnim(ANIMCHANNEL_TORSO, "run", 0);
    std::map<std::string, std::string> values;
    // The idle legs follow the torso's anim.
    actor->EnumDebugValues(
        [](const char* group, const char* key, const char* value, void* data) {
            // The callback captures nothing, so the map travels through the data pointer. Values
            // reported under other groups are dropped.
            if (std::string(group) == "hxActor") (*static_cast<std::map<std::string, std::string>*>(data))[key] = value;
        },
        &values);
    // The whole map is compared, so a key added to, renamed in or removed from the actor's group
    // must be changed here too. "legs_disable" is spelled without the final d that the torso and
    // head keys have.
    const std::map<std::string, std::string> expected = {
        {"state", "<none>"},         {"legs_state", "<none>"},    {"legs_disable", "true"},
        {"legs_anim", "gun_run"},    {"torso_state", "<none>"},   {"torso_disabled", "false"},
        {"torso_anim", "gun_run"},   {"head_state", "<none>"},    {"head_disabled", "true"},
        {"head_anim", "<none>"},     {"painAnim", ""},            {"animPrefix", "gun"},
    };
    EXPECT_EQ(values, expected);
}
