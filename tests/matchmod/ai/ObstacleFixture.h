// The fixture of the obstacle tracker and route search tests: the arena's navigation file as the
// game's navigation set 0, AI characters standing on it, and batches of the tracker.
#pragma once

#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/ObstacleTracker.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/AASMaps.h"

#include <initializer_list>
#include <memory>
#include <vector>

// Compiles the arena's cells to navigation text, loads that text back through hxAASLocal and
// registers the result as the game's first navigation set, so the tracker links obstacles into
// real areas. Tests place characters with AI(), push them through the tracker with Batch() and
// read the outcome through Record() and Owners(). The checksum below goes both into the compiled
// text and into Init(), which is asked to load exactly that file.
inline constexpr unsigned OBSTACLE_FIXTURE_CRC = 6262;
inline const hxBounds OBSTACLE_FIXTURE_BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

class ObstacleFixture : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        aiRegistry.Clear();
        gameLocal.frameMsec = 16;
        gameLocal.gameTime = 5000;
        // The manager pointer is global, so the previous one is kept here and put back by
        // TearDown().
        savedManager = AASFileManager;
        AASFileManager = AASFileManagerService();
        TestFileSystem().Put("maps/mp/arena.aas48", AASCompileText(AASArenaCells(), OBSTACLE_FIXTURE_CRC));
        aas = std::make_unique<hxAASLocal>();
        ASSERT_TRUE(aas->Init("maps/mp/arena.aas48", OBSTACLE_FIXTURE_CRC));
        gameLocal.aasList.Append(aas.get());
        obstacleTracker.Reset();
    }
    void TearDown() override {
        // The tracker's links hang on areas of the navigation file, so they are dropped while that
        // file still exists.
        obstacleTracker.Reset();
        gameLocal.aasList.Clear();
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        aiRegistry.Clear();
        aas.reset();
        AASFileManager = savedManager;
        EntityFixture::TearDown();
    }
    hxAI* AI(const hxVec3& origin) {
        hxAI* ai = Spawn<hxAI>();
        ai->physics->AssignClipBox(OBSTACLE_FIXTURE_BOX, 1.0f);
        ai->physics->PlaceOrigin(origin);
        ai->health = 100;
        ai->aas = aas.get();
        // A finished move has no lead segment; tests that want one clear this flag.
        ai->move.fl.done = true;
        return ai;
    }
    // Queues the entities and runs one batch 100 ms later.
    void Batch(std::initializer_list<hxEntity*> entities) {
        for (hxEntity* e : entities) obstacleTracker.Track(e);
        // 100 ms is more than the tracker's 50 ms interval, so the batch is not put off.
        gameLocal.gameTime += 100;
        obstacleTracker.UpdatePending();
    }
    const hxAASArea* AreaAt(const hxVec3& point) const { return &aas->GetFile()->AreaAt(aas->AreaAtPoint(point)); }
    // The owners linked into the area, head first.
    static std::vector<const wzTrackedObstacle*> Owners(const hxAASArea* area) {
        std::vector<const wzTrackedObstacle*> owners;
        for (const wzObstacleLink* l = wzObstacleTracker::LinkHead(area); l != nullptr; l = l->next) owners.push_back(l->owner);
        return owners;
    }
    static wzTrackedObstacle* Record(const hxEntity* e) { return obstacleTracker.RecordOf(e->entityNumber); }

    std::unique_ptr<hxAASLocal> aas;
    hxAASFileManager* savedManager = nullptr;
};
