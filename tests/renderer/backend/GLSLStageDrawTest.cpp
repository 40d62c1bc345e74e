// GLSL material stages drawn by the view passes on a real context: the stage's program colours
// the surface with its constants, r_skipNewAmbient and a failed program leave it undrawn, and
// "reloadShaders" compiles each program name once for every stage that names it.
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLSLShader.h"
#include "renderer/backend/GLSLStage.h"
#include "tests/renderer/backend/SceneSupport.h"
// GL's macros after the material header, whose constants share their names.
#include "sys/QGL.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* FLAT_VP = "void main() { gl_Position = ftransform(); }\n";
constexpr const char* FLAT_FP = "uniform vec3 Tint;\nvoid main() { gl_FragColor = vec4(Tint, 1.0); }\n";

class GLSLStageDrawTest : public GLMaterialFixture {
protected:
    void SetUp() override {
        GLMaterialFixture::SetUp();
        ASSERT_TRUE(glConfig.GLSLAvailable);
        ASSERT_GE(scene::PutPrograms(), 51);
        scene::PutImages();
        TestFileSystem().Put("glprogs/flat.vp", FLAT_VP);
        TestFileSystem().Put("glprogs/flat.fp", FLAT_FP);
        Load(std::string(SOLID_MATERIALS) + scene::MATERIALS +
             "textures/tinted\n{\n{\nglslProgram flat.\nshaderParm Tint 0.25, 0.5, 0.75\n}\n}\n"
             "textures/tinted2\n{\n{\nglslProgram FLAT.vp\nshaderParm Tint 1, 0, 0\n}\n}\n"
             "textures/broken\n{\n{\nglslProgram missing.\n}\n}\n");
        light = declManagerLocal.FindMaterial("lights/scene", false);
        ASSERT_NE(light, nullptr);
        R_ReloadARBPrograms();
        savedPath = tr.backEndRenderer;
        tr.backEndRenderer = DRAW_PATH_ARB2;
    }
    void TearDown() override {
        hxRealCVars::Set("r_skipNewAmbient", "0");
        tr.backEndRenderer = savedPath;
        R_FreeAllShaderPrograms();
        GLMaterialFixture::TearDown();
    }
    // The floor drawn with that material; the centre pixel.
    std::array<int, 3> Draw(const char* name) {
        const hxMaterial* material = declManagerLocal.FindMaterial(name, false);
        EXPECT_NE(material, nullptr);
        scene::BoxRoom room;
        room.Build(material, light, Evaluate(material), Evaluate(light));
        hxDrawViewCommand draw{{RCMD_DRAW_VIEW, nullptr}, &room.view};
        hxSetBufferCommand setBuffer{{RCMD_SET_BUFFER, &draw.header}, GL_BACK, 1};
        RB_ExecuteBackEndCommands(&setBuffer.header);
        uint8_t rgba[4] = {};
        qgl.qglReadBuffer(GL_BACK);
        qgl.qglReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    wzGLSLShaderStage* StageOf(const char* name) {
        const hxMaterial* m = declManagerLocal.FindMaterial(name, false);
        return m != nullptr ? static_cast<wzGLSLShaderStage*>(m->GetStage(0)->newShaderStage) : nullptr;
    }

    const hxMaterial* light = nullptr;
    int savedPath = 0;
};

TEST_F(GLSLStageDrawTest, TheStagesProgramColoursTheSurface) {
    const std::array<int, 3> c = Draw("textures/tinted");
    EXPECT_NEAR(c[0], 64, 1);
    EXPECT_NEAR(c[1], 128, 1);
    EXPECT_NEAR(c[2], 191, 1);
    hxRealCVars::Set("r_skipNewAmbient", "1");
    const std::array<int, 3> skipped = Draw("textures/tinted");
    EXPECT_NE(skipped, c);
}

TEST_F(GLSLStageDrawTest, AFailedProgramLeavesTheSurfaceUndrawn) {
    TestCommon().Clear();
    const std::array<int, 3> c = Draw("textures/broken");
    // The depth fill's black only: nothing is drawn without the program.
    EXPECT_EQ(c, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(Draw("textures/broken"), c);
    ASSERT_NE(StageOf("textures/broken"), nullptr);
    EXPECT_FALSE(StageOf("textures/broken")->IsValid());
    EXPECT_NE(TestCommon().printed.find(": File not found\n"), std::string::npos);
}

TEST_F(GLSLStageDrawTest, ReloadShadersCompilesEachNameOnce) {
    wzGLSLShaderStage* a = StageOf("textures/tinted");
    wzGLSLShaderStage* b = StageOf("textures/tinted2");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    R_ReloadShaders();
    // "flat." and "FLAT.vp" are one program, ignoring case and extension; the broken material
    // was never parsed, so it has no stage to load.
    EXPECT_EQ(R_NumShaderPrograms(), 1);
    ASSERT_NE(a->Program(), nullptr);
    EXPECT_EQ(a->Program(), b->Program());
    EXPECT_TRUE(a->IsValid());
    R_FreeAllShaderPrograms();
    EXPECT_EQ(a->Program(), nullptr);   // the stages forget the programs freed
    EXPECT_NEAR(Draw("textures/tinted")[1], 128, 1);
    // Found under the first stage's name: the files of "FLAT.vp" itself would be "FLAT.vpvp".
    const std::array<int, 3> c = Draw("textures/tinted2");
    EXPECT_EQ(c, (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(R_NumShaderPrograms(), 1);
}

}  // namespace
