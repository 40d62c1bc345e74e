// Collision queries on a generated map of 5,000 box brushes: box sweeps beside a brute force over
// every brush in double precision and beside Bullet's convexSweepTest against the same boxes,
// a frame of 32 players tracing 50 boxes each, and building the map beside reading its ".cm".
#include "baselib/map/MapFile.h"
#include "collision/CollisionModelLocal.h"
#include "framework/decl/DeclManager.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Box {
    hxVec3 mins, maxs;
};

struct Sweep {
    hxVec3 start, end;
};

// Half the side of the moving box. The trace model, the brute force and Bullet's mover all take it
// from here, so the three sweep the same box.
constexpr float TRM_HALF = 16.0f;

// Keeps each brush both as map text, for the collision model, and as an entry in boxes, for the
// brute force and Bullet. The two must describe the same solids or the comparison means nothing.
struct BenchWorld {
    hxTestDeclManager decls;
    std::vector<Box> boxes;
    std::vector<Sweep> sweeps;
    std::vector<Sweep> playerMoves;
    std::unique_ptr<hxMapFile> map;
    hxCollisionModelHandle model = nullptr;
    hxTraceModel trm;

    BenchWorld() {
        decls.Define("textures/solid", "{ solid }");
        // The global has to point at these declarations before the map is parsed and loaded.
        declManager = &decls;
        std::mt19937 rng(2024);
        std::uniform_real_distribution<float> pos(-2048, 2048), size(8, 48);
        std::string text = "Version 3\n{\n\"classname\" \"worldspawn\"\n";
        char side[256];
        // Appends one side as the plane a*x + b*y + c*z + d = 0, normal outwards. The floor's top
        // gives (0 0 1 2048), which is z = -2048, and its underside (0 0 -1 -2080), which is z =
        // -2080.
        auto face = [&](float a, float b, float c, float d) {
            std::snprintf(side, sizeof(side), "  ( %g %g %g %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n", a, b, c, d);
            text += side;
        };
        // A floor for the players, then the scattered boxes.
        boxes.push_back({hxVec3(-2048, -2048, -2080), hxVec3(2048, 2048, -2048)});
        // The floor counts towards the 5000, leaving 4999 scattered boxes, which may overlap one
        // another.
        while (boxes.size() < 5000) {
            // Whole coordinates pass through %g unchanged, as it prints six significant digits and
            // these have four at most. Unrounded ones would differ between the text and boxes.
            const hxVec3 mins(std::round(pos(rng)), std::round(pos(rng)), std::round(pos(rng)));
            boxes.push_back({mins, mins + hxVec3(std::round(size(rng)), std::round(size(rng)), std::round(size(rng)))});
        }
        for (const Box& b : boxes) {
            text += "{\n brushDef3\n {\n";
            face(1, 0, 0, -b.maxs.x);
            face(-1, 0, 0, b.mins.x);
            face(0, 1, 0, -b.maxs.y);
            face(0, -1, 0, b.mins.y);
            face(0, 0, 1, -b.maxs.z);
            face(0, 0, -1, b.mins.z);
            text += " }\n}\n";
        }
        text += "}\n";
        TestFileSystem().Put("maps/bench5000.map", text);
        map = std::make_unique<hxMapFile>();
        map->Parse("maps/bench5000");
        // Needs the CRC of the parsed map, so it follows Parse, and it precedes LoadMap.
        TestFileSystem().Put("maps/bench5000.proc", "PROC \"4\" " + std::to_string(map->GetGeometryCRC()) + " nodes { 0 }");
        CollisionModelManagerLocal().Init();
        CollisionModelManagerLocal().LoadMap(map.get(), true);
        // The handle can be looked up only once the map is loaded, and is looked up again by the
        // benchmarks that reload it.
        model = CollisionModelManagerLocal().FindModel("maps/bench5000/worldMap");
        trm.SetupBox(hxBounds(hxVec3(-TRM_HALF, -TRM_HALF, -TRM_HALF), hxVec3(TRM_HALF, TRM_HALF, TRM_HALF)));

        std::uniform_real_distribution<float> step(-256, 256), unit(-1, 1);
        // The count must stay 4096 to agree with the & 4095 in the sweep benchmarks.
        for (int i = 0; i < 4096; i++) {
            const hxVec3 start(pos(rng), pos(rng), pos(rng));
            sweeps.push_back({start, start + hxVec3(step(rng), step(rng), step(rng))});
        }
        // Players walk and fall a little: short moves just above the floor.
        std::uniform_real_distribution<float> small(-24, 24);
        for (int i = 0; i < 32 * 50; i++) {
            // The centre starts at -2030, so the underside of the box is at -2046, 2 units above
            // the floor. The move goes down 8, so with no other box in the way it meets the floor
            // about a quarter of the way along.
            const hxVec3 start(pos(rng), pos(rng), -2048 + TRM_HALF + 2);
            playerMoves.push_back({start, start + hxVec3(small(rng), small(rng), -8)});
        }
    }
};

