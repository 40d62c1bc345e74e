// The save benchmarks' passes: the writer's (object list, entity tables and every object's class
// chain, as the game's save writes them) and the reader's (creating the objects, resolving the
// tables, reading the chains back, then freeing what it made).
#pragma once

#include "framework/files/File.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Event.h"

#include <benchmark/benchmark.h>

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

inline void ReadGame(hxFile* file) {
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
    restore.DeleteObjects();
    // No game frame runs here to service what the restore posts; drop it so the queue does not
    // fill over the iterations.
    hxEvent::ClearEventList();
}
