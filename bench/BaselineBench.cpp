// A plain memcpy of 64 KiB: the scale against which the other figures read.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

static void BM_MemcpyBaseline(benchmark::State& state) {
    std::vector<char> a(65536), b(65536);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_MemcpyBaseline);
