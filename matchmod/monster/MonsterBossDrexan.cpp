// wzMonsterBossDrexan: the final boss's data and script events, its action choice in free and
// pattern mode, its turns and scripted facing, the corner teleport, and its phases: the first
// death, the separation from its legs, the rise into flight and the final death.
#include "matchmod/monster/MonsterBossDrexan.h"

#include "baselib/containers/Dict.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/script/Thread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The format string of each definition has to agree with its handler's parameters: "s" arrives as
// a C string, "v" as a vector pointer, "e" as an entity, "d" as an int and "f" as a float. The
// separate 'f' on setNextAction is a return type, so its handler answers through
// hxThread::ReturnFloat.
constinit const hxEventDef EV_AllowMoreSpawns(FAMILY_EVENT, "allowMoreSpawns");
constinit const hxEventDef EV_SetNextAction(FAMILY_EVENT, "setNextAction", "s", 'f');
constinit const hxEventDef EV_EnablePatternMode(FAMILY_EVENT, "enablePatternMode");
constinit const hxEventDef EV_DisablePatternMode(FAMILY_EVENT, "disablePatternMode");
constinit const hxEventDef EV_StompAttack(FAMILY_EVENT, "stompAttack", "v");
constinit const hxEventDef EV_Separate(FAMILY_EVENT, "separate");
constinit const hxEventDef EV_FlyingRotate(FAMILY_EVENT, "flyingRotate", "v");
constinit const hxEventDef EV_ScriptedFace(FAMILY_EVENT, "scriptedFace", "ed");
constinit const hxEventDef EV_ToggleCornerState(FAMILY_EVENT, "toggleCornerState", "f");

namespace {
const hxEventDef* const monsterBossDrexanEventList[] = {
    &EV_AllowMoreSpawns,
    &EV_SetNextAction,
    &EV_EnablePatternMode,
    &EV_DisablePatternMode,
    &EV_StompAttack,
    &EV_Separate,
    &EV_FlyingRotate,
    &EV_ScriptedFace,
    &EV_ToggleCornerState,
};

// The script's action names; the melee action (1) cannot be ordered.
const struct {
    // The text is compared exactly, case included, so renaming a row breaks the map scripts that
    // order it. The -1 of "actionEndPattern" is the same value as having no order.
    const char* name;
    int32_t action;
} patternActionNames[] = {
    {"actionCannon", wzMonsterBossDrexan::ACTION_CANNON},
    {"actionCannonSweep", wzMonsterBossDrexan::ACTION_CANNON_SWEEP},
    {"actionDMG", wzMonsterBossDrexan::ACTION_DMG},
    {"actionDMGrenades", wzMonsterBossDrexan::ACTION_GRENADE},
    {"actionLightningSweep1", wzMonsterBossDrexan::ACTION_LIGHTNING1},
    {"actionLightningSweep2", wzMonsterBossDrexan::ACTION_LIGHTNING2},
    {"actionStomp", wzMonsterBossDrexan::ACTION_STOMP},
    {"actionHeal", wzMonsterBossDrexan::ACTION_HEAL},
    {"actionCharge", wzMonsterBossDrexan::ACTION_CHARGE},
    {"actionKillPlayer", wzMonsterBossDrexan::ACTION_KILL_PLAYER},
    {"actionEndPattern", -1},
};

// The sum is made in 64 bits and then clamped, so a late game time cannot wrap to a negative one:
// 2147483600 + 250 gives 2147483647. In the ordinary case 10000 + 250 gives 10250.
int32_t Later(int64_t ms) {
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(gameLocal.gameTime) + ms, INT32_MIN, INT32_MAX));
}

// Gives null both when the handle no longer resolves and when it resolves to a client entity that
// is not an effect, so callers must test the result before using it.
wzClientEffect* EffectOf(const hxEntityHandle& handle) {
    wzClientEntity* client = gameLocal.ClientEntityFromHandle(handle);
    return client != nullptr && client->IsType(wzClientEffect::Type) ? static_cast<wzClientEffect*>(client) : nullptr;
}
}  // namespace

constinit const hxEventFamily wzMonsterBossDrexanEvents("wzMonsterBossDrexan", monsterBossDrexanEventList);

// One flag for the class, not one per monster: two bosses on a map would share it.
bool wzMonsterBossDrexan::cannonVolleyFast = false;

