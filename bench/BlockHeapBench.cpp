// The block heap against malloc and free on one mixed-size pattern: a window of live blocks
// of 16 to 2048 bytes, each step freeing the oldest and allocating a new one.
#include "baselib/heap/BlockHeap.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kWindow = 256;
constexpr int kPattern = 4096;

std::vector<int> MixedSizes() {
    std::vector<int> sizes(kPattern);
    uint32_t state = 2463534242u;
    for (int& size : sizes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Mostly small event-sized blocks, now and then a large one.
        size = (state % 16 == 0) ? 512 + static_cast<int>(state % 1537)
                                 : 16 + static_cast<int>(state % 241);
    }
    return sizes;
}

void BM_BlockHeapMixed(benchmark::State& state) {
    const std::vector<int> sizes = MixedSizes();
    hxBlockHeap<uint8_t, 16384, 256> heap;
    heap.Init();
    std::vector<uint8_t*> window(kWindow, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        uint8_t*& slot = window[i % kWindow];
        heap.Free(slot);
        slot = heap.Alloc(sizes[i % kPattern]);
        slot[0] = 1;
        benchmark::DoNotOptimize(slot);
        i++;
    }
    for (uint8_t* p : window) heap.Free(p);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlockHeapMixed);

void BM_MallocMixed(benchmark::State& state) {
    const std::vector<int> sizes = MixedSizes();
    std::vector<uint8_t*> window(kWindow, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        uint8_t*& slot = window[i % kWindow];
        std::free(slot);
        slot = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(sizes[i % kPattern])));
        slot[0] = 1;
        benchmark::DoNotOptimize(slot);
        i++;
    }
    for (uint8_t* p : window) std::free(p);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MallocMixed);

}  // namespace
