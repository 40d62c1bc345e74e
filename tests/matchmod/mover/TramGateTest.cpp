// The tram gate: its two doors and the keys they receive, locking and the open question, a gate
// without doors, removal with its doors, and the save record of its door handles.
#include "matchmod/mover/TramGate.h"
#include "matchmod/mover/Door.h"
#include "matchmod/mover/MoverEvents.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "tests/matchmod/anim/AnimatorFixture.h"
#include "tests/matchmod/mover/MoverFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/support/TestSkeleton.h"

#include <cmath>
#include <string>

namespace {

// Besides the script setup, the fixture defines two door types that differ in name alone, each a
// box 64 wide, 8 deep and 96 high, and one entity type that spawns but is not a door.
class TramGateTest : public MoverFixture {
protected:
    void SetUp() override {
        MoverFixture::SetUp();
        TestFileSystem().Put("scripts/defs.script", "");
        gameLocal.program.BeginCompile();
        hxThread::Restart();
        for (const char* name : {"gate_door_left", "gate_door_right"}) {
            decls.DefineEntity(name, {{"classname", name}, {"spawnclass", "hxDoor"}, {"mins", "-32 -4 -48"},
                                      {"maxs", "32 4 48"}});
        }
        decls.DefineEntity("not_a_door", {{"classname", "not_a_door"}, {"spawnclass", "hxStaticEntity"}});
    }
    void TearDown() override {
        hxThread::Restart();
        hxEvent::ClearEventList();
        gameLocal.program.Clear();
        MoverFixture::TearDown();
        TestFileSystem().Clear();
    }
    // Pairs in extra take the place of defaults with the same key, which is how a test swaps a
    // door definition for one that yields no door.
    wzTramGate* Gate(KeyPairs extra = {}) {
        return SpawnWith<wzTramGate>(
            {{"name", "tgate_1"}, {"origin", "0 0 0"}, {"def_door1", "gate_door_left"}, {"def_door2", "gate_door_right"}},
            extra);
    }
    // Script events leave their answer in the program's shared return value, so it must be read
    // before another event overwrites it.
    static float ReturnedFloat() { return gameLocal.program.ReturnValueDef()->ReadFloat(0); }
    // The index must lie within doorList, so callers assert the count first. The result is null
    // once the door is gone, because the handle no longer resolves.
    static hxDoor* DoorAt(const wzTramGate* gate, int i) { return static_cast<hxDoor*>(gate->doorList[i].GetEntity()); }
};

}  // namespace

TEST_F(TramGateTest, TheDoorsSlideApartAlongTheGatesSecondAxisAndGetTheDoorKeys) {
    // The prefix is cut by length and matched without regard to case: door_wait loses "door_" and
    // leaves wait, and Door_speed still arrives as speed.
    wzTramGate* gate = Gate({{"door_wait", "3"}, {"doormat", "rug"}, {"Door_speed", "200"}});
    ASSERT_NE(gate, nullptr);
    ASSERT_EQ(gate->doorList.Num(), 2);
    hxDoor* left = DoorAt(gate, 0);
    hxDoor* right = DoorAt(gate, 1);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->ownerGate.GetEntity(), gate);
    struct Key {
        const char* key;
        const char* value;
    };
    // Five characters always go: doormat arrives as at, the gate's own doorsAxisOffset too.
    const Key keys[] = {{"wait", "3"}, {"at", "rug"}, {"speed", "200"}, {"AxisOffset", nullptr}, {"team", "tgate_1"}};
    for (hxDoor* door : {left, right}) {
        // The team value is the gate's own name, not a key passed on. It joins both doors in one
        // team, which is what lets a lock reach them together.
        for (const Key& k : keys) {
            if (k.value == nullptr) continue;
            EXPECT_STREQ(door->spawnArgs.GetString(k.key, ""), k.value) << k.key;
        }
    }
    // Door 1 towards -y (yaw 270), door 2 towards +y (yaw 90).
    EXPECT_NEAR(left->spawnArgs.GetFloat("movedir", "0"), 270.0f, 0.01f);
    // The gate is spawned without a rotation, so its second axis is the world's y axis here.
    EXPECT_NEAR(right->spawnArgs.GetFloat("movedir", "0"), 90.0f, 0.01f);
}

