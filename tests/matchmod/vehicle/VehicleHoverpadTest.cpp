// The hoverpad part: the compression and the force table's reading, the corners' wobble phases,
// the ramp, the lift over a floor and none over a drop, the push along the body's up axis on a
// steep slope, a missing table, its save form, and its line on the debug HUD's vehicle page.
#include "matchmod/DebugHud.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/vehicle/VehicleHoverpad.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "matchmod/vehicle/VehicleRigid.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/StateGui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// PadOf spawns a rigid vehicle whose only part is a pad, and Push returns the velocity one frame
// of that pad gives the body. The other keys of "part_pad" are chosen so that this velocity can be
// worked out by hand.
class VehicleHoverpadTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        // The table runs straight from 0 to 1, so the factor read from it equals the compression
        // put in. "part_pad" names no table of its own and reads this one.
        skeleton->decls.DefineTable("linear", "{ clamp { 0, 1 } }");
        // Without randomness, damping or ramp time, a push depends only on the force, the table
        // and the frame time.
        decls.DefineEntity("part_pad", {{"spawnclass", "wzVehicleHoverpad"}, {"mins", "-1 -1 -1"}, {"maxs", "1 1 1"},
                                        {"forceRandom", "0"}, {"dampen", "0"}, {"force", "1000"},
                                        {"forceUpTime", "0"}});
        decls.DefineEntity("part_pad_untabled", {{"spawnclass", "wzVehicleHoverpad"}, {"forceTable", "no_such_table"}});
        gameLocal.gameTime = 1000;
        // The expected velocities below use this frame time as 0.016 seconds.
        gameLocal.frameMsec = 16;
        g_vehicleMode.SetInteger(1);
    }
    // Gives null unless the vehicle spawned with exactly one part and that part is a hoverpad. The
    // running count gives each vehicle its own name, so several can exist in one test.
    wzVehicleHoverpad* PadOf(const char* partDef, const char* origin = "0 0 36", const char* angles = "0 0 0") {
        const std::string seat = std::string("seat_") + partDef;
        decls.DefineEntity(seat.c_str(), {{"def_part", partDef}});
        gameLocal.spawnArgs.Set("def_position", seat.c_str());
        gameLocal.spawnArgs.Set("name", (std::string("hover_") + std::to_string(count++)).c_str());
        gameLocal.spawnArgs.Set("origin", origin);
        gameLocal.spawnArgs.Set("angles", angles);
        gameLocal.spawnArgs.Set("mins", "-32 -32 0");
        gameLocal.spawnArgs.Set("maxs", "32 32 32");
        vehicle = Spawn<wzVehicleRigid>();
        if (vehicle == nullptr || vehicle->Position(0).NumParts() != 1) return nullptr;
        wzVehiclePart* part = vehicle->Position(0).Part(0);
        return part->IsType(wzVehicleHoverpad::Type) ? static_cast<wzVehicleHoverpad*>(part) : nullptr;
    }
    // A solid slab whose top face is the plane z = 0 turned by the angles.
    hxEntity* Floor(const char* angles = "0 0 0") {
        hxEntity* floor = Thing({{"name", "floor"}, {"origin", "0 0 0"}, {"angles", angles}, {"mins", "-500 -500 -32"},
                                 {"maxs", "500 500 0"}});
        // The floor gets contents 1 so that the pad's downward sweep can hit it.
        if (floor != nullptr) floor->physics->AssignContents(1, -1);
        return floor;
    }
    // One frame of the pad, full force, from rest; the velocity it gave the body.
    hxVec3 Push(wzVehicleHoverpad* pad) {
        pad->Activate(true);
        gameLocal.gameTime += 16;
        // The body's velocity is cleared right before the pad runs, so what is returned is this
        // frame's push alone.
        vehicle->physicsObj.AssignLinearVelocity(hxVec3(0, 0, 0), 0);
        pad->PreThink();
        pad->ApplyForces();
        return vehicle->physicsObj.LinearVelocityOf(0);
    }
    // Holds the vehicle of the latest PadOf call, and Push reads its body. A pad therefore has to
    // be pushed before PadOf is called again.
    wzVehicleRigid* vehicle = nullptr;
    int count = 0;
};

