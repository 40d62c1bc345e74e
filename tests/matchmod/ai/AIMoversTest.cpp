// The movers over the arena's navigation areas: a walker driven by its walk animation reaches the
// far room through the door and halts done, by the route and by the master move's corners; the
// corner steps; flight bob, height and speed; the slide's timing and cap; the dead and static
// moves; the seek position's fallbacks; and the saved move started again after an action.
#include "baselib/containers/Dict.h"
#include "framework/decl/DeclPlayback.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AASGoals.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AI_pathing.h"
#include "matchmod/ai/ObstacleTracker.h"
#include "matchmod/mapents/Moveable.h"
#include "tests/matchmod/ai/ArenaMoverFixture.h"
#include "tests/support/AASMaps.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/PlaybackDecls.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using AIMoversTest = ArenaMoverFixture;

// A walk from room A to room B, whose straight line runs into the wall beside the door (the
// door spans y -64..64): the body passes the door's gap and halts done within its range. The
// master move pulls its corners tight along the crossings' edges, and the arena's crossing from
// room A into the door has room A's whole side as its edge; the master move walks an arena whose
// room A is cut in front of the door, so that crossing's edge spans the gap alone, as in a
// compiled map.
TEST_F(AIMoversTest, AWalkerReachesTheFarRoomThroughTheDoorAndHaltsDone) {
    std::vector<hxAASBoxCell> cut = AASArenaCells();
    hxAASBoxCell north = cut[0];
    hxAASBoxCell south = cut[0];
    north.box[0].y = 64.0f;
    south.box[1].y = -64.0f;
    cut[0].box[0].y = -64.0f;
    cut[0].box[1].y = 64.0f;
    cut.push_back(north);
    cut.push_back(south);
    TestFileSystem().Put("maps/mp/arenacut.aas48", AASCompileText(cut, CRC));
    hxAASLocal cutArena;
    ASSERT_TRUE(cutArena.Init("maps/mp/arenacut.aas48", CRC));
    for (const int master : {0, 1}) {
        ai_useWZMasterMove.SetInteger(master);
        hxAI* ai = AI(hxVec3(-300, 180, 1));
        if (master != 0) ai->aas = &cutArena;
        Walk(ai);
        const hxVec3 goal(160, 180, 1);
        ASSERT_TRUE(ai->MoveToPosition(goal, 8.0f)) << master;
        float worstDoorY = 0.0f;
        bool passedDoor = false;
        int frames = 0;
        for (; frames < 3000 && ai->move.command != MOVE_NONE; frames++) {
            const hxVec3 before = ai->physicsObj.OriginOf(0);
            Frame(ai);
            const hxVec3 after = ai->physicsObj.OriginOf(0);
            // The step never exceeds what the animation moves in a frame (with a little slack).
            ASSERT_LE((after - before).Length(), 4.0f * 24.0f * 0.016f + 0.01f) << master << " frame " << frames;
            if (after.x > -64.0f && after.x < 64.0f) {
                passedDoor = true;
                worstDoorY = std::fmax(worstDoorY, std::fabs(after.y));
            }
        }
        EXPECT_EQ(ai->move.command, MOVE_NONE) << master << " after " << frames;
        EXPECT_EQ(ai->move.status, MOVE_STATUS_DONE) << master;
        const hxVec3 end = ai->physicsObj.OriginOf(0);
        EXPECT_LE(std::fabs(end.x - goal.x), 8.0f) << master << " at " << end.x << " " << end.y;
        EXPECT_LE(std::fabs(end.y - goal.y), 8.0f) << master << " at " << end.x << " " << end.y;
        EXPECT_TRUE(passedDoor) << master;
        // The master move's corner lies on the gap's end itself; the turn toward the next one lags
        // by a fraction of a unit.
        EXPECT_LE(worstDoorY, master != 0 ? 65.0f : 64.0f) << master;
        delete ai;
    }
}

TEST_F(AIMoversTest, WithTheMasterMoveTheAnimMoveDoesNoWorkOfItsOwn) {
    hxAI* ai = AI(hxVec3(-300, 0, 1));
    Walk(ai);
    ai->move.command = MOVE_TO_POSITION;
    ai->move.moveDest = hxVec3(-200, 0, 1);
    ai->aas = nullptr;   // the master move needs navigation; the anim move would walk without it
    ai_useWZMasterMove.SetInteger(1);
    Frame(ai);
    EXPECT_FLOAT_EQ(ai->physicsObj.OriginOf(0).x, -300.0f);
    ai_useWZMasterMove.SetInteger(0);
    Frame(ai);
    EXPECT_GT(ai->physicsObj.OriginOf(0).x, -300.0f);
}

// The corner steps of the master move: a corner within 4 units of the start is consumed in the
// frame, and a step longer than the way to the corner lands on it.
TEST_F(AIMoversTest, MasterMoveCornersAreConsumedAndNeverOvershot) {
    ai_useWZMasterMove.SetInteger(1);
    const hxVec3 start(-300, 0, 1);
    const int roomA = Area(start);
    ASSERT_GT(roomA, 0);
    const struct {
        float cornerX;
        int numCornersAfter;
        float endX;
    } cases[] = {
        {3.0f, 1, -300.0f + 30.0f * 24.0f * 0.016f},   // consumed: the step heads on for the goal at full length
        {6.0f, 2, -294.0f},                             // 11.5 units of stride, 6 to the corner: lands on it
    };
    for (const auto& c : cases) {
        hxAI* ai = AI(start);
        Walk(ai, "stride");
        ai->move.command = MOVE_TO_POSITION;
        ai->move.moveDest = hxVec3(-100, 0, 1);
        ai->move.toAreaNum = roomA;
        ai->move.range = 8.0f;
        ai->move.pathStartPos = start;
        ai->move.pathStartArea = roomA;
        ai->move.pathGoalPos = ai->move.moveDest;
        ai->move.pathGoalArea = roomA;
        ai->move.cornersGoalArea = roomA;
        ai->move.cornersTime = gameLocal.gameTime;
        ai->move.numCorners = 2;
        ai->move.corners[1].pos = ai->move.moveDest;
        ai->move.corners[2].pos = start + hxVec3(c.cornerX, 0, 0);
        Frame(ai);
        EXPECT_EQ(ai->move.numCorners, c.numCornersAfter) << c.cornerX;
        EXPECT_NEAR(ai->physicsObj.OriginOf(0).x, c.endX, 0.01f) << c.cornerX;
        EXPECT_NEAR(ai->physicsObj.OriginOf(0).y, 0.0f, 0.01f) << c.cornerX;
        delete ai;
    }
}

