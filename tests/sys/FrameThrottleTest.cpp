// The bound on queued frames, on a fake driver whose fences are numbers: how many frames stay
// queued, which fence is waited for, and what a fence that never signals or fails costs.
#include "sys/FrameThrottle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Fence n is the pointer value n; the fake draws fence by fence as the program waits.
struct FakeDriver {
    uintptr_t created = 0;
    uintptr_t drawn = 0;      // fences up to this one have signalled
    bool stalled = false;     // the rasteriser never gets on
    bool failing = false;     // every wait fails
    std::vector<uintptr_t> waited;
    std::vector<GLbitfield> waitFlags;
    std::vector<uintptr_t> deleted;
};
FakeDriver* driver = nullptr;

GLsync FenceSync(GLenum condition, GLbitfield flags) {
    EXPECT_EQ(condition, static_cast<GLenum>(GL_SYNC_GPU_COMMANDS_COMPLETE));
    EXPECT_EQ(flags, 0u);
    return reinterpret_cast<GLsync>(++driver->created);
}

GLenum ClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout) {
    const auto n = reinterpret_cast<uintptr_t>(sync);
    driver->waited.push_back(n);
    driver->waitFlags.push_back(flags);
    EXPECT_EQ(timeout, hxFrameThrottle::WAIT_SLICE_NS);
    if (driver->failing) return GL_WAIT_FAILED;
    if (n <= driver->drawn) return GL_ALREADY_SIGNALED;
    if (driver->stalled) return GL_TIMEOUT_EXPIRED;
    driver->drawn = n;
    return GL_CONDITION_SATISFIED;
}

void DeleteSync(GLsync sync) { driver->deleted.push_back(reinterpret_cast<uintptr_t>(sync)); }

class FrameThrottleTest : public testing::Test {
protected:
    void SetUp() override {
        driver = &fake;
        throttle.Bind({FenceSync, ClientWaitSync, DeleteSync});
    }
    void TearDown() override { driver = nullptr; }

    FakeDriver fake;
    hxFrameThrottle throttle;
};

TEST_F(FrameThrottleTest, NoMoreFramesStayQueuedThanADisplayHolds) {
    const int frames = 10;
    for (int i = 1; i <= frames; i++) {
        throttle.FrameSwapped();
        EXPECT_EQ(throttle.Queued(), std::min(i, hxFrameThrottle::FRAMES_IN_FLIGHT));
    }
    // Each swap past the bound waits for the oldest frame only, in the order they were swapped,
    // flushing on that wait, and the fence goes once waited for.
    std::vector<uintptr_t> expected;
    for (uintptr_t n = 1; n <= static_cast<uintptr_t>(frames - hxFrameThrottle::FRAMES_IN_FLIGHT); n++) {
        expected.push_back(n);
    }
    EXPECT_EQ(fake.waited, expected);
    EXPECT_EQ(fake.deleted, expected);
    for (GLbitfield flags : fake.waitFlags) EXPECT_EQ(flags, static_cast<GLbitfield>(GL_SYNC_FLUSH_COMMANDS_BIT));
    // The newest frames are still being drawn: the program runs ahead by no more than that.
    EXPECT_EQ(fake.drawn, static_cast<uintptr_t>(frames - hxFrameThrottle::FRAMES_IN_FLIGHT));
}

TEST_F(FrameThrottleTest, AFenceThatNeverSignalsOrFailsIsGivenUp) {
    const struct {
        bool stalled, failing;
        size_t waits;
    } cases[] = {
        {true, false, static_cast<size_t>(hxFrameThrottle::WAIT_SLICES)},
        {false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stalled ? "stalled" : "failing");
        fake = FakeDriver{};
        fake.stalled = c.stalled;
        fake.failing = c.failing;
        throttle.Bind({FenceSync, ClientWaitSync, DeleteSync});
        for (int i = 0; i <= hxFrameThrottle::FRAMES_IN_FLIGHT; i++) throttle.FrameSwapped();
        EXPECT_EQ(throttle.Queued(), hxFrameThrottle::FRAMES_IN_FLIGHT);
        ASSERT_EQ(fake.waited.size(), c.waits);
        for (uintptr_t n : fake.waited) EXPECT_EQ(n, 1u);
        // Only the first slice flushes.
        EXPECT_EQ(fake.waitFlags.front(), static_cast<GLbitfield>(GL_SYNC_FLUSH_COMMANDS_BIT));
        for (size_t i = 1; i < fake.waitFlags.size(); i++) EXPECT_EQ(fake.waitFlags[i], 0u);
        EXPECT_EQ(fake.deleted, std::vector<uintptr_t>{1});
    }
}

TEST_F(FrameThrottleTest, ResetDeletesTheQueuedFences) {
    for (int i = 0; i < 5; i++) throttle.FrameSwapped();
    fake.deleted.clear();
    throttle.Reset();
    EXPECT_EQ(throttle.Queued(), 0);
    EXPECT_EQ(fake.deleted, (std::vector<uintptr_t>{4, 5}));
    // A later frame starts a new count.
    throttle.FrameSwapped();
    EXPECT_EQ(throttle.Queued(), 1);
}

TEST_F(FrameThrottleTest, WithoutAllThreeFunctionsNothingIsFenced) {
    const hxGLSyncFunctions partial[] = {
        {},
        {FenceSync, nullptr, DeleteSync},
        {FenceSync, ClientWaitSync, nullptr},
        {nullptr, ClientWaitSync, DeleteSync},
    };
    for (const auto& functions : partial) {
        throttle.Bind(functions);
        EXPECT_FALSE(throttle.Active());
        for (int i = 0; i < 5; i++) throttle.FrameSwapped();
        throttle.Reset();
        EXPECT_EQ(throttle.Queued(), 0);
    }
    EXPECT_EQ(fake.created, 0u);
    EXPECT_TRUE(fake.waited.empty());
    EXPECT_TRUE(fake.deleted.empty());
}

TEST(FrameThrottleSyncTest, FencesComeWithVersionThreeTwoOrTheExtension) {
    const struct {
        const char* version;
        const char* extensions;
        bool available;
    } cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", "", true},
        {"3.2.0 NVIDIA", nullptr, true},
        {"3.1 Mesa 22.3.6", "GL_ARB_vertex_buffer_object GL_EXT_stencil_wrap", false},
        {"2.1 Mesa", "GL_ARB_multitexture GL_ARB_sync GL_EXT_texture3D", true},
        {"2.1 Mesa", "GL_ARB_sync", true},
        {"2.1 Mesa", "GL_ARB_sync_extra GL_XARB_sync", false},
        {"OpenGL ES 3.0 Mesa", nullptr, true},
        {"OpenGL ES 2.0 Mesa", "GL_OES_rgb8_rgba8", false},
        {"", "", false},
        {nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version != nullptr ? c.version : "(none)");
        EXPECT_EQ(hxFrameThrottle::SyncAvailable(c.version, c.extensions), c.available);
    }
}

}  // namespace
