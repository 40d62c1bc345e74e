// The GUI model: clipping of rectangles and triangles, surfaces per material and colour, the
// full-screen emission and the demo form written and read back (with malformed records).
#include "framework/files/DemoFile.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GuiModel.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/image/MaterialTestSupport.h"
#include "tests/support/NullDecl.h"
#include "tests/support/RealCVars.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Fills a GUI model through its drawing calls and checks the vertex, index and surface lists it
// builds, then the views and demo records made from them. Drawing appends to the lists, and a
// change of material or colour opens a new surface with its own index base. Emission turns those
// surfaces into draw surfaces, either in a new full-screen view or in the view tr.viewDef points
// to. The fixture supplies two parsed materials and marks GL as initialised, since the model
// ignores drawing and colour calls without it. Tests that touch the global command chain, crop,
// view pointer or console variables put them back themselves.
class GuiModelTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        saved = glConfig;
        glConfig.isInitialized = true;   // collecting is GL-free, but only runs with GL up
        // The declarations have to be loaded before the lookups below. Two distinct materials are
        // needed so that a change of material can be told from a change of colour.
        Load("textures/a\n{\n{ blend add\nmap textures/a.tga\n}\n}\ntextures/b\n{\n{ blend add\nmap "
             "textures/b.tga\n}\n}\n");
        a = declManagerLocal.FindMaterial("textures/a", false);
        b = declManagerLocal.FindMaterial("textures/b", false);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // A cleared model still has one open surface, so Surfaces()[0] can be read before anything
        // is drawn.
        model.Clear();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: this fixture's change first, then the base
        // fixture.
        glConfig = saved;
        MaterialFixture::TearDown();
    }

    hxGLConfig saved;
    const hxMaterial* a = nullptr;
    const hxMaterial* b = nullptr;
    hxGuiModel model;
};

TEST_F(GuiModelTest, RectanglesAreClippedToTheScreenWithTheirTextureCoordinates) {
    const struct {
        float x, y, w, h;
        int verts;            // 0: nothing drawn
        float x0, x1, s0, s1;
    } cases[] = {
        {-10, 0, 20, 10, 4, 0, 10, 0.5f, 1.0f},     // half off the left edge
        {-30, 0, 20, 10, 0, 0, 0, 0, 0},            // wholly left of the screen
        {630, 0, 20, 10, 4, 630, 640, 0.0f, 0.5f},  // half off the right edge
        {100, 0, 20, 10, 4, 100, 120, 0.0f, 1.0f},  // inside
        {100, 0, 0, 10, 0, 0, 0, 0, 0},             // no width
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        model.Clear();
        // s runs from 0 to 1 over the full width, so cutting 10 of 20 units moves it by 10 / 20 =
        // 0.5: at the start for a left cut, at the end for a right cut.
        model.DrawStretchPic(c.x, c.y, c.w, c.h, 0.0f, 0.0f, 1.0f, 1.0f, a);
        ASSERT_EQ(model.Verts().Num(), c.verts);
        // A rectangle with nothing visible adds no vertices, so there are no corners to read.
        if (c.verts == 0) continue;
        EXPECT_EQ(model.Indexes().Num(), 6);
        // Corner 0 is (x, y) with s1; corner 1 is (x + w, y) with s2.
        EXPECT_FLOAT_EQ(model.Verts()[0].position.x, c.x0);
        EXPECT_FLOAT_EQ(model.Verts()[1].position.x, c.x1);
        EXPECT_FLOAT_EQ(model.Verts()[0].texCoords.x, c.s0);
        EXPECT_FLOAT_EQ(model.Verts()[1].texCoords.x, c.s1);
        EXPECT_FLOAT_EQ(model.Verts()[0].normal.z, 1.0f);
        EXPECT_FLOAT_EQ(model.Verts()[0].tangents[1].y, 1.0f);
    }
}

