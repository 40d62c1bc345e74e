// An entity restored from arbitrary bytes: the save's head names one entity (of the class the
// first byte picks), and everything its class chain reads comes from the input. Counts, object
// references and signal functions are checked; a damaged record ends in a game error, and
// nothing is left behind.
#include "fuzz/support/FuzzEntityRestore.h"

#include <cstddef>
#include <cstdint>

namespace {

const char* const classes[] = {"hxStaticEntity", "hxLight", "hxSound", "wzEffect"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRestoreOneEntity(classes, sizeof(classes) / sizeof(classes[0]), data, size);
    return 0;
}
