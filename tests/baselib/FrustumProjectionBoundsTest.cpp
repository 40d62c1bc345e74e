// Projection bounds of boxes, bounds, frustums and windings: every sampled point of the shape
// that the view sees must project inside them, and the fixed cases of the shortcut and the cull.
#include "baselib/geometry/Box.h"
#include "baselib/geometry/Frustum.h"
#include "baselib/geometry/Winding.h"
#include "baselib/math/Angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

std::mt19937 rng(57);

float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
hxVec3 RandomVec(float r) { return hxVec3(Uniform(-r, r), Uniform(-r, r), Uniform(-r, r)); }
hxMat3 RandomAxis() { return hxAngles(Uniform(-180, 180), Uniform(-180, 180), Uniform(-180, 180)).ToMat3(); }

hxFrustum MakeFrustum(const hxVec3& origin, const hxMat3& axis, float n, float f, float l, float u) {
    hxFrustum fr;
    fr.origin = origin;
    fr.axis = axis;
    fr.SetSize(n, f, l, u);
    return fr;
}

hxFrustum RandomFrustum(float spread) {
    float f = Uniform(5, 30);
    return MakeFrustum(RandomVec(spread), RandomAxis(), Uniform(0, 2), f, f * Uniform(0.2f, 1.5f), f * Uniform(0.2f, 1.5f));
}

// Samples on a grid of the unit cube [-1, 1]^3, faces and edges included.
void ForCubeSamples(int steps, const std::function<void(float, float, float)>& visit) {
    for (int i = 0; i <= steps; i++) {
        for (int j = 0; j <= steps; j++) {
            for (int k = 0; k <= steps; k++) {
                visit(-1.0f + 2.0f * i / steps, -1.0f + 2.0f * j / steps, -1.0f + 2.0f * k / steps);
            }
        }
    }
}

// The point of a frustum (near to far) or box at unit-cube coordinates.
hxVec3 FrustumSample(const hxFrustum& fr, float a, float b, float d) {
    float x = fr.nearDistance + (a + 1.0f) * 0.5f * (fr.farDistance - fr.nearDistance);
    float s = x * fr.invFarDistance;
    return fr.origin + fr.axis[0] * x + fr.axis[1] * (b * s * fr.farLeft) + fr.axis[2] * (d * s * fr.farUp);
}

hxVec3 BoxSample(const hxBox& box, float a, float b, float d) {
    return box.center + box.axis[0] * (a * box.extents[0]) + box.axis[1] * (b * box.extents[1]) +
           box.axis[2] * (d * box.extents[2]);
}

// Counts seen samples and those whose projection falls outside the bounds.
struct Containment {
    const hxFrustum& view;
    const hxBounds& bounds;
    int seen = 0;
    int outside = 0;

    void Check(const hxVec3& world) {
        hxVec3 p = view.ToLocal(world);
        if (!(p.x > 1e-3f)) return;
        float y = p.y * view.farDistance / (p.x * view.farLeft);
        float z = p.z * view.farDistance / (p.x * view.farUp);
        if (std::fabs(y) > 1.0f || std::fabs(z) > 1.0f) return;
        seen++;
        const float e = 2e-3f;
        float ex = e * std::max(1.0f, p.x);
        if (p.x < bounds[0].x - ex || p.x > bounds[1].x + ex || y < bounds[0].y - e || y > bounds[1].y + e ||
            z < bounds[0].z - e || z > bounds[1].z + e) {
            outside++;
        }
    }
};

}  // namespace

TEST(FrustumProjectionBoundsTest, BoxBoundsContainEverySeenPoint) {
    int seenTotal = 0;
    for (int round = 0; round < 300; round++) {
        hxFrustum view = RandomFrustum(3);
        hxBox box(view.origin + RandomVec(15), hxVec3(Uniform(0.2f, 6), Uniform(0.2f, 6), Uniform(0.2f, 6)), RandomAxis());
        hxBounds pb;
        bool result = view.ProjectBox(box, pb);
        Containment c{view, pb};
        ForCubeSamples(12, [&](float a, float b, float d) {
            c.Check(BoxSample(box, a, b, d));
        });
        if (c.seen > 0) {
            EXPECT_TRUE(result) << round;
            EXPECT_EQ(c.outside, 0) << round << " of " << c.seen;
        }
        seenTotal += c.seen;
    }
    EXPECT_GT(seenTotal, 10000);
}

