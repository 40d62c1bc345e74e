// The events of hxAI: switches, state, scripted actions, combat, speech, tethers, solidity,
// ragdoll and facing.
#include "matchmod/EventFamilies.h"

// A definition gives the family, the script name, the argument letters and, where there is a
// result, its letter. The letters must agree with the handler: "efd" for scriptedMove matches the
// entity, float and int of Event_ScriptedMove. Being constinit, the definitions are ready before
// any dynamic initialization runs, so other static objects may refer to them.
constinit const hxEventDef EV_GetLeader(FAMILY_EVENT, "getLeader", nullptr, 'e');
constinit const hxEventDef EV_SetLeader(FAMILY_EVENT, "setLeader", "E");
constinit const hxEventDef EV_GetEnemy(FAMILY_EVENT, "getEnemy", nullptr, 'e');
constinit const hxEventDef EV_SetEnemy(FAMILY_EVENT, "setEnemy", "E");
constinit const hxEventDef EV_SetHealth(FAMILY_EVENT, "setHealth", "f");
constinit const hxEventDef EV_SetTalkState(FAMILY_EVENT, "setTalkState", "d");
constinit const hxEventDef EV_SetScript(FAMILY_EVENT, "setScript", "ss");
constinit const hxEventDef EV_SetMoveSpeed(FAMILY_EVENT, "setMoveSpeed", "d");
constinit const hxEventDef EV_SetPassivePrefix(FAMILY_EVENT, "setPassivePrefix", "s");
constinit const hxEventDef EV_EnableClip(FAMILY_EVENT, "enableClip");
constinit const hxEventDef EV_DisableClip(FAMILY_EVENT, "disableClip");
constinit const hxEventDef EV_EnableGravity(FAMILY_EVENT, "enableGravity");
constinit const hxEventDef EV_DisableGravity(FAMILY_EVENT, "disableGravity");
constinit const hxEventDef EV_EnableAFPush(FAMILY_EVENT, "enableAFPush");
constinit const hxEventDef EV_DisableAFPush(FAMILY_EVENT, "disableAFPush");
constinit const hxEventDef EV_EnableDamage(FAMILY_EVENT, "enableDamage");
constinit const hxEventDef EV_DisableDamage(FAMILY_EVENT, "disableDamage");
constinit const hxEventDef EV_EnableTarget(FAMILY_EVENT, "enableTarget");
constinit const hxEventDef EV_DisableTarget(FAMILY_EVENT, "disableTarget");
// A const object at namespace scope has internal linkage unless it is declared extern, so the
// keyword here lets other source files refer to this event.
extern constinit const hxEventDef EV_EnableMovement(FAMILY_EVENT, "enableMovement");
extern constinit const hxEventDef EV_DisableMovement(FAMILY_EVENT, "disableMovement");
constinit const hxEventDef EV_TakeDamage(FAMILY_EVENT, "takeDamage", "f");
constinit const hxEventDef EV_SetUndying(FAMILY_EVENT, "setUndying", "f");
constinit const hxEventDef EV_EnableAutoBlink(FAMILY_EVENT, "enableAutoBlink");
constinit const hxEventDef EV_DisableAutoBlink(FAMILY_EVENT, "disableAutoBlink");
constinit const hxEventDef EV_ScriptedMove(FAMILY_EVENT, "scriptedMove", "efd");
constinit const hxEventDef EV_ScriptedFace(FAMILY_EVENT, "scriptedFace", "ed");
constinit const hxEventDef EV_ScriptedAnim(FAMILY_EVENT, "scriptedAnim", "sddd");
constinit const hxEventDef EV_ScriptedPlaybackMove(FAMILY_EVENT, "scriptedPlaybackMove", "sdd");
constinit const hxEventDef EV_ScriptedPlaybackAim(FAMILY_EVENT, "scriptedPlaybackAim", "sdd");
constinit const hxEventDef EV_ScriptedAction(FAMILY_EVENT, "scriptedAction", "ed");
constinit const hxEventDef EV_ScriptedDone(FAMILY_EVENT, "scriptedDone", nullptr, 'd');
constinit const hxEventDef EV_ScriptedStop(FAMILY_EVENT, "scriptedStop");
constinit const hxEventDef EV_ScriptedJumpDown(FAMILY_EVENT, "scriptedJumpDown", "f");
constinit const hxEventDef EV_LookAt(FAMILY_EVENT, "lookAt", "E");
constinit const hxEventDef EV_Attack(FAMILY_EVENT, "attack", "ss");
constinit const hxEventDef EV_LockEnemyOrigin(FAMILY_EVENT, "lockEnemyOrigin");
constinit const hxEventDef EV_StopThinking(FAMILY_EVENT, "stopThinking");
constinit const hxEventDef EV_Jumpframe(FAMILY_EVENT, "<jumpframe>");
// Posted by Event_Kill and handled by Event_DeferredKill, which does the actual killing.
constinit const hxEventDef EV_DeferredKill(FAMILY_EVENT, "<kill>");
constinit const hxEventDef EV_Kill(FAMILY_EVENT, "kill");
constinit const hxEventDef EV_RemoveUpdateSpawner(FAMILY_EVENT, "removeUpdateSpawner");
constinit const hxEventDef EV_AllowHiddenMovement(FAMILY_EVENT, "allowHiddenMovement", "d");
extern constinit const hxEventDef EV_Speak(FAMILY_EVENT, "speak", "s");
constinit const hxEventDef EV_SpeakRandom(FAMILY_EVENT, "speakRandom", "s");
constinit const hxEventDef EV_IsSpeaking(FAMILY_EVENT, "isSpeaking", nullptr, 'f');
constinit const hxEventDef EV_IsTethered(FAMILY_EVENT, "isTethered", nullptr, 'f');
constinit const hxEventDef EV_IsWithinTether(FAMILY_EVENT, "isWithinTether", nullptr, 'f');
constinit const hxEventDef EV_LaunchMissile(FAMILY_EVENT, "launchMissile", "vv", 'e');
constinit const hxEventDef EV_AttackMelee(FAMILY_EVENT, "attackMelee", "s", 'd');
constinit const hxEventDef EV_DirectDamage(FAMILY_EVENT, "directDamage", "es");
constinit const hxEventDef EV_RadiusDamageFromJoint(FAMILY_EVENT, "radiusDamageFromJoint", "ss");
constinit const hxEventDef EV_MeleeAttackToJoint(FAMILY_EVENT, "meleeAttackToJoint", "ss", 'd');
constinit const hxEventDef EV_CanBecomeSolid(FAMILY_EVENT, "canBecomeSolid", nullptr, 'f');
constinit const hxEventDef EV_BecomeSolid(FAMILY_EVENT, "becomeSolid");
constinit const hxEventDef EV_BecomeRagdoll(FAMILY_EVENT, "becomeRagdoll", nullptr, 'd');
constinit const hxEventDef EV_BecomePassive(FAMILY_EVENT, "becomePassive", "d");
constinit const hxEventDef EV_BecomeAggressive(FAMILY_EVENT, "becomeAggressive");
constinit const hxEventDef EV_StopRagdoll(FAMILY_EVENT, "stopRagdoll");
constinit const hxEventDef EV_FaceEnemy(FAMILY_EVENT, "faceEnemy");
constinit const hxEventDef EV_FaceEntity(FAMILY_EVENT, "faceEntity", "E");
constinit const hxEventDef EV_FindEnemy(FAMILY_EVENT, "findEnemy", "f", 'e');

