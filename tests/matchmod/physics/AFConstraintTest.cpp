// Constraints of articulated figures: the base defaults, the table of kinds (type, name, rows,
// flags), the poses fixed, slider and hinge capture, body changes marking the figure, the force
// of a solve, the limits' set-up terms, and the save records with the hinge's sub-constraints.
#include "baselib/math/Angles.h"
#include "baselib/math/Math.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/AFConstraint.h"
#include "matchmod/physics/Physics_AF.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/support/AFFigures.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Body1's pose rebuilt from a captured offset and relative axis in body2's frame.
void ExpectPoseReproduced(const hxVec3& offset, const hxMat3& relativeAxis, const hxAFBody& b1, const hxAFBody& b2) {
    const hxAFBodyState& s1 = *b1.current;
    const hxAFBodyState& s2 = *b2.current;
    // Runs the capture backwards. Vectors are rows multiplied from the left, so the offset must be
    // the world difference of the origins turned into body2's frame, and the relative axis must be
    // body1's axis times the transpose of body2's.
    const hxVec3 origin = s2.worldOrigin + offset * s2.worldAxis;
    const hxMat3 axis = relativeAxis * s2.worldAxis;
    // The origin gets a looser tolerance than the axis rows because its coordinates run to tens of
    // units, while each row has length one.
    EXPECT_NEAR((origin - s1.worldOrigin).Length(), 0.0f, 1e-4f);
    for (int r = 0; r < 3; r++) EXPECT_NEAR((axis[r] - s1.worldAxis[r]).Length(), 0.0f, 1e-5f) << r;
}

}  // namespace

// Supplies two boxes with different origins and different rotations about all three angles, so a
// capture that swaps the bodies or skips a rotation can't pass by symmetry. The boxes belong to no
// figure. Constraints take them as raw pointers, so a test's constraints have to be gone before
// TearDown.
class AFConstraintTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        b1.reset(BoxBody("b1", hxVec3(10, 20, 30), 2.0f, 1.0f, hxAngles(10, 20, 30).ToMat3()));
        b2.reset(BoxBody("b2", hxVec3(-5, 4, 1), 2.0f, 1.0f, hxAngles(-40, 70, 5).ToMat3()));
    }
    void TearDown() override {
        b1.reset();
        b2.reset();
        GameFixture::TearDown();
    }
    std::unique_ptr<hxAFBody> b1, b2;
};

TEST_F(AFConstraintTest, AFreshBaseConstraintHasTheDefaults) {
    const hxAFConstraint c;
    EXPECT_EQ(c.type, 0);
    EXPECT_STREQ(c.name.Text(), "noname");
    EXPECT_EQ(c.body1, nullptr);
    EXPECT_EQ(c.body2, nullptr);
    EXPECT_EQ(c.physics, nullptr);
    // The sizes are asserted rather than expected because the loop below indexes all six entries.
    ASSERT_EQ(c.lo.GetSize(), 6);
    ASSERT_EQ(c.hi.GetSize(), 6);
    ASSERT_EQ(c.e.GetSize(), 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(c.lo[i], -1e30f);
        EXPECT_EQ(c.hi[i], 1e30f);
        EXPECT_EQ(c.e[i], 1e-7f);
        // An index of -1 leaves a row with its own bounds. A row whose bounds scale with another
        // row's force, such as contact friction, holds that row's index instead.
        EXPECT_EQ(c.boxIndex[i], -1);
    }
    EXPECT_EQ(c.firstIndex, 0);
    EXPECT_EQ(c.flags.ToByte(), 0);
    // The bounds and epsilon have six entries even with no rows, so their size says nothing about
    // the number of rows.
    EXPECT_EQ(c.NumRows(), 0);
}

