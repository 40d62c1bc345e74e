// A scripted driver taking a rigid buggy over a floor to a stop 512 units ahead, whether the
// buggy was boarded at once or stood (and came to rest) for a while first.
#include "matchmod/game/GameCvars.h"
#include "matchmod/mapents/Target.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/script/Event.h"
#include "matchmod/vehicle/VehicleDriver.h"
#include "matchmod/vehicle/VehicleRigid.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/EngineRecorders.h"

#include <gtest/gtest.h>

namespace {

// Steps a simulated buggy frame by frame under a scripted driver and checks where it halts and
// what the debug display draws on the way. SetUp defines the thruster and seat entities, Buggy
// spawns the vehicle that refers to them, and Drive advances the clock and updates driver, vehicle
// and event queue in turn. Both tests seat the driver with enterVehicle before sending
// scriptedMove, then call Drive until the driver's moving flag drops or 20 seconds of game time
// have gone by.
class VehicleDriveTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        // The motor pool's buggy: a forward thruster and a steering one at the nose.
        decls.DefineEntity("buggy_thruster", {{"spawnclass", "wzVehicleThruster"}, {"key", "forward"},
                                              {"forceAxis", "0"}, {"force", "600"}, {"useCenterMass", "1"}});
        decls.DefineEntity("buggy_steer", {{"spawnclass", "wzVehicleThruster"}, {"key", "right"}, {"forceAxis", "1"},
                                           {"force", "-800"}, {"offset", "48 0 0"}, {"useCenterMass", "1"}});
        decls.DefineEntity("buggy_seat", {{"def_part", "buggy_thruster"}, {"def_part2", "buggy_steer"}});
        gameLocal.gravity = hxVec3(0.0f, 0.0f, -1066.0f);
        gameLocal.gameTime = 0;
    }
    // The name and def_position are put in gameLocal.spawnArgs before Spawn runs. def_position
    // leads to buggy_seat, whose two def_part keys lead to the thrusters, so SetUp must have
    // defined all three by then. The box is 96 long, 64 wide and 40 high, with the origin at the
    // middle of its underside.
    wzVehicleRigid* Buggy() {
        gameLocal.spawnArgs.Set("name", "buggy_1");
        gameLocal.spawnArgs.Set("def_position", "buggy_seat");
        return Spawn<wzVehicleRigid>({{"origin", "-512 0 1"}, {"mins", "-48 -32 0"}, {"maxs", "48 32 40"},
                                      {"mass", "200"}, {"friction_linear", "0.05"}, {"friction_angular", "0.5"},
                                      {"friction_contact", "0.05"}, {"bouncyness", "0"},
                                      {"driver_forward_thrust", "1"}, {"driver_right_thrust", "1"}});
    }
    // previousTime takes the old clock before it moves, so the two times span exactly one frame.
    // The driver is updated before the buggy so that the input it gives the seat is there when the
    // buggy moves in the same frame.
    void Drive(wzVehicleDriver* driver, wzVehicleRigid* buggy) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MSEC;
        driver->FrameUpdate();
        buggy->FrameUpdate();
        hxEvent::ServiceEvents();
    }
};

TEST_F(VehicleDriveTest, TheDriverReachesTheStopAfterAnyIdleTime) {
    const struct {
        int idleFrames;
        bool restsFirst;
    } cases[] = {{2, false}, {625, true}};   // two frames; ten seconds
    for (const auto& c : cases) {
        SCOPED_TRACE(c.idleFrames);
        hxTarget* stop = Spawn<hxTarget>({{"name", "stop_b"}, {"origin", "0 0 1"}, {"min_distance", "32"}});
        wzVehicleRigid* buggy = Buggy();
        gameLocal.spawnArgs.Set("name", "driver_1");
        auto* driver = Spawn<wzVehicleDriver>({{"origin", "-512 -96 1"}});
        ASSERT_NE(stop, nullptr);
        ASSERT_NE(buggy, nullptr) << TestCommon().LastErrorText();
        ASSERT_NE(driver, nullptr);
        hxEvent::ServiceEvents();
        for (int i = 0; i < c.idleFrames; i++) Drive(driver, buggy);
        // Pins the starting state of each case. In the second the physics has put the buggy to
        // rest before boarding, so the drive that follows also proves that a resting body gets
        // moving again.
        EXPECT_EQ(buggy->physicsObj.IsResting(), c.restsFirst);

        ASSERT_TRUE(driver->ProcessEvent(hxEventDef::FindEvent("enterVehicle"), static_cast<hxEntity*>(buggy)));
        ASSERT_EQ(driver->SeatedVehicle(), buggy);
        ASSERT_TRUE(driver->ProcessEvent(hxEventDef::FindEvent("scriptedMove"), static_cast<hxEntity*>(stop), 64.0f, 0));
        int frames = 0;
        // The frame cap turns a driver that never arrives into a failed expectation below instead
        // of an endless loop.
        while (driver->moving && frames < 20000 / FRAME_MSEC) {
            Drive(driver, buggy);
            frames++;
        }
        EXPECT_FALSE(driver->moving) << "still driving after 20 s, at x " << buggy->VehicleOrigin().x;
        // Measured from origin to origin. The trip starts 512 units out, and the limit of 96 is
        // one length of the buggy.
        const hxVec3 to = buggy->VehicleOrigin() - stop->physics->OriginOf(0);
        EXPECT_LT(to.Length(), 96.0f);
        // The driver leaves the seat before anything is deleted, and all three objects go so that
        // the next case can spawn its own under the same names.
        ASSERT_TRUE(driver->ProcessEvent(hxEventDef::FindEvent("exitVehicle"), 1));
        delete driver;
        delete buggy;
        delete stop;
    }
}

