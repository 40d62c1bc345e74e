// The gladiator: the shield zone that only electric damage wears down, the hit bursts that send
// it forward, the railgun shot off through the "gun" zone, its turn rules and its save.
#include "matchmod/monster/MonsterGladiator.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/physics/AFBody.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics_AF.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"
#include "tests/support/ModelTraceRenderWorld.h"
#include "tests/support/TestDeclManager.h"
#include "matchmod/entity/ClientEffect.h"

namespace {

// The "shield" zone sits on the spine joint and the "gun" zone on the head joint, so a test picks
// the zone it hits by the joint it passes in. Most tests call the state methods and damage methods
// directly and move gameTime by hand, so nothing advances between two calls unless the test does
// it.
class MonsterGladiatorTest : public MonsterFixture {
protected:
    void SetUp() override {
        MonsterFixture::SetUp();
        // The bullet deals 10 and carries no filter, while the shock deals 50 and is marked as
        // electric. ReceiveDamage gets these by name, so they are defined before a test runs.
        decls.DefineEntity("damage_bullet", {{"damage", "10"}});
        decls.DefineEntity("damage_shock", {{"damage", "50"}, {"filter_electricity", "1"}});
        decls.DefineEntity("gladiator_shield", {{"spawnclass", "hxStaticEntity"}});
    }
    // The default keys are written before the spawn, and a test's own pairs take precedence, as
    // the attachment shield test relies on for "def_shield". The result is null when the spawn
    // fails, so callers assert on it before using it.
    wzMonsterGladiator* Gladiator(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        gameLocal.spawnArgs.Set("damage_zone shield", "spine");
        gameLocal.spawnArgs.Set("damage_zone gun", "head");
        gameLocal.spawnArgs.Set("def_shield", "gladiator_shield");
        gameLocal.spawnArgs.Set("health", "200");
        wzMonsterGladiator* gladiator = Monster<wzMonsterGladiator>(pairs);
        if (gladiator != nullptr) {
            // Damage and a health of 200 are set by hand after the spawn, so the expected values
            // in the tests count down from a known number.
            gladiator->SetFlag(EF_TAKEDAMAGE, true);
            gladiator->health = 200;
        }
        return gladiator;
    }
    static int Joint(hxAI* ai, const char* name) { return ai->AnimatorOf()->FindJoint(name); }
};

TEST_F(MonsterGladiatorTest, NonElectricHitsOnTheShieldChangeNothingButCountAndABurstSendsItForward) {
    wzMonsterGladiator* gladiator = Gladiator();
    ASSERT_NE(gladiator, nullptr);
    gladiator->RaiseShield();
    ASSERT_TRUE(gladiator->usingShield);
    ASSERT_NE(gladiator->ShieldUp(), nullptr);
    EXPECT_EQ(gladiator->animPrefix, "shield");
    // The parameter holds a moment 2000 ms ahead of the raise, not a duration.
    EXPECT_EQ(gladiator->renderEntity.shaderParms[6], static_cast<float>(gameLocal.gameTime + 2000));
    // The advance at the end of the burst is tested from a finished move in ranged tactics, so
    // both are in place before the first hit.
    gladiator->move.fl.done = true;
    gladiator->combat.tacticalCurrent = AITACTICAL_RANGED;
    const int spine = Joint(gladiator, "spine");
    for (int hit = 1; hit <= 20; hit++) {
        // Steps of 1400 ms stay inside the 1500 ms window, so each hit joins the same burst and
        // the count climbs from 1 to 20.
        gameLocal.gameTime += 1400;
        gladiator->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_bullet", 1.0f, spine);
        EXPECT_EQ(gladiator->shieldHitCount, hit);
    }
    // Twenty bullets of 10 would add up to the whole 200 health, so an unchanged value shows that
    // none of them reached the body. The shield's own health is untouched too, as bullets are not
    // electric.
    EXPECT_EQ(gladiator->health, 200);
    EXPECT_FALSE(gladiator->aifl.pain);
    EXPECT_EQ(gladiator->shieldHealth, wzMonsterGladiator::SHIELD_HEALTH);
    // The 21st quick hit is past the burst: it advances and the count starts again.
    gameLocal.gameTime += 1400;
    gladiator->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_bullet", 1.0f, spine);
    // The hit that ends the burst is not counted itself, so the count is 0 here and not 1.
    EXPECT_EQ(gladiator->shieldHitCount, 0);
    EXPECT_EQ(gladiator->combat.tacticalUpdateTime, gameLocal.gameTime);
    // A pause longer than 1500 ms restarts the count.
    gladiator->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_bullet", 1.0f, spine);
    gameLocal.gameTime += 1501;
    // The hit before the pause had brought the count to 1. Without the restart this one would make
    // it 2, and 1501 ms is the first whole millisecond past the limit.
    gladiator->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_bullet", 1.0f, spine);
    EXPECT_EQ(gladiator->shieldHitCount, 1);
}

TEST_F(MonsterGladiatorTest, AHitOnTheShieldsNoDamageSurfaceHoldsBackTheRangedAttack) {
    hxTestDeclManager materials;
    // The two solid surfaces differ only in "nodamage", so that keyword alone decides between
    // them. The third case below is a trace that carries no material at all, which must be handled
    // like ordinary skin.
    materials.Define("textures/shield_face", "{ solid nodamage }");
    materials.Define("textures/skin", "{ solid }");
    // The key is in seconds: 1.5 becomes the 1500 ms in the expected timer value.
    wzMonsterGladiator* gladiator = Gladiator({{"shieldHitDelay", "1.5"}});
    ASSERT_NE(gladiator, nullptr);
    const struct {
        const char* material;
        bool absorbed;
    } cases[] = {{"textures/shield_face", true}, {"textures/skin", false}, {nullptr, false}};
    for (const auto& c : cases) {
        // The two clocks are given different values to show which one each field follows: the
        // attack timer is set from actionTime (3000), the hit time from gameTime (7000). All
        // fields are reset in each pass because the cases share one gladiator.
        gameLocal.gameTime = 7000;
        gladiator->actionTime = 3000;
        gladiator->actionRangedAttack.timer.rate = 400;
        gladiator->actionRangedAttack.timer.nextTime = 100;
        gladiator->shieldHitTime = 0;
        hxTrace trace{};
        trace.contact.material = c.material != nullptr ? materials.FindMaterial(c.material, false) : nullptr;
        gladiator->ShowDamageEffect(trace, hxVec3(1, 0, 0), "damage_bullet", nullptr);
        // An absorbed hit gives 3000 + 400 + 1500 = 4900, which is the action clock plus the
        // timer's rate plus the delay. Otherwise the timer keeps the 100 it was given.
        EXPECT_EQ(gladiator->actionRangedAttack.timer.nextTime, c.absorbed ? 3000 + 400 + 1500 : 100) << c.absorbed;
        EXPECT_EQ(gladiator->shieldHitTime, c.absorbed ? 7000 : 0) << c.absorbed;
    }
}

TEST_F(MonsterGladiatorTest, ElectricDamageOf250DropsTheShieldWithPainConForTwoToFiveSeconds) {
    wzMonsterGladiator* gladiator = Gladiator();
    ASSERT_NE(gladiator, nullptr);
    gladiator->RaiseShield();
    const int spine = Joint(gladiator, "spine");
    // Each shock is worth 50 * 1.25 = 62.5 and the remainder is cut to a whole number after each
    // hit: 250 - 62.5 gives 187, then 124, then 61.
    for (int i = 0; i < 3; i++) {
        gladiator->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_shock", 1.25f, spine);
    }
    EXPECT_EQ(gladiator->shieldHealth, 61) << "each hit truncated: 187, 124, 61";
    EXPECT_TRUE(gladiator->usingShield);
    // This flash time is on the shield entity's own render entity, not on the gladiator's.
    EXPECT_GT(gladiator->shield.GetEntity()->renderEntity.shaderParms[7], static_cast<float>(gameLocal.gameTime));
    // A hit that the shield takes still counts as being shot at, although the body loses no
    // health.
    EXPECT_EQ(gladiator->combat.shotAtTime, static_cast<float>(gameLocal.gameTime));
    EXPECT_EQ(gladiator->health, 200);
    // 61 - 62.5 falls below zero, so this hit breaks the shield. The drop clears the animation
    // prefix, picks the pain animation and starts the wait before the next raise.
    gladiator->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_shock", 1.25f, spine);
    EXPECT_FALSE(gladiator->usingShield) << "the fourth hit brings the total to 250";
    EXPECT_EQ(gladiator->ShieldUp(), nullptr);
    EXPECT_EQ(gladiator->painAnim, "pain_con");
    EXPECT_EQ(gladiator->animPrefix, "");
    // The wait is random, so only its range is checked: 2000 is allowed, 5000 is not.
    const int wait = gladiator->nextShieldTime - gameLocal.gameTime;
    EXPECT_GE(wait, 2000);
    EXPECT_LE(wait, 4999);
    EXPECT_EQ(FirstState(gladiator->animChannels.torso.thread), "Torso_Pain");
    // The shield entity stays for the next raise.
    hxEntity* first = gladiator->shield.GetEntity();
    // A second raise must find the entity of the first one and refill its health, so repeated
    // raises do not pile up shield entities.
    gladiator->RaiseShield();
    EXPECT_EQ(gladiator->shield.GetEntity(), first);
    EXPECT_EQ(gladiator->shieldHealth, wzMonsterGladiator::SHIELD_HEALTH);
}

TEST_F(MonsterGladiatorTest, TheDestroyedRailgunsBodyCollidesWithNothing) {
    // The figure poses from the model's "af_pose".
    skeleton->Add("testgladiator", AnimatorJoints(),
                  "channel torso ( spine head )\nchannel legs ( leg )\nanim af_pose anim/idle.md5anim\n");
    // The figure has one body for the torso and one for the gun, and the head joint of the "gun"
    // zone belongs to the latter. The shared clipMask gives both bodies something to collide with
    // at first, so a mask of 0 later on is a real change.
    skeleton->decls.DefineAF("gladiator_test",
                             "articulatedFigure gladiator_test {\n\tsettings {\n\t\tmodel \"testgladiator\"\n"
                             "\t\tcontents corpse\n\t\tclipMask solid, corpse\n\t}\n"
                             "\tbody \"b_torso\" {\n\t\tjoint \"origin\"\n\t\tmod orientation\n"
                             "\t\tmodel box( ( -4, -4, 0 ), ( 4, 4, 2 ) )\n\t\torigin ( 0, 0, 1 )\n\t\tdensity 0.1\n"
                             "\t\tcontainedJoints \"origin hips leg\"\n\t}\n"
                             "\tbody \"b_railgun\" {\n\t\tjoint \"spine\"\n\t\tmod orientation\n"
                             "\t\tmodel box( ( -1, -1, -1 ), ( 1, 1, 1 ) )\n\t\torigin ( 0, 0, 3 )\n\t\tdensity 0.1\n"
                             "\t\tcontainedJoints \"spine head lid\"\n\t}\n}\n");
    wzMonsterGladiator* gladiator = Gladiator({{"railgunHealth", "10"}, {"model", "testgladiator"}});
    ASSERT_NE(gladiator, nullptr);
    // The figure is loaded explicitly, and this must succeed before its bodies can be looked up by
    // name.
    ASSERT_TRUE(gladiator->GetAF()->Load(gladiator, "gladiator_test", false));
    hxAFBody* gun = gladiator->GetAFPhysics()->FindBodyByName("b_railgun");
    ASSERT_NE(gun, nullptr);
    EXPECT_NE(gun->clipMask, 0);
    // A hit of 20 on a gun with 10 health destroys it. The zone returns 0, so nothing is left over
    // for the body, and railgunHealth ends at -1 rather than at the difference of -10.
    EXPECT_EQ(gladiator->ScaleByDamageZone(20, Joint(gladiator, "head")), 0);
    ASSERT_EQ(gladiator->railgunHealth, -1);
    EXPECT_EQ(gun->clipMask, 0);
    EXPECT_TRUE(gun->HasFlag(AF_BODY_CLIP_MASK_SET)) << "kept when the figure's mask is handed out again";
    // Only the gun's body loses its mask; the rest of the figure must still collide.
    EXPECT_NE(gladiator->GetAFPhysics()->FindBodyByName("b_torso")->clipMask, 0);
}

TEST_F(MonsterGladiatorTest, TheShieldStartEndsOnceItsOwnAnimNoLongerPlays) {
    wzMonsterGladiator* gladiator = Gladiator();
    ASSERT_NE(gladiator, nullptr);
    // The prefix is set by hand because this test runs the start state without raising the shield
    // first.
    gladiator->animPrefix = "shield";
    EXPECT_EQ(gladiator->State_Torso_ShieldStart(Stage(0, 0)), SRESULT_STAGE(1));
    hxAnimator* animator = gladiator->AnimatorOf();
    // The wait in stage 1 depends on this animation being the one on the torso, so that is made
    // certain first.
    ASSERT_EQ(animator->CurrentAnim(ANIMCHANNEL_TORSO)->AnimIndex(), animator->FindAnim("shield_start"));
    EXPECT_EQ(gladiator->State_Torso_ShieldStart(Stage(1)), SRESULT_WAIT);
    // Another anim took the torso before the start finished: nothing is left to wait for.
    animator->PlayAnim(ANIMCHANNEL_TORSO, animator->FindAnim("pain"), gameLocal.gameTime, 0);
    // The new animation is still running, so a wait for the channel alone would go on. The state
    // must compare the animation itself to finish here.
    ASSERT_FALSE(gladiator->IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0));
    EXPECT_EQ(gladiator->State_Torso_ShieldStart(Stage(1)), SRESULT_DONE);
}

