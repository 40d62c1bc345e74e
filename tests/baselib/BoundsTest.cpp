// hxBounds: building, sweeping under translation and rotation (against sampled motion),
// plane, segment and ray tests (against brute-force sampling and closed forms).
#include "baselib/geometry/Bounds.h"
#include "baselib/math/Angles.h"
#include "baselib/math/Rotation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// Checks hxBounds against answers reached by another route: boxes worked out by hand, dense
// samples of a motion or a segment, and the placing formula repeated float by float. Most tests
// share this one constant box, whose sizes are 3, 3 and 3.5 and whose corners are not symmetric
// about zero, so a swapped sign or corner shows up. Contains and SegmentBoxDistance are the common
// yardsticks. The tests share no state that changes, and random inputs come from generators seeded
// inside each test, so the tests can run in any order.
const hxBounds box(hxVec3(-1, -2, -3), hxVec3(2, 1, 0.5f));

// Widens the box by eps on both sides of every axis, so a point exactly on a face passes even with
// eps 0. A cleared box, with its minimum at 1e30 and its maximum at -1e30, holds no ordinary
// point.
bool Contains(const hxBounds& b, const hxVec3& p, float eps) {
    for (int i = 0; i < 3; i++) {
        if (p[i] < b[0][i] - eps || p[i] > b[1][i] + eps) {
            return false;
        }
    }
    return true;
}

// Brute force: the segment sampled densely, or an exact clamp distance below a tolerance.
float SegmentBoxDistance(const hxBounds& b, const hxVec3& start, const hxVec3& end) {
    float best = 1e30f;
    for (int i = 0; i <= 4000; i++) {
        hxVec3 p = start + (end - start) * (i / 4000.0f);
        best = std::min(best, b.ShortestDistance(p));
    }
    return best;
}

}  // namespace

TEST(BoundsTest, ClearedZeroAndGrowing) {
    hxBounds b;
    // A count of zero leaves the box cleared, with the minimum above the maximum. That inversion
    // is what lets the first point added become both corners.
    b.FromPoints(nullptr, 0);
    EXPECT_EQ(b[0], hxVec3(1e30f, 1e30f, 1e30f));
    EXPECT_EQ(b[1], hxVec3(-1e30f, -1e30f, -1e30f));
    EXPECT_TRUE(b.AddPoint(hxVec3(1, 2, 3)));
    EXPECT_EQ(b, hxBounds(hxVec3(1, 2, 3)));
    // The return value tells whether the box grew, so the same point a second time gives false.
    EXPECT_FALSE(b.AddPoint(hxVec3(1, 2, 3)));
    EXPECT_TRUE(b.AddPoint(hxVec3(0, 5, 3)));
    EXPECT_EQ(b, hxBounds(hxVec3(0, 2, 3), hxVec3(1, 5, 3)));
    EXPECT_EQ(b.GetVolume(), 0.0f);  // flat on z
    // x grows down to -1 and z from the flat 3 to the range 2 to 4, while y stays, as 3 to 4
    // already lies within 2 to 5.
    b.AddBounds(hxBounds(hxVec3(-1, 3, 2), hxVec3(0.5f, 4, 4)));
    EXPECT_EQ(b, hxBounds(hxVec3(-1, 2, 2), hxVec3(1, 5, 4)));
    EXPECT_EQ(b.GetVolume(), 2.0f * 3.0f * 2.0f);
    EXPECT_EQ(hxBounds::ZERO, hxBounds(hxVec3::ZERO, hxVec3::ZERO));
    hxBounds cleared;
    cleared.Clear();
    cleared.AddPoint(hxVec3(4, 5, 6));
    EXPECT_EQ(cleared, hxBounds(hxVec3(4, 5, 6)));
    // Adding a vector moves both corners and so keeps the size.
    EXPECT_EQ(box + hxVec3(1, 1, 1), hxBounds(hxVec3(0, -1, -2), hxVec3(3, 2, 1.5f)));

    // The NaN in the last point must spoil only its own coordinate: its x of 3 still becomes the
    // maximum, while z keeps the range -7 to 1 from the other three points. The old contents of b
    // must not leak into the result either.
    hxVec3 points[] = {hxVec3(1, -1, 0), hxVec3(-2, 4, 1), hxVec3(0, 0, -7), hxVec3(3, 0, std::nanf(""))};
    b.FromPoints(points, 4);
    EXPECT_EQ(b, hxBounds(hxVec3(-2, -1, -7), hxVec3(3, 4, 1)));
}

