// Spawning from definitions: a dictionary of spawn arguments, completed by the entity definition
// its "classname" names, becomes a registered entity; the map's entities spawn in file order so
// that every side that spawns the same map gets the same numbers.
#include "baselib/Exception.h"
#include "baselib/map/MapFile.h"
#include "baselib/text/Str.h"
#include "framework/Common.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SpawnNames.h"
#include "matchmod/player/Player.h"
#include "matchmod/entity/ClientEntity.h"
#include "matchmod/script/Thread.h"
#include "matchmod/mapents/Worldspawn.h"

#include <cstring>

namespace {

// Deletes an object whose spawn failed and passes the failure on, so that nothing leaks. A map
// error on the way may have shut the map down and deleted the registered entity already: only
// an object still alive is deleted.
template <typename F>
void SpawnOrDelete(hxClass* object, F&& spawn) {
    // Spawns can nest, since an object may spawn others during its own spawn. The outer object is
    // remembered and put back on both ways out.
    const hxClass* outer = gameLocal.objectBeingSpawned;
    gameLocal.objectBeingSpawned = object;
    try {
        spawn();
    } catch (...) {
        // Has to be read before the outer object is put back, which would overwrite the answer.
        // Only the pointers are compared, so the test works even when the object is already gone.
        const bool alive = gameLocal.objectBeingSpawned == object;
        gameLocal.objectBeingSpawned = outer;
        if (alive) delete object;
        // Rethrows the same exception with its type, which SpawnEntityType needs to tell an
        // allocation failure from other errors.
        throw;
    }
    gameLocal.objectBeingSpawned = outer;
}

bool IsHeldByARegistry(const hxClass* object) {
    if (object->IsType(hxEntity::Type) || object->IsType(hxThread::Type)) return true;
    // A client-side entity counts only with a number of 0 or more; one with a negative number has
    // no registry entry and must be kept in spawnedObjects by the caller.
    return object->IsType(wzClientEntity::Type) && static_cast<const wzClientEntity*>(object)->entityNumber >= 0;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

const hxDecl* hxGameLocal::FindEntityDef(const char* name, bool makeDefault) const {
    if (declManager == nullptr || name == nullptr) return nullptr;
    if (isMultiplayer) {
        hxStr mpName(name);
        mpName.AppendText("_mp");
        // Asked for without a default, so that a missing multiplayer variant falls through to the
        // plain name. For "item_a" this tries "item_a_mp" first, then "item_a".
        if (const hxDecl* decl = declManager->FindType(DECL_ENTITYDEF, mpName.Text(), false, false)) return decl;
    }
    return declManager->FindType(DECL_ENTITYDEF, name, makeDefault, false);
}

const hxDict* hxGameLocal::FindEntityDefDict(const char* name, bool makeDefault) const {
    const auto* def = static_cast<const hxDeclEntityDef*>(FindEntityDef(name, makeDefault));
    return def != nullptr ? &def->dict : nullptr;
}

// Expects arguments already completed by the entity definition, since any of these keys may come
// from there. The later tests can only add a reason to inhibit; none of them lets an entity back
// in.
bool hxGameLocal::InhibitEntitySpawn(const hxDict& args) const {
    bool result;
    if (isMultiplayer) {
        result = args.GetBool("not_multiplayer");
    } else {
        const int skill = g_skill.IntegerValue();
        // Skill 0 reads "not_easy", 1 reads "not_medium", and every other value reads "not_hard".
        result = args.GetBool(skill == 0 ? "not_easy" : skill == 1 ? "not_medium" : "not_hard");
    }

    const char* filter = serverInfo.GetString("si_entityFilter");
    // Only entities with at least one "filter_" key are filtered. With the filter "a", an entity
    // that has just "filter_b" is left out, because its "filter_a" reads 0; an entity without such
    // keys stays.
    if (filter[0] != '\0' && args.MatchPrefix("filter_") != nullptr) {
        hxStr key("filter_");
        key.AppendText(filter);
        if (args.GetInt(key.Text()) == 0) return true;
    }

    const char* classname = args.GetString("classname");
    if (multiplayerGame.IsBuyingEnabled()) {
        if (args.GetBool("disableSpawnInBuying")) return true;
        // Prefixes are compared, so longer names that begin this way are left out too. Unlike the
        // game type test below, this comparison is case-sensitive.
        if (StartsWith(classname, "weapon_") || StartsWith(classname, "item_armor_small") ||
            StartsWith(classname, "ammo_") || StartsWith(classname, "item_armor_large")) {
            return true;
        }
    }

    if (hxStr::CompareNoCase(serverInfo.GetString("si_gameType"), "DeadZone") != 0 &&
        hxStr::CompareNoCase(classname, "trigger_controlzone") == 0) {
        return true;
    }
    return result;
}

hxStr SpawnNameSuffix(const hxDict& spawnArgs) {
    hxStr suffix;
    const char* name = spawnArgs.GetString("name");
    // An entity named "door1" gives " on 'door1'"; one without a name gives nothing, so the
    // warnings read properly either way.
    if (name[0] != '\0') {
        suffix = " on '";
        suffix.AppendText(name);
        suffix.AppendText("'");
    }
    return suffix;
}

bool hxGameLocal::SpawnEntityDef(const hxDict& args, hxEntity** out) {
    if (out != nullptr) *out = nullptr;
    // args may be spawnArgs itself, as SpawnMapEntities passes it, so everything after this line
    // reads spawnArgs alone.
    spawnArgs = args;
    if (spawnArgs.GetInt("nospawn") != 0) return false;

    const hxStr suffix = SpawnNameSuffix(spawnArgs);

    // Copied into a string of its own, because SetDefaults below changes the dictionary this text
    // comes from and the warnings still need it.
    const hxStr classname(spawnArgs.GetString("classname"));
    const hxDict* def = FindEntityDefDict(classname.Text(), false);
    if (def == nullptr) {
        // An entity without any classname fails silently; only a name that leads nowhere is
        // reported.
        if (classname.Length() > 0) Warning("Unknown classname '%s'%s.", classname.Text(), suffix.Text());
        return false;
    }
    // Fills in only the keys that are absent, so the values given by the map or the caller win
    // over the definition's.
    spawnArgs.SetDefaults(*def);
    if (g_keepEntityStats.IntegerValue() != 0) RecordEntityStats(classname.Text(), *def);

    const hxStr spawnclass(spawnArgs.GetString("spawnclass"));
    // A definition with both keys is spawned by its class; the script function is looked at only
    // when no class is named.
    if (spawnclass.Length() > 0) {
        hxClassType* type = hxClass::GetClass(spawnclass.Text());
        if (type == nullptr) {
            Warning("Could not spawn '%s'.  Class '%s' not found%s.", classname.Text(), spawnclass.Text(),
                    suffix.Text());
            return false;
        }
        hxClass* object = type->create();
        if (object == nullptr) {
            Warning("Could not spawn '%s'. Instance could not be created%s.", classname.Text(), suffix.Text());
            return false;
        }
        // If the spawn throws, *out is still null from the start of the method, so the caller
        // never sees the deleted object.
        SpawnOrDelete(object, [&] { object->CallSpawn(); });
        // A class that is not an entity leaves *out null although true is returned. Callers that
        // need an entity have to check the pointer as well.
        if (out != nullptr && object->IsType(hxEntity::Type)) *out = static_cast<hxEntity*>(object);
        // A map may name any class: what no registry holds (entities, threads and registered
        // client-side entities have theirs) goes with the map.
        if (!IsHeldByARegistry(object)) spawnedObjects.Append(object);
        return true;
    }

    const hxStr spawnfunc(spawnArgs.GetString("spawnfunc"));
    if (spawnfunc.Length() > 0) {
        if (hxScriptFunction* function = program.FindFunction(spawnfunc.Text())) {
            hxThread* thread = new hxThread(function);
            // The thread is an object with its own registry, so it is not added to spawnedObjects.
            // Here too the result is true while *out stays null.
            thread->StartAfter(0);
            return true;
        }
        Warning("Could not spawn '%s'.  Script function '%s' not found%s.", classname.Text(), spawnfunc.Text(),
                suffix.Text());
        return false;
    }

    Warning("%s doesn't include a spawnfunc or spawnclass%s.", classname.Text(), suffix.Text());
    return false;
}

hxEntity* hxGameLocal::SpawnEntityType(const hxClassType& type, const hxDict* args) {
    // This test is what makes the unchecked cast at the end valid.
    if (!type.IsType(hxEntity::Type)) {
        Error("Attempted to spawn non-entity class '%s'", type.className);
        return nullptr;
    }
    if (args != nullptr) {
        // Unlike SpawnEntityDef, this merges no entity definition: the object gets just the pairs
        // passed in, or none.
        spawnArgs = *args;
    } else {
        spawnArgs.Clear();
    }
    hxClass* object = nullptr;
    try {
        object = type.create();
        if (object != nullptr) SpawnOrDelete(object, [&] { object->CallSpawn(); });
    } catch (const hxAllocError&) {
        // SpawnOrDelete has already disposed of the object, so the pointer must not be returned.
        // Running out of room gives null, while every other exception goes on to the caller.
        object = nullptr;
    } catch (...) {
        spawnArgs.Clear();
        throw;
    }
    // The shared arguments are emptied on every way out of the spawn. An object that calls this
    // during its own spawn therefore has to read its own arguments first.
    spawnArgs.Clear();
    return static_cast<hxEntity*>(object);
}

hxEntity* hxGameLocal::SpawnEntityByDefName(const char* defName, const hxDict* extra) {
    if (defName == nullptr || defName[0] == '\0') return nullptr;
    const hxDict* def = FindEntityDefDict(defName, false);
    if (def == nullptr) return nullptr;
    hxEntity* entity = nullptr;
    if (extra != nullptr) {
        // Starts from the definition and lays the extra pairs over it, so that they override its
        // values.
        hxDict merged(*def);
        merged.Copy(*extra);
        SpawnEntityDef(merged, &entity);
    } else {
        SpawnEntityDef(*def, &entity);
    }
    // Null stands for a failed spawn as well as for a definition that spawned something other than
    // an entity.
    return entity;
}

void hxGameLocal::SpawnMapEntities(int instance, uint16_t* mapEntityNumbers, int* spawnCountOut) {
    Printf("Spawning entities\n");
    // Done before any entity is tested, because InhibitEntitySpawn picks its key by this value.
    if (g_skill.IntegerValue() < 0) g_skill.SetInteger(0);
    if (g_skill.IntegerValue() > 3) g_skill.SetInteger(3);
    if (mapFile == nullptr) {
        Printf("No mapfile present\n");
        return;
    }
    const int numMapEntities = mapFile->GetNumEntities();
    if (numMapEntities == 0) {
        Error("...no entities");
        return;
    }

    int spawned = 0;
    int inhibited = 0;
    // In multiplayer the world is spawned only while the game starts up, and on a server only for
    // instance 0. A further instance adds just another set of the map's entities to the existing
    // world.
    const bool spawnWorld = (isServer && instance == 0 && gameState == GAMESTATE_STARTUP) ||
                            (isClient && gameState == GAMESTATE_STARTUP) || !isMultiplayer;
    if (spawnWorld) {
        hxDict args(mapFile->GetEntity(0)->epairs);
        args.SetInt("spawn_entnum", WORLD_ENTITY_NUM);
        // A client numbers the world and its physics proxy as the server did; a count it had
        // already reached is taken up again after them, else the map's entities follow them.
        const bool savedCount = isClient && spawnCount != 1;
        const int savedSpawnCount = spawnCount;
        // A client whose count stood at 40 numbers the world and the proxy from 1 and then goes on
        // at 40. One that starts at 1 simply goes on counting.
        if (savedCount) spawnCount = 1;
        PrecacheDictMedia(&args);
        hxEntity* worldEntity = nullptr;
        // The return value alone is not enough: the spawn can succeed with something that is no
        // entity, or that did not land at the world's number.
        if (!SpawnEntityDef(args, &worldEntity) || entities[WORLD_ENTITY_NUM] == nullptr ||
            !entities[WORLD_ENTITY_NUM]->IsType(hxWorldspawn::Type)) {
            Error("Problem spawning world entity");
            return;
        }
        world = entities[WORLD_ENTITY_NUM];

        hxDict physicsArgs;
        physicsArgs.SetInt("spawn_entnum", RESERVED_ENTITY_NUM);
        if (SpawnEntityType(wzClientPhysics::Type, &physicsArgs) == nullptr ||
            entities[RESERVED_ENTITY_NUM] == nullptr) {
            Error("Problem spawning client physics entity");
            return;
        }
        if (savedCount) spawnCount = savedSpawnCount;
        // Counts the world; the physics proxy is not included in the reported number.
        spawned = 1;
    }

    // Taken after the world and before the map's own entities, so the caller learns the count at
    // which this instance's entities begin.
    if (spawnCountOut != nullptr) *spawnCountOut = spawnCount;

    // Each entity's arguments are built in the game's spawn arguments themselves, which the spawn
    // takes as they stand: one copy of the pairs per entity instead of two.
    hxDict& args = spawnArgs;
    // The inventory icons the loading screen has shown this time.
    hxList<hxStr> announcedIcons;
    // Entry 0 is the world, which was handled above.
    for (int i = 1; i < numMapEntities; i++) {
        args = mapFile->GetEntity(i)->epairs;
        const char* classname = args.GetString("classname");
        const hxDict* def = FindEntityDefDict(classname, false);
        if (def == nullptr) {
            Error("hxGameLocal::SpawnMapEntities() - Unknown entity classname '%s'\n", classname);
            return;
        }
        args.SetDefaults(*def);

        if (InhibitEntitySpawn(args)) {
            // The index is stepped past although nothing spawns, so that the entities after this
            // one keep the numbers that their place in the map gives them.
            SkipEntityIndex();
            inhibited++;
            continue;
        }

        if (args.GetInt("inv_item", "0") != 0 && networkSystem != nullptr) {
            const hxStr icon(args.GetString("inv_icon"));
            bool shown = false;
            // Each icon is announced once per call, together with the name of the first entity
            // that uses it.
            for (int k = 0; k < announcedIcons.Num() && !shown; k++) shown = announcedIcons[k].Compare(icon.Text()) == 0;
            if (!shown) {
                networkSystem->UpdateLoadScreenIcons(icon.Text());
                networkSystem->SetLoadingInfo(common->GetLocalizedString(args.GetString("inv_name")));
                announcedIcons.Append(icon);
            }
        }

        PrecacheDictMedia(&args);

        if (instance > 0) {
            args.SetInt("instance", instance);
            static const char* const renamedKeys[] = {"name", "target", "bind", "triggerOnOpen", "triggerOpened"};
            for (const char* key : renamedKeys) {
                // The name always takes the instance; the links only when the entity has them.
                if (key != renamedKeys[0] && args.FindKey(key) == nullptr) continue;
                char renamed[1024];
                // In instance 2 "door1" becomes "door1_instance2", and a target of "door1" changes
                // in the same way, so links stay within their own copy. Only these exact keys are
                // renamed, and text beyond the buffer is cut off.
                hxStr::snPrintf(renamed, sizeof(renamed), "%s_instance%d", args.GetString(key), instance);
                args.Set(key, renamed);
            }
        }

        hxEntity* entity = nullptr;
        SpawnEntityDef(args, &entity);
        if (entity != nullptr) {
            // The array is indexed by map entry and needs room for all of them. Entries that were
            // inhibited or gave no entity are left as the caller had them, and so is entry 0.
            if (mapEntityNumbers != nullptr) mapEntityNumbers[i] = static_cast<uint16_t>(entity->entityNumber);
            // The snapshot writer reads this flag to report visibility even for map entities that
            // are not network-synced.
            mapSpawnedFlags[entity->entityNumber] = 1;
            // A listen server draws only its own player's instance.
            const hxPlayer* local = isServer ? GetLocalPlayer() : nullptr;
            // The entity stays in the game; only its visual updates are switched off. Without a
            // local player nothing is changed.
            if (local != nullptr && local->CurrentInstance() != instance) entity->DisableThinking(TH_UPDATEVISUALS);
        }
        // Counts every entry that was not inhibited, even if its spawn failed or gave no entity.
        spawned++;
    }
    // args refers to this same dictionary, so the last entity's pairs would otherwise remain for
    // whoever reads it next.
    spawnArgs.Clear();

    Printf("...%i entities spawned, %i inhibited\n\n", spawned, inhibited);
}

void hxGameLocal::SpawnPlayer(int clientNum) {
    DeveloperPrintf("SpawnPlayer: %i\n", clientNum);
    // The range is that of entity numbers, not of clients, because a relay's or viewer's own
    // spectator comes in as NO_ENTITY_NUM.
    if (clientNum < 0 || clientNum >= MAX_GENTITIES) {
        Error("Failed to spawn player: client %d is outside 0 - %d", clientNum, MAX_GENTITIES - 1);
        return;
    }

    const hxStr classname = hxPlayer::PlayerDefName();
    hxDict args;
    args.SetInt("spawn_entnum", clientNum);
    char name[32];
    // Names count from 1: client 0 becomes "player1".
    hxStr::snPrintf(name, sizeof(name), "player%d", clientNum + 1);
    args.Set("name", name);
    args.Set("classname", classname.Text());

    hxEntity* entity = nullptr;
    if (!SpawnEntityDef(args, &entity) || entities[clientNum] == nullptr) {
        Error("Failed to spawn player as '%s'", classname.Text());
        return;
    }
    if (!entity->IsType(hxPlayer::Type)) {
        Error("'%s' spawned the player as a '%s'.  Player spawnclass must be a subclass of hxPlayer.",
              classname.Text(), entity->GetClassname());
        return;
    }
    // Keeps numClients one above the highest client: client 5 raises a count of 3 to 6. The
    // spectator's number is left out, as it would push the count far beyond the real clients.
    if (clientNum != NO_ENTITY_NUM && clientNum >= numClients) numClients = clientNum + 1;
    // A relay's or viewer's own spectator has no server to place it: it starts its free view at
    // a spawn point, not at the map's origin, which may lie outside every room.
    if (clientNum == NO_ENTITY_NUM) static_cast<hxPlayer*>(entity)->SpawnAtSpawnPoint();
    multiplayerGame.SpawnPlayer(clientNum);
}
