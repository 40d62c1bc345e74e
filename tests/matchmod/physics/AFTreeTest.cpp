// Constraint trees of articulated figures: which constraints become primary, the trees and their
// body order, the forced total mass, and the linear-time primary solve checked against a dense
// solve of the same equations and against the constraints it must satisfy.
#include "baselib/math/Angles.h"
#include "baselib/math/Math.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/AFTree.h"
#include "matchmod/physics/Physics_AF.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/AFFigures.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A ball-and-socket joint's rows at a world anchor: v1 + w1 x r1 - v2 - w2 x r2.
void BallRows(hxAFConstraint* c, const hxVec3& anchor) {
    // Lever arms run from each body's origin to the anchor. A null body2 stands for the world: r2
    // is then zero, while J2 still gets its -1 diagonal, so J2 has a meaning only where body2 is
    // set.
    const hxVec3 r1 = anchor - c->body1->current->worldOrigin;
    const hxVec3 r2 = c->body2 != nullptr ? anchor - c->body2->current->worldOrigin : hxVec3(0, 0, 0);
    c->J1.Zero(3, 6);
    c->J2.Zero(3, 6);
    // skew * w equals r x w, and w x r is its negative, so J1 takes -skew1 and J2, negated once
    // more as the second body, takes +skew2. With r1 = (5, 0, 0), J1's row 1 has the angular part
    // (0, 0, 5): a spin of 1 about z moves the anchor by +5 in y.
    const float skew1[3][3] = {{0, -r1.z, r1.y}, {r1.z, 0, -r1.x}, {-r1.y, r1.x, 0}};
    const float skew2[3][3] = {{0, -r2.z, r2.y}, {r2.z, 0, -r2.x}, {-r2.y, r2.x, 0}};
    for (int i = 0; i < 3; i++) {
        c->J1[i][i] = 1.0f;
        c->J2[i][i] = -1.0f;
        for (int k = 0; k < 3; k++) {
            c->J1[i][3 + k] = -skew1[i][k];
            c->J2[i][3 + k] = skew2[i][k];
        }
    }
}

// What the step sets before the tree solve: spatial inertias (sparse); the bodies' and the
// constraints' J are set as the rows give them, though the factoring makes its own from J1 and J2.
void PrepareSolve(hxPhysics_AF& figure) {
    for (int i = 0; i < figure.BodyCount(); i++) {
        hxAFBody* b = figure.GetBody(i);
        const hxMat3& axis = b->current->worldAxis;
        // Both tensors are turned by the same rotation, so their product stays the identity in
        // world space: the axis and its transpose cancel between them.
        const hxMat3 inertia = axis.Transpose() * b->inertiaTensor * axis;
        const hxMat3 inverse = axis.Transpose() * b->inverseInertiaTensor * axis;
        b->I.Zero(6, 6);
        b->inverseWorldSpatialInertia.Zero(6, 6);
        // The linear block is the mass on the diagonal and the angular block is the turned tensor.
        // The two 3x3 blocks that couple them stay zero from the calls above.
        for (int k = 0; k < 3; k++) {
            b->I[k][k] = b->mass;
            b->inverseWorldSpatialInertia[k][k] = b->inverseMass;
            for (int l = 0; l < 3; l++) {
                b->I[3 + k][3 + l] = inertia[k][l];
                b->inverseWorldSpatialInertia[3 + k][3 + l] = inverse[k][l];
            }
        }
        // The flag tells the factoring that the coupling blocks are zero, which holds for the
        // matrices just written. A test that wants the full path clears the flag after this call,
        // since this line would set it again.
        b->SetFlag(AF_BODY_SPATIAL_INERTIA_SPARSE, true);
        // A root has no primary constraint and so no rows of its own towards a parent; its J is
        // left as it was.
        if (b->primaryConstraint != nullptr) b->J = b->primaryConstraint->J1.Transpose();
    }
    const hxList<hxAFConstraint*>& primaries = figure.PrimaryConstraints();
    for (int i = 0; i < primaries.Num(); i++) primaries[i]->J = primaries[i]->J2;
}

// inverse spatial inertia x v, from the body's fields.
std::vector<double> Accelerate(const hxAFBody& b, const float* v) {
    // Sums in double, so that the checks' own rounding stays well below that of the float solve
    // they judge. v must point at six floats: three linear, then three angular.
    std::vector<double> out(6, 0.0);
    for (int r = 0; r < 6; r++) {
        for (int k = 0; k < 6; k++) out[size_t(r)] += double(b.inverseWorldSpatialInertia[r][k]) * double(v[k]);
    }
    return out;
}

// Solves A x = b in place by Gaussian elimination with partial pivoting, in double.
std::vector<double> DenseSolve(std::vector<std::vector<double>> A, std::vector<double> b) {
    // Both arguments are copies, so the caller's system is unchanged. A must be square, of b's
    // size and not singular, as the pivots are divided by without a test.
    const size_t n = b.size();
    for (size_t col = 0; col < n; col++) {
        // Taking the largest entry left in the column keeps the factors f at 1 or below in size,
        // which limits how far rounding errors grow. The right side is swapped along with its row.
        size_t pivot = col;
        for (size_t r = col + 1; r < n; r++) {
            if (std::fabs(A[r][col]) > std::fabs(A[pivot][col])) pivot = r;
        }
        std::swap(A[col], A[pivot]);
        std::swap(b[col], b[pivot]);
        for (size_t r = col + 1; r < n; r++) {
            const double f = A[r][col] / A[col][col];
            for (size_t k = col; k < n; k++) A[r][k] -= f * A[col][k];
            b[r] -= f * b[col];
        }
    }
    std::vector<double> x(n);
    // Back substitution from the last unknown. The unsigned index is compared before it is
    // decremented, so for n = 3 the body sees 2, 1, 0 and ends there.
    for (size_t i = n; i-- > 0;) {
        double sum = b[i];
        for (size_t k = i + 1; k < n; k++) sum -= A[i][k] * x[k];
        x[i] = sum / A[i][i];
    }
    return x;
}

}  // namespace

