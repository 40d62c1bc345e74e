// The rigid body's state and mass properties: the clip model and the mass it gives, impulses
// and forces, placing and binding, the clip queries and the pushed velocity.
#include "matchmod/physics/Physics_RigidBody.h"

#include "baselib/math/Ode.h"
#include "baselib/math/Rotation.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/ClipModel.h"

#include <bit>
#include <cstdint>

// Holds a rigid body's motion as linear and angular momentum and derives velocities from it
// through the mass and inertia. SetClipModel supplies those mass values. Impulses, forces and
// placement act on the current state, relink the clip model where the pose changes, and wake the
// body so that its owner thinks physics again. For a body bound to a master, a local pose is kept
// beside the world pose, and pushes are measured against the saved state.
HX_CLASS_DECLARATION(hxPhysics_Base, hxPhysics_RigidBody)

namespace {

// The largest ratio between inertia diagonal entries before the tensor is limited.
constexpr float MAX_INERTIA_RATIO = 10.0f;
// The integrator's dimension: one hxRigidBodyMotion of floats.
constexpr int MOTION_FLOATS = 18;

// A value that is not a number fails both comparisons and is refused as well.
bool InUnitRange(float value) { return value >= 0.0f && value <= 1.0f; }

// All eight exponent bits set: infinite or not a number.
bool IsFiniteMass(float m) { return (std::bit_cast<uint32_t>(m) & 0x7f800000u) != 0x7f800000u; }

// The velocity getters return references to these two variables, which all rigid bodies share. The
// next call on any body overwrites the value, so copy it before asking again.
hxVec3 gLinearVelocity(0.0f, 0.0f, 0.0f);
hxVec3 gAngularVelocity(0.0f, 0.0f, 0.0f);

}  // namespace

hxPhysics_RigidBody::hxPhysics_RigidBody() {
    current.lastStep = static_cast<float>(gameLocal.frameMsec) * 0.001f;
    // Gives the saved state a valid start, so that restoring before anything has been saved
    // returns to this one.
    saved = current;
    AssignClipMask(1, -1);
    integrator = new hxODE_Euler(MOTION_FLOATS, RigidBodyStateRates, this);
}

// The body owns its clip model and its integrator.
hxPhysics_RigidBody::~hxPhysics_RigidBody() {
    delete clipModel;
    clipModel = nullptr;
    delete integrator;
    integrator = nullptr;
}

const char* hxPhysics_RigidBody::OwnerName() const { return owner != nullptr ? owner->name.Text() : ""; }

const char* hxPhysics_RigidBody::OwnerClassName() const {
    return owner != nullptr ? owner->GetClassType()->className : "";
}

void hxPhysics_RigidBody::LinkAtPose() {
    if (clipModel != nullptr) {
        clipModel->LinkIntoSectors(owner, clipModel->clipId, current.motion.position, current.motion.orientation);
    }
}

// Sets no inverses; the caller has to derive them afterwards, as SetClipModel does.
void hxPhysics_RigidBody::UseUnitMass() {
    mass = 1.0f;
    centerOfMass.Zero();
    inertiaTensor = hxMat3::IDENTITY;
}

// Must follow each change of inertiaTensor. A diagonal tensor entry of 12 is stored as 1/72, so a
// given angular momentum turns the body at a sixth of the plain rate.
void hxPhysics_RigidBody::DeriveInverseInertia() {
    // A tensor that does not invert is kept as it is, so the result is a sixth of the tensor.
    inverseInertiaTensor = inertiaTensor;
    inverseInertiaTensor.Invert();
    inverseInertiaTensor *= 1.0f / 6.0f;
}