// ChangeState, PostChannelState and the action definitions refer to states by these strings, so a
// row's name must match its uses exactly. The row of nulls ends the table and has to stay last.
// Torso_Idle, Torso_FinishAction and State_Combat are used below but have no row here.
const hxStateCallback wzMonsterBossDrexan::stateTable[] = {
    MONSTER_STATE(wzMonsterBossDrexan, "Torso_DMGAttack", State_Torso_DMGAttack),
    MONSTER_STATE(wzMonsterBossDrexan, "Torso_MeleeAttack", State_Torso_MeleeAttack),
    MONSTER_STATE(wzMonsterBossDrexan, "Torso_CannonAttack", State_Torso_CannonAttack),
    MONSTER_STATE(wzMonsterBossDrexan, "Torso_GrenadeAttack", State_Torso_GrenadeAttack),
    MONSTER_STATE(wzMonsterBossDrexan, "Torso_CannonSweepAttack", State_Torso_CannonSweepAttack),
    MONSTER_STATE(wzMonsterBossDrexan, "Torso_Lightning1Attack", State_Torso_Lightning1Attack),
    MONSTER_STATE(wzMonsterBossDrexan, "Torso_Lightning2Attack", State_Torso_Lightning2Attack),
    MONSTER_STATE(wzMonsterBossDrexan, "Torso_StompAttack", State_Torso_StompAttack),
    MONSTER_STATE(wzMonsterBossDrexan, "Torso_Recharge", State_Torso_Recharge),
    MONSTER_STATE(wzMonsterBossDrexan, "Torso_Charge", State_Torso_Charge),
    MONSTER_STATE(wzMonsterBossDrexan, "Torso_KillPlayer", State_Torso_KillPlayer),
    MONSTER_STATE(wzMonsterBossDrexan, "Torso_FirstDeath", State_Torso_FirstDeath),
    MONSTER_STATE(wzMonsterBossDrexan, "Torso_Resurrection", State_Torso_Resurrection),
    MONSTER_STATE(wzMonsterBossDrexan, "State_Killed", State_Killed),
    MONSTER_STATE(wzMonsterBossDrexan, "Torso_Teleport", State_Torso_Teleport),
    MONSTER_STATE(wzMonsterBossDrexan, "Torso_TurnRight90", State_Torso_TurnRight90),
    MONSTER_STATE(wzMonsterBossDrexan, "Torso_TurnLeft90", State_Torso_TurnLeft90),
    MONSTER_STATE(wzMonsterBossDrexan, "Torso_RotateToAngle", State_Torso_RotateToAngle),
    MONSTER_STATE(wzMonsterBossDrexan, "Frame_BeginLightningSweep2", Frame_BeginLightningSweep2),
    MONSTER_STATE(wzMonsterBossDrexan, "Frame_EndLightningSweep2", Frame_EndLightningSweep2),
    MONSTER_STATE(wzMonsterBossDrexan, "Frame_StompAttack", Frame_StompAttack),
    MONSTER_STATE(wzMonsterBossDrexan, "Frame_Teleport", Frame_Teleport),
    MONSTER_STATE(wzMonsterBossDrexan, "State_ScriptedFace", State_ScriptedFace),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_EVENTS_STATES(hxAI, wzMonsterBossDrexan, wzMonsterBossDrexan::stateTable)
HX_EVENT(EV_AllowMoreSpawns, wzMonsterBossDrexan::Event_AllowMoreSpawns)
HX_EVENT(EV_SetNextAction, wzMonsterBossDrexan::Event_SetNextAction)
HX_EVENT(EV_EnablePatternMode, wzMonsterBossDrexan::Event_EnablePatternMode)
HX_EVENT(EV_DisablePatternMode, wzMonsterBossDrexan::Event_DisablePatternMode)
HX_EVENT(EV_StompAttack, wzMonsterBossDrexan::Event_StompAttack)
HX_EVENT(EV_Separate, wzMonsterBossDrexan::Event_Separate)
HX_EVENT(EV_FlyingRotate, wzMonsterBossDrexan::Event_FlyingRotate)
HX_EVENT(EV_ScriptedFace, wzMonsterBossDrexan::Event_ScriptedFace)
HX_EVENT(EV_ToggleCornerState, wzMonsterBossDrexan::Event_ToggleCornerState)
HX_END_CLASS

wzMonsterBossDrexan::wzMonsterBossDrexan() = default;

// Holds the values that follow from the spawn arguments and the model alone. They are not written
// to the savegame; Spawn and Restore both call this instead, so a new field of this kind belongs
// here and not in Save.
void wzMonsterBossDrexan::ReadSpawnKeys() {
    hxAnimator* animator = AnimatorOf();
    // Without an animator the joint is -1, which the hover code below also treats as no joint.
    lightningJoint = animator != nullptr ? animator->FindJoint(spawnArgs.GetString("joint_lightningBolt", "claw_muzzle")) : -1;
    stompMaxRange = spawnArgs.GetFloat("stomp_max_range", "1600");
    stompWidth = spawnArgs.GetFloat("stomp_width", "32");
    stompSpeed = spawnArgs.GetFloat("stomp_speed", "32");
    sweepWaitTime = spawnArgs.GetFloat("lightingsweep_wait_time", "1");
    flyTurnRate = spawnArgs.GetFloat("fly_turnRate", "180");
}

// The slot order must match the ACTION_ constants, because a script order is stored as an index
// into this table. The entries point at this object's own members, so they cannot be saved and are
// filled again after a restore.
void wzMonsterBossDrexan::FillActionTable() {
    wzAICombatAction* const actions[NUM_ACTIONS] = {
        &actionDMGAttack,       &actionMeleeAttack,
        &actionCannonAttack,    &actionCannonSweepAttack,
        &actionGrenadeAttack,   &actionLightningPattern1Attack,
        &actionLightningPattern2Attack, &actionStompAttack,
        &actionHeal,            &actionCharge,
        &actionLightningPattern3Attack,
    };
    std::copy(std::begin(actions), std::end(actions), actionTable);
}

void wzMonsterBossDrexan::Spawn() {
    // A passive boss does not turn in place, and it chooses its attacks freely even while pattern
    // mode is on.
    passive = spawnArgs.GetInt("passive", "0") != 0;
    // A furniture boss is scenery: it takes no damage, and CheckCombatActions returns before it
    // looks at any action.
    if (spawnArgs.GetInt("furniture", "0") != 0) SetFlag(EF_TAKEDAMAGE, false);
    // 0 is the full boss with its two deaths. 1 is a junior that has not been killed yet; OnKilled
    // moves it to 2 when its last attack starts.
    junior = spawnArgs.GetInt("junior", "0") != 0 ? 1 : 0;
    allowMoreSpawns = false;
    flying = false;
    patternMode = false;
    skipTorsoIdle = false;
    cornerState = false;
    teleportPending = false;
    cornerCount = 0;
    // -1 means that no order is waiting; Event_SetNextAction accepts a new one only in that
    // condition.
    nextAction = -1;
    sweepElapsed = 0.0f;
    // Read here and not in ReadSpawnKeys, because this value is saved: reading the key again on
    // restore would overwrite the saved one.
    sweepTime = spawnArgs.GetFloat("lightningsweep_sweep_time", "3");
    ReadSpawnKeys();
    const int opts = AIACTION_PARSE_ATTACK;
    // Each Parse ties an action to the torso state that plays it. The name comes back out through
    // action.state when StartActionState is called, so it must be a row of the state table.
    actionDMGAttack.Parse(spawnArgs, "action_DMGAttack", "Torso_DMGAttack", opts);
    actionCannonAttack.Parse(spawnArgs, "action_cannonAttack", "Torso_CannonAttack", opts);
    actionCannonSweepAttack.Parse(spawnArgs, "action_cannonsweepAttack", "Torso_CannonSweepAttack", opts);
    actionGrenadeAttack.Parse(spawnArgs, "action_grenadeAttack", "Torso_GrenadeAttack", opts);
    actionLightningPattern1Attack.Parse(spawnArgs, "action_lightningPattern1Attack", "Torso_Lightning1Attack", opts);
    actionLightningPattern2Attack.Parse(spawnArgs, "action_lightningPattern2Attack", "Torso_Lightning2Attack", opts);
    actionStompAttack.Parse(spawnArgs, "action_stompAttack", "Torso_StompAttack", opts);
    actionHeal.Parse(spawnArgs, "action_heal", "Torso_Recharge", opts);
    actionCharge.Parse(spawnArgs, "action_charge", "Torso_Charge", opts);
    // The third lightning pattern runs the Torso_KillPlayer state. It is also the attack that
    // OnKilled starts for a junior.
    actionLightningPattern3Attack.Parse(spawnArgs, "action_lightningPattern3Attack", "Torso_KillPlayer", opts);
    actionMeleeAttack.Parse(spawnArgs, "action_meleeAttack", "Torso_MeleeAttack", opts);
    // A missing key leaves the hook unbound, and RunScript then does nothing for it.
    if (const char* text = spawnArgs.GetString("script_recharge", nullptr)) scriptRecharge.Init(text);
    if (const char* text = spawnArgs.GetString("script_teleport", nullptr)) scriptTeleport.Init(text);
    FillActionTable();
    gameLocal.FindEntityDefDict("monster_drexan_legs", true);
    // A beam or ring whose damage key names nothing damages nothing; say so once, here.
    for (const char* key : {"def_drexan_sweep_damage", "def_drexan_stomp_damage"}) {
        const char* name = spawnArgs.GetString(key, "");
        if (name[0] == '\0' || gameLocal.FindEntityDefDict(name, false) == nullptr) {
            gameLocal.Warning("%s on '%s' names no damage definition: its hits do no damage", key, NameText());
        }
    }
}

// An unset key and a name without a definition both come back as null, so callers need one test to
// know that a hit should do no damage.
const char* wzMonsterBossDrexan::DamageDefKey(const char* key) const {
    const char* name = spawnArgs.GetString(key, "");
    return name[0] != '\0' && gameLocal.FindEntityDefDict(name, false) != nullptr ? name : nullptr;
}

// The stream has no field names, so Restore must read the same fields with the same types in the
// same order. Adding, removing or moving a line here needs the same change there.
void wzMonsterBossDrexan::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(loopCount);
    savefile->WriteFloat(rotateTargetYaw);
    savefile->WriteFloat(rotateStartTime);
    savefile->WriteBool(skipTorsoIdle);
    savefile->WriteBool(patternMode);
    savefile->WriteBool(flying);
    savefile->WriteBool(passive);
    savefile->WriteInt(junior);
    // Effects are stored as spawn ids, not pointers; Restore puts the ids back into the handles,
    // and EffectOf checks them at the time of use.
    savefile->WriteInt(hoverEffect.GetSpawnId());
    savefile->WriteJoint(hoverJoint);
    savefile->WriteFloat(stompRadius);
    for (const hxEntityHandle& effect : sweepBeamEffects) savefile->WriteInt(effect.GetSpawnId());
    for (const hxEntityHandle& effect : sweepImpactEffects) savefile->WriteInt(effect.GetSpawnId());
    savefile->WriteInt(sweepMuzzleEffect.GetSpawnId());
    savefile->WriteString(reservedText.Text());
    savefile->WriteVec3(sweepDirs[0]);
    savefile->WriteVec3(sweepDirs[1]);
    savefile->WriteVec3(sweepStartDir);
    savefile->WriteVec3(sweepEndDir);
    savefile->WriteMat3(sweepAxis);
    savefile->WriteBool(sweepDone);
    savefile->WriteFloat(sweepTime);
    savefile->WriteFloat(sweepStartTime);
    savefile->WriteFloat(sweepElapsed);
    savefile->WriteFloat(sweepNextStageTime);
    savefile->WriteInt(sweepStage);
    savefile->WriteBool(allowMoreSpawns);
    savefile->WriteBool(cornerState);
    savefile->WriteInt(cornerCount);
    savefile->WriteBool(teleportPending);
    actionDMGAttack.Save(savefile);
    actionMeleeAttack.Save(savefile);
    actionCannonAttack.Save(savefile);
    actionCannonSweepAttack.Save(savefile);
    actionGrenadeAttack.Save(savefile);
    actionLightningPattern1Attack.Save(savefile);
    actionLightningPattern2Attack.Save(savefile);
    actionStompAttack.Save(savefile);
    actionHeal.Save(savefile);
    actionCharge.Save(savefile);
    actionLightningPattern3Attack.Save(savefile);
    savefile->WriteInt(nextAction);
    scriptRecharge.Save(savefile);
    scriptTeleport.Save(savefile);
}

