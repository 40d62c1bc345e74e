// The PVS build over arbitrary compiled-map files: whatever layout of areas and portals the
// render world accepts is built (or refused, leaving whole rows), then current PVSs are taken
// from areas, lists, points and boxes with portals open and closed, tested, merged and freed.
// Every row holds its own area, a PVS with the portal states applied is within the one without,
// and nothing outside the map is ever in a PVS.
#include "baselib/Exception.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/Pvs.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr int MAX_SOURCES = 24;

bool RowBit(const uint32_t* row, int n) { return ((row[n >> 5] >> (n & 31)) & 1u) != 0; }

// The areas of the handle's PVS within the row of the source: nothing else, nothing outside.
void CheckWithin(const hxPVS& pvs, hxPVSHandle narrow, hxPVSHandle wide) {
    const int areas = pvs.AreaCount();
    for (int a = -1; a <= areas; a++) {
        if (pvs.InCurrentPVS(narrow, a) && !pvs.InCurrentPVS(wide, a)) __builtin_trap();
    }
    if (pvs.InCurrentPVS(narrow, -1) || pvs.InCurrentPVS(narrow, areas)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    // The build prints and warns through the game.
    common = &TestCommon();
    TestFileSystem().Put("maps/f.proc", std::string(reinterpret_cast<const char*>(data), size));
    hxRenderWorldLocal world;
    // A damaged file ends the load with an engine error, which ends the map in the engine.
    try {
        world.InitFromMap("maps/f");
    } catch (const hxException&) {
        TestCommon().Clear();
        return 0;
    }
    hxPVS pvs;
    pvs.Init(&world);
    const int areas = pvs.AreaCount();
    if (areas != world.NumAreas()) __builtin_trap();
    for (int a = 0; a < areas; a++) {
        if (!RowBit(pvs.AreaRow(a), a)) __builtin_trap();
    }

    const int sources = areas < MAX_SOURCES ? areas : MAX_SOURCES;
    for (int pass = 0; pass < 2; pass++) {
        for (int a = -1; a <= sources; a++) {
            const hxPVSHandle open = pvs.AllocCurrentPVS(a, PVS_IGNORE_PORTAL_STATE);
            const hxPVSHandle closed = pvs.AllocCurrentPVS(a, PVS_DEFAULT);
            const hxPVSHandle reach = pvs.AllocCurrentPVS(a, PVS_REACHABLE_AREAS);
            CheckWithin(pvs, closed, open);
            CheckWithin(pvs, closed, reach);
            const bool inside = a >= 0 && a < areas;
            if (pvs.InCurrentPVS(closed, a) != inside) __builtin_trap();
            const hxPVSHandle merged = pvs.MergeCurrentPVS(closed, reach);
            CheckWithin(pvs, closed, merged);
            for (hxPVSHandle handle : {open, closed, reach, merged}) pvs.FreeCurrentPVS(handle);
        }
        // Lists with areas outside the map among them, and boxes and points across the map.
        const int list[] = {-3, areas, sources / 2, areas + 7, sources - 1};
        const hxPVSHandle listed = pvs.AllocCurrentPVS(list, 5, PVS_DEFAULT);
        if (pvs.InCurrentPVS(listed, list, 2)) __builtin_trap();
        pvs.FreeCurrentPVS(listed);
        const float places[] = {-1e6f, -300.0f, -1.0f, 0.0f, 64.0f, 528.0f, 1e6f};
        for (float x : places) {
            for (float y : places) {
                const hxBounds box(hxVec3(x - 16.0f, y - 16.0f, 0.0f), hxVec3(x + 16.0f, y + 16.0f, 64.0f));
                const hxPVSHandle fromBox = pvs.AllocCurrentPVS(box, PVS_DEFAULT);
                const hxPVSHandle fromPoint = pvs.AllocCurrentPVS(hxVec3(x, y, 32.0f), PVS_DEFAULT);
                pvs.InCurrentPVS(fromBox, box);
                pvs.InCurrentPVS(fromPoint, hxVec3(x, y, 32.0f));
                pvs.FreeCurrentPVS(fromBox);
                pvs.FreeCurrentPVS(fromPoint);
            }
        }
        // Then again with every other portal closed to sight.
        for (int portal = 1; portal <= world.NumPortals() && portal <= 64; portal += 2) {
            world.SetPortalState(portal, PS_BLOCK_VIEW);
        }
    }
    pvs.Release();
    TestFileSystem().Clear();
    TestCommon().Clear();
    return 0;
}
