// The module-wide objects of physics, clipping, AI and animation as the module holds them once it
// has loaded, and the pools and allocators working from that state.
#include "matchmod/player/IconManager.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/mover/SplineMover.h"
#include "matchmod/mp/StatManager.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AI_pathing.h"
#include "matchmod/ai/AI_routeSearch.h"
#include "matchmod/ai/ObstacleTracker.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/anim/LipSync.h"
#include "matchmod/anim/ModelExport.h"
#include "matchmod/entity/ClientMoveable.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Force.h"
#include "matchmod/physics/Physics_AF.h"

#include <gtest/gtest.h>

#include <vector>

// The tests read module-wide objects first as they are after loading, then put them to work and
// check how they fill, run out and reset. Those objects outlive a test, so one that fills a pool,
// an allocator, the force list or the trace-model cache empties it again before it ends. Checks of
// the loaded state depend on that, and on nothing else having used the object earlier. The last
// tests do the same around a clip world and a loaded map.
TEST(StaticObjectsTest, ObstacleRecordsGiveZeroToFortyNineThenNone) {
    wzObstacleTracker& r = obstacleTracker;
    // As loaded: the pointer tables in index order, nothing in use.
    EXPECT_EQ(r.NumRecordsUsed(), 0);
    EXPECT_EQ(r.NumLinksUsed(), 0);
    for (int i = 0; i < wzObstacleTracker::MAX_RECORDS; i++) EXPECT_EQ(r.freeRecords[i], &r.records[i]);
    for (int i = 0; i < wzObstacleTracker::MAX_LINKS; i++) EXPECT_EQ(r.freeLinks[i], &r.links[i]);
    for (const auto* slot : r.byEntity) ASSERT_EQ(slot, nullptr);
    EXPECT_FALSE(obstacleRouteSearch.crossingHash.IsAllocated());
    EXPECT_FALSE(obstacleRouteSearch.vertexHash.IsAllocated());

    for (int i = 0; i < 50; i++) {
        const wzTrackedObstacle* record = r.AllocRecord();
        ASSERT_NE(record, nullptr) << i;
        EXPECT_EQ(r.IndexOf(record), i);
    }
    // All 50 records are out, so the next request gets null and the used count stays at 50.
    EXPECT_EQ(r.AllocRecord(), nullptr);
    // Entity numbers outside the table give null instead of reading past it.
    EXPECT_EQ(r.RecordOf(-1), nullptr);
    EXPECT_EQ(r.RecordOf(4096), nullptr);
    EXPECT_EQ(r.NumRecordsUsed(), 50);
    // A returned record is the next one given.
    r.FreeRecord(&r.records[7]);
    EXPECT_EQ(r.AllocRecord(), &r.records[7]);
    // Links also come in index order, 0 to 254, and then run out. The assertion stops at the first
    // mismatch, as the later ones would all follow from it.
    for (int i = 0; i < 255; i++) ASSERT_EQ(r.AllocLink(), &r.links[i]);
    EXPECT_EQ(r.AllocLink(), nullptr);

    r.Reset();
    EXPECT_EQ(r.NumRecordsUsed(), 0);
    EXPECT_EQ(r.NumLinksUsed(), 0);
    // Index 0 comes first again, so the reset restores the order as well as the counts.
    EXPECT_EQ(r.IndexOf(r.AllocRecord()), 0);
    // The check above took a record, which is given back here.
    r.Reset();
}

