// The obstacle tracker over the arena's navigation areas: which motion re-links a record, the
// lead segment, freeing the records of dead entities, the corner marks of overlapping obstacles,
// the link pool's limit and the batch interval.
#include "tests/matchmod/ai/ObstacleFixture.h"

#include <vector>

namespace {

using ObstacleTrackerTest = ObstacleFixture;

TEST_F(ObstacleTrackerTest, TheRectangleIsTheBoundsGrownByHalfTheWalkerAndLinksItsAreas) {
    // The box is 32 wide, so around x -300 it spans about -316 to -284, and the grown rectangle
    // about -344 to -256.
    hxAI* ai = AI(hxVec3(-300, 0, 1));
    Batch({ai});
    const wzTrackedObstacle* record = Record(ai);
    ASSERT_NE(record, nullptr);
    const hxBounds& world = ai->physics->WorldBoundsOf(-1);
    // The arena's walker is 48 wide: 24 + 4 on each side.
    const wzObstacleCorners& block = record->navSet[0];
    EXPECT_EQ(block.corners[0], hxVec3(world[0].x - 28, world[0].y - 28, world[0].z));
    EXPECT_EQ(block.corners[1], hxVec3(world[0].x - 28, world[1].y + 28, world[0].z));
    EXPECT_EQ(block.corners[2], hxVec3(world[1].x + 28, world[1].y + 28, world[0].z));
    EXPECT_EQ(block.corners[3], hxVec3(world[1].x + 28, world[0].y - 28, world[0].z));
    const hxAASArea* roomA = AreaAt(hxVec3(-300, 0, 1));
    for (const hxAASArea* corner : block.cornerArea) EXPECT_EQ(corner, roomA);
    EXPECT_EQ(record->links.Num(), 1);
    EXPECT_EQ(Owners(roomA), std::vector<const wzTrackedObstacle*>{record});
    // A record's first update counts as a move and is stamped with the batch's time.
    EXPECT_EQ(record->lastMoveTime, gameLocal.gameTime);
    EXPECT_FALSE(record->queued);

    // Beside the door the rectangle reaches into the door's area too; its door-side corners lie there.
    hxAI* near = AI(hxVec3(-80, 0, 1));
    Batch({near});
    const wzTrackedObstacle* doorSide = Record(near);
    const hxAASArea* door = AreaAt(hxVec3(0, 0, 1));
    EXPECT_EQ(doorSide->links.Num(), 2);
    EXPECT_EQ(Owners(door), std::vector<const wzTrackedObstacle*>{doorSide});
    EXPECT_EQ(doorSide->navSet[0].cornerArea[0], roomA);
    EXPECT_EQ(doorSide->navSet[0].cornerArea[2], door);
    EXPECT_EQ(doorSide->navSet[0].cornerArea[3], door);
}

// The distance is measured in x and y alone and ten itself is enough: (6, 6) gives the square root
// of 72, about 8.5, and stays put, while (0, 10) re-links. A rise of 60 counts as no motion.
TEST_F(ObstacleTrackerTest, OnlyTenUnitsOfFloorMotionRelinkARecord) {
    const struct {
        const char* name;
        hxVec3 move;
        bool relinked;
    } cases[] = {
        {"9 in x", hxVec3(9, 0, 0), false},
        {"6 and 6, 8.5 in the floor plan", hxVec3(6, 6, 0), false},
        {"rising only", hxVec3(0, 0, 60), false},
        {"10 in y", hxVec3(0, 10, 0), true},
        {"30 in x", hxVec3(30, 0, 0), true},
    };
    for (const auto& c : cases) {
        // Each case starts with empty pools and no update time, so nothing of the case before it
        // reaches the counts.
        obstacleTracker.Reset();
        hxAI* ai = AI(hxVec3(-300, 0, 1));
        Batch({ai});
        const wzTrackedObstacle* record = Record(ai);
        ASSERT_NE(record, nullptr) << c.name;
        // Taken by value, because the second batch updates the same record in place and a
        // reference would show the new corner.
        const hxVec3 corner = record->navSet[0].corners[0];
        const int movedAt = record->lastMoveTime;
        const wzObstacleLink* link = record->links[0];
        ai->physics->PlaceOrigin(hxVec3(-300, 0, 1) + c.move);
        Batch({ai});
        EXPECT_EQ(record->lastMoveTime != movedAt, c.relinked) << c.name;
        EXPECT_EQ(record->navSet[0].corners[0] != corner, c.relinked) << c.name;
        // Only an untouched record must keep the very same link. A re-link may be handed the freed
        // link again, so its address would prove nothing.
        if (!c.relinked) {
            EXPECT_EQ(record->links[0], link) << c.name;
        }
        EXPECT_EQ(record->links.Num(), 1) << c.name;
        delete ai;
    }
}

// At 100 units a second the lead is 250 long. A seek point 1000 away leaves it at that, one 100
// away cuts it to 100, and one under the feet gives a lead of no length, at the origin itself.
TEST_F(ObstacleTrackerTest, TheLeadRunsTwoAndAHalfSecondsTowardTheSeekPointAndStopsThere) {
    const struct {
        const char* name;
        bool done;
        hxVec3 seek;
        hxVec3 lead;
    } cases[] = {
        {"far seek point: speed times 2.5", false, hxVec3(-300, 1000, 1), hxVec3(-300, 250, 1)},
        {"near seek point: the lead ends there", false, hxVec3(-300, 100, 1), hxVec3(-300, 100, 1)},
        {"standing on the seek point", false, hxVec3(-300, 0, 1), hxVec3(-300, 0, 1)},
        {"move done: no lead", true, hxVec3(-300, 1000, 1), hxVec3(-300, 0, 1)},
    };
    for (const auto& c : cases) {
        obstacleTracker.Reset();
        hxAI* ai = AI(hxVec3(-300, 0, 1));
        ai->physics->AssignLinearVelocity(hxVec3(0, 100, 0), 0);
        // AI() hands out characters whose move is done, so the flag has to be set per case before
        // the batch reads it.
        ai->move.fl.done = c.done;
        ai->move.seekPos.pos = c.seek;
        Batch({ai});
        const wzTrackedObstacle* record = Record(ai);
        ASSERT_NE(record, nullptr) << c.name;
        const hxVec3 origin = ai->physics->OriginOf(0);
        EXPECT_EQ(record->lastOrigin, origin) << c.name;
        EXPECT_NEAR(record->leadPoint.x, c.lead.x, 1e-3f) << c.name;
        EXPECT_NEAR(record->leadPoint.y, c.lead.y, 1e-3f) << c.name;
        delete ai;
    }
}

// The two stand 150 apart in y and their rectangles reach about 44 each way, so they don't overlap
// and each holds one link in the same room.
TEST_F(ObstacleTrackerTest, ADeadEntityIsFreedAtTheNextBatchWithItsLinks) {
    hxAI* a = AI(hxVec3(-300, 0, 1));
    hxAI* b = AI(hxVec3(-300, 150, 1));
    Batch({a, b});
    const hxAASArea* roomA = AreaAt(hxVec3(-300, 0, 1));
    ASSERT_EQ(Owners(roomA).size(), 2u);
    const int linksBefore = obstacleTracker.NumLinksUsed();
    b->health = 0;
    // Only b is queued, so a's record and link have to survive a batch that does not touch them.
    Batch({b});
    EXPECT_EQ(Record(b), nullptr);
    EXPECT_EQ(Owners(roomA), std::vector<const wzTrackedObstacle*>{Record(a)});
    EXPECT_EQ(obstacleTracker.NumRecordsUsed(), 1);
    EXPECT_EQ(obstacleTracker.NumLinksUsed(), linksBefore - 1);
    // A hidden one goes the same way.
    a->Conceal();
    ASSERT_TRUE(a->HasFlag(EF_HIDDEN));
    Batch({a});
    EXPECT_EQ(Record(a), nullptr);
    EXPECT_TRUE(Owners(roomA).empty());
    EXPECT_EQ(obstacleTracker.NumLinksUsed(), 0);
}

// The rectangles span about -344 to -256 and -304 to -216 in x, and the same range in y. The
// marked corners therefore lie on the other rectangle's y edge, and an edge counts as inside.
TEST_F(ObstacleTrackerTest, OverlappingObstaclesMarkEachOthersCornersAndClearThemWhenOneLeaves) {
    hxAI* a = AI(hxVec3(-300, 0, 1));
    hxAI* b = AI(hxVec3(-260, 0, 1));
    // Pending runs as a stack: b is updated first, a then finds b's rectangle over its corners.
    Batch({a, b});
    wzTrackedObstacle* ra = Record(a);
    wzTrackedObstacle* rb = Record(b);
    // References into the records, so the checks after the second batch see the updated marks
    // without fetching them again.
    const wzObstacleCorners& ca = ra->navSet[0];
    const wzObstacleCorners& cb = rb->navSet[0];
    // a's max-x corners (2, 3) lie in b; b's min-x corners (0, 1) lie in a.
    EXPECT_EQ(ca.cornerInside[0], nullptr);
    EXPECT_EQ(ca.cornerInside[1], nullptr);
    EXPECT_EQ(ca.cornerInside[2], rb);
    EXPECT_EQ(ca.cornerInside[3], rb);
    EXPECT_EQ(cb.cornerInside[0], ra);
    EXPECT_EQ(cb.cornerInside[1], ra);
    EXPECT_EQ(cb.cornerInside[2], nullptr);
    EXPECT_EQ(cb.cornerInside[3], nullptr);

    // b walks away: its update clears a's marks that point to it.
    b->physics->PlaceOrigin(hxVec3(-260, 180, 1));
    Batch({b});
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(ca.cornerInside[c], nullptr) << c;
        EXPECT_EQ(cb.cornerInside[c], nullptr) << c;
    }
}

