// hxBox: corners, plane, box, segment and ray tests against dense sampling and corner brute
// force; silhouettes; the point fit and growth by points and boxes always containing their input.
#include "baselib/geometry/Box.h"
#include "baselib/math/Angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Checks hxBox against its own corners, grids of sample points and small cases worked out by hand.
// Boxes, points and axes are drawn from this one generator, which all the tests share, so the
// values a test sees depend on the draws made before it: adding, reordering or filtering tests
// changes the later cases. Contains is the common yardstick, and its tolerances leave room for
// rounding and for the gaps between samples.
std::mt19937 rng(17);

float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

hxVec3 RandomVec(float r) { return hxVec3(Uniform(-r, r), Uniform(-r, r), Uniform(-r, r)); }

hxMat3 RandomAxis() { return hxAngles(Uniform(-180, 180), Uniform(-180, 180), Uniform(-180, 180)).ToMat3(); }

// The sizes are half sizes of at least 0.2, so no random box is flat and its volume can be
// sampled.
hxBox RandomBox(float spread) {
    return hxBox(RandomVec(spread), hxVec3(Uniform(0.2f, 2), Uniform(0.2f, 2), Uniform(0.2f, 2)), RandomAxis());
}

// Inside within eps, measured in the box's own coordinates.
bool Contains(const hxBox& b, const hxVec3& p, float eps) {
    const hxVec3 d = p - b.center;
    for (int k = 0; k < 3; k++) {
        if (std::fabs(d * b.axis[k]) > b.extents[k] + eps) return false;
    }
    return true;
}

// Points of a box on a grid through its volume (faces included).
std::vector<hxVec3> Samples(const hxBox& b, int steps) {
    std::vector<hxVec3> out;
    for (int i = 0; i <= steps; i++) {
        for (int j = 0; j <= steps; j++) {
            for (int k = 0; k <= steps; k++) {
                // Index 0 gives -1 and index steps gives +1, so the grid includes the corners
                // exactly. With 12 steps there are 13 * 13 * 13 = 2197 points.
                hxVec3 q(b.extents.x * (2.0f * i / steps - 1), b.extents.y * (2.0f * j / steps - 1),
                         b.extents.z * (2.0f * k / steps - 1));
                out.push_back(b.center + q * b.axis);
            }
        }
    }
    return out;
}

// Tries the points of both boxes, since a small box can fit between the grid points of a large
// one. True shows an overlap, but false does not rule one out.
bool SampledOverlap(const hxBox& a, const hxBox& b, float eps) {
    for (const hxVec3& p : Samples(a, 12)) {
        if (Contains(b, p, eps)) return true;
    }
    for (const hxVec3& p : Samples(b, 12)) {
        if (Contains(a, p, eps)) return true;
    }
    return false;
}

TEST(BoxTest, CornersMatchBounds) {
    hxBox box(hxVec3(0, 0, 0), hxVec3(1, 2, 3), hxMat3::IDENTITY);
    hxVec3 p[8], q[8];
    box.ToPoints(p);
    hxBounds(hxVec3(-1, -2, -3), hxVec3(1, 2, 3)).ToPoints(q);
    for (int i = 0; i < 8; i++) EXPECT_EQ(p[i], q[i]) << i;
    EXPECT_EQ(p[0], hxVec3(-1, -2, -3));
    EXPECT_EQ(p[6], hxVec3(1, 2, 3));
    // A box of zero size still counts as holding a point, unlike a cleared one.
    EXPECT_FALSE(hxBox::ZERO.IsCleared());
    hxBox cleared;
    cleared.Clear();
    EXPECT_TRUE(cleared.IsCleared());
}

