// wzMonsterNetworkGuardian: the flying guardian. Its action choice by flight state and battle
// stage, the autopilot's take-off and landing, the script events and its states.
#include "matchmod/monster/MonsterNetworkGuardian.h"

#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"

#include <algorithm>
#include <cmath>

// Drives a monster that switches between fighting on foot and in the air, with flightState as the
// hub. CheckCombatActions reads it to choose attacks, evades or a change of flight, and script
// events can force the same changes. During a change flightState is FLIGHT_CHANGING, and the
// lift-off and fall states set the final value once their last animation ends. Actions parsed in
// Spawn mostly name torso states, which advance stage by stage by returning SRESULT values. The
// movement type, melee flag and animation prefix have to change together with flightState.
constinit const hxEventDef EV_ForceWalkMode(FAMILY_EVENT, "forceWalkMode");
constinit const hxEventDef EV_ForceLanding(FAMILY_EVENT, "forceLanding");
constinit const hxEventDef EV_ForceTakeoff(FAMILY_EVENT, "forceTakeoff");
constinit const hxEventDef EV_AllowAutopilot(FAMILY_EVENT, "allowAutopilot", "f");
constinit const hxEventDef EV_SetBattleStage(FAMILY_EVENT, "setBattleStage", "f");

namespace {
// An event added here also needs its definition above and its HX_EVENT line in the class
// declaration below.
const hxEventDef* const monsterNetworkGuardianEventList[] = {
    &EV_ForceWalkMode,
    &EV_ForceLanding,
    &EV_ForceTakeoff,
    &EV_AllowAutopilot,
    &EV_SetBattleStage,
};

// Adds in 64 bits so a late clock cannot overflow. With gameTime 2147483000 and offset 5000 the
// sum 2147488000 is held at 2147483647.
int32_t Later(int64_t offset) {
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(gameLocal.gameTime) + offset, INT32_MIN, INT32_MAX));
}
}  // namespace

constinit const hxEventFamily wzMonsterNetworkGuardianEvents("wzMonsterNetworkGuardian", monsterNetworkGuardianEventList);

