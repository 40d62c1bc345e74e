// The AI's debug values: every key in its order after the entity's, "<none>" for the missing
// entities, the command and yaw texts, and the tactical names.
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AITether.h"
#include "renderer/world/RenderWorld.h"
#include "tests/support/EngineRecorders.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Checks what an AI reports about itself, first as key and value text and then as drawings in the
// world. Values gathers the pairs that EnumDebugValues hands to a callback, and Value picks one of
// them by key. For the display, a recording render world stands in for gameLocal.renderWorld, and
// DrawnOf sorts its call strings into texts, arrows and a line count. The tests set the AI's
// fields directly and then read the result, so a report reflects the state at the moment of the
// call.
const char* AI_MoveCommandName(int command);

namespace {

class AIDebugValuesTest : public EntityFixture {
protected:
    // Deletes the first entity until the list is empty, which relies on an entity leaving
    // spawnedEntities when it is destroyed. This happens while the fixture is still up.
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        EntityFixture::TearDown();
    }
    // The callback captures nothing, so it can be passed as a plain function and the vector
    // travels through the void pointer. Values of groups other than hxAI, such as those of the
    // base entity, are dropped.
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
    // Must stop the test on a mismatch, because the loop below indexes keys by the number of
    // values.
    ASSERT_EQ(values.size(), std::size(keys));
    for (size_t i = 0; i < values.size(); i++) EXPECT_EQ(values[i].first, keys[i]) << i;
}

TEST_F(AIDebugValuesTest, MissingEntitiesCommandsYawsAndKinds) {
    hxAI* ai = Spawn<hxAI>();
    for (const char* key : {"leader", "enemy", "tether", "lookTarget", "talkTarget", "npc_name"}) {
        EXPECT_EQ(Value(ai, key), "<none>") << key;
    }
    // Some commands have an empty text, and so does the out-of-range -1, which must not be used to
    // index a name table.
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
    // The yaw texts drop the fraction toward zero: -179.6 gives -179, where rounding or flooring
    // would give -180, and 89.9 gives 89, not 90.
    ai->move.yaw_current = -179.6f;
    ai->move.yaw_ideal = 89.9f;
    EXPECT_EQ(Value(ai, "move.yaw_current"), "-179");
    EXPECT_EQ(Value(ai, "move.yaw_ideal"), "89");
    for (int kind = 0; kind < AITACTICAL_MAX; kind++) {
        ai->combat.tacticalCurrent = kind;
        EXPECT_EQ(Value(ai, "combat.tacticalCurrent"), aiTacticalNames[kind]);
    }
    // The loop leaves the last kind below AITACTICAL_MAX in place, so this pins the end of the
    // name table to a literal instead of comparing the table with itself.
    EXPECT_EQ(Value(ai, "combat.tacticalCurrent"), "AITACTICAL_PASSIVE");
    hxAI* other = Spawn<hxAI>({{"name", "boss_%s_%n"}});
    ai->leader.Set(other);
    EXPECT_EQ(Value(ai, "leader"), "boss_%s_%n") << "a name is text, never a format";
    EXPECT_EQ(Value(ai, "action_rangedAttack"), "Unused");
}

// ---- The tactical display ----------------------------------------------------------------------------

// The texts drawn, each as "<text> @<height>", and the count of other calls by kind.
struct Drawn {
    std::vector<std::string> texts;
    std::vector<std::string> arrows;
    int lines = 0;
};
// Expects calls whose fields are split by " | ", with the position second. For "text losttime:
// 3000 | 0 0 69 | ..." the result is "losttime: 3000 @69". A text that itself held the separator
// would be cut short.
Drawn DrawnOf(const hxRecordingRenderWorld& world) {
    Drawn out;
    for (const std::string& call : world.calls) {
        if (call.rfind("text ", 0) == 0) {
            const size_t bar = call.find(" | ");
            // Skips the three characters of the separator to reach the position.
            const size_t at = bar + 3;
            const size_t end = call.find(" | ", at);
            const std::string where = call.substr(at, end - at);
            // The 5 is the length of "text ". The height is whatever follows the last space of the
            // position.
            out.texts.push_back(call.substr(5, bar - 5) + " @" + where.substr(where.rfind(' ') + 1));
        } else if (call.rfind("arrow ", 0) == 0) {
            out.arrows.push_back(call);
        } else if (call.rfind("line ", 0) == 0) {
            out.lines++;
        }
    }
    return out;
}