TEST(BoundsTest, CornersFollowTheSharedNumbering) {
    hxVec3 p[8];
    box.ToPoints(p);
    const hxVec3 lo = box[0], hi = box[1];
    // Corners 0 to 3 go round the low z face and 4 to 7 repeat that round on the high z face, so
    // corner i + 4 lies straight above corner i.
    hxVec3 expected[8] = {hxVec3(lo.x, lo.y, lo.z), hxVec3(hi.x, lo.y, lo.z), hxVec3(hi.x, hi.y, lo.z),
                          hxVec3(lo.x, hi.y, lo.z), hxVec3(lo.x, lo.y, hi.z), hxVec3(hi.x, lo.y, hi.z),
                          hxVec3(hi.x, hi.y, hi.z), hxVec3(lo.x, hi.y, hi.z)};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(p[i], expected[i]) << i;
    }
}

TEST(BoundsTest, TranslationsAndPlacedBoxes) {
    hxBounds b;
    // The point ends at (0, 2, 7), and the box spans start and end. A negative component lowers
    // the minimum and a positive one raises the maximum.
    b.FromPointTranslation(hxVec3(1, 2, 3), hxVec3(-1, 0, 4));
    EXPECT_EQ(b, hxBounds(hxVec3(0, 2, 3), hxVec3(1, 2, 7)));
    b.FromPointTranslation(hxVec3(1, 2, 3), hxVec3::ZERO);
    EXPECT_EQ(b, hxBounds(hxVec3(1, 2, 3)));

    // The placed box is (9, -2, -3) to (12, 1, 0.5). The sweep then takes the minimum y down by 5
    // and the maximum z up by 2, leaving the opposite faces where they were.
    b.FromBoundsTranslation(box, hxVec3(10, 0, 0), hxMat3::IDENTITY, hxVec3(0, -5, 2));
    EXPECT_EQ(b, hxBounds(hxVec3(9, -7, -3), hxVec3(12, 1, 2.5f)));
    // A quarter turn about z swaps the x and y sizes before the sweep.
    hxMat3 quarter = hxAngles(0, 90, 0).ToMat3();
    b.FromBoundsTranslation(box, hxVec3::ZERO, quarter, hxVec3(1, 0, 0));
    EXPECT_NEAR(b[1].x - b[0].x, 3.0f + 1.0f, 1e-5f);  // y size 3, then the sweep
    EXPECT_NEAR(b[1].y - b[0].y, 3.0f, 1e-5f);         // x size 3
    EXPECT_NEAR(b[1].z - b[0].z, 3.5f, 1e-6f);

    // Placed boxes hold every placed corner, and are tight on every face.
    hxAngles orientations[] = {hxAngles(0, 0, 0), hxAngles(30, 60, 10), hxAngles(-90, 45, 170), hxAngles(12, -200, 77)};
    for (const hxAngles& a : orientations) {
        hxMat3 axis = a.ToMat3();
        hxVec3 origin(3, -4, 5);
        b.FromTransformedBounds(box, origin, axis);
        hxVec3 corners[8];
        box.ToPoints(corners);
        // Reference box made from the placed corners alone. Rotation and translation are affine,
        // so the extremes of the placed box lie at its corners, and comparing all six faces
        // catches a result that is too large as well as one that is too small.
        hxBounds tight;
        tight.Clear();
        for (const hxVec3& c : corners) {
            hxVec3 placed = c * axis + origin;
            EXPECT_TRUE(Contains(b, placed, 1e-5f));
            tight.AddPoint(placed);
        }
        for (int k = 0; k < 2; k++) {
            for (int i = 0; i < 3; i++) {
                EXPECT_NEAR(b[k][i], tight[k][i], 1e-5f);
            }
        }
        // Swept along a translation: every placed corner at every sampled point of the way.
        hxVec3 translation(-2.5f, 0, 4);
        hxBounds swept;
        swept.FromBoundsTranslation(box, origin, axis, translation);
        for (const hxVec3& c : corners) {
            for (int s = 0; s <= 16; s++) {
                EXPECT_TRUE(Contains(swept, c * axis + origin + translation * (s / 16.0f), 1e-5f)) << s;
            }
        }
    }
}

