// Sliders, planes and springs: the slider's free axis and its corrections across it, the plane
// row, the spring's quadratic force and damping, its length limit rows, moving with the figure,
// the records and the spring's drawing.
#include "baselib/math/Rotation.h"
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

// Evaluates single constraints by hand at 60 steps a second and compares their rows, or the forces
// they add to the bodies, with numbers worked out beforehand. No test runs a whole simulation
// step, so a body moves only when the test writes its origin. Sliders, planes and length limits
// answer with rows, whereas a spring's own pull goes straight into the external force of its
// bodies. That force stays on the body between evaluations, so tests clear it before they measure
// again.
constexpr float INV_STEP = 60.0f;

}  // namespace

class AFSliderSpringTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        figure = std::make_unique<hxPhysics_AF>();
        cart = BoxBody("cart", hxVec3(0, 0, 0));
        rail = BoxBody("rail", hxVec3(0, 0, -10));
        figure->AddBody(cart);
        figure->AddBody(rail);
    }
    void TearDown() override {
        // The drawing test points this at a world on its own stack, which is gone by now, so it is
        // cleared before the rest of the teardown.
        gameLocal.renderWorld = nullptr;
        figure.reset();
        GameFixture::TearDown();
    }
    // Ties the cart's centre to the world point p2. The constants are stretch, compress, damping
    // and rest length, so this spring is undamped and equally stiff both ways. The counter gives
    // each spring its own name, and the figure takes the pointer.
    hxAFConstraint_Spring* Spring(const hxVec3& p2, float rest) {
        auto* spring = new hxAFConstraint_Spring(FormatTemp("coil%d", springs++), cart, nullptr);
        figure->AddConstraint(spring);
        spring->SetAnchor(hxVec3(0, 0, 0), p2);
        spring->SetSpring(1.0f, 1.0f, 0.0f, rest);
        return spring;
    }
    // The linear half of the spatial force; the last three entries are the torque.
    hxVec3 Force(const hxAFBody* body) const {
        const hxVec6& f = body->current->externalForce;
        return hxVec3(f[0], f[1], f[2]);
    }

    std::unique_ptr<hxPhysics_AF> figure;
    hxAFBody* cart = nullptr;
    hxAFBody* rail = nullptr;
    int springs = 0;
};

TEST_F(AFSliderSpringTest, ASliderLeavesItsAxisFreeAndCorrectsAcrossIt) {
    auto* slider = new hxAFConstraint_Slider("rail", cart, rail);
    figure->AddConstraint(slider);
    // A length of 3 shows that the axis is normalised.
    slider->SetAxis(hxVec3(3, 0, 0));
    EXPECT_EQ(slider->axis, hxVec3(1, 0, 0));

    cart->current->worldOrigin = hxVec3(7, 0, 0);   // along the axis: free
    slider->EvaluateRows(INV_STEP);
    // Rows 0 to 2 hold the rotation and rows 3 and 4 the two directions across the axis. None of
    // the five sees the 7 units along it.
    for (int i = 0; i < 5; i++) EXPECT_NEAR(slider->c1[i], 0.0f, 1e-4f) << i;
    EXPECT_EQ(slider->J1[0][3], 1.0f);
    EXPECT_EQ(slider->J1[3][1], 1.0f);   // u = (0, 1, 0)
    EXPECT_EQ(slider->J2[3][1], -1.0f);

    // Half the error is corrected per step: 1 unit off gives 1 * 60 * 0.5 = 30. Ten units would
    // give 300 and are held at 256, with the sign kept.
    const struct {
        float across;
        float c3;
    } cases[] = {{1.0f, 30.0f}, {10.0f, 256.0f}, {-10.0f, -256.0f}};
    for (const auto& c : cases) {
        cart->current->worldOrigin = hxVec3(0, c.across, 0);
        slider->EvaluateRows(INV_STEP);
        EXPECT_NEAR(slider->c1[3], c.c3, 1e-3f) << c.across;
    }

    // To the world: g = offset - o1, no rows on body2, and a rest centre of zero.
    cart->current->worldOrigin = hxVec3(0, 0, 0);
    hxAFConstraint_Slider world("free", cart, nullptr);
    world.SetAxis(hxVec3(0, 0, 1));
    world.EvaluateRows(INV_STEP);
    for (int k = 0; k < 6; k++) EXPECT_EQ(world.J2[3][k], 0.0f);
    hxVec3 center;
    world.GetCenter(center);
    EXPECT_EQ(center, hxVec3(0, 0, 0));
    // Half a turn about a line through z = 5 carries the offset from 0 to z = 10. The axis stays
    // as it was set.
    world.Rotate(hxRotation(hxVec3(0, 0, 5), hxVec3(1, 0, 0), 180.0f));
    EXPECT_NEAR((world.offset - hxVec3(0, 0, 10)).Length(), 0.0f, 1e-4f);
    EXPECT_EQ(world.axis, hxVec3(0, 0, 1));

    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { world.Save(&save); });
    // Restoring needs neither the same name nor the same second body: a world slider's record goes
    // into one joined to the rail.
    hxAFConstraint_Slider copy("copy", cart, rail);
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { copy.Restore(&restore); }));
    EXPECT_EQ(copy.axis, world.axis);
    EXPECT_EQ(copy.offset, world.offset);
    EXPECT_EQ(copy.relativeAxis, world.relativeAxis);
}

