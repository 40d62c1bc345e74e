// Obstacle avoidance in the floor plane: the point queries, growing an outline by the mover's box,
// the path tree and its pool, and routes on random layouts against a visibility-graph oracle.
#include "baselib/math/Math.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AI_pathing.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

// Made-up addresses that only tell two owners apart: the tests compare these pointers and no
// entity lives there, so nothing reached from here may dereference an obstacle's owner.
hxEntity* const OWNER_A = reinterpret_cast<hxEntity*>(uintptr_t{0x1000});
hxEntity* const OWNER_B = reinterpret_cast<hxEntity*>(uintptr_t{0x2000});

// An axial box, clockwise (inside to the right of each edge).
wzObstacle Box(float x0, float y0, float x1, float y1, hxEntity* owner = OWNER_A) {
    wzObstacle o;
    o.outline.numPoints = 4;
    // The corner order fixes the edge numbers that the tests expect: edge 0 is the side x = x0,
    // edge 1 is y = y1, edge 2 is x = x1 and edge 3 is y = y0.
    o.outline.p[0] = hxVec2(x0, y0);
    o.outline.p[1] = hxVec2(x0, y1);
    o.outline.p[2] = hxVec2(x1, y1);
    o.outline.p[3] = hxVec2(x1, y0);
    // The extent comes from the points, so it is set after them; ApartBoxes reads it.
    o.SetExtent();
    o.owner = owner;
    return o;
}

// Up to `want` random boxes kept at least 4 units apart, from at most `tries` draws.
std::vector<wzObstacle> ApartBoxes(std::mt19937& rng, std::uniform_real_distribution<float>& coord,
                                   std::uniform_real_distribution<float>& size, int want, int tries) {
    std::vector<wzObstacle> list;
    // The list may come back shorter than `want` when the tries run out. A rejected box has used
    // up its random numbers as well, so changing the spacing rule changes every later layout of
    // the same seed.
    for (int t = 0; t < tries && int(list.size()) < want; t++) {
        const float x = coord(rng);
        const float y = coord(rng);
        const wzObstacle box = Box(x, y, x + size(rng), y + size(rng));
        bool apart = true;
        for (const wzObstacle& other : list) {
            // Two boxes are too close only when the gap is 4 or less on both axes. A box ending at
            // x = 20 and one starting at x = 24 fail on x (20 + 4 >= 24), but a gap over 4 on y
            // still keeps them apart.
            if (box.extent[1].x + 4 >= other.extent[0].x && other.extent[1].x + 4 >= box.extent[0].x &&
                box.extent[1].y + 4 >= other.extent[0].y && other.extent[1].y + 4 >= box.extent[0].y) {
                apart = false;
            }
        }
        if (apart) list.push_back(box);
    }
    return list;
}

// The product of two vectors is their dot product, so this is the Euclidean length.
float Len(const hxVec2& v) { return std::sqrt(v * v); }

// The tolerance holds for each axis by itself, not for the distance between the points.
bool Near(const hxVec2& a, const hxVec2& b, float tolerance = 1e-3f) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

