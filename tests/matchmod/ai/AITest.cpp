// The AI character: its saved flag bytes bit for bit, scripts and talk states, the spawn keys, the
// think rotation and the frame's enemy upkeep, yaw and action clock, threat, flag overrides,
// combat actions' statuses and random draws, and the monster listing.
#include "baselib/containers/CmdArgs.h"
#include "baselib/text/Str.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/mapents/Objective.h"
#include "matchmod/mapents/Spawner.h"
#include "matchmod/ai/AASTacticalSensor.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AIHelper.h"
#include "matchmod/ai/AITether.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/TestServices.h"
#include "tests/support/EngineRecorders.h"
#include "matchmod/entity/ClientEffect.h"

#include <cstring>
#include <string>
#include <vector>

// The console listing is a free function, declared here by hand so that the last test of the
// AITest group can call it with an empty argument list and read what it prints. Its signature must
// match the definition, or the test program does not link.
void AI_ListMonsters_f(const hxCmdArgs& args);

namespace {

// A footprint of 32 by 32 and a height of 64, with the origin at the feet. The reach tests count
// on the half width of 16: a body placed at x = 60 has its near face at x = 44.
const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

// The tests share global state: the registry, the game clock, the random seed and the console
// variables. SetUp and TearDown put back the parts that would leak into the next test. An AI comes
// from the helper AI(), which gives it a body of known size at its origin key; a test then changes
// its fields directly and runs single steps such as FrameUpdate or ChooseFocus.
class AITest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        aiRegistry.Clear();
        // With 16 ms a frame the action clock reads 32 after two updates and 48 after three, which
        // the clock test expects to the millisecond.
        gameLocal.frameMsec = 16;
    }
    void TearDown() override {
        // The console variables outlive a test. They are reset here and not at the end of the test
        // bodies, because a failing ASSERT returns early. With g_monsters left off, for instance,
        // the next test's AI would spawn without its own physics or sensor.
        ai_disableSimpleThink.SetBool(false);
        g_monsters.SetBool(true);
        ai_disableAttacks.SetBool(false);
        EntityFixture::TearDown();
    }
    // Spawns an AI with the given keys and returns null when the spawn fails, so callers assert
    // the pointer first. The body goes through the physics pointer and not through physicsObj,
    // which lets the helper also serve an AI that spawned with monsters off and never switched to
    // its own physics object.
    hxAI* AI(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        hxAI* ai = Spawn<hxAI>(pairs);
        if (ai == nullptr) return nullptr;
        ai->physics->AssignClipBox(BOX, 1.0f);
        hxVec3 spot;
        // The origin key is read again after the box is set, so a test moves an AI by its "origin"
        // key alone; without the key it stands at 0 0 0.
        ai->spawnArgs.GetVector("origin", "0 0 0", spot);
        ai->physics->PlaceOrigin(spot);
        ai->SetFlag(EF_NEVER_DORMANT, true);
        return ai;
    }
    // The enemy last seen standing at the spot, chest and eyes 32 up; the AI faces +x.
    static void SeenAt(hxAI* ai, const hxVec3& where) {
        ai->enemy.lastChestPosition = where + hxVec3(0, 0, 32);
        ai->enemy.lastEyePosition = where + hxVec3(0, 0, 32);
        // Attack cones are measured from this yaw. At 0, a target placed at 120 degrees on the
        // circle is also 120 degrees to the AI's left.
        ai->move.yaw_current = 0.0f;
    }
    // Looks for a part of the text in the recorded warnings, so a test need not know the whole
    // message. The record also holds warnings from spawning; a test that expects silence has to
    // clear it first.
    static bool Warned(const std::string& text) {
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

// ---- Saved bytes ----------------------------------------------------------------------------------

TEST(AIFlagBytes, EachAiflFlagAloneSetsItsByteAndBit) {
    // One row for each flag with its place in the saved record. The places run on without gaps,
    // eight to a byte: meleeSuperhero is the 20th row, index 19, so byte 19 / 8 = 2 and bit 19 % 8
    // = 3. Moving a flag would change the meaning of existing saves.
    const struct {
        bool hxAIFlags::*flag;
        int byte, bit;
    } cases[] = {
        {&hxAIFlags::initialized, 0, 0},    {&hxAIFlags::damage, 0, 1},         {&hxAIFlags::pain, 0, 2},
        {&hxAIFlags::dead, 0, 3},           {&hxAIFlags::activated, 0, 4},      {&hxAIFlags::jump, 0, 5},
        {&hxAIFlags::hitEnemy, 0, 6},       {&hxAIFlags::pushed, 0, 7},         {&hxAIFlags::disableAttacks, 1, 0},
        {&hxAIFlags::resumeTactical, 1, 1}, {&hxAIFlags::scriptedNoDormancy, 1, 2}, {&hxAIFlags::scripted, 1, 3},
        {&hxAIFlags::simpleThink, 1, 4},    {&hxAIFlags::ignoreFlashlight, 1, 5}, {&hxAIFlags::action, 1, 6},
        {&hxAIFlags::lookAtPlayer, 1, 7},   {&hxAIFlags::noLook, 2, 0},         {&hxAIFlags::undying, 2, 1},
        {&hxAIFlags::tetherFromLeaderMover, 2, 2}, {&hxAIFlags::meleeSuperhero, 2, 3}, {&hxAIFlags::killerGuard, 2, 4},
    };
    // A flag added to the record without a row here fails at this count. The 21 rows need three
    // bytes.
    EXPECT_EQ(hxAIFlags::numBits, static_cast<int>(std::size(cases)));
    for (const auto& c : cases) {
        hxAIFlags flags;
        flags.*c.flag = true;
        // The buffer starts with stray bits set, so ToBytes must write whole bytes. If it only
        // added its bits with OR, 0xAA would remain in the bytes that should be 0.
        uint8_t bytes[hxAIFlags::BYTES] = {0xAA, 0xAA, 0xAA};
        flags.ToBytes(bytes);
        for (int b = 0; b < hxAIFlags::BYTES; b++) {
            EXPECT_EQ(bytes[b], b == c.byte ? (1 << c.bit) : 0) << c.byte << ":" << c.bit;
        }
        hxAIFlags back;
        back.FromBytes(bytes);
        EXPECT_TRUE(back.*c.flag);
        // Checking the one flag would not notice a neighbour set by mistake. Writing the record
        // out a second time and comparing the bytes shows that FromBytes set this flag and no
        // other.
        uint8_t again[hxAIFlags::BYTES];
        back.ToBytes(again);
        EXPECT_EQ(std::vector<uint8_t>(again, again + 3), std::vector<uint8_t>(bytes, bytes + 3));
    }
}

TEST(AIFlagBytes, EachCombatFlagAloneSetsItsByteAndBit) {
    // This record has gaps: byte 0 leaves out bits 1, 4 and 5, and byte 1 uses bit 0 only. The
    // rows therefore give places and do not run on as in the table above.
    const struct {
        bool wzAICombatFlags::*flag;
        int byte, bit;
    } cases[] = {
        {&wzAICombatFlags::ignoreEnemies, 0, 0},     {&wzAICombatFlags::aware, 0, 2},
        {&wzAICombatFlags::tetherNoBreak, 0, 3},     {&wzAICombatFlags::seenEnemyDirectly, 0, 6},
        {&wzAICombatFlags::noCombatChatter, 0, 7},   {&wzAICombatFlags::tetherFacingClear, 1, 0},
    };
    for (const auto& c : cases) {
        wzAICombatFlags flags;
        flags.*c.flag = true;
        uint8_t bytes[2] = {0xFF, 0xFF};
        flags.ToBytes(bytes);
        EXPECT_EQ(bytes[c.byte], 1 << c.bit);
        // With two bytes, 1 - byte is the index of the other one, which must have lost its 0xFF.
        EXPECT_EQ(bytes[1 - c.byte], 0);
        wzAICombatFlags back;
        back.FromBytes(bytes);
        EXPECT_TRUE(back.*c.flag);
    }
    // Bits the record does not name read back as nothing.
    const uint8_t unnamed[2] = {0x32, 0xFE};
    // 0x32 is bits 1, 4 and 5, and 0xFE is bits 1 to 7, exactly the gaps of the table. Reading
    // them and writing again gives 0 in both bytes, so unnamed bits do not travel from one save to
    // the next.
    wzAICombatFlags none;
    none.FromBytes(unnamed);
    uint8_t out[2];
    none.ToBytes(out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
}

// ---- Scripts and talk -----------------------------------------------------------------------------

TEST_F(AITest, ScriptSlotNamesMatchWithoutCaseAndTheSubclassNamesAreIgnored) {
    hxAI* ai = AI({{"name", "grunt"}});
    ASSERT_NE(ai, nullptr);
    // This AI has no health key, and spawning without one prints a warning of its own. Without
    // this clear the check for an empty list would fail before SetScript had any part in it.
    TestCommon().warnings.clear();
    ai->SetScript("postHeal", "whatever");
    ai->SetScript("sight", "");
    ai->SetScript("sight", nullptr);
    EXPECT_TRUE(TestCommon().warnings.empty());
    ai->SetScript("bogus", "f");
    EXPECT_TRUE(Warned("unknown script 'bogus' specified on entity 'grunt'"));
}

TEST_F(AITest, TalkStatesAreCheckedUnsignedAndReportedByTheAIsCondition) {
    hxAI* ai = AI({{"name", "talker"}});
    ASSERT_NE(ai, nullptr);
    // A negative state turns into a very large number when seen as unsigned, so one upper limit
    // refuses both -1 and 6.
    EXPECT_THROW(ai->SetTalkState(-1), hxException);
    EXPECT_THROW(ai->SetTalkState(6), hxException);
    ai->SetTalkState(TALKSTATE_FOLLOW);
    ai->aifl.scripted = true;
    // The scripted condition changes only what is reported. The stored state stays FOLLOW and is
    // reported again as soon as the flag is cleared, so nothing has to restore it.
    EXPECT_EQ(ai->GetTalkState(), TALKSTATE_BUSY);
    ai->aifl.scripted = false;
    EXPECT_EQ(ai->GetTalkState(), TALKSTATE_FOLLOW);
    EXPECT_EQ(ai->talkState, TALKSTATE_FOLLOW);
    ai->aifl.dead = true;
    EXPECT_EQ(ai->GetTalkState(), TALKSTATE_DEAD);
    // A stored NONE outranks the dead condition: the same dead AI that reported DEAD a moment ago
    // now reports NONE.
    ai->SetTalkState(TALKSTATE_NONE);
    EXPECT_EQ(ai->GetTalkState(), TALKSTATE_NONE);
    // Death is taken back before the next check, so that being hidden is the only condition left
    // that can turn TALK into NONE.
    ai->aifl.dead = false;
    ai->SetTalkState(TALKSTATE_TALK);
    ai->SetFlag(EF_HIDDEN, true);
    EXPECT_EQ(ai->GetTalkState(), TALKSTATE_NONE);
}

TEST_F(AITest, ApplySpawnFlagTouchesOnlyItsBit) {
    hxAI* ai = AI({{"name", "pushy"}, {"allowPlayerPush", "1"}});
    ASSERT_NE(ai, nullptr);
    // Bit 0x10 is the one allowPlayerPush controls. The rest of the mask is kept to compare as a
    // whole, which catches a change to any neighbouring bit.
    const int others = ai->combat.tacticalMaskAvailable & ~0x10;
    EXPECT_NE(ai->combat.tacticalMaskAvailable & 0x10, 0);
    ai->spawnArgs.Set("allowPlayerPush", "0");
    // ApplySpawnFlag takes the name of a key and reads its value again from spawnArgs, so the new
    // value has to be set before the call. The name matches without regard to case; an unknown
    // name changes nothing in the mask.
    ai->ApplySpawnFlag("ALLOWPLAYERPUSH");
    EXPECT_EQ(ai->combat.tacticalMaskAvailable, others);
    ai->spawnArgs.Set("noLook", "1");
    ai->ApplySpawnFlag("noLook");
    EXPECT_TRUE(ai->aifl.noLook);
    ai->ApplySpawnFlag("unknown");
    EXPECT_EQ(ai->combat.tacticalMaskAvailable, others);
}

// ---- Spawn ----------------------------------------------------------------------------------------

TEST_F(AITest, NoMonstersPostsOnlyTheRemovalAndReadsNothing) {
    // Must be off before the spawn, since it is the spawn that looks at it.
    g_monsters.SetBool(false);
    hxAI* ai = AI({{"name", "absent"}, {"team", "0"}, {"announceRate", "0"}});
    ASSERT_NE(ai, nullptr);
    EXPECT_NE(ai->physics, &ai->physicsObj);
    EXPECT_EQ(ai->aasSensor, nullptr);
    // A normal spawn raises an announceRate of 0 to 0.2, as the next test shows. A plain 0 here
    // therefore means that the key was not processed.
    EXPECT_EQ(ai->announceRate, 0.0f);
    EXPECT_TRUE(ai->stateThread.IsIdle());
}

TEST_F(AITest, SpawnKeysBecomeTheRecords) {
    hxAI* ai = AI({{"name", "keyed"},
                   {"health", "100"},
                   {"announceRate", "0"},
                   {"npc_name", "Bob"},
                   {"talks", "3"},
                   {"tactical_cover", "1"},
                   {"tactical_ranged", "1"},
                   {"attackSightDelay", "1e12"},
                   {"passivePrefix", "crouch"},
                   {"anim_crouch_idle1", "a"},
                   {"anim_crouch_idle2", "b"},
                   {"anim_fidget", "c"},
                   {"look_joint nosuchjoint", "10 10 0"}});
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->physics, &ai->physicsObj);
    EXPECT_FLOAT_EQ(ai->announceRate, 0.2f);
    EXPECT_EQ(ai->combat.tacticalPainThreshold, 25);
    EXPECT_EQ(ai->talkState, TALKSTATE_BUSY);
    // 0xbec does not contain 0x400, so the expected mask is 0xfec. Bit 0x10 is clear in it because
    // this AI has no allowPlayerPush key.
    EXPECT_EQ(ai->combat.tacticalMaskAvailable, 0xbec | 0x400);
    // 1e12 does not fit an int, and converting such a float directly is undefined in C++. The
    // spawn has to limit the value first, here to the largest int.
    EXPECT_EQ(ai->combat.attackSightDelay, INT32_MAX);
    // No team key is given, so 1 is the default. That is why the tests put an opponent on team 0
    // and leave the team out for the AI under test.
    EXPECT_EQ(ai->team, 1);
    // The underscore is added at spawn, so that the prefix can be put straight into key names:
    // "anim_" + "crouch_" + "idle" gives the idle prefix below. Two keys with that beginning,
    // idle1 and idle2, set multipleIdles.
    EXPECT_STREQ(ai->passive.prefix.Text(), "crouch_");
    EXPECT_STREQ(ai->passive.animIdlePrefix.Text(), "anim_crouch_idle");
    EXPECT_TRUE(ai->passive.fl.multipleIdles);
    // There is no anim_crouch_fidget key, so the search falls back from the passive name to the
    // plain one.
    EXPECT_STREQ(ai->passive.animFidgetPrefix.Text(), "anim_fidget");
    EXPECT_STREQ(ai->passive.animTalkPrefix.Text(), "");
    EXPECT_TRUE(ai->aifl.resumeTactical);
    EXPECT_TRUE(ai->aifl.ignoreFlashlight);
    EXPECT_TRUE(Warned("Unknown look_joint 'nosuchjoint' on entity keyed"));
    EXPECT_TRUE(ai->stateThread.CurrentStateIs("State_WakeUp"));
}

TEST_F(AITest, APassiveStartIgnoresEnemiesAndIsNoLongerAware) {
    // Value 1 makes the AI ignore enemies and clears its awareness. Value 2 does the same and also
    // sets noLook, even though the noLook key of this AI says 0.
    const struct {
        const char* passive;
        bool ignoreEnemies, aware, noLook;
    } cases[] = {{"0", false, true, false}, {"1", true, false, false}, {"2", true, false, true}};
    for (const auto& c : cases) {
        // An ambusher starts aware: only the passive start clears it.
        hxAI* ai = AI({{"passive", c.passive}, {"ambush", "1"}, {"noLook", "0"}});
        ASSERT_NE(ai, nullptr);
        EXPECT_EQ(ai->combat.fl.ignoreEnemies, c.ignoreEnemies) << c.passive;
        EXPECT_EQ(ai->combat.fl.aware, c.aware) << c.passive;
        EXPECT_EQ(ai->aifl.noLook, c.noLook) << c.passive;
        EXPECT_EQ(ai->enemy.ent.GetEntity(), nullptr) << c.passive;
        // Each case removes its AI, so that the next one does not find it still standing at the
        // same origin.
        delete ai;
    }
}

TEST_F(AITest, AnAIIsObjectiveCriticalByItsOwnKeysAndAFailedObjectiveTarget) {
    hxEntity* failure = Spawn<wzObjectiveFailed>({{"name", "lost"}});
    hxEntity* plain = Thing({{"name", "crate"}});
    ASSERT_TRUE(failure && plain);
    // A title key is enough without a target. inv_objective counts only together with a target
    // that is a failed objective: with a crate as target it does not, and neither does the failed
    // objective without the key.
    const struct {
        const char* failedTitle;   // null: no key
        bool invObjective;
        hxEntity* target;
        bool critical;
    } cases[] = {{nullptr, false, nullptr, false}, {"", false, nullptr, true},  {"Keep him", false, nullptr, true},
                 {nullptr, true, failure, true},   {nullptr, true, plain, false}, {nullptr, false, failure, false}};
    for (const auto& c : cases) {
        hxAI* ai = AI();
        ASSERT_NE(ai, nullptr);
        if (c.failedTitle != nullptr) ai->spawnArgs.Set("objectivetitle_failed", c.failedTitle);
        if (c.invObjective) ai->spawnArgs.Set("inv_objective", "1");
        if (c.target != nullptr) ai->targets.Append(hxEntityHandle(c.target));
        EXPECT_EQ(ai->IsObjectiveCritical(), c.critical) << (c.failedTitle ? c.failedTitle : "-") << c.invObjective;
        delete ai;
    }
}

TEST_F(AITest, HiddenStartWaitsForActivationAndHealthIsSet) {
    hxAI* ai = AI({{"name", "lurker"}, {"hide", "1"}});
    ASSERT_NE(ai, nullptr);
    EXPECT_TRUE(ai->IsConcealed());
    EXPECT_TRUE(ai->stateThread.CurrentStateIs("Wait_Activated"));
    // Two states are on the thread: the wait comes first, and what the AI does once activated is
    // queued behind it. Clearing the thread while the AI is hidden would lose the second one.
    EXPECT_EQ(ai->stateThread.NumStates(), 2);
    // A missing health key leaves the AI with 1 and not 0, so it does not start out dead; the
    // warning tells the mapper.
    EXPECT_EQ(ai->health, 1);
    EXPECT_TRUE(Warned("entity 'lurker' doesn't have health set"));
    EXPECT_FALSE(ai->AcceptsDamage());
}

TEST_F(AITest, TalkStateFromTheNpcKeys) {
    // follows is looked at before talks: with both at 1 the state is FOLLOW, and only with follows
    // at 0 does talks choose. There 1 means TALK, 2 IGNORE and 0 BUSY; the spawn test shows that 3
    // ends as BUSY too.
    const struct {
        const char* npc;
        const char* follows;
        const char* talks;
        int state;
    } cases[] = {{"", "1", "1", TALKSTATE_NONE}, {"Ann", "1", "1", TALKSTATE_FOLLOW}, {"Ann", "0", "1", TALKSTATE_TALK},
                 {"Ann", "0", "2", TALKSTATE_IGNORE}, {"Ann", "0", "0", TALKSTATE_BUSY}};
    for (const auto& c : cases) {
        hxAI* ai = AI({{"npc_name", c.npc}, {"follows", c.follows}, {"talks", c.talks}});
        ASSERT_NE(ai, nullptr);
        EXPECT_EQ(ai->talkState, c.state) << c.npc << c.follows << c.talks;
        delete ai;
    }
}

// ---- Frame update ---------------------------------------------------------------------------------

TEST_F(AITest, ThreeAIsEachThinkFullyInOneFrameOfThree) {
    std::vector<hxAI*> ais;
    for (const char* name : {"a", "b", "c"}) ais.push_back(AI({{"name", name}, {"health", "10"}}));
    std::vector<int> full(3, 0);
    for (int frame = 0; frame < 6; frame++) {
        // The registry opens the frame before the AIs update, since this call moves the rotation
        // on. Each AI then learns in its own FrameUpdate whether its turn has come, and
        // simpleThink tells which kind of think it had.
        aiRegistry.RunFrame();
        for (int i = 0; i < 3; i++) {
            ais[i]->FrameUpdate();
            if (!ais[i]->aifl.simpleThink) full[i]++;
        }
        gameLocal.gameTime += 16;
    }
    // Six frames with one full turn in three give each AI exactly two full thinks, whichever of
    // them the rotation starts with.
    EXPECT_EQ(full, (std::vector<int>{2, 2, 2}));
    ai_disableSimpleThink.SetBool(true);
    for (hxAI* ai : ais) {
        // RunFrame is not called again here, so the rotation stands still. The variable alone has
        // to give all three AIs a full think.
        ai->FrameUpdate();
        EXPECT_FALSE(ai->aifl.simpleThink);
    }
}

TEST_F(AITest, AnEnemyThatDiesHidesOrTurnsNotargetIsDropped) {
    // All four changes drop the enemy, but only a death leaves the dead mark in the enemy record.
    // In the last row the target joins team 1, the hunter's own default team.
    const struct {
        const char* what;
        void (*change)(hxAI* target);
        bool deadMark;
    } cases[] = {
        {"died", [](hxAI* t) { t->health = 0; }, true},
        {"notarget", [](hxAI* t) { t->SetFlag(EF_NOTARGET, true); }, false},
        {"hidden", [](hxAI* t) { t->SetFlag(EF_HIDDEN, true); }, false},
        {"same team", [](hxAI* t) { t->team = 1; }, false},
    };
    for (const auto& c : cases) {
        hxAI* ai = AI({{"name", "hunter"}, {"health", "10"}});
        hxAI* target = AI({{"name", "prey"}, {"health", "10"}, {"team", "0"}, {"origin", "300 0 0"}});
        ASSERT_TRUE(ai && target);
        // The enemy has to be valid when it is set. The change comes afterwards, so it is the
        // check within FrameUpdate that drops it and not a refusal by SetEnemy.
        ASSERT_TRUE(ai->SetEnemy(target));
        EXPECT_EQ(ai->Enemy(), target);
        c.change(target);
        ai->FrameUpdate();
        EXPECT_EQ(ai->Enemy(), nullptr) << c.what;
        EXPECT_EQ(ai->enemy.fl.dead, c.deadMark) << c.what;
        delete ai;
        delete target;
    }
}

TEST_F(AITest, APusherTurnsBothYawsAndTheIdealWraps) {
    // A turn rate of 0 keeps the AI from turning by itself, which leaves the pusher's 30 degrees
    // as the only change to the current yaw.
    hxAI* ai = AI({{"name", "pushed"}, {"health", "10"}, {"turn_rate", "0"}});
    ASSERT_NE(ai, nullptr);
    ai->move.yaw_current = 350.0f;
    ai->move.yaw_ideal = 350.0f;
    ai->SetViewAngleDelta(hxAngles(0.0f, 30.0f, 0.0f));
    ai->FrameUpdate();
    // 350 + 30 is 380. The ideal yaw is brought back into one turn and reads 20, while the current
    // yaw keeps 380. Code comparing the two has to allow for a full turn between them.
    EXPECT_FLOAT_EQ(ai->move.yaw_ideal, 20.0f);
    EXPECT_FLOAT_EQ(ai->move.yaw_current, 380.0f);
    // The delta is used up by the update. If it remained, the next frame would turn the AI by
    // another 30 degrees.
    EXPECT_FLOAT_EQ(ai->ViewAngleDelta().yaw, 0.0f);
}

TEST_F(AITest, TheActionClockStandsStillWhileAnActionRuns) {
    hxAI* ai = AI({{"name", "clock"}, {"health", "10"}});
    ASSERT_NE(ai, nullptr);
    ai->FrameUpdate();
    ai->FrameUpdate();
    EXPECT_EQ(ai->actionTime, 32);
    ai->aifl.action = true;
    ai->FrameUpdate();
    // The frame with a running action adds nothing, so timers based on actionTime do not run out
    // while the AI is busy with an action. The count goes on from 32 afterwards, without catching
    // up.
    EXPECT_EQ(ai->actionTime, 32);
    ai->aifl.action = false;
    ai->FrameUpdate();
    EXPECT_EQ(ai->actionTime, 48);
}

TEST_F(AITest, ThePerThinkFlagsLastOneThink) {
    hxAI* ai = AI({{"name", "flags"}, {"health", "10"}});
    ASSERT_NE(ai, nullptr);
    ai->aifl.damage = ai->aifl.pain = ai->aifl.pushed = true;
    ai->aifl.dead = true;
    // The pusher's handle goes together with the pushed flag. A handle left behind would name a
    // pusher from an earlier frame. The dead flag set above is a lasting state and must survive
    // the think.
    ai->pushedBy.Set(ai);
    ai->FrameUpdate();
    EXPECT_FALSE(ai->aifl.damage || ai->aifl.pain || ai->aifl.pushed);
    EXPECT_TRUE(ai->aifl.dead);
    EXPECT_EQ(ai->pushedBy.GetEntity(), nullptr);
}

TEST_F(AITest, InvalidCoverForTheGraceTimeForcesATacticalUpdate) {
    hxAI* ai = AI({{"name", "cover"}, {"health", "10"}, {"maxInvalidCoverTime", "1"}});
    ASSERT_NE(ai, nullptr);
    ai->combat.tacticalCurrent = AITACTICAL_COVER;
    // A cover search's set-up accepts a lean feature beside the AI; flag 0x40 is refused by every search.
    hxAASFeature good{0, 0, 0, FEATURE_LEFT, {127, 127, 0, 0}};
    hxAASFeature refused{0, 0, 0, FEATURE_LEFT | 0x40, {127, 127, 0, 0}};
    // The search comes before the reservation, because its set-up holds the limits by which a
    // reserved feature is judged valid.
    ai->aasSensor->SearchCover();
    ai->aasSensor->Reserve(&good);
    // The grace key is in seconds, so 1 means 1000 ms. The good feature stamps the valid time at
    // 1000. At 1999 only 999 ms have passed and the refused feature is tolerated; at 2000 the full
    // second is over and the cover fails.
    gameLocal.gameTime = 1000;
    EXPECT_TRUE(ai->CheckCoverValid());
    ai->aasSensor->Reserve(&refused);
    // Any value but 0 would do: it shows that the update time is left alone within the grace time
    // and is set to 0, meaning at once, when the cover fails.
    ai->combat.tacticalUpdateTime = 5;
    gameLocal.gameTime = 1999;
    EXPECT_TRUE(ai->CheckCoverValid());
    EXPECT_EQ(ai->combat.tacticalUpdateTime, 5);
    gameLocal.gameTime = 2000;
    EXPECT_FALSE(ai->CheckCoverValid());
    EXPECT_EQ(ai->combat.tacticalUpdateTime, 0);
    EXPECT_EQ(ai->combat.coverValidTime, 0);
}

TEST_F(AITest, ChatterSchedulesBetweenThreeQuartersAndFiveQuartersOfTheRate) {
    hxAI* ai = AI({{"name", "chatty"}, {"health", "10"}, {"chatter_rate_idle", "10"}});
    ASSERT_NE(ai, nullptr);
    ai->aifl.initialized = true;
    gameLocal.gameTime = 5000;
    for (int i = 0; i < 20; i++) {
        // Setting the time back to 0 makes the chatter due again on each pass. The rate of 10
        // seconds is spread by 2500 ms either way, so from 5000 the next time lies between 12500
        // and 17500. Twenty draws test the limits, not one chosen value.
        ai->chatterTime = 0;
        ai->UpdateChatter();
        EXPECT_GE(ai->chatterTime, 5000 + 7500);
        EXPECT_LE(ai->chatterTime, 5000 + 12500);
    }
}

// ---- Threat and overrides -------------------------------------------------------------------------

TEST_F(AITest, ThreatByTacticalKindAndUndying) {
    hxAI* ai = AI({{"threatBase", "2"}});
    ASSERT_NE(ai, nullptr);
    // With a base of 2, melee doubles the threat to 4, hiding halves it to 1 and ranged leaves it.
    // Undying then takes a quarter of the result: 4 becomes 1, and 1 becomes 0.25.
    const struct {
        int kind;
        bool undying;
        float threat;
    } cases[] = {{AITACTICAL_MELEE, false, 4}, {AITACTICAL_HIDE, false, 1}, {AITACTICAL_RANGED, false, 2},
                 {AITACTICAL_MELEE, true, 1},  {AITACTICAL_HIDE, true, 0.25f}};
    for (const auto& c : cases) {
        ai->combat.tacticalCurrent = c.kind;
        ai->aifl.undying = c.undying;
        ai->UpdateThreat();
        EXPECT_FLOAT_EQ(ai->combat.threatCurrent, c.threat);
    }
}

TEST_F(AITest, OverridesRememberTheEarlierValue) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    ai->SetFlag(EF_TAKEDAMAGE, true);
    ai->OverrideFlag(AIFLAGOVERRIDE_DAMAGE, false);
    EXPECT_FALSE(ai->AcceptsDamage());
    // An override keeps two bits: the upper one says that an override was made, the lower one
    // holds the value from before. The flag was on, which gives 0x3. Restoring reads the lower bit
    // and leaves both in place.
    EXPECT_EQ(ai->flagOverrides, 0x3);
    ai->RestoreOverriddenFlag(AIFLAGOVERRIDE_DAMAGE);
    EXPECT_TRUE(ai->AcceptsDamage());
    EXPECT_EQ(ai->flagOverrides, 0x3);
    ai->OverrideFlag(AIFLAGOVERRIDE_DAMAGE, false);
    ai->OverrideFlag(AIFLAGOVERRIDE_DAMAGE, true);
    // The second override in a row finds the flag already off and remembers that value, so the
    // lower bit is cleared and the first value is lost. Overrides do not nest.
    EXPECT_EQ(ai->flagOverrides, 0x2);
    // Index 4 names no override and must leave the bits as they are.
    ai->OverrideFlag(4, true);
    EXPECT_EQ(ai->flagOverrides, 0x2);
}

