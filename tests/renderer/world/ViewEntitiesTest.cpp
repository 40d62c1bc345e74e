// View entities and draw surfaces: the draw-surface list's growth with its pointers kept, the
// small-batch limit, the running sort offset, one view entity per entity and view, the sky
// texture coordinates and the wobbling sky's transform.
#include "framework/console/CVar.h"
#include "gui/UserInterface.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "renderer/world/ViewEntities.h"
#include "tests/renderer/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

extern hxCVar r_limitBatchSize;

namespace {

// Puts a view of its own in tr.viewDef for each test and restores the old one afterwards. The
// functions under test take their view from that global, and number view entities and sort offsets
// through tr_viewCount and tr_sortOffset, so SetUp has to reset these too.
class ViewEntitiesTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        decls.Define("test/plain", "{ sort 3 { blend add map _white } }");
        decls.Define("test/sky", "{ sort 2 { blend add cubeMap _white texgen skybox } }");
        // The view lives in zeroed frame memory, so this placement new has no matching delete.
        view = new (R_FrameAllocZeroed(sizeof(hxViewDef))) hxViewDef();
        view->renderView.viewOrigin = hxVec3(10.0f, 20.0f, 30.0f);
        // Reads the view origin, so that has to be set first.
        R_BuildViewMatrix(view->renderView, view->worldSpace.modelMatrix, view->worldSpace.modelViewMatrix);
        savedView = tr.viewDef;
        tr.viewDef = view;
        // A new count makes view entities left from an earlier view stale, so the test starts with
        // none.
        tr_viewCount++;
        // With the offset at zero, the first surface appended sorts at its material's own value.
        tr_sortOffset = 0.0f;
    }
    void TearDown() override {
        tr.viewDef = savedView;
        r_limitBatchSize.SetInteger(0);
        ModelTest::TearDown();
    }
    // A surface of `numIndexes` indexes over three vertices.
    hxTriangleSurface* Surface(int numIndexes) {
        hxTriangleSurface* tri = R_CreateSurfaceTriangles();
        R_AllocSurfaceVertices(tri, 3);
        R_AllocSurfaceIndices(tri, numIndexes);
        tri->numVerts = 3;
        tri->numIndexes = numIndexes;
        // The indexes repeat 0, 1, 2, so a longer list draws the same triangle again; it serves
        // the tests that depend on the index count alone.
        for (int i = 0; i < numIndexes; i++) tri->indexes[i] = i % 3;
        tri->verts[0].position = hxVec3(0.0f, 0.0f, 0.0f);
        tri->verts[1].position = hxVec3(64.0f, 0.0f, 0.0f);
        tri->verts[2].position = hxVec3(0.0f, 64.0f, 8.0f);
        // The fixture remembers the surface until FreeSurfaces is called. TearDown does not do
        // that, so each test calls it at its end.
        made.push_back(tri);
        return tri;
    }
    void FreeSurfaces() {
        for (hxTriangleSurface* tri : made) R_FreeStaticTriSurfNow(tri);
        made.clear();
    }
    hxPixelRect Scissor() const {
        hxPixelRect r{};
        // Four different values, so that a swapped or missing field shows up when the rectangles
        // are compared.
        r.x1 = 1;
        r.y1 = 2;
        r.x2 = 300;
        r.y2 = 200;
        return r;
    }
    hxViewDef* view = nullptr;
    hxViewDef* savedView = nullptr;
    std::vector<hxTriangleSurface*> made;
};

