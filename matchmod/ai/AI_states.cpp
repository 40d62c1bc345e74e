// hxAI's state table. Every per-kind state is named from the start; until the channel, combat,
// wake-up and death states land these are least forms: the wake-up starts combat, combat finds an
// enemy, faces it and tries its actions, and an action plays its anim on the torso and finishes.
#include "matchmod/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/Animator.h"

namespace {


#define AI_STATE(name, function) {name, static_cast<hxStateFunc>(&hxAI::function)}

}  // namespace

const hxStateCallback hxAI::aiStateTable[] = {
    AI_STATE("Wait_Activated", State_Wait_Activated),
    AI_STATE("Wait_Action", State_Wait_Action),
    AI_STATE("Wait_ActionNoPain", State_Wait_ActionNoPain),
    AI_STATE("Wait_ScriptedDone", State_Finish),
    AI_STATE("State_WakeUp", State_WakeUp),
    AI_STATE("State_TriggerAnim", State_Finish),
    AI_STATE("State_Combat", State_Combat),
    AI_STATE("State_CombatCover", State_Combat),
    AI_STATE("State_CombatMelee", State_Combat),
    AI_STATE("State_CombatRanged", State_Combat),
    AI_STATE("State_CombatTurret", State_Combat),
    AI_STATE("State_CombatHide", State_CombatHide),
    AI_STATE("State_MoveTether", State_Combat),
    AI_STATE("State_MoveFollow", State_Combat),
    AI_STATE("State_MovePlayerPush", State_Combat),
    AI_STATE("State_Wander", State_Combat),
    AI_STATE("State_Passive", State_Passive),
    AI_STATE("State_Medic", State_Finish),
    AI_STATE("State_ScriptedMove", State_Finish),
    AI_STATE("State_ScriptedFace", State_Finish),
    AI_STATE("State_ScriptedStop", State_Finish),
    AI_STATE("State_ScriptedJumpDown", State_Finish),
    AI_STATE("State_ScriptedPlaybackMove", State_Finish),
    AI_STATE("State_ScriptedPlaybackAim", State_Finish),
    AI_STATE("State_Killed", State_Killed),
    AI_STATE("State_Dead", State_Killed),
    AI_STATE("State_Burn", State_Killed),
    AI_STATE("State_LightningDeath", State_Killed),
    AI_STATE("State_Remove", State_Remove),
    AI_STATE("Torso_Action", State_Torso_Action),
    AI_STATE("Torso_Pain", State_Torso_Action),
    AI_STATE("Torso_Sight", State_Finish),
    AI_STATE("Torso_ScriptedAnim", State_Torso_Action),
    AI_STATE("Torso_CustomCycle", State_Finish),
    AI_STATE("Torso_FinishAction", State_Torso_FinishAction),
    AI_STATE("Torso_Idle", State_Torso_Idle),
    AI_STATE("Torso_PassiveIdle", State_Torso_Idle),
    AI_STATE("Torso_PassiveFidget", State_Finish),
    AI_STATE("Legs_Idle", State_Legs_Idle),
    AI_STATE("Legs_Move", State_Legs_Idle),
    AI_STATE("Legs_MoveThink", State_Legs_Idle),
    AI_STATE("Legs_TurnLeft", State_Legs_Idle),
    AI_STATE("Legs_TurnRight", State_Legs_Idle),
    AI_STATE("Legs_ChangeDirection", State_Legs_Idle),
    AI_STATE("Head_Idle", State_Head_Idle),
    {nullptr, nullptr},
};

int hxAI::State_Finish(const hxStateParms&) { return SRESULT_DONE; }

int hxAI::State_Wait_Activated(const hxStateParms&) {
    if (!aifl.activated) return SRESULT_WAIT;
    Reveal();
    BecomeSolid();
    return SRESULT_DONE;
}

int hxAI::State_Wait_ActionNoPain(const hxStateParms&) { return aifl.action ? SRESULT_WAIT : SRESULT_DONE; }

int hxAI::State_Wait_Action(const hxStateParms&) {
    if (!aifl.action) return SRESULT_DONE;
    if (!aifl.dead && CheckPainAction()) {
        actionTime = actionSkipTime;
        return SRESULT_DONE;
    }
    return SRESULT_WAIT;
}

int hxAI::State_WakeUp(const hxStateParms&) {
    aifl.initialized = true;
    aiRegistry.AddToTeam(this);
    SetFlag(EF_TAKEDAMAGE, !spawnArgs.GetBool("noDamage", "0"));
    ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 0);
    ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 0);
    ChangeChannelState(ANIMCHANNEL_HEAD, "Head_Idle", 0);
    ExecScriptFunc(AISCRIPT_INIT);
    OnWakeUp();
    aifl.resumeTactical = false;
    QueueState(combat.tacticalCurrent == AITACTICAL_PASSIVE ? "State_Passive" : "State_Combat");
    return SRESULT_DONE;
}

int hxAI::State_Combat(const hxStateParms&) {
    if (aifl.dead) return SRESULT_DONE;
    LookForEnemy(false, false);
    if (enemy.ent.GetEntity() != nullptr) {
        move.command = move.command == MOVE_NONE ? MOVE_FACE_ENEMY : move.command;
        if (move.command == MOVE_FACE_ENEMY) FacePoint(enemy.lastKnownPosition);
        TryCombatActions();
    }
    return SRESULT_WAIT;
}

int hxAI::State_CombatHide(const hxStateParms& parms) { return State_Combat(parms); }

int hxAI::State_Passive(const hxStateParms&) {
    if (enemy.ent.GetEntity() != nullptr) {
        QueueState("State_Combat");
        return SRESULT_DONE;
    }
    return SRESULT_WAIT;
}

int hxAI::State_Killed(const hxStateParms&) { return SRESULT_WAIT; }

int hxAI::State_Remove(const hxStateParms&) {
    PostEventAfterMs(&EV_Remove, 0);
    return SRESULT_DONE;
}

int hxAI::State_Torso_Action(const hxStateParms& parms) {
    hxChannelAnimState& torso = GetAnimState(ANIMCHANNEL_TORSO);
    if (parms.stage == 0) {
        if (actionAnim <= 0) return SRESULT_DONE;
        torso.PlayAnim(actionAnim);
        return SRESULT_STAGE(1);
    }
    return torso.AnimDone(parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
}

int hxAI::State_Torso_FinishAction(const hxStateParms&) {
    aifl.action = false;
    move.fl.animMove = false;
    for (int index : {AIFLAGOVERRIDE_DISABLEPAIN, AIFLAGOVERRIDE_DAMAGE, AIFLAGOVERRIDE_NOTURN, AIFLAGOVERRIDE_NOGRAVITY}) {
        RestoreOverriddenFlag(index);
    }
    OnActionFinished();
    return SRESULT_DONE;
}

int hxAI::State_Torso_Idle(const hxStateParms& parms) {
    SetBlendAndPlayIdle(ANIMCHANNEL_TORSO, IdleAnimName(), parms.blendFrames);
    return SRESULT_DONE;
}

int hxAI::State_Legs_Idle(const hxStateParms& parms) {
    SetBlendAndPlayIdle(ANIMCHANNEL_LEGS, IdleAnimName(), parms.blendFrames);
    return SRESULT_DONE;
}

int hxAI::State_Head_Idle(const hxStateParms& parms) {
    SetBlendAndPlayIdle(ANIMCHANNEL_HEAD, IdleAnimName(), parms.blendFrames);
    return SRESULT_DONE;
}