void hxPhysics_RigidBody::SetClipModel(hxClipModel* model, float density, int, bool freeOld) {
    // Setting the model already in use must not free it, hence the compare.
    if (clipModel != nullptr && clipModel != model && freeOld) delete clipModel;
    clipModel = model;
    // With no model the mass values stay as they were.
    if (clipModel == nullptr) return;
    clipModel->LinkIntoSectors(owner, 0, current.motion.position, current.motion.orientation, -1);

    float newMass = 0.0f;
    hxVec3 newCenter(0.0f, 0.0f, 0.0f);
    hxMat3 newTensor = hxMat3::IDENTITY;
    clipModel->GetMassProperties(density, newMass, newCenter, newTensor);
    mass = newMass;
    centerOfMass = newCenter;
    inertiaTensor = newTensor;

    // The smallest diagonal entry divides below, so one of 0 or less is an invalid mass too.
    const float d[3] = {inertiaTensor[0][0], inertiaTensor[1][1], inertiaTensor[2][2]};
    // Finds the index of the smallest entry: for (3, 1, 2) the first test fails, 1 < 2 holds, and
    // the result is 1.
    const int smallest = d[0] < d[1] ? (d[0] < d[2] ? 0 : 2) : (d[1] < d[2] ? 1 : 2);
    // Written as negated comparisons so that a mass that is not a number is caught too.
    if (!(mass > 0.0f) || !IsFiniteMass(mass) || !(d[smallest] > 0.0f)) {
        gameLocal.Warning("hxPhysics_RigidBody::SetClipModel: invalid mass for entity '%s' type '%s'", OwnerName(),
                          OwnerClassName());
        // Falling back to mass 1 keeps the divisions below valid for a model without a usable
        // mass.
        UseUnitMass();
    } else {
        const float dm = d[smallest];
        if (d[0] / dm > MAX_INERTIA_RATIO || d[1] / dm > MAX_INERTIA_RATIO || d[2] / dm > MAX_INERTIA_RATIO) {
            gameLocal.DeveloperWarning(
                "hxPhysics_RigidBody::SetClipModel: unbalanced inertia tensor for entity '%s' type '%s'", OwnerName(),
                OwnerClassName());
            float scale[3] = {1.0f, 1.0f, 1.0f};
            for (int k = 0; k < 3; k++) {
                // Both other axes end up at ten times the smallest: a diagonal of (1, 50, 5) gets
                // the factors (1, 0.2, 2) and becomes (1, 10, 10).
                if (k != smallest) scale[k] = MAX_INERTIA_RATIO * dm / d[k];
            }
            for (int row = 0; row < 3; row++) {
                // The factors apply to whole columns, so entries off the diagonal are scaled
                // along.
                for (int k = 0; k < 3; k++) inertiaTensor[row][k] *= scale[k];
            }
        }
    }
    inverseMass = 1.0f / mass;
    DeriveInverseInertia();
    // The old momenta belonged to the old mass and would mean a different velocity now, so the
    // body starts at rest.
    current.motion.linearMomentum.Zero();
    current.motion.angularMomentum.Zero();
}

void hxPhysics_RigidBody::AssignMass(float newMass, int) {
    // The ratio below divides by the old mass and the inverse by the new one.
    if (!(newMass > 0.0f) || !IsFiniteMass(newMass)) {
        gameLocal.Warning("hxPhysics_RigidBody::SetClipModel: invalid mass for entity '%s' type '%s'", OwnerName(),
                          OwnerClassName());
        return;
    }
    // Inertia grows in proportion to mass, so going from 10 to 20 doubles it. This has to run
    // before mass is overwritten. Momentum is left alone, so the same change halves the body's
    // linear velocity.
    inertiaTensor *= newMass / mass;
    DeriveInverseInertia();
    mass = newMass;
    inverseMass = 1.0f / mass;
}

hxVec3 hxPhysics_RigidBody::CenterOfMassWorld() const {
    return current.motion.position + centerOfMass * current.motion.orientation;
}

