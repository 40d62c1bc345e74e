// A player seated in a vehicle: its commands drive the vehicle, its eye is the seat's, and its
// HUD drawing draws the vehicle's HUD with the boss bar on it.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/script/Event.h"
#include "matchmod/vehicle/VehicleRigid.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/StateGui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

constexpr const char* VEHICLE_HUD = "guis/vehicles/buggy_hud.gui";

// Fixture of one player and one single-seat buggy on a floor. Tests seat him with TryEnterVehicle,
// feed commands through cmds and advance frames by Step or by hand; some call the view, HUD or
// damage code directly with no frame run. The player and the buggy are raw pointers that the
// fixture deletes itself.
class PlayerVehicleTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        // A buggy whose forward thruster pushes along its nose.
        decls.DefineEntity("buggy_thruster", {{"spawnclass", "wzVehicleThruster"}, {"key", "forward"},
                                              {"forceAxis", "0"}, {"force", "600"}, {"useCenterMass", "1"}});
        // The seat brings in the thruster through def_part, and the buggy names the seat in
        // def_position below, so both definitions must exist before it spawns. The eye sits 48 up,
        // which the view test relies on.
        decls.DefineEntity("buggy_seat", {{"def_part", "buggy_thruster"}, {"eyeOffset", "0 0 48"}});
        gameLocal.gravity = hxVec3(0.0f, 0.0f, -1066.0f);
        // The game reads commands straight from the fixture's array, so a test steers by writing
        // cmds[0] before a frame. TearDown clears the pointer because the array dies with the
        // fixture.
        gameLocal.frameUserCmds = cmds;
        savedLocal = gameLocal.localClientNum;
        gameLocal.localClientNum = 0;
        player = SpawnPlayer(hxVec3(-512.0f, -96.0f, 1.0f));
        ASSERT_NE(player, nullptr);
        // Set before the Spawn call so that the seat and the HUD are known while the vehicle
        // spawns.
        gameLocal.spawnArgs.Set("name", "buggy_1");
        gameLocal.spawnArgs.Set("def_position", "buggy_seat");
        gameLocal.spawnArgs.Set("gui_hud", VEHICLE_HUD);
        buggy = Spawn<wzVehicleRigid>({{"origin", "-512 0 1"}, {"mins", "-48 -32 0"}, {"maxs", "48 32 40"},
                                       {"mass", "200"}, {"friction_linear", "0.05"}, {"friction_angular", "0.5"},
                                       {"friction_contact", "0.05"}, {"bouncyness", "0"}});
        ASSERT_NE(buggy, nullptr) << TestCommon().LastErrorText();
        vehicleHud = guis.Gui(VEHICLE_HUD);
        ASSERT_NE(vehicleHud, nullptr);
        hxEvent::ServiceEvents();
    }
    void TearDown() override {
        // One test points the player at the fixture's own HUD; it is let go first so that leaving
        // the seat and the deletes run without it.
        player->hud = nullptr;
        // Forced, since a test may end with the vehicle refusing exits. The seat is emptied before
        // the buggy is deleted, so the player is not left sitting in a deleted vehicle.
        if (player->vehicleSeat.IsInVehicle()) player->ExitVehicle(true);
        delete buggy;
        delete player;
        gameLocal.frameUserCmds = nullptr;
        gameLocal.localClientNum = savedLocal;
        PlayerFixture::TearDown();
    }
    // Runs one frame. The player goes before the buggy so that his command can reach the seat
    // before the vehicle moves in that same frame; events come last.
    void Step() {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MSEC;
        gameLocal.frameNum++;
        player->FrameUpdate();
        buggy->FrameUpdate();
        hxEvent::ServiceEvents();
    }

    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
    hxPlayer* player = nullptr;
    wzVehicleRigid* buggy = nullptr;
    hxStateGui* vehicleHud = nullptr;
    hxStateGui hud;
    int savedLocal = 0;
};

}  // namespace

