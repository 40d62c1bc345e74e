// AI movement next to its peers, cases in one table: a cover search flooding 450 areas of a fine
// grid beside boost::graph's dijkstra_shortest_paths with the same cut-offs and the same scoring
// loop (aim: within 1.5 times), and the per-frame move of 32 walking AIs on the arena beside the
// same AIs' physics steps alone (aim: at most twice, and under 1 ms a frame).
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AASTactical.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/ai/ArenaMoverFixture.h"
#include "tests/support/AASMaps.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr int GRID_SIDE = 48;
constexpr float GRID_CELL = 24.0f;
// One area in FEATURE_EVERY holds a feature: fewer than the flood's 100-feature stop within 450 areas.
constexpr int FEATURE_EVERY = 5;
constexpr int FLOOD_AREAS = 450;
constexpr int KEEP_BEST = 20;
constexpr int WALKERS = 32;

// The fixture of the movers' tests, run outside a test: its set-up and tear-down by hand.
class AIBenchWorld : public ArenaMoverFixture {
public:
    AIBenchWorld() { SetUp(); }
    ~AIBenchWorld() override { TearDown(); }
    void TestBody() override {}
    using ArenaMoverFixture::AI;
    using ArenaMoverFixture::aas;

    // A fine grid with a feature (normal +y, open to the left) at the middle of every fifth area.
    void LoadGrid() {
        std::vector<hxAASBoxCell> cells;
        std::map<int, std::vector<hxAASFeature>> placed;
        for (int y = 0; y < GRID_SIDE; y++) {
            for (int x = 0; x < GRID_SIDE; x++) {
                hxAASBoxCell c;
                c.box = hxBounds(hxVec3(GRID_CELL * x, GRID_CELL * y, 0), hxVec3(GRID_CELL * (x + 1), GRID_CELL * (y + 1), 128));
                cells.push_back(c);
                const int area = static_cast<int>(cells.size());
                if (area % FEATURE_EVERY != 0) continue;
                hxAASFeature f{};
                f.x = static_cast<int16_t>(GRID_CELL * (x + 0.5f));
                f.y = static_cast<int16_t>(GRID_CELL * (y + 0.5f));
                f.flags = FEATURE_LEFT;
                f.bytes[0] = 127;
                f.bytes[1] = 254;
                f.bytes[2] = 64;
                placed[area].push_back(f);
            }
        }
        TestFileSystem().Put("maps/mp/covergrid.aas48", AASCompileTextWithFeatures(cells, CRC, placed));
        aas = std::make_unique<hxAASLocal>();
        loaded = aas->Init("maps/mp/covergrid.aas48", CRC);
    }
    hxAI* Walker(const hxVec3& origin, int number) {
        const hxStr name = hxStr("walker_") + hxStr(number);
        hxAI* ai = AI(origin, name.Text());
        if (ai != nullptr) Walk(ai);
        return ai;
    }
    static void Advance() {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MS;
    }
    bool loaded = true;
};

// ---- The cover search ---------------------------------------------------------------------------

hxAI* Searcher(AIBenchWorld& world) {
    world.LoadGrid();
    if (!world.loaded) return nullptr;
    const float middle = GRID_CELL * GRID_SIDE * 0.5f;
    hxAI* ai = world.AI(hxVec3(middle + 3.0f, middle + 5.0f, 1.0f), "searcher");
    if (ai != nullptr) ai->aasSensor.reset(wzAASTacticalSensor::Create(ai));
    return ai;
}

void CoverSearch(benchmark::State& state) {
    AIBenchWorld world;
    hxAI* ai = Searcher(world);
    if (ai == nullptr) return state.SkipWithError("the grid did not load");
    for (auto _ : state) {
        ai->aasSensor->SearchCover(0.0f, 1.0f);
        benchmark::DoNotOptimize(ai->aasSensor->NumFeatures());
    }
    state.counters["areas"] = wzAASTacticalSensorLocal::LastExpandedAreas();
    state.counters["found"] = ai->aasSensor->NumFeatures();
}

