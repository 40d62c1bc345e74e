// The render system's lifetime and frames: nothing without OpenGL, the SMP switch and the
// back-end thread over the recording GL table, the suspend and restore of SMP, worlds and crops.
#include "renderer/RenderSystemLocal.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/ViewDef.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/image/Image.h"
#include "framework/decl/DeclManager.h"
#include "sys/GLWindow.h"
#include "tests/support/LightDefRenderWorld.h"
#include "tests/support/RealCVars.h"
#include "tests/support/RecordingGL.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Exercises the renderer's frame calls through the global tr, with GL replaced by a recording
// table and SMP driven by a processor count the test sets. Each test works on process-wide state
// (glConfig, the SMP globals, console variables, tr itself), which the fixture saves or resets
// around it. A frame is a StartFrame and FinishFrame pair; with SMP on, the command list may still
// be running when FinishFrame returns, so a test calls R_SyncRenderThread before it reads the
// recording. Counters in tr run on between tests and are compared with a value read beforehand.
int Count(const std::string& text, const std::string& needle) {
    int count = 0;
    // The search resumes one character after the last match, so overlapping matches count as well:
    // "aa" is found twice in "aaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) count++;
    return count;
}

class RenderSystemTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }

    void SetUp() override {
        // The whole structure is kept because tests change several of its fields, and TearDown
        // puts them back together.
        saved = glConfig;
        TestCommon().Clear();
        smpState = 0;
        savedSMP = 0;
        backEndOwnsContext.store(false);
    }
    // The shutdown comes first, while glConfig and the ownership flag still stand as the test left
    // them; resetting them earlier would change shared state under a back-end thread that may
    // still exist. The processor count and both variables go back too, since they outlive the
    // fixture object.
    void TearDown() override {
        R_ShutdownSMP();
        GLimp_SetProcessorCountForTests(0);
        hxRealCVars::Set("r_useSMP", "0");
        hxRealCVars::Set("r_screenFraction", "100");
        glConfig = saved;
        smpState = 0;
        savedSMP = 0;
        backEndOwnsContext.store(false);
    }

    // GL "runs" over the recording table, with no window.
    static void PretendGLRuns() {
        // This is the flag that WithoutOpenGLFramesCropsAndSyncsDoNothing leaves false; with it
        // set, frames are really built and issued. Call it only where a hxRecordingGLScope is
        // alive, so that the GL calls land in the recording.
        glConfig.isInitialized = true;
        glConfig.maxTextureUnits = 2;
        glConfig.maxTextureImageUnits = 2;
    }

    hxGLConfig saved;
};

TEST_F(RenderSystemTest, WithoutOpenGLFramesCropsAndSyncsDoNothing) {
    glConfig.isInitialized = false;
    // Both values are read first because tr is global and earlier tests may have run frames; the
    // test asks for no change, not for zero.
    const int frames = tr.frameCount;
    const int crops = tr.currentRenderCrop;
    tr.StartFrame(640, 480);
    tr.CropRenderSize(320, 240, false, false);
    // After a CropRenderSize that did nothing, this must do nothing too, or the crop index would
    // end below where it began.
    tr.UnCrop();
    tr.FinishFrame(nullptr, nullptr, nullptr, nullptr);
    R_SyncRenderThread();
    EXPECT_EQ(tr.frameCount, frames);
    EXPECT_EQ(tr.currentRenderCrop, crops);
    EXPECT_EQ(TestCommon().printed, "");
}

