// The light loop, shadow volumes, fog and blend lights and the view passes under the recording
// GL layer: which indexes and stencil operations a volume is drawn with, when the stencil is
// cleared, what suppresses fog and blend lights, and the pass rules of the view.
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/DrawARB2.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/LightLoop.h"
#include "renderer/image/MegaTexture.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/VertexCache.h"
#include "tests/renderer/image/MaterialTestSupport.h"
#include "tests/support/RecordingGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Builds the text that the recording layer keeps for a glStencilOp call, in GL's argument order:
// stencil test failed, depth test failed, both passed. Expectations are compared as whole strings,
// so the spacing and the decimal form of the constants have to match the recorded ones.
std::string Ops(int fail, int zfail, int zpass) {
    return "glStencilOp " + std::to_string(fail) + " " + std::to_string(zfail) + " " + std::to_string(zpass);
}

// Gives each test a hand-built view, light and geometry, with the global backEnd pointing at them,
// so that single back end functions can be called directly and judged by the GL calls they record.
// The lit surfaces have 6 and 3 indexes and the shadow volume 36, 30 or 24, so the index count in
// a recorded draw tells which geometry or which part of it was drawn.
class LightLoopTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        savedConfig = glConfig;
        savedPath = tr.backEndRenderer;
        // The capabilities are fixed here so that the path taken does not depend on the machine.
        // Two-sided stencil and the depth bounds test start off; a test that wants one turns it on
        // after this.
        glConfig.ARBVertexProgramAvailable = glConfig.ARBFragmentProgramAvailable = true;
        glConfig.allowARB2Path = true;
        glConfig.twoSidedStencilAvailable = false;
        glConfig.atiTwoSidedStencilAvailable = false;
        glConfig.depthBoundsTestAvailable = false;
        glConfig.maxTextureUnits = glConfig.maxTextureImageUnits = 8;
        tr.backEndRenderer = DRAW_PATH_ARB2;
        const hxPixelRect full{0, 0, 639, 479, 0.0f, 1.0f};
        view.viewport = view.scissor = full;
        // Index i * 5 gives 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix. The matrices have to
        // be filled before the next line, which takes the space as it stands at that moment.
        for (int i = 0; i < 4; i++) space.modelMatrix[i * 5] = space.modelViewMatrix[i * 5] = 1.0f;
        view.worldSpace = space;
        backEnd.viewDef = &view;
        backEnd.vLight = &light;
        backEnd.overBright = 1.0f;
        // With no current space, the first surface drawn cannot be taken for one whose space is
        // already loaded.
        backEnd.currentSpace = nullptr;
        for (hxDrawVert& v : verts) std::memset(&v, 0, sizeof(v));
        Surface(tri, block, 6);
        Surface(small, smallBlock, 3);
        shadowTri = hxTriangleSurface{};
        // The three counts describe the same index array cut at different lengths: everything,
        // without the front caps, and without any caps. They differ only so that the drawn count
        // reveals the choice.
        shadowTri.numIndexes = 36;
        shadowTri.numIndexesNoFrontCaps = 30;
        shadowTri.numIndexesNoCaps = 24;
        shadowTri.indexes = shadowIndexes;
        shadowTri.numVerts = 8;
        shadowBlock.memory = reinterpret_cast<uint8_t*>(shadowVerts);
        shadowBlock.state = 2;
        shadowTri.shadowCache = &shadowBlock;
        shadowSurf.geo = &shadowTri;
        shadowSurf.scissor = full;
        // Comes last, so that calls recorded during the set-up are not counted by a test.
        hxRecordingGLScope::Clear();
    }
    // backEnd and glConfig are globals that outlive the fixture, while the view and the light are
    // its members, so the pointers to them are dropped here. The settings are put back here as
    // well because this runs even when a failed ASSERT has ended the test early.
    void TearDown() override {
        glConfig = savedConfig;
        tr.backEndRenderer = savedPath;
        backEnd.viewDef = nullptr;
        backEnd.vLight = nullptr;
        backEnd.overBright = 1.0f;
        for (const char* name : {"r_useExternalShadows", "r_useTwoSidedStencil"}) hxRealCVars::Set(name, "1");
        for (const char* name : {"r_showOverDraw", "r_skipAmbient"}) hxRealCVars::Set(name, "0");
        MaterialFixture::TearDown();
    }
    // Makes t a three-vertex surface drawn with the first numIndexes of the shared index array.
    // The surface keeps a pointer to b, and b points into the fixture's vertices, so b has to live
    // as long as t does.
    void Surface(hxTriangleSurface& t, vertCache_t& b, int numIndexes) {
        t = hxTriangleSurface{};
        t.numVerts = 3;
        t.verts = verts;
        t.numIndexes = numIndexes;
        t.indexes = indexes;
        b = vertCache_t{};
        b.memory = reinterpret_cast<uint8_t*>(verts);
        b.state = 2;
        t.ambientCache = &b;
    }
    // The surface stores the address of the register values, not a copy, so regs must outlive it;
    // the tests therefore keep each evaluated vector in a named local. The scissor is taken from
    // the view at the time of the call.
    hxDrawSurf SurfaceOf(const hxMaterial* material, const hxTriangleSurface* geo, const std::vector<float>& regs) {
        hxDrawSurf s;
        s.geo = geo;
        s.material = material;
        s.sort = material->GetSort();
        s.shaderRegisters = regs.data();
        s.scissor = view.scissor;
        s.space = &space;
        return s;
    }
    // Takes the beginning of a call, so a bare function name counts every use of it and added
    // arguments narrow the count. Has, below, needs the complete text of a call instead.
    static int Count(const std::string& prefix) { return static_cast<int>(hxRecordingGLScope::CallsOf(prefix).size()); }
    static bool Has(const std::string& call) {
        const std::vector<std::string> calls = hxRecordingGLScope::Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // The recorded form of an indexed triangle draw: 4 is GL_TRIANGLES, 5125 is GL_UNSIGNED_INT,
    // and p stands in the record for the index pointer, whose value is not compared.
    static std::string Draw(int count) { return "glDrawElements 4 " + std::to_string(count) + " 5125 p"; }

    hxRecordingGLScope gl;
    hxGLConfig savedConfig;
    int savedPath = 0;
    hxViewDef view;
    hxViewEntity space;
    hxViewLight light;
    hxDrawVert verts[3];
    // Two triangles over the same three vertices with opposite winding. Six indexes draw both,
    // three only the first.
    int32_t indexes[6] = {0, 1, 2, 2, 1, 0};
    hxTriangleSurface tri{};
    vertCache_t block{};
    hxTriangleSurface small{};
    vertCache_t smallBlock{};
    hxVec4 shadowVerts[8]{};
    int32_t shadowIndexes[36] = {};
    hxTriangleSurface shadowTri{};
    vertCache_t shadowBlock{};
    hxDrawSurf shadowSurf;
};

