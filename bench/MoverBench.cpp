// Doors and movers per game frame: 500 doors opening and 500 timed movers climbing, nothing in
// their way, one frame of their physics steps (the push checks included), beside Bullet's
// btDiscreteDynamicsWorld::stepSimulation with 1,000 kinematic boxes moved the same way (the aim
// is at most twice Bullet's step).
#include "bench/support/FloorWorld.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mover/Door.h"
#include "matchmod/mover/Mover.h"
#include "matchmod/mover/MoverEvents.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int NUM_DOORS = 500;
constexpr int NUM_MOVERS = 500;
constexpr int ROW = 32;
constexpr float SPACING = 80.0f;
constexpr int STEP_MSEC = 16;

// Index i fills rows of 32 along x, centred on the origin: i = 0 lands at (-1280, -1280) and i =
// 33, column 1 of row 1, at (-1200, -1200). With 80 units between centres and boxes 32 wide along
// x, neighbours keep 48 units clear. Both benchmarks place their machines with it, so the layouts
// match.
hxVec3 GridPoint(int i) {
    return hxVec3((float(i % ROW) - ROW * 0.5f) * SPACING, (float(i / ROW) - ROW * 0.5f) * SPACING, 64.0f);
}

void BM_DoorsAndMovers1000Frame(benchmark::State& state) {
    FloorWorld world;
    gameLocal.frameMsec = STEP_MSEC;
    gameLocal.gameTime = 1000;
    std::vector<hxEntity*> machines;
    for (int i = 0; i < NUM_DOORS; i++) {
        // Slow enough to be moving for the whole run.
        machines.push_back(SpawnAt<hxDoor>(GridPoint(i), {{"mins", "-16 -4 -32"}, {"maxs", "16 4 32"},
                                                          {"speed", "0.5"}, {"wait", "-1"}}));
    }
    for (int i = 0; i < NUM_MOVERS; i++) {
        machines.push_back(SpawnAt<hxMover>(GridPoint(NUM_DOORS + i), {{"mins", "-16 -16 -16"}, {"maxs", "16 16 16"}}));
    }
    // Events still pending from spawning are served before any machine is told to move.
    hxEvent::ServiceEvents();
    // The cast relies on the fill order above: the first NUM_DOORS entries are doors, the rest
    // movers.
    for (int i = 0; i < NUM_DOORS; i++) static_cast<hxDoor*>(machines[size_t(i)])->MoveToSecond();
    for (int i = NUM_DOORS; i < NUM_DOORS + NUM_MOVERS; i++) {
        // The travel time has to be set before the move that uses it. 500 units in 10,000 seconds
        // is 0.05 units a second, the climb rate the Bullet loop copies.
        machines[size_t(i)]->ProcessEvent(&EV_Time, 10000.0f);
        machines[size_t(i)]->ProcessEvent(&EV_Move, -1.0f, 500.0f);
    }
    for (auto _ : state) {
        // The old time is kept before the clock advances, so each pass is one frame of exactly 16
        // ms, shared by all the machines.
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += STEP_MSEC;
        for (hxEntity* machine : machines) machine->RunPhysicsStep();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (NUM_DOORS + NUM_MOVERS));
}
BENCHMARK(BM_DoorsAndMovers1000Frame)->Unit(benchmark::kMicrosecond);

void BM_BulletKinematic1000Step(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    btStaticPlaneShape planeShape(btVector3(0, 0, 1), 0);
    btRigidBody plane(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &planeShape));
    world.addRigidBody(&plane);
    // Bullet takes half extents, so these are the maxs of the spawned doors and movers.
    btBoxShape doorShape(btVector3(16, 4, 32));
    btBoxShape moverShape(btVector3(16, 16, 16));
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> boxes;
    std::vector<btVector3> starts;
    for (int i = 0; i < NUM_DOORS + NUM_MOVERS; i++) {
        const hxVec3 p = GridPoint(i);
        starts.emplace_back(p.x, p.y, p.z);
        motions.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), starts.back())));
        btRigidBody::btRigidBodyConstructionInfo info(0, motions.back().get(), i < NUM_DOORS ? &doorShape : &moverShape);
        boxes.push_back(std::make_unique<btRigidBody>(info));
        boxes.back()->setCollisionFlags(boxes.back()->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // Adding a body of zero mass would otherwise put it to sleep, and a sleeping kinematic
        // body's motion state is not read by the step.
        boxes.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(boxes.back().get());
    }
    float t = 0.0f;
    for (auto _ : state) {
        t += STEP_MSEC * 0.001f;
        for (int i = 0; i < NUM_DOORS + NUM_MOVERS; i++) {
            // Doors slide along x at half a unit a second, movers climb at 0.05.
            const btVector3 offset = i < NUM_DOORS ? btVector3(0.5f * t, 0, 0) : btVector3(0, 0, 0.05f * t);
            // The offset is taken from the start position and the total time, not added to the
            // last position. After one pass t is 0.016, so doors stand 0.008 along x and movers
            // 0.0008 up.
            motions[size_t(i)]->setWorldTransform(btTransform(btQuaternion::getIdentity(), starts[size_t(i)] + offset));
        }
        // Zero substeps makes Bullet take one step of the full 16 ms, with no interpolation or
        // catching up.
        world.stepSimulation(STEP_MSEC * 0.001f, 0);
    }
    // The bodies are destroyed before the world, which was declared earlier, so they must leave it
    // first.
    for (auto& box : boxes) world.removeRigidBody(box.get());
    world.removeRigidBody(&plane);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (NUM_DOORS + NUM_MOVERS));
}
BENCHMARK(BM_BulletKinematic1000Step)->Unit(benchmark::kMicrosecond);

}  // namespace
