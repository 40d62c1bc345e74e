// A scripted boss fight on a loaded map: the map's script recharges the buddy's shield when it
// asks, gives Drexan its pattern one order at a time, separates it at its first death, and the
// boss rises into flight and dies for good at its second.
#include "matchmod/monster/MonsterBossBuddy.h"
#include "matchmod/monster/MonsterBossDrexan.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/matchmod/LoadedMapFixture.h"
#include "tests/matchmod/monster/MonsterFixture.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <string>
#include <vector>

namespace {

const char* const DEFS =
    "scriptEvent void waitFrame();\n"
    "scriptEvent void println(string parm0);\n"
    "scriptEvent float rechargeShields(float parm0);\n"
    "scriptEvent float setNextAction(string parm0);\n"
    "scriptEvent void enablePatternMode();\n"
    "scriptEvent void separate();\n";

// The pattern is given order by order: an order answers 0 while the one before is still pending.
const char* const SCRIPT =
    "float recharges;\nfloat zoneMoves;\nfloat given;\nfloat deaths;\n"
    "void buddy_recharge(entity buddy) {\n"
    "    recharges = recharges + 1;\n"
    "    sys.println(\"fight: recharge \" + buddy.rechargeShields(8500));\n"
    "}\n"
    "void buddy_zone(entity buddy) { zoneMoves = zoneMoves + 1; }\n"
    // Told of both deaths: only the first separates.
    "void drexan_fell(entity boss) {\n"
    "    deaths = deaths + 1;\n"
    "    if (deaths == 1) { boss.separate(); }\n"
    "}\n"
    "string pattern(float n) {\n"
    "    if (n == 0) { return \"actionCannon\"; }\n"
    "    if (n == 1) { return \"actionDMG\"; }\n"
    "    return \"actionStomp\";\n"
    "}\n"
    "void main() {\n"
    "    $drexan_1.enablePatternMode();\n"
    "    while (given < 3) {\n"
    "        if ($drexan_1.setNextAction(pattern(given))) {\n"
    "            sys.println(\"fight: order \" + pattern(given));\n"
    "            given = given + 1;\n"
    "        }\n"
    "        sys.waitFrame();\n"
    "    }\n"
    "}\n";

class BossFightTest : public MonsterFixture {
protected:
    void SetUp() override {
        MonsterFixture::SetUp();
        collisionModelManager = nullptr;
        networkSystem = &net;
        decls.DefineEntity("worldspawn", {{"spawnclass", "hxWorldspawn"}});
        decls.DefineEntity("info_player_deathmatch", {{"spawnclass", "hxPlayerStart"}});
        decls.DefineEntity("damage_fight", {{"damage", "100"}});
        decls.DefineEntity("damage_drexan_stomp", {{"damage", "20"}});
        decls.DefineEntity("damage_drexan_sweep", {{"damage", "6"}});
        decls.DefineEntity("monster_drexan_legs", {{"spawnclass", "hxStaticEntity"}});
        decls.DefineEntity("monster_boss_buddy", {{"spawnclass", "wzMonsterBossBuddy"}, {"model", "testmonster"}});
        decls.DefineEntity("monster_drexan", {{"spawnclass", "wzMonsterBossDrexan"},
                                              {"model", "testmonster"},
                                              {"def_drexan_stomp_damage", "damage_drexan_stomp"},
                                              {"def_drexan_sweep_damage", "damage_drexan_sweep"}});
        TestFileSystem().Put("scripts/defs.script", DEFS);
        TestFileSystem().Put("maps/bossfight.script", SCRIPT);
        TestFileSystem().Put("maps/bossfight.map",
                             MapTextOf({{{"classname", "worldspawn"}},
                                        {{"classname", "info_player_deathmatch"}, {"origin", "-400 0 0"}},
                                        {{"classname", "monster_boss_buddy"},
                                         {"name", "buddy_1"},
                                         {"origin", "200 200 0"},
                                         {"health", "100000"},
                                         {"requestRecharge", "buddy_recharge"},
                                         {"requestZoneMove", "buddy_zone"}},
                                        {{"classname", "monster_drexan"},
                                         {"name", "drexan_1"},
                                         {"origin", "200 -200 0"},
                                         {"health", "300"},
                                         {"script_death", "drexan_fell"}}}));
    }
    void TearDown() override {
        if (gameLocal.mapFileName.Length() > 0) gameLocal.ShutdownMap();
        delete gameLocal.mapFile;
        gameLocal.mapFile = nullptr;
        MonsterFixture::TearDown();
    }
    // The error text when the load ended the map, else empty.
    std::string Load() {
        try {
            renderWorld.InitFromMap("maps/bossfight");
            GiveDefaultGameType();
            gameLocal.InitMap("maps/bossfight", &renderWorld, true, false, 0);
        } catch (const hxException&) {
            return TestCommon().LastErrorText();
        }
        return "";
    }
    template <typename T>
    T* Named(const char* name) {
        hxEntity* entity = gameLocal.FindEntity(name);
        return entity != nullptr && entity->IsType(T::Type) ? static_cast<T*>(entity) : nullptr;
    }
    // The lines the script printed after "fight: ", in order.
    static std::vector<std::string> Printed(const std::string& label) {
        std::vector<std::string> out;
        const std::string& text = TestCommon().printed;
        const std::string key = "fight: " + label + " ";
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            const size_t end = text.find('\n', at);
            out.push_back(text.substr(at + key.size(), end - at - key.size()));
        }
        return out;
    }
    // The torso action the boss starts, then its end: the next order's turn.
    std::string TakeOrder(wzMonsterBossDrexan* boss) {
        boss->animChannels.torso.thread.Clear();
        boss->stateThread.Clear();
        boss->aifl.action = false;
        if (!boss->CheckCombatActions()) return "";
        return FirstState(boss->animChannels.torso.thread);
    }

