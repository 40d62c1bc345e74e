// Barrels: the roll radius and the upright limit of the visual roll; the exploding barrel's fuse,
// explosion, splash chain, respawn and removal, and the hidden flag and state it sends clients.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/mapents/Barrel.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/entity/ClientFixture.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<const char*, const char*>>;

// Each test starts at game time 1000 with two damage definitions at hand, so the absolute times in
// the tests are 1000 plus a delay. Barrels are made with Barrel(), and time moves either by
// RunUntil(), which runs queued events, or by setting gameTime and calling FrameUpdate(), which
// runs one think.
class BarrelTest : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        // The two definitions differ in amount and in the radius key. The tests use the one with a
        // radius as splash and the other as a direct hit.
        decls.DefineEntity("damage_explosion", {{"damage", "50"}, {"radius", "128"}});
        decls.DefineEntity("damage_bullet", {{"damage", "10"}});
        gameLocal.gameTime = 1000;
    }
    // The loop ends because deleting an entity takes it off spawnedEntities, so First() moves on
    // until it returns null. The entities go before the base teardown, while the fixture they were
    // spawned in still stands.
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        ClientFixture::TearDown();
    }
    // Spawns a T from the given keys. The shared spawnArgs are cleared first, so no key leaks in
    // from an earlier barrel, and the default size is set before the pairs, so a test can replace
    // it. T must be a class with its own static Type, since the result is cast without a check.
    template <typename T>
    T* Barrel(const Pairs& pairs) {
        gameLocal.spawnArgs.Clear();
        gameLocal.spawnArgs.Set("size", "32 32 48");
        for (const auto& [key, value] : pairs) gameLocal.spawnArgs.Set(key, value);
        hxClass* object = T::Type.create();
        object->CallSpawn();
        return static_cast<T*>(object);
    }
    // Steps the clock by 100 ms and services events after each step, without calling FrameUpdate()
    // itself. It stops at the first step at or past the given time: from 2001, a target of 5900
    // ends at 5901. If the time is already reached, nothing runs.
    void RunUntil(int time) {
        while (gameLocal.gameTime < time) {
            gameLocal.gameTime += 100;
            hxEvent::ServiceEvents();
        }
    }
    // Counts the sounds started on the entity's emitter. An entity without an emitter counts as 0,
    // so a barrel that has been silent so far can be compared like the others.
    int Starts(const hxEntity* entity) const {
        const hxRecordingSoundEmitter* emitter = sound.Emitter(1, entity->refSound.emitterHandle);
        return emitter != nullptr ? emitter->starts : 0;
    }
    // Compares pointers only: the entity may be gone.
    static bool Alive(int number, const hxEntity* entity) { return gameLocal.entities[number] == entity; }
};

TEST_F(BarrelTest, ARollingBarrelTakesHalfItsWidthAsRadiusAndIsSentToClients) {
    hxBarrel* barrel = Barrel<hxBarrel>({});
    // Half of the 32-unit width in the default size "32 32 48".
    EXPECT_FLOAT_EQ(barrel->rollRadius, 16.0f);
    EXPECT_EQ(barrel->rollAxisIndex, 2);
    EXPECT_TRUE(barrel->HasFlag(EF_NETWORK_SYNC));
    // Starts non-zero, so the zero vector expected below shows that VisualOffset() really wrote
    // its output.
    hxVec3 origin(1, 1, 1);
    hxMat3 axis;
    EXPECT_TRUE(barrel->VisualOffset(origin, axis));
    EXPECT_EQ(origin, hxVec3(0, 0, 0));
    EXPECT_EQ(axis, hxMat3::IDENTITY);
}

TEST_F(BarrelTest, TheRollStepEndsATimedStageOnItsTime) {
    decls.DefineEntity("stage_dent", {{"end_time", "0.5"}});
    decls.DefineEntity("stage_crushed", {});
    hxBarrel* barrel = Barrel<hxBarrel>({{"health", "20"}, {"nodrop", "1"}, {"def_stage1", "stage_dent"},
                                         {"def_stage2", "stage_crushed"}});
    // The bullet takes 10 of the 20 health, so the barrel survives and enters its first stage at
    // time 1000.
    barrel->ReceiveDamage(nullptr, nullptr, hxVec3(0, 0, 0), "damage_bullet", 1.0f, -1);
    ASSERT_EQ(barrel->stage, 1);
    // An end_time of 0.5 means 500 ms. At exactly 1500 the stage still holds; the next think, at
    // 1516, moves it on to stage 2.
    gameLocal.gameTime += 500;
    barrel->FrameUpdate();
    EXPECT_EQ(barrel->stage, 1);
    gameLocal.gameTime += 16;
    barrel->FrameUpdate();
    EXPECT_EQ(barrel->stage, 2);
}

