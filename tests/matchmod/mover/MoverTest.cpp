// hxMover on its parametric physics at the 16 ms frame: timed moves reach their target exactly
// and tell of it, the guarded profiles end, rotations turn and spin, script times and speeds,
// what each kind of blocker suffers, and the save record read back.
#include "matchmod/af/AFEntity.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/ai/AI.h"
#include "matchmod/mover/Mover.h"
#include "matchmod/mover/MoverEvents.h"
#include "tests/matchmod/mover/MoverFixture.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/RecordingSoundEmitter.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string>

namespace {

// Short name for the fixture's frame length, usable in the constant tables below.
constexpr int FRAME = MoverFixture::FRAME;

// Drives a single mover through script events and frame steps, then reads its physics, its profile
// and the console output. Most tests follow the same path: spawn with Mover(), send the times or
// the speed, send the move itself, and run frames until the extrapolation type says that it has
// ended. Times are given to the events in seconds but are kept and compared in milliseconds. The
// order of the events matters, because a time and a speed replace each other. The blocker and
// sound tests skip the move and feed the mover a blocker or a changed position directly.
class MoverTest : public MoverFixture {
protected:
    hxMover* Mover(KeyPairs extra = {}) {
        hxMover* mover = SpawnWith<hxMover>(
            {{"name", "mover_1"}, {"origin", "0 0 0"}, {"mins", "-16 -16 -16"}, {"maxs", "16 16 16"}}, extra);
        // A fatal assertion cannot be used in a function that returns a value, so this one merely
        // records the failure and the callers assert on the pointer themselves.
        EXPECT_NE(mover, nullptr);
        return mover;
    }
    void Frame(hxEntity* entity) { MoverFixture::Frame({entity}); }
    // Frames until the translation has ended (at most the limit); the time it took.
    int RunUntilStill(hxMover* mover, int limitMs = 10000) {
        // A mover that is already still gives 0. One that does not stop gives the first
        // whole-frame time at or past the limit, for example 1008 for a limit of 1000, so a hang
        // shows up as a wrong time.
        const int start = gameLocal.gameTime;
        while (mover->physicsObj.LinearExtrapolationType() != EXTRAP_BASE_ONLY &&
               gameLocal.gameTime - start < limitMs) {
            Frame(mover);
        }
        return gameLocal.gameTime - start;
    }
};

TEST_F(MoverTest, ATimedMoveWithRampsEndsExactlyOnTargetAndSaysSo) {
    hxMover* mover = Mover();
    ASSERT_NE(mover, nullptr);
    g_debugMover.SetInteger(1);
    mover->ProcessEvent(&EV_Time, 1.0f);
    // The ramps must be set before the move, which takes its profile from the times in force. One
    // second with two 0.25 s ramps becomes 256 + 512 + 256 = 1024 ms.
    mover->ProcessEvent(&EV_AccelTime, 0.25f);
    mover->ProcessEvent(&EV_DecelTime, 0.25f);
    // With -1 as its direction the mover goes straight up, here by 64 units.
    mover->ProcessEvent(&EV_Move, -1.0f, 64.0f);
    EXPECT_EQ(mover->lastCommand, MOVER_MOVING);
    EXPECT_EQ(mover->moveTimeMs, 1024);
    EXPECT_EQ(RunUntilStill(mover), 1024);
    EXPECT_TRUE(Printed(std::to_string(gameLocal.gameTime) + ": 'mover_1' move done\n"));
    // The helper returns as soon as the translation type changes, so one more frame runs before
    // the resting origin and the cleared command are checked.
    Frame(mover);
    EXPECT_EQ(mover->physics->OriginOf(0), hxVec3(0, 0, 64));
    EXPECT_EQ(mover->lastCommand, MOVER_NONE);
}

TEST_F(MoverTest, GuardedProfilesEndWithinAFewFramesAtTheirTarget) {
    struct Case {
        const char* what;
        float time, accel, decel, speed, distance;
        int expectMs;
    };
    // The table is in seconds: 0.032, 0.016 and 1.008 are the 32, 16 and 1008 ms of a profile
    // whose accelerating share comes to half a millisecond. A speed of 100 over 50 units takes 500
    // ms, rounded up to 512.
    const Case cases[] = {
        {"speed too high for the distance", 0.0f, 0.0f, 0.0f, 1.0e6f, 0.5f, FRAME},
        {"accelerating share rounds to 0", 0.032f, 0.016f, 1.008f, 0.0f, 64.0f, 32},
        {"speed over 50 units", 0.0f, 0.0f, 0.0f, 100.0f, 50.0f, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxMover* mover = Mover();
        ASSERT_NE(mover, nullptr);
        // Just the one that the row uses is sent: a speed of 0 is refused with an exception, and
        // whichever of the two came last would clear the other.
        if (c.time > 0.0f) mover->ProcessEvent(&EV_Time, c.time);
        if (c.speed > 0.0f) mover->ProcessEvent(&EV_Speed, c.speed);
        mover->ProcessEvent(&EV_AccelTime, c.accel);
        mover->ProcessEvent(&EV_DecelTime, c.decel);
        mover->ProcessEvent(&EV_Move, -1.0f, c.distance);
        EXPECT_EQ(RunUntilStill(mover, 1000), c.expectMs);
        Frame(mover);
        EXPECT_EQ(mover->physics->OriginOf(0), hxVec3(0, 0, c.distance));
        const hxVec3& v = mover->moveProfile.velocity;
        // A division by a zero-length stretch would leave an infinite or undefined velocity here
        // even if the mover ended up in the right place.
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        // The next row spawns another mover with the same name at the same origin, so this one has
        // to go first.
        delete mover;
    }
}

TEST_F(MoverTest, AMoveToWhereItStandsEndsAtOnceWithoutAProfile) {
    hxMover* mover = Mover();
    ASSERT_NE(mover, nullptr);
    // The target equals the current origin, so there is no distance to build a profile from, and
    // the command is already cleared when the event returns.
    mover->ProcessEvent(&EV_MoveToPos, hxVec3(0, 0, 0));
    EXPECT_EQ(mover->lastCommand, MOVER_NONE);
    EXPECT_EQ(mover->physicsObj.LinearExtrapolationType(), EXTRAP_BASE_ONLY);
}

TEST_F(MoverTest, TheLastOfSpeedAndTimeIsTheOneInForce) {
    hxMover* mover = Mover();
    ASSERT_NE(mover, nullptr);
    mover->ProcessEvent(&EV_Speed, 50.0f);
    mover->ProcessEvent(&EV_Time, 2.0f);
    // Setting a time zeroes the speed, and setting a speed zeroes the time, so at most one of the
    // two is non-zero after either event.
    EXPECT_EQ(mover->moveSpeed, 0.0f);
    EXPECT_EQ(mover->moveTimeMs, 2000);
    mover->ProcessEvent(&EV_Time, 2.0f);
    mover->ProcessEvent(&EV_Speed, 50.0f);
    EXPECT_EQ(mover->moveSpeed, 50.0f);
    EXPECT_EQ(mover->moveTimeMs, 0);
    // A rotation ignores the speed: time 0 becomes one frame.
    mover->ProcessEvent(&EV_RotateTo, hxVec3(0, 45, 0));
    EXPECT_EQ(mover->moveTimeMs, FRAME);
}

TEST_F(MoverTest, RotateDownToGoesTheLongWayDownAndLandsNormalised) {
    hxMover* mover = Mover({{"angle", "30"}});
    ASSERT_NE(mover, nullptr);
    mover->ProcessEvent(&EV_Time, 1.0f);
    mover->ProcessEvent(&EV_RotateDownTo, 1, 90.0f);
    // Yaw 90 lies above the start at 30, so going down means aiming for 90 - 360 = -270, a turn of
    // -300 degrees.
    EXPECT_FLOAT_EQ(mover->destAngles.yaw, -270.0f);
    // The second asked for is snapped to 63 frames, 1008 ms, which makes the speed a little less
    // than 300 degrees a second, about -297.6.
    EXPECT_FLOAT_EQ(mover->rotationProfile.velocity.yaw, -300.0f * 1000.0f / 1008.0f);
    // 80 frames are 1280 ms, enough for the 1008 ms turn while still ending the loop if the
    // rotation does not stop.
    for (int i = 0; i < 80 && mover->physicsObj.AngularExtrapolationType() != EXTRAP_BASE_ONLY; i++) Frame(mover);
    EXPECT_EQ(mover->physicsObj.AngularExtrapolationType(), EXTRAP_BASE_ONLY);
    // The aim of -270 was needed just to force the direction; once the turn is over it is stored
    // as the equal angle 90.
    EXPECT_FLOAT_EQ(mover->destAngles.yaw, 90.0f);
}

TEST_F(MoverTest, RotateWithoutDecelerationSpinsOn) {
    hxMover* mover = Mover();
    ASSERT_NE(mover, nullptr);
    mover->ProcessEvent(&EV_Time, 1.0f);
    mover->ProcessEvent(&EV_Rotate, hxVec3(0, 90, 0));
    for (int i = 0; i < 200; i++) Frame(mover);
    // The profile is finished, yet the rotation keeps its linear type with the no-stop flag, so
    // the angle goes on growing after the one second that was set.
    EXPECT_EQ(mover->physicsObj.AngularExtrapolationType(), EXTRAP_LINEAR | EXTRAP_NO_STOP);
    EXPECT_EQ(mover->rotationProfile.stage, FINISHED_STAGE);
    hxAngles ang;
    mover->physicsObj.LocalAnglesOf(ang);
    EXPECT_GT(ang.yaw, 200.0f);   // 3.2 s at 90 degrees a second
}

// "sway" with no speed or no depth leaves the mover still (its period would be infinite or its
// speed 0/0); with both it swings.
TEST_F(MoverTest, SwayWithNoSpeedOrNoDepthLeavesItStill) {
    hxMover* mover = Mover();
    ASSERT_NE(mover, nullptr);
    // The arguments are speed, phase and depth, with the depth given per angle; 30 in the last
    // place swings the roll.
    mover->ProcessEvent(&EV_Sway, 0.0f, 0.0f, hxVec3(0, 0, 30));
    EXPECT_EQ(mover->physicsObj.AngularExtrapolationType(), EXTRAP_BASE_ONLY);
    mover->ProcessEvent(&EV_Sway, 10.0f, 0.0f, hxVec3(0, 0, 30));
    EXPECT_EQ(mover->physicsObj.AngularExtrapolationType(), EXTRAP_DECEL_SINE | EXTRAP_NO_STOP);
    // A swaying mover told no depth stops where it stands.
    for (int i = 0; i < 20; i++) Frame(mover);
    hxAngles swung;
    // The roll reached in mid-swing is kept as the reference: stopping must hold this angle and
    // not jump back to the unswung one.
    mover->physicsObj.LocalAnglesOf(swung);
    mover->ProcessEvent(&EV_Sway, 10.0f, 0.0f, hxVec3(0, 0, 0));
    EXPECT_EQ(mover->physicsObj.AngularExtrapolationType(), EXTRAP_BASE_ONLY);
    for (int i = 0; i < 20; i++) Frame(mover);
    hxAngles held;
    mover->physicsObj.LocalAnglesOf(held);
    EXPECT_NEAR(held.roll, swung.roll, 1e-3f);
}

// "bob" and "sway" with a speed or phase that is no number, or far too large, still give defined
// times.
TEST_F(MoverTest, BobAndSwayWithAnyScriptNumbersGiveDefinedTimes) {
    hxMover* mover = Mover();
    ASSERT_NE(mover, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Converting such a value to an integer time is undefined in C++, so it has to be caught
    // before the conversion. The frames that follow also evaluate the stored times.
    for (const float speed : {nan, 1e30f, -1e30f}) {
        mover->ProcessEvent(&EV_Bob, speed, 1e30f, hxVec3(0, 0, 8));
        EXPECT_EQ(mover->physicsObj.LinearExtrapolationType(), EXTRAP_DECEL_SINE | EXTRAP_NO_STOP);
        for (int i = 0; i < 3; i++) Frame(mover);
    }
    // A "sway" whose period has no time in milliseconds holds the mover, as no speed does.
    mover->ProcessEvent(&EV_Sway, 1e-30f, 1.0f, hxVec3(0, 0, 30));
    EXPECT_EQ(mover->physicsObj.AngularExtrapolationType(), EXTRAP_BASE_ONLY);
    // An undefined phase holds the mover even though the speed of 10 is usable by itself.
    mover->ProcessEvent(&EV_Sway, 10.0f, nan, hxVec3(0, 0, 30));
    EXPECT_EQ(mover->physicsObj.AngularExtrapolationType(), EXTRAP_BASE_ONLY);
}

TEST_F(MoverTest, RefusedTimesAndSpeedsAreNotStored) {
    hxMover* mover = Mover();
    ASSERT_NE(mover, nullptr);
    // The default time is read from the mover and not written as a number, so the test shows that
    // the refused event left it alone whatever that default is.
    const int time = mover->moveTimeMs;
    EXPECT_THROW(mover->ProcessEvent(&EV_Time, -1.0f), hxException);
    EXPECT_THROW(mover->ProcessEvent(&EV_Speed, 0.0f), hxException);
    EXPECT_THROW(mover->ProcessEvent(&EV_AccelTime, -0.5f), hxException);
    EXPECT_EQ(mover->moveTimeMs, time);
    EXPECT_EQ(mover->moveSpeed, 0.0f);
    EXPECT_EQ(mover->accelTimeMs, 0);
}

TEST_F(MoverTest, EachKindOfBlockerMeetsItsRule) {
    // LEFT means the blocker is untouched and reported, CRUSHED means it takes crush damage, and
    // REMOVED means that it no longer exists after the event.
    enum Outcome { LEFT, CRUSHED, REMOVED };
    struct Case {
        const char* what;
        std::function<hxEntity*(MoverFixture&)> make;
        bool takeDamage;
        int health;
        Outcome outcome;
    };
    // A dead AI is crushed if it can gib and removed if not. Moveables, figures and AI that take
    // no damage are removed, while an actor is left even then, and a plain entity is left although
    // it does take damage.
    const Case cases[] = {
        {"dead AI with gib", [](MoverFixture& t) { return t.Make<Damageable<hxAI>>({{"gib", "1"}}); }, true, 0, CRUSHED},
        {"dead AI without gib", [](MoverFixture& t) { return t.Make<Damageable<hxAI>>(); }, true, 0, REMOVED},
        {"live AI", [](MoverFixture& t) { return t.Make<Damageable<hxAI>>(); }, true, 50, LEFT},
        {"AI taking no damage", [](MoverFixture& t) { return t.Make<Damageable<hxAI>>(); }, false, 50, REMOVED},
        {"moveable", [](MoverFixture& t) { return t.Make<Damageable<hxMoveable>>({{"size", "16 16 16"}}); }, true, 10,
         CRUSHED},
        {"moveable taking no damage",
         [](MoverFixture& t) { return t.Make<Damageable<hxMoveable>>({{"size", "16 16 16"}}); }, false, 10,
         REMOVED},
        {"actor", [](MoverFixture& t) { return t.Make<Damageable<hxActor>>(); }, false, 0, LEFT},
        {"figure with gib", [](MoverFixture& t) { return t.Make<Damageable<hxAFEntity_Base>>({{"gib", "1"}}); }, true,
         0, CRUSHED},
        {"figure taking no damage", [](MoverFixture& t) { return t.Make<Damageable<hxAFEntity_Base>>(); }, false, 0,
         REMOVED},
        {"plain entity", [](MoverFixture& t) { return t.Make<Damageable<hxEntity>>(); }, true, 0, LEFT},
    };
    hxMover* mover = Mover();
    ASSERT_NE(mover, nullptr);
    g_debugMover.SetInteger(1);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Output is cleared for each row so that a line printed for an earlier blocker cannot
        // satisfy the check.
        TestCommon().Clear();
        hxEntity* blocker = c.make(*this);
        ASSERT_NE(blocker, nullptr);
        const std::string name = "blocker_" + std::to_string(index++);
        blocker->SetName(name.c_str());
        // The flag and the health are set after the spawn, so the row's values replace whatever
        // spawning gave the blocker.
        blocker->SetFlag(EF_TAKEDAMAGE, c.takeDamage);
        blocker->health = c.health;
        // The event may delete the blocker, after which the raw pointer dangles. The handle then
        // gives null, and the code below goes through it alone.
        const hxEntityHandle handle(blocker);
        // The mover is passed as its own blocked team member, which is why its name appears twice
        // in the expected line.
        mover->ProcessEvent(&EV_Teamblocked, static_cast<hxEntity*>(mover), blocker);
        hxEntity* still = handle.GetEntity();
        EXPECT_EQ(still == nullptr, c.outcome == REMOVED);
        const bool lineShown = Printed("'mover_1' stopped due to team member 'mover_1' blocked by '" + name + "'\n");
        EXPECT_EQ(lineShown, c.outcome == LEFT);
        if (still != nullptr) {
            // The log is a separate base mixed in by Damageable, so it is reached from the entity
            // pointer with a dynamic cast.
            const DamageLog* log = dynamic_cast<const DamageLog*>(still);
            ASSERT_NE(log, nullptr);
            EXPECT_EQ(log->damage, c.outcome == CRUSHED ? "damage_moverCrush" : "");
            EXPECT_EQ(log->damageScale, c.outcome == CRUSHED ? 20.0f : 0.0f);
        }
    }
}

TEST_F(MoverTest, AnAttenuatingMoverShiftsThePitchOfTheSoundPlayingOnItsMoveChannel) {
    hxRecordingSoundSystem sound;
    hxSoundSystem* saved = soundSystem;
    // The recorder replaces the global sound system before the mover is spawned, so the mover's
    // sound calls reach it from the start.
    soundSystem = &sound;
    hxMover* mover = Mover({{"attenuate", "1"}, {"attenuationScale", "100"}, {"maxAttenuation", "3"}});
    ASSERT_NE(mover, nullptr);
    // The handle is assigned by hand because no sound is started here, and the update needs an
    // emitter whose pitch it can change.
    mover->refSound.emitterHandle = sound.AllocSoundEmitter(1);
    const struct {
        // 50 units in 100 ms are 500 a second and give 1.8. 500 units are 5000 a second, where the
        // shift is held at the maxAttenuation of 3.
        float moved;
        float shift;
    } cases[] = {{50.0f, 1.8f}, {500.0f, 3.0f}};
    float x = 0.0f;
    for (const auto& c : cases) {
        // Moved in 100 ms: ten times the distance a second.
        x += c.moved;
        mover->physics->PlaceOrigin(hxVec3(x, 0, 0));
        // The clock is moved by hand so that the step between previousTime and gameTime is exactly
        // 100 ms and not one frame.
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += 100;
        mover->FrameUpdate();
    }
    const hxRecordingSoundEmitter* emitter = sound.Emitter(1, mover->refSound.emitterHandle);
    ASSERT_NE(emitter, nullptr);
    ASSERT_EQ(emitter->frequencyShifts.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_NEAR(emitter->frequencyShifts[i], cases[i].shift, 1e-4f) << i;
        EXPECT_EQ(emitter->modifiedChannels[i], 3) << i;
    }
    // The mover still holds a handle into the local recorder, so it is deleted while the recorder
    // is installed.
    delete mover;
    soundSystem = saved;
}

}  // namespace
