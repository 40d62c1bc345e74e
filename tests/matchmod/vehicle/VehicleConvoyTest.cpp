// The self-driving convoy: a monster vehicle on a rigid body that its own AI's driver steers over
// a floor on four pads toward its first stop, and its body's save.
#include "matchmod/game/GameCvars.h"
#include "matchmod/mapents/Target.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/script/Event.h"
#include "matchmod/vehicle/VehicleAI.h"
#include "matchmod/vehicle/VehicleConvoy.h"
#include "matchmod/vehicle/VehicleDriver.h"
#include "matchmod/vehicle/VehiclePart.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// This fixture lays a floor and defines four pads, a seat that carries them, the path stops and
// the driver's AI. Stop() and Convoy() spawn the actors of a test, and Frame() then lets the
// driver steer by itself; no test here sends input.
class VehicleConvoyTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        skeleton->decls.DefineTable("linear", "{ clamp { 0, 1 } }");
        decls.DefineEntity("target_vehicle_path", {{"spawnclass", "hxTarget"}});
        decls.DefineEntity("ai_vehicle_driver", {{"spawnclass", "wzVehicleAI"}});
        // Full force from the first frame: the fixture's floor box, unlike the world, gives no lift
        // to a pad that has sunk into it.
        const char* corners[] = {"48 32 0", "48 -32 0", "-48 32 0", "-48 -32 0"};
        for (int i = 0; i < 4; i++) {
            // The four pads share their keys apart from the offset, which puts one under each
            // corner of the body's 96 by 64 base as Convoy() sizes it.
            decls.DefineEntity(("convoy_pad_" + std::to_string(i)).c_str(),
                               {{"spawnclass", "wzVehicleHoverpad"}, {"height", "70"}, {"mins", "-4 -4 -4"},
                                {"maxs", "4 4 4"}, {"thrustForward", "400"}, {"thrustLeft", "200"}, {"forceUpTime", "0"},
                                {"offset", corners[i]}});
        }
        // A seat lists its parts under numbered keys, where the first one has no number.
        decls.DefineEntity("convoy_seat", {{"def_part", "convoy_pad_0"}, {"def_part2", "convoy_pad_1"},
                                           {"def_part3", "convoy_pad_2"}, {"def_part4", "convoy_pad_3"}});
        gameLocal.gravity = hxVec3(0.0f, 0.0f, -800.0f);
        // The bodies' clocks start at 0: a later start would make the first step that long.
        gameLocal.gameTime = 0;
        gameLocal.frameMsec = 16;
        g_vehicleMode.SetInteger(1);
        // The top of the floor box lies at z = 0, so an origin's z is directly its height above
        // the floor.
        hxEntity* floor = Thing({{"name", "floor"}, {"origin", "0 0 0"}, {"mins", "-2000 -2000 -32"},
                                 {"maxs", "2000 2000 0"}});
        if (floor != nullptr) floor->physics->AssignContents(1, -1);
    }
    // Each stop names the one after it as its target, which is how the path is chained and can be
    // closed into a loop.
    hxEntity* Stop(const char* name, const char* origin, const char* next) {
        return Spawn<hxTarget>({{"name", name}, {"classname", "target_vehicle_path"}, {"origin", origin},
                                {"min_distance", "32"}, {"target", next}});
    }
    wzVehicleConvoy* Convoy() {
        gameLocal.spawnArgs.Set("name", "convoy_1");
        gameLocal.spawnArgs.Set("def_position", "convoy_seat");
        // The body's lower bound is z = 0, so it starts 36 units above the floor, within the pads'
        // height of 70.
        gameLocal.spawnArgs.Set("origin", "0 0 36");
        gameLocal.spawnArgs.Set("mins", "-48 -32 0");
        gameLocal.spawnArgs.Set("maxs", "48 32 40");
        gameLocal.spawnArgs.Set("mass", "100");
        gameLocal.spawnArgs.Set("bouncyness", "0");
        gameLocal.spawnArgs.Set("friction_linear", "0.5");
        gameLocal.spawnArgs.Set("friction_angular", "0.5");
        gameLocal.spawnArgs.Set("friction_contact", "0.05");
        return Spawn<wzVehicleConvoy>({{"target", "stop_a"}});
    }
    // One 16 ms game frame of the three that drive: the AI, its driver, then the vehicle.
    void Frame(wzVehicleConvoy* convoy) {
        gameLocal.gameTime += 16;
        // The order matters: the AI and its driver set the input before the vehicle moves, so a
        // decision acts in the same frame. Events posted by any of them run last. Without an AI
        // just the vehicle is updated.
        if (wzVehicleAI* ai = convoy->DriverAI()) {
            ai->FrameUpdate();
            if (hxEntity* driver = ai->Driver()) driver->FrameUpdate();
        }
        convoy->FrameUpdate();
        hxEvent::ServiceEvents();
    }
    static const wzVehicleDriver* DriverOf(const wzVehicleConvoy* convoy) {
        const wzVehicleAI* ai = convoy->DriverAI();
        const hxEntity* driver = ai != nullptr ? ai->Driver() : nullptr;
        // The type is checked before the cast. No AI, no driver or a driver of another type all
        // give null, which the caller asserts on.
        return driver != nullptr && driver->IsType(wzVehicleDriver::Type) ? static_cast<const wzVehicleDriver*>(driver)
                                                                          : nullptr;
    }
};

