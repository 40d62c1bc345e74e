// Parametric physics: moves along extrapolations, pushing and being blocked, time
// synchronisation, spline ownership and end times, a swinging pendulum against its closed form,
// and the snapshot and save records.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/physics/Physics_Parametric.h"
#include "matchmod/physics/Physics_RigidBody.h"
#include "tests/matchmod/physics/ClipFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/matchmod/physics/SnapshotPipe.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Drives parametric movers through hand-picked steps in a small clip world and checks where they
// end up, when they rest and what blocks them. Each test gives a mover one or more moves with
// absolute start times in milliseconds, then calls Simulate with the step length and the time the
// step ends at, so poses follow from the end time less the start time. The fixture starts game
// time at 1000, which is why most moves start there. It also owns every physics body, while the
// entities are given plain pointers to them.
class PhysicsParametricTest : public ClipFixture {
protected:
    void SetUp() override {
        ClipFixture::SetUp();
        // A floor far below and a wall across x = 50..66 near the origin.
        LoadWorld({{hxVec3(-512, -512, -544), hxVec3(512, 512, -512)}, {hxVec3(50, -64, -64), hxVec3(66, 64, 64)}});
        gameLocal.gameTime = 1000;
    }
    // The bodies must go before the base teardown. Left to the vectors' own destructors they would
    // outlive it, because members are destroyed only after TearDown has returned.
    void TearDown() override {
        movers.clear();
        others.clear();
        ClipFixture::TearDown();
    }
    // A mover entity with its own parametric physics, optionally with a 16-unit box clip model.
    hxPhysics_Parametric& Mover(bool withClipModel) {
        hxEntity* entity = Spawn<hxEntity>();
        auto physics = std::make_unique<hxPhysics_Parametric>();
        physics->SetOwnerEntity(entity);
        // The entity gets a raw pointer; ownership stays with the unique_ptr that moves into
        // movers below.
        entity->InstallPhysics(physics.get());
        if (withClipModel) {
            hxTraceModel trm;
            trm.SetupBox(hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
            physics->SetClipModel(new hxClipModel(trm), 1.0f);
        }
        movers.push_back(std::move(physics));
        // The reference is to the heap object, not to the vector's slot, so it stays valid when a
        // later call makes the vector grow.
        return *movers.back();
    }
    std::vector<std::unique_ptr<hxPhysics_Parametric>> movers;
    // Bodies of other kinds, such as the crate, kept alive until TearDown just like the movers.
    std::vector<std::unique_ptr<hxPhysics>> others;
};

TEST_F(PhysicsParametricTest, ALinearMoveRunsItsCourseAndRests) {
    hxPhysics_Parametric& mover = Mover(false);
    // The last three arguments are start value, speed and base speed. At 1500 the move has run 0.5
    // s at 100 units/s, giving z = 50; at its end, 1000 + 2000 = 3000, it has run 2 s, giving z =
    // 200.
    mover.AssignLinearExtrapolation(EXTRAP_LINEAR, 1000, 2000, hxVec3(0, 0, 0), hxVec3(0, 0, 100), hxVec3(0, 0, 0));
    EXPECT_TRUE(mover.Simulate(500, 1500));
    EXPECT_EQ(mover.OriginOf(0), hxVec3(0, 0, 50));
    EXPECT_FALSE(mover.IsResting());
    // Game time is set to the step's end time, so the expected rest stamp of 3000 agrees with both
    // clocks.
    gameLocal.gameTime = 3000;
    EXPECT_TRUE(mover.Simulate(1500, 3000));
    EXPECT_EQ(mover.OriginOf(0), hxVec3(0, 0, 200));
    EXPECT_TRUE(mover.IsResting());
    EXPECT_EQ(mover.RestSinceTime(), 3000);
    EXPECT_EQ(mover.LinearMoveEndTime(), 3000);

    // Base-only motion rests after its first step, whatever its base speed.
    hxPhysics_Parametric& drifting = Mover(false);
    drifting.AssignLinearExtrapolation(EXTRAP_BASE_ONLY, 3000, 0, hxVec3(0, 0, 0), hxVec3(0, 0, 0), hxVec3(5, 0, 0));
    drifting.Simulate(16, 4000);
    EXPECT_TRUE(drifting.IsResting());
}

TEST_F(PhysicsParametricTest, AnInterpolationOrSplineOverridesTheExtrapolation) {
    hxPhysics_Parametric& mover = Mover(false);
    mover.AssignLinearExtrapolation(EXTRAP_LINEAR, 1000, 2000, hxVec3(0, 0, 0), hxVec3(0, 0, 100), hxVec3(0, 0, 0));
    // Halfway through its 1000 ms the interpolation gives x = 5. The extrapolation is still set
    // and would give z = 50, so an exact (5, 0, 0) shows that it is replaced, not added.
    mover.AssignLinearInterpolation(1000, 0, 0, 1000, hxVec3(0, 0, 0), hxVec3(10, 0, 0));
    mover.Simulate(500, 1500);
    EXPECT_EQ(mover.OriginOf(0), hxVec3(5, 0, 0));

    auto* line = new hxCurve_CatmullRomSpline<hxVec3>();
    line->AddValue(1000, hxVec3(0, 0, 0));
    line->AddValue(2000, hxVec3(0, 100, 0));
    // The mover takes ownership of the curve, so the test never deletes it. At 2000 the
    // interpolation would stand at x = 10, so x near 0 shows that the spline takes precedence over
    // it too.
    mover.AssignSpline(line, 0, 0, false);
    mover.Simulate(500, 2000);
    EXPECT_NEAR(mover.OriginOf(0).x, 0.0f, 1e-3f);
    EXPECT_NEAR(mover.OriginOf(0).y, 100.0f, 0.05f);
}

TEST_F(PhysicsParametricTest, ABlockedPusherStaysAndNamesItsBlocker) {
    hxPhysics_Parametric& door = Mover(true);
    door.AssignContents(CONTENTS_SOLID);
    door.AssignPusher(0);
    door.AssignLinearExtrapolation(EXTRAP_LINEAR, 1000, 1000, hxVec3(0, 0, 0), hxVec3(100, 0, 0), hxVec3(0, 0, 0));
    EXPECT_TRUE(door.Simulate(100, 1100));
    EXPECT_EQ(door.OriginOf(0), hxVec3(10, 0, 0));

    // A crate between the door and the wall cannot make room.
    hxEntity* crate = Spawn<hxEntity>();
    auto crateBody = std::make_unique<hxPhysics_RigidBody>();
    crateBody->SetOwnerEntity(crate);
    crate->InstallPhysics(crateBody.get());
    // The crate spans x = 32 to 48, only 2 units short of the wall at 50. By 1300 the door's
    // origin would reach 30 and its front face 38, so the crate would have to give way by 6 units.
    crateBody->PlaceOrigin(hxVec3(40, 0, 0));
    hxTraceModel trm;
    trm.SetupBox(hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
    crateBody->SetClipModel(new hxClipModel(trm), 1.0f);
    crateBody->AssignContents(CONTENTS_SOLID);
    // Taken before the move below, which leaves crateBody null.
    hxPhysics_RigidBody& crateRef = *crateBody;
    others.push_back(std::move(crateBody));

    // A blocked step is undone as a whole: the origin, the clip model and the last simulated time
    // all stay as they were at 1100. That is why the same 200 ms step to 1300 can be run again
    // further down.
    EXPECT_FALSE(door.Simulate(200, 1300));
    EXPECT_EQ(door.OriginOf(0), hxVec3(10, 0, 0));
    EXPECT_EQ(door.LastSimTime(), 1100);
    EXPECT_EQ(door.BlockerEntity(), crate);
    ASSERT_NE(door.BlockerTrace(), nullptr);
    EXPECT_LT(door.BlockerTrace()->fraction, 1.0f);
    EXPECT_EQ(door.ClipModelAt(0)->origin, hxVec3(10, 0, 0));

    // Out of the way, the next step goes on and clears the blocked state.
    crateRef.PlaceOrigin(hxVec3(0, 300, 0));
    EXPECT_TRUE(door.Simulate(200, 1300));
    EXPECT_NEAR(door.OriginOf(0).x, 30.0f, 1e-4f);
    EXPECT_EQ(door.BlockerEntity(), nullptr);
    EXPECT_EQ(door.BlockerTrace(), nullptr);

    // A pusher without a clip model pushes nothing and is never blocked.
    crateRef.PlaceOrigin(hxVec3(40, 0, 0));
    hxPhysics_Parametric& ghost = Mover(false);
    ghost.AssignPusher(0);
    // The ghost goes from x = 30 to 40 in 100 ms and ends exactly on the crate's origin, so a body
    // that pushed would have had to move the crate.
    ghost.AssignLinearExtrapolation(EXTRAP_LINEAR, 1000, 1000, hxVec3(30, 0, 0), hxVec3(100, 0, 0), hxVec3(0, 0, 0));
    EXPECT_TRUE(ghost.Simulate(100, 1100));
    EXPECT_EQ(ghost.BlockerEntity(), nullptr);
    EXPECT_EQ(crateRef.OriginOf(0), hxVec3(40, 0, 0));
}

TEST_F(PhysicsParametricTest, SynchronisingShiftsEveryStartTime) {
    hxPhysics_Parametric& mover = Mover(false);
    mover.AssignLinearExtrapolation(EXTRAP_LINEAR, 1000, 2000, hxVec3(0, 0, 0), hxVec3(0, 0, 100), hxVec3(0, 0, 0));
    mover.AssignAngularInterpolation(1000, 0, 0, 2000, hxAngles(0, 0, 0), hxAngles(0, 90, 0));
    mover.Simulate(500, 1500);
    const hxVec3 origin = mover.OriginOf(0);
    const hxMat3 axis = mover.AxisOf(0);
    // The last step ended at 1500, so synchronising to 2000 shifts the start times by 500, from
    // 1000 to 1500. The step to 2000 then has the same 500 ms elapsed as before, and the pose can
    // be compared exactly.
    mover.SyncToTime(2000);
    EXPECT_EQ(mover.LastSimTime(), 2000);
    EXPECT_EQ(mover.State().linearExtrapolation.startTime, 1500.0f);
    EXPECT_EQ(mover.State().angularInterpolation.startTime, 1500.0f);
    mover.Simulate(500, 2000);
    EXPECT_EQ(mover.OriginOf(0), origin);
    EXPECT_EQ(mover.AxisOf(0), axis);

    auto* path = new hxCurve_CatmullRomSpline<hxVec3>();
    path->AddValue(2000, hxVec3(0, 0, 0));
    path->AddValue(3000, hxVec3(64, 0, 0));
    mover.AssignSpline(path, 0, 0, false);
    // The shift is again 500, from 2000 to 2500, and reaches every key of the curve. The test may
    // still read through path because the mover holds the curve and has not replaced it.
    mover.SyncToTime(2500);
    EXPECT_EQ(path->keyTimes[0], 2500.0f);
    EXPECT_EQ(path->keyTimes[1], 3500.0f);
    EXPECT_EQ(mover.LinearMoveEndTime(), 3500);
}

TEST_F(PhysicsParametricTest, SplinesAreOwnedAndEndByTheirBoundary) {
    hxPhysics_Parametric& mover = Mover(false);
    auto* loop = new hxCurve_CatmullRomSpline<hxVec3>();
    loop->AddValue(1000, hxVec3(0, 0, 0));
    loop->AddValue(2000, hxVec3(64, 0, 0));
    loop->AddValue(3000, hxVec3(64, 64, 0));
    loop->SetBoundaryType(hxCurve_Spline<hxVec3>::BOUNDARY_CLOSED);
    mover.AssignSpline(loop, 100, 100, true);
    // An end time of 0 means no end. The step to 5000 lies well past the last key at 3000 and must
    // still not bring the mover to rest.
    EXPECT_EQ(mover.LinearMoveEndTime(), 0);
    EXPECT_TRUE(mover.UsesSplineAngles());
    EXPECT_EQ(mover.SplineAccelTime(), 100);
    mover.Simulate(16, 5000);
    EXPECT_FALSE(mover.IsResting());   // a closed curve never finishes

    // Replacing the curve deletes the old one; a stash taken before forgets it too.
    mover.StashState();
    auto* open = new hxCurve_CatmullRomSpline<hxVec3>();
    open->AddValue(1000, hxVec3(0, 0, 0));
    open->AddValue(4000, hxVec3(0, 0, 64));
    // This deletes loop, which the stash also points to. The saved pointer has to be cleared with
    // it, or the restore below would bring back a deleted curve.
    mover.AssignSpline(open, 0, 0, false);
    EXPECT_EQ(mover.SavedState().spline, nullptr);
    EXPECT_EQ(mover.LinearMoveEndTime(), 4000);
    // The stash's null spline replaces the pointer to open without deleting the curve. No state
    // refers to it now, but the test's own pointer is still good.
    mover.UnstashState();
    EXPECT_EQ(mover.SplineOf(), nullptr);
    mover.AssignSpline(open, 0, 0, false);   // hand it back, so the mover still owns one curve

    // A curve without keys is refused and deleted (the sanitizer build sees a leak otherwise).
    developer.SetInteger(1);
    // Earlier messages are dropped so that the single warning counted below comes from the refused
    // curve.
    TestCommon().Clear();
    mover.AssignSpline(new hxCurve_CatmullRomSpline<hxVec3>(), 0, 0, false);
    developer.SetInteger(0);
    // Refusing the new curve does not keep the previous one: open is gone from the mover as well.
    EXPECT_EQ(mover.SplineOf(), nullptr);
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_NE(TestCommon().warnings[0].find("hxPhysics_Parametric::AssignSpline"), std::string::npos);
}

TEST_F(PhysicsParametricTest, AVelocityMovesWithoutReadingBack) {
    hxPhysics_Parametric& mover = Mover(false);
    // The velocity becomes an open-ended move starting at game time 1000, so the steps to 2000 and
    // 2500 give 100 and 150 units and the mover does not rest.
    mover.AssignLinearVelocity(hxVec3(100, 0, 0));
    EXPECT_EQ(mover.LinearVelocityOf(0), hxVec3(0, 0, 0));
    mover.Simulate(1000, 2000);
    EXPECT_EQ(mover.OriginOf(0), hxVec3(100, 0, 0));
    mover.Simulate(500, 2500);
    EXPECT_NEAR(mover.OriginOf(0).x, 150.0f, 1e-4f);
    EXPECT_FALSE(mover.IsResting());
}

// A swinging mover alternates the four sine phases a quarter period each; its roll then traces
// A·sin(2πt/T) with T = 2π√(L/g).
TEST_F(PhysicsParametricTest, APendulumFollowsItsClosedForm) {
    const double g = 800.0;
    // With this length √(L/g) is 1/π, so the period 2π√(L/g) is 2 s and a quarter is a whole 500
    // ms.
    const double length = g / (M_PI * M_PI);   // a period of exactly 2 s
    const double period = 2.0 * M_PI * std::sqrt(length / g) * 1000.0;
    const int quarter = static_cast<int>(std::lround(period / 4.0));
    ASSERT_EQ(quarter, 500);
    const float amplitude = 30.0f;
    // A sine phase covers speed × duration × √½, so the speed is solved for a quarter that spans
    // the amplitude: 30 / (0.5 × 0.7071) is about 84.9 degrees/s.
    const float speed = amplitude / (static_cast<float>(quarter) * 0.001f * EXTRAP_SQRT_HALF);
    const int start = 1000;
    hxPhysics_Parametric& swing = Mover(false);
    int phase = -1;
    int phaseEnd = start;
    double worst = 0.0;
    for (int t = start; t <= start + 10 * 4 * quarter; t += 16) {
        // 500 is no multiple of 16, so phases change between samples. Each one starts at phaseEnd
        // and not at t: the sample at 1512 uses a phase begun at 1500, so no lag builds up over
        // the ten periods.
        while (t >= phaseEnd) {
            phase++;
            // Out from the centre decelerating, back accelerating; the sign flips every half.
            const bool outward = phase % 2 == 0;
            const float sign = (phase / 2) % 2 == 0 ? 1.0f : -1.0f;
            // The four phases run 0 to 30, 30 to 0, 0 to -30 and -30 to 0. Inward phases start at
            // the extreme with the speed reversed.
            const float from = outward ? 0.0f : sign * amplitude;
            swing.AssignAngularExtrapolation(outward ? EXTRAP_DECEL_SINE : EXTRAP_ACCEL_SINE, phaseEnd, quarter,
                                             hxAngles(0, 0, from), hxAngles(0, 0, outward ? sign * speed : -sign * speed),
                                             hxAngles(0, 0, 0));
            phaseEnd += quarter;
        }
        swing.Simulate(16, t);
        hxAngles angles;
        swing.AnglesOf(angles);
        const double expected = amplitude * std::sin(2.0 * M_PI * (t - start) / period);
        double roll = angles.roll;
        // Brings the angle to the signed range of the closed form, so 350 is compared as -10.
        if (roll > 180.0) roll -= 360.0;
        worst = std::max(worst, std::fabs(roll - expected));
    }
    EXPECT_LT(worst, 1e-4);
}

TEST_F(PhysicsParametricTest, SnapshotAndSaveRecordsComeBack) {
    hxPhysics_Parametric& sent = Mover(true);
    sent.AssignLinearExtrapolation(EXTRAP_ACCEL_LINEAR, 1000, 800, hxVec3(1, 2, 3), hxVec3(4, 5, 6), hxVec3(7, 8, 9));
    sent.AssignAngularExtrapolation(EXTRAP_LINEAR, 1000, 500, hxAngles(10, 20, 30), hxAngles(1, 2, 3),
                                    hxAngles(0, 0, 0));
    // All three moves are still running at 1300, so the records are taken in mid-motion. The
    // values differ from field to field so that a swapped pair would show.
    sent.AssignLinearInterpolation(1200, 100, 200, 900, hxVec3(0, 0, 0), hxVec3(0, 0, 90));
    sent.Simulate(300, 1300);

    hxPhysics_Parametric& received = Mover(true);
    SnapshotRoundTrip(sent, received, 2048);
    const hxParametricState& a = sent.State();
    const hxParametricState& b = received.State();
    EXPECT_EQ(b.time, a.time);
    EXPECT_EQ(b.origin, a.origin);
    EXPECT_EQ(b.localOrigin, a.localOrigin);
    EXPECT_EQ(b.angles, a.angles);
    EXPECT_EQ(b.localAngles, a.localAngles);
    EXPECT_EQ(b.linearExtrapolation.type, EXTRAP_ACCEL_LINEAR);
    EXPECT_EQ(b.linearExtrapolation.baseSpeed, hxVec3(7, 8, 9));
    EXPECT_EQ(b.linearExtrapolation.speed, hxVec3(4, 5, 6));
    EXPECT_EQ(b.angularExtrapolation.startValue, a.angularExtrapolation.startValue);
    EXPECT_EQ(b.linearInterpolation.Duration(), 900.0f);
    EXPECT_EQ(b.linearInterpolation.endValue, hxVec3(0, 0, 90));
    // Reading a snapshot must also move the receiver's own clip model to the new origin.
    EXPECT_EQ(received.ClipModelAt(0)->origin, a.origin);

    std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& s) { sent.Save(&s); });
    // Made without a clip model, so the one found after the restore must come from the record.
    hxPhysics_Parametric& restored = Mover(false);
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& r) { restored.Restore(&r); }));
    EXPECT_EQ(restored.State().origin, a.origin);
    EXPECT_EQ(restored.State().axis, a.axis);
    EXPECT_EQ(restored.State().linearInterpolation.accelTime, 100.0f);
    EXPECT_EQ(restored.State().linearExtrapolation.startValue, hxVec3(1, 2, 3));
    EXPECT_EQ(restored.State().linearExtrapolation.type, EXTRAP_ACCEL_LINEAR);
    EXPECT_EQ(restored.State().angularExtrapolation.speed, hxAngles(1, 2, 3));
    EXPECT_EQ(restored.State().linearInterpolation.endValue, hxVec3(0, 0, 90));
    EXPECT_EQ(restored.SavedState().time, sent.SavedState().time);
    EXPECT_EQ(restored.SplineOf(), nullptr);
    ASSERT_NE(restored.ClipModelAt(0), nullptr);
    // A record cut short is refused and changes nothing.
    bytes.resize(bytes.size() / 2);
    EXPECT_FALSE(RestoredRecord(bytes, [&](hxRestoreGame& r) { restored.Restore(&r); }));
    EXPECT_EQ(restored.State().origin, a.origin);
}

}  // namespace
