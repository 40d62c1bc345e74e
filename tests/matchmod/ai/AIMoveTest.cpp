// AI move control and turning on spawned AI characters: move types and their travel flags, halts,
// the navigation key, arrival and travel distance without navigation, facing, the accelerated
// turn, animated turn amounts and the flier's tilt.
#include "matchmod/game/GameLocal.h"
#include "matchmod/YawAxis.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/matchmod/entity/SoundEntityFixture.h"
#include "tests/support/TestServices.h"
#include "tests/support/EngineRecorders.h"
#include "matchmod/game/GameCvars.h"

#include <cmath>
#include <limits>
#include <bit>
#include <cstdint>


namespace {

// Exercises how a spawned AI halts, arrives, waits and turns by writing its move state directly,
// calling one method and comparing the fields with figures worked out by hand. The movement tests
// share a helper that gives the body a known box and position, while the sound tests and the spawn
// test spawn directly. No world frames run here: game time is set by hand where it matters, and
// turns and tilts advance by calling their methods in a loop. The two yaw tests at the end need no
// AI and compare results bit for bit.
const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));
constexpr int FRAME_MSEC = 16;

class AIMoveTest : public EntityFixture {
protected:
    // The frame length is set after the base setup, so this value has the last word. The turn test
    // works out its expected speeds from the same constant.
    void SetUp() override {
        EntityFixture::SetUp();
        gameLocal.frameMsec = FRAME_MSEC;
    }
    // Returns null when the spawn fails, so a caller must check before using the pointer. The box
    // is assigned by hand, so a test need not pass any size keys.
    hxAI* AI(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        hxAI* ai = Spawn<hxAI>(pairs);
        if (ai == nullptr) return nullptr;
        ai->physics->AssignClipBox(BOX, 1.0f);
        hxVec3 spot;
        ai->spawnArgs.GetVector("origin", "0 0 0", spot);
        // Puts the body at its "origin" key once the box is assigned; without the key it stands at
        // 0 0 0.
        ai->physics->PlaceOrigin(spot);
        return ai;
    }
};

TEST_F(AIMoveTest, SpawningReadsTheKeysAndHaltsTheMove) {
    // Spawned without the helper, so the state checked is what spawning itself left, with no box
    // or placement added afterwards.
    hxAI* ai = Spawn<hxAI>({{"origin", "10 20 30"}, {"noMove", "1"}});
    ASSERT_NE(ai, nullptr);
    EXPECT_TRUE(ai->move.fl.done);
    EXPECT_TRUE(ai->move.fl.animMove);
    EXPECT_TRUE(ai->move.fl.disabled);
    EXPECT_EQ(ai->move.status, MOVE_STATUS_DONE);
    EXPECT_EQ(ai->move.command, MOVE_NONE);
    EXPECT_NEAR((ai->move.moveDest - hxVec3(10, 20, 30)).Length(), 0.0f, 0.5f);
    EXPECT_FALSE(ai->CanMoveNow());
}

TEST_F(AIMoveTest, MoveTypesSetTheirTravelFlags) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    // One AI goes through the rows in order, so a row can depend on the one before: the dead row
    // expects the flier's flags only because it follows the flying row. Keep that pair together
    // when adding types.
    const struct {
        int type;
        int32_t travelFlags;
    } steps[] = {
        {MOVETYPE_FLY, AI_TRAVELFLAGS_FLY},     {MOVETYPE_DEAD, AI_TRAVELFLAGS_FLY},  // dead keeps the flier's flags
        {MOVETYPE_STATIC, 0},                   {MOVETYPE_SLIDE, 0},
        {MOVETYPE_VEHICLE, AI_TRAVELFLAGS_VEHICLE}, {MOVETYPE_PLAYBACK, AI_TRAVELFLAGS_VEHICLE},
        {MOVETYPE_ANIM, AI_TRAVELFLAGS_ANIM},
    };
    for (const auto& s : steps) {
        ai->ChangeMoveType(s.type);
        EXPECT_EQ(ai->move.moveType, s.type);
        EXPECT_EQ(ai->move.travelFlags, s.travelFlags) << aiMoveTypeNames[s.type];
    }
    // The same type changes nothing, not even flags set by hand.
    ai->move.travelFlags = 77;
    // The loop ended on MOVETYPE_ANIM, so this asks for the type the AI already has. If the call
    // set the flags again, 77 would give way to AI_TRAVELFLAGS_ANIM.
    ai->ChangeMoveType(MOVETYPE_ANIM);
    EXPECT_EQ(ai->move.travelFlags, 77);
}

