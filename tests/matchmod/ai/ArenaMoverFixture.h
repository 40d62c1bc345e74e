// AI characters of a small test model over the arena's navigation areas, with walk, stride and
// idle clips that move the root at fixed speeds: the movers' tests and benchmarks share them.
#pragma once

#include "baselib/map/MapFile.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "matchmod/physics/Clip.h"
#include "tests/collision/CollisionFixture.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/support/AASMaps.h"

#include <memory>
#include <string>

class ArenaMoverFixture : public ActorFixture {
protected:
    static constexpr unsigned CRC = 5959;
    static constexpr int FRAME_MS = 16;
    static inline const hxBounds BOX{hxVec3(-16, -16, 0), hxVec3(16, 16, 64)};

    void SetUp() override {
        ActorFixture::SetUp();
        aiRegistry.Clear();
        gameLocal.frameMsec = FRAME_MS;
        gameLocal.gameTime = 5000;
        gameLocal.previousTime = 5000 - FRAME_MS;
        savedManager = AASFileManager;
        AASFileManager = AASFileManagerService();
        TestFileSystem().Put("maps/mp/arena.aas48", AASCompileText(AASArenaCells(), CRC));
        aas = std::make_unique<hxAASLocal>();
        ASSERT_TRUE(aas->Init("maps/mp/arena.aas48", CRC));
        // The walk moves the root 4 units a frame at 24 frames a second: 96 units a second.
        TestFileSystem().Put("anim/ai_walk.md5anim", SkeletonClip(25, 4.0f, 0.0f, 0.0f).Text());
        TestFileSystem().Put("anim/ai_stride.md5anim", SkeletonClip(25, 30.0f, 0.0f, 0.0f).Text());
        TestFileSystem().Put("anim/ai_idle.md5anim", SkeletonClip(25, 0.0f, 0.0f, 0.0f).Text());
        skeleton->Add("testmover", AnimatorJoints(),
                      "channel torso ( spine head )\nchannel legs ( origin hips leg )\n"
                      "anim walk anim/ai_walk.md5anim\nanim stride anim/ai_stride.md5anim\nanim idle anim/ai_idle.md5anim\n");
    }
    void TearDown() override {
        ai_useWZMasterMove.SetInteger(0);
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        if (savedCollision != nullptr) {
            gameLocal.RemoveAllClipWorlds();
            hxClipModel::ReleaseScratchTraceModel();
            hxClipModel::ClearTraceModelCache();
            collisionModelManager->Shutdown();
            collisionModelManager = savedCollision;
            savedCollision = nullptr;
            gameLocal.mapFileName.SetEmpty();
            gameLocal.AddClipWorld(0);
            map.reset();
        }
        aiRegistry.Clear();
        if (tracking) {
            hxAI::ResetMoveTracking();
            gameLocal.aasList.Clear();
            tracking = false;
        }
        aas.reset();
        AASFileManager = savedManager;
        ActorFixture::TearDown();
    }
    hxAI* AI(const hxVec3& origin, const char* name = "mover") {
        gameLocal.spawnArgs.Set("name", name);
        gameLocal.spawnArgs.Set("model", "testmover");
        hxAI* ai = Spawn<hxAI>();
        if (ai == nullptr) return nullptr;
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(origin);
        ai->health = 100;
        ai->aas = aas.get();
        ai->animChannels.torso.disabled = false;
        ai->animChannels.legs.disabled = false;
        // No floor in these tests: the animation's delta drives the body in all three axes.
        ai->move.fl.animateZ = true;
        ai->move.fl.animMove = true;
        ai->move.yaw_current = ai->move.yaw_ideal = 0.0f;
        ai->viewAxis = hxMat3::IDENTITY;
        return ai;
    }
    void Walk(hxAI* ai, const char* anim = "walk") {
        const int num = ai->AnimatorOf()->FindAnim(anim);
        ASSERT_GT(num, 0);
        ai->AnimatorOf()->CycleAnim(ANIMCHANNEL_LEGS, num, gameLocal.gameTime - 100, 0);
    }
    static void Frame(hxAI* ai) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MS;
        ai->Move();
    }
    // The arena as the game's navigation set 0, so the obstacle tracker links what it follows into
    // the arena's areas.
    void TrackOnArena() {
        gameLocal.aasList.Clear();
        gameLocal.aasList.Append(aas.get());
        hxAI::ResetMoveTracking();
        tracking = true;
    }
    int Area(const hxVec3& p) const {
        hxAASSettings const* s = aas->AreaSettings();
        const hxVec3& m = s->boundingBoxes[0][1];
        return aas->ReachableAreaAtPoint(p, hxBounds(hxVec3(-2 * m.x, -2 * m.y, -2 * m.z), hxVec3(2 * m.x, 2 * m.y, 32)),
                                         AREA_REACHABLE_WALK);
    }
    // The map's brushes as the world's collision model and clip world 0 over them; a material
    // the test defines nowhere is solid, a map put without its .proc gets an empty one.
    void LoadWorld(const std::string& name) {
        if (savedCollision == nullptr) {
            cmtest::DefineMaterials(materials);
            savedCollision = collisionModelManager;
            collisionModelManager = &CollisionModelManagerLocal();
            collisionModelManager->Init();
        }
        map = std::make_unique<hxMapFile>();
        ASSERT_TRUE(map->Parse(name.c_str()));
        if (TestFileSystem().ReadFile((name + ".proc").c_str(), nullptr, nullptr) <= 0) {
            TestFileSystem().Put(name + ".proc", cmtest::EmptyProc(map->GetGeometryCRC()));
        }
        hxDeclManager* savedDecls = declManager;
        declManager = &materials;
        collisionModelManager->LoadMap(map.get(), false);
        declManager = savedDecls;
        gameLocal.mapFileName = map->GetName();
        gameLocal.RemoveAllClipWorlds();
        gameLocal.AddClipWorld(0);
    }
    std::unique_ptr<hxAASLocal> aas;
    hxAASFileManager* savedManager = nullptr;
    hxTestDeclManager materials;
    hxCollisionModelManager* savedCollision = nullptr;
    std::unique_ptr<hxMapFile> map;
    bool tracking = false;
};
