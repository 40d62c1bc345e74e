// hxSurface: derived edges on the single-triangle, quad and tetrahedron fixtures,
// connectivity and convexity, plane tests, the ray test against a per-triangle oracle,
// and splits whose parts add up to the whole.
#include "baselib/geometry/Surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

namespace {

class TestSurface : public hxSurface {
public:
    TestSurface(const std::vector<hxVec3>& points, const std::vector<int>& idx) {
        for (const hxVec3& p : points) {
            hxDrawVert v{};
            v.position = p;
            v.texCoords.Set(p.x, p.y);
            vertices.Append(v);
        }
        for (int i : idx) {
            indexes.Append(i);
        }
        BuildEdges();
    }
};

std::vector<int> Ints(const hxList<int>& l) { return std::vector<int>(l.Ptr(), l.Ptr() + l.Num()); }

// Clockwise seen from outside, so every plane normal points out.
TestSurface Tetrahedron(bool outward = true) {
    std::vector<int> idx = {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2};
    if (!outward) {
        for (size_t i = 0; i < idx.size(); i += 3) {
            std::swap(idx[i + 1], idx[i + 2]);
        }
    }
    return TestSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, idx);
}

float Area(const hxSurface& s) {
    float total = 0;
    const hxList<int>& idx = s.GetIndexes();
    for (int i = 0; i + 3 <= idx.Num(); i += 3) {
        hxVec3 a = s[idx[i]].position, b = s[idx[i + 1]].position, c = s[idx[i + 2]].position;
        total += 0.5f * (b - a).Cross(c - a).Length();
    }
    return total;
}

// Independent ray test: Moller-Trumbore in double on each triangle.
bool OracleRay(const hxSurface& s, const hxVec3& start, const hxVec3& dir, double& best) {
    best = 1e30;
    const hxList<int>& idx = s.GetIndexes();
    for (int i = 0; i + 3 <= idx.Num(); i += 3) {
        hxVec3 a = s[idx[i]].position, b = s[idx[i + 1]].position, c = s[idx[i + 2]].position;
        double e1[3], e2[3], d[3] = {dir.x, dir.y, dir.z}, t0[3];
        for (int k = 0; k < 3; k++) {
            e1[k] = b[k] - a[k];
            e2[k] = c[k] - a[k];
            t0[k] = start[k] - a[k];
        }
        auto cross = [](const double* u, const double* v, double* o) {
            o[0] = u[1] * v[2] - u[2] * v[1];
            o[1] = u[2] * v[0] - u[0] * v[2];
            o[2] = u[0] * v[1] - u[1] * v[0];
        };
        auto dot = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
        double pv[3], qv[3];
        cross(d, e2, pv);
        double det = dot(e1, pv);
        if (std::fabs(det) < 1e-12) continue;
        double u = dot(t0, pv) / det;
        cross(t0, e1, qv);
        double v = dot(d, qv) / det;
        if (u < 0 || v < 0 || u + v > 1) continue;
        double t = dot(e2, qv) / det;
        if (std::fabs(t) < std::fabs(best)) best = t;
    }
    return best < 1e30;
}

}  // namespace

TEST(Surface, SingleTriangleEdges) {
    TestSurface s({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 1, 2});
    const hxList<hxSurfaceEdge>& e = s.GetEdges();
    ASSERT_EQ(e.Num(), 4);
    EXPECT_EQ(e[0].vertexNums[0], 0);
    EXPECT_EQ(e[0].triangleStarts[0], 0);
    EXPECT_EQ(e[0].triangleStarts[1], 0);
    int expected[4][4] = {{0, 0, 0, 0}, {0, 1, 0, -1}, {1, 2, 0, -1}, {0, 2, -1, 0}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(e[i].vertexNums[0], expected[i][0]);
        EXPECT_EQ(e[i].vertexNums[1], expected[i][1]);
        EXPECT_EQ(e[i].triangleStarts[0], expected[i][2]);
        EXPECT_EQ(e[i].triangleStarts[1], expected[i][3]);
    }
    EXPECT_EQ(Ints(s.GetEdgeNumbers()), (std::vector<int>{1, 2, -3}));
    EXPECT_TRUE(s.IsConnected());
    EXPECT_FALSE(s.IsClosed());
    EXPECT_FALSE(s.IsConvexPolyhedron(0.01f));
    EXPECT_EQ(s.EdgeBetween(2, 0), -3);
    EXPECT_EQ(s.EdgeBetween(0, 2), 3);
    EXPECT_EQ(s.EdgeBetween(1, 1), 0);
}

