// The force field: what lies in its volume is pushed each frame by its shape and apply type.
#include "matchmod/physics/Force_Field.h"

#include "baselib/geometry/Bounds.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/entity/ClientEntity.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics_Monster.h"

#include <memory>
#include <vector>

// Pushes the bodies that overlap a clip model, which the field owns. Each frame a coarse bounds
// search collects candidates, filters drop unwanted entities, and an exact contents test against
// the field's own shape decides who is pushed. The shape then gives a direction, and the apply
// type decides whether it becomes a velocity, an impulse or a force. The shape setters, the clip
// model and the public settings must be in place before the frame call; without a clip model it
// does nothing.
HX_CLASS_DECLARATION(hxForce, hxForce_Field)

namespace {

// Player physics is looked up by name, so the field needs nothing of the player's movement code.
bool IsPlayerPhysics(const hxPhysics* physics) {
    // If no class is registered under this name, nothing counts as player physics and a
    // players-only field pushes nothing.
    const hxClassType* type = hxClass::GetClass("hxPhysics_Player");
    return type != nullptr && physics->IsType(*type);
}

}  // namespace

hxForce_Field::~hxForce_Field() {
    delete clipModel;
    clipModel = nullptr;
}

void hxForce_Field::AssignUniform(const hxVec3& force) {
    fieldType = FIELD_SHAPE_UNIFORM;
    direction = force;
    // Normalize returns the old length and leaves a unit vector, so (0, 0, 200) is stored as
    // direction (0, 0, 1) and magnitude 200.
    magnitude = direction.LengthSqr() != 0.0f ? direction.Normalize() : 0.0f;
    if (magnitude == 0.0f) direction.Zero();
}

void hxForce_Field::AssignExplosion(float newMagnitude) {
    fieldType = FIELD_SHAPE_EXPLOSION;
    magnitude = newMagnitude;
}

void hxForce_Field::AssignImplosion(float newMagnitude) {
    fieldType = FIELD_SHAPE_IMPLOSION;
    magnitude = newMagnitude;
}

void hxForce_Field::AssignClipModel(hxClipModel* model) {
    // Passing the model already held must not delete it, as the pointer is kept in use. Passing
    // null deletes the old model and switches the field off.
    if (clipModel != nullptr && clipModel != model) delete clipModel;
    clipModel = model;
}

