// The animated map object: the anim sequence that activations walk through, the single anim that
// plays its cycles once per activation, activating itself after "wait", the channel query with
// its blend, missile bursts from a joint, and the save record.
#include "tests/matchmod/mapents/TriggerFixture.h"

#include "matchmod/weapon/Projectile.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/mapents/Animated.h"
#include "tests/matchmod/anim/AnimatorFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/support/TestSkeleton.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Spawns animated objects on a test skeleton with two short clips and sends them the events a map
// or script would send. The test owns the clock: RunTo sets the time relative to start and
// services the events due by then, so the ends of anims and the launches can be checked to the
// millisecond. Results are read from a witness named "seen", from the script return value, from
// the list of spawned entities and from the recorded warnings and errors.
constexpr int ONE_MS = 1000;   // the "one" clip: 25 frames at 24 a second
// Thirteen frames have twelve intervals between them, and 12 / 24 of a second is 500 ms.
constexpr int TWO_MS = 500;    // the "two" clip: 13 frames

// A script object whose states chain: the constructor asks for "state_a", which asks for "state_b".
const char* const kStateScript =
    "object anim_obj { void init(); void state_a(); void state_b(); void onActivate(); void onDamage(); };\n"
    "void anim_obj::init() { log = log + \"init;\"; setAnimState(\"state_a\", 4); }\n"
    "void anim_obj::state_a() { log = log + \"a;\"; setAnimState(\"state_b\", 2); }\n"
    "void anim_obj::state_b() { log = log + \"b;\"; }\n"
    "void anim_obj::onActivate() { log = log + \"act;\"; }\n"
    "void anim_obj::onDamage() { log = log + \"hurt;\"; }\n";

class AnimatedTest : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        // The anim library is global, so it is emptied before the clips are put in place and again
        // in TearDown; no test then meets clips loaded by another.
        animationLib.FreeAll();
        TestFileSystem().Put("anim/one.md5anim", SkeletonClip(25, 0.0f, 0.01f, 0.0f).Text());
        TestFileSystem().Put("anim/two.md5anim", SkeletonClip(13, 0.0f, 0.02f, 0.0f).Text());
        // The model definition names both clip files, so they are put in the file system before
        // the skeleton is made.
        skeleton = std::make_unique<hxTestSkeleton>(AnimatorJoints(), "testanimated",
                                                    "anim one anim/one.md5anim\nanim two anim/two.md5anim\n");
        // The fuse of 10 has to outlast a whole burst: the count is taken up to 1600 ms after the
        // first launch and must still include the first missile.
        decls.DefineEntity("proj_plain", {{"classname", "proj_plain"}, {"spawnclass", "hxProjectile"},
                                          {"mins", "-2 -2 -2"}, {"maxs", "2 2 2"}, {"speed", "100"},
                                          {"fuse", "10"}});
        // This definition exists but spawns something other than a projectile, for the launch that
        // must be refused.
        decls.DefineEntity("proj_wrong", {{"classname", "proj_wrong"}, {"spawnclass", "hxTestWitness"}});
    }
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        // The entities above go first because they use the skeleton's model, and the library is
        // emptied only after both.
        skeleton.reset();
        animationLib.FreeAll();
        TriggerFixture::TearDown();
    }
    // The caller's pairs follow the defaults, so a key such as the name can be given again.
    // Targets are resolved at once, which means a test that counts activations must spawn its
    // witness before calling this. The result is null if the spawn gave nothing.
    hxAnimated* Animated(const Pairs& pairs) {
        Pairs all = {{"name", "anim_1"}, {"model", "testanimated"}, {"origin", "0 0 64"}, {"target", "seen"}};
        all.insert(all.end(), pairs.begin(), pairs.end());
        auto* animated = Make<hxAnimated>(all);
        if (animated != nullptr) animated->ResolveTargets();
        return animated;
    }
    // The events due by the time, which is relative to the start of the test's clock.
    void RunTo(int ms) {
        // The old time is kept as the previous one before the clock moves, as in a game frame.
        // Events that fall between two calls are served at the later time, so a test that needs an
        // exact moment must step to it.
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime = start + ms;
        hxEvent::ServiceEvents();
    }
    // An event leaves its result in the script program's one return slot, so it has to be read
    // before another event writes there.
    static float Returned() { return gameLocal.program.ReturnValueDef()->ReadFloat(0); }
    static int Projectiles() {
        int count = 0;
        for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
            if (e->IsType(hxProjectile::Type)) count++;
        }
        return count;
    }

    std::unique_ptr<hxTestSkeleton> skeleton;
    // Game time runs on from case to case, so a test with several cases sets this to the current
    // time at the head of each.
    int start = 1000;
};

