// The player's view angles from its commands: units, the delta, pitch limits that stick, holds,
// the eased turn of influence level 3, the dead view; the field of view; the teleport and the eye.
#include "tests/matchmod/player/PlayerFixture.h"

#include "matchmod/anim/AnimManager.h"
#include "tests/matchmod/anim/ClipText.h"
#include "tests/support/TestSkeleton.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr float UNIT = 360.0f / 65536.0f;

class PlayerViewTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        player = SpawnPlayer(hxVec3(0, 0, 0.25f));
        decls.DefineEntity("damage_telefrag", {{"damage", "1000"}});
    }
    void TearDown() override {
        g_fov.SetInteger(90);
        pm_maxviewpitch.SetInteger(89);
        pm_thirdPersonDeath.SetBool(false);
        gameLocal.inCinematic = false;
        PlayerFixture::TearDown();
    }
    void Command(float pitch, float yaw, float roll = 0.0f) {
        player->usercmd.angles[0] = int16_t(std::lround(pitch / UNIT));
        player->usercmd.angles[1] = int16_t(std::lround(yaw / UNIT));
        player->usercmd.angles[2] = int16_t(std::lround(roll / UNIT));
    }
    hxPlayer* player = nullptr;
};

TEST_F(PlayerViewTest, TheCommandAndTheDeltaGiveTheView) {
    player->usercmd.angles[1] = 16384;
    player->UpdateViewAngles();
    EXPECT_FLOAT_EQ(player->cmdAngles.yaw, 90.0f);
    EXPECT_FLOAT_EQ(player->viewAngles.yaw, 90.0f);

    player->deltaViewAngles.yaw = 100.0f;
    player->UpdateViewAngles();
    EXPECT_NEAR(player->viewAngles.yaw, -170.0f, 1e-4f);
    // Stored each frame by frame number.
    gameLocal.frameNum = 70;
    player->UpdateViewAngles();
    EXPECT_NEAR(player->viewAngleHistory[70 & 63].yaw, -170.0f, 1e-4f);
}

// The yaw wraps into (-180, 180] as fmod does it, bit for bit, whatever the delta adds.
TEST_F(PlayerViewTest, TheYawWrapsAsFmodDoes) {
    const auto wrap = [](float a) {
        a = std::fmod(a, 360.0f);
        if (a > 180.0f) a -= 360.0f;
        else if (a <= -180.0f) a += 360.0f;
        return a;
    };
    player->usercmd.angles[1] = 0;
    for (float delta : {0.0f, -0.0f, 179.99f, 180.0f, -180.0f, 359.99f, -359.99f, 360.0f, -360.0f, 540.5f, -1e6f,
                        1e-40f}) {
        SCOPED_TRACE(delta);
        player->deltaViewAngles = hxAngles(0.0f, delta, 0.0f);
        player->UpdateViewAngles();
        const float want = wrap(0.0f + delta);
        uint32_t got = 0, expected = 0;
        std::memcpy(&got, &player->viewAngles.yaw, sizeof(got));
        std::memcpy(&expected, &want, sizeof(expected));
        EXPECT_EQ(got, expected);
    }
}

TEST_F(PlayerViewTest, APitchPastTheLimitStaysThereNextFrameToo) {
    Command(95.0f, 0.0f);
    player->UpdateViewAngles();
    EXPECT_FLOAT_EQ(player->viewAngles.pitch, 89.0f);
    EXPECT_NEAR(player->deltaViewAngles.pitch, -6.0f, 0.01f);
    player->UpdateViewAngles();
    EXPECT_FLOAT_EQ(player->viewAngles.pitch, 89.0f);
    // Looking back down from there the delta is kept: 6 degrees less command, 6 degrees less view.
    Command(89.0f, 0.0f);
    player->UpdateViewAngles();
    EXPECT_NEAR(player->viewAngles.pitch, 83.0f, 0.01f);
    // In no-clip the limits are the fixed ones.
    pm_maxviewpitch.SetInteger(30);
    player->noclip = true;
    player->deltaViewAngles.Zero();
    Command(60.0f, 0.0f);
    player->UpdateViewAngles();
    EXPECT_NEAR(player->viewAngles.pitch, 60.0f, 0.01f);
}

