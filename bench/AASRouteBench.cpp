// Navigation on a 100 x 100 grid of floor cells (10,000 areas), next to boost::graph: a cold route
// (the flood from the goal included) beside dijkstra_shortest_paths from the goal, cached routes
// beside one astar_search per query, the area of 100,000 points beside a scan of all area
// bounds, and loading the grid's file beside tokenising the same text with the base lexer.
#include "baselib/text/Lexer.h"
#include "framework/aas/AASFileLocal.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "tests/support/AASMaps.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// GridText, the count check in BenchNav and GridBounds all depend on this side, so one change
// resizes the compiled grid, the check and the region the random points are drawn from.
constexpr int GRID_SIDE = 100;
// Compiled into the grid's text and handed again to Init and Load, so both sides must take it from
// here.
constexpr unsigned GRID_CRC = 5757;
constexpr int WALKER = TFL_WALK | TFL_AIR;
constexpr int QUERIES = 1000;
constexpr int POINTS = 100000;
const char* const GRID_FILE = "maps/mp/benchgrid.aas48";

// Built on the first call and kept until the program ends, so callers may hold the reference. The
// load benchmarks call it before their loops, which keeps the compiling out of their times.
const std::string& GridText() {
    static const std::string text = AASCompileText(AASGridCells(GRID_SIDE, GRID_SIDE), GRID_CRC);
    return text;
}

// A linear congruential step modulo 2^32 that advances the caller's seed in place. The low eight
// bits are dropped because they repeat with short periods in such a generator, which leaves a
// value below 2^24. From seed 57 the new seed is 3936934 and the result 15378.
uint32_t NextRandom(uint32_t& seed) {
    seed = seed * 69069u + 1u;
    return seed >> 8;
}

// The grid loaded into the game's navigation object, with the services it prints and reads
// through pointed at the test doubles and given back afterwards.
class BenchNav {
public:
    // All five globals are saved before any is replaced, and both the doubles and the grid's text
    // are in place before Init looks for the file.
    BenchNav() {
        savedCommon = common;
        savedFiles = fileSystem;
        savedLibCommon = hxLib::commonService;
        savedLibFiles = hxLib::fileService;
        savedManager = AASFileManager;
        common = &TestCommon();
        fileSystem = &TestFileSystem();
        hxLib::commonService = &TestCommon();
        hxLib::fileService = &TestFileSystem();
        AASFileManager = AASFileManagerService();
        TestFileSystem().Put(GRID_FILE, GridText());
        // The && keeps AreaFile from being used after a failed Init. The count must exceed 10,000,
        // not equal it, because areas are numbered from 1 here and entry 0 stands for no cell.
        loaded = aas.Init(GRID_FILE, GRID_CRC) && aas.AreaFile()->AreaCount() > GRID_SIDE * GRID_SIDE;
    }
    // The navigation shuts down first, while the services and manager it was loaded with are still
    // installed. Only then do the saved pointers go back.
    ~BenchNav() {
        aas.Shutdown();
        AASFileManager = savedManager;
        hxLib::commonService = savedLibCommon;
        hxLib::fileService = savedLibFiles;
        common = savedCommon;
        fileSystem = savedFiles;
        TestFileSystem().files.erase(GRID_FILE);
        TestCommon().Clear();
    }

    // Callers return on false before touching the area file, since the code ahead of their loops
    // already reads areas from it.
    bool Ready(benchmark::State& state) const {
        if (!loaded) state.SkipWithError("the grid did not load");
        return loaded;
    }

    // Areas spread over the grid in no order.
    std::vector<int> RandomAreas(int count, uint32_t seed) const {
        // The seed is taken by value, so equal arguments give equal lists. Both cached-route
        // benchmarks rely on this to ask the same queries.
        std::vector<int> areas(static_cast<size_t>(count));
        const uint32_t numAreas = static_cast<uint32_t>(aas.AreaFile()->AreaCount());
        // The remainder plus one stays within 1 and numAreas - 1, so area 0 is never picked. With
        // 10,001 areas, 15378 gives 5378 + 1 = 5379. Repeats are possible.
        for (int& a : areas) a = 1 + static_cast<int>(NextRandom(seed) % (numAreas - 1));
        return areas;
    }