TEST(Surface, SharedAndOverwrittenEdges) {
    TestSurface quad({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {0, 1, 2, 0, 2, 3});
    int e02 = quad.EdgeBetween(0, 2);
    ASSERT_EQ(e02, 3);
    EXPECT_EQ(quad.GetEdges()[3].triangleStarts[0], 3);
    EXPECT_EQ(quad.GetEdges()[3].triangleStarts[1], 0);
    EXPECT_EQ(quad.GetEdgeNumbers()[3], 3);
    EXPECT_EQ(quad.GetEdgeNumbers().Num(), quad.GetIndexes().Num());

    // Three triangles run (0, 1) upward: the last wins.
    TestSurface fan({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}}, {0, 1, 2, 0, 1, 3, 0, 1, 4});
    EXPECT_EQ(fan.GetEdges()[fan.EdgeBetween(0, 1)].triangleStarts[0], 6);
    EXPECT_EQ(fan.GetEdges()[fan.EdgeBetween(0, 1)].triangleStarts[1], -1);

    // A degenerate edge counts as upward, so asked for it appears negative.
    TestSurface degenerate({{0, 0, 0}, {1, 0, 0}}, {0, 0, 1});
    EXPECT_LT(degenerate.EdgeBetween(0, 0), 0);
    EXPECT_EQ(degenerate.GetEdgeNumbers()[0], -degenerate.EdgeBetween(0, 0));

    // Two separate triangles are not connected; nothing at all is not connected either.
    TestSurface apart({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {5, 0, 0}, {5, 1, 0}, {6, 0, 0}}, {0, 1, 2, 3, 4, 5});
    EXPECT_FALSE(apart.IsConnected());
    TestSurface none({}, {});
    EXPECT_FALSE(none.IsConnected());
}

TEST(Surface, TetrahedronClosedConnectedConvex) {
    TestSurface out = Tetrahedron(true);
    EXPECT_TRUE(out.IsClosed());
    EXPECT_TRUE(out.IsConnected());
    EXPECT_TRUE(out.IsConvexPolyhedron(0.001f));
    EXPECT_EQ(out.GetEdges().Num(), 7);
    TestSurface in = Tetrahedron(false);
    EXPECT_TRUE(in.IsClosed());
    EXPECT_FALSE(in.IsConvexPolyhedron(0.001f));

    // Edge numbers never 0 and every edge of the closed surface is run both ways.
    for (int n : Ints(out.GetEdgeNumbers())) {
        EXPECT_NE(n, 0);
        EXPECT_LT(std::abs(n), out.GetEdges().Num());
    }
}

