// The turret part: each view change brought into -180..180, the turn rate and the limits, the
// joint rotation, refused keys, and the alignment of the body that a wall undoes into a push.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "matchmod/vehicle/VehicleRigid.h"
#include "matchmod/vehicle/VehiclePartSound.h"
#include "matchmod/vehicle/VehicleTurret.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/matchmod/SavedBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A view angle in the command's 16-bit units.
int16_t Short(float degrees) { return static_cast<int16_t>(std::lround(degrees * 65536.0f / 360.0f) & 0xffff); }

// Drives the turret without running the vehicle's whole frame: a test writes the old and new view
// into the seat's commands and calls PostThink itself. An activated turret then turns by the
// difference between the two, at most its turn rate times the 50 ms frame.
class VehicleTurretTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        decls.DefineEntity("vehicle_ai_null_position", {});
        // The value of "yaw" or "pitch" is the index of the view angle that drives it, so 1 is the
        // view's yaw and 0 its pitch. Only the yaw has limits here, and 90 degrees a second allow
        // 4.5 a frame.
        decls.DefineEntity("part_turret", {{"spawnclass", "wzVehicleTurret"}, {"joint", "spine"}, {"yaw", "1"},
                                           {"minyaw", "-45"}, {"maxyaw", "45"}, {"pitch", "0"}, {"turnrate", "90"}});
        // 1000 degrees a second allow 50 in a 50 ms frame, more than the turns made with this
        // part, so the rate never cuts them short.
        decls.DefineEntity("part_turret_free", {{"spawnclass", "wzVehicleTurret"}, {"joint", "spine"}, {"yaw", "1"},
                                                {"yawinvert", "1"}, {"turnrate", "1000"}});
        decls.DefineEntity("part_turret_bad", {{"spawnclass", "wzVehicleTurret"}, {"yaw", "3"}, {"roll", "-2"},
                                               {"alignment_axis", "5"}});
        decls.DefineEntity("part_turret_align", {{"spawnclass", "wzVehicleTurret"}, {"joint", "spine"}, {"yaw", "1"},
                                                 {"turnrate", "1000"}, {"alignment_joint", "spine"}});
        decls.DefineEntity("part_turret_loud", {{"spawnclass", "wzVehicleTurret"}, {"joint", "spine"}, {"yaw", "1"},
                                                {"turnrate", "90"}, {"snd_loop", "turret_loop"}, {"volume", "-6 0"}});
        gameLocal.gameTime = 1000;
        gameLocal.frameMsec = 50;
        g_vehicleMode.SetInteger(1);
    }
    // The mode and the frame length are globals that outlive the fixture. The reset also covers an
    // alignment case that ends early on a failed assertion while the mode is 0.
    void TearDown() override {
        g_vehicleMode.SetInteger(1);
        gameLocal.frameMsec = 16;
        ActorFixture::TearDown();
    }
    // Makes a position def holding the one part and spawns a vehicle with it. The result is null
    // when the spawn fails, when the seat does not hold exactly one part, or when that part is no
    // turret. A turret with a loop sound adds a second part to its seat, so it cannot be fetched
    // this way.
    wzVehicleTurret* TurretOf(const char* partDef, const char* name = "tank") {
        const std::string seat = std::string("seat_") + partDef;
        decls.DefineEntity(seat.c_str(), {{"def_part", partDef}});
        gameLocal.spawnArgs.Set("def_position", seat.c_str());
        gameLocal.spawnArgs.Set("name", name);
        gameLocal.spawnArgs.Set("model", "testactor");
        gameLocal.spawnArgs.Set("mins", "-40 -40 0");
        gameLocal.spawnArgs.Set("maxs", "40 40 64");
        vehicle = Spawn<wzVehicleRigid>();
        if (vehicle == nullptr || vehicle->Position(0).NumParts() != 1) return nullptr;
        wzVehiclePart* part = vehicle->Position(0).Part(0);
        return part->IsType(wzVehicleTurret::Type) ? static_cast<wzVehicleTurret*>(part) : nullptr;
    }
    // One frame whose view changed from `from` to `to` degrees in the component.
    void Turn(wzVehicleTurret* turret, int component, float from, float to) {
        wzVehiclePosition& seat = vehicle->Position(0);
        // Both ends are written each time, so repeated calls add up: a second turn from 0 to 30
        // asks for another 30 degrees although the view looks the same.
        seat.oldCmd.angles[component] = Short(from);
        seat.cmd.angles[component] = Short(to);
        turret->PostThink();
    }
    wzVehicleRigid* vehicle = nullptr;
};

