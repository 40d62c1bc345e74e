// The monster physics over a generated map of lanes (a low step, a high step, a wall, a corner,
// a drop) and two slopes: the move outcomes, ground on slopes, rest and waking, a 0 ms step and
// push, master following, the snapshot and the save record.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AI.h"
#include "baselib/math/Math.h"
#include "matchmod/physics/Physics_Monster.h"
#include "matchmod/physics/SnapshotBits.h"
#include "tests/matchmod/physics/ClipFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/matchmod/physics/SnapshotPipe.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr float PI = 3.14159265f;
// Slopes rise along x from x = SLOPE_X0, one per lane in y.
constexpr float SLOPE_X0 = -1000.0f;
// The clip world stops a moving shape this far off what it hits, so bodies rest this high.
constexpr float OFF = 0.25f;
// Where a 16-unit half-width body coming from x = 40 stops against a face at x = 64.
constexpr float AT_FACE = 64.0f - 16.0f - OFF;
// The slide keeps the whole move less its part into the face: y gains the part before the hit
// and then all of its 10 units.
constexpr float SLID_Y = 10.0f * (AT_FACE - 40.0f) / 20.0f + 10.0f;

// A wedge of the lane rising with x at the angle (degrees) from z = 0 at x0 to x1.
void Wedge(cmtest::MapText& text, float degrees, float x0, float x1, float y0, float y1) {
    const double a = degrees * PI / 180.0;
    const double s = std::sin(a);
    const double c = std::cos(a);
    text.Brush({{{-s, 0, c}, s * x0},
                {{0, 0, -1}, 0},
                {{1, 0, 0}, -x1},
                {{0, 1, 0}, -y1},
                {{0, -1, 0}, y0}},
               cmtest::SOLID);
}

class PhysicsMonsterTest : public ClipFixture {
protected:
    void SetUp() override {
        ClipFixture::SetUp();
        cmtest::MapText text;
        text.BeginEntity();
        // The floor ends at x = 512; beyond it lies a floor 200 units lower.
        text.Box(hxVec3(-1100, -1024, -16), hxVec3(512, 1024, 0), cmtest::SOLID);
        text.Box(hxVec3(512, -1024, -216), hxVec3(1024, 1024, -200), cmtest::SOLID);
        text.Box(hxVec3(64, -600, 0), hxVec3(256, -400, 16), cmtest::SOLID);     // low step
        text.Box(hxVec3(64, -300, 0), hxVec3(96, -100, 200), cmtest::SOLID);     // wall
        text.Box(hxVec3(0, -178, 70), hxVec3(64, -150, 200), cmtest::SOLID);     // beam along it
        text.Box(hxVec3(64, 100, 0), hxVec3(256, 300, 30), cmtest::SOLID);       // high step
        text.Box(hxVec3(64, 400, 0), hxVec3(96, 600, 200), cmtest::SOLID);       // corner
        text.Box(hxVec3(-100, 600, 0), hxVec3(96, 632, 200), cmtest::SOLID);
        for (int k = 0; k < 4; k++) {   // stairs: treads 32 deep, risers 16 high
            const float x = 64.0f + 32.0f * float(k);
            text.Box(hxVec3(x, 700, 0), hxVec3(x + 32.0f, 900, 16.0f * float(k + 1)), cmtest::SOLID);
        }
        text.Box(hxVec3(192, 700, 0), hxVec3(400, 900, 64), cmtest::SOLID);   // landing
        Wedge(text, 30.0f, SLOPE_X0, -700.0f, -1000.0f, -900.0f);
        Wedge(text, 50.0f, SLOPE_X0, -700.0f, -800.0f, -700.0f);
        text.EndEntity();
        LoadWorldText(text);
        owner = Spawn<hxEntity>();
    }

    // A 32 x 32 x 64 box monster standing at the origin, with gravity down.
    void Place(hxPhysics_Monster& monster, const hxVec3& origin, hxEntity* by = nullptr) {
        monster.SetOwnerEntity(by != nullptr ? by : owner);
        monster.AssignClipMask(CONTENTS_SOLID);
        monster.AssignGravity(hxVec3(0, 0, -800));
        monster.SetClipModel(new hxClipModel(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 64)), CONTENTS_BODY),
                             1.0f);
        monster.PlaceOrigin(origin);
    }

    hxEntity* owner = nullptr;
};

