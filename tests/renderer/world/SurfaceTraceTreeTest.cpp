// The trace tree of a large surface traced often: it gives the plain triangle loop's answer to
// the bit (fraction, triangle, ties by index order, the tested-triangle count), and it follows
// the surface when its planes are derived again.
#include "renderer/RenderSystemLocal.h"
#include "renderer/image/Material.h"
#include "renderer/world/SurfaceTrace.h"
#include "renderer/world/SurfaceTraceTree.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Traces the same rays through two equal copies of one bumpy surface and demands identical
// results. Plain drops its copy's tree before each trace, while Treed lets the other copy gather
// traces until its tree appears. Both also hand back how many triangles were tested, read as the
// rise of a global counter, and ExpectSame compares the hits without tolerance. Tests that need
// the tree from the outset first warm the surface with TRACE_TREE_AFTER_TRACES + 1 traces. The
// last test builds its own flat surface, where the two sides of a tie have different vertices.
constexpr int QUADS = 24;
constexpr float STEP = 8.0f;

class SurfaceTraceTreeTest : public ModelTest {
protected:
    // The base class goes first here and last in TearDown, so the surfaces live within its set-up.
    // Field is deterministic, so both surfaces are equal to the bit.
    void SetUp() override {
        ModelTest::SetUp();
        material = declManager->FindMaterial("test/treed", true);
        treed = Field();
        plain = Field();
    }
    void TearDown() override {
        R_FreeStaticTriSurfNow(treed);
        R_FreeStaticTriSurfNow(plain);
        ModelTest::TearDown();
    }
    static float Height(int i, int j) { return 12.0f * std::sin(float(i) * 0.4f) * std::cos(float(j) * 0.3f); }
    // A rolling field facing up, a copy of its triangle 100 at the end (a tie in one plane), a
    // steep fin standing across it, and one vertex no triangle uses.
    static hxTriangleSurface* Field() {
        const int side = QUADS + 1;
        const int fieldVerts = side * side;
        const int numVerts = fieldVerts + 3 + 1;
        const int numIndexes = QUADS * QUADS * 6 + 3 + 3;
        hxTriangleSurface* tri = R_CreateSurfaceTriangles();
        R_AllocSurfaceVertices(tri, numVerts);
        R_AllocSurfaceIndices(tri, numIndexes);
        tri->numVerts = numVerts;
        tri->numIndexes = numIndexes;
        for (int j = 0; j < side; j++) {
            for (int i = 0; i < side; i++) {
                tri->verts[j * side + i] = hxDrawVert{};
                tri->verts[j * side + i].position = hxVec3(float(i) * STEP, float(j) * STEP, Height(i, j));
            }
        }
        int k = 0;
        for (int j = 0; j < QUADS; j++) {
            for (int i = 0; i < QUADS; i++) {
                // The corners a, b, c, d are near left, near right, far left and far right. Both
                // triangles wind clockwise seen from above, which makes the upper side the one a
                // trace hits.
                const int a = j * side + i, b = a + 1, c = a + side, d = c + 1;
                for (int v : {a, c, b, b, c, d}) tri->indexes[k++] = v;
            }
        }
        // Indexes 300 to 302 are triangle 100, the first half of the quad at i = 2, j = 2. Only
        // the indexes are repeated, so the copy shares its vertices. It becomes triangle 1152,
        // after the 24 * 24 * 2 = 1152 of the field.
        for (int n = 0; n < 3; n++) tri->indexes[k++] = tri->indexes[300 + n];
        // The fin lies in the plane x = 40 and becomes triangle 1153. It reaches up to z = 60
        // while the ground stays within 12 of zero, so a level ray at z = 20 can meet it without
        // touching the field.
        const hxVec3 fin[3] = {{40, 20, -30}, {40, 160, 60}, {40, 160, -30}};
        for (int n = 0; n < 3; n++) {
            tri->verts[fieldVerts + n] = hxDrawVert{};
            tri->verts[fieldVerts + n].position = fin[n];
            tri->indexes[k++] = fieldVerts + n;
        }
        tri->verts[numVerts - 1] = hxDrawVert{};
        tri->verts[numVerts - 1].position = hxVec3(1000, 1000, 1000);
        R_ComputeSurfaceBounds(tri);
        return tri;
    }
    // The plain loop's answer: the surface never gets to keep a tree.
    hxLocalTrace Plain(const hxVec3& s, const hxVec3& e, float radius, int& tested) {
        // Freeing before each trace also has to start the trace count afresh; otherwise the
        // hundreds of calls in the random test would earn this surface a tree and the null check
        // below would fail.
        R_FreeSurfaceTraceTree(plain);
        const int before = backEnd.pc.c_traceTestedPolys;
        const hxLocalTrace hit = R_LocalSurfaceTrace(s, e, radius, plain, material);
        tested = backEnd.pc.c_traceTestedPolys - before;
        EXPECT_EQ(plain->traceTree, nullptr);
        return hit;
    }
    hxLocalTrace Treed(const hxVec3& s, const hxVec3& e, float radius, int& tested) {
        const int before = backEnd.pc.c_traceTestedPolys;
        const hxLocalTrace hit = R_LocalSurfaceTrace(s, e, radius, treed, material);
        tested = backEnd.pc.c_traceTestedPolys - before;
        return hit;
    }
    void ExpectSame(const hxLocalTrace& a, const hxLocalTrace& b, const char* what, int ray) {
        ASSERT_EQ(a.fraction, b.fraction) << what << " ray " << ray;
        // A fraction of 1 is a miss, and the remaining fields are then not compared. A failed
        // assertion above leaves only this helper; the calling test goes on.
        if (a.fraction >= 1.0f) return;
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(a.triIndexes[k], b.triIndexes[k]) << what << " ray " << ray;
            EXPECT_EQ(a.point[k], b.point[k]) << what << " ray " << ray;
            EXPECT_EQ(a.normal[k], b.normal[k]) << what << " ray " << ray;
        }
        EXPECT_EQ(a.materialType, b.materialType);
    }
    const hxMaterial* material = nullptr;
    hxTriangleSurface* treed = nullptr;
    hxTriangleSurface* plain = nullptr;
};

