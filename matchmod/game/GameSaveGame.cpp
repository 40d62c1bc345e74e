// The game's part of a save file: the object list, the game-local state with the global
// subsystems, then every object's class chain. Reading mirrors writing value for value; a damaged
// file ends the load with a game error, and a load given up leaves no created object behind.
#include "baselib/map/MapFile.h"
#include "matchmod/edit/DebugHud.h"
#include "matchmod/edit/EntitySelector.h"
#include "framework/console/CVar.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "renderer/world/RenderWorld.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/entity/ClientEntity.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Thread.h"
#include "matchmod/weapon/Weapon.h"

// Saves and reloads a running game through one fixed sequence of values with no field names, so
// the write order in WriteSaveGame and the read order in InitFromSaveGame must change together.
// Saving first registers every object, then writes references to them among the plain state.
// Loading creates the objects empty, resolves the references while filling slots and lists, and
// fills the objects themselves last. Read errors collect in the restore object, whose Failed() is
// tested before a value is trusted for a count or a later stage. CheckSave runs a small save and
// restore of the player alone, in memory.
extern hxCVar g_skill;

namespace {

// The list is circular and the head is its sentinel, so a walk ends on returning to the head. It
// is walked twice because the count has to precede the items. An empty list writes just 0.
template <class T>
void SaveList(hxSaveGame& save, hxLinkNode<T>& head) {
    int count = 0;
    for (hxLinkNode<T>* node = head.Next(); node != &head; node = node->Next()) count++;
    save.WriteInt(count);
    for (hxLinkNode<T>* node = head.Next(); node != &head; node = node->Next()) save.WriteObject(node->Owner());
}

// The object read as an entity of the given type, null for none; anything else is a damaged file.
template <class T>
T* ReadTyped(hxRestoreGame& restore, const char* what) {
    // Null has three causes here: a stored null reference, a failed read and a wrong type. Only
    // the first leaves Failed() false, so callers must test Failed() to tell an empty slot from a
    // damaged file.
    hxClass* object = nullptr;
    restore.ReadObject(object);
    if (object == nullptr || restore.Failed()) return nullptr;
    // The type test guards the static_cast below, which checks nothing itself; a file naming, say,
    // a thread where an entity belongs ends here.
    if (!object->IsType(T::Type)) {
        restore.Error("hxGameLocal::InitFromSaveGame: %s is a %s", what, object->GetClassname());
        return nullptr;
    }
    return static_cast<T*>(object);
}

// What the map's entities use is loaded before their saved state needs it, as a spawn would.
void PrecacheMapMedia(hxGameLocal& game) {
    if (game.mapFile == nullptr) return;
    for (int i = 0; i < game.mapFile->GetNumEntities(); i++) {
        const hxDict& args = game.mapFile->GetEntity(i)->epairs;
        // Entities the spawn rules leave out are skipped, so their media is not loaded for
        // nothing.
        if (game.InhibitEntitySpawn(args)) continue;
        game.PrecacheDictMedia(&args);
        // The returned definition is ignored; the call is made for the loading it causes.
        game.FindEntityDef(args.GetString("classname"), false);
    }
}

}  // namespace