TEST(StaticObjectsTest, AllocatorsHoldNoBlockUntilTheFirstAllocationTakesAWholeOne) {
    // Generic because the allocators differ in element type and block size. It needs an allocator
    // that holds no block and leaves it that way.
    auto check = [](auto& allocator, int blockSize) {
        EXPECT_EQ(allocator.NumBlocks(), 0);
        EXPECT_EQ(allocator.GetTotalCount(), 0);
        EXPECT_EQ(allocator.GetAllocCount(), 0);
        std::vector<decltype(allocator.Alloc())> taken;
        taken.push_back(allocator.Alloc());
        EXPECT_EQ(allocator.NumBlocks(), 1);
        EXPECT_EQ(allocator.GetTotalCount(), blockSize);
        EXPECT_EQ(allocator.GetAllocCount(), 1);
        for (int i = 1; i < blockSize; i++) taken.push_back(allocator.Alloc());
        EXPECT_EQ(allocator.NumBlocks(), 1);
        // The first block is used up, so one more element brings in a whole second block.
        taken.push_back(allocator.Alloc());
        EXPECT_EQ(allocator.NumBlocks(), 2);
        EXPECT_EQ(allocator.GetTotalCount(), 2 * blockSize);
        // A freed element is the next one handed out.
        auto* back = taken[5];
        allocator.Free(back);
        // With blocks of 1024: 2048 elements, 1025 taken and one given back leave 1024 free.
        EXPECT_EQ(allocator.GetFreeCount(), 2 * blockSize - blockSize - 1 + 1);
        EXPECT_EQ(allocator.Alloc(), back);
        allocator.Shutdown();
        EXPECT_EQ(allocator.NumBlocks(), 0);
        EXPECT_EQ(allocator.GetTotalCount(), 0);
        EXPECT_EQ(allocator.GetAllocCount(), 0);
    };
    check(clipLinkAllocator, 1024);
    check(wzObstaclePathTree::NodeAllocator(), 128);
    // An element comes value-initialised.
    hxClipLink* link = clipLinkAllocator.Alloc();
    EXPECT_EQ(link->clipModel, nullptr);
    EXPECT_EQ(link->nextOfModel, nullptr);
    clipLinkAllocator.Shutdown();
    // An element is taken first so that there is a block to free; otherwise the count would be 0
    // with or without the call.
    wzObstaclePathTree::NodeAllocator().Alloc();
    AI_FreeObstacleAvoidanceNodes();
    EXPECT_EQ(wzObstaclePathTree::NodeAllocator().NumBlocks(), 0);
}

TEST(StaticObjectsTest, ConstantVectorsTimersAndConstraintEpsilon) {
    for (float e : AF_CONSTRAINT_EPSILON_VECTOR) EXPECT_EQ(e, 1e-7f);
    const hxAFConstraint constraint;
    ASSERT_EQ(constraint.e.GetSize(), AF_CONSTRAINT_ROWS);
    // A newly made constraint already holds the epsilon in each row, without any setup call.
    for (int i = 0; i < AF_CONSTRAINT_ROWS; i++) EXPECT_EQ(constraint.e[i], 1e-7f);
    EXPECT_EQ(CLIP_BOUNDS_MARGIN, hxVec3(1.0f, 1.0f, 1.0f));
    for (const hxTimer* t : {&timer_total, &timer_pc, &timer_ac, &timer_lcp, &timer_collision}) {
        EXPECT_EQ(t->state, 1);
        EXPECT_EQ(t->ClockTicks(), 0.0);
    }
    EXPECT_EQ(AI_MOVE_NEAR_DISTANCE_SQUARED, 16.0f);
    const hxVec3 tri[] = {hxVec3(-1, -1, 0), hxVec3(0, 2, 0), hxVec3(2, 0, 0)};
    for (int i = 0; i < 3; i++) EXPECT_EQ(simpleTriPoints[i], tri[i]) << i;
}

TEST(StaticObjectsTest, ListsTextsAndReferencesStartEmpty) {
    EXPECT_FALSE(tramCarList.InList());
    EXPECT_EQ(radioChatterEntity.GetSpawnId(), 0);
    EXPECT_STREQ(hxVisemeSetName.Text(), "");
    EXPECT_STREQ(hxModelExport::ResultText().Text(), "");
    EXPECT_EQ(hxForce::ForceList().Num(), 0);
    // No array has been allocated either, which holds only until the first force is created. The
    // force test below therefore frees the list when it is done.
    EXPECT_EQ(hxForce::ForceList().NumAllocated(), 0);
    EXPECT_EQ(aiRegistry.FirstOfTeam(0), nullptr);
    EXPECT_EQ(aiRegistry.FirstOfTeam(1), nullptr);
    EXPECT_EQ(aiRegistry.FirstOfTeam(2), nullptr);
    // A negative team gives null and is not used as an index.
    EXPECT_EQ(aiRegistry.FirstOfTeam(-1), nullptr);
    for (const hxTimer* t : {&aiRegistry.thinkTimer, &aiRegistry.tacticalTimer, &aiRegistry.enemyTimer,
                             &aiRegistry.moveTimer}) {
        EXPECT_EQ(t->state, 1);
    }
    for (int i = 0; i < ICON_CLIENTS; i++) {
        EXPECT_EQ(iconManagerLocal.chatIcons[i].GetHandle(), -1);
        EXPECT_EQ(iconManagerLocal.teamIcons[i].GetHandle(), -1);
        EXPECT_EQ(iconManagerLocal.iconList[i].NumAllocated(), 0);
    }
    for (const wzPlayerStats& stat : statManagerLocal.playerStats) {
        EXPECT_EQ(stat.kills + stat.deaths + stat.suicides, 0);
        EXPECT_EQ(stat.endGameAwards.NumAllocated(), 0);
    }
    // A model import's result text goes with the importer.
    hxModelExport::ResultText() = "Ok";
    // The text was set just before, so an empty result shows that unloading cleared it.
    hxModelExport::UnloadExporterLibrary();
    EXPECT_STREQ(hxModelExport::ResultText().Text(), "");
}