TEST_F(AIMoveTest, HaltKeepsAFlierAtItsSeekHeight) {
    // destUp is the old destination's height over the body, expectedUp the height left after the
    // halt. The body stands at z 30, so the first row starts with a destination at z 70 and must
    // end at (10, 20, 70). The same flier on a plain position move ends at (10, 20, 30), as does a
    // walker after an enemy.
    const struct {
        int moveType;
        int command;
        float destUp;
        float expectedUp;
    } cases[] = {
        {MOVETYPE_FLY, MOVE_TO_ENEMY, 40.0f, 40.0f},
        {MOVETYPE_FLY, MOVE_TO_ATTACK, -25.0f, -25.0f},
        {MOVETYPE_FLY, MOVE_TO_POSITION, 40.0f, 0.0f},
        {MOVETYPE_ANIM, MOVE_TO_ENEMY, 40.0f, 0.0f},
    };
    for (const auto& c : cases) {
        hxAI* ai = AI({{"origin", "10 20 30"}});
        ASSERT_NE(ai, nullptr);
        ai->ChangeMoveType(c.moveType);
        ai->move.command = c.command;
        ai->move.moveDest = hxVec3(500, 500, 30.0f + c.destUp);
        // The flags, area and speed are filled with stale values first, so the checks below show
        // that the halt clears them. onGround is the exception: it must survive.
        ai->move.fl.moving = true;
        ai->move.fl.blocked = true;
        ai->move.fl.goalUnreachable = true;
        ai->move.fl.onGround = true;
        ai->move.toAreaNum = 9;
        ai->move.speed = 100.0f;
        gameLocal.gameTime = 1234;
        ai->HaltMove(MOVE_STATUS_DEST_UNREACHABLE);
        const hxVec3 origin = ai->physics->OriginOf(0);
        EXPECT_EQ(ai->move.moveDest, origin + hxVec3(0, 0, c.expectedUp)) << c.moveType << " " << c.command;
        EXPECT_EQ(ai->move.command, MOVE_NONE);
        EXPECT_EQ(ai->move.status, MOVE_STATUS_DEST_UNREACHABLE);
        EXPECT_TRUE(ai->move.fl.done);
        EXPECT_FALSE(ai->move.fl.moving || ai->move.fl.blocked || ai->move.fl.goalUnreachable);
        EXPECT_TRUE(ai->move.fl.onGround);
        EXPECT_EQ(ai->move.toAreaNum, 0);
        EXPECT_EQ(ai->move.speed, 0.0f);
        // Both times must take the game time of the halt, which is why it was set to 1234
        // beforehand.
        EXPECT_EQ(ai->move.startTime, 1234);
        EXPECT_EQ(ai->move.lastMoveTime, 1234);
        EXPECT_EQ(ai->move.moveDir, hxVec3(0, 0, 0));
        delete ai;
    }
}

