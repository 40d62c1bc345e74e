// The repair bot: how long a repair lasts, an arm whose joint is missing, beams that find
// nothing in reach, no combat at all, and its save of both arms.
#include "matchmod/monster/MonsterRepairBot.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

namespace {

// Drives wzMonsterRepairBot by calling its repair state, arm update and save methods directly
// while the tests set the clock. Bot() puts the arm joints into the shared gameLocal.spawnArgs,
// and Monster then spawns from them, so keys must be set before the spawn. Stage 0 of the repair
// stores repairEndTime and stage 1 polls it against gameLocal.gameTime. The arms keep toggle times
// of their own against the same clock.
class MonsterRepairBotTest : public MonsterFixture {
protected:
    wzMonsterRepairBot* Bot(std::initializer_list<std::pair<const char*, const char*>> extra = {}) {
        gameLocal.spawnArgs.Set("joint_arm_left", "spine");
        gameLocal.spawnArgs.Set("joint_arm_right", "head");
        return Monster<wzMonsterRepairBot>(extra);
    }
};

TEST_F(MonsterRepairBotTest, ARepairLastsTheWholeSecondsOfItsDurationOrFiveWithoutTheEntity) {
    struct Case {
        const char* duration;
        bool removed;
        // The fraction is dropped, so "2.5" gives 2000 and not 2500. The 5000 covers both a
        // missing key and a removed entity, whose own "2" can no longer be read.
        int ms;
    } cases[] = {{"2.5", false, 2000}, {"3", false, 3000}, {nullptr, false, 5000}, {"2", true, 5000}};
    int n = 0;
    for (const Case& c : cases) {
        wzMonsterRepairBot* bot = Bot({{"name", FormatTemp("bot%d", n)}});
        ASSERT_NE(bot, nullptr);
        // The action entity must carry only the keys set below, so whatever the bot's spawn left
        // in the shared dictionary goes first.
        gameLocal.spawnArgs.Clear();
        gameLocal.spawnArgs.Set("name", FormatTemp("action%d", n++));
        gameLocal.spawnArgs.Set("action", "Repair");
        if (c.duration != nullptr) gameLocal.spawnArgs.Set("duration", c.duration);
        hxEntity* action = Spawn<hxEntity>();
        ASSERT_NE(action, nullptr);
        bot->scriptedActionEntity.Set(action);
        // The handle was set while the entity lived, so stage 0 has to notice that it now leads
        // nowhere.
        if (c.removed) delete action;
        EXPECT_EQ(bot->State_TorsoAction_Repair(Stage(0)), SRESULT_STAGE(1));
        EXPECT_EQ(bot->repairEndTime, gameLocal.gameTime + c.ms) << (c.duration ? c.duration : "none");
        EXPECT_EQ(FirstState(bot->animChannels.torso.thread), "TorsoAction_RepairDone");
        const int start = gameLocal.gameTime;
        // The end is inclusive: for "2.5" the state still waits at start + 2000 and is done at
        // start + 2001.
        gameLocal.gameTime = start + c.ms;
        EXPECT_EQ(bot->State_TorsoAction_Repair(Stage(1)), SRESULT_WAIT);
        gameLocal.gameTime = start + c.ms + 1;
        EXPECT_EQ(bot->State_TorsoAction_Repair(Stage(1)), SRESULT_DONE);
        gameLocal.gameTime = start;
        if (!c.removed) delete action;
        delete bot;
    }
}

TEST_F(MonsterRepairBotTest, AMissingArmJointSwitchesThatArmOffAndTheOtherStillWorks) {
    wzMonsterRepairBot* bot = Bot({{"joint_arm_left", "no_such_joint"}});
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->leftArm.joint, -1);
    EXPECT_GE(bot->rightArm.joint, 0);
    bot->repairEndTime = gameLocal.gameTime + 5000;
    bot->UpdateArm(bot->leftArm);
    bot->UpdateArm(bot->rightArm);
    EXPECT_FALSE(bot->leftArm.active);
    // A zero timer shows that the update left the jointless arm alone instead of toggling it on
    // and off unseen.
    EXPECT_EQ(bot->leftArm.nextToggleTime, 0);
    EXPECT_TRUE(bot->rightArm.active) << "the first toggle switches it on";
    // The on time is only bounded here, not fixed: the next toggle must come strictly before now
    // plus ON_MAX_MS.
    EXPECT_LT(bot->rightArm.nextToggleTime, gameLocal.gameTime + wzMonsterRepairBot::ON_MAX_MS);
    // Nothing lies within reach: an arm that is on shows no effect.
    EXPECT_EQ(gameLocal.ClientEntityFromHandle(bot->rightArm.beamEffect), nullptr);
    EXPECT_EQ(gameLocal.ClientEntityFromHandle(bot->rightArm.impactEffect), nullptr);
    EXPECT_EQ(bot->rightArm.nextImpactTime, -1);
    // The next toggle switches it off for at most half a second.
    gameLocal.gameTime = bot->rightArm.nextToggleTime + 1;
    bot->UpdateArm(bot->rightArm);
    EXPECT_FALSE(bot->rightArm.active);
    EXPECT_LT(bot->rightArm.nextToggleTime, gameLocal.gameTime + wzMonsterRepairBot::OFF_MAX_MS);
}

