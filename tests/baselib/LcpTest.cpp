// The LCP solvers against a brute-force active-set oracle on small problems, complementarity on
// larger ones, and the edge cases of the solve contract.
#include "baselib/math/Lcp.h"
#include "baselib/math/LcpTestSeam.h"
#include "baselib/math/MatX.h"
#include "baselib/simd/SimdGeneric.h"
#include "baselib/simd/SimdSSE2.h"
#include "baselib/text/Str.h"
#include "tests/support/TestServices.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float INF = 1e30f;

struct Problem {
    int n = 0;
    hxMatX A;
    hxVecX b, lo, hi;
};

enum class Kind { Square, Symmetric };

std::unique_ptr<hxLCP> MakeSolver(Kind kind) {
    return std::unique_ptr<hxLCP>(kind == Kind::Square ? hxLCP::AllocSquare() : hxLCP::AllocSymmetric());
}

// A P-matrix: strictly diagonally dominant (square) or positive definite (symmetric), so the
// bounded problem has exactly one solution. Bounds always admit 0.
Problem RandomProblem(int n, Kind kind, uint32_t seed, bool allowUnbounded = true) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Problem p;
    p.n = n;
    p.A.SetSize(n, n);
    if (kind == Kind::Square) {
        for (int i = 0; i < n; i++) {
            float sum = 0.0f;
            for (int j = 0; j < n; j++) {
                p.A[i][j] = u(gen);
                if (j != i) sum += std::fabs(p.A[i][j]);
            }
            p.A[i][i] = sum + 0.5f;
        }
    } else {
        Eigen::MatrixXd m(n, n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) m(i, j) = u(gen);
        Eigen::MatrixXd s = m * m.transpose() / n + 0.3 * Eigen::MatrixXd::Identity(n, n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) p.A[i][j] = static_cast<float>(s(i, j));
        for (int i = 0; i < n; i++)
            for (int j = 0; j < i; j++) p.A[i][j] = p.A[j][i];
    }
    p.b.SetSize(n);
    p.lo.SetSize(n);
    p.hi.SetSize(n);
    std::uniform_int_distribution<int> kindOf(0, allowUnbounded ? 4 : 3);
    for (int i = 0; i < n; i++) {
        p.b[i] = 2.0f * u(gen);
        float r1 = 0.2f + std::fabs(u(gen)), r2 = 0.2f + std::fabs(u(gen));
        switch (kindOf(gen)) {
            case 0: p.lo[i] = 0.0f; p.hi[i] = INF; break;      // contact-like
            case 1: p.lo[i] = -r1; p.hi[i] = r2; break;        // friction-like
            case 2: p.lo[i] = -INF; p.hi[i] = r2; break;
            case 3: p.lo[i] = -r1; p.hi[i] = INF; break;
            default: p.lo[i] = -INF; p.hi[i] = INF; break;     // unbounded
        }
    }
    return p;
}

// Every combination of states, the clamped part solved in double; the first consistent one is
// the solution (unique for a P-matrix).
bool BruteForce(const Problem& p, std::vector<double>& x) {
    int n = p.n;
    std::vector<int> state(n, 0);   // 0 clamped, 1 lower, 2 upper
    const double tol = 1e-6;
    for (;;) {
        bool valid = true;
        for (int i = 0; i < n && valid; i++) {
            if (state[i] == 1 && p.lo[i] == -INF) valid = false;
            if (state[i] == 2 && p.hi[i] == INF) valid = false;
        }
        if (valid) {
            std::vector<int> clamped;
            x.assign(n, 0.0);
            for (int i = 0; i < n; i++) {
                if (state[i] == 0) clamped.push_back(i);
                if (state[i] == 1) x[i] = p.lo[i];
                if (state[i] == 2) x[i] = p.hi[i];
            }
            int c = static_cast<int>(clamped.size());
            Eigen::MatrixXd acc(c, c);
            Eigen::VectorXd rhs(c);
            for (int a = 0; a < c; a++) {
                double r = p.b[clamped[a]];
                for (int j = 0; j < n; j++) {
                    if (state[j] != 0) r -= static_cast<double>(p.A[clamped[a]][j]) * x[j];
                }
                rhs(a) = r;
                for (int k = 0; k < c; k++) acc(a, k) = p.A[clamped[a]][clamped[k]];
            }
            Eigen::VectorXd xc = c > 0 ? Eigen::VectorXd(acc.fullPivLu().solve(rhs)) : Eigen::VectorXd();
            for (int a = 0; a < c; a++) x[clamped[a]] = xc(a);
            for (int i = 0; i < n && valid; i++) {
                double w = -static_cast<double>(p.b[i]);
                for (int j = 0; j < n; j++) w += static_cast<double>(p.A[i][j]) * x[j];
                if (state[i] == 0) valid = x[i] >= p.lo[i] - tol && x[i] <= p.hi[i] + tol;
                if (state[i] == 1) valid = w >= -tol;
                if (state[i] == 2) valid = w <= tol;
            }
            if (valid) return true;
        }
        int k = 0;
        while (k < n && ++state[k] == 3) state[k++] = 0;
        if (k == n) return false;
    }
}

