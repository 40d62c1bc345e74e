// The generic tangent, light-vector and shadow-volume operations, checked against closed
// forms on small fixtures and against a torus mesh.
#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Plane.h"
#include "baselib/math/Math.h"
#include "baselib/simd/MeshRecords.h"
#include "baselib/simd/SimdGeneric.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr float RSQRT_ONE = 0.99830717f;

hxDrawVert MakeVert(float x, float y, float z, float s = 0.0f, float t = 0.0f) {
    hxDrawVert v;
    std::memset(&v, 0, sizeof(v));
    v.position.Set(x, y, z);
    v.texCoords.Set(s, t);
    return v;
}

float Len(const hxVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Dot(const hxVec3& a, const hxVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A torus around z with major radius R and minor radius r; u runs around z, v around the tube.
struct Torus {
    static constexpr float R = 3.0f;
    static constexpr float r = 1.0f;
    int nu, nv;
    bool seams;  // duplicate the seam vertices so the texture mapping does not wrap
    std::vector<hxDrawVert> verts;
    std::vector<int> indexes;

    Torus(int nu, int nv, bool seams) : nu(nu), nv(nv), seams(seams) {
        int cu = seams ? nu + 1 : nu;
        int cv = seams ? nv + 1 : nv;
        for (int i = 0; i < cu; i++) {
            for (int j = 0; j < cv; j++) {
                float u = 2.0f * 3.14159265f * i / nu;
                float v = 2.0f * 3.14159265f * j / nv;
                float rr = R + r * std::cos(v);
                verts.push_back(MakeVert(rr * std::cos(u), rr * std::sin(u), r * std::sin(v),
                                         static_cast<float>(i) / nu, static_cast<float>(j) / nv));
            }
        }
        auto at = [&](int i, int j) { return seams ? i * (nv + 1) + j : (i % nu) * nv + (j % nv); };
        for (int i = 0; i < nu; i++) {
            for (int j = 0; j < nv; j++) {
                int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
                // Clockwise seen from outside, the winding whose plane normals point outward.
                indexes.insert(indexes.end(), {a, c, b, a, d, c});
            }
        }
    }
    // Outward normal and the direction of increasing u (the first texture coordinate).
    static hxVec3 Normal(const hxVec3& p) {
        float u = std::atan2(p.y, p.x);
        hxVec3 centre(R * std::cos(u), R * std::sin(u), 0.0f);
        hxVec3 n = p - centre;
        return n * (1.0f / Len(n));
    }
    static hxVec3 UDirection(const hxVec3& p) {
        float u = std::atan2(p.y, p.x);
        return hxVec3(-std::sin(u), std::cos(u), 0.0f);
    }
};

// Runs body on a thread with a 128 KiB stack and a 1 MiB guard region below it, so stack
// storage that grows with the input faults at once instead of overwriting other memory.
void RunOnSmallStack(const std::function<void()>& body) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 128 * 1024), 0);
    ASSERT_EQ(pthread_attr_setguardsize(&attr, 1024 * 1024), 0);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace

TEST(SimdShadowTest, TriPlaneOfUnitTriangleUsesOneStepRSqrt) {
    hxSIMD_Generic simd;
    hxDrawVert verts[3] = {MakeVert(0, 0, 0), MakeVert(1, 0, 0), MakeVert(0, 1, 0)};
    int indexes[3] = {0, 1, 2};
    hxPlane planes[2];
    planes[1] = hxPlane(7, 7, 7, 7);
    simd.DeriveTriPlanes(planes, verts, 3, indexes, 3);
    EXPECT_EQ(planes[0].a, 0.0f);
    EXPECT_EQ(planes[0].b, 0.0f);
    EXPECT_EQ(planes[0].c, -RSQRT_ONE);
    EXPECT_EQ(planes[0].d, 0.0f);
    EXPECT_EQ(planes[1].a, 7.0f);  // one plane per triangle, nothing more

    // Three equal positions give a zero plane and, in the tangent pass, zero vectors.
    hxDrawVert flat[3] = {MakeVert(2, 2, 2), MakeVert(2, 2, 2), MakeVert(2, 2, 2)};
    simd.DeriveTangents(planes, flat, 3, indexes, 3);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(planes[0][k], 0.0f);
    }
    EXPECT_EQ(Len(flat[1].normal), 0.0f);
    EXPECT_EQ(Len(flat[1].tangents[0]), 0.0f);
}

