// The render world's areas and portals, read from the map's render-geometry file: the
// "interAreaPortals" section gives the area count and each portal's two areas and winding, the
// "nodes" section the tree whose leaves are areas. The render models of the file are passed over.
#include "renderer/RenderWorldLocal.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"

#include <algorithm>
#include <cstdint>

namespace {

// Fills the world's node tree, portals and per-area portal lists from one text file, then answers
// area and portal queries from them. InitFromMap empties the old state and calls ParseProc, which
// checks child and area numbers against their limits and ends with ListAreaPortals; the queries
// index the vectors on the strength of those checks. A failed parse falls back to FreeWorld's
// state. Portal handles handed to callers count from 1, so that 0 can mean none, while the vectors
// count from 0.
constexpr uint32_t PROC_LEXER_FLAGS = LEXF_NO_STRING_JOINING | LEXF_NO_DOLLAR_EVAL | LEXF_ERRORS_AS_WARNINGS;
// Every node and portal record takes more than a dozen characters of the file.
constexpr int MIN_RECORD_CHARS = 12;

}  // namespace

// The queries take an empty node list with numAreas 1 as one area without limits, so both are
// reset together. loadedMap and the definitions are left alone.
void hxRenderWorldLocal::FreeWorld() {
    numAreas = 1;
    nodes.clear();
    portals.clear();
    areaPortals.clear();
}

// No name, or no file with content, still counts as success, because one area is a usable world;
// only a file that ParseProc rejects gives false. The map's name is kept in either case.
bool hxRenderWorldLocal::InitFromMap(const char* mapName) {
    FreeWorld();
    loadedMap = mapName != nullptr ? mapName : "";
    if (mapName == nullptr || mapName[0] == '\0') return true;
    hxStr fileName(mapName);
    fileName.ReplaceExtension("proc");
    // With a null buffer only the length is wanted here; ParseProc opens the file itself and uses
    // the length to limit its record counts.
    const int fileLength =
        hxLib::fileService != nullptr ? hxLib::fileService->ReadFile(fileName.Text(), nullptr, nullptr) : -1;
    if (fileLength <= 0) return true;
    if (ParseProc(fileName.Text(), fileLength)) return true;
    hxLib::commonService->Warning("hxRenderWorldLocal::InitFromMap: %s is damaged; the map is one area",
                                  fileName.Text());
    // ParseProc may have stopped after filling some nodes or portals, so the partial data is
    // dropped.
    FreeWorld();
    return false;
}

