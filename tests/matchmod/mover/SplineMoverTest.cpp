// The spline mover: its deceleration keys, waiting for a trigger, a negative speed, waiting
// threads, track letters, the speed scale, binding, braking on a last path and crush damage.
#include "matchmod/mapents/Misc.h"
#include "matchmod/mover/SplineMover.h"
#include "matchmod/mover/SplineMoverEvents.h"
#include "matchmod/mover/SplinePath.h"
#include "matchmod/script/Thread.h"
#include "tests/matchmod/mover/MoverFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"

#include <string>

namespace {

// Builds the text of a straight curve along x, from which the tests make paths whose length is
// known in advance. The fixture turns it into hxSplinePath entities with Path, puts movers on them
// with Mover, and reads what script events return from the program's return slots. A path has to
// exist before the mover that targets it, because Mover resolves targets at once. The mover takes
// up its path and speed later, when events are serviced or a frame runs. The tests cover speeds,
// waiting threads, track letters, braking, blocking and the save record.
std::string Straight(float length) {
    std::string text = "5 (";
    // For length 512 the points lie at x = 0, 128, 256, 384 and 512. The even spacing keeps the
    // curve straight with a length very close to the one asked for.
    for (int i = 0; i < 5; i++) text += " ( " + std::to_string(length * float(i) / 4.0f) + " 0 0 )";
    return text + " )";
}

// Adds a script program to the mover fixture, which the event return values need, and helpers for
// spawning paths and movers.
class SplineMoverTest : public MoverFixture {
protected:
    // A started, empty program: the values script events return land in its return slots.
    void SetUp() override {
        MoverFixture::SetUp();
        // The empty script is put into the test file system before compilation starts, so that the
        // program has a source to find.
        TestFileSystem().Put("scripts/defs.script", "");
        gameLocal.program.BeginCompile();
        hxThread::Restart();
    }
    void TearDown() override {
        // Threads and pending events are dropped before the program is cleared, and the base
        // fixture is taken down after them, so that nothing outlives what it may refer to.
        hxThread::Restart();
        hxEvent::ClearEventList();
        gameLocal.program.Clear();
        MoverFixture::TearDown();
        TestFileSystem().Clear();
    }
    hxSplinePath* Path(const char* name, float length = 512.0f, KeyPairs extra = {}) {
        const std::string curve = Straight(length);
        // The extra keys are set ahead of the spawn call, which adds the origin, name and curve to
        // them.
        for (const auto& [key, value] : extra) gameLocal.spawnArgs.Set(key, value);
        return SpawnWith<hxSplinePath>({{"origin", "0 0 0"}, {"name", name}},
                                       {{"curve_CatmullRomSpline", curve.c_str()}});
    }
    template <typename T = wzSplineMover>
    T* Mover(KeyPairs extra = {}) {
        T* mover = SpawnWith<T>({{"origin", "0 0 0"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}, {"name", "mover"}},
                                extra);
        EXPECT_NE(mover, nullptr);
        // Targets are resolved by hand here, so a test does not have to wait for it. The null
        // check lets a failed spawn be reported instead of crashing.
        if (mover != nullptr) mover->ResolveTargets();
        return mover;
    }
    static float ReturnedFloat() { return gameLocal.program.ReturnValueDef()->ReadFloat(0); }
    static std::string ReturnedString() { return gameLocal.program.ReturnStringDef()->ReadString(); }
};

}  // namespace

