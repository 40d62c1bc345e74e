// The guided projectile: the per-frame turn limited by the turn rate (and scaled by how far off
// its path the target lies), the guidance delay with its own speed, the end of homing when the
// target dies or is passed, the drift, a joint target without an animator, and the save record.
#include "matchmod/weapon/GuidedProjectile.h"
#include "baselib/math/Quat.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/weapon/ProjectileFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Records the guided-threat notes it is given.
class Watched : public DamageRecorder<hxEntity> {
public:
    // A target is told of the projectile when homing on it starts and gets null when homing ends.
    void NoteGuidedThreat(hxEntity* projectile) override { notes.push_back(projectile); }
    // Kept in order of arrival. The pointers are compared and not followed, so they may outlive
    // the projectile.
    std::vector<hxEntity*> notes;
};

// Launch gives a projectile already in flight; the tests then set a guide point, line or entity.
// They either step it a frame and look at its heading, or call SteerTowardsTarget for the aim
// direction and distance alone.
class GuidedProjectileTest : public ProjectileFixture {
protected:
    void SetUp() override {
        ProjectileFixture::SetUp();
        // Turn rates are given in degrees per second and used per frame, so the expected angles
        // depend on this: 180 a second is 3 a frame.
        gameLocal.ticRate = 60;
        gameLocal.gravity = hxVec3(0, 0, 0);
    }
    // A guided projectile of the test definition plus the pairs, launched along +x from the
    // point at the game time now.
    hxGuidedProjectile* Launch(Pairs pairs, const hxVec3& from = hxVec3(0, 0, 64),
                               const hxVec3& dir = hxVec3(1, 0, 0)) {
        // Defaults first, so that a caller's pair with the same key replaces them.
        gameLocal.spawnArgs.Set("mins", "-2 -2 -2");
        gameLocal.spawnArgs.Set("maxs", "2 2 2");
        gameLocal.spawnArgs.Set("speed", "400");
        for (const auto& [key, value] : pairs) gameLocal.spawnArgs.Set(key.c_str(), value.c_str());
        auto* projectile = new hxGuidedProjectile;
        projectile->CallSpawn();
        projectile->PrepareToLaunch(nullptr, from, dir, nullptr, nullptr);
        projectile->Launch(from, dir, hxVec3(0, 0, 0), 0.0f, 1.0f);
        return projectile;
    }
    // The direction of flight is taken from the velocity, not from the model's axis.
    static hxVec3 Heading(const hxGuidedProjectile& p) {
        hxVec3 v = p.flightPhysics.LinearVelocityOf(0);
        v.Normalize();
        return v;
    }
    // Rounding can push the product of two unit vectors just past 1, where acos gives NaN, hence
    // the clamp. The angle has no sign, so it does not tell which way a turn went.
    static float AngleBetween(const hxVec3& a, const hxVec3& b) {
        return std::acos(std::clamp(a * b, -1.0f, 1.0f)) * hxMath::RAD_TO_DEG;
    }
};

