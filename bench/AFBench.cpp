// The articulated-figure solver per game step: the test character's 15-body ragdoll dropped 64
// units and stepped at 16 ms until it rests, beside Bullet's btDiscreteDynamicsWorld with the same
// boxes and masses joined by btConeTwistConstraint (ball-and-socket and universal joints) and
// btHingeConstraint (knees and elbows) (the aim is at most twice Bullet's time per step);
// 32 such ragdolls falling and landing stepped in one frame (the aim is under 4 ms), beside one
// Bullet world of the same 32 stepped once; and the linear-time primary solve of a 64-body chain
// beside the dense hxMatX LDL' factor and solve of the same system (the aim is at least 5 times
// faster).
#include "baselib/math/MatX.h"
#include "baselib/math/Rotation.h"
#include "bench/support/FloorWorld.h"
#include "matchmod/physics/AFTree.h"
#include "matchmod/physics/Physics_AF.h"
#include "tests/support/AFFigures.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int STEP_MSEC = 16;
constexpr float GRAVITY = 1066.0f;
constexpr float DROP = 64.0f;
constexpr int MAX_STEPS = 5000 / STEP_MSEC;   // a drop that has not rested in 5 s counts as unsettled
constexpr int NUM_RAGDOLLS = 32;
constexpr int FALL_FRAMES = 60;                // the 32 ragdolls' fall and landing, then a new drop

// The pose of the tests' drop: on its back, rolled 20 degrees about its length.
hxMat3 DropAxis() { return testragdoll::ON_ITS_BACK * hxRotation(hxVec3(0, 0, 0), hxVec3(1, 0, 0), 20.0f).ToMat3(); }

float LowestOf(const hxVec3& centre, const hxVec3& half, const hxMat3& axis) {
    float reach = 0.0f;
    for (int k = 0; k < 3; k++) reach += half[k] * std::fabs(axis[k].z);
    return centre.z - reach;
}

// Where model point p goes in the drop: lowest point DROP above the floor, centred on (x, y).
struct DropPose {
    hxMat3 axis;
    hxVec3 origin;
    DropPose(float x, float y) : axis(DropAxis()) {
        float lowest = 1e9f;
        for (const testragdoll::BodyDef& b : testragdoll::BODIES) {
            lowest = std::min(lowest, LowestOf(b.center * axis, b.half, axis));
        }
        origin = hxVec3(x + 36.0f, y, DROP - lowest);
    }
    hxVec3 At(const hxVec3& p) const { return p * axis + origin; }
};

std::unique_ptr<hxPhysics_AF> NewRagdoll(FloorWorld& world, float x, float y) {
    auto figure = std::make_unique<hxPhysics_AF>();
    hxEntity* owner = world.NewEntity();
    figure->SetOwnerEntity(owner);
    figure->AssignClipMask(CONTENTS_SOLID);
    figure->AssignGravity(hxVec3(0, 0, -GRAVITY));
    const DropPose pose(x, y);
    testragdoll::Build(*figure, pose.origin, pose.axis);
    figure->RelinkAllBodies();
    figure->SettleToRest();
    figure->WakeUp();
    return figure;
}