TEST_F(SplineMoverTest, SpawnKeysAndTheFirstSplineAmongTheTargets) {
    struct Case {
        const char* what;
        KeyPairs keys;
        float accel, decel, ideal;
    };
    const Case cases[] = {
        {"defaults", {{"target", "a"}}, 50.0f, 50.0f, 50.0f},
        {"keys", {{"target", "a"}, {"accel", "10"}, {"decel", "20"}, {"speed", "75"}}, 10.0f, 20.0f, 75.0f},
        {"waiting for a trigger", {{"target", "a"}, {"waitForTrigger", "1"}, {"speed", "75"}}, 50.0f, 50.0f, 0.0f},
        {"negative speed", {{"target", "a"}, {"speed", "-40"}}, 50.0f, 50.0f, -40.0f},
    };
    // The one path is spawned before the loop and shared by the rows, each of which deletes its
    // mover at the end.
    hxSplinePath* path = Path("a");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wzSplineMover* mover = Mover(c.keys);
        ASSERT_NE(mover, nullptr);
        // The base class pointer must refer to the mover's own physics member, or the generic
        // entity code would move something else.
        EXPECT_EQ(mover->physics, &mover->physicsObj);
        EXPECT_TRUE(mover->splineMoverNode.InList());
        EXPECT_EQ(mover->physicsObj.GetAcceleration(), c.accel);
        EXPECT_EQ(mover->physicsObj.GetDeceleration(), c.decel);
        // The path and the ideal speed are taken up through a posted event, so nothing about them
        // can be checked before events are serviced.
        hxEvent::ServiceEvents();
        EXPECT_EQ(mover->GetSpline(), path);
        EXPECT_EQ(mover->GetIdealSpeed(), c.ideal);
        // A negative speed from rest at the start runs from the far end.
        EXPECT_NEAR(mover->physicsObj.Distance(), c.ideal < 0.0f ? 512.0f : 0.0f, 1.0f);
        delete mover;
    }
}

TEST_F(SplineMoverTest, WaitingForATriggerItStaysStillEvenWhenActivated) {
    Path("a");
    wzSplineMover* mover = Mover({{"target", "a"}, {"waitForTrigger", "1"}});
    Frame({mover});
    // Activation alone does not start it: the ideal speed stays 0 until a script sets one, as the
    // event below does.
    mover->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(mover));
    Frames({mover}, 5);
    EXPECT_EQ(mover->physicsObj.OriginOf(0), hxVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(mover->GetSpeed(), 0.0f);
    mover->ProcessEvent(&EV_SetSpeed, 100.0f);
    Frames({mover}, 5);
    EXPECT_GT(mover->physicsObj.OriginOf(0).x, 0.0f);
}

TEST_F(SplineMoverTest, TheDecelerationKeyIsReadAgainWithDefaultZeroAfterAMove) {
    Path("short", 60.0f);
    hxSplinePath* longPath = Path("long", 2000.0f);
    wzSplineMover* mover = Mover({{"target", "short"}, {"accel", "1000"}, {"speed", "300"}});
    // The key is absent, so deceleration starts at the spawn default of 50 and becomes 0 when the
    // move ends. At 300 units a second the 60 unit path is done well within the 60 frames that
    // bound the loop.
    for (int i = 0; i < 60 && mover->physicsObj.GetDeceleration() != 0.0f; i++) Frame({mover});
    EXPECT_EQ(mover->physicsObj.GetDeceleration(), 0.0f);
    // Decelerating at 0 no longer slows it.
    mover->SetSpline(longPath);
    mover->SetIdealSpeed(300.0f);
    // 30 frames are 480 ms, at most about 144 units at this speed, so the mover is still far from
    // the end of the 2000 unit path.
    Frames({mover}, 30);
    mover->SetIdealSpeed(0.0f);
    const float speed = mover->GetSpeed();
    Frames({mover}, 5);
    // Exact equality is right here, because with a deceleration of 0 nothing is subtracted from
    // the speed.
    EXPECT_EQ(mover->GetSpeed(), speed);
}