TEST_F(AIDebugValuesTest, TheTacticalDisplayStacksItsTextsOverTheAI) {
    hxRecordingRenderWorld world;
    hxRenderWorld* savedWorld = gameLocal.renderWorld;
    gameLocal.renderWorld = &world;
    gameLocal.gameTime = 10000;
    hxAI* ai = Spawn<hxAI>({{"name", "watch_%s%d"}});
    ai->health = 100;
    // The box is 64 high, which fixes the text heights expected below.
    ai->physics->AssignClipBox(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 64)), 1.0f);
    ai->physics->PlaceOrigin(hxVec3(0, 0, 0));
    ai->physicsObj.AssignGravity(hxVec3(0, 0, -1066));
    ai->combat.tacticalCurrent = AITACTICAL_COVER;
    ai->combat.visCrouchHeight = 32.0f;
    ai->combat.visStandHeight = 60.0f;
    // A finished move draws no arrow, so the first drawing holds only the two height arrows.
    ai->move.fl.done = true;

    ai_debugTactical.SetBool(false);
    ai->DrawDebugInfo();
    EXPECT_TRUE(world.calls.empty()) << "off without ai_debugTactical";

    ai_debugTactical.SetBool(true);
    ai->DrawDebugInfo();
    Drawn plain = DrawnOf(world);
    // Bounds 64 high: the stack starts at 59 and each line rises 5 first.
    EXPECT_EQ(plain.texts, (std::vector<std::string>{"AITACTICAL_COVER @64", "watch_%s%d @69"}));
    ASSERT_EQ(plain.arrows.size(), 2u);
    // The crouch and stand heights set above appear as arrows at z 32 and z 60, both reaching 16
    // units along +x.
    EXPECT_NE(plain.arrows[0].find("| 0 0 32 | 16 0 32 | 10"), std::string::npos) << plain.arrows[0];
    EXPECT_NE(plain.arrows[1].find("| 0 0 60 | 16 0 60 | 10"), std::string::npos) << plain.arrows[1];

    // Every optional line, and an enemy lost 3000 ms ago against a 2000 ms limit.
    world.calls.clear();
    hxAI* foe = Spawn<hxAI>({{"name", "foe"}});
    foe->physics->PlaceOrigin(hxVec3(300, 0, 0));
    ai->enemy.ent.Set(foe);
    // Last seen at 7000 with the time at 10000 gives a lost time of 3000, which is over the limit
    // of 2000.
    ai->enemy.lastVisibleTime = 7000;
    ai->combat.maxLostVisTime = 2000;
    ai->combat.aggressiveScale = 2.0f;
    ai->animPrefix = "crouch";
    ai->focusType = AIFOCUS_ENEMY;
    // An unfinished move adds the arrow to moveDest.
    ai->move.fl.done = false;
    ai->move.moveDest = hxVec3(100, 0, 0);
    ai->DrawDebugInfo();
    Drawn full = DrawnOf(world);
    // The lowest text now sits at 69 instead of 64, and the rest still rise by 5: 69, 74, 79, 84,
    // 89, 94. The tactical and name texts stay on top.
    EXPECT_EQ(full.texts, (std::vector<std::string>{"losttime: 3000 @69", "aggressive: 2 @74", "anim: crouch @79",
                                                     "AIFOCUS_ENEMY @84", "AITACTICAL_COVER @89", "watch_%s%d @94"}));
    // The first call recorded is the lost time. Its colour 1 0 0 1 is red, and 0.119999997 is how
    // the float 0.12 prints with nine digits.
    EXPECT_NE(world.calls[0].find("text losttime: 3000 | 0 0 69 | 0.119999997 | 1 0 0 1"), std::string::npos)
        << "red once the enemy is lost longer than the limit: " << world.calls[0];
    EXPECT_GE(full.lines, 1);
    ASSERT_EQ(full.arrows.size(), 4u) << "the enemy arrow, two heights and the move";
    // The move arrow is drawn last, from the AI at the origin to its destination.
    EXPECT_NE(full.arrows.back().find("1 0 1 1 | 0 0 0 | 100 0 0 | 5"), std::string::npos) << full.arrows.back();

    // Held by a tether, the AI has the tether draw itself too.
    world.calls.clear();
    ai->enemy.ent.Set(nullptr);
    auto* post = Spawn<wzAITether>({{"name", "post"}});
    ai->tether.Set(post);
    ASSERT_TRUE(ai->IsTethered());
    ai->DrawDebugInfo();
    // Searches the whole record, because the place of the tether's own text among the calls is not
    // fixed here.
    EXPECT_NE(std::find_if(world.calls.begin(), world.calls.end(),
                           [](const std::string& call) { return call.rfind("text post | ", 0) == 0; }),
              world.calls.end());

    // A dead AI draws nothing.
    world.calls.clear();
    // ai_debugTactical is still on, so the empty record comes from the health of 0 alone.
    ai->health = 0;
    ai->DrawDebugInfo();
    EXPECT_TRUE(world.calls.empty());
    ai_debugTactical.SetBool(false);
    // The recorder is a local, so the global pointer has to be put back before the test returns
    // and the teardown deletes the entities.
    gameLocal.renderWorld = savedWorld;
}

}  // namespace
