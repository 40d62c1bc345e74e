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

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds one lit triangle in memory, hands it to the draw path functions and judges them by the GL
// calls they leave in the recording. SetUp links the surface, its space, the light and the view to
// each other and to the global back end, so a test only changes the capability flags, console
// variables or materials it is about. A test then clears the recording, makes one draw or start-up
// call and counts calls by the start of their text. Tests that draw several times clear between
// cases, since the recording is shared and keeps growing. Global state is put back in TearDown, or
// at the end of the test that changed it.
class DrawPathsTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        // The whole configuration is copied because tests overwrite its capability flags and unit
        // count freely, and the start-up functions write their results into it as well.
        savedConfig = glConfig;
        savedPath = tr.backEndRenderer;
        const hxPixelRect full{0, 0, 639, 479, 0.0f, 1.0f};
        view.viewport = view.scissor = full;
        // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix. The result is the identity
        // only as long as the other twelve elements are already zero.
        for (int i = 0; i < 4; i++) space.modelMatrix[i * 5] = space.modelViewMatrix[i * 5] = 1.0f;
        // This is a copy, whereas the surface below points at the space itself. A test that moves
        // the space later moves the surface but leaves the world space at the identity.
        view.worldSpace = space;
        backEnd.viewDef = &view;
        backEnd.vLight = &light;
        // A pointer left by an earlier test would name a space that went away with that test's
        // fixture.
        backEnd.currentSpace = nullptr;
        // All three vertices start at the origin with zero tangent axes. That is enough for tests
        // that count calls; a test that looks at vertex values fills them in itself.
        for (hxDrawVert& v : verts) std::memset(&v, 0, sizeof(v));
        tri = hxTriangleSurface{};
        tri.numVerts = 3;
        tri.verts = verts;
        tri.numIndexes = 3;
        tri.indexes = indexes;
        block = vertCache_t{};
        // The cache block points at the same array as the surface's own vertex pointer, so
        // vertices changed later by a test are seen through either one.
        block.memory = reinterpret_cast<uint8_t*>(verts);
        block.state = 2;
        tri.ambientCache = &block;
        // The light has a single stage with its colours at 1, and the floor has one stage each for
        // bump, diffuse and specular. The draw counts expected below rest on these stages.
        Load("lights/l\n{\n{\nmap textures/a.tga\nred 1\ngreen 1\nblue 1\n}\n}\n"
             "textures/f\n{\nbumpmap textures/b1.tga\ndiffusemap textures/d1.tga\nspecularmap textures/s1.tga\n}\n");
        lightMaterial = declManagerLocal.FindMaterial("lights/l", false);
        floor = declManagerLocal.FindMaterial("textures/f", false);
        lightRegs = Evaluate(lightMaterial);
        floorRegs = Evaluate(floor);
        lit.geo = &tri;
        lit.material = floor;
        // The surface and the light keep raw pointers into the register vectors. Assigning to a
        // vector can move its storage, so the pointer must be set again after every new
        // evaluation.
        lit.shaderRegisters = floorRegs.data();
        lit.scissor = view.scissor;
        lit.space = &space;
        light.lightShader = lightMaterial;
        light.shaderRegisters = lightRegs.data();
        light.scissor = view.scissor;
        // This comes last so that calls made while loading the materials are not counted as
        // drawing.
        hxRecordingGLScope::Clear();
    }
    // The back end's pointers lead to members of this fixture and must be cleared before those are
    // destroyed. Of the console variables only the triple texture one is put back here; a test
    // that changes another resets it itself.
    void TearDown() override {
        glConfig = savedConfig;
        tr.backEndRenderer = savedPath;
        backEnd.viewDef = nullptr;
        backEnd.vLight = nullptr;
        hxRealCVars::Set("r_useTripleTextureARB", "1");
        MaterialFixture::TearDown();
    }
    // Matches on the start of the recorded text, which is the function name followed by its
    // arguments. A bare name counts the calls whatever their arguments, and added arguments narrow
    // the count to one capability or texture unit.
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
    // Owned by the declaration manager, like the light's material; the fixture only borrows the
    // pointers.
    const hxMaterial* floor = nullptr;
    std::vector<float> lightRegs, floorRegs;
    // Used both as the head of a one-surface list for the list functions and as the surface of a
    // single interaction.
    hxDrawSurf lit;
};

