// Half-float packing of vertex data: ten million floats through the vertex component converter
// next to the processor's own conversion (F16C's _mm_cvtps_ph, round to nearest even).
#include "renderer/model/VertexLayout.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int32_t kValues = 10000000;

const std::vector<float>& Values() {
    static const std::vector<float> values = [] {
        std::vector<float> v(kValues);
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> range(-1000.0f, 1000.0f);
        for (float& x : v) x = range(rng);
        return v;
    }();
    return values;
}

__attribute__((target("f16c"))) void PackF16C(const float* in, uint16_t* out, int32_t count) {
    for (int32_t i = 0; i + 8 <= count; i += 8) {
        const __m128i halves = _mm256_cvtps_ph(_mm256_loadu_ps(in + i), _MM_FROUND_TO_NEAREST_INT);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), halves);
    }
}

}  // namespace

static void BM_Float16Pack_Convert(benchmark::State& state) {
    const std::vector<float>& in = Values();
    std::vector<uint32_t> out(kValues / 2);
    // Pairs of values, one word per element: the layout of a two-value Float16 component.
    for (auto _ : state) {
        wzConvertVertexComponent(out.data(), 4, wzComponentType::Float16, 2, in.data(), 8, wzComponentType::Float, 2,
                                 kValues / 2, nullptr, nullptr, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Float16Pack_Convert)->Unit(benchmark::kMillisecond);

static void BM_Float16Pack_F16C(benchmark::State& state) {
    if (!__builtin_cpu_supports("f16c")) {
        state.SkipWithError("the processor has no F16C");
        return;
    }
    const std::vector<float>& in = Values();
    std::vector<uint16_t> out(kValues);
    for (auto _ : state) {
        PackF16C(in.data(), out.data(), kValues);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Float16Pack_F16C)->Unit(benchmark::kMillisecond);
