// Assembling articulated figures: a new figure's state and friction scales, default frictions
// given to added bodies, the checks of the adds (with errors that end the map and errors that
// return as warnings), deletes by index and name, renumbering and the look-ups.
#include "matchmod/game/GameCvars.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics_AF.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/AFFigures.h"

#include <functional>
#include <memory>
#include <string>

namespace {

// Looks for a part of the newest error alone. The empty check comes first because back() on an
// empty vector is undefined.
bool LastErrorHas(const std::string& part) {
    return !TestCommon().errors.empty() && TestCommon().errors.back().find(part) != std::string::npos;
}

// With the editor active an error comes back as a warning.
bool LastWarningHas(const std::string& part) {
    return !TestCommon().warnings.empty() && TestCommon().warnings.back().find(part) != std::string::npos;
}

}  // namespace

// Each test gets a fresh figure and assembles it through AddBody and AddConstraint. Tests clear
// figure.changed by hand when they want to see whether the next call sets it again.
class PhysicsAFTest : public GameFixture {
protected:
    void TearDown() override {
        // Its bodies' clip models go before the trace-model cache does.
        owned.reset();
        // These three are global and would carry over into the next test. Zero in a friction
        // variable means that it does not override the figure's own scale.
        TestCommon().editorActive = false;
        af_jointFrictionScale.SetFloat(0.0f);
        af_contactFrictionScale.SetFloat(0.0f);
        GameFixture::TearDown();
    }
    // Three bodies a, b, c in a row.
    void AddThree() {
        // AddBody returns the new body's index, which is also its id. An ASSERT in this helper
        // leaves the helper but not the calling test.
        ASSERT_EQ(figure.AddBody(BoxBody("a", hxVec3(0, 0, 0))), 0);
        ASSERT_EQ(figure.AddBody(BoxBody("b", hxVec3(10, 0, 0))), 1);
        ASSERT_EQ(figure.AddBody(BoxBody("c", hxVec3(20, 0, 0))), 2);
    }
    hxAFBody* Body(int id) { return figure.GetBody(id); }

    std::unique_ptr<hxPhysics_AF> owned = std::make_unique<hxPhysics_AF>();
    // Bound to the object above, so it must be declared after it: members are initialised in order
    // of declaration. Once TearDown has reset the pointer, this reference is dead.
    hxPhysics_AF& figure = *owned;
};

TEST_F(PhysicsAFTest, ANewFigureIsActiveChangedAndEmpty) {
    // A rest time of -1 marks a figure that is not at rest, and a forced mass of -1 below means
    // that no total is forced.
    EXPECT_EQ(figure.CurrentFigureState().restTime, -1);
    EXPECT_TRUE(figure.changed);
    EXPECT_EQ(figure.BodyCount(), 0);
    EXPECT_EQ(figure.ConstraintCount(), 0);
    EXPECT_EQ(figure.ForcedTotalMass(), -1.0f);

    // Both variables are still zero here, so the scales come out at the neutral 1. Non-zero values
    // then replace them, and a dent of 0.2 wins over the variable's 0.5.
    EXPECT_EQ(figure.CurrentJointFrictionScale(), 1.0f);
    EXPECT_EQ(figure.CurrentContactFrictionScale(), 1.0f);
    af_jointFrictionScale.SetFloat(0.5f);
    af_contactFrictionScale.SetFloat(0.25f);
    EXPECT_EQ(figure.CurrentJointFrictionScale(), 0.5f);
    EXPECT_EQ(figure.CurrentContactFrictionScale(), 0.25f);
    // A dent in effect wins over the variable.
    figure.jointFrictionDentScale = 0.2f;
    figure.contactFrictionDentScale = 0.3f;
    EXPECT_EQ(figure.CurrentJointFrictionScale(), 0.2f);
    EXPECT_EQ(figure.CurrentContactFrictionScale(), 0.3f);
}

