// The rigid vehicle: its body from spawn keys, the stop stamp the driver reads, impulses it never
// refuses and its snapshot.
#include "matchmod/physics/Physics.h"
#include "matchmod/vehicle/VehicleRigid.h"
#include "tests/matchmod/ActorFixture.h"

#include <gtest/gtest.h>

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

}  // namespace
