// The AI movement's debug drawings, each only with its console variable: obstacle outlines as
// gathered and grown, the path tree and the chosen route, the steering marks, teammates waited
// for, where a predicted move was stopped, ballistic arcs and their end boxes, and the focus line.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AI_pathing.h"
#include "matchmod/physics/ClipModel.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/EngineRecorders.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs the AI movement code against a render world that records draw calls, then checks what was
// drawn. The fixture puts the recorder in gameLocal.renderWorld; a test switches a console
// variable on, calls the movement code and reads the result through Drawn, which has Parse split
// each recorded text into a Drawing. Colours and trailing words are compared as text, so these
// constants must match the recorder's spelling exactly. Calls pile up in the recorder until a test
// clears them, so counts and indexes depend on where world.calls.clear() stands.
const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));
const char* const WHITE = "1 1 1 1";
const char* const GREEN = "0 1 0 1";
const char* const CYAN = "0 1 1 1";
const char* const YELLOW = "1 1 0 1";
const char* const RED = "1 0 0 1";
const char* const BLUE = "0 0 1 1";

// One recorded call: its kind, colour, the two points and the words after them.
struct Drawing {
    std::string kind, colour;
    hxVec3 a{0, 0, 0}, b{0, 0, 0};
    std::string rest;
};

// Splits each call at its first space, then at every " | ". For example "arrow 1 1 1 1 | 0 0 7 | 9
// 0 7 | 4 0" gives kind "arrow", colour "1 1 1 1", a (0, 0, 7), b (9, 0, 7) and rest "4 0".
std::vector<Drawing> Parse(const std::vector<std::string>& calls) {
    std::vector<Drawing> out;
    for (const std::string& call : calls) {
        Drawing d;
        const size_t space = call.find(' ');
        d.kind = call.substr(0, space);
        std::vector<std::string> parts;
        size_t from = space + 1;
        for (size_t bar; (bar = call.find(" | ", from)) != std::string::npos; from = bar + 3) {
            parts.push_back(call.substr(from, bar - from));
        }
        // The last part has no bar after it, so the loop above leaves it to be added here.
        parts.push_back(call.substr(from));
        // A call without a colour, two points and trailing words is dropped, so it is missing from
        // every count made on the parsed list. Tests that expect no drawing look at world.calls
        // itself.
        if (parts.size() < 4) continue;
        d.colour = parts[0];
        std::sscanf(parts[1].c_str(), "%f %f %f", &d.a.x, &d.a.y, &d.a.z);
        std::sscanf(parts[2].c_str(), "%f %f %f", &d.b.x, &d.b.y, &d.b.z);
        d.rest = parts.back();
        out.push_back(d);
    }
    return out;
}

int CountOf(const std::vector<Drawing>& drawn, const char* kind, const char* colour) {
    int n = 0;
    // The comparison yields 0 or 1, which is added to the count.
    for (const Drawing& d : drawn) n += d.kind == kind && d.colour == colour;
    return n;
}

class AIMoveDebugDrawTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        aiRegistry.Clear();
        gameLocal.frameMsec = 16;
        gameLocal.gameTime = 10000;
        // The old world is kept so that TearDown can put it back; the recorder is a member and
        // dies with the test object.
        savedWorld = gameLocal.renderWorld;
        gameLocal.renderWorld = &world;
    }
    void TearDown() override {
        gameLocal.renderWorld = savedWorld;
        // The console variables are global: one left on would make the next test draw where it
        // expects nothing.
        for (hxCVar* var : {&ai_showObstacleAvoidance, &ai_debugMove, &ai_debugTrajectory}) var->SetBool(false);
        ai_debugFilterString.SetString("");
        EntityFixture::TearDown();
    }
    // The name matters to the name filter. The helper puts the AI in no team list; a test that
    // needs teammates calls AddToTeam itself.
    hxAI* AI(const hxVec3& origin, const char* name) {
        hxAI* ai = Spawn<hxAI>({{"name", name}});
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(origin);
        ai->health = 100;
        return ai;
    }
    // A solid, unmoving box placed at origin, with bounds relative to it. The tests that keep the
    // returned pointer delete it themselves.
    hxStaticEntity* Block(const hxVec3& origin, const hxBounds& bounds) {
        hxStaticEntity* block = Thing({});
        block->physics->AssignClipBox(bounds, 1.0f);
        block->physics->AssignContents(CONTENTS_SOLID);
        block->physics->PlaceOrigin(origin);
        return block;
    }
    std::vector<Drawing> Drawn() const { return Parse(world.calls); }

    hxRecordingRenderWorld world;
    hxRenderWorld* savedWorld = nullptr;
};

