// Launch and flight: the start speed, the clip mask and contents a definition gives, the speed
// curve and its re-aiming, the fuse, the order of the random draws, the spin and the light.
#include "renderer/world/RenderWorld.h"
#include "tests/matchmod/weapon/ProjectileFixture.h"

#include <cmath>
#include <vector>

namespace {

// Launches projectiles from chosen definition keys and checks them right after the launch and as
// the clock is moved on by hand. Fire spawns, prepares and launches; after that Step runs a whole
// frame (due events, then the projectile's own frame), while ServiceAt jumps to a given time and
// runs only the events, which pins fuses and removals to the millisecond. A launch without a fuse
// also takes one movement step at once, so many cases set a fuse to keep the projectile at its
// start. The game time, the random generator and the cvars are shared between cases, so a case
// that depends on them sets them or puts them back.
class ProjectileFlightTest : public ProjectileFixture {
protected:
    void SetUp() override {
        ProjectileFixture::SetUp();
        // Without gravity a shot along x stays along x, so the expected speeds and positions need
        // no allowance for a fall.
        gameLocal.gravity = hxVec3(0, 0, 0);
    }
    const hxVec3 start{0.0f, 0.0f, 64.0f};
    const hxVec3 forward{1.0f, 0.0f, 0.0f};
};

TEST_F(ProjectileFlightTest, TheStartSpeedComesFromSpeedOrTheVelocitysFirstComponent) {
    // MakeProjectile sets a speed of 400 by itself, so the rows that want none delete the key. The
    // velocity "300 50 0" gives 300 and not its length of about 304, and its 50 does not turn into
    // sideways motion.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> pairs;
        float speed;
    } cases[] = {
        {"velocity only", {{"speed", DELETE}, {"velocity", "300 50 0"}}, 300.0f},
        {"speed over velocity", {{"speed", "500"}, {"velocity", "300 50 0"}}, 500.0f},
        {"neither", {{"speed", DELETE}}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxProjectile* p = Fire(c.pairs, start, forward);
        EXPECT_EQ(p->launchSpeed, c.speed);
        EXPECT_EQ(p->flightState, hxProjectile::Launched);
        // The fuse-less launch has taken its first step already, at that speed along x.
        EXPECT_NEAR(p->flightPhysics.LinearVelocityOf(0).x, c.speed, 1e-3f);
        EXPECT_EQ(p->flightPhysics.LinearVelocityOf(0).y, 0.0f);
        EXPECT_EQ(p->launchDir, forward);
        // The next row launches from the same point, so this one has to be out of the way.
        delete p;
    }
}

TEST_F(ProjectileFlightTest, TheClipMaskAndContentsFollowTheDefinition) {
    // The masks are compared as whole values, so a stray bit fails the row. With both default keys
    // off, 0x20000 and 0x800 go and 0x100 comes in; the two keys of the third row add 0x30 to the
    // default. The trigger row keeps the default mask and changes only the contents.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> pairs;
        int clipMask;
        int contents;
    } cases[] = {
        {"defaults", {}, 0x1020A05, 0},
        {"no render models, no large shots", {{"clipmask_rendermodel", "0"}, {"clipmask_largeshot", "0"}}, 0x1000305,
         0},
        {"moveables and monster clip", {{"clipmask_moveable", "1"}, {"clipmask_monsterclip", "1"}}, 0x1020A35, 0},
        {"a trigger that can be shot", {{"detonate_on_trigger", "1"}, {"no_contents", "0"}}, 0x1020A05, 0x1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxProjectile* p = Fire(c.pairs, start, forward);
        EXPECT_EQ(p->flightPhysics.ClipMaskOf(), c.clipMask);
        EXPECT_EQ(p->flightPhysics.ContentsOf(), c.contents);
        delete p;
    }
}

TEST_F(ProjectileFlightTest, TheSpeedCurveDrivesTheVelocityOnlyWhenItHasADuration) {
    // From near the bouncy wall, so that neither reaches the far one.
    const hxVec3 from(-250, 0, 64);
    hxProjectile* flat = Fire({{"speed", "400"}, {"speed_end", "800"}, {"speed_duration", "0"}, {"fuse", "5"}},
                              from, forward);
    // Started 100 units to the side so that the two do not meet. The fuse of 5 s outlasts the
    // whole test and keeps the launch from taking a step.
    hxProjectile* rising = Fire({{"speed", "400"}, {"speed_end", "800"}, {"speed_duration", "1"}, {"fuse", "5"}},
                                from + hxVec3(0, 100, 0), forward);
    EXPECT_FALSE(flat->speedCurveActive);
    EXPECT_TRUE(rising->speedCurveActive);
    const hxEntityHandle risingHandle(rising);
    const int launched = gameLocal.gameTime;
    // 31 frames of 16 ms make the 496 ms. Step is not used here because it moves the clock, and
    // two projectiles stepped in turn would get two frames of time.
    while (gameLocal.gameTime < launched + 496) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MSEC;
        hxEvent::ServiceEvents();
        flat->FrameUpdate();
        rising->FrameUpdate();
    }
    EXPECT_NEAR(flat->flightPhysics.LinearVelocityOf(0).Length(), 400.0f, 1e-3f);
    // The curve is a straight line: 496 of its 1000 ms add 0.496 of the 400 between start and end,
    // which gives 598.4.
    EXPECT_NEAR(rising->flightPhysics.LinearVelocityOf(0).Length(), 400.0f + 400.0f * 0.496f, 0.5f);

