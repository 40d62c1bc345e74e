// Area searches on the arena: the flood's goal against the routing's cheapest accepted area, the
// start area's own point, ledge areas crossed but never tested, the distance window, and the
// out-of-range callback stepping off a spot another body takes. The hide, tether and attack
// callbacks are checked against a brute force over every area with a Dijkstra of the flood's
// own time rules, the hide and attack ones over a portal world laid on the arena.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AASGoals.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "matchmod/ai/AITether.h"
#include "tests/support/AASMaps.h"
#include "tests/support/PortalWorld.h"
#include "tests/support/TestServices.h"
#include "tests/support/EngineRecorders.h"
#include "matchmod/game/GameCvars.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <set>
#include <string>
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

// The flood's cost of every area from (start, origin), target at the origin: a Dijkstra over
// "arrived through reachability r" states, each reachability costing its own time plus the time
// inside the area left from its entry to the reachability's start, a walker paying the ledge
// penalty for leaving a ledge area; an area's goal time adds the time from its entry to its
// centre. The start area costs 0; an area not reached is absent.
std::map<int, uint32_t> OracleGoalTimes(const hxAASLocal& aas, int start, const hxVec3& origin, int travelFlags) {
    const hxAASFile* file = aas.AreaFile();
    const uint32_t allowed = static_cast<uint32_t>(travelFlags);
    using Item = std::pair<uint64_t, const hxAASReachability*>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    std::set<const hxAASReachability*> done;
    std::map<int, uint32_t> goalTimes{{start, 0}};
    auto push = [&](uint64_t cost, int area, const hxVec3& entry) {
        const uint64_t ledge =
            (allowed & TFL_FLY) == 0 && (file->AreaAt(area).flags & AREA_LEDGE) != 0 ? LEDGE_TRAVEL_PENALTY : 0;
        for (const hxAASReachability* r = file->AreaAt(area).reach; r != nullptr; r = r->next) {
            if ((r->travelType & ~allowed) != 0 || (file->AreaAt(r->toAreaNum).travelFlags & ~allowed) != 0) continue;
            open.push({cost + ledge + aas.TravelTimeInsideArea(area, entry, r->start) + r->travelTime, r});
        }
    };
    push(0, start, origin);
    while (!open.empty()) {
        const auto [cost, r] = open.top();
        open.pop();
        if (!done.insert(r).second) continue;
        const int to = r->toAreaNum;
        const uint64_t goal = cost + aas.TravelTimeInsideArea(to, r->end, file->AreaAt(to).center);
        auto found = goalTimes.find(to);
        if (found == goalTimes.end() || goal < found->second) goalTimes[to] = static_cast<uint32_t>(goal);
        if (to != start) push(cost, to, r->end);
    }
    return goalTimes;
}

// Of the areas accepted (ledges never count), the cheapest by the oracle; 0 when none.
int CheapestOf(const std::map<int, uint32_t>& times, const hxAASLocal& aas, const std::function<bool(int)>& accepted) {
    int best = 0;
    for (const auto& [area, time] : times) {
        if ((aas.AreaFlagsOf(area) & AREA_LEDGE) != 0 || !accepted(area)) continue;
        if (best == 0 || time < times.at(best)) best = area;
    }
    return best;
}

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


// ---- Brute force against the callbacks ------------------------------------------------------------

// A portal world laid on the arena by x: render area 0 room A (x < -64), 1 the door cell, 2 room
// B's floor (64..256), 3 the ledge and platform (x > 256). Portals join 0 with 1 and 2 with 3
// only, so the door and room B do not see each other.
class AASGoalsVisibilityTest : public AASGoalsTest {
protected:
    static constexpr float REGION_EDGES[5] = {-1e6f, -64.0f, 64.0f, 256.0f, 1e6f};
    static constexpr std::pair<int, int> PORTALS[2] = {{0, 1}, {2, 3}};
    void SetUp() override {
        AASGoalsTest::SetUp();
        for (const auto& [low, high] : PORTALS) {
            world.AddPortal(low, high, Square(REGION_EDGES[high], false));
            world.AddPortal(high, low, Square(REGION_EDGES[high], true));
        }
        world.areasOfBox = [](const hxBounds& box) { return RegionsOf(box); };
        gameLocal.gamePVS.Init(&world);
    }
    void TearDown() override {
        gameLocal.gamePVS.Release();
        AASGoalsTest::TearDown();
    }
    static hxWinding Square(float x, bool facesPlusX) {
        hxWinding w(4);
        w.SetNumPoints(4);
        const float y[4] = {-64, 64, 64, -64};
        const float z[4] = {0, 0, 128, 128};
        for (int k = 0; k < 4; k++) w[k] = hxVec5(x, y[k], z[k], 0, 0);
        if (facesPlusX) w.ReverseSelf();
        return w;
    }
    static std::vector<int> RegionsOf(const hxBounds& box) {
        std::vector<int> regions;
        for (int r = 0; r < 4; r++) {
            if (box[0].x < REGION_EDGES[r + 1] && box[1].x > REGION_EDGES[r]) regions.push_back(r);
        }
        return regions;
    }
    // What a point's 32-unit box can see: its regions and their portal neighbours.
    static std::set<int> SeenFrom(const hxBounds& box) {
        std::set<int> seen;
        for (int r : RegionsOf(box)) {
            seen.insert(r);
            for (const auto& [low, high] : PORTALS) {
                if (r == low) seen.insert(high);
                if (r == high) seen.insert(low);
            }
        }
        return seen;
    }
    static bool AnySeen(const std::set<int>& seen, const hxBounds& box) {
        for (int r : RegionsOf(box)) {
            if (seen.count(r) != 0) return true;
        }
        return false;
    }
    static hxBounds BoxAround(const hxVec3& p) { return hxBounds(p - hxVec3(16, 16, 16), p + hxVec3(16, 16, 16)); }
    hxPortalWorld world{4};
};

