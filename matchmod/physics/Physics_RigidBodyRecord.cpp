// The rigid body's two persistent forms: the snapshot (world pose raw, momenta and forces as
// 16-bit small floats, the local pose as deltas against the world pose) and the save record.
#include "matchmod/physics/Physics_RigidBody.h"

#include "baselib/math/Math.h"
#include "baselib/math/Quat.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/SnapshotBits.h"

#include <bit>
#include <memory>
#include <cstdint>

namespace {

// Bits and Float copy the 32-bit pattern without converting the number, so 1.0f becomes 0x3F800000
// and comes back exactly. The integer message calls can then carry a pose without rounding.
int32_t Bits(float value) { return std::bit_cast<int32_t>(value); }
float Float(int32_t bits) { return std::bit_cast<float>(bits); }

// Lossy: the value is rounded to the small format. The code must fit in the 16 bits the snapshot
// gives it, so the two width constants cannot grow past that together with the sign. Forces and
// torques use this format too.
int32_t Momentum(float value) {
    return hxMath::FloatToBits(value, RB_LINEAR_MOMENTUM_EXPONENT_BITS, RB_LINEAR_MOMENTUM_MANTISSA_BITS);
}
// Must use the same two widths as Momentum, or every decoded momentum, force and torque is wrong.
float MomentumValue(int32_t code) {
    return hxMath::BitsToFloat(code, RB_LINEAR_MOMENTUM_EXPONENT_BITS, RB_LINEAR_MOMENTUM_MANTISSA_BITS);
}
// Push speeds have their own pair of widths, so their codes must not be mixed with those of
// Momentum.
int32_t PushSpeed(float value) {
    return hxMath::FloatToBits(value, RB_VELOCITY_EXPONENT_BITS, RB_VELOCITY_MANTISSA_BITS);
}
float PushSpeedValue(int32_t code) {
    return hxMath::BitsToFloat(code, RB_VELOCITY_EXPONENT_BITS, RB_VELOCITY_MANTISSA_BITS);
}

}  // namespace

// The fields carry no tags: UnpackSnapshot has to read the same widths in the same order. The
// fixed part is 32 + 6 * 32 + 6 * 16 = 320 bits, followed by 15 delta fields. Mass, friction,
// flags and the saved state are not sent, so the receiver keeps its own.
void hxPhysics_RigidBody::PackSnapshot(hxDeltaBitMsg& msg) const {
    // Each rotation travels as three quaternion components instead of nine matrix elements.
    const hxCQuat q = current.motion.orientation.ToCompactQuat();
    const hxCQuat lq = current.localAxis.ToCompactQuat();
    const int32_t world[6] = {Bits(current.motion.position.x), Bits(current.motion.position.y),
                              Bits(current.motion.position.z), Bits(q.x), Bits(q.y), Bits(q.z)};
    const int32_t local[6] = {Bits(current.localOrigin.x), Bits(current.localOrigin.y), Bits(current.localOrigin.z),
                              Bits(lq.x), Bits(lq.y), Bits(lq.z)};
    // All 32 bits are needed, since a moving body has the restTime -1.
    msg.WriteBits(current.restTime, 32);
    for (int32_t bits : world) msg.WriteBits(bits, 32);
    for (int i = 0; i < 3; i++) msg.WriteBits(Momentum(current.motion.linearMomentum[i]), 16);
    for (int i = 0; i < 3; i++) msg.WriteBits(Momentum(current.motion.angularMomentum[i]), 16);
    // The world pose has to be in the message already, because the reader uses it as the base for
    // these deltas.
    for (int i = 0; i < 6; i++) msg.WriteDelta(world[i], local[i], 32);
    // The base is zero in its encoded form, as the deltas are taken between 16-bit codes and not
    // between floats.
    const int32_t noPush = PushSpeed(0.0f);
    const int32_t noForce = Momentum(0.0f);
    // Covers the linear half of pushVelocity; the angular half is not in the message and stays as
    // it was on the receiver.
    for (int i = 0; i < 3; i++) msg.WriteDelta(noPush, PushSpeed(current.pushVelocity[i]), 16);
    for (int i = 0; i < 3; i++) msg.WriteDelta(noForce, Momentum(current.externalForce[i]), 16);
    for (int i = 0; i < 3; i++) msg.WriteDelta(noForce, Momentum(current.externalTorque[i]), 16);
}

// Writes into current while reading, unlike Restore, which reads everything aside first.
void hxPhysics_RigidBody::UnpackSnapshot(hxDeltaBitMsg& msg) {
    current.restTime = msg.ReadBits(32);
    int32_t world[6];
    for (int32_t& bits : world) bits = msg.ReadBits(32);
    for (int i = 0; i < 3; i++) current.motion.linearMomentum[i] = MomentumValue(msg.ReadBits(16));
    for (int i = 0; i < 3; i++) current.motion.angularMomentum[i] = MomentumValue(msg.ReadBits(16));
    int32_t local[6];
    // Reads against the world bits just received, not against the body's previous pose.
    for (int i = 0; i < 6; i++) local[i] = msg.ReadDelta(world[i], 32);
    const int32_t noPush = PushSpeed(0.0f);
    const int32_t noForce = Momentum(0.0f);
    for (int i = 0; i < 3; i++) current.pushVelocity[i] = PushSpeedValue(msg.ReadDelta(noPush, 16));
    for (int i = 0; i < 3; i++) current.externalForce[i] = MomentumValue(msg.ReadDelta(noForce, 16));
    for (int i = 0; i < 3; i++) current.externalTorque[i] = MomentumValue(msg.ReadDelta(noForce, 16));

    // Positions return bit for bit, while the orientation is rebuilt from a quaternion and can
    // differ from the sender's matrix by rounding.
    current.motion.position.Set(Float(world[0]), Float(world[1]), Float(world[2]));
    current.motion.orientation = hxCQuat(Float(world[3]), Float(world[4]), Float(world[5])).ToMat3();
    current.localOrigin.Set(Float(local[0]), Float(local[1]), Float(local[2]));
    current.localAxis = hxCQuat(Float(local[3]), Float(local[4]), Float(local[5])).ToMat3();
    // Comes last because it places the clip model at the position and orientation set above.
    LinkAtPose();
}

