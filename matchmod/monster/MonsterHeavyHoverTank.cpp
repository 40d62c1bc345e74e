// wzMonsterHeavyHoverTank: the mode change before an attack of the other mode, the blaster's
// alternating barrels, the evades, the knock of a vehicle collision and the dust under it.
#include "matchmod/monster/MonsterHeavyHoverTank.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/vehicle/Vehicle.h"

#include <algorithm>

// Runs a hovering monster with two weapon modes and plays a change of mode before it attacks in
// the other one. CheckCombatActions starts that change whenever desiredWeaponState and weaponState
// differ; the attack states and OnEnemyChanged write only the wish, and
// State_Torso_ChangeWeaponState makes it true once its anim has played. Evades and vehicle
// collisions both move the tank by adding to the velocity in physicsObj. FrameUpdate drives the
// dust and the end of the hover effect from one trace, and both rest on the hoverJoint that
// ReadSpawnKeys must have resolved first.
const hxStateCallback wzMonsterHeavyHoverTank::stateTable[] = {
    MONSTER_STATE(wzMonsterHeavyHoverTank, "Torso_BlasterAttack", State_Torso_BlasterAttack),
    MONSTER_STATE(wzMonsterHeavyHoverTank, "Torso_RocketAttack", State_Torso_RocketAttack),
    MONSTER_STATE(wzMonsterHeavyHoverTank, "Torso_ChangeWeaponState", State_Torso_ChangeWeaponState),
    MONSTER_STATE(wzMonsterHeavyHoverTank, "Torso_EvadeLeft", State_Torso_EvadeLeft),
    MONSTER_STATE(wzMonsterHeavyHoverTank, "Torso_EvadeRight", State_Torso_EvadeRight),
    MONSTER_STATE(wzMonsterHeavyHoverTank, "Torso_Strafe", State_Torso_Strafe),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(hxAI, wzMonsterHeavyHoverTank, wzMonsterHeavyHoverTank::stateTable)

namespace {
const hxVec4 WHITE(1.0f, 1.0f, 1.0f, 1.0f);

// The handle is resolved afresh at each use, so an effect that has ended gives null instead of a
// stale pointer. The type test must come before the static_cast, since a handle can name a client
// entity of another type.
wzClientEffect* EffectOf(const hxEntityHandle& handle) {
    wzClientEntity* client = gameLocal.ClientEntityFromHandle(handle);
    return client != nullptr && client->IsType(wzClientEffect::Type) ? static_cast<wzClientEffect*>(client) : nullptr;
}

// Stopped to die out, and forgotten.
void StopEffect(hxEntityHandle& handle) {
    if (wzClientEffect* effect = EffectOf(handle)) effect->Stop(false);
    // Cleared even when nothing resolved, so the next UpdateDust that passes its tests finds no
    // dust and starts a new effect.
    handle = hxEntityHandle();
}
}  // namespace

// Called by both Spawn and Restore, because hoverJoint and strafeSpeed are not in the save and
// have to be derived again from the spawn arguments.
void wzMonsterHeavyHoverTank::ReadSpawnKeys() {
    const char* joint = spawnArgs.GetString("joint_hover", "");
    const hxAnimator* animator = AnimatorOf();
    // An empty key or a missing animator gives -1, the value that turns off the hover effect in
    // Spawn and all the work of UpdateDust.
    hoverJoint = joint[0] != '\0' && animator != nullptr ? animator->FindJoint(joint) : -1;
    strafeSpeed = spawnArgs.GetFloat("strafeSpeed", "300");
}

void wzMonsterHeavyHoverTank::Spawn() {
    actionRocketAttack.Parse(spawnArgs, "action_rocketAttack", "Torso_RocketAttack", AIACTION_PARSE_ATTACK);
    actionBlasterAttack.Parse(spawnArgs, "action_blasterAttack", "Torso_BlasterAttack", AIACTION_PARSE_ATTACK);
    actionStrafe.Parse(spawnArgs, "action_strafe", "Torso_Strafe", 0);
    ReadSpawnKeys();
    // The hover effect is started only here. UpdateDust moves its end point but never starts it
    // again, so after a load it depends on the id that Restore reads.
    if (hoverJoint >= 0) {
        if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_hover", nullptr)) {
            const hxVec3 none(0.0f, 0.0f, 0.0f);
            hoverEffect = gameLocal.ClientEntityHandle(
                PlayEffectOnJoint(effect, hoverJoint, none, hxMat3::IDENTITY, true, none, false, false, 0, WHITE));
        }
    }
}

