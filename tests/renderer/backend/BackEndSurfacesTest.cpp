// The surface helpers under the recording GL layer: matrix loads per space, the depth hacks,
// scissor changes, element counts with r_singleTriangle, immediate drawing and view start.
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndSurfaces.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/model/MD5WTestMesh.h"
#include "tests/support/RealCVars.h"
#include "tests/support/RecordingGL.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Feeds small surfaces to the back end's drawing helpers and checks the GL calls they issue and
// the counters they raise. The fixture sets the shared backEnd and glConfig to known values and
// keeps a recorder alive for the whole test; the checks then pick calls out of the recording by
// prefix. Surface walks take RecordElement14 as their draw callback, which writes into this
// vector. Tests with several steps clear the recording between them, because it otherwise goes on
// growing.
std::vector<float> seenElement14;
// Samples the projection at the moment a surface draws. After the walk it would be too late, since
// the depth hacks are undone by then.
void RecordElement14(const hxDrawSurf*) { seenElement14.push_back(backEnd.projectionMatrix[14]); }

// The three surfaces share one geometry and the view's full scissor, so a test changes just the
// field it is about.
class BackEndSurfacesTest : public testing::Test {
protected:
    // The variables live as long as the suite, so a value set in one test carries over to the next
    // unless it is put back.
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }

    void SetUp() override {
        savedConfig = glConfig;
        glConfig.stencilBits = 8;
        // The depth hack cases compare a weapon's number with this id.
        view.viewId = 5;
        view.projectionMatrix[14] = -2.0f;
        // The corners are inclusive: 0 to 639 is 640 pixels wide, and 0 to 479 is 480 high.
        view.viewport = hxPixelRect{0, 0, 639, 479, 0.0f, 1.0f};
        view.scissor = hxPixelRect{0, 0, 639, 479, 0.0f, 1.0f};
        backEnd.viewDef = &view;
        // The back end's own copy has to start out equal to the view's value, which the depth hack
        // test expects to find again after a walk.
        backEnd.projectionMatrix[14] = view.projectionMatrix[14];
        // Equal to the scissor of the surfaces, so a walk issues no scissor call until a test
        // changes a rectangle.
        backEnd.currentScissor = view.scissor;
        backEnd.pc = hxBackEndCounters{};
        seenElement14.clear();
        for (hxDrawVert& v : verts) v = hxDrawVert{};
        tri = hxTriangleSurface{};
        tri.numVerts = 3;
        tri.verts = verts;
        tri.numIndexes = 6;
        tri.indexes = indexes;
        for (hxDrawSurf& s : surfs) {
            s = hxDrawSurf{};
            s.geo = &tri;
            s.scissor = view.scissor;
        }
        // Done last, so that no call made during set-up is counted by a test.
        hxRecordingGLScope::Clear();
    }
    void TearDown() override {
        glConfig = savedConfig;
        backEnd.viewDef = nullptr;
        hxRealCVars::Set("r_singleTriangle", "0");
    }
    // Matches by prefix, so "glClear" also counts glClearStencil and glClearDepth. Add a trailing
    // space to select the one call alone.
    static int Count(const std::string& prefix) { return static_cast<int>(hxRecordingGLScope::CallsOf(prefix).size()); }

    hxRecordingGLScope gl;
    hxGLConfig savedConfig;
    hxViewDef view;
    hxViewEntity spaces[2];
    hxDrawVert verts[3];
    // Two triangles over the same three vertices. Six indexes against three vertices keep the two
    // counts apart in the checks.
    int32_t indexes[6] = {0, 1, 2, 2, 1, 0};
    hxTriangleSurface tri{};
    hxDrawSurf surfs[3];
};

TEST_F(BackEndSurfacesTest, SurfacesSharingASpaceLoadItsMatrixOnce) {
    surfs[0].space = surfs[1].space = &spaces[0];
    surfs[2].space = &spaces[1];
    hxDrawSurf* list[3] = {&surfs[0], &surfs[1], &surfs[2]};
    RB_ForEachDrawSurf(list, 2, RecordElement14);
    EXPECT_EQ(Count("glLoadMatrixf"), 1);
    hxRecordingGLScope::Clear();
    RB_ForEachDrawSurf(list, 3, RecordElement14);
    EXPECT_EQ(Count("glLoadMatrixf"), 2);   // each walk starts with no space
    EXPECT_EQ(backEnd.currentSpace, &spaces[1]);
}

