// Goal moves over the arena's navigation: toward the enemy (arrival at its grown bounds, the
// keep test, refusal without a route), toward an entity (range 0 tested, 8 stored), the
// tether's fallback to its own origin, the wander directions and the slide's set-up.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AASTactical.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AITether.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "matchmod/physics/Physics.h"
#include "tests/support/AASMaps.h"

#include <cmath>

#include <memory>
#include <vector>

namespace {

// Goes both into the compiled navigation text and into Init, so the two agree on the map checksum.
constexpr unsigned CRC = 6262;
// A body 32 units square and 64 tall with its origin at the centre of its feet; the distances
// chosen in the tests count on these sizes.
const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

class AIGoalsTest : public EntityFixture {
protected:
    // The file manager is swapped before Init loads the navigation, and the old one is kept for
    // TearDown. The clock starts at 5000 ms, and the wander times are checked against it.
    void SetUp() override {
        EntityFixture::SetUp();
        aiRegistry.Clear();
        gameLocal.frameMsec = 16;
        gameLocal.gameTime = 5000;
        savedManager = AASFileManager;
        AASFileManager = AASFileManagerService();
        std::vector<hxAASBoxCell> cells = AASArenaCells();
        // Stands apart from the arena's cells, so a goal in it has an area of its own but no route
        // from the arena.
        hxAASBoxCell island;
        island.box = hxBounds(hxVec3(1000, 1000, 0), hxVec3(1200, 1200, 128));
        cells.push_back(island);
        hxAASBoxCell cell;   // too small for a second's walk in any direction
        cell.box = hxBounds(hxVec3(2000, 2000, 0), hxVec3(2040, 2040, 128));
        cells.push_back(cell);
        TestFileSystem().Put("maps/mp/goals.aas48", AASCompileText(cells, CRC));
        aas = std::make_unique<hxAASLocal>();
        ASSERT_TRUE(aas->Init("maps/mp/goals.aas48", CRC));
    }
    // Entities go first because each AI holds a bare pointer to the navigation that the fixture
    // owns. The loop ends only because deleting an entity takes it off the spawned list.
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        aiRegistry.Clear();
        aas.reset();
        AASFileManager = savedManager;
        EntityFixture::TearDown();
    }
    // Gives a live AI with the shared box, placed at the origin given, that borrows the fixture's
    // navigation; a test may clear that pointer to show what works without it.
    hxAI* AI(const hxVec3& origin) {
        hxAI* ai = Spawn<hxAI>();
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(origin);
        ai->health = 100;
        ai->aas = aas.get();
        return ai;
    }
    std::unique_ptr<hxAASLocal> aas;
    hxAASFileManager* savedManager = nullptr;
};

TEST_F(AIGoalsTest, AnEnemyWithinItsGrownBoundsHaltsDoneWithoutRouting) {
    hxAI* ai = AI(hxVec3(-300, 0, 0));
    // The origins are 35 apart and each box reaches 16 toward the other, which leaves the gap of
    // 3.
    hxAI* prey = AI(hxVec3(-265, 0, 0));   // boxes 3 apart
    ai->enemy.ent.Set(prey);
    ai->move.command = MOVE_WANDER;
    // Without navigation no route can be found, so success here must come from the bounds test
    // alone.
    ai->aas = nullptr;
    EXPECT_TRUE(ai->MoveToEnemy());
    EXPECT_EQ(ai->move.command, MOVE_NONE);
    EXPECT_EQ(ai->move.status, MOVE_STATUS_DONE);
}

TEST_F(AIGoalsTest, TheSecondMoveToAStillEnemyKeepsTheRecord) {
    hxAI* ai = AI(hxVec3(-300, 0, 0));
    hxAI* prey = AI(hxVec3(150, 0, 1));   // inside its area: the push leaves it
    ai->enemy.ent.Set(prey);
    ASSERT_TRUE(ai->MoveToEnemy());
    EXPECT_EQ(ai->move.command, MOVE_TO_ENEMY);
    EXPECT_FLOAT_EQ(ai->move.range, 8.0f);
    EXPECT_GT(ai->move.toAreaNum, 0);
    EXPECT_EQ(ai->move.goalEntity.GetEntity(), prey);
    // Marker values that a restarted move would overwrite; if both survive the next call, the
    // running move was kept as it was.
    ai->move.startTime = 77;
    ai->move.toAreaNum = -1;
    EXPECT_TRUE(ai->MoveToEnemy());
    EXPECT_EQ(ai->move.startTime, 77);
    EXPECT_EQ(ai->move.toAreaNum, -1) << "the keep test touches nothing";
    // The enemy moved: only the destination and area follow.
    prey->physics->PlaceOrigin(hxVec3(200, 50, 1));
    EXPECT_TRUE(ai->MoveToEnemy());
    EXPECT_EQ(ai->move.startTime, 77);
    // The area was the marker -1 until now, so a positive number shows it was looked up again,
    // while the start time of 77 shows the move was not begun anew.
    EXPECT_GT(ai->move.toAreaNum, 0);
    EXPECT_FLOAT_EQ(ai->move.moveDest.y, 50.0f);
}

