// The spline physics under a spline mover: the speed states and their helpers, the ends of a
// move, following a master without a curve, refusing pushes, the snapshot and the save record.
#include "matchmod/mapents/Misc.h"
#include "matchmod/mover/SplineMover.h"
#include "matchmod/mover/SplineMoverEvents.h"
#include "matchmod/mover/SplinePath.h"
#include "matchmod/physics/Physics_Parametric.h"
#include "matchmod/physics/Physics_Spline.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "tests/matchmod/mover/MoverFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/matchmod/physics/SnapshotPipe.h"

#include <cmath>
#include <string>

namespace {

// A straight curve along +x from the start point over that length, in knots.
std::string Straight(float length, float y = 0.0f, int knots = 5) {
    // Knot i lies at length * i / (knots - 1), so the first is at 0 and the last at the full
    // length: Straight(512) gives x = 0, 128, 256, 384 and 512. It takes at least 2 knots, since 1
    // makes the divisor zero.
    std::string text = std::to_string(knots) + " (";
    for (int i = 0; i < knots; i++) {
        text += " ( " + std::to_string(length * float(i) / float(knots - 1)) + " " + std::to_string(y) + " 0 )";
    }
    return text + " )";
}

// Counts the moves it was told had ended; optionally hands over the next path.
class CountingMover : public wzSplineMover {
public:
    int ended = 0;
    // Handed over once: the handler sets it back to null, so the end of the second path finds
    // nothing to follow and the move can finish.
    hxSplinePath* next = nullptr;
    // Replaces the base handler without calling it. SetSpline runs inside the physics' own
    // end-of-move call, which is what the carry-on test depends on.
    void OnPathEnd() override {
        ended++;
        if (next != nullptr) {
            SetSpline(next);
            next = nullptr;
        }
    }
};

// Gives spline movers a script program to run against, with short spawn helpers. A path has to be
// spawned before its mover's targets are resolved, because the "target" key finds it by name.
class PhysicsSplineTest : public MoverFixture {
protected:
    // A started, empty program: the values script events return land in its return slots.
    void SetUp() override {
        MoverFixture::SetUp();
        // The empty script has to be in the test file system before the compile begins.
        TestFileSystem().Put("scripts/defs.script", "");
        gameLocal.program.BeginCompile();
        hxThread::Restart();
    }
    void TearDown() override {
        // Undoes SetUp roughly backwards: threads and pending events go while the program is still
        // there, then the program, then the base fixture. The file system is cleared last.
        hxThread::Restart();
        hxEvent::ClearEventList();
        gameLocal.program.Clear();
        MoverFixture::TearDown();
        TestFileSystem().Clear();
    }
    // The path stands at the world origin, so knot coordinates can be compared directly with the
    // mover's world position.
    hxSplinePath* Path(const char* name, const std::string& curve) {
        return SpawnWith<hxSplinePath>({{"origin", "0 0 0"}, {"name", name}}, {{"curve_CatmullRomSpline", curve.c_str()}});
    }
    // Keys in extra win over the defaults given here. The bound-owner test relies on that when it
    // passes an origin of 110 0 0 and later expects x = 110.
    CountingMover* Mover(KeyPairs extra = {}) {
        CountingMover* mover =
            SpawnWith<CountingMover>({{"origin", "0 0 0"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}, {"name", "mover"}}, extra);
        EXPECT_NE(mover, nullptr);
        return mover;
    }
    static bool Thinks(const hxEntity* e) { return (e->thinkFlags & TH_PHYSICS) != 0; }
};

}  // namespace