TEST_F(RenderSystemTest, OneProcessorOffersNoSMPAndSaysSoOnce) {
    hxRecordingGLScope gl;
    // The count must be in place before R_InitSMP, which decides from it whether to spawn a thread
    // and whether to leave r_allowSMP at 0.
    GLimp_SetProcessorCountForTests(1);
    R_InitSMP();
    EXPECT_NE(TestCommon().printed.find("Spawning back end thread...\n...SMP not available\n"), std::string::npos);
    EXPECT_EQ(cvarSystem->GetCVarInteger("r_allowSMP"), 0);
    EXPECT_FALSE(GLimp_RenderThreadExists());

    PretendGLRuns();
    // R_InitSMP has already printed a line that ends in the text counted below, so the log is
    // emptied; otherwise the count would be 2.
    TestCommon().Clear();
    hxRealCVars::Set("r_useSMP", "1");
    // The first frame meets r_useSMP at 1, prints the message and sets the variable back to 0. The
    // second frame then finds 0 and stays silent, which is why two frames give a count of 1.
    tr.StartFrame(640, 480);
    tr.FinishFrame(nullptr, nullptr, nullptr, nullptr);
    tr.StartFrame(640, 480);
    tr.FinishFrame(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Count(TestCommon().printed, "SMP not available\n"), 1);
    EXPECT_EQ(cvarSystem->GetCVarInteger("r_useSMP"), 0);
    EXPECT_EQ(smpState, 0);
}

TEST_F(RenderSystemTest, TwoProcessorsRunTheListsOnTheBackEndThread) {
    hxRecordingGLScope gl;
    GLimp_SetProcessorCountForTests(2);
    R_InitSMP();
    EXPECT_NE(TestCommon().printed.find("Spawning back end thread...\n...ok\n"), std::string::npos);
    // R_InitSMP has spawned the thread already; a second request succeeds and only reports that
    // one is active.
    EXPECT_TRUE(GLimp_SpawnRenderThread(RB_BackEndThreadLoop));
    EXPECT_NE(TestCommon().printed.find("SMP thread already active\n"), std::string::npos);

    PretendGLRuns();
    hxRealCVars::Set("r_useSMP", "1");
    // Emptied here so that the glDrawBuffer count below covers just the three frames of the loop.
    hxRecordingGLScope::Clear();
    // The two counters are global and keep running, so the test compares their growth over the
    // loop.
    const int stalls = backEndStalls + backEndIdles;
    for (int frame = 0; frame < 3; frame++) {
        tr.StartFrame(640, 480);
        tr.FinishFrame(nullptr, nullptr, nullptr, nullptr);
    }
    // Waits for the last list. Without it the third glDrawBuffer might not be recorded yet, and
    // the back-end thread could still own the context.
    R_SyncRenderThread();
    EXPECT_NE(TestCommon().printed.find("Enabling SMP\n"), std::string::npos);
    EXPECT_EQ(smpState, 1);
    EXPECT_GT(hxRecordingGLScope::OffThreadCalls(), 0);
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glDrawBuffer").size(), 3u);
    // Only the sum of stalls and idles is checked, at least one for each of the three frames; how
    // it divides between the two is left to thread timing.
    EXPECT_GE(backEndStalls + backEndIdles - stalls, 3);
    EXPECT_FALSE(backEndOwnsContext.load());   // the sync took the context back

    // suspending returns the context and remembers the setting; the next frame turns it off
    EXPECT_EQ(R_SuspendSMP(), 1);
    EXPECT_EQ(smpState, 0);
}

