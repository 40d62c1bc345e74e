// hxTraceModel: record layout and default state, the shape builders' topology (checked for
// closed consistent loops and edge normals), mass properties against closed forms, transforms
// and silhouette queries.
#include "baselib/geometry/TraceModel.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Compares each component on its own, so the tolerance is per axis and not a distance.
void ExpectVec(const hxVec3& a, const hxVec3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Half-size 1 about the origin, so the sides are 2 long.
const hxBounds unitCube(hxVec3(-1, -1, -1), hxVec3(1, 1, 1));

// Every loop closes, every edge is walked once each way, each polygon's plane holds its
// vertices and points away from the rest of a convex shape, and a smooth edge's normal
// meets both neighbouring face normals with a dot product of 1.
void ExpectConsistentSolid(const hxTraceModel& trm) {
    // Edges are numbered from 1 because the sign of a polygon's entry carries the walking
    // direction and 0 has none. Hence the extra slot and the loops that start at 1.
    std::vector<int> forward(trm.numEdges + 1), backward(trm.numEdges + 1);
    for (int i = 0; i < trm.numPolys; i++) {
        const hxTraceModelPoly& poly = trm.polys[i];
        for (int j = 0; j < poly.numEdges; j++) {
            int s = poly.edges[j];
            // The modulo joins the last entry to the first, so an open loop fails here too.
            int next = poly.edges[(j + 1) % poly.numEdges];
            EXPECT_EQ(trm.EdgeEnd(s), trm.EdgeStart(next)) << "polygon " << i << " entry " << j;
            ASSERT_GE(std::abs(s), 1);
            ASSERT_LE(std::abs(s), trm.numEdges);
            (s > 0 ? forward : backward)[std::abs(s)]++;
        }
        for (int v = 0; v < trm.numVerts; v++) {
            // The signed distance of every vertex from the face's plane must not be positive. This
            // holds for convex shapes only, so the helper can't be used on others.
            EXPECT_LE(poly.normal * trm.verts[v] - poly.dist, 1e-4f) << "polygon " << i << " vertex " << v;
        }
        EXPECT_NEAR(poly.normal.LengthSqr(), 1.0f, 1e-5f);
        for (int j = 0; j < poly.numEdges; j++) {
            const hxVec3& normal = trm.edges[std::abs(poly.edges[j])].normal;
            // Edge normals are scaled to meet this and are not of unit length: between two faces
            // of a box, (0, -1, -1) has length sqrt 2 but a dot product of 1 with each face
            // normal.
            EXPECT_NEAR(normal * poly.normal, 1.0f, 1e-4f) << "polygon " << i << " edge " << poly.edges[j];
        }
    }
    for (int e = 1; e <= trm.numEdges; e++) {
        // Neighbouring faces with the same winding walk their shared edge in opposite directions.
        // A face wound the wrong way would show up as a 2 in one list and a 0 in the other.
        EXPECT_EQ(forward[e], 1) << "edge " << e;
        EXPECT_EQ(backward[e], 1) << "edge " << e;
    }
    EXPECT_TRUE(trm.IsClosedSurface());
    EXPECT_TRUE(trm.VerifyPolygonPlanes());
    // The test works on a copy with the flag cleared, so that TestConvexity has to set it itself
    // and the caller's model stays unchanged.
    hxTraceModel copy = trm;
    copy.isConvex = false;
    copy.TestConvexity();
    EXPECT_TRUE(copy.isConvex);
}

}  // namespace

TEST(TraceModelTest, DefaultRecordIsAllZeroBytes) {
    // Saved raw: the slots beyond the counts and the padding must not carry stack garbage.
    alignas(hxTraceModel) unsigned char storage[sizeof(hxTraceModel)];
    // The non-zero fill makes any byte that the constructor leaves unwritten show up in the
    // comparison.
    std::memset(storage, 0xA5, sizeof(storage));
    hxTraceModel* trm = new (storage) hxTraceModel;
    unsigned char zero[sizeof(hxTraceModel)] = {};
    EXPECT_EQ(std::memcmp(storage, zero, sizeof(storage)), 0);
    EXPECT_EQ(trm->type, SHAPE_INVALID);
    // With no edges the closed-surface check has nothing to fail on, and there are no sharp edges
    // to count.
    EXPECT_TRUE(trm->IsClosedSurface());
    EXPECT_EQ(trm->GenerateEdgeNormals(), 0);

    hxTraceModel copy = *trm;
    EXPECT_EQ(std::memcmp(&copy, zero, sizeof(copy)), 0);
    // An object built by placement new needs its destructor called by hand; the storage itself
    // goes with the scope.
    trm->~hxTraceModel();
}

