// Area searches on the arena: the flood's goal against the routing's cheapest accepted area, the
// start area's own point, ledge areas crossed but never tested, the distance window, and the
// out-of-range callback stepping off a spot another body takes.
#include "matchmod/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AASGoals.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/AASMaps.h"
#include "tests/support/TestServices.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr unsigned CRC = 4242;
constexpr int JUMPER = TFL_WALK | TFL_AIR | TFL_JUMP | TFL_WALKOFFLEDGE | TFL_BARRIERJUMP;

// A callback over two predicates that writes down every area it is asked about.
class RecordingCallback : public hxAASCallback {
public:
    std::function<bool(int)> areaOk = [](int) { return true; };
    std::function<bool(const hxVec3&)> pointOk = [](const hxVec3&) { return true; };
    bool TestArea(const hxAAS*, int areaNum, const hxAASArea&) override {
        tested.push_back(areaNum);
        return areaOk(areaNum);
    }
    bool TestPoint(const hxAAS*, const hxVec3& point, float) override {
        points++;
        return pointOk(point);
    }
    void Init() override { inits++; }
    void Finish() override { finishes++; }
    std::vector<int> tested;
    int points = 0;
    int inits = 0;
    int finishes = 0;
};

class AASGoalsTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        savedManager = AASFileManager;
        AASFileManager = AASFileManagerService();
        TestFileSystem().Put("maps/mp/arena.aas48", AASCompileText(AASArenaCells(), CRC));
        aas = std::make_unique<hxAASLocal>();
        ASSERT_TRUE(aas->Init("maps/mp/arena.aas48", CRC));
        roomA = aas->AreaAtPoint(hxVec3(-300, 0, 1));
        door = aas->AreaAtPoint(hxVec3(0, 0, 1));
        roomB = aas->AreaAtPoint(hxVec3(150, 0, 1));
        ledge = aas->AreaAtPoint(hxVec3(264, 0, 49));
        platform = aas->AreaAtPoint(hxVec3(400, 0, 49));
        ASSERT_TRUE(roomA && door && roomB && ledge && platform);
        ASSERT_NE(aas->AreaFlagsOf(ledge) & AREA_LEDGE, 0);
    }
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        aiRegistry.Clear();
        aas.reset();
        AASFileManager = savedManager;
        EntityFixture::TearDown();
    }
    bool Search(RecordingCallback& callback, hxAASGoal& goal, float minDistance = 0.0f, float maxDistance = 0.0f) {
        return aas->FindNearestGoal(goal, roomA, start, start, JUMPER, minDistance, maxDistance, nullptr, 0, callback);
    }
    // The brute force: of the areas the callback accepts, the one the routing reaches soonest.
    int CheapestAccepted(const std::set<int>& accepted) {
        int best = 0;
        int bestTime = 0;
        for (int area = 1; area < aas->AreaFile()->AreaCount(); area++) {
            if (accepted.count(area) == 0 || (aas->AreaFlagsOf(area) & AREA_LEDGE) != 0) continue;
            const int time = aas->TravelTimeToArea(roomA, start, area, JUMPER);
            if (time > 0 && (best == 0 || time < bestTime)) {
                best = area;
                bestTime = time;
            }
        }
        return best;
    }
    std::unique_ptr<hxAASLocal> aas;
    hxAASFileManager* savedManager = nullptr;
    hxVec3 start{-300, 0, 1};
    int roomA = 0, door = 0, roomB = 0, ledge = 0, platform = 0;
};

TEST_F(AASGoalsTest, AGoalAtTheCallersPointNeedsNoFlood) {
    RecordingCallback callback;
    hxAASGoal goal;
    ASSERT_TRUE(Search(callback, goal));
    EXPECT_EQ(goal.areaNum, roomA);
    EXPECT_EQ(goal.origin, start);
    EXPECT_EQ(callback.tested, std::vector<int>{roomA});
    EXPECT_EQ(callback.inits, 1);
    EXPECT_EQ(callback.finishes, 1);
}