TEST_F(AnimatedTest, SpawnShowsTheStartAnimTheFirstFrameOrNothing) {
    const struct {
        const char* what;
        Pairs keys;
        bool hidden;
        const char* channelAnim;   // on channel 0 after the spawn; null for none
        bool held;                 // held on a frame rather than playing
        const char* warning;       // part of a warning; null for none
        const char* error;         // part of the game error; null for none
    } cases[] = {
        {"hide", {{"hide", "1"}}, true, nullptr, false, nullptr, nullptr},
        {"start_anim cycles", {{"start_anim", "one"}, {"anim", "two"}}, false, "one", false, nullptr, nullptr},
        {"the anim's first frame", {{"anim", "two"}}, false, "two", true, nullptr, nullptr},
        {"a sequence's first anim", {{"num_anims", "2"}, {"anim1", "one"}}, false, "one", true, nullptr, nullptr},
        {"a missing anim", {{"anim", "none"}}, false, nullptr, false, nullptr, "cannot find anim 'none'"},
        {"a missing start_anim", {{"start_anim", "none"}}, false, nullptr, false, nullptr, "cannot find anim 'none'"},
        {"a missing sound joint", {{"sound_bone", "wing"}}, false, nullptr, false,
         "cannot find joint 'wing' for sound playback", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages of the case before are dropped, or its error or warning would be taken for this
        // one's.
        TestCommon().Clear();
        hxAnimated* animated = nullptr;
        std::string error;
        // A game error leaves the spawn as an exception. It is caught so that the error's text can
        // be compared, and animated then stays null.
        try {
            animated = Animated(c.keys);
        } catch (const hxException&) {
        }
        if (TestCommon().LastErrorText() != nullptr) error = TestCommon().LastErrorText();
        if (c.error != nullptr) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            ASSERT_NE(animated, nullptr) << error;
            EXPECT_EQ(animated->IsConcealed(), c.hidden);
            const hxAnimBlend* slot = animated->animator.Slot(0, 0);
            // An empty slot counts as index 0, the value that stands for no anim.
            const int anim = slot != nullptr ? slot->AnimIndex() : 0;
            if (c.channelAnim == nullptr) {
                EXPECT_EQ(anim, 0);
            } else {
                EXPECT_EQ(anim, animated->animator.FindAnim(c.channelAnim));
                EXPECT_EQ(slot->IsFrameHeld(), c.held);
            }
            // A case without a warning of its own looks for "sound playback" instead and must not
            // find it, so one line checks both the presence and the absence of the joint warning.
            EXPECT_EQ(Warnings().find(c.warning != nullptr ? c.warning : "sound playback") != std::string::npos,
                      c.warning != nullptr);
        }
        while (hxEntity* e = gameLocal.spawnedEntities.First()) delete e;
    }
}

