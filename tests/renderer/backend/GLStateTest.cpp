// The GL state cache over the recording GL table: what each operation issues, what a repeated
// value costs, and the culling, depth, alpha and array rules.
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLState.h"
#include "tests/support/RealCVars.h"
#include "tests/support/RecordingGL.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the GL state functions against a recording GL table and compares the recorded call
// strings with the cached fields in backEnd.glState. The fixture starts each test from a fresh
// back end with caching on, limits of eight texture units and an empty record, so a test sets only
// the cache fields it depends on. Where a repeated value must cost nothing, the record is usually
// cleared between the two calls, so anything left comes from the second. glConfig is global and is
// put back after each test, while the console variables live for the whole suite.
class GLStateTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }

    void SetUp() override {
        // One test switches caching off, so it is switched on again before each test.
        hxRealCVars::Set("r_useStateCaching", "1");
        savedConfig = glConfig;
        glConfig.maxTextureUnits = 8;
        glConfig.maxTextureImageUnits = 8;
        backEnd = hxBackEndState{};
        backEnd.glState.currentUnit = 0;
        hxRecordingGLScope::Clear();
    }
    void TearDown() override { glConfig = savedConfig; }

    static std::vector<std::string> Calls() { return hxRecordingGLScope::Calls(); }

    hxRecordingGLScope gl;
    hxGLConfig savedConfig;
};

TEST_F(GLStateTest, TheSameWordTwiceIssuesGLOnlyOnce) {
    GL_State(0x165);
    // The first call has to issue something, or the silent repeat below would prove nothing.
    EXPECT_FALSE(Calls().empty());
    hxRecordingGLScope::Clear();
    GL_State(0x165);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(backEnd.glState.stateBits, 0x165u);
}

TEST_F(GLStateTest, ForceStateIssuesEachOfTheSixGroupsOnce) {
    // The cached word equals the requested one, so the calls below come from forceState alone.
    backEnd.glState.stateBits = 0;
    backEnd.glState.forceState = 1;
    GL_State(0);
    // The record prints enums in decimal: 515 is GL_LEQUAL, 1032 and 6914 are GL_FRONT_AND_BACK
    // and GL_FILL, 3008 is GL_ALPHA_TEST. The comparison fixes the order too.
    const std::vector<std::string> expected = {"glDepthFunc 515", "glBlendFunc 1 0", "glDepthMask 1",
                                               "glColorMask 1 1 1 1", "glPolygonMode 1032 6914", "glDisable 3008"};
    EXPECT_EQ(Calls(), expected);
    // One call uses up the flag, so the second full round below is due to the console variable and
    // not to a flag still set.
    EXPECT_EQ(backEnd.glState.forceState, 0);
    // caching is off: every bit counts as changed every time
    hxRealCVars::Set("r_useStateCaching", "0");
    hxRecordingGLScope::Clear();
    GL_State(0);
    EXPECT_EQ(Calls().size(), expected.size());
}

TEST_F(GLStateTest, DepthFunctionFromTheTwoDepthBits) {
    // With both bits set the result is the same as for 0x20000 alone, so that bit wins over
    // 0x10000.
    const struct {
        uint32_t bits;
        int func;
    } cases[] = {{0x30000, GL_EQUAL}, {0x20000, GL_EQUAL}, {0x10000, GL_ALWAYS}, {0, GL_LEQUAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        // Forcing makes each case issue its depth function whatever the previous case left in the
        // cache.
        backEnd.glState.forceState = 1;
        hxRecordingGLScope::Clear();
        GL_State(c.bits);
        EXPECT_EQ(hxRecordingGLScope::CallsOf("glDepthFunc"),
                  std::vector<std::string>{"glDepthFunc " + std::to_string(c.func)});
    }
}

TEST_F(GLStateTest, AnUnlistedAlphaFieldIsRecordedButLeavesTheTestAsItWas) {
    GL_State(GS_ALPHATEST_EQUAL_ONE);
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glAlphaFunc"), std::vector<std::string>{"glAlphaFunc 514 1"});
    hxRecordingGLScope::Clear();
    GL_State(0x30000000);
    // Not even a glDisable is issued, so the equal-to-one test stays in force although the cached
    // word has moved on.
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(backEnd.glState.stateBits, 0x30000000u);
}

TEST_F(GLStateTest, AnInvalidBlendFieldIsAnErrorNamingTheFactor) {
    EXPECT_THROW(GL_State(0x2), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "GL_State: invalid src blend state bits\n");
    // Forces the blend field to be looked at again, whatever the throw left in the cache. 0xB0 has
    // its low four bits clear, a source factor that GL_State(0) accepts, so only the destination
    // can be refused.
    backEnd.glState.forceState = 1;
    EXPECT_THROW(GL_State(0xB0), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "GL_State: invalid dst blend state bits\n");
}

TEST_F(GLStateTest, MirrorViewsSwapTheCulledFace) {
    const struct {
        bool mirror;
        int cull;
        int face;
    } cases[] = {{false, 1, GL_BACK}, {true, 1, GL_FRONT}, {false, 0, GL_FRONT}, {true, 0, GL_BACK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mirror << " " << c.cull);
        hxViewDef view;
        view.isMirror = c.mirror;
        backEnd.viewDef = &view;
        // No case asks for -1, so the second case is not taken for a repeat of the first, which
        // also asks for 1.
        backEnd.glState.faceCulling = -1;
        hxRecordingGLScope::Clear();
        GL_SetFaceCulling(c.cull);
        EXPECT_EQ(Calls(), std::vector<std::string>{"glCullFace " + std::to_string(c.face)});
        // The view dies with this pass, so the global pointer must not outlive it. The calls after
        // the loop therefore run without a view and cull as for an unmirrored one.
        backEnd.viewDef = nullptr;
    }
    // two-sided turns culling off; leaving it turns culling on again first
    GL_SetFaceCulling(2);
    hxRecordingGLScope::Clear();
    GL_SetFaceCulling(1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"glEnable 2884", "glCullFace 1029"}));
}

