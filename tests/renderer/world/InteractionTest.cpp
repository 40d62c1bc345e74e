// Interactions: both chains newest first and unlinking from the middle, freeing surfaces with
// their markers, the facing and cull-bit data, the shadow test of light materials, the report.
#include "baselib/Exception.h"
#include "renderer/image/Material.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/StaticMemory.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/ViewEntities.h"
#include "tests/renderer/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class InteractionTest : public ModelTest {
protected:
    // As a fixture member it outlives the lights and entities that a test body declares, so their
    // interactions can still go back to the pool.
    hxRenderWorldLocal world;   // the pool the interactions come from
    // A light whose frustum is the box (-100, -100, -100) to (100, 100, 100).
    void BoxLight(hxRenderLightLocal& light) {
        light.parms.pointLight = true;
        light.parms.lightRadius = hxVec3(100.0f, 100.0f, 100.0f);
        light.parms.origin = hxVec3(0.0f, 0.0f, 0.0f);
        // Must come last: the frustum is derived from the parms set above, and later changes to
        // them would need another call.
        light.DeriveData();
    }
    // A quad of two triangles at height z over x, y in [x0, x1].
    hxTriangleSurface* Quad(float x0, float x1, float z) {
        // The same range serves x and y, so the quad lies on the diagonal: Quad(50, 150, 0) has
        // corners (50, 50), (150, 50), (150, 150) and (50, 150). The caller owns the result until
        // it hands it to an interaction.
        hxTriangleSurface* tri = R_CreateSurfaceTriangles();
        R_AllocSurfaceVertices(tri, 4);
        R_AllocSurfaceIndices(tri, 6);
        tri->numVerts = 4;
        tri->numIndexes = 6;
        const hxVec3 p[4] = {{x0, x0, z}, {x1, x0, z}, {x1, x1, z}, {x0, x1, z}};
        for (int i = 0; i < 4; i++) tri->verts[i].position = p[i];
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; i++) tri->indexes[i] = idx[i];
        // Reads the vertex positions, so it has to follow the loops that fill them.
        R_ComputeSurfaceBounds(tri);
        return tri;
    }
};

TEST_F(InteractionTest, ChainsAreNewestFirstAndUnlinkingTheMiddleKeepsTheOthers) {
    hxRenderLightLocal light;
    hxRenderEntityLocal a, b, c;
    // AllocAndLink takes its memory from the entity's world, so this must be set before the first
    // call.
    a.world = b.world = c.world = &world;
    // The counter is shared by all interactions, so the test compares with its starting value and
    // does not assume zero.
    const int before = hxInteraction::ActiveCount();
    hxInteraction* ia = hxInteraction::AllocAndLink(&a, &light);
    hxInteraction* ib = hxInteraction::AllocAndLink(&b, &light);
    hxInteraction* ic = hxInteraction::AllocAndLink(&c, &light);
    EXPECT_EQ(hxInteraction::ActiveCount(), before + 3);
    // -1 means that the surfaces have not been worked out yet, which differs from 0, worked out
    // and found empty.
    EXPECT_EQ(ia->numSurfaces, -1);
    EXPECT_EQ(ia->surfaces, nullptr);
    EXPECT_EQ(ia->frustumState, 0);
    EXPECT_EQ(ia->dynamicModelFrameCount, 0);
    std::vector<hxInteraction*> order;
    for (hxInteraction* i = light.firstInteraction; i != nullptr; i = i->lightNext) order.push_back(i);
    EXPECT_EQ(order, (std::vector<hxInteraction*>{ic, ib, ia}));
    EXPECT_EQ(light.lastInteraction, ia);
    // Every interaction sits in two chains at once, the light's and its entity's. Entity a has
    // just this one, so both ends of its chain point to it.
    EXPECT_EQ(a.firstInteraction, ia);
    EXPECT_EQ(a.lastInteraction, ia);

    ib->UnlinkAndFree();
    order.clear();
    for (hxInteraction* i = light.firstInteraction; i != nullptr; i = i->lightNext) order.push_back(i);
    EXPECT_EQ(order, (std::vector<hxInteraction*>{ic, ia}));
    // With the middle one gone, its neighbours must point at each other in both directions; a walk
    // along lightNext alone would miss a stale lightPrev.
    EXPECT_EQ(ic->lightNext, ia);
    EXPECT_EQ(ia->lightPrev, ic);
    // ib was the sole member of b's chain, so both ends have to become null, not just the first.
    EXPECT_EQ(b.firstInteraction, nullptr);
    EXPECT_EQ(b.lastInteraction, nullptr);

    // Called on the light alone, yet it must also take each interaction off its entity's chain, or
    // a and c would keep pointers to freed ones.
    R_FreeLightInteractions(&light);
    EXPECT_EQ(light.firstInteraction, nullptr);
    EXPECT_EQ(light.lastInteraction, nullptr);
    EXPECT_EQ(a.firstInteraction, nullptr);
    EXPECT_EQ(c.firstInteraction, nullptr);
    EXPECT_EQ(hxInteraction::ActiveCount(), before);
}

