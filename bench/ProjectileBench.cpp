// Projectiles per game step: 1,000 bouncing projectiles (a 4-unit box each, gravity, bounciness
// 0.8, unlimited bounces) flying in a closed box room, each running its own frame update at 16 ms
// steps, beside Bullet's btDiscreteDynamicsWorld with 1,000 btSphereShape bodies of the same size,
// speed and restitution in the same room with continuous collision on (the aim is at most twice
// Bullet's time per step). Neither side lets the flying bodies meet each other.
#include "bench/support/FloorWorld.h"
#include "matchmod/weapon/Projectile.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Flies the same 1,000 launches through two simulations of one closed room, the engine's
// projectiles and Bullet spheres, and reports time per step, bodies still moving and bodies
// outside the walls. Launch is the shared source of start points and directions, so body i begins
// alike on both sides. BoxRoom turns generated map text into a world, and its methods run in the
// order Fire, then Step, with Relaunch resetting the flight. Game time and spawn arguments live in
// the global gameLocal, so they are set before the calls that depend on them. Both benchmarks put
// bodies back with the timer paused, and the final escape count covers the last flight.
constexpr int NUM_PROJECTILES = 1000;
constexpr float ROOM_HALF = 1024.0f;   // inner half width; the floor at 0, the roof at 1024
constexpr float ROOM_HEIGHT = 1024.0f;
constexpr float WALL = 64.0f;
constexpr float HALF_SIZE = 2.0f;
constexpr float SPEED = 900.0f;
constexpr float GRAVITY = 800.0f;
constexpr float BOUNCE = 0.8f;
constexpr int STEP_MSEC = 16;
constexpr int STEPS = 250;   // per iteration: 4 seconds of flight

// Start point and direction of projectile i: spread over the room, aimed outwards and up.
void Launch(int i, hxVec3& start, hxVec3& dir) {
    const float a = static_cast<float>(i) * 2.399963f;   // the golden angle spreads them evenly
    // The square root keeps the number of points per area even: i = 250 gives r = 600 * 0.5 = 300,
    // so a quarter of the points fill a quarter of the disc. The radius stays below 600, well
    // inside the walls at 1024.
    const float r = 600.0f * std::sqrt(static_cast<float>(i) / NUM_PROJECTILES);
    // Heights cycle through 13 layers, from 64 to 64 + 12 * 60 = 784, so each start is clear of
    // floor and roof.
    start.Set(r * std::cos(a), r * std::sin(a), 64.0f + static_cast<float>(i % 13) * 60.0f);
    dir.Set(std::cos(a * 1.7f), std::sin(a * 1.7f), 0.2f + static_cast<float>(i % 7) * 0.1f);
    dir.Normalize();
}

// Text of one axis-aligned block from its low and high corners. Each face is an outward normal n
// and a distance d with n * p + d = 0, which is why high corners are negated and low ones are not:
// for a low z of -64 the plane (0 0 -1) gets d = -64, and -z - 64 = 0 puts the face at z = -64.
// Each low corner must be below its high one.
std::string Brush(float x0, float y0, float z0, float x1, float y1, float z1) {
    auto plane = [](const char* n, float d) {
        return std::string("  ( ") + n + " " + std::to_string(d) + " ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n";
    };
    return "{\n brushDef3\n {\n" + plane("1 0 0", -x1) + plane("-1 0 0", x0) + plane("0 1 0", -y1) +
           plane("0 -1 0", y0) + plane("0 0 1", -z1) + plane("0 0 -1", z0) + " }\n}\n";
}

// The closed box room of six slabs.
std::string BoxRoomText() {
    const float h = ROOM_HALF;
    std::string text = "Version 3\n{\n\"classname\" \"worldspawn\"\n";
    text += Brush(-h - WALL, -h - WALL, -WALL, h + WALL, h + WALL, 0.0f);                       // floor
    text += Brush(-h - WALL, -h - WALL, ROOM_HEIGHT, h + WALL, h + WALL, ROOM_HEIGHT + WALL);   // roof
    // The two x walls run the full depth, corners included, and the two y walls below fit between
    // them, so the slabs touch without overlapping and leave no gap.
    text += Brush(-h - WALL, -h - WALL, 0.0f, -h, h + WALL, ROOM_HEIGHT);
    text += Brush(h, -h - WALL, 0.0f, h + WALL, h + WALL, ROOM_HEIGHT);
    text += Brush(-h, -h - WALL, 0.0f, h, -h, ROOM_HEIGHT);
    text += Brush(-h, h, 0.0f, h, h + WALL, ROOM_HEIGHT);
    text += "}\n";
    return text;
}

// A game with clip world 0 over the box room.
class BoxRoom : public MapGame {
public:
    BoxRoom() : MapGame("benchroom", BoxRoomText()) {
        gameLocal.gravity = hxVec3(0.0f, 0.0f, -GRAVITY);
        gameLocal.frameMsec = STEP_MSEC;
        gameLocal.gameTime = 1000;
        gameLocal.previousTime = 1000 - STEP_MSEC;
    }