TEST(AIUtility, InterceptOffsetAndYawDelta) {
    // A target that stands still needs no lead, so the offset is zero whatever the distance.
    EXPECT_EQ(hxAI::PredictInterceptOffset(hxVec3(0, 0, 0), hxVec3(100, 0, 0), 50, hxVec3(0, 0, 0)), hxVec3(0, 0, 0));
    // Running away faster than the shot: no meeting time.
    EXPECT_EQ(hxAI::PredictInterceptOffset(hxVec3(0, 0, 0), hxVec3(100, 0, 0), 50, hxVec3(100, 0, 0)), hxVec3(0, 0, 0));
    // A target crossing at 30 from 400 ahead meets a shot of 50 when 50t = |(400, 30t)|: t = 10.
    const hxVec3 offset = hxAI::PredictInterceptOffset(hxVec3(0, 0, 0), hxVec3(400, 0, 0), 50, hxVec3(0, 30, 0));
    // In 10 seconds the shot flies 500, the long side of a triangle with sides 400 and 300. The
    // offset is the target's own way in that time, 30 * 10 = 300.
    EXPECT_NEAR(offset.y, 300.0f, 0.01f);
}

// ---- Combat actions -------------------------------------------------------------------------------

TEST_F(AITest, CombatActionStatusesAndRetries) {
    hxAI* ai = AI({{"name", "fighter"},
                   {"health", "10"},
                   {"action_evadeLeft", "1"},
                   {"action_evadeLeft_chance", "0"},
                   {"action_evadeRight", "1"},
                   {"action_evadeRight_failRate", "0.25"},
                   {"action_jumpBack_rate", "-5"},
                   {"action_rangedAttack", "1"}});
    ASSERT_NE(ai, nullptr);
    gameLocal.gameTime = 5000;
    // The action clock is set apart from the game time of 5000 on purpose. The retry times below,
    // 1100 and 1250, can only come from this clock.
    ai->actionTime = 1000;
    // Missing or 0: disabled whatever else.
    EXPECT_FALSE(ai->PerformCombatAction(ai->actionJumpBack, nullptr, nullptr));
    EXPECT_EQ(ai->actionJumpBack.status, AIACTIONSTATUS_DISABLED);
    EXPECT_EQ(ai->actionJumpBack.timer.rate, 0);
    // A failed chance retries after 100 ms of action time.
    const int seed = gameLocal.random.GetSeed();
    EXPECT_FALSE(ai->PerformCombatAction(ai->actionEvadeLeft, nullptr, nullptr));
    EXPECT_EQ(ai->actionEvadeLeft.status, AIACTIONSTATUS_FAILED_CHANCE);
    EXPECT_EQ(ai->actionEvadeLeft.timer.nextTime, 1100);
    // A second generator with the same seed, moved on by one draw, must end with the same seed as
    // the game's. This counts the draws, which matters because one draw too many shifts all later
    // random results.
    hxRandom expected(seed);
    expected.RandomInt();
    EXPECT_EQ(gameLocal.random.GetSeed(), expected.GetSeed()) << "one draw for the chance";
    // A refused condition retries after the fail rate, with no draw.
    const int before = gameLocal.random.GetSeed();
    EXPECT_FALSE(ai->PerformCombatAction(ai->actionEvadeRight, &hxAI::CheckEvadeRightAction, &ai->actionTimerEvade));
    EXPECT_EQ(ai->actionEvadeRight.status, AIACTIONSTATUS_FAILED_CONDITION);
    // The fail rate of 0.25 is in seconds: 250 ms after 1000. The condition is refused before any
    // chance is rolled.
    EXPECT_EQ(ai->actionEvadeRight.timer.nextTime, 1250);
    EXPECT_EQ(gameLocal.random.GetSeed(), before);
    // No condition is passed this time, but the action clock still reads 1000 and the retry is due
    // at 1250, so the timer alone holds the action back.
    EXPECT_FALSE(ai->PerformCombatAction(ai->actionEvadeRight, nullptr, nullptr));
    EXPECT_EQ(ai->actionEvadeRight.status, AIACTIONSTATUS_FAILED_TIMER);
    // An attack needs a living enemy; with attacks off it is disabled.
    EXPECT_FALSE(ai->PerformCombatAction(ai->actionRangedAttack, nullptr, nullptr));
    EXPECT_EQ(ai->actionRangedAttack.status, AIACTIONSTATUS_FAILED_NOENEMY);
    // The AI still has no enemy, so the status changing from NOENEMY to DISABLED shows that the
    // variable is looked at first.
    ai_disableAttacks.SetBool(true);
    EXPECT_FALSE(ai->PerformCombatAction(ai->actionRangedAttack, nullptr, nullptr));
    EXPECT_EQ(ai->actionRangedAttack.status, AIACTIONSTATUS_DISABLED);
    EXPECT_STREQ(wzAICombatAction::StatusText(AIACTIONSTATUS_DISABLED), "Disabled");
}