// Each test builds a figure with Add and Join and calls BuildTrees, which sorts the constraints
// into primary and auxiliary ones. Tests of the solve then write the rows with BallRows, the
// inertias with PrepareSolve, and call Factor before asking a tree for forces or responses. That
// order matters, as each stage reads what the one before it left.
class AFTreeTest : public GameFixture {
protected:
    // The two cvars outlive a test, so the ones a test switches off are put back here for the
    // next. After the reset the figure reference refers to a destroyed object and must not be
    // used.
    void TearDown() override {
        // Its bodies' clip models go before the trace-model cache does.
        owned.reset();
        af_useLinearTime.SetBool(true);
        af_useSymmetry.SetBool(true);
        GameFixture::TearDown();
    }
    // The orientation is derived from the origin, so bodies at different places are also turned
    // differently: (10, 0, 0) gives the angles 10, 0, 7. The figure keeps the pointer; the tests
    // don't delete bodies they add.
    hxAFBody* Add(const char* name, const hxVec3& origin = hxVec3(0, 0, 0), float half = 4.0f, float density = 1.0f) {
        hxAFBody* body = BoxBody(name, origin, half, density, hxAngles(origin.x, origin.y * 2.0f, 7.0f).ToMat3());
        figure.AddBody(body);
        return body;
    }
    // The order of the bodies decides the tree: in a primary constraint b1 is the child and b2 its
    // parent. Join("ba", b, a) makes a the parent of b.
    hxAFConstraint* Join(const char* name, hxAFBody* b1, hxAFBody* b2) {
        auto* c = new hxAFConstraint_BallAndSocketJoint(name, b1, b2);
        figure.AddConstraint(c);
        return c;
    }
    static std::vector<std::string> Order(const hxAFTree* tree) {
        std::vector<std::string> names;
        for (int i = 0; i < tree->sortedBodies.Num(); i++) names.emplace_back(tree->sortedBodies[i]->name.Text());
        return names;
    }

    // The figure lives on the heap so that TearDown can destroy it ahead of the base fixture's
    // cleanup. It must be declared before the reference, since members are initialized in the
    // order of their declaration.
    std::unique_ptr<hxPhysics_AF> owned = std::make_unique<hxPhysics_AF>();
    hxPhysics_AF& figure = *owned;
};