// Types are written as plain numbers, so renumbering the enum fails here. The type alone doesn't
// identify a class: four friction kinds share 12. The first two entries ignore the name they are
// given and stay at the base's type 0 and "noname".
TEST_F(AFConstraintTest, EveryKindHasItsTypeNameRowsAndFlags) {
    hxAFBody* x = b1.get();
    hxAFBody* y = b2.get();
    const struct {
        // A factory rather than an object, so that each constraint is built inside the loop and
        // freed before the next one. The lambdas capture x and y by reference, which holds because
        // they run only within this test.
        std::function<hxAFConstraint*()> make;
        int type;
        const char* name;
        // For the joints this is the number of freedoms taken away: 3 for a ball and socket, 4 for
        // a universal joint, 5 for a hinge or slider, 6 for a weld.
        int rows;
        // In this table primaryAllowed and noCollision go together, on the lasting joints and the
        // plane. No entry combines them with frameConstraint, and the spring has none of the
        // three.
        bool primaryAllowed, frameConstraint, noCollision;
    } kinds[] = {
        {[&] { return new hxAFConstraint_CylindricalJoint("cyl", x, y); }, 0, "noname", 0, false, false, false},
        {[&] { return new hxAFConstraint_Line("line", x, y); }, 0, "noname", 0, false, false, false},
        {[&] { return new hxAFConstraint_Fixed("weld", x, y); }, 1, "weld", 6, true, false, true},
        {[&] { return new hxAFConstraint_BallAndSocketJoint("hip", x, y); }, 2, "hip", 3, true, false, true},
        {[&] { return new hxAFConstraint_UniversalJoint("neck", x, y); }, 3, "neck", 4, true, false, true},
        {[&] { return new hxAFConstraint_Hinge("knee", x, y); }, 4, "knee", 5, true, false, true},
        {[] { return new hxAFConstraint_HingeSteering; }, 5, "hingeFriction", 1, false, true, false},
        {[&] { return new hxAFConstraint_Slider("rail", x, y); }, 6, "rail", 5, true, false, true},
        {[&] { return new hxAFConstraint_Plane("floor", x, y); }, 9, "floor", 1, true, false, true},
        {[&] { return new hxAFConstraint_Spring("coil", x, y); }, 10, "coil", 1, false, false, false},
        {[] { return new hxAFConstraint_Contact; }, 11, "contact", 1, false, true, false},
        {[] { return new hxAFConstraint_BallAndSocketJointFriction; }, 12, "ballAndSocketJointFriction", 3, false,
         true, false},
        {[] { return new hxAFConstraint_UniversalJointFriction; }, 12, "universalJointFriction", 2, false, true,
         false},
        {[] { return new hxAFConstraint_HingeFriction; }, 12, "hingeFriction", 1, false, true, false},
        {[] { return new hxAFConstraint_ContactFriction; }, 12, "contactFriction", 2, false, true, false},
        {[] { return new hxAFConstraint_ConeLimit; }, 13, "coneLimit", 1, false, true, false},
        {[] { return new hxAFConstraint_PyramidLimit; }, 14, "pyramidLimit", 1, false, true, false},
    };
    for (const auto& k : kinds) {
        std::unique_ptr<hxAFConstraint> c(k.make());
        SCOPED_TRACE(k.name);
        EXPECT_EQ(c->type, k.type);
        EXPECT_STREQ(c->name.Text(), k.name);
        EXPECT_EQ(c->NumRows(), k.rows);
        // A kind without rows has no columns either: its matrices are left empty rather than sized
        // 0 by 6.
        EXPECT_EQ(c->J1.GetNumColumns(), k.rows > 0 ? 6 : 0);
        EXPECT_EQ(c->J2.GetNumRows(), k.rows);
        for (const hxVecX* v : {&c->c1, &c->c2, &c->s, &c->lm}) EXPECT_EQ(v->GetSize(), k.rows);
        for (int r = 0; r < k.rows; r++) {
            for (int col = 0; col < 6; col++) EXPECT_EQ(c->J1[r][col], 0.0f);
        }
        EXPECT_EQ(c->flags.primaryAllowed, k.primaryAllowed);
        EXPECT_EQ(c->flags.frameConstraint, k.frameConstraint);
        EXPECT_EQ(c->flags.noCollision, k.noCollision);
        // Being allowed as primary is only a permission; a newly built constraint isn't primary
        // yet.
        EXPECT_FALSE(c->flags.isPrimary);
        // Every kind keeps the base's bounds and epsilon.
        EXPECT_EQ(c->lo.GetSize(), 6);
        EXPECT_EQ(c->e[0], 1e-7f);
        EXPECT_EQ(c->physics, nullptr);
    }
}

