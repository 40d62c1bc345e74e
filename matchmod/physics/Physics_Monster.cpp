// The monster physics: the step (master following, free flight and fall, the walk with its slide
// and step move), the ground probe, placing, the snapshot and the save record.
#include "matchmod/physics/Physics_Monster.h"

#include "baselib/math/Rotation.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AI.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/SnapshotBits.h"
#include "matchmod/physics/SlideHelpers.h"

#include <bit>

// Moves a character one step at a time on the state in current. A bound body just follows its
// master; a free one that is awake probes the ground, then either slides through the air under
// gravity or walks with StepMove, and is linked again at its new place. A restTime of zero or more
// means at rest and -1 awake, and the setters that change position or velocity wake it. NotePushed
// measures a push against the stashed state, and the next step takes it up.
HX_CLASS_DECLARATION(hxPhysics_Actor, hxPhysics_Monster)

namespace {

constexpr float GROUND_PROBE_DEPTH = 0.25f;
constexpr int MAX_SLIDE_SURFACES = 3;

int32_t PackVelocity(float v) {
    return hxMath::FloatToBits(v, PMONSTER_VELOCITY_EXPONENT_BITS, PMONSTER_VELOCITY_MANTISSA_BITS);
}
float UnpackVelocity(int32_t bits) {
    return hxMath::BitsToFloat(bits, PMONSTER_VELOCITY_EXPONENT_BITS, PMONSTER_VELOCITY_MANTISSA_BITS);
}
// One sign bit beside exponent and mantissa; packing and unpacking must agree on this width.
constexpr int PACKED_VELOCITY_BITS = 1 + PMONSTER_VELOCITY_EXPONENT_BITS + PMONSTER_VELOCITY_MANTISSA_BITS;

}  // namespace

// A negative rest time marks the body awake, so a new one is simulated until it first comes to
// rest.
hxPhysics_Monster::hxPhysics_Monster() {
    current.restTime = -1;
    saved.restTime = -1;
}

// A zero delta does not wake a resting body. The delta serves one walking step; a step through the
// air, or one where velocityDrivesDelta is set, replaces it with velocity times time.
void hxPhysics_Monster::AssignDelta(const hxVec3& delta) {
    moveDelta = delta;
    if (!IsZeroVector(delta)) WakeUp();
}

// Reads the game clock instead of the lastSimTime that the shared body keeps.
int hxPhysics_Monster::LastSimTime() const { return gameLocal.gameTime; }

// Moves the clip model along the line with its present axis, passing the owner along with the
// mask. Callers read fraction 1 as a clear way and endPosition as the place reached.
void hxPhysics_Monster::Sweep(hxTrace& trace, const hxVec3& start, const hxVec3& end) const {
    const hxClipModel* model = body.clipModel;
    gameLocal.Translation(owner, trace, start, end, model, model != nullptr ? model->axis : hxMat3::IDENTITY,
                          clipMask, owner);
}

void hxPhysics_Monster::LinkAt(const hxVec3& origin) {
    if (body.clipModel != nullptr) body.clipModel->LinkIntoSectors(owner, 0, origin, body.clipModel->axis, -1);
}

// Switching off the physics thinking goes together with the rest time, so WakeUp has to undo both.
void hxPhysics_Monster::Rest() {
    current.restTime = gameLocal.gameTime;
    current.velocity.Zero();
    if (owner != nullptr) owner->DisableThinking(TH_PHYSICS);
}

