// The movement test room (steps, ramp, ledge and walls) loaded into the collision model and the
// game's clip world 0 on a multiplayer server, and Bullet's kinematic characters walking convex
// hulls of the same brushes: the setups the player and match benchmarks share.
#pragma once

#include "baselib/Lib.h"
#include "baselib/map/MapFile.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "collision/CollisionModelLocal.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/script/Event.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <LinearMath/btGeometryUtil.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace movement_room {

constexpr int PLAYERS = 32;
constexpr int FRAME_MSEC = 16;
constexpr float FRAME_SECONDS = 0.016f;
constexpr float SPEED = 160.0f;
constexpr float STEP = 16.0f;
constexpr float GRAVITY = 800.0f;
constexpr float JUMP_HEIGHT = 48.0f;

// Where the i-th character starts (above everything, to land first) and the yaw it walks at in
// a frame: each turns at its own rate, so that they cover the room and meet its walls.
inline hxVec3 StartOf(int i) { return hxVec3(-200.0f + 60.0f * float(i % 8), -180.0f + 100.0f * float(i / 8), 60.0f); }
inline float YawOf(int i, int frame) { return float(i) * 45.0f + float(frame) * (0.5f + 0.05f * float(i)); }

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names of the room's materials, for the caller's declaration manager.
inline const char* const MATERIALS[] = {"textures/boxroom/floor", "textures/boxroom/ceiling", "textures/boxroom/wall"};

// The room's materials and what a player's spawn asks for: its falling damage, its two weapon
// entities and a weapon of the framework's class; installed as the game's declarations.
class PlayerDecls final : public hxNullDeclManager {
public:
    PlayerDecls() {
        for (const char* name : MATERIALS) materials.Define(name, "{ solid }");
        defs.DefineEntity("damage_softfall", {{"damage", "10"}});
        defs.DefineEntity("damage_hardfall", {{"damage", "25"}});
        defs.DefineEntity("damage_fatalfall", {{"damage", "1000"}});
        // Each player makes its two weapon entities and holds a weapon of the framework's class.
        defs.DefineEntity("player_viewweapon", {{"spawnclass", "wzViewWeapon"}});
        defs.DefineEntity("player_animatedentity", {{"spawnclass", "hxAnimatedEntity"}});
        defs.DefineEntity("ammo_types", {{"ammo_none", "0"}});
        defs.DefineEntity("weapon_bench", {{"weaponclass", "wzWeapon"}});
        saved = declManager;
        declManager = this;
    }
    // Given back, or the next benchmark in the run would look its declarations up in a dead one.
    ~PlayerDecls() override { declManager = saved; }
    PlayerDecls(const PlayerDecls&) = delete;
    PlayerDecls& operator=(const PlayerDecls&) = delete;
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

private:
    hxDeclManager* saved = nullptr;
};

// The room in the collision model and the game, on a multiplayer server; entities spawned in it
// go with it. The caller's declaration manager must already be installed and know the room's
// materials.
class Room {
public:
    Room() {
        const std::string folder = std::string(ORVAN_TEST_MAPS) + "/maps/test/";
        TestFileSystem().Put("maps/test/movement.map", ReadFile(folder + "movement.map"));
        TestFileSystem().Put("maps/test/movement.proc", ReadFile(folder + "movement.proc"));
        map = std::make_unique<hxMapFile>();
        map->Parse("maps/test/movement");
        CollisionModelManagerLocal().Init();
        CollisionModelManagerLocal().LoadMap(map.get(), true);

        savedCommon = common;
        savedFiles = fileSystem;
        savedNet = networkSystem;
        savedCollision = collisionModelManager;
        common = &TestCommon();
        // The game's variables at their defaults: the player's move reads its speeds, step and
        // jump height from them every frame.
        if (!cvarSystem->IsInitialized()) cvarSystem->Init();
        hxLib::cvarService = cvarSystem;
        hxCVar::RegisterStaticVars();
        hxCVar::RegisterStaticVarsAgain();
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
    }
    // The game as empty as it was: the next benchmark in the same run builds its own.
    ~Room() {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        hxEvent::Shutdown();
        gameLocal.RemoveAllClipWorlds();
        hxClipModel::ReleaseScratchTraceModel();
        hxClipModel::ClearTraceModelCache();
        collisionModelManager->Shutdown();
        gameLocal.Clear();
        hxClass::Shutdown();
        TestCommon().Clear();
        // The network system is this room's own: a later benchmark's game must not call into it.
        common = savedCommon;
        fileSystem = savedFiles;
        networkSystem = savedNet;
        collisionModelManager = savedCollision;
    }
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    const hxMapFile& Map() const { return *map; }
    hxRecordingNetworkSystem net;

private:
    std::unique_ptr<hxMapFile> map;
    hxCommon* savedCommon = nullptr;
    hxFileSystem* savedFiles = nullptr;
    hxNetworkSystem* savedNet = nullptr;
    hxCollisionModelManager* savedCollision = nullptr;
};

// Bullet's side: the room's brushes as static convex hulls and one kinematic capsule character
// per player, none colliding with another.
class BulletCharacters {
public:
    explicit BulletCharacters(const hxMapFile& map, int count = PLAYERS) {
        world = std::make_unique<btCollisionWorld>(&dispatcher, &broadphase, &configuration);
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
        const hxMapEntity* worldspawn = map.GetEntity(0);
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
        for (int i = 0; i < count; i++) {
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
            controller->setGravity(btVector3(0, 0, -GRAVITY));
            controller->setJumpSpeed(std::sqrt(2.0f * GRAVITY * JUMP_HEIGHT));
            world->addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter,
                                      btBroadphaseProxy::StaticFilter);
            ghosts.push_back(std::move(ghost));
            controllers.push_back(std::move(controller));
        }
    }
    // Out of Bullet's world before the objects go: its teardown still walks their pairs.
    ~BulletCharacters() {
        for (auto& ghost : ghosts) world->removeCollisionObject(ghost.get());
        for (auto& solid : solids) world->removeCollisionObject(solid.get());
    }
    BulletCharacters(const BulletCharacters&) = delete;
    BulletCharacters& operator=(const BulletCharacters&) = delete;

    // One frame's step of character i at the yaw (degrees), jumping when asked and able.
    void Walk(int i, float yawDegrees, bool jump) {
        const float yaw = yawDegrees * (hxMath::PI / 180.0f);
        const float step = SPEED * FRAME_SECONDS;
        btKinematicCharacterController& controller = *controllers[size_t(i)];
        controller.setWalkDirection(btVector3(std::cos(yaw) * step, std::sin(yaw) * step, 0.0f));
        if (jump && controller.canJump()) controller.jump();
        controller.updateAction(world.get(), FRAME_SECONDS);
    }
    // The share of characters on the ground.
    double OnGround() const {
        int grounded = 0;
        for (const auto& controller : controllers) {
            if (controller->onGround()) grounded++;
        }
        return controllers.empty() ? 0.0 : double(grounded) / double(controllers.size());
    }

private:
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
};

}  // namespace movement_room