TEST_F(AFSliderSpringTest, APlaneRowHoldsThePointOnThePlane) {
    auto* plane = new hxAFConstraint_Plane("floor", cart, nullptr);
    figure->AddConstraint(plane);
    plane->SetPlane(hxVec3(0, 0, 1), hxVec3(0, 0, 0));
    cart->current->worldOrigin = hxVec3(0, 0, 2);
    plane->EvaluateRows(INV_STEP);
    EXPECT_FLOAT_EQ(plane->c1[0], -60.0f);
    EXPECT_EQ(plane->J1[0][2], 1.0f);
    // With no second body the plane's point is a world point, so it moves along with the figure.
    plane->Translate(hxVec3(0, 0, 8));
    EXPECT_EQ(plane->anchor2, hxVec3(0, 0, 8));
}

TEST_F(AFSliderSpringTest, TheSpringForceIsQuadraticInTheStretch) {
    // The force is the constant times the squared difference from the rest length, signed:
    // positive pulls the cart towards the far anchor when stretched, negative pushes it away when
    // compressed.
    const struct {
        float distance, rest, along;
    } cases[] = {{3.0f, 2.0f, 1.0f}, {1.0f, 2.0f, -1.0f}, {2.0f, 2.0f, 0.0f}};
    for (const auto& c : cases) {
        cart->current->externalForce = hxVec6::ZERO;
        auto* spring = Spring(hxVec3(c.distance, 0, 0), c.rest);
        spring->EvaluateRows(INV_STEP);
        EXPECT_NEAR(Force(cart).x, c.along, 1e-5f) << c.distance;
        EXPECT_EQ(spring->NumRows(), 0);
        hxVec3 center;
        spring->GetCenter(center);
        EXPECT_NEAR(center.x, c.distance * 0.5f, 1e-6f);
        // Removes the spring this pass added, which is the last one, so the next case starts
        // without it.
        figure->DeleteConstraint(figure->ConstraintCount() - 1);
    }

    // Between two bodies the second takes the opposite force.
    auto* between = new hxAFConstraint_Spring("between", cart, rail);
    figure->AddConstraint(between);
    between->SetAnchor(hxVec3(0, 0, 0), hxVec3(0, 0, -10));
    // Length 10 against a rest of 7 gives 3 * 3 = 9, where a linear spring would give 3. The cases
    // above differ from rest by at most 1 and cannot tell the two apart.
    between->SetSpring(1.0f, 1.0f, 0.0f, 7.0f);
    cart->current->externalForce = hxVec6::ZERO;
    between->EvaluateRows(INV_STEP);
    EXPECT_NEAR(Force(cart).z, -9.0f, 1e-4f);
    EXPECT_NEAR(Force(rail).z, 9.0f, 1e-4f);
}

