// Arbitrary render records after a render demo header (the first byte picks the scheme), played
// into a render world that can load one small map: every record is read and applied until the
// data end, a frame end or an error stops it.
#include "baselib/Exception.h"
#include "framework/files/DemoFile.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/world/RenderWorldLocal.h"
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
    fs.Put("maps/f.proc",
           "PROC 4 0 interAreaPortals { 2 1 4 0 1 ( 0 -8 0 ) ( 0 8 0 ) ( 0 8 8 ) ( 0 -8 8 ) } "
           "nodes { 1 ( 1 0 0 0 ) -1 -2 }");
    std::string file("Orvanz RDEMO\0", 13);
    const char scheme[4] = {static_cast<char>(data[0] % 5), 0, 0, 0};
    file.append(scheme, 4);
    file.append(reinterpret_cast<const char*>(data + 1), size - 1);
    fs.Put("demos/fuzz.demo", file);
    {
        hxRenderWorldLocal world;
        hxDemoFile demo;
        if (demo.OpenForReading("demos/fuzz.demo")) {
            hxRenderViewParms view;
            hxRenderViewParms skyView;
            int time = 0;
            try {
                for (int i = 0; i < 256 && !world.PlayDemoCommand(&demo, &view, &skyView, &time); i++) {
                }
            } catch (const hxException&) {
            }
        }
        demo.Close();
        try {
            world.InitFromMap("");
        } catch (const hxException&) {
        }
    }
    if (fs.openFiles != 0) __builtin_trap();
    fs.Clear();
    TestCommon().Clear();
    return 0;
}