TEST_F(VehicleHoverpadTest, CompressionWobbleAndTraceAxis) {
    // Met at half its height, a 70-unit pad reads the table at 0.499.
    EXPECT_NEAR(wzVehicleHoverpad::CompressionAt(70.0f, 0.5f), 34.93f, 1e-4f);
    // Worked through: 70 * 0.499 = 34.93, and dividing by the height gives back the 0.499 that
    // goes into the table.
    EXPECT_NEAR(wzVehicleHoverpad::CompressionAt(70.0f, 0.5f) / 70.0f, 0.499f, 1e-6f);
    struct Corner {
        bool right, behind;
        float phase;
    };
    // Being on the right adds 90 degrees and being behind adds 180, which keeps the four corners a
    // quarter turn apart.
    const Corner corners[] = {{false, false, 0.0f}, {true, false, 90.0f}, {false, true, 180.0f}, {true, true, 270.0f}};
    for (const Corner& c : corners) {
        EXPECT_FLOAT_EQ(wzVehicleHoverpad::WobblePhase(10000, c.right, c.behind), c.phase);
        // Every corner gains 90 degrees over the 1250 ms between the two times. The last one is
        // expected at 270 + 90 = 360, not folded back to 0.
        EXPECT_FLOAT_EQ(wzVehicleHoverpad::WobblePhase(11250, c.right, c.behind), c.phase + 90.0f);
    }
    const hxMat3 body = hxAngles(0.0f, 90.0f, 0.0f).ToMat3();
    const hxMat3 trace = wzVehicleHoverpad::TraceAxis(body);
    // The sweep's forward row is the body's up reversed, so the box is swept out through the
    // vehicle's underside whatever way the body is turned.
    EXPECT_TRUE(trace[0] == -body[2]);
    EXPECT_TRUE(trace[1] == body[0]);
    EXPECT_TRUE(trace[2] == body[1]);
}

TEST_F(VehicleHoverpadTest, TheForceRampsUpAndDownAndThePadSettles) {
    // This definition leaves out "forceUpTime" and so gets the default of 1000 ms, which the steps
    // below divide up.
    decls.DefineEntity("part_pad_slow", {{"spawnclass", "wzVehicleHoverpad"}, {"force", "1000"}});
    wzVehicleHoverpad* pad = PadOf("part_pad_slow");
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(pad->atRest);
    EXPECT_FALSE(pad->IsActive());
    EXPECT_EQ(pad->forceUpTime, 1000);
    pad->Activate(true);
    EXPECT_FALSE(pad->atRest);
    gameLocal.gameTime += 500;
    // Halfway through the ramp, 500 of 1000 ms, the pad gives half its force.
    EXPECT_NEAR(pad->CurrentForce(), 500.0f, 0.5f);
    gameLocal.gameTime += 500;
    EXPECT_FLOAT_EQ(pad->CurrentForce(), 1000.0f);
    pad->Activate(false);
    gameLocal.gameTime += 250;
    // Switching off ramps down over the same 1000 ms: after 250 ms, three quarters of the force
    // remain.
    EXPECT_NEAR(pad->CurrentForce(), 750.0f, 0.5f);
    gameLocal.gameTime += 750;
    EXPECT_FLOAT_EQ(pad->CurrentForce(), 0.0f);
    // Once the ramp has run out to 0, a call to ApplyForces has to leave the pad at rest.
    pad->ApplyForces();
    EXPECT_TRUE(pad->atRest);
}

TEST_F(VehicleHoverpadTest, OverAFloorThePadLiftsByTheTableAndOverADropItDoesNot) {
    wzVehicleHoverpad* overDrop = PadOf("part_pad");
    ASSERT_NE(overDrop, nullptr);
    // No floor has been spawned yet, so the sweep hits nothing and the push has to be exactly
    // zero.
    EXPECT_EQ(Push(overDrop).LengthSqr(), 0.0f);
    ASSERT_NE(Floor(), nullptr);
    wzVehicleHoverpad* pad = PadOf("part_pad");
    ASSERT_NE(pad, nullptr);
    EXPECT_NEAR(pad->ForceFactor(0.499f), 0.499f, 1e-4f);
    // The expected lift is 0.499 * 1000 * 0.016, or about 7.98 units per second upward.
    const hxVec3 v = Push(pad);
    // The box's leading face starts 35 above the floor, half of the 70 units; the clip margin
    // stops the sweep a fraction of a unit early.
    EXPECT_NEAR(v.z, 0.499f * 1000.0f * 0.016f, 0.1f);
    EXPECT_NEAR(v.x, 0.0f, 1e-4f);
}

