// The PVS on the generated 16 x 16 grid of rooms: the build at map load, and a current PVS
// allocated from a room and tested 4,000 times, next to the same work over boost::dynamic_bitset
// rows with a std::deque flood through the same portals.
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/Pvs.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>
#include <boost/dynamic_bitset.hpp>

#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int TESTS_PER_PVS = 4000;

// The grid's render world with the game printing into the test common object.
class BenchGrid {
public:
    BenchGrid() {
        savedCommon = common;
        common = &TestCommon();
        const std::string path = std::string(ORVAN_TEST_MAPS) + "/maps/pvs/grid.proc";
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        TestFileSystem().Put("maps/pvs/grid.proc", text.str());
        loaded = file.good() && world.InitFromMap("maps/pvs/grid") && world.NumAreas() > 1;
    }
    ~BenchGrid() {
        common = savedCommon;
        TestFileSystem().Clear();
        TestCommon().Clear();
    }

    // False, with the benchmark skipped, when the build did not generate the map.
    bool Ready(benchmark::State& state) const {
        if (!loaded) state.SkipWithError("the generated grid map is missing");
        return loaded;
    }

    hxRenderWorldLocal world;
    bool loaded = false;

private:
    hxCommon* savedCommon;
};

// Areas to test, spread over the grid in no order.
std::vector<int> TestAreas(int areaCount) {
    std::vector<int> areas(TESTS_PER_PVS);
    uint32_t seed = 34;
    for (int& area : areas) {
        seed = seed * 69069u + 1u;
        area = int((seed >> 8) % uint32_t(areaCount));
    }
    return areas;
}

// The peer: the same rows as dynamic bitsets, a flood through the portals that let view through
// on a std::deque, then the tests.
class PeerPVS {
public:
    PeerPVS(const hxPVS& pvs, const hxRenderWorld& world) : world(world), reached(size_t(pvs.AreaCount())) {
        for (int a = 0; a < pvs.AreaCount(); a++) {
            boost::dynamic_bitset<uint32_t> row(size_t(pvs.AreaCount()));
            const uint32_t* bits = pvs.AreaRow(a);
            for (int b = 0; b < pvs.AreaCount(); b++) row[size_t(b)] = ((bits[b >> 5] >> (b & 31)) & 1u) != 0;
            rows.push_back(row);
        }
    }
    const boost::dynamic_bitset<uint32_t>& Alloc(int source) {
        reached.reset();
        reached.set(size_t(source));
        std::deque<int> queue{source};
        while (!queue.empty()) {
            const int area = queue.front();
            queue.pop_front();
            const int portals = world.NumPortalsInArea(area);
            for (int j = 0; j < portals; j++) {
                const hxAreaPortal portal = world.GetPortalInto(area, j);
                if ((portal.blockingBits & PS_BLOCK_VIEW) != 0 || reached.test(size_t(portal.areas[1]))) continue;
                reached.set(size_t(portal.areas[1]));
                queue.push_back(portal.areas[1]);
            }
        }
        current = rows[size_t(source)] & reached;
        return current;
    }

private:
    const hxRenderWorld& world;
    std::vector<boost::dynamic_bitset<uint32_t>> rows;
    boost::dynamic_bitset<uint32_t> reached;
    boost::dynamic_bitset<uint32_t> current;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Out of line, so that each loop of tests is compiled on its own, as a caller's would be.
[[gnu::noinline]] int ProjectPass(hxPVS& pvs, int source, const std::vector<int>& areas, double& allocSeconds) {
    const auto start = std::chrono::steady_clock::now();
    const hxPVSHandle handle = pvs.AllocCurrentPVS(source, PVS_DEFAULT);
    allocSeconds += SecondsSince(start);
    int seen = 0;
    for (int area : areas) seen += pvs.InCurrentPVS(handle, area);
    pvs.FreeCurrentPVS(handle);
    return seen;
}

[[gnu::noinline]] int PeerPass(PeerPVS& peer, int source, const std::vector<int>& areas, double& allocSeconds) {
    const auto start = std::chrono::steady_clock::now();
    const boost::dynamic_bitset<uint32_t>& current = peer.Alloc(source);
    allocSeconds += SecondsSince(start);
    int seen = 0;
    for (int area : areas) seen += current.test(size_t(area));
    return seen;
}

void BM_PvsBuildGrid16(benchmark::State& state) {
    BenchGrid grid;
    if (!grid.Ready(state)) return;
    hxPVS pvs;
    double seconds = 0.0;
    for (auto _ : state) {
        TestCommon().Clear();
        const auto start = std::chrono::steady_clock::now();
        pvs.Init(&grid.world);
        seconds += SecondsSince(start);
    }
    // The build's own figures, once.
    std::printf("PVS build of the 16 x 16 grid:\n%s", TestCommon().printed.c_str());
    state.counters["build ms"] = 1000.0 * seconds / double(state.iterations());
    state.counters["areas"] = pvs.AreaCount();
    state.counters["portals"] = pvs.PortalCount();
}
BENCHMARK(BM_PvsBuildGrid16)->Unit(benchmark::kMillisecond);

// Each iteration allocates from the next room and tests 4,000 areas, once with the PVS and once
// with the peer, each timed, so that the ratio holds while the machine's load changes.
void BM_PvsAllocAnd4000TestsGrid16(benchmark::State& state) {
    BenchGrid grid;
    if (!grid.Ready(state)) return;
    hxPVS pvs;
    pvs.Init(&grid.world);
    PeerPVS peer(pvs, grid.world);
    const std::vector<int> areas = TestAreas(pvs.AreaCount());
    double projectSeconds = 0.0;
    double peerSeconds = 0.0;
    double projectAllocSeconds = 0.0;
    double peerAllocSeconds = 0.0;
    int source = 0;
    int64_t mismatches = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const int seen = ProjectPass(pvs, source, areas, projectAllocSeconds);
        projectSeconds += SecondsSince(start);
        start = std::chrono::steady_clock::now();
        const int peerSeen = PeerPass(peer, source, areas, peerAllocSeconds);
        peerSeconds += SecondsSince(start);
        mismatches += seen != peerSeen;
        benchmark::DoNotOptimize(seen);
        benchmark::DoNotOptimize(peerSeen);
        source = (source + 1) % pvs.AreaCount();
    }
    const double n = double(state.iterations());
    state.counters["pvs us"] = 1e6 * projectSeconds / n;
    state.counters["peer us"] = 1e6 * peerSeconds / n;
    state.counters["pvs alloc us"] = 1e6 * projectAllocSeconds / n;
    state.counters["peer alloc us"] = 1e6 * peerAllocSeconds / n;
    // The aim is at most 1.
    state.counters["pvs/peer"] = peerSeconds > 0.0 ? projectSeconds / peerSeconds : 0.0;
    if (mismatches != 0) state.SkipWithError("the PVS and its peer disagree");
}
BENCHMARK(BM_PvsAllocAnd4000TestsGrid16)->Unit(benchmark::kMicrosecond);

}  // namespace