// A placed box has the floats of its form coordinate by coordinate: the half sum centre, the
// extents, the absolute products summed from the first row on, the centre through the axis and
// then the origin. Bit for bit, over random boxes and axes and the awkward values (negative zero,
// infinities, NaN, the largest and the smallest floats), as the physics' answers depend on them.
TEST(BoundsTest, PlacedBoxesKeepTheFloatsOfTheirFormBitForBit) {
    // Any NaN is the same answer: which operand's NaN an operation passes on, and its sign, depend
    // on how the compiler orders the operands, and no caller reads them.
    const auto bits = [](float f) { return f != f ? 0x7fc00000u : std::bit_cast<uint32_t>(f); };
    const auto expect = [&](const hxBounds& in, const hxVec3& origin, const hxMat3& axis) {
        const hxVec3 center = (in[0] + in[1]) * 0.5f;
        // Taken as maximum minus centre, not as half the size: the two can round differently, and
        // the comparison below is exact.
        const hxVec3 extents = in[1] - center;
        hxBounds got;
        got.FromTransformedBounds(in, origin, axis);
        for (int i = 0; i < 3; i++) {
            const float r = std::fabs(extents.x * axis[0][i]) + std::fabs(extents.y * axis[1][i]) +
                            std::fabs(extents.z * axis[2][i]);
            // Float addition is not associative, so the grouping here is part of what is checked:
            // first the x and y products, then z, then the origin. Regrouping the sum can change
            // the last bit.
            const float c = origin[i] + ((center.x * axis[0][i] + center.y * axis[1][i]) + center.z * axis[2][i]);
            EXPECT_EQ(bits(got[0][i]), bits(c - r)) << i;
            EXPECT_EQ(bits(got[1][i]), bits(c + r)) << i;
        }
    };
    std::mt19937 random(91);
    std::uniform_real_distribution<float> wide(-5000.0f, 5000.0f);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    for (int n = 0; n < 2000; n++) {
        // The order in which the arguments are evaluated is left to the compiler, so which draw
        // lands in which coordinate may differ between builds. The check holds for any draw and
        // does not rely on particular values.
        const hxVec3 a(wide(random), wide(random), wide(random));
        // Sizes reach only 50 while positions reach 5000, so the centre and the extents regularly
        // round, which is where a different form of the formula would show.
        const hxVec3 size(std::fabs(wide(random)) * 0.01f, std::fabs(wide(random)) * 0.01f, std::fabs(wide(random)) * 0.01f);
        const hxMat3 axis = hxAngles(angle(random), angle(random), angle(random)).ToMat3();
        expect(hxBounds(a, a + size), hxVec3(wide(random), wide(random), wide(random)), axis);
        expect(hxBounds(a, a + size), hxVec3(wide(random), wide(random), wide(random)), hxMat3::IDENTITY);
    }
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const hxMat3 turned = hxAngles(30, 60, 10).ToMat3();
    // Each row drives one awkward path. Under the identity axis the row with the largest floats
    // has centre 0 and extents of big, so around the origin's x of big the minimum is 0 and the
    // maximum overflows to infinity. The row with infinities gives a NaN centre. The last row is
    // inverted, with extents of -1, and the absolute values turn it into an ordinary box from (1,
    // 2, 3) to (3, 4, 5).
    const struct {
        hxBounds in;
        hxVec3 origin;
    } odd[] = {
        {hxBounds(hxVec3(-0.0f, 0.0f, -0.0f), hxVec3(0.0f, -0.0f, -0.0f)), hxVec3(-0.0f, -0.0f, 0.0f)},
        {hxBounds(hxVec3(-inf, -1, -1), hxVec3(inf, 1, 1)), hxVec3(0, 0, 0)},
        {hxBounds(hxVec3(-1, nan, -1), hxVec3(1, 1, 1)), hxVec3(0, 0, 0)},
        {hxBounds(hxVec3(-big, -big, -1), hxVec3(big, big, 1)), hxVec3(big, -big, 0)},
        {hxBounds(hxVec3(-tiny, tiny, -tiny), hxVec3(tiny, tiny, tiny)), hxVec3(tiny, 0, -tiny)},
        {hxBounds(hxVec3(1, 1, 1), hxVec3(-1, -1, -1)), hxVec3(2, 3, 4)},
    };
    for (const auto& c : odd) {
        // The identity is not a trivial case here: NaN times its zeros is still NaN, so one bad
        // coordinate spreads to all three.
        expect(c.in, c.origin, hxMat3::IDENTITY);
        expect(c.in, c.origin, turned);
    }
}

