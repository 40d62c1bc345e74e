// hxWinding2D: the clip, split, ray and segment cases of the unit square, growth by a
// distance and by a box (the bevelled octagon), and the refusals at the fixed capacity.
#include "baselib/geometry/Winding2D.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

hxWinding2D Make(const std::vector<hxVec2>& points) {
    hxWinding2D w;
    w.numPoints = static_cast<int>(points.size());
    for (size_t i = 0; i < points.size(); i++) {
        w.p[i] = points[i];
    }
    return w;
}

// Clockwise (x right, y up): the edge normals point out.
hxWinding2D UnitSquare() { return Make({{0, 0}, {0, 1}, {1, 1}, {1, 0}}); }

// Clockwise regular polygon of n points on a circle.
hxWinding2D Regular(int n, float radius, float phase = 0.0f) {
    std::vector<hxVec2> pts;
    for (int i = 0; i < n; i++) {
        double a = phase - 2.0 * M_PI * i / n;
        pts.emplace_back(static_cast<float>(radius * std::cos(a)), static_cast<float>(radius * std::sin(a)));
    }
    return Make(pts);
}

void ExpectPoints(const hxWinding2D& w, const std::vector<hxVec2>& expected, float tol = 1e-5f) {
    ASSERT_EQ(w.numPoints, static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_NEAR(w.p[i].x, expected[i].x, tol) << "point " << i;
        EXPECT_NEAR(w.p[i].y, expected[i].y, tol) << "point " << i;
    }
}

}  // namespace

TEST(Winding2D, SquareQueries) {
    hxWinding2D sq = UnitSquare();
    EXPECT_FLOAT_EQ(sq.GetArea(), -1.0f);
    hxWinding2D* rev = sq.Reversed();
    EXPECT_FLOAT_EQ(rev->GetArea(), 1.0f);
    EXPECT_EQ(rev->p[0], hxVec2(1, 0));
    delete rev;

    EXPECT_TRUE(sq.PointInside(hxVec2(0.5f, 0.5f), 0.0f));
    EXPECT_TRUE(sq.PointInside(hxVec2(1.05f, 0.5f), 0.1f));
    EXPECT_FALSE(sq.PointInside(hxVec2(1.05f, 0.5f), 0.0f));
    EXPECT_FALSE(sq.PointInside(hxVec2(2.0f, 0.5f), 0.1f));

    hxVec2 b[2];
    sq.GetBounds(b);
    EXPECT_EQ(b[0], hxVec2(0, 0));
    EXPECT_EQ(b[1], hxVec2(1, 1));
    hxWinding2D empty;
    empty.GetBounds(b);
    EXPECT_EQ(b[0], hxVec2(1e30f, 1e30f));
    EXPECT_EQ(b[1], hxVec2(-1e30f, -1e30f));
    EXPECT_EQ(empty.PlaneDistance(hxVec3(1, 0, 0)), 1e30f);
    EXPECT_EQ(empty.PlaneSide(hxVec3(1, 0, 0), 0.1f), PLANESIDE_ON);
    EXPECT_EQ(empty.GetRadius(hxVec2(0, 0)), 0.0f);
    EXPECT_EQ(empty.GetCenter(), hxVec2(0, 0));

    EXPECT_EQ(sq.GetCenter(), hxVec2(0.5f, 0.5f));
    EXPECT_NEAR(sq.GetRadius(hxVec2(0.5f, 0.5f)), std::sqrt(0.5f), 1e-6f);

    // Nearest value on one side, 0 across, -0 counts as behind.
    EXPECT_FLOAT_EQ(sq.PlaneDistance(hxVec3(1, 0, 2)), 2.0f);
    EXPECT_FLOAT_EQ(sq.PlaneDistance(hxVec3(1, 0, -3)), -2.0f);
    EXPECT_EQ(sq.PlaneDistance(hxVec3(1, 0, -0.5f)), 0.0f);
    hxWinding2D negZero = Make({{-0.0f, 0}, {2, 0}});
    EXPECT_EQ(negZero.PlaneDistance(hxVec3(1, 0, 0)), 0.0f);
    EXPECT_EQ(sq.PlaneSide(hxVec3(1, 0, -0.5f), 0.1f), PLANESIDE_CROSS);
    EXPECT_EQ(sq.PlaneSide(hxVec3(1, 0, -1.0f), 0.1f), PLANESIDE_BACK);
    EXPECT_EQ(sq.PlaneSide(hxVec3(1, 0, 0.0f), 0.1f), PLANESIDE_FRONT);
}

