// The animated and walker vehicles: steering of the facing, the gait states a driver's input and
// leaving walk through, stomp damage, the stop stamp, scripted anims and the facing's snapshot.
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/script/StateThread.h"
#include "matchmod/vehicle/VehicleAnimated.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/matchmod/SavedBytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// FRAME_MS and FRAME_S are the same frame in two units, milliseconds for the game clock and
// seconds for the turn rates. Change them together, or the expected turns no longer match the
// frames that Frame() runs.
constexpr int FRAME_MS = 16;
constexpr float FRAME_S = 0.016f;

// A test spawns its vehicle with Walker(), seats a Rider() through AddDriver, then repeats
// SetInput and Frame(). The clips are written into the test file system in SetUp, so their lengths
// and movement are known here and the timings below follow from them.
class VehicleAnimatedTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        // Short clips for the gait's one-shot anims, a walk that moves a unit a frame at 24 a second.
        for (const char* clip : {"w_still", "w_short"}) {
            TestFileSystem().Put(std::string("anim/") + clip + ".md5anim", SkeletonClip(5, 0.0f, 0.0f, 0.0f).Text());
        }
        TestFileSystem().Put("anim/w_forward.md5anim", SkeletonClip(25, 1.0f, 0.0f, 0.0f).Text());
        TestFileSystem().Put("anim/w_backward.md5anim", SkeletonClip(25, -1.0f, 0.0f, 0.0f).Text());
        std::string s = "channel torso ( spine head )\nchannel legs ( origin hips leg )\n";
        // Several anim names share one clip file. They can still be told apart, since RunAnims
        // records the anim's name and not the file it was loaded from.
        for (const char* a : {"idle_offline", "idle"}) s += std::string("anim ") + a + " anim/w_still.md5anim\n";
        for (const char* a : {"start", "stop", "forward_start", "backward_start", "forward_stop_leftmid",
                              "forward_stop_left", "forward_stop_right", "backward_stop_leftmid", "turn_left",
                              "turn_right", "open"}) {
            s += std::string("anim ") + a + " anim/w_short.md5anim\n";
        }
        s += "anim forward anim/w_forward.md5anim\nanim backward anim/w_backward.md5anim\n";
        skeleton->Add("testwalker", AnimatorJoints(), s);
        // Walker() names this definition as its seat. It may be empty but must exist, because a
        // vehicle whose position definition is unknown fails to spawn.
        decls.DefineEntity("vehicle_ai_null_position", {});
        gameLocal.frameMsec = FRAME_MS;
        gameLocal.gameTime = 1000;
        // The previous time trails the clock by exactly one frame, so a movement delta taken
        // before the first Frame() already spans 16 ms.
        gameLocal.previousTime = 1000 - FRAME_MS;
        g_vehicleMode.SetInteger(1);
    }
    void TearDown() override {
        // The cvar is global and outlives the fixture. A test that leaves it at 0 would otherwise
        // change the button rule for whatever runs next.
        g_vehicleMode.SetInteger(1);
        ActorFixture::TearDown();
    }
    template <typename T = wzVehicleWalker>
    T* Walker(std::initializer_list<std::pair<const char*, const char*>> more = {}) {
        // The defaults go into the shared spawn args first and the keys in more are handed to
        // Spawn, which is how a test gives its vehicle another name, as the tests with more than
        // one vehicle do.
        gameLocal.spawnArgs.Set("name", "walker_1");
        gameLocal.spawnArgs.Set("model", "testwalker");
        gameLocal.spawnArgs.Set("def_position", "vehicle_ai_null_position");
        return Spawn<T>(more);
    }
    hxActor* Rider(const char* name, const char* origin) {
        gameLocal.spawnArgs.Set("name", name);
        gameLocal.spawnArgs.Set("origin", origin);
        return Spawn<hxActor>();
    }
    static hxUserCmd Cmd(int forward, int right, bool button8) {
        hxUserCmd cmd{};
        // The moves are signed bytes, so -128 to 127 is the usable range. Button 8 is bit 8 of the
        // buttons, 0x100.
        cmd.forwardmove = static_cast<int8_t>(forward);
        cmd.rightmove = static_cast<int8_t>(right);
        cmd.buttons = button8 ? 0x100 : 0;
        return cmd;
    }
    static void Frame(wzVehicle* v) {
        // The old time must be kept before the clock advances. In the other order both times would
        // be equal and every movement delta between them zero. Pending events are not run here,
        // and the rider does not think.
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MS;
        v->FrameUpdate();
    }
    // The anim on the legs after each of the frames, runs of one anim counted once.
    static std::vector<std::string> RunAnims(wzVehicleWalker* v, int frames, const hxUserCmd* cmd) {
        std::vector<std::string> seen;
        for (int i = 0; i < frames; i++) {
            // The command is sent again before each frame while somebody sits in seat 0. Passing
            // null leaves the vehicle without new input, as after the driver has left.
            if (cmd != nullptr && v->Position(0).Driver() != nullptr) v->SetInput(0, *cmd, hxAngles(0, 0, 0));
            Frame(v);
            const hxAnimBlend* slot = v->AnimatorOf()->Slot(wzVehicleWalker::LEGS_CHANNEL, 0);
            // A missing slot and anim index 0 both count as no anim and are recorded as an empty
            // name. A gap between two clips therefore shows up as an entry of its own.
            const int anim = slot != nullptr ? slot->AnimIndex() : 0;
            const std::string name = anim != 0 ? v->AnimatorOf()->AnimFullName(anim) : "";
            if (seen.empty() || seen.back() != name) seen.push_back(name);
        }
        return seen;
    }
    static std::string LegsState(wzVehicleWalker* v) {
        // The first entry of the legs thread is the state now running. A thread with no state
        // gives an empty string, which matches none of the expected names.
        const wzStateEntry* first = v->GetAnimState(wzVehicleWalker::LEGS_CHANNEL).thread.FirstState();
        return first != nullptr ? first->state->name : "";
    }
    static bool InOrder(const std::vector<std::string>& seen, const std::vector<std::string>& wanted) {
        // The wanted names must appear in this order, but others may stand between them. With seen
        // "idle, start, (empty), forward" and wanted "start, forward", next goes 0, 1, 1, 2 and
        // the result is true. An empty wanted list always matches.
        size_t next = 0;
        for (const std::string& s : seen) {
            if (next < wanted.size() && s == wanted[next]) next++;
        }
        return next == wanted.size();
    }
    static std::string Joined(const std::vector<std::string>& v) {
        std::string out;
        for (const std::string& s : v) out += s + " ";
        return out;
    }
};

