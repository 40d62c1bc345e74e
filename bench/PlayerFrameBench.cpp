// 32 players' frames in the movement test room (the move step with its flags, bob and landing
// check, the first-person view placement, legs yaw and aim, the weapon handling with the weapon's
// think, and the snapshot record) beside 32
// bare player physics walking the same commands, and Bullet's kinematic character controller
// walking 32 capsules the same way over convex hulls of the same brushes.
#include "bench/support/MovementRoom.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/player/Player.h"
#include "matchmod/physics/Physics_Player.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace movement_room;

// Running forward, a jump now and then, so that landings and bob happen too.
hxUserCmd CommandOf(int i, int frame) {
    hxUserCmd cmd{};
    cmd.forwardmove = 127;
    cmd.buttons = 0x02;
    cmd.upmove = int8_t((frame + i * 7) % 90 < 3 ? 127 : 0);
    cmd.angles[1] = int16_t(std::lround(std::remainder(YawOf(i, frame), 360.0f) * 65536.0f / 360.0f));
    return cmd;
}

struct FrameWorld {
    PlayerDecls decls;
    Room room;
    BulletCharacters bullet{room.Map()};
    std::vector<hxPlayer*> players;
    std::vector<std::unique_ptr<hxPhysics_Player>> bare;
    int frame = 0;
    int64_t snapshotBits = 0;
    uint8_t deltaBytes[4096] = {};
    uint8_t stateBytes[4096] = {};

    FrameWorld() {
        gameLocal.gravity = hxVec3(0.0f, 0.0f, -GRAVITY);
        gameLocal.gameTime = 1000;
        gameLocal.previousTime = 1000 - FRAME_MSEC;
        gameLocal.newFrame = true;
        // The snapshot's width of a definition index.
        gameLocal.ResetNetworkState();

        for (int i = 0; i < PLAYERS; i++) {
            const std::string number = std::to_string(i);
            // A player's spawn spawns its weapon entities, whose keys stay behind.
            gameLocal.spawnArgs.Clear();
            gameLocal.spawnArgs.Set("spawn_entnum", number.c_str());
            gameLocal.spawnArgs.Set("def_weapon0", "weapon_bench");
            auto* player = new hxPlayer;
            player->CallSpawn();
            // A multiplayer server's players spawn spectating, which moves them as ghosts that
            // never touch the floor and leaves them without weapon entities: these are in play.
            player->spectating = false;
            player->SetupWeaponEntity();
            player->physicsObj.PlaceOrigin(StartOf(i));
            players.push_back(player);

            // The bare physics start where the players do: with no contents and a mask of the
            // world only, neither side stands inside the other's bodies.
            auto physics = std::make_unique<hxPhysics_Player>();
            physics->AssignGravity(hxVec3(0.0f, 0.0f, -GRAVITY));
            physics->SetClipModel(new hxClipModel(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 77)), 0), 1.0f, 0,
                                  true);
            physics->AssignClipMask(MASK_PLAYERSOLID & ~CONTENTS_BODY);
            physics->AssignSpeeds(SPEED, 80.0f);
            physics->AssignStepHeight(STEP);
            physics->AssignJumpHeight(JUMP_HEIGHT);
            physics->PlaceOrigin(StartOf(i));
            bare.push_back(std::move(physics));
        }
    }
    FrameWorld(const FrameWorld&) = delete;
    FrameWorld& operator=(const FrameWorld&) = delete;

    void NextGameFrame() {
        frame++;
        gameLocal.frameNum = frame;
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MSEC;
    }
    // The player layer's frame of each player, its snapshot record written whole.
    void PlayerFrames() {
        for (int i = 0; i < PLAYERS; i++) {
            hxPlayer* player = players[size_t(i)];
            player->usercmd = CommandOf(i, frame);
            player->UpdateViewAngles();
            player->UpdateMoveSpeed();
            player->smoothedThisFrame = false;
            player->Move();
            player->UpdateMovementFlags();
            player->PlaceFirstPersonView();
            player->UpdateLegsYawAndAim();
            // The weapon handling, which presents the view weapon and runs the weapon's think.
            player->UpdateWeapon();

            hxBitMsg delta;
            hxBitMsg state;
            delta.Init(deltaBytes, sizeof(deltaBytes));
            state.Init(stateBytes, sizeof(stateBytes));
            delta.BeginWriting();
            state.BeginWriting();
            hxDeltaBitMsg msg;
            msg.Init(nullptr, &state, &delta, nullptr);
            player->PackSnapshot(msg);
            snapshotBits += delta.GetNumBitsWritten();
        }
    }
    void BareFrames() {
        for (int i = 0; i < PLAYERS; i++) {
            const hxUserCmd cmd = CommandOf(i, frame);
            bare[size_t(i)]->AcceptCommand(cmd, hxAngles(0.0f, YawOf(i, frame), 0.0f));
            bare[size_t(i)]->Simulate(FRAME_MSEC, 0);
        }
    }
    void BulletFrames() {
        for (int i = 0; i < PLAYERS; i++) bullet.Walk(i, YawOf(i, frame), CommandOf(i, frame).upmove > 0);
    }
};

