// A client's side of 32 players in the movement test room. Reading: the 32 public records of a
// snapshot and the own player's private block, beside zlib inflating the same records' bytes
// deflated whole; once with no base (every record whole, every field changed) and once as a
// client meets them, each record a delta against the frame before; each also beside inflating
// through one stream kept and reset, without uncompress's setup. Predicting: one snapshot's
// replay of 6 frames of the own player with the 31 others' reduced prediction, beside the server's
// frame of the same 32 players; once on the server's own players, and once with the own player
// put back at its snapshot first and every player back at the server's state after.
#include "bench/support/MovementRoom.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameSnapshot.h"
#include "matchmod/player/Player.h"
#include "tests/support/NullSys.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace movement_room;

constexpr int REPLAYED_FRAMES = 6;

// zlib's one-shot uncompress sets up and frees a stream (and its window) each call, work the
// record reader has no part like; a client inflating every snapshot would keep one stream and
// reset it. The second peer, so the ratio is also given against inflate's own work.
struct ReusedInflate {
    z_stream stream{};
    ReusedInflate() { inflateInit(&stream); }
    ~ReusedInflate() { inflateEnd(&stream); }
    ReusedInflate(const ReusedInflate&) = delete;
    ReusedInflate& operator=(const ReusedInflate&) = delete;
    // The bytes written, or -1 when the input did not inflate whole into the room.
    int64_t Run(const Bytef* in, size_t inSize, Bytef* out, size_t room) {
        inflateReset(&stream);
        stream.next_in = const_cast<Bytef*>(in);
        stream.avail_in = uInt(inSize);
        stream.next_out = out;
        stream.avail_out = uInt(room);
        return inflate(&stream, Z_FINISH) == Z_STREAM_END ? int64_t(stream.total_out) : -1;
    }
};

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

// A player's public record whole.
std::vector<uint8_t> RecordOf(hxPlayer* player) {
    static uint8_t bytes[4096];
    hxBitMsg out;
    out.Init(bytes, sizeof(bytes));
    out.BeginWriting();
    hxDeltaBitMsg msg;
    msg.Init(nullptr, nullptr, &out, nullptr);
    player->PackSnapshot(msg);
    return std::vector<uint8_t>(bytes, bytes + out.curSize);
}

// FNV-1a over the bits of what the players hold after a replay or a read: their public
// records as packed again, and what the client alone works out (smoothing, legs, lean, aim, the
// eye). Taken outside the timings on the first rounds only, so that a faster build is seen to
// leave every state as it was.
constexpr int64_t DIGEST_ROUNDS = 64;

struct StateDigest {
    uint32_t hash = 2166136261u;
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; i++) hash = (hash ^ p[i]) * 16777619u;
    }
    void Floats(const float* values, int count) { Bytes(values, sizeof(float) * size_t(count)); }
    void Players(const std::vector<hxPlayer*>& players) {
        for (hxPlayer* player : players) {
            const std::vector<uint8_t> record = RecordOf(player);
            Bytes(record.data(), record.size());
            Floats(player->physicsObj.OriginOf(0).ToFloatPtr(), 3);
            Floats(player->physicsObj.LinearVelocityOf(0).ToFloatPtr(), 3);
            Floats(player->viewAngles.ToFloatPtr(), 3);
            Floats(player->smoothedOrigin.ToFloatPtr(), 3);
            Floats(player->smoothedAngles.ToFloatPtr(), 3);
            Floats(player->firstPersonViewOrigin.ToFloatPtr(), 3);
            Floats(player->firstPersonViewAxis.ToFloatPtr(), 9);
            Floats(player->leanVector.ToFloatPtr(), 3);
            const float legs[3] = {player->legsYaw, player->idealLegsYaw, player->leanPitch};
            Floats(legs, 3);
            Floats(player->aimWeights, 3);
            const uint32_t bits = player->StateBits();
            Bytes(&bits, sizeof(bits));
        }
    }
};

// The replay's counters, and the distance the players made from their starts.
void ReportReplay(benchmark::State& state, PredictWorld& w, int64_t rounds, double replaySeconds, double serverSeconds,
                  const StateDigest& digest) {
    if (rounds >= DIGEST_ROUNDS) state.counters["state_digest"] = double(digest.hash);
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

void BM_ClientReplayBesideServerFrame(benchmark::State& state) {
    PredictWorld w;
    gameLocal.localClientNum = 0;
    for (int i = 0; i < REPLAYED_FRAMES; i++) w.ServerFrame();
    double replaySeconds = 0.0;
    double serverSeconds = 0.0;
    int64_t rounds = 0;
    StateDigest digest;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        w.ServerFrame();
        const auto t1 = std::chrono::steady_clock::now();
        w.ClientReplay();
        const auto t2 = std::chrono::steady_clock::now();
        serverSeconds += std::chrono::duration<double>(t1 - t0).count();
        replaySeconds += std::chrono::duration<double>(t2 - t1).count();
        if (rounds < DIGEST_ROUNDS) digest.Players(w.players);
        rounds++;
    }
    ReportReplay(state, w, rounds, replaySeconds, serverSeconds, digest);
}
BENCHMARK(BM_ClientReplayBesideServerFrame);

