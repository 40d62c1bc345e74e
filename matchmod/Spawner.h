// wzSpawner: a map entity that spawns characters at its spawn points. The least form keeps the
// spawn points (entities, held by handle) and when its next spawn is due.
#pragma once

#include "baselib/containers/List.h"
#include "matchmod/entity/Entity.h"

#include <cstdint>

class wzSpawner : public hxEntity {
    HX_CLASS_PROTOTYPE(wzSpawner)

public:
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    // Appends the entity; the first point makes the next spawn due after the spawner's delay.
    void AddSpawnPoint(hxEntity* point);
    // Removes it, searching from the end; nothing when it is not there.
    void RemoveSpawnPoint(hxEntity* point);
    int NumSpawnPoints() const { return spawnPoints.Num(); }
    hxEntity* SpawnPoint(int index) const;

    // The live entities it spawned: added once; removing one restarts the delay.
    void AddActiveEntity(hxEntity* entity);
    void RemoveActiveEntity(hxEntity* entity);
    hxList<hxEntityHandle> activeEntities;

    hxList<hxEntityHandle> spawnPoints;
    int32_t nextSpawnTime = 0;
    int32_t spawnDelay = 0;   // "delay", ms
};
