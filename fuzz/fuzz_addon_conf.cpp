// Arbitrary bytes as "addon.conf": parsed into dependencies and map dictionaries.
#include "framework/files/FileSystemLocal.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>

// A null definition is an accepted outcome for malformed text. One that does come back must have a
// "path" key in each of its map dictionaries, and it belongs to this caller, which deletes it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    TestCommon().Clear();
    if (size > 1 << 20) return 0;
    hxAddonDefinition* def = fileSystemLocal.ParseAddonDef(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (def != nullptr) {
        for (int i = 0; i < def->mapDecls.Num(); i++)
            if (def->mapDecls[i]->FindKey("path") == nullptr) __builtin_trap();
        delete def;
    }
    return 0;
}
