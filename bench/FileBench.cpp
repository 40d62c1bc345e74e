// Memory files: typed little-endian writes and reads, and float text, each next to a peer in the
// same run: appends to a std::vector, memcpy reads, and snprintf into a buffer.
#include "framework/files/File.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// At four bytes each, this makes 65,536 bytes a round, the amount given to SetBytesProcessed in
// the integer benchmarks.
constexpr int kValues = 16384;

}  // namespace

static void BM_FileMemoryWriteInts(benchmark::State& state) {
    for (auto _ : state) {
        // Made anew in each round, so the buffer's growth from empty and its release are part of
        // the figure.
        hxFile_Memory file;
        for (int i = 0; i < kValues; i++) file.WriteInt(i);
        benchmark::DoNotOptimize(file.GetDataPtr());
    }
    state.SetBytesProcessed(state.iterations() * kValues * 4);
}
BENCHMARK(BM_FileMemoryWriteInts);

static void BM_VectorAppendInts(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<char> out;
        for (int i = 0; i < kValues; i++) {
            int32_t v = i;
            const char* p = reinterpret_cast<const char*>(&v);
            // Appends the int's bytes in the machine's own order, which matches the file's
            // little-endian form only on a little-endian machine.
            out.insert(out.end(), p, p + 4);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kValues * 4);
}
BENCHMARK(BM_VectorAppendInts);

// The same writes into a file (and a vector) that keep their buffer from the last round: the
// typed path alone, without the growth steps and the allocator behind them.
static void BM_FileMemoryWriteIntsReused(benchmark::State& state) {
    hxFile_Memory file;
    for (auto _ : state) {
        file.Clear(false);
        for (int i = 0; i < kValues; i++) file.WriteInt(i);
        benchmark::DoNotOptimize(file.GetDataPtr());
    }
    state.SetBytesProcessed(state.iterations() * kValues * 4);
}
BENCHMARK(BM_FileMemoryWriteIntsReused);

static void BM_VectorAppendIntsReused(benchmark::State& state) {
    std::vector<char> out;
    for (auto _ : state) {
        // Clearing a vector keeps its capacity, so only the first round grows it.
        out.clear();
        for (int i = 0; i < kValues; i++) {
            int32_t v = i;
            const char* p = reinterpret_cast<const char*>(&v);
            out.insert(out.end(), p, p + 4);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kValues * 4);
}
BENCHMARK(BM_VectorAppendIntsReused);

static void BM_FileMemoryReadInts(benchmark::State& state) {
    hxFile_Memory source;
    for (int i = 0; i < kValues; i++) source.WriteInt(i);
    for (auto _ : state) {
        // A new reader in each round starts at the first byte again. The source is filled once,
        // outside the timing, and outlives every reader made over it.
        hxFile_Memory file;
        file.SetData(source.GetDataPtr(), source.Length());
        int64_t sum = 0;
        int32_t v = 0;
        for (int i = 0; i < kValues; i++) {
            file.ReadInt(v);
            // Summing uses each value read, and handing the sum to DoNotOptimize keeps the
            // compiler from dropping the loop.
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kValues * 4);
}
BENCHMARK(BM_FileMemoryReadInts);

static void BM_MemcpyReadInts(benchmark::State& state) {
    std::vector<char> source(kValues * 4);
    for (int i = 0; i < kValues; i++) std::memcpy(source.data() + 4 * i, &i, 4);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < kValues; i++) {
            int32_t v;
            // Copying into a local avoids the alignment and aliasing rules that a cast of the char
            // pointer would have to meet; compilers usually turn it into a plain load.
            std::memcpy(&v, source.data() + 4 * i, 4);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kValues * 4);
}
BENCHMARK(BM_MemcpyReadInts);

static void BM_FileMemoryWriteFloatString(benchmark::State& state) {
    for (auto _ : state) {
        hxFile_Memory file;
        // The minus applies to the int before the multiplication, so the first line holds a plain
        // 0 and not a negative zero. The peer below must use the same three expressions to format
        // the same numbers.
        for (int i = 0; i < 1024; i++) file.WriteFloatString("( %f %f %f )\n", i * 0.5, i * 0.25, -i * 1.0);
        benchmark::DoNotOptimize(file.GetDataPtr());
    }
    // An item is one line of three floats, here and in the peer.
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_FileMemoryWriteFloatString);

static void BM_SnprintfFloatLine(benchmark::State& state) {
    char line[256];
    for (auto _ : state) {
        std::vector<char> out;
        for (int i = 0; i < 1024; i++) {
            int n = std::snprintf(line, sizeof(line), "( %g %g %g )\n", i * 0.5, i * 0.25, -i * 1.0);
            // The count n leaves out the terminating zero, so none gets into the output. For i = 3
            // the line is "( 1.5 0.75 -3 )" and a newline. The longest lines are far shorter than
            // the 256-byte buffer, so n never passes its end.
            out.insert(out.end(), line, line + n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_SnprintfFloatLine);