// The turn comes to the frame's rate times the sine of the angle to the target: 3 degrees times
// sin 90 is 3, times sin 30 is 1.5, times sin 10 is 0.521, and times sin 180 is 0. That is why a
// target straight behind is never turned to.
TEST_F(GuidedProjectileTest, OneFrameTurnsByTheRateScaledByHowFarOffThePathTheTargetIs) {
    struct Case {
        const char* what;
        hxVec3 target;   // relative to the launch point; the flight is along +x
        float turned;    // degrees turned in the first frame
        float tolerance;
    };
    const Case cases[] = {
        {"a right angle turns by the full 3 degrees", hxVec3(0, 500, 0), 3.0f, 0.01f},
        {"30 degrees off turns by about half", hxVec3(500 * std::cos(0.5235988f), 500 * std::sin(0.5235988f), 0), 1.5f,
         0.05f},
        {"10 degrees off turns by the rate times sin 10 degrees", hxVec3(500, 500 * std::tan(0.1745329f), 0), 0.521f,
         0.02f},
        {"a target straight behind leaves the direction", hxVec3(-500, 0, 0), 0.0f, 1e-4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const hxVec3 from(0, 0, 64);
        // With a turn_accel of 0 the full rate applies from the first frame, so one step is enough
        // to measure it.
        hxGuidedProjectile* p = Launch({{"turn_max", "180"}, {"turn_accel", "0"}}, from);
        p->SetGuidePoint(from + c.target);
        const hxEntityHandle handle(p);
        ASSERT_TRUE(Step(handle));
        const hxVec3 heading = Heading(*p);
        EXPECT_NEAR(AngleBetween(heading, hxVec3(1, 0, 0)), c.turned, c.tolerance);
        // Always towards the target's side.
        if (c.target.y > 0.0f) {
            EXPECT_GT(heading.y, 0.0f);
        }
        // The turn may change the speed very slightly, so it is held to within 2 units and not to
        // the exact value.
        EXPECT_NEAR(p->flightPhysics.LinearVelocityOf(0).Length(), 400.0f, 2.0f);
        delete p;
    }
}

// Works the turn out the long way, by a quaternion and its matrix, and asks TurnTowards for the
// same bits. A faster form of that function must therefore also keep the order of its roundings.
TEST_F(GuidedProjectileTest, TheTurnIsTheHalfAngleQuaternionsMatrixToTheLastBit) {
    // Unit headings and aims all round, rates from none to past a half turn.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const auto randomDir = [&] {
        hxVec3 d(unit(rng), unit(rng), unit(rng));
        d.Normalize();
        return d;
    };
    // Every third aim lies a hair either side of the rate's cone, where a cap needs the angle.
    const float rates[] = {0.0f, 0.5f, 3.0f, 35.0f, 90.0f, 175.0f, 180.0f, 210.0f};
    for (int i = 0; i < 6000; i++) {
        const hxVec3 v = randomDir();
        const float rate = rates[size_t(i) % std::size(rates)];
        // Two aims in fifty are the heading itself or its opposite, where the cross product
        // vanishes and the angle sits at an end of its range.
        hxVec3 dir = i % 50 == 0 ? v : i % 50 == 1 ? -v : randomDir();
        if (i % 3 == 0 && rate > 0.0f && rate < 180.0f) {
            // The cross product gives a direction at right angles to the heading, so mixing the
            // two by cosine and sine makes an aim exactly a degrees away, within a thousandth of a
            // degree of the rate. Rates of 0 and from 180 up have no such cone and keep the random
            // aim.
            hxVec3 side = v.Cross(randomDir());
            side.Normalize();
            const float a = (rate + unit(rng) * 1e-3f) * hxMath::DEG_TO_RAD;
            dir = v * std::cos(a) + side * std::sin(a);
        }
        const float dot = v * dir;
        // The ends are handled apart because acos of a product just outside -1 to 1 is NaN.
        const float angle = dot <= -1.0f ? 180.0f : dot >= 1.0f ? 0.0f : std::acos(dot) * hxMath::RAD_TO_DEG;
        // A quaternion takes half the angle. At 90 degrees off and a rate of 3 the half is 1.5
        // degrees; at a rate of 210 the cap never applies, as no angle passes 180.
        const float half = std::clamp(angle, -rate, rate) * 0.5f * hxMath::DEG_TO_RAD;
        // Left at its own length, which is the sine of the angle between the two. This is where
        // the weaker turn towards a target near the path comes from; normalizing it would turn by
        // the full rate.
        const hxVec3 k = dir.Cross(v);
        const float s = std::sin(half);
        const hxVec3 expected = v * hxQuat(k.x * s, k.y * s, k.z * s, std::cos(half)).ToMat3();
        const hxVec3 turned = hxGuidedProjectile::TurnTowards(v, dir, rate);
        for (int c = 0; c < 3; c++) {
            // Compares bits and not values, so that 0 and -0 count as different.
            ASSERT_EQ(std::bit_cast<uint32_t>(turned[c]), std::bit_cast<uint32_t>(expected[c])) << i << " " << c;
        }
    }
}