TEST_F(AASGoalsVisibilityTest, TheHideGoalIsTheCheapestAreaTheEnemyCannotSee) {
    const struct {
        hxVec3 enemy;
        hxVec3 from;
        const char* what;
    } cases[] = {
        {hxVec3(-300, 0, 1), hxVec3(-300, 0, 1), "enemy in room A: room B behind the door's wall"},
        {hxVec3(0, 0, 1), hxVec3(-400, 100, 1), "enemy on the door cell: room B"},
        {hxVec3(-400, 0, 1), hxVec3(0, 0, 1), "enemy in room A, from the door: room B"},
        {hxVec3(400, 0, 49), hxVec3(-300, 0, 1), "enemy on the platform: the caller's own spot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int fromArea = aas->AreaAtPoint(c.from);
        ASSERT_NE(fromArea, 0);
        const std::set<int> seen = SeenFrom(hxBounds(c.enemy + hxVec3(-16, -16, 0), c.enemy + hxVec3(16, 16, 64)));
        const std::map<int, uint32_t> times = OracleGoalTimes(*aas, fromArea, c.from, JUMPER);
        const int expected = CheapestOf(times, *aas, [&](int area) {
            return !AnySeen(seen, BoxAround(aas->AreaFile()->AreaAt(area).center + hxVec3(0, 0, 1)));
        });
        ASSERT_NE(expected, 0);
        wzAASFindGoalForHide callback(c.enemy);
        hxAASGoal goal;
        ASSERT_TRUE(aas->FindNearestGoal(goal, fromArea, c.from, c.from, JUMPER, 0, 0, nullptr, 0, callback));
        EXPECT_EQ(goal.areaNum, expected);
        EXPECT_EQ(goal.origin, expected == fromArea ? c.from : aas->AreaFile()->AreaAt(expected).center);
    }
    // Seen from everywhere it could stand: no goal.
    world.areasOfBox = [](const hxBounds&) { return std::vector<int>{0}; };
    wzAASFindGoalForHide nowhere(start);
    hxAASGoal goal;
    EXPECT_FALSE(aas->FindNearestGoal(goal, roomA, start, start, JUMPER, 0, 0, nullptr, 0, nowhere));
}

// Writes down every area and point the attack search is asked about, in order.
class RecordedAttack : public wzAASFindGoalForAttack {
public:
    using wzAASFindGoalForAttack::wzAASFindGoalForAttack;
    struct Asked {
        int area;
        hxVec3 point;
        float ceiling;
    };
    bool TestArea(const hxAAS* aas, int areaNum, const hxAASArea& area) override {
        current = areaNum;
        areas.push_back(areaNum);
        return wzAASFindGoalForAttack::TestArea(aas, areaNum, area);
    }
    bool TestPoint(const hxAAS* aas, const hxVec3& point, float ceiling) override {
        asked.push_back({current, point, ceiling});
        return wzAASFindGoalForAttack::TestPoint(aas, point, ceiling);
    }
    int current = 0;
    std::vector<int> areas;
    std::vector<Asked> asked;
};

TEST_F(AASGoalsVisibilityTest, TheAttackSearchKeepsOneCandidatePerAcceptedPointInFloodOrder) {
    const struct {
        hxVec3 enemy;
        float minRange, maxRange;
    } cases[] = {
        {hxVec3(0, 0, 1), 0.0f, 300.0f},      // sees room A and the door
        {hxVec3(150, 0, 1), 100.0f, 900.0f},  // sees room B and the platform, from room A
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enemy.x);
        hxAI* owner = Spawn<hxAI>({{"name", "owner"}, {"origin", "-300 0 1"}});
        hxAI* enemy = Spawn<hxAI>({{"name", "target"}});
        ASSERT_TRUE(owner && enemy);
        enemy->physics->AssignClipBox(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 64)), 1.0f);
        enemy->physics->PlaceOrigin(c.enemy);
        owner->enemy.ent.Set(enemy);
        owner->enemy.lastKnownPosition = c.enemy;
        owner->combat.attackRange = hxVec2(c.minRange, c.maxRange);

        RecordedAttack callback(owner);
        hxAASGoal goal;
        // Every point is refused, so the flood spends itself: no goal, the candidates kept.
        EXPECT_FALSE(aas->FindNearestGoal(goal, roomA, start, start, JUMPER, 0, 0, nullptr, 0, callback));

        const std::set<int> seen = SeenFrom(enemy->physics->WorldBoundsOf(-1));
        std::vector<hxAASGoal> expected;
        for (const RecordedAttack::Asked& a : callback.asked) {
            const hxAASArea& area = aas->AreaFile()->AreaAt(a.area);
            // The area test is asked before any point: only accepted areas get here.
            ASSERT_LE(area.bounds.ShortestDistance(c.enemy), c.maxRange);
            ASSERT_TRUE(AnySeen(seen, BoxAround(area.center)));
            hxVec3 p = a.point;
            if (c.enemy.z > p.z) p.z = std::min(a.ceiling, c.enemy.z);
            const float d = (p - c.enemy).Length();
            if (d >= c.minRange && d <= c.maxRange) expected.push_back({a.area, p});
        }
        // The brute force over all areas: those inside the range whose centre box is in view.
        std::set<int> acceptable;
        for (int area = 1; area < aas->AreaFile()->AreaCount(); area++) {
            const hxAASArea& a = aas->AreaFile()->AreaAt(area);
            if (a.bounds.ShortestDistance(c.enemy) <= c.maxRange && AnySeen(seen, BoxAround(a.center)) &&
                (a.flags & AREA_LEDGE) == 0) {
                acceptable.insert(area);
            }
        }
        std::set<int> pointAreas;
        for (const RecordedAttack::Asked& a : callback.asked) pointAreas.insert(a.area);
        EXPECT_EQ(pointAreas, acceptable);
        ASSERT_EQ(callback.Candidates().size(), expected.size());
        ASSERT_GT(expected.size(), 1u);
        EXPECT_LT(expected.size(), callback.asked.size());   // the range refuses some
        for (size_t i = 0; i < expected.size(); i++) {
            EXPECT_EQ(callback.Candidates()[i].areaNum, expected[i].areaNum) << i;
            EXPECT_EQ(callback.Candidates()[i].origin, expected[i].origin) << i;
        }
        delete owner;
        delete enemy;
    }
}