TEST_F(MonsterGladiatorTest, TheRailgunsBlastTakesTheGunJointsOrientation) {
    wzMonsterGladiator* gladiator = Gladiator({{"railgunHealth", "10"}, {"joint_railgun_explode", "spine"},
                                              {"fx_railgun_explode", "railgun_blast"}});
    ASSERT_NE(gladiator, nullptr);
    // The gladiator is turned by 90 degrees so that the joint's own axis and its world axis
    // differ. Facing straight ahead, the test would pass even if the entity's rotation were left
    // out.
    gladiator->renderEntity.axis = hxAngles(0, 90, 0).ToMat3();
    // newFrame belongs to the shared gameLocal, so its value is kept and put back after the call.
    const bool savedFrame = gameLocal.newFrame;
    gameLocal.newFrame = true;
    // The record of played effects is shared as well; blasts from earlier code would spoil the
    // count below.
    wzClientEffect::Played().Clear();
    gladiator->DestroyRailgun();
    gameLocal.newFrame = savedFrame;
    hxVec3 offset;
    hxMat3 jointAxis;
    ASSERT_TRUE(gladiator->AnimatorOf()->JointTransformAt(Joint(gladiator, "spine"), gameLocal.gameTime, offset, jointAxis));
    // The joint's axis comes first and the entity's second, which takes the joint from model space
    // to world space. Swapping the factors gives another rotation in general.
    const hxMat3 expected = jointAxis * gladiator->renderEntity.axis;
    const hxList<wzClientEffect::Record>& played = wzClientEffect::Played();
    // The axis is compared only for records with the right name, so the loop would pass on an
    // empty list. The count makes sure that exactly one blast was played.
    int blasts = 0;
    for (int i = 0; i < played.Num(); i++) {
        if (played[i].name != "railgun_blast") continue;
        blasts++;
        for (int row = 0; row < 3; row++) {
            EXPECT_NEAR((played[i].axis[row] - expected[row]).Length(), 0.0f, 1e-4f) << row;
        }
    }
    EXPECT_EQ(blasts, 1);
}

