// The render world on the generated 16 x 16 grid of rooms: points to areas, area connections and
// the push of 4,000 entity volumes into the area tree, beside a brute force over the areas'
// bounds; and the surface trace of a 100,000-triangle model beside Embree's rtcIntersect1 over the
// same triangles.
#include "framework/decl/DeclManager.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/SurfaceTrace.h"
#include "renderer/world/SurfaceTraceTree.h"
#include "renderer/world/TriSurface.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Points per pass of the area lookup. The connection benchmark draws a tenth of this, 100,000
// pairs.
constexpr int QUERIES = 1000000;
constexpr int ENTITIES = 4000;
// The grid is probed this finely to find each area's bounds.
constexpr float PROBE_STEP = 16.0f;

// Steps a linear congruential generator whose state wraps at 32 bits. With an odd factor and an
// odd increment the lowest bit merely alternates, so the low 8 bits are dropped and callers get 24
// bits, 0 to 16777215.
uint32_t NextRandom(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// Uses 16 bits of the draw, so both ends can come up: 0 gives low and 65535 gives high. Over a
// span of 12,000 units neighbouring results are about 0.18 apart.
float Between(uint32_t& seed, float low, float high) {
    return low + (high - low) * float(NextRandom(seed) & 0xFFFF) / 65535.0f;
}

bool NoCallback(hxRenderEntityParms*, const hxRenderViewParms*) { return false; }

// Closed on all six faces, so a point on a face shared by two boxes is held by both; the caller's
// scan order decides between them.
bool Holds(const hxBounds& b, const hxVec3& p) {
    return p.x >= b[0].x && p.x <= b[1].x && p.y >= b[0].y && p.y <= b[1].y && p.z >= b[0].z && p.z <= b[1].z;
}

hxBounds Grown(const hxBounds& b, float by) { return hxBounds(b[0] - hxVec3(by, by, by), b[1] + hxVec3(by, by, by)); }

// The grid's render world, and each area's bounds found by probing it.
class GridWorld {
public:
    // The world prints through common and reads through the test file system, so both are set up
    // before InitFromMap. A file that did not open fails good(), which skips the load and leaves
    // loaded false and the bounds empty.
    GridWorld() {
        savedCommon = common;
        common = &TestCommon();
        hxRealCVars::Start();
        const std::string path = std::string(ORVAN_TEST_MAPS) + "/maps/pvs/grid.proc";
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        TestFileSystem().Put("maps/pvs/grid.proc", text.str());
        loaded = file.good() && world.InitFromMap("maps/pvs/grid") && world.NumAreas() > 1;
        if (loaded) ProbeAreas();
    }
    // The world is a member, so it is destroyed after this body has run, when common already
    // points at the saved object again.
    ~GridWorld() {
        common = savedCommon;
        TestFileSystem().Clear();
        TestCommon().Clear();
    }

    // Callers must return on false before their loop: with no map, areaBounds is empty and all was
    // never filled.
    bool Ready(benchmark::State& state) const {
        if (!loaded) state.SkipWithError("the generated grid map is missing");
        return loaded;
    }

    // The peer's answers: the first area whose bounds hold the point; whether a flood over
    // touching bounds leads from one area to the other; the areas whose bounds meet a box.
    int BrutePointInArea(const hxVec3& p) const {
        // The lowest area number wins where bounds overlap. A point outside them all gives -1, so
        // a miss has one fixed value in the caller's sums.
        for (size_t a = 0; a < areaBounds.size(); a++) {
            if (Holds(areaBounds[a], p)) return int(a);
        }
        return -1;
    }
    // A flood from one area over touching bounds until it meets the other.
    bool BruteConnected(int a, int b) const {
        if (a == b) return true;
        // A new pass number makes every older mark in seen stale at once, so no flood has to clear
        // the array.
        pass++;
        queue.clear();
        queue.push_back(a);
        seen[size_t(a)] = pass;
        // Walked by index because the body appends to the same vector. An area is marked before it
        // is queued, so it enters at most once and the queue stays within the capacity reserved by
        // ProbeAreas.
        for (size_t i = 0; i < queue.size(); i++) {
            for (int n : neighbours[size_t(queue[i])]) {
                if (n == b) return true;
                if (seen[size_t(n)] == pass) continue;
                seen[size_t(n)] = pass;
                queue.push_back(n);
            }
        }
        return false;
    }
    // Appends one (area, entity) pair for each area the box meets and returns how many it added.
    // It doesn't empty refs; the caller clears it before each pass.
    int BruteAreasOf(const hxBounds& box, std::vector<std::pair<int, int>>& refs, int entity) const {
        int count = 0;
        for (size_t a = 0; a < areaBounds.size(); a++) {
            if (areaBounds[a].IntersectsBounds(box)) {
                refs.emplace_back(int(a), entity);
                count++;
            }
        }
        return count;
    }

    hxRenderWorldLocal world;
    std::vector<hxBounds> areaBounds;
    // Union of the area bounds; query points and entity origins are drawn from inside it.
    hxBounds all;
    bool loaded = false;

private:
    // Looks up 814 x 814 columns at three heights, nearly two million points, and grows the box of
    // whichever area each one falls in. It needs a loaded world, and it must finish before any of
    // the Brute methods are used.
    void ProbeAreas() {
        areaBounds.resize(size_t(world.NumAreas()));
        for (hxBounds& b : areaBounds) b.Clear();
        all.Clear();
        const float half = PROBE_STEP * 0.5f;
        // Each hit adds a cube of 16 units centred on the probe, so the heights 2, 64 and 126
        // together make an area reach from z -6 to 134.
        for (float z : {2.0f, 64.0f, 126.0f}) {
            for (float y = -1024.0f; y < 12000.0f; y += PROBE_STEP) {
                for (float x = -1024.0f; x < 12000.0f; x += PROBE_STEP) {
                    const int area = world.PointInArea(hxVec3(x, y, z));
                    if (area < 0) continue;
                    areaBounds[size_t(area)].AddBounds(hxBounds(hxVec3(x - half, y - half, z - half),
                                                                hxVec3(x + half, y + half, z + half)));
                }
            }
        }
        for (const hxBounds& b : areaBounds) all.AddBounds(b);
        // Neighbours: areas whose bounds touch.
        neighbours.resize(areaBounds.size());
        for (size_t a = 0; a < areaBounds.size(); a++) {
            for (size_t b = 0; b < areaBounds.size(); b++) {
                // Growing one box by a unit bridges gaps of rounding size between shared faces.
                // Boxes that meet only at an edge or a corner count as neighbours too. Each pair
                // is tried in both orders, so links run both ways.
                if (a != b && Grown(areaBounds[a], 1.0f).IntersectsBounds(areaBounds[b])) neighbours[a].push_back(int(b));
            }
        }
        // The marks start at 0 and pass is raised to 1 before the first flood, so nothing looks
        // visited at the start.
        seen.resize(areaBounds.size());
        queue.reserve(areaBounds.size());
    }

    std::vector<std::vector<int>> neighbours;
    // Scratch for BruteConnected, kept between calls to spare allocations. Being mutable, it lets
    // a const method write to it, so two threads must not flood the same GridWorld at once.
    mutable std::vector<int> seen;
    mutable std::vector<int> queue;
    mutable int pass = 0;
    hxCommon* savedCommon;
};

// Built on first use and shared by the grid benchmarks, so the map is loaded and probed once,
// outside their timed spans. Whatever a benchmark adds to the world it has to take out again.
GridWorld& Grid() {
    static GridWorld grid;
    return grid;
}

// The fixed seed gives the same points each time the benchmark function is run again. The order in
// which a constructor's arguments are evaluated is up to the compiler, so another compiler may
// deal the draws to x, y and z differently.
std::vector<hxVec3> QueryPoints(const hxBounds& all) {
    std::vector<hxVec3> points(QUERIES);
    uint32_t seed = 41;
    for (hxVec3& p : points) {
        p = hxVec3(Between(seed, all[0].x, all[1].x), Between(seed, all[0].y, all[1].y),
                   Between(seed, all[0].z, all[1].z));
    }
    return points;
}

// Both sides in one loop, so that the ratio holds while the machine's load changes.
void BM_PointInAreaBesideBruteForce(benchmark::State& state) {
    GridWorld& g = Grid();
    if (!g.Ready(state)) return;
    const std::vector<hxVec3> points = QueryPoints(g.all);
    double ours = 0.0, peer = 0.0;
    int agree = 0;
    for (auto _ : state) {
        // The sums keep the lookups from being optimised away. With a million points an int holds
        // them while the area numbers average below 2,147.
        int sumOurs = 0, sumPeer = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (const hxVec3& p : points) sumOurs += g.world.PointInArea(p);
        auto t1 = std::chrono::steady_clock::now();
        for (const hxVec3& p : points) sumPeer += g.BrutePointInArea(p);
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
        benchmark::DoNotOptimize(sumOurs);
        benchmark::DoNotOptimize(sumPeer);
    }
    // Checked outside the timed spans on every 97th point: 10,310 samples, of which at least 9,793
    // must agree.
    for (size_t i = 0; i < points.size(); i += 97) agree += g.world.PointInArea(points[i]) == g.BrutePointInArea(points[i]);
    // The probed bounds are a half step short of the walls: nearly every point agrees.
    if (agree < int(points.size() / 97) * 95 / 100) state.SkipWithError("the brute force does not find the same areas");
    // Our time over the peer's, so below 1 means the render world is faster.
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_PointInAreaBesideBruteForce)->Unit(benchmark::kMillisecond);

void BM_AreAreasConnectedBesideBruteForce(benchmark::State& state) {
    GridWorld& g = Grid();
    if (!g.Ready(state)) return;
    const int areas = g.world.NumAreas();
    // A tenth as many pairs: each of the peer's answers is a flood.
    std::vector<std::pair<int, int>> pairs(QUERIES / 10);
    uint32_t seed = 43;
    // The braces fix the order of the two draws, left then right. A loaded grid has more than one
    // area, so the modulus is not zero. A pair may name the same area twice, which the peer
    // answers without a flood.
    for (auto& p : pairs) p = {int(NextRandom(seed) % uint32_t(areas)), int(NextRandom(seed) % uint32_t(areas))};
    double ours = 0.0, peer = 0.0;
    for (auto _ : state) {
        int sumOurs = 0, sumPeer = 0;
        auto t0 = std::chrono::steady_clock::now();
        // The peer knows only bounds and no portal states, so the two agree only while no
        // view-blocking portal parts areas that its bounds join.
        for (const auto& p : pairs) sumOurs += g.world.AreAreasConnected(p.first, p.second, PS_BLOCK_VIEW);
        auto t1 = std::chrono::steady_clock::now();
        for (const auto& p : pairs) sumPeer += g.BruteConnected(p.first, p.second);
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
        // Compares how many pairs each side found connected, not the answers pair by pair.
        if (sumOurs != sumPeer) state.SkipWithError("the two sides disagree on connections");
    }
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_AreAreasConnectedBesideBruteForce)->Unit(benchmark::kMillisecond);

// 4,000 entities of 16 to 128 units over the grid, each pushed again into the area tree (its old
// references freed, its new ones made), beside a scan of every area's bounds for each box.
void BM_EntityPushBesideBruteForce(benchmark::State& state) {
    GridWorld& g = Grid();
    if (!g.Ready(state)) return;
    std::vector<int> handles;
    std::vector<hxBounds> boxes;
    uint32_t seed = 47;
    for (int i = 0; i < ENTITIES; i++) {
        hxRenderEntityParms parms;
        parms.callback = NoCallback;
        // Half the edge length: 8 to 64 here gives boxes 16 to 128 units wide.
        const float size = Between(seed, 8.0f, 64.0f);
        parms.bounds = hxBounds(hxVec3(-size, -size, -size), hxVec3(size, size, size));
        parms.origin = hxVec3(Between(seed, g.all[0].x, g.all[1].x), Between(seed, g.all[0].y, g.all[1].y),
                              Between(seed, g.all[0].z, g.all[1].z));
        handles.push_back(g.world.CreateEntityDef(parms));
        // The peer has no entities, so it gets each box already moved to its origin in world
        // space.
        boxes.emplace_back(parms.origin + parms.bounds[0], parms.origin + parms.bounds[1]);
    }
    std::vector<std::pair<int, int>> refs;
    // Room for eight areas per entity, 32,000 pairs. Clearing the vector in the loop keeps its
    // capacity, so the peer's time is not spent on regrowing it.
    refs.reserve(size_t(ENTITIES) * 8);
    double ours = 0.0, peer = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int handle : handles) g.world.PushEntityDef(handle);
        auto t1 = std::chrono::steady_clock::now();
        refs.clear();
        for (int i = 0; i < ENTITIES; i++) g.BruteAreasOf(boxes[size_t(i)], refs, i);
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
        benchmark::DoNotOptimize(refs.data());
    }
    // The grid outlives this function; entities left behind would add to the world on every later
    // run.
    for (int handle : handles) g.world.FreeEntityDef(handle);
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_EntityPushBesideBruteForce)->Unit(benchmark::kMillisecond);

