// Arbitrary bytes as a RoQ file, opened looping and not, and asked for pictures at a run of
// times: the decoder must stay inside its frames, lists and buffers.
#include "baselib/Exception.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/image/RoqCinematic.h"
#include "tests/support/TestFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    // A valid signature in front lets most inputs reach the chunk loop.
    std::string bytes("\x84\x10\xff\xff\xff\xff\x1e\x00", 8);
    bytes.append(reinterpret_cast<const char*>(data), size);
    TestFileSystem().Put("video/fuzz.roq", bytes);
    for (bool loop : {false, true}) {
        try {
            ROQCinematic roq;
            roq.OpenVideo("fuzz", loop, 2);
            roq.RestartAtTime(0);
            for (int t = 0; t < 2000; t += 97) roq.FrameForTime(t);
            roq.FrameForTime(0);
        } catch (const hxException&) {
        }
    }
    return 0;
}
