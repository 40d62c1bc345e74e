// One server frame of snapshots: 32 clients, 500 networked entities of four 32-bit fields spread
// over the two joined rooms of a test map, where every client's view (the first room) sees them
// all, a quarter of them changing each frame, every snapshot acknowledged before the next. Next to it
// the same entity fields deflated whole for every client with zlib, the cost of sending full
// states without bases or deltas. The reading side: one client's snapshot of that frame read
// and acknowledged by the game, next to inflating the deflated full states.
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameSnapshot.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int NUM_BENCH_CLIENTS = 32;
constexpr int NUM_BENCH_ENTITIES = 500;

}  // namespace

class SnapshotBenchEntity : public hxEntity {
    HX_CLASS_PROTOTYPE(SnapshotBenchEntity)

public:
    void Spawn() { SetFlag(EF_NETWORK_SYNC, true); }
    void PackSnapshot(hxDeltaBitMsg& msg) const override {
        for (int32_t field : fields) msg.WriteBits(field, 32);
    }
    void UnpackSnapshot(hxDeltaBitMsg& msg) override {
        for (int32_t& field : fields) field = msg.ReadBits(32);
    }

    int32_t fields[4] = {0, 0, 0, 0};
};
HX_CLASS_DECLARATION(hxEntity, SnapshotBenchEntity)

namespace {

// The generated map of two rooms joined by a doorway: a client without an entity views from the
// origin, in the first room, and sees both.
constexpr float ROOM_PITCH = 528.0f;
constexpr float ROOM_REACH = 224.0f;   // inside a room's 256-unit half width

// A fresh game on the two-room map with the networked entities spawned on a grid over both
// rooms, each with its own field values.
class SnapshotRoom {
public:
    SnapshotRoom() {
        savedCommon = common;
        common = &TestCommon();
        const std::string path = std::string(ORVAN_TEST_MAPS) + "/maps/pvs/joined.proc";
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        TestFileSystem().Put("maps/pvs/joined.proc", text.str());
        loaded = file.good() && world.InitFromMap("maps/pvs/joined") && world.NumAreas() == 2;
        hxClass::Init();
        gameLocal.ResetEntityRegistry();
        gameLocal.ResetNetworkState();
        if (!loaded) return;
        gameLocal.gamePVS.Init(&world);
        // 25 rows of 10 in each room.
        for (int i = 0; i < NUM_BENCH_ENTITIES; i++) {
            const int room = i & 1;
            const int cell = i >> 1;
            const float x = float(room) * ROOM_PITCH - ROOM_REACH + float(cell % 10) * (2.0f * ROOM_REACH / 9.0f);
            const float y = -ROOM_REACH + float(cell / 10) * (2.0f * ROOM_REACH / 24.0f);
            char origin[64];
            std::snprintf(origin, sizeof(origin), "%g %g 32", x, y);
            gameLocal.spawnArgs.Set("origin", origin);
            ents.push_back(new SnapshotBenchEntity);
            ents.back()->CallSpawn();
            gameLocal.spawnArgs.Clear();
            for (int f = 0; f < 4; f++) ents.back()->fields[f] = i * 4 + f;
        }
    }
    ~SnapshotRoom() {
        for (SnapshotBenchEntity* ent : ents) delete ent;
        gameLocal.gamePVS.Release();
        gameLocal.FreeNetworkState();
        gameLocal.ResetEntityRegistry();
        hxClass::Shutdown();
        common = savedCommon;
        TestFileSystem().Clear();
        TestCommon().Clear();
    }
    SnapshotRoom(const SnapshotRoom&) = delete;
    SnapshotRoom& operator=(const SnapshotRoom&) = delete;