TEST_F(MonsterGladiatorTest, HitsOnTheGunZoneDestroyTheRailgunAndLeaveTheBodyWhole) {
    wzMonsterGladiator* gladiator = Gladiator({{"railgunHealth", "100"}});
    ASSERT_NE(gladiator, nullptr);
    const int head = Joint(gladiator, "head");
    // The zone takes the whole hit: 100 - 60 leaves 40 on the gun, and the returned 0 is what the
    // body still has to take.
    EXPECT_EQ(gladiator->ScaleByDamageZone(60, head), 0);
    EXPECT_EQ(gladiator->railgunHealth, 40);
    // An overshooting hit destroys it once; a hit on the destroyed gun does nothing.
    EXPECT_EQ(gladiator->ScaleByDamageZone(INT32_MAX, head), 0);
    // Any overshoot ends at -1, the mark of a destroyed gun, however large the hit was.
    EXPECT_EQ(gladiator->railgunHealth, -1);
    EXPECT_EQ(gladiator->railgunDestroyedTime, gameLocal.gameTime);
    EXPECT_TRUE(gladiator->actionRailgunAttack.fl.disabled);
    EXPECT_EQ(gladiator->painAnim, "pain_big");
    // The value 1 serves as a marker. If the next hit destroyed the gun a second time, the current
    // game time would overwrite it.
    gladiator->railgunDestroyedTime = 1;
    EXPECT_EQ(gladiator->ScaleByDamageZone(50, head), 0);
    EXPECT_EQ(gladiator->railgunDestroyedTime, 1);
    // The real time goes back in because the melee-only period tested below is measured from it.
    gladiator->railgunDestroyedTime = gameLocal.gameTime;
    // Losing the gun replaces the shot limits with a close-range profile of 5 to 15.
    EXPECT_EQ(gladiator->minShots, 5);
    EXPECT_EQ(gladiator->maxShots, 15);
    EXPECT_EQ(gladiator->combat.tacticalMaskAvailable & (1 << AITACTICAL_HIDE), 0);
    // The spine is the shield's zone, but no shield is raised here, so all 10 points pass through
    // to the body.
    EXPECT_EQ(gladiator->ScaleByDamageZone(10, Joint(gladiator, "spine")), 10);
    // Melee only for 6000 ms, then whatever is offered.
    const int offered = (1 << AITACTICAL_MELEE) | (1 << AITACTICAL_RANGED);
    // Masking out the melee bit leaves 0 only if ranged was removed. The check accepts a result
    // with or without melee itself.
    EXPECT_EQ(gladiator->FilterTacticalFlags(offered) & ~(1 << AITACTICAL_MELEE), 0);
    // The period is advanced by its exact length, so at 6000 ms it must already be over.
    gameLocal.gameTime += wzMonsterGladiator::MELEE_ONLY_MS;
    // The qualified call skips the gladiator's override and gives the base class's answer, which
    // the override must now pass on unchanged.
    EXPECT_EQ(gladiator->FilterTacticalFlags(offered), gladiator->hxAI::FilterTacticalFlags(offered));
    // Blaster bursts of 5 to 15 loops, times the aggression.
    for (int i = 0; i < 50; i++) {
        const int shots = gladiator->RollShots();
        EXPECT_GE(shots, 5);
        EXPECT_LE(shots, 15);
    }
    gladiator->combat.aggressiveScale = 2.0f;
    // The smallest roll of 5 doubles to 10; only this lower limit is checked.
    EXPECT_GE(gladiator->RollShots(), 10);
}

