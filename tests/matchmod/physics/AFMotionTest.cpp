// Figures in motion, stepped through the step's pieces in its order (no world to collide with):
// a body hung from the world swings with the small-angle pendulum period, and a hanging chain
// comes to hang straight.
#include "baselib/math/Math.h"
#include "matchmod/physics/AFConstraint.h"
#include "matchmod/physics/Physics_AF.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/AFFigures.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float GRAVITY = 1066.0f;

}  // namespace

class AFMotionTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        figure = std::make_unique<hxPhysics_AF>();
    }
    void TearDown() override {
        figure.reset();
        GameFixture::TearDown();
    }
    // One step as the figure's own runs it, less contacts and collisions.
    void Step(float t) {
        if (figure->changed) {
            figure->BuildTrees();
            figure->changed = false;
        }
        figure->EvaluateBodies();
        figure->EvaluateConstraints(1.0f / t);
        figure->ApplyFrictionAndJoinFrame(1.0f / t);
        figure->PrimaryFactor();
        figure->PrimaryForces(t);
        figure->AuxiliaryForces(t);
        figure->Evolve(t);
        for (int i = 0; i < figure->BodyCount(); i++) {
            figure->GetBody(i)->current->externalForce = hxVec6::ZERO;
            figure->GetBody(i)->next->externalForce = hxVec6::ZERO;
        }
        figure->RemoveFrameConstraints();
        figure->SwapStates();
        Gravity();
    }
    void Gravity() {
        for (int i = 0; i < figure->BodyCount(); i++) {
            hxAFBody* b = figure->GetBody(i);
            b->current->externalForce = hxVec6(0, 0, -b->mass * GRAVITY, 0, 0, 0);
        }
    }

    std::unique_ptr<hxPhysics_AF> figure;
};

TEST_F(AFMotionTest, ABodyHungFromTheWorldSwingsWithThePendulumPeriod) {
    const float d = 10.0f;
    const float lean = 5.0f * hxMath::DEG_TO_RAD;
    hxAFBody* bob = BoxBody("bob", hxVec3(d * std::sin(lean), 0, -d * std::cos(lean)), 2.0f);
    bob->linearFriction = 0.0f;
    bob->angularFriction = 0.0f;
    bob->contactFriction = 0.0f;
    figure->AddBody(bob);
    auto* pivot = new hxAFConstraint_BallAndSocketJoint("pivot", bob, nullptr);
    figure->AddConstraint(pivot);
    pivot->SetAnchor(hxVec3(0, 0, 0));
    Gravity();

    // About the pivot: I = Icm + m d^2; T = 2 pi sqrt(I / (m g d)).
    const float inertia = bob->inertiaTensor[1][1] + bob->mass * d * d;
    const double period = 2.0 * M_PI * std::sqrt(inertia / (bob->mass * GRAVITY * d));
    const float t = 0.004f;
    std::vector<double> crossings;
    float previous = bob->current->worldOrigin.x;
    double worstAnchor = 0.0;
    for (int step = 1; crossings.size() < 11 && step < 20000; step++) {
        Step(t);
        const float x = bob->current->worldOrigin.x;
        // Upward crossings of the vertical, interpolated within the step.
        if (previous < 0.0f && x >= 0.0f) crossings.push_back((step - 1 + previous / (previous - x)) * t);
        previous = x;
        hxVec3 anchor;
        pivot->GetCenter(anchor);
        worstAnchor = std::max(worstAnchor, double(anchor.Length()));
    }
    ASSERT_EQ(crossings.size(), 11u);
    const double measured = (crossings.back() - crossings.front()) / 10.0;
    EXPECT_NEAR(measured / period, 1.0, 0.01) << "measured " << measured << " s, expected " << period << " s";
    EXPECT_LT(worstAnchor, 0.1);
}

TEST_F(AFMotionTest, AHangingChainComesToHangStraight) {
    constexpr int LINKS = 10;
    std::vector<hxAFBody*> links;
    // Laid out sideways at 45 degrees from the pivot; each link 6 long.
    const float c = std::sqrt(0.5f);
    for (int i = 0; i < LINKS; i++) {
        const float along = 3.0f + 6.0f * float(i);
        hxAFBody* link = BoxBody(FormatTemp("link%d", i), hxVec3(along * c, 0, -along * c), 1.5f);
        figure->AddBody(link);
        links.push_back(link);
    }
    auto* pin = new hxAFConstraint_BallAndSocketJoint("pin", links[0], nullptr);
    figure->AddConstraint(pin);
    pin->SetAnchor(hxVec3(0, 0, 0));
    for (int i = 1; i < LINKS; i++) {
        auto* joint = new hxAFConstraint_BallAndSocketJoint(FormatTemp("j%d", i), links[size_t(i)],
                                                            links[size_t(i - 1)]);
        figure->AddConstraint(joint);
        const float along = 6.0f * float(i);
        joint->SetAnchor(hxVec3(along * c, 0, -along * c));
        joint->friction = 0.05f;
    }
    for (hxAFBody* link : links) {
        link->linearFriction = 0.02f;
        link->angularFriction = 0.02f;
    }
    Gravity();
    for (int step = 0; step < 2000; step++) Step(0.008f);
    // Each link within 1 degree of vertical below the one above it.
    hxVec3 above(0, 0, 0);
    for (int i = 0; i < LINKS; i++) {
        const hxVec3 to = links[size_t(i)]->current->worldOrigin - above;
        const double degrees = std::atan2(std::sqrt(to.x * to.x + to.y * to.y), -to.z) * 180.0 / M_PI;
        EXPECT_LT(degrees, 1.0) << "link " << i;
        above = links[size_t(i)]->current->worldOrigin;
    }
}
