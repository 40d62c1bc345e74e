// The tactical AI: its posture table and choice, the transition state, regeneration, the
// near-cover prefix, the bursts from its clip, peeks and leans, reloads, and its save.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AASTactical.h"
#include "matchmod/ai/AIMedic.h"
#include "matchmod/ai/AITactical.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/actor/ActorFixture.h"

#include <string>
#include <vector>

namespace {

// Drives tactical AIs through single calls and checks what they pick and store: posture, torso
// state, ammunition, health and saved bytes. The fixture builds a skeleton from a chosen set of
// clips, and the clips present decide which postures can run, fire, peek, reload or play a
// transition. Combat tests call a state function directly at a given stage and move gameTime by
// hand, so no frame runs between two checks. A posture goes from postureIdeal to postureCurrent
// and, through ApplyPosture(), into animPrefix, which selects the clips.
const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

// Gives the tests ready AIs, cover features and state parameters. Tests may write the AI's fields
// directly, but one that changes postureCurrent must also call ApplyPosture() if it then depends
// on the prefix.
class AITacticalTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        // The registry is shared by all AIs and holds the next allowed peek time of each team;
        // left uncleared, a peek in one test could hold back a peek in another.
        aiRegistry.Clear();
        gameLocal.frameMsec = 16;
        gameLocal.gameTime = 10000;
        // "stand" has the plain set but no peek; "crouch" runs and fires; the cover leans fire and
        // peek but cannot run; "relaxed" has nothing of its own.
        std::string statements;
        // The gaps in this list matter as much as the entries: there is no "peek", no
        // "cover_right_reload" and no "stand_to_relaxed", and tests below expect exactly those to
        // be missing. Adding a clip here can change the posture table and the transitions.
        for (const char* clip : {"idle", "run", "range_attack", "reload", "crouch_run", "crouch_range_attack",
                                 "crouch_reload", "cover_left_range_attack", "cover_left_peek", "cover_left_reload",
                                 "cover_right_range_attack", "cover_right_peek", "stand_to_crouch", "lean_out",
                                 "lean_attack", "lean_in"}) {
            TestFileSystem().Put(std::string("anim/") + clip + ".md5anim", SkeletonClip(25, 0.0f, 0.01f, 0.0f).Text());
            statements += std::string("anim ") + clip + " anim/" + clip + ".md5anim\n";
        }
        // The name must match the "model" key that AI() and the tests set.
        skeleton->Add("tacai", AnimatorJoints(), "channel torso ( spine head )\nchannel legs ( leg )\n" + statements);
    }
    // Spawns a soldier of team 0 unless the pairs say otherwise, and places it at the origin. The
    // result can be null, so callers assert on it before use.
    wzAITactical* AI(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        gameLocal.spawnArgs.Set("name", "soldier");
        gameLocal.spawnArgs.Set("model", "tacai");
        gameLocal.spawnArgs.Set("team", "0");
        wzAITactical* ai = Spawn<wzAITactical>(pairs);
        if (ai == nullptr) return nullptr;
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(hxVec3(0, 0, 0));
        ai->SetFlag(EF_NEVER_DORMANT, true);
        // Both channels start enabled, so the transition test can see that the transition itself
        // disables the legs.
        ai->animChannels.torso.disabled = false;
        ai->animChannels.legs.disabled = false;
        // Aware and standing: an unaware AI spawns relaxed.
        ai->combat.fl.aware = true;
        // Here -1 means that no posture is forced. A forced posture is left as the spawn set it;
        // otherwise the AI is put in "stand" with the ideal equal to the current one, so no
        // transition is pending.
        if (ai->forcePosture == -1) {
            ai->postureCurrent = ai->postureIdeal = AIPOSTURE_STAND;
            ai->ApplyPosture();
        }
        return ai;
    }
    // Puts the AI at a cover feature of the flags with the normal facing +x, move done.
    void AtCover(wzAITactical* ai, hxAASFeature& feature, int flags) {
        // The caller owns the feature and should keep it alive while the AI is in use, since its
        // address is handed to the sensor. It is reset first because the cover loop passes the
        // same object for each row, with different flags.
        feature = hxAASFeature{};
        feature.flags = static_cast<uint16_t>(flags);
        feature.bytes[FEATURE_BYTE_NORMAL_X] = 254;   // normal x = 1
        feature.bytes[FEATURE_BYTE_NORMAL_Y] = 127;   // normal y = 0
        ai->aasSensor->Reserve(nullptr);
        ai->aasSensor->Reserve(&feature);
        ai->combat.tacticalCurrent = AITACTICAL_COVER;
        // Arrival and motion are two separate flags: some tests turn moving back on afterwards
        // while done stays set, so the AI still counts as being at cover.
        ai->move.fl.done = true;
        ai->move.fl.moving = false;
    }
    // Builds the parameters to call a state function at one stage without running its thread. The
    // SRESULT_STAGE(n) it returns names the stage that would run next, and tests pass that number
    // to the following call.
    static hxStateParms Stage(int stage, int blend = 0) {
        hxStateParms parms;
        parms.stage = stage;
        parms.blendFrames = blend;
        parms.time = gameLocal.gameTime;
        return parms;
    }
    // An empty thread gives "", so a comparison with a state name fails as an ordinary check
    // instead of reading through a null pointer.
    static std::string FirstState(const wzStateThread& thread) {
        const wzStateEntry* entry = thread.FirstState();
        return entry != nullptr && entry->state != nullptr ? entry->state->name : "";
    }
};