TEST(Winding2D, TinyAndOutsideWorld) {
    EXPECT_FALSE(UnitSquare().IsTiny());
    EXPECT_TRUE(Make({{0, 0}, {0, 0.15f}, {0.15f, 0.15f}, {0.15f, 0}}).IsTiny());
    // Two long edges are not enough.
    EXPECT_TRUE(Make({{0, 0}, {0, 5}, {0.1f, 5}, {0.1f, 0}}).IsTiny());
    EXPECT_TRUE(Make({{131072, 0}, {0, 1}, {1, 1}}).IsOutsideWorld());
    EXPECT_FALSE(Make({{131071.9f, 0}, {0, 1}, {1, 1}}).IsOutsideWorld());
    EXPECT_TRUE(Make({{0, -131072}, {0, 1}, {1, 1}}).IsOutsideWorld());
}

TEST(Winding2D, PrintFormat) {
    TestCommon().Clear();
    Make({{1, 2.25f}, {-3, 0}}).Print();
    EXPECT_EQ(TestCommon().printed, "(  1.0,   2.2)\n( -3.0,   0.0)\n");
}

TEST(Winding2D, ClipSquare) {
    hxWinding2D sq = UnitSquare();
    EXPECT_TRUE(sq.ClipSelf(hxVec3(1, 0, -0.5f), 0.1f, false));
    ExpectPoints(sq, {{0.5f, 1}, {1, 1}, {1, 0}, {0.5f, 0}}, 0.0f);

    sq = UnitSquare();
    EXPECT_TRUE(sq.ClipSelf(hxVec3(-1, 0, 0.5f), 0.1f, false));
    ExpectPoints(sq, {{0, 0}, {0, 1}, {0.5f, 1}, {0.5f, 0}}, 0.0f);

    // Wholly behind empties it; wholly in front leaves it.
    sq = UnitSquare();
    EXPECT_FALSE(sq.ClipSelf(hxVec3(1, 0, -5), 0.1f, false));
    EXPECT_EQ(sq.numPoints, 0);
    sq = UnitSquare();
    EXPECT_TRUE(sq.ClipSelf(hxVec3(1, 0, 5), 0.1f, false));
    ExpectPoints(sq, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 0.0f);

    // A degenerate winding lying on the line.
    hxWinding2D seg = Make({{0, 0}, {0, 1}});
    EXPECT_TRUE(seg.ClipSelf(hxVec3(1, 0, 0), 0.1f, true));
    EXPECT_EQ(seg.numPoints, 2);
    EXPECT_FALSE(seg.ClipSelf(hxVec3(1, 0, 0), 0.1f, false));
    EXPECT_EQ(seg.numPoints, 0);
}

TEST(Winding2D, ClipNeverStoresSixteenPoints) {
    // Cutting one corner of a 15-gon makes 16 points: kept unclipped.
    hxWinding2D w = Regular(15, 10.0f);
    hxWinding2D before = w;
    hxVec3 line(-1, 0, 9.5f);  // keeps x < 9.5, cutting off the point at (10, 0)
    EXPECT_TRUE(w.ClipSelf(line, 0.01f, false));
    ExpectPoints(w, std::vector<hxVec2>(before.p, before.p + before.numPoints), 0.0f);

    // A 14-gon gives 15 points and is clipped.
    w = Regular(14, 10.0f);
    EXPECT_TRUE(w.ClipSelf(line, 0.01f, false));
    EXPECT_EQ(w.numPoints, 15);
    for (int i = 0; i < w.numPoints; i++) {
        EXPECT_LE(w.p[i].x, 9.5f);
    }
}

TEST(Winding2D, ClipRoomCountsOnlyKeptPoints) {
    // Zigzags across x = 0 starting and ending behind: each front point brings two new
    // points, so the result can fill the numPoints + 4 room before the trailing back point.
    struct Case {
        int n;
        int expected;  // 0: the room overflows and the winding stays as it was
    } cases[] = {{11, 15}, {13, 0}};
    for (const Case& c : cases) {
        std::vector<hxVec2> pts;
        for (int i = 0; i < c.n; i++) {
            pts.emplace_back(i % 2 ? 1.0f : -1.0f, static_cast<float>(i));
        }
        hxWinding2D w = Make(pts);
        EXPECT_TRUE(w.ClipSelf(hxVec3(1, 0, 0), 0.1f, false)) << c.n;
        if (c.expected == 0) {
            ExpectPoints(w, pts, 0.0f);
            continue;
        }
        ASSERT_EQ(w.numPoints, c.expected) << c.n;
        for (int i = 0; i < w.numPoints; i++) {
            EXPECT_GE(w.p[i].x, 0.0f) << c.n << " point " << i;
        }
    }
}