TEST_F(AIMoveTest, TheMoveDebugShowsAStraightTravelDistanceAsALineAndItsLength) {
    hxAI* ai = AI({{"name", "grunt_1"}, {"use_aas", "aas_nothing"}});
    ASSERT_NE(ai, nullptr);
    hxRecordingRenderWorld world;
    hxRenderWorld* savedWorld = gameLocal.renderWorld;
    // The recorder is a local object, so the saved world has to be put back before the test ends,
    // or gameLocal would keep a dangling pointer.
    gameLocal.renderWorld = &world;
    for (const bool debug : {false, true}) {
        world.calls.clear();
        ai_debugMove.SetBool(debug);
        // The height difference of 900 does not count: sqrt(30² + 40²) = 50. The result must be
        // the same with the display off and on.
        EXPECT_FLOAT_EQ(ai->TravelDistance(hxVec3(0, 0, 0), hxVec3(30, 40, 900)), 50.0f);
        int lines = 0, texts = 0;
        for (const std::string& call : world.calls) {
            // rfind with position 0 is a starts-with test, so the rest of the recorded call is not
            // compared.
            if (call.rfind("line " + recorders::V4(blueColor), 0) == 0) lines++;
            // The label is expected at the middle of the line in all three axes, (15, 20, 450),
            // although the length it shows leaves the height out.
            if (call.rfind("text 50 | " + recorders::V(hxVec3(15, 20, 450)), 0) == 0) texts++;
        }
        EXPECT_EQ(lines, debug ? 1 : 0) << debug;
        EXPECT_EQ(texts, debug ? 1 : 0) << debug;
    }
    // The cvar outlives this test, so it is switched off again to keep later tests from drawing.
    ai_debugMove.SetBool(false);
    gameLocal.renderWorld = savedWorld;
    delete ai;
}

TEST_F(AIMoveTest, AnUnknownNavigationLeavesTheAIWithoutRouting) {
    hxAI* ai = AI({{"name", "grunt_1"}, {"use_aas", "aas_nothing"}});
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->aas, nullptr);
    EXPECT_NE(TestCommon().printed.find("WARNING: grunt_1 has no AAS file"), std::string::npos);
    // Without navigation: area 0 and horizontal distances.
    EXPECT_EQ(ai->ReachableAreaAt(hxVec3(0, 0, 0), 2.0f), 0);
    EXPECT_FLOAT_EQ(ai->TravelDistance(hxVec3(0, 0, 0), hxVec3(30, 40, 900)), 50.0f);
    hxAASPath path;
    EXPECT_FALSE(ai->PathToGoal(path, 1, hxVec3(0, 0, 0), 2, hxVec3(10, 0, 0)));
    // This AI has no use_aas key and must cause no warning. Its own name keeps the search from
    // matching the first AI's message.
    hxAI* quiet = AI({{"name", "grunt_2"}});
    EXPECT_EQ(TestCommon().printed.find("grunt_2"), std::string::npos);
    delete quiet;
    delete ai;
}

TEST_F(AIMoveTest, ArrivalFollowsTheCommandAndTheMover) {
    hxAI* ai = AI({{"origin", "0 0 0"}});
    ASSERT_NE(ai, nullptr);
    ai->move.fly_offset = 100;
    // With fly_offset at 100 and a range of 10, a flier on a position move has reached a point 110
    // up but not one 111 up. On an entity move the offset does not count, so 11 up is already too
    // far. For the walker the upper limit is 64, the height of BOX.
    const struct {
        int moveType;
        int command;
        hxVec3 pos;
        float range;
        bool reached;
    } cases[] = {
        {MOVETYPE_ANIM, MOVE_TO_ENEMY, hxVec3(5000, 0, 0), 10.0f, true},   // no enemy
        {MOVETYPE_ANIM, MOVE_TO_POSITION, hxVec3(10, -10, 64), 10.0f, true},
        {MOVETYPE_ANIM, MOVE_TO_POSITION, hxVec3(10, -10, 64.5f), 10.0f, false},
        {MOVETYPE_ANIM, MOVE_TO_POSITION, hxVec3(0, 0, -17), 10.0f, false},
        {MOVETYPE_ANIM, MOVE_TO_POSITION, hxVec3(0, 0, 1000), 10.0f, false},   // no area to stretch the box
        {MOVETYPE_FLY, MOVE_TO_POSITION, hxVec3(0, 0, 110), 10.0f, true},
        {MOVETYPE_FLY, MOVE_TO_POSITION, hxVec3(0, 0, 111), 10.0f, false},
        {MOVETYPE_FLY, MOVE_TO_ENTITY, hxVec3(0, 0, 11), 10.0f, false},
        {MOVETYPE_FLY, MOVE_TO_ENTITY, hxVec3(-10, 10, -10), 10.0f, true},
    };
    for (const auto& c : cases) {
        // The type is written directly, so nothing else about the move changes between rows.
        // Command and range go in as arguments and need not be set on the AI.
        ai->move.moveType = c.moveType;
        EXPECT_EQ(ai->ReachedPos(c.pos, c.command, c.range), c.reached)
            << c.moveType << " " << c.command << " " << c.pos.x << " " << c.pos.y << " " << c.pos.z;
    }
    delete ai;
}

