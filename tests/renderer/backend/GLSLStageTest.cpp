// GLSL material stages under the recording GL layer: constants with one to four register
// components, built-ins and the kernels' reserved slots, the kernels kept while the viewport's
// width stays, and a stage whose program fails staying invalid.
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLSLShader.h"
#include "renderer/backend/GLSLStage.h"
#include "tests/renderer/image/MaterialTestSupport.h"
#include "tests/support/RealCVars.h"
#include "tests/support/RecordingGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Material text is parsed into GLSL stages while GL calls are only recorded, so the tests can
// check what a stage parsed and which uploads it would make without a context. A test gives its
// text to Load, and StageOf then looks the material up, which is when it is parsed and its errors
// and warnings appear. After that the test calls the stage directly and counts the recorded calls.
// glConfig, the registered programs and the back end's view are shared, so TearDown puts them back
// before the base fixture shuts down.
class GLSLStageTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        savedConfig = glConfig;
        // No driver checks run in this fixture, so GLSL support is switched on by hand.
        glConfig.GLSLAvailable = true;
        // Drops whatever the base set-up recorded, so that the counts start from zero.
        hxRecordingGLScope::Clear();
    }
    void TearDown() override {
        R_FreeAllShaderPrograms();
        glConfig = savedConfig;
        backEnd.viewDef = nullptr;
        MaterialFixture::TearDown();
    }
    // Answers null for an unknown material or one without stages. The cast is unchecked, so the
    // material's first stage has to be a glslProgram stage; a stage without a shader stage gives
    // null, which the callers test for.
    wzGLSLShaderStage* StageOf(const char* name) {
        const hxMaterial* m = declManagerLocal.FindMaterial(name, false);
        if (m == nullptr || m->GetNumStages() == 0) return nullptr;
        return static_cast<wzGLSLShaderStage*>(m->GetStage(0)->newShaderStage);
    }
    static int Count(const std::string& prefix) { return static_cast<int>(hxRecordingGLScope::CallsOf(prefix).size()); }

    hxRecordingGLScope gl;
    hxGLConfig savedConfig;
};

TEST_F(GLSLStageTest, ConstantsKeepTheirComponentsAndUploadThatWide) {
    Load("test/parms\n{\n{\nglslProgram blur.\nshaderParm one 0.5\nshaderParm two 1 , 2\n"
         "shaderParm four 1 , 2 , 3 , 4\nshaderParm eye lightOrigin\n}\n}\n");
    wzGLSLShaderStage* stage = StageOf("test/parms");
    ASSERT_NE(stage, nullptr);
    EXPECT_STREQ(stage->ProgramName(), "blur.");
    struct Case {
        const char* name;
        int components;
    };
    // The component count follows the number of values written in the text. A built-in such as
    // lightOrigin is a single name and counts as one, although it is uploaded four wide.
    for (const Case& c : {Case{"one", 1}, Case{"two", 2}, Case{"four", 4}, Case{"eye", 1}}) {
        const int index = stage->UniformIndexOf(c.name);
        ASSERT_GE(index, 0) << c.name;
        EXPECT_EQ(stage->ConstantComponents(index), c.components) << c.name;
    }
    // A negative register marks a built-in, here -1 for built-in 0; registers from 0 up index the
    // evaluated values passed to UpdateConstants.
    EXPECT_EQ(stage->ConstantRegister(stage->UniformIndexOf("eye"), 0), -1);   // built-in 0
    EXPECT_GE(stage->ConstantRegister(stage->UniformIndexOf("two"), 1), 0);
    const hxMaterial* m = declManagerLocal.FindMaterial("test/parms", false);
    const std::vector<float> regs = Evaluate(m);
    hxDrawInteraction din;
    stage->UpdateConstants(regs.data(), &din);
    EXPECT_EQ(Count("glUniform1fvARB"), 1);
    EXPECT_EQ(Count("glUniform2fvARB"), 1);
    EXPECT_EQ(Count("glUniform4fvARB"), 2);   // "four" and the light origin
    hxRecordingGLScope::Clear();
    // The light origin comes from the interaction, so without one the four-wide uploads drop from
    // two to one, leaving only "four".
    stage->UpdateConstants(regs.data(), nullptr);   // no interaction: the built-in is skipped
    EXPECT_EQ(Count("glUniform4fvARB"), 1);
}

