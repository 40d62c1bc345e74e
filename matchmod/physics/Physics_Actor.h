// hxPhysics_Actor: the common base of the character physics. On the shared least body it adds
// what every character has: a mass, a clip-model axis that follows gravity, the master it is
// bound to with that master's yaw change, and the entity it stands on.
#pragma once

#include "matchmod/physics/Physics_LeastBody.h"

class hxPhysics_Actor : public hxPhysics_LeastBody {
    HX_CLASS_PROTOTYPE(hxPhysics_Actor)

public:
    hxPhysics_Actor();

    void SetClipModel(hxClipModel* model, float density, int id = 0, bool freeOld = true) override;
    // The one clip model, whatever the body identifier asks for; null before one is set.
    hxClipModel* ClipModelAt(int = 0) const override { return body.clipModel; }
    int ClipModelCount() const override { return 1; }
    // A character's mass sits at its origin (the clip model's), not at the unused body's.
    hxVec3 CenterOfMassWorld() const override { return OriginOf(0); }
    void AssignMass(float newMass, int = -1) override;
    // Bound to a master it goes where the master takes it.
    bool CanBePushed() const override { return master == nullptr; }
    // The same gravity again changes nothing; a new one realigns the clip model.
    void AssignGravity(const hxVec3& newGravity) override;
    bool RefreshContacts() override;
    // The pose is the clip model's own; without one, the body's.
    const hxVec3& OriginOf(int = 0) const override;
    const hxMat3& AxisOf(int = 0) const override;
    void ClipTranslation(hxTrace& results, const hxVec3& translation, const hxClipModel* model) const override;
    void ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const override;
    void LinkClipModels() override;
    void AttachToMaster(hxEntity* newMaster, bool orientated) override;
    virtual const hxMat3& GravityAxis() const { return clipModelAxis; }

    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // Null once the entity is gone or its slot reused.
    hxEntity* GroundEntity() const { return groundEntity.GetEntity(); }
    // Degrees the master turned in the last step.
    float MasterDeltaYaw() const { return masterDeltaYaw; }
    // Rebuilds the clip-model axis from the gravity direction and relinks the clip model.
    void AlignClipModelToGravity();

protected:
    hxMat3 clipModelAxis = hxMat3::IDENTITY;
    float inverseMass = 0.01f;
    hxEntity* master = nullptr;
    float masterYaw = 0.0f;
    float masterDeltaYaw = 0.0f;
    hxEntityHandle groundEntity;
};