TEST_F(VehicleTurretTest, TurnStepsWrapLimitAndTakeTheirSign) {
    struct Case {
        float change, sign, maxStep, expected;
    };
    // The change is wrapped first, then signed and limited. 350 becomes -10, -400 becomes -40 and
    // 720 becomes 0, while 180 stays positive at the edge of the range. With a limit of 4.5, a
    // change of 30 gives 4.5 and one of -30 gives -4.5.
    const Case cases[] = {
        {350.0f, 1.0f, 1000.0f, -10.0f}, {10.0f, -1.0f, 1000.0f, -10.0f}, {30.0f, 1.0f, 4.5f, 4.5f},
        {-30.0f, 1.0f, 4.5f, -4.5f},     {0.0f, 1.0f, 4.5f, 0.0f},         {-400.0f, 1.0f, 1000.0f, -40.0f},
        {720.0f, 1.0f, 1000.0f, 0.0f},   {180.0f, 1.0f, 1000.0f, 180.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(wzVehicleTurret::TurnStep(c.change, c.sign, c.maxStep), c.expected, 1e-3f) << c.change;
    }
}

TEST_F(VehicleTurretTest, TheRateAndTheLimitsHoldWhateverTheViewDoes) {
    wzVehicleTurret* turret = TurretOf("part_turret");
    ASSERT_NE(turret, nullptr);
    turret->Activate(true);
    // 90 degrees a second over 50 ms: 4.5 at most.
    Turn(turret, 1, 0.0f, 30.0f);
    EXPECT_NEAR(turret->turretAngles.yaw, 4.5f, 1e-3f);
    // 20 more steps of 4.5 would bring the yaw to 94.5, so it must stop at the upper limit of 45.
    for (int i = 0; i < 20; i++) Turn(turret, 1, 0.0f, 30.0f);
    EXPECT_FLOAT_EQ(turret->turretAngles.yaw, 45.0f);
    // 40 steps of -4.5 are 180 degrees, enough to cross the whole range from 45 and be held at
    // -45.
    for (int i = 0; i < 40; i++) Turn(turret, 1, 30.0f, 0.0f);
    EXPECT_FLOAT_EQ(turret->turretAngles.yaw, -45.0f);
    // The unlimited pitch wraps into 0..360.
    Turn(turret, 0, 0.0f, -2.0f);
    EXPECT_NEAR(turret->turretAngles.pitch, 358.0f, 0.01f);
    // Inactive, the view changes nothing.
    turret->Activate(false);
    const hxAngles kept = turret->turretAngles;
    Turn(turret, 1, 0.0f, 30.0f);
    EXPECT_TRUE(turret->turretAngles == kept);
    // The joint carries yaw x pitch x roll.
    hxJointModifier* mod = vehicle->AnimatorOf()->FindJointModifier(turret->joint);
    ASSERT_NE(mod, nullptr);
    const hxMat3 expected = hxAngles(0, -45.0f, 0).ToMat3() * hxAngles(358.0f, 0, 0).ToMat3();
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) EXPECT_NEAR(mod->rotation[r][c], expected[r][c], 1e-3f);
    }
    EXPECT_EQ(mod->rotationMode, JOINTMOD_LOCAL);
}

TEST_F(VehicleTurretTest, AnUnlimitedInvertedYawTakesTheShortWayRound) {
    wzVehicleTurret* turret = TurretOf("part_turret_free");
    ASSERT_NE(turret, nullptr);
    turret->Activate(true);
    // From 10 to 0 is -10 degrees of view, inverted +10.
    Turn(turret, 1, 10.0f, 0.0f);
    EXPECT_NEAR(turret->turretAngles.yaw, 10.0f, 0.01f);
    // 350 degrees of change is -10, inverted +10 again.
    wzVehiclePosition& seat = vehicle->Position(0);
    // The raw units stand for about -175 and 175 degrees. Their difference is 63716 units, or 350
    // degrees: the view crossed the half-turn seam and really moved 10 degrees the other way.
    seat.oldCmd.angles[1] = -31858;
    seat.cmd.angles[1] = 31858;
    turret->PostThink();
    EXPECT_NEAR(turret->turretAngles.yaw, 20.0f, 0.01f);
}