TEST_F(MonsterRepairBotTest, ItNeverStartsACombatAction) {
    // Both actions are enabled by key and the flags below report an enemy in view, so neither a
    // disabled action nor those flags explain the refusal.
    wzMonsterRepairBot* bot = Bot({{"action_rangedAttack", "1"}, {"action_evadeLeft", "1"}});
    ASSERT_NE(bot, nullptr);
    bot->enemy.fl.visible = true;
    bot->enemy.fl.inFov = true;
    EXPECT_FALSE(bot->CheckCombatActions());
    EXPECT_FALSE(bot->TryCombatActions());
}

TEST_F(MonsterRepairBotTest, SaveAndRestoreKeepBothArmsAndReadTheJointsAgain) {
    wzMonsterRepairBot* bot = Bot({{"repairEffectDist", "96"}});
    ASSERT_NE(bot, nullptr);
    bot->repairEndTime = 22000;
    bot->leftArm.nextToggleTime = 11;
    bot->leftArm.active = true;
    bot->leftArm.nextImpactTime = 33;
    bot->rightArm.nextToggleTime = 44;
    bot->rightArm.beamEffect.SetSpawnId(0x5007);
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { bot->Save(&save); });
    // Measures what Saved writes around an empty body, so that the subtraction leaves the bot's
    // own bytes: 4 + 2 * 17 = 38.
    const std::vector<uint8_t> empty = Saved([](hxSaveGame&) {});
    EXPECT_EQ(bytes.size() - empty.size(), 4u + 2u * (4u + 1u + 4u + 4u + 4u))
        << "the repair end and two arms of five fields, each handle one int";
    // The joint is not among the saved fields. It is remembered here because the blank arms below
    // lose it and Restore has to look it up again.
    const int left = bot->leftArm.joint;
    bot->repairEndTime = 0;
    bot->leftArm = wzRepairBotArm();
    bot->rightArm = wzRepairBotArm();
    // The distance is not in the 38 bytes either, so the 96 checked at the end has to come from
    // the spawn key.
    bot->repairEffectDist = 0.0f;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    bot->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(bot->repairEndTime, 22000);
    EXPECT_EQ(bot->leftArm.nextToggleTime, 11);
    EXPECT_TRUE(bot->leftArm.active);
    EXPECT_EQ(bot->leftArm.nextImpactTime, 33);
    EXPECT_EQ(bot->rightArm.nextToggleTime, 44);
    EXPECT_EQ(bot->rightArm.beamEffect.GetSpawnId(), 0x5007);
    EXPECT_EQ(bot->leftArm.joint, left);
    EXPECT_FLOAT_EQ(bot->repairEffectDist, 96.0f);
}

}  // namespace