TEST_F(AFConstraintTest, TheKindsOwnDefaults) {
    const hxAFConstraint_Spring spring("coil", b1.get(), b2.get());
    EXPECT_EQ(spring.stretch, 1.0f);
    EXPECT_EQ(spring.compress, 1.0f);
    EXPECT_EQ(spring.damping, 1.0f);
    EXPECT_EQ(spring.restLength, 0.0f);
    EXPECT_EQ(spring.minLength, 0.0f);
    EXPECT_EQ(spring.maxLength, 0.0f);
    const hxAFConstraint_HingeSteering steering;
    EXPECT_EQ(steering.steerSpeed, 0.0f);
    EXPECT_EQ(steering.epsilon, 1e-7f);
    EXPECT_EQ(steering.joint, nullptr);
    const hxAFConstraint_Hinge hinge("knee", b1.get(), nullptr);
    EXPECT_EQ(hinge.friction, 0.0f);
    // The optional parts of a hinge start as null, so code using them has to test for null first.
    EXPECT_EQ(hinge.coneLimit, nullptr);
    EXPECT_EQ(hinge.steering, nullptr);
    EXPECT_EQ(hinge.frictionConstraint, nullptr);
    // The limits' epsilon starts at zero rather than unset.
    EXPECT_EQ(hxAFConstraint_ConeLimit().epsilon, 0.0f);
    EXPECT_EQ(hxAFConstraint_PyramidLimit().epsilon, 0.0f);
    EXPECT_EQ(hxAFConstraint_ContactFriction().contactConstraint, nullptr);
}

TEST_F(AFConstraintTest, FixedSliderAndHingeCaptureTheCurrentPose) {
    const hxAFConstraint_Fixed fixed("weld", b1.get(), b2.get());
    ExpectPoseReproduced(fixed.offset, fixed.relativeAxis, *b1, *b2);
    const hxAFConstraint_Slider slider("rail", b1.get(), b2.get());
    ExpectPoseReproduced(slider.offset, slider.relativeAxis, *b1, *b2);
    const hxAFConstraint_Hinge hinge("knee", b1.get(), b2.get());
    // Exact equality is fair here: both constraints derive the axis from the same two unmoved
    // poses.
    EXPECT_EQ(hinge.relativeAxis, fixed.relativeAxis);

    // To the world: body1's own pose.
    const hxAFConstraint_Fixed pinned("pin", b1.get(), nullptr);
    // With no body2 the world is the frame, so nothing is transformed and the values must match to
    // the bit.
    EXPECT_EQ(pinned.offset, b1->current->worldOrigin);
    EXPECT_EQ(pinned.relativeAxis, b1->current->worldAxis);
    const hxAFConstraint_Slider railed("rail", b1.get(), nullptr);
    EXPECT_EQ(railed.offset, b1->current->worldOrigin);
    EXPECT_EQ(railed.relativeAxis, b1->current->worldAxis);
    const hxAFConstraint_Hinge hinged("knee", b1.get(), nullptr);
    EXPECT_EQ(hinged.relativeAxis, b1->current->worldAxis);
}

