// Instant-hit shots through a generated map of 2,000 box brushes, beside the collision model's
// own point trace along the same rays: the shot's own work (reading its definition, the clip
// world's entity pass, the effect rolls) should cost little next to the trace.
#include "bench/support/BoxBrushWorld.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int SHOT_MASK = 0xA05;
constexpr float SHOT_RANGE = 40000.0f;

struct ShotWorld {
    BoxBrushWorld room{"benchshots", 77};
    hxDict def;

    // The game as a dedicated server over the map's clip world; shots show no effects there.
    ShotWorld() {
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        def.Set("def_damage", "damage_bullet");
        def.Set("fx_path", "");
        def.Set("fx_impact", "");
    }
};

ShotWorld& World() {
    static ShotWorld world;
    return world;
}

// Both in one loop, batch by batch, so that the ratio holds while the machine's load changes.
void BM_HitScanBesideCollisionTrace(benchmark::State& state) {
    ShotWorld& w = World();
    constexpr int BATCH = 64;
    size_t i = 0;
    double shotSeconds = 0.0;
    double traceSeconds = 0.0;
    int64_t batches = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < BATCH; k++) {
            const BoxBrushWorld::Ray& r = w.room.RayAt(i++);
            benchmark::DoNotOptimize(gameLocal.HitScan(w.def, r.start, r.dir, r.start, nullptr, 1.0f, nullptr, nullptr));
        }
        auto t1 = std::chrono::steady_clock::now();
        // The other half of the rays: neither side finds the other's nodes in the cache.
        for (int k = 0; k < BATCH; k++) {
            benchmark::DoNotOptimize(w.room.ModelTrace(w.room.RayAt(i + 2048 + size_t(k)), SHOT_RANGE, SHOT_MASK));
        }
        auto t2 = std::chrono::steady_clock::now();
        shotSeconds += std::chrono::duration<double>(t1 - t0).count();
        traceSeconds += std::chrono::duration<double>(t2 - t1).count();
        batches++;
    }
    const double count = double(batches) * BATCH;
    state.counters["hitscan/s"] = count / shotSeconds;
    state.counters["cm_trace/s"] = count / traceSeconds;
    // Shots per second over traces per second: 1 when a shot costs no more than its trace.
    state.counters["ratio"] = traceSeconds / shotSeconds;
}
BENCHMARK(BM_HitScanBesideCollisionTrace);

void BM_HitScanShot(benchmark::State& state) {
    ShotWorld& w = World();
    size_t i = 0;
    int64_t shots = 0;
    for (auto _ : state) {
        const BoxBrushWorld::Ray& r = w.room.RayAt(i++);
        benchmark::DoNotOptimize(gameLocal.HitScan(w.def, r.start, r.dir, r.start, nullptr, 1.0f, nullptr, nullptr));
        shots++;
    }
    state.SetItemsProcessed(shots);
}
BENCHMARK(BM_HitScanShot);

void BM_CollisionPointTrace(benchmark::State& state) {
    ShotWorld& w = World();
    size_t i = 0;
    int64_t traces = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.room.ModelTrace(w.room.RayAt(i++), SHOT_RANGE, SHOT_MASK));
        traces++;
    }
    state.SetItemsProcessed(traces);
}
BENCHMARK(BM_CollisionPointTrace);


}  // namespace