TEST_F(ViewEntitiesTest, TheListStartsAt16384AndDoublesKeepingEveryPointer) {
    const hxMaterial* material = declManager->FindMaterial("test/plain", true);
    hxTriangleSurface* tri = Surface(3);
    // The first append creates the list. The loop below then adds 16383 more and fills it to the
    // last slot without making it grow.
    ASSERT_NE(R_AppendDrawSurface(tri, nullptr, nullptr, material, Scissor(), 0), nullptr);
    EXPECT_EQ(view->maxDrawSurfs, 16384);
    for (int i = 1; i < 16384; i++) R_AppendDrawSurface(tri, nullptr, nullptr, material, Scissor(), 0);
    EXPECT_EQ(view->maxDrawSurfs, 16384);
    // Taken before the list grows, because the append below replaces the array. Growth may move
    // the pointers but not the surfaces they point to, since other code can be holding them.
    const std::vector<hxDrawSurf*> before(view->drawSurfs, view->drawSurfs + 16384);
    hxDrawSurf** oldList = view->drawSurfs;
    R_AppendDrawSurface(tri, nullptr, nullptr, material, Scissor(), 0);
    EXPECT_EQ(view->numDrawSurfs, 16385);
    EXPECT_EQ(view->maxDrawSurfs, 32768);
    EXPECT_NE(view->drawSurfs, oldList);
    for (int i = 0; i < 16384; i++) ASSERT_EQ(view->drawSurfs[i], before[static_cast<size_t>(i)]) << i;
    // Equal material sorts keep their order through the running offset.
    for (int i = 1; i < view->numDrawSurfs; i++) ASSERT_LT(view->drawSurfs[i - 1]->sort, view->drawSurfs[i]->sort) << i;
    EXPECT_FLOAT_EQ(view->drawSurfs[0]->sort, 3.0f);
    FreeSurfaces();
}

// Checks that the inputs arrive unchanged on the surface, and that a plain material gets neither
// dynamic texture coordinates nor a generated coordinate block.
TEST_F(ViewEntitiesTest, AppendedSurfaceCarriesItsInputs) {
    const hxMaterial* material = declManager->FindMaterial("test/plain", true);
    hxTriangleSurface* tri = Surface(3);
    hxViewEntity space;
    hxDrawSurf* surf = R_AppendDrawSurface(tri, &space, nullptr, material, Scissor(), 8);
    ASSERT_NE(surf, nullptr);
    EXPECT_EQ(surf->geo, tri);
    EXPECT_EQ(surf->space, &space);
    EXPECT_EQ(surf->material, material);
    EXPECT_TRUE(surf->scissor.Equals(Scissor()));
    EXPECT_EQ(surf->dsFlags, 8);
    EXPECT_EQ(surf->dynamicTexCoords, 0);
    EXPECT_EQ(surf->texGenCache, nullptr);
    // Without a view nothing is appended.
    tr.viewDef = nullptr;
    // The missing view is answered with null, the same result as for a dropped surface, so callers
    // have to check what they get back.
    EXPECT_EQ(R_AppendDrawSurface(tri, &space, nullptr, material, Scissor(), 0), nullptr);
    // Put back before the cleanup, so that the rest of the fixture works with a valid view.
    tr.viewDef = view;
    FreeSurfaces();
}

// The limit counts indexes, not triangles, and a surface equal to it is dropped: 6 indexes fall at
// limit 6 while 9 stay. A limit of 0 turns the test off, so 3 indexes pass. In the last case a
// different flag, of value 2, does not save the surface.
TEST_F(ViewEntitiesTest, SmallBatchLimitDropsSurfacesUnlessFlagBit2) {
    const hxMaterial* material = declManager->FindMaterial("test/plain", true);
    const struct {
        int limit;
        int indexes;
        int flags;
        bool kept;
    } cases[] = {
        {6, 6, 0, false}, {6, 6, DSF_KEEP_SMALL_BATCH, true}, {6, 9, 0, true},
        {6, 3, 0, false}, {0, 3, 0, true},                    {6, 6, 2, false},
    };
    for (const auto& c : cases) {
        r_limitBatchSize.SetInteger(c.limit);
        const int before = view->numDrawSurfs;
        hxDrawSurf* surf = R_AppendDrawSurface(Surface(c.indexes), nullptr, nullptr, material, Scissor(), c.flags);
        EXPECT_EQ(surf != nullptr, c.kept) << c.limit << " " << c.indexes << " " << c.flags;
        // A dropped surface must leave the count alone, since a slot counted but not filled would
        // later be read as a surface.
        EXPECT_EQ(view->numDrawSurfs, before + (c.kept ? 1 : 0));
    }
    FreeSurfaces();
    // The description is text shown to users of the console, so its wording is fixed here.
    EXPECT_STREQ(r_limitBatchSize.GetDescription(), "culls batches to the renderer that are of this size or less");
}