// The three in one loop, frame by frame, so that the ratios hold while the machine's load
// changes.
void BM_PlayerFrameBesideBarePhysics(benchmark::State& state) {
    // A world of its own each run: the game is one, shared with every other benchmark.
    FrameWorld w;
    double playerSeconds = 0.0;
    double bareSeconds = 0.0;
    double bulletSeconds = 0.0;
    int64_t frames = 0;
    w.snapshotBits = 0;
    for (auto _ : state) {
        w.NextGameFrame();
        const auto t0 = std::chrono::steady_clock::now();
        w.PlayerFrames();
        const auto t1 = std::chrono::steady_clock::now();
        w.BareFrames();
        const auto t2 = std::chrono::steady_clock::now();
        w.BulletFrames();
        const auto t3 = std::chrono::steady_clock::now();
        playerSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
        bulletSeconds += std::chrono::duration<double>(t3 - t2).count();
        frames++;
    }
    const double moves = double(frames) * PLAYERS;
    state.counters["player_frames/s"] = moves / playerSeconds;
    state.counters["bare_moves/s"] = moves / bareSeconds;
    state.counters["bullet_moves/s"] = moves / bulletSeconds;
    // What the player layer adds over its bare physics, in units of the physics' own time: at
    // most 1 is the aim.
    state.counters["layer_added"] = (playerSeconds - bareSeconds) / bareSeconds;
    state.counters["bare_vs_bullet"] = bareSeconds / bulletSeconds;
    state.counters["snapshot_bits"] = double(w.snapshotBits) / moves;
    // That the players walk: the share in play (alive, not spectating) and the share on the
    // ground at the end; a jump keeps about half of them in the air at any one time.
    int inPlay = 0;
    int walking = 0;
    int bareWalking = 0;
    for (hxPlayer* player : w.players) {
        if (player->spectating || player->health <= 0) continue;
        inPlay++;
        if (player->physicsObj.IsWalking()) walking++;
    }
    state.counters["players_in_play"] = double(inPlay) / PLAYERS;
    for (const auto& physics : w.bare) {
        if (physics->IsWalking()) bareWalking++;
    }
    state.counters["players_walking"] = double(walking) / PLAYERS;
    // And that they got somewhere: the mean distance from the start on the floor's plane.
    double playerDistance = 0.0;
    double bareDistance = 0.0;
    for (int i = 0; i < PLAYERS; i++) {
        const hxVec3 start = StartOf(i);
        hxVec3 moved = w.players[size_t(i)]->physicsObj.OriginOf() - start;
        moved.z = 0.0f;
        playerDistance += moved.Length();
        moved = w.bare[size_t(i)]->OriginOf() - start;
        moved.z = 0.0f;
        bareDistance += moved.Length();
    }
    state.counters["player_distance"] = playerDistance / PLAYERS;
    state.counters["bare_distance"] = bareDistance / PLAYERS;
    state.counters["bare_walking"] = double(bareWalking) / PLAYERS;
    state.counters["bullet_on_ground"] = w.bullet.OnGround();
}
BENCHMARK(BM_PlayerFrameBesideBarePhysics);

}  // namespace