// Each variable at a bound with the right residual sign, or between its bounds with w = 0.
::testing::AssertionResult Complementary(const Problem& p, const hxVecX& x, double tol) {
    for (int i = 0; i < p.n; i++) {
        double w = -static_cast<double>(p.b[i]);
        for (int j = 0; j < p.n; j++) w += static_cast<double>(p.A[i][j]) * x[j];
        double lo = p.lo[i], hi = p.hi[i], xi = x[i];
        bool ok;
        if (xi < lo - tol || xi > hi + tol) {
            ok = false;
        } else if (lo != -INF && xi <= lo + tol && w >= -tol) {
            ok = true;
        } else if (hi != INF && xi >= hi - tol && w <= tol) {
            ok = true;
        } else {
            ok = std::fabs(w) <= tol;
        }
        if (!ok) {
            return ::testing::AssertionFailure() << "variable " << i << ": x " << xi << " in [" << lo << ", " << hi
                                                 << "], w " << w;
        }
    }
    return ::testing::AssertionSuccess();
}

bool SameBits(const hxMatX& a, const hxMatX& b) {
    return a.numRows == b.numRows && a.numColumns == b.numColumns &&
           std::memcmp(a.mat, b.mat, static_cast<size_t>(a.numRows * a.numColumns) * sizeof(float)) == 0;
}

const Kind kKinds[] = {Kind::Square, Kind::Symmetric};

// The last third of the variables friction-like: bounds of 0.6 times the force of a variable in
// the first third, the box indexes answered.
std::vector<int> FrictionLikeLastThird(Problem& p) {
    const int n = p.n;
    std::vector<int> box(static_cast<size_t>(n), -1);
    for (int i = 2 * n / 3; i < n; i++) {
        box[size_t(i)] = i % (n / 3);
        p.lo[i] = -0.6f;
        p.hi[i] = 0.6f;
    }
    return box;
}

}  // namespace

TEST(LcpTest, AgreesWithBruteForceOnSmallProblems) {
    for (Kind kind : kKinds) {
        for (int n = 1; n <= 8; n++) {
            for (int seed = 0; seed < 12; seed++) {
                Problem p = RandomProblem(n, kind, 1000 * n + seed);
                std::vector<double> expected;
                ASSERT_TRUE(BruteForce(p, expected));
                hxMatX before = p.A;
                hxVecX x(n);
                auto solver = MakeSolver(kind);
                ASSERT_TRUE(solver->Solve(p.A, x, p.b, p.lo, p.hi)) << n << " " << seed;
                for (int i = 0; i < n; i++) {
                    EXPECT_NEAR(x[i], expected[i], 2e-3 * (1.0 + std::fabs(expected[i])))
                        << (kind == Kind::Square ? "square" : "symmetric") << " n " << n << " seed " << seed << " i " << i;
                }
                EXPECT_TRUE(SameBits(p.A, before));
            }
        }
    }
}

TEST(LcpTest, LargerProblemsAreComplementary) {
    for (Kind kind : kKinds) {
        for (int n : {20, 35, 60}) {
            for (int seed = 0; seed < 4; seed++) {
                Problem p = RandomProblem(n, kind, 77 * n + seed);
                hxMatX before = p.A;
                hxVecX x(n);
                auto solver = MakeSolver(kind);
                ASSERT_TRUE(solver->Solve(p.A, x, p.b, p.lo, p.hi)) << n << " " << seed;
                EXPECT_TRUE(Complementary(p, x, 2e-3)) << n << " " << seed;
                EXPECT_TRUE(SameBits(p.A, before));
            }
        }
    }
}

TEST(LcpTest, BothSolversAgreeOnSymmetricProblems) {
    for (int seed = 0; seed < 10; seed++) {
        Problem p = RandomProblem(12, Kind::Symmetric, 5000 + seed);
        hxVecX xs(12), xy(12);
        ASSERT_TRUE(MakeSolver(Kind::Square)->Solve(p.A, xs, p.b, p.lo, p.hi));
        ASSERT_TRUE(MakeSolver(Kind::Symmetric)->Solve(p.A, xy, p.b, p.lo, p.hi));
        for (int i = 0; i < 12; i++) EXPECT_NEAR(xs[i], xy[i], 1e-3) << seed << " " << i;
    }
}

// Rows padded to a multiple of four floats, as the physics lays them out.
TEST(LcpTest, WiderStorageThanRows) {
    for (Kind kind : kKinds) {
        Problem p = RandomProblem(6, kind, 31, false);
        hxMatX wide;
        wide.Zero(6, 8);
        for (int r = 0; r < 6; r++)
            for (int c = 0; c < 6; c++) wide[r][c] = p.A[r][c];
        for (int r = 0; r < 6; r++) wide[r][7] = 100.0f + r;   // must stay where it is
        hxMatX before = wide;
        std::vector<double> expected;
        ASSERT_TRUE(BruteForce(p, expected));
        hxVecX x(6);
        ASSERT_TRUE(MakeSolver(kind)->Solve(wide, x, p.b, p.lo, p.hi));
        for (int i = 0; i < 6; i++) EXPECT_NEAR(x[i], expected[i], 2e-3);
        EXPECT_TRUE(SameBits(wide, before));
    }
}

