// The spawner: its keys, the passes that waves, "max_active", "count" and "delay" shape, the
// spawn points and their own definitions, the script events and a save that keeps its handles.
#include "matchmod/mapents/Spawner.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <string>
#include <vector>

namespace {

// Fixture that builds spawners and their points from keys and finds the results by classname.
// Passes are driven by hand: a test moves gameTime and calls FrameUpdate, so the timing checks are
// exact to the millisecond.
class SpawnerTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        // The clock must not start at 0, because a nextPassTime of 0 means switched off.
        // Activation sets it to the present time, and at time 0 the two states would look alike.
        gameLocal.gameTime = 1000;
        // Both definitions share the "test_spawn_" prefix, by which Spawned() tells the spawner's
        // products from points and other entities.
        decls.DefineEntity("test_spawn_a", {{"spawnclass", "hxStaticEntity"}});
        decls.DefineEntity("test_spawn_b", {{"spawnclass", "hxStaticEntity"}});
    }
    // The "target_null" classname is what makes the entity count as a spawn point. A target
    // without it is passed over, as the test with "not_a_point" shows.
    hxStaticEntity* Point(const char* name, std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        gameLocal.spawnArgs.Set("classname", "target_null");
        gameLocal.spawnArgs.Set("name", name);
        return Spawn<hxStaticEntity>(pairs);
    }
    // A spawner over the points it targets (a running game resolves targets at spawn).
    wzSpawner* Spawner(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        // Set before the caller's pairs are applied, so a test can still give another name, as
        // "typeless" and "once" do. Points have to exist before this call for their names to
        // resolve.
        gameLocal.spawnArgs.Set("name", "spawner");
        return Spawn<wzSpawner>(pairs);
    }
    // The entities spawned from the test definitions so far.
    static std::vector<hxEntity*> Spawned() {
        // The result is a snapshot of raw pointers, so tests call this again after a spawn or
        // delete instead of keeping an old list.
        std::vector<hxEntity*> out;
        for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
            const hxStr classname = e->spawnArgs.GetString("classname", "");
            // The limit of 11 is the length of "test_spawn_", so only the prefix is compared and
            // both definitions match.
            if (classname.CompareNoCaseLimited("test_spawn_", 11) == 0) out.push_back(e);
        }
        return out;
    }
    static bool Warned(const std::string& text) {
        // Searches the warnings recorded so far for a part of the text, so the match does not
        // depend on what surrounds it.
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

TEST_F(SpawnerTest, KeysAreReadAsTheMapGivesThem) {
    // The expected values show the limits: 10 waves with 3 active at most become 3 waves, a delay
    // of 2.5 s becomes 2500 ms, and 1e30 s stops at INT32_MAX instead of overflowing. A count of
    // -7 becomes -1, the value a spawner without the key has, while 0 stays 0.
    struct Case {
        std::vector<std::pair<const char*, const char*>> keys;
        int maxActive, waves, spawnLimit, delay;
        bool skipVisible;
    } cases[] = {
        {{}, 4, 1, -1, 2000, true},
        {{{"delay", "2.5"}}, 4, 1, -1, 2500, true},
        // Scaled as a float: 0.0025 and 0.0105 fall just under a half millisecond in double.
        {{{"delay", "0.0025"}}, 4, 1, -1, 3, true},
        {{{"delay", "0.0105"}}, 4, 1, -1, 11, true},
        {{{"waves", "10"}, {"max_active", "3"}}, 3, 3, -1, 2000, true},
        {{{"waves", "0"}, {"count", "0"}, {"skipvisible", "0"}}, 4, 0, 0, 2000, false},
        // Negative counts from a map are none, never a loop that runs backwards.
        {{{"waves", "-3"}, {"max_active", "-2"}, {"count", "-7"}}, 0, 0, -1, 2000, true},
        {{{"max_team_test", "2"}}, 2, 1, -1, 2000, true},
        {{{"delay", "1e30"}}, 4, 1, -1, INT32_MAX, true},
    };
    for (const Case& c : cases) {
        // The keys go straight into the game's spawn arguments because the helper takes an
        // initializer list, which cannot be made from a vector at run time.
        for (const auto& [k, v] : c.keys) gameLocal.spawnArgs.Set(k, v);
        wzSpawner* spawner = Spawner({});
        ASSERT_NE(spawner, nullptr);
        EXPECT_EQ(spawner->maxActive, c.maxActive);
        EXPECT_EQ(spawner->waves, c.waves);
        EXPECT_EQ(spawner->spawnLimit, c.spawnLimit);
        EXPECT_EQ(spawner->spawnDelay, c.delay);
        EXPECT_EQ(spawner->skipVisible, c.skipVisible);
        EXPECT_EQ(spawner->nextPassTime, 0.0f) << "starts switched off";
        delete spawner;
    }
    // The old key is still obeyed, as its case expects 2 active at most, but the map's author is
    // told of the new name.
    EXPECT_TRUE(Warned("spawner 'spawner' using outdated 'max_team_test', please change to 'max_active'"));
}

TEST_F(SpawnerTest, ThreeInWavesOfTwoThenUsedUp) {
    // The script counts its calls instead of setting a flag, so the value 1 checked later proves
    // that it ran exactly once.
    ASSERT_TRUE(gameLocal.program.CompileText("spawner", "float usedUp;\nvoid used_up(entity e) { usedUp = usedUp + 1; }\n", false));
    Point("p1");
    // With a count of 3 and waves of 2, the first pass makes two entities and the second only one,
    // since the count cuts that wave short.
    wzSpawner* spawner = Spawner({{"target", "p1"}, {"def_spawn", "test_spawn_a"}, {"count", "3"}, {"waves", "2"},
                                  {"max_active", "4"}, {"script_used_up", "used_up"}});
    ASSERT_NE(spawner, nullptr);
    ASSERT_EQ(spawner->NumSpawnPoints(), 1);
    spawner->HandleActivate(nullptr);
    // The first pass is due at once, with no initial delay, but it waits for the next FrameUpdate.
    EXPECT_EQ(spawner->nextPassTime, static_cast<float>(gameLocal.gameTime));
    spawner->FrameUpdate();
    EXPECT_EQ(Spawned().size(), 2u);
    EXPECT_EQ(spawner->spawnedCount, 2);
    EXPECT_EQ(spawner->nextPassTime, static_cast<float>(gameLocal.gameTime + 2000));
    // One millisecond short of the 2000 ms default delay. The single millisecond added further
    // down makes the pass due, so the bound is inclusive.
    gameLocal.gameTime += 1999;
    spawner->FrameUpdate();
    EXPECT_EQ(Spawned().size(), 2u) << "before the delay";
    EXPECT_FALSE(spawner->EventIsPosted(&EV_Remove));
    gameLocal.gameTime += 1;
    spawner->FrameUpdate();
    EXPECT_EQ(Spawned().size(), 3u);
    EXPECT_EQ(Float("usedUp"), 1.0f);
    // Removal is posted and not carried out at once, so the spawner can still be read here.
    EXPECT_TRUE(spawner->EventIsPosted(&EV_Remove));
    // Each spawn carries where it stands and what the spawner says of enemies.
    for (hxEntity* e : Spawned()) {
        EXPECT_STREQ(e->spawnArgs.GetString("forceEnemy"), "1");
        EXPECT_STREQ(e->spawnArgs.GetString("faceEnemy"), "0");
    }
}

TEST_F(SpawnerTest, CountZeroNeverSpawnsAndIsNeverUsedUp) {
    Point("p1");
    // A limit of 0 is not the same as the default of -1: nothing may spawn, yet the spawner stays
    // and is not reported as used up.
    wzSpawner* spawner = Spawner({{"target", "p1"}, {"def_spawn", "test_spawn_a"}, {"count", "0"}});
    spawner->HandleActivate(nullptr);
    // Steps of 5000 ms exceed the 2000 ms delay, so a pass is due at each update and time cannot
    // be the reason that nothing appears.
    for (int i = 0; i < 3; i++, gameLocal.gameTime += 5000) spawner->FrameUpdate();
    EXPECT_TRUE(Spawned().empty());
    EXPECT_FALSE(spawner->EventIsPosted(&EV_Remove));
}

TEST_F(SpawnerTest, WavesZeroSpawnsNothingButRestartsTheDelay) {
    Point("p1");
    // An empty wave still counts as a completed pass and moves the next one on by 2000 ms, unlike
    // a full active list, which leaves the time alone.
    wzSpawner* spawner = Spawner({{"target", "p1"}, {"def_spawn", "test_spawn_a"}, {"waves", "0"}});
    spawner->HandleActivate(nullptr);
    spawner->FrameUpdate();
    EXPECT_TRUE(Spawned().empty());
    EXPECT_EQ(spawner->nextPassTime, static_cast<float>(gameLocal.gameTime + 2000));
}

TEST_F(SpawnerTest, AFullActiveListTriesEveryFrameAndADeathRestartsTheDelay) {
    Point("p1");
    wzSpawner* spawner = Spawner({{"target", "p1"}, {"def_spawn", "test_spawn_a"}, {"max_active", "1"}});
    spawner->HandleActivate(nullptr);
    spawner->FrameUpdate();
    ASSERT_EQ(Spawned().size(), 1u);
    // Static entities do not register themselves; the AI's activation does this.
    spawner->AddActiveEntity(Spawned()[0]);
    // The second call is deliberate: a duplicate entry would take up two places under "max_active"
    // and survive a single removal.
    spawner->AddActiveEntity(Spawned()[0]);
    EXPECT_EQ(spawner->activeEntities.Num(), 1) << "added once";
    gameLocal.gameTime += 2000;
    spawner->FrameUpdate();
    EXPECT_EQ(Spawned().size(), 1u);
    // The first pass set this time and the blocked pass leaves it, so the spawner stays due and
    // tries again in each frame until there is room.
    EXPECT_EQ(spawner->nextPassTime, static_cast<float>(gameLocal.gameTime)) << "left in the past";
    gameLocal.gameTime += 16;
    // Room alone does not trigger a spawn: the delay starts over from the moment of removal, 16 ms
    // after the blocked pass.
    spawner->RemoveActiveEntity(Spawned()[0]);
    EXPECT_EQ(spawner->nextPassTime, static_cast<float>(gameLocal.gameTime + 2000));
    // An entity that goes without telling is dropped at the next think, which restarts the delay.
    spawner->AddActiveEntity(Spawned()[0]);
    gameLocal.gameTime += 2000;
    // Deleted without RemoveActiveEntity, so only the stale handle in the list shows the loss. The
    // pass was due at this time, but dropping the handle moves it another 2000 ms on.
    delete Spawned()[0];
    spawner->FrameUpdate();
    EXPECT_EQ(spawner->activeEntities.Num(), 0);
    EXPECT_EQ(spawner->nextPassTime, static_cast<float>(gameLocal.gameTime + 2000));
}

TEST_F(SpawnerTest, APointsOwnDefinitionsWinAndARemovePointIsUsedOnce) {
    // Keys with the "spawn_" prefix reach the new entity without it, so "spawn_health" becomes
    // "health". The point's 9 beats the spawner's 5, while the team, given by the spawner alone,
    // passes through.
    Point("p1", {{"def_spawn", "test_spawn_b"}, {"remove", "1"}, {"spawn_health", "9"}});
    wzSpawner* spawner = Spawner({{"target", "p1"}, {"def_spawn", "test_spawn_a"}, {"spawn_health", "5"},
                                  {"spawn_team", "1"}, {"waves", "4"}});
    // Taken before activation, because the handle stops resolving once the point is gone. The raw
    // pointer may be used only until the events are served below.
    hxEntity* point = spawner->SpawnPoint(0);
    spawner->HandleActivate(nullptr);
    spawner->FrameUpdate();
    const std::vector<hxEntity*> made = Spawned();
    ASSERT_GE(made.size(), 1u);
    for (hxEntity* e : made) {
        EXPECT_STREQ(e->spawnArgs.GetString("classname"), "test_spawn_b");
        EXPECT_STREQ(e->spawnArgs.GetString("health"), "9") << "the point's keys override the spawner's";
        EXPECT_STREQ(e->spawnArgs.GetString("team"), "1");
    }
    EXPECT_TRUE(point->EventIsPosted(&EV_Remove));
    hxEvent::ServiceEvents();
    EXPECT_EQ(spawner->SpawnPoint(0), nullptr) << "the point's handle no longer resolves";
    gameLocal.gameTime += 2000;
    const size_t before = Spawned().size();
    spawner->FrameUpdate();
    EXPECT_EQ(Spawned().size(), before) << "a stale point is skipped";
}

TEST_F(SpawnerTest, SpawnersWithoutPointsOrTypesNeverSpawn) {
    // A plain entity under the targeted name: the spawner finds it but does not take it as a
    // point.
    Thing({{"name", "not_a_point"}});
    wzSpawner* spawner = Spawner({{"target", "not_a_point"}, {"def_spawn", "test_spawn_a"}});
    EXPECT_EQ(spawner->NumSpawnPoints(), 0);
    spawner->HandleActivate(nullptr);
    spawner->FrameUpdate();
    EXPECT_TRUE(Spawned().empty());

    Point("bare");
    gameLocal.spawnArgs.Set("target", "bare");
    wzSpawner* typeless = Spawner({{"name", "typeless"}});
    typeless->HandleActivate(nullptr);
    typeless->FrameUpdate();
    EXPECT_TRUE(Spawned().empty());
    EXPECT_TRUE(Warned("Spawner 'typeless' could not find any valid spawn types for spawn point 'bare'"));
}

TEST_F(SpawnerTest, ASpawnTheGameRefusesCountsNothingAndThePassGoesOn) {
    Point("p1");
    // With a count of 1, a single failed attempt counted as a spawn would use the spawner up. The
    // count must stay 0 and the delay must still restart, so the attempt is repeated later and not
    // in every frame.
    wzSpawner* spawner = Spawner({{"target", "p1"}, {"def_spawn", "no_such_definition"}, {"waves", "3"}, {"count", "1"}});
    spawner->HandleActivate(nullptr);
    spawner->FrameUpdate();
    EXPECT_TRUE(Spawned().empty());
    EXPECT_EQ(spawner->spawnedCount, 0);
    EXPECT_FALSE(spawner->EventIsPosted(&EV_Remove)) << "not used up by failures";
    EXPECT_EQ(spawner->nextPassTime, static_cast<float>(gameLocal.gameTime + 2000));
}

TEST_F(SpawnerTest, ASecondActivateSwitchesOffAndRemovesUnlessToldNot) {
    Point("p1");
    wzSpawner* keep = Spawner({{"target", "p1"}, {"def_spawn", "test_spawn_a"}, {"remove", "0"}});
    keep->HandleActivate(nullptr);
    EXPECT_NE(keep->thinkFlags & TH_THINK, 0u);
    // Switching off clears both the pass time and the think flag. With "remove" set to 0 the
    // entity stays, and the pair of calls that follows shows that the cycle can be repeated.
    keep->HandleActivate(nullptr);
    EXPECT_EQ(keep->nextPassTime, 0.0f);
    EXPECT_EQ(keep->thinkFlags & TH_THINK, 0u);
    EXPECT_FALSE(keep->EventIsPosted(&EV_Remove));
    keep->HandleActivate(nullptr);
    keep->HandleActivate(nullptr);
    EXPECT_FALSE(keep->EventIsPosted(&EV_Remove));

    wzSpawner* once = Spawner({{"name", "once"}, {"target", "p1"}, {"def_spawn", "test_spawn_a"}, {"trigger_only", "1"}});
    // No FrameUpdate follows: the pass runs inside the activation itself, and the spawner never
    // starts thinking.
    once->HandleActivate(nullptr);
    EXPECT_EQ(Spawned().size(), 1u) << "trigger-only runs one pass per activation";
    EXPECT_EQ(once->thinkFlags & TH_THINK, 0u);
}

TEST_F(SpawnerTest, ActiveEntityEventsAnswerNoneOutsideTheList) {
    wzSpawner* spawner = Spawner({});
    hxStaticEntity* a = Thing({{"name", "a"}});
    spawner->AddActiveEntity(a);
    struct Case {
        int index;
        // The extreme values go with the near misses at -1 and 1 to check that the index is tested
        // against both ends of the list before it is used.
        const hxEntity* expected;
    } cases[] = {{-1, nullptr}, {0, a}, {1, nullptr}, {INT32_MAX, nullptr}, {INT32_MIN, nullptr}};
    for (const Case& c : cases) {
        // The return slot is filled with a real entity first, so a null answer proves that the
        // event wrote it and is not left over from an earlier call.
        program().SetReturnedEntity(a);
        spawner->Event_GetActiveEntity(c.index);
        EXPECT_EQ(program().ReturnedEntity(), c.expected) << c.index;
    }
}

TEST_F(SpawnerTest, SaveAndRestoreKeepHandlesAndRebuildTheNames) {
    Point("p1");
    wzSpawner* spawner = Spawner({{"target", "p1"}, {"def_spawn", "test_spawn_a"}, {"def_spawn2", "test_spawn_b"},
                                  {"count", "5"}, {"waves", "2"}});
    hxStaticEntity* a = Thing({{"name", "a"}});
    spawner->AddActiveEntity(a);
    spawner->AddCallback(a, &EV_Activate);
    spawner->HandleActivate(nullptr);
    // Set by hand so that the restored value differs from the 0 a fresh spawner has.
    spawner->spawnedCount = 2;

    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { spawner->Save(&save); });
    gameLocal.spawnArgs.Set("def_spawn", "test_spawn_a");
    gameLocal.spawnArgs.Set("def_spawn2", "test_spawn_b");
    // The copy gets no target, count or waves of its own, so the points and limits checked below
    // have to come from the record.
    wzSpawner* copy = Spawn<wzSpawner>({{"name", "copy"}});
    // Spawning has already filled this list from the keys. Emptying it makes sure that the two
    // names found at the end were rebuilt by Restore.
    copy->spawnDefNames.Clear();
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(copy->spawnedCount, 2);
    EXPECT_EQ(copy->spawnLimit, 5);
    EXPECT_EQ(copy->waves, 2);
    EXPECT_EQ(copy->nextPassTime, spawner->nextPassTime);
    ASSERT_EQ(copy->activeEntities.Num(), 1);
    // The saved entities are still alive in the same game, so a restored handle must resolve to
    // the very same object.
    EXPECT_EQ(copy->activeEntities[0].GetEntity(), a);
    ASSERT_EQ(copy->NumSpawnPoints(), 1);
    EXPECT_EQ(copy->SpawnPoint(0), spawner->SpawnPoint(0));
    ASSERT_EQ(copy->callbacks.Num(), 1);
    EXPECT_EQ(copy->callbacks[0].entity.GetEntity(), a);
    // The callback's event is held by name, so it is compared as text with the event's own name.
    EXPECT_STREQ(copy->callbacks[0].eventName.Text(), EV_Activate.GetName());
    ASSERT_EQ(copy->spawnDefNames.Num(), 2);
    EXPECT_STREQ(copy->spawnDefNames[1].Text(), "test_spawn_b");
}

}  // namespace
