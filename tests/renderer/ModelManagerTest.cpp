// The render-model manager without model formats: a look-up with a default answers one default
// model per name, kept; one without finds nothing.
#include "renderer/ModelManager.h"
#include "renderer/RenderDefs.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestRenderModel.h"

#include <gtest/gtest.h>

namespace {

TEST(ModelManagerTest, MissingModelsAreNamedDefaults) {
    hxRenderModel* box = renderModelManager->LookupModel("models/box.lwo");
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->Name(), "models/box.lwo");
    EXPECT_TRUE(box->IsDefaultModel());
    EXPECT_EQ(box->NumSurfaces(), 0);
    EXPECT_EQ(box->GetBounds()[1].x - box->GetBounds()[0].x, 16.0f);
    EXPECT_EQ(renderModelManager->LookupModel("MODELS/Box.lwo"), box);
    EXPECT_NE(renderModelManager->LookupModel("models/crate.lwo"), box);
    EXPECT_EQ(renderModelManager->LookupModel(""), nullptr);
    EXPECT_EQ(renderModelManager->LookupModelNoDefault("models/box.lwo"), nullptr);
    // A default model is static, loaded, and has the same bounds for every record.
    EXPECT_EQ(box->DynamicKind(), DM_STATIC);
    EXPECT_TRUE(box->HasData());
    hxRenderEntityParms record;
    record.origin.Set(100, 0, 0);
    EXPECT_EQ(box->GetBounds(&record), box->GetBounds(nullptr));
    box->Reset();
    box->LoadModelData();
    EXPECT_TRUE(box->HasData());
}

TEST(ModelManagerTest, SurfaceMasksCoverTheFirstThirtyTwoSurfaces) {
    hxTestDeclManager decls;
    const hxMaterial* glass = decls.FindMaterial("glass", true);
    const hxMaterial* frame = decls.FindMaterial("frame", true);
    hxTestRenderModel model;
    // Surface 32 and beyond have no bit; 33 surfaces of glass give all 32 bits and no more.
    for (int i = 0; i < 33; i++) model.AddBox(hxBounds(hxVec3(0, 0, 0), hxVec3(1, 1, 1)), i == 3 ? frame : glass);
    model.surfaces[5].material = nullptr;
    EXPECT_EQ(model.SurfaceUsesMaterial("glass"), 0xffffffffu & ~(1u << 3) & ~(1u << 5));
    EXPECT_EQ(model.SurfaceUsesMaterial("frame"), 1u << 3);
    EXPECT_EQ(model.SurfaceUsesMaterial("Glass"), 0u);   // names match with case
    EXPECT_EQ(model.SurfaceUsesMaterial(""), 0u);
    EXPECT_EQ(model.SurfaceUsesMaterial(nullptr), 0u);
    hxTestRenderModel empty;
    EXPECT_EQ(empty.SurfaceUsesMaterial("glass"), 0u);
}

}  // namespace