TEST(LcpTest, SmallFixtures) {
    for (Kind kind : kKinds) {
        auto solver = MakeSolver(kind);
        EXPECT_EQ(solver->GetMaxIterations(), 32);

        // Upper bound limits the full step of 2.
        hxMatX a(1, 1);
        a[0][0] = 2.0f;
        hxVecX b(1), lo(1), hi(1), x(1);
        b[0] = 4.0f; lo[0] = 0.0f; hi[0] = 1.0f;
        ASSERT_TRUE(solver->Solve(a, x, b, lo, hi));
        EXPECT_FLOAT_EQ(x[0], 1.0f);

        // A positive residual at zero force keeps a contact at 0.
        b[0] = -3.0f; hi[0] = INF;
        ASSERT_TRUE(solver->Solve(a, x, b, lo, hi));
        EXPECT_EQ(x[0], 0.0f);

        // -1e30 with an upper bound of 5 is a bounded variable: it stops at 5.
        b[0] = 20.0f; lo[0] = -INF; hi[0] = 5.0f;
        ASSERT_TRUE(solver->Solve(a, x, b, lo, hi));
        EXPECT_FLOAT_EQ(x[0], 5.0f);

        // Nothing to solve: x untouched.
        hxMatX empty(0, 0);
        hxVecX none, keep(1);
        keep[0] = 42.0f;
        EXPECT_TRUE(solver->Solve(empty, keep, none, none, none));
        EXPECT_EQ(keep[0], 42.0f);

        // All unbounded: one factorisation, x sized by assignment.
        Problem p = RandomProblem(5, kind, 9);
        for (int i = 0; i < 5; i++) {
            p.lo[i] = -INF;
            p.hi[i] = INF;
        }
        hxVecX grown;
        ASSERT_TRUE(solver->Solve(p.A, grown, p.b, p.lo, p.hi));
        ASSERT_EQ(grown.GetSize(), 5);
        EXPECT_TRUE(Complementary(p, grown, 1e-4));
    }
}

// The bounds of a box-indexed variable scale with the absolute value of the named solution.
TEST(LcpTest, BoxIndexScalesBounds) {
    for (Kind kind : kKinds) {
        for (float b0 : {2.0f, -2.0f}) {
            hxMatX a;
            a.Identity(2, 2);
            hxVecX b(2), lo(2), hi(2), x(2);
            b[0] = b0; lo[0] = -10.0f; hi[0] = 10.0f;
            b[1] = 5.0f; lo[1] = -0.5f; hi[1] = 0.5f;
            const int box[2] = {-1, 0};
            ASSERT_TRUE(MakeSolver(kind)->Solve(a, x, b, lo, hi, box));
            EXPECT_FLOAT_EQ(x[0], b0);
            EXPECT_FLOAT_EQ(x[1], 1.0f);   // |0.5 * x0|
        }
    }
}

TEST(LcpTest, BoxIndexOutsideTheProblemIsRefused) {
    for (Kind kind : kKinds) {
        Problem p = RandomProblem(3, kind, 3, false);
        hxMatX before = p.A;
        hxVecX x(3);
        x[0] = x[1] = x[2] = 7.0f;
        const int box[3] = {-1, 3, -1};
        EXPECT_FALSE(MakeSolver(kind)->Solve(p.A, x, p.b, p.lo, p.hi, box));
        EXPECT_EQ(x[1], 7.0f);
        EXPECT_TRUE(SameBits(p.A, before));
    }
}

// A variable that needs two pivoting steps: with one allowed the solve stops and says so, and
// its answer still counts: the variables solved before the limit keep their values.
TEST(LcpTest, IterationLimitStopsTheSolveAndStillAnswers) {
    for (Kind kind : kKinds) {
        hxMatX a(2, 2);
        a[0][0] = 1.0f; a[0][1] = 0.5f; a[1][0] = 0.5f; a[1][1] = 1.0f;
        hxVecX b(2), lo(2), hi(2), x(2);
        b[0] = 0.6f; lo[0] = 0.0f; hi[0] = 1.0f;
        b[1] = 2.0f; lo[1] = 0.0f; hi[1] = INF;
        hxMatX before = a;

        auto solver = MakeSolver(kind);
        ASSERT_TRUE(solver->Solve(a, x, b, lo, hi));
        EXPECT_NEAR(x[0], 0.0f, 1e-6);
        EXPECT_NEAR(x[1], 2.0f, 1e-6);

        TestCommon().Clear();
        TestCVars().Set("lcp_showFailures", "1");
        solver->SetMaxIterations(1);
        EXPECT_TRUE(solver->Solve(a, x, b, lo, hi));
        EXPECT_EQ(x[1], 0.0f);   // the stopped variable and all later ones are 0
        EXPECT_TRUE(SameBits(a, before));
        EXPECT_NE(TestCommon().printed.find("max iterations 1"), std::string::npos) << TestCommon().printed;

        solver->SetMaxIterations(0);
        EXPECT_TRUE(solver->Solve(a, x, b, lo, hi));
        EXPECT_EQ(x[1], 0.0f);
        TestCVars().Clear();
        TestCommon().Clear();
    }
}