TEST(ObstacleQueries, PointsArePushedOutAsTheCasesSay) {
    const wzObstacle single[] = {Box(0, 0, 20, 20)};
    const wzObstacle overlapping[] = {Box(0, 0, 20, 20, OWNER_A), Box(15, 0, 40, 20, OWNER_B)};
    // A wall: its first edge (points 0 to 1) is the wall line x = 0, the obstacle lies behind it.
    const wzObstacle wall[] = {Box(0, 0, 30, 100, nullptr)};
    // A point is pushed 0.5 beyond the edge it leaves by. (12, 18) is 2 from the edge y = 20 and 8
    // from x = 20, so edge 1 wins and y becomes 20.5. The wall, marked by its null owner, ignores
    // that rule: (25, 50) is only 5 from x = 30, yet it leaves through edge 0 to x = -0.5.
    const struct {
        const char* name;
        const wzObstacle* obstacles;
        int count;
        hxVec2 point;
        hxVec2 expected;   // checked when set (x not NaN)
        int obstacle;
        int edge;
    } cases[] = {
        {"free point stays", single, 1, hxVec2(-5, 5), hxVec2(-5, 5), -1, -1},
        {"edge point counts as inside", single, 1, hxVec2(0, 8), hxVec2(-0.5f, 8), 0, 0},
        {"the bounds test comes before the winding's 0.1", single, 1, hxVec2(20.05f, 8), hxVec2(20.05f, 8), -1, -1},
        {"nearest edge wins", single, 1, hxVec2(12, 18), hxVec2(12, 20.5f), 0, 1},
        {"wall pushes across its line only", wall, 1, hxVec2(25, 50), hxVec2(-0.5f, 50), 0, 0},
        {"empty list", single, 0, hxVec2(5, 5), hxVec2(5, 5), -1, -1},
    };
    for (const auto& c : cases) {
        hxVec2 p = c.point;
        // No case expects 7, so a match proves that the call wrote both outputs, including the -1
        // for a point that was free from the start.
        int obstacle = 7;
        int edge = 7;
        GetPointOutsideObstacles(c.obstacles, c.count, p, &obstacle, &edge);
        EXPECT_TRUE(Near(p, c.expected)) << c.name << ": " << p.x << " " << p.y;
        EXPECT_EQ(obstacle, c.obstacle) << c.name;
        EXPECT_EQ(edge, c.edge) << c.name;
    }
    // Overlapping boxes: the pop-out across x = 20 lands in the second box, so the cluster search
    // gives the nearest free crossing of the grown outlines.
    hxVec2 p(17, 10);
    int obstacle = -1;
    GetPointOutsideObstacles(overlapping, 2, p, &obstacle, nullptr);
    EXPECT_EQ(ObstacleAtPoint(overlapping, 2, p, false), -1);
    EXPECT_GE(obstacle, 0);
    // The edges y = 0 and y = 20 are both 10 away from the start; with the push of 0.5 a way out
    // costs about 10.5, so 11 rules out a longer detour.
    EXPECT_LT(Len(p - hxVec2(17, 10)), 11.0f) << p.x << " " << p.y;
    // Null outputs are allowed.
    hxVec2 q(5, 5);
    GetPointOutsideObstacles(single, 1, q, nullptr, nullptr);
    EXPECT_EQ(ObstacleAtPoint(single, 1, q, false), -1);
}

// The warning goes out through the game, so this case runs in one.
class ObstacleWarningTest : public EntityFixture {};

TEST_F(ObstacleWarningTest, APointWithNoFreeSpotInItsClusterStaysAndWarns) {
    // The pop-out lands in a box 0.3 beyond the first, whose bounds do not touch it: the cluster
    // holds the first box alone and offers no crossing.
    const wzObstacle list[] = {Box(0, 0, 20, 20, OWNER_A), Box(20.3f, 0, 40, 20, OWNER_B)};
    TestCommon().warnings.clear();
    // (19, 10) is 1 from the edge x = 20, and the push of 0.5 takes it to x = 20.5, past the
    // second box's side at 20.3.
    hxVec2 p(19, 10);
    int obstacle = 5;
    int edge = 5;
    GetPointOutsideObstacles(list, 2, p, &obstacle, &edge);
    // Compared exactly: on failure the point must be the one passed in, not the last one tried,
    // and both outputs go from 5 to -1.
    EXPECT_EQ(p, hxVec2(19, 10));
    EXPECT_EQ(obstacle, -1);
    EXPECT_EQ(edge, -1);
    const std::string text = "GetPointOutsideObstacles: no valid point found";
    // The text may arrive in the printed log or in the list of warnings, and either one counts.
    bool warned = TestCommon().printed.find(text) != std::string::npos;
    for (const std::string& w : TestCommon().warnings) warned = warned || w.find(text) != std::string::npos;
    EXPECT_TRUE(warned);
}

