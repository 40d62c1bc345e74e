// The built Orvan and its window: a dedicated server never starts OpenGL, a client opens its
// window headless and reports it, and a client without any display ends with status 1.
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> HEADLESS = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                           "LIBGL_ALWAYS_SOFTWARE=1", "LP_NUM_THREADS=2"};

hxProgramRun RunOrvan(const std::string& dataHome, const std::vector<std::string>& args,
                      std::vector<std::string> environment) {
    environment.push_back("XDG_DATA_HOME=" + dataHome);
    return hxRunProgram(ORVAN_PROGRAM, args, environment, "", 120);
}

bool Has(const std::string& output, const char* text) { return output.find(text) != std::string::npos; }

}  // namespace

TEST(GraphicsProgramTest, ADedicatedServerInitialisesTheRendererWithoutOpenGL) {
    hxTestTempFolder data("gfxded");
    // a video driver that does not exist: any start of SDL video would say so
    const hxProgramRun run =
        RunOrvan(data.Folder(), {"+set", "net_serverDedicated", "1", "+quit"}, {"SDL_VIDEODRIVER=nonesuch"});
    EXPECT_EQ(run.status, 0) << run.output.substr(0, 2000);
    EXPECT_TRUE(Has(run.output, "-------- Initializing renderSystem ----------\n"));
    EXPECT_TRUE(Has(run.output, "renderSystem initialized.\n"));
    EXPECT_FALSE(Has(run.output, "R_InitOpenGL"));
    EXPECT_FALSE(Has(run.output, "Initializing OpenGL subsystem"));
    EXPECT_FALSE(Has(run.output, "could not start SDL video"));
}

TEST(GraphicsProgramTest, AClientOpensItsWindowReportsItAndRestarts) {
    hxTestTempFolder data("gfxcli");
    const hxProgramRun run = RunOrvan(data.Folder(),
                                      {"+set", "net_serverDedicated", "0", "+set", "r_mode", "3", "+set",
                                       "r_fullscreen", "0", "+gfxInfo", "+listModes", "+vid_restart",
                                       "+vid_restart", "partial", "+quit"},
                                      HEADLESS);
    EXPECT_EQ(run.status, 0) << run.output.substr(run.output.size() > 3000 ? run.output.size() - 3000 : 0);
    for (const char* line :
         {"--------------- R_InitOpenGL ----------------\n", "Initializing OpenGL subsystem\n",
          "...using GL_ARB_vertex_program\n", "X..GL_NV_register_combiners not found\n", "using ARB2 renderSystem\n",
          "GL_RENDERER: llvmpipe", "MODE: 3, 640 x 480 windowed hz:", "ARB2 path ENABLED (ACTIVE)\n",
          "NV10 path disabled\n", "NV20 path disabled\n", "Mode  3: 640x480\n", "Shutting down OpenGL subsystem\n"}) {
        EXPECT_TRUE(Has(run.output, line)) << line;
    }
    // the full restart starts OpenGL a second time
    const std::string start = "--------------- R_InitOpenGL ----------------\n";
    const size_t first = run.output.find(start);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(run.output.find(start, first + 1), std::string::npos);
    EXPECT_FALSE(Has(run.output, "R_InitOpenGL called while active"));
}

TEST(GraphicsProgramTest, AClientWithoutAnyDisplayEndsWithStatusOne) {
    hxTestTempFolder data("gfxnone");
    const hxProgramRun run = RunOrvan(data.Folder(), {"+set", "net_serverDedicated", "0", "+set", "r_fullscreen", "0"},
                                      {"SDL_VIDEODRIVER=nonesuch", "DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(run.status, 1) << run.output.substr(run.output.size() > 2000 ? run.output.size() - 2000 : 0);
    EXPECT_TRUE(Has(run.output, "Unable to initialize OpenGL"));
}

// With the back end on its own thread, the thread has drawn with the first GL library before a
// full restart loads it again; leaving must still end with status 0, not in a crash at the
// thread's exit.
TEST(GraphicsProgramTest, AClientLeavesCleanlyAfterARestartWithTheBackEndThread) {
    hxTestTempFolder data("gfxsmp");
    const hxProgramRun run =
        RunOrvan(data.Folder(),
                 {"+set", "net_serverDedicated", "0", "+set", "r_fullscreen", "0", "+set", "r_useSMP", "1", "+wait",
                  "20", "+vid_restart", "+wait", "20", "+gfxInfo", "+quit"},
                 HEADLESS);
    EXPECT_EQ(run.status, 0) << run.output.substr(run.output.size() > 3000 ? run.output.size() - 3000 : 0);
    EXPECT_TRUE(Has(run.output, "Enabling SMP\n"));
    EXPECT_TRUE(Has(run.output, "Using dual processor acceleration\n"));
    EXPECT_FALSE(Has(run.output, "crashed!"));
}
