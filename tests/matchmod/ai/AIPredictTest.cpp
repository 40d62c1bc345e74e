// Move prediction and ballistic aim against closed forms: free fall frame by frame, the frame
// split, degenerate times, a wall met head on, and launch angles simulated at 1 ms steps.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/physics/ClipModel.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <cmath>

namespace {

const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));
const hxVec3 GRAVITY(0.0f, 0.0f, -1066.0f);

class AIPredictTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        gameLocal.frameMsec = 16;
    }
    hxAI* AI(const char* origin) {
        hxAI* ai = Spawn<hxAI>({{"origin", origin}});
        ai->physics->AssignClipBox(BOX, 1.0f);
        hxVec3 spot;
        ai->spawnArgs.GetVector("origin", "0 0 0", spot);
        ai->physics->PlaceOrigin(spot);
        return ai;
    }
    // A solid box entity linked into the clip world.
    hxStaticEntity* Block(const hxVec3& origin, const hxBounds& bounds) {
        hxStaticEntity* block = Thing({});
        block->physics->AssignClipBox(bounds, 1.0f);
        block->physics->AssignContents(CONTENTS_SOLID);
        block->physics->PlaceOrigin(origin);
        return block;
    }
};

// The position after frames of the given lengths, gravity added after each full frame.
hxVec3 FreeFall(hxVec3 pos, hxVec3 vel, const int* frames, int count, int frameTime) {
    for (int i = 0; i < count; i++) {
        pos += vel * (float(frames[i]) * 0.001f);
        vel += GRAVITY * (float(frameTime) * 0.001f);
    }
    return pos;
}

TEST_F(AIPredictTest, FreeFallFollowsTheFrameSplit) {
    hxAI* ai = AI("0 0 5000");
    ai->BecomeNonSolid();
    const struct {
        int totalTime, frameTime;
        int frames[8];
        int numFrames;
    } cases[] = {
        {1000, 300, {300, 300, 300, 100}, 4},
        {900, 300, {300, 300, 300}, 3},
        {50, 100, {50}, 1},
        {48, 0, {16, 16, 16}, 3},    // no frame time: one game frame
        {48, -5, {16, 16, 16}, 3},
    };
    for (const auto& c : cases) {
        const hxVec3 start(0, 0, 4000);
        const hxVec3 velocity(300, 0, 0);
        hxMovePrediction p;
        EXPECT_FALSE(hxAI::PredictMovePath(ai, nullptr, start, velocity, c.totalTime, c.frameTime, MOVESTOP_BLOCKED, p));
        const int frameTime = c.frameTime > 0 ? c.frameTime : 16;
        const hxVec3 expected = FreeFall(start, velocity, c.frames, c.numFrames, frameTime);
        EXPECT_NEAR(p.stopPos.x, expected.x, 0.01f) << c.totalTime << "/" << c.frameTime;
        EXPECT_NEAR(p.stopPos.z, expected.z, 0.05f) << c.totalTime << "/" << c.frameTime;
        EXPECT_NEAR(p.stopVelocity.z, GRAVITY.z * float(c.numFrames * frameTime) * 0.001f, 0.01f);
        EXPECT_EQ(p.stopTime, c.totalTime);
        EXPECT_EQ(p.stopReason, 0);
        EXPECT_EQ(p.stopEntity, nullptr);
    }
}

TEST_F(AIPredictTest, NoTimeSimulatesNothingAndLongTimesAreCapped) {
    hxAI* ai = AI("0 0 5000");
    ai->BecomeNonSolid();
    for (const int total : {0, -200}) {
        hxMovePrediction p;
        EXPECT_FALSE(hxAI::PredictMovePath(ai, nullptr, hxVec3(1, 2, 3), hxVec3(9, 8, 7), total, 100, 7, p));
        EXPECT_EQ(p.stopPos, hxVec3(1, 2, 3));
        EXPECT_EQ(p.stopVelocity, hxVec3(9, 8, 7));
        EXPECT_EQ(p.stopTime, total);
        EXPECT_EQ(p.stopReason, 0);
    }
    hxMovePrediction p;
    EXPECT_FALSE(hxAI::PredictMovePath(ai, nullptr, hxVec3(0, 0, 0), hxVec3(0, 0, 0), 1 << 30, 1000, 0, p));
    EXPECT_EQ(p.stopTime, 60000);
}

TEST_F(AIPredictTest, AWallMetHeadOnStopsWhereItWasFirstMet) {
    hxAI* ai = AI("0 0 0");
    // A wall far taller than a step, its face at x = 100 (the mover's box reaches 16 ahead).
    hxStaticEntity* wall = Block(hxVec3(100, 0, -100), hxBounds(hxVec3(0, -500, 0), hxVec3(50, 500, 1000)));
    hxMovePrediction p;
    const hxVec3 start(0, 0, 10);
    EXPECT_TRUE(hxAI::PredictMovePath(ai, nullptr, start, hxVec3(400, 0, 0), 1000, 100, MOVESTOP_BLOCKED, p));
    EXPECT_EQ(p.stopReason, MOVESTOP_BLOCKED);
    EXPECT_NEAR(p.stopPos.x, 100.0f - 16.0f, 0.5f);
    EXPECT_EQ(p.stopTime % 100, 0);
    EXPECT_LT(p.stopTime, 1000);
    // Without the request the move is cut at the wall and runs the whole time.
    hxMovePrediction q;
    EXPECT_FALSE(hxAI::PredictMovePath(ai, nullptr, start, hxVec3(400, 0, 0), 1000, 100, 0, q));
    EXPECT_LE(q.stopPos.x, 100.0f - 16.0f + 0.5f);
    EXPECT_EQ(q.stopTime, 1000);
    delete wall;
}

