// The AI's script events: the table against the registered definitions, the deferred kill, the
// health, damage, angle, speech, speed and difficulty events; the pain reaction, the death and
// its drops; the death states and the wake-up.
#include "baselib/Exception.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/ai/AASTacticalSensor.h"
#include "matchmod/ai/AI.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/PlaybackDecls.h"
#include "tests/support/TestServices.h"

#include <cctype>
#include <set>
#include <string>

namespace {

// The box is 32 units wide and 64 high with its bottom at z 0, so an AI placed at the origin has
// its feet on the plane z = 0.
const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

// EXPECT_NE does not stop the test, so a misspelled name is reported here and null still goes back
// to the caller.
const hxEventDef* Ev(const char* name) {
    const hxEventDef* event = hxEventDef::FindEvent(name);
    EXPECT_NE(event, nullptr) << name;
    return event;
}

// Shared ground for the event tests: AI() makes the actor, Ev() finds the event to send to it, and
// FirstState() and Warned() read what the event left behind. No frames run by themselves, so a
// test calls ServiceEvents or a state method by hand when it wants queued work done.
class AIEventsTest : public EntityFixture {
protected:
    // The base fixture comes first because the rest changes what it has set up. The game time of
    // 5000 is a reference value: the isSpeaking cases place their speak times right at it and one
    // past it.
    void SetUp() override {
        EntityFixture::SetUp();
        aiRegistry.Clear();
        gameLocal.frameMsec = 16;
        gameLocal.gameTime = 5000;
    }
    // The skill is a global cvar that the postspawn tests change, so it goes back to 1 here;
    // otherwise the last skill used would scale the health of AIs in later tests.
    void TearDown() override {
        g_skill.SetInteger(1);
        EntityFixture::TearDown();
    }
    // Null comes back when the spawn fails, hence the ASSERT_NE after the calls. Each AI is put at
    // the same origin, so two AIs in one test stand in one spot unless the test moves them.
    hxAI* AI(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        hxAI* ai = Spawn<hxAI>(pairs);
        if (ai == nullptr) return nullptr;
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(hxVec3(0, 0, 0));
        ai->SetFlag(EF_NEVER_DORMANT, true);
        return ai;
    }
    // An idle thread and an entry without a state both give an empty string, so comparing with a
    // state name fails cleanly instead of reading through null.
    static std::string FirstState(const wzStateThread& thread) {
        const wzStateEntry* entry = thread.FirstState();
        return entry != nullptr && entry->state != nullptr ? entry->state->name : "";
    }
    // Looks for the text anywhere inside each recorded warning. The list keeps growing during a
    // test, so a test that wants only the warnings of one call clears it first.
    static bool Warned(const std::string& text) {
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

// The table ends at the row whose event is null. For each row the lookup by name and the lookup by
// number must give the same definition, and the name must not have come up before. Adding or
// removing a row means changing the count below.
TEST(AIEventTable, EveryRowMatchesItsRegisteredDefinition) {
    std::set<std::string> names;
    int rows = 0;
    for (const hxEventCallback* row = hxAI::eventCallbacks; row->event != nullptr; row++, rows++) {
        const hxEventDef* registered = hxEventDef::FindEvent(row->event->GetName());
        ASSERT_EQ(registered, hxEventDef::EventAt(row->event->GetEventNum())) << row->event->GetName();
        EXPECT_NE(row->function, nullptr) << row->event->GetName();
        std::string format = row->event->GetArgFormat();
        // Only the format is lowered, so the letters in the table must already be lower case. The
        // cast to unsigned char is needed because tolower is undefined for negative char values.
        for (char& c : format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(format, std::string(row->letters)) << row->event->GetName();
        // The insert reports false in its second member for a name already in the set, which is
        // how a duplicate row shows.
        EXPECT_TRUE(names.insert(row->event->GetName()).second) << row->event->GetName();
    }
    EXPECT_EQ(rows, 68);
    for (const char* name : {"kill", "<kill>", "setHealth", "<postspawn>", "activate", "<touch>", "setKey", "isMoving"}) {
        EXPECT_EQ(names.count(name), 1u) << name;
    }
}

TEST_F(AIEventsTest, KillWaitsForTheQueueAndTheDeferredKillAlwaysKills) {
    hxAI* ai = AI({{"name", "victim"}, {"health", "40"}});
    ASSERT_NE(ai, nullptr);
    // "kill" only queues the death: health stays at 40 until ServiceEvents runs. "<kill>", sent
    // directly further down, takes effect within the call.
    ai->ProcessEvent(Ev("kill"));
    EXPECT_EQ(ai->health, 40);
    EXPECT_FALSE(ai->aifl.dead);
    hxEvent::ServiceEvents();
    EXPECT_EQ(ai->health, 0);
    EXPECT_TRUE(ai->aifl.dead);
    EXPECT_EQ(FirstState(ai->stateThread), "State_Killed");
    EXPECT_EQ(ai->move.moveType, MOVETYPE_DEAD);
    // A second death only marks the damage and the pain.
    ai->aifl.damage = ai->aifl.pain = false;
    // The thread is emptied so that IsIdle can tell whether the second "<kill>" queued
    // State_Killed again. It must not, or a dead AI would go through its death twice.
    ai->stateThread.Clear(true);
    ai->ProcessEvent(Ev("<kill>"));
    EXPECT_TRUE(ai->aifl.damage && ai->aifl.pain);
    EXPECT_TRUE(ai->stateThread.IsIdle());
}

// The value is cut toward zero, so 0.9 becomes 0 and counts as dead, and -3.7 becomes -3. Values
// outside the int range stop at its ends, since a plain cast of 1e20 to int would be undefined in
// C++. The dead flag follows the new health both ways: 50 after 0 clears it again.
TEST_F(AIEventsTest, SetHealthTruncatesClampsAndOnlyMarksDeath) {
    hxAI* ai = AI({{"name", "patient"}});
    ASSERT_NE(ai, nullptr);
    const struct {
        float value;
        int health;
        bool dead;
    } cases[] = {{0.9f, 0, true}, {50.0f, 50, false}, {-3.7f, -3, true}, {1e20f, INT32_MAX, false}, {-1e20f, INT32_MIN, true}};
    for (const auto& c : cases) {
        // Cleared on each pass so that the check below proves the event itself turns damage on,
        // even when the new health means death.
        ai->SetFlag(EF_TAKEDAMAGE, false);
        ai->stateThread.Clear(true);
        ai->ProcessEvent(Ev("setHealth"), c.value);
        EXPECT_EQ(ai->health, c.health) << c.value;
        EXPECT_EQ(ai->aifl.dead, c.dead) << c.value;
        EXPECT_TRUE(ai->HasFlag(EF_TAKEDAMAGE)) << c.value;
        // An idle thread shows that setting the health to zero or below marks the AI dead without
        // starting State_Killed, unlike "<kill>".
        EXPECT_TRUE(ai->stateThread.IsIdle()) << c.value;
    }
}

TEST_F(AIEventsTest, TheAutoBlinkEventsSwitchTheFlagTheEyelidsRead) {
    // The key turns blinking off at spawn, so the first event has a visible change to make.
    hxAI* ai = AI({{"name", "blinker"}, {"allowAutoBlink", "0"}});
    ASSERT_NE(ai, nullptr);
    ASSERT_FALSE(ai->HasFlag(EF_ALLOW_AUTO_BLINK));
    ai->ProcessEvent(Ev("enableAutoBlink"));
    EXPECT_TRUE(ai->HasFlag(EF_ALLOW_AUTO_BLINK));
    ai->ProcessEvent(Ev("disableAutoBlink"));
    EXPECT_FALSE(ai->HasFlag(EF_ALLOW_AUTO_BLINK));
    // A later eye focus resets the blink time, never the switch.
    ai->ProcessEvent(Ev("enableEyeFocus"));
    EXPECT_FALSE(ai->HasFlag(EF_ALLOW_AUTO_BLINK));
}

TEST_F(AIEventsTest, DamageSwitchesAndTheOverrideRecord) {
    hxAI* ai = AI({{"name", "armored"}});
    ASSERT_NE(ai, nullptr);
    ai->ProcessEvent(Ev("takeDamage"), 0.0f);
    EXPECT_FALSE(ai->HasFlag(EF_TAKEDAMAGE));
    ai->ProcessEvent(Ev("enableDamage"));
    EXPECT_TRUE(ai->HasFlag(EF_TAKEDAMAGE));
    ai->ProcessEvent(Ev("disableDamage"));
    EXPECT_FALSE(ai->HasFlag(EF_TAKEDAMAGE));
    // Damage is still off from disableDamage, so this shows that setHealth turns it on as a side
    // effect. A script that wants an AI to stay invulnerable has to disable damage after setting
    // its health.
    ai->ProcessEvent(Ev("setHealth"), 10.0f);
    EXPECT_TRUE(ai->HasFlag(EF_TAKEDAMAGE));
    // Gravity: enableClip after disableGravity turns it back on.
    ai->ProcessEvent(Ev("disableGravity"));
    EXPECT_TRUE(ai->move.noGravity);
    ai->ProcessEvent(Ev("enableClip"));
    EXPECT_FALSE(ai->move.noGravity);
    // Clip and gravity go together in both directions: disableClip also switches gravity off, just
    // as enableClip switched it on.
    ai->ProcessEvent(Ev("disableClip"));
    EXPECT_TRUE(ai->move.noGravity);
}

TEST_F(AIEventsTest, AnglesSpeechAndMoveSpeed) {
    hxAI* ai = AI({{"name", "talker"}});
    ASSERT_NE(ai, nullptr);
    const hxVec3 angles(10, 90, 5);
    // An odd value that setAngles must leave alone: the event turns the AI but does not change the
    // yaw it wants to reach.
    ai->move.yaw_ideal = 33.0f;
    ai->ProcessEvent(Ev("setAngles"), &angles);
    ai->ProcessEvent(Ev("getAngles"));
    const hxVec3 back = ReturnedVector();
    // Only the yaw survives: the pitch of 10 and the roll of 5 are dropped.
    EXPECT_EQ(back, hxVec3(0, 90, 0));
    EXPECT_EQ(ai->move.yaw_ideal, 33.0f);

    // Speech lasts while speakTime is strictly later than the game time of 5000: 5001 still
    // speaks, 5000 has just ended, and 0 means no speech.
    const struct {
        int speakTime;
        float speaking;
    } lines[] = {{0, 0.0f}, {5001, 1.0f}, {5000, 0.0f}};
    for (const auto& l : lines) {
        ai->speakTime = l.speakTime;
        ai->ProcessEvent(Ev("isSpeaking"));
        EXPECT_EQ(ReturnedFloat(), l.speaking) << l.speakTime;
    }

    // Of the values tried, 2 forces a walk, 0 forces nothing and the others force a run, -1
    // included. The order matters too: 2 comes after a run and 0 after a walk, so each must also
    // clear the flag left by the one before.
    const struct {
        int speed;
        bool run, walk;
    } speeds[] = {{1, true, false}, {3, true, false}, {-1, true, false}, {2, false, true}, {0, false, false}};
    for (const auto& s : speeds) {
        ai->ProcessEvent(Ev("setMoveSpeed"), s.speed);
        EXPECT_EQ(ai->move.fl.forceRun, s.run) << s.speed;
        EXPECT_EQ(ai->move.fl.forceWalk, s.walk) << s.speed;
    }
}

// Starting from 100, team 1 is scaled by 0.7, 1, 1.4 and 1.8 for skills 0 to 3, and team 0 by 1.2,
// 1, 1.2 and 1.4. A skill outside that range uses the nearest end: 7 gives 180 like 3, and -2
// gives 70 like 0.
TEST_F(AIEventsTest, PostSpawnScalesHealthBySkillAndTeam) {
    const struct {
        int team, skill, health;
    } cases[] = {{1, 0, 70},  {1, 1, 100}, {1, 2, 140}, {1, 3, 180}, {1, 7, 180}, {1, -2, 70},
                 {0, 0, 120}, {0, 1, 100}, {0, 2, 120}, {0, 3, 140}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "skilled" + std::to_string(n++);
        hxAI* ai = AI({{"name", name.c_str()}});
        ASSERT_NE(ai, nullptr);
        ai->team = c.team;
        // Health, team and skill are set after the spawn because the scaling reads them when the
        // event runs. ServiceEvents is not called here, so the event posted at spawn does not add
        // a second scaling.
        ai->health = 100;
        g_skill.SetInteger(c.skill);
        ai->ProcessEvent(Ev("<postspawn>"));
        EXPECT_EQ(ai->health, c.health) << c.team << "/" << c.skill;
    }
}

// A multiplayer map's populate posts "<postspawn>" to every map entity, after the AI's own Spawn
// did: the health is scaled once.
TEST_F(AIEventsTest, TwoPendingPostSpawnsScaleTheHealthOnce) {
    g_skill.SetInteger(3);
    hxAI* ai = AI({{"name", "populated"}, {"health", "100"}, {"team", "1"}});
    ASSERT_NE(ai, nullptr);
    ASSERT_TRUE(ai->EventIsPosted(Ev("<postspawn>")));
    // A second event joins the one from Spawn before either has run. Together they must scale
    // once, 100 * 1.8 = 180; two scalings would give 324.
    ai->PostEventAfterMs(Ev("<postspawn>"), 0);
    hxEvent::ServiceEvents();
    EXPECT_EQ(ai->health, 180);
    EXPECT_FALSE(ai->EventIsPosted(Ev("<postspawn>")));
    // One posted later still scales again: only the ones pending together are one.
    ai->PostEventAfterMs(Ev("<postspawn>"), 0);
    hxEvent::ServiceEvents();
    // 180 * 1.8 = 324: once the queue has been served, a new event counts as a new scaling.
    EXPECT_EQ(ai->health, 324);
}

TEST_F(AIEventsTest, AMissingMeleeDefinitionIsTheCallersError) {
    hxAI* ai = AI({{"name", "brawler"}});
    ASSERT_NE(ai, nullptr);
    // The error surfaces as an exception, and its text names both the missing definition and the
    // AI, so the script's author can find the entity.
    EXPECT_THROW(ai->ProcessEvent(Ev("attackMelee"), "punch"), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("missing meleeDef 'punch' for ai entity 'brawler'"),
              std::string::npos);
}

TEST_F(AIEventsTest, NullEntitiesMeanNone) {
    hxAI* ai = AI({{"name", "seeker"}});
    hxAI* other = AI({{"name", "other"}, {"team", "0"}});
    ASSERT_TRUE(ai && other);
    ai->lookTarget.Set(other);
    // The cast gives the argument the type hxEntity*, which a bare nullptr does not have. The
    // target is set beforehand so that the null visibly clears it.
    ai->ProcessEvent(Ev("lookAt"), static_cast<hxEntity*>(nullptr));
    EXPECT_EQ(ai->lookTarget.GetEntity(), nullptr);
    ai->leader.Set(other);
    ai->ProcessEvent(Ev("setLeader"), static_cast<hxEntity*>(nullptr));
    EXPECT_EQ(ai->leader.GetEntity(), nullptr);
    ai->ProcessEvent(Ev("setEnemy"), static_cast<hxEntity*>(nullptr));
    EXPECT_EQ(ai->enemy.ent.GetEntity(), nullptr);
    hxEntity* crate = Thing({{"name", "crate"}});
    // Null clears the leader, but an entity that is not an AI is an error rather than being
    // ignored.
    EXPECT_THROW(ai->SetLeader(crate), hxException);
}

// ---- Pain and death --------------------------------------------------------------------------------------

TEST_F(AIEventsTest, OwnDamageChangesNoAccumulatorAndTheThresholdForcesANewChoice) {
    hxAI* ai = AI({{"name", "hurt"}});
    hxAI* attacker = AI({{"name", "shooter"}, {"team", "0"}});
    ASSERT_TRUE(ai && attacker);
    ai->combat.tacticalPainThreshold = 20;
    // 77 is just a marker: if it is still there after a hit, no new choice was forced.
    ai->combat.tacticalUpdateTime = 77;
    ai->ReactToPain(ai, ai, 30, hxVec3(1, 0, 0), -1);
    EXPECT_TRUE(ai->aifl.damage);
    EXPECT_EQ(ai->pain.taken, 0.0f);
    EXPECT_EQ(ai->combat.tacticalPainTaken, 0);
    EXPECT_EQ(ai->combat.tacticalUpdateTime, 77);
    ai->ReactToPain(attacker, attacker, 15, hxVec3(1, 0, 0), -1);
    EXPECT_EQ(ai->pain.taken, 15.0f);
    EXPECT_EQ(ai->pain.lastTakenTime, gameLocal.gameTime);
    EXPECT_EQ(ai->combat.tacticalPainTaken, 15);
    // Below the threshold nothing forces a choice (the attacker may have become the enemy).
    ai->combat.tacticalUpdateTime = 77;
    ai->ReactToPain(attacker, attacker, 5, hxVec3(1, 0, 0), -1);
    EXPECT_EQ(ai->combat.tacticalUpdateTime, 77);
    ai->ReactToPain(attacker, attacker, 1, hxVec3(1, 0, 0), -1);
    EXPECT_EQ(ai->combat.tacticalPainTaken, 21);
    EXPECT_EQ(ai->combat.tacticalUpdateTime, 0);
    // A threshold of 0 never forces a choice (no attacker: no retaliation changes the enemy).
    ai->combat.tacticalPainThreshold = 0;
    ai->combat.tacticalUpdateTime = 77;
    ai->ReactToPain(nullptr, nullptr, 1000, hxVec3(1, 0, 0), -1);
    // The total is not reset when a choice is forced: 21 + 1000 = 1021.
    EXPECT_EQ(ai->combat.tacticalPainTaken, 1021);
    EXPECT_EQ(ai->combat.tacticalUpdateTime, 77);
}

TEST_F(AIEventsTest, DropsSkipWhatDoesNotSpawnAndTakeEveryKey) {
    // The item must be defined before the drops are made, since a definition that is not found
    // gives no drop and is not counted.
    decls.DefineEntity("item_token", {{"spawnclass", "hxStaticEntity"}});
    hxAI* ai = AI({{"name", "carrier"}, {"def_drops", "no_such_item"}, {"def_drops_empty", ""}});
    ASSERT_NE(ai, nullptr);
    // Both keys start with "def_drops", but an unknown definition and an empty value each count as
    // nothing, and neither stops the run.
    EXPECT_EQ(ai->DropItems(nullptr), 0);
    // The keys run from def_drops0 to def_drops19, and all 20 drop. The two useless keys are still
    // there and still add nothing.
    for (int i = 0; i < 20; i++) ai->spawnArgs.Set(("def_drops" + std::to_string(i)).c_str(), "item_token");
    EXPECT_EQ(ai->DropItems(nullptr), 20);
}

TEST_F(AIEventsTest, DroppingTheEnemyStopsARushAndReleasesACoverOnTheWay) {
    hxAI* ai = AI({{"name", "hunter"}});
    hxAI* prey = AI({{"name", "prey"}, {"team", "0"}});
    ASSERT_TRUE(ai && prey);
    // Without an enemy nothing happens, not even to the move.
    ai->move.command = MOVE_TO_ENEMY;
    ai->ClearEnemy(false);
    EXPECT_EQ(ai->move.command, MOVE_TO_ENEMY);
    // The handle is set directly so that ClearEnemy has an enemy to drop; the move is still the
    // MOVE_TO_ENEMY from above. Losing the target of a rush ends it with "not found", while the
    // move to cover further down ends as done.
    ai->enemy.ent.Set(prey);
    ai->ClearEnemy(true);
    EXPECT_EQ(ai->move.status, MOVE_STATUS_DEST_NOT_FOUND);
    EXPECT_EQ(ai->enemy.ent.GetEntity(), nullptr);
    // The argument of ClearEnemy ends up in this flag: true here, and false after the second drop
    // below.
    EXPECT_TRUE(ai->enemy.fl.dead);
    // On the way to cover: the feature goes and a fresh choice is due.
    ai->enemy.ent.Set(prey);
    ai->move.command = MOVE_TO_COVER;
    // The move must be unfinished, because the case tested is an AI still on its way to the cover
    // it has reserved.
    ai->move.fl.done = false;
    hxAASFeature feature{50, 0, 0, FEATURE_LEFT, {127, 127, 0, 0}};
    // The reservation has to go along with the enemy, or the feature would stay taken by an AI
    // that no longer heads for it.
    ai->aasSensor->Reserve(&feature);
    ai->combat.coverValidTime = 10;
    ai->combat.tacticalUpdateTime = 10;
    ai->ClearEnemy(false);
    EXPECT_FALSE(ai->aasSensor->HasReserved());
    EXPECT_EQ(ai->combat.coverValidTime, 0);
    EXPECT_EQ(ai->combat.tacticalUpdateTime, 0);
    EXPECT_EQ(ai->move.status, MOVE_STATUS_DONE);
    EXPECT_FALSE(ai->enemy.fl.dead);
}

// ---- Death states and the wake-up -------------------------------------------------------------------------

TEST_F(AIEventsTest, TheDeadBodyIsRemovedAfterItsDelayOrKeptForGood) {
    const struct {
        const char* removeDelay;
        bool hidden;
        bool removed;
        int delay;
    } cases[] = {
        {"2", false, true, 2000}, {"0", false, true, 0},   {"-1", false, false, 0},
        {"1e10", false, false, 0}, {"-1", true, true, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "body" + std::to_string(n++);
        hxAI* ai = AI({{"name", name.c_str()}, {"removeDelay", c.removeDelay}});
        ASSERT_NE(ai, nullptr);
        ai->SetFlag(EF_HIDDEN, c.hidden);
        // Emptied so that the first entry found afterwards can only come from State_Dead. The
        // state is called directly and just queues State_Remove; nothing is removed here.
        ai->stateThread.Clear(true);
        hxStateParms parms;
        EXPECT_EQ(ai->State_Dead(parms), SRESULT_DONE);
        const wzStateEntry* entry = ai->stateThread.FirstState();
        EXPECT_EQ(entry != nullptr, c.removed) << c.removeDelay << c.hidden;
        if (entry != nullptr) {
            EXPECT_EQ(std::string(entry->state->name), "State_Remove");
            EXPECT_EQ(entry->delay, c.delay) << c.removeDelay;
        }
    }
}

// Both passes use the same keys, so the flag alone makes the difference. A normal death goes from
// State_Killed to State_Remove because of remove_on_death, while a quick burn goes to State_Dead
// instead. State_Dead then queues State_Burn, after 3 * 1000 ms from the burnaway key or after 50
// ms for the quick burn. The burn is queued although removeDelay is -1.
TEST_F(AIEventsTest, AQuickBurnedBodyStopsKeepsItsPoseAndBurnsSoon) {
    for (const bool quick : {false, true}) {
        const std::string name = quick ? "burnt" : "felled";
        hxAI* ai = AI({{"name", name.c_str()}, {"health", "10"}, {"burnaway", "3"}, {"removeDelay", "-1"},
                       {"remove_on_death", "1"}});
        ASSERT_NE(ai, nullptr);
        // Must be set before "<kill>", as the death itself decides whether the body comes to rest.
        ai->SetFlag(EF_QUICK_BURN_DEATH, quick);
        ai->ProcessEvent(Ev("<kill>"));
        ASSERT_TRUE(ai->aifl.dead);
        // The burnt body is at rest and takes no pushes.
        ai->physics->ApplyImpulseAt(0, hxVec3(0, 0, 0), hxVec3(100, 0, 0));
        // The comparison covers both passes: the push must leave no speed on the burnt body and
        // some speed on the other.
        EXPECT_EQ(ai->physics->LinearVelocityOf(0).x == 0.0f, quick) << name;

        ai->stateThread.Clear(true);
        hxStateParms parms;
        EXPECT_EQ(ai->State_Killed(parms), SRESULT_DONE);
        EXPECT_TRUE(ai->painDisabled);
        EXPECT_EQ(FirstState(ai->stateThread), quick ? "State_Dead" : "State_Remove") << name;

        ai->stateThread.Clear(true);
        EXPECT_EQ(ai->State_Dead(parms), SRESULT_DONE);
        const wzStateEntry* entry = ai->stateThread.FirstState();
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(std::string(entry->state->name), "State_Burn") << name;
        EXPECT_EQ(entry->delay, quick ? 50 : 3000) << name;
        // Removed before the next pass puts its AI at the same origin.
        delete ai;
    }
}

TEST_F(AIEventsTest, TheWakeUpRunsOnceAndWarnsOfUnknownTargets) {
    Thing({{"name", "door"}});
    // Both keys start with "wakeup_target" and both are looked up. "door" exists, so only
    // "nowhere" brings a warning.
    hxAI* ai = AI({{"name", "sleeper"}, {"wakeup_target", "door"}, {"wakeup_target2", "nowhere"}});
    ASSERT_NE(ai, nullptr);
    TestCommon().warnings.clear();
    ai->WakeUp();
    EXPECT_TRUE(ai->aifl.initialized);
    EXPECT_EQ(ai->move.moveType, MOVETYPE_ANIM);
    EXPECT_TRUE(Warned("Unknown wakeup_target 'nowhere' on entity 'sleeper'"));
    TestCommon().warnings.clear();
    // A trap for the second call: a wake-up that ran again would set MOVETYPE_ANIM and repeat the
    // warning.
    ai->move.moveType = MOVETYPE_STATIC;
    ai->WakeUp();
    EXPECT_TRUE(TestCommon().warnings.empty());
    EXPECT_EQ(ai->move.moveType, MOVETYPE_STATIC);
}

// State_WakeUp picks the first state: combat by default, waiting for activation with "trigger",
// and the recorded move with "playback_intro". The last case sets both keys, which shows that the
// playback wins over the trigger.
TEST_F(AIEventsTest, TheIntroChoice) {
    const struct {
        const char* name;
        bool playback, triggerAnim, trigger;
        const char* first;
    } cases[] = {
        {"plain", false, false, false, "State_Combat"},
        {"triggered", false, false, true, "Wait_Activated"},
        {"recorded", true, false, true, "State_ScriptedPlaybackMove"},
    };
    hxPlaybackDecls playbacks;
    // Defined before the loop so that the name in "playback_intro" refers to an existing playback
    // when the state runs.
    playbacks.Define("walkin", "playback walkin { sequence { frameRate 2.0 } data { { pos 0,0,0 } { pos 8,0,0 } } }");
    for (const auto& c : cases) {
        hxAI* ai = AI({{"name", c.name}});
        ASSERT_NE(ai, nullptr);
        // Setting the keys after the spawn works because State_WakeUp reads them when it is
        // called.
        if (c.playback) ai->spawnArgs.Set("playback_intro", "walkin");
        if (c.trigger) ai->spawnArgs.Set("trigger", "1");
        ai->stateThread.Clear(true);
        hxStateParms parms;
        EXPECT_EQ(ai->State_WakeUp(parms), SRESULT_DONE) << c.name;
        EXPECT_EQ(FirstState(ai->stateThread), c.first) << c.name;
    }
}

// ---- Scripted control ------------------------------------------------------------------------------------

TEST_F(AIEventsTest, AScriptedMoveEndsInPlaceOrBackInTheAIsOwnTactics) {
    Thing({{"name", "spot"}, {"origin", "300 0 0"}});
    for (int endFlag : {0, 1}) {
        const std::string name = "walker" + std::to_string(endFlag);
        hxAI* ai = AI({{"name", name.c_str()}});
        ASSERT_NE(ai, nullptr);
        // With the turret as the only tactic available, the choice after the move has one possible
        // result, State_CombatTurret.
        ai->combat.tacticalMaskAvailable = 1 << AITACTICAL_TURRET;
        ai->ProcessEvent(Ev("scriptedMove"), gameLocal.FindEntity("spot"), 16.0f, endFlag);
        EXPECT_TRUE(ai->aifl.scripted);
        // The AI was never woken, so the command itself has to initialize it before it can move.
        EXPECT_TRUE(ai->aifl.initialized);
        EXPECT_EQ(ai->move.command, MOVE_TO_ENTITY);
        EXPECT_EQ(FirstState(ai->stateThread), "State_ScriptedMove");
        ai->ProcessEvent(Ev("scriptedDone"));
        EXPECT_EQ(ReturnedFloat(), 0.0f);
        // Arrived: the move state ends and the stop state follows.
        ai->move.fl.done = true;
        hxStateParms parms;
        EXPECT_EQ(ai->State_ScriptedMove(parms), SRESULT_DONE);
        // Clears what is queued so far, so that the check after State_ScriptedStop sees only what
        // that state adds: nothing for an end flag of 0, and a combat state for 1.
        ai->stateThread.Clear(true);
        EXPECT_EQ(ai->State_ScriptedStop(parms), SRESULT_DONE);
        EXPECT_FALSE(ai->aifl.scripted);
        EXPECT_EQ(ai->stateThread.IsIdle(), endFlag == 0) << endFlag;
        if (endFlag == 1) {
            EXPECT_EQ(FirstState(ai->stateThread), "State_CombatTurret");
        }
    }
}

TEST_F(AIEventsTest, CommandsThatDoNothing) {
    hxAI* ai = AI({{"name", "idle"}});
    ASSERT_NE(ai, nullptr);
    // No "jumpdown_start" anim: not even the scripted flag changes.
    const std::string before = FirstState(ai->stateThread);
    ai->ProcessEvent(Ev("scriptedJumpDown"), 90.0f);
    EXPECT_FALSE(ai->aifl.scripted);
    EXPECT_NE(before, "State_ScriptedJumpDown");
    EXPECT_EQ(FirstState(ai->stateThread), before);
    // An action entity without its action is the error, the AI unchanged.
    hxEntity* bare = Thing({{"name", "bare_action"}});
    EXPECT_THROW(ai->ScriptedAction(bare, true), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find(
                  "missing action keyword on scripted action entity 'bare_action' for ai 'idle'"),
              std::string::npos);
    // The error is raised before the scripted flag is set, so the exception does not leave an AI
    // stuck in a script that never started.
    EXPECT_FALSE(ai->aifl.scripted);
    // In the editor the error comes back as a warning, and still nothing starts.
    TestCommon().editorActive = true;
    // In the editor the error returns to the caller instead of throwing, so the code after it has
    // to stop by itself. The state, the flag and the action entity are all checked for that.
    const std::string held = FirstState(ai->stateThread);
    ai->ScriptedAction(bare, true);
    TestCommon().editorActive = false;
    EXPECT_TRUE(Warned("missing action keyword on scripted action entity 'bare_action' for ai 'idle'"));
    EXPECT_FALSE(ai->aifl.scripted);
    EXPECT_EQ(ai->scriptedActionEntity.GetEntity(), nullptr);
    EXPECT_EQ(FirstState(ai->stateThread), held);
    // A dead AI ignores commands.
    ai->aifl.dead = true;
    ai->ScriptedAnim("idle", 4, false, true);
    EXPECT_FALSE(ai->aifl.scripted);
    // A command to a living AI would also initialize it, as scriptedMove does above, so this shows
    // that the dead one turned back before that step.
    EXPECT_FALSE(ai->aifl.initialized);
}

TEST_F(AIEventsTest, RadiusDamageFromAnUnknownJointIsAnErrorAndAnEmptyJointUsesTheOrigin) {
    hxAI* ai = AI({{"name", "bomber"}, {"classname", "monster_bomber"}});
    ASSERT_NE(ai, nullptr);
    // The error comes before the blast: the damage definition is not even looked up.
    EXPECT_THROW(ai->ProcessEvent(Ev("radiusDamageFromJoint"), "nosuchjoint", "bomber_joint_blast"), hxException);
    // The message names the AI by its classname, not by its name "bomber".
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("Unknown joint 'nosuchjoint' on monster_bomber"),
              std::string::npos);
    // This means something only together with the last check: the same missing definition does
    // bring the warning once the joint is accepted.
    EXPECT_FALSE(Warned("Unknown damageDef 'bomber_joint_blast'"));
    ai->ProcessEvent(Ev("radiusDamageFromJoint"), "", "bomber_joint_blast");
    EXPECT_TRUE(Warned("Unknown damageDef 'bomber_joint_blast'"));
}

}  // namespace
