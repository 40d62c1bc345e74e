// AI movement over the arena's navigation areas: arrival and travel distance with areas, the
// ledge stop of a prediction, the obstacle kept or ignored by its distance, a walk around
// three crates that never touches them, and the route link a body shuts only standing on it.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AI_pathing.h"
#include "matchmod/mapents/Moveable.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/AASMaps.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Builds a small compiled arena in memory and drives AI actors through it by calling their
// movement queries directly, with no game frame run. The fixture compiles the area text, loads it
// into an area system it owns, and hands each AI a raw pointer to that system. The tests then
// place an AI, sometimes spawn crates in its way, ask for arrival, distance, prediction or
// steering, and compare the answer with coordinates worked out from the arena. The checksum here
// must be the same in compiling and loading, so both calls take this constant.
constexpr unsigned CRC = 5959;
const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

class AINavigationMoveTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        aiRegistry.Clear();
        gameLocal.frameMsec = 16;
        gameLocal.gameTime = 5000;
        savedManager = AASFileManager;
        // The manager is a global pointer, so the previous one is kept in savedManager and put
        // back in TearDown; otherwise later tests would inherit this one.
        AASFileManager = AASFileManagerService();
        TestFileSystem().Put("maps/mp/arena.aas48", AASCompileText(AASArenaCells(), CRC));
        aas = std::make_unique<hxAASLocal>();
        ASSERT_TRUE(aas->Init("maps/mp/arena.aas48", CRC));
    }
    // Order matters: the AIs hold raw pointers to the area system, so the entities are deleted
    // before aas is reset. The loop takes the list's head again on each pass and so relies on
    // deletion unlinking the entity.
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        aiRegistry.Clear();
        aas.reset();
        AASFileManager = savedManager;
        EntityFixture::TearDown();
    }
    hxAI* AI(const hxVec3& origin) {
        hxAI* ai = Spawn<hxAI>();
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(origin);
        ai->health = 100;
        ai->aas = aas.get();
        return ai;
    }
    hxMoveable* Crate(const hxVec3& at) {
        // The given point is the middle of the crate's underside. The origin lies at the box's
        // centre, so z is raised by 16, half of the 32-unit size.
        const std::string origin = std::to_string(at.x) + " " + std::to_string(at.y) + " " + std::to_string(at.z + 16.0f);
        return Spawn<hxMoveable>({{"size", "32 32 32"}, {"origin", origin.c_str()}, {"notPushable", "1"}});
    }
    std::unique_ptr<hxAASLocal> aas;
    hxAASFileManager* savedManager = nullptr;
};

TEST_F(AINavigationMoveTest, ArrivalStretchesUpWithinTheGoalArea) {
    hxAI* ai = AI(hxVec3(-300, 0, 1));
    const int roomA = ai->ReachableAreaAt(hxVec3(-300, 0, 1), 2.0f);
    ASSERT_GT(roomA, 0);
    // Offset by 5 and 4 units horizontally, inside the range of 10, but 1000 units up. Height is
    // therefore what decides between the next two checks, and the goal area makes the difference.
    const hxVec3 above(-295, 4, 1001);
    ai->move.toAreaNum = 0;
    EXPECT_FALSE(ai->ReachedPos(above, MOVE_TO_POSITION, 10.0f));
    ai->move.toAreaNum = roomA;
    EXPECT_TRUE(ai->ReachedPos(above, MOVE_TO_POSITION, 10.0f));
    // Twenty units away horizontally exceeds the range of 10, so being in the goal area does not
    // help here.
    EXPECT_FALSE(ai->ReachedPos(hxVec3(-280, 0, 1001), MOVE_TO_POSITION, 10.0f));
}