TEST_F(VehicleTurretTest, KeysOutsideTheirRangeAreRefusedAtSpawn) {
    wzVehicleTurret* turret = TurretOf("part_turret_bad");
    ASSERT_NE(turret, nullptr);
    // A refused key leaves -1, which ties the angle to no view component. That is why the turn
    // below leaves the turret at zero.
    EXPECT_EQ(turret->angleMap[1], -1);
    EXPECT_EQ(turret->angleMap[2], -1);
    EXPECT_TRUE(Warned("\"yaw\" 3 is not -1, 0, 1 or 2"));
    EXPECT_TRUE(Warned("\"roll\" -2 is not -1, 0, 1 or 2"));
    EXPECT_TRUE(Warned("\"alignment_axis\" 5 is not 0, 1 or 2"));
    turret->Activate(true);
    Turn(turret, 1, 0.0f, 30.0f);
    EXPECT_TRUE(turret->turretAngles == hxAngles(0, 0, 0));
}

TEST_F(VehicleTurretTest, AlignmentTurnsTheBodyUnlessAWallUndoesItIntoAPush) {
    struct Case {
        int mode;
        bool wall;
        bool bodyTurns;
    };
    // The body turns only in mode 1 with room to do so. Mode 0 leaves it alone without marking it
    // as blocked, and the wall case turns it back and sets alignBlocked.
    const Case cases[] = {{1, false, true}, {0, false, false}, {1, true, false}};
    int n = 0;
    for (const Case& c : cases) {
        g_vehicleMode.SetInteger(c.mode);
        const std::string name = "tank_" + std::to_string(n++);
        hxEntity* wall = nullptr;
        if (c.wall) {
            // Where the lifted test box stands: 64 to 96 above the origin.
            wall = Thing({{"name", "wall"}, {"origin", "0 0 0"}, {"mins", "30 -60 60"}, {"maxs", "50 60 100"}});
            ASSERT_NE(wall, nullptr);
            wall->physics->AssignContents(1, -1);
        }
        wzVehicleTurret* turret = TurretOf("part_turret_align", name.c_str());
        ASSERT_NE(turret, nullptr) << name;
        turret->Activate(true);
        // A copy, since it has to keep the axis from before PostThink for the comparison.
        const hxMat3 before = vehicle->physics->AxisOf(0);
        Turn(turret, 1, 0.0f, 30.0f);
        const bool turned = !(vehicle->physics->AxisOf(0) == before);
        EXPECT_EQ(turned, c.bodyTurns) << name;
        EXPECT_EQ(turret->alignBlocked, c.wall) << name;
        if (c.bodyTurns) {
            // The body has taken over part of the turn, so the turret's own yaw drops below the 30
            // degrees the view asked for. Blocked by the wall, the turret keeps all 30.
            EXPECT_LT(turret->turretAngles.yaw, 29.9f) << name;   // the aim holds
        }
        if (c.wall) {
            EXPECT_NEAR(turret->turretAngles.yaw, 30.0f, 0.01f);
            // The push comes in two steps. PostThink only notes that the turn was blocked, and the
            // velocity is still zero; the next PreThink turns that note into a velocity and clears
            // it.
            EXPECT_EQ(vehicle->physics->LinearVelocityOf(0).LengthSqr(), 0.0f);
            turret->PreThink();
            EXPECT_FALSE(turret->alignBlocked);
            EXPECT_GT(vehicle->physics->LinearVelocityOf(0).LengthSqr(), 0.0f);
            delete wall;
        }
        // Each case spawns its vehicle at the same place, so this one and its wall have to be gone
        // before the next. Clearing the pointer keeps it from naming a deleted vehicle.
        delete vehicle;
        vehicle = nullptr;
    }
}