    // The projectiles, spawned from one definition, prepared and launched.
    void Fire() {
        // The sign is put in front of this text to form the mins, which works only while HALF_SIZE
        // is positive.
        const std::string half = std::to_string(HALF_SIZE);
        for (int i = 0; i < NUM_PROJECTILES; i++) {
            // The spawn arguments are global, so they are emptied for each projectile and once
            // more after the loop, and no key carries over to a later spawn.
            gameLocal.spawnArgs.Clear();
            gameLocal.spawnArgs.Set("mins", ("-" + half + " -" + half + " -" + half).c_str());
            gameLocal.spawnArgs.Set("maxs", (half + " " + half + " " + half).c_str());
            gameLocal.spawnArgs.Set("speed", std::to_string(SPEED).c_str());
            gameLocal.spawnArgs.Set("gravity", "1");
            gameLocal.spawnArgs.Set("bounce", std::to_string(BOUNCE).c_str());
            gameLocal.spawnArgs.Set("bounce_count", "-1");
            gameLocal.spawnArgs.Set("fuse", "1000");
            auto* projectile = new hxProjectile;
            projectile->CallSpawn();
            projectiles.push_back(projectile);
        }
        gameLocal.spawnArgs.Clear();
        Relaunch();
    }
    // Needs the full list that Fire builds, since it indexes NUM_PROJECTILES entries. It reuses
    // the same objects, so later flights pay for no spawning.
    void Relaunch() {
        for (int i = 0; i < NUM_PROJECTILES; i++) {
            hxVec3 start;
            hxVec3 dir;
            Launch(i, start, dir);
            // A fizzle event still pending from the previous flight would otherwise carry over
            // into the new one.
            projectiles[i]->CancelEvents(&EV_Fizzle);
            projectiles[i]->PrepareToLaunch(nullptr, start, dir, nullptr, nullptr);
            projectiles[i]->Launch(start, dir, hxVec3(0.0f, 0.0f, 0.0f), 0.0f, 1.0f);
        }
    }
    // One game step: every projectile's frame update. The number still in flight.
    int Step() {
        // The clock moves before any update, so all projectiles see the same 16 ms interval; the
        // first step runs from 1000 to 1016. Relaunch does not turn the clock back.
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += STEP_MSEC;
        int flying = 0;
        for (hxProjectile* p : projectiles) {
            p->FrameUpdate();
            if (!p->flightPhysics.IsResting()) flying++;
        }
        return flying;
    }
    // Projectiles that got out of the room.
    int Escaped() const {
        int out = 0;
        for (const hxProjectile* p : projectiles) {
            // The centre is tested, not the box, so a projectile touching a wall or poking 2 units
            // into it still counts as inside.
            const hxVec3& o = p->flightPhysics.OriginOf(0);
            if (std::fabs(o.x) > ROOM_HALF || std::fabs(o.y) > ROOM_HALF || o.z < 0.0f || o.z > ROOM_HEIGHT) out++;
        }
        return out;
    }

    std::vector<hxProjectile*> projectiles;
};

