// One relay frame with 16 viewers in the game (their answers read, the relayed game frames of
// 80 ms and a snapshot for every viewer through its channel), next to one server frame with 16
// clients in the game doing the same.
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncRelay.h"
#include "framework/async/AsyncServer.h"
#include "tests/framework/async/AsyncTestClient.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int PEERS = 16;

int benchNow = 1000;
int BenchClock() { return benchNow; }

// Reads what came through the peer's channel and answers, as a connected peer does: its
// acknowledgements keep the reliable queues short on both sides.
// One packet a frame comes to each peer: a second look would wait.
void Answer(TestClient& peer) {
    peer.Poll();
    peer.SendEmpty();
}

// A server on 127.0.0.1 with its relay, under the bench clock, for the length of one benchmark.
class hxRelayBenchSetup {
public:
    hxRelayBenchSetup() {
        hxRealCVars::Start();
        hxRealCVars::Set("net_ip", "127.0.0.1");
        hxRealCVars::Set("net_port", "-1");
        hxRealCVars::Set("net_repeaterPort", "-1");
        hxRealCVars::Set("ri_maxViewers", std::to_string(PEERS).c_str());
        hxRealCVars::Set("si_pure", "0");
        hxRealCVars::Set("net_serverClientTimeout", "1000000");
        savedFileSystem = fileSystem;
        fileSystem = &TestFileSystem();
        // Declarations of its own: an earlier benchmark's manager may be gone.
        savedDecls = declManager;
        declManager = &decls;
        const std::string map = std::string("maps/") + cvarSystem->GetCVarString("si_map");
        TestFileSystem().Put(map + ".map", "{\n}\n");
        // Without its geometry file the map does not load and the server stops at once.
        TestFileSystem().Put(map + ".proc", "PROC \"4\" 0 nodes { 0 }");
        savedServerClock = hxAsyncServer::clock;
        savedRelayClock = hxAsyncRepeater::clock;
        hxAsyncServer::clock = BenchClock;
        hxAsyncRepeater::clock = BenchClock;
        asyncServer.Spawn();
        asyncRepeater.Spawn();
    }
    ~hxRelayBenchSetup() {
        asyncRepeater.Kill();
        asyncRepeater.Close();
        asyncServer.Kill();
        asyncServer.ClosePort();
        hxAsyncNetwork::serverActive = false;
        hxAsyncServer::clock = savedServerClock;
        hxAsyncRepeater::clock = savedRelayClock;
        fileSystem = savedFileSystem;
        declManager = savedDecls;
        hxRealCVars::Stop();
    }
    // Connects peers to the port; the number that entered.
    int Connect(std::vector<std::unique_ptr<TestClient>>& peers, int port) {
        auto pump = [] {
            benchNow += 16;
            asyncServer.RunFrame();
            asyncRepeater.RunFrame(false);
        };
        int connected = 0;
        for (int i = 0; i < PEERS; i++) {
            peers.push_back(std::make_unique<TestClient>(port, pump, [] { return benchNow; },
                                                         declManager != nullptr ? declManager->GetChecksum() : 0));
            peers.back()->clientId = 2000 + i;
            if (peers.back()->Connect() < 0) break;
            peers.back()->SendEmpty();
            pump();
            connected++;
            benchNow += 150;   // within the challenge answers per address and second
        }
        for (auto& peer : peers) {
            peer->SendEmpty();
            pump();
        }
        return connected;
    }

private:
    hxTestDeclManager decls;
    hxDeclManager* savedDecls = nullptr;
    hxFileSystem* savedFileSystem = nullptr;
    int (*savedServerClock)() = nullptr;
    int (*savedRelayClock)() = nullptr;
};

void RelayFrame16Viewers(benchmark::State& state) {
    hxRelayBenchSetup setup;
    std::vector<std::unique_ptr<TestClient>> viewers;
    if (!asyncRepeater.IsActive() || setup.Connect(viewers, asyncRepeater.GetPort()) != PEERS) {
        state.SkipWithError("viewers did not connect");
        return;
    }
    const int sentBefore = asyncRepeater.Port().sentBytes;
    for (auto _ : state) {
        state.PauseTiming();
        benchNow += 80;
        asyncServer.RunFrame();
        state.ResumeTiming();
        asyncRepeater.RunFrame(false);
        state.PauseTiming();
        for (auto& viewer : viewers) Answer(*viewer);
        state.ResumeTiming();
    }
    state.counters["bytes/frame"] = double(asyncRepeater.Port().sentBytes - sentBefore) / double(state.iterations());
}

void ServerFrame16Clients(benchmark::State& state) {
    hxRelayBenchSetup setup;
    std::vector<std::unique_ptr<TestClient>> clients;
    if (!asyncServer.IsActive() || setup.Connect(clients, asyncServer.GetPort()) != PEERS) {
        state.SkipWithError("clients did not connect");
        return;
    }
    const int sentBefore = asyncServer.Port().sentBytes;
    for (auto _ : state) {
        benchNow += 80;
        asyncServer.RunFrame();
        state.PauseTiming();
        asyncRepeater.RunFrame(false);
        for (auto& client : clients) Answer(*client);
        state.ResumeTiming();
    }
    state.counters["bytes/frame"] = double(asyncServer.Port().sentBytes - sentBefore) / double(state.iterations());
}

}  // namespace

BENCHMARK(RelayFrame16Viewers)->Unit(benchmark::kMicrosecond);
BENCHMARK(ServerFrame16Clients)->Unit(benchmark::kMicrosecond);