TEST_F(VehicleAnimatedTest, SteeringTurnsByTheRateWithAThreePointCurve) {
    struct Case {
        int forward, right;
        float expected;   // in turn rates x frame time
    };
    // 64 / 127 is about 0.504, just past the middle of the curve, so the value sits next to its
    // middle point. Half a stick already gives nine tenths of the full turn.
    const float mid = LerpThreePoint(0.0f, 0.9f, 1.0f, 64.0f / 127.0f);
    // The size of the forward move does not matter, just its sign: 0 counts as forward and -1 is
    // enough to reverse the turn. At 90 degrees a second a full turn is 90 * 0.016 = 1.44 degrees
    // a frame, so {-1, -127}, negative twice, gives +1.44.
    const Case cases[] = {
        {10, 127, 1.0f}, {0, 127, 1.0f}, {-10, 127, -1.0f}, {10, -127, -1.0f},
        {10, 64, mid},   {10, 0, 0.0f},  {-1, -127, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(wzVehicleAnimated::SteeringTurn(c.forward, c.right, 90.0f, FRAME_S), c.expected * 90.0f * FRAME_S,
                    1e-5f)
            << c.forward << " " << c.right;
    }
    EXPECT_NEAR(mid, 0.9f, 0.001f);
}

TEST_F(VehicleAnimatedTest, AWalkerTurnsTheOtherWayOnlyWhileOnlineAndWithTheRightButton) {
    struct Case {
        int mode;
        bool button8;
        bool turns;
    };
    // The button's meaning depends on the mode. In mode 1 the walker turns while button 8 is held,
    // in mode 0 while it is released.
    const Case cases[] = {{1, true, true}, {1, false, false}, {0, false, true}, {0, true, false}};
    int n = 0;
    for (const Case& c : cases) {
        g_vehicleMode.SetInteger(c.mode);
        const std::string name = "walker_" + std::to_string(n++);
        wzVehicleWalker* v = Walker({{"name", name.c_str()}, {"turnRate", "90"}});
        ASSERT_NE(v, nullptr);
        Frame(v);
        EXPECT_TRUE(v->Offline());
        hxActor* rider = Rider(("rider_" + name).c_str(), "0 200 0");
        ASSERT_EQ(v->AddDriver(0, rider), 0);
        const hxUserCmd cmd = Cmd(10, 127, c.button8);
        v->SetInput(0, cmd, hxAngles(0, 0, 0));
        // Powered down the facing never turns; the driver's first frame brings it online.
        EXPECT_FALSE(v->SteeringAllowed());
        Frame(v);
        ASSERT_FALSE(v->Offline());
        // The walker stores the sideways move negated. The local cmd keeps its 127, so the same
        // command can be sent again below.
        EXPECT_EQ(v->Position(0).cmd.rightmove, -127);
        // The yaw is read after the frame that brought the walker online, so the difference
        // measures one steered frame and nothing of the start.
        const float before = v->viewAngles.yaw;
        v->SetInput(0, cmd, hxAngles(0, 0, 0));
        Frame(v);
        float turned = v->viewAngles.yaw - before;
        // The yaw stays in 0 to 360, so a turn across 0 looks like nearly a full circle. From 0 to
        // 358.56 the raw difference is 358.56, and taking off 360 leaves the expected -1.44.
        if (turned > 180.0f) turned -= 360.0f;
        if (turned < -180.0f) turned += 360.0f;
        EXPECT_NEAR(turned, c.turns ? -90.0f * FRAME_S : 0.0f, 1e-3f) << c.mode << c.button8;
        EXPECT_GE(v->viewAngles.yaw, 0.0f);
        EXPECT_LT(v->viewAngles.yaw, 360.0f);
    }
}

TEST_F(VehicleAnimatedTest, TheWalkerNegatesACopyAndReadsItsFlagsBack) {
    wzVehicleWalker* v = Walker();
    ASSERT_NE(v, nullptr);
    hxActor* rider = Rider("rider", "0 200 0");
    ASSERT_EQ(v->AddDriver(0, rider), 0);
    const hxUserCmd cmd = Cmd(-20, 50, false);
    v->SetInput(0, cmd, hxAngles(0, 0, 0));
    EXPECT_EQ(cmd.rightmove, 50);   // the caller's record stays
    // The stored move is -50, yet the flags below still say right: UpdateInputFlags has to undo
    // the walker's negation, or left and right would be swapped for whoever reads the flags.
    EXPECT_EQ(v->Position(0).cmd.rightmove, -50);
    v->UpdateInputFlags();
    EXPECT_NE(v->stateFlags & wzVehicle::VS_INPUT_BACKWARD, 0);
    EXPECT_NE(v->stateFlags & wzVehicle::VS_INPUT_RIGHT, 0);   // right as for any vehicle
    EXPECT_EQ(v->stateFlags & wzVehicle::VS_INPUT_LEFT, 0);
    // Mode 1 inverts button 8: not held reads as held.
    EXPECT_NE(v->controlFlags & wzVehicle::VC_DRIVER_BUTTON8, 0);
    const hxUserCmd extreme = Cmd(0, -128, true);
    v->SetInput(0, extreme, hxAngles(0, 0, 0));
    // Negating -128 gives 128, which a signed byte cannot hold. The result is limited to 127
    // instead of wrapping back to -128 and steering the wrong way.
    EXPECT_EQ(v->Position(0).cmd.rightmove, 127);
    v->UpdateInputFlags();
    // This is the other half of the mode 1 inversion: a held button 8 clears the flag.
    EXPECT_EQ(v->controlFlags & wzVehicle::VC_DRIVER_BUTTON8, 0);
}

TEST_F(VehicleAnimatedTest, AWalkerLosingItsDriverStopsIdlesAndPowersDown) {
    wzVehicleWalker* v = Walker();
    ASSERT_NE(v, nullptr);
    hxActor* rider = Rider("rider", "0 200 0");
    ASSERT_EQ(v->AddDriver(0, rider), 0);
    const hxUserCmd forward = Cmd(100, 0, false);
    // Sixty frames are 960 ms, long enough for both short start clips to end and the forward walk
    // to begin.
    const std::vector<std::string> walking = RunAnims(v, 60, &forward);
    EXPECT_TRUE(InOrder(walking, {"start", "forward_start", "forward"})) << Joined(walking);
    ASSERT_EQ(LegsState(v), "State_Forward") << Joined(walking);
    // The exit is forced, so neither a lock nor a hazard could keep the driver in and spoil the
    // sequence that follows.
    ASSERT_TRUE(v->RemoveDriver(0, true));
    const std::vector<std::string> leaving = RunAnims(v, 60, nullptr);
    // State_Stop, State_Idle, State_Offline, State_IdleOffline.
    EXPECT_TRUE(InOrder(leaving, {"forward_stop_leftmid", "stop", "idle_offline"})) << Joined(leaving);
    EXPECT_EQ(LegsState(v), "Wait_Driver");
    // The name of the chosen stop clip stays in stopAnim after the clip has ended and the walker
    // has powered down.
    EXPECT_STREQ(v->stopAnim.Text(), "forward_stop_leftmid");
    EXPECT_TRUE(v->Offline());
}

TEST_F(VehicleAnimatedTest, OnlyAMovingWalkerStomps) {
    // Each stomp looks its damage up: a name that finds none says when one was dealt.
    wzVehicleWalker* v = Walker({{"def_stompDamage", "damage_no_stomp"}});
    ASSERT_NE(v, nullptr);
    hxActor* rider = Rider("rider", "0 400 0");
    ASSERT_EQ(v->AddDriver(0, rider), 0);
    const hxUserCmd still = Cmd(0, 0, false);
    // Thirty frames with a driver but no movement input come first. They show that being online
    // and idling is not enough for a stomp.
    RunAnims(v, 30, &still);
    EXPECT_FALSE(Warned("Unknown damageDef 'damage_no_stomp'"));
    const hxUserCmd forward = Cmd(100, 0, false);
    RunAnims(v, 30, &forward);
    EXPECT_TRUE(Warned("Unknown damageDef 'damage_no_stomp'"));
    // 0.384 units a frame: above the 0.1 squared threshold.
    hxVec3 moved;
    // The delta covers the last frame run above. At 24 units a second and 0.016 s that is 0.384
    // units, whose square, about 0.147, is what the threshold is compared with.
    v->AnimatorOf()->MovementDelta(gameLocal.previousTime, gameLocal.gameTime, moved);
    EXPECT_GT(moved.LengthSqr(), wzVehicleWalker::STOMP_MOVE_SQR);
    // Without a driver nothing stomps.
    TestCommon().warnings.clear();
    ASSERT_TRUE(v->RemoveDriver(0, true));
    // One frame is run straight after the exit, with the warning list emptied first, so a warning
    // found here can come from nothing but a stomp without a driver.
    Frame(v);
    EXPECT_FALSE(Warned("Unknown damageDef 'damage_no_stomp'"));
}

TEST_F(VehicleAnimatedTest, AHeldBackWalkStampsTheStopTime) {
    wzVehicleWalker* v = Walker();
    ASSERT_NE(v, nullptr);
    // The walk is started directly on the legs, without a driver, so the anim wants to move while
    // the test decides how far the body went.
    v->PlayChannelAnim(wzVehicleWalker::LEGS_CHANNEL, "forward", 0);
    gameLocal.previousTime = gameLocal.gameTime;
    // A long frame of 100 ms makes the anim's movement about 2.4 units, large enough for the
    // fractions below to differ clearly.
    gameLocal.gameTime += 100;
    struct Case {
        float movedFraction;   // of the anim's movement over the frame
        bool stamps;
    };
    hxVec3 expected;
    v->AnimatorOf()->MovementDelta(gameLocal.previousTime, gameLocal.gameTime, expected);
    ASSERT_GT(expected.LengthSqr(), 0.0f);
    // The limit lies above 0.4 and no higher than 0.5 of the anim's movement. A body that moved
    // 0.96 of 2.4 units counts as held back, one that moved 1.2 does not.
    const Case cases[] = {{0.0f, true}, {0.4f, true}, {0.5f, false}, {1.0f, false}};
    for (const Case& c : cases) {
        // The old stop time is recent enough to be inside the window and differs from the current
        // time, so a new stamp can be seen.
        v->stopTime = gameLocal.gameTime - 100;
        // PostPhysicsUpdate compares the body's origin with oldOrigin. Moving oldOrigin back by a
        // share of the expected path stands for a body that covered that share, without running
        // the physics.
        v->oldOrigin = v->physicsObj.OriginOf(0) - expected * c.movedFraction;
        v->PostPhysicsUpdate();
        EXPECT_EQ(v->stopTime == gameLocal.gameTime, c.stamps) << c.movedFraction;
    }
    // Outside the window the test does not run.
    v->stopTime = gameLocal.gameTime - 3000;
    // The body has not moved at all, which stamped the time in the first case above. With the stop
    // time 3000 ms back the same standstill leaves it alone.
    v->oldOrigin = v->physicsObj.OriginOf(0);
    v->PostPhysicsUpdate();
    EXPECT_EQ(v->stopTime, gameLocal.gameTime - 3000);
}

TEST_F(VehicleAnimatedTest, ScriptedAnimsReportDoneOnlyOnceStopped) {
    wzVehicleWalker* v = Walker();
    ASSERT_NE(v, nullptr);
    v->ProcessEvent(hxEventDef::FindEvent("scriptedAnim"), "open", 0, 1, 1);
    EXPECT_NE(v->controlFlags & wzVehicleWalker::VC_SCRIPTED_ANIM_PLAYING, 0);
    v->ProcessEvent(hxEventDef::FindEvent("scriptedDone"));
    // The event hands its answer back as a float: 0 while the scripted anim holds the legs, 1
    // after scriptedStop.
    EXPECT_EQ(ReturnedFloat(), 0.0f);
    v->ProcessEvent(hxEventDef::FindEvent("scriptedStop"));
    v->ProcessEvent(hxEventDef::FindEvent("scriptedDone"));
    EXPECT_EQ(ReturnedFloat(), 1.0f);
    // Stopping also gives the legs back to the gait states, which resume at State_Idle.
    EXPECT_TRUE(v->GetAnimState(wzVehicleWalker::LEGS_CHANNEL).thread.CurrentStateIs("State_Idle"));
}

// The facing through a snapshot: the bits of each float, whatever the value.
TEST_F(VehicleAnimatedTest, TheFacingTravelsAsItsOwnBits) {
    wzVehicleAnimated* v = Walker<wzVehicleAnimated>({{"name", "animated_1"}});
    ASSERT_NE(v, nullptr);
    // A denormal, a NaN with its own payload and a negative zero are values that arithmetic or a
    // rounded encoding could alter. They arrive unchanged only if the raw 32 bits are sent.
    const float denormal = std::bit_cast<float>(0x00000123u);
    const float nan = std::bit_cast<float>(0x7fc12345u);
    v->viewAngles = hxAngles(-0.0f, denormal, nan);
    uint8_t deltaBytes[512] = {};
    uint8_t baseBytes[512] = {};
    hxBitMsg delta, newBase;
    delta.Init(deltaBytes, sizeof(deltaBytes));
    newBase.Init(baseBytes, sizeof(baseBytes));
    delta.BeginWriting();
    newBase.BeginWriting();
    hxDeltaBitMsg out;
    out.Init(nullptr, &newBase, &delta, nullptr);
    v->PackSnapshot(out);
    // The facing is overwritten with ordinary values, so the bits checked below can come from
    // nothing but the snapshot.
    v->viewAngles = hxAngles(1.0f, 2.0f, 3.0f);
    hxBitMsg in, readBase;
    std::vector<uint8_t> readBytes(512);
    // The reader works on the bytes the writer filled and must be given the written size, so that
    // it stops where the data ends.
    in.Init(deltaBytes, delta.curSize);
    in.curSize = delta.curSize;
    in.BeginReading();
    readBase.Init(readBytes.data(), int(readBytes.size()));
    readBase.BeginWriting();
    hxDeltaBitMsg back;
    back.Init(nullptr, &readBase, nullptr, &in);
    v->UnpackSnapshot(back);
    // The comparison is made on the bits because a NaN is not equal to itself and -0.0 equals 0.0,
    // so comparing floats would fail on the roll and miss a lost sign on the pitch.
    EXPECT_EQ(std::bit_cast<uint32_t>(v->viewAngles.pitch), 0x80000000u);
    EXPECT_EQ(std::bit_cast<uint32_t>(v->viewAngles.yaw), 0x00000123u);
    EXPECT_EQ(std::bit_cast<uint32_t>(v->viewAngles.roll), 0x7fc12345u);
}

TEST_F(VehicleAnimatedTest, TheAnimatedVehicleIsAWalkingBodyFacingItsSpawnAngle) {
    wzVehicleAnimated* v = Walker<wzVehicleAnimated>({{"name", "animated_2"}, {"angle", "90"}, {"mass", "400"},
                                                     {"stepheight", "20"}});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->physics, &v->physicsObj);
    EXPECT_EQ(v->physicsObj.ContentsOf(-1), 256);
    EXPECT_EQ(v->physicsObj.ClipMaskOf(-1), 0x80109);
    EXPECT_FLOAT_EQ(v->physicsObj.MassOf(-1), 400.0f);
    EXPECT_FLOAT_EQ(v->physicsObj.MaxStepHeight(), 20.0f);
    // The "angle" spawn key becomes the yaw of the facing and not merely the turn of the body.
    EXPECT_NEAR(v->viewAngles.yaw, 90.0f, 1e-3f);
    EXPECT_TRUE(v->AnimatorOf()->StripsOriginOffset());
    // Seats follow the facing, not the physics axis.
    v->viewAxis = hxAngles(0.0f, 30.0f, 0.0f).ToMat3();
    EXPECT_TRUE(v->VehicleAxis() == v->viewAxis);
    // A missing alignment joint turns nothing and breaks nothing.
    wzVehicleAnimated* aligned = Walker<wzVehicleAnimated>({{"name", "animated_3"}, {"alignment_joint", "no_joint"}});
    ASSERT_NE(aligned, nullptr);
    const hxMat3 before = aligned->viewAxis;
    Frame(aligned);
    EXPECT_TRUE(aligned->viewAxis == before);
}