// The expected counts follow from the mode. Mode 0 draws all 36 indexes and mode 2 always 24, both
// counting depth failures. Mode 1 treats a volume as external unless the view is inside the shadow
// and also either inside the light or facing an infinite volume. An external volume draws 30
// indexes when the view is inside the shadow and sees a cap plane, and 24 otherwise.
TEST_F(LightLoopTest, AVolumeTakesItsIndexesAndStencilOperationsFromTheExternalShadowRule) {
    // The increment and decrement operations are read from the renderer's own variables, so the
    // expected text follows whatever values it uses.
    const int incr = tr_stencilIncr, decr = tr_stencilDecr, keep = GL_KEEP;
    const struct {
        const char* mode;
        bool insideShadow, lightInside, infinite, capsSeen;
        int count;
        bool external;
    } cases[] = {
        {"0", false, false, false, false, 36, false},
        {"2", false, false, false, false, 24, false},
        {"2", true, true, true, true, 24, false},   // every volume: no caps, z-fail
        {"1", false, false, false, false, 24, true},
        {"1", true, true, false, false, 36, false},
        {"1", true, false, true, false, 36, false},
        {"1", true, false, false, true, 30, true},
        {"1", true, false, false, false, 24, true},
    };
    // With the two-sided path off, a volume is drawn once for each facing, which is why two
    // stencil operations and two draws are expected for every case.
    hxRealCVars::Set("r_useTwoSidedStencil", "0");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.count));
        hxRecordingGLScope::Clear();
        hxRealCVars::Set("r_useExternalShadows", c.mode);
        shadowSurf.dsFlags = c.insideShadow ? DSF_VIEW_INSIDE_SHADOW : 0;
        light.viewInsideLight = c.lightInside;
        // Bit 0x40 marks the volume as infinite and bit 0x01 is its one cap plane. The view sees
        // the caps when the two masks share a bit: 0x01 against 0x01 does, 0x02 against 0x01 or
        // 0x41 does not.
        shadowTri.capPlaneBits = (c.infinite ? 0x40 : 0) | 0x01;
        light.viewSeesShadowPlaneBits = c.capsSeen ? 0x01 : 0x02;
        RB_T_StencilShadowVolume(&shadowSurf);
        const std::vector<std::string> ops = hxRecordingGLScope::CallsOf("glStencilOp");
        ASSERT_EQ(ops.size(), 2u);
        // External volumes count depth passes, the others depth failures.
        EXPECT_EQ(ops[0], c.external ? Ops(keep, keep, incr) : Ops(keep, decr, keep));
        EXPECT_EQ(ops[1], c.external ? Ops(keep, keep, decr) : Ops(keep, incr, keep));
        const std::vector<std::string> draws = hxRecordingGLScope::CallsOf("glDrawElements");
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0], Draw(c.count));
    }
}