TEST_F(PhysicsMonsterTest, WalkingEndsWithTheOutcomeOfWhatItMet) {
    struct Case {
        const char* what;
        hxVec3 start;
        hxVec3 delta;
        bool forced;
        int outcome;
        hxVec3 end;   // within 0.1
    };
    const Case cases[] = {
        {"open floor", hxVec3(0, 0, OFF), hxVec3(10, 0, 0), false, MOVE_OUTCOME_STEPPED, hxVec3(10, 0, OFF)},
        {"forced on open floor", hxVec3(0, 0, OFF), hxVec3(10, 0, 0), true, MOVE_OUTCOME_OK, hxVec3(10, 0, OFF)},
        {"over the drop", hxVec3(520, 0, OFF), hxVec3(10, 0, 0), false, MOVE_OUTCOME_OK, hxVec3(530, 0, OFF)},
        {"up the low step", hxVec3(40, -500, OFF), hxVec3(20, 0, 0), false, MOVE_OUTCOME_STEPPED,
         hxVec3(60, -500, 16 + OFF)},
        {"into the high step", hxVec3(40, 200, OFF), hxVec3(20, 0, 0), false, MOVE_OUTCOME_SLID,
         hxVec3(AT_FACE, 200, OFF)},
        {"along the wall", hxVec3(40, -250, OFF), hxVec3(20, 10, 0), false, MOVE_OUTCOME_SLID,
         hxVec3(AT_FACE, -250 + SLID_Y, OFF)},
        // Raised, it would run into the beam overhead and get less far than sliding below it.
        {"under the beam", hxVec3(40, -200, OFF), hxVec3(20, 10, 0), false, MOVE_OUTCOME_SLID,
         hxVec3(AT_FACE, -200 + SLID_Y, OFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxPhysics_Monster monster;
        Place(monster, c.start);
        monster.AssignForceDeltaMove(c.forced);
        monster.AssignDelta(c.delta);
        EXPECT_TRUE(monster.Simulate(16, 16));
        EXPECT_TRUE(monster.OnGround());
        EXPECT_EQ(monster.LastMoveResult(), c.outcome);
        const hxVec3& at = monster.OriginOf(0);
        EXPECT_NEAR(at.x, c.end.x, 0.1f);
        EXPECT_NEAR(at.y, c.end.y, 0.1f);
        EXPECT_NEAR(at.z, c.end.z, 0.1f);
        // The walk's velocity is the delta over the step, less its vertical part.
        EXPECT_EQ(monster.LinearVelocityOf(0).z, 0.0f);
    }
}

TEST_F(PhysicsMonsterTest, ItClimbsTheStairsStepByStep) {
    hxPhysics_Monster monster;
    Place(monster, hxVec3(40, 800, OFF));
    int climbs = 0;
    for (int step = 1; step <= 12; step++) {
        monster.AssignDelta(hxVec3(16, 0, 0));
        monster.Simulate(16, 16 * step);
        EXPECT_NE(monster.LastMoveResult(), MOVE_OUTCOME_BLOCKED) << step;
        climbs += monster.LastMoveResult() == MOVE_OUTCOME_STEPPED ? 1 : 0;
    }
    EXPECT_EQ(climbs, 12);   // every walk on a floor settles onto it
    EXPECT_NEAR(monster.OriginOf(0).x, 40.0f + 12.0f * 16.0f, 0.5f);
    EXPECT_NEAR(monster.OriginOf(0).z, 64.0f + OFF, 0.1f);
    EXPECT_TRUE(monster.OnGround());
}

TEST_F(PhysicsMonsterTest, AFlyingAIOnlySlides) {
    hxAI* ai = Spawn<hxAI>();
    for (const int32_t moveType : {int32_t{MOVETYPE_DEAD}, int32_t{MOVETYPE_FLY}}) {
        ai->move.moveType = moveType;
        hxPhysics_Monster monster;
        Place(monster, hxVec3(40, -500, OFF), ai);
        monster.AssignDelta(hxVec3(20, 0, 0));
        monster.Simulate(16, 16);
        const bool flies = moveType == MOVETYPE_FLY;
        EXPECT_EQ(monster.LastMoveResult(), flies ? MOVE_OUTCOME_SLID : MOVE_OUTCOME_STEPPED);
        EXPECT_NEAR(monster.OriginOf(0).z, flies ? OFF : 16.0f + OFF, 0.1f);
    }
}

TEST_F(PhysicsMonsterTest, WithoutGravityABlockedWalkStaysWhereItWas) {
    hxPhysics_Monster monster;
    Place(monster, hxVec3(40, -250, OFF));
    monster.AssignGravity(hxVec3(0, 0, 0));
    monster.AssignForceDeltaMove(true);
    monster.AssignDelta(hxVec3(20, 10, 0));
    monster.Simulate(16, 16);
    EXPECT_FALSE(monster.OnGround());
    EXPECT_EQ(monster.LastMoveResult(), MOVE_OUTCOME_SLID);
    EXPECT_EQ(monster.OriginOf(0), hxVec3(40, -250, OFF));
    // An open walk still moves it.
    monster.AssignDelta(hxVec3(-20, 0, 0));
    monster.Simulate(16, 32);
    EXPECT_EQ(monster.LastMoveResult(), MOVE_OUTCOME_OK);
    EXPECT_NEAR(monster.OriginOf(0).x, 20.0f, 1e-3f);
}

TEST_F(PhysicsMonsterTest, WhatItStandsOnFeelsItsWeight) {
    hxEntity* below = Spawn<hxEntity>();
    hxPhysics_Monster ground;
    Place(ground, hxVec3(0, 0, OFF), below);
    below->InstallPhysics(&ground);
    ground.Simulate(16, 16);
    ground.AssignLinearVelocity(hxVec3(0, 0, 0));
    hxPhysics_Monster above;
    Place(above, hxVec3(0, 0, 64 + OFF + 0.1f));
    above.AssignClipMask(CONTENTS_SOLID | CONTENTS_BODY);
    above.AssignLinearVelocity(hxVec3(0, 0, -50));
    above.Simulate(16, 32);
    EXPECT_TRUE(above.OnGround());
    EXPECT_EQ(above.GroundEntity(), below);
    // The impulse velocity / (inverse mass x 10) gives it a tenth of that velocity.
    EXPECT_NEAR(ground.LinearVelocityOf(0).z, -5.0f, 1e-3f);
}

TEST_F(PhysicsMonsterTest, AThirdSurfaceBlocksAndTheBodyKeepsItsPlace) {
    hxPhysics_Monster monster;
    Place(monster, hxVec3(40, 580, 12));
    monster.AssignFlying(true);
    monster.AssignLinearVelocity(hxVec3(1000, 1000, -1000));
    monster.Simulate(16, 16);
    EXPECT_EQ(monster.LastMoveResult(), MOVE_OUTCOME_BLOCKED);
    const hxVec3& at = monster.OriginOf(0);
    EXPECT_NEAR(at.x, AT_FACE, 0.1f);
    EXPECT_NEAR(at.y, 600.0f - 16.0f - OFF, 0.1f);
    EXPECT_NEAR(at.z, OFF, 0.1f);
    EXPECT_EQ(monster.LastBlocker(), gameLocal.entities[WORLD_ENTITY_NUM]);
}

TEST_F(PhysicsMonsterTest, WalkingIntoAnActorBlocksOnTheGround) {
    hxActor* actor = Spawn<hxActor>();
    auto model = std::make_unique<hxClipModel>(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 64)), CONTENTS_SOLID);
    model->LinkIntoSectors(actor, 0, hxVec3(100, 0, 0), hxMat3::IDENTITY);
    hxPhysics_Monster monster;
    Place(monster, hxVec3(60, 0, 4));
    monster.Simulate(16, 16);   // falls the 4 units onto the floor
    monster.AssignDelta(hxVec3(20, 0, 0));
    monster.AssignForceDeltaMove(true);
    monster.Simulate(16, 32);
    EXPECT_EQ(monster.LastMoveResult(), MOVE_OUTCOME_BLOCKED);
    EXPECT_EQ(monster.LastBlocker(), actor);
    EXPECT_NEAR(monster.OriginOf(0).x, 84.0f - 16.0f - OFF, 0.1f);
    EXPECT_NEAR(monster.OriginOf(0).z, OFF, 0.1f);
    model->UnlinkFromSectors();
}

