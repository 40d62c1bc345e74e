// The player's render view: the field of view it is drawn with, the death camera's range, which
// view is marked as the player's own, the cameras that take over, and follow smoothing.
#include "tests/matchmod/player/PlayerFixture.h"

#include <cmath>

namespace {

// Builds render views for one player, in client slot 2 on a floor, and checks what comes out. A
// test sets cvars, game state or fields of the player, then calls Build, which runs
// BuildRenderView and hands back the player's renderView. RangeBehindEye goes through Build too.
// The cvars and gameLocal are global, so TearDown puts values back before the next test.
class PlayerViewRenderTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        player = SpawnPlayer(hxVec3(0, 0, 0.25f), 2);
        ASSERT_NE(player, nullptr);
        // The horizontal field of view is then the one asked for.
        r_fixedHorizFOV.SetBool(true);
    }
    void TearDown() override {
        g_fov.SetInteger(90);
        g_stopTime.SetInteger(0);
        pm_thirdPerson.SetBool(false);
        pm_thirdPersonDeath.SetBool(false);
        // May still point at an entity the test spawned, so it is cleared before the base fixture
        // tears down.
        gameLocal.camera = nullptr;
        gameLocal.isRepeaterClient = false;
        PlayerFixture::TearDown();
    }
    // Returns a reference into the player, not a copy: another Build can change what an earlier
    // result reads, so check one view before building the next.
    const hxRenderViewParms& Build() {
        player->BuildRenderView();
        return *player->renderView;
    }
    // How far behind the eye, level, the view stands.
    float RangeBehindEye() {
        hxVec3 eye;
        hxMat3 axis;
        player->EyePositionAndAxis(eye, axis);
        const hxVec3 d = Build().viewOrigin - eye;
        // Height is left out, so a camera raised over the eye adds nothing: an offset of (-60, 80,
        // 25) counts as 100.
        return std::sqrt(d.x * d.x + d.y * d.y);
    }
    hxPlayer* player = nullptr;
};

