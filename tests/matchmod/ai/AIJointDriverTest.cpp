// The AI's joints over its animations: the look joints easing toward the focus within their
// limits, the anims that turn the look off or keep it to the head, the eyes, the flier's tilt each
// frame, and the blend weights of an animated turn.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/Animator.h"
#include "tests/matchmod/actor/ActorFixture.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

float AI_NormalizeYaw180(float yaw);

namespace {

const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

class AIJointDriverTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        for (const char* clip : {"still", "still2"}) {
            TestFileSystem().Put(std::string("anim/") + clip + ".md5anim", SkeletonClip(25, 0.0f, 0.0f, 0.0f).Text());
        }
        skeleton->Add("looker", AnimatorJoints(),
                      "channel torso ( spine head )\n"
                      "channel legs ( leg )\n"
                      "anim idle anim/still.md5anim\n"
                      "anim nolook anim/still.md5anim { ai_no_look }\n"
                      "anim headonly anim/still.md5anim { ai_look_head_only }\n"
                      "anim turn anim/still.md5anim, anim/still2.md5anim { anim_turn }\n");
        gameLocal.frameMsec = 16;
        gameLocal.gameTime = 5000;
    }
    hxAI* Looker(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        gameLocal.spawnArgs.Set("name", "looker");
        gameLocal.spawnArgs.Set("model", "looker");
        gameLocal.spawnArgs.Set("look_joint head", "1 1 0");
        gameLocal.spawnArgs.Set("look_joint spine", "0.5 0.5 0");
        gameLocal.spawnArgs.Set("head_focus_rate", "0.5");
        hxAI* ai = Spawn<hxAI>(pairs);
        if (ai == nullptr) return nullptr;
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(hxVec3(0, 0, 0));
        ai->combat.fl.aware = true;   // the full head rate
        // The channels play as once the AI's states have started them.
        ai->animChannels.torso.disabled = false;
        ai->animChannels.legs.disabled = false;
        return ai;
    }
    // The enemy just attacked from this point: the focus for the next second.
    static void FocusOn(hxAI* ai, const hxVec3& point) {
        ai->lastAttackTime = gameLocal.gameTime;
        ai->enemy.lastEyePosition = point;
    }
    // A level point in the given world yaw, far away at eye height.
    static hxVec3 PointAtYaw(hxAI* ai, float yaw) {
        const float r = yaw * (hxMath::PI / 180.0f);
        const hxVec3 eye = ai->EyePoint();
        return hxVec3(1000.0f * std::cos(r), 1000.0f * std::sin(r), eye.z);
    }
    static int Joint(hxAI* ai, const char* name) { return ai->AnimatorOf()->FindJoint(name); }
    static hxMat3 ModRotation(hxAI* ai, int joint) {
        hxMat3 m = hxMat3::IDENTITY;
        ai->AnimatorOf()->JointModRotation(joint, m);
        return m;
    }
    static void ExpectRotation(const hxMat3& actual, const hxAngles& angles, const char* what) {
        const hxMat3 expected = angles.ToMat3();
        for (int i = 0; i < 3; i++) EXPECT_NEAR((actual[i] - expected[i]).Length(), 0.0f, 1e-4f) << what << " row " << i;
    }
};