TEST(FrustumProjectionBoundsTest, FrustumBoundsContainEverySeenPoint) {
    int seenTotal = 0;
    for (int round = 0; round < 300; round++) {
        hxFrustum view = RandomFrustum(3);
        hxFrustum other = RandomFrustum(15);
        other.SetSize(Uniform(0, 3), Uniform(4, 12), Uniform(1, 6), Uniform(1, 6));
        hxBounds pb;
        bool result = view.ProjectFrustum(other, pb);
        Containment c{view, pb};
        ForCubeSamples(12, [&](float a, float b, float d) {
            c.Check(FrustumSample(other, a, b, d));
        });
        if (c.seen > 0) {
            EXPECT_TRUE(result) << round;
            EXPECT_EQ(c.outside, 0) << round << " of " << c.seen;
        }
        seenTotal += c.seen;
    }
    EXPECT_GT(seenTotal, 10000);
}

namespace {

bool InBox(const hxBox& box, const hxVec3& p) {
    const hxVec3 d = p - box.center;
    for (int k = 0; k < 3; k++) {
        if (std::fabs(d * box.axis[k]) > box.extents[k]) return false;
    }
    return true;
}

bool InFrustum(const hxFrustum& fr, const hxVec3& p) {
    const hxVec3 l = fr.ToLocal(p);
    return l.x >= fr.nearDistance && l.x <= fr.farDistance && std::fabs(l.y) <= l.x * fr.invFarDistance * fr.farLeft &&
           std::fabs(l.z) <= l.x * fr.invFarDistance * fr.farUp;
}

}  // namespace

TEST(FrustumProjectionBoundsTest, ClippedFrustumBoundsContainEverySeenPointOfTheCutPart) {
    int seenTotal = 0;
    for (int round = 0; round < 400; round++) {
        hxFrustum view = RandomFrustum(3);
        hxFrustum other = RandomFrustum(15);
        other.SetSize(Uniform(0, 3), Uniform(6, 20), Uniform(1, 8), Uniform(1, 8));
        // Boxes around the other frustum's middle, so that they cut its corner rays on several faces.
        const hxVec3 middle = other.origin + other.axis[0] * (other.farDistance * Uniform(0.3f, 0.9f));
        hxBox box(middle + RandomVec(3), hxVec3(Uniform(1, 8), Uniform(1, 8), Uniform(1, 8)), RandomAxis());
        hxBounds pb;
        ASSERT_TRUE(view.ProjectClippedFrustum(other, box, pb));
        Containment c{view, pb};
        ForCubeSamples(14, [&](float a, float b, float d) {
            hxVec3 p = FrustumSample(other, a, b, d);
            if (InBox(box, p)) c.Check(p);
        });
        ForCubeSamples(14, [&](float a, float b, float d) {
            hxVec3 p = BoxSample(box, a, b, d);
            if (InFrustum(other, p)) c.Check(p);
        });
        EXPECT_EQ(c.outside, 0) << round << " of " << c.seen;
        seenTotal += c.seen;
    }
    EXPECT_GT(seenTotal, 10000);
}