TEST_F(PhysicsAFTest, DefaultFrictionsAreTakenOnlyInsideTheirRangeAndGivenToNewBodies) {
    const struct {
        float linear, angular, contact;
        // A contact friction of 1 is still accepted, while 1.2 is not. One value out of range
        // refuses the whole call, so the valid 0.1 values in the same row are dropped with it.
        bool taken;
    } cases[] = {{0.1f, 0.1f, 1.0f, true}, {0.1f, 0.1f, 1.2f, false}, {-0.1f, 0.1f, 0.5f, false}};
    int added = 0;
    for (const auto& c : cases) {
        // A new figure per row, so that defaults taken in one row cannot pass for the result of
        // the next. The figure owns the body once it is added.
        hxPhysics_AF f;
        f.AssignDefaultFriction(c.linear, c.angular, c.contact);
        hxAFBody* body = BoxBody("b");
        ASSERT_EQ(f.AddBody(body), 0);
        // After a refused call a new body gets the built-in defaults: 0.005 linear, 0.005 angular
        // and 0.8 contact. The bounciness is no argument of the call and stays at 0.4 throughout.
        EXPECT_EQ(body->linearFriction, c.taken ? c.linear : 0.005f) << c.contact;
        EXPECT_EQ(body->angularFriction, c.taken ? c.angular : 0.005f);
        EXPECT_EQ(body->contactFriction, c.taken ? c.contact : 0.8f);
        EXPECT_EQ(body->bouncyness, 0.4f);
        added++;
    }
    EXPECT_EQ(added, 3);

    // An unset linear friction brings all three defaults; a set one keeps all three.
    hxAFBody* partly = BoxBody("partly");
    // The linear friction is left unset, and that alone decides, so this 0.3 is overwritten with
    // the default 0.005.
    partly->angularFriction = 0.3f;
    hxAFBody* own = BoxBody("own");
    own->linearFriction = 0.2f;
    own->bouncyness = 0.9f;
    own->clipMask = 7;
    // The flag, not the mask's value, tells the figure that the body brings its own mask. Without
    // it the 7 would be replaced by the figure's 0x11, as happens to the other body.
    own->flags |= AF_BODY_CLIP_MASK_SET;
    figure.AssignClipMask(0x11);
    ASSERT_EQ(figure.AddBody(partly), 0);
    ASSERT_EQ(figure.AddBody(own), 1);
    EXPECT_EQ(partly->angularFriction, 0.005f);
    EXPECT_EQ(partly->clipMask, 0x11);
    EXPECT_EQ(own->linearFriction, 0.2f);
    // A value of -1 means unset. The body set its linear friction, so the other two are not filled
    // in for it.
    EXPECT_EQ(own->angularFriction, -1.0f);
    EXPECT_EQ(own->contactFriction, -1.0f);
    EXPECT_EQ(own->bouncyness, 0.9f);
    EXPECT_EQ(own->clipMask, 7);
    EXPECT_EQ(own->clipModel->clipId, 1);
}