TEST_F(PlayerViewTest, HoldsKeepTheViewWhateverTheCommand) {
    player->viewAngles = hxAngles(10, 20, 0);
    Command(0.0f, 120.0f);
    player->influenceLevel = 2;
    player->UpdateViewAngles();
    EXPECT_EQ(player->viewAngles, hxAngles(10, 20, 0));
    player->influenceLevel = 0;
    gameLocal.inCinematic = true;
    player->UpdateViewAngles();
    EXPECT_EQ(player->viewAngles, hxAngles(10, 20, 0));
    // The delta makes the same command give the held view once the hold ends.
    gameLocal.inCinematic = false;
    player->UpdateViewAngles();
    EXPECT_NEAR(player->viewAngles.yaw, 20.0f, 1e-3f);
    EXPECT_NEAR(player->viewAngles.pitch, 10.0f, 1e-3f);
}

TEST_F(PlayerViewTest, InfluenceLevelThreeTurnsADegreeAFrame) {
    player->influenceLevel = 3;
    player->viewAngles = hxAngles(0, 170, 0);
    Command(0.0f, -180.0f);   // 10 degrees on, across the wrap
    for (int frame = 1; frame <= 12; frame++) {
        // The delta follows the view, so the target stays the command alone.
        player->deltaViewAngles.Zero();
        player->UpdateViewAngles();
        const float expected = frame < 10 ? 170.0f + float(frame) : 180.0f;
        EXPECT_NEAR(std::fmod(player->viewAngles.yaw + 360.0f, 360.0f), expected, 1e-3f) << frame;
    }
}

TEST_F(PlayerViewTest, TheDeadLookUpOrDownTheirWay) {
    player->health = 0;
    player->viewAngles = hxAngles(0, 45, 0);
    player->UpdateViewAngles();
    EXPECT_EQ(player->viewAngles, hxAngles(-15, 45, 40));
    pm_thirdPersonDeath.SetBool(true);
    player->UpdateViewAngles();
    EXPECT_EQ(player->viewAngles, hxAngles(30, 45, 0));
}

