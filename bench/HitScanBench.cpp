// Instant-hit shots through a generated map of 2,000 box brushes, beside the collision model's
// own point trace along the same rays: the shot's own work (reading its definition, the clip
// world's entity pass, the effect rolls) should cost little next to the trace.
#include "baselib/map/MapFile.h"
#include "collision/CollisionModelLocal.h"
#include "matchmod/GameLocal.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/script/Event.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Ray {
    hxVec3 start, dir;
};

constexpr int SHOT_MASK = 0xA05;

struct ShotWorld {
    hxTestDeclManager materials;
    hxEntityDefDeclManager decls;
    hxRecordingNetworkSystem net;
    std::unique_ptr<hxMapFile> map;
    hxCollisionModelHandle model = nullptr;
    std::vector<Ray> rays;
    hxDict def;

    ShotWorld() {
        materials.Define("textures/solid", "{ solid }");
        declManager = &materials;
        std::mt19937 rng(77);
        std::uniform_real_distribution<float> pos(-2048, 2048), size(16, 128), unit(-1, 1);
        std::string text = "Version 3\n{\n\"classname\" \"worldspawn\"\n";
        char side[256];
        auto face = [&](float a, float b, float c, float d) {
            std::snprintf(side, sizeof(side), "  ( %g %g %g %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n", a, b, c, d);
            text += side;
        };
        for (int i = 0; i < 2000; i++) {
            const hxVec3 mins(std::round(pos(rng)), std::round(pos(rng)), std::round(pos(rng)));
            const hxVec3 maxs = mins + hxVec3(std::round(size(rng)), std::round(size(rng)), std::round(size(rng)));
            text += "{\n brushDef3\n {\n";
            face(1, 0, 0, -maxs.x);
            face(-1, 0, 0, mins.x);
            face(0, 1, 0, -maxs.y);
            face(0, -1, 0, mins.y);
            face(0, 0, 1, -maxs.z);
            face(0, 0, -1, mins.z);
            text += " }\n}\n";
        }
        text += "}\n";
        TestFileSystem().Put("maps/benchshots.map", text);
        map = std::make_unique<hxMapFile>();
        map->Parse("maps/benchshots");
        TestFileSystem().Put("maps/benchshots.proc", "PROC \"4\" " + std::to_string(map->GetGeometryCRC()) + " nodes { 0 }");
        CollisionModelManagerLocal().Init();
        CollisionModelManagerLocal().LoadMap(map.get(), true);
        model = CollisionModelManagerLocal().FindModel("maps/benchshots/worldMap");

        for (int i = 0; i < 4096; i++) {
            hxVec3 dir(unit(rng), unit(rng), unit(rng));
            if (dir.Normalize() == 0.0f) dir.Set(1, 0, 0);
            rays.push_back({hxVec3(pos(rng), pos(rng), pos(rng)), dir});
        }

        // The game as a dedicated server over the map's clip world; shots show no effects there.
        common = &TestCommon();
        fileSystem = &TestFileSystem();
        networkSystem = &net;
        collisionModelManager = &CollisionModelManagerLocal();
        hxEvent::Init();
        hxClass::Init();
        gameLocal.Clear();
        gameLocal.mapFileName = "maps/benchshots";
        gameLocal.AddClipWorld(0);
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
            const Ray& r = w.rays[i++ & 4095];
            benchmark::DoNotOptimize(gameLocal.HitScan(w.def, r.start, r.dir, r.start, nullptr, 1.0f, nullptr, nullptr));
        }
        auto t1 = std::chrono::steady_clock::now();
        // The other half of the rays: neither side finds the other's nodes in the cache.
        for (int k = 0; k < BATCH; k++) {
            const Ray& r = w.rays[(i + 2048 + size_t(k)) & 4095];
            hxTrace trace;
            CollisionModelManagerLocal().Translation(&trace, r.start, r.start + r.dir * 40000.0f, nullptr,
                                                     hxMat3::IDENTITY, SHOT_MASK, w.model, hxVec3(0, 0, 0),
                                                     hxMat3::IDENTITY);
            benchmark::DoNotOptimize(trace.fraction);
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
        const Ray& r = w.rays[i++ & 4095];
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
        const Ray& r = w.rays[i++ & 4095];
        hxTrace trace;
        CollisionModelManagerLocal().Translation(&trace, r.start, r.start + r.dir * 40000.0f, nullptr,
                                                 hxMat3::IDENTITY, SHOT_MASK, w.model, hxVec3(0, 0, 0),
                                                 hxMat3::IDENTITY);
        benchmark::DoNotOptimize(trace.fraction);
        traces++;
    }
    state.SetItemsProcessed(traces);
}
BENCHMARK(BM_CollisionPointTrace);


}  // namespace

