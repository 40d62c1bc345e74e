// Loading a figure declaration onto a figure entity: bodies in the reference pose, the joint
// maps, the constraints, the refusals and their warnings, and reloads that keep what matches.
#include "tests/matchmod/af/AFFixture.h"

#include "matchmod/physics/ClipModel.h"

#include <gtest/gtest.h>

namespace {

// Loads declarations onto figure entities and checks the resulting bodies, joint maps, constraints
// and warnings. Most variants start from the fixture's texts, changed by replacement or extended,
// and are registered with DefineAF before Load asks for them by name. Figure has to bind the
// entity first, because joint names are resolved through its animator. The last argument of Load
// chooses between a reload that keeps matching parts and a purge.
class AFLoadTest : public AFFixture {};

TEST_F(AFLoadTest, BuildsTheBodiesOnTheirJointsInTheReferencePose) {
    hxAF* af = Loaded();
    ASSERT_NE(af, nullptr) << (TestCommon().warnings.empty() ? "" : TestCommon().warnings[0]);
    const hxPhysics_AF* physics = af->GetPhysics();
    ASSERT_EQ(physics->BodyCount(), 3);
    EXPECT_EQ(physics->GetBody(0)->name, hxStr("pelvis"));
    EXPECT_EQ(physics->ConstraintCount(), 2);
    EXPECT_EQ(af->BaseOrigin(), hxVec3(0, 0, 40));
    EXPECT_TRUE(af->IsLoaded());
    EXPECT_FALSE(af->IsActive());
    EXPECT_EQ(af->PoseAnim(), figure->GetAnimator()->FindAnim("af_pose"));

    // The base body follows the first child of "origin"; the others their own joints.
    EXPECT_EQ(af->JointOfBody(0), Joint("pelvis"));
    // The index is looked up by name, as only the base body's place at 0 is relied on.
    const int chest = af->FindBodyByName("chest");
    EXPECT_EQ(af->JointOfBody(chest), Joint("chest"));
    // Offsets in joint space: the chest sits on its joint, the head 0 from its joint.
    for (int i = 0; i < af->NumBodyJoints(); i++) {
        const hxAFBodyJoint& r = af->BodyJointAt(i);
        // Each body is declared at the model position of the joint it follows, such as 68 for both
        // head and head joint, so no offset remains.
        EXPECT_NEAR(r.offset.Length(), 0.0f, 1e-4f) << i;
        EXPECT_EQ(r.mode, 0);
    }
    // The contained joints map to their bodies, the base body's as 0.
    EXPECT_EQ(af->BodyOfJoint(Joint("origin")), 0);
    // The leg has no body of its own; it belongs to the base body through containedJoints.
    EXPECT_EQ(af->BodyOfJoint(Joint("leg")), 0);
    EXPECT_EQ(af->BodyOfJoint(Joint("chest")), chest);
    EXPECT_EQ(af->BodyOfJoint(Joint("head")), af->FindBodyByName("head"));
    EXPECT_TRUE(TestCommon().warnings.empty());
    // Loaded but inactive: the clip models are off.
    EXPECT_FALSE(physics->GetBody(1)->GetClipModel()->enabled);
}

struct RefusalCase {
    const char* name;
    const char* warning;
};

TEST_F(AFLoadTest, RefusesWithItsWarningAndLeavesTheFigureUnloaded) {
    // The order matters: n counts through this table and picks the setup of each case below, while
    // the names serve only the trace.
    const RefusalCase cases[] = {
        {"no animator", "Couldn't load af 'fig' for entity 'figure' at ("},
        {"no declaration", "Couldn't load af 'missing' for entity 'figure' at ("},
        {"first body on Origin", "has no body which modifies the origin joint."},
        {"no model def", "has no or defaulted modelDef ''"},
        {"no af_pose", "has no modified animation 'af_pose'"},
    };
    // The capital letter is the point of this case: a first body on "Origin" does not count as one
    // on "origin", and the load is refused.
    skeleton->decls.DefineAF(
        "upper", FigureText("\tbody \"pelvis\" {\n\t\tjoint \"Origin\"\n\t\tmodel box( ( -1, -1, -1 ), ( 1, 1, 1 ) )\n\t}\n"));
    int n = 0;
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        hxAFEntity_Base* f = Figure({{"name", "figure"}}, n == 4 ? "nopose" : "");
        ASSERT_NE(f, nullptr);
        // An animator never bound to a model, for case 3. It lives for one round only, so the
        // entity must not keep pointing to it.
        hxAnimator unbound;
        const char* declName = "fig";
        if (n == 0) f->GetAF()->SetAnimator(nullptr);
        if (n == 1) declName = "missing";
        if (n == 2) declName = "upper";
        if (n == 3) f->GetAF()->SetAnimator(&unbound);
        // Drops what spawning may have reported, so that the warning found below comes from this
        // load.
        TestCommon().Clear();
        EXPECT_FALSE(f->GetAF()->Load(f, declName, false));
        EXPECT_FALSE(f->GetAF()->IsLoaded());
        // The owner is set even when the load is refused.
        EXPECT_EQ(f->GetAF()->GetOwner(), f);
        EXPECT_TRUE(Warned(c.warning)) << (TestCommon().warnings.empty() ? "none" : TestCommon().warnings[0]);
        EXPECT_EQ(f->GetAF()->GetPhysics()->BodyCount(), 0);
        // Gives the entity its own animator back before it is deleted and before unbound goes out
        // of scope.
        f->GetAF()->SetAnimator(f->GetAnimator());
        // The fixture's figure keeps the old address until the next Figure call or TearDown sets
        // it, so it must not be read in between.
        delete f;
        n++;
    }
}