// A definition's negative or NaN turn rate turns nothing (an inverted clamp range was undefined).
TEST_F(GuidedProjectileTest, ANegativeTurnRateLeavesTheDirection) {
    const hxVec3 v(1.0f, 0.0f, 0.0f);
    // A right angle is where a positive rate has its full effect, so a turn in either direction
    // would show plainly.
    const hxVec3 dir(0.0f, 1.0f, 0.0f);
    for (float rate : {-30.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const hxVec3 turned = hxGuidedProjectile::TurnTowards(v, dir, rate);
        EXPECT_FLOAT_EQ(turned.x, 1.0f) << rate;
        EXPECT_FLOAT_EQ(turned.y, 0.0f) << rate;
    }
}

// A turn_max of 120 degrees a second is 2 a frame at 60 frames. The ramp is linear over the one
// second of turn_accel, so it stands at 1 halfway, and it holds its end value afterwards.
TEST_F(GuidedProjectileTest, TheTurnRateRampsUpOverTurnAccel) {
    hxGuidedProjectile* p = Launch({{"turn_max", "120"}, {"turn_accel", "1"}});
    const float launch = float(gameLocal.gameTime);
    EXPECT_FLOAT_EQ(p->turnRate.ValueAt(launch), 0.0f);
    EXPECT_FLOAT_EQ(p->turnRate.ValueAt(launch + 500.0f), 1.0f);
    EXPECT_FLOAT_EQ(p->turnRate.ValueAt(launch + 1000.0f), 2.0f);
    EXPECT_FLOAT_EQ(p->turnRate.ValueAt(launch + 5000.0f), 2.0f);
    delete p;
}

TEST_F(GuidedProjectileTest, DuringTheGuideDelayItFliesStraightAtTheDelaySpeedThenTurns) {
    const hxVec3 from(0, 0, 64);
    hxGuidedProjectile* p = Launch({{"delayGuide", ".5"}, {"delaySpeed", "100"}, {"speed", "400"}}, from);
    p->SetGuidePoint(from + hxVec3(0, 500, 0));
    EXPECT_EQ(p->guideDelay, 500);
    // The delay speed applies from the launch on, in place of the 400.
    EXPECT_NEAR(p->flightPhysics.LinearVelocityOf(0).Length(), 100.0f, 0.01f);
    const hxEntityHandle handle(p);
    const int launch = gameLocal.gameTime;
    // Stops before the step that would reach 500 ms, so the frames checked inside all end within
    // the delay.
    while (gameLocal.gameTime + FRAME_MSEC - launch < 500) {
        ASSERT_TRUE(Step(handle));
        EXPECT_NEAR(Heading(*p).y, 0.0f, 1e-6f) << "at " << gameLocal.gameTime - launch;
        EXPECT_NEAR(p->flightPhysics.LinearVelocityOf(0).Length(), 100.0f, 0.01f);
    }
    // This step crosses the end of the delay. In one frame the delay is cleared to 0, the speed
    // goes to 400 and the first turn is made.
    ASSERT_TRUE(Step(handle));
    EXPECT_EQ(p->guideDelay, 0);
    EXPECT_GT(Heading(*p).y, 0.01f);
    EXPECT_NEAR(p->flightPhysics.LinearVelocityOf(0).Length(), 400.0f, 2.0f);
    delete p;
}

TEST_F(GuidedProjectileTest, ATargetThatDiesOrIsRemovedEndsHomingWithANote) {
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "dead");
        Watched* target = BodyAt<Watched>(hxVec3(0, 400, 64));
        target->SetFlag(EF_TAKEDAMAGE, true);
        target->health = 100;
        hxGuidedProjectile* p = Launch({});
        p->SetGuideEntity(target, -1, hxVec3(0, 0, 0));
        // The note comes from SetGuideEntity itself, before a frame has run.
        ASSERT_EQ(target->notes.size(), 1u);
        EXPECT_EQ(target->notes[0], p);
        const hxEntityHandle handle(p);
        ASSERT_TRUE(Step(handle));
        EXPECT_GT(Heading(*p).y, 0.0f);
        if (removed) {
            delete target;
        } else {
            target->health = 0;
        }
        // Taken after the target is lost but before the next frame, so it shows that this frame no
        // longer turns.
        const hxVec3 before = Heading(*p);
        ASSERT_TRUE(Step(handle));
        EXPECT_EQ(p->guideMode, hxGuidedProjectile::GuideNone);
        EXPECT_NEAR(AngleBetween(Heading(*p), before), 0.0f, 1e-3f);
        if (!removed) {
            // A dead target still exists and can be told that homing has ended; a removed one
            // cannot, so its notes are not read.
            ASSERT_EQ(target->notes.size(), 2u);
            EXPECT_EQ(target->notes[1], nullptr);
            delete target;
        }
        delete p;
    }
}

