// Reading pak entries through the zip reader, next to zlib's raw inflate of the same data from
// memory and a plain stdio read of the same file.
#include "framework/files/Unzip.h"
#include "tests/support/ZipMaker.h"

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kEntrySize = 4 << 20;

// Text-like bytes: words drawn at random, so deflate gets about 3:1.
std::vector<uint8_t> Payload() {
    static const char* words[] = {"models/", "textures/", "base/", "wall", "floor", "_d.tga", " ", "\n",
                                  "{", "}", "blend", "map", "diffuse", "0.5", "1"};
    std::mt19937 rng(11);
    std::vector<uint8_t> v;
    while (v.size() < kEntrySize) {
        const char* w = words[rng() % (sizeof(words) / sizeof(words[0]))];
        while (*w != '\0' && v.size() < kEntrySize) v.push_back(uint8_t(*w++));
    }
    return v;
}

struct Fixture {
    std::vector<uint8_t> data = Payload();
    std::vector<uint8_t> packed = hxRawDeflate(data);
    std::string path = "/tmp/orvan_unzip_bench_" + std::to_string(getpid()) + ".pk4";
    uint32_t positions[2] = {};

    Fixture() {
        std::vector<hxZipMakerEntry> e(2);
        e[0].name = "deflated";
        e[0].data = data;
        e[1].name = "stored";
        e[1].data = data;
        e[1].method = 0;
        hxWriteBytes(path, hxMakeZip(e).bytes);
        hxZipArchive* zip = hxZipOpen(path.c_str());
        hxZipGoToFirstEntry(zip);
        positions[0] = hxZipGetCurrentDirectoryPosition(zip);
        hxZipGoToNextEntry(zip);
        positions[1] = hxZipGetCurrentDirectoryPosition(zip);
        hxZipClose(zip);
    }
    ~Fixture() { std::remove(path.c_str()); }
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

// Reopens the pak on the entry and reads it in pieces of the given size, as a pak file does.
void ReadEntry(benchmark::State& state, int entry) {
    Fixture& f = Data();
    hxZipArchive* pak = hxZipOpen(f.path.c_str());
    std::vector<uint8_t> buffer(size_t(state.range(0)));
    for (auto _ : state) {
        hxZipArchive* file = hxZipReopen(f.path.c_str(), pak);
        hxZipSetCurrentDirectoryPosition(file, f.positions[entry]);
        hxZipOpenCurrentEntry(file);
        size_t total = 0;
        int got;
        while ((got = hxZipReadCurrentEntry(file, buffer.data(), int(buffer.size()))) > 0) total += size_t(got);
        if (hxZipCloseCurrentEntry(file) != ZIP_OK || total != f.data.size()) state.SkipWithError("bad entry");
        hxZipClose(file);
    }
    hxZipClose(pak);
    state.SetBytesProcessed(state.iterations() * int64_t(f.data.size()));
}

}  // namespace

static void BM_Unzip_ReadDeflated(benchmark::State& state) { ReadEntry(state, 0); }
BENCHMARK(BM_Unzip_ReadDeflated)->Arg(16384)->Arg(1 << 20);

// The peer: zlib inflating the same raw deflate data from memory, with its CRC-32.
static void BM_Zlib_InflateRawFromMemory(benchmark::State& state) {
    Fixture& f = Data();
    std::vector<uint8_t> out(size_t(state.range(0)));
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, -MAX_WBITS);
        z.next_in = f.packed.data();
        z.avail_in = uInt(f.packed.size());
        uLong crc = 0;
        int status = Z_OK;
        while (status == Z_OK) {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            status = inflate(&z, Z_SYNC_FLUSH);
            crc = crc32(crc, out.data(), uInt(out.size() - z.avail_out));
        }
        benchmark::DoNotOptimize(crc);
        inflateEnd(&z);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(f.data.size()));
}
BENCHMARK(BM_Zlib_InflateRawFromMemory)->Arg(16384)->Arg(1 << 20);

static void BM_Unzip_ReadStored(benchmark::State& state) { ReadEntry(state, 1); }
BENCHMARK(BM_Unzip_ReadStored)->Arg(16384)->Arg(1 << 20);

// The peer: stdio reading the same bytes from the same file, with zlib's CRC-32.
static void BM_Stdio_ReadWithCrc(benchmark::State& state) {
    Fixture& f = Data();
    std::vector<uint8_t> out(size_t(state.range(0)));
    for (auto _ : state) {
        FILE* file = std::fopen(f.path.c_str(), "rb");
        uLong crc = 0;
        size_t left = f.data.size();
        while (left > 0) {
            const size_t got = std::fread(out.data(), 1, std::min(left, out.size()), file);
            if (got == 0) break;
            crc = crc32(crc, out.data(), uInt(got));
            left -= got;
        }
        benchmark::DoNotOptimize(crc);
        std::fclose(file);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(f.data.size()));
}
BENCHMARK(BM_Stdio_ReadWithCrc)->Arg(16384)->Arg(1 << 20);
