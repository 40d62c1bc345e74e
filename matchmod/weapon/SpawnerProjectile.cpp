// wzSpawnerProjectile: once at rest it becomes a spawn point of its spawner, and it leaves the
// spawner's points again when it is destroyed.
#include "matchmod/weapon/DriftingProjectile.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Spawner.h"

HX_CLASS_DECLARATION_EVENTS(hxProjectile, wzSpawnerProjectile)
HX_EVENT(EV_PostSpawn, wzSpawnerProjectile::PostSpawnEvent)
HX_END_CLASS

namespace {

wzSpawner* SpawnerOf(const hxEntityHandle& handle) {
    hxEntity* entity = handle.GetEntity();
    return entity != nullptr && entity->IsType(wzSpawner::Type) ? static_cast<wzSpawner*>(entity) : nullptr;
}

}  // namespace

wzSpawnerProjectile::~wzSpawnerProjectile() {
    // A spawner removed first no longer resolves and is skipped.
    if (registeredWithSpawner) {
        if (wzSpawner* spawner = SpawnerOf(spawnerEntity)) spawner->RemoveSpawnPoint(this);
    }
}

void wzSpawnerProjectile::Spawn() {
    if (spawnArgs.GetString("spawner", "")[0] != '\0') PostEventAfterMs(&EV_PostSpawn, 0);
}

void wzSpawnerProjectile::Restore(hxRestoreGame*) {
    spawnerEntity = hxEntityHandle();
    registeredWithSpawner = false;
}

void wzSpawnerProjectile::SetSpawner(hxEntity* spawner) { spawnerEntity = hxEntityHandle(spawner); }

void wzSpawnerProjectile::PostSpawnEvent() {
    const char* spawnerName = spawnArgs.GetString("spawner", "");
    if (spawnerName[0] == '\0') return;
    hxEntity* found = gameLocal.FindEntity(spawnerName);
    if (found == nullptr) {
        gameLocal.Warning("spawner entity ('%s') not found for wzSpawnerProjectile '%s'", spawnerName, name.Text());
        return;
    }
    // The name comes from map data: anything that is not a spawner only warns.
    if (!found->IsType(wzSpawner::Type)) {
        gameLocal.Warning("spawner entity ('%s') is not of type wzSpawner for wzSpawnerProjectile '%s'", spawnerName,
                          name.Text());
        return;
    }
    spawnerEntity = hxEntityHandle(found);
}

void wzSpawnerProjectile::FrameUpdate() {
    hxProjectile::FrameUpdate();
    if (registeredWithSpawner || !flightPhysics.IsResting()) return;
    wzSpawner* spawner = SpawnerOf(spawnerEntity);
    if (spawner == nullptr) return;
    spawner->AddSpawnPoint(this);
    registeredWithSpawner = true;
}
