// Hinges: their five rows and error corrections, the perpendicular pair of the axis rows, the
// angle (also for a hinge to the world), steering and its speed, limits next to a steering,
// hinge friction, moving with the figure, the record of a steered hinge and the drawing.
#include "baselib/math/Angles.h"
#include "baselib/math/Math.h"
#include "baselib/math/Rotation.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/AFConstraint.h"
#include "matchmod/physics/Physics_AF.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/support/AFFigures.h"
#include "tests/support/EngineRecorders.h"

#include <cmath>
#include <memory>

namespace {

constexpr float INV_STEP = 60.0f;

// The axis of a body turned the given degrees about world x.
hxMat3 TurnedAboutX(float degrees) { return hxRotation(hxVec3(0, 0, 0), hxVec3(1, 0, 0), degrees).ToMat3(); }

}  // namespace

class AFHingeTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        figure = std::make_unique<hxPhysics_AF>();
        shin = BoxBody("shin", hxVec3(0, 0, 0));
        thigh = BoxBody("thigh", hxVec3(0, 0, 20));
        figure->AddBody(shin);
        figure->AddBody(thigh);
        knee = new hxAFConstraint_Hinge("knee", shin, thigh);
        figure->AddConstraint(knee);
        knee->SetAnchor(hxVec3(0, 0, 10));
        knee->SetAxis(hxVec3(2, 0, 0));
    }
    void TearDown() override {
        af_forceFriction.SetFloat(-1.0f);
        gameLocal.renderWorld = nullptr;
        figure.reset();
        GameFixture::TearDown();
    }

    std::unique_ptr<hxPhysics_AF> figure;
    hxAFBody* shin = nullptr;
    hxAFBody* thigh = nullptr;
    hxAFConstraint_Hinge* knee = nullptr;
};

TEST_F(AFHingeTest, ThePerpendicularPairOfAnAxis) {
    const struct {
        hxVec3 a, u, v;
    } cases[] = {{hxVec3(1, 0, 0), hxVec3(0, 1, 0), hxVec3(0, 0, 1)},
                 {hxVec3(0, 0, 1), hxVec3(1, 0, 0), hxVec3(0, 1, 0)},
                 {hxAFNormalized(hxVec3(1, 2, 3)), hxVec3(0, 0, 0), hxVec3(0, 0, 0)}};
    for (const auto& c : cases) {
        hxVec3 u, v;
        hxAFPerpendicularPair(c.a, u, v);
        if (c.u.LengthSqr() > 0.0f) {
            EXPECT_NEAR((u - c.u).Length(), 0.0f, 1e-6f);
            EXPECT_NEAR((v - c.v).Length(), 0.0f, 1e-6f);
        }
        EXPECT_NEAR(u * c.a, 0.0f, 1e-5f);
        EXPECT_NEAR(v * c.a, 0.0f, 1e-5f);
        EXPECT_NEAR((v - c.a.Cross(u)).Length(), 0.0f, 1e-5f);
    }
}

TEST_F(AFHingeTest, AHingeCorrectsAnchorAndAxisErrorsUpToTheClamp) {
    EXPECT_EQ(knee->axis1, hxVec3(1, 0, 0));
    EXPECT_EQ(knee->GetWorldAnchor(), hxVec3(0, 0, 10));
    EXPECT_EQ(knee->GetWorldAxis(), hxVec3(1, 0, 0));
    knee->EvaluateRows(INV_STEP);
    for (int i = 0; i < 5; i++) EXPECT_EQ(knee->c1[i], 0.0f) << i;
    // Rows 3 and 4 turn about u = (0, 1, 0) and v = (0, 0, 1) only.
    EXPECT_EQ(knee->J1[3][4], 1.0f);
    EXPECT_EQ(knee->J1[4][5], 1.0f);
    EXPECT_EQ(knee->J2[3][4], -1.0f);
    EXPECT_EQ(knee->J1[0][0], 1.0f);

    const struct {
        hxVec3 shift;
        float c0;
    } cases[] = {{hxVec3(1, 0, 0), 30.0f}, {hxVec3(10, 0, 0), 256.0f}, {hxVec3(-10, 0, 0), -256.0f}};
    for (const auto& c : cases) {
        shin->current->worldOrigin = c.shift;
        knee->EvaluateRows(INV_STEP);
        EXPECT_NEAR(knee->c1[0], c.c0, 1e-3f) << c.shift.x;
        EXPECT_EQ(knee->c1[1], 0.0f);
    }

    // A hinge axis tipped out of line shows in rows 3 and 4, clamped as well.
    shin->current->worldOrigin = hxVec3(0, 0, 0);
    shin->current->worldAxis = hxAngles(0, 10, 0).ToMat3();
    knee->EvaluateRows(INV_STEP);
    EXPECT_GT(std::fabs(knee->c1[3]) + std::fabs(knee->c1[4]), 1.0f);
    EXPECT_LE(std::fabs(knee->c1[4]), 256.0f);
}

