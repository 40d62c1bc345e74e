// Arbitrary bytes after a render demo header (the first byte picks the scheme): hashed strings
// and dictionaries read until the data end or a bad index stops them.
#include "baselib/Exception.h"
#include "baselib/containers/Dict.h"
#include "framework/files/DemoFile.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size == 0 || size > 1 << 16) return 0;
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    TestCommon().Clear();
    std::string file("Orvanz RDEMO\0", 13);
    const char scheme[4] = {static_cast<char>(data[0] % 5), 0, 0, 0};
    file.append(scheme, 4);
    file.append(reinterpret_cast<const char*>(data + 1), size - 1);
    fs.Put("demos/fuzz.demo", file);
    {
        hxDemoFile demo;
        if (demo.OpenForReading("demos/fuzz.demo")) {
            try {
                hxDict dict;
                for (int i = 0; i < 64; i++) {
                    if (i & 1)
                        demo.ReadDict(dict);
                    else
                        (void)demo.ReadIndexedString();
                }
            } catch (const hxException&) {
            }
        }
    }
    if (fs.openFiles != 0) __builtin_trap();
    fs.Clear();
    return 0;
}
