// Move prediction beside its own cost floor: a one-second walk predicted in 100 ms frames across a
// floor and into a wall it slides along and tries to step over, beside box traces of the walker's
// clip model, each one frame's move along the walk, until the clip world has traced as many
// models as the prediction had it trace (aim: within 1.3 times). Both sides run batch by batch in
// one loop, so that the ratio holds while the machine's load changes.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/physics/Clip.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int BATCH = 64;
constexpr int PREDICT_MS = 1000;
constexpr int FRAME_MS = 100;
const hxBounds WALKER_BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

class PredictWorld : public EntityFixture {
public:
    PredictWorld() {
        SetUp();
        gameLocal.frameMsec = 16;
        walker = Spawn<hxAI>({{"origin", "0 0 1"}});
        walker->physics->AssignClipBox(WALKER_BOX, 1.0f);
        walker->physics->PlaceOrigin(hxVec3(0, 0, 1));
        Block(hxVec3(0, 0, 0), hxBounds(hxVec3(-1000, -1000, -16), hxVec3(1000, 1000, 0)));
        // A wall too high to step over, a little across the walk.
        Block(hxVec3(200, 0, 0), hxBounds(hxVec3(0, -500, 0), hxVec3(16, 500, 128)));
    }
    ~PredictWorld() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        TearDown();
    }
    void TestBody() override {}
    void Block(const hxVec3& origin, const hxBounds& bounds) {
        hxStaticEntity* block = Thing({});
        block->physics->AssignClipBox(bounds, 1.0f);
        block->physics->AssignContents(CONTENTS_SOLID);
        block->physics->PlaceOrigin(origin);
    }
    bool Predict(hxMovePrediction& out) const {
        return hxAI::PredictMovePath(walker, nullptr, hxVec3(0, 0, 1), VELOCITY, PREDICT_MS, FRAME_MS, 0, out);
    }
    // The model traces the prediction has the clip world make.
    int TracesOfOnePrediction() const {
        hxClip* clip = gameLocal.GetEntityClipWorld(walker);
        const int before = clip->translationCount;
        hxMovePrediction p;
        Predict(p);
        return clip->translationCount - before;
    }
    // Box traces of one frame's move each along the walk short of the wall, until the clip world
    // has traced as many models as the prediction made it trace.
    void PeerTraces(int modelTraces) const {
        const hxClipModel* model = walker->physics->ClipModelAt(0);
        hxClip* clip = gameLocal.GetEntityClipWorld(walker);
        const int before = clip->translationCount;
        const hxVec3 step = VELOCITY * (FRAME_MS * 0.001f);
        for (int i = 0; clip->translationCount - before < modelTraces; i++) {
            const hxVec3 from(step.x * static_cast<float>(i % 6), step.y * static_cast<float>(i % 6), 1.0f);
            hxTrace trace{};
            gameLocal.Translation(walker, trace, from, from + step, model, hxMat3::IDENTITY, 0x111, walker);
            benchmark::DoNotOptimize(trace.fraction);
        }
    }
    static inline const hxVec3 VELOCITY{300.0f, 60.0f, 0.0f};
    hxAI* walker = nullptr;
};

void BM_PredictMovePath_BesideBoxTraces(benchmark::State& state) {
    PredictWorld world;
    const int traces = world.TracesOfOnePrediction();
    if (traces <= 0) {
        state.SkipWithError("the prediction made no traces");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double predictSeconds = 0.0;
    double peerSeconds = 0.0;
    hxMovePrediction p;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < BATCH; i++) {
            world.Predict(p);
            benchmark::DoNotOptimize(p.stopPos);
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < BATCH; i++) world.PeerTraces(traces);
        const auto t2 = Clock::now();
        predictSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double runs = static_cast<double>(state.iterations()) * BATCH;
    state.counters["model_traces"] = traces;
    state.counters["predict_us"] = predictSeconds / runs * 1e6;
    state.counters["box_traces_us"] = peerSeconds / runs * 1e6;
    state.counters["ratio"] = peerSeconds > 0.0 ? predictSeconds / peerSeconds : 0.0;
}
BENCHMARK(BM_PredictMovePath_BesideBoxTraces)->Unit(benchmark::kMicrosecond);

}  // namespace
