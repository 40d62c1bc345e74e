// The harvester: hits on its parts (never its body), what each part's loss takes away, the
// second leg that kills it, the death threshold, its turns and grenade pace, and its save.
#include "matchmod/monster/MonsterHarvester.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Damagable.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/matchmod/monster/MonsterFixture.h"

namespace {

// The tests spawn a harvester whose parts are tied to joints of a small test skeleton, then hurt
// parts, step its torso states by stage number and count what gets launched. A joint number leads
// to a damage zone, the zone to a part, and partHealth of that part decides which attacks, anims
// and muzzles remain. Launches are read as differences of gameLocal's spawn count, so the count
// must be taken after the enemy is spawned. Harvester() has to run before EnemyAt(), which writes
// the harvester's sight fields by hand.
class MonsterHarvesterTest : public MonsterFixture {
protected:
    // Defines a damage of 40 and one small projectile. The tests use that projectile for rockets,
    // gun shots, whips and grenades alike, since they check how many are launched and not of what
    // kind.
    void SetUp() override {
        MonsterFixture::SetUp();
        decls.DefineEntity("damage_harvester_test", {{"damage", "40"}});
        decls.DefineEntity("harvester_rocket", {{"classname", "harvester_rocket"}, {"spawnclass", "hxProjectile"}, {"mins", "-1 -1 -1"},
                                                {"maxs", "1 1 1"}, {"speed", "100"}});
    }
    // Right arm on "lid", left arm on "head", front legs on "leg" and "hips", the right hopper on
    // "spine"; the origin is the body.
    wzMonsterHarvester* Harvester(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        gameLocal.spawnArgs.Set("damage_zone rarm", "lid");
        gameLocal.spawnArgs.Set("damage_zone larm", "head");
        gameLocal.spawnArgs.Set("damage_zone frleg", "leg");
        gameLocal.spawnArgs.Set("damage_zone flleg", "hips");
        gameLocal.spawnArgs.Set("damage_zone rhopper", "spine");
        gameLocal.spawnArgs.Set("part_0_location", "rarm");
        gameLocal.spawnArgs.Set("part_1_location", "larm");
        gameLocal.spawnArgs.Set("part_2_location", "frleg");
        gameLocal.spawnArgs.Set("part_3_location", "flleg");
        gameLocal.spawnArgs.Set("part_6_location", "rhopper");
        gameLocal.spawnArgs.Set("def_attack_rocket", "harvester_rocket");
        gameLocal.spawnArgs.Set("health", "200");
        wzMonsterHarvester* harvester = Monster<wzMonsterHarvester>(pairs);
        if (harvester != nullptr) {
            harvester->SetFlag(EF_TAKEDAMAGE, true);
            // The tests count body damage down from this number, as in 200 to 160 after one hit of
            // 40.
            harvester->health = 200;
        }
        return harvester;
    }
    // An enemy at the point, seen a moment ago where it stands.
    hxAI* EnemyAt(wzMonsterHarvester* harvester, const hxVec3& origin) {
        hxAI* target = Monster<hxAI>({{"name", "target"}});
        if (target == nullptr) return nullptr;
        target->physics->PlaceOrigin(origin);
        target->health = 100;
        harvester->enemy.ent.Set(target);
        harvester->enemy.fl.inFov = true;
        harvester->combat.fl.seenEnemyDirectly = true;
        // Seen 1 ago against a limit of 1000, so the enemy counts as currently seen. The last
        // known position below equals the real one, which makes it tracked as well; a test that
        // wants it lost moves one of the two.
        harvester->enemy.lastVisibleTime = gameLocal.gameTime - 1;
        harvester->combat.maxLostVisTime = 1000;
        harvester->enemy.lastKnownPosition = origin;
        return target;
    }
    // ScaleByDamageZone and ReceiveDamage take joint numbers, so names are looked up in the
    // harvester's own animator; another model may number them differently.
    static int Joint(hxAI* ai, const char* name) { return ai->AnimatorOf()->FindJoint(name); }
};

// ScaleByDamageZone returns the damage left over for the body, so 0 means that the part took the
// hit. Part 0 goes from 100 to 60 with a hit of 40, while part 1 shows the health a part gets
// without a key.
TEST_F(MonsterHarvesterTest, AHitOnALivePartLowersOnlyThatPartAndADestroyedPartTakesNothing) {
    wzMonsterHarvester* harvester = Harvester({{"part_0_health", "100"}});
    ASSERT_NE(harvester, nullptr);
    EXPECT_EQ(harvester->partHealth[1], 500) << "the default";
    harvester->pain.threshold = 50.0f;
    EXPECT_EQ(harvester->ScaleByDamageZone(40, Joint(harvester, "lid")), 0);
    EXPECT_EQ(harvester->partHealth[0], 60);
    // The pain anim is chosen on every hit to a live part, even on one too weak to start the pain
    // state.
    EXPECT_EQ(harvester->painAnim, "pain");
    EXPECT_EQ(FirstState(harvester->animChannels.torso.thread), "") << "40 does not pass the pain threshold";
    // One above the threshold of 50, so this hit does queue the pain state; the part goes from 500
    // to 449.
    EXPECT_EQ(harvester->ScaleByDamageZone(51, Joint(harvester, "leg")), 0);
    EXPECT_EQ(harvester->partHealth[2], 449);
    EXPECT_EQ(harvester->painAnim, "leg_pain_fr");
    EXPECT_EQ(FirstState(harvester->animChannels.torso.thread), "Torso_Pain");
    // The overshooting hit destroys the arm once; the next hit on it does nothing.
    EXPECT_EQ(harvester->ScaleByDamageZone(INT32_MAX, Joint(harvester, "lid")), 0);
    // Zero or less means destroyed. The exact value is left open here; what matters is that the
    // next hit finds it and leaves it alone. Taking INT32_MAX off a value already far below zero
    // would overflow.
    EXPECT_LE(harvester->partHealth[0], 0);
    const int left = harvester->partHealth[0];
    // A marker value: if the hit on the destroyed arm still chose a pain anim, it would be
    // overwritten.
    harvester->painAnim = "unchanged";
    EXPECT_EQ(harvester->ScaleByDamageZone(INT32_MAX, Joint(harvester, "lid")), 0);
    EXPECT_EQ(harvester->partHealth[0], left);
    EXPECT_EQ(harvester->painAnim, "unchanged");
    // Through the whole damage path the body keeps its health.
    harvester->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_harvester_test", 1.0f, Joint(harvester, "head"));
    // "head" is the left arm's joint, so the arm goes from 500 to 460 and the body stays at 200.
    EXPECT_EQ(harvester->partHealth[1], 460);
    EXPECT_EQ(harvester->health, 200);
    // Joint 0 is the origin, which belongs to no part, so here the body itself pays the 40.
    harvester->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_harvester_test", 1.0f, 0);
    EXPECT_EQ(harvester->health, 160);
    // Its own damage changes nothing.
    harvester->ReceiveDamage(harvester, harvester, hxVec3(1, 0, 0), "damage_harvester_test", 1.0f, 0);
    EXPECT_EQ(harvester->health, 160);
    EXPECT_TRUE(harvester->AbsorbsImpulseFrom(nullptr, 0)) << "no impulse moves it";
}

// Both front legs get 30 health, so each hit here is enough to destroy one. The first costs the
// body nothing but switches the anim prefix and takes away melee and spray.
TEST_F(MonsterHarvesterTest, TheFirstLegSwitchesToDamagedAnimsAndTheSecondKillsWithTheWholeHit) {
    wzMonsterHarvester* harvester = Harvester({{"part_2_health", "30"}, {"part_3_health", "30"}});
    ASSERT_NE(harvester, nullptr);
    EXPECT_EQ(harvester->ScaleByDamageZone(100, Joint(harvester, "leg")), 0);
    EXPECT_EQ(harvester->animPrefix, "dmg_frt");
    EXPECT_EQ(harvester->painAnim, "damaged");
    EXPECT_TRUE(harvester->actionMeleeAttack.fl.disabled);
    EXPECT_TRUE(harvester->actionSprayAttack.fl.disabled);
    EXPECT_EQ(harvester->health, 200);
    // The hit is 40, yet 200 comes back: the current health of the body and not the damage given,
    // so that it is sure to kill. With more body health the returned number would be larger too.
    EXPECT_EQ(harvester->ScaleByDamageZone(40, Joint(harvester, "hips")), 200)
        << "a second leg lost is its death, whatever the hit";
    EXPECT_EQ(harvester->partHealth[3], 0);
    EXPECT_EQ(harvester->State_Killed(Stage(0)), SRESULT_DONE);
    EXPECT_EQ(Playing(harvester, ANIMCHANNEL_TORSO), Anim(harvester, "dmg_death"));
    // A rocket attack without legs to stand on has no wind-up.
    EXPECT_EQ(harvester->State_Torso_RocketAttack(Stage(0)), SRESULT_STAGE(2));
}

// When one weapon is gone for good, the other takes over its distances. Without arms the rocket's
// minimum range becomes the 300 of the ranged attack, and without hoppers the ranged attack's
// maximum becomes the 2000 of the rocket.
TEST_F(MonsterHarvesterTest, BothArmsOrBothHoppersChangeTheRangesAndOneHopperFiresOneRocket) {
    wzMonsterHarvester* harvester =
        Harvester({{"action_rangedAttack", "1"}, {"action_rangedAttack_minRange", "300"}, {"action_sprayAttack", "1"},
                   {"action_rocketAttack", "1"}, {"action_rocketAttack_maxRange", "2000"}});
    ASSERT_NE(harvester, nullptr);
    EnemyAt(harvester, hxVec3(300, 0, 0));
    harvester->DestroyPart(wzMonsterHarvester::PART_RIGHT_ARM);
    // DestroyPart on the left arm looks at whether the other arm is gone as well, so this one must
    // be at zero before that call.
    harvester->partHealth[0] = 0;
    EXPECT_FALSE(harvester->actionRangedAttack.fl.disabled) << "one arm left";
    harvester->DestroyPart(wzMonsterHarvester::PART_LEFT_ARM);
    harvester->partHealth[1] = 0;
    EXPECT_TRUE(harvester->actionRangedAttack.fl.disabled);
    EXPECT_TRUE(harvester->actionSprayAttack.fl.disabled);
    EXPECT_EQ(harvester->actionRocketAttack.minRange, 300.0f);

    // Both hoppers up: two rockets; the left one gone: one.
    const int before = gameLocal.GetSpawnCount();
    EXPECT_EQ(harvester->State_Torso_RocketAttack(Stage(2)), SRESULT_STAGE(3));
    EXPECT_EQ(gameLocal.GetSpawnCount() - before, 2);
    // Here the health goes to zero before DestroyPart. Stage 2 launches one rocket for each hopper
    // still alive, so the salvo drops from two to one while the action stays enabled.
    harvester->partHealth[wzMonsterHarvester::PART_LEFT_HOPPER] = 0;
    harvester->DestroyPart(wzMonsterHarvester::PART_LEFT_HOPPER);
    EXPECT_FALSE(harvester->actionRocketAttack.fl.disabled);
    const int one = gameLocal.GetSpawnCount();
    harvester->State_Torso_RocketAttack(Stage(2));
    EXPECT_EQ(gameLocal.GetSpawnCount() - one, 1);
    harvester->partHealth[wzMonsterHarvester::PART_RIGHT_HOPPER] = 0;
    harvester->DestroyPart(wzMonsterHarvester::PART_RIGHT_HOPPER);
    EXPECT_TRUE(harvester->actionRocketAttack.fl.disabled);
    EXPECT_EQ(harvester->actionRangedAttack.maxRange, 2000.0f);
    const int none = gameLocal.GetSpawnCount();
    // Called by hand although the action is now disabled: the state itself must also fire nothing
    // when both hoppers are gone.
    harvester->State_Torso_RocketAttack(Stage(2));
    EXPECT_EQ(gameLocal.GetSpawnCount(), none);
}

// The two muzzles need different joints, because the joint passed to LoadAttackDef is all that
// tells the left gun from the right one.
TEST_F(MonsterHarvesterTest, AGunWhoseArmIsGoneFiresNothing) {
    wzMonsterHarvester* harvester =
        Harvester({{"joint_muzzle_left_arm", "head"}, {"joint_muzzle_right_arm", "lid"}, {"def_attack_gun", "harvester_rocket"}});
    ASSERT_NE(harvester, nullptr);
    hxAI* target = EnemyAt(harvester, hxVec3(300, 0, 0));
    const int before = gameLocal.GetSpawnCount();
    EXPECT_TRUE(harvester->LoadAttackDef("gun", harvester->jointMuzzleLeftArm, target, hxVec3(0, 0, 0)));
    EXPECT_EQ(gameLocal.GetSpawnCount() - before, 1);
    // Only the health is changed and DestroyPart is not called, so the refusal depends on
    // partHealth alone. It returns false and launches nothing, which is why the total ends at 2
    // and not 3.
    harvester->partHealth[wzMonsterHarvester::PART_LEFT_ARM] = 0;
    EXPECT_FALSE(harvester->LoadAttackDef("gun", harvester->jointMuzzleLeftArm, target, hxVec3(0, 0, 0)));
    EXPECT_TRUE(harvester->LoadAttackDef("gun", harvester->jointMuzzleRightArm, target, hxVec3(0, 0, 0)));
    EXPECT_EQ(gameLocal.GetSpawnCount() - before, 2);
}

TEST_F(MonsterHarvesterTest, AMissingRocketDefinitionWarnsOnceAndFiresNothing) {
    wzMonsterHarvester* harvester = Harvester({{"def_attack_rocket", ""}, {"classname", "harvester_without_rockets"}});
    ASSERT_NE(harvester, nullptr);
    EnemyAt(harvester, hxVec3(300, 0, 0));
    const int before = gameLocal.GetSpawnCount();
    // Counted after the spawn, so that warnings given while the harvester was set up do not mix
    // with the one expected here.
    const size_t warnings = TestCommon().warnings.size();
    EXPECT_EQ(ErrorOf([&] {
                  // Each call tries both hoppers, so the two calls make the four tries that the
                  // message below speaks of, and just one warning may come from them.
                  harvester->State_Torso_RocketAttack(Stage(2));
                  harvester->State_Torso_RocketAttack(Stage(2));
              }),
              "");
    EXPECT_EQ(gameLocal.GetSpawnCount(), before);
    EXPECT_EQ(TestCommon().warnings.size(), warnings + 1) << "one warning for four tries";
    EXPECT_TRUE(Warned("def_attack_rocket"));
}

// Stage 0 launches one whip for each of the three joints and plays the anim; stage 1 waits for the
// anim to end and then removes the whips. The plain whip definition spawns a static entity, for
// the case at the end where the result is no projectile.
TEST_F(MonsterHarvesterTest, AWhipAttackOwnsItsThreeWhipsForOneAnimAndLeavesNone) {
    decls.DefineEntity("harvester_plain_whip", {{"classname", "harvester_plain_whip"}, {"spawnclass", "hxStaticEntity"}});
    wzMonsterHarvester* harvester = Harvester({{"def_attack_whip", "harvester_rocket"}, {"joint_whip_left", "spine"},
                                               {"joint_whip_center", "head"}, {"joint_whip_right", "leg"}});
    ASSERT_NE(harvester, nullptr);
    EXPECT_EQ(harvester->State_Torso_WhipAttack(Stage(0)), SRESULT_DONE) << "no enemy, no whips";
    EnemyAt(harvester, hxVec3(300, 0, 0));
    EXPECT_EQ(harvester->State_Torso_WhipAttack(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(Playing(harvester, ANIMCHANNEL_TORSO), Anim(harvester, "range_attack"));
    // Copies of the handles, kept apart from the harvester's own. After the attack they show that
    // the entities are really gone and not merely forgotten by the harvester; a plain pointer
    // could not be asked that once its entity is deleted.
    hxEntityHandle held[3];
    for (int i = 0; i < 3; i++) {
        held[i] = harvester->whips[i];
        ASSERT_NE(held[i].GetEntity(), nullptr) << i;
    }
    EXPECT_EQ(harvester->State_Torso_WhipAttack(Stage(1)), SRESULT_WAIT);
    // Past the end of the anim, so the same stage that just waited now finishes.
    gameLocal.gameTime += 2000;
    EXPECT_EQ(harvester->State_Torso_WhipAttack(Stage(1)), SRESULT_DONE);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(held[i].GetEntity(), nullptr) << i;
        EXPECT_EQ(harvester->whips[i].GetEntity(), nullptr) << i;
    }
    // A definition that makes no projectile gives no whip; the attack still plays.
    harvester->spawnArgs.Set("def_attack_whip", "harvester_plain_whip");
    const int before = gameLocal.GetSpawnCount();
    EXPECT_EQ(harvester->State_Torso_WhipAttack(Stage(0)), SRESULT_STAGE(1));
    // The spawn count still rises by three: each entity is made first and only then turns out not
    // to be a projectile, so none is kept as a whip.
    EXPECT_EQ(gameLocal.GetSpawnCount() - before, 3);
    for (const hxEntityHandle& whip : harvester->whips) EXPECT_EQ(whip.GetEntity(), nullptr);
}

TEST_F(MonsterHarvesterTest, ALegLostIsThrownOffAtItsToeAndCannotBeHurtAtOnce) {
    // The test character with a front right toe 30 above the origin and a knee above it.
    std::vector<hxTestSkeleton::Joint> joints = AnimatorJoints();
    // The toe is 10 forward and 30 up. Only this right front toe is added, so losing another leg
    // finds no place to throw a piece from.
    joints.push_back({"r_toe_front", 1, {10, 0, 30}});
    joints.push_back({"r_knee", 1, {0, 0, 40}});
    skeleton->Add("testharvester", joints, "channel torso ( spine head )\nchannel legs ( leg )\n");
    decls.DefineEntity("harvester_leg", {{"classname", "harvester_leg"}, {"spawnclass", "hxDamagable"}});
    wzMonsterHarvester* harvester = Harvester({{"model", "testharvester"}, {"def_leg_part1", "harvester_leg"},
                                               {"part_2_joint", "r_knee"}, {"part_2_health", "10"}});
    ASSERT_NE(harvester, nullptr);
    harvester->physics->PlaceOrigin(hxVec3(100, 0, 0));
    // Moved by hand together with the physics origin, since the test runs no frame that would
    // bring the two in line. The thrown leg is then expected at 100 + 10 = 110 and at height 30.
    harvester->renderEntity.origin = hxVec3(100, 0, 0);
    const int before = gameLocal.GetSpawnCount();
    // 20 against the leg's 10 health: the part is lost, the body still takes nothing, and the leg
    // entity is spawned within this call.
    EXPECT_EQ(harvester->ScaleByDamageZone(20, Joint(harvester, "leg")), 0);
    ASSERT_EQ(gameLocal.GetSpawnCount() - before, 1) << "one leg thrown off";
    hxEntity* leg = gameLocal.FindEntityUsingDef(nullptr, "harvester_leg");
    ASSERT_NE(leg, nullptr);
    ASSERT_TRUE(leg->IsType(hxDamagable::Type));
    EXPECT_EQ(static_cast<hxDamagable*>(leg)->invincibleUntil, gameLocal.gameTime + 5000);
    const hxVec3 at = leg->physics->OriginOf(0);
    EXPECT_NEAR(at.x, 110.0f, 0.5f);
    EXPECT_NEAR(at.z, 30.0f, 0.5f);
    // The other legs have no toe in this model: their loss throws nothing.
    harvester->partHealth[wzMonsterHarvester::PART_FRONT_LEFT_LEG] = 1;
    harvester->DestroyPart(wzMonsterHarvester::PART_FRONT_LEFT_LEG);
    EXPECT_EQ(gameLocal.GetSpawnCount() - before, 1);
}

// With a threshold of 100 and 80 health left, a hit of 50 is dropped but one of exactly 100 counts
// in full. At 101 health the rule does not apply yet. Joint 0 is used so that no part takes the
// hit first.
TEST_F(MonsterHarvesterTest, TheDeathThresholdIgnoresSmallHitsOnceHealthIsLow) {
    wzMonsterHarvester* harvester = Harvester({{"death_damage_threshold", "100"}});
    ASSERT_NE(harvester, nullptr);
    harvester->health = 80;
    EXPECT_EQ(harvester->ScaleByDamageZone(50, 0), 0);
    EXPECT_EQ(harvester->ScaleByDamageZone(100, 0), 100);
    harvester->health = 101;
    EXPECT_EQ(harvester->ScaleByDamageZone(50, 0), 50) << "above the threshold every hit counts";
}

TEST_F(MonsterHarvesterTest, ItTurnsOnlyInItsTurnStatesAndTheTurnSalvoSharesTheGrenadePace) {
    wzMonsterHarvester* harvester = Harvester({{"def_attack_grenade", "harvester_rocket"}});
    ASSERT_NE(harvester, nullptr);
    harvester->lookMax[1] = 50.0f;
    // An enemy in view is worth a turn only past about 30 degrees, so 31 turns and 29 does not,
    // while one out of view is turned to even at 5. A positive difference means left, a negative
    // one right.
    const struct {
        float diff;
        bool inFov;
        const char* state;
    } cases[] = {{31.0f, true, "Torso_TurnLeft90"}, {-31.0f, true, "Torso_TurnRight90"}, {29.0f, true, ""},
                 {5.0f, false, "Torso_TurnLeft90"},  {-5.0f, false, "Torso_TurnRight90"}};
    EnemyAt(harvester, hxVec3(-300, 0, 0));
    for (const auto& c : cases) {
        // Without the clear, a state queued for the previous row would still be first in the
        // thread. The turn time below is reset for the same reason: an earlier turn must not hold
        // back this one.
        harvester->animChannels.torso.thread.Clear();
        harvester->nextTurnTime = 0;
        harvester->move.yaw_current = 0.0f;
        // With the current yaw at 0, the ideal yaw is the difference itself.
        harvester->move.yaw_ideal = c.diff;
        harvester->enemy.fl.inFov = c.inFov;
        harvester->CheckCombatActions();
        EXPECT_EQ(FirstState(harvester->animChannels.torso.thread), c.state) << c.diff << c.inFov;
    }
    // Standing still with no turn anim in progress, it may not turn. The turn states lift this by
    // setting animTurnAngle, as checked further down.
    harvester->move.animTurnAngle = 0.0f;
    harvester->move.fl.moving = false;
    EXPECT_FALSE(harvester->CanTurnNow());
    // A turn time far ahead is pulled back to now.
    harvester->nextTurnTime = gameLocal.gameTime + 501;
    harvester->animChannels.torso.thread.Clear();
    harvester->CheckCombatActions();
    EXPECT_EQ(harvester->nextTurnTime, gameLocal.gameTime - 1);

    // Makes the grenades due, so that the turn below may launch its salvo.
    harvester->actionGrenadeAttack.timer.nextTime = 0;
    EXPECT_EQ(harvester->State_Torso_TurnLeft90(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(harvester->move.animTurnAngle, 90.0f);
    const int before = gameLocal.GetSpawnCount();
    EXPECT_EQ(harvester->State_Torso_TurnLeft90(Stage(1)), SRESULT_WAIT);
    EXPECT_EQ(gameLocal.GetSpawnCount() - before, 3) << "three canisters";
    // The salvo pushes the grenade action's own timer on by 500 to 1499, so grenades thrown in a
    // turn also delay the normal grenade attack.
    const int ahead = harvester->actionGrenadeAttack.timer.nextTime - gameLocal.gameTime;
    EXPECT_GE(ahead, 500);
    EXPECT_LE(ahead, 1499);
    // No time has passed since the salvo, so the timer is still ahead: the state goes on waiting
    // for the turn without launching again.
    EXPECT_EQ(harvester->State_Torso_TurnLeft90(Stage(1)), SRESULT_WAIT);
    EXPECT_EQ(gameLocal.GetSpawnCount() - before, 3) << "not again before the grenade time";
    // Starting to move ends the turn early. The state must then reset the turn angle, or
    // CanTurnNow would go on allowing turns, and set the pause before the next one.
    harvester->move.fl.moving = true;
    EXPECT_EQ(harvester->State_Torso_TurnLeft90(Stage(1)), SRESULT_DONE);
    EXPECT_EQ(harvester->move.animTurnAngle, 0.0f);
    EXPECT_EQ(harvester->nextTurnTime, gameLocal.gameTime + 250);
}

TEST_F(MonsterHarvesterTest, AStandingEnemyIsNeverSprayedAndRangedBurstsFollowTheShotKeys) {
    wzMonsterHarvester* harvester = Harvester({{"minShots", "2"}, {"maxShots", "4"}});
    ASSERT_NE(harvester, nullptr);
    hxAI* target = EnemyAt(harvester, hxVec3(300, 0, 0));
    wzAICombatAction unused;
    EXPECT_FALSE(harvester->CheckSprayAction(unused, -1));
    // Gives the enemy a speed without changing its place, so it still stands at its last known
    // position and passes as tracked.
    target->physics->AssignLinearVelocity(hxVec3(0, 50, 0));
    EXPECT_TRUE(harvester->CheckSprayAction(unused, -1));
    harvester->enemy.lastKnownPosition = hxVec3(300, 200, 0);
    EXPECT_FALSE(harvester->CheckSprayAction(unused, -1)) << "not tracked: 200 from where it was last seen";
    // The burst length is drawn at random on each entry to stage 0, so it is tried many times; 2
    // and 4 themselves are allowed.
    for (int i = 0; i < 40; i++) {
        EXPECT_EQ(harvester->State_Torso_RangedAttack(Stage(0)), SRESULT_STAGE(1));
        EXPECT_GE(harvester->shots, 2);
        EXPECT_LE(harvester->shots, 4);
    }
    // A fire anim ends the burst once the enemy has left the field of view.
    harvester->shots = 3;
    EXPECT_EQ(harvester->State_Torso_RangedAttack(Stage(1)), SRESULT_STAGE(2));
    EXPECT_EQ(Playing(harvester, ANIMCHANNEL_TORSO), Anim(harvester, "fire_forward"));
    harvester->enemy.fl.inFov = false;
    gameLocal.gameTime += 2000;
    EXPECT_EQ(harvester->State_Torso_RangedAttack(Stage(2)), SRESULT_DONE);
    EXPECT_EQ(harvester->shots, 2);
}

// The copy has no part_5_health key, so its 77 can only come from the save. Part 2 was hit for 120
// and must come back as 500 - 120 = 380.
TEST_F(MonsterHarvesterTest, SaveAndRestoreKeepThePartsAndRereadTheKeys) {
    wzMonsterHarvester* harvester = Harvester({{"minShots", "2"}, {"maxShots", "4"}, {"part_5_health", "77"}});
    ASSERT_NE(harvester, nullptr);
    harvester->ScaleByDamageZone(120, Joint(harvester, "leg"));
    harvester->nextTurnTime = 777;
    harvester->sprayLoops = 2;
    harvester->shots = 3;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { harvester->Save(&save); });
    wzMonsterHarvester* copy = Harvester({{"name", "copy"}, {"minShots", "2"}, {"maxShots", "4"}});
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(copy->partHealth[2], 380);
    EXPECT_EQ(copy->partHealth[5], 77);
    EXPECT_EQ(copy->nextTurnTime, 777);
    EXPECT_EQ(copy->sprayLoops, 2);
    EXPECT_EQ(copy->shots, 3);
    EXPECT_EQ(copy->minShots, 2);
    EXPECT_EQ(copy->maxShots, 4);
    // The part locations are keys and not state; the copy needs them again to match a hit to a
    // part.
    EXPECT_EQ(copy->partLocation[2], "frleg");
}

// The whips go through the save as references to the saved objects: each comes back as the
// object the restore made in its place, and a whip gone before the save as none.
TEST_F(MonsterHarvesterTest, TheWhipsAreSavedAsObjectReferences) {
    wzMonsterHarvester* harvester = Harvester({{"def_attack_whip", "harvester_rocket"}, {"joint_whip_left", "spine"},
                                               {"joint_whip_center", "head"}, {"joint_whip_right", "leg"}});
    ASSERT_NE(harvester, nullptr);
    EnemyAt(harvester, hxVec3(300, 0, 0));
    ASSERT_EQ(harvester->State_Torso_WhipAttack(Stage(0)), SRESULT_STAGE(1));
    hxEntity* live[3];
    for (int i = 0; i < 3; i++) {
        live[i] = harvester->whips[i].GetEntity();
        ASSERT_NE(live[i], nullptr) << i;
    }
    // The right whip is gone by the time of the save.
    delete live[2];
    live[2] = nullptr;
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) {
        // The left whip is listed second and the centre one first, the reverse of their order in
        // whips, so a restore that went by position instead of by reference would swap them.
        save.AddObject(live[1]);
        save.AddObject(live[0]);
        harvester->Save(&save);
    });
    wzMonsterHarvester* copy = Harvester({{"name", "copy"}});
    ASSERT_NE(copy, nullptr);
    // What the restore made in the whips' places: other entities than the live ones.
    hxEntity* madeFor1 = Spawn<hxEntity>({{"name", "made_for_1"}});
    hxEntity* madeFor0 = Spawn<hxEntity>({{"name", "made_for_0"}});
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) {
        // Objects must be listed in the same order as at the save, since a reference is a place in
        // this list.
        restore.AddObject(madeFor1);
        restore.AddObject(madeFor0);
        copy->Restore(&restore);
    }));
    EXPECT_EQ(copy->whips[0].GetEntity(), madeFor0);
    EXPECT_EQ(copy->whips[1].GetEntity(), madeFor1);
    EXPECT_EQ(copy->whips[2].GetEntity(), nullptr);
    // An index past the object list is refused.
    EXPECT_FALSE(RestoredRecord(bytes, [&](hxRestoreGame& restore) {
        restore.AddObject(madeFor1);
        copy->Restore(&restore);
    })) << "the reference to the second object needs two objects listed";
}

}  // namespace
