// What takes over or colours the player's view: a scripted influence, a camera that holds the
// view and moves the player's sound to it, the weapon's zoom, the wobbling field of view, the
// views the player's own shadow stays out of, the end of the hearing loss, and the script's eye
// position.
#include "matchmod/script/Event.h"
#include "sound/SoundSystem.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/RenderDecls.h"

#include <string>
#include <vector>

namespace {

class PlayerCameraTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        player = SpawnPlayer(hxVec3(0, 0, 0.25f));
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override {
        g_fov.SetInteger(90);
        g_skipPlayerShadowsMP.SetBool(false);
        g_showPlayerShadow.SetBool(false);
        pm_thirdPerson.SetBool(false);
        gameLocal.localClientNum = 0;
        player->weapon = nullptr;
        PlayerFixture::TearDown();
    }
    hxPlayer* player = nullptr;
};

TEST_F(PlayerCameraTest, AnInfluenceKeepsItsEntityOnlyWithARadius) {
    materials.Define("textures/influence/haze", "{ }");
    hxEntity* source = Spawn<hxEntity>({{"name", "haze"}});
    struct Case {
        const char* material;
        float radius;
        bool material_found;
        bool entity_kept;
    } cases[] = {
        {"textures/influence/haze", 64.0f, true, true},
        {"textures/influence/haze", 0.0f, true, false},
        {"", -5.0f, false, false},
        {"", 10.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.material << " " << c.radius);
        // Each call starts afresh: nothing of a stronger influence before it stays.
        player->SetInfluence("textures/influence/haze", "", 100.0f, source);
        player->SetInfluence(c.material, "", c.radius, source);
        EXPECT_EQ(player->influenceMaterial != nullptr, c.material_found);
        EXPECT_EQ(player->influenceEntity.GetEntity(), c.entity_kept ? source : nullptr);
        EXPECT_FLOAT_EQ(player->influenceRadius, c.radius);
        EXPECT_EQ(player->influenceSkin, nullptr);
    }
}

// An influence with a skin starts the skin's time on the actor's head entity outside a match.
TEST_F(PlayerCameraTest, AnInfluenceSkinStartsItsTimeOnTheHead) {
    hxDeclManager* saved = declManager;
    hxRenderDeclManager skins(saved);
    declManager = &skins;
    hxEntity* head = Spawn<hxEntity>({{"name", "player_head"}});
    ASSERT_NE(head, nullptr);
    player->head = hxEntityHandle(head);
    constexpr int TIME_OFFSET = 4;
    const struct {
        const char* skin;
        float offset;
    } cases[] = {{"", 7.0f}, {"skins/influence/burn", -4.25f}};
    gameLocal.gameTime = 4250;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skin);
        head->renderEntity.shaderParms[TIME_OFFSET] = 7.0f;
        player->SetInfluence("", c.skin, 0.0f, nullptr);
        EXPECT_EQ(player->influenceSkin != nullptr, c.skin[0] != '\0');
        EXPECT_FLOAT_EQ(head->renderEntity.shaderParms[TIME_OFFSET], c.offset);
    }
    // Nothing keeps a skin of the manager that goes.
    player->SetInfluence("", "", 0.0f, nullptr);
    player->head = hxEntityHandle();
    declManager = saved;
}

TEST_F(PlayerCameraTest, ACameraStopsTheAttackAndHidesThePlayerUntilItGoes) {
    wzWeapon weapon;
    weapon.SetAttackHeld();
    player->weapon = &weapon;
    hxEntity* camera = Spawn<hxEntity>({{"name", "shot"}, {"origin", "64 0 96"}});
    player->movementFlags = PLAYER_MOVEMENT_ATTACK_HELD | PLAYER_MOVEMENT_WEAPON_FIRED | PLAYER_MOVEMENT_FORWARD;
    player->stateFlags = PLAYER_STATE_RELOADING | PLAYER_STATE_ON_GROUND;

    player->SetCameraViewEntity(camera);
    EXPECT_EQ(player->cameraViewEntity.GetEntity(), camera);
    EXPECT_EQ(player->movementFlags, PLAYER_MOVEMENT_FORWARD);
    EXPECT_EQ(player->stateFlags, PLAYER_STATE_ON_GROUND);
    EXPECT_EQ(weapon.flagsA & WFA_ATTACK_HELD, 0);
    EXPECT_TRUE(player->HasFlag(EF_HIDDEN));
    // The view holds whatever the command says while the camera has it.
    player->viewAngles = hxAngles(0, 30, 0);
    player->usercmd.angles[1] = 16384;
    player->UpdateViewAngles();
    EXPECT_EQ(player->viewAngles, hxAngles(0, 30, 0));

    player->SetCameraViewEntity(nullptr);
    EXPECT_EQ(player->cameraViewEntity.GetEntity(), nullptr);
    EXPECT_FALSE(player->HasFlag(EF_HIDDEN));

    // A spectator stays out of sight when the camera goes.
    player->spectating = true;
    player->SetCameraViewEntity(camera);
    player->SetCameraViewEntity(nullptr);
    EXPECT_TRUE(player->HasFlag(EF_HIDDEN));
}

