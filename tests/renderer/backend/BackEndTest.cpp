// The command records and the back end's walk of a list over the recording GL table: the empty
// list, order, counters, the clear colours, buffer uploads, a bad command id, when a view draws,
// the overdraw set-up and the image grid.
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderMemory.h"
#include "tests/support/RealCVars.h"
#include "tests/support/RecordingGL.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestServices.h"
#include "tests/support/ToolsRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Builds command records by hand or through the front end's functions, runs them through the back
// end and checks the GL calls, printed text, counters and flags that result. A list starts with a
// no-op record and each record links to the next, so the walk follows the links. The fixture gives
// a test a default back end state and lowered thread flags, and puts the shared variables and
// glConfig back afterwards. The overdraw tests build on it with a view of their own and a test
// material table, and run the front end's lookup before the back end's preparation.
class BackEndTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }

    void SetUp() override {
        savedConfig = glConfig;
        glConfig.maxTextureUnits = 2;
        glConfig.maxTextureImageUnits = 2;
        backEnd = hxBackEndState{};
        // These two flags are separate atomics outside backEnd, so the reset above does not reach
        // them.
        backEndOwnsContext.store(false);
        backEndBadCommand.store(false);
        tr.SwapFrameData();
        // Cleared after the resets, so a test starts with an empty recording and no printed text.
        hxRecordingGLScope::Clear();
        TestCommon().Clear();
    }
    void TearDown() override {
        for (const char* name : {"r_clear", "r_finish", "r_debugRenderToTexture", "r_showOverDraw", "r_frontBuffer",
                                 "r_skipRender", "r_showImages", "r_forceLoadImages"}) {
            // r_clear rests at 2 and the others at 0. The comparison goes through std::string
            // because comparing two char pointers would compare addresses.
            hxRealCVars::Set(name, name == std::string("r_clear") ? "2" : "0");
        }
        // A test that stops early may leave this raised, and the next sync would act on it.
        backEndOwnsContext.store(false);
        glConfig = savedConfig;
    }

    // Returns calls.size() for a call that is not there. A chain of less-than checks ending in a
    // found call therefore also proves that the earlier ones were made.
    static size_t IndexOf(const std::vector<std::string>& calls, const std::string& call) {
        return static_cast<size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
    }

    hxRecordingGLScope gl;
    hxGLConfig savedConfig;
};

TEST_F(BackEndTest, RecordsAreTypeThenLinkAndSizedByTheirStructs) {
    // Starts a new chain whose head is the no-op record, which is why RCMD_NOP leads the expected
    // ids.
    R_ClearCommandChain();
    // Each request links its record to the end of the chain, so the order of these five lines is
    // the order checked below.
    auto* setBuffer = R_GetCommand<hxSetBufferCommand>(RCMD_SET_BUFFER);
    auto* view = R_GetCommand<hxDrawViewCommand>(RCMD_DRAW_VIEW);
    auto* copy = R_GetCommand<hxCopyRenderCommand>(RCMD_COPY_RENDER);
    auto* upload = R_GetCommand<hxUploadBufferCommand>(RCMD_UPLOAD_BUFFER);
    auto* swap = R_GetCommand<hxEmptyCommand>(RCMD_SWAP_BUFFERS);
    const std::vector<std::pair<const void*, size_t>> records = {
        {setBuffer, sizeof(*setBuffer)}, {view, sizeof(*view)}, {copy, sizeof(*copy)}, {upload, sizeof(*upload)},
        {swap, sizeof(*swap)}};
    std::vector<int> ids;
    const hxRenderCommand* head = R_CurrentFrameData().cmdHead;
    for (const hxRenderCommand* cmd = head; cmd != nullptr; cmd = cmd->next) {
        // Every record, the no-op included, starts on a 16-byte boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(cmd) % 16, 0u);
        ids.push_back(cmd->commandId);
    }
    EXPECT_EQ(ids, (std::vector<int>{RCMD_NOP, RCMD_SET_BUFFER, RCMD_DRAW_VIEW, RCMD_COPY_RENDER, RCMD_UPLOAD_BUFFER,
                                      RCMD_SWAP_BUFFERS}));
    // each record's fields stay inside its own allocation: the next one starts past its sizeof
    for (size_t i = 0; i + 1 < records.size(); i++) {
        // Also requires the records to lie in memory in the order they were requested.
        EXPECT_GE(static_cast<const uint8_t*>(records[i + 1].first),
                  static_cast<const uint8_t*>(records[i].first) + records[i].second);
    }
}

