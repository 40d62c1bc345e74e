// The AI's debug values: every key in its order after the entity's, "<none>" for the missing
// entities, the command and yaw texts, and the tactical names.
#include "matchmod/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <string>
#include <utility>
#include <vector>

const char* AI_MoveCommandName(int command);

namespace {

class AIDebugValuesTest : public EntityFixture {
protected:
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        EntityFixture::TearDown();
    }
    static std::vector<std::pair<std::string, std::string>> Values(const hxAI* ai) {
        std::vector<std::pair<std::string, std::string>> out;
        ai->EnumDebugValues(
            [](const char* group, const char* key, const char* value, void* data) {
                if (std::string(group) == "hxAI") {
                    static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(key, value);
                }
            },
            &out);
        return out;
    }
    static std::string Value(const hxAI* ai, const std::string& key) {
        for (const auto& [k, v] : Values(ai)) {
            if (k == key) return v;
        }
        return "(missing)";
    }
};

TEST_F(AIDebugValuesTest, EveryKeyComesInItsOrder) {
    hxAI* ai = Spawn<hxAI>();
    const char* keys[] = {"aifl.damage", "aifl.undying", "aifl.pain", "aifl.dead", "aifl.activated", "aifl.jump",
                          "aifl.hitEnemy", "aifl.pushed", "aifl.lookAtPlayer", "aifl.disableAttacks",
                          "aifl.simpleThink", "aifl.action", "aifl.scripted", "leader", "move.followRangeMin",
                          "move.followRangeMax", "combat.fl.aware", "combat.fl.ignoreEnemies", "enemy",
                          "enemy.fl.inFov", "enemy.fl.visible", "combat.fl.seenEnemyDirectly",
                          "enemy.lastVisibleTime", "combat.maxLostVisTime", "enemy.range", "enemy.ranged2d",
                          "lastAttackTime", "move.fl.done", "move.fl.disabled", "move.fl.onGround",
                          "move.fl.blocked", "move.fl.obstacleInPath", "move.fl.goalUnreachable", "move.fl.moving",
                          "move.command", "move.status", "move.fl.allowDirectional", "move.direction_ideal",
                          "move.direction_current", "move.yaw_ideal", "move.yaw_current", "move.fly_roll",
                          "move.fly_pitch", "tether", "IsTethered()", "lookTarget", "talkTarget", "focusType",
                          "look.yaw", "look.pitch", "combat.attackRangeMin", "combat.attackRangeMax",
                          "combat.tacticalCurrent", "action_rangedAttack", "action_meleeAttack",
                          "action_leapAttack", "action_jumpBack", "action_evadeLeft", "action_evadeRight",
                          "npc_name"};
    const auto values = Values(ai);
    ASSERT_EQ(values.size(), std::size(keys));
    for (size_t i = 0; i < values.size(); i++) EXPECT_EQ(values[i].first, keys[i]) << i;
}

TEST_F(AIDebugValuesTest, MissingEntitiesCommandsYawsAndKinds) {
    hxAI* ai = Spawn<hxAI>();
    for (const char* key : {"leader", "enemy", "tether", "lookTarget", "talkTarget", "npc_name"}) {
        EXPECT_EQ(Value(ai, key), "<none>") << key;
    }
    const struct {
        int command;
        const char* text;
    } commands[] = {{MOVE_OUT_OF_RANGE, "MOVE_OUT_OF_RANGE"}, {MOVE_WANDER, "MOVE_WANDER"},
                    {MOVE_PLAYBACK, ""},                     {MOVE_STRAIGHT_TO_POSITION, ""},
                    {MOVE_TO_POSITION, "MOVE_TO_POSITION"},   {-1, ""}};
    for (const auto& c : commands) {
        ai->move.command = c.command;
        EXPECT_EQ(Value(ai, "move.command"), c.text) << c.command;
    }
    ai->move.yaw_current = -179.6f;
    ai->move.yaw_ideal = 89.9f;
    EXPECT_EQ(Value(ai, "move.yaw_current"), "-179");
    EXPECT_EQ(Value(ai, "move.yaw_ideal"), "89");
    for (int kind = 0; kind < AITACTICAL_MAX; kind++) {
        ai->combat.tacticalCurrent = kind;
        EXPECT_EQ(Value(ai, "combat.tacticalCurrent"), aiTacticalNames[kind]);
    }
    EXPECT_EQ(Value(ai, "combat.tacticalCurrent"), "AITACTICAL_PASSIVE");
    hxAI* other = Spawn<hxAI>({{"name", "boss_%s_%n"}});
    ai->leader.Set(other);
    EXPECT_EQ(Value(ai, "leader"), "boss_%s_%n") << "a name is text, never a format";
    EXPECT_EQ(Value(ai, "action_rangedAttack"), "Unused");
}

}  // namespace
