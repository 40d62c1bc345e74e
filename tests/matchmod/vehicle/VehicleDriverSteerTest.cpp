// The vehicle driver's goals, leader, fire button and events, in a seated buggy.
#include "matchmod/mapents/Target.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehicleDriver.h"
#include "tests/matchmod/actor/ActorFixture.h"

#include <gtest/gtest.h>

namespace {

// Sends script events to a vehicle driver and checks the goal, leader, weapon and button state
// they leave behind. The helpers fill in spawn keys and spawn the objects, ProcessEvent then
// changes the driver, and FrameUpdate is called where a result appears only with the next frame.
// Game time starts at 1000 and is moved by hand, so a timed hold ends at an exact value.
class VehicleDriverSteerTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        gameLocal.gameTime = 1000;
        decls.DefineEntity("vehicle_ai_null_position", {});
        decls.DefineEntity("gun_plain", {{"spawnclass", "wzVehicleWeapon"}});
        // Two weapons on one seat give fireWeapon the indices 0 and 1 to choose between.
        decls.DefineEntity("seat_guns", {{"def_part", "gun_plain"}, {"def_part2", "gun_plain"}});
    }
    wzVehicleDriver* Driver(const char* name = "driver_1") {
        gameLocal.spawnArgs.Set("name", name);
        return Spawn<wzVehicleDriver>();
    }
    wzVehicle* Buggy(const char* name = "buggy_1") {
        gameLocal.spawnArgs.Set("name", name);
        gameLocal.spawnArgs.Set("def_position", "seat_guns");
        return Spawn<wzVehicle>();
    }
    hxTarget* Stop(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys = {}) {
        gameLocal.spawnArgs.Set("name", name);
        gameLocal.spawnArgs.Set("origin", "512 0 0");
        return Spawn<hxTarget>(keys);
    }
    static bool Process(hxEntity* e, const char* event) { return e->ProcessEvent(hxEventDef::FindEvent(event)); }
};

TEST_F(VehicleDriverSteerTest, AStopsKeysSetTheLeg) {
    struct Case {
        const char* throttle;
        const char* exitVehicle;
        float radius;
        float minDistance;
        float expectedThrottle;
        bool leaves;
    };
    // The distance kept is the larger of the radius and 200: a radius of 64 gives 200, and 300
    // gives 300. The throttle key is held between 0 and 1, so 2 becomes 1 and -1 becomes 0, and a
    // missing key means 1. In the last row exit_vehicle overrides a valid throttle of 0.5 with 0.
    const Case cases[] = {
        {nullptr, nullptr, 64.0f, 200.0f, 1.0f, false},   // no keys: at least 200 units short
        {nullptr, nullptr, 300.0f, 300.0f, 1.0f, false},
        {"2", nullptr, 0.0f, 200.0f, 1.0f, false},
        {"-1", nullptr, 0.0f, 200.0f, 0.0f, false},
        {"0.5", "1", 0.0f, 200.0f, 0.0f, true},   // leaving here: no throttle
    };
    wzVehicleDriver* d = Driver();
    ASSERT_NE(d, nullptr);
    for (const Case& c : cases) {
        // A new stop for each case keeps the keys of one row from carrying over into the next.
        hxTarget* stop = Stop("stop");
        ASSERT_NE(stop, nullptr);
        // The keys are added after the spawn, so the expected values hold only if scriptedMove
        // reads them from the stop at the time it is sent.
        if (c.throttle != nullptr) stop->spawnArgs.Set("throttle", c.throttle);
        if (c.exitVehicle != nullptr) stop->spawnArgs.Set("exit_vehicle", c.exitVehicle);
        ASSERT_TRUE(d->ProcessEvent(hxEventDef::FindEvent("scriptedMove"), static_cast<hxEntity*>(stop), c.radius, 0));
        EXPECT_TRUE(d->moving);
        EXPECT_EQ(d->pathGoal.stop.GetEntity(), stop);
        EXPECT_FLOAT_EQ(d->pathGoal.minDistance, c.minDistance) << c.radius;
        EXPECT_FLOAT_EQ(d->pathGoal.throttle, c.expectedThrottle) << (c.throttle ? c.throttle : "-");
        EXPECT_EQ(d->pathGoal.leaveVehicle, c.leaves);
        delete stop;
    }
    // Something that is no path stop clears the goal.
    ASSERT_TRUE(d->ProcessEvent(hxEventDef::FindEvent("scriptedMove"), static_cast<hxEntity*>(d), 0.0f, 0));
    // The last stop is already deleted here, so the raw spawn id is checked, where 0 is the
    // cleared handle.
    EXPECT_EQ(d->pathGoal.stop.GetSpawnId(), 0);
}