TEST_F(BarrelTest, ActivationWithoutBurnExplodesAtOnceAndOnlyOnce) {
    hxExplodingBarrel* barrel = Barrel<hxExplodingBarrel>({{"snd_explode", "clank"}});
    EXPECT_EQ(barrel->health, 5);
    EXPECT_TRUE(barrel->HasFlag(EF_TAKEDAMAGE));
    // With no burn key the whole change happens inside this event: state, blast end, hiding,
    // contents and sound are checked with no time passing. The cast gives the null activator its
    // entity pointer type.
    barrel->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_EQ(barrel->explodeState, BARREL_BLOWING_UP);
    EXPECT_EQ(barrel->blastEndTime, 2000);
    EXPECT_TRUE(barrel->IsConcealed());
    EXPECT_EQ(barrel->physics->ContentsOf(-1), 0);
    EXPECT_EQ(Starts(barrel), 1);
    // A second activation during the blast must not start it again, so the sound count stays at 1.
    barrel->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_EQ(Starts(barrel), 1);
    // The blast time ends on the first think after it.
    gameLocal.gameTime = 2000;
    barrel->FrameUpdate();
    EXPECT_EQ(barrel->explodeState, BARREL_BLOWING_UP);
    gameLocal.gameTime = 2001;
    barrel->FrameUpdate();
    EXPECT_EQ(barrel->explodeState, BARREL_BLOWN_UP);
    // Without "respawn" it is gone five seconds after the explosion.
    const int number = barrel->entityNumber;
    // The explosion was at 1000, so removal is due at 6000. The clock stands at 2001 and steps to
    // 5901, then to 6101, one stop on each side of that moment.
    RunUntil(5900);
    EXPECT_TRUE(Alive(number, barrel));
    RunUntil(6100);
    EXPECT_FALSE(Alive(number, barrel));
}

TEST_F(BarrelTest, SplashSkipsTheFuseButDirectDamageBurnsItFirst) {
    const struct {
        const char* name;
        const char* damage;
        bool bound;
        int burningAt;      // state 100 ms after the damage
        int explodedBy;     // time by which it has blown up
    } cases[] = {
        {"splash explodes 400 ms later", "damage_explosion", false, BARREL_INTACT, 1400},
        {"a bullet lights the fuse for 3 s", "damage_bullet", false, BARREL_BURNING, 4000},
    };
    // Each row gives absolute times, so the clock goes back to 1000 for each: 1000 + 400 is 1400
    // for splash, 1000 + 3000 is 4000 for the fuse.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gameLocal.gameTime = 1000;
        hxExplodingBarrel* barrel = Barrel<hxExplodingBarrel>({{"burn", "3"}, {"health", "1"}});
        barrel->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), c.damage, 1.0f, -1);
        RunUntil(1100);
        EXPECT_EQ(barrel->explodeState, c.burningAt);
        RunUntil(c.explodedBy - 100);
        // Checked as "not yet blowing up" because the rows differ here: the splashed barrel is
        // still intact and the other is burning. Together with the next check this pins the blast
        // to the last 100 ms.
        EXPECT_NE(barrel->explodeState, BARREL_BLOWING_UP);
        RunUntil(c.explodedBy);
        EXPECT_EQ(barrel->explodeState, BARREL_BLOWING_UP);
        // Deleted before the clock goes back, so this barrel does not live on into the next case.
        delete barrel;
    }
    // A bound barrel takes splash as ordinary damage: health 1 under 50 kills it, and with no
    // fuse it blows up at once.
    hxExplodingBarrel* master = Barrel<hxExplodingBarrel>({});
    hxExplodingBarrel* bound = Barrel<hxExplodingBarrel>({{"health", "1"}});
    // Being bound is what changes the outcome: the same splash on the loose barrel of the first
    // row waits 400 ms.
    bound->AttachTo(master, false);
    bound->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_explosion", 1.0f, -1);
    EXPECT_EQ(bound->explodeState, BARREL_BLOWING_UP);
    // An unknown definition is a game error and the damage is dropped.
    TestCommon().editorActive = true;
    // With editorActive set, the error lands in TestCommon().warnings and ReceiveDamage() returns,
    // so the untouched health can be checked. The flag is cleared again below.
    hxExplodingBarrel* other = Barrel<hxExplodingBarrel>({});
    other->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_none", 1.0f, -1);
    EXPECT_EQ(other->health, 5);
    EXPECT_FALSE(TestCommon().warnings.empty());
    TestCommon().editorActive = false;
}

