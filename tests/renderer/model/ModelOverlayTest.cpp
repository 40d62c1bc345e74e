// Overlays: the triangles under a texture square per material, at most four projections kept
// with the oldest dropped, squares missing a surface adding nothing, and the overlay surfaces
// -1, -2 that an instance gets and loses.
#include "renderer/image/Material.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/model/ModelOverlay.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/model/ModelTestSupport.h"
#include "tests/support/CountingSimd.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ModelOverlayTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        decls.Define("skin/plain", "{ { blend diffusemap map _white } }");
        decls.Define("skin/none", "{ noOverlays { blend diffusemap map _white } }");
        model = std::make_unique<hxRenderModelStatic>();
        model->StartEmpty("overlay_target");
        // Two quads of 10 x 10 on z = 0: surface 0 at x 0-10, surface 1 at x 100-110.
        AddQuad(0.0f, "skin/plain", 7);
        AddQuad(100.0f, "skin/plain", 8);
        AddQuad(0.0f, "skin/none", 9);
    }
    void TearDown() override {
        hxRenderModelOverlay::FreeOverlay(overlay);
        model.reset();
        ModelTest::TearDown();
    }
    void AddQuad(float x0, const char* material, int id) {
        hxTriangleSurface* tri = R_CreateSurfaceTriangles();
        R_AllocSurfaceVertices(tri, 4);
        R_AllocSurfaceIndices(tri, 6);
        tri->numVerts = 4;
        tri->numIndexes = 6;
        const hxVec3 p[4] = {{x0, 0, 0}, {x0, 10, 0}, {x0 + 10, 10, 0}, {x0 + 10, 0, 0}};
        for (int i = 0; i < 4; i++) {
            tri->verts[i] = hxDrawVert{};
            tri->verts[i].position = p[i];
        }
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; i++) tri->indexes[i] = idx[i];
        R_ComputeSurfaceBounds(tri);
        hxModelSurface surf;
        surf.surfaceId = id;
        surf.material = declManager->FindMaterial(material, true);
        surf.geometry = tri;
        model->AppendSurface(surf);
    }
    // A texture square of side 20 from (x, 0): s over x, t over y.
    static void Square(float x, hxPlane planes[2]) {
        planes[0] = hxPlane(1.0f / 20.0f, 0, 0, -x / 20.0f);
        planes[1] = hxPlane(0, 1.0f / 20.0f, 0, 0);
    }
    std::unique_ptr<hxRenderModelStatic> model;
    hxRenderModelOverlay* overlay = hxRenderModelOverlay::NewOverlay();
};

TEST_F(ModelOverlayTest, TheSquareTakesTheTrianglesItCoversOnSurfacesThatAllowOverlays) {
    const hxMaterial* blood = declManager->FindMaterial("decals/blood", true);
    hxPlane planes[2];
    Square(-5.0f, planes);
    overlay->AddOverlay(model.get(), planes, blood);
    ASSERT_EQ(overlay->materials.size(), 1u);
    const hxOverlayMaterial* entry = overlay->materials[0];
    EXPECT_TRUE(entry->needsRegen);
    // Surface 1 lies beyond the square; surface 2 allows no overlays.
    ASSERT_EQ(entry->surfaces.size(), 1u);
    const hxOverlaySurface* surf = entry->surfaces[0];
    EXPECT_EQ(surf->surfaceNum, 0);
    EXPECT_EQ(surf->surfaceId, 7);
    EXPECT_EQ(surf->maxReferencedVertex, 4);
    EXPECT_EQ(surf->indexes.size(), 6u);
    ASSERT_EQ(surf->verts.size(), 4u);
    EXPECT_FLOAT_EQ(surf->verts[2].st.x, 0.75f);   // x = 10 is 15 into the square from -5
    EXPECT_FLOAT_EQ(surf->verts[2].st.y, 0.5f);

    // A square far from every surface adds nothing.
    Square(500.0f, planes);
    overlay->AddOverlay(model.get(), planes, blood);
    EXPECT_EQ(entry->surfaces.size(), 1u);
}

