// hxPhysics_RigidBody: one free rigid body of one clip model that falls, tumbles, collides,
// slides with friction, bounces and comes to rest. State, mass and placement in
// Physics_RigidBody.cpp, the step in Physics_RigidBodyStep.cpp, the snapshot and save record in
// Physics_RigidBodyRecord.cpp.
#pragma once

#include "baselib/math/Vector.h"
#include "collision/CollisionModel.h"
#include "matchmod/physics/Physics_Base.h"

class hxODE_Euler;

// The matrix times a column vector, M·v: the dot products of the rows with v.
inline hxVec3 MatrixTimesColumn(const hxMat3& m, const hxVec3& v) { return hxVec3(m[0] * v, m[1] * v, m[2] * v); }

// The part of the state the integrator advances: 18 floats in this order.
struct hxRigidBodyMotion {
    hxVec3 position{0.0f, 0.0f, 0.0f};   // of the clip model's origin, not the centre of mass
    hxMat3 orientation = hxMat3::IDENTITY;
    hxVec3 linearMomentum{0.0f, 0.0f, 0.0f};
    hxVec3 angularMomentum{0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(hxRigidBodyMotion) == 18 * sizeof(float));

struct hxRigidBodyState {
    int restTime = -1;       // -1 while moving
    float lastStep = 0.0f;   // seconds
    hxVec3 localOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 localAxis = hxMat3(0, 0, 0, 0, 0, 0, 0, 0, 0);
    hxVec6 pushVelocity{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};   // linear, then angular (radians/s)
    hxVec3 externalForce{0.0f, 0.0f, 0.0f};
    hxVec3 externalTorque{0.0f, 0.0f, 0.0f};
    hxRigidBodyMotion motion;
};

class hxPhysics_RigidBody : public hxPhysics_Base {
    HX_CLASS_PROTOTYPE(hxPhysics_RigidBody)

public:
    hxPhysics_RigidBody();
    ~hxPhysics_RigidBody() override;
    hxPhysics_RigidBody(const hxPhysics_RigidBody&) = delete;
    hxPhysics_RigidBody& operator=(const hxPhysics_RigidBody&) = delete;

    void SetClipModel(hxClipModel* model, float density, int id = 0, bool freeOld = true) override;
    hxClipModel* ClipModelAt(int = 0) const override { return clipModel; }
    // None until the owner installs one (the body is not usable before).
    int ClipModelCount() const override { return clipModel != nullptr ? 1 : 0; }
    // Refuses a mass that is not positive and finite (with the invalid-mass warning).
    void AssignMass(float newMass, int id = -1) override;
    float MassOf(int = -1) const override { return mass; }
    hxVec3 CenterOfMassWorld() const override;
    void AssignContents(int contents, int id = -1) override;
    int ContentsOf(int id = -1) const override;
    const hxBounds& LocalBoundsOf(int id = -1) const override;
    const hxBounds& WorldBoundsOf(int id = -1) const override;
    bool Simulate(int stepMsec, int endTimeMsec) override;
    void SyncToTime(int) override {}
    int LastSimTime() const override;
    void ImpactInfoAt(int id, const hxVec3& point, hxImpactInfo* info) const override;
    void ApplyImpulseAt(int id, const hxVec3& point, const hxVec3& impulse) override;
    void ApplyForceAt(int id, const hxVec3& point, const hxVec3& force) override;
    void WakeUp() override;
    void SettleToRest() override;
    bool IsResting() const override { return current.restTime >= 0; }
    int RestSinceTime() const override { return current.restTime; }
    bool CanBePushed() const override { return !impactsIgnored && !boundToMaster; }
    void StashState() override { saved = current; }
    void UnstashState() override;
    void PlaceOrigin(const hxVec3& origin, int id = -1) override;
    void PlaceAxis(const hxMat3& axis, int id = -1) override;
    void ShiftBy(const hxVec3& translation, int id = -1) override;
    void TurnBy(const hxRotation& rotation, int id = -1) override;
    const hxVec3& OriginOf(int = 0) const override { return current.motion.position; }
    const hxMat3& AxisOf(int = 0) const override { return current.motion.orientation; }
    void AssignLinearVelocity(const hxVec3& velocity, int id = 0) override;
    void AssignAngularVelocity(const hxVec3& velocity, int id = 0) override;
    // Through one shared vector each, valid until the next call on any rigid body.
    const hxVec3& LinearVelocityOf(int id = 0) const override;
    const hxVec3& AngularVelocityOf(int id = 0) const override;
    void ClipTranslation(hxTrace& results, const hxVec3& translation, const hxClipModel* model) const override;
    void ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const override;
    int ContentsTouching(const hxClipModel* model) const override;
    void ClipOff() override;
    void ClipOn() override;
    void UnlinkClipModels() override;
    void LinkClipModels() override;
    bool RefreshContacts() override;
    void AttachToMaster(hxEntity* master, bool orientated) override;
    // A push of 0 ms adds nothing.
    void NotePushed(int deltaTimeMsec) override;
    const hxVec3& PushedLinearVelocity() const override;
    const hxVec3& PushedAngularVelocity() const override;
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;
    void DrawDebug() const override;

    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // Kept only within 0 to 1.
    void AssignBounciness(float value);
    // Kept only when all three are within 0 to 1.
    void AssignFriction(float linear, float angular, float contact);
    void RequestDropToFloor() {
        floorDropPending = true;
        solidTestPending = true;
    }
    void IgnoreContacts() { contactsIgnored = true; }
    void AllowImpacts() { impactsIgnored = false; }
    void IgnoreImpacts() { impactsIgnored = true; }
    void ComeToRest() { SettleToRest(); }
    // The next step neither rests the body nor counts it still: its owner pushes it on, however
    // slowly it moves (a vehicle's thruster from standstill gives less than the rest speed).
    void DriveNextStep() { drivenNextStep = true; }

