// hxPhysics: the interface through which the game moves and collides an entity. Every entity
// holds one physics object; the order of the virtual operations below is the interface's
// contract, and the kinds (static, base and the kinds built on it) implement them.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "collision/CollisionModel.h"
#include "matchmod/script/Class.h"

class hxClipModel;
class hxDeltaBitMsg;
class hxEntity;
class hxRotation;

// How a body would answer an impulse at a point; all zero for a body that does not react.
struct hxImpactInfo {
    float inverseMass = 0.0f;
    hxMat3 inverseInertiaTensor = hxMat3(0, 0, 0, 0, 0, 0, 0, 0, 0);
    hxVec3 position{0.0f, 0.0f, 0.0f};   // relative to the centre of mass, in world space
    hxVec3 velocity{0.0f, 0.0f, 0.0f};   // of the body at the point
};

class hxPhysics : public hxClass {
    HX_CLASS_PROTOTYPE(hxPhysics)

public:
    ~hxPhysics() override = default;

    virtual void SetOwnerEntity(hxEntity* entity) = 0;
    // With freeOld set, a different clip model the body held before is destroyed.
    virtual void SetClipModel(hxClipModel* model, float density, int id = 0, bool freeOld = true) = 0;
    // A box clip model of the bounds as body 0; the previous one of body 0 is destroyed.
    virtual void AssignClipBox(const hxBounds& bounds, float density);
    virtual hxClipModel* ClipModelAt(int id = 0) const = 0;
    virtual int ClipModelCount() const = 0;
    virtual void AssignMass(float mass, int id = -1) = 0;
    virtual float MassOf(int id = -1) const = 0;
    virtual hxVec3 CenterOfMassWorld() const = 0;
    virtual void AssignContents(int contents, int id = -1) = 0;
    virtual int ContentsOf(int id = -1) const = 0;
    virtual void AssignClipMask(int mask, int id = -1) = 0;
    virtual int ClipMaskOf(int id = -1) const = 0;
    virtual const hxBounds& LocalBoundsOf(int id = -1) const = 0;
    virtual const hxBounds& WorldBoundsOf(int id = -1) const = 0;
    // One step; true when the object moved.
    virtual bool Simulate(int stepMsec, int endTimeMsec) = 0;
    virtual void SyncToTime(int endTimeMsec) = 0;
    virtual int LastSimTime() const = 0;
    virtual void ImpactInfoAt(int id, const hxVec3& point, hxImpactInfo* info) const = 0;
    virtual void ApplyImpulseAt(int id, const hxVec3& point, const hxVec3& impulse) = 0;
    virtual void ApplyForceAt(int id, const hxVec3& point, const hxVec3& force) = 0;
    virtual void WakeUp() = 0;
    virtual void SettleToRest() = 0;
    virtual bool IsResting() const = 0;
    virtual int RestSinceTime() const = 0;
    virtual bool CanBePushed() const = 0;
    virtual bool IsInLiquid() const = 0;
    virtual void StashState() = 0;
    virtual void UnstashState() = 0;
    // Relative to the master while bound (the axis only when orientated).
    virtual void PlaceOrigin(const hxVec3& origin, int id = -1) = 0;
    virtual void PlaceAxis(const hxMat3& axis, int id = -1) = 0;
    virtual void ShiftBy(const hxVec3& translation, int id = -1) = 0;
    virtual void TurnBy(const hxRotation& rotation, int id = -1) = 0;
    virtual const hxVec3& OriginOf(int id = 0) const = 0;
    virtual const hxMat3& AxisOf(int id = 0) const = 0;
    virtual void AssignLinearVelocity(const hxVec3& velocity, int id = 0) = 0;
    virtual void AssignAngularVelocity(const hxVec3& velocity, int id = 0) = 0;
    virtual const hxVec3& LinearVelocityOf(int id = 0) const = 0;
    virtual const hxVec3& AngularVelocityOf(int id = 0) const = 0;
    virtual void AssignGravity(const hxVec3& gravity) = 0;
    virtual const hxVec3& GravityVector() const = 0;
    virtual const hxVec3& GravityDirection() const = 0;
    // Against one clip model, or with null against the clip world.
    virtual void ClipTranslation(hxTrace& results, const hxVec3& translation, const hxClipModel* model) const = 0;
    virtual void ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const = 0;
    virtual int ContentsTouching(const hxClipModel* model) const = 0;
    virtual void ClipOff() = 0;
    virtual void ClipOn() = 0;
    virtual void UnlinkClipModels() = 0;
    virtual void LinkClipModels() = 0;
    virtual bool RefreshContacts() = 0;
    virtual int ContactCount() const = 0;
    virtual const hxContactInfo& ContactAt(int index) const = 0;
    virtual void DropContacts() = 0;
    virtual void NoteContactEntity(hxEntity* entity) = 0;
    virtual void ForgetContactEntity(hxEntity* entity) = 0;
    virtual bool TouchesGround() const = 0;
    virtual bool StandsOnEntity(int entityNum) const = 0;
    virtual bool StandsOnClipModel(int entityNum, int id) const = 0;
    virtual hxVec3 AverageContactNormal() const;
    virtual hxVec3 AverageGroundNormal() const;
    virtual hxEntity* OwnerEntity() const = 0;
    // Null releases the object from its master.
    virtual void AttachToMaster(hxEntity* master, bool orientated) = 0;
    virtual void NotePushed(int deltaTimeMsec) = 0;
    virtual const hxVec3& PushedLinearVelocity() const = 0;
    virtual const hxVec3& PushedAngularVelocity() const = 0;
    virtual const hxTrace* BlockerTrace() const = 0;
    virtual hxEntity* BlockerEntity() const = 0;
    virtual int LinearMoveEndTime() const = 0;
    virtual int AngularMoveEndTime() const = 0;
    virtual void PackSnapshot(hxDeltaBitMsg& msg) const = 0;
    virtual void UnpackSnapshot(hxDeltaBitMsg& msg) = 0;
    virtual void DrawDebug() const {}

    // The smallest multiple of the game's frame time not below t (towards zero for negative t).
    static int RoundUpToFrameTime(int timeMsec);
    static const hxClassType* TypeRecord() { return &Type; }

    void Save(hxSaveGame*) const {}
    void Restore(hxRestoreGame*) {}

protected:
    // The clip tests every single-body kind makes: the shape at (origin, axis) swept against the
    // other clip model, or with null through the owner's clip world (the owner passed over).
    static void SweepTranslation(const hxEntity* owner, const hxClipModel* shape, const hxVec3& origin,
                                 const hxMat3& axis, int mask, hxTrace& results, const hxVec3& translation,
                                 const hxClipModel* other);
    static void SweepRotation(const hxEntity* owner, const hxClipModel* shape, const hxVec3& origin,
                              const hxMat3& axis, int mask, hxTrace& results, const hxRotation& rotation,
                              const hxClipModel* other);
    // The contents the shape touches where it is, in the other clip model or in the clip world.
    static int ContentsTouchedBy(const hxEntity* owner, const hxClipModel* shape, const hxClipModel* other);
};
