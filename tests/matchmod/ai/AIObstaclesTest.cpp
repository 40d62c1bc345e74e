// AI obstacles in a running game: which bodies the gathering makes obstacles of, teammates in the
// way (who waits and how long), the steering switch, and the moved-entity table's limits.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AI_pathing.h"
#include "matchmod/ai/ObstacleTracker.h"
#include "matchmod/mapents/Moveable.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Sets up bodies by hand in a running game and checks how an AI reacts to what is around it, from
// gathering obstacles to waiting, steering, kicking and halting. Positions, velocities and flags
// are assigned directly, then one call is made and its result read from the AI's move state, the
// output arguments or the obstacle tracker. That tracker is shared by all AIs, so the fixture
// empties it before and after each test. The cases lean on spawn order too, since entity numbers
// decide which of two teammates gives way.
const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

class AIObstaclesTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        aiRegistry.Clear();
        gameLocal.frameMsec = 16;
        gameLocal.gameTime = 10000;
        hxAI::ResetMoveTracking();
    }
    void TearDown() override {
        // Tracking records refer to entities and are looked up by entity number, so they are
        // dropped before the base fixture tears down; a leftover would otherwise be found for a
        // later entity with the same number.
        hxAI::ResetMoveTracking();
        EntityFixture::TearDown();
    }
    hxAI* AI(const hxVec3& origin, std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        hxAI* ai = Spawn<hxAI>(pairs);
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(origin);
        ai->health = 100;
        return ai;
    }
};

// Gathering with no navigation walls: the bodies near the line from start to seek.
TEST_F(AIObstaclesTest, GatheringKeepsLiveActorsAndUnpushableMoveables) {
    hxAI* mover = AI(hxVec3(0, 0, 0));
    hxAI* standing = AI(hxVec3(100, 0, 0));
    hxAI* dead = AI(hxVec3(200, 0, 0));
    // Health alone marks this actor as dead for the gathering; its clip box is still in place on
    // the line.
    dead->health = 0;
    hxAI* ignored = AI(hxVec3(300, 0, 0));
    hxAI* low = AI(hxVec3(400, 0, 0));
    low->physics->AssignClipBox(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 10)), 1.0f);   // below the step height
    low->physics->PlaceOrigin(hxVec3(400, 0, 0));
    hxMoveable* fixed = Spawn<hxMoveable>({{"size", "16 16 16"}, {"origin", "500 0 8"}, {"notPushable", "1"}});
    hxMoveable* loose = Spawn<hxMoveable>({{"size", "16 16 16"}, {"origin", "600 0 8"}});
    ASSERT_NE(fixed, nullptr);
    ASSERT_NE(loose, nullptr);
    ASSERT_FALSE(fixed->physics->CanBePushed());
    ASSERT_TRUE(loose->physics->CanBePushed());

    wzObstacle obstacles[MAX_OBSTACLES];
    hxBounds searchBounds;
    // The null argument leaves out the navigation areas, so the count contains bodies and no wall
    // outlines. All seven candidates lie on the line from 0 to 700, which means that position
    // cannot explain why one is left out.
    const int count = CollectObstacles(mover, mover->physics, nullptr, ignored, 0, hxVec3(0, 0, 0), hxVec3(700, 0, 0), obstacles,
                                       MAX_OBSTACLES, searchBounds);
    std::vector<hxEntity*> owners;
    for (int i = 0; i < count; i++) owners.push_back(obstacles[i].owner);
    const struct {
        const char* name;
        hxEntity* entity;
        bool obstacle;
    } cases[] = {
        {"standing actor", standing, true}, {"dead actor", dead, false},         {"ignored entity", ignored, false},
        {"below the step", low, false},     {"unpushable moveable", fixed, true}, {"pushable moveable", loose, false},
        {"the mover itself", mover, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::find(owners.begin(), owners.end(), c.entity) != owners.end(), c.obstacle) << c.name;
    }
    // The two are the standing actor and the unpushable moveable. The exact count also catches an
    // entity entered twice, which the owner search above would not notice.
    EXPECT_EQ(count, 2);
    // Each outline is the body grown by the mover's box (plus 1): the standing actor spans
    // 100 +- (16 + 17).
    for (int i = 0; i < count; i++) {
        if (obstacles[i].owner != standing) continue;
        EXPECT_NEAR(obstacles[i].extent[0].x, 100.0f - 33.0f, 1e-3f);
        EXPECT_NEAR(obstacles[i].extent[1].y, 33.0f, 1e-3f);
        EXPECT_FALSE(obstacles[i].predicted);
        EXPECT_TRUE(obstacles[i].outline.PointInside(hxVec2(100, 0), 0.0f));
    }
    // The box around start and seek point grows by 256 on each axis: x runs from 0 - 256 to 700 +
    // 256 = 956, and y and z from -256 to 256.
    EXPECT_EQ(searchBounds[0], hxVec3(-256, -256, -256));
    EXPECT_EQ(searchBounds[1], hxVec3(956, 256, 256));
    // A line that passes the bodies by gathers nothing.
    EXPECT_EQ(CollectObstacles(mover, mover->physics, nullptr, nullptr, 0, hxVec3(0, 0, 0), hxVec3(0, 150, 0), obstacles,
                               MAX_OBSTACLES, searchBounds),
              0);
}

