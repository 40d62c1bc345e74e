// The deathmatch scoreboard of 32 ranked players, filled into a GUI's state dictionary, beside
// snprintf of the same row keys and texts into a std::unordered_map<std::string, std::string>.
#include "bench/support/MovementRoom.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "tests/support/StateGui.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace movement_room;

// Sets up a running deathmatch in the global game state and times two ways of writing its
// scoreboard. The constructor spawns the players, gives them names, scores and pings and then
// ranks them; the destructor takes the players and much of that global state down again. In the
// benchmark loop the game's UpdateScoreboard fills the GUI while Peer formats its rows from the
// same ranked list into a map. Both targets live as long as the world, so later iterations
// overwrite rows that are already there.
struct ScoreboardWorld {
    PlayerDecls decls;
    Room room;
    std::vector<hxPlayer*> players;
    hxStateGui gui;
    std::unordered_map<std::string, std::string> peer;

    ScoreboardWorld() {
        gameLocal.gameTime = 1000;
        gameLocal.isListenServer = true;
        gameLocal.localClientNum = 0;
        gameLocal.numClients = PLAYERS;
        gameLocal.serverInfo.Set("si_gameType", "DM");
        Match().Clear();
        Match().SetGameType();
        // Peer writes this number as the literal "1" under "gametype", so the two have to change
        // together.
        gameLocal.gameType = 1;
        for (int i = 0; i < PLAYERS; i++) {
            const std::string number = std::to_string(i);
            gameLocal.spawnArgs.Clear();
            // Peer finds a player's name, clan and ping through entityNumber, so player i must
            // take entity number i to match the slots filled below.
            gameLocal.spawnArgs.Set("spawn_entnum", number.c_str());
            auto* player = new hxPlayer;
            player->CallSpawn();
            player->spectating = false;
            player->physicsObj.PlaceOrigin(StartOf(i));
            gameLocal.userInfo[i].Set("ui_name", ("player" + number).c_str());
            gameLocal.userInfo[i].Set("ui_clan", "clan");
            Match().EnterGame(i);
            // Spreads the scores out of slot order, so ranking has work to do: players 0 to 4 get
            // 0, 7, 14, 21 and 28, and player 5 gets 35 % 31 = 4. As 7 and 31 share no factor, the
            // first 31 scores all differ; player 31 gets 0 again and ties with player 0.
            Match().playerState[i].fragCount = (i * 7) % 31;
            Match().playerState[i].ping = 20 + 3 * i;
            players.push_back(player);
        }
        Match().GameState()->currentState = GAMESTATE_GAMEON;
        // Comes after the loop because ranking needs every score in place. Peer only reads the
        // resulting list.
        Match().UpdatePlayerRanks();
    }
    ~ScoreboardWorld() {
        // The destructor body runs before the members are destroyed, so the players go while room
        // and decls still exist.
        for (hxPlayer* player : players) delete player;
        Match().Shutdown();
        gameLocal.serverInfo.Clear();
        for (hxDict& info : gameLocal.userInfo) info.Clear();
        gameLocal.gameType = 0;
        gameLocal.numClients = 0;
        gameLocal.isListenServer = false;
    }
    // A copy would hold the same player pointers, and both destructors would delete them.
    ScoreboardWorld(const ScoreboardWorld&) = delete;
    ScoreboardWorld& operator=(const ScoreboardWorld&) = delete;

    static hxMultiplayerGame& Match() { return gameLocal.multiplayerGame; }

    // The rows the scoreboard writes: each ranked player's columns, the empty spectator rows
    // and their grey flags, the two selections and the game type.
    void Peer() {
        char key[64];
        char row[512];
        const hxMultiplayerGame& match = Match();
        peer["gametype"] = "1";
        // Stays -1 unless the loop below meets the local player among the ranked ones.
        peer["scores_sel_0"] = "-1";
        peer["spectator_scores_sel_0"] = "-1";
        for (int i = 0; i < MAX_CLIENTS; i++) {
            std::snprintf(key, sizeof(key), "scores_item_%i", i);
            if (i < match.rankedPlayers.Num()) {
                const hxPlayer* p = match.rankedPlayers[i].player;
                const int slot = p->entityNumber;
                // Three empty columns come first, then name, clan, score, a fixed 0 and ping, each
                // ended by a tab. For player 1 that is three tabs, player1, clan, the score, 0 and
                // 20 + 3 * 1 = 23.
                std::snprintf(row, sizeof(row), "%s\t%s\t%s\t%s\t%s\t%i\t%i\t%i\t", "", "", "",
                              gameLocal.userInfo[slot].GetString("ui_name"), gameLocal.userInfo[slot].GetString("ui_clan"),
                              match.rankedPlayers[i].score, 0, match.playerState[slot].ping);
                peer[key] = row;
                // players[0] sits in slot 0, the localClientNum set in the constructor; its rank
                // becomes the selected row.
                if (p == players[0]) peer["scores_sel_0"] = std::to_string(i);
            } else {
                peer[key] = "";
            }
            std::snprintf(key, sizeof(key), "spectator_scores_item_%i", i);
            peer[key] = "";
            std::snprintf(key, sizeof(key), "scores_item_%i_greyed", i);
            peer[key] = "0";
        }
        benchmark::DoNotOptimize(peer.size());
    }
};

// Both in one loop, so that the ratio holds while the machine's load changes.
void BM_ScoreboardBesideSnprintfMap(benchmark::State& state) {
    // Built outside the loop, so spawning is not timed. The benchmark's own time covers both
    // halves together; time_ratio tells them apart.
    ScoreboardWorld w;
    double ours = 0.0;
    double theirs = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ScoreboardWorld::Match().UpdateScoreboard(&w.gui);
        const auto t1 = std::chrono::steady_clock::now();
        w.Peer();
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    // The scoreboard over the map of the same rows: at most 1.5 is the aim.
    state.counters["time_ratio"] = ours / theirs;
    state.counters["rows"] = double(w.gui.state.Count());
    // Three fixed keys plus three for each of the MAX_CLIENTS slots, however many iterations ran.
    // The count beside it shows whether the GUI received a similar number.
    state.counters["peer_rows"] = double(w.peer.size());
}
BENCHMARK(BM_ScoreboardBesideSnprintfMap);

}  // namespace