TEST_F(InteractionTest, ANullSideIsAnError) {
    hxRenderLightLocal light;
    hxRenderEntityLocal entity;
    EXPECT_THROW(hxInteraction::AllocAndLink(nullptr, &light), hxException);
    EXPECT_THROW(hxInteraction::AllocAndLink(&entity, nullptr), hxException);
    // This is the text of the second call. Its entity has no world either, so the null check must
    // come before the world check for this message to appear.
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("hxInteraction::AllocAndLink: NULL parm"), std::string::npos);
}

// The pool belongs to the entity's world: an entity outside every world has none to take from.
TEST_F(InteractionTest, AnEntityWithoutAWorldIsAnError) {
    hxRenderLightLocal light;
    hxRenderEntityLocal entity;
    entity.index = 7;
    EXPECT_THROW(hxInteraction::AllocAndLink(&entity, &light), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("entity 7 has no world"), std::string::npos);
    // The refusal comes before any linking, so the light's chain is left as it was.
    EXPECT_EQ(light.firstInteraction, nullptr);
}

TEST_F(InteractionTest, FreeingSurfacesHonoursTheMarkers) {
    hxRenderLightLocal light;
    hxRenderEntityLocal entity;
    entity.world = &world;
    hxInteraction* inter = hxInteraction::AllocAndLink(&entity, &light);
    // Nothing has been built yet: freeing must cope with a null array and leave the count at -1.
    inter->FreeSurfaces();
    EXPECT_EQ(inter->numSurfaces, -1);

    inter->numSurfaces = 2;
    inter->surfaces = static_cast<hxSurfaceInteraction*>(R_StaticAlloc(2 * sizeof(hxSurfaceInteraction)));
    // R_StaticAlloc returns raw memory, so each element is constructed in place before its fields
    // are set. FreeSurfaces then releases the array.
    new (&inter->surfaces[0]) hxSurfaceInteraction();
    new (&inter->surfaces[1]) hxSurfaceInteraction();
    // A marker value in place of a surface pointer. FreeSurfaces has to compare against it before
    // freeing, since there is no record behind it.
    inter->surfaces[0].lightTris = LIGHT_TRIS_DEFERRED;
    inter->surfaces[1].lightTris = Quad(0, 10, 0);
    // Taken after Quad, so the new surface is included and its release shows as exactly one less.
    const int records = R_TriSurfaceRecordsInUse();
    inter->FreeSurfaces();
    EXPECT_EQ(inter->numSurfaces, -1);
    EXPECT_EQ(inter->surfaces, nullptr);
    // Freed surfaces may wait in a deferred list, so it is flushed before the records are counted.
    R_FlushDeferredTriSurfs(R_CurrentFrameDataRecord());
    EXPECT_EQ(R_TriSurfaceRecordsInUse(), records - 1);

    // Without its entity the shadow triangles are left alone.
    hxTriangleSurface* shadow = Quad(0, 10, 0);
    inter->numSurfaces = 1;
    inter->surfaces = static_cast<hxSurfaceInteraction*>(R_StaticAlloc(sizeof(hxSurfaceInteraction)));
    new (&inter->surfaces[0]) hxSurfaceInteraction();
    inter->surfaces[0].shadowTris = shadow;
    inter->entityDef = nullptr;
    const int withShadow = R_TriSurfaceRecordsInUse();
    inter->FreeSurfaces();
    R_FlushDeferredTriSurfs(R_CurrentFrameDataRecord());
    EXPECT_EQ(R_TriSurfaceRecordsInUse(), withShadow);
    // Put back before the interactions are freed, as unlinking needs the entity to reach its
    // chain. The shadow surface was left by FreeSurfaces, so the next line frees it by hand.
    inter->entityDef = &entity;
    R_FreeStaticTriSurfNow(shadow);
    R_FreeEntityInteractions(&entity);
    EXPECT_EQ(light.firstInteraction, nullptr);
}