// With two anims the index goes 1, 2, 0, 1 over four activations. The third only hides the object
// and rewinds, so it fires nothing and the count stays at 2; the fourth plays anim1 again and
// brings it to 3.
TEST_F(AnimatedTest, ActivationsWalkTheSequenceFireTheTargetsAndEndIt) {
    const struct {
        const char* what;
        Pairs keys;
        int activations;   // each followed by 1600 ms, long enough for either anim
        int fired;
        bool removed;
        bool hidden;
        int animIndex;
    } cases[] = {
        {"the first plays anim1", {{"remove", "1"}}, 1, 1, false, false, 1},
        {"the second plays anim2 and removes", {{"remove", "1"}}, 2, 2, true, true, 2},
        {"auto_advance plays both at once", {{"remove", "1"}, {"auto_advance", "1"}}, 1, 2, true, true, 2},
        {"a third without remove hides and rewinds", {}, 3, 2, false, true, 0},
        {"a fourth plays anim1 again", {}, 4, 3, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start = gameLocal.gameTime;
        hxTestWitness* seen = Witness("seen");
        Pairs keys = {{"num_anims", "2"}, {"anim1", "one"}, {"anim2", "two"}};
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        hxAnimated* animated = Animated(keys);
        ASSERT_NE(animated, nullptr);
        // With "remove" the object deletes itself while the clock runs. The handle then yields
        // null, which ends the loop and keeps the checks below from using the dead pointer.
        hxEntityHandle handle;
        handle.Set(animated);
        int at = 0;
        for (int i = 0; i < c.activations && handle.GetEntity() != nullptr; i++) {
            RunTo(at);
            animated->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(seen));
            at += 1600;
            // Steps of 16 ms stand for game frames. The 1600 ms also hold both anims in a row,
            // 1000 + 500, as "auto_advance" needs.
            for (int t = at - 1600; t <= at; t += 16) RunTo(t);
        }
        EXPECT_EQ(int(seen->activations.size()), c.fired);
        EXPECT_EQ(handle.GetEntity() == nullptr, c.removed);
        if (!c.removed) {
            EXPECT_EQ(animated->IsConcealed(), c.hidden);
            EXPECT_EQ(animated->AnimIndex(), c.animIndex);
        }
        // The first end comes with anim1's length, and names the activator.
        ASSERT_FALSE(seen->activations.empty());
        EXPECT_GE(seen->activations[0].first - start, ONE_MS);
        // The clock moves in 16 ms steps, so an end due at 1000 is first served at 1008; the
        // margin of one step allows for that.
        EXPECT_LE(seen->activations[0].first - start, ONE_MS + 16);
        EXPECT_EQ(seen->activations[0].second, "seen");
        // The handle gives null for an object that removed itself, and deleting null does nothing,
        // so it is not deleted twice.
        delete handle.GetEntity();
        delete seen;
    }
}

TEST_F(AnimatedTest, TheSingleAnimRunsItsCyclesOncePerActivation) {
    start = gameLocal.gameTime;
    hxTestWitness* seen = Witness("seen");
    hxAnimated* animated = Animated({{"anim", "two"}, {"cycle", "3"}});
    ASSERT_NE(animated, nullptr);
    EXPECT_EQ(animated->BaseAnim(), animated->animator.FindAnim("two"));
    animated->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_TRUE(animated->SequenceRunning());
    RunTo(TWO_MS);
    // Activations while it plays are ignored.
    animated->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    // Three cycles of 500 ms end at 1500. At 1499 nothing has fired yet, and the end at exactly
    // 1500 shows that the activation at 500 neither restarted the anim nor lengthened it.
    RunTo(3 * TWO_MS - 1);
    EXPECT_TRUE(seen->activations.empty());
    RunTo(3 * TWO_MS);
    ASSERT_EQ(seen->activations.size(), 1u);
    EXPECT_FALSE(animated->SequenceRunning());
    // A new activation plays the three cycles again.
    animated->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    // The second run began at 1500 and takes another 1500, so it ends at 3000.
    RunTo(6 * TWO_MS);
    EXPECT_EQ(seen->activations.size(), 2u);
}

TEST_F(AnimatedTest, WaitZeroActivatesItselfOnTheFirstServiceAndNoWaitNever) {
    for (const bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "wait 0" : "no wait");
        start = gameLocal.gameTime;
        hxTestWitness* seen = Witness("seen");
        Pairs keys = {{"anim", "two"}};
        if (wait) keys.push_back({"wait", "0"});
        hxAnimated* animated = Animated(keys);
        ASSERT_NE(animated, nullptr);
        // The wait is not carried out during the spawn, even when it is 0; it needs the first
        // service of events.
        EXPECT_FALSE(animated->SequenceRunning());
        RunTo(16);
        EXPECT_EQ(animated->SequenceRunning(), wait);
        // Activated at 16, the anim ends at 516 and its end is seen by the step at 528, the last
        // of this loop.
        for (int t = 32; t <= TWO_MS + 32; t += 16) RunTo(t);
        ASSERT_EQ(seen->activations.size(), wait ? 1u : 0u);
        if (wait) {
            // The object is its own activator here, so its own name reaches the target.
            EXPECT_EQ(seen->activations[0].second, "anim_1");
        }
        delete animated;
        delete seen;
    }
}

