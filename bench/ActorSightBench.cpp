// Actor sight: 32 AI characters each asking whether it sees its own one of 32 targets across a
// hall of pillars (the trace through the game's clip world, bodies included), beside the same
// number of point traces of the collision model alone over the same eye-to-eye lines (aim:
// within 1.3 times).
#include "baselib/map/MapFile.h"
#include "collision/CollisionModelLocal.h"
#include "matchmod/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/ai/ArenaMoverFixture.h"
#include "tests/support/TestDeclManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int PAIRS = 32;
const char* const HALL = "maps/sighthall";

class SightBenchWorld : public ArenaMoverFixture {
public:
    SightBenchWorld() {
        SetUp();
        // Pillars between the two lines: some lines pass, some are blocked.
        std::string text = "Version 3\n{\n\"classname\" \"worldspawn\"\n";
        char side[256];
        auto face = [&](float a, float b, float c, float d) {
            std::snprintf(side, sizeof(side), "  ( %g %g %g %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n",
                          a, b, c, d);
            text += side;
        };
        for (int i = 0; i < 12; i++) {
            const hxVec3 mins(-200.0f + 40.0f * static_cast<float>(i), -800.0f + 130.0f * static_cast<float>(i), 0.0f);
            const hxVec3 maxs = mins + hxVec3(24.0f, 48.0f, 128.0f);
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
        TestFileSystem().Put(std::string(HALL) + ".map", text);
        map = std::make_unique<hxMapFile>();
        map->Parse(HALL);
        TestFileSystem().Put(std::string(HALL) + ".proc", "PROC \"4\" " + std::to_string(map->GetGeometryCRC()) + " nodes { 0 }");
        // A drawn stage makes the material opaque, so it stops sight as well as bodies.
        materials.Define("textures/solid", "{ solid { map _white } }");
        hxDeclManager* savedDecls = declManager;
        declManager = &materials;
        savedCollision = collisionModelManager;
        CollisionModelManagerLocal().Init();
        CollisionModelManagerLocal().LoadMap(map.get(), true);
        declManager = savedDecls;
        model = CollisionModelManagerLocal().FindModel((std::string(HALL) + "/worldMap").c_str());
        collisionModelManager = &CollisionModelManagerLocal();
        // Clip world 0 again, now over the hall's collision model.
        gameLocal.RemoveClipWorld(0);
        gameLocal.mapFileName = HALL;
        gameLocal.AddClipWorld(0);
        for (int i = 0; i < PAIRS; i++) {
            const float y = -800.0f + 50.0f * static_cast<float>(i);
            hxAI* watcher = AI(hxVec3(-400.0f, y, 1.0f), (hxStr("watcher_") + hxStr(i)).Text());
            hxAI* target = AI(hxVec3(400.0f, y + 30.0f, 1.0f), (hxStr("target_") + hxStr(i)).Text());
            if (watcher == nullptr || target == nullptr) return;
            watcher->SetEyeHeight(56.0f);
            target->SetEyeHeight(56.0f);
            watchers.push_back(watcher);
            targets.push_back(target);
        }
    }
    ~SightBenchWorld() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        gameLocal.RemoveClipWorld(0);
        CollisionModelManagerLocal().FreeMap(HALL);
        collisionModelManager = savedCollision;
        gameLocal.mapFileName = "";
        TearDown();
    }
    void TestBody() override {}
    bool Ready() const { return watchers.size() == PAIRS && model != nullptr; }

    hxTestDeclManager materials;
    std::unique_ptr<hxMapFile> map;
    hxCollisionModelHandle model = nullptr;
    hxCollisionModelManager* savedCollision = nullptr;
    std::vector<hxAI*> watchers, targets;
};

void CanSee32(benchmark::State& state) {
    SightBenchWorld w;
    if (!w.Ready()) return state.SkipWithError("the hall did not load");
    int seen = 0;
    for (auto _ : state) {
        seen = 0;
        for (int i = 0; i < PAIRS; i++) seen += w.watchers[i]->CanSeeEntity(w.targets[i], false) ? 1 : 0;
        benchmark::DoNotOptimize(seen);
    }
    state.counters["seen"] = seen;
}

void CanSee32_ModelTraces(benchmark::State& state) {
    SightBenchWorld w;
    if (!w.Ready()) return state.SkipWithError("the hall did not load");
    std::vector<std::pair<hxVec3, hxVec3>> lines;
    for (int i = 0; i < PAIRS; i++) lines.emplace_back(w.watchers[i]->EyePoint(), w.targets[i]->EyePoint());
    int seen = 0;
    for (auto _ : state) {
        seen = 0;
        for (const auto& [from, to] : lines) {
            hxTrace trace;
            CollisionModelManagerLocal().Translation(&trace, from, to, nullptr, hxMat3::IDENTITY,
                                                     CONTENTS_OPAQUE | CONTENTS_SIGHTCLIP, w.model, hxVec3(0, 0, 0),
                                                     hxMat3::IDENTITY);
            seen += trace.fraction >= 1.0f ? 1 : 0;
        }
        benchmark::DoNotOptimize(seen);
    }
    state.counters["seen"] = seen;
}

const bool registered = [] {
    benchmark::RegisterBenchmark("BM_ActorCanSee32", CanSee32)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ActorCanSee32_ModelTraces", CanSee32_ModelTraces)->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
