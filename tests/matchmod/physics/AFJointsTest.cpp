// Fixed, ball-and-socket and universal joints: their rows and error corrections (the 0.5/t term
// and the 256 clamp), anchors, shafts and the cardan fallback, the limits they own, joint
// friction (effective value, impulse form and the friction row), moving with the figure, the
// save records and the debug drawing.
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
#include <string>

namespace {

constexpr float INV_STEP = 60.0f;

void ExpectRow(const hxMatX& m, int row, const float (&expected)[6]) {
    for (int k = 0; k < 6; k++) EXPECT_NEAR(m[row][k], expected[k], 1e-5f) << "row " << row << " column " << k;
}

}  // namespace

class AFJointsTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        figure = std::make_unique<hxPhysics_AF>();
        upper = BoxBody("upper", hxVec3(0, 0, 20));
        lower = BoxBody("lower", hxVec3(0, 0, 0));
        figure->AddBody(upper);
        figure->AddBody(lower);
    }
    void TearDown() override {
        af_forceFriction.SetFloat(-1.0f);
        af_jointFrictionScale.SetFloat(0.0f);
        af_useJointImpulseFriction.SetBool(false);
        af_useImpulseFriction.SetBool(false);
        af_showLimits.SetBool(false);
        gameLocal.renderWorld = nullptr;
        figure.reset();
        GameFixture::TearDown();
    }
    template <class T>
    T* Added(T* constraint) {
        figure->AddConstraint(constraint);
        return constraint;
    }

    std::unique_ptr<hxPhysics_AF> figure;
    hxAFBody* upper = nullptr;
    hxAFBody* lower = nullptr;
};

TEST_F(AFJointsTest, AFixedJointCorrectsHalfItsErrorPerStepUpToTheClamp) {
    auto* weld = Added(new hxAFConstraint_Fixed("weld", lower, upper));
    weld->EvaluateRows(INV_STEP);
    for (int i = 0; i < 6; i++) EXPECT_EQ(weld->c1[i], 0.0f) << i;
    const float identityRow[6] = {1, 0, 0, 0, 0, 0};
    ExpectRow(weld->J1, 0, identityRow);
    EXPECT_EQ(weld->J1[5][5], 1.0f);
    EXPECT_EQ(weld->J2[0][0], -1.0f);
    EXPECT_EQ(weld->J2[4][4], -1.0f);
    // Skew(a2) with a2 = (0, 0, -20), body1's origin seen from body2.
    EXPECT_EQ(weld->J2[0][4], 20.0f);
    EXPECT_EQ(weld->J2[1][3], -20.0f);

    const struct {
        hxVec3 shift;
        hxVec3 expected;
    } cases[] = {{hxVec3(1, 0, 0), hxVec3(30, 0, 0)}, {hxVec3(0, -2, 0), hxVec3(0, -60, 0)},
                 {hxVec3(10, 0, 0), hxVec3(256, 0, 0)}, {hxVec3(0, 0, -10), hxVec3(0, 0, -256)}};
    for (const auto& c : cases) {
        lower->current->worldOrigin = c.shift;
        weld->EvaluateRows(INV_STEP);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(weld->c1[i], c.expected[i], 1e-3f) << c.shift.x << " " << c.shift.y << " " << c.shift.z
                                                           << " entry " << i;
        }
    }

    // A turn of 10 degrees about z asks for 30 * DEG2RAD * 10 about z.
    lower->current->worldOrigin = hxVec3(0, 0, 0);
    lower->current->worldAxis = hxAngles(0, 10, 0).ToMat3();
    weld->EvaluateRows(INV_STEP);
    EXPECT_NEAR(std::fabs(weld->c1[5]), 30.0f * hxMath::DEG_TO_RAD * 10.0f, 1e-3f);
    EXPECT_NEAR(weld->c1[3], 0.0f, 1e-4f);
    EXPECT_NEAR(weld->c1[4], 0.0f, 1e-4f);

    // A new body captures the pose again.
    weld->SetBody2(nullptr);
    EXPECT_EQ(weld->offset, hxVec3(0, 0, 0));
    weld->EvaluateRows(INV_STEP);
    for (int i = 0; i < 6; i++) EXPECT_NEAR(weld->c1[i], 0.0f, 1e-5f) << i;
    for (int r = 0; r < 6; r++) {
        for (int k = 0; k < 6; k++) EXPECT_EQ(weld->J2[r][k], 0.0f);
    }
}

