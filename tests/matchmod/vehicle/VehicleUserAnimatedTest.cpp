// The user-animated part: frames stepped by the driver's inputs at their rates, the ends held or
// looped, starting frames, the first seat's input for every seat, scripts per held input, and
// the frames a restore starts again from.
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/script/Program.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "matchmod/vehicle/VehicleUserAnimated.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/matchmod/SavedBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class VehicleUserAnimatedTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        TestFileSystem().Put("anim/ua_ten.md5anim", SkeletonClip(10, 0.0f, 0.01f, 0.0f).Text());
        skeleton->Add("testcrane", AnimatorJoints(), "anim ten anim/ua_ten.md5anim\n");
        decls.DefineEntity("part_arm", {{"spawnclass", "wzVehicleUserAnimated"}, {"forward_anim", "ten"},
                                        {"forward_rate", "0.5"}, {"strafe_anim", "ten"}, {"strafe_loop", "1"},
                                        {"strafe_channel", "1"}, {"attack_anim", "ten"}, {"attack_frame", "5"},
                                        {"attack_rate", "2"}, {"crouch_anim", "missing"},
                                        {"crouch_script", "crouched"}});
        decls.DefineEntity("part_arm_far", {{"spawnclass", "wzVehicleUserAnimated"}, {"forward_anim", "ten"},
                                            {"forward_frame", "40"}, {"strafe_anim", "ten"}, {"strafe_frame", "-3"}});
        decls.DefineEntity("seat_driver", {});
        const char* script = "float crouches;\nvoid crouched() { crouches = crouches + 1; }\n";
        ASSERT_TRUE(program().CompileText("scripts/crane.script", script, false));
        gameLocal.gameTime = 1000;
    }
    // A crane whose second seat (the gunner's) holds the part; the first seat is the driver's.
    wzVehicleUserAnimated* ArmOf(const char* partDef, const char* name = "crane") {
        const std::string seat = std::string("seat_") + partDef;
        decls.DefineEntity(seat.c_str(), {{"def_part", partDef}});
        gameLocal.spawnArgs.Set("def_position", "seat_driver");
        gameLocal.spawnArgs.Set("def_position2", seat.c_str());
        gameLocal.spawnArgs.Set("name", name);
        gameLocal.spawnArgs.Set("model", "testcrane");
        vehicle = Spawn<wzVehicle>();
        if (vehicle == nullptr || vehicle->NumPositions() != 2 || vehicle->Position(1).NumParts() != 1) return nullptr;
        auto* arm = static_cast<wzVehicleUserAnimated*>(vehicle->Position(1).Part(0));
        // "<postspawn>" runs when the queue is next serviced.
        hxEvent::ServiceEvents();
        arm->Activate(true);
        return arm;
    }
    hxActor* Rider(const char* name) {
        gameLocal.spawnArgs.Set("name", name);
        gameLocal.spawnArgs.Set("origin", "0 300 0");
        return Spawn<hxActor>();
    }
    // One frame of the part with the first seat's command.
    void Hold(wzVehicleUserAnimated* arm, int forward, int right, int up, bool attack) {
        hxUserCmd& cmd = vehicle->Position(0).cmd;
        cmd.forwardmove = static_cast<int8_t>(forward);
        cmd.rightmove = static_cast<int8_t>(right);
        cmd.upmove = static_cast<int8_t>(up);
        cmd.buttons = attack ? 1 : 0;
        arm->PreThink();
    }
    static float Crouches() { return program().LookupDef(nullptr, "crouches", &defNamespace)->ReadFloat(); }
    wzVehicle* vehicle = nullptr;
};

