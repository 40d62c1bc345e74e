// The iron maiden: the banshee that hurts several actors before it and none behind, the
// phase-out only after a hit on its enemy, the phase-in rules, the missing damage definition
// that hurts nothing (and ends no map), and its save.
#include "matchmod/monster/MonsterIronMaiden.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

namespace {

// Every test here calls the maiden's checks and frame commands directly, setting enemy, clock and
// flags by hand. Hits are judged against the 100 health that ActorAt gives, not against exact
// damage numbers.
class MonsterIronMaidenTest : public MonsterFixture {
protected:
    void SetUp() override {
        MonsterFixture::SetUp();
        // Only maidens built through Maiden() refer to this definition, so the test of the missing
        // one spawns its maiden with Monster<> directly.
        decls.DefineEntity("damage_banshee_test", {{"damage", "20"}});
    }
    wzMonsterIronMaiden* Maiden(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        // These defaults must be set before the spawn reads them. A pair passed by the caller wins
        // over the same key here, which the save test uses to swap the joint "head" for "spine".
        gameLocal.spawnArgs.Set("def_banshee_damage", "damage_banshee_test");
        gameLocal.spawnArgs.Set("joint_bansheeAttack", "head");
        gameLocal.spawnArgs.Set("action_bansheeAttack_maxRange", "500");
        return Monster<wzMonsterIronMaiden>(pairs);
    }
    // Returns null when the spawn fails, so callers assert before use. Flag and health are set
    // after the spawn, whatever the spawn arguments gave.
    hxAI* ActorAt(const char* name, const hxVec3& origin) {
        hxAI* actor = Monster<hxAI>({{"name", name}, {"team", "2"}});
        if (actor == nullptr) return nullptr;
        actor->physics->PlaceOrigin(origin);
        actor->SetFlag(EF_TAKEDAMAGE, true);
        actor->health = 100;
        return actor;
    }
};

TEST_F(MonsterIronMaidenTest, TheBansheeHitsEveryActorInFrontAndNoneBehind) {
    wzMonsterIronMaiden* maiden = Maiden();
    ASSERT_NE(maiden, nullptr);
    EXPECT_EQ(maiden->actionBansheeAttack.maxRange, 500.0f);
    hxAI* front = ActorAt("front", hxVec3(200, 0, 0));
    hxAI* side = ActorAt("side", hxVec3(200, 60, 0));
    hxAI* behind = ActorAt("behind", hxVec3(-200, 0, 0));
    hxAI* far = ActorAt("far", hxVec3(900, 0, 0));
    hxAI* numb = ActorAt("numb", hxVec3(150, -40, 0));
    ASSERT_TRUE(front && side && behind && far && numb);
    // This actor is ahead and about 155 units away, well within 500, so the cleared flag is the
    // only thing that can spare it.
    numb->SetFlag(EF_TAKEDAMAGE, false);
    // The enemy is the actor off to the side, not the one straight ahead, so the hit time shows
    // that the enemy is recognised among several victims.
    maiden->enemy.ent.Set(side);
    // The maiden must be damageable here, or its unchanged health would prove nothing about it
    // leaving itself out.
    maiden->SetFlag(EF_TAKEDAMAGE, true);
    const int own = maiden->health;
    EXPECT_EQ(maiden->Frame_BansheeAttack(Stage(0)), 0);
    EXPECT_LT(front->health, 100);
    EXPECT_LT(side->health, 100);
    EXPECT_EQ(behind->health, 100) << "behind it";
    EXPECT_EQ(far->health, 100) << "beyond the action's range";
    EXPECT_EQ(numb->health, 100) << "takes no damage";
    EXPECT_EQ(maiden->bansheeHitTime, gameLocal.gameTime) << "its enemy was hit";
    EXPECT_EQ(maiden->health, own) << "never itself";
}

TEST_F(MonsterIronMaidenTest, AMissingBansheeDamageWarnsAtSpawnAndHurtsNothing) {
    wzMonsterIronMaiden* maiden = Monster<wzMonsterIronMaiden>({{"name", "maiden_without_damage"}});
    ASSERT_NE(maiden, nullptr);
    EXPECT_TRUE(Warned("maiden_without_damage")) << "the warning names the monster";
    hxAI* front = ActorAt("front", hxVec3(200, 0, 0));
    maiden->enemy.ent.Set(front);
    EXPECT_EQ(ErrorOf([&] { maiden->Frame_BansheeAttack(Stage(0)); }), "") << "no map-ending error";
    EXPECT_EQ(front->health, 100);
    // Zero is also how "never hit" is written in the phase-out test, so a harmless banshee gives
    // no right to phase out.
    EXPECT_EQ(maiden->bansheeHitTime, 0);
}

TEST_F(MonsterIronMaidenTest, ItPhasesOutOnlyWithin1500MsOfHittingItsEnemy) {
    wzMonsterIronMaiden* maiden = Maiden();
    ASSERT_NE(maiden, nullptr);
    // The window is closed at its end: a hit 1500 ms old still allows the phase-out, one 1501 ms
    // old does not. The -1 entry is turned into a bansheeHitTime of 0.
    const struct {
        const char* what;
        int hitAgo;
        bool ever;
    } cases[] = {{"never hit", -1, false}, {"hit 1500 ms ago", 1500, true}, {"hit 1501 ms ago", 1501, false}};
    for (const auto& c : cases) {
        maiden->bansheeHitTime = c.hitAgo < 0 ? 0 : gameLocal.gameTime - c.hitAgo;
        // Reseeding for each case gives all of them the same rolls and makes the count repeatable.
        gameLocal.random.SetSeed(99);
        int starts = 0;
        for (int i = 0; i < 100; i++) {
            // Without this, a phase-out queued by an earlier pass would still be in the thread and
            // be counted again.
            maiden->animChannels.torso.thread.Clear();
            maiden->CheckCombatActions();
            if (FirstState(maiden->animChannels.torso.thread) == "Torso_PhaseOut") starts++;
        }
        if (c.ever) {
            // The choice is random, so the bounds are wide: 26 to 74 starts in 100 checks pass.
            EXPECT_GT(starts, 25) << c.what << ": about half the checks";
            EXPECT_LT(starts, 75) << c.what;
        } else {
            EXPECT_EQ(starts, 0) << c.what;
        }
    }
}

TEST_F(MonsterIronMaidenTest, PhasingOutHidesItAndPhasingInNeedsTimeAndRoom) {
    wzMonsterIronMaiden* maiden = Maiden();
    ASSERT_NE(maiden, nullptr);
    EXPECT_EQ(maiden->Frame_PhaseOut(Stage(0)), 0);
    EXPECT_EQ(maiden->phaseTime, gameLocal.gameTime);
    EXPECT_TRUE(maiden->IsConcealed());
    EXPECT_FALSE(maiden->HasFlag(EF_TAKEDAMAGE));
    EXPECT_TRUE(maiden->move.allowHiddenMovement);
    // The parameter holds the time in seconds, so a game time of 2500 ms is stored as 2.5.
    EXPECT_EQ(maiden->renderEntity.shaderParms[5], static_cast<float>(gameLocal.gameTime) * 0.001f);
    const int all = (1 << AITACTICAL_MELEE) | (1 << AITACTICAL_RANGED) | (1 << AITACTICAL_TURRET);
    EXPECT_EQ(maiden->FilterTacticalFlags(all) & (1 << AITACTICAL_MELEE), 0) << "hidden: ranged and turret only";
    // Every case counts from this one moment; the clock is set afresh each time and does not add
    // up over the cases.
    const int phased = maiden->phaseTime;
    // Two limits apply. Once the move is done, 3000 ms are enough, that value included; while
    // still moving, more than 10000 ms must have passed.
    const struct {
        const char* what;
        int after;
        bool done;
        bool in;
    } cases[] = {
        {"arrived, too soon", 2999, true, false}, {"arrived at 3000 ms", 3000, true, true},
        {"moving at 10000 ms", 10000, false, false}, {"moving past 10000 ms", 10001, false, true},
    };
    // A successful check only queues the phase-in state. The maiden stays phased until
    // Frame_PhaseIn runs, which is why the cases after the first success can still be refused or
    // accepted.
    for (const auto& c : cases) {
        gameLocal.gameTime = phased + c.after;
        maiden->move.fl.done = c.done;
        maiden->animChannels.torso.thread.Clear();
        EXPECT_EQ(maiden->CheckCombatActions(), c.in) << c.what;
        EXPECT_EQ(FirstState(maiden->animChannels.torso.thread), c.in ? "Torso_PhaseIn" : "") << c.what;
    }
    // Another creature where it stands keeps it phased.
    hxAI* blocker = ActorAt("blocker", maiden->physics->OriginOf(0));
    ASSERT_NE(blocker, nullptr);
    blocker->Reveal();
    // The clock still stands 10001 ms after the phase-out and the move is done, so time cannot be
    // the reason for the refusal; only the blocker is left.
    maiden->move.fl.done = true;
    maiden->animChannels.torso.thread.Clear();
    EXPECT_FALSE(maiden->CheckCombatActions());
    blocker->SetFlag(EF_TAKEDAMAGE, false);
    EXPECT_TRUE(maiden->CheckCombatActions()) << "only damageable entities block it";
    gameLocal.gameTime += 16;
    EXPECT_EQ(maiden->Frame_PhaseIn(Stage(0)), 0);
    EXPECT_EQ(maiden->phaseTime, 0);
    EXPECT_FALSE(maiden->IsConcealed());
    EXPECT_TRUE(maiden->HasFlag(EF_TAKEDAMAGE));
    // The clock is now 10017 ms past the phase-out, so this match shows that phasing in stamps the
    // parameter anew.
    EXPECT_EQ(maiden->renderEntity.shaderParms[5], static_cast<float>(gameLocal.gameTime) * 0.001f);
    // Not phased: the phase-in frame does nothing.
    maiden->Conceal();
    // The maiden is concealed but its phaseTime is already 0: concealment alone is not enough for
    // this frame command to reveal it.
    maiden->Frame_PhaseIn(Stage(0));
    EXPECT_TRUE(maiden->IsConcealed());
}

TEST_F(MonsterIronMaidenTest, SaveAndRestoreKeepThePhaseAndRereadTheJoint) {
    wzMonsterIronMaiden* maiden = Maiden({{"action_bansheeAttack", "1"}});
    ASSERT_NE(maiden, nullptr);
    maiden->phaseTime = 1234;
    maiden->bansheeHitTime = 999;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { maiden->Save(&save); });
    // The copy gets another joint on purpose. Had the saved joint been taken over, the check below
    // would find "head" instead of "spine".
    wzMonsterIronMaiden* copy = Maiden({{"name", "copy"}, {"joint_bansheeAttack", "spine"}});
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(copy->phaseTime, 1234);
    EXPECT_EQ(copy->bansheeHitTime, 999);
    // Only the saved maiden was passed action_bansheeAttack, so the enabled state is expected to
    // come with the restored action.
    EXPECT_FALSE(copy->actionBansheeAttack.fl.disabled);
    EXPECT_EQ(copy->bansheeJoint, copy->AnimatorOf()->FindJoint("spine"));
    EXPECT_TRUE(copy->bansheeDamageKnown);
}

}  // namespace
