// hxFrustum planes, extents, constraints, the frustums that enclose a sphere or a box seen from
// a point, the clipping supports and the projection bounds, against corners and sampling.
#include "baselib/geometry/Frustum.h"
#include "baselib/math/Angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Checks what a frustum reports about itself, and the frustums and bounds built from it, in two
// ways: against hand-computed values on one fixed frustum, and against the corners or sampled
// points of random shapes. Fixed() and RandomFrustum() supply the subjects, and the random helpers
// draw from the one generator below. The tests share that generator, so the random cases a test
// sees depend on which tests ran before it in the process. Where FromProjection returns false for
// a random case, the case is skipped.
std::mt19937 rng(29);

float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
// r bounds each component, not the length, which can reach r * sqrt(3). The order in which the
// three arguments are evaluated is unspecified, so one seed may give different vectors on
// different compilers.
hxVec3 RandomVec(float r) { return hxVec3(Uniform(-r, r), Uniform(-r, r), Uniform(-r, r)); }
hxMat3 RandomAxis() { return hxAngles(Uniform(-180, 180), Uniform(-180, 180), Uniform(-180, 180)).ToMat3(); }

// With half sizes of 5 at far 10 the sides lie at |y| = x / 2 and |z| = x / 2. The expected
// numbers in the tests follow from that slope, such as a half width of 2.5 at depth 5.
hxFrustum Fixed() {
    hxFrustum fr;
    fr.origin.Zero();
    fr.axis = hxMat3::IDENTITY;
    fr.SetSize(1, 10, 5, 5);
    return fr;
}

hxFrustum RandomFrustum() {
    hxFrustum fr;
    fr.origin = RandomVec(3);
    fr.axis = RandomAxis();
    float n = Uniform(0.1f, 2);
    fr.SetSize(n, n + Uniform(1, 8), Uniform(0.5f, 4), Uniform(0.5f, 4));
    return fr;
}

bool Near(const hxVec3& a, const hxVec3& b, float eps) { return (a - b).Length() <= eps; }

TEST(FrustumPlanesTest, PlanesAndExtents) {
    hxFrustum fr = Fixed();
    hxPlane planes[6];
    fr.ToPlanes(planes);
    // The near and far normals point out of the frustum: -x + 1 is zero on the near face and
    // negative at greater depths.
    EXPECT_EQ(planes[0].Normal(), hxVec3(-1, 0, 0));
    EXPECT_EQ(planes[0].d, 1.0f);
    EXPECT_EQ(planes[1].Normal(), hxVec3(1, 0, 0));
    EXPECT_EQ(planes[1].d, -10.0f);
    // The side normals point inwards, opposite to the first two planes: 0.447x - 0.894z is zero on
    // z = x / 2 and positive inside. Hence the reversed comparisons in the loop below.
    EXPECT_TRUE(Near(planes[2].Normal(), hxVec3(0.4472136f, 0, -0.8944272f), 1e-5f));
    EXPECT_NEAR(planes[2].d, 0, 1e-5f);
    EXPECT_TRUE(Near(planes[5].Normal(), hxVec3(0.4472136f, -0.8944272f, 0), 1e-5f));
    float lo, hi;
    fr.AxisProjection(hxVec3(1, 0, 0), lo, hi);
    EXPECT_EQ(lo, 1.0f);
    EXPECT_EQ(hi, 10.0f);
    fr.AxisProjection(hxVec3(0, 1, 0), lo, hi);
    EXPECT_EQ(lo, -5.0f);
    EXPECT_EQ(hi, 5.0f);
    EXPECT_EQ(fr.PlaneSide(hxPlane(1, 0, 0, -0.5f), 0), PLANESIDE_FRONT);
    // Distances to this plane run from -9 to 0, so the far face lies exactly on it; with an
    // epsilon of 0.1 that contact still counts as back.
    EXPECT_EQ(fr.PlaneSide(hxPlane(1, 0, 0, -10), 0.1f), PLANESIDE_BACK);
    EXPECT_EQ(fr.PlaneSide(hxPlane(1, 0, 0, -5), 0), PLANESIDE_CROSS);
    EXPECT_EQ(fr.PlaneDistance(hxPlane(1, 0, 0, -5)), 0.0f);
    // The distance is that of the nearest part: x + 2 is 3 at the near face. The plane at x = 5
    // cuts the frustum, which gives 0.
    EXPECT_EQ(fr.PlaneDistance(hxPlane(1, 0, 0, 2)), 3.0f);

    for (int round = 0; round < 200; round++) {
        hxFrustum r = RandomFrustum();
        hxVec3 corners[8];
        r.ToPoints(corners);
        r.ToPlanes(planes);
        for (const hxVec3& c : corners) {
            // The planes take the frustum's origin as zero, so it is subtracted from the world
            // corner. The normals already carry the rotation.
            hxVec3 rel = c - r.origin;
            EXPECT_LE(planes[0].Distance(rel), 1e-3f);
            EXPECT_LE(planes[1].Distance(rel), 1e-3f);
            for (int i = 2; i < 6; i++) EXPECT_GE(planes[i].Distance(rel), -1e-3f);
        }
        hxVec3 dir = RandomVec(1);
        r.AxisProjection(dir, lo, hi);
        float blo = 1e30f, bhi = -1e30f;
        for (const hxVec3& c : corners) {
            // Unlike the planes, the projection includes the origin, so whole world corners are
            // used. dir is not normalized, and the extents scale with its length.
            blo = std::min(blo, dir * c);
            bhi = std::max(bhi, dir * c);
        }
        EXPECT_NEAR(lo, blo, 1e-3f);
        EXPECT_NEAR(hi, bhi, 1e-3f);
        hxBounds b;
        r.AxisProjection(RandomAxis(), b);
        EXPECT_LE(b[0].x, b[1].x);
    }
}