TEST(Winding2D, SplitPartsAddUpAndShareCrossings) {
    struct Case {
        hxVec3 line;
    } cases[] = {{hxVec3(1, 0, -0.5f)}, {hxVec3(0.6f, 0.8f, -0.7f)}, {hxVec3(-0.8f, 0.6f, 0.1f)}};
    hxWinding2D w = Regular(7, 1.0f, 0.3f);
    for (const Case& c : cases) {
        hxWinding2D* front = nullptr;
        hxWinding2D* back = nullptr;
        ASSERT_EQ(w.Split(c.line, 0.01f, &front, &back), PLANESIDE_CROSS);
        ASSERT_TRUE(front && back);
        EXPECT_NEAR(front->GetArea() + back->GetArea(), w.GetArea(), 1e-5f);
        for (int i = 0; i < front->numPoints; i++) {
            EXPECT_GE(hxLineValue(c.line, front->p[i]), -0.01f);
        }
        for (int i = 0; i < back->numPoints; i++) {
            EXPECT_LE(hxLineValue(c.line, back->p[i]), 0.01f);
        }
        // The two new points are identical in both parts.
        int shared = 0;
        for (int i = 0; i < front->numPoints; i++) {
            for (int j = 0; j < back->numPoints; j++) {
                shared += front->p[i] == back->p[j];
            }
        }
        EXPECT_EQ(shared, 2);
        delete front;
        delete back;
    }
}

TEST(Winding2D, SplitOneSided) {
    hxWinding2D sq = UnitSquare();
    hxWinding2D* front = reinterpret_cast<hxWinding2D*>(1);
    hxWinding2D* back = reinterpret_cast<hxWinding2D*>(1);
    // Lying on the line: to the back.
    hxWinding2D seg = Make({{0, 0}, {0, 1}});
    EXPECT_EQ(seg.Split(hxVec3(1, 0, 0), 0.1f, &front, &back), PLANESIDE_BACK);
    EXPECT_EQ(front, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->numPoints, 2);
    delete back;

    EXPECT_EQ(sq.Split(hxVec3(1, 0, 1), 0.1f, &front, &back), PLANESIDE_FRONT);
    EXPECT_EQ(back, nullptr);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->numPoints, 4);
    delete front;

    hxWinding2D empty;
    EXPECT_EQ(empty.Split(hxVec3(1, 0, 1), 0.1f, &front, &back), PLANESIDE_BACK);
    EXPECT_EQ(front, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->numPoints, 0);
    delete back;
}

TEST(Winding2D, SplitBeyondCapacityLeavesWindingWhole) {
    // Cutting one corner off a full 16-gon leaves a back part of 17 points.
    TestCommon().Clear();
    hxWinding2D w = Regular(16, 10.0f);
    hxWinding2D* front = nullptr;
    hxWinding2D* back = nullptr;
    EXPECT_EQ(w.Split(hxVec3(1, 0, -9.5f), 0.01f, &front, &back), PLANESIDE_FRONT);
    EXPECT_EQ(back, nullptr);
    ASSERT_NE(front, nullptr);
    ExpectPoints(*front, std::vector<hxVec2>(w.p, w.p + 16), 0.0f);
    EXPECT_NE(TestCommon().printed.find("WARNING: "), std::string::npos);
    delete front;

    // Cutting two corners fits.
    EXPECT_EQ(w.Split(hxVec3(0, 1, 0), 0.01f, &front, &back), PLANESIDE_CROSS);
    EXPECT_EQ(front->numPoints, 9);
    EXPECT_EQ(back->numPoints, 9);
    delete front;
    delete back;
}

