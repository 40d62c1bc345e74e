// wzMonsterStreamProtector: its immunity to stream protectors' fire, the pain series, the action
// choice with its turns on the spot, and the plasma, lightning and blaster states.
#include "matchmod/monster/MonsterStreamProtector.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"

#include <algorithm>
#include <cmath>

// Runs a ground attacker that stands still to turn, fire and flinch. CheckCombatActions first
// looks for a large yaw error and starts a turn anim; failing that, it tries the ranged actions in
// a fixed order, which share one timer. The attack states step through start, fire and end anims,
// with attackEndTime or shots bounding the fire part. Pain is counted in ReactToPain and spent in
// CheckPainAction, so a run of small hits can cause a flinch. Death clears the channels, plays its
// anim and then hands over to the base.
const hxStateCallback wzMonsterStreamProtector::stateTable[] = {
    MONSTER_STATE(wzMonsterStreamProtector, "State_Killed", State_Killed),
    MONSTER_STATE(wzMonsterStreamProtector, "State_Dead", State_Dead),
    MONSTER_STATE(wzMonsterStreamProtector, "Torso_PlasmaAttack", State_Torso_PlasmaAttack),
    MONSTER_STATE(wzMonsterStreamProtector, "Torso_FinishPlasmaAttack", State_Torso_FinishPlasmaAttack),
    MONSTER_STATE(wzMonsterStreamProtector, "Torso_BlasterAttack", State_Torso_BlasterAttack),
    MONSTER_STATE(wzMonsterStreamProtector, "Torso_LightningAttack", State_Torso_LightningAttack),
    MONSTER_STATE(wzMonsterStreamProtector, "Torso_TurnRight90", State_Torso_TurnRight90),
    MONSTER_STATE(wzMonsterStreamProtector, "Torso_TurnLeft90", State_Torso_TurnLeft90),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterStreamProtector, wzMonsterStreamProtector::stateTable)

namespace {
// The subtraction is done in 64 bits, so a very early stored time cannot overflow it.
int64_t Since(int32_t time) { return static_cast<int64_t>(gameLocal.gameTime) - time; }
}  // namespace

void wzMonsterStreamProtector::ReadSpawnKeys() {
    const hxAnimator* animator = AnimatorOf();
    jointPlasmaMuzzle =
        animator != nullptr ? animator->FindJoint(spawnArgs.GetString("joint_plasmaMuzzle", "NM_muzzle")) : -1;
    // The default is in seconds: .15 means 150 ms between plasma shots.
    plasmaRate = Monster_SecondsKeyMs(spawnArgs, "attack_plasma_rate", ".15");
}

void wzMonsterStreamProtector::Spawn() {
    actionPlasmaAttack.Parse(spawnArgs, "action_plasmaAttack", "Torso_PlasmaAttack", AIACTION_PARSE_ATTACK);
    actionRocketAttack.Parse(spawnArgs, "action_rocketAttack", nullptr, AIACTION_PARSE_ATTACK);
    actionBlasterAttack.Parse(spawnArgs, "action_blasterAttack", nullptr, AIACTION_PARSE_ATTACK);
    actionHeavyBlasterAttack.Parse(spawnArgs, "action_heavyBlasterAttack", "Torso_BlasterAttack", AIACTION_PARSE_ATTACK);
    actionLightningAttack.Parse(spawnArgs, "action_lightningAttack", "Torso_LightningAttack", AIACTION_PARSE_ATTACK);
    actionChaingunAttack.Parse(spawnArgs, "action_chaingunAttack", "Torso_ChaingunAttack", AIACTION_PARSE_ATTACK);
    ReadSpawnKeys();
}

// Restore reads in this same order, so a field added here needs its partner at the same place
// there.
void wzMonsterStreamProtector::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(attackEndTime);
    savefile->WriteInt(nextPlasmaShotTime);
    savefile->WriteInt(shots);
    savefile->WriteInt(painCount);
    actionPlasmaAttack.Save(savefile);
    actionRocketAttack.Save(savefile);
    actionBlasterAttack.Save(savefile);
    actionHeavyBlasterAttack.Save(savefile);
    actionLightningAttack.Save(savefile);
    actionChaingunAttack.Save(savefile);
}

