// The crosshair tools and the debug sphere's cache under the recording GL layer: the triangle
// under the eye gets its corner vectors and numbers, the traced surface a wireframe, a miss
// draws nothing, a changed sphere subdivision empties the primary world's point cache, and the
// test image is drawn over 3D views only.
#include "baselib/Lib.h"
#include "baselib/geometry/Sphere.h"
#include "framework/console/CVar.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/image/Image.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/backend/DrawingCommon.h"
#include "tests/support/NullCommon.h"
#include "tests/support/TestDeclManager.h"
// GL's macros after the material header, whose constants share their names.
#include "tests/support/RealCVars.h"
#include "tests/support/RecordingGL.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

extern hxCVar r_showTriangleTangents, r_showSurfaceInfo, r_debugSphereSubdivision;

namespace {

class DebugSurfaceToolsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }

    void SetUp() override {
        savedCommon = hxLib::commonService;
        hxLib::commonService = &drawing;
        savedWorld = tr.primaryWorld;
        tr.primaryWorld = &world;
        view.numViewEntitys = 1;
        view.viewport = hxPixelRect{0, 0, 63, 31, 0.0f, 1.0f};
        view.scissor = view.viewport;
        // Looking straight down at the triangle from 10 above it.
        view.renderView.viewOrigin = hxVec3(2, 2, 10);
        view.renderView.viewAxis = hxMat3(hxVec3(0, 0, -1), hxVec3(0, 1, 0), hxVec3(1, 0, 0));
        backEnd.viewDef = &view;
        backEnd.currentSpace = nullptr;
        for (int i = 0; i < 16; i++) space.modelMatrix[i] = space.modelViewMatrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        const hxVec3 corners[3] = {hxVec3(0, 0, 0), hxVec3(0, 10, 0), hxVec3(10, 0, 0)};
        for (int k = 0; k < 3; k++) {
            verts[k] = hxDrawVert{};
            verts[k].position = corners[k];
            verts[k].normal = hxVec3(0, 0, 1);
            verts[k].tangents[0] = hxVec3(1, 0, 0);
            verts[k].tangents[1] = hxVec3(0, 1, 0);
        }
        tri = hxTriangleSurface{};
        tri.numVerts = 3;
        tri.verts = verts;
        tri.numIndexes = 3;
        tri.indexes = indexes;
        tri.bounds = hxBounds(hxVec3(0, 0, 0), hxVec3(10, 10, 0));
        // Planes given, so the trace allocates none.
        tri.triPlanes = planes;
        tri.planesValid = 1;
        surf = hxDrawSurf{};
        surf.geo = &tri;
        surf.space = &space;
        surf.scissor = view.scissor;
        list[0] = &surf;
        hxRecordingGLScope::Clear();
    }
    void TearDown() override {
        hxRealCVars::Set("r_showTriangleTangents", "0");
        hxRealCVars::Set("r_showSurfaceInfo", "0");
        backEnd.viewDef = nullptr;
        backEnd.currentSpace = nullptr;
        tr.primaryWorld = savedWorld;
        hxLib::commonService = savedCommon;
    }
    static int Count(const std::string& prefix) { return static_cast<int>(hxRecordingGLScope::CallsOf(prefix).size()); }

    hxDrawingCommon drawing;
    hxCommon* savedCommon = nullptr;
    hxRenderWorldLocal world;
    hxRenderWorld* savedWorld = nullptr;
    hxRecordingGLScope gl;
    hxViewDef view;
    hxViewEntity space;
    hxDrawVert verts[3];
    int32_t indexes[3] = {0, 1, 2};
    hxPlane planes[1] = {hxPlane(0, 0, 1, 0)};
    hxTriangleSurface tri{};
    hxDrawSurf surf;
    hxDrawSurf* list[1] = {};
};