// A route of 59 hops down a row of cells: the list keeps the 47 corners nearest the goal, the
// goal itself in slot 1.
TEST_F(AIMoversTest, ALongCornerRouteKeepsTheCornersNearestTheGoal) {
    TestFileSystem().Put("maps/mp/row.aas48", AASCompileText(AASGridCells(60, 1), CRC));
    hxAASLocal row;
    ASSERT_TRUE(row.Init("maps/mp/row.aas48", CRC));
    ai_useWZMasterMove.SetInteger(1);
    hxAI* ai = AI(hxVec3(32, 32, 1));
    ai->aas = &row;
    Walk(ai);
    const hxVec3 goal(60 * 64 - 32, 32, 1);
    ASSERT_TRUE(ai->MoveToPosition(goal, 8.0f));
    Frame(ai);
    EXPECT_EQ(ai->move.numCorners, hxAIMoveState::MAX_CORNERS - 1);
    EXPECT_EQ(ai->move.cornersGoalArea, ai->move.pathGoalArea);
    EXPECT_NEAR(ai->move.corners[1].pos.x, ai->move.pathGoalPos.x, 1e-3f);
    // Each corner lies nearer the goal than the one after it in the list.
    for (int i = 2; i <= ai->move.numCorners; i++) {
        EXPECT_LT(ai->move.corners[i].pos.x, ai->move.corners[i - 1].pos.x) << i;
    }
    EXPECT_GT(ai->move.corners[ai->move.numCorners].pos.x, 64.0f) << "the corners nearest the start were dropped";
    for (int i = 0; i < 4000 && ai->move.command != MOVE_NONE; i++) Frame(ai);
    EXPECT_EQ(ai->move.status, MOVE_STATUS_DONE);
    EXPECT_NEAR(ai->physicsObj.OriginOf(0).x, goal.x, 8.0f);
    EXPECT_NEAR(ai->physicsObj.OriginOf(0).y, goal.y, 8.0f);
    delete ai;
}

TEST_F(AIMoversTest, AMovingObstacleOnTheWayToTheCornerBlocksFor1500Ms) {
    TrackOnArena();
    ai_useWZMasterMove.SetInteger(1);
    const hxVec3 start(-300, 0, 1);
    const int roomA = Area(start);
    // Numbered below the walker: a moving actor numbered above it would give way.
    hxAI* other = AI(hxVec3(-250, 60, 1), "passer");
    hxAI* ai = AI(start);
    Walk(ai);
    ai->move.command = MOVE_TO_POSITION;
    ai->move.moveDest = hxVec3(-100, 0, 1);
    ai->move.toAreaNum = roomA;
    ai->move.range = 8.0f;
    ai->move.pathStartPos = start;
    ai->move.pathStartArea = roomA;
    ai->move.pathGoalPos = ai->move.moveDest;
    ai->move.pathGoalArea = roomA;
    ai->move.cornersGoalArea = roomA;
    ai->move.cornersTime = gameLocal.gameTime;
    ai->move.numCorners = 1;
    ai->move.corners[1].pos = ai->move.moveDest;
    obstacleTracker.Track(other);
    obstacleTracker.UpdatePending();   // its outline, linked into room A
    wzTrackedObstacle* record = obstacleTracker.RecordOf(other->entityNumber);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(obstacleTracker.pending.Num() == 0);
    // The passer's motion is set by hand: no batch may redo it from where it stands.
    record->lastOrigin = hxVec3(-250, -50, 1);
    record->leadPoint = hxVec3(-250, 50, 1);
    record->lastMoveTime = gameLocal.gameTime - 100;
    Frame(ai);
    EXPECT_TRUE(ai->move.fl.blocked);
    EXPECT_TRUE(ai->move.fl.obstacleInPath);
    EXPECT_EQ(ai->move.blockTime, gameLocal.gameTime + 1500);
    EXPECT_EQ(ai->move.obstacle.GetEntity(), other);
    // Once it has stood for 800 ms it is no moving obstacle any more.
    record->lastMoveTime = gameLocal.gameTime - 800;
    ai->move.blockTime = 0;
    ai->move.fl.blocked = false;
    Frame(ai);
    EXPECT_FALSE(ai->move.fl.obstacleInPath);
    EXPECT_FALSE(ai->move.fl.blocked);
    EXPECT_EQ(ai->move.numCorners, 1);
    hxAI::ResetMoveTracking();
}

// The check of the way to the next corner sees standing outlines: it steers for a corner of the
// outline it would walk into, on the side away from the obstacle (or for the hit point when that
// corner lies beyond the room), and waits where no corner can be walked round (searching again)
// or the corner lies inside it.
TEST_F(AIMoversTest, AStandingOutlineOnTheWayToTheCornerIsSteeredRound) {
    ai_useWZMasterMove.SetInteger(1);
    const hxVec3 start(-300, 0, 1);
    const int roomA = Area(start);
    const int door = Area(hxVec3(0, 0, 1));
    ASSERT_GT(roomA, 0);
    ASSERT_GT(door, 0);
    enum Outcome { FIRST_CORNER, SECOND_CORNER, HIT_POINT, NO_CORNER, INSIDE };
    const struct {
        const char* name;
        float goalX;
        float standerY;
        bool firstUsable;
        bool secondUsable;
        bool firstBeyondRoom;
        Outcome outcome;
    } cases[] = {
        {"both corners free: the first", -100.0f, 0.0f, true, true, false, FIRST_CORNER},
        {"standing right of the line: the second, on the left", -100.0f, -10.0f, true, true, false, SECOND_CORNER},
        {"standing left of the line: the first, on the right", -100.0f, 10.0f, true, true, false, FIRST_CORNER},
        {"the first not usable: the second", -100.0f, 0.0f, false, true, false, SECOND_CORNER},
        {"the first beyond the room: the hit point", -100.0f, 0.0f, true, true, true, HIT_POINT},
        {"no corner usable: blocked, searched again", -100.0f, 0.0f, false, false, false, NO_CORNER},
        {"the corner inside the outline: blocked", -220.0f, 0.0f, true, true, false, INSIDE},
    };
    for (const auto& c : cases) {
        TrackOnArena();
        hxAI* ai = AI(start);
        hxAI* other = AI(hxVec3(-220, c.standerY, 1), "stander");
        Walk(ai);
        ai->move.command = MOVE_TO_POSITION;
        ai->move.moveDest = hxVec3(c.goalX, 0, 1);
        ai->move.toAreaNum = roomA;
        ai->move.range = 8.0f;
        ai->move.pathStartPos = start;
        ai->move.pathStartArea = roomA;
        ai->move.pathGoalPos = ai->move.moveDest;
        ai->move.pathGoalArea = roomA;
        ai->move.cornersGoalArea = roomA;
        ai->move.cornersTime = gameLocal.gameTime;
        ai->move.numCorners = 1;
        ai->move.corners[1].pos = ai->move.moveDest;
        obstacleTracker.Track(other);
        obstacleTracker.UpdatePending();
        wzTrackedObstacle* record = obstacleTracker.RecordOf(other->entityNumber);
        ASSERT_NE(record, nullptr) << c.name;
        record->lastMoveTime = gameLocal.gameTime - 1000;   // standing: tested by its outline
        wzObstacleCorners& outline = record->navSet[0];
        // The walk line meets the west edge, corners 0 and 1.
        ASSERT_LT(outline.corners[0].x, -220.0f) << c.name;
        ASSERT_EQ(outline.corners[0].x, outline.corners[1].x) << c.name;
        ASSERT_EQ(outline.cornerArea[0], &aas->GetFile()->AreaAt(roomA)) << c.name;
        if (!c.firstUsable) outline.cornerArea[0] = nullptr;
        if (!c.secondUsable) outline.cornerArea[1] = nullptr;
        if (c.firstBeyondRoom) outline.cornerArea[0] = &aas->GetFile()->AreaAt(door);
        Frame(ai);
        const int now = gameLocal.gameTime;
        EXPECT_TRUE(ai->move.fl.obstacleInPath) << c.name;
        EXPECT_EQ(ai->move.obstacle.GetEntity(), other) << c.name;
        const hxVec3 seek = ai->move.seekPos.pos;
        switch (c.outcome) {
            case FIRST_CORNER:
            case SECOND_CORNER: {
                const hxVec3& corner = outline.corners[c.outcome == FIRST_CORNER ? 0 : 1];
                EXPECT_FALSE(ai->move.fl.blocked) << c.name;
                EXPECT_FLOAT_EQ(seek.x, corner.x) << c.name;
                EXPECT_FLOAT_EQ(seek.y, corner.y) << c.name;
                EXPECT_EQ(ai->move.cornersGoalArea, roomA) << c.name;
                break;
            }
            case HIT_POINT:
                EXPECT_FALSE(ai->move.fl.blocked) << c.name;
                EXPECT_NEAR(seek.x, outline.corners[0].x, 1e-3f) << c.name;
                EXPECT_NEAR(seek.y, 0.0f, 1e-3f) << c.name;
                break;
            case NO_CORNER:
                EXPECT_TRUE(ai->move.fl.blocked) << c.name;
                EXPECT_EQ(ai->move.blockTime, now + 3250) << c.name;
                EXPECT_EQ(ai->move.cornersGoalArea, 0) << c.name;
                break;
            case INSIDE:
                EXPECT_TRUE(ai->move.fl.blocked) << c.name;
                EXPECT_EQ(ai->move.blockTime, now + 1050) << c.name;
                EXPECT_EQ(ai->move.cornersGoalArea, roomA) << c.name;
                break;
        }
        delete ai;
        delete other;
    }
}

