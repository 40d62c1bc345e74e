// The Drexan boss: the script's action orders, free and pattern mode, the corner teleport, the
// furniture and junior variants, its phases (first death, separation, flight, final death), the
// cannon volleys, the kill-player loops, the lightning sweeps, the stomp ring and its save.
#include "matchmod/monster/MonsterBossDrexan.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/monster/MonsterGrunt.h"
#include "renderer/world/RenderWorld.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

#include <string>

namespace {

// The world has a wall in the plane x = 60.
class WalledWorld : public hxRenderWorld {
public:
    // True stands for a blocked path. The test is whether the two ends lie on different sides of
    // the plane, so direction does not matter: from x = 0 to x = 80 is blocked, from x = 0 to x =
    // -80 is open. A point exactly at 60 counts as the far side.
    bool TraceWorldAreas(const hxVec3& start, const hxVec3& end) const override {
        return (start.x < 60.0f) != (end.x < 60.0f);
    }
};

// Drexan() spawns a boss that can fight, Order() hands it a script order, and Torso() and Main()
// show which state an action queued. The states themselves are not run by the fixture; tests call
// them directly with a chosen Stage and check the result code.
class MonsterBossDrexanTest : public MonsterFixture {
protected:
    void SetUp() override {
        MonsterFixture::SetUp();
        // The amounts here are what later tests subtract: one ring hit takes a victim from 100 to
        // 80, one beam frame from 100 to 94.
        decls.DefineEntity("damage_drexan_stomp", {{"damage", "20"}});
        decls.DefineEntity("damage_drexan_sweep", {{"damage", "6"}});
        decls.DefineEntity("monster_drexan_legs", {{"spawnclass", "hxStaticEntity"}});
    }
    // Returns null when the spawn fails, so callers assert on it before use. The pairs are spawn
    // keys on top of the ones set here.
    wzMonsterBossDrexan* Drexan(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        // The damage keys have to be in place before Monster() spawns the boss, because a missing
        // definition is reported during the spawn.
        gameLocal.spawnArgs.Set("def_drexan_stomp_damage", "damage_drexan_stomp");
        gameLocal.spawnArgs.Set("def_drexan_sweep_damage", "damage_drexan_sweep");
        gameLocal.spawnArgs.Set("health", "1000");
        wzMonsterBossDrexan* boss = Monster<wzMonsterBossDrexan>(pairs);
        if (boss != nullptr) {
            // The flag follows the integer reading of the key: "0.5" reads as 0 and leaves the
            // boss vulnerable, "1" does not.
            boss->SetFlag(EF_TAKEDAMAGE, boss->spawnArgs.GetInt("furniture", "0") == 0);
            boss->health = 1000;
            // Victims are put on team 0, so the boss and its targets are on different teams.
            boss->team = 1;
            boss->lookMax[1] = 60.0f;
        }
        return boss;
    }
    // Gives back what the event returned to the script: 1 when the order was taken, 0 when it was
    // dropped.
    float Order(wzMonsterBossDrexan* boss, const char* name) {
        boss->Event_SetNextAction(name);
        return ReturnedFloat();
    }
    // A damageable grunt with 100 health on the opposing team, moved into place after its spawn.
    // Null if the spawn fails.
    wzMonsterGrunt* Victim(const char* name, const hxVec3& origin) {
        wzMonsterGrunt* grunt = Monster<wzMonsterGrunt>({{"name", name}});
        if (grunt == nullptr) return nullptr;
        grunt->physics->PlaceOrigin(origin);
        grunt->SetFlag(EF_TAKEDAMAGE, true);
        grunt->health = 100;
        grunt->team = 0;
        return grunt;
    }
    // An empty string means the thread has no state queued, which is how the tests see that no
    // action was started.
    static std::string Torso(wzMonsterBossDrexan* boss) { return FirstState(boss->animChannels.torso.thread); }
    static std::string Main(wzMonsterBossDrexan* boss) { return FirstState(boss->stateThread); }
    // Clears what a started action leaves behind so that another can be chosen. It leaves
    // nextAction, cornerCount and the mode flags alone, which the corner test depends on to count
    // orders across resets.
    void Reset(wzMonsterBossDrexan* boss) {
        boss->animChannels.torso.thread.Clear();
        boss->stateThread.Clear();
        boss->aifl.action = false;
    }
};

TEST_F(MonsterBossDrexanTest, OrdersAreTakenOneAtATimeFromTheTableOnly) {
    wzMonsterBossDrexan* boss = Drexan();
    ASSERT_NE(boss, nullptr);
    // The numbers are the values nextAction takes. actionEndPattern maps to -1, the same value as
    // no order pending, yet it still reports 1 as taken.
    const struct {
        const char* name;
        int action;
    } cases[] = {{"actionCannon", 2},         {"actionCannonSweep", 3},     {"actionDMG", 0},
                 {"actionDMGrenades", 4},     {"actionLightningSweep1", 5}, {"actionLightningSweep2", 6},
                 {"actionStomp", 7},          {"actionHeal", 8},            {"actionCharge", 9},
                 {"actionKillPlayer", 10},    {"actionEndPattern", -1}};
    for (const auto& c : cases) {
        // Without this the order from the previous round would still be pending and the next one
        // would be dropped.
        boss->nextAction = -1;
        EXPECT_EQ(Order(boss, c.name), 1.0f) << c.name;
        EXPECT_EQ(boss->nextAction, c.action) << c.name;
    }
    boss->nextAction = 2;
    EXPECT_EQ(Order(boss, "actionEndPattern"), 0.0f) << "an order while one is pending is dropped";
    EXPECT_EQ(boss->nextAction, 2);
    boss->nextAction = -1;
    // Names match by case, so the lower-case c is enough to be refused. The %s%n must come out
    // unchanged in the message, which shows that the name is not used as a format string.
    EXPECT_EQ(ErrorOf([&] { boss->Event_SetNextAction("actioncannon %s%n"); }),
              " Bad action actioncannon %s%n passed into MonsterDrexan::SetNextAction");
    // A refused name leaves no order pending.
    EXPECT_EQ(boss->nextAction, -1);
}

TEST_F(MonsterBossDrexanTest, TheScriptDrivesTheBossThroughItsEventsByName) {
    wzMonsterBossDrexan* boss = Drexan();
    ASSERT_NE(boss, nullptr);
    // Looking events up by name covers the registration and the argument passing that scripts rely
    // on, which direct calls to the Event_ methods would bypass.
    const auto event = [](const char* name) { return hxEventDef::FindEvent(name); };
    EXPECT_TRUE(boss->ProcessEvent(event("enablePatternMode")));
    EXPECT_TRUE(boss->patternMode);
    EXPECT_TRUE(boss->ProcessEvent(event("setNextAction"), "actionStomp"));
    EXPECT_EQ(ReturnedFloat(), 1.0f);
    EXPECT_EQ(boss->nextAction, 7);
    EXPECT_TRUE(boss->ProcessEvent(event("toggleCornerState"), 1.0f));
    EXPECT_TRUE(boss->cornerState);
    EXPECT_TRUE(boss->ProcessEvent(event("allowMoreSpawns")));
    EXPECT_TRUE(boss->allowMoreSpawns);
    // A running ring grows with each step, as 96 to 128 in the ring test, so an unchanged radius
    // is the sign that it has stopped.
    boss->stompRadius = 5000.0f;
    const hxVec3 origin(0, 0, 0);
    EXPECT_TRUE(boss->ProcessEvent(event("stompAttack"), origin));
    EXPECT_EQ(boss->stompRadius, 5000.0f) << "past its range the ring has ended";
    // Leaving pattern mode also gives the torso its idle back, undoing the skipTorsoIdle that
    // enabling it sets.
    EXPECT_TRUE(boss->ProcessEvent(event("disablePatternMode")));
    EXPECT_FALSE(boss->patternMode);
    EXPECT_FALSE(boss->skipTorsoIdle);
}

TEST_F(MonsterBossDrexanTest, PatternModeWithoutAnOrderOnlyTurnsSpawnsAndTriesMeleeAndStomp) {
    wzMonsterBossDrexan* boss = Drexan();
    ASSERT_NE(boss, nullptr);
    boss->Event_EnablePatternMode();
    EXPECT_TRUE(boss->skipTorsoIdle);
    // The result is true although nothing was started, so the return value alone does not tell
    // that an action began; the torso thread and aifl.action do.
    EXPECT_TRUE(boss->CheckCombatActions()) << "waits for the script";
    EXPECT_EQ(Torso(boss), "");
    EXPECT_FALSE(boss->aifl.action);
    // A positive yaw picks the right turn and a negative one the left. The turn runs on the torso
    // while the main thread is parked in Wait_ActionNoPain.
    boss->move.yaw_ideal = 50.0f;
    EXPECT_TRUE(boss->CheckCombatActions());
    EXPECT_EQ(Torso(boss), "Torso_TurnRight90");
    EXPECT_EQ(Main(boss), "Wait_ActionNoPain");
    Reset(boss);
    boss->move.yaw_ideal = -50.0f;
    boss->CheckCombatActions();
    EXPECT_EQ(Torso(boss), "Torso_TurnLeft90");
    Reset(boss);
    // With the yaw at 40 and spawns allowed, the choice is the grenade attack and not a turn.
    boss->move.yaw_ideal = 40.0f;
    boss->Event_AllowMoreSpawns();
    EXPECT_TRUE(boss->CheckCombatActions());
    EXPECT_EQ(Torso(boss), "Torso_GrenadeAttack");
    EXPECT_EQ(boss->State_Torso_GrenadeAttack(Stage(0)), SRESULT_STAGE(1));
    EXPECT_FALSE(boss->allowMoreSpawns) << "the grenade state takes the flag";
    // The passive flag overrides pattern mode: free mode, which falls back to the base actions.
    Reset(boss);
    // patternMode is still set at this point, so the empty torso comes from passive.
    boss->passive = true;
    boss->CheckCombatActions();
    EXPECT_EQ(Torso(boss), "");
}

TEST_F(MonsterBossDrexanTest, AnOrderStartsWithoutTestsAndResetsItsTimers) {
    wzMonsterBossDrexan* boss = Drexan();
    ASSERT_NE(boss, nullptr);
    boss->Event_EnablePatternMode();
    // Both timers restart from actionTime: 5000 + 3000 = 8000 for the cannon's own timer and 5000
    // + 2000 = 7000 for the shared ranged one. Diversity is zero so that no random spread blurs
    // the sum.
    boss->actionCannonAttack.timer.rate = 3000;
    boss->actionTimerRangedAttack.rate = 2000;
    boss->actionCannonAttack.diversity = 0.0f;
    boss->actionTime = 5000;
    Order(boss, "actionCannon");
    EXPECT_TRUE(boss->CheckCombatActions());
    EXPECT_EQ(Torso(boss), "Torso_CannonAttack");
    // Starting the action uses up the order, which frees the slot for the script's next one.
    EXPECT_EQ(boss->nextAction, -1);
    EXPECT_EQ(boss->actionCannonAttack.timer.nextTime, 8000);
    EXPECT_EQ(boss->actionTimerRangedAttack.nextTime, 7000);
    EXPECT_TRUE(boss->aifl.action);
}

TEST_F(MonsterBossDrexanTest, InACornerTheThirdOrderTurnsIntoATeleport) {
    wzMonsterBossDrexan* boss = Drexan();
    ASSERT_NE(boss, nullptr);
    boss->Event_EnablePatternMode();
    boss->Event_ToggleCornerState(1.0f);
    EXPECT_TRUE(boss->cornerState);
    // Reset() keeps the corner count, so these two orders add up and the one after the loop is the
    // third.
    for (int order = 1; order <= 2; order++) {
        Reset(boss);
        Order(boss, "actionDMG");
        boss->CheckCombatActions();
        EXPECT_EQ(Torso(boss), "Torso_DMGAttack") << order;
    }
    Reset(boss);
    Order(boss, "actionDMG");
    EXPECT_TRUE(boss->CheckCombatActions());
    EXPECT_TRUE(Warned("Drexan is stuck in a corner!"));
    // The teleport goes on the main thread although its name begins with Torso_, hence the check
    // on Main() here.
    EXPECT_EQ(Main(boss), "Torso_Teleport");
    EXPECT_EQ(boss->nextAction, 0) << "the order is still pending";
    EXPECT_EQ(boss->cornerCount, 0);
    // The teleport's frame hides the boss and holds its action choice until pattern mode again.
    EXPECT_EQ(boss->Frame_Teleport(Stage(0)), 2);
    EXPECT_TRUE(boss->IsConcealed());
    EXPECT_TRUE(boss->teleportPending);
    // The order from before is still pending, but teleportPending keeps it from starting even with
    // both threads clear. Enabling pattern mode again lifts that hold.
    Reset(boss);
    EXPECT_TRUE(boss->CheckCombatActions());
    EXPECT_EQ(Torso(boss), "");
    boss->Event_EnablePatternMode();
    EXPECT_FALSE(boss->teleportPending);
    // Not every non-zero value turns the state on: 1.0 sets it, 0.5 clears it.
    boss->Event_ToggleCornerState(0.5f);
    EXPECT_FALSE(boss->cornerState);
}

TEST_F(MonsterBossDrexanTest, FurnitureTakesDamageByItsIntegerButNeverActsByItsFloat) {
    wzMonsterBossDrexan* boss = Drexan({{"furniture", "0.5"}});
    ASSERT_NE(boss, nullptr);
    // Drexan() has already adjusted the flag after the first spawn. Setting it and calling Spawn()
    // again shows what the boss's own spawn code decides.
    boss->SetFlag(EF_TAKEDAMAGE, true);
    boss->Spawn();
    EXPECT_TRUE(boss->AcceptsDamage());
    // Even with spawns allowed, a fractional furniture value keeps the torso empty: 0.5 is 0 as an
    // integer but non-zero as a float.
    boss->Event_AllowMoreSpawns();
    EXPECT_TRUE(boss->CheckCombatActions());
    EXPECT_EQ(Torso(boss), "");
    wzMonsterBossDrexan* solid = Drexan({{"name", "solid"}, {"furniture", "1"}});
    ASSERT_NE(solid, nullptr);
    solid->SetFlag(EF_TAKEDAMAGE, true);
    solid->Spawn();
    EXPECT_FALSE(solid->AcceptsDamage());
}

TEST_F(MonsterBossDrexanTest, TheFirstDeathSeparatesAndTheBossRisesIntoFlight) {
    wzMonsterBossDrexan* boss = Drexan();
    ASSERT_NE(boss, nullptr);
    boss->health = 0;
    // The first kill is turned into a transition: health goes back to 1, and undying with damage
    // switched off keeps further hits from ending it early.
    boss->OnKilled(nullptr, nullptr, 50, hxVec3(1, 0, 0), 0);
    EXPECT_EQ(boss->health, 1);
    EXPECT_TRUE(boss->aifl.undying);
    EXPECT_FALSE(boss->AcceptsDamage());
    EXPECT_TRUE(boss->passive);
    EXPECT_FALSE(boss->aifl.dead);
    EXPECT_EQ(Main(boss), "Torso_FirstDeath");
    // Spawns the legs as an entity of their own, stores their name under legs_name and queues the
    // resurrection on the torso.
    boss->Event_Separate();
    const std::string legs = boss->spawnArgs.GetString("legs_name", "");
    ASSERT_FALSE(legs.empty());
    EXPECT_NE(gameLocal.FindEntity(legs.c_str()), nullptr);
    EXPECT_EQ(Torso(boss), "Torso_Resurrection");
    EXPECT_EQ(boss->State_Torso_Resurrection(Stage(0)), SRESULT_STAGE(1));
    // Five seconds is enough for the animation started in stage 0 to be over; the same jump is
    // used before other stages that wait for an animation.
    gameLocal.gameTime += 5000;
    EXPECT_EQ(boss->State_Torso_Resurrection(Stage(1)), SRESULT_DONE);
    // The end of the resurrection undoes the protection and switches to flight in one step, so the
    // boss is vulnerable again with its health still at 1.
    EXPECT_TRUE(boss->flying);
    EXPECT_TRUE(boss->patternMode);
    EXPECT_FALSE(boss->passive);
    EXPECT_FALSE(boss->aifl.undying);
    EXPECT_TRUE(boss->AcceptsDamage());
    EXPECT_EQ(boss->move.moveType, MOVETYPE_FLY);
    EXPECT_EQ(boss->animPrefix, "fly");
    EXPECT_EQ(boss->health, 1);
    // While flying the stomp and the teleport end at once.
    EXPECT_EQ(boss->State_Torso_StompAttack(Stage(0)), SRESULT_DONE);
    EXPECT_EQ(boss->State_Torso_Teleport(Stage(0)), SRESULT_DONE);
    // The second death is the real one, and its fall loops until the ground.
    boss->OnKilled(nullptr, nullptr, 50, hxVec3(1, 0, 0), 0);
    EXPECT_TRUE(boss->aifl.dead);
    // The fall runs in stages: 0 starts the death, 1 changes to the loop, 2 waits for onGround, 3
    // finishes once death_end is over. A stage outside these returns an error.
    boss->move.fl.onGround = false;
    EXPECT_EQ(boss->State_Killed(Stage(0)), SRESULT_STAGE(1));
    gameLocal.gameTime += 5000;
    EXPECT_EQ(boss->State_Killed(Stage(1)), SRESULT_STAGE(2));
    EXPECT_EQ(Playing(boss, ANIMCHANNEL_TORSO), Anim(boss, "death_loop"));
    gameLocal.gameTime += 5000;
    EXPECT_EQ(boss->State_Killed(Stage(2)), SRESULT_WAIT);
    boss->move.fl.onGround = true;
    EXPECT_EQ(boss->State_Killed(Stage(2)), SRESULT_STAGE(3));
    EXPECT_EQ(Playing(boss, ANIMCHANNEL_TORSO), Anim(boss, "death_end"));
    gameLocal.gameTime += 5000;
    EXPECT_EQ(boss->State_Killed(Stage(3)), SRESULT_DONE);
    EXPECT_EQ(boss->State_Killed(Stage(7)), SRESULT_ERROR);
}

TEST_F(MonsterBossDrexanTest, AJuniorBossKilledTwicePlaysItsKillPlayerAttackOnceAndLives) {
    wzMonsterBossDrexan* boss = Drexan({{"junior", "1"}});
    ASSERT_NE(boss, nullptr);
    // The key gives 1, and the first kill raises it to 2. That value marks the attack as spent, so
    // the second kill queues nothing and still does not set dead.
    EXPECT_EQ(boss->junior, 1);
    boss->OnKilled(nullptr, nullptr, 50, hxVec3(1, 0, 0), 0);
    EXPECT_EQ(boss->junior, 2);
    EXPECT_EQ(Torso(boss), "Torso_KillPlayer");
    Reset(boss);
    boss->OnKilled(nullptr, nullptr, 50, hxVec3(1, 0, 0), 0);
    EXPECT_EQ(Torso(boss), "");
    EXPECT_FALSE(boss->aifl.dead);
    // The teleport keeps a junior undying; a normal boss loses it at the end of the anim.
    wzMonsterBossDrexan* normal = Drexan({{"name", "normal"}});
    ASSERT_NE(normal, nullptr);
    // Both bosses go through the same two stages, so the difference in undying afterwards comes
    // from junior alone.
    for (wzMonsterBossDrexan* b : {boss, normal}) {
        EXPECT_EQ(b->State_Torso_Teleport(Stage(0)), SRESULT_STAGE(1));
        EXPECT_TRUE(b->aifl.undying);
        gameLocal.gameTime += 5000;
        EXPECT_EQ(b->State_Torso_Teleport(Stage(1)), SRESULT_DONE);
    }
    EXPECT_TRUE(boss->aifl.undying);
    EXPECT_FALSE(normal->aifl.undying);
}

TEST_F(MonsterBossDrexanTest, CannonShotsScaleWithAggressionAndAVolleyEndsWhenTheEnemyLeavesTheView) {
    wzMonsterBossDrexan* boss = Drexan();
    ASSERT_NE(boss, nullptr);
    for (float aggressive : {1.0f, 2.0f}) {
        boss->combat.aggressiveScale = aggressive;
        int low = 1000, high = 0;
        // Many seeds are tried so that both ends of the random range turn up. The range is 4 to 11
        // shots, and an aggression of 2 doubles it to 8 to 22.
        for (int i = 0; i < 200; i++) {
            gameLocal.random.SetSeed(i);
            boss->State_Torso_CannonAttack(Stage(0));
            low = std::min(low, boss->loopCount);
            high = std::max(high, boss->loopCount);
        }
        EXPECT_EQ(low, aggressive == 1.0f ? 4 : 8);
        EXPECT_EQ(high, aggressive == 1.0f ? 11 : 22);
    }
    wzMonsterGrunt* enemy = Monster<wzMonsterGrunt>({{"name", "enemy"}});
    ASSERT_NE(enemy, nullptr);
    boss->enemy.ent.Set(enemy);
    // A volley breaks off to stage 4 when the enemy is visible but outside the view. An enemy that
    // is not visible does not stop it: the loop goes back to stage 2.
    const struct {
        bool visible;
        bool inFov;
        int result;
    } cases[] = {{true, true, SRESULT_STAGE(2)}, {true, false, SRESULT_STAGE(4)}, {false, false, SRESULT_STAGE(2)}};
    for (const auto& c : cases) {
        // Enough shots are left that the count cannot be what ends the volley.
        boss->loopCount = 5;
        boss->enemy.fl.visible = c.visible;
        boss->enemy.fl.inFov = c.inFov;
        boss->State_Torso_CannonAttack(Stage(2));
        gameLocal.gameTime += 5000;
        EXPECT_EQ(boss->State_Torso_CannonAttack(Stage(3)), c.result) << c.visible << c.inFov;
    }
}

TEST_F(MonsterBossDrexanTest, APassiveBossRunsItsKillPlayerLoopsOneAFrame) {
    wzMonsterBossDrexan* boss = Drexan({{"passive", "1"}});
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->State_Torso_KillPlayer(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(boss->loopCount, 8);
    EXPECT_EQ(boss->State_Torso_KillPlayer(Stage(2)), SRESULT_STAGE(3));
    // Counting starts at 1 to include the call that leaves the loop: seven waits and one final
    // call make eight.
    int frames = 1;
    while (boss->State_Torso_KillPlayer(Stage(3)) == SRESULT_WAIT) frames++;
    EXPECT_EQ(frames, 8);
}

TEST_F(MonsterBossDrexanTest, AfterAClawSweepATwoBeamSweepMovesForOneSecond) {
    wzMonsterBossDrexan* boss = Drexan({{"lightningsweep_sweep_time", "3"}, {"lightingsweep_wait_time", "0.5"}});
    ASSERT_NE(boss, nullptr);
    // Runs a whole sweep in 10 ms frames and returns the time from entering stage 2 to reaching
    // stage 3, so the wait in stage 1 is left out.
    const auto sweepLength = [&] {
        boss->SetupLightningSweep(hxVec3(1000, 0, 0));
        boss->UpdateLightningPattern();
        EXPECT_EQ(boss->sweepStage, 1);
        int startTime = 0;
        // The limit of 1000 frames, ten seconds of game time, makes a sweep that never finishes
        // fail the test instead of hanging it.
        for (int frame = 0; frame < 1000 && boss->sweepStage < 3; frame++) {
            gameLocal.gameTime += 10;
            const int before = boss->sweepStage;
            boss->UpdateLightningPattern();
            if (before == 1 && boss->sweepStage == 2) startTime = gameLocal.gameTime;
        }
        return gameLocal.gameTime - startTime;
    };
    const int first = sweepLength();
    // The sweep ends on the first frame past its time, so with 10 ms frames a 3 second sweep may
    // run up to 10 ms over.
    EXPECT_GT(first, 3000);
    EXPECT_LE(first, 3010);
    // The claw attack leaves a sweep time of one second behind, which the next beam sweep uses in
    // place of the 3 from the key.
    boss->State_Torso_Lightning2Attack(Stage(0));
    boss->Frame_BeginLightningSweep2(Stage(0));
    boss->Frame_EndLightningSweep2(Stage(0));
    const int second = sweepLength();
    EXPECT_GT(second, 1000);
    EXPECT_LE(second, 1010);
    // The beams start a level fan about 36.87 degrees to either side and cross mid-sweep.
    boss->SetupLightningSweep(boss->physicsObj.OriginOf(0) + hxVec3(1000, 0, 0));
    // The dot product of two unit directions is the cosine of the angle between them: 2 * 36.87 =
    // 73.74 degrees, or 0.28.
    EXPECT_NEAR(boss->sweepStartDir * boss->sweepEndDir, std::cos(2.0f * std::atan(0.75f)), 1e-3f);
    // A target at the joint itself leaves a zero direction.
    boss->SetupLightningSweep(boss->physicsObj.OriginOf(0));
    EXPECT_EQ(boss->sweepStartDir.LengthSqr(), 0.0f);
}

TEST_F(MonsterBossDrexanTest, TheStompRingHitsOnlyActorsOnItsLevelInsideItsBand) {
    wzMonsterBossDrexan* boss = Drexan({{"stomp_start_size", "96"}});
    ASSERT_NE(boss, nullptr);
    // The ring has radius 96. A grunt 80 away is hit, while (40, 40) is about 57 away and already
    // behind the band. Height counts separately: 16 units off still hits, 17 does not, up or down.
    const struct {
        const char* name;
        hxVec3 origin;
        bool hit;
    } cases[] = {{"level", hxVec3(80, 0, 0), true},  {"sixteen up", hxVec3(0, -80, 16), true},
                 {"seventeen up", hxVec3(0, 80, 17), false}, {"seventeen down", hxVec3(-80, 0, -17), false},
                 {"inside the band", hxVec3(40, 40, 0), false}};
    std::vector<wzMonsterGrunt*> grunts;
    for (const auto& c : cases) {
        wzMonsterGrunt* grunt = Monster<wzMonsterGrunt>({{"name", c.name}});
        ASSERT_NE(grunt, nullptr);
        grunt->physics->PlaceOrigin(c.origin);
        grunt->SetFlag(EF_TAKEDAMAGE, true);
        grunt->health = 100;
        grunt->team = 0;
        grunts.push_back(grunt);
    }
    hxStaticEntity* prop = Thing({{"name", "prop"}});
    ASSERT_NE(prop, nullptr);
    // About 80.6 from the centre, level and damageable, so the prop meets the other conditions and
    // is spared for its type.
    prop->physics->PlaceOrigin(hxVec3(-80, -10, 0));
    prop->SetFlag(EF_TAKEDAMAGE, true);
    prop->health = 100;
    // This frame event sets the starting radius from stomp_start_size, so it has to come before
    // the first StompWave(). The step then does its damage and widens the ring by 32.
    boss->Frame_StompAttack(Stage(0));
    EXPECT_EQ(boss->stompRadius, 96.0f);
    boss->StompWave(boss->physicsObj.OriginOf(0));
    for (size_t i = 0; i < grunts.size(); i++) {
        EXPECT_EQ(grunts[i]->health, cases[i].hit ? 80 : 100) << cases[i].name;
    }
    EXPECT_EQ(prop->health, 100) << "not an actor";
    EXPECT_EQ(boss->stompRadius, 128.0f);
    // A start beyond the maximum range ends the ring at its first step.
    boss->stompRadius = 2000.0f;
    boss->StompWave(boss->physicsObj.OriginOf(0));
    EXPECT_EQ(boss->stompRadius, 2000.0f);
}

TEST_F(MonsterBossDrexanTest, TheStompRingDoesNotPassWalls) {
    wzMonsterBossDrexan* boss = Drexan({{"stomp_start_size", "96"}});
    ASSERT_NE(boss, nullptr);
    // Both grunts are 80 away, and just this one has the plane at x = 60 between it and the boss.
    wzMonsterGrunt* behind = Victim("behind", hxVec3(80, 0, 0));
    wzMonsterGrunt* open = Victim("open", hxVec3(-80, 0, 0));
    ASSERT_TRUE(behind && open);
    WalledWorld walls;
    gameLocal.renderWorld = &walls;
    boss->Frame_StompAttack(Stage(0));
    boss->StompWave(boss->physicsObj.OriginOf(0));
    // The world is a local of this test, so the pointer must be cleared before it goes out of
    // scope.
    gameLocal.renderWorld = nullptr;
    EXPECT_EQ(behind->health, 100);
    EXPECT_EQ(open->health, 80);
}

TEST_F(MonsterBossDrexanTest, ABeamDamagesWhatItRestsOnOnlyWithItsDamageDefinition) {
    wzMonsterBossDrexan* boss = Drexan();
    ASSERT_NE(boss, nullptr);
    wzMonsterGrunt* victim = Victim("victim", hxVec3(200, 0, -32));
    ASSERT_NE(victim, nullptr);
    // No render models here: the beam finds the victim by its solid box.
    victim->physics->AssignContents(CONTENTS_SOLID);
    for (int frame = 1; frame <= 3; frame++) {
        // Game time does not advance between these calls, so the damage is applied per call and
        // not per interval: 94, 88, 82.
        boss->UpdateLightningBeam(hxVec3(1, 0, 0), boss->sweepBeamEffects[0], boss->sweepImpactEffects[0]);
        EXPECT_EQ(victim->health, 100 - 6 * frame) << "every frame";
    }
    // Without the key: one warning at spawn, then beams and rings that burn nothing.
    gameLocal.spawnArgs.Set("name", "bare");
    gameLocal.spawnArgs.Set("model", "testmonster");
    wzMonsterBossDrexan* bare = Spawn<wzMonsterBossDrexan>({{"stomp_start_size", "200"}});
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(Warned("def_drexan_sweep_damage on 'bare' names no damage definition"));
    EXPECT_TRUE(Warned("def_drexan_stomp_damage on 'bare' names no damage definition"));
    // On the opposing team like the first boss, so the victim's unchanged 82 is due to the missing
    // definitions and not to team rules.
    bare->team = 1;
    bare->UpdateLightningBeam(hxVec3(1, 0, 0), bare->sweepBeamEffects[0], bare->sweepImpactEffects[0]);
    bare->StompWave(bare->physicsObj.OriginOf(0));
    EXPECT_EQ(victim->health, 100 - 18);
}

// A beam into open space ends where its trace ends, with its impact there facing back along
// the beam, not at the world's origin.
TEST_F(MonsterBossDrexanTest, ABeamThatHitsNothingEndsAtTheTraceEnd) {
    wzMonsterBossDrexan* boss = Drexan({{"fx_sweep_fly", "sweep_beam"}, {"fx_sweep_impact", "sweep_impact"}});
    ASSERT_NE(boss, nullptr);
    wzClientEffect::Played().Clear();
    const bool savedFrame = gameLocal.newFrame;
    gameLocal.newFrame = true;   // effects start only in a new frame
    // The unit form of (0, 3, 4), whose length is 5. The beam is given the longer vector, so it
    // must normalize it or its end would lie five times too far out.
    const hxVec3 d(0.0f, 0.6f, 0.8f);
    boss->UpdateLightningBeam(hxVec3(0.0f, 3.0f, 4.0f), boss->sweepBeamEffects[0], boss->sweepImpactEffects[0]);
    gameLocal.newFrame = savedFrame;
    const wzClientEffect::Record* beam = nullptr;
    const wzClientEffect::Record* impact = nullptr;
    const hxList<wzClientEffect::Record>& played = wzClientEffect::Played();
    for (int i = 0; i < played.Num(); i++) {
        if (played[i].name == "sweep_beam") beam = &played[i];
        if (played[i].name == "sweep_impact") impact = &played[i];
    }
    ASSERT_NE(beam, nullptr);
    ASSERT_NE(impact, nullptr);
    // The trace is 25600 units long, which puts the end 15360 along y and 20480 along z from the
    // beam's start.
    const hxVec3 end = beam->origin + 25600.0f * d;
    for (int axis = 0; axis < 3; axis++) {
        EXPECT_NEAR(beam->endOrigin[axis], end[axis], 0.5f) << axis;
        EXPECT_NEAR(impact->origin[axis], end[axis], 0.5f) << axis;
        EXPECT_NEAR(impact->axis[0][axis], -d[axis], 1e-4f) << axis;
    }
    EXPECT_TRUE(beam->loop);
}

TEST_F(MonsterBossDrexanTest, FlyingRotateWithinADegreeEndsAtOnce) {
    wzMonsterBossDrexan* boss = Drexan();
    ASSERT_NE(boss, nullptr);
    boss->move.yaw_current = 0.0f;
    // The point is 8 units aside at 1000 ahead, about 0.46 degrees off the current yaw.
    const hxVec3 point = boss->physicsObj.OriginOf(0) + hxVec3(1000, 8, 0);
    boss->Event_FlyingRotate(&point);
    // The event raises scripted, and the state lowers it when the turn is done, here already in
    // stage 0.
    EXPECT_TRUE(boss->aifl.scripted);
    EXPECT_EQ(Main(boss), "Torso_RotateToAngle");
    EXPECT_EQ(boss->State_Torso_RotateToAngle(Stage(0)), SRESULT_DONE);
    EXPECT_FALSE(boss->aifl.scripted);
    EXPECT_EQ(boss->State_Torso_RotateToAngle(Stage(2)), SRESULT_ERROR);
}

TEST_F(MonsterBossDrexanTest, SaveAndRestoreKeepThePhaseAndTheOrder) {
    wzMonsterBossDrexan* boss = Drexan({{"fly_turnRate", "90"}});
    ASSERT_NE(boss, nullptr);
    boss->flying = true;
    boss->junior = 2;
    boss->nextAction = 7;
    boss->cornerCount = 2;
    boss->sweepDirs[1] = hxVec3(0, 1, 0);
    hxFile_Memory out;
    {
        hxSaveGame save(&out);
        // The qualified name calls this class's Save directly, without virtual dispatch; the
        // matching Restore is called the same way.
        boss->wzMonsterBossDrexan::Save(&save);
    }
    wzMonsterBossDrexan* copy = Drexan({{"name", "copy"}});
    ASSERT_NE(copy, nullptr);
    // The saved boss had 90. Getting 45 after the restore proves that the rate comes from the
    // copy's keys and not from the save.
    copy->spawnArgs.Set("fly_turnRate", "45");
    hxFile_Memory in("save");
    in.SetData(out.GetDataPtr(), out.Length());
    hxRestoreGame restore(&in);
    copy->wzMonsterBossDrexan::Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_TRUE(copy->flying);
    EXPECT_EQ(copy->junior, 2);
    EXPECT_EQ(copy->nextAction, 7);
    EXPECT_EQ(copy->cornerCount, 2);
    EXPECT_EQ(copy->sweepDirs[1], hxVec3(0, 1, 0));
    EXPECT_EQ(copy->flyTurnRate, 45.0f) << "read again from its own keys";
    // The table holds pointers into its own boss, so after a restore they must point at the copy's
    // actions and not at those of the boss that was saved.
    EXPECT_EQ(copy->actionTable[7], &copy->actionStompAttack);
}

}  // namespace
