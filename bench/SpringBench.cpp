// Springs per game frame: 500 springs, each between two of 1,000 crates resting on a plane a
// little beyond the springs' rest length, one frame being every spring's force and every crate's
// step at 16 ms; beside Bullet's btDiscreteDynamicsWorld with btGeneric6DofSpring2Constraint
// springs between the same boxes (the aim is at most twice Bullet's time per frame).
#include "bench/support/FloorWorld.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Spring.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics_RigidBody.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace {

// Two benchmarks build the same field of crate pairs from CratePoint and time 60-frame batches of
// it, one with the game's own rigid bodies and spring forces, the other with Bullet. SpringWorld
// owns the game side: its constructor fills the body list two at a time, so spring i joins bodies
// 2i and 2i + 1, and Frame advances the shared gameLocal clock before forces and motion. Both
// sides do their building before the timed loop and report seconds per frame, and a world's state
// carries on from one iteration to the next.
constexpr int NUM_SPRINGS = 500;
constexpr int ROW = 25;               // spring pairs per row
constexpr float BOX_HALF = 8.0f;
constexpr float REST_LENGTH = 32.0f;  // the pair starts 40 apart: every spring pulls
constexpr float PAIR_GAP = 40.0f;
constexpr float SPACING = 96.0f;      // between pairs
constexpr float STIFFNESS = 50.0f;
constexpr float DAMPING = 10.0f;
constexpr int STEP_MSEC = 16;
constexpr int FRAMES = 60;

// The centre of one crate of a pair, resting on the plane.
btVector3 CratePoint(int pair, int end) {
    // Centres the grid roughly on the origin: x starts at -12.5 * 96 = -1200 for column 0, and end
    // 1 sits 40 further along x. Pair 26 is column 1, row 1, so its ends are at x = -1104 and
    // -1064, with y = (1 - 10) * 96 = -864. The integer division pair / ROW is intended, as it
    // picks the row.
    const float x = (static_cast<float>(pair % ROW) - ROW * 0.5f) * SPACING + (end != 0 ? PAIR_GAP : 0.0f);
    const float y = (static_cast<float>(pair / ROW) - NUM_SPRINGS / ROW * 0.5f) * SPACING;
    // The crate's underside starts 0.25 above the plane at z = 0, so no box begins in contact or
    // overlapping it.
    return btVector3(x, y, BOX_HALF + 0.25f);
}

class SpringWorld : public FloorWorld {
public:
    SpringWorld() {
        hxTraceModel trm;
        trm.SetupBox(hxBounds(hxVec3(-BOX_HALF, -BOX_HALF, -BOX_HALF), hxVec3(BOX_HALF, BOX_HALF, BOX_HALF)));
        for (int i = 0; i < NUM_SPRINGS; i++) {
            for (int end = 0; end < 2; end++) {
                hxEntity* entity = NewEntity();
                auto body = std::make_unique<hxPhysics_RigidBody>();
                body->SetOwnerEntity(entity);
                entity->InstallPhysics(body.get());
                const btVector3 p = CratePoint(i, end);
                body->PlaceOrigin(hxVec3(p.x(), p.y(), p.z()));
                body->PlaceAxis(hxMat3::IDENTITY);
                body->SetClipModel(new hxClipModel(trm), 1.0f);
                body->AssignContents(CONTENTS_SOLID);
                body->AssignGravity(hxVec3(0.0f, 0.0f, -800.0f));
                bodies.push_back(std::move(body));
            }
            auto spring = std::make_unique<hxSpring>();
            spring->springForce.AssignSpring(STIFFNESS, 0.0f, DAMPING, REST_LENGTH);
            // The spring is handed plain pointers. They stay good while the vector grows, because
            // growth moves the unique_ptrs and not the bodies they own.
            spring->springForce.AssignEnds(bodies[2 * i].get(), 0, hxVec3(0, 0, 0), bodies[2 * i + 1].get(), 0,
                                           hxVec3(0, 0, 0));
            springs.push_back(std::move(spring));
        }
    }
    // Springs go first because they were given pointers to the bodies. Both lists are emptied
    // here, before the FloorWorld base is torn down.
    ~SpringWorld() {
        springs.clear();
        bodies.clear();
    }
    // Advances the world by one 16 ms step. Each spring acts before the first body moves, so the
    // forces of a frame are worked out from the positions of the previous one; merging the loops
    // would let some springs see crates that had already stepped. Both loops receive the same,
    // already advanced time.
    void Frame() {
        gameLocal.gameTime += STEP_MSEC;
        for (auto& spring : springs) spring->springForce.ActOnPhysics(gameLocal.gameTime);
        for (auto& body : bodies) body->Simulate(STEP_MSEC, gameLocal.gameTime);
    }
    std::vector<std::unique_ptr<hxPhysics_RigidBody>> bodies;
    std::vector<std::unique_ptr<hxSpring>> springs;
};

