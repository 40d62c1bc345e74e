// The shadow-volume builder: a point light's frustums, a closed box's volume inside one of them
// (closed, ordered silhouette quads, rear caps, front caps), surfaces that cast nothing, and the
// projection onto a plane from a point.
#include "renderer/world/ShadowVolume.h"

#include "baselib/geometry/DrawVert.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/world/ShadowTestSupport.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestServices.h"
#include "tests/support/ToolsRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

// A closed box of half size 1 around the centre: 24 vertices over 8 positions, cleaned up so that
// it has silhouette indexes, edges and planes.
hxTriangleSurface* MakeBox(const hxVec3& centre) {
    const float c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                           {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    hxTriangleSurface* tri = R_CreateSurfaceTriangles();
    R_AllocSurfaceVertices(tri, 24);
    R_AllocSurfaceIndices(tri, 36);
    for (const auto& f : faces) {
        const int n = tri->numVerts;
        for (int k = 0; k < 4; k++) {
            hxDrawVert& d = tri->verts[tri->numVerts++];
            std::memset(static_cast<void*>(&d), 0, sizeof(d));
            d.position.Set(centre.x + c[f[k]][0], centre.y + c[f[k]][1], centre.z + c[f[k]][2]);
        }
        for (int k : {0, 1, 2, 0, 2, 3}) tri->indexes[tri->numIndexes++] = n + k;
    }
    R_CleanupTriangles(tri, true, true, false);
    return tri;
}

class ShadowVolumeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
    void SetUp() override {
        R_InitSurfacePools();
        TestCommon().Clear();
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(entity.modelMatrix, identity, sizeof(identity));
        entity.world = &world;
        light.parms.pointLight = true;
        light.parms.origin = hxVec3(0, 0, 20);
        light.parms.lightRadius = hxVec3(100, 100, 100);
        light.globalLightOrigin = light.parms.origin;
        light.numShadowFrustums = R_BuildShadowFrustums(&light, light.shadowFrustums);
    }
    hxRenderWorldLocal world;   // the pool the interactions come from
    hxRenderEntityLocal entity;
    hxRenderLightLocal light;
};

}  // namespace

TEST_F(ShadowVolumeTest, APointLightHasAFrustumPerFaceItLiesInFrontOf) {
    hxShadowFrustum frustums[6];
    ASSERT_EQ(R_BuildShadowFrustums(&light, frustums), 6);
    for (const hxShadowFrustum& f : frustums) {
        EXPECT_EQ(f.numPlanes, 6);
        EXPECT_FALSE(f.makeClippedPlanes);
        EXPECT_EQ(f.planes[4].Distance(hxVec3(0, 0, 0)), f.planes[5].Distance(hxVec3(0, 0, 0)));
        // The light's origin lies on every side plane and in front of the face.
        for (int j = 0; j < 4; j++) EXPECT_NEAR(f.planes[j].Distance(light.globalLightOrigin), 0.0f, 1e-3f);
        EXPECT_GT(f.planes[5].Distance(light.globalLightOrigin), 0.0f);
    }
    // A centre outside the light's box clips the side planes of some frustums.
    light.parms.lightCenter = hxVec3(0, 0, 150);
    light.globalLightOrigin = light.parms.origin + light.parms.lightCenter;
    const int32_t count = R_BuildShadowFrustums(&light, frustums);
    EXPECT_LT(count, 6);
    bool anyClipped = false;
    for (int32_t f = 0; f < count; f++) anyClipped |= frustums[f].makeClippedPlanes;
    EXPECT_TRUE(anyClipped);
}

