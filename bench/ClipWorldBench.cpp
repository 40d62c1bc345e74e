// The clip world with 5,000 linked box models beside Bullet's collision world over the same
// boxes in a dynamic-tree broadphase: box sweeps beside convexSweepTest, and relinking every
// model after a small move beside btDbvtBroadphase::setAabb. Both sides run batch by batch in
// one loop, so that the ratio holds while the machine's load changes.
#include "baselib/map/MapFile.h"
#include "collision/CollisionModelLocal.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Clip.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int MODEL_COUNT = 5000;
constexpr float MOVER_HALF = 16.0f;
// Operations one side runs before the other takes its turn. The clock is read three times per pair
// of batches, so its cost is spread over 64 operations a side.
constexpr int BATCH = 64;

struct Sweep {
    hxVec3 start, end;
};

btVector3 Bt(const hxVec3& v) { return btVector3(v.x, v.y, v.z); }

// Holds the same boxes twice, once as linked clip models and once as Bullet objects. Index i means
// the same box in models, halves, steps, shapes and objects, so the vectors must grow together.
struct ClipBenchWorld {
    hxTestDeclManager materials;
    std::unique_ptr<hxMapFile> map;
    hxClip clip;
    std::vector<std::unique_ptr<hxClipModel>> models;
    std::vector<hxVec3> halves;
    hxClipModel mover;
    std::vector<Sweep> sweeps;
    std::vector<hxVec3> steps;   // per model, the small move of a relink

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    // The world is given the addresses of the three members above, which must therefore be
    // declared, and so constructed, before it.
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    btBoxShape bulletMover{btVector3(MOVER_HALF, MOVER_HALF, MOVER_HALF)};

