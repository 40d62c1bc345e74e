// The air meter the HUD shows, the suffocation interval from "damage_noair", and the exit of a
// teleporter: where it puts the player, which way it faces and how fast, the flash, the event
// to the clients and the telefrag.
#include "framework/console/CVarSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/mapents/Misc.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <string>

namespace {

// Drives the player's air supply and teleporter exit directly, one call at a time, against a real
// floor, a spawned player and a HUD owned by the fixture. The air tests set "pm_air" and the tics
// left, call the update and read back both the tics and the percentage written to the HUD. The
// teleport tests call the exit event with and without a destination and check the physics, view
// and network results. Cvars are shared between tests, so whatever a test changes must be put back
// in TearDown.
class PlayerAirTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.25f), 0);
        ASSERT_NE(player, nullptr);
        player->health = 100;
        player->hud = &hud;
    }
    void TearDown() override {
        // The player points at the fixture's own HUD, so the link is cut before the base tears the
        // player's world down.
        player->hud = nullptr;
        pm_air.SetInteger(1800);
        developer.SetInteger(0);
        PlayerFixture::TearDown();
    }
    hxStateGui hud;
    hxPlayer* player = nullptr;
};

}  // namespace

TEST_F(PlayerAirTest, TheMeterNeverDividesByAnAirOfZeroOrLess) {
    struct Case {
        int maxAir;
        int ticsBefore;
        int ticsAfter;
        int shown;
    };
    // Outside an airless area the meter refills by 2 up to "pm_air".
    const Case cases[] = {{1800, 1000, 1002, 55}, {1800, 1799, 1800, 100}, {1800, 1800, 1800, 100},
                          {0, 50, 0, 0},          {-20, 50, -20, 0},        {7, 0, 2, 28}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxAir);
        pm_air.SetInteger(c.maxAir);
        player->airLeft = c.ticsBefore;
        player->UpdateAir();
        EXPECT_EQ(player->airLeft, c.ticsAfter);
        // The default of -1 tells a key that was never written from a meter that really shows 0.
        EXPECT_EQ(hud.state.GetInt("player_air", "-1"), c.shown);
        EXPECT_FALSE(player->airless);
    }
}

TEST_F(PlayerAirTest, TheSuffocationIntervalComesFromItsDefinitionHeldToASaneRange) {
    // Has to come before the loop, which defines "damage_noair".
    EXPECT_EQ(hxPlayer::AirDamageInterval(), 3000);   // no definition
    struct Case {
        const char* delay;
        int msec;
    };
    // The delay is in seconds: 1.5 gives 1500 ms, 0.0004 falls below one millisecond and gives 0,
    // a negative one is held at 0, and a huge one at 86400000 ms, which is 24 hours.
    const Case cases[] = {{nullptr, 3000}, {"1.5", 1500}, {"0.0004", 0}, {"-2", 0}, {"1e30", 86400000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay != nullptr ? c.delay : "missing");
        if (c.delay != nullptr) {
            decls.DefineEntity("damage_noair", {{"damage", "10"}, {"delay", c.delay}});
        } else {
            decls.DefineEntity("damage_noair", {{"damage", "10"}});
        }
        EXPECT_EQ(hxPlayer::AirDamageInterval(), c.msec);
    }
}

TEST_F(PlayerAirTest, ExitingWithoutADestinationOnlyTellsTheDeveloper) {
    developer.SetInteger(1);
    TestCommon().printed.clear();
    const hxVec3 before = player->physicsObj.OriginOf();
    player->Event_ExitTeleporter();
    EXPECT_NE(TestCommon().printed.find("Event_ExitTeleporter player 0 while not being teleported\n"), std::string::npos);
    EXPECT_EQ(player->physicsObj.OriginOf(), before);
    EXPECT_EQ(player->playerView.fadeTime, 0);
}

TEST_F(PlayerAirTest, ATeleportExitPlacesFacesPushesAndTelefrags) {
    hxRecordingNetworkSystem net;
    // Restores the global pointer even when an ASSERT returns early. Being declared after the
    // recording system, it is destroyed first, so the global never points at a dead object.
    struct Restore {
        hxNetworkSystem* saved = networkSystem;
        ~Restore() { networkSystem = saved; }
    } restoreNet;
    networkSystem = &net;
    gameLocal.isMultiplayer = true;
    gameLocal.isServer = true;
    decls.DefineEntity("damage_telefrag", {{"damage", "1000"}});

    hxStaticEntity* destination = Spawn<hxStaticEntity>({{"push", "100"}});
    ASSERT_NE(destination, nullptr);
    destination->PlaceAt(hxVec3(300.0f, 0.0f, 0.0f));
    destination->physics->PlaceAxis(hxAngles(0.0f, 90.0f, 0.0f).ToMat3());
    // Stands on the exit spot with 100 health, so the 1000 of "damage_telefrag" is enough to kill.
    hxPlayer* standing = SpawnPlayer(hxVec3(300.0f, 0.0f, 0.25f), 1);
    ASSERT_NE(standing, nullptr);
    standing->health = 100;
    standing->spectating = false;
    player->spectating = false;
    player->teleportEntity = hxEntityHandle(destination);

    gameLocal.realClientTime = gameLocal.gameTime;
    player->Event_ExitTeleporter();

    const hxVec3 origin = player->physicsObj.OriginOf();
    EXPECT_NEAR(origin.x, 300.0f, 0.01f);
    EXPECT_NEAR(origin.y, 0.0f, 0.01f);
    EXPECT_NEAR(player->viewAngles.yaw, 90.0f, 0.01f);
    // The push follows the destination's facing: yaw 90 turns the forward axis to +y, so a push of
    // 100 becomes (0, 100, 0).
    const hxVec3 velocity = player->physicsObj.LinearVelocityOf(0);
    EXPECT_NEAR(velocity.x, 0.0f, 0.01f);
    EXPECT_NEAR(velocity.y, 100.0f, 0.01f);
    EXPECT_EQ(player->playerView.fadeTime, gameLocal.realClientTime + 120);
    EXPECT_EQ(player->playerView.fadeFromColor, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(player->teleportEntity.GetEntity(), nullptr);
    EXPECT_LE(standing->health, 0);
    ASSERT_FALSE(net.sent.empty());
    EXPECT_EQ(net.sent.back().target, -1);

}

// A life starts with a full supply (and as no gibbed body), and the "air" pickup fills the same
// supply the meter shows.
TEST_F(PlayerAirTest, ALifeStartsWithFullAirAndThePickupFillsTheMeter) {
    pm_air.SetInteger(1800);
    // Leftovers of a bad death, so that the checks below fail unless the spawn resets each of
    // them.
    player->airLeft = 0;
    player->airless = true;
    player->gibDeath = true;
    player->SpawnAt(hxVec3(0.0f, 0.0f, 0.25f), hxAngles(0, 0, 0));
    player->hud = &hud;
    EXPECT_EQ(player->airLeft, 1800);
    EXPECT_FALSE(player->airless);
    EXPECT_FALSE(player->gibDeath);

    player->airLeft = 0;
    EXPECT_TRUE(player->Give("air", "50"));
    player->UpdateAir();
    // The pickup counts in percent, not tics: half of 1800 is 900, the update's refill makes it
    // 902, and that shows 50. Fifty tics would show only 2.
    EXPECT_EQ(hud.state.GetInt("player_air", "-1"), 50);
}