TEST_F(ViewEntitiesTest, OneViewEntityPerEntityAndView) {
    hxRenderEntityLocal def;
    def.parms.origin = hxVec3(110.0f, 20.0f, 30.0f);
    // A quarter turn about z, so that a transposed or ignored axis gives a different matrix from
    // the expected one.
    def.parms.axis = hxMat3(hxVec3(0, 1, 0), hxVec3(-1, 0, 0), hxVec3(0, 0, 1));
    def.parms.viewSelector5 = 7;
    def.parms.modelDepthOffset = 0.25f;
    hxViewEntity* first = R_GetViewEntity(&def);
    hxViewEntity* again = R_GetViewEntity(&def);
    EXPECT_EQ(first, again);
    // The second request returned the same entity and must not link it again: the list has one
    // element with no successor, and the count stays at 1.
    EXPECT_EQ(view->viewEntitys, first);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(view->numViewEntitys, 1);
    EXPECT_EQ(first->entityDef, &def);
    EXPECT_EQ(first->weaponDepthHack, 7);
    EXPECT_FLOAT_EQ(first->modelDepthHack, 0.25f);
    // The entity at x = 110 and the view at x = 10 differ along that axis alone, giving 100 * 100
    // = 10000.
    EXPECT_FLOAT_EQ(first->distanceSquared, 100.0f * 100.0f);
    // The rectangle starts inside out, with its left limit far right of its right one. It is
    // empty, and the first rectangle merged into it sets both limits.
    EXPECT_EQ(first->scissor.x1, 32000);
    EXPECT_EQ(first->scissor.x2, -32000);
    float model[16], modelView[16];
    R_BuildModelMatrix(def.parms.axis, def.parms.origin, model);
    // The model matrix comes first and the view's matrix second. The product does not commute, so
    // swapping them would place the entity wrongly.
    R_MultiplyMatrix4(model, view->worldSpace.modelViewMatrix, modelView);
    for (int i = 0; i < 16; i++) {
        EXPECT_FLOAT_EQ(first->modelMatrix[i], model[i]) << i;
        EXPECT_FLOAT_EQ(first->modelViewMatrix[i], modelView[i]) << i;
    }
    // The next view makes a new one, prepended before the other entity's.
    hxRenderEntityLocal other;
    hxViewEntity* otherEntity = R_GetViewEntity(&other);
    EXPECT_EQ(view->viewEntitys, otherEntity);
    EXPECT_EQ(otherEntity->next, first);
    // The view itself stays the same; raising the count alone is enough to make the entity cached
    // on def stale, so the next request builds another.
    tr_viewCount++;
    EXPECT_NE(R_GetViewEntity(&def), first);
}

// Without tilt the spin has no effect, because the axis that it would carry around already lies on
// z.
TEST_F(ViewEntitiesTest, WobbleWithoutTiltIsARotationAboutZ) {
    const struct {
        float spin, rotate, t;
    } cases[] = {{0.0f, 0.0f, 0.0f}, {3.0f, 5.0f, 2.0f}, {-7.0f, 1.5f, 0.75f}};
    for (const auto& c : cases) {
        float m[16];
        R_WobbleSkyTransform(0.0f, c.spin, c.rotate, c.t, m);
        // The rotation is in turns per minute and t in seconds, as a full turn of 2 * PI over 60
        // gives PI / 30. The second case turns 5 * PI / 30 * 2 = PI / 3, or 60 degrees.
        const float r = c.rotate * hxMath::PI / 30.0f * c.t;
        // The last row is zero throughout, its final entry included, where an ordinary affine
        // matrix would have a 1.
        const float expected[16] = {std::cos(r), -std::sin(r), 0, 0, std::sin(r), std::cos(r), 0, 0,
                                    0,           0,            1, 0, 0,           0,           0, 0};
        for (int i = 0; i < 16; i++) EXPECT_NEAR(m[i], expected[i], 1e-5f) << i << " rotate " << c.rotate;
    }
}

TEST_F(ViewEntitiesTest, TiltedWobbleKeepsAnOrthonormalBasisAroundItsTiltedAxis) {
    for (float t : {0.0f, 0.4f, 3.0f, 11.0f}) {
        float m[16];
        R_WobbleSkyTransform(20.0f, 2.0f, 1.0f, t, m);
        hxVec3 col[3];
        // The basis vectors are read down the columns, so the elements of one vector are four
        // apart in the array.
        for (int c = 0; c < 3; c++) col[c] = hxVec3(m[c], m[4 + c], m[8 + c]);
        for (int a = 0; a < 3; a++) {
            EXPECT_NEAR(col[a].Length(), 1.0f, 1e-4f) << t;
            // The product of two vectors is their dot product, which is zero for a right angle.
            // Starting b at a + 1 covers each pair once.
            for (int b = a + 1; b < 3; b++) EXPECT_NEAR(col[a] * col[b], 0.0f, 1e-4f) << t;
        }
        // The third column leans 20 degrees from z.
        EXPECT_NEAR(col[2].z, std::cos(20.0f * hxMath::PI / 180.0f), 1e-5f);
        for (int i = 12; i < 16; i++) EXPECT_EQ(m[i], 0.0f);
    }
}