// The rows agree with steps that work on magnitudes. Accelerating adds to the size of the speed,
// caps it at the size of the ideal and takes the ideal's sign: 90 + 50 = 140 is cut to 100.
// Decelerating subtracts, stops at the size of the ideal and keeps the sign of the current speed:
// -100 towards 0 gives -50.
TEST(SplinePhysicsState, TheSpeedStepsAndTheirQuestionsKeepTheirSigns) {
    struct Case {
        float v, w, accel, decel;
        // The speeds after one step of 1.0 from the same start. Both are checked in each row, even
        // where the matching question answers false, so the clamping is pinned on its own.
        float accelerated, decelerated;
        bool shouldAccelerate, shouldDecelerate;
    };
    const Case cases[] = {
        // rest, forwards: rises to the ideal speed, never past it
        {0.0f, 100.0f, 50.0f, 50.0f, 50.0f, 100.0f, true, false},
        {90.0f, 100.0f, 50.0f, 50.0f, 100.0f, 100.0f, true, false},
        // faster than the ideal: falls to it, never below it
        {100.0f, 20.0f, 50.0f, 50.0f, 20.0f, 50.0f, false, true},
        // backwards
        {0.0f, -100.0f, 50.0f, 50.0f, -50.0f, 100.0f, true, false},
        {-100.0f, 0.0f, 50.0f, 50.0f, 0.0f, -50.0f, false, true},
        // moving one way while the ideal points the other way: neither speeds up nor brakes
        {50.0f, -100.0f, 50.0f, 50.0f, -100.0f, 100.0f, false, false},
        // equal: cruise
        {30.0f, 30.0f, 50.0f, 50.0f, 30.0f, 30.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.v) + " -> " + std::to_string(c.w));
        wzSplinePhysicsState s;
        s.speed = c.v;
        s.idealSpeed = c.w;
        s.acceleration = c.accel;
        s.deceleration = c.decel;
        EXPECT_EQ(s.ShouldAccelerate(), c.shouldAccelerate);
        EXPECT_EQ(s.ShouldDecelerate(), c.shouldDecelerate);
        // The two steps work on separate copies, so the deceleration starts from the row's speed
        // and not from the accelerated one.
        wzSplinePhysicsState a = s;
        a.AccelerateStep(1.0f);
        EXPECT_FLOAT_EQ(a.speed, c.accelerated);
        wzSplinePhysicsState d = s;
        d.DecelerateStep(1.0f);
        EXPECT_FLOAT_EQ(d.speed, c.decelerated);
    }
    wzSplinePhysicsState s;
    s.speed = -20.0f;
    s.distance = 10.0f;
    // Distance moves by speed times time, sign included: 10 + (-20 * 0.5) = 0.
    s.Advance(0.5f);
    EXPECT_FLOAT_EQ(s.distance, 0.0f);
    s.Clear();
    EXPECT_EQ(s.axis, hxMat3::IDENTITY);
    EXPECT_EQ(s.speed, 0.0f);
}

TEST_F(PhysicsSplineTest, ACurveOfNoLengthIsNoSplineAndTheLengthIsMeasuredOverTheKeys) {
    // Three equal knots make a curve that exists but measures 0, which tells a missing curve apart
    // from one without length.
    hxSplinePath* flat = Path("flat", "3 ( ( 5 5 5 ) ( 5 5 5 ) ( 5 5 5 ) )");
    hxSplinePath* line = Path("line", Straight(512.0f));
    CountingMover* mover = Mover();
    mover->SetSpline(flat);
    EXPECT_FALSE(mover->physicsObj.HasValidSpline());
    // Pushing follows the validity of the spline, not the presence of a path entity: the mover can
    // be pushed with the flat path set, and can't once the 512 unit line replaces it.
    EXPECT_TRUE(mover->physicsObj.CanBePushed());
    mover->SetSpline(line);
    EXPECT_TRUE(mover->physicsObj.HasValidSpline());
    // One unit of slack, because the length is measured along the curve and not read from a key.
    EXPECT_NEAR(mover->physicsObj.SplineLength(), 512.0f, 1.0f);
    EXPECT_FALSE(mover->physicsObj.CanBePushed());
    EXPECT_EQ(mover->physicsObj.GetSplineEntity(), line);
    // Clearing the path must also reset the measured length, or the old 512 would stay behind with
    // no entity to explain it.
    mover->SetSpline(nullptr);
    EXPECT_EQ(mover->physicsObj.SplineLength(), 0.0f);
    EXPECT_EQ(mover->physicsObj.GetSplineEntity(), nullptr);
}

