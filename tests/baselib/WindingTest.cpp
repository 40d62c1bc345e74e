// hxWinding and hxFixedWinding: storage and its limits, point editing, queries (areas against
// the shoelace formula), split and clip (areas of the parts add up to the whole), validation,
// convex hulls (every input point inside) and merging.
#include "baselib/geometry/TraceModel.h"
#include "baselib/geometry/Winding.h"
#include "baselib/math/Math.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The count is set before the loop so that the indexed writes land inside the winding's points; an
// empty list gives an empty winding.
hxWinding Make(const std::vector<hxVec3>& points) {
    hxWinding w;
    w.SetNumPoints(static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); i++) {
        w[static_cast<int>(i)] = points[i];
    }
    return w;
}

// Drops s and t, so comparisons made through this helper see positions only. Tests that care about
// texture coordinates compare the hxVec5 elements directly.
std::vector<hxVec3> Points(const hxWinding& w) {
    std::vector<hxVec3> out;
    for (int i = 0; i < w.GetNumPoints(); i++) {
        out.push_back(w[i].ToVec3());
    }
    return out;
}

// Clockwise seen from +z: the winding's normal is (0, 0, 1).
const std::vector<hxVec3> unitSquare = {hxVec3(0, 0, 0), hxVec3(0, 1, 0), hxVec3(1, 1, 0), hxVec3(1, 0, 0)};

// A random convex polygon in the plane z = height: points on a circle at sorted angles,
// taken clockwise seen from +z.
std::vector<hxVec3> RandomConvex(hxRandom& rnd, int n, float height) {
    std::vector<float> angles;
    for (int i = 0; i < n; i++) {
        angles.push_back(rnd.RandomFloat() * hxMath::TWO_PI);
    }
    // Descending angles put the points in clockwise order, which gives the polygon the normal +z
    // that the hull and area tests rely on.
    std::sort(angles.begin(), angles.end(), std::greater<float>());
    std::vector<hxVec3> points;
    for (float a : angles) {
        // The circle has radius 10 and centre (3, -2). PartsAddUpToTheWhole repeats that centre
        // when it places its cutting planes, so the two must change together.
        points.push_back(hxVec3(10 * std::cos(a) + 3, 10 * std::sin(a) - 2, height));
    }
    return points;
}