    hxAASLocal aas;
    bool loaded = false;

private:
    // Borrowed pointers, held only to be put back; nothing here deletes them.
    hxCommon* savedCommon;
    hxFileSystem* savedFiles;
    hxCommon* savedLibCommon;
    hxFileSystem* savedLibFiles;
    hxAASFileManager* savedManager;
};

// The peer: the reachabilities as a weighted graph of areas; edges run against travel so that
// one search from the goal reaches every start.
using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, int>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

// Vertex numbers are area numbers, so the centres, distances and predecessors are all indexed by
// area without translation.
struct PeerGraph {
    explicit PeerGraph(const hxAASLocal& aas) : graph(static_cast<size_t>(aas.AreaFile()->AreaCount())) {
        const hxAASFile* file = aas.AreaFile();
        const int numAreas = file->AreaCount();
        for (int a = 1; a < numAreas; a++) {
            const hxAASArea& area = file->AreaAt(a);
            // Starting at area 1 leaves this list one place short until the dummy centre for area
            // 0 is inserted after the loop. Inside the loop, centres are therefore read from the
            // file, not from here.
            centers.push_back(area.center);
            for (const hxAASReachability* r = area.reach; r; r = r->next) {
                // The cost of going from the area's centre to where the reachability starts, and
                // then taking it.
                const int weight = r->travelTime + aas.TravelTimeInsideArea(a, area.center, r->start) + 1;
                boost::add_edge(static_cast<Vertex>(r->toAreaNum), static_cast<Vertex>(a), weight, graph);
                const float d = (file->AreaAt(r->toAreaNum).center - area.center).Length();
                // Keeping the smallest ratio means distance times timePerUnit cannot exceed the
                // cost of any chain of edges, as a straight line is no longer than the chain.
                // Edges of 20 and 40 over 64 units leave 0.3125, so 640 units are guessed at 200.
                // Coinciding centres are passed over to avoid dividing by zero.
                if (d > 0.0f) timePerUnit = std::min(timePerUnit, static_cast<float>(weight) / d);
            }
        }
        centers.insert(centers.begin(), hxVec3(0, 0, 0));
        // Sized once and reused by every search, so the timed loops do not allocate these two
        // arrays.
        distances.resize(static_cast<size_t>(numAreas));
        predecessors.resize(static_cast<size_t>(numAreas));
    }
    Graph graph;
    std::vector<hxVec3> centers;
    float timePerUnit = 1e9f;   // the cheapest time per unit of distance: keeps the A* guess admissible
    std::vector<int> distances;
    std::vector<Vertex> predecessors;
};

void BM_AASRouteCold(benchmark::State& state) {
    BenchNav nav;
    if (!nav.Ready(state)) return;
    const int goal = 1;
    const int start = nav.aas.AreaFile()->AreaCount() - 1;
    const hxVec3 origin = nav.aas.AreaMidpoint(start);
    int travelTime = 0;
    const hxAASReachability* reach = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        // Dropping the goal's cache in each iteration is what keeps the route cold; the paused
        // timer leaves the dropping itself out of the result.
        nav.aas.InvalidateAreaCaches(goal);
        state.ResumeTiming();
        benchmark::DoNotOptimize(nav.aas.RouteToGoalArea(start, origin, goal, WALKER, travelTime, &reach));
    }
    if (reach == nullptr) state.SkipWithError("no route across the grid");
    state.counters["time"] = travelTime;
}
BENCHMARK(BM_AASRouteCold)->Unit(benchmark::kMicrosecond);

void BM_AASRouteCold_BoostDijkstra(benchmark::State& state) {
    BenchNav nav;
    if (!nav.Ready(state)) return;
    PeerGraph peer(nav.aas);
    const Vertex goal = 1;
    for (auto _ : state) {
        // Plain array pointers can serve as property maps because vecS makes the vertex
        // descriptors integers. With no visitor to stop it, the search settles every vertex that
        // can be reached.
        boost::dijkstra_shortest_paths(
            peer.graph, goal,
            boost::predecessor_map(peer.predecessors.data()).distance_map(peer.distances.data()));
        benchmark::DoNotOptimize(peer.distances.back());
    }
    // The last entry is the area BM_AASRouteCold starts from, so both "time" counters describe the
    // same pair. They need not be equal, as the peer's weights are measured from area centres.
    state.counters["time"] = peer.distances.back();
}
BENCHMARK(BM_AASRouteCold_BoostDijkstra)->Unit(benchmark::kMicrosecond);