namespace {
// Notes each physics object it is told to forget. Joining and leaving the force list is left to
// the base class, which is what the test looks at.
struct RecordingForce : hxForce {
    void ForgetPhysics(const hxPhysics* physics) override { removed.push_back(physics); }
    std::vector<const hxPhysics*> removed;
};
}  // namespace

TEST(StaticObjectsTest, EveryForceIsOnTheForceListWhileItLives) {
    // Only a distinct address is needed: the recording force stores the pointer and does not read
    // through it.
    const auto* gone = reinterpret_cast<const hxPhysics*>(&tramCarList);
    {
        RecordingForce a;
        {
            RecordingForce b;
            EXPECT_EQ(hxForce::ForceList().Num(), 2);
            hxForce::NotifyPhysicsRemoved(gone);
            // Both forces are alive for this first notice, so each records it once.
            EXPECT_EQ(b.removed.size(), 1u);
        }
        EXPECT_EQ(hxForce::ForceList().Num(), 1);
        hxForce::NotifyPhysicsRemoved(gone);
        // The second notice comes after b is destroyed and reaches a alone, which makes two for a.
        EXPECT_EQ(a.removed.size(), 2u);
    }
    EXPECT_EQ(hxForce::ForceList().Num(), 0);
    // The array stays until game shutdown frees it; done here, as no game ran.
    hxForce::ClearForceList();
}

// The cache asks no collision model manager here: none has a map loaded.
class NoCollisionModels {
public:
    // Clears the global manager pointer for as long as the object lives and keeps the old value to
    // put back.
    NoCollisionModels() : saved(collisionModelManager) { collisionModelManager = nullptr; }
    // Runs on an early return from a failed ASSERT too, so later tests get their manager back.
    ~NoCollisionModels() { collisionModelManager = saved; }

private:
    hxCollisionModelManager* saved;
};

TEST(StaticObjectsTest, ScratchBoxModelTakesItsBoxFromTheCacheOnFirstUse) {
    const NoCollisionModels none;
    // Built without a box, so these are the defaults: enabled, linked nowhere, and -1 for the
    // trace model and the render model.
    const hxClipModel fresh;
    EXPECT_TRUE(fresh.enabled);
    EXPECT_EQ(fresh.entity, nullptr);
    EXPECT_EQ(fresh.clipId, 0);
    EXPECT_EQ(fresh.contents, 256);
    EXPECT_EQ(fresh.traceModelIndex, -1);
    EXPECT_EQ(fresh.renderModelHandle, -1);
    EXPECT_EQ(fresh.links, nullptr);
    EXPECT_EQ(fresh.stamp, -1);
    EXPECT_EQ(fresh.axis, hxMat3::IDENTITY);

    // The count is compared with its earlier value, so entries already in the cache do not matter.
    // The scratch model must not have been used yet, or nothing would be added.
    const int cached = hxClipModel::NumCachedTraceModels();
    hxClipModel& scratch = hxClipModel::ScratchBoxModel();
    ASSERT_NE(scratch.traceModelIndex, -1);
    EXPECT_EQ(hxClipModel::NumCachedTraceModels(), cached + 1);
    ASSERT_NE(scratch.GetTraceModel(), nullptr);
    EXPECT_EQ(scratch.GetTraceModel()->bounds[0], hxVec3(-8, -8, -8));
    EXPECT_EQ(scratch.GetTraceModel()->bounds[1], hxVec3(8, 8, 8));
    EXPECT_EQ(scratch.axis, hxMat3::IDENTITY);
    // Later uses keep it; an equal box shares the cache entry.
    const int index = scratch.traceModelIndex;
    EXPECT_EQ(hxClipModel::ScratchBoxModel().traceModelIndex, index);
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
    // The cache compares shapes: this separately built box from -8 to 8 gets the index the scratch
    // model has.
    EXPECT_EQ(hxClipModel::CacheTraceModel(box), index);
    hxTraceModel other;
    other.SetupBox(4.0f);
    EXPECT_NE(hxClipModel::CacheTraceModel(other), index);
    // Clearing makes earlier indices invalid; looking one up afterwards gives null.
    hxClipModel::ClearTraceModelCache();
    EXPECT_EQ(hxClipModel::NumCachedTraceModels(), 0);
    EXPECT_EQ(hxClipModel::CachedTraceModel(index), nullptr);
    // The scratch model enters its box again instead of keeping the stale index, and in an empty
    // cache that is entry 0.
    EXPECT_EQ(hxClipModel::ScratchBoxModel().traceModelIndex, 0);
    // The line above cached the box again, so the cache is emptied once more.
    hxClipModel::ClearTraceModelCache();
}

