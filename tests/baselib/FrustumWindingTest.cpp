// hxFrustum against windings: the exact test against dense sampling of the polygon, and the
// cull never rejecting a winding the exact test calls touching.
#include "baselib/geometry/Frustum.h"
#include "baselib/geometry/Winding.h"
#include "baselib/math/Angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// All draws in these tests come from this one generator with a fixed seed, so adding or removing a
// draw shifts every random case after it.
std::mt19937 rng(31);

float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
hxVec3 RandomVec(float r) { return hxVec3(Uniform(-r, r), Uniform(-r, r), Uniform(-r, r)); }
hxMat3 RandomAxis() { return hxAngles(Uniform(-180, 180), Uniform(-180, 180), Uniform(-180, 180)).ToMat3(); }

hxFrustum Fixed() {
    hxFrustum fr;
    fr.origin.Zero();
    fr.axis = hxMat3::IDENTITY;
    // Near 1, far 10, half extents 5 at the far plane. The sides widen linearly from the origin,
    // so at x = 5 the half extent is 5 / 10 * 5 = 2.5.
    fr.SetSize(1, 10, 5, 5);
    return fr;
}

// A regular polygon of the given radius about center, in the plane of axis rows 1 and 2.
hxWinding Polygon(const hxVec3& center, const hxMat3& axis, float radius, int sides) {
    hxWinding w;
    for (int i = 0; i < sides; i++) {
        float a = 6.2831853f * i / sides;
        // Inserting at index GetNumPoints() appends, which keeps the points in angular order.
        w.insertPoint(center + axis[1] * (radius * std::cos(a)) + axis[2] * (radius * std::sin(a)), w.GetNumPoints());
    }
    return w;
}

// A positive eps grows the frustum on all sides and a negative one shrinks it; AgainstSampling
// uses both signs.
bool Inside(const hxFrustum& fr, const hxVec3& world, float eps) {
    hxVec3 p = fr.ToLocal(world);
    if (p.x < fr.nearDistance - eps || p.x > fr.farDistance + eps) return false;
    // The clamp matters when near is 0 and eps is positive: p.x may then be slightly negative, and
    // the side limits must not turn negative with it.
    float w = std::max(p.x, 0.0f) / fr.farDistance;
    return std::fabs(p.y) <= w * fr.farLeft + eps && std::fabs(p.z) <= w * fr.farUp + eps;
}

// Points over the polygon: fans from the centre to each edge.
bool SampledTouch(const hxFrustum& fr, const hxWinding& w, float eps) {
    hxVec3 c = w.GetCenter();
    const int steps = 40;
    for (int i = 0; i < w.GetNumPoints(); i++) {
        hxVec3 a = w[i].ToVec3(), b = w[(i + 1) % w.GetNumPoints()].ToVec3();
        for (int u = 0; u <= steps; u++) {
            // u + v <= steps keeps each sample inside the triangle of centre, a and b. With 40
            // steps that is 41 * 42 / 2 = 861 samples per edge.
            for (int v = 0; u + v <= steps; v++) {
                hxVec3 p = c + (a - c) * (float(u) / steps) + (b - c) * (float(v) / steps);
                if (Inside(fr, p, eps)) return true;
            }
        }
    }
    return false;
}

TEST(FrustumWindingTest, Cases) {
    hxFrustum fr = Fixed();
    hxWinding empty;
    EXPECT_FALSE(fr.IntersectsWinding(empty));
    EXPECT_TRUE(fr.CullWinding(empty));
    hxWinding inside = Polygon(hxVec3(5, 0, 0), hxMat3::IDENTITY, 1, 5);
    EXPECT_TRUE(fr.IntersectsWinding(inside));
    EXPECT_FALSE(fr.CullWinding(inside));
    hxWinding before = Polygon(hxVec3(0.5f, 0, 0), hxMat3::IDENTITY, 0.2f, 4);
    EXPECT_FALSE(fr.IntersectsWinding(before));
    EXPECT_TRUE(fr.CullWinding(before));
    // far larger than the frustum, its points outside different planes: only its face crosses
    hxWinding huge = Polygon(hxVec3(5, 0, 0), hxMat3::IDENTITY, 100, 6);
    EXPECT_FALSE(fr.CullWinding(huge));
    EXPECT_TRUE(fr.IntersectsWinding(huge));
    // Its y runs from about 27 to 33, while the frustum reaches just 2.5 at x = 5.
    hxWinding beside = Polygon(hxVec3(5, 30, 0), hxMat3::IDENTITY, 3, 6);
    EXPECT_FALSE(fr.IntersectsWinding(beside));
}

TEST(FrustumWindingTest, AgainstSampling) {
    int hits = 0;
    for (int round = 0; round < 400; round++) {
        hxFrustum fr;
        fr.origin = RandomVec(1);
        fr.axis = RandomAxis();
        // About a quarter of the rounds put the near plane at 0, where the frustum closes to a
        // point at its origin.
        float n = rng() % 4 == 0 ? 0.0f : Uniform(0.2f, 2);
        fr.SetSize(n, n + Uniform(1, 6), Uniform(0.5f, 4), Uniform(0.5f, 4));
        hxWinding w = Polygon(fr.origin + RandomVec(6), RandomAxis(), Uniform(0.3f, round % 4 == 0 ? 20.0f : 4.0f),
                              3 + static_cast<int>(rng() % 6));
        bool exact = fr.IntersectsWinding(w);
        // Sampling can miss a touch, so a miss proves nothing here. A hit in the slightly shrunk
        // frustum is a definite overlap that the exact test must report.
        if (SampledTouch(fr, w, -1e-4f)) {
            EXPECT_TRUE(exact) << round;
        }
        if (exact) {
            // The opposite direction needs a grown frustum, since a narrow overlap can fall
            // between samples.
            EXPECT_TRUE(SampledTouch(fr, w, 0.1f)) << round;
            EXPECT_FALSE(fr.CullWinding(w)) << round;
        }
        hits += exact;
    }
    // Without a minimum of hits, the checks under exact could pass by hardly ever running.
    EXPECT_GT(hits, 40);
}

}  // namespace