namespace {
// Lists the definitions above in the same order. A new event needs its definition, an entry here
// and, to be handled by hxAI, a row in the table below.
const hxEventDef* const aIEventList[] = {
    &EV_GetLeader,
    &EV_SetLeader,
    &EV_GetEnemy,
    &EV_SetEnemy,
    &EV_SetHealth,
    &EV_SetTalkState,
    &EV_SetScript,
    &EV_SetMoveSpeed,
    &EV_SetPassivePrefix,
    &EV_EnableClip,
    &EV_DisableClip,
    &EV_EnableGravity,
    &EV_DisableGravity,
    &EV_EnableAFPush,
    &EV_DisableAFPush,
    &EV_EnableDamage,
    &EV_DisableDamage,
    &EV_EnableTarget,
    &EV_DisableTarget,
    &EV_EnableMovement,
    &EV_DisableMovement,
    &EV_TakeDamage,
    &EV_SetUndying,
    &EV_EnableAutoBlink,
    &EV_DisableAutoBlink,
    &EV_ScriptedMove,
    &EV_ScriptedFace,
    &EV_ScriptedAnim,
    &EV_ScriptedPlaybackMove,
    &EV_ScriptedPlaybackAim,
    &EV_ScriptedAction,
    &EV_ScriptedDone,
    &EV_ScriptedStop,
    &EV_ScriptedJumpDown,
    &EV_LookAt,
    &EV_Attack,
    &EV_LockEnemyOrigin,
    &EV_StopThinking,
    &EV_Jumpframe,
    &EV_DeferredKill,
    &EV_Kill,
    &EV_RemoveUpdateSpawner,
    &EV_AllowHiddenMovement,
    &EV_Speak,
    &EV_SpeakRandom,
    &EV_IsSpeaking,
    &EV_IsTethered,
    &EV_IsWithinTether,
    &EV_LaunchMissile,
    &EV_AttackMelee,
    &EV_DirectDamage,
    &EV_RadiusDamageFromJoint,
    &EV_MeleeAttackToJoint,
    &EV_CanBecomeSolid,
    &EV_BecomeSolid,
    &EV_BecomeRagdoll,
    &EV_BecomePassive,
    &EV_BecomeAggressive,
    &EV_StopRagdoll,
    &EV_FaceEnemy,
    &EV_FaceEntity,
    &EV_FindEnemy,
};
}  // namespace