void wzMonsterBossDrexan::Restore(hxRestoreGame* savefile) {
    // ReadInt needs an int to fill, so the id goes through a local before it is set on the handle.
    auto readHandle = [savefile](hxEntityHandle& handle) {
        int32_t id = 0;
        savefile->ReadInt(id);
        handle.SetSpawnId(id);
    };
    savefile->ReadInt(loopCount);
    savefile->ReadFloat(rotateTargetYaw);
    savefile->ReadFloat(rotateStartTime);
    savefile->ReadBool(skipTorsoIdle);
    savefile->ReadBool(patternMode);
    savefile->ReadBool(flying);
    savefile->ReadBool(passive);
    savefile->ReadInt(junior);
    readHandle(hoverEffect);
    savefile->ReadJoint(hoverJoint);
    savefile->ReadFloat(stompRadius);
    for (hxEntityHandle& effect : sweepBeamEffects) readHandle(effect);
    for (hxEntityHandle& effect : sweepImpactEffects) readHandle(effect);
    readHandle(sweepMuzzleEffect);
    savefile->ReadString(reservedText);
    savefile->ReadVec3(sweepDirs[0]);
    savefile->ReadVec3(sweepDirs[1]);
    savefile->ReadVec3(sweepStartDir);
    savefile->ReadVec3(sweepEndDir);
    savefile->ReadMat3(sweepAxis);
    savefile->ReadBool(sweepDone);
    savefile->ReadFloat(sweepTime);
    savefile->ReadFloat(sweepStartTime);
    savefile->ReadFloat(sweepElapsed);
    savefile->ReadFloat(sweepNextStageTime);
    savefile->ReadInt(sweepStage);
    savefile->ReadBool(allowMoreSpawns);
    savefile->ReadBool(cornerState);
    savefile->ReadInt(cornerCount);
    savefile->ReadBool(teleportPending);
    actionDMGAttack.Restore(savefile);
    actionMeleeAttack.Restore(savefile);
    actionCannonAttack.Restore(savefile);
    actionCannonSweepAttack.Restore(savefile);
    actionGrenadeAttack.Restore(savefile);
    actionLightningPattern1Attack.Restore(savefile);
    actionLightningPattern2Attack.Restore(savefile);
    actionStompAttack.Restore(savefile);
    actionHeal.Restore(savefile);
    actionCharge.Restore(savefile);
    actionLightningPattern3Attack.Restore(savefile);
    savefile->ReadInt(nextAction);
    // The order indexes the action table: anything outside it reads as no order.
    if (nextAction < -1 || nextAction >= NUM_ACTIONS) nextAction = -1;
    // The phase is limited to 0..2, so a stored 7 becomes 0 and the monster behaves as the full
    // boss.
    if (junior < 0 || junior > 2) junior = 0;
    scriptRecharge.Restore(savefile);
    scriptTeleport.Restore(savefile);
    // These two calls rebuild what Save leaves out: the fields derived from the spawn arguments,
    // and the table of pointers into this object.
    ReadSpawnKeys();
    FillActionTable();
    gameLocal.FindEntityDefDict("monster_drexan_legs", true);
}

