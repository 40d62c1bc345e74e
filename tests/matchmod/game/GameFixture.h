// The game object in this process with the engine's own command and console-variable systems
// and the test common object, its variables registered and its classes built, as after the
// game's start; the start itself runs in the built module (GameModuleTest), whose base library
// is its own.
#pragma once

#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/ModelExport.h"
#include "matchmod/mp/StatManager.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Force.h"
#include "matchmod/script/Event.h"
#include "sys/Sys.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>

// A map load derives the game type from the server info, which on a server always carries the
// variable; a test that names none has its default, which plays no match.
inline void GiveDefaultGameType() {
    if (gameLocal.serverInfo.FindKey("si_gameType") == nullptr) gameLocal.serverInfo.Set("si_gameType", "singleplayer");
}

// Gives the entity's physics a box clip model of the bounds and contents placed at the origin,
// linked in the entity's clip world when that exists; the physics owns the model.
inline hxClipModel* PlaceBox(hxEntity* entity, const hxBounds& bounds, int contents, const hxVec3& origin) {
    hxClipModel* model = new hxClipModel(bounds, contents);
    entity->physics->SetClipModel(model, 1.0f, 0, true);
    entity->physics->PlaceOrigin(origin, -1);
    return model;
}

class hxPlayer;

class GameFixture : public testing::Test {
protected:
    void SetUp() override {
        cmdSystem->Init();
        cvarSystem->Init();
        hxLib::cvarService = cvarSystem;
        hxCVar::RegisterStaticVars();
        // Handles registered by an earlier test point into records that system freed.
        hxCVar::RegisterStaticVarsAgain();
        hxGameImport import = Import();
        GetGameAPI(&import);
        hxEvent::Init();
        hxClass::Init();
        gameLocal.Clear();
        gameLocal.ResetEntityRegistry();
        // Every game names its ammunition types; a player's weapons look them up.
        decls.DefineEntity("ammo_types", {{"ammo_none", "0"}});
        // A player in play makes its two weapon entities from these.
        decls.DefineEntity("player_viewweapon", {{"spawnclass", "wzViewWeapon"}});
        decls.DefineEntity("player_animatedentity", {{"spawnclass", "hxAnimatedEntity"}});
        TestCommon().Clear();
    }

    void TearDown() override {
        // Entities the test left behind leave the tables before they are cleared.
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        while (wzClientEntity* entity = gameLocal.clientSpawnedEntities.First()) delete entity;
        // A map the test loaded made a match state; the next test starts without one.
        gameLocal.multiplayerGame.Shutdown();
        // As the map's shutdown does; a test ends without one.
        gameLocal.multiplayerGame.ClearMap();
        // The statistics window may be a GUI of the test's own, gone when the test is.
        statManagerLocal.statGui = nullptr;
        hxEvent::Shutdown();
        gameLocal.RemoveAllClipWorlds();
        // The cached shapes hold collision models of the manager; they go before the next test.
        hxClipModel::ReleaseScratchTraceModel();
        hxClipModel::ClearTraceModelCache();
        gameLocal.Clear();
        // The engine sets these with every demo it starts; a test that set them directly left them.
        gameLocal.serverDemo = false;
        gameLocal.timeDemo = false;
        hxClass::Shutdown();
        // Game shutdown frees the force list's array; a test's forces leave it allocated otherwise.
        hxForce::ClearForceList();
        // Game shutdown unloads the model exporter, and its last result text with it.
        hxModelExport::UnloadExporterLibrary();
        GetGameAPI(&saved);
        hxLib::systemService = savedSys;
        hxLib::commonService = savedCommon;
        hxLib::cvarService = savedCVars;
        hxLib::fileService = savedFiles;
        cvarSystem->Shutdown();
        cmdSystem->Shutdown();
    }

    hxGameImport Import() {
        hxGameImport import{};
        import.version = GAME_INTERFACE_VERSION;
        import.sys = hxSysInstance();
        import.common = &TestCommon();
        import.cmdSystem = cmdSystem;
        import.cvarSystem = cvarSystem;
        import.fileSystem = &TestFileSystem();
        import.networkSystem = networkSystem;
        import.declManager = &decls;
        import.collisionModelManager = collisionModelManager;
        return import;
    }

    // A new entity of class T spawned with the pairs, as a map entity spawns; null when its
    // registration failed (the entity is then deleted).
    template <typename T>
    T* Spawn(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        for (const auto& [key, value] : pairs) gameLocal.spawnArgs.Set(key, value);
        // A player lives only in a client slot: one the pairs do not name is the first free one.
        if constexpr (std::is_base_of_v<hxPlayer, T>) {
            for (int i = 0; i < MAX_CLIENTS && gameLocal.spawnArgs.FindKey("spawn_entnum") == nullptr; i++) {
                if (gameLocal.entities[i] == nullptr) gameLocal.spawnArgs.SetInt("spawn_entnum", i);
            }
        }
        T* entity = new T;
        try {
            entity->CallSpawn();
        } catch (const hxException&) {
            gameLocal.spawnArgs.Clear();
            delete entity;
            return nullptr;
        }
        return entity;
    }

    hxEntityDefDeclManager decls;

private:
    hxGameImport saved{GAME_INTERFACE_VERSION, sys, common, cmdSystem, cvarSystem, fileSystem, networkSystem,
                       renderSystem, soundSystem, renderModelManager, uiManager, declManager, AASFileManager,
                       collisionModelManager, bse};
    hxSys* savedSys = hxLib::systemService;
    hxCommon* savedCommon = hxLib::commonService;
    hxCVarSystem* savedCVars = hxLib::cvarService;
    hxFileSystem* savedFiles = hxLib::fileService;
};