TEST_F(BackEndTest, PendingCommandsJoinTheListWhenFlushed) {
    R_ClearCommandChain();
    hxViewDef subview;
    // This flag makes the view pending: its command waits in a separate list instead of joining
    // the chain at once.
    subview.flags = 0x20;
    hxViewDef main;
    tr.pc.c_numViews = 0;
    R_AddDrawViewCmd(&subview, false);
    // The chain is still only its no-op head, so the subview's command has not joined it.
    EXPECT_EQ(R_CurrentFrameData().cmdHead->next, nullptr);
    // Adding a view that is not pending flushes the waiting commands ahead of its own, so the
    // subview is drawn before the main view.
    R_AddDrawViewCmd(&main, false);
    EXPECT_EQ(tr.pc.c_numViews, 2);   // a pending view counts when it is added
    std::vector<const hxViewDef*> views;
    for (const hxRenderCommand* cmd = R_CurrentFrameData().cmdHead->next; cmd != nullptr; cmd = cmd->next) {
        // The cast works because the command header is the first member of the view command.
        views.push_back(reinterpret_cast<const hxDrawViewCommand*>(cmd)->viewDef);
    }
    EXPECT_EQ(views, (std::vector<const hxViewDef*>{&subview, &main}));
    EXPECT_EQ(R_CurrentFrameData().pendingHead, nullptr);
}