// States are looked up by these strings, so each must match the text used in Spawn and in the
// state change calls; the compiler does not check them. The null pair marks the end.
const hxStateCallback wzMonsterNetworkGuardian::stateTable[] = {
    MONSTER_STATE(wzMonsterNetworkGuardian, "Wait_Flying", State_Wait_Flying),
    MONSTER_STATE(wzMonsterNetworkGuardian, "Torso_ShotgunRocket_Attack", State_Torso_ShotgunRocket_Attack),
    MONSTER_STATE(wzMonsterNetworkGuardian, "Torso_BlasterSweepGround_Attack", State_Torso_BlasterSweepGround_Attack),
    MONSTER_STATE(wzMonsterNetworkGuardian, "Torso_Blaster_Attack", State_Torso_Blaster_Attack),
    MONSTER_STATE(wzMonsterNetworkGuardian, "Torso_MIRV_Attack", State_Torso_MIRV_Attack),
    MONSTER_STATE(wzMonsterNetworkGuardian, "Torso_EvadeLeft", State_Torso_EvadeLeft),
    MONSTER_STATE(wzMonsterNetworkGuardian, "Torso_EvadeRight", State_Torso_EvadeRight),
    MONSTER_STATE(wzMonsterNetworkGuardian, "Torso_FlyingRanged_Attack", State_Torso_FlyingRanged_Attack),
    MONSTER_STATE(wzMonsterNetworkGuardian, "Torso_FlyingSweep_Attack", State_Torso_FlyingSweep_Attack),
    MONSTER_STATE(wzMonsterNetworkGuardian, "Torso_LiftOff", State_Torso_LiftOff),
    MONSTER_STATE(wzMonsterNetworkGuardian, "Torso_Fall", State_Torso_Fall),
    MONSTER_STATE(wzMonsterNetworkGuardian, "Torso_TurnRight90", State_Torso_TurnRight90),
    MONSTER_STATE(wzMonsterNetworkGuardian, "Torso_TurnLeft90", State_Torso_TurnLeft90),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_EVENTS_STATES(hxAI, wzMonsterNetworkGuardian, wzMonsterNetworkGuardian::stateTable)
HX_EVENT(EV_ForceWalkMode, wzMonsterNetworkGuardian::Event_ForceWalkMode)
HX_EVENT(EV_ForceLanding, wzMonsterNetworkGuardian::Event_ForceLanding)
HX_EVENT(EV_ForceTakeoff, wzMonsterNetworkGuardian::Event_ForceTakeoff)
HX_EVENT(EV_AllowAutopilot, wzMonsterNetworkGuardian::Event_AllowAutopilot)
HX_EVENT(EV_SetBattleStage, wzMonsterNetworkGuardian::Event_SetBattleStage)
HX_END_CLASS

void wzMonsterNetworkGuardian::Spawn() {
    painDisabled = true;
    // Flight changes stay in the hands of the script until it sends allowAutopilot.
    allowAutopilot = false;
    strafeSpeed = spawnArgs.GetFloat("strafeSpeed", "500");
    const int opts = AIACTION_PARSE_ATTACK;
    // The third argument names the stateTable entry that carries out the action.
    actionShotgunRocket.Parse(spawnArgs, "action_ShotgunRocket", "Torso_ShotgunRocket_Attack", opts);
    actionFlyingRangedAttack.Parse(spawnArgs, "action_FlyingRangedAttack", "Torso_FlyingRanged_Attack", opts);
    actionBlasterSweepAirAttack.Parse(spawnArgs, "action_blasterSweepAirAttack", "Torso_FlyingSweep_Attack", opts);
    // Melee passes nullptr where the other actions name a state.
    actionGuardianMeleeAttack.Parse(spawnArgs, "action_meleeAttack", nullptr, opts);
    actionBlasterSweepGroundAttack.Parse(spawnArgs, "action_blasterSweepGroundAttack",
                                         "Torso_BlasterSweepGround_Attack", opts);
    actionBlasterAttack.Parse(spawnArgs, "action_blasterAttack", "Torso_Blaster_Attack", opts);
    actionMIRVAttack.Parse(spawnArgs, "action_MIRVAttack", "Torso_MIRV_Attack", opts);
}

void wzMonsterNetworkGuardian::Save(hxSaveGame* savefile) const {
    // The stream has no field names, so Restore must read the same fields in the same order and
    // with the same types.
    savefile->WriteInt(shots);
    savefile->WriteInt(flightChangeTime);
    savefile->WriteInt(flightState);
    savefile->WriteInt(battleStage);
    savefile->WriteBool(allowAutopilot);
    savefile->WriteFloat(strafeSpeed);
    actionShotgunRocket.Save(savefile);
    actionFlyingRangedAttack.Save(savefile);
    actionBlasterSweepAirAttack.Save(savefile);
    actionGuardianMeleeAttack.Save(savefile);
    actionBlasterSweepGroundAttack.Save(savefile);
    actionBlasterAttack.Save(savefile);
    actionMIRVAttack.Save(savefile);
}

void wzMonsterNetworkGuardian::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(shots);
    savefile->ReadInt(flightChangeTime);
    savefile->ReadInt(flightState);
    // A flight state outside its three values reads as grounded.
    if (flightState < FLIGHT_GROUNDED || flightState > FLIGHT_FLYING) flightState = FLIGHT_GROUNDED;
    savefile->ReadInt(battleStage);
    // reportedBattleStage is not in the save. Copying the stage just read means a bad stage
    // carried by the save does not warn again after loading.
    reportedBattleStage = battleStage;
    savefile->ReadBool(allowAutopilot);
    savefile->ReadFloat(strafeSpeed);
    actionShotgunRocket.Restore(savefile);
    actionFlyingRangedAttack.Restore(savefile);
    actionBlasterSweepAirAttack.Restore(savefile);
    actionGuardianMeleeAttack.Restore(savefile);
    actionBlasterSweepGroundAttack.Restore(savefile);
    actionBlasterAttack.Restore(savefile);
    actionMIRVAttack.Restore(savefile);
}

