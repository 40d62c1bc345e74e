// The older draw paths under the recording GL layer: which ARB interaction function runs for the
// texture units and r_useTripleTextureARB, and the bump pass that needs cube maps and dot3.
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/DrawPaths.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/LightLoop.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "tests/renderer/image/MaterialTestSupport.h"
#include "tests/support/RecordingGL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class DrawPathsTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        savedConfig = glConfig;
        savedPath = tr.backEndRenderer;
        const hxPixelRect full{0, 0, 639, 479, 0.0f, 1.0f};
        view.viewport = view.scissor = full;
        for (int i = 0; i < 4; i++) space.modelMatrix[i * 5] = space.modelViewMatrix[i * 5] = 1.0f;
        view.worldSpace = space;
        backEnd.viewDef = &view;
        backEnd.vLight = &light;
        backEnd.currentSpace = nullptr;
        for (hxDrawVert& v : verts) std::memset(&v, 0, sizeof(v));
        tri = hxTriangleSurface{};
        tri.numVerts = 3;
        tri.verts = verts;
        tri.numIndexes = 3;
        tri.indexes = indexes;
        block = vertCache_t{};
        block.memory = reinterpret_cast<uint8_t*>(verts);
        block.state = 2;
        tri.ambientCache = &block;
        Load("lights/l\n{\n{\nmap textures/a.tga\nred 1\ngreen 1\nblue 1\n}\n}\n"
             "textures/f\n{\nbumpmap textures/b1.tga\ndiffusemap textures/d1.tga\nspecularmap textures/s1.tga\n}\n");
        lightMaterial = declManagerLocal.FindMaterial("lights/l", false);
        floor = declManagerLocal.FindMaterial("textures/f", false);
        lightRegs = Evaluate(lightMaterial);
        floorRegs = Evaluate(floor);
        lit.geo = &tri;
        lit.material = floor;
        lit.shaderRegisters = floorRegs.data();
        lit.scissor = view.scissor;
        lit.space = &space;
        light.lightShader = lightMaterial;
        light.shaderRegisters = lightRegs.data();
        light.scissor = view.scissor;
        hxRecordingGLScope::Clear();
    }
    void TearDown() override {
        glConfig = savedConfig;
        tr.backEndRenderer = savedPath;
        backEnd.viewDef = nullptr;
        backEnd.vLight = nullptr;
        hxRealCVars::Set("r_useTripleTextureARB", "1");
        MaterialFixture::TearDown();
    }
    static int Count(const std::string& prefix) { return static_cast<int>(hxRecordingGLScope::CallsOf(prefix).size()); }

    hxRecordingGLScope gl;
    hxGLConfig savedConfig;
    int savedPath = 0;
    hxViewDef view;
    hxViewEntity space;
    hxViewLight light;
    hxDrawVert verts[3];
    int32_t indexes[3] = {0, 1, 2};
    hxTriangleSurface tri{};
    vertCache_t block{};
    const hxMaterial* lightMaterial = nullptr;
    const hxMaterial* floor = nullptr;
    std::vector<float> lightRegs, floorRegs;
    hxDrawSurf lit;
};

TEST_F(DrawPathsTest, TheARBFunctionFollowsTheUnitsAndTheBumpPassNeedsCubeMapsAndDot3) {
    struct Case {
        int units;
        const char* triple;
        bool cubeMaps, dot3;
        int draws;
        bool falloffConstant;   // the two-unit function's falloff pass sets a constant coordinate
    };
    const Case cases[] = {
        {2, "1", true, true, 3, true},   {2, "1", false, true, 2, true}, {2, "1", true, false, 2, true},
        {8, "1", true, true, 2, false},  {8, "0", true, true, 3, true},  {3, "1", false, false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.units) + " " + c.triple + " " + std::to_string(c.cubeMaps) +
                     std::to_string(c.dot3));
        glConfig.maxTextureUnits = c.units;
        glConfig.cubeMapAvailable = c.cubeMaps;
        glConfig.envDot3Available = c.dot3;
        hxRealCVars::Set("r_useTripleTextureARB", c.triple);
        hxRecordingGLScope::Clear();
        RB_ARB_DrawInteractionList(&lit);
        EXPECT_EQ(Count("glDrawElements"), c.draws);
        EXPECT_EQ(Count("glTexCoord2f 0 0.5"), c.falloffConstant ? 1 : 0);
        // The dot3 combine is set only where the bump pass runs.
        const bool bump = c.draws == 3 || !c.falloffConstant;
        EXPECT_EQ(Count("glTexEnvi 8960 34161 34479"), bump ? 1 : 0);
    }
}

