// The rigid vehicle: its body from spawn keys, the stop stamp the driver reads, impulses it never
// refuses, its snapshot, and what the debug values print and draw of its speed and thrusters.
#include "matchmod/game/GameCvars.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "matchmod/vehicle/VehicleRigid.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/support/EngineRecorders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class VehicleRigidTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        decls.DefineEntity("vehicle_ai_null_position", {});
        gameLocal.gameTime = 500;
    }
    wzVehicleRigid* Rigid(std::initializer_list<std::pair<const char*, const char*>> more = {}) {
        gameLocal.spawnArgs.Set("name", "buggy");
        gameLocal.spawnArgs.Set("def_position", "vehicle_ai_null_position");
        return Spawn<wzVehicleRigid>(more);
    }
    // One post-physics test with the speed before and after the step.
    static void Step(wzVehicleRigid* v, float before, float after) {
        v->oldVelocity.Set(before, 0.0f, 0.0f);
        v->physicsObj.AssignLinearVelocity(hxVec3(after, 0.0f, 0.0f), 0);
        v->PostPhysicsUpdate();
    }
};

TEST_F(VehicleRigidTest, TheBodyIsTheVehiclesPhysics) {
    wzVehicleRigid* v = Rigid({{"mass", "250"}, {"bouncyness", "1.5"}});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->physics, &v->physicsObj);
    EXPECT_FLOAT_EQ(v->physicsObj.MassOf(0), 250.0f);
    EXPECT_EQ(v->physicsObj.ContentsOf(-1), 256);
    EXPECT_EQ(v->physicsObj.ClipMaskOf(-1), 0x80109);
    EXPECT_NE(v->thinkFlags & TH_THINK, 0u);
    // Impulses from anyone reach the body, whatever its health.
    v->health = -5;
    EXPECT_FALSE(v->AbsorbsImpulseFrom(v, 0));
}

TEST_F(VehicleRigidTest, TheStopStampFollowsHaltsAndShortStops) {
    wzVehicleRigid* v = Rigid();
    ASSERT_NE(v, nullptr);
    struct Case {
        float before;
        float after;
        bool stamps;
    };
    // From 10 to 4 is at most 0.4 of the speed before; 10 to 5 is not.
    const Case cases[] = {{10.0f, 4.0f, true}, {10.0f, 5.0f, false}, {0.0f, 0.05f, true}, {0.0f, 0.2f, false}};
    for (const Case& c : cases) {
        v->stopTime = gameLocal.gameTime;
        Step(v, c.before, c.after);
        EXPECT_EQ(v->stopTime == gameLocal.gameTime, c.stamps) << c.before << " -> " << c.after;
    }
    // Resting from the start keeps the stamp fresh frame after frame.
    v->stopTime = gameLocal.gameTime;
    for (int i = 0; i < 3; i++) {
        gameLocal.gameTime += 16;
        Step(v, 0.0f, 0.0f);
        EXPECT_EQ(v->stopTime, gameLocal.gameTime);
    }
    // Once it moved on and the window passed, the test no longer runs.
    Step(v, 10.0f, 10.0f);
    EXPECT_EQ(v->stopTime, 0);
    gameLocal.gameTime = 5000;
    Step(v, 10.0f, 0.0f);
    EXPECT_EQ(v->stopTime, 0);
}

TEST_F(VehicleRigidTest, DebugValueTenPrintsTheSpeedAndTwoDrawsEachPushingThruster) {
    decls.DefineEntity("thruster_forward", {{"spawnclass", "wzVehicleThruster"}, {"key", "forward"}, {"force", "600"},
                                            {"forceAxis", "0"}, {"offset", "0 0 16"}});
    gameLocal.spawnArgs.Set("name", "buggy");
    gameLocal.spawnArgs.Set("def_position", "seat_thrust");
    decls.DefineEntity("seat_thrust", {{"def_part", "thruster_forward"}});
    wzVehicleRigid* v = Spawn<wzVehicleRigid>();
    ASSERT_NE(v, nullptr);
    hxRecordingRenderWorld world;
    gameLocal.renderWorld = &world;
    const struct {
        int value;
        bool prints;
        bool draws;
    } cases[] = {{0, false, false}, {10, true, false}, {2, false, true}, {1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        g_debugVehicle.SetInteger(c.value);
        TestCommon().printed.clear();
        world.calls.clear();
        Step(v, 10.0f, 3.0f);
        EXPECT_EQ(TestCommon().printed.find("Speed: 3.000000\n") != std::string::npos, c.prints)
            << TestCommon().printed;
        wzVehiclePart* thruster = v->Position(0).Part(0);
        thruster->Activate(true);
        v->Position(0).cmd.forwardmove = 127;
        thruster->ApplyForces();
        int bounds = 0;
        int arrows = 0;
        for (const std::string& call : world.calls) {
            bounds += call.rfind("bounds 0 1 1 1 | -4 -4 -4 | 4 4 4", 0) == 0 ? 1 : 0;
            arrows += call.rfind("arrow 0 1 1 1", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(bounds, c.draws ? 1 : 0);
        EXPECT_EQ(arrows, c.draws ? 1 : 0);
        // Without input the thruster pushes and draws nothing.
        world.calls.clear();
        v->Position(0).cmd.forwardmove = 0;
        thruster->ApplyForces();
        EXPECT_TRUE(world.calls.empty());
    }
    g_debugVehicle.SetInteger(0);
    gameLocal.renderWorld = nullptr;
}

}  // namespace