TEST_F(ShadowVolumeTest, ABoxInsideOneFrustumCastsAClosedOrderedVolume) {
    // Below the light and well inside the bottom face's pyramid.
    hxTriangleSurface* box = MakeBox(hxVec3(0, 0, -20));
    hxSurfaceCullInfo info;
    hxTriangleSurface* volume = R_CreateShadowVolume(&entity, box, &light, 1, info);
    ASSERT_NE(volume, nullptr);
    EXPECT_TRUE(ShadowVolumeClosed(volume->indexes, volume->numIndexes));
    EXPECT_LE(volume->numIndexesNoCaps, volume->numIndexesNoFrontCaps);
    EXPECT_LE(volume->numIndexesNoFrontCaps, volume->numIndexes);
    // The top faces the light one way and the rest the other: one cap of each kind per casting
    // triangle, and a quad per edge around the top.
    ASSERT_NE(info.facing, nullptr);
    int casting = 0;
    for (int t = 0; t < box->numIndexes / 3; t++) casting += info.facing[t] == 0 ? 1 : 0;
    EXPECT_TRUE(casting == 2 || casting == 10) << casting;
    EXPECT_EQ(volume->numIndexes - volume->numIndexesNoFrontCaps, 3 * casting);
    EXPECT_EQ(volume->numIndexesNoFrontCaps - volume->numIndexesNoCaps, 3 * casting);
    EXPECT_EQ(volume->numIndexesNoCaps, 4 * 6);
    EXPECT_EQ(__builtin_popcount(static_cast<unsigned>(volume->capPlaneBits)), 1);
    // Odd vertices are the even ones projected away from the light onto the far plane.
    for (int v = 0; v + 1 < volume->numVerts; v += 2) {
        const hxVec4& near = volume->shadowVerts[v];
        const hxVec4& far = volume->shadowVerts[v + 1];
        EXPECT_EQ(near.w, 1.0f);
        EXPECT_NEAR(far.z, -80.0f, 1e-2f);
        // On the line from the light through the vertex.
        const hxVec3 a(near.x, near.y, near.z - 20.0f), b(far.x, far.y, far.z - 20.0f);
        EXPECT_NEAR(a.Cross(b).Length(), 0.0f, 1e-2f * b.Length());
    }
    R_FreeStaticTriSurfNow(volume);
    R_ReleaseInteractionCullInfo(info);
    R_FreeStaticTriSurfNow(box);
}

// An offline shadow hands its front caps to the tools' optimiser, which without a tool module
// answers false and changes nothing: the surface has the caps' vertices and no indexes, no rear
// caps, silhouettes or projection, and no frustum's bit.
TEST_F(ShadowVolumeTest, AnOfflineShadowKeepsOnlyWhatTheOptimiserLeaves) {
    hxTriangleSurface* box = MakeBox(hxVec3(0, 0, -20));
    hxSurfaceCullInfo info;
    hxTriangleSurface* full = R_CreateShadowVolume(&entity, box, &light, 1, info);
    ASSERT_NE(full, nullptr);
    R_ReleaseInteractionCullInfo(info);
    hxSurfaceCullInfo offlineInfo;
    hxTriangleSurface* offline = R_CreateShadowVolume(&entity, box, &light, 2, offlineInfo);
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(offline->numIndexes, 0);
    EXPECT_EQ(offline->numIndexesNoCaps, 0);
    EXPECT_EQ(offline->numIndexesNoFrontCaps, 0);
    EXPECT_EQ(offline->capPlaneBits, 0);
    // The box lies inside one frustum: the caps' vertices are the full volume's, before projection.
    ASSERT_EQ(offline->numVerts, full->numVerts);
    for (int v = 0; v < full->numVerts; v += 2) EXPECT_TRUE(offline->shadowVerts[v] == full->shadowVerts[v]) << v;
    // The model manager's tools entry passes its optimise mode through.
    hxTriangleSurface* managed = renderModelManager->CreateShadowVolume(box, &light, 2);
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(managed->numIndexes, 0);
    EXPECT_EQ(managed->numVerts, full->numVerts);
    R_FreeStaticTriSurfNow(managed);
    R_ReleaseInteractionCullInfo(offlineInfo);
    R_FreeStaticTriSurfNow(offline);
    R_FreeStaticTriSurfNow(full);
    R_FreeStaticTriSurfNow(box);
}

