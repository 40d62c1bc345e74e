// A 64 MB background download from a local Python HTTP peer next to the curl command fetching
// the same file; and console printing in MB/s.
#include "framework/console/ConsoleLocal.h"
#include "framework/files/FileSystemLocal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int DOWNLOAD_BYTES = 64 * 1024 * 1024;

// The peer of the download tests, started once and stopped at exit.
struct Peer {
    FILE* pipe = nullptr;
    // Zero stands for no usable peer. The benchmarks test it before they build a URL, and the
    // destructor sends its quit request only when it is nonzero.
    int port = 0;
    Peer() {
        // The script is located from this source file's own path, so bench/DownloadBench.cpp gives
        // bench/../tests/data/download_server.py.
        std::string script = __FILE__;
        script = script.substr(0, script.find_last_of('/')) + "/../tests/data/download_server.py";
        pipe = popen(("python3 " + script).c_str(), "r");
        // The read blocks until the script has printed its port, so the number is known once the
        // constructor returns. Output that ends early or holds no number leaves the port at 0.
        if (pipe == nullptr || std::fscanf(pipe, "%d", &port) != 1) port = 0;
    }
    ~Peer() {
        // The quit request has to come before pclose, which waits for the child to exit.
        if (port != 0) std::system(("curl -s -o /dev/null http://127.0.0.1:" + std::to_string(port) + "/quit").c_str());
        if (pipe != nullptr) pclose(pipe);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/big/" + std::to_string(DOWNLOAD_BYTES); }
};

Peer& ThePeer() {
    // Built on the first call, so a run that selects neither download benchmark starts no Python
    // process.
    static Peer peer;
    return peer;
}

void BM_BackgroundDownload64MB(benchmark::State& state) {
    Peer& peer = ThePeer();
    if (peer.port == 0) {
        state.SkipWithError("no HTTP peer");
        return;
    }
    fileSystemLocal.StartBackgroundDownloadThread();
    for (auto _ : state) {
        // The request lives on this stack frame and is queued by address, so the iteration must
        // not end before completed is set.
        hxBackgroundDownload d;
        d.operation = DLTYPE_URL;
        d.url = peer.Url().c_str();
        fileSystemLocal.QueueBackgroundDownload(&d);
        while (!d.completed) std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (d.status != DL_DONE) state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(DOWNLOAD_BYTES));
}
// This thread mostly sleeps while the transfer runs elsewhere, so the rate has to come from wall
// time.
BENCHMARK(BM_BackgroundDownload64MB)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CurlCommand64MB(benchmark::State& state) {
    Peer& peer = ThePeer();
    if (peer.port == 0) {
        state.SkipWithError("no HTTP peer");
        return;
    }
    // Built outside the loop, but each iteration still pays for starting a shell and curl.
    const std::string command = "curl -s -o /dev/null " + peer.Url();
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(DOWNLOAD_BYTES));
}
BENCHMARK(BM_CurlCommand64MB)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// Console text: typical log lines with words, colours and line ends.
void BM_ConsolePrint(benchmark::State& state) {
    auto console = std::make_unique<hxConsoleLocal>();
    const std::string line = "^3Loaded^0 pk4 /home/server/zvbase/pak000.pk4 with checksum 0x4f2c9e11 (1432 files)\n";
    for (auto _ : state) console->Print(line.c_str());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_ConsolePrint);

// The peer: the same bytes copied into a buffer, the least any text store does.
void BM_ConsoleCopyPeer(benchmark::State& state) {
    const std::string line = "^3Loaded^0 pk4 /home/server/zvbase/pak000.pk4 with checksum 0x4f2c9e11 (1432 files)\n";
    std::string store(1 << 20, ' ');
    size_t at = 0;
    for (auto _ : state) {
        // Wraps before a copy would pass the end. The line is 84 bytes, so 12,483 copies reach
        // offset 1,048,572 of 1,048,576 and the next starts at 0 again.
        if (at + line.size() > store.size()) at = 0;
        std::memcpy(store.data() + at, line.data(), line.size());
        at += line.size();
        benchmark::DoNotOptimize(store.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_ConsoleCopyPeer);

}  // namespace
