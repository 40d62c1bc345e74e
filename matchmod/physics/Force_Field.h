// hxForce_Field: a volume that pushes what lies in it, uniformly along a direction or away from
// (towards) its centre, as a force, an impulse or a set velocity, optionally with a random
// torque; it may act on players only or monsters only.
#pragma once

#include "baselib/math/Vector.h"
#include "matchmod/physics/Force.h"

#include <cstdint>

class hxClipModel;
class hxEntity;

enum hxFieldShape : int32_t {
    FIELD_SHAPE_UNIFORM = 0,
    FIELD_SHAPE_EXPLOSION = 1,
    FIELD_SHAPE_IMPLOSION = 2,
};

enum hxFieldApply : int32_t {
    APPLY_AS_FORCE = 0,
    APPLY_AS_VELOCITY = 1,
    APPLY_AS_IMPULSE = 2,
};

class hxForce_Field : public hxForce {
    HX_CLASS_PROTOTYPE(hxForce_Field)

public:
    hxForce_Field() = default;
    // The clip model goes with the field.
    ~hxForce_Field() override;

    // A zero vector gives a zero direction and magnitude.
    void AssignUniform(const hxVec3& force);
    void AssignExplosion(float newMagnitude);
    void AssignImplosion(float newMagnitude);
    void AssignRandomTorque(float torque) { randomTorque = torque; }
    // The previous clip model is deleted when it is a different one.
    void AssignClipModel(hxClipModel* model);

    void ActOnPhysics(int timeMsec) override;

    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame* savefile) const;
    // Reads aside first, so a refused record changes nothing.
    void Restore(hxRestoreGame* savefile);

    int FieldType() const { return fieldType; }
    float Magnitude() const { return magnitude; }
    const hxVec3& Direction() const { return direction; }
    const hxClipModel* ClipModel() const { return clipModel; }
    int LastApplyTime() const { return lastApplyTime; }

    // Set directly by the owning entity.
    int32_t applyType = APPLY_AS_FORCE;
    bool playerOnly = false;
    bool monsterOnly = false;
    hxEntity* fieldOwner = nullptr;

    // The most clip models one frame's search collects.
    static constexpr int MAX_TOUCHED_MODELS = 4096;

private:
    int32_t fieldType = FIELD_SHAPE_UNIFORM;
    float magnitude = 0.0f;
    hxVec3 direction{0.0f, 0.0f, 1.0f};
    float randomTorque = 0.0f;
    hxClipModel* clipModel = nullptr;
    int32_t lastApplyTime = -1;
};