TEST_F(AFHingeTest, TheAngleCountsFromThePoseTheHingeWasMadeIn) {
    EXPECT_NEAR(knee->GetAngle(), 0.0f, 1e-4f);
    shin->current->worldAxis = TurnedAboutX(20.0f);
    const float forward = knee->GetAngle();
    EXPECT_NEAR(std::fabs(forward), 20.0f, 1e-3f);
    shin->current->worldAxis = TurnedAboutX(-20.0f);
    EXPECT_NEAR(knee->GetAngle(), -forward, 1e-3f);

    // A hinge to the world measures against the world's axis instead of reading a missing body2.
    shin->current->worldAxis = hxMat3::IDENTITY;
    auto* door = new hxAFConstraint_Hinge("door", shin, nullptr);
    figure->AddConstraint(door);
    door->SetAnchor(hxVec3(0, 0, 0));
    door->SetAxis(hxVec3(1, 0, 0));
    shin->current->worldAxis = TurnedAboutX(15.0f);
    EXPECT_NEAR(std::fabs(door->GetAngle()), 15.0f, 1e-3f);
    door->SetSteerAngle(0.0f);
    door->EvaluateRows(INV_STEP);
    ASSERT_EQ(figure->FrameConstraints().Num(), 1);
    EXPECT_NEAR(std::fabs(door->steering->c1[0]), 15.0f * hxMath::DEG_TO_RAD * INV_STEP, 1e-3f);
}

TEST_F(AFHingeTest, SteeringAsksForTheAngleAtMostItsSpeedPerStep) {
    knee->SetSteerSpeed(5.0f);
    EXPECT_EQ(knee->steering, nullptr);
    knee->SetSteerAngle(30.0f);
    hxAFConstraint_HingeSteering* steering = knee->steering;
    ASSERT_NE(steering, nullptr);
    EXPECT_EQ(steering->joint, knee);
    EXPECT_EQ(steering->body1, shin);
    knee->SetSteerAngle(30.0f);
    EXPECT_EQ(knee->steering, steering);

    const struct {
        float speed;
        float degrees;
    } cases[] = {{5.0f, 5.0f}, {0.0f, 30.0f}, {50.0f, 30.0f}};
    for (const auto& c : cases) {
        knee->SetSteerSpeed(c.speed);
        knee->EvaluateRows(INV_STEP);
        EXPECT_NEAR(steering->c1[0], c.degrees * hxMath::DEG_TO_RAD * INV_STEP, 1e-3f) << c.speed;
        EXPECT_EQ(steering->lo[0], -1e30f);
        EXPECT_EQ(steering->J1[0][3], 1.0f);
        EXPECT_EQ(steering->J2[0][3], -1.0f);
    }
    // Past the steer angle the speed bounds the other way.
    knee->SetSteerSpeed(5.0f);
    knee->SetSteerAngle(-30.0f);
    knee->EvaluateRows(INV_STEP);
    EXPECT_NEAR(steering->c1[0], -5.0f * hxMath::DEG_TO_RAD * INV_STEP, 1e-3f);
}

TEST_F(AFHingeTest, ASteeringWinsOverALimitAndRemovesIt) {
    knee->SetLimit(hxVec3(0, 0, -1), 90.0f, hxVec3(0, 0, -1));
    ASSERT_NE(knee->coneLimit, nullptr);
    EXPECT_EQ(knee->coneLimit->coneAnchor, knee->anchor2);
    knee->SetSteerAngle(10.0f);
    EXPECT_EQ(knee->coneLimit, nullptr);

    // A limit set after the steering stays beside it, and only the steering adds a row.
    knee->SetLimit(hxVec3(0, 0, -1), 10.0f, hxVec3(0, 1, 0));
    ASSERT_NE(knee->coneLimit, nullptr);
    knee->EvaluateRows(INV_STEP);
    ASSERT_EQ(figure->FrameConstraints().Num(), 1);
    EXPECT_EQ(figure->FrameConstraints()[0], knee->steering);
    knee->SetLimitEpsilon(0.5f);
    EXPECT_EQ(knee->coneLimit->epsilon, 0.5f);
    knee->SetNoLimit();
    EXPECT_EQ(knee->coneLimit, nullptr);
}