TEST_F(AFConstraintTest, ChangingABodyMarksTheFigureChangedOnlyWhenItDiffers) {
    hxPhysics_AF figure;
    hxAFBody* a = BoxBody("a");
    hxAFBody* b = BoxBody("b", hxVec3(10, 0, 0));
    ASSERT_EQ(figure.AddBody(a), 0);
    ASSERT_EQ(figure.AddBody(b), 1);
    auto* joint = new hxAFConstraint_BallAndSocketJoint("joint", a, b);
    figure.AddConstraint(joint);
    EXPECT_EQ(joint->physics, &figure);

    // Cleared by hand so that whatever adding the bodies and the joint did to the flag can't
    // decide the checks below.
    figure.changed = false;
    joint->SetBody1(a);
    joint->SetBody2(b);
    EXPECT_FALSE(figure.changed);
    // Null is a valid second body and stands for the world, so going from b to null counts as a
    // change.
    joint->SetBody2(nullptr);
    EXPECT_TRUE(figure.changed);
    EXPECT_EQ(joint->body2, nullptr);

    // Without a figure the body is only stored.
    hxAFConstraint_Hinge loose("loose", a, nullptr);
    loose.SetBody1(b);
    EXPECT_EQ(loose.body1, b);
}

TEST_F(AFConstraintTest, TheForceOfASolveComesFromTheBodysRows) {
    hxAFConstraint_BallAndSocketJoint joint("hip", b1.get(), b2.get());
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 6; c++) {
            // Fills J1 with 1 to 18 and J2 with -0.5 to -9. All entries differ, so a wrong row,
            // column or body shows up in the result.
            joint.J1[r][c] = float(r * 6 + c + 1);
            joint.J2[r][c] = -float(r * 6 + c + 1) * 0.5f;
        }
    }
    joint.lm[0] = 1.0f;
    hxVec6 force;
    joint.GetForce(b1.get(), force);
    // The force is the body's transposed rows times the multipliers. With only lm[0] set to 1 it
    // is the first row of J1, 1 to 6.
    for (int c = 0; c < 6; c++) EXPECT_EQ(force[c], joint.J1[0][c]) << c;

    joint.lm[0] = 0.0f;
    joint.lm[2] = 2.0f;
    joint.GetForce(b2.get(), force);
    // Body2 takes its rows from J2: twice the third row, -6.5 to -9, gives -13 to -18.
    for (int c = 0; c < 6; c++) EXPECT_EQ(force[c], 2.0f * joint.J2[2][c]) << c;

    hxAFBody stranger;
    // The nines show that the output is overwritten with zero, not merely left alone, when the
    // body isn't one of the joint's.
    force = hxVec6(9, 9, 9, 9, 9, 9);
    joint.GetForce(&stranger, force);
    EXPECT_EQ(force, hxVec6::ZERO);
    // Both of the joint's bodies are set, so null matches neither of them.
    joint.GetForce(nullptr, force);
    EXPECT_EQ(force, hxVec6::ZERO);

    // A row-less kind has no force on its own bodies either.
    hxAFConstraint_Line line("line", b1.get(), b2.get());
    force = hxVec6(9, 9, 9, 9, 9, 9);
    line.GetForce(b1.get(), force);
    EXPECT_EQ(force, hxVec6::ZERO);
}