TEST_F(PhysicsAFTest, RefusedAddsReportAndAddNothing) {
    AddThree();
    // The objects to be refused are held by unique_ptr, because the figure does not take them over
    // and they remain the test's to free. The accepted joint is a raw pointer, since the figure
    // owns it.
    std::unique_ptr<hxAFBody> modelless(new hxAFBody);
    modelless->name = "ghost";
    // This differs from the existing 'b' by case alone, so it is refused because names are
    // compared without regard to case. 'JOINT' below repeats this for constraints.
    std::unique_ptr<hxAFBody> sameName(BoxBody("B"));
    auto* joint = new hxAFConstraint_BallAndSocketJoint("joint", Body(0), Body(1));
    figure.AddConstraint(joint);
    hxAFBody stranger;
    std::unique_ptr<hxAFConstraint> twin(new hxAFConstraint_Hinge("JOINT", Body(1), Body(2)));
    std::unique_ptr<hxAFConstraint> noBody1(new hxAFConstraint_Hinge("h1", nullptr, Body(2)));
    std::unique_ptr<hxAFConstraint> outside1(new hxAFConstraint_Hinge("h2", &stranger, Body(2)));
    std::unique_ptr<hxAFConstraint> outside2(new hxAFConstraint_Hinge("h3", Body(2), &stranger));
    std::unique_ptr<hxAFConstraint> same(new hxAFConstraint_Hinge("h4", Body(2), Body(2)));

    const struct {
        std::function<void()> add;
        const char* message;
    } cases[] = {
        {[&] { figure.AddBody(modelless.get()); }, "hxPhysics_AF::AddBody: body 'ghost' has no clip model."},
        {[&] { figure.AddBody(Body(1)); }, "hxPhysics_AF::AddBody: body 'b' added twice."},
        {[&] { figure.AddBody(sameName.get()); }, "hxPhysics_AF::AddBody: a body with the name 'B' already exists."},
        {[&] { figure.AddConstraint(joint); }, "hxPhysics_AF::AddConstraint: constraint 'joint' added twice."},
        {[&] { figure.AddConstraint(twin.get()); },
         "hxPhysics_AF::AddConstraint: a constraint with the name 'JOINT' already exists."},
        {[&] { figure.AddConstraint(noBody1.get()); }, "hxPhysics_AF::AddConstraint: body1 == NULL on constraint 'h1'."},
        {[&] { figure.AddConstraint(outside1.get()); },
         "hxPhysics_AF::AddConstraint: body1 of constraint 'h2' is not part of the articulated figure."},
        {[&] { figure.AddConstraint(outside2.get()); },
         "hxPhysics_AF::AddConstraint: body2 of constraint 'h3' is not part of the articulated figure."},
        {[&] { figure.AddConstraint(same.get()); },
         "hxPhysics_AF::AddConstraint: body1 and body2 of constraint 'h4' are the same."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // An error ends the map...
        EXPECT_THROW(c.add(), hxException);
        EXPECT_TRUE(LastErrorHas(c.message));
        // ...and where it returns as a warning, the add does nothing more.
        TestCommon().editorActive = true;
        // The lists are emptied so that the warning found afterwards must come from this second
        // call.
        TestCommon().Clear();
        c.add();
        TestCommon().editorActive = false;
        EXPECT_TRUE(LastWarningHas(c.message));
        EXPECT_EQ(figure.BodyCount(), 3);
        EXPECT_EQ(figure.ConstraintCount(), 1);
        EXPECT_EQ(figure.GetConstraint(0), joint);
    }
    // A refused constraint is not linked to the figure, while the accepted pin below has its
    // physics pointer set. Adding body b a second time has not changed its clip id either.
    EXPECT_EQ(twin->physics, nullptr);
    EXPECT_EQ(Body(1)->clipModel->clipId, 1);

    // A world constraint is fine.
    auto* pin = new hxAFConstraint_Fixed("pin", Body(2), nullptr);
    figure.AddConstraint(pin);
    EXPECT_EQ(figure.ConstraintCount(), 2);
    EXPECT_EQ(pin->physics, &figure);
}

// The snapshot counts bodies in 8 bits.
TEST_F(PhysicsAFTest, AFigureTakesAtMost255Bodies) {
    // The names must differ, or the add would be refused for a duplicate name long before the
    // limit is reached.
    for (int i = 0; i < AF_MAX_BODIES; i++) ASSERT_EQ(figure.AddBody(BoxBody(FormatTemp("b%d", i))), i);
    std::unique_ptr<hxAFBody> extra(BoxBody("extra"));
    EXPECT_THROW(figure.AddBody(extra.get()), hxException);
    EXPECT_TRUE(LastErrorHas("hxPhysics_AF::AddBody: body 'extra'"));
    EXPECT_EQ(figure.BodyCount(), 255);
}

TEST_F(PhysicsAFTest, DeletingABodyTakesItsConstraintsAndRenumbersTheRest) {
    AddThree();
    figure.AddConstraint(new hxAFConstraint_BallAndSocketJoint("ab", Body(0), Body(1)));
    figure.AddConstraint(new hxAFConstraint_BallAndSocketJoint("bc", Body(1), Body(2)));
    figure.AddConstraint(new hxAFConstraint_Hinge("b", Body(1), nullptr));
    // The one constraint that does not touch body b, and so the sole survivor. The hinge named 'b'
    // shares its name with a body without a clash, as the two kinds are looked up separately.
    figure.AddConstraint(new hxAFConstraint_Fixed("ca", Body(2), Body(0)));
    // Trees are built first so that there is something to discard, and the flag is cleared so that
    // the deletion is seen to set it.
    figure.BuildTrees();
    figure.changed = false;

    figure.DeleteBody(1);
    EXPECT_TRUE(figure.changed);
    ASSERT_EQ(figure.BodyCount(), 2);
    EXPECT_STREQ(Body(0)->name.Text(), "a");
    EXPECT_STREQ(Body(1)->name.Text(), "c");
    EXPECT_EQ(Body(0)->clipModel->clipId, 0);
    // Body c moved from index 2 to 1 and its clip id followed. The two have to agree again after a
    // deletion.
    EXPECT_EQ(Body(1)->clipModel->clipId, 1);
    ASSERT_EQ(figure.ConstraintCount(), 1);
    EXPECT_STREQ(figure.GetConstraint(0)->name.Text(), "ca");
    // Nothing built with the old trees points at what went.
    EXPECT_EQ(figure.TreeCount(), 0);
    EXPECT_EQ(figure.PrimaryConstraints().Num(), 0);
    EXPECT_EQ(Body(1)->parent, nullptr);

    // Indexes outside the list at either end delete nothing.
    for (int bad : {2, -1}) {
        EXPECT_THROW(figure.DeleteBody(bad), hxException);
        EXPECT_TRUE(LastErrorHas(FormatTemp("DeleteBody: no body with id %d.", bad)));
        // Two bodies remain but one constraint, so the first index past the end is 2 for bodies
        // and 1 for constraints. The negative index is the same for both.
        EXPECT_THROW(figure.DeleteConstraint(bad == 2 ? 1 : bad), hxException);
        EXPECT_TRUE(LastErrorHas("DeleteConstraint: no constraint with id"));
    }
    EXPECT_EQ(figure.BodyCount(), 2);
    EXPECT_EQ(figure.ConstraintCount(), 1);

    // By name, without regard to case; unknown names only warn.
    TestCommon().Clear();
    figure.DeleteConstraint("nothing");
    figure.DeleteBody("nobody");
    ASSERT_EQ(TestCommon().warnings.size(), 2u);
    EXPECT_NE(TestCommon().warnings[0].find("DeleteConstraint: no constriant found in the articulated figure with the "
                                            "name 'nothing' for entity '' type ''."),
              std::string::npos);
    EXPECT_NE(TestCommon().warnings[1].find("DeleteBody: no body found in the articulated figure with the name "
                                            "'nobody'"),
              std::string::npos);
    figure.DeleteConstraint("CA");
    EXPECT_EQ(figure.ConstraintCount(), 0);
    // Body c moves down once more, from index 1 to 0, and its clip id follows again.
    figure.DeleteBody("A");
    ASSERT_EQ(figure.BodyCount(), 1);
    EXPECT_EQ(Body(0)->clipModel->clipId, 0);
}

TEST_F(PhysicsAFTest, LookUpsAnswerByIndexAndName) {
    AddThree();
    auto* joint = new hxAFConstraint_Hinge("Elbow", Body(0), Body(1));
    figure.AddConstraint(joint);
    EXPECT_EQ(figure.FindBodyByName("B"), Body(1));
    EXPECT_EQ(figure.FindConstraintByName("elbow"), joint);
    // Finding by name answers null for an unknown or null name without reporting anything, which
    // suits callers that merely probe. The id look-ups below do report a miss.
    EXPECT_EQ(figure.FindBodyByName("missing"), nullptr);
    EXPECT_EQ(figure.FindConstraintByName(nullptr), nullptr);
    EXPECT_TRUE(TestCommon().errors.empty());
    EXPECT_EQ(figure.GetBodyId("C"), 2);
    EXPECT_EQ(figure.GetConstraintId("ELBOW"), 0);
    EXPECT_EQ(figure.GetBodyId(Body(2)), 2);
    // The cast picks the overload taking a body; a bare nullptr would fit the one taking a name as
    // well. A null body gives -1 without a report.
    EXPECT_EQ(figure.GetBodyId(static_cast<const hxAFBody*>(nullptr)), -1);

    TestCommon().editorActive = true;
    // Zero is also the id of the first body, so after a miss by name it is the warning and not the
    // value that tells. A miss by body pointer gives -1 instead.
    EXPECT_EQ(figure.GetBodyId("missing"), 0);
    EXPECT_TRUE(LastWarningHas("GetBodyId: no body with the name 'missing' is not part of the articulated figure."));
    EXPECT_EQ(figure.GetConstraintId("missing"), 0);
    EXPECT_TRUE(LastWarningHas("GetConstraintId: no constraint with the name 'missing'"));
    hxAFBody stranger;
    stranger.name = "stranger";
    EXPECT_EQ(figure.GetBodyId(&stranger), -1);
    EXPECT_TRUE(LastWarningHas("GetBodyId: body 'stranger' is not part of the articulated figure."));
    EXPECT_EQ(figure.GetBody(3), nullptr);
    EXPECT_TRUE(LastWarningHas("GetBody: no body with id 3 exists"));
    EXPECT_EQ(figure.GetConstraint(-1), nullptr);
    EXPECT_TRUE(LastWarningHas("GetConstraint: no constraint with id -1 exists"));
    TestCommon().editorActive = false;

    // The figure answers its bodies' poses, neutral values beyond them.
    EXPECT_EQ(figure.OriginOf(1), hxVec3(10, 0, 0));
    EXPECT_EQ(figure.OriginOf(7), hxVec3(0, 0, 0));
    EXPECT_EQ(figure.AxisOf(-1), hxMat3::IDENTITY);
}

TEST_F(PhysicsAFTest, ForcingABodyIdSwapsTwoBodiesAndKeepsTheirClipIds) {
    AddThree();
    figure.changed = false;
    // The body already has this id, so nothing is swapped and the figure is not marked as changed.
    figure.ForceBodyId(Body(2), 2);
    EXPECT_FALSE(figure.changed);
    hxAFBody* c = Body(2);
    figure.ForceBodyId(c, 0);
    EXPECT_TRUE(figure.changed);
    EXPECT_EQ(Body(0), c);
    EXPECT_STREQ(Body(2)->name.Text(), "a");
    // Bodies a and c have traded places while b stays at 1, yet c keeps clip id 2 at index 0.
    // Unlike a deletion, the swap does not renumber, so index and clip id differ afterwards.
    EXPECT_EQ(Body(0)->clipModel->clipId, 2);

    hxAFBody stranger;
    stranger.name = "stranger";
    EXPECT_THROW(figure.ForceBodyId(&stranger, 0), hxException);
    EXPECT_TRUE(LastErrorHas("ForceBodyId: body 'stranger' is not part of the articulated figure."));
    // The requested place must lie inside the list.
    EXPECT_THROW(figure.ForceBodyId(c, 3), hxException);
    EXPECT_EQ(Body(0), c);
}

TEST_F(PhysicsAFTest, AssigningTheMassForcesTheTotalOnlyForTheWholeFigure) {
    AddThree();
    figure.changed = false;
    // An id of 0 or more addresses a single body, so the forced total stays unset at -1. An id of
    // -1 means the whole figure and stores 50 as its total.
    figure.AssignMass(50.0f, 0);
    EXPECT_TRUE(figure.changed);
    EXPECT_EQ(figure.ForcedTotalMass(), -1.0f);
    figure.changed = false;
    figure.AssignMass(50.0f, -1);
    EXPECT_TRUE(figure.changed);
    EXPECT_EQ(figure.ForcedTotalMass(), 50.0f);
}

TEST_F(PhysicsAFTest, InSameTreeFollowsTheParents) {
    AddThree();
    figure.AddConstraint(new hxAFConstraint_BallAndSocketJoint("ab", Body(0), Body(1)));
    // The parents are set when the trees are built, so InSameTree needs this call after the
    // constraint is added. Body c has no constraint and forms a tree of its own.
    figure.BuildTrees();
    EXPECT_TRUE(figure.InSameTree(Body(0), Body(1)));
    EXPECT_FALSE(figure.InSameTree(Body(0), Body(2)));
    EXPECT_TRUE(figure.InSameTree(Body(2), Body(2)));
}
