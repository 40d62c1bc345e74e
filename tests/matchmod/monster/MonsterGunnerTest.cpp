// The gunner: its burst sizes, a hit readying the nailgun, the walking nails only without the
// legs override, its walk, and a missing nail definition that warns once and fires nothing.
#include "matchmod/monster/MonsterGunner.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

namespace {

using MonsterGunnerTest = MonsterFixture;

TEST_F(MonsterGunnerTest, BurstSizesStayBelowTheMaximum) {
    struct Case {
        const char* minShots;
        const char* maxShots;
        int lowest, highest;
    } cases[] = {{"5", "5", 5, 5}, {"5", "6", 5, 5}, {"5", "20", 5, 19}, {"0", "0", 0, 0}};
    for (const Case& c : cases) {
        wzMonsterGunner* gunner = Monster<wzMonsterGunner>(
            {{"action_nailgunAttack_minshots", c.minShots}, {"action_nailgunAttack_maxshots", c.maxShots}});
        ASSERT_NE(gunner, nullptr);
        // The rolls are random, so many are taken; the loop checks their range, not that each
        // value turns up.
        for (int i = 0; i < 200; i++) {
            const int shots = gunner->RollShotCount();
            EXPECT_GE(shots, c.lowest) << c.minShots << "/" << c.maxShots;
            EXPECT_LE(shots, c.highest) << c.minShots << "/" << c.maxShots;
        }
        delete gunner;
    }
}

TEST_F(MonsterGunnerTest, AHitReadiesTheNailgunAndItNeverRuns) {
    wzMonsterGunner* gunner = Monster<wzMonsterGunner>({{"action_nailgunAttack", "1"}});
    ASSERT_NE(gunner, nullptr);
    // Both timers are set 5000 ms ahead and no time passes, so the readiness after the hit can
    // come only from the hit.
    gunner->actionTimerRangedAttack.nextTime = gunner->actionTime + 5000;
    gunner->actionNailgunAttack.timer.nextTime = gunner->actionTime + 5000;
    EXPECT_FALSE(gunner->NailgunReady());
    gunner->ReactToPain(nullptr, nullptr, 5, hxVec3(1, 0, 0), -1);
    EXPECT_TRUE(gunner->NailgunReady());
    gunner->move.fl.run = true;
    gunner->move.fl.runAnim = true;
    // The result tells whether the legs have to change. Running is cleared on the first call,
    // which returns true because the run animation still plays. Once runAnim is off as well, there
    // is nothing left to change and it returns false.
    EXPECT_TRUE(gunner->UpdateMoveMode()) << "the legs must change to a walk";
    EXPECT_FALSE(gunner->move.fl.run);
    gunner->move.fl.runAnim = false;
    EXPECT_FALSE(gunner->UpdateMoveMode());
}

TEST_F(MonsterGunnerTest, WalkingNailsOnlyWithoutTheLegsOverride) {
    for (const char* override_ : {"1", "0"}) {
        wzMonsterGunner* gunner =
            Monster<wzMonsterGunner>({{"action_nailgunAttack", "1"}, {"action_nailgunAttack_overrideLegs", override_}});
        ASSERT_NE(gunner, nullptr);
        // Both gunners move without turning, so the override key is the only difference between
        // the two passes.
        gunner->move.fl.moving = true;
        gunner->move.turnRate = 0.0f;
        // Without the override, stage 0 hands over to the moving attack and ends at once. With it,
        // the state goes on to its own stage 1.
        const int result = gunner->State_Torso_NailgunAttack(Stage(0));
        if (std::string(override_) == "0") {
            EXPECT_EQ(result, SRESULT_DONE);
            EXPECT_EQ(FirstState(gunner->animChannels.torso.thread), "Torso_MovingRangedAttack");
        } else {
            EXPECT_EQ(result, SRESULT_STAGE(1)) << "standing burst";
        }
        delete gunner;
    }
}

TEST_F(MonsterGunnerTest, AMissingNailDefinitionWarnsOnceAndFiresNothing) {
    wzMonsterGunner* gunner = Monster<wzMonsterGunner>({{"classname", "monster_gunner_nodef"}});
    ASSERT_NE(gunner, nullptr);
    // Warnings from the spawn are dropped, so only those of the three calls below are counted.
    TestCommon().warnings.clear();
    for (int i = 0; i < 3; i++) {
        EXPECT_FALSE(gunner->LoadAttackDef("nail", 0, nullptr, hxVec3(0, 0, 0)));
    }
    int seen = 0;
    for (const std::string& w : TestCommon().warnings) {
        // The message is searched for as a part of each warning, so text around it does not
        // matter.
        if (w.find("could not find attack entityDef 'def_attack_nail ()'") != std::string::npos) seen++;
    }
    // Each of the three calls fails, but only the first may warn; otherwise an attack that repeats
    // would flood the log.
    EXPECT_EQ(seen, 1);
}

TEST_F(MonsterGunnerTest, SaveAndRestoreReadTheShotKeysAgain) {
    // The attack rate is given in seconds, so 0.25 is expected as 250 ms after the restore.
    wzMonsterGunner* gunner = Monster<wzMonsterGunner>({{"action_nailgunAttack_minshots", "3"}, {"attackRate", "0.25"}});
    ASSERT_NE(gunner, nullptr);
    // These values differ from what a fresh spawn is expected to hold, so finding them in the copy
    // shows that they were saved and read back in matching order.
    gunner->shots = 7;
    gunner->nailLoops = 2;
    gunner->nailAnimBase = "nailgun_long";
    gunner->nextNailTime = 4321;
    gunner->sideStepTimer.rate = 900;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { gunner->Save(&save); });
    wzMonsterGunner* copy = Monster<wzMonsterGunner>({{"name", "copy"}, {"action_nailgunAttack_minshots", "3"}, {"attackRate", "0.25"}});
    // The copy has already read both keys at its spawn. Setting the fields to 0 proves that
    // Restore reads the keys again, giving 3 and 250.
    copy->minShots = 0;
    copy->attackRate = 0;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(copy->shots, 7);
    EXPECT_EQ(copy->nailLoops, 2);
    EXPECT_STREQ(copy->nailAnimBase.Text(), "nailgun_long");
    EXPECT_EQ(copy->nextNailTime, 4321);
    EXPECT_EQ(copy->sideStepTimer.rate, 900);
    EXPECT_EQ(copy->minShots, 3);
    EXPECT_EQ(copy->attackRate, 250);
}

}  // namespace