// Sweeps a short way along gravity and settles onGround and groundEntity for this step. Without a
// gravity direction there is no down to probe, so both are cleared.
void hxPhysics_Monster::ProbeGround() {
    hxMonsterMoveState& s = current;
    if (IsZeroVector(gravityNormal)) {
        s.onGround = false;
        groundEntity = hxEntityHandle();
        return;
    }
    hxTrace trace{};
    Sweep(trace, s.origin, s.origin + gravityNormal * GROUND_PROBE_DEPTH);
    if (trace.fraction == 1.0f) {
        s.onGround = false;
        groundEntity = hxEntityHandle();
        return;
    }
    hxEntity* ground = EntityAtNumber(trace.contact.entityNumber);
    groundEntity = hxEntityHandle(ground);
    // On a floor too steep to walk, groundEntity stays set while onGround is false. With a limit
    // of 0.7, a normal whose part against gravity is 0.6 ends here.
    if (-(gravityNormal * trace.contact.normal) < walkableFloorCosine) {
        s.onGround = false;
        return;
    }
    s.onGround = true;
    // The ground is looked up again from its handle after this call, so an entity removed by the
    // impact handling comes back as null and not as a stale pointer.
    if (owner != nullptr) owner->HandleImpact(trace, s.velocity);
    // What it stands on feels its weight, unless that is the world or cannot move.
    ground = groundEntity.GetEntity();
    if (trace.contact.entityNumber != WORLD_ENTITY_NUM && ground != nullptr) {
        hxImpactInfo info;
        ground->ImpactInfoAt(owner, trace.contact.clipId, trace.contact.point, &info);
        // An inverse mass of zero means immovable, and it would also be a division by zero below.
        if (info.inverseMass != 0.0f) {
            // The inverse mass is that of the thing stood on: with 0.01, a velocity of 30 gives an
            // impulse of 30 / 0.1 = 300, a tenth of that velocity times a mass of 100.
            ground->ApplyImpulseAt(owner, 0, trace.contact.point, s.velocity / (info.inverseMass * 10.0f));
        }
    }
}

// Sweeps up to three times, bending both move and velocity along each surface it hits. A clear
// first sweep is OK, a clear later one SLID, and three hits in a row BLOCKED; even then origin has
// advanced as far as the sweeps got.
int hxPhysics_Monster::SlideMove(hxVec3& origin, hxVec3& velocity, const hxVec3& delta) {
    lastBlocker = nullptr;
    hxVec3 move = delta;
    for (int attempt = 0; attempt < MAX_SLIDE_SURFACES; attempt++) {
        hxTrace trace{};
        Sweep(trace, origin, origin + move);
        origin = trace.endPosition;
        if (trace.fraction == 1.0f) return attempt == 0 ? MOVE_OUTCOME_OK : MOVE_OUTCOME_SLID;
        if (trace.contact.entityNumber != NO_ENTITY_NUM) lastBlocker = EntityAtNumber(trace.contact.entityNumber);
        move = ClipAgainstSurface(move, trace.contact.normal);
        velocity = ClipAgainstSurface(velocity, trace.contact.normal);
    }
    return MOVE_OUTCOME_BLOCKED;
}

// First slides on the level. If that is clear, the body is set down on a floor within step height;
// if not, it tries the same move again from a raised position and keeps that only when it gets
// further.
int hxPhysics_Monster::StepMove(hxVec3& origin, hxVec3& velocity, const hxVec3& delta) {
    if (IsZeroVector(delta)) return MOVE_OUTCOME_OK;

    // Works on copies, so that the raised attempt can start from the untouched origin and
    // velocity.
    hxVec3 slideOrigin = origin;
    hxVec3 slideVelocity = velocity;
    const int slid = SlideMove(slideOrigin, slideVelocity, delta);
    const hxVec3 down = gravityNormal * stepHeight;
    hxTrace trace{};

    if (slid == MOVE_OUTCOME_OK) {
        velocity = slideVelocity;
        if (IsZeroVector(gravityNormal) || deltaMoveForced) {
            origin = slideOrigin;
            return MOVE_OUTCOME_OK;
        }
        // Keeps the body on the floor when walking downhill or down stairs. With a step height of
        // 16, a floor 8 lower stops the sweep at fraction 0.5 and the body is put there; a deeper
        // drop leaves it level, and a later probe finds no ground.
        Sweep(trace, slideOrigin, slideOrigin + down);
        if (trace.fraction < 1.0f) {
            origin = trace.endPosition;
            return MOVE_OUTCOME_STEPPED;
        }
        origin = slideOrigin;
        return MOVE_OUTCOME_OK;
    }

    // An actor in the way: no stepping over it, the body only settles where it slid to.
    if (lastBlocker != nullptr && lastBlocker->IsType(hxActor::Type)) {
        Sweep(trace, slideOrigin, slideOrigin + down);
        origin = trace.endPosition;
        velocity = slideVelocity;
        return MOVE_OUTCOME_BLOCKED;
    }

    if (IsZeroVector(gravityNormal)) return slid;

    // Subtracting down goes up. Fraction 0 means no headroom at all, so the slide result stands; a
    // partial rise is still used.
    Sweep(trace, origin, origin - down);
    if (trace.fraction == 0.0f) {
        origin = slideOrigin;
        velocity = slideVelocity;
        return slid;
    }
    hxVec3 raisedOrigin = trace.endPosition;
    hxVec3 raisedVelocity = velocity;
    // This second slide resets lastBlocker, which afterwards names what the raised attempt ran
    // into, or null if its way was clear.
    if (SlideMove(raisedOrigin, raisedVelocity, delta) == MOVE_OUTCOME_BLOCKED) {
        origin = slideOrigin;
        velocity = slideVelocity;
        return slid;
    }
    // Sets the body down on the obstacle: raised by 16 over a step 10 high, it comes to rest 10
    // above where it began.
    Sweep(trace, raisedOrigin, raisedOrigin + down);
    const hxVec3 steppedOrigin = trace.endPosition;

    // A step that leaves it no further along than sliding, or onto a steep floor, is refused.
    if ((slideOrigin - origin).LengthSqr() >= (steppedOrigin - origin).LengthSqr() ||
        -(gravityNormal * trace.contact.normal) < walkableFloorCosine) {
        origin = slideOrigin;
        velocity = slideVelocity;
        return MOVE_OUTCOME_SLID;
    }
    origin = steppedOrigin;
    velocity = raisedVelocity;
    return MOVE_OUTCOME_STEPPED;
}