// Mode 0 makes the volume count depth failures, so the operations sit in the middle argument. A
// mirrored view reverses the winding of what is drawn, so the increment and the decrement must
// change faces or the count would run the wrong way.
TEST_F(LightLoopTest, TwoSidedStencilGivesEachFaceItsOperationsAndAMirrorSwapsThem) {
    glConfig.twoSidedStencilAvailable = true;
    hxRealCVars::Set("r_useTwoSidedStencil", "1");
    hxRealCVars::Set("r_useExternalShadows", "0");
    const int incr = tr_stencilIncr, decr = tr_stencilDecr, keep = GL_KEEP;
    for (const bool mirror : {false, true}) {
        SCOPED_TRACE(mirror);
        hxRecordingGLScope::Clear();
        view.isMirror = mirror;
        RB_T_StencilShadowVolume(&shadowSurf);
        // Both kinds of call go into one list because their order matters: a stencil operation
        // applies to the face selected just before it. 1029 is GL_BACK and 1028 is GL_FRONT.
        std::vector<std::string> seen;
        for (const std::string& call : hxRecordingGLScope::Calls()) {
            if (call.rfind("glActiveStencilFaceEXT", 0) == 0 || call.rfind("glStencilOp", 0) == 0) seen.push_back(call);
        }
        const std::string back = mirror ? Ops(keep, incr, keep) : Ops(keep, decr, keep);
        const std::string front = mirror ? Ops(keep, decr, keep) : Ops(keep, incr, keep);
        const std::vector<std::string> want = {"glActiveStencilFaceEXT 1029", back, "glActiveStencilFaceEXT 1028", front};
        EXPECT_EQ(seen, want);
        // Both faces are handled in a single draw, against two without the extension.
        EXPECT_EQ(Count("glDrawElements"), 1);
    }
}

// A light with no shadow volumes needs no stencil counts, so the clear is saved and the stencil
// test is set to pass everywhere: 519 is GL_ALWAYS, with reference 128 and mask 255. The clear
// mask 1024 is GL_STENCIL_BUFFER_BIT.
TEST_F(LightLoopTest, OnlyALightWithShadowsClearsTheStencilBuffer) {
    Load("lights/l\n{\n{\nmap textures/a.tga\nred 1\ngreen 1\nblue 1\n}\n}\n"
         "textures/f\n{\nbumpmap textures/b1.tga\ndiffusemap textures/d1.tga\n}\n");
    const hxMaterial* lightMaterial = declManagerLocal.FindMaterial("lights/l", false);
    const hxMaterial* floor = declManagerLocal.FindMaterial("textures/f", false);
    const std::vector<float> lightRegs = Evaluate(lightMaterial), floorRegs = Evaluate(floor);
    hxDrawSurf lit = SurfaceOf(floor, &tri, floorRegs);
    light.lightShader = lightMaterial;
    light.shaderRegisters = lightRegs.data();
    light.localInteractions = &lit;
    light.scissor = view.scissor;
    view.viewLights = &light;
    // The draw count below is only a lower bound because in the shadowed round the volume adds
    // draws of its own to those of the interaction.
    for (const bool shadows : {false, true}) {
        SCOPED_TRACE(shadows);
        hxRecordingGLScope::Clear();
        light.globalShadows = shadows ? &shadowSurf : nullptr;
        RB_ARB2_DrawAllLights();
        EXPECT_EQ(Count("glClear"), shadows ? 1 : 0);
        if (shadows) {
            EXPECT_TRUE(Has("glClear 1024"));
        } else {
            EXPECT_TRUE(Has("glStencilFunc 519 128 255"));
        }
        EXPECT_GE(Count("glDrawElements"), 1);   // the interaction is drawn either way
    }
}