void hxGameLocal::WriteSaveGame(hxFile* save, int mode) {
    // The held weapon's looping effects stop while the game is written.
    hxPlayer* local = GetLocalPlayer();
    // Null without a local player, while that player sits in a vehicle, or with no weapon. The
    // pointer is kept so that the same weapon suspended here is resumed at the end.
    wzWeapon* held = local != nullptr && local->vehicleSeat.Vehicle() == nullptr ? local->weapon : nullptr;
    if (held != nullptr) held->SuspendForCinematic();

    hxSaveGame savegame(save);
    if (g_flushSave.BoolValue()) save->ForceFlush();

    // Comes first in the stream, since the loader reads the build number before it creates any
    // object.
    savegame.WriteInt(SAVE_BUILD_NUMBER);
    // A team master comes first and its bind team follows in chain order, so that a restore
    // meets every master before the entities bound to it. The walk is bounded: a chain that
    // loops back would otherwise never end the save.
    for (int i = 0; i < MAX_GENTITIES; i++) {
        hxEntity* entity = entities[i];
        // Only an entity without a master, or one that is its own master, starts a chain. With
        // entity 3 bound to entity 7, slot 3 is passed over and slot 7 adds 7, then 3.
        if (entity == nullptr || (entity->TeamMaster() != nullptr && entity->TeamMaster() != entity)) continue;
        int members = 0;
        for (hxEntity* member = entity; member != nullptr && members < MAX_GENTITIES; member = member->NextTeamMember()) {
            savegame.AddObject(member);
            members++;
        }
    }
    // Picks up entities the chain walk did not reach, such as those beyond its bound. Those
    // already added are handed to AddObject again, and the master-first order comes from the
    // earlier pass.
    for (int i = 0; i < MAX_GENTITIES; i++) {
        if (entities[i] != nullptr) savegame.AddObject(entities[i]);
    }
    hxList<hxThread*> threads;
    for (int i = 0; i < hxThread::NumThreads(); i++) threads.Append(hxThread::ThreadAt(i));
    for (int i = 0; i < threads.Num(); i++) savegame.AddObject(threads[i]);
    for (int i = 0; i < MAX_GENTITIES; i++) {
        if (clientEntities[i] != nullptr) savegame.AddObject(clientEntities[i]);
    }

    // Every object must be registered above this point: the loader creates all objects from this
    // list before it reads the first reference to one.
    savegame.WriteObjectList();
    program.Save(&savegame);
    savegame.WriteInt(g_skill.IntegerValue());
    savegame.WriteDict(&serverInfo);
    savegame.WriteInt(numClients);
    for (int i = 0; i < numClients; i++) savegame.WriteDict(&userInfo[i]);
    // All slots are written, empty ones included, so no count is needed and the position in the
    // file gives the slot number. The spawn id of an empty slot is kept too.
    for (int i = 0; i < MAX_GENTITIES; i++) {
        savegame.WriteObject(entities[i]);
        savegame.WriteInt(spawnIds[i]);
    }
    for (int i = 0; i < MAX_GENTITIES; i++) {
        savegame.WriteObject(clientEntities[i]);
        savegame.WriteInt(clientSpawnIds[i]);
    }
    savegame.WriteInt(firstFreeIndex);
    savegame.WriteInt(numEntities);
    savegame.WriteObject(world);
    SaveList(savegame, spawnedEntities);
    savegame.WriteInt(mapTextEntities.Num());
    // Handles are stored as spawn ids, not as object references; the loader rebuilds each with
    // SetSpawnId.
    for (int i = 0; i < mapTextEntities.Num(); i++) savegame.WriteInt(mapTextEntities[i].GetSpawnId());
    SaveList(savegame, clientSpawnedEntities);
    SaveList(savegame, activeEntities);
    savegame.WriteInt(numEntitiesToDeactivate);
    savegame.WriteBool(sortPushers);
    savegame.WriteBool(sortBindTeams);
    savegame.WriteDict(&persistentLevelInfo);
    // No count is written, so the length of this array is part of the file layout.
    for (float parm : globalShaderParms) savegame.WriteFloat(parm);
    savegame.WriteInt(random.GetSeed());
    savegame.WriteObject(frameCommandThread);
    savegame.WriteString(sessionCommand.Text());
    aiRegistry.Save(&savegame);
    savegame.WriteInt(cinematicSkipTime);
    savegame.WriteInt(cinematicStopTime);
    savegame.WriteInt(cinematicMaxSkipTime);
    savegame.WriteBool(inCinematic);
    savegame.WriteBool(skipCinematic);
    savegame.WriteBool(isMultiplayer);
    savegame.WriteInt(gameType);
    savegame.WriteInt(frameNum);
    savegame.WriteInt(previousTime);
    savegame.WriteInt(gameTime);
    savegame.WriteInt(vacuumAreaNum);
    savegame.WriteInt(entityDefBits);
    savegame.WriteBool(isServer);
    savegame.WriteBool(isClient);
    savegame.WriteBool(isListenServer);
    savegame.WriteInt(localClientNum);
    savegame.WriteInt(realClientTime);
    savegame.WriteBool(newFrame);
    savegame.WriteBool(isLastFrame);
    savegame.WriteInt(spawnCount);
    if (locationEntities != nullptr) {
        savegame.WriteInt(numLocationAreas);
        for (int i = 0; i < numLocationAreas; i++) savegame.WriteObject(locationEntities[i]);
    } else {
        // A zero count stands for having no location array, and the loader then skips the whole
        // section.
        savegame.WriteInt(0);
    }
    savegame.WriteObject(camera);
    savegame.WriteMaterial(globalMaterial);
    savegame.WriteInt(lastAIAlertActor.GetSpawnId());
    savegame.WriteInt(lastAIAlertEntity.GetSpawnId());
    savegame.WriteInt(lastAIAlertEntityTime);
    savegame.WriteInt(lastAIAlertActorTime);
    savegame.WriteDict(&spawnArgs);
    savegame.WriteInt(playerPVS.index);
    savegame.WriteInt(playerPVS.check);
    savegame.WriteInt(playerConnectedAreas.index);
    savegame.WriteInt(playerConnectedAreas.check);
    savegame.WriteVec3(gravity);
    savegame.WriteBool(portalSkyVisible);
    savegame.WriteInt(nextGibTime);
    // Pending events are the last part of the game state; on load they are likewise restored after
    // it and before the objects are filled.
    hxEvent::Save(&savegame);
    savegame.Close();

    if (local != nullptr && mode != 2) local->ShowSaveMessage();
    if (held != nullptr) held->ResumeAfterCinematic();
}

