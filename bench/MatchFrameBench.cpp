// A deathmatch frame with 32 players in play (the ranking, the lead and frag-limit announcements
// with the announcer queue, the match state's send check, then the match block of each of the 32
// clients' snapshots against that client's last one) beside msgpack-c packing the same fields:
// the match state's numbers and, for each snapshot, the block's header, the 32 players' scores
// and their pings, as arrays of plain values (its most compact form).
#include "bench/support/MovementRoom.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/MultiplayerGame.h"

#include <benchmark/benchmark.h>
#include <msgpack.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace movement_room;

constexpr int BLOCK_BYTES = 1024;

struct MatchWorld {
    PlayerDecls decls;
    Room room;
    std::vector<hxPlayer*> players;
    int frame = 0;
    // Each client's last match block (the base of its next snapshot) and the one being written.
    uint8_t bases[PLAYERS][2][BLOCK_BYTES] = {};
    int baseSizes[PLAYERS] = {};
    int current[PLAYERS] = {};
    uint8_t deltaBytes[BLOCK_BYTES] = {};
    int64_t fullBytes = 0;
    int64_t deltaBits = 0;
    int64_t snapshots = 0;

    msgpack_sbuffer packed;
    msgpack_packer packer;
    int64_t packedBytes = 0;
    // The match state's numbers as the peer last packed them.
    int peerState[4] = {-1, -1, -1, -1};

    MatchWorld() {
        msgpack_sbuffer_init(&packed);
        msgpack_packer_init(&packer, &packed, msgpack_sbuffer_write);

        gameLocal.gameTime = 1000;
        gameLocal.previousTime = 1000 - FRAME_MSEC;
        gameLocal.newFrame = true;
        gameLocal.ResetNetworkState();
        // A listen server: slot 0 is the local player, whom the announcer speaks to.
        gameLocal.isListenServer = true;
        gameLocal.localClientNum = 0;
        gameLocal.numClients = PLAYERS;
        gameLocal.serverInfo.Set("si_gameType", "DM");
        gameLocal.serverInfo.Set("si_fragLimit", "999");
        gameLocal.serverInfo.Set("si_timeLimit", "0");
        Match().Clear();
        Match().SetGameType();
        gameLocal.gameType = 1;

        for (int i = 0; i < PLAYERS; i++) {
            const std::string number = std::to_string(i);
            gameLocal.spawnArgs.Clear();
            gameLocal.spawnArgs.Set("spawn_entnum", number.c_str());
            auto* player = new hxPlayer;
            player->CallSpawn();
            player->spectating = false;
            player->physicsObj.PlaceOrigin(StartOf(i));
            gameLocal.userInfo[i].Set("ui_name", ("player" + number).c_str());
            Match().EnterGame(i);
            players.push_back(player);
        }
        Match().GameState()->currentState = GAMESTATE_GAMEON;
        for (int i = 0; i < PLAYERS; i++) Match().playerState[i].ping = 20 + 3 * i;
    }
    ~MatchWorld() {
        for (hxPlayer* player : players) delete player;
        Match().Shutdown();
        gameLocal.serverInfo.Clear();
        for (hxDict& info : gameLocal.userInfo) info.Clear();
        gameLocal.gameType = 0;
        gameLocal.numClients = 0;
        gameLocal.isListenServer = false;
        msgpack_sbuffer_destroy(&packed);
    }
    MatchWorld(const MatchWorld&) = delete;
    MatchWorld& operator=(const MatchWorld&) = delete;

    static hxMultiplayerGame& Match() { return gameLocal.multiplayerGame; }

    // The frags of the frame: one player scores, another loses one, so the lead changes hands
    // now and then while the scores stay within a match's range.
    void NextGameFrame() {
        frame++;
        gameLocal.frameNum = frame;
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MSEC;
        int& gains = Match().playerState[(frame * 7) % PLAYERS].fragCount;
        int& loses = Match().playerState[(frame * 11 + 3) % PLAYERS].fragCount;
        gains = std::min(gains + 1, 50);
        loses = std::max(loses - 1, 0);
    }

    void MatchFrame() { Match().RunFrame(); }

    // Every client's snapshot block, each against the block that client got last.
    void Snapshots() {
        for (int c = 0; c < PLAYERS; c++) {
            hxBitMsg base;
            hxBitMsg next;
            hxBitMsg delta;
            base.Init(bases[c][current[c]], BLOCK_BYTES);
            base.curSize = baseSizes[c];
            base.BeginReading();
            next.Init(bases[c][current[c] ^ 1], BLOCK_BYTES);
            next.BeginWriting();
            delta.Init(deltaBytes, sizeof(deltaBytes));
            delta.BeginWriting();
            hxDeltaBitMsg msg;
            msg.Init(baseSizes[c] > 0 ? &base : nullptr, &next, &delta, nullptr);
            Match().WriteNetworkInfo(msg);
            current[c] ^= 1;
            baseSizes[c] = next.curSize;
            fullBytes += next.curSize;
            deltaBits += delta.GetNumBitsWritten();
            snapshots++;
        }
    }

