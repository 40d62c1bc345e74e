// Rigid bodies and movers per game step: 1,000 boxes dropped on a plane until they rest, at 16 ms
// steps, beside Bullet's btDiscreteDynamicsWorld with the same boxes (btBoxShape) on a
// btStaticPlaneShape (the aim is at most twice Bullet's time per step, time_per_step over whole
// drops); and 2,000 movers on
// linear moves stepped in one frame (the aim is under 1 ms).
#include "bench/support/FloorWorld.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics_Parametric.h"
#include "matchmod/physics/Physics_RigidBody.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int NUM_BOXES = 1000;
constexpr int GRID = 32;             // boxes per row of the drop grid
constexpr float BOX_HALF = 8.0f;
constexpr float SPACING = 24.0f;     // between box centres on the grid
constexpr float DROP_HEIGHT = 64.0f; // of the boxes' undersides above the plane
constexpr int STEP_MSEC = 16;
constexpr int NUM_MOVERS = 2000;

// Grid position of box i, centred on the origin, the lowest layer at the drop height.
btVector3 GridPoint(int i) {
    const int layer = i / (GRID * GRID);
    const int cell = i % (GRID * GRID);
    const float x = (static_cast<float>(cell % GRID) - GRID * 0.5f) * SPACING;
    const float y = (static_cast<float>(cell / GRID) - GRID * 0.5f) * SPACING;
    return btVector3(x, y, DROP_HEIGHT + BOX_HALF + static_cast<float>(layer) * SPACING);
}

// The floor world with the benchmark's boxes and movers.
class PlaneWorld : public FloorWorld {
public:
    ~PlaneWorld() {
        bodies.clear();
        movers.clear();
    }

    void DropBoxes() {
        hxTraceModel trm;
        trm.SetupBox(hxBounds(hxVec3(-BOX_HALF, -BOX_HALF, -BOX_HALF), hxVec3(BOX_HALF, BOX_HALF, BOX_HALF)));
        for (int i = 0; i < NUM_BOXES; i++) {
            hxEntity* entity = NewEntity();
            auto body = std::make_unique<hxPhysics_RigidBody>();
            body->SetOwnerEntity(entity);
            entity->InstallPhysics(body.get());
            const btVector3 p = GridPoint(i);
            body->PlaceOrigin(hxVec3(p.x(), p.y(), p.z()));
            body->PlaceAxis(hxMat3::IDENTITY);
            body->SetClipModel(new hxClipModel(trm), 1.0f);
            body->AssignContents(CONTENTS_SOLID);
            body->AssignGravity(hxVec3(0.0f, 0.0f, -800.0f));
            bodies.push_back(std::move(body));
        }
    }
    // Puts every box back at its drop point, moving.
    void Redrop() {
        for (int i = 0; i < NUM_BOXES; i++) {
            const btVector3 p = GridPoint(i);
            bodies[i]->PlaceAxis(hxMat3::IDENTITY);
            bodies[i]->PlaceOrigin(hxVec3(p.x(), p.y(), p.z()));
            bodies[i]->AssignLinearVelocity(hxVec3(0.0f, 0.0f, 0.0f));
            bodies[i]->AssignAngularVelocity(hxVec3(0.0f, 0.0f, 0.0f));
        }
    }
    // One step of every body; the number still moving.
    int Step() {
        gameLocal.gameTime += STEP_MSEC;
        int moving = 0;
        for (auto& body : bodies) {
            body->Simulate(STEP_MSEC, gameLocal.gameTime);
            if (!body->IsResting()) moving++;
        }
        return moving;
    }

    std::vector<std::unique_ptr<hxPhysics_RigidBody>> bodies;
    std::vector<std::unique_ptr<hxPhysics_Parametric>> movers;
};

// Each iteration drops the boxes and steps them until all rest (or the step cap); the figure
// to compare is the time per step over whole drops, where resting boxes cost little.
constexpr int MAX_DROP_STEPS = 2000;