namespace {

// Full precision, with all six push components and whole matrices. ReadState mirrors this order,
// so a field added here must be added there at the same place.
void WriteState(hxSaveGame* savefile, const hxRigidBodyState& s) {
    savefile->WriteInt(s.restTime);
    savefile->WriteFloat(s.lastStep);
    savefile->WriteVec3(s.localOrigin);
    savefile->WriteMat3(s.localAxis);
    savefile->WriteVec6(s.pushVelocity);
    savefile->WriteVec3(s.externalForce);
    savefile->WriteVec3(s.externalTorque);
    savefile->WriteVec3(s.motion.position);
    savefile->WriteMat3(s.motion.orientation);
    savefile->WriteVec3(s.motion.linearMomentum);
    savefile->WriteVec3(s.motion.angularMomentum);
}

void ReadState(hxRestoreGame* savefile, hxRigidBodyState& s) {
    int32_t restTime = 0;
    savefile->ReadInt(restTime);
    s.restTime = restTime;
    savefile->ReadFloat(s.lastStep);
    savefile->ReadVec3(s.localOrigin);
    savefile->ReadMat3(s.localAxis);
    savefile->ReadVec6(s.pushVelocity);
    savefile->ReadVec3(s.externalForce);
    savefile->ReadVec3(s.externalTorque);
    savefile->ReadVec3(s.motion.position);
    savefile->ReadMat3(s.motion.orientation);
    savefile->ReadVec3(s.motion.linearMomentum);
    savefile->ReadVec3(s.motion.angularMomentum);
}

}  // namespace

// The inverse mass and inverse inertia are stored beside the values they belong to, so Restore
// does not have to derive them again.
void hxPhysics_RigidBody::Save(hxSaveGame* savefile) const {
    WriteState(savefile, current);
    WriteState(savefile, saved);
    savefile->WriteFloat(linearFriction);
    savefile->WriteFloat(angularFriction);
    savefile->WriteFloat(contactFriction);
    savefile->WriteFloat(bounciness);
    savefile->WriteClipModel(clipModel);
    savefile->WriteFloat(mass);
    savefile->WriteFloat(inverseMass);
    savefile->WriteVec3(centerOfMass);
    savefile->WriteMat3(inertiaTensor);
    savefile->WriteMat3(inverseInertiaTensor);
    savefile->WriteBool(floorDropPending);
    savefile->WriteBool(solidTestPending);
    savefile->WriteBool(impactsIgnored);
    savefile->WriteBool(contactsIgnored);
    savefile->WriteBool(boundToMaster);
    savefile->WriteBool(masterOrientated);
}

void hxPhysics_RigidBody::Restore(hxRestoreGame* savefile) {
    // Read aside, so a refused record changes nothing.
    hxRigidBodyState readCurrent;
    hxRigidBodyState readSaved;
    // In record order: linear, angular and contact friction, then bounciness.
    float friction[4] = {};
    hxClipModel* model = nullptr;
    // Held while the rest is read: a failing read may throw.
    std::unique_ptr<hxClipModel> heldModel;
    float readMass = 0.0f;
    float readInverseMass = 0.0f;
    hxVec3 center;
    hxMat3 tensor;
    hxMat3 inverseTensor;
    // Same order as the WriteBool calls in Save, from floorDropPending to masterOrientated.
    bool flags[6] = {};
    ReadState(savefile, readCurrent);
    ReadState(savefile, readSaved);
    for (float& f : friction) savefile->ReadFloat(f);
    savefile->ReadClipModel(model);
    heldModel.reset(model);
    savefile->ReadFloat(readMass);
    savefile->ReadFloat(readInverseMass);
    savefile->ReadVec3(center);
    savefile->ReadMat3(tensor);
    savefile->ReadMat3(inverseTensor);
    for (bool& b : flags) savefile->ReadBool(b);
    // On this return heldModel deletes the model just read, and the body keeps its old state and
    // model.
    if (savefile->Failed()) return;
    // Ownership passes to the body only after the check; the steps from here on read nothing more
    // from the record.
    heldModel.release();
    current = readCurrent;
    saved = readSaved;
    linearFriction = friction[0];
    angularFriction = friction[1];
    contactFriction = friction[2];
    bounciness = friction[3];
    // The body owns its model, so the old one is freed here. The comparison keeps a model that is
    // already installed from being deleted and then stored again.
    if (clipModel != model) delete clipModel;
    clipModel = model;
    mass = readMass;
    inverseMass = readInverseMass;
    centerOfMass = center;
    inertiaTensor = tensor;
    inverseInertiaTensor = inverseTensor;
    floorDropPending = flags[0];
    solidTestPending = flags[1];
    impactsIgnored = flags[2];
    contactsIgnored = flags[3];
    boundToMaster = flags[4];
    masterOrientated = flags[5];
}
