// Spline paths and spline moves: the path's time table by length, the knot times of a spline
// move with and without ramps, a one-knot curve that keeps the mover still, and "isMoving"
// during a spline move.
#include "matchmod/mover/Mover.h"
#include "matchmod/mover/MoverEvents.h"
#include "matchmod/mover/SplinePath.h"
#include "tests/matchmod/mover/MoverFixture.h"
#include "tests/support/StateGui.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// A straight curve key along +x of that many knots over that length.
std::string StraightCurve(int knots, float length) {
    std::string text = std::to_string(knots) + " (";
    for (int i = 0; i < knots; i++) {
        text += " ( " + std::to_string(length * float(i) / float(knots > 1 ? knots - 1 : 1)) + " 0 0 )";
    }
    return text + " )";
}

class SplineTest : public MoverFixture {
protected:
    hxSplinePath* Path(const std::string& curve) {
        return SpawnWith<hxSplinePath>({{"origin", "0 0 0"}}, {{"curve_path", curve.c_str()}});
    }
    hxMover* Mover() {
        return SpawnWith<hxMover>({{"origin", "0 0 0"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}}, {});
    }
};

TEST_F(SplineTest, APathKeepsATimeSampleEverySixtyUnitsOnlyWhenLongerThanThat) {
    struct Case {
        float length;
        int samples;
    };
    const Case cases[] = {{60.0f, 0}, {50.0f, 0}, {100.0f, 1}, {240.0f, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        hxSplinePath* path = Path(StraightCurve(5, c.length));
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->timeSampleCount, c.samples);
        if (c.samples == 0) {
            EXPECT_EQ(path->TimeForDistance(10.0f), -1.0f);
        } else {
            EXPECT_GE(path->TimeForDistance(10.0f), 0.0f);
        }
        EXPECT_EQ(path->TimeForDistance(-1.0f), -1.0f);
        EXPECT_EQ(path->TimeForDistance(std::nanf("")), -1.0f);
        delete path;
    }
    // Samples grow with distance, and past the table the last one answers.
    hxSplinePath* path = Path(StraightCurve(5, 240.0f));
    ASSERT_NE(path, nullptr);
    EXPECT_LT(path->TimeForDistance(30.0f), path->TimeForDistance(90.0f));
    EXPECT_EQ(path->TimeForDistance(10000.0f), path->timeSamples[path->timeSampleCount - 1]);
    delete path;
}

TEST_F(SplineTest, ThePathsEndIsReachedOnlyAtItsLength) {
    // 512 units give 8 samples 73 units apart: a look-up at 60-unit steps would answer the end
    // from 420 units on.
    hxSplinePath* path = Path(StraightCurve(5, 512.0f));
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->timeSampleCount, 8);
    const float end = path->timeSamples[7];
    EXPECT_LT(path->TimeForDistance(420.0f), end);
    EXPECT_LT(path->TimeForDistance(500.0f), end);
    EXPECT_FLOAT_EQ(path->TimeForDistance(512.0f), end);
    // On a straight, evenly keyed curve time runs with distance.
    const float start = path->timeSamples[0];
    EXPECT_NEAR(path->TimeForDistance(256.0f), start + (end - start) * 0.5f, (end - start) * 0.01f);
    delete path;
}

TEST_F(SplineTest, ASplineMoveSpreadsItsKnotsOverTheMoveTimeFromNow) {
    struct Case {
        const char* what;
        float accel, decel;
        int expectAccel, expectDecel;
    };
    const Case cases[] = {
        {"no ramps", 0.0f, 0.0f, 0, 0},
        {"ramps longer than the move", 3.0f, 2.0f, 2000, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxSplinePath* path = Path(StraightCurve(5, 400.0f));
        hxMover* mover = Mover();
        ASSERT_NE(mover, nullptr);
        mover->ProcessEvent(&EV_Time, 4.0f);
        mover->ProcessEvent(&EV_AccelTime, c.accel);
        mover->ProcessEvent(&EV_DecelTime, c.decel);
        mover->ProcessEvent(&EV_StartSpline, static_cast<hxEntity*>(path));
        const hxCurve_Spline<hxVec3>* spline = mover->physicsObj.SplineOf();
        ASSERT_NE(spline, nullptr);
        ASSERT_EQ(spline->keyTimes.Num(), 5);
        for (int i = 0; i < 5; i++) EXPECT_EQ(spline->keyTimes[i], float(gameLocal.gameTime + 1000 * i));
        EXPECT_EQ(mover->accelTimeMs, c.expectAccel);
        EXPECT_EQ(mover->decelTimeMs, c.expectDecel);
        EXPECT_EQ(mover->lastCommand, MOVER_SPLINE);
        // "isMoving" reads the linear extrapolation, which a spline move leaves at none.
        EXPECT_EQ(mover->physicsObj.LinearExtrapolationType(), EXTRAP_BASE_ONLY);
        delete mover;
        delete path;
    }
}

TEST_F(SplineTest, AOneKnotCurveKeepsTheMoverStill) {
    hxSplinePath* path = Path(StraightCurve(1, 0.0f));
    hxMover* mover = Mover();
    ASSERT_NE(mover, nullptr);
    mover->ProcessEvent(&EV_StartSpline, static_cast<hxEntity*>(path));
    EXPECT_EQ(mover->physicsObj.SplineOf(), nullptr);
    EXPECT_NE(mover->lastCommand, MOVER_SPLINE);
    Frames({mover}, 5);
    EXPECT_EQ(mover->physics->OriginOf(0), hxVec3(0, 0, 0));
    // The restore's respreading takes the same guard.
    mover->splineEntity = hxEntityHandle(path);
    mover->ProcessEvent(&EV_Postrestore, 1000, 2000, 0, 0, 1);
    EXPECT_EQ(mover->physicsObj.SplineOf(), nullptr);
}

// Firing a path triggers the GUIs of its targets, the reverse ones too: their onTrigger scripts
// run then.
TEST_F(SplineTest, FiringAPathTriggersTheGuisOfBothItsTargetLists) {
    hxEntity* ahead = Spawn<hxEntity>({{"name", "ahead"}});
    hxEntity* behind = Spawn<hxEntity>({{"name", "behind"}});
    hxStateGui aheadGui;
    hxStateGui behindGui;
    ahead->renderEntity.guis[0] = &aheadGui;
    behind->renderEntity.guis[2] = &behindGui;
    hxSplinePath* path = Path(StraightCurve(2, 100.0f));
    ASSERT_NE(path, nullptr);
    path->spawnArgs.Set("target", "ahead");
    path->spawnArgs.Set("target_reverse", "behind");
    path->ResolveTargets();
    ASSERT_EQ(path->targets.Num(), 1);
    ASSERT_EQ(path->reverseTargets.Num(), 1);
    gameLocal.gameTime = 2000;
    path->FireTargets(nullptr);
    EXPECT_EQ(aheadGui.triggers, std::vector<int>{2000});
    EXPECT_EQ(behindGui.triggers, std::vector<int>{2000});
    ahead->renderEntity.guis[0] = nullptr;
    behind->renderEntity.guis[2] = nullptr;
    delete path;
    delete behind;
    delete ahead;
}

}  // namespace
