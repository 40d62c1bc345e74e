// The GL window layer without a display: window placement, the render-thread hand-over, the
// thread start by processor count, and the GL table's binding and emptying.
#include "sys/GLWindow.h"
#include "sys/QGL.h"
#include "tests/support/RealCVars.h"
#include "tests/support/RecordingGL.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(GLWindowTest, WindowsAreMovedOntoTheDesktop) {
    const struct {
        int x, y, width, height;
        int expectedX, expectedY;
    } cases[] = {
        {3000, 22, 640, 480, 960, 22},   // 1600 wide: the right edge meets the desktop's
        {3, 22, 640, 480, 3, 22},
        {-40, -5, 640, 480, 0, 0},
        {100, 1000, 640, 480, 100, 720},
        {0, 0, 2000, 1400, 0, 0},        // larger than the desktop: pinned to the corner
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        int x = c.x;
        int y = c.y;
        GLimp_ClampWindowPosition(x, y, c.width, c.height, 1600, 1200);
        EXPECT_EQ(x, c.expectedX);
        EXPECT_EQ(y, c.expectedY);
    }
}

TEST(GLWindowTest, AHandOverSignalledBeforeTheWaitIsKept) {
    // idle is signalled at the start, and waiting for it leaves it signalled
    auto frontEnd = std::async(std::launch::async, [] {
        GLimp_FrontEndSleep();
        GLimp_FrontEndSleep();
    });
    ASSERT_EQ(frontEnd.wait_for(5s), std::future_status::ready);

    // work handed over before the back end sleeps is there when it does
    int list = 7;
    GLimp_WakeBackEnd(&list);
    auto backEnd = std::async(std::launch::async, [] { return GLimp_BackEndSleep(); });
    ASSERT_EQ(backEnd.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(backEnd.get(), &list);

    // done before the front end waits: the wait returns at once
    GLimp_BackEndDone();
    auto again = std::async(std::launch::async, [] { GLimp_FrontEndSleep(); });
    ASSERT_EQ(again.wait_for(5s), std::future_status::ready);
}

TEST(GLWindowTest, TheFrontEndWaitsForTheBackEndBetweenHandOvers) {
    int first = 1;
    int second = 2;
    GLimp_WakeBackEnd(&first);
    std::atomic<bool> secondHandedOver{false};
    auto frontEnd = std::async(std::launch::async, [&] {
        GLimp_WakeBackEnd(&second);
        secondHandedOver = true;
    });
    EXPECT_EQ(frontEnd.wait_for(100ms), std::future_status::timeout);   // the back end is busy
    EXPECT_FALSE(secondHandedOver.load());
    EXPECT_EQ(GLimp_BackEndSleep(), &first);
    GLimp_BackEndDone();
    ASSERT_EQ(frontEnd.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(GLimp_BackEndSleep(), &second);
    GLimp_BackEndDone();
}

void ReturnAtOnce() {}

TEST(GLWindowTest, TheThreadNeedsTwoProcessorsAndStartsOnce) {
    GLimp_SetProcessorCountForTests(1);
    EXPECT_FALSE(GLimp_SpawnRenderThread(ReturnAtOnce));
    EXPECT_FALSE(GLimp_RenderThreadExists());
    GLimp_SetProcessorCountForTests(2);
    TestCommon().Clear();
    EXPECT_TRUE(GLimp_SpawnRenderThread(ReturnAtOnce));
    EXPECT_TRUE(GLimp_SpawnRenderThread(ReturnAtOnce));
    EXPECT_EQ(TestCommon().printed, "SMP thread already active\n");
    GLimp_StopRenderThread();
    EXPECT_FALSE(GLimp_RenderThreadExists());
    GLimp_SetProcessorCountForTests(0);
}

TEST(GLWindowTest, TheTableIsFullWhenBoundAndEmptyAfterShutdown) {
    {
        hxRecordingGLScope gl;
        EXPECT_TRUE(QGL_IsBound());
        EXPECT_FALSE(QGL_AllNull());
        EXPECT_NE(qgl.qglClear, nullptr);
        EXPECT_NE(qgl.qglBindBufferARB, nullptr);
    }
    EXPECT_FALSE(QGL_IsBound());
    EXPECT_TRUE(QGL_AllNull());
}

TEST(GLWindowTest, ADriverThatDoesNotLoadFailsTheWindow) {
    hxRealCVars::Start();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    hxRealCVars::Set("r_glDriver", "/nonexistent/libNoGL.so.1");
    TestCommon().Clear();
    hxGLimpParms parms;
    EXPECT_FALSE(GLimp_Init(parms));
    const std::string& printed = TestCommon().printed;
    // without the offscreen video driver SDL stops earlier; either way there is no window
    if (printed.find("could not start SDL video") == std::string::npos) {
        EXPECT_NE(printed.find("...calling LoadLibrary( '/nonexistent/libNoGL.so.1' ): failed\n"), std::string::npos);
        EXPECT_NE(printed.find("GLimp_Init() could not load r_glDriver \"/nonexistent/libNoGL.so.1\""),
                  std::string::npos);
    }
    EXPECT_FALSE(GLimp_HasWindow());
    EXPECT_TRUE(QGL_AllNull());
    hxRealCVars::Set("r_glDriver", "");
    hxRealCVars::Stop();
}

// The display change of a full-screen window: the requested mode, else the first listed mode
// that fits, tried once; each outcome on the console.
TEST(GLWindowTest, TheDisplayChangeFallsBackToOneLargerListedMode) {
    const std::vector<hxDisplayMode> modes = {
        {640, 480, 32, 60}, {800, 600, 16, 60}, {1024, 768, 32, 75}, {1280, 1024, 32, 60}};
    struct Case {
        bool strict;
        bool listed;              // whether the display lists its modes
        std::vector<int> codes;   // what each try answers, in order
        bool changed;
        const char* printed;
        std::vector<std::string> tried;
    };
    const Case cases[] = {
        {false, true, {0}, true, "...calling CDS: ok\n", {"800x600x32@85"}},
        {false, true, {-2, 0}, true, "...calling CDS: ^3failed^0, bad mode\n...trying next higher resolution:ok\n",
         {"800x600x32@85", "1024x768x32@75"}},
        {false, true, {1, -1}, false,
         "...calling CDS: ^3failed^0, restart required\n...trying next higher resolution:\n...^3no high res mode found^0\n",
         {"800x600x32@85", "1024x768x32@75"}},
        {true, true, {7}, false,
         "...calling CDS: ^3failed^0, unknown error 7\n...trying next higher resolution:\n...^3no high res mode found^0\n",
         {"800x600x32@85"}},   // the only 800x600 mode is 16 bits
        {false, false, {-5}, false,
         "...calling CDS: ^3failed^0, bad param\n...trying next higher resolution:\n...^3no high res mode found^0\n",
         {"800x600x32@85"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        TestCommon().Clear();
        hxGLimpParms parms;
        parms.width = 800;
        parms.height = 600;
        parms.displayHz = 85;
        std::vector<std::string> tried;
        size_t next = 0;
        const auto set = [&](const hxDisplayMode& m) {
            tried.push_back(std::to_string(m.width) + "x" + std::to_string(m.height) + "x" + std::to_string(m.bits) +
                            "@" + std::to_string(m.rate));
            return next < c.codes.size() ? c.codes[next++] : 0;
        };
        EXPECT_EQ(GLimp_ChangeDisplayMode(parms, c.listed ? modes : std::vector<hxDisplayMode>{}, c.strict, set), c.changed);
        EXPECT_EQ(TestCommon().printed, c.printed);
        EXPECT_EQ(tried, c.tried);
    }
}

}  // namespace
