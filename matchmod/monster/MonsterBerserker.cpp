// wzMonsterBerserker: its action order, the quick-hit pain count, the tactics that keep it in
// melee, the charge and its ground strike, and the spike ring its blast anim fires.
#include "matchmod/monster/MonsterBerserker.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"

// Drives a melee monster that can also charge, leap and fire spikes. CheckCombatActions tries its
// attacks and reactions in a fixed order, and the states in this table play the charge, the pain
// and the death. ReactToPain counts hits that follow each other quickly, and CheckPainAction
// spends that count. The ranged attack is switched off when the melee tactic is announced and
// comes back with another tactic or after a stalled melee, so AnnounceTactical, OfferRanged and
// CheckCombatActions have to agree on its flag and mask bit.
const hxStateCallback wzMonsterBerserker::stateTable[] = {
    MONSTER_STATE(wzMonsterBerserker, "State_Killed", State_Killed),
    MONSTER_STATE(wzMonsterBerserker, "Torso_ChargeAttack", State_Torso_ChargeAttack),
    MONSTER_STATE(wzMonsterBerserker, "Torso_Pain", State_Torso_Pain),
    MONSTER_STATE(wzMonsterBerserker, "Frame_ChargeGroundImpact", Frame_ChargeGroundImpact),
    MONSTER_STATE(wzMonsterBerserker, "Frame_DoBlastAttack", Frame_DoBlastAttack),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterBerserker, wzMonsterBerserker::stateTable)

void wzMonsterBerserker::Spawn() {
    actionPopupAttack.Parse(spawnArgs, "action_popupAttack", nullptr, AIACTION_PARSE_ATTACK);
    // The state name given here has to match the entry in stateTable.
    actionChargeAttack.Parse(spawnArgs, "action_chargeAttack", "Torso_ChargeAttack", AIACTION_PARSE_ATTACK);
    // Both ambient effects loop, so they run until State_Killed stops them by the same two keys.
    Monster_EffectOnJoint(*this, "fx_ambient_electricity", "r_Lowerarm_Real", true);
    Monster_EffectOnJoint(*this, "fx_ambient_electricity_mace", "chain9", true);
}

void wzMonsterBerserker::Save(hxSaveGame* savefile) const {
    // Restore reads the values back in exactly this order; a field added to one has to be added at
    // the same place in the other.
    actionPopupAttack.Save(savefile);
    actionChargeAttack.Save(savefile);
    savefile->WriteInt(painHitCount);
    savefile->WriteInt(meleeStallTime);
}

void wzMonsterBerserker::Restore(hxRestoreGame* savefile) {
    actionPopupAttack.Restore(savefile);
    actionChargeAttack.Restore(savefile);
    savefile->ReadInt(painHitCount);
    savefile->ReadInt(meleeStallTime);
}

void wzMonsterBerserker::EnumDebugValues(hxDebugValueCallback callback, void* data) const {
    hxAI::EnumDebugValues(callback, data);
    Monster_ReportAction(callback, data, "hxAI", "action_popupAttack", actionPopupAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_chargeAttack", actionChargeAttack);
}

bool wzMonsterBerserker::ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                                     int location) {
    const int64_t since = static_cast<int64_t>(gameLocal.gameTime) - QUICK_HIT_MS;
    // The window is strict: at time 10000 an earlier hit at 9501 raises the count, while one at
    // 9500 starts it again at 1. A count already at INT32_MAX also starts again rather than
    // overflowing.
    painHitCount = pain.lastTakenTime > since && painHitCount < INT32_MAX ? painHitCount + 1 : 1;
    return hxAI::ReactToPain(inflictor, attacker, damage, direction, location);
}

// OfferRanged edits the set first, so the base filter still has the last word on the ranged kind.
int wzMonsterBerserker::FilterTacticalFlags(int kinds) { return hxAI::FilterTacticalFlags(OfferRanged(kinds)); }

int wzMonsterBerserker::OfferRanged(int kinds) const {
    const int ranged = 1 << AITACTICAL_RANGED;
    // An enemy that cannot be reached on foot makes ranged available whatever the current tactic
    // or mask says, which is why this case is tested first.
    if (move.command == MOVE_TO_ENEMY && move.status == MOVE_STATUS_DEST_UNREACHABLE) {
        // The bit is set rather than merely kept, so ranged can be offered even when the incoming
        // set lacked it.
        kinds |= ranged;
    } else if (combat.tacticalCurrent == AITACTICAL_RANGED || combat.tacticalCurrent == AITACTICAL_MELEE ||
               (combat.tacticalMaskAvailable & ranged) == 0) {
        kinds &= ~ranged;
    } else {
        kinds |= ranged;
    }
    return kinds;
}

void wzMonsterBerserker::AnnounceTactical(int kind) {
    if (kind == AITACTICAL_MELEE) {
        actionRangedAttack.fl.disabled = true;
        // The mask bit is set while the attack itself is disabled, so that OfferRanged can offer
        // ranged again once the current tactic is no longer melee.
        combat.tacticalMaskAvailable |= 1 << AITACTICAL_RANGED;
    } else {
        actionRangedAttack.fl.disabled = false;
    }
}