TEST_F(InteractionTest, ClearingTheDynamicModelFreesLitSurfacesUpToTheFirstEmptyInteraction) {
    hxRenderLightLocal l1, l2, l3;
    hxRenderEntityLocal entity;
    entity.world = &world;
    // The entity's chain is newest first: lit, empty, lit.
    hxInteraction* older = hxInteraction::AllocAndLink(&entity, &l1);
    hxInteraction* empty = hxInteraction::AllocAndLink(&entity, &l2);
    hxInteraction* newest = hxInteraction::AllocAndLink(&entity, &l3);
    for (hxInteraction* inter : {older, newest}) {
        inter->numSurfaces = 1;
        inter->surfaces = static_cast<hxSurfaceInteraction*>(R_StaticAlloc(sizeof(hxSurfaceInteraction)));
        new (&inter->surfaces[0]) hxSurfaceInteraction();
        inter->surfaces[0].lightTris = Quad(0, 10, 0);
    }
    // Zero surfaces, as opposed to the initial -1, is what makes this interaction count as empty.
    empty->numSurfaces = 0;
    // The entity's own address serves as a non-null value, not as a model. The call below must
    // reset both pointers without reading through them.
    entity.dynamicModel = reinterpret_cast<hxRenderModel*>(&entity);
    entity.collisionInstance = reinterpret_cast<hxRenderModel*>(&entity);

    R_ClearEntityDynamicModel(&entity);
    EXPECT_EQ(entity.dynamicModel, nullptr);
    EXPECT_EQ(entity.collisionInstance, nullptr);
    // The walk starts at the newest, frees its surface and sets it back to -1. It stops at the one
    // with 0 surfaces, so the older one behind it keeps its count of 1.
    EXPECT_EQ(newest->numSurfaces, -1);
    EXPECT_EQ(newest->surfaces, nullptr);
    EXPECT_EQ(empty->numSurfaces, 0);
    EXPECT_EQ(older->numSurfaces, 1);
    R_FreeEntityInteractions(&entity);
    EXPECT_EQ(entity.firstInteraction, nullptr);
}