// Returns true only when every stage succeeded. Each early return leaves gameState at
// GAMESTATE_STARTUP, as it turns active at the very end.
bool hxGameLocal::InitFromSaveGame(const char* mapName, hxRenderWorld* mapRenderWorld, hxFile* save) {
    if (mapFileName.Length() > 0) ShutdownMap();
    Printf("---------- Game Map Init SaveGame -----------\n");
    gameState = GAMESTATE_STARTUP;
    renderWorld = mapRenderWorld;
    CreateEntitySelector();
    debugHud.ClearMapState();
    multiplayerGame.Reset();

    hxRestoreGame savegame(save);
    savegame.ReadBuildNumber();
    savegame.CreateObjects();
    if (savegame.Failed()) return false;
    // The script program can refuse the save without a read error. In that case the objects just
    // created are deleted here and the program is restarted before giving up.
    if (!program.Restore(&savegame)) {
        if (savegame.Failed()) return false;
        savegame.DeleteObjects();
        program.Restart();
        return false;
    }

    LoadMap(mapName, 0);

    int32_t skill = 0;
    savegame.ReadInt(skill);
    g_skill.SetInteger(skill);
    PrecacheMapMedia(*this);

    // Read into a local first, so that a dictionary from a failed read never reaches
    // SetServerInfoDict.
    hxDict info;
    savegame.ReadDict(&info);
    if (savegame.Failed()) return false;
    SetServerInfoDict(&info);
    // One dictionary is at least a marker and a count.
    const int clients = savegame.ReadCount("numClients", 8);
    if (savegame.Failed()) return false;
    // The count is checked before it is stored, because numClients bounds the writes into userInfo
    // just below.
    if (clients > MAX_CLIENTS) {
        savegame.Error("hxGameLocal::InitFromSaveGame: %d clients", clients);
        return false;
    }
    numClients = clients;
    for (int i = 0; i < numClients; i++) savegame.ReadDict(&userInfo[i]);

    for (int i = 0; i < MAX_GENTITIES && !savegame.Failed(); i++) {
        hxEntity* entity = ReadTyped<hxEntity>(savegame, "an entity");
        // One object in two slots would outlive its second slot.
        if (entity != nullptr && entity->entityNumber != NO_ENTITY_NUM) {
            savegame.Error("hxGameLocal::InitFromSaveGame: entity %d stored twice", i);
            break;
        }
        entities[i] = entity;
        savegame.ReadInt(spawnIds[i]);
        if (entity != nullptr) entity->entityNumber = i;
    }
    FindEntityDef(hxPlayer::PlayerDefName().Text(), false);
    for (int i = 0; i < MAX_GENTITIES && !savegame.Failed(); i++) {
        wzClientEntity* entity = ReadTyped<wzClientEntity>(savegame, "a client entity");
        // Same duplicate test as for entities, except that an unclaimed client entity is marked by
        // -1.
        if (entity != nullptr && entity->entityNumber != -1) {
            savegame.Error("hxGameLocal::InitFromSaveGame: client entity %d stored twice", i);
            break;
        }
        clientEntities[i] = entity;
        savegame.ReadInt(clientSpawnIds[i]);
        if (entity != nullptr) entity->entityNumber = i;
    }
    if (savegame.Failed()) return false;

    savegame.ReadInt(firstFreeIndex);
    savegame.ReadInt(numEntities);
    world = ReadTyped<hxEntity>(savegame, "the world");
    int count = savegame.ReadCount("spawnedEntities", 4);
    for (int i = 0; i < count && !savegame.Failed(); i++) {
        if (hxEntity* entity = ReadTyped<hxEntity>(savegame, "a spawned entity")) {
            // The node leaves whatever list it is in before being appended. Adding at the end in
            // file order reproduces the saved order; null references are passed over.
            entity->spawnNode.Remove();
            entity->spawnNode.AddToEnd(spawnedEntities);
        }
    }
    count = savegame.ReadCount("mapTextEntities", 4);
    // Tested here because the loop below runs on count alone and does not look at Failed().
    if (savegame.Failed()) return false;
    mapTextEntities.SetNum(0);
    for (int i = 0; i < count; i++) {
        int32_t id = 0;
        savegame.ReadInt(id);
        hxEntityHandle handle;
        handle.SetSpawnId(id);
        mapTextEntities.Append(handle);
    }
    count = savegame.ReadCount("clientSpawnedEntities", 4);
    for (int i = 0; i < count && !savegame.Failed(); i++) {
        if (wzClientEntity* entity = ReadTyped<wzClientEntity>(savegame, "a client entity")) {
            entity->spawnNode.Remove();
            entity->spawnNode.AddToEnd(clientSpawnedEntities);
        }
    }
    count = savegame.ReadCount("activeEntities", 4);
    for (int i = 0; i < count && !savegame.Failed(); i++) {
        if (hxEntity* entity = ReadTyped<hxEntity>(savegame, "an active entity")) {
            entity->activeNode.Remove();
            entity->activeNode.AddToEnd(activeEntities);
        }
    }
    int32_t value = 0;
    savegame.ReadInt(value);
    numEntitiesToDeactivate = value;
    savegame.ReadBool(sortPushers);
    savegame.ReadBool(sortBindTeams);
    savegame.ReadDict(&persistentLevelInfo);
    for (float& parm : globalShaderParms) savegame.ReadFloat(parm);
    savegame.ReadInt(value);
    random.SetSeed(value);
    // Kept apart because value is reused below for the alert handles, while the seed is needed
    // again after the objects are rebuilt.
    const int32_t savedSeed = value;
    frameCommandThread = ReadTyped<hxThread>(savegame, "the frame command thread");
    savegame.ReadString(sessionCommand);
    aiRegistry.Restore(&savegame);
    savegame.ReadInt(cinematicSkipTime);
    savegame.ReadInt(cinematicStopTime);
    savegame.ReadInt(cinematicMaxSkipTime);
    savegame.ReadBool(inCinematic);
    savegame.ReadBool(skipCinematic);
    savegame.ReadBool(isMultiplayer);
    savegame.ReadInt(gameType);
    savegame.ReadInt(frameNum);
    savegame.ReadInt(previousTime);
    savegame.ReadInt(gameTime);
    savegame.ReadInt(vacuumAreaNum);
    savegame.ReadInt(entityDefBits);
    savegame.ReadBool(isServer);
    savegame.ReadBool(isClient);
    savegame.ReadBool(isListenServer);
    savegame.ReadInt(localClientNum);
    savegame.ReadInt(realClientTime);
    savegame.ReadBool(newFrame);
    savegame.ReadBool(isLastFrame);
    savegame.ReadInt(spawnCount);
    count = savegame.ReadCount("locationEntities", 4);
    if (savegame.Failed()) return false;
    if (count != 0) {
        // The array holds one slot per area of the loaded map. For a map of 12 areas a count of 12
        // is accepted, 0 means no array, and 11 ends the load.
        if (renderWorld == nullptr || count != renderWorld->NumAreas()) {
            savegame.Error("hxGameLocal::InitFromSaveGame: number of areas in map differs from save game.");
            return false;
        }
        delete[] locationEntities;
        numLocationAreas = count;
        // The trailing parentheses set every slot to null, so no slot holds a stray pointer before
        // its turn to be read.
        locationEntities = new hxLocationEntity*[static_cast<size_t>(count)]();
        for (int i = 0; i < count; i++) locationEntities[i] = ReadTyped<hxLocationEntity>(savegame, "a location");
    }
    camera = ReadTyped<hxEntity>(savegame, "the camera");
    savegame.ReadMaterial(globalMaterial);
    savegame.ReadInt(value);
    lastAIAlertActor.SetSpawnId(value);
    savegame.ReadInt(value);
    lastAIAlertEntity.SetSpawnId(value);
    savegame.ReadInt(lastAIAlertEntityTime);
    savegame.ReadInt(lastAIAlertActorTime);
    savegame.ReadDict(&spawnArgs);
    savegame.ReadInt(playerPVS.index);
    savegame.ReadInt(playerPVS.check);
    savegame.ReadInt(playerConnectedAreas.index);
    savegame.ReadInt(playerConnectedAreas.check);
    savegame.ReadVec3(gravity);
    savegame.ReadBool(portalSkyVisible);
    savegame.ReadInt(nextGibTime);
    // Errors from the long run of reads above are gathered here, before events are rebuilt from
    // the same stream.
    if (savegame.Failed()) return false;

    hxEvent::Restore(&savegame);
    if (savegame.Failed()) return false;
    // Fills the created objects only now, when slots, lists and events already point at them. Code
    // run by an object's restore can therefore rely on the game state read above.
    savegame.RestoreObjects();
    if (savegame.Failed()) return false;
    multiplayerGame.Precache();
    // Rebuilding the objects looks anims up by name, and each look-up draws from the generator:
    // the loaded game goes on from the generator as it was saved.
    random.SetSeed(savedSeed);
    animationLib.FlushUnused();

    gameState = GAMESTATE_ACTIVE;
    Printf("--------------------------------------\n");
    return true;
}

