// The AI trigger: the share of its group that must meet the condition, dead and removed members,
// a spawner that holds it back, switching on and off, the missing conditions, and its save.
#include "baselib/Exception.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Spawner.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AITrigger.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <string>
#include <vector>

namespace {

// Checks when an AI trigger fires by building a group, setting the members' state by hand and
// calling CheckGroup. Trigger spawns the trigger, and Group adds AIs through Event_Activate, the
// same event that toggles the trigger when the activator is no AI. Members start out moving, so
// the stop condition is unmet until a test clears the flag or marks an AI dead. Time moves only
// where a test changes gameLocal.gameTime, and the last test passes the state through a memory
// file into a second trigger.
class AITriggerTest : public EntityFixture {
protected:
    wzAITrigger* Trigger(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        gameLocal.spawnArgs.Set("name", "watch");
        return Spawn<wzAITrigger>(pairs);
    }
    // The order of the result is the order of joining, which the save test relies on when it
    // compares handles by index.
    std::vector<hxAI*> Group(wzAITrigger* trigger, int count) {
        std::vector<hxAI*> group;
        for (int i = 0; i < count; i++) {
            const std::string name = "grunt" + std::to_string(i);
            hxAI* ai = Spawn<hxAI>({{"name", name.c_str()}});
            EXPECT_NE(ai, nullptr);
            ai->move.fl.moving = true;
            trigger->Event_Activate(ai);
            group.push_back(ai);
        }
        return group;
    }
    // Matches any part of a recorded warning. Older entries count too, so a test clears the list
    // before the step it watches.
    static bool Warned(const std::string& text) {
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

TEST_F(AITriggerTest, HalfOfFourNeedsTwoAndHalfOfThreeNeedsTwo) {
    const struct {
        int listed, satisfied;
        // The needed number is rounded up: half of 3 is 1.5, so two stopped AIs fire and one does
        // not, while half of 4 is exactly 2.
        bool fires;
    } cases[] = {{4, 2, true}, {4, 1, false}, {3, 2, true}, {3, 1, false}, {1, 1, true}, {2, 0, false}};
    for (const auto& c : cases) {
        wzAITrigger* trigger = Trigger({{"condition_stop", "1"}, {"percent", "0.5"}, {"start_on", "1"}});
        ASSERT_NE(trigger, nullptr);
        std::vector<hxAI*> group = Group(trigger, c.listed);
        for (int i = 0; i < c.satisfied; i++) group[static_cast<size_t>(i)]->move.fl.moving = false;
        EXPECT_EQ(trigger->CheckGroup(), c.fires) << c.listed << " " << c.satisfied;
        // Fired with a negative wait: off for good.
        EXPECT_EQ(trigger->IsArmed(), !c.fires);
        // The next case makes a new group with the same names, starting again at grunt0, so this
        // one has to be gone first.
        for (hxAI* ai : group) delete ai;
        delete trigger;
    }
}

TEST_F(AITriggerTest, ADeadAICountsUnderTheStopConditionAndARemovedOneLowersTheNeed) {
    // No percent is given, and two satisfied members out of three are not enough to fire.
    wzAITrigger* trigger = Trigger({{"condition_stop", "1"}, {"start_on", "1"}, {"wait", "2"}});
    ASSERT_NE(trigger, nullptr);
    std::vector<hxAI*> group = Group(trigger, 3);
    group[0]->aifl.dead = true;
    EXPECT_FALSE(trigger->CheckGroup());
    group[1]->move.fl.moving = false;
    EXPECT_FALSE(trigger->CheckGroup());
    // The deleted AI was the only one still moving. Its handle is dropped during the check, which
    // leaves two satisfied out of two.
    delete group[2];
    EXPECT_TRUE(trigger->CheckGroup());
    EXPECT_EQ(trigger->ais.Num(), 2);
    // Re-armed after the wait.
    EXPECT_EQ(trigger->nextCheckTime, gameLocal.gameTime + 2000);
    // The group still meets the condition, so only the wait of 2 seconds, kept as 2000 ms, holds
    // the trigger back. The check at exactly nextCheckTime fires again.
    EXPECT_FALSE(trigger->CheckGroup());
    gameLocal.gameTime += 2000;
    EXPECT_TRUE(trigger->CheckGroup());
}

TEST_F(AITriggerTest, OnlyTheDeadCountUnderTheDeathCondition) {
    wzAITrigger* trigger = Trigger({{"condition_dead", "1"}, {"condition_stop", "1"}, {"start_on", "1"}});
    ASSERT_NE(trigger, nullptr);
    std::vector<hxAI*> group = Group(trigger, 2);
    // Everyone has stopped but nobody is dead: with both conditions set, the stop condition does
    // not satisfy the trigger on its own.
    for (hxAI* ai : group) ai->move.fl.moving = false;
    EXPECT_FALSE(trigger->CheckGroup());
    for (hxAI* ai : group) ai->aifl.dead = true;
    EXPECT_TRUE(trigger->CheckGroup());
}

TEST_F(AITriggerTest, ALivingSpawnerHoldsTheTriggerAndItsEndLetsTheSameFrameFire) {
    wzAITrigger* trigger = Trigger({{"condition_stop", "1"}, {"start_on", "1"}});
    gameLocal.spawnArgs.Set("name", "maker");
    wzSpawner* spawner = Spawn<wzSpawner>();
    ASSERT_TRUE(trigger && spawner);
    // The target key is set after the spawn, so ResolveTargets is called by hand, once an entity
    // named maker exists to be found.
    trigger->spawnArgs.Set("target", "maker");
    trigger->ResolveTargets();
    ASSERT_EQ(trigger->spawners.Num(), 1);
    // The trigger asked the spawner to tell it of each spawn.
    ASSERT_EQ(spawner->callbacks.Num(), 1);
    EXPECT_EQ(spawner->callbacks[0].entity.GetEntity(), trigger);
    EXPECT_STREQ(spawner->callbacks[0].eventName.Text(), "<appendFromSpawner>");
    std::vector<hxAI*> group = Group(trigger, 1);
    group[0]->move.fl.moving = false;
    // The only member has already stopped, so the living spawner is all that prevents firing.
    EXPECT_FALSE(trigger->CheckGroup());
    // What the spawner makes joins the group.
    hxAI* spawned = Spawn<hxAI>({{"name", "recruit"}});
    hxEntity* crate = Thing({{"name", "crate"}});
    ASSERT_TRUE(spawned && crate);
    trigger->Event_AppendFromSpawner(spawner, spawned);
    // The crate is no AI and must not be added: one member from Group and the recruit make two.
    trigger->Event_AppendFromSpawner(spawner, crate);
    EXPECT_EQ(trigger->ais.Num(), 2);
    spawned->move.fl.moving = false;
    delete spawner;
    EXPECT_TRUE(trigger->CheckGroup());
    EXPECT_EQ(trigger->spawners.Num(), 0);
}

TEST_F(AITriggerTest, AnEmptyGroupNeverFiresAndANonAIActivatorToggles) {
    wzAITrigger* trigger = Trigger({{"condition_tether", "1"}, {"percent", "0"}, {"start_on", "1"}});
    hxEntity* lever = Thing({{"name", "lever"}});
    ASSERT_TRUE(trigger && lever);
    EXPECT_TRUE(trigger->IsArmed());
    // Zero percent of an empty group needs nobody, yet the trigger must not fire; having no
    // members is refused whatever the share.
    EXPECT_FALSE(trigger->CheckGroup());
    trigger->Event_Activate(lever);
    EXPECT_FALSE(trigger->IsArmed());
    trigger->Event_Activate(nullptr);
    EXPECT_TRUE(trigger->IsArmed());
    EXPECT_EQ(trigger->nextCheckTime, 0);
    // An untethered AI is not inside a tether; percent 0 still needs nobody.
    Group(trigger, 1);
    EXPECT_TRUE(trigger->CheckGroup());
}

TEST_F(AITriggerTest, WithoutConditionsTheTriggerWarnsAndRemovesItself) {
    TestCommon().Clear();
    wzAITrigger* trigger = Trigger({{"start_on", "1"}});
    // The trigger is still returned because its removal is a posted event, not something done
    // during the spawn.
    ASSERT_NE(trigger, nullptr);
    EXPECT_TRUE(Warned("No conditions specified on ai trigger entity 'watch'"));
    EXPECT_TRUE(trigger->EventIsPosted(&EV_Remove));
}

std::vector<uint8_t> SaveOf(const wzAITrigger* trigger) {
    hxFile_Memory out;
    hxSaveGame save(&out);
    // The class-qualified call bypasses virtual dispatch, so exactly this class's Save runs and
    // the byte count below can be precise.
    trigger->wzAITrigger::Save(&save);
    const auto* data = reinterpret_cast<const uint8_t*>(out.GetDataPtr());
    return std::vector<uint8_t>(data, data + out.Length());
}

TEST_F(AITriggerTest, TheSaveKeepsHandlesAsIntsAndRefusesACountPastTheEnd) {
    wzAITrigger* trigger = Trigger({{"condition_stop", "1"}, {"percent", "0.25"}, {"wait", "1.5"}, {"start_on", "1"}});
    ASSERT_NE(trigger, nullptr);
    std::vector<hxAI*> group = Group(trigger, 2);
    std::vector<uint8_t> bytes = SaveOf(trigger);
    // Two counts, three handles... : 4 + 2*4 + 4 + 3 bools + 3 words.
    ASSERT_EQ(bytes.size(), 4u + 8u + 4u + 3u + 12u);
    // Spawned with the opposite condition, so the checks below show that Restore overwrites
    // conditionDead and does not merely add to it.
    wzAITrigger* copy = Trigger({{"name", "copy"}, {"condition_dead", "1"}});
    ASSERT_NE(copy, nullptr);
    {
        hxFile_Memory in("save");
        in.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&in);
        copy->wzAITrigger::Restore(&restore);
        EXPECT_FALSE(restore.Failed());
    }
    ASSERT_EQ(copy->ais.Num(), 2);
    EXPECT_EQ(copy->ais[0].GetEntity(), group[0]);
    EXPECT_EQ(copy->ais[1].GetEntity(), group[1]);
    EXPECT_FALSE(copy->conditionDead);
    EXPECT_TRUE(copy->conditionStop);
    EXPECT_EQ(copy->wait, 1500);
    EXPECT_EQ(copy->nextCheckTime, 0);
    EXPECT_FLOAT_EQ(copy->percent, 0.25f);
    // A stale handle is pruned at the next check.
    delete group[1];
    group[0]->move.fl.moving = false;
    // One member is left, and a quarter of one rounds up to one, so the stopped AI is just enough.
    EXPECT_TRUE(copy->CheckGroup());
    EXPECT_EQ(copy->ais.Num(), 1);

    // The first count raised far past the bytes that follow.
    bytes[0] = 0xff;
    bytes[1] = 0xff;
    bytes[2] = 0x00;
    bytes[3] = 0x00;
    hxFile_Memory in("save");
    in.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&in);
    // Restore may throw or return on the bad count. Either is accepted, and restore is declared
    // outside the block so that its failure state can be read afterwards.
    try {
        copy->wzAITrigger::Restore(&restore);
    } catch (const hxException&) {
    }
    EXPECT_TRUE(restore.Failed());
}

}  // namespace