void BM_Projectiles1000Bouncing(benchmark::State& state) {
    BoxRoom room;
    room.Fire();
    int64_t steps = 0;
    int64_t flying = 0;
    bool first = true;
    for (auto _ : state) {
        // Fire has already launched the first flight, so only later iterations need the reset.
        if (!first) {
            state.PauseTiming();
            room.Relaunch();
            state.ResumeTiming();
        }
        first = false;
        for (int n = 0; n < STEPS; n++) flying += room.Step();
        steps += STEPS;
    }
    // Mean number in flight per step: the sum over all steps divided by the steps, at most 1,000.
    state.counters["in_flight"] = benchmark::Counter(static_cast<double>(flying) / static_cast<double>(steps));
    state.counters["escaped"] = static_cast<double>(room.Escaped());
    // A rate, inverted: elapsed time divided by steps, so lower is better.
    state.counters["time_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(steps * NUM_PROJECTILES);
}
BENCHMARK(BM_Projectiles1000Bouncing)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BulletSpheres1000Bouncing(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, 0, -GRAVITY));

    // The room: six static slabs, in a group the spheres collide with; spheres never meet.
    constexpr int ROOM_GROUP = 1;
    // Bullet pairs two bodies only if each one's group is in the other's mask. Spheres have group
    // 2 and mask 1, so sphere against sphere gives 2 & 1 = 0 and is dropped in the broadphase.
    constexpr int SPHERE_GROUP = 2;
    const float h = ROOM_HALF;
    // Half extents and centres of the same slabs as in BoxRoomText: the floor has half height 32
    // around z = -32, so it spans -64 to 0. A change to one room must be made in both.
    const struct {
        btVector3 half;
        btVector3 centre;
    } slabs[] = {
        {btVector3(h + WALL, h + WALL, WALL * 0.5f), btVector3(0, 0, -WALL * 0.5f)},
        {btVector3(h + WALL, h + WALL, WALL * 0.5f), btVector3(0, 0, ROOM_HEIGHT + WALL * 0.5f)},
        {btVector3(WALL * 0.5f, h + WALL, ROOM_HEIGHT * 0.5f), btVector3(-h - WALL * 0.5f, 0, ROOM_HEIGHT * 0.5f)},
        {btVector3(WALL * 0.5f, h + WALL, ROOM_HEIGHT * 0.5f), btVector3(h + WALL * 0.5f, 0, ROOM_HEIGHT * 0.5f)},
        {btVector3(h, WALL * 0.5f, ROOM_HEIGHT * 0.5f), btVector3(0, -h - WALL * 0.5f, ROOM_HEIGHT * 0.5f)},
        {btVector3(h, WALL * 0.5f, ROOM_HEIGHT * 0.5f), btVector3(0, h + WALL * 0.5f, ROOM_HEIGHT * 0.5f)},
    };
    std::vector<std::unique_ptr<btBoxShape>> slabShapes;
    std::vector<std::unique_ptr<btRigidBody>> walls;
    for (const auto& s : slabs) {
        slabShapes.push_back(std::make_unique<btBoxShape>(s.half));
        // Mass 0 makes the body static. The body keeps a plain pointer to its shape, so slabShapes
        // must outlive walls.
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, slabShapes.back().get());
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), s.centre);
        // Bullet multiplies the restitution of both bodies by default, so 1.0 here leaves the
        // sphere's 0.8 as the bounce.
        info.m_restitution = 1.0f;
        walls.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(walls.back().get(), ROOM_GROUP, SPHERE_GROUP);
    }

    btSphereShape sphereShape(HALF_SIZE);
    const btScalar mass = 1.0f;
    btVector3 inertia;
    sphereShape.calculateLocalInertia(mass, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> spheres;
    auto place = [](btRigidBody& body, int i) {
        hxVec3 start;
        hxVec3 dir;
        Launch(i, start, dir);
        body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(start.x, start.y, start.z)));
        body.setLinearVelocity(btVector3(dir.x, dir.y, dir.z) * SPEED);
        body.setAngularVelocity(btVector3(0, 0, 0));
        // Wakes a sphere that fell asleep in the previous flight; asleep, it would not move
        // despite its new velocity.
        body.activate(true);
    };
    for (int i = 0; i < NUM_PROJECTILES; i++) {
        motions.push_back(std::make_unique<btDefaultMotionState>());
        btRigidBody::btRigidBodyConstructionInfo info(mass, motions.back().get(), &sphereShape, inertia);
        info.m_restitution = BOUNCE;
        spheres.push_back(std::make_unique<btRigidBody>(info));
        btRigidBody& body = *spheres.back();
        // Continuous collision: a sweep whenever a step moves it more than its radius.
        body.setCcdMotionThreshold(HALF_SIZE);
        // At 900 units a second a step covers 14.4 units, far above the threshold of 2, so fast
        // spheres are swept, with a radius of 1.8 that stays inside the real one.
        body.setCcdSweptSphereRadius(HALF_SIZE * 0.9f);
        // Placed before it is added, so the broadphase takes its first bounds from the launch
        // point.
        place(body, i);
        world.addRigidBody(&body, SPHERE_GROUP, ROOM_GROUP);
    }

    int64_t steps = 0;
    int64_t flying = 0;
    bool first = true;
    for (auto _ : state) {
        if (!first) {
            state.PauseTiming();
            for (int i = 0; i < NUM_PROJECTILES; i++) place(*spheres[i], i);
            state.ResumeTiming();
        }
        first = false;
        for (int n = 0; n < STEPS; n++) {
            // With 0 substeps Bullet advances by exactly the 0.016 s passed in. Its default fixed
            // step of 1/60 s is longer than that, so some calls would simulate nothing.
            world.stepSimulation(STEP_MSEC * 0.001f, 0);
            for (auto& s : spheres) {
                if (s->isActive()) flying++;
            }
        }
        steps += STEPS;
    }
    int escaped = 0;
    for (auto& s : spheres) {
        const btVector3& o = s->getWorldTransform().getOrigin();
        if (std::fabs(o.x()) > h || std::fabs(o.y()) > h || o.z() < 0.0f || o.z() > ROOM_HEIGHT) escaped++;
        // Bodies leave the world before they are destroyed: the vectors go out of scope ahead of
        // the world, whose destructor still visits the bodies it holds.
        world.removeRigidBody(s.get());
    }
    for (auto& w : walls) world.removeRigidBody(w.get());
    state.counters["in_flight"] = benchmark::Counter(static_cast<double>(flying) / static_cast<double>(steps));
    state.counters["escaped"] = static_cast<double>(escaped);
    state.counters["time_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(steps * NUM_PROJECTILES);
}
BENCHMARK(BM_BulletSpheres1000Bouncing)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