TEST_F(PlayerVehicleTest, ASeatedPlayerPressingForwardDrivesTheVehicle) {
    const struct {
        int forward;
        // The idle case comes first: after the driven one the buggy could still be rolling and
        // break the 1 unit tolerance.
        bool moves;
    } cases[] = {{0, false}, {127, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forward);
        ASSERT_TRUE(player->TryEnterVehicle(buggy));
        const float startX = buggy->VehicleOrigin().x;
        cmds[0].forwardmove = int8_t(c.forward);
        for (int i = 0; i < 60; i++) Step();
        // The seat holds the player's own command, so the travel below comes from his input and
        // not from the buggy settling.
        EXPECT_EQ(buggy->Position(0).cmd.forwardmove, c.forward);
        const float travelled = buggy->VehicleOrigin().x - startX;
        if (c.moves) {
            EXPECT_GT(travelled, 16.0f);
        } else {
            EXPECT_NEAR(travelled, 0.0f, 1.0f);
        }
        cmds[0].forwardmove = 0;
        ASSERT_TRUE(player->ExitVehicle(true));
    }
}

TEST_F(PlayerVehicleTest, TheSeatedViewLooksFromTheSeatsEye) {
    ASSERT_TRUE(player->TryEnterVehicle(buggy));
    // The vehicle first, so the seat's eye is the one of this frame.
    gameLocal.previousTime = gameLocal.gameTime;
    gameLocal.gameTime += FRAME_MSEC;
    buggy->FrameUpdate();
    player->FrameUpdate();
    const wzVehiclePosition& seat = buggy->Position(0);
    // Guards the comparison below: with the seat's eye 48 above the vehicle, a seat eye left at
    // the vehicle's origin fails here.
    ASSERT_GT(seat.eyeOrigin.z, buggy->VehicleOrigin().z + 40.0f);
    EXPECT_NEAR((player->firstPersonViewOrigin - seat.eyeOrigin).Length(), 0.0f, 1e-3f);
    EXPECT_NEAR((player->firstPersonViewAxis[0] - seat.eyeAxis[0]).Length(), 0.0f, 1e-3f);
}

// The chase camera backs away from the vehicle through what carries it: a carrier the vehicle is
// bound to does not pull the camera in, another solid body does.
TEST_F(PlayerVehicleTest, TheChaseCameraIgnoresTheVehiclesCarrier) {
    ASSERT_TRUE(player->TryEnterVehicle(buggy));
    decls.DefineEntity("carrier", {{"spawnclass", "hxMoveable"}});
    // A block behind the vehicle, across the camera's way back.
    hxEntity* carrier = nullptr;
    const struct {
        bool bound;
        bool pulledIn;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        // Centred on x -700, the 64 deep block has its near face at -668, which is 156 behind the
        // vehicle at -512. A camera it stops is therefore less than 160 back, while one that
        // passes through heads for the full 300.
        hxDict args;
        args.Set("classname", "carrier");
        args.Set("origin", "-700 0 0");
        args.Set("size", "64 400 400");
        args.Set("nodrop", "1");
        carrier = nullptr;
        ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &carrier));
        ASSERT_NE(carrier, nullptr);
        if (c.bound) buggy->AttachTo(carrier, true);
        // Drawn clear of the floor, facing along x.
        buggy->renderEntity.origin = hxVec3(-512.0f, 0.0f, 40.0f);
        // Position and axis are written by hand because no frame runs here to refresh them, and
        // after the bind so that it cannot disturb them.
        buggy->renderEntity.axis = hxMat3::IDENTITY;
        player->vehicleCameraDistance = 300.0f;
        player->PlaceVehicleView(true);
        const float back = buggy->renderEntity.origin.x - player->renderView->viewOrigin.x;
        EXPECT_EQ(back < 160.0f, c.pulledIn) << c.bound << " " << back;
        // Unbound before the carrier is deleted, so the buggy outlives it and serves the next
        // case.
        buggy->Detach();
        delete carrier;
    }
}

