// The vertex cache in system memory: arena limits, overflow, deferred release, misuse.
#include "renderer/world/VertexCache.h"

#include "framework/console/CVar.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/world/RenderMemory.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

extern hxCVar r_showVertexCache;

namespace {

// Walks the current frame's command chain; the comparison adds 1 for a match and 0 otherwise.
int CommandsOf(int32_t id) {
    int count = 0;
    for (const hxRenderCommand* cmd = R_CurrentFrameData().cmdHead; cmd != nullptr; cmd = cmd->next) {
        count += cmd->commandId == id;
    }
    return count;
}

// The frame data and an empty command chain are made before the cache, because its allocations
// queue commands there and the tests count them.
class VertexCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
    void SetUp() override {
        R_InitFrameData();
        R_ClearCommandChain();
        cache.Init();
        TestCommon().Clear();
    }
    void TearDown() override {
        r_showVertexCache.SetInteger(0);
        cache.Shutdown();
    }
    void Advance() {
        tr.frameCount++;
        cache.AdvanceFrame();
    }
    hxVertexCache cache;
};

TEST_F(VertexCacheTest, TheArenaTakesExactlyItsSizeAndOneByteMoreOverflows) {
    static char data[16];
    // Turns on the usage report that advancing a frame prints, where the tests look for the
    // overflow mark. TearDown sets it back to 0.
    r_showVertexCache.SetInteger(1);
    vertCache_t* a = cache.AllocFrameTemp(data, hxVertexCache::VERTEX_ARENA_SIZE - 16);
    // The two sizes add up to the arena size exactly, so this block ends at the limit without
    // passing it.
    vertCache_t* b = cache.AllocFrameTemp(data, 16);
    EXPECT_EQ(a->state, BLOCK_TEMPORARY);
    EXPECT_EQ(b->offset, hxVertexCache::VERTEX_ARENA_SIZE - 16);
    EXPECT_FALSE(cache.frameOverflow);
    Advance();
    EXPECT_EQ(TestCommon().printed.find("(OVERFLOW)"), std::string::npos);
    Advance();
    cache.AllocFrameTemp(data, hxVertexCache::VERTEX_ARENA_SIZE);
    // The arena is already full, so even one byte has to go elsewhere and raises frameOverflow.
    vertCache_t* over = cache.AllocFrameTemp(data, 1);
    EXPECT_TRUE(cache.frameOverflow);
    EXPECT_EQ(over->state, BLOCK_STATIC);   // a static block queued for release
    Advance();
    EXPECT_NE(TestCommon().printed.find("(OVERFLOW)"), std::string::npos);
}

TEST_F(VertexCacheTest, IndexesAlwaysOverflowAndTheArenaUploadIsOneCommandPerFrame) {
    static char data[64];
    cache.AllocFrameTemp(data, 64, 1);
    EXPECT_TRUE(cache.frameOverflow);
    EXPECT_EQ(CommandsOf(RCMD_UPDATE_VERTEX_CACHE), 0);
    // The first block placed in the arena queues the frame's upload command, and the later ones
    // share it, so the count stays at 1.
    cache.AllocFrameTemp(data, 64);
    cache.AllocFrameTemp(data, 64);
    cache.AllocFrameTemp(data, 64, 2);
    EXPECT_EQ(CommandsOf(RCMD_UPDATE_VERTEX_CACHE), 1);
    Advance();
    // The chain is emptied by hand, so that the next count can come only from the new frame.
    R_ClearCommandChain();
    cache.AllocFrameTemp(data, 64);
    EXPECT_EQ(CommandsOf(RCMD_UPDATE_VERTEX_CACHE), 1);
}

TEST_F(VertexCacheTest, AFreedBlockIsReleasedAtTheSecondAdvanceAndItsOwnerCleared) {
    static char data[32];
    vertCache_t* handle = nullptr;
    cache.Alloc(data, 32, &handle);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(CommandsOf(RCMD_UPLOAD_BUFFER), 1);
    const int staticCount = cache.staticCount;
    // The cache was given the address of handle and clears it on release, so the checks after that
    // need their own copy of the pointer.
    vertCache_t* block = handle;
    cache.Free(block);
    Advance();
    // Freeing only queues the block. It is still static after one advance, so a frame already
    // under way can keep using it.
    EXPECT_EQ(block->state, BLOCK_STATIC);
    Advance();
    EXPECT_EQ(block->state, BLOCK_FREE);
    EXPECT_EQ(cache.staticCount, staticCount - 1);
    try {
        cache.Free(block);
        FAIL();
    } catch (const hxTestFatalError&) {
        EXPECT_EQ(TestCommon().errors.back(), "hxVertexCache Free: freed pointer");
    }
    // Freeing null is accepted, unlike freeing the same block twice.
    cache.Free(nullptr);
}

TEST_F(VertexCacheTest, ReleasingAllStaticBlocksClearsEveryOwner) {
    static char data[32];
    vertCache_t* handles[3] = {};
    // The loop variable is a reference, so &h is the array slot itself. With a copy the cache
    // would hold the address of a variable that is gone after each pass.
    for (vertCache_t*& h : handles) cache.AllocImmediate(data, 32, &h);
    for (vertCache_t* h : handles) ASSERT_NE(h, nullptr);
    // in system memory the position is the block's own copy
    EXPECT_EQ(cache.Position(handles[0]), handles[0]->memory);
    cache.ReleaseAllStatic();
    for (vertCache_t* h : handles) EXPECT_EQ(h, nullptr);
    EXPECT_EQ(hxVertexCache::ListLength(cache.staticHeaders), 0);
    // the two arenas stay counted
    EXPECT_EQ(cache.staticCount, 2);
}

TEST_F(VertexCacheTest, NonPositiveSizesAreErrors) {
    vertCache_t* handle = nullptr;
    // The size is rejected with an exception, and the message carries it, which separates this
    // case from the -4 one.
    EXPECT_THROW(cache.Alloc(nullptr, 0, &handle), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxVertexCache::Alloc: size = 0\n");
    EXPECT_THROW(cache.AllocFrameTemp(nullptr, -4), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxVertexCache::AllocFrameTemp: size = -4\n");
}

}  // namespace