TEST_F(PlayerCameraTest, ThePlayerIsHeardAtTheCameraThatHasItsView) {
    player->physicsObj.PlaceOrigin(hxVec3(10, 20, 0.25f));
    hxEntity* camera = Spawn<hxEntity>({{"name", "shot"}, {"origin", "300 -40 120"}, {"angle", "90"}});
    hxVec3 origin;
    hxMat3 axis;
    // Without a camera: the entity's own offset, the middle of its box.
    ASSERT_TRUE(player->SoundOffsetTransform(origin, axis));
    EXPECT_EQ(origin, hxVec3(0, 0, 38.5f));

    player->SetCameraViewEntity(camera);
    ASSERT_TRUE(player->SoundOffsetTransform(origin, axis));
    const hxRenderViewParms* view = camera->CameraViewOf();
    EXPECT_EQ(axis, view->viewAxis);
    // Where the sound update puts it: the physics origin plus the offset through the axis.
    const hxVec3 heard = player->physicsObj.OriginOf() + origin * axis;
    EXPECT_NEAR(heard.x, 300.0f, 1e-3f);
    EXPECT_NEAR(heard.y, -40.0f, 1e-3f);
    EXPECT_NEAR(heard.z, 120.0f, 1e-3f);
    player->SetCameraViewEntity(nullptr);
}

TEST_F(PlayerCameraTest, OutsideASeatTheMasterFrameIsTheBindMasters) {
    hxVec3 origin(1, 2, 3);
    hxMat3 axis = hxMat3::ZERO;
    EXPECT_FALSE(player->MasterFrame(origin, axis));
    EXPECT_EQ(origin, hxVec3(0, 0, 0));
    EXPECT_EQ(axis, hxMat3::IDENTITY);
}

TEST_F(PlayerCameraTest, AZoomedWeaponGivesItsFieldOfView) {
    wzWeapon weapon;
    weapon.zoomFov = 30.0f;
    struct Case {
        const char* what;
        bool armed;
        bool zoomed;
        bool honour;
        float zoom;
        float expected;
    } cases[] = {
        {"zoomed", true, true, true, 30.0f, 30.0f},
        {"zoom not honoured", true, true, false, 30.0f, 90.0f},
        {"not zoomed", true, false, true, 30.0f, 90.0f},
        {"no weapon", false, true, true, 30.0f, 90.0f},
        {"below the least", true, true, true, 0.25f, 1.0f},
        {"above the most", true, true, true, 200.0f, 179.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        weapon.zoomFov = c.zoom;
        player->weapon = c.armed ? &weapon : nullptr;
        player->zoomed = c.zoomed;
        EXPECT_FLOAT_EQ(player->CalcFov(c.honour), c.expected);
    }
    // A zoom ease still running wins over the weapon's value.
    player->weapon = &weapon;
    player->zoomed = true;
    player->zoomFov.Init(float(gameLocal.gameTime), 100.0f, 90.0f, 40.0f);
    EXPECT_FLOAT_EQ(player->CalcFov(true), 90.0f);
    player->zoomed = false;
}

TEST_F(PlayerCameraTest, TheWobblingFieldOfViewEndsAfterItsSeconds) {
    player->StartFxFov(0.5f);
    EXPECT_TRUE(player->fxFov);
    gameLocal.gameTime += 400;
    hxEvent::ServiceEvents();
    EXPECT_TRUE(player->fxFov);
    gameLocal.gameTime += 200;
    hxEvent::ServiceEvents();
    EXPECT_FALSE(player->fxFov);
}

TEST_F(PlayerCameraTest, TheHearingLossFadesBackThenEnds) {
    hxRecordingSoundSystem sound;
    hxSoundSystem* saved = soundSystem;
    soundSystem = &sound;
    player->thirdFlags = PLAYER_THIRD_HEARING_LOSS | PLAYER_THIRD_NO_FALL_DAMAGE;
    ASSERT_TRUE(player->ProcessEvent(&EV_FinishHearingLoss, 1.5f));
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"fade 1 0 0 1.5"}));
    // Still on while the sounds come back.
    gameLocal.gameTime += 1400;
    hxEvent::ServiceEvents();
    EXPECT_EQ(player->thirdFlags, PLAYER_THIRD_HEARING_LOSS | PLAYER_THIRD_NO_FALL_DAMAGE);
    gameLocal.gameTime += 200;
    hxEvent::ServiceEvents();
    EXPECT_EQ(player->thirdFlags, PLAYER_THIRD_NO_FALL_DAMAGE);
    // The end itself fades nothing more.
    EXPECT_EQ(sound.calls.size(), 1u);
    soundSystem = saved;
}