// The 80 plain constants fill slots 0 to 79 and the kernel takes 80 to 95, which ends exactly at
// the limit of 96. One more plain constant would push the kernel to slot 96, and parsing must stop
// with an error.
TEST_F(GLSLStageTest, AKernelTakesSixteenSlotsAndMustFit) {
    std::string fits = "test/fits\n{\n{\nglslProgram blur.\n";
    for (int i = 0; i < 80; i++) fits += "shaderParm c" + std::to_string(i) + " 1\n";
    // Copied before fits receives its closing lines, so both texts share the 80 constants and
    // differ by c80.
    std::string over = fits + "shaderParm c80 1\nshaderParm weights gaussianSampleWeights\n}\n}\n";
    fits += "shaderParm weights gaussianSampleWeights\n}\n}\n";
    Load(fits);
    wzGLSLShaderStage* stage = StageOf("test/fits");
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->UniformIndexOf("weights"), 80);
    // The kernel's name stands only in its first slot; the fifteen after it are held under the
    // placeholder "x".
    for (int i = 81; i < 96; i++) EXPECT_STREQ(stage->ConstantName(i), "x") << i;
    EXPECT_EQ(stage->ConstantComponents(95), 1);
    TestCommon().Clear();
    try {
        // Everything before the first line break is the material's name, so cutting there gives
        // the same body a new name.
        Load(std::string("test/over") + over.substr(over.find('\n')));
        StageOf("test/over");
    } catch (const hxException&) {
    }
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(), "Shader constant takes more registers than are allowed.");
}

TEST_F(GLSLStageTest, AStageNamesOneProgramOnly) {
    TestCommon().Clear();
    try {
        // Even the same name twice is refused: what counts is that a program is already set, not
        // which one.
        Load("test/twice\n{\n{\nglslProgram blur.\nglslProgram blur.\n}\n}\n");
        StageOf("test/twice");
    } catch (const hxException&) {
    }
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(), "ParseStage - glslProgram: Shader program already set!");
}

TEST_F(GLSLStageTest, KernelsStayWhileTheViewportsWidthDoes) {
    const hxGaussianKernels& first = R_GaussianKernels(639, 479);
    // Copied as a number because first is a reference, and a later rebuild could change the count
    // seen through it. Only differences are compared, so kernels built by earlier tests do not
    // matter.
    const int builds = first.builds;
    // Only the height differs from the first call, which must not cause a rebuild.
    R_GaussianKernels(639, 100);
    EXPECT_EQ(R_GaussianKernels(639, 479).builds, builds);
    // The arguments are the viewport's last pixel, not its size: 319 stands for a width of 320,
    // hence the steps of 1/320 below.
    const hxGaussianKernels& k = R_GaussianKernels(319, 239);
    EXPECT_EQ(k.builds, builds + 1);
    float sum = 0.0f;
    // The thirteen weights of the 2D kernel are normalised, so a blur neither brightens nor
    // darkens the picture.
    for (int i = 0; i < 13; i++) sum += k.weights2D[i][0];
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(k.offsets2D[0][0], -2.0f / 320.0f);
    // The peak of a Gaussian with standard deviation 3, about 0.133; the 1D kernel has this centre
    // weight in entry 0.
    const float g = 1.0f / std::sqrt(2.0f * 3.14159265358979f * 9.0f);
    EXPECT_NEAR(k.weights1D[0][0], g, 1e-6f);
    EXPECT_FLOAT_EQ(k.offsetsH[1][0], 1.0f / 320.0f);
    EXPECT_FLOAT_EQ(k.offsetsV[8][1], -1.0f / 320.0f);   // the width spaces the vertical kernel too
    EXPECT_EQ(k.offsetsV[8][0], 0.0f);
}