TEST_F(ObstacleTrackerTest, WithEveryLinkInUseAnUpdatedRecordStaysUnlinked) {
    std::vector<wzObstacleLink*> taken;
    // Takes the links straight from the pool without putting them in an area, so the area lists
    // stay empty while the pool runs dry.
    for (int i = 0; i < wzObstacleTracker::MAX_LINKS; i++) taken.push_back(obstacleTracker.AllocLink());
    ASSERT_EQ(obstacleTracker.AllocLink(), nullptr);
    hxAI* ai = AI(hxVec3(-300, 0, 1));
    Batch({ai});
    const wzTrackedObstacle* record = Record(ai);
    // Records and links come from separate pools: the character still gets its record, just with
    // no area to be found in.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->links.Num(), 0);
    EXPECT_TRUE(Owners(AreaAt(hxVec3(-300, 0, 1))).empty());
    // Once one frees up, the next re-link takes it.
    obstacleTracker.FreeLink(taken.back());
    // The 50 units matter: below ten the record would not re-link and the freed link would stay
    // unused.
    ai->physics->PlaceOrigin(hxVec3(-250, 0, 1));
    Batch({ai});
    EXPECT_EQ(record->links.Num(), 1);
    EXPECT_EQ(obstacleTracker.NumLinksUsed(), wzObstacleTracker::MAX_LINKS);
}

