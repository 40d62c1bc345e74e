// Decals: the projection volume and its refusals, the depth fades, links that refuse a winding
// they could not hold whole, the fan of a winding, the facing limit, and a decal projected onto
// the floor of a room's area model through the world.
#include "baselib/geometry/Winding.h"
#include "renderer/image/Material.h"
#include "renderer/model/ModelDecal.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/model/ModelTestSupport.h"
#include "tests/support/CountingSimd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

namespace {

// A square of side 2h at height z, texture coordinates 0-1 over it.
hxFixedWinding Square(float h, float z, bool zeroArea = false) {
    hxFixedWinding w;
    w.SetNumPoints(4);
    w[0] = hxVec5(-h, -h, z, 0, 0);
    w[1] = hxVec5(-h, h, z, zeroArea ? 0.0f : 0.0f, zeroArea ? 0.0f : 1.0f);
    w[2] = hxVec5(h, h, z, zeroArea ? 0.0f : 1.0f, zeroArea ? 0.0f : 1.0f);
    w[3] = hxVec5(h, -h, z, zeroArea ? 0.0f : 1.0f, 0);
    return w;
}

class ModelDecalTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        material = declManager->FindMaterial("decals/test", true);
        other = declManager->FindMaterial("decals/other", true);
    }
    void TearDown() override {
        while (chain != nullptr) {
            hxRenderModelDecal* next = chain->nextDecal;
            hxRenderModelDecal::FreeDecal(chain);
            chain = next;
        }
        ModelTest::TearDown();
    }
    // The projection of a square at z = 0 from 10 units in front of its plane, fade depth 2.
    hxDecalProjection Projection(bool parallel = true) {
        const hxFixedWinding w = Square(8, 0);
        hxPlane plane;
        w.GetPlane(plane);
        hxDecalProjection info;
        EXPECT_TRUE(hxRenderModelDecal::CreateProjectionInfo(info, w, plane.Normal() * 10.0f, parallel, 2.0f, material, 500));
        front = plane.Normal();
        return info;
    }
    const hxMaterial* material = nullptr;
    const hxMaterial* other = nullptr;
    hxRenderModelDecal* chain = nullptr;
    hxVec3 front{0, 0, 0};
};

TEST_F(ModelDecalTest, ProjectionsNeedFourPointsWithTextureArea) {
    hxDecalProjection info;
    hxFixedWinding three;
    three.SetNumPoints(3);
    for (int i = 0; i < 3; i++) three[i] = Square(8, 0)[i];
    EXPECT_FALSE(hxRenderModelDecal::CreateProjectionInfo(info, three, hxVec3(0, 0, 10), true, 2.0f, material, 0));
    EXPECT_NE(TestCommon().printed.find("hxRenderModelDecal::CreateProjectionInfo: winding must have 4 points\n"),
              std::string::npos);
    EXPECT_FALSE(hxRenderModelDecal::CreateProjectionInfo(info, Square(8, 0, true), hxVec3(0, 0, 10), true, 2.0f, material, 0));
    for (int i = 0; i < 2; i++) {
        for (int k = 0; k < 4; k++) EXPECT_TRUE(std::isfinite(info.texturePlanes[i][k]));
    }
}

TEST_F(ModelDecalTest, AParallelProjectionReachesItsOriginInFrontAndItsFadeDepthBehind) {
    const hxDecalProjection info = Projection();
    const int axis = std::fabs(front.z) > 0.5f ? 2 : 0;
    ASSERT_EQ(axis, 2);
    const float sign = front.z;
    EXPECT_NEAR(sign > 0 ? info.bounds[1].z : -info.bounds[0].z, 10.0f, 1e-4f);
    EXPECT_NEAR(sign > 0 ? -info.bounds[0].z : info.bounds[1].z, 2.0f, 1e-4f);
    EXPECT_NEAR(info.bounds[0].x, -8.0f, 1e-4f);
    EXPECT_NEAR(info.bounds[1].y, 8.0f, 1e-4f);
    // The texture planes give the winding's own coordinates back.
    EXPECT_NEAR(info.texturePlanes[0].Distance(hxVec3(8, 8, 0)), 1.0f, 1e-5f);
    EXPECT_NEAR(info.texturePlanes[1].Distance(hxVec3(-8, 8, 0)), 1.0f, 1e-5f);
    EXPECT_NEAR(info.texturePlanes[0].Distance(hxVec3(0, 0, 0)), 0.5f, 1e-5f);
    EXPECT_EQ(info.startTime, 500);
    EXPECT_FLOAT_EQ(info.facingLimit, DEFAULT_DECAL_FACING_LIMIT);
    // A material's own limit is the one its projections carry.
    decls.Define("decals/steep", "{ decalInfo 5, 0.75 { map textures/a } }");
    hxDecalProjection steep;
    ASSERT_TRUE(hxRenderModelDecal::CreateProjectionInfo(steep, Square(8, 0), hxVec3(0, 0, 10), true, 2.0f,
                                                         declManager->FindMaterial("decals/steep", true), 0));
    EXPECT_FLOAT_EQ(steep.facingLimit, 0.75f);
}

