// Hover vehicles per game frame: 100 rigid vehicles, each held up by four hover pads (four box
// traces down to the floor and four impulses) and stepped once, beside 100 Bullet
// btRaycastVehicles with four wheels (four ray casts) stepped by
// btDiscreteDynamicsWorld::stepSimulation (the aim is at most twice Bullet's time per frame).
#include "bench/support/FloorWorld.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/vehicle/VehicleHoverpad.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "matchmod/vehicle/VehicleRigid.h"
#include "tests/support/RenderDecls.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace {

// Runs the same grid of 100 floating bodies in two physics engines and reports the time per frame
// of each. HoverWorld spawns the vehicles with their pads and its Frame advances the game clock,
// runs the pads and steps the bodies; the Bullet benchmark builds chassis with wheels at the same
// grid points and lets the world step them. Both run 120 untimed frames first, so that the bodies
// have come down onto their supports. Mean height is reported as a sign that they are still held
// up.
constexpr int NUM_VEHICLES = 100;
constexpr int GRID = 10;
// The bodies are 64 wide, which leaves 96 units between neighbours.
constexpr float SPACING = 160.0f;
constexpr int STEP_MSEC = 16;
constexpr float HOVER_HEIGHT = 40.0f;   // of the bodies' undersides, inside the pads' reach

hxVec3 GridPoint(int i) {
    // The remainder gives the column and the whole-number division the row, both shifted by half
    // the grid. Vehicle 0 stands at -800, -800 and vehicle 37 at 320, -320.
    return hxVec3((static_cast<float>(i % GRID) - GRID * 0.5f) * SPACING,
                  (static_cast<float>(i / GRID) - GRID * 0.5f) * SPACING, HOVER_HEIGHT);
}

// The base is built before the members, so the floor world is up when the table manager and the
// vehicles are made.
class HoverWorld : public FloorWorld {
public:
    HoverWorld() : tables(declManager) {
        tables.DefineTable("linear", "{ clamp { 0, 1 } }");
        const hxDeclTable* linear = tables.FindTable("linear", false);
        const float corners[4][2] = {{32, 32}, {32, -32}, {-32, 32}, {-32, -32}};
        for (int i = 0; i < NUM_VEHICLES; i++) {
            auto* v = new wzVehicleRigid;
            // The box starts at z 0, so the vehicle's origin lies on its underside and GridPoint's
            // height can be used as it is.
            v->spawnArgs.Set("mins", "-32 -32 0");
            v->spawnArgs.Set("maxs", "32 32 32");
            v->CallSpawn();
            v->physicsObj.PlaceOrigin(GridPoint(i));
            v->physicsObj.AssignMass(100.0f, -1);
            // The server's gravity, which the bare game here does not set.
            v->physicsObj.AssignGravity(hxVec3(0.0f, 0.0f, -1066.0f));
            // One pad under each corner of the body. The dictionary is made anew for each pad, so
            // nothing carries over from the one before.
            for (const auto& c : corners) {
                hxDict pad;
                pad.Set("height", "70");
                pad.Set("mins", "-4 -4 -4");
                pad.Set("maxs", "4 4 4");
                pad.Set("forceUpTime", "0");
                pad.Set("offset", hxVec3(c[0], c[1], 0.0f).ToString(0));
                const int index = v->Position(0).AddPart(wzVehicleHoverpad::Type, pad);
                // The cast holds because the part at this index was just added as a hoverpad.
                auto* part = static_cast<wzVehicleHoverpad*>(v->Position(0).Part(index));
                part->forceTable = linear;
                part->Activate(true);
            }
            vehicles.push_back(v);
        }
        gameLocal.frameMsec = STEP_MSEC;
    }
    // One frame: every pad before physics, then every body's step.
    void Frame() {
        // The clock moves before any pad thinks, so pads and bodies see the same new time, 16
        // after the previous one.
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += STEP_MSEC;
        for (wzVehicleRigid* v : vehicles) {
            wzVehiclePosition& seat = v->Position(0);
            // Two passes over the parts: each pad has done its PreThink before the first one
            // applies a force, and all four have pushed before the body is stepped.
            for (int p = 0; p < seat.NumParts(); p++) seat.Part(p)->PreThink();
            for (int p = 0; p < seat.NumParts(); p++) seat.Part(p)->ApplyForces();
            v->physicsObj.Simulate(STEP_MSEC, gameLocal.gameTime);
        }
    }
    float MeanHeight() const {
        float sum = 0.0f;
        for (const wzVehicleRigid* v : vehicles) sum += v->physicsObj.OriginOf(0).z;
        return sum / static_cast<float>(vehicles.size());
    }

    hxRenderDeclManager tables;
    std::vector<wzVehicleRigid*> vehicles;   // the world deletes them
};