TEST_F(DrawPathsTest, TheARBPathDrawsThroughTheLightLoop) {
    glConfig.maxTextureUnits = 2;
    glConfig.cubeMapAvailable = glConfig.envDot3Available = true;
    light.localInteractions = &lit;
    view.viewLights = &light;
    RB_DrawLightsForPath(DRAW_PATH_ARB);
    EXPECT_EQ(Count("glDrawElements"), 3);
    // Nothing reads the specular image: no fragment program, no unit past the second.
    EXPECT_EQ(Count("glEnable " + std::to_string(GL_FRAGMENT_PROGRAM_ARB)), 0);
    EXPECT_EQ(Count("glActiveTextureARB " + std::to_string(GL_TEXTURE2_ARB)), 0);
}

TEST_F(DrawPathsTest, AnR200InteractionWithEqualMatricesDrawsOnce) {
    struct Case {
        bool sameMatrices;
        int draws;
    };
    for (const Case& c : {Case{true, 1}, Case{false, 2}}) {
        SCOPED_TRACE(c.sameMatrices);
        hxDrawInteraction din;
        din.surf = &lit;
        din.diffuseMatrix[0] = din.specularMatrix[0] = hxVec4(1, 0, 0, 0);
        din.diffuseMatrix[1] = din.specularMatrix[1] = hxVec4(0, 1, 0, 0);
        if (!c.sameMatrices) din.specularMatrix[0] = hxVec4(2, 0, 0, 0);
        hxRecordingGLScope::Clear();
        RB_R200_T_Interaction(&din);
        // No image is "_black" here: both terms are present.
        EXPECT_EQ(Count("glDrawElements"), c.draws);
        // Env 14 and 15 repeat the diffuse rows of each pass.
        EXPECT_EQ(Count("glProgramEnvParameter4fvARB " + std::to_string(GL_VERTEX_PROGRAM_ARB) + " 14"), c.draws);
        EXPECT_EQ(Count("glSetFragmentShaderConstantATI"), 2 * c.draws);
    }
}

TEST_F(DrawPathsTest, R200StartUpNeedsTheShaderVertexProgramsAndBuffers) {
    struct Case {
        bool ati, vertexPrograms, buffers;
        bool allowed;
    };
    const Case cases[] = {{true, true, true, true}, {false, true, true, false}, {true, false, true, false},
                          {true, true, false, false}};
    for (const Case& c : cases) {
        TestCommon().Clear();
        hxRecordingGLScope::Clear();
        glConfig.atiFragmentShaderAvailable = c.ati;
        glConfig.ARBVertexProgramAvailable = c.vertexPrograms;
        glConfig.ARBVertexBufferObjectAvailable = c.buffers;
        R200_Init();
        EXPECT_EQ(glConfig.allowR200Path, c.allowed);
        const std::string& printed = TestCommon().printed;
        EXPECT_EQ(printed.find("----------------- R200_Init -----------------\n"), 0u);
        EXPECT_EQ(printed.find("Not available.\n") != std::string::npos, !c.allowed);
        EXPECT_EQ(printed.find("GL_NUM_INPUT_INTERPOLATOR_COMPONENTS_ATI: 0\n") != std::string::npos, c.allowed);
        EXPECT_EQ(Count("glBeginFragmentShaderATI"), c.allowed ? 1 : 0);
        EXPECT_EQ(Count("glBindFragmentShaderATI 255"), c.allowed ? 1 : 0);
    }
}

// Parsing sorts bump stages first; a bump stage whose condition is 0 leaves the diffuse stage after
// it without one.
TEST_F(DrawPathsTest, AnNV10DiffuseStageWithoutABumpStageIsSkippedUnlessDiffuseOnly) {
    Load("lights/l\n{\n{\nmap textures/a.tga\nred 1\ngreen 1\nblue 1\n}\n}\n"
         "textures/late\n{\n{\nblend bumpmap\nmap textures/b1.tga\nif 0\n}\ndiffusemap textures/d1.tga\n}\n"
         "textures/inorder\n{\nbumpmap textures/b1.tga\ndiffusemap textures/d1.tga\n}\n");
    light.lightShader = declManagerLocal.FindMaterial("lights/l", false);
    lightRegs = Evaluate(light.lightShader);
    light.shaderRegisters = lightRegs.data();
    const std::string warning = "shader textures/late: diffuse stage without a preceeding bumpmap stage\n";
    struct Case {
        const char* material;
        const char* diffuseOnly;
        int colourDraws;   // draws with the colour pass's blend (destination alpha, one)
        bool warned;
    };
    const Case cases[] = {{"textures/late", "0", 0, true},
                          {"textures/late", "1", 1, false},
                          {"textures/inorder", "0", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.material) + " " + c.diffuseOnly);
        const hxMaterial* material = declManagerLocal.FindMaterial(c.material, false);
        ASSERT_NE(material, nullptr);
        const std::vector<float> regs = Evaluate(material);
        lit.material = material;
        lit.shaderRegisters = regs.data();
        hxRealCVars::Set("r_forceDiffuseOnly", c.diffuseOnly);
        TestCommon().Clear();
        hxRecordingGLScope::Clear();
        backEnd.glState = hxGLStateCache{};
        RB_NV10_DrawInteractionList(&lit);
        EXPECT_EQ(TestCommon().printed.find(warning) != std::string::npos, c.warned) << TestCommon().printed;
        // The bump stage (switched off in "late") draws its two alpha passes unless only diffuse
        // is drawn.
        const bool bumpOff = std::string(c.material) == "textures/late" || c.diffuseOnly[0] == '1';
        const int bumpDraws = bumpOff ? 0 : 2;
        EXPECT_EQ(Count("glDrawElements"), bumpDraws + c.colourDraws);
        EXPECT_EQ(Count("glEnable " + std::to_string(GL_REGISTER_COMBINERS_NV)), 1);
    }
    hxRealCVars::Set("r_forceDiffuseOnly", "0");
}