TEST_F(VehicleTurretTest, TheLoopSoundRunsOnBrieflyThenFades) {
    decls.DefineEntity("seat_loud", {{"def_part", "part_turret_loud"}});
    gameLocal.spawnArgs.Set("def_position", "seat_loud");
    gameLocal.spawnArgs.Set("model", "testactor");
    vehicle = Spawn<wzVehicleRigid>();
    ASSERT_NE(vehicle, nullptr);
    // The sound part goes into the seat ahead of the turret that made it.
    ASSERT_EQ(vehicle->Position(0).NumParts(), 2);
    auto* turret = static_cast<wzVehicleTurret*>(vehicle->Position(0).Part(1));
    ASSERT_TRUE(turret->IsType(wzVehicleTurret::Type));
    // The index counts within the seat's own part list, where the sound part is 0 and the turret
    // 1.
    ASSERT_EQ(turret->soundIndex, 0);
    wzVehicleSound* sound = turret->LoopSound();
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->autoActivate);
    turret->Activate(true);
    // The 30 degrees are cut to the 4.5 that the rate allows, which counts as full speed and aims
    // the volume at its upper level.
    Turn(turret, 1, 0.0f, 30.0f);   // a full-rate turn
    EXPECT_EQ(turret->soundStopTime, gameLocal.gameTime + wzVehicleTurret::SOUND_HOLD_MS);
    EXPECT_FLOAT_EQ(sound->volumeInterp.endValue, sound->volume.y);
    gameLocal.gameTime += 50;
    Turn(turret, 1, 0.0f, 0.0f);   // still: the lowest levels until the hold ends
    EXPECT_NE(turret->soundStopTime, 0);
    EXPECT_FLOAT_EQ(sound->volumeInterp.endValue, sound->volume.x);
    // The clock is now 250 ms past the turn, beyond the hold that was still running at 50 ms. The
    // stop time goes back to 0, meaning no hold is pending, and the sound fades to 0 over 200 ms.
    gameLocal.gameTime += 200;
    Turn(turret, 1, 0.0f, 0.0f);
    EXPECT_EQ(turret->soundStopTime, 0);
    EXPECT_FLOAT_EQ(sound->volumeInterp.endValue, 0.0f);
    EXPECT_FLOAT_EQ(sound->volumeInterp.duration, 200.0f);
}

TEST_F(VehicleTurretTest, ASaveRoundTripsAndAForeignSoundIndexIsRefused) {
    wzVehicleTurret* turret = TurretOf("part_turret");
    ASSERT_NE(turret, nullptr);
    turret->Activate(true);
    Turn(turret, 1, 0.0f, 30.0f);
    // -1 means no sound part and is the one value that loads. The index is changed on the live
    // turret before saving, so the record is well formed apart from that number.
    for (int32_t soundIndex : {-1, 0, 7}) {
        turret->soundIndex = soundIndex;
        const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { save.WriteStaticObject(*turret); });
        wzVehicleTurret copy;
        // Setup ties the copy to the seat before the restore, because the saved index is checked
        // against that seat's parts.
        copy.Setup(&vehicle->Position(0), turret->spawnArgs, 16);
        const std::string error = ErrorOf([&] {
            hxFile_Memory file("save");
            file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
            hxRestoreGame restore(&file);
            restore.ReadStaticObject(copy);
        });
        // Index 0 is the turret itself, no sound part; 7 is past the seat's parts.
        EXPECT_EQ(error.find("is not a sound part") != std::string::npos, soundIndex != -1) << soundIndex << error;
        if (soundIndex == -1) {
            EXPECT_TRUE(copy.turretAngles == turret->turretAngles);
            EXPECT_FLOAT_EQ(copy.maxAngles.y, 45.0f);
            EXPECT_EQ(copy.angleMap[1], 1);
            EXPECT_FLOAT_EQ(copy.turnRate, 90.0f);
        }
    }
}

TEST_F(VehicleTurretTest, ARestoredAngleMapPastTheThreeAnglesIsRefused) {
    wzVehicleTurret* turret = TurretOf("part_turret");
    ASSERT_NE(turret, nullptr);
    // The map accepts -1 for none and 0 to 2 for the three view angles. 3 and -2 are the nearest
    // values outside on either side; used as an index, they would reach past the command's angles.
    for (int32_t map : {3, -2}) {
        turret->angleMap[2] = map;
        const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { save.WriteStaticObject(*turret); });
        wzVehicleTurret copy;
        copy.Setup(&vehicle->Position(0), turret->spawnArgs, 16);
        const std::string error = ErrorOf([&] {
            hxFile_Memory file("save");
            file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
            hxRestoreGame restore(&file);
            restore.ReadStaticObject(copy);
        });
        EXPECT_NE(error.find("angle map"), std::string::npos) << map << error;
    }
}

}  // namespace
