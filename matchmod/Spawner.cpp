// wzSpawner: a map entity that spawns AI characters and keeps track of them.
#include "matchmod/Spawner.h"

#include "matchmod/EventFamilies.h"
#include "matchmod/GameLocal.h"
#include "matchmod/SaveGame.h"

#include <algorithm>

constinit const hxEventDef EV_RemoveNullActiveEntities(FAMILY_EVENT, "removeNullActiveEntities");
constinit const hxEventDef EV_NumActiveEntities(FAMILY_EVENT, "numActiveEntities", "", 'd');
constinit const hxEventDef EV_GetActiveEntity(FAMILY_EVENT, "getActiveEntity", "d", 'e');

namespace {
const hxEventDef* const spawnerEventList[] = {
    &EV_RemoveNullActiveEntities,
    &EV_NumActiveEntities,
    &EV_GetActiveEntity,
};
}  // namespace

constinit const hxEventFamily wzSpawnerEvents("wzSpawner", spawnerEventList);

HX_CLASS_DECLARATION(hxEntity, wzSpawner)

void wzSpawner::Spawn() { spawnDelay = SecondsToMs(spawnArgs.GetFloat("delay", "0")); }

void wzSpawner::AddSpawnPoint(hxEntity* point) {
    if (point == nullptr) return;
    spawnPoints.Append(hxEntityHandle(point));
    if (spawnPoints.Num() == 1) {
        // Only the step from no points to one sets the time, so further points do not push the
        // spawn back; emptying the list and adding a point sets it anew. The sum is made in 64
        // bits and capped: time 2147483000 plus a delay of 1000 gives 2147483647 instead of
        // wrapping to a negative time.
        nextSpawnTime = int32_t(std::min<int64_t>(int64_t(gameLocal.gameTime) + spawnDelay, INT32_MAX));
    }
}

// The same entity may be listed more than once, as AddSpawnPoint does not look for duplicates; one
// call takes out only the entry added last.
void wzSpawner::RemoveSpawnPoint(hxEntity* point) {
    for (int i = spawnPoints.Num() - 1; i >= 0; i--) {
        if (spawnPoints[i].GetEntity() == point) {
            spawnPoints.RemoveIndex(i);
            return;
        }
    }
}

void wzSpawner::AddActiveEntity(hxEntity* entity) {
    if (entity == nullptr) return;
    for (int i = 0; i < activeEntities.Num(); i++) {
        if (activeEntities[i].GetEntity() == entity) return;
    }
    activeEntities.Append(hxEntityHandle(entity));
}

void wzSpawner::RemoveActiveEntity(hxEntity* entity) {
    for (int i = 0; i < activeEntities.Num(); i++) {
        if (activeEntities[i].GetEntity() == entity) {
            activeEntities.RemoveIndex(i);
            break;
        }
    }
    // This runs whether or not the entity was found in the list, so each call moves the next spawn
    // to a full delay from now.
    nextSpawnTime = int32_t(std::min<int64_t>(int64_t(gameLocal.gameTime) + spawnDelay, INT32_MAX));
}

// Null means either an index out of range or a point whose handle no longer gives an entity, so
// callers must test the result even for a valid index.
hxEntity* wzSpawner::SpawnPoint(int index) const {
    return index >= 0 && index < spawnPoints.Num() ? spawnPoints[index].GetEntity() : nullptr;
}

// Restore reads in exactly this order: the count, that many object references, the next spawn
// time, then the delay. A change to one side needs the same change to the other.
void wzSpawner::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(spawnPoints.Num());
    for (int i = 0; i < spawnPoints.Num(); i++) savefile->WriteObject(spawnPoints[i].GetEntity());
    savefile->WriteInt(nextSpawnTime);
    savefile->WriteInt(spawnDelay);
}

void wzSpawner::Restore(hxRestoreGame* savefile) {
    spawnPoints.Clear();
    const int count = savefile->ReadCount("spawn points", 4);
    // A negative count leaves the point list empty and both times as they were.
    if (count < 0) return;
    for (int i = 0; i < count; i++) {
        hxClass* object = nullptr;
        savefile->ReadObject(object);
        // An object that is null or not an entity becomes an empty handle but still takes its
        // place, so the points after it keep their saved indices.
        spawnPoints.Append(hxEntityHandle(dynamic_cast<hxEntity*>(object)));
    }
    savefile->ReadInt(nextSpawnTime);
    savefile->ReadInt(spawnDelay);
}