// Two identical rows: the second variable's pivot is exactly 0. The solve fails instead of
// carrying an infinite reciprocal on.
TEST(LcpTest, ZeroPivotIsCaught) {
    for (Kind kind : kKinds) {
        hxMatX a(2, 2);
        a[0][0] = a[0][1] = a[1][0] = a[1][1] = 1.0f;
        hxVecX b(2), lo(2), hi(2), x(2);
        b[0] = 1.0f; lo[0] = 0.0f; hi[0] = INF;
        b[1] = 1.0f; lo[1] = -1.0f; hi[1] = 1.0f;
        hxMatX before = a;
        TestCommon().Clear();
        EXPECT_FALSE(MakeSolver(kind)->Solve(a, x, b, lo, hi));
        EXPECT_NE(TestCommon().printed.find("AddClamped: updating factorization failed"), std::string::npos);
        EXPECT_TRUE(SameBits(a, before));
        for (int i = 0; i < 2; i++) EXPECT_TRUE(std::isfinite(x[i]));

        // The same singular block among unbounded variables fails the first factorisation.
        lo[0] = lo[1] = -INF;
        hi[0] = hi[1] = INF;
        x[0] = x[1] = 9.0f;
        TestCommon().Clear();
        EXPECT_FALSE(MakeSolver(kind)->Solve(a, x, b, lo, hi));
        EXPECT_NE(TestCommon().printed.find("::Solve: unbounded factorization failed"), std::string::npos);
        EXPECT_EQ(x[0], 9.0f);
        EXPECT_TRUE(SameBits(a, before));
        TestCommon().Clear();
    }
}

TEST(LcpTest, GivenUpVariablesAreReportedOnlyWhenAsked) {
    for (Kind kind : kKinds) {
        hxMatX a(1, 1);
        a[0][0] = 0.0f;   // no residual change per unit of force: the variable cannot move
        hxVecX b(1), lo(1), hi(1), x(1);
        b[0] = 1.0f; lo[0] = -1.0f; hi[0] = 1.0f;
        TestCommon().Clear();
        EXPECT_TRUE(MakeSolver(kind)->Solve(a, x, b, lo, hi));
        EXPECT_EQ(x[0], 0.0f);
        EXPECT_EQ(TestCommon().printed, "");
        TestCVars().Set("lcp_showFailures", "1");
        EXPECT_TRUE(MakeSolver(kind)->Solve(a, x, b, lo, hi));
        EXPECT_NE(TestCommon().printed.find("1 of 1 bounded variables ignored"), std::string::npos);
        TestCVars().Clear();
        TestCommon().Clear();
    }
}

// A residual already 0 at zero force: with room on both sides the variable joins the clamped set
// without a step and moves with the next one; with lo = 0 the bound test keeps it at 0.
TEST(LcpTest, ZeroResidualJoinsTheClampedSetOnlyWithRoomBelow) {
    for (Kind kind : kKinds) {
        hxMatX a(2, 2);
        a[0][0] = 1.0f; a[0][1] = 0.5f; a[1][0] = 0.5f; a[1][1] = 1.0f;
        hxVecX b(2), lo(2), hi(2), x(2);
        b[0] = 0.0f; lo[0] = -1.0f; hi[0] = 1.0f;
        b[1] = 1.0f; lo[1] = 0.0f; hi[1] = INF;
        ASSERT_TRUE(MakeSolver(kind)->Solve(a, x, b, lo, hi));
        EXPECT_NEAR(x[0], -2.0f / 3.0f, 1e-6);
        EXPECT_NEAR(x[1], 4.0f / 3.0f, 1e-6);

        lo[0] = 0.0f;
        ASSERT_TRUE(MakeSolver(kind)->Solve(a, x, b, lo, hi));
        EXPECT_EQ(x[0], 0.0f);
        EXPECT_NEAR(x[1], 1.0f, 1e-6);
    }
}

namespace {

// Contacts (0 to infinity) first, then two friction rows each bounded by 0.6 of its contact's
// force, on a symmetric positive definite matrix; some contacts push apart and take no force.
struct BoxProblem {
    Problem p;
    std::vector<int> box;
};

BoxProblem ContactProblem(int contacts, uint32_t seed) {
    BoxProblem q;
    const int n = 3 * contacts;
    q.p = RandomProblem(n, Kind::Symmetric, seed, false);
    q.box.assign(size_t(n), -1);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < contacts; i++) {
        q.p.lo[i] = 0.0f;
        q.p.hi[i] = INF;
        q.p.b[i] = i % 3 == 0 ? -2.0f - std::fabs(u(gen)) : 2.0f * u(gen);
        for (int k = 0; k < 2; k++) {
            const int f = contacts + 2 * i + k;
            q.p.lo[f] = -0.6f;
            q.p.hi[f] = 0.6f;
            q.box[size_t(f)] = i;
        }
    }
    return q;
}

