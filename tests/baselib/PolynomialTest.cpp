// hxPolynomial: closed-form real roots of degrees 1 to 4 and Laguerre's complex roots,
// checked against the polynomial's own values and Eigen's polynomial solver.
#include "baselib/math/Polynomial.h"

#include <unsupported/Eigen/Polynomials>
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <vector>

namespace {

// Coefficients run from the constant term up, so {4, 2} means 4 + 2x and the degree is one less
// than the count. The same vectors go to Evaluate, Scale and EigenRoots, which all rely on this
// order.
hxPolynomial Make(const std::vector<float>& c) {
    hxPolynomial p(static_cast<int>(c.size()) - 1);
    for (size_t i = 0; i < c.size(); i++) {
        p[static_cast<int>(i)] = c[i];
    }
    return p;
}

std::complex<double> Evaluate(const std::vector<float>& c, std::complex<double> x) {
    std::complex<double> v = 0;
    // Horner's scheme from the highest coefficient down, in double so that its own rounding stays
    // far below the float error being measured. The index is unsigned, hence the test before the
    // decrement.
    for (size_t i = c.size(); i-- > 0;) {
        v = v * x + static_cast<double>(c[i]);
    }
    return v;
}

// The size of the terms at x, so that a residual can be judged relative to it.
double Scale(const std::vector<float>& c, std::complex<double> x) {
    // Sums |c[k]| * |x|^k. For {-6, 1, 1} at x = 2 this gives 6 + 2 + 4 = 12, although the
    // polynomial itself is 0 there.
    double s = 0, power = 1;
    for (float k : c) {
        s += std::fabs(k) * power;
        power *= std::abs(x);
    }
    return s;
}

std::vector<std::complex<double>> EigenRoots(const std::vector<float>& c) {
    Eigen::VectorXd coeffs(c.size());
    for (size_t i = 0; i < c.size(); i++) {
        // Eigen also expects the constant term first, so no reversal is needed.
        coeffs(static_cast<int>(i)) = c[i];
    }
    Eigen::PolynomialSolver<double, Eigen::Dynamic> solver;
    solver.compute(coeffs);
    // Copied out because roots() refers to storage inside the solver, which is gone after the
    // return.
    std::vector<std::complex<double>> roots(solver.roots().data(), solver.roots().data() + solver.roots().size());
    return roots;
}

}  // namespace

TEST(PolynomialTest, ClosedFormRealRoots) {
    struct Case {
        std::vector<float> c;
        std::vector<float> roots;  // in the order the closed forms produce them
    };
    // Multiplicity is reported differently by degree: the double root of (x - 1)^2 counts once,
    // but the triple root of x^3 counts three times. The last case is (x^2/2 + 1)^2, which is
    // never below 1.
    Case cases[] = {
        {{4, 2}, {-2}},
        {{4, -5}, {0.8f}},
        {{1, -2, 1}, {1}},                     // double root: one
        {{1, 0, 1}, {}},                       // x^2 + 1: none
        {{-6, 1, 1}, {-3, 2}},
        {{-6, 11, -6, 1}, {3, 1, 2}},          // trigonometric branch
        {{-12, 22, -12, 2}, {3, 1, 2}},        // leading 2: same roots
        {{-1, 0, 0, 1}, {1}},                  // one real cube root
        {{0, 0, 0, 1}, {0, 0, 0}},             // discriminant exactly 0
        {{-1, 0, 0, 0, 1}, {1, -1}},           // x^4 - 1
        {{24, -50, 35, -10, 1}, {4, 3, 2, 1}}, // (x-1)(x-2)(x-3)(x-4)
        {{1, 0, 1, 0, 0.25f}, {}},             // no real roots
    };
    for (const Case& k : cases) {
        hxPolynomial p = Make(k.c);
        float roots[8];
        int n = p.GetRealRoots(roots);
        // Must be fatal: the loop below indexes both lists by n.
        ASSERT_EQ(n, static_cast<int>(k.roots.size())) << p.ToString();
        std::vector<float> got(roots, roots + n), want = k.roots;
        // Sorting both sides makes the check independent of the order in which roots are produced;
        // {3, 1, 2} is compared as {1, 2, 3}.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        for (int i = 0; i < n; i++) {
            EXPECT_NEAR(got[i], want[i], 2e-3f) << p.ToString();
        }
    }
    float roots[4];
    // An empty polynomial and a constant both report no roots.
    EXPECT_EQ(hxPolynomial().GetRealRoots(roots), 0);
    EXPECT_EQ(hxPolynomial(0).GetRealRoots(roots), 0);
}

