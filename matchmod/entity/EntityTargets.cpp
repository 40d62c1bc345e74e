// The target list of an entity: the entities its "target" keys name, kept as handles so that a
// removed target is simply dead until a prune, and activated when the entity fires them.
#include "matchmod/entity/Entity.h"

#include "matchmod/game/GameLocal.h"

void hxEntity::ResolveTargets() {
    gameLocal.GetTargets(spawnArgs, targets, "target");
    for (int i = 0; i < targets.Num(); i++) {
        if (targets[i].GetEntity() == this) {
            gameLocal.Error("Entity '%s' is targeting itself", name.Text());
            return;
        }
    }
}

void hxEntity::PruneDeadTargets() {
    for (int i = targets.Num() - 1; i >= 0; i--) {
        if (targets[i].GetEntity() == nullptr) targets.RemoveIndex(i);
    }
}

void hxEntity::FireTargets(hxEntity* activator) {
    // The scripts a target runs may remove any entity, this one and its targets included, or
    // edit this list: the walk goes over a copy, resolves each target (and the activator) at its
    // turn and ends once this entity is gone.
    const hxEntityHandle self(this);
    const hxEntityHandle activatorHandle(activator);
    const hxList<hxEntityHandle> fired = targets;
    for (int i = 0; i < fired.Num(); i++) {
        hxEntity* target = fired[i].GetEntity();
        if (target == nullptr) continue;
        if (target->RespondsTo(EV_Activate) || target->HasSignalThreads(SIG_TRIGGER)) {
            target->RaiseSignal(SIG_TRIGGER);
            if (hxEntity* still = fired[i].GetEntity()) still->ProcessEvent(&EV_Activate, activatorHandle.GetEntity());
        }
        // Its GUIs take the new state; a script the activation ran may have removed it.
        if (hxEntity* still = fired[i].GetEntity()) still->NotifyGuisChanged();
        if (self.GetEntity() != this) return;
    }
}

int hxEntity::AppendTarget(hxEntity* entity) {
    if (entity == nullptr) return -1;
    const int index = targets.Append(hxEntityHandle(entity));
    PruneDeadTargets();
    return index;
}

void hxEntity::RemoveTarget(hxEntity* entity) {
    // For null the first element that no longer resolves.
    for (int i = 0; i < targets.Num(); i++) {
        if (targets[i].GetEntity() == entity) {
            targets.RemoveIndex(i);
            break;
        }
    }
    PruneDeadTargets();
}

void hxEntity::ClearTargetList(bool destroy) {
    if (destroy) {
        PruneDeadTargets();
        for (int i = targets.Num() - 1; i >= 0; i--) {
            if (hxEntity* target = targets[i].GetEntity()) target->PostEventAfterMs(&EV_Remove, 0);
        }
    }
    targets.Clear();
}

hxEntity* hxEntity::TargetAt(int index) const {
    if (index < 0 || index >= targets.Num()) return nullptr;
    return targets[index].GetEntity();
}

hxEntity* hxEntity::RandomTarget(const char* ignoreName) {
    PruneDeadTargets();
    const int count = targets.Num();
    if (count == 0) return nullptr;
    if (ignoreName != nullptr && ignoreName[0] != '\0' && count >= 2) {
        for (int i = 0; i < count; i++) {
            if (hxStr::Compare(targets[i].GetEntity()->NameText(), ignoreName) != 0) continue;
            // One draw among the others: the ones after the named target move down a place.
            int chosen = gameLocal.random.RandomIntBelow(count - 1);
            if (chosen >= i) chosen++;
            return targets[chosen].GetEntity();
        }
    }
    return targets[gameLocal.random.RandomIntBelow(count)].GetEntity();
}
