// 32 players' frames in the movement test room (the move step with its flags, bob and landing
// check, the first-person view placement, legs yaw and aim, the weapon handling with the weapon's
// think, and the snapshot record) beside 32
// bare player physics walking the same commands, and Bullet's kinematic character controller
// walking 32 capsules the same way over convex hulls of the same brushes.
#include "baselib/map/MapFile.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "collision/CollisionModelLocal.h"
#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Physics_Player.h"
#include "matchmod/script/Event.h"
#include "tests/support/EntityDefDeclManager.h"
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

// The room's materials and the player's entity definitions.
class FrameDecls final : public hxNullDeclManager {
public:
    hxDecl* FindType(int type, const char* name, bool makeDefault, bool noCaching) override {
        return defs.FindType(type, name, makeDefault, noCaching);
    }
    int GetNumDecls(int type) override { return defs.GetNumDecls(type); }
    hxDecl* DeclByIndex(int type, int index, bool parse) override { return defs.DeclByIndex(type, index, parse); }
    const hxMaterial* FindMaterial(const char* name, bool makeDefault) override {
        return materials.FindMaterial(name, makeDefault);
    }
    const wzDeclMatType* FindMaterialType(const char* name, bool makeDefault) override {
        return materials.FindMaterialType(name, makeDefault);
    }
    hxTestDeclManager materials;
    hxEntityDefDeclManager defs;
};

// Where the i-th character starts (above the floor, to land first) and the yaw it walks at in a
// frame: each turns at its own rate, so that they cover the room and meet its walls.
hxVec3 StartOf(int i) { return hxVec3(-200.0f + 60.0f * float(i % 8), -180.0f + 100.0f * float(i / 8), 60.0f); }
float YawOf(int i, int frame) { return float(i) * 45.0f + float(frame) * (0.5f + 0.05f * float(i)); }
// Running forward, a jump now and then, so that landings and bob happen too.
hxUserCmd CommandOf(int i, int frame) {
    hxUserCmd cmd{};
    cmd.forwardmove = 127;
    cmd.buttons = 0x02;
    cmd.upmove = int8_t((frame + i * 7) % 90 < 3 ? 127 : 0);
    cmd.angles[1] = int16_t(std::lround(std::remainder(YawOf(i, frame), 360.0f) * 65536.0f / 360.0f));
    return cmd;
}

struct FrameWorld {
    FrameDecls decls;
    hxRecordingNetworkSystem net;
    std::unique_ptr<hxMapFile> map;
    std::vector<hxPlayer*> players;
    std::vector<std::unique_ptr<hxPhysics_Player>> bare;
    int frame = 0;
    int64_t snapshotBits = 0;
    uint8_t deltaBytes[4096] = {};
    uint8_t stateBytes[4096] = {};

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