TEST_F(SplineMoverTest, OnlyTheFirstOfTwoWaitingThreadsWaits) {
    wzSplineMover* mover = Mover();
    mover->ProcessEvent(&EV_Script_setcallback);
    // The event returns 1 when the wait is accepted and 0 when another thread already waits. -1 in
    // waitThreadNum means that the place is free.
    EXPECT_EQ(ReturnedFloat(), 1.0f);
    EXPECT_GE(mover->waitThreadNum, 0);
    const int first = mover->waitThreadNum;
    mover->ProcessEvent(&EV_Script_setcallback);
    EXPECT_EQ(ReturnedFloat(), 0.0f);
    EXPECT_EQ(mover->waitThreadNum, first);
    // The end of the move frees the place, so a new wait is accepted again.
    mover->NotifyMoveDone();
    EXPECT_EQ(mover->waitThreadNum, -1);
    mover->ProcessEvent(&EV_Script_setcallback);
    EXPECT_EQ(ReturnedFloat(), 1.0f);
}

TEST_F(SplineMoverTest, TrackInfoIsTheLetterBeforeTheLastUnderscore) {
    struct Case {
        const char* name;
        const char* letter;
    };
    // In track_b_03 the last underscore is preceded by b. A name without an underscore, or with
    // its last one at the very start, has no letter. In ab__c the character before the last
    // underscore is itself an underscore, and it is returned as it is.
    const Case cases[] = {{"track_b_03", "b"}, {"loop", ""}, {"_x", ""}, {"a_", "a"}, {"ab__c", "_"}};
    wzSplineMover* mover = Mover();
    for (const Case& c : cases) {
        hxSplinePath* path = Path(c.name);
        ASSERT_NE(path, nullptr);
        EXPECT_STREQ(mover->GetTrackInfo(path).Text(), c.letter) << c.name;
        mover->ProcessEvent(&EV_GetTrackInfo, static_cast<hxEntity*>(path));
        EXPECT_EQ(ReturnedString(), c.letter) << c.name;
    }
    EXPECT_STREQ(mover->GetTrackInfo(nullptr).Text(), "");
    // The argument is an entity but not a path, and the answer is an empty string, not an error.
    mover->ProcessEvent(&EV_GetTrackInfo, static_cast<hxEntity*>(mover));
    EXPECT_EQ(ReturnedString(), "");
    // This mover was given no target, so it has no current path to take a letter from.
    mover->ProcessEvent(&EV_GetCurrentTrackInfo);
    EXPECT_EQ(ReturnedString(), "");
}

TEST_F(SplineMoverTest, TheSpeedScaleMultipliesTheSpeedKey) {
    struct Case {
        const char* speed;
        float scale, ideal;
    };
    // Without a speed key the default of 50 is scaled, 50 * 0.5 = 25; with one, 80 * 0.25 = 20. A
    // scale of 0 is allowed and stops the mover.
    const Case cases[] = {{nullptr, 0.5f, 25.0f}, {"80", 0.25f, 20.0f}, {"80", 0.0f, 0.0f}};
    for (const Case& c : cases) {
        wzSplineMover* mover = c.speed != nullptr ? Mover({{"speed", c.speed}}) : Mover();
        mover->ProcessEvent(&EV_ApplySpeedScale, c.scale);
        EXPECT_EQ(mover->GetIdealSpeed(), c.ideal);
        mover->ProcessEvent(&EV_GetIdealSpeed);
        EXPECT_EQ(ReturnedFloat(), c.ideal);
        delete mover;
    }
}

TEST_F(SplineMoverTest, BindingDropsTheSpline) {
    Path("a");
    hxEntity* master = Make<hxStaticEntity>({{"origin", "0 0 64"}});
    wzSplineMover* mover = Mover({{"target", "a"}});
    // One frame lets the mover take up its path, so that there is a spline for the binding to
    // drop.
    Frame({mover});
    ASSERT_TRUE(mover->physicsObj.HasValidSpline());
    mover->AttachTo(master, true);
    EXPECT_FALSE(mover->physicsObj.HasValidSpline());
    EXPECT_EQ(mover->GetSpline(), nullptr);
}