TEST_F(TramGateTest, LockingLocksTheWholeTeamAndTheQuestionsAnswerFromTheFirstDoor) {
    wzTramGate* gate = Gate();
    ASSERT_EQ(gate->doorList.Num(), 2);
    struct Step {
        int lock;
        float locked;
    };
    for (const Step& s : {Step{1, 1.0f}, Step{0, 0.0f}}) {
        gate->ProcessEvent(&EV_Lock, s.lock);
        gate->ProcessEvent(&EV_IsLocked);
        EXPECT_EQ(ReturnedFloat(), s.locked);
        // EV_IsLocked answers for door 1, so door 2 is asked directly to show that the lock
        // reached it too.
        EXPECT_EQ(DoorAt(gate, 1)->LockedValue(), s.lock);
    }
    gate->ProcessEvent(&EV_IsOpen);
    EXPECT_EQ(ReturnedFloat(), 0.0f);
    // The loop's last step left the doors unlocked, which the activation needs in order to open
    // them.
    gate->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(gate));
    // The doors get two frames to start moving before the question is asked again.
    Frames({DoorAt(gate, 0), DoorAt(gate, 1)}, 2);
    gate->ProcessEvent(&EV_IsOpen);
    EXPECT_EQ(ReturnedFloat(), 1.0f);
}

TEST_F(TramGateTest, WithoutDoorsNothingIsPassedOnAndTheQuestionsAnswerZero) {
    // Two ways to end up without a door: a definition that spawns some other entity, and a name
    // with no definition at all. The gate itself must still spawn.
    wzTramGate* gate = Gate({{"def_door1", "not_a_door"}, {"def_door2", "missing_def"}});
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->doorList.Num(), 0);
    EXPECT_FALSE(gate->HasDoor());
    gate->ProcessEvent(&EV_Lock, 1);
    gate->ProcessEvent(&EV_IsLocked);
    // The answer stays zero although a lock was just requested, as there is no door to hold that
    // state.
    EXPECT_EQ(ReturnedFloat(), 0.0f);
    gate->ProcessEvent(&EV_IsOpen);
    EXPECT_EQ(ReturnedFloat(), 0.0f);
    // There is no result to compare; the activation just has to return with an empty door list.
    gate->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(gate));
}

TEST_F(TramGateTest, RemovingTheGateRemovesItsDoors) {
    wzTramGate* gate = Gate();
    ASSERT_EQ(gate->doorList.Num(), 2);
    // The handles are copied out first because doorList goes away with the gate.
    const hxEntityHandle left = gate->doorList[0];
    const hxEntityHandle right = gate->doorList[1];
    delete gate;
    // Pending events are run before the check, so a door whose removal was posted as an event is
    // gone by then.
    hxEvent::ServiceEvents();
    EXPECT_EQ(left.GetEntity(), nullptr);
    EXPECT_EQ(right.GetEntity(), nullptr);
}

TEST_F(TramGateTest, TheSaveRecordKeepsOnlyDoorsThatStillExist) {
    wzTramGate* gate = Gate();
    ASSERT_EQ(gate->doorList.Num(), 2);
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { gate->Save(&save); });
    // The door is deleted after the record was written, so the record still names two doors while
    // one is left in the world.
    delete DoorAt(gate, 1);
    wzTramGate copy;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { copy.Restore(&restore); }));
    // The lost door keeps its slot with an empty handle, so the list does not shift and index 1
    // still stands for door 2.
    ASSERT_EQ(copy.doorList.Num(), 2);
    EXPECT_EQ(copy.doorList[0], gate->doorList[0]);
    EXPECT_EQ(copy.doorList[1].GetSpawnId(), 0);
    // A count beyond what the record holds is refused.
    std::vector<uint8_t> damaged = bytes;
    // The record begins with the door count. Raising it from 2 to 1000 must make Restore fail with
    // the list left empty, not partly filled.
    PutRecordInt(damaged, 0, 1000);
    wzTramGate target;
    EXPECT_FALSE(RestoredRecord(damaged, [&](hxRestoreGame& restore) { target.Restore(&restore); }));
    EXPECT_EQ(target.doorList.Num(), 0);
}