hxMat3 hxPhysics_RigidBody::WorldInverseInertia() const {
    const hxMat3& a = current.motion.orientation;
    // Carries the inverse inertia from the body's axes to world axes. It depends on the
    // orientation and is therefore worked out on each call.
    return a.Transpose() * inverseInertiaTensor * a;
}

void hxPhysics_RigidBody::AssignContents(int contents, int) {
    if (clipModel == nullptr) return;
    clipModel->SetContents(contents);
}

int hxPhysics_RigidBody::ContentsOf(int) const { return clipModel != nullptr ? clipModel->contents : 0; }

const hxBounds& hxPhysics_RigidBody::LocalBoundsOf(int id) const {
    return clipModel != nullptr ? clipModel->bounds : hxPhysics_Base::LocalBoundsOf(id);
}

const hxBounds& hxPhysics_RigidBody::WorldBoundsOf(int id) const {
    return clipModel != nullptr ? clipModel->absoluteBounds : hxPhysics_Base::WorldBoundsOf(id);
}

int hxPhysics_RigidBody::LastSimTime() const { return gameLocal.gameTime; }

void hxPhysics_RigidBody::ImpactInfoAt(int, const hxVec3& point, hxImpactInfo* info) const {
    if (info == nullptr) return;
    const hxVec3 c = CenterOfMassWorld();
    const hxMat3 w = WorldInverseInertia();
    const hxVec3 omega = MatrixTimesColumn(w, current.motion.angularMomentum);
    info->inverseMass = inverseMass;
    info->inverseInertiaTensor = w;
    // The position is given relative to the center of mass, not as a world point.
    info->position = point - c;
    // The velocity of the point itself: that of the center plus the spin. A spin of 3 about z at
    // offset (0, 2, 0) adds (-6, 0, 0).
    info->velocity = current.motion.linearMomentum * inverseMass + omega.Cross(point - c);
}

void hxPhysics_RigidBody::ApplyImpulseAt(int, const hxVec3& point, const hxVec3& impulse) {
    // An ignored impact does not wake the body either.
    if (impactsIgnored) return;
    current.motion.linearMomentum += impulse;
    // Only the lever arm produces spin: an impulse of (0, 5, 0) at offset (2, 0, 0) adds 10 about
    // z, and one through the center adds none.
    current.motion.angularMomentum += (point - CenterOfMassWorld()).Cross(impulse);
    WakeUp();
}

void hxPhysics_RigidBody::ApplyForceAt(int, const hxVec3& point, const hxVec3& force) {
    if (impactsIgnored) return;
    // Unlike an impulse, a force leaves the momentum untouched here; several calls add up in these
    // sums.
    current.externalForce += force;
    current.externalTorque += (point - CenterOfMassWorld()).Cross(force);
    WakeUp();
}

void hxPhysics_RigidBody::WakeUp() {
    // A restTime of -1 marks a body that is not at rest; SettleToRest stores the game time
    // instead.
    current.restTime = -1;
    if (owner != nullptr) owner->EnableThinking(TH_PHYSICS);
}

void hxPhysics_RigidBody::SettleToRest() {
    current.restTime = gameLocal.gameTime;
    // Cleared so that the body does not take up its old motion when it is woken again.
    current.motion.linearMomentum.Zero();
    current.motion.angularMomentum.Zero();
    if (owner != nullptr) owner->DisableThinking(TH_PHYSICS);
}

void hxPhysics_RigidBody::UnstashState() {
    current = saved;
    LinkAtPose();
    // The contacts belonged to the pose just discarded, so they are found again once the model is
    // linked at the restored one.
    if (clipModel != nullptr) RefreshContacts();
}

void hxPhysics_RigidBody::PlaceOrigin(const hxVec3& origin, int) {
    // For a bound body the origin is taken in the master's frame and turned into a world position
    // below; otherwise the two are the same.
    current.localOrigin = origin;
    hxVec3 masterOrigin;
    hxMat3 masterAxis;
    if (boundToMaster && MasterFrameOf(masterOrigin, masterAxis)) {
        current.motion.position = masterOrigin + origin * masterAxis;
    } else {
        current.motion.position = origin;
    }
    if (clipModel != nullptr) {
        // Only the position changes, so the model keeps the axis it was last linked with.
        clipModel->LinkIntoSectors(owner, clipModel->clipId, current.motion.position, clipModel->axis);
    }
    WakeUp();
}

