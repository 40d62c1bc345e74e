// The articulated-figure solver per game step: the test character's 15-body ragdoll dropped 64
// units and stepped at 16 ms until it rests, beside Bullet's btDiscreteDynamicsWorld with the same
// boxes and masses joined by btConeTwistConstraint (ball-and-socket and universal joints) and
// btHingeConstraint (knees and elbows) (the aim is at most twice Bullet's time per step);
// 32 such ragdolls falling and landing stepped in one frame (the aim is under 4 ms), beside one
// Bullet world of the same 32 stepped once; the same 32 as figure entities (hxAFEntity_Generic
// of the test character's model and figure declaration, spawned as a map spawns them, their
// joints without friction as Bullet's) run as a game frame: every active entity's frame, the sweep
// and the events (the aim is at most twice the Bullet world's step), beside those entities'
// figures stepped alone, as their frames step them (what the entities' frame adds to the step),
// and the same frame with the joints' default friction; and the linear-time primary solve of a 64-body chain
// beside the dense hxMatX LDL' factor and solve of the same system (the aim is at least 5 times
// faster).
#include "baselib/math/MatX.h"
#include "baselib/math/Rotation.h"
#include "bench/support/FloorWorld.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/physics/AFTree.h"
#include "matchmod/physics/Physics_AF.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/anim/ClipText.h"
#include "tests/support/AFFigures.h"
#include "tests/support/TestSkeleton.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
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