// While the lists run on the back-end thread, an image sent or its cube files written from the main
// thread first take the context back; one the back end loads itself, or any on a single thread,
// does not wait.
TEST_F(RenderSystemTest, AnUploadFromTheMainThreadWaitsForTheBackEndThread) {
    // One whole frame runs first because smpState is turned on by a frame, not by R_InitSMP. The
    // sync then leaves the back-end thread without a list, so the ownership flag can be set by
    // hand below without a race.
    hxRecordingGLScope gl;
    GLimp_SetProcessorCountForTests(2);
    R_InitSMP();
    PretendGLRuns();
    hxRealCVars::Set("r_useSMP", "1");
    tr.StartFrame(640, 480);
    tr.FinishFrame(nullptr, nullptr, nullptr, nullptr);
    R_SyncRenderThread();
    ASSERT_EQ(smpState, 1);
    // A 4 x 4 picture at four bytes a pixel, 64 bytes in all; the six cube faces share it, since
    // only the ownership flag is under test.
    const uint8_t pixels[4 * 4 * 4] = {};
    const uint8_t* faces[6] = {pixels, pixels, pixels, pixels, pixels, pixels};
    enum { PLAIN, CUBE, CUBE_FILES };
    const struct {
        bool fromBackEnd;
        int kind;
        bool owned;
    } cases[] = {{false, PLAIN, false}, {false, CUBE, false},     {true, PLAIN, true},
                 {true, CUBE, true},    {false, CUBE_FILES, false}, {true, CUBE_FILES, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromBackEnd << " " << c.kind);
        hxImage image;
        image.loadingFromBackEnd = c.fromBackEnd;
        // Pretends that the back end holds the context. A call that has to wait clears the flag
        // through the sync, and one that need not leaves it true, so the flag alone tells the two
        // apart.
        backEndOwnsContext.store(true);
        if (c.kind == CUBE_FILES) {
            image.WritePrecompressedCube("env/sky", 1, faces);
        } else if (c.kind == CUBE) {
            image.UploadCubePixels(faces, 4, TF_NEAREST, false, TD_HIGH_QUALITY);
        } else {
            image.UploadPixels(pixels, 4, 4, TF_NEAREST, false, TR_REPEAT, TD_HIGH_QUALITY, 0);
        }
        EXPECT_EQ(backEndOwnsContext.load(), c.owned);
    }
    // With smpState at 0 the same main-thread upload leaves the flag standing, although
    // loadingFromBackEnd was not set on this image: on a single thread there is nobody to wait
    // for.
    smpState = 0;
    backEndOwnsContext.store(true);
    hxImage alone;
    alone.UploadPixels(pixels, 4, 4, TF_NEAREST, false, TR_REPEAT, TD_HIGH_QUALITY, 0);
    EXPECT_TRUE(backEndOwnsContext.load());
    // Cleared by hand because nothing else in this test takes the context back; the image is
    // destroyed and TearDown runs after this point.
    backEndOwnsContext.store(false);
}

TEST_F(RenderSystemTest, SuspendTwiceKeepsTheFirstValueUntilTheFrameRestoresIt) {
    hxRealCVars::Set("r_useSMP", "2");
    // Suspending returns the setting and puts 0 in the variable. The value 2 is used so that a
    // result squeezed to 0 or 1 would show.
    const int first = R_SuspendSMP();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(cvarSystem->GetCVarInteger("r_useSMP"), 0);
    R_SetSavedSMPState(first);
    // The variable already reads 0 here, so returning it would lose the setting. While a saved
    // value exists, a suspend answers with that one, and nested callers may each save what they
    // got.
    EXPECT_EQ(R_SuspendSMP(), 2);
    R_RestoreSavedSMPState();
    EXPECT_EQ(cvarSystem->GetCVarInteger("r_useSMP"), 2);
    // Zero means that nothing is saved, which is what makes the second restore below leave the
    // variable at 2.
    EXPECT_EQ(savedSMP, 0);
    R_RestoreSavedSMPState();   // nothing saved: nothing changes
    EXPECT_EQ(cvarSystem->GetCVarInteger("r_useSMP"), 2);
}

TEST_F(RenderSystemTest, DestroyingThePrimaryWorldClearsIt) {
    hxRenderWorld* first = tr.CreateRenderWorld();
    hxRenderWorld* second = tr.CreateRenderWorld();
    // Taken after both worlds exist, because the list may hold others; two removals must bring it
    // to count - 2.
    const int count = tr.worlds.Num();
    tr.primaryWorld = second;
    // Destroying a world that is not the primary one must leave the pointer alone; destroying the
    // primary must null it, or tr would keep a pointer to a deleted world.
    tr.DestroyRenderWorld(first);
    EXPECT_EQ(tr.primaryWorld, second);
    tr.DestroyRenderWorld(second);
    EXPECT_EQ(tr.primaryWorld, nullptr);
    EXPECT_EQ(tr.worlds.Num(), count - 2);
}