TEST(PolynomialTest, RealRootsAreRootsOfThePolynomial) {
    // Random polynomials of degrees 1 to 4: every reported root lies near a real root that
    // Eigen finds, and the count matches (away from near-double roots). The closed forms
    // work in single precision and cancel in Cardano's sum, so the bound is loose.
    hxRandom r(11);
    // Largest relative root error seen so far, indexed by degree; slot 0 stays unused.
    double worst[5] = {0, 0, 0, 0, 0};
    for (int trial = 0; trial < 400; trial++) {
        int degree = 1 + trial % 4;
        std::vector<float> c(degree + 1);
        for (float& v : c) {
            v = r.RandomFloatSigned() * 10.0f;
        }
        // Keeps the leading coefficient away from zero, where the degree would effectively drop
        // and a root would run off towards infinity.
        if (std::fabs(c[degree]) < 0.5f) {
            c[degree] = 1.0f;
        }
        hxPolynomial p = Make(c);
        float roots[4];
        int n = p.GetRealRoots(roots);
        auto all = EigenRoots(c);
        for (int i = 0; i < n; i++) {
            EXPECT_LT(std::abs(Evaluate(c, roots[i])), 1e-2 * Scale(c, roots[i])) << p.ToString(3);
            // If Eigen has no real root to match, this huge value survives into worst and fails
            // the bounds at the end.
            double nearest = 1e30;
            for (const auto& z : all) {
                if (std::fabs(z.imag()) < 1e-3) {
                    nearest = std::min(nearest, std::fabs(z.real() - roots[i]) / std::max(1.0, std::fabs(z.real())));
                }
            }
            worst[degree] = std::max(worst[degree], nearest);
        }
        int real = 0;
        bool nearDouble = false;
        for (const auto& z : all) {
            // Stricter than the 1e-3 used for matching. Imaginary parts between 1e-6 and 0.05
            // suggest a real pair that has just merged or split, where float rounding can change
            // the count, so such a trial skips the count check.
            if (std::fabs(z.imag()) < 1e-6) {
                real++;
            } else if (std::fabs(z.imag()) < 0.05) {
                nearDouble = true;
            }
        }
        for (size_t i = 0; i < all.size(); i++) {
            // Two close real roots are just as fragile: they can be reported as two, one or none.
            for (size_t j = i + 1; j < all.size(); j++) {
                nearDouble = nearDouble || std::abs(all[i] - all[j]) < 0.05;
            }
        }
        if (!nearDouble) {
            EXPECT_EQ(n, real) << p.ToString(3);
        }
    }
    // Bounds loosen with degree, as a linear root takes one division while cubics and quartics
    // chain several roundings.
    EXPECT_LT(worst[1], 1e-6);
    EXPECT_LT(worst[2], 1e-5);
    EXPECT_LT(worst[3], 5e-3);
    EXPECT_LT(worst[4], 5e-3);
}

