// Surface traces: front faces only, zero-length and parallel segments, the radius widening in
// the plane with rounded corners, ties by index order, whole-surface rejection before any plane
// is built, random rays against a brute-force triangle test in double; and the screen cull.
#include "renderer/RenderSystemLocal.h"
#include "baselib/text/Lexer.h"
#include "renderer/image/Material.h"
#include "renderer/model/BufferObjects.h"
#include "renderer/model/MD5WMesh.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/SurfaceTrace.h"
#include "renderer/world/TriSurface.h"
#include "sys/QGL.h"
#include "tests/renderer/model/ModelTestSupport.h"
#include "tests/support/CountingSimd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Surfaces built through the helpers are collected in made and freed together in TearDown, so a
// test may build as many as it likes and return early from a failed assertion.
class SurfaceTraceTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        material = declManager->FindMaterial("test/traced", true);
    }
    void TearDown() override {
        // The surfaces go before the base fixture is torn down, the reverse of the order in which
        // things were set up.
        for (hxTriangleSurface* tri : made) R_FreeStaticTriSurfNow(tri);
        ModelTest::TearDown();
    }
    // Triangles given as corner triples, each wound so its plane faces +z when a, b, c run clockwise
    // seen from above.
    hxTriangleSurface* Surface(const std::vector<hxVec3>& corners) {
        // Corners are not shared between triangles: index i is simply i. Triangle t therefore
        // starts at index value 3 * t, which the tests use to tell from triIndexes which triangle
        // was hit. The corner count must be a multiple of three.
        hxTriangleSurface* tri = R_CreateSurfaceTriangles();
        const int n = static_cast<int>(corners.size());
        R_AllocSurfaceVertices(tri, n);
        R_AllocSurfaceIndices(tri, n);
        tri->numVerts = n;
        tri->numIndexes = n;
        for (int i = 0; i < n; i++) {
            tri->verts[i] = hxDrawVert{};
            tri->verts[i].position = corners[static_cast<size_t>(i)];
            tri->indexes[i] = i;
        }
        // Bounds are computed here, once positions and counts are in place, but planes are not.
        // The rejection test depends on a new surface having no planes yet.
        R_ComputeSurfaceBounds(tri);
        made.push_back(tri);
        return tri;
    }
    // The unit right triangle (0,0)-(10,0)-(0,10) at height z, facing up.
    hxTriangleSurface* UpTriangle(float z = 0.0f) {
        // With these corners (v2 - v0) x (v1 - v0) is (10, 0, 0) x (0, 10, 0) = (0, 0, 100), which
        // points up.
        return Surface({hxVec3(0, 0, z), hxVec3(0, 10, z), hxVec3(10, 0, z)});
    }
    const hxMaterial* material = nullptr;
    std::vector<hxTriangleSurface*> made;
};

// Pins the winding that the other traces rest on: if the plane faced down, the downward segments
// would be approaching its back.
TEST_F(SurfaceTraceTest, TheTriangleFacesUp) {
    hxTriangleSurface* tri = UpTriangle();
    R_DeriveSurfacePlanes(tri);
    EXPECT_GT(tri->triPlanes[0].c, 0.0f);
}

