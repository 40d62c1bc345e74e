// Network demo playback: the message records of a 1.4 MB demo played through hxDemo (header
// check, each record's time, size and bytes) next to fread of the same records from the same
// bytes in a temporary file.
#include "framework/async/Demo.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr int RECORDS = 2000;
constexpr int RECORD_BYTES = 700;

// Lowest byte first: 700, which is 0x2BC, becomes BC 02 00 00. The unsigned cast keeps the shift
// well defined for -1, which gives four FF bytes.
std::string Word(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[size_t(i)] = char(uint32_t(v) >> (8 * i));
    return s;
}

const std::string& DemoBytes() {
    static const std::string bytes = [] {
        // The header is four words and a single zero byte, 17 bytes in all, the amount the fread
        // loop skips.
        std::string b = Word(DEMO_IDENT) + Word(DEMO_VERSION) + Word(0x00020056) + Word(0) + std::string(1, '\0');
        for (int i = 0; i < RECORDS; i++) {
            // Times start at 100 and rise by 16, up to 32084, so no record has the time zero that
            // marks the end.
            b += Word(100 + 16 * i) + Word(RECORD_BYTES);
            b += std::string(RECORD_BYTES, char('a' + i % 26));
        }
        return b + Word(0) + Word(-1);
    }();
    return bytes;
}

void BM_NetDemoPlayback(benchmark::State& state) {
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    fs.snapshotReads = false;
    fs.Put("demos/bench.ndmo86", DemoBytes());
    static uint8_t buffer[16384];
    int64_t bytes = 0;
    for (auto _ : state) {
        TestCommon().Clear();
        // A new demo object per pass starts again from the first record.
        hxDemo demo;
        if (!demo.StartPlayback("bench")) {
            state.SkipWithError("the demo did not open");
            break;
        }
        // The time limit passed below is far above the last record's 32084, so no record has to
        // wait for its time.
        int size = 0;
        while (demo.PlayMessage(INT32_MAX - 1, buffer, size, int(sizeof(buffer)), 0)) bytes += size;
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed(bytes);
    fs.Clear();
}
BENCHMARK(BM_NetDemoPlayback);

void BM_FreadDemoRecords(benchmark::State& state) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        state.SkipWithError("no temporary file");
        return;
    }
    std::fwrite(DemoBytes().data(), 1, DemoBytes().size(), file);
    std::fflush(file);
    static uint8_t buffer[16384];
    int64_t bytes = 0;
    for (auto _ : state) {
        std::rewind(file);
        // Must equal the header size built in DemoBytes, or every later time and size would be
        // read from the wrong offset.
        uint8_t header[17];
        if (std::fread(header, 1, sizeof(header), file) != sizeof(header)) break;
        for (;;) {
            int32_t time = 0, size = 0;
            // The closing zero ends the pass before the -1 behind it is read as a size.
            if (std::fread(&time, 4, 1, file) != 1 || time == 0) break;
            // The size is checked before it is used, so the read below can't run past the
            // 16,384-byte buffer.
            if (std::fread(&size, 4, 1, file) != 1 || size < 0 || size > int32_t(sizeof(buffer))) break;
            if (std::fread(buffer, 1, size_t(size), file) != size_t(size)) break;
            bytes += size;
        }
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed(bytes);
    std::fclose(file);
}
BENCHMARK(BM_FreadDemoRecords);

}  // namespace
