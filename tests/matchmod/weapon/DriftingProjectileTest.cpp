// The drifting, spawner and warhead projectiles: drift movements of 500-1000 ms with 125 ms
// ramps that start on the negative side, no drift without offset, speed or time, the axis kept
// in a frame without movement, the drift record; spawner lookups that only warn, registering at
// rest once and leaving at destruction (a removed spawner skipped, a restored projectile never
// registered); warheads fanned out round the flight, the integer part of the count, an empty or
// non-projectile warhead definition.
#include "matchmod/weapon/DriftingProjectile.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Spawner.h"
#include "tests/matchmod/weapon/ProjectileFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Make spawns a projectile from key/value pairs and Fire launches it as well; the tests then move
// time on with Step or ServiceAt and read the projectile's own fields. A projectile belongs to the
// test that made it, which deletes it unless the match has already removed it.
class SubclassFixture : public ProjectileFixture {
protected:
    void SetUp() override {
        ProjectileFixture::SetUp();
        // With no gravity, movement off the launch line comes from the projectile itself, so the
        // straight-flight test can hold y and z to the launch values within 1e-3.
        gameLocal.gravity = hxVec3(0, 0, 0);
        // A fixed seed makes whatever draws from gameLocal.random repeat from run to run.
        gameLocal.random.SetSeed(4242);
    }
    // The box and speed defaults go in before the caller's pairs, so a pair with the same key
    // wins: {"speed", "0"} replaces the 400. The keys must be set before CallSpawn, which spawns
    // from them.
    template <class T>
    T* Make(Pairs pairs) {
        gameLocal.spawnArgs.Set("mins", "-2 -2 -2");
        gameLocal.spawnArgs.Set("maxs", "2 2 2");
        gameLocal.spawnArgs.Set("speed", "400");
        for (const auto& [key, value] : pairs) gameLocal.spawnArgs.Set(key.c_str(), value.c_str());
        auto* projectile = new T;
        projectile->CallSpawn();
        return projectile;
    }
    // PrepareToLaunch and Launch get the same origin and direction. By default the flight runs
    // along +x from a height of 64, which is where the expected y of 0 and z of 64 in the tests
    // come from.
    template <class T>
    T* Fire(Pairs pairs, const hxVec3& from = hxVec3(0, 0, 64), const hxVec3& dir = hxVec3(1, 0, 0)) {
        T* projectile = Make<T>(std::move(pairs));
        projectile->PrepareToLaunch(nullptr, from, dir, nullptr, nullptr);
        projectile->Launch(from, dir, hxVec3(0, 0, 0), 0.0f, 1.0f);
        return projectile;
    }
    // Walks the list of spawned entities and keeps its order, which the fan-out test reads as the
    // order of release. The carrier has to be passed as skip, since it is a projectile too and
    // would be counted among its warheads.
    std::vector<hxProjectile*> ProjectilesBut(const hxEntity* skip) const {
        std::vector<hxProjectile*> out;
        for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
            if (e != skip && e->IsType(hxProjectile::Type)) out.push_back(static_cast<hxProjectile*>(e));
        }
        return out;
    }
    // Matches part of a warning, so text around the expected words does not matter. It searches
    // the whole recorded list, so a test with several cases has to clear that list between them.
    bool Warned(const std::string& text) const {
        for (const std::string& warning : TestCommon().warnings) {
            if (warning.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

using DriftingProjectileTest = SubclassFixture;

TEST_F(DriftingProjectileTest, MovementsLastHalfToAWholeSecondWithQuarterRampsAndStartNegative) {
    auto* p = Fire<wzDriftingProjectile>({{"fuse", "10"}});
    // The handle stands for the projectile in Step, so an early removal fails the assertion before
    // p is read again. The fuse of 10 outlasts the frames flown here.
    const hxEntityHandle handle(p);
    ASSERT_TRUE(Step(handle));
    for (const auto* channel : {&p->speedDrift, &p->sideDrift, &p->upDrift}) {
        EXPECT_LT(channel->endValue, 0.0f) << "the first movement goes to the negative side";
        EXPECT_EQ(channel->startValue, 0.0f);
    }
    // No driftOffset key is passed, so this limit is the one the class uses on its own.
    EXPECT_GE(p->sideDrift.endValue, -50.0f);
    // Over four seconds every movement the channels start keeps to the limits.
    int movements = 0;
    // A changed start time marks a new movement. The value is taken after the first frame, so the
    // first movement is not put to the sign test below; it starts at 0 and its product would be 0,
    // not negative.
    float lastStart = p->sideDrift.startTime;
    for (int frame = 0; frame < 250; frame++) {
        ASSERT_TRUE(Step(handle));
        for (const auto* channel : {&p->speedDrift, &p->sideDrift, &p->upDrift}) {
            EXPECT_GE(channel->Duration(), 500.0f);
            EXPECT_LE(channel->Duration(), 1000.0f);
            // The ramps keep their length whatever the movement's: one of 500 ms has 250 ms
            // between its ramps, one of 1000 ms has 750 ms.
            EXPECT_EQ(channel->accelTime, 125.0f);
            EXPECT_EQ(channel->decelTime, 125.0f);
        }
        if (p->sideDrift.startTime != lastStart) {
            // Each movement crosses to the other side of zero.
            EXPECT_LT(p->sideDrift.startValue * p->sideDrift.endValue, 0.0f);
            lastStart = p->sideDrift.startTime;
            movements++;
        }
    }
    // A movement takes at most 1000 ms, so even the slowest run of them begins three new ones
    // within the four seconds.
    EXPECT_GE(movements, 3);
    delete p;
}

// Either both sizes at zero or a time that is not positive has to switch the drift off. The cases
// with a bad time leave offset and speed to the class, so there the time alone must do it.
TEST_F(DriftingProjectileTest, NoOffsetSpeedOrTimeFliesStraight) {
    struct Case {
        const char* what;
        Pairs keys;
    };
    const Case cases[] = {
        {"offset and speed 0", {{"driftOffset", "0"}, {"driftSpeed", "0"}}},
        {"time 0", {{"driftTime", "0"}}},
        {"a negative time", {{"driftTime", "-1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pairs keys = c.keys;
        keys.emplace_back("fuse", "10");
        auto* p = Fire<wzDriftingProjectile>(keys);
        const hxEntityHandle handle(p);
        for (int frame = 0; frame < 60; frame++) ASSERT_TRUE(Step(handle));
        const hxVec3 origin = p->flightPhysics.OriginOf(0);
        EXPECT_NEAR(origin.y, 0.0f, 1e-3f);
        EXPECT_NEAR(origin.z, 64.0f, 1e-3f);
        // 400 is the speed Make sets by default; a drift along the flight would show here even
        // with y and z unchanged.
        EXPECT_NEAR(p->flightPhysics.LinearVelocityOf(0).Length(), 400.0f, 1e-2f);
        EXPECT_NEAR(p->flightPhysics.AxisOf(0)[0].x, 1.0f, 1e-5f);
        delete p;
    }
}

// At speed 0 and without drift the origin stays put, so there is no travel to take a heading from.
// The launch is along +y because an axis reset to the identity would have 0 in axis[0].y and fail,
// while along +x it would pass unnoticed.
TEST_F(DriftingProjectileTest, AFrameWithoutMovementKeepsTheAxis) {
    auto* p = Fire<wzDriftingProjectile>(
        {{"speed", "0"}, {"driftOffset", "0"}, {"driftSpeed", "0"}, {"fuse", "10"}}, hxVec3(0, 0, 64),
        hxVec3(0, 1, 0));
    const hxEntityHandle handle(p);
    for (int frame = 0; frame < 5; frame++) ASSERT_TRUE(Step(handle));
    const hxMat3& axis = p->flightPhysics.AxisOf(0);
    EXPECT_NEAR(axis[0].y, 1.0f, 1e-6f);
    // Normalizing a zero vector by division gives NaN, and a second row built from it would carry
    // that on.
    EXPECT_FALSE(std::isnan(axis[1].x));
    delete p;
}

TEST_F(DriftingProjectileTest, TheRecordRebuildsTheChannels) {
    auto* p = Fire<wzDriftingProjectile>({{"fuse", "10"}, {"driftOffset", "30"}, {"driftTime", ".4"}});
    const hxEntityHandle handle(p);
    // Ten frames bring the channels into a movement, so the record holds a drift in progress and
    // not the state at launch.
    for (int frame = 0; frame < 10; frame++) ASSERT_TRUE(Step(handle));
    // The qualified call names this class's Save directly, without virtual dispatch, and the
    // Restore below matches it.
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { p->wzDriftingProjectile::Save(&save); });
    // This one is never spawned or launched, so the driftOffset of 30 and the driftTime of 400,
    // from \".4\" seconds, can only have come out of the record.
    wzDriftingProjectile back;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { back.wzDriftingProjectile::Restore(&restore); }));
    EXPECT_EQ(back.baseOrigin, p->baseOrigin);
    EXPECT_EQ(back.baseSpeed, p->baseSpeed);
    EXPECT_EQ(back.driftOffset, 30.0f);
    EXPECT_EQ(back.driftTime, 400);
    // Comparing 40 ms ahead needs the start time, duration, ramps and both end values to agree,
    // where the present value alone could match by chance.
    const float now = float(gameLocal.gameTime + 40);
    EXPECT_FLOAT_EQ(back.sideDrift.ValueAt(now), p->sideDrift.ValueAt(now));
    EXPECT_FLOAT_EQ(back.speedDrift.ValueAt(now), p->speedDrift.ValueAt(now));
    // A record cut two bytes short has to be reported as a failed restore.
    EXPECT_FALSE(RestoredRecord(std::vector<uint8_t>(bytes.begin(), bytes.end() - 2),
                                [&](hxRestoreGame& restore) { back.wzDriftingProjectile::Restore(&restore); }));
    delete p;
}

using SpawnerProjectileTest = SubclassFixture;

// Covers a name nobody has, a name held by an entity of another class, and a real spawner. In the
// first two the projectile still spawns and is left with no spawner.
TEST_F(SpawnerProjectileTest, ASpawnerNameThatIsNoSpawnerOnlyWarns) {
    wzSpawner* spawner = Spawn<wzSpawner>({{"name", "spawner_a"}, {"delay", "1.5"}});
    hxEntity* other = Spawn<hxEntity>({{"name", "not_a_spawner"}});
    struct Case {
        const char* name;
        const char* warning;
        bool found;
    };
    const Case cases[] = {
        {"nowhere", "spawner entity ('nowhere') not found for wzSpawnerProjectile", false},
        {"not_a_spawner", "spawner entity ('not_a_spawner') is not of type wzSpawner for wzSpawnerProjectile", false},
        {"spawner_a", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the warnings of the case before, which could otherwise satisfy this one.
        TestCommon().Clear();
        auto* p = Make<wzSpawnerProjectile>({{"spawner", c.name}});
        // The result is read after events have been serviced a millisecond later, so a lookup put
        // off until after spawning has also run.
        ServiceAt(gameLocal.gameTime + 1);
        EXPECT_EQ(p->spawnerEntity.GetEntity(), c.found ? spawner : nullptr);
        if (c.warning != nullptr) {
            EXPECT_TRUE(Warned(c.warning));
        }
        delete p;
    }
    delete other;
    delete spawner;
}

TEST_F(SpawnerProjectileTest, AtRestItBecomesASpawnPointOnceAndLeavesAtDestruction) {
    wzSpawner* spawner = Spawn<wzSpawner>({{"name", "spawner_b"}, {"delay", "1.5"}});
    EXPECT_EQ(spawner->spawnDelay, 1500);
    auto* p = Fire<wzSpawnerProjectile>({{"fuse", "10"}});
    // The spawner is handed over directly here, so the lookup by name plays no part in this test.
    p->SetSpawner(spawner);
    const hxEntityHandle handle(p);
    ASSERT_TRUE(Step(handle));
    EXPECT_FALSE(p->registeredWithSpawner) << "still flying";
    // Without gravity the projectile would fly on, so rest is forced. The step that follows is the
    // frame in which it notices and registers.
    p->flightPhysics.SettleToRest();
    ASSERT_TRUE(Step(handle));
    EXPECT_TRUE(p->registeredWithSpawner);
    ASSERT_EQ(spawner->NumSpawnPoints(), 1);
    EXPECT_EQ(spawner->SpawnPoint(0), p);
    // The next pass is due one full delay after the frame of registration: the 1.5 seconds above
    // are 1500 ms.
    EXPECT_EQ(spawner->nextPassTime, static_cast<float>(gameLocal.gameTime + 1500));
    ASSERT_TRUE(Step(handle));
    EXPECT_EQ(spawner->NumSpawnPoints(), 1) << "at most once";
    delete p;
    EXPECT_EQ(spawner->NumSpawnPoints(), 0);

    // A spawner removed first is skipped at destruction.
    auto* orphan = Fire<wzSpawnerProjectile>({{"fuse", "10"}});
    orphan->SetSpawner(spawner);
    orphan->flightPhysics.SettleToRest();
    ASSERT_TRUE(Step(hxEntityHandle(orphan)));
    ASSERT_TRUE(orphan->registeredWithSpawner);
    // The orphan still counts as registered at this point. Its link is an entity handle, which
    // lets the destructor find out that the spawner has gone.
    delete spawner;
    delete orphan;
}

TEST_F(SpawnerProjectileTest, ARestoredProjectileNeitherRegistersNorUnregisters) {
    wzSpawner* spawner = Spawn<wzSpawner>({{"name", "spawner_c"}});
    auto* p = Fire<wzSpawnerProjectile>({{"fuse", "10"}});
    p->SetSpawner(spawner);
    // Both sides of the link are set by hand, as if the projectile had registered before the
    // restore.
    p->registeredWithSpawner = true;
    spawner->AddSpawnPoint(p);
    // The record is empty and the restore still succeeds: it reads nothing and clears the link and
    // the flag.
    ASSERT_TRUE(RestoredRecord({}, [&](hxRestoreGame& restore) { p->wzSpawnerProjectile::Restore(&restore); }));
    EXPECT_EQ(p->spawnerEntity.GetEntity(), nullptr);
    EXPECT_FALSE(p->registeredWithSpawner);
    // Coming to rest is what made the projectile in the test above register; with its link cleared
    // it has nowhere to do so.
    p->flightPhysics.SettleToRest();
    ASSERT_TRUE(Step(hxEntityHandle(p)));
    EXPECT_FALSE(p->registeredWithSpawner);
    delete p;
    EXPECT_EQ(spawner->NumSpawnPoints(), 1) << "left alone, as nothing tied it to the spawner any more";
    delete spawner;
}

// Adds two definitions to choose a warhead from, alike in form but for the spawnclass: one makes a
// projectile, the other an animated entity that must not be released.
class MIRVProjectileTest : public SubclassFixture {
protected:
    void SetUp() override {
        SubclassFixture::SetUp();
        decls.DefineEntity("projectile_warhead", {{"classname", "projectile_warhead"},
                                                  {"spawnclass", "hxProjectile"},
                                                  {"mins", "-1 -1 -1"},
                                                  {"maxs", "1 1 1"},
                                                  {"speed", "300"},
                                                  {"fuse", "5"}});
        decls.DefineEntity("thing_warhead", {{"classname", "thing_warhead"}, {"spawnclass", "hxAnimatedEntity"}});
    }
};

TEST_F(MIRVProjectileTest, TheWarheadsFanOutRoundTheFlightAndTheCarrierExplodes) {
    // Release and explosion are told apart: a count of 0 and a definition of the wrong class both
    // release nothing, yet the carrier explodes.
    struct Case {
        const char* what;
        const char* def;
        const char* count;
        int released;
        bool explodes;
    };
    const Case cases[] = {
        {"four warheads", "projectile_warhead", "4", 4, true},
        {"the integer part of 2.9", "projectile_warhead", "2.9", 2, true},
        {"no count: the carrier still explodes", "projectile_warhead", "0", 0, true},
        {"a definition that is no projectile", "thing_warhead", "3", 0, true},
        {"no warhead definition: nothing happens", "", "4", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* carrier = Fire<wzMIRVProjectile>(
            {{"def_warhead", c.def}, {"warhead_count", c.count}, {"warhead_fuse", ".1"}, {"fuse", "10"}});
        const hxEntityHandle handle(carrier);
        // Copied and not referenced, because the carrier may be gone by the time the warheads are
        // compared with its axis.
        const hxMat3 axis = carrier->flightPhysics.AxisOf(0);
        // The warhead_fuse of .1 seconds runs out at exactly 100 ms.
        ServiceAt(gameLocal.gameTime + 100);
        const std::vector<hxProjectile*> warheads = ProjectilesBut(carrier);
        // Has to stop the test on a mismatch, since the checks below index the warheads by the
        // expected count.
        ASSERT_EQ(int(warheads.size()), c.released);
        for (size_t i = 0; i < warheads.size(); i++) {
            hxVec3 v = warheads[i]->flightPhysics.LinearVelocityOf(0);
            v.Normalize();
            EXPECT_NEAR(v * axis[0], 0.0f, 1e-2f) << "perpendicular to the flight";
            EXPECT_EQ(warheads[i]->OwnerEntity(), nullptr);
        }
        if (c.released == 4) {
            // In the order released: along the second row, then a quarter turn each.
            hxVec3 first = warheads[0]->launchDir;
            EXPECT_NEAR(first * axis[1], 1.0f, 1e-3f);
            for (int i = 1; i < 4; i++) {
                // Against the first direction, quarter turns give 0, -1 and 0 for warheads 1, 2
                // and 3.
                EXPECT_NEAR(warheads[size_t(i)]->launchDir * first, i == 2 ? -1.0f : 0.0f, 1e-3f) << i;
            }
        }
        ServiceAt(gameLocal.gameTime + 1);
        hxEntity* still = handle.GetEntity();
        if (c.explodes) {
            // An exploded carrier may be removed at once or kept for a while. The null test comes
            // first so that the carrier is read only while it exists.
            EXPECT_TRUE(still == nullptr || carrier->flightState == hxProjectile::Exploded);
        } else {
            ASSERT_NE(still, nullptr);
            EXPECT_EQ(carrier->flightState, hxProjectile::Launched);
        }
        // Left in the world, these would be counted by ProjectilesBut in the next case.
        for (hxProjectile* warhead : warheads) delete warhead;
        delete still;
    }
    // Converting a float beyond the range of int, or a NaN, is undefined, so both have to be dealt
    // with before the conversion: too large gives the maximum, NaN and negative give 0.
    EXPECT_EQ(wzMIRVProjectile::WarheadCount(1e30f), wzMIRVProjectile::MAX_WARHEADS);
    EXPECT_EQ(wzMIRVProjectile::WarheadCount(std::nanf("")), 0);
    EXPECT_EQ(wzMIRVProjectile::WarheadCount(-3.0f), 0);
}

}  // namespace
