// The obstacle-aware route search: 32 walking AIs planning their next stretch (up to five cells)
// on a 24 x 24 grid among 50 tracked standing movers, the search's steps driven as the mover
// drives them, beside boost::graph's astar_search on the same crossing graph and step costs.
#include "framework/aas/AASFileLocal.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AIMoveState.h"
#include "matchmod/ai/AI_routeSearch.h"
#include "matchmod/ai/ObstacleTracker.h"
#include "tests/support/AASMaps.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace {

// 24 cells of 64 units make a field 1536 units on a side.
constexpr int GRID_SIDE = 24;
constexpr float CELL = 64.0f;
// The same number goes into the compiled grid text and into aas.Init, so the two uses must stay
// equal.
constexpr unsigned GRID_CRC = 6202;
constexpr int NUM_OBSTACLES = 50;
constexpr int NUM_AIS = 32;
// Far more pops than a 512-node search can make: a guard, never reached.
constexpr int MAX_POPS = 4096;
const char* const GRID_FILE = "maps/mp/obstaclegrid.aas48";

// The state wraps at 32 bits and the weak low byte is thrown away. Obstacles and queries draw from
// one seed in turn, so changing the number of obstacles also moves the queries.
uint32_t NextRandom(uint32_t& seed) {
    seed = seed * 69069u + 1u;
    return seed >> 8;
}

float RandomIn(uint32_t& seed, float low, float high) {
    return low + (high - low) * static_cast<float>(NextRandom(seed) & 0xffff) / 65535.0f;
}

// Area 0 stands for no area; the constructor keeps only queries whose two areas are above it.
struct Query {
    hxVec3 start;
    int startArea = 0;
    hxVec3 goal;
    int goalArea = 0;
};

// The grid as navigation set 0 with 50 standing obstacles linked into its areas, and 32 queries.
class BenchField {
public:
    BenchField() {
        // All five globals are saved before the first is replaced. The destructor puts them back
        // even when loading fails below, because the constructor still completes.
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
        // The grid must be in the test file system before Init is asked to open it by the same
        // name.
        TestFileSystem().Put(GRID_FILE, AASCompileText(AASGridCells(GRID_SIDE, GRID_SIDE), GRID_CRC));
        loaded = aas.Init(GRID_FILE, GRID_CRC);
        if (!loaded) return;
        gameLocal.gameTime = 1000000;
        obstacleTracker.Reset();
        const hxAASFile* file = aas.GetFile();
        const float size = GRID_SIDE * CELL;
        uint32_t seed = 62;
        for (int i = 0; i < NUM_OBSTACLES; i++) {
            wzTrackedObstacle* record = obstacleTracker.AllocRecord();
            // Centres keep 128 units from the border, so with a half size of 44 the grown boxes
            // stay inside the grid.
            const hxVec3 at(RandomIn(seed, 128.0f, size - 128.0f), RandomIn(seed, 128.0f, size - 128.0f), 1.0f);
            // A walker-sized body grown by half the walker and 4, as the tracker grows it.
            const float half = 16.0f + 28.0f;
            // CollectAreas is handed only the record and a number, so the file and the box to scan
            // have to be set on the tracker first.
            obstacleTracker.scanFile = file;
            obstacleTracker.scanBounds = hxBounds(at - hxVec3(half, half, 1.0f), at + hxVec3(half, half, 63.0f));
            record->areas.Clear();
            obstacleTracker.CollectAreas(record, 1);
            const hxBounds& b = obstacleTracker.scanBounds;
            wzObstacleCorners& block = record->navSet[0];
            // The corners go around the base of the box in order, so neighbours in the array share
            // a side. For a centre at x = 500 the sides lie at 456 and 544.
            block.corners[0] = hxVec3(b[0].x, b[0].y, b[0].z);
            block.corners[1] = hxVec3(b[0].x, b[1].y, b[0].z);
            block.corners[2] = hxVec3(b[1].x, b[1].y, b[0].z);
            block.corners[3] = hxVec3(b[1].x, b[0].y, b[0].z);
            for (int c = 0; c < 4; c++) {
                // The base lies at z = 0, so the lookup is lifted by one unit, to the height used
                // for the query points. A corner outside the areas gets a null pointer.
                const int area = file->AreaAtPoint(block.corners[c] + hxVec3(0, 0, 1));
                block.cornerArea[c] = area > 0 ? &file->AreaAt(area) : nullptr;
            }
            // Linking comes last, once the record has its areas and corners.
            record->LinkToAreas();
        }
        for (int i = 0; i < NUM_AIS; i++) {
            Query q;
            // The search plans the next stretch of a walk: goals a few cells away.
            q.start = hxVec3(RandomIn(seed, 8.0f, size - 8.0f), RandomIn(seed, 8.0f, size - 8.0f), 1.0f);
            q.goal = q.start + hxVec3(RandomIn(seed, -320.0f, 320.0f), RandomIn(seed, -320.0f, 320.0f), 0.0f);
            // A goal drawn past the border is pulled back to 8 units inside it, so some stretches
            // are shorter than the draw: from x = 100, an offset of -320 ends at 8.
            q.goal.x = std::clamp(q.goal.x, 8.0f, size - 8.0f);
            q.goal.y = std::clamp(q.goal.y, 8.0f, size - 8.0f);
            q.startArea = file->AreaAtPoint(q.start);
            q.goalArea = file->AreaAtPoint(q.goal);
            if (q.startArea > 0 && q.goalArea > 0) queries.push_back(q);
        }
        // One dropped query is enough to fail the whole set. Both benchmarks can then count
        // NUM_AIS items per pass without checking.
        loaded = queries.size() == NUM_AIS;
    }
    ~BenchField() {
        // The obstacle records hold pointers to areas of this grid, so they go before the grid is
        // shut down. The shutdown still runs with the test services in place, and the saved ones
        // return after it.
        obstacleTracker.Reset();
        obstacleRouteSearch.move = nullptr;
        aas.Shutdown();
        AASFileManager = savedManager;
        hxLib::commonService = savedLibCommon;
        hxLib::fileService = savedLibFiles;
        common = savedCommon;
        fileSystem = savedFiles;
        TestFileSystem().files.erase(GRID_FILE);
        TestCommon().Clear();
    }
    // A copy would restore the globals a second time when destroyed, so copying is ruled out.
    BenchField(const BenchField&) = delete;
    BenchField& operator=(const BenchField&) = delete;

