// Solving a figure's step: spatial inertias, the primary solve and the auxiliary LCP built from
// the trees' responses. The forces found must make every constraint hold (or, for pushing rows,
// hold with a force of the right sign), with and without symmetry, for world constraints,
// loops, contacts and friction bounded by the contact's force.
#include "baselib/math/Angles.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/physics/AFConstraint.h"
#include "matchmod/physics/Physics_AF.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/AFFigures.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float STEP = 1.0f / 60.0f;
constexpr float GRAVITY = 1066.0f;

// The accelerations the step's total forces give, from the bodies' own fields.
std::vector<double> Acceleration(const hxAFBody& b, float invStep) {
    std::vector<double> a(6, 0.0);
    for (int r = 0; r < 6; r++) {
        for (int k = 0; k < 6; k++) a[size_t(r)] += double(b.inverseWorldSpatialInertia[r][k]) * b.totalForce[k];
        a[size_t(r)] += double(invStep) * b.current->spatialVelocity[r];
    }
    return a;
}

// J1 a1 + J2 a2 + (c1 + c2) / t of a row: zero for a primary row that holds. An auxiliary row
// is regularised by its epsilon (e / t on the diagonal), so it holds with -e / t times its force
// left over: that part is added back here.
double RowResidual(const hxAFConstraint& c, int row, float invStep) {
    double r = double(invStep) * (c.c1[row] + (c.body2 != nullptr ? c.c2[row] : 0.0f));
    if (!c.flags.isPrimary) r += double(invStep) * c.e[row] * c.lm[row];
    const std::vector<double> a1 = Acceleration(*c.body1, invStep);
    for (int k = 0; k < 6; k++) r += c.J1[row][k] * a1[size_t(k)];
    if (c.body2 != nullptr) {
        const std::vector<double> a2 = Acceleration(*c.body2, invStep);
        for (int k = 0; k < 6; k++) r += c.J2[row][k] * a2[size_t(k)];
    }
    return r;
}

}  // namespace

class AFSolveTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        figure = std::make_unique<hxPhysics_AF>();
    }
    void TearDown() override {
        af_useSymmetry.SetBool(true);
        figure.reset();
        GameFixture::TearDown();
    }
    hxAFBody* Add(const char* name, const hxVec3& origin, float half = 2.0f) {
        hxAFBody* b = BoxBody(name, origin, half, 1.0f, hxAngles(origin.x * 3.0f, origin.y, 5.0f).ToMat3());
        figure->AddBody(b);
        return b;
    }
    hxAFConstraint_BallAndSocketJoint* Ball(const char* name, hxAFBody* b1, hxAFBody* b2, const hxVec3& anchor) {
        auto* c = new hxAFConstraint_BallAndSocketJoint(name, b1, b2);
        figure->AddConstraint(c);
        c->SetAnchor(anchor);
        return c;
    }
    void Gravity() {
        for (int i = 0; i < figure->BodyCount(); i++) {
            hxAFBody* b = figure->GetBody(i);
            b->current->externalForce = hxVec6(0, 0, -b->mass * GRAVITY, 0, 0, 0);
        }
    }
    // The evaluation the step would run, up to the auxiliary forces; extra constraints join
    // the auxiliary solve for this step.
    void Solve(const std::vector<hxAFConstraint*>& extra = {}) {
        figure->BuildTrees();
        figure->EvaluateBodies();
        for (int i = 0; i < figure->PrimaryConstraints().Num(); i++) {
            hxAFConstraint* c = figure->PrimaryConstraints()[i];
            c->EvaluateRows(1.0f / STEP);
            c->J = c->J2;
        }
        for (int i = 0; i < figure->AuxiliaryConstraints().Num(); i++) {
            figure->AuxiliaryConstraints()[i]->EvaluateRows(1.0f / STEP);
        }
        for (hxAFConstraint* c : extra) figure->AddAuxiliaryConstraintForStep(c);
        for (int i = 0; i < figure->BodyCount(); i++) {
            hxAFBody* b = figure->GetBody(i);
            if (b->primaryConstraint != nullptr) b->J = b->primaryConstraint->J1.Transpose();
        }
        figure->PrimaryFactor();
        figure->PrimaryForces(STEP);
        figure->AuxiliaryForces(STEP);
    }
    // Every equality row of the figure's constraints holds under the total forces.
    double WorstEquality() const {
        double worst = 0.0;
        for (int i = 0; i < figure->ConstraintCount(); i++) {
            const hxAFConstraint* c = figure->GetConstraint(i);
            for (int r = 0; r < c->NumRows(); r++) worst = std::max(worst, std::fabs(RowResidual(*c, r, 1.0f / STEP)));
        }
        return worst;
    }

    std::unique_ptr<hxPhysics_AF> figure;
};

