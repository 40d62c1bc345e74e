// The session frame's cost and its tic wait. First, 1,000 session frames, each owed and running
// one tic of a game of 1,800 thinking entities, beside the same 1,000 bare hxGame::RunFrame calls
// (the aim: the session adds at most 5 %); both halves run in every iteration so the ratio holds
// while the machine's load changes. Second, how late the frame wakes after its tic begins, against
// a 60 Hz tic count taken from the monotonic clock, beside a bare clock_nanosleep loop to the same
// boundaries (the 50th and 99th percentiles printed for both).
#include "bench/support/DressedGame.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/GameBinding.h"
#include "framework/session/SessionLocal.h"
#include "matchmod/entity/Entity.h"
#include "sys/Platform.h"
#include "tests/support/NullGame.h"
#include "tests/support/SessionDoubles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int SESSION_FRAMES = 1000;
constexpr int GAME_ENTITIES = 1800;
constexpr int TIC_MSEC = 16;
constexpr int WAKE_SAMPLES = 200;

// An entity that moves a little every frame.
class SessionBenchThinker : public hxEntity {
    HX_CLASS_PROTOTYPE(SessionBenchThinker)

public:
    void Spawn() {
        EnableThinking(1);
        velocity = spawnArgs.GetFloat("speed", "1");
    }
    void FrameUpdate() override {
        position += velocity * 0.016f;
        if (position > 1000.0f) position -= 2000.0f;
    }

    float position = 0.0f;
    float velocity = 1.0f;
};

HX_CLASS_DECLARATION(hxEntity, SessionBenchThinker)

// The game as the session drives it. The session passes -1 as the frame number, which the game
// takes as a counter out of step and skips the frame; the game's own count goes in its place, so
// that both halves below run the full frame through the same call.
class CountedGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    hxGameReturn RunFrame(const hxUserCmd* cmds, int tools, bool lastFrame, int) override {
        return gameLocal.RunFrame(cmds, tools, lastFrame, gameLocal.frameNum);
    }
};

// The world, one spawn spot and thinkers: 1,800 entities.
std::string ThinkerMapText() {
    std::string s = "Version 3\n// entity 0\n{\n\"classname\" \"worldspawn\"\n}\n"
                    "// entity 1\n{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"0 0 8\"\n}\n";
    char block[256];
    for (int e = 2; e < GAME_ENTITIES; e++) {
        std::snprintf(block, sizeof(block),
                      "// entity %d\n{\n\"classname\" \"session_thinker\"\n\"name\" \"thinker_%d\"\n"
                      "\"origin\" \"%d %d 32\"\n\"speed\" \"%d.5\"\n}\n",
                      e, e, (e % 64) * 48, (e / 64) * 48, e % 7);
        s += block;
    }
    return s;
}

