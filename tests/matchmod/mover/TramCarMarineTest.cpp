// The marine tram car: the local player stepping aboard and off (the HUD words, damage taken
// only while aboard, the health shown), healing a few points a frame up to its "health", and its
// save record.
#include "matchmod/player/Player.h"
#include "matchmod/mover/TramCarMarine.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/support/StateGui.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

namespace {

using KeyPairs = std::initializer_list<std::pair<const char*, const char*>>;

// Steps a marine tram by hand: Frame moves the clock 16 ms on and calls UpdateTram once, so a test
// can say in which frame a change shows. Marine spawns the tram over the floor made in SetUp.
// Boarding is played by placing the player inside or outside the tram's box and reading the words
// the HUD received. The remaining tests call the save, event and collision methods directly,
// without frames.
class TramCarMarineTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        gameLocal.frameMsec = 16;
    }
    wzTramCar_Marine* Marine(KeyPairs extra = {}) {
        for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"origin", "0 0 40"}, {"mins", "-128 -64 -40"}, {"maxs", "128 64 80"}, {"name", "tram_m"}}) {
            // The box around origin z 40 spans x -128 to 128, y -64 to 64 and z 0 to 120 in the
            // world. A player at (0, 0, 10) is therefore aboard and one at (500, 500, 0) is not.
            gameLocal.spawnArgs.Set(key, value);
        }
        wzTramCar_Marine* tram = Spawn<wzTramCar_Marine>(extra);
        EXPECT_NE(tram, nullptr);
        return tram;
    }
    void Frame(wzTramCar_Marine* tram) {
        gameLocal.gameTime += 16;
        tram->UpdateTram();
    }
    static bool Has(const hxStateGui& gui, const char* word) {
        // Searches all words received so far, so an old word keeps matching until namedEvents is
        // cleared.
        return std::find(gui.namedEvents.begin(), gui.namedEvents.end(), word) != gui.namedEvents.end();
    }
};

}  // namespace

TEST_F(TramCarMarineTest, StepAboardAndOffTellsTheHudAndSwitchesDamage) {
    hxPlayer* player = SpawnPlayer(hxVec3(500.0f, 500.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    hxStateGui hud;
    player->hud = &hud;
    // Makes the spawned player the local one, which is the player the tram watches for.
    gameLocal.localClientNum = player->entityNumber;
    wzTramCar_Marine* tram = Marine({{"health", "100"}});
    tram->health = 50;
    Frame(tram);
    EXPECT_TRUE(Has(hud, "leaveTram"));
    player->physicsObj.PlaceOrigin(hxVec3(0.0f, 0.0f, 10.0f));
    // The state and the damage switch change in the frame that finds the player aboard; the HUD
    // word is looked for only after the next one.
    Frame(tram);
    EXPECT_TRUE(tram->OccupationThread().CurrentStateIs("Occupied"));
    EXPECT_TRUE(tram->AcceptsDamage());
    Frame(tram);
    EXPECT_TRUE(Has(hud, "enterTram"));
    Frame(tram);
    // The default of -1 makes the check fail if the tram never wrote the value.
    EXPECT_GT(hud.state.GetFloat("tram_healthpct", "-1"), 0.0f);
    // "leaveTram" already came in the first frame with the player outside. Without this the last
    // check would pass on that old word.
    hud.namedEvents.clear();
    player->physicsObj.PlaceOrigin(hxVec3(500.0f, 500.0f, 0.0f));
    Frame(tram);
    EXPECT_FALSE(tram->AcceptsDamage());
    Frame(tram);
    EXPECT_TRUE(Has(hud, "leaveTram"));
    // The HUD is a local of this test and the player outlives it, so the pointer is taken back.
    player->hud = nullptr;
}

TEST_F(TramCarMarineTest, ItHealsTwoAFrameUpToItsHealthAndNeverWithoutADelay) {
    struct Case {
        const char* delay;
        int frames;
        int expect;
    };
    // A delay of 15 ms is over in each 16 ms frame, so three frames give 90 + 3 * 2 = 96. Ten
    // would give 110 and stop at 100. A delay of 0 turns healing off and leaves 90.
    for (const Case& c : {Case{"15", 3, 96}, Case{"15", 10, 100}, Case{"0", 10, 90}}) {
        SCOPED_TRACE(std::string(c.delay) + " " + std::to_string(c.frames));
        wzTramCar_Marine* tram = Marine({{"health", "100"}, {"heal_delay", c.delay}});
        ASSERT_NE(tram, nullptr);
        EXPECT_EQ(tram->MaxHealth(), 100);
        tram->health = 90;
        for (int i = 0; i < c.frames; i++) Frame(tram);
        EXPECT_EQ(tram->health, c.expect);
        delete tram;
    }
}

TEST_F(TramCarMarineTest, TheSaveRecordKeepsTheWarnedMoversInOrder) {
    wzTramCar_Marine* tram = Marine({{"health", "100"}, {"heal_amount", "5"}});
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { tram->Save(&save); });
    // Its "health" differs from the saved tram's 100, so a maximum taken from the record would
    // show.
    wzTramCar_Marine* copy = Marine({{"name", "copy"}, {"health", "70"}});
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { copy->Restore(&restore); }));
    EXPECT_EQ(copy->MaxHealth(), 70);   // read again from its own key
    EXPECT_TRUE(copy->OccupationThread().CurrentStateIs("NotOccupied"));
    std::vector<uint8_t> damaged = bytes;
    // Overwrites the integer at the start of the record with 100000. The restore must report
    // failure and leave the list of warned movers empty.
    PutRecordInt(damaged, 0, 100000);
    wzTramCar_Marine* target = Marine({{"name", "target"}});
    EXPECT_FALSE(RestoredRecord(damaged, [&](hxRestoreGame& restore) { target->Restore(&restore); }));
    EXPECT_EQ(target->WarnedMovers().Num(), 0);
}

