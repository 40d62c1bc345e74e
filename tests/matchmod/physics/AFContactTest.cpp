// Contact constraints: the normal row with its bounce, the friction rows bounded by the normal
// force (two plane directions, a body's own friction direction, the smaller friction of two
// bodies), the contact motor row, impulse friction, and the drawing.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/AFConstraint.h"
#include "matchmod/physics/Physics_AF.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/AFFigures.h"
#include "tests/support/EngineRecorders.h"

#include <memory>

namespace {

hxContactInfo FloorContact(const hxVec3& point) {
    hxContactInfo c{};
    c.point = point;
    c.normal = hxVec3(0, 0, 1);
    return c;
}

// The sparse inverse spatial inertia the step gives a body.
void GiveSpatialInertia(hxAFBody* b) {
    const hxMat3& a = b->current->worldAxis;
    const hxMat3 inverse = a.Transpose() * b->inverseInertiaTensor * a;
    b->inverseWorldSpatialInertia.Zero(6, 6);
    for (int k = 0; k < 3; k++) {
        b->inverseWorldSpatialInertia[k][k] = b->inverseMass;
        for (int l = 0; l < 3; l++) b->inverseWorldSpatialInertia[3 + k][3 + l] = inverse[k][l];
    }
    b->SetFlag(AF_BODY_SPATIAL_INERTIA_SPARSE, true);
}

}  // namespace

class AFContactTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        figure = std::make_unique<hxPhysics_AF>();
        box = BoxBody("box", hxVec3(0, 0, 4));
        other = BoxBody("other", hxVec3(0, 0, -4));
        figure->AddBody(box);
        figure->AddBody(other);
    }
    void TearDown() override {
        af_useImpulseFriction.SetBool(false);
        af_forceFriction.SetFloat(-1.0f);
        gameLocal.renderWorld = nullptr;
        contact.reset();
        figure.reset();
        GameFixture::TearDown();
    }
    hxAFConstraint_Contact& Touch(hxAFBody* b2 = nullptr) {
        contact = std::make_unique<hxAFConstraint_Contact>();
        contact->physics = figure.get();
        contact->Setup(box, b2, FloorContact(hxVec3(0, 0, 0)));
        return *contact;
    }

    std::unique_ptr<hxPhysics_AF> figure;
    std::unique_ptr<hxAFConstraint_Contact> contact;
    hxAFBody* box = nullptr;
    hxAFBody* other = nullptr;
};

TEST_F(AFContactTest, ARestingContactPushesOnlyAlongItsNormal) {
    hxAFConstraint_Contact& c = Touch();
    EXPECT_EQ(c.c1[0], 0.0f);
    EXPECT_EQ(c.lo[0], 0.0f);
    EXPECT_EQ(c.hi[0], 1e30f);
    EXPECT_EQ(c.e[0], 1e-6f);
    EXPECT_EQ(c.boxIndex[0], -1);
    EXPECT_EQ(c.boxConstraint, nullptr);
    const float row[6] = {0, 0, 1, 0, 0, 0};
    for (int k = 0; k < 6; k++) EXPECT_EQ(c.J1[0][k], row[k]) << k;
    hxVec3 center;
    c.GetCenter(center);
    EXPECT_EQ(center, hxVec3(0, 0, 0));
    // Contacts are rebuilt every step: moving the figure leaves them.
    c.Translate(hxVec3(5, 5, 5));
    c.GetCenter(center);
    EXPECT_EQ(center, hxVec3(0, 0, 0));
}

TEST_F(AFContactTest, TheBounceAsksForItsShareOfTheApproachingSpeed) {
    const struct {
        float bouncyness;
        float c1;
    } cases[] = {{0.5f, 2.0f}, {0.0f, 0.0f}, {-1.0f, 0.0f}, {1.0f, 4.0f}};
    for (const auto& c : cases) {
        box->bouncyness = c.bouncyness;
        box->current->spatialVelocity = hxVec6(0, 0, -4, 0, 0, 0);
        EXPECT_FLOAT_EQ(Touch().c1[0], c.c1) << c.bouncyness;
    }
    // Between two bodies the second's velocity counts the other way.
    box->bouncyness = 0.5f;
    other->current->spatialVelocity = hxVec6(0, 0, 2, 0, 0, 0);
    hxAFConstraint_Contact& between = Touch(other);
    EXPECT_FLOAT_EQ(between.c1[0], 3.0f);
    EXPECT_EQ(between.J2[0][2], -1.0f);
    EXPECT_EQ(between.c2[0], 0.0f);
}

TEST_F(AFContactTest, AGapStillOpenMayBeClosedWithinTheStep) {
    const struct {
        float separation, invTimeStep, bouncyness, closing, c1;
    } cases[] = {
        {1.5f, 60.0f, 0.0f, 75.0f, 75.0f},     // found ahead of the body: it may close the gap
        {1.5f, 60.0f, 0.5f, 75.0f, 77.0f},     // the bounce of the approach comes on top
        {0.25f, 60.0f, 0.0f, 0.0f, 0.0f},      // lying at the sweep's clearance: held
        {0.1f, 60.0f, 0.0f, 0.0f, 0.0f},       // closer than the clearance: held
        {0.0f, 60.0f, 0.0f, 0.0f, 0.0f},       // touching: held where it is
        {-0.5f, 60.0f, 0.0f, 0.0f, 0.0f},      // overlapping: no correction of the depth
        {1.5f, 0.0f, 0.0f, 0.0f, 0.0f},        // no step length known: held
    };
    for (const auto& c : cases) {
        box->bouncyness = c.bouncyness;
        box->current->spatialVelocity = hxVec6(0, 0, -4, 0, 0, 0);
        contact = std::make_unique<hxAFConstraint_Contact>();
        hxContactInfo info = FloorContact(hxVec3(0, 0, 0));
        info.separation = c.separation;
        contact->Setup(box, nullptr, info, c.invTimeStep);
        EXPECT_FLOAT_EQ(contact->ClosingSpeed(), c.closing) << c.separation << " " << c.invTimeStep;
        EXPECT_FLOAT_EQ(contact->c1[0], c.c1) << c.separation << " " << c.invTimeStep;
        EXPECT_EQ(contact->lo[0], 0.0f);
    }
}