// Shoelace area of a planar polygon in z = const, in double precision.
double ShoelaceArea(const std::vector<hxVec3>& pts) {
    double sum = 0;
    for (size_t i = 0; i < pts.size(); i++) {
        const hxVec3& a = pts[i];
        const hxVec3& b = pts[(i + 1) % pts.size()];
        // Widening to double before the multiplication keeps the products from being rounded in
        // float, so the reference is more precise than the area under test.
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    // Clockwise polygons give a negative sum: the unit square above adds up to -2, which becomes
    // an area of 1.
    return std::fabs(sum) / 2;
}

// The largest distance of a point outside any edge line of a winding (unit edge normals).
float MaxOutsideDistance(const hxWinding& w, const hxVec3& normal, const hxVec3& point) {
    float worst = -1e30f;
    for (int i = 0; i < w.GetNumPoints(); i++) {
        hxVec3 a = w[i].ToVec3();
        // The normal crossed with a clockwise edge points out of the polygon. For the edge (0, 0,
        // 0) to (0, 1, 0) with normal +z it is (-1, 0, 0), away from the square. A
        // counterclockwise winding would turn every sign around.
        hxVec3 out = normal.Cross(w[(i + 1) % w.GetNumPoints()].ToVec3() - a);
        out.Normalize();
        // Inside the polygon every distance is negative, so the result is how far the point is
        // from the nearest edge line, with a minus sign: -0.5 for the centre of the unit square.
        // An empty winding returns -1e30.
        worst = std::max(worst, (point - a) * out);
    }
    return worst;
}

// Compares the coefficients without tolerance, so it suits planes whose normal comes out exactly
// axial.
void ExpectPlane(const hxPlane& p, const hxPlane& q) {
    EXPECT_EQ(p.a, q.a);
    EXPECT_EQ(p.b, q.b);
    EXPECT_EQ(p.c, q.c);
    EXPECT_EQ(p.d, q.d);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Storage and points

TEST(WindingTest, ReserveRoundsUpAndKeeps) {
    hxWinding w;
    EXPECT_TRUE(w.Reserve(5, false));
    EXPECT_EQ(w.GetAllocatedSize(), 8);
    hxWinding three = Make({hxVec3(1, 2, 3), hxVec3(4, 5, 6), hxVec3(7, 8, 9)});
    // The second argument asks for the existing points to be carried over into the larger storage;
    // the comparison below fails if they are lost.
    EXPECT_TRUE(three.Reserve(8, true));
    EXPECT_EQ(three.GetAllocatedSize(), 8);
    EXPECT_EQ(Points(three), (std::vector<hxVec3>{hxVec3(1, 2, 3), hxVec3(4, 5, 6), hxVec3(7, 8, 9)}));
    // The size given to the constructor reserves room but adds no points, and 6 is rounded up to 8
    // just as 5 was.
    hxWinding sized(6);
    EXPECT_EQ(sized.GetNumPoints(), 0);
    EXPECT_EQ(sized.GetAllocatedSize(), 8);
    // Clear gives the storage back as well; resetting the count alone would leave the allocated
    // size at 8.
    sized.Clear();
    EXPECT_EQ(sized.GetAllocatedSize(), 0);
}

TEST(WindingTest, FixedWindingLimit) {
    // The captured text is shared state and is compared as a whole below, so it has to be emptied
    // before the calls under test.
    TestCommon().Clear();
    hxFixedWinding f;
    EXPECT_EQ(f.GetAllocatedSize(), MAX_POINTS_ON_WINDING);
    EXPECT_TRUE(f.Reserve(64, false));
    EXPECT_EQ(TestCommon().printed, "");
    EXPECT_FALSE(f.Reserve(65, false));
    EXPECT_EQ(TestCommon().printed, "WARNING: hxFixedWinding -> MAX_POINTS_ON_WINDING overflowed\n");

    TestCommon().Clear();
    hxWinding big;
    // A plain winding grows past the 64 points of a fixed one, which makes it a source that cannot
    // fit.
    big.SetNumPoints(70);
    for (int i = 0; i < 70; i++) {
        big[i] = hxVec3(static_cast<float>(i), 0, 0);
    }
    hxFixedWinding small = hxFixedWinding();
    // The winding gets four points first, so that the count of 0 after the oversized assignment
    // shows that a failed copy empties the target; it neither keeps the old points nor takes the
    // first 64.
    small = Make(unitSquare);
    EXPECT_EQ(small.GetNumPoints(), 4);
    small = big;
    EXPECT_EQ(small.GetNumPoints(), 0);
    EXPECT_EQ(TestCommon().printed, "WARNING: hxFixedWinding -> MAX_POINTS_ON_WINDING overflowed\n");

    // Copies of a fixed winding hold their own points.
    hxFixedWinding a(Make(unitSquare));
    hxFixedWinding b(a);
    b[0] = hxVec3(9, 9, 9);
    EXPECT_EQ(a[0].ToVec3(), hxVec3(0, 0, 0));
    // Copy returns a separate heap winding that the caller must delete, even when the source is a
    // fixed winding.
    hxWinding* heapCopy = b.Copy();
    EXPECT_EQ(Points(*heapCopy), Points(b));
    delete heapCopy;
}

TEST(WindingTest, InsertIntoFullFixedWindingFails) {
    // On the heap, so a write past the embedded points would be caught by the sanitizer.
    auto f = std::make_unique<hxFixedWinding>();
    for (int i = 0; i < MAX_POINTS_ON_WINDING; i++) {
        // Inserting at an index equal to the count appends, so point i ends up with x = i. The
        // assertion stops the test early if the winding fills too soon.
        ASSERT_TRUE(f->insertPoint(hxVec3(static_cast<float>(i), 0, 0), i));
    }
    TestCommon().Clear();
    // An insert at the front would move all 64 points up by one. The limit must be tested before
    // anything moves, which is why the first and last points are still 0 and 63 afterwards.
    EXPECT_FALSE(f->insertPoint(hxVec3(-1, 0, 0), 0));
    EXPECT_EQ(f->GetNumPoints(), MAX_POINTS_ON_WINDING);
    EXPECT_EQ((*f)[0].x, 0.0f);
    EXPECT_EQ((*f)[63].x, 63.0f);
    EXPECT_EQ(TestCommon().printed, "WARNING: hxFixedWinding -> MAX_POINTS_ON_WINDING overflowed\n");
}

TEST(WindingTest, InsertRemoveAndReverse) {
    hxWinding w;
    w.SetNumPoints(1);
    // The nonzero s and t mark this point, so the later checks show that shifting it up and down
    // moves the whole hxVec5 and not just its position.
    w[0] = hxVec5(1, 1, 1, 5, 6);
    // A spot equal to the count is allowed and appends; the new point gets zero texture
    // coordinates.
    EXPECT_TRUE(w.insertPoint(hxVec3(2, 2, 2), 1));
    EXPECT_EQ(w[1], hxVec5(2, 2, 2, 0, 0));
    EXPECT_TRUE(w.insertPoint(hxVec3(0, 0, 0), 0));
    EXPECT_EQ(w[1], hxVec5(1, 1, 1, 5, 6));
    // There are three points now, so 3 would still append and 4 is the first spot that is refused.
    // The fatal error arrives as an exception, and the winding is used again afterwards.
    EXPECT_THROW(w.insertPoint(hxVec3(0, 0, 0), 4), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "hxWinding::insertPoint: spot > numPoints");
    EXPECT_THROW(w.insertPoint(hxVec3(0, 0, 0), -1), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "hxWinding::insertPoint: spot < 0");
    // For removal the last legal index is count - 1, here 2, one less than for insertion.
    EXPECT_THROW(w.removePoint(3), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "hxWinding::removePoint: point out of range");
    EXPECT_THROW(w.removePoint(-1), hxTestFatalError);
    w.removePoint(2);
    EXPECT_EQ(Points(w), (std::vector<hxVec3>{hxVec3(0, 0, 0), hxVec3(1, 1, 1)}));
    // Removing the first point shifts the rest down, so the marked point returns to index 0 with s
    // = 5 and t = 6 intact.
    w.removePoint(0);
    EXPECT_EQ(w[0], hxVec5(1, 1, 1, 5, 6));

    // An odd count leaves a middle point that has to stay where it is while the others swap ends.
    hxWinding five = Make({hxVec3(0, 0, 0), hxVec3(1, 0, 0), hxVec3(2, 0, 0), hxVec3(3, 0, 0), hxVec3(4, 0, 0)});
    // Reversed is called before ReverseSelf and must leave its source alone; had it turned the
    // source round too, the second reversal would undo it and the order below would be wrong.
    std::unique_ptr<hxWinding> reversed(five.Reversed());
    five.ReverseSelf();
    EXPECT_EQ(Points(five), (std::vector<hxVec3>{hxVec3(4, 0, 0), hxVec3(3, 0, 0), hxVec3(2, 0, 0), hxVec3(1, 0, 0),
                                                hxVec3(0, 0, 0)}));
    EXPECT_EQ(Points(*reversed), Points(five));
}

TEST(WindingTest, RemoveDuplicatesAndSquareOnPlane) {
    // The last and first points are 0.05 apart, inside the 0.1 tolerance, so duplicates are also
    // found across the closing edge. Of such a pair the earlier point goes and the later one
    // stays.
    hxWinding w = Make({hxVec3(0, 0, 0), hxVec3(5, 0, 0), hxVec3(5, 5, 0), hxVec3(0, 0, 0.05f)});
    w.RemoveDuplicatePoints(0.1f);
    EXPECT_EQ(Points(w), (std::vector<hxVec3>{hxVec3(5, 0, 0), hxVec3(5, 5, 0), hxVec3(0, 0, 0.05f)}));

    hxWinding square;
    square.InitFromPlane(hxVec3(0, 0, 1), 0);
    // The square reaches 262144 along each axis, twice the 131072 at which IsOutsideWorld starts
    // to report a point, and it runs clockwise seen from the tip of the normal.
    EXPECT_EQ(Points(square), (std::vector<hxVec3>{hxVec3(262144, 262144, 0), hxVec3(262144, -262144, 0),
                                                  hxVec3(-262144, -262144, 0), hxVec3(-262144, 262144, 0)}));
    // Its own normal is the plane's, for any plane.
    hxVec3 n(0.36f, -0.48f, 0.8f);
    square.InitFromPlane(n, 100);
    hxVec3 normal;
    float dist;
    square.GetPlane(normal, dist);
    EXPECT_NEAR(normal * n, 1.0f, 1e-5f);
    // From 262144 up, neighbouring floats are 0.03125 apart, so the distance taken from such
    // corners needs a far wider tolerance than the normal does.
    EXPECT_NEAR(dist, 100.0f, 0.1f);
}

TEST(WindingTest, BoundsAreaNormalAndPlane) {
    hxBounds b;
    hxWinding empty;
    // With no points the bounds stay inverted, with the minimum above the maximum, so adding a
    // first point to them would give exactly that point.
    empty.GetBounds(b);
    EXPECT_EQ(b, hxBounds(hxVec3(1e30f, 1e30f, 1e30f), hxVec3(-1e30f, -1e30f, -1e30f)));
    EXPECT_EQ(empty.PlaneSide(hxPlane(1, 0, 0, 0), 0.1f), PLANESIDE_ON);
    EXPECT_EQ(empty.PlaneDistance(hxPlane(1, 0, 0, 0)), 1e30f);
    EXPECT_EQ(empty.GetRadius(hxVec3::ZERO), 0.0f);

    hxRandom rnd(7);
    for (int trial = 0; trial < 50; trial++) {
        // The polygons run from 3 to 22 points as the trial number advances.
        std::vector<hxVec3> pts = RandomConvex(rnd, 3 + trial % 20, 4.0f);
        hxWinding w = Make(pts);
        // The relative part covers float rounding on large polygons. The absolute part is needed
        // when the random angles lie close together and the area is almost zero.
        EXPECT_NEAR(w.GetArea(), ShoelaceArea(pts), 1e-3 * ShoelaceArea(pts) + 1e-4);
        EXPECT_NEAR(w.GetNormal().z, 1.0f, 1e-4f);
        hxPlane plane;
        w.GetPlane(plane);
        // With the points at z = 4 the plane equation z + d = 0 gives d = -4. The match has to be
        // exact, although GetNormal is allowed a small error.
        ExpectPlane(plane, hxPlane(0, 0, 1, -4));
        w.GetBounds(b);
        for (const hxVec3& p : pts) {
            EXPECT_TRUE(p.x >= b[0].x && p.x <= b[1].x && p.y >= b[0].y && p.y <= b[1].y);
        }
    }

    // Collinear points have no normal; the plane form snaps the zero normal to (0, 0, -1).
    hxWinding line = Make({hxVec3(0, 0, 3), hxVec3(1, 1, 3), hxVec3(2, 2, 3)});
    hxPlane plane;
    line.GetPlane(plane);
    // The points lie at z = 3, and -1 * 3 + d = 0 gives d = 3.
    ExpectPlane(plane, hxPlane(0, 0, -1, 3));
    EXPECT_EQ(hxWinding::TriangleArea(hxVec3(0, 0, 0), hxVec3(4, 0, 0), hxVec3(0, 3, 0)), 6.0f);
}

TEST(WindingTest, SideDistanceAndWorldLimits) {
    hxWinding w = Make(unitSquare);
    // The square spans x = 0 to 1, so its distances to this plane run from 0.5 to 1.5, all beyond
    // epsilon.
    EXPECT_EQ(w.PlaneSide(hxPlane(1, 0, 0, 0.5f), 0.1f), PLANESIDE_FRONT);
    // Two corners lie on the plane and two are 1 behind it. Points on the plane do not count for
    // either side, so the result is back and not cross.
    EXPECT_EQ(w.PlaneSide(hxPlane(1, 0, 0, -1.0f), 0.0f), PLANESIDE_BACK);
    EXPECT_EQ(w.PlaneSide(hxPlane(1, 0, 0, -0.5f), 0.1f), PLANESIDE_CROSS);
    EXPECT_EQ(w.PlaneSide(hxPlane(0, 0, 1, 0), 0.0f), PLANESIDE_ON);
    // The result is the signed distance of the nearest point: 2 from the range 2 to 3, then -2
    // from the range -3 to -2. A plane that cuts through the square gives 0.
    EXPECT_EQ(w.PlaneDistance(hxPlane(1, 0, 0, 2)), 2.0f);
    EXPECT_EQ(w.PlaneDistance(hxPlane(1, 0, 0, -3)), -2.0f);
    EXPECT_EQ(w.PlaneDistance(hxPlane(1, 0, 0, -0.5f)), 0.0f);
    // -0 counts as behind.
    hxWinding pair = Make({hxVec3(-0.0f, 0, 0), hxVec3(2, 0, 0)});
    EXPECT_EQ(pair.PlaneDistance(hxPlane(1, 0, 0, 0)), 0.0f);

    // The limit itself already counts as outside; 131071.9 is still inside. The third case covers
    // the negative side and another axis.
    EXPECT_TRUE(Make({hxVec3(131072, 0, 0)}).IsOutsideWorld());
    EXPECT_FALSE(Make({hxVec3(131071.9f, 0, 0)}).IsOutsideWorld());
    EXPECT_TRUE(Make({hxVec3(0, 0, -131072)}).IsOutsideWorld());
    // The first edge is 0.1 long and the other two are about 7. A triangle with a single short
    // edge is tiny already, so overall size does not decide.
    EXPECT_TRUE(Make({hxVec3(0, 0, 0), hxVec3(0.1f, 0, 0), hxVec3(5, 5, 0)}).IsTiny());
    EXPECT_FALSE(w.IsTiny());

    TestCommon().Clear();
    Make({hxVec3(1, -2, 3.25f)}).Print();
    // 3.25 is an exact tie in binary, and formatting to one decimal rounds it to the even digit,
    // giving 3.2.
    EXPECT_EQ(TestCommon().printed, "(  1.0,  -2.0,   3.2)\n");
}

TEST(WindingTest, PointRayAndSegmentTests) {
    hxWinding w = Make(unitSquare);
    const hxVec3 n(0, 0, 1);
    EXPECT_TRUE(w.PointInside(n, hxVec3(0.5f, 0.5f, 0), 0));
    // The point lies 0.05 beyond the edge x = 1, within epsilon. At 1.2 it is 0.2 beyond and
    // fails.
    EXPECT_TRUE(w.PointInside(n, hxVec3(1.05f, 0.5f, 0), 0.1f));
    EXPECT_FALSE(w.PointInside(n, hxVec3(1.2f, 0.5f, 0), 0.1f));
    // Without edges there is nothing the point could be outside of, so an empty winding accepts
    // it.
    EXPECT_TRUE(hxWinding().PointInside(n, hxVec3(9, 9, 9), 0));

    hxPlane plane(0, 0, 1, 0);
    float scale = -1;
    // Coming from behind, along the normal.
    EXPECT_TRUE(w.RayIntersection(plane, hxVec3(0.5f, 0.5f, -2), hxVec3(0, 0, 1), scale, true));
    EXPECT_FLOAT_EQ(scale, 2.0f);
    // With the last argument true, a ray running against the normal is rejected although it passes
    // through the square. With false, the same ray hits.
    EXPECT_FALSE(w.RayIntersection(plane, hxVec3(0.5f, 0.5f, 2), hxVec3(0, 0, -1), scale, true));
    EXPECT_TRUE(w.RayIntersection(plane, hxVec3(0.5f, 0.5f, 2), hxVec3(0, 0, -1), scale, false));
    EXPECT_FLOAT_EQ(scale, 2.0f);
    EXPECT_FALSE(w.RayIntersection(plane, hxVec3(1.5f, 0.5f, -2), hxVec3(0, 0, 1), scale, false));
    // With no edges to test, the answers here follow the flag: no hit with true and a hit with
    // false, even though the second ray starts at z = 1 and leads away from the plane.
    EXPECT_FALSE(hxWinding().RayIntersection(plane, hxVec3(0, 0, 0), hxVec3(0, 0, 1), scale, true));
    EXPECT_TRUE(hxWinding().RayIntersection(plane, hxVec3(0, 0, 1), hxVec3(0, 0, 1), scale, false));

    // The flag works the other way round from RayIntersection: with true the segment has to run
    // from the front of the plane to the back.
    EXPECT_TRUE(w.LineIntersection(plane, hxVec3(0.5f, 0.5f, 1), hxVec3(0.5f, 0.5f, -1), true));
    EXPECT_FALSE(w.LineIntersection(plane, hxVec3(0.5f, 0.5f, -1), hxVec3(0.5f, 0.5f, 1), true));
    EXPECT_TRUE(w.LineIntersection(plane, hxVec3(0.5f, 0.5f, -1), hxVec3(0.5f, 0.5f, 1), false));
    // Both ends are in front of the plane, so the segment misses it although its x and y lie
    // inside the square.
    EXPECT_FALSE(w.LineIntersection(plane, hxVec3(0.5f, 0.5f, 1), hxVec3(0.5f, 0.5f, 0.5f), false));
    EXPECT_FALSE(w.LineIntersection(plane, hxVec3(3, 0.5f, 1), hxVec3(3, 0.5f, -1), false));
    // Both ends on the plane: the end is tested against the edges.
    EXPECT_TRUE(w.LineIntersection(plane, hxVec3(5, 5, 0), hxVec3(0.5f, 0.5f, 0), false));
    EXPECT_FALSE(w.LineIntersection(plane, hxVec3(0.5f, 0.5f, 0), hxVec3(5, 5, 0), false));
}

// ---------------------------------------------------------------------------------------
// Split and clip

TEST(WindingTest, ClipUnitSquareExactly) {
    hxWinding w = Make(unitSquare);
    // Clipping keeps the front, x >= 0.5. The first two corners fall away, so the list starts with
    // the new point on the edge from (0, 1, 0) to (1, 1, 0) and ends with the one on the closing
    // edge.
    EXPECT_TRUE(w.ClipSelf(hxPlane(1, 0, 0, -0.5f), 0.1f));
    EXPECT_EQ(Points(w), (std::vector<hxVec3>{hxVec3(0.5f, 1, 0), hxVec3(1, 1, 0), hxVec3(1, 0, 0), hxVec3(0.5f, 0, 0)}));

    hxWinding v = Make(unitSquare);
    EXPECT_TRUE(v.ClipSelf(hxPlane(-1, 0, 0, 0.5f), 0.1f));
    EXPECT_EQ(Points(v), (std::vector<hxVec3>{hxVec3(0, 0, 0), hxVec3(0, 1, 0), hxVec3(0.5f, 1, 0), hxVec3(0.5f, 0, 0)}));

    // Entirely behind: nothing left; Clip deletes the heap winding.
    hxWinding gone = Make(unitSquare);
    EXPECT_FALSE(gone.ClipSelf(hxPlane(1, 0, 0, -2), 0.1f));
    EXPECT_EQ(gone.GetNumPoints(), 0);
    hxWinding* heap = Make(unitSquare).Copy();
    EXPECT_EQ(heap->Clip(hxPlane(1, 0, 0, -2), 0.1f), nullptr);
    heap = Make(unitSquare).Copy();
    // When something is left, Clip works in place and returns the same pointer, which the caller
    // still owns.
    EXPECT_EQ(heap->Clip(hxPlane(1, 0, 0, -0.5f), 0.1f), heap);
    EXPECT_EQ(heap->GetNumPoints(), 4);
    delete heap;

    // Within the plane.
    hxWinding on = Make(unitSquare);
    // The call that keeps the winding comes first, because the second call empties the same
    // object.
    EXPECT_TRUE(on.ClipSelf(hxPlane(0, 0, 1, 0), 0.1f, true));
    EXPECT_EQ(on.GetNumPoints(), 4);
    EXPECT_FALSE(on.ClipSelf(hxPlane(0, 0, 1, 0), 0.1f, false));
    EXPECT_EQ(on.GetNumPoints(), 0);
}

TEST(WindingTest, PointsAtEpsilonAreOnThePlane) {
    // x = 0.75 lies exactly epsilon = 0.25 in front of the plane x = 0.5: on the plane, kept by
    // the clip, in both parts of a split, and no new point is made on its edges.
    hxWinding tri = Make({hxVec3(0.75f, 0, 0), hxVec3(-1, 1, 0), hxVec3(2, 1, 0)});
    // 0.25, 0.5 and 0.75 are exact in binary, so the comparison with epsilon is a true tie and not
    // a matter of rounding.
    hxPlane plane(1, 0, 0, -0.5f);
    // ClipSelf changes the winding in place, so it works on a copy and tri stays whole for Split.
    hxWinding clipped = tri;
    EXPECT_TRUE(clipped.ClipSelf(plane, 0.25f, false));
    // The distances are 0.25 (on), -1.5 (behind) and 1.5 (in front). Just the edge between the
    // last two is cut, halfway along, at (0.5, 1, 0).
    EXPECT_EQ(Points(clipped), (std::vector<hxVec3>{hxVec3(0.75f, 0, 0), hxVec3(0.5f, 1, 0), hxVec3(2, 1, 0)}));
    hxWinding *front, *back;
    // An assertion, because both parts are dereferenced below and exist together just when the
    // plane crosses the winding.
    ASSERT_EQ(tri.Split(plane, 0.25f, &front, &back), PLANESIDE_CROSS);
    EXPECT_EQ(Points(*front), Points(clipped));
    EXPECT_EQ(Points(*back), (std::vector<hxVec3>{hxVec3(0.75f, 0, 0), hxVec3(-1, 1, 0), hxVec3(0.5f, 1, 0)}));
    delete front;
    delete back;

    // Every point within epsilon: without keepOn nothing is in front, so nothing is left.
    hxWinding thin = Make({hxVec3(0.25f, 0, 0), hxVec3(0.25f, 1, 0), hxVec3(0.75f, 1, 0), hxVec3(0.75f, 0, 0)});
    hxWinding kept = thin;
    EXPECT_TRUE(kept.ClipSelf(plane, 0.25f, true));
    EXPECT_EQ(Points(kept), Points(thin));
    EXPECT_FALSE(thin.ClipSelf(plane, 0.25f, false));
}

TEST(WindingTest, SplitOfWindingInThePlane) {
    hxWinding w = Make(unitSquare);  // normal +z
    hxWinding *front, *back;
    // When all points lie on the plane, the winding's own normal decides: if it agrees with the
    // plane's, the whole winding goes to the front part, otherwise to the back. The other pointer
    // is set to null.
    EXPECT_EQ(w.Split(hxPlane(0, 0, 1, 0), 0.1f, &front, &back), PLANESIDE_FRONT);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(Points(*front), unitSquare);
    delete front;
    EXPECT_EQ(w.Split(hxPlane(0, 0, -1, 0), 0.1f, &front, &back), PLANESIDE_BACK);
    EXPECT_EQ(front, nullptr);
    ASSERT_NE(back, nullptr);
    delete back;

    hxFixedWinding f(w);
    hxWinding other = Make({hxVec3(7, 7, 7)});
    // Unlike the allocating Split, the fixed version reports a coplanar winding as PLANESIDE_ON.
    // The back winding passed in keeps its old point in all three calls here, as nothing is cut.
    EXPECT_EQ(f.Split(&other, hxPlane(0, 0, 1, 0), 0.1f), PLANESIDE_ON);
    EXPECT_EQ(f.GetNumPoints(), 4);
    EXPECT_EQ(other.GetNumPoints(), 1);
    EXPECT_EQ(f.Split(&other, hxPlane(1, 0, 0, 1), 0.1f), PLANESIDE_FRONT);
    EXPECT_EQ(f.Split(&other, hxPlane(1, 0, 0, -2), 0.1f), PLANESIDE_BACK);
    EXPECT_EQ(other.GetNumPoints(), 1);
}

TEST(WindingTest, NewPointsInterpolateTextureCoordinates) {
    hxWinding w;
    w.SetNumPoints(3);
    w[0] = hxVec5(0, 0, 0, 0, 10);
    w[1] = hxVec5(0, 4, 0, 4, 10);
    w[2] = hxVec5(4, 0, 0, 8, 0);
    // An axial plane: x of the new point is the plane's exactly, s and t follow the fraction.
    hxWinding clipped = w;
    // The plane keeps x <= 1, with distances 1, 1 and -3. Both edges at the third corner are cut,
    // which leaves two old points and two new ones.
    ASSERT_TRUE(clipped.ClipSelf(hxPlane(-1, 0, 0, 1), 0.0f));
    ASSERT_EQ(clipped.GetNumPoints(), 4);
    EXPECT_EQ(clipped[3].x, 1.0f);
    // This point is on the edge from (4, 0, 0) back to (0, 0, 0), three quarters of the way along:
    // s = 8 - 0.75 * 8 = 2 and t = 0 + 0.75 * 10 = 7.5.
    EXPECT_FLOAT_EQ(clipped[3].s, 2.0f);
    EXPECT_FLOAT_EQ(clipped[3].t, 7.5f);
    EXPECT_FLOAT_EQ(clipped[3].y, 0.0f);

    // The split makes the same point whichever end of the edge comes first.
    hxWinding reversed;
    reversed.SetNumPoints(3);
    // Whole hxVec5 values are copied, so the reversed triangle has the same texture coordinates at
    // the same corners.
    reversed[0] = w[2];
    reversed[1] = w[1];
    reversed[2] = w[0];
    // The distances of the corners are -1.3, 1.9 and 1.1, so both edges at the origin are cut.
    // With no axial normal, every coordinate of a new point is interpolated, and exact equality
    // needs the same arithmetic for either direction of the edge.
    hxPlane oblique(0.6f, 0.8f, 0, -1.3f);
    hxWinding *f1, *b1, *f2, *b2;
    ASSERT_EQ(w.Split(oblique, 0.0f, &f1, &b1), PLANESIDE_CROSS);
    ASSERT_EQ(reversed.Split(oblique, 0.0f, &f2, &b2), PLANESIDE_CROSS);
    std::vector<hxVec5> made1, made2;
    for (int i = 0; i < f1->GetNumPoints(); i++) {
        made1.push_back((*f1)[i]);
    }
    for (int i = 0; i < f2->GetNumPoints(); i++) {
        made2.push_back((*f2)[i]);
    }
    // The two front parts list their points in different orders, so each point is searched for
    // instead of being compared by index. Matching points lets neighbouring windings that share an
    // edge split without a crack.
    for (const hxVec5& a : made1) {
        bool found = false;
        for (const hxVec5& b : made2) {
            found = found || a == b;
        }
        EXPECT_TRUE(found) << a.x << " " << a.y;
    }
    delete f1;
    delete b1;
    delete f2;
    delete b2;
}

TEST(WindingTest, SplitThroughAVertex) {
    hxWinding tri = Make({hxVec3(0, 0, 0), hxVec3(1, 2, 0), hxVec3(2, 0, 0)});
    hxWinding *front, *back;
    // The top corner lies on the plane and goes into both parts as it is. The bottom edge runs
    // from -1 to 1 and gets the single new point, (1, 0, 0).
    ASSERT_EQ(tri.Split(hxPlane(1, 0, 0, -1), 0.01f, &front, &back), PLANESIDE_CROSS);
    EXPECT_EQ(Points(*front), (std::vector<hxVec3>{hxVec3(1, 2, 0), hxVec3(2, 0, 0), hxVec3(1, 0, 0)}));
    EXPECT_EQ(Points(*back), (std::vector<hxVec3>{hxVec3(0, 0, 0), hxVec3(1, 2, 0), hxVec3(1, 0, 0)}));
    delete front;
    delete back;
}

TEST(WindingTest, PartsAddUpToTheWhole) {
    hxRandom rnd(1234);
    for (int trial = 0; trial < 200; trial++) {
        // At most 32 points go in, so the parts stay well under the fixed winding's limit of 64
        // and every route can finish.
        std::vector<hxVec3> pts = RandomConvex(rnd, 3 + trial % 30, 1.0f);
        hxWinding w = Make(pts);
        float angle = rnd.RandomFloat() * hxMath::TWO_PI;
        hxVec3 n(std::cos(angle), std::sin(angle), 0);
        // The first term puts the plane through the centre of the circle, and the random term then
        // shifts it. Some planes miss the polygon, which exercises the other branch below.
        hxPlane plane(n, -(n * hxVec3(3, -2, 0)) + rnd.RandomFloatSigned() * 8);
        const float eps = 0.01f;

        hxWinding *front, *back;
        int side = w.Split(plane, eps, &front, &back);
        hxWinding clipped = w;
        bool left = clipped.ClipSelf(plane, eps, false);
        hxFixedWinding fixedFront(w);
        hxWinding fixedBack;
        int fixedSide = fixedFront.Split(&fixedBack, plane, eps);
        if (side == PLANESIDE_CROSS) {
            EXPECT_NEAR(front->GetArea() + back->GetArea(), w.GetArea(), 1e-3f * w.GetArea());
            // Both parts may hold points up to eps on the wrong side, since those count as on the
            // plane. The extra 1e-4 absorbs rounding in the new points.
            EXPECT_EQ(front->PlaneSide(plane, eps + 1e-4f), PLANESIDE_FRONT);
            EXPECT_EQ(back->PlaneSide(plane, eps + 1e-4f), PLANESIDE_BACK);
            EXPECT_TRUE(left);
            // The clips start every new point from the edge's first end, the split from its
            // front end: the same points up to rounding.
            EXPECT_EQ(fixedSide, PLANESIDE_CROSS);
            EXPECT_EQ(Points(fixedFront), Points(clipped));
            // The counts are asserted because the loops below use one index for two windings.
            ASSERT_EQ(clipped.GetNumPoints(), front->GetNumPoints());
            ASSERT_EQ(fixedBack.GetNumPoints(), back->GetNumPoints());
            for (int i = 0; i < front->GetNumPoints(); i++) {
                EXPECT_NEAR((clipped[i].ToVec3() - (*front)[i].ToVec3()).Length(), 0.0f, 1e-5f);
            }
            for (int i = 0; i < back->GetNumPoints(); i++) {
                EXPECT_NEAR((fixedBack[i].ToVec3() - (*back)[i].ToVec3()).Length(), 0.0f, 1e-5f);
            }
        } else {
            EXPECT_EQ(fixedSide, side);
            // Without a crossing the clip leaves either the whole winding or nothing, depending on
            // the side.
            EXPECT_EQ(left, side == PLANESIDE_FRONT);
        }
        // Both pointers are deleted whatever the side, so Split has to store null for a part that
        // does not exist.
        delete front;
        delete back;
    }
}

TEST(WindingTest, FixedSplitGivesUpWhenThePartsDoNotFit) {
    // 64 points cut so that the front part needs 65: the winding stays whole.
    std::vector<hxVec3> pts;
    for (int i = 0; i < 64; i++) {
        // The minus sign makes the points run clockwise, and point 0 lands at x = 1.
        float a = -i * hxMath::TWO_PI / 64.0f;
        pts.push_back(hxVec3(std::cos(a), std::sin(a), 0));
    }
    hxFixedWinding f(Make(pts));
    hxFixedWinding back;
    TestCommon().Clear();
    // Only a sliver behind: the front keeps 63 points plus two new ones.
    EXPECT_EQ(f.Split(&back, hxPlane(-1, 0, 0, 0.9999f), 0.0f), PLANESIDE_FRONT);
    EXPECT_EQ(f.GetNumPoints(), 64);
    EXPECT_EQ(Points(f), pts);
    EXPECT_NE(TestCommon().printed.find("MAX_POINTS_ON_WINDING overflowed"), std::string::npos);

    // ClipSelf of the same winding keeps it unchanged as well, for the same reason.
    hxFixedWinding c(Make(pts));
    // The return value is true because points remain, here all 64 of them, with nothing clipped.
    EXPECT_TRUE(c.ClipSelf(hxPlane(-1, 0, 0, 0.9999f), 0.0f));
    EXPECT_EQ(Points(c), pts);
}

// ---------------------------------------------------------------------------------------
// Checks, hulls and merging

TEST(WindingTest, CheckMessages) {
    // Each case holds the points, the expected verdict and the exact text printed, which is empty
    // for a valid winding. Several cases sit on either side of a tolerance: a corner lifted by 0.2
    // passes and one lifted by 0.5 fails, while a collinear point is accepted.
    struct Case {
        std::vector<hxVec3> points;
        bool valid;
        const char* message;
    } cases[] = {
        {{hxVec3(0, 0, 0), hxVec3(0, 10, 0), hxVec3(10, 10, 0), hxVec3(10, 0, 0)}, true, ""},
        {{hxVec3(0, 0, 0), hxVec3(0, 10, 0), hxVec3(10, 10, 0.5f), hxVec3(10, 0, 0)}, false,
         "hxWinding::Check: point 2 off plane."},
        {{hxVec3(0, 0, 0), hxVec3(0, 10, 0), hxVec3(10, 10, 0.2f), hxVec3(10, 0, 0)}, true, ""},
        {{hxVec3(0, 0, 0), hxVec3(0, 0.5f, 0), hxVec3(0.5f, 0.5f, 0), hxVec3(0.5f, 0, 0)}, false,
         "hxWinding::Check: tiny area: 0.250000"},
        {{hxVec3(0, 0, 0), hxVec3(0, 10, 0)}, false, "hxWinding::Check: only 2 points."},
        {{hxVec3(0, 0, 0), hxVec3(0, 10, 0), hxVec3(5, 10, 0), hxVec3(10, 10, 0), hxVec3(10, 0, 0)}, true, ""},
        {{hxVec3(0, 0, 0), hxVec3(0, 10, 0), hxVec3(10, 10, 0), hxVec3(10, 10.05f, 0), hxVec3(10, 0, 0)}, false,
         "hxWinding::Check: edge 2 is degenerate."},
        {{hxVec3(0, 0, 0), hxVec3(0, 10, 0), hxVec3(3, 3, 0), hxVec3(10, 0, 0)}, false, "hxWinding::Check: non-convex."},
        {{hxVec3(131072, 0, 0), hxVec3(131072, 10, 0), hxVec3(131082, 10, 0)}, false,
         "hxWinding::Check: point 0 outside world X-axis: 131072.000000"},
    };
    for (const Case& c : cases) {
        TestCommon().Clear();
        hxWinding w = Make(c.points);
        // With false, Check gives its verdict silently, which is why the captured text must still
        // be empty before the printing call.
        EXPECT_EQ(w.Check(false), c.valid) << c.message;
        EXPECT_EQ(TestCommon().printed, "");
        EXPECT_EQ(w.Check(true), c.valid);
        // The whole text is compared, so a bad winding has to produce exactly one message.
        EXPECT_EQ(TestCommon().printed, c.message);
    }
}

TEST(WindingTest, HullPointByPoint) {
    const hxVec3 n(0, 0, 1);
    hxFixedWinding h;
    h.MergeIntoConvexHull(hxVec3(0, 0, 0), n, 0.1f);
    h.MergeIntoConvexHull(hxVec3(0.05f, 0, 0), n, 0.1f);  // within epsilon of the first
    EXPECT_EQ(h.GetNumPoints(), 1);
    h.MergeIntoConvexHull(hxVec3(0, 1, 0), n, 0.1f);
    h.MergeIntoConvexHull(hxVec3(0, 2, 0), n, 0.1f);  // collinear: ignored
    EXPECT_EQ(h.GetNumPoints(), 2);
    // The third point turns the pair into a triangle, clockwise about n, as the later outside
    // tests need.
    h.MergeIntoConvexHull(hxVec3(1, 0, 0), n, 0.1f);
    EXPECT_EQ(Points(h), (std::vector<hxVec3>{hxVec3(0, 0, 0), hxVec3(0, 1, 0), hxVec3(1, 0, 0)}));
    h.MergeIntoConvexHull(hxVec3(0.2f, 0.2f, 0), n, 0.1f);
    // This point is a little beyond the slanted edge x + y = 1, but within epsilon, so the hull
    // does not grow.
    h.MergeIntoConvexHull(hxVec3(1, 0.05f, 0), n, 0.1f);
    EXPECT_EQ(h.GetNumPoints(), 3);
    h.MergeIntoConvexHull(hxVec3(1, 1, 0), n, 0.1f);
    // The new corner is outside the edge from (0, 1, 0) to (1, 0, 0) and goes between its ends.
    // The rebuilt list starts with the new point, so indices into the hull do not survive a merge.
    EXPECT_EQ(Points(h), (std::vector<hxVec3>{hxVec3(1, 1, 0), hxVec3(1, 0, 0), hxVec3(0, 0, 0), hxVec3(0, 1, 0)}));

    // A plain winding without storage makes room before it writes its first points.
    hxWinding plain;
    plain.MergeIntoConvexHull(hxVec3(0, 0, 0), n, 0.1f);
    plain.MergeIntoConvexHull(hxVec3(1, 0, 0), n, 0.1f);
    // These three points arrive counterclockwise about n, so the hull has to reorder them; the
    // check of the normal at the end would fail otherwise.
    plain.MergeIntoConvexHull(hxVec3(0, 1, 0), n, 0.1f);
    plain.MergeIntoConvexHull(hxVec3(1, 1, 0), n, 0.1f);
    // The point lies beyond the edge x = 1 alone, so it becomes a fifth corner and replaces none.
    plain.MergeIntoConvexHull(hxVec3(2, 0.5f, 0), n, 0.1f);
    EXPECT_EQ(plain.GetNumPoints(), 5);
    EXPECT_TRUE(plain.GetNormal().z > 0.99f);
}

TEST(WindingTest, HullsHoldEveryInputPoint) {
    const hxVec3 n(0, 0, 1);
    hxRandom rnd(99);
    for (int trial = 0; trial < 40; trial++) {
        std::vector<hxVec3> pts;
        for (int i = 0; i < 40; i++) {
            pts.push_back(hxVec3(rnd.RandomFloatSigned() * 20, rnd.RandomFloatSigned() * 20, 5));
        }
        hxFixedWinding hull;
        for (const hxVec3& p : pts) {
            hull.MergeIntoConvexHull(p, n, 0.01f);
        }
        ASSERT_GE(hull.GetNumPoints(), 3);
        EXPECT_TRUE(hull.Check(false));
        // Points are merged with unit-free edge normals, so epsilon scales with each edge.
        for (const hxVec3& p : pts) {
            EXPECT_TRUE(hull.PointInside(n, p, 0.0101f));
        }
        EXPECT_GT(hull.GetNormal().z, 0.99f);

        // Growing a hull by a whole winding: unit edge normals, so epsilon is a distance.
        hxWinding grown = Make({pts[0], pts[1], pts[2]});
        // Three random points may be wound either way. The merge takes n as the direction of the
        // normal, so a triangle facing the other way is turned round first.
        if (grown.GetNormal().z < 0) {
            grown.ReverseSelf();
        }
        // The other 37 points form no convex polygon; the winding just carries them into the
        // merge.
        hxWinding rest = Make(std::vector<hxVec3>(pts.begin() + 3, pts.end()));
        grown.MergeIntoConvexHull(&rest, n, 0.01f);
        for (const hxVec3& p : pts) {
            EXPECT_LE(MaxOutsideDistance(grown, n, p), 0.0101f);
        }
        // Both hulls hold the same corners.
        EXPECT_NEAR(grown.GetArea(), hull.GetArea(), 1e-2f * hull.GetArea());
    }
    hxWinding w = Make(unitSquare);
    // A null winding is accepted and adds nothing.
    w.MergeIntoConvexHull(nullptr, n, 0.1f);
    EXPECT_EQ(w.GetNumPoints(), 4);
}

TEST(WindingTest, HullOfFixedWindingStopsAtItsLimit) {
    const hxVec3 n(0, 0, 1);
    hxFixedWinding hull;
    for (int i = 0; i < 64; i++) {
        float a = -i * hxMath::TWO_PI / 64.0f;
        hull.MergeIntoConvexHull(hxVec3(100 * std::cos(a), 100 * std::sin(a), 0), n, 0.001f);
    }
    ASSERT_EQ(hull.GetNumPoints(), 64);
    TestCommon().Clear();
    // The corners are saved because a refused merge must leave the order as well as the points
    // unchanged.
    std::vector<hxVec3> before = Points(hull);
    // Just outside one edge: the hull would need 65 points.
    float mid = -0.5f * hxMath::TWO_PI / 64.0f;
    // The middle of the edge is about 99.88 from the centre, and the lines of the neighbouring
    // edges meet at about 100.36. At 100.2 the point is therefore outside this one edge and would
    // replace no corner.
    hull.MergeIntoConvexHull(hxVec3(100.2f * std::cos(mid), 100.2f * std::sin(mid), 0), n, 0.001f);
    EXPECT_EQ(Points(hull), before);
    EXPECT_EQ(TestCommon().printed, "WARNING: hxFixedWinding -> MAX_POINTS_ON_WINDING overflowed\n");
}

TEST(WindingTest, TryMergeSquares) {
    const hxVec3 n(0, 0, 1);
    hxWinding a = Make(unitSquare);
    // The shared edge x = 1 runs in opposite directions in the two squares, as it does for
    // neighbours with the same normal.
    hxWinding b = Make({hxVec3(1, 0, 0), hxVec3(1, 1, 0), hxVec3(2, 1, 0), hxVec3(2, 0, 0)});
    std::unique_ptr<hxWinding> merged(a.TryMerge(b, n, false));
    ASSERT_NE(merged, nullptr);
    // The ends of the shared edge now lie on straight lines and are dropped, which leaves a 2 by 1
    // rectangle.
    EXPECT_EQ(Points(*merged), (std::vector<hxVec3>{hxVec3(0, 0, 0), hxVec3(0, 1, 0), hxVec3(2, 1, 0), hxVec3(2, 0, 0)}));
    // Each successful merge returns a new winding owned by the caller, and reset frees the
    // previous one. With the last argument true the collinear points stay: 4 + 4 corners less the
    // 2 shared ones make 6.
    merged.reset(a.TryMerge(b, n, true));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->GetNumPoints(), 6);
    EXPECT_NEAR(merged->GetArea(), 2.0f, 1e-6f);

    // Triangles sharing the edge (0,2)-(1,1): with (3,3) the union is a triangle (the
    // corner (1,1) lies between collinear edges); with (4,2) it is concave at (1,1).
    hxWinding t1 = Make({hxVec3(0, 0, 0), hxVec3(0, 2, 0), hxVec3(1, 1, 0)});
    hxWinding t2 = Make({hxVec3(1, 1, 0), hxVec3(0, 2, 0), hxVec3(3, 3, 0)});
    merged.reset(t1.TryMerge(t2, n, false));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(Points(*merged), (std::vector<hxVec3>{hxVec3(0, 0, 0), hxVec3(0, 2, 0), hxVec3(3, 3, 0)}));
    hxWinding t3 = Make({hxVec3(1, 1, 0), hxVec3(0, 2, 0), hxVec3(4, 2, 0)});
    // A concave union returns null, so there is nothing to free here.
    EXPECT_EQ(t1.TryMerge(t3, n, false), nullptr);
    // No shared edge.
    hxWinding far = Make({hxVec3(5, 5, 0), hxVec3(5, 6, 0), hxVec3(6, 5, 0)});
    EXPECT_EQ(a.TryMerge(far, n, false), nullptr);
}

TEST(WindingTest, EdgeEditing) {
    hxPlane plane(0, 0, 1, 0);
    hxWinding w = Make(unitSquare);
    EXPECT_TRUE(w.InsertPointOnEdge(hxVec3(0.5f, 1, 0), plane, 0.01f));
    EXPECT_EQ(Points(w), (std::vector<hxVec3>{hxVec3(0, 0, 0), hxVec3(0, 1, 0), hxVec3(0.5f, 1, 0), hxVec3(1, 1, 0),
                                             hxVec3(1, 0, 0)}));
    // The point coincides with a corner, and inserting it would create an edge without length.
    EXPECT_FALSE(w.InsertPointOnEdge(hxVec3(1, 1, 0), plane, 0.01f));
    EXPECT_FALSE(w.InsertPointOnEdge(hxVec3(0.5f, 0.5f, 0), plane, 0.01f));
    // The point is right above an edge but 1 off the plane, so it is refused.
    EXPECT_FALSE(w.InsertPointOnEdge(hxVec3(0.5f, 1, 1), plane, 0.01f));
    EXPECT_EQ(w.GetNumPoints(), 5);

    w.RemoveCollinearPoints(hxVec3(0, 0, 1), 0.01f);
    EXPECT_EQ(Points(w), unitSquare);
    // All three points are collinear, yet none is removed: dropping one would leave fewer than
    // three.
    hxWinding tri = Make({hxVec3(0, 0, 0), hxVec3(0, 1, 0), hxVec3(0, 2, 0)});
    tri.RemoveCollinearPoints(hxVec3(0, 0, 1), 0.01f);
    EXPECT_EQ(tri.GetNumPoints(), 3);
}

TEST(WindingTest, PlanesConcave) {
    // Two faces of the box [0,1]^3: the bottom (normal -z) and the side x = 1 (normal +x).
    hxWinding bottom = Make({hxVec3(0, 0, 0), hxVec3(1, 0, 0), hxVec3(1, 1, 0), hxVec3(0, 1, 0)});
    hxWinding side = Make({hxVec3(1, 0, 0), hxVec3(1, 0, 1), hxVec3(1, 1, 1), hxVec3(1, 1, 0)});
    // The last two arguments are the plane distances, the normal times a point of the face: 0 for
    // the bottom and 1 for the side. Neither face has a point in front of the other's plane, so
    // the fold is not concave.
    EXPECT_FALSE(hxWinding::ArePlanesConcave(bottom, side, hxVec3(0, 0, -1), hxVec3(1, 0, 0), 0, 1));
    // The same faces with the normals turned inward form a concave fold.
    EXPECT_TRUE(hxWinding::ArePlanesConcave(bottom, side, hxVec3(0, 0, 1), hxVec3(-1, 0, 0), 0, -1));
    EXPECT_FALSE(hxWinding::ArePlanesConcave(hxWinding(), hxWinding(), hxVec3(0, 0, 1), hxVec3(1, 0, 0), 0, 0));
}

TEST(WindingTest, TraceModelFromWinding) {
    // These points run counterclockwise seen from +z, the reverse of unitSquare, yet the polygon's
    // normal is expected to be +z. The trace model thus reads the order of points the opposite way
    // from hxWinding::GetNormal.
    hxWinding w = Make({hxVec3(0, 0, 0), hxVec3(1, 0, 0), hxVec3(1, 1, 0), hxVec3(0, 1, 0)});
    w[0].s = 5;
    hxTraceModel trm;
    trm.SetupPolygon(w);
    EXPECT_EQ(trm.numVerts, 4);
    EXPECT_EQ(trm.polys[0].normal, hxVec3(0, 0, 1));
    EXPECT_EQ(trm.verts[2], hxVec3(1, 1, 0));
}