// The order matters: own velocity is separated from the push, the ground is probed, the move is
// made, then the body is linked, contacts are refreshed and the push is added back.
bool hxPhysics_Monster::Simulate(int stepMsec, int) {
    const float t = static_cast<float>(stepMsec) * 0.001f;
    hxMonsterMoveState& s = current;
    lastMoveResult = MOVE_OUTCOME_OK;
    lastBlocker = nullptr;
    const hxVec3 oldOrigin = s.origin;

    // Handled before the rest test, so a bound body follows its master even while it has a rest
    // time.
    if (master != nullptr) {
        hxVec3 mo(0.0f, 0.0f, 0.0f);
        hxMat3 ma = hxMat3::IDENTITY;
        if (owner != nullptr) owner->MasterFrame(mo, ma);
        // The local origin is turned into the master's frame: with the master at (100, 0, 0) and
        // turned 90 degrees, a local origin of (10, 0, 0) lands at (100, 10, 0).
        s.origin = mo + s.localOrigin * ma;
        LinkAt(s.origin);
        // Velocity is read off the distance covered, 2 units in 50 msec being 40 units a second. A
        // step of no length leaves it as it was.
        if (t > 0.0f) s.velocity = (s.origin - oldOrigin) / t;
        const float yaw = ma[0].ToYaw();
        masterDeltaYaw = yaw - masterYaw;
        masterYaw = yaw;
        return true;
    }
    if (s.restTime >= 0) return true;
    // The walk below divides by the step time, so a step of zero length must end here.
    if (t <= 0.0f) return true;

    WakeContactEntities();
    // The step works with the velocity relative to whatever pushed the body; the push is added
    // back after the move.
    s.velocity -= s.pushVelocity;
    // No path returns between here and LinkAt below, so the clip model does not stay out of the
    // sectors after the step.
    if (body.clipModel != nullptr) body.clipModel->UnlinkFromSectors();

    ProbeGround();
    // Positive means rising against gravity: with gravity along (0, 0, -1), a velocity of (0, 0,
    // -5) gives -5. Without a gravity direction, z counts as up.
    const float upSpeed = IsZeroVector(gravityNormal) ? s.velocity.z : -(s.velocity * gravityNormal);

    // Rising faster than 1 counts as leaving the ground even if the probe still touches it, which
    // lets a jump get away. A forced delta keeps a body that is not flying in the walking branch,
    // on ground or not.
    if (flying || (!deltaMoveForced && (!s.onGround || upSpeed > 1.0f))) {
        if (upSpeed < 0.0f) {
            lastMoveResult = MOVE_OUTCOME_FALLING;
        } else {
            s.onGround = false;
            lastMoveResult = MOVE_OUTCOME_OK;
        }
        moveDelta = s.velocity * t;
        if (!IsZeroVector(moveDelta)) {
            lastMoveResult = SlideMove(s.origin, s.velocity, moveDelta);
            moveDelta.Zero();
        }
        // Added after the move, so gravity from this step first shows in the distance covered by
        // the next one.
        if (!flying) s.velocity += gravityVector * t;
    } else {
        if (velocityDrivesDelta) {
            moveDelta = s.velocity * t;
        } else {
            s.velocity = moveDelta / t;
        }
        // Takes out the part along gravity, so that walking velocity stays level.
        s.velocity -= gravityNormal * (s.velocity * gravityNormal);
        // Nothing to walk means rest: thinking stops, and the body stays put until something calls
        // WakeUp, such as a nonzero AssignDelta or an impulse.
        if (IsZeroVector(moveDelta)) {
            Rest();
        } else {
            // An AI that moves by flying only slides here, since StepMove would pull it down to
            // any floor within step height.
            const bool flyingAI = owner != nullptr && owner->IsType(hxAI::Type) &&
                                  static_cast<const hxAI*>(owner)->move.moveType == MOVETYPE_FLY;
            lastMoveResult = flyingAI ? SlideMove(s.origin, s.velocity, moveDelta)
                                      : StepMove(s.origin, s.velocity, moveDelta);
            moveDelta.Zero();
            // Sliding along a slope or a step can tilt the velocity again, so it is levelled a
            // second time.
            s.velocity -= gravityNormal * (s.velocity * gravityNormal);
        }
    }

    LinkAt(s.origin);
    // Follows the linking, so that contacts are looked for at the new position.
    RefreshContacts();
    s.velocity += s.pushVelocity;
    s.lastPushVelocity = s.pushVelocity;
    // Emptied so that pushes noted before the next step add up from zero; lastPushVelocity keeps
    // what was just used.
    s.pushVelocity.Zero();

    if (LiesOutsideWorld()) {
        gameLocal.Warning("clip model outside world bounds for entity '%s' at (%s)",
                          owner != nullptr ? owner->NameText() : "", s.origin.ToString(0));
        // Stops a lost body from falling on, and from repeating the warning each step until it is
        // woken.
        Rest();
    }
    return true;
}