// Built at compile time from the array above, so the family too is ready before dynamic
// initialization.
constinit const hxEventFamily hxAIEvents("hxAI", aIEventList);

// ---- The event table -----------------------------------------------------------------------------------
// Of the table's rows, these are defined by the entity, actor, mover and moveable families.

#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Spawner.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/mover/MoverEvents.h"
#include "matchmod/script/Thread.h"

#include <algorithm>
#include <cmath>

// Binds events to the handlers below and names hxActor as the parent and aiStateTable as the state
// table. Most handlers are thin: they turn script numbers into flags, call the AI method that does
// the work and hand results back through hxThread. A handler's parameters have to match the
// letters in its event's definition.
HX_CLASS_DECLARATION_EVENTS_STATES(hxActor, hxAI, hxAI::aiStateTable)
HX_EVENT(EV_Activate, hxAI::Event_Activate)
HX_EVENT(EV_Touch, hxAI::Event_Touch)
HX_EVENT(EV_EnableClip, hxAI::Event_EnableClip)
HX_EVENT(EV_DisableClip, hxAI::Event_DisableClip)
HX_EVENT(EV_EnableGravity, hxAI::Event_EnableGravity)
HX_EVENT(EV_DisableGravity, hxAI::Event_DisableGravity)
HX_EVENT(EV_EnableAFPush, hxAI::Event_EnableAFPush)
HX_EVENT(EV_DisableAFPush, hxAI::Event_DisableAFPush)
HX_EVENT(EV_EnableDamage, hxAI::Event_EnableDamage)
HX_EVENT(EV_DisableDamage, hxAI::Event_DisableDamage)
HX_EVENT(EV_EnablePain, hxAI::Event_EnablePain)
HX_EVENT(EV_DisablePain, hxAI::Event_DisablePain)
HX_EVENT(EV_EnableTarget, hxAI::Event_EnableTarget)
HX_EVENT(EV_DisableTarget, hxAI::Event_DisableTarget)
HX_EVENT(EV_TakeDamage, hxAI::Event_TakeDamage)
HX_EVENT(EV_SetUndying, hxAI::Event_SetUndying)
HX_EVENT(EV_EnableAutoBlink, hxAI::Event_EnableAutoBlink)
HX_EVENT(EV_DisableAutoBlink, hxAI::Event_DisableAutoBlink)
HX_EVENT(EV_ScriptedMove, hxAI::Event_ScriptedMove)
HX_EVENT(EV_ScriptedFace, hxAI::Event_ScriptedFace)
HX_EVENT(EV_ScriptedAnim, hxAI::Event_ScriptedAnim)
HX_EVENT(EV_ScriptedAction, hxAI::Event_ScriptedAction)
HX_EVENT(EV_ScriptedPlaybackMove, hxAI::Event_ScriptedPlaybackMove)
HX_EVENT(EV_ScriptedPlaybackAim, hxAI::Event_ScriptedPlaybackAim)
HX_EVENT(EV_ScriptedDone, hxAI::Event_ScriptedDone)
HX_EVENT(EV_ScriptedStop, hxAI::Event_ScriptedStop)
HX_EVENT(EV_ScriptedJumpDown, hxAI::Event_ScriptedJumpDown)
HX_EVENT(EV_SetTalkState, hxAI::Event_SetTalkState)
HX_EVENT(EV_SetLeader, hxAI::Event_SetLeader)
HX_EVENT(EV_GetLeader, hxAI::Event_GetLeader)
HX_EVENT(EV_SetEnemy, hxAI::Event_SetEnemy)
HX_EVENT(EV_GetEnemy, hxAI::Event_GetEnemy)
HX_EVENT(EV_GetAngles, hxAI::Event_GetAngles)
HX_EVENT(EV_SetAngles, hxAI::Event_SetAngles)
HX_EVENT(EV_SetScript, hxAI::Event_SetScript)
HX_EVENT(EV_SetMoveSpeed, hxAI::Event_SetMoveSpeed)
HX_EVENT(EV_SetPassivePrefix, hxAI::Event_SetPassivePrefix)
HX_EVENT(EV_Attack, hxAI::Event_Attack)
HX_EVENT(EV_AttackMelee, hxAI::Event_AttackMelee)
HX_EVENT(EV_LookAt, hxAI::Event_LookAt)
HX_EVENT(EV_DirectDamage, hxAI::Event_DirectDamage)
HX_EVENT(EV_RadiusDamageFromJoint, hxAI::Event_RadiusDamageFromJoint)
HX_EVENT(EV_CanBecomeSolid, hxAI::Event_CanBecomeSolid)
HX_EVENT(EV_BecomeSolid, hxAI::Event_BecomeSolid)
HX_EVENT(EV_BecomeNonSolid, hxAI::Event_BecomeNonSolid)
HX_EVENT(EV_BecomeRagdoll, hxAI::Event_BecomeRagdoll)
HX_EVENT(EV_BecomePassive, hxAI::Event_BecomePassive)
HX_EVENT(EV_BecomeAggressive, hxAI::Event_BecomeAggressive)
HX_EVENT(EV_StopRagdoll, hxAI::Event_StopRagdoll)
HX_EVENT(EV_SetHealth, hxAI::Event_SetHealth)
HX_EVENT(EV_FaceEnemy, hxAI::Event_FaceEnemy)
HX_EVENT(EV_FaceEntity, hxAI::Event_FaceEntity)
HX_EVENT(EV_StopThinking, hxAI::Event_StopThinking)
HX_EVENT(EV_LockEnemyOrigin, hxAI::Event_LockEnemyOrigin)
HX_EVENT(EV_Jumpframe, hxAI::Event_Jumpframe)
HX_EVENT(EV_DeferredKill, hxAI::Event_DeferredKill)
HX_EVENT(EV_Kill, hxAI::Event_Kill)
HX_EVENT(EV_RemoveUpdateSpawner, hxAI::Event_RemoveUpdateSpawner)
HX_EVENT(EV_AllowHiddenMovement, hxAI::Event_AllowHiddenMovement)
HX_EVENT(EV_Speak, hxAI::Event_Speak)
HX_EVENT(EV_SpeakRandom, hxAI::Event_SpeakRandom)
HX_EVENT(EV_IsSpeaking, hxAI::Event_IsSpeaking)
HX_EVENT(EV_IsTethered, hxAI::Event_IsTethered)
HX_EVENT(EV_IsWithinTether, hxAI::Event_IsWithinTether)
HX_EVENT(EV_IsMoving, hxAI::Event_IsMoving)
HX_EVENT(EV_FindEnemy, hxAI::Event_FindEnemy)
HX_EVENT(EV_SetKey, hxAI::Event_SetKey)
HX_EVENT(EV_PostSpawn, hxAI::Event_PostSpawn)
HX_END_CLASS

