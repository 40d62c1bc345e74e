// The static physics: one body linked at its pose, no contacts, no velocities, and the snapshot
// layout of its pose.
#include "matchmod/physics/Physics_Static.h"

#include "baselib/math/Quat.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Force.h"

#include <bit>

// Implements the parts of a motionless single body that need more than one call. All of it works
// on the one hxSingleBody in body: sweeps and content tests start from its current pose, snapshots
// carry that pose, and saves add the owner, the clip model and the binding flags. Velocity queries
// answer with a shared zero vector, and gravity comes from cvars instead of the object. Each
// writer and its reader must keep the same field order, because no call passes a field name.
HX_CLASS_DECLARATION(hxPhysics, hxPhysics_Static)

namespace {

// The velocity getters return references, so the zero they hand out has to outlive every call.
const hxVec3 kZeroVector(0.0f, 0.0f, 0.0f);
const hxVec3 kGravityDirection(0.0f, 0.0f, -1.0f);

// Moves the bits unchanged instead of converting the number: 1.0f becomes 0x3F800000, not 1. The
// reader gets back exactly the float that was written.
int32_t FloatBits(float value) { return std::bit_cast<int32_t>(value); }
float BitsFloat(int32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace

hxPhysics_Static::~hxPhysics_Static() {
    // An owner that has already switched to another physics is left alone. Without the second
    // test, destroying an unused object would throw out the physics the owner now runs on.
    if (body.owner != nullptr && body.owner->physics == this) body.owner->InstallPhysics(nullptr);
    hxForce::NotifyPhysicsRemoved(this);
}

// Density and body id are dropped, since there is no mass and only one body; freeOld is handed on.
void hxPhysics_Static::SetClipModel(hxClipModel* model, float, int, bool freeOld) { body.SetClipModel(model, freeOld); }

void hxPhysics_Static::ImpactInfoAt(int, const hxVec3&, hxImpactInfo* info) const {
    // Reports a value-initialised record whatever the point or id; a null info is accepted and
    // ignored.
    if (info != nullptr) *info = hxImpactInfo{};
}

const hxVec3& hxPhysics_Static::LinearVelocityOf(int) const { return kZeroVector; }
const hxVec3& hxPhysics_Static::AngularVelocityOf(int) const { return kZeroVector; }
const hxVec3& hxPhysics_Static::PushedLinearVelocity() const { return kZeroVector; }
const hxVec3& hxPhysics_Static::PushedAngularVelocity() const { return kZeroVector; }

// One record for every static physics: the single-player gravity taken once, the match's
// gravity read again at each call while the game is multiplayer.
const hxVec3& hxPhysics_Static::GravityVector() const {
    // The initialiser runs at the first call only, so a later change of g_gravity does not reach
    // this vector. Callers get a reference to the shared record: with g_mp_gravity at 800 a
    // multiplayer call makes it (0, 0, -800) for everyone holding it.
    static hxVec3 gravity(0.0f, 0.0f, -g_gravity.FloatValue());
    if (gameLocal.isMultiplayer) gravity.Set(0.0f, 0.0f, -g_mp_gravity.FloatValue());
    return gravity;
}

const hxVec3& hxPhysics_Static::GravityDirection() const { return kGravityDirection; }

void hxPhysics_Static::ClipTranslation(hxTrace& results, const hxVec3& translation, const hxClipModel* model) const {
    // The mask is fixed at CONTENTS_SOLID because this class ignores assigned clip masks.
    SweepTranslation(body.owner, body.clipModel, body.current.origin, body.current.axis, CONTENTS_SOLID, results,
                     translation, model);
}

void hxPhysics_Static::ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const {
    SweepRotation(body.owner, body.clipModel, body.current.origin, body.current.axis, CONTENTS_SOLID, results,
                  rotation, model);
}

int hxPhysics_Static::ContentsTouching(const hxClipModel* model) const {
    return ContentsTouchedBy(body.owner, body.clipModel, model);
}

const hxContactInfo& hxPhysics_Static::ContactAt(int) const {
    noContact = hxContactInfo{};
    return noContact;
}

// Twelve 32-bit fields: the origin and the compact quaternion of the axis plainly, then the
// local pair each against its world field, so an unbound body costs six change bits more.
void hxPhysics_Static::PackSnapshot(hxDeltaBitMsg& msg) const {
    const hxStaticPose& pose = body.current;
    // The compact form keeps three components and rebuilds the fourth from unit length, so the
    // axis has to be a pure rotation. That sends three floats in place of nine.
    const hxCQuat q = pose.axis.ToCompactQuat();
    const hxCQuat lq = pose.localAxis.ToCompactQuat();
    const int32_t world[6] = {FloatBits(pose.origin.x), FloatBits(pose.origin.y), FloatBits(pose.origin.z),
                              FloatBits(q.x), FloatBits(q.y), FloatBits(q.z)};
    const int32_t local[6] = {FloatBits(pose.localOrigin.x), FloatBits(pose.localOrigin.y),
                              FloatBits(pose.localOrigin.z), FloatBits(lq.x), FloatBits(lq.y), FloatBits(lq.z)};
    // All six world fields go first, 6 * 32 = 192 bits, because each of them is the base that the
    // reader needs for its local partner.
    for (int32_t bits : world) msg.WriteBits(bits, 32);
    for (int i = 0; i < 6; i++) msg.WriteDelta(world[i], local[i], 32);
}

void hxPhysics_Static::UnpackSnapshot(hxDeltaBitMsg& msg) {
    int32_t world[6];
    int32_t local[6];
    for (int32_t& bits : world) bits = msg.ReadBits(32);
    // The base must be the world value just read at the same index; any other base would rebuild a
    // wrong local field.
    for (int i = 0; i < 6; i++) local[i] = msg.ReadDelta(world[i], 32);
    hxStaticPose& pose = body.current;
    pose.origin.Set(BitsFloat(world[0]), BitsFloat(world[1]), BitsFloat(world[2]));
    pose.axis = hxCQuat(BitsFloat(world[3]), BitsFloat(world[4]), BitsFloat(world[5])).ToMat3();
    pose.localOrigin.Set(BitsFloat(local[0]), BitsFloat(local[1]), BitsFloat(local[2]));
    pose.localAxis = hxCQuat(BitsFloat(local[3]), BitsFloat(local[4]), BitsFloat(local[5])).ToMat3();
}

void hxPhysics_Static::Save(hxSaveGame* savefile) const {
    // Restore reads in exactly this order: owner, world pose, local pose, clip model, then bound
    // before orientated.
    savefile->WriteObject(body.owner);
    savefile->WriteVec3(body.current.origin);
    savefile->WriteMat3(body.current.axis);
    savefile->WriteVec3(body.current.localOrigin);
    savefile->WriteMat3(body.current.localAxis);
    savefile->WriteClipModel(body.clipModel);
    savefile->WriteBool(body.bound);
    savefile->WriteBool(body.orientated);
}

void hxPhysics_Static::Restore(hxRestoreGame* savefile) {
    hxClass* ownerObject = nullptr;
    hxStaticPose pose;
    hxClipModel* model = nullptr;
    bool bound = false;
    bool orientated = false;
    savefile->ReadObject(ownerObject);
    savefile->ReadVec3(pose.origin);
    savefile->ReadMat3(pose.axis);
    savefile->ReadVec3(pose.localOrigin);
    savefile->ReadMat3(pose.localAxis);
    savefile->ReadClipModel(model);
    savefile->ReadBool(bound);
    savefile->ReadBool(orientated);
    // Guards the static_cast to hxEntity below. A null owner passes, as a body may have been saved
    // without one.
    if (!savefile->Failed() && ownerObject != nullptr && !ownerObject->IsType(hxEntity::Type)) {
        savefile->Error("hxPhysics_Static::Restore: owner is not an entity");
    }
    if (savefile->Failed()) {
        // The model may have been read before a later field failed. Nothing else here holds it
        // yet, so it is freed; deleting null does nothing.
        delete model;
        return;
    }
    body.owner = static_cast<hxEntity*>(ownerObject);
    body.current = pose;
    // The restored clip model linked itself again; the one held before goes.
    if (body.clipModel != model) delete body.clipModel;
    body.clipModel = model;
    body.bound = bound;
    body.orientated = orientated;
}
