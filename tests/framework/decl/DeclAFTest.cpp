// Articulated figures: the text read, the defaults, joint vectors resolved for a pose, the
// writer and the tools' edit interface.
#include "tests/framework/decl/DeclFixture.h"

#include "framework/decl/DeclAF.h"

#include <cstring>
#include <map>
#include <string>

namespace {

class AFTest : public DeclManagerTest {
protected:
    // Hands out an empty figure that the fixture owns. The manager is initialised on the first
    // call, and several figures may be taken in one test.
    hxDeclAF* Scratch() {
        if (!started) {
            dm.Init();
            started = true;
        }
        hxDecl* decl = dm.AllocateDecl(DECL_AF);
        scratch.push_back(decl);
        return static_cast<hxDeclAF*>(decl);
    }
    // Returns Parse's own result, so failing texts can be checked with it too.
    bool ParseInto(hxDeclAF* af, const std::string& text) {
        return af->Parse(text.c_str(), static_cast<int>(text.size()), false);
    }
    // The data is freed through the declaration, then its base, which is reached through that same
    // object, and the declaration last. The manager is taken down after them.
    void TearDown() override {
        for (hxDecl* decl : scratch) {
            decl->FreeData();
            delete decl->base;
            delete decl;
        }
        DeclManagerTest::TearDown();
    }
    std::vector<hxDecl*> scratch;
    // Tests that initialise the manager themselves set this, so that a later Scratch does not do
    // it again.
    bool started = false;
};

// The least a body needs: a joint is required, while a missing model becomes the default box.
const char* const kBody = "body \"b\" { joint \"origin\" }";

// Global because PoseJoint ignores the model and frame pointers it is given. A test assigns the
// whole map, so no joints are left from another pose.
std::map<std::string, hxVec3> pose;

// A joint that is not in the pose gives false and leaves the origin untouched. The axis is not
// filled in, so poses here are positions without rotation.
bool PoseJoint(void*, const void*, const char* joint, hxVec3& origin, hxMat3&) {
    auto it = pose.find(joint);
    if (it == pose.end()) return false;
    origin = it->second;
    return true;
}

}  // namespace

TEST_F(AFTest, DefaultFigureReadsAndWritesBackTheSame) {
    hxDeclAF* af = Scratch();
    const char* def = af->DefaultDefinition();
    ASSERT_TRUE(af->Parse(def, static_cast<int>(std::strlen(def)), false));
    ASSERT_EQ(af->bodies.Num(), 1);
    EXPECT_EQ(af->constraints.Num(), 0);
    const hxDeclAFBody* body = af->bodies[0];
    EXPECT_STREQ(body->name.Text(), "body");
    EXPECT_EQ(body->modelType, 1);
    EXPECT_EQ(body->point1.vec, hxVec3(-10, -10, -10));
    EXPECT_EQ(body->contents, 0x400);
    // 0x421 is solid 0x1, corpse 0x400 and an extra 0x20 that bodies get in their clip mask. The
    // figure's own mask just below has no such bit.
    EXPECT_EQ(body->clipMask, 0x421);
    EXPECT_EQ(af->clipMask, 0x401);
    EXPECT_FLOAT_EQ(af->defaultContactFriction, 0.8f);
    EXPECT_EQ(af->suspendAcceleration, hxVec2(40, 60));

    // Written, read and written again: the same text, so the same values.
    hxDeclAF* named = static_cast<hxDeclAF*>(dm.CreateNewDecl(DECL_AF, "fig", "af/fig.af"));
    // A declaration with a name is needed here, since the rebuilt text starts with it.
    ASSERT_TRUE(named->Parse(def, static_cast<int>(std::strlen(def)), false));
    ASSERT_TRUE(named->RebuildText());
    const std::string first = Text(named);
    EXPECT_NE(first.find("articulatedFigure fig {"), std::string::npos);
    // The 0x20 bit has no word of its own and is left out of the list; reading the body again puts
    // it back, as the mask check below shows.
    EXPECT_NE(first.find("\tclipMask solid, corpse\r\n"), std::string::npos);
    // Emptied first, so the values checked next come from the rebuilt text alone.
    named->FreeData();
    ASSERT_TRUE(ParseInto(named, first));
    EXPECT_EQ(named->bodies[0]->clipMask, 0x421);
    ASSERT_TRUE(named->RebuildText());
    EXPECT_EQ(Text(named), first);
}