TEST_F(PlayerViewTest, FieldsOfView) {
    struct Case {
        const char* what;
        bool multiplayer;
        int fov;
        float fixed;
        float expected;
    } cases[] = {
        {"default", false, 90, 0.0f, 90.0f},      {"multiplayer 80", true, 80, 0.0f, 90.0f},
        {"multiplayer 200", true, 200, 0.0f, 175.0f}, {"single player 200", false, 200, 0.0f, 179.0f},
        {"fixed", true, 80, 30.0f, 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.isMultiplayer = c.multiplayer;
        g_fov.SetInteger(c.fov);
        player->SetFixedFov(c.fixed);
        EXPECT_FLOAT_EQ(player->CalcFov(true), c.expected);
    }
    // The wobble is not clamped: single player 175 gives 175 to 195.
    player->SetFixedFov(0.0f);
    gameLocal.isMultiplayer = false;
    g_fov.SetInteger(175);
    player->fxFov = true;
    for (int t = 0; t < 700; t += 50) {
        gameLocal.gameTime = t;
        const float fov = player->CalcFov(true);
        EXPECT_GE(fov, 175.0f - 1e-3f);
        EXPECT_LE(fov, 195.0f + 1e-3f);
    }
    gameLocal.gameTime = 0;
    EXPECT_NEAR(player->CalcFov(true), 185.0f + 10.0f * std::cos(20.0f), 1e-3f);
    player->ProcessEvent(&EV_StopFxFov);
    EXPECT_FALSE(player->fxFov);
    // A zoom runs from its start to its end value.
    player->zoomFov.Init(100.0f, 200.0f, 90.0f, 30.0f);
    gameLocal.gameTime = 200;
    EXPECT_FLOAT_EQ(player->CalcFov(true), 60.0f);
}

TEST_F(PlayerViewTest, ATeleportPlacesStillsAndTurns) {
    gameLocal.isMultiplayer = true;
    hxPlayer* other = SpawnPlayer(hxVec3(300, 0, 0.25f), 1);
    hxEntity* pad = Spawn<hxEntity>({{"name", "pad"}});
    player->physicsObj.AssignLinearVelocity(hxVec3(50, 0, 0));
    Command(0.0f, 30.0f);
    player->UpdateViewAngles();

    // A spectator arrives above whoever stands there and hurts nobody.
    player->spectating = true;
    player->RelocateTo(hxVec3(300, 0, 0), hxAngles(0, 90, 0), pad);
    EXPECT_EQ(player->physicsObj.OriginOf(), hxVec3(300, 0, 25.25f));
    EXPECT_EQ(other->health, 100);
    EXPECT_EQ(player->physicsObj.LinearVelocityOf(), hxVec3(0, 0, 0));
    EXPECT_EQ(player->viewAngles, hxAngles(0, 90, 0));
    EXPECT_NEAR(player->deltaViewAngles.yaw, 60.0f, 0.01f);   // less the command's 30, in its units
    EXPECT_EQ(player->teleportEntity.GetEntity(), pad);
    EXPECT_EQ(player->teleportFrame, gameLocal.frameNum);
    // The same command now looks the new way.
    player->UpdateViewAngles();
    EXPECT_NEAR(player->viewAngles.yaw, 90.0f, 1e-3f);

    // A player arriving at a destination kills whoever stands there.
    player->spectating = false;
    player->RelocateTo(hxVec3(300, 0, 0), hxAngles(0, 0, 0), pad);
    EXPECT_EQ(player->physicsObj.OriginOf(), hxVec3(300, 0, 0.25f));
    EXPECT_LE(other->health, 0);
    delete other;
}

TEST_F(PlayerViewTest, TheEyeIsTheEyeHeightAgainstGravity) {
    player->eyeHeight = 68.0f;
    EXPECT_EQ(player->EyePoint(), player->physicsObj.OriginOf() + hxVec3(0, 0, 68));
}

TEST_F(PlayerViewTest, ScriptsSetAndReadTheView) {
    const hxVec3 angles(5, 60, 0);
    player->ProcessEvent(&EV_SetViewAngles, &angles);
    EXPECT_EQ(player->viewAngles, hxAngles(5, 60, 0));
    player->UpdateViewAngles();
    EXPECT_NEAR(player->viewAngles.yaw, 60.0f, 1e-3f);
}

TEST_F(PlayerViewTest, TurningTowardsAnEntityLevelsTheView) {
    hxEntity* east = Spawn<hxEntity>({{"origin", "100 0 40"}});
    hxEntity* north = Spawn<hxEntity>({{"origin", "0 100 -40"}});
    player->viewAngles = hxAngles(20, 200, 5);
    player->TurnTowards(east, north);
    EXPECT_NEAR(player->viewAngles.yaw, 90.0f, 1e-3f);
    EXPECT_EQ(player->viewAngles.pitch, 0.0f);
    EXPECT_EQ(player->viewAngles.roll, 0.0f);
    player->TurnTowards(east, player);   // never itself
    EXPECT_NEAR(player->viewAngles.yaw, 0.0f, 1e-3f);
    player->viewAngles = hxAngles(20, 135, 5);
    player->TurnTowards(nullptr, nullptr);
    EXPECT_NEAR(player->viewAngles.yaw, 135.0f, 1e-3f);
    EXPECT_EQ(player->viewAngles.pitch, 0.0f);
}

}  // namespace