TEST(BoundsTest, RotatedPointsAndBoxesHoldEverySampledPosition) {
    struct { hxVec3 origin, vec; float angle; } rotations[] = {
        {hxVec3(0, 0, 0), hxVec3(0, 0, 1), 90}, {hxVec3(1, 2, 3), hxVec3(0, 0, -1), 170},
        {hxVec3(-2, 0, 1), hxVec3(1, 2, 3), 45}, {hxVec3(0, 5, 0), hxVec3(-1, 0.5f, 0.2f), -120},
        {hxVec3(0, 0, 0), hxVec3(1, 0, 0), -179.5f}, {hxVec3(3, 3, 3), hxVec3(0.3f, -0.9f, 0.1f), 200},
        {hxVec3(0, 0, 0), hxVec3(0, 1, 0), 720}, {hxVec3(1, 0, 0), hxVec3(0, 0, 1), 180},
    };
    hxMat3 axis = hxAngles(20, 40, 60).ToMat3();
    hxVec3 origin(1, -1, 2);
    // Taken by copy, since the vector is normalized in place before it is used as a rotation axis.
    for (auto r : rotations) {
        r.vec.Normalize();
        hxRotation rotation(r.origin, r.vec, r.angle);
        hxBounds swept;
        swept.FromBoundsRotation(box, origin, axis, rotation);
        hxVec3 corners[8];
        box.ToPoints(corners);
        for (const hxVec3& c : corners) {
            hxVec3 placed = c * axis + origin;
            hxBounds arc;
            arc.FromPointRotation(placed, rotation);
            for (int s = 0; s <= 64; s++) {
                // The same rotation stopped at s / 64 of its angle gives the true position on the
                // way. Step 0 is the start and step 64 the end, so both ends of the arc are
                // covered.
                hxRotation part(r.origin, r.vec, r.angle * (s / 64.0f));
                hxVec3 moved = (placed - r.origin) * part.ToMat3() + r.origin;
                EXPECT_TRUE(Contains(arc, moved, 1e-4f)) << r.angle << " step " << s;
                EXPECT_TRUE(Contains(swept, moved, 1e-4f)) << r.angle << " step " << s;
            }
        }
    }

    // A quarter turn carrying (1, 0, 0) to (0, 1, 0) about the z axis.
    hxRotation quarter(hxVec3::ZERO, hxVec3(0, 0, -1), 90);
    hxBounds arc = PointArcBounds(hxVec3(1, 0, 0), quarter);
    EXPECT_NEAR(arc[0].x, 0, 1e-6f);
    EXPECT_NEAR(arc[1].x, 1, 1e-6f);
    EXPECT_NEAR(arc[0].y, 0, 1e-6f);
    EXPECT_NEAR(arc[1].y, 1, 1e-6f);
    EXPECT_EQ(arc[0].z, 0.0f);
    EXPECT_EQ(arc[1].z, 0.0f);

    hxBounds b;
    // At a half turn the expected box is no longer tight: it is a cube around the nearest point of
    // the axis, with the point's distance from the axis, here 5, as its half size. Even z gets -5
    // to 5, although the point never leaves z = 0.
    b.FromPointRotation(hxVec3(3, 4, 0), hxRotation(hxVec3::ZERO, hxVec3(0, 0, 1), 180));
    EXPECT_EQ(b, hxBounds(hxVec3(-5, -5, -5), hxVec3(5, 5, 5)));
    b.FromPointRotation(hxVec3(3, 4, 0), hxRotation(hxVec3::ZERO, hxVec3(0, 0, 1), -180));
    EXPECT_EQ(b, hxBounds(hxVec3(-5, -5, -5), hxVec3(5, 5, 5)));
    // No turn gives the bare point, with no rounding allowed.
    b.FromPointRotation(hxVec3(3, 4, 0), hxRotation(hxVec3::ZERO, hxVec3(0, 0, 1), 0));
    EXPECT_EQ(b, hxBounds(hxVec3(3, 4, 0)));
    // The point lies on the rotation axis, so its radius is 0 and it does not move. The test only
    // asks that both corners stay within 1e-6 of it.
    b.FromPointRotation(hxVec3(1, 1, 7), hxRotation(hxVec3(1, 1, 0), hxVec3(0, 0, 1), 120));
    EXPECT_TRUE(Contains(hxBounds(hxVec3(1, 1, 7)), b[0], 1e-6f) && Contains(hxBounds(hxVec3(1, 1, 7)), b[1], 1e-6f));
    // A NaN angle must give the same wide cube as a half turn.
    b.FromPointRotation(hxVec3(3, 4, 0), hxRotation(hxVec3::ZERO, hxVec3(0, 0, 1), std::nanf("")));
    EXPECT_EQ(b, hxBounds(hxVec3(-5, -5, -5), hxVec3(5, 5, 5)));
}