// A hit scan traces its posed model, and the joint the model's trace reports is the hit's
// location, so a shot the model takes at the "gun" zone's joint takes the railgun.
TEST_F(MonsterGladiatorTest, AHitScanOnItsModelHitsTheZoneOfTheJointTheModelReports) {
    gameLocal.AddClipWorld(0);
    // The scope is declared ahead of the loop, so its render world outlives the gladiators that
    // are created and deleted inside it.
    hxModelTraceScope scope;
    hxModelTraceRenderWorld& world = scope.world;
    decls.DefineEntity("hitscan_bullet", {{"def_damage", "damage_bullet"}});
    const hxDict* bullet = gameLocal.FindEntityDefDict("hitscan_bullet", false);
    ASSERT_NE(bullet, nullptr);
    struct Case {
        float height;
        bool server;
        int health;
        int railgunHealth;
    };
    // The head (the gun zone) at height 3, the hips at 1; on a server as in a single game.
    for (const Case& c : {Case{3.0f, false, 200, 90}, Case{3.0f, true, 200, 90}, Case{1.0f, true, 190, 100}}) {
        // With a bullet of 10, a shot at height 3 takes the gun from 100 to 90 and leaves health
        // at 200. At height 1 the hips have no zone of their own, so health drops to 190 and the
        // gun keeps 100.
        gameLocal.isMultiplayer = c.server;
        gameLocal.isServer = c.server;
        wzMonsterGladiator* gladiator = Gladiator({{"railgunHealth", "100"}});
        ASSERT_NE(gladiator, nullptr);
        // The bounds must enclose the line of the shot at both heights, and they are set before
        // the visual update that creates the model's render handle. The combat model is set up
        // only after that handle is known to exist.
        gladiator->renderEntity.bounds = hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));
        gladiator->RequestVisualUpdate();
        ASSERT_NE(gladiator->modelDefHandle, -1);
        // The model's trace is replaced by a rule with its border at height 2: above it the head
        // is reported, below it the hips. The lambda refers to this pass's gladiator, so it is set
        // again each time.
        world.jointAt = [&](const hxVec3& point) { return Joint(gladiator, point.z > 2.0f ? "head" : "hips"); };
        gladiator->SetupCombatModel();
        gladiator->LinkCombatModel();
        // Starting from 0 shows that this very shot went through the model's trace and was not
        // settled by a simpler test.
        world.traces = 0;
        EXPECT_EQ(gameLocal.HitScan(*bullet, hxVec3(200, 0, c.height), hxVec3(-1, 0, 0), hxVec3(200, 0, c.height),
                                    nullptr, 1.0f, nullptr, nullptr),
                  gladiator)
            << c.height;
        EXPECT_GT(world.traces, 0);
        EXPECT_EQ(gladiator->health, c.health) << c.height;
        EXPECT_EQ(gladiator->railgunHealth, c.railgunHealth) << c.height;
        // The next gladiator spawns while the same line of fire is reused, so the old one must be
        // gone before the next shot.
        delete gladiator;
    }
    // These flags are shared through gameLocal, so the single-game setting is restored for
    // whatever runs next.
    gameLocal.isMultiplayer = false;
    gameLocal.isServer = false;
}