// ---- Postures ------------------------------------------------------------------------------------------

TEST_F(AITacticalTest, ForcedPostureNamesAreMatchedWithoutCase) {
    const struct {
        const char* value;
        int expected;
    } cases[] = {{"bogus", -1}, {"CROUCH", AIPOSTURE_CROUCH}, {"", -1}, {"At_Attention", AIPOSTURE_AT_ATTENTION},
                 {"stand", AIPOSTURE_STAND}};
    for (const auto& c : cases) {
        // Spawns directly rather than through AI(), which would overwrite the posture with "stand"
        // and hide the one chosen at spawn.
        gameLocal.spawnArgs.Set("name", "soldier");
        gameLocal.spawnArgs.Set("model", "tacai");
        wzAITactical* ai = Spawn<wzAITactical>({{"forcePosture", c.value}});
        ASSERT_NE(ai, nullptr);
        EXPECT_EQ(ai->forcePosture, c.expected) << c.value;
        // Spawned unaware, an AI without a forced posture takes "relaxed" at once.
        EXPECT_EQ(ai->postureCurrent, c.expected == -1 ? AIPOSTURE_RELAXED : c.expected) << c.value;
        delete ai;
    }
}

TEST_F(AITacticalTest, ThePostureTableFollowsTheAnimationsOfEachPrefix) {
    wzAITactical* ai = AI();
    ASSERT_NE(ai, nullptr);
    // Each flag follows from a clip name made of the posture's prefix and the action. "crouch_run"
    // exists, so crouch can run; "cover_right_reload" does not, so that posture cannot reload,
    // although its left twin can. For "stand" the prefix is empty, so it takes "run",
    // "range_attack" and "reload" and has no peek.
    const struct {
        int posture;
        bool run, rangeAttack, peek, reload, canTurn;
    } cases[] = {
        {AIPOSTURE_STAND, true, true, false, true, true},
        {AIPOSTURE_CROUCH, true, true, false, true, false},
        {AIPOSTURE_COVER_LEFT, false, true, true, true, false},
        {AIPOSTURE_COVER_RIGHT, false, true, true, false, false},
        // Strict lookups: a posture without its own set never borrows the plain one.
        {AIPOSTURE_RELAXED, false, false, false, false, true},
        {AIPOSTURE_UNARMED, false, false, false, false, true},
        {AIPOSTURE_AT_ATTENTION, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        const wzAIPostureInfo& info = ai->postureInfo[c.posture];
        SCOPED_TRACE(aiPostureNames[c.posture]);
        EXPECT_EQ(info.hasRun, c.run);
        EXPECT_EQ(info.hasRangeAttack, c.rangeAttack);
        EXPECT_EQ(info.hasPeek, c.peek);
        EXPECT_EQ(info.hasReload, c.reload);
        EXPECT_EQ(info.canTurn, c.canTurn);
        EXPECT_FALSE(info.hasKillswitch);
    }
    // The prefix of every posture but "stand" is its name.
    ai->postureCurrent = AIPOSTURE_CROUCH_COVER_LEFT;
    ai->ApplyPosture();
    EXPECT_STREQ(ai->animPrefix.Text(), "crouch_cover_left");
    ai->postureCurrent = AIPOSTURE_STAND;
    ai->ApplyPosture();
    EXPECT_STREQ(ai->animPrefix.Text(), "");
}

TEST_F(AITacticalTest, TheCoverPostureFollowsTheFeatureFlagsAndTheEnemySide) {
    wzAITactical* ai = AI();
    wzAITactical* foe = AI({{"name", "foe"}, {"team", "1"}});
    ASSERT_TRUE(ai && foe);
    // Facing along the normal (+x), left is +y.
    const struct {
        // The feature's flags limit the choice and the enemy's side picks among what is left. With
        // both sides open an enemy on the left gives left, and no enemy gives right. A feature
        // with one side keeps that side even against the enemy. With FEATURE_OVER and an enemy on
        // the closed side, the AI stays in plain crouch cover.
        int flags;
        int enemy;   // 0 none, 1 to the left, -1 to the right
        int expected;
    } cases[] = {
        {FEATURE_LEFT | FEATURE_RIGHT, 0, AIPOSTURE_COVER_RIGHT},
        {FEATURE_LEFT, 0, AIPOSTURE_COVER_LEFT},
        {FEATURE_LEFT, -1, AIPOSTURE_COVER_LEFT},
        {FEATURE_RIGHT, 1, AIPOSTURE_COVER_RIGHT},
        {FEATURE_LEFT | FEATURE_RIGHT, 1, AIPOSTURE_COVER_LEFT},
        {FEATURE_OVER, 0, AIPOSTURE_CROUCH_COVER},
        {FEATURE_OVER | FEATURE_LEFT, 1, AIPOSTURE_CROUCH_COVER_LEFT},
        {FEATURE_OVER | FEATURE_LEFT, -1, AIPOSTURE_CROUCH_COVER},
        {FEATURE_OVER | FEATURE_RIGHT, 0, AIPOSTURE_CROUCH_COVER_RIGHT},
    };
    hxAASFeature feature;
    for (const auto& c : cases) {
        AtCover(ai, feature, c.flags);
        // Without this the enemy of the row before would still count in rows that test having
        // none.
        ai->enemy.ent = hxEntityHandle();
        if (c.enemy != 0) {
            ai->enemy.ent.Set(foe);
            // From the origin, facing +x, y = 100 lies to the left and y = -100 to the right, both
            // well in front of the AI.
            ai->enemy.lastKnownPosition = hxVec3(200, 100.0f * static_cast<float>(c.enemy), 0);
        }
        ai->UpdatePosture();
        EXPECT_EQ(ai->postureIdeal, c.expected) << c.flags << " " << c.enemy;
    }
}

// Away from cover: an aware AI that prefers to crouch crouches while it faces its ideal yaw or
// its focus; an AI standing by for a player's talk relaxes unless it moves or crouches.
TEST_F(AITacticalTest, ACrouchPreferenceCrouchesAndACrouchingMoveKeepsTheAIFromRelaxing) {
    wzAITactical* ai = AI();
    ASSERT_NE(ai, nullptr);
    const struct {
        // The rows show which condition wins. Being unaware beats the crouch preference (fourth
        // row), waiting for talk relaxes an aware AI (fifth), and a crouching move cancels that
        // relaxing, leaving stand or crouch to the preference (last two).
        bool aware, preferCrouch, facing, waitsForTalk, crouching;
        int expected;
    } cases[] = {
        {true, true, true, false, false, AIPOSTURE_CROUCH},
        {true, true, false, false, false, AIPOSTURE_STAND},
        {true, false, true, false, false, AIPOSTURE_STAND},
        {false, true, true, false, false, AIPOSTURE_RELAXED},
        {true, false, true, true, false, AIPOSTURE_RELAXED},
        {true, false, true, true, true, AIPOSTURE_STAND},
        {true, true, true, true, true, AIPOSTURE_CROUCH},
    };
    for (const auto& c : cases) {
        ai->combat.fl.aware = c.aware;
        ai->combat.fl.preferCrouch = c.preferCrouch;
        ai->move.yaw_current = 0.0f;
        ai->move.yaw_ideal = c.facing ? 0.0f : 180.0f;
        // The focus lies behind the AI: only the ideal yaw can count as facing.
        ai->focusPosition = hxVec3(-200, 0, 0);
        ai->focusType = c.waitsForTalk ? AIFOCUS_PLAYER : AIFOCUS_NONE;
        // The end time is a second ahead, so the focus is still running when the posture is
        // chosen.
        ai->focusEndTime = gameLocal.gameTime + 1000;
        ai->move.crouching = c.crouching;
        ai->UpdatePosture();
        EXPECT_EQ(ai->postureIdeal, c.expected)
            << c.aware << c.preferCrouch << c.facing << c.waitsForTalk << c.crouching;
    }
}

// Away from cover an AI crouches with a leader that crouches, whatever kind of actor leads: a
// player counts only while it is not riding on something it is bound to.
TEST_F(AITacticalTest, ACrouchingLeaderOfAnyKindMakesTheAICrouch) {
    wzAITactical* ai = AI();
    hxAI* squadMate = Spawn<hxAI>({{"name", "mate"}});
    hxPlayer* player = Spawn<hxPlayer>({{"name", "lead"}});
    hxEntity* mount = Spawn<hxEntity>({{"name", "mount"}});
    ASSERT_TRUE(ai && squadMate && player && mount);
    player->physics->AssignClipBox(BOX, 1.0f);
    player->physicsObj.AssignGravity(hxVec3(0, 0, -800));
    hxUserCmd crouch{};
    // A negative upmove is the crouch command; one simulated step is needed before the stance
    // takes effect.
    crouch.upmove = -127;
    player->physicsObj.AcceptCommand(crouch, hxAngles(0, 0, 0));
    player->physicsObj.Simulate(16, 0);
    // Without a player that really crouches, the last two rows would say nothing about how a
    // crouched player counts.
    ASSERT_TRUE(player->IsCrouching());
    enum Leader { NONE, STANDING_MATE, CROUCHING_MATE, CROUCHED_PLAYER, BOUND_PLAYER };
    const struct {
        Leader leader;
        int expected;
    } cases[] = {
        {NONE, AIPOSTURE_STAND},
        {STANDING_MATE, AIPOSTURE_STAND},
        {CROUCHING_MATE, AIPOSTURE_CROUCH},
        {CROUCHED_PLAYER, AIPOSTURE_CROUCH},
        {BOUND_PLAYER, AIPOSTURE_STAND},
    };
    for (const auto& c : cases) {
        squadMate->move.crouching = c.leader == CROUCHING_MATE;
        // Only the last row binds the player to the mount. As the player is still crouched there,
        // the expected stand comes from the binding alone.
        player->physicsObj.AttachToMaster(c.leader == BOUND_PLAYER ? mount : nullptr, false);
        // Bound or not, the stance itself stays crouched.
        EXPECT_TRUE(player->IsCrouching()) << c.leader;
        const hxEntity* leader = c.leader == NONE ? nullptr
                                 : c.leader == STANDING_MATE || c.leader == CROUCHING_MATE ? static_cast<hxEntity*>(squadMate)
                                                                                            : player;
        ai->leader = hxEntityHandle(leader);
        // The current yaw equals the ideal one, so a row that stands does not do so for lack of
        // facing.
        ai->move.yaw_current = ai->move.yaw_ideal = 0.0f;
        ai->UpdatePosture();
        EXPECT_EQ(ai->postureIdeal, c.expected) << c.leader;
    }
}

TEST_F(AITacticalTest, MovingInAPostureWithoutRunStandsAndAFixedPostureStandsToFace) {
    wzAITactical* ai = AI();
    ASSERT_NE(ai, nullptr);
    hxAASFeature feature;
    AtCover(ai, feature, FEATURE_LEFT);
    ai->UpdatePosture();
    ASSERT_EQ(ai->postureIdeal, AIPOSTURE_COVER_LEFT);
    ai->postureCurrent = AIPOSTURE_COVER_LEFT;
    // Started moving (the move still counts as arrived for the cover test).
    ai->move.fl.moving = true;
    // The result is true because the ideal posture now differs from the current one: cover_left
    // has no run clip, so moving asks for stand while the AI is still in cover_left.
    EXPECT_TRUE(ai->UpdatePosture());
    EXPECT_EQ(ai->postureIdeal, AIPOSTURE_STAND);
    // Stand is so far only the ideal. The AI has to wait in its old posture, which cannot run,
    // before it may move.
    EXPECT_FALSE(ai->CanMoveNow());
    ai->move.fl.moving = false;
    ai->forcePosture = AIPOSTURE_CROUCH;
    // Crouch cannot turn in the posture table, so a command to face the enemy overrides the forced
    // crouch. Once the command is gone, the forced posture applies again.
    ai->move.command = MOVE_FACE_ENEMY;
    ai->UpdatePosture();
    EXPECT_EQ(ai->postureIdeal, AIPOSTURE_STAND);
    ai->move.command = MOVE_NONE;
    ai->UpdatePosture();
    EXPECT_EQ(ai->postureIdeal, AIPOSTURE_CROUCH);
    // An unchecked event value outside the table stands.
    ai->Event_ForcePosture(42);
    ai->UpdatePosture();
    EXPECT_EQ(ai->postureIdeal, AIPOSTURE_STAND);
}

TEST_F(AITacticalTest, AMissingTransitionSwitchesAtOnceAndAPresentOnePlays) {
    wzAITactical* ai = AI();
    ASSERT_NE(ai, nullptr);
    ai->postureCurrent = AIPOSTURE_STAND;
    ai->postureIdeal = AIPOSTURE_RELAXED;
    // There is no "stand_to_relaxed" clip, so stage 0 applies the new posture and its prefix in
    // the same call.
    EXPECT_EQ(ai->State_Torso_SetPosture(Stage(0, 4)), SRESULT_DONE);
    EXPECT_EQ(ai->postureCurrent, AIPOSTURE_RELAXED);
    EXPECT_STREQ(ai->animPrefix.Text(), "relaxed");

    ai->postureCurrent = AIPOSTURE_STAND;
    // Brings the prefix back from "relaxed" to empty; setting postureCurrent alone would leave the
    // old one in place.
    ai->ApplyPosture();
    ai->postureIdeal = AIPOSTURE_CROUCH;
    // "stand_to_crouch" exists, so the state plays it and goes on to stage 2. The current posture
    // stays stand until the clip is over, which keeps posture and prefix in step with what is
    // shown.
    EXPECT_EQ(ai->State_Torso_SetPosture(Stage(0, 4)), SRESULT_STAGE(2));
    EXPECT_EQ(ai->postureCurrent, AIPOSTURE_STAND);
    EXPECT_TRUE(ai->animChannels.legs.disabled);
    EXPECT_EQ(ai->State_Torso_SetPosture(Stage(2, 4)), SRESULT_WAIT);
    // Two seconds take the clip past its end, so the same stage now finishes instead of waiting.
    gameLocal.gameTime += 2000;
    EXPECT_EQ(ai->State_Torso_SetPosture(Stage(2, 4)), SRESULT_DONE);
    EXPECT_EQ(ai->postureCurrent, AIPOSTURE_CROUCH);
    EXPECT_TRUE(ai->IsCrouched());
    // Stage 3 is past the last stage of this state and must be reported as an error rather than
    // treated as finished.
    EXPECT_EQ(ai->State_Torso_SetPosture(Stage(3)), SRESULT_ERROR);
}

TEST_F(AITacticalTest, AFrameStartsTheTransitionOnceThePostureDiffersAndRegenerates) {
    wzAITactical* ai = AI({{"health", "100"}, {"healthRegenEnabled", "1"}});
    ASSERT_NE(ai, nullptr);
    ai->aifl.initialized = true;
    ai->health = 50;
    ai->FrameUpdate();
    EXPECT_FALSE(ai->aifl.action);
    // No healthRegen key is given, so this also fixes the default step of 2: 50 becomes 52 on the
    // first frame.
    EXPECT_EQ(ai->health, 52);
    // Goes through the event by name, as a script would, instead of calling the handler directly.
    const hxEventDef* force = hxEventDef::FindEvent("forcePosture");
    ASSERT_NE(force, nullptr);
    EXPECT_TRUE(ai->ProcessEvent(force, static_cast<int>(AIPOSTURE_CROUCH)));
    EXPECT_EQ(ai->forcePosture, AIPOSTURE_CROUCH);
    gameLocal.gameTime += 16;
    ai->FrameUpdate();
    // The forced crouch makes the ideal differ from the current stand, so this frame queues the
    // transition and marks the AI as busy. The frame before had no difference and left action
    // clear.
    EXPECT_TRUE(ai->aifl.action);
    EXPECT_EQ(FirstState(ai->animChannels.torso.thread), "Torso_SetPosture");
    EXPECT_EQ(ai->postureIdeal, AIPOSTURE_CROUCH);
    // Not yet a second second: no second regeneration step.
    EXPECT_EQ(ai->health, 52);
}

// ---- Regeneration and the near-cover prefix -----------------------------------------------------------

TEST_F(AITacticalTest, RegenerationCapsAtTheSpawnHealthAndABadRateDoesNothing) {
    // The cap is maxHealth, taken from the "health" key. Adding 2147483647 to 50 in a 32-bit int
    // would overflow, so the sum must be limited before it is stored. The rate comes in as text,
    // so it can also be negative or not a number, and both must leave the health as it is.
    const struct {
        const char* rate;
        int health;
        int expected;
    } cases[] = {
        {"2", 50, 52},          // a step
        {"2", 99, 100},         // capped
        {"2", 150, 100},        // above the cap (skill scaling): down at the next step
        {"-5", 50, 50},         // a negative rate never drains
        {"nan", 50, 50},        // nor does a rate that is no number
        {"2147483647", 50, 100} // no overflow past the cap
    };
    for (const auto& c : cases) {
        // A new AI for each row also starts with a new regeneration timer, so the single call
        // below is due at once.
        wzAITactical* ai = AI({{"health", "100"}, {"healthRegenEnabled", "1"}, {"healthRegen", c.rate}});
        ASSERT_NE(ai, nullptr);
        ASSERT_EQ(ai->maxHealth, 100);
        ai->health = c.health;
        ai->UpdateHealthRegen();
        EXPECT_EQ(ai->health, c.expected) << c.rate << " " << c.health;
        delete ai;
    }
    wzAITactical* ai = AI({{"health", "100"}, {"healthRegenEnabled", "1"}});
    ASSERT_NE(ai, nullptr);
    ai->health = 10;
    ai->UpdateHealthRegen();
    EXPECT_EQ(ai->healthRegenNextTime, gameLocal.gameTime + 1000);
    // The second call comes at the same gameTime, before the next step is due, so health ends at
    // 12 and not 14.
    ai->UpdateHealthRegen();
    EXPECT_EQ(ai->health, 12);
}

TEST_F(AITacticalTest, TheNearCoverPrefixNeverReplacesAPosturePrefix) {
    wzAITactical* ai = AI();
    ASSERT_NE(ai, nullptr);
    hxAASFeature feature;
    AtCover(ai, feature, FEATURE_LEFT);
    ai->move.fl.moving = true;
    ai->combat.fl.aware = true;
    ai->move.walkRange = 100.0f;
    // An empty prefix is the one "stand" uses, and only that one may be replaced by "nearcover".
    // Replacing "crouch" would make a crouching AI look up clips of another posture.
    ai->animPrefix = "";
    ai->UpdateNearCoverPrefix();
    EXPECT_STREQ(ai->animPrefix.Text(), "nearcover");
    ai->animPrefix = "crouch";
    ai->UpdateNearCoverPrefix();
    EXPECT_STREQ(ai->animPrefix.Text(), "crouch");
    // Out of the conditions only the exact prefix is cleared.
    ai->combat.fl.aware = false;
    ai->UpdateNearCoverPrefix();
    EXPECT_STREQ(ai->animPrefix.Text(), "crouch");
    ai->animPrefix = "nearcover";
    ai->UpdateNearCoverPrefix();
    EXPECT_STREQ(ai->animPrefix.Text(), "");
}

// ---- Combat states ---------------------------------------------------------------------------------------

TEST_F(AITacticalTest, ABurstIsCutToTheClipAndAnEmptyClipReloadsWhileStill) {
    // Equal limits take the chance out of the burst length: it would be 2 shots, and the single
    // round in the clip cuts it to 1.
    wzAITactical* ai = AI({{"minShots", "2"}, {"maxShots", "2"}, {"ammo", "1"}});
    ASSERT_NE(ai, nullptr);
    ai->StartBurst("range_attack");
    EXPECT_EQ(ai->shots, 1);
    // Stage 2 fires: the round and the shot are both counted down to 0, and stage 3 then waits for
    // the clip to end.
    EXPECT_EQ(ai->State_Torso_RangedAttack(Stage(2)), SRESULT_STAGE(3));
    EXPECT_EQ(ai->ammo, 0);
    EXPECT_EQ(ai->shots, 0);
    // With the enemy in view, the attack can end here only because no shots are left; leaving the
    // view would end it as well.
    ai->enemy.fl.inFov = true;
    gameLocal.gameTime += 2000;
    EXPECT_EQ(ai->State_Torso_RangedAttack(Stage(3)), SRESULT_STAGE(4));
    // The count must stop at 0. One more step down would give -1, the value that stands for
    // unlimited ammunition.
    ai->UseAmmo();
    EXPECT_EQ(ai->ammo, 0);
    EXPECT_EQ(ai->shots, 0);
    EXPECT_TRUE(ai->CheckCombatActions());
    EXPECT_EQ(FirstState(ai->animChannels.torso.thread), "Torso_Reload");
    EXPECT_TRUE(ai->aifl.action);
}

TEST_F(AITacticalTest, UnlimitedAmmunitionFiresOneShotPerAttackAndStaysUnlimited) {
    // No "ammo" key leaves the count at -1, meaning unlimited. The shot limits of 3 to 5 then have
    // no effect: with the enemy in view, stage 3 goes to 4 after a single shot instead of back to
    // 2.
    wzAITactical* ai = AI({{"minShots", "3"}, {"maxShots", "5"}});
    ASSERT_NE(ai, nullptr);
    ASSERT_EQ(ai->ammo, -1);
    ai->enemy.fl.inFov = true;
    for (int attack = 0; attack < 3; attack++) {
        ai->StartBurst("range_attack");
        EXPECT_EQ(ai->State_Torso_RangedAttack(Stage(2)), SRESULT_STAGE(3));
        gameLocal.gameTime += 2000;
        EXPECT_EQ(ai->State_Torso_RangedAttack(Stage(3)), SRESULT_STAGE(4));
        EXPECT_EQ(ai->ammo, -1);
    }
}

TEST_F(AITacticalTest, AnEmptyClipKeyReloadsForEverAndNeverFires) {
    const struct {
        // A negative key is clamped to 0 at spawn, so it is not mistaken for the unlimited -1.
        const char* ammo;
    } cases[] = {{"0"}, {"-5"}};
    for (const auto& c : cases) {
        wzAITactical* ai = AI({{"ammo", c.ammo}});
        ASSERT_NE(ai, nullptr);
        EXPECT_EQ(ai->ammo, 0) << c.ammo;
        for (int round = 0; round < 3; round++) {
            // Reload sets action and fills the torso thread; both are cleared so that each round
            // starts from an idle AI and has to choose the reload again.
            ai->aifl.action = false;
            ai->animChannels.torso.thread.Clear(true);
            EXPECT_TRUE(ai->CheckCombatActions());
            EXPECT_EQ(FirstState(ai->animChannels.torso.thread), "Torso_Reload");
            // The reload refills to a clip size of 0, so the clip is still empty and the next
            // round reloads once more.
            EXPECT_EQ(ai->State_Torso_Reload(Stage(1)), SRESULT_DONE);
            EXPECT_EQ(ai->ammo, 0);
        }
        // Standing at cover with a ranged posture and an empty clip: no attack starts.
        ai->aifl.action = false;
        ai->move.fl.moving = true;
        hxAASFeature feature;
        AtCover(ai, feature, FEATURE_LEFT);
        // AtCover() turned moving off, and an empty clip reloads only while the AI is still.
        // Moving again rules the reload out, so a false result means that no attack was started
        // either.
        ai->move.fl.moving = true;
        ai->move.fl.done = true;
        ai->postureCurrent = ai->postureIdeal = AIPOSTURE_STAND;
        // Stand has a ranged attack, so the posture is not what prevents firing.
        ai->forcePosture = AIPOSTURE_STAND;
        // Pushes the peek far beyond the current action time, so a peek cannot be the action
        // chosen below.
        ai->actionTimerPeek.nextTime = ai->actionTime + 100000;
        EXPECT_FALSE(ai->CheckCombatActions());
        delete ai;
    }
}

TEST_F(AITacticalTest, TwoAIsOfATeamNeverStartPeeksWithinTwoSeconds) {
    wzAITactical* first = AI({{"name", "first"}});
    wzAITactical* second = AI({{"name", "second"}});
    ASSERT_TRUE(first && second);
    hxAASFeature feature1, feature2;
    for (auto [ai, feature] : {std::pair{first, &feature1}, std::pair{second, &feature2}}) {
        AtCover(ai, *feature, FEATURE_LEFT);
        // cover_left has a peek clip, and equal postures mean that no transition competes with the
        // peek.
        ai->postureCurrent = ai->postureIdeal = AIPOSTURE_COVER_LEFT;
    }
    EXPECT_TRUE(first->CheckCombatActions());
    EXPECT_EQ(FirstState(first->animChannels.torso.thread), "Torso_Cover_Peek");
    // The first index is the team. The first peek, at 10000, closes the team's slot until 12000,
    // and the second AI is held back by the same entry.
    EXPECT_EQ(aiRegistry.chatterTimes[0][AI_CHATTER_PEEK], gameLocal.gameTime + 2000);
    EXPECT_NE(FirstState(second->animChannels.torso.thread), "Torso_Cover_Peek");
    second->CheckCombatActions();
    EXPECT_NE(FirstState(second->animChannels.torso.thread), "Torso_Cover_Peek");
    // The time is now 11999, one millisecond before the slot opens; at exactly 12000 the peek is
    // allowed, so the limit itself counts as free.
    gameLocal.gameTime += 1999;
    second->CheckCombatActions();
    EXPECT_NE(FirstState(second->animChannels.torso.thread), "Torso_Cover_Peek");
    gameLocal.gameTime += 1;
    EXPECT_TRUE(second->CheckCombatActions());
    EXPECT_EQ(FirstState(second->animChannels.torso.thread), "Torso_Cover_Peek");
}

TEST_F(AITacticalTest, AMissingPeekEndsAtOnce) {
    wzAITactical* ai = AI();
    ASSERT_NE(ai, nullptr);
    ai->postureCurrent = AIPOSTURE_CROUCH;
    // The state finds its clip through the prefix, so the posture has to be applied first:
    // "crouch_peek" is missing and ends the state, while "cover_left_peek" exists and leads on to
    // stage 1.
    ai->ApplyPosture();
    EXPECT_EQ(ai->State_Torso_Cover_Peek(Stage(0)), SRESULT_DONE);
    ai->postureCurrent = AIPOSTURE_COVER_LEFT;
    ai->ApplyPosture();
    EXPECT_EQ(ai->State_Torso_Cover_Peek(Stage(0)), SRESULT_STAGE(1));
}

TEST_F(AITacticalTest, LeavingTheViewEndsARangedAttackAfterTheShotButNotALean) {
    wzAITactical* ai = AI({{"ammo", "10"}, {"minShots", "4"}, {"maxShots", "4"}});
    ASSERT_NE(ai, nullptr);
    ai->enemy.fl.inFov = false;
    ai->StartBurst("range_attack");
    ASSERT_EQ(ai->shots, 4);
    // Stage 3 is called without stage 2, so no round is used and 4 shots remain. The ranged attack
    // still stops because the enemy is out of view, while the lean goes back to stage 2 to fire
    // again.
    EXPECT_EQ(ai->State_Torso_RangedAttack(Stage(3)), SRESULT_STAGE(4));
    EXPECT_EQ(ai->State_Torso_Cover_LeanAttack(Stage(3)), SRESULT_STAGE(2));
    ai->enemy.fl.inFov = true;
    EXPECT_EQ(ai->State_Torso_RangedAttack(Stage(3)), SRESULT_STAGE(2));
    // With no shots left the lean goes on to stage 4 even though the enemy is in view: its own end
    // depends on the shots.
    ai->shots = 0;
    EXPECT_EQ(ai->State_Torso_Cover_LeanAttack(Stage(3)), SRESULT_STAGE(4));
    // The side leans hand over to the ranged attack.
    ai->animChannels.torso.thread.Clear(true);
    EXPECT_EQ(ai->State_Torso_Cover_LeanSideAttack(Stage(0, 3)), SRESULT_DONE);
    EXPECT_EQ(FirstState(ai->animChannels.torso.thread), "Torso_RangedAttack");
}

TEST_F(AITacticalTest, ArrivalAtCoverFacesAlongTheNormalAndDelaysTheFirstPeek) {
    wzAITactical* ai = AI();
    ASSERT_NE(ai, nullptr);
    hxAASFeature feature;
    AtCover(ai, feature, FEATURE_LEFT);
    // Set apart from gameTime, which is 10000, to show that the peek delay runs on the AI's action
    // time. The first peek falls 1000 to 3000 ms after arrival, so between 6000 and 8000.
    ai->actionTime = 5000;
    ai->OnStopMove(MOVE_TO_COVER);
    EXPECT_GE(ai->actionTimerPeek.nextTime, 6000);
    EXPECT_LE(ai->actionTimerPeek.nextTime, 8000);
    // The normal points along +x, which is yaw 0. The current yaw is set along with the ideal one,
    // so the AI is aligned at once instead of turning over several frames.
    EXPECT_NEAR(ai->move.yaw_ideal, 0.0f, 0.01f);
    EXPECT_EQ(ai->move.yaw_current, ai->move.yaw_ideal);
}

// ---- Save ---------------------------------------------------------------------------------------------------

std::vector<uint8_t> SaveOf(const wzAITactical* ai) {
    hxFile_Memory out;
    hxSaveGame save(&out);
    // The qualified call bypasses virtual dispatch and is paired with the same qualified Restore()
    // below, so both sides use the same layout.
    ai->wzAITactical::Save(&save);
    const auto* data = reinterpret_cast<const uint8_t*>(out.GetDataPtr());
    // Copies the bytes out, because the memory file is gone when the function returns.
    return std::vector<uint8_t>(data, data + out.Length());
}

TEST_F(AITacticalTest, TheSaveKeepsTheBurstAndPostureAndRefusesABadPosture) {
    wzAITactical* ai = AI({{"ammo", "7"}, {"maxShots", "3"}});
    wzAITactical* copy = AI({{"name", "copy"}, {"maxShots", "3"}});
    ASSERT_TRUE(ai && copy);
    ai->shots = 2;
    // Only the field is changed, without ApplyPosture(), so the saving AI still has the empty
    // prefix of "stand". The "cover_right" expected on the copy must therefore be rebuilt from the
    // posture during the restore.
    ai->postureCurrent = AIPOSTURE_COVER_RIGHT;
    ai->postureIdeal = AIPOSTURE_CROUCH;
    ai->forcePosture = AIPOSTURE_CROUCH;
    ai->healthRegenNextTime = 1234;
    ai->maxHealth = 77;
    ai->nextWallTraceTime = 4321;
    ai->actionTimerPeek.nextTime = 999;
    std::vector<uint8_t> bytes = SaveOf(ai);
    {
        // The inner scope ends this reader before bytes is filled again, since the reader was
        // given a pointer into that buffer.
        hxFile_Memory in("save");
        in.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&in);
        copy->wzAITactical::Restore(&restore);
        EXPECT_FALSE(restore.Failed());
    }
    // The copy was spawned without an "ammo" key and so had unlimited ammunition; the 7 can only
    // come from the save.
    EXPECT_EQ(copy->ammo, 7);
    EXPECT_EQ(copy->shots, 2);
    EXPECT_EQ(copy->postureCurrent, AIPOSTURE_COVER_RIGHT);
    EXPECT_EQ(copy->postureIdeal, AIPOSTURE_CROUCH);
    EXPECT_EQ(copy->forcePosture, AIPOSTURE_CROUCH);
    EXPECT_EQ(copy->healthRegenNextTime, 1234);
    EXPECT_EQ(copy->maxHealth, 77);
    EXPECT_EQ(copy->nextWallTraceTime, 4321);
    EXPECT_EQ(copy->actionTimerPeek.nextTime, 999);
    EXPECT_EQ(copy->maxShots, 3);
    EXPECT_STREQ(copy->animPrefix.Text(), "cover_right");
    EXPECT_TRUE(copy->postureInfo[AIPOSTURE_CROUCH].hasRun);

    // A current posture of 12 (the fourth int after the marker) is a damaged save.
    ai->postureCurrent = 12;
    bytes = SaveOf(ai);
    hxFile_Memory in("save");
    in.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&in);
    // Sets a known valid posture first, so the last check can tell that the 12 was not kept.
    // Postures index postureInfo, so a value outside the table must be refused before it is used.
    copy->postureCurrent = AIPOSTURE_STAND;
    ActorFixture::ErrorOf([&] { copy->wzAITactical::Restore(&restore); });
    EXPECT_EQ(copy->postureCurrent, AIPOSTURE_STAND);
}

