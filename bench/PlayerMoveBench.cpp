// 32 players walking the movement test room (steps, ramp, ledge and walls), each turning a little
// every frame, beside Bullet's kinematic character controller walking 32 capsules the same way
// over convex hulls of the same brushes. Neither side's characters collide with each other.
#include "baselib/map/MapFile.h"
#include "collision/CollisionModelLocal.h"
#include "matchmod/GameLocal.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Physics_Player.h"
#include "matchmod/script/Event.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <LinearMath/btGeometryUtil.h>
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int PLAYERS = 32;
constexpr int FRAME_MSEC = 16;
constexpr float FRAME_SECONDS = 0.016f;
constexpr float SPEED = 160.0f;
constexpr float STEP = 16.0f;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where the i-th character starts (above everything, to land first) and the yaw it walks at in
// a frame: each turns at its own rate, so that they cover the room and meet its walls.
hxVec3 StartOf(int i) { return hxVec3(-200.0f + 60.0f * float(i % 8), -180.0f + 100.0f * float(i / 8), 60.0f); }
float YawOf(int i, int frame) { return float(i) * 45.0f + float(frame) * (0.5f + 0.05f * float(i)); }

struct MoveWorld {
    hxTestDeclManager materials;
    hxRecordingNetworkSystem net;
    std::unique_ptr<hxMapFile> map;
    std::vector<std::unique_ptr<hxPhysics_Player>> players;
    int frame = 0;

    // Bullet's side.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostCallback;
    std::unique_ptr<btCollisionWorld> world;
    std::vector<std::unique_ptr<btConvexHullShape>> hulls;
    std::vector<std::unique_ptr<btCollisionObject>> solids;
    btCapsuleShapeZ capsule{16.0f, 45.0f};
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    std::vector<std::unique_ptr<btKinematicCharacterController>> controllers;