TEST_F(BackEndTest, AViewMarkedToKeepItsCommandLeavesACopyInTheSlot) {
    const struct {
        const char* what;
        int flags;
        int32_t keep;
        bool kept;
    } cases[] = {{"unmarked", 0, 0, false}, {"marked", 0, 1, true}, {"marked, pending", 0x20, 7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        R_ClearCommandChain();
        hxViewDef view;
        view.flags = c.flags;
        view.keepDrawCommand = c.keep;
        // The slot is filled with a different command first, so a slot left alone can be told from
        // one that was overwritten.
        const hxRenderCommand earlier{RCMD_SWAP_BUFFERS, nullptr};
        tr.keptViewCommand = hxDrawViewCommand{earlier, nullptr};
        R_AddDrawViewCmd(&view, false);
        // A pending command is found at the tail of the pending list, any other at the tail of the
        // chain.
        const hxRenderCommand* added = c.flags != 0 ? R_CurrentFrameData().pendingTail : R_CurrentFrameData().cmdTail;
        ASSERT_NE(added, nullptr);
        const auto& cmd = *reinterpret_cast<const hxDrawViewCommand*>(added);
        ASSERT_EQ(cmd.viewDef, &view);
        if (c.kept) {
            EXPECT_EQ(tr.keptViewCommand.header.commandId, RCMD_DRAW_VIEW);
            // The copy holds the whole record, its link included, as it stands right after the
            // view was added.
            EXPECT_EQ(tr.keptViewCommand.header.next, cmd.header.next);
            EXPECT_EQ(tr.keptViewCommand.viewDef, &view);
        } else {
            EXPECT_EQ(tr.keptViewCommand.header.commandId, RCMD_SWAP_BUFFERS);
            EXPECT_EQ(tr.keptViewCommand.viewDef, nullptr);
        }
    }
    // The slot and the chain both outlive this test and refer to views that were local to the
    // loop, so both are emptied.
    tr.keptViewCommand = hxDrawViewCommand{};
    R_ClearCommandChain();
}

TEST_F(BackEndTest, ALoneNopIssuesNothingAndChangesNoCounter) {
    // Arbitrary non-zero values, so that a reset or an update of either would show.
    backEnd.pc.msec = 77;
    backEnd.lastSwaps = 5;
    hxEmptyCommand nop{{RCMD_NOP, nullptr}};
    RB_ExecuteBackEndCommands(&nop.header);
    EXPECT_TRUE(hxRecordingGLScope::Calls().empty());
    EXPECT_EQ(backEnd.pc.msec, 77);
    EXPECT_EQ(backEnd.lastSwaps, 5);
    // The lone no-op is left before the back end takes the context, so there is nothing to hand
    // back.
    EXPECT_FALSE(backEndOwnsContext.load());
}

TEST_F(BackEndTest, CommandsAfterTheNopRunInOrderAndLeaveUnitZeroUnbound) {
    // These three add a glFinish, a colour clear and the printed line of command counts, all of
    // which are checked below.
    hxRealCVars::Set("r_finish", "1");
    hxRealCVars::Set("r_clear", "1");
    hxRealCVars::Set("r_debugRenderToTexture", "1");
    hxViewDef view;
    view.projectionMatrix[5] = 3.0f;
    // Written from last to first, because a record needs the address of its successor. The run
    // order is no-op, set buffer, draw view, copy, swap.
    hxEmptyCommand swap{{RCMD_SWAP_BUFFERS, nullptr}};
    hxCopyRenderCommand copy{{RCMD_COPY_RENDER, &swap.header}, 0, 0, 64, 64, nullptr};
    hxDrawViewCommand draw{{RCMD_DRAW_VIEW, &copy.header}, &view};
    // 0x405 is GL_BACK, recorded as 1029 in decimal, and 42 is the frame number that ends up in
    // frameCount.
    hxSetBufferCommand setBuffer{{RCMD_SET_BUFFER, &draw.header}, 0x405, 42};
    hxEmptyCommand nop{{RCMD_NOP, &setBuffer.header}};
    // Pretends that texture 9 is bound on unit 0, so the unbinding at the end of the list has
    // something to undo.
    backEnd.glState.units[0].current2DMap = 9;
    RB_ExecuteBackEndCommands(&nop.header);

    const std::vector<std::string> calls = hxRecordingGLScope::Calls();
    const size_t drawBuffer = IndexOf(calls, "glDrawBuffer 1029");
    const size_t clear = IndexOf(calls, "glClear 16384");
    const size_t finish = IndexOf(calls, "glFinish");
    // IndexOf gives the size for a missing call, so this has to hold before the order checks mean
    // anything.
    ASSERT_LT(finish, calls.size());
    EXPECT_LT(IndexOf(calls, "glClearDepth 1"), drawBuffer);   // the reset comes first
    EXPECT_LT(drawBuffer, clear);
    EXPECT_LT(clear, finish);
    EXPECT_EQ(calls.back(), "glBindTexture 3553 0");
    // The cached binding must follow the real one; with a stale 9 here, a later bind of texture 9
    // could be skipped.
    EXPECT_EQ(backEnd.glState.units[0].current2DMap, -1);
    EXPECT_EQ(backEnd.frameCount, 42);
    EXPECT_EQ(backEnd.viewDef, &view);
    EXPECT_EQ(backEnd.projectionMatrix[5], 3.0f);
    // the copy with no image still counts
    EXPECT_NE(TestCommon().printed.find("3d: 0, 2d: 1, SetBuf: 1, SwpBuf: 1, CpyRenders: 1, CpyFrameBuf: 0\n"),
              std::string::npos);
}

TEST_F(BackEndTest, AfterASyncTheListMakesNoMoreGLCalls) {
    hxEmptyCommand sync{{RCMD_SYNC, nullptr}};
    hxEmptyCommand nop{{RCMD_NOP, &sync.header}};
    RB_ExecuteBackEndCommands(&nop.header);
    const std::vector<std::string> calls = hxRecordingGLScope::Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "glFinish");
    // The unbinding of unit 0 that closes other lists is left out too.
    EXPECT_TRUE(hxRecordingGLScope::CallsOf("glBindTexture").empty());
}