// FNV-1a over the bodies' positions, orientations and velocities: a change of any bit of the
// motion shows. Google Benchmark prints counters rounded; its JSON output keeps every digit.
struct MotionDigest {
    uint32_t hash = 2166136261u;
    void Floats(const float* values, int count) {
        for (int i = 0; i < count; i++) {
            const uint32_t bits = std::bit_cast<uint32_t>(values[i]);
            for (int k = 0; k < 4; k++) hash = (hash ^ ((bits >> (8 * k)) & 0xffu)) * 16777619u;
        }
    }
    void Figure(const hxPhysics_AF& figure) {
        for (int i = 0; i < testragdoll::BODY_COUNT; i++) {
            const hxAFBodyState& s = *figure.GetBody(i)->current;
            Floats(s.worldOrigin.ToFloatPtr(), 3);
            Floats(s.worldAxis.ToFloatPtr(), 9);
            Floats(s.spatialVelocity.ToFloatPtr(), 6);
        }
    }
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
    MotionDigest digest;
    int frame = FALL_FRAMES;
    for (auto _ : state) {
        if (frame == FALL_FRAMES) {
            state.PauseTiming();
            for (const auto& figure : figures) digest.Figure(*figure);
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
    for (const auto& figure : figures) digest.Figure(*figure);
    figures.clear();
    state.counters["motion_digest"] = double(digest.hash);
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

// The test character for the figure entities: a joint at each body's centre under the root
// "origin", posed by a one-frame "af_pose", and its figure declared as af/testchar.af declares it.
const std::vector<hxTestSkeleton::Joint>& RagdollJoints() {
    static const std::vector<hxTestSkeleton::Joint> joints = [] {
        const char* const parents[testragdoll::BODY_COUNT] = {
            "origin", "pelvis", "waist", "spine", "chest", "chest", "luparm", "chest",
            "ruparm", "pelvis", "lthigh", "lcalf", "pelvis", "rthigh", "rcalf"};
        std::vector<hxTestSkeleton::Joint> list = {{"origin", -1, {0, 0, 0}}};
        for (int i = 0; i < testragdoll::BODY_COUNT; i++) {
            int parent = 0;
            for (size_t k = 0; k < list.size(); k++) {
                if (list[k].name == parents[i]) parent = int(k);
            }
            list.push_back({testragdoll::BODIES[i].name, parent, testragdoll::BODIES[i].center});
        }
        return list;
    }();
    return joints;
}

std::string RagdollPoseClip() {
    ClipText c;
    const auto& joints = RagdollJoints();
    for (const auto& j : joints) {
        const hxVec3 t = j.parent >= 0 ? j.origin - joints[size_t(j.parent)].origin : j.origin;
        c.joints.push_back({j.name, j.parent, 0, 0, {t.x, t.y, t.z}, {0, 0, 0}});
    }
    c.frames.assign(1, {});
    return c.Text();
}

std::string Vec(const hxVec3& v) { return FormatTemp("( %g, %g, %g )", v.x, v.y, v.z); }

// The joints' limits in declaration text, in the order of testragdoll::JOINTS.
const char* const JOINT_LIMITS[testragdoll::JOINT_COUNT] = {
    "pyramidlimit ( 0, 0, 1 ), 60, 40, 90, ( 0, 0, 1 )",
    "pyramidlimit ( 0, 0, 1 ), 60, 40, 90, ( 0, 0, 1 )",
    "conelimit ( 0, 0, 1 ), 60, ( 0, 0, 1 )",
    "shafts ( 0, 0, 1 ), ( 0, 0, -1 )\n\t\tconelimit ( 0, 0, 1 ), 70",
    "conelimit ( 0, 1, 0 ), 160, ( 0, 1, 0 )",
    "conelimit ( 0, -1, 0 ), 160, ( 0, -1, 0 )",
    "axis ( 0, 0, 1 )\n\t\tlimit 45, 100, 90",
    "axis ( 0, 0, 1 )\n\t\tlimit -45, 100, -90",
    "pyramidlimit ( 0, 0, -1 ), 120, 60, 90, ( 0, 0, -1 )",
    "pyramidlimit ( 0, 0, -1 ), 120, 60, 90, ( 0, 0, -1 )",
    "axis ( 0, 1, 0 )\n\t\tlimit -45, 100, -90",
    "axis ( 0, 1, 0 )\n\t\tlimit -45, 100, -90",
    "conelimit ( 1, 0, 0 ), 60, ( 1, 0, 0 )",
    "conelimit ( 1, 0, 0 ), 60, ( 1, 0, 0 )",
};

// Joints declared with "friction 0" have none, as the bare drops' and Bullet's joints; without the
// key each takes the declaration's 0.5, which adds friction rows Bullet's world has no counterpart for.
std::string RagdollFigureText(bool withJointFriction) {
    const std::string jointFriction = withJointFriction ? "" : "friction 0";
    std::string s = "articulatedFigure testchar {\n\tsettings {\n\t\tmodel \"testchar\"\n"
                    "\t\tfriction 0.005, 0.005, 0.8, 0.5\n\t\tsuspendSpeed 10, 15, 20, 20\n"
                    "\t\tnoMoveTime 1\n\t\tnoMoveTranslation 10\n\t\tnoMoveRotation 10\n"
                    "\t\tcontents corpse\n\t\tclipMask solid, corpse\n\t\tselfCollision 1\n\t}\n";
    for (int i = 0; i < testragdoll::BODY_COUNT; i++) {
        const testragdoll::BodyDef& b = testragdoll::BODIES[i];
        const std::string joint = i == 0 ? "origin" : b.name;
        const std::string contained = i == 0 ? std::string("origin ") + b.name : std::string(b.name);
        s += std::string("\tbody \"") + b.name + "\" {\n\t\tjoint \"" + joint + "\"\n\t\tmod orientation\n" +
             "\t\tmodel box( " + Vec(-b.half) + ", " + Vec(b.half) + " )\n\t\torigin " + Vec(b.center) +
             "\n\t\tdensity " + FormatTemp("%g", testragdoll::DENSITY) + "\n\t\tcontainedJoints \"" + contained +
             "\"\n\t}\n";
    }
    for (int i = 0; i < testragdoll::JOINT_COUNT; i++) {
        const testragdoll::JointDef& j = testragdoll::JOINTS[i];
        const char* kind = j.kind == testragdoll::HINGE            ? "hinge"
                           : j.kind == testragdoll::UNIVERSAL_CONE ? "universalJoint"
                                                                   : "ballAndSocketJoint";
        s += std::string("\t") + kind + " \"" + j.name + "\" {\n\t\tbody1 \"" + j.body1 + "\"\n\t\tbody2 \"" +
             j.body2 + "\"\n\t\tanchor " + Vec(j.anchor) + "\n\t\t" + JOINT_LIMITS[i] + "\n\t\t" + jointFriction + "\n\t}\n";
    }
    return s + "}\n";
}

// The 32 figure entities of the game: spawned at the bare drops' poses, run a game frame at a time.
class FigureRoom {
public:
    explicit FigureRoom(bool withJointFriction) {
        TestFileSystem().Put("anim/testchar_af_pose.md5anim", RagdollPoseClip());
        skeleton = std::make_unique<hxTestSkeleton>(RagdollJoints(), "testchar",
                                                    "anim af_pose anim/testchar_af_pose.md5anim\n");
        skeleton->decls.DefineAF("testchar", RagdollFigureText(withJointFriction));
        gameLocal.gravity.Set(0.0f, 0.0f, -GRAVITY);
        gameLocal.frameMsec = STEP_MSEC;
        gameLocal.gameTime = 1000;
        // Each frame is a server's new and last frame: one that presents the visuals and so
        // clears the flag that would keep a resting figure thinking.
        wasNewFrame = gameLocal.newFrame;
        wasLastFrame = gameLocal.isLastFrame;
        gameLocal.newFrame = true;
        gameLocal.isLastFrame = true;
    }
    ~FigureRoom() {
        gameLocal.newFrame = wasNewFrame;
        gameLocal.isLastFrame = wasLastFrame;
        Clear();
        skeleton.reset();
        animationLib.FreeAll();
    }
    FigureRoom(const FigureRoom&) = delete;
    FigureRoom& operator=(const FigureRoom&) = delete;

    void Clear() {
        for (hxEntity* e : figures) delete e;
        figures.clear();
    }
    // New figures at their drops, awake; false when one did not load.
    bool Drop() {
        Clear();
        for (int i = 0; i < NUM_RAGDOLLS; i++) {
            const DropPose pose(float(i % 8) * 120.0f - 420.0f, float(i / 8) * 80.0f - 120.0f);
            gameLocal.spawnArgs.Clear();
            gameLocal.spawnArgs.Set("classname", "testchar_ragdoll");
            gameLocal.spawnArgs.Set("name", FormatTemp("ragdoll_%d", i));
            gameLocal.spawnArgs.Set("model", "testchar");
            gameLocal.spawnArgs.Set("articulatedFigure", "testchar");
            gameLocal.spawnArgs.Set("origin", pose.origin.ToString(3));
            gameLocal.spawnArgs.Set("rotation", pose.axis.ToString(6));
            auto* figure = new hxAFEntity_Generic;
            figure->CallSpawn();
            gameLocal.spawnArgs.Clear();
            figures.push_back(figure);
            if (figure->GetAF() == nullptr || !figure->GetAF()->IsLoaded()) return false;
        }
        return true;
    }
    // The game frame's entity part: each active entity's frame, the sweep, the events.
    void Frame() {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += STEP_MSEC;
        for (hxLinkNode<hxEntity>* node = gameLocal.activeEntities.Next(); node != &gameLocal.activeEntities;) {
            hxEntity* entity = node->Owner();
            node = node->Next();
            entity->FrameUpdate();
        }
        gameLocal.SweepInactiveEntities();
        hxEvent::ServiceEvents();
    }
    // Each figure's step alone, as its entity's frame takes it: its own bodies out of the clip
    // world meanwhile. Resting figures, whose entities the game frame no longer runs, are passed.
    void PhysicsFrame() {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += STEP_MSEC;
        for (hxEntity* e : figures) {
            hxPhysics_AF& figure = *static_cast<hxAFEntity_Generic*>(e)->GetAF()->GetPhysics();
            if (figure.IsResting()) continue;
            figure.ClipOff();
            figure.Simulate(STEP_MSEC, gameLocal.gameTime);
            figure.ClipOn();
        }
    }
    int Active() const {
        int n = 0;
        for (hxEntity* e : figures) n += e->IsActive() ? 1 : 0;
        return n;
    }
    void Digest(MotionDigest& digest) const {
        for (hxEntity* e : figures) digest.Figure(*static_cast<hxAFEntity_Generic*>(e)->GetAF()->GetPhysics());
    }
    float LowestZ() const {
        float z = 1e9f;
        for (hxEntity* e : figures) z = std::min(z, e->PhysicsWorldBounds()[0].z);
        return z;
    }

private:
    std::unique_ptr<hxTestSkeleton> skeleton;
    std::vector<hxEntity*> figures;
    bool wasNewFrame = false;
    bool wasLastFrame = false;
};

// The game frame, or the figures' steps alone.
void RunFigureRoom(benchmark::State& state, bool wholeFrame, bool withJointFriction = false) {
    FloorWorld world;
    FigureRoom room(withJointFriction);
    int frame = FALL_FRAMES;
    int64_t activeAtEnd = 0;
    int64_t drops = 0;
    float lowest = 1e9f;
    MotionDigest digest;
    for (auto _ : state) {
        if (frame == FALL_FRAMES) {
            state.PauseTiming();
            if (drops > 0) {
                room.Digest(digest);
                activeAtEnd += room.Active();
                lowest = std::min(lowest, room.LowestZ());
            }
            if (!room.Drop()) {
                state.SkipWithError("a figure entity did not load its figure");
                break;
            }
            drops++;
            frame = 0;
            state.ResumeTiming();
        }
        if (wholeFrame) {
            room.Frame();
        } else {
            room.PhysicsFrame();
        }
        frame++;
    }
    // Thinking figures still falling at each drop's end (the steps alone leave every entity
    // thinking), and how deep any sank into the floor.
    if (wholeFrame) state.counters["active_at_drop_end"] = drops > 1 ? double(activeAtEnd) / double(drops - 1) : 0.0;
    state.counters["lowest_z"] = double(lowest);
    room.Digest(digest);
    state.counters["motion_digest"] = double(digest.hash);
}
void BM_Ragdolls32GameFrame(benchmark::State& state) { RunFigureRoom(state, true); }
BENCHMARK(BM_Ragdolls32GameFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_Ragdolls32GameFrame_Steps(benchmark::State& state) { RunFigureRoom(state, false); }
BENCHMARK(BM_Ragdolls32GameFrame_Steps)->Unit(benchmark::kMillisecond)->Iterations(300);

// The same game frame with the joints' default friction.
void BM_Ragdolls32GameFrame_JointFriction(benchmark::State& state) { RunFigureRoom(state, true, true); }
BENCHMARK(BM_Ragdolls32GameFrame_JointFriction)->Unit(benchmark::kMillisecond)->Iterations(300);

// A chain of 64 boxes along x joined by ball-and-socket joints, its rows evaluated for a step.
class Chain64 {
public:
    static constexpr int BODIES = 64;
    static constexpr float STEP = 0.016f;

    Chain64() {
        // The game's variables at their defaults, as the map benchmarks register them: run on its
        // own, af_useLinearTime would read 0 and the chain would have no primary constraints.
        if (!cvarSystem->IsInitialized()) cvarSystem->Init();
        hxLib::cvarService = cvarSystem;
        hxCVar::RegisterStaticVars();
        hxCVar::RegisterStaticVarsAgain();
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
    if (chain.figure.PrimaryConstraints().Num() == 0) state.SkipWithError("the chain has no primary constraints");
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
    if (rhs.GetSize() == 0) state.SkipWithError("the chain has no primary constraints");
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