// A walker of the master move whose straight way to the goal runs through a standing AI walks
// round its outline without the bodies ever meeting, and arrives.
TEST_F(AIMoversTest, TheMasterMoveWalksRoundAStandingAI) {
    TrackOnArena();
    ai_useWZMasterMove.SetInteger(1);
    hxAI* ai = AI(hxVec3(-420, 0, 1));
    hxAI* stander = AI(hxVec3(-260, 0, 1), "stander");
    obstacleTracker.Track(stander);
    obstacleTracker.UpdatePending();
    wzTrackedObstacle* record = obstacleTracker.RecordOf(stander->entityNumber);
    ASSERT_NE(record, nullptr);
    record->lastMoveTime = gameLocal.gameTime - 1000;
    Walk(ai);
    const hxVec3 goal(-100, 0, 1);
    ASSERT_TRUE(ai->MoveToPosition(goal, 8.0f));
    bool steered = false;
    int frames = 0;
    for (; frames < 2000 && ai->move.command != MOVE_NONE; frames++) {
        Frame(ai);
        steered = steered || ai->move.fl.obstacleInPath;
        const hxBounds body = BOX + ai->physicsObj.OriginOf(0);
        const hxBounds other = BOX + stander->physicsObj.OriginOf(0);
        const bool touching = body[1].x >= other[0].x && body[0].x <= other[1].x && body[1].y >= other[0].y &&
                              body[0].y <= other[1].y;
        ASSERT_FALSE(touching) << "frame " << frames << " at " << ai->physicsObj.OriginOf(0).ToString();
    }
    EXPECT_TRUE(steered);
    EXPECT_EQ(ai->move.status, MOVE_STATUS_DONE) << "after " << frames;
    const hxVec3 end = ai->physicsObj.OriginOf(0);
    EXPECT_LE(std::fabs(end.x - goal.x), 8.0f) << end.ToString();
    EXPECT_LE(std::fabs(end.y - goal.y), 8.0f) << end.ToString();
}

TEST_F(AIMoversTest, TheObstacleDisplayDrawsEveryTrackedOutlineOnceAFrame) {
    hxAI::ResetMoveTracking();
    ai_useWZMasterMove.SetInteger(1);
    const hxVec3 start(-300, 0, 1);
    hxAI* ai = AI(start);
    hxAI* other = AI(hxVec3(-250, 60, 1), "passer");
    Walk(ai);
    ASSERT_TRUE(ai->MoveToPosition(hxVec3(-100, 0, 1), 8.0f));
    obstacleTracker.Track(other);
    wzTrackedObstacle* record = obstacleTracker.RecordOf(other->entityNumber);
    ASSERT_NE(record, nullptr);
    record->queued = false;
    obstacleTracker.pending.Clear();
    record->lastOrigin = hxVec3(-250, 40, 1);
    record->leadPoint = hxVec3(-250, 80, 1);
    record->lastMoveTime = gameLocal.gameTime - 100;
    hxRecordingRenderWorld world;
    hxRenderWorld* savedWorld = gameLocal.renderWorld;
    gameLocal.renderWorld = &world;
    ai_showObstacleAvoidance.SetBool(true);
    Frame(ai);
    ai->move.fl.blocked = false;
    ai->move.blockTime = 0;
    ai->Move();   // a second AI's move in the same frame draws the records no more
    ai_showObstacleAvoidance.SetBool(false);
    gameLocal.renderWorld = savedWorld;
    const std::string yellow = "line " + recorders::V4(hxVec4(1.0f, 1.0f, 0.0f, 1.0f)) + " |";
    const std::string brown = "arrow " + recorders::V4(hxVec4(0.4f, 0.35f, 0.08f, 1.0f)) + " |";
    int outline = 0;
    int motion = 0;
    for (const std::string& call : world.calls) {
        outline += call.rfind(yellow, 0) == 0;
        motion += call.rfind(brown, 0) == 0;
    }
    EXPECT_EQ(outline, 4);
    EXPECT_EQ(motion, 1);
    hxAI::ResetMoveTracking();
}

TEST_F(AIMoversTest, AReachedDestinationHaltsInTheSameFrame) {
    hxAI* ai = AI(hxVec3(-300, 0, 1));
    ai->move.command = MOVE_TO_POSITION;
    ai->move.moveDest = hxVec3(-296, 2, 1);
    ai->move.range = 8.0f;
    Frame(ai);
    EXPECT_EQ(ai->move.command, MOVE_NONE);
    EXPECT_EQ(ai->move.status, MOVE_STATUS_DONE);
}