TEST_F(AFSolveTest, EvaluateBodiesGivesTheWorldSpatialInertias) {
    hxAFBody* b = Add("b", hxVec3(10, 20, 0));
    b->auxForce[2] = 5.0f;
    figure->EvaluateBodies();
    EXPECT_TRUE(b->HasFlag(AF_BODY_SPATIAL_INERTIA_SPARSE));
    EXPECT_EQ(b->auxForce[2], 0.0f);
    EXPECT_EQ(b->I[0][0], b->mass);
    EXPECT_EQ(b->inverseWorldSpatialInertia[1][1], b->inverseMass);
    // The angular blocks are inverses of each other.
    for (int r = 3; r < 6; r++) {
        for (int c = 3; c < 6; c++) {
            double sum = 0.0;
            for (int k = 3; k < 6; k++) sum += double(b->I[r][k]) * b->inverseWorldSpatialInertia[k][c];
            EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-5) << r << c;
        }
    }

    // A centre of mass off the reference point couples the halves and is not sparse.
    b->centerOfMass = hxVec3(0, 0, 1);
    figure->EvaluateBodies();
    EXPECT_FALSE(b->HasFlag(AF_BODY_SPATIAL_INERTIA_SPARSE));
    EXPECT_NE(b->I[0][4], 0.0f);
    EXPECT_EQ(b->I[0][4], b->I[4][0]);
}

// The world blocks against r^T t r in double, for a diagonal tensor (the box's own, which takes
// the short products) and a full one, and every entry outside the two blocks zero.
TEST_F(AFSolveTest, EvaluateBodiesTurnsDiagonalAndFullTensorsIntoTheWorld) {
    hxAFBody* b = Add("b", hxVec3(7, -3, 0));
    const hxMat3 diagonal = b->inertiaTensor;
    const hxMat3 full(4.0f, 0.5f, -0.25f, 0.5f, 3.0f, 0.75f, -0.25f, 0.75f, 5.0f);
    for (const hxMat3& tensor : {diagonal, full}) {
        b->inertiaTensor = tensor;
        b->inverseInertiaTensor = tensor;
        ASSERT_TRUE(b->inverseInertiaTensor.Invert());
        figure->EvaluateBodies();
        const hxMat3& r = b->current->worldAxis;
        // Float sums of terms as large as the tensor's largest entry.
        const auto scale = [](const hxMat3& t) {
            float largest = 0.0f;
            for (int k = 0; k < 9; k++) largest = std::max(largest, std::fabs(t[k / 3][k % 3]));
            return 1e-5 * largest;
        };
        for (int k = 0; k < 3; k++) {
            for (int l = 0; l < 3; l++) {
                double world = 0.0, inverse = 0.0;
                for (int m = 0; m < 3; m++) {
                    for (int n = 0; n < 3; n++) {
                        world += double(r[m][k]) * tensor[m][n] * r[n][l];
                        inverse += double(r[m][k]) * b->inverseInertiaTensor[m][n] * r[n][l];
                    }
                }
                EXPECT_NEAR(b->I[3 + k][3 + l], world, scale(tensor)) << k << l;
                EXPECT_NEAR(b->inverseWorldSpatialInertia[3 + k][3 + l], inverse, scale(b->inverseInertiaTensor))
                    << k << l;
            }
        }
        for (int k = 0; k < 6; k++) {
            for (int l = 0; l < 6; l++) {
                if ((k < 3) != (l < 3) || (k < 3 && k != l)) {
                    EXPECT_EQ(b->I[k][l], 0.0f) << k << l;
                    EXPECT_EQ(b->inverseWorldSpatialInertia[k][l], 0.0f) << k << l;
                }
            }
        }
    }
}

TEST_F(AFSolveTest, WithoutAuxiliaryConstraintsTheTotalsAreThePrimaryForces) {
    hxAFBody* a = Add("a", hxVec3(0, 0, 0));
    hxAFBody* b = Add("b", hxVec3(0, 0, -6));
    Ball("ab", b, a, hxVec3(0, 0, -3));
    Gravity();
    Solve();
    EXPECT_EQ(figure->AuxiliaryConstraints().Num(), 0);
    for (int k = 0; k < 6; k++) EXPECT_EQ(a->auxForce[k], 0.0f);
    EXPECT_LT(WorstEquality(), 1e-2);
}

