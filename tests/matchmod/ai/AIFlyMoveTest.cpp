// The fly move in the arena as the default data holds it, its walls in the real collision world:
// a flier in the tall room routes up through the opening 100 units up into room A, every frame
// within what its physics allows, where a walker finds no route; the goal-height step stops under
// the ceilings; and two hovering fliers bob out of phase by their entity numbers, their heights at
// the up-and-down wave's frequency.
#include "baselib/map/MapFile.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "matchmod/physics/Clip.h"
#include "tests/collision/CollisionFixture.h"
#include "tests/matchmod/TestMaps.h"
#include "tests/matchmod/ai/ArenaMoverFixture.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The tall room's wall with room A, and the opening in it, as the arena's generator builds them.
constexpr float WALL_X0 = -800.0f;
constexpr float WALL_X1 = -784.0f;
constexpr float SILL = 100.0f;
constexpr float LINTEL = 240.0f;
constexpr float OPENING = 64.0f;

class ArenaFlightTest : public ArenaMoverFixture {
protected:
    void SetUp() override {
        ArenaMoverFixture::SetUp();
        const std::string text = PutDefaultPakMap("arena", {".map", ".proc", ".aas48"});
        // The map checksum stands alone on the line after the file's identification.
        const size_t line = text.find('\n');
        ASSERT_NE(line, std::string::npos);
        const unsigned crc = static_cast<unsigned>(std::strtoul(text.c_str() + line, nullptr, 10));
        aas = std::make_unique<hxAASLocal>();
        ASSERT_TRUE(aas->Init("maps/mp/arena.aas48", crc));

        // The map's brushes as the world's collision model; every material of the map is solid.
        LoadWorld("maps/mp/arena");
        ASSERT_EQ(map->GetGeometryCRC(), crc) << "the navigation file was made from another map";
    }
    hxAI* Flier(const hxVec3& origin, const char* name) {
        hxAI* ai = AI(origin, name);
        if (ai == nullptr) return nullptr;
        ai->ChangeMoveType(MOVETYPE_FLY);
        return ai;
    }
    // True when the body at that point (its origin, when none is given) overlaps nothing solid.
    static bool BodyIsClear(const hxAI& ai, const hxVec3* at = nullptr) {
        const hxVec3 origin = at != nullptr ? *at : ai.physicsObj.OriginOf(0);
        const hxClipModel* body = ai.physicsObj.ClipModelAt(0);
        return gameLocal.Contents(&ai, origin, body, hxMat3::IDENTITY, CONTENTS_SOLID, &ai) == 0;
    }

};