namespace {

// A script float held to the int32 range before it is truncated.
int32_t TruncateToInt(float value) {
    // NaN has to be caught first: its comparisons are false, so clamp would pass it through and
    // the cast would be undefined.
    if (std::isnan(value)) return 0;
    // The limits are doubles because a float cannot hold 2147483647; it would round up to
    // 2147483648, one past the range. A value of 3e9 comes out as 2147483647, and 7.9 as 7.
    return static_cast<int32_t>(std::clamp(static_cast<double>(value), -2147483648.0, 2147483647.0));
}

}  // namespace

void hxAI::Event_Activate(hxEntity* activator) { Activate(activator); }

void hxAI::Event_Touch(hxEntity* toucher, const hxTrace*) {
    // The type check is what makes the cast valid; a touch by something other than an actor is
    // ignored.
    if (toucher != nullptr && toucher->IsType(hxActor::Type)) ConsiderEnemy(static_cast<hxActor*>(toucher));
}

void hxAI::Event_EnableClip() {
    physicsObj.AssignClipMask(0x111, -1);
    // Gravity comes back together with clipping, even if a script had switched it off separately
    // with disableGravity.
    OverrideFlag(AIFLAGOVERRIDE_NOGRAVITY, false);
}

void hxAI::Event_DisableClip() {
    physicsObj.AssignClipMask(0, -1);
    // With an empty clip mask no floor would hold the AI up, so gravity is switched off along with
    // it.
    OverrideFlag(AIFLAGOVERRIDE_NOGRAVITY, true);
}

