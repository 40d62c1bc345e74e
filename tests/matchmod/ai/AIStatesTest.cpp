// The AI's states: the wait states around actions, the torso, legs and head states and the
// run-or-walk choice; the tactical selection's filters, judgements and entry; the combat and
// movement states of the kinds.
#include "matchmod/game/GameCvars.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AASTacticalSensor.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AITether.h"
#include "matchmod/anim/AnimBlend.h"
#include "tests/matchmod/actor/ActorFixture.h"

#include <string>

namespace {

// A box 32 units square and 64 tall that rises from z 0, so an AI placed at an origin has its feet
// there. AI() gives it to the characters it spawns, the foes made by Enemy() included.
const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));
// Turns a tactical kind into its bit of the masks that FilterTacticalFlags takes and returns:
// Bit(3) is 8. The tests' mask of all kinds, (1 << AITACTICAL_MAX) - 1, sets the bits 0 to
// AITACTICAL_MAX - 1 in the same numbering.
constexpr int Bit(int kind) { return 1 << kind; }

// The tests call a state function directly with a Stage(), compare the code it returns and then
// pass in the next stage themselves, where a running state thread would otherwise do so. What a
// state queues is read with FirstState() but not run, and the clock moves only when a test adds to
// gameLocal.gameTime, so each expected time can be worked out by hand.
class AIStatesTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        aiRegistry.Clear();
        gameLocal.frameMsec = 16;
        // Starting well above 0 lets the tests set times in the past, as far back as 6000 ms, and
        // still have positive values. It also keeps "now" apart from 0, which the tactical update
        // time uses for a forced look.
        gameLocal.gameTime = 10000;
        // A second character without a "walk" anim, with the staged pain, sight, fidget and talk.
        std::string statements;
        // Each clip gets the same 25 frames. The tests add 1100 ms to the clock to get past the
        // end of one, so a longer clip here would leave their stages waiting.
        for (const char* clip : {"idle", "run", "pain", "pain_start", "pain_end", "sight", "fidget1", "talk_a",
                                 "talk_b", "talk_c", "talk_d", "talk_e", "relax", "relax_start", "relax_end"}) {
            // The path has to be the same here and in the anim statement below, as the declaration
            // finds its clip by that path.
            TestFileSystem().Put(std::string("anim/") + clip + ".md5anim", SkeletonClip(25, 0.0f, 0.01f, 0.0f).Text());
            statements += std::string("anim ") + clip + " anim/" + clip + ".md5anim\n";
        }
        // The torso channel takes the spine and head and the legs channel the leg, so the two can
        // play different anims and Playing() can check each by itself.
        skeleton->Add("testai", AnimatorJoints(), "channel torso ( spine head )\nchannel legs ( leg )\n" + statements);
    }
    void TearDown() override {
        // The setting outlives a test, and an ASSERT that returns early would leave it on.
        // Resetting it here keeps cover from being filtered out of the tests that run later.
        ai_disableCover.SetBool(false);
        ActorFixture::TearDown();
    }
    // Spawns an AI at the world origin, named "grunt" and on the "testai" model unless told
    // otherwise. Tests with several characters pass a name of their own in the pairs. Null comes
    // back when the spawn fails, so callers assert on the result before using it.
    hxAI* AI(std::initializer_list<std::pair<const char*, const char*>> pairs = {}, const char* model = "testai") {
        gameLocal.spawnArgs.Set("name", "grunt");
        gameLocal.spawnArgs.Set("model", model);
        hxAI* ai = Spawn<hxAI>(pairs);
        if (ai == nullptr) return nullptr;
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(hxVec3(0, 0, 0));
        ai->SetFlag(EF_NEVER_DORMANT, true);
        // Both channels start enabled, so a later check that the legs are disabled can only be met
        // by the state the test ran.
        ai->animChannels.torso.disabled = false;
        ai->animChannels.legs.disabled = false;
        return ai;
    }
    // Builds the parameters for one call of a state. The time is read from the clock at that
    // moment, so a test has to advance gameLocal.gameTime before it calls this, not after.
    static hxStateParms Stage(int stage, int blend = 0) {
        hxStateParms parms;
        parms.stage = stage;
        parms.blendFrames = blend;
        parms.time = gameLocal.gameTime;
        return parms;
    }
    // The index of the anim in the channel's slot 0, or 0 when that slot has no blend. Tests
    // compare it with Anim(), which looks up the index by name on the same animator.
    static int Playing(hxAI* ai, int channel) {
        const hxAnimBlend* blend = ai->AnimatorOf()->Slot(channel, 0);
        return blend != nullptr ? blend->AnimIndex() : 0;
    }
    static int Anim(hxAI* ai, const char* name) { return ai->AnimatorOf()->FindAnim(name); }
    // The name of the state at the front of the thread, without running or removing it. An empty
    // thread gives "", so a failed comparison prints a readable difference. Tests often clear the
    // thread first, because an entry left from spawning would be reported instead of the new one.
    static std::string FirstState(const wzStateThread& thread) {
        const wzStateEntry* entry = thread.FirstState();
        return entry != nullptr && entry->state != nullptr ? entry->state->name : "";
    }
    // An enemy character standing at the point.
    hxActor* Enemy(hxAI* ai, const hxVec3& at, bool visible) {
        // The foe's name is derived from the AI's, as in "grunt_foe", so tests that loop over
        // several named AIs get a different foe name for each.
        const std::string foeName = std::string(ai->name.Text()) + "_foe";
        hxActor* player = AI({{"name", foeName.c_str()}}, "testactor");
        EXPECT_NE(player, nullptr);
        player->physics->PlaceOrigin(at);
        // The enemy record is filled in by hand and no sensing runs. Sighted is set so that a
        // tactical look goes on to the selection; a visible enemy not yet sighted would start the
        // sight reaction instead.
        ai->enemy.ent.Set(player);
        ai->enemy.lastKnownPosition = at;
        ai->enemy.fl.visible = visible;
        ai->enemy.fl.sighted = true;
        // This is the distance from the world origin, which equals the distance from the AI only
        // while the AI stands where AI() put it. A test that moves the AI has to set the range
        // itself.
        ai->enemy.range = at.Length();
        ai->enemy.lastSearchTime = gameLocal.gameTime;
        return player;
    }
};

// ---- Wait states ------------------------------------------------------------------------------------