TEST(FrustumPlanesTest, Constraints) {
    hxFrustum fr = Fixed();
    EXPECT_TRUE(fr.ConstrainToSphere(hxSphere(hxVec3(4, 0, 0), 1)));
    // The sphere spans depths 3 to 5, so far comes in from 10 to 5. The half sizes shrink in
    // proportion, 5 * 5 / 10 = 2.5, which leaves the side planes where they were.
    EXPECT_FLOAT_EQ(fr.farDistance, 5);
    EXPECT_FLOAT_EQ(fr.farLeft, 2.5f);
    EXPECT_FLOAT_EQ(fr.farUp, 2.5f);
    fr = Fixed();
    EXPECT_FALSE(fr.ConstrainToSphere(hxSphere(hxVec3(-3, 0, 0), 1)));
    // The sphere ends at depth -2, behind the near plane. The call returns false but still changes
    // the frustum: far becomes 2, one unit past near.
    EXPECT_FLOAT_EQ(fr.farDistance, 2);
    for (int round = 0; round < 100; round++) {
        hxFrustum r = RandomFrustum();
        hxBox box(r.origin + r.axis[0] * Uniform(3, 10) + RandomVec(1), hxVec3(1, 0.5f, 2), RandomAxis());
        ASSERT_TRUE(r.ConstrainToBox(box));
        hxVec3 p[8];
        box.ToPoints(p);
        float deepest = -1e30f;
        // Far must equal the deepest corner whether that lies before or beyond the previous far
        // distance, so the constraint can lengthen the frustum as well as shorten it.
        for (const hxVec3& c : p) deepest = std::max(deepest, r.ToLocal(c).x);
        EXPECT_NEAR(r.farDistance, deepest, 1e-3f);
        hxBounds bounds(box.center - box.extents, box.center + box.extents);
        hxFrustum q = r;
        ASSERT_TRUE(q.ConstrainToBounds(bounds));
        // Centre depth plus the radius of an axis-aligned box along the view direction: each half
        // size times the absolute direction component. The rotation of box plays no part, because
        // bounds uses only its centre and extents.
        EXPECT_NEAR(q.farDistance, r.ToLocal(box.center).x + std::fabs(box.extents * hxVec3(std::fabs(r.axis[0].x), std::fabs(r.axis[0].y), std::fabs(r.axis[0].z))), 1e-3f);
        hxFrustum other = RandomFrustum();
        other.origin = r.origin + r.axis[0] * 2.0f;
        hxFrustum c = r;
        if (c.ConstrainToFrustum(other)) {
            other.ToPoints(p);
            deepest = -1e30f;
            for (const hxVec3& corner : p) deepest = std::max(deepest, r.ToLocal(corner).x);
            EXPECT_NEAR(c.farDistance, deepest, 1e-3f);
        }
    }
}