bool hxRenderWorldLocal::ParseProc(const char* fileName, int fileLength) {
    hxLexer src(fileName, PROC_LEXER_FLAGS, false);
    if (!src.IsLoaded()) return false;
    hxToken token;
    if (!src.ReadToken(&token) || token.CompareNoCase("PROC") != 0) return false;
    if (!src.ReadToken(&token)) return false;   // the version
    // It only has to be a number; it is not compared with the map.
    if (!src.ReadToken(&token) || token.type != TOKEN_NUMBER) return false;   // the map's geometry CRC

    // Limits each count before memory is sized by it: a file of 1200 characters allows 1200 / 12 +
    // 1 = 101 records, so a claimed million portals is refused and never allocated.
    const int maxRecords = fileLength / MIN_RECORD_CHARS + 1;
    int declaredAreas = -1;
    while (src.ReadToken(&token)) {
        if (token == "model" || token == "shadowModel") {
            if (!src.SkipBracedSection(true)) return false;
        } else if (token == "interAreaPortals") {
            if (!src.RequireString("{")) return false;
            declaredAreas = src.ParseInt();
            const int count = src.ParseInt();
            if (declaredAreas < 1 || declaredAreas > maxRecords || count < 0 || count > maxRecords) return false;
            portals.resize(static_cast<size_t>(count));
            for (Portal& portal : portals) {
                const int numPoints = src.ParseInt();
                portal.areas[0] = src.ParseInt();
                portal.areas[1] = src.ParseInt();
                portal.blockingBits = PS_BLOCK_NONE;
                if (numPoints < 0 || numPoints > maxRecords) return false;
                // ListAreaPortals later uses these numbers as indexes without a test of its own.
                for (int k = 0; k < 2; k++) {
                    if (portal.areas[k] < 0 || portal.areas[k] >= declaredAreas) return false;
                }
                hxWinding& w = portal.windings[0];
                if (!w.SetNumPoints(numPoints)) return false;
                for (int p = 0; p < numPoints; p++) {
                    float point[3];
                    if (!src.ParseFloatArray(3, point)) return false;
                    w[p] = hxVec5(point[0], point[1], point[2], 0.0f, 0.0f);
                }
                // Copied and turned only once all points are in, so both windings hold the same
                // points in opposite order.
                portal.windings[1] = w;
                portal.windings[1].ReverseSelf();
            }
            if (!src.RequireString("}")) return false;
        } else if (token == "nodes") {
            if (!src.RequireString("{")) return false;
            const int count = src.ParseInt();
            if (count < 0 || count > maxRecords) return false;
            nodes.assign(static_cast<size_t>(count), Node{hxPlane(0.0f, 0.0f, 0.0f, 0.0f), {0, 0}});
            for (int i = 0; i < count; i++) {
                float plane[4];
                if (!src.ParseFloatArray(4, plane)) return false;
                nodes[i].plane = hxPlane(plane[0], plane[1], plane[2], plane[3]);
                for (int k = 0; k < 2; k++) {
                    // With 10 nodes, node 4 may name 5 to 9 as children, 0 for solid, or a
                    // negative area leaf; 3, 4 and 10 are refused.
                    const int child = src.ParseInt();
                    // A child node comes after its parent, so every walk down the tree ends; an
                    // area leaf names an area the file could hold.
                    if (child >= count || (child > 0 && child <= i)) return false;
                    if (child < 0 && -1 - static_cast<int64_t>(child) >= maxRecords) return false;
                    nodes[i].children[k] = child;
                }
            }
            if (!src.RequireString("}")) return false;
        } else {
            return false;
        }
        // The ParseInt results above are not tested for read errors one by one, so the lexer's
        // error state is asked after each section.
        if (src.HadError()) return false;
    }
    if (src.HadError()) return false;

    int treeAreas = 0;
    for (const Node& node : nodes) {
        for (int child : node.children) {
            // Leaf -3 is area 2 and so needs 3 areas: the negated child is already the count. The
            // 64-bit step is there because negating the lowest int would overflow.
            if (child < 0) treeAreas = std::max(treeAreas, static_cast<int>(-static_cast<int64_t>(child)));
        }
    }
    // A declared count may exceed what the tree uses, but not the reverse, or PointInArea could
    // return an area beyond numAreas. Without a portal section the tree alone sets the count.
    if (declaredAreas >= 0) {
        if (treeAreas > declaredAreas) return false;
        numAreas = declaredAreas;
    } else {
        numAreas = std::max(treeAreas, 1);
    }
    ListAreaPortals();
    return true;
}

// Needs the final numAreas. A portal between areas 0 and 2 is entered with side 0 in the list of
// area 0 and with side 1 in that of area 2.
void hxRenderWorldLocal::ListAreaPortals() {
    areaPortals.assign(static_cast<size_t>(numAreas), {});
    for (size_t i = 0; i < portals.size(); i++) {
        for (int side = 0; side < 2; side++) {
            areaPortals[static_cast<size_t>(portals[i].areas[side])].push_back(AreaPortal{static_cast<int>(i), side});
        }
    }
}

int hxRenderWorldLocal::NumPortalsInArea(int area) const {
    if (area < 0 || area >= numAreas) {
        BadPortalArea(area);
        return 0;
    }
    // After FreeWorld numAreas is 1 but areaPortals is empty, so area 0 must answer 0 without
    // indexing.
    return area < static_cast<int>(areaPortals.size()) ? static_cast<int>(areaPortals[static_cast<size_t>(area)].size())
                                                       : 0;
}

hxAreaPortal hxRenderWorldLocal::GetPortalInto(int area, int index) const {
    if (area < 0 || area >= numAreas) PortalError(true);
    if (index < 0 || index >= NumPortalsInArea(area)) PortalError(false);
    const AreaPortal& entry = areaPortals[static_cast<size_t>(area)][static_cast<size_t>(index)];
    const Portal& portal = portals[static_cast<size_t>(entry.portal)];
    // The area asked for comes first: for side 1 of a portal with areas {0, 2} the result holds
    // {2, 0} and winding 1. The winding pointer leads into portals, so it holds only until the map
    // is freed or reloaded.
    return hxAreaPortal{{portal.areas[entry.side], portal.areas[1 - entry.side]},
                        &portal.windings[entry.side],
                        portal.blockingBits,
                        entry.portal + 1};
}

