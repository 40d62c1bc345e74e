// hxSphere: construction from points, the strict plane tests, segment tests against dense
// sampling and ray parameters against the closed-form roots; the zero constants.
#include "baselib/geometry/Sphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

TEST(Sphere, ZeroConstants) {
    EXPECT_EQ(zeroBounds[0], hxVec3(0, 0, 0));
    EXPECT_EQ(zeroBounds[1], hxVec3(0, 0, 0));
    EXPECT_EQ(zeroBox.center, hxVec3(0, 0, 0));
    EXPECT_EQ(zeroBox.extents, hxVec3(0, 0, 0));
    // Even the empty box has the identity as its axis, not a zero matrix.
    EXPECT_EQ(zeroBox.axis, hxMat3::IDENTITY);
    EXPECT_EQ(zeroSphere.origin, hxVec3(0, 0, 0));
    EXPECT_EQ(zeroSphere.radius, 0.0f);
}

TEST(Sphere, FromPoints) {
    // Nonzero starting values show that the call with no points really resets the sphere.
    hxSphere s(hxVec3(9, 9, 9), 9);
    s.FromPoints(nullptr, 0);
    EXPECT_EQ(s.origin, hxVec3(0, 0, 0));
    EXPECT_EQ(s.radius, 0.0f);

    hxVec3 one(1, -2, 3);
    // A single point becomes the centre itself with radius 0.
    s.FromPoints(&one, 1);
    EXPECT_EQ(s.origin, one);
    EXPECT_EQ(s.radius, 0.0f);

    const hxVec3 c(3, -4, 5);
    hxVec3 corners[8];
    for (int i = 0; i < 8; i++) {
        // The three low bits of i choose the signs, so 5 gives (1, -1, 1) and the loop visits all
        // eight corners of a cube of side 2 around c.
        corners[i] = c + hxVec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
    }
    s.FromPoints(corners, 8);
    EXPECT_EQ(s.origin, c);
    // The radius is half of the cube's diagonal, the square root of 1 + 1 + 1.
    EXPECT_NEAR(s.radius, std::sqrt(3.0f), 2e-7f);
}

TEST(Sphere, PlaneSideAndDistance) {
    // Centre 5 in front of z = 0 with radius 2.
    hxSphere s(hxVec3(1, 1, 5), 2);
    hxPlane up(0, 0, 1, 0);
    hxPlane down(0, 0, -1, 0);
    // The centre's distance is reduced by the radius towards zero: 5 - 2 = 3 in front, and -5 + 2
    // = -3 behind.
    EXPECT_FLOAT_EQ(s.PlaneDistance(up), 3.0f);
    EXPECT_FLOAT_EQ(s.PlaneDistance(down), -3.0f);
    // The plane is z = 6, so the centre is 1 behind it. That is less than the radius, and an
    // intersected plane has distance 0.
    EXPECT_EQ(s.PlaneDistance(hxPlane(0, 0, 1, -6)), 0.0f);
    EXPECT_EQ(s.PlaneSide(up, 0.5f), PLANESIDE_FRONT);
    EXPECT_EQ(s.PlaneSide(down, 0.5f), PLANESIDE_BACK);
    // Exactly radius + epsilon away is still a crossing.
    EXPECT_EQ(s.PlaneSide(up, 3.0f), PLANESIDE_CROSS);
    EXPECT_EQ(s.PlaneSide(down, 3.0f), PLANESIDE_CROSS);
    EXPECT_EQ(s.PlaneSide(hxPlane(0, 0, 1, -5), 0.0f), PLANESIDE_CROSS);
}