// Rows from the full matrix, noting which were asked for.
class RecordedRows final : public hxLCP_RowSource {
public:
    explicit RecordedRows(const hxMatX& full) : full(full) {}
    void FillRows(const int* rows, int count, float* const* out, int n) override {
        for (int i = 0; i < count; i++) {
            asked.push_back(rows[i]);
            for (int j = 0; j < n; j++) out[i][j] = full[rows[i]][j];
            // The entries the solver takes from the later rows: not numbers at all.
            if (leaveLater) {
                for (int k = i + 1; k < count; k++) out[i][rows[k]] = std::numeric_limits<float>::quiet_NaN();
            }
        }
    }
    const hxMatX& full;
    std::vector<int> asked;
    bool leaveLater = false;
};

}  // namespace

// Rows given on demand: the same solution bit for bit, and only friction rows asked for, once
// each and in rising order.
TEST(LcpTest, RowsOnDemandSolveAsTheWholeMatrix) {
    for (Kind kind : kKinds) {
        for (int seed = 0; seed < 8; seed++) {
            BoxProblem q = ContactProblem(12, 900 + seed);
            const int n = q.p.n;
            const int contacts = n / 3;
            hxMatX whole = q.p.A;
            hxVecX expected(n);
            ASSERT_TRUE(MakeSolver(kind)->Solve(whole, expected, q.p.b, q.p.lo, q.p.hi, q.box.data()));
            // The friction taking no force went behind the rest, and its columns came back.
            EXPECT_TRUE(SameBits(whole, q.p.A)) << seed;

            hxMatX partial = q.p.A;
            for (int i = 0; i < n; i++) {
                for (int j = 0; j < n; j++) {
                    if (i >= contacts || j >= contacts) partial[i][j] = 0.0f;
                }
            }
            RecordedRows source(q.p.A);
            hxVecX x(n);
            ASSERT_TRUE(MakeSolver(kind)->Solve(partial, x, q.p.b, q.p.lo, q.p.hi, q.box.data(), source));
            EXPECT_EQ(std::memcmp(x.ToFloatPtr(), expected.ToFloatPtr(), size_t(n) * sizeof(float)), 0) << seed;

            // Friction rows only, rising, a contact's two together; the contacts pushing apart
            // take no force, so their friction is never asked for.
            std::vector<int> wanted;
            for (size_t i = 0; i < source.asked.size(); i++) {
                const int f = source.asked[i];
                EXPECT_GE(f, contacts) << seed;
                if (i > 0) {
                    EXPECT_GT(f, source.asked[i - 1]) << seed;
                }
                if ((f - contacts) % 2 == 0) wanted.push_back(f);
            }
            for (int f : wanted) EXPECT_NE(std::find(source.asked.begin(), source.asked.end(), f + 1), source.asked.end());
            EXPECT_LT(source.asked.size(), size_t(2 * contacts)) << seed;
            EXPECT_GT(source.asked.size(), 0u) << seed;
        }
    }
}

// Rows given on demand whose block among themselves is not exactly symmetric (each entry
// computed from its own row): every entry of that block is taken from the later row, so a source
// that differs from the whole matrix only above that block's diagonal, or leaves it no numbers at
// all, solves as the whole matrix.
TEST(LcpTest, RowsOnDemandTakeTheirSharedEntriesFromTheLaterRow) {
    for (Kind kind : kKinds) {
        for (int seed = 0; seed < 6; seed++) {
            BoxProblem q = ContactProblem(24, 4700 + seed);
            const int n = q.p.n;
            const int contacts = n / 3;
            hxMatX whole = q.p.A;
            hxVecX expected(n);
            ASSERT_TRUE(MakeSolver(kind)->Solve(whole, expected, q.p.b, q.p.lo, q.p.hi, q.box.data()));

            hxMatX skewed = q.p.A;
            for (int i = contacts; i < n; i++) {
                for (int j = i + 1; j < n; j++) skewed[i][j] += 0.05f * (1.0f + std::fabs(skewed[i][j]));
            }
            hxMatX partial = q.p.A;
            for (int i = 0; i < n; i++) {
                for (int j = 0; j < n; j++) {
                    if (i >= contacts || j >= contacts) partial[i][j] = 0.0f;
                }
            }
            // The solve takes the matrix as scratch.
            hxMatX again = partial;
            RecordedRows source(skewed);
            hxVecX x(n);
            ASSERT_TRUE(MakeSolver(kind)->Solve(partial, x, q.p.b, q.p.lo, q.p.hi, q.box.data(), source));
            EXPECT_GE(source.asked.size(), 8u) << seed;
            EXPECT_EQ(std::memcmp(x.ToFloatPtr(), expected.ToFloatPtr(), size_t(n) * sizeof(float)), 0) << seed;

            // So a source may leave those entries as they are.
            RecordedRows leaving(q.p.A);
            leaving.leaveLater = true;
            hxVecX y(n);
            ASSERT_TRUE(MakeSolver(kind)->Solve(again, y, q.p.b, q.p.lo, q.p.hi, q.box.data(), leaving));
            EXPECT_EQ(std::memcmp(y.ToFloatPtr(), expected.ToFloatPtr(), size_t(n) * sizeof(float)), 0) << seed;
        }
    }
}