TEST_F(AIGoalsTest, NoRouteRefusesAndTheRunningMoveGoesOn) {
    hxAI* ai = AI(hxVec3(-300, 0, 0));
    hxAI* prey = AI(hxVec3(1100, 1100, 0));
    // A move already running, so that the checks below can tell a refusal that leaves it alone
    // from one that resets it.
    ai->move.command = MOVE_WANDER;
    ai->move.status = MOVE_STATUS_MOVING;
    ai->enemy.ent.Set(prey);
    EXPECT_FALSE(ai->MoveToEnemy());
    EXPECT_FALSE(ai->StartMoveToEntity(prey, 0.0f));
    EXPECT_EQ(ai->move.command, MOVE_WANDER);
    EXPECT_EQ(ai->move.status, MOVE_STATUS_MOVING);
    EXPECT_FALSE(ai->StartMoveToEntity(nullptr, 10.0f));
}

TEST_F(AIGoalsTest, AnEntityMoveTestsRangeZeroAndStoresEight) {
    hxAI* ai = AI(hxVec3(-300, 0, 0));
    hxAI* friendly = AI(hxVec3(-200, 0, 0));
    ASSERT_TRUE(ai->StartMoveToEntity(friendly, 0.0f));
    EXPECT_EQ(ai->move.command, MOVE_TO_ENTITY);
    EXPECT_FLOAT_EQ(ai->move.range, 8.0f);
    EXPECT_EQ(ai->move.goalEntityOrigin, hxVec3(-200, 0, 0));
    EXPECT_TRUE(ai->move.fl.moving);
    // Within the given range of the ground point: arrived.
    ASSERT_TRUE(ai->StartMoveToEntity(friendly, 0.0f));
    EXPECT_EQ(ai->move.command, MOVE_TO_ENTITY) << "kept while it stands still";
    // With the command cleared the earlier move can't be kept, so the range is tested afresh: the
    // friendly is 100 away, inside 120.
    ai->move.command = MOVE_NONE;
    EXPECT_TRUE(ai->StartMoveToEntity(friendly, 120.0f));
    EXPECT_EQ(ai->move.status, MOVE_STATUS_DONE);
}

TEST_F(AIGoalsTest, ATetherMoveNeedsNavigationAndATether) {
    hxAI* ai = AI(hxVec3(-300, 0, 0));
    EXPECT_FALSE(ai->MoveToTether(nullptr));
    gameLocal.spawnArgs.Set("name", "leash");
    auto* leash = Spawn<wzAITetherRadius>({{"radius", "64"}, {"origin", "300 0 0"}});
    ai->aas = nullptr;
    EXPECT_FALSE(ai->MoveToTether(leash));
    ai->aas = aas.get();
    ASSERT_TRUE(ai->MoveToTether(leash));
    // Either command will do: the tether may supply a goal of its own, or the move falls back to
    // the tether's origin as a plain position.
    EXPECT_TRUE(ai->move.command == MOVE_TO_TETHER || ai->move.command == MOVE_TO_POSITION);
    EXPECT_FLOAT_EQ(ai->move.range, 8.0f);
    EXPECT_EQ(ai->move.goalEntity.GetEntity(), nullptr);
}