TEST_F(AIStatesTest, PainDuringAnActionMovesTheActionClockOnlyInTheWaitThatAllowsIt) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    ai->aifl.action = true;
    ai->pain.threshold = 5.0f;
    ai->actionTime = 700;
    ai->actionSkipTime = 4200;
    // A next time of 0 lies behind the clock's 10000, so the pain timer does not hold back the
    // reaction.
    ai->actionTimerPain.nextTime = 0;
    EXPECT_EQ(ai->State_Wait_ActionNoPain(Stage(0)), SRESULT_WAIT);
    // Pain of 10 is over the threshold of 5. The no-pain wait ignores it and leaves the action
    // time at 700, while the plain action wait ends, moves the time on to the skip time of 4200
    // and puts the pain state on the torso.
    ai->pain.taken = 10.0f;
    EXPECT_EQ(ai->State_Wait_ActionNoPain(Stage(0)), SRESULT_WAIT);
    EXPECT_EQ(ai->actionTime, 700);
    EXPECT_EQ(ai->State_Wait_Action(Stage(0)), SRESULT_DONE);
    EXPECT_EQ(ai->actionTime, 4200);
    EXPECT_EQ(FirstState(ai->animChannels.torso.thread), "Torso_Pain");
    // Without pain the action wait holds until the action ends.
    ai->pain.taken = 0.0f;
    // The action flag is still set after the pain, so with no pain left the wait holds again.
    // Clearing the flag is what ends it.
    EXPECT_EQ(ai->State_Wait_Action(Stage(0)), SRESULT_WAIT);
    ai->aifl.action = false;
    EXPECT_EQ(ai->State_Wait_Action(Stage(0)), SRESULT_DONE);
}

// ---- Torso --------------------------------------------------------------------------------------------

TEST_F(AIStatesTest, TorsoActionWithoutAnAnimPlaysNothingAndEndsForTheFrame) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    // The thread is emptied first so that finding it idle afterwards proves that the state queued
    // nothing. Both calls return done-wait, so only the torso's slot and its queue tell a played
    // action from a missing one.
    ai->animChannels.torso.thread.Clear(true);
    ai->actionAnim = -1;
    EXPECT_EQ(ai->State_Torso_Action(Stage(0, 2)), SRESULT_DONE_WAIT);
    EXPECT_EQ(Playing(ai, ANIMCHANNEL_TORSO), 0);
    EXPECT_TRUE(ai->animChannels.torso.thread.IsIdle());
    ai->actionAnim = Anim(ai, "sight");
    ASSERT_GT(ai->actionAnim, 0);
    EXPECT_EQ(ai->State_Torso_Action(Stage(0, 2)), SRESULT_DONE_WAIT);
    EXPECT_EQ(Playing(ai, ANIMCHANNEL_TORSO), ai->actionAnim);
    EXPECT_EQ(FirstState(ai->animChannels.torso.thread), "Wait_TorsoAnim");
}

TEST_F(AIStatesTest, TorsoIdleDoesNotRestartTheSameIdle) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    ASSERT_EQ(ai->State_Torso_Idle(Stage(0, 0)), SRESULT_DONE);
    ASSERT_EQ(Playing(ai, ANIMCHANNEL_TORSO), Anim(ai, "idle"));
    // The state returns done whether or not it starts the anim, so the slot's begin time is the
    // evidence. The clock is moved 500 ms before each further call, because a restart in the same
    // millisecond would look like no restart.
    const int began = ai->AnimatorOf()->Slot(ANIMCHANNEL_TORSO, 0)->BeginTime();
    gameLocal.gameTime += 500;
    EXPECT_EQ(ai->State_Torso_Idle(Stage(0, 0)), SRESULT_DONE);
    EXPECT_EQ(ai->AnimatorOf()->Slot(ANIMCHANNEL_TORSO, 0)->BeginTime(), began);
    // Another anim on the torso: the idle starts again.
    ai->PlayChannelAnim(ANIMCHANNEL_TORSO, "sight", 0);
    gameLocal.gameTime += 500;
    ai->State_Torso_Idle(Stage(0, 0));
    EXPECT_EQ(Playing(ai, ANIMCHANNEL_TORSO), Anim(ai, "idle"));
    EXPECT_EQ(ai->AnimatorOf()->Slot(ANIMCHANNEL_TORSO, 0)->BeginTime(), gameLocal.gameTime);
}

TEST_F(AIStatesTest, ThePassiveTalkAnimFollowsTheTalkCount) {
    // The talk count chooses a key under the "talk" prefix: 0 takes talk_None, 1 talk_primary, 2
    // talk_secondary and 4 talk_loop2. Counts 3 and 7 match none of the longer keys given here and
    // fall back to the bare "talk".
    hxAI* ai = AI({{"talk_None", "talk_a"},
                   {"talk_primary", "talk_b"},
                   {"talk_secondary", "talk_c"},
                   {"talk_loop2", "talk_d"},
                   {"talk", "talk_e"}});
    ASSERT_NE(ai, nullptr);
    ai->passive.animTalkPrefix = "talk";
    ai->passive.talkTime = gameLocal.gameTime + 1000;
    const struct {
        int count;
        const char* anim;
    } cases[] = {{0, "talk_a"}, {1, "talk_b"}, {2, "talk_c"}, {4, "talk_d"}, {3, "talk_e"}, {7, "talk_e"}};
    for (const auto& c : cases) {
        ai->talkCount = c.count;
        EXPECT_EQ(ai->State_Torso_PassiveIdle(Stage(0)), SRESULT_STAGE(6)) << c.count;
        EXPECT_EQ(Playing(ai, ANIMCHANNEL_TORSO), Anim(ai, c.anim)) << c.count;
    }
    EXPECT_TRUE(ai->animChannels.legs.disabled);
    // Stage 6 holds the talk while the talk time is ahead of the clock. At the exact time it is
    // over, and the state goes back to stage 0 to choose again.
    EXPECT_EQ(ai->State_Torso_PassiveIdle(Stage(6)), SRESULT_WAIT);
    ai->passive.talkTime = gameLocal.gameTime;
    EXPECT_EQ(ai->State_Torso_PassiveIdle(Stage(6)), SRESULT_STAGE(0));
}

