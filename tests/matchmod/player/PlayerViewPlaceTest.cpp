// Where the player's eye and cameras go: the dead eye, the third-person orbit and its wall clip,
// and the fading of a client's prediction corrections.
#include "tests/matchmod/player/PlayerFixture.h"

#include "matchmod/YawAxis.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace {

constexpr float DEG = 3.14159265f / 180.0f;

class PlayerViewPlaceTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        player = nullptr;
    }
    void TearDown() override {
        net_predictionErrorDecay.SetInteger(112);
        pm_modelView.SetInteger(0);
        PlayerFixture::TearDown();
    }
    void Place(const std::vector<std::pair<hxVec3, hxVec3>>& boxes = {}) {
        Floor(cmtest::SOLID, boxes);
        player = SpawnPlayer(hxVec3(0, 0, 0.25f));
        ASSERT_NE(player, nullptr);
        // The spawn's render update smoothed once already; a new frame starts clear.
        player->smoothedThisFrame = false;
    }
    hxVec3 Eye() const {
        hxVec3 eye;
        hxMat3 axis;
        player->EyePositionAndAxis(eye, axis);
        return eye;
    }
    hxPlayer* player = nullptr;
};

TEST_F(PlayerViewPlaceTest, ADeadEyeRollsAndLooksUpWhateverThePitch) {
    Place();
    player->viewAngles = hxAngles(70.0f, 30.0f, 0.0f);
    player->health = 0;
    hxVec3 eye;
    hxMat3 axis;
    player->EyePositionAndAxis(eye, axis);
    const hxMat3 expected = hxAngles(-15.0f, 30.0f, 40.0f).ToMat3();
    for (int i = 0; i < 3; i++) EXPECT_NEAR((axis[i] - expected[i]).Length(), 0.0f, 1e-5f) << i;
    EXPECT_EQ(eye, player->EyePoint());
    // Model view 2 keeps the normal eye for the living.
    player->health = 100;
    pm_modelView.SetInteger(2);
    player->PlaceFirstPersonView();
    player->EyePositionAndAxis(eye, axis);
    EXPECT_EQ(player->firstPersonViewOrigin, eye);
}

TEST_F(PlayerViewPlaceTest, ThirdPersonBehindAndBeside) {
    Place();
    const hxVec3 eye = Eye();
    // Behind, looking down 60: the focus is held at 45 below and the camera pitched half of it.
    player->viewAngles = hxAngles(60.0f, 0.0f, 0.0f);
    player->PlaceThirdPersonView(0.0f, 80.0f, 0.0f, false);
    const hxRenderViewParms* view = player->renderView.get();
    ASSERT_NE(view, nullptr);
    EXPECT_NEAR(view->viewOrigin.x, eye.x - 80.0f * std::cos(22.5f * DEG), 1e-3f);
    EXPECT_NEAR(view->viewOrigin.z, eye.z + 8.0f + 80.0f * std::sin(22.5f * DEG), 1e-3f);
    const hxVec3 focus = eye + 512.0f * hxAngles(45.0f, 0.0f, 0.0f).ToForward();
    hxVec3 toFocus = focus - view->viewOrigin;
    toFocus.Normalize();
    EXPECT_NEAR((view->viewAxis[0] - toFocus).Length(), 0.0f, 1e-3f);

    // At 90 the pitch is dropped: the camera stands on the left looking right at a level focus.
    player->PlaceThirdPersonView(90.0f, 80.0f, 0.0f, false);
    EXPECT_NEAR(view->viewOrigin.x, eye.x, 1e-3f);
    EXPECT_NEAR(view->viewOrigin.y, eye.y + 80.0f, 1e-3f);
    EXPECT_NEAR(view->viewOrigin.z, eye.z + 8.0f, 1e-3f);
    EXPECT_NEAR(view->viewAxis[0].y, -1.0f, 0.05f);
    EXPECT_EQ(view->viewId, 0);
}

TEST_F(PlayerViewPlaceTest, AWallBehindStopsTheCameraAndLiftsIt) {
    Place({{hxVec3(-40, -200, 0), hxVec3(-20, 200, 300)}});
    const hxVec3 eye = Eye();
    player->viewAngles = hxAngles(0.0f, 0.0f, 0.0f);
    player->PlaceThirdPersonView(0.0f, 80.0f, 0.0f, true);
    const hxVec3 origin = player->renderView->viewOrigin;
    // The box of 4 stops short of the wall at -20.
    EXPECT_NEAR(origin.x, -16.0f, 0.5f);
    EXPECT_GT(origin.z, eye.z + 8.0f);
    // Without clipping it goes through.
    player->PlaceThirdPersonView(0.0f, 80.0f, 0.0f, false);
    EXPECT_NEAR(player->renderView->viewOrigin.x, eye.x - 80.0f, 1e-3f);
}

