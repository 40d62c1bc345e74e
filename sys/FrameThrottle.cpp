// The swap's bound on queued frames: one fence per swapped frame, the oldest waited for once more
// than a display would hold are queued.
#include "sys/FrameThrottle.h"

#include "baselib/text/NameList.h"

#include <cstdio>
#include <cstring>

bool hxFrameThrottle::SyncAvailable(const char* version, const char* extensions) {
    if (version != nullptr) {
        // "major.minor" leads the text, an OpenGL ES context's after "OpenGL ES ".
        const bool es = std::strncmp(version, "OpenGL ES ", 10) == 0;
        int major = 0, minor = 0;
        if (std::sscanf(es ? version + 10 : version, "%d.%d", &major, &minor) == 2 &&
            (es ? major >= 3 : (major > 3 || (major == 3 && minor >= 2)))) {
            return true;
        }
    }
    return ListHasName(extensions, "GL_ARB_sync");
}

void hxFrameThrottle::Bind(const hxGLSyncFunctions& functions) {
    const bool complete =
        functions.fenceSync != nullptr && functions.clientWaitSync != nullptr && functions.deleteSync != nullptr;
    sync = complete ? functions : hxGLSyncFunctions{};
    first = count = 0;
}

void hxFrameThrottle::FrameSwapped() {
    if (!Active()) return;
    const GLsync fence = sync.fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (fence == nullptr) return;
    fences[(first + count) % (FRAMES_IN_FLIGHT + 1)] = fence;
    count++;
    while (count > FRAMES_IN_FLIGHT) WaitOldest();
}

void hxFrameThrottle::WaitOldest() {
    const GLsync fence = fences[first];
    // The first wait flushes, so that a fence still in the program's command buffer can signal.
    GLbitfield flags = GL_SYNC_FLUSH_COMMANDS_BIT;
    for (int i = 0; i < WAIT_SLICES; i++) {
        const GLenum result = sync.clientWaitSync(fence, flags, WAIT_SLICE_NS);
        if (result != GL_TIMEOUT_EXPIRED) break;
        flags = 0;
    }
    sync.deleteSync(fence);
    fences[first] = nullptr;
    first = (first + 1) % (FRAMES_IN_FLIGHT + 1);
    count--;
}

void hxFrameThrottle::Reset() {
    if (Active()) {
        for (int i = 0; i < count; i++) sync.deleteSync(fences[(first + i) % (FRAMES_IN_FLIGHT + 1)]);
    }
    for (GLsync& f : fences) f = nullptr;
    first = count = 0;
}