TEST_F(AIMoveDebugDrawTest, ObstacleOutlinesThePathTreeAndTheRouteAreDrawnForTheFilteredMover) {
    hxAI* mover = AI(hxVec3(0, 0, 7), "mover");
    AI(hxVec3(100, 0, 7), "standing");
    const hxVec3 start(0, 0, 7);
    const hxVec3 seek(300, 0, 7);
    wzObstacle obstacles[MAX_OBSTACLES];
    hxBounds searchBounds;
    // Gathers the obstacles between start and seek, then routes among them, as both steps draw.
    // The obstacle array is shared with the test, so the outline can be checked afterwards; the
    // route gets its start, goal and steering point filled in before the call.
    const auto gatherAndRoute = [&]() {
        const int count = CollectObstacles(mover, mover->physics, nullptr, nullptr, 0, start, seek, obstacles, MAX_OBSTACLES,
                                           searchBounds);
        wzObstacleRoute route;
        route.clearStart = start;
        route.clearGoal = seek;
        route.steerPos = seek;
        EXPECT_TRUE(RouteAmongObstacles(obstacles, count, searchBounds, 7.0f, hxVec2(1, 0), start, seek, route, mover));
        return count;
    };

    gatherAndRoute();
    EXPECT_TRUE(world.calls.empty()) << "drawn with the display off";

    ai_showObstacleAvoidance.SetBool(true);
    const int count = gatherAndRoute();
    ASSERT_EQ(count, 1);
    const std::vector<Drawing> drawn = Drawn();
    // The body's box seen from above, then its outline grown by the mover, all at the start's height.
    EXPECT_EQ(CountOf(drawn, "arrow", WHITE), 4);
    // A closed outline has as many edges as points, hence one arrow for each point.
    EXPECT_EQ(CountOf(drawn, "arrow", GREEN), obstacles[0].outline.GetNumPoints());
    for (const Drawing& d : drawn) {
        if (d.colour != WHITE && d.colour != GREEN) continue;
        EXPECT_EQ(d.a.z, 7.0f);
        EXPECT_EQ(d.b.z, 7.0f);
        EXPECT_EQ(d.rest, "4 0");
    }
    // The tree: the straight move from the start is yellow; the ways round red and blue.
    std::vector<Drawing> tree;
    std::vector<Drawing> branch;
    for (const Drawing& d : drawn) {
        // Sorting by colour separates the searched tree from the chosen branch, while the recorded
        // order is kept within each list.
        if (d.kind == "arrow" && (d.colour == YELLOW || d.colour == RED || d.colour == BLUE)) tree.push_back(d);
        if (d.kind == "arrow" && d.colour == CYAN) branch.push_back(d);
    }
    ASSERT_FALSE(tree.empty());
    EXPECT_EQ(tree[0].colour, YELLOW);
    EXPECT_EQ(tree[0].a, start);
    for (const Drawing& d : tree) EXPECT_EQ(d.rest, "1 0");
    // The chosen branch, 4 above: from the start round the body to the goal.
    ASSERT_GE(branch.size(), 2u);
    EXPECT_EQ(branch.front().a, start + hxVec3(0, 0, 4));
    EXPECT_EQ(branch.back().b, seek + hxVec3(0, 0, 4));
    // Each arrow starts where the one before ended, so the branch is one unbroken line.
    for (size_t i = 1; i < branch.size(); i++) EXPECT_EQ(branch[i].a, branch[i - 1].b);

    // The name filter shows only the AI it names.
    world.calls.clear();
    ai_debugFilterString.SetString("someone_else");
    gatherAndRoute();
    EXPECT_TRUE(world.calls.empty());
    // The AI is named "mover": the filter ignores case.
    ai_debugFilterString.SetString("MOVER");
    gatherAndRoute();
    EXPECT_FALSE(world.calls.empty());
}

