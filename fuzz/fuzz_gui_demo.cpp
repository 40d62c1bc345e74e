// Arbitrary bytes as a GUI model's demo record: refused or read, and what is read stays inside
// its own lists.
#include "baselib/Exception.h"
#include "framework/files/DemoFile.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/backend/GuiModel.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Wraps the input in a demo file header, opens it through the test file system and lets a fresh
// hxGuiModel read it; a refusal or an hxException is an accepted outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size > 1 << 16) return 0;
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    TestCommon().Clear();
    // The length is given because the magic ends in a NUL that counts among its 13 bytes; without
    // it the string would stop at 12.
    std::string file("Orvanz RDEMO\0", 13);
    file.append("\0\0\0\0", 4);   // stored without compression
    file.append(reinterpret_cast<const char*>(data), size);
    fs.Put("demos/fuzz.demo", file);
    {
        // The enclosing block destroys the demo before the open-file count is checked, after an
        // exception too.
        hxDemoFile demo;
        if (demo.OpenForReading("demos/fuzz.demo")) {
            hxGuiModel model;
            try {
                if (model.ReadFromDemo(&demo)) {
                    for (int i = 0; i < model.Surfaces().Num(); i++) {
                        const hxGuiModelSurface& s = model.Surfaces()[i];
                        if (s.firstVert + s.numVerts > model.Verts().Num()) __builtin_trap();
                        if (s.firstIndex + s.numIndexes > model.Indexes().Num()) __builtin_trap();
                    }
                }
            } catch (const hxException&) {
            }
        }
    }
    if (fs.openFiles != 0) __builtin_trap();
    fs.Clear();
    return 0;
}