TEST(SimdShadowTest, TangentsFollowTextureMappingAndSumOverSharedVertices) {
    hxSIMD_Generic simd;
    // Two triangles sharing vertices 0 and 2; vertex 4 is used by none.
    hxDrawVert verts[5] = {MakeVert(0, 0, 0, 0, 0), MakeVert(1, 0, 0, 1, 0), MakeVert(0, 1, 0, 0, 1),
                           MakeVert(0, 0, 1, 0, 1), MakeVert(9, 9, 9)};
    verts[4].normal.Set(5, 6, 7);
    int indexes[6] = {0, 1, 2, 0, 2, 3};
    hxPlane planes[2];
    simd.DeriveTangents(planes, verts, 5, indexes, 6);

    // Triangle 0: s along x, t along y.
    EXPECT_EQ(verts[1].tangents[0].x, RSQRT_ONE);
    EXPECT_EQ(verts[1].tangents[1].y, RSQRT_ONE);
    EXPECT_EQ(verts[1].normal.z, -RSQRT_ONE);
    EXPECT_EQ(planes[0].c, -RSQRT_ONE);
    // Vertex 0 holds the sum of both triangles' normals.
    hxVec3 n1 = planes[1].Normal();
    EXPECT_EQ(verts[0].normal.x, 0.0f + n1.x);
    EXPECT_EQ(verts[0].normal.z, -RSQRT_ONE + n1.z);
    // The unused vertex keeps what it had.
    EXPECT_EQ(verts[4].normal.y, 6.0f);

    // A vertex's first triangle replaces its old vectors, a degenerate one with zeros.
    hxDrawVert stale[6] = {MakeVert(0, 0, 0, 0, 0), MakeVert(1, 0, 0, 1, 0), MakeVert(0, 1, 0, 0, 1),
                           MakeVert(2, 2, 2), MakeVert(2, 2, 2), MakeVert(2, 2, 2)};
    for (hxDrawVert& v : stale) {
        v.normal.Set(5, 6, 7);
        v.tangents[0].Set(5, 6, 7);
        v.tangents[1].Set(5, 6, 7);
    }
    int staleIndexes[6] = {0, 1, 2, 3, 4, 5};
    simd.DeriveTangents(planes, stale, 6, staleIndexes, 6);
    EXPECT_EQ(stale[0].normal, hxVec3(0, 0, -RSQRT_ONE));
    EXPECT_EQ(stale[0].tangents[0], hxVec3(RSQRT_ONE, 0, 0));
    EXPECT_EQ(stale[0].tangents[1], hxVec3(0, RSQRT_ONE, 0));
    for (int i = 3; i < 6; i++) {
        EXPECT_EQ(Len(stale[i].normal), 0.0f) << i;
        EXPECT_EQ(Len(stale[i].tangents[0]), 0.0f) << i;
        EXPECT_EQ(Len(stale[i].tangents[1]), 0.0f) << i;
    }

    // A mirrored mapping (s reversed) negates both tangents.
    hxDrawVert mirrored[3] = {MakeVert(0, 0, 0, 1, 0), MakeVert(1, 0, 0, 0, 0), MakeVert(0, 1, 0, 1, 1)};
    simd.DeriveTangents(planes, mirrored, 3, indexes, 3);
    // s decreases along x: without the flip the first tangent would point along +x.
    EXPECT_EQ(mirrored[1].tangents[0].x, -RSQRT_ONE);
    EXPECT_EQ(mirrored[1].tangents[1].y, RSQRT_ONE);

    // Equal texture coordinates give zero tangents.
    hxDrawVert same[3] = {MakeVert(0, 0, 0, 0.5f, 0.5f), MakeVert(1, 0, 0, 0.5f, 0.5f), MakeVert(0, 1, 0, 0.5f, 0.5f)};
    simd.DeriveTangents(planes, same, 3, indexes, 3);
    EXPECT_EQ(Len(same[0].tangents[0]), 0.0f);
    EXPECT_EQ(Len(same[0].tangents[1]), 0.0f);
}

