// wzSpawner: an invisible map entity that spawns monsters (or any entity definition) at its spawn
// points in passes, keeping at most "max_active" of them alive. Everything it refers to (spawned
// entities, points, callbacks) is held by handle and checked before use.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"

#include <cstdint>

class hxEventDef;

// An entity told of every spawn: its event runs with (spawner, spawned entity).
struct wzSpawnerCallback {
    hxEntityHandle entity;
    hxStr eventName;
};

class wzSpawner : public hxEntity {
    HX_CLASS_PROTOTYPE(wzSpawner)

public:
    // Definitions a spawn point offers are collected up to this many.
    static constexpr int MAX_POINT_SPAWN_TYPES = 32;

    wzSpawner();
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    void FrameUpdate() override;
    void ResolveTargets() override;

    // Appends the entity; the first point makes the next pass due after the spawner's delay.
    void AddSpawnPoint(hxEntity* point);
    // Removes it, searching from the end; nothing when it is not there.
    void RemoveSpawnPoint(hxEntity* point);
    int NumSpawnPoints() const { return spawnPoints.Num(); }
    hxEntity* SpawnPoint(int index) const;

    // The live entities it spawned: added once; removing one (or, for null, the first stale
    // entry) restarts the delay whatever the spawner's state.
    void AddActiveEntity(hxEntity* entity);
    void RemoveActiveEntity(hxEntity* entity);
    void AddCallback(hxEntity* entity, const hxEventDef* event);

    // Switches on and off, or in trigger-only mode runs one pass.
    void HandleActivate(hxEntity* activator);
    // One pass of up to `waves` attempts, when one is due.
    void RunSpawnPass();
    // One attempt; true when an entity was spawned.
    bool SpawnEntity();
    // Drops entries that no longer resolve, last to first; true when any was dropped.
    bool DropStaleActiveEntities();
    void CollectSpawnTypes();

    void Event_RemoveNullActiveEntities();
    void Event_NumActiveEntities();
    void Event_GetActiveEntity(int index);

    int32_t spawnedCount = 0;
    int32_t spawnLimit = -1;
    float nextPassTime = 0.0f;   // 0: switched off
    int32_t maxActive = 4;
    hxList<hxEntityHandle> activeEntities;
    int32_t waves = 1;
    int32_t spawnDelay = 2000;   // "delay", ms
    bool skipVisible = true;
    hxList<hxStr> spawnDefNames;
    hxList<hxEntityHandle> spawnPoints;
    hxList<wzSpawnerCallback> callbacks;

private:
    hxEntity* GetSpawnPoint();
    hxStr GetSpawnType(const hxEntity* point) const;
    bool PointFits(const hxEntity* point) const;
    void CopyKeysWithPrefix(const hxDict& from, hxDict& to) const;
    void RunScriptHooks(const char* prefix, hxEntity* entity);
    void RestartDelay();
};
