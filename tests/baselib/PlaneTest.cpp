// hxPlane: side tests at their epsilon, normal snapping and planes through three points.
#include "baselib/geometry/Plane.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

// Checks the plane equation a*x + b*y + c*z + d, whose positive side is the front, through side
// tests, normalization and construction from points. The tests share no state. Degenerate input
// ties the last two together: a zero vector and three collinear points both end with the normal
// (0, 0, -1).
TEST(PlaneTest, SideIsStrictAndCountsNaNAndNegativeZeroAsOn) {
    hxPlane plane(0.0f, 0.0f, 1.0f, -2.0f);   // z = 2
    EXPECT_EQ(plane.Side(hxVec3(5, 5, 2.5f), 0.0f), PLANESIDE_FRONT);
    EXPECT_EQ(plane.Side(hxVec3(5, 5, 1.5f), 0.0f), PLANESIDE_BACK);
    EXPECT_EQ(plane.Side(hxVec3(5, 5, 2.0f), 0.0f), PLANESIDE_ON);
    EXPECT_EQ(plane.Side(hxVec3(5, 5, 2.5f), 0.5f), PLANESIDE_ON);   // exactly epsilon is on
    EXPECT_EQ(plane.Side(hxVec3(5, 5, 1.5f), 0.5f), PLANESIDE_ON);
    EXPECT_EQ(plane.Side(hxVec3(5, 5, 2.6f), 0.5f), PLANESIDE_FRONT);

    hxPlane zero(1.0f, 1.0f, -1.0f, -0.0f);
    const hxVec3 origin(-0.0f, -0.0f, 0.0f);   // every term -0.0, so the distance is -0.0
    ASSERT_TRUE(std::signbit(zero.Distance(origin)));
    EXPECT_EQ(zero.Side(origin, 0.0f), PLANESIDE_ON);

    // NaN compares false with both bounds, so neither front nor back is chosen. The zero
    // coefficient of x does not hide it, because 0 * NaN is still NaN.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(plane.Side(hxVec3(nan, 0, 0), 0.0f), PLANESIDE_ON);
}

TEST(PlaneTest, NormalizeSnapsAxialNormals) {
    struct Case {
        hxVec3 in;
        hxVec3 out;
        float length;
    };
    const Case cases[] = {
        {hxVec3(0, 3, 0), hxVec3(0, 1, 0), 3.0f},
        {hxVec3(0, 0, 0.9999999f), hxVec3(0, 0, 1), 0.9999999f},
        {hxVec3(-2, 0, 0), hxVec3(-1, 0, 0), 2.0f},
        {hxVec3(0, 0, 0), hxVec3(0, 0, -1), 0.0f},
        {hxVec3(0, 0, -7), hxVec3(0, 0, -1), 7.0f},
    };
    for (const Case& c : cases) {
        hxPlane plane(c.in, 5.0f);
        float length = plane.Normalize();
        EXPECT_EQ(plane.Normal(), c.out) << c.in.x << " " << c.in.y << " " << c.in.z;
        EXPECT_NEAR(length, c.length, 1e-6f * c.length);
        // Normalize changes the normal alone: with length 3, d stays 5 and does not become 5/3.
        EXPECT_EQ(plane.d, 5.0f);
    }
    // No component is close to 1 in size, so the tiny a must survive and not be snapped to zero.
    hxPlane unsnapped(1e-9f, 0.7071068f, 0.7071068f, 0.0f);
    unsnapped.Normalize();
    EXPECT_NE(unsnapped.a, 0.0f);
    EXPECT_NEAR(unsnapped.b, 0.70710678f, 1e-6f);
    EXPECT_NEAR(unsnapped.Normal().Length(), 1.0f, 1e-6f);
}

TEST(PlaneTest, FromPointsPassesThroughTheMiddlePoint) {
    hxPlane plane;
    ASSERT_TRUE(plane.FromPoints(hxVec3(0, 1, 3), hxVec3(0, 0, 3), hxVec3(1, 0, 3)));
    // (p1 - p2) x (p3 - p2) = (0, 1, 0) x (1, 0, 0) = (0, 0, -1)
    EXPECT_EQ(plane.Normal(), hxVec3(0, 0, -1));
    EXPECT_EQ(plane.d, 3.0f);
    EXPECT_EQ(plane.Distance(hxVec3(7, -4, 3)), 0.0f);

    // The edges (-1, -1, -1) and (1, 1, 1) have a zero cross product. Failure still overwrites the
    // normal, but leaves d alone.
    hxPlane collinear(1, 2, 3, 42.0f);
    EXPECT_FALSE(collinear.FromPoints(hxVec3(0, 0, 0), hxVec3(1, 1, 1), hxVec3(2, 2, 2)));
    EXPECT_EQ(collinear.Normal(), hxVec3(0, 0, -1));
    EXPECT_EQ(collinear.d, 42.0f);

    plane.d = 0.0f;
    // d becomes -(normal . point) = -((0, 0, -1) . (1, 2, -6)) = -6.
    plane.PassThroughPoint(hxVec3(1, 2, -6));
    EXPECT_EQ(plane.d, -6.0f);
}
