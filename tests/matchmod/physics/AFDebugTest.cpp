// The figure's debug drawing, checked by the shapes it records: nothing without its variables,
// the highlighted constraint's cone and its bodies' outlines in their colours, a highlighted body
// drawn once, texts, velocities, and the trees in the colour table's entries from 3 on.
#include "baselib/text/Str.h"
#include "framework/console/CVarSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Physics_AF.h"
#include "tests/matchmod/physics/ClipFixture.h"
#include "tests/support/AFFigures.h"
#include "tests/support/EngineRecorders.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

hxCVar* const DISPLAY[] = {&af_showConstraints, &af_showConstraintNames, &af_showConstrainedBodies, &af_showPrimaryOnly,
                           &af_showTrees,       &af_showLimits,          &af_showBodies,            &af_showBodyNames,
                           &af_showMass,        &af_showTotalMass,       &af_showInertia,           &af_showVelocity,
                           &af_showActive};

int Count(const std::vector<std::string>& calls, const std::string& prefix) {
    return int(std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; }));
}

}  // namespace

class AFDebugTest : public ClipFixture {
protected:
    void SetUp() override {
        ClipFixture::SetUp();
        gameLocal.renderWorld = &world;
        figure = std::make_unique<hxPhysics_AF>();
        cvarSystem->SetCVarString("cm_drawColor", "7 7 7 7");
    }
    void TearDown() override {
        for (hxCVar* v : DISPLAY) v->SetBool(false);
        af_highlightBody.SetString("");
        af_highlightConstraint.SetString("");
        figure.reset();
        gameLocal.renderWorld = nullptr;
        ClipFixture::TearDown();
    }
    hxAFBody* Add(const char* name, const hxVec3& origin) {
        hxAFBody* b = BoxBody(name, origin, 2.0f);
        figure->AddBody(b);
        return b;
    }
    // Draws with the outline recorder in place of the collision models.
    void Draw() {
        world.calls.clear();
        outlines.calls.clear();
        hxCollisionModelManager* real = collisionModelManager;
        collisionModelManager = &outlines;
        figure->DrawDebug();
        collisionModelManager = real;
    }
    std::string Colour() const { return cvarSystem->GetCVarString("cm_drawColor"); }

    hxRecordingRenderWorld world;
    hxRecordingOutlines outlines;
    std::unique_ptr<hxPhysics_AF> figure;
};

TEST_F(AFDebugTest, NothingIsDrawnWithoutItsVariables) {
    hxAFBody* a = Add("a", hxVec3(0, 0, 0));
    Add("b", hxVec3(10, 0, 0));
    auto* pin = new hxAFConstraint_BallAndSocketJoint("pin", a, nullptr);
    figure->AddConstraint(pin);
    figure->BuildTrees();
    Draw();
    EXPECT_TRUE(world.calls.empty());
    EXPECT_TRUE(outlines.calls.empty());
    EXPECT_EQ(Colour(), "7 7 7 7");
    // Highlight names that match nothing draw nothing either.
    af_highlightBody.SetString("nobody");
    af_highlightConstraint.SetString("nothing");
    af_showConstrainedBodies.SetBool(true);
    Draw();
    EXPECT_TRUE(world.calls.empty());
    EXPECT_TRUE(outlines.calls.empty());
    EXPECT_EQ(Colour(), "7 7 7 7");
}

TEST_F(AFDebugTest, AHighlightedConstraintDrawsItsConeAndItsBodiesInTheirColours) {
    hxAFBody* a = Add("a", hxVec3(0, 0, 0));
    hxAFBody* b = Add("b", hxVec3(10, 0, 0));
    auto* pin = new hxAFConstraint_BallAndSocketJoint("Pin", a, nullptr);
    figure->AddConstraint(pin);
    pin->SetAnchor(hxVec3(0, 0, 5));
    auto* joint = new hxAFConstraint_BallAndSocketJoint("joint", b, a);
    figure->AddConstraint(joint);
    joint->SetAnchor(hxVec3(5, 0, 0));
    af_showConstrainedBodies.SetBool(true);

    const struct {
        const char* name;
        std::vector<std::string> outlines;
        const char* apex;
    } cases[] = {
        // Without a body 2 only body 1, in cyan; the name is matched without case.
        {"pin", {"outline model | 0 0 0 | 0 1 1 1"}, "0 0 5"},
        {"JOINT", {"outline model | 10 0 0 | 0 1 1 1", "outline model | 0 0 0 | 0 0 1 1"}, "5 0 0"},
    };
    for (const auto& c : cases) {
        af_highlightConstraint.SetString(c.name);
        Draw();
        EXPECT_EQ(outlines.calls, c.outlines) << c.name;
        EXPECT_EQ(Colour(), "1 0 0 1") << c.name;
        // Without a local player the view axis is the identity: (row 2 - row 1) x 4.
        ASSERT_EQ(world.calls.size(), 1u) << c.name;
        EXPECT_EQ(world.calls[0], std::string("cone 1 1 0 1 | ") + c.apex + " | 0 -4 4 | 0 1 0") << c.name;
    }
}