BenchWorld& World() {
    static BenchWorld world;
    // Repeated on each call, as the pointer is shared with whatever else sets it.
    declManager = &world.decls;
    return world;
}

void BM_CollisionBoxSweep(benchmark::State& state) {
    BenchWorld& w = World();
    hxCollisionModelManagerLocal& cm = CollisionModelManagerLocal();
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        const Sweep& s = w.sweeps[i++ & 4095];
        hxTrace t;
        // The model is placed at the origin without rotation, so the sweep is in the same world
        // coordinates that the brute force and Bullet use.
        cm.Translation(&t, s.start, s.end, &w.trm, hxMat3::IDENTITY, CONTENTS_SOLID, w.model, hxVec3(0, 0, 0),
                       hxMat3::IDENTITY);
        hits += t.fraction < 1.0f;
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit%"] = 100.0 * hits / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CollisionBoxSweep);

// Every brush tested: the box sweep against each box grown by the moving box, in double.
void BM_BruteForceBoxSweep(benchmark::State& state) {
    BenchWorld& w = World();
    size_t i = 0;
    for (auto _ : state) {
        const Sweep& s = w.sweeps[i++ & 4095];
        // The fraction of the path travelled before the first hit; 1 means the whole path is free.
        double best = 1.0;
        const double d[3] = {static_cast<double>(s.end.x) - s.start.x, static_cast<double>(s.end.y) - s.start.y,
                             static_cast<double>(s.end.z) - s.start.z};
        for (const Box& b : w.boxes) {
            // Enter starts at 0, so a box already overlapped at the start gives fraction 0. Exit
            // starts at the best hit so far, so a box reached later than that is dropped as a
            // miss.
            double enter = 0.0, exit = best;
            bool miss = false;
            for (int k = 0; k < 3 && !miss; k++) {
                // Growing the box by the mover's half size lets the mover be treated as a point. A
                // box from 100 to 120, with a move from 0 to 200 on this axis, gives lo 84 and hi
                // 136, so it is entered at 0.42 and left at 0.68.
                const double lo = static_cast<double>(b.mins[k]) - TRM_HALF - s.start[k];
                const double hi = static_cast<double>(b.maxs[k]) + TRM_HALF - s.start[k];
                // No movement on this axis: dividing would give infinity or NaN. The box is missed
                // unless the start already lies between lo and hi, limits included.
                if (d[k] == 0.0) {
                    miss = lo > 0.0 || hi < 0.0;
                    continue;
                }
                double t0 = lo / d[k], t1 = hi / d[k];
                // A move in the negative direction reaches hi first, so the two times change
                // places.
                if (t0 > t1) std::swap(t0, t1);
                enter = std::max(enter, t0);
                exit = std::min(exit, t1);
                // The box is hit only if one stretch of the path lies within all three axis
                // ranges.
                miss = enter > exit;
            }
            if (!miss) best = std::min(best, enter);
        }
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BruteForceBoxSweep);

// The same boxes as Bullet objects. Shapes and objects are held by pointer, so the addresses
// Bullet is given stay valid while the vectors grow.
struct BulletWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    btBoxShape mover{btVector3(TRM_HALF, TRM_HALF, TRM_HALF)};

    explicit BulletWorld(const std::vector<Box>& boxes) {
        for (const Box& b : boxes) {
            // Bullet takes half extents and a centre. Corners at 10 and 23 give half 6.5 and
            // centre 16.5, both exact in float.
            const hxVec3 half = (b.maxs - b.mins) * 0.5f;
            const hxVec3 centre = (b.maxs + b.mins) * 0.5f;
            shapes.push_back(std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z)));
            shapes.back()->setMargin(0);
            objects.push_back(std::make_unique<btCollisionObject>());
            objects.back()->setCollisionShape(shapes.back().get());
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(centre.x, centre.y, centre.z));
            // The transform comes before addCollisionObject, which places the object in the
            // broadphase by its current bounds.
            objects.back()->setWorldTransform(t);
            world.addCollisionObject(objects.back().get());
        }
        world.updateAabbs();
    }
};