TEST_F(ModelDecalTest, DepthFadesOfAppendedPoints) {
    const hxDecalProjection info = Projection();
    chain = hxRenderModelDecal::NewDecal();
    // Heights along the plane's normal: on fade plane 0 (2 in front), on the winding's plane, an
    // f of 0.995, half way, behind the plane (f beyond 1), between the fade planes (both give
    // negative values), and past the origin (fade plane 1 gives f beyond 1).
    const struct {
        float height;
        float fade;
    } cases[] = {{2.0f, 1.0f}, {0.0f, 0.0f}, {0.01f, 0.0f}, {1.0f, 0.5f},
                 {-1.0f, 0.0f}, {5.0f, 1.0f}, {11.0f, 0.0f}};
    for (const auto& c : cases) {
        hxFixedWinding w;
        w.SetNumPoints(3);
        for (int k = 0; k < 3; k++) {
            const hxVec3 p = hxVec3(static_cast<float>(k), static_cast<float>(k * k), 0) + front * c.height;
            w[k] = hxVec5(p.x, p.y, p.z, 0, 0);
        }
        const int base = chain->geometry.numVerts;
        chain->AppendWinding(w, info);
        EXPECT_NEAR(chain->vertDepthFade[base], c.fade, 1e-4f) << c.height;
    }
}

TEST_F(ModelDecalTest, LinksTakeWholeWindingsAsFans) {
    const hxDecalProjection info = Projection();
    chain = hxRenderModelDecal::NewDecal();
    const hxFixedWinding quad = Square(1, 0);
    for (int i = 0; i < 9; i++) chain->AppendWinding(quad, info);
    EXPECT_EQ(chain->geometry.numVerts, 36);
    EXPECT_EQ(chain->geometry.numIndexes, 54);
    const int expected[6] = {8, 9, 10, 8, 10, 11};
    for (int i = 0; i < 6; i++) EXPECT_EQ(chain->indexes[12 + i], expected[i]);
    EXPECT_FLOAT_EQ(chain->indexStartTime[0], 500.0f);
    // 36 + 4 is not below 40: the tenth goes to a new link.
    EXPECT_EQ(chain->nextDecal, nullptr);
    chain->AppendWinding(quad, info);
    EXPECT_EQ(chain->geometry.numVerts, 36);
    ASSERT_NE(chain->nextDecal, nullptr);
    EXPECT_EQ(chain->nextDecal->geometry.numVerts, 4);
    EXPECT_EQ(chain->nextDecal->material, material);
    // Another material never shares a link.
    hxDecalProjection second = info;
    second.material = other;
    chain->AppendWinding(Square(1, 0), second);
    ASSERT_NE(chain->nextDecal->nextDecal, nullptr);
    EXPECT_EQ(chain->nextDecal->nextDecal->material, other);
    EXPECT_EQ(chain->nextDecal->geometry.numVerts, 4);
}

// A winding no empty link could hold (a fan of 22 points needs 60 indexes) is refused: taking it
// would add link after link without end. One of 21 points fills a fresh link.
TEST_F(ModelDecalTest, AWindingNoLinkCouldHoldIsRefused) {
    const hxDecalProjection info = Projection();
    chain = hxRenderModelDecal::NewDecal();
    const int live = hxRenderModelDecal::LiveDecals();
    const struct {
        int points;
        int verts, indexes;
    } cases[] = {{22, 0, 0}, {40, 0, 0}, {64, 0, 0}, {21, 21, 57}};
    for (const auto& c : cases) {
        hxFixedWinding w;
        w.SetNumPoints(c.points);
        for (int i = 0; i < c.points; i++) {
            const float a = 2.0f * hxMath::PI * float(i) / float(c.points);
            w[i] = hxVec5(std::cos(a), std::sin(a), 0, 0, 0);
        }
        chain->AppendWinding(w, info);
        EXPECT_EQ(chain->geometry.numVerts, c.verts) << c.points;
        EXPECT_EQ(chain->geometry.numIndexes, c.indexes) << c.points;
        EXPECT_EQ(chain->nextDecal, nullptr) << c.points;
        EXPECT_EQ(hxRenderModelDecal::LiveDecals(), live) << c.points;
    }
}

