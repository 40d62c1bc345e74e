// hxFrustum: corners and culls on a fixed frustum, and the exact segment, box, bounds, frustum
// and sphere tests against dense sampling; the conservative culls never cull what intersects.
#include "baselib/geometry/Frustum.h"
#include "baselib/math/Angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Checks the yes-or-no frustum tests and the ray scales, first with hand-computed cases and then
// on random shapes. The random tests sample a shape densely and apply the simple membership checks
// Inside and InsideBox, which share no code with the intersection methods. A negative tolerance
// shrinks a shape, so a sample found inside proves a hit; a positive one grows it, so a reported
// hit must have a sample nearby. Cases between the two tolerances are left undecided, because
// sampling cannot settle them. The looser culls are then required to keep whatever the exact tests
// accept.
std::mt19937 rng(23);

float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
hxVec3 RandomVec(float r) { return hxVec3(Uniform(-r, r), Uniform(-r, r), Uniform(-r, r)); }
hxMat3 RandomAxis() { return hxAngles(Uniform(-180, 180), Uniform(-180, 180), Uniform(-180, 180)).ToMat3(); }

hxFrustum Fixed() {
    hxFrustum fr;
    fr.origin.Zero();
    fr.axis = hxMat3::IDENTITY;
    fr.SetSize(1, 10, 5, 5);
    return fr;
}

hxFrustum RandomFrustum(float spread) {
    hxFrustum fr;
    fr.origin = RandomVec(spread);
    fr.axis = RandomAxis();
    // About one frustum in four gets a near distance of 0, which shrinks the near face to a point
    // at the origin. That degenerate pyramid is where face and edge tests most easily go wrong.
    float n = rng() % 4 == 0 ? 0.0f : Uniform(0.2f, 2);
    fr.SetSize(n, n + Uniform(1, 6), Uniform(0.5f, 4), Uniform(0.5f, 4));
    return fr;
}

hxBox RandomBox(float spread) {
    return hxBox(RandomVec(spread), hxVec3(Uniform(0.1f, 2), Uniform(0.1f, 2), Uniform(0.1f, 2)), RandomAxis());
}

// Inside test in the frame with a tolerance that grows every face outwards.
bool Inside(const hxFrustum& fr, const hxVec3& world, float eps) {
    hxVec3 p = fr.ToLocal(world);
    if (p.x < fr.nearDistance - eps || p.x > fr.farDistance + eps) return false;
    // The half sizes scale with depth. Clamping at 0 matters when near is 0 and eps is positive: a
    // point slightly behind the origin would otherwise get a negative width.
    float w = std::max(p.x, 0.0f) / fr.farDistance;
    return std::fabs(p.y) <= w * fr.farLeft + eps && std::fabs(p.z) <= w * fr.farUp + eps;
}

// Projects the offset from the centre on each box axis. A negative eps shrinks the box, just as in
// Inside.
bool InsideBox(const hxBox& b, const hxVec3& p, float eps) {
    hxVec3 d = p - b.center;
    for (int k = 0; k < 3; k++) {
        if (std::fabs(d * b.axis[k]) > b.extents[k] + eps) return false;
    }
    return true;
}

// Returns (steps + 1)^3 world points, faces and corners included, so 10 steps give 1331. q is an
// offset in the box's own frame, and q * b.axis turns it into the world.
std::vector<hxVec3> BoxSamples(const hxBox& b, int steps) {
    std::vector<hxVec3> out;
    for (int i = 0; i <= steps; i++)
        for (int j = 0; j <= steps; j++)
            for (int k = 0; k <= steps; k++) {
                hxVec3 q(b.extents.x * (2.0f * i / steps - 1), b.extents.y * (2.0f * j / steps - 1),
                         b.extents.z * (2.0f * k / steps - 1));
                out.push_back(b.center + q * b.axis);
            }
    return out;
}

