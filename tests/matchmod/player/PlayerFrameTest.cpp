// The player's frame from its client's command: the relay viewer's record, the held-button mask,
// the impulse on a flipped sequence bit, the view at influence levels 2 and 3, the pitch limits
// with and without noclip, a dead player's view, and the HUD's projectile statistic.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/AFFigures.h"

#include <cmath>
#include <string>

namespace {

constexpr int BUTTON_ATTACK = 0x01;
constexpr int BUTTON_RUN = 0x02;

int16_t Steps(float degrees) { return int16_t(std::lround(degrees * 65536.0f / 360.0f)); }

class PlayerFrameTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        gameLocal.frameUserCmds = cmds;
        savedLocal = gameLocal.localClientNum;
    }
    void TearDown() override {
        gameLocal.frameUserCmds = nullptr;
        gameLocal.localClientNum = savedLocal;
        pm_minviewpitch.SetFloat(-89.0f);
        pm_maxviewpitch.SetFloat(89.0f);
        PlayerFixture::TearDown();
    }
    void Step(hxPlayer* player) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MSEC;
        gameLocal.frameNum++;
        player->FrameUpdate();
    }

    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
    int savedLocal = -1;
};

}  // namespace

TEST_F(PlayerFrameTest, EachPlayerReadsItsOwnRecordAndTheRelayViewerTheLast) {
    hxPlayer* viewer = SpawnPlayer(hxVec3(0, 0, 1), NO_ENTITY_NUM);
    hxPlayer* client = SpawnPlayer(hxVec3(200, 0, 1), 3);
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(client, nullptr);
    cmds[3].forwardmove = 33;
    cmds[MAX_CLIENTS].forwardmove = 55;
    cmds[MAX_CLIENTS - 1].forwardmove = 77;
    Step(viewer);
    Step(client);
    EXPECT_EQ(viewer->usercmd.forwardmove, 55);
    EXPECT_EQ(client->usercmd.forwardmove, 33);
    delete viewer;
    delete client;
}

TEST_F(PlayerFrameTest, AButtonInTheHeldMaskCountsOnlyAfterItsRelease) {
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    player->buttonMask = BUTTON_ATTACK;
    struct Frame {
        int buttons;
        int seen;
        int maskAfter;
    };
    const Frame frames[] = {
        {BUTTON_ATTACK | BUTTON_RUN, BUTTON_RUN, BUTTON_ATTACK},   // still held: kept out
        {BUTTON_ATTACK, 0, BUTTON_ATTACK},
        {0, 0, 0},                                                 // released once
        {BUTTON_ATTACK, BUTTON_ATTACK, 0},                         // and counts again
    };
    for (const Frame& f : frames) {
        cmds[0].buttons = uint16_t(f.buttons);
        Step(player);
        EXPECT_EQ(player->usercmd.buttons, f.seen) << "buttons " << f.buttons;
        EXPECT_EQ(player->buttonMask, f.maskAfter) << "buttons " << f.buttons;
    }
    delete player;
}

TEST_F(PlayerFrameTest, AFlippedSequenceBitPerformsTheImpulseOnce) {
    decls.DefineEntity("weapon_test", {});
    hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "0"}, {"def_weapon0", "weapon_test"}, {"def_weapon2", "weapon_test"}, {"def_weapon4", "weapon_test"}});
    ASSERT_NE(player, nullptr);
    player->inventory.weapons = (1 << 2) | (1 << 4);
    player->idealWeapon = 0;
    cmds[0].impulse = 2;
    cmds[0].flags = 1;
    Step(player);
    EXPECT_EQ(player->idealWeapon, 2);
    // The same bit again is the same impulse: not run twice.
    player->idealWeapon = 0;
    Step(player);
    EXPECT_EQ(player->idealWeapon, 0);
    cmds[0].impulse = 4;
    cmds[0].flags = 0;
    Step(player);
    EXPECT_EQ(player->idealWeapon, 4);
    delete player;
}