TEST(FrustumPlanesTest, FromProjectionSphere) {
    hxFrustum fr;
    ASSERT_TRUE(fr.FromProjection(hxSphere(hxVec3(5, 0, 0), 3), hxVec3(0, 0, 0), 100));
    EXPECT_NEAR(fr.nearDistance, 2, 1e-5f);
    EXPECT_EQ(fr.farDistance, 100.0f);
    // The side planes are tangent to the sphere: the tangent of the half angle is 3 / sqrt(25 - 9)
    // = 0.75, which gives 75 at far 100. The ratio 3 / 5 is the sine and would cut into the
    // sphere.
    EXPECT_NEAR(fr.farLeft, 75, 1e-2f);
    EXPECT_NEAR(fr.farUp, 75, 1e-2f);
    EXPECT_FLOAT_EQ(fr.invFarDistance, 0.01f);
    EXPECT_TRUE(Near(fr.axis[0], hxVec3(1, 0, 0), 1e-6f));
    // This eye is outside the sphere but only 0.5 from its surface, and is refused. A refusal
    // zeroes the distances, so nothing of the earlier success remains.
    EXPECT_FALSE(fr.FromProjection(hxSphere(hxVec3(5, 0, 0), 3), hxVec3(1.5f, 0, 0), 100));
    EXPECT_EQ(fr.nearDistance, 0.0f);
    EXPECT_EQ(fr.farDistance, 0.0f);
    EXPECT_EQ(fr.invFarDistance, 0.0f);
    for (int round = 0; round < 100; round++) {
        hxSphere s(RandomVec(10), Uniform(0.5f, 3));
        hxVec3 eye = s.origin + RandomVec(20);
        if (!fr.FromProjection(s, eye, 50)) continue;
        // the sphere stays within the four side planes, touching them
        for (int i = 0; i < 200; i++) {
            hxVec3 d = RandomVec(1);
            d.Normalize();
            hxVec3 p = fr.ToLocal(s.origin + d * s.radius);
            EXPECT_LE(std::fabs(p.y), p.x * fr.farLeft / fr.farDistance + 1e-3f);
            EXPECT_LE(std::fabs(p.z), p.x * fr.farUp / fr.farDistance + 1e-3f);
        }
    }
}

