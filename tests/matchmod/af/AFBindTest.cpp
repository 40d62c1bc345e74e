// Bind constraints from "bindConstraint " keys: the kinds, their anchors at joints, friction and
// hinge axes from the further tokens, the refusals, dropping them and moving a world anchor.
#include "tests/matchmod/af/AFFixture.h"

#include <gtest/gtest.h>

namespace {

// Loads figures whose spawn pairs hold bind keys, turns the keys into constraints with
// AddBindConstraints and finds the results by name in the figure's physics. Order matters: the
// figure's own joints are there once Loaded returns, so the tests count them first and measure the
// keys' effect as a difference. Messages collect in TestCommon, which is cleared just before the
// calls whose warnings are checked.
class AFBindTest : public AFFixture {
protected:
    // Gives null for a name the physics does not hold, which is how a dropped key is recognised.
    const hxAFConstraint* Constraint(const char* name) { return figure->GetAF()->GetPhysics()->FindConstraintByName(name); }
};

TEST_F(AFBindTest, EachKeyPinsItsBodyToTheWorld) {
    hxAF* af = Loaded({{"name", "figure"},
                       {"bindConstraint pin", "fixed chest"},
                       {"bindConstraint swing", "hinge pelvis origin 0.5 2"},
                       {"bindConstraint swing7", "hinge head chest 0.25 7"},
                       {"bindConstraint ball", "ballAndSocket chest pelvis foo"},
                       {"bindConstraint cross", "universal head head 0.75"},
                       {"bindConstraint lost", "fixed tail"},
                       {"bindConstraint odd", "slider chest"},
                       {"bindConstraint nowhere", "ballAndSocket head elbow"}});
    ASSERT_NE(af, nullptr);
    const int declared = af->GetPhysics()->ConstraintCount();
    TestCommon().Clear();
    af->AddBindConstraints();
    EXPECT_TRUE(af->HasBindConstraints());
    // Of the eight keys, "lost" names a body the figure lacks and "odd" an unknown kind, which
    // leaves six. "nowhere" counts, since a missing joint does not stop its constraint.
    EXPECT_EQ(af->GetPhysics()->ConstraintCount(), declared + 6);

    const hxAFConstraint* pin = Constraint("pin");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->type, CONSTRAINT_FIXED);
    EXPECT_EQ(pin->body1, af->GetPhysics()->FindBodyByName("chest"));
    EXPECT_EQ(pin->body2, nullptr);

    const auto* swing = static_cast<const hxAFConstraint_Hinge*>(Constraint("swing"));
    ASSERT_NE(swing, nullptr);
    ASSERT_EQ(swing->type, CONSTRAINT_HINGE);
    EXPECT_FLOAT_EQ(swing->friction, 0.5f);
    EXPECT_TRUE(Near(swing->GetWorldAxis(), hxVec3(0, 0, 1), 1e-5f));   // the frame's third row
    // The anchor comes from the joint token, not from the body: the constraint holds the pelvis
    // but stands at the joint "origin".
    EXPECT_TRUE(Near(swing->GetWorldAnchor(), hxVec3(0, 0, 0), 1e-4f));
    const auto* swing7 = static_cast<const hxAFConstraint_Hinge*>(Constraint("swing7"));
    ASSERT_NE(swing7, nullptr);
    EXPECT_FLOAT_EQ(swing7->friction, 0.25f);
    EXPECT_TRUE(Near(swing7->GetWorldAxis(), hxVec3(0, 1, 0), 1e-5f));   // 7 keeps the second row
    EXPECT_TRUE(Near(swing7->GetWorldAnchor(), hxVec3(0, 0, 56), 1e-4f));

    const auto* ball = static_cast<const hxAFConstraint_BallAndSocketJoint*>(Constraint("ball"));
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->friction, 0.0f);   // a word, not a number
    // The chest is the bound body, yet the anchor is at the pelvis joint, 40 up.
    EXPECT_TRUE(Near(ball->GetWorldAnchor(), hxVec3(0, 0, 40), 1e-4f));
    const auto* cross = static_cast<const hxAFConstraint_UniversalJoint*>(Constraint("cross"));
    ASSERT_NE(cross, nullptr);
    EXPECT_FLOAT_EQ(cross->friction, 0.75f);

    EXPECT_TRUE(Warned("hxAF::AddBindConstraints: body 'tail' not found on entity 'figure'"));
    EXPECT_TRUE(Warned("hxAF::AddBindConstraints: unknown constraint type 'slider' on entity 'figure'"));
    EXPECT_EQ(Constraint("odd"), nullptr);
    // A joint the owner lacks: the constraint stands at the owner's origin.
    EXPECT_TRUE(Warned("hxAF::AddBindConstraints: joint 'elbow' not found"));
    const auto* nowhere = static_cast<const hxAFConstraint_BallAndSocketJoint*>(Constraint("nowhere"));
    ASSERT_NE(nowhere, nullptr);
    EXPECT_TRUE(Near(nowhere->GetWorldAnchor(), figure->physics->OriginOf(0), 1e-4f));

    // Dropping takes away what the keys added and leaves the figure's own joints, so the count
    // returns to its earlier value.
    af->DropBindConstraints();
    EXPECT_FALSE(af->HasBindConstraints());
    EXPECT_EQ(af->GetPhysics()->ConstraintCount(), declared);
}