TEST_F(AIStatesTest, ThePassiveIdleRepeatsUntilAFidgetIsDue) {
    // The rate is in seconds, so 3 gives a fidget 3000 ms after the first pass. The idle is looked
    // up as the prefix "anim_relaxed" plus a number, here 1, and its value "relax" is the base
    // name of the start and end anims.
    hxAI* ai = AI({{"anim_relaxed1", "relax"}, {"fidget_rate", "3"}});
    ASSERT_NE(ai, nullptr);
    ai->passive.animIdlePrefix = "anim_relaxed";
    ai->passive.animFidgetPrefix = "anim_fidget";
    // The first pass schedules the fidget, finds the idle and plays its start.
    EXPECT_EQ(ai->State_Torso_PassiveIdle(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(ai->passive.fidgetTime, gameLocal.gameTime + 3000);
    EXPECT_EQ(ai->passive.idleAnim, hxStr("relax"));
    EXPECT_EQ(ai->passive.idleAnimTime, 0);
    EXPECT_EQ(Playing(ai, ANIMCHANNEL_TORSO), Anim(ai, "relax_start"));
    // The first pass ran at 10000 and set the fidget for 13000. At 11100 the start anim is over
    // and the loop begins. At 12200 the loop has ended too early for the fidget, so stage 3
    // returns to stage 2 for another round.
    gameLocal.gameTime += 1100;
    EXPECT_EQ(ai->State_Torso_PassiveIdle(Stage(1)), SRESULT_STAGE(2));
    EXPECT_EQ(ai->State_Torso_PassiveIdle(Stage(2)), SRESULT_STAGE(3));
    EXPECT_EQ(ai->State_Torso_PassiveIdle(Stage(3)), SRESULT_WAIT);
    gameLocal.gameTime += 1100;
    EXPECT_EQ(ai->State_Torso_PassiveIdle(Stage(3)), SRESULT_STAGE(2));
    gameLocal.gameTime += 1100;
    // The fidget is due once the anim ends: the end anim, then back to the start.
    EXPECT_EQ(ai->State_Torso_PassiveIdle(Stage(2)), SRESULT_STAGE(3));
    // The second round began at 13300, already past the fidget's time, but stage 3 lets the anim
    // finish. At 14400 it goes on to stage 4, which plays the end anim.
    gameLocal.gameTime += 1100;
    EXPECT_EQ(ai->State_Torso_PassiveIdle(Stage(3)), SRESULT_STAGE(4));
    EXPECT_EQ(ai->State_Torso_PassiveIdle(Stage(4)), SRESULT_STAGE(5));
    EXPECT_EQ(Playing(ai, ANIMCHANNEL_TORSO), Anim(ai, "relax_end"));
    // Emptied so that the first entry is the one queued by the next call: with the fidget due,
    // stage 0 plays no idle and hands over to the fidget state.
    ai->animChannels.torso.thread.Clear(true);
    EXPECT_EQ(ai->State_Torso_PassiveIdle(Stage(0)), SRESULT_DONE);
    EXPECT_EQ(FirstState(ai->animChannels.torso.thread), "Torso_PassiveFidget");
}

TEST_F(AIStatesTest, TorsoPainPlaysItsStartLoopAndEndOrTheAnimAlone) {
    // The key is in seconds, so 0.5 puts the end of the pain loop 500 ms after the start.
    hxAI* ai = AI({{"pain_maxLoopTime", "0.5"}});
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->State_Torso_Pain(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(ai->painAnim, hxStr("pain"));
    EXPECT_EQ(ai->pain.loopEndTime, gameLocal.gameTime + 500);
    EXPECT_EQ(Playing(ai, ANIMCHANNEL_TORSO), Anim(ai, "pain_start"));
    EXPECT_TRUE(ai->animChannels.legs.disabled);
    EXPECT_EQ(ai->State_Torso_Pain(Stage(1)), SRESULT_WAIT);
    gameLocal.gameTime += 1100;
    EXPECT_EQ(ai->State_Torso_Pain(Stage(1)), SRESULT_STAGE(2));
    EXPECT_EQ(ai->State_Torso_Pain(Stage(2)), SRESULT_STAGE(3));
    // The loop goes on while the last pain is at most 200 ms old: 200 still waits and 201 leaves
    // for the end anim. The loop's end time is moved ahead of the clock first, because the 1100 ms
    // step has passed the original 500 ms and would end the loop by itself.
    ai->pain.lastTakenTime = gameLocal.gameTime - 200;
    ai->pain.loopEndTime = gameLocal.gameTime + 100;
    EXPECT_EQ(ai->State_Torso_Pain(Stage(3)), SRESULT_WAIT);
    ai->pain.lastTakenTime = gameLocal.gameTime - 201;
    EXPECT_EQ(ai->State_Torso_Pain(Stage(3)), SRESULT_STAGE(4));
    EXPECT_EQ(ai->State_Torso_Pain(Stage(4)), SRESULT_STAGE(5));
    EXPECT_EQ(Playing(ai, ANIMCHANNEL_TORSO), Anim(ai, "pain_end"));

    // The first character has no staged pain: the anim plays alone.
    hxAI* plain = AI({{"name", "plain"}}, "testactor");
    ASSERT_NE(plain, nullptr);
    // Without a start anim the state goes from stage 0 straight to stage 5, the same stage that
    // follows the end anim, so both forms of pain finish the same way.
    EXPECT_EQ(plain->State_Torso_Pain(Stage(0)), SRESULT_STAGE(5));
    EXPECT_EQ(Playing(plain, ANIMCHANNEL_TORSO), Anim(plain, "pain"));
}

TEST_F(AIStatesTest, TorsoSightRunsBothScriptsOnceAndEndsWithoutItsAnim) {
    hxAI* ai = AI({{"anim_sight", "sight"}});
    hxAI* blind = AI({{"name", "blind"}}, "testactor");
    ASSERT_TRUE(ai && blind);
    EXPECT_EQ(ai->State_Torso_Sight(Stage(0)), SRESULT_STAGE(1));
    EXPECT_TRUE(ai->enemy.fl.sighted);
    EXPECT_TRUE(ai->animChannels.legs.disabled);
    EXPECT_EQ(Playing(ai, ANIMCHANNEL_TORSO), Anim(ai, "sight"));
    // The time is kept per team rather than per AI, so one AI's sight reaction moves it by 1000 ms
    // for all who share that team.
    EXPECT_EQ(aiTeamLines.nextSightTime[ai->team], gameLocal.gameTime + 1000);
    EXPECT_EQ(ai->State_Torso_Sight(Stage(1)), SRESULT_WAIT);
    // This character was given no anim_sight key, so the state is done at stage 0 and does not go
    // on to wait for an anim.
    EXPECT_EQ(blind->State_Torso_Sight(Stage(0)), SRESULT_DONE);
}

TEST_F(AIStatesTest, StagesOutsideTheirRangeAreErrors) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    using State = int (hxAI::*)(const hxStateParms&);
    // Each bad stage is the first number past the state's last one, and -1 tests the other side. A
    // state that gains a stage fails its row until the number here is raised. Calling through
    // member pointers keeps the check independent of the state table.
    const struct {
        const char* name;
        State state;
        int badStage;
    } cases[] = {
        {"Legs_Idle", &hxAI::State_Legs_Idle, 2},
        {"Torso_Sight", &hxAI::State_Torso_Sight, 2},
        {"Torso_Pain", &hxAI::State_Torso_Pain, 6},
        {"Torso_PassiveIdle", &hxAI::State_Torso_PassiveIdle, 7},
        {"Torso_PassiveFidget", &hxAI::State_Torso_PassiveFidget, 2},
        {"State_Combat", &hxAI::State_Combat, 2},
        {"State_CombatCover", &hxAI::State_CombatCover, 2},
        {"State_CombatMelee", &hxAI::State_CombatMelee, 2},
        {"State_CombatRanged", &hxAI::State_CombatRanged, 2},
        {"State_MoveTether", &hxAI::State_MoveTether, 2},
        {"State_MoveFollow", &hxAI::State_MoveFollow, 2},
        {"State_MovePlayerPush", &hxAI::State_MovePlayerPush, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((ai->*c.state)(Stage(c.badStage)), SRESULT_ERROR) << c.name;
        EXPECT_EQ((ai->*c.state)(Stage(-1)), SRESULT_ERROR) << c.name;
    }
}

TEST_F(AIStatesTest, EveryStateNameOfTheTableResolvesOnce) {
    std::vector<std::string> seen;
    // The table ends at an entry with a null name, so a new state has to go before that entry to
    // be seen. Each name is compared with all the earlier ones, since a lookup by name could reach
    // only one of two equal entries.
    for (const hxStateCallback* entry = hxAI::aiStateTable; entry->name != nullptr; entry++) {
        EXPECT_NE(entry->function, nullptr) << entry->name;
        for (const std::string& earlier : seen) EXPECT_NE(earlier, entry->name);
        seen.push_back(entry->name);
    }
    // A tactical kind is tied to its state by name only, so a misspelled name would compile and
    // leave the kind without a state to run. This loop catches that for each kind below
    // AITACTICAL_MAX.
    for (int kind = 0; kind < AITACTICAL_MAX; kind++) {
        const std::string name = hxAI::TacticalStateName(kind);
        EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name;
    }
    // A fixed count, so that dropping a state from the table is noticed. It has to change whenever
    // a state is added or removed.
    EXPECT_EQ(seen.size(), 44u);
}

// ---- Legs ------------------------------------------------------------------------------------------------

TEST_F(AIStatesTest, LegsMoveWalksOnlyWhenTheTorsoHasAWalk) {
    hxAI* withWalk = AI({{"name", "walker"}}, "testactor");
    hxAI* without = AI({{"name", "runner"}});
    ASSERT_TRUE(withWalk && without);
    for (hxAI* ai : {withWalk, without}) {
        // Both AIs get the same order to walk, and the only difference between them is that
        // "testai" has no walk clip. The run flags come out false for both, so they tell the
        // chosen mode and not the anim: the second AI is in walk mode and plays its run.
        ai->move.fl.moving = true;
        ai->move.fl.forceRun = false;
        ai->move.fl.forceWalk = true;
        ai->move.walkRange = 0.0f;
        ai->animChannels.legs.thread.Clear(true);
        EXPECT_EQ(ai->State_Legs_Move(Stage(0, 2)), SRESULT_DONE);
        EXPECT_FALSE(ai->move.fl.run);
        EXPECT_FALSE(ai->move.fl.runAnim);
        EXPECT_EQ(FirstState(ai->animChannels.legs.thread), "Legs_MoveThink");
    }
    EXPECT_EQ(Playing(withWalk, ANIMCHANNEL_LEGS), Anim(withWalk, "walk"));
    EXPECT_EQ(Playing(without, ANIMCHANNEL_LEGS), Anim(without, "run"));
    // Standing: back to the idle.
    without->move.fl.moving = false;
    without->animChannels.legs.thread.Clear(true);
    EXPECT_EQ(without->State_Legs_Move(Stage(0, 2)), SRESULT_DONE);
    EXPECT_EQ(FirstState(without->animChannels.legs.thread), "Legs_Idle");
}

TEST_F(AIStatesTest, TheRunOrWalkRules) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    // The rows also fix the order of the rules. Standing still and being near the goal both win
    // over a forced run, and a walk range of 0 means running even with an obstacle in the path.
    // With a range of 50 the obstacle or a turn past the limit gives a walk, and directional
    // movement lifts the turn rule.
    const struct {
        const char* what;
        bool moving, forceRun, forceWalk, obstacle, directional;
        float walkRange, walkTurn, turn;
        bool run;
    } cases[] = {
        {"standing", false, true, false, false, false, 0, 0, 0, false},
        {"near the goal", true, true, false, false, false, 200, 0, 0, false},
        {"forced run", true, true, false, false, false, 50, 0, 0, true},
        {"forced walk", true, false, true, false, false, 0, 0, 0, false},
        {"no walk range", true, false, false, true, false, 0, 0, 0, true},
        {"obstacle", true, false, false, true, false, 50, 0, 0, false},
        {"sharp turn", true, false, false, false, false, 50, 30, 45, false},
        {"gentle turn", true, false, false, false, false, 50, 30, 20, true},
        {"sharp turn, directional", true, false, false, false, true, 50, 30, 45, true},
    };
    for (const auto& c : cases) {
        ai->move.fl.moving = c.moving;
        ai->move.fl.forceRun = c.forceRun;
        ai->move.fl.forceWalk = c.forceWalk;
        ai->move.fl.obstacleInPath = c.obstacle;
        ai->move.fl.allowDirectional = c.directional;
        ai->move.walkRange = c.walkRange;
        ai->move.walkTurn = c.walkTurn;
        ai->move.command = MOVE_TO_POSITION;
        // The AI stands at the origin, so the goal is 100 units away: inside the walk range of 200
        // in "near the goal" and outside the 50 of the later rows.
        ai->move.moveDest = hxVec3(100, 0, 0);
        ai->move.range = 0.0f;
        ai->move.turnRate = 360.0f;
        ai->move.yaw_current = 0.0f;
        // The turn is the gap between the ideal and the current yaw, so with a current yaw of 0
        // the row's turn is the gap itself: 45 is past the limit of 30 and 20 is within it.
        ai->move.yaw_ideal = c.turn;
        // The return value tells whether the mode differs from the anim now playing. The flag is
        // set to the opposite of the expected mode to get true, then to the mode itself to get
        // false.
        ai->move.fl.runAnim = !c.run;
        EXPECT_TRUE(ai->UpdateMoveMode()) << c.what;
        EXPECT_EQ(ai->move.fl.run, c.run) << c.what;
        ai->move.fl.runAnim = c.run;
        EXPECT_FALSE(ai->UpdateMoveMode()) << c.what;
    }
}

// ---- Tactical selection ------------------------------------------------------------------------------------

TEST_F(AIStatesTest, WhatTheFiltersLeave) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    const int all = (1 << AITACTICAL_MAX) - 1;
    // The cover kinds are the bits 5 to 9, written as raw numbers, so reordering the tactical
    // kinds breaks this mask and the expected value below without a compile error.
    const int cover = Bit(5) | Bit(6) | Bit(7) | Bit(8) | Bit(9);
    // No enemy, unaware, no leader, no tether.
    ai->combat.fl.aware = false;
    EXPECT_EQ(ai->FilterTacticalFlags(all),
              Bit(AITACTICAL_NONE) | Bit(AITACTICAL_TURRET) | Bit(AITACTICAL_PASSIVE));
    // Aware: plain cover stays, passive goes.
    ai->combat.fl.aware = true;
    EXPECT_EQ(ai->FilterTacticalFlags(all), Bit(AITACTICAL_NONE) | Bit(AITACTICAL_COVER) | Bit(AITACTICAL_TURRET));
    ai_disableCover.SetBool(true);
    EXPECT_EQ(ai->FilterTacticalFlags(all), Bit(AITACTICAL_NONE) | Bit(AITACTICAL_TURRET));
    ai_disableCover.SetBool(false);

    // An enemy seen just now: no retreat, ambush, flank or advance.
    Enemy(ai, hxVec3(600, 0, 0), true);
    ai->combat.maxLostVisTime = 10000;
    ai->combat.fl.seenEnemyDirectly = true;
    // Both ages are below the 10000 ms after which the enemy counts as lost. At 4000 only plain
    // cover is left of the group; at 6000 the bits 5, 6 and 7 pass while 8 and 9 stay filtered.
    ai->enemy.lastVisibleTime = gameLocal.gameTime - 4000;
    EXPECT_EQ(ai->FilterTacticalFlags(all) & cover, Bit(AITACTICAL_COVER));
    ai->enemy.lastVisibleTime = gameLocal.gameTime - 6000;
    EXPECT_EQ(ai->FilterTacticalFlags(all) & cover, Bit(5) | Bit(6) | Bit(7));

    // Tethered: only the plain cover of the cover kinds, no melee, follow or hide; the tether kind stays.
    // The tether takes every point, the enemy AI's too: it must not allow breaking to hold.
    auto* leash = Spawn<wzAITether>({{"name", "leash"}, {"location", "0"}, {"allowBreak", "0"}});
    ai->tether.Set(leash);
    const int tethered = ai->FilterTacticalFlags(all);
    EXPECT_EQ(tethered & cover, Bit(AITACTICAL_COVER));
    EXPECT_EQ(tethered & (Bit(AITACTICAL_MELEE) | Bit(AITACTICAL_MOVE_FOLLOW) | Bit(AITACTICAL_HIDE)), 0);
    EXPECT_NE(tethered & Bit(AITACTICAL_MOVE_TETHER), 0);
    // An empty handle takes the tether away, and the tether kind leaves the mask with it, although
    // the mask passed in still asks for it.
    ai->tether = hxEntityHandle();
    EXPECT_EQ(ai->FilterTacticalFlags(all) & Bit(AITACTICAL_MOVE_TETHER), 0);

    // Static movers keep only the standing kinds.
    ai->move.moveType = MOVETYPE_STATIC;
    EXPECT_EQ(ai->FilterTacticalFlags(all), Bit(AITACTICAL_NONE) | Bit(AITACTICAL_TURRET));
}

TEST_F(AIStatesTest, WhenEverythingIsFilteredTheAIStandsAsATurret) {
    const struct {
        const char* what;
        int available;
        bool disableCover;
    } cases[] = {
        {"only enemy kinds, no enemy", Bit(AITACTICAL_MELEE) | Bit(AITACTICAL_RANGED) | Bit(AITACTICAL_HIDE), false},
        {"cover and turret, cover off", Bit(AITACTICAL_COVER) | Bit(AITACTICAL_TURRET), true},
        {"nothing at all", 0, false},
    };
    for (const auto& c : cases) {
        hxAI* ai = AI({{"name", c.what}});
        ASSERT_NE(ai, nullptr);
        ai_disableCover.SetBool(c.disableCover);
        ai->combat.fl.aware = true;
        ai->combat.tacticalMaskAvailable = c.available;
        // Starting from another kind makes the turret a change, which is why the first look
        // returns true and queues states. The second look finds the same kind and returns false.
        ai->combat.tacticalCurrent = AITACTICAL_NONE;
        ai->stateThread.Clear(true);
        EXPECT_TRUE(ai->UpdateTactical(0)) << c.what;
        EXPECT_EQ(ai->combat.tacticalCurrent, AITACTICAL_TURRET) << c.what;
        EXPECT_EQ(ai->combat.tacticalMaskUpdate, 0) << c.what;
        EXPECT_EQ(ai->combat.tacticalUpdateTime, gameLocal.gameTime) << c.what;
        EXPECT_EQ(FirstState(ai->stateThread), "State_CombatTurret") << c.what;
        EXPECT_EQ(FirstState(ai->animChannels.torso.thread), "Torso_Idle") << c.what;
        // Confirmed on the next forced look: nothing new is queued.
        ai->stateThread.Clear(true);
        // The clock moves so that the update time shows that the second look did take place: it is
        // refreshed even though nothing changed.
        gameLocal.gameTime += 100;
        EXPECT_FALSE(ai->UpdateTactical(0)) << c.what;
        EXPECT_EQ(ai->combat.tacticalUpdateTime, gameLocal.gameTime) << c.what;
        EXPECT_TRUE(ai->stateThread.IsIdle()) << c.what;
    }
}

TEST_F(AIStatesTest, TheIntervalHoldsUnlessForcedOrThePainThresholdIsReached) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    ai->combat.tacticalMaskAvailable = Bit(AITACTICAL_TURRET);
    ai->combat.tacticalCurrent = AITACTICAL_NONE;
    // The last look was 100 ms ago, less than the interval of 500, so this call returns false and
    // keeps the kind.
    ai->combat.tacticalUpdateTime = gameLocal.gameTime - 100;
    EXPECT_FALSE(ai->UpdateTactical(500));
    EXPECT_EQ(ai->combat.tacticalCurrent, AITACTICAL_NONE);
    // Reaching the threshold is enough, 10 against 10, to look before the interval is over. The
    // look then resets the pain counted, so the same pain does not trigger the next one.
    ai->combat.tacticalPainThreshold = 10;
    ai->combat.tacticalPainTaken = 10;
    EXPECT_TRUE(ai->UpdateTactical(500));
    EXPECT_EQ(ai->combat.tacticalCurrent, AITACTICAL_TURRET);
    EXPECT_EQ(ai->combat.tacticalPainTaken, 0);
    // Pain taken this frame defers every look.
    ai->ForceTacticalUpdate();
    ai->pain.taken = 3.0f;
    EXPECT_FALSE(ai->UpdateTactical(0));
    EXPECT_EQ(ai->combat.tacticalUpdateTime, 0);
    // A simple thinker opens no selection once a kind was chosen.
    ai->pain.taken = 0.0f;
    // Any value but 0 works here, since 0 would mean that a look is still owed. That the 1 is
    // unchanged shows that the simple thinker did not look at all.
    ai->combat.tacticalUpdateTime = 1;
    ai->aifl.simpleThink = true;
    EXPECT_FALSE(ai->UpdateTactical(0));
    EXPECT_EQ(ai->combat.tacticalUpdateTime, 1);
}