TEST_F(AFContactTest, FrictionIsBoundedByTheNormalForceAndTheSmallerFriction) {
    box->contactFriction = 0.8f;
    other->contactFriction = 0.3f;
    hxAFConstraint_Contact& c = Touch(other);
    c.ApplyFriction(60.0f);
    ASSERT_NE(c.frictionConstraint, nullptr);
    const hxAFConstraint_ContactFriction& f = *c.frictionConstraint;
    ASSERT_EQ(figure->FrameConstraints().Num(), 1);
    ASSERT_EQ(f.NumRows(), 2);
    EXPECT_EQ(f.contactConstraint, &c);
    EXPECT_EQ(f.boxConstraint, &c);
    for (int i = 0; i < 2; i++) {
        EXPECT_FLOAT_EQ(f.lo[i], -0.3f);
        EXPECT_FLOAT_EQ(f.hi[i], 0.3f);
        EXPECT_EQ(f.boxIndex[i], 0);
        EXPECT_EQ(f.c1[i], 0.0f);
    }
    // t1 = (1, 0, 0) for a normal along z, t2 = t1 x n = (0, -1, 0).
    EXPECT_EQ(f.J1[0][0], 1.0f);
    EXPECT_EQ(f.J1[1][1], -1.0f);
    EXPECT_EQ(f.J2[0][0], -1.0f);

    // Alone on the floor body1's own friction bounds it.
    hxAFConstraint_Contact& alone = Touch();
    alone.ApplyFriction(60.0f);
    EXPECT_FLOAT_EQ(alone.frictionConstraint->hi[0], 0.8f);

    // The forced joint friction is not for contacts; no friction adds nothing.
    af_forceFriction.SetFloat(0.1f);
    hxAFConstraint_Contact& forced = Touch();
    forced.ApplyFriction(60.0f);
    EXPECT_FLOAT_EQ(forced.frictionConstraint->hi[0], 0.8f);
    box->contactFriction = 0.0f;
    hxAFConstraint_Contact& frictionless = Touch();
    frictionless.ApplyFriction(60.0f);
    EXPECT_EQ(frictionless.frictionConstraint, nullptr);
}

TEST_F(AFContactTest, AFrictionDirectionGivesOneRowInTheContactPlane) {
    box->contactFriction = 0.5f;
    box->SetFrictionDirection(hxVec3(0, 3, 4));
    hxAFConstraint_Contact& c = Touch();
    c.ApplyFriction(60.0f);
    const hxAFConstraint_ContactFriction& f = *c.frictionConstraint;
    ASSERT_EQ(f.NumRows(), 1);
    EXPECT_NEAR(f.J1[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(f.J1[0][1], 1.0f, 1e-6f);
    EXPECT_NEAR(f.J1[0][2], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(f.hi[0], 0.5f);
}

TEST_F(AFContactTest, AContactMotorAddsARowOfItsOwnBounds) {
    box->contactFriction = 0.5f;
    box->SetContactMotorDirection(hxVec3(1, 0, 0));
    box->SetContactMotorVelocity(50.0f);
    box->SetContactMotorForce(100.0f);
    hxAFConstraint_Contact& c = Touch();
    c.ApplyFriction(60.0f);
    const hxAFConstraint_ContactFriction& f = *c.frictionConstraint;
    ASSERT_EQ(f.NumRows(), 3);
    EXPECT_EQ(f.c1[2], 50.0f);
    EXPECT_EQ(f.lo[2], -100.0f);
    EXPECT_EQ(f.hi[2], 100.0f);
    EXPECT_EQ(f.boxIndex[2], -1);
    EXPECT_EQ(f.J1[2][0], -1.0f);

    box->SetContactMotorForce(0.0f);
    c.ApplyFriction(60.0f);
    EXPECT_EQ(c.frictionConstraint->NumRows(), 2);
}

// With a friction of one the impulse takes the whole tangential speed of the contact point.
TEST_F(AFContactTest, ImpulseFrictionStopsTheContactPointSliding) {
    af_useImpulseFriction.SetBool(true);
    box->contactFriction = 1.0f;
    GiveSpatialInertia(box);
    box->current->spatialVelocity = hxVec6(3, 1, -2, 0.1f, 0.2f, 0.3f);
    hxAFConstraint_Contact& c = Touch();
    c.ApplyFriction(60.0f);
    EXPECT_EQ(c.frictionConstraint, nullptr);
    const hxVec3 v = box->GetPointVelocity(hxVec3(0, 0, 0));
    EXPECT_NEAR(v.x, 0.0f, 1e-4f);
    EXPECT_NEAR(v.y, 0.0f, 1e-4f);
    EXPECT_TRUE(TestCommon().warnings.empty());
}

TEST_F(AFContactTest, AContactDrawsItsNormalAndPlane) {
    hxRecordingRenderWorld world;
    gameLocal.renderWorld = &world;
    Touch().DebugDraw();
    ASSERT_EQ(world.calls.size(), 3u);
    for (const std::string& call : world.calls) {
        EXPECT_EQ(call.rfind("line " + recorders::V4(hxVec4(1, 1, 1, 1)), 0), 0u) << call;
    }
}
