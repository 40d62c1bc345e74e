// Fracturing a pane of glass: 512 triangles (a 16 x 16 grid of 32-unit squares in the plane
// z = 0) cut into shards of at most 100 square units, the shards' clip models and neighbour links
// included; beside boost::geometry::intersection of the same triangles with the same cells, the
// shards one cut of the pane gave (the aim is at most twice boost's time per pane).
#include "bench/support/FloorWorld.h"
#include "baselib/geometry/Winding.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/BrittleFracture.h"
#include "matchmod/physics/ClipModel.h"

#include <benchmark/benchmark.h>

// Boost.Geometry's envelope code trips GCC's may-be-uninitialized analysis inside its own headers,
// and one header it pulls in announces itself deprecated; neither is this file's to mend.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <memory>
#include <vector>

namespace {

namespace bg = boost::geometry;
using BoostPoint = bg::model::d2::point_xy<double>;
using BoostPolygon = bg::model::polygon<BoostPoint>;

constexpr int GRID = 16;
constexpr float CELL = 32.0f;
constexpr float SHARD_AREA = 100.0f;
constexpr int NUM_TRIANGLES = GRID * GRID * 2;

// Triangle t of the pane: each square split along its diagonal.
hxFixedWinding Triangle(int t) {
    const int square = t / 2;
    const float x = static_cast<float>(square % GRID) * CELL;
    const float y = static_cast<float>(square / GRID) * CELL;
    const hxVec3 corners[4] = {hxVec3(x, y, 0), hxVec3(x + CELL, y, 0), hxVec3(x + CELL, y + CELL, 0),
                               hxVec3(x, y + CELL, 0)};
    const int order[2][3] = {{0, 1, 2}, {0, 2, 3}};
    hxFixedWinding w;
    w.SetNumPoints(3);
    for (int k = 0; k < 3; k++) {
        const hxVec3& p = corners[order[t % 2][k]];
        w[k].x = p.x;
        w[k].y = p.y;
        w[k].z = p.z;
        w[k].s = p.x / (GRID * CELL);
        w[k].t = p.y / (GRID * CELL);
    }
    return w;
}

BoostPolygon ToBoost(const hxFixedWinding& w, const hxVec3& offset) {
    BoostPolygon polygon;
    for (int i = 0; i < w.GetNumPoints(); i++) {
        bg::append(polygon.outer(), BoostPoint(w[i].x + offset.x, w[i].y + offset.y));
    }
    bg::correct(polygon);
    return polygon;
}

// One pane cut from a fixed seed; the shards each triangle gave, counted in order.
std::unique_ptr<hxBrittleFracture> CutPane(std::vector<int>* shardsPerTriangle) {
    gameLocal.random.SetSeed(1234);
    auto pane = std::make_unique<hxBrittleFracture>();
    pane->shardAreaLimit = SHARD_AREA;
    for (int t = 0; t < NUM_TRIANGLES; t++) {
        const int before = pane->shardList.Num();
        hxFixedWinding w = Triangle(t);
        pane->SplitIntoShards(w);
        if (shardsPerTriangle != nullptr) shardsPerTriangle->push_back(pane->shardList.Num() - before);
    }
    pane->LinkNeighbourShards();
    return pane;
}

void BM_GlassFracture512(benchmark::State& state) {
    FloorWorld world;
    int64_t shards = 0;
    for (auto _ : state) {
        std::unique_ptr<hxBrittleFracture> pane = CutPane(nullptr);
        shards = pane->shardList.Num();
        state.PauseTiming();
        pane.reset();
        state.ResumeTiming();
    }
    state.counters["shards"] = static_cast<double>(shards);
}
BENCHMARK(BM_GlassFracture512)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BoostGlassCells512(benchmark::State& state) {
    FloorWorld world;
    std::vector<int> perTriangle;
    std::vector<BoostPolygon> cells;
    {
        std::unique_ptr<hxBrittleFracture> pane = CutPane(&perTriangle);
        for (int i = 0; i < pane->shardList.Num(); i++) {
            const hxGlassShard* shard = pane->shardList[i];
            cells.push_back(ToBoost(shard->shardWinding, shard->clipModel->origin));
        }
    }
    std::vector<BoostPolygon> triangles;
    for (int t = 0; t < NUM_TRIANGLES; t++) triangles.push_back(ToBoost(Triangle(t), hxVec3(0, 0, 0)));
    double area = 0.0;
    for (auto _ : state) {
        area = 0.0;
        size_t cell = 0;
        for (int t = 0; t < NUM_TRIANGLES; t++) {
            for (int k = 0; k < perTriangle[static_cast<size_t>(t)]; k++, cell++) {
                std::vector<BoostPolygon> pieces;
                bg::intersection(triangles[static_cast<size_t>(t)], cells[cell], pieces);
                for (const BoostPolygon& piece : pieces) area += bg::area(piece);
            }
        }
        benchmark::DoNotOptimize(area);
    }
    state.counters["cells"] = static_cast<double>(cells.size());
    state.counters["area"] = area;
}
BENCHMARK(BM_BoostGlassCells512)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

#pragma GCC diagnostic pop