// Each layer across the view is scaled to its depth, so the samples fill the pyramid up to its
// side planes. With near 0 the first layer collapses into repeated copies of the origin.
std::vector<hxVec3> FrustumSamples(const hxFrustum& fr, int steps) {
    std::vector<hxVec3> out;
    for (int i = 0; i <= steps; i++) {
        float x = fr.nearDistance + (fr.farDistance - fr.nearDistance) * i / steps;
        float w = x / fr.farDistance;
        for (int j = 0; j <= steps; j++)
            for (int k = 0; k <= steps; k++) {
                hxVec3 local(x, w * fr.farLeft * (2.0f * j / steps - 1), w * fr.farUp * (2.0f * k / steps - 1));
                out.push_back(fr.origin + local * fr.axis);
            }
    }
    return out;
}

TEST(FrustumTest, CornersAndCodes) {
    hxFrustum fr = Fixed();
    EXPECT_TRUE(fr.IsValid());
    EXPECT_FALSE(hxFrustum().IsValid());
    hxVec3 ring[8], index[8], vecs[4];
    fr.ToPoints(ring);
    EXPECT_EQ(ring[0], hxVec3(1, 0.5f, 0.5f));
    EXPECT_EQ(ring[4], hxVec3(10, 5, 5));
    fr.ToIndexPointsAndCornerVecs(index, vecs);
    // The two corner orders differ. Index order starts at the lowest corner and ends at the
    // highest, while ToPoints starts with the near corner at +y and +z.
    EXPECT_EQ(index[0], hxVec3(1, -0.5f, -0.5f));
    EXPECT_EQ(index[7], hxVec3(10, 5, 5));
    EXPECT_EQ(vecs[3], hxVec3(10, 5, 5));
    // The four far corners tie at x = 10 and the four near ones at x = 1, so these lines also fix
    // how ties resolve: 7 for the maximum, 0 for the minimum.
    EXPECT_EQ(hxFrustumMaxCorner(hxVec3(1, 0, 0), fr.axis, vecs), 7);
    EXPECT_EQ(hxFrustumMinCorner(hxVec3(1, 0, 0), fr.axis, vecs), 0);

    // Each face has its own bit: near 1, far 2, +y 4, -y 8, +z 16, -z 32. A point on a face is not
    // outside, so y = 2.5 at depth 5 gives 0. The point (11, 0, -20) is past far and below -z, 2 +
    // 32 = 34.
    const std::pair<hxVec3, int> codes[] = {{hxVec3(5, 2.5f, 0), 0}, {hxVec3(5, 2.51f, 0), 4}, {hxVec3(0.5f, 0, 0), 1},
                                            {hxVec3(11, 0, 0), 2},   {hxVec3(11, 0, -20), 34}, {hxVec3(5, -3, 3), 8 | 16}};
    for (auto& [p, code] : codes) {
        // No valid code is -1, so a call that failed to write the code would be noticed.
        int c = -1;
        EXPECT_EQ(fr.CullLocalPoints(&p, 1, &c), code != 0);
        EXPECT_EQ(c, code) << p.ToString();
        EXPECT_EQ(fr.CullPoint(p), code != 0);
    }
    // With no points there is nothing to see, so the result is culled; both pointers may then be
    // null.
    EXPECT_TRUE(fr.CullLocalPoints(nullptr, 0, nullptr));
    EXPECT_TRUE(fr.ContainsPoint(hxVec3(5, 0, 0)));
    EXPECT_TRUE(fr.CullPoint(hxVec3(12, 0, 0)));

    float fractions[4] = {1, 0.5f, 1, 1};
    hxVec3 clipped[8];
    fr.ToClippedPoints(fractions, clipped);
    EXPECT_EQ(clipped[4], ring[4]);
    // Corner 1 is (10, -5, 5) at the far plane and its fraction is 0.5, which halves all three
    // components.
    EXPECT_EQ(clipped[5], hxVec3(5, -2.5f, 2.5f));

    hxFrustum moved = fr;
    moved.MoveFarDistance(20);
    // Doubling far from 10 to 20 doubles the half sizes too, so the opening angle stays the same.
    EXPECT_EQ(moved.farLeft, 10.0f);
    EXPECT_EQ(moved.invFarDistance, 1.0f / 20);
}