void hxPhysics_Monster::ImpactInfoAt(int, const hxVec3&, hxImpactInfo* info) const {
    if (info == nullptr) return;
    *info = hxImpactInfo{};
    info->inverseMass = inverseMass;
    info->velocity = current.velocity;
}

// The point is not used, so an impulse changes only the linear velocity: 500 at an inverse mass of
// 0.01 adds 5.
void hxPhysics_Monster::ApplyImpulseAt(int, const hxVec3&, const hxVec3& impulse) {
    if (impactsIgnored) return;
    current.velocity += impulse * inverseMass;
    WakeUp();
}

void hxPhysics_Monster::WakeUp() {
    current.restTime = -1;
    if (owner != nullptr) owner->EnableThinking(TH_PHYSICS);
}

void hxPhysics_Monster::SettleToRest() { Rest(); }

// Takes back the whole state, rest time and push velocity included, then links the clip model
// there before contacts are refreshed.
void hxPhysics_Monster::UnstashState() {
    current = saved;
    LinkAt(current.origin);
    RefreshContacts();
}

// While bound, the given origin is read in the master's frame and the world origin derived from
// it; otherwise the two are the same.
void hxPhysics_Monster::PlaceOrigin(const hxVec3& origin, int) {
    current.localOrigin = origin;
    if (master != nullptr) {
        hxVec3 mo(0.0f, 0.0f, 0.0f);
        hxMat3 ma = hxMat3::IDENTITY;
        if (owner != nullptr) owner->MasterFrame(mo, ma);
        current.origin = mo + origin * ma;
    } else {
        current.origin = origin;
    }
    LinkAt(current.origin);
    WakeUp();
}

// The axis is held by the clip model and not by current, so turning it in place is all that
// happens; without a model only the wake-up remains.
void hxPhysics_Monster::PlaceAxis(const hxMat3& axis, int) {
    if (body.clipModel != nullptr) body.clipModel->LinkIntoSectors(owner, 0, body.clipModel->origin, axis, -1);
    WakeUp();
}

