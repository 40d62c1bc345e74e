// 32 players walking the movement test room (steps, ramp, ledge and walls), each turning a little
// every frame, beside Bullet's kinematic character controller walking 32 capsules the same way
// over convex hulls of the same brushes. Neither side's characters collide with each other.
#include "bench/support/MovementRoom.h"
#include "matchmod/physics/Physics_Player.h"
#include "tests/support/TestDeclManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace movement_room;

// The materials first: the room's load reads them.
struct Materials {
    Materials() {
        for (const char* name : MATERIALS) decls.Define(name, "{ solid }");
        declManager = &decls;
    }
    hxTestDeclManager decls;
};

struct MoveWorld {
    Materials materials;
    Room room;
    BulletCharacters bullet{room.Map()};
    std::vector<std::unique_ptr<hxPhysics_Player>> players;
    int frame = 0;

    MoveWorld() {
        for (int i = 0; i < PLAYERS; i++) {
            auto player = std::make_unique<hxPhysics_Player>();
            player->AssignGravity(hxVec3(0.0f, 0.0f, -GRAVITY));
            player->SetClipModel(new hxClipModel(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 77)), CONTENTS_BODY),
                                 1.0f, 0, true);
            player->AssignClipMask(MASK_PLAYERSOLID);
            player->AssignSpeeds(SPEED, 80.0f);
            player->AssignStepHeight(STEP);
            player->AssignJumpHeight(JUMP_HEIGHT);
            player->PlaceOrigin(StartOf(i));
            players.push_back(std::move(player));
        }
    }

    void OurFrame() {
        hxUserCmd cmd{};
        cmd.forwardmove = 127;
        for (int i = 0; i < PLAYERS; i++) {
            players[size_t(i)]->AcceptCommand(cmd, hxAngles(0.0f, YawOf(i, frame), 0.0f));
            players[size_t(i)]->Simulate(FRAME_MSEC, 0);
        }
    }
    void BulletFrame() {
        for (int i = 0; i < PLAYERS; i++) bullet.Walk(i, YawOf(i, frame), false);
    }
};

// Both in one loop, frame by frame, so that the ratio holds while the machine's load changes.
void BM_PlayerMoveBesideBulletCharacters(benchmark::State& state) {
    // A world of its own each run: the game is one, shared with every other benchmark.
    MoveWorld w;
    double ourSeconds = 0.0;
    double bulletSeconds = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        w.OurFrame();
        const auto t1 = std::chrono::steady_clock::now();
        w.BulletFrame();
        const auto t2 = std::chrono::steady_clock::now();
        w.frame++;
        ourSeconds += std::chrono::duration<double>(t1 - t0).count();
        bulletSeconds += std::chrono::duration<double>(t2 - t1).count();
        frames++;
    }
    const double moves = double(frames) * PLAYERS;
    state.counters["player_moves/s"] = moves / ourSeconds;
    state.counters["bullet_moves/s"] = moves / bulletSeconds;
    // Our time over Bullet's: at most 1 is the aim.
    state.counters["ratio"] = ourSeconds / bulletSeconds;
    // That both sides walk: the share of characters on the ground at the end.
    int walking = 0;
    for (int i = 0; i < PLAYERS; i++) {
        if (w.players[size_t(i)]->IsWalking()) walking++;
    }
    state.counters["players_walking"] = double(walking) / PLAYERS;
    state.counters["bullet_on_ground"] = w.bullet.OnGround();
}
BENCHMARK(BM_PlayerMoveBesideBulletCharacters);

}  // namespace