    ClipBenchWorld() {
        // The material and the three globals are set up before any map or clip code runs, and the
        // name must match the one written on each brush face below.
        materials.Define("textures/solid", "{ solid }");
        declManager = &materials;
        common = &TestCommon();
        collisionModelManager = &CollisionModelManagerLocal();

        // The world is two small brushes at opposite corners: it spans the grid and costs little.
        std::string text = "Version 3\n{\n\"classname\" \"worldspawn\"\n";
        char side[256];
        // Appends one brush side as the plane a*x + b*y + c*z + d = 0 with its normal pointing out
        // of the brush.
        auto face = [&](float a, float b, float c, float d) {
            std::snprintf(side, sizeof(side),
                          "  ( %g %g %g %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n", a, b, c, d);
            text += side;
        };
        const hxVec3 corners[2][2] = {{hxVec3(-2112, -2112, -2112), hxVec3(-2096, -2096, -2096)},
                                      {hxVec3(2096, 2096, 2096), hxVec3(2112, 2112, 2112)}};
        for (const auto& box : corners) {
            text += "{\n brushDef3\n {\n";
            // For the second box the first side is (1 0 0 -2112), the plane x = 2112, and the next
            // is (-1 0 0 2096), the plane x = 2096.
            face(1, 0, 0, -box[1].x);
            face(-1, 0, 0, box[0].x);
            face(0, 1, 0, -box[1].y);
            face(0, -1, 0, box[0].y);
            face(0, 0, 1, -box[1].z);
            face(0, 0, -1, box[0].z);
            text += " }\n}\n";
        }
        text += "}\n";
        // The text has to be in the test file system before Parse asks for it by name.
        TestFileSystem().Put("maps/benchclip.map", text);
        map = std::make_unique<hxMapFile>();
        map->Parse("maps/benchclip");
        // The .proc text carries the geometry CRC of the parsed map, so it can be written only
        // after Parse, and it must be there before the map is loaded.
        TestFileSystem().Put("maps/benchclip.proc",
                             "PROC \"4\" " + std::to_string(map->GetGeometryCRC()) + " nodes { 0 }");
        CollisionModelManagerLocal().Init();
        CollisionModelManagerLocal().LoadMap(map.get(), true);
        // Comes after LoadMap and names the same map, so that the clip world is set up over a
        // collision world that is already loaded.
        clip.Init("maps/benchclip");

        // One seeded generator feeds boxes, wobbles and sweeps in turn. An added or removed draw
        // shifts every value after it, and figures from before and after such a change no longer
        // describe the same world.
        std::mt19937 rng(38);
        std::uniform_real_distribution<float> pos(-2000, 2000), size(4, 24), step(-256, 256), wobble(-8, 8);
        for (int i = 0; i < MODEL_COUNT; i++) {
            // Whole half-sizes from 4 to 24, which makes boxes of 8 to 48 units a side.
            const hxVec3 half(std::round(size(rng)), std::round(size(rng)), std::round(size(rng)));
            const hxVec3 centre(pos(rng), pos(rng), pos(rng));
            // The contents must match the CONTENTS_SOLID mask that the sweeps pass.
            models.push_back(std::make_unique<hxClipModel>(hxBounds(-half, half), CONTENTS_SOLID));
            models.back()->Link(clip, nullptr, i, centre);
            halves.push_back(half);
            steps.push_back(hxVec3(wobble(rng), wobble(rng), wobble(rng)));

            shapes.push_back(std::make_unique<btBoxShape>(Bt(half)));
            // Bullet gives its shapes a default collision margin; it is set to zero for the boxes
            // being swept against.
            shapes.back()->setMargin(0);
            objects.push_back(std::make_unique<btCollisionObject>());
            objects.back()->setCollisionShape(shapes.back().get());
            btTransform t;
            t.setIdentity();
            t.setOrigin(Bt(centre));
            // Set before the object is added, because adding it computes its broadphase bounds
            // from the current transform.
            objects.back()->setWorldTransform(t);
            world.addCollisionObject(objects.back().get());
        }
        world.updateAabbs();
        const hxVec3 moverHalf(MOVER_HALF, MOVER_HALF, MOVER_HALF);
        // The mover gets its shape from a trace model and is not linked, so it is swept through
        // the world without being one of the obstacles.
        mover.UseTraceModel([&] {
            hxTraceModel trm;
            trm.SetupBox(hxBounds(-moverHalf, moverHalf));
            return trm;
        }());
        // 4096 is a power of two, which lets the sweep benchmark wrap its index with & 4095.
        for (int i = 0; i < 4096; i++) {
            const hxVec3 start(pos(rng), pos(rng), pos(rng));
            sweeps.push_back({start, start + hxVec3(step(rng), step(rng), step(rng))});
        }
    }
};

ClipBenchWorld& World() {
    static ClipBenchWorld world;
    // Set on every call, not just at construction, since the pointer is global and another
    // benchmark's world may have taken it over in between.
    declManager = &world.materials;
    return world;
}

void Report(benchmark::State& state, const char* ours, const char* theirs, double ourSeconds, double theirSeconds,
            double count) {
    // Rates come from the separately summed seconds. The benchmark's own time per iteration covers
    // a batch of both sides and says nothing about either alone.
    state.counters[ours] = count / ourSeconds;
    state.counters[theirs] = count / theirSeconds;
    // Our time over Bullet's: below 1 when the clip world is the faster.
    state.counters["ratio"] = ourSeconds / theirSeconds;
}