// The override is named for the absence of gravity, so enabling gravity passes false. The pain
// pair below is inverted in the same way, whereas the damage pair is not.
void hxAI::Event_EnableGravity() { OverrideFlag(AIFLAGOVERRIDE_NOGRAVITY, false); }
void hxAI::Event_DisableGravity() { OverrideFlag(AIFLAGOVERRIDE_NOGRAVITY, true); }
void hxAI::Event_EnableAFPush() { move.fl.allowPushMovables = true; }
void hxAI::Event_DisableAFPush() { move.fl.allowPushMovables = false; }
void hxAI::Event_EnableDamage() { OverrideFlag(AIFLAGOVERRIDE_DAMAGE, true); }
void hxAI::Event_DisableDamage() { OverrideFlag(AIFLAGOVERRIDE_DAMAGE, false); }
void hxAI::Event_EnablePain() { OverrideFlag(AIFLAGOVERRIDE_DISABLEPAIN, false); }
void hxAI::Event_DisablePain() { OverrideFlag(AIFLAGOVERRIDE_DISABLEPAIN, true); }
// Clearing EF_NOTARGET makes this AI eligible again: while the flag is set, FindEnemy skips it,
// SetEnemy refuses it and ReactionTo gives no hostility towards it.
void hxAI::Event_EnableTarget() { SetFlag(EF_NOTARGET, false); }
void hxAI::Event_DisableTarget() { SetFlag(EF_NOTARGET, true); }
// Writes the entity flag directly, while enableDamage and disableDamage above go through the
// override.
void hxAI::Event_TakeDamage(float on) { SetFlag(EF_TAKEDAMAGE, on != 0.0f); }
void hxAI::Event_SetUndying(float on) { aifl.undying = on != 0.0f; }
// The flag the eyelid update reads: a pain or an eye focus that resets the blink time cannot undo it.
void hxAI::Event_EnableAutoBlink() { SetFlag(EF_ALLOW_AUTO_BLINK, true); }
void hxAI::Event_DisableAutoBlink() { SetFlag(EF_ALLOW_AUTO_BLINK, false); }

// Scripts pass numbers, so the end flag arrives as an int and any nonzero value counts as true.
void hxAI::Event_ScriptedMove(hxEntity* entity, float range, int endFlag) { ScriptedMove(entity, range, endFlag != 0); }
void hxAI::Event_ScriptedFace(hxEntity* entity, int endFlag) { ScriptedFace(entity, endFlag != 0); }
void hxAI::Event_ScriptedAnim(const char* anim, int blendFrames, int loop, int endFlag) {
    ScriptedAnim(anim, blendFrames, loop != 0, endFlag != 0);
}
void hxAI::Event_ScriptedAction(hxEntity* entity, int endFlag) { ScriptedAction(entity, endFlag != 0); }
// The flags are handed on as a plain number here, not reduced to true or false as in the handlers
// above.
void hxAI::Event_ScriptedPlaybackMove(const char* key, int flags, int frames) {
    StartScriptedPlaybackMove(key, flags, frames);
}
void hxAI::Event_ScriptedPlaybackAim(const char* key, int flags, int frames) { ScriptedPlaybackAim(key, flags, frames); }
// The answer is the inverse of the scripted flag, so an AI that was never given a scripted action
// also reports 1.
void hxAI::Event_ScriptedDone() { hxThread::ReturnInt(aifl.scripted ? 0 : 1); }
void hxAI::Event_ScriptedStop() { ScriptedStop(); }

