// Bodies of articulated figures: defaults, the range-checked setters, mass properties from box
// clip models (invalid mass, centre of mass, near-diagonal inertia, inertia scale), point
// velocities and forces, the save record, and the inverse spatial inertia product.
#include "baselib/math/Angles.h"
#include "baselib/math/Math.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/AFBody.h"
#include "matchmod/physics/ClipModel.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/support/AFFigures.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

// The bodies here stand alone, without a running simulation. Some are built from a box, where
// mass, centre and inertia come from the clip model and the density; others are bare, and the test
// fills in the fields it needs. The setters and SetDensity answer bad input with a warning, so the
// tests read the effect from the fields and count warnings by a piece of their text. Warnings pile
// up in TestCommon(), so a test with several cases clears them before each. Point velocities and
// forces depend on the pose and velocity in current, which are set before those calls.
int WarningsWith(const std::string& part) {
    int count = 0;
    for (const std::string& w : TestCommon().warnings) count += w.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// The bounds need not be centred on the origin, which is how a test gets a shifted centre of mass.
// The clip model is handed to the body, and the caller owns the body returned.
hxAFBody* BodyOfBounds(const hxBounds& bounds, float density) {
    hxTraceModel trm;
    trm.SetupBox(bounds);
    return new hxAFBody("box", new hxClipModel(trm), density);
}

}  // namespace

class AFBodyTest : public GameFixture {};

TEST_F(AFBodyTest, AFreshBodyHasTheDefaults) {
    hxAFBody body;
    EXPECT_STREQ(body.name.Text(), "noname");
    EXPECT_EQ(body.flags, 34);
    // -1 lies outside the range the setters accept, so it can only mean that no value was set.
    EXPECT_EQ(body.linearFriction, -1.0f);
    EXPECT_EQ(body.bouncyness, -1.0f);
    EXPECT_EQ(body.mass, 1.0f);
    EXPECT_EQ(body.inverseMass, 1.0f);
    // Both are pointers into the body's own array of states, and a fresh body starts with the
    // first as current.
    EXPECT_EQ(body.current, &body.state[0]);
    EXPECT_EQ(body.next, &body.state[1]);
    for (const hxVecX* v : {&body.s, &body.totalForce, &body.auxForce, &body.acceleration}) {
        ASSERT_EQ(v->GetSize(), 6);
        for (int i = 0; i < 6; i++) EXPECT_EQ((*v)[i], 0.0f);
    }
    // Unlike the six-element vectors above, this matrix has no rows at first and must be sized
    // before an element is written.
    EXPECT_EQ(body.inverseWorldSpatialInertia.GetNumRows(), 0);
    EXPECT_EQ(body.clipModel, nullptr);
}

TEST_F(AFBodyTest, FrictionAndBouncynessOutsideTheirRangesChangeNothing) {
    const struct {
        // Linear and angular friction must lie in 0 to 1, both ends included; contact friction
        // need only be at least 0, so 3 is taken. The three are taken together or not at all: in
        // the second row 1.5 is out of range, and the valid 0.5 and 0.2 are dropped with it.
        float linear, angular, contact;
        bool taken;
    } frictions[] = {{0.5f, 0.5f, 3.0f, true}, {0.5f, 1.5f, 0.2f, false}, {-0.1f, 0.5f, 0.2f, false},
                     {0.5f, 0.5f, -0.1f, false}, {1.0f, 0.0f, 0.0f, true}};
    for (const auto& c : frictions) {
        // A new body for each case has -1 in all three fields, which is what a refused call must
        // leave.
        hxAFBody body;
        TestCommon().Clear();
        body.SetFriction(c.linear, c.angular, c.contact);
        EXPECT_EQ(body.linearFriction, c.taken ? c.linear : -1.0f) << c.linear << " " << c.angular;
        EXPECT_EQ(body.angularFriction, c.taken ? c.angular : -1.0f);
        EXPECT_EQ(body.contactFriction, c.taken ? c.contact : -1.0f);
        EXPECT_EQ(WarningsWith("hxAFBody::SetFriction: friction out of range"), c.taken ? 0 : 1);
    }
    const struct {
        float bounce;
        bool taken;
    } bounces[] = {{1.0f, true}, {0.0f, true}, {1.01f, false}, {-0.01f, false}};
    for (const auto& c : bounces) {
        hxAFBody body;
        TestCommon().Clear();
        body.SetBouncyness(c.bounce);
        EXPECT_EQ(body.bouncyness, c.taken ? c.bounce : -1.0f) << c.bounce;
        EXPECT_EQ(WarningsWith("hxAFBody::SetBouncyness: bouncyness out of range"), c.taken ? 0 : 1);
    }
}

