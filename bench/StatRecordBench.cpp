// The statistics manager recording 100,000 hit, damage and kill events of 8 players (each record
// placed in the manager's pool, queued and run through its award rules) beside the same records
// made one by one with new into a std::deque, which registers them and runs the same rules.
// And a game-log frame of 64 changed keys beside fprintf of the same line.
#include "bench/support/MovementRoom.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/GameLog.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/StatManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace movement_room;

// One fixture, StatWorld, sets up the global game state, eight players and the statistics manager,
// and two benchmarks run on it. Each times its two sides by hand with steady_clock inside the same
// iteration, sums the spans and reports their ratio, so the library's own time covers both sides
// together. Ours and Peer walk the same event sequence through Attacker and Victim and move the
// same game clock. The globals they share are put back by the fixture's destructor, so that a
// second StatWorld can be built later in the process.
constexpr int STAT_PLAYERS = 8;
constexpr int EVENTS = 100000;
// The same number as the def_weapon8 slot that StatWorld fills with the railgun.
constexpr int RAILGUN = 8;

// Owns the players through raw pointers and changes process-wide state in gameLocal and
// statManager, so only one may be alive at a time. Copying is deleted because a second destructor
// would delete the players again.
struct StatWorld {
    PlayerDecls decls;
    Room room;
    std::vector<hxPlayer*> players;

    StatWorld() {
        gameLocal.gameTime = 1000;
        gameLocal.numClients = STAT_PLAYERS;
        gameLocal.serverInfo.Set("si_gameType", "DM");
        // The game type string has to be in serverInfo before this block, as SetGameType takes no
        // argument and works from global state.
        gameLocal.multiplayerGame.Clear();
        gameLocal.multiplayerGame.SetGameType();
        gameLocal.gameType = 1;
        for (int i = 0; i < STAT_PLAYERS; i++) {
            const std::string number = std::to_string(i);
            gameLocal.spawnArgs.Clear();
            gameLocal.spawnArgs.Set("spawn_entnum", number.c_str());
            auto* player = new hxPlayer;
            player->CallSpawn();
            player->spectating = false;
            player->physicsObj.PlaceOrigin(StartOf(i));
            player->spawnArgs.Set("def_weapon7", "weapon_rocketlauncher");
            player->spawnArgs.Set("def_weapon8", "weapon_railgun");
            gameLocal.userInfo[i].Set("ui_name", ("player" + number).c_str());
            gameLocal.multiplayerGame.EnterGame(i);
            players.push_back(player);
        }
        // Sets the running state directly, so events are recorded as in a match under way, without
        // waiting for one to start.
        gameLocal.multiplayerGame.GameState()->currentState = GAMESTATE_GAMEON;
        statManager->Init();
        statManager->BeginGame();
    }
    ~StatWorld() {
        // The manager is shut down while the players still exist; the game and the per-client
        // dictionaries are cleared after they are gone.
        statManager->Shutdown();
        for (hxPlayer* player : players) delete player;
        gameLocal.multiplayerGame.Shutdown();
        gameLocal.serverInfo.Clear();
        for (hxDict& info : gameLocal.userInfo) info.Clear();
        gameLocal.gameType = 0;
        gameLocal.numClients = 0;
    }
    StatWorld(const StatWorld&) = delete;
    StatWorld& operator=(const StatWorld&) = delete;

    // The i-th event: a railgun hit, the damage it did, and every fourth a kill.
    static int Attacker(int i) { return i % STAT_PLAYERS; }
    // Attacker and victim always differ: 3i + 1 and i are 2i + 1 apart, an odd number that 8
    // cannot divide. Event 5 has attacker 5 and victim 16 % 8 = 0. The fallback to the next player
    // keeps this true for an odd player count above one.
    static int Victim(int i) { return (i * 3 + 1) % STAT_PLAYERS == Attacker(i) ? (Attacker(i) + 1) % STAT_PLAYERS : (i * 3 + 1) % STAT_PLAYERS; }

