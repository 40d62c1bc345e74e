// The view-level debug tools under the recording GL layer: the gamma patterns' pixels, the light
// volumes' listing and drawing, silhouette edges of shadow volumes, texture vectors, dominant
// triangles and surfaces with unsmoothed tangents.
#include "framework/console/CVar.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/TriSurface.h"
#include "tests/support/RealCVars.h"
#include "tests/support/RecordingGL.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

TEST(GammaPatternTest, BandsColumnsDitherAndGreySteps) {
    std::vector<uint8_t> gamma(GAMMA_TEST_BYTES), bias(GAMMA_TEST_BYTES);
    R_BuildGammaTestImage(gamma.data());
    R_BuildGammaBiasImage(bias.data());
    struct Case {
        bool biasImage;
        int x, y;
        std::array<int, 3> rgb;
    };
    const Case cases[] = {
        // The bottom band: grey steps of 64 x 1.5^c.
        {false, 0, 0, {64, 64, 64}},        {false, 130, 10, {96, 96, 96}},   {false, 260, 63, {144, 144, 144}},
        {false, 511, 20, {216, 216, 216}},
        // Band 1 is red: level c x 64 + 32 in its first half, a dither of the column's ends after.
        {false, 0, 64, {32, 0, 0}},         {false, 384, 95, {224, 0, 0}},    {false, 0, 96, {0, 0, 0}},
        {false, 1, 96, {63, 0, 0}},         {false, 129, 96, {127, 0, 0}},
        // Band 2 green, band 4 blue, band 7 white.
        {false, 130, 128, {0, 96, 0}},      {false, 130, 256, {0, 0, 96}},    {false, 200, 448, {96, 96, 96}},
        // The bias pattern: bands of -40 to 30 from the bottom, clamped.
        {true, 0, 0, {24, 24, 24}},         {true, 384, 0, {176, 176, 176}},  {true, 0, 511, {94, 94, 94}},
        {true, 384, 448, {246, 246, 246}},  {true, 260, 256, {144, 144, 144}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.biasImage) + " " + std::to_string(c.x) + " " + std::to_string(c.y));
        const std::vector<uint8_t>& image = c.biasImage ? bias : gamma;
        const uint8_t* p = &image[(static_cast<size_t>(c.y) * GAMMA_TEST_SIZE + c.x) * 4];
        EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), c.rgb);
        EXPECT_EQ(p[3], 255);
    }
}

class DebugViewToolsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }

    void SetUp() override {
        savedConfig = glConfig;
        glConfig.vidWidth = 64;
        glConfig.vidHeight = 32;
        view.numViewEntitys = 1;
        view.viewport = hxPixelRect{0, 0, 63, 31, 0.0f, 1.0f};
        view.scissor = view.viewport;
        backEnd.viewDef = &view;
        backEnd.currentSpace = nullptr;
        TestCommon().Clear();
        hxRecordingGLScope::Clear();
    }
    void TearDown() override {
        glConfig = savedConfig;
        backEnd.viewDef = nullptr;
        for (const char* name : {"r_showLights", "r_showSilhouette", "r_showTextureVectors", "r_showDominantTri",
                                 "r_showUnsmoothedTangents", "r_testGamma", "r_testGammaBias"}) {
            hxRealCVars::Set(name, "0");
        }
    }
    static int Count(const std::string& prefix) { return static_cast<int>(hxRecordingGLScope::CallsOf(prefix).size()); }

    hxRecordingGLScope gl;
    hxGLConfig savedConfig;
    hxViewDef view;
};

TEST_F(DebugViewToolsTest, LightsAreListedByIndexTheOneAroundTheViewBracketed) {
    hxRenderLightLocal def;
    def.index = 3;
    def.parms.noShadows = true;
    hxTriangleSurface volume{};
    hxDrawVert corners[3]{};
    int32_t indexes[3] = {0, 1, 2};
    volume.numVerts = 3;
    volume.verts = corners;
    volume.numIndexes = 3;
    volume.indexes = indexes;
    hxViewLight inside, other;
    inside.lightDef = &def;
    inside.viewInsideLight = true;
    inside.frustumTris = &volume;
    inside.next = &other;
    view.viewLights = &inside;
    hxRealCVars::Set("r_showLights", "1");
    RB_ShowLights();
    EXPECT_EQ(TestCommon().printed, "volumes: [3] -1  = 2 total\n");
    EXPECT_EQ(Count("glDrawElements"), 0);   // 1 only lists them
    // 2 draws the volumes in translucent colour, red for a light that casts no shadows.
    hxRealCVars::Set("r_showLights", "2");
    hxRecordingGLScope::Clear();
    RB_ShowLights();
    EXPECT_EQ(Count("glColor4f 1 0 0 0.25"), 1);
    // 3 adds the edges in white.
    hxRealCVars::Set("r_showLights", "3");
    hxRecordingGLScope::Clear();
    RB_ShowLights();
    EXPECT_EQ(Count("glColor3f 1 1 1"), 1);
    view.viewLights = nullptr;
}