void BM_AASRouteCached(benchmark::State& state) {
    BenchNav nav;
    if (!nav.Ready(state)) return;
    const std::vector<int> starts = nav.RandomAreas(QUERIES, 57);
    const std::vector<int> goals = nav.RandomAreas(4, 91);
    std::vector<hxVec3> origins;
    // Midpoints are worked out ahead so that the loop times only the route queries.
    for (int s : starts) origins.push_back(nav.aas.AreaMidpoint(s));
    int travelTime = 0;
    const hxAASReachability* reach = nullptr;
    // One query per goal with the same travel flags, so the first-time work for each goal falls
    // outside the timed loop.
    for (int g : goals) nav.aas.RouteToGoalArea(starts[0], origins[0], g, WALKER, travelTime, &reach);
    int64_t found = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < starts.size(); i++) {
            // The mask cycles through the goals and works only because there are four, a power of
            // two: query 5 uses goals[1].
            found += nav.aas.RouteToGoalArea(starts[i], origins[i], goals[i & 3], WALKER, travelTime, &reach);
        }
        benchmark::DoNotOptimize(found);
    }
    if (found == 0) state.SkipWithError("no cached route found");
    state.SetItemsProcessed(state.iterations() * QUERIES);
}
BENCHMARK(BM_AASRouteCached)->Unit(benchmark::kMicrosecond);

// Thrown to leave astar_search early, which has no other way to stop at a chosen vertex.
struct FoundGoal {};

class StopAtGoal : public boost::default_astar_visitor {
public:
    explicit StopAtGoal(Vertex goal) : goal(goal) {}
    // A vertex is examined when it leaves the queue, and with this guess its distance is then
    // final. Stopping when it is first discovered could accept a longer route.
    void examine_vertex(Vertex v, const Graph&) const {
        if (v == goal) throw FoundGoal{};
    }

private:
    Vertex goal;
};

