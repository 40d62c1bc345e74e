// The render world's areas and portals, read from the map's render-geometry file: the
// "interAreaPortals" section gives the area count and each portal's two areas, the "nodes"
// section the tree whose leaves are areas. The render models of the file are passed over.
#include "renderer/RenderWorldLocal.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr uint32_t PROC_LEXER_FLAGS = LEXF_NO_STRING_JOINING | LEXF_NO_DOLLAR_EVAL | LEXF_ERRORS_AS_WARNINGS;
// Every node and portal record takes more than a dozen characters of the file.
constexpr int MIN_RECORD_CHARS = 12;

}  // namespace

void hxRenderWorldLocal::FreeWorld() {
    numAreas = 1;
    nodes.clear();
    portals.clear();
}

bool hxRenderWorldLocal::InitFromMap(const char* mapName) {
    FreeWorld();
    if (mapName == nullptr || mapName[0] == '\0') return true;
    hxStr fileName(mapName);
    fileName.ReplaceExtension("proc");
    const int fileLength =
        hxLib::fileService != nullptr ? hxLib::fileService->ReadFile(fileName.Text(), nullptr, nullptr) : -1;
    if (fileLength <= 0) return true;
    if (ParseProc(fileName.Text(), fileLength)) return true;
    hxLib::commonService->Warning("hxRenderWorldLocal::InitFromMap: %s is damaged; the map is one area",
                                  fileName.Text());
    FreeWorld();
    return false;
}

bool hxRenderWorldLocal::ParseProc(const char* fileName, int fileLength) {
    hxLexer src(fileName, PROC_LEXER_FLAGS, false);
    if (!src.IsLoaded()) return false;
    hxToken token;
    if (!src.ReadToken(&token) || token.CompareNoCase("PROC") != 0) return false;
    if (!src.ReadToken(&token)) return false;   // the version
    if (!src.ReadToken(&token) || token.type != TOKEN_NUMBER) return false;   // the map's geometry CRC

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
            portals.assign(static_cast<size_t>(count), Portal{{0, 0}, PS_BLOCK_NONE});
            for (Portal& portal : portals) {
                const int numPoints = src.ParseInt();
                portal.areas[0] = src.ParseInt();
                portal.areas[1] = src.ParseInt();
                if (numPoints < 0 || numPoints > maxRecords) return false;
                for (int k = 0; k < 2; k++) {
                    if (portal.areas[k] < 0 || portal.areas[k] >= declaredAreas) return false;
                }
                for (int p = 0; p < numPoints; p++) {
                    float point[3];
                    if (!src.ParseFloatArray(3, point)) return false;
                }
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
        if (src.HadError()) return false;
    }
    if (src.HadError()) return false;

    int treeAreas = 0;
    for (const Node& node : nodes) {
        for (int child : node.children) {
            if (child < 0) treeAreas = std::max(treeAreas, static_cast<int>(-static_cast<int64_t>(child)));
        }
    }
    if (declaredAreas >= 0) {
        if (treeAreas > declaredAreas) return false;
        numAreas = declaredAreas;
    } else {
        numAreas = std::max(treeAreas, 1);
    }
    return true;
}

int hxRenderWorldLocal::PointInArea(const hxVec3& point) const {
    if (nodes.empty()) return numAreas == 1 ? 0 : -1;
    int nodeNum = 0;
    for (;;) {
        const Node& node = nodes[static_cast<size_t>(nodeNum)];
        nodeNum = node.plane.Distance(point) > 0.0f ? node.children[0] : node.children[1];
        if (nodeNum == 0) return -1;
        if (nodeNum < 0) return -1 - nodeNum;
    }
}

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
            seen[static_cast<size_t>(other)] = 1;
            pending.push_back(other);
        }
    }
    return false;
}

void hxRenderWorldLocal::SetPortalState(int portal, int blockingBits) {
    if (portal < 1 || portal > NumPortals()) return;
    portals[static_cast<size_t>(portal - 1)].blockingBits = blockingBits;
}

int hxRenderWorldLocal::GetPortalState(int portal) const {
    if (portal < 1 || portal > NumPortals()) return PS_BLOCK_NONE;
    return portals[static_cast<size_t>(portal - 1)].blockingBits;
}