TEST_F(AITacticalTest, TheMedicIsATacticalAI) {
    // AI() spawns only wzAITactical, so the model is set here by hand; the posture table needs the
    // same clips.
    gameLocal.spawnArgs.Set("model", "tacai");
    wzAIMedic* medic = Spawn<wzAIMedic>({{"name", "doc"}, {"forcePosture", "crouch"}});
    ASSERT_NE(medic, nullptr);
    EXPECT_TRUE(medic->IsType(wzAITactical::Type));
    EXPECT_EQ(medic->forcePosture, AIPOSTURE_CROUCH);
    EXPECT_EQ(medic->postureCurrent, AIPOSTURE_CROUCH);
}

TEST_F(AITacticalTest, PastItsPainThresholdATacticalAIOfTeamOneGivesUpCoverAndRushes) {
    hxAI* attacker = Spawn<hxAI>({{"name", "shooter"}, {"team", "0"}});
    ASSERT_NE(attacker, nullptr);
    // Worked out, 1023 & ~31 is 992, which is bits 5 to 9.
    const int cover = ((1 << 10) - 1) & ~((1 << 5) - 1);   // the cover kinds, bits 5 to 9
    const struct {
        bool tactical;
        const char *team, *rushOnPain;
        bool allowed, rushes;
    } cases[] = {{true, "1", "1", true, true},
                 {true, "0", "1", true, false},
                 {true, "1", "0", true, false},
                 {true, "1", "1", false, false},
                 {false, "1", "1", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tactical << " team " << c.team << " rush " << c.rushOnPain << c.allowed);
        hxAI* ai = c.tactical ? AI({{"team", c.team}, {"rushOnPain", c.rushOnPain}})
                              : Spawn<hxAI>({{"team", c.team}, {"rushOnPain", c.rushOnPain}});
        ASSERT_NE(ai, nullptr);
        // The cvar is global, so it goes back to true right after the call; otherwise the fourth
        // row would switch rushing off for whatever runs next.
        ai_allowTacticalRush.SetBool(c.allowed);
        // Makes one cover kind (bit 6) and bit 0 available. A rush must drop the first, keep the
        // second and add the ranged kind.
        ai->combat.tacticalMaskAvailable = (1 << 6) | 1;
        ai->combat.tacticalPainThreshold = 10;
        ai->combat.attackRange = hxVec2(50.0f, 900.0f);
        ai->tether.Set(attacker);
        // The 20 points of damage exceed the threshold of 10. Pain is reported as handled in all
        // rows, so the result does not tell whether the AI rushed; the mask, range and tether do.
        EXPECT_TRUE(ai->ReactToPain(attacker, attacker, 20, hxVec3(1, 0, 0), -1));
        ai_allowTacticalRush.SetBool(true);
        EXPECT_EQ(ai->combat.tacticalUpdateTime, 0);
        if (c.rushes) {
            EXPECT_EQ(ai->combat.tacticalMaskAvailable & cover, 0);
            EXPECT_EQ(ai->combat.tacticalMaskAvailable, (1 << AITACTICAL_RANGED) | 1);
            // The range of 50 to 900 shrinks to 0 to 100, which makes the AI close in; the tether
            // is dropped as well, so that it does not hold the AI back.
            EXPECT_EQ(ai->combat.attackRange, hxVec2(0.0f, 100.0f));
            EXPECT_EQ(ai->tether.GetEntity(), nullptr);
        } else {
            EXPECT_EQ(ai->combat.tacticalMaskAvailable, (1 << 6) | 1);
            EXPECT_EQ(ai->tether.GetEntity(), attacker);
        }
        delete ai;
    }
}

}  // namespace