void hxPhysics_RigidBody::PlaceAxis(const hxMat3& axis, int) {
    current.localAxis = axis;
    hxVec3 masterOrigin;
    hxMat3 masterAxis;
    // The axis is relative to the master only if the body was bound with orientation; otherwise it
    // is a world axis even while bound.
    if (boundToMaster && masterOrientated && MasterFrameOf(masterOrigin, masterAxis)) {
        current.motion.orientation = axis * masterAxis;
    } else {
        current.motion.orientation = axis;
    }
    if (clipModel != nullptr) {
        clipModel->LinkIntoSectors(owner, clipModel->clipId, clipModel->origin, current.motion.orientation);
    }
    WakeUp();
}

void hxPhysics_RigidBody::ShiftBy(const hxVec3& translation, int) {
    current.localOrigin += translation;
    current.motion.position += translation;
    if (clipModel != nullptr) {
        clipModel->LinkIntoSectors(owner, clipModel->clipId, current.motion.position, clipModel->axis);
    }
    WakeUp();
}

void hxPhysics_RigidBody::TurnBy(const hxRotation& rotation, int) {
    const hxMat3& turn = rotation.ToMat3();
    const hxVec3& pivot = rotation.GetOrigin();
    current.motion.orientation = current.motion.orientation * turn;
    // Swings the body around the pivot: a body 6 units from it stays 6 units away.
    current.motion.position = pivot + (current.motion.position - pivot) * turn;
    hxVec3 masterOrigin;
    hxMat3 masterAxis;
    if (boundToMaster) {
        MasterFrameOf(masterOrigin, masterAxis);
        current.localAxis = current.localAxis * turn;
        // Undoes the origin * masterAxis of PlaceOrigin, so the local origin matches the position
        // just turned.
        current.localOrigin = MatrixTimesColumn(masterAxis, current.motion.position - masterOrigin);
    } else {
        current.localAxis = current.motion.orientation;
        current.localOrigin = current.motion.position;
    }
    LinkAtPose();
    WakeUp();
}

void hxPhysics_RigidBody::AssignLinearVelocity(const hxVec3& velocity, int) {
    current.motion.linearMomentum = velocity * mass;
    // Wakes the body even when the velocity given is zero.
    WakeUp();
}

void hxPhysics_RigidBody::AssignAngularVelocity(const hxVec3& velocity, int) {
    current.motion.angularMomentum = velocity * inertiaTensor;
    WakeUp();
}

const hxVec3& hxPhysics_RigidBody::LinearVelocityOf(int) const {
    gLinearVelocity = current.motion.linearMomentum * inverseMass;
    return gLinearVelocity;
}

const hxVec3& hxPhysics_RigidBody::AngularVelocityOf(int) const {
    gAngularVelocity = MatrixTimesColumn(WorldInverseInertia(), current.motion.angularMomentum);
    return gAngularVelocity;
}

void hxPhysics_RigidBody::ClipTranslation(hxTrace& results, const hxVec3& translation,
                                          const hxClipModel* model) const {
    if (clipModel == nullptr) {
        hxPhysics_Base::ClipTranslation(results, translation, model);
        return;
    }
    // Starts from where the clip model is linked, not from current.motion.
    SweepTranslation(owner, clipModel, clipModel->origin, clipModel->axis, clipMask, results, translation, model);
}

void hxPhysics_RigidBody::ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const {
    if (clipModel == nullptr) {
        hxPhysics_Base::ClipRotation(results, rotation, model);
        return;
    }
    SweepRotation(owner, clipModel, clipModel->origin, clipModel->axis, clipMask, results, rotation, model);
}