// The joints name the later body first, so a, which is body1 of none, ends up as the root.
TEST_F(AFTreeTest, AChainIsOneTreeOfPrimaryConstraints) {
    hxAFBody* a = Add("a");
    hxAFBody* b = Add("b");
    hxAFBody* c = Add("c");
    hxAFConstraint* ba = Join("ba", b, a);
    hxAFConstraint* cb = Join("cb", c, b);
    figure.BuildTrees();
    ASSERT_EQ(figure.TreeCount(), 1);
    EXPECT_EQ(Order(figure.GetTree(0)), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(figure.PrimaryConstraints().Num(), 2);
    EXPECT_EQ(figure.AuxiliaryConstraints().Num(), 0);
    EXPECT_TRUE(ba->flags.isPrimary);
    EXPECT_TRUE(cb->flags.isPrimary);
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(c->parent, b);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(b->primaryConstraint, ba);
    EXPECT_EQ(a->children.Num(), 1);
    // b is body2 of "cb" as well as body1 of "ba"; a constraint is listed with both bodies it
    // joins.
    EXPECT_EQ(b->constraints.Num(), 2);
    for (hxAFBody* body : {a, b, c}) EXPECT_EQ(body->tree, figure.GetTree(0));
    EXPECT_TRUE(TestCommon().warnings.empty());
}

// A constraint is primary here when its first body has no primary yet, its second body exists and
// belongs to another tree, and its type allows it. The four expected auxiliaries break one of
// these conditions apiece; the spring meets the ones about bodies and fails by its type.
TEST_F(AFTreeTest, LoopsWorldConstraintsSecondPrimariesAndSpringsAreAuxiliary) {
    hxAFBody* a = Add("a");
    hxAFBody* b = Add("b");
    hxAFBody* c = Add("c");
    hxAFBody* d = Add("d");
    Join("ba", b, a);
    Join("cb", c, b);
    hxAFConstraint* loop = Join("ac", a, c);        // a and c share a root
    hxAFConstraint* second = Join("bd", b, d);      // b has its primary; d is another tree
    hxAFConstraint* world = Join("dworld", d, nullptr);
    auto* spring = new hxAFConstraint_Spring("spring", d, a);
    figure.AddConstraint(spring);
    figure.BuildTrees();
    EXPECT_EQ(figure.PrimaryConstraints().Num(), 2);
    // Six constraints were added, so two primaries and four auxiliaries account for all of them.
    ASSERT_EQ(figure.AuxiliaryConstraints().Num(), 4);
    for (const hxAFConstraint* aux : {loop, second, world, static_cast<hxAFConstraint*>(spring)}) {
        EXPECT_FALSE(aux->flags.isPrimary) << aux->name.Text();
        EXPECT_GE(figure.AuxiliaryConstraints().FindIndex(const_cast<hxAFConstraint*>(aux)), 0);
    }
    // a, b and c form one tree. d has no primary constraint, so it stays the root of a tree of its
    // own.
    EXPECT_EQ(figure.TreeCount(), 2);
    EXPECT_EQ(d->parent, nullptr);
    // "bd", "dworld" and the spring: auxiliary constraints are listed with their bodies too,
    // whether the other side is a body or the world.
    EXPECT_EQ(d->constraints.Num(), 3);
}

TEST_F(AFTreeTest, WithoutLinearTimeEveryBodyIsATreeAndEveryConstraintAuxiliary) {
    hxAFBody* a = Add("a");
    hxAFBody* b = Add("b");
    Join("ba", b, a);
    figure.BuildTrees();
    ASSERT_EQ(figure.PrimaryConstraints().Num(), 1);
    // The same figure is built a second time, so this also checks that a build undoes the last
    // one: the primary flag, the parent link and the tree that joined both bodies must go.
    af_useLinearTime.SetBool(false);
    figure.BuildTrees();
    EXPECT_EQ(figure.TreeCount(), 2);
    EXPECT_EQ(figure.PrimaryConstraints().Num(), 0);
    EXPECT_EQ(figure.AuxiliaryConstraints().Num(), 1);
    EXPECT_FALSE(figure.AuxiliaryConstraints()[0]->flags.isPrimary);
    EXPECT_EQ(b->parent, nullptr);
    // Still one after two builds: the list is made anew and not appended to.
    EXPECT_EQ(a->constraints.Num(), 1);
    // No warning for trees this mode makes itself.
    EXPECT_TRUE(TestCommon().warnings.empty());
}

TEST_F(AFTreeTest, TwoSeparateGroupsWarnWithTheEntity) {
    hxEntity* owner = Spawn<hxEntity>({{"name", "ragdoll"}});
    ASSERT_NE(owner, nullptr);
    figure.SetOwnerEntity(owner);
    hxAFBody* a = Add("a");
    hxAFBody* b = Add("b");
    hxAFBody* c = Add("c");
    hxAFBody* d = Add("d");
    Join("ba", b, a);
    Join("dc", d, c);
    // Clears what spawning and setup may have printed, so the count of one below belongs to
    // BuildTrees alone.
    TestCommon().Clear();
    figure.BuildTrees();
    EXPECT_EQ(figure.TreeCount(), 2);
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    // The search is for the exact text, including the owner's name and type, so a change to the
    // message needs the same change here.
    EXPECT_NE(TestCommon().warnings[0].find(
                  "Articulated figure has multiple seperate tree structures for entity 'ragdoll' type 'hxEntity'."),
              std::string::npos)
        << TestCommon().warnings[0];
}

// The expected order puts each parent ahead of its children, which lets a walk over the sorted
// list meet a parent first and a reverse walk meet the children first. Hand comes after Leg: the
// root's children are placed together before Arm's own child.
TEST_F(AFTreeTest, BodiesSortRootThenChildrenThenEachChildsSubtree) {
    // Added in an order that differs from the tree's.
    hxAFBody* hand = Add("Hand");
    hxAFBody* leg = Add("Leg");
    hxAFBody* root = Add("root");
    hxAFBody* arm = Add("Arm");
    Join("arm", arm, root);
    Join("leg", leg, root);
    Join("hand", hand, arm);
    figure.BuildTrees();
    ASSERT_EQ(figure.TreeCount(), 1);
    // Arm precedes Leg although Leg was added to the figure first, so siblings don't follow the
    // order of the bodies.
    EXPECT_EQ(Order(figure.GetTree(0)), (std::vector<std::string>{"root", "Arm", "Leg", "Hand"}));
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(hand->tree, figure.GetTree(0));
}

TEST_F(AFTreeTest, AForcedTotalMassScalesEveryBody) {
    // Boxes of 8 and 24 cubic units' worth at densities that make 10 and 30.
    hxAFBody* light = Add("light", hxVec3(0, 0, 0), 1.0f, 10.0f / 8.0f);
    // A half size of 1 gives a box of 2 x 2 x 2 = 8 cubic units, so a density of 30 / 8 makes a
    // mass of 30.
    hxAFBody* heavy = Add("heavy", hxVec3(0, 0, 0), 1.0f, 30.0f / 8.0f);
    ASSERT_FLOAT_EQ(light->mass, 10.0f);
    ASSERT_FLOAT_EQ(heavy->mass, 30.0f);
    // Copied because the build scales the bodies' tensors in place.
    const hxMat3 lightInertia = light->inertiaTensor;
    const hxMat3 heavyInertia = heavy->inertiaTensor;
    // The bodies sum to 10 + 30 = 40, so a total of 100 scales each by 2.5: 10 becomes 25 and 30
    // becomes 75. The proportions between the bodies are kept.
    figure.AssignMass(100.0f, -1);
    figure.BuildTrees();
    EXPECT_FLOAT_EQ(light->mass, 25.0f);
    EXPECT_FLOAT_EQ(heavy->mass, 75.0f);
    EXPECT_FLOAT_EQ(light->inverseMass, 1.0f / 25.0f);
    EXPECT_FLOAT_EQ(figure.TotalMass(), 100.0f);
    for (int k = 0; k < 3; k++) {
        EXPECT_FLOAT_EQ(light->inertiaTensor[k][k], lightInertia[k][k] * 2.5f);
        EXPECT_FLOAT_EQ(heavy->inertiaTensor[k][k], heavyInertia[k][k] * 2.5f);
        // The inverse has to shrink by the same 2.5 that the tensor grew by; scaling one alone
        // would leave a product of 2.5 or 0.4 here.
        EXPECT_NEAR(light->inverseInertiaTensor[k][k] * light->inertiaTensor[k][k], 1.0f, 1e-6f);
    }
    // Without a forced mass the total is the sum.
    hxPhysics_AF plain;
    plain.AddBody(BoxBody("one", hxVec3(0, 0, 0), 1.0f, 1.0f));
    plain.BuildTrees();
    EXPECT_FLOAT_EQ(plain.TotalMass(), 8.0f);
}

// The tree's forces make every primary constraint hold, and they are the multipliers a dense
// solve of J M^-1 J' lambda = -s finds.
TEST_F(AFTreeTest, ThePrimarySolveOfAChainMatchesADenseSolve) {
    // The chain's 40 links are joined by 39 constraints and the branch adds one, so the primaries
    // number 40 as well, for 41 bodies.
    constexpr int BODIES = 40;
    std::vector<hxAFBody*> chain;
    for (int i = 0; i < BODIES; i++) {
        // Sizes, densities and the y offset repeat with periods of 4, 5 and 3, so neighbouring
        // links differ in mass, inertia and lever arm.
        chain.push_back(Add(FormatTemp("link%d", i), hxVec3(10.0f * float(i), float(i % 3), 0), 2.0f + float(i % 4),
                            1.0f + 0.1f * float(i % 5)));
    }
    // A branch at the middle too, so a body has two children.
    hxAFBody* branch = Add("branch", hxVec3(200, 12, 0), 3.0f);
    // Each link is the child of the one before, which makes link0 the root. Link 20 gets link 21
    // and the branch as children.
    for (int i = 1; i < BODIES; i++) Join(FormatTemp("j%d", i), chain[size_t(i)], chain[size_t(i - 1)]);
    Join("jb", branch, chain[20]);
    figure.BuildTrees();
    ASSERT_EQ(figure.TreeCount(), 1);
    const hxList<hxAFConstraint*>& primaries = figure.PrimaryConstraints();
    ASSERT_EQ(primaries.Num(), BODIES);

    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    hxRandom random(17);
    for (int i = 0; i < primaries.Num(); i++) {
        hxAFConstraint* c = primaries[i];
        // The anchor is halfway between the two origins, so both bodies have a lever arm and the
        // angular columns take part. The random c1 gives the rows a right side that isn't zero.
        BallRows(c, (c->body1->current->worldOrigin + c->body2->current->worldOrigin) * 0.5f);
        for (int r = 0; r < 3; r++) c->c1[r] = random.RandomFloatSigned();
    }
    for (int i = 0; i < figure.BodyCount(); i++) {
        hxAFBody* b = figure.GetBody(i);
        for (int k = 0; k < 6; k++) {
            b->current->spatialVelocity[k] = random.RandomFloatSigned() * 5.0f;
            b->current->externalForce[k] = random.RandomFloatSigned() * 100.0f;
            // auxForce is filled by hand with a downward pull of 1066 per unit of mass, in place
            // of what an auxiliary solve would leave. CalculateForces has to add it to the
            // external force before it finds the primary one.
            b->auxForce[k] = k == 2 ? -b->mass * 1066.0f : 0.0f;
        }
    }
    PrepareSolve(figure);
    const float t = 0.016f;
    hxAFTree* tree = figure.GetTree(0);
    // CalculateForces reads the blocks that Factor leaves, so the factoring must come first.
    tree->Factor();
    tree->CalculateForces(t);

    // Every primary constraint holds with the total forces.
    std::vector<std::vector<double>> accel(size_t(figure.BodyCount()));
    for (int i = 0; i < figure.BodyCount(); i++) {
        const hxAFBody* b = figure.GetBody(i);
        // The sum is the inverse inertia times the total force, plus v / t. Multiplied by t it is
        // the velocity after the step, so a row applied to it tests the constraint on the new
        // velocities.
        accel[size_t(i)] = Accelerate(*b, b->totalForce.ToFloatPtr());
        for (int k = 0; k < 6; k++) accel[size_t(i)][size_t(k)] += b->current->spatialVelocity[k] / t;
    }
    double worst = 0.0;
    for (int i = 0; i < primaries.Num(); i++) {
        const hxAFConstraint* c = primaries[i];
        const size_t b1 = size_t(figure.GetBodyId(c->body1));
        const size_t b2 = size_t(figure.GetBodyId(c->body2));
        for (int r = 0; r < 3; r++) {
            // e is what is left of row r: (c1 + c2) / t plus both bodies' parts, and it should
            // cancel to zero. scale collects the sizes of the terms, since large terms that cancel
            // leave a float error in proportion to them; the + 1.0 keeps a row of tiny terms from
            // dividing by almost nothing.
            double e = (c->c1[r] + c->c2[r]) / t;
            double scale = std::fabs(e);
            for (int k = 0; k < 6; k++) {
                e += c->J1[r][k] * accel[b1][size_t(k)] + c->J2[r][k] * accel[b2][size_t(k)];
                scale += std::fabs(c->J1[r][k] * accel[b1][size_t(k)]);
            }
            worst = std::max(worst, std::fabs(e) / (scale + 1.0));
        }
    }
    EXPECT_LT(worst, 1e-3);

    // The dense system of the same rows.
    const size_t n = size_t(primaries.Num()) * 3;
    std::vector<std::vector<double>> A(n, std::vector<double>(n, 0.0));
    std::vector<double> rhs(n, 0.0);
    // Row q of a constraint on one body: its row times that body's inverse spatial inertia.
    const auto rowTimesInverse = [](const hxAFConstraint* c, const hxAFBody* b, int r) {
        // The inverse inertia is symmetric, so multiplying it by the row as a column gives the
        // same six numbers as the row times the matrix.
        return Accelerate(*b, (b == c->body1 ? c->J1 : c->J2)[r]);
    };
    for (size_t i = 0; i < n; i++) {
        const hxAFConstraint* ci = primaries[int(i / 3)];
        const int ri = int(i % 3);
        for (const hxAFBody* b : {ci->body1, ci->body2}) {
            const std::vector<double> w = rowTimesInverse(ci, b, ri);
            for (size_t j = 0; j < n; j++) {
                const hxAFConstraint* cj = primaries[int(j / 3)];
                const int rj = int(j % 3);
                // Two constraints are coupled only through a body they share; other pairs keep
                // their zero. A constraint paired with itself passes here for both of its bodies,
                // so its diagonal block sums two parts.
                const hxMatX* rows = cj->body1 == b ? &cj->J1 : cj->body2 == b ? &cj->J2 : nullptr;
                if (rows == nullptr) continue;
                for (int k = 0; k < 6; k++) A[i][j] += w[size_t(k)] * (*rows)[rj][k];
            }
        }
        // s: the rows applied to the accelerations before the primary forces.
        double s = (ci->c1[ri] + ci->c2[ri]) / t;
        for (const hxAFBody* b : {ci->body1, ci->body2}) {
            std::vector<float> f(6);
            for (int k = 0; k < 6; k++) f[size_t(k)] = b->current->externalForce[k] + b->auxForce[k];
            std::vector<double> a = Accelerate(*b, f.data());
            const hxMatX& rows = b == ci->body1 ? ci->J1 : ci->J2;
            for (int k = 0; k < 6; k++) s += rows[ri][k] * (a[size_t(k)] + b->current->spatialVelocity[k] / t);
        }
        rhs[i] = -s;
    }
    const std::vector<double> lambda = DenseSolve(A, rhs);
    double norm = 0.0, diff = 0.0;
    // The difference is measured against the largest multiplier and not each one's own, because a
    // multiplier close to zero would turn an ordinary rounding error into a large ratio.
    for (size_t i = 0; i < n; i++) {
        const double lm = primaries[int(i / 3)]->lm[int(i % 3)];
        norm = std::max(norm, std::fabs(lambda[i]));
        diff = std::max(diff, std::fabs(lm - lambda[i]));
    }
    EXPECT_LT(diff / norm, 1e-4) << "largest multiplier " << norm;
}

// A parent's reduced block without an inverse (here one gone to not-a-number) is named by the
// factoring and kept as it was reduced; a sound one becomes its inverse.
TEST_F(AFTreeTest, AParentBlockWithoutAnInverseWarnsAndIsKeptAsReduced) {
    for (const bool sound : {true, false}) {
        // A figure of its own each time, gone before the fixture's trace-model cache.
        const auto made = std::make_unique<hxPhysics_AF>();
        hxPhysics_AF& fresh = *made;
        hxAFBody* root = BoxBody("root");
        hxAFBody* leaf = BoxBody("leaf", hxVec3(10, 0, 0));
        fresh.AddBody(root);
        fresh.AddBody(leaf);
        auto* joint = new hxAFConstraint_BallAndSocketJoint("joint", leaf, root);
        fresh.AddConstraint(joint);
        fresh.BuildTrees();
        ASSERT_EQ(root->children.Num(), 1);
        BallRows(joint, hxVec3(5, 0, 0));
        // This writes I, so the not-a-number must be planted after it.
        PrepareSolve(fresh);
        // One bad entry on the angular diagonal is enough. The root is the only body with a child
        // here, so its block is the one the factoring has to invert.
        if (!sound) root->I[4][4] = std::nanf("");
        TestCommon().Clear();
        fresh.GetTree(0)->Factor();
        ASSERT_EQ(root->invI.GetNumRows(), 6);
        ASSERT_EQ(root->invI.GetNumColumns(), 6);
        if (sound) {
            EXPECT_TRUE(TestCommon().warnings.empty());
            // inverse times block is the identity.
            for (int r = 0; r < 6; r++) {
                for (int c = 0; c < 6; c++) {
                    double sum = 0.0;
                    for (int k = 0; k < 6; k++) sum += double(root->invI[r][k]) * double(root->I[k][c]);
                    EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-4) << r << " " << c;
                }
            }
            continue;
        }
        ASSERT_EQ(TestCommon().warnings.size(), 1u);
        EXPECT_NE(TestCommon().warnings[0].find("hxAFTree::Factor: couldn't invert 6x6 matrix for body root"),
                  std::string::npos)
            << TestCommon().warnings[0];
        // Compared as bytes, because a not-a-number is unequal to itself and a comparison of
        // floats would fail even on a perfect copy.
        EXPECT_EQ(std::memcmp(root->invI.ToFloatPtr(), root->I.ToFloatPtr(), 36 * sizeof(float)), 0);
    }
}