TEST_F(AFLoadTest, NamesTheJointsNoBodyHoldsAndTheJointsTwoBodiesClaim) {
    std::string bodies = FigureBodies();
    // The head's joint is taken by the chest too; the leg by nobody.
    bodies.replace(bodies.find("\"chest\"\n\t}"), 11, "\"chest head\"\n\t}");
    // The pelvis body still holds its other two joints, which leaves the leg as the one joint
    // without a body.
    bodies.replace(bodies.find("origin pelvis leg"), 17, "origin pelvis");
    skeleton->decls.DefineAF("twice", FigureText(bodies));
    Figure();
    // Asked for with an extension, the declaration is found as "twice", and that is also the name
    // reported below.
    ASSERT_TRUE(figure->GetAF()->Load(figure, "twice.af", false));
    const hxAF* af = figure->GetAF();
    EXPECT_STREQ(af->GetName(), "twice");
    EXPECT_EQ(WarningCount("joint 'leg' is not contained by a body"), 1);
    EXPECT_EQ(WarningCount("twice: body 'head': joint 'head' is already contained by body 'chest'"), 1);
    // The later claim wins: the head body is declared after the chest and takes the joint despite
    // the warning.
    EXPECT_EQ(af->BodyOfJoint(Joint("head")), af->FindBodyByName("head"));
    EXPECT_EQ(af->BodyOfJoint(Joint("leg")), -1);
}

TEST_F(AFLoadTest, AConeHangsBelowItsOriginAndABoneStandsOnItsPoints) {
    // The cone is 10 high with its origin at z 20. The bone runs from 60 to 70 with its origin in
    // the middle, and the flat one has both ends at the same point.
    const std::string extra =
        "\tbody \"cone\" {\n\t\tjoint \"leg\"\n\t\tmodel cone( ( -4, -4, 0 ), ( 4, 4, 10 ), 4 )\n"
        "\t\torigin ( 0, 5, 20 )\n\t}\n"
        "\tbody \"bone\" {\n\t\tjoint \"head\"\n\t\tmodel bone( ( 0, 0, 60 ), ( 0, 0, 70 ), 2 )\n"
        "\t\torigin ( 0, 0, 65 )\n\t}\n"
        "\tbody \"flat\" {\n\t\tjoint \"head\"\n\t\tmodel bone( ( 0, 0, 60 ), ( 0, 0, 60 ), 2 )\n"
        "\t\torigin ( 0, 0, 60 )\n\t}\n";
    skeleton->decls.DefineAF("shapes", FigureText(FigureBodies() + extra));
    Figure();
    ASSERT_TRUE(figure->GetAF()->Load(figure, "shapes", false));
    const hxPhysics_AF* physics = figure->GetAF()->GetPhysics();
    const hxAFBody* cone = physics->FindBodyByName("cone");
    ASSERT_NE(cone, nullptr);
    // The model's bounds moved back to the declared origin: from 10 below it to the origin.
    const hxVec3 declaredToBody = cone->current->worldOrigin - hxVec3(0, 5, 20);
    // These bounds are relative to the body. Adding declaredToBody measures them from the declared
    // origin instead, so -10 to 0 means world z 10 to 20.
    const hxBounds& b = cone->GetClipModel()->bounds;
    EXPECT_NEAR(b[0].z + declaredToBody.z, -10.0f, 1e-3f);
    EXPECT_NEAR(b[1].z + declaredToBody.z, 0.0f, 1e-3f);

    const hxAFBody* bone = physics->FindBodyByName("bone");
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->current->worldAxis[0], hxVec3(1, 0, 0));   // vertical: row 0 is x
    // Row 2 is the bone's direction: (0, 0, 10) brought to unit length.
    EXPECT_EQ(bone->current->worldAxis[2], hxVec3(0, 0, 1));
    const hxAFBody* flat = physics->FindBodyByName("flat");
    ASSERT_NE(flat, nullptr);
    // The exact comparison also rules out NaN from dividing by a zero length.
    EXPECT_EQ(flat->current->worldAxis[2], hxVec3(0, 0, 0));   // no length, no direction
}

