// A room of one floor for fuzz targets that drive a player: the collision map, clip world 0, and
// the player of client slot 0 spawned once, with the room gone before the leak check at exit.
#pragma once

#include "baselib/map/MapFile.h"
#include "collision/CollisionModelLocal.h"
#include "fuzz/support/FuzzGame.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/physics/Clip.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"

#include <cstdlib>
#include <memory>
#include <string>

// The player, made on the first call (the caller defines its entity definitions before); null
// when its spawn failed.
inline hxPlayer* FuzzRoomPlayer() {
    static hxPlayer* player = nullptr;
    static bool made = false;
    if (made) return player;
    made = true;
    static hxTestDeclManager materials;
    materials.Define("textures/solid", "{ solid }");
    collisionModelManager = &CollisionModelManagerLocal();
    collisionModelManager->Init();
    gameLocal.frameMsec = 16;
    const std::string map = "Version 3\n{\n\"classname\" \"worldspawn\"\n{\n brushDef3\n {\n"
                            "  ( 1 0 0 -512 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
                            "  ( -1 0 0 -512 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
                            "  ( 0 1 0 -512 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
                            "  ( 0 -1 0 -512 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
                            "  ( 0 0 1 0 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
                            "  ( 0 0 -1 -16 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
                            " }\n}\n}\n";
    TestFileSystem().Put("maps/fuzzplayerroom.map", map);
    static std::unique_ptr<hxMapFile> file = std::make_unique<hxMapFile>();
    // The room's contents come from the materials; entity definitions from the fuzz table.
    declManager = &materials;
    if (!file->Parse("maps/fuzzplayerroom")) __builtin_trap();
    TestFileSystem().Put("maps/fuzzplayerroom.proc",
                         "PROC \"4\"\n\n" + std::to_string(file->GetGeometryCRC()) + "\n\nnodes {\n 0\n}\n");
    collisionModelManager->LoadMap(file.get(), false);
    gameLocal.mapFileName = file->GetName();
    gameLocal.AddClipWorld(0);
    declManager = &FuzzDecls();
    gameLocal.spawnArgs.Clear();
    gameLocal.spawnArgs.SetInt("spawn_entnum", 0);
    FuzzStep([&] {
        player = new hxPlayer;
        player->CallSpawn();
    });
    gameLocal.spawnArgs.Clear();
    std::atexit([] {
        if (player != nullptr) player->physicsObj.UnlinkClipModels();
        gameLocal.RemoveAllClipWorlds();
        hxClipModel::ReleaseScratchTraceModel();
        hxClipModel::ClearTraceModelCache();
        collisionModelManager->Shutdown();
    });
    return player;
}