namespace {

TEST_F(PlayerViewTest, TheWeaponLagsBehindTheRecentView) {
    wzWeapon weapon;
    weapon.weaponAngleOffsetAverages = 4;
    weapon.weaponAngleOffsetScale = 2.0f;
    weapon.weaponAngleOffsetMax = 10.0f;
    player->weapon = &weapon;
    // Turning a degree a frame to the left, across the wrap at 180.
    for (int frame = 0; frame < 70; frame++) {
        gameLocal.frameNum = frame;
        Command(10.0f, 170.0f + float(frame));
        player->UpdateViewAngles();
        if (frame < 64) {
            EXPECT_EQ(player->WeaponLagOffset(), hxVec3(0, 0, 0)) << frame;
        }
    }
    // The last four yaws are 0, 1, 2 and 3 degrees behind: 1.5 on average, twice that.
    hxVec3 lag = player->WeaponLagOffset();
    EXPECT_NEAR(lag.x, 0.0f, 1e-3f);
    EXPECT_NEAR(lag.y, -3.0f, 0.01f);
    weapon.weaponAngleOffsetMax = 2.0f;
    EXPECT_NEAR(player->WeaponLagOffset().y, -2.0f, 1e-4f);
    // A count beyond the history averages the whole of it.
    weapon.weaponAngleOffsetAverages = 1000;
    weapon.weaponAngleOffsetMax = 1000.0f;
    EXPECT_NEAR(player->WeaponLagOffset().y, -63.0f, 0.05f);
    player->weapon = nullptr;
    EXPECT_EQ(player->WeaponLagOffset(), hxVec3(0, 0, 0));
}

TEST_F(PlayerViewTest, AFreshPlayersHistoryHoldsNoTurnWhateverItsMemoryHeld) {
    // A player that joins late in a map reads entries of its history that no frame of its own
    // wrote: made over memory of NaNs, the drift was NaN and so was the gun's place.
    alignas(hxPlayer) static unsigned char raw[sizeof(hxPlayer)];
    std::memset(raw, 0xff, sizeof(raw));
    hxPlayer* fresh = ::new (raw) hxPlayer;
    int unset = 0;
    for (const hxAngles& angles : fresh->viewAngleHistory) unset += angles == hxAngles(0, 0, 0) ? 0 : 1;
    EXPECT_EQ(unset, 0);
    wzWeapon weapon;
    weapon.weaponAngleOffsetAverages = 64;
    weapon.weaponAngleOffsetScale = 1.0f;
    weapon.weaponAngleOffsetMax = 10.0f;
    fresh->weapon = &weapon;
    gameLocal.frameNum = 1000;
    EXPECT_EQ(fresh->WeaponLagOffset(), hxVec3(0, 0, 0));
    fresh->weapon = nullptr;
    fresh->~hxPlayer();
}

TEST_F(PlayerViewTest, ATeleportStraightensTheBodyAndFlashesInAMatch) {
    for (const bool multiplayer : {false, true}) {
        SCOPED_TRACE(multiplayer);
        gameLocal.isMultiplayer = multiplayer;
        player->playerView.fadeTime = 0;
        player->legsYaw = 30.0f;
        player->idealLegsYaw = 20.0f;
        player->oldViewYaw = 5.0f;
        player->leanVector = hxVec3(1, 2, 3);
        player->RelocateTo(hxVec3(64, 0, 0), hxAngles(0, 135, 0), nullptr);
        EXPECT_EQ(player->legsYaw, 0.0f);
        EXPECT_EQ(player->idealLegsYaw, 0.0f);
        EXPECT_EQ(player->oldViewYaw, 135.0f);
        EXPECT_EQ(player->leanVector, hxVec3(0, 0, 0));
        EXPECT_EQ(player->playerView.fadeTime, multiplayer ? gameLocal.realClientTime + 140 : 0);
        if (multiplayer) {
            EXPECT_EQ(player->playerView.fadeFromColor, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
        }
    }
}

// A leg that a script took out of the walk IK plants again after a teleport.
TEST_F(PlayerViewTest, ATeleportGivesTheWalkIKBackEveryLeg) {
    // Two legs under a waist, standing in their pose clip.
    const std::vector<hxTestSkeleton::Joint> joints = {
        {"origin", -1, {0, 0, 0}},  {"waist", 0, {0, 0, 40}},  {"lhip", 1, {0, 5, 38}}, {"lknee", 2, {2, 5, 20}},
        {"lankle", 3, {0, 5, 3}},   {"lfoot", 4, {0, 5, 0}},   {"rhip", 1, {0, -5, 38}}, {"rknee", 6, {2, -5, 20}},
        {"rankle", 7, {0, -5, 3}},  {"rfoot", 8, {0, -5, 0}}};
    ClipText pose;
    for (const auto& j : joints) {
        const hxVec3 t = j.parent >= 0 ? j.origin - joints[size_t(j.parent)].origin : j.origin;
        pose.joints.push_back({j.name, j.parent, 0, 0, {t.x, t.y, t.z}, {0, 0, 0}});
    }
    pose.frames.assign(2, {});
    TestFileSystem().Put("anim/teleport_legs.md5anim", pose.Text());
    // The animator lets go of the skeleton before it goes, and the clips go last.
    struct Rig {
        hxAnimator* animator;
        std::unique_ptr<hxTestSkeleton> skeleton;
        ~Rig() {
            animator->ReleaseData();
            skeleton.reset();
            animationLib.FreeAll();
        }
    } rig{player->AnimatorOf(), std::make_unique<hxTestSkeleton>(joints, "teleport_legs",
                                                                 "anim ik_pose anim/teleport_legs.md5anim\n")};
    ASSERT_NE(rig.skeleton->Bind(*rig.animator), nullptr);
    const std::pair<const char*, const char*> legs[] = {
        {"ik_numLegs", "2"}, {"ik_waist", "waist"},   {"ik_foot1", "lfoot"}, {"ik_ankle1", "lankle"},
        {"ik_knee1", "lknee"}, {"ik_hip1", "lhip"},   {"ik_foot2", "rfoot"}, {"ik_ankle2", "rankle"},
        {"ik_knee2", "rknee"}, {"ik_hip2", "rhip"}};
    for (const auto& [key, value] : legs) player->spawnArgs.Set(key, value);
    ASSERT_TRUE(player->walkIK.Init(player, "ik_pose", hxVec3(0, 0, 0)));
    ASSERT_EQ(player->walkIK.LegMask(), 3);

    for (const bool multiplayer : {false, true}) {
        SCOPED_TRACE(multiplayer);
        gameLocal.isMultiplayer = multiplayer;
        player->walkIK.DisableOneLeg(1);
        ASSERT_EQ(player->walkIK.LegMask(), 1);
        player->RelocateTo(hxVec3(64, 0, 0), hxAngles(0, 90, 0), nullptr);
        EXPECT_EQ(player->walkIK.LegMask(), 3);
    }
    gameLocal.isMultiplayer = false;
}

TEST_F(PlayerViewTest, TheBodyTurnsWithTheViewsYawAlone) {
    Command(30.0f, 90.0f, 10.0f);
    player->UpdateViewAngles();
    const hxMat3 expected = hxAngles(0, 90, 0).ToMat3();
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 3; col++) {
            EXPECT_NEAR(player->viewAxis[row][col], expected[row][col], 1e-5f) << row << " " << col;
        }
    }
    // A held view leaves the body as it was.
    player->influenceLevel = 2;
    Command(0.0f, -45.0f);
    player->UpdateViewAngles();
    EXPECT_NEAR(player->viewAxis[0][1], 1.0f, 1e-5f);
    player->influenceLevel = 0;
}

