// The think walk of one game frame over a map of 4,000 entities of which 100 think, next to the
// same 100 entities' thinks called virtually through a std::vector: what the active list costs
// over a plain array of the thinkers (the aim is at most 1.5 times).
#include "matchmod/game/GameLocal.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int NUM_ENTITIES = 4000;
constexpr int THINK_EVERY = 40;   // 100 of the 4,000

// An entity that moves a little in every think, through the base's think as every entity's does.
class BenchWalker : public hxEntity {
    HX_CLASS_PROTOTYPE(BenchWalker)

public:
    void Spawn() {
        if (spawnArgs.GetBool("thinks")) EnableThinking(TH_THINK);
    }
    void FrameUpdate() override {
        hxEntity::FrameUpdate();
        position += 0.016f * velocity;
        if (position > 1000.0f) position -= 2000.0f;
    }
    float position = 0.0f;
    float velocity = 1.5f;
};

HX_CLASS_DECLARATION(hxEntity, BenchWalker)

class ThinkWorld {
public:
    ThinkWorld() {
        savedCommon = common;
        savedDecls = declManager;
        common = &TestCommon();
        declManager = &decls;
        hxEvent::Init();
        hxClass::Init();
        gameLocal.Clear();
        gameLocal.ResetEntityRegistry();
        gameLocal.AddClipWorld(0);
        gameLocal.gameState = GAMESTATE_ACTIVE;
        gameLocal.newFrame = true;
        gameLocal.isLastFrame = true;
        for (int i = 0; i < NUM_ENTITIES; i++) {
            gameLocal.spawnArgs.Set("thinks", i % THINK_EVERY == 0 ? "1" : "0");
            gameLocal.spawnArgs.Set("size", "16 16 16");
            BenchWalker* walker = new BenchWalker;
            walker->CallSpawn();
            if (i % THINK_EVERY == 0) thinkers.push_back(walker);
        }
        // The spawn's visual updates done, only the thinkers stay in the list.
        Walk();
    }
    ~ThinkWorld() {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        hxEvent::Shutdown();
        gameLocal.RemoveAllClipWorlds();
        gameLocal.Clear();
        hxClass::Shutdown();
        common = savedCommon;
        declManager = savedDecls;
        TestCommon().Clear();
    }
    // The frame's walk of the active list and its sweep.
    static void Walk() {
        for (hxLinkNode<hxEntity>* node = gameLocal.activeEntities.Next(); node != &gameLocal.activeEntities;) {
            hxEntity* entity = node->Owner();
            node = node->Next();
            entity->FrameUpdate();
        }
        gameLocal.SweepInactiveEntities();
    }

    std::vector<hxEntity*> thinkers;

private:
    hxEntityDefDeclManager decls;
    hxCommon* savedCommon;
    hxDeclManager* savedDecls;
};

void BM_EntityFrame4000With100Thinking(benchmark::State& state) {
    ThinkWorld world;
    using Clock = std::chrono::steady_clock;
    double walkSeconds = 0.0;
    double vectorSeconds = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        ThinkWorld::Walk();
        const Clock::time_point walked = Clock::now();
        for (hxEntity* thinker : world.thinkers) thinker->FrameUpdate();
        const Clock::time_point called = Clock::now();
        walkSeconds += std::chrono::duration<double>(walked - start).count();
        vectorSeconds += std::chrono::duration<double>(called - walked).count();
    }
    state.counters["active"] = static_cast<double>(gameLocal.activeEntities.Num());
    // The active list's walk in times of the vector's (the aim is at most 1.5).
    state.counters["list/vector"] = vectorSeconds > 0.0 ? walkSeconds / vectorSeconds : 0.0;
}
BENCHMARK(BM_EntityFrame4000With100Thinking)->Unit(benchmark::kMicrosecond);

}  // namespace
