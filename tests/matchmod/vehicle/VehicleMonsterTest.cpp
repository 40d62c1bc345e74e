// The monster-driven vehicle: its AI companion's keys and seat, the vehicle gone one frame after
// the companion, the enemy and goal queries, and the collision model's mass from its keys.
#include "matchmod/mapents/Target.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/physics/Physics_RigidBody.h"
#include "matchmod/script/Event.h"
#include "matchmod/vehicle/VehicleAI.h"
#include "matchmod/vehicle/VehicleDriver.h"
#include "matchmod/vehicle/VehicleMonster.h"
#include "tests/matchmod/actor/ActorFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The companion is looked up under the fixed name "ai_vehicle_driver", so the fixture defines it
// before a vehicle spawns. A test that needs a bad companion defines the same name again.
class VehicleMonsterTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        decls.DefineEntity("vehicle_ai_null_position", {});
        decls.DefineEntity("target_vehicle_path", {{"spawnclass", "hxTarget"}});
        decls.DefineEntity("ai_vehicle_driver", {{"spawnclass", "wzVehicleAI"}});
        gameLocal.gameTime = 1000;
        gameLocal.frameMsec = 16;
    }
    // The vehicle stands at the world origin, so an offset from it has the same numbers as the
    // other entity's position. The box is 64 by 64 by 32 units.
    wzVehicleMonster* Convoy(std::initializer_list<std::pair<const char*, const char*>> more = {}) {
        gameLocal.spawnArgs.Set("name", "convoy_1");
        gameLocal.spawnArgs.Set("def_position", "vehicle_ai_null_position");
        gameLocal.spawnArgs.Set("origin", "0 0 0");
        gameLocal.spawnArgs.Set("mins", "-32 -32 0");
        gameLocal.spawnArgs.Set("maxs", "32 32 32");
        return Spawn<wzVehicleMonster>(more);
    }
};

// CompanionArgs needs only a dictionary and a name, so nothing is spawned here. The number comes
// from the position among the target keys, not from the old suffix: "target_a" is the second and
// becomes "target1", while "target2" keeps its name because it is the third. "health" lies between
// them and uses up no number.
TEST_F(VehicleMonsterTest, TargetKeysAreNumberedInWalkOrderForTheCompanion) {
    hxDict keys;
    keys.Set("target", "stop_a");
    keys.Set("target_a", "stop_b");
    keys.Set("health", "100");
    keys.Set("target2", "stop_c");
    const hxDict args = wzVehicleMonster::CompanionArgs(keys, "convoy_1");
    EXPECT_STREQ(args.GetString("target"), "stop_a");
    EXPECT_STREQ(args.GetString("target1"), "stop_b");
    EXPECT_STREQ(args.GetString("target2"), "stop_c");
    // The old spelling must not stay beside the new one, or the same stop would be listed twice.
    EXPECT_EQ(args.FindKey("target_a"), nullptr);
    EXPECT_STREQ(args.GetString("bind"), "convoy_1");
    EXPECT_STREQ(args.GetString("hide"), "1");
}