TEST_F(PhysicsSplineTest, AnAccelerationOfZeroFromTheStartEndsTheMoveAtOnce) {
    hxSplinePath* line = Path("line", Straight(512.0f));
    // With no acceleration the mover can't leave rest, so there is no speed that would carry it to
    // the end. The move has to be reported as ended instead of thinking on forever at distance 0.
    CountingMover* mover = Mover({{"accel", "0"}, {"target", "line"}});
    mover->ResolveTargets();
    Frame({mover});   // "<postspawn>": the spline and the speed, then the first step
    EXPECT_EQ(mover->ended, 1);
    EXPECT_EQ(mover->physicsObj.Distance(), 0.0f);
    EXPECT_EQ(mover->physicsObj.GetSpeed(), 0.0f);
    // An ended move with no new path also stops physics thinking, so the entity costs no further
    // steps.
    EXPECT_FALSE(Thinks(mover));
    // The finished move read "decel" anew, with its default 0.
    EXPECT_EQ(mover->physicsObj.GetDeceleration(), 0.0f);
    (void)line;
}

TEST_F(PhysicsSplineTest, SentBackwardsFromRestAtTheStartItBeginsAtTheFarEnd) {
    // Short enough for no time table: the curve's own inversion places it.
    Path("line", Straight(50.0f));
    // waitForTrigger holds the mover at distance 0 through its first frame, so the reversed start
    // below begins from rest. The high acceleration makes the movement visible within a few
    // frames.
    CountingMover* mover = Mover({{"target", "line"}, {"waitForTrigger", "1"}, {"accel", "1000"}});
    mover->ResolveTargets();
    Frame({mover});
    EXPECT_EQ(mover->physicsObj.Distance(), 0.0f);
    // At distance 0 there is no curve left to travel backwards, so a negative ideal speed given at
    // rest first puts the distance at the full length of 50.
    mover->SetIdealSpeed(-100.0f);
    EXPECT_NEAR(mover->physicsObj.Distance(), 50.0f, 0.1f);
    Frames({mover}, 3);
    // Kept to compare with a later position. The bounds show that the mover has left the far end
    // and is still near it, so it ran back from x = 50 and didn't jump to the start.
    const float x = mover->physicsObj.OriginOf(0).x;
    EXPECT_LT(x, 49.5f);
    EXPECT_GT(x, 40.0f);
    Frames({mover}, 3);
    // Three more frames must lower x again, which rules out a single jump followed by rest.
    EXPECT_LT(mover->physicsObj.OriginOf(0).x, x);
    EXPECT_LT(mover->physicsObj.GetSpeed(), 0.0f);
}

TEST_F(PhysicsSplineTest, ReachingTheEndKeepsThePreviousFramesPosition) {
    Path("line", Straight(100.0f));
    // At 1000 units per second squared, reaching 400 takes 0.4 s and 80 units. The last 20 units
    // take 0.05 s, so the line is used up after about 0.45 s.
    CountingMover* mover = Mover({{"target", "line"}, {"accel", "1000"}, {"speed", "400"}});
    mover->ResolveTargets();
    hxVec3 last = mover->physicsObj.OriginOf(0);
    // The limit of 60 frames turns a move that doesn't end into a failed assertion instead of an
    // endless loop.
    for (int i = 0; i < 60 && mover->ended == 0; i++) {
        // Read before the frame runs, so when the loop stops it holds the position from before the
        // frame that ended the move.
        last = mover->physicsObj.OriginOf(0);
        Frame({mover});
    }
    ASSERT_EQ(mover->ended, 1);
    EXPECT_EQ(mover->physicsObj.OriginOf(0), last);
    // The step that would pass the end isn't placed, so the mover rests just short of x = 100 and
    // isn't snapped onto the last knot.
    EXPECT_LT(mover->physicsObj.OriginOf(0).x, 100.0f);
    // No valid spline question: the path is still set, so the handler answered 0 and the
    // speed kept its value, but the physics rests.
    EXPECT_GT(mover->physicsObj.GetSpeed(), 0.0f);
    EXPECT_FALSE(Thinks(mover));
}