void BM_ClipBoxSweepBesideBullet(benchmark::State& state) {
    ClipBenchWorld& w = World();
    size_t i = 0;
    double ourSeconds = 0.0, bulletSeconds = 0.0;
    int64_t batches = 0, ourHits = 0, bulletHits = 0;
    for (auto _ : state) {
        // Remembered because i has moved on by 64 when Bullet's turn comes, and both sides must
        // run the same sweeps.
        const size_t first = i;
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < BATCH; k++) {
            const Sweep& s = w.sweeps[i++ & 4095];
            hxTrace trace;
            w.clip.TraceTranslation(trace, s.start, s.end, &w.mover, hxMat3::IDENTITY, CONTENTS_SOLID, nullptr);
            // A fraction below 1 means the box was stopped before the end of its path; the
            // comparison adds 1 or 0.
            ourHits += trace.fraction < 1.0f;
            benchmark::DoNotOptimize(trace.fraction);
        }
        auto t1 = std::chrono::steady_clock::now();
        for (int k = 0; k < BATCH; k++) {
            const Sweep& s = w.sweeps[(first + size_t(k)) & 4095];
            btTransform from, to;
            from.setIdentity();
            to.setIdentity();
            from.setOrigin(Bt(s.start));
            to.setOrigin(Bt(s.end));
            // The callback keeps the closest hit so far, so each sweep needs a new one.
            btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
            w.world.convexSweepTest(&w.bulletMover, from, to, callback);
            bulletHits += callback.hasHit();
            benchmark::DoNotOptimize(callback.m_closestHitFraction);
        }
        auto t2 = std::chrono::steady_clock::now();
        ourSeconds += std::chrono::duration<double>(t1 - t0).count();
        bulletSeconds += std::chrono::duration<double>(t2 - t1).count();
        batches++;
    }
    const double count = double(batches) * BATCH;
    Report(state, "clip_sweeps/s", "bullet_sweeps/s", ourSeconds, bulletSeconds, count);
    // The two hit rates stand side by side as a check that both worlds answer much the same
    // question.
    state.counters["clip_hit%"] = 100.0 * double(ourHits) / count;
    state.counters["bullet_hit%"] = 100.0 * double(bulletHits) / count;
}
BENCHMARK(BM_ClipBoxSweepBesideBullet);

// Each model moves a little and back on alternate rounds, so both worlds stay as they began.
float Sign(size_t item) { return ((item / MODEL_COUNT) & 1) != 0 ? -1.0f : 1.0f; }

void BM_ClipRelinkBesideBullet(benchmark::State& state) {
    ClipBenchWorld& w = World();
    size_t i = 0;
    double ourSeconds = 0.0, bulletSeconds = 0.0;
    int64_t batches = 0;
    for (auto _ : state) {
        const size_t first = i;
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < BATCH; k++) {
            // Must be read before i++ below, so that model and sign belong to the same item.
            const size_t m = i % MODEL_COUNT;
            // Items 0 to 4999 add the step and items 5000 to 9999 take it back. The turn can fall
            // inside a batch: the one from item 4992 has 8 moves out and 56 back.
            const float sign = Sign(i++);
            hxClipModel& model = *w.models[m];
            model.Link(w.clip, nullptr, int(m), model.origin + w.steps[m] * sign);
        }
        auto t1 = std::chrono::steady_clock::now();
        for (int k = 0; k < BATCH; k++) {
            // Recomputed from first, giving the same models and signs as the loop above.
            const size_t m = (first + size_t(k)) % MODEL_COUNT;
            const float sign = Sign(first + size_t(k));
            btCollisionObject& object = *w.objects[m];
            btTransform& t = object.getWorldTransform();
            t.setOrigin(t.getOrigin() + Bt(w.steps[m] * sign));
            const btVector3 centre = t.getOrigin();
            const btVector3 half = Bt(w.halves[m]);
            // Centre plus and minus half is the exact bound only because the boxes are never
            // rotated. Only this one proxy is updated, without a pass over the whole world.
            w.broadphase.setAabb(object.getBroadphaseHandle(), centre - half, centre + half, &w.dispatcher);
        }
        auto t2 = std::chrono::steady_clock::now();
        ourSeconds += std::chrono::duration<double>(t1 - t0).count();
        bulletSeconds += std::chrono::duration<double>(t2 - t1).count();
        batches++;
    }
    Report(state, "clip_relinks/s", "bullet_setAabb/s", ourSeconds, bulletSeconds, double(batches) * BATCH);
}
BENCHMARK(BM_ClipRelinkBesideBullet);

}  // namespace