TEST(BoxTest, PlaneAgainstCorners) {
    for (int round = 0; round < 300; round++) {
        hxBox box = RandomBox(3);
        hxVec3 n = RandomVec(1);
        n.Normalize();
        hxPlane plane(n, Uniform(-4, 4));
        hxVec3 p[8];
        box.ToPoints(p);
        float lo = 1e30f, hi = -1e30f;
        for (const hxVec3& c : p) {
            lo = std::min(lo, plane.Distance(c));
            hi = std::max(hi, plane.Distance(c));
        }
        float expect = lo > 0 ? lo : (hi < 0 ? hi : 0.0f);
        EXPECT_NEAR(box.PlaneDistance(plane), expect, 1e-4f);
        int side = box.PlaneSide(plane, 0.01f);
        // The limits sit 0.001 to either side of the epsilon of 0.01, so rounding cannot decide
        // the expected side.
        if (lo > 0.011f) {
            EXPECT_EQ(side, PLANESIDE_FRONT);
        }
        if (hi < -0.011f) {
            EXPECT_EQ(side, PLANESIDE_BACK);
        }
        if (lo < 0.009f && hi > -0.009f) {
            EXPECT_EQ(side, PLANESIDE_CROSS);
        }
    }
}

TEST(BoxTest, IntersectsBoxAgainstSampling) {
    int hits = 0;
    for (int round = 0; round < 400; round++) {
        hxBox a = RandomBox(2.5f), b = RandomBox(2.5f);
        bool exact = a.IntersectsBox(b);
        // The answer must not depend on which box asks.
        EXPECT_EQ(exact, b.IntersectsBox(a));
        if (SampledOverlap(a, b, 0.0f)) {
            EXPECT_TRUE(exact) << round;
        }
        if (exact) {
            EXPECT_TRUE(SampledOverlap(a, b, 0.05f)) << round;  // a thin overlap the grid misses
        }
        hits += exact;
    }
    // Keeps the random boxes a useful mix: with nearly all hits or nearly all misses the loop
    // would prove little.
    EXPECT_GT(hits, 50);
    EXPECT_LT(hits, 350);
    hxBox unit(hxVec3(0, 0, 0), hxVec3(1, 1, 1), hxMat3::IDENTITY);
    EXPECT_TRUE(unit.IntersectsBox(unit));
    // Faces that just touch count as intersecting, and a gap of 0.001 does not.
    EXPECT_TRUE(unit.IntersectsBox(hxBox(hxVec3(2, 0, 0), hxVec3(1, 1, 1), hxMat3::IDENTITY)));
    EXPECT_FALSE(unit.IntersectsBox(hxBox(hxVec3(2.001f, 0, 0), hxVec3(1, 1, 1), hxMat3::IDENTITY)));
}

TEST(BoxTest, SegmentAndRayAgainstSampling) {
    for (int round = 0; round < 400; round++) {
        hxBox box = RandomBox(1);
        hxVec3 s = RandomVec(4), e = RandomVec(4);
        bool sampled = false, near = false;
        for (int i = 0; i <= 2000; i++) {
            hxVec3 p = s + (e - s) * (i / 2000.0f);
            // The two flags bracket the exact answer: a sample inside requires a hit, and a hit
            // requires a sample within 0.02. Segments are at most about 13.9 long, so samples lie
            // under 0.007 apart and 0.02 is ample.
            sampled |= Contains(box, p, 0.0f);
            near |= Contains(box, p, 0.02f);
        }
        bool exact = box.LineIntersection(s, e);
        if (sampled) {
            EXPECT_TRUE(exact) << round;
        }
        if (exact) {
            EXPECT_TRUE(near) << round;
        }

        float t1, t2;
        hxVec3 dir = e - s;
        // The test covers the whole line, forwards and backwards, with t1 as entry and t2 as exit
        // in multiples of dir. Moving 0.01 beyond either one has to leave the box.
        if (box.RayIntersection(s, dir, t1, t2)) {
            EXPECT_LE(t1, t2 + 1e-5f);
            EXPECT_TRUE(Contains(box, s + dir * t1, 1e-3f));
            EXPECT_TRUE(Contains(box, s + dir * t2, 1e-3f));
            EXPECT_FALSE(Contains(box, s + dir * (t1 - 0.01f), 0.0f));
            EXPECT_FALSE(Contains(box, s + dir * (t2 + 0.01f), 0.0f));
            // The segment covers 0 to 1 on the line, so a segment that hits must overlap the range
            // t1 to t2.
            if (exact) {
                EXPECT_LE(t1, 1.0f + 1e-5f);
                EXPECT_GE(t2, -1e-5f);
            }
        } else {
            // If the whole line misses, no segment of it can hit.
            EXPECT_FALSE(exact) << round;
        }
    }
    hxBox unit(hxVec3(0, 0, 0), hxVec3(1, 1, 1), hxMat3::IDENTITY);
    float t1, t2;
    EXPECT_FALSE(unit.RayIntersection(hxVec3(-5, 2, 0), hxVec3(1, 0, 0), t1, t2));
    ASSERT_TRUE(unit.RayIntersection(hxVec3(0.5f, 0, 0), hxVec3(1, 0, 0), t1, t2));
    // A start inside the box gives a negative entry: from x = 0.5 the faces at -1 and 1 lie at
    // -1.5 and 0.5.
    EXPECT_FLOAT_EQ(t1, -1.5f);
    EXPECT_FLOAT_EQ(t2, 0.5f);
}