TEST_F(GuiModelTest, SurfacesSplitOnMaterialAndColourChanges) {
    model.DrawStretchPic(0, 0, 10, 10, 0, 0, 1, 1, a);
    // Same material and colour as the first rectangle, so it joins that surface: 2 * 4 vertices
    // and 2 * 6 indexes.
    model.DrawStretchPic(20, 0, 10, 10, 0, 0, 1, 1, a);
    ASSERT_EQ(model.Surfaces().Num(), 1);
    EXPECT_EQ(model.Surfaces()[0].numVerts, 8);
    EXPECT_EQ(model.Surfaces()[0].numIndexes, 12);
    // Indexes are relative to the surface's first vertex: the second quad's start at 4.
    EXPECT_EQ(model.Indexes()[6], 3 + 4);

    model.SetColor(1, 1, 1, 1);   // the same colour starts nothing
    EXPECT_EQ(model.Surfaces().Num(), 1);
    model.SetColor(1, 0, 0, 1);
    model.DrawStretchPic(40, 0, 10, 10, 0, 0, 1, 1, a);
    ASSERT_EQ(model.Surfaces().Num(), 2);
    // The first surface holds vertices 0 to 7, so the new one starts at 8.
    EXPECT_EQ(model.Surfaces()[1].firstVert, 8);
    EXPECT_EQ(model.Surfaces()[1].color[1], 0.0f);
    // A rectangle's first index is its corner 3. Had the index base carried on from the first
    // surface, this would be 3 + 8 = 11.
    EXPECT_EQ(model.Indexes()[12], 3);   // relative to the new surface

    model.DrawStretchPic(60, 0, 10, 10, 0, 0, 1, 1, b);
    ASSERT_EQ(model.Surfaces().Num(), 3);
    EXPECT_EQ(model.Surfaces()[2].material, b);
    EXPECT_EQ(model.Surfaces()[2].color[0], 1.0f);   // the colour carries over
}

// A material change asks the material to load; with a single declaration file only the list
// form leaves that out.
TEST_F(GuiModelTest, EveryFormButTheListLoadsTheMaterialFromASingleDeclarationFile) {
    // Counts the parse requests a material passes to its base, which makes loading visible without
    // a declaration file.
    struct CountingBase final : hxNullDeclBase {
        int parses = 0;
        void EnsureParsed() override { parses++; }
    };
    const hxDrawVert quad[3] = {R_MakeGuiVert(0, 0, 0, 0, 0), R_MakeGuiVert(10, 0, 0, 1, 0),
                                R_MakeGuiVert(0, 10, 0, 0, 1)};
    const int indexes[3] = {0, 1, 2};
    // Of the six combinations, only the triangle list with the single-file setting on leaves the
    // material unparsed.
    const struct {
        const char* single;
        int form;   // 0 rectangle, 1 triangle list, 2 triangle
        int parses;
    } cases[] = {{"1", 0, 1}, {"1", 1, 0}, {"1", 2, 1}, {"0", 0, 1}, {"0", 1, 1}, {"0", 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.single) + " " + std::to_string(c.form));
        hxRealCVars::Set("com_SingleDeclFile", c.single);
        CountingBase base;
        hxMaterial material;
        material.base = &base;
        model.Clear();
        if (c.form == 0) model.DrawStretchPic(0, 0, 10, 10, 0, 0, 1, 1, &material);
        if (c.form == 1) model.DrawStretchPic(quad, indexes, 3, 3, &material, false, 0, 0, 640, 480);
        if (c.form == 2) {
            model.DrawStretchTri(hxVec2(0, 0), hxVec2(1, 0), hxVec2(0, 1), hxVec2(0, 0), hxVec2(1, 0), hxVec2(0, 1),
                                 &material);
        }
        EXPECT_EQ(base.parses, c.parses);
        // The geometry is collected in each case, so a skipped load does not mean a skipped draw.
        EXPECT_GT(model.Verts().Num(), 0);
        // The material and its base die at the end of this pass. The model must first drop the
        // surface that refers to the material, and the material its pointer to the base.
        model.Clear();
        material.base = nullptr;
    }
    // The variable outlives the test, so it is put back for the ones that follow.
    hxRealCVars::Set("com_SingleDeclFile", "0");
}