// The boxes are identical, so only the predicted flag and the list order decide the answer. The
// first match wins, a list holding only a predicted copy gives -1 when copies are skipped, and a
// negative count acts as an empty list.
TEST(ObstacleQueries, ObstacleAtPointSkipsPredictedCopiesOnRequest) {
    wzObstacle list[] = {Box(0, 0, 10, 10), Box(0, 0, 10, 10)};
    list[0].predicted = true;
    EXPECT_EQ(ObstacleAtPoint(list, 2, hxVec2(5, 5), false), 0);
    EXPECT_EQ(ObstacleAtPoint(list, 2, hxVec2(5, 5), true), 1);
    EXPECT_EQ(ObstacleAtPoint(list, 1, hxVec2(5, 5), true), -1);
    EXPECT_EQ(ObstacleAtPoint(list, -3, hxVec2(5, 5), false), -1);
}

TEST(ObstacleQueries, BlockingMovesFollowTheTolerances) {
    const wzObstacle list[] = {Box(0, 0, 20, 20, OWNER_A), Box(40, 0, 60, 20, OWNER_B)};
    // The scale is the fraction of the move at which the edge is met. From x = -10 with a move of
    // 100, the side at 0 gives 0.1 and the side at 40 gives 0.5. A start at x = 0.005 has the side
    // 0.005 behind it, hence -0.00005, and still counts as blocked because the move goes on
    // through the box.
    const struct {
        const char* name;
        hxVec2 start, delta;
        int skip;
        bool blocked;
        int obstacle;
        float scale;
    } cases[] = {
        {"clear move", hxVec2(-10, 30), hxVec2(100, 0), -1, false, -1, 0},
        {"hits the first box", hxVec2(-10, 10), hxVec2(100, 0), -1, true, 0, 0.1f},
        {"skip passes to the second", hxVec2(-10, 10), hxVec2(100, 0), 0, true, 1, 0.5f},
        {"starts on the edge it leaves", hxVec2(20, 10), hxVec2(10, 0), -1, false, -1, 0},
        {"starts just inside and crosses", hxVec2(0.005f, 10), hxVec2(100, 0), -1, true, 0, -0.00005f},
        {"stops short of the box", hxVec2(-10, 10), hxVec2(5, 0), -1, false, -1, 0},
    };
    for (const auto& c : cases) {
        float scale = 0.0f;
        int obstacle = -1;
        int edge = -1;
        EXPECT_EQ(FindBlockingObstacle(list, 2, c.skip, c.start, c.delta, scale, obstacle, edge), c.blocked) << c.name;
        // The outputs are checked for blocked moves alone; this test sets no rule for what they
        // hold after a clear one.
        if (c.blocked) {
            EXPECT_EQ(obstacle, c.obstacle) << c.name;
            EXPECT_NEAR(scale, c.scale, 1e-3f) << c.name;
            EXPECT_GE(edge, 0) << c.name;
        }
    }
}

TEST(ObstacleQueries, GrowingByTheMoverBoxGivesTheMinkowskiSum) {
    wzObstacle o = Box(0, 0, 20, 10);
    const hxVec2 box[2] = {hxVec2(-5, -3), hxVec2(5, 3)};
    // Once the outline has grown by the mover's half sizes, the mover can be treated as a point.
    // The box 0..20 by 0..10 grows by 5 and 3 to -5..25 by -3..13.
    GrowOutlineByAxialBox(o.outline, box);
    // Growing changes the outline in place, so the extent has to be set again before it is read.
    o.SetExtent();
    EXPECT_EQ(o.outline.GetNumPoints(), 4);
    EXPECT_TRUE(Near(o.extent[0], hxVec2(-5, -3)));
    EXPECT_TRUE(Near(o.extent[1], hxVec2(25, 13)));
    EXPECT_TRUE(o.outline.PointInside(hxVec2(10, 5), 0.0f));   // clockwise, as the point test needs
    // A triangle grows by the box corners into a hexagon of the same orientation.
    wzObstacle t;
    t.outline.numPoints = 3;
    t.outline.p[0] = hxVec2(0, 0);
    t.outline.p[1] = hxVec2(10, 20);
    t.outline.p[2] = hxVec2(20, 0);
    GrowOutlineByAxialBox(t.outline, box);
    // The triangle has three edge directions and the box four; the bottom one is shared, which
    // leaves six edges.
    EXPECT_EQ(t.outline.GetNumPoints(), 6);
    // A negative area means clockwise, the order in which PointInside takes the right of each edge
    // as the inside.
    EXPECT_LT(t.outline.GetArea(), 0.0f);
    // The apex at y = 20 moves up by the box's 3 to y = 23, so 21 is inside and 24 is outside.
    EXPECT_TRUE(t.outline.PointInside(hxVec2(10, 21), 0.0f));
    EXPECT_FALSE(t.outline.PointInside(hxVec2(10, 24), 0.0f));
}

