// One server frame with 32 clients in the game: the game frames of 80 ms and a snapshot for
// every client through its channel, next to plain sendto of 32 datagrams of the same size.
#include "bench/LoopbackSockets.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/async/AsyncServer.h"
#include "tests/framework/async/AsyncTestClient.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestFileSystem.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Time for the server and the clients moves just when this file adds to it, so a frame covers the
// same span however fast the machine is.
int benchNow = 1000;
int BenchClock() { return benchNow; }

// Throws away what is waiting, stopping at the first empty read or after 64 packets, so a steady
// stream cannot hold it here.
void Drain(hxUdpPort& port) {
    static uint8_t buffer[MAX_MESSAGE_SIZE];
    hxNetAddress from;
    int size = 0;
    for (int i = 0; i < 64 && port.ReceivePacket(from, buffer, size, sizeof(buffer)); i++) {
    }
}

void ServerFrame32Clients(benchmark::State& state) {
    hxRealCVars::Start();
    hxRealCVars::Set("net_ip", "127.0.0.1");
    hxRealCVars::Set("net_port", "-1");
    hxRealCVars::Set("si_pure", "0");
    // The measured loop drains the clients' sockets but sends nothing from them, while the clock
    // gains 80 each frame; the high timeout is there to keep them connected.
    hxRealCVars::Set("net_serverClientTimeout", "1000000");
    hxFileSystem* savedFileSystem = fileSystem;
    fileSystem = &TestFileSystem();
    const std::string map = std::string("maps/") + cvarSystem->GetCVarString("si_map");
    TestFileSystem().Put(map + ".map", "{\n}\n");
    // Without its geometry file the map does not load and the server stops at once.
    TestFileSystem().Put(map + ".proc", "PROC \"4\" 0 nodes { 0 }");
    int (*savedClock)() = hxAsyncServer::clock;
    hxAsyncServer::clock = BenchClock;
    {
        // The inner block ends the clients and then the server, in reverse order of declaration,
        // before the clock, file system and variables they use are put back.
        auto server = std::make_unique<hxAsyncServer>();
        server->Spawn();
        // Handed to each client so that the server gets its turn, on the same thread, while the
        // client waits for an answer.
        auto pump = [&] {
            benchNow += 16;
            server->RunFrame();
        };
        std::vector<std::unique_ptr<TestClient>> clients;
        for (int i = 0; i < MAX_ASYNC_CLIENTS && server->IsActive(); i++) {
            clients.push_back(std::make_unique<TestClient>(server->GetPort(), pump, [] { return benchNow; },
                                                           declManager != nullptr ? declManager->GetChecksum() : 0));
            clients.back()->clientId = 1000 + i;
            // The clients are expected to fill the slots in order. Any other result ends the loop
            // early, and the count below then skips the benchmark instead of timing a smaller
            // game.
            if (clients.back()->Connect() != i) break;
            clients.back()->SendEmpty();
            pump();
            benchNow += 150;   // within the server's challenge answers per address and second
        }
        if (server->GetNumClients() != MAX_ASYNC_CLIENTS) {
            state.SkipWithError("clients did not connect");
        } else {
            for (auto _ : state) {
                benchNow += 80;
                server->RunFrame();
                state.PauseTiming();
                // Unread snapshots would pile up in the clients' sockets until the system dropped
                // datagrams; emptying them is not server work, so it stays outside the timing.
                for (auto& client : clients) Drain(client->port);
                state.ResumeTiming();
            }
        }
        server->Kill();
    }
    hxAsyncServer::clock = savedClock;
    fileSystem = savedFileSystem;
    hxRealCVars::Stop();
}

void RawSend32(benchmark::State& state) {
    const hxLoopbackSockets sockets;
    uint8_t payload[48] = {};
    static uint8_t buffer[MAX_MESSAGE_SIZE];
    for (auto _ : state) {
        for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
            sockets.Send(payload, sizeof(payload));
        }
        state.PauseTiming();
        // MSG_DONTWAIT lets the loop go on if a datagram did not arrive, where a blocking read
        // would hang.
        for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) recv(sockets.receiver, buffer, sizeof(buffer), MSG_DONTWAIT);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(ServerFrame32Clients)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawSend32)->Unit(benchmark::kMicrosecond);
