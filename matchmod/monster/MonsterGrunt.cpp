// wzMonsterGrunt: its action choice (the moving melee blow first, the gun only after a melee
// stall), the rage at low health and the leap that sets the rage off when it lands no blow.
#include "matchmod/monster/MonsterGrunt.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"

const hxStateCallback wzMonsterGrunt::stateTable[] = {
    MONSTER_STATE(wzMonsterGrunt, "Torso_Enrage", State_Torso_Enrage),
    MONSTER_STATE(wzMonsterGrunt, "Torso_Pain", State_Torso_Pain),
    MONSTER_STATE(wzMonsterGrunt, "Torso_LeapAttack", State_Torso_LeapAttack),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterGrunt, wzMonsterGrunt::stateTable)

void wzMonsterGrunt::Spawn() {
    actionMeleeMoveAttack.Parse(spawnArgs, "action_meleeMoveAttack", nullptr, AIACTION_PARSE_ATTACK);
    actionChaingunAttack.Parse(spawnArgs, "action_chaingunAttack", nullptr, AIACTION_PARSE_ATTACK);
    actionLeapAttack.Parse(spawnArgs, "action_leapAttack", "Torso_LeapAttack", AIACTION_PARSE_ATTACK);
    rageThreshold = Monster_IntKey(spawnArgs, "health_rageThreshold", "0");
    meleeStallTime = 0;
    if (Monster_IntKey(spawnArgs, "preinject", "0") != 0) Enrage();
}

void wzMonsterGrunt::Save(hxSaveGame* savefile) const {
    actionMeleeMoveAttack.Save(savefile);
    actionChaingunAttack.Save(savefile);
    savefile->WriteInt(rageThreshold);
    savefile->WriteInt(meleeStallTime);
}

void wzMonsterGrunt::Restore(hxRestoreGame* savefile) {
    actionMeleeMoveAttack.Restore(savefile);
    actionChaingunAttack.Restore(savefile);
    savefile->ReadInt(rageThreshold);
    savefile->ReadInt(meleeStallTime);
}

void wzMonsterGrunt::EnumDebugValues(hxDebugValueCallback callback, void* data) const {
    hxAI::EnumDebugValues(callback, data);
    Monster_ReportAction(callback, data, "hxAI", "action_meleeMoveAttack", actionMeleeMoveAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_chaingunAttack", actionChaingunAttack);
    callback("wzMonsterGrunt", "rageThreshold", FormatTemp("%d", rageThreshold), data);
    callback("wzMonsterGrunt", "meleeStallTime", FormatTemp("%d", meleeStallTime), data);
}

void wzMonsterGrunt::SubtractHealth(int32_t amount) {
    if (rageThreshold != 0 && health < rageThreshold) {
        // Waiting for the rage it takes a quarter; the sum is done in double so no large hit wraps.
        const double left = static_cast<double>(health) - 0.25 * static_cast<double>(amount);
        health = static_cast<int32_t>(std::clamp(left, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
        return;
    }
    hxAI::SubtractHealth(amount);
}

void wzMonsterGrunt::OnDeathCleanup() {
    AssignShaderParm(6, 0.0f);
    hxAI::OnDeathCleanup();
}

void wzMonsterGrunt::AnnounceTactical(int kind) { actionRangedAttack.fl.disabled = kind == AITACTICAL_MELEE; }

void wzMonsterGrunt::Enrage() {
    AssignShaderParm(6, 1.0f);
    actionEvadeLeft.fl.disabled = true;
    actionEvadeRight.fl.disabled = true;
    if (hxAnimator* animator = AnimatorOf()) animator->rateScale = 1.25f;
    pain.threshold = 0.0f;
    health = Monster_IntKey(spawnArgs, "health", "0");
    rageThreshold = 0;
}

bool wzMonsterGrunt::CheckCombatActions() {
    if (rageThreshold != 0 && health < rageThreshold) {
        BeginActionState("Torso_Enrage", 4, true);
        return true;
    }
    if (PerformCombatAction(actionMeleeMoveAttack, &hxAI::CheckFovAction, nullptr)) return true;
    if (CheckPainAction()) return true;
    if (PerformCombatAction(actionEvadeLeft, &hxAI::CheckEvadeLeftAction, &actionTimerEvade)) return true;
    if (PerformCombatAction(actionEvadeRight, &hxAI::CheckEvadeRightAction, &actionTimerEvade)) return true;
    if (PerformCombatAction(actionJumpBack, &hxAI::CheckAnimMoveAction, &actionTimerEvade)) return true;
    if (PerformCombatAction(actionLeapAttack, &hxAI::CheckLeapAction, nullptr)) return true;
    if (PerformCombatAction(actionMeleeAttack, &hxAI::CheckFovAction, nullptr)) {
        meleeStallTime = 0;
        return true;
    }
    if (Monster_MeleeStalled(*this, meleeStallTime)) actionRangedAttack.fl.disabled = false;
    return PerformCombatAction(actionRangedAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack);
}

// ---- States -----------------------------------------------------------------------------------------

int wzMonsterGrunt::State_Torso_Enrage(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "anger", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4)) return SRESULT_WAIT;
            Enrage();
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

int wzMonsterGrunt::State_Torso_Pain(const hxStateParms& parms) {
    // Waiting for the rage, a looping pain ends at once.
    if (pain.loopEndTime != 0 && health < rageThreshold) pain.loopEndTime = 0;
    return hxAI::State_Torso_Pain(parms);
}

int wzMonsterGrunt::State_Torso_LeapAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            lastAttackTime = 0;
            const hxAnimator* animator = AnimatorOf();
            if (animator != nullptr && animator->AnimAt(actionAnim) != nullptr) {
                PlayChannelAnim(ANIMCHANNEL_TORSO, animator->AnimFullName(actionAnim), parms.blendFrames);
            }
            return SRESULT_STAGE(1);
        }
        case 1:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames)) return SRESULT_WAIT;
            if (lastAttackTime == 0 && rageThreshold != 0) {
                PostChannelState(ANIMCHANNEL_TORSO, "Torso_Enrage", parms.blendFrames);
            }
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}