TEST_F(AFBodyTest, ABoxBodyTakesItsMassAndPoseFromTheClipModel) {
    const hxMat3 axis = hxAngles(0.0f, 90.0f, 0.0f).ToMat3();
    // The 4 is half an edge, so the box has a volume of 512.
    std::unique_ptr<hxAFBody> body(BoxBody("torso", hxVec3(1, 2, 3), 4.0f, 2.0f, axis));
    EXPECT_STREQ(body->name.Text(), "torso");
    // 8 x 8 x 8 at density 2.
    EXPECT_FLOAT_EQ(body->mass, 1024.0f);
    EXPECT_FLOAT_EQ(body->inverseMass, 1.0f / 1024.0f);
    // A box's inertia about its centre: m (a^2 + b^2) / 12.
    EXPECT_NEAR(body->inertiaTensor[0][0], 1024.0f * 128.0f / 12.0f, 1.0f);
    EXPECT_EQ(body->inertiaTensor[0][1], 0.0f);
    EXPECT_FLOAT_EQ(body->inverseInertiaTensor[2][2], 1.0f / body->inertiaTensor[2][2]);
    EXPECT_EQ(body->current->worldOrigin, hxVec3(1, 2, 3));
    EXPECT_EQ(body->current->worldAxis, axis);
    // The pose goes into both states, so the body has the same place whichever of the two is read.
    EXPECT_EQ(body->next->worldOrigin, hxVec3(1, 2, 3));
    EXPECT_EQ(body->next->worldAxis, axis);
    EXPECT_TRUE(TestCommon().warnings.empty());
}

TEST_F(AFBodyTest, AnInvalidMassFallsBackToAUnitBody) {
    // Density 0 gives mass 0, which has no inverse. Falling back to mass 1 and identity inertia
    // keeps both inverses finite.
    std::unique_ptr<hxAFBody> body(BoxBody("weightless", hxVec3(0, 0, 0), 4.0f, 0.0f));
    EXPECT_EQ(WarningsWith("hxAFBody::SetDensity: invalid mass for body 'weightless'"), 1);
    EXPECT_EQ(body->mass, 1.0f);
    EXPECT_EQ(body->inverseMass, 1.0f);
    EXPECT_EQ(body->inertiaTensor, hxMat3::IDENTITY);
    EXPECT_EQ(body->inverseInertiaTensor, hxMat3::IDENTITY);

    TestCommon().Clear();
    // NaN compares false with every number, so a plain test for a mass of 0 or less would let it
    // pass. The mass was 1 before this call already; the new warning shows that the fallback ran
    // again.
    body->SetDensity(std::nanf(""));
    EXPECT_EQ(WarningsWith("invalid mass"), 1);
    EXPECT_EQ(body->mass, 1.0f);
}

TEST_F(AFBodyTest, TheCentreOfMassEndsAtTheOriginWithAWarningBeyondTheTolerance) {
    const struct {
        // The shift moves the box along z and its centre of mass with it. The tolerance lies
        // between the two values, but centerOfMass ends at exactly zero in both cases.
        float shift;
        int warnings;
    } cases[] = {{0.0002f, 1}, {0.00005f, 0}};
    for (const auto& c : cases) {
        TestCommon().Clear();
        std::unique_ptr<hxAFBody> body(
            BodyOfBounds(hxBounds(hxVec3(-1, -1, -1 + c.shift), hxVec3(1, 1, 1 + c.shift)), 1.0f));
        EXPECT_EQ(WarningsWith("hxAFBody::SetDentity: center of mass not at origin for body 'box'"), c.warnings)
            << c.shift;
        EXPECT_EQ(body->centerOfMass, hxVec3(0, 0, 0));
    }
}

