// Models that change under the entities showing them, on a real context: "reloadModels" rebuilds
// an entity's references on the new surfaces, so a height field grown out of its old bounds is
// drawn where it now reaches; a freed model is taken from the entities that showed it.
#include "framework/console/CVar.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/backend/GLMaterialFixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

namespace {

// One area, all of space above x = -10000, with nothing of its own to draw.
constexpr const char* OPEN_PROC =
    "PROC \"4\"\n1234\nmodel { \"_area0\" 0 0 }\ninterAreaPortals { 1 0\n}\nnodes { 1\n( 1 0 0 10000 ) -1 0\n}\n";

// An n x n height field of samples all at 5: 10 units apart, x from 0 and y from 0 down.
std::string FlatField(int n) {
    std::string bytes;
    for (int i = 0; i < n * n; i++) {
        const uint32_t u = std::bit_cast<uint32_t>(5.0f);
        for (int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<char>((u >> shift) & 0xFF));
    }
    return bytes;
}

class ModelReloadReadBackTest : public GLMaterialFixture {
protected:
    void SetUp() override {
        GLMaterialFixture::SetUp();
        renderModelManager->Init();
        world = static_cast<hxRenderWorldLocal*>(tr.CreateRenderWorld());
        TestFileSystem().Put("maps/open.proc", OPEN_PROC, 1);
        ASSERT_TRUE(world->InitFromMap("maps/open"));
    }
    void TearDown() override {
        tr.DestroyRenderWorld(world);
        renderModelManager->Shutdown();
        GLMaterialFixture::TearDown();
    }
    // Red where the entity is drawn, over the blue clear.
    int Entity(const hxRenderModel* model) {
        hxRenderEntityParms parms;
        parms.model = model;
        parms.customShader = solid;
        parms.shaderParms[0] = 1.0f;
        parms.shaderParms[3] = 1.0f;
        return world->CreateEntityDef(parms);
    }
    // Looking straight down from 100 above (px, py), 90 degrees each way: 200 units of the
    // ground across the view.
    std::vector<uint8_t> DrawFromAbove(float px, float py) {
        hxRenderViewParms view;
        view.width = 640;
        view.height = 480;
        view.fovX = 90.0f;
        view.fovY = 90.0f;
        view.viewOrigin = hxVec3(px, py, 105.0f);
        view.viewAxis = hxMat3(hxVec3(0, 0, -1), hxVec3(0, 1, 0), hxVec3(1, 0, 0));
        view.time = 1000;
        world->PushEntityDefs();
        // A frame of its own: the surfaces' vertices reach their buffers through its commands.
        R_ClearCommandChain();
        tr.StartFrame(640, 480);
        world->RenderScene(&view, 0);
        return Read();
    }
    static int Red(const std::vector<uint8_t>& rgba) {
        int n = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) n += rgba[i] > 200 && rgba[i + 2] < 50 ? 1 : 0;
        return n;
    }

    // Made by the render system, so that its model operations reach it.
    hxRenderWorldLocal* world = nullptr;
};

TEST_F(ModelReloadReadBackTest, AReloadedModelIsDrawnWhereItsNewShapeReaches) {
    // 20 units square at first; the far view sees the ground from 50 to 250 units away.
    TestFileSystem().Put("models/field.flt", FlatField(3));
    hxRenderModel* model = renderModelManager->LookupModel("models/field.flt");
    ASSERT_FALSE(model->IsDefaulted());
    const int handle = Entity(model);
    EXPECT_EQ(Red(DrawFromAbove(150.0f, -150.0f)), 0);
    EXPECT_GT(Red(DrawFromAbove(10.0f, -10.0f)), 1000);

    // The file now holds a field 300 units square, reaching under the far view.
    TestFileSystem().Put("models/field.flt", FlatField(31));
    renderModelManager->ReloadModelFiles(true);
    EXPECT_EQ(world->GetRenderEntity(handle)->model, model);
    EXPECT_FLOAT_EQ(model->GetBounds(nullptr)[1].x, 300.0f);
    // The whole view is ground now.
    EXPECT_GT(Red(DrawFromAbove(150.0f, -150.0f)), 640 * 480 * 9 / 10);
}

TEST_F(ModelReloadReadBackTest, AFreedModelLeavesTheEntitiesThatShowedIt) {
    TestFileSystem().Put("models/field.flt", FlatField(3));
    hxRenderModel* loaded = renderModelManager->LookupModel("models/field.flt");
    // A copy of the field's surfaces in a model of the game's own making.
    hxRenderModel* made = renderModelManager->AllocModel();
    auto* copy = static_cast<hxRenderModelStatic*>(made);
    copy->StartEmpty("made");
    hxModelSurface surface = *loaded->SurfaceAt(0);
    surface.geometry = R_CopySurfaceTriangles(surface.geometry);
    copy->AppendSurface(surface);
    copy->CompleteSurfaces();
    const int shown = Entity(made);
    const int other = Entity(loaded);
    EXPECT_GT(Red(DrawFromAbove(10.0f, -10.0f)), 1000);
    ASSERT_NE(world->EntityDef(shown)->entityRefs, nullptr);

    renderModelManager->FreeModel(made);
    EXPECT_EQ(world->GetRenderEntity(shown)->model, nullptr);
    EXPECT_EQ(world->EntityDef(shown)->entityRefs, nullptr);
    EXPECT_EQ(world->GetRenderEntity(other)->model, loaded);
    // Only the file's model is left to draw, in the same place.
    world->FreeEntityDef(other);
    EXPECT_EQ(Red(DrawFromAbove(10.0f, -10.0f)), 0);
}

}  // namespace