TEST_F(AASGoalsTest, TheTetherGoalIsTheCheapestAreaWithAPointInsideTheRadius) {
    hxAI* owner = Spawn<hxAI>({{"name", "owner"}, {"origin", "-300 0 1"}});
    ASSERT_NE(owner, nullptr);
    owner->move.range = 0.0f;
    const std::map<int, uint32_t> times = OracleGoalTimes(*aas, roomA, start, JUMPER);
    // At an area's centre, a 48-unit tether holds no point of another area.
    for (int at : {door, roomB, platform}) {
        SCOPED_TRACE(at);
        const hxVec3 centre = aas->AreaFile()->AreaAt(at).center;
        const std::string origin = std::to_string(centre.x) + " " + std::to_string(centre.y) + " " + std::to_string(centre.z);
        auto* tether = Spawn<wzAITetherRadius>({{"name", "leash"}, {"location", "0"}, {"radius", "48"}, {"origin", origin.c_str()}});
        ASSERT_NE(tether, nullptr);
        const int expected = CheapestOf(times, *aas, [&](int area) {
            return (aas->AreaFile()->AreaAt(area).center - centre).LengthSqr() < 48.0f * 48.0f;
        });
        ASSERT_EQ(expected, at);
        wzAASFindGoalForTether callback(owner, tether);
        hxAASGoal goal;
        ASSERT_TRUE(aas->FindNearestGoal(goal, roomA, start, start, JUMPER, 0, 0, nullptr, 0, callback));
        EXPECT_EQ(goal.areaNum, expected);
        EXPECT_EQ(goal.origin, centre);
        delete tether;
    }
    // A tether outside every area gives no goal.
    auto* away = Spawn<wzAITetherRadius>({{"name", "away"}, {"location", "0"}, {"radius", "48"}, {"origin", "0 2000 0"}});
    ASSERT_NE(away, nullptr);
    wzAASFindGoalForTether callback(owner, away);
    hxAASGoal goal;
    EXPECT_FALSE(aas->FindNearestGoal(goal, roomA, start, start, JUMPER, 0, 0, nullptr, 0, callback));
}