TEST_F(BackEndTest, ClearColourFromTheClearVariable) {
    // The text decides before the number does. A lone 0 means no clear unless the lock or single
    // flag is set, three numbers are taken as a colour, 2 gives black, and 1 gives the default
    // 0.4, 0, 0.25. Overdraw turns the result white.
    const struct {
        const char* text;
        bool showOverDraw;
        bool lockOrSingle;
        bool clears;
        float rgb[3];
    } cases[] = {
        {"0", false, false, false, {}},
        {"0", false, true, true, {0.4f, 0.0f, 0.25f}},
        {"0.5 0 1", false, false, true, {0.5f, 0.0f, 1.0f}},
        {"2", false, false, true, {0.0f, 0.0f, 0.0f}},
        {"1", false, false, true, {0.4f, 0.0f, 0.25f}},
        {"1", true, false, true, {1.0f, 1.0f, 1.0f}},
        {"00", false, false, true, {0.4f, 0.0f, 0.25f}},   // not one character: clears
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -1, so a channel that was never written fails the comparison.
        float colour[4] = {-1, -1, -1, -1};
        const bool clears = RB_ClearColorFor(c.text, static_cast<float>(std::atof(c.text)), c.showOverDraw,
                                             c.lockOrSingle, colour);
        EXPECT_EQ(clears, c.clears);
        // Without a clear the colour has no meaning, so it is not compared.
        if (!c.clears) continue;
        for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(colour[i], c.rgb[i]);
        // Alpha is 1 for every clearing case, the three-number text included.
        EXPECT_FLOAT_EQ(colour[3], 1.0f);
    }
}

// An open model viewer clears every frame whatever r_clear says: to the colour it gives, or grey.
TEST_F(BackEndTest, AnOpenModelViewerClearsToItsColourOrGrey) {
    // With 0 the variable itself asks for no clear, so a clear below can only come from the open
    // tool.
    hxRealCVars::Set("r_clear", "0");
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // The colour counts only while the model viewer is open: the GUI editor offers the same red
    // and still causes no clear.
    const struct {
        int open;
        const float* colour;
        const char* expected;   // the clear colour call, or null for no clear
    } cases[] = {{0, nullptr, nullptr},
                 {TOOL_MODEL_VIEWER, nullptr, "glClearColor 0.25 0.25 0.25 1"},
                 {TOOL_MODEL_VIEWER, red, "glClearColor 1 0 0 1"},
                 {TOOL_GUI_EDITOR, red, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        hxToolsRecorder tools;
        tools.open = c.open;
        tools.clearColour = c.colour;
        hxRecordingGLScope::Clear();
        RB_SetDrawBuffer(hxSetBufferCommand{{RCMD_SET_BUFFER, nullptr}, 0x405, 1});
        const std::vector<std::string> colours = hxRecordingGLScope::CallsOf("glClearColor");
        if (c.expected == nullptr) {
            EXPECT_TRUE(colours.empty());
            // The space in the prefix leaves out glClearColor and glClearDepth.
            EXPECT_TRUE(hxRecordingGLScope::CallsOf("glClear ").empty());
            continue;
        }
        EXPECT_EQ(colours, std::vector<std::string>{c.expected});
        EXPECT_EQ(hxRecordingGLScope::CallsOf("glClear "), std::vector<std::string>{"glClear 16384"});
    }
    hxRealCVars::Set("r_clear", "2");
}

TEST_F(BackEndTest, UploadsCreateTheBufferOnceAndPickTheUsage) {
    hxVertexCacheBlock block;
    // With -1 the first upload makes a buffer and stores its name here; the second upload finds
    // that name and makes none.
    block.vbo = -1;
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    hxUploadBufferCommand cmd{{RCMD_UPLOAD_BUFFER, nullptr}, &block, 0, nullptr, data, 8, 1, 4};
    RB_UploadBuffer(cmd);
    RB_UploadBuffer(cmd);
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glGenBuffersARB").size(), 1u);
    EXPECT_GT(block.vbo, 0);
    // Both uploads specify the full 8 bytes again: GL_ELEMENT_ARRAY_BUFFER is 34963 and
    // GL_STREAM_DRAW is 35040.
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glBufferDataARB"),
              (std::vector<std::string>{"glBufferDataARB 34963 8 p 35040", "glBufferDataARB 34963 8 p 35040"}));

    // a block kept in system memory gets a copy of its own
    hxVertexCacheBlock memoryBlock;
    hxUploadBufferCommand memoryCmd{{RCMD_UPLOAD_BUFFER, nullptr}, &memoryBlock, 0, nullptr, data, 8, 0, 0};
    RB_UploadBuffer(memoryCmd);
    ASSERT_NE(memoryBlock.memory, nullptr);
    // The upload also writes the new address into the command, which is why the command is taken
    // as a changeable object.
    EXPECT_EQ(memoryCmd.destination, memoryBlock.memory);
    EXPECT_EQ(std::memcmp(memoryBlock.memory, data, 8), 0);
    // The block does not free its copy here, so the test releases it.
    std::free(memoryBlock.memory);
}