// Draw counts alone cannot tell the two functions apart, because the two-unit one without its bump
// pass also draws twice. The constant falloff coordinate settles which one ran.
TEST_F(DrawPathsTest, TheARBFunctionFollowsTheUnitsAndTheBumpPassNeedsCubeMapsAndDot3) {
    struct Case {
        int units;
        const char* triple;
        bool cubeMaps, dot3;
        int draws;
        bool falloffConstant;   // the two-unit function's falloff pass sets a constant coordinate
    };
    // With two units, cube maps and dot3 give three draws, and losing either one drops the bump
    // pass and leaves two. Eight units with the variable at 1 take the other function, and with it
    // at 0 go back to three draws. The last row has neither capability and still draws twice, so
    // that function does not depend on them.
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
        // Row two has two draws and a constant falloff coordinate, so no dot3 combine is expected.
        // The last row also has two draws but no such coordinate, so one is expected.
        EXPECT_EQ(Count("glTexEnvi 8960 34161 34479"), bump ? 1 : 0);
    }
}

// Here the surface is reached from the view's light list instead of being passed in directly.
// Three draws match the two-unit row with both capabilities in the previous test.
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

// The diffuse and specular terms can share one pass only if their texture matrices agree;
// otherwise the interaction is split into two draws.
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
        // Changing one element of one row, from 1 to 2, must be enough to split the interaction.
        if (!c.sameMatrices) din.specularMatrix[0] = hxVec4(2, 0, 0, 0);
        hxRecordingGLScope::Clear();
        RB_R200_T_Interaction(&din);
        // No image is "_black" here: both terms are present.
        EXPECT_EQ(Count("glDrawElements"), c.draws);
        // Env 14 and 15 repeat the diffuse rows of each pass.
        EXPECT_EQ(Count("glProgramEnvParameter4fvARB " + std::to_string(GL_VERTEX_PROGRAM_ARB) + " 14"), c.draws);
        // Each pass sets two constants, so the shared pass makes two calls and the split one four.
        EXPECT_EQ(Count("glSetFragmentShaderConstantATI"), 2 * c.draws);
    }
}

// The table starts with everything present and then takes away one requirement at a time, so each
// refusal has a single cause.
TEST_F(DrawPathsTest, R200StartUpNeedsTheShaderVertexProgramsAndBuffers) {
    struct Case {
        bool ati, vertexPrograms, buffers;
        bool allowed;
    };
    const Case cases[] = {{true, true, true, true}, {false, true, true, false}, {true, false, true, false},
                          {true, true, false, false}};
    for (const Case& c : cases) {
        // The header is expected at position 0 of the printed text, which holds only if the output
        // of the previous case is gone.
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
        // The interpolator line is printed only after the requirements are met, so it must be
        // absent from a refused start-up.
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
    // Loading the declarations again redefines the light, so its material, registers and register
    // pointer are all fetched anew rather than kept from SetUp.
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
    // The first row draws nothing and warns. Asking for diffuse only lifts the need for a bump
    // stage, so the same material then draws once without a warning. The last row draws two bump
    // passes and one colour pass, three in all.
    const Case cases[] = {{"textures/late", "0", 0, true},
                          {"textures/late", "1", 1, false},
                          {"textures/inorder", "0", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.material) + " " + c.diffuseOnly);
        const hxMaterial* material = declManagerLocal.FindMaterial(c.material, false);
        ASSERT_NE(material, nullptr);
        // These registers live for one iteration only, and the surface points into them, so the
        // draw has to happen before the loop body ends.
        const std::vector<float> regs = Evaluate(material);
        lit.material = material;
        lit.shaderRegisters = regs.data();
        hxRealCVars::Set("r_forceDiffuseOnly", c.diffuseOnly);
        TestCommon().Clear();
        hxRecordingGLScope::Clear();
        // Each case starts from the same cached GL state, so the calls it records do not depend on
        // the case before it.
        backEnd.glState = hxGLStateCache{};
        RB_NV10_DrawInteractionList(&lit);
        EXPECT_EQ(TestCommon().printed.find(warning) != std::string::npos, c.warned) << TestCommon().printed;
        // The bump stage (switched off in "late") draws its two alpha passes unless only diffuse
        // is drawn.
        const bool bumpOff = std::string(c.material) == "textures/late" || c.diffuseOnly[0] == '1';
        const int bumpDraws = bumpOff ? 0 : 2;
        EXPECT_EQ(Count("glDrawElements"), bumpDraws + c.colourDraws);
        // The combiners are switched on once per list and not once per stage, even in the first
        // row, where nothing is drawn.
        EXPECT_EQ(Count("glEnable " + std::to_string(GL_REGISTER_COMBINERS_NV)), 1);
    }
    hxRealCVars::Set("r_forceDiffuseOnly", "0");
}