void BM_RagdollStep(benchmark::State& state) {
    FloorWorld world;
    std::unique_ptr<hxPhysics_AF> figure;
    int64_t steps = 0;
    int64_t unsettled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        figure.reset();
        figure = NewRagdoll(world, 0, 0);
        state.ResumeTiming();
        int n = 0;
        for (; n < MAX_STEPS && !figure->IsResting(); n++) {
            gameLocal.gameTime += STEP_MSEC;
            figure->Simulate(STEP_MSEC, gameLocal.gameTime);
        }
        steps += n;
        if (!figure->IsResting()) unsettled++;
    }
    figure.reset();
    state.counters["steps_per_drop"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
    state.counters["unsettled_drops"] = double(unsettled);
    state.counters["time_per_step"] =
        benchmark::Counter(double(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RagdollStep)->Unit(benchmark::kMillisecond)->Iterations(20);

// Bullet's column-vector basis of one of our row-vector axes.
btMatrix3x3 Basis(const hxMat3& m) {
    return btMatrix3x3(m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]);
}

btVector3 Bt(const hxVec3& v) { return btVector3(v.x, v.y, v.z); }

// A frame in a body's model-aligned space whose x axis (the cone-twist's twist axis) is d.
btTransform JointFrame(const hxVec3& anchor, const hxVec3& centre, const hxVec3& d) {
    const btVector3 dir = Bt(d).normalized();
    btQuaternion q = shortestArcQuat(btVector3(1, 0, 0), dir);
    if (dir.x() < -0.999f) q = btQuaternion(btVector3(0, 0, 1), SIMD_PI);
    return btTransform(q, Bt(anchor - centre));
}

// Bullet's world with the floor plane our floor world has.
class BulletFloorWorld {
public:
    BulletFloorWorld() : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config) {
        world.setGravity(btVector3(0, 0, -GRAVITY));
        gDeactivationTime = 1.0f;
        plane.setFriction(0.8f);
        world.addRigidBody(&plane);
    }
    ~BulletFloorWorld() { world.removeRigidBody(&plane); }
    BulletFloorWorld(const BulletFloorWorld&) = delete;
    BulletFloorWorld& operator=(const BulletFloorWorld&) = delete;

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btStaticPlaneShape planeShape{btVector3(0, 0, 1), 0};
    btRigidBody plane{btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &planeShape)};
};

// The test ragdoll in Bullet, dropped as NewRagdoll drops ours at (x, y).
class BulletRagdoll {
public:
    BulletRagdoll(btDiscreteDynamicsWorld& world, float x, float y)
        : world(world), pose(x, y), basis(Basis(pose.axis)) {
        for (const testragdoll::BodyDef& b : testragdoll::BODIES) {
            shapes.push_back(std::make_unique<btBoxShape>(Bt(b.half)));
            const btScalar mass = 8.0f * b.half.x * b.half.y * b.half.z * testragdoll::DENSITY;
            btVector3 inertia;
            shapes.back()->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shapes.back().get(), inertia);
            info.m_friction = 0.8f;
            info.m_restitution = 0.4f;
            info.m_linearDamping = 0.005f;
            info.m_angularDamping = 0.005f;
            info.m_startWorldTransform = btTransform(basis, Bt(pose.At(b.center)));
            bodies.push_back(std::make_unique<btRigidBody>(info));
            // Bullet's ragdoll sleeping thresholds, the linear one in these units (inches).
            bodies.back()->setSleepingThresholds(1.6f * 39.37f, 2.5f);
            world.addRigidBody(bodies.back().get());
        }
        const auto bodyIndex = [](const char* name) {
            for (int i = 0; i < testragdoll::BODY_COUNT; i++) {
                if (hxStr::CompareNoCase(testragdoll::BODIES[i].name, name) == 0) return i;
            }
            return 0;
        };
        for (const testragdoll::JointDef& j : testragdoll::JOINTS) {
            const int a = bodyIndex(j.body1);
            const int b = bodyIndex(j.body2);
            const hxVec3& ca = testragdoll::BODIES[a].center;
            const hxVec3& cb = testragdoll::BODIES[b].center;
            const float deg = SIMD_RADS_PER_DEG;
            if (j.kind == testragdoll::HINGE) {
                auto hinge = std::make_unique<btHingeConstraint>(*bodies[size_t(a)], *bodies[size_t(b)],
                                                                 Bt(j.anchor - ca), Bt(j.anchor - cb), Bt(j.base),
                                                                 Bt(j.base));
                hinge->setLimit(-5.0f * deg, 95.0f * deg);
                joints.push_back(std::move(hinge));
            } else {
                // The cone's axis in body 2, body 1's limited direction in body 1; a pyramid's two
                // half angles are the swing spans.
                auto cone = std::make_unique<btConeTwistConstraint>(*bodies[size_t(a)], *bodies[size_t(b)],
                                                                    JointFrame(j.anchor, ca, j.shaft),
                                                                    JointFrame(j.anchor, cb, j.axis));
                const float swing1 = 0.5f * j.angle1 * deg;
                const float swing2 = j.kind == testragdoll::BALL_PYRAMID ? 0.5f * j.angle2 * deg : swing1;
                cone->setLimit(swing1, swing2, 30.0f * deg);
                joints.push_back(std::move(cone));
            }
            world.addConstraint(joints.back().get(), true);
        }
    }
    ~BulletRagdoll() {
        for (auto& joint : joints) world.removeConstraint(joint.get());
        for (auto& body : bodies) world.removeRigidBody(body.get());
    }
    BulletRagdoll(const BulletRagdoll&) = delete;
    BulletRagdoll& operator=(const BulletRagdoll&) = delete;

    // Back to the drop pose, still and awake.
    void Drop() {
        for (int i = 0; i < testragdoll::BODY_COUNT; i++) {
            btRigidBody& body = *bodies[size_t(i)];
            body.setWorldTransform(btTransform(basis, Bt(pose.At(testragdoll::BODIES[i].center))));
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
            body.activate(true);
        }
    }

    bool Moving() const {
        for (const auto& body : bodies) {
            if (body->isActive()) return true;
        }
        return false;
    }