TEST_F(AFJointsTest, ABallAndSocketJointHoldsItsAnchorsTogether) {
    auto* hip = Added(new hxAFConstraint_BallAndSocketJoint("hip", lower, upper));
    hip->SetAnchor(hxVec3(0, 0, 10));
    EXPECT_EQ(hip->anchor1, hxVec3(0, 0, 10));
    EXPECT_EQ(hip->anchor2, hxVec3(0, 0, -10));
    EXPECT_EQ(hip->GetWorldAnchor(), hxVec3(0, 0, 10));
    hip->EvaluateRows(INV_STEP);
    for (int i = 0; i < 3; i++) EXPECT_EQ(hip->c1[i], 0.0f);
    // [I, -Skew(a1)] with a1 = (0, 0, 10): row 0 is (1, 0, 0, 0, a1.z, -a1.y).
    const float row0[6] = {1, 0, 0, 0, 10, 0};
    const float row1[6] = {0, 1, 0, -10, 0, 0};
    ExpectRow(hip->J1, 0, row0);
    ExpectRow(hip->J1, 1, row1);
    const float row0b2[6] = {-1, 0, 0, 0, 10, 0};
    ExpectRow(hip->J2, 0, row0b2);
    hxVec3 center;
    hip->GetCenter(center);
    EXPECT_EQ(center, hxVec3(0, 0, 10));

    upper->current->worldOrigin = hxVec3(0, 0, 21);
    hip->EvaluateRows(INV_STEP);
    EXPECT_NEAR(hip->c1[2], -30.0f, 1e-4f);
}

TEST_F(AFJointsTest, UniversalShaftsFallBackToAnAxisNormalToShaft1) {
    const struct {
        hxVec3 shaft1, shaft2, cardan;
    } cases[] = {{hxVec3(1, 0, 0), hxVec3(-1, 0, 0), hxVec3(0, 1, 0)},
                 {hxVec3(0, 0, 1), hxVec3(0, 0, 3), hxVec3(1, 0, 0)},
                 {hxVec3(0, 0, 1), hxVec3(1, 0, 0), hxVec3(0, 1, 0)}};
    for (const auto& c : cases) {
        hxAFConstraint_UniversalJoint neck("neck", lower, upper);
        neck.SetShafts(c.shaft1, c.shaft2);
        EXPECT_NEAR((neck.axis1 - c.cardan).Length(), 0.0f, 1e-6f) << c.shaft1.z << " " << c.shaft2.x;
        EXPECT_NEAR((neck.axis2 - c.cardan).Length(), 0.0f, 1e-6f);
        EXPECT_NEAR(neck.shaft2.Length(), 1.0f, 1e-6f);
    }
}

TEST_F(AFJointsTest, AUniversalJointCouplesTheTurnsAboutItsShafts) {
    auto* neck = Added(new hxAFConstraint_UniversalJoint("neck", lower, upper));
    neck->SetAnchor(hxVec3(0, 0, 10));
    neck->SetShafts(hxVec3(0, 0, 1), hxVec3(0, 0, -1));
    neck->EvaluateRows(INV_STEP);
    ASSERT_EQ(neck->NumRows(), 4);
    const float row3[6] = {0, 0, 0, 0, 0, 1};
    const float row3b2[6] = {0, 0, 0, 0, 0, -1};
    ExpectRow(neck->J1, 3, row3);
    ExpectRow(neck->J2, 3, row3b2);
    EXPECT_NEAR(neck->c1[3], 0.0f, 1e-5f);

    // Turning the lower body about the shaft shows in the fourth right-hand side.
    lower->current->worldAxis = hxAngles(0, 10, 0).ToMat3();
    neck->EvaluateRows(INV_STEP);
    EXPECT_NEAR(std::fabs(neck->c1[3]), 30.0f * std::sin(hxMath::DEG_TO_RAD * 10.0f), 1e-3f);

    // The record carries the six vectors and the friction, not the limit.
    neck->friction = 0.7f;
    neck->SetConeLimit(hxVec3(0, 0, 1), 30.0f);
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { neck->Save(&save); });
    hxAFConstraint_UniversalJoint copy("copy", lower, upper);
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { copy.Restore(&restore); }));
    EXPECT_EQ(copy.anchor1, neck->anchor1);
    EXPECT_EQ(copy.anchor2, neck->anchor2);
    EXPECT_EQ(copy.shaft1, neck->shaft1);
    EXPECT_EQ(copy.shaft2, neck->shaft2);
    EXPECT_EQ(copy.axis1, neck->axis1);
    EXPECT_EQ(copy.axis2, neck->axis2);
    EXPECT_EQ(copy.friction, 0.7f);
    EXPECT_EQ(copy.coneLimit, nullptr);
}