TEST_F(GLStateTest, EnablingUnitTwoCoordinatesTurnsTheAliasedAttributeOffFirst) {
    backEnd.glState.arrayBits = GA_ATTRIB10;
    // Unit 1 differs from the unit being changed, so both the switch to GL_TEXTURE2 (33986) and
    // the return to GL_TEXTURE1 (33985) show up in the record.
    backEnd.glState.currentUnit = 1;
    GL_SetArrayState(GA_TEXCOORD(2));
    const std::vector<std::string> expected = {"glClientActiveTextureARB 33986", "glDisableVertexAttribArrayARB 10",
                                               "glEnableClientState 32888", "glClientActiveTextureARB 33985"};
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(backEnd.glState.currentUnit, 1);
    EXPECT_EQ(backEnd.glState.arrayBits, GA_TEXCOORD(2));
}

TEST_F(GLStateTest, ArrayHelpersChangeOnlyTheirBits) {
    GL_SetArrayState(GA_VERTEX | GA_COLOR);
    hxRecordingGLScope::Clear();
    GL_DisableArrays(GA_COLOR);
    EXPECT_EQ(Calls(), std::vector<std::string>{"glDisableClientState 32886"});
    GL_EnableArrays(GA_NORMAL | GA_ATTRIB5);
    EXPECT_EQ(backEnd.glState.arrayBits, GA_VERTEX | GA_NORMAL | GA_ATTRIB5);
    hxRecordingGLScope::Clear();
    // The normal array is already on, so enabling it again issues nothing.
    GL_EnableArrays(GA_NORMAL);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(GLStateTest, TexEnvTwiceIssuesOneCall) {
    GL_TexEnv(GL_MODULATE);
    GL_TexEnv(GL_MODULATE);
    // The record is not cleared between the two calls, so a single entry covers both.
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glTexEnvi"), std::vector<std::string>{"glTexEnvi 8960 8704 8448"});
    EXPECT_THROW(GL_TexEnv(0x1234), hxException);
    // The message prints the value in decimal: 0x1234 is 4660.
    EXPECT_EQ(TestCommon().errors.back(), "GL_TexEnv: invalid env '4660' passed\n");
}

TEST_F(GLStateTest, SelectTextureRejectsUnitsOutsideTheLimits) {
    // Both limits are 8, so units 0 to 7 are valid and 8 is the first one refused.
    for (int unit : {-1, 8, 9}) {
        SCOPED_TRACE(unit);
        TestCommon().warnings.clear();
        GL_SelectTexture(unit);
        EXPECT_TRUE(Calls().empty());
        EXPECT_EQ(backEnd.glState.currentUnit, 0);
        EXPECT_EQ(TestCommon().warnings.size(), 1u);
    }
    GL_SelectTexture(3);
    // The server and client units move together; 33987 is GL_TEXTURE0 (33984) plus 3.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"glActiveTextureARB 33987", "glClientActiveTextureARB 33987"}));
    hxRecordingGLScope::Clear();
    GL_SelectTexture(3);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(GLStateTest, PolygonOffsetCallsOnlyOnChanges) {
    GL_SetPolygonOffset(true, 1.0f, -600.0f);
    GL_SetPolygonOffset(true, 1.0f, -600.0f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"glPolygonOffset 1 -600", "glEnable 32823"}));
    hxRecordingGLScope::Clear();
    GL_SetPolygonOffset(false, 0.0f, 0.0f);
    GL_SetPolygonOffset(false, 0.0f, 0.0f);
    // Switching off issues only the disable; the zero factor and units are not sent.
    EXPECT_EQ(Calls(), std::vector<std::string>{"glDisable 32823"});
    // a material without the polygon-offset bit leaves GL alone
    hxRecordingGLScope::Clear();
    GL_MaterialPolygonOffset(0, 2.0f, true);
    EXPECT_TRUE(Calls().empty());
    GL_MaterialPolygonOffset(2, 2.0f, true);
    // The material's offset of 2 arrives as 2 * -600 = -1200 units with a factor of 0.
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glPolygonOffset"), std::vector<std::string>{"glPolygonOffset 0 -1200"});
}

TEST_F(GLStateTest, ResetLeavesUnitZeroCurrentAndTheCacheForced) {
    // Differs from the 8 set by the fixture, so the four glTexEnvi calls below follow this limit.
    glConfig.maxTextureUnits = 4;
    GL_SetArrayState(GA_COLOR);
    RB_ResetGLState();
    EXPECT_EQ(backEnd.glState.currentUnit, 0);
    EXPECT_EQ(backEnd.glState.arrayBits, GA_VERTEX | GA_TEXCOORD0);
    // With the flag left set, the next GL_State issues its groups again instead of relying on the
    // cache.
    EXPECT_EQ(backEnd.glState.forceState, 1);
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glTexEnvi").size(), 4u);
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glDisableClientState"), std::vector<std::string>{"glDisableClientState 32886"});
    // This flag lies outside backEnd, so SetUp does not reset it; clearing it here keeps it from
    // staying set for later tests.
    backEndOwnsContext.store(false);
}

}  // namespace
