// A render demo recorded on a real context plays back into a fresh world and draws what was
// recorded: the entity the game showed, with the model it built in memory, seen from the
// recorded view.
#include "framework/files/DemoFile.h"
#include "framework/session/Session.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/backend/GLMaterialFixture.h"
#include "tests/support/RecordingDemoSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// One area, all of space above x = -10000, with nothing of its own to draw.
constexpr const char* OPEN_PROC =
    "PROC \"4\"\n1234\nmodel { \"_area0\" 0 0 }\ninterAreaPortals { 1 0\n}\nnodes { 1\n( 1 0 0 10000 ) -1 0\n}\n";

// Holds two worlds. Just the first loads the map here; the second stays fresh, so what it draws
// has to come from the demo.
class RenderDemoReadBackTest : public GLMaterialFixture {
protected:
    void SetUp() override {
        GLMaterialFixture::SetUp();
        renderModelManager->Init();
        // The file must be in the test file system before InitFromMap asks for it.
        TestFileSystem().Put("maps/open.proc", OPEN_PROC, 1);
        world = static_cast<hxRenderWorldLocal*>(tr.CreateRenderWorld());
        played = static_cast<hxRenderWorldLocal*>(tr.CreateRenderWorld());
        ASSERT_TRUE(world->InitFromMap("maps/open"));
        savedSession = session;
    }
    void TearDown() override {
        // The session is restored first, so that nothing torn down below can still reach the
        // recording one.
        session = savedSession;
        tr.DestroyRenderWorld(played);
        tr.DestroyRenderWorld(world);
        renderModelManager->Shutdown();
        GLMaterialFixture::TearDown();
    }
    // A square 100 units across at height 5 under the origin, facing both ways.
    hxRenderModel* MadeSquare() {
        hxRenderModel* made = renderModelManager->AllocModel();
        made->StartEmpty("_square_made_by_game");
        hxModelSurface surface;
        surface.material = solid;
        surface.geometry = renderModelManager->NewSurfaceTriangles(4, 12);
        hxTriangleSurface* tri = surface.geometry;
        tri->numVerts = 4;
        tri->numIndexes = 12;
        const float corners[4][2] = {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
        for (int i = 0; i < 4; i++) {
            // Clears the fields that are not set below, so no vertex carries leftover memory.
            std::memset(&tri->verts[i], 0, sizeof(hxDrawVert));
            tri->verts[i].position = hxVec3(corners[i][0], corners[i][1], 5.0f);
            tri->verts[i].normal = hxVec3(0, 0, 1);
            for (uint8_t& c : tri->verts[i].color) c = 255;
        }
        // Two triangles wound one way and the same two wound the other way, 4 x 3 = 12 indexes, so
        // the square shows from above and below.
        const int indexes[12] = {0, 1, 2, 0, 2, 3, 2, 1, 0, 3, 2, 0};
        for (int i = 0; i < 12; i++) tri->indexes[i] = indexes[i];
        // Needs the final positions and comes before the surface is added, so that the model is
        // completed with valid bounds.
        R_ComputeSurfaceBounds(tri);
        made->AppendSurface(surface);
        made->CompleteSurfaces();
        return made;
    }
    // Looking straight down from 100 above the square, 90 degrees each way.
    static hxRenderViewParms FromAbove() {
        hxRenderViewParms view;
        view.width = 640;
        view.height = 480;
        view.fovX = 90.0f;
        view.fovY = 90.0f;
        // The eye is 105 - 5 = 100 above the square. At 90 degrees the view reaches 100 to each
        // side, 200 across, so the 100-unit square fills half of it each way.
        view.viewOrigin = hxVec3(0.0f, 0.0f, 105.0f);
        view.viewAxis = hxMat3(hxVec3(0, 0, -1), hxVec3(0, 1, 0), hxVec3(1, 0, 0));
        view.time = 1000;
        return view;
    }
    std::vector<uint8_t> Draw(hxRenderWorldLocal* target, const hxRenderViewParms& view) {
        R_ClearCommandChain();
        tr.StartFrame(640, 480);
        target->RenderScene(&view, 0x10);
        return Read();
    }
    // Steps four bytes per pixel and tests red and blue; green is not looked at.
    static int Red(const std::vector<uint8_t>& rgba) {
        int n = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) n += rgba[i] > 200 && rgba[i + 2] < 50 ? 1 : 0;
        return n;
    }

    hxRenderWorldLocal* world = nullptr;
    hxRenderWorldLocal* played = nullptr;
    hxRecordingDemoSession recording;
    hxSession* savedSession = nullptr;
};

TEST_F(RenderDemoReadBackTest, APlayedBackFrameDrawsTheRecordedEntity) {
    hxRenderModel* made = MadeSquare();
    hxRenderEntityParms parms;
    parms.model = made;
    parms.bounds = made->GetBounds(nullptr);
    parms.shaderParms[0] = 1.0f;
    parms.shaderParms[3] = 1.0f;
    int recorded = 0;
    {
        hxDemoFile out;
        ASSERT_TRUE(out.OpenForWriting("demos/readback.demo"));
        recording.world = world;
        recording.demo = &out;
        // The global session must point at the recorder before the world is changed, so that the
        // changes and the draw can reach the demo file.
        session = &recording;
        // The world is written first, so the entity made next enters the demo as a later change.
        world->WriteWorldToDemo(&out);
        const int handle = world->CreateEntityDef(parms);
        world->PushEntityDefs();
        recorded = Red(Draw(world, FromAbove()));
        // The playback loop below expects a 1 ahead of each command, so the end of the frame is
        // written in that form too.
        out.WriteChar(1);
        out.WriteChar(17);   // the render system's end of the frame
        session = savedSession;
        out.Close();
        // The recording session is gone by now, so removing the entity does not become part of the
        // demo.
        world->FreeEntityDef(handle);
    }
    // The square covers a quarter of the view.
    EXPECT_GT(recorded, 640 * 480 / 5);
    // Freed before playback, so the second world has to rebuild the model from the demo data.
    renderModelManager->FreeModel(made);

    hxDemoFile in;
    ASSERT_TRUE(in.OpenForReading("demos/readback.demo"));
    hxRenderViewParms view;
    hxRenderViewParms skyView;
    bool ended = false;
    // The limit of 16 commands turns a missing end of frame into a failed check and not an endless
    // loop.
    for (int i = 0; i < 16 && !ended; i++) {
        char stream = 0;
        ASSERT_EQ(in.ReadChar(stream), 1);
        ASSERT_EQ(stream, 1);
        ended = played->PlayDemoCommand(&in, &view, &skyView, nullptr);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(view.viewOrigin, hxVec3(0.0f, 0.0f, 105.0f));
    // Both draws use the same size and view, so the counts must match exactly, not roughly.
    EXPECT_EQ(Red(Draw(played, view)), recorded);
}

}  // namespace