TEST_F(VehicleConvoyTest, ItsOwnDriverCarriesItOnItsPadsTowardItsFirstStop) {
    hxEntity* a = Stop("stop_a", "256 0 1", "stop_b");
    // The two stops point at each other from opposite sides, so heading for the wrong one would
    // show as negative x.
    Stop("stop_b", "-256 0 1", "stop_a");
    wzVehicleConvoy* convoy = Convoy();
    ASSERT_NE(convoy, nullptr) << TestCommon().LastErrorText();
    // Events posted while spawning run here, before the driver is looked up and expected in his
    // seat.
    hxEvent::ServiceEvents();
    ASSERT_EQ(convoy->physics, &convoy->physicsObj);
    EXPECT_EQ(convoy->physicsObj.ContentsOf(-1), 256);
    const wzVehicleDriver* driver = DriverOf(convoy);
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->SeatedVehicle(), convoy);
    ASSERT_EQ(driver->pathGoal.stop.GetEntity(), a);
    // Two thirds of a second: the stop lies ahead along x, so the driver gives forward input only.
    float lowest = 1000.0f;
    for (int frame = 0; frame < 40; frame++) {
        Frame(convoy);
        // The lowest height over all frames is kept, because a check at the end would miss a body
        // that touched down and rose again.
        lowest = std::min(lowest, convoy->VehicleOrigin().z);
    }
    const wzVehiclePosition& seat = convoy->Position(0);
    EXPECT_GT(seat.cmd.forwardmove, 0);
    for (int i = 0; i < seat.NumParts(); i++) EXPECT_TRUE(seat.Part(i)->IsActive()) << i;
    const hxVec3 at = convoy->VehicleOrigin();
    // In 640 ms it must cover a quarter of the 256 units to the stop, while drifting less than 8
    // sideways.
    EXPECT_GT(at.x, 64.0f);
    EXPECT_LT(std::fabs(at.y), 8.0f);
    // The pads hold it off the floor all the way.
    EXPECT_GT(lowest, 8.0f);
    // The first stop is still the goal, so the driver has not yet passed on to stop_b.
    EXPECT_EQ(driver->pathGoal.stop.GetEntity(), a);
}

TEST_F(VehicleConvoyTest, ItsBodyComesBackFromASaveAndACutRecordIsRefused) {
    Stop("stop_a", "256 0 1", "stop_a");
    wzVehicleConvoy* saved = Convoy();
    ASSERT_NE(saved, nullptr);
    hxEvent::ServiceEvents();
    // Running 960 ms first gives the body a real velocity; a body at rest would restore to zero
    // whether or not the velocity was saved.
    for (int frame = 0; frame < 60; frame++) Frame(saved);
    const hxVec3 velocity = saved->physicsObj.LinearVelocityOf(0);
    ASSERT_GT(velocity.LengthSqr(), 0.0f);
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& f) { saved->Save(&f); });
    const hxVec3 origin = saved->VehicleOrigin();
    // The same vehicle is lifted, halted and given a zero old velocity after saving, so the values
    // compared below must have been read back.
    saved->physicsObj.PlaceOrigin(hxVec3(0.0f, 0.0f, 500.0f), -1);
    saved->physicsObj.AssignLinearVelocity(hxVec3(0.0f, 0.0f, 0.0f), 0);
    saved->oldVelocity.Set(0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& f) { saved->Restore(&f); }));
    EXPECT_EQ(saved->physics, &saved->physicsObj);
    // Origin and velocity are compared exactly, so the record may not round them.
    EXPECT_TRUE(saved->VehicleOrigin() == origin);
    EXPECT_TRUE(saved->physicsObj.LinearVelocityOf(0) == velocity);
    EXPECT_GT(saved->oldVelocity.LengthSqr(), 0.0f);
    // Six bytes are taken off the end. The restore has to report that the record ran out instead
    // of accepting a partly read body.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 6);
    EXPECT_FALSE(RestoredRecord(cut, [&](hxRestoreGame& f) { saved->Restore(&f); }));
}

}  // namespace