TEST_F(BackEndTest, TheUpdateListWarnsOfJunkAndGoesOn) {
    hxVertexCacheBlock sentinel;
    hxVertexCacheBlock junk;   // no buffer, no size, no memory
    hxVertexCacheBlock buffered;
    buffered.vbo = 7;
    buffered.size = 4;
    buffered.offset = 12;
    // The blocks form a ring through the sentinel. The walk starts behind the sentinel and ends on
    // reaching it again, so the sentinel itself is not uploaded.
    sentinel.next = &junk;
    junk.next = &buffered;
    buffered.next = &sentinel;
    RB_UpdateVertexCacheBlocks(hxUpdateVertexCacheCommand{{RCMD_UPDATE_VERTEX_CACHE, nullptr}, &sentinel});
    // The same block triggers both warnings, one for its missing buffer and one for its missing
    // size.
    EXPECT_NE(TestCommon().printed.find("Possible Junk (!block->vbo)"), std::string::npos);
    EXPECT_NE(TestCommon().printed.find("Possible Junk (!block->size)"), std::string::npos);
    // The block behind the junk is still uploaded: 4 bytes at offset 12. Its memory was never set,
    // hence the null.
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glBufferSubDataARB"),
              std::vector<std::string>{"glBufferSubDataARB 34962 12 4 null"});
}

TEST_F(BackEndTest, ABadCommandOnTheMainThreadIsAnError) {
    // A negative id and a very large one are rejected in the same way as 9, so neither may be used
    // as an index before it is checked.
    for (int id : {9, -1, 1000}) {
        SCOPED_TRACE(id);
        hxEmptyCommand bad{{id, nullptr}};
        hxEmptyCommand nop{{RCMD_NOP, &bad.header}};
        EXPECT_THROW(RB_ExecuteBackEndCommands(&nop.header), hxException);
        EXPECT_EQ(TestCommon().errors.back(), "RB_ExecuteBackEndCommands: bad commandId");
    }
}

TEST_F(BackEndTest, ABadCommandOnAnotherThreadStopsTheListAndWaitsForTheMainThread) {
    // A valid command placed behind the bad one: if the walk went on, it would issue a
    // glDrawBuffer call.
    hxSetBufferCommand after{{RCMD_SET_BUFFER, nullptr}, 0x405, 1};
    hxEmptyCommand bad{{77, &after.header}};
    hxEmptyCommand nop{{RCMD_NOP, &bad.header}};
    // An exception leaving a std::thread ends the whole program, so on this thread the back end
    // raises a flag instead of throwing.
    std::thread worker([&] { RB_ExecuteBackEndCommands(&nop.header); });
    // The join comes first, so the checks below read what the worker left without racing it.
    worker.join();
    EXPECT_TRUE(backEndBadCommand.load());
    EXPECT_TRUE(hxRecordingGLScope::CallsOf("glDrawBuffer").empty());
    EXPECT_TRUE(TestCommon().errors.empty());
    // the next sync raises it on this thread, once
    glConfig.isInitialized = true;
    // Together with isInitialized this makes the sync do its work: it has a context to take back
    // from the back end.
    backEndOwnsContext.store(true);
    EXPECT_THROW(R_SyncRenderThread(), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "RB_ExecuteBackEndCommands: bad commandId");
    // Both flags are lowered although the sync throws, so the next sync does not report the same
    // command again.
    EXPECT_FALSE(backEndBadCommand.load());
    EXPECT_FALSE(backEndOwnsContext.load());
}

// ---- when a view draws ----

