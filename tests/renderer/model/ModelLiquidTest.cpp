// The liquid model: its file's keys and refusals, the grid it builds, drops, the three filters,
// the step limit per view and the snapshot's one surface.
#include "renderer/model/ModelLocal.h"

#include "renderer/RenderDefs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "tests/renderer/model/ModelTestSupport.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

class ModelLiquidTest : public ModelTest {
protected:
    std::unique_ptr<hxRenderModelLiquid> Load(const std::string& text) {
        TestFileSystem().Put("models/pool.liquid", text);
        auto model = std::make_unique<hxRenderModelLiquid>();
        model->InitFromFile("models/pool.liquid");
        return model;
    }
    static std::unique_ptr<hxRenderModel> At(hxRenderModelLiquid& model, int time) {
        hxViewDef view;
        view.renderView.time = time;
        return std::unique_ptr<hxRenderModel>(model.InstantiateDynamicModel(nullptr, &view, nullptr, 0));
    }
};

TEST_F(ModelLiquidTest, RefusedValuesGiveTheDefaultModelAfterTheirWarning) {
    struct Case {
        const char* text;
        const char* warning;
    };
    for (const Case& c : {Case{"verts_x 1", "Invalid # of verts.  Using default model."},
                          Case{"verts_y 0", "Invalid # of verts.  Using default model."},
                          Case{"liquid_type 0", "Invalid liquid_type.  Using default model."},
                          Case{"liquid_type 4", "Invalid liquid_type.  Using default model."},
                          Case{"update_rate 0", "Invalid update_rate.  Must be between 0 and 60.  Using default model."},
                          Case{"update_rate 61", "Invalid update_rate.  Must be between 0 and 60.  Using default model."},
                          Case{"speed 3", "Unknown parameter 'speed'.  Using default model."}}) {
        TestCommon().Clear();
        auto model = Load(c.text);
        EXPECT_TRUE(Warned(c.warning)) << c.text;
        EXPECT_TRUE(model->IsDefaulted()) << c.text;
        EXPECT_EQ(model->deformInfo, nullptr) << c.text;
        EXPECT_EQ(At(*model, 100), nullptr) << c.text;
    }
    auto missing = std::make_unique<hxRenderModelLiquid>();
    missing->InitFromFile("models/none.liquid");
    EXPECT_TRUE(missing->IsDefaulted());
}

TEST_F(ModelLiquidTest, KeysSetTheGridAndTheSimulation) {
    auto model = Load("verts_x 5 verts_y 3 size_x 400 size_y 100 liquid_type 3 density 0.5 drop_height 2 "
                      "drop_radius 1 drop_delay 0.25 update_rate 60 seed 7 shader textures/water");
    ASSERT_NE(model->deformInfo, nullptr);
    EXPECT_FALSE(model->IsDefaulted());
    EXPECT_EQ(model->verts_x, 5);
    EXPECT_EQ(model->verts_y, 3);
    EXPECT_FLOAT_EQ(model->spacingX, 100.0f);
    EXPECT_FLOAT_EQ(model->spacingY, 50.0f);
    EXPECT_EQ(model->liquid_type, 2);
    EXPECT_EQ(model->stepMs, 16);
    EXPECT_FLOAT_EQ(model->drop_delay, 250.0f);
    EXPECT_EQ(model->seed, 7);
    EXPECT_EQ(model->DynamicKind(), DM_CONTINUOUS);
    EXPECT_EQ(model->heightPages.size(), 30u);
    // Row by row; texture coordinates run 0..1 across and 0..-1 down.
    EXPECT_EQ(model->gridVerts[6].position, hxVec3(100.0f, 50.0f, 0.0f));
    EXPECT_FLOAT_EQ(model->gridVerts[14].texCoords.x, 1.0f);
    EXPECT_FLOAT_EQ(model->gridVerts[14].texCoords.y, -1.0f);
    EXPECT_EQ(model->deformInfo->numIndexes, 4 * 2 * 6);
    EXPECT_EQ(model->deformInfo->indexes[0], 1);
    EXPECT_EQ(model->deformInfo->indexes[2], 5);
    EXPECT_FLOAT_EQ(model->GetBounds(nullptr)[0].z, -20.0f);
    EXPECT_FLOAT_EQ(model->GetBounds(nullptr)[1].x, 400.0f);
    EXPECT_EQ(Load("update_rate 30")->stepMs, 33);
}