// The optimiser gets one frustum's front caps with the counts, the projection plane and the
// light origin; the tools hear of each surface built, with its mode.
TEST_F(ShadowVolumeTest, TheToolsOptimiseOfflineCapsAndHearOfEachVolume) {
    hxTriangleSurface* box = MakeBox(hxVec3(0, 0, -20));
    hxToolsRecorder tools;
    hxSurfaceCullInfo info;
    hxTriangleSurface* full = R_CreateShadowVolume(&entity, box, &light, 1, info);
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(tools.shadowCaps.empty());
    ASSERT_EQ(tools.shadowsCreated.size(), 1u);
    EXPECT_EQ(tools.shadowsCreated[0], std::make_pair(1, static_cast<const hxTriangleSurface*>(full)));
    const int frontCaps = full->numIndexes - full->numIndexesNoFrontCaps;
    R_ReleaseInteractionCullInfo(info);

    hxSurfaceCullInfo offlineInfo;
    hxTriangleSurface* offline = R_CreateShadowVolume(&entity, box, &light, 2, offlineInfo);
    ASSERT_NE(offline, nullptr);
    ASSERT_EQ(tools.shadowCaps.size(), 1u);   // the box lies inside one frustum
    const hxToolsRecorder::ShadowCaps& caps = tools.shadowCaps[0];
    EXPECT_EQ(caps.firstVert, 0);
    EXPECT_EQ(caps.frontCapStart, 0);
    EXPECT_EQ(caps.numVerts, full->numVerts);
    EXPECT_EQ(caps.numIndexes, frontCaps);
    EXPECT_EQ(caps.maxVerts, MAX_SHADOW_VERTS);
    EXPECT_EQ(caps.maxIndexes, MAX_SHADOW_INDEXES);
    EXPECT_EQ(caps.frontCaps, std::vector<int32_t>(full->indexes + full->numIndexesNoFrontCaps, full->indexes + full->numIndexes));
    EXPECT_TRUE(caps.lightOrigin == hxVec3(0, 0, 20));
    EXPECT_EQ(caps.surface, box);
    // The projection plane is the face plane of the frustum below the light.
    bool known = false;
    for (int32_t f = 0; f < light.numShadowFrustums; f++) {
        const hxPlane& p = light.shadowFrustums[f].planes[5];
        known |= p.a == caps.projectionPlane.a && p.b == caps.projectionPlane.b && p.c == caps.projectionPlane.c &&
                 p.d == caps.projectionPlane.d;
    }
    EXPECT_TRUE(known);
    EXPECT_NEAR(caps.projectionPlane.Distance(hxVec3(5, -5, -80)), 0.0f, 1e-3f);
    ASSERT_EQ(tools.shadowsCreated.size(), 2u);
    EXPECT_EQ(tools.shadowsCreated[1], std::make_pair(2, static_cast<const hxTriangleSurface*>(offline)));
    R_ReleaseInteractionCullInfo(offlineInfo);
    R_FreeStaticTriSurfNow(offline);

    // What the optimiser answers and leaves in the counts decides the surface.
    const struct {
        const char* what;
        std::function<bool(int32_t&, int32_t&)> optimiser;
        int verts;   // of the surface, -1 for none
    } cases[] = {
        {"overflow", [](int32_t&, int32_t&) { return true; }, -1},
        {"nothing kept", [](int32_t& v, int32_t& i) { v = i = 0; return false; }, -1},
        {"a pair dropped", [](int32_t& v, int32_t&) { v -= 2; return false; }, full->numVerts - 2},
        {"a negative count", [](int32_t&, int32_t& i) { i = -3; return false; }, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tools.optimiser = c.optimiser;
        tools.shadowsCreated.clear();
        hxSurfaceCullInfo caseInfo;
        hxTriangleSurface* volume = R_CreateShadowVolume(&entity, box, &light, 2, caseInfo);
        if (c.verts < 0) {
            EXPECT_EQ(volume, nullptr);
            EXPECT_TRUE(tools.shadowsCreated.empty());
        } else {
            ASSERT_NE(volume, nullptr);
            EXPECT_EQ(volume->numVerts, c.verts);
            EXPECT_EQ(tools.shadowsCreated.size(), 1u);
        }
        if (volume != nullptr) R_FreeStaticTriSurfNow(volume);
        R_ReleaseInteractionCullInfo(caseInfo);
    }
    R_FreeStaticTriSurfNow(full);
    R_FreeStaticTriSurfNow(box);
}

TEST_F(ShadowVolumeTest, SurfacesThatCastNothingGiveNoVolume) {
    // A quad under the light, wound to face it (the box's top, which casts, is wound the other way).
    hxTriangleSurface* quad = R_CreateSurfaceTriangles();
    R_AllocSurfaceVertices(quad, 4);
    R_AllocSurfaceIndices(quad, 6);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
        hxDrawVert& d = quad->verts[quad->numVerts++];
        std::memset(static_cast<void*>(&d), 0, sizeof(d));
        d.position.Set(c[0], c[1], 0);
    }
    for (int i : {0, 2, 1, 0, 3, 2}) quad->indexes[quad->numIndexes++] = i;
    R_CleanupTriangles(quad, true, true, false);
    hxSurfaceCullInfo info;
    EXPECT_GT(quad->numSilEdges, 0);
    EXPECT_EQ(R_CreateShadowVolume(&entity, quad, &light, 1, info), nullptr);
    R_ReleaseInteractionCullInfo(info);
    // Without silhouette edges nothing is built at all.
    const int32_t edges = quad->numSilEdges;
    quad->numSilEdges = 0;
    hxSurfaceCullInfo none;
    EXPECT_EQ(R_CreateShadowVolume(&entity, quad, &light, 1, none), nullptr);
    EXPECT_EQ(none.facing, nullptr);
    quad->numSilEdges = edges;
    R_FreeStaticTriSurfNow(quad);
}