TEST(FrustumPlanesTest, ClipSupports) {
    hxFrustum fr = Fixed();
    hxBox box(hxVec3(0, 0, 0), hxVec3(20, 20, 20), hxMat3::IDENTITY);
    float fractions[4];
    int codes[4];
    fr.ClipFrustumToBox(box, fractions, codes);
    for (int i = 0; i < 4; i++) {
        // A corner ray is (10, 5, 5) times its fraction. It meets the face x = 20 at fraction 2,
        // where y and z have only reached 10, so all four rays leave by that face. Fractions are
        // not capped at 1, the far plane.
        EXPECT_FLOAT_EQ(fractions[i], 2);
        EXPECT_EQ(codes[i], 2);
    }
    for (int round = 0; round < 100; round++) {
        hxFrustum r = RandomFrustum();
        hxBox b(r.origin + RandomVec(1), hxVec3(Uniform(1, 5), Uniform(1, 5), Uniform(1, 5)), RandomAxis());
        r.ClipFrustumToBox(b, fractions, codes);
        hxVec3 clipped[8];
        r.ToClippedPoints(fractions, clipped);
        // Fractions have a floor that corresponds to one unit past near. An edge held at that
        // floor need not end on the box, so the surface check below leaves it out.
        float least = (1 + r.nearDistance) * r.invFarDistance;
        for (int i = 0; i < 4; i++) {
            EXPECT_GE(fractions[i], least);
            if (fractions[i] > least) {
                // the edge leaves the box where it is placed
                hxVec3 q = clipped[4 + i] - b.center;
                float worst = 0;
                for (int k = 0; k < 3; k++) worst = std::max(worst, std::fabs(q * b.axis[k]) - b.extents[k]);
                EXPECT_NEAR(worst, 0, 1e-3f) << round;
            }
        }
    }

    hxVec3 local[2] = {hxVec3(5, 0, 0), hxVec3(6, 1, 1)};
    hxVec3 world[2] = {hxVec3(100, 0, 0), hxVec3(200, 0, 0)};
    hxVec3 s, e;
    int c0, c1;
    ASSERT_TRUE(fr.ClipLine(local, world, 0, 1, s, e, c0, c1));
    EXPECT_EQ(s, world[0]);
    EXPECT_EQ(e, world[1]);
    EXPECT_EQ(c0, -1);
    EXPECT_EQ(c1, -1);
    local[1] = hxVec3(5, 5, 0);  // beyond the left plane (y = 2.5 at this depth)
    ASSERT_TRUE(fr.ClipLine(local, world, 0, 1, s, e, c0, c1));
    EXPECT_EQ(s, world[0]);
    // The cut is found on the local points and applied to the world points: y = 2.5 is halfway
    // from 0 to 5, so the end lands halfway between 100 and 200.
    EXPECT_TRUE(Near(e, hxVec3(150, 0, 0), 1e-3f));
    EXPECT_EQ(c0, -1);
    // The code is the index of the plane that cut this end, 0 for the left one; -1 marks an end
    // that was not cut.
    EXPECT_EQ(c1, 0);
    local[0] = hxVec3(5, 4, 0);
    EXPECT_FALSE(fr.ClipLine(local, world, 0, 1, s, e, c0, c1));

    hxBounds unit(hxVec3(-1, -1, -1), hxVec3(1, 1, 1));
    float t1, t2;
    // False although the ray does cross the bounds, at 4 and 6, since its start is outside. From
    // the centre the result is true and t1 is negative, behind the start.
    EXPECT_FALSE(fr.BoundsRayIntersection(unit, hxVec3(-5, 0, 0), hxVec3(1, 0, 0), t1, t2));
    EXPECT_FLOAT_EQ(t1, 4);
    EXPECT_FLOAT_EQ(t2, 6);
    EXPECT_TRUE(fr.BoundsRayIntersection(unit, hxVec3(0, 0, 0), hxVec3(1, 0, 0), t1, t2));
    EXPECT_FLOAT_EQ(t1, -1);
    EXPECT_FLOAT_EQ(t2, 1);
}

TEST(FrustumPlanesTest, FromProjectionBox) {
    hxFrustum fr;
    hxBox cube(hxVec3(10, 0, 0), hxVec3(0.5f, 0.5f, 0.5f), hxMat3::IDENTITY);
    ASSERT_TRUE(fr.FromProjection(cube, hxVec3(0, 0, 0), 100));
    EXPECT_TRUE(Near(fr.axis[0], hxVec3(1, 0, 0), 1e-4f));
    EXPECT_NEAR(fr.nearDistance, 9.5f, 1e-4f);
    // The near face of the cube fixes the slope: its corners are 0.5 off the axis at depth 9.5, a
    // wider angle than the same offset at 10.5.
    EXPECT_NEAR(fr.farLeft, 100 * 0.5f / 9.5f, 1e-2f);
    EXPECT_NEAR(fr.farUp, 100 * 0.5f / 9.5f, 1e-2f);
    hxFrustum fb;
    ASSERT_TRUE(fb.FromProjection(hxBounds(hxVec3(9.5f, -0.5f, -0.5f), hxVec3(10.5f, 0.5f, 0.5f)), hxVec3(0, 0, 0), 100));
    // A bytewise comparison, so both overloads must agree to the last bit. The corners 9.5 and
    // 10.5 are exact in binary and lose nothing on the way to a centre and half sizes.
    EXPECT_EQ(std::memcmp(&fb, &fr, sizeof(fr)), 0);
    EXPECT_FALSE(fr.FromProjection(cube, hxVec3(9.2f, 0, 0), 100));  // a corner within one unit
    EXPECT_FALSE(fr.FromProjection(cube, cube.center, 100));
    EXPECT_EQ(fr.farDistance, 0.0f);

    for (int round = 0; round < 200; round++) {
        hxBox box(RandomVec(5), hxVec3(Uniform(0.2f, 3), Uniform(0.2f, 3), Uniform(0.2f, 3)), RandomAxis());
        hxVec3 eye = box.center + RandomVec(30);
        if (!fr.FromProjection(box, eye, 80)) continue;
        hxVec3 p[8];
        box.ToPoints(p);
        for (const hxVec3& c : p) {
            hxVec3 l = fr.ToLocal(c);
            EXPECT_GE(l.x, fr.nearDistance - 1e-3f);
            EXPECT_LE(std::fabs(l.y), l.x * fr.farLeft / fr.farDistance * 1.001f + 1e-3f) << round;
            EXPECT_LE(std::fabs(l.z), l.x * fr.farUp / fr.farDistance * 1.001f + 1e-3f) << round;
        }
    }
}