TEST(BoxTest, Silhouettes) {
    hxBox box(hxVec3(0, 0, 0), hxVec3(1, 2, 3), hxMat3::IDENTITY);
    hxVec3 p[8], sil[6];
    box.ToPoints(p);
    ASSERT_EQ(box.SilhouetteVertsAlong(hxVec3(1, 0, 0), sil), 4);
    // These are the four corners with x = -1, the face that looks against the direction. The order
    // round the outline is checked too.
    const int corners[] = {7, 4, 0, 3};
    for (int i = 0; i < 4; i++) EXPECT_EQ(sil[i], p[corners[i]]);
    // Two faces look against this direction, so the outline has six corners. A zero direction
    // gives none, and so does a viewpoint inside the box.
    EXPECT_EQ(box.SilhouetteVertsAlong(hxVec3(1, 1, 0), sil), 6);
    EXPECT_EQ(sil[0], p[3]);
    EXPECT_EQ(box.SilhouetteVertsAlong(hxVec3(0, 0, 0), sil), 0);
    ASSERT_EQ(box.SilhouetteVertsSeenFrom(hxVec3(-1, 0.5f, 1), sil), 4);  // in the -x face plane
    for (int i = 0; i < 4; i++) EXPECT_EQ(sil[i], p[corners[i]]);
    EXPECT_EQ(box.SilhouetteVertsSeenFrom(hxVec3(0, 0, 0), sil), 0);
    // seen from far away along a direction, the outline is the one along that direction
    for (int round = 0; round < 50; round++) {
        hxBox r = RandomBox(1);
        hxVec3 dir = RandomVec(1);
        hxVec3 a[6], b[6];
        int na = r.SilhouetteVertsAlong(dir, a);
        // From 10000 times dir away the view lines are almost parallel, so both calls must agree
        // on the count, the corners and their order.
        int nb = r.SilhouetteVertsSeenFrom(r.center - dir * 1e4f, b);
        ASSERT_EQ(na, nb);
        for (int i = 0; i < na; i++) EXPECT_EQ(a[i], b[i]);
    }
}

TEST(BoxTest, FromPointsContainsPoints) {
    hxVec3 block[8];
    hxBounds(hxVec3(3, -1, 2), hxVec3(5, 3, 8)).ToPoints(block);
    hxBox box;
    box.FromPoints(block, 8);
    EXPECT_NEAR(box.extents.x, 1, 1e-4f);
    EXPECT_NEAR(box.extents.y, 2, 1e-4f);
    EXPECT_NEAR(box.extents.z, 3, 1e-4f);
    // An axis may point either way along its line, so only its magnitude is compared.
    EXPECT_NEAR(std::fabs(box.axis[0].x), 1, 1e-5f);
    EXPECT_NEAR(std::fabs(box.axis[2].z), 1, 1e-5f);
    EXPECT_NEAR((box.center - hxVec3(4, 1, 5)).Length(), 0, 1e-4f);

    for (int round = 0; round < 100; round++) {
        hxBox shape = RandomBox(5);
        std::vector<hxVec3> pts;
        // Counts go from 1 to 60, so the fit also meets sets that span no volume, such as one, two
        // or three points. The axes must still come out with unit length.
        int n = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < n; i++) {
            hxVec3 q(Uniform(-1, 1) * shape.extents.x, Uniform(-1, 1) * shape.extents.y, Uniform(-1, 1) * shape.extents.z);
            pts.push_back(shape.center + q * shape.axis);
        }
        box.FromPoints(pts.data(), n);
        for (const hxVec3& p : pts) EXPECT_TRUE(Contains(box, p, 1e-4f)) << round;
        for (int k = 0; k < 3; k++) EXPECT_NEAR(box.axis[k].Length(), 1, 1e-4f);
    }
}

