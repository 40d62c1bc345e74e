// The view services: the field of view for each aspect, timed view effects, the cinematic
// camera and what it removes, client views across instances, placing a client's view, and the
// texts and hints on the local player's HUD.
#include "framework/console/CVarSystem.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/mapents/Camera.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/physics/Clip.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/StateGui.h"

#include <string>
#include <vector>

namespace {

// Checks the view services by calling gameLocal directly and reading back the player, the cvars
// and the recorded warnings. Tests that need players place them by slot through the helper, which
// leaves gameLocal.localClientNum alone, so a test that depends on a local player names the slot
// itself after spawning. Entity removal is seen only after the posted events have been serviced.
class CameraViewTest : public GameFixture {
protected:
    // The slot is asked for through spawn_entnum, so the key has to be written before Spawn runs.
    // The client count only grows: PlayerAt(2) on an empty game makes it 3, and a later
    // PlayerAt(0) leaves it at 3.
    hxPlayer* PlayerAt(int slot) {
        gameLocal.spawnArgs.Set("spawn_entnum", std::to_string(slot).c_str());
        hxPlayer* player = Spawn<hxPlayer>();
        if (gameLocal.numClients <= slot) gameLocal.numClients = slot + 1;
        return player;
    }
};

TEST_F(CameraViewTest, FieldOfViewFollowsTheAspect) {
    // The base is the horizontal angle of a 4:3 screen. With fixedHoriz 0 the vertical angle is
    // kept: 2 * atan(tan(45) * 3 / 4) = 73.74, and the horizontal one widens, for 16:9 to 2 *
    // atan(0.75 * 16 / 9) = 106.26 and for 16:10 to 2 * atan(0.75 * 1.6) = 100.39. With fixedHoriz
    // 1 the horizontal angle stays at 90 and the vertical one shrinks, for 16:9 to 2 * atan(9 /
    // 16) = 58.72.
    struct Case {
        int fixedHoriz;
        int aspect;
        float base;
        float horizontal;
        float vertical;
    } cases[] = {
        {0, 0, 90.0f, 90.0f, 73.74f},   {0, 1, 90.0f, 106.26f, 73.74f}, {0, 2, 90.0f, 100.39f, 73.74f},
        {1, 1, 90.0f, 90.0f, 58.72f},   {1, 2, 90.0f, 90.0f, 64.01f},   {1, 0, 90.0f, 90.0f, 73.74f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fixedHoriz << " " << c.aspect << " " << c.base);
        r_fixedHorizFOV.SetInteger(c.fixedHoriz);
        cvarSystem->SetCVarInteger("r_aspectRatio", c.aspect);
        float horizontal = 0.0f;
        float vertical = 0.0f;
        gameLocal.CalcFov(c.base, horizontal, vertical);
        EXPECT_NEAR(horizontal, c.horizontal, 0.01f);
        EXPECT_NEAR(vertical, c.vertical, 0.01f);
    }
}

TEST_F(CameraViewTest, ViewEffectsSetTheLocalPlayersView) {
    hxPlayer* player = PlayerAt(0);
    gameLocal.localClientNum = 0;
    gameLocal.gameTime = 5000;
    // A reference, so each check below reads the state that the latest call left.
    const hxPlayerView& view = player->playerView;

    // The time is in seconds and becomes an absolute time in milliseconds: 7.2506 gives 7250.6,
    // stored as 7251, without the current 5000 added.
    gameLocal.SetViewEffect(0, 7.2506f, 0.5f);
    EXPECT_EQ(view.dvFinishTime, 7251);
    EXPECT_FLOAT_EQ(view.dvScale, 0.5f);
    // This kind takes milliseconds from now instead: 300.9 loses its fraction and ends at 5000 +
    // 300. Its scale is stored inverted, 1 / 4 = 0.25.
    gameLocal.SetViewEffect(2, 300.9f, 4.0f);
    EXPECT_EQ(view.tvStartTime, 5000);
    EXPECT_EQ(view.tvFinishTime, 5300);
    EXPECT_FLOAT_EQ(view.tvScale, 0.25f);

    // In multiplayer the shake is ignored, so both fields must keep their earlier values; the same
    // call in single player then sets them, 9 seconds becoming 9000.
    gameLocal.isMultiplayer = true;
    const float shakeFinishBefore = view.shakeFinishTime;
    const float shakeScaleBefore = view.shakeScale;
    gameLocal.SetViewEffect(1, 9.0f, 2.0f);
    EXPECT_EQ(view.shakeFinishTime, shakeFinishBefore);
    EXPECT_EQ(view.shakeScale, shakeScaleBefore);
    gameLocal.isMultiplayer = false;
    gameLocal.SetViewEffect(1, 9.0f, 2.0f);
    EXPECT_EQ(view.shakeFinishTime, 9000.0f);
    EXPECT_EQ(view.shakeScale, 2.0f);

    gameLocal.SetViewEffect(3, 1.0f, 1.0f);
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_NE(TestCommon().warnings.back().find("Invalid view effect"), std::string::npos);
}

TEST_F(CameraViewTest, CinematicRemovesFightersAndProjectilesUnlessTheCameraIgnoresEnemies) {
    hxPlayer* player = PlayerAt(0);
    gameLocal.localClientNum = 0;
    gameLocal.gameTime = 1000;
    gameLocal.frameMsec = 16;
    hxActor* fighter = Spawn<hxActor>({{"name", "fighter"}});
    // An enemy and active thinking set this actor apart from the idle one, which has been given
    // neither and must outlive both cameras.
    fighter->enemy.Set(player);
    fighter->EnableThinking(1);
    hxActor* idle = Spawn<hxActor>({{"name", "idle"}});
    hxProjectile* rocket = Spawn<hxProjectile>({{"name", "rocket"}});
    hxEntity* marked = Spawn<hxEntity>({{"name", "marked"}, {"cinematic_remove", "1"}});
    hxEntity* actorInScene = Spawn<hxProjectile>({{"name", "kept"}, {"cinematic", "1"}});
    // A dormant one sleeps through the scene.
    hxEntity* sleeper = Spawn<hxProjectile>({{"name", "sleeper"}});
    sleeper->SetFlag(EF_IS_DORMANT, true);

    // The camera that ignores enemies goes first, so the same entities are still there for the
    // second camera and only the key differs between the two.
    hxCameraView* calm = Spawn<hxCameraView>({{"name", "calm"}, {"ignore_enemies", "1"}});
    gameLocal.SetCamera(calm);
    EXPECT_TRUE(gameLocal.inCinematic);
    EXPECT_TRUE(player->IsConcealed());   // the player hides for the cinematic
    // Skipping is allowed from two seconds after the start: 1000 + 2000.
    EXPECT_EQ(gameLocal.cinematicSkipTime, 3000);
    EXPECT_EQ(cvarSystem->GetCVarFloat("r_znear"), 1.0f);
    // Removal goes through posted events; without servicing them here, finding the entities
    // afterwards would prove nothing.
    hxEvent::ServiceEvents();
    EXPECT_NE(gameLocal.FindEntity("fighter"), nullptr);
    EXPECT_NE(gameLocal.FindEntity("rocket"), nullptr);

    gameLocal.SetCamera(nullptr);
    EXPECT_FALSE(gameLocal.inCinematic);
    EXPECT_FALSE(player->IsConcealed());
    // The stop time lies one frame ahead: 1000 + 16.
    EXPECT_EQ(gameLocal.cinematicStopTime, 1016);
    EXPECT_EQ(cvarSystem->GetCVarFloat("r_znear"), 3.0f);

    hxCameraView* hard = Spawn<hxCameraView>({{"name", "hard"}});
    gameLocal.SetCamera(hard);
    hxEvent::ServiceEvents();
    // The removed entities are looked up by name, since their pointers no longer lead anywhere;
    // the survivors below are compared with their pointers as well.
    EXPECT_EQ(gameLocal.FindEntity("fighter"), nullptr);
    EXPECT_EQ(gameLocal.FindEntity("rocket"), nullptr);
    EXPECT_EQ(gameLocal.FindEntity("marked"), nullptr);
    EXPECT_EQ(gameLocal.FindEntity("idle"), idle);
    EXPECT_EQ(gameLocal.FindEntity("kept"), actorInScene);
    EXPECT_EQ(gameLocal.FindEntity("sleeper"), sleeper);
    (void)fighter;
    (void)rocket;
    (void)marked;
}

TEST_F(CameraViewTest, NoCameraTakesTheViewOfADeadPlayer) {
    hxPlayer* player = PlayerAt(0);
    gameLocal.localClientNum = 0;
    player->health = 0;
    hxCameraView* camera = Spawn<hxCameraView>();
    gameLocal.SetCamera(camera);
    EXPECT_EQ(gameLocal.GetCamera(), nullptr);
    EXPECT_FALSE(gameLocal.inCinematic);
}

TEST_F(CameraViewTest, SkippingADisconnectingCinematicDisconnects) {
    PlayerAt(0);
    gameLocal.localClientNum = 0;
    gameLocal.skipCinematic = true;
    hxCameraView* camera = Spawn<hxCameraView>({{"disconnect", "1"}});
    gameLocal.SetCamera(camera);
    // The skip request is used up and the camera's own key is rewritten to 0. The near plane of 3
    // and the skip time of 0 show that the usual cinematic setup, with its 1 and its two seconds,
    // is not in force.
    EXPECT_FALSE(gameLocal.skipCinematic);
    EXPECT_STREQ(camera->spawnArgs.GetString("disconnect"), "0");
    EXPECT_EQ(cvarSystem->GetCVarFloat("r_znear"), 3.0f);
    EXPECT_EQ(gameLocal.cinematicSkipTime, 0);
}

TEST_F(CameraViewTest, ClientViewsOfTwoInstancesAreRefused) {
    hxPlayer* first = PlayerAt(0);
    hxPlayer* second = PlayerAt(1);
    // The axis is the eyes' (the view angles'), the origin the body's.
    first->viewAngles = hxAngles(0.0f, 90.0f, 0.0f);
    first->physics->PlaceOrigin(hxVec3(10.0f, 20.0f, 30.0f));
    hxVec3 origin;
    hxMat3 axis;
    // The last argument is the asking client. Slot 1 may see slot 0 while both share an instance,
    // and is refused once its own instance changes below.
    EXPECT_TRUE(gameLocal.GetClientView(&origin, &axis, 0, nullptr, 1));
    EXPECT_EQ(origin, hxVec3(10.0f, 20.0f, 30.0f));
    // A yaw of 90 turns the forward axis from +x to +y.
    EXPECT_NEAR(axis[0].x, 0.0f, 1e-5f);
    EXPECT_NEAR(axis[0].y, 1.0f, 1e-5f);
    second->instance = 1;
    EXPECT_FALSE(gameLocal.GetClientView(&origin, &axis, 0, nullptr, 1));
    // No asking player: any view is answered; the relay source (32) has none.
    EXPECT_TRUE(gameLocal.GetClientView(&origin, &axis, 0, nullptr, 32));
    EXPECT_TRUE(gameLocal.GetClientView(&origin, &axis, 1, nullptr, -1));
    EXPECT_FALSE(gameLocal.GetClientView(&origin, &axis, 32, nullptr, -1));
    // Out of range views slot 0.
    EXPECT_TRUE(gameLocal.GetClientView(&origin, &axis, 17, nullptr, -1));
    EXPECT_EQ(origin, hxVec3(10.0f, 20.0f, 30.0f));
}

// The third output, when asked for, is the viewed player's view-angle delta as pitch, yaw, roll.
TEST_F(CameraViewTest, AClientViewAnswersTheViewAngleDeltaWhenAsked) {
    PlayerAt(0)->SetViewAngleDelta(hxAngles(1.5f, -30.0f, 2.0f));
    PlayerAt(1)->SetViewAngleDelta(hxAngles(0.0f, 45.0f, 0.0f));
    hxVec3 origin;
    hxMat3 axis;
    // Filled with a value that neither player has, so an output left unwritten would show.
    hxVec3 delta(9.0f, 9.0f, 9.0f);
    EXPECT_TRUE(gameLocal.GetClientView(&origin, &axis, 0, &delta, -1));
    EXPECT_EQ(delta, hxVec3(1.5f, -30.0f, 2.0f));
    EXPECT_TRUE(gameLocal.GetClientView(&origin, &axis, 1, &delta, -1));
    EXPECT_EQ(delta, hxVec3(0.0f, 45.0f, 0.0f));
    // A refused view leaves it alone.
    delta = hxVec3(9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(gameLocal.GetClientView(&origin, &axis, 32, &delta, -1));
    EXPECT_EQ(delta, hxVec3(9.0f, 9.0f, 9.0f));
}

TEST_F(CameraViewTest, ThePlayerViewIsTheLocalPlayersOrNone) {
    hxVec3 origin(1, 2, 3);
    hxMat3 axis(hxVec3(0, 1, 0), hxVec3(-1, 0, 0), hxVec3(0, 0, 1));
    // With no local player the outputs are still written, with the zero origin and the identity
    // axis, replacing what the caller passed in.
    gameLocal.GetPlayerView(&origin, &axis);
    EXPECT_EQ(origin, hxVec3(0, 0, 0));
    EXPECT_EQ(axis[0], hxMat3::IDENTITY[0]);

    // The local player's render view, built when it has none yet.
    hxPlayer* player = PlayerAt(2);
    gameLocal.localClientNum = 2;
    player->physics->PlaceOrigin(hxVec3(5, 6, 7));
    player->viewAngles = hxAngles(0.0f, 90.0f, 0.0f);
    // Makes sure that the call below is what builds the render view.
    ASSERT_EQ(player->renderView, nullptr);
    gameLocal.GetPlayerView(&origin, &axis);
    ASSERT_NE(player->renderView, nullptr);
    EXPECT_EQ(origin, player->renderView->viewOrigin);
    EXPECT_EQ(axis[0], player->renderView->viewAxis[0]);
    EXPECT_NEAR(origin.x, 5.0f, 1e-3f);
    EXPECT_NEAR(origin.y, 6.0f, 1e-3f);
    // The view stands at eye height, somewhere above the body's origin at 7.
    EXPECT_GT(origin.z, 7.0f);
    EXPECT_NEAR(axis[0].y, 1.0f, 1e-5f);
}

TEST_F(CameraViewTest, SettingAClientViewTeleportsThePlayerAndRebuildsItsView) {
    // The clip world must exist before the box is placed, as the box is linked into it.
    gameLocal.AddClipWorld(0);
    hxPlayer* first = PlayerAt(0);
    hxPlayer* second = PlayerAt(1);
    const hxClipModel* box =
        PlaceBox(first, hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 64)), CONTENTS_BODY, hxVec3(0, 0, 0));
    gameLocal.localClientNum = 1;

