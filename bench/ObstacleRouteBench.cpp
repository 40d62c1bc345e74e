// Obstacle avoidance: routes for 32 movers among 50 grown obstacle outlines (push out, grow,
// prune, choose and straighten the path tree) beside boost::graph's astar_search over the
// visibility graph of the same outlines' corners.
#include "matchmod/ai/AI_pathing.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int NUM_OBSTACLES = 50;
constexpr int NUM_MOVERS = 32;

// A linear congruential step that wraps at 32 bits. The low eight bits are dropped because they
// repeat with short periods. The seed is advanced in place, so adding or removing a call changes
// each later draw.
uint32_t NextRandom(uint32_t& seed) {
    seed = seed * 69069u + 1u;
    return seed >> 8;
}

// Uses 16 bits of the draw and includes both ends: 0 gives low and 65535 gives high.
float RandomIn(uint32_t& seed, float low, float high) {
    return low + (high - low) * float(NextRandom(seed) & 0xffff) / 65535.0f;
}

wzObstacle BoxObstacle(float x0, float y0, float x1, float y1) {
    wzObstacle o;
    o.outline.numPoints = 4;
    o.outline.p[0] = hxVec2(x0, y0);
    o.outline.p[1] = hxVec2(x0, y1);
    o.outline.p[2] = hxVec2(x1, y1);
    o.outline.p[3] = hxVec2(x1, y0);
    // The extent has to be set after the corners are written. The spacing test in Layout and
    // CrossesInside both read it.
    o.SetExtent();
    o.owner = nullptr;
    return o;
}

// 50 boxes apart from one another in a 1200-unit square, and 32 start and goal pairs on its
// left and right edges.
struct Layout {
    std::vector<wzObstacle> obstacles;
    std::vector<hxVec2> starts, goals;
    Layout() {
        // A fixed seed keeps the layout the same from run to run, so timings can be compared.
        uint32_t seed = 2150;
        // Boxes are drawn until 50 are accepted; a rejected one just costs another draw.
        while (int(obstacles.size()) < NUM_OBSTACLES) {
            const float x = RandomIn(seed, -450, 400);
            const float y = RandomIn(seed, -600, 550);
            const wzObstacle box = BoxObstacle(x, y, x + RandomIn(seed, 20, 50), y + RandomIn(seed, 20, 50));
            bool apart = true;
            for (const wzObstacle& o : obstacles) {
                // Two boxes are too close when their gap is 8 or less on both axes. A box ending
                // at x = 100 and one starting at 108 still count as touching, since 100 + 8 >=
                // 108; a start at 109 passes.
                if (box.extent[1].x + 8 >= o.extent[0].x && o.extent[1].x + 8 >= box.extent[0].x &&
                    box.extent[1].y + 8 >= o.extent[0].y && o.extent[1].y + 8 >= box.extent[0].y) {
                    apart = false;
                }
            }
            if (apart) obstacles.push_back(box);
        }
        for (int i = 0; i < NUM_MOVERS; i++) {
            // Boxes reach at most from -450 to 450 in x, so starts and goals at 560 either side
            // stand at least 110 units clear of them.
            starts.emplace_back(-560.0f, RandomIn(seed, -500, 500));
            goals.emplace_back(560.0f, RandomIn(seed, -500, 500));
        }
    }
};

// Built on first use and then shared, so both benchmarks route through the same boxes between the
// same points.
const Layout& TheLayout() {
    static const Layout layout;
    return layout;
}

void BM_RouteAroundObstacles(benchmark::State& state) {
    const Layout& layout = TheLayout();
    // Wide enough to hold the boxes, which stay within 600 of the origin, and the start and goal
    // points.
    const hxBounds bounds(hxVec3(-900, -900, -900), hxVec3(900, 900, 900));
    int64_t found = 0;
    for (auto _ : state) {
        for (int i = 0; i < NUM_MOVERS; i++) {
            wzObstacleRoute route;
            const hxVec3 start(layout.starts[i].x, layout.starts[i].y, 0.0f);
            const hxVec3 goal(layout.goals[i].x, layout.goals[i].y, 0.0f);
            // The route is preset to the straight walk to the goal, so its fields hold usable
            // values before the search runs.
            route.clearStart = start;
            route.clearGoal = goal;
            route.steerPos = goal;
            if (RouteAmongObstacles(layout.obstacles.data(), NUM_OBSTACLES, bounds, 0.0f, hxVec2(1, 0), start, goal, route)) {
                found++;
            }
            benchmark::DoNotOptimize(route.steerPos);
        }
    }
    if (found == 0) state.SkipWithError("no route found");
    state.SetItemsProcessed(state.iterations() * NUM_MOVERS);
}
BENCHMARK(BM_RouteAroundObstacles)->Unit(benchmark::kMicrosecond);

using CornerGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                          boost::property<boost::edge_weight_t, float>>;
using CornerVertex = boost::graph_traits<CornerGraph>::vertex_descriptor;

// Tests 15 evenly spaced points between a and b, leaving out both ends. Each box is shrunk by 0.1,
// so a line along a box's own side stays open, while its diagonal is blocked by the middle sample.
bool CrossesInside(const hxVec2& a, const hxVec2& b, const std::vector<wzObstacle>& obstacles) {
    for (const wzObstacle& o : obstacles) {
        for (int s = 1; s < 16; s++) {
            const hxVec2 p = a + (b - a) * (float(s) / 16.0f);
            if (p.x > o.extent[0].x + 0.1f && p.x < o.extent[1].x - 0.1f && p.y > o.extent[0].y + 0.1f &&
                p.y < o.extent[1].y - 0.1f) {
                return true;
            }
        }
    }
    return false;
}

// The visibility graph over every corner and the movers' starts and goals, built once.
struct CornerPeer {
    CornerGraph graph;
    std::vector<hxVec2> points;
    std::vector<CornerVertex> predecessors;
    std::vector<float> distances;
    explicit CornerPeer(const Layout& layout) {
        for (const wzObstacle& o : layout.obstacles) {
            // Points are stored as 200 box corners, then 32 starts, then 32 goals. The vertex
            // numbers are indices into this list, so its order must match the arithmetic in the A*
            // benchmark.
            for (int i = 0; i < o.outline.GetNumPoints(); i++) points.push_back(o.outline[i]);
        }
        points.insert(points.end(), layout.starts.begin(), layout.starts.end());
        points.insert(points.end(), layout.goals.begin(), layout.goals.end());
        graph = CornerGraph(points.size());
        for (size_t i = 0; i < points.size(); i++) {
            // Each pair is tried once, which is enough because the graph is undirected.
            for (size_t j = i + 1; j < points.size(); j++) {
                if (CrossesInside(points[i], points[j], layout.obstacles)) continue;
                const hxVec2 d = points[j] - points[i];
                // d * d is the dot product, so the weight is the straight distance between the two
                // points.
                boost::add_edge(i, j, std::sqrt(d * d), graph);
            }
        }
        predecessors.resize(points.size());
        distances.resize(points.size());
    }
};

// Thrown to end a search early; astar_search has no return value or flag for that.
struct ReachedGoal {};

class StopAtCorner : public boost::default_astar_visitor {
public:
    explicit StopAtCorner(CornerVertex goal) : goal(goal) {}
    // Called when a vertex leaves the queue, at which point its distance is final. Stopping when
    // the goal is first discovered could accept a longer route.
    void examine_vertex(CornerVertex v, const CornerGraph&) const {
        if (v == goal) throw ReachedGoal{};
    }

private:
    CornerVertex goal;
};

void BM_RouteAroundObstacles_BoostAStar(benchmark::State& state) {
    const Layout& layout = TheLayout();
    CornerPeer peer(layout);
    // 264 points less 64 gives 200, the index of the first start; the goals begin 32 later.
    const size_t firstStart = peer.points.size() - 2 * NUM_MOVERS;
    int64_t found = 0;
    for (auto _ : state) {
        for (int i = 0; i < NUM_MOVERS; i++) {
            const CornerVertex from = firstStart + size_t(i);
            const CornerVertex to = firstStart + NUM_MOVERS + size_t(i);
            const hxVec2 target = peer.points[to];
            // No chain of straight edges is shorter than the direct line, so this guess doesn't
            // overestimate and the route found is the shortest in the graph.
            auto guess = [&peer, target](CornerVertex v) {
                const hxVec2 d = peer.points[v] - target;
                return std::sqrt(d * d);
            };
            // A search that returns normally has run out of vertices without meeting the goal, and
            // isn't counted. The cost of the throw is part of the measured time.
            try {
                boost::astar_search(peer.graph, from, guess,
                                    boost::predecessor_map(peer.predecessors.data())
                                        .distance_map(peer.distances.data())
                                        .visitor(StopAtCorner(to)));
            } catch (const ReachedGoal&) {
                found++;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    if (found == 0) state.SkipWithError("no A* route found");
    state.SetItemsProcessed(state.iterations() * NUM_MOVERS);
}
BENCHMARK(BM_RouteAroundObstacles_BoostAStar)->Unit(benchmark::kMicrosecond);

}  // namespace