void BM_HoverVehicles100(benchmark::State& state) {
    HoverWorld world;
    // Settle onto the pads first, so the timed frames are the steady hover.
    for (int i = 0; i < 120; i++) world.Frame();
    int frames = 0;
    for (auto _ : state) {
        world.Frame();
        frames++;
    }
    state.counters["mean_height"] = world.MeanHeight();
    // The rate is frames per second, and the inversion turns it into seconds per frame: 500 frames
    // in 0.1 s show as 0.0002.
    state.counters["time_per_frame"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(frames) * NUM_VEHICLES);
}
BENCHMARK(BM_HoverVehicles100)->Unit(benchmark::kMicrosecond);

void BM_BulletRaycastVehicles100(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, 0, -1066));
    btStaticPlaneShape plane(btVector3(0, 0, 1), 0);
    // Mass 0 makes the ground a static body, so gravity does not move it.
    btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &plane));
    world.addRigidBody(&ground);
    btBoxShape chassisShape(btVector3(32, 32, 16));
    btVector3 inertia;
    chassisShape.calculateLocalInertia(100, inertia);
    btRaycastVehicle::btVehicleTuning tuning;
    // Springs for these units: a 100 mass under 1066 gravity rides its four wheels.
    tuning.m_maxSuspensionTravelCm = 7000;
    // Bullet scales the spring force by the chassis mass, so each of four wheels has to make up
    // 1066 / 4 = 266.5, which at stiffness 20 is a compression of about 13.3 units.
    tuning.m_suspensionStiffness = 20.0f;
    // Each wheel carries 100 * 1066 / 4 = 26,650, which is above Bullet's default limit of 6000,
    // so the limit is raised well past it.
    tuning.m_maxSuspensionForce = 1.0e6f;
    btDefaultVehicleRaycaster raycaster(&world);
    // Bodies point to their motion states and cars to their bodies. Locals are destroyed in
    // reverse order, so this order of declaration takes down the users first, and the unique
    // pointers keep addresses fixed while the vectors grow.
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> chassis;
    std::vector<std::unique_ptr<btRaycastVehicle>> cars;
    for (int i = 0; i < NUM_VEHICLES; i++) {
        const hxVec3 p = GridPoint(i);
        btTransform start;
        start.setIdentity();
        // Bullet's box is centred on its origin with a half height of 16, so this puts the
        // underside at the same height as the other side's bodies.
        start.setOrigin(btVector3(p.x, p.y, p.z + 16));
        states.push_back(std::make_unique<btDefaultMotionState>(start));
        chassis.push_back(std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(100, states.back().get(), &chassisShape, inertia)));
        // Without this, bodies at rest would fall asleep and the timed frames would skip their
        // work.
        chassis.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(chassis.back().get());
        cars.push_back(std::make_unique<btRaycastVehicle>(tuning, chassis.back().get(), &raycaster));
        // Right is y, up is z and forward is x.
        cars.back()->setCoordinateSystem(1, 2, 0);
        const float corners[4][2] = {{32, 32}, {32, -32}, {-32, 32}, {-32, -32}};
        for (const auto& c : corners) {
            // The wheel hangs from the underside, 16 below the centre, and its ray goes straight
            // down: rest length 50, radius 10. The two wheels at positive x count as front wheels.
            cars.back()->addWheel(btVector3(c[0], c[1], -16), btVector3(0, 0, -1), btVector3(0, 1, 0), 50, 10, tuning,
                                  c[0] > 0);
        }
        world.addVehicle(cars.back().get());
    }
    // With 0 substeps Bullet takes one step of exactly the given 0.016 s instead of cutting the
    // time into its fixed 1/60 s steps.
    for (int i = 0; i < 120; i++) world.stepSimulation(STEP_MSEC * 0.001f, 0);
    int frames = 0;
    for (auto _ : state) {
        world.stepSimulation(STEP_MSEC * 0.001f, 0);
        frames++;
    }
    float sum = 0.0f;
    // This is the height of the box's centre, 16 above its underside, whereas HoverWorld's mean is
    // taken at the underside.
    for (const auto& body : chassis) sum += body->getCenterOfMassPosition().z();
    state.counters["mean_height"] = sum / NUM_VEHICLES;
    state.counters["time_per_frame"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(frames) * NUM_VEHICLES);
    // The cars and bodies were declared after the world and are destroyed before it, so they are
    // taken out while they still exist.
    for (const auto& car : cars) world.removeVehicle(car.get());
    for (const auto& body : chassis) world.removeRigidBody(body.get());
    world.removeRigidBody(&ground);
}
BENCHMARK(BM_BulletRaycastVehicles100)->Unit(benchmark::kMicrosecond);

}  // namespace