// Variables whose bounds are both zero take no force: they end at 0, the others as the brute
// force finds them, and the caller's matrix comes back whole. On demand, friction bounded to zero
// from the start (a contact without friction) solves bit for bit as with the whole matrix, the
// on-demand rows holding no numbers until asked for: those never asked for are never read.
TEST(LcpTest, VariablesBoundToZeroStayAtZero) {
    for (Kind kind : kKinds) {
        for (int seed = 0; seed < 10; seed++) {
            Problem p = RandomProblem(8, kind, 3100 + seed);
            for (int i = seed % 3; i < p.n; i += 3) p.lo[i] = p.hi[i] = 0.0f;
            std::vector<double> expected;
            ASSERT_TRUE(BruteForce(p, expected));
            const hxMatX before = p.A;
            hxVecX x(p.n);
            ASSERT_TRUE(MakeSolver(kind)->Solve(p.A, x, p.b, p.lo, p.hi)) << seed;
            for (int i = 0; i < p.n; i++) {
                if (p.lo[i] == 0.0f && p.hi[i] == 0.0f) {
                    EXPECT_EQ(x[i], 0.0f) << seed << " " << i;
                } else {
                    EXPECT_NEAR(x[i], expected[i], 2e-3 * (1.0 + std::fabs(expected[i]))) << seed << " " << i;
                }
            }
            EXPECT_TRUE(SameBits(p.A, before)) << seed;

            BoxProblem q = ContactProblem(10, 3200 + seed);
            const int contacts = q.p.n / 3;
            for (int f = contacts + seed % 4; f < q.p.n; f += 4) q.p.lo[f] = q.p.hi[f] = 0.0f;
            hxMatX whole = q.p.A;
            hxVecX solved(q.p.n);
            ASSERT_TRUE(MakeSolver(kind)->Solve(whole, solved, q.p.b, q.p.lo, q.p.hi, q.box.data())) << seed;
            hxMatX partial = q.p.A;
            for (int i = 0; i < q.p.n; i++) {
                for (int j = 0; j < q.p.n; j++) {
                    if (i >= contacts) {
                        partial[i][j] = std::numeric_limits<float>::quiet_NaN();
                    } else if (j >= contacts) {
                        partial[i][j] = 0.0f;
                    }
                }
            }
            RecordedRows source(q.p.A);
            hxVecX onDemand(q.p.n);
            ASSERT_TRUE(MakeSolver(kind)->Solve(partial, onDemand, q.p.b, q.p.lo, q.p.hi, q.box.data(), source));
            EXPECT_EQ(std::memcmp(onDemand.ToFloatPtr(), solved.ToFloatPtr(), size_t(q.p.n) * sizeof(float)), 0) << seed;
            for (int f = contacts + seed % 4; f < q.p.n; f += 4) EXPECT_EQ(onDemand[f], 0.0f) << seed << " " << f;
        }
    }
}

// The sixteen-lane loops (where the processor has AVX-512), the eight-lane ones (AVX2) and the
// four-lane ones give the same solution to the bit, on problems large enough that every wide
// loop runs: many clamped variables, long runs of variables at a bound, friction-like rows
// scaled by a box index.
TEST(LcpTest, WideAndNarrowLanesAgreeToTheBit) {
    for (Kind kind : kKinds) {
        for (int n : {9, 24, 41, 90}) {
            for (int seed = 0; seed < 3; seed++) {
                Problem p = RandomProblem(n, kind, 9100 + 7 * n + seed);
                const std::vector<int> box = FrictionLikeLastThird(p);
                for (const int* boxIndex : {static_cast<const int*>(nullptr), static_cast<const int*>(box.data())}) {
                    hxVecX wide(n), eight(n), narrow(n);
                    hxLCPAllowWideLanes(true);
                    const bool wideSolved = MakeSolver(kind)->Solve(p.A, wide, p.b, p.lo, p.hi, boxIndex);
                    hxLCPAllowWidestLanes(false);
                    const bool eightSolved = MakeSolver(kind)->Solve(p.A, eight, p.b, p.lo, p.hi, boxIndex);
                    hxLCPAllowWidestLanes(true);
                    hxLCPAllowWideLanes(false);
                    const bool narrowSolved = MakeSolver(kind)->Solve(p.A, narrow, p.b, p.lo, p.hi, boxIndex);
                    hxLCPAllowWideLanes(true);
                    ASSERT_EQ(wideSolved, narrowSolved) << n << " " << seed;
                    ASSERT_EQ(eightSolved, narrowSolved) << n << " " << seed;
                    EXPECT_EQ(std::memcmp(wide.ToFloatPtr(), narrow.ToFloatPtr(), size_t(n) * sizeof(float)), 0)
                        << n << " " << seed << (boxIndex != nullptr ? " with box indexes" : "");
                    EXPECT_EQ(std::memcmp(eight.ToFloatPtr(), narrow.ToFloatPtr(), size_t(n) * sizeof(float)), 0)
                        << n << " eight lanes " << seed << (boxIndex != nullptr ? " with box indexes" : "");
                    if (boxIndex == nullptr) {
                        EXPECT_TRUE(Complementary(p, wide, 2e-3)) << n << " " << seed;
                    }
                }
            }
        }
    }
}

