// On a real context (SDL's offscreen driver on Mesa): start-up, the clear colours read back from
// the frame, the reports, restarts and the stop that leaves the GL table empty.
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLSLShader.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/VertexCache.h"
#include "renderer/world/ViewEntities.h"
#include "sys/GLWindow.h"
#include "sys/QGL.h"
#include "sound/SoundSystem.h"
#include "tests/support/NullRenderModel.h"
#include "tests/support/NullSys.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

// Mesa's driver and its LLVM keep allocations for the life of the process; they are pinned
// below so the reports can name them, and only they are let off.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\nleak:libEGL_mesa\nleak:libglapi\n"
           "leak:libEGL.so\nleak:libGLdispatch\nleak:libSDL2\n";
}

namespace {

void PinDriverLibraries() {
    for (const char* name : {"libEGL_mesa.so.0", "libglapi.so.0", "libLLVM-15.so.1", "libLLVM-14.so.1",
                             "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libEGL.so.1", "libGLdispatch.so.0"}) {
        dlopen(name, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    }
}

class ReadBackTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("LP_NUM_THREADS", "2", 0);
        PinDriverLibraries();
        hxRealCVars::Start();
    }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }

    void SetUp() override {
        hxRealCVars::Set("r_fullscreen", "0");
        hxRealCVars::Set("r_mode", "3");
        TestCommon().Clear();
        backEndOwnsContext.store(false);
        R_InitOpenGL();
    }
    void TearDown() override {
        tr.StopOpenGL();
        hxRealCVars::Set("r_clear", "2");
        backEndOwnsContext.store(false);
    }

    // Clears through a set-buffer command and reads the middle pixel of the back buffer.
    static void ClearAndRead(const char* clear, uint8_t rgba[4]) {
        hxRealCVars::Set("r_clear", clear);
        hxSetBufferCommand setBuffer{{RCMD_SET_BUFFER, nullptr}, 0x405, 1};
        hxEmptyCommand nop{{RCMD_NOP, &setBuffer.header}};
        RB_ExecuteBackEndCommands(&nop.header);
        qgl.qglReadBuffer(GL_BACK);
        qgl.qglReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }
};

TEST_F(ReadBackTest, StartUpPicksTheARB2PathOnMesa) {
    const std::string& printed = TestCommon().printed;
    EXPECT_NE(printed.find("--------------- R_InitOpenGL ----------------\n"), std::string::npos);
    EXPECT_NE(printed.find("Initializing OpenGL subsystem\n"), std::string::npos);
    EXPECT_NE(printed.find("...using GL_ARB_vertex_program\n"), std::string::npos);
    EXPECT_NE(printed.find("using ARB2 renderSystem\n"), std::string::npos);
    EXPECT_TRUE(tr.IsGLStarted());
    EXPECT_EQ(glConfig.vidWidth, 640);
    EXPECT_EQ(glConfig.vidHeight, 480);
    EXPECT_GE(glConfig.stencilBits, 8);
    EXPECT_GE(glConfig.depthBits, 24);

    TestCommon().Clear();
    R_PrintGfxInfo();
    const std::string& info = TestCommon().printed;
    EXPECT_NE(info.find("GL_RENDERER: llvmpipe"), std::string::npos);
    EXPECT_NE(info.find("MODE: 3, 640 x 480 windowed hz:"), std::string::npos);
    EXPECT_NE(info.find("ARB2 path ENABLED (ACTIVE)\n"), std::string::npos);
    EXPECT_NE(info.find("NV10 path disabled\n"), std::string::npos);
    EXPECT_NE(info.find("NV20 path disabled\n"), std::string::npos);
}