TEST(TraceModelTest, ClearUnusedZeroesSlotsBeyondTheCounts) {
    hxTraceModel trm;
    // Eight sides give 16 vertices, 24 edges and 10 polygons, so lowering the counts by hand
    // leaves real data in the slots beyond them.
    trm.SetupCylinder(unitCube, 8, false);
    trm.numVerts = 4;
    trm.numEdges = 3;
    trm.numPolys = 1;
    trm.polys[0].numEdges = 2;
    trm.ClearUnused();
    EXPECT_EQ(trm.verts[4], hxVec3::ZERO);
    EXPECT_NE(trm.verts[3], hxVec3::ZERO);
    // Vertices and polygons in use end at count - 1, but edges run from 1 to numEdges. With a
    // count of 3, edge 3 is kept, edge 4 is zeroed, and slot 0 is zero as well.
    EXPECT_EQ(trm.edges[0].v[1], 0);
    EXPECT_EQ(trm.edges[4].v[0], 0);
    EXPECT_EQ(trm.edges[4].v[1], 0);
    EXPECT_EQ(trm.edges[3].v[0], 2);
    // Entries inside a polygon are cut by that polygon's own edge count: entry 1 keeps its edge
    // number, 18, and entry 2 is zeroed.
    EXPECT_EQ(trm.polys[0].edges[1], 2 * 8 + 2);
    EXPECT_EQ(trm.polys[0].edges[2], 0);
    EXPECT_EQ(trm.polys[1].numEdges, 0);
    EXPECT_EQ(trm.polys[1].normal, hxVec3::ZERO);

    hxTraceModel empty;
    empty.SetupBox(2.0f);
    empty.numVerts = empty.numEdges = empty.numPolys = 0;
    empty.ClearUnused();
    hxTraceModel zero;
    // The compared span covers the vertex array, the edge array and the four bytes between them,
    // so it depends on that layout. The whole record can't be compared, because only the counts
    // were reset after SetupBox.
    EXPECT_EQ(std::memcmp(&empty.verts, &zero.verts, sizeof(zero.verts) + 4 + sizeof(zero.edges)), 0);
    EXPECT_EQ(std::memcmp(&empty.polys, &zero.polys, sizeof(zero.polys)), 0);
}

// One solid and its expected counts. The builders are lambdas without captures, so they convert to
// a plain function pointer. For every solid listed, vertices - edges + polygons is 2, as with the
// box: 8 - 12 + 6.
struct ShapeCase {
    const char* name;
    void (*build)(hxTraceModel&);
    hxTraceModelShape type;
    int verts, edges, polys;
};

class TraceModelShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(TraceModelShapeTest, CountsTopologyAndEdgeNormals) {
    const ShapeCase& c = GetParam();
    hxTraceModel trm;
    c.build(trm);
    EXPECT_EQ(trm.type, c.type);
    EXPECT_EQ(trm.numVerts, c.verts);
    EXPECT_EQ(trm.numEdges, c.edges);
    EXPECT_EQ(trm.numPolys, c.polys);
    ExpectConsistentSolid(trm);
    // The result counts sharp edges. Generating the normals again on a finished convex solid must
    // find none.
    EXPECT_EQ(trm.GenerateEdgeNormals(), 0);
    for (int v = 0; v < trm.numVerts; v++) {
        for (int k = 0; k < 3; k++) {
            // The check goes one way only: vertices must lie within the bounds but need not touch
            // them, as a ring with few sides may not reach every side.
            EXPECT_GE(trm.verts[v][k], trm.bounds[0][k] - 1e-5f);
            EXPECT_LE(trm.verts[v][k], trm.bounds[1][k] + 1e-5f);
        }
    }
}

// Off-centre, with extents 4, 3 and 4 about (1, 3.5, -1), so a builder that ignores the centre or
// scales all axes alike fails.
const hxBounds skewBounds(hxVec3(-1, 2, -3), hxVec3(3, 5, 1));