void hxPhysics_Monster::ShiftBy(const hxVec3& translation, int) {
    current.localOrigin += translation;
    current.origin += translation;
    LinkAt(current.origin);
    WakeUp();
}

void hxPhysics_Monster::TurnBy(const hxRotation& rotation, int) {
    const hxMat3& r = rotation.ToMat3();
    // Turns about the rotation's own origin: the position is taken relative to that point,
    // rotated, and moved back.
    current.origin = (current.origin - rotation.GetOrigin()) * r + rotation.GetOrigin();
    if (master != nullptr) {
        hxVec3 mo(0.0f, 0.0f, 0.0f);
        hxMat3 ma = hxMat3::IDENTITY;
        if (owner != nullptr) owner->MasterFrame(mo, ma);
        // The reverse of the step's own formula; the transpose undoes a pure rotation. With a
        // master at (100, 0, 0) turned 90 degrees, (100, 10, 0) becomes the local origin (10, 0,
        // 0).
        current.localOrigin = (current.origin - mo) * ma.Transpose();
    } else {
        current.localOrigin = current.origin;
    }
    if (body.clipModel != nullptr) {
        body.clipModel->LinkIntoSectors(owner, 0, current.origin, body.clipModel->axis * r, -1);
    }
    WakeUp();
}

void hxPhysics_Monster::AssignLinearVelocity(const hxVec3& velocity, int) {
    current.velocity = velocity;
    WakeUp();
}

void hxPhysics_Monster::AttachToMaster(hxEntity* newMaster, bool) {
    if (newMaster != nullptr) {
        if (master == nullptr) {
            hxVec3 mo(0.0f, 0.0f, 0.0f);
            hxMat3 ma = hxMat3::IDENTITY;
            if (owner != nullptr) owner->MasterFrame(mo, ma);
            // Chosen so that the first step with an unmoved master gives back the present position
            // and the body does not jump.
            current.localOrigin = (current.origin - mo) * ma.Transpose();
            master = newMaster;
            // Starting from the yaw at binding makes the first masterDeltaYaw count only the turn
            // since then.
            masterYaw = ma[0].ToYaw();
        }
        DropContacts();
    } else if (master != nullptr) {
        master = nullptr;
        // A body may have been at rest when released, so it has to be woken to fall or walk by
        // itself again.
        WakeUp();
    }
}

// Compares with the stashed origin, so StashState must run before the push. A shift of 4 units in
// 100 msec adds 40 units a second, and several pushes before one step add up.
void hxPhysics_Monster::NotePushed(int deltaTimeMsec) {
    if (deltaTimeMsec <= 0) return;
    current.pushVelocity += (current.origin - saved.origin) / (static_cast<float>(deltaTimeMsec) * 0.001f);
}

// The origin plainly, the velocity packed into 16 bits a value, the local origin against the
// origin (free while unbound) and the push velocity against zero.
void hxPhysics_Monster::PackSnapshot(hxDeltaBitMsg& msg) const {
    const hxMonsterMoveState& s = current;
    for (int i = 0; i < 3; i++) msg.WriteBits(std::bit_cast<int32_t>(s.origin[i]), 32);
    for (int i = 0; i < 3; i++) msg.WriteBits(PackVelocity(s.velocity[i]), PACKED_VELOCITY_BITS);
    for (int i = 0; i < 3; i++) {
        // The base is the exact bit pattern sent above, so equal origins show no difference.
        msg.WriteDelta(std::bit_cast<int32_t>(s.origin[i]), std::bit_cast<int32_t>(s.localOrigin[i]), 32);
    }
    for (int i = 0; i < 3; i++) msg.WriteDelta(PackVelocity(0.0f), PackVelocity(s.pushVelocity[i]), PACKED_VELOCITY_BITS);
    msg.WriteBits(s.restTime, 32);
    msg.WriteBits(s.onGround ? 1 : 0, 1);
}

