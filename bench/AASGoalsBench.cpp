// The hide search over a 50 by 40 grid of areas (2,000) whose only hidden column is the far one,
// so the flood crosses nearly every area, beside boost::graph's dijkstra_shortest_paths stopped at
// the first hidden area with the same visibility test per area (aim: within 1.5 times).
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AASGoals.h"
#include "tests/matchmod/ai/ArenaMoverFixture.h"
#include "tests/support/AASMaps.h"
#include "tests/support/PortalWorld.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Times the same search for the nearest hidden area in two ways and reports the x of each goal for
// comparison. HideBenchWorld builds the area grid, the portals and the global gamePVS that both
// searches use, so it must live as long as the loop that searches. HideSearch calls the navigation
// system with its hide callback; HideSearch_BoostDijkstra copies the reachabilities into a Boost
// graph and lets FirstHidden end the run by an exception. Loading and graph building stay outside
// the timed loops.
constexpr int COLUMNS = 50;
constexpr int ROWS = 40;
constexpr float CELL = 64.0f;
constexpr int WALKER = TFL_WALK | TFL_AIR;

// One render area per grid column, each seeing the next through the whole wall between them but
// the last, which no portal reaches.
class HideBenchWorld : public ArenaMoverFixture {
public:
    // The benchmark runs the fixture's SetUp and TearDown itself, since no test runner does it
    // here.
    HideBenchWorld() : world(COLUMNS) {
        SetUp();
        TestFileSystem().Put("maps/mp/hidegrid.aas48", AASCompileText(AASGridCells(COLUMNS, ROWS), CRC));
        grid = std::make_unique<hxAASLocal>();
        // One more than the 2,000 cells is expected, because area 0 is not a cell; the graph loop
        // below starts at 1 for the same reason.
        loaded = grid->Init("maps/mp/hidegrid.aas48", CRC) && grid->AreaFile()->AreaCount() == COLUMNS * ROWS + 1;
        // c ends at 47, so the last pair of portals joins columns 47 and 48. Column 49 gets none
        // and is the hidden one.
        for (int c = 0; c + 2 < COLUMNS; c++) {
            // Each opening needs two portals, one per direction, with their windings facing
            // opposite ways.
            world.AddPortal(c, c + 1, Wall(CELL * static_cast<float>(c + 1), false));
            world.AddPortal(c + 1, c, Wall(CELL * static_cast<float>(c + 1), true));
        }
        world.areasOfBox = [](const hxBounds& box) {
            std::vector<int> columns;
            for (int c = 0; c < COLUMNS; c++) {
                // Strict comparisons keep a box that merely touches a column's edge out of it. A
                // box from x 48 to 80 lies in columns 0 and 1; one from 64 to 96 only in column 1.
                if (box[0].x < CELL * static_cast<float>(c + 1) && box[1].x > CELL * static_cast<float>(c)) columns.push_back(c);
            }
            return columns;
        };
        gameLocal.gamePVS.Init(&world);
    }
    ~HideBenchWorld() override {
        // gamePVS was set up with a pointer to world, so it is released here, before the member is
        // destroyed after this body.
        gameLocal.gamePVS.Release();
        grid.reset();
        TearDown();
    }
    void TestBody() override {}
    static hxWinding Wall(float x, bool facesPlusX) {
        hxWinding w(4);
        w.SetNumPoints(4);
        const float y[4] = {0, CELL * ROWS, CELL * ROWS, 0};
        const float z[4] = {0, 0, 128, 128};
        for (int k = 0; k < 4; k++) w[k] = hxVec5(x, y[k], z[k], 0, 0);
        // Reversing the point order turns the winding's face the other way without moving the
        // wall.
        if (facesPlusX) w.ReverseSelf();
        return w;
    }
    hxPortalWorld world;
    std::unique_ptr<hxAASLocal> grid;
    bool loaded = false;
    // The enemy in the first column, the searcher beside it.
    const hxVec3 enemy{32.0f, 1248.0f, 1.0f};
    // x 96 is the middle of column 1 and y 1248 the middle of row 19, so the start lies well
    // inside a cell and not on a border.
    const hxVec3 from{96.0f, 1248.0f, 1.0f};
};