TEST_F(AIMoveTest, CanMoveNowWaitsForTheBlockTime) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    gameLocal.gameTime = 1000;
    // The block time must lie strictly in the past: at game time 1000 a block time of 1000 still
    // holds the AI, and 999 lets it go. Either flag alone also refuses the move.
    const struct {
        bool disabled, blocked;
        int32_t blockTime;
        bool can;
    } cases[] = {
        {false, false, 0, true}, {true, false, 0, false}, {false, true, 0, false},
        {false, false, 1000, false}, {false, false, 999, true},
    };
    for (const auto& c : cases) {
        ai->move.fl.disabled = c.disabled;
        ai->move.fl.blocked = c.blocked;
        ai->move.blockTime = c.blockTime;
        EXPECT_EQ(ai->CanMoveNow(), c.can) << c.disabled << c.blocked << " " << c.blockTime;
    }
    delete ai;
}

// ---- Yaw and turning ----------------------------------------------------------------------------

TEST_F(AIMoveTest, IdealYawsAreKeptInTheHalfOpenRange) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    // The range is above -180 up to and including 180, so -180 becomes 180 and -540.5 + 720 gives
    // 179.5. At 1e9 neighbouring floats lie 64 apart, so that row takes its expected value from
    // the normalizing function instead of a figure worked out by hand.
    const struct {
        float in, out;
    } cases[] = {{540.0f, 180.0f}, {-180.0f, 180.0f}, {180.0f, 180.0f}, {-540.5f, 179.5f}, {359.0f, -1.0f}, {1e9f, AI_NormalizeYaw180(1e9f)}};
    for (const auto& c : cases) {
        ai->SetIdealYaw(c.in);
        EXPECT_FLOAT_EQ(ai->move.yaw_ideal, c.out) << c.in;
        EXPECT_GT(ai->move.yaw_ideal, -180.0f);
        EXPECT_LE(ai->move.yaw_ideal, 180.0f);
    }
    ai->move.yaw_ideal = 30.0f;
    // A yaw that is not a number must be refused and the old ideal kept. Once stored, it would
    // never compare equal to the current yaw.
    ai->SetIdealYaw(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(ai->move.yaw_ideal, 30.0f);
    delete ai;
}

TEST_F(AIMoveTest, ATurnRateOfZeroAlwaysFacesAndNeverTurns) {
    hxAI* ai = AI({{"turn_rate", "0"}});
    ASSERT_NE(ai, nullptr);
    ai->move.yaw_current = 10.0f;
    // The ideal is 90 degrees away, yet the call reports the AI as facing it, so code that waits
    // for a turn to finish is not held up by an AI that cannot turn.
    EXPECT_TRUE(ai->SetIdealYaw(100.0f));
    EXPECT_FALSE(ai->CanTurnNow());
    ai->Turn();
    EXPECT_EQ(ai->move.yaw_current, 10.0f);
    delete ai;
}

TEST_F(AIMoveTest, FacingAPointIgnoresPointsStraightAboveOrBelow) {
    hxAI* ai = AI({{"origin", "0 0 0"}});
    hxStaticEntity* foe = Thing({{"origin", "500 0 0"}});
    ASSERT_NE(ai, nullptr);
    // s is the squared horizontal distance: 0.05² = 0.0025 is under 0.01, 1² = 1 is within the
    // limit of 4 that applies with an enemy, and 3² = 9 is beyond it.
    const struct {
        hxVec3 point;
        bool withEnemy;
        float expected;
    } cases[] = {
        {hxVec3(0.05f, 0, 300), false, 45.0f},   // s below 0.01
        {hxVec3(0, 1, 0), true, 45.0f},          // s at most 4 with an enemy
        {hxVec3(0, 1, 0), false, 90.0f},
        {hxVec3(-3, 0, -50), true, 180.0f},
    };
    for (const auto& c : cases) {
        ai->enemy.ent = c.withEnemy ? hxEntityHandle(foe) : hxEntityHandle();
        // Reset for every row, so an ideal still at 45 means the point was ignored.
        ai->move.yaw_ideal = 45.0f;
        ai->FacePoint(c.point);
        EXPECT_FLOAT_EQ(ai->move.yaw_ideal, c.expected) << c.point.x << " " << c.point.y;
    }
    delete ai;
}

