// GUIs on surfaces: the texture frame that maps the GUI's corners onto a quad, degenerate
// texture coordinates, and the nesting limit.
#include "renderer/backend/GuiSurface.h"

#include "baselib/geometry/DrawVert.h"
#include "gui/UserInterface.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/DrawSurf.h"
#include "renderer/world/SurfaceTrace.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/model/MD5WTestMesh.h"
#include "tests/support/StateGui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A quad in the z = 0 plane from (0, 0) to (64, 48) with the given texture corners.
struct Quad {
    hxDrawVert verts[4];
    // Two triangles that share the diagonal from corner 0 to corner 2.
    int32_t indexes[6] = {0, 1, 2, 0, 2, 3};
    hxTriangleSurface tri;

    Quad(float s0, float t0, float s1, float t1) {
        // Zeroed as a whole, so the fields not set below read as zero or null.
        std::memset(&tri, 0, sizeof(tri));
        const float pos[4][2] = {{0, 0}, {64, 0}, {64, 48}, {0, 48}};
        const float st[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
        for (int i = 0; i < 4; i++) {
            std::memset(&verts[i], 0, sizeof(verts[i]));
            verts[i].position = hxVec3(pos[i][0], pos[i][1], 0.0f);
            verts[i].texCoords = hxVec2(st[i][0], st[i][1]);
        }
        tri.numVerts = 4;
        // The surface points into this object's own arrays. A copied Quad would still refer to the
        // original's vertices, so tests build it in place and pass its tri by reference or
        // address.
        tri.verts = verts;
        tri.numIndexes = 6;
        tri.indexes = indexes;
    }
};

// Where the GUI point (x, y) lands on the surface.
hxVec3 GuiPoint(const hxTriangleSurface& tri, float x, float y) {
    hxVec3 origin;
    hxVec3 axis[3];
    R_SurfaceTextureFrame(&tri, origin, axis);
    float m[16];
    R_GuiSurfaceMatrix(origin, axis, m);
    // The matrix is stored by columns, with the translation in elements 12 to 14. The GUI lies in
    // its own z = 0 plane, so the third column drops out.
    return hxVec3(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13], m[2] * x + m[6] * y + m[14]);
}

TEST(GuiSurfaceTest, OneRepeatHoldsTheWholeGui) {
    // The second case covers one full repeat that starts at (2, 2). It must land exactly like the
    // first, so whole repeats do not shift the GUI.
    const struct {
        float s0, t0, s1, t1;
    } cases[] = {{0, 0, 1, 1}, {2, 2, 3, 3}};
    for (const auto& c : cases) {
        Quad quad(c.s0, c.t0, c.s1, c.t1);
        const hxVec3 topLeft = GuiPoint(quad.tri, 0.0f, 0.0f);
        // The GUI measures 640 x 480 units, so this point is its far corner and belongs at the
        // quad's (64, 48).
        const hxVec3 bottomRight = GuiPoint(quad.tri, 640.0f, 480.0f);
        EXPECT_NEAR(topLeft.x, 0.0f, 1e-4f);
        EXPECT_NEAR(topLeft.y, 0.0f, 1e-4f);
        EXPECT_NEAR(bottomRight.x, 64.0f, 1e-4f);
        EXPECT_NEAR(bottomRight.y, 48.0f, 1e-4f);
    }
    hxVec3 origin;
    hxVec3 axis[3];
    Quad quad(0, 0, 1, 1);
    R_SurfaceTextureFrame(&quad.tri, origin, axis);
    // s runs along +x and t along +y, whose cross product is +z; the third axis points the
    // opposite way.
    EXPECT_EQ(axis[2], hxVec3(0.0f, 0.0f, -1.0f));
}

