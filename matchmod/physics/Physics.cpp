// The physics interface's own operations: its type record, which refuses instances, the box clip
// model every kind installs the same way, and the rounding of times to frame boundaries.
#include "matchmod/physics/Physics.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Clip.h"

HX_CLASS_TYPE(hxClass, hxPhysics, nullptr, hxClass::noStates)

hxClass* hxPhysics::CreateInstance() {
    gameLocal.Error("Cannot instanciate abstract class %s.", "hxPhysics");
    return nullptr;
}

void hxPhysics::AssignClipBox(const hxBounds& bounds, float density) {
    hxTraceModel box;
    box.SetupBox(bounds);
    SetClipModel(new hxClipModel(box), density, 0, true);
}

hxVec3 hxPhysics::AverageContactNormal() const { return hxVec3(0.0f, 0.0f, 0.0f); }

hxVec3 hxPhysics::AverageGroundNormal() const { return hxVec3(0.0f, 0.0f, 0.0f); }

int hxPhysics::RoundUpToFrameTime(int timeMsec) {
    const int frame = gameLocal.frameMsec > 0 ? gameLocal.frameMsec : 1;
    // In 64 bits: a time near the top of the range must not wrap on the way up.
    const int64_t s = int64_t(timeMsec) + frame - 1;
    return int(s - s % frame);
}

void hxPhysics::SweepTranslation(const hxEntity* owner, const hxClipModel* shape, const hxVec3& origin,
                                 const hxMat3& axis, int mask, hxTrace& results, const hxVec3& translation,
                                 const hxClipModel* other) {
    const hxVec3 end = origin + translation;
    if (other != nullptr) {
        gameLocal.TranslationModel(owner, results, origin, end, shape, axis, mask, other->GetCollisionModel(),
                                   other->origin, other->axis);
    } else {
        gameLocal.Translation(owner, results, origin, end, shape, axis, mask, owner);
    }
}

void hxPhysics::SweepRotation(const hxEntity* owner, const hxClipModel* shape, const hxVec3& origin,
                              const hxMat3& axis, int mask, hxTrace& results, const hxRotation& rotation,
                              const hxClipModel* other) {
    if (other != nullptr) {
        gameLocal.RotationModel(owner, results, origin, rotation, shape, axis, mask, other->GetCollisionModel(),
                                other->origin, other->axis);
    } else {
        gameLocal.Rotation(owner, results, origin, rotation, shape, axis, mask, owner);
    }
}

int hxPhysics::ContentsTouchedBy(const hxEntity* owner, const hxClipModel* shape, const hxClipModel* other) {
    if (shape == nullptr) return 0;
    if (other == nullptr) return gameLocal.Contents(owner, shape->origin, shape, shape->axis, -1, nullptr);
    // A model without collision geometry touches nothing, as the contents test answers for it.
    return gameLocal.ContentsModel(owner, shape->origin, shape, shape->axis, -1, other->GetCollisionModel(),
                                   other->origin, other->axis);
}