// A turn without a step reaches the drawn body in the same frame, and asks for its visuals.
TEST_F(PlayerViewTest, ATurnInPlaceTurnsTheDrawnBody) {
    for (float yaw : {90.0f, -135.0f}) {
        SCOPED_TRACE(yaw);
        player->DisableThinking(TH_UPDATEVISUALS);
        const hxVec3 origin = player->physicsObj.OriginOf();
        Command(20.0f, yaw);
        player->UpdateViewAngles();
        EXPECT_EQ(player->physicsObj.OriginOf(), origin);
        EXPECT_NE(player->thinkFlags & TH_UPDATEVISUALS, 0);
        const hxMat3 expected = hxAngles(0, yaw, 0).ToMat3();
        for (int row = 0; row < 3; row++) {
            for (int col = 0; col < 3; col++) {
                EXPECT_NEAR(player->renderEntity.axis[row][col], expected[row][col], 1e-5f) << row << " " << col;
            }
        }
    }
}

TEST_F(PlayerViewTest, WeaponKicksFadeOverTheirTime) {
    wzWeapon weapon;
    weapon.weaponOffsetTime = 100.0f;
    weapon.weaponOffsetScale = 2.0f;
    player->weapon = &weapon;
    // The first kick of all counts while it is young.
    gameLocal.gameTime = 0;
    player->RecordWeaponKick(hxVec3(0, 0, 5));
    gameLocal.gameTime = 50;
    EXPECT_NEAR(player->WeaponKickOffset().z, -10.0f, 1e-4f);
    gameLocal.gameTime = 1000;
    player->RecordWeaponKick(hxVec3(1, 0, 0));
    gameLocal.gameTime = 1050;   // half way: cos(pi) - 1 = -2
    EXPECT_NEAR(player->WeaponKickOffset().x, -2.0f, 1e-4f);
    player->RecordWeaponKick(hxVec3(0, 1, 0));
    gameLocal.gameTime = 1075;
    const hxVec3 both = player->WeaponKickOffset();
    EXPECT_NEAR(both.x, (std::cos(0.75f * 2.0f * hxMath::PI) - 1.0f), 1e-4f);
    EXPECT_NEAR(both.y, (std::cos(0.25f * 2.0f * hxMath::PI) - 1.0f), 1e-4f);
    gameLocal.gameTime = 1150;   // both over
    EXPECT_EQ(player->WeaponKickOffset(), hxVec3(0, 0, 0));
    weapon.weaponOffsetTime = 0.0f;
    gameLocal.gameTime = 1051;
    EXPECT_EQ(player->WeaponKickOffset(), hxVec3(0, 0, 0));
    player->weapon = nullptr;
}

}  // namespace
