// The view weapon's place: the movement lag of recent starts and stops (none without them, the
// peak at half the offset time), no turn drift before the angle log is full, the yaw seam, the
// landing dip and its fifth when looking down, and the gun offsets only for the watched player.
#include "matchmod/game/GameCvars.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/weapon/WeaponFixture.h"

#include <cmath>

namespace {

class PlayerWeaponViewTest : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        MakeTest({});
        player->weapon = weapon;
        weapon->weaponOffsetTime = 400.0f;
        weapon->weaponOffsetScale = 2.0f;
        weapon->weaponAngleOffsetAverages = 10;
        weapon->weaponAngleOffsetScale = 0.5f;
        weapon->weaponAngleOffsetMax = 30.0f;
        player->firstPersonViewOrigin = hxVec3(0, 0, 64);
        player->firstPersonViewAxis = hxMat3::IDENTITY;
        player->physicsObj.AssignGravity(hxVec3(0, 0, -1000));
        player->viewAngles = hxAngles(0, 0, 0);
        // No sway: the terms below read exactly.
        player->noclip = true;
        player->weaponKickIndex = 0;
        player->landingTime = -100000;
        player->landingOffset = 0;
        gameLocal.frameNum = 10;
        for (hxAngles& angles : player->viewAngleHistory) angles = hxAngles(0, 0, 0);
    }
    void TearDown() override {
        player->weapon = nullptr;
        g_gunX.SetString("0");
        WeaponFixture::TearDown();
    }
    void Place(hxVec3& origin, hxMat3& axis) { player->WeaponViewPosition(origin, axis); }
    hxVec3 Origin() {
        hxVec3 origin;
        hxMat3 axis;
        Place(origin, axis);
        return origin;
    }
    hxAngles Angles() {
        hxVec3 origin;
        hxMat3 axis;
        Place(origin, axis);
        return axis.ToAngles();
    }
    void MovementChange(int age, const hxVec3& direction) {
        hxPlayer::TimedDirection& slot =
            player->weaponKicks[player->weaponKickIndex % hxPlayer::WEAPON_KICK_HISTORY];
        slot.time = gameLocal.gameTime - age;
        slot.direction = direction;
        player->weaponKickIndex++;
    }
};

TEST_F(PlayerWeaponViewTest, AStartOfMovementLagsTheGunMostAtHalfTheOffsetTime) {
    EXPECT_EQ(Origin(), hxVec3(0, 0, 64)) << "no changes, no lag";
    struct Case {
        int age;
        float x;
    };
    // (cos(2 pi age / 400) - 1) / 2 x 2 along the change.
    for (const Case c : {Case{0, 0.0f}, Case{100, -1.0f}, Case{200, -2.0f}, Case{300, -1.0f}, Case{400, 0.0f},
                         Case{1000, 0.0f}}) {
        SCOPED_TRACE(c.age);
        player->weaponKickIndex = 1;   // a record before it, never used
        MovementChange(c.age, hxVec3(1, 0, 0));
        EXPECT_NEAR(Origin().x, c.x, 1e-4f);
    }
}

TEST_F(PlayerWeaponViewTest, TurnDriftWaitsForAFullLogAndTakesTheShortWayRoundTheSeam) {
    // A steady turn of a degree a frame: the average trails the current yaw.
    for (int f = 0; f < hxPlayer::VIEW_ANGLE_HISTORY; f++) player->viewAngleHistory[f].yaw = float(f);
    gameLocal.frameNum = 63;
    EXPECT_NEAR(Angles().yaw, 0.0f, 1e-4f) << "the first 64 frames have no drift";
    gameLocal.frameNum = 63 + 64;
    // frames 118-127 hold yaw 54-63: the mean of 0..-9 is -4.5, times 0.5.
    EXPECT_NEAR(Angles().yaw, -2.25f, 1e-3f);

    // Across the seam: 179 and -179 are two degrees apart, not 358.
    for (int f = 0; f < hxPlayer::VIEW_ANGLE_HISTORY; f++) player->viewAngleHistory[f].yaw = f % 2 == 0 ? -179 : 179;
    gameLocal.frameNum = 64;
    EXPECT_LT(std::fabs(Angles().yaw), 1.0f);
}

TEST_F(PlayerWeaponViewTest, AHardLandingDipsTheGunThenLiftsItAndLookingDownShrinksTheDip) {
    player->landingOffset = -32;
    struct Case {
        int age;
        float pitch;
        float dip;
    };
    const Case cases[] = {
        {0, 0.0f, 0.0f},       {75, 0.0f, -4.0f},   {150, 0.0f, -8.0f}, {300, 0.0f, -4.0f},
        {449, 0.0f, -0.0267f}, {450, 0.0f, 0.0f},   {150, 90.0f, -1.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.age << " ms at pitch " << c.pitch);
        player->landingTime = gameLocal.gameTime - c.age;
        player->viewAngles = hxAngles(c.pitch, 0, 0);
        EXPECT_NEAR(Origin().z - 64.0f, c.dip, 1e-3f);
    }
}

TEST_F(PlayerWeaponViewTest, TheGunOffsetsApplyOnlyToTheWatchedPlayer) {
    g_gunX.SetString("5");
    ASSERT_EQ(gameLocal.GetLocalPlayer(), player);
    EXPECT_NEAR(Origin().x, 5.0f, 1e-5f);
    hxPlayer* other = SpawnPlayer(hxVec3(200, 0, 0.25f), 3);
    ASSERT_NE(other, nullptr);
    other->firstPersonViewOrigin = hxVec3(0, 0, 64);
    other->firstPersonViewAxis = hxMat3::IDENTITY;
    other->noclip = true;
    hxVec3 origin;
    hxMat3 axis;
    other->WeaponViewPosition(origin, axis);
    EXPECT_NEAR(origin.x, 0.0f, 1e-5f);
    delete other;
}

TEST_F(PlayerWeaponViewTest, OutsideNoclipTheGunSwaysWithTime) {
    player->noclip = false;
    gameLocal.gameTime = 1571;   // sin(1.571) is about 1
    const hxAngles angles = Angles();
    EXPECT_NEAR(angles.roll, 0.4f, 1e-3f);
    gameLocal.gameTime = 3142;
    EXPECT_NEAR(Angles().roll, 0.0f, 1e-2f);
}

}  // namespace