TEST_F(BackEndTest, AViewDrawsOnlyWithSurfacesAndA3DViewNotUnderSkipRender) {
    hxDrawSurf surf;   // no material: the passes walk it and draw nothing
    hxDrawSurf* list[1] = {&surf};
    hxViewEntity space;
    // r_skipRender holds back the 3D view alone: with it set, the 3D case counts 0 surfaces and
    // the 2D case still counts 1. A view without surfaces is left out in any case.
    const struct {
        int surfaces;
        bool threeD;
        const char* skipRender;
        int counted;
    } cases[] = {{0, false, "0", 0}, {1, false, "0", 1}, {1, true, "0", 1}, {1, true, "1", 0}, {1, false, "1", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.surfaces << " " << c.threeD << " " << c.skipRender);
        hxRealCVars::Set("r_skipRender", c.skipRender);
        hxViewDef view;
        view.drawSurfs = list;
        view.numDrawSurfs = c.surfaces;
        view.numViewEntitys = c.threeD ? 1 : 0;
        view.viewEntitys = c.threeD ? &space : nullptr;
        backEnd.pc.c_surfaces = 0;
        hxRecordingGLScope::Clear();
        RB_DrawViewCommand(hxDrawViewCommand{{RCMD_DRAW_VIEW, nullptr}, &view});
        // The view becomes current even when it is not drawn.
        EXPECT_EQ(backEnd.viewDef, &view);
        EXPECT_EQ(backEnd.pc.c_surfaces, c.counted);
        // A view that is not drawn makes no GL call at all, not even for set-up.
        EXPECT_EQ(hxRecordingGLScope::Calls().empty(), c.counted == 0);
    }
}

// Two view surfaces, one without a material, and two lights with local and global interactions.
class OverdrawViewTest : public BackEndTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, because it resets backEnd and would wipe the viewDef
        // that Reset stores.
        BackEndTest::SetUp();
        savedDecls = declManager;
        declManager = &decls;
        Reset();
    }
    // Brings surfaces, light chains and view back to their first state. Tests call it again for
    // each case because preparing an overdraw view rewrites materials, the surface list and the
    // chains in place.
    void Reset() {
        decls.Clear();
        decls.Define("textures/common/overdrawtest", "{ }");
        decls.Define("textures/wall", "{ }");
        // Looked up again after each Clear and Define, so the pointers belong to the current
        // table.
        wall = decls.FindMaterial("textures/wall", false);
        overdraw = decls.FindMaterial("textures/common/overdrawtest", false);
        for (hxDrawSurf& s : surfs) s = hxDrawSurf{};
        for (hxDrawSurf& s : interactions) s = hxDrawSurf{};
        for (hxViewLight& l : lights) l = hxViewLight{};
        view = hxViewDef{};
        surfs[0].material = wall;
        list[0] = &surfs[0];
        list[1] = &surfs[1];
        for (hxDrawSurf& s : interactions) s.material = wall;
        // Light 0 has the local chain 0, 1 and the global chain 2; light 1 has just the global
        // chain 3.
        interactions[0].nextOnLight = &interactions[1];   // light 0 local: 0, 1
        lights[0].localInteractions = &interactions[0];
        lights[0].globalInteractions = &interactions[2];
        lights[1].globalInteractions = &interactions[3];
        lights[0].next = &lights[1];
        view.drawSurfs = list;
        view.numDrawSurfs = 2;
        view.viewLights = &lights[0];
        backEnd.viewDef = &view;
    }
    void TearDown() override {
        // The table is a member of this fixture, so the global pointer must leave it before the
        // fixture is destroyed.
        declManager = savedDecls;
        backEnd.viewDef = nullptr;
        BackEndTest::TearDown();
    }

    hxTestDeclManager decls;
    hxDeclManager* savedDecls = nullptr;
    const hxMaterial* wall = nullptr;
    const hxMaterial* overdraw = nullptr;
    hxDrawSurf surfs[2];
    hxDrawSurf* list[2] = {};
    hxDrawSurf interactions[4];
    hxViewLight lights[2];
    hxViewDef view;
};