TEST_F(ViewEntitiesTest, SkyBoxCoordinatesAreVerticesLessTheLocalViewOrigin) {
    // The sky coordinates are stored in a temporary block of this global cache, so it has to be
    // running before the surface is appended.
    vertexCache.Init();
    const hxMaterial* sky = declManager->FindMaterial("test/sky", true);
    ASSERT_EQ(sky->FirstTexgen(), TG_SKYBOX_CUBE);
    hxTriangleSurface* tri = Surface(3);
    hxViewEntity space;
    // The space is raised by 100 along z without turning, so moving the view into it is a plain
    // subtraction.
    R_BuildModelMatrix(hxMat3::IDENTITY, hxVec3(0.0f, 0.0f, 100.0f), space.modelMatrix);
    hxDrawSurf* surf = R_AppendDrawSurface(tri, &space, nullptr, sky, Scissor(), 0);
    ASSERT_NE(surf, nullptr);
    ASSERT_NE(surf->texGenCache, nullptr);
    EXPECT_EQ(surf->texGenMatrix, nullptr);
    // The arena block's data, copied into the arena when the frame's upload runs.
    EXPECT_EQ(surf->texGenCache->size, 3 * 3 * static_cast<int>(sizeof(float)));
    const auto* st = static_cast<const float*>(surf->texGenCache->source);
    ASSERT_NE(st, nullptr);
    // The view (10, 20, 30) is (10, 20, -70) in the space.
    const hxVec3 local(10.0f, 20.0f, -70.0f);
    for (int v = 0; v < 3; v++) {
        // Vertex 1 at (64, 0, 0) gives (54, -20, 70), the direction from the viewer to the vertex
        // in the surface's own space.
        for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(st[3 * v + k], tri->verts[v].position[k] - local[k]) << v;
    }
    FreeSurfaces();
    vertexCache.Shutdown();
}

// A GUI that counts its frames.
class FrameCountingGui final : public hxUserInterface {
public:
    const char* SourceName() const override { return "guis/panel.gui"; }
    void SetStateText(const char*, const char*) override {}
    void SetStateFlag(const char*, bool) override {}
    void SetStateInteger(const char*, int) override {}
    void SetStateReal(const char*, float) override {}
    void RemoveStateKey(const char*) override {}
    const char* StateText(const char*) const override { return ""; }
    const hxDict& State() const override { return state; }
    void ForwardNamedEvent(const char*) override {}
    void SetActive(int, bool) override {}
    void NotifyStateChanged(int) override {}
    bool IsInteractive() const override { return false; }
    int StateTime() const override { return 0; }
    // The one override that records something. The others do nothing or return fixed answers, so
    // the list holds one entry per draw, with the time it was given.
    void DrawFrame(int time) override { times.push_back(time); }
    hxDict state;
    std::vector<int> times;
};

// The entity's space for a GUI surface: the surface faces a viewer below it and lies inside a
// projection of the identity.
hxViewEntity* GuiSurfaceSpace(hxViewDef* view, hxRenderEntityLocal* def) {
    view->renderView.viewOrigin = hxVec3(10.0f, 20.0f, -30.0f);
    view->renderView.time = 1234;
    // Steps of 5 land on elements 0, 5, 10 and 15, the diagonal of the matrix.
    for (int i = 0; i < 16; i += 5) view->projectionMatrix[i] = 1.0f;
    // Frustum planes that every point lies inside.
    for (int k = 0; k < 4; k++) view->frustum[k] = hxPlane(0.0f, 0.0f, 0.0f, -1.0f);
    hxViewEntity* space = R_GetViewEntity(def);
    // Done after the entity is fetched, because that call fills in both matrices from the entity
    // and the view.
    for (int i = 0; i < 16; i++) space->modelMatrix[i] = space->modelViewMatrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    // Shrinks the model by 128, so that a vertex at 64 lands at 0.5, inside the clip range of -1
    // to 1. The last diagonal element stays 1 and so does w.
    for (int i = 0; i < 3; i++) space->modelViewMatrix[i * 5] = 1.0f / 128.0f;
    return space;
}