// Friction whose contact pushes nothing stands anywhere among the others; a solve that stops on
// a zero pivot in the friction counts the variables it leaves as in the order given, the
// caller's matrix comes back whole, and the rows given on demand solve to the same bits.
TEST(LcpTest, StoppedSolveCountsTheFrictionLeftInTheGivenOrder) {
    // Contact 0 pushes apart; contact 1 pushes with force 1. F is a friction row of contact 1
    // equal to that contact's row, with its residual already 0: it joins the clamped set without
    // a step and its pivot is exactly 0. G is the other friction of contact 1; a and b are
    // contact 0's.
    struct Layout {
        const char* rows;   // the four friction rows in order
        int left;           // the bounded variables the stop leaves, F included
    };
    const Layout layouts[] = {{"FGab", 4}, {"abFG", 2}, {"aFbG", 3}, {"FabG", 4}};
    for (const Layout& layout : layouts) {
        const int n = 6;
        hxMatX a(n, n);
        a.Zero();
        hxVecX b(n), lo(n), hi(n);
        std::vector<int> box(size_t(n), -1);
        a[0][0] = a[1][1] = 1.0f;
        b[0] = -1.0f;
        b[1] = 1.0f;
        lo[0] = lo[1] = 0.0f;
        hi[0] = hi[1] = INF;
        for (int k = 0; k < 4; k++) {
            const int f = 2 + k;
            const char name = layout.rows[k];
            a[f][f] = 1.0f;
            lo[f] = -0.6f;
            hi[f] = 0.6f;
            box[size_t(f)] = name == 'a' || name == 'b' ? 0 : 1;
            b[f] = name == 'F' ? 1.0f : 0.0f;
            if (name == 'F') a[f][1] = a[1][f] = 1.0f;
        }
        for (Kind kind : kKinds) {
            for (bool onDemand : {false, true}) {
                const hxMatX before = a;
                hxMatX m = a;
                if (onDemand) {
                    for (int i = 0; i < n; i++) {
                        for (int j = 0; j < n; j++) {
                            if (i >= 2 || j >= 2) m[i][j] = 0.0f;
                        }
                    }
                }
                RecordedRows source(a);
                hxVecX x(n);
                TestCommon().Clear();
                TestCVars().Set("lcp_showFailures", "1");
                const bool solved = onDemand ? MakeSolver(kind)->Solve(m, x, b, lo, hi, box.data(), source)
                                             : MakeSolver(kind)->Solve(m, x, b, lo, hi, box.data());
                EXPECT_FALSE(solved) << layout.rows;
                const std::string expected = FormatTemp("updating factorization failed (%d of 6 bounded variables ignored)", layout.left);
                EXPECT_NE(TestCommon().printed.find(expected), std::string::npos)
                    << layout.rows << (onDemand ? " on demand: " : ": ") << TestCommon().printed;
                EXPECT_EQ(x[0], 0.0f) << layout.rows;
                EXPECT_NEAR(x[1], 1.0f, 1e-6) << layout.rows;
                for (int f = 2; f < n; f++) EXPECT_EQ(x[f], 0.0f) << layout.rows << " " << f;
                if (!onDemand) {
                    EXPECT_TRUE(SameBits(m, before)) << layout.rows;
                }
                TestCVars().Clear();
                TestCommon().Clear();
            }
        }
    }
}

