// The view passes on a real context: the project's ARB programs compile, a floor lit by one
// point light matches a CPU evaluation of its interaction, and a pillar's shadow volume keeps
// its light off the floor under either stencil method.
#include "renderer/backend/DrawARB2.h"
#include "renderer/backend/DrawView.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "renderer/world/VertexCache.h"
#include "tests/renderer/backend/SceneSupport.h"
// GL's macros after the material header, whose constants share their names.
#include "sys/QGL.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DrawViewTest : public LitRoomFixture {
protected:
    void SetUp() override {
        LitRoomFixture::SetUp();
    }
    void TearDown() override {
        for (const char* name : {"r_useExternalShadows", "r_useTwoSidedStencil"}) hxRealCVars::Set(name, "1");
        LitRoomFixture::TearDown();
    }

    std::vector<uint8_t> Render() {
        hxDrawViewCommand draw{{RCMD_DRAW_VIEW, nullptr}, &room.view};
        hxSetBufferCommand setBuffer{{RCMD_SET_BUFFER, &draw.header}, GL_BACK, 1};
        RB_ExecuteBackEndCommands(&setBuffer.header);
        std::vector<uint8_t> rgba(640u * 480u * 4u);
        qgl.qglReadBuffer(GL_BACK);
        qgl.qglReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    static const uint8_t* FloorPixel(const std::vector<uint8_t>& rgba, float x, float y) {
        int px = 0, py = 0;
        scene::BoxRoom::PixelOf(x, y, px, py);
        return At(rgba, 640, px, py);
    }

};

TEST_F(DrawViewTest, EveryProgramOfTheTableCompiles) {
    const std::string& printed = TestCommon().printed;
    EXPECT_EQ(printed.find("GL_PROGRAM_ERROR"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("not found"), std::string::npos) << printed;
    EXPECT_NE(printed.find("glprogs/interaction.vfp\n"), std::string::npos);
    for (int row = 0; row < 47; row++) EXPECT_NE(R_ARBProgramRow(row)->ident, 0u) << R_ARBProgramRow(row)->name;
}

TEST_F(DrawViewTest, ALitFloorPixelMatchesTheCPUEvaluationOfItsInteraction) {
    const std::vector<uint8_t> rgba = Render();
    // Points with different projection and falloff coordinates, all lit.
    const float points[][2] = {{-40.0f, 20.0f}, {60.0f, -70.0f}, {-90.0f, -30.0f}, {10.0f, 90.0f}};
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p[0]) + ", " + std::to_string(p[1]));
        const std::array<float, 3> want = scene::Expected(p[0], p[1], backEnd.lightScale);
        const uint8_t* got = FloorPixel(rgba, p[0], p[1]);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], 4.0f) << "channel " << k;
        EXPECT_GT(got[0], 10);   // lit, not the depth fill's black
    }
    // Off the floor only the clear colour is seen.
    const uint8_t* corner = At(rgba, 640, 2, 2);
    EXPECT_EQ(corner[2], 255);
}

// With editor images the light passes are skipped and the floor shows its editor image (here its
// diffuse map) as it is.
TEST_F(DrawViewTest, EditorImagesShowTheFloorUnlitInItsImage) {
    hxRealCVars::Set("r_showEditorImages", "1");
    const std::vector<uint8_t> rgba = Render();
    hxRealCVars::Set("r_showEditorImages", "0");
    for (const auto& p : {std::array<float, 2>{-40.0f, 20.0f}, std::array<float, 2>{60.0f, -70.0f}}) {
        SCOPED_TRACE(std::to_string(p[0]) + ", " + std::to_string(p[1]));
        const uint8_t* got = FloorPixel(rgba, p[0], p[1]);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], scene::DIFFUSE_RGB[k], 2) << "channel " << k;
    }
}

TEST_F(DrawViewTest, AFloorInTheVertexCachesBufferIsLitAsOneInMemory) {
    // What a client's world surfaces get: a static block of the running cache, in a GL buffer.
    ASSERT_TRUE(vertexCache.IsRunning());
    vertCache_t* memoryBlock = room.floorTri.ambientCache;
    vertexCache.AllocImmediate(room.floorVerts.data(), static_cast<int>(room.floorVerts.size() * sizeof(hxDrawVert)),
                               &room.floorTri.ambientCache);
    ASSERT_NE(room.floorTri.ambientCache, nullptr);
    ASSERT_GT(room.floorTri.ambientCache->vbo, 0);
    const float p[2] = {60.0f, -70.0f};
    const std::vector<uint8_t> fromBuffer = Render();
    // The light scale is the back end's once it has drawn a view.
    const std::array<float, 3> want = scene::Expected(p[0], p[1], backEnd.lightScale);
    ASSERT_GT(want[0], 10.0f);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(FloorPixel(fromBuffer, p[0], p[1])[k], want[k], 4.0f) << "channel " << k;

    // Back in memory after the buffer was drawn from: the address is not read as an offset.
    vertexCache.ReleaseNow(room.floorTri.ambientCache);
    room.floorTri.ambientCache = memoryBlock;
    const std::vector<uint8_t> fromMemory = Render();
    for (int k = 0; k < 3; k++) EXPECT_NEAR(FloorPixel(fromMemory, p[0], p[1])[k], want[k], 4.0f) << "channel " << k;
}