    // Marks the benchmark as skipped on failure, but the caller must still return by itself.
    bool Ready(benchmark::State& state) const {
        if (!loaded) state.SkipWithError("the grid or its queries did not load");
        return loaded;
    }

    hxAASLocal aas;
    std::vector<Query> queries;
    bool loaded = false;

private:
    hxCommon* savedCommon;
    hxFileSystem* savedFiles;
    hxCommon* savedLibCommon;
    hxFileSystem* savedLibFiles;
    hxAASFileManager* savedManager;
};

// The mover's driver: seed from the start area, pop the best, stop on entering the goal area.
bool DriveSearch(wzObstacleRouteSearch& search, const hxAASFile* file, hxAIMoveState& move) {
    // The search keeps this pointer after the call, so the move must outlive it or the pointer
    // must be cleared.
    search.move = &move;
    search.Clear();
    for (const hxAASReachability* r = file->AreaAt(move.pathStartArea).reach; r != nullptr; r = r->next) {
        // A null parent marks the first crossings of a route, the ones that leave the start area.
        search.ExpandReach(r, nullptr);
    }
    for (int pops = 0; pops < MAX_POPS; pops++) {
        // Sorting is put off until a node is about to be taken, so several changes cost one sort.
        // The best node is at the end of the array, where the pop takes it.
        if (search.resortOpen) search.SortOpen();
        // When the open list runs dry, the nodes set aside in the overflow list move into it and
        // are sorted. Its count and best entry are cleared with it, or the same nodes would be
        // moved again. With both lists empty there is no route.
        if (search.openCount == 0) {
            if (search.overflowCount == 0) return false;
            for (int i = 0; i < search.overflowCount; i++) search.open[search.openCount++] = search.overflow[i];
            search.overflowCount = 0;
            search.overflowBest = nullptr;
            search.SortOpen();
        }
        wzRouteNode* node = search.open[--search.openCount];
        // A node that was already expanded can still turn up in the list; skipping it avoids
        // expanding its area twice through the same node.
        if (node->closed) continue;
        node->closed = true;
        // The goal is tested when a node is popped, not when it is added, so a cheaper way in that
        // is still open gets its turn first. The result also depends on StorePath.
        if (node->reach->toAreaNum == move.pathGoalArea) return search.StorePath(node);
        for (const hxAASReachability* r = file->AreaAt(node->reach->toAreaNum).reach; r != nullptr; r = r->next) {
            search.ExpandReach(r, node);
        }
    }
    return false;
}