TEST_F(AINavigationMoveTest, TravelDistanceIsHorizontalInOneAreaAndARouteAcross) {
    hxAI* ai = AI(hxVec3(-300, 0, 1));
    // The offset is 30 by 40 horizontally, giving 50; the 59 units of height are left out of the
    // result.
    EXPECT_FLOAT_EQ(ai->TravelDistance(hxVec3(-300, 0, 1), hxVec3(-270, 40, 60)), 50.0f);
    const float across = ai->TravelDistance(hxVec3(-300, 0, 1), hxVec3(150, 0, 1));
    EXPECT_GT(across, 0.0f);
    EXPECT_FLOAT_EQ(ai->TravelDistance(hxVec3(-300, 0, 1), hxVec3(-300, 0, -5000)), -1.0f);   // no area there
}

TEST_F(AINavigationMoveTest, APredictionStopsAtTheLedgeBorderWithTheWorldEntity) {
    // From the platform toward its lip (x 256..272), with no wall on the way.
    hxAI* ai = AI(hxVec3(400, 0, 49));
    ai->BecomeNonSolid();
    hxMovePrediction p;
    // At 200 units a second for 1000 ms the path would run from x 400 to x 200, so the border at
    // 272 is met after about 640 ms, well before the time runs out.
    EXPECT_TRUE(hxAI::PredictMovePath(ai, aas.get(), hxVec3(400, 0, 49), hxVec3(-200, 0, 0), 1000, 100, MOVESTOP_LEDGE, p));
    EXPECT_EQ(p.stopReason, MOVESTOP_LEDGE);
    EXPECT_EQ(p.stopEntity, gameLocal.world);
    EXPECT_NEAR(p.stopPos.x, 272.0f, 1.0f);
    // The prediction advances in steps of 100 ms, and the stop is reported at a step boundary
    // rather than at the exact crossing time.
    EXPECT_EQ(p.stopTime % 100, 0);
    // Without the request the ledge is no stop.
    hxMovePrediction q;
    hxAI::PredictMovePath(ai, aas.get(), hxVec3(400, 0, 49), hxVec3(-200, 0, 0), 1000, 100, 0, q);
    EXPECT_NE(q.stopReason, MOVESTOP_LEDGE);
}

TEST_F(AINavigationMoveTest, AnObstacleFartherThan155IsIgnored) {
    const struct {
        float crateX;
        bool kept;
    } cases[] = {{-300.0f + 150.0f, true}, {-300.0f + 160.0f, false}};
    for (const auto& c : cases) {
        hxAI* ai = AI(hxVec3(-300, 0, 1));
        hxMoveable* crate = Crate(hxVec3(c.crateX, 0, 0));
        const hxVec3 goal(-100, 0, 1);
        hxVec3 steer;
        ai->CheckObstacleAvoidance(goal, steer, nullptr);
        EXPECT_EQ(ai->move.obstacle.GetEntity() == crate, c.kept) << c.crateX;
        EXPECT_EQ(ai->move.fl.obstacleInPath, c.kept) << c.crateX;
        if (!c.kept) {
            EXPECT_EQ(steer, goal);
        } else {
            // Sixteen is half the crate's width, so the steering point must lie beyond its side
            // and not merely off the centre line.
            EXPECT_GT(std::fabs(steer.y), 16.0f);   // around the crate's side
        }
        // Both bodies go before the next case, or the nearer crate would still stand in the way
        // when the farther one is tried.
        delete crate;
        delete ai;
    }
}