TEST_F(AnimatedTest, AnimDoneCountsTheBlendFramesBeforeTheChannelsEnd) {
    hxAnimated* animated = Animated({});
    ASSERT_NE(animated, nullptr);
    const int now = gameLocal.gameTime;
    animated->ProcessEvent(&EV_PlayAnim, 1, "one");
    EXPECT_FLOAT_EQ(Returned(), 1.0f);
    const int end = animated->ChannelEndTime(1);
    EXPECT_EQ(end, now + ONE_MS);
    const struct {
        int at;
        int blendFrames;
        int done;
    } cases[] = {
        {end - 251, 6, 0}, {end - 250, 6, 1}, {end - 1, 0, 0}, {end, 0, 1}, {end - 42, 1, 0}, {end - 41, 1, 1},
    };
    for (const auto& c : cases) {
        // Only the clock is set, back and forth, and no events are served, so the answer depends
        // on the time and the blend frames alone.
        gameLocal.gameTime = c.at;
        animated->ProcessEvent(&EV_AnimDone, 1, c.blendFrames);
        EXPECT_EQ(Returned(), float(c.done)) << c.at - end << " " << c.blendFrames;
    }
    // A missing anim clears the channel and is done at once; a channel past the five plays nothing.
    TestCommon().Clear();
    animated->ProcessEvent(&EV_PlayAnim, 1, "none");
    EXPECT_EQ(Returned(), 0.0f);
    EXPECT_EQ(animated->ChannelEndTime(1), 0);
    EXPECT_NE(Warnings().find("missing 'none' animation on 'anim_1'"), std::string::npos);
    animated->ProcessEvent(&EV_PlayAnim, 7, "one");
    EXPECT_EQ(Returned(), 0.0f);
}

TEST_F(AnimatedTest, MissileBurstsLaunchAtTheirFrameDelays) {
    const struct {
        const char* what;
        int shots;
        float frameDelay;
        // Launch times are in milliseconds after the event. Twelve frames at 24 a second are 500
        // ms, and 11.6 frames round to 12 rather than giving 483.
        std::vector<int> launchTimes;
    } cases[] = {
        {"three shots twelve frames apart", 3, 12.0f, {0, 500, 1000}},
        {"a fraction of a frame goes to the nearest", 3, 11.6f, {0, 500, 1000}},
        {"one shot at once", 1, 0.0f, {0}},
        {"no shots still launch one", 0, 12.0f, {0}},
        {"two at once", 2, 0.0f, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start = gameLocal.gameTime;
        hxAnimated* animated = Animated({});
        ASSERT_NE(animated, nullptr);
        animated->ProcessEvent(&EV_LaunchMissiles, "proj_plain", "", "head", "", c.shots, c.frameDelay);
        for (size_t i = 0; i < c.launchTimes.size(); i++) {
            const int t = c.launchTimes[i];
            if (t > 0) {
                // One millisecond before a launch only the earlier missiles may exist, which pins
                // each launch to its exact time.
                RunTo(t - 1);
                EXPECT_EQ(Projectiles(), int(i)) << t;
            }
            RunTo(t);
            // Two missiles due at 0 leave in the same service, so a count of one is never seen;
            // the check waits for the last of them.
            if (t == 0 && i + 1 < c.launchTimes.size() && c.launchTimes[i + 1] == 0) continue;
            EXPECT_EQ(Projectiles(), int(i) + 1) << t;
        }
        // Another 600 ms is more than the longest delay of 500, so a missile too many would show
        // up in the count.
        RunTo(c.launchTimes.back() + 600);
        EXPECT_EQ(Projectiles(), int(c.launchTimes.size()));
        EXPECT_STREQ(animated->spawnArgs.GetString("projectilename"), "proj_plain");
        while (hxEntity* e = gameLocal.spawnedEntities.First()) delete e;
    }
}

TEST_F(AnimatedTest, MissilesOfAnUnknownProjectileOrJointLaunchNothing) {
    hxAnimated* animated = Animated({});
    ASSERT_NE(animated, nullptr);
    TestCommon().Clear();
    // An unknown projectile only warns and the event returns, while the unknown joint and the
    // wrong class below end in a game error.
    animated->ProcessEvent(&EV_LaunchMissiles, "proj_none", "", "head", "", 3, 1.0f);
    EXPECT_NE(Warnings().find("unknown projectile 'proj_none'"), std::string::npos);
    bool refused = false;
    try {
        animated->ProcessEvent(&EV_LaunchMissiles, "proj_plain", "", "wing", "", 3, 1.0f);
    } catch (const hxException&) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    EXPECT_NE(Warnings().find("unknown launch joint 'wing'"), std::string::npos);
    // Still true from the joint's refusal, so it is cleared to let the next launch prove its own.
    refused = false;
    try {
        animated->ProcessEvent(&EV_LaunchMissiles, "proj_wrong", "", "head", "", 1, 0.0f);
    } catch (const hxException&) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(Projectiles(), 0);
}

TEST_F(AnimatedTest, AScriptObjectsStatesRunEachNewFrameAndHearActivationAndDamage) {
    // The program is built anew with setAnimState declared, since the state functions call it.
    // This comes before the spawn, which creates the script object and runs its init.
    gameLocal.program.Clear();
    TestFileSystem().Put("scripts/defs.script", std::string(kTriggerScriptDefs) +
                                                    "scriptEvent void setAnimState(string state, float blend);\n");
    TestFileSystem().Put("scripts/main.script", std::string(kTriggerScript) + kStateScript);
    gameLocal.program.Startup("scripts/main.script");
    hxAnimated* animated = Animated({{"scriptobject", "anim_obj"}, {"health", "30"}});
    ASSERT_NE(animated, nullptr);
    ASSERT_NE(animated->StateThread(), nullptr);
    // The init has asked for state_a, but a request only takes effect in a frame's think, so
    // neither its log entry nor a current state is there yet.
    EXPECT_EQ(Log(), "init;");
    EXPECT_STREQ(animated->CurrentState(), "");
    // A re-predicted frame runs no state.
    gameLocal.newFrame = false;
    animated->FrameUpdate();
    EXPECT_EQ(Log(), "init;");
    gameLocal.newFrame = true;
    animated->FrameUpdate();
    // Both states run in one frame: state_a asks for state_b while it runs, and that request is
    // taken up before the think ends.
    EXPECT_EQ(Log(), "init;a;b;");
    EXPECT_STREQ(animated->CurrentState(), "state_b");
    // The blend is that of the latest request, 2 from state_a, and no longer the 4 from init.
    EXPECT_EQ(animated->BlendInFrames(), 2);

    animated->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    animated->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_none", 1.0f, 0);
    EXPECT_EQ(Log(), "init;a;b;act;hurt;");
    // The damage reaches the script's onDamage, yet the health stays at its spawned 30.
    EXPECT_EQ(animated->health, 30);
    EXPECT_TRUE(animated->AcceptsDamage());
    // A state the object lacks is refused.
    bool refused = false;
    try {
        animated->ProcessEvent(&EV_SetAnimState, "nope", 0);
    } catch (const hxException&) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("Can't find function 'nope' in object 'anim_obj'"),
              std::string::npos);
}