// A rolling height field of 224 x 224 quads (100,352 triangles) facing up, and rays from above it
// to below it.
constexpr int FIELD_QUADS = 224;
constexpr float FIELD_STEP = 8.0f;
constexpr int RAYS = 256;

// Stays within 24 units of zero, well inside the rays' span from 100 down to -100.
float FieldHeight(int i, int j) { return 24.0f * std::sin(float(i) * 0.11f) * std::cos(float(j) * 0.07f); }

class TraceScene {
public:
    // The declaration manager, frame data and surface pools are set up before the material and the
    // surface that are asked of them. The same vertices and indices are then copied to Embree, so
    // both sides trace identical triangles.
    TraceScene() {
        savedDecls = declManager;
        declManager = &decls;
        hxLib::fileService = &TestFileSystem();
        R_InitFrameData();
        R_InitSurfacePools();
        material = declManager->FindMaterial("bench/field", true);
        const int side = FIELD_QUADS + 1;
        tri = R_CreateSurfaceTriangles();
        R_AllocSurfaceVertices(tri, side * side);
        R_AllocSurfaceIndices(tri, FIELD_QUADS * FIELD_QUADS * 6);
        tri->numVerts = side * side;
        tri->numIndexes = FIELD_QUADS * FIELD_QUADS * 6;
        for (int j = 0; j < side; j++) {
            for (int i = 0; i < side; i++) {
                tri->verts[j * side + i] = hxDrawVert{};
                tri->verts[j * side + i].position = hxVec3(float(i) * FIELD_STEP, float(j) * FIELD_STEP, FieldHeight(i, j));
            }
        }
        int k = 0;
        for (int j = 0; j < FIELD_QUADS; j++) {
            for (int i = 0; i < FIELD_QUADS; i++) {
                // For the first quad a, b, c, d are 0, 1, 225 and 226, giving the triangles 0,
                // 225, 1 and 1, 225, 226.
                const int a = j * side + i, b = a + 1, c = a + side, d = c + 1;
                // Clockwise seen from above: the renderer's front side faces up.
                for (int v : {a, c, b, b, c, d}) tri->indexes[k++] = v;
            }
        }
        // Bounds and planes are derived from the vertices and indices, so both arrays must be
        // complete by now.
        R_ComputeSurfaceBounds(tri);
        R_DeriveSurfacePlanes(tri);
        // A surface traced often keeps its trace tree; build it before the timing, as Embree's
        // scene is committed before it.
        const hxVec3 down(100.0f, 100.0f, 100.0f), below(100.0f, 100.0f, -100.0f);
        for (int i = 0; i <= TRACE_TREE_AFTER_TRACES; i++) R_LocalSurfaceTrace(down, below, 0.0f, tri, material);

        device = rtcNewDevice(nullptr);
        scene = rtcNewScene(device);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Embree allocates and owns this buffer and the index buffer below; both have to be filled
        // before the geometry is committed.
        auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                              3 * sizeof(float), size_t(tri->numVerts)));
        for (int i = 0; i < tri->numVerts; i++) {
            v[3 * i] = tri->verts[i].position.x;
            v[3 * i + 1] = tri->verts[i].position.y;
            v[3 * i + 2] = tri->verts[i].position.z;
        }
        auto* idx = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                   3 * sizeof(unsigned), size_t(tri->numIndexes / 3)));
        for (int i = 0; i < tri->numIndexes; i++) idx[i] = unsigned(tri->indexes[i]);
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        // The scene took its own reference when the geometry was attached, so dropping ours leaves
        // the scene as its owner.
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);

        uint32_t seed = 53;
        const float far = float(FIELD_QUADS) * FIELD_STEP;
        for (int r = 0; r < RAYS; r++) {
            const hxVec3 start(Between(seed, 0.0f, far), Between(seed, 0.0f, far), 100.0f);
            // Slants by up to 40 units sideways over 200 down. A ray that starts near the rim can
            // leave the field before reaching the surface, so misses are possible and both sides
            // must report them alike.
            const hxVec3 end(start.x + Between(seed, -40.0f, 40.0f), start.y + Between(seed, -40.0f, 40.0f), -100.0f);
            rays.push_back({start, end});
        }
    }
    // Frees the surface while the scene's own declaration manager is still installed; decls itself
    // goes only after this body.
    ~TraceScene() {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
        R_FreeStaticTriSurfNow(tri);
        declManager = savedDecls;
    }

    float Embree(const hxVec3& start, const hxVec3& end) const {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit hit{};
        hit.ray.org_x = start.x;
        hit.ray.org_y = start.y;
        hit.ray.org_z = start.z;
        // The direction is the whole segment, not a unit vector, so distances come out as
        // fractions of it, comparable with the trace's fraction. From z 100 to -100, a hit at z 0
        // gives 0.5.
        hit.ray.dir_x = end.x - start.x;
        hit.ray.dir_y = end.y - start.y;
        hit.ray.dir_z = end.z - start.z;
        hit.ray.tnear = 0.0f;
        hit.ray.tfar = 1.0f;
        hit.ray.mask = ~0u;
        // Embree writes this field only on a hit, so it must start as invalid for the miss test
        // below to work. On a hit tfar is shortened to the hit's distance; a miss returns 1, the
        // end of the segment.
        hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &context, &hit);
        return hit.hit.geomID == RTC_INVALID_GEOMETRY_ID ? 1.0f : hit.ray.tfar;
    }

    struct Ray {
        hxVec3 start, end;
    };
    hxTestDeclManager decls;
    hxDeclManager* savedDecls = nullptr;
    const hxMaterial* material = nullptr;
    hxTriangleSurface* tri = nullptr;
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    std::vector<Ray> rays;
};