TEST_F(SurfaceTraceTest, SegmentCases) {
    // The radius widens the triangle within its plane and does not lift the plane: a parallel
    // segment 0.5 above it misses with radius 2, and a point 1 above misses with radius 5. At the
    // corner (0, 0), the offset (-0.5, -0.5) is 0.71 away and hits with radius 1, while (-0.9,
    // -0.9) is 1.27 away and misses, though it is within 1 of each edge's line. The last row is
    // likewise near two edge lines, but 1.51 from the corner (10, 0).
    const struct {
        const char* what;
        hxVec3 start, end;
        float radius;
        // The share of the segment covered at the hit. From z = 10 to z = -10 the plane z = 0 is
        // met after 10 of 20 units, hence 0.5.
        float fraction;   // 1 for a miss
    } cases[] = {
        {"down through the middle", {2, 2, 10}, {2, 2, -10}, 0.0f, 0.5f},
        {"up from behind", {2, 2, -10}, {2, 2, 10}, 0.0f, 1.0f},
        {"starting just behind", {2, 2, -0.001f}, {2, 2, -10}, 0.0f, 1.0f},
        {"zero length on the plane", {2, 2, 0}, {2, 2, 0}, 0.0f, 1.0f},
        {"zero length above", {2, 2, 1}, {2, 2, 1}, 5.0f, 1.0f},
        {"parallel within the radius", {-5, 2, 0.5f}, {15, 2, 0.5f}, 2.0f, 1.0f},
        {"ending above the plane", {2, 2, 10}, {2, 2, 1}, 0.0f, 1.0f},
        {"on the hypotenuse, radius 0", {5, 5, 10}, {5, 5, -10}, 0.0f, 0.5f},
        {"just outside the hypotenuse", {5.01f, 5.01f, 10}, {5.01f, 5.01f, -10}, 0.0f, 1.0f},
        {"outside an edge within the radius", {4, -0.5f, 10}, {4, -0.5f, -10}, 1.0f, 0.5f},
        {"outside an edge beyond the radius", {4, -1.5f, 10}, {4, -1.5f, -10}, 1.0f, 1.0f},
        {"past the corner within the radius", {-0.5f, -0.5f, 10}, {-0.5f, -0.5f, -10}, 1.0f, 0.5f},
        {"past the corner outside the rounding", {-0.9f, -0.9f, 10}, {-0.9f, -0.9f, -10}, 1.0f, 1.0f},
        {"beyond the far corner along the edge", {11.5f, -0.2f, 10}, {11.5f, -0.2f, -10}, 1.0f, 1.0f},
    };
    hxTriangleSurface* tri = UpTriangle();
    for (const auto& c : cases) {
        const hxLocalTrace hit = R_LocalSurfaceTrace(c.start, c.end, c.radius, tri, material);
        EXPECT_NEAR(hit.fraction, c.fraction, 1e-5f) << c.what;
        // Point and normal are compared just for hits. Testing both fractions keeps a wrong miss
        // from adding failures about a point that was not found.
        if (c.fraction < 1.0f && hit.fraction < 1.0f) {
            EXPECT_NEAR(hit.point.z, 0.0f, 1e-4f) << c.what;
            EXPECT_GT(hit.normal.z, 0.0f) << c.what;
        }
    }
}

TEST_F(SurfaceTraceTest, TiesGoToTheFirstTriangleAndTheNearerWins) {
    // Two triangles in one plane overlapping at (2, 2): the first in index order is reported.
    hxTriangleSurface* same = Surface({hxVec3(0, 0, 0), hxVec3(0, 10, 0), hxVec3(10, 0, 0), hxVec3(-5, -5, 0),
                                       hxVec3(-5, 20, 0), hxVec3(20, -5, 0)});
    hxLocalTrace hit = R_LocalSurfaceTrace(hxVec3(2, 2, 10), hxVec3(2, 2, -10), 0.0f, same, material);
    EXPECT_FLOAT_EQ(hit.fraction, 0.5f);
    // The values 0 and 2 are the first and last corner of the first triangle; the second would
    // report 3 and 5.
    EXPECT_EQ(hit.triIndexes[0], 0);
    EXPECT_EQ(hit.triIndexes[2], 2);
    // The second triangle higher: nearer, so it wins though it comes later.
    hxTriangleSurface* stacked = Surface({hxVec3(0, 0, 0), hxVec3(0, 10, 0), hxVec3(10, 0, 0), hxVec3(-5, -5, 4),
                                          hxVec3(-5, 20, 4), hxVec3(20, -5, 4)});
    hit = R_LocalSurfaceTrace(hxVec3(2, 2, 10), hxVec3(2, 2, -10), 0.0f, stacked, material);
    // The higher triangle lies at z = 4, so it is met after 6 of 20 units, a fraction of 0.3
    // against 0.5 for the lower one.
    EXPECT_FLOAT_EQ(hit.fraction, 0.3f);
    EXPECT_EQ(hit.triIndexes[0], 3);
}