// With simple think the AI keeps its seek point; the enemy move may step past it, a later
// command never does.
TEST_F(AIMoversTest, OnlyTheEnemyMoveOvershootsItsSeekPoint) {
    const float step = 4.0f * 24.0f * 0.016f;
    const struct {
        int command;
        float moved;
    } cases[] = {{MOVE_TO_ENEMY, step}, {MOVE_TO_POSITION, 0.5f}};
    for (const auto& c : cases) {
        hxAI* ai = AI(hxVec3(-300, 0, 1));
        hxAI* foe = AI(hxVec3(200, 0, 1), "foe");
        Walk(ai);
        ai->enemy.ent.Set(foe);
        ai->enemy.lastKnownPosition = hxVec3(200, 0, 1);
        ai->move.command = c.command;
        ai->move.moveDest = hxVec3(-100, 0, 1);
        ai->move.range = 8.0f;
        ai->move.seekPos.pos = hxVec3(-299.5f, 0, 1);
        ai->aifl.simpleThink = true;
        Frame(ai);
        EXPECT_NEAR(ai->physicsObj.OriginOf(0).x, -300.0f + c.moved, 1e-3f) << c.command;
        EXPECT_EQ(ai->move.status, MOVE_STATUS_MOVING) << c.command;
        delete ai;
        delete foe;
    }
}

// While the legs change direction the animation sets the speed and the path the direction.
TEST_F(AIMoversTest, AWalkAlongThePathTakesTheAnimationsSpeedTowardTheSeekPoint) {
    hxAI* ai = AI(hxVec3(-300, 0, 1));
    Walk(ai);
    ai->move.fl.animMove = false;
    ai->move.fl.animMoveAlongPath = true;
    ai->move.command = MOVE_TO_POSITION;
    ai->move.moveDest = hxVec3(-300, 200, 1);
    ai->move.range = 8.0f;
    ai->move.seekPos.pos = hxVec3(-300, 100, 1);   // to its left, while it faces +x
    ai->aifl.simpleThink = true;
    Frame(ai);
    const hxVec3 o = ai->physicsObj.OriginOf(0);
    EXPECT_NEAR(o.x, -300.0f, 1e-3f);
    EXPECT_NEAR(o.y, 4.0f * 24.0f * 0.016f, 1e-3f);
    // With neither flag the AI stands whatever its command.
    ai->move.fl.animMoveAlongPath = false;
    Frame(ai);
    EXPECT_EQ(ai->physicsObj.OriginOf(0), o);
}

TEST_F(AIMoversTest, TurningPivotsAboutTheModelOffset) {
    hxAI* ai = AI(hxVec3(-300, 0, 1));
    const hxMat3 turned = hxAngles(0.0f, 90.0f, 0.0f).ToMat3();
    hxVec3 delta;
    ai->MoveDeltaFromAnim(hxMat3::IDENTITY, turned, delta);
    EXPECT_NEAR(delta.Length(), 0.0f, 1e-5f) << "no offset, no animation: no movement";
    ai->modelOffset = hxVec3(10, 0, 0);
    ai->MoveDeltaFromAnim(hxMat3::IDENTITY, turned, delta);
    EXPECT_NEAR(delta.x, 10.0f, 1e-4f);
    EXPECT_NEAR(delta.y, -10.0f, 1e-4f);
    EXPECT_NEAR(delta.z, 0.0f, 1e-4f);
}

// A slide to a position over the anim move ends in the frame the game time reaches its end, on
// the destination in x and y; the slide move ends on the same frame.
TEST_F(AIMoversTest, ASlideOf500MsEndsOnTime) {
    for (const int type : {MOVETYPE_ANIM, MOVETYPE_SLIDE}) {
        hxAI* ai = AI(hxVec3(-300, 0, 1));
        ai->move.moveType = type;
        ai->move.fly_speed = 1000.0f;
        const hxVec3 dest(-250, 30, 1);
        ASSERT_TRUE(ai->SlideToPosition(dest, 0.5f));
        const int end = ai->move.startTime + ai->move.duration;
        ASSERT_GE(ai->move.duration, 500);
        int doneAt = 0;
        for (int i = 0; i < 100 && doneAt == 0; i++) {
            Frame(ai);
            if (ai->move.command == MOVE_NONE) doneAt = gameLocal.gameTime;
        }
        EXPECT_GE(doneAt, end) << type;
        EXPECT_LT(doneAt, end + FRAME_MS) << type;
        EXPECT_TRUE(ai->move.fl.animMove) << type;
        if (type == MOVETYPE_ANIM) {
            EXPECT_NEAR(ai->physicsObj.OriginOf(0).x, dest.x, 0.01f);
            EXPECT_NEAR(ai->physicsObj.OriginOf(0).y, dest.y, 0.01f);
        }
        delete ai;
    }
}

TEST_F(AIMoversTest, ASliderWithoutFlySpeedKeepsOnlyItsVerticalVelocity) {
    hxAI* ai = AI(hxVec3(-300, 0, 100));
    ai->move.moveType = MOVETYPE_SLIDE;
    ai->move.fly_speed = 0.0f;
    ai->move.command = MOVE_STRAIGHT_TO_POSITION;
    ai->move.moveDest = hxVec3(-100, 0, 100);
    ai->physicsObj.AssignLinearVelocity(hxVec3(50, 50, -20));
    Frame(ai);
    const hxVec3 v = ai->physicsObj.LinearVelocityOf(0);
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_FLOAT_EQ(v.y, 0.0f);
    EXPECT_FALSE(ai->move.fl.blocked);
}

TEST_F(AIMoversTest, TwoFliersBobOutOfPhaseAndNoStrengthChangesNothing) {
    hxAI* a = AI(hxVec3(-300, 0, 100), "flier_a");
    hxAI* b = AI(hxVec3(-300, 100, 100), "flier_b");
    ASSERT_NE(a->entityNumber, b->entityNumber);
    for (hxAI* f : {a, b}) {
        f->move.fly_bob_strength = 50.0f;
        f->move.fly_bob_horz = 2.7f;
        f->move.fly_bob_vert = 2.0f;
    }
    hxVec3 va(0, 0, 0), vb(0, 0, 0);
    a->AddFlyBob(va);
    b->AddFlyBob(vb);
    EXPECT_GT((va - vb).Length(), 0.01f);
    // The up-and-down wave runs at fly_bob_horz, the sideways one at fly_bob_vert.
    const float t = static_cast<float>(a->entityNumber * 497 + gameLocal.gameTime) * 0.001f;
    EXPECT_NEAR(va.z, std::sin(t * 2.7f) * 50.0f * 0.016f, 2e-3f);
    EXPECT_NEAR(va.y, std::sin(t * 2.0f) * 50.0f * 0.016f, 2e-3f);
    a->move.fly_bob_strength = 0.0f;
    hxVec3 still(1, 2, 3);
    a->AddFlyBob(still);
    EXPECT_EQ(still, hxVec3(1, 2, 3));
}

