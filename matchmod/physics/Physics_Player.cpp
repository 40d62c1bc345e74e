// The player physics' state and the operations the player entity and the rest of the game call:
// placing, binding, pushing, impulses, the snapshot and the save record.
#include "matchmod/physics/Physics_Player.h"

#include "baselib/msg/DeltaBitMsg.h"
#include "baselib/math/Rotation.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Clip.h"
#include "renderer/Material.h"

#include <bit>

// Holds the player's move state in two copies, current and saved, and lets the rest of the game
// change it between moves. Each position is kept twice, as a world origin and as a local origin in
// the master's frame, and the placing and turning calls derive one from the other before linking
// the clip model at the result. StashState and UnstashState bracket a push attempt, and NotePushed
// measures the push from the difference between the two copies. The snapshot carries the current
// state only, while the save record writes both copies along with the settings and the results of
// the last checks.
HX_CLASS_DECLARATION(hxPhysics_Actor, hxPhysics_Player)

namespace {
// Carries a float through the integer message fields by its bit pattern, so nothing is rounded on
// the way: 1.0f travels as 0x3F800000, and 0.0f as 0, which is also the base of the zero deltas.
int32_t Bits(float f) { return std::bit_cast<int32_t>(f); }
float Float(int32_t bits) { return std::bit_cast<float>(bits); }
}  // namespace

hxPhysics_Player::hxPhysics_Player() { clipMask = 0; }

void hxPhysics_Player::AcceptCommand(const hxUserCmd& cmd, const hxAngles& angles) {
    command = cmd;
    viewAngles = angles;
}

void hxPhysics_Player::AssignSpeeds(float walk, float crouch) {
    walkSpeed = walk;
    crouchSpeed = crouch;
}

// Landing, knockback and water jump share moveTimer, and the flags tell which of them is running.
// Overwriting a running timer would leave the earlier flag set with a duration that is not its
// own.
void hxPhysics_Player::StartKnockback(int msec) {
    if (current.moveTimer != 0) return;
    current.moveFlags |= MOVE_FLAG_KNOCKBACK_TIMER;
    current.moveTimer = msec;
}

void hxPhysics_Player::ClearPushVelocities() {
    current.pushVelocity.Zero();
    current.lastPushVelocity.Zero();
}

// The body owns its clip model. Passing the model already held keeps it alive, and passing null
// destroys the old one and leaves the body empty, which LinkAtOrigin and the other users of the
// model here allow for.
void hxPhysics_Player::SwapClipModel(hxClipModel* model) {
    if (body.clipModel != nullptr && body.clipModel != model) delete body.clipModel;
    body.clipModel = model;
}

void hxPhysics_Player::LinkAtOrigin() {
    if (body.clipModel != nullptr) body.clipModel->LinkIntoSectors(owner, 0, current.origin, body.clipModel->axis, -1);
}

int hxPhysics_Player::LastSimTime() const { return gameLocal.gameTime; }

void hxPhysics_Player::ImpactInfoAt(int, const hxVec3&, hxImpactInfo* info) const {
    info->inverseMass = inverseMass;
    // A zero inverse inertia stands for a body that no impulse can turn, so the requested point
    // makes no difference to the answer.
    info->inverseInertiaTensor = hxMat3::ZERO;
    info->position.Zero();
    info->velocity = current.velocity;
}

// The velocity changes by impulse times inverse mass, wherever the impulse lands: 5000 on a body
// with inverse mass 0.01 adds 50 units per second. A noclip player is left alone.
void hxPhysics_Player::ApplyImpulseAt(int, const hxVec3&, const hxVec3& impulse) {
    if (current.moveType == PLAYER_MOVE_NOCLIP) return;
    current.velocity += impulse * inverseMass;
}

void hxPhysics_Player::UnstashState() {
    current = saved;
    // The state has to be back before these two calls, or the clip model and the contacts would
    // still belong to the abandoned position.
    LinkAtOrigin();
    RefreshContacts();
}