TEST(Winding2D, RayAndSegment) {
    hxWinding2D sq = UnitSquare();
    float s1 = -7;
    float s2 = -7;
    int edges[2] = {-1, -1};
    EXPECT_TRUE(sq.RayIntersection(hxVec2(-1, 0.5f), hxVec2(1, 0), s1, s2, edges));
    EXPECT_FLOAT_EQ(s1, 1.0f);
    EXPECT_FLOAT_EQ(s2, 2.0f);
    EXPECT_EQ(edges[0], 0);
    EXPECT_EQ(edges[1], 2);

    // From the other side the scales swap so scale1 is the nearer.
    EXPECT_TRUE(sq.RayIntersection(hxVec2(2, 0.5f), hxVec2(-1, 0), s1, s2, edges));
    EXPECT_FLOAT_EQ(s1, 1.0f);
    EXPECT_FLOAT_EQ(s2, 2.0f);
    EXPECT_EQ(edges[0], 2);
    EXPECT_EQ(edges[1], 0);

    EXPECT_FALSE(sq.RayIntersection(hxVec2(-1, 3), hxVec2(1, 0), s1, s2, nullptr));
    EXPECT_EQ(s1, 0.0f);
    EXPECT_EQ(s2, 0.0f);

    EXPECT_TRUE(sq.LineIntersection(hxVec2(-1, 0.5f), hxVec2(0.5f, 0.5f)));
    EXPECT_TRUE(sq.LineIntersection(hxVec2(0.2f, 0.5f), hxVec2(0.7f, 0.5f)));
    EXPECT_TRUE(sq.LineIntersection(hxVec2(-3, 0.5f), hxVec2(3, 0.5f)));
    EXPECT_FALSE(sq.LineIntersection(hxVec2(-2, 0.5f), hxVec2(-1, 0.5f)));
    EXPECT_FALSE(sq.LineIntersection(hxVec2(2, 0.5f), hxVec2(3, 0.5f)));
    EXPECT_FALSE(sq.LineIntersection(hxVec2(-2, 3), hxVec2(2, 3)));
}

TEST(Winding2D, Expand) {
    hxWinding2D sq = UnitSquare();
    sq.Expand(1.0f);
    ExpectPoints(sq, {{-1, -1}, {-1, 2}, {2, 2}, {2, -1}});
    // A repeated point's zero edge adds nothing.
    hxWinding2D rep = Make({{0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}});
    rep.Expand(1.0f);
    ExpectPoints(rep, {{0, -1}, {-1, 0}, {-1, 2}, {2, 2}, {2, -1}});
}

TEST(Winding2D, AxialBevels) {
    const hxVec2 box[2] = {hxVec2(-1, -1), hxVec2(1, 1)};
    hxWinding2D sq = UnitSquare();
    EXPECT_TRUE(sq.AddAxialBevels(box));
    ExpectPoints(sq, {{-1, -1}, {-1, 2}, {2, 2}, {2, -1}});

    hxWinding2D diamond = Make({{0, 0}, {-1, 1}, {0, 2}, {1, 1}});
    EXPECT_TRUE(diamond.AddAxialBevels(box));
    ExpectPoints(diamond, {{-1, -1}, {-2, 0}, {-2, 2}, {-1, 3}, {1, 3}, {2, 2}, {2, 0}, {1, -1}});

    hxVec3 bevel;
    EXPECT_TRUE(hxWinding2D::GetAxialBevel(hxVec3(-0.7f, -0.7f, 0), hxVec3(-0.7f, 0.7f, 0), hxVec2(-1, 1), bevel));
    EXPECT_EQ(bevel, hxVec3(-1, 0, -1));
    EXPECT_TRUE(hxWinding2D::GetAxialBevel(hxVec3(-0.7f, 0.7f, 0), hxVec3(0.7f, 0.7f, 0), hxVec2(0, 2), bevel));
    EXPECT_EQ(bevel, hxVec3(0, 1, -2));
    // Components of 0.1 or less do not count as turning past the axis.
    EXPECT_FALSE(hxWinding2D::GetAxialBevel(hxVec3(-0.05f, 1, 0), hxVec3(0.05f, 1, 0), hxVec2(0, 0), bevel));
}

TEST(Winding2D, AxialBevelSideIsByValueNotSignBit) {
    // A line component of -0.0 (an axial edge from +0 to -0) is not negative: the bevel faces +1.
    struct Row {
        hxVec3 line1, line2;
        hxVec2 point;
        hxVec3 expected;
    };
    const Row rows[] = {
        {hxVec3(0.7f, -0.0f, 0), hxVec3(-0.7f, 0.7f, 0), hxVec2(3, 2), hxVec3(0, 1, -2)},
        {hxVec3(-0.0f, 0.7f, 0), hxVec3(0.7f, -0.7f, 0), hxVec2(3, 2), hxVec3(1, 0, -3)},
        {hxVec3(0.7f, -0.2f, 0), hxVec3(-0.7f, 0.7f, 0), hxVec2(3, 2), hxVec3(0, -1, 2)},
        {hxVec3(-0.2f, 0.7f, 0), hxVec3(-0.5f, -0.7f, 0), hxVec2(3, 2), hxVec3(-1, 0, 3)},
    };
    for (const Row& r : rows) {
        hxVec3 bevel;
        ASSERT_TRUE(hxWinding2D::GetAxialBevel(r.line1, r.line2, r.point, bevel));
        EXPECT_EQ(bevel, r.expected) << r.line1.x << " " << r.line1.y;
    }
}