TEST_F(AFJointsTest, LimitsAreExclusiveAndActThroughTheJointsStep) {
    auto* hip = Added(new hxAFConstraint_BallAndSocketJoint("hip", lower, upper));
    hip->SetAnchor(hxVec3(0, 0, 10));
    hip->SetPyramidLimit(hxVec3(0, 0, -1), hxVec3(1, 0, 0), 90.0f, 30.0f, hxVec3(0, 0, -1));
    ASSERT_NE(hip->pyramidLimit, nullptr);
    EXPECT_EQ(hip->pyramidLimit->physics, figure.get());
    hip->SetConeLimit(hxVec3(0, 0, -1), 90.0f, hxVec3(0, 0, -1));
    EXPECT_EQ(hip->pyramidLimit, nullptr);
    ASSERT_NE(hip->coneLimit, nullptr);
    // The apex is anchor2, the axes in body2's and body1's frames.
    EXPECT_EQ(hip->coneLimit->coneAnchor, hip->anchor2);
    EXPECT_EQ(hip->coneLimit->body1, lower);
    EXPECT_EQ(hip->coneLimit->body2, upper);
    hip->SetLimitEpsilon(0.25f);
    EXPECT_EQ(hip->coneLimit->epsilon, 0.25f);

    hip->EvaluateRows(INV_STEP);
    EXPECT_EQ(figure->FrameConstraints().Num(), 0);
    // Leaning the lower body 46 degrees out of the 90-degree cone adds its row.
    lower->current->worldAxis = hxAngles(46, 0, 0).ToMat3();
    hip->EvaluateRows(INV_STEP);
    ASSERT_EQ(figure->FrameConstraints().Num(), 1);
    EXPECT_EQ(figure->FrameConstraints()[0], hip->coneLimit);

    hip->SetNoLimit();
    EXPECT_EQ(hip->coneLimit, nullptr);
    EXPECT_EQ(hip->pyramidLimit, nullptr);
}

TEST_F(AFJointsTest, TheEffectiveJointFrictionAndItsRow) {
    auto* hip = Added(new hxAFConstraint_BallAndSocketJoint("hip", lower, upper));
    hip->friction = 0.2f;
    EXPECT_FLOAT_EQ(hip->GetFriction(), 0.2f);
    af_jointFrictionScale.SetFloat(0.5f);
    EXPECT_FLOAT_EQ(hip->GetFriction(), 0.1f);
    af_forceFriction.SetFloat(0.5f);
    EXPECT_FLOAT_EQ(hip->GetFriction(), 0.5f);
    af_forceFriction.SetFloat(0.0f);
    af_jointFrictionScale.SetFloat(0.0f);

    // No row forces yet: no friction row.
    hip->ApplyFriction(INV_STEP);
    ASSERT_NE(hip->frictionConstraint, nullptr);
    EXPECT_EQ(hip->frictionConstraint->joint, hip);
    EXPECT_EQ(figure->FrameConstraints().Num(), 0);

    // Row forces of length 5 bound the friction by 0.2 x 5.
    hip->lm[0] = 3.0f;
    hip->lm[1] = 4.0f;
    hip->ApplyFriction(INV_STEP);
    ASSERT_EQ(figure->FrameConstraints().Num(), 1);
    hxAFConstraint_BallAndSocketJointFriction* friction = hip->frictionConstraint;
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(friction->lo[i], -1.0f);
        EXPECT_FLOAT_EQ(friction->hi[i], 1.0f);
        EXPECT_EQ(friction->J1[i][3 + i], 1.0f);
        EXPECT_EQ(friction->J2[i][3 + i], -1.0f);
    }

    // A universal joint's two rows lie normal to its shaft.
    auto* neck = Added(new hxAFConstraint_UniversalJoint("neck", upper, lower));
    neck->SetShafts(hxVec3(0, 0, 1), hxVec3(0, 0, -1));
    neck->friction = 1.0f;
    neck->lm[3] = 2.0f;
    neck->ApplyFriction(INV_STEP);
    ASSERT_NE(neck->frictionConstraint, nullptr);
    EXPECT_EQ(neck->frictionConstraint->hi[1], 2.0f);
    for (int r = 0; r < 2; r++) EXPECT_NEAR(neck->frictionConstraint->J1[r][5], 0.0f, 1e-6f);
}