INSTANTIATE_TEST_SUITE_P(
    Shapes, TraceModelShapeTest,
    ::testing::Values(
        ShapeCase{"box", [](hxTraceModel& t) { t.SetupBox(skewBounds); }, SHAPE_BOX, 8, 12, 6},
        ShapeCase{"octahedron", [](hxTraceModel& t) { t.SetupOctahedron(skewBounds); }, SHAPE_OCTAHEDRON, 6, 12, 8},
        ShapeCase{"dodecahedron", [](hxTraceModel& t) { t.SetupDodecahedron(skewBounds); }, SHAPE_DODECAHEDRON, 20, 30, 12},
        ShapeCase{"cylinder3", [](hxTraceModel& t) { t.SetupCylinder(skewBounds, 3, false); }, SHAPE_CYLINDER, 6, 9, 5},
        ShapeCase{"cylinder10", [](hxTraceModel& t) { t.SetupCylinder(skewBounds, 10, true); }, SHAPE_CYLINDER, 20, 30, 12},
        ShapeCase{"cone3", [](hxTraceModel& t) { t.SetupCone(skewBounds, 3); }, SHAPE_CONE, 4, 6, 4},
        ShapeCase{"cone15", [](hxTraceModel& t) { t.SetupCone(skewBounds, 15); }, SHAPE_CONE, 16, 30, 16},
        ShapeCase{"bone", [](hxTraceModel& t) { t.SetupBone(10.0f, 4.0f); }, SHAPE_BONE, 5, 9, 6}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST(TraceModelTest, BoxVerticesPlanesAndEdgeNormals) {
    hxTraceModel trm;
    trm.SetupBox(hxBounds(hxVec3(-1, -2, -3), hxVec3(1, 2, 3)));
    EXPECT_EQ(trm.verts[2], hxVec3(1, 2, -3));
    EXPECT_EQ(trm.verts[7], hxVec3(-1, 2, 3));
    // Polygon 3 is the +x face: its plane lies at x = 1 and its bounds have no thickness along x.
    EXPECT_EQ(trm.polys[3].dist, 1.0f);
    EXPECT_EQ(trm.polys[3].bounds[0].x, 1.0f);
    EXPECT_EQ(trm.polys[3].bounds[1].x, 1.0f);
    EXPECT_EQ(trm.offset, hxVec3::ZERO);
    // Edge 1 lies between the bottom face and the -y face: the sum of their normals.
    EXPECT_EQ(trm.edges[1].normal, hxVec3(0, -1, -1));

    // A second setup keeps the topology and edge normals it already has.
    trm.edges[1].normal.Set(7, 7, 7);
    trm.SetupBox(4.0f);
    EXPECT_EQ(trm.edges[1].normal, hxVec3(7, 7, 7));
    EXPECT_EQ(trm.verts[0], hxVec3(-2, -2, -2));
}

TEST(TraceModelTest, CylinderAndConeClampTheirSideCounts) {
    // A null-free warning text per case, compared whole, fixes both which limits are hit and their
    // order. Sixteen cone sides would need 17 polygons, counting the base, while fifteen need 16
    // and pass silently.
    struct Case {
        bool cone;
        int sides;
        int builtSides;
        const char* warnings;
    } cases[] = {
        {false, 2, 3, ""},
        {false, 10, 10, ""},
        {false, 12, 10, "WARNING: hxTraceModel::SetupCylinder: too many sides\n"},
        {false, 20, 10,
         "WARNING: hxTraceModel::SetupCylinder: too many vertices\nWARNING: hxTraceModel::SetupCylinder: too many sides\n"},
        {true, 1, 3, ""},
        {true, 2, 2, ""},
        {true, 15, 15, ""},
        {true, 16, 15, "WARNING: hxTraceModel::SetupCone: too many polygons\n"},
        {true, 17, 15, "WARNING: hxTraceModel::SetupCone: too many edges\nWARNING: hxTraceModel::SetupCone: too many polygons\n"},
        {true, 40, 15,
         "WARNING: hxTraceModel::SetupCone: too many vertices\nWARNING: hxTraceModel::SetupCone: too many edges\n"
         "WARNING: hxTraceModel::SetupCone: too many polygons\n"},
    };
    for (const Case& c : cases) {
        TestCommon().Clear();
        hxTraceModel trm;
        if (c.cone) {
            trm.SetupCone(unitCube, c.sides);
            // A cone has its ring and an apex, a ring edge and a slanted edge per side, and a base
            // besides the side faces.
            EXPECT_EQ(trm.numVerts, c.builtSides + 1);
            EXPECT_EQ(trm.numEdges, 2 * c.builtSides);
            EXPECT_EQ(trm.numPolys, c.builtSides + 1);
        } else {
            trm.SetupCylinder(unitCube, c.sides, false);
            // A cylinder has two rings, three edges per side and two caps.
            EXPECT_EQ(trm.numVerts, 2 * c.builtSides);
            EXPECT_EQ(trm.numEdges, 3 * c.builtSides);
            EXPECT_EQ(trm.numPolys, c.builtSides + 2);
        }
        EXPECT_EQ(TestCommon().printed, c.warnings) << (c.cone ? "cone " : "cylinder ") << c.sides;
        EXPECT_TRUE(trm.IsClosedSurface());
    }
}

TEST(TraceModelTest, CylinderTurnConeApexAndBoneVertices) {
    hxTraceModel cyl;
    // The last argument turns the ring by half a step. With four sides a step is 90 degrees, so
    // vertex 0 lies at 45 degrees, and the vertex above it is found at index 0 + 4.
    cyl.SetupCylinder(unitCube, 4, true);
    ExpectVec(cyl.verts[0], hxVec3(hxMath::SQRT_HALF, hxMath::SQRT_HALF, -1));
    ExpectVec(cyl.verts[4], hxVec3(hxMath::SQRT_HALF, hxMath::SQRT_HALF, 1));

    hxTraceModel cone;
    // A height of 10 and a width of 4 put the apex at the origin and a base ring of radius 2 at z
    // = -10. The apex is stored after the ring, at the index equal to the side count.
    cone.SetupCone(10.0f, 4.0f, 8);
    EXPECT_EQ(cone.verts[8], hxVec3(0, 0, 0));
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(cone.verts[i].z, -10.0f);
        EXPECT_NEAR(std::hypot(cone.verts[i].x, cone.verts[i].y), 2.0f, 1e-5f);
    }
    EXPECT_EQ(cone.bounds, hxBounds(hxVec3(-2, -2, -10), hxVec3(2, 2, 0)));

    // Off the z axis the apex stays above the base ring's centre.
    hxTraceModel offCone;
    offCone.SetupCone(hxBounds(hxVec3(4, 6, 1), hxVec3(8, 8, 3)), 6);
    EXPECT_EQ(offCone.verts[6], hxVec3(6, 7, 3));
    ExpectConsistentSolid(offCone);

    hxTraceModel bone;
    bone.SetupBone(10.0f, 4.0f);
    // The middle triangle is not regular: one corner lies 2 out along -y, the other two only 1
    // along +y. The bounds therefore end at y = 1, and the offset is the origin rather than their
    // centre.
    const hxVec3 expected[5] = {hxVec3(0, 0, -5), hxVec3(0, -2, 0), hxVec3(2, 1, 0), hxVec3(-2, 1, 0), hxVec3(0, 0, 5)};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(bone.verts[i], expected[i]);
    }
    EXPECT_EQ(bone.bounds, hxBounds(hxVec3(-2, -2, -5), hxVec3(2, 1, 5)));
    EXPECT_EQ(bone.offset, hxVec3::ZERO);
}