TEST_F(AFConstraintTest, TheLimitsSetUpTheirAngleTermsAndBases) {
    hxAFConstraint_ConeLimit cone;
    cone.Setup(b1.get(), b2.get(), hxVec3(1, 2, 3), hxVec3(0, 0, 5), 90.0f, hxVec3(3, 0, 0));
    EXPECT_EQ(cone.body1, b1.get());
    EXPECT_EQ(cone.body2, b2.get());
    EXPECT_EQ(cone.coneAnchor, hxVec3(1, 2, 3));
    EXPECT_NEAR((cone.coneAxis - hxVec3(0, 0, 1)).Length(), 0.0f, 1e-6f);
    EXPECT_NEAR((cone.body1Axis - hxVec3(1, 0, 0)).Length(), 0.0f, 1e-6f);
    // The angle passed in is the full opening. 90 degrees gives a cosine of 45, and the half-angle
    // terms halve that again to 22.5, or PI / 8.
    EXPECT_FLOAT_EQ(cone.cosAngle, std::cos(hxMath::PI / 4.0f));
    EXPECT_FLOAT_EQ(cone.sinHalfAngle, std::sin(hxMath::PI / 8.0f));
    EXPECT_FLOAT_EQ(cone.cosHalfAngle, std::cos(hxMath::PI / 8.0f));

    // A zero axis stays zero.
    cone.Setup(b1.get(), nullptr, hxVec3(0, 0, 0), hxVec3(0, 0, 0), 90.0f, hxVec3(0, 0, 0));
    // Normalizing a zero vector must not divide by its length: a NaN would fail this comparison.
    EXPECT_EQ(cone.coneAxis, hxVec3(0, 0, 0));

    hxAFConstraint_PyramidLimit pyramid;
    pyramid.Setup(b1.get(), nullptr, hxVec3(4, 5, 6), hxVec3(0, 0, 2), hxVec3(1, 0, 1), 90.0f, 30.0f,
                  hxVec3(0, 2, 0));
    const hxMat3& basis = pyramid.pyramidBasis;
    // The third basis row is the pyramid axis scaled to unit length, from (0, 0, 2) to (0, 0, 1).
    EXPECT_NEAR((basis[2] - hxVec3(0, 0, 1)).Length(), 0.0f, 1e-6f);
    // The base axis loses its part along the pyramid axis.
    EXPECT_NEAR((basis[0] - hxVec3(1, 0, 0)).Length(), 0.0f, 1e-6f);
    // The order of the cross product fixes the sign: (1, 0, 0) x (0, 0, 1) gives (0, -1, 0).
    EXPECT_NEAR((basis[1] - basis[0].Cross(basis[2])).Length(), 0.0f, 1e-6f);
    EXPECT_EQ(pyramid.body1Axis, hxVec3(0, 2, 0));   // kept as given
    EXPECT_EQ(pyramid.pyramidAnchor, hxVec3(4, 5, 6));
    EXPECT_FLOAT_EQ(pyramid.cosAngle[0], std::cos(hxMath::PI / 4.0f));
    // Index 0 belongs to the first angle and index 1 to the second. 30 degrees opens 15 to each
    // side, PI / 12, and its half-angle terms use 7.5, PI / 24.
    EXPECT_FLOAT_EQ(pyramid.cosAngle[1], std::cos(hxMath::PI / 12.0f));
    EXPECT_FLOAT_EQ(pyramid.sinHalfAngle[1], std::sin(hxMath::PI / 24.0f));
    EXPECT_FLOAT_EQ(pyramid.cosHalfAngle[0], std::cos(hxMath::PI / 8.0f));
}

TEST_F(AFConstraintTest, TheBaseRecordRestoresNameBoxIndexesFirstIndexAndFlags) {
    hxAFConstraint_Spring saved("coil", b1.get(), b2.get());
    // Stores 5 down to 0, so no entry equals the default -1 and a shifted or reversed read is
    // noticed.
    for (int i = 0; i < 6; i++) saved.boxIndex[i] = 5 - i;
    saved.firstIndex = 17;
    saved.flags.FromByte(0x1d);
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { saved.Save(&save); });

    // Read into another kind: the type written is dropped.
    hxAFConstraint_Plane restored("plane", nullptr, nullptr);
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { restored.Restore(&restore); }));
    // The record came from a spring, yet the plane keeps its own type. Name, indexes and flags are
    // replaced by the saved ones.
    EXPECT_EQ(restored.type, CONSTRAINT_PLANE);
    EXPECT_STREQ(restored.name.Text(), "coil");
    for (int i = 0; i < 6; i++) EXPECT_EQ(restored.boxIndex[i], 5 - i);
    EXPECT_EQ(restored.firstIndex, 17);
    EXPECT_EQ(restored.flags.ToByte(), 0x1d);

    // The stub kinds save the base record and nothing else.
    hxAFConstraint_CylindricalJoint stub("cyl", nullptr, nullptr);
    hxAFConstraint base;
    // The bytes can only match because the stub drops "cyl" and keeps the base's type and name; a
    // stub that stored its name would differ here.
    EXPECT_EQ(SavedRecord([&](hxSaveGame& save) { stub.Save(&save); }),
              SavedRecord([&](hxSaveGame& save) { base.Save(&save); }));
}