// Above an alpha of one the factor is -0.5 divided by alpha, so 2 gives -0.25. At one or below it
// is -0.001, the value that a distance of 500 also gives, since -0.5 / 500 = -0.001.
TEST_F(LightLoopTest, FogDistanceFactorKeepsTheDefaultUpToAlphaOne) {
    const float cases[][2] = {{1.0f, -0.001f}, {0.5f, -0.001f}, {0.0f, -0.001f}, {2.0f, -0.25f}, {500.0f, -0.001f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(RB_FogDistanceFactor(c[0]), c[1]) << c[0];
}

// Two lights are chained through next, fog first. Normally that makes three draws: 6 indexes for
// the fogged surface, 3 for the fog light's own volume, and 6 for the surface under the blend
// light. In an overdraw view none of them may appear.
TEST_F(LightLoopTest, OverdrawViewsSuppressFogAndBlendLights) {
    Load("lights/fog\n{\nfogLight\n{\nmap _white\nred 0.5\ngreen 0.5\nblue 0.5\nalpha 1\n}\n}\n"
         "lights/blend\n{\nblendLight\n{\nblend filter\nmap textures/a.tga\n}\n}\n"
         "textures/f\n{\n{\nmap textures/a.tga\n}\n}\n");
    const hxMaterial* fog = declManagerLocal.FindMaterial("lights/fog", false);
    const hxMaterial* blend = declManagerLocal.FindMaterial("lights/blend", false);
    const hxMaterial* floor = declManagerLocal.FindMaterial("textures/f", false);
    ASSERT_TRUE(fog->IsFogLight());
    ASSERT_TRUE(blend->IsBlendLight());
    const std::vector<float> fogRegs = Evaluate(fog), blendRegs = Evaluate(blend), floorRegs = Evaluate(floor);
    hxDrawSurf surf = SurfaceOf(floor, &tri, floorRegs);
    hxViewLight blendLight;
    light.lightShader = fog;
    light.shaderRegisters = fogRegs.data();
    light.globalInteractions = &surf;
    // The volume uses the 3-index surface, so a draw of 3 indexes can only come from it and not
    // from the surface shared by both lights.
    light.frustumTris = &small;
    light.next = &blendLight;
    blendLight.lightShader = blend;
    blendLight.shaderRegisters = blendRegs.data();
    blendLight.globalInteractions = &surf;
    view.viewLights = &light;
    const struct {
        const char* overDraw;
        int draws;   // fog: the surface and the light volume; blend: the surface
    } cases[] = {{"0", 3}, {"1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overDraw);
        hxRecordingGLScope::Clear();
        hxRealCVars::Set("r_showOverDraw", c.overDraw);
        RB_FogAndBlendLights();
        EXPECT_EQ(Count("glDrawElements"), c.draws);
        EXPECT_EQ(Has(Draw(3)), c.draws > 0);   // the fog light's volume
    }
}

// ---- the view passes ----

TEST_F(LightLoopTest, ATwoDViewSkipsTheDepthFillAndAlwaysDrawsTheMediumRange) {
    Load("textures/o\n{\n{\nblend gl_one, gl_zero\nmap textures/a.tga\n}\n}\n"
         "textures/m\n{\nsort medium\n{\nblend add\nmap textures/a.tga\n}\n}\n");
    const hxMaterial* opaque = declManagerLocal.FindMaterial("textures/o", false);
    const hxMaterial* medium = declManagerLocal.FindMaterial("textures/m", false);
    ASSERT_EQ(medium->GetSort(), 4.0f);
    const std::vector<float> oRegs = Evaluate(opaque), mRegs = Evaluate(medium);
    // The opaque surface has 6 indexes and the medium one 3, so the recorded counts tell the two
    // apart.
    hxDrawSurf surfs[2] = {SurfaceOf(opaque, &tri, oRegs), SurfaceOf(medium, &small, mRegs)};
    hxDrawSurf* list[2] = {&surfs[0], &surfs[1]};
    view.drawSurfs = list;
    view.numDrawSurfs = 2;
    hxRealCVars::Set("r_skipAmbient", "1");
    const struct {
        int entities;
        bool depthFill;
        bool medium;
    } cases[] = {{0, false, true}, {1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entities);
        hxRecordingGLScope::Clear();
        view.numViewEntitys = c.entities;
        view.viewEntitys = c.entities > 0 ? &space : nullptr;
        RB_DrawViewStandard();
        EXPECT_EQ(Has("glStencilFunc 519 1 255"), c.depthFill);
        EXPECT_EQ(Has(Draw(3)), c.medium);
        EXPECT_EQ(Count(Draw(6)), c.depthFill ? 2 : 1);
    }
}

// Both surfaces ask for the current render, but the first one's copy serves the second as well, so
// two draws cost one copy. The ARB path makes no copy and still draws them.
TEST_F(LightLoopTest, AMaterialNeedingTheCurrentRenderCopiesItOnceOnARB2) {
    Load("textures/cr\n{\nneedCurrentRender\n{\nblend gl_one, gl_zero\nmap textures/a.tga\n}\n}\n");
    const hxMaterial* material = declManagerLocal.FindMaterial("textures/cr", false);
    ASSERT_NE(material->GetMaterialFlags() & hxMaterial::MATERIAL_FLAG_NEED_CURRENT_RENDER, 0);
    const std::vector<float> regs = Evaluate(material);
    hxDrawSurf surfs[2] = {SurfaceOf(material, &tri, regs), SurfaceOf(material, &tri, regs)};
    hxDrawSurf* list[2] = {&surfs[0], &surfs[1]};
    glConfig.isInitialized = true;   // the copy makes a texture
    const struct {
        int path;
        int copies;
    } cases[] = {{DRAW_PATH_ARB2, 1}, {DRAW_PATH_ARB, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        hxRecordingGLScope::Clear();
        tr.backEndRenderer = c.path;
        // Cleared in each round, or the zero expected of the second path could merely mean that
        // the copy from the first round was still considered good.
        backEnd.currentRenderCopied = false;
        RB_DrawShaderPassRange(list, 2, -10000, 3);
        EXPECT_EQ(Count("glCopyTexSubImage2D"), c.copies);
        EXPECT_EQ(Count(Draw(6)), 2);   // drawn on every path
    }
}

// Each full-white pass doubles the picture and the last pass makes up the remainder at half its
// ratio. For 5 the scale goes 1, 2, 4, and then 5 / 4 / 2 = 0.625; for 3 it goes 1, 2, and then 3
// / 2 / 2 = 0.75. A factor of 1 needs no pass.
TEST_F(LightLoopTest, TheLightScalePassDoublesUntilItReachesTheOverbrightFactor) {
    const struct {
        float overBright;
        std::vector<std::string> colours;
    } cases[] = {
        {1.0f, {}},
        {2.0f, {"glColor3f 1 1 1"}},
        {5.0f, {"glColor3f 1 1 1", "glColor3f 1 1 1", "glColor3f 0.625 0.625 0.625"}},
        {3.0f, {"glColor3f 1 1 1", "glColor3f 0.75 0.75 0.75"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overBright);
        hxRecordingGLScope::Clear();
        backEnd.overBright = c.overBright;
        RB_ApplyLightScale();
        EXPECT_EQ(hxRecordingGLScope::CallsOf("glColor3f"), c.colours);
        EXPECT_EQ(Count("glBegin"), static_cast<int>(c.colours.size()));
    }
}

// The stage takes its alpha from parm3. At zero the stage is skipped, and the surface must then
// not fall back to a solid depth fill, which would hide what lies behind something invisible. At
// one it is drawn once through the alpha test, where 516 is GL_GREATER.
TEST_F(LightLoopTest, APerforatedSurfaceWhoseAlphaTestedStageHasAlphaZeroIsNotDrawnOpaque) {
    Load("textures/p\n{\n{\nblend gl_one, gl_zero\nmap textures/a.tga\nalphaTest 0.5\nalpha parm3\n}\n}\n");
    const hxMaterial* material = declManagerLocal.FindMaterial("textures/p", false);
    ASSERT_EQ(material->GetCoverage(), hxMaterial::MC_PERFORATED);
    view.numViewEntitys = 1;
    const struct {
        float alpha;
        int draws;
    } cases[] = {{0.0f, 0}, {1.0f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        const std::vector<float> regs = Evaluate(material, 0.0f, {0.0f, 0.0f, 0.0f, c.alpha});
        hxDrawSurf surf = SurfaceOf(material, &tri, regs);
        hxRecordingGLScope::Clear();
        RB_T_FillDepthBuffer(&surf);
        EXPECT_EQ(Count("glDrawElements"), c.draws);
        EXPECT_EQ(Count("glAlphaFunc 516 0.5"), c.draws);
    }
}

// The stage is drawn only on the ARB2 path and only while r_skipNewAmbient is off; otherwise
// neither its programs nor its parameter may reach GL. 34336 is GL_VERTEX_PROGRAM_ARB and 34820 is
// GL_FRAGMENT_PROGRAM_ARB.
TEST_F(LightLoopTest, AProgramStageDrawsOnlyOnARB2WithItsProgramsParametersAndImages) {
    Load("textures/ps\n{\n{\nblend add\nvertexProgram environment.vfp\nfragmentProgram environment.vfp\n"
         "vertexParm 0 parm0\nfragmentMap 0 textures/a\n}\n}\n");
    const hxMaterial* material = declManagerLocal.FindMaterial("textures/ps", false);
    ASSERT_NE(material->GetStage(0)->programStage, nullptr);
    const std::vector<float> regs = Evaluate(material, 0.0f, {0.25f});
    hxDrawSurf surf = SurfaceOf(material, &tri, regs);
    const struct {
        int path;
        const char* skipNew;
        bool drawn;
    } cases[] = {{DRAW_PATH_ARB2, "0", true}, {DRAW_PATH_ARB2, "1", false}, {DRAW_PATH_NV20, "0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.path) + " " + c.skipNew);
        hxRecordingGLScope::Clear();
        tr.backEndRenderer = c.path;
        hxRealCVars::Set("r_skipNewAmbient", c.skipNew);
        backEnd.currentSpace = nullptr;
        RB_T_RenderShaderPasses(&surf);
        EXPECT_EQ(Count("glDrawElements"), c.drawn ? 1 : 0);
        // The environment pair: vertex ident 2, fragment ident 12, one local vertex parameter.
        EXPECT_EQ(Has("glBindProgramARB 34336 2"), c.drawn);
        EXPECT_EQ(Has("glBindProgramARB 34820 12"), c.drawn);
        EXPECT_EQ(Count("glProgramLocalParameter4fvARB 34336 0 p"), c.drawn ? 1 : 0);
        if (c.drawn) {
            // Both program kinds are off again after the stage.
            EXPECT_TRUE(Has("glDisable 34820"));
            EXPECT_TRUE(Has("glDisable 34336"));
        }
    }
    // The fixture's TearDown does not reset this setting, so the test puts it back itself.
    hxRealCVars::Set("r_skipNewAmbient", "0");
}

TEST_F(LightLoopTest, AProgramStageWithAMegaTextureHandsItsUnitsAndParametersToGL) {
    Load("textures/ps\n{\n{\nblend add\nvertexProgram environment.vfp\nfragmentProgram environment.vfp\n"
         "vertexParm 0 parm0\n}\n}\n");
    const hxMaterial* material = declManagerLocal.FindMaterial("textures/ps", false);
    // The material hands out its stages as const. The cast lets the test attach a mega texture
    // directly instead of having the material text name one.
    auto* ps = const_cast<hxProgramStage*>(material->GetStage(0)->programStage);
    ASSERT_NE(ps, nullptr);
    const std::vector<float> regs = Evaluate(material, 0.0f, {0.25f});
    hxDrawSurf surf = SurfaceOf(material, &tri, regs);
    tr.backEndRenderer = DRAW_PATH_ARB2;
    hxMegaTexture mega;   // no levels: unit 0 the border clamp, units 1-7 white
    // The cast gives both list elements the same type, without which the loop's braced list would
    // not compile. The real texture comes last, so the checks after the loop see what that round
    // bound.
    for (hxMegaTexture* m : {static_cast<hxMegaTexture*>(nullptr), &mega}) {
        SCOPED_TRACE(m != nullptr);
        ps->megaTexture = m;
        hxRecordingGLScope::Clear();
        backEnd.currentSpace = nullptr;
        RB_T_RenderShaderPasses(&surf);
        ASSERT_EQ(Count("glDrawElements"), 1);
        // the texture's nine locals come first; the stage's own parameter 0 is loaded after them
        EXPECT_EQ(Count("glProgramLocalParameter4fvARB 34336 0 p"), m != nullptr ? 2 : 1);
        EXPECT_EQ(Count("glProgramLocalParameter4fvARB 34336 8 p"), m != nullptr ? 1 : 0);
        // 33991 is GL_TEXTURE0 (33984) plus 7. Unit 7 is selected only when the mega texture binds
        // its images.
        EXPECT_EQ(Has("glActiveTextureARB 33991"), m != nullptr);   // unit 7
    }
    EXPECT_EQ(mega.BoundImage(0), imageManager->BorderClampImage());
    EXPECT_EQ(mega.BoundImage(7), imageManager->WhiteImage());
    EXPECT_FLOAT_EQ(mega.BoundParm(3)[0], -2.0f);
    // The material outlasts this function's local mega texture, so the pointer is taken out of the
    // stage before the texture is destroyed.
    ps->megaTexture = nullptr;
}

// In mode 3 the colour tells external volumes from the others; in modes 1 and 2 it tells infinite
// from finite ones and how many indexes are drawn. With an overbright factor of 2, a full
// component of 1 is recorded as 0.5 and 0.1 as 0.05.
TEST_F(LightLoopTest, VisibleVolumesAreColouredByTheirKindAndLeaveTheStencilAlone) {
    hxRealCVars::Set("r_useExternalShadows", "1");
    backEnd.overBright = 2.0f;   // colours are divided by it
    const struct {
        const char* show;
        bool inside, infinite, capsSeen;
        const char* colour;
    } cases[] = {
        {"3", false, false, false, "glColor3f 0.05 0.5 0.05"},   // external
        {"3", true, true, false, "glColor3f 0.5 0.05 0.05"},     // the view inside an infinite volume
        {"1", true, true, false, "glColor3f 0.5 0.05 0.05"},     // infinite, every index
        {"1", false, true, false, "glColor3f 0.5 0.2 0.05"},     // infinite, fewer indexes
        {"1", true, false, true, "glColor3f 0.05 0.5 0.3"},      // finite, no front caps
        {"2", false, false, false, "glColor3f 0.3 0.5 0.05"},    // finite, no caps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.show) + " " + c.colour);
        hxRecordingGLScope::Clear();
        hxRealCVars::Set("r_showShadows", c.show);
        shadowSurf.dsFlags = c.inside ? DSF_VIEW_INSIDE_SHADOW : 0;
        light.viewInsideLight = false;
        shadowTri.capPlaneBits = (c.infinite ? 0x40 : 0) | 0x01;
        light.viewSeesShadowPlaneBits = c.capsSeen ? 0x01 : 0x02;
        RB_T_StencilShadowVolume(&shadowSurf);
        EXPECT_EQ(hxRecordingGLScope::CallsOf("glColor3f"), std::vector<std::string>{c.colour});
        // Comparing the whole list also rules out any further stencil operation: the one recorded
        // keeps the stencil value in every outcome.
        EXPECT_EQ(hxRecordingGLScope::CallsOf("glStencilOp"), std::vector<std::string>{Ops(GL_KEEP, GL_KEEP, GL_KEEP)});
        EXPECT_TRUE(Has("glDisable 2960"));   // the stencil test is off while it draws
        EXPECT_EQ(Count("glDrawElements"), 1);
    }
    hxRealCVars::Set("r_showShadows", "0");
}

}  // namespace