void wzMonsterBossDrexan::RunScript(wzScriptFuncUtility& func) {
    // A hook that was never bound is skipped, which makes the script keys optional.
    if (func.BoundFunction() == nullptr) return;
    // The monster is put in as parameter 0 for this call and taken out again afterwards. Without
    // the removal the parameters would pile up from one call to the next.
    func.InsertEntity(this, 0);
    func.CallFunc(&spawnArgs);
    func.RemoveIndex(0);
}

// ---- Script events -----------------------------------------------------------------------------------

void wzMonsterBossDrexan::Event_AllowMoreSpawns() { allowMoreSpawns = true; }

// Returns 1 to the script when the order is taken and 0 when it is not. "actionEndPattern" counts
// as taken but stores -1, so the boss goes on waiting and the next order is accepted at once.
void wzMonsterBossDrexan::Event_SetNextAction(const char* name) {
    if (nextAction != -1) {
        // One order at a time: a second one while the first waits is dropped.
        hxThread::ReturnFloat(0.0f);
        return;
    }
    // A null name becomes an empty one, which matches no row and so ends in the error below.
    const char* text = name != nullptr ? name : "";
    for (const auto& entry : patternActionNames) {
        if (std::strcmp(entry.name, text) == 0) {
            nextAction = entry.action;
            hxThread::ReturnFloat(1.0f);
            return;
        }
    }
    // The script's result is set before the error is raised, so it does not depend on Error coming
    // back.
    hxThread::ReturnFloat(0.0f);
    gameLocal.Error(" Bad action %s passed into MonsterDrexan::SetNextAction", text);
}