TEST_F(RenderSystemTest, ScreenFractionCropsEveryFrameAndOutOfRangeCountsAsWhole) {
    hxRecordingGLScope gl;
    PretendGLRuns();
    const struct {
        const char* fraction;
        int crops;
        int width;
        int height;
    } cases[] = {{"50", 1, 320, 240}, {"100", 0, 640, 480}, {"0", 0, 640, 480}, {"-5", 0, 640, 480},
                 {"250", 0, 640, 480}, {"10", 1, 64, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        // A fraction from 1 to 99 pushes one crop: 50 gives 640 * 50 / 100 = 320 by 240, and 10
        // gives 64 by 48. For the other values the index stays 0, the entry with the whole window.
        // The row "100" straight after "50" also shows that a frame's crop does not last into the
        // next.
        hxRealCVars::Set("r_screenFraction", c.fraction);
        tr.StartFrame(640, 480);
        EXPECT_EQ(tr.currentRenderCrop, c.crops);
        EXPECT_EQ(tr.renderCrops[tr.currentRenderCrop].width, c.width);
        EXPECT_EQ(tr.renderCrops[tr.currentRenderCrop].height, c.height);
        // the render size stays the window's under the crop
        int width = 0;
        int height = 0;
        tr.GetRenderSize(width, height);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
        tr.FinishFrame(nullptr, nullptr, nullptr, nullptr);
    }
}

TEST_F(RenderSystemTest, EachFramePutsItsSetBufferCommandFirst) {
    hxRecordingGLScope gl;
    PretendGLRuns();
    // The front end's count goes up by one, and the back end must hold the same number once the
    // list has run. SMP is off here, so the list runs inside FinishFrame and no sync is needed.
    const int frames = tr.frameCount;
    tr.StartFrame(640, 480);
    tr.FinishFrame(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(tr.frameCount, frames + 1);
    EXPECT_EQ(backEnd.frameCount, frames + 1);
    // The whole list of recorded calls is compared, so a second call in the same frame or another
    // argument fails.
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glDrawBuffer"), std::vector<std::string>{"glDrawBuffer 1029"});
    // after the issue the chain starts again with its lone head
    const hxRenderCommand* head = R_CurrentFrameData().cmdHead;
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->commandId, RCMD_NOP);
    EXPECT_EQ(head->next, nullptr);
}

TEST_F(RenderSystemTest, TheForcedAmbientLightFollowsItsVariable) {
    hxRecordingGLScope gl;
    PretendGLRuns();
    // TearDown does not restore declManager, so the test keeps the pointer and puts it back itself
    // at the end.
    hxDeclManager* savedDecls = declManager;
    declManager = nullptr;
    hxLightDefRenderWorld world;
    // The world lives on this test's stack but is listed in tr as if it were one of its own. It
    // must leave both the list and primaryWorld before the test returns.
    tr.worlds.Insert(&world, 0);
    tr.primaryWorld = &world;

    hxRealCVars::Set("r_forceAmbient", "2");   // counts as 1
    tr.StartFrame(640, 480);
    // An ASSERT, since the next statement dereferences the first light and there must be one.
    ASSERT_EQ(world.lights.size(), 1u);
    const hxRenderLightParms& light = world.lights.begin()->second;
    EXPECT_EQ(light.shaderParms[0], 1.0f);
    EXPECT_EQ(light.shaderParms[3], 1.0f);
    EXPECT_TRUE(light.pointLight);
    // It lights everything evenly: no shadows, no highlights.
    EXPECT_TRUE(light.noShadows);
    EXPECT_TRUE(light.noSpecular);
    EXPECT_TRUE(light.noDynamicShadows);
    EXPECT_EQ(light.lightRadius, hxVec3(50000.0f, 50000.0f, 50000.0f));
    tr.FinishFrame(nullptr, nullptr, nullptr, nullptr);

    hxRealCVars::Set("r_forceAmbient", "0.25");
    tr.StartFrame(640, 480);
    tr.FinishFrame(nullptr, nullptr, nullptr, nullptr);
    // The variable still reads 0.25, so this frame must leave the light untouched; the call list
    // at the end would show a second update.
    tr.StartFrame(640, 480);   // unchanged: no second update
    tr.FinishFrame(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(world.lights.begin()->second.shaderParms[1], 0.25f);

    hxRealCVars::Set("r_forceAmbient", "0");
    tr.StartFrame(640, 480);
    tr.FinishFrame(nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(world.lights.empty());
    // Four frames give three calls: 2 creates the light, 0.25 updates it, the repeated 0.25 adds
    // nothing and 0 frees it. The same handle 0 throughout shows that the light is changed in
    // place, not made anew.
    EXPECT_EQ(world.calls, (std::vector<std::string>{"create 0", "update 0", "free 0"}));

    tr.primaryWorld = nullptr;
    tr.worlds.Remove(&world);
    declManager = savedDecls;
}

}  // namespace

// Through the game's stored view (here looking down +x from the origin): a point ahead projects
// inside the screen, centred when on the axis and to the left when on the view's left; a point
// behind the eye is refused. No view at all refuses every point.
TEST_F(RenderSystemTest, WorldPointsProjectThroughTheStoredView) {
    // All three sources of a view are emptied, as a view left by an earlier test would let the
    // first projection succeed.
    tr.primaryRenderView = hxRenderViewParms{};
    const hxRenderViewParms* savedView = tr.currentView;
    tr.currentView = nullptr;
    const hxViewDef* savedPrimary = tr_primaryView;
    tr_primaryView = nullptr;
    hxVec3 out(9, 9, 9);
    EXPECT_FALSE(tr.WorldPointToScreen(hxVec3(100, 0, 0), out));

    hxRenderViewParms view;
    view.fovX = 90.0f;
    // Half of 73.74 degrees has a tangent of 0.75, so a point 25 up at distance 100 lands at 0.25
    // / 0.75 = 0.3333, the 0.25 * 1.3333 of the table. Across, half of 90 degrees has a tangent of
    // 1, and 50 to the left at 100 gives -0.5.
    view.fovY = 73.74f;
    view.viewOrigin = hxVec3(0, 0, 0);
    view.viewAxis = hxMat3::IDENTITY;
    hxRenderWorld* world = tr.CreateRenderWorld();
    // The world serves only to store the view. It is destroyed before the first projection, so the
    // stored view must not depend on it.
    world->StoreRenderView(&view);
    tr.DestroyRenderWorld(world);
    const struct {
        hxVec3 point;
        bool seen;
        float x, y;   // expected device coordinates when seen
    } cases[] = {
        {hxVec3(100, 0, 0), true, 0.0f, 0.0f},
        {hxVec3(100, 50, 0), true, -0.5f, 0.0f},
        {hxVec3(100, 0, 25), true, 0.0f, 0.25f * 1.3333f},
        {hxVec3(-100, 0, 0), false, 0, 0},
        {hxVec3(-100, 30, 10), false, 0, 0},
    };
    for (const auto& c : cases) {
        // Folds the point into one number that tells the rows apart in a failure: (100, 50, 0)
        // shows as 50100.
        SCOPED_TRACE(c.point.x + c.point.y * 1000 + c.point.z * 1000000);
        // Set again for each row because a seen point overwrites it; a refused point must leave
        // these nines in place.
        out = hxVec3(9, 9, 9);
        ASSERT_EQ(tr.WorldPointToScreen(c.point, out), c.seen);
        if (!c.seen) {
            EXPECT_EQ(out, hxVec3(9, 9, 9));
            continue;
        }
        EXPECT_NEAR(out.x, c.x, 0.01f);
        EXPECT_NEAR(out.y, c.y, 0.01f);
        EXPECT_GE(out.z, 0.0f);
        EXPECT_LE(out.z, 1.0f);
    }
    tr.primaryRenderView = hxRenderViewParms{};
    tr.currentView = savedView;
    tr_primaryView = savedPrimary;
}
