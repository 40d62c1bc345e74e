// The game's map load over a generated 2,000-entity map whose entities carry models (model
// definitions and model files), sounds, targets and binds, timed next to the map file's parse of
// the same text in one run: what building render entities and sound references adds to the parse
// (the aim is at most 2 parse times).
#include "baselib/Exception.h"
#include "baselib/map/MapFile.h"
#include "bench/support/DressedGame.h"
#include "matchmod/game/GameLocal.h"
#include "renderer/world/RenderWorldLocal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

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
            gameLocal.serverInfo.Set("si_gameType", "singleplayer");   // a map without a match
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