private:
    btDiscreteDynamicsWorld& world;
    const DropPose pose;
    const btMatrix3x3 basis;
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
};

void BM_RagdollStep_Bullet(benchmark::State& state) {
    BulletFloorWorld floor;
    BulletRagdoll ragdoll(floor.world, 0, 0);
    int64_t steps = 0;
    int64_t unsettled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ragdoll.Drop();
        state.ResumeTiming();
        int n = 0;
        bool moving = true;
        for (; n < MAX_STEPS && moving; n++) {
            floor.world.stepSimulation(STEP_MSEC * 0.001f, 0);
            moving = ragdoll.Moving();
        }
        steps += n;
        if (moving) unsettled++;
    }
    state.counters["steps_per_drop"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
    state.counters["unsettled_drops"] = double(unsettled);
    state.counters["time_per_step"] =
        benchmark::Counter(double(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RagdollStep_Bullet)->Unit(benchmark::kMillisecond)->Iterations(20);

// One frame of 32 ragdolls falling side by side and landing; every FALL_FRAMES frames they are
// dropped anew.
void BM_Ragdolls32Frame(benchmark::State& state) {
    FloorWorld world;
    std::vector<std::unique_ptr<hxPhysics_AF>> figures;
    int frame = FALL_FRAMES;
    for (auto _ : state) {
        if (frame == FALL_FRAMES) {
            state.PauseTiming();
            figures.clear();
            for (int i = 0; i < NUM_RAGDOLLS; i++) {
                figures.push_back(NewRagdoll(world, float(i % 8) * 120.0f - 420.0f, float(i / 8) * 80.0f - 120.0f));
            }
            frame = 0;
            state.ResumeTiming();
        }
        gameLocal.gameTime += STEP_MSEC;
        for (auto& figure : figures) figure->Simulate(STEP_MSEC, gameLocal.gameTime);
        frame++;
    }
    figures.clear();
}
BENCHMARK(BM_Ragdolls32Frame)->Unit(benchmark::kMillisecond)->Iterations(300);

// The same 32 drops in one Bullet world, a frame being one step of it.
void BM_Ragdolls32Frame_Bullet(benchmark::State& state) {
    BulletFloorWorld floor;
    std::vector<std::unique_ptr<BulletRagdoll>> ragdolls;
    for (int i = 0; i < NUM_RAGDOLLS; i++) {
        ragdolls.push_back(std::make_unique<BulletRagdoll>(floor.world, float(i % 8) * 120.0f - 420.0f,
                                                           float(i / 8) * 80.0f - 120.0f));
    }
    int frame = FALL_FRAMES;
    for (auto _ : state) {
        if (frame == FALL_FRAMES) {
            state.PauseTiming();
            for (auto& ragdoll : ragdolls) ragdoll->Drop();
            frame = 0;
            state.ResumeTiming();
        }
        floor.world.stepSimulation(STEP_MSEC * 0.001f, 0);
        frame++;
    }
    ragdolls.clear();
}
BENCHMARK(BM_Ragdolls32Frame_Bullet)->Unit(benchmark::kMillisecond)->Iterations(300);

// A chain of 64 boxes along x joined by ball-and-socket joints, its rows evaluated for a step.
class Chain64 {
public:
    static constexpr int BODIES = 64;
    static constexpr float STEP = 0.016f;

    Chain64() {
        for (int i = 0; i < BODIES; i++) {
            figure.AddBody(BoxBody(FormatTemp("link%d", i), hxVec3(10.0f * float(i), float(i % 3), 0), 2.0f + float(i % 4)));
        }
        for (int i = 1; i < BODIES; i++) {
            auto* joint = new hxAFConstraint_BallAndSocketJoint(FormatTemp("j%d", i), figure.GetBody(i), figure.GetBody(i - 1));
            figure.AddConstraint(joint);
            joint->SetAnchor(hxVec3(10.0f * float(i) - 5.0f, 0, 0));
        }
        // The first link hangs from the world, so there are as many constraints as bodies.
        auto* pin = new hxAFConstraint_BallAndSocketJoint("pin", figure.GetBody(0), nullptr);
        figure.AddConstraint(pin);
        pin->SetAnchor(hxVec3(-5, 0, 0));
        figure.BuildTrees();
        figure.changed = false;
        for (int i = 0; i < BODIES; i++) {
            figure.GetBody(i)->current->externalForce = hxVec6(0, 0, -GRAVITY * figure.GetBody(i)->mass, 0, 0, 0);
        }
        figure.EvaluateBodies();
        figure.EvaluateConstraints(1.0f / STEP);
    }

    // The same rows as one dense system J M^-1 J' x = b.
    void Dense(hxMatX& A, hxVecX& b) const {
        const hxList<hxAFConstraint*>& primaries = figure.PrimaryConstraints();
        const int n = primaries.Num() * 3;
        A.Zero(n, n);
        b.SetSize(n);
        for (int i = 0; i < n; i++) {
            const hxAFConstraint* ci = primaries[i / 3];
            for (const hxAFBody* body : {ci->body1, ci->body2}) {
                if (body == nullptr) continue;
                const hxMatX& rowsI = body == ci->body1 ? ci->J1 : ci->J2;
                float w[6];
                for (int r = 0; r < 6; r++) {
                    w[r] = 0.0f;
                    for (int k = 0; k < 6; k++) w[r] += body->inverseWorldSpatialInertia[r][k] * rowsI[i % 3][k];
                }
                for (int j = 0; j < n; j++) {
                    const hxAFConstraint* cj = primaries[j / 3];
                    const hxMatX* rowsJ = cj->body1 == body ? &cj->J1 : cj->body2 == body ? &cj->J2 : nullptr;
                    if (rowsJ == nullptr) continue;
                    for (int k = 0; k < 6; k++) A[i][j] += w[k] * (*rowsJ)[j % 3][k];
                }
            }
            b[i] = -ci->c1[i % 3] / STEP;
        }
    }

    hxPhysics_AF figure;
};

void BM_ChainPrimarySolve64(benchmark::State& state) {
    Chain64 chain;
    for (auto _ : state) {
        chain.figure.PrimaryFactor();
        chain.figure.PrimaryForces(Chain64::STEP);
        benchmark::DoNotOptimize(chain.figure.GetBody(Chain64::BODIES - 1)->totalForce);
    }
    state.counters["rows"] = double(chain.figure.PrimaryConstraints().Num() * 3);
}
BENCHMARK(BM_ChainPrimarySolve64)->Unit(benchmark::kMicrosecond);

void BM_ChainPrimarySolve64_DenseLDLT(benchmark::State& state) {
    Chain64 chain;
    hxMatX system;
    hxVecX rhs;
    chain.Dense(system, rhs);
    hxMatX factors;
    hxVecX x;
    x.SetSize(rhs.GetSize());
    for (auto _ : state) {
        factors = system;
        if (!factors.LDLT_Factor()) state.SkipWithError("the chain's system did not factor");
        factors.LDLT_Solve(x, rhs);
        benchmark::DoNotOptimize(x.ToFloatPtr());
    }
    state.counters["rows"] = double(rhs.GetSize());
}
BENCHMARK(BM_ChainPrimarySolve64_DenseLDLT)->Unit(benchmark::kMicrosecond);

}  // namespace
