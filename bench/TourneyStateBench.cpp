// The tourney state of a 16-player tourney in its third round packed whole (header, round
// numbers, eight arenas, the bracket's history of 14 finished entries, the tourney count) and
// unpacked into a client's state, beside protobuf serialising the same records from the same
// state and parsing them back into plain copies of the same fields.
#include "bench/support/MovementRoom.h"
#include "baselib/msg/BitMsg.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/TourneyArena.h"

#include "tourney_state.pb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace movement_room;

// Carries one server state to a reader in two ways, times both, and checks that each arrived.
// TourneyWorld spawns the players and fills the server state by hand; Ours packs that state into a
// byte buffer and unpacks it into a second state object, while Peer sends it through a protobuf
// message into a PeerCopy. Both methods read the same server object, so the two sides carry the
// same values. The benchmark loop alternates them, and SameHistory compares the results with the
// server only after the loop, outside the measured times.
constexpr int TOURNEY_PLAYERS = 16;
// Capacity of the one buffer that Ours packs into and then reads back from. The bytes really used
// are kept in packedBytes.
constexpr int STATE_BYTES = 2048;
// Rows 0-2 of the bracket: 8 + 4 + 2 entries.
constexpr int HISTORY_ROWS = 3;
// The parsed message's entry count is checked against this after the loop; the loops over the rows
// take their lengths from HistoryRowEntries.
constexpr int HISTORY_ENTRIES = 14;

// The client's side of the peer: the same fields as the state keeps them.
struct PeerCopy {
    // In order: game type, current state, next state, time of the next state.
    int header[4] = {};
    // In order: reserved value, starting round, round, last round.
    int rounds[4] = {};
    // One row per arena, its columns in the order Peer lists them: player 0, player 1, winner,
    // state, next state time, frag limit timeout, match start time. Players and winner are entity
    // numbers, with -1 for none.
    int arenas[wzTourneyGameState::MAX_ARENAS][7] = {};
    int historyRounds[3] = {};
    // Shaped like the state's own history array, so an entry has the same row and column on both
    // sides and SameHistory can compare by index. Peer fills the first three rows only.
    wzTourneyGameState::HistoryEntry history[wzTourneyGameState::MAX_ROUNDS][wzTourneyGameState::MAX_ARENAS];
    int tourneyCount = 0;
};

// Owns the players and both sides' results. Members are built from top to bottom, so the
// declarations and the room exist before the constructor's body spawns players, and the
// destructor's body deletes the players before either of them goes.
struct TourneyWorld {
    PlayerDecls decls;
    Room room;
    std::vector<hxPlayer*> players;
    wzTourneyGameState server{false};
    wzTourneyGameState client{false};
    uint8_t bytes[STATE_BYTES] = {};
    int32_t packedBytes = 0;
    // The messages and the string below live as long as the world, so later passes reuse the
    // memory protobuf already holds instead of allocating it afresh.
    orvanbench::TourneyState outgoing;
    orvanbench::TourneyState incoming;
    std::string serialised;
    PeerCopy peer;

    TourneyWorld() {
        // Later than the arena times set below (101001 at most), so those times lie in the past.
        gameLocal.gameTime = 120000;
        gameLocal.numClients = TOURNEY_PLAYERS;
        gameLocal.gameType = wzTourneyGameState::TYPE;
        for (int i = 0; i < TOURNEY_PLAYERS; i++) {
            const std::string number = std::to_string(i);
            gameLocal.spawnArgs.Clear();
            // Asks for entity number i, so that a player's index in the vector is also his number
            // on the wire. SameHistory relies on it when it expects players[12] to arrive as 12.
            gameLocal.spawnArgs.Set("spawn_entnum", number.c_str());
            auto* player = new hxPlayer;
            player->CallSpawn();
            player->physicsObj.PlaceOrigin(StartOf(i));
            players.push_back(player);
        }
        server.currentState = GAMESTATE_GAMEON;
        server.nextState = GAMESTATE_INACTIVE;
        server.nextStateTime = 0;
        server.startingRound = 1;
        server.round = 3;
        server.maxRound = 4;
        server.tourneyCount = 2;
        // The third round: two arenas of the four players left, the others done.
        for (int i = 0; i < wzTourneyGameState::MAX_ARENAS; i++) {
            wzTourneyArena& arena = server.arenas[i];
            if (i < 2) {
                // Arena 0 gets players 0 and 4, arena 1 gets 8 and 12: the same four clients that
                // row 2 of the history names below.
                arena.players[0].Set(players[size_t(i * 8)]);
                arena.players[1].Set(players[size_t(i * 8 + 4)]);
                arena.state = ARENA_STATE_GAMEON;
                arena.matchStartTime = 101000 + i;
                arena.nextStateTime = 0;
            } else {
                // No players are set here, so ClientNum turns the empty slots into -1. The times
                // differ from arena to arena: arena 2 has 99002 and 60062, arena 7 has 99007 and
                // 60217.
                arena.state = ARENA_STATE_DONE;
                arena.nextStateTime = 99000 + i;
                arena.matchStartTime = 60000 + 31 * i;
            }
            arena.fragLimitTimeout = 0;
        }
        // Every finished entry named (a leaver keeps his name), with both scores and slots.
        for (int row = 0; row < HISTORY_ROWS; row++) {
            for (int j = 0; j < wzTourneyGameState::HistoryRowEntries(row); j++) {
                wzTourneyGameState::HistoryEntry& entry = server.tourneyHistory[row][j];
                for (int slot = 0; slot < 2; slot++) {
                    // Each row keeps every second client of the row before. Row 0 runs through
                    // clients 0 to 15, row 1 through 0, 2, 4 up to 14, and row 2 through 0, 4, 8
                    // and 12; for example row 2, j 1, slot 1 gives 3 << 2 = 12.
                    const int client = (j * 2 + slot) << row;
                    std::snprintf(entry.playerNames[slot], sizeof(entry.playerNames[slot]), "Challenger_%02d", client);
                    entry.playerClientNums[slot] = client;
                    entry.playerScores[slot] = slot == 0 ? 10 + row : 3 + j;
                }
            }
        }
    }
    ~TourneyWorld() {
        for (hxPlayer* player : players) delete player;
        gameLocal.gameType = 0;
        gameLocal.numClients = 0;
    }
    // The world deletes its players through raw pointers, so a copy would delete them a second
    // time.
    TourneyWorld(const TourneyWorld&) = delete;
    TourneyWorld& operator=(const TourneyWorld&) = delete;