TEST_F(AFJointsTest, ImpulseFrictionOfOneLeavesBothBodiesTurningAlike) {
    auto* hip = Added(new hxAFConstraint_BallAndSocketJoint("hip", lower, upper));
    hip->friction = 1.0f;
    af_useJointImpulseFriction.SetBool(true);
    upper->inverseMass = 0.25f;
    lower->inverseMass = 0.75f;
    lower->current->spatialVelocity = hxVec6(0, 0, 0, 0, 0, 2);
    hip->ApplyFriction(INV_STEP);
    EXPECT_EQ(hip->frictionConstraint, nullptr);
    EXPECT_NEAR(lower->AngularVelocity().z, upper->AngularVelocity().z, 1e-6f);
    // The relative turn, shared out by inverse mass: body2 gains 2 x 0.25.
    EXPECT_NEAR(upper->AngularVelocity().z, 0.5f, 1e-6f);
}

TEST_F(AFJointsTest, WorldJointsMoveWithTheFigure) {
    auto* pin = Added(new hxAFConstraint_BallAndSocketJoint("pin", lower, nullptr));
    pin->SetAnchor(hxVec3(0, 0, 5));
    EXPECT_EQ(pin->GetWorldAnchor(), hxVec3(0, 0, 5));
    pin->SetConeLimit(hxVec3(0, 0, 1), 60.0f, hxVec3(0, 0, 1));
    pin->Translate(hxVec3(0, 0, 8));
    EXPECT_EQ(pin->anchor2, hxVec3(0, 0, 13));
    EXPECT_EQ(pin->coneLimit->coneAnchor, hxVec3(0, 0, 13));
    pin->Rotate(hxRotation(hxVec3(0, 0, 0), hxVec3(1, 0, 0), 180.0f));
    EXPECT_NEAR((pin->anchor2 - hxVec3(0, 0, -13)).Length(), 0.0f, 1e-4f);

    auto* weld = Added(new hxAFConstraint_Fixed("weld", upper, nullptr));
    weld->Translate(hxVec3(1, 0, 0));
    EXPECT_EQ(weld->offset, hxVec3(1, 0, 20));
    // Held to a body, nothing is world-fixed.
    auto* hip = Added(new hxAFConstraint_BallAndSocketJoint("hip", lower, upper));
    hip->SetAnchor(hxVec3(0, 0, 10));
    hip->Translate(hxVec3(0, 0, 8));
    EXPECT_EQ(hip->anchor2, hxVec3(0, 0, -10));
}

TEST_F(AFJointsTest, TheJointsDrawTheirAnchorsAndShafts) {
    hxRecordingRenderWorld world;
    gameLocal.renderWorld = &world;
    auto* weld = Added(new hxAFConstraint_Fixed("weld", lower, upper));
    weld->DebugDraw();
    ASSERT_EQ(world.calls.size(), 1u);
    EXPECT_EQ(world.calls[0].rfind("line " + recorders::V4(hxVec4(1, 0, 0, 1)), 0), 0u);

    world.calls.clear();
    auto* hip = Added(new hxAFConstraint_BallAndSocketJoint("hip", lower, upper));
    hip->SetAnchor(hxVec3(0, 0, 10));
    hip->SetConeLimit(hxVec3(0, 0, -1), 90.0f, hxVec3(0, 0, -1));
    hip->DebugDraw();
    EXPECT_EQ(world.calls.size(), 3u);
    af_showLimits.SetBool(true);
    world.calls.clear();
    hip->DebugDraw();
    EXPECT_EQ(world.calls.size(), 3u + 17u);

    world.calls.clear();
    af_showLimits.SetBool(false);
    auto* neck = Added(new hxAFConstraint_UniversalJoint("neck", upper, lower));
    neck->SetAnchor(hxVec3(0, 0, 10));
    neck->SetShafts(hxVec3(0, 0, -1), hxVec3(0, 0, 1));
    neck->DebugDraw();
    ASSERT_EQ(world.calls.size(), 4u);
    EXPECT_EQ(world.calls[0].rfind("arrow " + recorders::V4(hxVec4(0, 1, 1, 1)), 0), 0u);
    EXPECT_EQ(world.calls[1].rfind("arrow " + recorders::V4(hxVec4(0, 0, 1, 1)), 0), 0u);
}