TEST_F(AFBindTest, AConstraintTheFigureRefusesIsFreedAndTheRestStillBind) {
    // "waist" and "neck" are names the figure's own joints already use; "pin" is new.
    hxAF* af = Loaded({{"name", "figure"},
                       {"bindConstraint waist", "ballAndSocket chest pelvis"},
                       {"bindConstraint neck", "hinge head chest"},
                       {"bindConstraint pin", "fixed chest"}});
    ASSERT_NE(af, nullptr);
    const int declared = af->GetPhysics()->ConstraintCount();
    // Kept from before the binding, so that the later comparison shows the very same object
    // survived and not an equal replacement.
    const hxAFConstraint* waist = Constraint("waist");
    ASSERT_NE(waist, nullptr);
    const hxVec3 anchor = static_cast<const hxAFConstraint_BallAndSocketJoint*>(waist)->GetWorldAnchor();
    TestCommon().Clear();
    // In the editor the duplicate names' errors return as warnings.
    TestCommon().editorActive = true;
    af->AddBindConstraints();
    TestCommon().editorActive = false;
    EXPECT_TRUE(Warned("a constraint with the name 'waist' already exists"));
    // Three keys, two refused for their names: one constraint more.
    EXPECT_EQ(af->GetPhysics()->ConstraintCount(), declared + 1);
    EXPECT_EQ(Constraint("waist"), waist);
    // A constraint made from the key would tie the chest to the world and have a null second body;
    // the pelvis here shows the joint is still the figure's own.
    EXPECT_EQ(waist->body2, af->GetPhysics()->FindBodyByName("pelvis"));
    EXPECT_TRUE(Near(static_cast<const hxAFConstraint_BallAndSocketJoint*>(waist)->GetWorldAnchor(), anchor, 1e-5f));
    ASSERT_NE(Constraint("pin"), nullptr);
    EXPECT_EQ(Constraint("pin")->type, CONSTRAINT_FIXED);
}

TEST_F(AFBindTest, WithoutKeysTheFlagIsStillSet) {
    hxAF* af = Loaded();
    ASSERT_NE(af, nullptr);
    af->AddBindConstraints();
    // The flag tells that the binding step has run, not that it made a constraint.
    EXPECT_TRUE(af->HasBindConstraints());
    // These two are the figure's own joints, the "waist" and "neck" that the duplicate names above
    // run into.
    EXPECT_EQ(af->GetPhysics()->ConstraintCount(), 2);
}

TEST_F(AFBindTest, AWorldAnchorMovesAndOnlyAWorldBoundJointMoves) {
    hxAF* af = Loaded({{"name", "figure"}, {"bindConstraint ball", "ballAndSocket chest chest"},
                       {"bindConstraint hang", "hinge head head"}, {"bindConstraint pin", "fixed pelvis"}});
    ASSERT_NE(af, nullptr);
    af->AddBindConstraints();
    TestCommon().Clear();
    af->PlaceWorldConstraint("ball", hxVec3(5, 6, 7));
    const auto* ball = static_cast<const hxAFConstraint_BallAndSocketJoint*>(Constraint("ball"));
    EXPECT_TRUE(Near(ball->GetWorldAnchor(), hxVec3(5, 6, 7), 1e-4f));
    const auto* hang = static_cast<const hxAFConstraint_Hinge*>(Constraint("hang"));
    const hxVec3 before = hang->GetWorldAnchor();
    // Moving a hinge to where it already stands must leave the anchor alone and raise no warning,
    // so the hinge is shown to be a kind that accepts the call.
    af->PlaceWorldConstraint("hang", before);
    EXPECT_TRUE(Near(hang->GetWorldAnchor(), before, 1e-6f));
    // Checked before the refused calls below, whose warnings then pile up uncleared and are told
    // apart by their text.
    EXPECT_TRUE(TestCommon().warnings.empty());

    // "waist" joins two bodies of the same figure, so it has no world anchor to move.
    af->PlaceWorldConstraint("waist", hxVec3(0, 0, 0));
    EXPECT_TRUE(Warned("constraint 'waist' does not bind to another entity"));
    af->PlaceWorldConstraint("nothing", hxVec3(0, 0, 0));
    EXPECT_TRUE(Warned("can't find a constraint with the name 'nothing'"));
    // "pin" is bound to the world as well, but a fixed constraint takes no new position: the kind
    // decides here, not the binding.
    af->PlaceWorldConstraint("pin", hxVec3(0, 0, 0));
    EXPECT_TRUE(Warned("cannot set the constraint position for 'pin'"));
}

}  // namespace