    bool Ours() {
        // The history goes with the initial state a joining client gets.
        server.packTourneyHistory = true;
        hxBitMsg out;
        out.Init(bytes, sizeof(bytes));
        out.BeginWriting();
        server.WriteState(out);
        packedBytes = out.curSize;
        hxBitMsg in;
        in.Init(bytes, sizeof(bytes));
        // The reader is set up on the whole 2048-byte buffer, so it has to be told how many of
        // those bytes were written.
        in.curSize = out.curSize;
        in.BeginReading();
        return client.UnpackState(in);
    }

    // A received name cut to the state's array, as the state's reader cuts it.
    static void CopyName(char (&to)[wzTourneyGameState::NAME_LENGTH], const std::string& from) {
        // The parameter is a reference to the array, so sizeof gives the array's full length and
        // not a pointer's. One byte is held back for the terminator, and a longer name loses its
        // tail.
        const size_t n = std::min(from.size(), sizeof(to) - 1);
        std::memcpy(to, from.data(), n);
        to[n] = '\0';
    }

    static int ClientNum(const hxPlayer* player) { return player != nullptr ? player->entityNumber : -1; }

    bool Peer() {
        orvanbench::TourneyState& m = outgoing;
        // The message is reused, and add_arenas and add_history append: without the clear, a
        // second pass would send 16 arenas and 28 history entries.
        m.Clear();
        m.set_game_type(uint32_t(gameLocal.gameType));
        m.set_current_state(uint32_t(server.currentState));
        m.set_next_state(uint32_t(server.nextState));
        m.set_next_state_time(server.nextStateTime);
        m.set_reserved_value(uint32_t(server.reservedValue));
        m.set_starting_round(uint32_t(server.startingRound));
        m.set_round(server.round);
        m.set_max_round(server.maxRound);
        for (int i = 0; i < wzTourneyGameState::MAX_ARENAS; i++) {
            const wzTourneyArena& arena = server.arenas[i];
            orvanbench::TourneyArena* a = m.add_arenas();
            a->set_player0(ClientNum(arena.GetPlayer(0)));
            a->set_player1(ClientNum(arena.GetPlayer(1)));
            a->set_winner(ClientNum(arena.GetWinner()));
            a->set_state(uint32_t(arena.state));
            a->set_next_state_time(arena.nextStateTime);
            a->set_frag_limit_timeout(arena.fragLimitTimeout);
            a->set_match_start_time(arena.matchStartTime);
        }
        // The history carries its own copy of the three round numbers, so they are sent a second
        // time here and land in historyRounds.
        m.set_history_starting_round(uint32_t(server.startingRound));
        m.set_history_round(server.round);
        m.set_history_max_round(uint32_t(server.maxRound));
        for (int row = 0; row < HISTORY_ROWS; row++) {
            for (int j = 0; j < wzTourneyGameState::HistoryRowEntries(row); j++) {
                const wzTourneyGameState::HistoryEntry& entry = server.tourneyHistory[row][j];
                orvanbench::TourneyHistoryEntry* h = m.add_history();
                h->set_name0(entry.playerNames[0]);
                h->set_name1(entry.playerNames[1]);
                h->set_score0(entry.playerScores[0]);
                h->set_score1(entry.playerScores[1]);
                h->set_client0(entry.playerClientNums[0]);
                h->set_client1(entry.playerClientNums[1]);
            }
        }
        m.set_tourney_count(uint32_t(server.tourneyCount));
        m.SerializeToString(&serialised);

        // Parsing clears the old contents of the message first. On failure the method leaves
        // before it touches the peer copy, which then still holds the previous pass.
        if (!incoming.ParseFromString(serialised)) return false;
        const orvanbench::TourneyState& r = incoming;
        peer.header[0] = int(r.game_type());
        peer.header[1] = int(r.current_state());
        peer.header[2] = int(r.next_state());
        peer.header[3] = r.next_state_time();
        peer.rounds[0] = int(r.reserved_value());
        peer.rounds[1] = int(r.starting_round());
        peer.rounds[2] = r.round();
        peer.rounds[3] = r.max_round();
        // Bounded by both the received count and the array's size, so a message with more arenas
        // cannot write past the copy.
        for (int i = 0; i < r.arenas_size() && i < wzTourneyGameState::MAX_ARENAS; i++) {
            const orvanbench::TourneyArena& a = r.arenas(i);
            const int fields[7] = {a.player0(),         a.player1(),
                                   a.winner(),          int(a.state()),
                                   a.next_state_time(), a.frag_limit_timeout(),
                                   a.match_start_time()};
            std::memcpy(peer.arenas[i], fields, sizeof(fields));
        }
        peer.historyRounds[0] = int(r.history_starting_round());
        peer.historyRounds[1] = r.history_round();
        peer.historyRounds[2] = int(r.history_max_round());
        // The message holds the history as one flat list, so this index runs on across the rows:
        // row 0 takes 0 to 7, row 1 takes 8 to 11, row 2 takes 12 and 13. It works only while the
        // rows are walked in the order they were added.
        int at = 0;
        for (int row = 0; row < HISTORY_ROWS; row++) {
            for (int j = 0; j < wzTourneyGameState::HistoryRowEntries(row) && at < r.history_size(); j++, at++) {
                const orvanbench::TourneyHistoryEntry& h = r.history(at);
                wzTourneyGameState::HistoryEntry& entry = peer.history[row][j];
                CopyName(entry.playerNames[0], h.name0());
                CopyName(entry.playerNames[1], h.name1());
                entry.playerScores[0] = h.score0();
                entry.playerScores[1] = h.score1();
                entry.playerClientNums[0] = h.client0();
                entry.playerClientNums[1] = h.client1();
            }
        }
        peer.tourneyCount = int(r.tourney_count());
        return true;
    }