TEST(BoxTest, AddPointContainsAll) {
    hxBox box;
    box.Clear();
    // The first point after Clear becomes the centre, with zero extents and the identity axes.
    EXPECT_TRUE(box.AddPoint(hxVec3(1, 2, 3)));
    EXPECT_EQ(box.center, hxVec3(1, 2, 3));
    EXPECT_EQ(box.extents, hxVec3(0, 0, 0));
    EXPECT_EQ(box.axis, hxMat3::IDENTITY);

    // a point straight along a negative axis: the new frame's second axis would vanish
    hxBox unit(hxVec3(0, 0, 0), hxVec3(1, 1, 1), hxMat3::IDENTITY);
    EXPECT_TRUE(unit.AddPoint(hxVec3(-5, 0, 0)));
    EXPECT_TRUE(Contains(unit, hxVec3(-5, 0, 0), 1e-4f));
    EXPECT_TRUE(Contains(unit, hxVec3(1, 1, 1), 1e-4f));
    EXPECT_TRUE(Contains(unit, hxVec3(1, -1, -1), 1e-4f));

    for (int round = 0; round < 50; round++) {
        box.Clear();
        std::vector<hxVec3> pts;
        for (int i = 0; i < 30; i++) {
            pts.push_back(RandomVec(4));
            box.AddPoint(pts.back());
            // Adding a point can turn the whole frame, so every earlier point is checked again
            // after each step. The tolerance is wider than in the fit, as rounding builds up over
            // 30 additions.
            for (const hxVec3& p : pts) ASSERT_TRUE(Contains(box, p, 2e-3f)) << round << " " << i;
        }
        hxBox before = box;
        // A point already inside must return false and leave the box unchanged to the last byte.
        EXPECT_FALSE(box.AddPoint(box.center));
        EXPECT_EQ(std::memcmp(&before, &box, sizeof(box)), 0);
    }
}

TEST(BoxTest, AddBoxContainsBoth) {
    hxBox big(hxVec3(0, 0, 0), hxVec3(3, 3, 3), hxMat3::IDENTITY);
    // Whatever its random axes, no corner lies farther from the origin than 0.5 + 1.74 = 2.24, so
    // this box always fits within the half size of 3.
    hxBox small(hxVec3(0.5f, 0, 0), hxVec3(1, 1, 1), RandomAxis());
    hxBox copy = big;
    EXPECT_FALSE(copy.AddBox(small));
    copy = small;
    EXPECT_TRUE(copy.AddBox(big));
    // When the added box holds the current one, the result is that box exactly, not a new fit
    // round both.
    EXPECT_EQ(std::memcmp(&copy, &big, sizeof(big)), 0);
    hxBox cleared;
    cleared.Clear();
    EXPECT_FALSE(copy.AddBox(cleared));

    for (int round = 0; round < 200; round++) {
        hxBox a = RandomBox(4), b = RandomBox(4);
        // Every tenth round the centres coincide, so no direction can be taken from one centre to
        // the other.
        if (round % 10 == 0) b.center = a.center;  // no line of centres
        hxBox sum = a;
        sum.AddBox(b);
        hxVec3 p[8];
        a.ToPoints(p);
        // A box is convex, so holding the eight corners means holding everything between them.
        for (const hxVec3& c : p) EXPECT_TRUE(Contains(sum, c, 1e-3f)) << round;
        b.ToPoints(p);
        for (const hxVec3& c : p) EXPECT_TRUE(Contains(sum, c, 1e-3f)) << round;
    }
}

}  // namespace