TEST(SimdShadowTest, TorusTangentsAreUnitAndOrthogonalToNormals) {
    hxSIMD_Generic simd;
    Torus torus(48, 24, true);
    std::vector<hxPlane> planes(torus.indexes.size() / 3);
    simd.DeriveTangents(planes.data(), torus.verts.data(), static_cast<int>(torus.verts.size()),
                        torus.indexes.data(), static_cast<int>(torus.indexes.size()));
    simd.NormalizeTangents(torus.verts.data(), static_cast<int>(torus.verts.size()));
    for (const hxDrawVert& v : torus.verts) {
        // One Newton step of the reciprocal root leaves lengths within a fraction of a percent.
        EXPECT_NEAR(Len(v.normal), 1.0f, 0.005f);
        EXPECT_GT(Dot(v.normal, Torus::Normal(v.position)), 0.98f);
        for (int k = 0; k < 2; k++) {
            EXPECT_NEAR(Len(v.tangents[k]), 1.0f, 0.005f);
            EXPECT_NEAR(Dot(v.tangents[k], v.normal), 0.0f, 1e-3f);
        }
        EXPECT_GT(Dot(v.tangents[0], Torus::UDirection(v.position)), 0.99f);
    }
    // Every plane passes through its triangle's corners and points outward.
    for (size_t t = 0; t < planes.size(); t++) {
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(planes[t].Distance(torus.verts[torus.indexes[t * 3 + k]].position), 0.0f, 1e-4f);
        }
    }
}

TEST(SimdShadowTest, NormalizeTangentsAndUnsmoothedTangents) {
    hxSIMD_Generic simd;
    hxDrawVert v[2] = {MakeVert(0, 0, 0), MakeVert(0, 0, 0)};
    v[0].normal.Set(0, 0, 1);
    v[0].tangents[0].Set(1, 0, 1);  // the normal part is removed
    v[0].tangents[1].Set(0, 2, 0);
    v[1].normal.Set(0, 0, 0);
    v[1].tangents[0].Set(0, 0, 0);
    v[1].tangents[1].Set(0, 0, 0);
    simd.NormalizeTangents(v, 2);
    EXPECT_EQ(v[0].normal.z, RSQRT_ONE);
    EXPECT_NEAR(v[0].tangents[0].z, (1.0f - RSQRT_ONE * RSQRT_ONE) * RSQRT_ONE, 1e-6f);
    EXPECT_NEAR(v[0].tangents[0].x, 1.0f, 0.003f);
    EXPECT_NEAR(v[0].tangents[1].y, 1.0f, 0.003f);
    EXPECT_EQ(Len(v[1].normal), 0.0f);
    EXPECT_EQ(Len(v[1].tangents[0]), 0.0f);

        hxDrawVert tri[3] = {MakeVert(0, 0, 0, 0, 0), MakeVert(0, 1, 0, 0, 1), MakeVert(1, 0, 0, 0, 0)};
    hxDominantTri dt[3] = {{1, 2, {2.0f, 3.0f, 0.5f}}, {2, 0, {1, 1, 1}}, {0, 1, {1, 1, 1}}};
    simd.DeriveUnsmoothedTangents(tri, dt, 1);
    // d0 = (0,1,0), t 1; d1 = (1,0,0), t 0.
    EXPECT_EQ(tri[0].normal.x, 0.0f);
    EXPECT_EQ(tri[0].normal.z, 0.5f);
    EXPECT_EQ(tri[0].tangents[0].x, -2.0f);
    EXPECT_EQ(tri[0].tangents[0].y, 0.0f);
    // (u x n) * 3 with u = (-2, 0, 0), n = (0, 0, 0.5): (0, 1, 0) * 3.
    EXPECT_EQ(tri[0].tangents[1].y, 3.0f);
    EXPECT_EQ(tri[1].normal.x, 0.0f);  // only vertex 0 was asked for
}

TEST(SimdShadowTest, LightVectorsOnlyForIndexedVertices) {
    hxSIMD_Generic simd;
    hxDrawVert v[3] = {MakeVert(0, 0, 0), MakeVert(1, 0, 0), MakeVert(1, 2, 3)};
    v[2].tangents[0].Set(1, 0, 0);
    v[2].tangents[1].Set(0, 1, 0);
    v[2].normal.Set(0, 0, 1);
    int indexes[3] = {2, 2, 2};
    hxVec3 lv[3] = {hxVec3(9, 9, 9), hxVec3(9, 9, 9), hxVec3(9, 9, 9)};
    hxVec3 light(4, 4, 4);
    simd.CreateTextureSpaceLightVectors(lv, light, v, 3, indexes, 3);
    EXPECT_EQ(lv[0].x, 9.0f);
    EXPECT_EQ(lv[1].x, 9.0f);
    EXPECT_EQ(lv[2].x, 3.0f);
    EXPECT_EQ(lv[2].y, 2.0f);
    EXPECT_EQ(lv[2].z, 1.0f);

    hxVec4 tc[3];
    tc[0].Set(9, 9, 9, 9);
    hxVec3 view(1, 2, 13);  // straight above along the normal
    simd.CreateSpecularTextureCoords(tc, hxVec3(1, 2, 7), view, v, 3, indexes, 3);
    EXPECT_EQ(tc[0].x, 9.0f);
    EXPECT_EQ(tc[2].x, 0.0f);
    EXPECT_EQ(tc[2].y, 0.0f);
    EXPECT_NEAR(tc[2].z, 2.0f, 0.01f);  // two unit vectors along the normal
    EXPECT_EQ(tc[2].w, 1.0f);
}

