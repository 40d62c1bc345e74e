// The least entity: registration from its spawn, its name in the name hash, and its handle.
#include "matchmod/Entity.h"

#include "matchmod/GameLocal.h"
#include "matchmod/physics/Clip.h"

HX_CLASS_DECLARATION(hxClass, hxEntity)
HX_CLASS_DECLARATION(hxEntity, hxWorldspawn)
HX_CLASS_DECLARATION(hxEntity, wzClientPhysics)

hxEntity::hxEntity() { spawnNode.SetOwner(this); }

hxEntity::~hxEntity() {
    if (name.Length() > 0) gameLocal.RemoveEntityFromHash(name.Text(), this);
    gameLocal.UnregisterEntity(this);
    delete clipModel;
}

void hxEntity::Spawn() {
    gameLocal.RegisterEntity(this);
    const char* spawnName = spawnArgs.GetString("name");
    if (spawnName[0] != '\0') SetName(spawnName);
}

void hxEntity::SetName(const char* newName) {
    if (name.Length() > 0) {
        if (hxStr::Compare(name.Text(), newName) == 0) return;
        gameLocal.RemoveEntityFromHash(name.Text(), this);
        name.SetEmpty();
    }
    if (newName == nullptr || newName[0] == '\0') return;
    // A second entity of the name ends the map before the name is taken.
    gameLocal.AddEntityToHash(newName, this);
    name = newName;
}

const char* hxEntity::DefNameOf() const {
    const char* defName = spawnArgs.GetString("classname");
    return defName[0] != '\0' ? defName : "*unknown*";
}

void hxEntity::SetInstance(int newInstance) {
    instance = newInstance;
    if (gameLocal.isMultiplayer) AssignClipWorld(newInstance);
}

void hxEntity::PackSnapshot(hxBitMsg&) const {}
void hxEntity::UnpackSnapshot(const hxBitMsg&) {}

void hxEntityHandle::Set(const hxEntity* entity) {
    spawnId = entity != nullptr && entity->entityNumber != NO_ENTITY_NUM ? gameLocal.GetSpawnId(entity) : 0;
}

hxEntity* hxEntityHandle::GetEntity() const {
    const int num = spawnId & (MAX_GENTITIES - 1);
    // The arithmetic shift keeps -1 free slots and identifiers apart.
    if (gameLocal.spawnIds[num] == (spawnId >> GENTITYNUM_BITS)) return gameLocal.entities[num];
    return nullptr;
}