TEST_F(ViewEntitiesTest, AnEntityGuiSurfaceDrawsItsGuiEachTimeItIsAdded) {
    decls.Define("test/panel", "{ guisurf entity2 }");
    decls.Define("test/wall", "{ { blend add map _white } }");
    hxRenderEntityLocal def;
    FrameCountingGui gui;
    // The material's entity2 counts from one, while the array counts from zero, so its GUI belongs
    // in slot 1.
    def.parms.guis[1] = &gui;
    hxViewEntity* space = GuiSurfaceSpace(view, &def);
    hxTriangleSurface* tri = Surface(3);
    // Together with vertex 2 this spreads the texture coordinates over two directions. A GUI is
    // placed on the surface through them, which needs a texture triangle that has an area.
    tri->verts[1].texCoords = hxVec2(1.0f, 0.0f);
    tri->verts[2].texCoords = hxVec2(0.0f, 1.0f);
    const hxMaterial* panel = declManager->FindMaterial("test/panel", true);
    ASSERT_EQ(panel->GetEntityGui(), 2);
    R_AppendDrawSurface(tri, space, &def.parms, panel, Scissor(), 0);
    R_AppendDrawSurface(tri, space, &def.parms, panel, Scissor(), 0);
    // The GUI is drawn during the append itself, once for each call, and receives the view's time.
    EXPECT_EQ(gui.times, (std::vector<int>{1234, 1234}));
    // Another material, the world's space or an empty GUI slot draw nothing.
    R_AppendDrawSurface(tri, space, &def.parms, declManager->FindMaterial("test/wall", true), Scissor(), 0);
    R_AppendDrawSurface(tri, nullptr, &def.parms, panel, Scissor(), 0);
    // The same surface drew its GUI before, so the empty slot is the one thing that can stop it
    // now.
    def.parms.guis[1] = nullptr;
    R_AppendDrawSurface(tri, space, &def.parms, panel, Scissor(), 0);
    EXPECT_EQ(gui.times.size(), 2u);
    FreeSurfaces();
}

// A GUI manager that hands out one GUI for every name, and counts the look-ups.
class OneGuiManager final : public hxUserInterfaceManager {
public:
    // The manager does not own the GUI; the test keeps it alive for longer than the manager is
    // used.
    explicit OneGuiManager(hxUserInterface* only) : gui(only) {}
    void Init() override {}
    void Shutdown() override {}
    void SetTime(int) override {}
    int Time() const override { return 0; }
    hxUserInterface* LookupGui(const char* name, bool, bool, bool) override {
        // Notes each name asked for, so a test can see both which file was wanted and how many
        // times.
        names.emplace_back(name);
        return gui;
    }
    void DrawGuiText(const char*, const char*, int, int, int, int) override {}
    hxUserInterface* NewGui() override { return nullptr; }
    hxUserInterface* gui;
    std::vector<std::string> names;
};