// A record read back into its player.
void ApplyRecord(hxPlayer* player, std::vector<uint8_t>& record) {
    hxBitMsg in;
    in.Init(record.data(), int32_t(record.size()));
    in.curSize = int32_t(record.size());
    in.BeginReading();
    hxDeltaBitMsg msg;
    msg.Init(nullptr, nullptr, nullptr, &in);
    player->UnpackSnapshot(msg);
}

// The replay as a client meets it: before it, the own player is put back at the server's record
// of the snapshot's frame, the others at the server's latest; after it, every player goes back to
// the server's state, so the server's frames go on from their own and not from the client's
// prediction. The setting back is outside the timings.
void BM_ClientReplayFromSnapshotBesideServerFrame(benchmark::State& state) {
    PredictWorld w;
    gameLocal.localClientNum = 0;
    // The own player's record after each server frame, by frame number modulo the ring.
    std::vector<std::vector<uint8_t>> ownRecords(REPLAYED_FRAMES);
    for (int i = 0; i < REPLAYED_FRAMES; i++) {
        w.ServerFrame();
        ownRecords[size_t(w.frame % REPLAYED_FRAMES)] = RecordOf(w.players[0]);
    }
    std::vector<std::vector<uint8_t>> serverRecords(PLAYERS);
    double replaySeconds = 0.0;
    double serverSeconds = 0.0;
    int64_t rounds = 0;
    StateDigest digest;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        w.ServerFrame();
        const auto t1 = std::chrono::steady_clock::now();
        gameLocal.isServer = false;
        gameLocal.isClient = true;
        for (int i = 0; i < PLAYERS; i++) serverRecords[size_t(i)] = RecordOf(w.players[size_t(i)]);
        ownRecords[size_t(w.frame % REPLAYED_FRAMES)] = serverRecords[0];
        const int snapshotFrame = w.frame - (REPLAYED_FRAMES - 1);
        ApplyRecord(w.players[0], ownRecords[size_t(snapshotFrame % REPLAYED_FRAMES)]);
        const auto t2 = std::chrono::steady_clock::now();
        w.ClientReplay();
        const auto t3 = std::chrono::steady_clock::now();
        if (rounds < DIGEST_ROUNDS) digest.Players(w.players);
        for (int i = 0; i < PLAYERS; i++) ApplyRecord(w.players[size_t(i)], serverRecords[size_t(i)]);
        serverSeconds += std::chrono::duration<double>(t1 - t0).count();
        replaySeconds += std::chrono::duration<double>(t3 - t2).count();
        rounds++;
    }
    ReportReplay(state, w, rounds, replaySeconds, serverSeconds, digest);
}
BENCHMARK(BM_ClientReplayFromSnapshotBesideServerFrame);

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
    ReusedInflate reused;
    int64_t reusedBytes = 0;

    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    StateDigest digest;
    double readSeconds = 0.0;
    double inflateSeconds = 0.0;
    double reusedSeconds = 0.0;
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
        reusedBytes += reused.Run(packed.data(), packedSize, unpacked.data(), unpacked.size());
        benchmark::DoNotOptimize(unpacked.data());
        const auto t3 = std::chrono::steady_clock::now();
        readSeconds += std::chrono::duration<double>(t1 - t0).count();
        inflateSeconds += std::chrono::duration<double>(t2 - t1).count();
        reusedSeconds += std::chrono::duration<double>(t3 - t2).count();
        if (rounds < DIGEST_ROUNDS) digest.Players(w.players);
        rounds++;
    }
    if (reusedBytes != rounds * int64_t(records.size())) state.SkipWithError("the reused stream did not inflate the records");
    state.counters["snapshot_reads/s"] = double(rounds) / readSeconds;
    state.counters["inflates/s"] = double(rounds) / inflateSeconds;
    // Reading the records in units of inflating their bytes: at most 1 is the aim.
    state.counters["read_vs_inflate"] = readSeconds / inflateSeconds;
    state.counters["read_vs_reused_inflate"] = readSeconds / reusedSeconds;
    if (rounds >= DIGEST_ROUNDS) state.counters["state_digest"] = double(digest.hash);
    state.counters["record_bytes"] = double(records.size());
    gameLocal.isClient = false;
}
BENCHMARK(BM_ReadPlayerRecordsBesideInflate);

// One frame's snapshot of the 32 players as the client meets them: one message of the records one
// after another, each a delta against that player's full state of the frame before (its base, in
// a buffer of an entity state's size), the own player's private block after its record, and the
// new full state written as the next base. Rounds take two consecutive frames in turn, so the
// positions and views change in every record read. The peer inflates the same frame's full
// states, deflated whole.
constexpr int SNAPSHOT_BYTES = 16384;

struct FrameRecords {
    std::vector<uint8_t> delta;  // the snapshot message: this frame's records against the frame before
    std::vector<std::vector<uint8_t>> full;  // this frame's full state of each player, in a state's room
    std::vector<int> fullSize;
    std::vector<Bytef> packed;
    size_t fullBytes = 0;
};