TEST_F(ShadowVolumeTest, PlanarShadowMatrixProjectsOntoThePlaneFromThePoint) {
    float m[16];
    const hxVec3 origin(1, 2, 10);
    const hxPlane floor(0, 0, 1, 0);   // z = 0
    R_BuildPlanarShadowMatrix(origin, floor, m);
    const hxVec3 p(3, -1, 4);
    const float w = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15];
    const hxVec3 q((m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3]) / w, (m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]) / w,
                   (m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]) / w);
    // The line from the origin through p meets z = 0 at origin + (p - origin) * 10 / 6.
    const hxVec3 expected = origin + (p - origin) * (10.0f / 6.0f);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(q[k], expected[k], 1e-4f);
}

TEST_F(ShadowVolumeTest, TrianglesCrossingTheFrustumAreClippedToIt) {
    // Straddling the bottom face of the light's box (z = -80): only the part inside casts.
    hxTriangleSurface* box = MakeBox(hxVec3(0, 0, -80));
    hxSurfaceCullInfo info;
    hxTriangleSurface* volume = R_CreateShadowVolume(&entity, box, &light, 1, info);
    ASSERT_NE(volume, nullptr);
    for (int v = 0; v < volume->numVerts; v += 2) EXPECT_GE(volume->shadowVerts[v].z, -80.0f - 0.11f) << v;
    for (int i = volume->numIndexesNoFrontCaps; i < volume->numIndexes; i++) {
        EXPECT_EQ(volume->indexes[i] % 2, 0);   // front caps use the near vertices
    }
    R_FreeStaticTriSurfNow(volume);
    R_ReleaseInteractionCullInfo(info);
    // Wholly outside the light's box: behind a frustum plane, no frustum takes it.
    hxTriangleSurface* far = MakeBox(hxVec3(0, 0, -200));
    hxSurfaceCullInfo farInfo;
    EXPECT_EQ(R_CreateShadowVolume(&entity, far, &light, 1, farInfo), nullptr);
    R_ReleaseInteractionCullInfo(farInfo);
    R_FreeStaticTriSurfNow(far);
    R_FreeStaticTriSurfNow(box);
}

