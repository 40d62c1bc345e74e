// hxPVS: the potentially visible sets of the map. At map load the render world's areas and
// portals become one row per area of the areas that could ever be seen from it; a frame's
// queries take one of 64 current-PVS slots for a source and narrow the rows by the portals'
// states (Pvs.cpp). The build lives in PvsBuild.cpp.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/Plane.h"
#include "baselib/geometry/Winding.h"

#include <cstdint>
#include <vector>

class hxRenderWorld;

// A current PVS: its slot and the check value of what it was allocated for. Saves write both
// as 32-bit ints.
struct hxPVSHandle {
    int32_t index = -1;
    int32_t check = 0;
};

enum hxPVSType : int {
    // The source areas' rows, limited to the areas reachable through portals that let view through.
    PVS_DEFAULT = 0,
    PVS_IGNORE_PORTAL_STATE = 1,
    // Every area reachable through portals that let view through, the rows ignored.
    PVS_REACHABLE_AREAS = 2,
};

// One slot: index -1 while free; the check stays when the slot is freed.
struct hxCurrentPVS {
    hxPVSHandle handle;
    std::vector<uint32_t> areaBits;
};

// Build records, alive only inside hxPVS::Init. Rows are kept as offsets into the build's pools.
struct hxPVSPortal {
    int32_t leadsTo = -1;
    hxWinding winding;
    hxBounds bounds;
    // The winding's plane reversed: its front is the side of leadsTo.
    hxPlane plane;
    // One per portal of area leadsTo, in that area's order: a row of the passage pool or -1.
    std::vector<int32_t> passages;
    bool finished = false;
    int32_t visible = 0;    // offsets into the portal-row pool
    int32_t frontSet = 0;
};

// An area's portals are numbered firstPortal to firstPortal + portalCount - 1.
struct hxPVSArea {
    int32_t portalCount = 0;
    hxBounds bounds;
    int32_t firstPortal = 0;
};

class hxPVS {
public:
    static constexpr int MAX_CURRENT_PVS = 64;
    // Box forms ask the render world for at most this many areas.
    static constexpr int MAX_BOUNDS_AREAS = 16;
    // A viewer's areas, from its bounds, for the frame's and the snapshots' PVS.
    static constexpr int MAX_VIEW_AREAS = 4;
    // Separating planes of one passage; a passage that needs more warns and keeps these (fewer
    // planes only widen it).
    static constexpr int MAX_PASSAGE_PLANES = 128;
    // Steps of the passage flood, on average per portal, that a build may take; a layout that
    // needs more is refused. The 16 x 16 grid of the test maps takes about 25.
    static constexpr int64_t MAX_FLOOD_STEPS_PER_PORTAL = 1 << 12;

    hxPVS();
    ~hxPVS();
    hxPVS(const hxPVS&) = delete;
    hxPVS& operator=(const hxPVS&) = delete;

    // Builds from the game's render world, or from the given one; without a world the map is
    // one area that sees itself.
    void Init();
    void Init(hxRenderWorld* renderWorld);
    void Release();

    int AreaCount() const { return areaCount; }
    int PortalCount() const { return portalCount; }
    int AreaRowBytes() const { return areaRowBytes; }
    int PortalRowBytes() const { return portalRowBytes; }
    // The precomputed row of an area (AreaRowBytes / 4 words); null outside the map.
    const uint32_t* AreaRow(int area) const;

    int PointArea(const hxVec3& point) const;
    int AreasOfBounds(const hxBounds& bounds, int* areas, int maxAreas) const;

    hxPVSHandle AllocCurrentPVS(int checkValue);
    hxPVSHandle AllocCurrentPVS(int sourceArea, hxPVSType type);
    hxPVSHandle AllocCurrentPVS(const int* sourceAreas, int count, hxPVSType type);
    hxPVSHandle AllocCurrentPVS(const hxVec3& source, hxPVSType type);
    hxPVSHandle AllocCurrentPVS(const hxBounds& source, hxPVSType type);
    // PVS_DEFAULT from the areas of a viewer's bounds, at most MAX_VIEW_AREAS of them.
    hxPVSHandle AllocViewPVS(const hxBounds& viewBounds);
    void FreeCurrentPVS(hxPVSHandle handle);
    // The one-area test runs thousands of times a frame: the valid case stays inline.
    bool InCurrentPVS(hxPVSHandle handle, int area) const {
        if (!ValidHandle(handle)) [[unlikely]] {
            return InvalidHandleTest(handle, area);
        }
        return AreaBit(slots[handle.index], area);
    }
    bool InCurrentPVS(hxPVSHandle handle, const int* areas, int count) const;
    bool InCurrentPVS(hxPVSHandle handle, const hxVec3& point) const;
    bool InCurrentPVS(hxPVSHandle handle, const hxBounds& bounds) const;
    hxPVSHandle MergeCurrentPVS(hxPVSHandle first, hxPVSHandle second);