TEST_F(AIMoveDebugDrawTest, SteeringMarksAndTeammatesWaitedFor) {
    hxAI* ai = AI(hxVec3(0, 0, 0), "walker");
    ai_showObstacleAvoidance.SetBool(true);
    hxVec3 steer;
    ai->CheckObstacleAvoidance(hxVec3(200, 0, 0), steer, nullptr);
    std::vector<Drawing> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].colour, BLUE);
    // The mark stands at the goal (200, 0, 0) shifted by 1 in x and y, and is 64 high.
    EXPECT_EQ(drawn[0].a, hxVec3(201, 1, 0));
    EXPECT_EQ(drawn[0].b, hxVec3(201, 1, 64));
    EXPECT_EQ(drawn[1].colour, YELLOW);
    EXPECT_EQ(drawn[1].a, steer);
    EXPECT_EQ(drawn[1].rest, "16 nodepth");
    // Switched off so that the count of two below takes in only what ai_debugMove draws.
    ai_showObstacleAvoidance.SetBool(false);

    // A teammate 40 ahead going the same way: marked in the path, and waited for a second.
    world.calls.clear();
    ai_debugMove.SetBool(true);
    hxAI* mate = AI(hxVec3(40, 0, 0), "mate");
    aiRegistry.AddToTeam(ai);
    aiRegistry.AddToTeam(mate);
    ai->physicsObj.AssignLinearVelocity(hxVec3(100, 0, 0));
    mate->physicsObj.AssignLinearVelocity(hxVec3(100, 0, 0));
    // The AI must count as moving, with no earlier block time, for the check to start a new wait.
    ai->move.fl.moving = true;
    ai->move.blockTime = 0;
    ai->CheckTeammatesInPath();
    ASSERT_TRUE(ai->move.fl.blocked);
    drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].colour, WHITE);
    EXPECT_EQ(drawn[0].rest, "4 250");
    EXPECT_EQ(drawn[1].colour, RED);
    EXPECT_EQ(drawn[1].rest, "8 1000");
    EXPECT_EQ(drawn[1].b, hxVec3(40, 0, 0));
}

TEST_F(AIMoveDebugDrawTest, APredictedMoveStoppedByAWallIsDrawnToWhereItStopped) {
    hxAI* ai = AI(hxVec3(0, 0, 0), "walker");
    // The wall's near face is at x = 100, and it spans y from -500 to 500 and z from -100 to 900,
    // so the straight move to x = 400 has to meet it.
    hxStaticEntity* wall = Block(hxVec3(100, 0, -100), hxBounds(hxVec3(0, -500, 0), hxVec3(50, 500, 1000)));
    hxMovePrediction p;
    ASSERT_TRUE(hxAI::PredictMovePath(ai, nullptr, hxVec3(0, 0, 0), hxVec3(400, 0, 0), 1000, 100, MOVESTOP_BLOCKED, p));
    EXPECT_TRUE(world.calls.empty());
    ai_debugMove.SetBool(true);
    ASSERT_TRUE(hxAI::PredictMovePath(ai, nullptr, hxVec3(0, 0, 0), hxVec3(400, 0, 0), 1000, 100, MOVESTOP_BLOCKED, p));
    const std::vector<Drawing> drawn = Drawn();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(CountOf(drawn, "line", RED), int(drawn.size()));
    // The last line must end at the predicted stop, which ties the drawing to the result handed
    // back in p.
    EXPECT_EQ(drawn.back().b, p.stopPos);
    delete wall;
}