TEST_F(ObstacleTrackerTest, BatchesRunAtMostEveryFiftyMillisecondsAndTheFiftyFirstIsRefused) {
    hxAI* ai = AI(hxVec3(-300, 0, 1));
    obstacleTracker.Track(ai);
    // Batch() would add 100 ms by itself, so this test sets the clock by hand to reach the edges
    // of the interval.
    gameLocal.gameTime = 5000;
    obstacleTracker.UpdatePending();
    EXPECT_EQ(obstacleTracker.nextUpdateTime, 5050);
    EXPECT_EQ(obstacleTracker.pending.Num(), 0);
    ai->physics->PlaceOrigin(hxVec3(-200, 0, 1));
    obstacleTracker.Track(ai);
    gameLocal.gameTime = 5050;   // not after the next update time yet
    obstacleTracker.UpdatePending();
    // A refused batch keeps its queue, and the entity is handled by the next one that runs.
    EXPECT_EQ(obstacleTracker.pending.Num(), 1);
    gameLocal.gameTime = 5051;
    obstacleTracker.UpdatePending();
    EXPECT_EQ(obstacleTracker.pending.Num(), 0);
    EXPECT_EQ(Record(ai)->lastMoveTime, 5051);

    // Fifty records at most; a bodiless entity takes none.
    for (int i = 1; i < wzObstacleTracker::MAX_RECORDS; i++) obstacleTracker.Track(AI(hxVec3(-400, -200 + 8.0f * i, 1)));
    // Track() takes the record at once, so the count is full before any batch has run.
    EXPECT_EQ(obstacleTracker.NumRecordsUsed(), wzObstacleTracker::MAX_RECORDS);
    hxAI* extra = AI(hxVec3(-450, 0, 1));
    obstacleTracker.Track(extra);
    EXPECT_EQ(Record(extra), nullptr);

    // Reset empties the pools and every area list.
    gameLocal.gameTime += 100;
    // This batch links the new records into the areas, which gives Reset() lists to empty.
    obstacleTracker.UpdatePending();
    obstacleTracker.Reset();
    EXPECT_EQ(obstacleTracker.NumRecordsUsed(), 0);
    EXPECT_EQ(obstacleTracker.NumLinksUsed(), 0);
    EXPECT_EQ(obstacleTracker.nextUpdateTime, 0);
    for (int a = 0; a < aas->GetFile()->AreaCount(); a++) EXPECT_EQ(Owners(&aas->GetFile()->AreaAt(a)).size(), 0u) << a;
}

}  // namespace
