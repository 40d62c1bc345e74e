// A client's side of 32 players in the movement test room. Reading: the 32 public records of a
// snapshot and the own player's private block, beside zlib inflating the same records' bytes
// deflated whole; once with no base (every record whole, every field changed) and once as a
// client meets them, each record a delta against the frame before. Predicting: one snapshot's replay of 6 frames of the own player with the 31
// others' reduced prediction, beside the server's frame of the same 32 players.
#include "bench/support/MovementRoom.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/Player.h"
#include "tests/support/NullSys.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace movement_room;

constexpr int REPLAYED_FRAMES = 6;

hxUserCmd CommandOf(int i, int frame) {
    hxUserCmd cmd{};
    cmd.forwardmove = 127;
    cmd.buttons = 0x02;
    cmd.upmove = int8_t((frame + i * 7) % 90 < 3 ? 127 : 0);
    cmd.angles[1] = int16_t(std::lround(std::remainder(YawOf(i, frame), 360.0f) * 65536.0f / 360.0f));
    return cmd;
}

// The field of view asks the platform about the FPU: the benchmark program gives it a null one.
struct PredictWorld {
    hxNullSys nullSys;
    hxSys* savedSys = sys;
    PlayerDecls decls;
    Room room;
    std::vector<hxPlayer*> players;
    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
    int frame = 0;

    PredictWorld() {
        sys = &nullSys;
        gameLocal.gravity = hxVec3(0.0f, 0.0f, -GRAVITY);
        gameLocal.gameTime = 1000;
        gameLocal.previousTime = 1000 - FRAME_MSEC;
        gameLocal.newFrame = true;
        gameLocal.ResetNetworkState();
        for (int i = 0; i < PLAYERS; i++) {
            gameLocal.spawnArgs.Clear();
            gameLocal.spawnArgs.Set("spawn_entnum", std::to_string(i).c_str());
            gameLocal.spawnArgs.Set("def_weapon0", "weapon_bench");
            auto* player = new hxPlayer;
            player->CallSpawn();
            player->spectating = false;
            player->physicsObj.PlaceOrigin(StartOf(i));
            player->snapshotNode.AddToEnd(gameLocal.snapshotEntities);
            players.push_back(player);
        }
        gameLocal.frameUserCmds = cmds;
    }
    ~PredictWorld() {
        gameLocal.frameUserCmds = nullptr;
        gameLocal.clientUserCmds = nullptr;
        gameLocal.FreeNetworkState();
        sys = savedSys;
    }
    PredictWorld(const PredictWorld&) = delete;
    PredictWorld& operator=(const PredictWorld&) = delete;

    void Commands(int f) {
        for (int i = 0; i < PLAYERS; i++) cmds[i] = CommandOf(i, f);
    }
    // The server's frame of every player.
    void ServerFrame() {
        gameLocal.isServer = true;
        gameLocal.isClient = false;
        frame++;
        gameLocal.frameNum = frame;
        gameLocal.previousTime = 1000 + (frame - 1) * FRAME_MSEC;
        gameLocal.gameTime = 1000 + frame * FRAME_MSEC;
        Commands(frame);
        for (hxPlayer* player : players) player->FrameUpdate();
    }
    // A snapshot of the frame REPLAYED_FRAMES - 1 back came: those frames again and a new one,
    // one ahead of the server's. The server's next frame is the one after its last, so each
    // replay meets one new frame, as a client does with one snapshot a frame.
    void ClientReplay() {
        gameLocal.isServer = false;
        gameLocal.isClient = true;
        const int snapshotFrame = frame - (REPLAYED_FRAMES - 1);
        gameLocal.frameNum = snapshotFrame;
        gameLocal.gameTime = 1000 + snapshotFrame * FRAME_MSEC;
        for (int f = snapshotFrame + 1; f <= frame + 1; f++) {
            Commands(f);
            gameLocal.ClientRunFrame(0, cmds, f == frame + 1, 0);
        }
    }
};

