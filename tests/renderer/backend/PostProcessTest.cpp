// The special effects: bits without ARB2, parameters before and after creation, the stored
// lights, a target that cannot be made, the post-process command queued before a 3D view, one
// blur step at the 2D view after a 3D view, sprites culled by the frustum, and on a real context
// a frame whose edges the depth blur softens.
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLSLShader.h"
#include "renderer/backend/GLSLStage.h"
#include "renderer/backend/PostProcess.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ViewDef.h"
#include "tests/renderer/backend/SceneSupport.h"
// GL's macros after the material header, whose constants share their names.
#include "sys/QGL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string EffectMaterials() {
    const std::filesystem::path file =
        std::filesystem::path(ORVAN_TEST_DATA) / ".." / ".." / "data" / "zvbase" / "materials" / "effects.mtr";
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PostProcessBitsTest, WithoutARB2OnlyTheBitsChange) {
    const hxGLConfig saved = glConfig;
    glConfig.allowARB2Path = false;
    tr.effectBits = 0;
    tr.SetPostProcessEffect(1, true);
    EXPECT_EQ(tr.effectBits, 1u);
    EXPECT_EQ(depthBlurEffect, nullptr);
    tr.SetPostProcessEffect(4, true);   // no effect of its own: only the bit
    EXPECT_EQ(tr.effectBits, 5u);
    tr.SetPostProcessParm(1, 3, 9.0f);   // nothing to write into
    tr.SetPostProcessEffect(1, false);
    EXPECT_EQ(tr.effectBits, 4u);
    tr.ClearPostProcessEffects();
    EXPECT_EQ(tr.effectBits, 0u);
    glConfig = saved;
}