void hxAI::Event_ScriptedJumpDown(float yaw) {
    // Without the start animation the call has no effect. The scripted flag stays as it was, so a
    // script waiting on scriptedDone is not held up by a jump that did not begin.
    if (!animator.HasAnimNamed("jumpdown_start")) return;
    aifl.scripted = true;
    // The ideal yaw is set before the state changes, so the new state finds it in place.
    move.yaw_ideal = yaw;
    ChangeState("State_ScriptedJumpDown");
}

void hxAI::Event_SetTalkState(int state) { SetTalkState(state); }
void hxAI::Event_SetLeader(hxEntity* entity) { SetLeader(entity); }
void hxAI::Event_GetLeader() { hxThread::ReturnEntity(leader.GetEntity()); }

void hxAI::Event_SetEnemy(hxEntity* entity) {
    if (entity != nullptr) {
        SetEnemy(entity);
    } else {
        // A null entity means dropping the enemy; died is false because the enemy was not killed.
        ClearEnemy(false);
    }
}

void hxAI::Event_GetEnemy() { hxThread::ReturnEntity(enemy.ent.GetEntity()); }
// Only the yaw is reported; pitch and roll read as zero.
void hxAI::Event_GetAngles() { hxThread::ReturnVector(hxVec3(0.0f, move.yaw_current, 0.0f)); }

void hxAI::Event_SetAngles(const hxVec3* angles) {
    if (angles == nullptr) return;
    // The yaw and the view axis have to change together, since getAngles reads the first while the
    // joint trace and the field of view test read the second. The pitch and roll passed in are
    // dropped, and yaw_ideal is left as it was.
    move.yaw_current = angles->y;
    viewAxis = hxAngles(0.0f, move.yaw_current, 0.0f).ToMat3();
}

void hxAI::Event_SetScript(const char* slot, const char* text) { SetScript(slot, text); }

// Speed 0 lifts both constraints, 1 forces running and 2 forces walking. Each case writes both
// flags, so a change from 1 to 2 cannot leave the two set at once. Other values change nothing.
void hxAI::Event_SetMoveSpeed(int speed) {
    switch (speed) {
        case 0:
            move.fl.forceRun = false;
            move.fl.forceWalk = false;
            break;
        case 1:
            move.fl.forceRun = true;
            move.fl.forceWalk = false;
            break;
        case 2:
            move.fl.forceRun = false;
            move.fl.forceWalk = true;
            break;
        default:
            break;
    }
}

void hxAI::Event_SetPassivePrefix(const char* prefix) { SetPassivePrefix(prefix); }

void hxAI::Event_Attack(const char* attackName, const char* jointName) {
    const int joint = animator.FindJoint(jointName != nullptr ? jointName : "");
    // The enemy is read at the moment the event runs and is null when the AI has none.
    LoadAttackDef(attackName, joint, enemy.ent.GetEntity(), hxVec3(0.0f, 0.0f, 0.0f));
}

void hxAI::Event_AttackMelee(const char* attackName) {
    // The attack is found in two steps: the AI's spawn arguments map the key to a definition name,
    // and that name gives the dictionary. An attack named "claw" is looked up under
    // "def_attack_claw".
    const hxStr key = hxStr("def_attack_") + (attackName != nullptr ? attackName : "");
    const hxDict* def = gameLocal.FindEntityDefDict(spawnArgs.GetString(key.Text(), ""), false);
    if (def == nullptr) {
        // The result is stored before the error is raised, so the script has its 0 whatever the
        // error call does next.
        hxThread::ReturnInt(0);
        gameLocal.Error("missing meleeDef '%s' for ai entity '%s'", attackName != nullptr ? attackName : "", name.Text());
        return;
    }
    hxThread::ReturnInt(MeleeAttackHit(attackName, def) ? 1 : 0);
}