TEST_F(AFBodyTest, NearlyDiagonalInertiaIsTakenAsDiagonal) {
    std::unique_ptr<hxAFBody> body(BoxBody("box", hxVec3(0, 0, 0), 1.0f, 1.0f));
    const hxMat3 plain = body->inertiaTensor;
    // The identity scale leaves the tensor bit for bit.
    body->SetDensity(1.0f, hxMat3::IDENTITY);
    EXPECT_EQ(body->inertiaTensor, plain);

    // A scale that puts 0.0009 off the diagonal: cleared, inverse from the reciprocals.
    const float d = plain[0][0];
    // The box has edges of 2 and mass 8, so d is 8 * 8 / 12, about 5.33. Dividing by d cancels the
    // diagonal element in the product and leaves 0.0009.
    hxMat3 scale = hxMat3::IDENTITY;
    scale[0][1] = 0.0009f / d;
    scale[1][2] = 0.0009f / d;
    body->SetDensity(1.0f, scale);
    EXPECT_EQ(body->inertiaTensor[0][1], 0.0f);
    EXPECT_EQ(body->inertiaTensor[1][2], 0.0f);
    // The comparison can be exact because a diagonal tensor is inverted element by element.
    EXPECT_EQ(body->inverseInertiaTensor[0][0], 1.0f / body->inertiaTensor[0][0]);
    EXPECT_EQ(body->inverseInertiaTensor[0][1], 0.0f);

    // Larger off-diagonals keep the tensor and invert it whole.
    scale[0][1] = 0.5f;
    body->SetDensity(1.0f, scale);
    EXPECT_NE(body->inertiaTensor[0][1], 0.0f);
    const hxMat3 product = body->inertiaTensor * body->inverseInertiaTensor;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) EXPECT_NEAR(product[r][c], r == c ? 1.0f : 0.0f, 1e-5f) << r << c;
    }
}

TEST_F(AFBodyTest, PointVelocitiesForcesAndDirectionsFollowTheCurrentState) {
    const hxMat3 axis = hxAngles(30.0f, 60.0f, 10.0f).ToMat3();
    std::unique_ptr<hxAFBody> body(BoxBody("box", hxVec3(10, 0, 0), 1.0f, 1.0f, axis));
    // The first three elements are the linear velocity, the last three the angular one: here a
    // turn of 2 about z.
    body->current->spatialVelocity = hxVec6(1, 2, 3, 0, 0, 2);
    // v + w x (p - o): (1, 2, 3) + (0, 0, 2) x (0, 1, 0).
    EXPECT_EQ(body->GetPointVelocity(hxVec3(10, 1, 0)), hxVec3(-1, 2, 3));

    // The force acts 1 along y from the body's origin, so its torque is (0, 1, 0) x (0, 0, 5) =
    // (5, 0, 0). The next force acts at the origin itself and adds no torque.
    body->AddForce(hxVec3(10, 1, 0), hxVec3(0, 0, 5));
    body->AddForce(hxVec3(10, 0, 0), hxVec3(1, 0, 0));
    EXPECT_EQ(body->current->externalForce, hxVec6(1, 0, 5, 5, 0, 0));

    hxVec3 direction;
    EXPECT_FALSE(body->GetFrictionDirection(direction));
    EXPECT_FALSE(body->GetContactMotorDirection(direction));
    const hxVec3 world(0.0f, 0.6f, 0.8f);
    body->SetFrictionDirection(world);
    // The opposite vector keeps the two directions apart: reading one for the other would give a
    // difference of length 2.
    body->SetContactMotorDirection(-world);
    // Setting a direction also raises its flag and leaves the default bits alone.
    EXPECT_EQ(body->flags, 34 | AF_BODY_USE_FRICTION_DIRECTION | AF_BODY_USE_CONTACT_MOTOR_DIRECTION);
    ASSERT_TRUE(body->GetFrictionDirection(direction));
    EXPECT_NEAR((direction - world).Length(), 0.0f, 1e-6f);
    ASSERT_TRUE(body->GetContactMotorDirection(direction));
    EXPECT_NEAR((direction + world).Length(), 0.0f, 1e-6f);
}