TEST(ObstacleQueries, ANearlyAxialOutlineGrowsWithoutBevelsWhicheverWayItRuns) {
    // A square turned 3 degrees: no normal component crosses an axis by more than 0.1, so each
    // edge is only pushed out and the corners stay four (the exact sum would have eight).
    const float c = std::cos(3.0f * hxMath::PI / 180.0f);
    const float sn = std::sin(3.0f * hxMath::PI / 180.0f);
    const hxVec2 box[2] = {hxVec2(-5, -5), hxVec2(5, 5)};
    // The same square is fed in both orders; the grown outline must come out clockwise either way,
    // as the negative area and the point tests below show.
    for (const bool clockwise : {true, false}) {
        hxWinding2D w;
        w.numPoints = 4;
        const hxVec2 corners[4] = {hxVec2(-10, -10), hxVec2(-10, 10), hxVec2(10, 10), hxVec2(10, -10)};
        for (int i = 0; i < 4; i++) {
            const hxVec2 q = corners[clockwise ? i : 3 - i];
            w.p[i] = hxVec2(q.x * c - q.y * sn, q.x * sn + q.y * c);
        }
        GrowOutlineByAxialBox(w, box);
        EXPECT_EQ(w.GetNumPoints(), 4) << clockwise;
        EXPECT_LT(w.GetArea(), 0.0f) << clockwise;
        // Each edge moved out by the box's support along its normal: 5 (c + sn) from 10.
        const float reach = 10.0f + 5.0f * (c + sn);
        // Each corner of the grown square lies on its diagonal. With c + sn about 1.051 the reach
        // is about 15.25, which puts the corners about 21.57 from the centre.
        for (int i = 0; i < 4; i++) EXPECT_NEAR(std::sqrt(w.p[i] * w.p[i]), reach * std::sqrt(2.0f), 1e-3f) << clockwise << i;
        EXPECT_TRUE(w.PointInside(hxVec2(0, 0), 0.0f)) << clockwise;
        // The grown side crosses the x axis at reach / c, about 15.28, so 14.5 and 16.5 lie on
        // either side of it.
        EXPECT_TRUE(w.PointInside(hxVec2(14.5f, 0), 0.0f)) << clockwise;
        EXPECT_FALSE(w.PointInside(hxVec2(16.5f, 0), 0.0f)) << clockwise;
    }
}

// ---- Path tree ------------------------------------------------------------------------------

class PathTreeTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Each test has to release its tree before it ends. The count is checked before the pool
        // is freed, so a forgotten node shows up in the test that left it.
        EXPECT_EQ(wzObstaclePathTree::NumLiveNodes(), 0);
        // The pool keeps its blocks until game shutdown frees them; no game runs here.
        AI_FreeObstacleAvoidanceNodes();
    }
    // Far wider than any start, goal or box used with it, so the bounds do not shape the routes in
    // these tests.
    const hxBounds bounds{hxVec3(-1000, -1000, -1000), hxVec3(1000, 1000, 1000)};
};

TEST_F(PathTreeTest, AClearLineGivesOneChildAtTheGoal) {
    wzObstacleRoute route;
    wzObstaclePathNode* root = wzObstaclePathTree::GrowPathTree(nullptr, 0, bounds, hxVec2(0, 0), hxVec2(100, 0), route);
    ASSERT_NE(root->children[0], nullptr);
    EXPECT_EQ(root->children[1], nullptr);
    EXPECT_TRUE(Near(root->children[0]->start, hxVec2(100, 0)));
    // The root and the goal node.
    EXPECT_EQ(wzObstaclePathTree::NumLiveNodes(), 2);
    EXPECT_EQ(route.firstBlocker, nullptr);
    wzObstaclePathTree::ReleasePathTree(root);
}

