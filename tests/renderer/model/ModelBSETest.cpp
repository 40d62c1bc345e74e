// The effect model: made by name without reading a file, cached, and bounded from the origin out
// over the surfaces the effects system gives it.
#include "renderer/model/ModelBSE.h"

#include "renderer/model/ModelManager.h"
#include "tests/renderer/model/ModelTestSupport.h"

namespace {

class ModelBSETest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        renderModelManager->Init();
    }
    void TearDown() override {
        renderModelManager->Shutdown();
        ModelTest::TearDown();
    }
    // A surface whose only content that matters here is its bounds.
    static hxModelSurface Box(const hxVec3& mins, const hxVec3& maxs) {
        hxTriangleSurface* tri = R_CreateSurfaceTriangles();
        tri->bounds[0] = mins;
        tri->bounds[1] = maxs;
        hxModelSurface surface;
        surface.geometry = tri;
        return surface;
    }
};

TEST_F(ModelBSETest, TheManagerMakesAnEffectModelWithoutAFile) {
    hxRenderModel* model = renderModelManager->LookupModelNoDefault("Effects/Sparks.BSE");
    ASSERT_NE(model, nullptr);
    EXPECT_NE(dynamic_cast<wzRenderModelBSE*>(model), nullptr);
    EXPECT_STREQ(model->Name(), "effects/sparks.bse");
    EXPECT_EQ(model->DynamicKind(), DM_CACHED);
    EXPECT_FALSE(model->IsDefaulted());
    EXPECT_TRUE(model->CanReload());
    EXPECT_TRUE(model->HasData());
    EXPECT_EQ(model->SurfaceCount(), 0);
    // Nothing built yet: the bounds are cleared, not zero.
    const hxBounds b = model->GetBounds(nullptr);
    EXPECT_GT(b[0].x, b[1].x);
    EXPECT_EQ(renderModelManager->LookupModel("effects/sparks.bse"), model);
}

TEST_F(ModelBSETest, CompletionBoundsStartAtTheOrigin) {
    struct Case {
        std::vector<std::pair<hxVec3, hxVec3>> boxes;
        hxVec3 mins, maxs;
    };
    const Case cases[] = {
        {{}, {0, 0, 0}, {0, 0, 0}},
        {{{{10, 10, 10}, {20, 30, 40}}}, {0, 0, 0}, {20, 30, 40}},
        {{{{-5, 2, 3}, {-1, 4, 6}}, {{8, -9, 1}, {9, -2, 2}}}, {-5, -9, 0}, {9, 4, 6}},
    };
    for (const Case& c : cases) {
        wzRenderModelBSE model;
        model.InitFromFile("fx/case.bse");
        for (const auto& [mins, maxs] : c.boxes) model.AppendSurface(Box(mins, maxs));
        // A surface without geometry takes no part.
        model.AppendSurface(hxModelSurface{});
        model.CompleteSurfaces();
        const hxBounds b = model.GetBounds(nullptr);
        for (int axis = 0; axis < 3; axis++) {
            EXPECT_EQ(b[0][axis], c.mins[axis]) << c.boxes.size() << " boxes, axis " << axis;
            EXPECT_EQ(b[1][axis], c.maxs[axis]) << c.boxes.size() << " boxes, axis " << axis;
        }
    }
}

}  // namespace

// A render-mesh model of the same base name is another model: the effect is made all the same.
TEST_F(ModelBSETest, AnEffectIsNotTakenForTheMeshOfTheSameName) {
    hxRenderModel* mesh = renderModelManager->AllocModel();
    mesh->StartEmpty("effects/sparks.md5w");
    renderModelManager->RegisterModel(mesh);
    hxRenderModel* model = renderModelManager->LookupModelNoDefault("effects/sparks.bse");
    ASSERT_NE(model, nullptr);
    EXPECT_NE(model, mesh);
    EXPECT_NE(dynamic_cast<wzRenderModelBSE*>(model), nullptr);
    EXPECT_STREQ(model->Name(), "effects/sparks.bse");
}
