// The entity registry: entity numbers with their spawn identifiers, the spawned list, the name
// hash, and the client-side registry of the same shape.
#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/TextKey.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/edit/EntitySelector.h"
#include "matchmod/script/Event.h"

#include <cstdio>
#include <cstring>

namespace {

// Bytes counted for every server entity in the memory estimate.
constexpr int ENTITY_MEMORY_ESTIMATE = 724;

}  // namespace

int hxGameLocal::NameHashKey(const char* name) {
    // The library's text hash weighs each character as a signed 8-bit value.
    return static_cast<int>(hxHashIndex::TextHash(name, std::strlen(name), true));
}

uint32_t hxGameLocal::FoldedNameKey(const char* name, size_t length) {
    return hxHashIndex::TextHash(name, length, false);
}

void hxGameLocal::ResetEntityRegistry() {
    std::memset(entities, 0, sizeof(entities));
    for (int32_t& id : spawnIds) id = -1;
    spawnCount = 1;
    firstFreeIndex = MAX_CLIENTS;
    numEntities = MAX_CLIENTS;
    minFreeEntityIndex = MAX_CLIENTS;
    spawnedEntities.Clear();
    entityHash.Clear();
    std::memset(clientEntities, 0, sizeof(clientEntities));
    for (int32_t& id : clientSpawnIds) id = -1;
    clientSpawnCount = 1;
    firstFreeClientIndex = 0;
    numClientEntities = 0;
    clientSpawnedEntities.Clear();
}

void hxGameLocal::RegisterEntity(hxEntity* entity) {
    if (spawnCount > MAX_SPAWN_ID) {
        Error("hxGameLocal::RegisterEntity: spawn count overflow");
        return;
    }
    if (firstFreeIndex < minFreeEntityIndex) firstFreeIndex = minFreeEntityIndex;

    int n;
    int requested = 0;
    if (spawnArgs.GetInt("spawn_entnum", "0", requested)) {
        // A number from a map, a client or the server: never outside the tables, never over
        // another entity.
        if (requested < 0 || requested >= MAX_GENTITIES) {
            Error("hxGameLocal::RegisterEntity: spawn_entnum %d is outside 0 - %d", requested, MAX_GENTITIES - 1);
            return;
        }
        if (entities[requested] != nullptr) {
            Error("hxGameLocal::RegisterEntity: spawn_entnum %d is already taken", requested);
            return;
        }
        n = requested;
    } else {
        while (firstFreeIndex <= MAX_NORMAL_ENTITY_NUM && entities[firstFreeIndex] != nullptr) firstFreeIndex++;
        if (firstFreeIndex > MAX_NORMAL_ENTITY_NUM) {
            Error("no free entities");
            return;
        }
        n = firstFreeIndex++;
    }

    entities[n] = entity;
    // Identifiers travel in 20 bits: past the last the count starts again at 1 (0 is no entity).
    // A game error there would end a busy server's long map (shots and gibs spawn tens a second);
    // a handle kept that long and landing on the same number and count is the lesser harm.
    spawnIds[n] = spawnCount;
    spawnCount = spawnCount >= MAX_SPAWN_ID ? 1 : spawnCount + 1;
    entity->entityNumber = n;
    entity->spawnNode.AddToEnd(spawnedEntities);
    entity->spawnArgs.TransferKeyValues(spawnArgs);
    // By one only, also for a number far above the count (the world on 4094).
    if (numEntities <= n) numEntities++;
    entityListChangeTime = gameTime;
}

void hxGameLocal::UnregisterEntity(hxEntity* entity) {
    const int n = entity->entityNumber;
    // Also an entity outside the tables: the selection must never keep a deleted one.
    if (hxEntitySelector* selector = ExistingEntitySelector()) selector->RemoveSelectedEntity(entity);
    if (n >= 0 && n < MAX_GENTITIES && entities[n] == entity) {
        entity->spawnNode.Remove();
        entities[n] = nullptr;
        spawnIds[n] = -1;
        if (n >= MAX_CLIENTS && n < firstFreeIndex) firstFreeIndex = n;
        entity->entityNumber = NO_ENTITY_NUM;
    }
    entityListChangeTime = gameTime;
}