TEST(TraceModelTest, PolygonIsFlatAndTwoSided) {
    const hxVec3 square[4] = {hxVec3(0, 0, 0), hxVec3(1, 0, 0), hxVec3(1, 1, 0), hxVec3(0, 1, 0)};
    hxTraceModel trm;
    trm.SetupPolygon(square, 4);
    EXPECT_EQ(trm.type, SHAPE_POLYGON);
    EXPECT_EQ(trm.numVerts, 4);
    EXPECT_EQ(trm.numEdges, 4);
    EXPECT_EQ(trm.numPolys, 2);
    EXPECT_EQ(trm.polys[0].normal, hxVec3(0, 0, 1));
    EXPECT_EQ(trm.polys[0].dist, 0.0f);
    EXPECT_EQ(trm.polys[1].normal, hxVec3(0, 0, -1));
    // The back face walks the front's edges in reverse order and direction, -4 to -1, which is
    // what closes the surface of a flat shape.
    EXPECT_EQ(trm.polys[1].edges[0], -4);
    EXPECT_EQ(trm.polys[1].edges[3], -1);
    // The setup itself gives edge normals of length 1 that lie in the plane and point out of the
    // polygon.
    EXPECT_EQ(trm.edges[1].normal, hxVec3(0, -1, 0));
    EXPECT_EQ(trm.offset, hxVec3(0.5f, 0.5f, 0));
    EXPECT_FALSE(trm.isConvex);
    EXPECT_TRUE(trm.IsClosedSurface());
    EXPECT_TRUE(trm.VerifyPolygonPlanes());

    // Regenerated, the two opposite faces make every edge sharp: in the plane, out of the
    // polygon, of length 1 / (1 - 0.7).
    hxTraceModel regen = trm;
    EXPECT_EQ(regen.GenerateEdgeNormals(), 4);
    for (int e = 1; e <= 4; e++) {
        EXPECT_NEAR(regen.edges[e].normal.Length(), 3.3333333f, 1e-4f);
        EXPECT_NEAR(regen.edges[e].normal.z, 0.0f, 1e-6f);
        // Regenerating changes the length only; the normals must still point outwards.
        EXPECT_GT(regen.edges[e].normal * trm.edges[e].normal, 0.0f);
    }
}