    void DrawCurrentPVS(hxPVSHandle handle, const hxVec3& source) const;
    void DrawPointPVS(const hxVec3& source, hxPVSType type);
    void DrawBoundsPVS(const hxBounds& source, hxPVSType type);

    // Marks in areaReached every area reachable from start through portals that let view through.
    void FloodConnectedAreas(int start);

private:
    bool ValidHandle(hxPVSHandle handle) const {
        return static_cast<uint32_t>(handle.index) < static_cast<uint32_t>(MAX_CURRENT_PVS) &&
               slots[handle.index].handle.check == handle.check;
    }
    // The slot a handle names when its index is in range (what is left to do after an error
    // that returned), else null.
    const hxCurrentPVS* SlotOf(hxPVSHandle handle) const;
    // A slot has a row of areaRowWords words whenever areaCount is above 0.
    bool AreaBit(const hxCurrentPVS& slot, int area) const {
        return static_cast<uint32_t>(area) < static_cast<uint32_t>(areaCount) &&
               ((slot.areaBits[static_cast<size_t>(area >> 5)] >> (area & 31)) & 1u) != 0;
    }
    // Out of line and cold, so that a loop of tests keeps its values in registers.
    [[gnu::cold, gnu::noinline]] bool InvalidHandleTest(hxPVSHandle handle, int area) const;
    void LimitToReached(std::vector<uint32_t>& row) const;
    void DrawRow(const hxCurrentPVS& slot, const int* sourceAreas, int sourceCount) const;

    // The build (PvsBuild.cpp), in the order Init runs it.
    int CountPortals();
    bool BuildPortalRecords();
    void MarkFrontPortals();
    void FloodFrontSet(int source);
    void SeedCandidates();
    bool ComputePortalVisibility();
    bool BuildPassages();
    // Adds the planes separating first from second, at most maximum in all; past that it warns
    // and adds no more. Always true.
    static bool AddSeparatingPlanes(const hxWinding& first, const hxWinding& second, bool reversed, hxPlane* planes,
                                    int& count, int maximum);
    int64_t FloodPassages(int source, int64_t budget);
    void FreePassages();
    int64_t BuildAreaRows();
    void FreePortalRecords();

    uint32_t* PortalRow(int32_t offset) { return portalRowPool.data() + offset; }
    const uint32_t* PortalRow(int32_t offset) const { return portalRowPool.data() + offset; }

    hxRenderWorld* world = nullptr;
    int areaCount = 0;
    int portalCount = 0;
    std::vector<uint8_t> areaReached;
    std::vector<int32_t> floodQueue;
    // The ways out of each area, as the build found them: the layout stays while the map runs,
    // only the portals' states change. Area a's are floodExits[floodExitStart[a]] up to
    // floodExitStart[a + 1], in the render world's order.
    struct FloodExit {
        int32_t into;
        int32_t portalHandle;
    };
    std::vector<FloodExit> floodExits;
    std::vector<int32_t> floodExitStart;
    std::vector<uint32_t> areaRows;
    hxCurrentPVS slots[MAX_CURRENT_PVS];
    int portalRowBytes = 0;
    int portalRowWords = 0;
    int areaRowBytes = 0;
    int areaRowWords = 0;

    std::vector<hxPVSPortal> portalRecords;
    std::vector<hxPVSArea> areaRecords;
    std::vector<uint32_t> portalRowPool;
    std::vector<uint32_t> passagePool;
    // One candidate row per depth of the passage flood, reused for every source; the portals of
    // the chain the flood is on.
    std::vector<std::vector<uint32_t>> floodLevels;
    std::vector<uint8_t> onFloodChain;
};