TEST(Surface, PlaneSideAndDistance) {
    struct Case {
        float z0, z1;
        float distance;
        int side;
    } cases[] = {{3, 5, 3, PLANESIDE_FRONT}, {-4, -2, -2, PLANESIDE_BACK}, {-1, 1, 0, PLANESIDE_CROSS},
                 {0.05f, -0.05f, 0, PLANESIDE_ON}};
    for (const Case& c : cases) {
        TestSurface s({{0, 0, c.z0}, {1, 0, c.z1}}, {});
        EXPECT_EQ(s.PlaneDistance(hxPlane(0, 0, 1, 0)), c.distance);
        EXPECT_EQ(s.PlaneSide(hxPlane(0, 0, 1, 0), 0.1f), c.side);
    }
    // -0 counts as behind: with a vertex in front the surface touches the plane.
    TestSurface touching({{-1, -1, -0.0f}, {-1, -1, 2}}, {});
    float touch = touching.PlaneDistance(hxPlane(0, 0, 1, -0.0f));
    EXPECT_EQ(touch, 0.0f);
    EXPECT_FALSE(std::signbit(touch));

    TestSurface none({}, {});
    float scale = 0;
    EXPECT_FALSE(none.RayIntersection(hxVec3(0, 0, 0), hxVec3(1, 0, 0), scale, false));
    EXPECT_EQ(scale, 1e30f);
    EXPECT_EQ(none.PlaneDistance(hxPlane(0, 0, 1, 0)), 1e30f);
    EXPECT_EQ(none.PlaneSide(hxPlane(0, 0, 1, 0), 0.1f), PLANESIDE_ON);
}

TEST(Surface, RayAgainstOracle) {
    TestSurface tet = Tetrahedron(true);
    float scale;
    // From outside along -z through the bottom face, which faces -z.
    EXPECT_TRUE(tet.RayIntersection(hxVec3(0.2f, 0.2f, -1), hxVec3(0, 0, 1), scale, false));
    EXPECT_FLOAT_EQ(scale, 1.0f);
    // Hits behind the start count when nearer.
    EXPECT_TRUE(tet.RayIntersection(hxVec3(0.2f, 0.2f, 0.1f), hxVec3(0, 0, 1), scale, false));
    EXPECT_NEAR(scale, -0.1f, 1e-6f);  // the bottom face behind is nearer than the slanted one ahead

    EXPECT_TRUE(tet.LineIntersection(hxVec3(0.2f, 0.2f, -1), hxVec3(0.2f, 0.2f, 0.5f)));
    EXPECT_FALSE(tet.LineIntersection(hxVec3(0.2f, 0.2f, -1), hxVec3(0.2f, 0.2f, -0.5f)));
    EXPECT_FALSE(tet.LineIntersection(hxVec3(3, 3, -1), hxVec3(3, 3, 1)));
    EXPECT_FALSE(tet.RayIntersection(hxVec3(3, 3, -1), hxVec3(0, 0, 1), scale, false));
    EXPECT_EQ(scale, 1e30f);

    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1, 2);
    int hits = 0;
    int grazing = 0;
    for (int n = 0; n < 500; n++) {
        hxVec3 start(u(rng), u(rng), u(rng));
        hxVec3 dir(u(rng), u(rng), u(rng));
        double best;
        bool expected = OracleRay(tet, start, dir, best);
        bool got = tet.RayIntersection(start, dir, scale, false);
        if (expected != got) {
            grazing++;  // rays through an edge may go either way
            continue;
        }
        if (got) {
            hits++;
            EXPECT_NEAR(scale, best, 1e-3 * (1 + std::fabs(best))) << n;
        }
    }
    EXPECT_GT(hits, 30);
    EXPECT_LT(grazing, 5);

    // Culling keeps only the triangles the ray runs through along their plane normal: here
    // the outward bottom face, not the slanted face it enters by.
    float culled;
    EXPECT_TRUE(tet.RayIntersection(hxVec3(0.2f, 0.2f, 5), hxVec3(0, 0, -1), culled, true));
    EXPECT_FLOAT_EQ(culled, 5.0f);
    EXPECT_TRUE(tet.RayIntersection(hxVec3(0.2f, 0.2f, 5), hxVec3(0, 0, -1), culled, false));
    EXPECT_NEAR(culled, 4.4f, 1e-5f);
    EXPECT_TRUE(tet.RayIntersection(hxVec3(0.2f, 0.2f, -5), hxVec3(0, 0, 1), culled, true));
    EXPECT_NEAR(culled, 5.6f, 1e-5f);
}