void wzMonsterNetworkGuardian::EnumDebugValues(hxDebugValueCallback callback, void* data) const {
    hxAI::EnumDebugValues(callback, data);
    Monster_ReportAction(callback, data, "hxAI", "action_ShotgunRocket", actionShotgunRocket);
    Monster_ReportAction(callback, data, "hxAI", "action_FlyingRangedAttack", actionFlyingRangedAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_blasterSweepAirAttack", actionBlasterSweepAirAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_meleeAttack", actionGuardianMeleeAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_blasterSweepGroundAttack", actionBlasterSweepGroundAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_blasterAttack", actionBlasterAttack);
    Monster_ReportAction(callback, data, "hxAI", "action_MIRVAttack", actionMIRVAttack);
    callback("wzMonsterNetworkGuardian", "flightState", FormatTemp("%d", flightState), data);
    callback("wzMonsterNetworkGuardian", "battleStage", FormatTemp("%d", battleStage), data);
}

// ---- Flight and events --------------------------------------------------------------------------------

void wzMonsterNetworkGuardian::EnterWalkMode() {
    // Shared by both script events and the autopilot landing. It leaves flightState alone, because
    // one caller is grounded at once while the others still have to fall.
    ChangeMoveType(MOVETYPE_ANIM);
    animPrefix = "";
    // The move code hands this flag to the physics every frame, so the flag is what holds.
    move.fl.animateZ = false;
    // Undoes what Torso_LiftOff switched on, so vertical motion no longer comes from the
    // animation.
    physicsObj.AssignForceDeltaMove(false);
    physicsObj.AssignFlying(false);
    // Pairs with both take-off paths, which disable melee before leaving the ground.
    actionGuardianMeleeAttack.fl.disabled = false;
}

void wzMonsterNetworkGuardian::Event_ForceWalkMode() {
    EnterWalkMode();
    move.fl.allowDirectional = false;
    // No fall animation is played on this path, so the grounded state is set here directly instead
    // of by Torso_Fall.
    flightState = FLIGHT_GROUNDED;
}

void wzMonsterNetworkGuardian::Event_ForceLanding() {
    EnterWalkMode();
    move.fl.allowDirectional = false;
    // Holds back attacks and autopilot changes until the last stage of Torso_Fall sets
    // FLIGHT_GROUNDED.
    flightState = FLIGHT_CHANGING;
    ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Fall", 4);
    // Posted rather than changed, so it follows Torso_Fall instead of replacing it.
    PostChannelState(ANIMCHANNEL_TORSO, "Torso_FinishAction", 0, 1);
}

void wzMonsterNetworkGuardian::Event_ForceTakeoff() {
    painDisabled = true;
    actionGuardianMeleeAttack.fl.disabled = true;
    // Set before the lift-off starts; Torso_LiftOff replaces it with FLIGHT_FLYING when its
    // animation is over.
    flightState = FLIGHT_CHANGING;
    ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_LiftOff", 4);
    move.fl.allowDirectional = true;
    // Replaces the current state at once, where the autopilot queues the same wait.
    ChangeState("Wait_Flying");
}

// The event argument is a float, so zero means off and a value such as 0.5 or 1 means on.
void wzMonsterNetworkGuardian::Event_AllowAutopilot(float allow) { allowAutopilot = allow != 0.0f; }