TEST_F(AIJointDriverTest, TheLookEasesTowardTheFocusAndStopsAtItsLimit) {
    hxAI* ai = Looker();
    ASSERT_NE(ai, nullptr);
    ASSERT_EQ(ai->lookJoints.Num(), 2);
    const int head = Joint(ai, "head");
    const int spine = Joint(ai, "spine");
    FocusOn(ai, PointAtYaw(ai, 90.0f));
    // Half the remaining angle each frame: 45, 67.5, then 78.75 held at the 75 limit.
    const float expected[] = {45.0f, 67.5f, 75.0f, 75.0f};
    for (const float yaw : expected) {
        EXPECT_TRUE(ai->DriveJointControllers());
        EXPECT_EQ(ai->focusType, AIFOCUS_ENEMY);
        EXPECT_NEAR(ai->look.yaw, yaw, 1e-3f);
        EXPECT_NEAR(ai->look.pitch, 0.0f, 1e-3f);
        ExpectRotation(ModRotation(ai, head), hxAngles(0.0f, yaw, 0.0f), "head");
        ExpectRotation(ModRotation(ai, spine), hxAngles(0.0f, 0.5f * yaw, 0.0f), "spine");
    }
    const hxJointModifier* mod = ai->AnimatorOf()->FindJointModifier(head);
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(mod->rotationMode, JOINTMOD_WORLD);

    // A point below the eyes pitches the head down (positive pitch), within the pitch limit.
    hxVec3 low = PointAtYaw(ai, 0.0f);
    low.z -= 1000.0f;   // 45 degrees down
    FocusOn(ai, low);
    for (int i = 0; i < 40; i++) ai->DriveJointControllers();
    EXPECT_NEAR(ai->look.pitch, 45.0f, 0.01f);
    EXPECT_NEAR(ai->look.yaw, 0.0f, 0.01f);

    // A dead AI leaves its look joints alone.
    ai->aifl.dead = true;
    ai->AnimatorOf()->ClearAllJointMods();
    FocusOn(ai, PointAtYaw(ai, 90.0f));
    ai->DriveJointControllers();
    EXPECT_EQ(ai->AnimatorOf()->FindJointModifier(head), nullptr);
}

TEST_F(AIJointDriverTest, TheLookFollowsTheBodyMovingUnderAStillFocus) {
    hxAI* ai = Looker();
    ASSERT_NE(ai, nullptr);
    const hxVec3 focus = PointAtYaw(ai, 0.0f);
    FocusOn(ai, focus);
    for (int i = 0; i < 40; i++) ai->DriveJointControllers();
    EXPECT_NEAR(ai->look.yaw, 0.0f, 0.01f);
    EXPECT_NEAR(ai->look.pitch, 0.0f, 0.01f);
    // Moved across, the same point stands 45 degrees to the left.
    ai->physics->PlaceOrigin(hxVec3(0, -1000, 0));
    for (int i = 0; i < 40; i++) ai->DriveJointControllers();
    EXPECT_NEAR(ai->look.yaw, 45.0f, 0.01f);
    // Moved down, the eyes look up at it.
    ai->physics->PlaceOrigin(hxVec3(0, -1000, -1000));
    for (int i = 0; i < 40; i++) ai->DriveJointControllers();
    EXPECT_LT(ai->look.pitch, -10.0f);
}

