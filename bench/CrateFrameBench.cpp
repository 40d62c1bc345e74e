// Crates per game frame: 500 crates resting on a plane and 50 let go above it with a spin, so
// they fall, tumble and settle, one frame being every crate's step at 16 ms over a second of
// frames from the same start; beside Bullet's btDiscreteDynamicsWorld::stepSimulation of the same
// boxes on a btStaticPlaneShape (the aim is at most twice Bullet's time per frame).
#include "bench/support/FloorWorld.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics_RigidBody.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace {

constexpr int NUM_RESTING = 500;
constexpr int NUM_TUMBLING = 50;
constexpr int ROW = 25;                // crates per row of the resting grid
constexpr float BOX_HALF = 16.0f;      // 32-unit crates
constexpr float SPACING = 48.0f;
constexpr float DROP_HEIGHT = 96.0f;   // of a tumbling crate's underside above the plane
constexpr float GRAVITY = 800.0f;
constexpr int STEP_MSEC = 16;
constexpr int FRAMES = 60;

// The centre of crate i: the resting ones on the plane, the tumbling ones above the grid's middle.
btVector3 CratePoint(int i) {
    if (i < NUM_RESTING) {
        const float x = (static_cast<float>(i % ROW) - ROW * 0.5f) * SPACING;
        const float y = (static_cast<float>(i / ROW) - NUM_RESTING / ROW * 0.5f) * SPACING;
        return btVector3(x, y, BOX_HALF);
    }
    const int k = i - NUM_RESTING;
    const float x = (static_cast<float>(k % 10) - 5.0f) * SPACING;
    const float y = (static_cast<float>(k / 10) - 2.5f) * SPACING;
    return btVector3(x, y, DROP_HEIGHT + BOX_HALF + SPACING * 2.0f);
}

btVector3 CrateSpin(int i) {
    const float s = static_cast<float>(i % 7) - 3.0f;
    return btVector3(2.0f + s * 0.5f, 1.5f - s * 0.25f, s);
}

class CrateWorld : public FloorWorld {
public:
    CrateWorld() {
        hxTraceModel trm;
        trm.SetupBox(hxBounds(hxVec3(-BOX_HALF, -BOX_HALF, -BOX_HALF), hxVec3(BOX_HALF, BOX_HALF, BOX_HALF)));
        for (int i = 0; i < NUM_RESTING + NUM_TUMBLING; i++) {
            hxEntity* entity = NewEntity();
            auto body = std::make_unique<hxPhysics_RigidBody>();
            body->SetOwnerEntity(entity);
            entity->InstallPhysics(body.get());
            body->SetClipModel(new hxClipModel(trm), 0.5f);
            body->AssignContents(CONTENTS_SOLID);
            body->AssignGravity(hxVec3(0.0f, 0.0f, -GRAVITY));
            body->AssignFriction(0.6f, 0.6f, 0.05f);
            bodies.push_back(std::move(body));
        }
        Reset();
    }
    ~CrateWorld() { bodies.clear(); }
    // Every crate back at its start: the grid at rest, the others in the air with their spin.
    void Reset() {
        for (int i = 0; i < static_cast<int>(bodies.size()); i++) {
            hxPhysics_RigidBody& body = *bodies[static_cast<size_t>(i)];
            const btVector3 p = CratePoint(i);
            body.PlaceOrigin(hxVec3(p.x(), p.y(), p.z()));
            body.PlaceAxis(hxMat3::IDENTITY);
            body.AssignLinearVelocity(hxVec3(0.0f, 0.0f, 0.0f));
            if (i < NUM_RESTING) {
                body.AssignAngularVelocity(hxVec3(0.0f, 0.0f, 0.0f));
                body.SettleToRest();
            } else {
                body.WakeUp();
                const btVector3 w = CrateSpin(i);
                body.AssignAngularVelocity(hxVec3(w.x(), w.y(), w.z()));
            }
        }
    }
    void Frame() {
        gameLocal.gameTime += STEP_MSEC;
        for (auto& body : bodies) body->Simulate(STEP_MSEC, gameLocal.gameTime);
    }
    std::vector<std::unique_ptr<hxPhysics_RigidBody>> bodies;
};

void BM_CrateFrame550(benchmark::State& state) {
    CrateWorld world;
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.Reset();
        state.ResumeTiming();
        for (int i = 0; i < FRAMES; i++) world.Frame();
        frames += FRAMES;
    }
    state.counters["time_per_frame"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CrateFrame550)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BulletCrateFrame550(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, 0, -GRAVITY));
    btStaticPlaneShape planeShape(btVector3(0, 0, 1), 0);
    btRigidBody plane(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &planeShape));
    world.addRigidBody(&plane);
    btBoxShape boxShape(btVector3(BOX_HALF, BOX_HALF, BOX_HALF));
    const btScalar mass = 0.5f * 8.0f * BOX_HALF * BOX_HALF * BOX_HALF;
    btVector3 inertia;
    boxShape.calculateLocalInertia(mass, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> boxes;
    for (int i = 0; i < NUM_RESTING + NUM_TUMBLING; i++) {
        motions.push_back(std::make_unique<btDefaultMotionState>(btTransform::getIdentity()));
        btRigidBody::btRigidBodyConstructionInfo info(mass, motions.back().get(), &boxShape, inertia);
        info.m_friction = 0.6f;
        boxes.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(boxes.back().get());
    }
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < static_cast<int>(boxes.size()); i++) {
            btRigidBody& box = *boxes[static_cast<size_t>(i)];
            box.setWorldTransform(btTransform(btQuaternion::getIdentity(), CratePoint(i)));
            box.setLinearVelocity(btVector3(0, 0, 0));
            box.setAngularVelocity(i < NUM_RESTING ? btVector3(0, 0, 0) : CrateSpin(i));
            // The grid starts asleep, as the game's resting crates do.
            box.forceActivationState(i < NUM_RESTING ? ISLAND_SLEEPING : ACTIVE_TAG);
        }
        state.ResumeTiming();
        for (int i = 0; i < FRAMES; i++) world.stepSimulation(STEP_MSEC * 0.001f, 0);
        frames += FRAMES;
    }
    for (auto& box : boxes) world.removeRigidBody(box.get());
    world.removeRigidBody(&plane);
    state.counters["time_per_frame"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BulletCrateFrame550)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