TEST_F(AITest, AStartedActionHoldsTheMainThreadAndItsTimerJitters) {
    hxAI* ai = AI({{"name", "evader"}, {"health", "10"}, {"action_evadeLeft", "1"}, {"action_evadeLeft_rate", "2"}});
    ASSERT_NE(ai, nullptr);
    ai->actionTime = 500;
    const int seed = gameLocal.random.GetSeed();
    ASSERT_TRUE(ai->PerformCombatAction(ai->actionEvadeLeft, nullptr, &ai->actionTimerEvade));
    EXPECT_EQ(ai->actionEvadeLeft.status, AIACTIONSTATUS_OK);
    EXPECT_EQ(ai->actionAnim, -1);
    EXPECT_TRUE(ai->aifl.action);
    EXPECT_TRUE(ai->stateThread.CurrentStateIs("Wait_Action"));
    // Rate 2000 with diversity 0.5: jitter 2000, one draw for each timer.
    hxRandom expected(seed);
    // The same draw is made on a copy of the generator, so the time can be checked exactly. r runs
    // from 0 to 1999, which puts the next time between 1501 and 3500.
    const int r = expected.RandomInt() % 2000;
    EXPECT_EQ(ai->actionEvadeLeft.timer.nextTime, 500 + 2000 + 1000 - r);
    EXPECT_GT(ai->actionEvadeLeft.timer.nextTime, 500 + 1000);
    EXPECT_LE(ai->actionEvadeLeft.timer.nextTime, 500 + 3000);
    // The other actions are held back until half way between now and the action's next time. With
    // r = 0 that is (3500 + 500) / 2 = 2000.
    EXPECT_EQ(ai->actionSkipTime, (ai->actionEvadeLeft.timer.nextTime + 500) / 2);
    EXPECT_EQ(ai->actionTimerEvade.nextTime, 500);   // its own rate is 0: no jitter, no draw
    EXPECT_EQ(gameLocal.random.GetSeed(), expected.GetSeed());
    EXPECT_FALSE(ai->TryCombatActions());
}