TEST(FrustumPlanesTest, ProjectionBounds) {
    hxFrustum fr = Fixed();
    hxBounds b;
    ASSERT_TRUE(fr.ProjectionBounds(hxSphere(hxVec3(5, 0, 0), 1), b));
    // The result is deliberately loose: depth covers 0 to far, not the sphere's own 4 to 6, and y
    // and z cover the full view, where -1 and 1 are the side planes.
    EXPECT_EQ(b[0], hxVec3(0, -1, -1));
    EXPECT_EQ(b[1], hxVec3(10, 1, 1));
    EXPECT_FALSE(fr.ProjectionBounds(hxSphere(hxVec3(5, 40, 0), 1), b));
    EXPECT_EQ(b[0].x, 1e30f);
    // This sphere lies wholly before the near plane at 1 and is still accepted.
    EXPECT_TRUE(fr.ProjectionBounds(hxSphere(hxVec3(0.2f, 0, 0), 0.1f), b));

    int c0, c1;
    b.Clear();
    fr.AddLocalLineToProjectionBounds(hxVec3(4, 1, 0), hxVec3(8, -2, 2), c0, c1, b);
    EXPECT_EQ(c0, 0);
    EXPECT_EQ(c1, 0);
    EXPECT_TRUE(Near(b[0], hxVec3(4, -2.0f * 10 / (8 * 5), 0), 1e-5f));
    EXPECT_TRUE(Near(b[1], hxVec3(8, 1.0f * 10 / (4 * 5), 2.0f * 10 / (8 * 5)), 1e-5f));
    b.Clear();
    fr.AddLocalLineToProjectionBounds(hxVec3(4, 0, 0), hxVec3(4, 4, 0), c0, c1, b);
    // The line leaves the view at y = 2 for depth 4, so the second end is clipped and y stops at
    // 1. These codes are bits, with 0 for an end inside, unlike the plane indices of ClipLine.
    EXPECT_EQ(c1, 1);
    EXPECT_FLOAT_EQ(b[1].y, 1);
    b.Clear();
    b[0].x = 3;
    fr.AddLocalLineToProjectionBounds(hxVec3(-1, -10, 0), hxVec3(-2, 10, 0), c0, c1, b);
    // The segment is wholly behind the origin. It pulls the lower depth from 3 down to 0 but adds
    // nothing across the view, so y keeps its cleared value.
    EXPECT_EQ(b[0].x, 0.0f);
    EXPECT_EQ(b[1].y, -1e30f);

    // every sampled point of the segment inside the side planes projects inside the bounds
    for (int round = 0; round < 300; round++) {
        hxFrustum r = RandomFrustum();
        // These points are in the frustum's local frame; the shift of 4 along x puts more of them
        // ahead of the origin.
        hxVec3 s = RandomVec(8) + hxVec3(4, 0, 0), e = RandomVec(8) + hxVec3(4, 0, 0);
        b.Clear();
        r.AddLocalLineToProjectionBounds(s, e, c0, c1, b);
        for (int i = 0; i <= 400; i++) {
            hxVec3 p = s + (e - s) * (i / 400.0f);
            // The projection divides by depth, so samples at or just before the origin are left
            // out.
            if (p.x <= 0.05f) continue;
            float py = p.y * r.farDistance / (p.x * r.farLeft), pz = p.z * r.farDistance / (p.x * r.farUp);
            if (std::fabs(py) > 1 || std::fabs(pz) > 1) continue;
            EXPECT_GE(p.x, b[0].x - 1e-3f) << round;
            EXPECT_LE(p.x, b[1].x + 1e-3f) << round;
            EXPECT_GE(py, b[0].y - 1e-3f) << round;
            EXPECT_LE(py, b[1].y + 1e-3f) << round;
            EXPECT_GE(pz, b[0].z - 1e-3f) << round;
            EXPECT_LE(pz, b[1].z + 1e-3f) << round;
        }
    }
}

}  // namespace