// "guisurf" with a file name loads that GUI for the material, which its surfaces show where the
// entity names none; the material holds the GUI until it is freed.
TEST_F(ViewEntitiesTest, AMaterialsOwnGuiShowsOnItsSurfaces) {
    FrameCountingGui gui;
    OneGuiManager guis(&gui);
    hxUserInterfaceManager* savedGuis = uiManager;
    // The global is swapped just while the material is parsed, and is restored before the first
    // ASSERT, which could leave the test early with a pointer to a local object.
    uiManager = &guis;
    decls.Define("test/ownpanel", "{ guisurf guis/test/panel.gui }");
    const hxMaterial* panel = declManager->FindMaterial("test/ownpanel", true);
    uiManager = savedGuis;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(guis.names, (std::vector<std::string>{"guis/test/panel.gui"}));
    EXPECT_EQ(panel->GlobalGui(), &gui);
    // The material has no stages at all, so the GUI alone makes it count as drawn.
    EXPECT_TRUE(panel->IsDrawn());
    EXPECT_TRUE(hxMaterial::HoldsGui(&gui));

    // Its GUI slots stay empty, so the draw below has to come from the material's own GUI.
    hxRenderEntityLocal def;
    hxViewEntity* space = GuiSurfaceSpace(view, &def);
    hxTriangleSurface* tri = Surface(3);
    tri->verts[1].texCoords = hxVec2(1.0f, 0.0f);
    tri->verts[2].texCoords = hxVec2(0.0f, 1.0f);
    R_AppendDrawSurface(tri, space, &def.parms, panel, Scissor(), 0);
    EXPECT_EQ(gui.times, (std::vector<int>{1234}));
    // Off screen it is not drawn.
    for (int k = 0; k < 4; k++) view->frustum[k] = hxPlane(0.0f, 0.0f, 0.0f, 1.0f);
    R_AppendDrawSurface(tri, space, &def.parms, panel, Scissor(), 0);
    EXPECT_EQ(gui.times.size(), 1u);
    FreeSurfaces();

    // The material holds a pointer to the GUI on this test's stack, so it has to let go before the
    // test ends. FindMaterial gives out a const pointer, hence the cast.
    const_cast<hxMaterial*>(panel)->FreeData();
    EXPECT_FALSE(hxMaterial::HoldsGui(&gui));
}

// A reference material's colour stands in for shader parameters 0-2: its first stage whose
// condition holds gives the colour, the last stage when none holds; the entity keeps its own.
TEST_F(ViewEntitiesTest, AReferenceMaterialGivesTheColourParameters) {
    decls.Define("test/tinted", "{ { blend add map _white\n red parm0\n green parm1\n blue parm2 } }");
    // The second stage takes its red from parm3, which shows that the reference material is
    // evaluated with the entity's own parameters: 0.6 goes in and comes out as red.
    decls.Define("test/reference", "{ { if parm4\n map _white\n red 0.25\n green 0.5\n blue 0.75 }"
                                   " { if parm5\n map _white\n red parm3\n green 0.125\n blue 1 } }");
    const hxMaterial* tinted = declManager->FindMaterial("test/tinted", true);
    const hxMaterial* reference = declManager->FindMaterial("test/reference", true);
    // The colours depend on parameters, so the material has no constant registers, and its values
    // have to be worked out for each surface.
    ASSERT_EQ(tinted->ConstantRegisters(), nullptr);
    const hxMaterialStage* stage = tinted->GetStage(0);
    const struct {
        const char* what;
        bool useReference;
        float parm4, parm5;
        hxVec3 colour;
    } cases[] = {
        {"no reference material", false, 1, 0, {0.9f, 0.8f, 0.7f}},
        {"the first stage holds", true, 1, 0, {0.25f, 0.5f, 0.75f}},
        {"both hold: the first", true, 1, 1, {0.25f, 0.5f, 0.75f}},
        {"only the second holds", true, 0, 1, {0.6f, 0.125f, 1.0f}},
        {"none holds: the last", true, 0, 0, {0.6f, 0.125f, 1.0f}},
    };
    hxTriangleSurface* tri = Surface(3);
    for (const auto& c : cases) {
        // The parameters are set anew for each case. The first three differ from what the
        // reference gives, so a colour that was not replaced would be noticed.
        hxRenderEntityParms parms;
        parms.shaderParms[0] = 0.9f;
        parms.shaderParms[1] = 0.8f;
        parms.shaderParms[2] = 0.7f;
        parms.shaderParms[3] = 0.6f;
        parms.shaderParms[4] = c.parm4;
        parms.shaderParms[5] = c.parm5;
        parms.material2 = c.useReference ? reference : nullptr;
        const hxDrawSurf* surf = R_AppendDrawSurface(tri, nullptr, &parms, tinted, Scissor(), 0);
        ASSERT_NE(surf, nullptr) << c.what;
        for (int k = 0; k < 3; k++) {
            // The stage does not hold the colour itself but register numbers; the values are
            // looked up in the surface's registers.
            EXPECT_FLOAT_EQ(surf->shaderRegisters[stage->colorRegisters[k]], c.colour[k]) << c.what << " channel " << k;
        }
        // The colour is replaced for the evaluation alone. Writing it into the entity's parameters
        // would tint its other surfaces as well.
        EXPECT_FLOAT_EQ(parms.shaderParms[0], 0.9f) << c.what;
    }
    FreeSurfaces();
}

}  // namespace