TEST(Sphere, LineIntersectionAgainstSampling) {
    hxSphere s(hxVec3(1, 2, 3), 1.5f);
    // Tangent: touching only.
    EXPECT_FALSE(s.LineIntersection(hxVec3(-5, 2, 4.5f), hxVec3(5, 2, 4.5f)));
    // Both ends lie inside, so the segment counts as a hit without crossing the surface.
    EXPECT_TRUE(s.LineIntersection(hxVec3(1, 2, 3.1f), hxVec3(1.2f, 2, 3)));
    // Pointing away: only the start matters.
    EXPECT_TRUE(s.LineIntersection(hxVec3(1, 2, 4), hxVec3(1, 2, 40)));
    // The start is 1.6 from the centre, just outside the radius of 1.5, and the segment leads away
    // from there.
    EXPECT_FALSE(s.LineIntersection(hxVec3(1, 2, 4.6f), hxVec3(1, 2, 40)));

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-4, 6);
    int hits = 0;
    for (int n = 0; n < 400; n++) {
        hxVec3 a(u(rng), u(rng), u(rng));
        hxVec3 b(u(rng), u(rng), u(rng));
        float best = 1e30f;
        for (int i = 0; i <= 2000; i++) {
            // A segment is at most about 17.3 long, so the samples are less than 0.009 apart and
            // the closest one misses the true minimum by far less than the 0.02 margin below.
            best = std::min(best, (a + (b - a) * (i / 2000.0f) - s.origin).Length());
        }
        if (std::fabs(best - s.radius) < 0.02f) {
            continue;  // too close to tangent for the sampling to decide
        }
        bool expected = best < s.radius;
        hits += expected;
        EXPECT_EQ(s.LineIntersection(a, b), expected) << n;
    }
    // Makes sure that the random segments tested real hits and not just misses.
    EXPECT_GT(hits, 20);
}

TEST(Sphere, RayIntersection) {
    hxSphere s(hxVec3(0, 0, 0), 2);
    float s1 = 0;
    float s2 = 0;
    // From inside: leaves ahead, entered behind.
    EXPECT_TRUE(s.RayIntersection(hxVec3(0, 0, 1), hxVec3(0, 0, 1), s1, s2));
    EXPECT_FLOAT_EQ(s1, 1.0f);
    EXPECT_FLOAT_EQ(s2, -3.0f);
    // The parameter scales with the direction's length.
    EXPECT_TRUE(s.RayIntersection(hxVec3(-5, 0, 0), hxVec3(2, 0, 0), s1, s2));
    // Solving -5 + 2t = 2 gives 3.5, and -5 + 2t = -2 gives 1.5.
    EXPECT_FLOAT_EQ(s1, 3.5f);
    EXPECT_FLOAT_EQ(s2, 1.5f);

    // Marker values show that a miss leaves both outputs alone.
    s1 = 11;
    s2 = 22;
    EXPECT_FALSE(s.RayIntersection(hxVec3(-5, 3, 0), hxVec3(1, 0, 0), s1, s2));
    EXPECT_EQ(s1, 11.0f);
    EXPECT_EQ(s2, 22.0f);
    // A zero direction fails even from the centre, since the roots would need a division by its
    // squared length.
    EXPECT_FALSE(s.RayIntersection(hxVec3(0, 0, 0), hxVec3(0, 0, 0), s1, s2));
    EXPECT_EQ(s1, 11.0f);
    EXPECT_EQ(s2, 22.0f);

    // Closed-form roots of |p + t d|^2 = r^2.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-3, 3);
    for (int n = 0; n < 200; n++) {
        hxVec3 p(u(rng), u(rng), u(rng));
        hxVec3 d(u(rng), u(rng), u(rng));
        // b leaves out the usual factor 2, so the roots are (-b ± sqrt(b² - ac)) / a. The 4.0 is
        // the squared radius.
        double a = d * d, b = d * p, c = p * p - 4.0;
        double disc = b * b - a * c;
        bool hit = s.RayIntersection(p, d, s1, s2);
        // Close to a tangent, rounding alone may decide between hit and miss, so such rays are
        // skipped.
        if (std::fabs(disc) < 1e-3) {
            continue;
        }
        ASSERT_EQ(hit, disc > 0) << n;
        if (hit) {
            // The tolerance grows with the parameter, because short directions give large values
            // with a larger absolute error.
            EXPECT_NEAR(s1, (-b + std::sqrt(disc)) / a, 1e-4 * (1 + std::fabs(s1)));
            EXPECT_NEAR(s2, (-b - std::sqrt(disc)) / a, 1e-4 * (1 + std::fabs(s2)));
        }
    }
}