void wzMonsterNetworkGuardian::Event_SetBattleStage(float stage) {
    // A script float: held inside int range before the truncation.
    const double clamped = std::isnan(stage) ? 0.0 : std::clamp(static_cast<double>(stage), static_cast<double>(INT32_MIN),
                                                                 static_cast<double>(INT32_MAX));
    // The cast drops the fraction, so 2.9 gives stage 2. NaN becomes 0, which is neither stage and
    // leads to the warning in CheckCombatActions. The clamp works in double because float cannot
    // hold INT32_MAX exactly.
    battleStage = static_cast<int32_t>(clamped);
}

// ---- Actions --------------------------------------------------------------------------------------------

bool wzMonsterNetworkGuardian::CheckCombatActions() {
    // Turning in place is for a monster that stands still and whose pause after the last turn is
    // over.
    if (!move.fl.moving && gameLocal.gameTime > combat.turnWaitTime) {
        // Normalizing picks the short way round: ideal 170 and current -170 differ by 340, which
        // becomes -20.
        const float d = AI_NormalizeYaw180(move.yaw_ideal - move.yaw_current);
        // The turn starts before the look limit is reached. With a yaw limit of 60 the threshold
        // is 45, so a difference of 50 turns and one of 40 does not.
        const float limit = 0.75f * lookMax[1];
        if (d > limit) {
            BeginActionState("Torso_TurnRight90", 4, true);
            return true;
        }
        if (d < -limit) {
            BeginActionState("Torso_TurnLeft90", 4, true);
            return true;
        }
    }
    // Lift-off or fall owns the torso now, and a new action would cut it short before it could set
    // the final flight state.
    if (flightState == FLIGHT_CHANGING) return false;
    // flightChangeTime starts at 0, so the first permitted take-off need not wait. Later ones wait
    // for the time set at the end of the last lift-off or fall.
    if (allowAutopilot && gameLocal.gameTime > flightChangeTime) {
        if (move.moveType == MOVETYPE_ANIM && move.fl.onGround && flightState == FLIGHT_GROUNDED) {
            // Wait_Flying keeps the main state idle until the lift-off switches the move type.
            QueueState("Wait_Flying");
            ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_LiftOff", 4);
            painDisabled = true;
            actionGuardianMeleeAttack.fl.disabled = true;
            flightState = FLIGHT_CHANGING;
            return true;
        }
        if (move.moveType == MOVETYPE_FLY) {
            // Walk mode comes first, ending flight so that the body can drop; Torso_Fall then
            // waits for onGround.
            EnterWalkMode();
            flightState = FLIGHT_CHANGING;
            ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Fall", 4);
            // The two posted states line up behind Torso_Fall: finish the action, then return to
            // idle.
            PostChannelState(ANIMCHANNEL_TORSO, "Torso_FinishAction", 0, 1);
            PostChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 4);
            return true;
        }
    }
    if (flightState == FLIGHT_GROUNDED) {
        // Melee is tried before the ranged attacks and gets no timer, so their shared rate limit
        // does not hold it back.
        if (PerformCombatAction(actionGuardianMeleeAttack, &hxAI::CheckFovAction, nullptr)) return true;
        const ActionCheck visible = &hxAI::CheckEnemyVisibleAction;
        wzAIRateTimer* timer = &actionTimerRangedAttack;
        if (battleStage == 1) {
            // The order is the priority, since || stops at the first action that starts. Stage 1
            // tries the rocket first, while stage 2 begins with the MIRV and leaves the rocket for
            // last.
            return PerformCombatAction(actionShotgunRocket, visible, timer) ||
                   PerformCombatAction(actionBlasterAttack, visible, timer) ||
                   PerformCombatAction(actionBlasterSweepGroundAttack, visible, timer);
        }
        if (battleStage == 2) {
            return PerformCombatAction(actionMIRVAttack, visible, timer) ||
                   PerformCombatAction(actionBlasterAttack, visible, timer) ||
                   PerformCombatAction(actionBlasterSweepGroundAttack, visible, timer) ||
                   PerformCombatAction(actionShotgunRocket, visible, timer);
        }
        // A bad stage from a script warns once per change instead of ending the map every check.
        if (battleStage != reportedBattleStage) {
            gameLocal.Warning("Bad battleStage '%d' set for Network Guardian.", battleStage);
            // Stage 5 warns at the first check and then stays quiet; a following stage 7 warns
            // again.
            reportedBattleStage = battleStage;
        }
        return false;
    }
    if (flightState == FLIGHT_FLYING) {
        // Evades come before attacks and use their own timer, apart from the one both air attacks
        // share.
        return PerformCombatAction(actionEvadeLeft, &hxAI::CheckEvadeLeftAction, &actionTimerEvade) ||
               PerformCombatAction(actionEvadeRight, &hxAI::CheckEvadeRightAction, &actionTimerEvade) ||
               PerformCombatAction(actionFlyingRangedAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack) ||
               PerformCombatAction(actionBlasterSweepAirAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack);
    }
    return false;
}