// Every parsed anim comes back from a save; a count the rest of the file cannot hold is refused
// before it sizes the list.
TEST_F(AITest, ACombatActionSaveKeepsEveryAnimAndRefusesACountTheFileCannotHold) {
    hxDict args;
    args.Set("act", "1");
    for (int i = 0; i < 40; i++) args.Set(FormatTemp("act_anim%d", i), FormatTemp("swing%d", i));
    wzAICombatAction action;
    action.Parse(args, "act", nullptr, AIACTION_PARSE_ATTACK);
    ASSERT_EQ(action.anims.Num(), 40);
    hxFile_Memory out;
    {
        // The save object lives in its own block and is gone before the bytes are copied, so
        // whatever it writes at its end is in the copy.
        hxSaveGame save(&out);
        action.Save(&save);
    }
    std::vector<char> bytes(out.GetDataPtr(), out.GetDataPtr() + out.Length());
    {
        hxFile_Memory in("save");
        in.SetData(bytes.data(), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&in);
        wzAICombatAction copy;
        copy.Restore(&restore);
        EXPECT_FALSE(restore.Failed());
        ASSERT_EQ(copy.anims.Num(), 40);
        // Comparing the last name as well as the count shows that the strings were read in step,
        // with none cut off or skipped on the way.
        EXPECT_STREQ(copy.anims[39].Text(), action.anims[39].Text());
    }
    // The count follows the flag byte.
    const int32_t huge = 1 << 28;
    // Only the four bytes of the count are replaced, with 268435456, far more strings than a file
    // with 40 names can hold. memcpy is used because the position after a single byte is not
    // aligned for an int32_t.
    std::memcpy(bytes.data() + 1, &huge, sizeof(huge));
    hxFile_Memory in("save");
    in.SetData(bytes.data(), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&in);
    wzAICombatAction copy;
    // Both an exception and the failed state count as a refusal. What must hold either way is
    // checked last: the list has not grown.
    bool refused = false;
    try {
        copy.Restore(&restore);
    } catch (const hxException&) {
        refused = true;
    }
    EXPECT_TRUE(refused || restore.Failed());
    EXPECT_EQ(copy.anims.Num(), 0);
}