TEST_F(AIMoveTest, TurningAcceleratesByTheGaitAndLandsOnTheIdealYaw) {
    const float dt = float(FRAME_MSEC) * 0.001f;
    // The factor scales how fast the turn picks up speed. In the first row one frame gives 60 * 90
    // * 0.016 = 86.4 degrees a second, which moves the yaw by 86.4 * 0.016 = 1.3824 degrees.
    // Running forward triples that, while running with the legs set to the left only doubles it.
    const struct {
        bool running, moving;
        int directionIdeal;
        float factor;
    } cases[] = {
        {false, false, MOVEDIR_FORWARD, 60.0f},
        {false, true, MOVEDIR_FORWARD, 90.0f},
        {true, true, MOVEDIR_FORWARD, 180.0f},
        {true, true, MOVEDIR_LEFT, 120.0f},
    };
    for (const auto& c : cases) {
        hxAI* ai = AI();
        ASSERT_NE(ai, nullptr);
        ai->move.yaw_current = 0.0f;
        ai->move.yaw_ideal = 90.0f;
        ai->move.fl.running = c.running;
        ai->move.fl.moving = c.moving;
        ai->move.direction_ideal = c.directionIdeal;
        ai->Turn();
        EXPECT_FLOAT_EQ(ai->move.turnVel, c.factor * 90.0f * dt) << c.factor;
        EXPECT_FLOAT_EQ(ai->move.yaw_current, c.factor * 90.0f * dt * dt) << c.factor;
        // Starts at 1 because one turn has already run. The limit of 1000 ends a turn that never
        // lands, and the check after the loop then fails.
        int frames = 1;
        // The exact comparison is intended: the turn must finish on the ideal yaw itself, not
        // merely close to it.
        for (; frames < 1000 && ai->move.yaw_current != ai->move.yaw_ideal; frames++) {
            const float before = ai->move.yaw_current;
            ai->Turn();
            // The small slack covers float rounding at the speed limit.
            EXPECT_LE(std::fabs(ai->move.turnVel), ai->move.turnRate + 1e-3f);
            EXPECT_GE(ai->move.yaw_current, before);   // never overshoots and comes back
        }
        EXPECT_EQ(ai->move.yaw_current, 90.0f) << c.factor;
        EXPECT_LT(frames, 1000);
        delete ai;
    }
}

TEST_F(AIMoveTest, TurningTakesTheShortWayThroughTheBack) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    // From -179 to 179 is 2 degrees through the back and 358 through the front.
    ai->move.yaw_current = -179.0f;
    ai->move.yaw_ideal = 179.0f;
    EXPECT_FALSE(ai->IsFacingIdealYaw());
    float travelled = 0.0f;
    for (int i = 0; i < 200 && ai->move.yaw_current != ai->move.yaw_ideal; i++) {
        const float before = ai->move.yaw_current;
        ai->Turn();
        // The difference is normalized because it jumps where the yaw changes sign: a step from
        // -179.5 to 179.5 reads as 359 but is one degree.
        travelled += std::fabs(AI_NormalizeYaw180(ai->move.yaw_current - before));
        EXPECT_TRUE(ai->move.yaw_current <= -179.0f || ai->move.yaw_current >= 179.0f) << ai->move.yaw_current;
    }
    EXPECT_EQ(ai->move.yaw_current, 179.0f);
    // A sum of 2 also shows that the turn never swung back and forth on its way.
    EXPECT_NEAR(travelled, 2.0f, 1e-3f);
    delete ai;
}

