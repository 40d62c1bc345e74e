// The legs yaw stays within 45 degrees of the view, the aim weights follow the pitch, and a
// lean of no top speed leans nothing.
#include "tests/matchmod/player/PlayerFixture.h"

#include "baselib/math/Rotation.h"
#include "matchmod/YawAxis.h"
#include "matchmod/anim/Animator.h"
#include "tests/support/TestSkeleton.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Drives the player's legs-and-aim update directly on a spawned player and checks the yaw,
// weights, lean and joint rotations it leaves behind. A test sets the command, view angles and
// velocity by hand, calls UpdateLegsYawAndAim, then reads the results from the player's fields or
// the animator's joint modifiers. The bit-exact tests recompute the expected value beside the
// call, in the same order of float operations. Results such as legsYaw and leanVector carry over
// from one call to the next, so tests reset them or read them back where the expectation depends
// on it.
class PlayerAnimTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        player = SpawnPlayer(hxVec3(0, 0, 0.25f));
        ASSERT_NE(player, nullptr);
        // The ground flag is set by hand because the standing-legs rule and IsStandingStill depend
        // on it; a test that wants the airborne case clears it.
        player->stateFlags = PLAYER_STATE_ON_GROUND;
    }
    void TearDown() override {
        // The lean setting is a global that outlives the player, so a scale of 2 left by one test
        // would otherwise reach the next.
        g_playerLean.SetInteger(1);
        PlayerFixture::TearDown();
    }
    hxPlayer* player = nullptr;
};

// Past 45 degrees the ideal yaw drops to 0 and a turn bit is set, rather than stopping at 45.
// Forward 127 with right -100 gives atan(100/127) = 38.217 and is kept; forward 100 with right
// -120 gives 50.19, so the ideal is 0 and the right bit is expected.
TEST_F(PlayerAnimTest, TheLegsNeverTwistPast45) {
    struct Case {
        int forward, right;
        uint8_t bit;   // 0: neither turn bit
        float ideal;
    } cases[] = {
        {127, 0, 0, 0.0f},
        {127, -100, 0, 38.2170f},
        {100, -120, PLAYER_THIRD_LEGS_TURNED_RIGHT, 0.0f},
        {100, 120, PLAYER_THIRD_LEGS_TURNED_LEFT, 0.0f},
        {-127, 100, 0, 38.2170f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.forward << " " << c.right);
        // The last check expects a tenth of the ideal, 3.8217 for 38.217, which is one step from
        // zero; a yaw left from the case before would shift it.
        player->legsYaw = 0.0f;
        player->usercmd.forwardmove = int8_t(c.forward);
        player->usercmd.rightmove = int8_t(c.right);
        player->UpdateLegsYawAndAim();
        EXPECT_EQ(player->thirdFlags & (PLAYER_THIRD_LEGS_TURNED_LEFT | PLAYER_THIRD_LEGS_TURNED_RIGHT), c.bit);
        EXPECT_NEAR(player->idealLegsYaw, c.ideal, 1e-3f);
        EXPECT_NEAR(player->legsYaw, 0.1f * c.ideal, 1e-3f);
    }
}

// With no move the ideal yaw gives back what the view turned: 0 - (20 - 0) = -20, and the legs go
// a tenth of the way, to -2.
TEST_F(PlayerAnimTest, AStillPlayersLegsKeepTheirPlaceAsTheViewTurns) {
    player->usercmd.forwardmove = 0;
    player->usercmd.rightmove = 0;
    player->oldViewYaw = 0.0f;
    player->viewAngles.yaw = 20.0f;
    player->UpdateLegsYawAndAim();
    EXPECT_NEAR(player->idealLegsYaw, -20.0f, 1e-4f);
    EXPECT_NEAR(player->legsYaw, -2.0f, 1e-4f);
    // Off the ground they face forward again.
    player->stateFlags = 0;
    player->UpdateLegsYawAndAim();
    EXPECT_FLOAT_EQ(player->idealLegsYaw, 0.0f);
}