TEST(FrustumTest, FixedCulls) {
    hxFrustum fr = Fixed();
    EXPECT_FALSE(fr.CullSphere(hxSphere(hxVec3(5, 0, 0), 1)));
    EXPECT_FALSE(fr.CullSphere(hxSphere(hxVec3(5, 0, 0), 0.1f)));
    // The centre is outside, 0.5 above the side at y = 2.5, but only about 0.45 from the slanted
    // plane, less than the radius.
    EXPECT_FALSE(fr.CullSphere(hxSphere(hxVec3(5, 3, 0), 1)));
    EXPECT_TRUE(fr.CullSphere(hxSphere(hxVec3(5, 9, 0), 1)));
    // Bounds that only touch the far face are kept; the next line moves them 0.001 away and they
    // are culled.
    EXPECT_FALSE(fr.CullBounds(hxBounds(hxVec3(10, -1, -1), hxVec3(11, 1, 1))));
    EXPECT_TRUE(fr.CullBounds(hxBounds(hxVec3(10.001f, -1, -1), hxVec3(11, 1, 1))));
    EXPECT_FALSE(fr.CullFrustum(fr));
    hxFrustum ahead = fr;
    ahead.origin = hxVec3(20, 0, 0);
    EXPECT_TRUE(fr.CullFrustum(ahead));
    EXPECT_FALSE(fr.IntersectsFrustum(ahead));
    EXPECT_TRUE(fr.IntersectsFrustum(fr));

    EXPECT_TRUE(fr.LocalLineIntersection(hxVec3(3, 0, 0), hxVec3(6, 1, 1)));
    EXPECT_FALSE(fr.LocalLineIntersection(hxVec3(3, 20, 0), hxVec3(9, 20, 0)));
    EXPECT_FALSE(fr.LocalLineIntersection(hxVec3(1, 0, 0), hxVec3(5, 0, 0)));  // starts on the near face
    EXPECT_TRUE(fr.LocalLineIntersection(hxVec3(5, 0, 0), hxVec3(10, 0, 0)));   // ends on the far face
    hxFrustum apex = fr;
    apex.nearDistance = 0;
    // The side planes extended behind the origin form a mirrored pyramid, and this line at x = -1
    // passes through it. It must not count as a hit.
    EXPECT_FALSE(apex.LocalLineIntersection(hxVec3(-1, -10, 0), hxVec3(-1, 10, 0)));
    float s1, s2;
    // The ray starts before the near face, so the local form returns false yet still fills in both
    // scales. RayIntersection below returns true for the same ray, so the two results are not
    // interchangeable.
    EXPECT_FALSE(fr.LocalRayIntersection(hxVec3(0, 0, 0), hxVec3(1, 0, 0), s1, s2));
    EXPECT_FLOAT_EQ(s1, 1);
    EXPECT_FLOAT_EQ(s2, 10);
    EXPECT_TRUE(fr.RayIntersection(hxVec3(0, 0, 0), hxVec3(1, 0, 0), s1, s2));
    EXPECT_TRUE(fr.RayIntersection(hxVec3(5, 0, 0), hxVec3(0, 0, 0), s1, s2));
    // At y = 20 the ray would enter the side planes only at x = 40, far past 10. A miss leaves an
    // inverted interval, with s1 above s2.
    EXPECT_FALSE(fr.RayIntersection(hxVec3(0, 20, 0), hxVec3(1, 0, 0), s1, s2));
    EXPECT_EQ(s1, 1e30f);
    EXPECT_EQ(s2, -1e30f);
}

