// A 64 MB pak on disk fetched by the curl program from the built-in download server, whose
// frames run on this thread back to back (argument 0) or start that many microseconds apart, as
// a server's frames keep their rate whatever each one's work, next to
// the same file from Python's http.server. Both figures include starting curl; both servers read
// the file from the page cache.
#include "framework/GameBinding.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/DownloadServer.h"
#include "tests/support/NullGame.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFileSystem.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

constexpr size_t PAK_SIZE = size_t(64) << 20;

// The game object the server sees during the run. It grants each download request, so no game rule
// can turn curl away.
class hxBenchGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    bool AllowHttpDownload(const char*, const char*) override { return true; }
};

const std::string& Pak() {
    // Generated once and shared, so both servers send identical bytes and neither timed loop
    // includes making them.
    static const std::string bytes = [] {
        std::string b(PAK_SIZE, '\0');
        // A fixed seed makes the content the same in each run. The product wraps modulo 2^32 and
        // the top byte is kept, since the low bits of such a generator repeat quickly: seed 7
        // becomes 483484 (byte 0), then 3328985325 (byte 198).
        uint32_t seed = 7;
        for (char& c : b) {
            seed = seed * 69069u + 1u;
            c = char(seed >> 24);
        }
        return b;
    }();
    return bytes;
}

// Tells whether something is listening on the loopback port. It completes a connection and closes
// it without sending a request.
bool Connects(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
    close(fd);
    return ok;
}

int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still zero, which asks the kernel to choose one; getsockname then
    // reads the choice back. Closing the socket lets http.server bind that number.
    bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at));
    socklen_t length = sizeof(at);
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
    close(fd);
    return ntohs(at.sin_port);
}

std::string CurlCommand(int port, const char* path) {
    // The time limit turns a stalled transfer into a nonzero exit status, which the callers report
    // as a failure. The path must begin with a slash, as it directly follows the port.
    return "curl -s --max-time 60 -o /dev/null http://127.0.0.1:" + std::to_string(port) + path;
}

void DownloadServerCurl64MB(benchmark::State& state) {
    static hxBenchGame benchGame;
    const auto frameGap = std::chrono::microseconds(state.range(0));
    hxTestTempFolder folder("httpbench");
    std::filesystem::create_directories(folder.Folder() + "/base/zvbase");
    {
        // The inner scope closes the stream, so the whole file is written out before the server
        // can open it.
        std::ofstream out(folder.Folder() + "/base/zvbase/maps_bench.pk4", std::ios::binary);
        out.write(Pak().data(), std::streamsize(Pak().size()));
    }
    hxRealCVars::Start();
    hxRealCVars::Set("net_ip", "127.0.0.1");
    // The curl command does not rely on this number; it takes its port from the socket the server
    // ended up listening on.
    hxRealCVars::Set("net_httpServerPort", "65535");
    hxRealCVars::Set("net_httpServerGlobalBW", "0");
    hxRealCVars::Set("net_httpServerPlayerBW", "0");
    TestFileSystem().Put("/base/zvbase/maps_bench.pk4", Pak());
    TestFileSystem().snapshotReads = false;
    // The table gives the name and size; the file is opened on disk, as the real file system does.
    TestFileSystem().diskRoot = folder.Folder();
    // The global game pointer is put back after the server's scope has ended, so the server never
    // outlives the object it was started with.
    hxGame* savedGame = game;
    game = &benchGame;
    hxAsyncNetwork::serverActive = true;
    {
        hxDownloadServer server;
        server.Start();
        // There is no return here: a state skipped before its loop runs no iterations, and control
        // goes on to the clean-up that restores the globals.
        if (!server.IsActive()) state.SkipWithError("the download server did not start");
        const std::string command = CurlCommand(server.ListenSocket().address.port, "/zvbase/maps_bench.pk4");
        for (auto _ : state) {
            server.AllowClient(hxNetAddress{HX_ADDRESS_LOOPBACK, {127, 0, 0, 1}, 0});
            std::atomic<bool> done{false};
            int status = -1;
            // std::system blocks until curl exits, while the server advances only through
            // RunFrame, so curl waits on a second thread and the frames run on this one.
            std::thread curl([&] {
                // The status is stored before done is set and read after the join, so a plain int
                // is enough.
                status = std::system(command.c_str());
                done = true;
            });
            while (!done) {
                const auto frameStart = std::chrono::steady_clock::now();
                server.RunFrame();
                // The wait counts from the frame's start, not its end. With a gap of 1000, a frame
                // that took 300 microseconds sleeps about 700 more, and one that took 1200 does
                // not sleep.
                if (frameGap.count() > 0) std::this_thread::sleep_until(frameStart + frameGap);
            }
            curl.join();
            if (status != 0) state.SkipWithError("curl failed");
        }
        server.Close();
    }
    hxAsyncNetwork::serverActive = false;
    game = savedGame;
    TestFileSystem().Clear();
    hxRealCVars::Stop();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PAK_SIZE));
}
BENCHMARK(DownloadServerCurl64MB)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void PythonHttpServerCurl64MB(benchmark::State& state) {
    hxTestTempFolder folder("httpbench");
    folder.Put("maps_bench.pk4", Pak());
    const int port = FreePort();
    const std::string portText = std::to_string(port);
    // The array holds pointers into portText and the folder's path, so both must live until the
    // spawn; the closing nullptr ends the list.
    const char* argv[] = {"python3", "-m", "http.server", portText.c_str(), "--bind", "127.0.0.1",
                          "--directory", folder.Folder().c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // http.server logs requests to its error stream. Both outputs are redirected in the child
    // only, which keeps the log out of the benchmark's report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "python3", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        state.SkipWithError("python3 did not start");
        return;
    }
    posix_spawn_file_actions_destroy(&actions);
    bool up = false;
    // The spawn returns before Python listens, so the port is probed up to 100 times, 50 ms apart,
    // or about 5 seconds in all.
    for (int i = 0; i < 100 && !up; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        up = Connects(port);
    }
    // Execution continues after a failure so that the child is still stopped and reaped below.
    if (!up) state.SkipWithError("http.server did not listen");
    const std::string command = CurlCommand(port, "/maps_bench.pk4");
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    }
    kill(pid, SIGTERM);
    // Collects the child's exit status so that it does not stay behind as a zombie, and keeps the
    // folder in place until the server has gone.
    waitpid(pid, nullptr, 0);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PAK_SIZE));
}
BENCHMARK(PythonHttpServerCurl64MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