// The order of the writes is the format: Restore has to read the same fields in the same sequence.
// Effects go out as spawn ids, since a pointer would mean nothing after a load.
void wzMonsterHeavyHoverTank::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(blasterBarrel);
    savefile->WriteInt(blasterShots);
    savefile->WriteInt(weaponState);
    savefile->WriteInt(desiredWeaponState);
    actionRocketAttack.Save(savefile);
    actionBlasterAttack.Save(savefile);
    actionStrafe.Save(savefile);
    savefile->WriteInt(dustEffect.GetSpawnId());
    savefile->WriteInt(hoverEffect.GetSpawnId());
}

void wzMonsterHeavyHoverTank::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(blasterBarrel);
    savefile->ReadInt(blasterShots);
    savefile->ReadInt(weaponState);
    savefile->ReadInt(desiredWeaponState);
    actionRocketAttack.Restore(savefile);
    actionBlasterAttack.Restore(savefile);
    actionStrafe.Restore(savefile);
    // One local serves both ids, so the dust handle must take its value before the second read
    // replaces it.
    int32_t handle = 0;
    savefile->ReadInt(handle);
    dustEffect.SetSpawnId(handle);
    savefile->ReadInt(handle);
    hoverEffect.SetSpawnId(handle);
    ReadSpawnKeys();
}

// ---- Hooks ---------------------------------------------------------------------------------------------

const char* wzMonsterHeavyHoverTank::TransitionAnim(int from, int to) {
    if (from == WEAPON_BLASTER && to == WEAPON_ROCKET) return "blaster_to_rocket";
    if (from == WEAPON_ROCKET && to == WEAPON_BLASTER) return "rocket_to_blaster";
    // Reached when both modes are equal, which tells State_Torso_ChangeWeaponState that there is
    // nothing to play.
    return nullptr;
}

// Falls in a straight line with the distance: 0 gives 1, 63.5 gives 0.5 and 127 gives 0. A probe
// that hits nothing ends 128 units away, where the sum is slightly negative and the clamp makes it
// 0.
float wzMonsterHeavyHoverTank::DustIntensity(float distance) { return std::clamp(1.0f - distance / DUST_FADE, 0.0f, 1.0f); }

// The clamp keeps a light touch noticeable and a hard one bounded: a scale of 0.1 gives 100 and is
// raised to 250, 0.4 gives 400 as it is, and 1.0 gives 1000 and is cut to 500.
float wzMonsterHeavyHoverTank::CollisionPush(float damageScale) { return std::clamp(damageScale * 1000.0f, 250.0f, 500.0f); }

void wzMonsterHeavyHoverTank::FrameUpdate() {
    hxAI::FrameUpdate();
    UpdateDust();
}

void wzMonsterHeavyHoverTank::UpdateDust() {
    if (hoverJoint < 0) return;
    // A tank that is hidden, dormant, not thinking or dead raises no dust. The handle is emptied
    // as well, so the dust comes back as a new effect when the state ends.
    if (IsConcealed() || HasFlag(EF_IS_DORMANT) || (thinkFlags & TH_THINK) == 0 || aifl.dead) {
        StopEffect(dustEffect);
        return;
    }
    hxVec3 origin;
    hxMat3 axis;
    // Without a transform there is no start for the trace, so both effects keep their last
    // placement for this frame.
    if (!JointWorldTransform(hoverJoint, gameLocal.gameTime, origin, axis)) return;
    hxTrace trace;
    // The probe follows the first axis of the joint, not the world's down, so the dust lands where
    // the hover jet points when the model tilts.
    gameLocal.TracePoint(this, trace, origin, origin + axis[0] * DUST_PROBE, 1, this);
    const hxMat3 dustAxis = Monster_AxisAlong(trace.contact.normal);
    // Running dust is moved, and a new effect is started only when the handle resolves to none.
    // The new one gets its intensity at the next update, since the branch that starts it does not
    // set one.
    if (wzClientEffect* dust = EffectOf(dustEffect)) {
        dust->AssignIntensity(DustIntensity((trace.endPosition - origin).Length()));
        dust->PlaceOrigin(trace.endPosition);
        dust->PlaceAxis(dustAxis);
    } else if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_dust", nullptr)) {
        dustEffect = gameLocal.ClientEntityHandle(gameLocal.PlayEffect(
            effect, trace.endPosition, dustAxis, true, hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, WHITE));
    }
    if (wzClientEffect* hover = EffectOf(hoverEffect)) {
        const hxVec3& end = trace.endPosition;
        hover->renderEffect.endOrigin = end;
        // An end at exactly (0, 0, 0) counts as no end point, so the flag is cleared for it.
        hover->renderEffect.hasEndOrigin = !(end.x == 0.0f && end.y == 0.0f && end.z == 0.0f);
    }
}