TEST_F(PlayerFrameTest, InfluenceFreezesTheViewAtTwoAndSlowsItsTurnAtThree) {
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    Step(player);
    ASSERT_FLOAT_EQ(player->viewAngles.yaw, 0.0f);

    player->influenceLevel = 2;
    cmds[0].angles[1] = Steps(90.0f);
    for (int i = 0; i < 10; i++) Step(player);
    EXPECT_FLOAT_EQ(player->viewAngles.yaw, 0.0f);
    // The delta follows the command, so the view does not jump when the influence ends.
    EXPECT_NEAR(player->deltaViewAngles.yaw + 90.0f, 0.0f, 1e-3f);

    // At level 3 the view turns at most a degree a frame: a jump of the mouse gives one degree,
    // and a mouse turning two degrees a frame for 90 frames turns the view 90 degrees.
    player->influenceLevel = 3;
    cmds[0].angles[1] = Steps(0.0f);
    player->deltaViewAngles.yaw = 0.0f;
    Step(player);
    ASSERT_NEAR(player->viewAngles.yaw, 0.0f, 1e-3f);
    cmds[0].angles[1] = Steps(30.0f);
    Step(player);
    EXPECT_NEAR(player->viewAngles.yaw, 1.0f, 1e-3f);
    for (int i = 1; i <= 90; i++) {
        cmds[0].angles[1] = Steps(30.0f + 2.0f * float(i));
        Step(player);
    }
    EXPECT_NEAR(player->viewAngles.yaw, 91.0f, 1e-2f);
    delete player;
}

TEST_F(PlayerFrameTest, NoclipIgnoresThePitchLimitsButNotNinetyDegrees) {
    pm_minviewpitch.SetFloat(-30.0f);
    pm_maxviewpitch.SetFloat(30.0f);
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    struct Case {
        bool noclip;
        float pitch;
        float expected;
    };
    const Case cases[] = {{false, 60.0f, 30.0f}, {false, -60.0f, -30.0f}, {true, 60.0f, 60.0f},
                          {true, 95.0f, 89.0f},  {true, -120.0f, -89.0f}, {false, 10.0f, 10.0f}};
    for (const Case& c : cases) {
        player->noclip = c.noclip;
        player->deltaViewAngles = hxAngles(0, 0, 0);
        cmds[0].angles[0] = Steps(c.pitch);
        Step(player);
        EXPECT_NEAR(player->viewAngles.pitch, c.expected, 1e-2f) << c.pitch << (c.noclip ? " noclip" : "");
    }
    delete player;
}

TEST_F(PlayerFrameTest, ADeadPlayerLooksDownTiltedWhateverTheMouseDoes) {
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    player->health = 0;
    for (int yaw : {0, 45, 170}) {
        cmds[0].angles[0] = Steps(float(yaw) / 3.0f);
        cmds[0].angles[1] = Steps(float(yaw));
        Step(player);
        EXPECT_FLOAT_EQ(player->viewAngles.pitch, -15.0f);
        EXPECT_FLOAT_EQ(player->viewAngles.roll, 40.0f);
    }
    EXPECT_TRUE(player->HasStateBit(PLAYER_STATEBIT_DEAD));
    delete player;
}

TEST_F(PlayerFrameTest, TheHudShowsTheShareOfProjectilesThatHit) {
    gameLocal.localClientNum = 0;
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    player->hud = guis.LookupGui("guis/hud.gui", true, false, false);
    Step(player);
    EXPECT_STREQ(player->hud->StateText("projectilepct"), "Hit % 0.0");
    player->projectileShots = 8;
    player->projectileHits = 3;
    Step(player);
    EXPECT_STREQ(player->hud->StateText("projectilepct"), "Hit % 37.5");
    EXPECT_STREQ(player->hud->StateText("hudLag"), "0");
    player->hud = nullptr;
    delete player;
}

TEST_F(PlayerFrameTest, WithoutCommandsTheFrameDoesNothing) {
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 50), 0);
    ASSERT_NE(player, nullptr);
    gameLocal.frameUserCmds = nullptr;
    Step(player);
    EXPECT_EQ(player->physicsObj.OriginOf(), hxVec3(0, 0, 50));
    delete player;
}