// The given origin is in the master's frame while bound and in world space otherwise. With a
// master at (100, 0, 0) and an identity axis, (10, 0, 0) puts the player at (110, 0, 0). When the
// owner cannot supply a master frame, the value is taken as a world position.
void hxPhysics_Player::PlaceOrigin(const hxVec3& origin, int) {
    current.localOrigin = origin;
    hxVec3 masterOrigin(0.0f, 0.0f, 0.0f);
    hxMat3 masterAxis = hxMat3::IDENTITY;
    if (master != nullptr && owner != nullptr && owner->MasterFrame(masterOrigin, masterAxis)) {
        current.origin = masterOrigin + origin * masterAxis;
    } else {
        current.origin = origin;
    }
    if (owner != nullptr) LinkAtOrigin();
}

void hxPhysics_Player::PlaceAxis(const hxMat3& axis, int) {
    // The move state has no axis of its own; it lives in the clip model alone, which is linked
    // again where it already stands. Without a model the call has no effect.
    if (body.clipModel != nullptr) body.clipModel->LinkIntoSectors(owner, 0, body.clipModel->origin, axis, -1);
}

void hxPhysics_Player::ShiftBy(const hxVec3& translation, int) {
    current.localOrigin += translation;
    current.origin += translation;
    LinkAtOrigin();
}

void hxPhysics_Player::TurnBy(const hxRotation& rotation, int) {
    // Turns the world origin about the rotation's own centre, so a player standing exactly there
    // keeps its place. The local origin is then derived from the new world origin.
    current.origin = (current.origin - rotation.GetOrigin()) * rotation.ToMat3() + rotation.GetOrigin();
    hxVec3 masterOrigin(0.0f, 0.0f, 0.0f);
    hxMat3 masterAxis = hxMat3::IDENTITY;
    if (master != nullptr && owner != nullptr && owner->MasterFrame(masterOrigin, masterAxis)) {
        // The inverse of the sum in PlaceOrigin: the transpose of a rotation matrix undoes it, so
        // placing this local origin again gives the same world origin.
        current.localOrigin = (current.origin - masterOrigin) * masterAxis.Transpose();
    } else {
        current.localOrigin = current.origin;
    }
    if (body.clipModel != nullptr) {
        body.clipModel->LinkIntoSectors(owner, 0, current.origin, body.clipModel->axis * rotation.ToMat3(), -1);
    }
}

// Binding keeps the player where it is in the world and only works out its local origin. Unbinding
// clears the master and leaves both origins as they are. A call with a master while one is already
// set keeps the first binding and just drops the contacts.
void hxPhysics_Player::AttachToMaster(hxEntity* newMaster, bool) {
    if (newMaster == nullptr) {
        master = nullptr;
        return;
    }
    if (master == nullptr) {
        hxVec3 masterOrigin(0.0f, 0.0f, 0.0f);
        hxMat3 masterAxis = hxMat3::IDENTITY;
        // Only the owner knows its master's frame (a joint, or the master's own pose).
        if (owner == nullptr || !owner->MasterFrame(masterOrigin, masterAxis)) {
            // Fallback when the owner gives no frame: the master's own pose, or the world frame if
            // the master has no physics.
            masterOrigin = newMaster->physics != nullptr ? newMaster->physics->OriginOf(0) : hxVec3(0, 0, 0);
            masterAxis = newMaster->physics != nullptr ? newMaster->physics->AxisOf(0) : hxMat3::IDENTITY;
        }
        current.localOrigin = (current.origin - masterOrigin) * masterAxis.Transpose();
        master = newMaster;
        masterYaw = masterAxis[0].ToYaw();
    }
    DropContacts();
}