void hxForce_Field::ActOnPhysics(int timeMsec) {
    if (clipModel == nullptr) return;
    hxBounds bounds;
    // The box encloses the turned clip model, so it can also take in models that lie outside the
    // real volume; the contents test below drops those.
    bounds.FromTransformedBounds(clipModel->bounds, clipModel->origin, clipModel->axis);
    std::vector<hxClipModel*> touched(MAX_TOUCHED_MODELS);
    const int count = gameLocal.ClipModelsTouchingBounds(fieldOwner, bounds, -1, touched.data(), MAX_TOUCHED_MODELS);

    // The loop runs over clip models, not entities, so an entity with several models in the volume
    // is handled once for each of them.
    for (int i = 0; i < count; i++) {
        const hxClipModel* model = touched[size_t(i)];
        hxEntity* entity = model->entity;
        if (model->GetTraceModel() == nullptr || entity == nullptr || entity->physics == nullptr) continue;
        hxPhysics* physics = entity->physics;
        // When both flags are set, playerOnly wins and monsterOnly is not looked at.
        if (playerOnly) {
            if (!IsPlayerPhysics(physics)) continue;
        } else if (monsterOnly) {
            if (!physics->IsType(hxPhysics_Monster::Type)) continue;
        }
        // In multiplayer the field leaves items, client physics entities and players without
        // health alone.
        if (gameLocal.isMultiplayer) {
            if (entity->IsType(hxItem::Type) || entity->IsType(wzClientPhysics::Type)) continue;
            if (entity->IsType(hxPlayer::Type) && entity->health <= 0) continue;
        }
        if (gameLocal.ContentsModel(fieldOwner, model->origin, model, model->axis, -1, clipModel->GetCollisionModel(),
                                    clipModel->origin, clipModel->axis) == 0) {
            continue;
        }

        hxVec3 dir(0.0f, 0.0f, 0.0f);
        switch (fieldType) {
            case FIELD_SHAPE_UNIFORM:
                dir = direction;
                break;
            case FIELD_SHAPE_EXPLOSION:
                dir = model->origin - clipModel->origin;
                // A model exactly at the field's origin has no direction to go, so dir stays zero.
                if (dir.LengthSqr() != 0.0f) dir.Normalize();
                break;
            case FIELD_SHAPE_IMPLOSION:
                dir = clipModel->origin - model->origin;
                if (dir.LengthSqr() != 0.0f) dir.Normalize();
                break;
            default:
                gameLocal.Error("hxForce_Field: invalid type");
                break;
        }

        hxVec3 torque(0.0f, 0.0f, 0.0f);
        if (randomTorque != 0.0f) {
            for (int k = 0; k < 3; k++) torque[k] = gameLocal.random.RandomFloatSigned();
            if (torque.LengthSqr() != 0.0f) torque.Normalize();
            // Three random draws can all be zero; the z axis then stands in, so torque is a unit
            // vector whenever randomTorque is set.
            if (torque.LengthSqr() == 0.0f) torque.z = 1.0f;
        }

        const int id = model->clipId;
        switch (applyType) {
            case APPLY_AS_VELOCITY:
                // The velocity is replaced, not added to, so a body that stays in the field does
                // not speed up from frame to frame. A zero dir stops it.
                physics->AssignLinearVelocity(dir * magnitude, id);
                if (randomTorque != 0.0f) {
                    // Averaging with the present spin keeps it bounded: from rest, a randomTorque
                    // of 10 gives 5, and repeated draws along one axis approach 10 without passing
                    // it.
                    physics->AssignAngularVelocity((physics->AngularVelocityOf(id) + torque * randomTorque) * 0.5f,
                                                   id);
                }
                break;
            case APPLY_AS_IMPULSE:
                if (randomTorque != 0.0f) {
                    entity->ApplyImpulseAt(gameLocal.world, id,
                                           model->origin + torque.Cross(direction) * randomTorque,
                                           direction * magnitude);
                } else {
                    entity->ApplyImpulseAt(gameLocal.world, id, model->origin, dir * magnitude);
                }
                break;
            case APPLY_AS_FORCE:
                if (randomTorque != 0.0f) {
                    entity->ApplyForceAt(gameLocal.world, id, model->origin + torque.Cross(direction) * randomTorque,
                                         direction * magnitude);
                } else {
                    entity->ApplyForceAt(gameLocal.world, id, model->origin, dir * magnitude);
                }
                break;
            default:
                gameLocal.Error("hxForce_Field: invalid apply type");
                break;
        }
        // Reached only for a model that passed every filter, so the time keeps its earlier value
        // in frames where nothing was pushed.
        lastApplyTime = timeMsec;
    }
}

// Restore reads in this same order, so a change here needs the same change there. The owner is not
// in the record and has to be set separately.
void hxForce_Field::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(fieldType);
    savefile->WriteInt(applyType);
    savefile->WriteFloat(magnitude);
    savefile->WriteVec3(direction);
    savefile->WriteFloat(randomTorque);
    savefile->WriteBool(playerOnly);
    savefile->WriteBool(monsterOnly);
    savefile->WriteClipModel(clipModel);
    savefile->WriteInt(lastApplyTime);
}

void hxForce_Field::Restore(hxRestoreGame* savefile) {
    int32_t readType = 0;
    int32_t readApply = 0;
    float readMagnitude = 0.0f;
    hxVec3 readDirection;
    float readTorque = 0.0f;
    bool readPlayerOnly = false;
    bool readMonsterOnly = false;
    hxClipModel* model = nullptr;
    int32_t readApplyTime = -1;
    savefile->ReadInt(readType);
    savefile->ReadInt(readApply);
    savefile->ReadFloat(readMagnitude);
    savefile->ReadVec3(readDirection);
    savefile->ReadFloat(readTorque);
    savefile->ReadBool(readPlayerOnly);
    savefile->ReadBool(readMonsterOnly);
    if (savefile->Failed()) return;
    savefile->ReadClipModel(model);
    // Held so that a reader error that throws does not leak it.
    std::unique_ptr<hxClipModel> held(model);
    savefile->ReadInt(readApplyTime);
    if (savefile->Failed()) return;
    // From here the raw pointer passes to AssignClipModel, which deletes the field's previous
    // model; keeping the holder armed would delete the new one as well.
    held.release();
    fieldType = readType;
    applyType = readApply;
    magnitude = readMagnitude;
    direction = readDirection;
    randomTorque = readTorque;
    playerOnly = readPlayerOnly;
    monsterOnly = readMonsterOnly;
    AssignClipModel(model);
    lastApplyTime = readApplyTime;
}