TEST_F(GuiModelTest, WithoutOpenGLNothingIsCollected) {
    glConfig.isInitialized = false;
    model.SetColor(1, 0, 0, 1);
    model.DrawStretchPic(0, 0, 10, 10, 0, 0, 1, 1, a);
    model.DrawStretchTri(hxVec2(0, 0), hxVec2(1, 0), hxVec2(0, 1), hxVec2(0, 0), hxVec2(1, 0), hxVec2(0, 1), a);
    EXPECT_EQ(model.Verts().Num(), 0);
    // The colour change was ignored as well: green is still 1, not the 0 passed to SetColor.
    EXPECT_EQ(model.Surfaces()[0].color[1], 1.0f);
}

TEST_F(GuiModelTest, ClippedTriangleWithOneCornerOutsideBecomesTwoTriangles) {
    const hxDrawVert verts[3] = {R_MakeGuiVert(10, 10, 0, 0, 0), R_MakeGuiVert(30, 10, 0, 1, 0),
                                 R_MakeGuiVert(10, 30, 0, 0, 1)};
    const int indexes[3] = {0, 1, 2};
    // The clip edge x = 20 cuts off only corner 1 at (30, 10). Its two edges are cut at (20, 10)
    // and (20, 20), which with corners 0 and 2 gives four vertices, drawn as a fan of two
    // triangles.
    model.DrawStretchPic(verts, indexes, 3, 3, a, true, 0, 0, 20, 100);
    ASSERT_EQ(model.Verts().Num(), 4);
    ASSERT_EQ(model.Indexes().Num(), 6);
    const int fan[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; i++) EXPECT_EQ(model.Indexes()[i], fan[i]);
    for (int i = 0; i < 4; i++) {
        const hxDrawVert& v = model.Verts()[i];
        // The 0.1 allows for a vertex lying slightly past the edge.
        EXPECT_LE(v.position.x, 20.0f + 0.1f);
        // s follows x across the clipped edge: s = (x - 10) / 20 on this triangle.
        EXPECT_NEAR(v.texCoords.x, (v.position.x - 10.0f) / 20.0f, 1e-5f);
    }
    // Wholly inside: used unchanged; wholly outside: dropped.
    model.Clear();
    model.DrawStretchPic(verts, indexes, 3, 3, a, true, 0, 0, 640, 480);
    EXPECT_EQ(model.Verts().Num(), 3);
    model.Clear();
    // The clip rectangle starts at (100, 100), beyond the triangle's largest x and y of 30.
    model.DrawStretchPic(verts, indexes, 3, 3, a, true, 100, 100, 200, 200);
    EXPECT_EQ(model.Verts().Num(), 0);
}

TEST_F(GuiModelTest, TrianglesTakeTheirIndexesSecondFirstThird) {
    // Puts four vertices in front of the triangle, so its indexes show the base as well as the
    // order: 4 + 1, 4 + 0, 4 + 2.
    model.DrawStretchPic(0, 0, 10, 10, 0, 0, 1, 1, a);
    model.DrawStretchTri(hxVec2(1, 2), hxVec2(3, 4), hxVec2(5, 6), hxVec2(0, 0), hxVec2(1, 0), hxVec2(0, 1), a);
    ASSERT_EQ(model.Indexes().Num(), 9);
    EXPECT_EQ(model.Indexes()[6], 5);
    EXPECT_EQ(model.Indexes()[7], 4);
    EXPECT_EQ(model.Indexes()[8], 6);
    // Only the indexes are swapped. The vertices keep the argument order, so vertex 5 is the
    // second corner, (3, 4), with its own texture coordinates.
    EXPECT_FLOAT_EQ(model.Verts()[5].position.x, 3.0f);
    EXPECT_FLOAT_EQ(model.Verts()[5].texCoords.x, 1.0f);
}

// The draw-view commands of the current command list.
std::vector<const hxViewDef*> IssuedViews() {
    std::vector<const hxViewDef*> views;
    for (const hxRenderCommand* c = R_CurrentFrameData().cmdHead; c != nullptr; c = c->next) {
        // The id is tested before the cast, because only a draw-view command has a viewDef to
        // read.
        if (c->commandId == RCMD_DRAW_VIEW) views.push_back(reinterpret_cast<const hxDrawViewCommand*>(c)->viewDef);
    }
    return views;
}

