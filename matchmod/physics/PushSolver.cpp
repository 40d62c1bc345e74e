#include "matchmod/physics/PushSolver.h"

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