TEST(TraceModelTest, PolygonPointCountLimits) {
    std::vector<hxVec3> ring;
    for (int i = 0; i < 11; i++) {
        float a = i * hxMath::TWO_PI / 11.0f;
        ring.push_back(hxVec3(std::cos(a), std::sin(a), 2.0f));
    }
    TestCommon().Clear();
    hxTraceModel ten;
    ten.SetupPolygon(ring.data(), 10);
    EXPECT_EQ(TestCommon().printed, "");
    EXPECT_EQ(ten.numVerts, 10);

    hxTraceModel eleven;
    eleven.SetupPolygon(ring.data(), 11);
    EXPECT_EQ(TestCommon().printed, "WARNING: hxTraceModel::SetupPolygon: too many vertices\n");
    EXPECT_EQ(eleven.numVerts, 10);
    // The first ten points are kept and the eleventh is dropped. The last edge must then lead back
    // to vertex 0 and not to the dropped point.
    EXPECT_EQ(eleven.verts[9], ring[9]);
    EXPECT_EQ(eleven.edges[10].v[1], 0);

    // Fewer than three points make no plane: refused, the record is left as it was.
    for (int count : {0, 1, 2}) {
        TestCommon().Clear();
        hxTraceModel trm;
        trm.SetupBox(2.0f);
        hxTraceModel before = trm;
        trm.SetupPolygon(ring.data(), count);
        EXPECT_EQ(TestCommon().printed, "WARNING: hxTraceModel::SetupPolygon: too few vertices\n");
        // Comparing all bytes shows that the refusal comes before anything is written, including
        // the type and the counts of the earlier box.
        EXPECT_EQ(std::memcmp(&trm, &before, sizeof(trm)), 0);
    }
}

// ---------------------------------------------------------------------------------------
// Mass properties

namespace {

void ExpectDiagonal(const hxMat3& I, const hxVec3& diag, float tolerance) {
    EXPECT_NEAR(I[0][0], diag.x, tolerance);
    EXPECT_NEAR(I[1][1], diag.y, tolerance);
    EXPECT_NEAR(I[2][2], diag.z, tolerance);
    EXPECT_NEAR(I[0][1], 0.0f, tolerance);
    EXPECT_NEAR(I[0][2], 0.0f, tolerance);
    EXPECT_NEAR(I[1][2], 0.0f, tolerance);
    // The mirrored elements are compared exactly: the matrix must be symmetric to the last bit,
    // whereas the values themselves are allowed a tolerance.
    EXPECT_EQ(I[0][1], I[1][0]);
    EXPECT_EQ(I[0][2], I[2][0]);
    EXPECT_EQ(I[1][2], I[2][1]);
}

}  // namespace

TEST(TraceModelTest, MassOfBox) {
    hxTraceModel trm;
    trm.SetupBox(hxBounds(hxVec3(0, 0, 0), hxVec3(2, 3, 4)));
    float mass;
    hxVec3 com;
    hxMat3 inertia;
    trm.GetMassProperties(1.0f, mass, com, inertia);
    EXPECT_NEAR(mass, 24.0f, 1e-4f);
    ExpectVec(com, hxVec3(1, 1.5f, 2), 1e-5f);
    // The inertia is taken about the centre of mass. For sides 2, 3, 4 and mass 24, Ixx = 24 (9 +
    // 16) / 12 = 50, Iyy = 24 (4 + 16) / 12 = 40 and Izz = 24 (4 + 9) / 12 = 26.
    ExpectDiagonal(inertia, hxVec3(50, 40, 26), 1e-3f);

    trm.GetMassProperties(3.0f, mass, com, inertia);
    EXPECT_NEAR(mass, 72.0f, 1e-3f);
    ExpectDiagonal(inertia, hxVec3(150, 120, 78), 3e-3f);
}

TEST(TraceModelTest, MassOfPrismAndPyramidMatchClosedForms) {
    // A regular n-gon of circumradius R: area A = n/2 R^2 sin(2pi/n), polar moment
    // J = n R^4 / 12 sin(2pi/n) (2 + cos(2pi/n)), with Ixx = Iyy = J / 2.
    const float R = 2.0f;
    const float h = 3.0f;
    const float density = 1.5f;
    for (int n : {3, 6, 10}) {
        double s = std::sin(2 * M_PI / n), c = std::cos(2 * M_PI / n);
        double A = n / 2.0 * R * R * s;
        double J = n * std::pow(R, 4) / 12.0 * s * (2 + c);
        // The axis goes through (1, -2) and the base lies at 0.5, so the results are right only if
        // the shift to the centre of mass is taken out of the inertia.
        hxBounds b(hxVec3(-R + 1, -R - 2, 0.5f), hxVec3(R + 1, R - 2, 0.5f + h));
        float mass;
        hxVec3 com;
        hxMat3 I;

        hxTraceModel cyl;
        cyl.SetupCylinder(b, n, false);
        cyl.GetMassProperties(density, mass, com, I);
        double m = density * A * h;
        EXPECT_NEAR(mass, m, 1e-4 * m) << n;
        ExpectVec(com, hxVec3(1, -2, 0.5f + h / 2), 1e-4f);
        // The first term sums the thin slices' own inertia over the height; the second is that of
        // a rod of mass A h about its middle.
        double ixx = density * (h * J / 2 + A * h * h * h / 12);
        ExpectDiagonal(I, hxVec3(ixx, ixx, density * h * J), 2e-3f * ixx);

        hxTraceModel cone;
        cone.SetupCone(b, n);
        cone.GetMassProperties(density, mass, com, I);
        m = density * A * h / 3;
        EXPECT_NEAR(mass, m, 1e-4 * m) << n;
        ExpectVec(com, hxVec3(1, -2, 0.5f + h / 4), 1e-4f);
        // A slice at a fraction t of the height from the apex has area A t^2 and moment J t^4.
        // Integrating t^4 gives 1/5, hence J h / 10 here and J h / 5 about the axis.
        ixx = density * (J * h / 10 + A * h * h * h / 80);
        ExpectDiagonal(I, hxVec3(ixx, ixx, density * J * h / 5), 2e-3f * ixx);
    }
}