void BM_ClientReplayBesideServerFrame(benchmark::State& state) {
    PredictWorld w;
    gameLocal.localClientNum = 0;
    for (int i = 0; i < REPLAYED_FRAMES; i++) w.ServerFrame();
    double replaySeconds = 0.0;
    double serverSeconds = 0.0;
    int64_t rounds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        w.ServerFrame();
        const auto t1 = std::chrono::steady_clock::now();
        w.ClientReplay();
        const auto t2 = std::chrono::steady_clock::now();
        serverSeconds += std::chrono::duration<double>(t1 - t0).count();
        replaySeconds += std::chrono::duration<double>(t2 - t1).count();
        rounds++;
    }
    state.counters["server_frames/s"] = double(rounds) / serverSeconds;
    state.counters["client_replays/s"] = double(rounds) / replaySeconds;
    // The client's replay in units of the server's frame: at most 1 is the aim.
    state.counters["replay_vs_server"] = replaySeconds / serverSeconds;
    double distance = 0.0;
    for (int i = 0; i < PLAYERS; i++) {
        hxVec3 moved = w.players[size_t(i)]->physicsObj.OriginOf() - StartOf(i);
        moved.z = 0.0f;
        distance += moved.Length();
    }
    state.counters["mean_distance"] = distance / PLAYERS;
    gameLocal.isClient = false;
}
BENCHMARK(BM_ClientReplayBesideServerFrame);

void BM_ReadPlayerRecordsBesideInflate(benchmark::State& state) {
    PredictWorld w;
    for (int i = 0; i < 30; i++) w.ServerFrame();
    // Every record whole, and the own player's private block after its record.
    std::vector<uint8_t> records;
    std::vector<size_t> starts;
    std::vector<int> sizes;
    static uint8_t deltaBytes[4096];
    static uint8_t baseBytes[4096];
    for (int i = 0; i < PLAYERS; i++) {
        hxBitMsg delta, base;
        delta.Init(deltaBytes, sizeof(deltaBytes));
        base.Init(baseBytes, sizeof(baseBytes));
        delta.BeginWriting();
        base.BeginWriting();
        hxDeltaBitMsg msg;
        msg.Init(nullptr, &base, &delta, nullptr);
        w.players[size_t(i)]->PackSnapshot(msg);
        if (i == 0) w.players[0]->PackPrivateSnapshot(0, msg);
        starts.push_back(records.size());
        sizes.push_back(delta.curSize);
        records.insert(records.end(), deltaBytes, deltaBytes + delta.curSize);
    }
    uLongf packedSize = compressBound(uLong(records.size()));
    std::vector<Bytef> packed(packedSize);
    compress2(packed.data(), &packedSize, records.data(), uLong(records.size()), Z_DEFAULT_COMPRESSION);
    std::vector<Bytef> unpacked(records.size());

    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    double readSeconds = 0.0;
    double inflateSeconds = 0.0;
    int64_t rounds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < PLAYERS; i++) {
            hxBitMsg delta, base;
            delta.Init(records.data() + starts[size_t(i)], sizes[size_t(i)]);
            delta.curSize = sizes[size_t(i)];
            delta.BeginReading();
            base.Init(baseBytes, sizeof(baseBytes));
            base.BeginWriting();
            hxDeltaBitMsg msg;
            msg.Init(nullptr, &base, nullptr, &delta);
            w.players[size_t(i)]->UnpackSnapshot(msg);
            if (i == 0) w.players[0]->UnpackPrivateSnapshot(msg);
        }
        const auto t1 = std::chrono::steady_clock::now();
        uLongf size = uLongf(unpacked.size());
        uncompress(unpacked.data(), &size, packed.data(), packedSize);
        benchmark::DoNotOptimize(unpacked.data());
        const auto t2 = std::chrono::steady_clock::now();
        readSeconds += std::chrono::duration<double>(t1 - t0).count();
        inflateSeconds += std::chrono::duration<double>(t2 - t1).count();
        rounds++;
    }
    state.counters["snapshot_reads/s"] = double(rounds) / readSeconds;
    state.counters["inflates/s"] = double(rounds) / inflateSeconds;
    // Reading the records in units of inflating their bytes: at most 1 is the aim.
    state.counters["read_vs_inflate"] = readSeconds / inflateSeconds;
    state.counters["record_bytes"] = double(records.size());
    gameLocal.isClient = false;
}
BENCHMARK(BM_ReadPlayerRecordsBesideInflate);

// One frame's snapshot of the 32 players as the client meets them: each record a delta against
// the full state of the frame before (the base), the own player's private block after its
// record, and the new full state written as the next base. Rounds take two consecutive frames in
// turn, so the positions and views change in every record read. The peer inflates the same
// frame's full states, deflated whole.
struct FrameRecords {
    std::vector<uint8_t> delta;  // this frame's records against the frame before
    std::vector<uint8_t> full;   // this frame's full states
    std::vector<int> fullStart, fullSize, deltaStart, deltaSize;
    std::vector<Bytef> packed;
};