TEST_F(VehicleMonsterTest, TheCompanionDrivesAndTheVehicleGoesAFrameAfterIt) {
    // The stop is spawned before the convoy, so its name already belongs to an entity when the
    // driver's path goal is looked up.
    hxEntity* stop = Spawn<hxTarget>({{"name", "stop_a"}, {"classname", "target_vehicle_path"}, {"origin", "384 0 0"}});
    wzVehicleMonster* convoy = Convoy({{"target", "stop_a"}});
    ASSERT_NE(convoy, nullptr);
    wzVehicleAI* ai = convoy->DriverAI();
    ASSERT_NE(ai, nullptr);
    EXPECT_STREQ(ai->spawnArgs.GetString("target"), "stop_a");
    hxEvent::ServiceEvents();   // the bind waits for the queue
    EXPECT_TRUE(ai->IsBoundTo(convoy));
    auto* driver = static_cast<wzVehicleDriver*>(ai->Driver());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->SeatedVehicle(), convoy);
    EXPECT_EQ(driver->pathGoal.stop.GetEntity(), stop);
    // The companion is bound to the vehicle, and the vehicle does not take impulses from it.
    EXPECT_FALSE(convoy->AbsorbsImpulseFrom(ai, 0));
    // The goal and the enemy, as offsets from the vehicle.
    EXPECT_TRUE(convoy->GoalOffset() == hxVec3(384.0f, 0.0f, 0.0f));
    EXPECT_TRUE(convoy->EnemyOffset() == hxVec3(0.0f, 0.0f, 0.0f));   // no enemy yet
    hxEntity* enemy = Thing({{"name", "enemy"}, {"origin", "100 0 0"}});
    // The enemy is put straight into the companion's state, so the queries are tested without the
    // AI having to notice anyone.
    ai->enemy.ent = hxEntityHandle(enemy);
    // EnemyOffset aims 36 units above the enemy's origin, while EnemyOrigin on the next line gives
    // the plain position.
    EXPECT_TRUE(convoy->EnemyOffset() == hxVec3(100.0f, 0.0f, 36.0f));
    EXPECT_TRUE(convoy->EnemyOrigin() == hxVec3(100.0f, 0.0f, 0.0f));
    // Its companion gone, the vehicle removes itself at the next event service.
    const hxEntityHandle handle(convoy);
    // The driver is deleted by hand and before the companion, so it doesn't outlive the AI it
    // belongs to.
    delete driver;
    delete ai;
    // FrameUpdate notices the missing companion but only queues the removal, so the handle still
    // resolves until ServiceEvents runs. The check goes through the handle because `convoy` itself
    // dangles after that.
    convoy->FrameUpdate();
    EXPECT_NE(handle.GetEntity(), nullptr);
    hxEvent::ServiceEvents();
    EXPECT_EQ(handle.GetEntity(), nullptr);
}

TEST_F(VehicleMonsterTest, WithoutTheDefinitionItWarnsAndGoes) {
    // The name now exists but its class is not wzVehicleAI. That is treated like a missing
    // definition: the vehicle still spawns, gives the same warning and has no companion.
    decls.DefineEntity("ai_vehicle_driver", {{"spawnclass", "hxStaticEntity"}});
    wzVehicleMonster* convoy = Convoy({{"name", "convoy_2"}});
    ASSERT_NE(convoy, nullptr);
    EXPECT_EQ(convoy->DriverAI(), nullptr);
    EXPECT_TRUE(Warned("Unable to find \"entityDef ai_vehicle_driver\"."));
    const hxEntityHandle handle(convoy);
    // The removal takes the same path as for a companion that was lost later: FrameUpdate queues
    // it and the event service carries it out.
    convoy->FrameUpdate();
    hxEvent::ServiceEvents();
    EXPECT_EQ(handle.GetEntity(), nullptr);
}

TEST_F(VehicleMonsterTest, OnlyAPositiveMassReplacesTheModelsOwn) {
    struct Case {
        const char* mass;
        bool replaced;
    };
    const Case cases[] = {{"0", false}, {"-5", false}, {"250", true}};
    // Zero stands for "not measured yet". The "0" row stores the model's own mass and the "-5" row
    // must match it. The check after the loop makes sure that the stored mass is above zero, so
    // the comparison means something.
    float modelMass = 0.0f;
    int n = 0;
    for (const Case& c : cases) {
        // The convoys of earlier rows are still alive, so each row needs its own name: convoy_m0,
        // convoy_m1, convoy_m2.
        wzVehicleMonster* convoy = Convoy({{"name", ("convoy_m" + std::to_string(n++)).c_str()}, {"mass", c.mass}});
        ASSERT_NE(convoy, nullptr);
        // A separate body is loaded here, so the vehicle's own physics is left alone. Its owner is
        // set before the load because the mass comes from the owner's keys.
        hxPhysics_RigidBody body;
        body.SetOwnerEntity(convoy);
        convoy->LoadCollisionModel(&body);
        ASSERT_NE(body.ClipModelAt(0), nullptr);
        if (!c.replaced) {
            if (modelMass == 0.0f) modelMass = body.MassOf(-1);
            EXPECT_FLOAT_EQ(body.MassOf(-1), modelMass) << c.mass;
        } else {
            EXPECT_FLOAT_EQ(body.MassOf(-1), 250.0f);
        }
    }
    EXPECT_GT(modelMass, 0.0f);
}

}  // namespace