// The colour pass sets up the stage's texturing as every fixed-function stage does: a stage
// with a texture matrix has it loaded on unit 0 for its draws and reset to identity after.
TEST_F(DrawPathsTest, AnNV10ColourPassLoadsTheStageTextureMatrix) {
    // The two floor materials differ only in the translation of the diffuse stage, so any extra
    // texture matrix call must come from it.
    Load("lights/l\n{\n{\nmap textures/a.tga\nred 1\ngreen 1\nblue 1\n}\n}\n"
         "textures/plain\n{\nbumpmap textures/b1.tga\ndiffusemap textures/d1.tga\n}\n"
         "textures/moved\n{\nbumpmap textures/b1.tga\n{\nblend diffusemap\nmap textures/d1.tga\n"
         "translate 0.25, 0\n}\n}\n");
    light.lightShader = declManagerLocal.FindMaterial("lights/l", false);
    lightRegs = Evaluate(light.lightShader);
    light.shaderRegisters = lightRegs.data();
    // Matrix loads are counted by the switches to the texture matrix mode. The loaded values
    // themselves are not compared.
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
        // Two bump passes and one colour pass are drawn with or without a texture matrix.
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
    // The check below tells the images apart by their bind counters, which would prove nothing if
    // both names led to the same image.
    ASSERT_NE(fallback, lightStage->image);
    for (const char* skip : {"0", "1"}) {
        SCOPED_TRACE(skip);
        hxRealCVars::Set("r_skipTextures", skip);
        // The counters run on from earlier binds, so only their growth across this one draw is
        // compared.
        const int lightBinds = lightStage->image->bindCount;
        const int fallbackBinds = fallback->bindCount;
        backEnd.glState = hxGLStateCache{};
        RB_NV10_DrawInteractionList(&lit);
        const bool skipped = skip[0] == '1';
        // With the variable at 0 only the light's image may gain binds, and with it at 1 only the
        // default image may.
        EXPECT_EQ(lightStage->image->bindCount > lightBinds, !skipped);
        EXPECT_EQ(fallback->bindCount > fallbackBinds, skipped);
    }
    hxRealCVars::Set("r_skipTextures", "0");
}

// The coordinate arrays handed to GL for more than two components, with the unit they went to
// and a copy of the three vertices' values read where GL would read them.
struct hxCapturedArray {
    // The size and stride are kept as passed, so a stride of 0 stays 0. The values hold three
    // vertices one after another, which makes 9 floats for size 3 and 12 for size 4.
    GLenum unit;
    GLint size;
    GLsizei stride;
    std::vector<float> values;
};
// These are globals because the GL entry points are plain function pointers, which leaves the
// replacement functions no other way to reach their state.
std::vector<hxCapturedArray> capturedArrays;
GLenum capturedClientUnit = GL_TEXTURE0_ARB;
decltype(qgl.qglTexCoordPointer) recordTexCoordPointer = nullptr;
decltype(qgl.qglClientActiveTextureARB) recordClientActive = nullptr;

// The coordinate pointer call does not name its unit, so the unit has to be remembered from the
// last selection made here.
void CaptureClientActive(GLenum unit) {
    capturedClientUnit = unit;
    recordClientActive(unit);
}