// A look held at its limit repeats its last easing step without working it out; whatever that
// step read and then changes (the rate, a limit of the head or eyes, the eyes' rate, the body's
// yaw, the focus) eases afresh, bit for bit as a twin that never repeats a step.
TEST_F(AIJointDriverTest, AHeldLookEasesAfreshWhenAnythingItReadChanges) {
    hxAI* ai = Looker();
    hxAI* twin = Looker({{"name", "twin"}});
    ASSERT_NE(ai, nullptr);
    ASSERT_NE(twin, nullptr);
    const auto same = [](const hxAngles& a, const hxAngles& b) {
        return std::bit_cast<uint32_t>(a.pitch) == std::bit_cast<uint32_t>(b.pitch) &&
               std::bit_cast<uint32_t>(a.yaw) == std::bit_cast<uint32_t>(b.yaw) &&
               std::bit_cast<uint32_t>(a.roll) == std::bit_cast<uint32_t>(b.roll);
    };
    const auto step = [&](const char* what, int frames) {
        for (int i = 0; i < frames; i++) {
            twin->lookEase.valid = false;
            ai->DriveJointControllers();
            twin->DriveJointControllers();
            EXPECT_TRUE(same(ai->look, twin->look)) << what << " frame " << i;
            EXPECT_TRUE(same(ai->eyeAngles, twin->eyeAngles)) << what << " frame " << i;
            const hxMat3 mine = ModRotation(ai, Joint(ai, "head"));
            const hxMat3 theirs = ModRotation(twin, Joint(twin, "head"));
            for (int r = 0; r < 3; r++) {
                EXPECT_TRUE(same(hxAngles(mine[r].x, mine[r].y, mine[r].z), hxAngles(theirs[r].x, theirs[r].y, theirs[r].z)))
                    << what << " frame " << i << " row " << r;
            }
        }
    };
    const struct {
        const char* what;
        std::function<void(hxAI*)> change;
    } cases[] = {
        {"held", [](hxAI*) {}},
        {"half rate", [](hxAI* a) { a->combat.fl.aware = false; }},
        {"head limit", [](hxAI* a) { a->lookMax.yaw = 60.0f; }},
        {"eye limit", [](hxAI* a) { a->eyeTurnMax.yaw = 5.0f; }},
        {"eye rate", [](hxAI* a) { a->eyeFocusRate = 0.25f; }},
        {"body turned", [](hxAI* a) { a->move.yaw_current = 20.0f; a->viewAxis = hxAngles(0.0f, 20.0f, 0.0f).ToMat3(); }},
        {"focus moved", [](hxAI* a) { FocusOn(a, PointAtYaw(a, -30.0f)); }},
    };
    for (hxAI* a : {ai, twin}) FocusOn(a, PointAtYaw(a, 90.0f));
    step("settling", 600);
    for (const auto& c : cases) {
        for (hxAI* a : {ai, twin}) {
            c.change(a);
            a->lastAttackTime = gameLocal.gameTime;   // the focus holds
        }
        step(c.what, 12);
    }
    delete twin;
    delete ai;
}

TEST_F(AIJointDriverTest, OpenYawLimitsFollowTheFocusRoundBehind) {
    const struct {
        const char* min;
        const char* max;
        float settled;
    } cases[] = {{"-80 -75 0", "80 75 0", 75.0f}, {"-80 -360 0", "80 360 0", 170.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max);
        hxAI* ai = Looker({{"look_min", c.min}, {"look_max", c.max}});
        ASSERT_NE(ai, nullptr);
        FocusOn(ai, PointAtYaw(ai, 170.0f));
        for (int i = 0; i < 60; i++) ai->DriveJointControllers();
        EXPECT_NEAR(ai->look.yaw, c.settled, 0.01f);
        delete ai;
    }
}

TEST_F(AIJointDriverTest, ANoLookAnimEasesTheHeadBackInsteadOfSnapping) {
    hxAI* ai = Looker();
    ASSERT_NE(ai, nullptr);
    FocusOn(ai, PointAtYaw(ai, 90.0f));
    for (int i = 0; i < 10; i++) ai->DriveJointControllers();
    ASSERT_NEAR(ai->look.yaw, 75.0f, 1e-3f);
    ai->PlayChannelAnim(ANIMCHANNEL_TORSO, "nolook", 0);
    ai->DriveJointControllers();
    EXPECT_NEAR(ai->look.yaw, 37.5f, 1e-3f);
    ExpectRotation(ModRotation(ai, Joint(ai, "head")), hxAngles(0.0f, 37.5f, 0.0f), "head");
    // The same back toward straight ahead when the script turns the look off.
    ai->PlayChannelAnim(ANIMCHANNEL_TORSO, "idle", 0);
    ai->aifl.noLook = true;
    ai->DriveJointControllers();
    EXPECT_NEAR(ai->look.yaw, 18.75f, 1e-3f);
}