TEST(FrustumProjectionBoundsTest, WindingBoundsContainEverySeenPoint) {
    int seenTotal = 0;
    for (int round = 0; round < 300; round++) {
        hxFrustum view = RandomFrustum(3);
        hxVec3 center = view.origin + RandomVec(12);
        hxMat3 axis = RandomAxis();
        int sides = 3 + round % 5;
        float radius = Uniform(0.5f, 10);
        hxWinding w;
        for (int i = 0; i < sides; i++) {
            float a = 6.2831853f * i / sides;
            w.insertPoint(center + axis[1] * (radius * std::cos(a)) + axis[2] * (radius * std::sin(a)), w.GetNumPoints());
        }
        hxBounds pb;
        bool result = view.ProjectWinding(w, pb);
        Containment c{view, pb};
        const int steps = 30;
        for (int i = 0; i < sides; i++) {
            hxVec3 a = w[i].ToVec3(), b = w[(i + 1) % sides].ToVec3();
            for (int u = 0; u <= steps; u++) {
                for (int v = 0; u + v <= steps; v++) {
                    c.Check(center + (a - center) * (float(u) / steps) + (b - center) * (float(v) / steps));
                }
            }
        }
        if (c.seen > 0) {
            EXPECT_TRUE(result) << round;
            EXPECT_EQ(c.outside, 0) << round << " of " << c.seen;
        }
        seenTotal += c.seen;
    }
    EXPECT_GT(seenTotal, 10000);
}

TEST(FrustumProjectionBoundsTest, FixedCases) {
    hxFrustum view = MakeFrustum(hxVec3(0, 0, 0), hxMat3::IDENTITY, 1, 10, 5, 5);
    hxBounds pb;

    // The origin on a face of the box: the whole view across, the box's depth interval.
    hxBox around(hxVec3(2, 0, 0), hxVec3(2, 1, 1), hxMat3::IDENTITY);
    ASSERT_TRUE(view.ProjectBox(around, pb));
    EXPECT_EQ(pb[0], hxVec3(-0.0f, -1, -1));
    EXPECT_EQ(pb[1], hxVec3(4, 1, 1));

    // Beyond the +y side plane (y > x / 2) at every corner.
    hxBox beyond(hxVec3(2, 8, 0), hxVec3(1, 1, 1), hxMat3::IDENTITY);
    EXPECT_FALSE(view.ProjectBox(beyond, pb));

    // Wholly inside: exactly the projections of the corners.
    hxBox inside(hxVec3(5, 0, 0), hxVec3(1, 1, 1), hxMat3::IDENTITY);
    ASSERT_TRUE(view.ProjectBox(inside, pb));
    EXPECT_EQ(pb[0].x, 4.0f);
    EXPECT_EQ(pb[1].x, 6.0f);
    EXPECT_FLOAT_EQ(pb[1].y, 0.5f);  // y 1 at depth 4: 1 * 10 / (4 * 5)
    EXPECT_FLOAT_EQ(pb[0].z, -0.5f);

    // A box around the (+1, +1) corner ray: its entry and exit depths are added.
    hxBox corner(hxVec3(6, 3, 3), hxVec3(1, 1, 1), hxMat3::IDENTITY);
    ASSERT_TRUE(view.ProjectBox(corner, pb));
    EXPECT_EQ(pb[1].y, 1.0f);
    EXPECT_EQ(pb[1].z, 1.0f);

    // Bounds are the box with their centre and half sizes.
    hxBounds bounds;
    bounds[0].Set(3, -2, 1);
    bounds[1].Set(7, 4, 9);
    hxBounds fromBounds, fromBox;
    EXPECT_EQ(view.ProjectBounds(bounds, fromBounds),
              view.ProjectBox(hxBox(hxVec3(5, 1, 5), hxVec3(2, 3, 4), hxMat3::IDENTITY), fromBox));
    EXPECT_EQ(fromBounds[0], fromBox[0]);
    EXPECT_EQ(fromBounds[1], fromBox[1]);

    // Origin at the other frustum's far distance: the shortcut, with its depth interval.
    hxFrustum other = MakeFrustum(hxVec3(-10, 0, 0), hxMat3::IDENTITY, 2, 10, 4, 4);
    ASSERT_TRUE(view.ProjectFrustum(other, pb));
    EXPECT_EQ(pb[0], hxVec3(-8, -1, -1));
    EXPECT_EQ(pb[1], hxVec3(0, 1, 1));

    hxWinding empty;
    EXPECT_FALSE(view.ProjectWinding(empty, pb));
    EXPECT_EQ(pb[0].x, hxMath::INFINITE);
    EXPECT_EQ(pb[1].x, -hxMath::INFINITE);
}

