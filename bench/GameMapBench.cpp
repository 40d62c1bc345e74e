// The game's map load over a generated 2,000-entity map next to the map file's parse of the same
// text alone (the difference is what spawning and the shutdown add), and one game frame over
// 2,000 thinking stand-in entities next to a plain loop of out-of-line virtual thinks over as many
// objects.
#include "baselib/map/MapFile.h"
#include "matchmod/game/GameLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int NUM_MAP_ENTITIES = 2000;
// Players in the frame: their PVSs are merged.
constexpr int NUM_BENCH_PLAYERS = 4;

// The map's entities that are not spawn spots: thinkers in the frame's map.
bool IsThinkerSlot(int e) { return e % 10 != 1; }

// A stand-in for an entity that moves a little every frame.
class BenchThinker : public hxEntity {
    HX_CLASS_PROTOTYPE(BenchThinker)

public:
    void Spawn() {
        if (spawnArgs.GetBool("thinks")) EnableThinking(1);
        velocity = spawnArgs.GetFloat("speed", "1");
    }
    void FrameUpdate() override {
        position += velocity * 0.016f;
        if (position > 1000.0f) position -= 2000.0f;
    }

    float position = 0.0f;
    float velocity = 1.0f;
};

HX_CLASS_DECLARATION(hxEntity, BenchThinker)

// The same work through a plain virtual call. The frame's walk cannot see its entities' classes
// and calls each think out of line; a loop whose one class the compiler could see would inline
// the think and measure a loop without calls, so the peer's thinks are out of line too, over two
// classes as the frame's are.
class PlainThinker {
public:
    virtual ~PlainThinker() = default;
    virtual void Think() = 0;
    float position = 0.0f;
    float velocity = 1.0f;
};

class PlainMover final : public PlainThinker {
public:
    __attribute__((noinline)) void Think() override {
        position += velocity * 0.016f;
        if (position > 1000.0f) position -= 2000.0f;
    }
};

// In the players' place: the same work through a class of its own.
class PlainOther final : public PlainThinker {
public:
    __attribute__((noinline)) void Think() override {
        position += velocity * 0.016f;
        if (position > 1000.0f) position -= 2000.0f;
    }
};

// The world, then spawn spots (every tenth) and lights with targets or thinkers, each with the
// keys a map's entities carry.
std::string MapText(bool thinkers) {
    std::string s = "Version 3\n// entity 0\n{\n\"classname\" \"worldspawn\"\n\"message\" \"bench\"\n}\n";
    char block[1024];
    for (int e = 1; e < NUM_MAP_ENTITIES; e++) {
        const char* classname = !IsThinkerSlot(e) ? "info_player_deathmatch" : thinkers ? "bench_thinker" : "light";
        std::snprintf(block, sizeof(block),
                      "// entity %d\n{\n\"classname\" \"%s\"\n\"name\" \"%s_%d\"\n\"origin\" \"%d %d 96\"\n"
                      "\"target\" \"%s_%d\"\n\"light_radius\" \"300 300 300\"\n\"_color\" \"0.78 0.78 0.84\"\n"
                      "\"speed\" \"%d.5\"\n}\n",
                      e, classname, classname, e, (e % 64) * 32, (e / 64) * 32, classname, e + 1, e % 7);
        s += block;
    }
    return s;
}

// The game bound to the test doubles for one benchmark, given back afterwards.
class BenchGame {
public:
    BenchGame() {
        savedCommon = common;
        savedFiles = fileSystem;
        savedDecls = declManager;
        savedNet = networkSystem;
        savedCollision = collisionModelManager;
        common = &TestCommon();
        fileSystem = &TestFileSystem();
        declManager = &decls;
        networkSystem = &net;
        collisionModelManager = nullptr;
        hxEvent::Init();
        hxClass::Init();
        gameLocal.Clear();
        decls.DefineEntity("worldspawn", {{"spawnclass", "hxWorldspawn"}, {"gravity", "800"}});
        decls.DefineEntity("info_player_deathmatch",
                           {{"spawnclass", "hxPlayerStart"}, {"angle", "0"}, {"editor_color", "1 0 0"}});
        decls.DefineEntity("light", {{"spawnclass", "hxStaticEntity"}, {"noshadows", "0"}, {"falloff", "0"},
                                     {"editor_color", "0 1 0"}, {"texture", "lights/round"}});
        decls.DefineEntity("bench_thinker", {{"spawnclass", "BenchThinker"}, {"thinks", "1"}});
    }
    ~BenchGame() {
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
        collisionModelManager = savedCollision;
        TestCommon().Clear();
    }