// ---- States -----------------------------------------------------------------------------------------

int wzMonsterNetworkGuardian::SingleAnimAttack(const hxStateParms& parms, const char* anim) {
    // Common body of the attacks that are one animation. Stage 0 starts it and asks for stage 1,
    // which is called again while it returns SRESULT_WAIT. An unknown stage falls through to
    // SRESULT_ERROR.
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, anim, parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            // The 4 lets the state end slightly before the animation does, leaving frames for the
            // blend into the next one.
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterNetworkGuardian::State_Torso_ShotgunRocket_Attack(const hxStateParms& parms) {
    return SingleAnimAttack(parms, "shotgunRocket_attack");
}
int wzMonsterNetworkGuardian::State_Torso_BlasterSweepGround_Attack(const hxStateParms& parms) {
    return SingleAnimAttack(parms, "attack_spray_grd");
}
int wzMonsterNetworkGuardian::State_Torso_FlyingSweep_Attack(const hxStateParms& parms) {
    return SingleAnimAttack(parms, "attack_spray_air");
}
int wzMonsterNetworkGuardian::State_Torso_FlyingRanged_Attack(const hxStateParms& parms) {
    return SingleAnimAttack(parms, "flyingRanged_attack");
}
int wzMonsterNetworkGuardian::State_Torso_MIRV_Attack(const hxStateParms& parms) {
    return SingleAnimAttack(parms, "attack_vert");
}

int wzMonsterNetworkGuardian::State_Torso_Blaster_Attack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            // On the ground the legs channel stays on, so leg animation can go on under the torso
            // attack.
            if (flightState != FLIGHT_GROUNDED && move.fl.moving) DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "attack_blaster_start", parms.blendFrames);
            // For a non-negative random number the base is 8 to 19 shots. A remainder of 5 gives
            // 13, and an aggressiveScale of 1.5 makes that 19.5, stored as 19.
            const double count = static_cast<double>(gameLocal.random.RandomInt() % 12 + 8) * combat.aggressiveScale;
            shots = static_cast<int32_t>(std::clamp(count, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
            return SRESULT_STAGE(1);
        }
    }
    // Stages after 0 go to the shared shot loop, which gets the shot count set above with the loop
    // and end animations.
    return Monster_ShotLoopStage(*this, parms.stage, shots, "attack_blaster_loop", "attack_blaster_end");
}