TEST(SimdShadowTest, ShadowCaches) {
    hxSIMD_Generic simd;
    hxDrawVert v[3] = {MakeVert(1, 2, 3), MakeVert(4, 5, 6), MakeVert(7, 8, 9)};
    hxVec4 cache[6];
    hxVec3 light(1, 1, 1);
    int remap[3] = {0, 5, 0};
    EXPECT_EQ(simd.CreateShadowCache(cache, remap, light, v, 3), 4);
    EXPECT_EQ(remap[0], 0);
    EXPECT_EQ(remap[1], 5);
    EXPECT_EQ(remap[2], 2);
    EXPECT_EQ(cache[2], hxVec4(7, 8, 9, 1));
    EXPECT_EQ(cache[3], hxVec4(6, 7, 8, 0));

    int none[3] = {1, -1, 1};
    EXPECT_EQ(simd.CreateShadowCache(cache, none, light, v, 3), 0);
    int all[3] = {0, 0, 0};
    EXPECT_EQ(simd.CreateShadowCache(cache, all, light, v, 3), 6);
    EXPECT_EQ(all[1], 2);
    EXPECT_EQ(all[2], 4);

    EXPECT_EQ(simd.CreateVertexProgramShadowCache(cache, v, 3), 6);
    EXPECT_EQ(cache[5], hxVec4(7, 8, 9, 0));
    EXPECT_EQ(simd.CreateVertexProgramShadowCache(cache, v, 0), 0);
}

TEST(SimdShadowTest, FacingCountsAndIndexExamples) {
    hxSIMD_Generic simd;
    uint8_t facing[3] = {0, 1, 0};
    EXPECT_EQ(simd.CountFacing(facing, 3), 1);
    EXPECT_EQ(simd.CountFacing(facing, 0), 0);

    int indexes[9] = {0, 1, 2, 3, 4, 5, 0, 0, 0};
    uint8_t cull[6] = {0x01, 0x03, 0x05, 0x01, 0x02, 0x04};
    EXPECT_EQ(simd.CountFacingCull(facing, 2, indexes, cull), 2);
    EXPECT_EQ(facing[0], 1);  // shared bit 0x01
    uint8_t facing2[2] = {0, 0};
    int second[3] = {3, 4, 5};
    EXPECT_EQ(simd.CountFacingCull(facing2, 1, second, cull), 0);
    EXPECT_EQ(facing2[0], 0);

    // Both orders of facing on the edge 3-7; the agreeing edge in between adds nothing.
    uint8_t f[2] = {1, 0};
    hxSilhouetteEdge edges[3] = {{0, 1, 3, 7}, {0, 0, 1, 2}, {1, 0, 3, 7}};
    int out[12];
    ASSERT_EQ(simd.CreateSilhouetteQuads(out, f, edges, 3), 12);
    const int expected[12] = {6, 15, 14, 6, 7, 15, 6, 14, 15, 7, 6, 15};
    for (int k = 0; k < 12; k++) {
        EXPECT_EQ(out[k], expected[k]) << k;
    }

    int tri[6] = {1, 2, 3, 4, 5, 6};
    uint8_t capFacing[2] = {0, 1};
    ASSERT_EQ(simd.CreateCapTriangles(out, capFacing, tri, 6), 6);
    const int caps[6] = {6, 4, 2, 3, 5, 7};
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(out[k], caps[k]) << k;
    }
}