TEST_F(VehicleHoverpadTest, OnASteepSlopeThePadPushesAlongTheBodysUp) {
    struct Case {
        const char* floor;
        bool alongBody;
    };
    // The body is pitched 10 degrees; the ground 30 (past "maxRestAngle" 20) or 10.
    const Case cases[] = {{"30 0 0", true}, {"10 0 0", false}};
    for (const Case& c : cases) {
        hxEntity* floor = Floor(c.floor);
        ASSERT_NE(floor, nullptr);
        wzVehicleHoverpad* pad = PadOf("part_pad", "0 0 36", "10 0 0");
        ASSERT_NE(pad, nullptr);
        const hxVec3 v = Push(pad);
        // This comes before the division below, which needs a velocity that isn't zero.
        ASSERT_GT(v.z, 0.0f) << c.floor;
        // With the body pitched 10 degrees, its up row has a z of about 0.985. That is far outside
        // the tolerance of 1e-4, so the two directions can't be mistaken for each other.
        const hxVec3 up = vehicle->physicsObj.AxisOf(0)[2];
        const hxVec3 dir = v * (1.0f / v.Length());
        if (c.alongBody) {
            EXPECT_NEAR(dir * up, 1.0f, 1e-4f) << c.floor;
        } else {
            EXPECT_NEAR(dir.z, 1.0f, 1e-4f) << c.floor;
        }
        // The slab is removed before the next case, or two floors at different angles would
        // overlap under the pad.
        delete floor;
    }
}

TEST_F(VehicleHoverpadTest, AMissingTableIsNamedAndLiftsNothing) {
    wzVehicleHoverpad* pad = PadOf("part_pad_untabled");
    ASSERT_NE(pad, nullptr);
    // An unknown table leaves the pointer null, and ForceFactor has to answer 0 in that case
    // instead of reading through it.
    EXPECT_EQ(pad->forceTable, nullptr);
    EXPECT_TRUE(Warned("no force table 'no_such_table'"));
    EXPECT_EQ(pad->ForceFactor(0.5f), 0.0f);
}

TEST_F(VehicleHoverpadTest, ASaveRebuildsThePadBoxAndChecksTheSoundIndex) {
    wzVehicleHoverpad* pad = PadOf("part_pad");
    ASSERT_NE(pad, nullptr);
    pad->Activate(true);
    // The value -1 names no sound part and restores without complaint. The value 0 names the
    // seat's first part, which is the pad, so the restore has to refuse it.
    for (int32_t soundIndex : {-1, 0}) {
        pad->soundIndex = soundIndex;
        const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { save.WriteStaticObject(*pad); });
        wzVehicleHoverpad copy;
        // The copy is set up on the same seat before reading, so the sound index is checked
        // against that seat's parts.
        copy.Setup(&vehicle->Position(0), pad->spawnArgs, 16);
        const std::string error = ErrorOf([&] {
            hxFile_Memory file("save");
            file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
            hxRestoreGame restore(&file);
            restore.ReadStaticObject(copy);
        });
        // The seat's first part is the pad itself, not a sound part.
        EXPECT_EQ(error.find("is not a sound part") != std::string::npos, soundIndex != -1) << error;
        // A refused restore stops partway, so the fields are compared only after a complete one.
        if (soundIndex != -1) continue;
        ASSERT_NE(copy.padModel, nullptr);
        EXPECT_TRUE(copy.padModel->bounds == pad->padModel->bounds);
        EXPECT_EQ(copy.forceTable, pad->forceTable);
        // The pad was saved while active, so the copy has to come back awake, with its ramp still
        // aimed at the full force of 1000.
        EXPECT_FALSE(copy.atRest);
        EXPECT_FLOAT_EQ(copy.forceRamp.endValue, 1000.0f);
    }
}

TEST_F(VehicleHoverpadTest, ARestoredBoxThatIsNoBoxIsRefused) {
    wzVehicleHoverpad* pad = PadOf("part_pad");
    ASSERT_NE(pad, nullptr);
    // The first box has its mins above its maxs. The second holds a NaN, for which every ordered
    // comparison is false, so a test that only looks for mins greater than maxs would let it
    // through.
    const hxBounds broken[] = {hxBounds(hxVec3(1, 1, 1), hxVec3(-1, -1, -1)),
                               hxBounds(hxVec3(0, 0, 0), hxVec3(std::nanf(""), 1, 1))};
    for (const hxBounds& box : broken) {
        // The bad box is written into the live pad so that an ordinary save carries it into the
        // record.
        pad->padModel->bounds = box;
        const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { save.WriteStaticObject(*pad); });
        wzVehicleHoverpad copy;
        copy.Setup(&vehicle->Position(0), pad->spawnArgs, 16);
        const std::string error = ErrorOf([&] {
            hxFile_Memory file("save");
            file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
            hxRestoreGame restore(&file);
            restore.ReadStaticObject(copy);
        });
        EXPECT_NE(error.find("box is not a box"), std::string::npos) << error;
    }
}