TEST(TraceModelTest, MassOfPolygonIsAUnitSlabBehindIt) {
    const hxVec3 square[4] = {hxVec3(0, 0, 5), hxVec3(1, 0, 5), hxVec3(1, 1, 5), hxVec3(0, 1, 5)};
    hxTraceModel trm;
    trm.SetupPolygon(square, 4);

    hxTraceModel slab;
    // The volume extends against the front normal, so a polygon at z = 5 fills z = 4 to 5. The
    // back copies of the vertices follow the originals: vertex 6 is point 2 moved down by 1.
    trm.VolumeFromPolygon(slab, 1.0f);
    EXPECT_EQ(slab.type, SHAPE_POLYGON_VOLUME);
    EXPECT_EQ(slab.numVerts, 8);
    EXPECT_EQ(slab.numEdges, 12);
    EXPECT_EQ(slab.numPolys, 6);
    EXPECT_EQ(slab.verts[6], hxVec3(1, 1, 4));
    // The back face's normal points down, so its plane at z = 4 has a distance of -4.
    EXPECT_EQ(slab.polys[1].dist, -4.0f);
    EXPECT_TRUE(slab.IsClosedSurface());
    EXPECT_TRUE(slab.VerifyPolygonPlanes());

    float mass;
    hxVec3 com;
    hxMat3 I;
    trm.GetMassProperties(2.0f, mass, com, I);
    EXPECT_NEAR(mass, 2.0f, 1e-5f);
    ExpectVec(com, hxVec3(0.5f, 0.5f, 4.5f));
    // A unit cube of mass 2: m (1 + 1) / 12 about each axis.
    ExpectDiagonal(I, hxVec3(1 / 3.0f, 1 / 3.0f, 1 / 3.0f), 1e-4f);
}