// The factoring makes every transformed block from the primary rows (J1, J2) and the inertias
// alone: whatever the bodies' and constraints' J held before gives the same blocks to the bit.
// The tree has an inner body with a primary constraint, sparse leaves and a leaf whose inverse
// inertia is taken as full.
TEST_F(AFTreeTest, TheFactoringMakesTheTransformedBlocksFromThePrimaryRowsAlone) {
    hxAFBody* root = Add("root", hxVec3(0, 0, 0));
    hxAFBody* inner = Add("inner", hxVec3(10, 0, 0), 3.0f);
    hxAFBody* leaf = Add("leaf", hxVec3(20, 4, 0), 2.0f);
    hxAFBody* full = Add("full", hxVec3(0, 12, 3), 2.5f);
    Join("ir", inner, root);
    Join("li", leaf, inner);
    Join("fr", full, root);
    figure.BuildTrees();
    ASSERT_EQ(figure.TreeCount(), 1);
    for (int i = 0; i < figure.PrimaryConstraints().Num(); i++) {
        hxAFConstraint* p = figure.PrimaryConstraints()[i];
        BallRows(p, (p->body1->current->worldOrigin + p->body2->current->worldOrigin) * 0.5f);
    }
    // Runs the whole preparation and factoring and returns the results as one flat list. The
    // preparation is repeated each time because Factor changes I, and a second factoring of
    // reduced blocks would give other numbers.
    const auto factor = [&](bool stale) {
        PrepareSolve(figure);
        // Takes this leaf through the path for a full inverse inertia. Its matrices are unchanged,
        // with zero coupling blocks.
        full->SetFlag(AF_BODY_SPATIAL_INERTIA_SPARSE, false);
        if (stale) {
            for (int i = 0; i < figure.BodyCount(); i++) {
                hxMatX& J = figure.GetBody(i)->J;
                // If the factoring read any of these, the not-a-number would spread into the
                // blocks and the comparison with the clean run would fail.
                for (int e = 0; e < J.GetNumRows() * J.GetNumColumns(); e++) J.ToFloatPtr()[e] = std::nanf("");
            }
            for (int i = 0; i < figure.PrimaryConstraints().Num(); i++) {
                hxMatX& J = figure.PrimaryConstraints()[i]->J;
                // The shape is wrong as well as the contents: 2 x 5, ten floats. A factoring that
                // trusted the old size would show up in the dimensions that keep records.
                J.SetSize(2, 5);
                for (int e = 0; e < 10; e++) J.ToFloatPtr()[e] = 7.0f;
            }
        }
        figure.GetTree(0)->Factor();
        std::vector<float> blocks;
        const auto keep = [&](const hxMatX& m) {
            // The dimensions go in ahead of the values, so a 3 x 6 block can't pass for a 6 x 3
            // one with the same 18 floats.
            blocks.push_back(float(m.GetNumRows()));
            blocks.push_back(float(m.GetNumColumns()));
            blocks.insert(blocks.end(), m.ToFloatPtr(), m.ToFloatPtr() + m.GetNumRows() * m.GetNumColumns());
        };
        for (int i = 0; i < figure.BodyCount(); i++) {
            const hxAFBody* b = figure.GetBody(i);
            // An inverse block is kept for bodies with children; leaves are left out, as their
            // inverse inertia is used as it stands.
            if (b->children.Num() > 0) keep(b->invI);
            if (b->primaryConstraint != nullptr) {
                keep(b->J);
                keep(b->primaryConstraint->invI);
                keep(b->primaryConstraint->J);
            }
        }
        return blocks;
    };
    const std::vector<float> fresh = factor(false);
    const std::vector<float> again = factor(true);
    ASSERT_EQ(fresh.size(), again.size());
    // Equal to the bit, so the finite check on the first list below covers the second one too.
    EXPECT_EQ(std::memcmp(fresh.data(), again.data(), fresh.size() * sizeof(float)), 0);
    for (float f : fresh) EXPECT_TRUE(std::isfinite(f));
    // The transformed rows of a leaf are its inverse inertia times its transposed rows.
    const hxAFConstraint* li = leaf->primaryConstraint;
    for (int r = 0; r < 6; r++) {
        for (int c = 0; c < 3; c++) {
            double sum = 0.0;
            // The product is 6 x 3: row r of the inverse inertia against J1's row c, which is
            // column c of the transposed rows.
            for (int k = 0; k < 6; k++) sum += double(leaf->inverseWorldSpatialInertia[r][k]) * double(li->J1[c][k]);
            EXPECT_NEAR(leaf->J[r][c], sum, 1e-6 * (1.0 + std::fabs(sum))) << r << " " << c;
        }
    }
    ASSERT_EQ(inner->J.GetNumRows(), 6);
    ASSERT_EQ(inner->J.GetNumColumns(), 3);
}