TEST_F(AASGoalsTest, TheGoalIsTheCheapestAcceptedAreaAsTheRoutingFindsIt) {
    // The routing answers no time to a portal area, so the door is checked on its own below.
    const std::vector<std::set<int>> acceptedSets = {{roomB, platform}, {platform}, {roomB}};
    for (const std::set<int>& accepted : acceptedSets) {
        RecordingCallback callback;
        callback.areaOk = [&](int area) { return accepted.count(area) != 0; };
        hxAASGoal goal;
        ASSERT_TRUE(Search(callback, goal)) << *accepted.begin();
        EXPECT_EQ(goal.areaNum, CheapestAccepted(accepted)) << *accepted.begin();
        // The area's centre is its first generated point.
        EXPECT_EQ(goal.origin, aas->AreaFile()->AreaAt(goal.areaNum).center);
        for (int area : callback.tested) EXPECT_NE(area, ledge);
    }
    // The door lies between the rooms: nearer than anything behind it.
    RecordingCallback callback;
    callback.areaOk = [&](int area) { return area == door || area == roomB || area == platform; };
    hxAASGoal goal;
    ASSERT_TRUE(Search(callback, goal));
    EXPECT_EQ(goal.areaNum, door);
}

TEST_F(AASGoalsTest, ALedgeIsCrossedButNeverTestedAndARefusingSearchEndsWithoutAGoal) {
    RecordingCallback callback;
    callback.areaOk = [](int) { return false; };
    hxAASGoal goal;
    EXPECT_FALSE(Search(callback, goal));
    const std::set<int> tested(callback.tested.begin(), callback.tested.end());
    EXPECT_EQ(tested.count(ledge), 0u);
    EXPECT_EQ(tested.count(platform), 1u);
    EXPECT_EQ(callback.finishes, 1);
    // Areas refused let the flood go on past them: every reachable area but the ledge was asked.
    EXPECT_EQ(tested, (std::set<int>{roomA, door, roomB, platform}));
}

TEST_F(AASGoalsTest, TheDistanceWindowAndTheEdgeSamples) {
    // Only points at least 480 units away: room B's centre is nearer, so an edge sample or a
    // farther area must serve.
    RecordingCallback callback;
    callback.areaOk = [&](int area) { return area == roomB; };
    hxAASGoal goal;
    ASSERT_TRUE(Search(callback, goal, 480.0f, 0.0f));
    EXPECT_EQ(goal.areaNum, roomB);
    EXPECT_GE((goal.origin - start).Length(), 480.0f);
    EXPECT_NE(goal.origin, aas->AreaFile()->AreaAt(roomB).center);
    // Nothing farther than the window allows: no goal.
    RecordingCallback tooFar;
    tooFar.areaOk = [&](int area) { return area == roomB; };
    EXPECT_FALSE(Search(tooFar, goal, 0.0f, 100.0f));
    // No start area: refused before any callback.
    RecordingCallback none;
    EXPECT_FALSE(aas->FindNearestGoal(goal, 0, start, start, JUMPER, 0, 0, nullptr, 0, none));
    EXPECT_EQ(none.inits, 0);
    EXPECT_EQ(goal.origin, start);
}

TEST_F(AASGoalsTest, TheOutOfRangeSearchStepsOffSpotsOtherBodiesTake) {
    hxAI* owner = Spawn<hxAI>({{"name", "owner"}, {"origin", "-300 0 1"}});
    hxAI* sitter = Spawn<hxAI>({{"name", "sitter"}, {"origin", "-300 0 1"}});
    ASSERT_TRUE(owner && sitter);
    for (hxAI* ai : {owner, sitter}) {
        ai->physics->AssignClipBox(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 64)), 1.0f);
        // A new clip model starts at the world origin: the body goes back to its spot.
        ai->physics->PlaceOrigin(hxVec3(-300, 0, 1));
        aiRegistry.AddToTeam(ai);
    }
    wzAASFindGoalOutOfRange callback(owner);
    hxAASGoal goal;
    ASSERT_TRUE(aas->FindNearestGoal(goal, roomA, start, start, JUMPER, 0, 0, nullptr, 0, callback));
    EXPECT_TRUE(aiRegistry.CheckDestinationFree(owner, goal.origin, false, nullptr));
    EXPECT_EQ(goal.areaNum, roomA);
    EXPECT_NE(goal.origin, start);
    // Once the sitter leaves, the caller's own point is free again.
    aiRegistry.Remove(sitter);
    ASSERT_TRUE(aas->FindNearestGoal(goal, roomA, start, start, JUMPER, 0, 0, nullptr, 0, callback));
    EXPECT_EQ(goal.origin, start);
}

}  // namespace