// Pitch is held to 90 either way and divided by 90: the positive part is the first weight, the
// negative part the third, and the middle one takes the rest, so the three sum to 1. A pitch of 45
// gives 0.5, 0.5, 0, while 120 counts as 90 and gives 1, 0, 0.
TEST_F(PlayerAnimTest, AimWeightsFollowThePitch) {
    struct Case {
        float pitch;
        float w0, w1, w2;
    } cases[] = {{45.0f, 0.5f, 0.5f, 0.0f}, {-90.0f, 0.0f, 0.0f, 1.0f}, {-45.0f, 0.0f, 0.5f, 0.5f},
                 {120.0f, 1.0f, 0.0f, 0.0f}, {-120.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        player->viewAngles.pitch = c.pitch;
        player->UpdateLegsYawAndAim();
        EXPECT_NEAR(player->aimWeights[0], c.w0, 1e-5f);
        EXPECT_NEAR(player->aimWeights[1], c.w1, 1e-5f);
        EXPECT_NEAR(player->aimWeights[2], c.w2, 1e-5f);
    }
}

TEST_F(PlayerAnimTest, ALeanOfNoTopSpeedLeansNothing) {
    player->physicsObj.AssignLinearVelocity(hxVec3(300, 0, 0));
    g_playerLean.SetInteger(1);
    player->UpdateLegsYawAndAim();
    // A real lean must exist first; otherwise the zeros expected below could simply be the
    // starting values. They also show that the earlier lean is dropped at once instead of being
    // blended away.
    EXPECT_GT(player->leanVector.x, 0.5f);
    EXPECT_GT(std::fabs(player->leanPitch), 1.0f);
    for (float top : {0.0f, -10.0f}) {
        player->leanMaxSpeed = top;
        player->UpdateLegsYawAndAim();
        EXPECT_EQ(player->leanVector, hxVec3(0, 0, 0));
        EXPECT_EQ(player->leanPitch, 0.0f);
    }
}

// Comparing bits tells 0.0 from -0.0, which == treats as equal. The memcpy reads them without
// breaking the aliasing rules.
uint32_t BitsOf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// The ideal yaw of every move and the lean of a view at any pitch and roll, bit for bit as the
// vector's yaw wrapped with fmod and the angles' own axis give them (signed zeros included).
TEST_F(PlayerAnimTest, LegsYawAndLeanAreTheLibrarysBitForBit) {
    for (int forward = -127; forward <= 127; forward += 1) {
        for (int right : {-127, -64, -1, 0, 1, 64, 127}) {
            if (forward == 0) continue;
            SCOPED_TRACE(testing::Message() << forward << " " << right);
            player->usercmd.forwardmove = int8_t(forward);
            player->usercmd.rightmove = int8_t(right);
            player->UpdateLegsYawAndAim();
            const float f = float(forward), r = float(right);
            // A backward move is mirrored through the origin, so the legs face opposite to the
            // travel: forward -127 with right 100 becomes (127, 100), a yaw of 38.217. For a right
            // of 0 the forward branch passes -0.0 as y and the backward one 0.0, a difference the
            // bit comparison can see.
            float yaw = std::fmod(forward < 0 ? hxVec3(-f, r, 0.0f).ToYaw() : hxVec3(f, -r, 0.0f).ToYaw(), 360.0f);
            // Brings the yaw into -180 (excluded) to 180 (included) before the limit is tested, so
            // 321.78 is judged as -38.22 and not thrown out as past 45.
            if (yaw > 180.0f) yaw -= 360.0f;
            if (yaw <= -180.0f) yaw += 360.0f;
            if (std::fabs(yaw) > 45.0f) yaw = 0.0f;
            EXPECT_EQ(BitsOf(player->idealLegsYaw), BitsOf(yaw));
        }
    }
    // Standing, the legs stay where they were as the view turns, however far it turned.
    const auto wrap = [](float a) {
        // fmod keeps the sign of its argument, so -0.0 stays -0.0 and -1080.5 becomes -0.5.
        a = std::fmod(a, 360.0f);
        if (a > 180.0f) a -= 360.0f;
        if (a <= -180.0f) a += 360.0f;
        return a;
    };
    player->usercmd.forwardmove = 0;
    player->usercmd.rightmove = 0;
    for (float turn : {0.0f, -0.0f, 20.0f, -179.5f, 359.75f, -359.75f, 360.0f, 725.0f, -1080.5f}) {
        SCOPED_TRACE(turn);
        player->oldViewYaw = 3.0f;
        // The update overwrites the ideal yaw, so each turn starts again from 10.
        player->idealLegsYaw = 10.0f;
        player->viewAngles.yaw = 3.0f + turn;
        player->UpdateLegsYawAndAim();
        // The turn is taken back out of the stored view yaw instead of using the loop value, so
        // the rounding of 3 + turn is included. A turn of 725 wraps to 5 and leaves 5; 359.75
        // wraps to -0.25 and leaves 10.25; -179.5 gives 189.5, wrapped to -170.5, which is past 45
        // and becomes 0.
        float ideal = wrap(10.0f - wrap(player->viewAngles.yaw - 3.0f));
        if (std::fabs(ideal) > 45.0f) ideal = 0.0f;
        EXPECT_EQ(BitsOf(player->idealLegsYaw), BitsOf(ideal));
    }
    g_playerLean.SetInteger(1);
    const hxVec3 velocity(300.0f, -120.0f, 0.0f);
    player->physicsObj.AssignLinearVelocity(velocity);
    const float angles[] = {0.0f, -0.0f, 1e-30f, 0.5f, -12.25f, 45.0f, 89.0f, -90.0f, 180.0f, 360.0f};
    for (float pitch : angles) {
        for (float roll : angles) {
            SCOPED_TRACE(testing::Message() << pitch << " " << roll);
            player->viewAngles = hxAngles(pitch, 33.0f, roll);
            player->leanVector = hxVec3(0.0f, 0.0f, 0.0f);
            player->UpdateLegsYawAndAim();
            hxVec3 dir = velocity;
            const float speed = dir.Normalize();
            // Speed counts as a fraction of the top speed and stops at 1, so running faster than
            // leanMaxSpeed leans no further.
            const hxVec3 scaled = dir * (std::min(speed, player->leanMaxSpeed) / player->leanMaxSpeed);
            const hxMat3 axis = player->viewAngles.ToMat3();
            // The zero vector's term looks idle but stands for the old lean's share of the blend,
            // and 0.0 + -0.0 is 0.0: without it a component could keep a negative zero and fail
            // the bit comparison. The dot products with the axis rows put the velocity in the
            // view's frame.
            const hxVec3 expected = (1.0f - player->leanBlendRatio) * hxVec3(0.0f, 0.0f, 0.0f) +
                                    player->leanBlendRatio * hxVec3(scaled * axis[0], scaled * axis[1], scaled * axis[2]);
            for (int i = 0; i < 3; i++) EXPECT_EQ(BitsOf(player->leanVector[i]), BitsOf(expected[i])) << i;
        }
    }
}

// The lean pitch is the chest turn's of the lean just blended, bit for bit, whatever the steps
// before it were: the same lean again (a replayed frame, the second run of a smoothed one), a new
// speed, view or lean scale, and back.
TEST_F(PlayerAnimTest, TheLeanPitchIsTheChestTurnsOfEachLeanBitForBit) {
    struct Step {
        hxVec3 velocity;
        float yaw;
        int lean;
        float forwardAngle;
    };
    // The order matters: after the repeats, each step changes one input and later puts it back, so
    // a pitch kept from an earlier lean would show. The last step restores velocity and yaw
    // together.
    const Step steps[] = {
        {{300, -120, 0}, 33, 1, 50},  {{300, -120, 0}, 33, 1, 50}, {{300, -120, 0}, 33, 1, 50},
        {{300, -120, 0}, 33, 2, 50},  {{300, -120, 0}, 33, 1, 50}, {{300, -120, 0}, 33, 1, 20},
        {{300, -120, 0}, 33, 1, 50},  {{-80, 400, 0}, 33, 1, 50},  {{-80, 400, 0}, 33, 1, 50},
        {{-80, 400, 0}, -150, 1, 50}, {{300, -120, 0}, 33, 1, 50},
    };
    player->viewAngles = hxAngles(10.0f, 33.0f, 0.0f);
    int n = 0;
    for (const Step& step : steps) {
        for (int run = 0; run < 2; run++) {
            SCOPED_TRACE(testing::Message() << "step " << n << " run " << run);
            g_playerLean.SetInteger(step.lean);
            player->leanMaxForwardAngle = step.forwardAngle;
            player->viewAngles.yaw = step.yaw;
            player->physicsObj.AssignLinearVelocity(step.velocity);
            player->UpdateLegsYawAndAim();
            // The lean is not reset between runs, so the expected pitch is built from the value
            // this update has just blended.
            const hxVec3 lean = player->leanVector;
            const float sum = std::fabs(lean.x) + std::fabs(lean.y);
            ASSERT_GT(sum, 0.001f);
            // The angle is the mean of the forward and lateral limits, weighted by how much of the
            // lean lies along each: a lean of (0.3, 0.1) takes three quarters of the forward limit
            // and one quarter of the lateral. The sum is the divisor, hence the check above.
            const float weighted =
                player->leanMaxForwardAngle * std::fabs(lean.x) + player->leanMaxLateralAngle * std::fabs(lean.y);
            const float angle = (weighted / sum) * float(step.lean);
            // The axis is horizontal and at right angles to the lean, so a lean along (1, 0) turns
            // about (0, -1). Normalize returns the old length, which then scales the angle: half a
            // lean, half the turn.
            hxVec3 axis(lean.y, -lean.x, 0.0f);
            const float length = axis.Normalize();
            const float pitch = hxRotation(hxVec3(0.0f, 0.0f, 0.0f), axis, length * angle).ToMat3()[0].ToPitch();
            EXPECT_EQ(BitsOf(player->leanPitch), BitsOf(pitch));
        }
        n++;
    }
}

// Without a "joint_neckLean" key the lean turns the joint named "neckcontrol".
TEST_F(PlayerAnimTest, TheNeckLeansOnNeckcontrolWhenTheDefinitionNamesNone) {
    hxTestSkeleton skeleton({{"origin"}, {"hips", 0}, {"chest", 1}, {"neckcontrol", 2}});
    hxAnimator* animator = player->AnimatorOf();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(skeleton.Bind(*animator), nullptr);
    player->spawnArgs.Set("joint_hips", "hips");
    player->spawnArgs.Set("joint_chest", "chest");
    // The key has to be absent, not merely unset by this test, for the fallback name to be used.
    player->spawnArgs.Delete("joint_neckLean");
    g_playerLean.SetInteger(1);
    player->usercmd.forwardmove = 127;
    player->usercmd.rightmove = -100;
    player->physicsObj.AssignLinearVelocity(hxVec3(300, -100, 0));
    player->UpdateLegsYawAndAim();
    EXPECT_NE(animator->FindJointModifier(animator->FindJoint("neckcontrol")), nullptr);
    // The skeleton is local to this test while the player lives until TearDown, so the animator
    // must let go of it here.
    animator->BindModelDef(nullptr);
}

// The hips turn with the legs, or with the lean while the player leans; the chest and neck lean.
TEST_F(PlayerAnimTest, TheHipsTurnWithTheLegsOrWithTheLean) {
    hxTestSkeleton skeleton({{"origin"}, {"hips", 0}, {"chest", 1}, {"neck", 2}});
    hxAnimator* animator = player->AnimatorOf();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(skeleton.Bind(*animator), nullptr);
    player->spawnArgs.Set("joint_hips", "hips");
    player->spawnArgs.Set("joint_chest", "chest");
    player->spawnArgs.Set("joint_neckLean", "neck");
    const int hips = animator->FindJoint("hips");
    const int chest = animator->FindJoint("chest");
    const int neck = animator->FindJoint("neck");
    // A missing modifier is recorded as a failure and answered with the identity, so the caller
    // goes on without a null read. ASSERT_NE cannot be used here because it returns no value.
    const auto rotationOf = [&](int joint) {
        const hxJointModifier* mod = animator->FindJointModifier(joint);
        EXPECT_NE(mod, nullptr) << joint;
        if (mod == nullptr) return hxMat3::IDENTITY;
        EXPECT_EQ(mod->rotationMode, int(JOINTMOD_WORLD));
        return mod->rotation;
    };
    g_playerLean.SetInteger(1);
    player->usercmd.forwardmove = 127;
    player->usercmd.rightmove = -100;
    player->physicsObj.AssignLinearVelocity(hxVec3(0, 0, 0));
    player->UpdateLegsYawAndAim();
    EXPECT_TRUE(rotationOf(hips) == hxYawAxis(player->legsYaw));
    // This has to be checked before the velocity is set below, as the leaning update gives the
    // chest its modifier.
    EXPECT_EQ(animator->FindJointModifier(chest), nullptr);

    player->physicsObj.AssignLinearVelocity(hxVec3(300, -100, 0));
    player->UpdateLegsYawAndAim();
    const hxVec3 lean = player->leanVector;
    const float sum = std::fabs(lean.x) + std::fabs(lean.y);
    ASSERT_GT(sum, 0.001f);
    const float angle =
        ((player->leanMaxForwardAngle * std::fabs(lean.x) + player->leanMaxLateralAngle * std::fabs(lean.y)) / sum) * 1.0f;
    hxVec3 axis(lean.y, -lean.x, 0.0f);
    // Normalize also changes the axis in place, and the three joints below share that unit axis;
    // neck and hips differ from the chest only in the ratio applied to the turn.
    const float turn = axis.Normalize() * angle;
    const hxVec3 origin(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(rotationOf(chest) == hxRotation(origin, axis, turn).ToMat3());
    EXPECT_TRUE(rotationOf(neck) == hxRotation(origin, axis, turn * player->leanHeadRatio).ToMat3());
    EXPECT_TRUE(rotationOf(hips) == hxRotation(origin, axis, turn * player->leanHipRatio).ToMat3());
    // Shows that the lean replaces the legs' yaw on the hips; the check before it would prove
    // little if both rotations happened to agree.
    EXPECT_FALSE(rotationOf(hips) == hxYawAxis(player->legsYaw));
    // The skeleton goes before the player does.
    animator->BindModelDef(nullptr);
}

TEST_F(PlayerAnimTest, StandingStill) {
    EXPECT_TRUE(player->IsStandingStill(false));
    EXPECT_FALSE(player->IsStandingStill(true));
    // Forward and backward held together cancel out and still count as standing, while a lone
    // strafe does not.
    player->movementFlags = PLAYER_MOVEMENT_FORWARD | PLAYER_MOVEMENT_BACKWARD;
    EXPECT_TRUE(player->IsStandingStill(false));
    player->movementFlags = PLAYER_MOVEMENT_STRAFE_LEFT;
    EXPECT_FALSE(player->IsStandingStill(false));
    // The movement is cleared so that the missing ground flag alone decides the last answer.
    player->movementFlags = 0;
    player->stateFlags = 0;
    EXPECT_FALSE(player->IsStandingStill(false));
}

}  // namespace