TEST_F(VehicleDriveTest, TheDebugDisplayShowsTheTargetTheLookTheLeaderAndTheArrival) {
    hxTarget* stop = Spawn<hxTarget>({{"name", "stop_b"}, {"origin", "0 0 1"}, {"min_distance", "32"}});
    wzVehicleRigid* buggy = Buggy();
    gameLocal.spawnArgs.Set("name", "driver_1");
    auto* driver = Spawn<wzVehicleDriver>({{"origin", "-512 -96 1"}});
    gameLocal.spawnArgs.Set("name", "lead_1");
    auto* lead = Spawn<wzVehicleDriver>({{"origin", "-200 0 1"}});
    ASSERT_TRUE(stop && buggy && driver && lead);
    hxEvent::ServiceEvents();
    ASSERT_TRUE(driver->ProcessEvent(hxEventDef::FindEvent("enterVehicle"), static_cast<hxEntity*>(buggy)));
    ASSERT_TRUE(driver->ProcessEvent(hxEventDef::FindEvent("scriptedMove"), static_cast<hxEntity*>(stop), 64.0f, 0));
    ASSERT_TRUE(driver->ProcessEvent(hxEventDef::FindEvent("lookAt"), static_cast<hxEntity*>(stop)));
    ASSERT_TRUE(driver->ProcessEvent(hxEventDef::FindEvent("setLeader"), static_cast<hxEntity*>(lead)));
    hxRecordingRenderWorld world;
    hxRenderWorld* savedWorld = gameLocal.renderWorld;
    gameLocal.renderWorld = &world;
    // Recorded calls are strings that start with the kind of drawing and, for lines, circles and
    // bounds, the colour. A prefix is therefore enough to tell the displays apart without pinning
    // coordinates.
    const auto count = [&](const std::string& prefix) { return world.CallsStartingWith(prefix); };

    // Off: nothing is drawn.
    g_debugVehicleDriver.SetInteger(0);
    Drive(driver, buggy);
    EXPECT_TRUE(world.calls.empty());

    g_debugVehicleDriver.SetInteger(1);
    Drive(driver, buggy);
    EXPECT_EQ(count("line 0 0 1 1"), 1) << "the line to the stop";
    EXPECT_EQ(count("text stop_b"), 1);
    EXPECT_EQ(count("text State: Continue"), 1);
    EXPECT_EQ(count("line 0 1 0 1"), 1) << "the look wanted";
    EXPECT_EQ(count("line 1 1 0 1"), 1) << "the look held";
    // The leader has no vehicle to be seen in: it is told to wait, and drawn in red.
    EXPECT_EQ(lead->leaderState, wzVehicleDriver::LEADER_WAIT);
    EXPECT_EQ(count("circle 1 0 0 1"), 2);
    EXPECT_EQ(count("text decel_distance: 1500\nmin_distance: 500"), 1);
    EXPECT_EQ(count("line 1 0.5 0 1"), 0) << "the goal's targets only at 2";

    int frames = 0;
    while (driver->moving && frames < 20000 / FRAME_MSEC) {
        // Emptied before every frame, so when the loop ends the list holds just the calls of the
        // frame in which moving dropped. The arrival box is counted from that one frame.
        world.calls.clear();
        Drive(driver, buggy);
        frames++;
    }
    ASSERT_FALSE(driver->moving);
    EXPECT_EQ(count("bounds 1 0 0 1 | -5 -5 -5 | 5 5 5"), 1) << "the arrival box";

    g_debugVehicleDriver.SetInteger(0);
    gameLocal.renderWorld = savedWorld;
    ASSERT_TRUE(driver->ProcessEvent(hxEventDef::FindEvent("exitVehicle"), 1));
    delete lead;
    delete driver;
    delete buggy;
    delete stop;
}

}  // namespace