TEST_F(VehicleUserAnimatedTest, HeldInputsStepTheirFramesAtTheirRates) {
    wzVehicleUserAnimated* arm = ArmOf("part_arm");
    ASSERT_NE(arm, nullptr);
    const wzVehicleUserAnimated::InputAnim& forward = arm->inputs[0];
    ASSERT_NE(forward.anim, 0);
    EXPECT_EQ(forward.numFrames, 10);
    EXPECT_FLOAT_EQ(forward.frame, 0.0f);   // no starting frame given: its first step reaches 1
    EXPECT_FLOAT_EQ(arm->inputs[3].frame, 10.0f);
    EXPECT_EQ(arm->inputs[2].anim, 0);   // "missing" is no anim of the model
    // Nobody in the first seat: nothing moves, whoever sits in the part's own seat.
    hxActor* gunner = Rider("gunner");
    ASSERT_EQ(vehicle->AddDriver(1, gunner), 1);
    Hold(arm, 127, 0, 0, false);
    EXPECT_FLOAT_EQ(forward.frame, 0.0f);
    hxActor* driver = Rider("driver");
    ASSERT_EQ(vehicle->AddDriver(0, driver), 0);
    const float frames[] = {1.0f, 1.5f, 2.0f, 2.5f};
    for (float expected : frames) {
        Hold(arm, 127, 0, 0, false);
        EXPECT_FLOAT_EQ(forward.frame, expected);
    }
    const hxAnimBlend* slot = vehicle->AnimatorOf()->Slot(0, 0);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->IsFrameHeld());
    EXPECT_EQ(slot->AnimIndex(), forward.anim);
    // Backward past frame 1 stops there without "forward_loop".
    for (int i = 0; i < 6; i++) Hold(arm, -127, 0, 0, false);
    EXPECT_FLOAT_EQ(forward.frame, 1.0f);
    // The looped strafe wraps at both ends, on its own channel.
    const wzVehicleUserAnimated::InputAnim& strafe = arm->inputs[1];
    EXPECT_FLOAT_EQ(strafe.frame, 0.0f);
    Hold(arm, 0, -5, 0, false);   // 0 - 1 is below 1: the last frame
    EXPECT_FLOAT_EQ(strafe.frame, 10.0f);
    Hold(arm, 0, 5, 0, false);   // past the last: frame 1
    EXPECT_FLOAT_EQ(strafe.frame, 1.0f);
    EXPECT_TRUE(vehicle->AnimatorOf()->Slot(1, 0)->IsFrameHeld());
    // Attack only steps forward.
    Hold(arm, 0, 0, 0, true);
    EXPECT_FLOAT_EQ(arm->inputs[3].frame, 10.0f);
    // The crouch script runs every frame the up move is held, either way, without an anim.
    const float before = Crouches();
    Hold(arm, 0, 0, 10, false);
    Hold(arm, 0, 0, -10, false);
    Hold(arm, 0, 0, 0, false);
    EXPECT_FLOAT_EQ(Crouches(), before + 2.0f);
    // Inactive, nothing steps.
    arm->Activate(false);
    Hold(arm, 127, 0, 0, false);
    EXPECT_FLOAT_EQ(forward.frame, 1.0f);
}

TEST_F(VehicleUserAnimatedTest, StartingFramesOutsideTheAnimAreClampedAtSpawn) {
    wzVehicleUserAnimated* arm = ArmOf("part_arm_far");
    ASSERT_NE(arm, nullptr);
    EXPECT_FLOAT_EQ(arm->inputs[0].frame, 10.0f);
    EXPECT_FLOAT_EQ(arm->inputs[1].frame, 1.0f);
}

TEST_F(VehicleUserAnimatedTest, ARestoreStartsEveryFrameAgain) {
    wzVehicleUserAnimated* arm = ArmOf("part_arm");
    ASSERT_NE(arm, nullptr);
    hxActor* driver = Rider("driver");
    ASSERT_EQ(vehicle->AddDriver(0, driver), 0);
    for (int i = 0; i < 3; i++) Hold(arm, 127, 0, 0, true);
    ASSERT_FLOAT_EQ(arm->inputs[0].frame, 2.0f);
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { save.WriteStaticObject(*arm); });
    wzVehicleUserAnimated copy;
    copy.Setup(&vehicle->Position(1), arm->spawnArgs, 16);
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    restore.ReadStaticObject(copy);
    EXPECT_FALSE(restore.Failed());
    EXPECT_FLOAT_EQ(copy.inputs[0].frame, 0.0f);
    EXPECT_FLOAT_EQ(copy.inputs[3].frame, 10.0f);
    EXPECT_EQ(copy.inputs[0].anim, arm->inputs[0].anim);
    EXPECT_NE(copy.scripts[2].BoundFunction(), nullptr);
}

}  // namespace
