// The route search's steps over the arena: segment costs around standing obstacles, moving actors
// by entity number, the open and overflow lists, nodes reached again, expansion guards, the
// node order and storing the path with its corner moves.
#include "matchmod/ai/AI_routeSearch.h"

#include "matchmod/ai/AIMoveState.h"
#include "tests/matchmod/ai/ObstacleFixture.h"

#include <cmath>
#include <vector>

namespace {

// Drives the global route search one step at a time over a fixed arena, checking the numbers it
// leaves behind rather than a whole search. Begin writes the start, goal and travel flags into the
// searcher's move and points the search at it; a test then calls a single step such as
// SegmentCost, AddNode, ExpandReach or StorePath and reads the node lists or the move's corners.
// Obstacles reach the steps through the shared tracker, so they must be batched before a cost is
// asked for. Two plain tests at the end of the node checks need no arena: the order of totals and
// the distance to a segment.
class AIRouteSearchTest : public ObstacleFixture {
protected:
    void SetUp() override {
        ObstacleFixture::SetUp();
        searcher = AI(hxVec3(-450, -180, 1));
        roomA = aas->AreaAtPoint(hxVec3(-300, 0, 1));
        door = aas->AreaAtPoint(hxVec3(0, 0, 1));
        roomB = aas->AreaAtPoint(hxVec3(150, 0, 1));
        Begin(hxVec3(-400, 0, 1), roomA, hxVec3(400, 0, 49), aas->AreaAtPoint(hxVec3(400, 0, 49)));
    }
    // The search is a global that outlives the fixture and its move pointer leads into the
    // searcher, so the pointer is dropped before the base class takes the arena down.
    void TearDown() override {
        search.move = nullptr;
        search.Clear();
        ObstacleFixture::TearDown();
    }
    // A step without a parent is measured from pathStartPos, so the start given here sets the
    // lengths the tests expect. Begin also resets ignoreA to the searcher and allows walking only;
    // a test wanting another ignored actor must set it afterwards.
    void Begin(const hxVec3& start, int startArea, const hxVec3& goal, int goalArea) {
        search.aas = aas.get();
        search.move = &searcher->move;
        search.ignoreA = searcher;
        search.ignoreB = nullptr;
        search.showSearch = false;
        searcher->move.pathStartPos = start;
        searcher->move.pathStartArea = startArea;
        searcher->move.pathGoalPos = goal;
        searcher->move.pathGoalArea = goalArea;
        searcher->move.travelFlags = TFL_WALK;
        search.Clear();
    }
    // The crossing has no length of its own, as its end equals its start, and by default no travel
    // time, so a cost holds just the way to it. Nodes keep the address of the crossing, so the
    // returned value must outlive its use by the search.
    hxAASReachability Reach(const hxVec3& start, int from, int to, int edgeNum, uint32_t type = TFL_WALK, uint16_t time = 0) {
        hxAASReachability r;
        r.start = start;
        r.end = start;
        r.fromAreaNum = static_cast<int16_t>(from);
        r.toAreaNum = static_cast<int16_t>(to);
        r.edgeNum = edgeNum;
        r.travelType = type;
        r.travelTime = time;
        return r;
    }
    // A standing obstacle: tracked, then left alone past the moving time.
    hxAI* Standing(const hxVec3& at) {
        hxAI* ai = AI(at);
        Batch({ai});
        gameLocal.gameTime += 1000;
        return ai;
    }

