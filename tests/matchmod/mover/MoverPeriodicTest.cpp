// Periodic movers against their closed forms: the bobber's reach and period, the pendulum's
// frequency from length and gravity, and the rotater switched on and off by activation.
#include "matchmod/game/GameCvars.h"
#include "matchmod/mover/MoverPeriodic.h"
#include "tests/matchmod/mover/MoverFixture.h"

#include <cmath>

namespace {

// Checks periodic movers through the extrapolation their physics holds. Swing samples a copy of it
// directly, so bobbers and pendulums are measured without running any frames, while the rotater is
// run through real frames because activation changes its motion. The distance is passed in as a
// function, which lets the same sampling serve vectors and angles.
class MoverPeriodicTest : public MoverFixture {
protected:
    // The largest distance from the start over [0, period] in 4 ms steps, and the distance at the
    // period's end.
    template <typename T, typename Distance>
    static std::pair<float, float> Swing(hxExtrapolation<T> extrapolation, int period, Distance distance) {
        const T start = extrapolation.ValueAt(0.0f);
        float reach = 0.0f;
        // The periods used here all have a quarter that is a multiple of 4 ms, so the sampling
        // lands on the peak itself: 2000 ms for a period of 8000, and 1088 ms for the pendulum.
        for (int t = 0; t <= period; t += 4) reach = std::max(reach, distance(extrapolation.ValueAt(float(t)), start));
        return {reach, distance(extrapolation.ValueAt(float(period)), start)};
    }
};

TEST_F(MoverPeriodicTest, ABobberReachesHeightTimesSpeedTimesHalfRootTwoWithAPeriodOfTwiceItsSpeed) {
    struct Case {
        const char* speed;
        const char* height;
        const char* axisKey;
        hxVec3 axis;
        float reach;
        int period;
    };
    // For the first row the reach is 32 * 4 * 0.70711 = 90.51 and the period 2 * 4 s = 8000 ms.
    // The other two rows have the same reach from different pairs, 10 * 2 and 20 * 1, but
    // different periods.
    const Case cases[] = {
        {"4", "32", "", hxVec3(0, 0, 1), 90.50967f, 8000},
        {"2", "10", "x_axis", hxVec3(1, 0, 0), 14.142135f, 4000},
        {"1", "20", "y_axis", hxVec3(0, 1, 0), 14.142135f, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axisKey);
        hxBobber* bobber = SpawnWith<hxBobber>({{"origin", "0 0 0"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}},
                                               {{"speed", c.speed}, {"height", c.height}, {c.axisKey, "1"}});
        ASSERT_NE(bobber, nullptr);
        hxExtrapolation<hxVec3> motion = bobber->physicsObj.State().linearExtrapolation;
        // The product of the two vectors is a dot product, so this measures travel along the
        // expected axis and nothing else.
        const auto [reach, back] =
            Swing(motion, c.period, [&](const hxVec3& v, const hxVec3& s) { return std::fabs((v - s) * c.axis); });
        EXPECT_NEAR(reach, c.reach, 0.01f);
        EXPECT_NEAR(back, 0.0f, 0.01f);
        // Off its axis it never moves.
        const hxVec3 quarter = motion.ValueAt(float(c.period) / 4.0f);
        EXPECT_NEAR((quarter - c.axis * (quarter * c.axis)).Length(), 0.0f, 1e-4f);
        // The next bobber spawns at the same origin, so this one is removed first.
        delete bobber;
    }
}

TEST_F(MoverPeriodicTest, APendulumSwingsAtTheFrequencyOfItsLengthUnderTheMatchGravity) {
    // The match gravity enters the frequency, so both globals are set before anything is computed
    // or spawned.
    gameLocal.isMultiplayer = true;
    g_mp_gravity.SetFloat(800.0f);
    struct Case {
        const char* mins;
        float freq;
    };
    // The values follow sqrt(gravity / (3 * length)) / (2 * pi). For 800 and 32 that is
    // sqrt(8.333) / 6.283 = 0.4594; a length of 4 is raised to 8, and a quarter of the length
    // doubles the frequency.
    const Case cases[] = {
        {"-8 -8 -32", 0.45944f},
        {"-8 -8 -4", 0.91888f},   // shorter than 8: swings as 8 long
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mins);
        // The first six characters are "-8 -8 ", so the number parsed is the z of the mins, and
        // its size is the pendulum's length.
        EXPECT_NEAR(hxPendulum::FrequencyForLength(std::fabs(float(std::atof(c.mins + 6)))), c.freq, 1e-4f);
    }
    hxPendulum* pendulum =
        SpawnWith<hxPendulum>({{"origin", "0 0 0"}, {"mins", "-8 -8 -32"}, {"maxs", "8 8 0"}}, {{"speed", "30"}});
    ASSERT_NE(pendulum, nullptr);
    const hxExtrapolation<hxAngles> swing = pendulum->physicsObj.State().angularExtrapolation;
    EXPECT_EQ(int(swing.duration), 1088);   // 500 / 0.4594, so a period of 4.35 s
    const auto [reach, back] = Swing(swing, 4 * 1088, [](const hxAngles& a, const hxAngles& s) {
        return std::fabs(a.roll - s.roll);
    });
    // The reach is the speed times root two times the duration in seconds: 30 * 1.41421 * 1.088 =
    // 46.16 degrees.
    EXPECT_NEAR(reach, 46.16f, 0.05f);
    EXPECT_NEAR(back, 0.0f, 0.01f);
    // The flag is global and would otherwise still be set for whatever runs next.
    gameLocal.isMultiplayer = false;

    // A frequency that is not positive refuses the pendulum.
    EXPECT_EQ(SpawnWith<hxPendulum>({{"origin", "0 100 0"}, {"mins", "-8 -8 -32"}, {"maxs", "8 8 0"}},
                                    {{"freq", "0"}}),
              nullptr);
}

TEST_F(MoverPeriodicTest, ARotaterTurnsStopsAndTurnsAgainOnActivation) {
    hxRotater* rotater = SpawnWith<hxRotater>({{"origin", "0 0 0"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}},
                                              {{"speed", "90"}, {"start_on", "1"}});
    ASSERT_NE(rotater, nullptr);
    // No player is spawned here, so the frame updates must not depend on the rotater being kept
    // awake by one.
    rotater->SetFlag(EF_NEVER_DORMANT, true);
    // The "rotate" key holds the on or off state and is flipped by each activation below.
    EXPECT_STREQ(rotater->spawnArgs.GetString("rotate"), "1");
    Frames({rotater}, 125);   // 2 s
    hxAngles turned;
    rotater->physicsObj.AnglesOf(turned);
    EXPECT_NEAR(turned.yaw, 180.0f, 1.0f);

    rotater->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_STREQ(rotater->spawnArgs.GetString("rotate"), "0");
    // 30 frames are 480 ms; a rotater still turning at 90 degrees a second would have moved on by
    // about 43 degrees.
    Frames({rotater}, 30);
    hxAngles still;
    rotater->physicsObj.AnglesOf(still);
    EXPECT_NEAR(still.yaw, turned.yaw, 1e-3f);

    // The speed and axis are changed while it stands still and are picked up by the next
    // activation. Two seconds at 45 degrees a second about x give 90 degrees of roll; the
    // direction is left open by taking the absolute value.
    rotater->spawnArgs.Set("speed", "45");
    rotater->spawnArgs.Set("x_axis", "1");
    rotater->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    Frames({rotater}, 125);
    hxAngles again;
    rotater->physicsObj.AnglesOf(again);
    EXPECT_NEAR(std::fabs(again.roll - still.roll), 90.0f, 1.0f);
}

}  // namespace