TEST_F(BarrelTest, ARespawningBarrelStandsAtItsSpawnPoseAgainWithItsHealth) {
    hxExplodingBarrel* barrel = Barrel<hxExplodingBarrel>({{"respawn", "10"}, {"health", "7"}, {"origin", "64 0 16"}});
    // Health and position are moved off their spawn values, so finding 7 and "64 0 16" again later
    // can come only from the respawn.
    barrel->health = 2;
    barrel->body.PlaceOrigin(hxVec3(300, 300, 0), -1);
    barrel->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    ASSERT_EQ(barrel->explodeState, BARREL_BLOWING_UP);
    // Ten seconds after the blast at 1000 is 11000; one step earlier the barrel is still hidden.
    // It also outlives 6000, when a barrel without "respawn" is removed.
    RunUntil(10900);
    EXPECT_TRUE(barrel->IsConcealed());
    RunUntil(11000);
    ASSERT_TRUE(Alive(barrel->entityNumber, barrel));
    EXPECT_EQ(barrel->explodeState, BARREL_INTACT);
    EXPECT_FALSE(barrel->IsConcealed());
    EXPECT_EQ(barrel->health, 7);
    EXPECT_EQ(barrel->body.OriginOf(0), hxVec3(64, 0, 16));
    // The blast set the contents to 0, so the respawn has to make the barrel solid again.
    EXPECT_EQ(barrel->physics->ContentsOf(-1), CONTENTS_SOLID);
    EXPECT_TRUE(barrel->body.DropToFloorRequested());
}

TEST_F(BarrelTest, SnapshotsCarryHiddenAndStateAndAChangeToBlowingUpPlaysTheBlastEvenOnTheFirst) {
    hxExplodingBarrel* server = Barrel<hxExplodingBarrel>({});
    hxExplodingBarrel* client = Barrel<hxExplodingBarrel>({{"snd_explode", "clank"}});
    uint8_t baseBytes[512];
    uint8_t deltaBytes[512];
    // Packs the server barrel and unpacks the result into the given one. The writer gets no old
    // base, so the record does not depend on an earlier snapshot. BeginReading() must come between
    // packing and unpacking, to turn the written message into a readable one.
    auto RoundTrip = [&](hxExplodingBarrel* to) {
        hxBitMsg newBase, delta;
        newBase.Init(baseBytes, sizeof(baseBytes));
        newBase.BeginWriting();
        delta.Init(deltaBytes, sizeof(deltaBytes));
        delta.BeginWriting();
        hxDeltaBitMsg writer;
        writer.Init(nullptr, &newBase, &delta, nullptr);
        server->PackSnapshot(writer);
        delta.BeginReading();
        hxDeltaBitMsg reader;
        reader.Init(nullptr, nullptr, nullptr, &delta);
        to->UnpackSnapshot(reader);
    };
    // The first snapshot a client reads may already show the blast: it plays it all the same.
    const struct {
        const char* name;
        bool hidden;
        int32_t state;
        int blasts;
    } cases[] = {
        {"blowing up", true, BARREL_BLOWING_UP, 1},
        {"blowing up, unchanged", true, BARREL_BLOWING_UP, 0},
        {"intact", false, BARREL_INTACT, 0},
        {"burning", false, BARREL_BURNING, 0},
        {"blown up", true, BARREL_BLOWN_UP, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order of the rows matters: "unchanged" relies on the state left by the row before
        // it, while the others start from intact. That shows the blast belongs to the change to
        // BARREL_BLOWING_UP, not to the state itself. The std::string makes this a comparison of
        // text, not of pointers.
        if (std::string(c.name) != "blowing up, unchanged") client->explodeState = BARREL_INTACT;
        // The emitter's count grows across the rows, so each row looks at the difference.
        const int before = Starts(client);
        server->explodeState = c.state;
        server->SetFlag(EF_HIDDEN, c.hidden);
        RoundTrip(client);
        EXPECT_EQ(client->explodeState, c.state);
        EXPECT_EQ(client->IsConcealed(), c.hidden);
        EXPECT_EQ(Starts(client) - before, c.blasts);
    }
}

}  // namespace