TEST_F(AIStatesTest, AVisibleUnsightedEnemyStartsTheSightReaction) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    Enemy(ai, hxVec3(300, 0, 0), true);
    // Enemy() marks its foe as sighted, so this is undone to reach the reaction. The look then
    // returns true without choosing a kind: the torso plays the sight as an action, and the main
    // thread waits for it in the wait that pain does not cut short.
    ai->enemy.fl.sighted = false;
    EXPECT_TRUE(ai->UpdateTactical(0));
    EXPECT_TRUE(ai->aifl.action);
    EXPECT_EQ(FirstState(ai->animChannels.torso.thread), "Torso_Sight");
    EXPECT_EQ(FirstState(ai->stateThread), "Wait_ActionNoPain");
}

TEST_F(AIStatesTest, CheckTacticalJudgements) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    auto* leash = Spawn<wzAITether>({{"name", "leash"}, {"location", "0"}});
    // The same two kinds are judged standing and moving. The turret is accepted only while
    // standing and refused with 0 on the move, while the tether kind is accepted both ways, with 1
    // standing and 2 moving.
    ai->move.fl.moving = false;
    EXPECT_EQ(ai->CheckTactical(AITACTICAL_TURRET), 2);
    EXPECT_EQ(ai->CheckTactical(AITACTICAL_MOVE_TETHER), 1);
    EXPECT_EQ(ai->CheckTactical(AITACTICAL_MOVE_PLAYERPUSH), 0);
    ai->move.fl.moving = true;
    EXPECT_EQ(ai->CheckTactical(AITACTICAL_TURRET), 0);
    EXPECT_EQ(ai->CheckTactical(AITACTICAL_MOVE_TETHER), 2);
    (void)leash;

    // Cover holds only at the reserved spot within the valid time.
    ai->move.fl.moving = false;
    ai->move.fl.done = true;
    ai->combat.tacticalCurrent = AITACTICAL_COVER;
    ai->combat.tacticalUpdateTime = gameLocal.gameTime - 50;
    ai->combat.maxInvalidCoverTime = 1000;
    // Valid 10 ms ago is well within the limit of 1000, and at exactly 1000 ms the cover is
    // refused.
    ai->combat.coverValidTime = gameLocal.gameTime - 10;
    // The AI is at the origin, so the features' first coordinate is their distance from it: 2
    // units counts as standing at the spot and 5 does not.
    hxAASFeature near{2, 0, 0, FEATURE_LEFT, {127, 127, 0, 0}};
    hxAASFeature off{5, 0, 0, FEATURE_LEFT, {127, 127, 0, 0}};
    ai->aasSensor->Reserve(&near);
    EXPECT_EQ(ai->CheckTactical(AITACTICAL_COVER), 2);
    ai->combat.coverValidTime = gameLocal.gameTime - 1000;
    EXPECT_EQ(ai->CheckTactical(AITACTICAL_COVER), 0);
    // The valid time is made fresh again, so the refusal below can come only from the distance.
    ai->combat.coverValidTime = gameLocal.gameTime - 10;
    ai->aasSensor->Reserve(&off);
    EXPECT_EQ(ai->CheckTactical(AITACTICAL_COVER), 0);
}