TEST_F(AIMoveTest, AnimatedTurnAmountsAreCappedByTheAngle) {
    hxAI* ai = AI();
    ASSERT_NE(ai, nullptr);
    // A turn covers the way left to the ideal but no more than the animation's angle: 30 of 90, or
    // 90 when 150 are left, with the sign dropped. With full set, the whole 90 is taken however
    // little is left.
    const struct {
        float idealAway;
        float angle;
        bool full;
        float amount;
    } cases[] = {{30.0f, 90.0f, false, 30.0f}, {30.0f, 90.0f, true, 90.0f}, {-150.0f, 90.0f, false, 90.0f}};
    for (const auto& c : cases) {
        ai->move.yaw_current = 20.0f;
        ai->move.yaw_ideal = AI_NormalizeYaw180(20.0f + c.idealAway);
        // Given a speed first, so the check below shows that beginning an animated turn clears it.
        ai->move.turnVel = 50.0f;
        ai->BeginTurn(c.angle, c.full);
        EXPECT_FLOAT_EQ(ai->move.animTurnAmount, c.amount);
        EXPECT_EQ(ai->move.animTurnAngle, c.angle);
        EXPECT_EQ(ai->move.animTurnStartYaw, 20.0f);
        EXPECT_EQ(ai->move.turnVel, 0.0f);
    }
    // An angle of zero clears the amount and angle left by the last row.
    ai->BeginTurn(0.0f, false);
    EXPECT_EQ(ai->move.animTurnAmount, 0.0f);
    EXPECT_EQ(ai->move.animTurnAngle, 0.0f);
    delete ai;
}

TEST_F(AIMoveTest, AGlidingFlierSettlesAtTwentyTimesItsRollStep) {
    hxAI* ai = AI({{"fly_speed", "100"}, {"fly_roll_scale", "90"}, {"fly_roll_max", "60"}});
    ASSERT_NE(ai, nullptr);
    ai->viewAxis = hxMat3::IDENTITY;
    // With an identity axis this velocity is purely sideways, so only the roll may change and the
    // pitch stays at zero.
    ai->physicsObj.AssignLinearVelocity(hxVec3(0, -50, 0));
    // 50 * 90 / 100 = 45 lies under the maximum of 60, so the step is 2.25 and the roll settles at
    // 45. That fits a roll that keeps 0.95 of itself each frame: 0.95 * 45 + 2.25 = 45.
    const float step = 45.0f * 0.05f;   // clamp(50 * 90 / 100, 60) * 0.05
    for (int i = 0; i < 600; i++) {
        // The axis is set back before every update, so the velocity stays sideways to the body
        // whatever the last update left in it.
        ai->viewAxis = hxMat3::IDENTITY;
        ai->UpdateFlyTilt();
    }
    EXPECT_NEAR(ai->move.fly_roll, 20.0f * step, 1e-3f);
    EXPECT_NEAR(ai->move.fly_pitch, 0.0f, 1e-6f);
    // Slower than 5 units a second the tilt eases back to level.
    ai->physicsObj.AssignLinearVelocity(hxVec3(0, -4, 0));
    for (int i = 0; i < 600; i++) ai->UpdateFlyTilt();
    EXPECT_NEAR(ai->move.fly_roll, 0.0f, 1e-3f);
    delete ai;
}

// The channel the flying loop plays on.
constexpr int FLY_SOUND_CHANNEL = 8;

class AIMoveSoundTest : public SoundEntityFixture {};

TEST_F(AIMoveSoundTest, TheFlySoundStartsOnceAndStopsWithTheFlying) {
    hxAI* ai = Spawn<hxAI>({{"snd_fly", "hum"}});
    ASSERT_NE(ai, nullptr);
    ai->ChangeMoveType(MOVETYPE_FLY);
    hxRecordingSoundEmitter* emitter = EmitterOf(ai);
    ASSERT_NE(emitter, nullptr);
    // Asserted rather than expected, because the later checks count from this single start.
    ASSERT_EQ(emitter->starts, 1);
    EXPECT_TRUE(emitter->IsChannelPlaying(FLY_SOUND_CHANNEL));
    // Already flying: the loop goes on, not started again.
    ai->ChangeMoveType(MOVETYPE_FLY);
    EXPECT_EQ(emitter->starts, 1);
    EXPECT_TRUE(emitter->IsChannelPlaying(FLY_SOUND_CHANNEL));
    // Leaving flight must silence the channel without counting as another start.
    ai->ChangeMoveType(MOVETYPE_ANIM);
    EXPECT_FALSE(emitter->IsChannelPlaying(FLY_SOUND_CHANNEL));
    EXPECT_EQ(emitter->starts, 1);
    delete ai;
}