TEST_F(BackEndSurfacesTest, DepthHacksApplyOnlyForTheirViewAndLastOneSurface) {
    // Element 14 starts at -2. The weapon hack gives -2 * 0.25 = -0.5, the model offset gives -2 -
    // 0.25 = -2.25, and both together give -0.5 - 0.25 = -0.75. One hack makes two depth range
    // calls, set and restore; two hacks make three, as a single restore serves both.
    const struct {
        int weapon;
        float model;
        float element14;   // seen while the surface draws
        int depthRanges;   // set and restored
    } cases[] = {
        {5, 0.0f, -0.5f, 2},      // the viewer's weapon in this view: range (0, 0.5), element 14 quartered
        {3, 0.0f, -2.0f, 0},      // a weapon of another view: no hack
        {0, 0.25f, -2.25f, 2},    // a model offset
        {5, 0.25f, -0.75f, 3},    // both: (0, 0.5) replaced by (0, 1), 14 * 0.25 - offset
    };
    for (const auto& c : cases) {
        // Gives each case its own label: 50, 30, 0.25 and 50.25.
        SCOPED_TRACE(c.weapon * 10 + c.model);
        spaces[0].weaponDepthHack = c.weapon;
        spaces[0].modelDepthHack = c.model;
        surfs[0].space = &spaces[0];
        hxDrawSurf* list[1] = {&surfs[0]};
        seenElement14.clear();
        hxRecordingGLScope::Clear();
        RB_ForEachDrawSurf(list, 1, RecordElement14);
        ASSERT_EQ(seenElement14.size(), 1u);
        EXPECT_FLOAT_EQ(seenElement14[0], c.element14);
        EXPECT_EQ(Count("glDepthRange"), c.depthRanges);
        if (c.depthRanges > 0) {
            // Whatever was set, the last call must return to the full range, or later surfaces
            // would draw with the hack's range.
            EXPECT_EQ(hxRecordingGLScope::CallsOf("glDepthRange").back(), "glDepthRange 0 1");
        }
        EXPECT_FLOAT_EQ(backEnd.projectionMatrix[14], -2.0f);   // the view's again
    }
    spaces[0] = hxViewEntity{};
}

TEST_F(BackEndSurfacesTest, ScissorChangesOnlyWhenTheRectangleDiffers) {
    // Inclusive corners again: 10 to 109 is 100 wide and 20 to 219 is 200 high, as the expected
    // call shows.
    surfs[1].scissor = hxPixelRect{10, 20, 109, 219, 0.0f, 1.0f};
    surfs[2].scissor = surfs[1].scissor;
    hxDrawSurf* list[3] = {&surfs[0], &surfs[1], &surfs[2]};
    RB_ForEachDrawSurf(list, 3, RecordElement14);
    const std::vector<std::string> scissors = hxRecordingGLScope::CallsOf("glScissor");
    // The first surface matches the current scissor, the second changes it and the third repeats
    // the second, which leaves one call.
    ASSERT_EQ(scissors.size(), 1u);
    EXPECT_EQ(scissors[0], "glScissor 10 20 100 200");
    hxRecordingGLScope::Clear();
    hxRealCVars::Set("r_useScissor", "0");
    // Now each surface's rectangle differs from the one before it, so a working scissor test would
    // issue calls; with the variable off there must be none.
    surfs[2].scissor = view.scissor;
    RB_ForEachDrawSurf(list, 3, RecordElement14);
    EXPECT_EQ(Count("glScissor"), 0);
    // TearDown does not put this one back.
    hxRealCVars::Set("r_useScissor", "1");
}