void hxAI::Event_LookAt(hxEntity* entity) {
    // The handle is emptied first, so a null entity ends the looking.
    lookTarget = hxEntityHandle();
    if (entity != nullptr) lookTarget.Set(entity);
}

// The script gives the victim first and the damage definition second; DirectDamage takes them the
// other way round.
void hxAI::Event_DirectDamage(hxEntity* victim, const char* damageDefName) { DirectDamage(damageDefName, victim); }

void hxAI::Event_RadiusDamageFromJoint(const char* jointName, const char* damageDefName) {
    // The AI's own origin is the default centre. A named joint replaces it, while a null or empty
    // name keeps it. An unknown joint reports an error and does no damage.
    hxVec3 origin = physicsObj.OriginOf(0);
    if (jointName != nullptr && jointName[0] != '\0') {
        const int joint = animator.FindJoint(jointName);
        if (joint == -1) {
            gameLocal.Error("Unknown joint '%s' on %s", jointName, spawnArgs.GetString("classname", ""));
            return;
        }
        hxMat3 axis;
        JointWorldTransform(joint, gameLocal.gameTime, origin, axis);
    }
    gameLocal.RadiusDamage(origin, this, this, this, this, damageDefName != nullptr ? damageDefName : "");
}

// The return call has to match the result letter in the event's definition: canBecomeSolid is
// declared 'f' and answers with a float, becomeRagdoll is declared 'd' and answers with an int.
void hxAI::Event_CanBecomeSolid() { hxThread::ReturnFloat(CanBecomeSolid() ? 1.0f : 0.0f); }
void hxAI::Event_BecomeSolid() { BecomeSolid(); }
void hxAI::Event_BecomeNonSolid() { BecomeNonSolid(); }
void hxAI::Event_BecomeRagdoll() { hxThread::ReturnInt(StartRagdollPhysics() ? 1 : 0); }

void hxAI::Event_BecomePassive(int ignoreEnemies) { BecomePassive(ignoreEnemies); }

void hxAI::Event_BecomeAggressive() {
    // With this flag set, ReactionTo gives 0 for everyone and the enemy searches return at once,
    // so it must be cleared before the AI can take up a fight.
    combat.fl.ignoreEnemies = false;
    // Being aware also keeps the AI from wandering off at a noise, since StirAtNoise leaves an
    // aware AI alone.
    combat.fl.aware = true;
    // Discards the present tactical timing and any pending goal search, as OnEnemyChanged does, so
    // that the new attitude is not held back by an older choice.
    combat.tacticalUpdateTime = 0;
    combat.tacticalMaskUpdate = 0;
    pendingGoalSearch.reset();
}

void hxAI::Event_StopRagdoll() {
    StopRagdoll();
    // The ragdoll is stopped first; then the AI's ordinary physics object takes over again.
    InstallPhysics(&physicsObj);
}

void hxAI::Event_SetHealth(float value) {
    // The fraction is cut off before the dead test below, so 0.5 becomes 0 and marks the AI dead,
    // while 1.9 leaves it alive with 1.
    health = TruncateToInt(value);
    // Damage is switched on whatever the health given, so a script that wants the AI unhurt has to
    // call takeDamage afterwards.
    SetFlag(EF_TAKEDAMAGE, true);
    // The flag follows the new health both ways: a positive value revives a dead AI's flag.
    // OnKilled is not called here, so a script that wants a full death uses kill.
    aifl.dead = health <= 0;
}

void hxAI::Event_FaceEnemy() { FaceEnemy(); }
void hxAI::Event_FaceEntity(hxEntity* entity) { FaceEntity(entity); }

void hxAI::Event_StopThinking() {
    DisableThinking(TH_THINK);
    // The calling script thread is paused as well. There is no current thread when the event does
    // not come from a script, hence the test.
    if (hxThread* thread = hxThread::CurrentThread()) thread->Pause();
}

// From here on the enemy's recorded origin, eye and chest stay fixed, and the range is measured to
// that frozen point. SetEnemy releases the lock when it takes another enemy.
void hxAI::Event_LockEnemyOrigin() { enemy.fl.lockedOrigin = true; }
void hxAI::Event_Jumpframe() { aifl.jump = true; }