    // Re-aimed with no duration the speed stays; with one it changes over it.
    rising->ChangeSpeed(100.0f, 0);
    EXPECT_FALSE(rising->speedCurveActive);
    EXPECT_NEAR(rising->flightPhysics.LinearVelocityOf(0).Length(), 598.4f, 0.5f);
    rising->ChangeSpeed(100.0f, 500);
    EXPECT_TRUE(rising->speedCurveActive);
    // Half way through the 500 ms the speed is the mean of 598.4 and 100, or 349.2.
    EXPECT_NEAR(rising->speedCurve.ValueAt(float(gameLocal.gameTime + 250)), (598.4f + 100.0f) * 0.5f, 0.5f);
    // The curve runs out and stays at its end.
    for (int i = 0; i < 40; i++) ASSERT_TRUE(Step(risingHandle));
    // 40 steps of 16 ms are 640 ms, well past the 500 ms of the curve.
    EXPECT_FALSE(rising->speedCurveActive);
    EXPECT_NEAR(rising->flightPhysics.LinearVelocityOf(0).Length(), 100.0f, 1e-3f);
    EXPECT_NEAR(rising->flightPhysics.LinearVelocityOf(0).x, 100.0f, 1e-3f);
}

TEST_F(ProjectileFlightTest, WithoutAFuseItStepsAtOnceAndIsRemovedAfterTheRemoveTime) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> pairs;
        int removeMs;
    } cases[] = {
        {"default", {}, 1500},
        {"short", {{"remove_time", "200"}}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int launched = gameLocal.gameTime;
        // The launch step covers the time from the previous frame to now, so this makes it exactly
        // one frame long.
        gameLocal.previousTime = launched - FRAME_MSEC;
        hxProjectile* p = Fire(c.pairs, start, forward);
        // One frame of 16 ms at 400 units a second.
        EXPECT_NEAR(p->flightPhysics.OriginOf(0).x, 6.4f, 1e-3f);
        const hxEntityHandle handle(p);
        // Checked one millisecond before the removal and again at it, so an event that is early or
        // late by a single millisecond fails.
        ServiceAt(launched + c.removeMs - 1);
        EXPECT_NE(handle.GetEntity(), nullptr);
        ServiceAt(launched + c.removeMs);
        EXPECT_EQ(handle.GetEntity(), nullptr);
    }
}

TEST_F(ProjectileFlightTest, AFuseFizzlesOrExplodesAfterWhatIsLeftOfIt) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> pairs;
        // Seconds of the fuse already burnt at the launch. A fuse of 2 with 1.5 gone has 500 ms
        // left; with 2.5 gone nothing is left, and it ends on the first service at the launch
        // time.
        float timeSinceFire;
        int atMs;   // when it ends
        int state;
    } cases[] = {
        {"fizzles", {{"fuse", "0.5"}}, 0.0f, 500, hxProjectile::Fizzled},
        {"explodes", {{"fuse", "0.5"}, {"detonate_on_fuse", "1"}}, 0.0f, 500, hxProjectile::Exploded},
        {"part burnt", {{"fuse", "2"}}, 1.5f, 500, hxProjectile::Fizzled},
        {"burnt out", {{"fuse", "2"}, {"detonate_on_fuse", "1"}}, 2.5f, 0, hxProjectile::Exploded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int launched = gameLocal.gameTime;
        hxProjectile* p = Fire(c.pairs, start, forward, nullptr, c.timeSinceFire);
        // An explosion frees the projectile during the service, so its end is read through the
        // handle and not through the pointer.
        const hxEntityHandle handle(p);
        // A fuse means no step at launch.
        EXPECT_EQ(p->flightPhysics.OriginOf(0), start);
        // A fuse that is already burnt out has no earlier millisecond to look at.
        if (c.atMs > 0) {
            ServiceAt(launched + c.atMs - 1);
            EXPECT_EQ(p->flightState, hxProjectile::Launched);
        }
        ServiceAt(launched + c.atMs);
        if (c.state == hxProjectile::Exploded) {
            // A plain explosion on the server is removed in the same service.
            EXPECT_EQ(handle.GetEntity(), nullptr);
        } else {
            // A fizzled projectile stays for a while, hidden and without contents, so this branch
            // can still read it and has to delete it.
            ASSERT_NE(handle.GetEntity(), nullptr);
            EXPECT_EQ(p->flightState, c.state);
            EXPECT_TRUE(p->IsConcealed());
            EXPECT_EQ(p->flightPhysics.ContentsOf(), 0);
            delete p;
        }
        // Puts the clock back, so that the next row launches at the same time as this one.
        gameLocal.gameTime = launched;
    }
}