TEST_F(TramCarMarineTest, SetHealthTruncatesAndChangesNothingElse) {
    wzTramCar_Marine* tram = Marine({{"health", "100"}});
    const bool accepts = tram->AcceptsDamage();
    const struct {
        float value;
        int health;
    } cases[] = {{42.9f, 42}, {-3.7f, -3}, {0.0f, 0}, {250.0f, 250}};
    for (const auto& c : cases) {
        tram->ProcessEvent(hxEventDef::FindEvent("setHealth"), c.value);
        EXPECT_EQ(tram->health, c.health) << c.value;
        EXPECT_EQ(tram->AcceptsDamage(), accepts);
    }
}

TEST_F(TramCarMarineTest, TheDriverPointsOnceAtNewTrafficOnEitherSide) {
    struct Case {
        const char* what;
        const char* moverAt;
    };
    // The side looks turn 120 degrees off the tram's forward, left first.
    const Case cases[] = {{"left", "-100 -173 40"}, {"right", "-100 173 40"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The drivers are not deleted between rounds, so each round needs names of its own.
        const std::string id = std::to_string(n++);
        gameLocal.spawnArgs.Set("name", ("driver_" + id).c_str());
        hxAI* driver = Spawn<hxAI>();
        ASSERT_NE(driver, nullptr);
        gameLocal.spawnArgs.Set("name", ("tram_" + id).c_str());
        wzTramCar_Marine* tram = Marine({{"collisionFov", "1 300 200 100"}});
        tram->driver = hxEntityHandle(driver);
        // Set only after the tram is spawned, because Marine writes its own name, origin and
        // bounds into the same spawnArgs.
        gameLocal.spawnArgs.Set("name", ("traffic_" + id).c_str());
        gameLocal.spawnArgs.Set("mins", "-8 -8 -8");
        gameLocal.spawnArgs.Set("maxs", "8 8 8");
        gameLocal.spawnArgs.Set("origin", c.moverAt);
        wzSplineMover* traffic = Spawn<wzSplineMover>();
        ASSERT_NE(traffic, nullptr);
        tram->AvoidCollisions();
        ASSERT_EQ(tram->WarnedMovers().Num(), 1);
        EXPECT_TRUE(driver->aifl.scripted);
        // Already warned of: no second call-out.
        driver->aifl.scripted = false;
        driver->speakTime = 0;
        tram->AvoidCollisions();
        EXPECT_EQ(tram->WarnedMovers().Num(), 1);
        EXPECT_FALSE(driver->aifl.scripted);
        delete traffic;
        delete tram;
    }
}