    const hxVec3 place(100.0f, 50.0f, 8.0f);
    const hxMat3 facing = hxAngles(0.0f, 90.0f, 0.0f).ToMat3();
    struct Case {
        int clientNum;
        hxPlayer* moved;
    } cases[] = {{0, first}, {-1, second}, {9, first}, {-7, first}};
    // The player's teleport lifts it a quarter unit off the place.
    const hxVec3 lifted = place + hxVec3(0.0f, 0.0f, 0.25f);
    for (const Case& c : cases) {
        first->physics->PlaceOrigin(hxVec3(0, 0, 0));
        second->physics->PlaceOrigin(hxVec3(0, 0, 0));
        gameLocal.SetClientView(&place, &facing, c.clientNum);
        EXPECT_EQ(c.moved->physics->OriginOf(0), lifted) << c.clientNum;
        EXPECT_NEAR(c.moved->viewAngles.yaw, 90.0f, 1e-3f) << c.clientNum;
        ASSERT_NE(c.moved->renderView, nullptr) << c.clientNum;
        EXPECT_NEAR(c.moved->renderView->viewAxis[0].y, 1.0f, 1e-5f) << c.clientNum;
        EXPECT_NEAR(c.moved->renderView->viewOrigin.x, place.x, 1e-3f) << c.clientNum;
        EXPECT_EQ(gameLocal.currentThinkingEntity, nullptr);
    }
    // The clip model moved with the player, in its clip world.
    EXPECT_EQ(box->origin, lifted);
    // The lower corner is (100 - 8, 50 - 8, 8.25 + 0), widened by the margin.
    EXPECT_EQ(box->absoluteBounds[0], lifted + hxVec3(-8, -8, 0) - CLIP_BOUNDS_MARGIN);
    EXPECT_TRUE(box->IsLinked());
    // The relay source has no player to move.
    second->physics->PlaceOrigin(hxVec3(0, 0, 0));
    gameLocal.SetClientView(&place, &facing, 32);
    EXPECT_EQ(second->physics->OriginOf(0), hxVec3(0, 0, 0));
}

TEST_F(CameraViewTest, ViewCommentsAndTheExitHintReachTheLocalHud) {
    // Without a local player both calls must simply return; the exact event list below starts with
    // the first call made once a HUD is set.
    gameLocal.SetViewComments("nobody to tell");
    gameLocal.ShowExitHint();
    hxPlayer* player = PlayerAt(0);
    hxStateGui hud;
    player->hud = &hud;
    gameLocal.SetViewComments("look left");
    EXPECT_STREQ(hud.StateText("viewcomments"), "look left");
    // Null empties the text and sends the hide event, where a text sends the show event.
    gameLocal.SetViewComments(nullptr);
    EXPECT_STREQ(hud.StateText("viewcomments"), "");
    gameLocal.ShowExitHint();
    EXPECT_EQ(hud.namedEvents, (std::vector<std::string>{"showViewComments", "hideViewComments", "showExit"}));
    // The HUD lives on this test's stack and the player outlasts it, so the pointer is cleared
    // before the HUD goes out of scope.
    player->hud = nullptr;
}

}  // namespace
