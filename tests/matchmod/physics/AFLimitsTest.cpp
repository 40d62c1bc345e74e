// Cone and pyramid limits: when body1's axis leaves the limit a one-row frame constraint pushes it
// back (its correction term, bounds and regularisation), skipping limits, moving world limits
// with the figure, the save record and the lines the debug drawing records.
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

// An axis whose first row leans the given degrees from +z towards the direction (x, y).
hxMat3 LeaningAxis(float degrees, const hxVec3& towards) {
    // towards must be a unit vector square to +z, or the rows stop being orthonormal. At 90
    // degrees towards (1, 0, 0) the rows come out as the identity; at 0 degrees the first row is
    // +z itself.
    const float r = hxMath::DEG_TO_RAD * degrees;
    const hxVec3 x = towards * std::sin(r) + hxVec3(0, 0, 1) * std::cos(r);
    const hxVec3 y = hxVec3(0, 0, 1).Cross(towards);
    return hxMat3(x, y, x.Cross(y));
}

constexpr float INV_STEP = 60.0f;

}  // namespace

// The limits are built as locals and their Add is called directly, so no step is run: the figure
// just collects the rows they hand it. The fixture's body is not added to the figure either, which
// is why the fixture owns it separately.
class AFLimitsTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        figure = std::make_unique<hxPhysics_AF>();
        body.reset(BoxBody("arm", hxVec3(0, 0, 0)));
    }
    // The skip setting and the render world are global, so they are put back here even when a test
    // stops at a failed ASSERT. The drawing test points renderWorld at a local of its own, and
    // that pointer must not outlive the test.
    void TearDown() override {
        af_skipLimits.SetBool(false);
        gameLocal.renderWorld = nullptr;
        figure.reset();
        body.reset();
        GameFixture::TearDown();
    }
    // A 90-degree cone about world +z with its apex at the origin, limiting body1's x axis.
    void SetupCone(hxAFConstraint_ConeLimit& cone, float angle = 90.0f) {
        // The null second body ties the limit to the world, so anchor and cone axis are world
        // values. The angle is the full opening: 90 lets the axis lean 45 degrees to either side.
        cone.Setup(body.get(), nullptr, hxVec3(0, 0, 0), hxVec3(0, 0, 1), angle, hxVec3(1, 0, 0));
    }
    void Lean(float degrees, const hxVec3& towards = hxVec3(1, 0, 0)) {
        // Body1's limited axis is its local x, which is row 0 of worldAxis, the row LeaningAxis
        // tilts. The origin stays put, so the lean alone decides whether a limit is broken.
        body->current->worldAxis = LeaningAxis(degrees, towards);
    }

    std::unique_ptr<hxPhysics_AF> figure;
    std::unique_ptr<hxAFBody> body;
};