TEST_F(AFTreeTest, AResponseIsTheForceAUnitRowForceLeavesOnEveryBody) {
    hxAFBody* a = Add("a", hxVec3(0, 0, 0), 2.0f);
    hxAFBody* b = Add("b", hxVec3(10, 0, 0), 3.0f);
    hxAFBody* c = Add("c", hxVec3(20, 5, 0), 2.0f);
    hxAFBody* lone = Add("lone", hxVec3(0, 50, 0), 1.0f);
    Join("ba", b, a);
    Join("cb", c, b);
    auto* pin = new hxAFConstraint_BallAndSocketJoint("pin", c, nullptr);
    auto* lonePin = new hxAFConstraint_BallAndSocketJoint("lonePin", lone, nullptr);
    figure.AddConstraint(pin);
    figure.AddConstraint(lonePin);
    figure.BuildTrees();
    ASSERT_EQ(figure.TreeCount(), 2);
    for (int i = 0; i < figure.PrimaryConstraints().Num(); i++) {
        hxAFConstraint* p = figure.PrimaryConstraints()[i];
        BallRows(p, (p->body1->current->worldOrigin + p->body2->current->worldOrigin) * 0.5f);
    }
    BallRows(pin, hxVec3(25, 5, 0));
    BallRows(lonePin, hxVec3(0, 51, 0));
    PrepareSolve(figure);

    // The caller supplies the memory: four responses for each of four bodies, with an index for
    // each response. A body holds bare pointers into it, and numResponses says how many slots are
    // filled.
    alignas(16) float slots[4][4 * AF_RESPONSE_SLOT_FLOATS];
    int indexes[4][4];
    for (int i = 0; i < 4; i++) {
        figure.GetBody(i)->response = slots[i];
        figure.GetBody(i)->responseIndex = indexes[i];
        figure.GetBody(i)->numResponses = 0;
    }
    for (int i = 0; i < figure.TreeCount(); i++) figure.GetTree(i)->Factor();

    // A tree of one body only copies the row.
    lone->tree->Response(lonePin, 1, 3);
    ASSERT_EQ(lone->numResponses, 1);
    EXPECT_EQ(indexes[3][0], 3);
    for (int k = 0; k < 6; k++) EXPECT_EQ(slots[3][k], lonePin->J1[1][k]);

    c->tree->Response(pin, 0, 0);
    for (hxAFBody* body : {a, b, c}) ASSERT_EQ(body->numResponses, 1) << body->name.Text();
    // The primaries hold under the accelerations the response forces give.
    for (int i = 0; i < figure.PrimaryConstraints().Num(); i++) {
        const hxAFConstraint* p = figure.PrimaryConstraints()[i];
        const std::vector<double> a1 = Accelerate(*p->body1, p->body1->response);
        const std::vector<double> a2 = Accelerate(*p->body2, p->body2->response);
        for (int r = 0; r < 3; r++) {
            double e = 0.0;
            for (int k = 0; k < 6; k++) e += p->J1[r][k] * a1[size_t(k)] + p->J2[r][k] * a2[size_t(k)];
            EXPECT_NEAR(e, 0.0, 1e-5) << p->name.Text() << " row " << r;
        }
    }
    // The pinned body feels more than the bare row: the chain pulls back.
    EXPECT_NE(c->response[0], pin->J1[0][0]);
    // The slot array starts uninitialized, so these zeros were written by Response: the two floats
    // after the six force components are cleared as well.
    EXPECT_EQ(c->response[6], 0.0f);
    EXPECT_EQ(c->response[7], 0.0f);
}