TEST_F(PathTreeTest, ABoxSplitsTheSearchBothWaysAround) {
    const wzObstacle list[] = {Box(40, -20, 60, 20)};
    wzObstacleRoute route;
    wzObstaclePathNode* root = wzObstaclePathTree::GrowPathTree(list, 1, bounds, hxVec2(0, 0), hxVec2(100, 0), route);
    ASSERT_NE(root->children[0], nullptr);
    ASSERT_NE(root->children[1], nullptr);
    // The straight line meets the side x = 40 at (40, 0). Both children start at that point and
    // differ only in the way they turn round the box.
    for (const wzObstaclePathNode* child : root->children) {
        EXPECT_TRUE(Near(child->start, hxVec2(40, 0)));
        EXPECT_EQ(child->obstacleIndex, 0);
    }
    EXPECT_EQ(route.firstBlocker, OWNER_A);
    // Both branches go round the same box, yet it is listed once.
    ASSERT_EQ(route.blockers.Num(), 1);
    // Trimming comes before choosing, as in the other searches of this file; it also records each
    // branch's nearest distance to the goal.
    wzObstaclePathTree::TrimPathTree(root, hxVec2(100, 0));
    hxVec3 steer;
    const wzObstaclePathNode* best = nullptr;
    // The 5.0 is the height given to the steer point, since the search itself runs in the plane.
    // `best` points into the tree, so it must not be used after the release below.
    EXPECT_TRUE(ChooseBestBranch(root, list, 1, 5.0f, hxVec2(0, 0), steer, &best));
    ASSERT_NE(best, nullptr);
    EXPECT_TRUE(Near(best->start, hxVec2(100, 0)));
    // Both ways are equally long: the first found (side 0) is kept, and the steer point is a
    // corner of the box.
    EXPECT_EQ(steer.z, 5.0f);
    EXPECT_TRUE(Near(hxVec2(steer.x, steer.y), hxVec2(40, 20)) || Near(hxVec2(steer.x, steer.y), hxVec2(40, -20)));
    hxVec2 points[MAX_STRAIGHTENED_POINTS];
    const int num = StraightenBranch(root, best, list, 1, points);
    EXPECT_EQ(num, 4);   // start, two corners, goal
    wzObstaclePathTree::ReleasePathTree(root);
}

TEST_F(PathTreeTest, GrowthStopsPastTheLiveNodeLimit) {
    // A comb of thin walls the search must wind through grows far past the limit.
    std::vector<wzObstacle> list;
    // The walls are 2 thick and 10 apart. Even ones end at y = 150 and odd ones at y = -150 on
    // their nearer side, so the short way round changes sides at each wall.
    for (int i = 0; i < 40; i++) {
        const float x = 20.0f + 10.0f * float(i);
        list.push_back(i % 2 == 0 ? Box(x, -200, x + 2, 150) : Box(x, -150, x + 2, 200));
    }
    wzObstacleRoute route;
    wzObstaclePathNode* root = wzObstaclePathTree::GrowPathTree(list.data(), int(list.size()), bounds, hxVec2(0, 0),
                                                                hxVec2(600, 0), route);
    const int live = wzObstaclePathTree::NumLiveNodes();
    // The limit stops further growth but is not an exact cap: nodes can be added in pairs, so the
    // count may end one or two above it.
    EXPECT_GE(live, MAX_OBSTACLE_PATH_NODES + 1);
    EXPECT_LE(live, MAX_OBSTACLE_PATH_NODES + 2);
    wzObstaclePathTree::ReleasePathTree(root);
}