TEST_F(ReadBackTest, ClearColoursReadBack) {
    const struct {
        const char* clear;
        int rgb[3];
    } cases[] = {{"1", {102, 0, 64}}, {"0.5 0 1", {128, 0, 255}}, {"2", {0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clear);
        uint8_t rgba[4] = {1, 2, 3, 4};
        ClearAndRead(c.clear, rgba);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(rgba[i], c.rgb[i], 1) << i;
    }
}

TEST_F(ReadBackTest, RestartsBringTheContextBackWithoutLeaks) {
    // The vertex cache lives with the context, in GL buffers, and a restart hands back the
    // static blocks it held: their owners lose their handles.
    EXPECT_TRUE(vertexCache.IsRunning());
    EXPECT_TRUE(vertexCache.UsesBufferObjects());
    const int32_t data[4] = {1, 2, 3, 4};
    vertCache_t* held = nullptr;
    vertexCache.AllocImmediate(data, sizeof(data), &held);
    ASSERT_NE(held, nullptr);
    EXPECT_GT(held->vbo, 0);
    // Each restart starts a new view number, so nothing marked before it counts as in a view.
    const int views = tr_viewCount;
    R_VidRestart(true, false);
    EXPECT_EQ(tr_viewCount, views + 1);
    // Every world's definitions get their derived data back.
    EXPECT_NE(TestCommon().printed.find("Regenerated world, staticAllocCount = "), std::string::npos);
    EXPECT_TRUE(tr.IsGLStarted());
    EXPECT_TRUE(GLimp_HasWindow());
    EXPECT_EQ(held, nullptr);
    EXPECT_TRUE(vertexCache.IsRunning());
    vertexCache.AllocImmediate(data, sizeof(data), &held);
    ASSERT_NE(held, nullptr);
    R_VidRestart(false, false);
    EXPECT_EQ(tr_viewCount, views + 2);
    EXPECT_TRUE(tr.IsGLStarted());
    EXPECT_TRUE(GLimp_HasWindow());
    EXPECT_EQ(held, nullptr);
    EXPECT_TRUE(vertexCache.IsRunning());
    uint8_t rgba[4] = {};
    ClearAndRead("0.5 0 1", rgba);
    EXPECT_NEAR(rgba[2], 255, 1);

    vertexCache.AllocImmediate(data, sizeof(data), &held);
    // A restart keeps the frame data; a stop releases it and the next start makes it again.
    ASSERT_TRUE(R_FrameDataExists());
    tr.StopOpenGL();
    EXPECT_FALSE(R_FrameDataExists());
    EXPECT_FALSE(tr.IsGLStarted());
    EXPECT_FALSE(GLimp_HasWindow());
    EXPECT_TRUE(QGL_AllNull());
    EXPECT_FALSE(vertexCache.IsRunning());
    EXPECT_EQ(held, nullptr);
    R_InitOpenGL();   // the fixture stops it again
    EXPECT_TRUE(R_FrameDataExists());
}

// A restart unloads the editor tools and unmutes sound; a full one also stops sound output and
// input with the old window and starts them again with the new one.
TEST_F(ReadBackTest, ARestartUnloadsTheToolsAndAFullOneRestartsSoundAndInput) {
    struct Recorder {
        std::vector<std::string> calls;
    } log;
    struct RecordingSound final : hxSoundSystem {
        explicit RecordingSound(Recorder& r) : log(r) {}
        bool StartHardware() override { log.calls.emplace_back("sound start"); return true; }
        bool StopHardware() override { log.calls.emplace_back("sound stop"); return true; }
        void SetMute(bool mute) override { log.calls.emplace_back(mute ? "mute" : "unmute"); }
        Recorder& log;
    } sound(log);
    struct RecordingSys final : hxNullSys {
        explicit RecordingSys(Recorder& r) : log(r) {}
        void StartInput() override { log.calls.emplace_back("input start"); }
        void ShutdownInput() override { log.calls.emplace_back("input stop"); }
        Recorder& log;
    } sys(log);
    hxSoundSystem* const savedSound = soundSystem;
    hxSys* const savedSys = hxLib::systemService;
    soundSystem = &sound;
    hxLib::systemService = &sys;
    TestCommon().toolsUnloads = 0;

    R_VidRestart(true, false);
    EXPECT_EQ(TestCommon().toolsUnloads, 1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"unmute"}));
    log.calls.clear();
    R_VidRestart(false, false);
    EXPECT_EQ(TestCommon().toolsUnloads, 2);
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"sound stop", "input stop", "input start", "sound start", "unmute"}));
    EXPECT_TRUE(tr.IsGLStarted());

    soundSystem = savedSound;
    hxLib::systemService = savedSys;
}

// A full restart lets go of what the old context held: its GLSL programs and the models' vertex
// caches; a partial one keeps the context and its programs.
TEST_F(ReadBackTest, AFullRestartFreesTheOldContextsProgramsAndModelCaches) {
    struct CountingModels final : hxNullRenderModelManager {
        int releases = 0;
        void ReleaseAllVertexCaches() override { releases++; }
    } models;
    hxRenderModelManager* const savedModels = renderModelManager;
    renderModelManager = &models;
    R_RegisterShaderProgram(R_NewShaderProgram("flat"));
    ASSERT_EQ(R_NumShaderPrograms(), 1);
    R_VidRestart(true, false);
    EXPECT_EQ(R_NumShaderPrograms(), 1);
    EXPECT_EQ(models.releases, 1);
    R_VidRestart(false, false);
    EXPECT_EQ(R_NumShaderPrograms(), 0);
    EXPECT_EQ(models.releases, 2);
    EXPECT_TRUE(tr.IsGLStarted());
    renderModelManager = savedModels;
}

// A mode outside the table keeps the last window size; with no window opened yet there is none:
// the start opens at mode 3's size, windowed as asked, instead of a window of no size that draws
// nothing (a custom size of zero alike).
TEST_F(ReadBackTest, AModeWithoutASizeAtTheFirstStartOpensAtModeThreesSize) {
    const struct {
        const char* mode;
        const char* customWidth;
    } cases[] = {{"40", "720"}, {"-7", "720"}, {"-1", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        tr.StopOpenGL();
        glConfig.vidWidth = 0;
        glConfig.vidHeight = 0;
        hxRealCVars::Set("r_mode", c.mode);
        hxRealCVars::Set("r_customWidth", c.customWidth);
        R_InitOpenGL();
        EXPECT_EQ(glConfig.vidWidth, 640);
        EXPECT_EQ(glConfig.vidHeight, 480);
        EXPECT_TRUE(GLimp_HasWindow());
        EXPECT_FALSE(glConfig.isFullscreen);
        EXPECT_EQ(cvarSystem->GetCVarInteger("r_mode"), 3);
    }
    hxRealCVars::Set("r_customWidth", "720");
}

}  // namespace