void BM_SurfaceTraceBesideEmbree(benchmark::State& state) {
    // Static, so the field, the trace tree and Embree's scene are built once although the function
    // may be run several times.
    static TraceScene scene;
    double ours = 0.0, peer = 0.0;
    int64_t traced = 0;
    for (auto _ : state) {
        for (const TraceScene::Ray& r : scene.rays) {
            auto t0 = std::chrono::steady_clock::now();
            // The sides take turns ray by ray, and each span includes the cost of about one clock
            // read, which weighs equally on both.
            const float a = R_LocalSurfaceTrace(r.start, r.end, 0.0f, scene.tri, scene.material).fraction;
            auto t1 = std::chrono::steady_clock::now();
            const float b = scene.Embree(r.start, r.end);
            auto t2 = std::chrono::steady_clock::now();
            ours += std::chrono::duration<double>(t1 - t0).count();
            peer += std::chrono::duration<double>(t2 - t1).count();
            // A tolerance on the fraction: 0.001 of a ray a little over 200 units long is about
            // 0.2 units.
            if (std::fabs(a - b) > 1e-3f) state.SkipWithError("the two traces disagree");
            traced++;
        }
    }
    // Our side only, averaged over the rays of all iterations.
    state.counters["us_per_ray"] = 1e6 * ours / double(traced);
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_SurfaceTraceBesideEmbree)->Unit(benchmark::kMillisecond);

}  // namespace