TEST_F(AIGoalsTest, TheWanderChoiceTriesTheDiagonalThenTheHeadingTruncatedTowardZero) {
    hxAI* ai = AI(hxVec3(-300, 0, 1));
    // Each case gives the current heading, the goal as an offset from the AI, and the yaw
    // expected. Truncation works in steps of 45: -30 / 45 is -0.67 and becomes 0, where rounding
    // down would give -45; 100 / 45 is 2.2 and becomes 2, which is 90.
    const struct {
        float yaw;
        hxVec3 toward;
        float chosen;
    } cases[] = {
        {-30.0f, hxVec3(5, -5, 0), 0.0f},          // dead band: olddir 0, not -45
        {0.0f, hxVec3(-100, -100, 0), 225.0f},     // the diagonal toward -x, -y
        {0.0f, hxVec3(100, 100, 0), 45.0f},
        {100.0f, hxVec3(0, 3, 0), 90.0f},          // olddir of 100 is 90
    };
    for (const auto& c : cases) {
        ai->move.yaw_current = c.yaw;
        ASSERT_TRUE(ai->PickWanderDirection(hxVec3(-300, 0, 1) + c.toward)) << c.yaw;
        EXPECT_FLOAT_EQ(ai->move.wanderYaw, c.chosen) << c.yaw;
        // The next choice falls 500 to 999 ms ahead; the clock stands still, so every case is
        // measured from the same time.
        EXPECT_GE(ai->move.nextWanderTime, gameLocal.gameTime + 500);
        EXPECT_LT(ai->move.nextWanderTime, gameLocal.gameTime + 1000);
    }
    // The diagonal equal to the turnaround is refused: heading 45, toward -x, -y.
    ai->move.yaw_current = 45.0f;
    // The goal lies at 225 degrees, which is 45 + 180, straight back. The call must still succeed,
    // by settling on another direction.
    ASSERT_TRUE(ai->PickWanderDirection(hxVec3(-400, -100, 1)));
    EXPECT_NE(ai->move.wanderYaw, 225.0f);
}

TEST_F(AIGoalsTest, WithEveryDirectionBlockedTheWanderIsUnreachable) {
    // The middle of the 40-unit cell: the 32-unit body has 4 units to spare on each side.
    hxAI* ai = AI(hxVec3(2020, 2020, 1));
    ai->move.command = MOVE_TO_POSITION;
    EXPECT_FALSE(ai->StartWander());
    EXPECT_EQ(ai->move.status, MOVE_STATUS_DEST_UNREACHABLE);
    EXPECT_TRUE(ai->move.fl.goalUnreachable);
    EXPECT_EQ(ai->move.command, MOVE_NONE);

    // The same call with open floor around it succeeds and puts the destination 256 units from the
    // start.
    hxAI* free = AI(hxVec3(-300, 0, 1));
    ASSERT_TRUE(free->StartWander());
    EXPECT_EQ(free->move.command, MOVE_WANDER);
    EXPECT_FLOAT_EQ(free->move.range, 0.0f);
    EXPECT_FLOAT_EQ((free->move.moveDest - hxVec3(-300, 0, 1)).Length(), 256.0f);
}

TEST_F(AIGoalsTest, AWalkerStopsAtTheLedgeWhereAFlierGoesOn) {
    hxAI* walker = AI(hxVec3(290, 0, 49));
    EXPECT_FALSE(walker->TryWanderYaw(180.0f));
    // The refused try still leaves its yaw and direction in the move, so a caller can't take
    // wanderYaw as proof that the way is open.
    EXPECT_FLOAT_EQ(walker->move.wanderYaw, 180.0f);
    EXPECT_NEAR(walker->move.moveDir.x, -1.0f, 1e-6f);
    EXPECT_TRUE(walker->TryWanderYaw(90.0f));
}

TEST_F(AIGoalsTest, ASlideTakesItsDurationInFramesAndItsVelocityFromTheDistance) {
    hxAI* ai = AI(hxVec3(-300, 0, 1));
    // The goal is 100 away along x and 49 higher; only the flat 100 counts for a walker.
    ASSERT_TRUE(ai->SlideToPosition(hxVec3(-200, 0, 50), 0.5f));
    EXPECT_EQ(ai->move.command, MOVE_SLIDE_TO_POSITION);
    EXPECT_EQ(ai->move.duration, hxPhysics::RoundUpToFrameTime(500));
    // The velocity is worked from the stored duration after rounding up to whole frames, not from
    // the 0.5 s asked for, so that the slide covers exactly 100 units in that time.
    const float seconds = static_cast<float>(ai->move.duration) * 0.001f;
    EXPECT_FLOAT_EQ(ai->move.moveDir.x, 100.0f / seconds);
    EXPECT_FLOAT_EQ(ai->move.moveDir.z, 0.0f) << "a walker slides flat";
    EXPECT_FLOAT_EQ(ai->move.speed, 100.0f / seconds);
    EXPECT_FALSE(ai->move.fl.moving);
    // Zero, negative and not-a-number durations: the slide is still accepted, but with no speed or
    // direction, so no division by such a time reaches the move.
    const float odd[] = {0.0f, -1.0f, std::nanf("")};
    for (float s : odd) {
        ASSERT_TRUE(ai->SlideToPosition(hxVec3(-200, 0, 1), s));
        EXPECT_LE(ai->move.duration, 0) << s;
        EXPECT_FLOAT_EQ(ai->move.speed, 0.0f) << s;
        EXPECT_EQ(ai->move.moveDir, hxVec3(0, 0, 0)) << s;
    }
}

}  // namespace