// Among equal steps the variable at a bound that stands first in the given order limits the
// step, wherever the friction that takes no force stands. Contact c pushes with force 1; F is a
// friction row of it bounded to 0. A and B end at their upper bound, X joins the clamped set,
// and Y's step is limited equally by A and B. B with X would make a zero pivot, A would not:
// the solve fails exactly when B stands before A once X has joined, as in the given order. Rows
// that rest at their bound untouched, put before X, set A and B in one lane or in two.
TEST(LcpTest, EqualStepsGoToTheEarliestVariableAtABoundInTheGivenOrder) {
    struct Layout {
        const char* rows;   // the five friction rows in order
        bool solved;
    };
    const Layout layouts[] = {{"FABXY", true}, {"FBAXY", false}, {"ABXYF", false}, {"BAXYF", true}, {"AFBXY", false}};
    for (const Layout& layout : layouts) {
        for (int pad : {0, 14, 15, 16}) {
            const int n = 6 + pad;
            int at[128] = {};
            for (int k = 0, p = 1; k < 5; k++, p++) {
                if (layout.rows[k] == 'X') p += pad;
                at[int(layout.rows[k])] = p;
            }
            const int A = at['A'], B = at['B'], X = at['X'], Y = at['Y'], F = at['F'];
            hxMatX a(n, n);
            a.Zero();
            hxVecX b(n), lo(n), hi(n);
            b.Zero();
            std::vector<int> box(size_t(n), 0);
            box[0] = -1;
            a[0][0] = 1.0f;
            b[0] = 1.0f;
            lo[0] = 0.0f;
            hi[0] = INF;
            for (int f = 1; f < n; f++) {
                a[f][f] = 1.0f;
                lo[f] = -0.5f;
                hi[f] = 0.5f;
            }
            for (int k = X - pad; k < X; k++) b[k] = 0.75f;
            lo[F] = hi[F] = 0.0f;
            b[A] = 0.75f;
            b[B] = 1.0f;
            b[X] = 0.75f;
            b[Y] = 3.0f;
            a[B][X] = a[X][B] = 1.0f;
            a[A][Y] = a[Y][A] = 1.0f;
            a[B][Y] = a[Y][B] = 1.0f;
            for (Kind kind : kKinds) {
                for (bool wide : {true, false}) {
                    hxLCPAllowWideLanes(wide);
                    hxMatX m = a;
                    hxVecX x(n);
                    TestCommon().Clear();
                    const bool solved = MakeSolver(kind)->Solve(m, x, b, lo, hi, box.data());
                    EXPECT_EQ(solved, layout.solved)
                        << layout.rows << " " << pad << (wide ? " wide" : "") << ": " << TestCommon().printed;
                    if (solved) {
                        EXPECT_EQ(x[A], 0.5f) << layout.rows;
                        EXPECT_EQ(x[B], 0.5f) << layout.rows;
                        EXPECT_EQ(x[X], 0.25f) << layout.rows;
                    }
                    TestCommon().Clear();
                }
            }
            hxLCPAllowWideLanes(true);
        }
    }
}

#if defined(HX_SIMD_HAS_SSE2)
// The symmetric solver takes its factorisation and triangular solves from the vector processor,
// the transposed solve working in place on a vector scaled (and negated for an upward drive)
// beforehand. Under the SSE2 processor, four lanes and eight, every answer holds as under the
// generic one: the oracle's on small problems, complementarity and the generic answer within
// rounding on larger ones with friction-like rows scaled by a box index.
TEST(LcpTest, SymmetricSolverHoldsUnderEveryVectorProcessor) {
    hxSIMD_Generic generic;
    hxSIMD_SSE2 wide;
    hxSIMD_SSE2 narrow(false);
    hxSIMDProcessor* const saved = activeSIMD;
    struct Restore {
        hxSIMDProcessor* saved;
        ~Restore() { activeSIMD = saved; }
    } restore{saved};
    hxSIMDProcessor* const processors[] = {&wide, &narrow};
    for (int n = 2; n <= 8; n += 3) {
        for (int seed = 0; seed < 8; seed++) {
            Problem p = RandomProblem(n, Kind::Symmetric, 4400 + 10 * n + seed);
            std::vector<double> expected;
            ASSERT_TRUE(BruteForce(p, expected));
            for (hxSIMDProcessor* processor : processors) {
                activeSIMD = processor;
                hxVecX x(n);
                ASSERT_TRUE(MakeSolver(Kind::Symmetric)->Solve(p.A, x, p.b, p.lo, p.hi)) << n << " " << seed;
                for (int i = 0; i < n; i++) {
                    EXPECT_NEAR(x[i], expected[i], 2e-3 * (1.0 + std::fabs(expected[i])))
                        << processor->GetName() << (processor == &wide ? " wide" : " narrow") << " n " << n
                        << " seed " << seed << " i " << i;
                }
            }
        }
    }
    for (int n : {23, 41, 90}) {
        for (int seed = 0; seed < 3; seed++) {
            Problem p = RandomProblem(n, Kind::Symmetric, 4700 + 7 * n + seed);
            const std::vector<int> box = FrictionLikeLastThird(p);
            for (const int* boxIndex : {static_cast<const int*>(nullptr), static_cast<const int*>(box.data())}) {
                activeSIMD = &generic;
                hxVecX reference(n);
                ASSERT_TRUE(MakeSolver(Kind::Symmetric)->Solve(p.A, reference, p.b, p.lo, p.hi, boxIndex));
                for (hxSIMDProcessor* processor : processors) {
                    activeSIMD = processor;
                    hxVecX x(n);
                    const char* lanes = processor == &wide ? "wide" : "narrow";
                    ASSERT_TRUE(MakeSolver(Kind::Symmetric)->Solve(p.A, x, p.b, p.lo, p.hi, boxIndex))
                        << lanes << " " << n << " " << seed;
                    if (boxIndex == nullptr) {
                        EXPECT_TRUE(Complementary(p, x, 2e-3)) << lanes << " " << n << " " << seed;
                    }
                    for (int i = 0; i < n; i++) {
                        EXPECT_NEAR(x[i], reference[i], 2e-3 * (1.0 + std::fabs(reference[i])))
                            << lanes << " n " << n << " seed " << seed << " i " << i
                            << (boxIndex != nullptr ? " with box indexes" : "");
                    }
                }
            }
        }
    }
}
#endif