TEST(AICombatActionParse, EveryAnimKeyCountsAndRatesNeverNegative) {
    hxDict args;
    args.Set("act", "1");
    args.Set("act_rate", "nan");
    args.Set("act_failRate", "-3");
    // The 40 keys share one value, so this also shows that equal names are kept as separate
    // entries and that no fixed limit cuts the list short.
    for (int i = 0; i < 40; i++) args.Set(FormatTemp("act_anim%d", i), "swing");
    args.Set("act_anim_empty", "");
    wzAICombatAction action;
    action.Parse(args, "act", nullptr, AIACTION_PARSE_ATTACK);
    EXPECT_EQ(action.anims.Num(), 40);
    // A rate that is not a number and a negative one both end as 0, so a timer built on them
    // cannot lie in the past or become a meaningless integer.
    EXPECT_EQ(action.timer.rate, 0);
    EXPECT_EQ(action.failRate, 0);
    EXPECT_FALSE(action.fl.disabled);
    EXPECT_TRUE(action.fl.isAttack);
    EXPECT_TRUE(action.fl.noTurn);
    EXPECT_EQ(action.maxRange, -1.0f);
    // The call passes a null default state and the dictionary names none, so the parse falls back
    // to this one.
    EXPECT_STREQ(action.state.Text(), "Torso_Action");
}

// ---- Listing --------------------------------------------------------------------------------------

TEST_F(AITest, ListMonstersCountsPlacedAndSpawnable) {
    // The list names monsters by their definitions.
    if (gameLocal.FindEntityDef("monster_testchar", false) == nullptr) decls.DefineEntity("monster_testchar", {});
    hxAI* placed = AI({{"name", "placed"}, {"classname", "monster_testchar"}, {"health", "10"}});
    wzSpawner* spawner = Spawn<wzSpawner>({{"name", "spawner"}, {"def_spawn", "monster_testchar"}});
    hxAI* spawned = AI({{"name", "spawned"}, {"classname", "monster_testchar"}, {"health", "10"}});
    ASSERT_TRUE(placed && spawner && spawned);
    // Activating through the spawner ties this monster to it. The listing then leaves it out of
    // the placed ones, which is why its name must not appear in the output while the other one's
    // does.
    spawned->Activate(spawner);
    // Spawning may print too, so the record is emptied just before the command and holds its
    // output alone.
    TestCommon().printed.clear();
    hxCmdArgs args;
    AI_ListMonsters_f(args);
    const std::string out = TestCommon().printed;
    EXPECT_NE(out.find(std::string(48, '-') + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("placed"), std::string::npos);
    EXPECT_EQ(out.find("spawned"), std::string::npos) << out;
    EXPECT_NE(out.find("(1)   2: monster_testchar"), std::string::npos) << out;
    EXPECT_NE(out.find("...1 monsters (1 unique types)"), std::string::npos) << out;
}

}  // namespace

namespace {

// ---- Melee ----------------------------------------------------------------------------------------

class AIMeleeTest : public AITest {
protected:
    void TearDown() override {
        // Tests of this group raise the skill, and some end with it raised. It goes back to 1
        // here, before the base class resets its own variables and takes down the entities.
        g_skill.SetInteger(1);
        AITest::TearDown();
    }
};

TEST_F(AIMeleeTest, TheReachIsTheMeleeBoxAndARangeOfZeroMisses) {
    hxAI* ai = AI({{"name", "brute"}, {"health", "10"}, {"origin", "0 0 0"}});
    hxAI* victim = AI({{"name", "victim"}, {"health", "10"}, {"team", "0"}, {"origin", "60 0 0"}});
    ASSERT_TRUE(ai && victim);
    hxDict def;
    def.Set("classname", "damage_test");
    ASSERT_TRUE(ai->SetEnemy(victim));
    EXPECT_TRUE(ai->TestMelee());
    ai->combat.meleeRange = 0.0f;
    EXPECT_FALSE(ai->TestMelee());
    EXPECT_FALSE(ai->MeleeAttackHit("melee", &def));
    // The melee box spans the range around the origin; the victim's box starts at 60 - 16.
    ai->combat.meleeRange = 43.9f;
    // The victim's near face is at 44: a box reaching to 43.9 falls short, and at exactly 44.0 the
    // two only touch, which already counts as a hit.
    EXPECT_FALSE(ai->TestMelee());
    ai->combat.meleeRange = 44.0f;
    EXPECT_TRUE(ai->TestMelee());
}

TEST_F(AIMeleeTest, TheSuperheroScale) {
    // The superhero results fit six times the scale, with a scale below 1 counted as 1: 0.5 gives
    // 6 and 2 gives 12. Against another superhero the result is 0.5, even with a scale of 2.
    const struct {
        const char* scale;
        bool superhero;
        bool enemySuperhero;
        float expected;
    } cases[] = {{"1", false, false, 1}, {"0.5", true, false, 6}, {"2", true, false, 12}, {"2", true, true, 0.5f}};
    for (const auto& c : cases) {
        hxAI* ai = AI({{"damageScale", c.scale}});
        hxAI* target = AI({{"selfMeleeDamageScale", "1"}});
        ASSERT_TRUE(ai && target);
        ai->aifl.meleeSuperhero = c.superhero;
        target->aifl.meleeSuperhero = c.enemySuperhero;
        EXPECT_FLOAT_EQ(ai->MeleeDamageScale(target), c.expected) << c.scale;
        delete ai;
        delete target;
    }
}

}  // namespace