TEST_F(BackEndSurfacesTest, SingleTriangleDrawsThreeIndexesButCountsAll) {
    vertCache_t block{};
    block.memory = reinterpret_cast<uint8_t*>(verts);
    block.state = 2;
    // The cache handle selects the element array path; without one the surface is drawn vertex by
    // vertex, as the next test shows.
    tri.ambientCache = &block;
    hxRealCVars::Set("r_singleTriangle", "1");
    RB_DrawTriSurface(&tri);
    const std::vector<std::string> draws = hxRecordingGLScope::CallsOf("glDrawElements");
    ASSERT_EQ(draws.size(), 1u);
    // The first 19 characters hold the mode, GL_TRIANGLES (4), and a one-digit index count. The
    // rest of the call is left out of the comparison.
    EXPECT_EQ(draws[0].substr(0, 19), "glDrawElements 4 3 ");
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glVertexPointer")[0], "glVertexPointer 3 5126 64 p");
    EXPECT_EQ(backEnd.pc.c_drawElements, 1);
    // The counter takes the surface's full six indexes although three were drawn.
    EXPECT_EQ(backEnd.pc.c_drawIndexes, 6);
    EXPECT_EQ(backEnd.pc.c_drawVertexes, 3);
}

TEST_F(BackEndSurfacesTest, WithoutACacheHandleASurfaceIsDrawnImmediatelyAndCounted) {
    RB_DrawTriSurface(&tri);
    EXPECT_EQ(Count("glBegin"), 1);
    // One vertex call for each index, not for each of the three vertices.
    EXPECT_EQ(Count("glVertex3f"), 6);
    EXPECT_EQ(Count("glTexCoord2f"), 6);
    EXPECT_EQ(Count("glDrawElements"), 0);
    EXPECT_EQ(backEnd.pc.c_drawIndexes, 6);
    // A surface sharing its ambient surface's arrays counts them as referenced.
    hxTriangleSurface shadow = tri;
    // The copy still points at the vertex and index arrays of tri, and that sharing is what moves
    // its counts into the referenced counters.
    shadow.sourceSurface = &tri;
    RB_DrawTriSurface(&shadow);
    EXPECT_EQ(backEnd.pc.c_drawRefIndexes, 6);
    EXPECT_EQ(backEnd.pc.c_drawRefVertexes, 3);
}

TEST_F(BackEndSurfacesTest, ShadowVolumesDrawTheirIndexCountWithPositionsOnly) {
    hxRealCVars::Set("r_singleTriangle", "1");
    RB_DrawShadowElements(&surfs[0], 3);
    const std::vector<std::string> draws = hxRecordingGLScope::CallsOf("glDrawElements");
    ASSERT_EQ(draws.size(), 1u);
    // The count passed in, 3, is what is drawn and counted, not the six indexes of the geometry.
    EXPECT_EQ(draws[0].substr(0, 19), "glDrawElements 4 3 ");
    EXPECT_EQ(backEnd.glState.arrayBits, GA_VERTEX);
    EXPECT_EQ(backEnd.pc.c_shadowElements, 1);
    EXPECT_EQ(backEnd.pc.c_shadowIndexes, 3);
    EXPECT_EQ(backEnd.pc.c_shadowVertexes, 3);
    // Shadow draws have counters of their own and leave the ordinary ones alone.
    EXPECT_EQ(backEnd.pc.c_drawElements, 0);
}

