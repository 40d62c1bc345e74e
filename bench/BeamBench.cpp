// The lightning gun's beam, 32 a frame, through a generated map of 2,000 box brushes, beside the
// collision model's own point trace along the same rays: the beam's own work each frame (the
// bolt, the chain check, the effects and the damage pulse) should cost little next to its trace.
#include "bench/support/BoxBrushWorld.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/ViewWeapon.h"
#include "matchmod/weapon/WeaponLightningGun.h"
#include "tests/support/EntityDefDeclManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int BEAMS_PER_FRAME = 32;
constexpr float BEAM_RANGE = 40000.0f;

struct BeamWorld {
    BoxBrushWorld room{"benchbeams", 91};
    hxEntityDefDeclManager decls;
    hxPlayer* player = nullptr;
    wzViewWeapon* view = nullptr;
    wzWeaponLightningGun* gun = nullptr;
    // The view axis along each ray, as the player's view hands it to the gun each frame.
    std::vector<hxMat3> axes;

    BeamWorld() {
        gameLocal.newFrame = true;
        for (const BoxBrushWorld::Ray& r : room.rays) axes.push_back(r.dir.ToMat3());

        // The gun of a player with its view weapon, raised; then the game as a dedicated server,
        // where beams show no effects.
        declManager = &decls;
        decls.DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_cells", "3"}});
        decls.DefineEntity("damage_beam", {{"damage", "7"}});
        // The player's spawn makes its two weapon entities.
        decls.DefineEntity("player_viewweapon", {{"spawnclass", "wzViewWeapon"}});
        decls.DefineEntity("player_animatedentity", {{"spawnclass", "hxAnimatedEntity"}});
        decls.DefineEntity("weapon_beam", {{"weaponclass", "wzWeaponLightningGun"},
                                           {"ammoType", "ammo_cells"},
                                           {"ammoRequired", "1"},
                                           {"fireRate", "0.1"},
                                           {"range", "40000"},
                                           {"def_damage", "damage_beam"}});
        gameLocal.spawnArgs.Clear();
        // A player lives in a client slot.
        gameLocal.spawnArgs.Set("spawn_entnum", "0");
        player = new hxPlayer;
        player->CallSpawn();
        view = static_cast<wzViewWeapon*>(player->weaponViewModel.GetEntity());
        gun = static_cast<wzWeaponLightningGun*>(
            wzWeapon::CreateWeapon(gameLocal.FindEntityDef("weapon_beam", false), player, 0, false));
        gun->RaiseWeapon();
        gun->Think();
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        TestCommon().Clear();
        declManager = &room.materials;
    }
};

BeamWorld& World() {
    static BeamWorld world;
    return world;
}

// One beam along the ray with its damage pulse due.
void Beam(BeamWorld& w, size_t ray) {
    w.gun->playerViewOrigin = w.room.RayAt(ray).start;
    w.gun->playerViewAxis = w.axes[ray & (BoxBrushWorld::RAYS - 1)];
    w.gun->nextAttackTime = 0;
    w.gun->UpdateBeam();
}

// The game's own point trace through the clip world (the collision model and the entity pass)
// that the beam makes.
float ClipTrace(BeamWorld& w, const BoxBrushWorld::Ray& r) {
    hxTrace trace{};
    gameLocal.TracePoint(w.player, trace, r.start, r.start + r.dir * BEAM_RANGE,
                         wzWeaponLightningGun::BEAM_CONTENT_MASK, w.player);
    return trace.fraction;
}

// The three in one loop, frame by frame, so that the ratios hold while the machine's load
// changes: the beam, the collision model's trace, the clip world's trace.
void BM_BeamBesideCollisionTrace(benchmark::State& state) {
    BeamWorld& w = World();
    w.gun->SetAttackHeld();
    size_t i = 0;
    double beamSeconds = 0.0;
    double traceSeconds = 0.0;
    double clipSeconds = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        w.player->inventory.ammo[3] = 1000000;
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < BEAMS_PER_FRAME; k++) Beam(w, i++);
        auto t1 = std::chrono::steady_clock::now();
        // The other half of the rays: neither side finds the other's nodes in the cache.
        for (int k = 0; k < BEAMS_PER_FRAME; k++) {
            benchmark::DoNotOptimize(w.room.ModelTrace(w.room.RayAt(i + 2048 + size_t(k)), BEAM_RANGE,
                                                       wzWeaponLightningGun::BEAM_CONTENT_MASK));
        }
        auto t2 = std::chrono::steady_clock::now();
        // A third set of rays for the clip world's trace.
        for (int k = 0; k < BEAMS_PER_FRAME; k++) {
            benchmark::DoNotOptimize(ClipTrace(w, w.room.RayAt(i + 1024 + size_t(k))));
        }
        auto t3 = std::chrono::steady_clock::now();
        beamSeconds += std::chrono::duration<double>(t1 - t0).count();
        traceSeconds += std::chrono::duration<double>(t2 - t1).count();
        clipSeconds += std::chrono::duration<double>(t3 - t2).count();
        frames++;
    }
    const double count = double(frames) * BEAMS_PER_FRAME;
    state.counters["beam/s"] = count / beamSeconds;
    state.counters["cm_trace/s"] = count / traceSeconds;
    // Beams per second over traces per second: 1 when a beam costs no more than its trace.
    state.counters["ratio"] = traceSeconds / beamSeconds;
    // Where a beam's time goes: its clip-world trace (the model's trace and the entity pass)
    // and, the rest, the gun's own work.
    state.counters["clip_trace/s"] = count / clipSeconds;
    state.counters["clip_share"] = clipSeconds / beamSeconds;
}
BENCHMARK(BM_BeamBesideCollisionTrace);

}  // namespace