// The same search from a searcher that steps a unit between searches: every walk test is new.
void CoverSearchMoving(benchmark::State& state) {
    AIBenchWorld world;
    hxAI* ai = Searcher(world);
    if (ai == nullptr) return state.SkipWithError("the grid did not load");
    const hxVec3 at = ai->physicsObj.OriginOf(0);
    int step = 0;
    for (auto _ : state) {
        ai->physicsObj.PlaceOrigin(at + hxVec3(static_cast<float>(step++ % 2), 0.0f, 0.0f));
        ai->aasSensor->SearchCover(0.0f, 1.0f);
        benchmark::DoNotOptimize(ai->aasSensor->NumFeatures());
    }
    state.counters["found"] = ai->aasSensor->NumFeatures();
}

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

struct FloodDone {};

// Stops the search at the flood's cut-offs: the 450th area, or the first beyond the cost limit.
class FloodLimit : public boost::default_dijkstra_visitor {
public:
    FloodLimit(const std::vector<float>& distances_, std::vector<int>& examined_)
        : distances(distances_), examined(examined_) {}
    void examine_vertex(Vertex v, const Graph&) const {
        if (examined.size() >= FLOOD_AREAS || !(distances[v] < TACTICAL_DISTANCE_UNIT)) throw FloodDone{};
        examined.push_back(static_cast<int>(v));
    }

private:
    const std::vector<float>& distances;
    std::vector<int>& examined;
};