namespace {

TEST_F(AIMeleeTest, AtSkillOneALethalBlowIsForgivenOnceInFiveSeconds) {
    hxAI* ai = AI({{"name", "brute"}, {"health", "10"}});
    hxPlayer* player = Spawn<hxPlayer>({{"origin", "60 0 0"}});
    ASSERT_TRUE(ai && player);
    // The player does not come from AI(), so it gets its box and place by hand. Without them the
    // distance to the melee box would not be the one worked out for BOX.
    player->physics->AssignClipBox(BOX, 1.0f);
    player->physics->PlaceOrigin(hxVec3(60, 0, 0));
    player->health = 10;
    player->SetFlag(EF_TAKEDAMAGE, false);   // the blows that land change nothing of the player
    ASSERT_TRUE(ai->SetEnemy(player));
    hxDict lethal;
    lethal.Set("damage", "50");
    g_skill.SetInteger(1);
    // The blow at 10000 opens the mercy, and the one 500 ms later falls under it. At 13000 the
    // mercy is used up but its five seconds are not over, so the blow lands. 16000 is 6000 ms
    // after the start and opens a new one.
    const struct {
        int time;
        bool lands;
    } cases[] = {{10000, false}, {10500, false}, {13000, true}, {16000, false}, {16500, false}, {19000, true}};
    for (const auto& c : cases) {
        gameLocal.gameTime = c.time;
        EXPECT_EQ(ai->MeleeAttackHit("melee", &lethal), c.lands) << c.time;
    }
    g_skill.SetInteger(2);
    gameLocal.gameTime = 21000;
    // Skill 2 knows no mercy: the same blow that was forgiven at skill 1 now lands.
    EXPECT_TRUE(ai->MeleeAttackHit("melee", &lethal));
    EXPECT_EQ(ai->lastAttackTime, 21000);
}

// The mercy belongs to the player's life: a player who comes back within five seconds of one is
// forgiven again, and a second player is never covered by the first one's.
TEST_F(AIMeleeTest, TheMercyWindowIsThePlayersAndANewLifeStartsWithout) {
    hxAI* ai = AI({{"name", "brute"}, {"health", "10"}});
    hxPlayer* first = Spawn<hxPlayer>({{"origin", "60 0 0"}});
    hxPlayer* second = Spawn<hxPlayer>({{"origin", "0 60 0"}});
    ASSERT_TRUE(ai && first && second);
    hxDict lethal;
    lethal.Set("damage", "50");
    g_skill.SetInteger(1);
    for (hxPlayer* player : {first, second}) {
        player->physics->AssignClipBox(BOX, 1.0f);
        // Both players stand 60 units away, one on each axis, so both are within reach of the same
        // attacker, and the range plays no part in the results.
        player->physics->PlaceOrigin(player == first ? hxVec3(60, 0, 0) : hxVec3(0, 60, 0));
        player->health = 10;
        player->SetFlag(EF_TAKEDAMAGE, false);
        EXPECT_EQ(player->lastMeleeMercyTime, 0);
    }
    ASSERT_TRUE(ai->SetEnemy(first));
    gameLocal.gameTime = 10000;
    EXPECT_FALSE(ai->MeleeAttackHit("melee", &lethal));
    EXPECT_EQ(first->lastMeleeMercyTime, 10000);
    EXPECT_EQ(second->lastMeleeMercyTime, 0);
    // Within the window the first player is hit; the second has its own mercy left.
    gameLocal.gameTime = 11500;
    // This blow comes 1500 ms after the mercy began, too late to be forgiven with the first one,
    // as a blow after 500 ms was in the test before.
    EXPECT_TRUE(ai->MeleeAttackHit("melee", &lethal));
    ASSERT_TRUE(ai->SetEnemy(second));
    EXPECT_FALSE(ai->MeleeAttackHit("melee", &lethal));
    EXPECT_EQ(second->lastMeleeMercyTime, 11500);
    // A new life of the first player forgets the old window.
    first->Init();
    EXPECT_EQ(first->lastMeleeMercyTime, 0);
    // Init starts the life over, so the low health and the damage flag have to be set again for
    // the blow to be lethal and still change nothing.
    first->health = 10;
    first->SetFlag(EF_TAKEDAMAGE, false);
    ASSERT_TRUE(ai->SetEnemy(first));
    gameLocal.gameTime = 12000;
    // Only 2000 ms have passed since the mercy at 10000. If Init had kept the old time, this blow
    // would land.
    EXPECT_FALSE(ai->MeleeAttackHit("melee", &lethal));
    g_skill.SetInteger(2);
}

TEST_F(AIMeleeTest, ABlowOnTheLocalPlayerShowsItsImpactBetweenEightAndSixteenUnitsBeforeItsEyes) {
    hxAI* ai = AI({{"name", "brute"}, {"health", "10"}});
    hxPlayer* player = Spawn<hxPlayer>({{"origin", "60 0 0"}});
    ASSERT_TRUE(ai && player);
    player->physics->AssignClipBox(BOX, 1.0f);
    player->physics->PlaceOrigin(hxVec3(60, 0, 0));
    player->health = 100;
    player->SetFlag(EF_TAKEDAMAGE, false);
    player->firstPersonViewOrigin = hxVec3(60, 0, 60);
    player->firstPersonViewAxis = hxAngles(10, 170, 0).ToMat3();
    ASSERT_TRUE(ai->SetEnemy(player));
    g_skill.SetInteger(2);
    const int savedLocal = gameLocal.localClientNum;
    const bool savedFrame = gameLocal.newFrame;
    gameLocal.newFrame = true;
    hxDict def;
    def.Set("fx_impact", "blood_splat");
    // The effect needs both: the victim is the local player, and the damage definition names an
    // impact effect. The row without the effect must stay last, because it deletes the key from
    // the definition the rows share.
    const struct {
        bool local, hasEffect;
        int played;
    } cases[] = {{true, true, 1}, {false, true, 0}, {true, false, 0}};
    for (const auto& c : cases) {
        gameLocal.localClientNum = c.local ? player->entityNumber : -1;
        ASSERT_EQ(gameLocal.GetLocalPlayer() == player, c.local);
        if (!c.hasEffect) def.Delete("fx_impact");
        // The record of played effects is shared by the whole program, so each row starts it
        // empty.
        wzClientEffect::Played().Clear();
        ASSERT_TRUE(ai->MeleeAttackHit("melee", &def));
        const hxList<wzClientEffect::Record>& played = wzClientEffect::Played();
        ASSERT_EQ(played.Num(), c.played) << c.local << c.hasEffect;
        if (c.played == 0) continue;
        EXPECT_STREQ(played[0].name.Text(), "blood_splat");
        EXPECT_FALSE(played[0].loop);
        // On the line from the eyes to the attacker's eye point, 8 to 16 units out.
        const hxVec3 out = played[0].origin - player->firstPersonViewOrigin;
        hxVec3 toAttacker = ai->EyePoint() - player->firstPersonViewOrigin;
        toAttacker.Normalize();
        EXPECT_GE(out.Length(), 8.0f - 1e-3f);
        EXPECT_LE(out.Length(), 16.0f + 1e-3f);
        // The product of a vector with a unit vector equals its full length only when both point
        // the same way. Together with the two length checks this puts the effect on the line to
        // the attacker without fixing the random distance.
        EXPECT_NEAR(out * toAttacker, out.Length(), 1e-3f);
        const hxMat3 expected = hxAngles(-10, -170, 0).ToMat3();
        for (int row = 0; row < 3; row++) {
            EXPECT_NEAR((played[0].axis[row] - expected[row]).Length(), 0.0f, 1e-4f) << row;
        }
    }
    gameLocal.localClientNum = savedLocal;
    gameLocal.newFrame = savedFrame;
}

TEST_F(AIMeleeTest, TheMoveDebugDrawsTheMeleeBoxItTests) {
    hxAI* ai = AI({{"name", "brute"}, {"health", "10"}, {"origin", "0 0 0"}});
    hxAI* victim = AI({{"name", "victim"}, {"health", "10"}, {"team", "0"}, {"origin", "60 0 0"}});
    ASSERT_TRUE(ai && victim);
    ASSERT_TRUE(ai->SetEnemy(victim));
    ai->combat.meleeRange = 50.0f;
    hxRecordingRenderWorld world;
    hxRenderWorld* savedWorld = gameLocal.renderWorld;
    // The recording world is a local object, so the saved pointer must be put back before the test
    // ends, or the game would keep a pointer to a dead object.
    gameLocal.renderWorld = &world;
    for (const bool debug : {false, true}) {
        world.calls.clear();
        ai_debugMove.SetBool(debug);
        EXPECT_TRUE(ai->TestMelee());
        int boxes = 0;
        for (const std::string& call : world.calls) {
            if (call.rfind("bounds", 0) == 0) boxes++;
        }
        // The range of 50 passes the victim's near face at 44, so the test hits in both rounds and
        // only the drawing differs.
        EXPECT_EQ(boxes, debug ? 1 : 0) << debug;
    }
    ai_debugMove.SetBool(false);
    gameLocal.renderWorld = savedWorld;
}

}  // namespace