// The colour pass sets up the stage's texturing as every fixed-function stage does: a stage
// with a texture matrix has it loaded on unit 0 for its draws and reset to identity after.
TEST_F(DrawPathsTest, AnNV10ColourPassLoadsTheStageTextureMatrix) {
    Load("lights/l\n{\n{\nmap textures/a.tga\nred 1\ngreen 1\nblue 1\n}\n}\n"
         "textures/plain\n{\nbumpmap textures/b1.tga\ndiffusemap textures/d1.tga\n}\n"
         "textures/moved\n{\nbumpmap textures/b1.tga\n{\nblend diffusemap\nmap textures/d1.tga\n"
         "translate 0.25, 0\n}\n}\n");
    light.lightShader = declManagerLocal.FindMaterial("lights/l", false);
    lightRegs = Evaluate(light.lightShader);
    light.shaderRegisters = lightRegs.data();
    const std::string textureMode = "glMatrixMode " + std::to_string(GL_TEXTURE);
    struct Case {
        const char* material;
        int textureMatrixLoads;   // the stage's matrix, then identity
    };
    for (const Case& c : {Case{"textures/plain", 0}, Case{"textures/moved", 2}}) {
        SCOPED_TRACE(c.material);
        const hxMaterial* material = declManagerLocal.FindMaterial(c.material, false);
        ASSERT_NE(material, nullptr);
        const std::vector<float> regs = Evaluate(material);
        lit.material = material;
        lit.shaderRegisters = regs.data();
        backEnd.glState = hxGLStateCache{};
        hxRecordingGLScope::Clear();
        RB_NV10_DrawInteractionList(&lit);
        EXPECT_EQ(Count("glDrawElements"), 3);
        EXPECT_EQ(Count(textureMode), c.textureMatrixLoads);
    }
}

// The colour pass binds the light stage's texture as every stage binds its own, so r_skipTextures
// gives the default image in its place.
TEST_F(DrawPathsTest, AnNV10ColourPassBindsTheLightStagesTextureAsAStageDoes) {
    const hxMaterialStage* lightStage = lightMaterial->GetStage(0);
    ASSERT_NE(lightStage->image, nullptr);
    ASSERT_NE(imageManager, nullptr);
    hxImage* fallback = imageManager->DefaultImage();
    ASSERT_NE(fallback, nullptr);
    ASSERT_NE(fallback, lightStage->image);
    for (const char* skip : {"0", "1"}) {
        SCOPED_TRACE(skip);
        hxRealCVars::Set("r_skipTextures", skip);
        const int lightBinds = lightStage->image->bindCount;
        const int fallbackBinds = fallback->bindCount;
        backEnd.glState = hxGLStateCache{};
        RB_NV10_DrawInteractionList(&lit);
        const bool skipped = skip[0] == '1';
        EXPECT_EQ(lightStage->image->bindCount > lightBinds, !skipped);
        EXPECT_EQ(fallback->bindCount > fallbackBinds, skipped);
    }
    hxRealCVars::Set("r_skipTextures", "0");
}

