// A client reading the server's map list of 2,000 paths against 2,000 map definitions (each path
// to the first definition of that path, case ignored) beside std::unordered_map look-ups of the
// same folded paths in a map built from the same definitions; both give the same indices.
#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "tests/support/TestFileSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr int MAPS = 2000;

struct MapListWorld {
    std::vector<uint8_t> bytes;
    std::unordered_map<std::string, int> peer;
    std::vector<int> peerIndices;
    hxFileSystem* savedFileSystem = fileSystem;

    MapListWorld() {
        fileSystem = &TestFileSystem();
        auto& decls = TestFileSystem().mapDecls;
        decls.assign(MAPS, hxDict());
        char path[64];
        for (int i = 0; i < MAPS; i++) {
            std::snprintf(path, sizeof(path), "mp/arena_%04d", i);
            decls[size_t(i)].Set("path", path);
            decls[size_t(i)].Set("DM", "1");
        }
        // The server lists them in another order and in capitals now and then.
        bytes.resize(size_t(MAPS) * 16 + 16);
        hxBitMsg msg;
        msg.Init(bytes.data(), int32_t(bytes.size()));
        for (int i = 0; i < MAPS; i++) {
            const int n = (i * 7919) % MAPS;
            std::snprintf(path, sizeof(path), n % 5 == 0 ? "MP/Arena_%04d" : "mp/arena_%04d", n);
            msg.WriteString(path);
        }
        msg.WriteString("");
        bytes.resize(size_t(msg.curSize));
        std::string key;
        for (int i = 0; i < MAPS; i++) {
            key = decls[size_t(i)].GetString("path");
            for (char& c : key) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            peer.emplace(key, i);
        }
        gameLocal.isServer = false;
        gameLocal.isClient = true;
    }
    ~MapListWorld() {
        gameLocal.multiplayerGame.serverMapIndices.Clear();
        TestFileSystem().mapDecls.clear();
        fileSystem = savedFileSystem;
        gameLocal.isServer = false;
        gameLocal.isClient = false;
    }
    MapListWorld(const MapListWorld&) = delete;
    MapListWorld& operator=(const MapListWorld&) = delete;

    void Ours() {
        hxBitMsg msg;
        msg.Init(bytes.data(), int32_t(bytes.size()));
        msg.curSize = int32_t(bytes.size());
        msg.BeginReading();
        gameLocal.multiplayerGame.ClientReadMapList(msg);
    }
    void Peer() {
        peerIndices.clear();
        std::string key;
        const char* at = reinterpret_cast<const char*>(bytes.data());
        const char* end = at + bytes.size();
        while (at < end && *at != '\0') {
            const std::string_view path(at, std::strlen(at));
            at += path.size() + 1;
            key.assign(path);
            for (char& c : key) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            const auto found = peer.find(key);
            if (found != peer.end()) peerIndices.push_back(found->second);
        }
    }
};

// Both in one loop, so that the ratio holds while the machine's load changes.
void BM_MapListReadBesideUnorderedMap(benchmark::State& state) {
    MapListWorld w;
    double ours = 0.0;
    double theirs = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        w.Ours();
        const auto t1 = std::chrono::steady_clock::now();
        w.Peer();
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    const hxList<int>& got = gameLocal.multiplayerGame.serverMapIndices;
    bool same = got.Num() == int(w.peerIndices.size());
    for (int i = 0; same && i < got.Num(); i++) same = got[i] == w.peerIndices[size_t(i)];
    if (!same) state.SkipWithError("the read list differs from the look-ups");
    // The read over the look-ups: at most 1.5 is the aim.
    state.counters["time_ratio"] = ours / theirs;
    state.counters["paths"] = double(got.Num());
}
BENCHMARK(BM_MapListReadBesideUnorderedMap);

}  // namespace
