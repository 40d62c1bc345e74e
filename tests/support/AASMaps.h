// Navigation files for tests: a small arena of floor cells (two rooms, a door cell between
// them, a raised ledge) and grids, compiled by the project's box compiler into text.
#pragma once

#include "framework/AASFileBuild.h"

#include <string>
#include <vector>

// Room A (x -512..-64), a door cell (x -64..64, a narrow gap), room B (x 64..512), and in room
// B a raised platform (z 48) with a thin ledge lip in front of it.
inline std::vector<hxAASBoxCell> AASArenaCells() {
    auto cell = [](float x0, float y0, float z0, float x1, float y1, float z1, bool door = false, bool ledge = false) {
        hxAASBoxCell c;
        c.box = hxBounds(hxVec3(x0, y0, z0), hxVec3(x1, y1, z1));
        c.door = door;
        c.ledge = ledge;
        return c;
    };
    return {
        cell(-512, -256, 0, -64, 256, 256),          // 1 room A
        cell(-64, -64, 0, 64, 64, 128, true),        // 2 door
        cell(64, -256, 0, 256, 256, 256),            // 3 room B floor
        cell(256, -256, 48, 272, 256, 256, false, true),   // 4 ledge lip of the platform
        cell(272, -256, 48, 512, 256, 256),          // 5 platform
    };
}

// A w by h grid of 64-unit cells on one floor; cells listed row by row.
inline std::vector<hxAASBoxCell> AASGridCells(int w, int h) {
    std::vector<hxAASBoxCell> cells;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            hxAASBoxCell c;
            c.box = hxBounds(hxVec3(64.0f * x, 64.0f * y, 0), hxVec3(64.0f * (x + 1), 64.0f * (y + 1), 128));
            cells.push_back(c);
        }
    }
    return cells;
}

inline std::string AASCompileText(const std::vector<hxAASBoxCell>& cells, unsigned crc) {
    std::string text, error;
    hxAASBoxCompiler().Compile(cells, crc, text, error);
    return text;
}