TEST_F(OverdrawViewTest, TheViewDrawsItsSurfacesItsInteractionsOrBothInTheOverdrawMaterial) {
    // Mode 1 draws the view's surfaces, 2 the interactions and 3 both, surfaces first.
    // Interactions follow the lights in order, local chain before global, which gives 0, 1, 2, 3.
    // The stored pointers survive Reset because it assigns to the same objects.
    const struct {
        const char* mode;
        std::vector<const hxDrawSurf*> drawn;
    } cases[] = {{"1", {&surfs[0], &surfs[1]}},
                 {"2", {&interactions[0], &interactions[1], &interactions[2], &interactions[3]}},
                 {"3", {&surfs[0], &surfs[1], &interactions[0], &interactions[1], &interactions[2], &interactions[3]}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Reset();
        hxRealCVars::Set("r_showOverDraw", c.mode);
        // This is the front end's step and must come first: it stores the material in the view,
        // where the next call finds it.
        R_ResolveViewDebugTools(view);
        EXPECT_EQ(view.overdrawMaterial, overdraw);
        RB_PrepareOverdrawView();
        ASSERT_EQ(view.numDrawSurfs, static_cast<int>(c.drawn.size()));
        EXPECT_NE(view.drawSurfs, list);   // a frame copy: the front end's array is kept
        for (size_t i = 0; i < c.drawn.size(); i++) EXPECT_EQ(view.drawSurfs[i], c.drawn[i]);
        EXPECT_EQ(surfs[0].material, overdraw);
        EXPECT_EQ(surfs[1].material, nullptr);   // a surface without a material keeps none
        for (const hxDrawSurf& s : interactions) EXPECT_EQ(s.material, overdraw);
        for (const hxViewLight& l : lights) {
            // The interactions now sit in the view's list, so the chains are emptied and the
            // lights no longer lead to them.
            EXPECT_EQ(l.localInteractions, nullptr);
            EXPECT_EQ(l.globalInteractions, nullptr);
        }
    }
}

TEST_F(OverdrawViewTest, TheListComesFromTheBackEndAndLeavesTheFrontEndsFrameMemoryAlone) {
    // Under r_useSMP the front end fills the current frame record while the back end draws.
    const hxFrameData* record = R_CurrentFrameDataRecord();
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->alloc, nullptr);
    const hxFrameMemoryBlock* block = record->alloc;
    // The block and its fill level are noted before the call; if both are unchanged afterwards,
    // nothing was allocated from the current frame.
    const int used = block->used;
    hxRealCVars::Set("r_showOverDraw", "3");
    R_ResolveViewDebugTools(view);
    RB_PrepareOverdrawView();
    // Two surfaces and four interactions. The check makes sure a list was really built, since
    // otherwise the memory would be untouched anyway.
    ASSERT_EQ(view.numDrawSurfs, 6);
    EXPECT_EQ(record->alloc, block);
    EXPECT_EQ(block->used, used);
}

TEST_F(OverdrawViewTest, NothingChangesWithoutTheVariableOrTheMaterial) {
    // Mode 0 turns the tool off; mode 1 turns it on but takes the overdraw material out of the
    // table. Both must leave the view as it was.
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        Reset();
        hxRealCVars::Set("r_showOverDraw", mode);
        if (mode[0] == '1') {
            decls.Clear();
            decls.Define("textures/wall", "{ }");
        }
        R_ResolveViewDebugTools(view);
        EXPECT_EQ(view.overdrawMaterial, nullptr);
        RB_PrepareOverdrawView();
        EXPECT_EQ(view.drawSurfs, list);
        EXPECT_EQ(view.numDrawSurfs, 2);
        EXPECT_EQ(surfs[0].material, wall);
        EXPECT_EQ(lights[0].localInteractions, &interactions[0]);
    }
}

// The back end draws with the material the front end handed over in the view and searches no
// table: under r_useSMP the front end may be changing the material table meanwhile.
TEST_F(OverdrawViewTest, TheBackEndDrawsWithTheMaterialTheFrontEndLookedUp) {
    hxRealCVars::Set("r_showOverDraw", "1");
    R_ResolveViewDebugTools(view);
    ASSERT_EQ(view.overdrawMaterial, overdraw);
    // With no table to ask, a lookup inside the preparation could not find the material.
    declManager = nullptr;
    RB_PrepareOverdrawView();
    declManager = &decls;
    EXPECT_EQ(view.numDrawSurfs, 2);
    EXPECT_NE(view.drawSurfs, list);
    EXPECT_EQ(surfs[0].material, overdraw);
    // A view the front end handed over while the tool was off keeps its surfaces for that frame.
    Reset();
    // The variable is still 1, but the new view carries no material because the lookup was not run
    // for it. The back end goes by the view and not by the variable.
    RB_PrepareOverdrawView();
    EXPECT_EQ(view.drawSurfs, list);
    EXPECT_EQ(surfs[0].material, wall);
}

