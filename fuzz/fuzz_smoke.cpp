// Placeholder target that keeps the fuzz build honest until parsers exist.
#include "fuzz/support/FuzzServices.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) {
    FuzzStartLibrary();
    return 0;
}
