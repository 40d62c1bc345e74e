// The command records and the back end's walk of a list over the recording GL table: the empty
// list, order, counters, the clear colours, buffer uploads and a bad command id.
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLConfig.h"
#include "tests/support/RealCVars.h"
#include "tests/support/RecordingGL.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

class BackEndTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }

    void SetUp() override {
        savedConfig = glConfig;
        glConfig.maxTextureUnits = 2;
        glConfig.maxTextureImageUnits = 2;
        backEnd = hxBackEndState{};
        backEndOwnsContext.store(false);
        backEndBadCommand.store(false);
        tr.SwapFrameData();
        hxRecordingGLScope::Clear();
        TestCommon().Clear();
    }
    void TearDown() override {
        for (const char* name : {"r_clear", "r_finish", "r_debugRenderToTexture", "r_showOverDraw", "r_frontBuffer"}) {
            hxRealCVars::Set(name, name == std::string("r_clear") ? "2" : "0");
        }
        backEndOwnsContext.store(false);
        glConfig = savedConfig;
    }

    static size_t IndexOf(const std::vector<std::string>& calls, const std::string& call) {
        return static_cast<size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
    }

    hxRecordingGLScope gl;
    hxGLConfig savedConfig;
};

TEST_F(BackEndTest, RecordsAreTypeThenLinkAndSizedByTheirStructs) {
    R_ClearCommandChain();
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
        EXPECT_EQ(reinterpret_cast<uintptr_t>(cmd) % 16, 0u);
        ids.push_back(cmd->commandId);
    }
    EXPECT_EQ(ids, (std::vector<int>{RCMD_NOP, RCMD_SET_BUFFER, RCMD_DRAW_VIEW, RCMD_COPY_RENDER, RCMD_UPLOAD_BUFFER,
                                      RCMD_SWAP_BUFFERS}));
    // each record's fields stay inside its own allocation: the next one starts past its sizeof
    for (size_t i = 0; i + 1 < records.size(); i++) {
        EXPECT_GE(static_cast<const uint8_t*>(records[i + 1].first),
                  static_cast<const uint8_t*>(records[i].first) + records[i].second);
    }
}

TEST_F(BackEndTest, PendingCommandsJoinTheListWhenFlushed) {
    R_ClearCommandChain();
    hxViewDef subview;
    subview.flags = 0x20;
    hxViewDef main;
    R_AddDrawViewCmd(&subview, false, false);
    EXPECT_EQ(R_CurrentFrameData().cmdHead->next, nullptr);
    R_AddDrawViewCmd(&main, false, false);
    std::vector<const hxViewDef*> views;
    for (const hxRenderCommand* cmd = R_CurrentFrameData().cmdHead->next; cmd != nullptr; cmd = cmd->next) {
        views.push_back(reinterpret_cast<const hxDrawViewCommand*>(cmd)->viewDef);
    }
    EXPECT_EQ(views, (std::vector<const hxViewDef*>{&subview, &main}));
    EXPECT_EQ(R_CurrentFrameData().pendingHead, nullptr);
}

TEST_F(BackEndTest, ALoneNopIssuesNothingAndChangesNoCounter) {
    backEnd.pc.msec = 77;
    backEnd.lastSwaps = 5;
    hxEmptyCommand nop{{RCMD_NOP, nullptr}};
    RB_ExecuteBackEndCommands(&nop.header);
    EXPECT_TRUE(hxRecordingGLScope::Calls().empty());
    EXPECT_EQ(backEnd.pc.msec, 77);
    EXPECT_EQ(backEnd.lastSwaps, 5);
    EXPECT_FALSE(backEndOwnsContext.load());
}

TEST_F(BackEndTest, CommandsAfterTheNopRunInOrderAndLeaveUnitZeroUnbound) {
    hxRealCVars::Set("r_finish", "1");
    hxRealCVars::Set("r_clear", "1");
    hxRealCVars::Set("r_debugRenderToTexture", "1");
    hxViewDef view;
    view.projectionMatrix[5] = 3.0f;
    hxEmptyCommand swap{{RCMD_SWAP_BUFFERS, nullptr}};
    hxCopyRenderCommand copy{{RCMD_COPY_RENDER, &swap.header}, 0, 0, 64, 64, nullptr};
    hxDrawViewCommand draw{{RCMD_DRAW_VIEW, &copy.header}, &view};
    hxSetBufferCommand setBuffer{{RCMD_SET_BUFFER, &draw.header}, 0x405, 42};
    hxEmptyCommand nop{{RCMD_NOP, &setBuffer.header}};
    backEnd.glState.units[0].current2DMap = 9;
    RB_ExecuteBackEndCommands(&nop.header);

    const std::vector<std::string> calls = hxRecordingGLScope::Calls();
    const size_t drawBuffer = IndexOf(calls, "glDrawBuffer 1029");
    const size_t clear = IndexOf(calls, "glClear 16384");
    const size_t finish = IndexOf(calls, "glFinish");
    ASSERT_LT(finish, calls.size());
    EXPECT_LT(IndexOf(calls, "glClearDepth 1"), drawBuffer);   // the reset comes first
    EXPECT_LT(drawBuffer, clear);
    EXPECT_LT(clear, finish);
    EXPECT_EQ(calls.back(), "glBindTexture 3553 0");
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
    EXPECT_TRUE(hxRecordingGLScope::CallsOf("glBindTexture").empty());
}

