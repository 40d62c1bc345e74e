// The bound on the frames the GL driver holds queued behind a swap. A window system whose swap
// does not wait (an off-screen buffer on Mesa's software rasteriser) lets the program queue frames
// faster than they are drawn: the driver's queue then grows by about a megabyte a frame until the
// driver stops the program for as long as it takes to draw them all, many seconds at a time.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

// The fence operations of GL 3.2 (GL_ARB_sync); all three or none.
struct hxGLSyncFunctions {
    GLsync (*fenceSync)(GLenum condition, GLbitfield flags) = nullptr;
    GLenum (*clientWaitSync)(GLsync sync, GLbitfield flags, GLuint64 timeout) = nullptr;
    void (*deleteSync)(GLsync sync) = nullptr;
};

class hxFrameThrottle {
public:
    // A display's swap lets the program prepare one frame while the last one is drawn.
    static constexpr int FRAMES_IN_FLIGHT = 2;
    // A fence is waited for in slices, and given up after this many: a driver that never signals
    // must not hang the program.
    static constexpr uint64_t WAIT_SLICE_NS = 100'000'000;
    static constexpr int WAIT_SLICES = 50;

    // Whether a context of this GL_VERSION and GL_EXTENSIONS text has fences.
    static bool SyncAvailable(const char* version, const char* extensions);

    // Functions missing leave the throttle off. Any fences of an earlier context are forgotten,
    // not deleted: Reset deletes them while their context is current.
    void Bind(const hxGLSyncFunctions& functions);
    // After each swap: fences the frame, then waits until no more than FRAMES_IN_FLIGHT are queued.
    void FrameSwapped();
    // Deletes the fences still queued; called while their context is current, before it goes.
    void Reset();
    int Queued() const { return count; }
    bool Active() const { return sync.fenceSync != nullptr; }

private:
    void WaitOldest();

    hxGLSyncFunctions sync;
    GLsync fences[FRAMES_IN_FLIGHT + 1] = {};
    int first = 0;
    int count = 0;
};