TEST_F(ModelDecalTest, TrianglesFacingAwayOrAsideAreSkipped) {
    decls.Define("decals/surface", "{ { blend diffusemap map _white } }");
    const hxMaterial* surfaceMaterial = declManager->FindMaterial("decals/surface", true);
    ASSERT_TRUE(surfaceMaterial->AllowOverlays());
    const hxDecalProjection info = Projection();
    // Each triangle lies inside the projection; the facing is its plane against clip plane 4.
    // The renderer's planes face (c - a) x (b - a).
    const hxVec3 u = std::fabs(front.x) < 0.5f ? hxVec3(1, 0, 0) : hxVec3(0, 1, 0);
    const hxVec3 v = front.Cross(u);
    const hxVec3 a = front * 0.5f;
    auto facing = [&](hxVec3 b, hxVec3 c) {
        if ((c - a).Cross(b - a) * front < 0.0f) std::swap(b, c);
        return std::pair<hxVec3, hxVec3>(b, c);
    };
    const auto toward = facing(a + u * 2.0f, a + v * 2.0f);
    const struct {
        const char* what;
        hxVec3 a, b, c;
        bool taken;
    } cases[] = {
        {"facing the projection", a, toward.first, toward.second, true},
        {"facing away", a, toward.second, toward.first, false},
        {"at right angles", a, a + u * 2.0f, a + front * 1.0f, false},
    };
    for (const auto& c : cases) {
        hxRenderModelStatic model;
        model.StartEmpty("decal_target");
        hxTriangleSurface* tri = R_CreateSurfaceTriangles();
        R_AllocSurfaceVertices(tri, 3);
        R_AllocSurfaceIndices(tri, 3);
        tri->numVerts = tri->numIndexes = 3;
        const hxVec3 corners[3] = {c.a, c.b, c.c};
        for (int k = 0; k < 3; k++) {
            tri->verts[k] = hxDrawVert{};
            tri->verts[k].position = corners[k];
            tri->indexes[k] = k;
        }
        R_ComputeSurfaceBounds(tri);
        R_DeriveSurfacePlanes(tri);
        hxModelSurface surf;
        surf.material = surfaceMaterial;
        surf.geometry = tri;
        model.AppendSurface(surf);
        hxRenderModelDecal* decal = hxRenderModelDecal::NewDecal();
        decal->AddDecal(&model, info);
        EXPECT_EQ(decal->geometry.numIndexes > 0, c.taken) << c.what;
        hxRenderModelDecal::FreeDecal(decal);
    }
}

TEST_F(ModelDecalTest, TheVectorProcessorCullsASurfacesVerticesAndBadIndexesArePassedOver) {
    decls.Define("decals/surface", "{ { blend diffusemap map _white } }");
    const hxMaterial* surfaceMaterial = declManager->FindMaterial("decals/surface", true);
    const hxDecalProjection info = Projection();
    const hxVec3 u = std::fabs(front.x) < 0.5f ? hxVec3(1, 0, 0) : hxVec3(0, 1, 0);
    const hxVec3 v = front.Cross(u);
    hxVec3 corners[3] = {front * 0.5f, front * 0.5f + u * 2.0f, front * 0.5f + v * 2.0f};
    if ((corners[2] - corners[0]).Cross(corners[1] - corners[0]) * front < 0.0f) std::swap(corners[1], corners[2]);
    for (int bad : {-1, 3, 1000}) {
        hxCountingSIMD simd;
        hxRenderModelStatic model;
        model.StartEmpty("decal_target");
        hxTriangleSurface* tri = R_CreateSurfaceTriangles();
        R_AllocSurfaceVertices(tri, 3);
        R_AllocSurfaceIndices(tri, 6);
        tri->numVerts = 3;
        tri->numIndexes = 6;
        for (int k = 0; k < 3; k++) {
            tri->verts[k] = hxDrawVert{};
            tri->verts[k].position = corners[k];
            tri->indexes[k] = k;
        }
        // A second triangle naming a vertex the surface does not have.
        tri->indexes[3] = 0;
        tri->indexes[4] = bad;
        tri->indexes[5] = 1;
        R_ComputeSurfaceBounds(tri);
        hxModelSurface surf;
        surf.material = surfaceMaterial;
        surf.geometry = tri;
        model.AppendSurface(surf);
        hxRenderModelDecal* decal = hxRenderModelDecal::NewDecal();
        decal->AddDecal(&model, info);
        EXPECT_EQ(simd.Calls("DecalPointCull"), 1);
        EXPECT_EQ(decal->geometry.numIndexes, 3) << bad;
        hxRenderModelDecal::FreeDecal(decal);
    }
}

}  // namespace
