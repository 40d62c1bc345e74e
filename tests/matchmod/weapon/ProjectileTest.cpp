// The projectile entity: the flight parameters a definition gives without spawning, what spawning
// sets up, the g_predictedProjectiles snapshot, and the save record with damaged owner handles.
#include "matchmod/game/SaveGame.h"
#include "renderer/world/RenderWorld.h"
#include "tests/matchmod/weapon/ProjectileFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Hands out light handles from 7 and records what it is told.
class LightWorld : public hxRenderWorld {
public:
    int CreateLightDef(const hxRenderLightParms& parms) override {
        created++;
        last = parms;
        // The counter is already raised here, so the first light gets 6 + 1 = 7 and the second 8.
        // Freed handles are not given out again, because the counter never goes down.
        return 6 + created;
    }
    void UpdateLightDef(int, const hxRenderLightParms& parms) override {
        updated++;
        last = parms;
    }
    void FreeLightDef(int handle) override { freed.push_back(handle); }
    int created = 0;
    int updated = 0;
    std::vector<int> freed;
    hxRenderLightParms last;
};

class ProjectileTest : public ProjectileFixture {};

TEST_F(ProjectileTest, FlightParametersComeFromTheDefinitionWithoutSpawning) {
    // The expected values scale from this vector: a "gravity" of 0.5 gives 0.5 * -800 = -400 on z.
    // A definition without the key gives no gravity at all, not the full world gravity.
    gameLocal.gravity = hxVec3(0, 0, -800);
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> pairs;
        // What the two static functions must return. With "speed" present the velocity is (500, 0,
        // 0), so the y part of 50 from "velocity" is dropped along with its x.
        hxVec3 velocity;
        hxVec3 gravity;
    } cases[] = {
        {"velocity without speed", {{"velocity", "300 50 0"}}, hxVec3(300, 50, 0), hxVec3(0, 0, 0)},
        {"speed wins over velocity", {{"velocity", "300 50 0"}, {"speed", "500"}}, hxVec3(500, 0, 0),
         hxVec3(0, 0, 0)},
        {"nothing", {}, hxVec3(0, 0, 0), hxVec3(0, 0, 0)},
        {"half gravity", {{"gravity", "0.5"}}, hxVec3(0, 0, 0), hxVec3(0, 0, -400)},
        {"malformed gravity reads 0", {{"gravity", "lots"}}, hxVec3(0, 0, 0), hxVec3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new dictionary for each case, so that no key of an earlier row leaks into the next
        // one.
        hxDict def;
        for (const auto& [key, value] : c.pairs) def.Set(key, value);
        EXPECT_EQ(hxProjectile::VelocityFromDef(&def), c.velocity);
        EXPECT_EQ(hxProjectile::GravityFromDef(&def), c.gravity);
    }
    // A null definition is accepted and reads like an empty one.
    EXPECT_EQ(hxProjectile::VelocityFromDef(nullptr), hxVec3(0, 0, 0));
    EXPECT_EQ(hxProjectile::GravityFromDef(nullptr), hxVec3(0, 0, 0));
}