TEST_F(InteractionTest, FacingHasOneEntryPerTriangleAndALastOne) {
    hxRenderLightLocal light;
    BoxLight(light);
    hxRenderEntityLocal entity;
    // With no rotation and no offset, the light's origin is (0, 0, 0) in the entity's space too,
    // so the expected values follow from z alone.
    R_BuildModelMatrix(hxMat3::IDENTITY, hxVec3(0, 0, 0), entity.modelMatrix);
    const struct {
        float z;
        uint8_t expected;
    } cases[] = {{-50.0f, 0}, {50.0f, 1}};   // the quads wind clockwise seen from -z: they face down
    // The quads face down and the light is at z = 0. At z = -50 the light is above, behind the
    // triangles, giving 0; at z = 50 it is below, in front of them, giving 1.
    for (const auto& c : cases) {
        hxTriangleSurface* tri = Quad(-10, 10, c.z);
        hxSurfaceCullInfo info;
        R_ComputeInteractionFacing(&entity, tri, &light, info);
        ASSERT_NE(info.facing, nullptr);
        EXPECT_EQ(info.facing[0], c.expected) << c.z;
        EXPECT_EQ(info.facing[1], c.expected) << c.z;
        // The entry after the two triangles is 1 in both cases, whatever the real triangles hold.
        EXPECT_EQ(info.facing[2], 1) << c.z;
        uint8_t* kept = info.facing;
        R_ComputeInteractionFacing(&entity, tri, &light, info);
        // Facing data already present is kept: the second call must return the same array, not
        // allocate another and lose the first.
        EXPECT_EQ(info.facing, kept);
        R_ReleaseInteractionCullInfo(info);
        EXPECT_EQ(info.facing, nullptr);
        R_FreeStaticTriSurfNow(tri);
    }
}

TEST_F(InteractionTest, CullBitsMarkVerticesOutsideTheLightAndAllInsideIsTheMarker) {
    hxRenderLightLocal light;
    BoxLight(light);
    hxRenderEntityLocal entity;
    R_BuildModelMatrix(hxMat3::IDENTITY, hxVec3(0, 0, 0), entity.modelMatrix);
    // Every corner is within 50 of the centre and the box reaches 100, so no vertex needs bits and
    // the marker replaces an array.
    hxTriangleSurface* inside = Quad(-50, 50, 0);
    hxSurfaceCullInfo info;
    R_ComputeInteractionCullBits(&entity, inside, &light, info);
    EXPECT_EQ(info.cullBits, LIGHT_CULL_ALL_FRONT);
    R_ReleaseInteractionCullInfo(info);
    EXPECT_EQ(info.cullBits, nullptr);

    // From (50, 50) to (150, 150): vertex 0 inside, vertex 2 beyond +x and +y.
    hxTriangleSurface* across = Quad(50, 150, 0);
    R_ComputeInteractionCullBits(&entity, across, &light, info);
    ASSERT_NE(info.cullBits, nullptr);
    // The marker is not an array, so it must be ruled out before cullBits is indexed.
    ASSERT_NE(info.cullBits, LIGHT_CULL_ALL_FRONT);
    EXPECT_EQ(info.cullBits[0], 0);
    EXPECT_NE(info.cullBits[2], 0);
    // Vertex 1 at (150, 50) is past +x alone, so one bit; vertex 2 at (150, 150) is past two
    // planes, so two. Vertex 3 at (50, 150) is past +y, so it shares no bit with vertex 1.
    EXPECT_EQ(__builtin_popcount(info.cullBits[1]), 1);
    EXPECT_EQ(__builtin_popcount(info.cullBits[2]), 2);
    EXPECT_EQ(info.cullBits[1] & info.cullBits[3], 0);
    R_ReleaseInteractionCullInfo(info);
    R_FreeStaticTriSurfNow(inside);
    R_FreeStaticTriSurfNow(across);
}

TEST_F(InteractionTest, LightMaterialsCastShadowsUnlessFogBlendAmbientOrNoShadows) {
    // Each of the four keywords is enough to stop shadows by itself. The last row shows that
    // forceShadows wins over ambientLight.
    const struct {
        const char* body;
        bool casts;
    } cases[] = {
        {"{ { map _white } }", true},
        {"{ noShadows { map _white } }", false},
        {"{ fogLight { map _white } }", false},
        {"{ blendLight { map _white } }", false},
        {"{ ambientLight { map _white } }", false},
        {"{ ambientLight forceShadows { map _white } }", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The counter gives each body its own name, case0 to case5, so that a lookup cannot return
        // the material of an earlier row.
        const std::string name = "lights/case" + std::to_string(n++);
        decls.Define(name, c.body);
        EXPECT_EQ(declManager->FindMaterial(name.c_str(), true)->CastsShadows(), c.casts) << c.body;
    }
}

}  // namespace
