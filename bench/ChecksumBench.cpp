// CRC-32, MD4 and MD5 over 64 KiB blocks, each next to zlib's or nettle's.
#include "baselib/Checksum.h"

#include <benchmark/benchmark.h>
#include <nettle/md4.h>
#include <nettle/md5.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

// The block is filled once, on first use, and shared by all the benchmarks here. The generator has
// a fixed seed and its output is set by the standard, so every run hashes the same bytes.
const std::vector<uint8_t>& Block() {
    static const std::vector<uint8_t> block = [] {
        std::vector<uint8_t> b(65536);
        std::mt19937 rng(5);
        // Keeps the low 8 bits of each 32-bit draw.
        for (auto& x : b) x = uint8_t(rng());
        return b;
    }();
    return block;
}

// To be called after the timed loop, when the iteration count is final; each iteration is counted
// as one pass over the 65536 bytes.
void Bytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Block().size()));
}

}  // namespace

static void BM_Crc32Update(benchmark::State& state) {
    const auto& b = Block();
    for (auto _ : state) {
        uint32_t crc;
        // Restarted in each iteration, so that every pass does the same work from the same state.
        Crc32Init(crc);
        Crc32Update(crc, b.data(), uint32_t(b.size()));
        benchmark::DoNotOptimize(crc);
    }
    Bytes(state);
}
BENCHMARK(BM_Crc32Update);

static void BM_Crc32Update_ByteStep(benchmark::State& state) {
    const auto& b = Block();
    for (auto _ : state) {
        uint32_t crc;
        Crc32Init(crc);
        // One call per byte, 65536 a pass, against the single call over the whole block above.
        for (uint8_t x : b) Crc32UpdateByte(crc, x);
        benchmark::DoNotOptimize(crc);
    }
    Bytes(state);
}
BENCHMARK(BM_Crc32Update_ByteStep);

static void BM_Crc32_Zlib(benchmark::State& state) {
    const auto& b = Block();
    for (auto _ : state) {
        // Zero is the starting value zlib expects for a new checksum.
        uLong crc = crc32(0, b.data(), uInt(b.size()));
        benchmark::DoNotOptimize(crc);
    }
    Bytes(state);
}
BENCHMARK(BM_Crc32_Zlib);

static void BM_BlockChecksumMD4(benchmark::State& state) {
    const auto& b = Block();
    // Handing the result to DoNotOptimize keeps the compiler from dropping a hash nobody reads.
    for (auto _ : state) benchmark::DoNotOptimize(BlockChecksumMD4(b.data(), uint32_t(b.size())));
    Bytes(state);
}
BENCHMARK(BM_BlockChecksumMD4);

static void BM_MD4_Nettle(benchmark::State& state) {
    const auto& b = Block();
    for (auto _ : state) {
        md4_ctx c;
        uint8_t d[16];
        md4_init(&c);
        md4_update(&c, b.size(), b.data());
        // 16 bytes is the full MD4 digest, so the final padding step is timed as well.
        md4_digest(&c, 16, d);
        benchmark::DoNotOptimize(d);
    }
    Bytes(state);
}
BENCHMARK(BM_MD4_Nettle);

static void BM_BlockChecksumMD5(benchmark::State& state) {
    const auto& b = Block();
    for (auto _ : state) benchmark::DoNotOptimize(BlockChecksumMD5(b.data(), uint32_t(b.size())));
    Bytes(state);
}
BENCHMARK(BM_BlockChecksumMD5);

static void BM_MD5_Nettle(benchmark::State& state) {
    const auto& b = Block();
    for (auto _ : state) {
        md5_ctx c;
        uint8_t d[16];
        md5_init(&c);
        md5_update(&c, b.size(), b.data());
        // As with MD4, the whole 16-byte digest is taken.
        md5_digest(&c, 16, d);
        benchmark::DoNotOptimize(d);
    }
    Bytes(state);
}
BENCHMARK(BM_MD5_Nettle);