    FrameWorld() {
        for (const char* name : {"textures/boxroom/floor", "textures/boxroom/ceiling", "textures/boxroom/wall"}) {
            decls.materials.Define(name, "{ solid }");
        }
        decls.defs.DefineEntity("damage_softfall", {{"damage", "10"}});
        decls.defs.DefineEntity("damage_hardfall", {{"damage", "25"}});
        decls.defs.DefineEntity("damage_fatalfall", {{"damage", "1000"}});
        // Each player makes its two weapon entities and holds a weapon of the framework's class.
        decls.defs.DefineEntity("player_viewweapon", {{"spawnclass", "wzViewWeapon"}});
        decls.defs.DefineEntity("player_animatedentity", {{"spawnclass", "hxAnimatedEntity"}});
        decls.defs.DefineEntity("ammo_types", {{"ammo_none", "0"}});
        decls.defs.DefineEntity("weapon_bench", {{"weaponclass", "wzWeapon"}});
        declManager = &decls;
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
        gameLocal.gravity = hxVec3(0.0f, 0.0f, -800.0f);
        gameLocal.gameTime = 1000;
        gameLocal.previousTime = 1000 - FRAME_MSEC;
        gameLocal.newFrame = true;
        // The snapshot's width of a definition index.
        gameLocal.ResetNetworkState();

        for (int i = 0; i < PLAYERS; i++) {
            const std::string number = std::to_string(i);
            // A player's spawn spawns its weapon entities, whose keys stay behind.
            gameLocal.spawnArgs.Clear();
            gameLocal.spawnArgs.Set("spawn_entnum", number.c_str());
            gameLocal.spawnArgs.Set("def_weapon0", "weapon_bench");
            auto* player = new hxPlayer;
            player->CallSpawn();
            player->physicsObj.PlaceOrigin(StartOf(i));
            players.push_back(player);

            auto physics = std::make_unique<hxPhysics_Player>();
            physics->AssignGravity(hxVec3(0.0f, 0.0f, -800.0f));
            physics->SetClipModel(new hxClipModel(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 77)), CONTENTS_BODY),
                                  1.0f, 0, true);
            physics->AssignClipMask(MASK_PLAYERSOLID);
            physics->AssignSpeeds(SPEED, 80.0f);
            physics->AssignStepHeight(STEP);
            physics->AssignJumpHeight(48.0f);
            physics->PlaceOrigin(StartOf(i));
            bare.push_back(std::move(physics));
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
            controller->setJumpSpeed(std::sqrt(2.0f * 800.0f * 48.0f));
            world->addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter,
                                      btBroadphaseProxy::StaticFilter);
            ghosts.push_back(std::move(ghost));
            controllers.push_back(std::move(controller));
        }
    }

    // Out of Bullet's world before the objects go: its teardown still walks their pairs.
    ~FrameWorld() {
        for (auto& ghost : ghosts) world->removeCollisionObject(ghost.get());
        for (auto& solid : solids) world->removeCollisionObject(solid.get());
    }
    FrameWorld(const FrameWorld&) = delete;
    FrameWorld& operator=(const FrameWorld&) = delete;

    void NextGameFrame() {
        frame++;
        gameLocal.frameNum = frame;
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MSEC;
    }
    // The player layer's frame of each player, its snapshot record written whole.
    void PlayerFrames() {
        for (int i = 0; i < PLAYERS; i++) {
            hxPlayer* player = players[size_t(i)];
            player->usercmd = CommandOf(i, frame);
            player->UpdateViewAngles();
            player->UpdateMoveSpeed();
            player->smoothedThisFrame = false;
            player->Move();
            player->UpdateMovementFlags();
            player->PlaceFirstPersonView();
            player->UpdateLegsYawAndAim();
            // The weapon handling, which presents the view weapon and runs the weapon's think.
            player->UpdateWeapon();

            hxBitMsg delta;
            hxBitMsg state;
            delta.Init(deltaBytes, sizeof(deltaBytes));
            state.Init(stateBytes, sizeof(stateBytes));
            delta.BeginWriting();
            state.BeginWriting();
            hxDeltaBitMsg msg;
            msg.Init(nullptr, &state, &delta, nullptr);
            player->PackSnapshot(msg);
            snapshotBits += delta.GetNumBitsWritten();
        }
    }
    void BareFrames() {
        for (int i = 0; i < PLAYERS; i++) {
            const hxUserCmd cmd = CommandOf(i, frame);
            bare[size_t(i)]->AcceptCommand(cmd, hxAngles(0.0f, YawOf(i, frame), 0.0f));
            bare[size_t(i)]->Simulate(FRAME_MSEC, 0);
        }
    }
    void BulletFrames() {
        for (int i = 0; i < PLAYERS; i++) {
            const float yaw = YawOf(i, frame) * (hxMath::PI / 180.0f);
            const float step = SPEED * FRAME_SECONDS;
            btKinematicCharacterController& controller = *controllers[size_t(i)];
            controller.setWalkDirection(btVector3(std::cos(yaw) * step, std::sin(yaw) * step, 0.0f));
            if (CommandOf(i, frame).upmove > 0 && controller.canJump()) controller.jump();
            controller.updateAction(world.get(), FRAME_SECONDS);
        }
    }
};

FrameWorld& World() {
    static FrameWorld world;
    return world;
}

// The three in one loop, frame by frame, so that the ratios hold while the machine's load
// changes.
void BM_PlayerFrameBesideBarePhysics(benchmark::State& state) {
    FrameWorld& w = World();
    double playerSeconds = 0.0;
    double bareSeconds = 0.0;
    double bulletSeconds = 0.0;
    int64_t frames = 0;
    w.snapshotBits = 0;
    for (auto _ : state) {
        w.NextGameFrame();
        const auto t0 = std::chrono::steady_clock::now();
        w.PlayerFrames();
        const auto t1 = std::chrono::steady_clock::now();
        w.BareFrames();
        const auto t2 = std::chrono::steady_clock::now();
        w.BulletFrames();
        const auto t3 = std::chrono::steady_clock::now();
        playerSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
        bulletSeconds += std::chrono::duration<double>(t3 - t2).count();
        frames++;
    }
    const double moves = double(frames) * PLAYERS;
    state.counters["player_frames/s"] = moves / playerSeconds;
    state.counters["bare_moves/s"] = moves / bareSeconds;
    state.counters["bullet_moves/s"] = moves / bulletSeconds;
    // What the player layer adds over its bare physics, in units of the physics' own time: at
    // most 1 is the aim.
    state.counters["layer_added"] = (playerSeconds - bareSeconds) / bareSeconds;
    state.counters["bare_vs_bullet"] = bareSeconds / bulletSeconds;
    state.counters["snapshot_bits"] = double(w.snapshotBits) / moves;
    // That the players walk: the share on the ground at the end.
    int walking = 0;
    for (hxPlayer* player : w.players) {
        if (player->physicsObj.IsWalking()) walking++;
    }
    state.counters["players_walking"] = double(walking) / PLAYERS;
}
BENCHMARK(BM_PlayerFrameBesideBarePhysics);

}  // namespace
