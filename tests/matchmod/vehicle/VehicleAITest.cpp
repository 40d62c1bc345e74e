// The vehicle-riding AI: its own driver, move type 6, the vehicle taken and locked on its team,
// the first stop named or nearest (ties by entity order), and the nearest stop again whenever
// the driver is left without a goal.
#include "matchmod/ai/AIMoveState.h"
#include "matchmod/mapents/Target.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehicleAI.h"
#include "matchmod/vehicle/VehicleDriver.h"
#include "tests/matchmod/actor/ActorFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class VehicleAITest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        decls.DefineEntity("vehicle_ai_null_position", {});
        decls.DefineEntity("target_vehicle_path", {{"spawnclass", "hxTarget"}});
        gameLocal.gameTime = 1000;
        gameLocal.frameMsec = 16;
    }
    hxEntity* Stop(const char* name, const char* origin) {
        return Spawn<hxTarget>({{"name", name}, {"classname", "target_vehicle_path"}, {"origin", origin}});
    }
    wzVehicle* Vehicle() {
        gameLocal.spawnArgs.Set("name", "convoy_1");
        gameLocal.spawnArgs.Set("def_position", "vehicle_ai_null_position");
        gameLocal.spawnArgs.Set("origin", "0 0 0");
        return Spawn<wzVehicle>();
    }
    wzVehicleAI* Brain(std::initializer_list<std::pair<const char*, const char*>> more = {}) {
        gameLocal.spawnArgs.Set("name", "convoy_1_ai");
        gameLocal.spawnArgs.Set("origin", "0 0 0");
        gameLocal.spawnArgs.Set("team", "3");
        return Spawn<wzVehicleAI>(more);
    }
    static wzVehicleDriver* DriverOf(const wzVehicleAI* ai) {
        hxEntity* driver = ai->Driver();
        return driver != nullptr && driver->IsType(wzVehicleDriver::Type) ? static_cast<wzVehicleDriver*>(driver) : nullptr;
    }
};

TEST_F(VehicleAITest, TheNearestStopWinsAndTiesGoByEntityOrder) {
    hxEntity* west = Stop("stop_w", "-100 0 0");
    hxEntity* east = Stop("stop_e", "100 0 0");
    hxEntity* far = Stop("stop_f", "300 0 0");
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(wzVehicleAI::NearestPathStop(hxVec3(0, 0, 0)), west);
    EXPECT_EQ(wzVehicleAI::NearestPathStop(hxVec3(1, 0, 0)), east);
    EXPECT_EQ(wzVehicleAI::NearestPathStop(hxVec3(250, 0, 0)), far);
    // Entities of other definitions are no stops.
    Thing({{"name", "not_a_stop"}, {"origin", "0 0 0"}});
    EXPECT_EQ(wzVehicleAI::NearestPathStop(hxVec3(0, 0, 0)), west);
}

TEST_F(VehicleAITest, TheAISeatsItsDriverOnItsTeamAndSendsItToTheFirstStop) {
    hxEntity* nearStop = Stop("stop_a", "64 0 0");
    hxEntity* named = Stop("stop_b", "448 0 0");
    struct Case {
        bool target;
        hxEntity* first;
    };
    const Case cases[] = {{false, nearStop}, {true, named}};
    for (const Case& c : cases) {
        wzVehicle* vehicle = Vehicle();
        ASSERT_NE(vehicle, nullptr);
        wzVehicleAI* ai = c.target ? Brain({{"target", "stop_b"}}) : Brain();
        ASSERT_NE(ai, nullptr);
        wzVehicleDriver* driver = DriverOf(ai);
        ASSERT_NE(driver, nullptr);
        ai->ChooseMoveType();
        EXPECT_EQ(ai->move.moveType, MOVETYPE_VEHICLE);
        ai->TakeVehicle(vehicle);
        EXPECT_EQ(driver->SeatedVehicle(), vehicle);
        EXPECT_TRUE(vehicle->RefusesExit());
        EXPECT_EQ(vehicle->team, 3);
        EXPECT_EQ(driver->team, 3);
        EXPECT_EQ(driver->pathChoice, wzVehicleDriver::PATH_CHOICE_CHOOSER);
        EXPECT_EQ(driver->pathChooser.GetEntity(), ai);
        EXPECT_EQ(driver->pathGoal.stop.GetEntity(), c.first) << c.target;
        delete ai;
        delete driver;
        delete vehicle;
    }
}