int hxPhysics_RigidBody::ContentsTouching(const hxClipModel* model) const {
    return clipModel != nullptr ? ContentsTouchedBy(owner, clipModel, model) : 0;
}

void hxPhysics_RigidBody::ClipOff() {
    // The model stays linked and is only marked as disabled, unlike in UnlinkClipModels.
    if (clipModel != nullptr) clipModel->enabled = false;
}

void hxPhysics_RigidBody::ClipOn() {
    if (clipModel != nullptr) clipModel->enabled = true;
}

void hxPhysics_RigidBody::UnlinkClipModels() {
    if (clipModel != nullptr) clipModel->UnlinkFromSectors();
}

void hxPhysics_RigidBody::LinkClipModels() { LinkAtPose(); }

void hxPhysics_RigidBody::AttachToMaster(hxEntity* master, bool orientated) {
    if (master != nullptr) {
        // A body already bound keeps its master. To change it, call with null first.
        if (boundToMaster) return;
        hxVec3 masterOrigin;
        hxMat3 masterAxis;
        MasterFrameOf(masterOrigin, masterAxis);
        // The local pose is computed from the present world pose, so binding does not move the
        // body.
        current.localOrigin = MatrixTimesColumn(masterAxis, current.motion.position - masterOrigin);
        current.localAxis =
            orientated ? current.motion.orientation * masterAxis.Transpose() : current.motion.orientation;
        boundToMaster = true;
        masterOrientated = orientated;
        DropContacts();
    } else if (boundToMaster) {
        boundToMaster = false;
        // The world pose is left as it is; waking lets the body move on from there by itself.
        WakeUp();
    }
}

void hxPhysics_RigidBody::NotePushed(int deltaTimeMsec) {
    // Without elapsed time there is no velocity, and the division below would fail.
    if (deltaTimeMsec == 0) return;
    const float f = 1.0f / (static_cast<float>(deltaTimeMsec) * 0.001f);
    // The saved state has to hold the pose from before the push. Moving 2 units in 16 ms gives 2 *
    // 62.5 = 125 units per second.
    const hxVec3 moved = (current.motion.position - saved.motion.position) * f;
    // The turn that leads from the saved orientation to the current one.
    const hxRotation turn = (saved.motion.orientation.Transpose() * current.motion.orientation).ToRotation();
    const hxVec3 spin = turn.GetVec() * (-(turn.GetAngle() * hxMath::DEG_TO_RAD)) * f;
    for (int i = 0; i < 3; i++) {
        // Adds to what is there, so several pushes sum up. Entries 0 to 2 are linear, 3 to 5
        // angular.
        current.pushVelocity[i] += moved[i];
        current.pushVelocity[3 + i] += spin[i];
    }
}

const hxVec3& hxPhysics_RigidBody::PushedLinearVelocity() const {
    // Refilled on each call, so a reference returned earlier shows the new value too.
    pushedLinear.Set(current.pushVelocity[0], current.pushVelocity[1], current.pushVelocity[2]);
    return pushedLinear;
}

const hxVec3& hxPhysics_RigidBody::PushedAngularVelocity() const {
    pushedAngular.Set(current.pushVelocity[3], current.pushVelocity[4], current.pushVelocity[5]);
    return pushedAngular;
}

void hxPhysics_RigidBody::AssignBounciness(float value) {
    // A value outside 0 to 1 is ignored without a warning and the old one stays.
    if (InUnitRange(value)) bounciness = value;
}

void hxPhysics_RigidBody::AssignFriction(float linear, float angular, float contact) {
    // One value out of range rejects all three, so the set never changes in part.
    if (!InUnitRange(linear) || !InUnitRange(angular) || !InUnitRange(contact)) return;
    linearFriction = linear;
    angularFriction = angular;
    contactFriction = contact;
}