void BM_RigidBodyDrop1000(benchmark::State& state) {
    PlaneWorld world;
    world.DropBoxes();
    int64_t steps = 0;
    int64_t unsettled = 0;
    bool first = true;
    for (auto _ : state) {
        if (!first) {
            state.PauseTiming();
            world.Redrop();
            state.ResumeTiming();
        }
        first = false;
        int moving = NUM_BOXES;
        int n = 0;
        for (; n < MAX_DROP_STEPS && moving > 0; n++) moving = world.Step();
        steps += n;
        if (moving > 0) unsettled++;
    }
    state.counters["steps_per_drop"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
    state.counters["unsettled_drops"] = static_cast<double>(unsettled);
    state.counters["time_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(steps * NUM_BOXES);
}
BENCHMARK(BM_RigidBodyDrop1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BulletDrop1000(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, 0, -800));
    btStaticPlaneShape planeShape(btVector3(0, 0, 1), 0);
    btRigidBody plane(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &planeShape));
    world.addRigidBody(&plane);
    btBoxShape boxShape(btVector3(BOX_HALF, BOX_HALF, BOX_HALF));
    const btScalar mass = 8.0f * BOX_HALF * BOX_HALF * BOX_HALF;
    btVector3 inertia;
    boxShape.calculateLocalInertia(mass, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> boxes;
    for (int i = 0; i < NUM_BOXES; i++) {
        motions.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), GridPoint(i))));
        btRigidBody::btRigidBodyConstructionInfo info(mass, motions.back().get(), &boxShape, inertia);
        info.m_restitution = 0.6f;
        info.m_linearDamping = 0.6f;
        info.m_angularDamping = 0.6f;
        boxes.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(boxes.back().get());
    }
    int64_t steps = 0;
    int64_t unsettled = 0;
    bool first = true;
    for (auto _ : state) {
        if (!first) {
            state.PauseTiming();
            for (int i = 0; i < NUM_BOXES; i++) {
                boxes[i]->setWorldTransform(btTransform(btQuaternion::getIdentity(), GridPoint(i)));
                boxes[i]->setLinearVelocity(btVector3(0, 0, 0));
                boxes[i]->setAngularVelocity(btVector3(0, 0, 0));
                boxes[i]->activate(true);
            }
            state.ResumeTiming();
        }
        first = false;
        int moving = NUM_BOXES;
        int n = 0;
        for (; n < MAX_DROP_STEPS && moving > 0; n++) {
            world.stepSimulation(STEP_MSEC * 0.001f, 0);
            moving = 0;
            for (auto& box : boxes) {
                if (box->isActive()) moving++;
            }
        }
        steps += n;
        if (moving > 0) unsettled++;
    }
    for (auto& box : boxes) world.removeRigidBody(box.get());
    world.removeRigidBody(&plane);
    state.counters["steps_per_drop"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
    state.counters["unsettled_drops"] = static_cast<double>(unsettled);
    state.counters["time_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(steps * NUM_BOXES);
}
BENCHMARK(BM_BulletDrop1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// 2,000 movers each with a box clip model on a long linear move, every one relinked each frame.
void BM_Movers2000Frame(benchmark::State& state) {
    PlaneWorld world;
    hxTraceModel trm;
    trm.SetupBox(hxBounds(hxVec3(-16, -16, -16), hxVec3(16, 16, 16)));
    for (int i = 0; i < NUM_MOVERS; i++) {
        hxEntity* entity = world.NewEntity();
        auto mover = std::make_unique<hxPhysics_Parametric>();
        mover->SetOwnerEntity(entity);
        entity->InstallPhysics(mover.get());
        mover->SetClipModel(new hxClipModel(trm), 1.0f);
        const hxVec3 start(static_cast<float>(i % 64) * 48.0f - 1536.0f, static_cast<float>(i / 64) * 48.0f - 768.0f,
                           100.0f);
        mover->AssignLinearExtrapolation(EXTRAP_LINEAR | EXTRAP_NO_STOP, gameLocal.gameTime, 0, start,
                                         hxVec3(0.0f, 0.0f, 4.0f), hxVec3(0.0f, 0.0f, 0.0f));
        world.movers.push_back(std::move(mover));
    }
    for (auto _ : state) {
        gameLocal.gameTime += STEP_MSEC;
        for (auto& mover : world.movers) mover->Simulate(STEP_MSEC, gameLocal.gameTime);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * NUM_MOVERS);
}
BENCHMARK(BM_Movers2000Frame)->Unit(benchmark::kMicrosecond);

}  // namespace