TEST_F(PhysicsSplineTest, ANewSplineFromTheDoneHandlerCarriesTheMoveOn) {
    Path("first", Straight(100.0f));
    hxSplinePath* second = Path("second", Straight(100.0f, 50.0f));
    CountingMover* mover = Mover({{"target", "first"}, {"accel", "1000"}, {"speed", "400"}});
    mover->ResolveTargets();
    // Has to be set before the frames run, because the done handler reads it at the moment the
    // first path ends.
    mover->next = second;
    for (int i = 0; i < 60 && mover->ended == 0; i++) Frame({mover});
    ASSERT_EQ(mover->ended, 1);
    const float speed = mover->physicsObj.GetSpeed();
    // The speed survives the change of path while the distance starts again at 0, so the mover
    // enters the second curve without a stop.
    EXPECT_GT(speed, 0.0f);
    EXPECT_EQ(mover->physicsObj.Distance(), 0.0f);
    EXPECT_EQ(mover->physicsObj.GetSplineEntity(), second);
    EXPECT_TRUE(Thinks(mover));
    // The new path is only set at the end of the first; the pose moves onto it with the next step.
    // The second line lies at y = 50, so y tells which curve placed the mover.
    Frame({mover});
    EXPECT_NEAR(mover->physicsObj.OriginOf(0).y, 50.0f, 0.01f);
    EXPECT_GT(mover->physicsObj.Distance(), 0.0f);
}

TEST_F(PhysicsSplineTest, ABoundOwnerWithoutASplineFollowsItsMasterAndNeverEnds) {
    hxEntity* master = Make<hxStaticEntity>({{"origin", "100 0 0"}});
    CountingMover* mover = Mover({{"origin", "110 0 0"}});
    // Runs the posted spawn event before the attach, so that it can't interfere with the binding
    // afterwards.
    Frame({mover});
    mover->AttachTo(master, true);
    EXPECT_FALSE(mover->physicsObj.HasValidSpline());
    for (int i = 0; i < 5; i++) {
        // Simulate is called directly to see its answer. Bound, it reports true even though the
        // master stands still, and the missing spline doesn't count as a finished move.
        EXPECT_TRUE(mover->physicsObj.Simulate(FRAME, gameLocal.gameTime));
    }
    EXPECT_EQ(mover->ended, 0);
    EXPECT_NEAR(mover->physicsObj.OriginOf(0).x, 110.0f, 0.01f);
    EXPECT_TRUE(mover->physicsObj.CanBePushed());
    // Unbound and without a curve it rests at once.
    mover->Detach();
    EXPECT_FALSE(mover->physicsObj.Simulate(FRAME, gameLocal.gameTime));
    EXPECT_FALSE(Thinks(mover));
}

TEST_F(PhysicsSplineTest, TheSnapshotCarriesThePoseAndTheSpeedsButNoCurve) {
    Path("line", Straight(512.0f));
    CountingMover* mover = Mover({{"target", "line"}});
    mover->ResolveTargets();
    // Ten frames take the mover out of its start state, so the comparisons below check values that
    // have changed since the start.
    Frames({mover}, 10);
    wzPhysics_Spline copy;
    SnapshotRoundTrip(mover->physicsObj, copy);
    const wzSplinePhysicsState& a = mover->physicsObj.State();
    const wzSplinePhysicsState& b = copy.State();
    // These comparisons are exact, so for this pose the snapshot may not round any of the fields.
    EXPECT_EQ(a.origin, b.origin);
    EXPECT_EQ(a.localOrigin, b.localOrigin);
    EXPECT_EQ(a.axis, b.axis);
    EXPECT_EQ(a.localAxis, b.localAxis);
    EXPECT_EQ(a.speed, b.speed);
    EXPECT_EQ(a.idealSpeed, b.idealSpeed);
    EXPECT_EQ(a.distance, b.distance);
    EXPECT_EQ(a.acceleration, b.acceleration);
    EXPECT_EQ(a.deceleration, b.deceleration);
    // The receiver gets the finished pose and has no curve to evaluate.
    EXPECT_EQ(copy.GetSpline(), nullptr);
    // A resting identity pose costs a few bits a value.
    wzPhysics_Spline idle;
    wzPhysics_Spline sink;
    // The limit is 32 * 23 = 736 bits, the size of 23 values sent in full, and an unchanged state
    // has to stay below it.
    EXPECT_LT(SnapshotRoundTrip(idle, sink), 32 * 23);
}

