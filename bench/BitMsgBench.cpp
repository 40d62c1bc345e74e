// Bit-message writes and reads of mixed 1-32-bit fields; bytes/s counts payload bits / 8.
// The memcpy baseline in the same run is the scale.
#include "baselib/msg/BitMsg.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

struct Fields {
    std::vector<int32_t> values;
    std::vector<int32_t> widths;
    int64_t bits = 0;
};

const Fields& MixedFields() {
    static const Fields fields = [] {
        Fields f;
        std::mt19937 rng(17);
        for (int i = 0; i < 4096; i++) {
            const int32_t n = 1 + int32_t(rng() % 32);
            f.widths.push_back(n);
            f.values.push_back(int32_t(uint32_t(rng()) >> (32 - n)));
            f.bits += n;
        }
        return f;
    }();
    return fields;
}

}  // namespace

static void BM_BitMsgWriteMixed(benchmark::State& state) {
    const Fields& f = MixedFields();
    std::vector<uint8_t> buffer(f.bits / 8 + 16);
    hxBitMsg msg;
    msg.Init(buffer.data(), int32_t(buffer.size()));
    for (auto _ : state) {
        msg.BeginWriting();
        for (size_t i = 0; i < f.values.size(); i++) msg.WriteBits(f.values[i], f.widths[i]);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * f.bits / 8);
}
BENCHMARK(BM_BitMsgWriteMixed);

static void BM_BitMsgReadMixed(benchmark::State& state) {
    const Fields& f = MixedFields();
    std::vector<uint8_t> buffer(f.bits / 8 + 16);
    hxBitMsg msg;
    msg.Init(buffer.data(), int32_t(buffer.size()));
    msg.BeginWriting();
    for (size_t i = 0; i < f.values.size(); i++) msg.WriteBits(f.values[i], f.widths[i]);
    for (auto _ : state) {
        msg.BeginReading();
        int32_t sum = 0;
        for (size_t i = 0; i < f.widths.size(); i++) sum += msg.ReadBits(f.widths[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * f.bits / 8);
}
BENCHMARK(BM_BitMsgReadMixed);