// Without polygons there is no volume to divide by. The fallback is mass 1 at the origin with a
// unit inertia, whatever the density, and it overwrites what the caller passed in.
TEST(TraceModelTest, MassOfEmptyShapeFallsBack) {
    hxTraceModel trm;
    float mass = 0;
    hxVec3 com(5, 5, 5);
    hxMat3 I;
    trm.GetMassProperties(7.0f, mass, com, I);
    EXPECT_EQ(mass, 1.0f);
    EXPECT_EQ(com, hxVec3::ZERO);
    EXPECT_EQ(I, hxMat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
}

TEST(TraceModelTest, VolumeIntegralsAgreeForEveryProjectionAxis) {
    // The dodecahedron's faces project onto all three planes; its volume for a cube of side 2
    // is that of the regular dodecahedron scaled per axis: (15 + 7 sqrt 5) / 4 edge^3.
    hxTraceModel trm;
    trm.SetupDodecahedron(2.0f);
    hxVolumeIntegrals in = trm.VolumeIntegrals();
    // The edge comes to about 0.764 and the volume to about 3.42. The first moments and the
    // products must vanish because the shape is symmetric about the origin.
    double edge = 2 * 0.53523314 * 2 * 0.3568221;  // 2 b s along a ring edge
    EXPECT_NEAR(in.T0, (15 + 7 * std::sqrt(5.0)) / 4 * edge * edge * edge, 1e-3);
    ExpectVec(in.T1, hxVec3::ZERO, 1e-5f);
    ExpectVec(in.TP, hxVec3::ZERO, 1e-5f);
}

// ---------------------------------------------------------------------------------------
// Transforms and queries

TEST(TraceModelTest, TranslateThereAndBack) {
    hxTraceModel trm;
    trm.SetupDodecahedron(skewBounds);
    hxTraceModel moved = trm;
    moved.Translate(hxVec3(3, -4, 12.5f));
    ExpectVec(moved.offset, trm.offset + hxVec3(3, -4, 12.5f));
    // Moving the vertices alone would fail here: every plane distance has to change by the shift
    // along its normal.
    EXPECT_TRUE(moved.VerifyPolygonPlanes());
    moved.Translate(hxVec3(-3, 4, -12.5f));
    for (int i = 0; i < trm.numVerts; i++) {
        ExpectVec(moved.verts[i], trm.verts[i]);
    }
    for (int i = 0; i < trm.numPolys; i++) {
        // The way back is compared with a tolerance, since adding and subtracting the shift can
        // round.
        EXPECT_NEAR(moved.polys[i].dist, trm.polys[i].dist, 1e-5f);
        ExpectVec(moved.polys[i].bounds[0], trm.polys[i].bounds[0]);
        ExpectVec(moved.polys[i].bounds[1], trm.polys[i].bounds[1]);
    }
    ExpectVec(moved.bounds[1], trm.bounds[1]);
}

TEST(TraceModelTest, RotateTurnsShapeButNotOffset) {
    hxTraceModel trm;
    trm.SetupBox(hxBounds(hxVec3(1, 1, 1), hxVec3(3, 3, 3)));
    const hxMat3 quarterZ(0, 1, 0, -1, 0, 0, 0, 0, 1);  // x -> y
    trm.Rotate(quarterZ);
    // The offset stays at the old centre although the box is now centred on (-2, 2, 2). Code that
    // needs the offset to follow a rotation must set it itself.
    EXPECT_EQ(trm.offset, hxVec3(2, 2, 2));
    // The rows are the images of the axes: x goes to y and y to -x, so (1, 1, 1) becomes (-1, 1,
    // 1).
    ExpectVec(trm.verts[0], hxVec3(-1, 1, 1));
    ExpectVec(trm.bounds[0], hxVec3(-3, 1, 1));
    ExpectVec(trm.bounds[1], hxVec3(-1, 3, 3));
    ExpectConsistentSolid(trm);

    const hxVec3 square[4] = {hxVec3(0, 0, 0), hxVec3(1, 0, 0), hxVec3(1, 1, 0), hxVec3(0, 1, 0)};
    hxTraceModel poly;
    poly.SetupPolygon(square, 4);
    const hxMat3 tilt(1, 0, 0, 0, 0.6f, 0.8f, 0, -0.8f, 0.6f);
    poly.Rotate(tilt);
    for (int e = 1; e <= 4; e++) {
        // The setup's normals had length 1. The length found here shows that Rotate generates them
        // again instead of turning the old ones.
        EXPECT_NEAR(poly.edges[e].normal.Length(), 3.3333333f, 1e-4f);
        EXPECT_NEAR(poly.edges[e].normal * poly.polys[0].normal, 0.0f, 1e-5f);
    }
}

TEST(TraceModelTest, ShrinkMovesFacesInward) {
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(0, 0, 0), hxVec3(4, 4, 4)));
    box.Shrink(1.0f);
    for (int i = 0; i < 8; i++) {
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(box.verts[i][k], box.verts[i][k] < 2 ? 1.0f : 3.0f, 1e-5f);
        }
    }
    EXPECT_EQ(box.polys[1].dist, 3.0f);
    // The bottom face's normal points down, so moving the face up from z = 0 to z = 1 changes its
    // distance from 0 to -1. The bounds keep the size from before the shrink.
    EXPECT_EQ(box.polys[0].dist, -1.0f);
    EXPECT_EQ(box.bounds, hxBounds(hxVec3(0, 0, 0), hxVec3(4, 4, 4)));

    // Every face of a shrunk dodecahedron and cylinder still holds its (moved) vertices.
    hxTraceModel dod;
    dod.SetupDodecahedron(skewBounds);
    dod.Shrink(0.25f);
    EXPECT_TRUE(dod.VerifyPolygonPlanes());
    hxTraceModel cyl;
    cyl.SetupCylinder(skewBounds, 7, false);
    hxTraceModel before = cyl;
    cyl.Shrink(0.25f);
    EXPECT_TRUE(cyl.VerifyPolygonPlanes());
    EXPECT_NEAR(cyl.polys[3].dist, before.polys[3].dist - 0.25f, 1e-6f);

    const hxVec3 square[4] = {hxVec3(0, 0, 0), hxVec3(4, 0, 0), hxVec3(4, 4, 0), hxVec3(0, 4, 0)};
    hxTraceModel poly;
    poly.SetupPolygon(square, 4);
    hxTraceModel edgeOnly = poly;
    // Cutting the edge count to 1 isolates one step: both ends of the first edge move 1 towards
    // each other, from 0 and 4 to 1 and 3.
    edgeOnly.numEdges = 1;
    edgeOnly.Shrink(1.0f);
    EXPECT_EQ(edgeOnly.verts[0], hxVec3(1, 0, 0));
    EXPECT_EQ(edgeOnly.verts[1], hxVec3(3, 0, 0));
    poly.Shrink(1.0f);
    EXPECT_NE(poly.verts[2], hxVec3(4, 4, 0));
    // The second edge starts from the already moved (3, 0, 0), not from (4, 0, 0).
    const float step = 1.0f / std::sqrt(17.0f);
    EXPECT_NEAR(poly.verts[1].x, 3.0f + step, 1e-5f);
    EXPECT_NEAR(poly.verts[1].y, 4.0f * step, 1e-5f);
    EXPECT_EQ(poly.verts[1].z, 0.0f);
    hxTraceModel tooShort;
    tooShort.SetupPolygon(square, 4);
    // Taking 3 off both ends of an edge of length 4 would make them cross, so such edges are left
    // alone.
    tooShort.Shrink(3.0f);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(tooShort.verts[i], square[i]);
    }
}