int wzMonsterNetworkGuardian::EvadeState(const hxStateParms& parms, float side, const char* anim) {
    switch (parms.stage) {
        case 0: {
            // The sideways push is added to the present velocity, so existing motion is kept. With
            // the default strafeSpeed of 500, side 1 adds 500 along viewAxis[1] and side -1 adds
            // 500 the opposite way.
            const hxVec3 velocity = physicsObj.LinearVelocityOf() + viewAxis[1] * (side * strafeSpeed);
            physicsObj.AssignUseVelocityMove(true);
            physicsObj.AssignLinearVelocity(velocity);
            PlayChannelAnim(ANIMCHANNEL_TORSO, anim, parms.blendFrames);
            return SRESULT_STAGE(1);
        }
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterNetworkGuardian::State_Torso_EvadeLeft(const hxStateParms& parms) {
    return EvadeState(parms, 1.0f, "evade_left");
}
int wzMonsterNetworkGuardian::State_Torso_EvadeRight(const hxStateParms& parms) {
    return EvadeState(parms, -1.0f, "evade_right");
}

int wzMonsterNetworkGuardian::TurnState(const hxStateParms& parms, const char* anim) {
    const int result = Monster_TurnStage(*this, parms, anim, false);
    // Spaces turns apart: one that ends at 10000 allows the next from 10001 + 250, because
    // CheckCombatActions tests for strictly later. Other results leave the time unchanged.
    if (result == SRESULT_DONE) combat.turnWaitTime = Later(250);
    return result;
}

// The right-named turn goes counter-clockwise, so it plays the left-turn anim.
int wzMonsterNetworkGuardian::State_Torso_TurnRight90(const hxStateParms& parms) { return TurnState(parms, "turn_left"); }
// Mirror case, chosen when the yaw difference is below the negative limit.
int wzMonsterNetworkGuardian::State_Torso_TurnLeft90(const hxStateParms& parms) { return TurnState(parms, "turn_right"); }

int wzMonsterNetworkGuardian::State_Torso_LiftOff(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            // The lift-off's rise comes from the anim: the body follows its vertical motion.
            move.fl.animateZ = true;
            physicsObj.AssignForceDeltaMove(true);
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "liftoff", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4)) return SRESULT_WAIT;
            // Flight starts after the lift-off animation, not with it. This change is also what
            // lets State_Wait_Flying finish.
            ChangeMoveType(MOVETYPE_FLY);
            // Stays in the air for 5 to 15 seconds before the autopilot may land: a random 12345
            // leaves 2344, so 7344 ms.
            flightChangeTime = Later(5000 + gameLocal.random.RandomInt() % 10001);
            // Set before the idle states start, so they already see the flying prefix;
            // EnterWalkMode clears it.
            animPrefix = "fly";
            ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 4);
            ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 4);
            flightState = FLIGHT_FLYING;
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

int wzMonsterNetworkGuardian::State_Torso_Fall(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "fly_descend_start", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            // Touching the ground during the start animation skips the loop and goes straight to
            // the landing in stage 3.
            if (move.fl.onGround) {
                PlayChannelAnim(ANIMCHANNEL_TORSO, "fly_descend_end", 4);
                return SRESULT_STAGE(3);
            }
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            // The loop covers a drop of unknown height; stage 2 ends it on ground contact, not on
            // time.
            PlayChannelAnim(ANIMCHANNEL_TORSO, "fly_descend_loop", 0);
            return SRESULT_STAGE(2);
        case 2:
            if (!move.fl.onGround) return SRESULT_WAIT;
            PlayChannelAnim(ANIMCHANNEL_TORSO, "fly_descend_end", 0);
            return SRESULT_STAGE(3);
        case 3:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4)) return SRESULT_WAIT;
            // Gives 10 to 25 seconds on foot before the autopilot may lift off again: a random
            // 20000 leaves 4999, so 14999 ms.
            flightChangeTime = Later(10000 + gameLocal.random.RandomInt() % 15001);
            // Set after the landing animation, so ground attacks cannot begin while it is still
            // playing.
            flightState = FLIGHT_GROUNDED;
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

int wzMonsterNetworkGuardian::State_Wait_Flying(const hxStateParms&) {
    // Tests the move type rather than flightState, so it ends at once if the monster is already
    // flying.
    return move.moveType == MOVETYPE_ANIM ? SRESULT_WAIT : SRESULT_DONE;
}