    hxEntityDefDeclManager decls;
    hxRecordingNetworkSystem net;
    hxRenderWorldLocal renderWorld;

private:
    hxCommon* savedCommon;
    hxFileSystem* savedFiles;
    hxDeclManager* savedDecls;
    hxNetworkSystem* savedNet;
    hxCollisionModelManager* savedCollision;
};

void BM_GameInitMap2000(benchmark::State& state) {
    BenchGame bench;
    TestFileSystem().Put("maps/bench2000.map", MapText(false));
    bench.renderWorld.InitFromMap("maps/bench2000");
    int64_t spawned = 0;
    // Each load is timed next to a parse of its own, so that what spawning adds is a ratio that
    // holds while the machine's load changes.
    double loadSeconds = 0.0;
    double parseSeconds = 0.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        gameLocal.serverInfo.Set("si_gameType", "singleplayer");   // a map without a match
        gameLocal.InitMap("maps/bench2000", &bench.renderWorld, true, false, 0);
        spawned += gameLocal.spawnedEntities.Num();
        gameLocal.ShutdownMap();
        // Parsed again next time, as a changed map is.
        delete gameLocal.mapFile;
        gameLocal.mapFile = nullptr;
        const Clock::time_point loaded = Clock::now();
        state.PauseTiming();
        {
            hxMapFile map;
            map.Parse("maps/bench2000");
            map.Resolve();
        }
        const Clock::time_point parsed = Clock::now();
        TestCommon().Clear();
        state.ResumeTiming();
        loadSeconds += std::chrono::duration<double>(loaded - start).count();
        parseSeconds += std::chrono::duration<double>(parsed - loaded).count();
    }
    state.counters["entities"] = static_cast<double>(spawned) / static_cast<double>(state.iterations());
    // The spawning and shutdown added to the parse, in parse times (the aim is at most 1).
    state.counters["spawn/parse"] = parseSeconds > 0.0 ? (loadSeconds - parseSeconds) / parseSeconds : 0.0;
}
BENCHMARK(BM_GameInitMap2000)->Unit(benchmark::kMillisecond);

void BM_MapFileParse2000(benchmark::State& state) {
    TestFileSystem().Put("maps/bench2000.map", MapText(false));
    int64_t entities = 0;
    for (auto _ : state) {
        hxMapFile map;
        map.Parse("maps/bench2000");
        map.Resolve();
        entities += map.GetNumEntities();
    }
    state.counters["entities"] = static_cast<double>(entities) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MapFileParse2000)->Unit(benchmark::kMillisecond);

void BM_GameFrame2000Thinkers(benchmark::State& state) {
    BenchGame bench;
    TestFileSystem().Put("maps/thinkers.map", MapText(true));
    bench.renderWorld.InitFromMap("maps/thinkers");
    gameLocal.serverInfo.Set("si_gameType", "singleplayer");   // a map without a match
    gameLocal.InitMap("maps/thinkers", &bench.renderWorld, true, false, 0);
    bench.decls.DefineEntity("player_marine_mp", {{"spawnclass", "hxPlayer"}});
    // A player reads its inventory's ammunition names as it spawns.
    bench.decls.DefineEntity("ammo_types", {{"ammo_none", "0"}});
    for (int i = 0; i < NUM_BENCH_PLAYERS; i++) gameLocal.SpawnPlayer(i);
    for (auto _ : state) {
        hxGameReturn ret = gameLocal.RunFrame(nullptr, 0, true, gameLocal.frameNum);
        benchmark::DoNotOptimize(ret);
    }
    state.counters["active"] = static_cast<double>(gameLocal.activeEntities.Num());
    state.SetItemsProcessed(state.iterations() * gameLocal.activeEntities.Num());
}
BENCHMARK(BM_GameFrame2000Thinkers)->Unit(benchmark::kMicrosecond);

void BM_VirtualThinkLoop2000(benchmark::State& state) {
    // As many objects as the frame's active list holds: a mover for each map thinker, then the
    // players.
    std::vector<std::unique_ptr<PlainThinker>> thinkers;
    for (int e = 1; e < NUM_MAP_ENTITIES; e++) {
        if (!IsThinkerSlot(e)) continue;
        thinkers.push_back(std::make_unique<PlainMover>());
        thinkers.back()->velocity = static_cast<float>(e % 7) + 0.5f;
    }
    for (int i = 0; i < NUM_BENCH_PLAYERS; i++) thinkers.push_back(std::make_unique<PlainOther>());
    for (auto _ : state) {
        for (auto& thinker : thinkers) thinker->Think();
        benchmark::ClobberMemory();
    }
    state.counters["active"] = static_cast<double>(thinkers.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(thinkers.size()));
}
BENCHMARK(BM_VirtualThinkLoop2000)->Unit(benchmark::kMicrosecond);

}  // namespace