TEST_F(ModelOverlayTest, TheVectorProcessorCullsTheVerticesAndFillsTheRemap) {
    hxCountingSIMD simd;
    hxPlane planes[2];
    // From x = 5 the square leaves the quad's x = 0 corners outside, but no triangle wholly.
    Square(5.0f, planes);
    overlay->AddOverlay(model.get(), planes, declManager->FindMaterial("decals/blood", true));
    // Only surface 0 is reached and allows overlays.
    EXPECT_EQ(simd.Calls("OverlayPointCull"), 1);
    EXPECT_EQ(simd.Calls("Memset"), 1);
    ASSERT_EQ(overlay->materials.size(), 1u);
    const hxOverlaySurface* surf = overlay->materials[0]->surfaces.at(0);
    ASSERT_EQ(surf->verts.size(), 4u);
    EXPECT_EQ(surf->indexes, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    for (const hxOverlayVertex& v : surf->verts) {
        const hxVec3& p = model->SurfaceAt(0)->geometry->verts[v.vertexNum].position;
        EXPECT_FLOAT_EQ(v.st.x, (p.x - 5.0f) / 20.0f);
        EXPECT_FLOAT_EQ(v.st.y, p.y / 20.0f);
    }
}

TEST_F(ModelOverlayTest, AFifthOverlayOfAMaterialDropsTheFirst) {
    const hxMaterial* blood = declManager->FindMaterial("decals/blood", true);
    hxPlane planes[2];
    std::vector<float> firstS;
    for (int i = 0; i < 5; i++) {
        Square(-5.0f - static_cast<float>(i), planes);
        overlay->AddOverlay(model.get(), planes, blood);
    }
    const hxOverlayMaterial* entry = overlay->materials[0];
    ASSERT_EQ(entry->surfaces.size(), 4u);
    // The kept ones are projections 2 to 5: their vertex 0 lies 6, 7, 8, 9 into the square.
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(entry->surfaces[static_cast<size_t>(i)]->verts[0].st.x, (6.0f + static_cast<float>(i)) / 20.0f);
    }
}

TEST_F(ModelOverlayTest, EachMaterialGivesAnInstanceASurfaceWithANegativeIdentifier) {
    hxPlane planes[2];
    Square(-5.0f, planes);
    overlay->AddOverlay(model.get(), planes, declManager->FindMaterial("decals/blood", true));
    overlay->AddOverlay(model.get(), planes, declManager->FindMaterial("decals/scorch", true));
    overlay->AddOverlay(model.get(), planes, declManager->FindMaterial("decals/scorch", true));
    ASSERT_EQ(overlay->materials.size(), 2u);
    overlay->AddOverlaySurfacesToModel(model.get());
    ASSERT_EQ(model->SurfaceCount(), 5);
    EXPECT_EQ(model->overlaysAdded, 2);
    EXPECT_EQ(model->BaseSurfaceCount(), 3);
    EXPECT_EQ(model->SurfaceAt(3)->surfaceId, -1);
    EXPECT_EQ(model->SurfaceAt(4)->surfaceId, -2);
    EXPECT_EQ(model->SurfaceAt(3)->geometry->numIndexes, 6);
    EXPECT_EQ(model->SurfaceAt(4)->geometry->numIndexes, 12);
    EXPECT_EQ(model->SurfaceAt(4)->geometry->indexes[6], 4);   // the second record's indexes follow the first's
    EXPECT_FALSE(overlay->materials[0]->needsRegen);
    EXPECT_EQ(model->SurfaceAt(3)->geometry->verts[2].position, hxVec3(10, 10, 0));

    hxRenderModelOverlay::RemoveOverlaySurfacesFromModel(model.get());
    ASSERT_EQ(model->SurfaceCount(), 3);
    EXPECT_EQ(model->overlaysAdded, 0);
    EXPECT_EQ(model->SurfaceAt(0)->surfaceId, 7);
    EXPECT_EQ(model->SurfaceAt(1)->surfaceId, 8);
    EXPECT_EQ(model->SurfaceAt(2)->surfaceId, 9);
}

}  // namespace