TEST(Winding2D, AxialBevelsBeyondCapacityRefuse) {
    // A 16-gon with points on the axes turns past each axis at them: 20 lines.
    TestCommon().Clear();
    const hxVec2 box[2] = {hxVec2(-1, -1), hxVec2(1, 1)};
    hxWinding2D w = Regular(16, 10.0f);
    hxWinding2D before = w;
    EXPECT_FALSE(w.AddAxialBevels(box));
    ExpectPoints(w, std::vector<hxVec2>(before.p, before.p + 16), 0.0f);
    EXPECT_NE(TestCommon().printed.find("WARNING: "), std::string::npos);

    // Twelve points and four bevels fit exactly, and every grown point lies outside.
    w = Regular(12, 10.0f);
    EXPECT_TRUE(w.AddAxialBevels(box));
    EXPECT_EQ(w.numPoints, 16);
    for (int i = 0; i < w.numPoints; i++) {
        EXPECT_GT(w.p[i] * w.p[i], 100.0f);
    }
}

namespace {

// The crossing edges as a plain walk over the points' sides: the first two edges whose end
// point changes to front or back, points within 0.1 of the line counting as on it.
int ReferenceCrossings(const hxWinding2D& w, const hxVec2& start, const hxVec2& dir, int edges[2]) {
    const hxVec2 normal(-dir.y, dir.x);
    const hxVec3 line(normal.x, normal.y, -(normal * start));
    std::vector<int> sides;
    bool front = false;
    bool back = false;
    for (int i = 0; i < w.numPoints; i++) {
        const float d = hxLineValue(line, w.p[i]);
        sides.push_back(d > 0.1f ? 1 : (d < -0.1f ? -1 : 0));
        front = front || d > 0.1f;
        back = back || d < -0.1f;
    }
    if (!front || !back) return 0;
    int found = 0;
    for (int i = 0; i < w.numPoints && found < 2; i++) {
        const int next = sides[static_cast<size_t>((i + 1) % w.numPoints)];
        if (next != sides[static_cast<size_t>(i)] && next != 0) edges[found++] = i;
    }
    return found;
}

}  // namespace

TEST(Winding2D, RayCrossingsAndTheBoundsRejectAgreeWithAPlainWalk) {
    uint32_t seed = 59;
    auto next = [&seed](float low, float high) {
        seed = seed * 69069u + 1u;
        return low + (high - low) * static_cast<float>((seed >> 8) & 0xffff) / 65535.0f;
    };
    int rejected = 0;
    int crossed = 0;
    for (int c = 0; c < 4000; c++) {
        const int n = 3 + c % 14;
        hxWinding2D w = Regular(n, next(1.0f, 50.0f), next(0.0f, 6.3f));
        const hxVec2 shift(next(-100.0f, 100.0f), next(-100.0f, 100.0f));
        for (int i = 0; i < n; i++) w.p[i] += shift;
        hxVec2 bounds[2];
        w.GetBounds(bounds);
        // Every fourth ray passes within the side band of a point, where on and off meet.
        hxVec2 start(next(-200.0f, 200.0f), next(-200.0f, 200.0f));
        hxVec2 dir(next(-1.0f, 1.0f), next(-1.0f, 1.0f));
        if (c % 4 == 0) {
            const hxVec2 normal = hxVec2(-dir.y, dir.x);
            const float len = std::sqrt(normal * normal);
            if (len > 0.0f) start = w.p[c % n] + normal * (next(-0.12f, 0.12f) / (len * len)) - dir * 3.0f;
        }
        SCOPED_TRACE(c);
        int expected[2] = {-1, -1};
        const bool crosses = ReferenceCrossings(w, start, dir, expected) == 2;
        float s1 = 0.0f;
        float s2 = 0.0f;
        int edges[2] = {-1, -1};
        const bool hit = w.RayIntersection(start, dir, s1, s2, edges);
        if (hxWinding2D::RayMissesBounds(bounds, start, dir)) {
            rejected++;
            ASSERT_FALSE(crosses);
            ASSERT_FALSE(hit);
        }
        if (!crosses) {
            EXPECT_FALSE(hit);
            continue;
        }
        crossed++;
        // The edges come back nearer first; compare them as a pair.
        if (hit) {
            EXPECT_TRUE((edges[0] == expected[0] && edges[1] == expected[1]) ||
                        (edges[0] == expected[1] && edges[1] == expected[0]));
        }
    }
    EXPECT_GT(rejected, 500);
    EXPECT_GT(crossed, 500);
}