TEST(PolynomialTest, ComplexRootsAgainstEigen) {
    std::vector<std::vector<float>> cases = {
        {-2, 3, 4, 1}, {-2, 3, 4, 5}, {1, 0, 1}, {5, 2, 1}, {-1, 0, 0, 0, 1}, {1, 2, 3, 4, -5},
        {-120, 274, -225, 85, -15, 1}, {-120, -68, -27, 3, 3, 1}, {1, 0, 0, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        hxPolynomial p = Make(c);
        int degree = p.GetDegree();
        std::vector<hxComplex> roots(degree);
        ASSERT_EQ(p.GetComplexRoots(roots.data()), degree);
        for (int i = 1; i < degree; i++) {
            // Equality is allowed because conjugate roots share a real part, such as -1 + 2i and
            // -1 - 2i for {5, 2, 1}.
            EXPECT_LE(roots[i - 1].re, roots[i].re);  // ascending real parts
        }
        auto expected = EigenRoots(c);
        // Each Eigen root may be claimed once. Otherwise a root found twice would match the same
        // partner twice and hide a missing one.
        std::vector<bool> used(expected.size(), false);
        for (const hxComplex& z : roots) {
            std::complex<double> x(z.re, z.im);
            EXPECT_LT(std::abs(Evaluate(c, x)), 1e-4 * Scale(c, x)) << p.ToString();
            // Matched one to one with Eigen's roots.
            size_t best = 0;
            double bestDistance = 1e30;
            for (size_t k = 0; k < expected.size(); k++) {
                double dist = std::abs(expected[k] - x);
                if (!used[k] && dist < bestDistance) {
                    best = k;
                    bestDistance = dist;
                }
            }
            used[best] = true;
            EXPECT_LT(bestDistance, 1e-3 * std::max(1.0, std::abs(x))) << p.ToString();
        }
    }
}

TEST(PolynomialTest, HigherDegreesTakeTheRealRootsOfLaguerre) {
    float roots[8];
    // This is (x - 1)(x - 2)(x - 3)(x - 4)(x - 5). The roots are compared by index without
    // sorting, so ascending order is part of the check.
    hxPolynomial five = Make({-120, 274, -225, 85, -15, 1});
    ASSERT_EQ(five.GetRealRoots(roots), 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_NEAR(roots[i], i + 1.0f, 1e-3f);
    }
    // (x - 3)(x^2 + 2x + 5)(x^2 + 4x + 8): the complex roots sort first.
    hxPolynomial mixed = Make({-120, -68, -27, 3, 3, 1});
    // The real parts are -2, -2, -1, -1 and 3, so the single real root comes last among the
    // complex ones yet must be written to slot 0.
    ASSERT_EQ(mixed.GetRealRoots(roots), 1);
    EXPECT_NEAR(roots[0], 3.0f, 1e-4f);
}

TEST(PolynomialTest, LaguerreFindsARootFromZero) {
    hxComplex a[] = {hxComplex(2, 0), hxComplex(0, 0), hxComplex(1, 0)};  // z^2 + 2
    // Holds the starting guess on entry and the root on return. The derivative of z^2 + 2 is zero
    // here, which would stall Newton's method, but Laguerre's step also uses the second
    // derivative.
    hxComplex x(0, 0);
    int iterations = hxPolynomial::LaguerreRoot(a, 2, x);
    EXPECT_GE(iterations, 1);
    EXPECT_LE(iterations, 81);
    EXPECT_NEAR(x.re, 0.0f, 1e-6f);
    // Either conjugate is a valid answer, so the sign of the imaginary part is ignored.
    EXPECT_NEAR(std::fabs(x.im), std::sqrt(2.0f), 1e-5f);
}

TEST(PolynomialTest, ComplexArithmetic) {
    hxComplex a(3, 4), b(1, -2);
    EXPECT_EQ(a.Abs(), 5.0f);
    EXPECT_EQ(hxComplex(-3, 0).Abs(), 3.0f);
    EXPECT_EQ(hxComplex(0, -2).Abs(), 2.0f);
    // Squaring directly would give 1e60, far above the float limit of about 3.4e38.
    EXPECT_FLOAT_EQ(hxComplex(1e30f, 1e30f).Abs(), 1.4142135e30f);  // scaled: no overflow
    // (3 + 4i)(1 + 2i) / 5 = (-5 + 10i) / 5 = -1 + 2i.
    hxComplex q = a / b;
    EXPECT_FLOAT_EQ(q.re, -1.0f);
    EXPECT_FLOAT_EQ(q.im, 2.0f);
    hxComplex s = hxComplex(-4, 0).Sqrt();
    EXPECT_EQ(s, hxComplex(0, 2));
    s = hxComplex(3, 4).Sqrt();
    EXPECT_FLOAT_EQ(s.re, 2.0f);
    EXPECT_FLOAT_EQ(s.im, 1.0f);
    // The root with the non-negative real part is expected: 1 - 2i and -1 + 2i both square to -3 -
    // 4i.
    s = hxComplex(-3, -4).Sqrt();
    EXPECT_FLOAT_EQ(s.re, 1.0f);
    EXPECT_FLOAT_EQ(s.im, -2.0f);
    EXPECT_EQ(hxComplex(0, 0).Sqrt(), hxComplex(0, 0));
}

TEST(PolynomialTest, StorageCopiesAndText) {
    hxPolynomial p(1, 2, 3);
    EXPECT_STREQ(p.ToString(1), "1 2 3");
    hxPolynomial q;
    EXPECT_EQ(q.GetDegree(), -1);
    EXPECT_STREQ(q.ToString(), "");
    q = p;
    EXPECT_EQ(q.GetDegree(), 2);
    q[0] = 7;
    EXPECT_EQ(p[0], 1.0f);  // copies own their storage
    hxPolynomial big = Make({1, 2, 3, 4, 5, 6, 7, 8, 9});
    // q held three coefficients, so assignment has to make room for nine.
    q = big;
    EXPECT_STREQ(q.ToString(0), "1 2 3 4 5 6 7 8 9");
    hxPolynomial copy(q);
    EXPECT_STREQ(copy.ToString(0), "1 2 3 4 5 6 7 8 9");
    q = hxPolynomial(1, 1);  // smaller: keeps its storage
    // None of the nine earlier coefficients may show up in the text after shrinking.
    EXPECT_STREQ(q.ToString(0), "1 1");
    hxPolynomial::Test();  // the start-up check runs again without trouble
}