TEST_F(AFLoadTest, AReloadKeepsWhatStillMatchesAndRemakesWhatChangedKind) {
    hxAF* af = Loaded();
    ASSERT_NE(af, nullptr);
    // These addresses are kept to tell after the reload whether an object was reused or made
    // again.
    hxAFConstraint* neck = af->GetPhysics()->FindConstraintByName("neck");
    hxAFConstraint* waist = af->GetPhysics()->FindConstraintByName("waist");
    hxAFBody* chest = af->GetPhysics()->FindBodyByName("chest");
    ASSERT_NE(neck, nullptr);
    ASSERT_NE(waist, nullptr);
    // The waist becomes a hinge; the neck stays as it was.
    std::string constraints = FigureConstraints();
    constraints.replace(constraints.find("ballAndSocketJoint"), 18, "hinge");
    // A hinge takes an axis where the ball joint had its cone limit. Name, bodies and anchor stay,
    // so the waist can still be matched by name but not by kind.
    constraints.replace(constraints.find("conelimit ( 0, 0, 1 ), 60, ( 0, 0, 1 )"), 38, "axis ( 1, 0, 0 )");
    skeleton->decls.DefineAF("fig", FigureText(FigureBodies(), constraints));
    ASSERT_TRUE(af->Load(figure, "fig", false));
    EXPECT_EQ(af->GetPhysics()->FindConstraintByName("neck"), neck);
    EXPECT_EQ(af->GetPhysics()->FindBodyByName("chest"), chest);
    // Looked up again by name, because the change of kind replaces the object behind the old
    // pointer.
    const hxAFConstraint* remade = af->GetPhysics()->FindConstraintByName("waist");
    ASSERT_NE(remade, nullptr);
    EXPECT_EQ(remade->type, CONSTRAINT_HINGE);
    // Still two, so the old waist was removed and not left beside the new one.
    EXPECT_EQ(af->GetPhysics()->ConstraintCount(), 2);
    // A purge builds everything anew.
    ASSERT_TRUE(af->Load(figure, "fig", true));
    // Only counts are compared here: new objects may land at old addresses, so differing pointers
    // could not be relied on.
    EXPECT_EQ(af->GetPhysics()->BodyCount(), 3);
    EXPECT_EQ(af->GetPhysics()->ConstraintCount(), 2);
}

TEST_F(AFLoadTest, AnUnknownJointInEditorModeLeavesTheBodyUnbound) {
    std::string bodies = FigureBodies();
    // This changes the head body's own joint; its containedJoints entry still names the real head.
    bodies.replace(bodies.find("joint \"head\""), 12, "joint \"tail\"");
    skeleton->decls.DefineAF("tailed", FigureText(bodies));
    Figure();
    // Set after the spawn so that it covers the load; TearDown clears it again.
    TestCommon().editorActive = true;
    ASSERT_TRUE(figure->GetAF()->Load(figure, "tailed", false));
    const hxAF* af = figure->GetAF();
    EXPECT_TRUE(Warned("hxAF for entity 'figure' at (0 0 0) modifies unknown joint 'tail'"));
    const int head = af->FindBodyByName("head");
    ASSERT_GE(head, 0);
    // The body exists and can be found by name, but it drives no joint.
    EXPECT_EQ(af->JointOfBody(head), -1);
    // The unbound head adds no entry, so three bodies have two body joints, and an index into one
    // list need not fit the other.
    EXPECT_EQ(af->NumBodyJoints(), 2);
}

}  // namespace