TEST_F(AIMoversTest, TheFlySpeedRampSlowsInsideTheWalkRange) {
    hxAI* ai = AI(hxVec3(-300, 0, 100));
    ai->move.speed = 300.0f;
    const struct {
        float walkRange;
        float distance;
        float cap;
    } cases[] = {
        {100.0f, 50.0f, 75.0f},     // 50² / 100² = a quarter
        {100.0f, 20.0f, 30.0f},     // never below a tenth
        {0.0f, 20.0f, 300.0f},      // no walk range: full speed, no division
        {-5.0f, 20.0f, 300.0f},
    };
    for (const auto& c : cases) {
        ai->move.walkRange = c.walkRange;
        ai->move.moveDest = hxVec3(-300.0f + c.distance, 0, 100);
        hxVec3 v(1000, 0, 0);
        float longest = 0.0f;
        for (int i = 0; i < 2000; i++) {
            ai->RampFlySpeed(v);
            if (i > 10) longest = std::fmax(longest, v.Length());
        }
        EXPECT_TRUE(std::isfinite(v.x)) << c.walkRange;
        EXPECT_LE(longest, c.cap + 1e-3f) << c.walkRange << " " << c.distance;
        // The damping holds the speed a little under its target.
        EXPECT_GT(v.Length(), c.cap * 0.8f) << c.walkRange << " " << c.distance;
    }
}

// Without a floor the fixture's physics rests the body after each step, so one frame is checked.
TEST_F(AIMoversTest, AFlierWithoutSpeedDoesNotSeekAndSlowsDown) {
    hxAI* ai = AI(hxVec3(-300, 0, 100));
    ai->move.moveType = MOVETYPE_FLY;
    ai->move.fly_bob_strength = 0.0f;
    ai->move.command = MOVE_TO_POSITION;   // no height adjustment
    ai->move.moveDest = hxVec3(-400, 0, 100);
    ai->move.range = 4.0f;
    ai->move.speed = 0.0f;
    ai->physicsObj.AssignLinearVelocity(hxVec3(100, 0, 0));
    Frame(ai);
    const hxVec3 o = ai->physicsObj.OriginOf(0);
    // Still moving away from its destination, a little slower than it was.
    EXPECT_GT(o.x, -300.0f);
    EXPECT_LT(o.x, -300.0f + 100.0f * 0.016f);
    EXPECT_FLOAT_EQ(o.y, 0.0f);
    EXPECT_FLOAT_EQ(o.z, 100.0f);
    EXPECT_EQ(ai->move.seekPos.pos, ai->move.moveDest);   // the straight line was clear
}

TEST_F(AIMoversTest, AHoveringFlierWithoutBobRunsNoPhysics) {
    hxAI* ai = AI(hxVec3(-300, 0, 100));
    ai->move.moveType = MOVETYPE_FLY;
    ai->move.fl.disabled = true;
    ai->physicsObj.AssignLinearVelocity(hxVec3(100, 0, 0));
    Frame(ai);
    EXPECT_FLOAT_EQ(ai->physicsObj.OriginOf(0).x, -300.0f);
    ai->spawnArgs.Set("alwaysBob", "1");
    Frame(ai);
    EXPECT_GT(ai->physicsObj.OriginOf(0).x, -300.0f);
}

TEST_F(AIMoversTest, ADeadAISettlesAndAnUnknownMoveTypeMovesNothing) {
    hxAI* ai = AI(hxVec3(-300, 0, 1));
    Walk(ai);
    ai->move.moveType = MOVETYPE_DEAD;
    ai->physicsObj.AssignForceDeltaMove(true);
    Frame(ai);
    EXPECT_GT(ai->physicsObj.OriginOf(0).x, -300.0f) << "the dead move plays the animation's own movement";
    const hxVec3 at = ai->physicsObj.OriginOf(0);
    ai->move.moveType = 99;
    ai_speeds.SetBool(true);
    Frame(ai);
    ai_speeds.SetBool(false);
    EXPECT_EQ(ai->physicsObj.OriginOf(0), at);
}

// ---- The seek position --------------------------------------------------------------------------

TEST_F(AIMoversTest, ALostRouteKeepsApproachingByTheWanderRule) {
    // Far below the arena the AI stands in no area, so no route starts from it.
    hxAI* ai = AI(hxVec3(-300, 0, -5000));
    ai->move.command = MOVE_TO_POSITION;
    ai->move.moveDest = hxVec3(-100, 0, 1);
    ai->move.toAreaNum = Area(ai->move.moveDest);
    ASSERT_GT(ai->move.toAreaNum, 0);
    ai->move.range = 8.0f;
    hxVec3 seek;
    EXPECT_TRUE(ai->ComputeSeekPos(seek, nullptr));
    EXPECT_TRUE(ai->move.fl.goalUnreachable);
    EXPECT_GT(seek.x, -300.0f);   // toward the destination
    EXPECT_EQ(ai->move.command, MOVE_TO_POSITION);
    ai->physics->PlaceOrigin(hxVec3(-300, 0, 1));
    const hxAASReachability* reach = reinterpret_cast<const hxAASReachability*>(1);
    EXPECT_TRUE(ai->ComputeSeekPos(seek, &reach));
    EXPECT_FALSE(ai->move.fl.goalUnreachable);
    EXPECT_EQ(ai->move.nextWanderTime, 0);
}

TEST_F(AIMoversTest, SeekPositionsOfTheCommandsThatDoNotRoute) {
    hxAI* ai = AI(hxVec3(-300, 0, 1));
    hxVec3 seek;
    // A straight move answers false with its destination until it arrives.
    ai->move.command = MOVE_STRAIGHT_TO_POSITION;
    ai->move.moveDest = hxVec3(-200, 0, 1);
    EXPECT_FALSE(ai->ComputeSeekPos(seek, nullptr));
    EXPECT_EQ(seek, ai->move.moveDest);
    EXPECT_EQ(ai->move.command, MOVE_STRAIGHT_TO_POSITION);
    // A wander never arrives: its destination moves 256 ahead every frame.
    ai->move.command = MOVE_WANDER;
    ai->move.toAreaNum = 0;
    ai->move.moveDest = hxVec3(-300, 0, 1);
    EXPECT_TRUE(ai->ComputeSeekPos(seek, nullptr));
    EXPECT_EQ(ai->move.command, MOVE_WANDER);
    EXPECT_NEAR(ai->move.moveDest.x, -300.0f + 256.0f, 0.01f);
    // A flier near its destination with a clear line steers straight at it.
    ai->move.moveType = MOVETYPE_FLY;
    ai->move.command = MOVE_TO_POSITION;
    ai->move.moveDest = hxVec3(-200, 50, 80);
    ai->move.range = 4.0f;
    EXPECT_FALSE(ai->ComputeSeekPos(seek, nullptr));
    EXPECT_EQ(seek, ai->move.moveDest);
    // A slide steers by its own timing.
    ai->move.command = MOVE_SLIDE_TO_POSITION;
    EXPECT_FALSE(ai->ComputeSeekPos(seek, nullptr));
    EXPECT_EQ(seek, ai->physicsObj.OriginOf(0));
}