// An enemy AI standing inside a tether that allows breaking frees the AI: neither the filters nor
// the judgements treat it as tethered, while an unbreakable tether still holds it.
TEST_F(AIStatesTest, ABrokenTetherNoLongerFiltersOrJudges) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    const int all = (1 << AITACTICAL_MAX) - 1;
    // The foe stands at the very centre of the tether's radius of 128 and the AI 1000 units away.
    // The two rounds differ only in allowBreak, so a different result comes from that key.
    Enemy(ai, hxVec3(1000, 0, 0), true);
    ai->combat.fl.aware = true;
    ai->move.fl.moving = false;
    for (const char* allowBreak : {"1", "0"}) {
        const bool holds = allowBreak[0] == '0';
        const std::string name = std::string("leash") + allowBreak;
        auto* leash = Spawn<wzAITetherRadius>(
            {{"name", name.c_str()}, {"radius", "128"}, {"origin", "1000 0 0"}, {"allowBreak", allowBreak}});
        ASSERT_NE(leash, nullptr);
        ai->tether.Set(leash);
        EXPECT_EQ(ai->IsTethered(), holds) << allowBreak;
        EXPECT_EQ((ai->FilterTacticalFlags(all) & Bit(AITACTICAL_MOVE_TETHER)) != 0, holds) << allowBreak;
        // The AI stands outside the radius: only a holding tether refuses the judgement.
        EXPECT_EQ(ai->CheckTactical(AITACTICAL_MOVE_TETHER), holds ? 0 : 1) << allowBreak;
    }
}

