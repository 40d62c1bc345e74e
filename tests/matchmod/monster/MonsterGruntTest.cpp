// The grunt: its rage (quarter damage while waiting, the anger, full health and the glow), the
// gun after a melee stall, the leap that enrages and a save that keeps the rage spent.
#include "matchmod/monster/MonsterGrunt.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

namespace {

using MonsterGruntTest = MonsterFixture;

TEST_F(MonsterGruntTest, BelowTheThresholdItTakesAQuarterThenEnragesToFullHealth) {
    wzMonsterGrunt* grunt = Monster<wzMonsterGrunt>({{"health", "150"}, {"health_rageThreshold", "100"},
                                                     {"action_evadeLeft", "1"}, {"action_evadeRight", "1"}});
    ASSERT_NE(grunt, nullptr);
    // The hit starts at 150, above the threshold of 100, so it counts in full even though it ends
    // below it. The health before the hit decides, not the health after it.
    grunt->SubtractHealth(80);
    EXPECT_EQ(grunt->health, 70) << "full damage above the threshold";
    // Now the grunt is below 100 and waiting to enrage, so 10 counts as 2.5 and the 67.5 that
    // remains is cut to 67.
    grunt->SubtractHealth(10);
    EXPECT_EQ(grunt->health, 67) << "truncate(70 - 2.5)";
    // The check only queues the rage state. The test then runs the stages by hand, moving the time
    // past the anger animation between them.
    EXPECT_TRUE(grunt->CheckCombatActions());
    EXPECT_EQ(FirstState(grunt->animChannels.torso.thread), "Torso_Enrage");
    EXPECT_EQ(grunt->State_Torso_Enrage(Stage(0, 4)), SRESULT_STAGE(1));
    EXPECT_EQ(Playing(grunt, ANIMCHANNEL_TORSO), Anim(grunt, "anger"));
    gameLocal.gameTime += 2000;
    EXPECT_EQ(grunt->State_Torso_Enrage(Stage(1, 4)), SRESULT_DONE);
    // The rage restores the full spawn health of 150 and sets the threshold to 0. That zero marks
    // the rage as spent, which ends the reduced damage and prevents a second rage.
    EXPECT_EQ(grunt->health, 150);
    EXPECT_EQ(grunt->rageThreshold, 0);
    EXPECT_EQ(grunt->renderEntity.shaderParms[6], 1.0f);
    EXPECT_EQ(grunt->AnimatorOf()->rateScale, 1.25f);
    EXPECT_EQ(grunt->pain.threshold, 0.0f);
    EXPECT_TRUE(grunt->actionEvadeLeft.fl.disabled);
    EXPECT_TRUE(grunt->actionEvadeRight.fl.disabled);
    // Enraged, it takes full damage and never enrages again.
    grunt->SubtractHealth(100);
    // In full the hit leaves 150 - 100 = 50; at a quarter it would have left 125.
    EXPECT_EQ(grunt->health, 50);
    EXPECT_FALSE(grunt->CheckCombatActions());
    // Death puts the glow out.
    grunt->OnDeathCleanup();
    EXPECT_EQ(grunt->renderEntity.shaderParms[6], 0.0f);
}

TEST_F(MonsterGruntTest, PreinjectSpawnsItEnragedWithoutTheAnger) {
    wzMonsterGrunt* grunt = Monster<wzMonsterGrunt>({{"health", "120"}, {"health_rageThreshold", "100"},
                                                     {"preinject", "1"}});
    ASSERT_NE(grunt, nullptr);
    // The key asked for 100, so a zero right after the spawn shows that the rage was already used
    // up.
    EXPECT_EQ(grunt->rageThreshold, 0);
    EXPECT_EQ(grunt->health, 120);
    EXPECT_EQ(grunt->renderEntity.shaderParms[6], 1.0f);
    EXPECT_NE(Playing(grunt, ANIMCHANNEL_TORSO), Anim(grunt, "anger"));
}

TEST_F(MonsterGruntTest, InMeleeTacticsTheGunWaitsForAStallOfMoreThan2500Ms) {
    wzMonsterGrunt* grunt = Monster<wzMonsterGrunt>();
    ASSERT_NE(grunt, nullptr);
    grunt->combat.tacticalCurrent = AITACTICAL_MELEE;
    // Announcing the tactic is what disables the ranged attack, so it is done in addition to
    // setting the current one.
    grunt->AnnounceTactical(AITACTICAL_MELEE);
    EXPECT_TRUE(grunt->actionRangedAttack.fl.disabled);
    const int start = gameLocal.gameTime;
    // The first check that finds melee stalled only notes the time; the wait is measured from
    // there.
    grunt->CheckCombatActions();
    EXPECT_EQ(grunt->meleeStallTime, start);
    // The limit itself still counts as waiting: at 2500 ms the gun stays off, and at 2501 ms it
    // comes on.
    for (int dt : {1000, 2500}) {
        gameLocal.gameTime = start + dt;
        grunt->CheckCombatActions();
        EXPECT_TRUE(grunt->actionRangedAttack.fl.disabled) << dt;
    }
    gameLocal.gameTime = start + 2501;
    grunt->CheckCombatActions();
    EXPECT_FALSE(grunt->actionRangedAttack.fl.disabled);
    // Any other tactic enables it at once.
    grunt->AnnounceTactical(AITACTICAL_MELEE);
    // The melee announcement just before has disabled the gun again, so this change alone must
    // enable it, without any stall.
    grunt->AnnounceTactical(AITACTICAL_RANGED);
    EXPECT_FALSE(grunt->actionRangedAttack.fl.disabled);
    // A melee failure by its own timer does not count.
    grunt->meleeStallTime = 0;
    grunt->actionMeleeAttack.fl.disabled = false;
    grunt->actionMeleeAttack.timer.nextTime = INT32_MAX;
    grunt->CheckCombatActions();
    EXPECT_EQ(grunt->actionMeleeAttack.status, AIACTIONSTATUS_FAILED_TIMER);
    EXPECT_EQ(grunt->meleeStallTime, 0);
}

TEST_F(MonsterGruntTest, ALeapWithoutABlowEnragesOnlyAnArmedGrunt) {
    // A threshold of 0 means that there is no rage to trigger, while 50 arms it. The text doubles
    // as the entity's name, which keeps the two grunts apart.
    for (const char* threshold : {"0", "50"}) {
        wzMonsterGrunt* grunt = Monster<wzMonsterGrunt>({{"name", threshold}, {"health_rageThreshold", threshold}});
        ASSERT_NE(grunt, nullptr);
        // A nonzero value shows that stage 0 clears it. Since no blow lands during the leap it is
        // still 0 in stage 1, and that is how a miss is recognised.
        grunt->lastAttackTime = 5;
        grunt->actionAnim = Anim(grunt, "leap");
        EXPECT_EQ(grunt->State_Torso_LeapAttack(Stage(0)), SRESULT_STAGE(1));
        EXPECT_EQ(grunt->lastAttackTime, 0);
        EXPECT_EQ(Playing(grunt, ANIMCHANNEL_TORSO), Anim(grunt, "leap"));
        gameLocal.gameTime += 2000;
        EXPECT_EQ(grunt->State_Torso_LeapAttack(Stage(1)), SRESULT_DONE);
        const bool armed = std::string(threshold) != "0";
        // Comparing the result with the flag checks both directions: the armed grunt must enrage
        // and the other must not.
        EXPECT_EQ(FirstState(grunt->animChannels.torso.thread) == "Torso_Enrage", armed) << threshold;
        EXPECT_EQ(grunt->State_Torso_LeapAttack(Stage(7)), SRESULT_ERROR);
    }
}

TEST_F(MonsterGruntTest, SaveAndRestoreKeepTheRageSpent) {
    wzMonsterGrunt* grunt = Monster<wzMonsterGrunt>({{"health_rageThreshold", "100"}, {"action_evadeLeft", "1"}});
    ASSERT_NE(grunt, nullptr);
    // The rage is triggered directly, which brings the threshold from 100 to 0 before the save.
    grunt->Enrage();
    grunt->meleeStallTime = 1234;
    grunt->actionMeleeMoveAttack.status = AIACTIONSTATUS_FAILED_CONDITION;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { grunt->Save(&save); });
    // The copy spawns with its threshold at 100 and its rage unused, so the 0 expected after the
    // restore can come only from the saved data.
    wzMonsterGrunt* copy = Monster<wzMonsterGrunt>({{"name", "copy"}, {"health_rageThreshold", "100"}});
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(copy->rageThreshold, 0);
    EXPECT_EQ(copy->meleeStallTime, 1234);
    EXPECT_EQ(copy->actionMeleeMoveAttack.status, AIACTIONSTATUS_FAILED_CONDITION);
}

}  // namespace