void wzMonsterStreamProtector::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(attackEndTime);
    savefile->ReadInt(nextPlasmaShotTime);
    savefile->ReadInt(shots);
    savefile->ReadInt(painCount);
    actionPlasmaAttack.Restore(savefile);
    actionRocketAttack.Restore(savefile);
    actionBlasterAttack.Restore(savefile);
    actionHeavyBlasterAttack.Restore(savefile);
    actionLightningAttack.Restore(savefile);
    actionChaingunAttack.Restore(savefile);
    // The muzzle joint and the plasma rate are not saved, so they are worked out again from the
    // spawn args.
    ReadSpawnKeys();
}

void wzMonsterStreamProtector::EnumDebugValues(hxDebugValueCallback callback, void* data) const {
    hxAI::EnumDebugValues(callback, data);
    Monster_ReportAction(callback, data, "hxAI", "action_plasmaAttack", actionPlasmaAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_rocketAttack", actionRocketAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_blasterAttack", actionBlasterAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_heavyBlasterAttack", actionHeavyBlasterAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_lightningAttack", actionLightningAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_chaingunAttack", actionChaingunAttack);
    callback("wzMonsterStreamProtector", "painCount", FormatTemp("%d", painCount), data);
}

// ---- Damage and pain ----------------------------------------------------------------------------------

void wzMonsterStreamProtector::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                                             const char* damageDefName, float damageScale, int location) {
    // The test is on the attacker, not the inflictor, and it covers the monster's own fire as
    // well. Returning before the base call drops the hit entirely. Damage without an attacker goes
    // through as usual.
    if (attacker != nullptr && attacker->IsType(wzMonsterStreamProtector::Type)) return;
    hxAI::ReceiveDamage(inflictor, attacker, direction, damageDefName, damageScale, location);
}

bool wzMonsterStreamProtector::ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                                           int location) {
    // A hit that comes less than PAIN_SERIES_MS after the last recorded pain extends the series; a
    // later one starts again at 1. The count stops at INT32_MAX instead of overflowing.
    if (Since(pain.lastTakenTime) < PAIN_SERIES_MS) {
        painCount = painCount < INT32_MAX ? painCount + 1 : painCount;
    } else {
        painCount = 1;
    }
    return hxAI::ReactToPain(inflictor, attacker, damage, direction, location);
}

bool wzMonsterStreamProtector::CheckPainAction() {
    if (pain.taken == 0.0f || actionTime < actionTimerPain.nextTime) return false;
    // Pain that reaches a nonzero threshold causes a flinch by itself. Anything less needs a full
    // series, which is then used up. With a threshold of 20, a value of 25 passes at once, while 5
    // passes when painCount has reached PAIN_SERIES_COUNT. With a threshold of 0, just the series
    // counts.
    if (pain.threshold == 0.0f || pain.taken < pain.threshold) {
        if (painCount < PAIN_SERIES_COUNT) return false;
        painCount = 0;
    }
    BeginActionState("Torso_Pain", 2, true);
    // The timer is restarted from actionTime, and the check at the top holds back the next flinch
    // until it has run out.
    actionTimerPain.Reset(actionTime, 0.0f, 1.0f, gameLocal.random);
    return true;
}

// ---- Turning and action choice ------------------------------------------------------------------------

bool wzMonsterStreamProtector::CanTurnNow() const {
    if (!hxAI::CanTurnNow()) return false;
    // When standing still it may turn only while an anim supplies the turn, which is why
    // CheckCombatActions starts turn anims for large errors.
    return move.animTurnAngle != 0.0f || move.fl.moving;
}

