// The camera entities: the abstract base, the view camera's switch and field-of-view blend and
// its attachments as handles, the single portal sky, and the animated camera's frames across
// cuts, cycles, the stop with its targets and waiting thread, and the cycle of no length.
#include "matchmod/mapents/Camera.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/mapents/CameraFiles.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/EngineRecorders.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

class CameraTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        gameLocal.spawnArgs.Set("spawn_entnum", "0");
        player = Spawn<hxPlayer>();
        gameLocal.numClients = 1;
        gameLocal.localClientNum = 0;
        gameLocal.frameMsec = 16;
        gameLocal.ticRate = 60;
        savedRender = renderSystem;
        renderSystem = &render;
        TestFileSystem().Put("cams/path.md5camera", CameraFile(30, 24, {10}));
    }
    void TearDown() override {
        renderSystem = savedRender;
        decls.cameraDefs.clear();
        g_debugCinematic.SetInteger(0);
        g_showcamerainfo.SetInteger(0);
        EntityFixture::TearDown();
    }
    // A definition of that name from the text, found by the cameras.
    hxDeclCameraDef* Define(const char* name, const std::string& text) {
        defs.push_back(std::make_unique<ParsedDef>());
        EXPECT_TRUE(defs.back()->Parse(text));
        decls.cameraDefs[name] = &defs.back()->def;
        return &defs.back()->def;
    }
    static const hxEventDef* Ev(const char* name) { return hxEventDef::FindEvent(name); }
    static float Fov(hxCameraView* camera) {
        camera->ProcessEvent(Ev("getFOV"));
        return ReturnedFloat();
    }

    hxPlayer* player = nullptr;
    hxRecordingRenderSystem render;
    std::vector<std::unique_ptr<ParsedDef>> defs;

private:
    hxRenderSystem* savedRender = nullptr;
};

TEST_F(CameraTest, TheBaseCannotBeMadeAndAViewCameraTargetsItself) {
    EXPECT_THROW(hxClass::CreateInstanceByName("hxCamera"), hxException);
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(), "Cannot instanciate abstract class hxCamera.");

    hxCameraView* named = Spawn<hxCameraView>({{"name", "cam1"}});
    EXPECT_STREQ(named->spawnArgs.GetString("cameraTarget"), "cam1");
    // The target is looked up by the posted event, once the map's entities exist.
    hxEvent::ServiceEvents();
    EXPECT_EQ(named->cameraTarget.GetEntity(), named);
}

TEST_F(CameraTest, ActivationSwitchesOnlyWithTrigger) {
    hxCameraView* fixed = Spawn<hxCameraView>({{"name", "fixed"}});
    fixed->ProcessEvent(&EV_Activate, static_cast<const hxEntity*>(nullptr));
    EXPECT_EQ(gameLocal.GetCamera(), nullptr);

    g_debugCinematic.SetInteger(1);
    gameLocal.frameNum = 7;
    hxCameraView* toggled = Spawn<hxCameraView>({{"name", "toggled"}, {"trigger", "1"}});
    toggled->ProcessEvent(&EV_Activate, static_cast<const hxEntity*>(nullptr));
    EXPECT_EQ(gameLocal.GetCamera(), toggled);
    toggled->ProcessEvent(&EV_Activate, static_cast<const hxEntity*>(nullptr));
    EXPECT_EQ(gameLocal.GetCamera(), nullptr);
    EXPECT_NE(TestCommon().printed.find("7: 'toggled' start\n7: 'toggled' stop\n"), std::string::npos);

    // Stop clears whatever camera is current.
    gameLocal.SetCamera(fixed);
    toggled->Stop();
    EXPECT_EQ(gameLocal.GetCamera(), nullptr);
}