TEST(Surface, LargeGridEdgesConnectivityAndRays) {
    // A 40 x 40 vertex grid is larger than the working arrays the queries keep on the stack.
    const int n = 40;
    std::vector<hxVec3> pts;
    for (int y = 0; y < n; y++) {
        for (int x = 0; x < n; x++) pts.emplace_back(static_cast<float>(x), static_cast<float>(y), 0.1f * ((x * 7 + y * 3) % 5));
    }
    std::vector<int> idx;
    for (int y = 0; y + 1 < n; y++) {
        for (int x = 0; x + 1 < n; x++) {
            int v = y * n + x;
            idx.insert(idx.end(), {v, v + n, v + 1, v + 1, v + n, v + n + 1});
        }
    }
    TestSurface grid(pts, idx);
    // Rows, columns and one diagonal per cell, after the placeholder.
    EXPECT_EQ(grid.GetEdges().Num(), 1 + 2 * n * (n - 1) + (n - 1) * (n - 1));
    EXPECT_TRUE(grid.IsConnected());
    EXPECT_FALSE(grid.IsClosed());
    for (float x : {0.3f, 17.6f, 38.9f}) {
        const hxVec3 start(x, 0.6f * x + 0.2f, 5), dir(0.01f, -0.02f, -1);
        double best;
        float scale;
        ASSERT_TRUE(OracleRay(grid, start, dir, best));
        EXPECT_TRUE(grid.RayIntersection(start, dir, scale, false));
        EXPECT_NEAR(scale, best, 1e-4);
    }

    // Drop one column of cells: two islands.
    std::vector<int> cut;
    for (size_t i = 0; i < idx.size(); i += 6) {
        if ((i / 6) % (n - 1) != 20) cut.insert(cut.end(), idx.begin() + i, idx.begin() + i + 6);
    }
    EXPECT_FALSE(TestSurface(pts, cut).IsConnected());
}

TEST(Surface, RayGrazingAnEdgeFollowsTheLineProductsRounding) {
    // Rays aimed at points of the edge (1, 2): whether they hit is decided by the rounding of
    // that edge's line product with the ray, summed in its fixed order.
    TestSurface tri({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 1, 2});
    struct Case {
        hxVec3 start, dir;
        bool hit;
    } cases[] = {
        {{1.13912117f, 1.7307775f, 3}, {-0.590494037f, -0.27940464f, -3}, true},
        {{0.92098999f, 2.10284972f, 3}, {-0.371727705f, -0.652112007f, -3}, true},
        {{2.01564503f, 0.960417688f, 3}, {-0.484373331f, -0.491689324f, -3}, false},
        {{2.20639968f, 1.04958177f, 3}, {-0.804126143f, -0.451855302f, -3}, false},
    };
    for (const Case& c : cases) {
        float scale;
        EXPECT_EQ(tri.RayIntersection(c.start, c.dir, scale, false), c.hit) << c.start.x;
        EXPECT_EQ(scale, c.hit ? 1.0f : 1e30f) << c.start.x;
    }
}