constexpr int FRAMES_PER_RUN = 100;

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_SessionFramesBesideBareRunFrame(benchmark::State& state) {
    // The engine's variables, read by name each frame as in the program.
    hxCVarSystem* savedCVars = hxLib::cvarService;
    if (!cvarSystem->IsInitialized()) cvarSystem->Init();
    hxCVar::RegisterStaticVars();
    hxLib::cvarService = cvarSystem;
    DressedGame bench;
    bench.decls.DefineEntity("session_thinker", {{"spawnclass", "SessionBenchThinker"}});
    TestFileSystem().Put("maps/thinkers1800.map", ThinkerMapText());
    bench.renderWorld.InitFromMap("maps/thinkers1800");
    gameLocal.serverInfo.Set("si_gameType", "singleplayer");   // a map without a match
    gameLocal.InitMap("maps/thinkers1800", &bench.renderWorld, true, false, 0);
    // Thinkers make no sound; a recording sound system would only add its own bookkeeping.
    hxSoundSystem* savedSound = soundSystem;
    soundSystem = nullptr;
    hxGame* savedGame = game;
    CountedGame counted;
    game = &counted;

    hxSessionClock clock(TIC_MSEC);
    hxSessionLocal* local = new hxSessionLocal;
    local->mapSpawned = true;
    local->renderWorld = &bench.renderWorld;
    local->ticLatch = local->lastRunTic = clock.Tic();

    double sessionSeconds = 0.0;
    double bareSeconds = 0.0;
    hxUserCmd cmds[SESSION_MAX_CLIENTS] = {};
    // The halves alternate in runs of 100 frames and count this thread's processor time, so
    // that neither the machine's drift nor time spent switched out falls on one side.
    for (auto _ : state) {
        local->logIndex = 0;
        for (int run = 0; run < SESSION_FRAMES / FRAMES_PER_RUN; run++) {
            // Each half goes first in every other run, so neither always meets the caches the
            // other left.
            for (int half = 0; half < 2; half++) {
                const bool session = (half == 0) == (run % 2 == 0);
                const double start = ThreadSeconds();
                for (int i = 0; i < FRAMES_PER_RUN; i++) {
                    if (session) {
                        clock.AdvanceTics(1);
                        local->Frame();
                    } else {
                        hxGameReturn ret = game->RunFrame(cmds, 0, true, -1);
                        benchmark::DoNotOptimize(ret);
                    }
                }
                (session ? sessionSeconds : bareSeconds) += ThreadSeconds() - start;
            }
        }
    }
    const double n = double(state.iterations());
    state.counters["session_ms"] = sessionSeconds * 1000.0 / n;
    state.counters["bare_ms"] = bareSeconds * 1000.0 / n;
    // What the session adds to the game's own frames, in per cent (the aim is at most 5).
    state.counters["added_%"] = bareSeconds > 0.0 ? (sessionSeconds - bareSeconds) * 100.0 / bareSeconds : 0.0;
    state.counters["entities"] = double(gameLocal.spawnedEntities.Num());
    state.counters["thinking"] = double(gameLocal.activeEntities.Num());
    state.counters["logged"] = double(local->logIndex);

    local->mapSpawned = false;
    local->renderWorld = nullptr;
    delete local;
    game = savedGame;
    soundSystem = savedSound;
    hxLib::cvarService = savedCVars;
}
BENCHMARK(BM_SessionFramesBesideBareRunFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- the tic wait --------------------------------------------------------------------------

int64_t MonotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
// The 60 Hz tic count as the engine's timer thread keeps it, here read straight off the clock.
int MonotonicTic() { return int(MonotonicMicroseconds() / (TIC_MSEC * 1000)); }
int MonotonicMs() { return int(MonotonicMicroseconds() / 1000); }

void ReportPercentiles(benchmark::State& state, std::vector<int64_t>& lateness) {
    if (lateness.empty()) return;
    std::sort(lateness.begin(), lateness.end());
    state.counters["p50_us"] = double(lateness[lateness.size() / 2]);
    state.counters["p99_us"] = double(lateness[(lateness.size() * 99) / 100]);
    state.counters["max_us"] = double(lateness.back());
}

void BM_SessionTicWakeUp(benchmark::State& state) {
    int (*savedTic)() = hxSessionLocal::ticSource;
    int (*savedMs)() = hxSessionLocal::msSource;
    void (*savedSleep)(int) = hxSessionLocal::sleepMs;
    hxSessionLocal::ticSource = MonotonicTic;
    hxSessionLocal::msSource = MonotonicMs;
    hxSessionLocal::sleepMs = Sys_SleepMs;
    hxGame* savedGame = game;
    game = nullptr;
    // Without a map the frame only waits, builds a command and returns.
    hxSessionLocal* local = new hxSessionLocal;
    local->ticLatch = MonotonicTic();
    std::vector<int64_t> lateness;
    for (auto _ : state) {
        // The frame waits for the tic after the one it last saw.
        const int64_t due = int64_t(local->ticLatch + 1) * TIC_MSEC * 1000;
        local->Frame();
        lateness.push_back(MonotonicMicroseconds() - due);
    }
    ReportPercentiles(state, lateness);
    delete local;
    game = savedGame;
    hxSessionLocal::ticSource = savedTic;
    hxSessionLocal::msSource = savedMs;
    hxSessionLocal::sleepMs = savedSleep;
}
BENCHMARK(BM_SessionTicWakeUp)->Unit(benchmark::kMillisecond)->Iterations(WAKE_SAMPLES);

void BM_ClockNanosleepWakeUp(benchmark::State& state) {
    std::vector<int64_t> lateness;
    int64_t next = (MonotonicMicroseconds() / (TIC_MSEC * 1000) + 1) * TIC_MSEC * 1000;
    for (auto _ : state) {
        const timespec at{time_t(next / 1000000), long((next % 1000000) * 1000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
        }
        lateness.push_back(MonotonicMicroseconds() - next);
        next += TIC_MSEC * 1000;
    }
    ReportPercentiles(state, lateness);
}
BENCHMARK(BM_ClockNanosleepWakeUp)->Unit(benchmark::kMillisecond)->Iterations(WAKE_SAMPLES);

}  // namespace