TEST_F(AFBodyTest, TheSaveRecordRestoresEveryFieldItCarries) {
    std::unique_ptr<hxAFBody> body(BoxBody("thigh", hxVec3(1, 2, 3), 2.0f, 1.5f, hxAngles(5, 10, 15).ToMat3()));
    // The three values differ from the default and from one another, so a field left out or
    // restored in the wrong order shows up below.
    body->SetFriction(0.1f, 0.2f, 1.5f);
    body->SetBouncyness(0.3f);
    body->clipMask = 0x111;
    body->SetFrictionDirection(hxVec3(1, 0, 0));
    body->SetContactMotorVelocity(7.0f);
    body->SetContactMotorForce(8.0f);
    body->current->spatialVelocity = hxVec6(1, -2, 3, -4, 5, -6);
    body->current->externalForce = hxVec6(0.5f, 0, 0, 0, 0, -0.5f);
    body->atRestOrigin = hxVec3(9, 9, 9);
    body->atRestAxis = hxAngles(0, 45, 0).ToMat3();
    body->numResponses = 3;
    body->maxAuxiliaryIndex = 4;
    body->maxSubTreeAuxiliaryIndex = 5;
    // This comes after SetFrictionDirection, which changes flags itself; the later value is the
    // one that has to come back.
    body->flags = 0xA5;

    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { body->Save(&save); });
    hxAFBody copy;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { copy.Restore(&restore); }));
    EXPECT_STREQ(copy.name.Text(), "thigh");
    EXPECT_EQ(copy.linearFriction, 0.1f);
    EXPECT_EQ(copy.angularFriction, 0.2f);
    EXPECT_EQ(copy.contactFriction, 1.5f);
    EXPECT_EQ(copy.bouncyness, 0.3f);
    EXPECT_EQ(copy.clipMask, 0x111);
    EXPECT_EQ(copy.frictionDirection, body->frictionDirection);
    EXPECT_EQ(copy.contactMotorVelocity, 7.0f);
    EXPECT_EQ(copy.contactMotorForce, 8.0f);
    EXPECT_EQ(copy.mass, body->mass);
    EXPECT_EQ(copy.inverseMass, body->inverseMass);
    EXPECT_EQ(copy.inertiaTensor, body->inertiaTensor);
    EXPECT_EQ(copy.inverseInertiaTensor, body->inverseInertiaTensor);
    EXPECT_EQ(copy.current->worldOrigin, body->current->worldOrigin);
    EXPECT_EQ(copy.current->worldAxis, body->current->worldAxis);
    EXPECT_EQ(copy.current->spatialVelocity, body->current->spatialVelocity);
    EXPECT_EQ(copy.current->externalForce, body->current->externalForce);
    EXPECT_EQ(copy.atRestOrigin, hxVec3(9, 9, 9));
    EXPECT_EQ(copy.atRestAxis, body->atRestAxis);
    EXPECT_EQ(copy.numResponses, 3);
    EXPECT_EQ(copy.maxAuxiliaryIndex, 4);
    EXPECT_EQ(copy.maxSubTreeAuxiliaryIndex, 5);
    EXPECT_EQ(copy.flags, 0xA5);
    // No link or clip model is part of the record.
    EXPECT_EQ(copy.clipModel, nullptr);

    // A record cut short is the restore's failure.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    hxAFBody partial;
    EXPECT_FALSE(RestoredRecord(cut, [&](hxRestoreGame& restore) { partial.Restore(&restore); }));
}

// A body whose spatial inertia is not sparse still gets a product: the full one, with the warning.
TEST_F(AFBodyTest, TheInverseSpatialInertiaProductIsSparseOrFull) {
    hxAFBody body;
    body.name = "odd";
    hxMatX& m = body.inverseWorldSpatialInertia;
    m.Zero(6, 6);
    for (int i = 0; i < 6; i++) m[i][i] = float(i + 1);
    m[3][4] = m[4][3] = 0.5f;
    m[0][4] = 2.0f;   // outside the sparse pattern: read only by the full product
    const float v[6] = {1, 1, 1, 1, 1, 1};
    float out[6];

    body.SetFlag(AF_BODY_SPATIAL_INERTIA_SPARSE, true);
    body.InverseWorldSpatialInertiaMultiply(out, v);
    // With a vector of ones each result is the sum of the elements read in its row: row 3 gives 4
    // + 0.5, row 4 gives 0.5 + 5. Row 0 gives 1 because the 2 in it is skipped.
    const float sparse[6] = {1, 2, 3, 4.5f, 5.5f, 6};
    for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], sparse[i]) << i;
    EXPECT_TRUE(TestCommon().warnings.empty());

    // The flag alone picks the product, as the matrix is the same in both calls. Setting it for a
    // matrix with elements outside the pattern drops them without a warning.
    body.SetFlag(AF_BODY_SPATIAL_INERTIA_SPARSE, false);
    body.InverseWorldSpatialInertiaMultiply(out, v);
    // Only row 0 changes: 1 + 2 = 3.
    const float full[6] = {3, 2, 3, 4.5f, 5.5f, 6};
    for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], full[i]) << i;
    EXPECT_EQ(WarningsWith("spatial inertia is not sparse for body odd"), 1);
}