// ---- Re-issuing the saved move ------------------------------------------------------------------

TEST_F(AIMoversTest, TheSavedMoveStartsAgainFromTheNewPosition) {
    hxAI* ai = AI(hxVec3(-300, 0, 1));
    // A saved slide of 500 ms restarts as one of 500 ms toward the saved destination.
    ai->savedMove.command = MOVE_SLIDE_TO_POSITION;
    ai->savedMove.moveDest = hxVec3(-200, 0, 1);
    ai->savedMove.duration = 500;
    ai->physics->PlaceOrigin(hxVec3(-280, 0, 1));
    ai->ReissueSavedMove();
    EXPECT_EQ(ai->move.command, MOVE_SLIDE_TO_POSITION);
    EXPECT_GE(ai->move.duration, 500);
    EXPECT_LT(ai->move.duration, 500 + FRAME_MS + 1);
    EXPECT_NEAR(ai->move.moveDir.x, 80.0f / (ai->move.duration * 0.001f), 0.01f);
    // A saved face-enemy move without the enemy ends not found.
    ai->savedMove.command = MOVE_FACE_ENEMY;
    ai->ReissueSavedMove();
    EXPECT_EQ(ai->move.command, MOVE_NONE);
    EXPECT_EQ(ai->move.status, MOVE_STATUS_DEST_NOT_FOUND);
    // A saved tether move is not re-issued: the move stays as it is.
    ai->move.command = MOVE_TO_POSITION;
    ai->move.moveDest = hxVec3(-150, 0, 1);
    ai->move.toAreaNum = Area(ai->move.moveDest);
    ai->savedMove.command = MOVE_TO_TETHER;
    ai->ReissueSavedMove();
    EXPECT_EQ(ai->move.command, MOVE_TO_POSITION);
    EXPECT_EQ(ai->move.moveDest, hxVec3(-150, 0, 1));
    // A saved position move routes again with its saved range.
    ai->savedMove.command = MOVE_TO_POSITION;
    ai->savedMove.moveDest = hxVec3(150, 0, 1);
    ai->savedMove.range = 12.0f;
    ai->ReissueSavedMove();
    EXPECT_EQ(ai->move.command, MOVE_TO_POSITION);
    EXPECT_FLOAT_EQ(ai->move.range, 12.0f);
    EXPECT_EQ(ai->move.toAreaNum, Area(hxVec3(150, 0, 1)));
}

// ---- Searched goal moves ----------------------------------------------------------------------------

TEST_F(AIMoversTest, AnOutOfRangeSearchFromItselfMovesWithRangeEight) {
    hxAI* ai = AI(hxVec3(-300, 0, 1));
    EXPECT_FALSE(ai->SeekPositionOutOfRange(nullptr, 300.0f, 0.0f));
    EXPECT_EQ(ai->move.command, MOVE_NONE);
    ASSERT_TRUE(ai->SeekPositionOutOfRange(ai, 300.0f, 100.0f));
    ASSERT_EQ(ai->move.command, MOVE_OUT_OF_RANGE);
    EXPECT_FLOAT_EQ(ai->move.range, 8.0f);
    EXPECT_EQ(ai->move.goalEntity.GetEntity(), ai);
    EXPECT_GT(ai->move.toAreaNum, 0);
}

// Stepping aside from a push looks for a spot up to half the follow range's span away, any
// nearer one included.
TEST_F(AIMoversTest, APushedAIStepsToASpotNearerThanItsFollowRange) {
    hxAI* ai = AI(hxVec3(-300, 0, 1));
    hxAI* pusher = AI(hxVec3(-290, 0, 1), "pusher");
    aiRegistry.AddToTeam(pusher);   // the pusher's spot is taken
    ai->pushedBy.Set(pusher);
    const float range = (ai->move.followRange.x + ai->move.followRange.y) / 2.0f;
    ai->combat.tacticalCurrent = AITACTICAL_NONE;
    ai->combat.tacticalMaskUpdate = 1 << AITACTICAL_MOVE_PLAYERPUSH;
    ASSERT_TRUE(ai->SelectTactical());
    EXPECT_EQ(ai->combat.tacticalCurrent, AITACTICAL_MOVE_PLAYERPUSH);
    ASSERT_EQ(ai->move.command, MOVE_OUT_OF_RANGE);
    EXPECT_LT((ai->move.moveDest - hxVec3(-290, 0, 1)).Length(), range - 8.0f);
}

TEST_F(AIMoversTest, AnAttackSearchReplacesASearchOfAnotherKind) {
    hxAI* ai = AI(hxVec3(-300, 0, 1));
    hxAI* foe = AI(hxVec3(150, 0, 1), "foe");
    EXPECT_FALSE(ai->MoveToAttackPosition(nullptr, -1));
    ai->pendingGoalSearch = std::make_unique<wzAASFindGoalOutOfRange>(ai);
    ai->MoveToAttackPosition(foe, -1);
    EXPECT_EQ(dynamic_cast<wzAASFindGoalOutOfRange*>(ai->pendingGoalSearch.get()), nullptr);
    if (ai->pendingGoalSearch != nullptr) {
        EXPECT_NE(dynamic_cast<wzAASFindGoalForAttack*>(ai->pendingGoalSearch.get()), nullptr);
    }
}

TEST_F(AIMoversTest, KeysThatAreNoNumbersAreTakenAsZero) {
    hxDict keys;
    keys.Set("walkRange", "nan");
    keys.Set("fly_speed", "inf");
    keys.Set("fly_bob_strength", "-nan");
    hxAIMoveState state;
    state.ReadSpawnArgs(keys);
    EXPECT_EQ(state.walkRange, 0.0f);
    EXPECT_EQ(state.fly_speed, 0.0f);
    EXPECT_EQ(state.fly_bob_strength, 0.0f);
    EXPECT_FLOAT_EQ(state.fly_seek_scale, 4.0f);
}

// ---- Recorded playback ----------------------------------------------------------------------------

// Five samples two a second along x, the last two turned to yaw 270 (then 90 once normalised).
const char* const ARENA_WALK = R"(playback playbacks/arena_walk
{
	sequence { origin 0.0,0.0,0.0 frameRate 2.0 }
	data
	{
		{ pos -200.0,0.0,1.0 ang 0.0,0.0 }
		{ pos -136.0,0.0,1.0 }
		{ pos -72.0,0.0,1.0 }
		{ pos -8.0,0.0,1.0 ang 0.0,270.0 }
		{ pos 56.0,0.0,1.0 }
	}
})";

// Where the declaration itself puts the playback t ms after its start.
hxVec3 RecordedAt(const wzDeclPlayback* playback, int t) {
    wzPlaybackFrame frame{};
    playback->ReadFrame(PBCB_POSITION | PBCB_ANGLES, float(t) * 0.001f, float(t) * 0.001f, &frame);
    return frame.origin;
}