// Saves the local player's class chain to memory and restores it into a second instance of the
// same class, which is then thrown away. The live player is only read from for this, and no values
// are compared afterwards.
void hxGameLocal::CheckSave() {
    hxPlayer* player = GetLocalPlayer();
    if (player == nullptr) {
        Printf("checkSave: no local player\n");
        return;
    }
    if (fileSystem == nullptr) return;
    // Memory files come from the engine; a second one to read from, as rewinding switches a
    // file to reading and the writer's file stays open for its closing sections.
    hxFile_Memory* file = fileSystem->CreateMemoryFile();
    hxFile_Memory* readBack = fileSystem->CreateMemoryFile();
    // Declared outside the try block so that the handler can delete it when the restore throws.
    hxClass* temporary = nullptr;
    try {
        hxSaveGame save(file);
        save.CallSave_r(player->GetClassType(), player);
        hxFile* reader = readBack;
        hxFile* writer = file;
        // Copies what has been written so far, which is the class chain alone, since Close() has
        // not yet added its sections.
        reader->Write(file->GetDataPtr(), writer->Length());
        reader->Rewind();
        temporary = player->GetClassType()->create();
        if (temporary != nullptr) {
            hxRestoreGame restore(readBack);
            restore.CallRestore_r(temporary->GetClassType(), temporary);
        }
        delete temporary;
        // Cleared so that an exception from Close() does not make the handler delete the object a
        // second time.
        temporary = nullptr;
        save.Close();
    } catch (...) {
        // By now the save and restore objects have been destroyed with the try block, so neither
        // outlives the file it works on. The exception then goes on to the caller.
        delete temporary;
        fileSystem->CloseFile(readBack);
        fileSystem->CloseFile(file);
        throw;
    }
    fileSystem->CloseFile(readBack);
    fileSystem->CloseFile(file);
}