// Besides stopping the free choice of attacks, this ends the wait that Frame_Teleport begins:
// while teleportPending is set, CheckCombatActions starts nothing. With skipTorsoIdle set,
// StartActionState no longer queues the idle state behind an action.
void wzMonsterBossDrexan::Event_EnablePatternMode() {
    patternMode = true;
    skipTorsoIdle = true;
    teleportPending = false;
}

void wzMonsterBossDrexan::Event_DisablePatternMode() {
    patternMode = false;
    skipTorsoIdle = false;
}

void wzMonsterBossDrexan::Event_StompAttack(const hxVec3* origin) {
    // An event without a vector is ignored, since the wave needs a place to start.
    if (origin != nullptr) StompWave(*origin);
}

// The delayed wave travels through the event queue: the event carries the origin, and
// Event_StompAttack hands it to StompWave when the time is up.
void wzMonsterBossDrexan::PostStompWave(const hxVec3& origin, float seconds) {
    PostEventAfterSec(&EV_StompAttack, seconds, origin);
}

// The map script calls this after the first death. The legs are spawned at once, while the body
// rises only after RESURRECTION_DELAY_MS, when Torso_Resurrection hides the body's own leg
// surface.
void wzMonsterBossDrexan::Event_Separate() {
    SpawnLegs();
    PostChannelState(ANIMCHANNEL_TORSO, "Torso_Resurrection", 0, RESURRECTION_DELAY_MS, SFLAG_ONCLEAR);
}

void wzMonsterBossDrexan::Event_FlyingRotate(const hxVec3* point) {
    if (point == nullptr) return;
    FacePoint(*point);
    // The target is copied because yaw_ideal is shared with ordinary turning and may change during
    // the rotation. The scripted flag stays set until Torso_RotateToAngle reaches the target and
    // clears it.
    rotateTargetYaw = move.yaw_ideal;
    aifl.scripted = true;
    ChangeState("Torso_RotateToAngle");
}

void wzMonsterBossDrexan::Event_ScriptedFace(hxEntity* entity, int endFlag) { ScriptedFace(entity, endFlag != 0); }

// Exactly 1 turns the state on; other values, such as 0 or 2, turn it off.
void wzMonsterBossDrexan::Event_ToggleCornerState(float state) { cornerState = state == 1.0f; }

// ---- Action choice --------------------------------------------------------------------------------

void wzMonsterBossDrexan::StartActionState(const char* stateName, int blendFrames) {
    // The attack state replaces what the torso was doing, and the finishing state is posted behind
    // it, so the order of these calls is the order of play. In pattern mode the idle state is
    // normally left out, and the script's next order can follow directly.
    ChangeChannelState(ANIMCHANNEL_TORSO, stateName, blendFrames);
    aifl.action = true;
    PostChannelState(ANIMCHANNEL_TORSO, "Torso_FinishAction", 0, 0, SFLAG_ONCLEAR);
    if (!skipTorsoIdle) PostChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", blendFrames);
    InterruptWithState("Wait_ActionNoPain");
    OnActionStarted();
}

// Gives the shortest turn from current to ideal, above -180 and up to 180. Ideal 10 and current
// 350 give -340, which becomes 20; ideal 350 and current 10 give 340, which becomes -20. Exactly
// half a circle comes out as 180 from either side.
float wzMonsterBossDrexan::YawDelta(float ideal, float current) {
    float d = std::fmod(ideal - current, 360.0f);
    if (d < 0.0f) d += 360.0f;
    if (d > 180.0f) d -= 360.0f;
    return d;
}