TEST_F(AIMoversTest, ARecordedPlaybackReplaysItsPositions) {
    hxPlaybackDecls playbacks;
    playbacks.Define("playbacks/arena_walk", ARENA_WALK);
    const wzDeclPlayback* recorded = playbacks.FindPlayback("playbacks/arena_walk", false);
    ASSERT_NE(recorded, nullptr);
    for (const int relative : {0, 1}) {
        hxAI* ai = AI(hxVec3(-300, 180, 1));
        ai->spawnArgs.Set("intro_walk", "playbacks/arena_walk");
        const int flags = PBCB_POSITION | PBCB_ANGLES | (relative ? wzAIPlaybackState::PLAYBACK_RELATIVE : 0);
        ASSERT_TRUE(ai->StartScriptedPlaybackMove("intro_walk", flags, 0)) << relative;
        EXPECT_TRUE(ai->aifl.scripted);
        EXPECT_EQ(ai->move.command, MOVE_PLAYBACK);
        EXPECT_EQ(ai->move.moveType, MOVETYPE_PLAYBACK);
        // Relative: the recording's first sample lands where the AI stood.
        const hxVec3 shift = relative ? hxVec3(-300, 180, 1) - recorded->origin : hxVec3(0, 0, 0);
        const int start = gameLocal.gameTime;
        int frames = 0;
        for (; frames < 200 && ai->playbackMove.IsRunning(); frames++) {
            Frame(ai);
            if (!ai->playbackMove.IsRunning()) break;
            const int t = gameLocal.gameTime - start;
            const hxVec3 expected = RecordedAt(recorded, t) + shift;
            ASSERT_LE((ai->physicsObj.OriginOf(0) - expected).Length(), 0.01f) << relative << " at " << t;
            if (t == 1008) {
                // The line's middle: a uniform spline over evenly spaced samples passes through it.
                EXPECT_NEAR(ai->physicsObj.OriginOf(0).x, -72.0f + 64.0f * 2.0f * 0.008f + shift.x, 0.05f);
            }
        }
        // The recording's length at 16 ms a frame, and the AI stays at the last sample, not at zero.
        EXPECT_NEAR(frames, int(recorded->duration * 1000.0f) / FRAME_MS, 2) << relative;
        EXPECT_GT(ai->physicsObj.OriginOf(0).x, 0.0f + shift.x) << relative;
        EXPECT_FLOAT_EQ(ai->move.yaw_current, 270.0f) << relative;
        EXPECT_FLOAT_EQ(ai->move.yaw_ideal, -90.0f) << relative;
        EXPECT_EQ(ai->State_ScriptedPlaybackMove(hxStateParms()), SRESULT_DONE) << relative;
        delete ai;
    }
}

TEST_F(AIMoversTest, ASecondPlaybackBlendsOutOfTheFirstAlongASineQuarter) {
    hxPlaybackDecls playbacks;
    playbacks.Define("playbacks/arena_walk", ARENA_WALK);
    hxAI* ai = AI(hxVec3(-300, 180, 1));
    ai->spawnArgs.Set("walk", "playbacks/arena_walk");
    ASSERT_TRUE(ai->StartScriptedPlaybackMove("walk", PBCB_POSITION, 0));
    for (int i = 0; i < 10; i++) Frame(ai);
    const int firstStart = gameLocal.gameTime - 10 * FRAME_MS;
    // The same recording again, 200 units to the side of where the AI now stands, over 10 frames.
    ai->physicsObj.PlaceOrigin(ai->physicsObj.OriginOf(0) + hxVec3(0, 200, 0));
    const hxVec3 from = ai->physicsObj.OriginOf(0);
    ASSERT_TRUE(ai->playbackMove.Start("playbacks/arena_walk", ai, PBCB_POSITION | wzAIPlaybackState::PLAYBACK_RELATIVE, 10));
    EXPECT_EQ(ai->playbackMove.blendDuration, 160);
    const wzDeclPlayback* recorded = playbacks.FindPlayback("playbacks/arena_walk", false);
    const int secondStart = gameLocal.gameTime;
    const hxVec3 shift = from - recorded->origin;
    for (int i = 1; i <= 12; i++) {
        Frame(ai);
        const int now = gameLocal.gameTime;
        const hxVec3 first = RecordedAt(recorded, now - firstStart);
        const hxVec3 second = RecordedAt(recorded, now - secondStart) + shift;
        const float f = std::fmin(float(now - secondStart) / 160.0f, 1.0f);
        const float w = now - secondStart <= 160 ? std::sin(f * hxMath::PI * 0.5f) : 1.0f;
        const hxVec3 expected = first * (1.0f - w) + second * w;
        EXPECT_LE((ai->physicsObj.OriginOf(0) - expected).Length(), 0.01f) << "frame " << i;
    }
    delete ai;
}

TEST_F(AIMoversTest, APlaybackThatCannotStartLeavesTheMoveAndScriptedModeAlone) {
    hxPlaybackDecls playbacks;
    playbacks.Define("playbacks/arena_walk", ARENA_WALK);
    playbacks.Define("playbacks/empty", "playback playbacks/empty { sequence { frameRate 2.0 } data { } }");
    const struct {
        const char* key;
        const char* value;
    } cases[] = {{"walk", nullptr}, {"walk", ""}, {"walk", "playbacks/none"}, {"walk", "playbacks/empty"}};
    for (const auto& c : cases) {
        hxAI* ai = AI(hxVec3(-300, 180, 1));
        if (c.value != nullptr) ai->spawnArgs.Set(c.key, c.value);
        ai->move.command = MOVE_TO_POSITION;
        ai->move.moveType = MOVETYPE_ANIM;
        EXPECT_FALSE(ai->StartScriptedPlaybackMove(c.key, PBCB_POSITION, 0)) << (c.value ? c.value : "no key");
        EXPECT_FALSE(ai->aifl.scripted);
        EXPECT_EQ(ai->move.moveType, MOVETYPE_ANIM);
        EXPECT_FALSE(ai->playbackMove.IsRunning());
        delete ai;
    }
    // A dead AI takes no script command at all.
    hxAI* dead = AI(hxVec3(-300, 180, 1));
    dead->spawnArgs.Set("walk", "playbacks/arena_walk");
    dead->aifl.dead = true;
    EXPECT_FALSE(dead->StartScriptedPlaybackMove("walk", PBCB_POSITION, 0));
    EXPECT_FALSE(dead->playbackMove.IsRunning());
    delete dead;
}