TEST_F(PhysicsSplineTest, TheSaveRecordComesBackAndTheCurveIsRebuiltAfterRestore) {
    Path("line", Straight(512.0f));
    CountingMover* mover = Mover({{"target", "line"}});
    mover->ResolveTargets();
    Frames({mover}, 10);
    // Fills the saved state with the moving one, so the later check of SavedState() compares a
    // speed gathered over ten frames.
    mover->physicsObj.StashState();
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { mover->physicsObj.Save(&save); });
    wzPhysics_Spline copy;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { copy.Restore(&restore); }));
    EXPECT_EQ(copy.State().origin, mover->physicsObj.State().origin);
    EXPECT_EQ(copy.State().distance, mover->physicsObj.State().distance);
    EXPECT_EQ(copy.SavedState().speed, mover->physicsObj.SavedState().speed);
    // Length and path entity come straight from the record and are there before the curve itself
    // is.
    EXPECT_EQ(copy.SplineLength(), mover->physicsObj.SplineLength());
    EXPECT_EQ(copy.GetSplineEntity(), mover->physicsObj.GetSplineEntity());
    // Both are accepted, since it depends on the ideal speed and the acceleration whether ten
    // frames are enough to finish speeding up.
    EXPECT_TRUE(copy.Machine().CurrentStateIs("Cruising") || copy.Machine().CurrentStateIs("Accelerating"));
    EXPECT_EQ(copy.GetSpline(), nullptr);
    // The curve is built from the path entity only on this event. Between Restore and the event
    // GetSpline() is null, so code running in that gap must not evaluate it.
    copy.ProcessEvent(&EV_PostRestore);
    ASSERT_NE(copy.GetSpline(), nullptr);
    EXPECT_TRUE(copy.HasValidSpline());
    // Every cut of the record is refused and leaves the object as it was.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        // The cuts are 0, 7, 14 and so on, always shorter than the whole record. The first is an
        // empty record; steps of 7 keep the run short and still land at different places within
        // the fields.
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        // A fresh target for each cut, so a value left by one refused restore can't hide in the
        // next.
        wzPhysics_Spline target;
        EXPECT_FALSE(RestoredRecord(part, [&](hxRestoreGame& restore) { target.Restore(&restore); })) << cut;
        EXPECT_EQ(target.SplineLength(), 0.0f);
    }
}

TEST_F(PhysicsSplineTest, StartingToThinkOnSplineOrParametricPhysicsResortsThePushers) {
    struct Case {
        const char* what;
        // At most one of spline and parametric is set. With neither, the entity keeps its built-in
        // physics, which isn't a kind that pushes others.
        bool spline;
        bool parametric;
        bool resorts;
    };
    const Case cases[] = {
        {"spline", true, false, true},
        {"parametric", false, true, true},
        {"its own default physics", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxEntity* entity = Make<hxStaticEntity>({{"origin", "0 0 0"}});
        ASSERT_NE(entity, nullptr);
        wzPhysics_Spline spline;
        hxPhysics_Parametric parametric;
        if (c.spline) {
            spline.SetOwnerEntity(entity);
            entity->InstallPhysics(&spline);
        } else if (c.parametric) {
            parametric.SetOwnerEntity(entity);
            entity->InstallPhysics(&parametric);
        }
        // Thinking is switched off first so that the call below is a real start, and the flag is
        // cleared after the install so that only that start can set it.
        entity->DisableThinking(TH_PHYSICS);
        gameLocal.sortPushers = false;
        entity->EnableThinking(TH_PHYSICS);
        EXPECT_EQ(gameLocal.sortPushers, c.resorts);
        // Takes the stack object off the entity before the entity is deleted, so the delete
        // doesn't reach physics that the test owns.
        entity->InstallPhysics(nullptr);
        delete entity;
        // The physics outlive the entity here.
        spline.SetOwnerEntity(nullptr);
        parametric.SetOwnerEntity(nullptr);
    }
    // The flag is global state, so it is left cleared for the tests that follow.
    gameLocal.sortPushers = false;
}