// Returns the number of distinct areas written. Once maxAreas are found the walk stops, and
// further areas go unreported.
int hxRenderWorldLocal::CollectAreasInBounds(const hxBounds& bounds, int* areas, int maxAreas) const {
    if (areas == nullptr || maxAreas < 1) return 0;
    if (nodes.empty()) {
        if (numAreas != 1) return 0;
        areas[0] = 0;
        return 1;
    }
    // Children come after their parents, so the walk ends; a list of pending nodes instead of
    // recursion keeps a deep tree off the stack.
    int count = 0;
    // Solid leaves are skipped, and an area reached through several leaves is stored once.
    auto addLeaf = [&](int child) {
        const int area = -1 - child;
        if (child < 0 && count < maxAreas && std::find(areas, areas + count, area) == areas + count) areas[count++] = area;
    };
    std::vector<int> pending{0};
    while (!pending.empty() && count < maxAreas) {
        int nodeNum = pending.back();
        pending.pop_back();
        for (;;) {
            const Node& node = nodes[static_cast<size_t>(nodeNum)];
            const int side = bounds.PlaneSide(node.plane, 0.0f);
            int next;
            if (side == PLANESIDE_FRONT) {
                next = node.children[0];
            } else if (side == PLANESIDE_BACK) {
                next = node.children[1];
            } else {
                // The box straddles the plane, so both sides count: the back child waits in
                // pending, or is added at once if it is a leaf, while the walk goes on into the
                // front child.
                if (node.children[1] > 0) {
                    pending.push_back(node.children[1]);
                } else {
                    addLeaf(node.children[1]);
                }
                next = node.children[0];
            }
            if (next <= 0) {
                addLeaf(next);
                break;
            }
            nodeNum = next;
        }
    }
    return count;
}

// A point exactly on a plane goes to the back child. The result is -1 in solid, and also when
// several areas exist without a tree to tell them apart.
int hxRenderWorldLocal::PointInArea(const hxVec3& point) const {
    if (nodes.empty()) return numAreas == 1 ? 0 : -1;
    int nodeNum = 0;
    for (;;) {
        const Node& node = nodes[static_cast<size_t>(nodeNum)];
        nodeNum = node.plane.Distance(point) > 0.0f ? node.children[0] : node.children[1];
        // The root is node 0 and ParseProc lets no child lead back to it, which leaves 0 free to
        // mean solid.
        if (nodeNum == 0) return -1;
        if (nodeNum < 0) return -1 - nodeNum;
    }
}

// Flood fill from areaA through portals that block none of the connection bits: blocking bits 3
// stop connection 1 but let connection 4 pass. An area is connected to itself whatever its
// portals' state.
bool hxRenderWorldLocal::AreAreasConnected(int areaA, int areaB, int connection) const {
    if (areaA < 0 || areaB < 0 || areaA >= numAreas || areaB >= numAreas) return false;
    if (areaA == areaB) return true;
    std::vector<char> seen(static_cast<size_t>(numAreas), 0);
    std::vector<int> pending{areaA};
    seen[static_cast<size_t>(areaA)] = 1;
    while (!pending.empty()) {
        const int area = pending.back();
        pending.pop_back();
        for (const Portal& portal : portals) {
            if ((portal.blockingBits & connection) != 0) continue;
            int other = -1;
            if (portal.areas[0] == area) other = portal.areas[1];
            if (portal.areas[1] == area) other = portal.areas[0];
            if (other < 0 || seen[static_cast<size_t>(other)] != 0) continue;
            if (other == areaB) return true;
            // Marked when queued, not when visited, so each area is queued at most once and rings
            // of portals cannot keep the loop going.
            seen[static_cast<size_t>(other)] = 1;
            pending.push_back(other);
        }
    }
    return false;
}

// Takes a handle as GetPortalInto and FindPortalByBounds return it; 0 and other unknown handles
// are ignored.
void hxRenderWorldLocal::SetPortalState(int portal, int blockingBits) {
    if (portal < 1 || portal > NumPortals()) return;
    portals[static_cast<size_t>(portal - 1)].blockingBits = blockingBits;
}

// Gives the first match in file order, not the nearest. Testing winding 0 is enough, since its
// reversed twin has the same bounds.
int hxRenderWorldLocal::FindPortalByBounds(const hxBounds& bounds) const {
    for (size_t i = 0; i < portals.size(); i++) {
        hxBounds wb;
        portals[i].windings[0].GetBounds(wb);
        if (wb.IntersectsBounds(bounds)) return static_cast<int>(i) + 1;
    }
    return 0;
}

int hxRenderWorldLocal::GetPortalState(int portal) const {
    if (portal < 1 || portal > NumPortals()) return PS_BLOCK_NONE;
    return portals[static_cast<size_t>(portal - 1)].blockingBits;
}
