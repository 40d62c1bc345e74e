// Driven rigid vehicles per game frame: 64 rigid vehicles on a floor, each with a forward
// thruster held on by its driver's command and an engine sound that follows the speed, run
// through the vehicle's whole frame, beside 64 Bullet btRigidBody boxes pushed by a central force
// and stepped by btDiscreteDynamicsWorld::stepSimulation (the aim is at most twice Bullet's time).
#include "bench/support/FloorWorld.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/vehicle/VehiclePartSound.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "matchmod/vehicle/VehicleRigid.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int NUM_VEHICLES = 64;
constexpr int GRID = 8;
constexpr float SPACING = 160.0f;
constexpr int STEP_MSEC = 16;
// A fixed run: at the vehicles' speed no body leaves the floor in it.
constexpr int TIMED_FRAMES = 1500;
constexpr float THRUST = 600.0f;   // the buggy's thruster, an impulse each frame

hxVec3 GridPoint(int i) {
    return hxVec3((static_cast<float>(i % GRID) - GRID * 0.5f) * SPACING,
                  (static_cast<float>(i / GRID) - GRID * 0.5f) * SPACING, 1.0f);
}

class DrivenWorld : public FloorWorld {
public:
    DrivenWorld() {
        for (int i = 0; i < NUM_VEHICLES; i++) {
            // The buggy's body, spawned as the map's entity would be.
            auto* v = SpawnAt<wzVehicleRigid>(GridPoint(i), {{"mins", "-48 -32 0"},
                                                             {"maxs", "48 32 40"},
                                                             {"mass", "200"},
                                                             {"friction_linear", "0.05"},
                                                             {"friction_angular", "0.5"},
                                                             {"friction_contact", "0.05"},
                                                             {"bouncyness", "0"}});
            v->physicsObj.AssignGravity(hxVec3(0.0f, 0.0f, -1066.0f));
            wzVehiclePosition& seat = v->Position(0);
            hxDict thruster;
            thruster.Set("key", "forward");
            thruster.Set("force", hxStr(THRUST).Text());
            thruster.Set("forceAxis", "0");
            thruster.Set("offset", "0 0 16");
            seat.Part(seat.AddPart(wzVehicleThruster::Type, thruster))->Activate(true);
            hxDict engine;
            engine.Set("snd_loop", "engine_loop");
            engine.Set("volume", "-20 0");
            engine.Set("freqShift", "0.8 1.4");
            seat.engineSoundPart = seat.AddPart(wzVehicleSound::Type, engine);
            seat.Part(seat.engineSoundPart)->Activate(true);
            seat.maxSoundSpeed = 400.0f;
            seat.cmd.forwardmove = 127;
            v->thinkFlags |= TH_THINK;
            vehicles.push_back(v);
        }
        gameLocal.frameMsec = STEP_MSEC;
    }
    // One game frame of every vehicle: seats and parts, the physics step, the rest of the frame.
    void Frame() {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += STEP_MSEC;
        for (wzVehicleRigid* v : vehicles) v->FrameUpdate();
    }
    float MeanSpeed() const {
        float sum = 0.0f;
        for (const wzVehicleRigid* v : vehicles) sum += v->physicsObj.LinearVelocityOf(0).Length();
        return sum / static_cast<float>(vehicles.size());
    }

    // FNV-1a over every vehicle's position and rotation bits: a change to the physics' answers,
    // not only to its speed, shows as a different figure.
    uint32_t PoseHash() const {
        uint32_t h = 2166136261u;
        const auto mix = [&h](float f) {
            const uint32_t bits = std::bit_cast<uint32_t>(f);
            for (int k = 0; k < 32; k += 8) h = (h ^ ((bits >> k) & 0xffu)) * 16777619u;
        };
        for (const wzVehicleRigid* v : vehicles) {
            const hxVec3& p = v->physicsObj.OriginOf(0);
            const hxMat3& a = v->physicsObj.AxisOf(0);
            for (int i = 0; i < 3; i++) mix(p[i]);
            for (int r = 0; r < 3; r++) {
                for (int c = 0; c < 3; c++) mix(a[r][c]);
            }
        }
        return h;
    }

    std::vector<wzVehicleRigid*> vehicles;   // the world deletes them
};

void BM_DrivenRigidVehicles64(benchmark::State& state) {
    DrivenWorld world;
    // Settle and start rolling first: the timed frames are the steady drive.
    for (int i = 0; i < 30; i++) world.Frame();
    int frames = 0;
    for (auto _ : state) {
        world.Frame();
        frames++;
    }
    // Held thrusters keep every body moving: a body at rest here would be a step not run.
    int resting = 0;
    for (const wzVehicleRigid* v : world.vehicles) resting += v->physicsObj.IsResting() ? 1 : 0;
    state.counters["resting"] = resting;
    state.counters["mean_speed"] = world.MeanSpeed();
    // Split in two halves: a counter is a double, and the halves stay exact in it.
    const uint32_t hash = world.PoseHash();
    state.counters["pose_hash_hi"] = static_cast<double>(hash >> 16);
    state.counters["pose_hash_lo"] = static_cast<double>(hash & 0xffffu);
    state.counters["time_per_frame"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(frames) * NUM_VEHICLES);
}
BENCHMARK(BM_DrivenRigidVehicles64)->Iterations(TIMED_FRAMES)->Unit(benchmark::kMicrosecond);

void BM_BulletPushedBoxes64(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, 0, -1066));
    btStaticPlaneShape plane(btVector3(0, 0, 1), 0);
    btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &plane));
    ground.setFriction(1.0f);
    world.addRigidBody(&ground);
    btBoxShape shape(btVector3(48, 32, 20));
    btVector3 inertia;
    shape.calculateLocalInertia(200, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i < NUM_VEHICLES; i++) {
        const hxVec3 p = GridPoint(i);
        btTransform start;
        start.setIdentity();
        start.setOrigin(btVector3(p.x, p.y, 20.0f));
        states.push_back(std::make_unique<btDefaultMotionState>(start));
        bodies.push_back(std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(200, states.back().get(), &shape, inertia)));
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        bodies.back()->setFriction(0.05f);
        world.addRigidBody(bodies.back().get());
    }
    // The same push per second as the thrusters' impulse per frame.
    const btVector3 force(THRUST * 1000.0f / STEP_MSEC, 0, 0);
    const auto step = [&] {
        for (const auto& body : bodies) body->applyCentralForce(body->getWorldTransform().getBasis() * force);
        world.stepSimulation(STEP_MSEC * 0.001f, 0);
    };
    for (int i = 0; i < 30; i++) step();
    int frames = 0;
    for (auto _ : state) {
        step();
        frames++;
    }
    float sum = 0.0f;
    for (const auto& body : bodies) sum += body->getLinearVelocity().length();
    state.counters["mean_speed"] = sum / NUM_VEHICLES;
    state.counters["time_per_frame"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(frames) * NUM_VEHICLES);
    for (const auto& body : bodies) world.removeRigidBody(body.get());
    world.removeRigidBody(&ground);
}
BENCHMARK(BM_BulletPushedBoxes64)->Iterations(TIMED_FRAMES)->Unit(benchmark::kMicrosecond);

}  // namespace