void wzMonsterHeavyHoverTank::ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                                            const char* damageDefName, float damageScale, int location) {
    // The push happens before the base class handles the damage and does not depend on what it
    // decides. It needs a positive scale and a known damage definition that sets
    // "vehicle_collision", so other hits leave the velocity alone.
    if (damageScale > 0.0f && damageDefName != nullptr) {
        const hxDict* def = gameLocal.FindEntityDefDict(damageDefName, false);
        if (def != nullptr && def->GetInt("vehicle_collision", "0") != 0) {
            physicsObj.AssignUseVelocityMove(true);
            // Added to the present velocity, so a moving tank is deflected and does not lose the
            // motion it had.
            physicsObj.AssignLinearVelocity(physicsObj.LinearVelocityOf(0) + direction * CollisionPush(damageScale));
        }
    }
    hxAI::ReceiveDamage(inflictor, attacker, direction, damageDefName, damageScale, location);
}

void wzMonsterHeavyHoverTank::OnDeathCleanup() {
    StopEffect(dustEffect);
    StopEffect(hoverEffect);
    hxAI::OnDeathCleanup();
}

void wzMonsterHeavyHoverTank::OnEnemyChanged(hxEntity* previous) {
    hxAI::OnEnemyChanged(previous);
    const hxEntity* now = enemy.ent.GetEntity();
    // Only the wish is written here; the next CheckCombatActions begins the change. An enemy that
    // is no vehicle leaves the wish as it was, and the mode goes back when a blaster attack asks
    // for it.
    if (now != nullptr && now->IsType(wzVehicle::Type)) desiredWeaponState = WEAPON_ROCKET;
}

bool wzMonsterHeavyHoverTank::CheckStrafeAction(const wzAICombatAction&, int anim) {
    if (!enemy.fl.visible || !enemy.fl.inFov || !move.fl.done) return false;
    // Anim 0 names no movement to test, so it passes without the clearance check.
    if (anim == 0 || AnimMoveIsClear(anim)) return true;
    // A standing tank with no room to strafe lets the tactical update choose again at once.
    if (combat.tacticalCurrent == AITACTICAL_RANGED) combat.tacticalUpdateTime = 0;
    return false;
}

bool wzMonsterHeavyHoverTank::CheckCombatActions() {
    // A pending change outranks every attack. If a vehicle becomes the enemy in blaster mode, the
    // values are 1 and 0, and no attack is tried here until the change has made them equal.
    if (desiredWeaponState != weaponState) {
        BeginActionState("Torso_ChangeWeaponState", 4, false);
        return true;
    }
    // The order is the priority: rockets, blaster, the base class's actions, and the strafe only
    // when all of those refuse. Each weapon has its own shared timer, so a rocket attack does not
    // hold back the blaster through it.
    if (PerformCombatAction(actionRocketAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerSpecialAttack)) return true;
    if (PerformCombatAction(actionBlasterAttack, &hxAI::CheckEnemyVisibleAction, &actionTimerRangedAttack)) return true;
    if (hxAI::CheckCombatActions()) return true;
    // The cast turns a member of this class into the base's check type. That holds only because
    // the check is called on an object of this class.
    return PerformCombatAction(actionStrafe, static_cast<ActionCheck>(&wzMonsterHeavyHoverTank::CheckStrafeAction),
                               nullptr);
}

// ---- States -----------------------------------------------------------------------------------------

hxStr wzMonsterHeavyHoverTank::BlasterAnim(const char* format) const { return hxStr(FormatTemp(format, blasterBarrel + 1)); }

int wzMonsterHeavyHoverTank::State_Torso_ChangeWeaponState(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            const char* anim = TransitionAnim(weaponState, desiredWeaponState);
            // Equal modes end the state at once, so posting it when no change is needed does no
            // harm.
            if (anim == nullptr) return SRESULT_DONE;
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, anim, parms.blendFrames);
            return SRESULT_STAGE(1);
        }
        case 1:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames)) return SRESULT_WAIT;
            // Written only after the anim has finished. If the state is cut short, the two modes
            // still differ and CheckCombatActions asks for the change again.
            weaponState = desiredWeaponState;
            animPrefix = weaponState == WEAPON_ROCKET ? "rocket" : "";
            return SRESULT_DONE;
    }
    return SRESULT_ERROR;
}