TEST_F(AFTreeTest, ResponsesToRowsOnTheRootAnInnerBodyAndALeafKeepEveryPrimary) {
    // The row's force enters the solve on the body it acts on: at the root, on a body with two
    // children and a parent, and on a leaf each takes another path through the factored blocks.
    hxAFBody* root = Add("root", hxVec3(0, 0, 0), 3.0f);
    hxAFBody* inner = Add("inner", hxVec3(10, 2, 0), 2.0f);
    hxAFBody* leaf = Add("leaf", hxVec3(20, 3, 1), 1.5f);
    hxAFBody* side = Add("side", hxVec3(12, -8, 2), 1.0f, 2.0f);
    Join("inner", inner, root);
    Join("leaf", leaf, inner);
    Join("side", side, inner);
    struct Pin {
        const char* name;
        hxAFBody* body;
        hxVec3 anchor;
        hxAFConstraint* constraint;
    };
    Pin pins[] = {{"pinRoot", root, hxVec3(-2, 1, 0), nullptr}, {"pinInner", inner, hxVec3(11, 3, -1), nullptr},
                  {"pinLeaf", leaf, hxVec3(22, 3, 1), nullptr}};
    for (Pin& pin : pins) {
        // A pin to the world has no second body, so it becomes auxiliary and the tree keeps its
        // three primaries.
        pin.constraint = new hxAFConstraint_BallAndSocketJoint(pin.name, pin.body, nullptr);
        figure.AddConstraint(pin.constraint);
    }
    figure.BuildTrees();
    ASSERT_EQ(figure.TreeCount(), 1);
    for (int i = 0; i < figure.PrimaryConstraints().Num(); i++) {
        hxAFConstraint* p = figure.PrimaryConstraints()[i];
        BallRows(p, (p->body1->current->worldOrigin + p->body2->current->worldOrigin) * 0.5f);
    }
    for (const Pin& pin : pins) BallRows(pin.constraint, pin.anchor);
    PrepareSolve(figure);
    const hxAFTree* tree = figure.GetTree(0);
    tree->Factor();
    // With symmetry on, a response may pass over bodies that no later row reaches, and the check
    // below that all four bodies got one would not hold.
    af_useSymmetry.SetBool(false);

    constexpr int BODIES = 4;
    alignas(16) float slots[BODIES][AF_RESPONSE_SLOT_FLOATS];
    int indexes[BODIES][1];
    for (const Pin& pin : pins) {
        for (int row = 0; row < 3; row++) {
            for (int i = 0; i < BODIES; i++) {
                figure.GetBody(i)->response = slots[i];
                figure.GetBody(i)->responseIndex = indexes[i];
                // Each body has room for a single response, so the count goes back to zero before
                // each row and the new response replaces the last.
                figure.GetBody(i)->numResponses = 0;
            }
            tree->Response(pin.constraint, row, 0);
            for (int i = 0; i < BODIES; i++) ASSERT_EQ(figure.GetBody(i)->numResponses, 1);
            // Every primary holds under the accelerations the responses give, and the pinned
            // body's response is more than the bare row (the rest of the figure pulls on it).
            for (int i = 0; i < figure.PrimaryConstraints().Num(); i++) {
                const hxAFConstraint* p = figure.PrimaryConstraints()[i];
                const std::vector<double> a1 = Accelerate(*p->body1, p->body1->response);
                const std::vector<double> a2 = Accelerate(*p->body2, p->body2->response);
                for (int r = 0; r < 3; r++) {
                    double e = 0.0, scale = 0.0;
                    for (int k = 0; k < 6; k++) {
                        e += p->J1[r][k] * a1[size_t(k)] + p->J2[r][k] * a2[size_t(k)];
                        scale += std::fabs(p->J1[r][k] * a1[size_t(k)]) + std::fabs(p->J2[r][k] * a2[size_t(k)]);
                    }
                    // The bound follows the size of the terms that cancel, and falls back to 1e-4
                    // where they sum to less than 1.
                    EXPECT_LE(std::fabs(e), 1e-4 * std::max(scale, 1.0))
                        << p->name.Text() << " row " << r << " under " << pin.body->name.Text() << " row " << row;
                }
            }
            bool differs = false;
            // One differing component is enough; some of the six may well equal the bare row.
            for (int k = 0; k < 6; k++) differs = differs || pin.body->response[k] != pin.constraint->J1[row][k];
            EXPECT_TRUE(differs) << pin.body->name.Text() << " row " << row;
        }
    }
    // The buffers are locals of this test while the bodies live until TearDown, so the pointers
    // are cleared before the buffers go.
    for (int i = 0; i < BODIES; i++) {
        figure.GetBody(i)->response = nullptr;
        figure.GetBody(i)->responseIndex = nullptr;
    }
}