// A GLSL stage loads its program when its block ends, and needs no image of its own.
// A texture slot reading the rendered frame makes the material a translucent post-process one,
// as a stage image would: not for a portal sky or where the material says it needs the frame.
TEST_F(GLSLStageTest, ATextureSlotReadingTheFrameSortsThePostProcess) {
    const struct {
        const char* name;
        const char* general;
        const char* slot;
        float sort;
        int coverage;
    } cases[] = {
        {"test/frame", "", "_currentRender", hxMaterial::SORT_POST_PROCESS, hxMaterial::MC_TRANSLUCENT},
        {"test/second", "", "_white\nshaderTexture two _currentRender", hxMaterial::SORT_POST_PROCESS,
         hxMaterial::MC_TRANSLUCENT},
        {"test/sky", "sort portalSky\n", "_currentRender", hxMaterial::SORT_PORTAL_SKY, hxMaterial::MC_OPAQUE},
        {"test/needs", "needCurrentRender\n", "_currentRender", hxMaterial::SORT_OPAQUE, hxMaterial::MC_OPAQUE},
        {"test/plain", "", "_white", hxMaterial::SORT_OPAQUE, hxMaterial::MC_OPAQUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The slot text goes in as it stands, so the line break in the "test/second" case starts a
        // second shaderTexture. That case shows that any slot reading the frame counts, not just
        // the first.
        Load(std::string(c.name) + "\n{\n" + c.general + "{\nglslProgram blur.\nshaderTexture one " + c.slot + "\n}\n}\n");
        const hxMaterial* m = declManagerLocal.FindMaterial(c.name, false);
        ASSERT_NE(m, nullptr);
        ASSERT_NE(StageOf(c.name), nullptr);
        // With "sort portalSky" the sort given in the text is kept and the coverage stays opaque,
        // although the slot reads the frame.
        EXPECT_FLOAT_EQ(m->GetSort(), c.sort);
        EXPECT_EQ(m->GetCoverage(), c.coverage);
    }
}

// A texture slot takes an image program as a stage's map does, with its options: a camera cube
// map's own program text is read past, and nomips asks for no mipmaps only above build level 1
// (which the boolean com_makingBuild never reaches).
TEST_F(GLSLStageTest, TextureSlotsLoadImageProgramsWithTheirOptions) {
    const struct {
        const char* slot;
        const char* makingBuild;
        const char* image;
        int cube;
        int flags;
    } cases[] = {
        {"addnormals( textures/a, textures/b )", "0", "addnormals( textures/a, textures/b)", CF_2D, 0},
        {"cameraCubeMap env/box textures/c", "0", "textures/c", CF_CAMERA, 0},
        {"nomips textures/d", "0", "textures/d", CF_2D, 0},
        {"nomips textures/e", "2", "textures/e", CF_2D, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        // Set before the material is parsed, because the slot's options are read at that time.
        hxRealCVars::Set("com_makingBuild", c.makingBuild);
        // Every case reuses the name "test/slot", so each Load has to replace the text of the one
        // before.
        Load(std::string("test/slot\n{\n{\nglslProgram blur.\nshaderTexture one ") + c.slot + "\n}\n}\n");
        wzGLSLShaderStage* stage = StageOf("test/slot");
        ASSERT_NE(stage, nullptr);
        const hxImage* image = stage->TextureSlot(0);
        ASSERT_NE(image, nullptr);
        // The image is named by the program as it was read, not by the source text, which is why
        // the space before the closing bracket is gone. For the camera cube map, "env/box" is
        // passed over and only "textures/c" is left as the name.
        EXPECT_STREQ(image->name.Text(), c.image);
        EXPECT_EQ(image->cubeMapKind, c.cube);
        EXPECT_EQ(image->loadFlags, c.flags);
    }
    hxRealCVars::Set("com_makingBuild", "0");
}

TEST_F(GLSLStageTest, AStageLoadsItsProgramAtItsEndAndWantsNoImage) {
    TestCommon().Clear();
    Load("test/atend\n{\n{\nglslProgram notthere.\n}\n}\n");
    ASSERT_NE(StageOf("test/atend"), nullptr);
    bool loaded = false, noImage = false;
    // LoadShader is not called in this test, so the warning can only come from the stage's own
    // load while the material is parsed.
    for (const std::string& w : TestCommon().warnings) {
        loaded = loaded || w == "Invalid GLSL shader 'notthere.'\n";
        noImage = noImage || w.find("had stage with no image") != std::string::npos;
    }
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(noImage);
}

TEST_F(GLSLStageTest, AStageWhoseProgramFailsIsInvalid) {
    Load("test/missing\n{\n{\nglslProgram nothere.\n}\n}\n");
    wzGLSLShaderStage* stage = StageOf("test/missing");
    ASSERT_NE(stage, nullptr);
    // Parsing has already tried the program and warned once. Clearing here makes sure the messages
    // below come from the explicit LoadShader call.
    TestCommon().Clear();
    stage->LoadShader();
    EXPECT_FALSE(stage->IsValid());
    EXPECT_NE(TestCommon().printed.find(": File not found\n"), std::string::npos);
    bool warned = false;
    for (const std::string& w : TestCommon().warnings) warned = warned || w == "Invalid GLSL shader 'nothere.'\n";
    EXPECT_TRUE(warned);
    // Binding a failed stage draws nothing.
    hxRecordingGLScope::Clear();
    // The stage is known to be invalid here, so Bind has to leave without switching programs.
    stage->Bind(nullptr, nullptr);
    EXPECT_EQ(Count("glUseProgramObjectARB"), 0);

    // Program names hold at most 63 characters. With 64 no program is created, so the stage stays
    // invalid and the later lookup finds nothing registered under that name.
    const std::string longName(64, 'n');
    Load("test/long\n{\n{\nglslProgram " + longName + "\n}\n}\n");
    wzGLSLShaderStage* longStage = StageOf("test/long");
    ASSERT_NE(longStage, nullptr);
    longStage->LoadShader();
    EXPECT_FALSE(longStage->IsValid());
    EXPECT_EQ(R_FindShaderProgram(longName.c_str()), nullptr);
}

}  // namespace