TEST_F(AIObstaclesTest, TeammatesInTheWayMakeTheRightOneWait) {
    const struct {
        const char* name;
        hxVec3 otherAt, ownVelocity, otherVelocity;
        bool otherNumberLower;
        bool inPath, blocked;
        int waitMsec;
    } cases[] = {
        {"head on, the higher number waits", hxVec3(40, 0, 0), hxVec3(100, 0, 0), hxVec3(-100, 0, 0), true, true, true, 1500},
        {"head on, the lower number goes on", hxVec3(40, 0, 0), hxVec3(100, 0, 0), hxVec3(-100, 0, 0), false, true, false, 0},
        {"following the same way", hxVec3(40, 0, 0), hxVec3(100, 0, 0), hxVec3(100, 0, 0), false, true, true, 1000},
        {"standing 40 ahead", hxVec3(40, 0, 0), hxVec3(100, 0, 0), hxVec3(0, 0, 0), true, true, false, 0},
        {"behind", hxVec3(-40, 0, 0), hxVec3(100, 0, 0), hxVec3(100, 0, 0), true, false, false, 0},
        {"too far", hxVec3(130, 0, 0), hxVec3(100, 0, 0), hxVec3(-100, 0, 0), true, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hxAI* first = AI(hxVec3(0, 0, 0));
        hxAI* second = AI(c.otherAt);
        // Entity numbers rise in spawn order, so the role of self is given to the second actor
        // when the other needs the lower number. The assertion below holds that order.
        hxAI* self = c.otherNumberLower ? second : first;
        hxAI* other = c.otherNumberLower ? first : second;
        ASSERT_LT(first->entityNumber, second->entityNumber);
        // The roles may have been swapped since spawning, so both positions are set again: self at
        // the start, the other at the place the row names.
        self->physics->PlaceOrigin(hxVec3(0, 0, 0));
        other->physics->PlaceOrigin(c.otherAt);
        self->physicsObj.AssignLinearVelocity(c.ownVelocity);
        other->physicsObj.AssignLinearVelocity(c.otherVelocity);
        aiRegistry.AddToTeam(first);
        aiRegistry.AddToTeam(second);
        self->move.fl.moving = true;
        self->move.blockTime = 0;
        self->CheckTeammatesInPath();
        EXPECT_EQ(self->move.fl.obstacleInPath, c.inPath);
        EXPECT_EQ(self->move.fl.blocked, c.blocked);
        // The field holds an absolute game time, not a duration: with the clock at 10000 a wait of
        // 1500 gives 11500. It was set to 0 beforehand, so a case without a wait must leave it
        // alone.
        EXPECT_EQ(self->move.blockTime, c.blocked ? gameLocal.gameTime + c.waitMsec : 0);
        // The pair is removed before the next row, or its actors would remain as further teammates
        // on the same spot.
        delete second;
        delete first;
    }
}

TEST_F(AIObstaclesTest, IgnoringObstaclesSteersStraightAtTheGoal) {
    hxAI* ai = AI(hxVec3(0, 0, 0), {{"ignore_obstacles", "1"}});
    // An actor right on the way to the goal, so that a straight result comes from the switch and
    // not from a clear path.
    AI(hxVec3(40, 0, 0));
    // The flags are set and steer is filled with an unrelated point beforehand, which shows that
    // the call clears and overwrites old state even when avoidance is switched off.
    ai->move.fl.blocked = true;
    ai->move.fl.obstacleInPath = true;
    hxVec3 steer(9, 9, 9);
    ai->CheckObstacleAvoidance(hxVec3(200, 0, 0), steer, nullptr);
    EXPECT_EQ(steer, hxVec3(200, 0, 0));
    EXPECT_FALSE(ai->move.fl.blocked);
    EXPECT_FALSE(ai->move.fl.obstacleInPath);
    EXPECT_EQ(ai->move.obstacle.GetSpawnId(), 0);
}

TEST_F(AIObstaclesTest, TheMovedEntityTableEntersEachEntityOnceAndFiftyAtMost) {
    std::vector<hxAI*> movers;
    // One actor more than the table has records, so that the last has to be refused.
    for (int i = 0; i < wzObstacleTracker::MAX_RECORDS + 1; i++) movers.push_back(AI(hxVec3(float(100 * i), 500, 0)));
    wzObstacleTracker& tracker = obstacleTracker;
    hxAI::TrackMovedEntity(movers[0]);
    hxAI::TrackMovedEntity(movers[0]);
    // The second call found the entity already queued and added nothing.
    EXPECT_EQ(tracker.pending.Num(), 1);
    EXPECT_EQ(tracker.pending[0]->entity.GetEntity(), movers[0]);
    // Drained, it is entered again once.
    tracker.pending[0]->queued = false;
    tracker.pending.Clear();
    hxAI::TrackMovedEntity(movers[0]);
    EXPECT_EQ(tracker.pending.Num(), 1);
    // The first mover is already queued and is not entered again, so the next 49 fill the
    // remaining records and the last finds none.
    for (hxAI* mover : movers) hxAI::TrackMovedEntity(mover);
    EXPECT_EQ(tracker.NumRecordsUsed(), wzObstacleTracker::MAX_RECORDS);
    EXPECT_EQ(tracker.pending.Num(), wzObstacleTracker::MAX_RECORDS);
    EXPECT_EQ(tracker.byEntity[movers.back()->entityNumber], nullptr);   // the 51st is not tracked
    // A null entity has to be accepted quietly; the reset after it must also clear the lookup by
    // entity number, not just the counts.
    hxAI::TrackMovedEntity(nullptr);
    hxAI::ResetMoveTracking();
    EXPECT_EQ(tracker.NumRecordsUsed(), 0);
    EXPECT_EQ(tracker.pending.Num(), 0);
    EXPECT_EQ(tracker.byEntity[movers[0]->entityNumber], nullptr);
}

TEST(SegmentIntersection2D, CrossingsInsideBothSegmentsOnly) {
    const struct {
        hxVec3 a1, a2, b1, b2;
        bool crosses;
        hxVec3 at;
    } cases[] = {
        {hxVec3(0, 0, 0), hxVec3(10, 0, 10), hxVec3(5, -5, 0), hxVec3(5, 5, 0), true, hxVec3(5, 0, 5)},
        {hxVec3(0, 0, 0), hxVec3(10, 0, 0), hxVec3(0, 1, 0), hxVec3(10, 1, 0), false, hxVec3()},    // parallel
        {hxVec3(0, 0, 0), hxVec3(10, 0, 0), hxVec3(12, -5, 0), hxVec3(12, 5, 0), false, hxVec3()},  // past a's end
        {hxVec3(0, 0, 0), hxVec3(10, 0, 0), hxVec3(5, 1, 0), hxVec3(5, 5, 0), false, hxVec3()},     // short of b
    };
    for (const auto& c : cases) {
        hxVec3 out(0, 0, 0);
        EXPECT_EQ(hxAI::SegmentIntersection2D(c.a1, c.a2, c.b1, c.b2, out), c.crosses);
        if (c.crosses) {
            // The output point is compared for crossings alone; the other rows make no demand on
            // what it holds.
            EXPECT_EQ(out, c.at);
        }
    }
}

}  // namespace