    hxRenderWorldLocal world;
    bool loaded = false;
    std::vector<SnapshotBenchEntity*> ents;

private:
    hxCommon* savedCommon;
};

void BM_GameWriteSnapshots32Clients(benchmark::State& state) {
    SnapshotRoom room;
    if (!room.loaded) state.SkipWithError("the two-room map did not load");
    std::vector<SnapshotBenchEntity*>& ents = room.ents;
    static uint8_t buffer[16384];
    int sequence = 1;
    int64_t bytes = 0;
    for (auto _ : state) {
        // A quarter of the entities move.
        for (int i = sequence & 3; i < NUM_BENCH_ENTITIES; i += 4) ents[size_t(i)]->fields[0]++;
        for (int c = 0; c < NUM_BENCH_CLIENTS; c++) {
            hxBitMsg msg;
            msg.Init(buffer, sizeof(buffer));
            msg.BeginWriting();
            unsigned inPVS[1];
            gameLocal.ServerWriteClientSnapshot(c, sequence, &msg, inPVS, 32, sequence - 1);
            gameLocal.ServerAckSnapshot(c, sequence);
            bytes += msg.curSize;
        }
        sequence++;
    }
    state.SetItemsProcessed(state.iterations() * NUM_BENCH_CLIENTS);
    state.counters["bytes/snapshot"] =
        benchmark::Counter(double(bytes) / double(state.iterations() * NUM_BENCH_CLIENTS));
}
BENCHMARK(BM_GameWriteSnapshots32Clients)->Unit(benchmark::kMicrosecond);

void BM_ZlibFullStates32Clients(benchmark::State& state) {
    std::vector<int32_t> fields(size_t(NUM_BENCH_ENTITIES) * 4);
    for (size_t i = 0; i < fields.size(); i++) fields[i] = int32_t(i);
    static uint8_t buffer[16384];
    int sequence = 1;
    int64_t bytes = 0;
    for (auto _ : state) {
        for (int i = sequence & 3; i < NUM_BENCH_ENTITIES; i += 4) fields[size_t(i) * 4]++;
        for (int c = 0; c < NUM_BENCH_CLIENTS; c++) {
            uLongf length = sizeof(buffer);
            compress2(buffer, &length, reinterpret_cast<const Bytef*>(fields.data()),
                      uLong(fields.size() * sizeof(int32_t)), 1);
            bytes += int64_t(length);
            benchmark::DoNotOptimize(buffer);
        }
        sequence++;
    }
    state.SetItemsProcessed(state.iterations() * NUM_BENCH_CLIENTS);
    state.counters["bytes/snapshot"] =
        benchmark::Counter(double(bytes) / double(state.iterations() * NUM_BENCH_CLIENTS));
}
BENCHMARK(BM_ZlibFullStates32Clients)->Unit(benchmark::kMicrosecond);

// The writer and the reader share the game object: the client's entities are the server's, so
// every snapshot updates entities that exist, as on a client after the first one.
void BM_GameReadSnapshot(benchmark::State& state) {
    SnapshotRoom room;
    if (!room.loaded) state.SkipWithError("the two-room map did not load");
    std::vector<SnapshotBenchEntity*>& ents = room.ents;
    static uint8_t buffer[16384];
    int sequence = 1;
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = sequence & 3; i < NUM_BENCH_ENTITIES; i += 4) ents[size_t(i)]->fields[0]++;
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        unsigned inPVS[1];
        gameLocal.ServerWriteClientSnapshot(0, sequence, &msg, inPVS, 32, sequence - 1);
        msg.BeginReading();
        bytes += msg.curSize;
        state.ResumeTiming();
        gameLocal.ClientReadSnapshot(0, sequence, sequence, sequence * 16, 0, 0, &msg);
        gameLocal.ClientAckSnapshot(0, sequence);
        sequence++;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes/snapshot"] = benchmark::Counter(double(bytes) / double(state.iterations()));
}
BENCHMARK(BM_GameReadSnapshot)->Unit(benchmark::kMicrosecond);

void BM_ZlibInflateFullStates(benchmark::State& state) {
    std::vector<int32_t> fields(size_t(NUM_BENCH_ENTITIES) * 4);
    for (size_t i = 0; i < fields.size(); i++) fields[i] = int32_t(i);
    static uint8_t packed[16384];
    std::vector<int32_t> out(fields.size());
    int sequence = 1;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = sequence & 3; i < NUM_BENCH_ENTITIES; i += 4) fields[size_t(i) * 4]++;
        uLongf length = sizeof(packed);
        compress2(packed, &length, reinterpret_cast<const Bytef*>(fields.data()),
                  uLong(fields.size() * sizeof(int32_t)), 1);
        state.ResumeTiming();
        uLongf outLength = uLongf(out.size() * sizeof(int32_t));
        uncompress(reinterpret_cast<Bytef*>(out.data()), &outLength, packed, length);
        benchmark::DoNotOptimize(out.data());
        sequence++;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZlibInflateFullStates)->Unit(benchmark::kMicrosecond);

}  // namespace