// A winding has no point limit: one far larger than a thread's stack projects like a small one.
TEST(FrustumProjectionBoundsTest, AHugeWindingProjectsWithoutTheStack) {
    const hxFrustum view = MakeFrustum(hxVec3(0, 0, 0), hxMat3::IDENTITY, 1, 100, 50, 50);
    const auto circle = [](int sides) {
        hxWinding w;
        EXPECT_TRUE(w.SetNumPoints(sides));
        for (int i = 0; i < sides; i++) {
            const float a = 6.2831853f * float(i) / float(sides);
            w[i] = hxVec5(hxVec3(50, 10 * std::cos(a), 10 * std::sin(a)));
        }
        return w;
    };
    hxBounds small, huge;
    ASSERT_TRUE(view.ProjectWinding(circle(64), small));
    ASSERT_TRUE(view.ProjectWinding(circle(1 << 20), huge));
    for (int k = 0; k < 2; k++) {
        for (int axis = 0; axis < 3; axis++) EXPECT_NEAR(huge[k][axis], small[k][axis], 0.01f) << k << " " << axis;
    }
}

TEST(FrustumProjectionBoundsTest, ClippedFrustumFixedCases) {
    hxFrustum view = MakeFrustum(hxVec3(0, 0, 0), hxMat3::IDENTITY, 1, 100, 50, 50);
    hxBounds pb;

    // The view's origin on the other frustum's far plane: the whole view across, the overlap of
    // the box's and the frustum's depth intervals; true even when they do not overlap.
    hxFrustum around = MakeFrustum(hxVec3(-10, 0, 0), hxMat3::IDENTITY, 2, 10, 4, 4);
    ASSERT_TRUE(view.ProjectClippedFrustum(around, hxBox(hxVec3(-3, 0, 0), hxVec3(1, 1, 1), hxMat3::IDENTITY), pb));
    EXPECT_EQ(pb[0], hxVec3(-4, -1, -1));
    EXPECT_EQ(pb[1], hxVec3(-2, 1, 1));
    ASSERT_TRUE(view.ProjectClippedFrustum(around, hxBox(hxVec3(5, 0, 0), hxVec3(1, 1, 1), hxMat3::IDENTITY), pb));
    EXPECT_EQ(pb[0].x, 4.0f);
    EXPECT_EQ(pb[1].x, 0.0f);

    // A box turned a quarter about z: the other frustum's +y rays leave by one face, its -y rays
    // by another, and the ridge between them reaches deeper than any ray's exit point.
    hxFrustum ahead = MakeFrustum(hxVec3(10, 0, 0), hxMat3::IDENTITY, 1, 40, 10, 10);
    hxBox ridge(hxVec3(30, 0, 0), hxVec3(5, 5, 20), hxAngles(0, 45, 0).ToMat3());
    ASSERT_TRUE(view.ProjectClippedFrustum(ahead, ridge, pb));
    const float ridgeDepth = 30.0f + 5.0f * std::sqrt(2.0f);
    EXPECT_NEAR(pb[1].x, ridgeDepth, 1e-3f);
    EXPECT_NEAR(pb[0].x, 11.0f, 1e-4f);  // the near cap
    // The ridge is cut at the other frustum's z planes: |z| = (ridgeDepth - 10) / 4 at its depth.
    EXPECT_NEAR(pb[1].z, 2.0f * (ridgeDepth - 10.0f) / 4.0f / ridgeDepth, 1e-4f);

    // Everything beyond the view's +y plane: still true, and nothing is added across the view.
    hxFrustum aside = MakeFrustum(hxVec3(10, 80, 0), hxMat3::IDENTITY, 1, 10, 2, 2);
    ASSERT_TRUE(view.ProjectClippedFrustum(aside, hxBox(hxVec3(16, 80, 0), hxVec3(2, 2, 2), hxMat3::IDENTITY), pb));
    EXPECT_GT(pb[0].y, pb[1].y);
}