TEST_F(VehicleHoverpadTest, ForwardThrustFollowsTheJointOnlyInModeTwo) {
    // The lift force is 0, so any velocity that Push returns comes from the forward thrust alone.
    decls.DefineEntity("part_pad_thrust", {{"spawnclass", "wzVehicleHoverpad"}, {"mins", "-1 -1 -1"},
                                           {"maxs", "1 1 1"}, {"forceRandom", "0"}, {"dampen", "0"},
                                           {"force", "0"}, {"thrustForward", "100"}, {"joint", "spine"}});
    decls.DefineEntity("part_pad_thrust_nojoint",
                       {{"spawnclass", "wzVehicleHoverpad"}, {"mins", "-1 -1 -1"}, {"maxs", "1 1 1"},
                        {"forceRandom", "0"}, {"dampen", "0"}, {"force", "0"}, {"thrustForward", "100"}});
    ASSERT_NE(Floor(), nullptr);
    struct Case {
        const char* def;
        int mode;
        bool alongJoint;
    };
    // The model has no "gun_pivot": without a joint of its own the pad thrusts along the body.
    const Case cases[] = {{"part_pad_thrust", 2, true}, {"part_pad_thrust", 1, false},
                          {"part_pad_thrust_nojoint", 2, false}};
    for (const Case& c : cases) {
        g_vehicleMode.SetInteger(c.mode);
        // The model has to be set before PadOf spawns the vehicle, as the joint turned below
        // belongs to that model.
        gameLocal.spawnArgs.Set("model", "testactor");
        wzVehicleHoverpad* pad = PadOf(c.def);
        ASSERT_NE(pad, nullptr) << c.def;
        hxAnimator* animator = vehicle->AnimatorOf();
        // The spine turned a quarter left: its forward row is the body's left.
        animator->SetJointRotation(animator->FindJoint("spine"), JOINTMOD_LOCAL, hxAngles(0, 90, 0).ToMat3());
        // 127 is the largest value a signed byte holds, a full forward command. The whole thrust
        // of 100 then gives 100 * 0.016 = 1.6 units per second.
        vehicle->Position(0).cmd.forwardmove = 127;
        const hxVec3 v = Push(pad);
        const float along = 100.0f * 0.016f;
        if (c.alongJoint) {
            // Only the size of the sideways velocity is checked, so either sign along y passes.
            EXPECT_NEAR(std::fabs(v.y), along, 1e-3f) << c.def << c.mode;
            EXPECT_NEAR(v.x, 0.0f, 1e-3f) << c.def << c.mode;
        } else {
            EXPECT_NEAR(v.x, along, 1e-3f) << c.def << c.mode;
            EXPECT_NEAR(v.y, 0.0f, 1e-3f) << c.def << c.mode;
        }
    }
    // The console variable outlives this test, so the mode is put back.
    g_vehicleMode.SetInteger(1);
}

TEST_F(VehicleHoverpadTest, OnTheVehiclePageEachPushAddsALineToTheHoverList) {
    ASSERT_NE(Floor(), nullptr);
    wzVehicleHoverpad* pad = PadOf("part_pad");
    ASSERT_NE(pad, nullptr);
    hxStateGuiManager guis;
    // The global manager is swapped for a local one that keeps each page's state. The old pointer
    // has to be restored before the test ends, or the global would point at a destroyed object.
    hxUserInterfaceManager* savedGuis = uiManager;
    uiManager = &guis;
    debugHud.Reset();
    for (int page : {3, 4}) {
        SCOPED_TRACE(page);
        g_showDebugHud.SetInteger(page);
        debugHud.PinEntity(vehicle);
        // The page and the pinned entity are set before the update, and the pushes come after it,
        // so that the HUD already shows this vehicle when the pad adds its lines.
        debugHud.Update();
        ASSERT_EQ(debugHud.ShownEntity(), vehicle);
        Push(pad);
        Push(pad);
        hxStateGui* gui = guis.Gui("guis/debug/hud" + std::to_string(page) + ".gui");
        ASSERT_NE(gui, nullptr);
        if (page == 4) {
            // Push runs twice within one HUD frame, and each run adds its own line.
            EXPECT_EQ(gui->state.GetInt("hoverCount"), 2);
            // A pad at the body's origin is neither ahead nor to the right.
            const std::string line = gui->state.GetString("hover_item_1");
            // Searching backwards from position 0 can match only at the start, so this checks that
            // the line begins with "BL ".
            EXPECT_EQ(line.rfind("BL ", 0), 0u) << line;
            // Four tabs split the line into five columns.
            EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;
        } else {
            // On page 3 the key must not exist at all, even though the pad pushed just as often.
            EXPECT_EQ(gui->state.FindKey("hoverCount"), nullptr);
        }
        debugHud.EndFrame();
    }
    g_showDebugHud.SetInteger(0);
    debugHud.Reset();
    uiManager = savedGuis;
}

}  // namespace