bool wzMonsterBerserker::CheckCombatActions() {
    // The first action to start ends the search, so the order of these calls is the priority. The
    // pop-up and the charge share one timer, as the three evasive moves further down share
    // another.
    if (PerformCombatAction(actionPopupAttack, &hxAI::CheckLeapAction, &actionTimerSpecialAttack)) return true;
    // PerformCombatAction takes a pointer to a base-class member, hence the cast; it is valid
    // because the check is called on an object of this class.
    const ActionCheck charge = static_cast<ActionCheck>(&wzMonsterBerserker::CheckChargeAction);
    if (PerformCombatAction(actionChargeAttack, charge, &actionTimerSpecialAttack)) return true;
    // Pain comes after the two special attacks and before the evasions, so a special attack that
    // can start wins over a flinch.
    if (CheckPainAction()) return true;
    if (PerformCombatAction(actionEvadeLeft, &hxAI::CheckEvadeLeftAction, &actionTimerEvade)) return true;
    if (PerformCombatAction(actionEvadeRight, &hxAI::CheckEvadeRightAction, &actionTimerEvade)) return true;
    if (PerformCombatAction(actionJumpBack, &hxAI::CheckAnimMoveAction, &actionTimerEvade)) return true;
    if (PerformCombatAction(actionLeapAttack, &hxAI::CheckLeapAction, nullptr)) return true;
    if (PerformCombatAction(actionMeleeAttack, &hxAI::CheckFovAction, nullptr)) {
        // A melee attack that starts ends the stand, so the next stall is timed from its own
        // beginning.
        meleeStallTime = 0;
        return true;
    }
    // This lifts the block AnnounceTactical set for melee, and it has to come before the ranged
    // attempt below for that attempt to benefit in the same call.
    if (Monster_MeleeStalled(*this, meleeStallTime)) actionRangedAttack.fl.disabled = false;
    const ActionCheck visible = static_cast<ActionCheck>(&wzMonsterBerserker::CheckEnemyVisibleAction);
    return PerformCombatAction(actionRangedAttack, visible, &actionTimerRangedAttack);
}

bool wzMonsterBerserker::CheckPainAction() {
    if (pain.taken == 0.0f || actionTime < actionTimerPain.nextTime) return false;
    // A threshold of 0 turns the damage route off. With a threshold of 50, 60 taken goes straight
    // to the pain state and leaves the hit count alone, while 30 taken needs ten quick hits, which
    // are then used up.
    if (pain.threshold == 0.0f || pain.threshold > pain.taken) {
        if (painHitCount < QUICK_HITS_FOR_PAIN) return false;
        painHitCount = 0;
    }
    BeginActionState("Torso_Pain", 2, true);
    actionTimerPain.Reset(actionTime, 0.0f, 1.0f, gameLocal.random);
    return true;
}

bool wzMonsterBerserker::CheckEnemyVisibleAction(const wzAICombatAction&, int anim) {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || !enemy.fl.inFov || !combat.fl.seenEnemyDirectly) return false;
    // A lastVisibleTime of 0 means not seen yet. Without that test, an enemy never seen would pass
    // early in a game, while the clock is still below maxLostVisTime.
    if (enemy.lastVisibleTime == 0 || gameLocal.gameTime - enemy.lastVisibleTime >= combat.maxLostVisTime) return false;
    // An enemy now more than 128 units from its last known position is refused, since the attack
    // point is worked out from that older position.
    if ((enemyEntity->physics->OriginOf(0) - enemy.lastKnownPosition).Length() > 128.0f) return false;
    // An anim of -1 names no particular anim, so the line-of-fire test is left out.
    return anim == -1 || CanHitEnemyFromAttackPoint(anim);
}

bool wzMonsterBerserker::CheckChargeAction(const wzAICombatAction&, int anim) {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || !enemy.fl.inFov) return false;
    // Only height above the monster counts: with its origin at 100, an enemy at 124 may still be
    // charged and one at 125 may not. An enemy below passes.
    if (enemyEntity->physics->OriginOf(0).z > physicsObj.OriginOf(0).z + 24.0f) return false;
    if (!combat.fl.seenEnemyDirectly) return false;
    if (enemy.lastVisibleTime == 0 || gameLocal.gameTime - enemy.lastVisibleTime >= combat.maxLostVisTime) return false;
    if ((enemyEntity->physics->OriginOf(0) - enemy.lastKnownPosition).Length() > 128.0f) return false;
    return anim == -1 || CanHitEnemyFromOffset(anim, hxVec3(0.0f, 0.0f, 0.0f));
}