TEST_F(AIMoveSoundTest, ADyingFlierStopsItsFlySoundAndLosesItsFlyTravel) {
    hxAI* ai = Spawn<hxAI>({{"snd_fly", "hum"}, {"health", "10"}});
    ASSERT_NE(ai, nullptr);
    ai->ChangeMoveType(MOVETYPE_FLY);
    hxRecordingSoundEmitter* emitter = EmitterOf(ai);
    ASSERT_NE(emitter, nullptr);
    ASSERT_TRUE(emitter->IsChannelPlaying(FLY_SOUND_CHANNEL));
    // The death itself has to change the move type and end the loop; the test does not call
    // ChangeMoveType for it.
    ai->OnKilled(nullptr, nullptr, 100, hxVec3(1, 0, 0), -1);
    EXPECT_EQ(ai->move.moveType, MOVETYPE_DEAD);
    EXPECT_FALSE(emitter->IsChannelPlaying(FLY_SOUND_CHANNEL));
    delete ai;
}

TEST(AIYawAxisTest, NormalizingAYawMatchesTheFloorFormToTheBit) {
    // The floor form every yaw once took, against the quicker path for one turn back.
    const auto floorForm = [](float yaw) {
        // Brings the yaw into 0 to 360 first, and the next line takes a turn off whatever is above
        // 180: -720.25 becomes 359.75, then -0.25. A tiny negative such as -1e-30 rounds up to 360
        // and ends as +0, while -0 passes both tests and keeps its sign.
        if (yaw >= 360.0f || yaw < 0.0f) yaw -= std::floor(yaw / 360.0f) * 360.0f;
        if (yaw > 180.0f) yaw -= 360.0f;
        return yaw;
    };
    // The values sit at the edges of the branches, with neighbouring floats around -360 and -180,
    // the smallest magnitudes, both zeros and both infinities.
    const float yaws[] = {-360.0f, std::nextafter(-360.0f, 0.0f), std::nextafter(-360.0f, -1000.0f), -180.0f,
                          std::nextafter(-180.0f, 0.0f), -90.5f, -1.0f, -1e-30f, std::nextafter(-1e-30f, 0.0f), -1e-38f,
                          -1e-45f, -0.0f, 0.0f, 1e-45f, 180.0f, 359.99997f, 360.0f, -720.25f, 1e9f, -1e9f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (const float yaw : yaws) {
        // Compared as bits because float equality takes -0 and +0 as equal and never matches two
        // NaNs, which is what the infinities give.
        EXPECT_EQ(std::bit_cast<uint32_t>(AI_NormalizeYaw180(yaw)), std::bit_cast<uint32_t>(floorForm(yaw))) << yaw;
    }
    // Only being NaN is required here, not a particular bit pattern.
    EXPECT_TRUE(std::isnan(AI_NormalizeYaw180(std::numeric_limits<float>::quiet_NaN())));
}

TEST(AIYawAxisTest, TheYawAxisIsTheAnglesAxisToTheBit) {
    // Signed zeros included: a -0 that became +0 would turn a later atan2 half a circle round.
    const float yaws[] = {0.0f, -0.0f, 90.0f, -90.0f, 180.0f, -180.0f, 45.5f, -179.99f, 1e-30f, -1e-30f, 359.0f, 1e9f,
                          std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (const float yaw : yaws) {
        // The general conversion with pitch and roll at zero is the reference the yaw-only
        // function has to match.
        const hxMat3 expected = hxAngles(0.0f, yaw, 0.0f).ToMat3();
        const hxMat3 actual = hxYawAxis(yaw);
        for (int row = 0; row < 3; row++) {
            for (int col = 0; col < 3; col++) {
                EXPECT_EQ(std::bit_cast<uint32_t>(expected[row][col]), std::bit_cast<uint32_t>(actual[row][col])) << "yaw " << yaw << " [" << row << "][" << col << "]";
            }
        }
    }
}

}  // namespace