TEST_F(AIJointDriverTest, AHeadOnlyAnimGivesAModelWithOnlyAHeadJointTheWholeLook) {
    hxAI* ai = Looker({{"joint_look_head", "head"}});
    ASSERT_NE(ai, nullptr);
    ASSERT_EQ(ai->neckLookJoint, -1);
    const int head = Joint(ai, "head");
    const int spine = Joint(ai, "spine");
    ASSERT_EQ(ai->headLookJoint, head);
    FocusOn(ai, PointAtYaw(ai, 90.0f));
    ai->DriveJointControllers();
    ExpectRotation(ModRotation(ai, spine), hxAngles(0.0f, 22.5f, 0.0f), "spine before");
    ai->PlayChannelAnim(ANIMCHANNEL_TORSO, "headonly", 0);
    ai->DriveJointControllers();
    // Factor 1 on the head whatever its look_joint share; the spine lets go by a quarter a frame.
    EXPECT_NEAR(ai->look.yaw, 67.5f, 1e-3f);
    ExpectRotation(ModRotation(ai, head), hxAngles(0.0f, 67.5f, 0.0f), "head");
    ExpectRotation(ModRotation(ai, spine), hxAngles(0.0f, 22.5f * 0.75f, 0.0f), "spine eased");
    for (int i = 0; i < 20; i++) ai->DriveJointControllers();
    EXPECT_EQ(ai->AnimatorOf()->FindJointModifier(spine), nullptr);
}

TEST_F(AIJointDriverTest, EyesTurnPastTheHeadWithinTheirLimitAndLetGoWithoutFocus) {
    hxAI* ai = Looker({{"joint_leftEye", "lid"}, {"joint_rightEye", "leg"}, {"eye_focus_rate", "1"}});
    ASSERT_NE(ai, nullptr);
    const int left = Joint(ai, "lid");
    const int right = Joint(ai, "leg");
    FocusOn(ai, PointAtYaw(ai, 90.0f));
    ai->DriveJointControllers();
    // The head reaches 45; the eyes would go on to 90 but stop 30 past the head.
    EXPECT_NEAR(ai->eyeAngles.yaw, 75.0f, 1e-3f);
    for (const int joint : {left, right}) {
        const hxJointModifier* mod = ai->AnimatorOf()->FindJointModifier(joint);
        ASSERT_NE(mod, nullptr);
        EXPECT_EQ(mod->rotationMode, JOINTMOD_WORLD_OVERRIDE);
        ExpectRotation(ModRotation(ai, joint), hxAngles(0.0f, 75.0f, 0.0f), "eye");
    }
    // Eye focus switched off: no focus, the eye modifiers go.
    ai->allowEyeFocus = false;
    ai->DriveJointControllers();
    EXPECT_EQ(ai->focusType, AIFOCUS_NONE);
    EXPECT_EQ(ai->AnimatorOf()->FindJointModifier(left), nullptr);
    EXPECT_EQ(ai->AnimatorOf()->FindJointModifier(right), nullptr);
}

TEST_F(AIJointDriverTest, EyesInAHeadConvergeAFewDegreesAndKeepTheOffsets) {
    decls.DefineEntity("head_eyes", {{"spawnclass", "hxAFAttachment"}, {"model", "looker"}});
    hxAI* ai = Looker({{"def_head", "head_eyes"},
                       {"joint_head", "head"},
                       {"joint_leftEye", "lid"},
                       {"joint_rightEye", "leg"},
                       {"eye_focus_rate", "1"}});
    ASSERT_NE(ai, nullptr);
    hxEntity* head = ai->head.GetEntity();
    ASSERT_NE(head, nullptr);
    hxAnimator* headAnimator = head->AnimatorOf();
    ASSERT_NE(headAnimator, nullptr);
    const int left = headAnimator->FindJoint("lid");
    const int right = headAnimator->FindJoint("leg");
    ASSERT_EQ(ai->leftEyeJoint, left);
    FocusOn(ai, PointAtYaw(ai, 90.0f));
    ai->DriveJointControllers();
    // 75 as without a head, then the left eye half a degree in and both 3.25 down; the right eye
    // 3 degrees past the left, and the stored angles keep both offsets.
    const hxMat3 toHead = head->physics->AxisOf(0).Transpose();
    const struct {
        int joint;
        float yaw;
    } eyes[] = {{left, 74.5f}, {right, 77.5f}};
    for (const auto& e : eyes) {
        const hxJointModifier* mod = headAnimator->FindJointModifier(e.joint);
        ASSERT_NE(mod, nullptr);
        EXPECT_EQ(mod->rotationMode, JOINTMOD_WORLD_OVERRIDE);
        hxMat3 m = hxMat3::IDENTITY;
        headAnimator->JointModRotation(e.joint, m);
        const hxMat3 expected = hxAngles(3.25f, e.yaw, 0.0f).ToMat3() * toHead;
        for (int i = 0; i < 3; i++) EXPECT_NEAR((m[i] - expected[i]).Length(), 0.0f, 1e-4f) << e.yaw << " row " << i;
    }
    EXPECT_NEAR(ai->eyeAngles.pitch, 3.25f, 1e-4f);
    EXPECT_NEAR(ai->eyeAngles.yaw, 77.5f, 1e-4f);
    EXPECT_EQ(ai->AnimatorOf()->FindJointModifier(ai->AnimatorOf()->FindJoint("lid")), nullptr);
    // Without a focus the head's eye modifiers go.
    ai->focusEnabled = false;
    ai->DriveJointControllers();
    EXPECT_EQ(headAnimator->FindJointModifier(left), nullptr);
    EXPECT_EQ(headAnimator->FindJointModifier(right), nullptr);
}