TEST_F(GuidedProjectileTest, AJointTargetWithoutAnAnimatorIsAimedAtItsOrigin) {
    Watched* target = BodyAt<Watched>(hxVec3(0, 400, 64));
    // A min_dist of 0 keeps nearness from ending the homing while the aim is measured.
    hxGuidedProjectile* p = Launch({{"min_dist", "0"}});
    p->SetGuideEntity(target, 3, hxVec3(0, 0, 10));
    hxVec3 dir;
    float dist = 0.0f;
    ASSERT_TRUE(p->SteerTowardsTarget(dir, dist));
    // Both the joint number 3 and the offset of 10 are left out of the aim here. The target is
    // kept all the same.
    const hxVec3 expected = target->physics->OriginOf(0) - p->flightPhysics.OriginOf(0);
    EXPECT_NEAR(dist, expected.Length(), 0.01f);
    EXPECT_NEAR(AngleBetween(dir, expected * (1.0f / expected.Length())), 0.0f, 0.01f);
    EXPECT_EQ(p->guideMode, hxGuidedProjectile::GuideEntity);
    delete p;
    delete target;
}

TEST_F(GuidedProjectileTest, PassingTheAimPointWithinMinDistEndsHoming) {
    const hxVec3 from(0, 0, 64);
    hxGuidedProjectile* p = Launch({{"min_dist", "128"}}, from);
    // A point just beside and behind the nose: far off the heading and within reach.
    p->SetGuidePoint(from + hxVec3(-10, 40, 0));
    ASSERT_TRUE(Step(hxEntityHandle(p)));
    EXPECT_EQ(p->guideMode, hxGuidedProjectile::GuideNone);
    delete p;

    hxGuidedProjectile* far = Launch({{"min_dist", "128"}}, from);
    // As far behind the nose but about 400 units away, beyond the 128: being off the heading alone
    // does not end homing.
    far->SetGuidePoint(from + hxVec3(-10, 400, 0));
    ASSERT_TRUE(Step(hxEntityHandle(far)));
    EXPECT_EQ(far->guideMode, hxGuidedProjectile::GuidePoint);
    delete far;
}

TEST_F(GuidedProjectileTest, ALineTargetAimsAheadOfTheFootPoint) {
    const hxVec3 from(0, 0, 64);
    hxGuidedProjectile* p = Launch({{"min_dist", "100"}}, from);
    p->SetGuideLine(hxVec3(0, 200, 64), hxVec3(1, 0, 0));
    hxVec3 dir;
    float dist = 0.0f;
    ASSERT_TRUE(p->SteerTowardsTarget(dir, dist));
    // The direction has unit length, so direction times distance gives back the aim point.
    const hxVec3 aim = p->flightPhysics.OriginOf(0) + dir * dist;
    // The line runs along x, so its nearest point has the projectile's own x, and with a min_dist
    // of 100 the aim lies 110 further along. Aiming at the nearest point itself would lead across
    // the line and not along it.
    EXPECT_NEAR(aim.x, p->flightPhysics.OriginOf(0).x + 110.0f, 0.01f);
    EXPECT_NEAR(aim.y, 200.0f, 0.01f);
    delete p;
}