bool wzMonsterStreamProtector::CheckCombatActions() {
    // The wait time is set by TurnState when a turn completes, so two turns do not follow each
    // other without a pause.
    if (!move.fl.moving && gameLocal.gameTime > combat.turnWaitTime) {
        const float d = AI_NormalizeYaw180(move.yaw_ideal - move.yaw_current);
        const float lookYaw = lookMax[1];
        // A turn starts once the error passes three quarters of the look limit. With a limit of 80
        // that is 60: an error of 70 turns right, -70 turns left, and 50 goes on to the attacks.
        if (d > 0.75f * lookYaw) {
            BeginActionState("Torso_TurnRight90", 4, true);
            return true;
        }
        if (d < -0.75f * lookYaw) {
            BeginActionState("Torso_TurnLeft90", 4, true);
            return true;
        }
    }
    // The chaingun action is kept with the others but never tried.
    for (wzAICombatAction* action : {&actionPlasmaAttack, &actionRocketAttack, &actionLightningAttack,
                                     &actionHeavyBlasterAttack, &actionBlasterAttack}) {
        if (PerformCombatAction(*action, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) return true;
    }
    return hxAI::CheckCombatActions();
}

// ---- States -------------------------------------------------------------------------------------------

void wzMonsterStreamProtector::FirePlasmaShot() {
    LoadAttackDef("plasma", jointPlasmaMuzzle, enemy.ent.GetEntity(), hxVec3(0.0f, 0.0f, 0.0f));
    // The next time is counted from this shot, not from when it was due, so a late frame delays
    // the following shots and does not make them bunch up.
    nextPlasmaShotTime = Monster_TimeAfter(plasmaRate);
}

int wzMonsterStreamProtector::State_Torso_PlasmaAttack(const hxStateParms& parms) {
    const int32_t now = gameLocal.gameTime;
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_plasma_start", parms.blendFrames);
            // The finishing state is posted before the muzzle effect exists. It is there to stop
            // that looping effect when the attack is cut off and stage 4 does not get to do it.
            PostChannelState(ANIMCHANNEL_TORSO, "Torso_FinishPlasmaAttack", 0, 0, SFLAG_ONCLEAR);
            return SRESULT_STAGE(1);
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            attackEndTime = Monster_TimeAfter(500);
            // Setting the shot time to now lets the first shot leave as soon as stage 3 runs.
            nextPlasmaShotTime = now;
            if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_plasma_muzzle", nullptr);
                effect != nullptr && jointPlasmaMuzzle >= 0) {
                const hxVec3 none(0.0f, 0.0f, 0.0f);
                PlayEffectOnJoint(effect, jointPlasmaMuzzle, none, hxMat3::IDENTITY, true, none, false, false, 0,
                                  hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
            }
            CycleChannelAnim(ANIMCHANNEL_TORSO, "range_plasma_fire", 0);
            return SRESULT_STAGE(3);
        case 3:
            // The first 500 ms of fire ignore whether the enemy can be seen. After that a second
            // span of 1 to 5 seconds is drawn: a random value of 0.5 gives 3000 ms.
            // nextPlasmaShotTime carries over, so the firing rhythm is not broken between the
            // stages.
            if (attackEndTime < now) {
                attackEndTime = Monster_TimeAfter(std::lround((1.0 + 4.0 * gameLocal.random.RandomFloat()) * 1000.0));
                return SRESULT_STAGE(4);
            }
            if (now >= nextPlasmaShotTime) FirePlasmaShot();
            return SRESULT_WAIT;
        case 4: {
            const bool outOfView = enemy.ent.GetEntity() != nullptr && enemy.fl.visible && !enemy.fl.inFov;
            // Fire ends when the span is over, when the enemy has been out of sight for more than
            // 500 ms, or when it is visible but outside the field of view. The half second keeps a
            // brief loss of sight from ending the attack.
            if (attackEndTime < now || Since(enemy.lastVisibleTime) > 500 || outOfView) {
                // The muzzle effect loops, so it has to be stopped before the end anim plays.
                StopEffectByKey("fx_plasma_muzzle", false);
                return SRESULT_STAGE(5);
            }
            if (now >= nextPlasmaShotTime) FirePlasmaShot();
            return SRESULT_WAIT;
        }
        case 5:
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_plasma_end", parms.blendFrames);
            return SRESULT_STAGE(6);
        case 6:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterStreamProtector::State_Torso_FinishPlasmaAttack(const hxStateParms&) {
    StopEffectByKey("fx_plasma_muzzle", false);
    return SRESULT_DONE;
}

int wzMonsterStreamProtector::State_Torso_LightningAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            // The five seconds start with the start anim, so a longer start anim leaves less time
            // for firing.
            attackEndTime = Monster_TimeAfter(5000);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_attack_lightning_start", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_attack_lightning_fire", 0);
            return SRESULT_STAGE(3);
        case 3:
            // The limit is tested when a fire anim has finished, not during it, so the last one
            // can run over. If the start anim took 800 ms and a fire anim 1200, the fire anims
            // would end at 2000, 3200, 4400 and 5600, and the end anim would follow the last.
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            // At most about five seconds; early only while the enemy is visible outside the view.
            if (attackEndTime >= gameLocal.gameTime &&
                (enemy.ent.GetEntity() == nullptr || !enemy.fl.visible || enemy.fl.inFov)) {
                PlayChannelAnim(ANIMCHANNEL_TORSO, "range_attack_lightning_fire", 0);
                return SRESULT_STAGE(2);
            }
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_attack_lightning_end", 0);
            return SRESULT_STAGE(4);
        case 4:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterStreamProtector::State_Torso_BlasterAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_blaster_start", parms.blendFrames);
            // The base count is 4 to 11 for a non-negative random number and is then scaled, with
            // the fraction dropped: 7 at a scale of 1.5 gives 10. The clamp keeps a negative or
            // huge product within the range of shots.
            const double loops = static_cast<double>(gameLocal.random.RandomInt() % 8 + 4) * combat.aggressiveScale;
            shots = static_cast<int32_t>(std::clamp(std::trunc(loops), 0.0, static_cast<double>(INT32_MAX)));
            return SRESULT_STAGE(1);
        }
    }
    // Stage 0 returns above, so the shared helper handles the stages from 1 on and must agree with
    // that numbering.
    return Monster_ShotLoopStage(*this, parms.stage, shots, "range_blaster_fire", "range_blaster_end");
}

