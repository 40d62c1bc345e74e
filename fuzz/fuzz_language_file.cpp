// Arbitrary bytes as a ".lang" string file: loaded into a table (the first byte says whether
// a second copy adds to it), then every key read back and a few ids looked up.
#include "baselib/containers/StringTable.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size == 0) return 0;
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    TestCommon().Clear();
    fs.Put("strings/english_fuzz.lang", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    hxStringTable table;
    table.Load("strings/english_fuzz.lang", false);
    if (data[0] & 1) table.Load("strings/english_fuzz.lang", false);
    for (int i = 0; i < table.Num(); i++) {
        if (table.GetString(table.GetKey(i)) == nullptr) __builtin_trap();
        (void)table.GetValue(i);
    }
    (void)table.GetString("#str_0");
    (void)table.GetString("#str_18446744073709551615999");
    fs.Clear();
    return 0;
}