TEST_F(AINavigationMoveTest, AWalkToAPointBehindThreeCratesNeverTouchesThem) {
    hxAI* ai = AI(hxVec3(-480, 0, 1));
    std::vector<hxMoveable*> crates;
    // The crates cover y -56 to -24, -16 to 16 and 24 to 56. The gaps of 8 units are too narrow
    // for the 32-unit body, so the row acts as one wall from -56 to 56.
    for (const float y : {-40.0f, 0.0f, 40.0f}) crates.push_back(Crate(hxVec3(-300, y, 0)));
    const hxVec3 goal(-120, 10, 1);
    const float speed = 200.0f;
    const float dt = 0.016f;
    bool arrived = false;
    int frames = 0;
    bool everAround = false;
    // A frame covers at most 3.2 units, so 400 frames allow 1280 units for a straight distance of
    // about 360, which leaves ample room for the detour.
    for (; frames < 400 && !arrived; frames++) {
        const hxVec3 origin = ai->physics->OriginOf(0);
        hxVec3 steer;
        ai->move.fl.moving = true;
        ai->CheckObstacleAvoidance(goal, steer, nullptr);
        everAround = everAround || ai->move.fl.obstacleInPath;
        hxVec3 d = steer - origin;
        d.z = 0.0f;
        const float len = d.Length();
        // Capping the step at the remaining length keeps the body from overshooting a steering
        // point; the zero checks below avoid dividing by a zero length.
        const float step = std::fmin(speed * dt, len);
        const hxVec3 next = len > 0.0f ? origin + d * (step / len) : origin;
        ai->physics->PlaceOrigin(next);
        ai->physicsObj.AssignLinearVelocity(len > 0.0f ? d * (speed / len) : hxVec3(0, 0, 0));
        const hxBounds body = BOX + next;
        for (const hxMoveable* crate : crates) {
            const hxBounds& c = crate->physics->WorldBoundsOf(-1);
            // The strict comparisons let faces meet flush without counting as contact. Height is
            // not compared, because body and crates stand on the same floor.
            const bool touching = body[1].x > c[0].x && body[0].x < c[1].x && body[1].y > c[0].y && body[0].y < c[1].y;
            ASSERT_FALSE(touching) << "frame " << frames << " at " << next.x << " " << next.y;
        }
        const float gx = goal.x - next.x;
        const float gy = goal.y - next.y;
        arrived = gx * gx + gy * gy < 4.0f;
    }
    EXPECT_TRUE(arrived) << "after " << frames << " frames at " << ai->physics->OriginOf(0).x << " "
                         << ai->physics->OriginOf(0).y;
    // Without this check the walk could pass without avoidance ever having reported an obstacle.
    EXPECT_TRUE(everAround);
}

// The route's link handed to the avoidance is often the far end of a straight stretch: a crate
// bent around in the middle of room A leaves the door's link on (a link shut there left every
// AI without a route while the body stood), one standing in front of the door shuts it.
TEST_F(AINavigationMoveTest, ABodyBentAroundShutsTheRouteLinkOnlyWhenItStandsOnIt) {
    const hxAASArea& roomA = aas->AreaFile()->AreaAt(1);
    ASSERT_NE(roomA.reach, nullptr);
    // Shutting a link changes its travel flags, which the test reads back through this same
    // pointer. The checks before and after make sure it is the first link of area 1 and leads to
    // area 2.
    hxAASReachability* door = const_cast<hxAASReachability*>(roomA.reach);
    ASSERT_EQ(door->toAreaNum, 2);
    const struct {
        const char* name;
        float aiX, crateX;
        bool shut;
    } cases[] = {{"in the room", -400.0f, -250.0f, false}, {"before the door", -280.0f, -140.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hxAI* ai = AI(hxVec3(c.aiX, 0, 1));
        const std::string origin = std::to_string(c.crateX) + " 0 32";
        hxMoveable* crate = Spawn<hxMoveable>({{"size", "128 128 64"}, {"origin", origin.c_str()}, {"notPushable", "1"}});
        ASSERT_NE(crate, nullptr);
        hxVec3 steer;
        ai->CheckObstacleAvoidance(hxVec3(-20, 0, 1), steer, door);
        EXPECT_TRUE(ai->move.fl.obstacleInPath);
        EXPECT_GT(std::fabs(steer.y), 50.0f);   // bent around the crate
        EXPECT_EQ(aiRegistry.blockedReaches.size(), c.shut ? 1u : 0u);
        EXPECT_EQ((door->travelType & TFL_DISABLED) != 0, c.shut);
        // The link lives in the area data shared by both cases, so blocked links are released
        // before the registry is emptied.
        aiRegistry.UnblockAllReaches();
        aiRegistry.Clear();
        delete crate;
        delete ai;
    }
}

}  // namespace