TEST(BoundsTest, RadiusAndDistance) {
    // Without an argument the radius is measured from the coordinate origin to the farthest
    // corner, taking the larger magnitude per axis: 2, 2 and 3.
    EXPECT_FLOAT_EQ(box.GetRadius(), std::sqrt(4.0f + 4.0f + 9.0f));
    // The point given is the centre of the box, so the half sizes 1.5, 1.5 and 1.75 remain.
    EXPECT_FLOAT_EQ(box.GetRadius(hxVec3(0.5f, -0.5f, -1.25f)), std::sqrt(1.5f * 1.5f * 2 + 1.75f * 1.75f));
    // Only the overshoot per axis counts. (5, 5, 3.5) lies 3, 4 and 3 beyond the maximum corner,
    // while a point inside or on a face has distance 0.
    struct { hxVec3 p; float distance; } cases[] = {
        {hxVec3(0, 0, 0), 0}, {hxVec3(2, 1, 0.5f), 0}, {hxVec3(-1, 0, 0), 0}, {hxVec3(5, 0, 0), 3},
        {hxVec3(0, -6, 0), 4}, {hxVec3(5, 5, 3.5f), std::sqrt(9.0f + 16.0f + 9.0f)},
        {hxVec3(-2, -3, -4), std::sqrt(3.0f)},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(box.ShortestDistance(c.p), c.distance);
    }
}

