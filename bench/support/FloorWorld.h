// A game with clip world 0 over a map given as text, for the physics benchmarks: the game's
// variables at their defaults, a solid material, entities made by NewEntity go with the world.
// FloorWorld is the map of one large floor slab, top at z = 0, under a roof far above.
#pragma once

#include "baselib/Lib.h"
#include "baselib/map/MapFile.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "collision/CollisionModelLocal.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

class MapGame {
public:
    // The map "maps/<name>" from its text, with an empty area tree of the map's checksum.
    MapGame(const char* name, const std::string& text) {
        savedCommon = common;
        savedDecls = declManager;
        common = &TestCommon();
        // The game's variables at their defaults: the physics read them every step.
        if (!cvarSystem->IsInitialized()) cvarSystem->Init();
        hxLib::cvarService = cvarSystem;
        hxCVar::RegisterStaticVars();
        hxCVar::RegisterStaticVarsAgain();
        decls.Define("textures/solid", "{ solid }");
        decls.Define("_tracemodel", "{ }");
        declManager = &decls;
        hxEvent::Init();
        hxClass::Init();
        gameLocal.Clear();
        gameLocal.ResetEntityRegistry();
        const std::string path = std::string("maps/") + name;
        TestFileSystem().Put(path + ".map", text);
        map = std::make_unique<hxMapFile>();
        map->Parse(path.c_str());
        TestFileSystem().Put(path + ".proc", "PROC \"4\" " + std::to_string(map->GetGeometryCRC()) + " nodes { 0 }");
        collisionModelManager = &CollisionModelManagerLocal();
        collisionModelManager->Init();
        collisionModelManager->LoadMap(map.get(), true);
        gameLocal.mapFileName = map->GetName();
        gameLocal.AddClipWorld(0);
        gameLocal.gameState = GAMESTATE_ACTIVE;
    }
    ~MapGame() {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        hxEvent::Shutdown();
        gameLocal.RemoveAllClipWorlds();
        hxClipModel::ReleaseScratchTraceModel();
        hxClipModel::ClearTraceModelCache();
        collisionModelManager->Shutdown();
        gameLocal.Clear();
        hxClass::Shutdown();
        common = savedCommon;
        declManager = savedDecls;
        TestCommon().Clear();
    }

    MapGame(const MapGame&) = delete;
    MapGame& operator=(const MapGame&) = delete;

    hxEntity* NewEntity() {
        hxEntity* entity = new hxEntity;
        entity->CallSpawn();
        return entity;
    }

private:
    hxTestDeclManager decls;
    std::unique_ptr<hxMapFile> map;
    hxCommon* savedCommon;
    hxDeclManager* savedDecls;
};

class FloorWorld : public MapGame {
public:
    FloorWorld() : MapGame("benchplane", FloorText()) {}

private:
    static std::string FloorText() {
        return
            "Version 3\n{\n\"classname\" \"worldspawn\"\n{\n brushDef3\n {\n"
            "  ( 1 0 0 -2048 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
            "  ( -1 0 0 -2048 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
            "  ( 0 1 0 -2048 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
            "  ( 0 -1 0 -2048 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
            "  ( 0 0 1 0 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
            "  ( 0 0 -1 -64 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
            " }\n}\n"
            // A roof far above keeps the dropped boxes inside the world's bounds.
            "{\n brushDef3\n {\n"
            "  ( 1 0 0 -16 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
            "  ( -1 0 0 -16 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
            "  ( 0 1 0 -16 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
            "  ( 0 -1 0 -16 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
            "  ( 0 0 1 -1040 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
            "  ( 0 0 -1 1024 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
            " }\n}\n}\n";
    }
};

// An entity of class T spawned at the point with the keys, as a map's entity would be.
template <typename T>
T* SpawnAt(const hxVec3& at, std::initializer_list<std::pair<const char*, const char*>> keys) {
    gameLocal.spawnArgs.Clear();
    gameLocal.spawnArgs.Set("origin", FormatTemp("%g %g %g", at.x, at.y, at.z));
    for (const auto& [key, value] : keys) gameLocal.spawnArgs.Set(key, value);
    T* entity = new T;
    entity->CallSpawn();
    gameLocal.spawnArgs.Clear();
    return entity;
}

// Moves each mover one step of its velocity, bouncing it off the square of half-width span, and
// fires the triggers it touches; answers how many fired.
inline int StepBouncingMovers(const std::vector<hxEntity*>& movers, std::vector<hxVec3>& velocities, float span) {
    int fired = 0;
    for (size_t i = 0; i < movers.size(); i++) {
        hxEntity* mover = movers[i];
        hxVec3 at = mover->physics->OriginOf(0) + velocities[i];
        for (int axis = 0; axis < 2; axis++) {
            if (std::fabs(at[axis]) > span) velocities[i][axis] = -velocities[i][axis];
        }
        mover->physics->PlaceOrigin(at, -1);
        fired += mover->FireTouchedTriggers() ? 1 : 0;
    }
    return fired;
}