void HideSearch(benchmark::State& state) {
    HideBenchWorld w;
    if (!w.loaded) return state.SkipWithError("the grid did not load");
    const int start = w.grid->AreaAtPoint(w.from);
    hxAASGoal goal;
    for (auto _ : state) {
        // Built anew for each search, so work done in its constructor is timed, as the PVS setup
        // is in the Boost loop.
        wzAASFindGoalForHide callback(w.enemy);
        benchmark::DoNotOptimize(w.grid->FindNearestGoal(goal, start, w.from, w.from, WALKER, 0, 0, nullptr, 0, callback));
    }
    state.counters["goal_x"] = goal.origin.x;
}

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

// Carries the goal out of dijkstra_shortest_paths, which offers a visitor no other way to stop
// early.
struct HiddenFound {
    Vertex area;
};

// Dijkstra examines areas cheapest first: the first one hidden is the goal, and the search ends.
class FirstHidden : public boost::default_dijkstra_visitor {
public:
    FirstHidden(const hxAASFile* file_, hxPVSHandle pvs_) : file(file_), pvs(pvs_) {}
    void examine_vertex(Vertex v, const Graph&) const {
        const hxVec3 centre = file->AreaAt(static_cast<int>(v)).center + hxVec3(0.0f, 0.0f, 1.0f);
        int areas[4];
        const int count = gameLocal.gamePVS.AreasOfBounds(hxBounds(centre - hxVec3(16, 16, 16), centre + hxVec3(16, 16, 16)), areas, 4);
        // One visible render area is enough to reject the vertex. A box spanning two columns
        // therefore counts as hidden only if neither is in the PVS.
        for (int i = 0; i < count; i++) {
            if (gameLocal.gamePVS.InCurrentPVS(pvs, areas[i])) return;
        }
        throw HiddenFound{v};
    }

private:
    const hxAASFile* file;
    hxPVSHandle pvs;
};

void HideSearch_BoostDijkstra(benchmark::State& state) {
    HideBenchWorld w;
    if (!w.loaded) return state.SkipWithError("the grid did not load");
    const hxAASFile* file = w.grid->AreaFile();
    const int numAreas = file->AreaCount();
    // Vertices carry the area numbers themselves, so no mapping is needed; vertex 0 merely fills
    // the unused slot.
    Graph graph(static_cast<size_t>(numAreas));
    for (int a = 1; a < numAreas; a++) {
        for (const hxAASReachability* r = file->AreaAt(a).reach; r != nullptr; r = r->next) {
            boost::add_edge(static_cast<Vertex>(a), static_cast<Vertex>(r->toAreaNum), static_cast<float>(r->travelTime), graph);
        }
    }
    const Vertex start = static_cast<Vertex>(w.grid->AreaAtPoint(w.from));
    // Allocated once and reused; Boost initialises both maps again at the start of each search.
    std::vector<float> distances(static_cast<size_t>(numAreas));
    std::vector<Vertex> predecessors(static_cast<size_t>(numAreas));
    Vertex found = 0;
    for (auto _ : state) {
        // The same view of the enemy as the callback takes.
        const hxBounds box(w.enemy + hxVec3(-16, -16, 0), w.enemy + hxVec3(16, 16, 64));
        int areas[4];
        const int count = gameLocal.gamePVS.AreasOfBounds(box, areas, 4);
        // Taken inside the loop so that its cost is timed.
        const hxPVSHandle pvs = gameLocal.gamePVS.AllocCurrentPVS(areas, count, PVS_DEFAULT);
        try {
            boost::dijkstra_shortest_paths(graph, start,
                                           boost::predecessor_map(predecessors.data())
                                               .distance_map(distances.data())
                                               .visitor(FirstHidden(file, pvs)));
        } catch (const HiddenFound& hit) {
            found = hit.area;
        }
        // Placed after the catch, so the handle is freed whether the search was cut short by a
        // find or ran through the whole graph. Without it each iteration would keep one more
        // handle.
        gameLocal.gamePVS.FreeCurrentPVS(pvs);
        benchmark::DoNotOptimize(found);
    }
    // The hidden column spans x 3136 to 3200, so a value in that range confirms the search crossed
    // the grid.
    state.counters["goal_x"] = file->AreaAt(static_cast<int>(found)).center.x;
}

// The variable exists for its initialiser, which registers both benchmarks during static
// initialisation, under names that differ from the functions' own.
const bool registered = [] {
    benchmark::RegisterBenchmark("BM_AASHideSearch2000", HideSearch)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_AASHideSearch2000_BoostDijkstra", HideSearch_BoostDijkstra)->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