bool wzMonsterBerserker::CanHitEnemyFromAttackPoint(int anim) {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    if (enemyEntity == nullptr || enemyEntity->physics == nullptr) return false;
    const hxBounds& mine = physicsObj.WorldBoundsOf(-1);
    // The box grows by 16 units on every side. An enemy that close is tested with CanHitEnemy, as
    // the attack point could already lie beyond it.
    const hxBounds grown(mine[0] - hxVec3(16.0f, 16.0f, 16.0f), mine[1] + hxVec3(16.0f, 16.0f, 16.0f));
    if (grown.IntersectsBounds(enemyEntity->physics->WorldBoundsOf(-1))) {
        return CanHitEnemy();
    }
    const hxVec3 origin = physicsObj.OriginOf(0);
    const hxMat3& gravityAxis = physicsObj.GravityAxis();
    // The direction is taken into the gravity frame so that clearing z removes height along
    // gravity and not along the world's z. Multiplying by gravityAxis below turns it back.
    hxVec3 dir = (enemy.lastKnownPosition - origin) * gravityAxis.Transpose();
    dir.z = 0.0f;
    // An enemy straight above or below leaves no horizontal direction to normalize, so the answer
    // is no hit.
    if (dir.LengthSqr() == 0.0f) return false;
    dir.Normalize();
    // An anim outside the table gets a zero offset, and the sight line then starts at the
    // monster's own origin.
    const hxVec3 offset = anim >= 0 && anim < attackOffsets.Num() ? attackOffsets[anim].attackJoint : hxVec3(0, 0, 0);
    const hxVec3 point = origin + offset * (dir * gravityAxis).ToMat3();
    return PointVisibleFrom(point, enemyEntity->physics->OriginOf(0), false);
}

void wzMonsterBerserker::SpikeYaws(float yaw, float out[SPIKE_COUNT]) {
    // With 32 spikes the step is 11.25 degrees: a yaw of 90 gives 101.25 first and 450 last, which
    // is 90 again after a full turn. The values are not wrapped to 360.
    for (int i = 0; i < SPIKE_COUNT; i++) {
        // Each from the start yaw, not summed, so no rounding drifts over the ring.
        out[i] = yaw + SPIKE_STEP_DEGREES * static_cast<float>(i + 1);
    }
}

// ---- States --------------------------------------------------------------------------------------------

int wzMonsterBerserker::State_Killed(const hxStateParms& parms) {
    StopEffectByKey("fx_charge_up", false);
    StopEffectByKey("fx_ambient_electricity", false);
    StopEffectByKey("fx_ambient_electricity_mace", false);
    return hxAI::State_Killed(parms);
}

// Each call handles one stage: SRESULT_WAIT stays in it, SRESULT_STAGE moves on, and a stage
// number without a case answers SRESULT_ERROR.
int wzMonsterBerserker::State_Torso_ChargeAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "ground_strike", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_LEGS, 0) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            PlayChannelAnim(ANIMCHANNEL_TORSO, "ground_strike_recover", parms.blendFrames);
            return SRESULT_STAGE(3);
        case 3:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 2) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterBerserker::State_Torso_Pain(const hxStateParms& parms) {
    // Pain can break into a charge, so its charge-up effect is stopped here before the base state
    // plays.
    StopEffectByKey("fx_charge_up", false);
    return hxAI::State_Torso_Pain(parms);
}

int wzMonsterBerserker::Frame_ChargeGroundImpact(const hxStateParms&) {
    hxAnimator* animator = AnimatorOf();
    const int joint = animator != nullptr ? animator->FindJoint("R_lowerArm_Real") : -1;
    hxVec3 origin;
    hxMat3 axis;
    if (joint < 0 || !JointWorldTransform(joint, gameLocal.gameTime, origin, axis)) return 0;
    hxTrace trace;
    // The trace runs 128 units straight down from the arm joint, and the effect goes where it
    // ends. Its axis is world up, not the slope of the surface hit.
    gameLocal.TracePoint(this, trace, origin, origin - hxVec3(0.0f, 0.0f, 128.0f), 0x101, this);
    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_ground_impact", nullptr)) {
        gameLocal.PlayEffect(effect, trace.endPosition, hxVec3(0.0f, 0.0f, 1.0f).ToMat3(), false,
                             hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    return 0;
}

int wzMonsterBerserker::Frame_DoBlastAttack(const hxStateParms&) {
    const char* defName = spawnArgs.GetString("def_attack_spike", "");
    const hxDict* def = defName[0] != '\0' ? gameLocal.FindEntityDefDict(defName, false) : nullptr;
    if (def == nullptr) {
        // One monster's data must not end the match: the blast fires nothing.
        gameLocal.Warning("missing projectile on spike attack for AI entity '%s'", NameText());
        return 0;
    }
    hxAnimator* animator = AnimatorOf();
    const int joint = animator != nullptr ? animator->FindJoint("end_spike") : -1;
    hxVec3 start;
    hxMat3 axis;
    if (joint < 0 || !JointWorldTransform(joint, gameLocal.gameTime, start, axis)) return 0;
    float yaws[SPIKE_COUNT];
    SpikeYaws(move.yaw_current, yaws);
    // The spikes all leave from the same joint position, with a pitch of 0, so the ring is level
    // whatever the joint's own axis.
    for (float yaw : yaws) SpawnAttackProjectile(def, start, hxAngles(0.0f, yaw, 0.0f));
    return 0;
}