void hxPhysics_Monster::UnpackSnapshot(hxDeltaBitMsg& msg) {
    hxMonsterMoveState& s = current;
    // The raw bits are kept because the local origin was encoded against them and needs the same
    // base to decode.
    int32_t origin[3];
    for (int32_t& bits : origin) bits = msg.ReadBits(32);
    for (int i = 0; i < 3; i++) s.origin[i] = std::bit_cast<float>(origin[i]);
    for (int i = 0; i < 3; i++) s.velocity[i] = UnpackVelocity(msg.ReadBits(PACKED_VELOCITY_BITS));
    for (int i = 0; i < 3; i++) s.localOrigin[i] = std::bit_cast<float>(msg.ReadDelta(origin[i], 32));
    for (int i = 0; i < 3; i++) {
        s.pushVelocity[i] = UnpackVelocity(msg.ReadDelta(PackVelocity(0.0f), PACKED_VELOCITY_BITS));
    }
    s.restTime = msg.ReadBits(32);
    s.onGround = msg.ReadBits(1) != 0;
}

namespace {

// ReadState must take the fields in this same order, as the record carries no names.
void WriteState(hxSaveGame* savefile, const hxMonsterMoveState& s) {
    savefile->WriteInt(s.restTime);
    savefile->WriteBool(s.onGround);
    savefile->WriteVec3(s.origin);
    savefile->WriteVec3(s.velocity);
    savefile->WriteVec3(s.localOrigin);
    savefile->WriteVec3(s.pushVelocity);
    savefile->WriteVec3(s.lastPushVelocity);
}

void ReadState(hxRestoreGame* savefile, hxMonsterMoveState& s) {
    savefile->ReadInt(s.restTime);
    savefile->ReadBool(s.onGround);
    savefile->ReadVec3(s.origin);
    savefile->ReadVec3(s.velocity);
    savefile->ReadVec3(s.localOrigin);
    savefile->ReadVec3(s.pushVelocity);
    savefile->ReadVec3(s.lastPushVelocity);
}

}  // namespace

void hxPhysics_Monster::Save(hxSaveGame* savefile) const {
    WriteState(savefile, current);
    WriteState(savefile, saved);
    savefile->WriteFloat(stepHeight);
    savefile->WriteFloat(walkableFloorCosine);
    savefile->WriteVec3(moveDelta);
    savefile->WriteBool(deltaMoveForced);
    savefile->WriteBool(flying);
    savefile->WriteBool(velocityDrivesDelta);
    savefile->WriteBool(impactsIgnored);
    savefile->WriteInt(lastMoveResult);
    savefile->WriteObject(lastBlocker);
}

// Reads everything into locals and commits only after the last check, so a failed record leaves
// the object as it was. The reads follow the order in Save, current state before stashed.
void hxPhysics_Monster::Restore(hxRestoreGame* savefile) {
    hxMonsterMoveState readCurrent;
    hxMonsterMoveState readSaved;
    float height = 0.0f;
    float floorCosine = 0.0f;
    hxVec3 delta;
    bool forced = false;
    bool fly = false;
    bool velocityMove = false;
    bool ignored = false;
    int32_t result = 0;
    hxClass* blocker = nullptr;
    ReadState(savefile, readCurrent);
    ReadState(savefile, readSaved);
    savefile->ReadFloat(height);
    savefile->ReadFloat(floorCosine);
    savefile->ReadVec3(delta);
    savefile->ReadBool(forced);
    savefile->ReadBool(fly);
    savefile->ReadBool(velocityMove);
    savefile->ReadBool(ignored);
    savefile->ReadInt(result);
    savefile->ReadObject(blocker);
    // Guards the unchecked cast at the end; a null blocker is accepted.
    if (!savefile->Failed() && blocker != nullptr && !blocker->IsType(hxEntity::Type)) {
        savefile->Error("hxPhysics_Monster::Restore: blocker is not an entity");
    }
    if (savefile->Failed()) return;
    current = readCurrent;
    saved = readSaved;
    stepHeight = height;
    walkableFloorCosine = floorCosine;
    moveDelta = delta;
    deltaMoveForced = forced;
    flying = fly;
    velocityDrivesDelta = velocityMove;
    impactsIgnored = ignored;
    lastMoveResult = result;
    lastBlocker = static_cast<hxEntity*>(blocker);
}
