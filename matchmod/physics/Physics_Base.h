// hxPhysics_Base: the common base of the physics kinds that simulate. It keeps what they all
// share (the owner, the clip mask, gravity, the contacts of the last contact update and the
// entities that touch this object) and answers every other operation neutrally, so a kind
// overrides only what it simulates.
#pragma once

#include "baselib/containers/List.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics.h"

class hxPhysics_Base : public hxPhysics {
    HX_CLASS_PROTOTYPE(hxPhysics_Base)

public:
    hxPhysics_Base();
    // An owner that still uses it falls back to its own default physics; the forces and the
    // entities it touched forget it.
    ~hxPhysics_Base() override;

    void SetOwnerEntity(hxEntity* entity) override { owner = entity; }
    void SetClipModel(hxClipModel*, float, int = 0, bool = true) override {}
    hxClipModel* ClipModelAt(int = 0) const override { return nullptr; }
    int ClipModelCount() const override { return 0; }
    void AssignMass(float, int = -1) override {}
    float MassOf(int = -1) const override { return 0.0f; }
    hxVec3 CenterOfMassWorld() const override { return OriginOf(0); }
    void AssignContents(int, int = -1) override {}
    int ContentsOf(int = -1) const override { return 0; }
    void AssignClipMask(int mask, int = -1) override { clipMask = mask; }
    int ClipMaskOf(int = -1) const override { return clipMask; }
    const hxBounds& LocalBoundsOf(int = -1) const override { return hxBounds::ZERO; }
    const hxBounds& WorldBoundsOf(int = -1) const override { return hxBounds::ZERO; }
    bool Simulate(int, int) override { return false; }
    void SyncToTime(int) override {}
    int LastSimTime() const override { return 0; }
    void ImpactInfoAt(int id, const hxVec3& point, hxImpactInfo* info) const override;
    void ApplyImpulseAt(int, const hxVec3&, const hxVec3&) override {}
    void ApplyForceAt(int, const hxVec3&, const hxVec3&) override {}
    void WakeUp() override {}
    void SettleToRest() override {}
    bool IsResting() const override { return true; }
    int RestSinceTime() const override { return 0; }
    bool CanBePushed() const override { return true; }
    bool IsInLiquid() const override { return false; }
    void StashState() override {}
    void UnstashState() override {}
    void PlaceOrigin(const hxVec3&, int = -1) override {}
    void PlaceAxis(const hxMat3&, int = -1) override {}
    void ShiftBy(const hxVec3&, int = -1) override {}
    void TurnBy(const hxRotation&, int = -1) override {}
    const hxVec3& OriginOf(int = 0) const override;
    const hxMat3& AxisOf(int = 0) const override { return hxMat3::IDENTITY; }
    void AssignLinearVelocity(const hxVec3&, int = 0) override {}
    void AssignAngularVelocity(const hxVec3&, int = 0) override {}
    const hxVec3& LinearVelocityOf(int = 0) const override;
    const hxVec3& AngularVelocityOf(int = 0) const override;
    void AssignGravity(const hxVec3& newGravity) override;
    const hxVec3& GravityVector() const override { return gravityVector; }
    const hxVec3& GravityDirection() const override { return gravityNormal; }
    void ClipTranslation(hxTrace& results, const hxVec3& translation, const hxClipModel* model) const override;
    void ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const override;
    int ContentsTouching(const hxClipModel*) const override { return 0; }
    void ClipOff() override {}
    void ClipOn() override {}
    void UnlinkClipModels() override {}
    void LinkClipModels() override {}
    bool RefreshContacts() override { return false; }
    int ContactCount() const override { return contacts.Num(); }
    const hxContactInfo& ContactAt(int index) const override;
    void DropContacts() override;
    void NoteContactEntity(hxEntity* entity) override;
    void ForgetContactEntity(hxEntity* entity) override;
    bool TouchesGround() const override;
    bool StandsOnEntity(int entityNum) const override;
    bool StandsOnClipModel(int entityNum, int id) const override;
    hxVec3 AverageContactNormal() const override;
    hxVec3 AverageGroundNormal() const override;
    hxEntity* OwnerEntity() const override { return owner; }
    void AttachToMaster(hxEntity*, bool) override {}
    void NotePushed(int) override {}
    const hxVec3& PushedLinearVelocity() const override;
    const hxVec3& PushedAngularVelocity() const override;
    const hxTrace* BlockerTrace() const override { return nullptr; }
    hxEntity* BlockerEntity() const override { return nullptr; }
    int LinearMoveEndTime() const override { return 0; }
    int AngularMoveEndTime() const override { return 0; }
    void PackSnapshot(hxDeltaBitMsg&) const override {}
    void UnpackSnapshot(hxDeltaBitMsg&) override {}

    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // Appends the contacts of the clip model in the direction of gravity (at most 10 more).
    void GatherGravityContacts(const hxClipModel* model);
    // Tells every entity a contact names (other than the owner) that the owner touches it.
    void NoteContactEntitiesOfContacts();
    // Wakes the physics of every entity that touches this object.
    void WakeContactEntities();
    // True when the world bounds lie more than 128 units outside the clip world's bounds.
    bool LiesOutsideWorld() const;
    // The velocities of one body as debug shapes: the linear one a red arrow of at most 10 units,
    // the angular one a blue arc about its axis.
    void DrawVelocityArrows(int id, float linearScale, float angularScale) const;

    int NumContactEntities() const { return contactEntities.Num(); }
    const hxEntityHandle& ContactEntityAt(int index) const { return contactEntities[index]; }

protected:
    // A contact is ground when its normal has any component against gravity.
    bool IsGroundContact(const hxContactInfo& contact) const { return contact.normal * -gravityNormal > 0.0f; }

    hxEntity* owner = nullptr;
    int clipMask = 0;
    hxVec3 gravityVector{0.0f, 0.0f, 0.0f};
    hxVec3 gravityNormal{0.0f, 0.0f, 0.0f};
    hxList<hxContactInfo> contacts;
    // Entities touching this one, by handle so that a removed one simply stops resolving.
    hxList<hxEntityHandle> contactEntities;
};
