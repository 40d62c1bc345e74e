// The sound, light and thruster parts: decibel levels and their glides, the light's two switches
// and its fresh handle after a restore, the thruster's key and axis.
#include "matchmod/game/SaveGame.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehiclePartSound.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "matchmod/vehicle/VehicleRigid.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/support/LightDefRenderWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Parts are made the way the game makes them, by spawning a vehicle whose seat names the part, and
// are then driven directly. The recording render world keeps a list of the lights that exist, so a
// test can compare a light's handle with what the renderer holds.
class VehiclePartKindsTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        gameLocal.renderWorld = &world;
        gameLocal.gameTime = 1000;
        decls.DefineEntity("vehicle_ai_null_position", {});
        // Only this light starts switched off. The next definition leaves out "start_on", and its
        // light starts switched on.
        decls.DefineEntity("part_light", {{"spawnclass", "wzVehicleLight"}, {"start_on", "0"}, {"radius", "300"}});
        decls.DefineEntity("part_light_on", {{"spawnclass", "wzVehicleLight"}, {"radius", "300"}});
        // Both keys hold a low and a high end. The volume is given in decibels, the frequency
        // shift as a plain factor.
        decls.DefineEntity("part_sound", {{"spawnclass", "wzVehicleSound"}, {"volume", "-6 0"}, {"freqShift", "0.5 1.5"}});
        decls.DefineEntity("part_quiet", {{"spawnclass", "wzVehicleSound"}, {"volume", "-70 -60"}});
        decls.DefineEntity("part_up", {{"spawnclass", "wzVehicleThruster"}, {"key", "UP"}, {"force", "-500"},
                                       {"forceAxis", "2"}});
        decls.DefineEntity("part_bad_axis", {{"spawnclass", "wzVehicleThruster"}, {"key", "forward"}, {"forceAxis", "3"}});
        decls.DefineEntity("part_no_key", {{"spawnclass", "wzVehicleThruster"}, {"key", "sideways"}});
    }
    void TearDown() override {
        // The pointer is cleared while `world` still exists, so the base TearDown runs without a
        // render world.
        gameLocal.renderWorld = nullptr;
        ActorFixture::TearDown();
    }
    // A vehicle whose one seat holds the named part.
    wzVehiclePart* PartOf(const char* partDef, const char* name = "buggy") {
        // The seat is defined on the spot from the part's name: "part_light" gives
        // "seat_part_light".
        const std::string seat = std::string("seat_") + partDef;
        decls.DefineEntity(seat.c_str(), {{"def_part", partDef}});
        gameLocal.spawnArgs.Set("def_position", seat.c_str());
        gameLocal.spawnArgs.Set("name", name);
        // Kept in the fixture so that a test can reach the seat afterwards. A second call replaces
        // it with the newer vehicle.
        vehicle = Spawn<wzVehicle>();
        // A seat with any number of parts other than one gives null, so the callers' null checks
        // also catch a part that was not made.
        if (vehicle == nullptr || vehicle->Position(0).NumParts() != 1) return nullptr;
        return vehicle->Position(0).Part(0);
    }
    int Count(const char* prefix) const {
        return int(std::count_if(world.calls.begin(), world.calls.end(),
                                 [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
    hxLightDefRenderWorld world;
    wzVehicle* vehicle = nullptr;
};

TEST_F(VehiclePartKindsTest, SoundLevelsAreDecibelsAndGlideInAHundredMilliseconds) {
    ASSERT_NE(PartOf("part_sound"), nullptr);
    auto* sound = static_cast<wzVehicleSound*>(vehicle->Position(0).Part(0));
    ASSERT_TRUE(sound->IsType(wzVehicleSound::Type));
    // -6 dB is 10^(-6/20), about 0.501, and 0 dB is exactly 1.
    EXPECT_NEAR(sound->volume.x, 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(sound->volume.y, 1.0f);
    EXPECT_TRUE(sound->autoActivate);
    // Levels are fractions of the range: 0 picks the low end and 1 the high end.
    sound->SetLevels(0.0f, 0.0f);
    // A second passes so that the first glide is over and the next one starts from the low ends.
    gameLocal.gameTime = 2000;
    sound->SetLevels(1.0f, 1.0f);
    // Halfway through the 100 ms from 2000 to 2100, the volume is midway between 0.5 and 1, and
    // the frequency shift midway between 0.5 and 1.5.
    EXPECT_NEAR(sound->volumeInterp.ValueAt(2050.0f), 0.75f, 0.01f);
    EXPECT_NEAR(sound->freqInterp.ValueAt(2050.0f), 1.0f, 0.001f);
    EXPECT_FLOAT_EQ(sound->volumeInterp.ValueAt(2100.0f), 1.0f);
    EXPECT_FLOAT_EQ(sound->freqInterp.ValueAt(2100.0f), 1.5f);

    auto* quiet = static_cast<wzVehicleSound*>(PartOf("part_quiet", "quiet"));
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(quiet->volume.x, 0.0f);   // below -60 dB is silence
}

TEST_F(VehiclePartKindsTest, AnEngineLoopIsTheSeatsOwnToStartAndStop) {
    // The seat has no "def_part" here. Its "snd_loop" key alone makes it create a sound part for
    // the engine.
    decls.DefineEntity("seat_engine", {{"snd_loop", "engine_loop"}, {"maxsoundspeed", "400"}});
    decls.DefineEntity("seat_silent", {});
    gameLocal.spawnArgs.Set("def_position", "seat_engine");
    gameLocal.spawnArgs.Set("def_position2", "seat_silent");
    wzVehicle* v = Spawn<wzVehicle>();
    ASSERT_NE(v, nullptr);
    const wzVehiclePosition& seat = v->Position(0);
    // An index into the seat's part list. -1 means no engine sound, and EngineSound() then returns
    // null.
    ASSERT_EQ(seat.engineSoundPart, 0);
    ASSERT_NE(seat.EngineSound(), nullptr);
    // Unlike a sound from "def_part", this one must not start together with the other parts, as
    // the seat decides when the engine runs.
    EXPECT_FALSE(seat.EngineSound()->autoActivate);
    EXPECT_STREQ(seat.EngineSound()->soundLoop.Text(), "engine_loop");
    EXPECT_EQ(v->Position(1).engineSoundPart, -1);
    EXPECT_EQ(v->Position(1).EngineSound(), nullptr);
}

// A light is in the render world only while the part is active and its switch is on. A handle of
// -1 means that it isn't there. Activation changes the first condition and the light impulse the
// second, and neither touches the other.
TEST_F(VehiclePartKindsTest, ALightShowsOnlyWhileActiveAndSwitchedOn) {
    auto* light = static_cast<wzVehicleLight*>(PartOf("part_light"));
    ASSERT_NE(light, nullptr);
    ASSERT_TRUE(light->IsType(wzVehicleLight::Type));
    EXPECT_FLOAT_EQ(light->renderLight.lightRadius.x, 300.0f);
    EXPECT_TRUE(light->renderLight.pointLight);
    light->Activate(true);
    EXPECT_EQ(light->lightHandle, -1);   // "start_on" 0: dark on entry
    // Any impulse other than LIGHT_IMPULSE must leave the switch alone.
    light->HandleImpulse(49);
    EXPECT_EQ(light->lightHandle, -1);
    light->HandleImpulse(wzVehicleLight::LIGHT_IMPULSE);
    EXPECT_NE(light->lightHandle, -1);
    EXPECT_EQ(world.lights.size(), 1u);
    // The impulse toggles, so the second one takes the light out of the render world instead of
    // adding another.
    light->HandleImpulse(wzVehicleLight::LIGHT_IMPULSE);
    EXPECT_EQ(light->lightHandle, -1);
    EXPECT_TRUE(world.lights.empty());

    auto* lit = static_cast<wzVehicleLight*>(PartOf("part_light_on", "lit"));
    ASSERT_NE(lit, nullptr);
    lit->Activate(true);
    EXPECT_NE(lit->lightHandle, -1);
    lit->Activate(false);   // deactivated while on: the light goes, the switch stays
    EXPECT_EQ(lit->lightHandle, -1);
    EXPECT_TRUE(lit->lightOn);
    // The switch was left on, so activation alone brings the light back without a new impulse.
    lit->Activate(true);
    EXPECT_NE(lit->lightHandle, -1);
}

TEST_F(VehiclePartKindsTest, ALitLightRestoresWithAFreshHandle) {
    auto* lit = static_cast<wzVehicleLight*>(PartOf("part_light_on"));
    ASSERT_NE(lit, nullptr);
    lit->Activate(true);
    const int before = lit->lightHandle;
    ASSERT_NE(before, -1);
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { save.WriteStaticObject(*lit); });
    wzVehicleLight copy;
    // The copy is a bare object that no seat made, so it gets its seat and keys from Setup before
    // the saved state is read into it.
    copy.Setup(&vehicle->Position(0), lit->spawnArgs, 16);
    {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&file);
        restore.ReadStaticObject(copy);
        EXPECT_FALSE(restore.Failed());
    }
    EXPECT_NE(copy.lightHandle, -1);
    // The saved handle belongs to the first light, which is still lit. Taking it over would leave
    // both parts steering one render light, so the restore adds its own and the world then holds
    // two.
    EXPECT_NE(copy.lightHandle, before);
    EXPECT_EQ(world.lights.size(), 2u);
    EXPECT_TRUE(copy.lightOn);
}

TEST_F(VehiclePartKindsTest, ThrusterKeysAndAxes) {
    struct Case {
        const char* def;
        int inputKey;
        int forceAxis;
        float force;
        bool warns;
    };
    // Key names ignore case, as "UP" gives 2. A refused axis is reported but stays stored as 3, so
    // ApplyForces has to check it again. An unknown key gives INPUT_NONE without this warning.
    const Case cases[] = {
        {"part_up", 2, 2, -500.0f, false},
        {"part_bad_axis", 0, 3, 0.0f, true},
        {"part_no_key", wzVehicleThruster::INPUT_NONE, 0, 0.0f, false},
    };
    for (const Case& c : cases) {
        // Cleared for each row, or the warning from the bad axis would still be found in the row
        // after it.
        TestCommon().warnings.clear();
        auto* thruster = static_cast<wzVehicleThruster*>(PartOf(c.def, c.def));
        ASSERT_NE(thruster, nullptr) << c.def;
        ASSERT_TRUE(thruster->IsType(wzVehicleThruster::Type));
        EXPECT_EQ(thruster->inputKey, c.inputKey) << c.def;
        EXPECT_EQ(thruster->forceAxis, c.forceAxis) << c.def;
        EXPECT_FLOAT_EQ(thruster->force, c.force) << c.def;
        EXPECT_EQ(Warned("forceAxis 3 is not 0, 1 or 2"), c.warns) << c.def;
        // Pushing with a refused axis or without a key does nothing and never reads past the axis.
        thruster->Activate(true);
        // Both inputs are set, so each thruster with a valid key has something to react to.
        vehicle->Position(0).cmd.forwardmove = 127;
        vehicle->Position(0).cmd.upmove = 1;
        thruster->ApplyForces();
    }
}

}  // namespace

namespace {

TEST_F(VehiclePartKindsTest, AThrusterPushesAlongItsAxisTheSameForAnyInput) {
    decls.DefineEntity("seat_up", {{"def_part", "part_up"}});
    float pushed[2] = {};
    // The smallest and the largest positive input. Equal results show that the push depends on the
    // input's sign and not on its size.
    const int8_t inputs[2] = {1, 127};
    for (int i = 0; i < 2; i++) {
        gameLocal.spawnArgs.Set("def_position", "seat_up");
        gameLocal.spawnArgs.Set("name", i == 0 ? "rigid_a" : "rigid_b");
        wzVehicleRigid* v = Spawn<wzVehicleRigid>();
        ASSERT_NE(v, nullptr);
        wzVehiclePart* thruster = v->Position(0).Part(0);
        // Written straight into the seat's command instead of through SetInput, which would
        // activate the parts and spoil the inactive check below.
        v->Position(0).cmd.upmove = inputs[i];
        thruster->ApplyForces();   // inactive: nothing
        EXPECT_EQ(v->physicsObj.LinearVelocityOf(0).z, 0.0f);
        thruster->Activate(true);
        thruster->ApplyForces();
        // Read right after ApplyForces, with no physics step between, so the velocity is this one
        // push alone.
        pushed[i] = v->physicsObj.LinearVelocityOf(0).z;
    }
    // "force" -500 pushes against the up row.
    EXPECT_LT(pushed[0], 0.0f);
    EXPECT_FLOAT_EQ(pushed[0], pushed[1]);
}

}  // namespace