TEST_F(AFDebugTest, AHighlightedBodyIsOutlinedOnceInYellowAmongTheBodies) {
    Add("a", hxVec3(0, 0, 0));
    Add("b", hxVec3(10, 0, 0));
    Add("c", hxVec3(20, 0, 0));
    af_showBodies.SetBool(true);
    af_highlightBody.SetString("B");
    Draw();
    const std::vector<std::string> expected = {"outline model | 10 0 0 | 1 1 0 1", "outline model | 0 0 0 | 1 0 0 1",
                                               "outline model | 20 0 0 | 1 0 0 1"};
    EXPECT_EQ(outlines.calls, expected);
    EXPECT_EQ(Colour(), "1 0 0 1");
}

TEST_F(AFDebugTest, TextsShowNamesMassesAndInertiaInCyan) {
    hxAFBody* a = Add("arm", hxVec3(1, 2, 3));
    a->inertiaTensor = hxMat3(hxVec3(1, 0, 0), hxVec3(0, 2.5f, 0), hxVec3(0, 0, 3));
    const struct {
        hxCVar* variable;
        std::string text;
        const char* scale;
        const char* origin;
    } cases[] = {
        {&af_showBodyNames, "arm", "0.0799999982", "1 2 3"},
        {&af_showMass, "\n" + std::string(FormatTemp("%1.2f", 1.0f / a->inverseMass)), "0.0799999982", "1 2 3"},
        // Total mass as the tree building last summed it (none yet), above body 0 along view row 2.
        {&af_showTotalMass, "\n0.00", "0.150000006", "1 2 11"},
        {&af_showInertia, "\n\n\n( 1.0 0.0 0.0 )\n( 0.0 2.5 0.0 )\n( 0.0 0.0 3.0 )", "0.0500000007", "1 2 3"},
    };
    for (const auto& c : cases) {
        c.variable->SetBool(true);
        Draw();
        c.variable->SetBool(false);
        ASSERT_EQ(world.calls.size(), 1u) << c.text;
        EXPECT_EQ(world.calls[0], "text " + c.text + " | " + c.origin + " | " + c.scale +
                                      " | 0 1 1 1 | 1 0 0 / 0 1 0 / 0 0 1 | 1 0 nodepth")
            << c.text;
    }
}