TEST_F(ProjectileTest, SpawningInstallsARestingFlightPhysicsWithACopyOfTheClipModel) {
    hxProjectile* projectile = MakeProjectile({{"predictTime", "40"}, {"net_syncPhysics", "1"}});
    // The projectile runs on its own flightPhysics member from the moment it spawns, before any
    // launch.
    EXPECT_EQ(projectile->physics, &projectile->flightPhysics);
    const hxClipModel* model = projectile->flightPhysics.ClipModelAt(0);
    ASSERT_NE(model, nullptr);
    // The two physics objects must not share one clip model: the flight physics has an object of
    // its own with the same bounds.
    EXPECT_NE(model, projectile->defaultPhysicsObj.ClipModelAt(0));
    EXPECT_EQ(model->bounds[1], hxVec3(2, 2, 2));
    // Until it is launched the projectile has neither contents nor a clip mask, and it does not
    // move.
    EXPECT_EQ(projectile->flightPhysics.ContentsOf(), 0);
    EXPECT_EQ(projectile->flightPhysics.ClipMaskOf(), 0);
    EXPECT_EQ(projectile->flightPhysics.LinearVelocityOf(0), hxVec3(0, 0, 0));
    EXPECT_EQ(projectile->predictTime, 40);
    EXPECT_TRUE(projectile->syncPhysics);
    EXPECT_TRUE(projectile->HasFlag(EF_NETWORK_SYNC));
    EXPECT_EQ(projectile->flightState, hxProjectile::Spawned);
    EXPECT_EQ(projectile->statWeaponIndex, -1);

    // The projectile above names no "networkSync" and still carries the flag, so only the explicit
    // 0 takes it away.
    hxProjectile* unsynced = MakeProjectile({{"networkSync", "0"}});
    EXPECT_FALSE(unsynced->HasFlag(EF_NETWORK_SYNC));
}

TEST_F(ProjectileTest, PredictionIsDecidedOnceAtSpawn) {
    g_predictedProjectiles.SetInteger(1);
    hxProjectile* before = MakeProjectile();
    g_predictedProjectiles.SetInteger(0);
    hxProjectile* after = MakeProjectile();
    // Both are checked while the variable is 0. The first projectile still reports true, which
    // shows that it kept the value from its own spawn and does not read the variable again.
    EXPECT_TRUE(before->clientPredicted);
    EXPECT_FALSE(after->clientPredicted);
}

TEST_F(ProjectileTest, TheOrientationEasingRisesThroughSixtyDegreesAtHalfway) {
    // A quarter of the way gives 0.5, the sine of 30 degrees, and halfway gives about 0.866, the
    // sine of 60. Times before 0 stay at 0 and times past 1 stay at 1. NaN must come out as 0, so
    // that a broken time cannot spread into the orientation.
    const struct {
        float t;
        float value;
    } cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.5f}, {0.5f, std::sin(60.0f * hxMath::DEG_TO_RAD)},
                 {1.0f, 1.0f}, {3.0f, 1.0f}, {NAN, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(hxProjectile::OrientationEase(c.t), c.value, 1e-6f);
    }
}

// Adds a render world that counts lights, so that a test can tell a restored light from the one
// made in flight. Gravity is off, which keeps the flight on a straight line.
class ProjectileSaveTest : public ProjectileTest {
protected:
    void SetUp() override {
        ProjectileTest::SetUp();
        gameLocal.renderWorld = &world;
        gameLocal.gravity = hxVec3(0, 0, 0);
    }
    void TearDown() override {
        // The pointer goes before the base teardown: world is a member of this fixture and dies
        // with it, while gameLocal stays.
        gameLocal.renderWorld = nullptr;
        ProjectileTest::TearDown();
    }
    LightWorld world;
};

