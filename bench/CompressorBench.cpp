// The demo compressors (LZW, LZSS, Huffman) and the network zero-run coder against zlib's
// deflate and inflate on the same data; each reports its compressed size.
#include "framework/Compressor.h"
#include "framework/files/File.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// A demo-like stream: short text commands between records of slowly changing numbers.
const std::vector<uint8_t>& DemoData() {
    // The static is filled on the first call and then shared. With the seed fixed at 17 the same
    // bytes come out in every run, so packed sizes can be compared between runs.
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d;
        std::mt19937 rng(17);
        int32_t state[12] = {};
        static const char* const lines[] = {"snd weapons/shotgun_fire\n", "entity 42 origin\n", "gui hud health\n",
                                            "model player_head\n"};
        // The length is tested between passes, and a pass adds 48 bytes of numbers and at most 25
        // of text, so the stream can end up to 72 bytes past 1 MiB.
        while (d.size() < (1u << 20)) {
            for (int32_t& s : state) {
                // The cast comes before the subtraction so that the step is signed: a remainder of
                // 0 gives -4 and 8 gives 4, where unsigned arithmetic would wrap.
                s += int32_t(rng() % 9) - 4;
                const uint8_t* p = reinterpret_cast<const uint8_t*>(&s);
                d.insert(d.end(), p, p + 4);
            }
            if (rng() % 4 == 0) {
                const char* line = lines[rng() % 4];
                // strlen leaves out the terminating zero, so the text goes in without it.
                d.insert(d.end(), line, line + std::strlen(line));
            }
        }
        return d;
    }();
    return data;
}

// Network payloads: mostly zero bytes of a delta-coded snapshot.
const std::vector<uint8_t>& Payload() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(1400);
        std::mt19937 rng(3);
        // About one byte in nine is drawn at random, roughly 155 of the 1400, and a drawn byte can
        // itself be zero.
        for (auto& x : d) x = rng() % 9 == 0 ? uint8_t(rng()) : 0;
        return d;
    }();
    return data;
}

// The caller owns the result; the callers here hold it in a unique_ptr. Every kind outside 0 to 2
// gets the zero-run coder.
hxCompressor* Alloc(int kind) {
    switch (kind) {
        case 0: return hxCompressor::AllocLZW();
        case 1: return hxCompressor::AllocLZSS();
        case 2: return hxCompressor::AllocHuffman();
        default: return hxCompressor::AllocRunLength_ZeroBased();
    }
}

// Packing and unpacking both take the word length from here, so the two sides of a round trip
// agree on it.
int WordLength(int kind) { return kind == 3 ? 3 : 8; }

const std::vector<uint8_t>& Input(int kind) { return kind == 3 ? Payload() : DemoData(); }

// Runs one untimed compression for the decompression benchmark. The bytes are copied out because
// the memory file is destroyed on return.
std::vector<uint8_t> Pack(int kind) {
    const auto& in = Input(kind);
    hxFile_Memory file;
    std::unique_ptr<hxCompressor> c(Alloc(kind));
    c->Init(&file, true, WordLength(kind));
    c->Write(in.data(), int(in.size()));
    c->FinishCompress();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
    return std::vector<uint8_t>(p, p + file.Length());
}

// Both directions count unpacked bytes, so their speeds compare directly. A 1400-byte input packed
// to 350 shows as 25 in packed%; the input must not be empty.
void Report(benchmark::State& state, size_t in, size_t out) {
    state.SetBytesProcessed(state.iterations() * int64_t(in));
    state.counters["packed%"] = double(out) * 100.0 / double(in);
}

}  // namespace

// Argument: 0 LZW, 1 LZSS, 2 Huffman (demo stream, 8-bit words), 3 zero-run (payload, 3-bit words).
static void BM_Compressor_Compress(benchmark::State& state) {
    const int kind = int(state.range(0));
    const auto& in = Input(kind);
    // One compressor serves all iterations. Init points it at a fresh file each time, so output
    // doesn't pile up from one pass to the next.
    std::unique_ptr<hxCompressor> c(Alloc(kind));
    size_t out = 0;
    for (auto _ : state) {
        hxFile_Memory file;
        c->Init(&file, true, WordLength(kind));
        c->Write(in.data(), int(in.size()));
        c->FinishCompress();
        out = size_t(file.Length());
    }
    Report(state, in.size(), out);
}
BENCHMARK(BM_Compressor_Compress)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

static void BM_Compressor_Decompress(benchmark::State& state) {
    const int kind = int(state.range(0));
    const auto& in = Input(kind);
    // Packed before the loop, so compression time stays out of the result.
    const std::vector<uint8_t> packed = Pack(kind);
    std::vector<uint8_t> out(in.size());
    std::unique_ptr<hxCompressor> c(Alloc(kind));
    for (auto _ : state) {
        hxFile_Memory file;
        file.SetData(reinterpret_cast<const char*>(packed.data()), int(packed.size()));
        c->Init(&file, false, WordLength(kind));
        c->Read(out.data(), int(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    // Compared after timing ends. Each pass overwrites the buffer, so this checks the last pass.
    if (out != in) state.SkipWithError("round trip differs");
    Report(state, in.size(), packed.size());
}
BENCHMARK(BM_Compressor_Decompress)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Argument: zlib level 1 or 6 on the demo stream; 16 is level 6 on the network payload.
static void BM_Compressor_ZlibDeflate(benchmark::State& state) {
    const int level = int(state.range(0));
    // The argument carries two choices: 16 is at least 10 and picks the payload, and 16 % 10
    // leaves level 6.
    const auto& in = level >= 10 ? Payload() : DemoData();
    std::vector<uint8_t> out(compressBound(uLong(in.size())));
    uLongf size = 0;
    for (auto _ : state) {
        // compress2 reads this as the buffer's capacity and overwrites it with the packed length,
        // so it is set again before each call.
        size = uLongf(out.size());
        compress2(out.data(), &size, in.data(), uLong(in.size()), level % 10);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, in.size(), size);
}
BENCHMARK(BM_Compressor_ZlibDeflate)->Arg(1)->Arg(6)->Arg(16)->Unit(benchmark::kMillisecond);

static void BM_Compressor_ZlibInflate(benchmark::State& state) {
    const int level = int(state.range(0));
    const auto& in = level >= 10 ? Payload() : DemoData();
    // compressBound gives the worst-case size, so data that doesn't shrink still fits.
    std::vector<uint8_t> packed(compressBound(uLong(in.size())));
    uLongf packedSize = uLongf(packed.size());
    compress2(packed.data(), &packedSize, in.data(), uLong(in.size()), level % 10);
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        uLongf size = uLongf(out.size());
        uncompress(out.data(), &size, packed.data(), packedSize);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != in) state.SkipWithError("round trip differs");
    Report(state, in.size(), packedSize);
}
BENCHMARK(BM_Compressor_ZlibInflate)->Arg(1)->Arg(6)->Arg(16)->Unit(benchmark::kMillisecond);