// The same flood by boost, then per area the same feature test and score: distance and facing
// within their ranges, the score byte clamped, the best 20 kept.
void CoverSearch_BoostDijkstra(benchmark::State& state) {
    AIBenchWorld world;
    hxAI* ai = Searcher(world);
    if (ai == nullptr) return state.SkipWithError("the grid did not load");
    hxAASFile* file = world.aas->AreaFile();
    const int numAreas = file->AreaCount();
    Graph graph(static_cast<size_t>(numAreas));
    for (int a = 1; a < numAreas; a++) {
        for (const hxAASReachability* r = file->AreaAt(a).reach; r != nullptr; r = r->next) {
            boost::add_edge(static_cast<Vertex>(a), static_cast<Vertex>(r->toAreaNum),
                            (file->AreaAt(r->toAreaNum).center - file->AreaAt(a).center).Length(), graph);
        }
    }
    const hxVec3 origin = ai->physicsObj.OriginOf(0);
    const Vertex start = static_cast<Vertex>(ai->ReachableAreaAt(origin, 2.0f));
    std::vector<float> distances(static_cast<size_t>(numAreas));
    std::vector<Vertex> predecessors(static_cast<size_t>(numAreas));
    std::vector<int> examined;
    std::vector<hxAASFeature*> found;
    examined.reserve(FLOOD_AREAS);
    for (auto _ : state) {
        examined.clear();
        found.clear();
        try {
            boost::dijkstra_shortest_paths(graph, start,
                                           boost::predecessor_map(predecessors.data())
                                               .distance_map(distances.data())
                                               .visitor(FloodLimit(distances, examined)));
        } catch (const FloodDone&) {
        }
        for (const int a : examined) {
            const hxAASArea& area = file->AreaAt(a);
            for (int k = 0; k < area.numFeatures; k++) {
                hxAASFeature& feature = file->FeatureAt(file->FeatureIndexAt(area.firstFeature + k));
                if ((feature.flags & (FEATURE_LEFT | FEATURE_RIGHT | FEATURE_OVER)) == 0 || (feature.flags & 0xC0) != 0) continue;
                hxVec3 offset = FeatureOrigin(feature) - origin;
                const float d = (distances[static_cast<size_t>(a)] + offset.Normalize()) / TACTICAL_DISTANCE_UNIT;
                const float facing = FeatureNormal(feature) * offset;
                if (d > 1.0f || facing < -1.0f) continue;
                const float score = (1.0f - d + 0.5f * (1.0f + facing)) / 2.0f * 255.0f;
                feature.bytes[FEATURE_BYTE_SCORE] = static_cast<uint8_t>(std::clamp(score, 0.0f, 255.0f));
                found.push_back(&feature);
            }
        }
        std::stable_sort(found.begin(), found.end(), [](const hxAASFeature* x, const hxAASFeature* y) {
            return x->bytes[FEATURE_BYTE_SCORE] > y->bytes[FEATURE_BYTE_SCORE];
        });
        if (found.size() > KEEP_BEST) found.resize(KEEP_BEST);
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["areas"] = static_cast<double>(examined.size());
    state.counters["found"] = static_cast<double>(found.size());
}

// ---- 32 walkers on the arena ----------------------------------------------------------------------

// Four rows of eight in room A, each bound for the same place in room B and back again.
std::vector<hxAI*> Walkers(AIBenchWorld& world) {
    std::vector<hxAI*> walkers;
    for (int i = 0; i < WALKERS; i++) {
        const hxVec3 at(-470.0f + 48.0f * static_cast<float>(i % 8), -180.0f + 120.0f * static_cast<float>(i / 8), 1.0f);
        hxAI* ai = world.Walker(at, i);
        if (ai == nullptr) break;
        walkers.push_back(ai);
    }
    return walkers;
}

void SendAcross(hxAI* ai) {
    hxVec3 goal = ai->physicsObj.OriginOf(0);
    goal.x = goal.x < 0.0f ? 180.0f : -300.0f;
    ai->MoveToPosition(goal, 8.0f);
}

void WalkersMove(benchmark::State& state) {
    AIBenchWorld world;
    const std::vector<hxAI*> walkers = Walkers(world);
    if (walkers.size() != WALKERS) return state.SkipWithError("the walkers did not spawn");
    for (hxAI* ai : walkers) SendAcross(ai);
    double travelled = 0.0;
    for (auto _ : state) {
        AIBenchWorld::Advance();
        for (hxAI* ai : walkers) {
            const hxVec3 before = ai->physicsObj.OriginOf(0);
            ai->Move();
            travelled += (ai->physicsObj.OriginOf(0) - before).Length();
            if (ai->move.command == MOVE_NONE) SendAcross(ai);
        }
    }
    state.counters["units_per_frame"] = travelled / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

// The same bodies stepped by their physics alone, each by the walk's 1.5 units a frame.
void WalkersMove_PhysicsOnly(benchmark::State& state) {
    AIBenchWorld world;
    const std::vector<hxAI*> walkers = Walkers(world);
    if (walkers.size() != WALKERS) return state.SkipWithError("the walkers did not spawn");
    for (auto _ : state) {
        AIBenchWorld::Advance();
        for (hxAI* ai : walkers) {
            const float side = ai->physicsObj.OriginOf(0).x < 0.0f ? 1.5f : -1.5f;
            ai->physicsObj.AssignDelta(hxVec3(side, 0.0f, 0.0f));
            ai->physicsObj.AssignForceDeltaMove(true);
            ai->RunPhysicsStep();
        }
    }
}

const struct {
    const char* name;
    void (*run)(benchmark::State&);
} CASES[] = {
    {"BM_AICoverSearch", CoverSearch},
    {"BM_AICoverSearch_BoostDijkstra", CoverSearch_BoostDijkstra},
    {"BM_AICoverSearchMoving", CoverSearchMoving},
    {"BM_AIWalkers32Move", WalkersMove},
    {"BM_AIWalkers32Move_PhysicsOnly", WalkersMove_PhysicsOnly},
};

const bool registered = [] {
    for (const auto& c : CASES) benchmark::RegisterBenchmark(c.name, c.run)->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