TEST_F(GuiModelTest, FullScreenEmissionIssuesOneOrthographicViewOnlyWhenThereIsSomething) {
    // The command chain is shared by the whole renderer, so commands left by an earlier test would
    // be counted here.
    R_ClearCommandChain();
    tr.pc.c_numViews = 0;
    model.EmitFullScreen();
    EXPECT_TRUE(IssuedViews().empty());
    EXPECT_EQ(tr.pc.c_numViews, 0);

    // A crop that is not 640 x 480 separates the two sizes: the viewport follows the crop, while
    // the projection stays in GUI units.
    tr.renderCrops[0] = hxRenderCrop{0, 0, 800, 600};
    tr.currentRenderCrop = 0;
    model.DrawStretchPic(0, 0, 10, 10, 0, 0, 1, 1, a);
    model.SetColor(0, 1, 0, 1);
    model.DrawStretchPic(20, 0, 10, 10, 0, 0, 1, 1, a);
    model.EmitFullScreen();
    const std::vector<const hxViewDef*> views = IssuedViews();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(tr.pc.c_numViews, 1);   // a 2D view counts in the frame statistics too
    const hxViewDef& view = *views[0];
    EXPECT_EQ(view.flags, 2);
    EXPECT_EQ(view.numDrawSurfs, 2);
    EXPECT_EQ(view.viewport.x1, 0);
    // Viewport bounds are inclusive, so a width of 800 ends at 799.
    EXPECT_EQ(view.viewport.x2, 799);
    EXPECT_EQ(view.viewport.y2, 599);
    EXPECT_EQ(view.scissor.x2, 799);
    // This is 2 / 640, and the y scale is -2 / 480. With the translations of -1 and 1, GUI point
    // (0, 0) goes to (-1, 1), the top left, and (640, 480) to (1, -1), the bottom right.
    EXPECT_FLOAT_EQ(view.projectionMatrix[0], 0.003125f);
    EXPECT_FLOAT_EQ(view.projectionMatrix[5], -0.0041666668f);
    EXPECT_FLOAT_EQ(view.projectionMatrix[10], -2.0f);
    EXPECT_FLOAT_EQ(view.projectionMatrix[12], -1.0f);
    EXPECT_FLOAT_EQ(view.projectionMatrix[13], 1.0f);
    // The second surface carries its colour as the material's parameter registers.
    const hxDrawSurf* green = view.drawSurfs[1];
    // Just the second rectangle's four vertices, not the eight of the whole model.
    EXPECT_EQ(green->geo->numVerts, 4);
    ASSERT_NE(green->shaderRegisters, nullptr);
    EXPECT_FLOAT_EQ(green->shaderRegisters[EXP_REG_PARM0 + 0], 0.0f);
    EXPECT_FLOAT_EQ(green->shaderRegisters[EXP_REG_PARM0 + 1], 1.0f);
    EXPECT_EQ(green->dsFlags, 0);   // not the render system's own model
    // The chain and the crop are global, so both are emptied for later tests.
    R_ClearCommandChain();
    tr.renderCrops[0] = hxRenderCrop{};
}