// ---- the image grid ----

TEST_F(BackEndTest, TheImageGridPlacesLoadedImagesByIndex) {
    // A manager of its own keeps the test's images out of the shared one, which is put back at the
    // end.
    auto manager = std::make_unique<hxImageManagerLocal>();
    hxImageManager* const savedManager = imageManager;
    imageManager = manager.get();
    glConfig.vidWidth = 640;
    glConfig.vidHeight = 480;
    // The manager may hold images already, so positions are worked out from this index and not
    // from 0.
    const int first = manager->NumImages();
    // 21 images of 256 x 128, every other one loaded, and the last one loaded wherever it falls.
    for (int i = 0; i < 21; i++) {
        hxImage* image = manager->AllocImage(("grid/" + std::to_string(i)).c_str());
        // Images at an even index count as loaded; -1 marks one without a texture.
        image->textureNumber = (first + i) % 2 == 0 ? 100 + i : -1;
        image->uploadWidth = 256;
        image->uploadHeight = 128;
    }
    const int last = first + 20;
    manager->ImageAt(last)->textureNumber = 7;
    // Twenty cells of 32 pixels make a row. Index 25, for example, lands at x = 5 * 32 = 160 and y
    // = 1 * 32 = 32. Images that are not loaded still take up their cell.
    const int lastX = (last % 20) * 32, lastY = (last / 20) * 32;
    // Mode 1 fills the cell. Mode 2 follows the upload size: 256 x 128 becomes 16 x 8, a sixteenth
    // each way, while the cells stay 32 apart.
    const struct {
        const char* mode;
        int width, height;
    } cases[] = {{"1", 32, 32}, {"2", 16, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        hxRealCVars::Set("r_showImages", c.mode);
        hxRecordingGLScope::Clear();
        TestCommon().Clear();
        RB_ShowAllImages();
        int loaded = 0;
        // Counts over the whole manager, so images it held before the test are included in the
        // expected number of quads.
        for (int i = 0; i < manager->NumImages(); i++) {
            const hxImage* image = manager->ImageAt(i);
            if (image->textureNumber != -1 || image->partialImage != nullptr) loaded++;
        }
        EXPECT_EQ(static_cast<int>(hxRecordingGLScope::CallsOf("glBegin 7").size()), loaded);   // GL_QUADS
        const std::vector<std::string> verts = hxRecordingGLScope::CallsOf("glVertex2f");
        ASSERT_GE(verts.size(), 4u);
        // The grid goes by rising index, so the last four vertices belong to the last image, which
        // was loaded on purpose.
        const std::vector<std::string> lastQuad(verts.end() - 4, verts.end());
        const auto at = [](int x, int y) { return "glVertex2f " + std::to_string(x) + " " + std::to_string(y); };
        EXPECT_EQ(lastQuad, (std::vector<std::string>{at(lastX, lastY), at(lastX + c.width, lastY),
                                                      at(lastX + c.width, lastY + c.height),
                                                      at(lastX, lastY + c.height)}));
        // glFinish waits until the GL has completed earlier work, so these calls matter to the
        // time that is printed.
        EXPECT_EQ(hxRecordingGLScope::CallsOf("glFinish").size(), 2u);
        EXPECT_NE(TestCommon().printed.find("msec to draw all images\n"), std::string::npos);
    }
    // the swap runs the grid while the variable is set, and a level load's end when asked
    hxRecordingGLScope::Clear();
    // r_showImages is still 2 from the last case, so the swap has to draw the grid.
    RB_SwapFrame();
    EXPECT_FALSE(hxRecordingGLScope::CallsOf("glBegin 7").empty());
    // Turned off so that the grid at the end of the level load can only come from
    // r_forceLoadImages.
    hxRealCVars::Set("r_showImages", "0");
    hxRealCVars::Set("r_forceLoadImages", "1");
    glConfig.isInitialized = true;
    hxRecordingGLScope::Clear();
    tr.FinishLevelLoad();
    EXPECT_FALSE(hxRecordingGLScope::CallsOf("glBegin 7").empty());
    // Put back while the local manager still exists, as it is destroyed on leaving the test.
    imageManager = savedManager;
}

}  // namespace