TEST_F(ArenaFlightTest, AFlierRisesThroughTheOpeningIntoRoomAWhereAWalkerHasNoRoute) {
    const hxVec3 start(-1000, 0, 8);
    hxAI* ai = Flier(start, "flier");
    ASSERT_NE(ai, nullptr);
    ASSERT_TRUE(BodyIsClear(*ai));
    // The wall is solid to the body but for the opening, which it fits.
    const struct {
        hxVec3 at;
        bool clear;
    } probes[] = {{hxVec3(-792, 0, SILL - 40), false},
                  {hxVec3(-792, 0, LINTEL - 30), false},
                  {hxVec3(-792, OPENING, SILL + 10), false},
                  {hxVec3(-792, 0, SILL + 10), true}};
    for (const auto& p : probes) EXPECT_EQ(BodyIsClear(*ai, &p.at), p.clear) << p.at.ToString();
    const hxVec3 goal(-600, 0, 8);
    const int tallRoom = ai->ReachableAreaAt(start, 2.0f);
    const int roomA = ai->ReachableAreaAt(goal, 2.0f);
    ASSERT_GT(tallRoom, 0);
    ASSERT_GT(roomA, 0);
    ASSERT_NE(tallRoom, roomA);
    // The sill is past any jump: only the fliers' travel reaches room A from the tall room.
    EXPECT_EQ(aas->TravelTimeToArea(tallRoom, start, roomA, AI_TRAVELFLAGS_ANIM), 0);
    EXPECT_GT(aas->TravelTimeToArea(tallRoom, start, roomA, AI_TRAVELFLAGS_FLY), 0);

    ASSERT_TRUE(ai->MoveToPosition(goal, 8.0f));
    const float speed = ai->move.speed;
    ASSERT_GT(speed, 0.0f);
    const float frameStep = speed * static_cast<float>(FRAME_MS) * 0.001f;
    float lowestInTheWall = 1e9f, highestInTheWall = -1e9f, worstSide = 0.0f;
    bool crossed = false;
    int frames = 0;
    for (; frames < 2500 && ai->move.command != MOVE_NONE; frames++) {
        const hxVec3 before = ai->physicsObj.OriginOf(0);
        Frame(ai);
        const hxVec3 after = ai->physicsObj.OriginOf(0);
        if (frames == 0) {
            // The goal is near, but the wall stands between: no straight flight, the route's point
            // at the opening, lifted above the sill.
            EXPECT_NE(ai->move.seekPos.pos, ai->move.moveDest);
            EXPECT_LT(ai->move.seekPos.pos.x, WALL_X0);
            EXPECT_GT(ai->move.seekPos.pos.z, SILL);
        }
        // Moved by the physics alone: never into the walls, never past the flight's speed.
        ASSERT_TRUE(BodyIsClear(*ai)) << "frame " << frames << " at " << after.ToString();
        ASSERT_LE((after - before).Length(), frameStep + 0.01f) << "frame " << frames;
        // Steered by the route all the way, never by the eight-direction fallback.
        ASSERT_FALSE(ai->move.fl.goalUnreachable) << "frame " << frames;
        if (after.x + BOX[1].x > WALL_X0 && after.x + BOX[0].x < WALL_X1) {
            crossed = true;
            lowestInTheWall = std::fmin(lowestInTheWall, after.z);
            highestInTheWall = std::fmax(highestInTheWall, after.z + BOX[1].z);
            worstSide = std::fmax(worstSide, std::fabs(after.y) + BOX[1].y);
        }
    }
    EXPECT_EQ(ai->move.command, MOVE_NONE) << "after " << frames << " at " << ai->physicsObj.OriginOf(0).ToString();
    EXPECT_EQ(ai->move.status, MOVE_STATUS_DONE);
    ASSERT_TRUE(crossed);
    // Up over the sill and under the lintel, inside the opening's sides.
    EXPECT_GE(lowestInTheWall, SILL);
    EXPECT_LE(highestInTheWall, LINTEL);
    EXPECT_LE(worstSide, OPENING);
    const hxVec3 end = ai->physicsObj.OriginOf(0);
    EXPECT_EQ(ai->ReachableAreaAt(end, 2.0f), roomA) << end.ToString();
    EXPECT_LE(std::fabs(end.x - goal.x), 8.0f) << end.ToString();
    EXPECT_LE(std::fabs(end.y - goal.y), 8.0f) << end.ToString();
}

// The goal-height step under the rooms' ceilings: chasing an enemy, the flier heads for the enemy's
// last known height plus its fly offset, as far as its body's trace up goes; above its goal, for
// the height a rise of 128 from the goal reaches, or for an attack the fly offset over that floor.
TEST_F(ArenaFlightTest, TheGoalHeightStepStopsAtTheCeiling) {
    const struct {
        const char* what;
        hxVec3 origin;
        int command;
        float enemyZ;
        float goalZ;
        float heading;   // the height the step heads for
    } cases[] = {
        {"an enemy a little above", hxVec3(-1000, 0, 100), MOVE_TO_ENEMY, 200.0f, 100.0f, 300.0f},
        {"an enemy far above, the tall room's ceiling", hxVec3(-1000, 0, 100), MOVE_TO_ENEMY, 2000.0f, 100.0f,
         512.0f - BOX[1].z},
        {"an enemy far above, room A's ceiling", hxVec3(-600, 0, 100), MOVE_TO_ENEMY, 2000.0f, 100.0f,
         256.0f - BOX[1].z},
        {"a position level with the flier", hxVec3(-1000, 0, 100), MOVE_TO_ATTACK, 2000.0f, 100.0f, 100.0f},
        {"a goal far below", hxVec3(-1000, 0, 300), MOVE_TO_ENTITY, 0.0f, 50.0f, 50.0f + 128.0f},
        // Attacking from above, the fly offset over the floor under that point, not over the goal.
        {"an attack position far below", hxVec3(-1000, 0, 300), MOVE_TO_ATTACK, 0.0f, 50.0f, 100.0f},
    };
    for (const auto& c : cases) {
        hxAI* ai = Flier(c.origin, "riser");
        ASSERT_NE(ai, nullptr);
        ai->move.command = c.command;
        ai->enemy.lastKnownPosition = hxVec3(c.origin.x, c.origin.y, c.enemyZ);
        hxVec3 v(0, 0, 0);
        ai->AdjustFlyHeight(v, hxVec3(c.origin.x, c.origin.y, c.goalZ));
        // At rest, the step is the way to the height over the frame time.
        const float dt = static_cast<float>(FRAME_MS) * 0.001f;
        EXPECT_NEAR(c.origin.z + v.z / dt, c.heading, 0.5f) << c.what;
        EXPECT_EQ(v.x, 0.0f) << c.what;
        EXPECT_EQ(v.y, 0.0f) << c.what;
        delete ai;
    }
}