// The plane pointer serves as the witness: it stays null when the surface is rejected early and is
// filled once a trace gets as far as the triangles.
TEST_F(SurfaceTraceTest, ASurfaceOutOfReachIsRejectedBeforeItsPlanesAreBuilt) {
    const struct {
        const char* what;
        hxVec3 start, end;
    } cases[] = {
        {"wholly beyond the end", {2, 2, 30}, {2, 2, 20}},
        {"wholly before the start", {2, 2, -20}, {2, 2, -30}},
        {"beside the segment's line", {50, 50, 10}, {50, 50, -10}},
    };
    for (const auto& c : cases) {
        // A new surface for each row, since planes built by one trace would remain and hide what
        // the next one does.
        hxTriangleSurface* tri = UpTriangle();
        ASSERT_EQ(tri->triPlanes, nullptr);
        EXPECT_EQ(R_LocalSurfaceTrace(c.start, c.end, 0.5f, tri, material).fraction, 1.0f) << c.what;
        EXPECT_EQ(tri->triPlanes, nullptr) << c.what;
    }
    // The counter keeps running across traces, so the difference is checked. The segment that
    // reaches the triangle is the counterpart to the rows above: it builds the planes and adds one
    // tested triangle.
    const int before = backEnd.pc.c_traceTestedPolys;
    hxTriangleSurface* tri = UpTriangle();
    R_LocalSurfaceTrace(hxVec3(2, 2, 10), hxVec3(2, 2, -10), 0.0f, tri, material);
    EXPECT_NE(tri->triPlanes, nullptr);
    EXPECT_EQ(backEnd.pc.c_traceTestedPolys, before + 1);
}

// The nearest front-face crossing of the segment with the triangles, in double.
double BruteForce(const hxTriangleSurface* tri, const hxVec3& s, const hxVec3& e, int& triangle) {
    // A miss is reported as 1.0 with triangle -1, matching the fraction 1 of the engine's trace.
    double best = 1.0;
    triangle = -1;
    for (int t = 0; 3 * t + 2 < tri->numIndexes; t++) {
        double q[3][3];
        for (int k = 0; k < 3; k++) {
            for (int a = 0; a < 3; a++) q[k][a] = tri->verts[tri->indexes[3 * t + k]].position[a];
        }
        const double e1[3] = {q[1][0] - q[0][0], q[1][1] - q[0][1], q[1][2] - q[0][2]};
        const double e2[3] = {q[2][0] - q[0][0], q[2][1] - q[0][1], q[2][2] - q[0][2]};
        // The engine's triangles face the way (v2 - v0) x (v1 - v0) points.
        const double n[3] = {e2[1] * e1[2] - e2[2] * e1[1], e2[2] * e1[0] - e2[0] * e1[2], e2[0] * e1[1] - e2[1] * e1[0]};
        // The normal is left unnormalised. That is enough here, because the distances s1 and s2
        // are used for their signs and in a ratio where the length cancels.
        const double w = -(n[0] * q[0][0] + n[1] * q[0][1] + n[2] * q[0][2]);
        const double s1 = n[0] * s.x + n[1] * s.y + n[2] * s.z + w;
        const double s2 = n[0] * e.x + n[1] * e.y + n[2] * e.z + w;
        // Requiring s1 > s2 drops parallel, zero-length and back-to-front segments, and keeps the
        // division below from being by zero. The other two conditions drop segments that start
        // behind the plane or end in front of it.
        if (!(s1 > s2) || s1 < 0 || s2 > 0) continue;
        const double f = s1 / (s1 - s2);
        const double p[3] = {s.x + f * (e.x - s.x), s.y + f * (e.y - s.y), s.z + f * (e.z - s.z)};
        // The point is inside when, for each edge, the cross product of the vectors to its two
        // corners does not point along the normal. For (2, 2) in the unit triangle's first edge
        // these are (-2, -2) and (-2, 8), whose cross product has z = -20 against a normal of z =
        // 100. A point exactly on an edge gives zero and counts as inside.
        bool inside = true;
        for (int k = 0; k < 3; k++) {
            const double* a = q[k];
            const double* b = q[(k + 1) % 3];
            const double u[3] = {a[0] - p[0], a[1] - p[1], a[2] - p[2]};
            const double v[3] = {b[0] - p[0], b[1] - p[1], b[2] - p[2]};
            const double x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            if (x[0] * n[0] + x[1] * n[1] + x[2] * n[2] > 0) inside = false;
        }
        // The strict comparison keeps the earlier triangle on a tie, the same rule as the
        // engine's.
        if (inside && f < best) {
            best = f;
            triangle = t;
        }
    }
    return best;
}