TEST(Surface, SplitTriangleByCaseTable) {
    // Corner 0 in front, corners 1 and 2 behind.
    TestSurface tri({{0, 0, 1}, {1, 0, -1}, {0, 1, -1}}, {0, 1, 2});
    hxPlane plane(0, 0, 1, 0);
    hxSurface* front = nullptr;
    hxSurface* back = nullptr;
    int frontEdges[8];
    int backEdges[8];
    ASSERT_EQ(tri.Split(plane, 0.01f, &front, &back, frontEdges, backEdges), PLANESIDE_CROSS);
    ASSERT_EQ(front->GetNumVertices(), 3);
    ASSERT_EQ(back->GetNumVertices(), 4);
    // Cut vertices in edge order: (0, 1) then (0, 2).
    EXPECT_EQ((*front)[0].position, hxVec3(0.5f, 0, 0));
    EXPECT_EQ((*front)[1].position, hxVec3(0, 0.5f, 0));
    EXPECT_EQ((*front)[2].position, tri[0].position);
    EXPECT_EQ(Ints(front->GetIndexes()), (std::vector<int>{0, 1, 2}));
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ((*back)[i].position, (*front)[i].position);
        EXPECT_EQ((*back)[i].texCoords, (*front)[i].texCoords);
    }
    EXPECT_EQ((*back)[2].position, tri[1].position);
    EXPECT_EQ((*back)[3].position, tri[2].position);
    EXPECT_EQ(Ints(back->GetIndexes()), (std::vector<int>{1, 0, 2, 2, 3, 1}));
    EXPECT_EQ(frontEdges[0], 0);
    EXPECT_EQ(frontEdges[1], -1);
    EXPECT_EQ(backEdges[0], 0);
    EXPECT_EQ(backEdges[1], -1);
    EXPECT_NEAR(Area(*front) + Area(*back), Area(tri), 1e-6f);
    EXPECT_EQ(front->GetEdgeNumbers().Num(), 3);
    delete front;
    delete back;

    TestSurface clip = tri;
    EXPECT_TRUE(clip.ClipSelf(plane, 0.01f, false));
    ASSERT_EQ(clip.GetNumVertices(), 3);
    EXPECT_EQ(clip[2].position, tri[0].position);
    EXPECT_EQ(Ints(clip.GetIndexes()), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(clip.GetEdges().Num(), 4);
    // The index list keeps the room reserved from the edge counts: 4 per cut edge, 2 per uncut
    // edge without a back vertex (the placeholder's at most).
    EXPECT_GE(clip.GetIndexes().NumAllocated(), 8);
    EXPECT_LE(clip.GetIndexes().NumAllocated(), 10);
    EXPECT_EQ(clip.GetIndexes().GetGranularity(), 16);
}

TEST(Surface, SplitThroughCorner) {
    // Corner 2 on the plane, the opposite edge cut.
    TestSurface tri({{-1, 0, 0}, {1, 0, 0}, {0, 2, 0}}, {0, 1, 2});
    hxSurface* front;
    hxSurface* back;
    int fe[8], be[8];
    ASSERT_EQ(tri.Split(hxPlane(1, 0, 0, 0), 0.01f, &front, &back, fe, be), PLANESIDE_CROSS);
    EXPECT_EQ(front->GetIndexes().Num(), 3);
    EXPECT_EQ(back->GetIndexes().Num(), 3);
    EXPECT_EQ(fe[1], -1);
    EXPECT_EQ(be[1], -1);
    // The recorded edge lies in the plane.
    for (hxSurface* part : {front, back}) {
        int p = part == front ? fe[0] : be[0];
        const hxList<int>& idx = part->GetIndexes();
        int next = p % 3 == 2 ? p - 2 : p + 1;
        EXPECT_EQ((*part)[idx[p]].position.x, 0.0f);
        EXPECT_EQ((*part)[idx[next]].position.x, 0.0f);
    }
    EXPECT_NEAR(Area(*front), 1.0f, 1e-6f);
    EXPECT_NEAR(Area(*back), 1.0f, 1e-6f);
    delete front;
    delete back;
}