TEST_F(AFSliderSpringTest, DampingActsAtRestLengthAndAZeroConstantSwitchesTheSideOff) {
    auto* spring = Spring(hxVec3(2, 0, 0), 2.0f);
    // At rest length the spring itself gives nothing, so all the force measured is damping.
    spring->SetSpring(1.0f, 1.0f, 3.0f, 2.0f);
    cart->current->spatialVelocity = hxVec6(1, 0, 0, 0, 0, 0);
    spring->EvaluateRows(INV_STEP);
    // D = 3 |(q2 - q1) . d| / L^2 = 3 * 2 / 4, in the compress branch: F = D along n.
    EXPECT_NEAR(Force(cart).x, 1.5f, 1e-5f);

    cart->current->externalForce = hxVec6::ZERO;
    // Length 2 is now beyond the rest length of 1, on the stretch side, whose constant is zero.
    // That drops the damping as well, though the cart still moves.
    spring->SetSpring(0.0f, 1.0f, 3.0f, 1.0f);
    spring->EvaluateRows(INV_STEP);
    EXPECT_EQ(Force(cart), hxVec3(0, 0, 0));
}

TEST_F(AFSliderSpringTest, TheLengthLimitsAddAPushingRow) {
    // The rest length equals the distance, so the spring adds no force of its own and only the
    // limit is at work.
    auto* spring = Spring(hxVec3(0.5f, 0, 0), 0.5f);
    spring->SetLimit(1.0f, 0.0f);
    spring->EvaluateRows(INV_STEP);
    ASSERT_EQ(spring->NumRows(), 1);
    EXPECT_NEAR(spring->J1[0][0], -1.0f, 1e-6f);
    // The spring is 0.5 short of its minimum of 1, and half of that at 60 steps a second is 15.
    EXPECT_FLOAT_EQ(spring->c1[0], -15.0f);
    // The row's force may not go below zero, so it can push the ends apart but never hold them
    // together.
    EXPECT_EQ(spring->lo[0], 0.0f);
    EXPECT_EQ(spring->hi[0], 1e30f);

    auto* longer = Spring(hxVec3(5, 0, 0), 5.0f);
    longer->SetLimit(0.0f, 4.0f);
    longer->EvaluateRows(INV_STEP);
    ASSERT_EQ(longer->NumRows(), 1);
    // Past the maximum the direction flips, and the row draws the cart towards the far anchor. The
    // excess of 1 gives 30.
    EXPECT_NEAR(longer->J1[0][0], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(longer->c1[0], -30.0f);

    // A maximum of zero never limits.
    longer->SetLimit(0.0f, 0.0f);
    longer->EvaluateRows(INV_STEP);
    // Rows are set afresh by each evaluation, so the one from the earlier limit is gone.
    EXPECT_EQ(longer->NumRows(), 0);
    // A row-less spring reports no force.
    hxVec6 force;
    longer->GetForce(cart, force);
    EXPECT_EQ(force, hxVec6::ZERO);

    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { spring->Save(&save); });
    hxAFConstraint_Spring copy("copy", cart, nullptr);
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { copy.Restore(&restore); }));
    EXPECT_EQ(copy.anchor2, spring->anchor2);
    EXPECT_EQ(copy.restLength, 0.5f);
    EXPECT_EQ(copy.minLength, 1.0f);
    // The zero that stands for no maximum survives the record as it is.
    EXPECT_EQ(copy.maxLength, 0.0f);
}

TEST_F(AFSliderSpringTest, ASpringDrawsItsLineRestAndLimits) {
    hxRecordingRenderWorld world;
    gameLocal.renderWorld = &world;
    auto* spring = Spring(hxVec3(4, 0, 0), 2.0f);
    // Drawing works from the anchors alone; no rows have been evaluated here.
    spring->DebugDraw();
    EXPECT_EQ(world.calls.size(), 3u);   // the line and two rest circles
    world.calls.clear();
    // A rest length of 6 is longer than the present 4, which is what adds the two extra lines.
    spring->SetSpring(1.0f, 1.0f, 0.0f, 6.0f);
    spring->SetLimit(1.0f, 8.0f);
    spring->DebugDraw();
    // The line, two rest circles, two lines out to the longer rest length, two circles per limit.
    EXPECT_EQ(world.calls.size(), 9u);
    int circles = 0;
    // Searching backwards from position 0 can match only at the start, so this counts the calls
    // that begin with "circle ".
    for (const std::string& call : world.calls) circles += call.rfind("circle ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(circles, 6);
}