TEST_F(SurfaceTraceTreeTest, TheTreeComesOnlyAfterRepeatedTraces) {
    for (int n = 0; n < TRACE_TREE_AFTER_TRACES; n++) {
        R_LocalSurfaceTrace(hxVec3(50, 50, 100), hxVec3(50, 50, -100), 0.0f, treed, material);
        EXPECT_EQ(treed->traceTree, nullptr);
    }
    R_LocalSurfaceTrace(hxVec3(50, 50, 100), hxVec3(50, 50, -100), 0.0f, treed, material);
    EXPECT_NE(treed->traceTree, nullptr);
    // A surface below the size never gets one.
    hxTriangleSurface* small = R_CopySurfaceTriangles(plain);
    // Lowering the count leaves the copy one triangle below the minimum, while its arrays keep
    // their size.
    small->numIndexes = 3 * (TRACE_TREE_MIN_TRIANGLES - 1);
    for (int n = 0; n < 2 * TRACE_TREE_AFTER_TRACES; n++) {
        R_LocalSurfaceTrace(hxVec3(50, 50, 100), hxVec3(50, 50, -100), 0.0f, small, material);
    }
    EXPECT_EQ(small->traceTree, nullptr);
    R_FreeStaticTriSurfNow(small);
}

TEST_F(SurfaceTraceTreeTest, RandomRaysGiveThePlainLoopsAnswer) {
    std::mt19937 random(91);
    const float far = float(QUADS) * STEP;
    std::uniform_real_distribution<float> across(-20.0f, far + 20.0f), height(-60.0f, 60.0f);
    const struct {
        const char* what;
        float radius;
    } cases[] = {{"thin", 0.0f}, {"widened", 3.0f}};
    for (const auto& c : cases) {
        int hits = 0;
        for (int ray = 0; ray < 600; ray++) {
            hxVec3 s(across(random), across(random), height(random));
            hxVec3 e(across(random), across(random), height(random));
            if (ray % 3 == 0) {
                // Steep rays from above, as a shot at the ground goes.
                s.z = 80.0f;
                e = hxVec3(s.x + height(random) * 0.3f, s.y + height(random) * 0.3f, -80.0f);
            }
            // Rays 1, 51, 101 and so on have no length. This comes after the steep case, so ray
            // 51, which is a multiple of 3, gets its end point replaced.
            if (ray % 50 == 1) e = s;
            int plainTested = 0, treeTested = 0;
            const hxLocalTrace a = Plain(s, e, c.radius, plainTested);
            const hxLocalTrace b = Treed(s, e, c.radius, treeTested);
            ExpectSame(a, b, c.what, ray);
            EXPECT_EQ(plainTested, treeTested) << c.what << " ray " << ray;
            if (a.fraction < 1.0f) hits++;
        }
        // A run of misses would prove little, so a floor is set. Of the 600 rays 200 are made
        // steep, so more than 200 hits cannot come from those alone.
        EXPECT_GT(hits, 200) << c.what;
    }
    EXPECT_NE(treed->traceTree, nullptr);
}

