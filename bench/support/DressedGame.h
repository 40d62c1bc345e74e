// The generated 2,000-entity map of the game benchmarks, and the game bound to doubles of the
// engine's services that loads it.
#pragma once

#include "baselib/map/MapFile.h"
#include "matchmod/game/GameLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/RenderDecls.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstdio>
#include <string>

// Writes the text of a map whose props share a small set of models, and sets up the global game
// state to load it. The constructor swaps the engine's global service pointers for test doubles
// and declares the classes and models that the text names; the destructor tears the game down and
// puts the pointers back. Loading the map is left to the benchmark, and as the game is global, two
// instances must not overlap.
constexpr int NUM_MAP_ENTITIES = 2000;
constexpr int NUM_MODELS = 16;

// The world and a spawn spot, then entities with a model (a definition for even ones, a model file for odd ones),
// a looping sound on every third, a target on every other, and every fourth bound to the one
// before it.
inline std::string DressedMapText() {
    std::string s = "Version 3\n// entity 0\n{\n\"classname\" \"worldspawn\"\n}\n"
                    "// entity 1\n{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"0 0 8\"\n}\n";
    char block[1024];
    for (int e = 2; e < NUM_MAP_ENTITIES; e++) {
        // 16 is even, so m is odd or even with e: even entities use only the even-numbered
        // definitions, odd ones only the odd-numbered mesh files.
        const int m = e % NUM_MODELS;
        s += "// entity " + std::to_string(e) + "\n{\n\"classname\" \"prop\"\n";
        // Lays the props out on a grid 64 wide, 48 units apart: e = 67 stands at (144, 48, 32)
        // with angle 2479 % 360 = 319.
        std::snprintf(block, sizeof(block),
                      "\"name\" \"prop_%d\"\n\"origin\" \"%d %d 32\"\n\"angle\" \"%d\"\n\"_color\" \"0.5 0.75 1\"\n",
                      e, (e % 64) * 48, (e / 64) * 48, (e * 37) % 360);
        s += block;
        std::snprintf(block, sizeof(block), e % 2 == 0 ? "\"model\" \"prop%d\"\n" : "\"model\" \"models/prop%d.mesh\"\n",
                      m);
        s += block;
        if (e % 3 == 0) {
            std::snprintf(block, sizeof(block), "\"s_shader\" \"ambient/hum%d\"\n\"s_volume\" \"-6\"\n\"s_looping\" \"1\"\n"
                                                "\"s_mindistance\" \"40\"\n\"s_maxdistance\" \"400\"\n",
                          m);
            s += block;
        }
        // The bound keeps the last entity, 1999, from targeting a prop_2000 that doesn't exist.
        if (e % 2 == 1 && e + 1 < NUM_MAP_ENTITIES) s += "\"target\" \"prop_" + std::to_string(e + 1) + "\"\n";
        // The parent is written earlier in the text, first prop_3 for e = 4. Its number is never a
        // multiple of four, so binds don't form chains.
        if (e % 4 == 0) s += "\"bind\" \"prop_" + std::to_string(e - 1) + "\"\n";
        s += "}\n";
    }
    return s;
}

// The game bound to doubles of the engine's services for one benchmark, given back afterwards.
class DressedGame {
public:
    // The old pointers must be saved before any is replaced, and the doubles are in place before
    // the event and class systems start.
    DressedGame() {
        savedCommon = common;
        savedFiles = fileSystem;
        savedDecls = declManager;
        savedNet = networkSystem;
        savedModels = renderModelManager;
        savedSound = soundSystem;
        savedCollision = collisionModelManager;
        common = &TestCommon();
        fileSystem = &TestFileSystem();
        declManager = &renderDecls;
        networkSystem = &net;
        renderModelManager = &models;
        soundSystem = &sound;
        collisionModelManager = nullptr;
        hxEvent::Init();
        hxClass::Init();
        gameLocal.Clear();
        decls.DefineEntity("worldspawn", {{"spawnclass", "hxWorldspawn"}});
        decls.DefineEntity("info_player_deathmatch", {{"spawnclass", "hxPlayerStart"}});
        decls.DefineEntity("prop", {{"spawnclass", "hxStaticEntity"}, {"editor_color", "0 1 0"}});
        char name[64];
        char body[128];
        for (int m = 0; m < NUM_MODELS; m++) {
            std::snprintf(name, sizeof(name), "models/prop%d.mesh", m);
            // The boxes differ only in height, from 16 units for m = 0 to 31 for m = 15. These
            // names must match those in DressedMapText.
            models.Define(name).AddBox(hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, float(16 + m))), nullptr);
            std::snprintf(body, sizeof(body), "{ mesh models/prop%d.mesh skin skins/prop%d }", m, m);
            std::snprintf(name, sizeof(name), "prop%d", m);
            renderDecls.DefineModel(name, body);
        }
    }
    ~DressedGame() {
        // An empty name means no map was loaded, so there is none to shut down.
        if (gameLocal.mapFileName.Length() > 0) gameLocal.ShutdownMap();
        delete gameLocal.mapFile;
        gameLocal.mapFile = nullptr;
        hxEvent::Shutdown();
        gameLocal.RemoveAllClipWorlds();
        gameLocal.Clear();
        hxClass::Shutdown();
        // The pointers go back only after the teardown above, which therefore still runs against
        // the doubles. Those are members and outlive this body.
        common = savedCommon;
        fileSystem = savedFiles;
        declManager = savedDecls;
        networkSystem = savedNet;
        renderModelManager = savedModels;
        soundSystem = savedSound;
        collisionModelManager = savedCollision;
        // TestCommon is shared rather than a member, so its state has to be cleared by hand for
        // the next user.
        TestCommon().Clear();
    }

    hxEntityDefDeclManager decls;
    // Takes the address of decls, so it is declared after it and destroyed before it.
    hxRenderDeclManager renderDecls{&decls};
    hxTestModelManager models;
    hxRecordingSoundSystem sound;
    hxRecordingNetworkSystem net;
    hxRenderWorldLocal renderWorld;

private:
    hxCommon* savedCommon;
    hxFileSystem* savedFiles;
    hxDeclManager* savedDecls;
    hxNetworkSystem* savedNet;
    hxRenderModelManager* savedModels;
    hxSoundSystem* savedSound;
    hxCollisionModelManager* savedCollision;
};
