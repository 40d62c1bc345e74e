// The area-tree reader of compiled map files over arbitrary text, then a world built through
// whatever tree it accepted.
#include "baselib/Exception.h"
#include "baselib/map/MapFile.h"
#include "fuzz/support/FuzzCollision.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const char* kMap =
    "Version 3\n{\n\"classname\" \"worldspawn\"\n"
    "{\n brushDef3\n {\n"
    "  ( 0 0 1 -16 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
    "  ( 0 0 -1 0 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
    "  ( 1 0 0 -64 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
    "  ( -1 0 0 -64 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
    "  ( 0 1 0 -64 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
    "  ( 0 -1 0 -64 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n"
    " }\n}\n}\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hxCollisionModelManagerLocal& cm = FuzzCollisionStart();
    TestFileSystem().Put("maps/f.map", kMap);
    TestFileSystem().Put("maps/f.proc", std::string(reinterpret_cast<const char*>(data), size));
    hxMapFile map;
    try {
        if (!map.Parse("maps/f")) return 0;
        cm.LoadMap(&map, false);
        FuzzCollisionQueries(cm, cm.FindModel("maps/f/worldMap"));
    } catch (const hxException&) {
        // "Failed to load .PROC file" ends the map load, as it should for a bad file.
    }
    cm.Shutdown();
    return 0;
}