TEST_F(AFLimitsTest, AConeAddsARowOnlyOnceTheAxisIsOutside) {
    hxAFConstraint_ConeLimit cone;
    SetupCone(cone);
    // The stored cosine is of half the opening: cos(45 degrees) for a 90-degree cone.
    EXPECT_NEAR(cone.cosAngle, 0.70710678f, 1e-6f);

    const struct {
        float lean;
        bool row;
    } cases[] = {{0.0f, false}, {44.0f, false}, {46.0f, true}, {120.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lean);
        Lean(c.lean);
        // A leftover multiplier from an earlier step is planted here, so the zero expected in the
        // inside cases shows that Add cleared it.
        cone.lm[0] = 5.0f;
        // Rows from earlier cases stay in the figure, since nothing removes them inside the loop,
        // so each case is measured against the count before it.
        const int before = figure->FrameConstraints().Num();
        EXPECT_EQ(cone.Add(figure.get(), INV_STEP), c.row);
        EXPECT_EQ(cone.physics, figure.get());
        EXPECT_EQ(figure->FrameConstraints().Num(), before + (c.row ? 1 : 0));
        if (!c.row) {
            EXPECT_EQ(cone.lm[0], 0.0f);
            continue;
        }
        // With a lower bound of zero and a practically unlimited upper one, the row can push the
        // axis inwards but never hold it back from moving further inside.
        EXPECT_EQ(cone.lo[0], 0.0f);
        EXPECT_EQ(cone.hi[0], 1e30f);
        EXPECT_EQ(cone.e[0], 1e-4f);
        // The row's force pushes the axis back towards the cone axis: along -x at the surface.
        EXPECT_LT(cone.J1[0][0], 0.0f);
        EXPECT_NEAR(cone.J1[0][1], 0.0f, 1e-6f);
    }

    // One degree beyond the surface at an inverse step of 60: -60 * 0.3 * 32 * sin(1 degree).
    Lean(46.0f);
    ASSERT_TRUE(cone.Add(figure.get(), INV_STEP));
    // sin(1 degree) is 0.017452, so the product is -10.053, inside the tolerance. The lean had to
    // be set again because the loop left the body at 120 degrees.
    EXPECT_NEAR(cone.c1[0], -10.05f, 0.01f);
    EXPECT_EQ(cone.c2[0], 0.0f);
}

TEST_F(AFLimitsTest, AConeWithABody2ActsOnBothBodiesInBody2sFrame) {
    std::unique_ptr<hxAFBody> base(BoxBody("base", hxVec3(0, 0, -10)));
    // Body2 turned a quarter about x: its +y is the world's +z.
    base->current->worldAxis = hxMat3(hxVec3(1, 0, 0), hxVec3(0, 0, 1), hxVec3(0, -1, 0));
    hxAFConstraint_ConeLimit cone;
    // The cone axis is given in body2's frame: its +y is row 1 of the base's axis, (0, 0, 1) in
    // the world. The cone therefore opens about world +z as before, and the same 44 and 46 degree
    // leans fall on either side of its surface.
    cone.Setup(body.get(), base.get(), hxVec3(0, 0, 0), hxVec3(0, 1, 0), 90.0f, hxVec3(1, 0, 0));
    Lean(44.0f);
    EXPECT_FALSE(cone.Add(figure.get(), INV_STEP));
    Lean(46.0f);
    ASSERT_TRUE(cone.Add(figure.get(), INV_STEP));
    // Body2 gets the equal and opposite push. Negating a float is exact, so no tolerance is
    // needed.
    for (int k = 0; k < 3; k++) EXPECT_EQ(cone.J2[0][k], -cone.J1[0][k]) << k;
    EXPECT_EQ(cone.c2[0], 0.0f);
}

TEST_F(AFLimitsTest, SkippedLimitsAddNothing) {
    af_skipLimits.SetBool(true);
    hxAFConstraint_ConeLimit cone;
    SetupCone(cone);
    hxAFConstraint_PyramidLimit pyramid;
    pyramid.Setup(body.get(), nullptr, hxVec3(0, 0, 0), hxVec3(0, 0, 1), hxVec3(1, 0, 0), 90.0f, 30.0f,
                  hxVec3(1, 0, 0));
    // 170 degrees is far outside both limits, so a missing row can only be due to the skip
    // setting.
    Lean(170.0f);
    cone.lm[0] = pyramid.lm[0] = 3.0f;
    EXPECT_FALSE(cone.Add(figure.get(), INV_STEP));
    EXPECT_FALSE(pyramid.Add(figure.get(), INV_STEP));
    EXPECT_EQ(cone.lm[0], 0.0f);
    EXPECT_EQ(pyramid.lm[0], 0.0f);
    EXPECT_EQ(figure->FrameConstraints().Num(), 0);
    // Not even the figure is taken.
    EXPECT_EQ(cone.physics, nullptr);
}