namespace {

// ---- Ranged attacks -------------------------------------------------------------------------------

TEST_F(AITest, AHitscanAimTrailsTheTargetByOneSecondUnlessItPredicts) {
    hxAI* ai = AI({{"name", "gunner"}, {"health", "10"}});
    hxAI* target = AI({{"name", "runner"}, {"health", "10"}, {"team", "0"}, {"origin", "400 0 0"}});
    ASSERT_TRUE(ai && target);
    ASSERT_TRUE(ai->SetEnemy(target));
    ai->enemy.lastChestPosition = hxVec3(400, 0, 40);
    ai->enemy.lastEyePosition = hxVec3(400, 0, 60);
    // The target runs along y at 100 a second, so the aim point lies at y = 100 * (predict - 1):
    // -100 for no prediction, -50 for half and 0 for full. The muzzle is as high as the chest,
    // which keeps the z part at 0.
    ai->enemy.smoothedVelocity = hxVec3(0, 100, 0);
    hxDict hitscanDef;
    const hxVec3 muzzle(0, 0, 40);
    for (float predict : {0.0f, 1.0f, 0.5f}) {
        hxVec3 dir;
        EXPECT_TRUE(ai->PredictAimDirection(muzzle, target, &hitscanDef, ai, dir, 0.0f, predict));
        const hxVec3 expected = (hxVec3(400, 100 * (predict - 1.0f), 40) - muzzle) * (1.0f / hxVec3(400, 100 * (predict - 1.0f), 0).Length());
        EXPECT_NEAR(dir.x, expected.x, 1e-5f) << predict;
        EXPECT_NEAR(dir.y, expected.y, 1e-5f) << predict;
        EXPECT_NEAR(dir.z, 0.0f, 1e-5f);
    }
    // No target: the view forward, and no aim.
    hxVec3 dir;
    EXPECT_FALSE(ai->PredictAimDirection(muzzle, nullptr, &hitscanDef, ai, dir, 0.0f, 0.0f));
    EXPECT_NEAR(dir.x, ai->viewAxis[0].x, 1e-6f);
    // A ratio of 0 skips both trials: the shot still has the muzzle forward, not an unset one.
    ai->projectileHeightToDistanceRatio = 0.0f;
    // The vector is cleared first, so a call that fails without writing it would show up as length
    // 0.
    dir = hxVec3(0, 0, 0);
    EXPECT_FALSE(ai->PredictAimDirection(muzzle, target, &hitscanDef, ai, dir, 0.0f, 0.0f));
    EXPECT_NEAR(dir.Length(), 1.0f, 1e-5f);
}

TEST_F(AITest, AShotUnderGravityIsLobbedOverAWallAndAFlatShotIsRefused) {
    const hxVec3 savedGravity = gameLocal.gravity;
    gameLocal.gravity = hxVec3(0, 0, -1000);
    hxAI* ai = AI({{"name", "lobber"}, {"health", "10"}});
    hxAI* target = AI({{"name", "hider"}, {"health", "10"}, {"team", "0"}, {"origin", "800 0 0"}});
    // A wall half way, higher than the muzzle and the target's chest.
    hxStaticEntity* wall = Thing({});
    wall->physics->AssignClipBox(hxBounds(hxVec3(-5, -500, 0), hxVec3(5, 500, 200)), 1.0f);
    wall->physics->AssignContents(CONTENTS_SOLID);
    wall->physics->PlaceOrigin(hxVec3(400, 0, 0));
    ASSERT_TRUE(ai && target);
    ASSERT_TRUE(ai->SetEnemy(target));
    ai->enemy.lastChestPosition = hxVec3(800, 0, 40);
    ai->enemy.lastEyePosition = hxVec3(800, 0, 60);
    const hxVec3 muzzle(0, 0, 40);
    hxDict lobbed;
    // At speed 1000 under gravity 1000, a chest 800 away at muzzle height can be hit by two arcs,
    // with slopes 1/2 and 2. The flat one rises 100 to a height of 140 and meets the wall of 200;
    // the steep one rises 400 to 440 and clears it.
    lobbed.Set("speed", "1000");
    lobbed.Set("gravity", "1");
    hxVec3 dir;
    EXPECT_TRUE(ai->PredictAimDirection(muzzle, target, &lobbed, ai, dir, 0.0f, 0.0f));
    // The arc flies over the wall: at the wall's distance it is above its top.
    ASSERT_GT(dir.x, 0.0f);
    // The time to the wall comes from the horizontal speed alone. The height there is the muzzle's
    // plus the climb minus the fall, half of 1000 * t * t.
    const float t = 400.0f / (1000.0f * dir.x);
    const float heightAtWall = muzzle.z + 1000.0f * dir.z * t - 0.5f * 1000.0f * t * t;
    EXPECT_GT(heightAtWall, 200.0f);
    EXPECT_NEAR(dir.Length(), 1.0f, 1e-4f);
    // The same speed without gravity can only fly straight into the wall.
    hxDict straight;
    straight.Set("speed", "1000");
    EXPECT_FALSE(ai->PredictAimDirection(muzzle, target, &straight, ai, dir, 0.0f, 0.0f));
    // The refused shot still leaves a direction behind: the last one tried, straight at the eyes
    // at height 60.
    EXPECT_NEAR(dir.z, (60.0f - 40.0f) / hxVec3(800, 0, 20).Length(), 1e-4f);
    // A ratio that keeps the arc under 0.1 of the distance cannot clear the wall either.
    ai->projectileHeightToDistanceRatio = 0.1f;
    EXPECT_FALSE(ai->PredictAimDirection(muzzle, target, &lobbed, ai, dir, 0.0f, 0.0f));
    gameLocal.gravity = savedGravity;
    delete wall;
}

TEST_F(AITest, AVolleyOfNoShotsStillCountsAndTheConeHoldsTheYaw) {
    // A count of 0 fires nothing, which leaves the side effects of the attack alone to be seen. An
    // accuracy of 0 leaves the volley axis without spread, so the angle can be worked out.
    hxAI* ai = AI({{"name", "gunner"},
                   {"health", "10"},
                   {"attack_base_count", "0"},
                   {"attack_base_accuracy", "0"},
                   {"attack_base_hitscan", "1"}});
    // 120 degrees to the AI's left (the AI faces +x).
    const float yaw = 120.0f * hxMath::PI / 180.0f;
    const hxVec3 where(400 * std::cos(yaw), 400 * std::sin(yaw), 0);
    hxAI* target = AI({{"name", "flanker"}, {"health", "10"}, {"team", "0"}, {"origin", where.ToString()}});
    ASSERT_TRUE(ai && target);
    ASSERT_TRUE(ai->SetEnemy(target));
    SeenAt(ai, where);
    gameLocal.gameTime = 7000;
    hxDict def;
    // No projectile is made, so there is none to return. A null result therefore does not mean
    // that the attack was not carried out, as the attack time below shows.
    EXPECT_EQ(ai->PerformAttack("base", &def, -1, target, hxVec3(0, 0, 0)), nullptr);
    EXPECT_EQ(ai->lastAttackTime, 7000);
    // The target AI heard the shot pass: along the volley axis, clamped 75 degrees left.
    EXPECT_FLOAT_EQ(target->combat.shotAtTime, 7000.0f);
    const hxVec3 axis0(std::cos(75.0f * hxMath::PI / 180.0f), std::sin(75.0f * hxMath::PI / 180.0f), 0);
    // The point of the shot's line nearest to the target, found by projecting the target's origin
    // on the axis. The AI stands at the origin, so nothing has to be added to it.
    const hxVec3 p = axis0 * ((target->physicsObj.OriginOf(0) - hxVec3(0, 0, 0)) * axis0);
    const hxVec3 side = p - target->physicsObj.OriginOf(0);
    // The way from the target to that point is at right angles to the axis: 75 - 90 = -15 degrees.
    // ToYaw gives this as 345, and taking off 360 above 180 brings it to the signed form of
    // shotAtAngle.
    EXPECT_NEAR(target->combat.shotAtAngle, hxVec3(side.x, side.y, 0).ToYaw() - 360.0f * (hxVec3(side.x, side.y, 0).ToYaw() > 180.0f), 0.5f);
    // And turns on the AI that shot at it.
    EXPECT_EQ(target->Enemy(), ai);
}

TEST_F(AITest, AnAttackReadsItsOwnKeysWhateverTheLengthOfItsName) {
    // Short names, a name that just fits a key of the longest suffix, and names past any buffer.
    const struct {
        std::string name;
        float cone;
    } cases[] = {{"base", 10.0f}, {"b", 20.0f}, {std::string(42, 'n'), 30.0f}, {std::string(43, 'm'), 40.0f},
                 {std::string(200, 'x'), 50.0f}};
    const float yaw = 120.0f * hxMath::PI / 180.0f;
    const hxVec3 where(400 * std::cos(yaw), 400 * std::sin(yaw), 0);
    for (const auto& c : cases) {
        const std::string key = "attack_" + c.name;
        const std::string cone = std::to_string(c.cone);
        // The joined key strings are temporaries whose characters are only pointed to. They live
        // until the end of this whole statement, so they are valid during the spawn but must not
        // be kept beyond it.
        hxAI* ai = AI({{"name", "gunner"},
                       {"health", "10"},
                       {(key + "_count").c_str(), "0"},
                       {(key + "_accuracy").c_str(), "0"},
                       {(key + "_cone").c_str(), cone.c_str()},
                       {(key + "_hitscan").c_str(), "1"}});
        hxAI* target = AI({{"name", "flanker"}, {"health", "10"}, {"team", "0"}, {"origin", where.ToString()}});
        ASSERT_TRUE(ai && target);
        ASSERT_TRUE(ai->SetEnemy(target));
        SeenAt(ai, where);
        hxDict def;
        EXPECT_EQ(ai->PerformAttack(c.name.c_str(), &def, -1, target, hxVec3(0, 0, 0)), nullptr);
        // The volley axis stops at this name's cone, not the default 75 degrees.
        const hxVec3 axis0(std::cos(c.cone * hxMath::PI / 180.0f), std::sin(c.cone * hxMath::PI / 180.0f), 0);
        const hxVec3 p = axis0 * (target->physicsObj.OriginOf(0) * axis0);
        const hxVec3 side = p - target->physicsObj.OriginOf(0);
        const float sideYaw = hxVec3(side.x, side.y, 0).ToYaw();
        // The angle is the cone minus 90, so the cones from 10 to 50 give -80 to -40, and the
        // default of 75 would give -15. With a tolerance of 0.5, a key read under a cut-off name
        // cannot pass.
        EXPECT_NEAR(target->combat.shotAtAngle, sideYaw - 360.0f * (sideYaw > 180.0f), 0.5f) << c.name.size();
        delete target;
        delete ai;
    }
}

}  // namespace