TEST_F(DrawViewTest, ThePillarsShadowIsDarkerByAtLeastHalfUnderEitherStencilMethod) {
    // Inside the volume's foot on the floor, and a lit point beside it.
    const float shadowX = 110.0f, shadowY = 110.0f;
    const struct {
        const char* external;
        const char* twoSided;
    } cases[] = {{"0", "1"}, {"1", "1"}, {"0", "0"}, {"1", "0"}};
    // Shadows of the whole world fall on the light's local interactions.
    room.light.globalShadows = &room.shadowSurf;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("r_useExternalShadows ") + c.external + ", r_useTwoSidedStencil " + c.twoSided);
        hxRealCVars::Set("r_useExternalShadows", c.external);
        hxRealCVars::Set("r_useTwoSidedStencil", c.twoSided);
        const std::vector<uint8_t> rgba = Render();
        const std::array<float, 3> lit = scene::Expected(shadowX, shadowY, backEnd.lightScale);
        ASSERT_GT(lit[0], 40.0f);
        EXPECT_LE(FloorPixel(rgba, shadowX, shadowY)[0], lit[0] * 0.5f);
        // Outside the volume the light still falls.
        const std::array<float, 3> beside = scene::Expected(-60.0f, 40.0f, backEnd.lightScale);
        EXPECT_NEAR(FloorPixel(rgba, -60.0f, 40.0f)[0], beside[0], 4.0f);
    }
}

TEST_F(DrawViewTest, ABlendLightFiltersTheLitFloorThroughItsImage) {
    TestFileSystem().Put("textures/half.tga", scene::Tga(4, 4, [](int, int) { return std::array<uint8_t, 3>{128, 128, 128}; }));
    Load(std::string(SOLID_MATERIALS) + scene::MATERIALS +
         "lights/blend\n{\nblendLight\nlightFalloffImage _noFalloff\n{\nblend filter\nmap textures/half.tga\n}\n}\n");
    scene::PutImages();
    TestFileSystem().Put("textures/half.tga", scene::Tga(4, 4, [](int, int) { return std::array<uint8_t, 3>{128, 128, 128}; }));
    const hxMaterial* blend = declManagerLocal.FindMaterial("lights/blend", false);
    ASSERT_TRUE(blend != nullptr && blend->IsBlendLight());
    room.Build(declManagerLocal.FindMaterial("textures/floor", false), declManagerLocal.FindMaterial("lights/scene", false),
               Evaluate(declManagerLocal.FindMaterial("textures/floor", false)),
               Evaluate(declManagerLocal.FindMaterial("lights/scene", false)));
    const std::vector<float> blendRegs = Evaluate(blend);
    hxViewLight blendLight = room.light;
    blendLight.lightShader = blend;
    blendLight.shaderRegisters = blendRegs.data();
    blendLight.falloffImage = blend->GetLightFalloffImage();
    blendLight.localInteractions = nullptr;
    blendLight.globalInteractions = &room.floorSurf;
    blendLight.next = nullptr;
    room.light.next = &blendLight;
    const float points[][2] = {{-40.0f, 20.0f}, {60.0f, -70.0f}};
    for (const char* skip : {"0", "1"}) {
        SCOPED_TRACE(std::string("r_skipBlendLights ") + skip);
        hxRealCVars::Set("r_skipBlendLights", skip);
        const std::vector<uint8_t> rgba = Render();
        for (const auto& p : points) {
            const std::array<float, 3> lit = scene::Expected(p[0], p[1], backEnd.lightScale);
            const float filter = skip[0] == '1' ? 1.0f : 128.0f / 255.0f;
            for (int k = 0; k < 3; k++) EXPECT_NEAR(FloorPixel(rgba, p[0], p[1])[k], lit[k] * filter, 4.0f) << k;
        }
    }
    hxRealCVars::Set("r_skipBlendLights", "0");
}

TEST_F(DrawViewTest, AFogLightBlendsItsColourOverTheFloor) {
    Load(std::string(SOLID_MATERIALS) + scene::MATERIALS +
         "lights/fog\n{\nfogLight\n{\nmap _white\nred 1\ngreen 0\nblue 0\nalpha 1\n}\n}\n");
    scene::PutImages();
    const hxMaterial* fog = declManagerLocal.FindMaterial("lights/fog", false);
    ASSERT_TRUE(fog != nullptr && fog->IsFogLight());
    room.Build(declManagerLocal.FindMaterial("textures/floor", false), declManagerLocal.FindMaterial("lights/scene", false),
               Evaluate(declManagerLocal.FindMaterial("textures/floor", false)),
               Evaluate(declManagerLocal.FindMaterial("lights/scene", false)));
    const std::vector<uint8_t> clear = Render();
    const std::vector<float> fogRegs = Evaluate(fog);
    hxViewLight fogLight = room.light;
    fogLight.lightShader = fog;
    fogLight.shaderRegisters = fogRegs.data();
    fogLight.localInteractions = nullptr;
    fogLight.globalInteractions = &room.floorSurf;
    fogLight.frustumTris = &room.floorTri;   // seen from its front, so its back faces draw nothing
    fogLight.fogPlane = hxPlane(0, 0, 1, -200);   // the fog's top, above the floor
    fogLight.next = nullptr;
    room.light.next = &fogLight;
    const std::vector<uint8_t> fogged = Render();
    const uint8_t* before = FloorPixel(clear, -40.0f, 20.0f);
    const uint8_t* after = FloorPixel(fogged, -40.0f, 20.0f);
    // Towards red: more red, less green and blue.
    EXPECT_GT(after[0], before[0] + 10);
    EXPECT_LE(after[1], before[1]);
    EXPECT_LE(after[2], before[2]);
    // r_skipFogLights leaves the floor as it was.
    hxRealCVars::Set("r_skipFogLights", "1");
    const std::vector<uint8_t> skipped = Render();
    hxRealCVars::Set("r_skipFogLights", "0");
    EXPECT_EQ(FloorPixel(skipped, -40.0f, 20.0f)[0], before[0]);
}

}  // namespace