TEST_F(GuiModelTest, EmittingIntoTheCurrentViewCombinesTheModelMatrixWithTheView) {
    hxViewDef view;
    // An id other than 0 or 1 lets the weaponDepthHack check below tell a view id from a plain
    // true.
    view.viewId = 3;
    // Every fifth element lies on the diagonal of a 4 x 4 matrix, so this is a uniform scale of 2.
    for (int i = 0; i < 16; i++) view.worldSpace.modelViewMatrix[i] = (i % 5 == 0) ? 2.0f : 0.0f;
    float model16[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    model.DrawStretchPic(0, 0, 10, 10, 0, 0, 1, 1, a);
    hxViewDef* saved = tr.viewDef;
    tr.viewDef = &view;
    model.EmitToCurrentView(model16, true);
    // Restored before the assertions: a failing ASSERT returns at once and would leave the global
    // pointing at a dead local.
    tr.viewDef = saved;
    ASSERT_EQ(view.numDrawSurfs, 1);
    const hxViewEntity* space = view.drawSurfs[0]->space;
    EXPECT_FLOAT_EQ(space->modelMatrix[12], 10.0f);
    // The translation row times the view's scale of 2.
    EXPECT_FLOAT_EQ(space->modelViewMatrix[12], 20.0f);
    // 30 * 2; together with element 12 this shows that the translation goes through the view
    // matrix and is not copied.
    EXPECT_FLOAT_EQ(space->modelViewMatrix[14], 60.0f);
    EXPECT_FLOAT_EQ(space->modelViewMatrix[0], 2.0f);
    EXPECT_EQ(space->weaponDepthHack, 3);   // the depth hack belongs to this view
}

TEST_F(GuiModelTest, DemoFormRoundTripsAndMalformedRecordsAreRefused) {
    // The first surface holds a clipped rectangle and the second a triangle in another colour and
    // material, so the record has to carry differing counts, colours and names.
    model.DrawStretchPic(-10, 0, 20, 10, 0, 0, 1, 1, a);
    model.SetColor(0.5f, 0.25f, 1, 1);
    model.DrawStretchTri(hxVec2(1, 2), hxVec2(3, 4), hxVec2(5, 6), hxVec2(0, 0), hxVec2(1, 0), hxVec2(0, 1), b);
    {
        hxDemoFile out;
        ASSERT_TRUE(out.OpenForWriting("demos/gui.demo"));
        model.WriteToDemo(&out);
        // The file is closed before it is opened for reading below.
        out.Close();
    }
    hxGuiModel back;
    {
        hxDemoFile in;
        ASSERT_TRUE(in.OpenForReading("demos/gui.demo"));
        ASSERT_TRUE(back.ReadFromDemo(&in));
        in.Close();
    }
    // Fatal on a mismatch, because the loop below indexes the read model by the written model's
    // count.
    ASSERT_EQ(back.Surfaces().Num(), model.Surfaces().Num());
    for (int i = 0; i < model.Surfaces().Num(); i++) {
        const hxGuiModelSurface& s = model.Surfaces()[i];
        const hxGuiModelSurface& r = back.Surfaces()[i];
        // Compared as pointers: reading has to find the same material object again, not an equal
        // one.
        EXPECT_EQ(r.material, s.material);
        EXPECT_EQ(r.numVerts, s.numVerts);
        EXPECT_EQ(r.firstIndex, s.firstIndex);
        for (int k = 0; k < 4; k++) EXPECT_EQ(r.color[k], s.color[k]);
    }
    ASSERT_EQ(back.Verts().Num(), model.Verts().Num());
    EXPECT_FLOAT_EQ(back.Verts()[1].texCoords.x, model.Verts()[1].texCoords.x);
    ASSERT_EQ(back.Indexes().Num(), model.Indexes().Num());
    for (int i = 0; i < model.Indexes().Num(); i++) EXPECT_EQ(back.Indexes()[i], model.Indexes()[i]);

    // Arbitrary bytes: refused or read, never a crash; what is read stays inside its lists.
    std::mt19937 random(83);
    for (int round = 0; round < 200; round++) {
        // Lengths run from 0 to 199, so an empty file can come up too.
        std::string bytes(static_cast<size_t>(random() % 200), '\0');
        for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
        // Even rounds with at least four bytes begin with 1, 0, 0, 0, a small little-endian
        // integer that random bytes would hardly ever give.
        if (round % 2 == 0 && bytes.size() >= 4) bytes[0] = 1, bytes[1] = bytes[2] = bytes[3] = 0;
        {
            hxDemoFile out;
            ASSERT_TRUE(out.OpenForWriting("demos/junk.demo"));
            out.Write(bytes.data(), static_cast<int>(bytes.size()));
            out.Close();
        }
        hxDemoFile in;
        ASSERT_TRUE(in.OpenForReading("demos/junk.demo"));
        hxGuiModel junk;
        try {
            if (junk.ReadFromDemo(&in)) {
                for (int i = 0; i < junk.Surfaces().Num(); i++) {
                    const hxGuiModelSurface& s = junk.Surfaces()[i];
                    // Each surface's range has to end inside the lists, or drawing it would read
                    // past them.
                    EXPECT_LE(s.firstVert + s.numVerts, junk.Verts().Num());
                    EXPECT_LE(s.firstIndex + s.numIndexes, junk.Indexes().Num());
                }
            }
        } catch (const hxException&) {
            // A bad string index is the demo reader's error; the model is left as it was.
        }
        // Reached after a successful read, a refusal and a caught exception alike.
        in.Close();
    }
}

}  // namespace