    // Both sides read back what the server holds.
    bool SameHistory() const {
        for (int row = 0; row < HISTORY_ROWS; row++) {
            for (int j = 0; j < wzTourneyGameState::HistoryRowEntries(row); j++) {
                const wzTourneyGameState::HistoryEntry& want = server.tourneyHistory[row][j];
                // The client's entry and the peer's go through the same comparison, so one
                // difference on either side fails the whole check.
                for (const wzTourneyGameState::HistoryEntry* got : {&client.tourneyHistory[row][j], &peer.history[row][j]}) {
                    for (int slot = 0; slot < 2; slot++) {
                        if (std::strcmp(got->playerNames[slot], want.playerNames[slot]) != 0 ||
                            got->playerScores[slot] != want.playerScores[slot] ||
                            got->playerClientNums[slot] != want.playerClientNums[slot]) {
                            return false;
                        }
                    }
                }
            }
        }
        // Arena 1's second slot was given player 12. The client state must lead back to the same
        // player object, as both states live in one process, while the peer copy holds just his
        // entity number.
        return client.round == server.round && client.arenas[1].GetPlayer(1) == players[12] &&
               peer.arenas[1][1] == 12 && client.tourneyCount == server.tourneyCount;
    }
};

// Both in one loop, so that the ratios hold while the machine's load changes.
void BM_TourneyStateBesideProtobuf(benchmark::State& state) {
    TourneyWorld w;
    double ours = 0.0;
    double theirs = 0.0;
    bool read = true;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The call stands before the earlier result, so it still runs after a failure: with the
        // operands swapped, && would skip the work and shorten the measured time.
        read = w.Ours() && read;
        const auto t1 = std::chrono::steady_clock::now();
        read = w.Peer() && read;
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    if (!read || !w.SameHistory() || w.incoming.history_size() != HISTORY_ENTRIES) state.SkipWithError("a side did not read back the state it was sent");
    // Packing and unpacking over protobuf's serialising and parsing: at most 1 is the aim.
    state.counters["time_ratio"] = ours / theirs;
    state.counters["bytes"] = double(w.packedBytes);
    state.counters["protobuf_bytes"] = double(w.serialised.size());
    // The packed state over protobuf's bytes: at most 1 is the aim.
    state.counters["bytes_ratio"] = double(w.packedBytes) / double(w.serialised.size());
    state.counters["history_entries"] = double(w.incoming.history_size());
}
BENCHMARK(BM_TourneyStateBesideProtobuf);

// Ties the count to the row lengths, so that a change of the one without the other stops the
// build.
static_assert(HISTORY_ENTRIES == 8 + 4 + 2, "the third round's history rows");

}  // namespace