// ---- Combat and movement states ------------------------------------------------------------------------------

TEST_F(AIStatesTest, ATurretWithNothingElseNeverReEvaluates) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    ai->combat.tacticalMaskAvailable = Bit(AITACTICAL_TURRET);
    // An update time of 0 would let any look through at once. That it is still 0 after three calls
    // 300 ms apart shows that the turret state skipped the look because no other kind was
    // available.
    ai->combat.tacticalUpdateTime = 0;
    ai->stateThread.Clear(true);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(ai->State_CombatTurret(Stage(0)), SRESULT_WAIT);
        gameLocal.gameTime += 300;
    }
    EXPECT_EQ(ai->combat.tacticalUpdateTime, 0);
    EXPECT_TRUE(ai->stateThread.IsIdle());
    // With another kind available the 250 ms look runs.
    ai->combat.tacticalMaskAvailable |= Bit(AITACTICAL_PASSIVE);
    ai->combat.tacticalCurrent = AITACTICAL_TURRET;
    // The filters drop the passive kind once the AI is aware, so it has to be unaware for the new
    // kind to be chosen.
    ai->combat.fl.aware = false;
    EXPECT_EQ(ai->State_CombatTurret(Stage(0)), SRESULT_DONE_WAIT);
    EXPECT_EQ(ai->combat.tacticalCurrent, AITACTICAL_PASSIVE);
    EXPECT_EQ(FirstState(ai->stateThread), "State_Passive");
}