TEST_F(VehicleDriverSteerTest, FireWeaponHoldsTheButtonAndSelects) {
    wzVehicle* v = Buggy();
    wzVehicleDriver* d = Driver();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->ProcessEvent(hxEventDef::FindEvent("enterVehicle"), static_cast<hxEntity*>(v)));
    ASSERT_EQ(d->SeatedVehicle(), v);
    // Entering the vehicle sets both thrusts, with no thrust keys given to the driver: forward is
    // three quarters of 127, or 95.25, and right is the full 127.
    EXPECT_FLOAT_EQ(d->forwardThrust, 127.0f * 0.75f);
    EXPECT_FLOAT_EQ(d->rightThrust, 127.0f);
    // The weapon number arrives as a float and loses its fraction, so 1.7 selects index 1. The
    // hold is in seconds: 0.5 s from game time 1000 ends at 1500.
    ASSERT_TRUE(d->ProcessEvent(hxEventDef::FindEvent("fireWeapon"), 1.7f, 0.5f));
    EXPECT_FLOAT_EQ(d->fireUntil, 1500.0f);
    EXPECT_EQ(v->Position(0).currentWeapon, 1);
    ASSERT_TRUE(d->ProcessEvent(hxEventDef::FindEvent("fireWeapon"), -1.0f, 0.5f));
    EXPECT_EQ(v->Position(0).currentWeapon, 1);   // out of range: unchanged
    ASSERT_TRUE(d->ProcessEvent(hxEventDef::FindEvent("fireWeapon"), 9.0f, 0.5f));
    EXPECT_EQ(v->Position(0).currentWeapon, 1);
    // The face step hands the seat the button while the hold lasts.
    d->FrameUpdate();
    EXPECT_EQ(v->Position(0).cmd.buttons, 1);
    // One millisecond past the end of the hold at 1500, so the next update must release the
    // button.
    gameLocal.gameTime = 1501;
    d->FrameUpdate();
    EXPECT_EQ(v->Position(0).cmd.buttons, 0);
    // Not seated, scriptedDone says done even while moving.
    ASSERT_TRUE(d->ProcessEvent(hxEventDef::FindEvent("exitVehicle"), 1));
    d->moving = true;
    ASSERT_TRUE(Process(d, "scriptedDone"));
    EXPECT_EQ(d->SeatedVehicle(), nullptr);
}

TEST_F(VehicleDriverSteerTest, LeadersAndTheDeprecatedOffset) {
    wzVehicleDriver* lead = Driver("lead");
    wzVehicleDriver* follower = Driver("follower");
    ASSERT_NE(lead, nullptr);
    ASSERT_NE(follower, nullptr);
    // setLeader takes the follow distance from the leader's own key, so it has to be set before
    // the event. The deceleration distance comes out at three times that, 3 * 150 = 450.
    lead->spawnArgs.Set("min_distance", "150");
    ASSERT_TRUE(follower->ProcessEvent(hxEventDef::FindEvent("setLeader"), static_cast<hxEntity*>(lead)));
    EXPECT_EQ(follower->leader.GetEntity(), lead);
    EXPECT_FLOAT_EQ(follower->followMinDistance, 150.0f);
    EXPECT_FLOAT_EQ(follower->decelDistance, 450.0f);
    // A non-driver leaves the leader as it was.
    ASSERT_TRUE(follower->ProcessEvent(hxEventDef::FindEvent("setLeader"), static_cast<hxEntity*>(nullptr)));
    EXPECT_EQ(follower->leader.GetEntity(), lead);

    // A follower whose leader's vehicle is out of sight makes the leader wait.
    wzVehicle* v = Buggy();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(follower->ProcessEvent(hxEventDef::FindEvent("enterVehicle"), static_cast<hxEntity*>(v)));
    hxTarget* stop = Stop("stop_b");
    ASSERT_TRUE(follower->ProcessEvent(hxEventDef::FindEvent("scriptedMove"), static_cast<hxEntity*>(stop), 64.0f, 0));
    // The leader is not seated, so it has no vehicle that could be seen. One update of the seated,
    // moving follower is enough to write the wait state into the leader.
    follower->FrameUpdate();
    EXPECT_EQ(lead->leaderState, wzVehicleDriver::LEADER_WAIT);
    // Unseated, it frees its leader.
    ASSERT_TRUE(follower->ProcessEvent(hxEventDef::FindEvent("exitVehicle"), 1));
    // Assigned by hand after the exit, so that the update below has a leader to release whatever
    // exitVehicle did with the handle. That update must both set the leader to continue and clear
    // the follower's own handle.
    follower->leader = hxEntityHandle(lead);
    follower->FrameUpdate();
    EXPECT_EQ(lead->leaderState, wzVehicleDriver::LEADER_CONTINUE);
    EXPECT_EQ(follower->leader.GetSpawnId(), 0);

    // The event is still accepted, and its only checked result is the warning.
    ASSERT_TRUE(follower->ProcessEvent(hxEventDef::FindEvent("followOffset"), hxVec3(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(Warned("Script Event \"followOffset\" is deprecated, please remove it immediately to avoid errors."));
}

}  // namespace