void hxGameLocal::RegisterClientEntity(wzClientEntity* entity) {
    if (clientSpawnCount > MAX_SPAWN_ID) clientSpawnCount = 1;
    while (firstFreeClientIndex < MAX_GENTITIES && clientEntities[firstFreeClientIndex] != nullptr) {
        firstFreeClientIndex++;
    }
    if (firstFreeClientIndex >= MAX_GENTITIES) {
        entity->PostEventAfterMs(&EV_Remove, 0);
        Warning("hxGameLocal::RegisterClientEntity: no free client entities");
        return;
    }
    const int i = firstFreeClientIndex++;
    clientEntities[i] = entity;
    clientSpawnIds[i] = clientSpawnCount++;
    entity->entityNumber = i;
    entity->spawnNode.AddToEnd(clientSpawnedEntities);
    entity->spawnArgs.TransferKeyValues(spawnArgs);
    if (numClientEntities <= i) numClientEntities++;
}

void hxGameLocal::UnregisterClientEntity(wzClientEntity* entity) {
    const int i = entity->entityNumber;
    if (i == -1) return;
    entity->spawnNode.Remove();
    entity->bindNode.Remove();
    if (i >= 0 && i < MAX_GENTITIES && clientEntities[i] == entity) {
        clientEntities[i] = nullptr;
        clientSpawnIds[i] = -1;
        if (i < firstFreeClientIndex) firstFreeClientIndex = i;
    }
    entity->entityNumber = -1;
}

hxEntityHandle hxGameLocal::ClientEntityHandle(const wzClientEntity* entity) const {
    hxEntityHandle handle;
    const int i = entity != nullptr ? entity->entityNumber : -1;
    if (i < 0 || i >= MAX_GENTITIES || clientEntities[i] != entity) return handle;
    // In 32 unsigned bits: spawn numbers reach 0xfffff, whose shift sets the sign bit.
    handle.SetSpawnId(static_cast<int32_t>((static_cast<uint32_t>(clientSpawnIds[i]) << GENTITYNUM_BITS) |
                                           static_cast<uint32_t>(i)));
    return handle;
}

wzClientEntity* hxGameLocal::ClientEntityFromHandle(const hxEntityHandle& handle) const {
    const uint32_t value = static_cast<uint32_t>(handle.GetSpawnId());
    const int i = static_cast<int>(value & (MAX_GENTITIES - 1));
    const int32_t spawnNumber = static_cast<int32_t>(value >> GENTITYNUM_BITS);
    // Free slots hold -1, which no handle's upper 20 bits can equal.
    if (value == 0 || clientSpawnIds[i] != spawnNumber) return nullptr;
    return clientEntities[i];
}

void hxGameLocal::RunClientEntityFrames() {
    for (wzClientEntity* entity = clientSpawnedEntities.First(); entity != nullptr;) {
        entity->FrameUpdate();
        // Removal is a posted event, so the entity is still there to give its successor.
        entity = entity->spawnNode.NextOwner();
    }
}

int32_t hxGameLocal::GetSpawnId(const hxEntity* entity) const {
    const int n = entity->entityNumber;
    return static_cast<int32_t>((static_cast<uint32_t>(spawnIds[n]) << GENTITYNUM_BITS) | static_cast<uint32_t>(n));
}

hxEntity* hxGameLocal::GetClientByNum(int clientNum) const {
    if (clientNum == MAX_CLIENTS) return nullptr;
    if (clientNum == NO_ENTITY_NUM) return entities[NO_ENTITY_NUM];
    if (clientNum < 0 || clientNum >= numClients) clientNum = 0;
    return entities[clientNum];
}

hxEntity* hxGameLocal::FindEntity(const char* name) const {
    const size_t length = std::strlen(name);
    const int key = static_cast<int>(hxHashIndex::TextHash(name, length, true));
    const uint32_t folded = FoldedNameKey(name, length);
    for (int i = entityHash.First(key); i != -1; i = entityHash.Next(i)) {
        if (entityFoldedKeys[i] != folded) continue;
        const hxEntity* entity = entities[i];
        // Texts equal without regard to A-Z case have one length.
        if (entity != nullptr && entity->name.Length() == static_cast<int32_t>(length) &&
            hxTextKey::EqualNoCase(entity->name.Text(), name, length)) {
            return entities[i];
        }
    }
    return nullptr;
}

