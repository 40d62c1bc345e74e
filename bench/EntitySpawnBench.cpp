// The game's map load over a generated 2,000-entity map whose entities carry models (model
// definitions and model files), sounds, targets and binds, timed next to the map file's parse of
// the same text in one run: what building render entities and sound references adds to the parse
// (the aim is at most 2 parse times).
#include "baselib/Exception.h"
#include "baselib/map/MapFile.h"
#include "matchmod/GameLocal.h"
#include "renderer/RenderWorldLocal.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/RenderDecls.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int NUM_MAP_ENTITIES = 2000;
constexpr int NUM_MODELS = 16;

// The world and a spawn spot, then entities with a model (a definition for even ones, a model file for odd ones),
// a looping sound on every third, a target on every other, and every fourth bound to the one
// before it.
std::string DressedMapText() {
    std::string s = "Version 3\n// entity 0\n{\n\"classname\" \"worldspawn\"\n}\n"
                    "// entity 1\n{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"0 0 8\"\n}\n";
    char block[1024];
    for (int e = 2; e < NUM_MAP_ENTITIES; e++) {
        const int m = e % NUM_MODELS;
        s += "// entity " + std::to_string(e) + "\n{\n\"classname\" \"prop\"\n";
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
        if (e % 2 == 1 && e + 1 < NUM_MAP_ENTITIES) s += "\"target\" \"prop_" + std::to_string(e + 1) + "\"\n";
        if (e % 4 == 0) s += "\"bind\" \"prop_" + std::to_string(e - 1) + "\"\n";
        s += "}\n";
    }
    return s;
}

// The game bound to doubles of the engine's services for one benchmark, given back afterwards.
class DressedGame {
public:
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
            models.Define(name).AddBox(hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, float(16 + m))), nullptr);
            std::snprintf(body, sizeof(body), "{ mesh models/prop%d.mesh skin skins/prop%d }", m, m);
            std::snprintf(name, sizeof(name), "prop%d", m);
            renderDecls.DefineModel(name, body);
        }
    }
    ~DressedGame() {
        if (gameLocal.mapFileName.Length() > 0) gameLocal.ShutdownMap();
        delete gameLocal.mapFile;
        gameLocal.mapFile = nullptr;
        hxEvent::Shutdown();
        gameLocal.RemoveAllClipWorlds();
        gameLocal.Clear();
        hxClass::Shutdown();
        common = savedCommon;
        fileSystem = savedFiles;
        declManager = savedDecls;
        networkSystem = savedNet;
        renderModelManager = savedModels;
        soundSystem = savedSound;
        collisionModelManager = savedCollision;
        TestCommon().Clear();
    }

    hxEntityDefDeclManager decls;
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

void BM_SpawnDressedMap2000(benchmark::State& state) {
    DressedGame game;
    TestFileSystem().Put("maps/dressed2000.map", DressedMapText());
    game.renderWorld.InitFromMap("maps/dressed2000");
    int64_t spawned = 0;
    int64_t emitters = 0;
    // Each load is timed next to a parse of its own, so the ratio holds while the machine's load
    // changes.
    double loadSeconds = 0.0;
    double parseSeconds = 0.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        try {
            gameLocal.InitMap("maps/dressed2000", &game.renderWorld, true, false, 0);
        } catch (const hxException&) {
            state.SkipWithError(TestCommon().LastErrorText());
            break;
        }
        spawned += gameLocal.spawnedEntities.Num();
        emitters += game.sound.emitters.NumLive(1);
        gameLocal.ShutdownMap();
        delete gameLocal.mapFile;
        gameLocal.mapFile = nullptr;
        const Clock::time_point loaded = Clock::now();
        state.PauseTiming();
        {
            hxMapFile map;
            map.Parse("maps/dressed2000");
            map.Resolve();
        }
        const Clock::time_point parsed = Clock::now();
        TestCommon().Clear();
        state.ResumeTiming();
        loadSeconds += std::chrono::duration<double>(loaded - start).count();
        parseSeconds += std::chrono::duration<double>(parsed - loaded).count();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["entities"] = static_cast<double>(spawned) / iterations;
    state.counters["emitters"] = static_cast<double>(emitters) / iterations;
    state.counters["parse_ms"] = parseSeconds * 1000.0 / iterations;
    // What spawning and the shutdown add to the parse, in parse times (the aim is at most 2).
    state.counters["spawn/parse"] = parseSeconds > 0.0 ? (loadSeconds - parseSeconds) / parseSeconds : 0.0;
}
BENCHMARK(BM_SpawnDressedMap2000)->Unit(benchmark::kMillisecond);

}  // namespace