TEST_F(AASGoalsTest, TheTetherSearchStartsFromTheAreaTheAICanReachFromItsOrigin) {
    // Just under the floor: no area holds the point, but the AI's box reaches room A from it.
    const hxVec3 below(-300, 0, -4);
    hxAI* owner = Spawn<hxAI>({{"name", "owner"}, {"origin", "-300 0 -4"}});
    ASSERT_NE(owner, nullptr);
    owner->aas = aas.get();
    owner->physics->PlaceOrigin(below);
    owner->travelFlags = JUMPER;
    ASSERT_EQ(aas->AreaAtPoint(below), 0);
    ASSERT_EQ(owner->ReachableAreaAt(below, 2.0f), roomA);
    const hxVec3 centre = aas->AreaFile()->AreaAt(door).center;
    const std::string origin = std::to_string(centre.x) + " " + std::to_string(centre.y) + " " + std::to_string(centre.z);
    auto* tether = Spawn<wzAITetherRadius>({{"name", "leash"}, {"location", "0"}, {"radius", "48"}, {"origin", origin.c_str()}});
    ASSERT_NE(tether, nullptr);
    hxAASGoal goal;
    EXPECT_TRUE(tether->FindGoal(owner, goal));
    EXPECT_EQ(goal.areaNum, door);
    owner->aas = nullptr;
}

TEST_F(AASGoalsTest, TheTacticalDebugAboveOneStandsALineOnEveryTestedSpot) {
    hxRecordingRenderWorld world;
    hxRenderWorld* savedWorld = gameLocal.renderWorld;
    gameLocal.renderWorld = &world;
    for (const int level : {1, 2}) {
        world.calls.clear();
        ai_debugTactical.SetInteger(level);
        RecordingCallback callback;
        callback.pointOk = [](const hxVec3&) { return false; };   // every spot is tested
        hxAASGoal goal;
        EXPECT_FALSE(aas->FindNearestGoal(goal, roomA, start, start, JUMPER, 0, 0, nullptr, 0, callback));
        if (level == 1) {
            EXPECT_TRUE(world.calls.empty());
            continue;
        }
        // One area line for each area looked at, a spot line for each point tested.
        int areaLines = 0, spotLines = 0;
        for (const std::string& call : world.calls) {
            ASSERT_EQ(call.rfind("line ", 0), 0u) << call;
            EXPECT_NE(call.find("| 10000 nodepth"), std::string::npos) << call;
            if (call.rfind("line " + recorders::V4(whiteColor), 0) == 0) areaLines++;
            else spotLines++;
        }
        EXPECT_EQ(areaLines, static_cast<int>(callback.tested.size()));
        EXPECT_EQ(spotLines, callback.points);
    }
    ai_debugTactical.SetInteger(0);
    gameLocal.renderWorld = savedWorld;
}

TEST_F(AASGoalsTest, OfGoalsEqualInTimeTheFirstFoundIsKept) {
    // A 3 by 3 grid searched from its middle: the four side cells cost the same.
    TestFileSystem().Put("maps/mp/grid.aas48", AASCompileText(AASGridCells(3, 3), CRC));
    hxAASLocal grid;
    ASSERT_TRUE(grid.Init("maps/mp/grid.aas48", CRC));
    const hxVec3 middle(96, 96, 1);
    const int centre = grid.AreaAtPoint(middle);
    std::set<int> sides;
    for (const hxVec3& p : {hxVec3(32, 96, 1), hxVec3(160, 96, 1), hxVec3(96, 32, 1), hxVec3(96, 160, 1)}) {
        sides.insert(grid.AreaAtPoint(p));
    }
    ASSERT_EQ(sides.size(), 4u);
    const std::map<int, uint32_t> times = OracleGoalTimes(grid, centre, middle, JUMPER);
    for (int side : sides) ASSERT_EQ(times.at(side), times.at(*sides.begin())) << side;

    RecordingCallback callback;
    callback.areaOk = [&](int area) { return sides.count(area) != 0; };
    hxAASGoal goal;
    ASSERT_TRUE(grid.FindNearestGoal(goal, centre, middle, middle, JUMPER, 0, 0, nullptr, 0, callback));
    int firstSide = 0;
    for (int area : callback.tested) {
        if (sides.count(area) != 0) {
            firstSide = area;
            break;
        }
    }
    EXPECT_EQ(goal.areaNum, firstSide);
    // A tie is no improvement: the other sides are not even asked about.
    EXPECT_EQ(std::count_if(callback.tested.begin(), callback.tested.end(), [&](int a) { return sides.count(a) != 0; }), 1);
    TestFileSystem().files.erase("maps/mp/grid.aas48");
}

}  // namespace