TEST_F(AFConstraintTest, AHingeRestoresItsSubConstraints) {
    hxAFConstraint_Hinge hinge("knee", b1.get(), b2.get());
    hinge.anchor1 = hxVec3(1, 0, 0);
    hinge.anchor2 = hxVec3(0, 1, 0);
    hinge.axis1 = hxVec3(0, 0, 1);
    hinge.axis2 = hxVec3(0, 1, 1);
    hinge.friction = 0.25f;
    hinge.coneLimit = new hxAFConstraint_ConeLimit;
    hinge.coneLimit->Setup(b1.get(), b2.get(), hxVec3(0, 1, 0), hxVec3(1, 0, 0), 60.0f, hxVec3(0, 0, 1));
    // Differs from the zero a new cone limit starts with, so finding it later proves that it was
    // read from the record. It is also exact in binary, which allows an exact comparison.
    hinge.coneLimit->SetEpsilon(0.125f);
    hinge.steering = new hxAFConstraint_HingeSteering;
    hinge.steering->SetSteerAngle(30.0f);
    hinge.steering->SetSteerSpeed(2.0f);
    hinge.frictionConstraint = new hxAFConstraint_HingeFriction;
    hinge.frictionConstraint->firstIndex = 3;
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { hinge.Save(&save); });

    // Starts without sub-constraints, so the restore has to create all three. Its relative axis
    // was captured against the world and must give way to the saved one, taken against b2.
    hxAFConstraint_Hinge copy("other", b1.get(), nullptr);
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { copy.Restore(&restore); }));
    EXPECT_STREQ(copy.name.Text(), "knee");
    EXPECT_EQ(copy.anchor1, hinge.anchor1);
    EXPECT_EQ(copy.anchor2, hinge.anchor2);
    EXPECT_EQ(copy.axis1, hinge.axis1);
    EXPECT_EQ(copy.axis2, hinge.axis2);
    EXPECT_EQ(copy.relativeAxis, hinge.relativeAxis);
    EXPECT_EQ(copy.friction, 0.25f);
    ASSERT_NE(copy.coneLimit, nullptr);
    EXPECT_EQ(copy.coneLimit->coneAxis, hinge.coneLimit->coneAxis);
    EXPECT_EQ(copy.coneLimit->cosAngle, hinge.coneLimit->cosAngle);
    EXPECT_EQ(copy.coneLimit->epsilon, 0.125f);
    ASSERT_NE(copy.steering, nullptr);
    // The back pointer must lead to the restored hinge, not to the one that was saved.
    EXPECT_EQ(copy.steering->joint, &copy);
    // The test never gave the saved steering a body, so this one comes from the hinge doing the
    // restore.
    EXPECT_EQ(copy.steering->body1, b1.get());
    EXPECT_EQ(copy.steering->steerAngle, 30.0f);
    EXPECT_EQ(copy.steering->steerSpeed, 2.0f);
    EXPECT_EQ(copy.steering->epsilon, 1e-7f);
    ASSERT_NE(copy.frictionConstraint, nullptr);
    EXPECT_EQ(copy.frictionConstraint->joint, &copy);
    EXPECT_EQ(copy.frictionConstraint->firstIndex, 3);

    // A save without a cone limit leaves the one the hinge has.
    hxAFConstraint_Hinge bare("bare", b1.get(), b2.get());
    const std::vector<uint8_t> bareBytes = SavedRecord([&](hxSaveGame& save) { bare.Save(&save); });
    hxAFConstraint_ConeLimit* kept = copy.coneLimit;
    ASSERT_TRUE(RestoredRecord(bareBytes, [&](hxRestoreGame& restore) { copy.Restore(&restore); }));
    // The same pointer together with the old epsilon shows the limit was neither freed nor
    // rebuilt: a new one would have an epsilon of zero.
    EXPECT_EQ(copy.coneLimit, kept);
    EXPECT_EQ(copy.coneLimit->epsilon, 0.125f);
}
