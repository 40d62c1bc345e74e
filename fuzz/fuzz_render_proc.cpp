// The render world's reader of compiled map files over arbitrary text, then area look-ups and
// portal connections over whatever it accepted.
#include "baselib/Exception.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    TestFileSystem().Put("maps/f.proc", std::string(reinterpret_cast<const char*>(data), size));
    hxRenderWorldLocal world;
    // A damaged file ends the load with an engine error; what a good file accepts is queried.
    try {
        world.InitFromMap("maps/f");
    } catch (const hxException&) {
        TestFileSystem().Clear();
        TestCommon().Clear();
        return 0;
    }
    const int areas = world.NumAreas();
    const float coordinates[] = {-1e9f, -300.0f, -1.0f, 0.0f, 0.5f, 100.0f, 1e9f};
    for (float x : coordinates) {
        for (float z : coordinates) {
            const int area = world.PointInArea(hxVec3(x, 0.0f, z));
            if (area < -1 || area >= areas) __builtin_trap();
        }
    }
    for (int portal = 0; portal <= world.NumPortals() && portal < 64; portal++) {
        world.SetPortalState(portal, portal & PS_BLOCK_ALL);
    }
    for (int a = -1; a < areas && a < 32; a++) {
        for (int b = -1; b < areas && b < 32; b++) world.AreAreasConnected(a, b, PS_BLOCK_LOCATION);
    }
    std::vector<uint8_t> seen(static_cast<size_t>(areas), 0);
    if (areas > 0) world.FindAreaVisibility(hxVec3(0.5f, 0.0f, 0.5f), 0, seen.data());
    TestFileSystem().Clear();
    TestCommon().Clear();
    return 0;
}