TEST_F(SurfaceTraceTest, VertexCodesComeFromTheVectorProcessorAndAgreeWithTheTreesCodes) {
    // Created before the trace so that the trace's call is counted. One call is expected for the
    // whole surface, not one per vertex.
    hxCountingSIMD simd;
    hxTriangleSurface* tri = UpTriangle();
    EXPECT_EQ(R_LocalSurfaceTrace(hxVec3(2, 2, 10), hxVec3(2, 2, -10), 0.0f, tri, material).fraction, 0.5f);
    EXPECT_EQ(simd.Calls("TracePointCull"), 1);

    // The per-point code the tree walks use is the processor's, down to a distance of -0.0
    // (behind the plane) and +0.0 (in front).
    const hxPlane planes[4] = {hxPlane(-1.0f, -0.0f, -0.0f, -0.0f), hxPlane(1.0f, 0.0f, 0.0f, 0.0f),
                               hxPlane(0.0f, 0.0f, 1.0f, -2.0f), hxPlane(0.0f, 1.0f, 0.0f, 3.0f)};
    // The points are chosen to land on the limits. The origin has distance -0.0 to the first plane
    // and +0.0 to the second, (0, 0, 2) lies on the third, and (1, -3, 2.5) lies on the fourth and
    // exactly 0.5 from the third, which equals one of the radii.
    const hxVec3 points[] = {hxVec3(0, 0, 0), hxVec3(0, 0, 2), hxVec3(1, -3, 2.5f), hxVec3(-4, 5, -6)};
    for (float radius : {0.0f, 0.5f, 2.0f}) {
        for (const hxVec3& p : points) {
            hxDrawVert v{};
            v.position = p;
            uint8_t code = 0, all = 0;
            // The qualified name calls the generic routine directly, past any override in the
            // counting class.
            simd.hxSIMD_Generic::TracePointCull(&code, all, radius, planes, &v, 1);
            EXPECT_EQ(R_TraceCullCode(p, radius, planes), code) << p.x << " " << p.y << " " << p.z << " r " << radius;
        }
    }
    // The loop shows that the two routines agree, which they could also do on a wrong code. This
    // fixes two bits of the code for the signed-zero case itself.
    hxDrawVert origin{};
    uint8_t code = 0, all = 0;
    simd.hxSIMD_Generic::TracePointCull(&code, all, 0.0f, planes, &origin, 1);
    EXPECT_EQ(code & 0x11, 0x11);
}

TEST_F(SurfaceTraceTest, RandomRaysAgreeWithABruteForceInDouble) {
    // The fixed seed makes a failure repeat from run to run of the same build.
    std::mt19937 random(77);
    std::uniform_real_distribution<float> coord(-50.0f, 50.0f);
    std::vector<hxVec3> corners;
    for (int i = 0; i < 3 * 200; i++) corners.emplace_back(coord(random), coord(random), coord(random));
    hxTriangleSurface* tri = Surface(corners);
    int hits = 0, mismatches = 0;
    for (int ray = 0; ray < 2000; ray++) {
        // Segment ends are drawn from twice the range of the corners, so many rays begin or end
        // outside the cloud of triangles and cross much of it.
        const hxVec3 s(coord(random) * 2, coord(random) * 2, coord(random) * 2);
        const hxVec3 e(coord(random) * 2, coord(random) * 2, coord(random) * 2);
        int expectedTriangle = -1;
        const double expected = BruteForce(tri, s, e, expectedTriangle);
        const hxLocalTrace hit = R_LocalSurfaceTrace(s, e, 0.0f, tri, material);
        if (expected < 1.0) hits++;
        // Rays grazing an edge may fall either way in float; they are rare and far apart.
        if (std::fabs(hit.fraction - expected) > 1e-3) {
            mismatches++;
        } else if (expected < 1.0) {
            // Reached when the fractions agree on a hit. The first index names the triangle
            // because corners are not shared.
            EXPECT_EQ(hit.triIndexes[0], 3 * expectedTriangle) << ray;
        }
    }
    // Guards against an empty comparison: with few hits, agreement would mostly mean that both
    // sides missed.
    EXPECT_GT(hits, 200);
    EXPECT_LE(mismatches, 2);
}