TEST_F(CameraTest, FieldOfViewBlendsOverTime) {
    hxCameraView* camera = Spawn<hxCameraView>({{"name", "c"}, {"fov", "75"}});
    EXPECT_FLOAT_EQ(Fov(camera), 75.0f);
    gameLocal.gameTime = 5000;
    camera->ProcessEvent(Ev("blendFOV"), 90.0f, 30.0f, 2.0f);
    const struct {
        int at;
        float fov;
    } blend[] = {{5000, 90.0f}, {6000, 60.0f}, {7000, 30.0f}, {9000, 30.0f}};
    for (const auto& b : blend) {
        gameLocal.gameTime = b.at;
        EXPECT_FLOAT_EQ(Fov(camera), b.fov) << b.at;
    }
    gameLocal.gameTime = 10000;
    camera->ProcessEvent(Ev("blendFOV"), 50.0f, 20.0f, 0.0f);
    EXPECT_FLOAT_EQ(Fov(camera), 50.0f);
    gameLocal.gameTime = 10001;
    EXPECT_FLOAT_EQ(Fov(camera), 20.0f);
    camera->ProcessEvent(Ev("setFOV"), 40.0f);
    EXPECT_FLOAT_EQ(Fov(camera), 40.0f);
}

TEST_F(CameraTest, AttachmentsAreResolvedAtUseAndARemovedOneFallsBack) {
    hxStaticEntity* carrier = Thing({{"name", "carrier"}, {"origin", "100 0 0"}});
    hxStaticEntity* target = Thing({{"name", "target"}, {"origin", "100 50 0"}});
    hxCameraView* camera = Spawn<hxCameraView>(
        {{"name", "c"}, {"origin", "0 0 10"}, {"attachedTo", "carrier"}, {"attachedView", "target"}});
    hxEvent::ServiceEvents();
    hxRenderViewParms view;
    camera->GetViewParms(&view);
    EXPECT_EQ(view.viewOrigin, hxVec3(100, 0, 0));
    EXPECT_NEAR(view.viewAxis[0].y, 1.0f, 1e-5f);

    delete target;
    camera->GetViewParms(&view);
    EXPECT_EQ(view.viewAxis, carrier->physics->AxisOf(0));
    delete carrier;
    camera->GetViewParms(&view);
    EXPECT_EQ(view.viewOrigin, hxVec3(0, 0, 10));
    camera->GetViewParms(nullptr);
}

TEST_F(CameraTest, OnlyOnePortalSky) {
    wzCameraPortalSky* sky = Spawn<wzCameraPortalSky>({{"name", "sky1"}, {"origin", "5 6 7"}});
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(gameLocal.portalSkyEntity, sky);
    hxRenderViewParms view;
    view.viewAxis = hxMat3(0, 1, 0, -1, 0, 0, 0, 0, 1);
    sky->GetViewParms(&view);
    EXPECT_EQ(view.viewId, -1);
    EXPECT_EQ(view.viewOrigin, hxVec3(5, 6, 7));
    EXPECT_EQ(view.viewAxis, hxMat3(0, 1, 0, -1, 0, 0, 0, 0, 1));
    EXPECT_EQ(Spawn<wzCameraPortalSky>({{"name", "sky2"}}), nullptr);
    EXPECT_EQ(TestCommon().errors.back(), "Only one portal sky camera allowed");
}

TEST_F(CameraTest, TheAnimatedCameraSkipsCutsAndCountsOnlyShownFrames) {
    Define("path", "{ anim path1 cams/path }");
    hxCameraAnim* camera = Spawn<hxCameraAnim>({{"name", "anim"}, {"camera", "path"}});
    ASSERT_NE(camera->cameraDef, nullptr);
    camera->Start();
    EXPECT_EQ(gameLocal.GetCamera(), camera);
    ASSERT_FALSE(render.calls.empty());
    EXPECT_EQ(render.calls.front(), "track 0 24 anim");

    // Raw frame 10 at 24 frames a second is 10 * 1000 / 24 ms in; the cut at 10 shows 11.
    g_showcamerainfo.SetInteger(1);
    gameLocal.gameTime = 417;
    hxRenderViewParms view;
    camera->GetViewParms(&view);
    EXPECT_EQ(camera->lastFrame, 11);
    EXPECT_NEAR(view.viewOrigin.x, 110.0f, 0.1f);
    EXPECT_NEAR(view.viewOrigin.y, 22.0f, 0.1f);
    EXPECT_NE(TestCommon().printed.find("Frame: ^7" "11/29"), std::string::npos);
    EXPECT_EQ(render.calls.back(), "track 1 10");

    // Halfway between raw frames 0 and 1 blends frames 0 and 1.
    gameLocal.gameTime = 21;
    camera->lastFrame = -1;
    camera->GetViewParms(&view);
    EXPECT_NEAR(view.viewOrigin.x, 5.0f, 0.1f);
}