TEST_F(DebugViewToolsTest, SilhouettesAreTheShadowTrianglesWithOneOddVertex) {
    hxVec4 shadowVerts[6]{};
    vertCache_t cache{};
    cache.memory = reinterpret_cast<uint8_t*>(shadowVerts);
    cache.state = 2;
    // A side quad (two triangles with one odd vertex each), and a cap triangle of even vertexes.
    int32_t indexes[9] = {0, 2, 1, 2, 3, 1, 0, 2, 4};
    hxTriangleSurface shadow{};
    shadow.numVerts = 6;
    shadow.numIndexes = 9;
    shadow.indexes = indexes;
    shadow.shadowCache = &cache;
    hxDrawSurf surf;
    surf.geo = &shadow;
    surf.scissor = view.scissor;
    hxViewLight light;
    light.localShadows = &surf;
    view.viewLights = &light;
    hxRealCVars::Set("r_showSilhouette", "1");
    RB_ShowSilhouette(nullptr, 0);
    // (0, 2, 1): the edge 0-2; (2, 3, 1) has two odd vertexes; the cap none.
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glArrayElement"), (std::vector<std::string>{"glArrayElement 0",
                                                                                         "glArrayElement 2"}));
    view.viewLights = nullptr;
}

TEST_F(DebugViewToolsTest, TextureVectorsDominantTrianglesAndUnsmoothedSurfaces) {
    hxDrawVert verts[3]{};
    verts[0].position = hxVec3(0, 0, 0);
    verts[1].position = hxVec3(10, 0, 0);
    verts[2].position = hxVec3(0, 10, 0);
    verts[1].texCoords = hxVec2(1, 0);
    verts[2].texCoords = hxVec2(0, 1);
    int32_t indexes[3] = {0, 1, 2};
    hxPlane planes[1] = {hxPlane(0, 0, 1, 0)};
    hxDominantTri dominant[3] = {{1, 2, {1, 1, 1}}, {2, 0, {1, 1, 1}}, {0, 1, {1, 1, 1}}};
    hxTriangleSurface tri{};
    tri.numVerts = 3;
    tri.verts = verts;
    tri.numIndexes = 3;
    tri.indexes = indexes;
    tri.triPlanes = planes;
    tri.dominantTris = dominant;
    hxDrawSurf surf;
    surf.geo = &tri;
    surf.scissor = view.scissor;
    hxDrawSurf* list[1] = {&surf};

    hxRealCVars::Set("r_showTextureVectors", "4");
    RB_ShowTextureVectors(list, 1);
    // S along x and T along y from the centre lifted 0.1 off the face, each 4 long.
    const std::vector<std::string> ends = hxRecordingGLScope::CallsOf("glVertex3f");
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_EQ(ends[1], "glVertex3f 7.33333 3.33333 0.1");
    EXPECT_EQ(ends[3], "glVertex3f 3.33333 7.33333 0.1");
    // A triangle without texture area draws nothing.
    verts[2].texCoords = hxVec2(2, 0);
    hxRecordingGLScope::Clear();
    RB_ShowTextureVectors(list, 1);
    EXPECT_EQ(Count("glVertex3f"), 0);

    hxRealCVars::Set("r_showDominantTri", "1");
    hxRecordingGLScope::Clear();
    RB_ShowDominantTris(list, 1);
    EXPECT_EQ(Count("glVertex3f"), 6);   // one line per vertex
    EXPECT_EQ(Count("glColor3f 1 1 0"), 1);

    // Only materials asking for unsmoothed tangents are shown; this surface has none.
    hxRealCVars::Set("r_showUnsmoothedTangents", "1");
    hxRecordingGLScope::Clear();
    RB_ShowUnsmoothedTangents(list, 1);
    EXPECT_EQ(Count("glVertex3f"), 0);
}

TEST_F(DebugViewToolsTest, TheGammaPatternsAreDrawnAsPixelsOnlyWhenAsked) {
    RB_TestGamma();
    RB_TestGammaBias();
    EXPECT_EQ(Count("glDrawPixels"), 0);
    hxRealCVars::Set("r_testGamma", "1");
    hxRealCVars::Set("r_testGammaBias", "1");
    RB_TestGamma();
    RB_TestGammaBias();
    EXPECT_EQ(Count("glDrawPixels 512 512"), 2);
    EXPECT_EQ(Count("glRasterPos2f 0.01 0.01"), 2);
}

}  // namespace