    hxRecordingNetworkSystem net;
    hxRenderWorldLocal renderWorld;
};

}  // namespace

TEST_F(BossFightTest, TheScriptRechargesTheBuddyAndLeadsDrexanThroughItsPatternToItsLastDeath) {
    ASSERT_EQ(Load(), "");
    wzMonsterBossBuddy* buddy = Named<wzMonsterBossBuddy>("buddy_1");
    wzMonsterBossDrexan* boss = Named<wzMonsterBossDrexan>("drexan_1");
    ASSERT_NE(buddy, nullptr);
    ASSERT_NE(boss, nullptr);
    RunScriptFrames(2);

    // The buddy: a first hit raises the shield, each further one drains 800 of its 8500. Below
    // 4000 it asks for a zone move once, below 1000 for a recharge, which the script gives at once;
    // drained again, it asks again.
    buddy->SetFlag(EF_TAKEDAMAGE, true);
    for (int round = 1; round <= 2; round++) {
        for (int hit = 0; hit < 12 && Float("recharges") < round; hit++) {
            buddy->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_fight", 1.0f, 0);
            RunScriptFrames(1);
        }
        EXPECT_EQ(Float("recharges"), round);
        EXPECT_EQ(Float("zoneMoves"), round);
        EXPECT_EQ(buddy->shieldHealth, buddy->shieldHealthMax) << round;
    }
    EXPECT_EQ(Printed("recharge"), (std::vector<std::string>{"0", "0"}));

    // Drexan takes the script's orders one by one, each only once the one before has started.
    std::vector<std::string> actions;
    for (int frame = 0; frame < 20 && actions.size() < 3; frame++) {
        const std::string action = TakeOrder(boss);
        if (!action.empty() && action != "Torso_Idle") actions.push_back(action);
        RunScriptFrames(1);
    }
    EXPECT_EQ(actions, (std::vector<std::string>{"Torso_CannonAttack", "Torso_DMGAttack", "Torso_StompAttack"}));
    EXPECT_EQ(Printed("order"), (std::vector<std::string>{"actionCannon", "actionDMG", "actionStomp"}));

    // Its first death: it keeps a health of 1, its death script separates it, and it rises.
    boss->SetFlag(EF_TAKEDAMAGE, true);
    boss->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_fight", 10.0f, 0);
    RunScriptFrames(1);
    EXPECT_EQ(Float("deaths"), 1.0f);
    EXPECT_EQ(boss->health, 1);
    EXPECT_FALSE(boss->aifl.dead);
    EXPECT_NE(gameLocal.FindEntity(boss->spawnArgs.GetString("legs_name", "")), nullptr);
    boss->animChannels.torso.thread.Clear();
    ASSERT_EQ(boss->State_Torso_Resurrection(Stage(0)), SRESULT_STAGE(1));
    gameLocal.gameTime += 5000;
    ASSERT_EQ(boss->State_Torso_Resurrection(Stage(1)), SRESULT_DONE);
    EXPECT_TRUE(boss->flying);
    EXPECT_EQ(boss->move.moveType, MOVETYPE_FLY);
    EXPECT_TRUE(boss->AcceptsDamage());

    // The second death is the last.
    boss->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_fight", 1.0f, 0);
    RunScriptFrames(1);
    EXPECT_TRUE(boss->aifl.dead);
    EXPECT_EQ(Float("deaths"), 2.0f);
    EXPECT_TRUE(TestCommon().errors.empty()) << TestCommon().errors.front();
}
