// The events of hxAI: switches, state, scripted actions, combat, speech, tethers, solidity,
// ragdoll and facing.
#include "matchmod/EventFamilies.h"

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
constinit const hxEventDef EV_EnableMovement(FAMILY_EVENT, "enableMovement");
constinit const hxEventDef EV_DisableMovement(FAMILY_EVENT, "disableMovement");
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
constinit const hxEventDef EV_DeferredKill(FAMILY_EVENT, "<kill>");
constinit const hxEventDef EV_Kill(FAMILY_EVENT, "kill");
constinit const hxEventDef EV_RemoveUpdateSpawner(FAMILY_EVENT, "removeUpdateSpawner");
constinit const hxEventDef EV_AllowHiddenMovement(FAMILY_EVENT, "allowHiddenMovement", "d");
constinit const hxEventDef EV_Speak(FAMILY_EVENT, "speak", "s");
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

constinit const hxEventFamily hxAIEvents("hxAI", aIEventList);