void hxPhysics_Player::NotePushed(int deltaTimeMsec) {
    // A push of no duration has no speed to note.
    if (deltaTimeMsec <= 0) return;
    // Relies on StashState having run before the pusher moved the player, since saved.origin is
    // the starting point of the push.
    hxVec3 v = (current.origin - saved.origin) / (float(deltaTimeMsec) * 0.001f);
    // Removes the part of the push along gravity and keeps any lift. A move of (2, 0, -1) in 16 ms
    // is (125, 0, -62.5); with gravity along (0, 0, -1), d is 62.5 and the noted velocity becomes
    // (125, 0, 0).
    const float d = v * gravityNormal;
    if (d > 0.0f) v -= d * gravityNormal;
    // Added rather than assigned, so several pushes before the next move add up.
    current.pushVelocity += v;
}

// The order, widths and delta bases must match SNAPSHOT_FIELDS value for value, or the reader
// takes every later field from the wrong bits.
void hxPhysics_Player::PackSnapshot(hxDeltaBitMsg& msg) const {
    const hxPlayerMoveState& s = current;
    msg.WriteBits(Bits(s.origin.x), 32);
    msg.WriteBits(Bits(s.origin.y), 32);
    msg.WriteBits(Bits(s.origin.z), 32);
    for (int i = 0; i < 3; i++) msg.WriteDelta(0, Bits(s.velocity[i]), 32);
    // Sent against the world origin because the two are equal for a player placed without a
    // master, which leaves no difference to send.
    for (int i = 0; i < 3; i++) msg.WriteDelta(Bits(s.origin[i]), Bits(s.localOrigin[i]), 32);
    for (int i = 0; i < 3; i++) msg.WriteDelta(0, Bits(s.pushVelocity[i]), 32);
    msg.WriteDelta(0, Bits(s.stepRise), 32);
    msg.WriteBits(s.moveType, 3);
    // Eight bits just hold the flags up to MOVE_FLAG_WATERJUMP_TIMER, 128; a further flag would
    // need a wider field here and in SNAPSHOT_FIELDS.
    msg.WriteBits(s.moveFlags, 8);
    msg.WriteDelta(0, s.moveTimer, 32);
    msg.WriteDelta(0, s.slideTimer, 32);
}

void hxPhysics_Player::UnpackSnapshot(hxDeltaBitMsg& msg) {
    int32_t values[SNAPSHOT_FIELD_COUNT];
    hxReadDeltaRecord<SNAPSHOT_FIELDS>(msg, values);
    ApplySnapshot(values);
}

void hxPhysics_Player::ApplySnapshot(const int32_t* values) {
    const int32_t* const origin = values;
    // Indices on v start after the three origin values: 0 to 2 velocity, 3 to 5 local origin, 6 to
    // 8 push velocity, 9 step rise, then type, flags and the two timers. The last, v[13], is
    // values[16].
    const int32_t* const v = values + 3;
    // Copied before s, which aliases current, is overwritten; the log below reports how far the
    // snapshot moved the state.
    const hxVec3 oldOrigin = current.origin;
    const hxVec3 oldVelocity = current.velocity;
    hxPlayerMoveState& s = current;
    for (int i = 0; i < 3; i++) {
        s.origin[i] = Float(origin[i]);
        s.velocity[i] = Float(v[i]);
        s.localOrigin[i] = Float(v[3 + i]);
        s.pushVelocity[i] = Float(v[6 + i]);
    }
    s.stepRise = Float(v[9]);
    s.moveType = v[10];
    s.moveFlags = v[11];
    s.moveTimer = v[12];
    s.slideTimer = v[13];
    if (body.clipModel != nullptr) LinkAtOrigin();
    if (g_gamelog.IntegerValue() != 0) {
        const hxVec3 dOrigin = s.origin - oldOrigin;
        const hxVec3 dVelocity = s.velocity - oldVelocity;
        gameLogLocal.SetFloat("origin_delta_x", dOrigin.x);
        gameLogLocal.SetFloat("origin_delta_y", dOrigin.y);
        gameLogLocal.SetFloat("origin_delta_z", dOrigin.z);
        gameLogLocal.SetFloat("velocity_delta_x", dVelocity.x);
        gameLogLocal.SetFloat("velocity_delta_y", dVelocity.y);
        gameLogLocal.SetFloat("velocity_delta_z", dVelocity.z);
    }
}