class PostProcessTest : public LitRoomFixture {
protected:
    void SetUp() override {
        SetUpRoom(EffectMaterials());
        const hxPixelRect full{0, 0, 639, 479, 0.0f, 1.0f};
        gui.viewport = full;
        gui.scissor = full;
        for (int i = 0; i < 4; i++) gui.projectionMatrix[i * 5] = 1.0f;
        // The back end skips a view without surfaces; this one draws nothing visible.
        guiList[0] = &guiSurf;
        gui.drawSurfs = guiList;
        gui.numDrawSurfs = 1;
        savedPath = tr.backEndRenderer;
        tr.backEndRenderer = DRAW_PATH_ARB2;
        tr.effectBits = 0;
    }
    void TearDown() override {
        tr.ClearPostProcessEffects();
        tr.backEndRenderer = savedPath;
        tr.primaryWorld = nullptr;
        LitRoomFixture::TearDown();
        hxRealCVars::Set("image_useNormalCompression", "2");
    }
    // The effect fills, the 3D view, then the 2D view, and the frame read back.
    std::vector<uint8_t> Render(bool fill) {
        hxDrawViewCommand draw2D{{RCMD_DRAW_VIEW, nullptr}, &gui};
        hxDrawViewCommand draw3D{{RCMD_DRAW_VIEW, &draw2D.header}, &room.view};
        hxPostProcessCommand post{{RCMD_POST_PROCESS, &draw3D.header}, &room.view};
        hxSetBufferCommand setBuffer{{RCMD_SET_BUFFER, fill ? &post.header : &draw3D.header}, GL_BACK, 1};
        RB_ExecuteBackEndCommands(&setBuffer.header);
        std::vector<uint8_t> rgba(640u * 480u * 4u);
        qgl.qglReadBuffer(GL_BACK);
        qgl.qglReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    // The energy of the steps between neighbours along rows and columns: a blurred edge spreads
    // one large step into many small ones, whose squares sum to less.
    static double HighFrequency(const std::vector<uint8_t>& rgba) {
        double sum = 0.0;
        for (int y = 0; y + 1 < 480; y++) {
            for (int x = 0; x + 1 < 640; x++) {
                const size_t at = (static_cast<size_t>(y) * 640 + x) * 4;
                for (int c = 0; c < 3; c++) {
                    const double dx = rgba[at + c] - rgba[at + 4 + c];
                    const double dy = rgba[at + c] - rgba[at + 640 * 4 + c];
                    sum += dx * dx + dy * dy;
                }
            }
        }
        return sum;
    }

    hxViewDef gui;
    hxDrawSurf guiSurf;
    hxDrawSurf* guiList[1] = {};
    int savedPath = 0;
};

TEST_F(PostProcessTest, ParametersWaitForTheEffect) {
    ASSERT_TRUE(glConfig.allowARB2Path);
    tr.SetPostProcessParm(1, 3, 0.25f);   // before creation: nothing
    tr.SetPostProcessEffect(1, true);
    ASSERT_NE(depthBlurEffect, nullptr);
    EXPECT_FLOAT_EQ(depthBlurEffect->parms[3], 1.0f);
    EXPECT_FLOAT_EQ(depthBlurEffect->parms[7], 500.0f);
    tr.SetPostProcessParm(1, 3, 0.25f);
    EXPECT_FLOAT_EQ(depthBlurEffect->parms[3], 0.25f);
    tr.SetPostProcessParm(3, 3, 2.0f);   // no such effect
    tr.SetPostProcessParm(1, 12, 2.0f);  // past the parameters
    EXPECT_FLOAT_EQ(depthBlurEffect->parms[3], 0.25f);
    // Turning the bit off pauses the effect; it keeps its parameters.
    tr.SetPostProcessEffect(1, false);
    EXPECT_EQ(tr.effectBits, 0u);
    ASSERT_NE(depthBlurEffect, nullptr);
    tr.SetPostProcessEffect(1, true);
    EXPECT_FLOAT_EQ(depthBlurEffect->parms[3], 0.25f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(depthBlurEffect->registers) % 16, 0u);
    tr.ClearPostProcessEffects();
    EXPECT_EQ(depthBlurEffect, nullptr);
    EXPECT_EQ(tr.effectBits, 0u);
}

TEST_F(PostProcessTest, ATargetThatCannotBeMadeLeavesTheEffectUncreated) {
    const auto saved = qgl.qglGenFramebuffersEXT;
    qgl.qglGenFramebuffersEXT = nullptr;
    tr.SetPostProcessEffect(1, true);
    qgl.qglGenFramebuffersEXT = saved;
    EXPECT_EQ(tr.effectBits, 1u);
    EXPECT_EQ(depthBlurEffect, nullptr);
    // Nothing draws and nothing fails.
    Render(true);
}

TEST_F(PostProcessTest, TheFirstHundredLightsAreKept) {
    hxRenderWorldLocal world;
    hxRenderLightParms parms;
    parms.pointLight = true;
    parms.lightRadius = hxVec3(100.0f, 100.0f, 100.0f);
    parms.material = light;
    for (int i = 0; i < 130; i++) {
        parms.origin = hxVec3(static_cast<float>(i), 0.0f, 0.0f);
        const float c = i == 1 ? 0.0f : 2.0f;
        parms.shaderParms[0] = parms.shaderParms[1] = parms.shaderParms[2] = c;
        world.CreateLightDef(parms);
    }
    world.FreeLightDef(0);   // an empty slot is skipped
    tr.primaryWorld = &world;
    tr.SetPostProcessEffect(2, true);
    ASSERT_NE(lightSpriteEffect, nullptr);
    EXPECT_EQ(lightSpriteEffect->lightCount, 100);
    EXPECT_FLOAT_EQ(lightSpriteEffect->lightOrigin[0][0], 1.0f);
    EXPECT_FLOAT_EQ(lightSpriteEffect->lightOrigin[99][0], 100.0f);
    for (int k = 0; k < 3; k++) EXPECT_EQ(lightSpriteEffect->lightColor[0][k], 0.0f);   // black stays black
    EXPECT_NEAR(lightSpriteEffect->lightColor[1][0], 1.0f / std::sqrt(3.0f), 1e-6f);
    EXPECT_FLOAT_EQ(lightSpriteEffect->lightSize[5], 300.0f);
    EXPECT_EQ(lightSpriteMaterial, lightSpriteEffect->material);
    tr.ClearPostProcessEffects();
    tr.primaryWorld = nullptr;
}

TEST_F(PostProcessTest, AFillIsQueuedBeforeA3DViewWhileAnEffectIsOn) {
    tr.SetPostProcessEffect(1, true);
    ASSERT_NE(depthBlurEffect, nullptr);
    R_ClearCommandChain();
    R_AddDrawViewCmd(&gui, false);
    R_AddDrawViewCmd(&room.view, false);
    std::vector<int32_t> ids;
    for (const hxRenderCommand* c = R_CurrentFrameData().cmdHead; c != nullptr; c = c->next) {
        if (c->commandId != RCMD_NOP) ids.push_back(c->commandId);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{RCMD_DRAW_VIEW, RCMD_POST_PROCESS, RCMD_DRAW_VIEW}));
    R_ClearCommandChain();
}