void hxGameLocal::AddEntityToHash(const char* name, hxEntity* entity) {
    if (FindEntity(name) != nullptr) {
        Error("Multiple entities named '%s'", name);
        return;
    }
    entityFoldedKeys[entity->entityNumber] = FoldedNameKey(name, std::strlen(name));
    entityHash.Add(NameHashKey(name), entity->entityNumber);
}

bool hxGameLocal::RemoveEntityFromHash(const char* name, hxEntity* entity) {
    if (!entityHash.IsAllocated()) return true;
    const int key = NameHashKey(name);
    for (int i = entityHash.First(key); i != -1; i = entityHash.Next(i)) {
        if (entities[i] == entity && hxStr::CompareNoCase(entity->name.Text(), name) == 0) {
            entityHash.Remove(key, i);
            return true;
        }
    }
    return false;
}

hxEntity* hxGameLocal::FindEntityUsingDef(hxEntity* from, const char* defName) const {
    hxEntity* entity = from != nullptr ? from->spawnNode.NextOwner() : spawnedEntities.First();
    for (; entity != nullptr; entity = entity->spawnNode.NextOwner()) {
        if (hxStr::CompareNoCase(entity->DefNameOf(), defName) == 0) return entity;
    }
    return nullptr;
}

int hxGameLocal::GetTargets(const hxDict& args, hxList<hxEntityHandle>& list, const char* prefix) const {
    list.Clear();
    const int prefixLength = static_cast<int>(std::strlen(prefix));
    for (int i = 0; i < args.Count(); i++) {
        const hxKeyValue* kv = args.PairAt(i);
        if (hxStr::CompareNoCaseLimited(kv->Key().Text(), prefix, prefixLength) != 0) continue;
        if (const hxEntity* entity = FindEntity(kv->Value().Text())) list.Append(hxEntityHandle(entity));
    }
    return list.Num();
}

void hxGameLocal::SkipEntityIndex() {
    firstFreeIndex++;
    if (firstFreeIndex > MAX_NORMAL_ENTITY_NUM) Error("no free entities");
}

int hxGameLocal::EntityMemoryEstimate() const {
    int bytes = ENTITY_MEMORY_ESTIMATE * spawnedEntities.Num();
    for (const wzClientEntity* entity = clientSpawnedEntities.First(); entity != nullptr;
         entity = entity->spawnNode.NextOwner()) {
        bytes += entity->ObjectSize();
    }
    return bytes;
}

void hxGameLocal::EntityNameCompletion(const hxCmdArgs& args, hxCompletionCallback callback) {
    char line[1024];
    for (int i = 0; i < gameLocal.numEntities; i++) {
        const hxEntity* entity = gameLocal.entities[i];
        if (entity == nullptr) continue;
        std::snprintf(line, sizeof(line), "%s %s", args.Argv(0), entity->name.Text());
        callback(line);
    }
}

hxEntity* hxGameLocal::SpawnEntityFromMapText(const char* typeName) {
    // A proxy whose script object was released is taken again before a new one is made.
    for (int i = 0; i < mapTextEntities.Num(); i++) {
        hxEntity* entity = mapTextEntities[i].GetEntity();
        if (entity == nullptr || entity->scriptObject.HasType()) continue;
        entity->scriptObject.SetType(typeName);
        entity->BuildScriptObject();
        return entity;
    }
    hxDict args;
    args.Set("classname", "func_static");
    args.Set("scriptobject", typeName);
    args.Set("noclipmodel", "1");
    hxEntity* entity = nullptr;
    if (!SpawnEntityDef(args, &entity) || entity == nullptr) return nullptr;
    const hxEntityHandle handle(entity);
    bool listed = false;
    for (int i = 0; i < mapTextEntities.Num() && !listed; i++) listed = mapTextEntities[i] == handle;
    if (!listed) mapTextEntities.Append(handle);
    return entity;
}

void hxGameLocal::RemoveEntitiesByName(const char* name) {
    for (int i = 0; i < mapTextEntities.Num(); i++) {
        hxEntity* entity = mapTextEntities[i].GetEntity();
        if (entity == nullptr || hxStr::CompareNoCase(entity->name.Text(), name) != 0) continue;
        entity->TearDownScriptObject();
        entity->FreeScriptObject();
    }
}
