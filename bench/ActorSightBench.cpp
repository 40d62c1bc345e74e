// Actor sight: 32 AI characters each asking whether it sees its own one of 32 targets from
// room A of the arena into room B (the trace through the game's clip world, bodies included),
// beside the same number of point traces of the collision model alone over the same eye-to-eye
// lines (aim: within 1.3 times). Lines through the corridor pass; the others meet the walls.
#include "baselib/map/MapFile.h"
#include "collision/CollisionModelLocal.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/ai/ArenaMoverFixture.h"
#include "tests/support/TestDeclManager.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int PAIRS = 32;
const char* const ARENA = "maps/mp/arena";

// The staged arena beside the staged default map.
std::string ArenaMapText() {
    std::string path = ORVAN_DEFAULT_MAP;
    path = path.substr(0, path.find_last_of('/') + 1) + "arena.map";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SightBenchWorld : public ArenaMoverFixture {
public:
    SightBenchWorld() {
        SetUp();
        const std::string text = ArenaMapText();
        if (text.empty()) return;
        TestFileSystem().Put(std::string(ARENA) + ".map", text);
        map = std::make_unique<hxMapFile>();
        map->Parse(ARENA);
        TestFileSystem().Put(std::string(ARENA) + ".proc", "PROC \"4\" " + std::to_string(map->GetGeometryCRC()) + " nodes { 0 }");
        // A drawn stage makes a material opaque, so it stops sight as well as bodies.
        for (const char* name : {"textures/boxroom/floor", "textures/boxroom/floor_door", "textures/boxroom/floor_ledge",
                                 "textures/boxroom/ceiling", "textures/boxroom/wall"}) {
            materials.Define(name, "{ solid { map _white } }");
        }
        hxDeclManager* savedDecls = declManager;
        declManager = &materials;
        savedCollision = collisionModelManager;
        CollisionModelManagerLocal().Init();
        CollisionModelManagerLocal().LoadMap(map.get(), true);
        declManager = savedDecls;
        model = CollisionModelManagerLocal().FindModel((std::string(ARENA) + "/worldMap").c_str());
        collisionModelManager = &CollisionModelManagerLocal();
        // Clip world 0 again, now over the arena's collision model.
        gameLocal.RemoveClipWorld(0);
        gameLocal.mapFileName = ARENA;
        gameLocal.AddClipWorld(0);
        // Two columns of watchers in room A, two of targets in room B, 30 apart.
        for (int i = 0; i < PAIRS; i++) {
            const float y = -232.0f + 30.0f * static_cast<float>(i / 2);
            const float column = 60.0f * static_cast<float>(i % 2);
            hxAI* watcher = AI(hxVec3(-700.0f + column, y, 1.0f), (hxStr("watcher_") + hxStr(i)).Text());
            hxAI* target = AI(hxVec3(360.0f + column, -y, 1.0f), (hxStr("target_") + hxStr(i)).Text());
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
        CollisionModelManagerLocal().FreeMap(ARENA);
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
    if (!w.Ready()) return state.SkipWithError("the arena did not load");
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
    if (!w.Ready()) return state.SkipWithError("the arena did not load");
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