TEST(Surface, SplitPartsAddUpToTheWhole) {
    // A closed box of 12 triangles cut by slanted planes.
    std::vector<hxVec3> pts;
    for (int i = 0; i < 8; i++) pts.emplace_back(i & 1 ? 2.0f : 0.0f, i & 2 ? 3.0f : 0.0f, i & 4 ? 1.0f : 0.0f);
    std::vector<int> idx = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                            2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    TestSurface box(pts, idx);
    ASSERT_TRUE(box.IsClosed());
    // The box's triangles all run one way round its center, which the parts must keep.
    const hxVec3 center(1.0f, 1.5f, 0.5f);
    auto turn = [&](const hxVec3& a, const hxVec3& b, const hxVec3& c) {
        return (a - b).Cross(c - b) * ((a + b + c) * (1.0f / 3.0f) - center);
    };
    ASSERT_FALSE(box.IsConvexPolyhedron(1e-4f));
    for (int i = 0; i < static_cast<int>(idx.size()); i += 3) {
        ASSERT_LT(turn(pts[idx[i]], pts[idx[i + 1]], pts[idx[i + 2]]), 0.0f);
    }
    std::vector<hxPlane> planes = {hxPlane(0.6f, 0.8f, 0, -1.5f), hxPlane(0.3f, -0.5f, 0.81f, -0.2f),
                                   hxPlane(1, 0, 0, -1)};
    // Slanted planes through inner points reach every row of the case tables.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int n = 0; n < 40; n++) {
        hxVec3 normal(u(rng), u(rng), u(rng));
        normal.Normalize();
        hxVec3 through(1.0f + 0.6f * u(rng), 1.5f + 1.0f * u(rng), 0.5f + 0.3f * u(rng));
        planes.push_back(hxPlane(normal, -(normal * through)));
    }
    for (const hxPlane& plane : planes) {
        hxSurface* front;
        hxSurface* back;
        std::vector<int> fe(idx.size() * 3 + 1), be(idx.size() * 3 + 1);
        ASSERT_EQ(box.Split(plane, 0.001f, &front, &back, fe.data(), be.data()), PLANESIDE_CROSS);
        EXPECT_NEAR(Area(*front) + Area(*back), Area(box), 1e-4f);
        EXPECT_EQ(front->PlaneSide(plane, 0.001f), PLANESIDE_FRONT);
        EXPECT_EQ(back->PlaneSide(plane, 0.001f), PLANESIDE_BACK);
        EXPECT_TRUE(front->IsConnected());
        EXPECT_TRUE(back->IsConnected());

        // The cut vertices lead both vertex lists, equal bit for bit.
        int numCut = 0;
        for (int j = 1; j < box.GetEdges().Num(); j++) {
            const hxSurfaceEdge& e = box.GetEdges()[j];
            float da = plane.Distance(box[e.vertexNums[0]].position);
            float db = plane.Distance(box[e.vertexNums[1]].position);
            numCut += (da > 0.001f && db < -0.001f) || (da < -0.001f && db > 0.001f);
        }
        ASSERT_GT(numCut, 0);
        for (int i = 0; i < numCut; i++) {
            EXPECT_EQ(std::memcmp(&(*front)[i], &(*back)[i], offsetof(hxDrawVert, auxBytes)), 0);
            EXPECT_NEAR(plane.Distance((*front)[i].position), 0.0f, 1e-5f);
        }
        for (hxSurface* part : {front, back}) {
            // Written triangles keep the orientation of the box face they came from.
            const hxList<int>& pi = part->GetIndexes();
            for (int i = 0; i + 3 <= pi.Num(); i += 3) {
                hxVec3 a = (*part)[pi[i]].position, b = (*part)[pi[i + 1]].position, c = (*part)[pi[i + 2]].position;
                if ((a - b).Cross(c - b).Length() < 1e-6f) continue;
                EXPECT_LT(turn(a, b, c), 0.0f);
            }
            // Every recorded on-plane edge lies in the plane.
            const int* list = part == front ? fe.data() : be.data();
            int count = 0;
            for (; list[count] != -1; count++) {
                int p = list[count];
                int next = p % 3 == 2 ? p - 2 : p + 1;
                EXPECT_NEAR(plane.Distance((*part)[pi[p]].position), 0.0f, 1e-3f);
                EXPECT_NEAR(plane.Distance((*part)[pi[next]].position), 0.0f, 1e-3f);
            }
            EXPECT_GE(count, 3);  // the section of a closed box is a closed loop
        }

        TestSurface clip = box;
        EXPECT_TRUE(clip.ClipSelf(plane, 0.001f, false));
        EXPECT_NEAR(Area(clip), Area(*front), 1e-5f);
        EXPECT_EQ(clip.GetIndexes().Num(), front->GetIndexes().Num());
        delete front;
        delete back;
    }
}