TEST_F(BackEndTest, ClearColourFromTheClearVariable) {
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
        float colour[4] = {-1, -1, -1, -1};
        const bool clears = RB_ClearColorFor(c.text, static_cast<float>(std::atof(c.text)), c.showOverDraw,
                                             c.lockOrSingle, colour);
        EXPECT_EQ(clears, c.clears);
        if (!c.clears) continue;
        for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(colour[i], c.rgb[i]);
        EXPECT_FLOAT_EQ(colour[3], 1.0f);
    }
}

TEST_F(BackEndTest, UploadsCreateTheBufferOnceAndPickTheUsage) {
    hxVertexCacheBlock block;
    block.vbo = -1;
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    hxUploadBufferCommand cmd{{RCMD_UPLOAD_BUFFER, nullptr}, &block, 0, nullptr, data, 8, 1, 4};
    RB_UploadBuffer(cmd);
    RB_UploadBuffer(cmd);
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glGenBuffersARB").size(), 1u);
    EXPECT_GT(block.vbo, 0);
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glBufferDataARB"),
              (std::vector<std::string>{"glBufferDataARB 34963 8 p 35040", "glBufferDataARB 34963 8 p 35040"}));

    // a block kept in system memory gets a copy of its own
    hxVertexCacheBlock memoryBlock;
    hxUploadBufferCommand memoryCmd{{RCMD_UPLOAD_BUFFER, nullptr}, &memoryBlock, 0, nullptr, data, 8, 0, 0};
    RB_UploadBuffer(memoryCmd);
    ASSERT_NE(memoryBlock.memory, nullptr);
    EXPECT_EQ(memoryCmd.destination, memoryBlock.memory);
    EXPECT_EQ(std::memcmp(memoryBlock.memory, data, 8), 0);
    std::free(memoryBlock.memory);
}

TEST_F(BackEndTest, TheUpdateListWarnsOfJunkAndGoesOn) {
    hxVertexCacheBlock sentinel;
    hxVertexCacheBlock junk;   // no buffer, no size, no memory
    hxVertexCacheBlock buffered;
    buffered.vbo = 7;
    buffered.size = 4;
    buffered.offset = 12;
    sentinel.next = &junk;
    junk.next = &buffered;
    buffered.next = &sentinel;
    RB_UpdateVertexCacheBlocks(hxUpdateVertexCacheCommand{{RCMD_UPDATE_VERTEX_CACHE, nullptr}, &sentinel});
    EXPECT_NE(TestCommon().printed.find("Possible Junk (!block->vbo)"), std::string::npos);
    EXPECT_NE(TestCommon().printed.find("Possible Junk (!block->size)"), std::string::npos);
    EXPECT_EQ(hxRecordingGLScope::CallsOf("glBufferSubDataARB"),
              std::vector<std::string>{"glBufferSubDataARB 34962 12 4 null"});
}

TEST_F(BackEndTest, ABadCommandOnTheMainThreadIsAnError) {
    for (int id : {9, -1, 1000}) {
        SCOPED_TRACE(id);
        hxEmptyCommand bad{{id, nullptr}};
        hxEmptyCommand nop{{RCMD_NOP, &bad.header}};
        EXPECT_THROW(RB_ExecuteBackEndCommands(&nop.header), hxException);
        EXPECT_EQ(TestCommon().errors.back(), "RB_ExecuteBackEndCommands: bad commandId");
    }
}

TEST_F(BackEndTest, ABadCommandOnAnotherThreadStopsTheListAndWaitsForTheMainThread) {
    hxSetBufferCommand after{{RCMD_SET_BUFFER, nullptr}, 0x405, 1};
    hxEmptyCommand bad{{77, &after.header}};
    hxEmptyCommand nop{{RCMD_NOP, &bad.header}};
    std::thread worker([&] { RB_ExecuteBackEndCommands(&nop.header); });
    worker.join();
    EXPECT_TRUE(backEndBadCommand.load());
    EXPECT_TRUE(hxRecordingGLScope::CallsOf("glDrawBuffer").empty());
    EXPECT_TRUE(TestCommon().errors.empty());
    // the next sync raises it on this thread, once
    glConfig.isInitialized = true;
    backEndOwnsContext.store(true);
    EXPECT_THROW(R_SyncRenderThread(), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "RB_ExecuteBackEndCommands: bad commandId");
    EXPECT_FALSE(backEndBadCommand.load());
    EXPECT_FALSE(backEndOwnsContext.load());
}

}  // namespace
