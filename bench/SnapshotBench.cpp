// One server frame of snapshots: 32 clients, 500 networked entities of four 32-bit fields, a
// quarter of them changing each frame, every snapshot acknowledged before the next. Next to it
// the same entity fields deflated whole for every client with zlib, the cost of sending full
// states without bases or deltas. The reading side: one client's snapshot of that frame read
// and acknowledged by the game, next to inflating the deflated full states.
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameSnapshot.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstring>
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

// A fresh game with the networked entities spawned, each with its own field values.
std::vector<SnapshotBenchEntity*> SpawnBenchEntities() {
    hxClass::Init();
    gameLocal.ResetEntityRegistry();
    gameLocal.ResetNetworkState();
    std::vector<SnapshotBenchEntity*> ents;
    for (int i = 0; i < NUM_BENCH_ENTITIES; i++) {
        ents.push_back(new SnapshotBenchEntity);
        ents.back()->CallSpawn();
        for (int f = 0; f < 4; f++) ents.back()->fields[f] = i * 4 + f;
    }
    return ents;
}

void RemoveBenchEntities(const std::vector<SnapshotBenchEntity*>& ents) {
    for (SnapshotBenchEntity* ent : ents) delete ent;
    gameLocal.FreeNetworkState();
    gameLocal.ResetEntityRegistry();
    hxClass::Shutdown();
}

void BM_GameWriteSnapshots32Clients(benchmark::State& state) {
    std::vector<SnapshotBenchEntity*> ents = SpawnBenchEntities();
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
    RemoveBenchEntities(ents);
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
    std::vector<SnapshotBenchEntity*> ents = SpawnBenchEntities();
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
    RemoveBenchEntities(ents);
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