TEST_F(AIStatesTest, ATurretTurnsOnlyToAVisibleEnemyOutOfViewOrAlongItsTether) {
    const struct {
        const char* what;
        bool enemy, visible, inFov, tether;
        float ideal;
    } cases[] = {
        {"enemy in view", true, true, true, false, 0.0f},
        {"enemy out of view", true, true, false, false, 90.0f},
        {"no enemy, tether", false, false, false, true, 180.0f},
    };
    for (const auto& c : cases) {
        hxAI* ai = AI({{"name", c.what}});
        ASSERT_NE(ai, nullptr);
        ai->combat.tacticalMaskAvailable = Bit(AITACTICAL_TURRET);
        ai->move.turnRate = 90.0f;
        ai->move.yaw_ideal = 0.0f;
        if (c.enemy) {
            // A foe straight along y lies at a yaw of 90 from the AI, which faces 0. With the foe
            // in view the ideal yaw stays 0; out of view it becomes 90.
            Enemy(ai, hxVec3(0, 300, 0), c.visible);
            ai->enemy.fl.inFov = c.inFov;
        }
        if (c.tether) {
            auto* leash = Spawn<wzAITether>({{"name", "turret_leash"}, {"location", "0"}, {"angle", "180"}});
            ai->tether.Set(leash);
        }
        EXPECT_EQ(ai->State_CombatTurret(Stage(0)), SRESULT_WAIT) << c.what;
        // A heading of 180 can also be held as -180, so the sign is dropped before comparing.
        EXPECT_NEAR(std::fabs(ai->move.yaw_ideal), c.ideal, 0.01f) << c.what;
    }
}

TEST_F(AIStatesTest, LostCoverLeavesAtOnceAndAPushedAIReEvaluates) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    ai->combat.tacticalMaskAvailable = Bit(AITACTICAL_TURRET);
    ai->combat.tacticalCurrent = AITACTICAL_COVER;
    // The last look is put at this very moment, so the interval cannot be what lets the later look
    // through. The reserved spot decides: 4 units away still holds the AI, and 9 does not. This
    // state allows more distance than CheckTactical, which already refuses 5.
    ai->combat.tacticalUpdateTime = gameLocal.gameTime;
    hxAASFeature close{4, 0, 0, FEATURE_LEFT, {127, 127, 0, 0}};
    hxAASFeature nine{9, 0, 0, FEATURE_LEFT, {127, 127, 0, 0}};
    ai->aasSensor->Reserve(&close);
    EXPECT_EQ(ai->State_CombatCover(Stage(1)), SRESULT_WAIT);
    // Nine units off: the look runs at once, whatever the interval.
    ai->aasSensor->Reserve(&nine);
    EXPECT_EQ(ai->State_CombatCover(Stage(1)), SRESULT_DONE_WAIT);
    EXPECT_EQ(ai->combat.tacticalCurrent, AITACTICAL_TURRET);
    // The feature gone: done-wait even when the look found nothing new.
    ai->combat.tacticalCurrent = AITACTICAL_COVER;
    ai->aasSensor->Reserve(nullptr);
    ai->combat.tacticalMaskAvailable = 0;
    EXPECT_EQ(ai->State_CombatCover(Stage(1)), SRESULT_DONE_WAIT);
}

TEST_F(AIStatesTest, ARangedMoveStopsPastHalfwayUnlessToldNotTo) {
    const struct {
        // The move is 100 long, so 60 is past its middle and 40 is not. The foe must also have
        // been in sight long enough: 600 ms stops the move and 400 does not. The last row meets
        // both conditions and is held back only by the flag.
        const char* what;
        bool noInterrupt;
        float at;   // x of the AI on a move from 0 to 100
        int shownMs;
        int expected;
    } cases[] = {
        {"past halfway", false, 60, 600, SRESULT_STAGE(1)},
        {"before halfway", false, 40, 600, SRESULT_WAIT},
        {"seen too briefly", false, 60, 400, SRESULT_WAIT},
        {"no interrupt", true, 60, 600, SRESULT_WAIT},
    };
    for (const auto& c : cases) {
        hxAI* ai = AI({{"name", c.what}});
        ASSERT_NE(ai, nullptr);
        ai->physics->PlaceOrigin(hxVec3(c.at, 0, 0));
        ai->combat.tacticalMaskAvailable = Bit(AITACTICAL_RANGED);
        ai->combat.tacticalCurrent = AITACTICAL_RANGED;
        ai->combat.tacticalUpdateTime = gameLocal.gameTime;
        ai->combat.attackRange = hxVec2(0, 1000);
        ai->move.fl.noRangedInterrupt = c.noInterrupt;
        ai->move.fl.done = false;
        ai->move.fl.moving = true;
        ai->move.lastMoveOrigin = hxVec3(0, 0, 0);
        ai->move.moveDest = hxVec3(100, 0, 0);
        Enemy(ai, hxVec3(0, 500, 5000), true);
        // Enemy() measured about 5025 from the world origin, beyond the attack range of 1000, so
        // the range is set by hand to one the AI can fire at.
        ai->enemy.range = 500.0f;
        ai->enemy.visibilityChangeTime = gameLocal.gameTime - c.shownMs;
        EXPECT_EQ(ai->State_CombatRanged(Stage(0)), c.expected) << c.what;
        // The done flag has to agree with the result: the state ends the move itself when it goes
        // to stage 1 and leaves the flag alone while it waits.
        EXPECT_EQ(ai->move.fl.done, c.expected != SRESULT_WAIT) << c.what;
    }
}

