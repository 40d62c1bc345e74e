// The registry's destination test over 64 actors of both teams and 32 avoid spheres, walking the
// lists and inside a search, beside a brute-force loop over plain arrays of the same boxes and
// spheres (aim: at least as fast inside a search).
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AI_moveDestinations.h"
#include "tests/matchmod/ai/ArenaMoverFixture.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int ACTORS = 64;
constexpr int SPHERES = 32;
constexpr int POINTS = 256;

class RegistryBenchWorld : public ArenaMoverFixture {
public:
    RegistryBenchWorld() {
        SetUp();
        // Eight rows of eight, 96 apart, the teams taking alternate places; spheres between.
        for (int i = 0; i < ACTORS; i++) {
            const hxVec3 at(-400.0f + 96.0f * static_cast<float>(i % 8), -400.0f + 96.0f * static_cast<float>(i / 8), 1.0f);
            hxAI* ai = AI(at, (hxStr("body_") + hxStr(i)).Text());
            if (ai == nullptr) return;
            ai->team = i % 2;
            aiRegistry.AddToTeam(ai);
            actors.push_back(ai);
        }
        for (int i = 0; i < SPHERES; i++) {
            const hxVec3 at(-352.0f + 96.0f * static_cast<float>(i % 8), -352.0f + 192.0f * static_cast<float>(i / 8), 1.0f);
            aiRegistry.AddAvoid(at, 24.0f, i % 3 == 2 ? -1 : i % 3);
            spheres.push_back({at, 24.0f, i % 3 == 2 ? -1 : i % 3});
        }
        // Points over the whole block: some free, some on bodies, some in spheres.
        uint32_t seed = 58;
        for (int i = 0; i < POINTS; i++) {
            seed = seed * 69069u + 1u;
            const float x = -440.0f + static_cast<float>((seed >> 8) % 800);
            seed = seed * 69069u + 1u;
            const float y = -440.0f + static_cast<float>((seed >> 8) % 800);
            points.emplace_back(x, y, 1.0f);
        }
    }
    ~RegistryBenchWorld() override { TearDown(); }
    void TestBody() override {}
    bool Ready() const { return actors.size() == ACTORS; }

    std::vector<hxAI*> actors;
    std::vector<wzAIAvoidSphere> spheres;
    std::vector<hxVec3> points;
};

// One question an iteration, askers and points in turn.
void AskInTurn(benchmark::State& state, const RegistryBenchWorld& world) {
    size_t i = 0;
    int free = 0;
    for (auto _ : state) {
        const hxAI* asker = world.actors[i % ACTORS];
        free += aiRegistry.CheckDestinationFree(asker, world.points[i % POINTS], false, nullptr) ? 1 : 0;
        i++;
    }
    benchmark::DoNotOptimize(free);
    state.counters["free_share"] = static_cast<double>(free) / static_cast<double>(std::max<size_t>(i, 1));
}

void DestinationFree(benchmark::State& state) {
    RegistryBenchWorld world;
    if (!world.Ready()) return state.SkipWithError("the bodies did not spawn");
    AskInTurn(state, world);
}

// Inside a search, as the area and feature searches ask: the bodies are read once, as the
// brute force below reads its arrays once.
void DestinationFree_InSearch(benchmark::State& state) {
    RegistryBenchWorld world;
    if (!world.Ready()) return state.SkipWithError("the bodies did not spawn");
    const wzDestinationSearch search;
    AskInTurn(state, world);
}

// Whole searches of a few questions each, the table made afresh for every search (the first
// question walks, the second makes the table).
void DestinationFree_FreshSearch(benchmark::State& state) {
    RegistryBenchWorld world;
    if (!world.Ready()) return state.SkipWithError("the bodies did not spawn");
    const int questions = static_cast<int>(state.range(0));
    size_t i = 0;
    int free = 0;
    for (auto _ : state) {
        const wzDestinationSearch search;
        const hxAI* asker = world.actors[i % ACTORS];
        for (int q = 0; q < questions; q++) {
            free += aiRegistry.CheckDestinationFree(asker, world.points[i % POINTS], false, nullptr) ? 1 : 0;
            i++;
        }
    }
    benchmark::DoNotOptimize(free);
    state.counters["free_share"] = static_cast<double>(free) / static_cast<double>(std::max<size_t>(i, 1));
}

// The same answer from arrays filled once: every body's box and every sphere, tested in turn.
void DestinationFree_BruteForce(benchmark::State& state) {
    RegistryBenchWorld world;
    if (!world.Ready()) return state.SkipWithError("the bodies did not spawn");
    std::vector<hxBounds> boxes;
    std::vector<int> teams;
    for (const hxAI* ai : world.actors) {
        boxes.push_back(ai->physics->WorldBoundsOf(-1));
        teams.push_back(ai->team);
    }
    const hxBounds local = world.actors[0]->physics->LocalBoundsOf(-1);
    size_t i = 0;
    int free = 0;
    for (auto _ : state) {
        const size_t self = i % ACTORS;
        const hxVec3& point = world.points[i % POINTS];
        hxBounds box(local[0] + point - hxVec3(16, 16, 16), local[1] + point + hxVec3(16, 16, 16));
        bool clear = true;
        for (size_t k = 0; k < boxes.size() && clear; k++) clear = k == self || !box.IntersectsBounds(boxes[k]);
        for (size_t k = 0; k < world.spheres.size() && clear; k++) {
            const wzAIAvoidSphere& s = world.spheres[k];
            if (s.team != -1 && s.team != teams[self]) continue;
            clear = (s.origin - point).LengthSqr() >= s.radius * s.radius;
        }
        free += clear ? 1 : 0;
        i++;
    }
    benchmark::DoNotOptimize(free);
    state.counters["free_share"] = static_cast<double>(free) / static_cast<double>(std::max<size_t>(i, 1));
}

const bool registered = [] {
    benchmark::RegisterBenchmark("BM_AIRegistryDestinationFree64x32", DestinationFree);
    benchmark::RegisterBenchmark("BM_AIRegistryDestinationFree64x32_InSearch", DestinationFree_InSearch);
    benchmark::RegisterBenchmark("BM_AIRegistryDestinationFree64x32_FreshSearch", DestinationFree_FreshSearch)
        ->Arg(1)
        ->Arg(2)
        ->Arg(8)
        ->Arg(32);
    benchmark::RegisterBenchmark("BM_AIRegistryDestinationFree64x32_BruteForce", DestinationFree_BruteForce);
    return true;
}();

}  // namespace