TEST_F(ShadowVolumeTest, InteractionsKeepTheirVolumesUntilTheSurfaceChanges) {
    hxTriangleSurface* box = MakeBox(hxVec3(0, 0, -20));
    hxTriangleSurface* moved = MakeBox(hxVec3(30, 0, -20));
    // The light's box, outward planes: the dynamic forms cull casting triangles outside it.
    const float box100[6][4] = {{1, 0, 0, -100}, {-1, 0, 0, -100}, {0, 1, 0, -100},
                                {0, -1, 0, -100}, {0, 0, 1, -120}, {0, 0, -1, -80}};
    for (int i = 0; i < 6; i++) light.frustum[i] = hxPlane(box100[i][0], box100[i][1], box100[i][2], box100[i][3]);
    // The form that stores its vertexes, whatever an earlier suite found of vertex programs.
    hxRealCVars::Set("r_useShadowVertexProgram", "0");
    hxInteraction* inter = hxInteraction::AllocAndLink(&entity, &light);
    EXPECT_EQ(R_InteractionShadowVolume(inter, 2, 2, box), nullptr);   // no such surface
    hxTriangleSurface* volume = R_InteractionShadowVolume(inter, 0, 2, box);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(inter->numSurfaces, 2);
    EXPECT_EQ(inter->surfaces[0].shadowTris, volume);
    EXPECT_TRUE(ShadowVolumeClosed(volume->indexes, volume->numIndexes));
    // Made again only for another surface: the same one keeps its volume.
    EXPECT_EQ(R_InteractionShadowVolume(inter, 0, 2, box), volume);
    hxTriangleSurface* again = R_InteractionShadowVolume(inter, 0, 2, moved);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->shadowVerts, nullptr);
    EXPECT_NEAR(again->shadowVerts[0].x, 30.0f, 1.0f + 1e-4f);   // a vertex of the moved box
    // A dynamic model's new instance starts the surfaces over.
    entity.dynamicModel = reinterpret_cast<hxRenderModel*>(&entity);
    entity.dynamicModelFrameCount = 7;
    EXPECT_NE(R_InteractionShadowVolume(inter, 1, 2, box), nullptr);
    EXPECT_EQ(inter->dynamicModelFrameCount, 7);
    EXPECT_EQ(inter->surfaces[0].shadowTris, nullptr);
    entity.dynamicModel = nullptr;
    hxRealCVars::Set("r_useShadowVertexProgram", "1");
    inter->UnlinkAndFree();
    R_FreeStaticTriSurfNow(moved);
    R_FreeStaticTriSurfNow(box);
}

// The model manager's entry builds the same volume for a surface already in world space, and
// keeps no cull record of its own.
TEST_F(ShadowVolumeTest, TheModelManagersShadowVolumeIsTheWorldSpaceOne) {
    hxTriangleSurface* box = MakeBox(hxVec3(0, 0, -20));
    hxSurfaceCullInfo info;
    hxTriangleSurface* direct = R_CreateShadowVolume(&entity, box, &light, 1, info);
    ASSERT_NE(direct, nullptr);
    hxTriangleSurface* managed = renderModelManager->CreateShadowVolume(box, &light, 1);
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(managed->numVerts, direct->numVerts);
    ASSERT_EQ(managed->numIndexes, direct->numIndexes);
    EXPECT_EQ(managed->numIndexesNoCaps, direct->numIndexesNoCaps);
    for (int i = 0; i < direct->numIndexes; i++) EXPECT_EQ(managed->indexes[i], direct->indexes[i]) << i;
    EXPECT_EQ(renderModelManager->CreateShadowVolume(nullptr, &light, 1), nullptr);
    R_ReleaseInteractionCullInfo(info);
    R_FreeStaticTriSurfNow(managed);
    R_FreeStaticTriSurfNow(direct);
    R_FreeStaticTriSurfNow(box);
}