// Starts a turning animation only when the boss stands still and no such animation is already
// turning it. Small differences are left alone: the yaw must be off by more than a fraction of the
// look limit.
bool wzMonsterBossDrexan::TryTurnInPlace() {
    if (passive || move.fl.moving || move.animTurnAmount != 0.0f) return false;
    const float d = YawDelta(move.yaw_ideal, move.yaw_current);
    const float limit = TURN_START_FRACTION * lookMax[1];
    if (d > limit) {
        StartActionState("Torso_TurnRight90", 4);
        return true;
    }
    if (d < -limit) {
        StartActionState("Torso_TurnLeft90", 4);
        return true;
    }
    return false;
}

// The order of the tests is the priority, and true means that nothing further is to be chosen,
// even when no action was started. Turning comes before attacks, and melee and stomp come before
// the script's order, which simply waits in nextAction for a later call.
bool wzMonsterBossDrexan::CheckCombatActions() {
    if (spawnArgs.GetFloat("furniture", "0") != 0.0f) return true;
    // The boss is hidden and waits for the map script to place it; Event_EnablePatternMode lifts
    // the wait.
    if (teleportPending) return true;
    if (TryTurnInPlace()) return true;
    // While more spawns are allowed the grenade attack starts directly, without the view and timer
    // checks that PerformCombatAction gets for the others.
    if (allowMoreSpawns) {
        StartActionState(actionGrenadeAttack.state.Text(), actionGrenadeAttack.blendFrames);
        return true;
    }
    if (PerformCombatAction(actionMeleeAttack, &hxAI::CheckFovAction, nullptr)) return true;
    if (PerformCombatAction(actionStompAttack, &hxAI::CheckFovAction, nullptr)) return true;
    // A passive boss takes the free branch even in pattern mode, so the script's orders are not
    // carried out while it is passive.
    if (!patternMode || passive) {
        for (wzAICombatAction* action :
             {&actionDMGAttack, &actionLightningPattern1Attack, &actionGrenadeAttack, &actionCannonAttack}) {
            // The first action that can start wins, so the list order is a preference. These four
            // share the ranged timer, which melee and stomp do without.
            if (PerformCombatAction(*action, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) return true;
        }
        return hxAI::CheckCombatActions();
    }
    return PerformPatternAction();
}

bool wzMonsterBossDrexan::PerformPatternAction() {
    // Without a valid order the boss does nothing and still returns true, which keeps the base
    // class from choosing an attack during a pattern. The test also guards the table lookup below.
    if (nextAction < 0 || nextAction >= NUM_ACTIONS) return true;
    if (cornerState) {
        // Counts orders that come up in a row while the corner state is on; one order with the
        // state off sets the count back to 0. With a limit of 3, for example, the third such order
        // would start the teleport.
        cornerCount++;
        if (cornerCount >= CORNER_TELEPORT_COUNT) {
            gameLocal.Warning("Drexan is stuck in a corner!");
            cornerCount = 0;
            // The teleport replaces the main state, so State_Combat is queued behind it to resume
            // the fight. This path returns without clearing nextAction: the order that triggered
            // it is kept and is carried out afterwards.
            ChangeState("Torso_Teleport");
            PostChannelState(ANIMCHANNEL_TORSO, "Torso_FinishAction", 0, 0, SFLAG_ONCLEAR);
            PostChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 0);
            PostChannelState(ANIMCHANNEL_LEGS, "Torso_Idle", 0);
            QueueState("State_Combat");
            return true;
        }
    } else {
        cornerCount = 0;
    }
    wzAICombatAction& action = *actionTable[nextAction];
    StartActionState(action.state.Text(), action.blendFrames);
    // Cleared as soon as the action starts, not when it ends, so the script can already place the
    // next order while this one plays.
    nextAction = -1;
    // The shared ranged timer is reset along with the action's own, so a switch back to free
    // choice does not bring a ranged attack at once.
    action.timer.Reset(actionTime, action.diversity, 1.0f, gameLocal.random);
    actionTimerRangedAttack.Reset(actionTime, action.diversity, 1.0f, gameLocal.random);
    return true;
}

// ---- Turning and facing ----------------------------------------------------------------------------

bool wzMonsterBossDrexan::CanTurnNow() const {
    if (move.turnRate == 0.0f || move.fl.noTurn || move.fl.disabled) return false;
    // In flight the boss turns freely. On the ground it may turn only while it moves or while a
    // turning animation carries it, so that it does not spin on planted feet.
    if (flying) return true;
    return move.animTurnAmount != 0.0f || move.fl.moving;
}

int wzMonsterBossDrexan::TurnState(const hxStateParms& parms, const char* anim) {
    const int result = Monster_TurnStage(*this, parms, anim, false);
    // A finished turn holds off the next one for 250 ms: at game time 10000 the wait runs to
    // 10250.
    if (result == SRESULT_DONE) combat.turnWaitTime = Later(250);
    return result;
}

int wzMonsterBossDrexan::State_Torso_TurnRight90(const hxStateParms& parms) { return TurnState(parms, "turn_right_90"); }

