// Arbitrary text into the navigation file reader; whatever loads is then asked for the areas of
// points, a trace and a route through the game's area-awareness object.
#include "baselib/Exception.h"
#include "framework/aas/AASFileLocal.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AAS.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    common = &TestCommon();
    AASFileManager = AASFileManagerService();
    TestCommon().Clear();
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The first checksum the text names is taken as the map's, so fuzzed files get past it.
    hxAASFileLocal probe;
    unsigned crc = 0;
    if (probe.Load("f.aas48", text.c_str(), static_cast<int>(text.size()), 0, true) == hxAASFileLocal::LoadResult::Ok) {
        crc = probe.MapChecksum();
    }
    TestFileSystem().Put("maps/f.aas48", text);
    {
        hxAASLocal aas;
        bool ready = false;
        try {
            ready = aas.Init("maps/f.aas48", crc);
        } catch (const hxException&) {
            // The routing's refusal of a file (an area with too many reachabilities) is the
            // game's error, which ends the map.
        }
        if (ready) {
            hxAASFile* file = aas.AreaFile();
            const int n = file->AreaCount();
            const hxVec3 a = file->AreaAt(n > 1 ? 1 : 0).center;
            const hxVec3 b = file->AreaAt(n - 1).center;
            if (aas.AreaAtPoint(a) < 0 || aas.AreaAtPoint(b) >= n) __builtin_trap();
            // The lookup's shortcuts answer as the descent over the planes does.
            auto byPlanes = [file](const hxVec3& p) {
                int nodeNum = file->NodeCount() > 1 ? 1 : 0;
                while (nodeNum > 0) {
                    const hxAASNode& node = file->NodeAt(nodeNum);
                    const int child = node.children[file->PlaneAt(node.planeNum).Distance(p) >= 0.0f ? 0 : 1];
                    if (child < 0) return -child;
                    nodeNum = child;
                }
                return 0;
            };
            for (const hxVec3& p : {a, b, (a + b) * 0.5f, hxVec3(a.x, b.y, a.z), hxVec3(b.x, a.y, b.z)}) {
                if (aas.AreaAtPoint(p) != byPlanes(p)) __builtin_trap();
            }
            int areas[4];
            hxAASTrace trace;
            trace.maxAreas = 4;
            trace.areas = areas;
            aas.TraceAreas(trace, a, b);
            if (trace.numAreas > 4 || trace.fraction < 0.0f || trace.fraction > 1.0f) __builtin_trap();
            int travelTime = 0;
            const hxAASReachability* reach = nullptr;
            aas.RouteToGoalArea(aas.AreaAtPoint(a), a, n - 1, TFL_WALK | TFL_AIR, travelTime, &reach);
            if (travelTime < 0 || travelTime > 0xffff) __builtin_trap();
            hxAASPath path;
            aas.WalkPathToGoal(path, aas.AreaAtPoint(a), a, n - 1, b, TFL_WALK | TFL_AIR);
            const int handle = aas.AddObstacleBounds(hxBounds(a - hxVec3(8, 8, 8), a + hxVec3(8, 8, 8)));
            aas.RemoveObstacleByHandle(handle);
        }
    }
    TestFileSystem().files.erase("maps/f.aas48");
    return 0;
}