    float Bounciness() const { return bounciness; }
    float LinearFriction() const { return linearFriction; }
    float AngularFriction() const { return angularFriction; }
    float ContactFriction() const { return contactFriction; }
    bool DropToFloorRequested() const { return floorDropPending; }
    const hxRigidBodyState& CurrentState() const { return current; }
    const hxRigidBodyState& SavedState() const { return saved; }
    float InverseMass() const { return inverseMass; }
    const hxVec3& CenterOfMass() const { return centerOfMass; }
    const hxMat3& InertiaTensor() const { return inertiaTensor; }
    const hxMat3& InverseInertiaTensor() const { return inverseInertiaTensor; }
    bool ContactsIgnored() const { return contactsIgnored; }
    bool ImpactsIgnored() const { return impactsIgnored; }
    bool IsBound() const { return boundToMaster; }
    bool IsOrientated() const { return masterOrientated; }
    bool SolidTestPending() const { return solidTestPending; }

    // The derivative function of the integrator (state in integration form).
    static void RigidBodyStateRates(const float t, const void* clientData, const float* state, float* rates);

protected:
    void AdvanceState(float step, hxRigidBodyState& next);
    bool SweepToNextState(hxRigidBodyState& next, hxTrace& collision);
    bool RespondToCollision(const hxTrace& collision, hxVec3& impulse);
    // The contacts at the current pose. sinceOwnMotion: the step's sweep was the clip world's last
    // query and only this body's model has moved since.
    bool ProbeContacts(bool sinceOwnMotion);
    void ApplyContactFriction();
    bool QualifiesForRest() const;
    void SettleOnFloor();
    bool BoundStep(float step);
    // Takes the gravity of the gravity area the body is in, and the world's again once it leaves.
    void FollowAreaGravity();
    // The owner's master frame; false (origin zero, identity) without one.
    bool MasterFrameOf(hxVec3& origin, hxMat3& axis) const;
    // World inverse inertia Aᵀ·I⁻¹·A.
    hxMat3 WorldInverseInertia() const;
    // The clip model, when there is one, at the current pose.
    void LinkAtPose();
    // The invalid-mass path: mass 1, no offset, identity inertia.
    void UseUnitMass();
    // The inverse inertia (one sixth of the inverse) from the tensor.
    void DeriveInverseInertia();
    const char* OwnerName() const;
    const char* OwnerClassName() const;

    hxRigidBodyState current;
    hxRigidBodyState saved;
    float linearFriction = 0.6f;
    float angularFriction = 0.6f;
    float contactFriction = 0.0f;
    float bounciness = 0.6f;
    hxClipModel* clipModel = nullptr;
    float mass = 1.0f;
    float inverseMass = 1.0f;
    hxVec3 centerOfMass{0.0f, 0.0f, 0.0f};
    hxMat3 inertiaTensor = hxMat3::IDENTITY;
    hxMat3 inverseInertiaTensor = hxMat3::IDENTITY;
    hxODE_Euler* integrator = nullptr;
    bool floorDropPending = false;
    bool solidTestPending = false;
    bool impactsIgnored = false;
    bool contactsIgnored = false;
    bool boundToMaster = false;
    bool masterOrientated = false;

    // Seconds of steps in a row, from a blocked one, that kept the pose near stillOrigin and
    // stillAxis (not saved: a restored body counts again from 0).
    float stillTime = 0.0f;
    hxVec3 stillOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 stillAxis = hxMat3::IDENTITY;
    // The gravity came from a gravity area (not saved: the next step asks the areas again).
    bool areaGravity = false;
    // The owner drives the body on in the next step (not saved: set and used within one frame).
    bool drivenNextStep = false;

    // The pushed linear and angular parts, as vectors for the interface.
    mutable hxVec3 pushedLinear{0.0f, 0.0f, 0.0f};
    mutable hxVec3 pushedAngular{0.0f, 0.0f, 0.0f};
};