void BM_SpringFrame500(benchmark::State& state) {
    SpringWorld world;
    int64_t frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < FRAMES; i++) world.Frame();
        frames += FRAMES;
    }
    // The rate flag divides the frames by the elapsed seconds and the invert flag turns that over:
    // 180 frames in 0.9 s is 200 per second, shown as 0.005 s per frame.
    state.counters["time_per_frame"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpringFrame500)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BulletSpringFrame500(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, 0, -800));
    btStaticPlaneShape planeShape(btVector3(0, 0, 1), 0);
    // A mass of zero makes the plane a static body in Bullet, so gravity does not move it.
    btRigidBody plane(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &planeShape));
    world.addRigidBody(&plane);
    btBoxShape boxShape(btVector3(BOX_HALF, BOX_HALF, BOX_HALF));
    // The volume of the box, (2 * 8)^3 = 4096, which amounts to a density of 1.
    const btScalar mass = 8.0f * BOX_HALF * BOX_HALF * BOX_HALF;
    btVector3 inertia;
    boxShape.calculateLocalInertia(mass, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> boxes;
    std::vector<std::unique_ptr<btGeneric6DofSpring2Constraint>> springs;
    for (int i = 0; i < NUM_SPRINGS; i++) {
        for (int end = 0; end < 2; end++) {
            motions.push_back(
                std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), CratePoint(i, end))));
            btRigidBody::btRigidBodyConstructionInfo info(mass, motions.back().get(), &boxShape, inertia);
            boxes.push_back(std::make_unique<btRigidBody>(info));
            // Keeps Bullet from putting resting crates to sleep; otherwise later frames would skip
            // their work and the timing would flatter Bullet.
            boxes.back()->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(boxes.back().get());
        }
        // Free in every direction but the pair's axis, where the spring's rest is REST_LENGTH.
        btTransform frameA(btQuaternion::getIdentity(), btVector3(0, 0, 0));
        btTransform frameB(btQuaternion::getIdentity(), btVector3(0, 0, 0));
        auto spring = std::make_unique<btGeneric6DofSpring2Constraint>(*boxes[2 * i], *boxes[2 * i + 1], frameA, frameB);
        // Bullet treats an axis as free when its lower limit is above its upper one, so 1 over 0
        // releases the linear axes here and the angular ones below.
        spring->setLinearLowerLimit(btVector3(1, 1, 1));
        spring->setLinearUpperLimit(btVector3(0, 0, 0));
        spring->setAngularLowerLimit(btVector3(1, 1, 1));
        spring->setAngularUpperLimit(btVector3(0, 0, 0));
        spring->enableSpring(0, true);
        spring->setStiffness(0, STIFFNESS);
        spring->setDamping(0, DAMPING);
        spring->setEquilibriumPoint(0, -REST_LENGTH);
        // The second argument turns off collision between the two crates that the spring links.
        world.addConstraint(spring.get(), true);
        springs.push_back(std::move(spring));
    }
    int64_t frames = 0;
    for (auto _ : state) {
        // With zero substeps allowed, Bullet takes one step of exactly the time passed in, so one
        // call matches one SpringWorld::Frame.
        for (int i = 0; i < FRAMES; i++) world.stepSimulation(STEP_MSEC * 0.001f, 0);
        frames += FRAMES;
    }
    // The world holds plain pointers to objects declared after it, which are therefore destroyed
    // before it, so they must be taken out by hand. Constraints leave first, while the bodies they
    // refer to are still in the world.
    for (auto& spring : springs) world.removeConstraint(spring.get());
    for (auto& box : boxes) world.removeRigidBody(box.get());
    world.removeRigidBody(&plane);
    state.counters["time_per_frame"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BulletSpringFrame500)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