// Two quads, one batch each, drawn from the mesh's GL buffers: the batches' own lists, or the
// surface's per-batch lists (a count per batch first); nothing is counted.
TEST_F(BackEndSurfacesTest, MeshSurfacesDrawFromTheMeshBuffers) {
    std::vector<hxDrawVert> quads;
    for (int i = 0; i < 8; i++) quads.push_back(hxTestMD5WMesh::Vert(hxVec3(static_cast<float>(i), 0, 0), 0, 0));
    // The VideoMemory flag gives the mesh GL buffers; the client memory test below leaves this
    // argument out and draws nothing.
    hxTestMD5WMesh skinned(quads, wzVertexBuffer::SystemMemory | wzVertexBuffer::VideoMemory);
    ASSERT_TRUE(skinned.parsed);
    float blocks[2 * 16] = {};
    skinned.tri.skinMatrices = blocks;
    // Clears the recording, then runs the case's set-up, then draws, so that only this draw's
    // calls are kept. Returns the mode and count of each element call, cut to 19 characters, which
    // fits one-digit counts.
    auto drawsAfter = [&](const std::function<void()>& setUp) {
        hxRecordingGLScope::Clear();
        setUp();
        RB_DrawTriangleElements(&skinned.tri);
        std::vector<std::string> draws;
        for (const std::string& call : hxRecordingGLScope::CallsOf("glDrawElements")) draws.push_back(call.substr(0, 19));
        return draws;
    };

    EXPECT_EQ(drawsAfter([] {}), (std::vector<std::string>{"glDrawElements 4 6 ", "glDrawElements 4 6 "}));
    // The drawn indexes are bound first, and no buffer is left bound for the next surface.
    EXPECT_EQ(Count("glBindBufferARB 34963"), 2);
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glBindBufferARB").back(), "glBindBufferARB 34963 0");
    EXPECT_EQ(Count("glBindBufferARB 34962 0"), 1);
    EXPECT_FALSE(skinned.mesh.buffersBound);
    // Already bound by the caller: drawn without binding again.
    drawsAfter([&] { skinned.mesh.buffersBound = true; });
    EXPECT_EQ(Count("glBindBufferARB 34963"), 1);
    EXPECT_EQ(Count("glDrawElements"), 2);

    // The two counts, 3 and 6, come first. Batch 0 then takes 0 1 2, and batch 1 takes 4 5 6 4 6
    // 7, for 11 entries in all.
    int32_t lists[2 + 9] = {3, 6, 0, 1, 2, 4, 5, 6, 4, 6, 7};
    skinned.tri.indexes = lists;
    skinned.tri.numIndexes = 11;
    EXPECT_EQ(drawsAfter([] {}), (std::vector<std::string>{"glDrawElements 4 3 ", "glDrawElements 4 6 "}));
    // Lists shorter than their counts draw only the batches that fit.
    skinned.tri.numIndexes = 8;
    EXPECT_EQ(drawsAfter([] {}), (std::vector<std::string>{"glDrawElements 4 3 "}));
    // The batches count their own draws: seven, of 36 indexes.
    EXPECT_EQ(backEnd.pc.c_drawElements, 7);
    EXPECT_EQ(backEnd.pc.c_drawIndexes, 36);
}

// A mesh held in client memory alone has no GL buffer to draw from: nothing is drawn.
TEST_F(BackEndSurfacesTest, MeshSurfacesInClientMemoryAreNotDrawn) {
    std::vector<hxDrawVert> quad;
    for (int i = 0; i < 4; i++) quad.push_back(hxTestMD5WMesh::Vert(hxVec3(static_cast<float>(i), 0, 0), 0, 0));
    hxTestMD5WMesh skinned(quad);
    // Makes sure the mesh was loaded; otherwise the zero below could come from a failed parse.
    ASSERT_TRUE(skinned.parsed);
    hxRecordingGLScope::Clear();
    RB_DrawTriangleElements(&skinned.tri);
    EXPECT_EQ(Count("glDrawElements"), 0);
}

TEST_F(BackEndSurfacesTest, ViewStartClearsDepthAndStencilOnlyFor3DViews) {
    // The view has no entity list yet, which makes it a 2D view.
    RB_StartViewDrawing();
    EXPECT_EQ(Count("glClear"), 0);   // neither clear nor clear value
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glDisable 2929").size(), 1u);   // GL_DEPTH_TEST
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glViewport")[0], "glViewport 0 0 640 480");
    hxRecordingGLScope::Clear();
    hxViewEntity entity;
    view.viewEntitys = &entity;
    RB_StartViewDrawing();
    // Half the range of the 8 stencil bits set in SetUp: 1 << 7 = 128. Counts can then go up and
    // down from the middle.
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glClearStencil")[0], "glClearStencil 128");
    // GL_DEPTH_BUFFER_BIT 256 plus GL_STENCIL_BUFFER_BIT 1024. The space in the prefix keeps
    // glClearStencil out.
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glClear ")[0], "glClear 1280");   // depth | stencil
    // The entity is local to this test, so the view lets go of it here.
    view.viewEntitys = nullptr;
}

}  // namespace