    // Goes through the manager's own entry points. The clock moves 7 ms per event and is never
    // wound back, so one pass covers 700 seconds of game time and Peer continues from there.
    void Ours() {
        for (int i = 0; i < EVENTS; i++) {
            gameLocal.gameTime += 7;
            const hxPlayer* from = players[size_t(Attacker(i))];
            hxPlayer* to = players[size_t(Victim(i))];
            switch (i % 3) {
            case 0: statManager->WeaponHit(from, to, RAILGUN, true); break;
            case 1: statManager->Damage(from, to, RAILGUN, 40 + i % 60); break;
            default:
                // This branch sees i % 3 == 2, so adding i % 4 == 2 selects every twelfth event
                // (2, 14, 26 and so on): 8,334 kills in a pass. Kill takes the victim first,
                // unlike WeaponHit and Damage.
                if (i % 4 == 2) statManager->Kill(to, from, RAILGUN);
                else statManager->WeaponHit(from, to, RAILGUN, false);
                break;
            }
        }
    }
    // Builds by hand the records for the same events. Damage needs one for the dealer and one for
    // the taker, and a kill needs a death and a kill, so 100,000 events become 100,000 + 33,333 +
    // 8,334 = 141,667 records. A change to the event mix in Ours must be repeated here.
    void Peer(std::deque<std::unique_ptr<wzStat>>& records) {
        for (int i = 0; i < EVENTS; i++) {
            gameLocal.gameTime += 7;
            const int from = Attacker(i);
            const int to = Victim(i);
            switch (i % 3) {
            case 0: records.push_back(std::make_unique<wzStatHit>(gameLocal.gameTime, from, to, RAILGUN, true)); break;
            case 1:
                records.push_back(std::make_unique<wzStatDamageDealt>(gameLocal.gameTime, from, RAILGUN, 40 + i % 60));
                records.push_back(std::make_unique<wzStatDamageTaken>(gameLocal.gameTime, to, RAILGUN, 40 + i % 60));
                break;
            default:
                if (i % 4 == 2) {
                    records.push_back(std::make_unique<wzStatDeath>(gameLocal.gameTime, to));
                    records.push_back(std::make_unique<wzStatKill>(gameLocal.gameTime, from, to, false, RAILGUN));
                } else {
                    records.push_back(std::make_unique<wzStatHit>(gameLocal.gameTime, from, to, RAILGUN, false));
                }
                break;
            }
        }
        benchmark::DoNotOptimize(records.size());
    }
};

void BM_StatEventsBesideNewIntoDeque(benchmark::State& state) {
    StatWorld w;
    double ours = 0.0;
    double theirs = 0.0;
    for (auto _ : state) {
        // Done before the first clock reading, so emptying the room's network data is charged to
        // neither side.
        w.room.net.Clear();
        const auto t0 = std::chrono::steady_clock::now();
        w.Ours();
        const auto t1 = std::chrono::steady_clock::now();
        {
            // The inner scope destroys the deque before t2 is read, so freeing the records counts
            // towards the peer's time.
            std::deque<std::unique_ptr<wzStat>> records;
            w.Peer(records);
        }
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    // The pool over new and a deque: at most 0.5 is the aim.
    state.counters["time_ratio"] = ours / theirs;
    // Read after the last Peer pass and before w is destroyed, so these counters reflect the
    // manager after both sides have used it.
    state.counters["queued"] = double(statManager->statQueue.Num());
    state.counters["impressive"] = double(statManager->playerStats[0].inGameAwards[IGA_IMPRESSIVE]);
}
BENCHMARK(BM_StatEventsBesideNewIntoDeque)->Iterations(20);

constexpr int LOG_KEYS = 64;

void BM_GameLogFrameBesideFprintf(benchmark::State& state) {
    StatWorld w;
    std::vector<std::string> keys;
    // Yields player0_stat0 to player7_stat7, 64 distinct keys.
    for (int k = 0; k < LOG_KEYS; k++) keys.push_back("player" + std::to_string(k / 8) + "_stat" + std::to_string(k % 8));
    gameLocal.serverInfo.Set("si_map", "mp/bench");
    // The cvar and map name are set before Init, and the cvar goes back to 0 after Shutdown.
    cvarSystem->SetCVarInteger("g_gamelog", 1);
    wzGameLogLocal& log = gameLogLocal;
    log.Init();
    std::FILE* peer = std::fopen("/dev/null", "w");
    double ours = 0.0;
    double theirs = 0.0;
    int frame = 0;
    for (auto _ : state) {
        frame++;
        gameLocal.frameNum = frame;
        gameLocal.gameTime += FRAME_MSEC;
        const auto t0 = std::chrono::steady_clock::now();
        // The values are new in each frame, 64 to 127 in frame 1 and 128 to 191 in frame 2, so no
        // key ever repeats its previous value.
        for (int k = 0; k < LOG_KEYS; k++) log.SetInt(keys[size_t(k)].c_str(), frame * 64 + k);
        log.RunFrame();
        const auto t1 = std::chrono::steady_clock::now();
        std::fprintf(peer, ":%d %d", gameLocal.gameTime, frame);
        for (int k = LOG_KEYS - 1; k >= 0; k--) std::fprintf(peer, " %d \"%d\"", k, frame * 64 + k);
        std::fprintf(peer, "\n");
        // Without the flush, stdio would hold the text back and the cost of writing it would land
        // in some later frame's span.
        std::fflush(peer);
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    // Noted before Shutdown, which ends the log's use of its file; the error is raised only after
    // everything has been closed.
    const bool opened = log.logFile != nullptr;
    log.Shutdown();
    cvarSystem->SetCVarInteger("g_gamelog", 0);
    std::fclose(peer);
    if (!opened) state.SkipWithError("the game log opened no file");
    // The log's frame over fprintf of the same line: at most 2 is the aim.
    state.counters["time_ratio"] = ours / theirs;
}
// The log keeps its file in memory: a bounded count of frames.
BENCHMARK(BM_GameLogFrameBesideFprintf)->Iterations(20000);

}  // namespace