TEST_F(DrawPathsTest, NV20StartsOnlyWithCombinersAndRecordsItsFourSetUps) {
    for (const bool combiners : {false, true}) {
        SCOPED_TRACE(combiners);
        TestCommon().Clear();
        hxRecordingGLScope::Clear();
        glConfig.registerCombinersAvailable = combiners;
        glConfig.ARBVertexProgramAvailable = true;
        glConfig.maxTextureUnits = 4;
        R_NV20_Init();
        R_NV10_Init();
        EXPECT_EQ(glConfig.allowNV20Path, combiners);
        EXPECT_EQ(glConfig.allowNV10Path, combiners);
        EXPECT_EQ(TestCommon().printed, combiners ? "---------------- R_NV20_Init ----------------\n"
                                                    "---------------------------------------------\n"
                                                  : "---------------- R_NV20_Init ----------------\nNot available.\n");
        EXPECT_EQ(Count("glNewList"), combiners ? 4 : 0);
        // Recording issues the combiner calls; it never calls a list.
        EXPECT_EQ(Count("glCallList"), 0);
        EXPECT_EQ(Count("glCombinerInputNV") > 0, combiners);
    }
    EXPECT_EQ(cvarSystem->GetCVarInteger("r_useCombinerDisplayLists"), 1);
    // Three units are too few.
    glConfig.maxTextureUnits = 3;
    R_NV20_Init();
    EXPECT_FALSE(glConfig.allowNV20Path);
}

TEST_F(DrawPathsTest, NV20PassesFollowVertexColourMonoLightsAndDiffuseOnly) {
    glConfig.registerCombinersAvailable = true;
    glConfig.ARBVertexProgramAvailable = true;
    glConfig.maxTextureUnits = 4;
    R_NV20_Init();
    struct Case {
        int vertexColor;
        const char* mono;
        const char* diffuseOnly;
        std::vector<int> programs;   // the passes' vertex programs, in order
        bool colourArray;
    };
    const Case cases[] = {
        {0, "1", "0", {6, 7, 8}, false}, {0, "2", "0", {6, 9}, false}, {0, "2", "1", {7}, false},
        {0, "0", "1", {7}, false},       {1, "2", "0", {6, 7, 8}, true}, {2, "1", "1", {7}, true},
    };
    hxDrawInteraction din;
    din.surf = &lit;
    din.diffuseColor = hxVec4(1, 1, 1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vertexColor) + " " + c.mono + " " + c.diffuseOnly);
        din.vertexColor = c.vertexColor;
        hxRealCVars::Set("r_useNV20MonoLights", c.mono);
        hxRealCVars::Set("r_forceDiffuseOnly", c.diffuseOnly);
        backEnd.glState = hxGLStateCache{};
        hxRecordingGLScope::Clear();
        RB_NV20_T_Interaction(&din);
        std::vector<int> programs;
        const std::string prefix = "glBindProgramARB " + std::to_string(GL_VERTEX_PROGRAM_ARB) + " ";
        for (const std::string& call : hxRecordingGLScope::CallsOf(prefix)) {
            programs.push_back(std::stoi(call.substr(prefix.size())));
        }
        EXPECT_EQ(programs, c.programs);
        EXPECT_EQ(Count("glDrawElements"), static_cast<int>(c.programs.size()));
        EXPECT_EQ(Count("glEnableClientState " + std::to_string(GL_COLOR_ARRAY)) > 0, c.colourArray);
        // Each set-up calls its list, except that inverse vertex colours issue their own calls.
        const int listed = c.vertexColor == 2 ? 0 : static_cast<int>(c.programs.size());
        EXPECT_EQ(Count("glCallList"), listed);
        EXPECT_EQ(Count("glCombinerInputNV") > 0, c.vertexColor == 2);
    }
    hxRealCVars::Set("r_useNV20MonoLights", "1");
    hxRealCVars::Set("r_forceDiffuseOnly", "0");
    // With the lists off every set-up issues its calls.
    hxRealCVars::Set("r_useCombinerDisplayLists", "0");
    din.vertexColor = 0;
    hxRecordingGLScope::Clear();
    RB_NV20_T_Interaction(&din);
    EXPECT_EQ(Count("glCallList"), 0);
    EXPECT_EQ(Count("glCombinerParameteriNV " + std::to_string(GL_NUM_GENERAL_COMBINERS_NV)), 3);
    hxRealCVars::Set("r_useCombinerDisplayLists", "1");
}

TEST_F(DrawPathsTest, TheNV20ListDrawsEachInteractionUnderItsProgramsAndCombiners) {
    glConfig.registerCombinersAvailable = true;
    glConfig.ARBVertexProgramAvailable = true;
    glConfig.maxTextureUnits = 4;
    R_NV20_Init();
    backEnd.glState = hxGLStateCache{};
    hxRecordingGLScope::Clear();
    RB_NV20_DrawInteractionList(&lit);
    EXPECT_GT(Count("glDrawElements"), 0);
    EXPECT_EQ(Count("glEnable " + std::to_string(GL_REGISTER_COMBINERS_NV)), 1);
    EXPECT_EQ(Count("glDisable " + std::to_string(GL_REGISTER_COMBINERS_NV)), 1);
    EXPECT_EQ(Count("glVertexAttribPointerARB 11 3"), 1);
    EXPECT_EQ(Count("glVertexAttribPointerARB 8 2"), 1);
}

}  // namespace