TEST_F(AFDebugTest, VelocitiesAreARedArrowOfAtMostTenUnitsAndABlueArc) {
    hxAFBody* a = Add("a", hxVec3(0, 0, 0));
    af_showVelocity.SetBool(true);
    // The figure's scales: 0.1 for the linear velocity, 4 for the angular one.
    const struct {
        hxVec6 velocity;
        const char* arrow;   // null: none
        int arcLines;
        int arcArrows;
    } cases[] = {
        {hxVec6(50, 0, 0, 0, 0, 0), "arrow 1 0 0 1 | 0 0 0 | 5 0 0 | 1 0", 0, 0},
        {hxVec6(0, 0, -500, 0, 0, 0), "arrow 1 0 0 1 | 0 0 0 | 0 0 -10 | 1 0", 0, 0},
        {hxVec6(0.5f, 0, 0, 0, 0, 0), nullptr, 0, 0},       // 0.05 long: too short to draw
        {hxVec6(0, 0, 0, 0, 0, 1.25f), nullptr, 2, 1},      // 5 degrees widen to 60: two lines and the head
        {hxVec6(0, 0, 0, 0, 0, 250), nullptr, 17, 1},       // 1000 degrees stop at one turn
        {hxVec6(0, 0, 0, 0, 0, 0.02f), nullptr, 0, 0},      // 0.08: no arc
        {hxVec6::ZERO, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        a->current->spatialVelocity = c.velocity;
        Draw();
        EXPECT_EQ(Count(world.calls, "arrow 1 0 0 1"), c.arrow != nullptr ? 1 : 0) << c.velocity[0];
        if (c.arrow != nullptr && !world.calls.empty()) {
            EXPECT_EQ(world.calls[0], c.arrow);
        }
        EXPECT_EQ(Count(world.calls, "line 0 0 1 1"), c.arcLines) << c.velocity[5];
        EXPECT_EQ(Count(world.calls, "arrow 0 0 1 1"), c.arcArrows) << c.velocity[5];
    }
}

TEST_F(AFDebugTest, TreesAreDrawnInTheirColoursAndOnlyWhileActiveForShowActive) {
    // Three chains of two, each pinned to the world: three trees.
    for (int t = 0; t < 3; t++) {
        hxAFBody* root = Add(FormatTemp("root%d", t), hxVec3(0, 20.0f * float(t), 0));
        hxAFBody* leaf = Add(FormatTemp("leaf%d", t), hxVec3(10, 20.0f * float(t), 0));
        auto* pin = new hxAFConstraint_BallAndSocketJoint(FormatTemp("pin%d", t), root, nullptr);
        figure->AddConstraint(pin);
        auto* joint = new hxAFConstraint_BallAndSocketJoint(FormatTemp("joint%d", t), leaf, root);
        figure->AddConstraint(joint);
    }
    figure->BuildTrees();
    ASSERT_EQ(figure->TreeCount(), 3);

    af_showTrees.SetBool(true);
    Draw();
    ASSERT_EQ(Count(world.calls, "arrow"), 3);
    for (int t = 0; t < 3; t++) {
        const hxVec4& colour = hxStr::ColorOfCode(t + 3);
        EXPECT_EQ(Count(world.calls, "arrow " + recorders::V4(colour) + " |"), 1) << t;
    }
    af_showTrees.SetBool(false);

    af_showActive.SetBool(true);
    Draw();
    EXPECT_EQ(Count(world.calls, "arrow"), 3);
    figure->SettleToRest();
    Draw();
    EXPECT_TRUE(world.calls.empty());
}

TEST_F(AFDebugTest, ConstraintsAndTheirNamesFollowThePrimaryOnlySwitch) {
    hxAFBody* a = Add("a", hxVec3(0, 0, 0));
    hxAFBody* b = Add("b", hxVec3(10, 0, 0));
    auto* joint = new hxAFConstraint_BallAndSocketJoint("joint", b, a);
    figure->AddConstraint(joint);
    joint->SetAnchor(hxVec3(5, 0, 0));
    // A second joint between the same bodies closes a loop: it is auxiliary.
    auto* loop = new hxAFConstraint_BallAndSocketJoint("loop", b, a);
    figure->AddConstraint(loop);
    loop->SetAnchor(hxVec3(5, 3, 0));
    figure->BuildTrees();
    ASSERT_EQ(figure->PrimaryConstraints().Num(), 1);
    ASSERT_EQ(figure->AuxiliaryConstraints().Num(), 1);

    af_showConstraintNames.SetBool(true);
    for (bool primaryOnly : {false, true}) {
        af_showPrimaryOnly.SetBool(primaryOnly);
        Draw();
        EXPECT_EQ(Count(world.calls, "text joint | 5 0 0"), 1) << primaryOnly;
        EXPECT_EQ(Count(world.calls, "text loop | 5 3 0"), primaryOnly ? 0 : 1) << primaryOnly;
    }
    af_showConstraintNames.SetBool(false);
    af_showConstraints.SetBool(true);
    af_showPrimaryOnly.SetBool(false);
    Draw();
    const size_t both = world.calls.size();
    af_showPrimaryOnly.SetBool(true);
    Draw();
    EXPECT_GT(world.calls.size(), 0u);
    EXPECT_LT(world.calls.size(), both);
}

TEST_F(AFDebugTest, ASilhouetteIsRedArrowsAlongTheEdgesSeenFromThePoint) {
    hxAFBody* box = Add("box", hxVec3(10, 0, 0));
    const struct {
        hxVec3 from;
        int edges;
    } cases[] = {{hxVec3(100, 0, 0), 4}, {hxVec3(100, 100, 100), 6}};
    for (const auto& c : cases) {
        world.calls.clear();
        figure->DrawSilhouette(c.from, box->clipModel);
        EXPECT_EQ(Count(world.calls, "arrow 1 0 0 1 |"), c.edges) << c.edges;
        EXPECT_EQ(world.calls.size(), size_t(c.edges)) << c.edges;
    }
    // Seen from straight ahead the silhouette is the near face's rim: every end lies on it.
    world.calls.clear();
    figure->DrawSilhouette(hxVec3(100, 0, 0), box->clipModel);
    for (const std::string& call : world.calls) {
        const size_t a = call.find(" | ");
        const size_t b = call.find(" | ", a + 3);
        const size_t e = call.find(" | ", b + 3);
        EXPECT_EQ(call.compare(a + 3, 3, "12 "), 0) << call;
        EXPECT_EQ(call.compare(b + 3, 3, "12 "), 0) << call;
        EXPECT_NE(call.substr(a + 3, b - a - 3), call.substr(b + 3, e - b - 3)) << call;
    }
}