TEST_F(AFTest, ContentsLists) {
    // Words are or-ed together in any order: "corpse, solid" is 0x400 | 0x1 = 0x401. "none" adds
    // nothing and the list goes on, but an unknown word ends it, so "solid, bogus, body" keeps 1
    // and misses the 0x100 of body.
    const struct {
        const char* text;
        int bits;
    } cases[] = {
        {"corpse, solid", 0x401}, {"none, solid", 1}, {"solid, bogus, body", 1},
        {"playerclip, monsterclip, vehicleclip, flyclip, itemclip, body", 0xC80118}, {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(hxDeclAF::ContentsFromString(c.text), c.bits) << c.text;
    hxStr words;
    // A mask without any known word is written as "none"; beside known words the 0x20 bit is
    // dropped without a trace.
    EXPECT_STREQ(hxDeclAF::ContentsToString(0x20, words), "none");
    EXPECT_STREQ(hxDeclAF::ContentsToString(0x401 | 0x20, words), "solid, corpse");
    EXPECT_EQ(hxDeclAF::JointModFromString("BOTH"), 2);
    // An unknown word is not an error here but gives the value 0.
    EXPECT_EQ(hxDeclAF::JointModFromString("sideways"), 0);

    // Read from the text, a body's list goes through the same words.
    hxDeclAF* af = Scratch();
    ASSERT_TRUE(ParseInto(af, "{ body \"b\" { joint \"origin\" contents corpse, solid clipMask none } }"));
    EXPECT_EQ(af->bodies[0]->contents, 0x401);
    // "none" gives 0 and the reader then adds 0x20, which it does for the clip mask and not for
    // the contents above.
    EXPECT_EQ(af->bodies[0]->clipMask, 0x20);
}

TEST_F(AFTest, SettingsFrictionsAndTheirOrder) {
    hxDeclAF* three = Scratch();
    // With three values the third is the contact friction and the constraint friction keeps its
    // default of 0.5.
    ASSERT_TRUE(ParseInto(three, "{ settings { friction 0.1, 0.2, 0.3 } fixed \"f\" { } hinge \"h\" { } }"));
    EXPECT_FLOAT_EQ(three->defaultConstraintFriction, 0.5f);
    EXPECT_FLOAT_EQ(three->defaultContactFriction, 0.3f);

    hxDeclAF* four = Scratch();
    ASSERT_TRUE(ParseInto(four, "{ settings { friction 0.1, 0.2, 0.3, 0.9 } fixed \"f\" { } hinge \"h\" { } }"));
    EXPECT_FLOAT_EQ(four->defaultConstraintFriction, 0.9f);
    // The fixed constraint takes the fourth friction from the settings, while the hinge starts
    // from 0.5 whatever the settings say.
    EXPECT_FLOAT_EQ(four->constraints[0]->friction, 0.9f);
    EXPECT_FLOAT_EQ(four->constraints[1]->friction, 0.5f);
    EXPECT_EQ(four->constraints[1]->type, DECLAF_CONSTRAINT_HINGE);

    // A settings block after a body changes the defaults, not what the body took.
    hxDeclAF* late = Scratch();
    // The body is read before the settings, so it has already copied the built-in defaults. Moving
    // the settings block in a figure therefore changes its bodies.
    ASSERT_TRUE(ParseInto(late, std::string("{ ") + kBody +
                                    " settings { friction 1, 2, 3 contents body clipMask solid selfCollision 0 } "
                                    "universalJoint \"u\" { } }"));
    const hxDeclAFBody* body = late->bodies[0];
    EXPECT_FLOAT_EQ(body->linearFriction, 0.01f);
    EXPECT_EQ(body->contents, 0x400);
    EXPECT_TRUE(body->selfCollision);
    EXPECT_FLOAT_EQ(late->defaultLinearFriction, 1.0f);
    EXPECT_FALSE(late->selfCollision);
    // An empty universal joint joins the first body to the world.
    EXPECT_STREQ(late->constraints[0]->body1.Text(), "b");
    EXPECT_STREQ(late->constraints[0]->body2.Text(), "world");
    // -1 stands for no limit. 0 and 1 are real limits, so a zeroed field would not mean the same.
    EXPECT_EQ(late->constraints[0]->limit, -1);

    hxDeclAF* bad = Scratch();
    // The comma between the values is required; "1 2, 3" fails the whole figure.
    EXPECT_FALSE(ParseInto(bad, "{ settings { friction 1 2, 3 } }"));
}

TEST_F(AFTest, FailuresKeepWhatWasRead) {
    // The last column is how many bodies are left after the failure. A body joins the list before
    // its block is read through, so an error inside it still leaves one, while errors in settings
    // or constraints leave none. The reserved names are compared without case, which is why
    // "ORIGIN" is refused.
    const struct {
        const char* text;
        const char* message;
        int bodies;
    } cases[] = {
        {"{ bogus }", "unknown keyword bogus", 0},
        {"{ body \"b\" { model box( ( 1, 2, 3 ), ( 4, 5, 6 ) ) } }", "no joint set for body", 1},
        {"{ body \"ORIGIN\" { joint \"origin\" } }", "a body may not be named \"origin\" or \"world\"", 1},
        {"{ body \"b\" { joint \"origin\" wings 2 } }", "unknown token wings in body", 1},
        {"{ body \"b\" { joint \"origin\" model custom( ) } }", "custom models not yet implemented", 1},
        {"{ body \"b\" { joint \"origin\" model blob( ) } }", "unkown model type blob", 1},
        {"{ body \"b\" { joint \"origin\" model box( ( 1, 2, 3 ) ( 4, 5, 6 ) ) } }", "expected ','", 1},
        {"{ body \"b\" { joint \"origin\" origin sideways( a ) } }", "unknown token sideways in vector", 1},
        {"{ settings { weight 3 } }", "unknown token weight in settings", 0},
        {"{ hinge \"h\" { twist 1 } }", "unknown token twist in hinge", 0},
        {"{ spring \"s\" { twist 1 } }", "unknown token twist in spring", 0},
    };
    for (const auto& c : cases) {
        // Old warnings are dropped so that a message from an earlier case cannot satisfy this one.
        TestCommon().Clear();
        hxDeclAF* af = Scratch();
        EXPECT_FALSE(ParseInto(af, c.text)) << c.text;
        EXPECT_TRUE(AnyContains(warnings(), c.message)) << c.text;
        EXPECT_EQ(af->bodies.Num(), c.bodies) << c.text;
    }
    // A joint but no model is the default box.
    hxDeclAF* box = Scratch();
    // The opposite of the second case above: a model without a joint fails, a joint without a
    // model does not.
    ASSERT_TRUE(ParseInto(box, std::string("{ ") + kBody + " }"));
    EXPECT_EQ(box->bodies[0]->modelType, 1);
    EXPECT_EQ(box->bodies[0]->point2.vec, hxVec3(10, 10, 10));
}

TEST_F(AFTest, ChecksReportButDoNotFail) {
    TestCommon().Clear();
    hxDeclAF* af = Scratch();
    // Two bodies share the name "a" exactly and one differs by case, two bodies sit on the origin
    // joint, and both constraints have an empty end. The figure is still accepted.
    ASSERT_TRUE(ParseInto(af, "{ body \"a\" { joint \"j1\" } body \"A\" { joint \"j2\" } body \"a\" { joint \"origin\" } "
                              "body \"z\" { joint \"origin\" } fixed \"c\" { body1 \"\" } fixed \"c\" { body2 \"\" } }"));
    EXPECT_TRUE(AnyContains(warnings(), "two bodies with the same name \"a\""));
    // The duplicate check minds case, unlike the lookups of the edit interface.
    EXPECT_FALSE(AnyContains(warnings(), "two bodies with the same name \"A\""));
    EXPECT_TRUE(AnyContains(warnings(), "two constraints with the same name \"c\""));
    EXPECT_TRUE(AnyContains(warnings(), "no valid body1 specified for constraint 'c'"));
    EXPECT_TRUE(AnyContains(warnings(), "no valid body2 specified for constraint 'c'"));
    // The first body on the origin joint moves to the front; the other stays.
    EXPECT_STREQ(af->bodies[0]->jointName.Text(), "origin");
    // Two bodies are called "a", so it is the joint name checked above that tells which of them is
    // in front.
    EXPECT_STREQ(af->bodies[0]->name.Text(), "a");
    // The move is a swap, not a shift: the body on "j1" takes place 2, where the origin body was,
    // and the one on "j2" stays at 1. Code that holds body indices has to expect this.
    EXPECT_STREQ(af->bodies[2]->jointName.Text(), "j1");
    EXPECT_STREQ(af->bodies[3]->name.Text(), "z");
}

TEST_F(AFTest, ShapesConstraintsAndJointVectorsForAPose) {
    // The name and file are given because the warnings and the written text use them. The manager
    // is initialised in the same expression, and the figure is not put on the fixture's scratch
    // list.
    hxDeclAF* af = static_cast<hxDeclAF*>((dm.Init(), started = true, dm.CreateNewDecl(DECL_AF, "rig", "af/rig.af")));
    const std::string text =
        "{ body \"torso\" { joint \"origin\" mod both model bone( joint( \"hip\" ), -joint( \"neck\" ), 4.5 ) "
        "origin bonecenter( hip, neck ) angles ( 10, 20, 30 ) density 0.5 inertiaScale ( 1 2 3 4 5 6 7 8 9 ) "
        "friction 0.1, 0.2, 0.3 frictionDirection bonedir( hip, nowhere ) containedJoints \"*hip -*neck\" } "
        "body \"arm\" { joint \"arm\" model cylinder( ( 0, 0, 0 ), -( 1, 2, 3 ), 6 ) "
        "contactMotorDirection ( 0, 0, 1 ) } "
        "ballAndSocketJoint \"shoulder\" { body1 \"torso\" body2 \"arm\" anchor joint( \"arm\" ) "
        "pyramidlimit ( 0, 0, 1 ), 10, 20, 30, ( 1, 0, 0 ) friction 0.25 } "
        "universalJoint \"wrist\" { anchor ( 1, 1, 1 ) shafts ( 0, 0, 1 ), ( 0, 1, 0 ) conelimit ( 1, 0, 0 ), 45 } "
        "hinge \"elbow\" { body1 \"arm\" anchor bonecenter( arm, missing ) axis ( 0, 1, 0 ) limit 1, 2, 3 } "
        "slider \"rail\" { axis ( 0, 0, 1 ) } "
        "spring \"sp\" { anchor1 ( 1, 0, 0 ) anchor2 ( 2, 0, 0 ) stretch 3 compress 4 damping 5 restLength 6 "
        "minLength 7 maxLength 8 } }";
    af->FreeData();
    ASSERT_TRUE(ParseInto(af, text));
    const hxDeclAFBody* torso = af->bodies[0];
    EXPECT_EQ(torso->modelType, 6);
    EXPECT_FLOAT_EQ(torso->width, 4.5f);
    EXPECT_EQ(torso->jointMod, 2);
    // The minus belongs to a joint whose position is not known yet, so it is kept as a flag and
    // applied when a pose is resolved.
    EXPECT_TRUE(torso->point2.negate);
    EXPECT_EQ(torso->angles.roll, 30.0f);
    // The nine numbers fill the matrix row by row, so the third row is 7, 8, 9 and its y is 8.
    EXPECT_EQ(torso->inertiaScale[2].y, 8.0f);
    EXPECT_EQ(af->bodies[1]->numSides, 6);
    // A minus before plain numbers is applied while reading, as there is nothing to wait for.
    EXPECT_EQ(af->bodies[1]->point2.vec, hxVec3(-1, -2, -3));
    // 1 is a pyramid limit, with three angles; the cone below gives 0, and so does the hinge's own
    // limit.
    EXPECT_EQ(af->constraints[0]->limit, 1);
    EXPECT_FLOAT_EQ(af->constraints[0]->limitAngles[2], 30.0f);
    EXPECT_EQ(af->constraints[1]->limit, 0);
    EXPECT_EQ(af->constraints[2]->limit, 0);
    EXPECT_EQ(af->constraints[4]->type, 6);
    EXPECT_FLOAT_EQ(af->constraints[4]->maxLength, 8.0f);

    pose = {{"hip", hxVec3(0, 0, 10)}, {"neck", hxVec3(0, 4, 30)}, {"arm", hxVec3(5, 0, 20)}};
    TestCommon().Clear();
    // Resolved twice because a figure may be posed again: each pass has to start from what was
    // read. Flipping the stored vector instead would turn point2 back to (0, 4, 30) the second
    // time.
    for (int run = 0; run < 2; run++) {
        // A missing joint is warned about and counts as zero, so the call still succeeds.
        ASSERT_TRUE(af->ResolveJointVectors(PoseJoint, nullptr, nullptr));
        EXPECT_EQ(torso->point1.vec, hxVec3(0, 0, 10));
        EXPECT_EQ(torso->point2.vec, hxVec3(0, -4, -30));
        // Halfway between the two joints: (0, 0, 10) and (0, 4, 30) give (0, 2, 20).
        EXPECT_EQ(torso->origin.vec, hxVec3(0, 2, 20));
        // Second joint minus first: (0, 0, 0) - (0, 0, 10).
        EXPECT_EQ(torso->frictionDirection.vec, hxVec3(0, 0, -10));   // not normalised, nowhere is zero
        // Plain vectors are left alone by a pose; the minus taken in while reading is not applied
        // again.
        EXPECT_EQ(af->bodies[1]->point2.vec, hxVec3(-1, -2, -3));
        EXPECT_EQ(af->constraints[0]->anchor.vec, hxVec3(5, 0, 20));
        // The missing joint counts as zero but still halves the other: (5, 0, 20) / 2 = (2.5, 0,
        // 10).
        EXPECT_EQ(af->constraints[2]->anchor.vec, hxVec3(2.5f, 0, 10));
    }
    EXPECT_TRUE(AnyContains(warnings(), "invalid joint nowhere in bonedir() in 'rig'"));
    EXPECT_TRUE(AnyContains(warnings(), "invalid joint missing in bonecenter() in 'rig'"));

    // Everything read comes back through the writer, twice the same.
    af->FreeData();
    ASSERT_TRUE(ParseInto(af, text));
    ASSERT_TRUE(af->RebuildText());
    const std::string first = Text(af);
    // The writer keeps the joint names and the minus, not positions from a pose, so a saved figure
    // still follows its skeleton.
    EXPECT_NE(first.find("\tmodel bone( joint( \"hip\" ), -joint( \"neck\" ), 4.500000 )\r\n"), std::string::npos);
    EXPECT_NE(first.find("\tpyramidLimit ( 0.000000, 0.000000, 1.000000 ), 10.000000, 20.000000, 30.000000, "
                         "( 1.000000, 0.000000, 0.000000 )\r\n"),
              std::string::npos);
    EXPECT_NE(first.find("\tlimit 1.000000, 2.000000, 3.000000\r\n"), std::string::npos);
    EXPECT_NE(first.find("\tinertiaScale (1.000000 2.000000 3.000000"), std::string::npos);
    EXPECT_NE(first.find("\tangles ( 10.000000, 20.000000, 30.000000 )"), std::string::npos);
    // A setting that is off is left out, not written as zero.
    EXPECT_EQ(first.find("\tfastEval"), std::string::npos);
    af->FreeData();
    ASSERT_TRUE(ParseInto(af, first));
    ASSERT_EQ(af->constraints.Num(), 5);
    ASSERT_TRUE(af->RebuildText());
    // Comparing the second writing with the first, and not with the source, leaves the writer free
    // in spacing and number format.
    EXPECT_EQ(Text(af), first);

    // A constraint of no kind stops the writer and leaves the text.
    af->constraints[0]->type = 9;
    // The failure comes before the old text is replaced, so a figure that cannot be written keeps
    // its last good text.
    EXPECT_FALSE(af->RebuildText());
    EXPECT_EQ(Text(af), first);
}

TEST_F(AFTest, WriterLeavesOutWhatIsUnset) {
    hxDeclAF* af = static_cast<hxDeclAF*>((dm.Init(), started = true, dm.CreateNewDecl(DECL_AF, "w", "af/w.af")));
    af->FreeData();
    ASSERT_TRUE(ParseInto(af, "{ settings { fastEval } body \"b\" { joint \"origin\" clipMask none "
                              "frictionDirection joint( \"x\" ) } universalJoint \"u\" { } }"));
    // A negative friction cannot come from the defaults, so it is set by hand to make the writer
    // skip the body's friction line.
    af->bodies[0]->linearFriction = -1.0f;
    ASSERT_TRUE(af->RebuildText());
    const std::string text = Text(af);
    EXPECT_NE(text.find("\tfastEval\r\n"), std::string::npos);
    EXPECT_NE(text.find("\tclipMask none\r\n"), std::string::npos);
    // The direction names a joint but no pose was resolved, and the writer leaves the entry out.
    EXPECT_EQ(text.find("frictionDirection"), std::string::npos);
    // The capital letter matters: it would match a written "pyramidLimit" or "coneLimit" line,
    // none of which belongs to a joint without a limit.
    EXPECT_EQ(text.find("Limit"), std::string::npos);
    EXPECT_EQ(text.find("\tfriction 0.010000, 0.010000, 0.800000\r\n"), std::string::npos);
    af->FreeData();
    ASSERT_TRUE(ParseInto(af, text));
    EXPECT_EQ(af->constraints[0]->limit, -1);
    // With the friction line left out, the reader falls back to the default, so the -1 does not
    // survive saving.
    EXPECT_FLOAT_EQ(af->bodies[0]->linearFriction, 0.01f);
    EXPECT_EQ(af->bodies[0]->clipMask, 0x20);
}

TEST_F(AFTest, EditInterfaceAddsRenamesAndDeletes) {
    hxDeclAF* af = Scratch();
    // These settings differ from the built-in defaults, so the checks below can tell that new
    // bodies and constraints take their values from the figure.
    ASSERT_TRUE(ParseInto(af, "{ settings { friction 0.1, 0.2, 0.3, 0.7 contents body } }"));
    // The return value is the index of the new entry. Without a body to join, the first end is
    // attached to the world.
    EXPECT_EQ(declAFEdit->NewConstraint(af, "c0"), 0);
    EXPECT_STREQ(af->constraints[0]->body1.Text(), "world");
    EXPECT_EQ(declAFEdit->NewBody(af, "b0"), 0);
    const hxDeclAFBody* b = af->bodies[0];
    EXPECT_STREQ(b->name.Text(), "b0");
    EXPECT_STREQ(b->jointName.Text(), "origin");
    // 0x100 is the "body" word from the settings.
    EXPECT_EQ(b->contents, 0x100);
    EXPECT_FLOAT_EQ(b->contactFriction, 0.3f);
    EXPECT_EQ(b->inertiaScale, hxMat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
    EXPECT_STREQ(b->containedJoints.Text(), "*origin");
    EXPECT_EQ(declAFEdit->NewConstraint(af, "c1"), 1);
    const hxDeclAFConstraint* c = af->constraints[1];
    EXPECT_EQ(c->type, 3);
    EXPECT_FLOAT_EQ(c->friction, 0.7f);
    // Once a body exists, a new constraint joins the first one to the world.
    EXPECT_STREQ(c->body1.Text(), "b0");
    EXPECT_STREQ(c->body2.Text(), "world");
    EXPECT_EQ(c->shaft[0].vec, hxVec3(0, 0, -1));
    EXPECT_EQ(c->limitAxis.vec, hxVec3(0, 0, -1));

    // The case differs on purpose: references to a body are found without regard to case, and here
    // both ends name the same one.
    af->constraints[0]->body1 = "B0";
    af->constraints[0]->body2 = "b0";
    declAFEdit->RenameBody(af, "b0", "torso");
    EXPECT_STREQ(af->bodies[0]->name.Text(), "torso");
    EXPECT_STREQ(af->constraints[0]->body1.Text(), "torso");
    EXPECT_STREQ(af->constraints[0]->body2.Text(), "b0");   // only body1 when both name it
    declAFEdit->RenameBody(af, "ghost", "spirit");           // no body, but references still follow
    declAFEdit->RenameConstraint(af, "C1", "hip");
    EXPECT_STREQ(af->constraints[1]->name.Text(), "hip");
    declAFEdit->NewConstraint(af, "free");
    // Its second end is the world from the start, so now neither end names the body and the
    // constraint has to survive the deletion below.
    af->constraints[2]->body1 = "world";
    // Deleting a body takes along the constraints that refer to it, here the first two, both of
    // which followed the rename to "torso".
    declAFEdit->DeleteBody(af, "TORSO");
    EXPECT_EQ(af->bodies.Num(), 0);
    ASSERT_EQ(af->constraints.Num(), 1);
    EXPECT_STREQ(af->constraints[0]->name.Text(), "free");
    declAFEdit->DeleteConstraint(af, "FREE");
    EXPECT_EQ(af->constraints.Num(), 0);
    // The edit calls leave the mark alone; setting it is up to the tool that makes the change.
    EXPECT_FALSE(af->modified);
}

TEST_F(AFTest, FiguresFromFilesAndTheirSize) {
    fs().Put("af/a.af", "articulatedFigure ragdoll { settings { model \"a_model_name_longer_than_twenty\" } body \"b\" "
                        "{ joint \"origin\" } }\n");
    dm.Init();
    dm.RegisterDeclFolder("af", ".af", DECL_AF, false, false);
    // Looking the figure up by name is enough to have it read from its file, as the state checked
    // below shows.
    const hxDeclAF* af = static_cast<const hxDeclAF*>(dm.FindType(DECL_AF, "ragdoll"));
    ASSERT_EQ(af->bodies.Num(), 1);
    EXPECT_EQ(af->GetState(), DECL_STATE_PARSED);
    // The size also counts what is held outside the object, such as the text of the model name,
    // which is why the file uses a long one.
    EXPECT_EQ(af->Size(), static_cast<int>(sizeof(hxDeclAF)) + af->model.Allocated() + 4 * 16);
    hxStr report;
    EXPECT_FALSE(const_cast<hxDeclAF*>(af)->TestText("{ nope }", 8, report));

    // Saved through the tools' interface into its source file, the modified mark cleared.
    hxDeclAF* edited = const_cast<hxDeclAF*>(af);
    // Set by hand, since NewBody does not do it and the later check needs a mark for Save to
    // clear.
    edited->modified = true;
    declAFEdit->NewBody(edited, "added");
    EXPECT_TRUE(declAFEdit->Save(edited));
    EXPECT_FALSE(edited->modified);
    const std::string saved = fs().Get("af/a.af");
    EXPECT_NE(saved.find("articulatedFigure ragdoll {"), std::string::npos);
    EXPECT_NE(saved.find("body \"added\" {"), std::string::npos);
}
