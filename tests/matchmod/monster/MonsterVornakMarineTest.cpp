// The Vornak marine: burst sizes, a standing burst that outlasts the enemy's leaving by minShots,
// a moving burst that stops with the run, the spray's first sweep and the evades after pain.
#include "matchmod/monster/MonsterVornakMarine.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

namespace {

using MonsterVornakMarineTest = MonsterFixture;

// With minShots and maxShots both 4 the range holds one value, so all twenty draws must be 4.
// Raising maxShots to 6 on the live marine then widens the range to 4 through 6 without a respawn,
// because ChooseShotCount reads the field at each call.
TEST_F(MonsterVornakMarineTest, EqualShotKeysGiveExactlyThatBurst) {
    wzMonsterVornakMarine* marine = Monster<wzMonsterVornakMarine>({{"minShots", "4"}, {"maxShots", "4"}});
    ASSERT_NE(marine, nullptr);
    for (int i = 0; i < 20; i++) EXPECT_EQ(marine->ChooseShotCount(), 4);
    marine->maxShots = 6;
    for (int i = 0; i < 200; i++) {
        const int shots = marine->ChooseShotCount();
        EXPECT_GE(shots, 4);
        EXPECT_LE(shots, 6) << "the span includes maxShots";
    }
}

TEST_F(MonsterVornakMarineTest, AStandingBurstFiresMinShotsAfterTheEnemyLeavesTheView) {
    wzMonsterVornakMarine* marine = Monster<wzMonsterVornakMarine>({{"minShots", "3"}, {"maxShots", "10"}});
    ASSERT_NE(marine, nullptr);
    int result = marine->State_Torso_RangedAttack(Stage(0));
    EXPECT_EQ(result, SRESULT_STAGE(2)) << "no start anim: straight to the loop";
    // Set after stage 0, so the burst has a known 10 shots to spend whatever that stage chose.
    marine->shots = 10;
    marine->enemy.fl.inFov = false;
    int loops = 0;
    // Feeds each returned stage back in, as the state machine would. The guard ends the test after
    // 50 steps if the state never reports done.
    for (int guard = 0; guard < 50 && result != SRESULT_DONE; guard++) {
        // Undoes SRESULT_STAGE, turning the result back into the plain stage number that Stage
        // takes.
        const int stage = result - SRESULT_STAGE_FIRST;
        if (stage == 2) loops++;
        // Jumps well ahead so that no step is held up by a shot or animation delay.
        gameLocal.gameTime += 2000;
        result = marine->State_Torso_RangedAttack(Stage(stage));
        ASSERT_NE(result, SRESULT_ERROR);
    }
    // With the enemy out of view from the start, the loop still runs minShots times: 3 of the 10
    // shots go, which leaves the 7 checked below.
    EXPECT_EQ(loops, 3);
    EXPECT_EQ(marine->shots, 7) << "ends with shots left";
}

TEST_F(MonsterVornakMarineTest, AMovingBurstStopsWhenTheMarineStopsRunning) {
    wzMonsterVornakMarine* marine = Monster<wzMonsterVornakMarine>({{"minShots", "5"}, {"maxShots", "5"}});
    ASSERT_NE(marine, nullptr);
    marine->move.fl.moving = true;
    marine->move.fl.runAnim = true;
    EXPECT_EQ(marine->State_Torso_MovingRangedAttack(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(marine->State_Torso_MovingRangedAttack(Stage(1)), SRESULT_STAGE(2));
    EXPECT_EQ(marine->State_Torso_MovingRangedAttack(Stage(2)), SRESULT_WAIT) << "before the attack rate";
    gameLocal.gameTime += marine->attackRate;
    // The attack rate has now passed and the marine still runs, so stage 2 goes back for another
    // shot.
    EXPECT_EQ(marine->State_Torso_MovingRangedAttack(Stage(2)), SRESULT_STAGE(1));
    marine->move.fl.runAnim = false;
    // The clock has not moved since the last call. Clearing runAnim alone turns the answer from
    // another shot into the end of the burst.
    EXPECT_EQ(marine->State_Torso_MovingRangedAttack(Stage(2)), SRESULT_DONE);
    // Stage 1 ran once, so one of the five shots is gone; the other four are dropped with the run.
    EXPECT_EQ(marine->shots, 4);
}

TEST_F(MonsterVornakMarineTest, ASprayAtAStandingTargetStartsToTheRight) {
    wzMonsterVornakMarine* marine = Monster<wzMonsterVornakMarine>();
    ASSERT_NE(marine, nullptr);
    EXPECT_FALSE(marine->EnemyDriftsRight()) << "no enemy moves nowhere";
    hxActor* foe = SpawnActor({{"name", "foe"}});
    ASSERT_NE(foe, nullptr);
    marine->enemy.ent.Set(foe);
    EXPECT_EQ(marine->State_Torso_SprayAttack(Stage(0)), SRESULT_STAGE(1));
    EXPECT_TRUE(marine->sprayRight);
    EXPECT_EQ(marine->sprayCount, 0);
}

TEST_F(MonsterVornakMarineTest, AHurtMarineMayEvadeEitherWayFor1500Ms) {
    wzMonsterVornakMarine* marine = Monster<wzMonsterVornakMarine>();
    ASSERT_NE(marine, nullptr);
    wzAICombatAction none;
    EXPECT_FALSE(marine->CheckEvadeLeftAction(none, -1)) << "never hurt";
    marine->pain.lastTakenTime = gameLocal.gameTime;
    // Both ends of the window count: 0 ms and 1500 ms after the pain still allow an evade, while
    // 1501 ms does not.
    for (int dt : {0, 1500}) {
        gameLocal.gameTime = marine->pain.lastTakenTime + dt;
        EXPECT_TRUE(marine->CheckEvadeLeftAction(none, -1)) << dt;
        EXPECT_TRUE(marine->CheckEvadeRightAction(none, -1)) << dt;
    }
    gameLocal.gameTime = marine->pain.lastTakenTime + 1501;
    EXPECT_FALSE(marine->CheckEvadeLeftAction(none, -1));
    EXPECT_FALSE(marine->CheckEvadeRightAction(none, -1));
}

TEST_F(MonsterVornakMarineTest, SaveAndRestoreReadTheBurstKeysAgain) {
    wzMonsterVornakMarine* marine = Monster<wzMonsterVornakMarine>({{"minShots", "2"}, {"maxShots", "7"}});
    ASSERT_NE(marine, nullptr);
    marine->shots = 3;
    marine->shotsFired = 4;
    marine->attackVariant = 2;
    marine->sprayRight = true;
    marine->sprayCount = 2;
    marine->nextShotTime = 999;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { marine->Save(&save); });
    wzMonsterVornakMarine* copy = Monster<wzMonsterVornakMarine>({{"name", "copy"}, {"minShots", "2"}, {"maxShots", "7"}});
    // Spoiled on purpose, so the 7 expected at the end can only have been put back by Restore.
    copy->maxShots = 0;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(copy->shots, 3);
    EXPECT_EQ(copy->shotsFired, 4);
    EXPECT_EQ(copy->attackVariant, 2);
    EXPECT_TRUE(copy->sprayRight);
    EXPECT_EQ(copy->sprayCount, 2);
    EXPECT_EQ(copy->nextShotTime, 999);
    EXPECT_EQ(copy->maxShots, 7);
}

}  // namespace
