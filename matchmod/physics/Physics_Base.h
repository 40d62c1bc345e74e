// hxPhysics_Base: the common base of the physics kinds that simulate, in its least form: one
// body with one clip model, its pose (carried by a master while bound), velocities, gravity, a
// clip mask, contacts and the entities that touch it. It places and links but does not
// simulate: a step only follows the master.
#pragma once

#include "baselib/containers/List.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/physics/SingleBody.h"

class hxPhysics_Base : public hxPhysics {
    HX_CLASS_PROTOTYPE(hxPhysics_Base)

public:
    hxPhysics_Base();
    // An owner that still uses it falls back to its own default physics first.
    ~hxPhysics_Base() override;

    void SetOwnerEntity(hxEntity* entity) override { body.owner = entity; }
    void SetClipModel(hxClipModel* model, float density, int id = 0, bool freeOld = true) override;
    hxClipModel* ClipModelAt(int = 0) const override { return body.ClipModelOrScratch(); }
    int ClipModelCount() const override { return body.clipModel != nullptr ? 1 : 0; }
    void AssignMass(float newMass, int = -1) override { mass = newMass; }
    float MassOf(int = -1) const override { return mass; }
    hxVec3 CenterOfMassWorld() const override { return body.current.origin; }
    void AssignContents(int contents, int = -1) override { body.AssignContents(contents); }
    int ContentsOf(int = -1) const override { return body.Contents(); }
    void AssignClipMask(int mask, int = -1) override { clipMask = mask; }
    int ClipMaskOf(int = -1) const override { return clipMask; }
    const hxBounds& LocalBoundsOf(int = -1) const override { return body.LocalBounds(); }
    const hxBounds& WorldBoundsOf(int = -1) const override { return body.WorldBounds(); }
    bool Simulate(int stepMsec, int endTimeMsec) override;
    void SyncToTime(int endTimeMsec) override { lastSimTime = endTimeMsec; }
    int LastSimTime() const override { return lastSimTime; }
    void ImpactInfoAt(int id, const hxVec3& point, hxImpactInfo* info) const override;
    void ApplyImpulseAt(int, const hxVec3&, const hxVec3&) override {}
    void ApplyForceAt(int, const hxVec3&, const hxVec3&) override {}
    void WakeUp() override { resting = false; }
    void SettleToRest() override;
    bool IsResting() const override { return resting; }
    int RestSinceTime() const override { return restTime; }
    bool CanBePushed() const override { return true; }
    bool IsInLiquid() const override { return false; }
    void StashState() override;
    void UnstashState() override;
    void PlaceOrigin(const hxVec3& origin, int = -1) override { body.PlaceOrigin(origin); }
    void PlaceAxis(const hxMat3& axis, int = -1) override { body.PlaceAxis(axis); }
    void ShiftBy(const hxVec3& translation, int = -1) override { body.ShiftBy(translation); }
    void TurnBy(const hxRotation& rotation, int = -1) override { body.TurnBy(rotation); }
    const hxVec3& OriginOf(int = 0) const override { return body.current.origin; }
    const hxMat3& AxisOf(int = 0) const override { return body.current.axis; }
    void AssignLinearVelocity(const hxVec3& velocity, int = 0) override { linearVelocity = velocity; }
    void AssignAngularVelocity(const hxVec3& velocity, int = 0) override { angularVelocity = velocity; }
    const hxVec3& LinearVelocityOf(int = 0) const override { return linearVelocity; }
    const hxVec3& AngularVelocityOf(int = 0) const override { return angularVelocity; }
    void AssignGravity(const hxVec3& newGravity) override;
    const hxVec3& GravityVector() const override { return gravityVector; }
    const hxVec3& GravityDirection() const override { return gravityNormal; }
    void ClipTranslation(hxTrace& results, const hxVec3& translation, const hxClipModel* model) const override;
    void ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const override;
    int ContentsTouching(const hxClipModel* model) const override;
    void ClipOff() override { body.SetClipEnabled(false); }
    void ClipOn() override { body.SetClipEnabled(true); }
    void UnlinkClipModels() override { body.Unlink(); }
    void LinkClipModels() override { body.Relink(); }
    bool RefreshContacts() override { return contacts.Num() > 0; }
    int ContactCount() const override { return contacts.Num(); }
    const hxContactInfo& ContactAt(int index) const override;
    void DropContacts() override;
    void NoteContactEntity(hxEntity* entity) override;
    void ForgetContactEntity(hxEntity* entity) override;
    bool TouchesGround() const override;
    bool StandsOnEntity(int entityNum) const override;
    bool StandsOnClipModel(int entityNum, int id) const override;
    hxEntity* OwnerEntity() const override { return body.owner; }
    void AttachToMaster(hxEntity* master, bool orientated) override { body.AttachToMaster(master, orientated); }
    void NotePushed(int) override {}
    const hxVec3& PushedLinearVelocity() const override { return pushedLinearVelocity; }
    const hxVec3& PushedAngularVelocity() const override { return pushedAngularVelocity; }
    const hxTrace* BlockerTrace() const override { return nullptr; }
    hxEntity* BlockerEntity() const override { return nullptr; }
    int LinearMoveEndTime() const override { return 0; }
    int AngularMoveEndTime() const override { return 0; }
    void PackSnapshot(hxDeltaBitMsg&) const override {}
    void UnpackSnapshot(hxDeltaBitMsg&) override {}

    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame*) const {}
    void Restore(hxRestoreGame*) {}

    int NumContactEntities() const { return contactEntities.Num(); }

protected:
    // Records a contact, as the simulating kinds will.
    void AddContact(const hxContactInfo& contact) { contacts.Append(contact); }

    hxSingleBody body;
    float mass = 1.0f;
    int clipMask = 0;
    hxVec3 linearVelocity{0.0f, 0.0f, 0.0f};
    hxVec3 angularVelocity{0.0f, 0.0f, 0.0f};
    hxVec3 gravityVector{0.0f, 0.0f, 0.0f};
    hxVec3 gravityNormal{0.0f, 0.0f, -1.0f};
    hxVec3 pushedLinearVelocity{0.0f, 0.0f, 0.0f};
    hxVec3 pushedAngularVelocity{0.0f, 0.0f, 0.0f};
    bool resting = true;
    int restTime = 0;
    int lastSimTime = 0;
    hxList<hxContactInfo> contacts;
    // Entities touching this one, by handle so that a removed one simply stops resolving.
    hxList<hxEntityHandle> contactEntities;

private:
    // What StashState keeps aside.
    struct Stash {
        hxStaticPose pose;
        hxVec3 linearVelocity{0.0f, 0.0f, 0.0f};
        hxVec3 angularVelocity{0.0f, 0.0f, 0.0f};
    };
    Stash saved;
    mutable hxContactInfo noContact{};
};
