// The render-model manager without model formats: a look-up with a default answers one default
// model per name, kept; one without finds nothing.
#include "renderer/ModelManager.h"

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
}

}  // namespace