int wzMonsterStreamProtector::TurnState(const hxStateParms& parms, const char* anim) {
    const int result = Monster_TurnStage(*this, parms, anim, false);
    // The pause begins when the turn is done. A turn that is cut off before then leaves the old
    // wait time in place, so a new one may start sooner.
    if (result == SRESULT_DONE) combat.turnWaitTime = Monster_TimeAfter(TURN_PAUSE_MS);
    return result;
}

int wzMonsterStreamProtector::State_Torso_TurnRight90(const hxStateParms& parms) {
    return TurnState(parms, "turn_right_90");
}

int wzMonsterStreamProtector::State_Torso_TurnLeft90(const hxStateParms& parms) {
    return TurnState(parms, "turn_left_90");
}

int wzMonsterStreamProtector::State_Killed(const hxStateParms& parms) {
    // The channels are cleared first so that an attack or turn still in progress does not go on
    // and replace the death anim. The head channel is touched only when there is a head entity.
    ClearChannelState(ANIMCHANNEL_TORSO);
    ClearChannelState(ANIMCHANNEL_LEGS);
    if (Head() != nullptr) ClearChannelState(ANIMCHANNEL_HEAD);
    DisableAnimChannel(ANIMCHANNEL_LEGS);
    // Legs are disabled just before this, as in the attacks, and the death anim is played on the
    // torso channel, which State_Dead watches.
    PlayChannelAnim(ANIMCHANNEL_TORSO, "death", parms.blendFrames);
    QueueState("State_Dead");
    return SRESULT_DONE;
}

int wzMonsterStreamProtector::State_Dead(const hxStateParms& parms) {
    // The base's dead state is held back until the death anim has finished. Once it has, later
    // calls go straight to the base with the same parms.
    if (IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return hxAI::State_Dead(parms);
    return SRESULT_WAIT;
}
