// The save benchmarks' passes: the writer's (object list, entity tables and every object's class
// chain, as the game's save writes them) and the reader's (creating the objects, resolving the
// tables, reading the chains back); what the reader made is the caller's to free.
#pragma once

#include "framework/files/File.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Event.h"

#include <benchmark/benchmark.h>

#include <vector>

inline void WriteGame(hxFile* file) {
    hxSaveGame save(file);
    save.WriteInt(SAVE_BUILD_NUMBER);
    for (int i = 0; i < MAX_GENTITIES; i++) {
        if (gameLocal.entities[i] != nullptr) save.AddObject(gameLocal.entities[i]);
    }
    save.WriteObjectList();
    for (int i = 0; i < MAX_GENTITIES; i++) {
        save.WriteObject(gameLocal.entities[i]);
        save.WriteInt(gameLocal.spawnIds[i]);
    }
    save.Close();
}

// Answers the objects the restore made: once restored they belong to the game, as a loaded
// map's entities do, and hold their render handles and clip models until they are deleted.
inline std::vector<hxClass*> ReadGame(hxFile* file) {
    hxRestoreGame restore(file);
    restore.ReadBuildNumber();
    restore.CreateObjects();
    hxClass* object = nullptr;
    int32_t id = 0;
    for (int i = 0; i < MAX_GENTITIES; i++) {
        restore.ReadObject(object);
        restore.ReadInt(id);
    }
    restore.RestoreObjects();
    benchmark::DoNotOptimize(object);
    std::vector<hxClass*> made;
    for (int i = 1; i < restore.NumObjects(); i++) made.push_back(restore.ObjectAt(i));
    restore.DeleteObjects();
    // No game frame runs here to service what the restore posts; drop it so the queue does not
    // fill over the iterations.
    hxEvent::ClearEventList();
    return made;
}

// What the next load's map shutdown does to the last one's entities: each restored object goes,
// last made first, and gives back its render handles, so that passes do not pile them up.
inline void DeleteRestored(std::vector<hxClass*>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) delete *it;
    made.clear();
    hxEvent::ClearEventList();
}