int wzMonsterHeavyHoverTank::State_Torso_RocketAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            desiredWeaponState = WEAPON_ROCKET;
            if (weaponState != WEAPON_ROCKET) {
                // The change is posted first and this attack after it. On its second entry the
                // attack finds the rocket mode in place and goes on to play.
                PostChannelState(ANIMCHANNEL_TORSO, "Torso_ChangeWeaponState", parms.blendFrames);
                PostChannelState(ANIMCHANNEL_TORSO, "Torso_RocketAttack", parms.blendFrames);
                return SRESULT_DONE;
            }
            DisableAnimChannel(ANIMCHANNEL_LEGS);
            PlayChannelAnim(ANIMCHANNEL_TORSO, "range_attack", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

// Stage 0 readies a barrel, stages 2 and 3 repeat the fire anim once per shot, and stage 4 waits
// for the closing anim. The mode test returns before a barrel or shot count is chosen, so the
// detour through the change uses up neither.
int wzMonsterHeavyHoverTank::State_Torso_BlasterAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            desiredWeaponState = WEAPON_BLASTER;
            if (weaponState != WEAPON_BLASTER) {
                PostChannelState(ANIMCHANNEL_TORSO, "Torso_ChangeWeaponState", parms.blendFrames);
                PostChannelState(ANIMCHANNEL_TORSO, "Torso_BlasterAttack", parms.blendFrames);
                return SRESULT_DONE;
            }
            // The result is dropped because the call is made to advance the generator. The low
            // three bits of the new seed then give 0 to 7, for 4 to 11 shots.
            gameLocal.random.RandomInt();
            blasterShots = 4 + (gameLocal.random.GetSeed() & 7);
            // Flips between 0 and 1, and BlasterAnim adds 1 for the name. The barrel starts at 0,
            // so the first attack plays "blaster_2_preshoot" and the next one
            // "blaster_1_preshoot".
            blasterBarrel = 1 - blasterBarrel;
            PlayChannelAnim(ANIMCHANNEL_TORSO, BlasterAnim("blaster_%d_preshoot").Text(), parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0) ? SRESULT_STAGE(2) : SRESULT_WAIT;
        case 2:
            PlayChannelAnim(ANIMCHANNEL_TORSO, BlasterAnim("blaster_%d_fire").Text(), 0);
            return SRESULT_STAGE(3);
        case 3:
            if (!IsChannelAnimFinished(ANIMCHANNEL_TORSO, 0)) return SRESULT_WAIT;
            // Compares the count before lowering it, so the fire anim plays exactly blasterShots
            // times. From 4, the tests see 4, 3 and 2 and repeat, then see 1 after the fourth shot
            // and go on.
            if (blasterShots-- >= 2) return SRESULT_STAGE(2);
            PlayChannelAnim(ANIMCHANNEL_TORSO, BlasterAnim("blaster_%d_postshoot").Text(), 0);
            return SRESULT_STAGE(4);
        case 4:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterHeavyHoverTank::State_Torso_Strafe(const hxStateParms& parms) {
    // A toss picks the side, and the chosen evade state takes over the channel with the same
    // blend, so this state has no stages of its own.
    ChangeChannelState(ANIMCHANNEL_TORSO, gameLocal.random.RandomFloat() > 0.5f ? "Torso_EvadeRight" : "Torso_EvadeLeft",
                       parms.blendFrames);
    return SRESULT_DONE;
}

int wzMonsterHeavyHoverTank::Evade(const hxStateParms& parms, bool right) {
    switch (parms.stage) {
        case 0: {
            // viewAxis[1] points to the left, hence the minus sign for a dodge to the right. The
            // speed is added once, on entry, to the velocity the tank already has.
            const hxVec3 velocity = physicsObj.LinearVelocityOf(0) + viewAxis[1] * (right ? -strafeSpeed : strafeSpeed);
            physicsObj.AssignUseVelocityMove(true);
            physicsObj.AssignLinearVelocity(velocity);
            PlayChannelAnim(ANIMCHANNEL_TORSO, right ? "evade_right" : "evade_left", parms.blendFrames);
            return SRESULT_STAGE(1);
        }
        case 1:
            return IsChannelAnimFinished(ANIMCHANNEL_TORSO, parms.blendFrames) ? SRESULT_DONE : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterHeavyHoverTank::State_Torso_EvadeLeft(const hxStateParms& parms) { return Evade(parms, false); }
int wzMonsterHeavyHoverTank::State_Torso_EvadeRight(const hxStateParms& parms) { return Evade(parms, true); }