TEST_F(TramGateTest, TheFrameRateKeysGiveTheOpenAndCloseAnimsTheirRates) {
    TestFileSystem().Put("anim/gate_open.md5anim", SkeletonClip(10, 0.0f, 0.0f, 0.0f).Text());
    TestFileSystem().Put("anim/gate_close.md5anim", SkeletonClip(10, 0.0f, 0.0f, 0.0f).Text());
    // The skeleton registers the model name that the gates refer to, so it has to outlive each
    // gate spawned below.
    hxTestSkeleton skeleton(AnimatorJoints(), "testgate",
                            "anim open anim/gate_open.md5anim\nanim close anim/gate_close.md5anim\n");
    struct Case {
        const char* what;
        KeyPairs keys;
        float open, close;
    };
    const Case cases[] = {
        {"no keys: both stand still", {{"model", "testgate"}}, 0.0f, 0.0f},
        {"open only", {{"model", "testgate"}, {"openFrameRateScale", "1.5"}}, 1.5f, 0.0f},
        {"both", {{"model", "testgate"}, {"openFrameRateScale", "2"}, {"closeFrameRateScale", "0.5"}}, 2.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wzTramGate* gate = Gate(c.keys);
        ASSERT_NE(gate, nullptr);
        const hxAnim* open = gate->animator.AnimAt(gate->animator.FindAnim("open"));
        const hxAnim* close = gate->animator.AnimAt(gate->animator.FindAnim("close"));
        ASSERT_NE(open, nullptr);
        ASSERT_NE(close, nullptr);
        // Exact comparison works because 0, 0.5, 1.5 and 2 are all represented exactly in a float.
        EXPECT_EQ(open->Rate(), c.open);
        EXPECT_EQ(close->Rate(), c.close);
        delete gate;
    }
}

TEST_F(TramGateTest, GateAnimsTakeTheirChannelAndBlendFramesAndAMissingAnimClearsTheChannels) {
    TestFileSystem().Put("anim/gate_open.md5anim", SkeletonClip(25, 0.0f, 0.0f, 0.0f).Text());
    hxTestSkeleton skeleton(AnimatorJoints(), "testgate", "anim open anim/gate_open.md5anim\n");
    // The rate key is needed here: without it the open anim would have rate 0 and stand still,
    // with no useful finish time.
    wzTramGate* gate = Gate({{"model", "testgate"}, {"openFrameRateScale", "1"}});
    ASSERT_NE(gate, nullptr);
    hxAnimator& animator = gate->animator;
    const int open = animator.FindAnim("open");
    // Index 0 means "no such anim", and the checks on cleared channels below rely on the same
    // meaning.
    ASSERT_NE(open, 0);

    // Twelve frames of 1/24 s blend in over 500 ms; the played duration is the anim's.
    const int duration = gate->PlayGateAnim(1, "open", 12);
    ASSERT_NE(animator.CurrentAnim(1), nullptr);
    EXPECT_EQ(animator.CurrentAnim(1)->AnimIndex(), open);
    EXPECT_EQ(animator.CurrentAnim(1)->BlendDuration(), 500);
    EXPECT_EQ(duration, animator.CurrentAnim(1)->PlayedDuration());
    EXPECT_GT(duration, 0);
    const int end = animator.CurrentAnim(1)->FinishTime();

    struct Case {
        int time, blendFrames;
        bool running;
    };
    // Seven frames are 291 ms (integer division).
    const Case cases[] = {{end, 0, true}, {end + 1, 0, false}, {end - 291, 7, true}, {end - 290, 7, false}};
    // An anim counts as running while time plus blend time has not passed its finish. With 7
    // frames, end - 291 + 291 = end still runs, while end - 290 + 291 = end + 1 does not.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << " blend " << c.blendFrames);
        // The clock is set directly and also goes backwards between cases, so the answer must
        // depend on the current time and not on earlier calls.
        gameLocal.gameTime = c.time;
        EXPECT_EQ(gate->AnimStillRunning(1, c.blendFrames), c.running);
    }

    gate->CycleGateAnim(2, "open", 0);
    ASSERT_NE(animator.CurrentAnim(2), nullptr);
    EXPECT_EQ(animator.CurrentAnim(2)->AnimIndex(), open);
    // This is far beyond the finish time of the anim played once on channel 1, so a plain play
    // would have ended.
    gameLocal.gameTime += 100000;
    EXPECT_TRUE(gate->AnimStillRunning(2, 0)) << "a cycle runs on";

    gate->ClearGateChannel(2, 0);
    // A cleared channel still has a current anim entry, but its index is 0.
    EXPECT_EQ(animator.CurrentAnim(2)->AnimIndex(), 0);
    // Channel 1 is long past its finish time and yet keeps its anim: running out does not clear a
    // channel.
    EXPECT_NE(animator.CurrentAnim(1)->AnimIndex(), 0) << "clearing one channel leaves the others";

    // Channel 1 still holds "open" here, so the index of 0 checked next shows that the failed
    // lookup cleared it. The returned duration is 0.
    EXPECT_EQ(gate->PlayGateAnim(1, "nosuchanim", 0), 0);
    EXPECT_EQ(animator.CurrentAnim(1)->AnimIndex(), 0);
    // The gate goes before the skeleton, which is destroyed at the end of the scope.
    delete gate;
}