void BM_BulletConvexSweep(benchmark::State& state) {
    BenchWorld& w = World();
    // Static because the library may call this function several times while it settles on an
    // iteration count; the 5000 objects are built only once, outside the timed loop.
    static BulletWorld bullet(w.boxes);
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        const Sweep& s = w.sweeps[i++ & 4095];
        btTransform from, to;
        from.setIdentity();
        to.setIdentity();
        from.setOrigin(btVector3(s.start.x, s.start.y, s.start.z));
        to.setOrigin(btVector3(s.end.x, s.end.y, s.end.z));
        btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
        bullet.world.convexSweepTest(&bullet.mover, from, to, callback);
        hits += callback.hasHit();
        benchmark::DoNotOptimize(callback.m_closestHitFraction);
    }
    state.SetItemsProcessed(state.iterations());
    // To be read against the same counter of BM_CollisionBoxSweep, which takes its sweeps from the
    // same list in the same order.
    state.counters["hit%"] = 100.0 * hits / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BulletConvexSweep);

// One server frame: 32 players with 50 box traces each.
void BM_CollisionPlayerFrame(benchmark::State& state) {
    BenchWorld& w = World();
    hxCollisionModelManagerLocal& cm = CollisionModelManagerLocal();
    for (auto _ : state) {
        // One iteration is the whole frame of 1600 traces, so the time shown is the cost of a
        // frame, while the item rate counts single traces.
        for (const Sweep& s : w.playerMoves) {
            hxTrace t;
            cm.Translation(&t, s.start, s.end, &w.trm, hxMat3::IDENTITY, CONTENTS_SOLID, w.model, hxVec3(0, 0, 0),
                           hxMat3::IDENTITY);
            benchmark::DoNotOptimize(t);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.playerMoves.size()));
}
BENCHMARK(BM_CollisionPlayerFrame)->Unit(benchmark::kMillisecond);

void BM_CollisionBuildMap(benchmark::State& state) {
    BenchWorld& w = World();
    hxCollisionModelManagerLocal& cm = CollisionModelManagerLocal();
    for (auto _ : state) {
        // Loads from the map parsed in World(), so parsing the text is not part of the time.
        cm.LoadMap(w.map.get(), true);
    }
    // Loading again may leave the old handle stale, so it is fetched anew for the benchmarks that
    // trace w.model afterwards.
    w.model = cm.FindModel("maps/bench5000/worldMap");
}
// A fixed three rounds in place of the library's own search for a count, as each one loads all
// 5000 brushes.
BENCHMARK(BM_CollisionBuildMap)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CollisionReadMapFile(benchmark::State& state) {
    BenchWorld& w = World();
    hxCollisionModelManagerLocal& cm = CollisionModelManagerLocal();
    for (auto _ : state) {
        // Runs after World() has loaded the map once, even when this benchmark is chosen alone. A
        // failed read is reported as an error, not as a very fast time.
        if (!cm.LoadCollisionModelFile("maps/bench5000", w.map->GetGeometryCRC())) state.SkipWithError("no .cm file");
    }
    // Refreshed for the same reason as after the build, since the models now come from the file.
    w.model = cm.FindModel("maps/bench5000/worldMap");
}
BENCHMARK(BM_CollisionReadMapFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
