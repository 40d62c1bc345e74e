// The lightning gun's beam, 32 a frame, through a generated map of 2,000 box brushes, beside the
// collision model's own point trace along the same rays: the beam's own work each frame (the
// bolt, the chain check, the effects and the damage pulse) should cost little next to its trace.
#include "baselib/map/MapFile.h"
#include "collision/CollisionModelLocal.h"
#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/script/Event.h"
#include "matchmod/weapon/ViewWeapon.h"
#include "matchmod/weapon/WeaponLightningGun.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Ray {
    hxVec3 start, dir;
};

constexpr int BEAMS_PER_FRAME = 32;
constexpr float BEAM_RANGE = 40000.0f;

struct BeamWorld {
    hxTestDeclManager materials;
    hxEntityDefDeclManager decls;
    hxRecordingNetworkSystem net;
    std::unique_ptr<hxMapFile> map;
    hxCollisionModelHandle model = nullptr;
    std::vector<Ray> rays;
    hxPlayer* player = nullptr;
    wzViewWeapon* view = nullptr;
    wzWeaponLightningGun* gun = nullptr;

    BeamWorld() {
        materials.Define("textures/solid", "{ solid }");
        declManager = &materials;
        std::mt19937 rng(91);
        std::uniform_real_distribution<float> pos(-2048, 2048), size(16, 128), unit(-1, 1);
        std::string text = "Version 3\n{\n\"classname\" \"worldspawn\"\n";
        char side[256];
        auto face = [&](float a, float b, float c, float d) {
            std::snprintf(side, sizeof(side), "  ( %g %g %g %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n", a, b, c, d);
            text += side;
        };
        for (int i = 0; i < 2000; i++) {
            const hxVec3 mins(std::round(pos(rng)), std::round(pos(rng)), std::round(pos(rng)));
            const hxVec3 maxs = mins + hxVec3(std::round(size(rng)), std::round(size(rng)), std::round(size(rng)));
            text += "{\n brushDef3\n {\n";
            face(1, 0, 0, -maxs.x);
            face(-1, 0, 0, mins.x);
            face(0, 1, 0, -maxs.y);
            face(0, -1, 0, mins.y);
            face(0, 0, 1, -maxs.z);
            face(0, 0, -1, mins.z);
            text += " }\n}\n";
        }
        text += "}\n";
        TestFileSystem().Put("maps/benchbeams.map", text);
        map = std::make_unique<hxMapFile>();
        map->Parse("maps/benchbeams");
        TestFileSystem().Put("maps/benchbeams.proc", "PROC \"4\" " + std::to_string(map->GetGeometryCRC()) + " nodes { 0 }");
        CollisionModelManagerLocal().Init();
        CollisionModelManagerLocal().LoadMap(map.get(), true);
        model = CollisionModelManagerLocal().FindModel("maps/benchbeams/worldMap");

        for (int i = 0; i < 4096; i++) {
            hxVec3 dir(unit(rng), unit(rng), unit(rng));
            if (dir.Normalize() == 0.0f) dir.Set(1, 0, 0);
            rays.push_back({hxVec3(pos(rng), pos(rng), pos(rng)), dir});
        }

        common = &TestCommon();
        fileSystem = &TestFileSystem();
        networkSystem = &net;
        collisionModelManager = &CollisionModelManagerLocal();
        hxEvent::Init();
        hxClass::Init();
        gameLocal.Clear();
        gameLocal.mapFileName = "maps/benchbeams";
        gameLocal.AddClipWorld(0);
        gameLocal.newFrame = true;

        // The gun of a player with its view weapon, raised; then the game as a dedicated server,
        // where beams show no effects.
        declManager = &decls;
        decls.DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_cells", "3"}});
        decls.DefineEntity("damage_beam", {{"damage", "7"}});
        decls.DefineEntity("weapon_beam", {{"weaponclass", "wzWeaponLightningGun"},
                                           {"ammoType", "ammo_cells"},
                                           {"ammoRequired", "1"},
                                           {"fireRate", "0.1"},
                                           {"range", "40000"},
                                           {"def_damage", "damage_beam"}});
        gameLocal.spawnArgs.Clear();
        player = new hxPlayer;
        player->CallSpawn();
        gameLocal.spawnArgs.Clear();
        view = new wzViewWeapon;
        view->CallSpawn();
        player->weaponViewModel.Set(view);
        gun = static_cast<wzWeaponLightningGun*>(
            wzWeapon::CreateWeapon(gameLocal.FindEntityDef("weapon_beam", false), player, 0, false));
        gun->RaiseWeapon();
        gun->Think();
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        TestCommon().Clear();
        declManager = &materials;
    }
};

BeamWorld& World() {
    static BeamWorld world;
    return world;
}

// One beam along the ray with its damage pulse due.
void Beam(BeamWorld& w, const Ray& r) {
    w.gun->playerViewOrigin = r.start;
    w.gun->playerViewAxis = r.dir.ToMat3();
    w.gun->nextAttackTime = 0;
    w.gun->UpdateBeam();
}

// Both in one loop, frame by frame, so that the ratio holds while the machine's load changes.
void BM_BeamBesideCollisionTrace(benchmark::State& state) {
    BeamWorld& w = World();
    w.gun->SetAttackHeld();
    size_t i = 0;
    double beamSeconds = 0.0;
    double traceSeconds = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        w.player->inventory.ammo[3] = 1000000;
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < BEAMS_PER_FRAME; k++) Beam(w, w.rays[i++ & 4095]);
        auto t1 = std::chrono::steady_clock::now();
        // The other half of the rays: neither side finds the other's nodes in the cache.
        for (int k = 0; k < BEAMS_PER_FRAME; k++) {
            const Ray& r = w.rays[(i + 2048 + size_t(k)) & 4095];
            hxTrace trace;
            CollisionModelManagerLocal().Translation(&trace, r.start, r.start + r.dir * BEAM_RANGE, nullptr,
                                                     hxMat3::IDENTITY, wzWeaponLightningGun::BEAM_CONTENT_MASK,
                                                     w.model, hxVec3(0, 0, 0), hxMat3::IDENTITY);
            benchmark::DoNotOptimize(trace.fraction);
        }
        auto t2 = std::chrono::steady_clock::now();
        beamSeconds += std::chrono::duration<double>(t1 - t0).count();
        traceSeconds += std::chrono::duration<double>(t2 - t1).count();
        frames++;
    }
    const double count = double(frames) * BEAMS_PER_FRAME;
    state.counters["beam/s"] = count / beamSeconds;
    state.counters["cm_trace/s"] = count / traceSeconds;
    // Beams per second over traces per second: 1 when a beam costs no more than its trace.
    state.counters["ratio"] = traceSeconds / beamSeconds;
}
BENCHMARK(BM_BeamBesideCollisionTrace);

}  // namespace