TEST_F(AFTreeTest, SubtreeAuxiliaryIndexesRiseFromTheLeaves) {
    hxAFBody* root = Add("root");
    hxAFBody* arm = Add("arm");
    hxAFBody* hand = Add("hand");
    hxAFBody* leg = Add("leg");
    Join("arm", arm, root);
    Join("hand", hand, arm);
    Join("leg", leg, root);
    figure.BuildTrees();
    // The bodies' own indexes are set by hand. The update takes the larger of a body's own and its
    // children's results: arm gets max(0, 7) = 7, and root max(1, 7, 3) = 7. Children must
    // therefore be finished before their parent.
    root->maxAuxiliaryIndex = 1;
    arm->maxAuxiliaryIndex = 0;
    hand->maxAuxiliaryIndex = 7;
    leg->maxAuxiliaryIndex = 3;
    figure.GetTree(0)->UpdateSubtreeAuxiliaryIndex();
    EXPECT_EQ(hand->maxSubTreeAuxiliaryIndex, 7);
    EXPECT_EQ(arm->maxSubTreeAuxiliaryIndex, 7);
    EXPECT_EQ(leg->maxSubTreeAuxiliaryIndex, 3);
    EXPECT_EQ(root->maxSubTreeAuxiliaryIndex, 7);
}