TEST_F(PlayerFrameTest, ATalkPartnerThatIsNoLongerSpeakingToThePlayerIsLetGo) {
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    // A partner that is no character speaks to nobody: it goes with the next frame.
    hxEntity* statue = Spawn<hxAnimatedEntity>({{"name", "statue"}});
    ASSERT_NE(statue, nullptr);
    player->talkPartner.Set(statue);
    Step(player);
    EXPECT_EQ(player->talkPartner.GetEntity(), nullptr);
    EXPECT_EQ(player->talkPartner.GetSpawnId(), 0);
    delete statue;
    delete player;
}

TEST_F(PlayerFrameTest, TheDeadZoneFreezeStopsTheMovesOnlyInADeadZoneGame) {
    const struct {
        int gameType;
        bool freeze;
        int forwardSeen;
    } cases[] = {{8, true, 0}, {8, false, 100}, {1, true, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gameType);
        hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
        ASSERT_NE(player, nullptr);
        gameLocal.gameType = c.gameType;
        gameLocal.deadZoneFreeze = c.freeze;
        cmds[0].forwardmove = 100;
        cmds[0].rightmove = -50;
        Step(player);
        EXPECT_EQ(player->usercmd.forwardmove, c.forwardSeen);
        EXPECT_EQ(player->usercmd.rightmove, c.forwardSeen == 0 ? 0 : -50);
        delete player;
    }
    gameLocal.gameType = 0;
    gameLocal.deadZoneFreeze = false;
}

// With the editor's camera on, the player only works out its view: its command is not taken and
// its model is freed.
TEST_F(PlayerFrameTest, TheEditorCameraFreesTheModelAndTakesNoCommand) {
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    Step(player);
    // Without a render world a handle stands for the model the world would have.
    if (player->modelDefHandle == -1) {
        ASSERT_EQ(gameLocal.renderWorld, nullptr);
        player->modelDefHandle = 7;
    }
    cmds[0].forwardmove = 33;
    gameLocal.toolsInput = 0x2000;
    Step(player);
    gameLocal.toolsInput = 0;
    EXPECT_EQ(player->modelDefHandle, -1);
    EXPECT_EQ(player->usercmd.forwardmove, 0);
    EXPECT_NE(player->renderView, nullptr);
    Step(player);
    EXPECT_EQ(player->usercmd.forwardmove, 33);
    delete player;
}

// A no-clip player's view is never held, not even by an influence of level 2.
TEST_F(PlayerFrameTest, NoclipFreesTheViewFromTheInfluenceHold) {
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    Step(player);
    player->noclip = true;
    player->influenceLevel = 2;
    cmds[0].angles[1] = Steps(90.0f);
    Step(player);
    EXPECT_NEAR(player->viewAngles.yaw, 90.0f, 1e-3f);
    delete player;
}

// While the body lies in its figure the frame sets no move bits and runs no anim states.
TEST_F(PlayerFrameTest, AnActiveFigureStopsTheMoveBits) {
    const bool figures[] = {false, true};
    for (bool figure : figures) {
        SCOPED_TRACE(figure);
        hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
        ASSERT_NE(player, nullptr);
        if (figure) {
            player->GetAF()->AddBodyOnJoint(BoxBody("body", hxVec3(0, 0, 20)), -1);
            ASSERT_TRUE(player->GetAF()->LoadAssembled(player, "ragdoll"));
            player->GetAF()->Activate();
        }
        player->SetStateBits(0);
        Step(player);
        EXPECT_EQ((player->StateBits() & PLAYER_STATEBIT_ANIM_VALID) != 0, !figure);
        delete player;
    }
}

// The game frame marks only the body this machine views as its local view (the predictions mark
// every body they draw).
TEST_F(PlayerFrameTest, OnlyTheLocalClientsBodyIsTheLocalView) {
    gameLocal.localClientNum = 1;
    hxPlayer* other = SpawnPlayer(hxVec3(0, 0, 1), 0);
    hxPlayer* local = SpawnPlayer(hxVec3(100, 0, 1), 1);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(local, nullptr);
    for (int frame = 0; frame < 2; frame++) {
        other->renderEntity.localView = true;
        local->renderEntity.localView = false;
        Step(other);
        Step(local);
        EXPECT_FALSE(other->renderEntity.localView) << frame;
        EXPECT_TRUE(local->renderEntity.localView) << frame;
    }
    delete local;
    delete other;
}