// ---- Ballistic aim -----------------------------------------------------------------------------

// The point the projectile reaches when simulated at 1 ms steps until it passes the target's
// horizontal distance.
hxVec3 Simulate(const hxVec3& from, const hxVec3& velocity, const hxVec3& gravity, float horizontal) {
    hxVec3 pos = from;
    hxVec3 vel = velocity;
    for (int i = 0; i < 100000; i++) {
        const hxVec3 d = pos - from;
        if (d.x * d.x + d.y * d.y >= horizontal * horizontal) break;
        pos += vel * 0.001f;
        vel += gravity * 0.001f;
    }
    return pos;
}

TEST_F(AIPredictTest, BallisticAimChoosesTheFlatterClearArc) {
    hxStaticEntity* target = Block(hxVec3(600, 300, 0), hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
    hxClipModel shot(hxBounds(hxVec3(-1, -1, -1), hxVec3(1, 1, 1)), 0);
    const float speed = 1000.0f;
    const struct {
        hxVec3 fire, at;
        float maxHeight;
        bool clear;
        bool straight;   // the answer points straight at the target
    } cases[] = {
        {hxVec3(0, 0, 0), hxVec3(600, 300, 0), 10000.0f, true, false},        // level: the flatter arc
        {hxVec3(0, 0, 0), hxVec3(600, 300, 200), 10000.0f, true, false},      // above the fire position
        {hxVec3(0, 0, 0), hxVec3(600, 300, -300), 10000.0f, true, false},     // below
        {hxVec3(0, 0, 0), hxVec3(600, 300, 0), 1.0f, false, false},           // every apex above the limit
        {hxVec3(0, 0, 0), hxVec3(60000, 300, 0), 10000.0f, false, true},      // out of range
        {hxVec3(600, 300, -500), hxVec3(600, 300, 0), 10000.0f, false, true}, // straight above: no arc
    };
    for (const auto& c : cases) {
        hxVec3 aim(0, 0, 0);
        const bool clear = hxAI::AimBallistic(c.fire, c.at, speed, GRAVITY, &shot, CONTENTS_SOLID, c.maxHeight, nullptr,
                                              target, 0, aim);
        SCOPED_TRACE(testing::Message() << c.at.x << " " << c.at.z << " max " << c.maxHeight);
        EXPECT_EQ(clear, c.clear);
        ASSERT_TRUE(std::isfinite(aim.x) && std::isfinite(aim.y) && std::isfinite(aim.z));
        EXPECT_NEAR(aim.Length(), 1.0f, 1e-4f);
        hxVec3 toTarget = c.at - c.fire;
        toTarget.Normalize();
        if (c.straight) {
            EXPECT_NEAR((aim - toTarget).Length(), 0.0f, 1e-4f);
            continue;
        }
        // The flatter of the two closed-form angles: tan = (v^2 - sqrt(v^4 - g(g x^2 + 2 y v^2))) / (g x).
        const float g = -GRAVITY.z;
        const float x = std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y) * (c.at - c.fire).Length();
        const float y = c.at.z - c.fire.z;
        const float v2 = speed * speed;
        const float flatter = std::atan((v2 - std::sqrt(v2 * v2 - g * (g * x * x + 2.0f * y * v2))) / (g * x));
        EXPECT_NEAR(std::asin(aim.z), flatter, 1e-3f);
        const hxVec3 reached = Simulate(c.fire, aim * speed, GRAVITY, x);
        EXPECT_LT((reached - c.at).Length(), 1.0f) << reached.x << " " << reached.y << " " << reached.z;
    }
    delete target;
}

TEST_F(AIPredictTest, ABlockedFlatArcFallsBackToTheHighOne) {
    hxStaticEntity* target = Block(hxVec3(800, 0, 0), hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
    // A wall half way that the flat arc meets and the high arc clears.
    hxStaticEntity* wall = Block(hxVec3(400, 0, 0), hxBounds(hxVec3(-5, -500, -100), hxVec3(5, 500, 150)));
    hxClipModel shot(hxBounds(hxVec3(-1, -1, -1), hxVec3(1, 1, 1)), 0);
    hxVec3 aim;
    EXPECT_TRUE(hxAI::AimBallistic(hxVec3(0, 0, 0), hxVec3(800, 0, 0), 1000.0f, GRAVITY, &shot, CONTENTS_SOLID, 100000.0f,
                                   nullptr, target, 0, aim));
    EXPECT_GT(aim.z, std::sin(45.0f * hxMath::PI / 180.0f));
    delete wall;
    delete target;
}

TEST_F(AIPredictTest, ApexHeightIsTheClosedForm) {
    EXPECT_FLOAT_EQ(hxAI::TrajectoryApexHeight(hxVec3(0, 0, 10), 500.0f, -1000.0f), 10.0f + 125.0f);
    EXPECT_FLOAT_EQ(hxAI::TrajectoryApexHeight(hxVec3(0, 0, 10), 0.0f, -1000.0f), 10.0f);
}

}  // namespace