// The state itself plays whatever it is given: a recording without samples (as the manager's
// default is) takes over from the running one and ends at its first step; an empty name stops both.
TEST_F(AIMoversTest, APlaybackStateStartsAnyNamedRecordingAndAnEmptyNameStopsBoth) {
    hxPlaybackDecls playbacks;
    playbacks.Define("playbacks/arena_walk", ARENA_WALK);
    playbacks.Define("playbacks/empty", "playback playbacks/empty { sequence { frameRate 2.0 } data { } }");
    hxAI* ai = AI(hxVec3(-300, 180, 1));
    wzAIPlaybackState& state = ai->playbackMove;
    ASSERT_TRUE(state.Start("playbacks/arena_walk", ai, PBCB_POSITION, 4));
    const wzDeclPlayback* walk = state.playback;
    ASSERT_NE(walk, nullptr);
    EXPECT_TRUE(state.Start("playbacks/empty", ai, PBCB_POSITION, 4));
    EXPECT_EQ(state.playback, playbacks.FindPlayback("playbacks/empty", false));
    EXPECT_EQ(state.previousPlayback, walk);
    wzPlaybackFrame sample{};
    EXPECT_TRUE(state.Advance(ai, sample)) << "a recording without samples ends at once";
    EXPECT_TRUE(state.Start("", ai, PBCB_POSITION, 0));
    EXPECT_FALSE(state.IsRunning());
    EXPECT_EQ(state.previousPlayback, nullptr);
    delete ai;
}

// A recorded aim steps with every movement frame, whatever the mover, and its script state ends
// when the recording does; it never places the body, and a key naming no recording ends at once.
TEST_F(AIMoversTest, ARecordedAimAdvancesEachFrameAndEndsWithItsRecording) {
    hxPlaybackDecls playbacks;
    playbacks.Define("playbacks/arena_walk", ARENA_WALK);
    const wzDeclPlayback* recorded = playbacks.FindPlayback("playbacks/arena_walk", false);
    ASSERT_NE(recorded, nullptr);
    for (const int moveType : {MOVETYPE_ANIM, MOVETYPE_STATIC}) {
        hxAI* ai = AI(hxVec3(-300, 180, 1));
        ai->spawnArgs.Set("aim_track", "playbacks/arena_walk");
        ai->ScriptedPlaybackAim("aim_track", PBCB_POSITION | PBCB_ANGLES, 0);
        ai->move.moveType = moveType;
        EXPECT_TRUE(ai->aifl.scripted);
        EXPECT_FALSE(ai->aifl.resumeTactical);
        ASSERT_TRUE(ai->playbackAim.IsRunning()) << moveType;
        EXPECT_FALSE(ai->playbackMove.IsRunning());
        const hxVec3 origin = ai->physicsObj.OriginOf(0);
        int frames = 0;
        for (; frames < 200 && ai->playbackAim.IsRunning(); frames++) {
            EXPECT_EQ(ai->State_ScriptedPlaybackAim(hxStateParms()), SRESULT_WAIT) << moveType;
            Frame(ai);
            EXPECT_EQ(ai->playbackAim.lastUpdate, gameLocal.gameTime) << "the aim missed a frame";
        }
        EXPECT_NEAR(frames, int(recorded->duration * 1000.0f) / FRAME_MS, 2) << moveType;
        EXPECT_EQ(ai->State_ScriptedPlaybackAim(hxStateParms()), SRESULT_DONE) << moveType;
        EXPECT_LT((ai->physicsObj.OriginOf(0) - origin).Length(), 0.01f) << "an aim moved the body";
        delete ai;
    }
    hxAI* ai = AI(hxVec3(-300, 180, 1));
    ai->spawnArgs.Set("aim_track", "playbacks/none");
    ai->ScriptedPlaybackAim("aim_track", PBCB_POSITION, 0);
    EXPECT_FALSE(ai->playbackAim.IsRunning());
    EXPECT_EQ(ai->State_ScriptedPlaybackAim(hxStateParms()), SRESULT_DONE);
    delete ai;
}

// The walker's own move toward a point past three fixed crates across the corridor and a loose
// barrel on the line beyond them: it goes round the crates without its body ever touching them,
// kicks the barrel out of the way, and arrives.
TEST_F(AIMoversTest, AWalkerGoesRoundFixedCratesAndKicksALooseBarrelAside) {
    const hxBounds CRATE(hxVec3(-16, -16, 0), hxVec3(16, 16, 32));
    // A floor for the boxes; the walker's animation carries it.
    hxStaticEntity* floor = Thing({});
    floor->physics->AssignClipBox(hxBounds(hxVec3(-600, -300, -16), hxVec3(-60, 300, 0)), 1.0f);
    floor->physics->AssignContents(CONTENTS_SOLID);
    floor->physics->PlaceOrigin(hxVec3(0, 0, 0));
    const auto box = [&](const hxVec3& at, bool loose) {
        const std::string origin = std::to_string(at.x) + " " + std::to_string(at.y) + " " + std::to_string(at.z + 16.0f);
        return Spawn<hxMoveable>({{"size", "32 32 32"}, {"origin", origin.c_str()}, {"notPushable", loose ? "0" : "1"}});
    };
    std::vector<hxMoveable*> crates;
    for (const float y : {-40.0f, 0.0f, 40.0f}) crates.push_back(box(hxVec3(-300, y, 0), false));
    hxMoveable* barrel = box(hxVec3(-200, 10, 0), true);
    ASSERT_TRUE(barrel->physics->CanBePushed());
    const hxVec3 barrelStart = barrel->physics->OriginOf(0);

    hxAI* ai = AI(hxVec3(-480, 0, 1));
    Walk(ai);
    const hxVec3 goal(-120, 10, 1);
    ASSERT_TRUE(ai->MoveToPosition(goal, 8.0f));
    int frames = 0;
    for (; frames < 3000 && ai->move.command != MOVE_NONE; frames++) {
        Frame(ai);
        for (hxMoveable* crate : crates) {
            crate->FrameUpdate();
            // The clip models themselves (the linked bounds carry a unit of slack on every side).
            const hxBounds body = BOX + ai->physicsObj.OriginOf(0);
            const hxBounds c = CRATE + crate->physics->OriginOf(0);
            const bool touching = body[1].x >= c[0].x && body[0].x <= c[1].x && body[1].y >= c[0].y && body[0].y <= c[1].y;
            ASSERT_FALSE(touching) << "frame " << frames << " at " << ai->physicsObj.OriginOf(0).ToString();
        }
        barrel->FrameUpdate();
    }
    EXPECT_EQ(ai->move.status, MOVE_STATUS_DONE) << "after " << frames;
    const hxVec3 end = ai->physicsObj.OriginOf(0);
    EXPECT_LE(std::fabs(end.x - goal.x), 8.0f) << end.x << " " << end.y;
    EXPECT_LE(std::fabs(end.y - goal.y), 8.0f) << end.x << " " << end.y;
    // Kicked away: well off the walker's line, not merely nudged along it.
    const hxVec3 moved = barrel->physics->OriginOf(0) - barrelStart;
    EXPECT_GT(hxVec3(moved.x, moved.y, 0).Length(), 32.0f);
    // The fixed crates stand where they were put.
    for (size_t i = 0; i < crates.size(); i++) {
        const hxVec3 at = crates[i]->physics->OriginOf(0);
        EXPECT_NEAR(at.x, -300.0f, 0.01f);
        EXPECT_NEAR(at.y, -40.0f + 40.0f * float(i), 0.01f);
    }
}

}  // namespace