// Puts a camera at the origin looking along +x into tr.viewDef and gives the drawn surfaces an
// identity model matrix, so that the corner coordinates in the tests are world coordinates too.
class CullToScreenTest : public SurfaceTraceTest {
protected:
    void SetUp() override {
        SurfaceTraceTest::SetUp();
        // The view is constructed in frame memory, so the fixture does not delete it.
        view = new (R_FrameAllocZeroed(sizeof(hxViewDef))) hxViewDef();
        hxRenderViewParms& rv = view->renderView;
        rv.fovX = 90.0f;
        rv.fovY = 90.0f;
        rv.viewOrigin = hxVec3(0, 0, 0);
        view->viewport = hxPixelRect{0, 0, 639, 479, 0.0f, 1.0f};
        // Both matrices are derived from the angles, origin and viewport, which therefore have to
        // be set first.
        R_BuildViewMatrix(rv, view->worldSpace.modelMatrix, view->worldSpace.modelViewMatrix);
        R_BuildProjectionMatrix(view->projectionMatrix, rv.fovX, rv.fovY, view->viewport, false);
        // Side planes facing out for a 90-degree view along +x.
        const float h = std::sqrt(0.5f);
        // The factor h makes the normals unit length, and a positive distance means outside. For y
        // = 20 at x = 100 the second plane gives (-100 + 20) * 0.71 = -57, inside; for y = 150 it
        // gives +35, outside.
        view->frustum[0] = hxPlane(-h, -h, 0, 0);
        view->frustum[1] = hxPlane(-h, h, 0, 0);
        view->frustum[2] = hxPlane(-h, 0, -h, 0);
        view->frustum[3] = hxPlane(-h, 0, h, 0);
        R_BuildModelMatrix(hxMat3::IDENTITY, hxVec3(0, 0, 0), space.modelMatrix);
        // With an identity model matrix the surface's model-view matrix equals the world's, so it
        // is copied.
        std::memcpy(space.modelViewMatrix, view->worldSpace.modelViewMatrix, sizeof(space.modelViewMatrix));
        saved = tr.viewDef;
        tr.viewDef = view;
    }
    void TearDown() override {
        // Both globals are put back so that the next test does not see this view or a GUI depth
        // left by a row.
        tr.viewDef = saved;
        tr_guiRecursionLevel = 0;
        SurfaceTraceTest::TearDown();
    }
    // A quad at x = distance across y, z in [lo, hi], facing the view (-x) or away.
    hxTriangleSurface* Quad(float distance, float lo, float hi, bool facingView) {
        const hxVec3 a(distance, lo, lo), b(distance, hi, lo), c(distance, hi, hi), d(distance, lo, hi);
        // For a, b, c the engine's normal (c - a) x (b - a) points along -x, towards the viewer.
        // The other form swaps the last two corners of each triangle, which turns it round.
        if (facingView) return Surface({a, b, c, a, c, d});
        return Surface({a, c, b, a, d, c});
    }
    hxViewDef* view = nullptr;
    hxViewDef* saved = nullptr;
    hxViewEntity space;
};

TEST_F(CullToScreenTest, Cases) {
    // The second and third rows differ in the GUI depth alone: a surface facing away is culled at
    // depth 0 and kept at depth 1. In the last row the quad begins at 150, beyond the 100 that a
    // 90-degree view reaches at distance 100.
    const struct {
        const char* what;
        float distance, lo, hi;
        bool facing;
        int guiDepth;
        bool culled;
    } cases[] = {
        {"a quad facing the view", 100, -20, 20, true, 0, false},
        {"the same quad facing away", 100, -20, 20, false, 0, true},
        {"facing away while a GUI is drawn", 100, -20, 20, false, 1, false},
        {"wholly behind the view", -100, -20, 20, true, 0, true},
        {"outside the side planes", 100, 150, 190, true, 0, true},
    };
    for (const auto& c : cases) {
        tr_guiRecursionLevel = c.guiDepth;
        hxDrawSurf surf;
        surf.geo = Quad(c.distance, c.lo, c.hi, c.facing);
        surf.space = &space;
        hxBounds ndc;
        EXPECT_EQ(R_CullSurfaceToScreen(&surf, ndc), c.culled) << c.what;
        if (!c.culled) {
            // Half-width 20 at distance 100 in a 90-degree view: 0.2 in device units.
            EXPECT_NEAR(ndc[0].x, -0.2f, 1e-3f) << c.what;
            EXPECT_NEAR(ndc[1].x, 0.2f, 1e-3f) << c.what;
            EXPECT_NEAR(ndc[0].y, -0.2f, 1e-3f) << c.what;
            EXPECT_NEAR(ndc[1].y, 0.2f, 1e-3f) << c.what;
        }
    }
}

