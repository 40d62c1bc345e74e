// Arbitrary bytes read as a game-code pak's binary.conf: every identifier found names a row.
#include "baselib/Exception.h"
#include "framework/files/GameCodeReaders.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    TestCommon().Clear();
    // An exact copy without a terminator, so that reading past the length is caught.
    std::vector<char> text(data, data + size);
    hxList<int32_t> ids;
    try {
        FS_ParseBinaryConf(text.empty() ? nullptr : text.data(), static_cast<int>(text.size()), ids);
    } catch (const hxException&) {
        return 0;
    }
    for (int i = 0; i < ids.Num(); i++) {
        if (ids[i] < 0 || ids[i] >= FS_MAX_GAME_OS) std::abort();
    }
    return 0;
}