TEST_F(AIJointDriverTest, AFlierTiltsEachFrameAndAWalkerDoesNot) {
    for (const bool flier : {true, false}) {
        hxAI* ai = Looker({{"fly_speed", "100"}, {"fly_roll_scale", "90"}, {"fly_roll_max", "60"}});
        ASSERT_NE(ai, nullptr);
        if (flier) ai->ChangeMoveType(MOVETYPE_FLY);
        ai->physicsObj.AssignLinearVelocity(hxVec3(0, -50, 0));
        ai->DriveJointControllers();
        EXPECT_NEAR(ai->move.fly_roll, flier ? 45.0f * 0.05f : 0.0f, 1e-4f) << flier;
        delete ai;
    }
}

TEST_F(AIJointDriverTest, AnAnimatedTurnWeighsItsTwoClipsByTheShareTurned) {
    hxAI* ai = Looker();
    ASSERT_NE(ai, nullptr);
    ASSERT_TRUE(ai->CycleChannelAnim(ANIMCHANNEL_LEGS, "turn", 0));
    ASSERT_TRUE(ai->CycleChannelAnim(ANIMCHANNEL_TORSO, "turn", 0));
    ai->move.yaw_current = 0.0f;
    ai->move.yaw_ideal = 30.0f;
    ai->BeginTurn(90.0f, false);
    ASSERT_FLOAT_EQ(ai->move.animTurnAmount, 30.0f);
    ai->Turn();
    for (const int channel : {ANIMCHANNEL_LEGS, ANIMCHANNEL_TORSO}) {
        const hxAnimBlend* blend = ai->AnimatorOf()->CurrentAnim(channel);
        ASSERT_NE(blend, nullptr);
        EXPECT_NEAR(blend->AnimWeight(0), 2.0f / 3.0f, 1e-6f) << channel;
        EXPECT_NEAR(blend->AnimWeight(1), 1.0f / 3.0f, 1e-6f) << channel;
    }
    // Ending the turn gives the first clip the whole weight again.
    ai->BeginTurn(0.0f, false);
    const hxAnimBlend* legs = ai->AnimatorOf()->CurrentAnim(ANIMCHANNEL_LEGS);
    EXPECT_EQ(legs->AnimWeight(0), 1.0f);
    EXPECT_EQ(legs->AnimWeight(1), 0.0f);
}