TEST_F(ProjectileFlightTest, TheDrawsComeInTheirOrderAndTheFuseDrawIsAlwaysTaken) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> pairs;
        // The last row takes four draws: the speed spread, the fuse, the tracers and the spin. The
        // fuse draw comes second there, because only the spread is drawn before it.
        int draws;
        int fuseDraw;   // which draw the fuse took (1-based)
    } cases[] = {
        {"plain", {{"fuse", "1"}, {"fuse_random", "1"}}, 1, 1},
        {"tracers after the fuse", {{"fuse", "1"}, {"fuse_random", "1"}, {"tracers", "1"}}, 2, 1},
        {"speed spread first", {{"fuse", "1"}, {"fuse_random", "1"}, {"speedRandom", "10"}}, 2, 2},
        {"spread without speed is no draw",
         {{"fuse", "1"}, {"fuse_random", "1"}, {"speedRandom", "10"}, {"speed", DELETE}}, 1, 1},
        {"everything",
         {{"fuse", "1"}, {"fuse_random", "1"}, {"speedRandom", "10"}, {"tracers", "1"}, {"random_shader_spin", "1"}},
         4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A second generator with the same seed plays the draws through in advance, which gives
        // the fuse's own fraction and the seed the game should end with.
        hxRandom expected(12345);
        float fuseFraction = 0.0f;
        // The launch's own draws, then the chance draws of its two effect look-ups.
        for (int i = 1; i <= c.draws + 2; i++) {
            const float f = expected.RandomFloat();
            if (i == c.fuseDraw) fuseFraction = f;
        }
        const int launched = gameLocal.gameTime;
        // Spawning may draw too: the seed is set just before the launch.
        hxProjectile* p = MakeProjectile(c.pairs);
        // The steps of Fire are written out here because the seed has to be set between spawning
        // and launching.
        p->PrepareToLaunch(nullptr, start, forward, nullptr, nullptr);
        gameLocal.random.SetSeed(12345);
        p->Launch(start, forward, hxVec3(0, 0, 0), 0.0f, 1.0f);
        // Equal seeds show that the number of draws is right; the fizzle time below shows which of
        // them the fuse took.
        EXPECT_EQ(gameLocal.random.GetSeed(), expected.GetSeed());
        // The fuse of 1 s plus the drawn fraction times a spread of 1 s: a fraction of 0.25 would
        // give 1250 ms.
        const int fuseMs = hxClass::SecondsToMs(1.0f + fuseFraction);
        ServiceAt(launched + fuseMs - 1);
        EXPECT_EQ(p->flightState, hxProjectile::Launched);
        ServiceAt(launched + fuseMs);
        EXPECT_EQ(p->flightState, hxProjectile::Fizzled);
        gameLocal.gameTime = launched;
        delete p;
    }
}