namespace {
// ReadState must read the same fields in the same order. Unlike the snapshot, this record includes
// lastPushVelocity.
void WriteState(hxSaveGame* savefile, const hxPlayerMoveState& s) {
    savefile->WriteVec3(s.origin);
    savefile->WriteVec3(s.velocity);
    savefile->WriteVec3(s.localOrigin);
    savefile->WriteVec3(s.pushVelocity);
    savefile->WriteVec3(s.lastPushVelocity);
    savefile->WriteFloat(s.stepRise);
    savefile->WriteInt(s.moveType);
    savefile->WriteInt(s.moveFlags);
    savefile->WriteInt(s.moveTimer);
    savefile->WriteInt(s.slideTimer);
}

void ReadState(hxRestoreGame* savefile, hxPlayerMoveState& s) {
    savefile->ReadVec3(s.origin);
    savefile->ReadVec3(s.velocity);
    savefile->ReadVec3(s.localOrigin);
    savefile->ReadVec3(s.pushVelocity);
    savefile->ReadVec3(s.lastPushVelocity);
    savefile->ReadFloat(s.stepRise);
    savefile->ReadInt(s.moveType);
    savefile->ReadInt(s.moveFlags);
    savefile->ReadInt(s.moveTimer);
    savefile->ReadInt(s.slideTimer);
}
}  // namespace

void hxPhysics_Player::Save(hxSaveGame* savefile) const {
    WriteState(savefile, current);
    WriteState(savefile, saved);
    savefile->WriteFloat(walkSpeed);
    savefile->WriteFloat(crouchSpeed);
    savefile->WriteFloat(stepHeight);
    savefile->WriteFloat(jumpHeight);
    savefile->WriteInt(debugLevel);
    savefile->WriteUserCmd(command);
    savefile->WriteAngles(viewAngles);
    savefile->WriteInt(frameMsec);
    savefile->WriteFloat(frameTime);
    savefile->WriteFloat(playerSpeed);
    savefile->WriteVec3(viewForward);
    savefile->WriteVec3(viewRight);
    savefile->WriteBool(walking);
    savefile->WriteBool(groundPlane);
    savefile->WriteTrace(groundTrace);
    // Stored by name, because a pointer has no meaning in a later run; Restore looks the material
    // up again.
    savefile->WriteString(groundMaterial != nullptr ? groundMaterial->GetName() : "");
    savefile->WriteBool(ladder);
    savefile->WriteVec3(ladderNormal);
    savefile->WriteInt(waterLevel);
    savefile->WriteInt(waterType);
}

void hxPhysics_Player::Restore(hxRestoreGame* savefile) {
    ReadState(savefile, current);
    ReadState(savefile, saved);
    savefile->ReadFloat(walkSpeed);
    savefile->ReadFloat(crouchSpeed);
    savefile->ReadFloat(stepHeight);
    savefile->ReadFloat(jumpHeight);
    savefile->ReadInt(debugLevel);
    savefile->ReadUserCmd(command);
    savefile->ReadAngles(viewAngles);
    savefile->ReadInt(frameMsec);
    savefile->ReadFloat(frameTime);
    savefile->ReadFloat(playerSpeed);
    savefile->ReadVec3(viewForward);
    savefile->ReadVec3(viewRight);
    savefile->ReadBool(walking);
    savefile->ReadBool(groundPlane);
    savefile->ReadTrace(groundTrace);
    hxStr material;
    savefile->ReadString(material);
    savefile->ReadBool(ladder);
    savefile->ReadVec3(ladderNormal);
    savefile->ReadInt(waterLevel);
    savefile->ReadInt(waterType);
    // Cleared first, so that a failed read or a missing declaration manager leaves no material
    // instead of the one held before the restore.
    groundMaterial = nullptr;
    if (!savefile->Failed() && material.Length() > 0 && declManager != nullptr) {
        groundMaterial = declManager->FindMaterial(material.Text(), true);
    }
}