int wzMonsterBossDrexan::State_Torso_TurnLeft90(const hxStateParms& parms) { return TurnState(parms, "turn_left_90"); }

int wzMonsterBossDrexan::State_ScriptedFace(const hxStateParms&) {
    // In flight no turning animation is needed, so this just waits until the ordinary turning
    // reaches the ideal yaw or the script lets go.
    if (flying) return !aifl.scripted || IsFacingIdealYaw() ? SRESULT_DONE : SRESULT_WAIT;
    if (!aifl.scripted) return SRESULT_DONE;
    // The same conditions and limit as in TryTurnInPlace, but here a started turn makes the state
    // wait and test again. It can end with the boss still a little off, as long as the difference
    // is within the limit.
    if (!passive && !move.fl.moving && move.animTurnAmount == 0.0f) {
        const float d = YawDelta(move.yaw_ideal, move.yaw_current);
        const float limit = TURN_START_FRACTION * lookMax[1];
        if (d > limit || d < -limit) {
            StartActionState(d > limit ? "Torso_TurnRight90" : "Torso_TurnLeft90", 4);
            return SRESULT_WAIT;
        }
    }
    return move.animTurnAmount != 0.0f ? SRESULT_WAIT : SRESULT_DONE;
}

int wzMonsterBossDrexan::State_Torso_RotateToAngle(const hxStateParms& parms) {
    if (parms.stage != 0 && parms.stage != 1) return SRESULT_ERROR;
    if (parms.stage == 0) DisableAnimChannel(ANIMCHANNEL_LEGS);
    const float d = YawDelta(rotateTargetYaw, move.yaw_current);
    // One degree either way counts as arrived, because a step per frame would rarely land on the
    // exact angle. The test comes before the setup of stage 0, so a boss that already faces the
    // target finishes without turning.
    if (d <= 1.0f && d >= -1.0f) {
        aifl.scripted = false;
        return SRESULT_DONE;
    }
    const float seconds = static_cast<float>(gameLocal.gameTime) * 0.001f;
    if (parms.stage == 0) {
        rotateStartTime = seconds;
        aifl.scripted = true;
        return SRESULT_STAGE(1);
    }
    hxAngles angles = physicsObj.AxisOf(0).ToAngles();
    angles.yaw += (seconds - rotateStartTime) * flyTurnRate;
    OrientToAngles(angles);
    // The yaw is written back by hand, since the arrival test above reads yaw_current on the next
    // call.
    move.yaw_current = angles.yaw;
    return SRESULT_WAIT;
}

// ---- Teleport -----------------------------------------------------------------------------------------

int wzMonsterBossDrexan::State_Torso_Teleport(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            // The move is a ground animation, so a flying boss finishes here at once and goes on
            // to the states queued behind it.
            if (flying) return SRESULT_DONE;
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            // The boss cannot die during the teleport, as a death would replace the state halfway.
            // A junior keeps the flag afterwards.
            aifl.undying = true;
            PlayChannelAnim(ANIMCHANNEL_TORSO, "teleport_stomp", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4)) return SRESULT_WAIT;
            if (junior == 0) aifl.undying = false;
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

int wzMonsterBossDrexan::Frame_Teleport(const hxStateParms&) {
    Conceal();
    // Set before the script runs: if the script enables pattern mode right away, its clearing of
    // the flag must come last.
    teleportPending = true;
    RunScript(scriptTeleport);
    return 2;
}

// ---- Phases -------------------------------------------------------------------------------------------

void wzMonsterBossDrexan::OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                                   int location) {
    // A junior's first kill is turned into its last attack. It returns without calling the base
    // class, so the normal death does not happen here, and with junior at 2 later kills are
    // ignored.
    if (junior == 1) {
        junior = 2;
        ExecScriptFunc(AISCRIPT_DEATH);
        ClearChannelState(ANIMCHANNEL_TORSO);
        ClearChannelState(ANIMCHANNEL_LEGS);
        StartActionState(actionLightningPattern3Attack.state.Text(), actionLightningPattern3Attack.blendFrames);
        return;
    }
    if (junior == 2) return;
    // The beams and the hover effect exist apart from the body, so they are stopped before either
    // death of the full boss goes on.
    StopSweepEffects();
    if (wzClientEffect* effect = EffectOf(hoverEffect)) effect->Stop(false);
    hoverEffect = hxEntityHandle();
    ClearChannelState(ANIMCHANNEL_TORSO);
    ClearChannelState(ANIMCHANNEL_LEGS);
    // The second death, in flight, is the real one and goes to the base class.
    if (flying) {
        hxAI::OnKilled(inflictor, attacker, damage, direction, location);
        return;
    }
    // The first death is staged: the boss is kept at 1 health, undying and beyond damage, and it
    // stands passive until the script separates it. BecomeFlying takes back these flags, so a flag
    // added here usually needs its counterpart there.
    health = 1;
    aifl.undying = true;
    SetFlag(EF_TAKEDAMAGE, false);
    ChangeMoveType(MOVETYPE_DEAD);
    HaltMove(MOVE_STATUS_DONE);
    passive = true;
    if (Head() != nullptr) ClearChannelState(ANIMCHANNEL_HEAD);
    ExecScriptFunc(AISCRIPT_DEATH);
    ChangeState("Torso_FirstDeath");
}