TEST_F(PlayerViewPlaceTest, ACorrectionFadesOverTheDecay) {
    Place();
    gameLocal.isClient = true;
    const hxVec3 corrected = player->physicsObj.OriginOf(0);
    const int t = gameLocal.gameTime;
    gameLocal.frameNum = 10;
    player->teleportFrame = 10;
    player->smoothedOrigin = corrected + hxVec3(10, 0, 0);
    player->UpdateErrorSmoothing();
    // The correction's own frame shows the corrected place.
    EXPECT_NEAR((player->smoothedOrigin - corrected).Length(), 0.0f, 1e-4f);
    EXPECT_TRUE(player->smoothedThisFrame);
    struct Case {
        int after;
        float shown;
    } cases[] = {{16, 10.0f * 96.0f / 112.0f}, {56, 5.0f}, {112, 0.0f}, {200, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        player->smoothedThisFrame = false;
        gameLocal.frameNum++;
        gameLocal.gameTime = t + c.after;
        player->UpdateErrorSmoothing();
        EXPECT_NEAR(player->smoothedOrigin.x - corrected.x, c.shown, 1e-3f);
    }
    // The body is drawn at the shown place.
    player->smoothedThisFrame = false;
    gameLocal.frameNum++;
    player->teleportFrame = gameLocal.frameNum;
    gameLocal.gameTime = t + 500;
    player->smoothedOrigin = corrected + hxVec3(10, 0, 0);
    player->UpdateErrorSmoothing();
    player->smoothedThisFrame = false;
    gameLocal.frameNum++;
    gameLocal.gameTime += 16;
    hxVec3 offset;
    hxMat3 axis;
    EXPECT_TRUE(player->VisualOffset(offset, axis));
    EXPECT_NEAR(offset.x, 10.0f * 96.0f / 112.0f, 1e-3f);
}

TEST_F(PlayerViewPlaceTest, ALargeCorrectionSnapsAndNoDecayShowsTheModelOffset) {
    Place();
    gameLocal.isClient = true;
    const hxVec3 corrected = player->physicsObj.OriginOf(0);
    gameLocal.frameNum = 10;
    player->teleportFrame = 10;
    player->smoothedOrigin = corrected + hxVec3(65, 0, 0);
    player->UpdateErrorSmoothing();
    EXPECT_EQ(player->smoothedOrigin, corrected);
    EXPECT_FALSE(player->smoothedThisFrame);   // may run again this frame

    net_predictionErrorDecay.SetInteger(0);
    player->modelOffset = hxVec3(1, 2, 3);
    player->viewAxis = hxAngles(0.0f, 90.0f, 0.0f).ToMat3();
    hxVec3 offset;
    hxMat3 axis;
    EXPECT_TRUE(player->VisualOffset(offset, axis));
    EXPECT_EQ(offset, hxVec3(1, 2, 3));
    EXPECT_EQ(axis[0], player->viewAxis[0]);
    // And the eye starts from the physics origin.
    player->smoothedOrigin = corrected + hxVec3(30, 0, 0);
    EXPECT_NEAR(player->EyePoint().x, corrected.x, 1e-5f);
}

// The drawn body turns by the smoothed yaw of the moment, bit for bit, through repeats and
// changes of it (a zero of either sign included) and a correction in between.
TEST_F(PlayerViewPlaceTest, TheDrawnBodyTurnsByTheSmoothedYawOfTheMoment) {
    Place();
    gameLocal.isClient = true;
    gameLocal.frameNum = 10;
    player->teleportFrame = 10;
    const hxVec3 origin = player->physicsObj.OriginOf(0);
    const struct {
        float yaw;
        hxVec3 error;
    } steps[] = {{30.0f, {4, 0, 0}}, {30.0f, {4, 0, 0}}, {30.0f, {0, -2, 1}}, {-0.0f, {3, 3, 0}},
                 {0.0f, {3, 3, 0}},  {-0.0f, {3, 3, 0}}, {200.5f, {1, 0, 0}}, {30.0f, {1, 0, 0}}};
    for (size_t i = 0; i < std::size(steps); i++) {
        // Smoothed already this frame: the offset reads the smoothing as it stands.
        player->smoothedThisFrame = true;
        player->smoothedAngles = hxAngles(0.0f, steps[i].yaw, 0.0f);
        player->smoothedOrigin = origin + steps[i].error;
        hxVec3 offset;
        hxMat3 axis;
        EXPECT_TRUE(player->VisualOffset(offset, axis));
        const hxMat3 expected = hxYawAxis(steps[i].yaw);
        EXPECT_EQ(std::memcmp(&axis, &expected, sizeof(hxMat3)), 0) << i;
        const hxVec3 e = player->smoothedOrigin - origin;
        const hxVec3 expectedOffset(e * expected[0], e * expected[1], e * expected[2]);
        EXPECT_EQ(std::memcmp(&offset, &expectedOffset, sizeof(hxVec3)), 0) << i;
    }
}

// The eye looks along its angles of the moment, bit for bit, as they repeat and change (a zero
// of either sign, the bob's share) from one call to the next.
TEST_F(PlayerViewPlaceTest, TheEyeLooksAlongItsAnglesOfTheMoment) {
    Place();
    const struct {
        hxAngles view;
        hxAngles bob;
    } steps[] = {{{10.0f, 30.0f, 0.0f}, {}},     {{10.0f, 30.0f, 0.0f}, {}},        {{10.0f, 30.0f, -0.0f}, {-0.0f, -0.0f, -0.0f}},
                 {{10.0f, 30.0f, 0.0f}, {}},     {{10.0f, 30.0f, 0.0f}, {0.5f, 0.0f, 0.25f}},
                 {{-0.0f, 90.0f, 0.0f}, {-0.0f, 0.0f, 0.0f}},     {{0.0f, 90.0f, 0.0f}, {}},         {{10.0f, 30.0f, 0.0f}, {}}};
    for (size_t i = 0; i < std::size(steps); i++) {
        player->viewAngles = steps[i].view;
        player->viewBobAngles = steps[i].bob;
        hxVec3 eye;
        hxMat3 axis;
        player->EyePositionAndAxis(eye, axis);
        hxVec3 shakeOrigin;
        hxAngles shakeAngles;
        player->playerView.ShakeView(shakeOrigin, shakeAngles, player->physicsObj.WorldBoundsOf());
        const hxAngles angles = steps[i].view + steps[i].bob + shakeAngles + player->playerView.KickAngles();
        const hxMat3 expected = angles.ToMat3() * player->physicsObj.GravityAxis();
        EXPECT_EQ(std::memcmp(&axis, &expected, sizeof(hxMat3)), 0) << i;
    }
}

TEST_F(PlayerViewPlaceTest, OffAClientTheOffsetIsTheModelOffset) {
    Place();
    player->modelOffset = hxVec3(0, 0, 5);
    player->smoothedOrigin = player->physicsObj.OriginOf(0) + hxVec3(10, 0, 0);
    hxVec3 offset;
    hxMat3 axis;
    EXPECT_TRUE(player->VisualOffset(offset, axis));
    EXPECT_EQ(offset, hxVec3(0, 0, 5));
}

// A server fades no correction: after a short relocation its view angles stay the command's, not
// faded back toward where the player looked before.
TEST_F(PlayerViewPlaceTest, OffAClientARelocationBendsNoViewAngles) {
    Place();
    ASSERT_FALSE(gameLocal.isClient);
    const hxAngles looking(0.0f, 90.0f, 0.0f);
    player->viewAngles = looking;
    player->smoothedAngles = hxAngles(0.0f, 70.0f, 0.0f);
    player->smoothedOrigin = player->physicsObj.OriginOf(0) + hxVec3(10, 0, 0);
    gameLocal.frameNum = 10;
    player->teleportFrame = 10;
    for (int frame = 0; frame < 3; frame++) {
        SCOPED_TRACE(frame);
        player->smoothedThisFrame = false;
        player->UpdateErrorSmoothing();
        EXPECT_FLOAT_EQ(player->viewAngles.yaw, looking.yaw);
        gameLocal.frameNum++;
        gameLocal.gameTime += 16;
    }
}

}  // namespace

namespace {

// A ragdoll is drawn at its figure's base, not at the standing body's model offset.
TEST_F(PlayerViewPlaceTest, ARagdollIsDrawnAtItsFiguresBase) {
    Place();
    net_predictionErrorDecay.SetInteger(0);
    player->modelOffset = hxVec3(1, 2, 3);
    player->viewAxis = hxAngles(0.0f, 90.0f, 0.0f).ToMat3();
    hxAF* figure = player->GetAF();
    hxVec3 baseOffset;
    hxMat3 baseAxis;
    figure->GetBaseOffsetAndAxis(baseOffset, baseAxis);
    figure->SetActive(true);
    hxVec3 offset;
    hxMat3 axis;
    EXPECT_TRUE(player->VisualOffset(offset, axis));
    figure->SetActive(false);
    EXPECT_EQ(offset, baseOffset);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(axis[row], baseAxis[row]) << row;
    // Standing again, the model offset holds.
    EXPECT_TRUE(player->VisualOffset(offset, axis));
    EXPECT_EQ(offset, hxVec3(1, 2, 3));
}

}  // namespace