TEST_F(GuidedProjectileTest, DriftMovesTheAimPointOnlyWithADriftRate) {
    struct Case {
        const char* rate;
        bool drifts;
    };
    for (const Case c : {Case{"0", false}, Case{".1", true}}) {
        SCOPED_TRACE(c.rate);
        const hxVec3 from(0, 0, 64);
        hxGuidedProjectile* p =
            Launch({{"driftRate", c.rate}, {"driftRange", "40"}, {"driftRotate", "90"}, {"min_dist", "0"}}, from);
        const hxVec3 target = from + hxVec3(1000, 0, 0);
        p->SetGuidePoint(target);
        // Time is moved on by hand without a step, so the drift gets a frame to act while the
        // projectile stays where it is.
        gameLocal.gameTime += FRAME_MSEC;
        hxVec3 dir;
        float dist = 0.0f;
        ASSERT_TRUE(p->SteerTowardsTarget(dir, dist));
        const float off = AngleBetween(dir, hxVec3(1, 0, 0));
        if (c.drifts) {
            // At 1000 units, one degree means an aim point moved sideways by some 17 units.
            EXPECT_GT(off, 1.0f);
        } else {
            EXPECT_NEAR(off, 0.0f, 1e-4f);
            EXPECT_NEAR(dist, target.x - p->flightPhysics.OriginOf(0).x, 0.01f);
        }
        delete p;
    }
}

TEST_F(GuidedProjectileTest, TheRecordRoundTripsWithTheTargetAsARawHandle) {
    Watched* target = BodyAt<Watched>(hxVec3(0, 400, 64));
    hxGuidedProjectile* p = Launch({{"delayGuide", ".25"}, {"driftRate", ".2"}, {"turn_accel", ".5"}});
    p->SetGuideEntity(target, 2, hxVec3(1, 2, 3));
    // Set by hand to a value that is easy to recognise in the restored projectile.
    p->driftRadius = 7.5f;
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { p->hxGuidedProjectile::Save(&save); });
    // The second field is the target's handle itself, not an index into the saved objects.
    ASSERT_GE(bytes.size(), 8u);
    int32_t raw = 0;
    // Puts the integer together from its lowest byte up. The shift is done unsigned so that the
    // top byte cannot overflow into the sign.
    for (int i = 0; i < 4; i++) raw |= int32_t(uint32_t(bytes[4 + size_t(i)]) << (8 * i));
    EXPECT_EQ(raw, hxProjectile::RawHandle(hxEntityHandle(target)));
    hxGuidedProjectile back;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { back.hxGuidedProjectile::Restore(&restore); }));
    EXPECT_EQ(back.guideMode, hxGuidedProjectile::GuideEntity);
    EXPECT_EQ(back.guideEntity.GetEntity(), target);
    EXPECT_EQ(back.guideJoint, 2);
    EXPECT_EQ(back.guidePoint.z, 3.0f);
    EXPECT_EQ(back.guideDelay, 250);
    EXPECT_EQ(back.driftRate, 200);
    EXPECT_EQ(back.driftRadius, 7.5f);
    EXPECT_EQ(back.turnRate.duration, 500.0f);
    // No turn_max is passed in this test, so 3 degrees a frame is what the class uses without that
    // key.
    EXPECT_EQ(back.turnRate.endValue, 3.0f);
    EXPECT_EQ(back.guideLaunchTime, p->guideLaunchTime);

    // A damaged mode is no guidance; a handle whose spawn id no longer matches, or that names no
    // slot, is no target.
    const struct {
        const char* what;
        int32_t mode;
        // In a raw handle the low 12 bits name the slot and the bits above hold the spawn id, so
        // the second case keeps the target's slot and changes the id alone.
        int32_t raw;
    } cases[] = {
        {"damaged mode", 9, raw},
        {"other spawn", hxGuidedProjectile::GuideEntity, static_cast<int32_t>(0x7FFFF000u | uint32_t(target->entityNumber))},
        {"all bits", hxGuidedProjectile::GuideEntity, -1},
        {"none", hxGuidedProjectile::GuideEntity, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> odd = bytes;
        // The mode lies at byte 0 and the handle at byte 4; the rest of the record stays good, so
        // the restore itself still succeeds.
        PutRecordInt(odd, 0, c.mode);
        PutRecordInt(odd, 4, c.raw);
        hxGuidedProjectile damaged;
        ASSERT_TRUE(RestoredRecord(odd, [&](hxRestoreGame& restore) { damaged.hxGuidedProjectile::Restore(&restore); }));
        if (c.mode == 9) {
            EXPECT_EQ(damaged.guideMode, hxGuidedProjectile::GuideNone);
        } else {
            EXPECT_EQ(damaged.guideEntity.GetEntity(), nullptr);
        }
    }
    delete p;
    delete target;
}

}  // namespace
