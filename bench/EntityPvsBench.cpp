// Which of 2,000 entities on the generated 16 x 16 grid of rooms a current PVS holds, as the
// snapshot writer asks it: each entity's bind team tested through its cached PVS areas, next to
// the same teams' areas as flat lists tested against a boost::dynamic_bitset of the same areas
// (the aim is at most 1.5 times).
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/game/Pvs.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>
#include <boost/dynamic_bitset.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int NUM_ENTITIES = 2000;
// Every fifth entity rides on the one before it: teams of two that may span two rooms.
constexpr int BIND_EVERY = 5;
constexpr int GRID = 16;
constexpr float PITCH = 528.0f;   // from one room's centre to the next

class PvsEntityWorld {
public:
    PvsEntityWorld() {
        savedCommon = common;
        savedDecls = declManager;
        common = &TestCommon();
        declManager = &decls;
        const std::string path = std::string(ORVAN_TEST_MAPS) + "/maps/pvs/grid.proc";
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        TestFileSystem().Put("maps/pvs/grid.proc", text.str());
        loaded = file.good() && world.InitFromMap("maps/pvs/grid") && world.NumAreas() == GRID * GRID;
        hxEvent::Init();
        hxClass::Init();
        gameLocal.Clear();
        gameLocal.ResetEntityRegistry();
        gameLocal.AddClipWorld(0);
        gameLocal.gameState = GAMESTATE_ACTIVE;
        if (!loaded) return;
        gameLocal.gamePVS.Init(&world);
        uint32_t seed = 35;
        for (int i = 0; i < NUM_ENTITIES; i++) {
            seed = seed * 69069u + 1u;
            const int room = int((seed >> 8) % uint32_t(GRID * GRID));
            const float x = float(room % GRID) * PITCH + float(int(seed & 0x7f) - 64);
            const float y = float(room / GRID) * PITCH;
            char origin[64];
            std::snprintf(origin, sizeof(origin), "%g %g 32", x, y);
            gameLocal.spawnArgs.Set("origin", origin);
            hxStaticEntity* entity = new hxStaticEntity;
            entity->CallSpawn();
            if (i % BIND_EVERY == BIND_EVERY - 1) entity->AttachTo(entities.back(), true);
            entities.push_back(entity);
        }
        // The peer's lists: for each entity every area of every member of its team, as the
        // entities computed them.
        for (hxEntity* entity : entities) {
            std::vector<int> areas;
            hxEntity* first = entity->TeamMaster() != nullptr ? entity->TeamMaster() : entity;
            for (hxEntity* member = first; member != nullptr; member = member->NextTeamMember()) {
                const int* list = member->PvsAreaList();
                areas.insert(areas.end(), list, list + member->PvsAreaCount());
                if (entity->TeamMaster() == nullptr) break;
            }
            teamAreas.push_back(areas);
        }
    }
    ~PvsEntityWorld() {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        gameLocal.gamePVS.Release();
        hxEvent::Shutdown();
        gameLocal.RemoveAllClipWorlds();
        gameLocal.Clear();
        hxClass::Shutdown();
        common = savedCommon;
        declManager = savedDecls;
        TestFileSystem().Clear();
        TestCommon().Clear();
    }

    hxRenderWorldLocal world;
    bool loaded = false;
    std::vector<hxEntity*> entities;
    std::vector<std::vector<int>> teamAreas;

private:
    hxEntityDefDeclManager decls;
    hxCommon* savedCommon;
    hxDeclManager* savedDecls;
};

[[gnu::noinline]] int ProjectPass(const std::vector<hxEntity*>& entities, hxPVSHandle handle) {
    int seen = 0;
    for (hxEntity* entity : entities) seen += entity->TeamInCurrentPvs(handle);
    return seen;
}

[[gnu::noinline]] int PeerPass(const std::vector<std::vector<int>>& teamAreas,
                               const boost::dynamic_bitset<uint32_t>& current) {
    int seen = 0;
    for (const std::vector<int>& areas : teamAreas) {
        bool in = false;
        for (int area : areas) {
            if (current.test(size_t(area))) {
                in = true;
                break;
            }
        }
        seen += in;
    }
    return seen;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration takes the current PVS of the next room and tests every entity's team with it,
// once through the entities and once through the peer, each timed, so that the ratio holds while
// the machine's load changes.
void BM_TeamInCurrentPvs2000EntitiesGrid16(benchmark::State& state) {
    PvsEntityWorld world;
    if (!world.loaded) {
        state.SkipWithError("the generated grid map is missing");
        return;
    }
    hxPVS& pvs = gameLocal.gamePVS;
    double projectSeconds = 0.0;
    double peerSeconds = 0.0;
    int64_t mismatches = 0;
    int64_t visible = 0;
    int source = 0;
    boost::dynamic_bitset<uint32_t> current(size_t(pvs.AreaCount()));
    for (auto _ : state) {
        const hxPVSHandle handle = pvs.AllocCurrentPVS(source, PVS_DEFAULT);
        for (int a = 0; a < pvs.AreaCount(); a++) current[size_t(a)] = pvs.InCurrentPVS(handle, a);
        auto start = std::chrono::steady_clock::now();
        const int seen = ProjectPass(world.entities, handle);
        projectSeconds += SecondsSince(start);
        start = std::chrono::steady_clock::now();
        const int peerSeen = PeerPass(world.teamAreas, current);
        peerSeconds += SecondsSince(start);
        pvs.FreeCurrentPVS(handle);
        mismatches += seen != peerSeen;
        visible += seen;
        benchmark::DoNotOptimize(seen);
        benchmark::DoNotOptimize(peerSeen);
        source = (source + 1) % pvs.AreaCount();
    }
    const double n = double(state.iterations());
    state.counters["entities in view"] = double(visible) / n;
    state.counters["pvs us"] = 1e6 * projectSeconds / n;
    state.counters["bitset us"] = 1e6 * peerSeconds / n;
    // The aim is at most 1.5.
    state.counters["pvs/bitset"] = peerSeconds > 0.0 ? projectSeconds / peerSeconds : 0.0;
    if (mismatches != 0) state.SkipWithError("the entities and the peer disagree");
}
BENCHMARK(BM_TeamInCurrentPvs2000EntitiesGrid16)->Unit(benchmark::kMicrosecond);

}  // namespace