TEST_F(AFLimitsTest, APyramidOpensEachAngleInItsOwnPlane) {
    hxAFConstraint_PyramidLimit pyramid;
    // Row 0 of the basis is +x, row 1 = x cross z = -y, row 2 is +z.
    pyramid.Setup(body.get(), nullptr, hxVec3(0, 0, 0), hxVec3(0, 0, 1), hxVec3(1, 0, 0), 90.0f, 30.0f,
                  hxVec3(1, 0, 0));
    // The halves are 45 degrees in the x plane and 15 in the y plane, and the cases step one
    // degree to either side of each. The negative directions check that the opening reaches to
    // both sides of the pyramid's axis.
    const struct {
        float lean;
        hxVec3 towards;
        bool row;
    } cases[] = {{44.0f, hxVec3(1, 0, 0), false}, {46.0f, hxVec3(1, 0, 0), true}, {14.0f, hxVec3(0, 1, 0), false},
                 {16.0f, hxVec3(0, 1, 0), true},  {14.0f, hxVec3(0, -1, 0), false}, {44.0f, hxVec3(-1, 0, 0), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lean << " towards " << c.towards.x << " " << c.towards.y);
        Lean(c.lean, c.towards);
        EXPECT_EQ(pyramid.Add(figure.get(), INV_STEP), c.row);
        if (c.row) {
            EXPECT_EQ(pyramid.lo[0], 0.0f);
            EXPECT_EQ(pyramid.e[0], 1e-4f);
            EXPECT_LT(pyramid.c1[0], 0.0f);
        }
    }

    // Outside on both sides the row leans towards the corner: its normal has both side parts.
    const hxVec3 diagonal = hxAFNormalized(hxVec3(1, 1, 0));
    // The axis becomes about (0.612, 0.612, 0.5), which is 50.8 degrees from +z within each plane,
    // past both 45 and 15.
    Lean(60.0f, diagonal);
    ASSERT_TRUE(pyramid.Add(figure.get(), INV_STEP));
    // The margin of 1e-3 keeps rounding noise from passing as a real side part.
    EXPECT_LT(pyramid.J1[0][0], -1e-3f);
    EXPECT_LT(pyramid.J1[0][1], -1e-3f);
    // The same lean straight along +x breaks the x plane's limit alone, so the y part has to
    // vanish.
    Lean(60.0f, hxVec3(1, 0, 0));
    ASSERT_TRUE(pyramid.Add(figure.get(), INV_STEP));
    EXPECT_NEAR(pyramid.J1[0][1], 0.0f, 1e-6f);
}

TEST_F(AFLimitsTest, OnlyWorldLimitsMoveWithTheFigure) {
    hxAFConstraint_ConeLimit world;
    SetupCone(world);
    world.Translate(hxVec3(0, 0, 8));
    EXPECT_EQ(world.coneAnchor, hxVec3(0, 0, 8));
    // The rotation is centred on the moved anchor, so the anchor stays while the cone axis turns
    // from z onto the y line. The check below takes either sign, leaving the direction of turn
    // open.
    world.Rotate(hxRotation(hxVec3(0, 0, 8), hxVec3(1, 0, 0), 90.0f));
    EXPECT_NEAR((world.coneAnchor - hxVec3(0, 0, 8)).Length(), 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(world.coneAxis.y), 1.0f, 1e-5f);
    // This axis belongs to body1's own frame, so turning the limit in the world must leave it
    // alone.
    EXPECT_EQ(world.body1Axis, hxVec3(1, 0, 0));

    std::unique_ptr<hxAFBody> base(BoxBody("base", hxVec3(0, 0, -10)));
    hxAFConstraint_PyramidLimit held;
    // With a body2 the anchor and basis are relative to that body, which carries them along;
    // moving them here as well would apply the motion twice.
    held.Setup(body.get(), base.get(), hxVec3(1, 2, 3), hxVec3(0, 0, 1), hxVec3(1, 0, 0), 90.0f, 30.0f,
               hxVec3(1, 0, 0));
    const hxMat3 basis = held.pyramidBasis;
    held.Translate(hxVec3(0, 0, 8));
    held.Rotate(hxRotation(hxVec3(0, 0, 0), hxVec3(1, 0, 0), 90.0f));
    EXPECT_EQ(held.pyramidAnchor, hxVec3(1, 2, 3));
    EXPECT_EQ(held.pyramidBasis, basis);

    hxAFConstraint_PyramidLimit free;
    free.Setup(body.get(), nullptr, hxVec3(1, 2, 3), hxVec3(0, 0, 1), hxVec3(1, 0, 0), 90.0f, 30.0f, hxVec3(1, 0, 0));
    free.Translate(hxVec3(0, 0, 8));
    EXPECT_EQ(free.pyramidAnchor, hxVec3(1, 2, 11));
}