TEST_F(ProjectileSaveTest, AFlyingProjectileRoundTripsButItsDrawnOrientationStartsAgain) {
    hxEntity* shooter = BodyAt<hxEntity>(hxVec3(-100, 0, 64));
    hxProjectile* p = Fire({{"speed", "200"}, {"speed_end", "600"}, {"speed_duration", "1"},
                            {"mtr_light_shader", "lights/rocket"}, {"light_radius", "120"},
                            {"detonate_on_world", "1"}, {"angular_velocity", "0 10 0"}, {"bounce_count", "3"}},
                           hxVec3(0, 0, 64), hxVec3(1, 0, 0), shooter);
    // Set by hand to values that differ from a new projectile's, such as the weapon index of -1,
    // so that a field left out of the record would show.
    p->statWeaponIndex = 5;
    p->actorHits = 2;
    const hxEntityHandle handle(p);
    // Five steps put the flight in the middle of its speed curve, which lasts 1000 ms. Each step
    // must leave the projectile alive, or there is nothing to save.
    for (int i = 0; i < 5; i++) ASSERT_TRUE(Step(handle));
    // One light for all five steps: later steps must not create another.
    ASSERT_EQ(world.created, 1);
    ASSERT_NE(p->lightHandle, -1);

    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { p->Save(&save); });
    // This object was never spawned or launched, so what it holds after the restore comes from the
    // record or from its constructor.
    hxProjectile back;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { back.Restore(&restore); }));
    EXPECT_EQ(back.statWeaponIndex, 5);
    // The owner is saved as a handle, and it resolves here because the shooter is still in the
    // game.
    EXPECT_EQ(back.OwnerEntity(), shooter);
    EXPECT_EQ(back.behaviourFlags, hxProjectile::DETONATE_ON_WORLD);
    EXPECT_EQ(back.bouncesLeft, 3);
    EXPECT_EQ(back.actorHits, 2);
    EXPECT_EQ(back.flightState, hxProjectile::Launched);
    EXPECT_TRUE(back.speedCurveActive);
    EXPECT_EQ(back.speedCurve.startValue, 200.0f);
    EXPECT_EQ(back.speedCurve.endValue, 600.0f);
    // The key is in seconds and the curve in milliseconds: "1" becomes 1000.
    EXPECT_EQ(back.speedCurve.duration, 1000.0f);
    // Equal values at the same game time show that the start time of the curve was kept as well,
    // not only its ends and its length.
    EXPECT_EQ(back.speedCurve.ValueAt(static_cast<float>(gameLocal.gameTime)),
              p->speedCurve.ValueAt(static_cast<float>(gameLocal.gameTime)));
    EXPECT_EQ(back.spinRate, p->spinRate);
    EXPECT_EQ(back.spinAngles, p->spinAngles);
    EXPECT_EQ(back.lightParms.lightRadius, hxVec3(120, 120, 120));
    // The light is made anew in the render world.
    EXPECT_EQ(world.created, 2);
    EXPECT_EQ(back.lightHandle, 8);
    EXPECT_EQ(back.physics, &back.flightPhysics);
    EXPECT_EQ(back.flightPhysics.OriginOf(0), p->flightPhysics.OriginOf(0));
    EXPECT_EQ(back.flightPhysics.LinearVelocityOf(0), p->flightPhysics.LinearVelocityOf(0));
    // The spin angles came back above, but the smoothed orientation that is drawn did not: it
    // starts at the identity. The launch speed is not carried over either and reads 0.
    const hxQuat drawn = back.visualOrientation.ValueAt(static_cast<float>(gameLocal.gameTime));
    EXPECT_EQ(drawn, hxQuat(0, 0, 0, 1));
    EXPECT_EQ(back.launchSpeed, 0.0f);
    // From here on the copy holds -1, the value for no light, when it goes out of scope.
    back.lightHandle = -1;
}

TEST_F(ProjectileSaveTest, TheSaveRecordWritesTheSpinAndFlagsAsRawBytes) {
    hxProjectile p;
    // The two flags together make the byte 0x18 expected below.
    p.behaviourFlags = hxProjectile::TRACER | hxProjectile::RANDOM_SHADER_SPIN;
    p.spinAngles = hxAngles(1.5f, -2.0f, 3.25f);
    p.spinRate = hxAngles(0.0f, 45.0f, -1.0f);
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { p.Save(&save); });
    // After the weapon index and the owner handle, one byte of flags.
    ASSERT_GT(bytes.size(), 9u);
    // The weapon index takes bytes 0 to 3 and the owner handle bytes 4 to 7, which puts the flags
    // at offset 8.
    EXPECT_EQ(bytes[8], 0x18);

    // The spin follows the physics: find the six floats as they were written.
    std::vector<uint8_t> spin;
    for (float f : {1.5f, -2.0f, 3.25f, 0.0f, 45.0f, -1.0f}) {
        const uint32_t bits = std::bit_cast<uint32_t>(f);
        // Lowest byte first: 1.5f has the bits 0x3FC00000 and is pushed as 00 00 C0 3F.
        for (int i = 0; i < 4; i++) spin.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    // A search instead of a fixed offset, so the test does not depend on the length of the physics
    // record. It still demands that angles and rates lie side by side in this order.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), spin.begin(), spin.end()), bytes.end());
}