// Every player's full state (and the own player's private block) of the frame, written against
// the previous frame's when there is one.
FrameRecords PackFrame(PredictWorld& w, const FrameRecords* previous) {
    FrameRecords out;
    static uint8_t deltaBytes[4096];
    static uint8_t fullBytes[4096];
    for (int i = 0; i < PLAYERS; i++) {
        hxBitMsg base, full, delta;
        delta.Init(deltaBytes, sizeof(deltaBytes));
        full.Init(fullBytes, sizeof(fullBytes));
        delta.BeginWriting();
        full.BeginWriting();
        hxDeltaBitMsg msg;
        if (previous != nullptr) {
            // The previous frame's full state of this player is the base.
            base.Init(const_cast<uint8_t*>(previous->full.data()) + previous->fullStart[size_t(i)],
                      previous->fullSize[size_t(i)]);
            base.curSize = previous->fullSize[size_t(i)];
            base.BeginReading();
            msg.Init(&base, &full, &delta, nullptr);
        } else {
            msg.Init(nullptr, &full, &delta, nullptr);
        }
        w.players[size_t(i)]->PackSnapshot(msg);
        if (i == 0) w.players[0]->PackPrivateSnapshot(0, msg);
        out.fullStart.push_back(int(out.full.size()));
        out.fullSize.push_back(full.curSize);
        out.full.insert(out.full.end(), fullBytes, fullBytes + full.curSize);
        out.deltaStart.push_back(int(out.delta.size()));
        out.deltaSize.push_back(delta.curSize);
        out.delta.insert(out.delta.end(), deltaBytes, deltaBytes + delta.curSize);
    }
    uLongf packedSize = compressBound(uLong(out.full.size()));
    out.packed.resize(packedSize);
    compress2(out.packed.data(), &packedSize, out.full.data(), uLong(out.full.size()), Z_DEFAULT_COMPRESSION);
    out.packed.resize(packedSize);
    return out;
}

void BM_ReadPlayerDeltasBesideInflate(benchmark::State& state) {
    PredictWorld w;
    for (int i = 0; i < 30; i++) w.ServerFrame();
    const FrameRecords first = PackFrame(w, nullptr);
    w.ServerFrame();
    const FrameRecords second = PackFrame(w, &first);
    w.ServerFrame();
    const FrameRecords third = PackFrame(w, &second);
    const FrameRecords* const frames[2] = {&second, &third};
    // Each frame's bases: the full states of the frame before it.
    const FrameRecords* const bases[2] = {&first, &second};
    std::vector<Bytef> unpacked(std::max(second.full.size(), third.full.size()));
    static uint8_t newBaseBytes[4096];

    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    double readSeconds = 0.0;
    double inflateSeconds = 0.0;
    int64_t rounds = 0;
    int64_t deltaBytes = 0;
    for (auto _ : state) {
        const FrameRecords& frame = *frames[rounds & 1];
        const FrameRecords& before = *bases[rounds & 1];
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < PLAYERS; i++) {
            const size_t p = size_t(i);
            hxBitMsg base, newBase, delta;
            base.Init(const_cast<uint8_t*>(before.full.data()) + before.fullStart[p], before.fullSize[p]);
            base.curSize = before.fullSize[p];
            base.BeginReading();
            delta.Init(const_cast<uint8_t*>(frame.delta.data()) + frame.deltaStart[p], frame.deltaSize[p]);
            delta.curSize = frame.deltaSize[p];
            delta.BeginReading();
            newBase.Init(newBaseBytes, sizeof(newBaseBytes));
            newBase.BeginWriting();
            hxDeltaBitMsg msg;
            msg.Init(&base, &newBase, nullptr, &delta);
            w.players[p]->UnpackSnapshot(msg);
            if (i == 0) w.players[0]->UnpackPrivateSnapshot(msg);
        }
        const auto t1 = std::chrono::steady_clock::now();
        uLongf size = uLongf(unpacked.size());
        uncompress(unpacked.data(), &size, frame.packed.data(), uLong(frame.packed.size()));
        benchmark::DoNotOptimize(unpacked.data());
        const auto t2 = std::chrono::steady_clock::now();
        readSeconds += std::chrono::duration<double>(t1 - t0).count();
        inflateSeconds += std::chrono::duration<double>(t2 - t1).count();
        deltaBytes += int64_t(frame.delta.size());
        rounds++;
    }
    state.counters["snapshot_reads/s"] = double(rounds) / readSeconds;
    state.counters["inflates/s"] = double(rounds) / inflateSeconds;
    // Reading the deltas in units of inflating the full states: at most 1 is the aim.
    state.counters["read_vs_inflate"] = readSeconds / inflateSeconds;
    state.counters["delta_bytes"] = double(deltaBytes) / double(rounds);
    state.counters["full_bytes"] = double(third.full.size());
    gameLocal.isClient = false;
}
BENCHMARK(BM_ReadPlayerDeltasBesideInflate);

}  // namespace
