// The navigation display drawing every area of a 100 x 100 grid of 5-unit cells (10,000 areas, all
// within its 256-unit reach of the player) with their bounds, as "aas_showAreas" 3 asks each frame,
// beside drawing the same areas' bounds through the render world directly, and beside appending
// the display's own records again through the render world (the least the display can cost).
#include "bench/support/MovementRoom.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AAS.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/AASMaps.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace movement_room;

constexpr int SIDE = 100;
constexpr float CELL = 5.0f;
constexpr unsigned CRC = 6209;
const char* const FILE_NAME = "maps/mp/benchdebug.aas48";
const hxVec3 CENTRE(SIDE * CELL * 0.5f, SIDE * CELL * 0.5f, 1.0f);

const std::string& GridText() {
    static const std::string text = [] {
        std::vector<hxAASBoxCell> cells;
        for (int y = 0; y < SIDE; y++) {
            for (int x = 0; x < SIDE; x++) {
                hxAASBoxCell c;
                c.box = hxBounds(hxVec3(CELL * x, CELL * y, 0), hxVec3(CELL * (x + 1), CELL * (y + 1), 128));
                cells.push_back(c);
            }
        }
        return AASCompileText(cells, CRC);
    }();
    return text;
}

// The grid loaded, a local player in the movement room, and the game drawing into a render world
// of its own with debug drawing on; everything given back afterwards.
class DebugScene {
public:
    DebugScene() {
        savedManager = AASFileManager;
        savedWorld = gameLocal.renderWorld;
        savedLibCommon = hxLib::commonService;
        AASFileManager = AASFileManagerService();
        hxLib::commonService = &TestCommon();
        TestCommon().SetDebugDrawEnabled(true);
        TestFileSystem().Put(FILE_NAME, GridText());
        loaded = aas.Init(FILE_NAME, CRC) && aas.GetFile()->AreaCount() > SIDE * SIDE;
        gameLocal.spawnArgs.Clear();
        gameLocal.spawnArgs.Set("spawn_entnum", "0");
        gameLocal.spawnArgs.Set("def_weapon0", "weapon_bench");
        player = new hxPlayer;
        player->CallSpawn();
        gameLocal.localClientNum = 0;
        gameLocal.renderWorld = &world;
        aas_showAreaBounds.SetBool(true);
    }
    ~DebugScene() {
        aas_showAreaBounds.SetBool(false);
        gameLocal.renderWorld = savedWorld;
        aas.Shutdown();
        TestFileSystem().files.erase(FILE_NAME);
        TestCommon().SetDebugDrawEnabled(false);
        hxLib::commonService = savedLibCommon;
        AASFileManager = savedManager;
    }
    DebugScene(const DebugScene&) = delete;
    DebugScene& operator=(const DebugScene&) = delete;

    bool Ready(benchmark::State& state) const {
        if (!loaded || gameLocal.GetLocalPlayer() != player) state.SkipWithError("the grid or the player is missing");
        return loaded && gameLocal.GetLocalPlayer() == player;
    }

    PlayerDecls decls;
    Room room;
    hxAASLocal aas;
    hxRenderWorldLocal world;

private:
    hxPlayer* player = nullptr;
    bool loaded = false;
    hxAASFileManager* savedManager = nullptr;
    hxRenderWorld* savedWorld = nullptr;
    hxCommon* savedLibCommon = nullptr;
};

void BM_ShowAllAreasBesideTheirBounds(benchmark::State& state) {
    DebugScene scene;
    if (!scene.Ready(state)) return;
    const hxAASFile* file = scene.aas.GetFile();
    std::vector<hxBounds> bounds;
    for (int a = 1; a < file->AreaCount(); a++) bounds.push_back(file->AreaAt(a).bounds);
    const hxVec4 red(1.0f, 0.0f, 0.0f, 1.0f);

    // One frame each, the render world's debug records dropped between frames as the game does.
    scene.aas.DebugShowAreas(CENTRE, 0);
    const size_t displayLines = scene.world.DebugLines().size();
    const size_t displayPolygons = scene.world.DebugPolygons().size();
    const size_t displayTexts = scene.world.DebugTexts().size();
    // The display's own records, appended again straight through the render world: what the
    // display costs at least, whatever it does to find them.
    const auto recordedLines = scene.world.DebugLines();
    const auto recordedPolygons = scene.world.DebugPolygons();
    const auto recordedTexts = scene.world.DebugTexts();
    scene.world.ClearDebugOlderThan(0);
    if (displayLines < bounds.size() * 12) {
        state.SkipWithError("the display did not reach every area");
        return;
    }
    double displaySeconds = 0.0;
    double boundsSeconds = 0.0;
    double recordsSeconds = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        scene.aas.DebugShowAreas(CENTRE, 0);
        auto t1 = std::chrono::steady_clock::now();
        scene.world.ClearDebugOlderThan(0);
        auto t2 = std::chrono::steady_clock::now();
        for (const hxBounds& b : bounds) scene.world.DrawDebugBounds(red, b, hxVec3(0.0f, 0.0f, 0.0f), 0, false);
        auto t3 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(scene.world.DebugLines().data());
        scene.world.ClearDebugOlderThan(0);
        auto t4 = std::chrono::steady_clock::now();
        for (const auto& l : recordedLines) scene.world.DrawDebugLine(l.colour, l.start, l.end, 0, l.depthTest);
        for (const auto& p : recordedPolygons) scene.world.DrawDebugPolygon(p.colour, p.winding, 0, p.depthTest);
        for (const auto& t : recordedTexts) {
            scene.world.DrawDebugText(t.text.c_str(), t.origin, t.scale, t.colour, t.viewAxis, t.align, 0, t.depthTest);
        }
        auto t5 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(scene.world.DebugLines().data());
        scene.world.ClearDebugOlderThan(0);
        displaySeconds += std::chrono::duration<double>(t1 - t0).count();
        boundsSeconds += std::chrono::duration<double>(t3 - t2).count();
        recordsSeconds += std::chrono::duration<double>(t5 - t4).count();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["areas"] = static_cast<double>(bounds.size());
    state.counters["display_lines"] = static_cast<double>(displayLines);
    state.counters["display_polygons"] = static_cast<double>(displayPolygons);
    state.counters["display_texts"] = static_cast<double>(displayTexts);
    state.counters["display_ms"] = displaySeconds * 1e3 / frames;
    state.counters["bounds_ms"] = boundsSeconds * 1e3 / frames;
    state.counters["records_ms"] = recordsSeconds * 1e3 / frames;
    state.counters["ratio"] = boundsSeconds > 0.0 ? displaySeconds / boundsSeconds : 0.0;
    state.counters["records_ratio"] = boundsSeconds > 0.0 ? recordsSeconds / boundsSeconds : 0.0;
}

}  // namespace

BENCHMARK(BM_ShowAllAreasBesideTheirBounds)->Unit(benchmark::kMillisecond);