// A skinned mesh of two batches of one triangle each, the left and right halves of the quad at
// distance 100 across [-20, 20]: each batch reads its own three posed positions.
TEST_F(CullToScreenTest, SkinnedMeshWalksItsBatches) {
    const hxQGLTable savedGL = qgl;   // the CPU buffer entries stay within the test
    R_UseCpuBufferObjects();
    wzMD5WBufferSet set;
    set.vertexBuffers.push_back(std::make_unique<wzVertexBuffer>());
    wzVertexLayout layout;
    const std::string format = "{ Position 4 }";
    hxLexer formatLexer(format.c_str(), static_cast<int32_t>(format.size()), "format", 0);
    ASSERT_TRUE(layout.Parse(formatLexer));
    set.vertexBuffers.back()->Init(layout, 6, wzVertexBuffer::SystemMemory);
    set.indexBuffers.push_back(std::make_unique<wzIndexBuffer>());
    // Indexes count from the start of each batch's own vertexes, so both triangles read 0, 1, 2.
    // The second batch in the mesh text begins at vertex 3 and thereby reaches positions 3 to 5.
    const int32_t local[6] = {0, 1, 2, 0, 1, 2};
    set.indexBuffers.back()->Init(6, wzIndexBuffer::SystemMemory);
    set.indexBuffers.back()->CopyIndexes(0, 6, local, 0);
    // The mesh refers to the buffers by number and is parsed against the set, so the set has to be
    // filled first.
    wzMD5WMesh mesh;
    const std::string text = "{ Material m SilTraceBuffers 0 0 PrimBatch [ 2 ] { PrimBatch { SilTraceIndexedTriList 0 3 0 1 }"
                             " PrimBatch { SilTraceIndexedTriList 3 3 3 1 } } }";
    hxLexer lexer(text.c_str(), static_cast<int32_t>(text.size()), "mesh", 0);
    ASSERT_TRUE(mesh.Parse(&set, lexer));

    // In the second row one batch facing away culls the whole surface, although the other faces
    // the view. A walk that ignored the second batch, or read the first one's positions again,
    // would keep it.
    const struct {
        const char* what;
        float distance, shift;
        bool leftFacing, rightFacing;
        int guiDepth;
        bool culled;
    } cases[] = {
        {"both halves facing the view", 100, 0, true, true, 0, false},
        {"the second batch facing away", 100, 0, true, false, 0, true},
        {"facing away while a GUI is drawn", 100, 0, false, false, 1, false},
        {"wholly behind the view", -100, 0, true, true, 0, true},
        {"outside the side planes", 100, 170, true, true, 0, true},
    };
    for (const auto& c : cases) {
        tr_guiRecursionLevel = c.guiDepth;
        // The shift moves y and z together: 170 carries the range from -20 to 20 over to 150 to
        // 190, the same place as the plain quad outside the side planes.
        auto corner = [&](float y, float z) { return hxVec4(c.distance, y + c.shift, z + c.shift, 1.0f); };
        hxVec4 positions[6];
        // Corners wound as the plain quad's: facing the view, or swapped to face away.
        const float halves[2][2] = {{-20.0f, 0.0f}, {0.0f, 20.0f}};
        const bool facing[2] = {c.leftFacing, c.rightFacing};
        for (int h = 0; h < 2; h++) {
            const float lo = halves[h][0], hi = halves[h][1];
            positions[3 * h] = corner(lo, -20);
            positions[3 * h + 1] = facing[h] ? corner(hi, -20) : corner(hi, 20);
            positions[3 * h + 2] = facing[h] ? corner(hi, 20) : corner(hi, -20);
        }
        // The surface lives on the stack and has no vertexes or indexes of its own; the cull has
        // the posed positions and the mesh to work from. It is not added to made, whose surfaces
        // are freed as allocated ones.
        hxTriangleSurface tri{};
        tri.numVerts = 6;
        tri.numIndexes = 6;
        tri.skinnedPositions = positions;
        tri.meshSource = &mesh;
        hxDrawSurf surf;
        surf.geo = &tri;
        surf.space = &space;
        hxBounds ndc;
        EXPECT_EQ(R_CullSurfaceToScreen(&surf, ndc), c.culled) << c.what;
        if (!c.culled) {
            // The full width shows that both batches were walked: either half alone would reach
            // from the middle to one side.
            EXPECT_NEAR(ndc[0].x, -0.2f, 1e-3f) << c.what;
            EXPECT_NEAR(ndc[1].x, 0.2f, 1e-3f) << c.what;
            EXPECT_NEAR(ndc[0].y, -0.2f, 1e-3f) << c.what;
            EXPECT_NEAR(ndc[1].y, 0.2f, 1e-3f) << c.what;
        }
    }
    // The mesh lets go of its buffers while the CPU entries are still in place. These are freed
    // next, and the saved table is restored last.
    mesh.Release();
    R_FreeCpuBufferObjects();
    qgl = savedGL;
}

}  // namespace