    // The same fields packed by msgpack-c: the match state when it changed, then each snapshot.
    void PeerFrame() {
        const wzGameState& state = *Match().GameState();
        const int now[4] = {gameLocal.gameType, state.currentState, state.nextState, state.nextStateTime};
        if (std::memcmp(now, peerState, sizeof(now)) != 0) {
            msgpack_sbuffer_clear(&packed);
            msgpack_pack_array(&packer, 4);
            for (int value : now) msgpack_pack_int(&packer, value);
            std::memcpy(peerState, now, sizeof(now));
        }
        const hxMultiplayerGame& match = Match();
        for (int c = 0; c < PLAYERS; c++) {
            msgpack_sbuffer_clear(&packed);
            msgpack_pack_array(&packer, 8 + 2 * PLAYERS);
            if (match.buyingActive) msgpack_pack_true(&packer);
            else msgpack_pack_false(&packer);
            msgpack_pack_int(&packer, match.deadZoneControlFactor);
            msgpack_pack_float(&packer, match.marinePulse);
            msgpack_pack_float(&packer, match.vornakPulse);
            for (int team = 0; team < 2; team++) {
                msgpack_pack_int(&packer, match.teamScore[team]);
                msgpack_pack_int(&packer, match.teamControlTime[team]);
            }
            uint32_t inGame = 0;
            for (int i = 0; i < MAX_CLIENTS; i++) inGame |= match.inGame[i] ? 1u << i : 0u;
            msgpack_pack_uint32(&packer, inGame);
            for (int i = 0; i < MAX_CLIENTS; i++) {
                if (!match.inGame[i]) continue;
                const hxMultiplayerGame::mpPlayerState& player = match.playerState[i];
                msgpack_pack_array(&packer, 4);
                msgpack_pack_int(&packer, player.fragCount);
                msgpack_pack_int(&packer, player.teamFragCount);
                msgpack_pack_int(&packer, player.deadZoneScore);
                msgpack_pack_int(&packer, player.wins);
            }
            for (int i = 0; i < MAX_CLIENTS; i++) {
                if (match.inGame[i]) msgpack_pack_int(&packer, match.playerState[i].ping);
            }
            packedBytes += int64_t(packed.size);
            benchmark::DoNotOptimize(packed.data);
        }
    }
};

// Both in one loop, frame by frame, so that the ratios hold while the machine's load changes.
void BM_MatchFrameBesideMsgpack(benchmark::State& state) {
    // A world of its own each run: the game is one, shared with every other benchmark.
    MatchWorld w;
    double frameSeconds = 0.0;
    double snapshotSeconds = 0.0;
    double peerSeconds = 0.0;
    int64_t frames = 0;
    w.fullBytes = 0;
    w.deltaBits = 0;
    w.snapshots = 0;
    w.packedBytes = 0;
    for (auto _ : state) {
        w.NextGameFrame();
        const auto t0 = std::chrono::steady_clock::now();
        w.MatchFrame();
        const auto t1 = std::chrono::steady_clock::now();
        w.Snapshots();
        const auto t2 = std::chrono::steady_clock::now();
        w.PeerFrame();
        const auto t3 = std::chrono::steady_clock::now();
        frameSeconds += std::chrono::duration<double>(t1 - t0).count();
        snapshotSeconds += std::chrono::duration<double>(t2 - t1).count();
        peerSeconds += std::chrono::duration<double>(t3 - t2).count();
        frames++;
    }
    const double ourSeconds = frameSeconds + snapshotSeconds;
    state.counters["match_frames/s"] = double(frames) / ourSeconds;
    state.counters["msgpack_frames/s"] = double(frames) / peerSeconds;
    state.counters["frame_share"] = frameSeconds / ourSeconds;
    // Our whole frame over msgpack's packing of the same fields: at most 1 is the aim.
    state.counters["time_ratio"] = ourSeconds / peerSeconds;
    const double snapshots = double(std::max<int64_t>(w.snapshots, 1));
    const double deltaBytes = double(w.deltaBits) / 8.0 / snapshots;
    const double packedBytes = double(w.packedBytes) / snapshots;
    state.counters["block_bytes"] = double(w.fullBytes) / snapshots;
    state.counters["delta_bytes"] = deltaBytes;
    state.counters["msgpack_bytes"] = packedBytes;
    // What travels (the block against the client's last) over msgpack's: at most 0.5 is the aim.
    state.counters["bytes_ratio"] = deltaBytes / packedBytes;
    // That the match runs what it should: players ranked, announcements made.
    state.counters["ranked"] = double(MatchWorld::Match().rankedPlayers.Num());
    state.counters["announcer_sound"] = double(MatchWorld::Match().currentAnnouncerSound);
}
BENCHMARK(BM_MatchFrameBesideMsgpack);

}  // namespace