TEST_F(PlayerCameraTest, TheViewsThePlayersShadowStaysOutOf) {
    hxRenderEntityParms extra;
    struct Case {
        const char* what;
        bool multiplayer;
        bool skipInMatch;
        bool showShadow;
        bool thirdPerson;
        int expected;   // with entity number 3 and local client 5
    } cases[] = {
        {"single player", false, false, false, false, 4},
        {"single player showing its shadow", false, false, true, false, 0},
        {"single player in third person", false, false, false, true, 0},
        {"match", true, false, false, false, 0},
        {"match skipping shadows", true, true, false, false, 6},
        {"match skipping shadows, shown", true, true, true, true, 6},
    };
    hxPlayer* third = SpawnPlayer(hxVec3(100, 0, 0.25f), 3);
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(third->entityNumber, 3);
    // The player's own view (entity number + 1) never draws its body, which stands about the eye.
    EXPECT_EQ(third->renderEntity.viewSelectors[0], 4);
    gameLocal.localClientNum = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.isMultiplayer = c.multiplayer;
        g_skipPlayerShadowsMP.SetBool(c.skipInMatch);
        g_showPlayerShadow.SetBool(c.showShadow);
        pm_thirdPerson.SetBool(c.thirdPerson);
        third->renderEntity.viewSelectors[1] = -7;
        extra.viewSelectors[1] = -7;
        // The spawn hid the body in the player's own view; the shadow's suppression leaves that be.
        const int hidden = third->renderEntity.viewSelectors[0];
        third->UpdateShadowSuppression(&extra);
        EXPECT_EQ(third->renderEntity.viewSelectors[1], c.expected);
        EXPECT_EQ(extra.viewSelectors[1], c.expected);
        EXPECT_EQ(third->renderEntity.viewSelectors[0], hidden);
    }
    third->UpdateShadowSuppression(nullptr);
    delete third;
}

TEST_F(PlayerCameraTest, ScriptsReadTheEyePosition) {
    const hxEventDef* event = hxEventDef::FindEvent("getViewPos");
    ASSERT_NE(event, nullptr);
    gameLocal.program.BeginCompile();
    player->physicsObj.PlaceOrigin(hxVec3(40, -8, 0.25f));
    player->eyeHeight = 68.0f;
    player->viewAngles = hxAngles(0, 90, 0);
    ASSERT_TRUE(player->ProcessEvent(event));
    hxVec3 expected;
    hxMat3 axis;
    player->EyePositionAndAxis(expected, axis);
    const hxVarDef* ret = gameLocal.program.ReturnValueDef();
    ASSERT_NE(ret, nullptr);
    EXPECT_EQ(hxVec3(ret->ReadFloat(0), ret->ReadFloat(1), ret->ReadFloat(2)), expected);
    EXPECT_GT(expected.z, 60.0f);
}

}  // namespace