TEST_F(AnimatedTest, TheSaveRecordKeepsTheSequenceAndRefusesACutOne) {
    hxAnimated* animated = Animated({{"num_anims", "2"}, {"anim1", "one"}, {"anim2", "two"}});
    ASSERT_NE(animated, nullptr);
    // One activation puts the sequence at index 1, and the anim on channel 2 gives the record an
    // end time other than 0 to carry.
    animated->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(animated));
    animated->ProcessEvent(&EV_PlayAnim, 2, "two");
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { animated->Save(&save); });
    // The copy spawns without a sequence, so the count of 2 and the index of 1 found in it later
    // must come from the record.
    hxAnimated* copy = Animated({{"name", "anim_2"}});
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { copy->Restore(&restore); }));
    EXPECT_EQ(copy->AnimCount(), 2);
    EXPECT_EQ(copy->AnimIndex(), 1);
    EXPECT_EQ(copy->BaseAnim(), animated->BaseAnim());
    EXPECT_EQ(copy->ChannelEndTime(2), animated->ChannelEndTime(2));
    // The last four bytes are missing, so the record runs short only near its end.
    const std::vector<uint8_t> part(bytes.begin(), bytes.end() - 4);
    hxAnimated* target = Animated({{"name", "anim_3"}});
    EXPECT_FALSE(RestoredRecord(part, [&](hxRestoreGame& restore) { target->Restore(&restore); }));
    // The refused record leaves nothing behind: the count and the channel's end time read 0,
    // although the cut comes after most of the data.
    EXPECT_EQ(target->AnimCount(), 0);
    EXPECT_EQ(target->ChannelEndTime(2), 0);
}

}  // namespace