void BM_ObstacleRouteSearch(benchmark::State& state) {
    BenchField field;
    if (!field.Ready(state)) return;
    // This is the shared search object, so the settings below stay on it for all the passes;
    // DriveSearch itself changes only the move and the search state.
    wzObstacleRouteSearch& search = obstacleRouteSearch;
    search.aas = &field.aas;
    search.halfWidth = 16.0f;
    search.ignoreA = nullptr;
    search.ignoreB = nullptr;
    search.showSearch = false;
    // Sized once and not grown later, because the search holds the address of one of its elements.
    std::vector<hxAIMoveState> moves(field.queries.size());
    for (size_t i = 0; i < moves.size(); i++) {
        moves[i].pathStartPos = field.queries[i].start;
        moves[i].pathStartArea = field.queries[i].startArea;
        moves[i].pathGoalPos = field.queries[i].goal;
        moves[i].pathGoalArea = field.queries[i].goalArea;
        moves[i].travelFlags = TFL_WALK;
    }
    int64_t found = 0;
    for (auto _ : state) {
        for (hxAIMoveState& move : moves) found += DriveSearch(search, field.aas.GetFile(), move) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    if (found == 0) state.SkipWithError("no route found");
    // Reaches 32 when each query finds a route. The peer reports the same counter, which shows
    // whether both solve equally many.
    state.counters["routes/iter"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * NUM_AIS);
    // The moves are about to be destroyed, and the shared search would be left pointing at the
    // last one.
    search.move = nullptr;
}
BENCHMARK(BM_ObstacleRouteSearch)->Unit(benchmark::kMicrosecond);

// The peer: one vertex per crossing (its start point), edges to the crossings of its target
// area with the search's own step cost (length, the crossing's time, 128 to pass an obstacle,
// none where blocked), and one more vertex per query for its start.
using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

// Carries the vertex out of the search, since several crossings can lead into the same goal area.
struct FoundGoal {
    Vertex at;
};

class StopAtGoalArea : public boost::default_astar_visitor {
public:
    StopAtGoalArea(const std::vector<int>& targetArea, int goalArea) : targetArea(&targetArea), goalArea(goalArea) {}
    void examine_vertex(Vertex v, const Graph&) const {
        // Vertices past the end of targetArea are the query starts, which have no target area. The
        // size check must come first to keep them from being used as an index.
        if (v < targetArea->size() && (*targetArea)[v] == goalArea) throw FoundGoal{v};
    }

private:
    // Held as a pointer because the visitor is passed by value, so a copy doesn't duplicate the
    // whole vector.
    const std::vector<int>* targetArea;
    int goalArea;
};

// Step cost by the search's rules from a point in an area to a crossing's start; 0 when blocked.
float StepCost(const hxAASFile* file, int area, const hxVec3& from, const hxVec3& to) {
    wzObstacleTracker& tracker = obstacleTracker;
    float penalty = 0.0f;
    // The call reports details through tracker.hit, which is read here only after it has returned
    // true.
    if (tracker.FindObstacleOnSegment(0.0f, &file->AreaAt(area), from, to, 0, nullptr, nullptr, nullptr)) {
        // With neither corner open there is no way round the obstacle. The next test blocks a step
        // whose end lies inside it.
        if (!tracker.hit.startCornerOpen && !tracker.hit.endCornerOpen) return 0.0f;
        if (tracker.hit.obstacle->navSet[0].Contains(to)) return 0.0f;
        penalty = wzObstacleRouteSearch::CROSSING_PENALTY;
    }
    // A 64-unit step costs 64 with nothing in the way and 192 when it has to pass an obstacle.
    return (to - from).Length() + penalty;
}

void BM_ObstacleRouteSearch_BoostAStar(benchmark::State& state) {
    BenchField field;
    if (!field.Ready(state)) return;
    const hxAASFile* file = field.aas.GetFile();
    std::vector<const hxAASReachability*> crossings;
    std::map<const hxAASReachability*, Vertex> vertexOf;
    // Area numbers start at 1, as 0 means no area.
    for (int a = 1; a < file->AreaCount(); a++) {
        for (const hxAASReachability* r = file->AreaAt(a).reach; r != nullptr; r = r->next) {
            if ((r->travelType & TFL_WALK) == 0) continue;
            // The size before the push is the index the crossing is about to get, so vertex
            // numbers and positions in crossings agree.
            vertexOf[r] = crossings.size();
            crossings.push_back(r);
        }
    }
    const size_t numCrossings = crossings.size();
    // Crossings take the first vertices and the queries follow, so query q is vertex numCrossings
    // + q. The points array uses the same order.
    Graph graph(numCrossings + field.queries.size());
    std::vector<int> targetArea(numCrossings);
    std::vector<hxVec3> points(numCrossings + field.queries.size());
    for (size_t i = 0; i < numCrossings; i++) {
        const hxAASReachability* r = crossings[i];
        targetArea[i] = r->toAreaNum;
        points[i] = r->start;
        for (const hxAASReachability* next = file->AreaAt(r->toAreaNum).reach; next != nullptr; next = next->next) {
            // Leaves out crossings that lead straight back to the area just left, and those
            // without a vertex because they aren't walked. The count test keeps the later
            // vertexOf[next] from inserting a false entry for vertex 0.
            if (next->toAreaNum == r->fromAreaNum || vertexOf.count(next) == 0) continue;
            const float step = StepCost(file, r->toAreaNum, r->start, next->start);
            if (step == 0.0f) continue;
            // The weight covers passing through crossing i and walking on to the next one. With a
            // travel time of 10 and a clear 64-unit walk it is 74.
            boost::add_edge(i, vertexOf[next], step + static_cast<float>(r->travelTime), graph);
        }
    }
    for (size_t q = 0; q < field.queries.size(); q++) {
        const Query& query = field.queries[q];
        points[numCrossings + q] = query.start;
        for (const hxAASReachability* r = file->AreaAt(query.startArea).reach; r != nullptr; r = r->next) {
            if (vertexOf.count(r) == 0) continue;
            const float step = StepCost(file, query.startArea, query.start, r->start);
            // No travel time is added here, since the first crossing's time is charged on the
            // edges that leave it.
            if (step != 0.0f) boost::add_edge(numCrossings + q, vertexOf[r], step, graph);
        }
    }
    // Shared by all queries, as astar_search resets both maps at the start of each call.
    std::vector<float> distances(boost::num_vertices(graph));
    std::vector<Vertex> predecessors(boost::num_vertices(graph));
    int64_t found = 0;
    for (auto _ : state) {
        for (size_t q = 0; q < field.queries.size(); q++) {
            const hxVec3 goal = field.queries[q].goal;
            // Edge weights are the distance between two crossings plus travel time and any
            // penalty, so the straight line to the goal doesn't overestimate the remaining walk.
            auto guess = [&points, goal](Vertex v) { return (points[v] - goal).Length(); };
            try {
                // Obstacle tests were all made while the graph was built, so the timed part is
                // only the graph search and the throw that ends it.
                boost::astar_search(graph, numCrossings + q, guess,
                                    boost::predecessor_map(predecessors.data())
                                        .distance_map(distances.data())
                                        .visitor(StopAtGoalArea(targetArea, field.queries[q].goalArea)));
            } catch (const FoundGoal&) {
                found++;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    if (found == 0) state.SkipWithError("no A* route found");
    state.counters["routes/iter"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * NUM_AIS);
}
BENCHMARK(BM_ObstacleRouteSearch_BoostAStar)->Unit(benchmark::kMicrosecond);

}  // namespace