TEST_F(AFHingeTest, HingeFrictionIsBoundedByTheLastRowForces) {
    knee->friction = 0.2f;
    af_forceFriction.SetFloat(0.5f);
    EXPECT_FLOAT_EQ(knee->GetFriction(), 0.5f);
    knee->ApplyFriction(INV_STEP);
    ASSERT_NE(knee->frictionConstraint, nullptr);
    EXPECT_EQ(knee->frictionConstraint->joint, knee);
    EXPECT_FALSE(knee->frictionConstraint->Add(figure.get(), INV_STEP));
    EXPECT_EQ(figure->FrameConstraints().Num(), 0);

    knee->lm[3] = 6.0f;
    knee->lm[4] = 8.0f;
    EXPECT_TRUE(knee->frictionConstraint->Add(figure.get(), INV_STEP));
    EXPECT_FLOAT_EQ(knee->frictionConstraint->hi[0], 5.0f);
    EXPECT_FLOAT_EQ(knee->frictionConstraint->lo[0], -5.0f);
    EXPECT_EQ(knee->frictionConstraint->J1[0][3], 1.0f);
    EXPECT_EQ(knee->frictionConstraint->c1[0], 0.0f);

    af_forceFriction.SetFloat(-1.0f);
    knee->friction = 0.0f;
    hxAFConstraint_HingeFriction* made = knee->frictionConstraint;
    knee->ApplyFriction(INV_STEP);
    EXPECT_EQ(knee->frictionConstraint, made);
    EXPECT_EQ(figure->FrameConstraints().Num(), 1);
}

TEST_F(AFHingeTest, OnlyAWorldHingeMovesWithTheFigure) {
    auto* door = new hxAFConstraint_Hinge("door", shin, nullptr);
    figure->AddConstraint(door);
    door->SetAnchor(hxVec3(0, 0, 10));
    door->SetAxis(hxVec3(0, 0, 1));
    door->SetLimit(hxVec3(0, 0, 1), 45.0f, hxVec3(0, 0, 1));
    door->Translate(hxVec3(0, 0, 8));
    EXPECT_EQ(door->anchor2, hxVec3(0, 0, 18));
    EXPECT_EQ(door->coneLimit->coneAnchor, hxVec3(0, 0, 18));
    door->Rotate(hxRotation(hxVec3(0, 0, 0), hxVec3(1, 0, 0), 90.0f));
    EXPECT_NEAR(std::fabs(door->axis2.y), 1.0f, 1e-5f);

    const hxVec3 anchor = knee->anchor2;
    knee->Translate(hxVec3(0, 0, 8));
    knee->Rotate(hxRotation(hxVec3(0, 0, 0), hxVec3(1, 0, 0), 90.0f));
    EXPECT_EQ(knee->anchor2, anchor);
    hxVec3 center;
    knee->GetCenter(center);
    EXPECT_EQ(center, hxVec3(0, 0, 10));
}

TEST_F(AFHingeTest, ASteeredHingeRecordEndsWithItsSubConstraintFlags) {
    const std::vector<uint8_t> bare = SavedRecord([&](hxSaveGame& save) { knee->Save(&save); });
    knee->SetSteerAngle(30.0f);
    knee->SetSteerSpeed(2.0f);
    const std::vector<uint8_t> steered = SavedRecord([&](hxSaveGame& save) { knee->Save(&save); });
    // false, true, three floats, false.
    ASSERT_EQ(steered.size(), bare.size() + 12);
    const size_t n = steered.size();
    EXPECT_EQ(steered[n - 15], 0);
    EXPECT_EQ(steered[n - 14], 1);
    EXPECT_EQ(steered[n - 1], 0);

    hxAFConstraint_Hinge copy("copy", shin, thigh);
    ASSERT_TRUE(RestoredRecord(steered, [&](hxRestoreGame& restore) { copy.Restore(&restore); }));
    ASSERT_NE(copy.steering, nullptr);
    EXPECT_EQ(copy.steering->steerAngle, 30.0f);
    EXPECT_EQ(copy.steering->steerSpeed, 2.0f);
    EXPECT_EQ(copy.coneLimit, nullptr);
    EXPECT_EQ(copy.frictionConstraint, nullptr);
}

TEST_F(AFHingeTest, AHingeDrawsItsAxisAndCross) {
    hxRecordingRenderWorld world;
    gameLocal.renderWorld = &world;
    knee->DebugDraw();
    ASSERT_EQ(world.calls.size(), 3u);
    const std::string blue = recorders::V4(hxVec4(0, 0, 1, 1));
    EXPECT_EQ(world.calls[0].rfind("arrow " + blue, 0), 0u);
    EXPECT_EQ(world.calls[1].rfind("line " + blue, 0), 0u);
    EXPECT_EQ(world.calls[2].rfind("line " + blue, 0), 0u);
}