// One A* per query, from the goal against travel, guessing the rest by straight distance.
void BM_AASRouteCached_BoostAStar(benchmark::State& state) {
    BenchNav nav;
    if (!nav.Ready(state)) return;
    PeerGraph peer(nav.aas);
    const std::vector<int> starts = nav.RandomAreas(QUERIES, 57);
    const std::vector<int> goals = nav.RandomAreas(4, 91);
    int64_t found = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < starts.size(); i++) {
            // The search begins at the query's goal and ends at its start, because the graph's
            // edges run against travel.
            const Vertex from = static_cast<Vertex>(goals[i & 3]);
            const Vertex to = static_cast<Vertex>(starts[i]);
            const hxVec3 target = peer.centers[to];
            auto guess = [&peer, target](Vertex v) {
                // Truncation only lowers the guess, so it stays within the bound that timePerUnit
                // gives.
                return static_cast<int>((peer.centers[v] - target).Length() * peer.timePerUnit);
            };
            // A search that returns normally has run out of vertices without meeting the start, so
            // only the exception counts as found. The time per query includes the throw and the
            // resetting of the maps for the whole graph.
            try {
                boost::astar_search(peer.graph, from, guess,
                                    boost::predecessor_map(peer.predecessors.data())
                                        .distance_map(peer.distances.data())
                                        .visitor(StopAtGoal(to)));
            } catch (const FoundGoal&) {
                found++;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    if (found == 0) state.SkipWithError("no A* route found");
    state.SetItemsProcessed(state.iterations() * QUERIES);
}
BENCHMARK(BM_AASRouteCached_BoostAStar)->Unit(benchmark::kMicrosecond);

std::vector<hxVec3> RandomPoints(const hxBounds& bounds) {
    std::vector<hxVec3> points(POINTS);
    // The fixed seed gives both point benchmarks the same points.
    uint32_t seed = 13;
    auto along = [&seed](float lo, float hi) {
        // Sixteen bits over 65536 give a fraction from 0 up to but not including 1. Between 0 and
        // 6400, a draw of 32768 lands on 3200.
        return lo + (hi - lo) * static_cast<float>(NextRandom(seed) & 0xffff) / 65536.0f;
    };
    for (hxVec3& p : points) {
        // Height is drawn one unit inside the bounds, from 1 to 127 for the grid, so no point lies
        // on the floor or ceiling plane.
        p = hxVec3(along(bounds[0].x, bounds[1].x), along(bounds[0].y, bounds[1].y),
                   along(bounds[0].z + 1.0f, bounds[1].z - 1.0f));
    }
    return points;
}

// Takes each cell as 64 units square, which makes the grid 6400 units on a side.
hxBounds GridBounds() { return hxBounds(hxVec3(0, 0, 0), hxVec3(64.0f * GRID_SIDE, 64.0f * GRID_SIDE, 128)); }

void BM_AASAreaAtPoint(benchmark::State& state) {
    BenchNav nav;
    if (!nav.Ready(state)) return;
    const std::vector<hxVec3> points = RandomPoints(GridBounds());
    int64_t inside = 0;
    for (auto _ : state) {
        // The comparison binds before the addition, so each point adds 0 or 1.
        for (const hxVec3& p : points) inside += nav.aas.AreaAtPoint(p) != 0;
        benchmark::DoNotOptimize(inside);
    }
    if (inside == 0) state.SkipWithError("no point fell in an area");
    state.SetItemsProcessed(state.iterations() * POINTS);
    state.counters["depth"] = nav.aas.AreaFile()->MaxTreeDepth();
}
BENCHMARK(BM_AASAreaAtPoint)->Unit(benchmark::kMillisecond);

void BM_AASAreaAtPoint_BoundsScan(benchmark::State& state) {
    BenchNav nav;
    if (!nav.Ready(state)) return;
    const hxAASFile* file = nav.aas.AreaFile();
    std::vector<hxBounds> bounds;
    // Area 0 is left out, so index a in this list holds area a + 1.
    for (int a = 1; a < file->AreaCount(); a++) bounds.push_back(file->AreaAt(a).bounds);
    const std::vector<hxVec3> points = RandomPoints(GridBounds());
    int64_t inside = 0;
    for (auto _ : state) {
        for (const hxVec3& p : points) {
            for (size_t a = 0; a < bounds.size(); a++) {
                const hxBounds& b = bounds[a];
                // Both ends are inclusive, so a point on a shared face belongs to the
                // lowest-numbered area that touches it.
                if (p.x >= b[0].x && p.x <= b[1].x && p.y >= b[0].y && p.y <= b[1].y && p.z >= b[0].z &&
                    p.z <= b[1].z) {
                    // Adds the area's number, not 1, so this sum is not comparable with the count
                    // in BM_AASAreaAtPoint. It only gives the scan a result that must be computed.
                    inside += static_cast<int64_t>(a) + 1;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_AASAreaAtPoint_BoundsScan)->Unit(benchmark::kMillisecond);

void BM_AASLoadGrid(benchmark::State& state) {
    const std::string& text = GridText();
    hxCommon* savedLibCommon = hxLib::commonService;
    // Load is handed the text in memory, so only the common service is swapped here, without a
    // whole BenchNav.
    hxLib::commonService = &TestCommon();
    bool ok = true;
    for (auto _ : state) {
        // A new object each time, so every load starts empty; freeing it at the end of the
        // iteration is timed too.
        auto file = std::make_unique<hxAASFileLocal>();
        // One failed load keeps ok false for the rest of the run, and the error is reported after
        // the loop, once the service is restored.
        ok &= file->Load(GRID_FILE, text.data(), static_cast<int>(text.size()), GRID_CRC, false) ==
              hxAASFileLocal::LoadResult::Ok;
        benchmark::DoNotOptimize(file.get());
    }
    hxLib::commonService = savedLibCommon;
    TestCommon().Clear();
    if (!ok) state.SkipWithError("the grid's file did not load");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_AASLoadGrid)->Unit(benchmark::kMillisecond);

void BM_AASLoadGrid_LexerTokens(benchmark::State& state) {
    const std::string& text = GridText();
    int64_t tokens = 0;
    for (auto _ : state) {
        // A new lexer starts each pass at the beginning of the text.
        hxLexer lex(text.data(), static_cast<int32_t>(text.size()), GRID_FILE,
                    LEXF_SUPPRESS_ERRORS | LEXF_SUPPRESS_WARNINGS | LEXF_NO_STRING_JOINING);
        hxToken t;
        while (lex.ReadToken(&t)) tokens++;
        benchmark::DoNotOptimize(t.Length());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    // The count runs over all iterations, so dividing gives the tokens of one pass: 50,000 over 10
    // iterations would show as 5,000.
    state.counters["tokens"] = static_cast<double>(tokens) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AASLoadGrid_LexerTokens)->Unit(benchmark::kMillisecond);

}  // namespace