    wzObstacleRouteSearch& search = obstacleRouteSearch;
    hxAI* searcher = nullptr;
    int roomA = 0;
    int door = 0;
    int roomB = 0;
};

TEST_F(AIRouteSearchTest, StepsAroundAStandingObstacleCostTheirLengthAndAPenalty) {
    hxAI* obstacle = Standing(hxVec3(-300, 0, 1));
    wzTrackedObstacle* record = Record(obstacle);
    ASSERT_NE(record, nullptr);
    const struct {
        const char* name;
        hxVec3 to;
        float cost;
    } cases[] = {
        {"crossing it: length + 128", hxVec3(-200, 0, 1), 200.0f + 128.0f},
        {"ending inside it: blocked although its corners are open", hxVec3(-300, 0, 1), 0.0f},
        {"passing beside it", hxVec3(-400, 150, 1), 150.0f},
    };
    for (const auto& c : cases) {
        const hxAASReachability r = Reach(c.to, roomA, roomA, 3);
        // With no parent the step starts at (-400, 0, 1): reaching x = -200 is 200 long and
        // crosses the obstacle, giving 328. A cost of 0 means blocked, not free.
        EXPECT_NEAR(search.SegmentCost(&r, 0, nullptr), c.cost, 1e-3f) << c.name;
    }
    // From a parent: its crossing's travel time and its cost are added.
    const hxAASReachability parentReach = Reach(hxVec3(-400, 0, 1), roomA, roomA, 4, TFL_WALK, 7);
    wzRouteNode parent;
    parent.reach = &parentReach;
    parent.cost = 30.0f;
    const hxAASReachability r = Reach(hxVec3(-200, 0, 1), roomA, roomA, 3);
    // The parent's point is the same as the path start, so the length stays 200 and the sum is 200
    // + 7 + 30 + 128 = 365.
    EXPECT_NEAR(search.SegmentCost(&r, 0, &parent), 200.0f + 7.0f + 30.0f + 128.0f, 1e-3f);
    // With neither corner of the crossed (west) edge walkable around, the step is blocked.
    record->navSet[0].cornerArea[0] = nullptr;
    record->navSet[0].cornerArea[1] = nullptr;
    EXPECT_EQ(search.SegmentCost(&r, 0, nullptr), 0.0f);
    // One open corner is enough to get around. Corner 0 stays closed for the rest of the test,
    // which is why the hit below reports its start corner as not open.
    record->navSet[0].cornerArea[1] = &aas->GetFile()->AreaAt(roomA);
    EXPECT_GT(search.SegmentCost(&r, 0, nullptr), 0.0f);
    // A corner inside another obstacle is closed, unless that obstacle is the searcher's own.
    hxAI* bystander = AI(hxVec3(-450, 180, 1));
    Batch({bystander, searcher});
    gameLocal.gameTime += 1000;
    // The bystander stands well away from the crossed edge; the link alone closes the corner, so
    // this checks the use of cornerInside and not how it is computed.
    record->navSet[0].cornerInside[1] = Record(bystander);
    EXPECT_EQ(search.SegmentCost(&r, 0, nullptr), 0.0f);
    record->navSet[0].cornerInside[1] = Record(searcher);
    EXPECT_GT(search.SegmentCost(&r, 0, nullptr), 0.0f);
    // A maximum distance of 0 sets no limit. The call returns only whether something was hit; the
    // details are left in the tracker's hit, which the checks below read.
    EXPECT_TRUE(obstacleTracker.FindObstacleOnSegment(0.0f, &aas->GetFile()->AreaAt(roomA), hxVec3(-400, 0, 1),
                                                      hxVec3(-200, 0, 1), 0, searcher, nullptr, nullptr));
    EXPECT_EQ(obstacleTracker.hit.obstacle, record);
    EXPECT_FALSE(obstacleTracker.hit.startCornerOpen);
    EXPECT_TRUE(obstacleTracker.hit.endCornerOpen);
    EXPECT_EQ(obstacleTracker.hit.edgeStart, 0);
    EXPECT_EQ(obstacleTracker.hit.edgeEnd, 1);
    // The searcher's own obstacle never blocks it.
    search.ignoreA = obstacle;
    // Just the length is left: an ignored obstacle adds no penalty, and the state of its corners
    // no longer matters.
    EXPECT_NEAR(search.SegmentCost(&r, 0, nullptr), 200.0f, 1e-3f);
}

TEST_F(AIRouteSearchTest, TheHitIsTheNearestAndAMaximumDistanceKeepsFarOnesOut) {
    Standing(hxVec3(-300, 0, 1));
    hxAI* farther = AI(hxVec3(-150, 0, 1));
    Batch({farther});
    gameLocal.gameTime += 1000;
    const hxAASArea* area = &aas->GetFile()->AreaAt(roomA);
    wzObstacleTracker& tracker = obstacleTracker;
    ASSERT_TRUE(tracker.FindObstacleOnSegment(0.0f, area, hxVec3(-400, 0, 1), hxVec3(-90, 0, 1), 0, searcher, nullptr, nullptr));
    // The west edge of the first, measured from 12 units behind the start.
    const float westEdge = tracker.hit.point.x;
    // Tells the two obstacles apart: a hit on the farther one, centred at x = -150, could not lie
    // west of -300.
    EXPECT_LT(westEdge, -300.0f);
    // The start is x = -400, and 12 units behind it is -412, so the reported distance is 12 more
    // than the way from the start itself.
    EXPECT_NEAR(tracker.hit.distance, westEdge - (-412.0f), 1e-3f);
    EXPECT_FALSE(tracker.FindObstacleOnSegment(20.0f, area, hxVec3(-400, 0, 1), hxVec3(-90, 0, 1), 0, searcher, nullptr,
                                               nullptr));
    // A miss clears the obstacle left by the successful call before it, so a stale hit cannot be
    // read.
    EXPECT_EQ(tracker.hit.obstacle, nullptr);
}

TEST_F(AIRouteSearchTest, AMovingActorNumberedAboveTheSearcherGivesWay) {
    hxAI* low = searcher;
    hxAI* high = AI(hxVec3(-450, 180, 1));
    ASSERT_LT(low->entityNumber, high->entityNumber);
    // The step runs along y = 100 while the mover is placed at y = 0. What brings it into the way
    // is its motion towards larger y, not the place where it stands.
    const hxAASReachability r = Reach(hxVec3(-200, 100, 1), roomA, roomA, 3);
    const struct {
        const char* name;
        hxAI* mover;
        hxAI* self;
        float cost;
    } cases[] = {
        {"the mover numbered higher does not block", high, low, 200.0f},
        {"the mover numbered lower blocks: moving corners are open", low, high, 200.0f + 128.0f},
    };
    for (const auto& c : cases) {
        // The two actors swap roles between the cases, so the record of the previous mover must go
        // before they are placed anew.
        obstacleTracker.Reset();
        c.self->physics->PlaceOrigin(hxVec3(-450, -180, 1));
        c.mover->physics->PlaceOrigin(hxVec3(-300, 0, 1));
        c.mover->physics->AssignLinearVelocity(hxVec3(0, 100, 0), 0);
        c.mover->move.fl.done = false;
        c.mover->move.seekPos.pos = hxVec3(-300, 1000, 1);
        // Velocity, unfinished move and seek position are all set before the actor is tracked.
        Batch({c.mover});
        Begin(hxVec3(-400, 100, 1), roomA, hxVec3(400, 0, 49), roomB);
        // Has to follow Begin, which sets ignoreA back to the searcher; in the second case the
        // route is for the other actor.
        search.ignoreA = c.self;
        EXPECT_NEAR(search.SegmentCost(&r, 0, nullptr), c.cost, 1e-3f) << c.name;
        // The mover of this case is the searching actor of the next, so it is brought to rest
        // again.
        c.mover->physics->AssignLinearVelocity(hxVec3(0, 0, 0), 0);
        c.mover->move.fl.done = true;
    }
}

TEST_F(AIRouteSearchTest, NodesNotBetterThanTheLastOpenOneWaitInTheOverflowOfSixty) {
    // Points farther off the line from start to goal total more: after the first two (the first
    // far off), every new node totals more than the last open one.
    Begin(hxVec3(-500, 0, 1), roomA, hxVec3(500, 0, 1), roomB);
    std::vector<hxAASReachability> reaches;
    reaches.reserve(70);
    // By way of (0, 5000) the route from start to goal is about 10050 long, against about 1001 by
    // way of (0, 20) and 1003 by way of (0, 40).
    reaches.push_back(Reach(hxVec3(0, 5000, 1), roomA, roomA, 1));
    for (int i = 1; i < 70; i++) reaches.push_back(Reach(hxVec3(0, 20.0f * i, 1), roomA, roomA, i + 1));
    search.AddNode(&reaches[0], 0, nullptr);
    search.AddNode(&reaches[1], 0, nullptr);
    ASSERT_EQ(search.openCount, 2);
    EXPECT_EQ(search.open[1]->reach, &reaches[1]);
    // The open list runs from the largest total to the smallest, so the last entry is the best one
    // and the one a new node is compared with.
    EXPECT_LT(search.open[1]->Total(), search.open[0]->Total());
    // Indices 2 to 61 make exactly sixty nodes, which fills the overflow without exceeding it.
    for (int i = 2; i < 62; i++) search.AddNode(&reaches[static_cast<size_t>(i)], 0, nullptr);
    EXPECT_EQ(search.openCount, 2);
    EXPECT_EQ(search.overflowCount, wzObstacleRouteSearch::MAX_OVERFLOW);
    ASSERT_NE(search.overflowBest, nullptr);
    // The best waiting node is the one with the smallest total, here the first to overflow, at y =
    // 40.
    EXPECT_EQ(search.overflowBest->reach, &reaches[2]);
    // Once sixty wait, further ones stay out of both lists, though they are nodes.
    search.AddNode(&reaches[62], 0, nullptr);
    EXPECT_EQ(search.overflowCount, wzObstacleRouteSearch::MAX_OVERFLOW);
    EXPECT_EQ(search.openCount, 2);
    // 2 open, 60 waiting and 1 in neither list.
    EXPECT_EQ(search.numNodes, 63);
    // The same crossing again at no lower cost changes nothing.
    search.AddNode(&reaches[62], 0, nullptr);
    EXPECT_EQ(search.numNodes, 63);
}

TEST_F(AIRouteSearchTest, ANodeReachedCheaperTakesTheNewWayWhileOpenAndOnlyReopensWhenClosed) {
    const hxAASReachability far = Reach(hxVec3(-400, 200, 1), roomA, roomA, 9, TFL_WALK, 50);
    wzRouteNode parent;
    parent.reach = &far;
    parent.cost = 500.0f;
    const hxAASReachability r = Reach(hxVec3(-300, 0, 1), roomA, roomA, 5);
    search.AddNode(&r, 0, &parent);
    ASSERT_EQ(search.numNodes, 1);
    wzRouteNode& node = search.nodes[0];
    // By way of the parent the cost is about 223.6 for the distance, 50 travel time and 500 of the
    // parent's own cost, roughly 773.6. Straight from the start it is 100.
    const float first = node.cost;
    // Cleared so that the check below proves the second AddNode set it: a lower cost changes the
    // total of a node already in the list, and the order may no longer hold.
    search.resortOpen = false;
    search.AddNode(&r, 0, nullptr);
    EXPECT_EQ(search.numNodes, 1);
    EXPECT_EQ(node.parent, nullptr);
    EXPECT_NEAR(node.cost, 100.0f, 1e-3f);
    EXPECT_LT(node.cost, first);
    EXPECT_TRUE(search.resortOpen);

    // Closed and reached cheaper again: back into a list with its cost and parent as they were.
    node.closed = true;
    // Set far above the 100 that the direct way costs, so the node is again reached cheaper, and
    // any overwriting of cost or parent would show.
    node.cost = 1000.0f;
    node.parent = &parent;
    search.openCount = 0;
    search.resortOpen = false;
    search.AddNode(&r, 0, nullptr);
    EXPECT_FALSE(node.closed);
    EXPECT_EQ(node.cost, 1000.0f);
    EXPECT_EQ(node.parent, &parent);
    EXPECT_EQ(search.openCount, 1);
    EXPECT_EQ(search.open[0], &node);
    EXPECT_FALSE(search.resortOpen);
}

TEST_F(AIRouteSearchTest, ExpansionSkipsWhatTheMoveCannotUseAndAddsVerticesNearTheEnds) {
    // Away from both ends: only the crossing's own node.
    Begin(hxVec3(-450, 0, 1), roomA, hxVec3(450, 0, 49), aas->AreaAtPoint(hxVec3(450, 0, 49)));
    const hxVec3 away(150, 200, 1);
    const hxAASReachability disabled = Reach(away, door, roomB, 11, TFL_WALK | TFL_DISABLED);
    const hxAASReachability jump = Reach(away, door, roomB, 12, TFL_JUMP);
    const hxAASReachability back = Reach(away, roomB, door, 13);
    const hxAASReachability plain = Reach(away, door, roomB, 14);
    const hxAASReachability parentReach = Reach(hxVec3(0, 0, 1), door, door, 15);
    wzRouteNode parent;
    parent.reach = &parentReach;
    const hxAASReachability stepBack = Reach(away, roomB, door, 16);
    search.ExpandReach(&disabled, nullptr);
    search.ExpandReach(&jump, nullptr);
    // Refused because it leads into door, the area the parent's crossing belongs to. The same
    // direction without a parent is accepted below, so it is the parent that rules it out.
    search.ExpandReach(&stepBack, &parent);
    EXPECT_EQ(search.numNodes, 0);
    search.ExpandReach(&back, nullptr);
    search.ExpandReach(&plain, nullptr);
    // Begin clears the nodes, so the count below starts from zero again and does not include these
    // two.
    EXPECT_EQ(search.numNodes, 2);

    // A real crossing out of the start area adds its edge's vertices when the edge is 80 or longer.
    Begin(hxVec3(-300, 0, 1), roomA, hxVec3(450, 0, 49), aas->AreaAtPoint(hxVec3(450, 0, 49)));
    const hxAASReachability* out = nullptr;
    for (const hxAASReachability* q = aas->GetFile()->AreaAt(roomA).reach; q != nullptr; q = q->next) {
        if (q->toAreaNum == door && (q->travelType & TFL_WALK) != 0) out = q;
    }
    ASSERT_NE(out, nullptr);
    hxVec3 a;
    hxVec3 b;
    aas->EdgeEndpoints(out->edgeNum, a, b);
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    search.ExpandReach(out, nullptr);
    // Compares squared lengths: 80 * 80 = 6400, so an edge of exactly 80 already counts as long.
    // The three nodes are the crossing's own and one for each vertex.
    EXPECT_EQ(search.numNodes, dx * dx + dy * dy < 6400.0f ? 1 : 3);
}

// The comparison is the second total minus the first, cut to a whole number: 30 - 10 gives 20, so
// the larger goes first, while 10.9 - 10 gives 0 either way round.
TEST(RouteNodeOrder, TotalsSortLargestFirstAndTieWithinOne) {
    wzRouteNode n[4];
    const float totals[] = {10.0f, 10.9f, 30.0f, 5.0f};
    for (int i = 0; i < 4; i++) n[i].estimate = totals[i];
    const struct {
        int a, b, expected;
    } cases[] = {{0, 1, 0}, {1, 0, 0}, {0, 2, 20}, {2, 0, -20}, {3, 0, 5}};
    for (const auto& c : cases) {
        const wzRouteNode* pa = &n[c.a];
        const wzRouteNode* pb = &n[c.b];
        EXPECT_EQ(wzRouteNode::CompareTotal(&pa, &pb), c.expected) << c.a << " " << c.b;
    }
    wzObstacleRouteSearch& search = obstacleRouteSearch;
    search.openCount = 4;
    for (int i = 0; i < 4; i++) search.open[i] = &n[i];
    search.resortOpen = true;
    search.SortOpen();
    EXPECT_EQ(search.open[0], &n[2]);
    // Only the first and last places are checked, as 10 and 10.9 tie and may stand in either order
    // between them.
    EXPECT_EQ(search.open[3], &n[3]);
    EXPECT_FALSE(search.resortOpen);
    // The list points at nodes local to this test, and no fixture clears the global search here,
    // so it is emptied by hand.
    search.openCount = 0;
}

// Only the distance is clamped; the parameter is returned as it falls. For (13, 4) the nearest
// point is the end (10, 0), giving a distance of 5, yet t is 1.3 and tells the caller the point
// lies past the end.
TEST(PointSegmentDistance, ClampsToTheEndsAndGivesTheParameter) {
    const struct {
        hxVec3 p;
        float distance, t;
    } cases[] = {
        {hxVec3(5, 3, 0), 3.0f, 0.5f},
        {hxVec3(-4, 3, 0), 5.0f, -0.4f},
        {hxVec3(13, 4, 0), 5.0f, 1.3f},
        {hxVec3(10, 0, 0), 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a call that left it unset would fail.
        float t = 9.0f;
        EXPECT_NEAR(PointSegmentDistance(c.p, hxVec3(0, 0, 0), hxVec3(10, 0, 0), t), c.distance, 1e-4f);
        EXPECT_NEAR(t, c.t, 1e-4f);
    }
}

TEST_F(AIRouteSearchTest, AChainOfSixtyNodesStoresTheGoalAndTheFortySevenNearestIt) {
    std::vector<hxAASReachability> reaches;
    reaches.reserve(60);
    // Jump crossings keep their own start as the corner, whereas walk corners may be shifted, so
    // the positions can be compared exactly.
    for (int i = 0; i < 60; i++) reaches.push_back(Reach(hxVec3(-500.0f + 10.0f * i, 0, 1), roomA, roomA, i + 1, TFL_JUMP));
    for (int i = 0; i < 60; i++) {
        wzRouteNode& node = search.nodes[i];
        node.reach = &reaches[static_cast<size_t>(i)];
        node.vertexNum = 0;
        node.parent = i > 0 ? &search.nodes[i - 1] : nullptr;
    }
    search.numNodes = 60;
    EXPECT_TRUE(search.StorePath(&search.nodes[59]));
    const hxAIMoveState& move = searcher->move;
    ASSERT_EQ(move.numCorners, hxAIMoveState::MAX_CORNERS);
    EXPECT_EQ(move.corners[0].reach, nullptr);
    EXPECT_EQ(move.corners[0].pos, move.pathGoalPos);
    for (int i = 1; i < 48; i++) {
        // Corners run backwards from the goal: corner 1 is node 59 and corner 47 is node 13. Nodes
        // 0 to 12, those nearest the start, are dropped.
        EXPECT_EQ(move.corners[i].reach, &reaches[static_cast<size_t>(60 - i)]) << i;
        EXPECT_EQ(move.corners[i].pos, reaches[static_cast<size_t>(60 - i)].start) << i;
    }
    // No node: the goal alone.
    EXPECT_TRUE(search.StorePath(nullptr));
    EXPECT_EQ(move.numCorners, 1);
}

TEST_F(AIRouteSearchTest, AWalkCornerMovesOntoTheStraightLineOrOffTheEdgeEndUnlessAnObstacleCoversIt) {
    const hxAASReachability* out = nullptr;
    for (const hxAASReachability* q = aas->GetFile()->AreaAt(roomA).reach; q != nullptr; q = q->next) {
        if (q->toAreaNum == door && q->travelType == static_cast<uint32_t>(TFL_WALK)) out = q;
    }
    ASSERT_NE(out, nullptr);
    hxVec3 a;
    hxVec3 b;
    aas->EdgeEndpoints(out->edgeNum, a, b);
    const hxVec3 middle = (a + b) * 0.5f;
    wzRouteNode& node = search.nodes[0];
    node.reach = out;
    node.vertexNum = 0;
    node.parent = nullptr;
    search.numNodes = 1;
    // Zero when the three points lie on one line in the plane. The value grows with the length of
    // p to q, so 0.5 over a line of about 400 allows the corner to stray only about 0.001 units.
    const auto cross = [](const hxVec3& p, const hxVec3& q, const hxVec3& r) {
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };

    // The straight line from start to goal crosses the edge: the corner lies on both.
    const hxVec3 start = middle + hxVec3(-200, 10, 0);
    const hxVec3 goal = middle + hxVec3(200, -10, 0);
    Begin(start, roomA, goal, door);
    // The node was filled in before Begin, so its crossing and parent have to survive the Clear in
    // there. The line passes through the middle of the edge by construction, which is where the
    // corner should land.
    search.StorePath(&node);
    ASSERT_EQ(searcher->move.numCorners, 2);
    const hxVec3 corner = searcher->move.corners[1].pos;
    EXPECT_NEAR(cross(start, goal, corner), 0.0f, 0.5f);
    EXPECT_NEAR(cross(a, b, corner), 0.0f, 0.5f);

    // The line passes beyond the edge's end: the corner is that end moved 5 further from the line.
    const hxVec3 wide = b + (b - a) * 0.5f;
    // The line runs half an edge length past b, which makes b and not a the nearer end, and the
    // one the corner is taken from.
    Begin(wide + hxVec3(-200, 0, 0), roomA, wide + hxVec3(200, 0, 0), door);
    search.StorePath(&node);
    const hxVec3 end = searcher->move.corners[1].pos;
    float t = 0.0f;
    const float fromLine = PointSegmentDistance(end, searcher->move.pathStartPos, searcher->move.pathGoalPos, t);
    const float endFromLine = PointSegmentDistance(b, searcher->move.pathStartPos, searcher->move.pathGoalPos, t);
    EXPECT_NEAR(fromLine, endFromLine + 5.0f, 0.05f);

    // An obstacle in the crossing's target area over the candidate keeps the node's point.
    Standing(middle + hxVec3(0, 10, 0));
    Begin(start, roomA, goal, door);
    search.StorePath(&node);
    // Start and goal are those of the first case, so the candidate is again the middle of the
    // edge, now 10 units from the obstacle's centre and covered by it.
    EXPECT_EQ(searcher->move.corners[1].pos, out->start);
}

}  // namespace