// The per-vertex scratch flags of a large mesh do not come from the stack: a quarter of a
// million vertices would overrun a 128 KiB thread stack. The last three vertices form the one
// triangle, so flags left set or unset anywhere in the array show in the outputs.
TEST(SimdShadowTest, LargeVertexCountsFitASmallStack) {
    hxSIMD_Generic simd;
    const int numVerts = 1 << 18;
    const int a = numVerts - 3;
    std::vector<hxDrawVert> verts(numVerts, MakeVert(0, 0, 0));
    verts[a + 1] = MakeVert(1, 0, 0, 1, 0);
    verts[a + 2] = MakeVert(0, 1, 0, 0, 1);
    verts[0].normal.Set(5, 6, 7);
    const int indexes[3] = {a, a + 1, a + 2};
    std::vector<hxVec3> lightVectors(numVerts, hxVec3(9, 9, 9));
    std::vector<hxVec4> texCoords(numVerts, hxVec4(9, 9, 9, 9));
    const hxVec3 light(0, 0, 4);
    hxPlane plane;
    RunOnSmallStack([&] {
        simd.DeriveTangents(&plane, verts.data(), numVerts, indexes, 3);
        simd.CreateTextureSpaceLightVectors(lightVectors.data(), light, verts.data(), numVerts, indexes, 3);
        simd.CreateSpecularTextureCoords(texCoords.data(), light, light, verts.data(), numVerts, indexes, 3);
    });
    EXPECT_EQ(verts[a].normal, hxVec3(0, 0, -RSQRT_ONE));
    EXPECT_EQ(verts[a + 1].tangents[0], hxVec3(RSQRT_ONE, 0, 0));
    EXPECT_EQ(verts[0].normal, hxVec3(5, 6, 7));
    EXPECT_EQ(lightVectors[a], hxVec3(0, 0, -4.0f * RSQRT_ONE));
    EXPECT_EQ(texCoords[a + 2].w, 1.0f);
    int written = 0;
    for (int i = 0; i < a; i++) {
        written += lightVectors[i] != hxVec3(9, 9, 9) || texCoords[i] != hxVec4(9, 9, 9, 9);
    }
    EXPECT_EQ(written, 0);
}

// On a closed mesh the side quads and caps form a closed volume: every directed edge of the
// shadow triangles is matched by the reverse edge of exactly one other.
TEST(SimdShadowTest, ShadowVolumeOfClosedTorusIsClosed) {
    hxSIMD_Generic simd;
    Torus torus(16, 8, false);
    int numTris = static_cast<int>(torus.indexes.size() / 3);
    std::vector<hxPlane> planes(numTris);
    simd.DeriveTriPlanes(planes.data(), torus.verts.data(), static_cast<int>(torus.verts.size()),
                         torus.indexes.data(), static_cast<int>(torus.indexes.size()));

    // Silhouette edges, vertex1 to vertex2 in triangle1's winding.
    std::map<std::pair<int, int>, int> firstOwner;
    std::vector<hxSilhouetteEdge> edges;
    for (int t = 0; t < numTris; t++) {
        for (int k = 0; k < 3; k++) {
            int a = torus.indexes[t * 3 + k], b = torus.indexes[t * 3 + (k + 1) % 3];
            auto reverse = firstOwner.find({b, a});
            if (reverse != firstOwner.end()) {
                edges.push_back({reverse->second, t, b, a});
                firstOwner.erase(reverse);
            } else {
                firstOwner[{a, b}] = t;
            }
        }
    }
    ASSERT_TRUE(firstOwner.empty());

    for (const hxVec3& light : {hxVec3(10, 1, 2), hxVec3(0, 0, 0.5f), hxVec3(3, 0, 4)}) {
        std::vector<uint8_t> facing(numTris);
        for (int t = 0; t < numTris; t++) {
            facing[t] = planes[t].Distance(light) > 0.0f ? 1 : 0;
        }
        std::vector<int> shadow(edges.size() * 6 + torus.indexes.size() * 2);
        int n = simd.CreateSilhouetteQuads(shadow.data(), facing.data(), edges.data(), static_cast<int>(edges.size()));
        ASSERT_GT(n, 0);
        n += simd.CreateCapTriangles(shadow.data() + n, facing.data(), torus.indexes.data(),
                                     static_cast<int>(torus.indexes.size()));
        ASSERT_EQ(n % 3, 0);
        std::map<std::pair<int, int>, int> directed;
        for (int i = 0; i < n; i += 3) {
            for (int k = 0; k < 3; k++) {
                int a = shadow[i + k], b = shadow[i + (k + 1) % 3];
                ASSERT_LT(a, static_cast<int>(torus.verts.size()) * 2);
                directed[{a, b}]++;
            }
        }
        for (const auto& [edge, count] : directed) {
            EXPECT_EQ(count, 1);
            auto reverse = directed.find({edge.second, edge.first});
            ASSERT_NE(reverse, directed.end()) << edge.first << "->" << edge.second;
            EXPECT_EQ(reverse->second, 1);
        }
    }
}