TEST_F(AFLimitsTest, APyramidRecordRestoresEveryField) {
    hxAFConstraint_PyramidLimit saved;
    // Unequal angles, a slanted axis and vectors that are not of unit length give the fields
    // distinct values, so a swapped or skipped one shows up in the comparisons.
    saved.Setup(body.get(), nullptr, hxVec3(1, 2, 3), hxVec3(0, 1, 1), hxVec3(1, 0, 0), 50.0f, 20.0f,
                hxVec3(0, 0, 2));
    saved.SetEpsilon(0.5f);
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { saved.Save(&save); });
    // The copy is never set up, so its anchor, basis and angles have to come from the record.
    hxAFConstraint_PyramidLimit copy;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { copy.Restore(&restore); }));
    EXPECT_EQ(copy.pyramidAnchor, saved.pyramidAnchor);
    EXPECT_EQ(copy.pyramidBasis, saved.pyramidBasis);
    EXPECT_EQ(copy.body1Axis, saved.body1Axis);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(copy.cosAngle[i], saved.cosAngle[i]);
        EXPECT_EQ(copy.sinHalfAngle[i], saved.sinHalfAngle[i]);
        EXPECT_EQ(copy.cosHalfAngle[i], saved.cosHalfAngle[i]);
    }
    EXPECT_EQ(copy.epsilon, 0.5f);
    EXPECT_STREQ(copy.name.Text(), "pyramidLimit");
}

TEST_F(AFLimitsTest, TheDrawingRecordsTheBodyAxisAndTheLimitsEdges) {
    hxRecordingRenderWorld world;
    gameLocal.renderWorld = &world;
    // A recorded line starts with its colour, so the prefix is enough to tell the single green
    // line from the magenta ones of the limit.
    const std::string green = "line " + recorders::V4(hxVec4(0, 1, 0, 1));
    const std::string magenta = "line " + recorders::V4(hxVec4(1, 0, 1, 1));
    const auto count = [&](const std::string& prefix) { return world.CallsStartingWith(prefix); };

    hxAFConstraint_ConeLimit cone;
    SetupCone(cone);
    cone.DebugDraw();
    EXPECT_EQ(world.calls.size(), 17u);
    EXPECT_EQ(count(green), 1);
    EXPECT_EQ(count(magenta), 16);
    for (const std::string& call : world.calls) EXPECT_NE(call.find("nodepth"), std::string::npos) << call;

    // The recorder keeps adding to its list, so the cone's 17 lines must go before the pyramid's
    // are counted.
    world.calls.clear();
    hxAFConstraint_PyramidLimit pyramid;
    pyramid.Setup(body.get(), nullptr, hxVec3(0, 0, 0), hxVec3(0, 0, 1), hxVec3(1, 0, 0), 90.0f, 30.0f,
                  hxVec3(1, 0, 0));
    pyramid.DebugDraw();
    EXPECT_EQ(world.calls.size(), 9u);
    EXPECT_EQ(count(green), 1);
    EXPECT_EQ(count(magenta), 8);
}