TEST_F(PlayerViewRenderTest, TheFieldOfViewDrawnFollowsTheGameKind) {
    struct Case {
        const char* what;
        bool multiplayer;
        int fov;
        bool wobble;
        int time;
        float expected;
    } cases[] = {
        {"multiplayer below 90", true, 60, false, 1000, 90.0f},
        {"multiplayer above 175", true, 200, false, 1000, 175.0f},
        {"single machine above 179", false, 200, false, 1000, 179.0f},
        {"single machine 0", false, 0, false, 1000, 1.0f},
        {"wobble at time 0", false, 90, true, 0, 100.0f + 10.0f * std::cos(20.0f)},
        {"multiplayer wobble from 185", true, 200, true, 0, 185.0f + 10.0f * std::cos(20.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.isMultiplayer = c.multiplayer;
        gameLocal.gameTime = c.time;
        g_fov.SetInteger(c.fov);
        player->fxFov = c.wobble;
        const hxRenderViewParms& view = Build();
        EXPECT_NEAR(view.fovX, c.expected, 1e-3f);
        EXPECT_GT(view.fovY, 0.0f);
        EXPECT_EQ(view.width, 640);
        EXPECT_EQ(view.height, 480);
        EXPECT_EQ(view.time, c.time);
    }
}

// With 1500 of the 3000 left the range is midway, (20 + 140) / 2 = 80; once minRespawnTime has
// passed it stays at 140. The player is not killed here: the cvar and the respawn time are all the
// test sets.
TEST_F(PlayerViewRenderTest, TheDeathCameraPullsBackFrom20To140) {
    pm_thirdPersonDeath.SetBool(true);
    const int now = gameLocal.gameTime;
    struct Case {
        int untilRespawn;
        float range;
    } cases[] = {{3000, 20.0f}, {1500, 80.0f}, {0, 140.0f}, {-500, 140.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.untilRespawn);
        player->minRespawnTime = now + c.untilRespawn;
        EXPECT_NEAR(RangeBehindEye(), c.range, 1e-2f);
        EXPECT_EQ(player->renderView->viewId, 0);
    }
}

// The id expected is 3 for client slot 2, and 0 for a view from anywhere but the eye. Stopped time
// overrides the death camera but not third person.
TEST_F(PlayerViewRenderTest, OnlyTheOwnFirstPersonViewCarriesTheViewId) {
    hxEntity* spot = Spawn<hxEntity>();
    spot->physics->PlaceOrigin(hxVec3(100, 200, 300));
    struct Case {
        const char* what;
        bool thirdPerson;
        bool deathCamera;
        bool stopTime;
        bool gameCamera;
        int viewId;
    } cases[] = {
        {"first person", false, false, false, false, 3},
        {"third person", true, false, false, false, 0},
        {"death camera", false, true, false, false, 0},
        {"stopped time keeps the eye over the death camera", false, true, true, false, 3},
        {"stopped time in third person", true, false, true, false, 0},
        {"game camera", false, false, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pm_thirdPerson.SetBool(c.thirdPerson);
        pm_thirdPersonDeath.SetBool(c.deathCamera);
        g_stopTime.SetBool(c.stopTime);
        gameLocal.camera = c.gameCamera ? spot : nullptr;
        // With 3000 left the death camera stands at its nearest, 20 behind the eye.
        player->minRespawnTime = gameLocal.gameTime + 3000;
        const hxRenderViewParms& view = Build();
        EXPECT_EQ(view.viewId, c.viewId);
        if (c.viewId != 0) {
            EXPECT_EQ(view.viewOrigin, player->firstPersonViewOrigin);
        }
        if (c.gameCamera) {
            EXPECT_EQ(view.viewOrigin, hxVec3(100, 200, 300));
        }
    }
}

TEST_F(PlayerViewRenderTest, NoclipLooksPastTheGameCameraAndThePrivateOneWins) {
    hxEntity* gameCamera = Spawn<hxEntity>();
    gameCamera->physics->PlaceOrigin(hxVec3(100, 0, 0));
    hxEntity* privateCamera = Spawn<hxEntity>();
    privateCamera->physics->PlaceOrigin(hxVec3(0, 100, 0));
    gameLocal.camera = gameCamera;
    EXPECT_EQ(Build().viewOrigin, hxVec3(100, 0, 0));
    player->cameraViewEntity = hxEntityHandle(privateCamera);
    EXPECT_EQ(Build().viewOrigin, hxVec3(0, 100, 0));
    // Both cameras are still set, so noclip passes over the private one as well.
    player->noclip = true;
    const hxRenderViewParms& own = Build();
    EXPECT_EQ(own.viewOrigin, player->firstPersonViewOrigin);
    EXPECT_EQ(own.viewId, 3);
    // Without a game camera the private one shows even in noclip.
    gameLocal.camera = nullptr;
    EXPECT_EQ(Build().viewOrigin, hxVec3(0, 100, 0));
}

// The yaw goes from followBaseAngles (0) to viewAngles (90) by the part of the span gone: (1050 -
// 1000) / (1100 - 1000) gives 45, and 50 / 60 gives 75. Outside the span the full 90 shows and the
// start stays put.
TEST_F(PlayerViewRenderTest, AFollowedViewTurnsAcrossTheCommandsSpan) {
    gameLocal.isRepeaterClient = true;
    // The player's own slot, which makes its view the followed one.
    gameLocal.followedClient = 2;
    player->viewAngles = hxAngles(0.0f, 90.0f, 0.0f);
    player->followSmoothStart = 1000;
    struct Case {
        const char* what;
        int32_t cmdTime;
        int32_t targetTime;
        float yaw;
        int32_t nextStart;
    } cases[] = {
        {"halfway, the target beyond the next frame", 1050, 1100, 45.0f, 1000},
        {"target within a frame: the next span starts there", 1050, 1060, 75.0f, 1060},
        {"before the span", 990, 1100, 90.0f, 1000},
        {"past the span", 1100, 1100, 90.0f, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A row can move the start on, as the second does to 1060, so each row begins from the
        // same span.
        player->followSmoothStart = 1000;
        player->followBaseAngles = hxAngles(0.0f, 0.0f, 0.0f);
        player->usercmd.gameTime = c.cmdTime;
        player->usercmd.realTime = c.targetTime;
        const hxRenderViewParms& view = Build();
        EXPECT_NEAR(view.viewAxis.ToAngles().yaw, c.yaw, 1e-2f);
        EXPECT_EQ(player->followSmoothStart, c.nextStart);
    }
    // Not following, nothing is smoothed.
    gameLocal.isRepeaterClient = false;
    player->followSmoothStart = 1000;
    // The times of the halfway row, which gave 45 while following.
    player->usercmd.gameTime = 1050;
    player->usercmd.realTime = 1100;
    EXPECT_NEAR(Build().viewAxis.ToAngles().yaw, 90.0f, 1e-2f);
}

}  // namespace