TEST_F(PathTreeTest, TrimmingCutsBelowTheNodeNearestTheGoal) {
    // One branch whose third node (depth 2) came closest to the goal at (100, 0).
    const hxVec2 starts[] = {hxVec2(0, 0), hxVec2(40, 0), hxVec2(90, 0), hxVec2(80, 30), hxVec2(60, 60)};
    // The squared distances to the goal along the chain are 10000, 3600, 100, 1300 and 5200, so
    // node 2 is nearest and nodes 3 and 4 only lead away from it.
    wzObstaclePathNode* nodes[5];
    for (int i = 0; i < 5; i++) {
        // The nodes must come from the tree's own pool, because trimming hands the cut ones back
        // to it and the live count below depends on that.
        nodes[i] = wzObstaclePathTree::AllocPathNode();
        nodes[i]->start = starts[i];
        nodes[i]->depth = i;
        if (i > 0) {
            // Both links are set, so the chain can be followed down from the root and back up from
            // a leaf.
            nodes[i]->parent = nodes[i - 1];
            nodes[i - 1]->children[0] = nodes[i];
        }
    }
    wzObstaclePathTree::TrimPathTree(nodes[0], hxVec2(100, 0));
    EXPECT_EQ(nodes[2]->children[0], nullptr);
    // Trimming has already released nodes 3 and 4, so the release of the root only has the other
    // three left to free.
    EXPECT_EQ(wzObstaclePathTree::NumLiveNodes(), 3);
    EXPECT_FLOAT_EQ(nodes[2]->goalDistSqr, 100.0f);
    wzObstaclePathTree::ReleasePathTree(nodes[0]);
}

// The segments are 50 and 60 long, 110 together. The last argument is a direction: the first
// segment (30, 40) runs against (-1, 0), which adds 100, while a zero direction adds nothing.
TEST(BranchLength, SumsSegmentsAndChargesABackwardStart) {
    const hxVec2 points[] = {hxVec2(0, 0), hxVec2(30, 40), hxVec2(30, 100)};
    EXPECT_NEAR(BranchLength(points, 3, hxVec2(0, 0)), 110.0f, 0.2f);
    EXPECT_NEAR(BranchLength(points, 3, hxVec2(1, 0)), 110.0f, 0.2f);
    EXPECT_NEAR(BranchLength(points, 3, hxVec2(-1, 0)), 210.0f, 0.2f);
}

// ---- Routes against a visibility-graph oracle -------------------------------------------------

// Whether the segment passes more than 0.1 into an outline: the search treats a corner within 0.1
// of a node as reached, so a branch may shave a corner by that much.
bool InsideBy(const hxWinding2D& w, const hxVec2& point, float margin) {
    for (int i = 0; i < w.GetNumPoints(); i++) {
        const hxVec2& p1 = w[i];
        const hxVec2& p2 = w[(i + 1) % w.GetNumPoints()];
        // For a clockwise outline this normal points outward: the edge (0, 0) to (0, 20) gives
        // (-20, 0). Divided by its length, the product is the signed distance from the edge,
        // negative inside. With a margin of 0.1, x = 0.05 does not count as inside and x = 0.2
        // does.
        const hxVec2 outward(p1.y - p2.y, p2.x - p1.x);
        if ((outward * (point - p1)) / Len(outward) > -margin) return false;
    }
    return true;
}

bool SegmentEntersObstacle(const hxVec2& a, const hxVec2& b, const std::vector<wzObstacle>& list) {
    // The longest start-to-goal line in the layouts, about 583 units, is sampled every 9.1 units,
    // less than the smallest box side of 10. Longer lines or thinner boxes would need more
    // samples.
    const int samples = 64;
    for (const wzObstacle& o : list) {
        for (int i = 1; i < samples; i++) {
            const float t = float(i) / float(samples);
            if (InsideBy(o.outline, a + (b - a) * t, 0.1f)) return true;
        }
    }
    return false;
}

// Used in failure messages: the lower and upper corner of each box, enough to rebuild a failing
// layout by hand.
std::string DescribeObstacles(const std::vector<wzObstacle>& list) {
    std::string text;
    for (const wzObstacle& o : list) {
        text += " [" + std::to_string(o.extent[0].x) + " " + std::to_string(o.extent[0].y) + " " +
                std::to_string(o.extent[1].x) + " " + std::to_string(o.extent[1].y) + "]";
    }
    return text;
}