TEST(GuiSurfaceTest, CollinearTextureCoordinatesCollapseToAPoint) {
    Quad quad(0, 0, 1, 1);
    quad.verts[2].texCoords = hxVec2(2.0f, 0.0f);   // a, b, c all at t = 0
    hxVec3 origin;
    hxVec3 axis[3];
    R_SurfaceTextureFrame(&quad.tri, origin, axis);
    // With no texture area there is no direction to derive, so the axes are zero. Both GUI corners
    // then fall on the same point, as checked below.
    for (const hxVec3& a : axis) EXPECT_EQ(a, hxVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(GuiPoint(quad.tri, 0.0f, 0.0f), GuiPoint(quad.tri, 640.0f, 480.0f));
}

// A GUI that shows a surface carrying itself, recording the nesting level at each draw.
class NestingGui final : public hxUserInterface {
public:
    const char* SourceName() const override { return "guis/nest.gui"; }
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
    // Draws itself again on its own surface, so the recursion ends only when R_DrawGuiOnSurface
    // refuses. Level and facing are recorded on the way in, but the result only after the inner
    // call returns, which puts the deepest result first.
    void DrawFrame(int time) override {
        levels.push_back(R_GuiNestingLevel());
        facingSkipped.push_back(R_SkipFacingTest());
        drawn.push_back(R_DrawGuiOnSurface(this, &quad.tri, identity, time, false));
    }

    hxDict state;
    Quad quad{0, 0, 1, 1};
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<int> levels;
    std::vector<bool> facingSkipped;
    std::vector<bool> drawn;
};

TEST(GuiSurfaceTest, TheFifthNestedGuiIsNotDrawn) {
    // The surface count checked at the end is global, so it has to start from zero.
    R_ResetGuiSurfaces();
    NestingGui gui;
    // This outermost result is not among those in gui.drawn. It leads to DrawFrame at levels 1 to
    // 4, and the call made at level 4 is the fifth, which is refused.
    EXPECT_TRUE(R_DrawGuiOnSurface(&gui, &gui.quad.tri, gui.identity, 0, false));
    EXPECT_EQ(gui.levels, (std::vector<int>{1, 2, 3, 4}));
    // Views shown inside a GUI see surfaces whichever way they face; the view outside does not.
    EXPECT_EQ(gui.facingSkipped, (std::vector<bool>{true, true, true, true}));
    EXPECT_FALSE(R_SkipFacingTest());
    EXPECT_EQ(gui.drawn, (std::vector<bool>{false, true, true, true}));   // innermost first
    // The level is back at zero, so the refused call did not leave it raised.
    EXPECT_EQ(R_GuiNestingLevel(), 0);
    // The refused fifth draw is not counted.
    EXPECT_EQ(R_GuiSurfaceCount(), 4);
}

// The quad (0, 0)-(64, 48) seen through a projection that maps it onto the upper right quarter
// of a 640 x 480 viewport.
TEST(GuiSurfaceTest, TwoDCalcWritesTheScreenRectangleOnce) {
    Quad quad(0, 0, 1, 1);
    hxViewDef view{};
    view.viewport.x1 = 0;
    view.viewport.y1 = 0;
    view.viewport.x2 = 640;
    view.viewport.y2 = 480;
    // An identity view matrix, so the projection alone decides where the quad lands.
    for (int i = 0; i < 16; i += 5) view.worldSpace.modelViewMatrix[i] = 1.0f;
    // Scales x = 64 and y = 48 to 1 and leaves 0 at the centre, so the quad fills the range 0 to 1
    // on both axes.
    view.projectionMatrix[0] = 1.0f / 64.0f;
    view.projectionMatrix[5] = 1.0f / 48.0f;
    view.projectionMatrix[10] = 1.0f;
    view.projectionMatrix[15] = 1.0f;
    hxViewEntity space;
    for (int i = 0; i < 16; i += 5) space.modelMatrix[i] = 1.0f;
    hxDrawSurf surf;
    surf.geo = &quad.tri;
    surf.space = &space;
    hxViewDef* saved = tr.viewDef;
    // The view is a local, so the saved pointer is put back at the end of the test.
    tr.viewDef = &view;

    hxStateGui gui;
    EXPECT_TRUE(R_DrawGuiOnSurface(&gui, &surf));
    EXPECT_EQ(gui.state.FindKey("2d_min_x"), nullptr);   // not asked
    gui.state.SetInt("2d_calc", 1);
    EXPECT_TRUE(R_DrawGuiOnSurface(&gui, &surf));
    // x from 0 to 1 becomes 320 to 640. Screen y counts downwards, so y = 1 becomes 0 and y = 0
    // becomes 240.
    EXPECT_FLOAT_EQ(gui.state.GetFloat("2d_min_x"), 320.0f);
    EXPECT_FLOAT_EQ(gui.state.GetFloat("2d_min_y"), 0.0f);
    EXPECT_FLOAT_EQ(gui.state.GetFloat("2d_max_x"), 640.0f);
    EXPECT_FLOAT_EQ(gui.state.GetFloat("2d_max_y"), 240.0f);
    // The default of 1 makes a missing key fail too: the request must have been answered by
    // writing 0, which is why the rectangle is written once per request.
    EXPECT_EQ(gui.state.GetInt("2d_calc", "1"), 0);
    tr.viewDef = saved;
}

// The same quad as a posed skinned mesh: its bind pose lies elsewhere, so only the posed
// positions can give the GUI its place, and the 2d_calc rectangle comes from them too.
TEST(GuiSurfaceTest, APosedMeshCarriesItsGuiWhereItIsPosed) {
    const float pos[4][2] = {{0, 0}, {64, 0}, {64, 48}, {0, 48}};
    const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<hxDrawVert> bind;
    // The bind pose stands in the plane y = 7, with x starting at 500 and the quad's own x running
    // along z, so no bind position matches a posed one.
    for (int i = 0; i < 4; i++) bind.push_back(hxTestMD5WMesh::Vert(hxVec3(500.0f + pos[i][1], 7.0f, pos[i][0]), st[i][0], st[i][1]));
    hxTestMD5WMesh skinned(bind);
    // The posed positions are exactly those of the flat quad used above, so the expected corners
    // are the same.
    for (int i = 0; i < 4; i++) skinned.positions[static_cast<size_t>(i)] = hxVec4(pos[i][0], pos[i][1], 0.0f, 1.0f);

    const hxVec3 topLeft = GuiPoint(skinned.tri, 0.0f, 0.0f);
    const hxVec3 bottomRight = GuiPoint(skinned.tri, 640.0f, 480.0f);
    EXPECT_NEAR(topLeft.x, 0.0f, 1e-4f);
    EXPECT_NEAR(topLeft.y, 0.0f, 1e-4f);
    EXPECT_NEAR(bottomRight.x, 64.0f, 1e-4f);
    EXPECT_NEAR(bottomRight.y, 48.0f, 1e-4f);

    // The braces zero the view, so the viewport's x1 and y1 need no assignment.
    hxViewDef view{};
    view.viewport.x2 = 640;
    view.viewport.y2 = 480;
    for (int i = 0; i < 16; i += 5) view.worldSpace.modelViewMatrix[i] = 1.0f;
    view.projectionMatrix[0] = 1.0f / 64.0f;
    view.projectionMatrix[5] = 1.0f / 48.0f;
    view.projectionMatrix[10] = 1.0f;
    view.projectionMatrix[15] = 1.0f;
    hxViewEntity space;
    for (int i = 0; i < 16; i += 5) space.modelMatrix[i] = 1.0f;
    hxDrawSurf surf;
    surf.geo = &skinned.tri;
    surf.space = &space;
    hxViewDef* saved = tr.viewDef;
    tr.viewDef = &view;
    hxStateGui gui;
    gui.state.SetInt("2d_calc", 1);
    EXPECT_TRUE(R_DrawGuiOnSurface(&gui, &surf));
    // From the bind pose, x would be at least 500 / 64, about 7.8 in clip space and far off the
    // screen, so 320 can only come from the posed positions.
    EXPECT_FLOAT_EQ(gui.state.GetFloat("2d_min_x"), 320.0f);
    EXPECT_FLOAT_EQ(gui.state.GetFloat("2d_min_y"), 0.0f);
    EXPECT_FLOAT_EQ(gui.state.GetFloat("2d_max_x"), 640.0f);
    EXPECT_FLOAT_EQ(gui.state.GetFloat("2d_max_y"), 240.0f);
    tr.viewDef = saved;
}

}  // namespace
