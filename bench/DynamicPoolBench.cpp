// The dynamic pool's alloc/free mix beside malloc and free on the same pattern: a window of live
// arrays of 16 to 4096 floats in random order of freeing, as triangle surfaces come and go (aim
// at least 1x, that is no slower). Both run in one loop so their ratio holds on a busy machine.
#include "baselib/containers/DynamicPool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWindow = 512;
constexpr int kSteps = 8192;

struct Step {
    int slot;    // the live array freed before this step's allocation
    int count;   // floats in the new one
};

std::vector<Step> Pattern() {
    std::vector<Step> steps(kSteps);
    uint32_t state = 88172645u;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (Step& s : steps) {
        s.slot = static_cast<int>(next() % kWindow);
        const uint32_t r = next();
        s.count = (r % 8 == 0) ? 1024 + static_cast<int>(r % 3073) : 16 + static_cast<int>(r % 497);
    }
    return steps;
}

void BM_DynamicPoolBesideMalloc(benchmark::State& state) {
    const std::vector<Step> steps = Pattern();
    static hxDynamicPool<float, 1 << 20, 1024> pool;
    pool.Init();
    std::vector<float*> ours(kWindow, nullptr), theirs(kWindow, nullptr);
    double oursTime = 0.0, theirsTime = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const Step& s : steps) {
            pool.Free(ours[static_cast<size_t>(s.slot)]);
            ours[static_cast<size_t>(s.slot)] = pool.Alloc(s.count);
            ours[static_cast<size_t>(s.slot)][0] = 1.0f;
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (const Step& s : steps) {
            std::free(theirs[static_cast<size_t>(s.slot)]);
            theirs[static_cast<size_t>(s.slot)] = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(s.count)));
            theirs[static_cast<size_t>(s.slot)][0] = 1.0f;
        }
        const auto t2 = std::chrono::steady_clock::now();
        oursTime += std::chrono::duration<double>(t1 - t0).count();
        theirsTime += std::chrono::duration<double>(t2 - t1).count();
        benchmark::DoNotOptimize(ours.data());
        benchmark::DoNotOptimize(theirs.data());
    }
    for (float*& p : ours) {
        pool.Free(p);
        p = nullptr;
    }
    for (float*& p : theirs) {
        std::free(p);
        p = nullptr;
    }
    // Above 1: the pool is faster.
    state.counters["speedup"] = theirsTime / oursTime;
    state.counters["ns_per_step"] = 1e9 * oursTime / (static_cast<double>(state.iterations()) * kSteps);
}
BENCHMARK(BM_DynamicPoolBesideMalloc)->Unit(benchmark::kMillisecond);

}  // namespace