TEST(BoundsTest, PlaneDistanceAndSide) {
    hxBounds unit(hxVec3(0, 0, 0), hxVec3(1, 1, 1));
    // PlaneDistance ignores epsilon and PlaneSide does not: the third row is 0.05 in front yet
    // still counts as crossing, as epsilon is 0.1. Behind the plane the distance is that of the
    // nearest corner: in the last row the corners range from -3 to 0.6 + 0.8 - 3 = -1.6.
    struct { hxPlane plane; float epsilon; float distance; int side; } cases[] = {
        {hxPlane(1, 0, 0, 0), 0, 0, PLANESIDE_CROSS},        // on the minimum face
        {hxPlane(1, 0, 0, -1), 0, 0, PLANESIDE_CROSS},       // on the maximum face
        {hxPlane(1, 0, 0, 0.05f), 0.1f, 0.05f, PLANESIDE_CROSS},  // touching within epsilon
        {hxPlane(1, 0, 0, 0.5f), 0.1f, 0.5f, PLANESIDE_FRONT},
        {hxPlane(-1, 0, 0, -2), 0, -2, PLANESIDE_BACK},
        {hxPlane(0, 0, 1, -0.5f), 0, 0, PLANESIDE_CROSS},
        {hxPlane(0.6f, 0.8f, 0, 1), 0, 1, PLANESIDE_FRONT},
        {hxPlane(0.6f, 0.8f, 0, -3), 0, -1.6f, PLANESIDE_BACK},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(unit.PlaneDistance(c.plane), c.distance, 1e-6f);
        EXPECT_EQ(unit.PlaneSide(c.plane, c.epsilon), c.side);
    }
    // Distance against the corner closest to the plane, over many planes.
    hxVec3 corners[8];
    box.ToPoints(corners);
    for (float a = 0; a < 6.28f; a += 0.3f) {
        for (float d = -6; d < 6; d += 0.7f) {
            // The normal has length 1 for every a, as 0.36 + 0.64 = 1, so Distance gives true
            // lengths.
            hxPlane p(std::cos(a) * 0.6f, std::sin(a) * 0.6f, 0.8f, d);
            float lo = 1e30f, hi = -1e30f;
            for (const hxVec3& c : corners) {
                lo = std::min(lo, p.Distance(c));
                hi = std::max(hi, p.Distance(c));
            }
            float expected = lo > 0 ? lo : (hi < 0 ? hi : 0);
            EXPECT_NEAR(box.PlaneDistance(p), expected, 1e-5f);
            // The box has thickness on every axis, so it cannot lie within a plane.
            EXPECT_NE(box.PlaneSide(p, 0), PLANESIDE_ON);
        }
    }
}

TEST(BoundsTest, SegmentTestsAgainstSampling) {
    struct { hxVec3 start, end; bool hit; } cases[] = {
        {hxVec3(-5, 0, 0), hxVec3(5, 0, 0), true},
        {hxVec3(-5, 3, 0), hxVec3(5, 3, 0), false},
        {hxVec3(0, 0, 0), hxVec3(0, 0, 0), true},       // degenerate inside
        {hxVec3(9, 9, 9), hxVec3(9, 9, 9), false},      // degenerate outside
        {hxVec3(2, 1, -5), hxVec3(2, 1, 5), true},      // grazes an edge
        {hxVec3(-5, 1, 0), hxVec3(5, 1, 0), true},      // along a face
        {hxVec3(3, -5, 0), hxVec3(3, 5, 0), false},
        {hxVec3(-3, -2, 0), hxVec3(4, 5, 0), true},     // diagonal through
        {hxVec3(0, 3, 0), hxVec3(4, -1, 0), true},      // through the max x, max y corner region
        {hxVec3(1, 3, 0), hxVec3(5, -1, 0), false},     // passes outside that corner
        {hxVec3(-5, 0, 0), hxVec3(-2, 0, 0), false},    // stops short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(box.LineIntersection(c.start, c.end), c.hit) << c.start.ToString() << " " << c.end.ToString();
    }
    // Randomised agreement with sampling, away from the touching tolerance.
    hxRandom r(7);
    for (int i = 0; i < 400; i++) {
        hxVec3 s(r.RandomFloatSigned() * 5, r.RandomFloatSigned() * 5, r.RandomFloatSigned() * 5);
        hxVec3 e(r.RandomFloatSigned() * 5, r.RandomFloatSigned() * 5, r.RandomFloatSigned() * 5);
        float d = SegmentBoxDistance(box, s, e);
        // Distances between 0 and 0.01 are left unjudged, since there the sampling cannot tell a
        // near miss from a touch. A distance of exactly 0 means that a sample landed in the box,
        // so the segment must hit.
        if (d > 0.01f) {
            EXPECT_FALSE(box.LineIntersection(s, e));
        } else if (d == 0.0f) {
            EXPECT_TRUE(box.LineIntersection(s, e));
        }
    }
}