TEST(Surface, SplitOneSidedAndInPlane) {
    TestSurface tri({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 1, 2});
    hxSurface* front;
    hxSurface* back;
    int untouched[2] = {7, 7};
    EXPECT_EQ(tri.Split(hxPlane(0, 0, 1, 1), 0.01f, &front, &back, untouched, untouched), PLANESIDE_FRONT);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(untouched[0], 7);
    delete front;
    EXPECT_EQ(tri.Split(hxPlane(0, 0, 1, -1), 0.01f, &front, &back), PLANESIDE_BACK);
    EXPECT_EQ(front, nullptr);
    delete back;

    // In the plane: the first triangle's facing decides, whatever keepOn says.
    // (p1 - p0) x (p0 - p2) of this triangle is (0, 0, 1).
    EXPECT_EQ(tri.Split(hxPlane(0, 0, 1, 0), 0.01f, &front, &back), PLANESIDE_FRONT);
    delete front;
    EXPECT_EQ(tri.Split(hxPlane(0, 0, -1, 0), 0.01f, &front, &back), PLANESIDE_BACK);
    delete back;
    TestSurface keep = tri;
    EXPECT_TRUE(keep.ClipSelf(hxPlane(0, 0, 1, 0), 0.01f, false));
    EXPECT_EQ(keep.GetIndexes().Num(), 3);
    EXPECT_FALSE(keep.ClipSelf(hxPlane(0, 0, -1, 0), 0.01f, true));
    EXPECT_EQ(keep.GetNumVertices(), 0);

    TestSurface none({}, {});
    EXPECT_EQ(none.Split(hxPlane(0, 0, 1, 0), 0.01f, &front, &back), PLANESIDE_BACK);
    delete back;
}

TEST(Surface, ClipKeepsInPlaneTrianglesOnlyWithKeepOn) {
    // A triangle lying in z = 0 facing the front, and a second one standing across the plane.
    TestSurface s({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {5, 0, -1}, {5, 1, 1}, {6, 0, 1}}, {0, 1, 2, 3, 4, 5});
    hxPlane plane(0, 0, 1, 0);
    TestSurface a = s;
    EXPECT_TRUE(a.ClipSelf(plane, 0.01f, false));
    EXPECT_EQ(a.GetIndexes().Num(), 6);  // the standing one's front is a quad
    TestSurface b = s;
    EXPECT_TRUE(b.ClipSelf(plane, 0.01f, true));
    EXPECT_EQ(b.GetIndexes().Num(), 9);

    // An in-plane triangle facing the back goes even with keepOn set.
    TestSurface flipped({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, -1}, {5, 1, 1}, {6, 0, 1}}, {0, 1, 2, 3, 4, 5});
    TestSurface c = flipped;
    EXPECT_TRUE(c.ClipSelf(plane, 0.01f, true));
    EXPECT_EQ(c.GetIndexes().Num(), 6);

    // Split sends an in-plane triangle to the part it faces and records all three of its edges;
    // the standing triangle adds the first position of its case on each part.
    struct Case {
        const TestSurface& surface;
        std::vector<int> front, back;
    } cases[] = {{s, {0, 1, 2, 3, -1}, {0, -1}}, {flipped, {0, -1}, {0, 1, 2, 3, -1}}};
    for (const Case& k : cases) {
        hxSurface* front;
        hxSurface* back;
        int fe[16], be[16];
        ASSERT_EQ(k.surface.Split(plane, 0.01f, &front, &back, fe, be), PLANESIDE_CROSS);
        EXPECT_EQ(std::vector<int>(fe, fe + k.front.size()), k.front);
        EXPECT_EQ(std::vector<int>(be, be + k.back.size()), k.back);
        delete front;
        delete back;
    }
}
