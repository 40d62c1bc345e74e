// The harvester dispersal: it never turns and takes no push, sprays only at an enemy in view it
// has not seen, repeats spray, vent and two target triggers until it sees it, and its save.
#include "matchmod/monster/MonsterHarvesterDispersal.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

namespace {

// The fixture builds a dispersal and hands it an enemy, and the tests then play the part of the
// scheduler. They call State_SprayScream with a stage number, move gameLocal.gameTime on so that
// the anim just started is over, and feed the stage that comes back into the next call. EnemyOf()
// writes the enemy, sight and range fields by hand, so it needs the monster from Dispersal()
// first. Clock, random numbers and spawn keys live in the shared gameLocal, so the order of calls
// within a test decides what a later stage sees.
class MonsterHarvesterDispersalTest : public MonsterFixture {
protected:
    // The action key goes into gameLocal.spawnArgs before Monster() spawns from it; set afterwards
    // it would come too late for the spawn. The result can be null, so each test asserts on it
    // before use.
    wzMonsterHarvesterDispersal* Dispersal(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        gameLocal.spawnArgs.Set("action_sprayScream", "1");
        return Monster<wzMonsterHarvesterDispersal>(pairs);
    }
    // Leaves seenEnemyDirectly alone, as the tests set it themselves. Gives null, with the
    // dispersal's enemy untouched, if the target cannot be made.
    hxAI* EnemyOf(wzMonsterHarvesterDispersal* dispersal) {
        hxAI* target = Monster<hxAI>({{"name", "target"}});
        if (target == nullptr) return nullptr;
        target->physics->PlaceOrigin(hxVec3(300, 0, 0));
        target->health = 100;
        dispersal->enemy.ent.Set(target);
        dispersal->enemy.fl.inFov = true;
        dispersal->combat.maxLostVisTime = 1000;
        // Matches the 300 units of the placement above and stays under the 1000 of attackRange.y,
        // so distance is no reason to hold back the spray.
        dispersal->enemy.range = 300.0f;
        dispersal->combat.attackRange.y = 1000.0f;
        return target;
    }
};

TEST_F(MonsterHarvesterDispersalTest, ItNeverTurnsTakesNoPushAndFightsOnlyAsATurret) {
    wzMonsterHarvesterDispersal* dispersal = Dispersal();
    ASSERT_NE(dispersal, nullptr);
    // These three values all speak for turning, so the refusal below has to come from the
    // dispersal itself and not from an idle move state.
    dispersal->move.turnRate = 360.0f;
    dispersal->move.animTurnAngle = 90.0f;
    dispersal->move.fl.moving = true;
    EXPECT_FALSE(dispersal->CanTurnNow());
    EXPECT_TRUE(dispersal->AbsorbsImpulseFrom(nullptr, 0));
    // -1 has every bit set, so the result shows the whole mask: the turret bit and nothing else.
    // The next check shows that the turret bit is not added when the caller did not offer it.
    EXPECT_EQ(dispersal->FilterTacticalFlags(-1), 1 << AITACTICAL_TURRET);
    EXPECT_EQ(dispersal->FilterTacticalFlags(1 << AITACTICAL_RANGED), 0);
}

TEST_F(MonsterHarvesterDispersalTest, TheSprayScreamIsForAnEnemyInViewThatItHasNotSeen) {
    wzMonsterHarvesterDispersal* dispersal = Dispersal();
    ASSERT_NE(dispersal, nullptr);
    hxAI* target = EnemyOf(dispersal);
    // Each row sets one sight state. The third sits right on the limit: 1000 since the last sight
    // against a maxLostVisTime of 1000 already counts as lost, while 10 in the second row does
    // not.
    const struct {
        const char* what;
        bool inFov;
        bool seenDirectly;
        int sinceVisible;
        bool spray;
    } cases[] = {
        {"never seen directly", true, false, 0, true},
        {"seen a moment ago", true, true, 10, false},
        {"lost longer than the lost-sight time", true, true, 1000, true},
        {"outside the view", false, false, 0, false},
    };
    wzAICombatAction unused;
    for (const auto& c : cases) {
        dispersal->enemy.fl.inFov = c.inFov;
        dispersal->combat.fl.seenEnemyDirectly = c.seenDirectly;
        dispersal->enemy.lastVisibleTime = c.seenDirectly ? gameLocal.gameTime - c.sinceVisible : 0;
        EXPECT_EQ(dispersal->CheckSprayScream(unused, -1), c.spray) << c.what;
    }
    // Through the action choice.
    dispersal->enemy.fl.inFov = true;
    // The last row left the enemy out of view; with both flags set this is the first row's case
    // again, now reached through CheckCombatActions, which must queue the state on the torso
    // thread.
    dispersal->combat.fl.seenEnemyDirectly = false;
    EXPECT_TRUE(dispersal->CheckCombatActions());
    EXPECT_EQ(FirstState(dispersal->animChannels.torso.thread), "State_SprayScream");
    // View and sight flags still allow the spray here, so the missing enemy alone makes the check
    // fail.
    dispersal->enemy.ent.Set(nullptr);
    EXPECT_FALSE(dispersal->CheckSprayScream(unused, -1));
    (void)target;
}

// Stage 0 aims the look and plays the start anim, stage 1 plays a spray loop, and stage 2 either
// asks for stage 1 again or goes on to 3. Stage 4 fires the targets and plays the vent, stage 5
// fires them again and returns to stage 0. Two cycles show that the second round starts as cleanly
// as the first.
TEST_F(MonsterHarvesterDispersalTest, TheCycleRepeatsWithTwoTriggersUntilTheEnemyIsSeen) {
    wzMonsterHarvesterDispersal* dispersal = Dispersal();
    ASSERT_NE(dispersal, nullptr);
    hxAI* target = EnemyOf(dispersal);
    hxAI* relay = Monster<hxAI>({{"name", "relay"}});
    ASSERT_NE(relay, nullptr);
    dispersal->AppendTarget(relay);
    // The fixed seed makes the number of loops repeatable, while the checks below hold for any
    // number from one to three.
    gameLocal.random.SetSeed(7);
    for (int cycle = 0; cycle < 2; cycle++) {
        EXPECT_EQ(dispersal->State_SprayScream(Stage(0)), SRESULT_STAGE(1));
        EXPECT_EQ(dispersal->lookTarget.GetEntity(), target);
        EXPECT_EQ(Playing(dispersal, ANIMCHANNEL_TORSO), Anim(dispersal, "fire_forward_spray_start"));
        gameLocal.gameTime += 2000;
        EXPECT_EQ(dispersal->State_SprayScream(Stage(1)), SRESULT_STAGE(2));
        int stage = 2;
        // Starts at one because the stage 1 call above already played a loop. With two loops the
        // stages run 2, 1, 2, 3 and the count ends at 2.
        int loops = 1;
        while (stage != 3) {
            gameLocal.gameTime += 2000;
            const int result = dispersal->State_SprayScream(Stage(stage));
            if (result == SRESULT_STAGE(1)) {
                gameLocal.gameTime += 2000;
                EXPECT_EQ(dispersal->State_SprayScream(Stage(1)), SRESULT_STAGE(2));
                loops++;
            } else {
                // A fatal assertion leaves the test, so an unexpected result such as a wait cannot
                // keep the while loop spinning on the same stage.
                ASSERT_EQ(result, SRESULT_STAGE(3));
                stage = 3;
            }
        }
        EXPECT_LE(loops, 3) << "one to three loops";
        gameLocal.gameTime += 2000;
        EXPECT_EQ(dispersal->State_SprayScream(Stage(3)), SRESULT_STAGE(4));
        // Cleared before each of the two trigger stages; otherwise the flag left by the first
        // would hide a second trigger that never came.
        relay->aifl.activated = false;
        EXPECT_EQ(dispersal->State_SprayScream(Stage(4)), SRESULT_STAGE(5));
        EXPECT_TRUE(relay->aifl.activated) << "the first trigger";
        EXPECT_EQ(Playing(dispersal, ANIMCHANNEL_TORSO), Anim(dispersal, "dispersal_vent"));
        relay->aifl.activated = false;
        gameLocal.gameTime += 2000;
        EXPECT_EQ(dispersal->State_SprayScream(Stage(5)), SRESULT_STAGE(0)) << "round again";
        EXPECT_TRUE(relay->aifl.activated) << "the second trigger";
    }
    // An enemy out of view plays no further loop.
    dispersal->State_SprayScream(Stage(0));
    gameLocal.gameTime += 2000;
    dispersal->State_SprayScream(Stage(1));
    dispersal->enemy.fl.inFov = false;
    gameLocal.gameTime += 2000;
    EXPECT_EQ(dispersal->State_SprayScream(Stage(2)), SRESULT_STAGE(3));
    // Seen again: back to idle.
    dispersal->combat.fl.seenEnemyDirectly = true;
    // Zero time since the last sight is within the limit of 1000. The enemy is still out of the
    // field of view, so it is the sighting that ends the cycle. Stage 2 can be entered again
    // because the stage is just an argument.
    dispersal->enemy.lastVisibleTime = gameLocal.gameTime;
    EXPECT_EQ(dispersal->State_SprayScream(Stage(2)), SRESULT_DONE);
    EXPECT_EQ(FirstState(dispersal->animChannels.torso.thread), "Torso_Idle");
}

// The copy is spawned with other shot keys than the saved monster, 3 and 6 against 2 and 5. Ending
// with 3 and 6 shows that the limits come from the copy's own keys, while the three counters come
// out of the saved bytes.
TEST_F(MonsterHarvesterDispersalTest, SaveAndRestoreKeepTheCountsAndRereadTheShotKeys) {
    wzMonsterHarvesterDispersal* dispersal = Dispersal({{"minShots", "2"}, {"maxShots", "5"}});
    ASSERT_NE(dispersal, nullptr);
    dispersal->nextTurnTime = 5;
    dispersal->sprayLoops = 2;
    dispersal->shots = 4;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { dispersal->Save(&save); });
    wzMonsterHarvesterDispersal* copy = Dispersal({{"name", "copy"}, {"minShots", "3"}, {"maxShots", "6"}});
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(copy->nextTurnTime, 5);
    EXPECT_EQ(copy->sprayLoops, 2);
    EXPECT_EQ(copy->shots, 4);
    EXPECT_EQ(copy->minShots, 3);
    EXPECT_EQ(copy->maxShots, 6);
}

}  // namespace