TEST_F(AFTreeTest, BatchedResponsesWriteTheSameFloatsAsOneRowAtATime) {
    // Two branches under the root, rows on one body, rows on two bodies of the tree (a loop) and
    // rows whose bodies no later row reaches, so the symmetric solve skips parts of the tree.
    hxAFBody* root = Add("root", hxVec3(0, 0, 0), 3.0f);
    hxAFBody* arm = Add("arm", hxVec3(10, 2, 0), 2.0f);
    hxAFBody* hand = Add("hand", hxVec3(20, 3, 1), 1.5f);
    hxAFBody* leg = Add("leg", hxVec3(-2, 0, -10), 2.5f);
    hxAFBody* foot = Add("foot", hxVec3(-3, 1, -20), 1.0f, 2.0f);
    Join("arm", arm, root);
    Join("hand", hand, arm);
    Join("leg", leg, root);
    Join("foot", foot, leg);
    auto* pinHand = new hxAFConstraint_BallAndSocketJoint("pinHand", hand, nullptr);
    auto* loop = new hxAFConstraint_BallAndSocketJoint("loop", hand, foot);
    auto* pinArm = new hxAFConstraint_BallAndSocketJoint("pinArm", arm, nullptr);
    figure.AddConstraint(pinHand);
    figure.AddConstraint(loop);
    figure.AddConstraint(pinArm);
    figure.BuildTrees();
    ASSERT_EQ(figure.TreeCount(), 1);
    ASSERT_EQ(figure.AuxiliaryConstraints().Num(), 3);
    for (int i = 0; i < figure.PrimaryConstraints().Num(); i++) {
        hxAFConstraint* p = figure.PrimaryConstraints()[i];
        BallRows(p, (p->body1->current->worldOrigin + p->body2->current->worldOrigin) * 0.5f);
    }
    BallRows(pinHand, hxVec3(22, 3, 1));
    BallRows(loop, hxVec3(8, 2, -10));
    BallRows(pinArm, hxVec3(11, 3, 0));
    PrepareSolve(figure);
    const hxAFTree* tree = figure.GetTree(0);
    tree->Factor();

    // Every row twice, so a batch can fill all sixteen lanes.
    std::vector<const hxAFConstraint*> constraints;
    std::vector<int> rows;
    // Three constraints of three rows, twice, make 18 rows: indexes 0 to 2 and 9 to 11 are
    // pinHand, 3 to 5 and 12 to 14 the loop, 6 to 8 and 15 to 17 pinArm.
    for (int twice = 0; twice < 2; twice++) {
        for (const hxAFConstraint* c : {static_cast<hxAFConstraint*>(pinHand), static_cast<hxAFConstraint*>(loop),
                                        static_cast<hxAFConstraint*>(pinArm)}) {
            for (int r = 0; r < 3; r++) {
                constraints.push_back(c);
                rows.push_back(r);
            }
        }
    }
    const int m = int(rows.size());
    std::vector<int> indexes(static_cast<size_t>(m));
    for (int k = 0; k < m; k++) indexes[size_t(k)] = k;

    constexpr int BODIES = 5;
    constexpr int SLOTS = 18;
    ASSERT_EQ(m, SLOTS);
    // More rows than a batch holds, so even the largest size needs a second call: 18 is one batch
    // of 16 and one of 2.
    ASSERT_GT(m, hxAFTree::RESPONSE_BATCH);
    // The batched responses write the six runs alone, whole lanes at a time (so a run has a
    // batch of spare floats); the single ones are the slots to match.
    constexpr int STRIDE = SLOTS + hxAFTree::RESPONSE_BATCH;
    alignas(16) float slots[2][BODIES][SLOTS * AF_RESPONSE_SLOT_FLOATS];
    float columns[BODIES][6 * STRIDE];
    int slotIndexes[2][BODIES][SLOTS];
    // Gives the bodies the buffers of one set and empties them. Set 0 has no columns and takes the
    // single responses; set 1 has columns and takes the batched ones.
    const auto point = [&](int set) {
        for (int i = 0; i < BODIES; i++) {
            hxAFBody* body = figure.GetBody(i);
            body->response = slots[set][i];
            body->responseColumns = set == 1 ? columns[i] : nullptr;
            body->responseColumnStride = STRIDE;
            body->responseIndex = slotIndexes[set][i];
            body->numResponses = 0;
        }
    };
    for (const bool symmetry : {true, false}) {
        af_useSymmetry.SetBool(symmetry);
        for (int i = 0; i < BODIES; i++) figure.GetBody(i)->maxAuxiliaryIndex = 0;
        for (int k = 0; k < m; k++) {
            const hxAFConstraint* c = constraints[size_t(k)];
            // Holds the last row index that acts on the body. Hand and foot end at 14, arm at 17,
            // while root and leg stay at 0.
            c->body1->maxAuxiliaryIndex = std::max(c->body1->maxAuxiliaryIndex, k);
            if (c->body2 != nullptr) c->body2->maxAuxiliaryIndex = std::max(c->body2->maxAuxiliaryIndex, k);
        }
        // The leg's subtree gets 14 from the foot, so rows 15 to 17 find nothing there that they
        // or a later row need. This is the part a symmetric solve can skip.
        tree->UpdateSubtreeAuxiliaryIndex();
        ASSERT_LT(root->maxAuxiliaryIndex, m - 1);

        point(0);
        for (int k = 0; k < m; k++) tree->Response(constraints[size_t(k)], rows[size_t(k)], k);
        // The counts are saved because point(1) sets numResponses to zero.
        std::vector<int> counts;
        for (int i = 0; i < BODIES; i++) counts.push_back(figure.GetBody(i)->numResponses);

        // Every batch size, through the widest registers the processor has and without the
        // sixteen-lane ones.
        for (int attempt = 0; attempt < 2 * hxAFTree::RESPONSE_BATCH; attempt++) {
            const int batch = 1 + attempt % hxAFTree::RESPONSE_BATCH;
            const bool widest = attempt < hxAFTree::RESPONSE_BATCH;
            hxAFTree::AllowWidestLanes(widest);
            // Bytes of 0xff make each float a not-a-number, so a run left unwritten can't match by
            // chance or through values from the attempt before.
            std::memset(columns, 0xff, sizeof(columns));
            point(1);
            for (int k = 0; k < m; k += batch) {
                // The last batch takes what is left: in fives, the 18 rows go as 5, 5, 5 and 3.
                const int n = std::min(batch, m - k);
                tree->Responses(&constraints[size_t(k)], &rows[size_t(k)], &indexes[size_t(k)], n);
            }
            for (int i = 0; i < BODIES; i++) {
                const hxAFBody* body = figure.GetBody(i);
                ASSERT_EQ(body->numResponses, counts[size_t(i)]) << body->name.Text() << " batch " << batch;
                for (int n = 0; n < body->numResponses; n++) {
                    EXPECT_EQ(slotIndexes[1][i][n], slotIndexes[0][i][n]);
                    for (int q = 0; q < 6; q++) {
                        const float want = slots[0][i][n * AF_RESPONSE_SLOT_FLOATS + q];
                        // The batched layout is the single one transposed: component q has a run
                        // of its own and response n is an element of it. Component 3 of response 2
                        // is at 3 * 34 + 2 = 104.
                        const float got = columns[i][q * STRIDE + n];
                        // Comparing the bits is stricter than comparing floats, as it also tells 0
                        // from -0.
                        EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want))
                            << body->name.Text() << " response " << n << " float " << q << " batch " << batch
                            << " symmetry " << symmetry << " widest " << widest;
                    }
                }
            }
        }
    }
    // The setting belongs to the class and not to a tree, and the last attempts switched it off,
    // so it is turned on again for later tests.
    hxAFTree::AllowWidestLanes(true);
    for (int i = 0; i < BODIES; i++) {
        figure.GetBody(i)->response = nullptr;
        figure.GetBody(i)->responseColumns = nullptr;
        figure.GetBody(i)->responseIndex = nullptr;
    }
}