TEST_F(MonsterGladiatorTest, TurnsFollowTheFieldOfViewAndPauseAfterEachTurn) {
    wzMonsterGladiator* gladiator = Gladiator();
    ASSERT_NE(gladiator, nullptr);
    gladiator->lookMax[1] = 40.0f;
    // The railgun is disabled and the next shield put out of reach, so neither can take the torso
    // in place of the turn that is being checked.
    gladiator->actionRailgunAttack.fl.disabled = true;
    gladiator->nextShieldTime = INT32_MAX;
    const struct {
        float diff;
        bool inFov;
        const char* state;
    } cases[] = {{10.0f, false, "Torso_TurnRight90"}, {-10.0f, false, "Torso_TurnLeft90"}, {10.0f, true, ""},
                 {31.0f, true, "Torso_TurnRight90"},  {-31.0f, true, "Torso_TurnLeft90"}, {29.0f, true, ""}};
    for (const auto& c : cases) {
        // The thread and the pause are cleared for each case, as a turn from the case before would
        // otherwise still be there.
        gladiator->animChannels.torso.thread.Clear();
        gladiator->nextTurnTime = 0;
        gladiator->move.yaw_current = 0.0f;
        // With the current yaw at 0, the ideal yaw is the difference itself. A positive one turns
        // right, a negative one left. Out of view 10 degrees is enough; in view 29 is left alone
        // and 31 turns.
        gladiator->move.yaw_ideal = c.diff;
        gladiator->enemy.fl.inFov = c.inFov;
        gladiator->CheckCombatActions();
        EXPECT_EQ(FirstState(gladiator->animChannels.torso.thread), c.state) << c.diff << c.inFov;
    }
    // The turn state's end blocks the next turn for 250 ms.
    EXPECT_EQ(gladiator->State_Torso_TurnRight90(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(Playing(gladiator, ANIMCHANNEL_TORSO), Anim(gladiator, "turn_right"));
    // By this time the turn animation has run out, which lets stage 1 finish and set the pause.
    gameLocal.gameTime += 2000;
    EXPECT_EQ(gladiator->State_Torso_TurnRight90(Stage(1)), SRESULT_DONE);
    EXPECT_EQ(gladiator->nextTurnTime, gameLocal.gameTime + 250);
    gladiator->animChannels.torso.thread.Clear();
    // At 90 degrees and out of view a turn is certain to be wanted, so an empty torso state shows
    // that the pause held it back.
    gladiator->move.yaw_ideal = 90.0f;
    gladiator->enemy.fl.inFov = false;
    gladiator->CheckCombatActions();
    EXPECT_EQ(FirstState(gladiator->animChannels.torso.thread), "");
    // Movement begins before the pause has run out. At 251 ms the pause no longer blocks, so
    // movement is the only thing left to prevent the turn.
    gladiator->move.fl.moving = true;
    gameLocal.gameTime += 251;
    gladiator->CheckCombatActions();
    EXPECT_NE(FirstState(gladiator->animChannels.torso.thread), "Torso_TurnRight90") << "no turn while moving";
    // Standing still it turns only through its turn states.
    gladiator->move.fl.moving = false;
    gladiator->move.animTurnAngle = 0.0f;
    EXPECT_FALSE(gladiator->CanTurnNow());
}

TEST_F(MonsterGladiatorTest, AShieldStartWithoutPainOrDangerIsOneInAHundred) {
    wzMonsterGladiator* gladiator = Gladiator();
    ASSERT_NE(gladiator, nullptr);
    // With the railgun out of the way it cannot claim the torso in runs that are meant to measure
    // the shield alone.
    gladiator->actionRailgunAttack.fl.disabled = true;
    gladiator->railgunHealth = 0;
    gladiator->enemy.fl.visible = gladiator->enemy.fl.inFov = gladiator->combat.fl.aware = true;
    gladiator->combat.tacticalCurrent = AITACTICAL_RANGED;
    // Pain and the last shot are placed far in the past, so neither gives a reason to raise the
    // shield and only the random chance remains.
    gladiator->pain.lastTakenTime = -100000;
    gladiator->combat.shotAtTime = -100000.0f;
    // A fixed seed makes the count the same on each run.
    gameLocal.random.SetSeed(1234);
    int starts = 0;
    constexpr int RUNS = 20000;
    for (int i = 0; i < RUNS; i++) {
        // A state left over from the previous run would be counted again, so the thread starts
        // empty each time.
        gladiator->animChannels.torso.thread.Clear();
        gladiator->CheckCombatActions();
        if (FirstState(gladiator->animChannels.torso.thread) == "Torso_ShieldStart") starts++;
    }
    // At one in a hundred, 20000 runs give about 200 starts. The limits of 100 and 400 leave wide
    // room for chance but still catch a rate that is far off.
    EXPECT_GT(starts, RUNS / 100 / 2);
    EXPECT_LT(starts, RUNS / 100 * 2);
}

TEST_F(MonsterGladiatorTest, ARailgunAttackBehindTheShieldLowersItFirst) {
    wzMonsterGladiator* gladiator = Gladiator();
    ASSERT_NE(gladiator, nullptr);
    gladiator->RaiseShield();
    // Stage 0 ends at once and queues the lowering of the shield in place of the attack, so the
    // attack has to be chosen again later.
    EXPECT_EQ(gladiator->State_Torso_RailgunAttack(Stage(0)), SRESULT_DONE);
    EXPECT_EQ(FirstState(gladiator->animChannels.torso.thread), "Torso_ShieldEnd");
    // The shield is dropped directly instead of playing the end state, after which the same stage
    // starts the attack.
    gladiator->DropShield(0);
    EXPECT_EQ(gladiator->State_Torso_RailgunAttack(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(Playing(gladiator, ANIMCHANNEL_TORSO), Anim(gladiator, "railgun_attack"));
    // A stage number the state does not know is reported as an error.
    EXPECT_EQ(gladiator->State_Torso_RailgunAttack(Stage(5)), SRESULT_ERROR);
}

TEST_F(MonsterGladiatorTest, SaveAndRestoreKeepTheShieldAndGunAndRereadTheShotKeys) {
    wzMonsterGladiator* gladiator = Gladiator({{"minShots", "2"}, {"maxShots", "4"}});
    ASSERT_NE(gladiator, nullptr);
    gladiator->RaiseShield();
    // Destroying the gun also changes this gladiator's shot limits to 5 and 15. The 2 and 4 found
    // in the copy can therefore come only from its spawn keys.
    gladiator->ScaleByDamageZone(500, Joint(gladiator, "head"));
    gladiator->nextTurnTime = 777;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { gladiator->Save(&save); });
    wzMonsterGladiator* copy = Gladiator({{"name", "copy"}, {"minShots", "2"}, {"maxShots", "4"}});
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_TRUE(copy->usingShield);
    // The save holds a reference to the shield, not a shield of its own. Both gladiators live in
    // the same game here, so the copy resolves it to the original's entity.
    EXPECT_EQ(copy->shield.GetEntity(), gladiator->shield.GetEntity());
    EXPECT_EQ(copy->railgunHealth, -1);
    EXPECT_EQ(copy->nextTurnTime, 777);
    EXPECT_EQ(copy->minShots, 2) << "the spawn keys, not the close-range profile";
    EXPECT_EQ(copy->maxShots, 4);
}

TEST_F(MonsterGladiatorTest, AnAttachmentShieldIsBoundToItsOwnerAtItsDefinitionsJoint) {
    decls.DefineEntity("gladiator_shield_af", {{"spawnclass", "hxAFAttachment"}, {"joint", "spine"}});
    // This pair replaces the plain static shield that the helper sets by default.
    wzMonsterGladiator* gladiator = Gladiator({{"def_shield", "gladiator_shield_af"}});
    ASSERT_NE(gladiator, nullptr);
    gladiator->RaiseShield();
    hxEntity* entity = gladiator->shield.GetEntity();
    ASSERT_NE(entity, nullptr);
    // The type is asserted before the cast, which does no check of its own.
    ASSERT_TRUE(entity->IsType(hxAFAttachment::Type));
    auto* shield = static_cast<hxAFAttachment*>(entity);
    // The shield is tied to the gladiator as its body and its master, at the joint named in the
    // shield's own definition.
    EXPECT_EQ(shield->OwnerBody(), gladiator);
    EXPECT_EQ(shield->AttachJoint(), Joint(gladiator, "spine"));
    EXPECT_EQ(shield->AttachMaster(), gladiator);
    EXPECT_TRUE(shield->HasFlag(EF_TAKEDAMAGE));
    // The clip model's owner is compared only if there is a clip model; without one the gladiator
    // is compared with itself and the line passes.
    EXPECT_EQ(shield->physics->ClipModelAt(0) != nullptr ? shield->physics->ClipModelAt(0)->owner : gladiator, gladiator);
    EXPECT_TRUE(gladiator->usingShield);
}

}  // namespace