    MoveWorld() {
        for (const char* name : {"textures/boxroom/floor", "textures/boxroom/ceiling", "textures/boxroom/wall"}) {
            materials.Define(name, "{ solid }");
        }
        declManager = &materials;
        const std::string folder = std::string(ORVAN_TEST_MAPS) + "/maps/test/";
        TestFileSystem().Put("maps/test/movement.map", ReadFile(folder + "movement.map"));
        TestFileSystem().Put("maps/test/movement.proc", ReadFile(folder + "movement.proc"));
        map = std::make_unique<hxMapFile>();
        map->Parse("maps/test/movement");
        CollisionModelManagerLocal().Init();
        CollisionModelManagerLocal().LoadMap(map.get(), true);

        common = &TestCommon();
        fileSystem = &TestFileSystem();
        networkSystem = &net;
        collisionModelManager = &CollisionModelManagerLocal();
        hxEvent::Init();
        hxClass::Init();
        gameLocal.Clear();
        gameLocal.mapFileName = "maps/test/movement";
        gameLocal.AddClipWorld(0);
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        gameLocal.frameMsec = FRAME_MSEC;

        for (int i = 0; i < PLAYERS; i++) {
            auto player = std::make_unique<hxPhysics_Player>();
            player->AssignGravity(hxVec3(0.0f, 0.0f, -800.0f));
            player->SetClipModel(new hxClipModel(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 77)), CONTENTS_BODY),
                                 1.0f, 0, true);
            player->AssignClipMask(MASK_PLAYERSOLID);
            player->AssignSpeeds(SPEED, 80.0f);
            player->AssignStepHeight(STEP);
            player->AssignJumpHeight(48.0f);
            player->PlaceOrigin(StartOf(i));
            players.push_back(std::move(player));
        }

        world = std::make_unique<btCollisionWorld>(&dispatcher, &broadphase, &configuration);
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
        const hxMapEntity* worldspawn = map->GetEntity(0);
        for (int p = 0; p < worldspawn->GetNumPrimitives(); p++) {
            const hxMapPrimitive* primitive = worldspawn->GetPrimitive(p);
            if (primitive->GetType() != hxMapPrimitive::TYPE_BRUSH) continue;
            const auto* brush = static_cast<const hxMapBrush*>(primitive);
            btAlignedObjectArray<btVector3> planes;
            for (int s = 0; s < brush->GetNumSides(); s++) {
                const hxPlane& plane = brush->GetSide(s)->GetPlane();
                btVector3 equation(plane[0], plane[1], plane[2]);
                equation[3] = plane[3];
                planes.push_back(equation);
            }
            btAlignedObjectArray<btVector3> points;
            btGeometryUtil::getVerticesFromPlaneEquations(planes, points);
            auto hull = std::make_unique<btConvexHullShape>();
            for (int k = 0; k < points.size(); k++) hull->addPoint(points[k], false);
            hull->recalcLocalAabb();
            auto solid = std::make_unique<btCollisionObject>();
            solid->setCollisionShape(hull.get());
            world->addCollisionObject(solid.get(), btBroadphaseProxy::StaticFilter,
                                      btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            hulls.push_back(std::move(hull));
            solids.push_back(std::move(solid));
        }
        for (int i = 0; i < PLAYERS; i++) {
            auto ghost = std::make_unique<btPairCachingGhostObject>();
            btTransform start;
            start.setIdentity();
            const hxVec3 at = StartOf(i) + hxVec3(0.0f, 0.0f, 38.5f);
            start.setOrigin(btVector3(at.x, at.y, at.z));
            ghost->setWorldTransform(start);
            ghost->setCollisionShape(&capsule);
            ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
            auto controller =
                std::make_unique<btKinematicCharacterController>(ghost.get(), &capsule, STEP, btVector3(0, 0, 1));
            controller->setGravity(btVector3(0, 0, -800.0f));
            world->addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter,
                                      btBroadphaseProxy::StaticFilter);
            ghosts.push_back(std::move(ghost));
            controllers.push_back(std::move(controller));
        }
    }

    // Out of Bullet's world before the objects go: its teardown still walks their pairs.
    ~MoveWorld() {
        for (auto& ghost : ghosts) world->removeCollisionObject(ghost.get());
        for (auto& solid : solids) world->removeCollisionObject(solid.get());
    }
    MoveWorld(const MoveWorld&) = delete;
    MoveWorld& operator=(const MoveWorld&) = delete;

    void OurFrame() {
        hxUserCmd cmd{};
        cmd.forwardmove = 127;
        for (int i = 0; i < PLAYERS; i++) {
            players[size_t(i)]->AcceptCommand(cmd, hxAngles(0.0f, YawOf(i, frame), 0.0f));
            players[size_t(i)]->Simulate(FRAME_MSEC, 0);
        }
    }
    void BulletFrame() {
        for (int i = 0; i < PLAYERS; i++) {
            const float yaw = YawOf(i, frame) * (hxMath::PI / 180.0f);
            const float step = SPEED * FRAME_SECONDS;
            controllers[size_t(i)]->setWalkDirection(btVector3(std::cos(yaw) * step, std::sin(yaw) * step, 0.0f));
            controllers[size_t(i)]->updateAction(world.get(), FRAME_SECONDS);
        }
    }
};

MoveWorld& World() {
    static MoveWorld world;
    return world;
}

// Both in one loop, frame by frame, so that the ratio holds while the machine's load changes.
void BM_PlayerMoveBesideBulletCharacters(benchmark::State& state) {
    MoveWorld& w = World();
    double ourSeconds = 0.0;
    double bulletSeconds = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        w.OurFrame();
        const auto t1 = std::chrono::steady_clock::now();
        w.BulletFrame();
        const auto t2 = std::chrono::steady_clock::now();
        w.frame++;
        ourSeconds += std::chrono::duration<double>(t1 - t0).count();
        bulletSeconds += std::chrono::duration<double>(t2 - t1).count();
        frames++;
    }
    const double moves = double(frames) * PLAYERS;
    state.counters["player_moves/s"] = moves / ourSeconds;
    state.counters["bullet_moves/s"] = moves / bulletSeconds;
    // Our time over Bullet's: at most 1 is the aim.
    state.counters["ratio"] = ourSeconds / bulletSeconds;
    // That both sides walk: the share of characters on the ground at the end.
    int walking = 0;
    int grounded = 0;
    for (int i = 0; i < PLAYERS; i++) {
        if (w.players[size_t(i)]->IsWalking()) walking++;
        if (w.controllers[size_t(i)]->onGround()) grounded++;
    }
    state.counters["players_walking"] = double(walking) / PLAYERS;
    state.counters["bullet_on_ground"] = double(grounded) / PLAYERS;
}
BENCHMARK(BM_PlayerMoveBesideBulletCharacters);

}  // namespace