// Ends with the animation and queues nothing itself; the next phase starts when the script sends
// the separate event.
int wzMonsterBossDrexan::State_Torso_FirstDeath(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "separation_start", 30);
            return SRESULT_STAGE(1);
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

void wzMonsterBossDrexan::SpawnLegs() {
    hxDict args;
    // The definition is copied, so the keys set below change this spawn and not the shared
    // definition.
    if (const hxDict* def = gameLocal.FindEntityDefDict("monster_drexan_legs", true)) args = *def;
    args.Set("classname", "monster_drexan_legs");
    args.Set("origin", physicsObj.OriginOf(0).ToString(2));
    // Converting a float that does not fit an int is undefined, so a yaw that is not finite
    // becomes 0 and the rest is held within a billion either way. The fraction is cut off: 87.9 is
    // passed on as "87".
    const float yaw = std::isfinite(move.yaw_current) ? std::clamp(move.yaw_current, -1e9f, 1e9f) : 0.0f;
    args.Set("angle", FormatTemp("%i", static_cast<int>(yaw)));
    hxEntity* legs = nullptr;
    // The name is recorded only after a successful spawn, so legs_name is not set for legs that do
    // not exist.
    if (gameLocal.SpawnEntityDef(args, &legs) && legs != nullptr) spawnArgs.Set("legs_name", legs->NameText());
}

int wzMonsterBossDrexan::State_Torso_Resurrection(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            // The legs are an entity of their own by now, so the matching surface of the body is
            // hidden to avoid showing them twice.
            if (const hxKeyValue* kv = spawnArgs.MatchPrefix("surface_legs")) HideSurfaceNamed(kv->Value().Text());
            hxAnimator* animator = AnimatorOf();
            hoverJoint = animator != nullptr ? animator->FindJoint(spawnArgs.GetString("joint_hover", "thruster")) : -1;
            // Emptied first, so that a missing effect or joint leaves no old handle behind for
            // OnKilled to stop.
            hoverEffect = hxEntityHandle();
            if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_hover", nullptr)) {
                if (hoverJoint >= 0) {
                    const hxVec3 none(0.0f, 0.0f, 0.0f);
                    hoverEffect = gameLocal.ClientEntityHandle(PlayEffectOnJoint(
                        effect, hoverJoint, none, hxMat3::IDENTITY, true, none, false, false, 0, hxVec4(1, 1, 1, 1)));
                }
            }
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "separation_rise", parms.blendFrames);
            return SRESULT_STAGE(1);
        }
        case 1:
            // The boss stays undying and passive until the rise has finished; BecomeFlying then
            // opens it to damage again.
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4)) return SRESULT_WAIT;
            BecomeFlying();
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

void wzMonsterBossDrexan::BecomeFlying() {
    flying = true;
    ChangeMoveType(MOVETYPE_FLY);
    move.fl.animateZ = true;
    physicsObj.AssignForceDeltaMove(true);
    // The prefix is changed before the init script function runs, so that whatever it starts
    // already uses the flying animations.
    animPrefix = "fly";
    ExecScriptFunc(AISCRIPT_INIT);
    aifl.undying = false;
    SetFlag(EF_TAKEDAMAGE, true);
    passive = false;
    // The flying boss attacks on script orders. Unlike the script event, this leaves skipTorsoIdle
    // as it was.
    patternMode = true;
    // The dead phase left the channels without work, so torso and legs both get an idle state
    // before combat resumes.
    PostChannelState(ANIMCHANNEL_TORSO, "Torso_FinishAction", 0, 0, SFLAG_ONCLEAR);
    PostChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 0);
    PostChannelState(ANIMCHANNEL_LEGS, "Torso_Idle", 0);
    QueueState("State_Combat");
}

// The final death plays as a start, a falling loop and a landing. Stage 2, the loop, is passed
// through only if the start animation ends before the boss touches the ground.
int wzMonsterBossDrexan::State_Killed(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "death_start", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            // The ground is tested before the animation, so a short fall cuts straight to the
            // landing and skips the loop.
            if (move.fl.onGround) {
                PlayChannelAnim(ANIMCHANNEL_TORSO, "death_end", 4);
                return SRESULT_STAGE(3);
            }
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            PlayChannelAnim(ANIMCHANNEL_TORSO, "death_loop", 0);
            return SRESULT_STAGE(2);
        case 2:
            // This wait has no time limit; only touching the ground ends it.
            if (!move.fl.onGround) return SRESULT_WAIT;
            PlayChannelAnim(ANIMCHANNEL_TORSO, "death_end", 0);
            return SRESULT_STAGE(3);
        case 3:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4)) return SRESULT_WAIT;
            // Pain reactions are turned off before the corpse state is queued, so that later hits
            // do not pull the body out of it.
            painDisabled = true;
            QueueState(spawnArgs.GetInt("remove_on_death", "0") != 0 ? "State_Remove" : "State_Dead");
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}
