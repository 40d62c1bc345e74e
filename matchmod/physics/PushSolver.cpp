#include "matchmod/physics/PushSolver.h"

#include "matchmod/GameLocal.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics.h"

hxPushSolver pushSolver;

void hxPushSolver::SaveEntityPosition(hxEntity* entity) {
    if (entity == nullptr || entity->physics == nullptr) return;
    for (int i = 0; i < numSaved; i++) {
        if (saved[i].GetEntity() == entity) return;
    }
    if (numSaved >= MAX_SAVED) return;
    saved[numSaved++].Set(entity);
    entity->physics->StashState();
}

void hxPushSolver::RestoreSavedPositions() {
    for (int i = numSaved - 1; i >= 0; i--) {
        hxEntity* entity = saved[i].GetEntity();
        if (entity == nullptr || entity->physics == nullptr) continue;
        entity->physics->UnstashState();
        entity->RefreshVisualsAndSound();
    }
}

hxEntity* hxPushSolver::SavedEntity(int index) const {
    return index >= 0 && index < numSaved ? saved[index].GetEntity() : nullptr;
}

float hxPushSolver::Push(hxTrace& results, hxEntity* pusher, int, const hxVec3& oldOrigin, const hxMat3& oldAxis,
                         hxVec3& newOrigin, hxMat3& newAxis) {
    results = hxTrace{};
    results.fraction = 1.0f;
    results.endPosition = newOrigin;
    results.endOrientation = newAxis;
    if (pusher == nullptr || pusher->physics == nullptr) return 0.0f;
    const hxClipModel* model = pusher->physics->ClipModelAt(0);
    // A pusher without a clip model of its own meets nothing.
    if (model == nullptr || pusher->physics->ClipModelCount() == 0) return 0.0f;
    const float radius = model->bounds.GetRadius();
    const hxBounds reach(newOrigin - hxVec3(radius, radius, radius), newOrigin + hxVec3(radius, radius, radius));
    constexpr int MAX_CANDIDATES = 64;
    hxClipModel* candidates[MAX_CANDIDATES];
    const int count = gameLocal.ClipModelsTouchingBounds(pusher, reach, -1, candidates, MAX_CANDIDATES);
    for (int i = 0; i < count; i++) {
        const hxClipModel* other = candidates[i];
        if (other == model || other->entity == nullptr || other->entity == pusher || !other->enabled) continue;
        if (other->entity->entityNumber == WORLD_ENTITY_NUM) continue;
        if (gameLocal.ContentsModel(pusher, newOrigin, model, newAxis, -1, other->GetCollisionModel(), other->origin,
                                    other->axis) == 0) {
            continue;
        }
        results.fraction = 0.0f;
        results.endPosition = oldOrigin;
        results.endOrientation = oldAxis;
        results.contact.entityNumber = other->entity->entityNumber;
        results.contact.clipId = 0;
        newOrigin = oldOrigin;
        newAxis = oldAxis;
        return 0.0f;
    }
    return 0.0f;
}
