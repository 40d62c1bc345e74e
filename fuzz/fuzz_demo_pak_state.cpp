// The pak state at the start of a network demo, read from a memory file over arbitrary bytes.
#include "baselib/Exception.h"
#include "framework/files/File.h"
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
    std::vector<char> bytes(data, data + size);   // exact size: overreads are caught
    hxFile_Memory file("demo");
    file.SetData(bytes.data(), static_cast<int>(bytes.size()));

    hxDemoPakState state;
    if (!FS_ReadDemoPakStateRecord(&file, state)) return 0;
    if (state.pakNames.Num() > FS_MAX_DEMO_PAKS || state.pakNames.Num() != state.pakChecksums.Num()) std::abort();
    if (state.gameBase.Length() > FS_MAX_DEMO_STRING || state.game.Length() > FS_MAX_DEMO_STRING) std::abort();
    if (file.Tell() > file.Length()) std::abort();
    return 0;
}
