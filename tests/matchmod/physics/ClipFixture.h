// A game with the real collision model manager over a map of solid boxes, for the clip world's
// tests: entities get box or cylinder clip models linked into clip world 0.
#pragma once

#include "baselib/map/MapFile.h"
#include "matchmod/physics/Clip.h"
#include "tests/collision/CollisionFixture.h"
#include "tests/matchmod/game/GameFixture.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class ClipFixture : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        cmtest::DefineMaterials(materials);
        savedDecls = declManager;
        declManager = &materials;
        materials.entityDefs = &decls;
        collisionModelManager = &CollisionModelManagerLocal();
        collisionModelManager->Init();
    }
    void TearDown() override {
        for (auto& model : models) model->UnlinkFromSectors();
        models.clear();
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        gameLocal.RemoveAllClipWorlds();
        hxClipModel::ReleaseScratchTraceModel();
        hxClipModel::ClearTraceModelCache();
        collisionModelManager->Shutdown();
        map.reset();
        declManager = savedDecls;
        GameFixture::TearDown();
        TestFileSystem().Clear();
    }

    // Loads a map of solid boxes (min, max) as its world and makes clip world 0 over it.
    void LoadWorld(const std::vector<std::pair<hxVec3, hxVec3>>& boxes) {
        cmtest::MapText text;
        text.BeginEntity();
        for (const auto& [mins, maxs] : boxes) text.Box(mins, maxs, cmtest::SOLID);
        text.EndEntity();
        LoadWorldText(text);
    }
    // The same from a map text of any brushes (slopes, water), its world entity ended.
    void LoadWorldText(const cmtest::MapText& text) {
        TestFileSystem().Put("maps/clip.map", text.Text());
        map = std::make_unique<hxMapFile>();
        ASSERT_TRUE(map->Parse("maps/clip"));
        TestFileSystem().Put("maps/clip.proc", cmtest::EmptyProc(map->GetGeometryCRC()));
        collisionModelManager->LoadMap(map.get(), false);
        gameLocal.mapFileName = map->GetName();
        gameLocal.AddClipWorld(0);
    }
    hxClip& Clip(int id = 0) { return *gameLocal.clipWorlds[id]; }

    // A new entity with a clip model of the trace model linked at origin into its clip world.
    hxEntity* Thing(const hxTraceModel& trm, const hxVec3& origin, int contents = CONTENTS_SOLID,
                    const hxMat3& axis = hxMat3::IDENTITY, int clipWorld = 0) {
        hxEntity* entity = Spawn<hxEntity>();
        entity->AssignClipWorld(clipWorld);
        auto model = std::make_unique<hxClipModel>(trm);
        model->contents = contents;
        model->LinkIntoSectors(entity, 0, origin, axis);
        models.push_back(std::move(model));
        return entity;
    }
    hxEntity* BoxThing(const hxBounds& bounds, const hxVec3& origin, int contents = CONTENTS_SOLID) {
        hxTraceModel trm;
        trm.SetupBox(bounds);
        return Thing(trm, origin, contents);
    }
    hxClipModel& LastModel() { return *models.back(); }

    hxTestDeclManager materials;
    std::unique_ptr<hxMapFile> map;
    std::vector<std::unique_ptr<hxClipModel>> models;
    hxDeclManager* savedDecls = nullptr;
};
