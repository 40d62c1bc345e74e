// The light tank: the flamethrower arm's zone and its destruction, the melee rules, the flame's
// early stop, the power-up's limits and the save of its fields.
#include "matchmod/monster/MonsterLightTank.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

namespace {

// A tactic is an enum value, but the filter and the available mask work on bits, with the value as
// bit number. That lets a test offer several tactics in one int.
constexpr int MELEE = 1 << AITACTICAL_MELEE;
constexpr int RANGED = 1 << AITACTICAL_RANGED;

// The tests drive the tank's checks and states directly, so each one sets the enemy, tactic,
// timers and clock it depends on.
class MonsterLightTankTest : public MonsterFixture {
protected:
    wzMonsterLightTank* Tank(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        // The zone covers the joint "head", so a hit on that joint counts as one on the arm, while
        // "spine" serves as a joint outside it.
        gameLocal.spawnArgs.Set("damage_zone flamethrower", "head");
        // The spawn health is also the ceiling of the power-up's healing: the test that starts at
        // 95 expects to stop at 100.
        gameLocal.spawnArgs.Set("health", "100");
        // With the actions switched on at spawn, a disabled flag seen later is the tank's own
        // doing.
        gameLocal.spawnArgs.Set("action_flameThrower", "1");
        gameLocal.spawnArgs.Set("action_powerup", "1");
        gameLocal.spawnArgs.Set("action_chargeAttack", "1");
        gameLocal.spawnArgs.Set("action_rangedAttack", "1");
        gameLocal.spawnArgs.Set("action_meleeAttack", "1");
        wzMonsterLightTank* tank = Monster<wzMonsterLightTank>(pairs);
        if (tank != nullptr) {
            tank->SetFlag(EF_TAKEDAMAGE, true);
            tank->health = 100;
        }
        return tank;
    }
    static int Joint(hxAI* ai, const char* name) { return ai->AnimatorOf()->FindJoint(name); }
};

TEST_F(MonsterLightTankTest, TheArmTakesItsZonesHitsAndTheHitThatCrossesZeroDestroysItOnce) {
    wzMonsterLightTank* tank = Tank();
    ASSERT_NE(tank, nullptr);
    // No flamethrowerHealth is passed to this tank, so 160 is the default.
    EXPECT_EQ(tank->flamethrowerHealth, 160);
    const int arm = Joint(tank, "head");
    // A return of 0 means that nothing is passed on to the body. The arm pays instead: 160 - 100 =
    // 60.
    EXPECT_EQ(tank->ScaleByDamageZone(100, arm), 0);
    EXPECT_EQ(tank->flamethrowerHealth, 60);
    EXPECT_FALSE(tank->weaponDestroyed);
    // Overshooting by far, even by the most an int holds: destroyed once, no wrap.
    EXPECT_EQ(tank->ScaleByDamageZone(INT32_MAX, arm), 0);
    // The plain difference, 60 - 2147483647, would be hugely negative; the field is held at -1
    // instead.
    EXPECT_EQ(tank->flamethrowerHealth, -1);
    EXPECT_TRUE(tank->weaponDestroyed);
    EXPECT_EQ(tank->health, 100);
    EXPECT_EQ(tank->painAnim, "damaged");
    EXPECT_EQ(tank->animPrefix, "damage");
    EXPECT_EQ(FirstState(tank->animChannels.torso.thread), "Torso_Pain");
    // Losing the arm fills the pain up to its threshold although the body lost no health, which
    // goes with the pain state queued above.
    EXPECT_EQ(tank->pain.taken, tank->pain.threshold);
    EXPECT_EQ(tank->pain.lastTakenTime, gameLocal.gameTime);
    // Without the arm the tank becomes a melee fighter: both ranged attacks go off, the ranged
    // tactic leaves the available mask, and ranges and melee timing are retuned.
    EXPECT_TRUE(tank->actionFlameThrower.fl.disabled);
    EXPECT_TRUE(tank->actionRangedAttack.fl.disabled);
    EXPECT_FLOAT_EQ(tank->combat.attackRange[1], 200.0f);
    EXPECT_FLOAT_EQ(tank->combat.aggressiveRange, 400.0f);
    EXPECT_EQ(tank->actionMeleeAttack.timer.rate, 300);
    EXPECT_EQ(tank->actionMeleeAttack.failRate, 200);
    EXPECT_FLOAT_EQ(tank->actionMeleeAttack.chance, 1.0f);
    EXPECT_EQ(tank->combat.tacticalMaskAvailable & RANGED, 0);
    // Melee is held back by its new rate of 300 ms, the charge by one full period of its own rate,
    // both counted from actionTime.
    EXPECT_EQ(tank->actionMeleeAttack.timer.nextTime, tank->actionTime + 300);
    EXPECT_EQ(tank->actionChargeAttack.timer.nextTime, tank->actionTime + tank->actionChargeAttack.timer.rate);
    // From now on hits on the zone go by the base rules and hurt the tank.
    tank->pain.taken = 0.0f;
    // The qualified call runs the base version on the same tank with the same hit, so the test
    // follows the base rules without repeating their numbers.
    EXPECT_EQ(tank->ScaleByDamageZone(30, arm), tank->hxAI::ScaleByDamageZone(30, arm));
    // Guards the comparison above, which would also hold if both sides returned 0.
    EXPECT_NE(tank->ScaleByDamageZone(30, arm), 0);
    EXPECT_EQ(tank->flamethrowerHealth, -1);
    EXPECT_TRUE(tank->actionRangedAttack.fl.disabled) << "destroyed once only";
    // A hit elsewhere was always the base's.
    EXPECT_EQ(tank->ScaleByDamageZone(30, Joint(tank, "spine")), tank->hxAI::ScaleByDamageZone(30, Joint(tank, "spine")));
}

TEST_F(MonsterLightTankTest, AnArmWithNoHealthNeverHurtsTheTankNorBreaksNorHoldsRangedBack) {
    wzMonsterLightTank* tank = Tank({{"flamethrowerHealth", "0"}});
    ASSERT_NE(tank, nullptr);
    const int arm = Joint(tank, "head");
    // Destruction needs a hit that takes the arm from above zero to below. Starting at 0 there is
    // nothing to cross, so the arm swallows 500 points each time and stays at 0 unbroken.
    for (int i = 0; i < 3; i++) EXPECT_EQ(tank->ScaleByDamageZone(500, arm), 0);
    EXPECT_EQ(tank->flamethrowerHealth, 0);
    EXPECT_FALSE(tank->weaponDestroyed);
    // The enemy at 100 is well inside this range of 1000, where an arm with health left would rule
    // out ranged tactics.
    tank->combat.attackRange[1] = 1000.0f;
    tank->enemy.range = 100.0f;
    const int offered = MELEE | RANGED;
    EXPECT_EQ(tank->FilterTacticalFlags(offered), tank->hxAI::FilterTacticalFlags(offered));
    // An intact arm keeps it out of ranged tactics inside its attack range, or without a range.
    tank->flamethrowerHealth = 10;
    // The expected value is what the base returns for melee alone: the tank drops the ranged bit
    // and leaves the rest of the decision to the base.
    EXPECT_EQ(tank->FilterTacticalFlags(offered), tank->hxAI::FilterTacticalFlags(MELEE));
    tank->enemy.range = 0.0f;
    EXPECT_EQ(tank->FilterTacticalFlags(offered), tank->hxAI::FilterTacticalFlags(MELEE));
    // An enemy at exactly the attack range, 1000 of 1000, already counts as outside it.
    tank->enemy.range = 1000.0f;
    EXPECT_EQ(tank->FilterTacticalFlags(offered), tank->hxAI::FilterTacticalFlags(offered));
}

TEST_F(MonsterLightTankTest, InMeleeItRunsNeverEvadesAndPausesMeleeAfterADirectHit) {
    wzMonsterLightTank* tank = Tank();
    ASSERT_NE(tank, nullptr);
    hxEntity* target = Monster<wzMonsterLightTank>({{"name", "target"}});
    ASSERT_NE(target, nullptr);
    tank->enemy.ent.Set(target);
    // fl.running is how the tank moves now, fl.run how it should move. Melee asks for running and
    // ranged for walking, and the return value is true only when the two differ.
    const struct {
        int kind;
        bool running;
        bool run, change;
    } runs[] = {{AITACTICAL_MELEE, false, true, true}, {AITACTICAL_MELEE, true, true, false},
                {AITACTICAL_RANGED, true, false, true}, {AITACTICAL_RANGED, false, false, false}};
    for (const auto& c : runs) {
        tank->combat.tacticalCurrent = static_cast<hxAITactical>(c.kind);
        tank->move.fl.running = c.running;
        EXPECT_EQ(tank->UpdateMoveMode(), c.change) << c.kind << c.running;
        EXPECT_EQ(tank->move.fl.run, c.run);
    }
    tank->combat.tacticalCurrent = AITACTICAL_MELEE;
    EXPECT_FALSE(tank->CheckEvadeLeftAction(tank->actionEvadeLeft, -1));
    EXPECT_FALSE(tank->CheckEvadeRightAction(tank->actionEvadeRight, -1));
    // Entering melee switches off both ranged attacks and announcing ranged switches them on
    // again, so the flags follow the last announced tactic.
    tank->AnnounceTactical(AITACTICAL_MELEE);
    EXPECT_TRUE(tank->actionFlameThrower.fl.disabled);
    EXPECT_TRUE(tank->actionRangedAttack.fl.disabled);
    tank->AnnounceTactical(AITACTICAL_RANGED);
    EXPECT_FALSE(tank->actionFlameThrower.fl.disabled);
    EXPECT_FALSE(tank->actionRangedAttack.fl.disabled);

    // Its own direct hit on the enemy in melee: melee is kept out for 3000 to 5999 ms.
    gameLocal.random.SetSeed(99);
    int damage = 10;
    // The pause is random, so 200 rolls from a fixed seed sample its range repeatably.
    for (int i = 0; i < 200; i++) {
        // Resetting the hold makes each value checked come from this pass and not from an earlier
        // roll.
        tank->meleeHoldTime = 0;
        // The first argument is the one hurt, the second the one who dealt the hit. The hold
        // starts when these are the enemy and the tank itself and the tactic is melee.
        tank->NoteDamageDealt(target, tank, damage);
        const int ahead = tank->meleeHoldTime - gameLocal.gameTime;
        EXPECT_GE(ahead, 3000);
        EXPECT_LE(ahead, 5999);
    }
    EXPECT_EQ(tank->FilterTacticalFlags(MELEE) & MELEE, 0);
    // The hold ends at the stored time itself, not one millisecond later; from then on the base
    // filter alone decides.
    gameLocal.gameTime = tank->meleeHoldTime;
    EXPECT_EQ(tank->FilterTacticalFlags(MELEE), tank->hxAI::FilterTacticalFlags(MELEE));
    // Not its own hit, not its enemy, not in melee: no pause.
    tank->meleeHoldTime = 0;
    tank->NoteDamageDealt(target, target, damage);
    tank->NoteDamageDealt(tank, tank, damage);
    tank->combat.tacticalCurrent = AITACTICAL_RANGED;
    tank->NoteDamageDealt(target, tank, damage);
    EXPECT_EQ(tank->meleeHoldTime, 0);
}

TEST_F(MonsterLightTankTest, StandingInMeleeWithoutLandingItsMeleeFor2500MsItShootsAgain) {
    wzMonsterLightTank* tank = Tank();
    ASSERT_NE(tank, nullptr);
    tank->combat.tacticalCurrent = AITACTICAL_MELEE;
    // Standing still is part of the condition, so the flag is cleared by hand.
    tank->move.fl.moving = false;
    tank->AnnounceTactical(AITACTICAL_MELEE);
    // No enemy: every action is refused for want of one, never for its timer.
    const int start = gameLocal.gameTime;
    EXPECT_FALSE(tank->CheckCombatActions());
    // The first check only starts the stall clock by storing the current time.
    EXPECT_EQ(tank->meleeStallTime, start);
    gameLocal.gameTime = start + 2500;
    tank->CheckCombatActions();
    EXPECT_TRUE(tank->actionFlameThrower.fl.disabled);
    // The limit must be exceeded: at 2500 ms the flame stays off, at 2501 ms both ranged attacks
    // return, although the tactic is still melee.
    gameLocal.gameTime = start + 2501;
    tank->CheckCombatActions();
    EXPECT_FALSE(tank->actionFlameThrower.fl.disabled);
    EXPECT_FALSE(tank->actionRangedAttack.fl.disabled);
}

TEST_F(MonsterLightTankTest, ThePowerUpStartsAtTwentyAndHealsAPointAFrameForAtMostAbout4Seconds) {
    wzMonsterLightTank* tank = Tank();
    ASSERT_NE(tank, nullptr);
    // Exactly 500 ms since the last pain is long enough; the 499 ms tried after the table is not.
    tank->pain.lastTakenTime = gameLocal.gameTime - 500;
    // Twenty points of the spawn health of 100 is the highest health that starts it. In melee an
    // intact arm forbids the power-up even at 5 points, while a destroyed one allows it.
    const struct {
        int health;
        int kind;
        bool destroyed;
        bool starts;
    } cases[] = {{21, AITACTICAL_RANGED, false, false}, {20, AITACTICAL_RANGED, false, true},
                 {5, AITACTICAL_MELEE, false, false},   {5, AITACTICAL_MELEE, true, true}};
    for (const auto& c : cases) {
        tank->health = c.health;
        tank->combat.tacticalCurrent = static_cast<hxAITactical>(c.kind);
        tank->weaponDestroyed = c.destroyed;
        EXPECT_EQ(tank->CheckPowerupAction(tank->actionPowerup, -1), c.starts) << c.health << c.kind << c.destroyed;
    }
    tank->pain.lastTakenTime = gameLocal.gameTime - 499;
    EXPECT_FALSE(tank->CheckPowerupAction(tank->actionPowerup, -1)) << "too soon after pain";

    // Healing to the spawn health, one point a frame.
    tank->health = 95;
    EXPECT_EQ(tank->State_Torso_PowerUp(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(tank->powerupStartTime, gameLocal.gameTime);
    EXPECT_EQ(Playing(tank, ANIMCHANNEL_TORSO), Anim(tank, "powerup_start"));
    // Gives the start animation time to end, so that stage 1 moves on to the healing loop.
    gameLocal.gameTime += 5000;
    EXPECT_EQ(tank->State_Torso_PowerUp(Stage(1)), SRESULT_STAGE(2));
    // The jump of 5000 ms has used up the time limit counted from stage 0. Moving the start up to
    // now leaves full health as the only thing that can end the loop.
    tank->powerupStartTime = gameLocal.gameTime;
    // The cap of 1000 in the loop below keeps a state that waits forever from hanging the test.
    int frames = 0;
    while (tank->State_Torso_PowerUp(Stage(2)) == SRESULT_WAIT && frames < 1000) frames++;
    // Four calls heal 95 to 99 and wait; the fifth reaches 100 and moves on, so it is not counted.
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(tank->health, 100);
    EXPECT_EQ(Playing(tank, ANIMCHANNEL_TORSO), Anim(tank, "powerup_end"));
    // Far below it, the time limit ends the loop: 3875 ms still heals, past it not.
    tank->health = 1;
    tank->powerupStartTime = gameLocal.gameTime - 3875;
    EXPECT_EQ(tank->State_Torso_PowerUp(Stage(2)), SRESULT_WAIT);
    tank->powerupStartTime = gameLocal.gameTime - 3876;
    EXPECT_EQ(tank->State_Torso_PowerUp(Stage(2)), SRESULT_STAGE(3));
    // Both calls healed a point, 1 to 2 and 2 to 3: the call that finds the time used up still
    // heals before it leaves the loop.
    EXPECT_EQ(tank->health, 3);
    EXPECT_EQ(tank->State_Torso_PowerUp(Stage(4)), SRESULT_ERROR);
}

TEST_F(MonsterLightTankTest, TheChargeNeedsTheRunAndTheFlameStopsWhenTheEnemyLeavesTheView) {
    wzMonsterLightTank* tank = Tank();
    ASSERT_NE(tank, nullptr);
    hxEntity* target = Monster<wzMonsterLightTank>({{"name", "target"}});
    ASSERT_NE(target, nullptr);
    target->physics->PlaceOrigin(hxVec3(300, 0, 0));
    tank->enemy.ent.Set(target);
    tank->enemy.fl.inFov = true;
    // The charge check looks at the animation on the torso: with the enemy straight ahead and in
    // view, "walk" is refused and "run" accepted.
    tank->PlayChannelAnim(ANIMCHANNEL_TORSO, "walk", 0);
    EXPECT_FALSE(tank->CheckChargeAttackAction(tank->actionChargeAttack, -1));
    tank->PlayChannelAnim(ANIMCHANNEL_TORSO, "run", 0);
    EXPECT_TRUE(tank->CheckChargeAttackAction(tank->actionChargeAttack, -1));
    // At 300 ahead and 100 aside the enemy is about 18 degrees off the axis.
    target->physics->PlaceOrigin(hxVec3(300, 100, 0));
    EXPECT_FALSE(tank->CheckChargeAttackAction(tank->actionChargeAttack, -1)) << "outside the 10 degree cone";
    // Back in the cone, so that the next refusal can only come from the destroyed arm.
    target->physics->PlaceOrigin(hxVec3(300, 0, 0));
    tank->weaponDestroyed = true;
    EXPECT_FALSE(tank->CheckChargeAttackAction(tank->actionChargeAttack, -1));

    // This state only starts the animation, disables the legs and ends at once. Watching the enemy
    // is left to State_Torso_FlameThrowerThink, which waits as long as the enemy is in view.
    EXPECT_EQ(tank->State_Torso_FlameThrower(Stage(0)), SRESULT_DONE);
    EXPECT_EQ(Playing(tank, ANIMCHANNEL_TORSO), Anim(tank, "flamethrower"));
    EXPECT_TRUE(tank->animChannels.legs.disabled);
    EXPECT_EQ(tank->State_Torso_FlameThrowerThink(Stage(0)), SRESULT_WAIT);
    // The clock does not move between the two calls, so it is the lost view that ends the flame,
    // not the end of the animation.
    tank->enemy.fl.inFov = false;
    EXPECT_EQ(tank->State_Torso_FlameThrowerThink(Stage(0)), SRESULT_DONE);
}

TEST_F(MonsterLightTankTest, AMoveThatEndsReadiesTheAttacksOfTheTactic) {
    wzMonsterLightTank* tank = Tank();
    ASSERT_NE(tank, nullptr);
    hxEntity* target = Monster<wzMonsterLightTank>({{"name", "target"}});
    ASSERT_NE(target, nullptr);
    // Readying an attack sets its next time to actionTime, so a value of its own makes that easy
    // to tell from the game clock.
    tank->actionTime = 4000;
    // The far-off 99999 marks a timer as untouched; it is written again before the melee half so
    // that no 4000 is left from the ranged one.
    auto clear = [&] {
        for (wzAIRateTimer* t : {&tank->actionRangedAttack.timer, &tank->actionTimerRangedAttack,
                                 &tank->actionFlameThrower.timer, &tank->actionMeleeAttack.timer,
                                 &tank->actionChargeAttack.timer}) {
            t->nextTime = 99999;
        }
    };
    clear();
    tank->combat.tacticalCurrent = AITACTICAL_RANGED;
    tank->OnStopMove(MOVE_TO_ENEMY);
    EXPECT_EQ(tank->actionRangedAttack.timer.nextTime, 99999) << "no enemy";
    tank->enemy.ent.Set(target);
    tank->OnStopMove(MOVE_TO_ENEMY);
    EXPECT_EQ(tank->actionRangedAttack.timer.nextTime, 4000);
    EXPECT_EQ(tank->actionTimerRangedAttack.nextTime, 4000);
    EXPECT_EQ(tank->actionFlameThrower.timer.nextTime, 4000);
    // Only the timers of the current tactic are readied, so melee keeps its marker here and ranged
    // keeps its own below.
    EXPECT_EQ(tank->actionMeleeAttack.timer.nextTime, 99999);
    clear();
    tank->combat.tacticalCurrent = AITACTICAL_MELEE;
    tank->OnStopMove(MOVE_TO_ENEMY);
    EXPECT_EQ(tank->actionMeleeAttack.timer.nextTime, 4000);
    EXPECT_EQ(tank->actionChargeAttack.timer.nextTime, 4000);
    EXPECT_EQ(tank->actionRangedAttack.timer.nextTime, 99999);
}

TEST_F(MonsterLightTankTest, SaveAndRestoreKeepTheArmAndTimers) {
    wzMonsterLightTank* tank = Tank();
    ASSERT_NE(tank, nullptr);
    // The hit leaves 160 - 50 = 110, a value that a freshly spawned copy with its 160 cannot show
    // by chance.
    tank->ScaleByDamageZone(50, Joint(tank, "head"));
    // Each field gets a different number, so two fields restored in the wrong order would be
    // noticed.
    tank->meleeHoldTime = 1234;
    tank->meleeStallTime = 5678;
    tank->powerupStartTime = 42;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { tank->Save(&save); });
    wzMonsterLightTank* copy = Tank({{"name", "copy"}});
    ASSERT_NE(copy, nullptr);
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(copy->flamethrowerHealth, 110);
    EXPECT_EQ(copy->meleeHoldTime, 1234);
    EXPECT_EQ(copy->meleeStallTime, 5678);
    EXPECT_EQ(copy->powerupStartTime, 42);
    EXPECT_FALSE(copy->weaponDestroyed);
}

}  // namespace