TEST_F(VehicleAnimatedTest, ARestoredWalkerKeepsItsFacingAndItsOwnBody) {
    wzVehicleWalker* v = Walker({{"turnRate", "45"}});
    ASSERT_NE(v, nullptr);
    // Facing, stop anim and movement delta are set to values a fresh spawn would not have, so the
    // copy shows which of them the record carries.
    v->viewAngles = hxAngles(0.0f, 123.0f, 0.0f);
    v->stopAnim = "forward_stop_right";
    v->animMoveDelta.Set(1.0f, 2.0f, 3.0f);
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) {
        // The animated part is written before the walker part, and Restore below must read them in
        // the same order, since the record is one plain stream.
        v->wzVehicleAnimated::Save(&save);
        v->wzVehicleWalker::Save(&save);
    });
    // The copy is spawned without a turn rate of its own, so the 45 found later was read from the
    // record.
    wzVehicleWalker* copy = Walker({{"name", "walker_copy"}});
    ASSERT_NE(copy, nullptr);
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->wzVehicleAnimated::Restore(&restore);
    copy->wzVehicleWalker::Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_FLOAT_EQ(copy->viewAngles.yaw, 123.0f);
    EXPECT_FLOAT_EQ(copy->turnRate, 45.0f);
    EXPECT_STREQ(copy->stopAnim.Text(), "forward_stop_right");
    // The physics pointer must name the copy's own member. Pointing at another vehicle's body
    // would move the wrong one and dangle once that vehicle is deleted.
    EXPECT_EQ(copy->physics, &copy->physicsObj);
    EXPECT_EQ(copy->physicsObj.ContentsOf(-1), 256);
    // The delta of 1 2 3 set before saving does not come back; a restored walker starts with none.
    EXPECT_TRUE(copy->animMoveDelta == hxVec3(0.0f, 0.0f, 0.0f));
    // The body is its own: the copy's clip model is not the original's.
    EXPECT_NE(copy->physicsObj.ClipModelAt(0), v->physicsObj.ClipModelAt(0));
    // The render entity draws the matrices the restored animator made, not the freed ones.
    ASSERT_NE(copy->animator.RenderModel(), nullptr);
    int count = 0;
    const hxJointMat* matrices = nullptr;
    copy->animator.JointFrame(count, matrices);
    // Restoring builds the animator's joint matrices anew, so the render entity's pointer and
    // count have to be set again afterwards.
    EXPECT_EQ(copy->renderEntity.joints, matrices);
    EXPECT_EQ(copy->renderEntity.numJoints, count);
}

}  // namespace