TEST_F(CameraTest, TwoCyclesThenTheStopFiresTargetsAndWakesNoOneTwice) {
    Define("path", "{ anim path1 cams/path { frame 1 trigger marker } }");
    hxStaticEntity* marker = Thing({{"name", "marker"}});
    (void)marker;
    hxCameraAnim* camera =
        Spawn<hxCameraAnim>({{"name", "anim"}, {"camera", "path"}, {"cycle", "2"}, {"target", "marker"}});
    hxEvent::ServiceEvents();
    g_debugCinematic.SetInteger(1);
    gameLocal.gameTime = 1000;
    camera->ProcessEvent(Ev("start"));
    EXPECT_EQ(camera->cycle, 2);
    camera->ProcessEvent(Ev("isActive"));
    EXPECT_EQ(ReturnedFloat(), 1.0f);

    // A cycle is (30 - 1) * 1000 / 24 = 1208 ms; the view reaches the last frame at raw frame
    // 28 (1167 ms into a cycle), so the second cycle ends at 1000 + 1208 + 1167.
    hxRenderViewParms view;
    int stoppedAt = 0;
    for (int t = 1000; t <= 5000 && stoppedAt == 0; t += 16) {
        gameLocal.gameTime = t;
        camera->GetViewParms(&view);
        camera->FrameUpdate();
        if (gameLocal.GetCamera() == nullptr) stoppedAt = t;
    }
    EXPECT_GE(stoppedAt, 1000 + 1208 + 1167);
    EXPECT_LE(stoppedAt, 1000 + 1208 + 1167 + 16);
    EXPECT_EQ(camera->thinkFlags & TH_THINK, 0u);
    EXPECT_NE(std::find(render.calls.begin(), render.calls.end(), "track 2 24"), render.calls.end());
    EXPECT_NE(TestCommon().printed.find("'anim' stop\n"), std::string::npos);
    camera->ProcessEvent(Ev("isActive"));
    EXPECT_EQ(ReturnedFloat(), 0.0f);
}

// A dedicated server has no local player: the game keeps no current camera, but the cinematic
// still plays its cycles on its think, answers as active, prints and fires its targets.
TEST_F(CameraTest, WithoutALocalPlayerTheCameraStillRunsItsCourse) {
    gameLocal.localClientNum = -1;
    ASSERT_EQ(gameLocal.GetLocalPlayer(), nullptr);
    Define("path", "{ anim path1 cams/path }");
    hxCameraAnim* next = Spawn<hxCameraAnim>({{"name", "next"}, {"camera", "path"}});
    hxCameraAnim* camera =
        Spawn<hxCameraAnim>({{"name", "anim"}, {"camera", "path"}, {"cycle", "2"}, {"target", "next"}});
    hxEvent::ServiceEvents();
    g_debugCinematic.SetInteger(1);
    gameLocal.gameTime = 1000;
    camera->ProcessEvent(Ev("start"));
    EXPECT_EQ(gameLocal.GetCamera(), nullptr);
    EXPECT_TRUE(camera->IsPlaying());
    camera->ProcessEvent(Ev("isActive"));
    EXPECT_EQ(ReturnedFloat(), 1.0f);
    camera->ProcessEvent(Ev("<script_setcallback>"));
    EXPECT_EQ(ReturnedFloat(), 1.0f);
    EXPECT_NE(TestCommon().printed.find("'anim' start\n"), std::string::npos);

    // No view is built: the think alone ends each cycle, past raw frame N + K - 2 = 29, that is
    // 1250 ms into a cycle; the second cycle starts 1208 ms after the first.
    int stoppedAt = 0;
    for (int t = 1000; t <= 6000 && stoppedAt == 0; t += 16) {
        gameLocal.gameTime = t;
        camera->FrameUpdate();
        if ((camera->thinkFlags & TH_THINK) == 0) stoppedAt = t;
    }
    EXPECT_GE(stoppedAt, 1000 + 1208 + 1250);
    EXPECT_LE(stoppedAt, 1000 + 1208 + 1250 + 16);
    EXPECT_FALSE(camera->IsPlaying());
    EXPECT_NE(TestCommon().printed.find("'anim' stop\n"), std::string::npos);
    // The target was activated: the idle camera it names started.
    EXPECT_TRUE(next->IsPlaying());
    EXPECT_NE(TestCommon().printed.find("'next' start\n"), std::string::npos);
    // A stopped camera stops nothing again.
    const size_t printed = TestCommon().printed.size();
    camera->Stop();
    EXPECT_EQ(TestCommon().printed.size(), printed);
    camera->ProcessEvent(Ev("<script_setcallback>"));
    EXPECT_EQ(ReturnedFloat(), 0.0f);
}