TEST(TraceModelTest, EqualsComparesShapeKeys) {
    hxTraceModel a, b;
    a.SetupCylinder(unitCube, 6, false);
    b.SetupCylinder(unitCube, 6, true);
    // The two cylinders differ in their vertices by the turn and still count as equal, so for this
    // type equality must not be read as the same geometry.
    EXPECT_TRUE(a.Equals(b));
    b.SetupCylinder(unitCube, 7, false);
    EXPECT_FALSE(a.Equals(b));

    hxTraceModel nan;
    nan.SetupBox(2.0f);
    nan.bounds[1].y = std::nanf("");
    // A NaN is unequal even to itself, so the bounds are compared as floats and a model with one
    // never matches, not even the same object.
    EXPECT_FALSE(nan.Equals(nan));

    const hxVec3 tri[3] = {hxVec3(0, 0, 0), hxVec3(1, 0, 0), hxVec3(0, 1, 0)};
    const hxVec3 other[3] = {hxVec3(0, 0, 0), hxVec3(1, 0, 0), hxVec3(0, 1, 0)};
    hxTraceModel p, q;
    p.SetupPolygon(tri, 3);
    q.SetupPolygon(other, 3);
    EXPECT_TRUE(p == q);
    // For polygons the vertices count too, without a tolerance. Offset and bounds are copied over
    // so that the vertex alone can make the difference.
    q.verts[2].z = 1e-7f;  // same bounds, offset and counts, different vertex
    q.offset = p.offset;
    q.bounds = p.bounds;
    EXPECT_FALSE(p == q);
}

TEST(TraceModelTest, PolygonAreaAndSilhouette) {
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(0, 0, 0), hxVec3(2, 3, 5)));
    // Face 0 is the 2 by 3 bottom and face 3 the 3 by 5 side at +x. An index below 0 or past the
    // last face gives an area of 0.
    EXPECT_NEAR(box.GetPolygonArea(0), 6.0f, 1e-5f);
    EXPECT_NEAR(box.GetPolygonArea(3), 15.0f, 1e-5f);
    EXPECT_EQ(box.GetPolygonArea(-1), 0.0f);
    EXPECT_EQ(box.GetPolygonArea(6), 0.0f);

    hxTraceModel cube;
    cube.SetupBox(hxBounds(hxVec3(0, 0, 0), hxVec3(2, 2, 2)));
    // The caller supplies the array, sized for the largest possible number of edges.
    int sil[TRACE_MAX_EDGES];
    ASSERT_EQ(cube.SilhouetteEdgesSeenFrom(hxVec3(10, 1, 1), sil), 4);
    EXPECT_EQ(std::vector<int>(sil, sil + 4), (std::vector<int>{2, 10, 6, -11}));
    // The argument is the direction of view, not a position: looking along -x shows the +x face,
    // just as the point at x = 10 does, so the outline is the same.
    ASSERT_EQ(cube.SilhouetteEdgesAlong(hxVec3(-1, 0, 0), sil), 4);
    EXPECT_EQ(std::vector<int>(sil, sil + 4), (std::vector<int>{2, 10, 6, -11}));

    // Seen from a corner three faces face the point: the outline is a closed six-edge walk.
    int n = cube.SilhouetteEdgesSeenFrom(hxVec3(10, 10, 10), sil);
    ASSERT_EQ(n, 6);
    for (int k = 1; k + 1 < n; k++) {
        EXPECT_EQ(cube.EdgeEnd(sil[k]), cube.EdgeStart(sil[k + 1]));
    }
    // No face can face a zero direction, so there is no outline.
    EXPECT_EQ(cube.SilhouetteEdgesAlong(hxVec3(0, 0, 0), sil), 0);
}