namespace {

// ---- Enemy choice ---------------------------------------------------------------------------------

TEST_F(AITest, AnEnemyIsTakenOnSightByTouchAndThroughActivation) {
    hxAI* ai = AI({{"name", "watcher"}, {"health", "10"}, {"awareRange", "0"}});
    hxAI* seen = AI({{"name", "seen"}, {"health", "10"}, {"team", "0"}, {"origin", "300 0 0"}});
    ASSERT_TRUE(ai && seen);
    // Both are entered in the registry's teams by hand, before the search is asked for an actor of
    // the other team.
    aiRegistry.AddToTeam(ai);
    aiRegistry.AddToTeam(seen);
    // Nothing stands between them: the sight search finds the other team's actor.
    EXPECT_EQ(ai->FindEnemy(false, false), seen);
    EXPECT_TRUE(ai->LookForEnemy(false, false));
    EXPECT_EQ(ai->Enemy(), seen);
    EXPECT_TRUE(ai->combat.fl.aware);
    // A touch switches only once the enemy was set more than 1000 ms ago.
    hxAI* toucher = AI({{"name", "toucher"}, {"health", "10"}, {"team", "0"}});
    ASSERT_NE(toucher, nullptr);
    // Exactly 1000 ms after the change is still too early, and one more millisecond lets the touch
    // switch the enemy. The pushed flag is set even when the switch is refused.
    gameLocal.gameTime = ai->enemy.changeTime + 1000;
    ai->ConsiderEnemy(toucher);
    EXPECT_EQ(ai->Enemy(), seen);
    EXPECT_TRUE(ai->aifl.pushed);
    gameLocal.gameTime += 1;
    ai->ConsiderEnemy(toucher);
    EXPECT_EQ(ai->Enemy(), toucher);
    // A spawner that activates the AI records it in its live list.
    wzSpawner* spawner = Spawn<wzSpawner>({{"name", "maker"}});
    ASSERT_NE(spawner, nullptr);
    ai->Activate(spawner);
    EXPECT_TRUE(ai->aifl.activated);
    EXPECT_EQ(ai->GetSpawner(), spawner);
    EXPECT_EQ(spawner->activeEntities.Num(), 1);
    // A second activation by the same spawner must not enter the AI twice, or the spawner would
    // count one monster as two.
    ai->Activate(spawner);
    EXPECT_EQ(spawner->activeEntities.Num(), 1);
    // Its own projectile hurts it half, rounded up.
    hxProjectile* own = Spawn<hxProjectile>({{"name", "grenade"}});
    ASSERT_NE(own, nullptr);
    // Damage is passed by reference and changed in place: 7 / 2 rounds up to 4, and 1 stays 1, so
    // a hit on itself is never reduced to nothing.
    for (const auto& [in, out] : {std::pair{7, 4}, std::pair{1, 1}}) {
        int damage = in;
        ai->NoteDamageDealt(ai, own, damage);
        EXPECT_EQ(damage, out);
    }
    int damage = 5;
    // The victim is now the current enemy. The hit is noted in the flag, and the damage goes
    // through unchanged.
    ai->NoteDamageDealt(toucher, ai, damage);
    EXPECT_TRUE(ai->aifl.hitEnemy);
    EXPECT_EQ(damage, 5);
}

TEST_F(AITest, SetEnemyEdgeCases) {
    hxAI* ai = AI({{"name", "setter"}, {"health", "10"}});
    hxAI* other = AI({{"name", "other"}, {"health", "10"}, {"team", "0"}});
    ASSERT_TRUE(ai && other);
    EXPECT_TRUE(ai->SetEnemy(nullptr));
    ASSERT_TRUE(ai->SetEnemy(other));
    // Setting an enemy also links the AI into the enemy's own list, so the target knows who is
    // after it. Both sides have to change together.
    EXPECT_TRUE(other->enemyList.First() == ai);
    EXPECT_TRUE(ai->SetEnemy(other));
    ai->aifl.dead = true;
    // A dead AI gets false even for a null enemy, yet the old enemy is still dropped and the link
    // to it taken out. Callers cannot read false as "nothing changed".
    EXPECT_FALSE(ai->SetEnemy(nullptr));
    EXPECT_EQ(ai->Enemy(), nullptr);
    EXPECT_FALSE(other->enemyList.InList());
}

}  // namespace

namespace {

// ---- Focus ----------------------------------------------------------------------------------------

TEST_F(AITest, TheFocusByPriorityAndALeaderBehindIsNotLookedAt) {
    hxAI* ai = AI({{"name", "looker"}, {"health", "10"}, {"focus_range", "500"}});
    hxAI* ahead = AI({{"name", "ahead"}, {"health", "10"}, {"origin", "200 0 0"}});
    hxAI* behind = AI({{"name", "behind"}, {"health", "10"}, {"origin", "-200 0 0"}});
    ASSERT_TRUE(ai && ahead && behind);
    ai->viewAxis = hxMat3::IDENTITY;
    gameLocal.gameTime = 50000;
    // The attack is put far into the past because a recent one outranks the other choices. The
    // focus type below starts as LEADER, so the NONE for a leader behind must come from the new
    // choice.
    ai->lastAttackTime = -100000;
    ai->leader.Set(behind);
    ai->focusType = AIFOCUS_LEADER;
    ai->ChooseFocus();
    EXPECT_EQ(ai->focusType, AIFOCUS_NONE);
    ai->leader.Set(ahead);
    ai->ChooseFocus();
    EXPECT_EQ(ai->focusType, AIFOCUS_LEADER);
    EXPECT_EQ(ai->focusEndTime, 51000);
    // A look target outranks the leader; a recent attack outranks both.
    ai->lookTarget.Set(behind);
    ai->ChooseFocus();
    EXPECT_EQ(ai->focusType, AIFOCUS_TARGET);
    EXPECT_EQ(ai->focusEndTime, 50100);
    // 49001 is 999 ms before now, which still counts as recent.
    ai->lastAttackTime = 49001;
    ai->ChooseFocus();
    EXPECT_EQ(ai->focusType, AIFOCUS_ENEMY);
    // The attack, the look target and the leader are left in place, so the switch alone must
    // suppress them.
    ai->focusEnabled = false;
    ai->ChooseFocus();
    EXPECT_EQ(ai->focusType, AIFOCUS_NONE);
    // An expired focus looks straight ahead.
    ai->focusEnabled = true;
    ai->lastAttackTime = -100000;
    ai->lookTarget = hxEntityHandle();
    ai->leader = hxEntityHandle();
    ai->focusType = AIFOCUS_TARGET;
    // The end time is a second in the past, so UpdateFocus drops the type and puts the focus 64
    // units ahead of the eyes.
    ai->focusEndTime = 49000;
    ai->UpdateFocus(hxMat3::IDENTITY);
    EXPECT_EQ(ai->focusType, AIFOCUS_NONE);
    EXPECT_NEAR(ai->focusPosition.x, ai->EyePoint().x + 64.0f, 1e-3f);
}

TEST_F(AITest, ANearCombatHelperIsLookedAlongItsFacingTurnedRoundForTheOtherTeam) {
    wzAICombatHelper* combat = Spawn<wzAICombatHelper>({{"name", "cover_spot"}, {"origin", "100 50 0"}, {"angle", "90"}});
    wzAIHelper* plain = Spawn<wzAIHelper>({{"name", "plain_spot"}, {"origin", "100 50 0"}});
    ASSERT_TRUE(combat && plain);
    gameLocal.gameTime = 50000;
    const struct {
        const char* team;
        float facingY;
    } cases[] = {{"0", 1.0f}, {"1", -1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.team);
        hxAI* ai = AI({{"name", "looker"}, {"health", "10"}, {"team", c.team}});
        ASSERT_NE(ai, nullptr);
        ai->lastAttackTime = -100000;
        ai->move.fl.moving = true;   // nothing after the helper in the order applies
        ai->helperNearest.Set(plain);
        ai->ChooseFocus();
        EXPECT_EQ(ai->focusType, AIFOCUS_NONE) << "a plain helper is not looked at";
        ai->helperNearest.Set(combat);
        ai->ChooseFocus();
        EXPECT_EQ(ai->focusType, AIFOCUS_HELPER);
        EXPECT_EQ(ai->focusEndTime, 50100);
        ai->UpdateFocus(hxMat3::IDENTITY);
        // The point lies one unit from the helper's origin along its facing. Angle 90 faces +y, so
        // team 0 looks at y = 51, and team 1, turned round, at y = 49.
        EXPECT_NEAR((ai->focusPosition - hxVec3(100, 50 + c.facingY, 0)).Length(), 0.0f, 1e-4f);
        delete ai;
    }
}

TEST_F(AITest, WakingUpSetsTheMoveTypeWithItsTravelFlagsAndATetherTargetActivates) {
    const struct {
        const char *key, *value;
        int moveType, travelFlags;
    } cases[] = {{"static", "1", MOVETYPE_STATIC, 0},
                 {"flying", "1", MOVETYPE_FLY, AI_TRAVELFLAGS_FLY},
                 {"flying", "0", MOVETYPE_ANIM, AI_TRAVELFLAGS_ANIM}};
    for (const auto& c : cases) {
        hxAI* ai = AI({{c.key, c.value}, {"fly_offset", "40"}});
        ASSERT_NE(ai, nullptr);
        // Both fields get values that none of the rows expects, so the right results can only have
        // been written by WakeUp.
        ai->move.travelFlags = -1;
        ai->move.moveType = MOVETYPE_DEAD;
        ai->WakeUp();
        EXPECT_EQ(ai->move.moveType, c.moveType) << c.key;
        EXPECT_EQ(ai->move.travelFlags, c.travelFlags) << c.key;
        EXPECT_FALSE(ai->aifl.activated) << c.key;
        delete ai;
    }
    // The tether target counts as the activation, so a triggered AI need not wait for another.
    Spawn<wzAITether>({{"name", "post"}});
    hxAI* tethered = AI({{"tether_target", "post"}, {"trigger", "1"}});
    ASSERT_NE(tethered, nullptr);
    // The dormant start is given a mark to show that this activation also ends the dormancy by
    // setting it to 0.
    tethered->dormantStart = 1234;
    tethered->WakeUp();
    EXPECT_TRUE(tethered->aifl.activated);
    EXPECT_EQ(tethered->dormantStart, 0);
}

TEST_F(AITest, AFlashlightActivatesOnlyAnAIThatDoesNotIgnoreIt) {
    // The key is given in both rounds because an AI without it ignores the flashlight, as the
    // spawn test shows. The activating entity may be null.
    for (const bool ignores : {false, true}) {
        hxAI* ai = AI({{"ignore_flashlight", ignores ? "1" : "0"}});
        ASSERT_NE(ai, nullptr);
        ai->ActivateFromFlashlight(nullptr);
        EXPECT_EQ(ai->aifl.activated, !ignores);
        delete ai;
    }
}

}  // namespace