float ShortestVisiblePath(const hxVec2& start, const hxVec2& goal, const std::vector<wzObstacle>& list) {
    // Dijkstra's search over the start, the goal and all outline corners, since a shortest way
    // round polygons bends only at their corners. Node 0 is the start and node 1 the goal.
    std::vector<hxVec2> nodes = {start, goal};
    for (const wzObstacle& o : list) {
        for (int i = 0; i < o.outline.GetNumPoints(); i++) nodes.push_back(o.outline[i]);
    }
    const size_t n = nodes.size();
    std::vector<float> dist(n, 1e30f);
    std::vector<bool> done(n, false);
    dist[0] = 0.0f;
    for (size_t iter = 0; iter < n; iter++) {
        size_t u = n;
        for (size_t i = 0; i < n; i++) {
            if (!done[i] && (u == n || dist[i] < dist[u])) u = i;
        }
        // Either no node is left or the nearest one was never reached. The goal then keeps 1e30,
        // which the caller reads as no path.
        if (u == n || dist[u] >= 1e30f) break;
        done[u] = true;
        if (u == 1) break;
        for (size_t v = 0; v < n; v++) {
            // Visibility is tested only from settled nodes, which saves most of the sampling. A
            // box's own side is passable because it runs along the outline, while its diagonal
            // goes through the inside and is refused.
            if (done[v] || SegmentEntersObstacle(nodes[u], nodes[v], list)) continue;
            const float d = dist[u] + Len(nodes[v] - nodes[u]);
            if (d < dist[v]) dist[v] = d;
        }
    }
    return dist[1];
}

TEST(RouteAroundObstacles, RandomLayoutsGiveClearRoutesNearTheShortest) {
    std::mt19937 rng(59);
    std::uniform_real_distribution<float> coord(-150.0f, 150.0f);
    std::uniform_real_distribution<float> size(10.0f, 60.0f);
    std::uniform_int_distribution<int> howMany(1, 6);
    const hxBounds bounds(hxVec3(-600, -600, -600), hxVec3(600, 600, 600));
    int compared = 0;
    int worse = 0;
    for (int layout = 0; layout < 1000; layout++) {
        const int want = howMany(rng);
        std::vector<wzObstacle> list = ApartBoxes(rng, coord, size, want, 50);
        // Boxes reach from x = -150 to at most 210, so the start at -250 and the goal at 250 are
        // free in every layout.
        const hxVec2 start(-250.0f, coord(rng));
        const hxVec2 goal(250.0f, coord(rng));
        SCOPED_TRACE(testing::Message() << "layout " << layout);
        wzObstacleRoute route;
        wzObstaclePathNode* root = wzObstaclePathTree::GrowPathTree(list.data(), int(list.size()), bounds, start, goal, route);
        wzObstaclePathTree::TrimPathTree(root, goal);
        hxVec3 steer;
        const wzObstaclePathNode* best = nullptr;
        // A zero direction keeps the charge for a backward start out of the choice, so the
        // branches compete on length alone, as in the oracle.
        const bool found = ChooseBestBranch(root, list.data(), int(list.size()), 0.0f, hxVec2(0, 0), steer, &best);
        const float oracle = ShortestVisiblePath(start, goal, list);
        if (found) {
            hxVec2 points[MAX_STRAIGHTENED_POINTS];
            const int num = StraightenBranch(root, best, list.data(), int(list.size()), points);
            float length = 0.0f;
            for (int i = 0; i + 1 < num; i++) {
                EXPECT_FALSE(SegmentEntersObstacle(points[i], points[i + 1], list))
                    << "segment " << i << " (" << points[i].x << " " << points[i].y << ") to (" << points[i + 1].x << " "
                    << points[i + 1].y << ")" << DescribeObstacles(list);
                length += Len(points[i + 1] - points[i]);
            }
            EXPECT_TRUE(Near(points[num - 1], goal, 0.5f));
            // A route that the search found must exist for the oracle too; otherwise the length
            // limit below would compare against 1e30 and pass for nothing.
            ASSERT_LT(oracle, 1e30f);
            compared++;
            // The search need not find the shortest route: for a shortest path of 500, up to
            // 600.01 is accepted.
            if (length > 1.2f * oracle + 0.01f) worse++;
            EXPECT_LE(length, 1.2f * oracle + 0.01f) << "route " << length << " shortest " << oracle;
        }
        wzObstaclePathTree::ReleasePathTree(root);
        // Stops at the first layout that leaves nodes behind, since they would count against every
        // later one.
        ASSERT_EQ(wzObstaclePathTree::NumLiveNodes(), 0);
    }
    // Guards the checks above, which run only for found routes: over 900 of the 1000 layouts must
    // give one.
    EXPECT_GT(compared, 900);
    EXPECT_EQ(worse, 0);
}