TEST_F(SplineMoverTest, ALastPathBrakesAMoverMovingItsWay) {
    struct Case {
        const char* end;
        float speed;
        bool brakes;
    };
    // The sign of end_spline names the direction of travel for which the path is the last one, and
    // 0 marks no end. The mover brakes when that sign matches the sign of its speed.
    const Case cases[] = {{"1", 100.0f, true}, {"-1", 100.0f, false}, {"-1", -100.0f, true}, {"0", 100.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.end) + " " + std::to_string(c.speed));
        hxSplinePath* path = Path("last", 400.0f, {{"end_spline", c.end}});
        wzSplineMover* mover = Mover({{"decel", "5"}});
        // The speed is written straight into the physics state, so the mover is already moving
        // when SetSpline decides whether to brake.
        mover->physicsObj.MutableState().speed = c.speed;
        mover->SetIdealSpeed(c.speed);
        mover->SetSpline(path);
        if (c.brakes) {
            EXPECT_EQ(mover->GetIdealSpeed(), 0.0f);
            // Stopping from speed v within distance s takes v * v / (2 * s), here 10000 / 800 =
            // 12.5. The tolerance allows for a measured curve length slightly off 400.
            EXPECT_NEAR(mover->physicsObj.GetDeceleration(), 100.0f * 100.0f / (2.0f * 400.0f), 0.5f);
        } else {
            EXPECT_EQ(mover->GetIdealSpeed(), c.speed);
            // Without braking, the deceleration from the key stays in force.
            EXPECT_EQ(mover->physicsObj.GetDeceleration(), 5.0f);
        }
        // Path and mover are deleted per row, since the next row spawns others with the same
        // names.
        delete mover;
        delete path;
    }
}

TEST_F(SplineMoverTest, ABlockerTakesCrushDamageOnlyWithADamageKey) {
    struct Case {
        const char* damage;
        float scale;
    };
    // The damage key is passed on as the damage scale. At 0 the blocker is not damaged, but the
    // blocked line is still printed.
    const Case cases[] = {{"0", 0.0f}, {"2.5", 2.5f}};
    for (const Case& c : cases) {
        wzSplineMover* mover = Mover({{"damage", c.damage}});
        auto* blocker = Make<Damageable<hxStaticEntity>>({{"origin", "64 0 0"}});
        g_debugMover.SetInteger(1);
        mover->ProcessEvent(&EV_Partblocked, static_cast<hxEntity*>(blocker));
        EXPECT_EQ(blocker->damageScale, c.scale);
        EXPECT_EQ(blocker->damage, c.scale > 0.0f ? "damage_moverCrush" : "");
        EXPECT_TRUE(Printed("'mover' blocked by"));
        delete mover;
        delete blocker;
    }
}

TEST_F(SplineMoverTest, TheSaveRecordBringsThePhysicsBackAndRelinksTheMover) {
    Path("a");
    wzSplineMover* mover = Mover({{"target", "a"}, {"speed", "70"}});
    Frames({mover}, 5);
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { mover->Save(&save); });
    wzSplineMover* copy = Mover({{"name", "copy"}});
    ASSERT_NE(copy, nullptr);
    // The spawned copy is already in the list of spline movers. Taking it out first means that
    // finding it there later proves that the restore linked it again.
    copy->splineMoverNode.Remove();
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { copy->Restore(&restore); }));
    EXPECT_EQ(copy->physics, &copy->physicsObj);
    EXPECT_EQ(copy->GetIdealSpeed(), 70.0f);
    EXPECT_EQ(copy->physicsObj.Distance(), mover->physicsObj.Distance());
    EXPECT_TRUE(copy->splineMoverNode.InList());
    // Every cut is refused.
    for (size_t cut = 0; cut + 4 <= bytes.size(); cut += 13) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        wzSplineMover* target = Mover({{"name", "target"}});
        ASSERT_NE(target, nullptr);
        EXPECT_FALSE(RestoredRecord(part, [&](hxRestoreGame& restore) { target->Restore(&restore); })) << cut;
        // After a refused record the mover must still have the ideal speed of 0 that it had
        // before, not the 70 from the record.
        EXPECT_EQ(target->GetIdealSpeed(), 0.0f);
        delete target;
    }
}