// The vertices of each glBegin/glEnd block, with the block's primitive.
struct hxGLBlock {
    int primitive = 0;
    std::vector<hxVec3> vertices;
};
std::vector<hxGLBlock> GLBlocks() {
    std::vector<hxGLBlock> blocks;
    for (const std::string& call : hxRecordingGLScope::Calls()) {
        int primitive = 0;
        float x = 0, y = 0, z = 0;
        if (std::sscanf(call.c_str(), "glBegin %d", &primitive) == 1) {
            blocks.push_back(hxGLBlock{primitive, {}});
        } else if (!blocks.empty() && std::sscanf(call.c_str(), "glVertex3f %f %f %f", &x, &y, &z) == 3) {
            blocks.back().vertices.emplace_back(x, y, z);
        }
    }
    return blocks;
}

TEST_F(DebugSurfaceToolsTest, TriangleTangentsDrawEachCornersVectorsAndNumbers) {
    hxRealCVars::Set("r_showTriangleTangents", "1");
    RB_ShowTriangleTangents(list, 1);
    // Normal, first and second tangent from each of the three corners, in one block.
    const std::vector<hxGLBlock> blocks = GLBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].primitive, GL_LINES);
    EXPECT_EQ(blocks[0].vertices.size(), 18u);
    EXPECT_EQ(Count("glVertex3f 0 10 1"), 1);    // corner 1 along its normal
    EXPECT_EQ(Count("glVertex3f 11 0 0"), 1);    // corner 2 along its first tangent
    EXPECT_EQ(Count("glVertex3f 0 1 0"), 1);     // corner 0 along its second tangent
    EXPECT_EQ(Count("glColor3f 0 0 1"), 3);
    // Then each corner's number in green, as lines around that corner.
    EXPECT_EQ(Count("glColor3f 0 1 0"), 3 + 3);
    for (size_t k = 0; k < 3; k++) {
        const hxGLBlock& number = blocks[k + 1];
        EXPECT_EQ(number.primitive, GL_LINES);
        EXPECT_FALSE(number.vertices.empty()) << k;
        for (const hxVec3& v : number.vertices) EXPECT_LT((v - verts[k].position).Length(), 1.5f) << k;
    }
    // The numbers are drawn by the back end itself: nothing is left in the world's debug text,
    // which the game may be changing meanwhile.
    hxRecordingGLScope::Clear();
    world.RenderDebugText();
    EXPECT_EQ(Count("glVertex3f"), 0);
    // At 2 the triangle is outlined as well: the variable holds more than on and off.
    hxRecordingGLScope::Clear();
    hxRealCVars::Set("r_showTriangleTangents", "2");
    RB_ShowTriangleTangents(list, 1);
    const std::vector<hxGLBlock> outlined = GLBlocks();
    ASSERT_EQ(outlined.size(), 5u);
    EXPECT_EQ(outlined[1].primitive, GL_LINE_LOOP);
    EXPECT_EQ(outlined[1].vertices.size(), 3u);
}

TEST_F(DebugSurfaceToolsTest, CrosshairToolsDrawNothingWhenTheEyeMisses) {
    view.renderView.viewOrigin = hxVec3(20, 20, 10);
    hxRealCVars::Set("r_showTriangleTangents", "1");
    hxRealCVars::Set("r_showSurfaceInfo", "1");
    RB_ShowTriangleTangents(list, 1);
    RB_ShowSurfaceInfo(list, 1);
    EXPECT_EQ(Count("glBegin"), 0);
    EXPECT_EQ(Count("glDrawElements"), 0);
    hxRecordingGLScope::Clear();
    world.RenderDebugText();
    EXPECT_EQ(Count("glBegin"), 0);
}

