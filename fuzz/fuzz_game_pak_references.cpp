// A server's game pak references read from arbitrary message bytes: the list is whole or empty.
#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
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
    std::vector<uint8_t> bytes(data, data + size);   // exact size: overreads are caught
    static uint8_t none[1];
    hxBitMsg msg;
    msg.Init(bytes.empty() ? none : bytes.data(), static_cast<int32_t>(bytes.size()));
    msg.curSize = static_cast<int32_t>(bytes.size());
    msg.BeginReading();

    hxList<hxGamePakReference> refs;
    hxStr lines;
    const bool read = FS_ReadGamePakReferenceList(msg, refs, lines);
    if (!read && (refs.Num() != 0 || lines.Length() != 0)) std::abort();
    // Every reference took at least three bytes of the message.
    if (refs.Num() * 3 > static_cast<int>(size)) std::abort();
    for (int i = 0; i < refs.Num(); i++) {
        if (refs[i].name.Length() > FS_MAX_REFERENCE_NAME) std::abort();
    }
    return 0;
}