TEST(FrustumTest, SegmentsAndRaysAgainstSampling) {
    for (int round = 0; round < 500; round++) {
        hxFrustum fr = RandomFrustum(1);
        hxVec3 s = fr.origin + RandomVec(7), e = fr.origin + RandomVec(7);
        bool sampled = false, near = false;
        // A segment is at most about 24.3 long, so samples lie at most about 0.008 apart, well
        // under the 0.02 by which the frustum is grown for the near check.
        for (int i = 0; i <= 3000; i++) {
            hxVec3 p = s + (e - s) * (i / 3000.0f);
            sampled |= Inside(fr, p, -1e-4f);
            near |= Inside(fr, p, 2e-2f);
        }
        bool exact = fr.LineIntersection(s, e);
        if (sampled) {
            EXPECT_TRUE(exact) << round;
        }
        if (exact) {
            EXPECT_TRUE(near) << round;
        }
        float s1, s2;
        // With e - s as the direction, scale 0 is s and 1 is e. A segment hit therefore implies a
        // ray hit, but not the reverse, as the ray may hit outside that range.
        bool ray = fr.RayIntersection(s, e - s, s1, s2);
        if (exact) {
            EXPECT_TRUE(ray) << round;
        }
        if (ray && s2 >= s1) {
            EXPECT_TRUE(Inside(fr, s + (e - s) * s1, 1e-3f));
            EXPECT_TRUE(Inside(fr, s + (e - s) * s2, 1e-3f));
        }
    }
}

TEST(FrustumTest, BoxesAndBoundsAgainstSampling) {
    int hits = 0;
    for (int round = 0; round < 400; round++) {
        hxFrustum fr = RandomFrustum(1);
        hxBox box = RandomBox(5);
        box.center += fr.origin;
        if (round % 5 == 0) box.extents *= 8.0f;  // frustums inside boxes
        bool exact = fr.IntersectsBox(box);
        bool sampled = false;
        for (const hxVec3& p : BoxSamples(box, 10)) sampled = sampled || Inside(fr, p, -1e-4f);
        // Both shapes are sampled because a small shape inside a large one can slip between the
        // large one's grid points.
        for (const hxVec3& p : FrustumSamples(fr, 10)) sampled = sampled || InsideBox(box, p, -1e-4f);
        if (sampled) {
            EXPECT_TRUE(exact) << round;
        }
        if (exact) {
            bool near = false;
            for (const hxVec3& p : BoxSamples(box, 14)) near = near || Inside(fr, p, 0.1f);
            for (const hxVec3& p : FrustumSamples(fr, 14)) near = near || InsideBox(box, p, 0.1f);
            EXPECT_TRUE(near) << round;
            EXPECT_FALSE(fr.CullBox(box)) << round;
        }
        hits += exact;

        hxBox aligned(box.center, box.extents, hxMat3::IDENTITY);
        hxBounds bounds(box.center - box.extents, box.center + box.extents);
        // Bounds and an unrotated box with the same centre and half sizes are the same solid, so
        // the answers must match exactly, for the cull as well.
        EXPECT_EQ(fr.IntersectsBounds(bounds), fr.IntersectsBox(aligned)) << round;
        if (fr.IntersectsBounds(bounds)) {
            EXPECT_FALSE(fr.CullBounds(bounds));
        }
        EXPECT_EQ(fr.CullBounds(bounds), fr.CullBox(aligned));
    }
    // Guards the test itself: among 400 rounds there must be a fair number of both hits and
    // misses, or the conditional checks above would prove little.
    EXPECT_GT(hits, 40);
    EXPECT_LT(hits, 360);
}

TEST(FrustumTest, FrustumsAgainstSampling) {
    int hits = 0;
    for (int round = 0; round < 300; round++) {
        hxFrustum a = RandomFrustum(1);
        hxFrustum b = RandomFrustum(6);
        bool exact = a.IntersectsFrustum(b);
        // Intersection is symmetric, so swapping the frustums must not change the answer.
        EXPECT_EQ(exact, b.IntersectsFrustum(a));
        bool sampled = false;
        for (const hxVec3& p : FrustumSamples(b, 10)) sampled = sampled || Inside(a, p, -1e-4f);
        for (const hxVec3& p : FrustumSamples(a, 10)) sampled = sampled || Inside(b, p, -1e-4f);
        if (sampled) {
            EXPECT_TRUE(exact) << round;
        }
        if (exact) {
            bool near = false;
            for (const hxVec3& p : FrustumSamples(b, 14)) near = near || Inside(a, p, 0.1f);
            EXPECT_TRUE(near) << round;
            EXPECT_FALSE(a.CullFrustum(b));
            EXPECT_FALSE(b.CullFrustum(a));
        }
        hits += exact;
    }
    EXPECT_GT(hits, 30);
}