TEST_F(PlayerVehicleTest, TheSeatedHudDrawsTheVehiclesHudWithTheBossBar) {
    player->hud = &hud;
    player->health = 100;
    ASSERT_TRUE(player->TryEnterVehicle(buggy));
    hxPlayer* boss = SpawnPlayer(hxVec3(256.0f, 0.0f, 1.0f), 1);
    ASSERT_NE(boss, nullptr);
    boss->health = 300;
    player->ShowBossBar(boss);
    player->DrawHud(&hud);
    ASSERT_EQ(vehicleHud->drawTimes.size(), 1u);
    EXPECT_EQ(vehicleHud->drawTimes[0], gameLocal.gameTime);
    // The default of -1 tells a missing key from seat 0.
    EXPECT_EQ(vehicleHud->state.GetInt("vehicle_position", "-1"), 0);
    EXPECT_EQ(vehicleHud->state.GetInt("boss_health"), 300);
    EXPECT_TRUE(hud.drawTimes.empty());
    // The player's own HUD is neither drawn nor given the boss's health: while he is seated both
    // go to the vehicle's.
    EXPECT_EQ(hud.state.FindKey("boss_health"), nullptr);

    // A pending objective notice keeps the vehicle's HUD off the screen.
    player->objectiveShown = true;
    player->DrawHud(&hud);
    EXPECT_EQ(vehicleHud->drawTimes.size(), 1u);
    player->objectiveShown = false;

    // The boss gone, the bar on the vehicle's HUD is taken down.
    delete boss;
    player->DrawHud(&hud);
    EXPECT_EQ(vehicleHud->drawTimes.size(), 2u);
    // The player still had the deleted boss on his bar; the next draw notices, writes -1 and fires
    // the hide event once.
    EXPECT_EQ(vehicleHud->state.GetInt("boss_health"), -1);
    EXPECT_EQ(std::count(vehicleHud->namedEvents.begin(), vehicleHud->namedEvents.end(), std::string("hideBossBar")), 1);
}

TEST_F(PlayerVehicleTest, AHazardThatCannotHurtTheSeatedPlayerMakesTheVehicleWarn) {
    decls.DefineEntity("damage_gas", {{"damage", "5"}, {"hazard", "1"}});
    decls.DefineEntity("damage_bullet", {{"damage", "5"}});
    ASSERT_TRUE(player->TryEnterVehicle(buggy));
    // Seated, the player takes no damage, so the hazard key alone decides whether the vehicle
    // reacts. The bullet is tried first, while hazardTime is still 0; after the gas its stamp
    // would hide a wrong reaction.
    ASSERT_FALSE(player->HasFlag(EF_TAKEDAMAGE));
    const int health = player->health;
    player->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_bullet", 1.0f, 0);
    EXPECT_EQ(buggy->hazardTime, 0);
    player->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), "damage_gas", 1.0f, 0);
    EXPECT_EQ(buggy->hazardTime, gameLocal.gameTime);
    EXPECT_TRUE(buggy->RefusesExit());
    EXPECT_EQ(player->health, health);
}

// A failed objective asks the seated player out; a vehicle that holds its occupants keeps them,
// since the request does not force the seat.
TEST_F(PlayerVehicleTest, AFailedObjectiveAsksTheSeatedPlayerOut) {
    const struct {
        bool locked;
        bool leaves;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locked);
        ASSERT_TRUE(player->TryEnterVehicle(buggy));
        if (c.locked) buggy->Lock();
        player->FailObjective("#str_failed_title");
        // Events are serviced before the seat is checked, so that a queued request to leave has
        // been carried out.
        hxEvent::ServiceEvents();
        EXPECT_EQ(!player->vehicleSeat.IsInVehicle(), c.leaves);
        // The failure is recorded in both cases, whether or not the player gets out.
        EXPECT_NE(player->thirdFlags & PLAYER_THIRD_OBJECTIVE_FAILED, 0);
        buggy->Unlock();
        // In the locked case he is still seated, so he is put out by force to leave the seat
        // empty.
        if (player->vehicleSeat.IsInVehicle()) {
            ASSERT_TRUE(player->ExitVehicle(true));
        }
    }
}