TEST_F(ProjectileFlightTest, ASpinningProjectileTurnsOnlyWhileFastAndFree) {
    struct Case {
        const char* what;
        const char* speed;
        bool turns;
    } cases[] = {{"fast", "400", true}, {"at 200", "200", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxProjectile* p = Fire({{"speed", c.speed}, {"angular_velocity", "0 0 30"}, {"fuse", "5"}}, start, forward);
        const hxEntityHandle handle(p);
        const hxQuat before = p->visualOrientation.endValue;
        for (int i = 0; i < 3; i++) ASSERT_TRUE(Step(handle));
        // Three frames add the 30 of the third component each time, which makes a roll of 90. The
        // turning needs more than 200 units a second, so at exactly 200 the angle stays 0.
        EXPECT_EQ(p->spinAngles.roll, c.turns ? 90.0f : 0.0f);
        EXPECT_EQ(p->visualOrientation.endValue != before, c.turns);
        delete p;
    }
    // Without spin the model points along the flight.
    hxProjectile* plain = Fire({{"fuse", "5"}}, start, hxVec3(0, 1, 0));
    ASSERT_TRUE(Step(hxEntityHandle(plain)));
    const hxMat3 drawn = plain->visualOrientation.ValueAt(float(gameLocal.gameTime)).ToMat3();
    EXPECT_NEAR(drawn[0].y, 1.0f, 1e-5f);
    hxVec3 offset;
    hxMat3 axisOffset;
    EXPECT_TRUE(plain->VisualOffset(offset, axisOffset));
    EXPECT_EQ(offset, hxVec3(0, 0, 0));
    // The axis offset is relative to the physics axis, so the two are multiplied to get the
    // orientation that is drawn; its forward axis has to be the flight direction, +y.
    const hxMat3 rendered = axisOffset * plain->flightPhysics.AxisOf(0);
    EXPECT_NEAR(rendered[0].y, 1.0f, 1e-5f);
    delete plain;
}

// Hands out light handles and counts updates.
class CountingLights : public hxRenderWorld {
public:
    // The first handle is 1. The parameters are kept here too, so that last is filled from the
    // creation on.
    int CreateLightDef(const hxRenderLightParms& parms) override {
        last = parms;
        return ++created;
    }
    void UpdateLightDef(int, const hxRenderLightParms& parms) override {
        last = parms;
        updated++;
    }
    void FreeLightDef(int) override { freed++; }
    int created = 0;
    int updated = 0;
    int freed = 0;
    hxRenderLightParms last;
};

TEST_F(ProjectileFlightTest, TheLightFollowsAtItsOffsetUnlessLightsAreOff) {
    CountingLights lights;
    // The game now points at a local object, so the projectiles have to be deleted and the pointer
    // cleared before the test returns.
    gameLocal.renderWorld = &lights;
    hxProjectile* p = Fire({{"mtr_light_shader", "lights/bolt"}, {"light_radius", "90"}, {"light_color", "1 0.5 0"},
                            {"light_offset", "-8 0 0"}, {"fuse", "5"}},
                           start, forward);
    EXPECT_TRUE(p->lightParms.pointLight);
    // The second shader parameter is the green of light_color; the fourth is 1 although the colour
    // key has only three values.
    EXPECT_EQ(p->lightParms.shaderParms[1], 0.5f);
    EXPECT_EQ(p->lightParms.shaderParms[3], 1.0f);
    EXPECT_EQ(p->lightParms.detailLevel, 10.0f);
    const hxEntityHandle handle(p);
    ASSERT_TRUE(Step(handle));
    ASSERT_TRUE(Step(handle));
    // The first frame creates the light and the second only updates it.
    EXPECT_EQ(lights.created, 1);
    EXPECT_EQ(lights.updated, 1);
    // The offset of -8 lies along the flight, so the light trails 8 units behind the projectile.
    EXPECT_NEAR(lights.last.origin.x, p->flightPhysics.OriginOf(0).x - 8.0f, 1e-4f);

    g_projectileLights.SetInteger(0);
    ASSERT_TRUE(Step(handle));
    // With the lights off the frame leaves the existing light alone; it is freed only when the
    // projectile is deleted.
    EXPECT_EQ(lights.updated, 1);
    g_projectileLights.SetInteger(1);
    delete p;
    EXPECT_EQ(lights.freed, 1);

    // No shader, no light.
    hxProjectile* dark = Fire({{"light_radius", "90"}, {"fuse", "5"}}, start, forward);
    ASSERT_TRUE(Step(hxEntityHandle(dark)));
    EXPECT_EQ(lights.created, 1);
    delete dark;
    gameLocal.renderWorld = nullptr;
}

TEST_F(ProjectileFlightTest, OnAClientItIsHiddenUntilLaunchedHasNoFuseAndAPredictedOneCatchesUp) {
    struct Case {
        const char* what;
        bool predicted;
        float x;   // after the launch, 100 ms after the server's
    } cases[] = {{"predicted", true, 40.0f}, {"followed", false, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_predictedProjectiles.SetInteger(c.predicted ? 1 : 0);
        gameLocal.isClient = true;
        hxProjectile* p = MakeProjectile({{"fuse", "1"}});
        EXPECT_TRUE(p->IsConcealed());
        p->PrepareToLaunch(nullptr, hxVec3(0, 0, 64), forward, nullptr, nullptr);
        // The launch time is set by hand to 100 ms ago. At 400 units a second a predicted
        // projectile makes up 40 units in the launch, while one that follows the server stays at
        // the origin.
        p->launchTime = gameLocal.gameTime - 100;
        p->Launch(hxVec3(0, 0, 64), forward, hxVec3(0, 0, 0), 0.0f, 1.0f);
        gameLocal.isClient = false;
        // The definition has a fuse of 1 s, and still neither a fizzle nor a removal is posted on
        // the client.
        EXPECT_FALSE(p->EventIsPosted(&EV_Fizzle));
        EXPECT_FALSE(p->EventIsPosted(&EV_Remove));
        // The launch fields are the server's.
        EXPECT_EQ(p->launchTime, gameLocal.gameTime - 100);
        EXPECT_NEAR(p->flightPhysics.OriginOf(0).x, c.x, 1e-3f);
        delete p;
    }
    g_predictedProjectiles.SetInteger(0);
}

}  // namespace