TEST_F(CameraTest, ACycleOfNoLengthStopsAndOneFrameShowsForEver) {
    // Two frames, one cut and 2000 frames a second: (2 - 1) * 1000 / 2000 rounds to 0 ms.
    TestFileSystem().Put("cams/blink.md5camera", CameraFile(2, 2000, {1}));
    Define("blink", "{ anim blink1 cams/blink }");
    hxCameraAnim* blink = Spawn<hxCameraAnim>({{"name", "blink"}, {"camera", "blink"}, {"cycle", "-1"}});
    blink->Start();
    gameLocal.gameTime = 50;
    hxRenderViewParms view;
    blink->GetViewParms(&view);
    EXPECT_EQ(gameLocal.GetCamera(), nullptr);

    TestFileSystem().Put("cams/still.md5camera", CameraFile(1, 24, {}));
    Define("still", "{ anim still1 cams/still }");
    hxCameraAnim* still = Spawn<hxCameraAnim>({{"name", "still"}, {"camera", "still"}});
    still->Start();
    for (int t = 0; t < 100000; t += 9999) {
        gameLocal.gameTime = t;
        still->GetViewParms(&view);
        still->FrameUpdate();
    }
    EXPECT_EQ(gameLocal.GetCamera(), still);
    EXPECT_EQ(view.viewOrigin, hxVec3(0, 0, 64));

    // A looping path far behind the game time catches up at once and keeps looping.
    Define("path", "{ anim path1 cams/path }");
    hxCameraAnim* loop = Spawn<hxCameraAnim>({{"name", "loop"}, {"camera", "path"}, {"cycle", "-1"}});
    loop->Start();
    gameLocal.gameTime += 2000000000;
    loop->GetViewParms(&view);
    EXPECT_EQ(gameLocal.GetCamera(), loop);
    EXPECT_LT(gameLocal.gameTime - loop->cycleStartTime, 2 * 1208);

    // No definition: a warning for each view, and the view left alone.
    hxCameraAnim* lost = Spawn<hxCameraAnim>({{"name", "lost"}, {"camera", "nothing"}});
    view.viewOrigin = hxVec3(1, 2, 3);
    lost->GetViewParms(&view);
    EXPECT_EQ(view.viewOrigin, hxVec3(1, 2, 3));
    EXPECT_EQ(TestCommon().warnings.back(), "Invalid cameraDef in GetViewParms");
}

TEST_F(CameraTest, OldOriginOffsetsThePathAndActivateToggles) {
    Define("path", "{ anim path1 cams/path }");
    hxCameraAnim* moved =
        Spawn<hxCameraAnim>({{"name", "m"}, {"camera", "path"}, {"origin", "10 20 30"}, {"old_origin", "0 0 30"}});
    EXPECT_EQ(moved->offset, hxVec3(10, 20, 0));
    hxCameraAnim* plain = Spawn<hxCameraAnim>({{"name", "p"}, {"camera", "path"}, {"origin", "10 20 30"}});
    EXPECT_EQ(plain->offset, hxVec3(0, 0, 0));
    EXPECT_TRUE(plain->cinematic);

    plain->ProcessEvent(&EV_Activate, static_cast<const hxEntity*>(player));
    EXPECT_EQ(gameLocal.GetCamera(), plain);
    EXPECT_EQ(plain->activator.GetEntity(), player);
    plain->ProcessEvent(&EV_Activate, static_cast<const hxEntity*>(nullptr));
    EXPECT_EQ(gameLocal.GetCamera(), nullptr);

    moved->Start();
    delete moved;
    EXPECT_EQ(gameLocal.GetCamera(), nullptr);
}

}  // namespace