TEST_F(PhysicsMonsterTest, ASteepSlopeIsNoGround) {
    const struct {
        float degrees;
        float y;
        bool ground;
    } cases[] = {{30.0f, -950.0f, true}, {50.0f, -750.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const float x = -800.0f;
        // The box's higher bottom edge rests on the slope.
        const float z = std::tan(c.degrees * PI / 180.0f) * (x + 16.0f - SLOPE_X0) + 0.1f;
        hxPhysics_Monster monster;
        Place(monster, hxVec3(x, c.y, z));
        monster.Simulate(16, 16);
        EXPECT_EQ(monster.OnGround(), c.ground);
        if (!c.ground) {
            EXPECT_LT(monster.LinearVelocityOf(0).z, 0.0f);   // it falls
        }
    }
}

TEST_F(PhysicsMonsterTest, RestWakingAndAZeroStep) {
    hxPhysics_Monster monster;
    Place(monster, hxVec3(0, 0, 0.1f));
    monster.Simulate(16, 16);
    ASSERT_TRUE(monster.OnGround());
    // A walking step with no delta puts it to rest; a zero delta does not wake it.
    monster.Simulate(16, 32);
    EXPECT_TRUE(monster.IsResting());
    monster.AssignDelta(hxVec3(0, 0, 0));
    EXPECT_TRUE(monster.IsResting());
    const hxVec3 restingAt = monster.OriginOf(0);
    monster.AssignLinearVelocity(hxVec3(0, 0, 0));
    EXPECT_FALSE(monster.IsResting());
    monster.SettleToRest();
    monster.ShiftBy(hxVec3(0, 0, 0));
    EXPECT_FALSE(monster.IsResting());
    monster.SettleToRest();
    EXPECT_TRUE(monster.Simulate(16, 48));
    EXPECT_EQ(monster.OriginOf(0), restingAt);

    // 0 ms: nothing divides, the velocity and the requested delta stay.
    monster.AssignLinearVelocity(hxVec3(50, 0, 0));
    monster.AssignDelta(hxVec3(5, 0, 0));
    EXPECT_TRUE(monster.Simulate(0, 48));
    EXPECT_EQ(monster.LinearVelocityOf(0), hxVec3(50, 0, 0));
    EXPECT_EQ(monster.OriginOf(0), restingAt);
    monster.Simulate(16, 64);
    EXPECT_NEAR(monster.OriginOf(0).x, restingAt.x + 5.0f, 1e-3f);
}

TEST_F(PhysicsMonsterTest, PushesAddTheirVelocityForOneStep) {
    hxPhysics_Monster monster;
    Place(monster, hxVec3(0, 0, 0.1f));
    monster.Simulate(16, 16);
    monster.StashState();
    monster.ShiftBy(hxVec3(4, 0, 0));
    monster.NotePushed(0);
    monster.NotePushed(-16);
    EXPECT_EQ(monster.CurrentState().pushVelocity, hxVec3(0, 0, 0));
    monster.NotePushed(20);
    monster.NotePushed(20);   // accumulates
    EXPECT_NEAR(monster.CurrentState().pushVelocity.x, 400.0f, 1e-3f);
    monster.AssignDelta(hxVec3(1, 0, 0));
    monster.Simulate(16, 32);
    EXPECT_NEAR(monster.PushedLinearVelocity().x, 400.0f, 1e-3f);
    EXPECT_EQ(monster.CurrentState().pushVelocity, hxVec3(0, 0, 0));
}

TEST_F(PhysicsMonsterTest, ABoundBodyFollowsItsMasterEvenAtRest) {
    hxEntity* master = Spawn<hxEntity>();
    master->PlaceAt(hxVec3(100, 0, 0));
    hxPhysics_Monster monster;
    Place(monster, hxVec3(110, 0, 0));
    owner->AttachTo(master, false);
    monster.AttachToMaster(master, false);
    monster.SettleToRest();
    master->PlaceAt(hxVec3(116, 0, 0));
    EXPECT_TRUE(monster.Simulate(16, 16));
    EXPECT_EQ(monster.OriginOf(0), hxVec3(126, 0, 0));
    EXPECT_NEAR(monster.LinearVelocityOf(0).x, 1000.0f, 1e-2f);
    // A 0 ms step follows but keeps the velocity.
    master->PlaceAt(hxVec3(120, 0, 0));
    monster.Simulate(0, 16);
    EXPECT_EQ(monster.OriginOf(0), hxVec3(130, 0, 0));
    EXPECT_NEAR(monster.LinearVelocityOf(0).x, 1000.0f, 1e-2f);
}

TEST_F(PhysicsMonsterTest, TheSnapshotCarriesTheState) {
    hxPhysics_Monster monster;
    Place(monster, hxVec3(1.5f, -2.25f, 3.0f));
    monster.AssignLinearVelocity(hxVec3(120, -64, 3.5f));
    monster.Simulate(16, 16);

    // 3 x 32 origin, 3 x 16 velocity, the rest unchanged against their bases, 32 + 1.
    hxPhysics_Monster back;
    SnapshotRoundTrip(monster, back, 256);
    const hxMonsterMoveState& a = monster.CurrentState();
    const hxMonsterMoveState& b = back.CurrentState();
    EXPECT_EQ(b.origin, a.origin);
    EXPECT_EQ(b.localOrigin, a.localOrigin);
    EXPECT_EQ(b.restTime, a.restTime);
    EXPECT_EQ(b.onGround, a.onGround);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(b.velocity[i], a.velocity[i], std::fabs(a.velocity[i]) / 512.0f);
    // Zero has no packed form of its own: the smallest one stands for it.
    const float packedZero = hxMath::BitsToFloat(hxMath::FloatToBits(0.0f, PMONSTER_VELOCITY_EXPONENT_BITS,
                                                                      PMONSTER_VELOCITY_MANTISSA_BITS),
                                                 PMONSTER_VELOCITY_EXPONENT_BITS, PMONSTER_VELOCITY_MANTISSA_BITS);
    EXPECT_EQ(b.pushVelocity, hxVec3(packedZero, packedZero, packedZero));
}

TEST_F(PhysicsMonsterTest, TheSaveRecordRoundTripsAndAShortOneChangesNothing) {
    hxPhysics_Monster monster;
    Place(monster, hxVec3(0, 0, 0.1f));
    monster.Simulate(16, 16);
    monster.AssignMaxStepHeight(24.0f);
    monster.AssignDelta(hxVec3(3, 4, 0));
    monster.AssignFlying(true);
    monster.StashState();
    monster.AssignLinearVelocity(hxVec3(7, 8, 9));
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { monster.Save(&save); });

    hxPhysics_Monster back;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { back.Restore(&restore); }));
    EXPECT_EQ(back.MaxStepHeight(), 24.0f);
    EXPECT_EQ(back.LinearVelocityOf(0), hxVec3(7, 8, 9));
    EXPECT_EQ(back.OriginOf(0), monster.OriginOf(0));
    EXPECT_EQ(back.OnGround(), monster.OnGround());
    back.UnstashState();
    EXPECT_EQ(back.LinearVelocityOf(0), hxVec3(0, 0, 0));

    hxPhysics_Monster untouched;
    EXPECT_FALSE(RestoredRecord(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1),
                                [&](hxRestoreGame& restore) { untouched.Restore(&restore); }));
    EXPECT_EQ(untouched.MaxStepHeight(), 18.0f);
    EXPECT_EQ(untouched.RestSinceTime(), -1);
}

}  // namespace

// A monster's mass sits at its origin, its body never turns by itself, and before a clip model is
// set it reports none.
TEST_F(PhysicsMonsterTest, TheCentreOfMassIsTheOriginAndTheBodyKeepsNoSpin) {
    hxPhysics_Monster monster;
    EXPECT_EQ(monster.ClipModelAt(0), nullptr);
    Place(monster, hxVec3(40, 20, 0));
    EXPECT_NE(monster.ClipModelAt(0), nullptr);
    EXPECT_EQ(monster.CenterOfMassWorld(), hxVec3(40, 20, 0));
    monster.AssignAngularVelocity(hxVec3(1, 2, 3));
    EXPECT_EQ(monster.AngularVelocityOf(0), hxVec3(0, 0, 0));
}
