// Opening a pak of 20,000 entries and finding entries by name, next to libzip's zip_open and
// zip_name_locate on the same file.
#include "framework/files/FileSystemLocal.h"
#include "tests/support/ZipMaker.h"

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Times opening an archive and looking up names in it, each done once by the engine's pak code and
// once by libzip. All the benchmarks share one fixture file, built on first use before a timed
// loop starts and unlinked when the program exits. The open pair pays for opening and releasing in
// each iteration, while the lookup pair opens once before its loop. A wrong entry or hit count
// marks the run as an error.
constexpr int kEntries = 20000;
constexpr int kLookups = 100000;

struct PakFixture {
    // The process id keeps two runs at once from overwriting or unlinking each other's file.
    std::string path = "/tmp/orvan_pak_bench_" + std::to_string(getpid()) + ".pk4";
    std::vector<std::string> names;

    PakFixture() {
        std::vector<hxZipMakerEntry> entries(kEntries);
        char name[96];
        for (int i = 0; i < kEntries; i++) {
            // Entry 38 becomes textures/set01/wall_00038_d.tga; the index makes each name unique.
            std::snprintf(name, sizeof(name), "textures/set%02d/wall_%05d_d.tga", i % 37, i);
            entries[i].name = name;
            entries[i].data.assign(16, static_cast<uint8_t>(i));
            entries[i].method = 0;
            names.push_back(name);
        }
        hxWriteBytes(path, hxMakeZip(entries).bytes);
    }
    ~PakFixture() { unlink(path.c_str()); }
};

PakFixture& Fixture() {
    static PakFixture fixture;
    return fixture;
}

void BM_PakOpen_Orvan(benchmark::State& state) {
    PakFixture& f = Fixture();
    for (auto _ : state) {
        hxPak* pak = fileSystemLocal.OpenPak(f.path.c_str());
        if (pak == nullptr || pak->entryCount != kEntries) state.SkipWithError("pak did not open");
        benchmark::DoNotOptimize(pak);
        // Deleting inside the loop counts the teardown too, as zip_discard does for libzip.
        delete pak;
    }
}
BENCHMARK(BM_PakOpen_Orvan)->Unit(benchmark::kMillisecond);

void BM_PakOpen_Libzip(benchmark::State& state) {
    PakFixture& f = Fixture();
    for (auto _ : state) {
        int error = 0;
        zip_t* archive = zip_open(f.path.c_str(), ZIP_RDONLY, &error);
        if (archive == nullptr || zip_get_num_entries(archive, 0) != kEntries) state.SkipWithError("zip_open failed");
        benchmark::DoNotOptimize(archive);
        zip_discard(archive);
    }
}
BENCHMARK(BM_PakOpen_Libzip)->Unit(benchmark::kMillisecond);

// Names looked up in a stride that visits every entry, the way a level load asks for files.
void BM_PakLookup_Orvan(benchmark::State& state) {
    PakFixture& f = Fixture();
    hxPak* pak = fileSystemLocal.OpenPak(f.path.c_str());
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < kLookups; i++) {
            // 7919 shares no factor with 20,000, so 100,000 lookups make five full passes; i = 3
            // gives 23,757 % 20,000 = 3757. The largest product, about 792 million, still fits an
            // int.
            const char* name = f.names[(i * 7919) % kEntries].c_str();
            found += pak->Find(name) != nullptr;
        }
        if (found != kLookups) state.SkipWithError("lookup failed");
        benchmark::DoNotOptimize(found);
    }
    delete pak;
}
BENCHMARK(BM_PakLookup_Orvan)->Unit(benchmark::kMillisecond);

void BM_PakLookup_Libzip(benchmark::State& state) {
    PakFixture& f = Fixture();
    int error = 0;
    zip_t* archive = zip_open(f.path.c_str(), ZIP_RDONLY, &error);
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < kLookups; i++) {
            // The result is an index and 0 is a valid one, so a hit is >= 0; a missing name gives
            // -1.
            found += zip_name_locate(archive, f.names[(i * 7919) % kEntries].c_str(), 0) >= 0;
        }
        if (found != kLookups) state.SkipWithError("lookup failed");
        benchmark::DoNotOptimize(found);
    }
    zip_discard(archive);
}
BENCHMARK(BM_PakLookup_Libzip)->Unit(benchmark::kMillisecond);

}  // namespace