// ---- With a map ---------------------------------------------------------------------------------

#include "tests/matchmod/SmallMapFixture.h"

// The base fixture clears the collision model manager and the test file system, and shuts the map
// down after each test.
class StaticObjectsMapTest : public SmallMapFixture {};

TEST_F(StaticObjectsMapTest, ClipModelsTouchingBoundsWidensTheQueryByTheMargin) {
    hxClip clip;
    clip.Init("");
    hxClipModel box(hxBounds(hxVec3(-4, -4, -4), hxVec3(4, 4, 4)), 1);
    box.Link(clip, nullptr, 0, hxVec3(0, 0, 0));
    hxClipModel* found[4];
    // The linked bounds and the query both grow by the margin: a gap of just under two margins
    // still touches; a wider one does not.
    EXPECT_EQ(clip.ClipModelsTouchingBounds(hxBounds(hxVec3(5.9f, -1, -1), hxVec3(7, 1, 1)), 1, found, 4), 1);
    EXPECT_EQ(clip.ClipModelsTouchingBounds(hxBounds(hxVec3(6.1f, -1, -1), hxVec3(7, 1, 1)), 1, found, 4), 0);
    // The box outlives the clip world's shutdown, so it leaves the sectors while they still exist.
    box.UnlinkFromSectors();
    clip.Shutdown();
    hxClipModel::ClearTraceModelCache();
}

// A map starts with every obstacle record free; its shutdown empties the trace-model cache.
TEST_F(StaticObjectsMapTest, AMapResetsTheObstacleRecordsAndItsShutdownTheTraceModelCache) {
    // Uses up every record before the load, so a count of 0 afterwards can come only from the map
    // start.
    for (int i = 0; i < 50; i++) obstacleTracker.AllocRecord();
    EXPECT_EQ(obstacleTracker.AllocRecord(), nullptr);
    hxClipModel::ScratchBoxModel();
    PutMap("statics", {{{"classname", "worldspawn"}}, {{"classname", "info_player_deathmatch"}, {"origin", "0 0 0"}}});
    // Load returns the error text, so an empty string means the map started.
    ASSERT_EQ(Load("maps/statics"), "");
    EXPECT_EQ(obstacleTracker.NumRecordsUsed(), 0);
    EXPECT_EQ(obstacleTracker.IndexOf(obstacleTracker.AllocRecord()), 0);
    EXPECT_GT(hxClipModel::NumCachedTraceModels(), 0);
    // The fixture's teardown calls this again, so shutting down twice must work.
    gameLocal.ShutdownMap();
    EXPECT_EQ(hxClipModel::NumCachedTraceModels(), 0);
    EXPECT_EQ(hxClipModel::ScratchBoxModel().traceModelIndex, 0);
    // The two checks above cached a box again, and a record was taken after the load; both are
    // undone for later tests.
    hxClipModel::ClearTraceModelCache();
    obstacleTracker.Reset();
}