// Every player's full state (and the own player's private block) of the frame, written against
// the previous frame's when there is one.
FrameRecords PackFrame(PredictWorld& w, const FrameRecords* previous) {
    FrameRecords out;
    std::vector<uint8_t> snapshot(SNAPSHOT_BYTES);
    hxBitMsg delta;
    delta.Init(snapshot.data(), SNAPSHOT_BYTES);
    delta.BeginWriting();
    std::vector<uint8_t> joined;
    for (int i = 0; i < PLAYERS; i++) {
        const size_t p = size_t(i);
        out.full.emplace_back(MAX_ENTITY_STATE_SIZE);
        hxBitMsg base, full;
        full.Init(out.full[p].data(), MAX_ENTITY_STATE_SIZE);
        full.BeginWriting();
        hxDeltaBitMsg msg;
        if (previous != nullptr) {
            base.Init(const_cast<uint8_t*>(previous->full[p].data()), MAX_ENTITY_STATE_SIZE);
            base.curSize = previous->fullSize[p];
            base.BeginReading();
            msg.Init(&base, &full, &delta, nullptr);
        } else {
            msg.Init(nullptr, &full, &delta, nullptr);
        }
        w.players[p]->PackSnapshot(msg);
        if (i == 0) w.players[0]->PackPrivateSnapshot(0, msg);
        out.fullSize.push_back(full.curSize);
        joined.insert(joined.end(), out.full[p].data(), out.full[p].data() + full.curSize);
    }
    out.delta.assign(snapshot.data(), snapshot.data() + delta.curSize);
    out.fullBytes = joined.size();
    uLongf packedSize = compressBound(uLong(joined.size()));
    out.packed.resize(packedSize);
    compress2(out.packed.data(), &packedSize, joined.data(), uLong(joined.size()), Z_DEFAULT_COMPRESSION);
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
    std::vector<Bytef> unpacked(std::max(second.fullBytes, third.fullBytes));
    // The snapshot as it arrived, in a message buffer's room, and the new bases' states.
    std::vector<uint8_t> received(SNAPSHOT_BYTES);
    std::vector<std::vector<uint8_t>> newBases(PLAYERS, std::vector<uint8_t>(MAX_ENTITY_STATE_SIZE));
    ReusedInflate reused;
    int64_t reusedBytes = 0;
    int64_t fullBytes = 0;

    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.localClientNum = 0;
    StateDigest digest;
    double readSeconds = 0.0;
    double inflateSeconds = 0.0;
    double reusedSeconds = 0.0;
    int64_t rounds = 0;
    int64_t deltaBytes = 0;
    for (auto _ : state) {
        const FrameRecords& frame = *frames[rounds & 1];
        const FrameRecords& before = *bases[rounds & 1];
        std::copy(frame.delta.begin(), frame.delta.end(), received.begin());
        const auto t0 = std::chrono::steady_clock::now();
        hxBitMsg delta;
        delta.Init(received.data(), SNAPSHOT_BYTES);
        delta.curSize = int32_t(frame.delta.size());
        delta.BeginReading();
        for (int i = 0; i < PLAYERS; i++) {
            const size_t p = size_t(i);
            hxBitMsg base, newBase;
            base.Init(const_cast<uint8_t*>(before.full[p].data()), MAX_ENTITY_STATE_SIZE);
            base.curSize = before.fullSize[p];
            base.BeginReading();
            newBase.Init(newBases[p].data(), MAX_ENTITY_STATE_SIZE);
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
        reusedBytes += reused.Run(frame.packed.data(), frame.packed.size(), unpacked.data(), unpacked.size());
        benchmark::DoNotOptimize(unpacked.data());
        const auto t3 = std::chrono::steady_clock::now();
        readSeconds += std::chrono::duration<double>(t1 - t0).count();
        inflateSeconds += std::chrono::duration<double>(t2 - t1).count();
        reusedSeconds += std::chrono::duration<double>(t3 - t2).count();
        if (rounds < DIGEST_ROUNDS) digest.Players(w.players);
        deltaBytes += int64_t(frame.delta.size());
        fullBytes += int64_t(frame.fullBytes);
        rounds++;
    }
    if (reusedBytes != fullBytes) state.SkipWithError("the reused stream did not inflate the full states");
    state.counters["snapshot_reads/s"] = double(rounds) / readSeconds;
    state.counters["inflates/s"] = double(rounds) / inflateSeconds;
    // Reading the deltas in units of inflating the full states: at most 1 is the aim.
    state.counters["read_vs_inflate"] = readSeconds / inflateSeconds;
    state.counters["read_vs_reused_inflate"] = readSeconds / reusedSeconds;
    if (rounds >= DIGEST_ROUNDS) state.counters["state_digest"] = double(digest.hash);
    state.counters["delta_bytes"] = double(deltaBytes) / double(rounds);
    state.counters["full_bytes"] = double(third.fullBytes);
    gameLocal.isClient = false;
}
BENCHMARK(BM_ReadPlayerDeltasBesideInflate);

}  // namespace