namespace {

TEST_F(AIObstaclesTest, KicksPushLooseMoveablesAwayAndLeaveFixedOnes) {
    hxAI* ai = AI(hxVec3(0, 0, 0));
    hxMoveable* loose = Spawn<hxMoveable>({{"size", "16 16 16"}, {"origin", "40 0 8"}});
    hxMoveable* fixed = Spawn<hxMoveable>({{"size", "16 16 16"}, {"origin", "0 40 8"}, {"notPushable", "1"}});
    // Straight along the kick direction but 300 units off, so distance is what spares it.
    hxMoveable* far = Spawn<hxMoveable>({{"size", "16 16 16"}, {"origin", "300 0 8"}});
    ASSERT_TRUE(loose != nullptr && fixed != nullptr && far != nullptr);
    ai->KickObstacles(hxVec3(1, 0, 0), ai->move.kickForce, nullptr);
    // No physics frame runs between the kick and this reading, so the velocity is the kick's own,
    // without gravity or friction.
    const hxVec3 kicked = loose->physics->LinearVelocityOf(0);
    EXPECT_GT(kicked.x, 0.0f);
    EXPECT_GT(kicked.z, 0.0f);                            // lifted by the half-unit rise
    EXPECT_LE(std::fabs(kicked.y), 0.5f * kicked.x + 1e-3f);   // turned by at most half a unit
    EXPECT_EQ(fixed->physics->LinearVelocityOf(0), hxVec3(0, 0, 0));
    EXPECT_EQ(far->physics->LinearVelocityOf(0), hxVec3(0, 0, 0));
}

// Counts the commands its halts end.
class StopCountingAI : public hxAI {
public:
    // Called from within HaltMove; it records the command passed in, so the test can tell which
    // one was ended and how often.
    void OnStopMove(int command) override {
        stops++;
        lastCommand = command;
    }
    int stops = 0;
    int lastCommand = -1;
};

TEST_F(AIObstaclesTest, AHaltTellsOfTheCommandItEnded) {
    // Built directly on the stack rather than spawned, so the halt has to work without a spawned
    // entity behind it.
    StopCountingAI ai;
    ai.move.command = MOVE_NONE;
    ai.HaltMove(MOVE_STATUS_DONE);
    // With no command running there is nothing to end, so a halt must not call the hook.
    EXPECT_EQ(ai.stops, 0);
    ai.move.command = MOVE_WANDER;
    ai.HaltMove(MOVE_STATUS_DONE);
    EXPECT_EQ(ai.stops, 1);
    // The hook receives the command that was running when the halt began.
    EXPECT_EQ(ai.lastCommand, MOVE_WANDER);
}

}  // namespace