void hxAI::Event_DeferredKill() {
    // Health is zeroed before OnKilled is called, so the code it runs finds the AI without health.
    health = 0;
    hxAF* figure = GetAF();
    // Only a loaded figure that has an owner is put to rest, and physics thinking is then enabled
    // for it.
    if (figure->IsLoaded() && figure->GetOwner() != nullptr) {
        figure->PutToRest();
        EnableThinking(TH_PHYSICS);
    }
    // The AI is named as its own killer, with zero damage and no direction.
    OnKilled(this, this, 0, hxVec3(0.0f, 0.0f, 0.0f), -1);
}

// The death is posted with no delay instead of being carried out here, so it does not happen in
// the middle of the caller's own work.
void hxAI::Event_Kill() { PostEventAfterMs(&EV_DeferredKill, 0); }

void hxAI::Event_RemoveUpdateSpawner() {
    if (hxEntity* spawnerEntity = GetSpawner(); spawnerEntity != nullptr && spawnerEntity->IsType(wzSpawner::Type)) {
        // The spawner is told before the link is cleared, while it can still be reached; this
        // undoes what Activate set up.
        static_cast<wzSpawner*>(spawnerEntity)->RemoveActiveEntity(this);
        SetSpawner(nullptr);
    }
    // Removal is posted whether or not there was a spawner, and after the spawner's count no
    // longer includes this AI.
    PostEventAfterMs(&EV_Remove, 0);
}

void hxAI::Event_AllowHiddenMovement(int allow) { move.allowHiddenMovement = allow != 0; }
void hxAI::Event_Speak(const char* key) { Speak(key, false); }
void hxAI::Event_SpeakRandom(const char* key) { Speak(key, true); }
// speakTime holds the time at which speech ends, with 0 for none. With 5200 stored, the answer is
// 1 at 5000 and 0 from 5200 on.
void hxAI::Event_IsSpeaking() { hxThread::ReturnFloat(speakTime != 0 && speakTime > gameLocal.gameTime ? 1.0f : 0.0f); }
void hxAI::Event_IsTethered() { hxThread::ReturnFloat(IsTethered() ? 1.0f : 0.0f); }
void hxAI::Event_IsWithinTether() { hxThread::ReturnFloat(IsWithinTether() ? 1.0f : 0.0f); }
void hxAI::Event_IsMoving() { hxThread::ReturnInt(move.fl.moving ? 1 : 0); }
// A query that leaves the current enemy alone. The number passed in is ignored; the search
// disregards facing and falls back to the strongest threat even when it is neither near nor seen.
void hxAI::Event_FindEnemy(float) { hxThread::ReturnEntity(FindEnemy(false, true)); }

void hxAI::Event_SetKey(const char* key, const char* value) {
    if (key == nullptr) return;
    // The key is stored before ApplySpawnFlag is called, so that the flag can be worked out from
    // the new value. A null value is stored as an empty string.
    spawnArgs.Set(key, value != nullptr ? value : "");
    ApplySpawnFlag(key);
}

// A multiplayer map's populate posts "<postspawn>" to every map entity after the AI's own Spawn
// posted it: the health is scaled once, so a second one still pending goes unhandled.
void hxAI::Event_PostSpawn() {
    CancelEvents(&EV_PostSpawn);
    OnPostSpawn();
}

// Scales the health already set, so a second run would scale it again; Event_PostSpawn guards
// against that.
void hxAI::OnPostSpawn() {
    int skill = g_skill.IntegerValue();
    if (team != 0) {
        static constexpr float FACTORS[4] = {-0.3f, 0.0f, 0.4f, 0.8f};
        skill = std::clamp(skill, 0, 3);
        // For teams other than 0, a health of 100 becomes 70, 100, 140 or 180 at skill 0 to 3. The
        // clamp keeps the index inside the four factors.
        const float scaled = static_cast<float>(health) + static_cast<float>(health) * FACTORS[skill];
        health = TruncateToInt(scaled);
    } else if (skill == 0 || skill == 2) {
        // Team 0 is scaled by its own steps: 100 becomes 120 at skill 0 or 2 and 140 at skill 3.
        // Skill 1 leaves it at 100, as does a value outside 0 to 3, which is not clamped on this
        // path.
        health = TruncateToInt(static_cast<float>(health) * 1.2f);
    } else if (skill == 3) {
        health = TruncateToInt(static_cast<float>(health) * 1.4f);
    }
}