// A head with anims of its own: the head channel's names come from it, the others from the body.
TEST_F(AIJointDriverTest, StoppingSpeechFadesTheHeadsAnimsOnlyWhenAskedAndHeadNamesComeFromTheHead) {
    skeleton->Add("face", AnimatorJoints(), "anim blink anim/still.md5anim\n");
    decls.DefineEntity("head_face", {{"spawnclass", "hxAFAttachment"}, {"model", "face"}});
    hxAI* bare = Looker({{"name", "headless"}});
    ASSERT_NE(bare, nullptr);
    hxAI* ai = Looker({{"def_head", "head_face"}, {"joint_head", "head"}});
    ASSERT_NE(ai, nullptr);
    hxEntity* head = ai->head.GetEntity();
    ASSERT_NE(head, nullptr);
    const struct {
        hxAI* who;
        int channel;
        const char* name;
        const char* full;
    } names[] = {{ai, ANIMCHANNEL_TORSO, "idle", "idle"}, {ai, ANIMCHANNEL_LEGS, "nolook", "nolook"},
                 {ai, ANIMCHANNEL_TORSO, "blink", ""},   {ai, ANIMCHANNEL_HEAD, "blink", "blink"},
                 {ai, ANIMCHANNEL_HEAD, "idle", ""},     {bare, ANIMCHANNEL_HEAD, "blink", ""},
                 {ai, ANIMCHANNEL_TORSO, "nosuch", ""}};
    for (const auto& n : names) {
        EXPECT_STREQ(n.who->ChannelAnimFullName(n.channel, n.name), n.full) << n.channel << " " << n.name;
    }

    hxAnimator* headAnimator = head->AnimatorOf();
    ASSERT_NE(headAnimator, nullptr);
    const int blink = headAnimator->FindAnim("blink");
    ASSERT_NE(blink, 0);
    headAnimator->CycleAnim(ANIMCHANNEL_ALL, blink, gameLocal.gameTime, 0);
    const hxAnimBlend* slot = headAnimator->Slot(ANIMCHANNEL_ALL, 0);
    ASSERT_NE(slot, nullptr);
    ASSERT_FLOAT_EQ(slot->TargetWeight(), 1.0f);
    ai->StopSpeaking(false);
    EXPECT_FLOAT_EQ(slot->TargetWeight(), 1.0f);
    gameLocal.gameTime += 16;
    ai->StopSpeaking(true);
    EXPECT_FLOAT_EQ(slot->TargetWeight(), 0.0f);
    EXPECT_EQ(slot->BlendDuration(), 100);
    EXPECT_GT(slot->WeightAt(gameLocal.gameTime), 0.9f);   // a fade, not a cut
    EXPECT_FLOAT_EQ(slot->WeightAt(gameLocal.gameTime + 100), 0.0f);
    bare->StopSpeaking(true);
}

// Death stops the voice with the head's anims faded out, as a plain stop of speech does not.
TEST_F(AIJointDriverTest, DeathFadesTheHeadsAnimsOutOverATenthOfASecond) {
    skeleton->Add("face", AnimatorJoints(), "anim blink anim/still.md5anim\n");
    decls.DefineEntity("head_face", {{"spawnclass", "hxAFAttachment"}, {"model", "face"}});
    hxAI* ai = Looker({{"def_head", "head_face"}, {"joint_head", "head"}});
    ASSERT_NE(ai, nullptr);
    hxEntity* head = ai->head.GetEntity();
    ASSERT_NE(head, nullptr);
    hxAnimator* headAnimator = head->AnimatorOf();
    ASSERT_NE(headAnimator, nullptr);
    headAnimator->CycleAnim(ANIMCHANNEL_ALL, headAnimator->FindAnim("blink"), gameLocal.gameTime, 0);
    const hxAnimBlend* slot = headAnimator->Slot(ANIMCHANNEL_ALL, 0);
    ASSERT_NE(slot, nullptr);
    ASSERT_FLOAT_EQ(slot->TargetWeight(), 1.0f);
    gameLocal.gameTime += 16;
    ai->OnKilled(nullptr, nullptr, 100, hxVec3(1, 0, 0), -1);
    EXPECT_TRUE(ai->aifl.dead);
    EXPECT_FLOAT_EQ(slot->TargetWeight(), 0.0f);
    EXPECT_EQ(slot->BlendDuration(), 100);
    EXPECT_FLOAT_EQ(slot->WeightAt(gameLocal.gameTime + 100), 0.0f);
}

}  // namespace