TEST(BoundsTest, RayTests) {
    // The direction need not have unit length, and scale counts in multiples of it: with (2, 0, 0)
    // the distance of 4 gives 2. With (1, 1, 0) from (-5, 0, 0) the ray reaches x = -1 at scale 4,
    // where y is 4 and outside.
    struct { hxVec3 start, dir; bool hit; float scale; } cases[] = {
        {hxVec3(0, 0, 0), hxVec3(1, 0, 0), true, 0},          // inside
        {hxVec3(-5, 0, 0), hxVec3(1, 0, 0), true, 4},
        {hxVec3(-5, 0, 0), hxVec3(2, 0, 0), true, 2},
        {hxVec3(5, 0, 0), hxVec3(1, 0, 0), true, -3},         // behind the start: negative
        {hxVec3(-5, 5, 0), hxVec3(0, 0, 1), false, 0},        // dir 0 on every outside axis
        {hxVec3(-5, -2, 0), hxVec3(1, 0, 0), true, 4},        // along a face edge
        {hxVec3(-5, 0, 0), hxVec3(1, 1, 0), false, 4},        // misses above
        {hxVec3(-5, -5, 0), hxVec3(1, 1, 0), true, 4},        // enters through the x face
        {hxVec3(-2, 2, 0), hxVec3(1, -1, 0), true, 1},        // exactly through the corner
    };
    for (const auto& c : cases) {
        // A value that no row expects, so the check fails if a miss leaves scale unwritten.
        float scale = 123;
        EXPECT_EQ(box.RayIntersection(c.start, c.dir, scale), c.hit) << c.start.ToString();
        EXPECT_FLOAT_EQ(scale, c.scale) << c.start.ToString();
    }
    // Hits land on the surface of the box.
    hxRandom r(3);
    for (int i = 0; i < 300; i++) {
        hxVec3 s(r.RandomFloatSigned() * 8, r.RandomFloatSigned() * 8, r.RandomFloatSigned() * 8);
        // Maps draws from 0 to 1 onto the ranges of the box, so the ray aims at a point inside and
        // has to hit.
        hxVec3 target(r.RandomFloat() * 3 - 1, r.RandomFloat() * 3 - 2, r.RandomFloat() * 3.5f - 3);
        hxVec3 dir = target - s;
        float scale;
        ASSERT_TRUE(box.RayIntersection(s, dir, scale));
        // From outside, the entry comes no later than the target, which lies at scale 1. A start
        // inside gives scale 0, and that point need not be on the surface.
        if (box.ShortestDistance(s) > 0) {
            hxVec3 hit = s + dir * scale;
            EXPECT_LT(box.ShortestDistance(hit), 1e-4f);
            EXPECT_GE(scale, 0.0f);
            EXPECT_LE(scale, 1.0f + 1e-6f);
        }
    }
}

TEST(BoundsTest, BoundaryAlongADirection) {
    hxBounds b(hxVec3(-2, -1, -1), hxVec3(2, 1, 1));
    // The offset runs from the centre to the surface, while BoundaryPointAlong adds the centre:
    // the box moved by 10 gives 12 where the offset is 2.
    hxVec3 offset = b.BoundaryOffsetAlong(hxVec3(1, 0, 0));
    EXPECT_NEAR(offset.x, 2, 1e-6f);
    EXPECT_NEAR(offset.y, 0, 1e-6f);
    EXPECT_NEAR(offset.z, 0, 1e-6f);
    hxVec3 point = (b + hxVec3(10, 0, 0)).BoundaryPointAlong(hxVec3(1, 0, 0));
    EXPECT_NEAR(point.x, 12, 1e-5f);
    EXPECT_NEAR(point.y, 0, 1e-6f);
    hxVec3 diag(1, 1, 0);
    diag.Normalize();
    // The y face, 1 away, is met before the x face, 2 away, so the diagonal stops at (1, 1, 0).
    hxVec3 d = b.BoundaryOffsetAlong(diag);
    EXPECT_NEAR(d.x, 1, 1e-5f);
    EXPECT_NEAR(d.y, 1, 1e-5f);
    // The forms with two arguments start from a given point instead of the centre.
    hxVec3 from(1, 0, 0);
    EXPECT_NEAR(b.BoundaryPointAlong(from, hxVec3(0, 1, 0)).y, 1, 1e-5f);
    EXPECT_NEAR(b.BoundaryOffsetAlong(from, hxVec3(0, -1, 0)).y, -1, 1e-5f);
}