TEST_F(ModelLiquidTest, DropsLandInsideTheGridAndTheFiltersSpreadThem) {
    auto model = Load("verts_x 9 verts_y 9 drop_radius 4 drop_height 3");
    // n is 0 along both sides: every random drop lands at the centre (5, 5).
    std::vector<float> page(81, 0.0f);
    model->AddDrop(-1, -1, page.data());
    EXPECT_FLOAT_EQ(page[5 * 9 + 5], 3.0f);
    EXPECT_GT(page[5 * 9 + 4], 0.0f);
    EXPECT_FLOAT_EQ(page[0], 0.0f);
    // A radius past the grid still keeps the drop inside the page.
    auto tiny = Load("verts_x 3 verts_y 3 drop_radius 6");
    std::vector<float> small(9, 0.0f);
    tiny->AddDrop(-1, -1, small.data());
    tiny->AddDrop(100, -100, small.data());

    // One step of each filter over a single raised cell of the previous page.
    struct Case {
        int type;
        float centre;   // what the raised cell's own place becomes
        float side;     // a neighbour's
    };
    for (const Case& c : {Case{1, 2.0f / 9.0f, 2.0f / 9.0f}, Case{2, 0.0f, 0.25f}, Case{3, 1.0f / 9.0f, 1.0f / 9.0f}}) {
        auto m = Load("verts_x 5 verts_y 5 density 1 drop_delay 100 liquid_type " + std::to_string(c.type));
        m->nextDropMs = 1000000;   // no drop in this step
        std::fill(m->heightPages.begin(), m->heightPages.end(), 0.0f);
        m->currentPage[2 * 5 + 2] = 1.0f;   // the previous page after the swap
        m->Step();
        EXPECT_NEAR(m->currentPage[2 * 5 + 2], c.centre, 1e-6f) << c.type;
        EXPECT_NEAR(m->currentPage[2 * 5 + 3], c.side, 1e-6f) << c.type;
        EXPECT_FLOAT_EQ(m->currentPage[0], 0.0f) << c.type;   // the border keeps its value
    }
}

TEST_F(ModelLiquidTest, AViewFarAheadRunsFiveStepsAndDropsTheRest) {
    auto model = Load("verts_x 8 verts_y 8 update_rate 30");
    ASSERT_EQ(model->stepMs, 33);
    auto snapshot = At(*model, 1000);
    ASSERT_NE(snapshot, nullptr);
    // 30 steps owed: 25 skipped, 5 run.
    EXPECT_EQ(model->simTime, 33 * 25 + 33 * 5);
    ASSERT_EQ(snapshot->SurfaceCount(), 1);
    const hxTriangleSurface* tri = snapshot->SurfaceAt(0)->geometry;
    EXPECT_EQ(tri->numIndexes, model->deformInfo->numIndexes);
    EXPECT_EQ(tri->indexes, model->deformInfo->indexes);   // the topology is shared
    EXPECT_TRUE(tri->sharedTopology);
    EXPECT_GE(tri->numVerts, 64);
    EXPECT_NE(snapshot->SurfaceAt(0)->material, nullptr);
    // Heights lerp between the two pages.
    const float lerp = static_cast<float>(1000 - model->simTime) / 33.0f;
    for (int i = 0; i < 64; i++) {
        EXPECT_FLOAT_EQ(tri->verts[i].position.z,
                        model->previousPage[i] * (1.0f - lerp) + model->currentPage[i] * lerp);
    }
    // Each snapshot counts as a deformed surface of the frame.
    const auto counters = tr.pc;
    auto next = At(*model, 1033);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(tr.pc.c_deformedSurfaces, counters.c_deformedSurfaces + 1);
    EXPECT_EQ(tr.pc.c_deformedVerts, counters.c_deformedVerts + model->deformInfo->numOutputVerts);
    EXPECT_EQ(tr.pc.c_deformedIndexes, counters.c_deformedIndexes + model->deformInfo->numIndexes);
    // A reset starts flat again with the same drops.
    model->Reset();
    EXPECT_EQ(model->simTime, 0);
    for (float h : model->heightPages) ASSERT_EQ(h, 0.0f);
    auto again = At(*model, 1000);
    EXPECT_EQ(model->simTime, 33 * 30);
}

}  // namespace