TEST_F(SurfaceTraceTreeTest, EdgeCasesGiveThePlainLoopsAnswer) {
    const int side = QUADS + 1;
    const hxVec3 t0 = treed->verts[treed->indexes[300]].position, t1 = treed->verts[treed->indexes[301]].position,
                 t2 = treed->verts[treed->indexes[302]].position;
    const hxVec3 centre = (t0 + t1 + t2) * (1.0f / 3.0f);
    const hxVec3 corner = treed->verts[5 * side + 7].position;
    const struct {
        const char* what;
        hxVec3 start, end;
        float radius;
        int triangle;   // the triangle whose first index is expected, -1 for a miss
    } cases[] = {
        {"the tie in one plane goes to the first", centre + hxVec3(0, 0, 50), centre - hxVec3(0, 0, 50), 0.0f, 100},
        {"through a shared corner", corner + hxVec3(0, 0, 50), corner - hxVec3(0, 0, 50), 0.0f, -2},
        {"the fin above the ground", {100, 150, 20}, {10, 150, 20}, 0.0f, QUADS * QUADS * 2 + 1},
        {"the fin's back is not hit", {10, 150, 20}, {100, 150, 20}, 0.0f, -1},
        {"wholly above", {50, 50, 200}, {60, 60, 100}, 2.0f, -1},
        {"beside the field", {-100, -100, 50}, {-100, -100, -50}, 2.0f, -1},
        {"zero length on the ground", corner, corner, 1.0f, -1},
    };
    for (int warm = 0; warm <= TRACE_TREE_AFTER_TRACES; warm++) {
        R_LocalSurfaceTrace(hxVec3(50, 50, 100), hxVec3(50, 50, -100), 0.0f, treed, material);
    }
    ASSERT_NE(treed->traceTree, nullptr);
    for (const auto& c : cases) {
        int plainTested = 0, treeTested = 0;
        const hxLocalTrace a = Plain(c.start, c.end, c.radius, plainTested);
        const hxLocalTrace b = Treed(c.start, c.end, c.radius, treeTested);
        ExpectSame(a, b, c.what, 0);
        EXPECT_EQ(plainTested, treeTested) << c.what;
        // Three outcomes are told apart: -1 demands a miss, 0 or more a hit on that triangle, and
        // -2 a hit with the triangle left open, as the shared corner belongs to several.
        if (c.triangle == -1) {
            EXPECT_EQ(b.fraction, 1.0f) << c.what;
        } else if (c.triangle >= 0) {
            ASSERT_LT(b.fraction, 1.0f) << c.what;
            EXPECT_EQ(b.triIndexes[0], treed->indexes[3 * c.triangle]) << c.what;
        } else {
            EXPECT_LT(b.fraction, 1.0f) << c.what;
        }
    }
}