TEST_F(AIMoveDebugDrawTest, ABallisticAimDrawsItsFlightItsArcAndTheEndBox) {
    hxStaticEntity* target = Block(hxVec3(600, 0, 0), hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
    hxClipModel shot(hxBounds(hxVec3(-1, -1, -1), hxVec3(1, 1, 1)), 0);
    const hxVec3 gravity(0, 0, -1000);
    hxVec3 aim;
    // With speed 1000, gravity 1000 and distance 600, the sine of twice the launch angle is 0.6,
    // so about 18.4 and 71.6 degrees both reach the target. The variable is still off here, so
    // nothing may be drawn.
    ASSERT_TRUE(hxAI::AimBallistic(hxVec3(0, 0, 0), hxVec3(600, 0, 0), 1000.0f, gravity, &shot, CONTENTS_SOLID, 10000.0f,
                                   nullptr, target, 0, aim));
    EXPECT_TRUE(world.calls.empty());
    ai_debugTrajectory.SetBool(true);
    ASSERT_TRUE(hxAI::AimBallistic(hxVec3(0, 0, 0), hxVec3(600, 0, 0), 1000.0f, gravity, &shot, CONTENTS_SOLID, 10000.0f,
                                   nullptr, target, 1000, aim));
    const std::vector<Drawing> drawn = Drawn();
    // The flatter arc is clear: its flight in 99 steps, its four arc segments, one green box.
    EXPECT_EQ(CountOf(drawn, "line", CYAN), 99);
    EXPECT_EQ(CountOf(drawn, "line", RED), 4);
    EXPECT_EQ(CountOf(drawn, "bounds", GREEN), 1);
    // The total shows that nothing else was drawn, such as a second arc.
    EXPECT_EQ(int(drawn.size()), 99 + 4 + 1);
    for (const Drawing& d : drawn) {
        if (d.kind == "line") {
            EXPECT_EQ(d.rest, "1000 nodepth");
        }
    }
    // A straight shot (no gravity) into a wall: one red line and a yellow box.
    world.calls.clear();
    // This wall fills x from 295 to 305, halfway along the shot's line to the target, so the aim
    // has to fail.
    hxStaticEntity* wall = Block(hxVec3(300, 0, 0), hxBounds(hxVec3(-5, -100, -100), hxVec3(5, 100, 100)));
    EXPECT_FALSE(hxAI::AimBallistic(hxVec3(0, 0, 0), hxVec3(600, 0, 0), 1000.0f, hxVec3(0, 0, 0), &shot, CONTENTS_SOLID,
                                    10000.0f, nullptr, target, 1000, aim));
    const std::vector<Drawing> straight = Drawn();
    ASSERT_EQ(straight.size(), 2u);
    EXPECT_EQ(straight[0].kind + " " + straight[0].colour, std::string("line ") + RED);
    EXPECT_EQ(straight[1].kind + " " + straight[1].colour, std::string("bounds ") + YELLOW);
    delete wall;
    delete target;
}

TEST_F(AIMoveDebugDrawTest, TheFocusLineRunsFromTheEyesToTheFocusPoint) {
    hxAI* ai = AI(hxVec3(0, 0, 0), "looker");
    // An attack at the current time makes the enemy's last eye position the focus.
    ai->lastAttackTime = gameLocal.gameTime;
    ai->enemy.lastEyePosition = hxVec3(300, 200, 50);
    ai->DriveJointControllers();
    EXPECT_TRUE(world.calls.empty());
    ai_debugMove.SetBool(true);
    ai->DriveJointControllers();
    ai->lastAttackTime = gameLocal.gameTime - 5000;
    // The clock now reads 12000 and the last attack 5000, so the attack is 7000 old and no longer
    // gives a focus.
    gameLocal.gameTime += 2000;
    ai->DriveJointControllers();
    // The eye and chest arrows of the actor's own joints come too; the focus is the lines.
    std::vector<Drawing> drawn;
    for (const Drawing& d : Drawn()) {
        if (d.kind == "line") drawn.push_back(d);
    }
    // The recorder isn't cleared between the two drawing calls: the first line has the enemy as
    // focus, the second has none.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].a, ai->EyePoint());
    EXPECT_EQ(drawn[0].b, hxVec3(300, 200, 50));
    // Without a focus the line points straight ahead in another colour.
    EXPECT_NE(drawn[1].colour, drawn[0].colour);
    // focusPosition holds the result of the latest call, so it can only be compared with the
    // second line.
    EXPECT_EQ(drawn[1].b, ai->focusPosition);
}

}  // namespace