TEST_F(PostProcessTest, OneBlurStepAtThe2DViewAfterA3DView) {
    tr.SetPostProcessEffect(1, true);
    ASSERT_NE(depthBlurEffect, nullptr);
    Render(true);
    EXPECT_EQ(depthBlurEffect->fills, 1);
    EXPECT_EQ(depthBlurEffect->steps, 1);
    // Paused, neither the fill's command nor the steps run.
    tr.SetPostProcessEffect(1, false);
    Render(false);
    EXPECT_EQ(depthBlurEffect->steps, 1);
}

TEST_F(PostProcessTest, TheDepthBlurSoftensTheFrame) {
    const double sharp = HighFrequency(Render(false));
    tr.SetPostProcessEffect(1, true);
    ASSERT_NE(depthBlurEffect, nullptr);
    const std::vector<uint8_t> blurred = Render(true);
    ASSERT_EQ(depthBlurEffect->steps, 1);
    for (int i = 0; i < 3; i++) {
        const wzGLSLShaderStage* stage =
            static_cast<wzGLSLShaderStage*>(depthBlurEffect->material->GetStage(i)->newShaderStage);
        ASSERT_NE(stage, nullptr);
        EXPECT_TRUE(stage->IsValid()) << i;
    }
    const double soft = HighFrequency(blurred);
    EXPECT_GT(sharp, 0.0);
    EXPECT_LT(soft, sharp * 0.8) << sharp << " " << soft;
}

TEST_F(PostProcessTest, SpritesOutsideTheFrustumAreNotDrawn) {
    hxRenderWorldLocal world;
    tr.primaryWorld = &world;
    tr.SetPostProcessEffect(2, true);
    ASSERT_NE(lightSpriteEffect, nullptr);
    // Planes facing out of a box from -100 to 100 in x and y, and a near plane below z 300.
    room.view.frustum[0] = hxPlane(1, 0, 0, -100);
    room.view.frustum[1] = hxPlane(-1, 0, 0, -100);
    room.view.frustum[2] = hxPlane(0, 1, 0, -100);
    room.view.frustum[3] = hxPlane(0, -1, 0, -100);
    room.view.frustum[4] = hxPlane(0, 0, 1, -300);
    room.view.renderView.viewAxis = hxMat3(hxVec3(0, 0, -1), hxVec3(0, 1, 0), hxVec3(1, 0, 0));
    backEnd.viewDef = &room.view;
    const hxVec3 yellow(1, 1, 0);
    EXPECT_TRUE(RB_DrawLightSprite(*lightSpriteEffect, hxVec3(0, 0, 0), 10.0f, yellow));
    EXPECT_TRUE(RB_DrawLightSprite(*lightSpriteEffect, hxVec3(105, 0, 0), 10.0f, yellow));   // within its size
    EXPECT_FALSE(RB_DrawLightSprite(*lightSpriteEffect, hxVec3(111, 0, 0), 10.0f, yellow));
    EXPECT_FALSE(RB_DrawLightSprite(*lightSpriteEffect, hxVec3(0, 0, 320), 10.0f, yellow));
    // A 3D view draws the origin's sprite first, then the stored lights (none here).
    const int before = lightSpriteEffect->sprites;
    Render(true);
    EXPECT_EQ(lightSpriteEffect->sprites, before + 1);
    EXPECT_EQ(lightSpriteEffect->fills, 1);
    tr.primaryWorld = nullptr;
}

}  // namespace
