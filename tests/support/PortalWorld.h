// A render world of areas and portals given in code, for what a compiled-map file cannot say
// (a portal into an area the world does not have) or should not need to (many areas, no tree).
// Every point is outside the areas; a box touches the areas listed for it, or those a rule gives.
#pragma once

#include "baselib/geometry/Winding.h"
#include "renderer/world/RenderWorld.h"

#include <functional>
#include <vector>

class hxPortalWorld final : public hxRenderWorld {
public:
    explicit hxPortalWorld(int areas) : areaPortals(static_cast<size_t>(areas)) {}

    // One side of a portal, seen from `from`; the winding faces into `from`.
    void AddPortal(int from, int into, const hxWinding& winding, int blockingBits = PS_BLOCK_NONE) {
        windings.push_back(winding);
        areaPortals[static_cast<size_t>(from)].push_back(Side{into, static_cast<int>(windings.size()) - 1, blockingBits});
    }

    int NumAreas() const override { return static_cast<int>(areaPortals.size()); }
    int PointInArea(const hxVec3& point) const override {
        pointQueries.push_back(point);
        return pointArea;
    }
    // Each side is a portal of its own here, numbered from 1 in the order added.
    int NumPortals() const override { return static_cast<int>(windings.size()); }
    int GetPortalState(int portal) const override {
        for (const std::vector<Side>& sides : areaPortals) {
            for (const Side& side : sides) {
                if (side.winding + 1 == portal) return side.blockingBits;
            }
        }
        return PS_BLOCK_NONE;
    }
    int NumPortalsInArea(int area) const override {
        if (area < 0 || area >= NumAreas()) return hxRenderWorld::NumPortalsInArea(area);
        return static_cast<int>(areaPortals[static_cast<size_t>(area)].size());
    }
    hxAreaPortal GetPortalInto(int area, int index) const override {
        if (index < 0 || index >= NumPortalsInArea(area)) return hxRenderWorld::GetPortalInto(area, index);
        const Side& side = areaPortals[static_cast<size_t>(area)][static_cast<size_t>(index)];
        return hxAreaPortal{{area, side.into}, &windings[static_cast<size_t>(side.winding)], side.blockingBits,
                            side.winding + 1};
    }
    int CollectAreasInBounds(const hxBounds& bounds, int* areas, int maxAreas) const override {
        boxQueries++;
        int count = 0;
        for (int area : areasOfBox ? areasOfBox(bounds) : boxAreas) {
            if (count < maxAreas) areas[count++] = area;
        }
        return count;
    }

    // What every box touches, unless the rule is set.
    std::vector<int> boxAreas;
    // The area every point lies in (-1: outside the map).
    int pointArea = -1;
    std::function<std::vector<int>(const hxBounds&)> areasOfBox;
    mutable int boxQueries = 0;
    // Every point asked about, in order.
    mutable std::vector<hxVec3> pointQueries;

private:
    struct Side {
        int into;
        int winding;
        int blockingBits;
    };
    std::vector<std::vector<Side>> areaPortals;
    std::vector<hxWinding> windings;
};