TEST_F(AIStatesTest, AFollowerWhoseLeaderIsGoneStopsAndAPushWaitsTwoSeconds) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    ai->combat.tacticalMaskAvailable = Bit(AITACTICAL_TURRET);
    ai->move.fl.done = false;
    ai->move.fl.moving = true;
    ai->leader = hxEntityHandle();
    // With no leader to follow, the state stops the unfinished move and goes to stage 1. The
    // update time of 0 checked below makes the next look due whatever the interval.
    EXPECT_EQ(ai->State_MoveFollow(Stage(0)), SRESULT_STAGE(1));
    EXPECT_TRUE(ai->move.fl.done);
    EXPECT_FALSE(ai->move.fl.moving);
    EXPECT_EQ(ai->combat.tacticalUpdateTime, 0);

    // The sidestep: no look before 2000 ms, then one.
    ai->combat.tacticalCurrent = AITACTICAL_MOVE_PLAYERPUSH;
    ai->move.fl.done = false;
    // The limit has to be passed, not just reached: at exactly 2000 ms the state waits and queues
    // nothing, and at 2001 it looks and moves on to the turret.
    ai->move.startTime = gameLocal.gameTime - 2000;
    ai->stateThread.Clear(true);
    EXPECT_EQ(ai->State_MovePlayerPush(Stage(0)), SRESULT_WAIT);
    EXPECT_TRUE(ai->stateThread.IsIdle());
    ai->move.startTime = gameLocal.gameTime - 2001;
    EXPECT_EQ(ai->State_MovePlayerPush(Stage(0)), SRESULT_DONE_WAIT);
    EXPECT_EQ(FirstState(ai->stateThread), "State_CombatTurret");
}

TEST_F(AIStatesTest, ArrivingAtTheTetherChecksTheFacingLine) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    auto* leash = Spawn<wzAITether>({{"name", "leash"}, {"location", "0"}});
    ai->tether.Set(leash);
    ai->combat.tacticalMaskAvailable = Bit(AITACTICAL_TURRET);
    ai->move.fl.done = true;
    // Set to false beforehand, so the true found below must come from the check the state makes on
    // arrival.
    ai->combat.fl.tetherFacingClear = false;
    EXPECT_EQ(ai->State_MoveTether(Stage(0)), SRESULT_STAGE(1));
    EXPECT_TRUE(ai->combat.fl.tetherFacingClear);
    EXPECT_EQ(ai->combat.tacticalUpdateTime, 0);
    // The tether gone: the look runs at once.
    ai->tether = hxEntityHandle();
    EXPECT_EQ(ai->State_MoveTether(Stage(0)), SRESULT_DONE_WAIT);
    EXPECT_EQ(ai->combat.tacticalCurrent, AITACTICAL_TURRET);
}

// Players spawn only over the game's own declarations, without the test characters.
class AIPushTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        aiRegistry.Clear();
    }
    void TearDown() override {
        // The test switches this off and could stop at an ASSERT before switching it on again, so
        // it is put back here for the tests that follow.
        ai_playerPushAlways.SetBool(true);
        EntityFixture::TearDown();
    }
};

TEST_F(AIPushTest, APlayersPushKeepsThePushKindAndAnotherPushEndsIt) {
    ai_playerPushAlways.SetBool(false);
    hxAI* ai = Spawn<hxAI>({{"name", "pushed"}});
    hxPlayer* player = Spawn<hxPlayer>({{"name", "pusher"}});
    hxEntity* crate = Thing({{"name", "crate"}});
    ASSERT_TRUE(ai && player && crate);
    const int all = (1 << AITACTICAL_MAX) - 1;
    // While the push kind is current, the filter ignores the rest of the mask and returns exactly
    // one bit: the push kind as long as the pusher is a player, and none once the pusher is a
    // crate or there is nobody.
    ai->combat.tacticalCurrent = AITACTICAL_MOVE_PLAYERPUSH;
    ai->pushedBy.Set(player);
    EXPECT_EQ(ai->FilterTacticalFlags(all), Bit(AITACTICAL_MOVE_PLAYERPUSH));
    ai->pushedBy.Set(crate);
    EXPECT_EQ(ai->FilterTacticalFlags(all), Bit(AITACTICAL_NONE));
    ai->pushedBy = hxEntityHandle();
    EXPECT_EQ(ai->FilterTacticalFlags(all), Bit(AITACTICAL_NONE));
    // Another kind: a push by a player without a leader is no reason to step aside, unless always.
    ai->combat.tacticalCurrent = AITACTICAL_RANGED;
    ai->pushedBy.Set(player);
    EXPECT_EQ(ai->FilterTacticalFlags(all) & Bit(AITACTICAL_MOVE_PLAYERPUSH), 0);
    // With the setting on, the player's push is enough without a leader. The two checks after this
    // leave it on to show what still rules the push out: having no current kind, and being
    // scripted.
    ai_playerPushAlways.SetBool(true);
    EXPECT_NE(ai->FilterTacticalFlags(all) & Bit(AITACTICAL_MOVE_PLAYERPUSH), 0);
    ai->combat.tacticalCurrent = AITACTICAL_NONE;
    EXPECT_EQ(ai->FilterTacticalFlags(all) & Bit(AITACTICAL_MOVE_PLAYERPUSH), 0);
    ai->aifl.scripted = true;
    // The current kind goes back to ranged, with which the push was allowed a moment ago, so the
    // scripted flag is the one thing that can refuse it now.
    ai->combat.tacticalCurrent = AITACTICAL_RANGED;
    EXPECT_EQ(ai->FilterTacticalFlags(all) & Bit(AITACTICAL_MOVE_PLAYERPUSH), 0);
}

}  // namespace