TEST(FrustumTest, SpheresAgainstSampling) {
    int hits = 0;
    for (int round = 0; round < 600; round++) {
        hxFrustum fr = RandomFrustum(1);
        hxSphere sphere(fr.origin + RandomVec(6), Uniform(0.05f, 3));
        float best = 1e30f;
        // The samples lie in the frustum, so best can only overestimate the true distance. A best
        // below the radius therefore proves a hit, while a miss needs the extra margin of the
        // sample spacing.
        for (const hxVec3& p : FrustumSamples(fr, 24)) best = std::min(best, (p - sphere.origin).Length());
        // the samples' spacing bounds how far the true distance may lie below the sampled one
        float spacing = std::max({fr.farDistance - fr.nearDistance, 2 * fr.farLeft, 2 * fr.farUp}) / 24;
        bool exact = fr.IntersectsSphere(sphere);
        if (best < sphere.radius - 1e-3f) {
            hxVec3 l = fr.ToLocal(sphere.origin);
            EXPECT_TRUE(exact) << round << " n " << fr.nearDistance << " f " << fr.farDistance << " L " << fr.farLeft
                               << " U " << fr.farUp << " local " << l.ToString(4) << " r " << sphere.radius << " best " << best;
        }
        if (best > sphere.radius + spacing) {
            EXPECT_FALSE(exact) << round;
        }
        if (exact) {
            EXPECT_FALSE(fr.CullSphere(sphere));
        }
        hits += exact;
        hxVec3 local = fr.ToLocal(sphere.origin);
        // The frustum is symmetric in y and z, so mirroring the centre must not change the answer.
        // Near tangency rounding could flip it, so those cases are skipped.
        for (const hxVec3& m : {hxVec3(local.x, -local.y, local.z), hxVec3(local.x, local.y, -local.z)}) {
            hxSphere mirrored(fr.origin + m * fr.axis, sphere.radius);
            if (std::fabs(best - sphere.radius) > 1e-2f) {
                EXPECT_EQ(fr.IntersectsSphere(mirrored), exact) << round;
            }
        }
    }
    EXPECT_GT(hits, 60);

    hxFrustum fr = Fixed();
    EXPECT_TRUE(fr.IntersectsSphere(hxSphere(hxVec3(5, 0, 0), 0.1f)));
    EXPECT_FALSE(fr.IntersectsSphere(hxSphere(hxVec3(0.5f, 0, 0), 0.5f)));  // tangent to the near face
    EXPECT_TRUE(fr.IntersectsSphere(hxSphere(hxVec3(0.5f, 0, 0), 0.51f)));
    // The sphere begins at depth 10.5, half a unit past the far face.
    EXPECT_FALSE(fr.IntersectsSphere(hxSphere(hxVec3(12, 0, 0), 1.5f)));
    // far above the top face and just beside the left one at its own depth: the nearest point is
    // on the top face further forward, not on the side edge
    hxFrustum wide;
    wide.origin.Zero();
    wide.axis = hxMat3::IDENTITY;
    wide.SetSize(0.40289f, 3.1125f, 3.89411f, 3.47146f);
    // The top plane is about 1.853 from the centre, and its nearest point, near (1.706, 0.728,
    // 1.903), lies within the top face. So a radius of 1.9076 reaches it and 1.8 does not.
    EXPECT_TRUE(wide.IntersectsSphere(hxSphere(hxVec3(0.3262f, 0.7284f, 3.1394f), 1.9076f)));
    EXPECT_FALSE(wide.IntersectsSphere(hxSphere(hxVec3(0.3262f, 0.7284f, 3.1394f), 1.8f)));
    hxFrustum apex = fr;
    apex.nearDistance = 0;
    EXPECT_TRUE(apex.IntersectsSphere(hxSphere(hxVec3(0, 0, 0), 0.1f)));
    // The centre is 0.05 behind the origin, yet the radius of 0.1 still reaches the tip of the
    // pyramid.
    EXPECT_TRUE(apex.IntersectsSphere(hxSphere(hxVec3(-0.05f, 0, 0), 0.1f)));
}

}  // namespace