TEST_F(AFSolveTest, AChainPinnedToTheWorldWithALoopHoldsEveryConstraint) {
    for (bool symmetry : {true, false}) {
        SCOPED_TRACE(symmetry ? "symmetry" : "no symmetry");
        af_useSymmetry.SetBool(symmetry);
        figure = std::make_unique<hxPhysics_AF>();
        hxAFBody* a = Add("a", hxVec3(0, 0, 0));
        hxAFBody* b = Add("b", hxVec3(5, 0, -3));
        hxAFBody* c = Add("c", hxVec3(10, 1, -6));
        hxAFBody* d = Add("d", hxVec3(5, 3, -9));
        Ball("ba", b, a, hxVec3(2.5f, 0, -1.5f));
        Ball("cb", c, b, hxVec3(7.5f, 0.5f, -4.5f));
        Ball("dc", d, c, hxVec3(7.5f, 2, -7.5f));
        Ball("pin", a, nullptr, hxVec3(0, 0, 2));
        Ball("loop", d, b, hxVec3(5, 1.5f, -6));
        Gravity();
        b->current->spatialVelocity = hxVec6(3, 0, 1, 0.5f, 0, 0);
        Solve();
        ASSERT_EQ(figure->AuxiliaryConstraints().Num(), 2);
        EXPECT_LT(WorstEquality(), 0.05) << "against gravity of " << GRAVITY;
        // The pin carries the whole weight less what the chain's inertia takes.
        const hxAFConstraint* pin = figure->FindConstraintByName("pin");
        EXPECT_GT(pin->lm[2], 0.0f);
        EXPECT_EQ(pin->firstIndex, 0);
        EXPECT_EQ(figure->FindConstraintByName("loop")->firstIndex, 3);
        for (int i = 0; i < figure->BodyCount(); i++) EXPECT_EQ(figure->GetBody(i)->response, nullptr);
    }
}

TEST_F(AFSolveTest, AContactCarriesTheWeightAndFrictionIsBoundedByIt) {
    hxAFBody* box = Add("box", hxVec3(0, 0, 2));
    box->current->worldAxis = hxMat3::IDENTITY;
    box->contactFriction = 0.5f;
    hxContactInfo floor{};
    floor.point = hxVec3(0, 0, 0);
    floor.normal = hxVec3(0, 0, 1);
    floor.entityNumber = 4094;
    figure->AddContactForBody(floor, 0);

    const struct {
        float push;
        bool holds;
    } cases[] = {{0.0f, true}, {0.3f, true}, {2.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.push);
        Gravity();
        const float weight = box->mass * GRAVITY;
        box->current->externalForce[0] = c.push * weight;
        figure->SetupContactConstraints();
        ASSERT_EQ(figure->ContactConstraintCount(), 1);
        hxAFConstraint_Contact* contact = figure->GetContactConstraint(0);
        EXPECT_EQ(contact->body2, nullptr);
        contact->ApplyFriction(1.0f / STEP);
        ASSERT_NE(contact->frictionConstraint, nullptr);
        Solve({contact, contact->frictionConstraint});
        // The weight, less the little the regularisation gives way.
        EXPECT_NEAR(contact->lm[0], weight, weight * 1e-2f);
        EXPECT_NEAR(RowResidual(*contact, 0, 1.0f / STEP), 0.0, 1.0);
        const hxAFConstraint_ContactFriction& friction = *contact->frictionConstraint;
        if (c.holds) {
            EXPECT_NEAR(RowResidual(friction, 0, 1.0f / STEP), 0.0, 1.0);
            // Held at the contact point the box tips about it: with I = 8/3 m and the point 2
            // below the centre, the friction is -push / (1 + 4 m / I) = -0.4 push.
            EXPECT_NEAR(friction.lm[0], -0.4f * c.push * weight, weight * 1e-3f);
        } else {
            // Saturated at the friction times the normal force; the box slides.
            EXPECT_NEAR(std::fabs(friction.lm[0]), 0.5f * contact->lm[0], weight * 1e-3f);
            EXPECT_GT(std::fabs(RowResidual(friction, 0, 1.0f / STEP)), 10.0);
        }
    }
    // The pool grew by its granularity and is reused.
    hxAFConstraint_Contact* first = figure->GetContactConstraint(0);
    figure->SetupContactConstraints();
    EXPECT_EQ(figure->GetContactConstraint(0), first);
}

TEST_F(AFSolveTest, ABoxIndexMayNotNameAPrimaryConstraint) {
    hxAFBody* a = Add("a", hxVec3(0, 0, 0));
    hxAFBody* b = Add("b", hxVec3(0, 0, -6));
    hxAFConstraint* primary = Ball("ab", b, a, hxVec3(0, 0, -3));
    Ball("pin", a, nullptr, hxVec3(0, 0, 2));
    hxAFConstraint_ContactFriction friction;
    friction.body1 = b;
    friction.ResizeRows(1);
    friction.J1[0][0] = 1.0f;
    friction.boxConstraint = primary;
    friction.boxIndex[0] = 0;
    EXPECT_THROW(Solve({&friction}), hxException);
    EXPECT_NE(TestCommon().errors.back().find("cannot reference primary constraints for the box index"),
              std::string::npos);
}