TEST(RouteAroundObstacles, ARouteSearchChoosesAsItsStepsDoOneByOne) {
    // A whole search answers as its steps called one by one outside it, from a few obstacles to
    // more than one word of them (a search packs their extents and keeps its shortcut answers).
    std::mt19937 rng(2150);
    std::uniform_real_distribution<float> coord(-300.0f, 300.0f);
    std::uniform_real_distribution<float> size(8.0f, 40.0f);
    const hxBounds bounds(hxVec3(-900, -900, -900), hxVec3(900, 900, 900));
    int compared = 0;
    // The counts 63, 64 and 65 sit on both sides of a 64-bit word boundary, and 130 needs a third
    // word. They are upper limits, as a layout may hold fewer boxes.
    for (const int want : {3, 12, 40, 63, 64, 65, 90, 130}) {
        for (int layout = 0; layout < 25; layout++) {
            std::vector<wzObstacle> list = ApartBoxes(rng, coord, size, want, 2000);
            const int count = int(list.size());
            // Boxes lie between x = -300 and 340, so both ends are free and can be handed to the
            // whole search as clear points without being moved.
            const hxVec2 start(-400.0f, coord(rng));
            const hxVec2 goal(400.0f, coord(rng));
            SCOPED_TRACE(testing::Message() << count << " obstacles, layout " << layout);

            wzObstacleRoute whole;
            whole.clearStart = hxVec3(start.x, start.y, 0.0f);
            whole.clearGoal = hxVec3(goal.x, goal.y, 0.0f);
            const bool wholeFound = RouteAmongObstacles(list.data(), count, bounds, 0.0f, hxVec2(1, 0),
                                                        whole.clearStart, whole.clearGoal, whole);

            wzObstacleRoute steps;
            wzObstaclePathNode* root = wzObstaclePathTree::GrowPathTree(list.data(), count, bounds, start, goal, steps);
            wzObstaclePathTree::TrimPathTree(root, goal);
            hxVec3 steer;
            const wzObstaclePathNode* best = nullptr;
            // The direction (1, 0) and the height 0 must match those given to the whole search, or
            // the two could rightly choose different branches.
            const bool found = ChooseBestBranch(root, list.data(), count, 0.0f, hxVec2(1, 0), steer, &best);
            EXPECT_EQ(wholeFound, found);
            // Compared exactly, and even when no route was found: both ways must do the same
            // arithmetic, so a small difference already means another choice.
            EXPECT_EQ(whole.steerPos.x, steer.x);
            EXPECT_EQ(whole.steerPos.y, steer.y);
            if (found) {
                // The kept shortcut answers straighten the chosen branch as asking afresh does.
                hxVec2 points[MAX_STRAIGHTENED_POINTS];
                // A straightened branch holds at least the start and one further point, and that
                // second point is where the mover steers.
                ASSERT_GE(StraightenBranch(root, best, list.data(), count, points), 2);
                EXPECT_EQ(points[1].x, steer.x);
                EXPECT_EQ(points[1].y, steer.y);
                compared++;
            }
            wzObstaclePathTree::ReleasePathTree(root);
            ASSERT_EQ(wzObstaclePathTree::NumLiveNodes(), 0);
        }
    }
    // Of the 200 layouts more than half must give a route, so that the comparison of straightened
    // branches is really exercised.
    EXPECT_GT(compared, 100);
}

}  // namespace