// The front end's trace marks the hit's entity and material in the view; the back end outlines
// that entity's surfaces of that material, and nothing when either differs.
TEST_F(DebugSurfaceToolsTest, SurfaceInfoOutlinesTheSurfacesOfTheTracedHit) {
    hxTestDeclManager decls;
    hxDeclManager* savedDecls = declManager;
    declManager = &decls;
    decls.Define("textures/info", "{ { blend add map _white } }");
    decls.Define("textures/other", "{ { blend add map _white } }");
    const hxMaterial* info = decls.FindMaterial("textures/info", true);
    const hxMaterial* other = decls.FindMaterial("textures/other", true);
    ASSERT_NE(info, nullptr);
    hxRenderEntityLocal def, elsewhere;
    space.entityDef = &def;
    surf.material = info;
    hxRealCVars::Set("r_showSurfaceInfo", "1");
    struct Case {
        const hxRenderEntityParms* entity;
        const hxMaterial* material;
        int vertices;
    };
    for (const Case& c : {Case{&def.parms, info, 3}, Case{&def.parms, other, 0}, Case{&elsewhere.parms, info, 0},
                          Case{nullptr, nullptr, 0}}) {
        hxRecordingGLScope::Clear();
        view.surfaceInfoEntity = c.entity;
        view.surfaceInfoMaterial = c.material;
        RB_ShowSurfaceInfo(list, 1);
        EXPECT_EQ(Count("glVertex3f"), c.vertices);
        EXPECT_EQ(Count("glColor4f 1 1 1 1"), c.vertices > 0 ? 1 : 0);
        EXPECT_EQ(Count("glPolygonOffset -1 -2"), c.vertices > 0 ? 1 : 0);
        EXPECT_EQ(Count("glEnable " + std::to_string(GL_POLYGON_OFFSET_LINE)), c.vertices > 0 ? 1 : 0);
    }
    // The names are the front end's: the back end adds no debug text.
    hxRecordingGLScope::Clear();
    world.RenderDebugText();
    EXPECT_EQ(Count("glBegin"), 0);
    view.surfaceInfoEntity = nullptr;
    view.surfaceInfoMaterial = nullptr;
    space.entityDef = nullptr;
    surf.material = nullptr;
    declManager = savedDecls;
}

TEST_F(DebugSurfaceToolsTest, AChangedSphereSubdivisionEmptiesThePrimaryWorldsSphereCache) {
    hxRealCVars::Set("r_debugSphereSubdivision", "2");
    r_debugSphereSubdivision.ClearModified();
    world.DrawDebugSphere(hxVec4(1, 1, 1, 1), hxSphere(hxVec3(0, 0, 0), 4.0f), 0, false);
    const size_t coarse = world.DebugSpherePointCount();
    ASSERT_GT(coarse, 0u);
    // Unchanged, the cache stays.
    RB_ApplyDebugSphereSubdivision();
    EXPECT_EQ(world.DebugSpherePointCount(), coarse);
    hxRealCVars::Set("r_debugSphereSubdivision", "3");
    RB_ApplyDebugSphereSubdivision();
    EXPECT_EQ(world.DebugSpherePointCount(), 0u);
    EXPECT_FALSE(r_debugSphereSubdivision.IsModified());
    world.DrawDebugSphere(hxVec4(1, 1, 1, 1), hxSphere(hxVec3(0, 0, 0), 4.0f), 0, false);
    EXPECT_EQ(world.DebugSpherePointCount(), coarse * 4);
    hxRealCVars::Set("r_debugSphereSubdivision", "2");
    r_debugSphereSubdivision.ClearModified();
}

TEST_F(DebugSurfaceToolsTest, OnlyThreeDViewsDrawTheTestImage) {
    hxGLConfig saved = glConfig;
    glConfig.vidWidth = 64;
    glConfig.vidHeight = 32;
    hxImage image;
    image.uploadWidth = image.uploadHeight = 8;
    image.textureNumber = 5;
    R_SetTestImage(&image);
    view.numViewEntitys = 0;
    RB_RenderDebugTools(list, 1);
    EXPECT_EQ(Count("gl"), 0);
    view.numViewEntitys = 1;
    RB_RenderDebugTools(list, 1);
    EXPECT_EQ(Count("glBegin " + std::to_string(GL_QUADS)), 1);
    // A square image is a quarter of the height either side of the centre, in the window's aspect.
    EXPECT_EQ(Count("glVertex2f 0.375 "), 2);
    EXPECT_EQ(Count("glVertex2f 0.625 "), 2);
    EXPECT_EQ(Count("glVertex2f 0.625 0.5"), 1);
    EXPECT_EQ(R_TestImage().image, &image);
    R_ClearTestImage();
    glConfig = saved;
}

}  // namespace
