// The legs yaw stays within 45 degrees of the view, the aim weights follow the pitch, and a
// lean of no top speed leans nothing.
#include "tests/matchmod/PlayerFixture.h"

#include <cmath>

namespace {

// These tests write a spawned player's inputs directly (command, view angles, velocity, flags),
// call UpdateLegsYawAndAim and read back the fields it fills. The legs yaw and the old view yaw
// carry over from one call to the next, so a test sets its starting values before it expects an
// exact number.
class PlayerAnimTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        player = SpawnPlayer(hxVec3(0, 0, 0.25f));
        ASSERT_NE(player, nullptr);
        player->stateFlags = PLAYER_STATE_ON_GROUND;
    }
    void TearDown() override {
        // The setting is shared beyond one test, so a value a test wrote is put back here.
        g_playerLean.SetInteger(1);
        PlayerFixture::TearDown();
    }
    hxPlayer* player = nullptr;
};

TEST_F(PlayerAnimTest, TheLegsNeverTwistPast45) {
    // The ideal yaw is the angle of the move: 127 forward with 100 sideways gives atan(100/127) =
    // 38.217 degrees. With 100 and 120 the angle is atan(1.2), about 50 degrees, which is past 45,
    // so a turn bit is set and the ideal is 0.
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
        // Starting from 0 makes the result one smoothing step: a tenth of the way, 3.8217 for an
        // ideal of 38.217.
        player->legsYaw = 0.0f;
        player->usercmd.forwardmove = int8_t(c.forward);
        player->usercmd.rightmove = int8_t(c.right);
        player->UpdateLegsYawAndAim();
        EXPECT_EQ(player->thirdFlags & (PLAYER_THIRD_LEGS_TURNED_LEFT | PLAYER_THIRD_LEGS_TURNED_RIGHT), c.bit);
        EXPECT_NEAR(player->idealLegsYaw, c.ideal, 1e-3f);
        EXPECT_NEAR(player->legsYaw, 0.1f * c.ideal, 1e-3f);
    }
}

TEST_F(PlayerAnimTest, AStillPlayersLegsKeepTheirPlaceAsTheViewTurns) {
    player->usercmd.forwardmove = 0;
    player->usercmd.rightmove = 0;
    player->oldViewYaw = 0.0f;
    // A view turn from 0 to 20 gives an ideal of -20, and the first step of a tenth brings the
    // legs to -2.
    player->viewAngles.yaw = 20.0f;
    player->UpdateLegsYawAndAim();
    EXPECT_NEAR(player->idealLegsYaw, -20.0f, 1e-4f);
    EXPECT_NEAR(player->legsYaw, -2.0f, 1e-4f);
    // Off the ground they face forward again.
    player->stateFlags = 0;
    player->UpdateLegsYawAndAim();
    EXPECT_FLOAT_EQ(player->idealLegsYaw, 0.0f);
}

TEST_F(PlayerAnimTest, AimWeightsFollowThePitch) {
    struct Case {
        float pitch;
        // The weights add up to 1. The middle one is 1 - |pitch| / 90 and the rest goes to w0 for
        // a positive pitch or w2 for a negative one; past 90 degrees it stays at the end.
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
    // The lean has to be there first, so that the zeros below show it being cleared and not just
    // left unset.
    EXPECT_GT(player->leanVector.x, 0.5f);
    EXPECT_GT(std::fabs(player->leanPitch), 1.0f);
    for (float top : {0.0f, -10.0f}) {
        player->leanMaxSpeed = top;
        player->UpdateLegsYawAndAim();
        EXPECT_EQ(player->leanVector, hxVec3(0, 0, 0));
        EXPECT_EQ(player->leanPitch, 0.0f);
    }
}

TEST_F(PlayerAnimTest, StandingStill) {
    EXPECT_TRUE(player->IsStandingStill(false));
    EXPECT_FALSE(player->IsStandingStill(true));
    // Opposite directions held together cancel out, so the player still counts as standing.
    player->movementFlags = PLAYER_MOVEMENT_FORWARD | PLAYER_MOVEMENT_BACKWARD;
    EXPECT_TRUE(player->IsStandingStill(false));
    player->movementFlags = PLAYER_MOVEMENT_STRAFE_LEFT;
    EXPECT_FALSE(player->IsStandingStill(false));
    player->movementFlags = 0;
    // With no movement flag left, being off the ground is by itself enough to not stand still.
    player->stateFlags = 0;
    EXPECT_FALSE(player->IsStandingStill(false));
}

}  // namespace