// Passes the call on to the recorder first, then copies the values at once, since the array may be
// reused after the draw. The data must be a readable address with at least three vertices behind
// it; an offset into a buffer object would not do.
void CaptureTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* data) {
    recordTexCoordPointer(size, type, stride, data);
    // Ordinary two-component texture coordinates are left out, so the captured list holds only the
    // vector arrays.
    if (size < 3 || type != GL_FLOAT || data == nullptr) return;
    hxCapturedArray array{capturedClientUnit, size, stride, {}};
    // In GL a stride of 0 means tightly packed, so four floats per vertex give a step of 16 bytes.
    const size_t step = stride != 0 ? static_cast<size_t>(stride) : static_cast<size_t>(size) * sizeof(float);
    for (size_t v = 0; v < 3; v++) {
        for (GLint k = 0; k < size; k++) {
            float f = 0.0f;
            std::memcpy(&f, static_cast<const uint8_t*>(data) + v * step + static_cast<size_t>(k) * sizeof(float), 4);
            array.values.push_back(f);
        }
    }
    capturedArrays.push_back(std::move(array));
}

// Without a lighting cache the bump pass of both paths gets tangent-space vectors towards the
// light on unit 1, and the NV10 specular pass gets half-angle vectors there, 4 floats packed;
// all from the light and view origins moved into the surface's model space.
TEST_F(DrawPathsTest, TheCubeMapPassesGetLightAndHalfAngleVectorsInTangentSpace) {
    // The surface stands 100 units along x; its third vertex has a turned tangent frame.
    space.modelMatrix[12] = 100.0f;
    const hxVec3 positions[3] = {hxVec3(0, 0, 0), hxVec3(1, 0, 0), hxVec3(0, 1, 0)};
    for (int i = 0; i < 3; i++) {
        verts[i].position = positions[i];
        // The third vertex has its axes rotated in order, so using the wrong frame or a transposed
        // one changes the result. Its light vector in model space is (2, 2, 4), which becomes (4,
        // 2, 2) in its tangent frame.
        verts[i].tangents[0] = i == 2 ? hxVec3(0, 0, 1) : hxVec3(1, 0, 0);
        verts[i].tangents[1] = i == 2 ? hxVec3(1, 0, 0) : hxVec3(0, 1, 0);
        verts[i].normal = i == 2 ? hxVec3(0, 1, 0) : hxVec3(0, 0, 1);
    }
    light.globalLightOrigin = hxVec3(102, 3, 4);
    view.renderView.viewOrigin = hxVec3(100, 0, 10);
    // The model matrix only moves by 100 along x, so the origins in model space are the world ones
    // with 100 taken off x: 102 becomes 2 for the light and 100 becomes 0 for the view.
    const double lightOrigin[3] = {2, 3, 4}, viewOrigin[3] = {0, 0, 10};
    std::vector<float> lightVectors, halfAngles;
    for (int i = 0; i < 3; i++) {
        const hxDrawVert& v = verts[i];
        double l[3], e[3], ll = 0, ee = 0;
        for (int k = 0; k < 3; k++) {
            l[k] = lightOrigin[k] - v.position[k];
            e[k] = viewOrigin[k] - v.position[k];
            ll += l[k] * l[k];
            ee += e[k] * e[k];
        }
        // The order of the axes sets the order of the components: first tangent, second tangent,
        // normal.
        for (const hxVec3* axis : {&v.tangents[0], &v.tangents[1], &v.normal}) {
            double dl = 0, dh = 0;
            for (int k = 0; k < 3; k++) {
                dl += l[k] * (*axis)[k];
                // The half-angle vector is the sum of the two unit vectors and is not scaled back
                // to length 1, while the light vector above keeps its full length. At the first
                // vertex the light lies along (2, 3, 4) and the eye along z, which gives about
                // (0.371, 0.557, 1.743).
                dh += (l[k] / std::sqrt(ll) + e[k] / std::sqrt(ee)) * (*axis)[k];
            }
            lightVectors.push_back(static_cast<float>(dl));
            halfAngles.push_back(static_cast<float>(dh));
        }
        // The fourth component is 1 for each vertex, which matches the array of size 4.
        halfAngles.push_back(1.0f);
    }
    glConfig.maxTextureUnits = 2;
    glConfig.cubeMapAvailable = glConfig.envDot3Available = true;
    struct Case {
        const char* path;
        void (*draw)(const hxDrawSurf*);
        bool halfAngles;
    };
    for (const Case& c : {Case{"NV10", RB_NV10_DrawInteractionList, true}, Case{"ARB", RB_ARB_DrawInteractionList, false}}) {
        SCOPED_TRACE(c.path);
        backEnd.glState = hxGLStateCache{};
        capturedArrays.clear();
        capturedClientUnit = GL_TEXTURE0_ARB;
        // The recorder's functions are saved again for each path. They must be back in place by
        // then, or a replacement would be saved as its own target and call itself without end.
        recordTexCoordPointer = qgl.qglTexCoordPointer;
        recordClientActive = qgl.qglClientActiveTextureARB;
        qgl.qglTexCoordPointer = CaptureTexCoordPointer;
        qgl.qglClientActiveTextureARB = CaptureClientActive;
        c.draw(&lit);
        // The entry points are put back before the checks, because a failed ASSERT leaves the test
        // at once and would keep the replacements installed.
        qgl.qglTexCoordPointer = recordTexCoordPointer;
        qgl.qglClientActiveTextureARB = recordClientActive;

        // An ASSERT, since the checks below index into the list. The arrays are in call order,
        // with the bump pass before the specular one.
        ASSERT_EQ(capturedArrays.size(), c.halfAngles ? 2u : 1u);
        const hxCapturedArray& bump = capturedArrays[0];
        EXPECT_EQ(bump.unit, static_cast<GLenum>(GL_TEXTURE1_ARB));
        EXPECT_EQ(bump.size, 3);
        // Twelve bytes are three packed floats, so the light vectors stand in an array of their
        // own and not inside the drawing vertices.
        EXPECT_EQ(bump.stride, 12);
        for (size_t k = 0; k < lightVectors.size(); k++) EXPECT_NEAR(bump.values[k], lightVectors[k], 1e-4) << k;
        if (!c.halfAngles) continue;
        const hxCapturedArray& specular = capturedArrays[1];
        EXPECT_EQ(specular.unit, static_cast<GLenum>(GL_TEXTURE1_ARB));
        EXPECT_EQ(specular.size, 4);
        EXPECT_EQ(specular.stride, 0);
        // The unit vectors come from the processor's square-root estimate.
        for (size_t k = 0; k < halfAngles.size(); k++) EXPECT_NEAR(specular.values[k], halfAngles[k], 5e-3) << k;
    }
}

