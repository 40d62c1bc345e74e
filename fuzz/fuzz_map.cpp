// The map reader over arbitrary text held in the memory file system, and the reading of what
// the writer makes of whatever was read.
#include "baselib/Exception.h"
#include "baselib/map/MapFile.h"
#include "framework/decl/DeclManager.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Entities and primitives per entity, which survive the written form.
std::string Shape(const hxMapFile& map) {
    std::string shape;
    for (int i = 0; i < map.GetNumEntities(); i++) shape += std::to_string(map.GetEntity(i)->GetNumPrimitives()) + ",";
    return shape;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    // The reader alone: with no declaration manager, material names are not looked up.
    declManager = nullptr;
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    TestCommon().Clear();
    fs.Put("maps/f.map", std::string(reinterpret_cast<const char*>(data), size));

    hxMapFile map;
    bool complete = false;
    try {
        complete = map.Parse("maps/f");
    } catch (const hxException&) {
    }
    if (!complete) return 0;
    map.ComputeGeometryCRC();
    if (!map.Write("maps/out", "map")) __builtin_trap();

    hxMapFile back;
    try {
        if (!back.Parse("maps/out")) __builtin_trap();
    } catch (const hxException&) {
        return 0;   // numbers that print as inf or nan do not read back
    }
    if (Shape(back) != Shape(map)) __builtin_trap();
    map.Resolve();
    return 0;
}
