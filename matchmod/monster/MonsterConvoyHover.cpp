// wzMonsterConvoyHover: the rigid body it flies as, its impulses toward the chosen bearing,
// height and distance, its tilt and facing, the alternating blaster and the tumble of its death.
#include "matchmod/monster/MonsterConvoyHover.h"

#include "baselib/containers/Dict.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/script/Event.h"
#include "matchmod/vehicle/VehicleAI.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Flies a vehicle monster as a rigid body steered by impulses. Each frame with a driver,
// FrameUpdate probes the path ahead, adjusts the wanted height and distance, lets MovementStep
// push toward them and the wanted bearing, runs the base update and then tilts the body by its
// recent velocity. The Idle and BlasterAttack states run beside this and share lastShotTime: Idle
// queues the burst and then itself, and the burst calls FireShot. Spawn has to fill physicsObj
// before installing it, and read the keys before drawing a first bearing.
const hxStateCallback wzMonsterConvoyHover::stateTable[] = {
    MONSTER_STATE(wzMonsterConvoyHover, "Idle", State_Idle),
    MONSTER_STATE(wzMonsterConvoyHover, "BlasterAttack", State_BlasterAttack),
    MONSTER_STATE(wzMonsterConvoyHover, "BeamAttack", State_BeamAttack),
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(wzVehicleMonster, wzMonsterConvoyHover, wzMonsterConvoyHover::stateTable)

namespace {
const hxVec3 ZERO(0.0f, 0.0f, 0.0f);
const hxVec4 WHITE(1.0f, 1.0f, 1.0f, 1.0f);

// Widened before the subtraction, so two int32 times far apart cannot overflow.
int64_t Since(int32_t time) { return static_cast<int64_t>(gameLocal.gameTime) - time; }
}  // namespace

wzMonsterConvoyHover::~wzMonsterConvoyHover() {
    // Nothing may point at the member once it goes.
    InstallPhysics(nullptr);
}

// An empty key or a missing animator gives -1, the value FireShot takes as no gun on that side.
int wzMonsterConvoyHover::JointOf(const char* key) {
    const char* name = spawnArgs.GetString(key, "");
    hxAnimator* animator = AnimatorOf();
    return name[0] != '\0' && animator != nullptr ? animator->FindJoint(name) : -1;
}

void wzMonsterConvoyHover::ReadSpawnKeys() {
    rightGunJoint = JointOf("joint_gun_right");
    leftGunJoint = JointOf("joint_gun_left");
    minYaw = spawnArgs.GetFloat("minYaw", "0");
    maxYaw = spawnArgs.GetFloat("maxYaw", "360");
    // Two zeros would pin the craft to a single bearing, so they are read as the full circle.
    if (minYaw == 0.0f && maxYaw == 0.0f) maxYaw = 360.0f;
    minHeight = spawnArgs.GetFloat("minHeight", "10");
    maxHeight = spawnArgs.GetFloat("maxHeight", "70");
    const float minDistance = spawnArgs.GetFloat("minDistance", "100");
    const float maxDistance = spawnArgs.GetFloat("maxDistance", "500");
    // Kept squared so MovementStep can compare without a root: 100 and 500 become 10000 and
    // 250000.
    minDistanceSqr = minDistance * minDistance;
    maxDistanceSqr = maxDistance * maxDistance;
    blasterAttackDuration = Monster_SecondsKeyMs(spawnArgs, "blasterAttackDuration", "1");
    blasterAttackRate = Monster_SecondsKeyMs(spawnArgs, "blasterAttackRate", ".25");
}

void wzMonsterConvoyHover::PickYaw() { desiredYaw = RandomFloatRange(minYaw, maxYaw); }
void wzMonsterConvoyHover::PickHeight() { desiredHeight = RandomFloatRange(minHeight, maxHeight); }
// The draw is made over squared distances, so it leans to the far side: the middle of 10000 and
// 250000 is 130000, about 361 units and not 300.
void wzMonsterConvoyHover::PickDistance() { desiredDistanceSqr = RandomFloatRange(minDistanceSqr, maxDistanceSqr); }

void wzMonsterConvoyHover::Spawn() {
    physicsObj.SetOwnerEntity(this);
    LoadCollisionModel(&physicsObj);
    // The place is copied from the physics in use so far. This has to come before InstallPhysics,
    // after which physics is this very body.
    if (physics != nullptr && physics != &physicsObj) {
        physicsObj.PlaceOrigin(physics->OriginOf(0), -1);
        physicsObj.PlaceAxis(physics->AxisOf(0), -1);
    }
    physicsObj.AssignContents(CONTENTS, -1);
    physicsObj.AssignClipMask(CLIPMASK, -1);
    physicsObj.AssignFriction(spawnArgs.GetFloat("friction_linear", "1"), spawnArgs.GetFloat("friction_angular", "1"),
                              spawnArgs.GetFloat("friction_contact", "1"));
    physicsObj.AssignBounciness(spawnArgs.GetFloat("bouncyness", "0.6"));
    // Height is held by the lift impulses alone. Gravity comes back when the pilot is gone or the
    // craft is destroyed.
    physicsObj.AssignGravity(ZERO);
    InstallPhysics(&physicsObj);
    if (hxAnimator* anim = AnimatorOf()) {
        const int idle = anim->FindAnim(spawnArgs.GetString("anim", "idle"));
        if (idle != 0) anim->CycleAnim(0, idle, gameLocal.gameTime, 0);
    }
    EnableThinking(TH_THINK);
    // The first bearing, height and distance below come from the ranges read here.
    ReadSpawnKeys();
    shotCount = 0;
    PickYaw();
    desiredHeight = 0.5f * (minHeight + maxHeight);
    desiredDistanceSqr = 0.5f * (minDistanceSqr + maxDistanceSqr);
    lastShotTime = 0;
    ChangeState("Idle");
    hoverFlags = FLAG_FACE_PLAYER;
    // Level samples at the start, so the tilt builds up from zero.
    for (hxVec3& sample : tiltHistory) sample = ZERO;
    if (hxAnimator* anim = AnimatorOf()) {
        const int thruster = anim->FindJoint(spawnArgs.GetString("joint_thruster", "tail_thrusters"));
        const wzDeclEffect* exhaust = gameLocal.GetEffect(spawnArgs, "fx_exhaust", nullptr);
        if (thruster >= 0 && exhaust != nullptr) {
            PlayEffectOnJoint(exhaust, thruster, ZERO, hxMat3::IDENTITY, true, ZERO, false, false, 0, WHITE);
        }
    }
    StartSoundByKey("snd_flyloop", 0, 0, false, nullptr);
}

// Restore reads in exactly this order, with the body between shotCount and the tilt samples.
void wzMonsterConvoyHover::Save(hxSaveGame* savefile) const {
    savefile->WriteFloat(desiredYaw);
    savefile->WriteFloat(desiredHeight);
    savefile->WriteFloat(desiredDistanceSqr);
    savefile->WriteInt(lastShotTime);
    savefile->WriteInt(attackStartTime);
    savefile->WriteInt(shotCount);
    savefile->WriteStaticObject(physicsObj);
    // Field by field: the same 96 bytes on every machine.
    for (const hxVec3& sample : tiltHistory) savefile->WriteVec3(sample);
    savefile->WriteByte(hoverFlags);
}

void wzMonsterConvoyHover::Restore(hxRestoreGame* savefile) {
    savefile->ReadFloat(desiredYaw);
    savefile->ReadFloat(desiredHeight);
    savefile->ReadFloat(desiredDistanceSqr);
    savefile->ReadInt(lastShotTime);
    savefile->ReadInt(attackStartTime);
    savefile->ReadInt(shotCount);
    physicsObj.SetOwnerEntity(this);
    // ClipModelAt answers the shared scratch box when a body has none: count the real ones.
    if (physicsObj.ClipModelCount() == 0) {
        // physics is still the body used before the restore, so it is looked at before
        // StorePhysicsPointer replaces it below. The model is copied, so the two bodies do not
        // share one.
        const hxClipModel* current = physics != nullptr && physics->ClipModelCount() > 0 ? physics->ClipModelAt(0) : nullptr;
        if (current != nullptr) physicsObj.SetClipModel(new hxClipModel(*current), 1.0f, 0, true);
    }
    savefile->ReadStaticObject(physicsObj);
    StorePhysicsPointer(&physicsObj);
    if (hxClipModel* model = physicsObj.ClipModelAt(0)) model->enabled = true;
    for (hxVec3& sample : tiltHistory) savefile->ReadVec3(sample);
    savefile->ReadByte(hoverFlags);
    // Gun joints, ranges and attack times are not in the save; the keys give them again.
    ReadSpawnKeys();
}

// ---- Flight ---------------------------------------------------------------------------------------

hxEntity* wzMonsterConvoyHover::Target() const {
    const wzVehicleAI* ai = DriverAI();
    hxEntity* enemy = ai != nullptr ? ai->enemy.ent.GetEntity() : nullptr;
    if (enemy != nullptr) return enemy;
    return gameLocal.GetLocalPlayer();
}

bool wzMonsterConvoyHover::PilotSeated() const {
    const wzVehicleAI* ai = DriverAI();
    const hxEntity* pilot = ai != nullptr ? ai->Driver() : nullptr;
    // The type test has to come before the cast, since the pilot is held as a plain entity.
    return pilot != nullptr && pilot->IsType(hxActor::Type) && static_cast<const hxActor*>(pilot)->vehicleSeat.IsInVehicle();
}

void wzMonsterConvoyHover::FrameUpdate() {
    wzVehicleAI* ai = DriverAI();
    // Without its driver the base removes the craft; the handle is never followed after this.
    if (ai == nullptr) {
        wzVehicleMonster::FrameUpdate();
        return;
    }
    // MovementStep still runs with the seat empty, so the lift impulses go on against this
    // gravity.
    if (!PilotSeated()) physicsObj.AssignGravity(gameLocal.GetGravity());

    const hxVec3 origin = physicsObj.OriginOf(0);
    hxVec3 direction = physicsObj.LinearVelocityOf(0);
    // A craft at rest keeps a zero direction, and the probe then has no length.
    if (direction.LengthSqr() > 0.0f) direction.Normalize();
    hxTrace probe;
    gameLocal.TracePoint(this, probe, origin, origin + direction * 100.0f, 0x400001, nullptr);
    // The contents must equal this value exactly: a surface that also carries other bits does not
    // count.
    if (probe.fraction < 1.0f && probe.contact.contents == 0x400000) {
        physicsObj.ApplyImpulseAt(0, origin, physicsObj.LinearVelocityOf(0) * 2.0f);
        PickYaw();
        // Up to twice maxHeight is allowed here, 140 with the default 70, while the clamp for an
        // unseen enemy below brings it back to maxHeight. The inner max keeps the upper bound from
        // falling under the lower one, which std::clamp does not permit.
        desiredHeight = std::clamp(desiredHeight + 5.0f, minHeight, std::max(minHeight, 2.0f * maxHeight));
        desiredDistanceSqr = std::clamp(desiredDistanceSqr + 5.0f, minDistanceSqr, std::max(minDistanceSqr, maxDistanceSqr));
    }
    const hxEntity* enemy = ai->enemy.ent.GetEntity();
    // Without sight of the enemy the craft climbs by 5 a frame and closes in. The distance step is
    // taken from a square: at 250000, or 500 units, it is about 0.005 units.
    if (!ai->CanSeeEntity(enemy, false)) {
        desiredHeight = std::clamp(desiredHeight + 5.0f, minHeight, std::max(minHeight, maxHeight));
        desiredDistanceSqr = std::clamp(desiredDistanceSqr - 5.0f, minDistanceSqr, std::max(minDistanceSqr, maxDistanceSqr));
    }
    MovementStep();
    wzVehicleMonster::FrameUpdate();
    // After the base update physics may no longer be this body, and the tilt is then left out.
    if (physics != &physicsObj) return;
    UpdateTilt();
}

void wzMonsterConvoyHover::MovementStep() {
    const hxEntity* target = Target();
    if (target == nullptr || target->physics == nullptr) return;
    const hxVec3 o = physicsObj.OriginOf(0);
    const hxVec3 t = target->physics->OriginOf(0);
    const hxMat3& axis = physicsObj.AxisOf(0);
    // Height is left out, so bearing and distance are measured on the ground plane, from the craft
    // to the target.
    const hxVec3 flat(t.x - o.x, t.y - o.y, 0.0f);
    const float bearing = flat.ToAngles().yaw;
    // Bearing, height and distance work alike: close enough to the wish, a new one is drawn;
    // otherwise a push of fixed size goes toward it. The craft therefore keeps moving instead of
    // settling.
    if (std::fabs(bearing - desiredYaw) < 10.0f) {
        PickYaw();
    } else {
        physicsObj.ApplyImpulseAt(0, o, axis[1] * (bearing > desiredYaw ? SIDE_IMPULSE : -SIDE_IMPULSE));
        // One step in twenty draws a new bearing before the old one is reached, so the craft does
        // not chase one bearing for long.
        if (RandomFraction() < 0.05f) PickYaw();
    }
    const float h = o.z - t.z;
    if (std::fabs(h - desiredHeight) < 5.0f) {
        PickHeight();
    } else {
        // Lift acts along world z and not the craft's own axis, so tilting does not turn it
        // sideways. With the target at z 100 and a wish of 40, it pushes up below 140 and down
        // above.
        physicsObj.ApplyImpulseAt(0, o, hxVec3(0.0f, 0.0f, o.z < t.z + desiredHeight ? LIFT_IMPULSE : -LIFT_IMPULSE));
    }
    const float d = flat.x * flat.x + flat.y * flat.y;
    // The band is in squared units: around 300 units, or 90000, 20 is only about 0.03 units either
    // way.
    if (std::fabs(d - desiredDistanceSqr) <= 20.0f) {
        PickDistance();
    } else {
        physicsObj.ApplyImpulseAt(0, o, axis[0] * (d >= desiredDistanceSqr ? FORWARD_IMPULSE : -FORWARD_IMPULSE));
    }
}

void wzMonsterConvoyHover::UpdateTilt() {
    const hxVec3 v = physicsObj.LinearVelocityOf(0);
    // The oldest sample falls off the front. Copying must run upward, or a sample would be
    // overwritten before it is moved.
    for (int i = 0; i + 1 < TILT_SAMPLES; i++) tiltHistory[i] = tiltHistory[i + 1];
    // The limits are reached at 900 units a second for x and 500 for z.
    tiltHistory[TILT_SAMPLES - 1] = hxVec3(std::clamp(v.x / 20.0f, -45.0f, 45.0f), 0.0f, std::clamp(v.z / 20.0f, -25.0f, 25.0f));
    hxVec3 tilt = ZERO;
    // 0.125 is one eighth, so it has to change along with TILT_SAMPLES. A jump from 0 to 40 shows
    // as 5, then 10, and in full after eight updates, which smooths out sudden pushes.
    for (const hxVec3& sample : tiltHistory) tilt += sample * 0.125f;
    // Facing comes before the axis is read, so a turn made here is part of the angles below.
    if (hxPlayer* local = gameLocal.GetLocalPlayer()) FaceEntity(local);
    hxAngles angles = physicsObj.AxisOf(0).ToAngles();
    // Only about a third of the pitch is kept, 20 degrees becoming 7, before the tilt is applied
    // on top.
    angles.pitch *= 0.35f;
    physicsObj.PlaceAxis(hxAngles(tilt.x, tilt.y, tilt.z).ToMat3() * angles.ToMat3(), -1);
}

void wzMonsterConvoyHover::OnDestroyed() {
    hoverFlags |= FLAG_DESTROYED;
    // One draw per axis, x first: the order of the draws is part of the behaviour.
    hxVec3 spin;
    for (int i = 0; i < 3; i++) spin[i] = RandomFloatRange(180.0f, 250.0f);
    physicsObj.AssignAngularVelocity(spin);
    // With gravity back and friction at zero, the body falls and nothing from friction slows the
    // spin just given.
    physicsObj.AssignGravity(gameLocal.GetGravity());
    physicsObj.AssignFriction(0.0f, 0.0f, 0.0f);
    if (const wzDeclEffect* death = gameLocal.GetEffect(spawnArgs, "fx_death", nullptr)) {
        hxVec3 up = -physicsObj.GravityDirection();
        gameLocal.PlayEffect(death, physicsObj.OriginOf(0), Monster_AxisAlong(up), false, ZERO, false, false, 0, WHITE);
    }
}

// ---- Shots and states -------------------------------------------------------------------------------

void wzMonsterConvoyHover::FireShot() {
    const int32_t count = shotCount;
    // The wrap keeps the turns in order: INT32_MAX is odd and fires the right gun, and 0 is even
    // and fires the left. The first shot after Spawn is from the left.
    shotCount = count == INT32_MAX ? 0 : count + 1;
    const int joint = (count & 1) != 0 ? rightGunJoint : leftGunJoint;
    // The count has already moved on, so a missing joint costs that gun its shot and the other gun
    // is next.
    if (joint < 0) return;
    hxVec3 origin;
    hxMat3 axis;
    if (!JointWorldTransform(joint, gameLocal.gameTime, origin, axis)) return;
    if (const wzDeclEffect* flash = gameLocal.GetEffect(spawnArgs, "fx_muzzleflash", nullptr)) {
        PlayEffectOnJoint(flash, joint, ZERO, hxMat3::IDENTITY, false, ZERO, false, false, 0, WHITE);
    }
    const char* defName = spawnArgs.GetString("def_attack_blaster", "");
    hxDict args;
    args.Set("classname", defName);
    // With no def name nothing is spawned, though the muzzle flash has already played.
    hxEntity* spawned = defName[0] != '\0' ? gameLocal.SpawnEntityByDefName(defName, &args) : nullptr;
    if (spawned == nullptr) return;
    if (!spawned->IsType(hxProjectile::Type)) {
        spawned->PostEventAfterMs(&EV_Remove, 0);
        return;
    }
    hxVec3 aim = EnemyOffset();
    // Normalize returns the old length. A zero offset has no direction, so the shot follows the
    // gun joint's forward axis.
    if (aim.Normalize() == 0.0f) aim = axis[0];
    auto* shot = static_cast<hxProjectile*>(spawned);
    shot->PrepareToLaunch(this, origin, aim, nullptr, nullptr);
    shot->Launch(origin, aim, physicsObj.PushedLinearVelocity(), 0.0f, 1.0f);
}

int wzMonsterConvoyHover::State_Idle(const hxStateParms&) {
    const wzVehicleAI* ai = DriverAI();
    if (ai == nullptr) return SRESULT_DONE;
    // Drawn again on each pass, so the pause since the last shot varies between checks from 1000
    // to 1200 ms.
    const int64_t pause = RandomIntRange(1000, 1200);
    if (Since(lastShotTime) <= pause || !CanSeeEntity(ai->enemy.ent.GetEntity(), false)) return SRESULT_WAIT;
    // The order of the two calls makes the loop: one burst, then back here. Without a driver
    // nothing is queued and the loop ends.
    QueueState("BlasterAttack");
    QueueState("Idle");
    return SRESULT_DONE;
}

int wzMonsterConvoyHover::State_BlasterAttack(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            attackStartTime = gameLocal.gameTime;
            return SRESULT_STAGE(1);
        case 1:
            lastShotTime = gameLocal.gameTime;
            FireShot();
            return SRESULT_STAGE(2);
        case 2:
            // The duration is tested before the rate, so no shot is fired once the burst has run
            // out. With the default keys the first shot goes at 0 ms and another whenever more
            // than 250 ms have passed, until more than 1000 ms are gone.
            if (Since(attackStartTime) > blasterAttackDuration) return SRESULT_DONE;
            return Since(lastShotTime) > blasterAttackRate ? SRESULT_STAGE(1) : SRESULT_WAIT;
    }
    return SRESULT_ERROR;
}

int wzMonsterConvoyHover::State_BeamAttack(const hxStateParms& parms) { return State_BlasterAttack(parms); }
