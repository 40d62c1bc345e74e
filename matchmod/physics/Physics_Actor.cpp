// The actor physics: mass, the clip-model axis along gravity, the master's binding, the ground
// entity, contacts gathered along gravity, and its save record.
#include "matchmod/physics/Physics_Actor.h"

#include "baselib/math/Math.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Clip.h"

#include <memory>

// Keeps one clip model upright against gravity and runs contacts and sweeps from it. Setting the
// model or changing gravity relinks it with the stored axis, so later queries, which read origin
// and axis from the model itself, follow that alignment. Without a model, those queries fall back
// to the body's current state. Saving and restoring use the same field order, and a restore
// replaces the members only once the whole record has been accepted.
HX_CLASS_DECLARATION(hxPhysics_Base, hxPhysics_Actor)

hxPhysics_Actor::hxPhysics_Actor() {
    AlignClipModelToGravity();
    mass = 100.0f;
    inverseMass = 0.01f;
}

void hxPhysics_Actor::SetClipModel(hxClipModel* model, float, int, bool freeOld) {
    // Setting the same model again must not delete it, since it is linked again just below. With
    // freeOld false the old model is left alive for whoever else holds it.
    if (body.clipModel != nullptr && body.clipModel != model && freeOld) delete body.clipModel;
    body.clipModel = model;
    if (model != nullptr) model->LinkIntoSectors(owner, 0, model->origin, clipModelAxis, -1);
}

void hxPhysics_Actor::AssignMass(float newMass, int) {
    mass = newMass;
    // Kept in step with mass, as in the constructor: 100 gives 0.01.
    inverseMass = 1.0f / newMass;
}

void hxPhysics_Actor::AssignGravity(const hxVec3& newGravity) {
    if (newGravity == gravityVector) return;
    hxPhysics_Base::AssignGravity(newGravity);
    AlignClipModelToGravity();
}

void hxPhysics_Actor::AlignClipModelToGravity() {
    const hxVec3& n = gravityNormal;
    // Gravity straight down, or none at all, needs no turn. This also keeps a zero normal from
    // producing a zero up axis.
    if (n.z == -1.0f || (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f)) {
        clipModelAxis = hxMat3::IDENTITY;
    } else {
        // Up is opposite to gravity. For a normal of (1, 0, 0) the rows become (0, -1, 0), (0, 0,
        // 1) and (-1, 0, 0).
        clipModelAxis[2] = -n;
        const float d = n.x * n.x + n.y * n.y;
        if (d != 0.0f) {
            const float s = hxMath::InvSqrt(d);
            // Perpendicular to n, because n.x * n.y - n.y * n.x is 0, and scaled to unit length by
            // s.
            clipModelAxis[0].Set(n.y * s, -n.x * s, 0.0f);
        } else {
            // Gravity straight up has no horizontal part to scale, so a fixed horizontal axis is
            // used and the division by zero length is avoided.
            clipModelAxis[0].Set(1.0f, 0.0f, 0.0f);
        }
        clipModelAxis[1] = clipModelAxis[2].Cross(clipModelAxis[0]);
    }
    if (body.clipModel != nullptr) {
        body.clipModel->LinkIntoSectors(owner, 0, body.clipModel->origin, clipModelAxis, -1);
    }
}

bool hxPhysics_Actor::RefreshContacts() {
    // Old contacts go first, so the result tells only whether this gathering found any.
    DropContacts();
    GatherGravityContacts(body.clipModel);
    NoteContactEntitiesOfContacts();
    return contacts.Num() != 0;
}

const hxVec3& hxPhysics_Actor::OriginOf(int) const {
    return body.clipModel != nullptr ? body.clipModel->origin : body.current.origin;
}

const hxMat3& hxPhysics_Actor::AxisOf(int) const {
    return body.clipModel != nullptr ? body.clipModel->axis : body.current.axis;
}

void hxPhysics_Actor::ClipTranslation(hxTrace& results, const hxVec3& translation, const hxClipModel* model) const {
    SweepTranslation(owner, body.clipModel, OriginOf(0), AxisOf(0), clipMask, results, translation, model);
}

void hxPhysics_Actor::ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const {
    SweepRotation(owner, body.clipModel, OriginOf(0), AxisOf(0), clipMask, results, rotation, model);
}

void hxPhysics_Actor::LinkClipModels() {
    if (body.clipModel == nullptr) return;
    // Links with the model's own axis, not clipModelAxis, so its present placement is kept.
    body.clipModel->LinkIntoSectors(owner, 0, body.clipModel->origin, body.clipModel->axis, -1);
}

void hxPhysics_Actor::AttachToMaster(hxEntity* newMaster, bool orientated) {
    hxPhysics_LeastBody::AttachToMaster(newMaster, orientated);
    master = newMaster;
}

void hxPhysics_Actor::Save(hxSaveGame* savefile) const {
    savefile->WriteClipModel(body.clipModel);
    savefile->WriteMat3(clipModelAxis);
    savefile->WriteFloat(mass);
    savefile->WriteFloat(inverseMass);
    savefile->WriteObject(master);
    savefile->WriteFloat(masterYaw);
    savefile->WriteFloat(masterDeltaYaw);
    savefile->WriteInt(groundEntity.GetSpawnId());
}

void hxPhysics_Actor::Restore(hxRestoreGame* savefile) {
    // Read aside first, so a refused record changes nothing.
    hxClipModel* model = nullptr;
    hxMat3 axis;
    float newMass = 0.0f;
    float newInverseMass = 0.0f;
    hxClass* masterObject = nullptr;
    float yaw = 0.0f;
    float deltaYaw = 0.0f;
    int32_t ground = 0;
    savefile->ReadClipModel(model);
    // Owned until taken: the master check's error throws past the delete below.
    std::unique_ptr<hxClipModel> owned(model);
    savefile->ReadMat3(axis);
    savefile->ReadFloat(newMass);
    savefile->ReadFloat(newInverseMass);
    savefile->ReadObject(masterObject);
    savefile->ReadFloat(yaw);
    savefile->ReadFloat(deltaYaw);
    savefile->ReadInt(ground);
    // A null master is valid and means none; the type test must come before the static_cast below.
    if (!savefile->Failed() && masterObject != nullptr && !masterObject->IsType(hxEntity::Type)) {
        savefile->Error("hxPhysics_Actor::Restore: master is not an entity");
    }
    if (savefile->Failed()) return;
    // From here nothing can refuse the record, so ownership passes to the body; an earlier return
    // or throw frees the model that was read.
    owned.release();
    if (body.clipModel != model) delete body.clipModel;
    body.clipModel = model;
    clipModelAxis = axis;
    mass = newMass;
    inverseMass = newInverseMass;
    master = static_cast<hxEntity*>(masterObject);
    masterYaw = yaw;
    masterDeltaYaw = deltaYaw;
    groundEntity.SetSpawnId(ground);
}
