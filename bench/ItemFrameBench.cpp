// Items in the game frame and the editor's unique names.
// - A frame of 500 spinning items (each one's think) and 32 boxes walking through the field, each
//   box's touch pass over the item triggers, beside the same frame with no items (Arg 0): the
//   difference of the two per-frame times is what items cost (the aim is at most 0.2 ms).
// - The first free "light_<n>" among 4,000 named entities through the game-edit interface, beside
//   the same probe loop over a std::unordered_set of the names (the aim is at most twice its time).
#include "bench/support/FloorWorld.h"
#include "matchmod/Game.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Item.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr int ITEMS = 500;
constexpr int MOVERS = 32;
constexpr float SPAN = 1500.0f;
constexpr int STEP_MSEC = 16;
constexpr int NAMED = 4000;

void BM_ItemFrameBesideNoItems(benchmark::State& state) {
    FloorWorld world;
    gameLocal.frameMsec = STEP_MSEC;
    gameLocal.gameTime = 1000;
    std::mt19937 rng(78);
    std::uniform_real_distribution<float> pos(-SPAN, SPAN), speed(-12.0f, 12.0f);

    std::vector<hxItem*> items;
    for (int i = 0; i < int(state.range(0)); i++) {
        items.push_back(SpawnAt<hxItem>(hxVec3(pos(rng), pos(rng), 0.0f), {{"spin", "1"}}));
    }
    std::vector<hxEntity*> movers;
    std::vector<hxVec3> velocities;
    for (int i = 0; i < MOVERS; i++) {
        movers.push_back(SpawnAt<hxEntity>(hxVec3(pos(rng), pos(rng), 36.0f),
                                           {{"mins", "-16 -16 -36"}, {"maxs", "16 16 36"}}));
        velocities.push_back(hxVec3(speed(rng), speed(rng), 0.0f));
    }
    hxEvent::ServiceEvents();

    double seconds = 0.0;
    int64_t fired = 0;
    for (auto _ : state) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += STEP_MSEC;
        const auto t0 = std::chrono::steady_clock::now();
        for (hxItem* item : items) item->FrameUpdate();
        fired += StepBouncingMovers(movers, velocities, SPAN);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    benchmark::DoNotOptimize(fired);
    state.counters["frame_us"] = seconds * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ItemFrameBesideNoItems)->Arg(0)->Arg(ITEMS)->Unit(benchmark::kMicrosecond);

void BM_UniqueEntityNameBesideUnorderedSet(benchmark::State& state) {
    FloorWorld world;
    std::unordered_set<std::string> names;
    char name[32];
    for (int i = 0; i < NAMED; i++) {
        std::snprintf(name, sizeof(name), "light_%d", i);
        SpawnAt<hxEntity>(hxVec3(0.0f, 0.0f, 0.0f), {{"name", name}});
        names.insert(name);
    }
    hxGameEdit* edit = GameEditLocal();

    double ourSeconds = 0.0, setSeconds = 0.0;
    size_t found = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        found += std::strlen(edit->GetUniqueEntityName("light"));
        const auto t1 = std::chrono::steady_clock::now();
        for (int n = 0;; n++) {
            std::snprintf(name, sizeof(name), "light_%d", n);
            if (names.find(name) == names.end()) break;
        }
        found += std::strlen(name);
        const auto t2 = std::chrono::steady_clock::now();
        ourSeconds += std::chrono::duration<double>(t1 - t0).count();
        setSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(found);
    const double calls = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ourSeconds * 1e6 / calls;
    state.counters["unordered_set_us"] = setSeconds * 1e6 / calls;
    state.counters["ratio"] = ourSeconds / setSeconds;
}
BENCHMARK(BM_UniqueEntityNameBesideUnorderedSet)->Unit(benchmark::kMicrosecond);

}  // namespace