TEST_F(ProjectileSaveTest, DamagedOwnerHandlesResolveToNoOwner) {
    hxEntity* shooter = BodyAt<hxEntity>(hxVec3(-100, 0, 64));
    hxProjectile p;
    p.owner = hxEntityHandle(shooter);
    const std::vector<uint8_t> good = SavedRecord([&](hxSaveGame& save) { p.Save(&save); });
    // The raw values put in place of the saved handle. An entity number is not enough to resolve:
    // the spawn id in the bits above the low 12 must match too, so a handle to an earlier or later
    // user of the same slot finds nobody.
    struct Case {
        const char* what;
        int32_t raw;
        bool resolves;
    } cases[] = {
        {"as saved", hxProjectile::RawHandle(p.owner), true},
        {"none", 0, false},
        {"all bits", -1, false},
        {"number only", shooter->entityNumber, false},
        {"other spawn", static_cast<int32_t>(0x7FFFF000u | uint32_t(shooter->entityNumber)), false},
        {"sign bit", INT32_MIN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        // Offset 4 is the owner handle, straight after the weapon index. The rest of the record
        // stays as saved, and the restore must succeed even when the handle is damaged.
        PutRecordInt(bytes, 4, c.raw);
        hxProjectile back;
        ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { back.Restore(&restore); }));
        EXPECT_EQ(back.OwnerEntity() == shooter, c.resolves);
        if (!c.resolves) {
            // Not the shooter is too weak a check, since a bad handle could also land on some
            // other entity.
            EXPECT_EQ(back.OwnerEntity(), nullptr);
        }
    }
    EXPECT_EQ(hxProjectile::HandleFromRaw(0).GetSpawnId(), 0);
    // Turning a handle into its raw form and back must lose nothing.
    EXPECT_EQ(hxProjectile::HandleFromRaw(hxProjectile::RawHandle(p.owner)), p.owner);

    // Removed: the saved handle no longer resolves.
    delete shooter;
    // The record is the undamaged one from before the deletion. The handle holds no pointer to the
    // shooter, so it reads as null instead of dangling.
    hxProjectile back;
    ASSERT_TRUE(RestoredRecord(good, [&](hxRestoreGame& restore) { back.Restore(&restore); }));
    EXPECT_EQ(back.OwnerEntity(), nullptr);
}

TEST_F(ProjectileSaveTest, AShortRecordFailsAndAnUnknownStateIsNotTaken) {
    hxProjectile p;
    p.flightState = hxProjectile::Exploded;
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { p.Save(&save); });
    hxProjectile shortened;
    // One missing byte at the end is enough to fail the restore. The light handle must still be
    // -1, so no light is left behind by the failed attempt.
    EXPECT_FALSE(RestoredRecord(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1),
                                [&](hxRestoreGame& restore) { shortened.Restore(&restore); }));
    EXPECT_EQ(shortened.lightHandle, -1);

    // The state is the record's last word.
    std::vector<uint8_t> odd = bytes;
    // 9 is not a known state. The record is still accepted as a whole, and the projectile falls
    // back to Spawned.
    PutRecordInt(odd, odd.size() - 4, 9);
    hxProjectile back;
    ASSERT_TRUE(RestoredRecord(odd, [&](hxRestoreGame& restore) { back.Restore(&restore); }));
    EXPECT_EQ(back.flightState, hxProjectile::Spawned);
    // The untouched record gives Exploded, which shows that the fallback above came from the
    // changed word and not from a state that is never read.
    hxProjectile same;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { same.Restore(&restore); }));
    EXPECT_EQ(same.flightState, hxProjectile::Exploded);
}

}  // namespace