TEST_F(SurfaceTraceTreeTest, ATreeFollowsTheSurfaceWhenItsPlanesAreDerivedAgain) {
    for (int warm = 0; warm <= TRACE_TREE_AFTER_TRACES; warm++) {
        R_LocalSurfaceTrace(hxVec3(50, 50, 100), hxVec3(50, 50, -100), 0.0f, treed, material);
    }
    ASSERT_NE(treed->traceTree, nullptr);
    const hxVec3 s(52, 60, 100), e(52, 60, -100);
    const float before = R_LocalSurfaceTrace(s, e, 0.0f, treed, material).fraction;
    // The field rises by 40: its planes are derived again, and the tree with them.
    for (int v = 0; v < treed->numVerts; v++) treed->verts[v].position.z += 40.0f;
    R_ComputeSurfaceBounds(treed);
    R_DeriveSurfacePlanes(treed);
    EXPECT_EQ(treed->traceTree, nullptr);
    // The ray is 200 units long, so ground 40 units higher is met 40 / 200 = 0.2 sooner. Running
    // two traces past the threshold checks the answer both before and after the new tree is built;
    // the tolerance covers rounding in the moved heights.
    for (int n = 0; n <= TRACE_TREE_AFTER_TRACES + 1; n++) {
        EXPECT_NEAR(R_LocalSurfaceTrace(s, e, 0.0f, treed, material).fraction, before - 0.2f, 1e-4f) << n;
    }
    EXPECT_NE(treed->traceTree, nullptr);
    // Dropping the fin from the index list: the tree built with it must not report it.
    const hxVec3 fs(100, 150, 80), fe(10, 150, 80);
    EXPECT_LT(R_LocalSurfaceTrace(fs, fe, 0.0f, treed, material).fraction, 1.0f);
    treed->numIndexes -= 3;
    EXPECT_EQ(R_LocalSurfaceTrace(fs, fe, 0.0f, treed, material).fraction, 1.0f);
    treed->numIndexes += 3;
}

}  // namespace

namespace {

// A flat grid of 512 triangles on z = 0 and, last, one large triangle in the same plane under all
// of it: every ray down hits two triangles at the same fraction, wherever the tree puts them.
TEST_F(SurfaceTraceTreeTest, TiesAcrossTheTreeGoToTheFirstTriangle) {
    constexpr int GRID = 16;
    const int side = GRID + 1;
    hxTriangleSurface* flat = R_CreateSurfaceTriangles();
    R_AllocSurfaceVertices(flat, side * side + 3);
    R_AllocSurfaceIndices(flat, GRID * GRID * 6 + 3);
    flat->numVerts = side * side + 3;
    flat->numIndexes = GRID * GRID * 6 + 3;
    for (int v = 0; v < flat->numVerts; v++) flat->verts[v] = hxDrawVert{};
    for (int j = 0; j < side; j++) {
        for (int i = 0; i < side; i++) flat->verts[j * side + i].position = hxVec3(float(i) * 8, float(j) * 8, 0);
    }
    int k = 0;
    for (int j = 0; j < GRID; j++) {
        for (int i = 0; i < GRID; i++) {
            const int a = j * side + i, b = a + 1, c = a + side, d = c + 1;
            for (int v : {a, c, b, b, c, d}) flat->indexes[k++] = v;
        }
    }
    // Edges of 512 keep its plane exactly the grid's.
    const hxVec3 big[3] = {{-64, -64, 0}, {-64, 448, 0}, {448, -64, 0}};
    for (int n = 0; n < 3; n++) {
        flat->verts[side * side + n].position = big[n];
        flat->indexes[k++] = side * side + n;
    }
    R_ComputeSurfaceBounds(flat);
    std::mt19937 random(5);
    // Half way down a ray has drifted by at most 3 units, which puts it between 1 and 127 and so
    // inside the grid.
    std::uniform_real_distribution<float> across(4.0f, 124.0f), lean(-6.0f, 6.0f);
    for (int ray = 0; ray < 300; ray++) {
        const hxVec3 s(across(random), across(random), 10.0f);
        const hxVec3 e(s.x + lean(random), s.y + lean(random), -10.0f);
        const hxLocalTrace hit = R_LocalSurfaceTrace(s, e, 0.0f, flat, material);
        // From z = 10 to z = -10 the plane z = 0 lies exactly half way, so 0.5 is expected without
        // a tolerance.
        ASSERT_EQ(hit.fraction, 0.5f) << ray;
        // The large triangle has vertices of its own, numbered from 17 * 17 = 289, so a smaller
        // first index shows that a grid triangle won the tie.
        EXPECT_LT(hit.triIndexes[0], side * side) << ray;
    }
    EXPECT_NE(flat->traceTree, nullptr);
    R_FreeStaticTriSurfNow(flat);
}

}  // namespace