TEST_F(VehicleAITest, ADriverLeftWithoutAGoalIsSentToTheNearestStop) {
    hxEntity* first = Stop("stop_a", "64 0 0");
    hxEntity* second = Stop("stop_b", "448 0 0");
    wzVehicle* vehicle = Vehicle();
    wzVehicleAI* ai = Brain();
    ASSERT_NE(ai, nullptr);
    wzVehicleDriver* driver = DriverOf(ai);
    ASSERT_NE(driver, nullptr);
    ai->TakeVehicle(vehicle);
    ASSERT_EQ(driver->pathGoal.stop.GetEntity(), first);
    // A goal that still stands is kept.
    ai->MoveCustom();
    EXPECT_EQ(driver->pathGoal.stop.GetEntity(), first);
    // Its stop removed, the goal is gone: the nearest stop left is the next.
    delete first;
    ai->MoveCustom();
    EXPECT_EQ(driver->pathGoal.stop.GetEntity(), second);
}

TEST_F(VehicleAITest, WithoutALocalPlayerTheEnemyFoundStaysAndIsMeasuredFromTheVehicle) {
    Stop("stop_a", "64 0 0");
    wzVehicle* vehicle = Vehicle();
    wzVehicleAI* ai = Brain();
    ASSERT_NE(ai, nullptr);
    ai->TakeVehicle(vehicle);
    ASSERT_NE(DriverOf(ai)->SeatedVehicle(), nullptr);
    ASSERT_EQ(gameLocal.GetLocalPlayer(), nullptr);
    // A dedicated server: the AI stands apart from its vehicle, the enemy 300 from the vehicle.
    ai->physics->PlaceOrigin(hxVec3(0.0f, 1000.0f, 0.0f), -1);
    hxEntity* enemy = Thing({{"name", "enemy"}, {"origin", "300 0 0"}});
    ai->enemy.ent = hxEntityHandle(enemy);
    ai->FrameUpdate();
    EXPECT_EQ(ai->enemy.ent.GetEntity(), enemy);
    EXPECT_FLOAT_EQ(ai->enemy.range, 300.0f);
}

TEST_F(VehicleAITest, AnEnemyDroppedForDyingAsksForANewLookOnce) {
    Stop("stop_a", "64 0 0");
    wzVehicle* vehicle = Vehicle();
    wzVehicleAI* ai = Brain();
    ASSERT_NE(ai, nullptr);
    ai->TakeVehicle(vehicle);
    hxEntity* first = Thing({{"name", "first"}, {"origin", "300 0 0"}});
    ai->enemy.ent = hxEntityHandle(first);
    // Dropped because it died: the mark stands until the next frame spends it on a look.
    ai->ClearEnemy(true);
    ASSERT_TRUE(ai->enemy.fl.dead);
    ai->FrameUpdate();
    EXPECT_FALSE(ai->enemy.fl.dead);
    // With an enemy held, the mark is spent the same way and the enemy stays.
    hxEntity* second = Thing({{"name", "second"}, {"origin", "200 0 0"}});
    ai->enemy.ent = hxEntityHandle(second);
    ai->enemy.fl.dead = true;
    ai->FrameUpdate();
    EXPECT_FALSE(ai->enemy.fl.dead);
    EXPECT_EQ(ai->enemy.ent.GetEntity(), second);
}

}  // namespace