// The height's component at angular frequency w (radians a second) over the samples, as a phase
// and an amplitude.
struct Wave {
    float phase;
    float amplitude;
};
Wave WaveAt(const std::vector<float>& seconds, const std::vector<float>& heights, float w) {
    double mean = 0.0;
    for (float h : heights) mean += h;
    mean /= static_cast<double>(heights.size());
    double s = 0.0, c = 0.0;
    for (size_t i = 0; i < heights.size(); i++) {
        const double x = static_cast<double>(heights[i]) - mean;
        s += x * std::sin(static_cast<double>(w) * seconds[i]);
        c += x * std::cos(static_cast<double>(w) * seconds[i]);
    }
    const double n = static_cast<double>(heights.size());
    return {static_cast<float>(std::atan2(c, s)), static_cast<float>(2.0 * std::sqrt(s * s + c * c) / n)};
}

float WrappedAngle(float a) {
    const float twoPi = 6.28318530718f;
    a = std::fmod(a, twoPi);
    if (a > twoPi * 0.5f) a -= twoPi;
    if (a <= -twoPi * 0.5f) a += twoPi;
    return a;
}

// Hovering in place (no move, no speed), a flier's height follows the up-and-down bob wave, whose
// time is shifted by 497 ms for each entity number: two fliers' heights differ in phase by that
// shift at the wave's frequency.
TEST_F(ArenaFlightTest, TwoHoveringFliersBobOutOfPhaseByTheirEntityNumbers) {
    hxAI* a = Flier(hxVec3(-1000, -120, 200), "bob_a");
    hxAI* b = Flier(hxVec3(-1000, 120, 200), "bob_b");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    ASSERT_NE(a->entityNumber, b->entityNumber);
    const float up = a->move.fly_bob_horz;
    const float side = a->move.fly_bob_vert;
    ASSERT_GT(a->move.fly_bob_strength, 0.0f);
    ASSERT_NE(up, side);
    for (hxAI* f : {a, b}) {
        f->move.moveDest = f->physicsObj.OriginOf(0);
        ASSERT_EQ(f->move.command, MOVE_NONE);
        ASSERT_EQ(f->move.speed, 0.0f);
    }
    std::vector<float> seconds, za, zb;
    const int frames = 1900;   // about 30 s; the first half settles the start
    for (int i = 0; i < frames; i++) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MS;
        a->Move();
        b->Move();
        ASSERT_TRUE(BodyIsClear(*a) && BodyIsClear(*b)) << "frame " << i;
        if (i < frames / 2) continue;
        seconds.push_back(static_cast<float>(gameLocal.gameTime) * 0.001f);
        za.push_back(a->physicsObj.OriginOf(0).z);
        zb.push_back(b->physicsObj.OriginOf(0).z);
    }
    const Wave wa = WaveAt(seconds, za, up);
    const Wave wb = WaveAt(seconds, zb, up);
    // Bobbing by some units about the hover height, each as much as the other.
    EXPECT_GT(wa.amplitude, 1.0f);
    EXPECT_NEAR(wa.amplitude, wb.amplitude, 0.05f * wa.amplitude);
    EXPECT_NEAR(za.back(), 200.0f, 3.0f * wa.amplitude);
    // The heights move at the up-and-down frequency, not at the sideways one.
    EXPECT_LT(WaveAt(seconds, za, side).amplitude, 0.2f * wa.amplitude);
    const float expected = WrappedAngle(static_cast<float>(b->entityNumber - a->entityNumber) * 0.497f * up);
    ASSERT_GT(std::fabs(expected), 0.3f) << "these entity numbers bob nearly in phase";
    EXPECT_NEAR(WrappedAngle(wb.phase - wa.phase - expected), 0.0f, 0.05f)
        << "phases " << wa.phase << " " << wb.phase << ", expected a difference of " << expected;
}

}  // namespace
