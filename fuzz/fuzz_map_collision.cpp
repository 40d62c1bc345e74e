// Map source text through the map reader into the collision build, the written collision file
// read back, and queries on the result.
#include "baselib/Exception.h"
#include "baselib/map/MapFile.h"
#include "fuzz/support/FuzzCollision.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hxCollisionModelManagerLocal& cm = FuzzCollisionStart();
    TestFileSystem().Put("maps/f.map", std::string(reinterpret_cast<const char*>(data), size));
    TestFileSystem().Put("maps/f.proc", "PROC \"4\" 0 nodes { 0 }");
    hxMapFile map;
    try {
        if (!map.Parse("maps/f")) return 0;
        cm.LoadMap(&map, false);
        FuzzCollisionQueries(cm, cm.FindModel("maps/f/worldMap"));
        // What was written reads back.
        if (map.GetNumEntities() > 0 && TestFileSystem().Has("maps/f.cm")) {
            cm.Init();
            if (!cm.LoadCollisionModelFile("maps/f", map.GetGeometryCRC())) __builtin_trap();
        }
    } catch (const hxException&) {
    }
    cm.Shutdown();
    return 0;
}