// Both start-up functions run for each setting, and the printed text is compared whole, so the
// NV10 one must add nothing to it.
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
    // The combiners are still marked available and the path was allowed in the last round, so only
    // the unit count can refuse it now, and the start-up must clear the earlier result.
    R_NV20_Init();
    EXPECT_FALSE(glConfig.allowNV20Path);
}

// The passes are recognised by the vertex programs they bind. The start-up call comes first
// because it records the combiner lists that the passes call.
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
    // Setting 2 replaces programs 7 and 8 with 9, but not when vertex colours are used, as the
    // fifth row shows. Diffuse only leaves program 7 alone, whatever the other two settings are.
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
        // The trailing space makes the rest of each matching call start with the program number.
        const std::string prefix = "glBindProgramARB " + std::to_string(GL_VERTEX_PROGRAM_ARB) + " ";
        for (const std::string& call : hxRecordingGLScope::CallsOf(prefix)) {
            programs.push_back(std::stoi(call.substr(prefix.size())));
        }
        EXPECT_EQ(programs, c.programs);
        // One draw is expected for each program bound.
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
    // With the variables back at their first values this repeats the three-pass case. Each set-up
    // states its number of combiners once, so three such calls stand for three set-ups issued
    // directly.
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
    // The clear below drops the calls made while recording the lists, so the counts cover the list
    // function alone.
    R_NV20_Init();
    backEnd.glState = hxGLStateCache{};
    hxRecordingGLScope::Clear();
    RB_NV20_DrawInteractionList(&lit);
    EXPECT_GT(Count("glDrawElements"), 0);
    // The combiners are enabled and disabled once around the whole list, however many passes are
    // drawn in between.
    EXPECT_EQ(Count("glEnable " + std::to_string(GL_REGISTER_COMBINERS_NV)), 1);
    EXPECT_EQ(Count("glDisable " + std::to_string(GL_REGISTER_COMBINERS_NV)), 1);
    // The vertex arrays are set once for the surface and shared by its passes. The numbers are the
    // attribute index and its component count.
    EXPECT_EQ(Count("glVertexAttribPointerARB 11 3"), 1);
    EXPECT_EQ(Count("glVertexAttribPointerARB 8 2"), 1);
}

}  // namespace
