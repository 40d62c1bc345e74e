// Navigation files for tests: a small arena of floor cells (two rooms, a door cell between
// them, a raised ledge) and grids, compiled by the project's box compiler into text.
#pragma once

#include "framework/aas/AASFile.h"
#include "framework/aas/AASFileBuild.h"

#include <map>
#include <regex>
#include <sstream>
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

// A compiled arena's text with area 1's outgoing reachabilities replaced by count walks into
// area 2.
inline std::string AASArenaWithReaches(const std::string& arena, int count) {
    std::string lines;
    for (int i = 0; i < count; i++) lines += "\t\t2 2 (-65 0 0) (-63 0 0) 0 1\n";
    const size_t at = arena.find("\n\t1 (", arena.find("\nareas "));
    const size_t close = arena.find(") ", at);
    const size_t brace = arena.find("{\n", close);
    const size_t end = arena.find("\t}\n", brace);
    std::string t = arena;
    t.replace(close + 2, end - close - 2, std::to_string(count) + " {\n" + lines);
    return t;
}

// The compiled text of the cells with the given features in place of the compiler's own: area
// n (cell n - 1) holds features[n].
inline std::string AASCompileTextWithFeatures(const std::vector<hxAASBoxCell>& cells, unsigned crc,
                                              const std::map<int, std::vector<hxAASFeature>>& placed) {
    const std::string text = AASCompileText(cells, crc);
    const std::regex areaLine(R"(^\t(\d+) \( (\d+ \d+ \d+ \d+ -?\d+ \d+) \d+ \d+ \) (\d+) \{$)");
    std::istringstream in(text.substr(0, text.find("featureIndex ")));
    std::string out, line;
    std::vector<hxAASFeature> all;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, areaLine)) {
            const int area = std::stoi(m[1]);
            const int first = static_cast<int>(all.size());
            auto found = placed.find(area);
            if (found != placed.end()) all.insert(all.end(), found->second.begin(), found->second.end());
            line = "\t" + m[1].str() + " ( " + m[2].str() + " " + std::to_string(all.size() - first) + " " +
                   std::to_string(first) + " ) " + m[3].str() + " {";
        }
        out += line + "\n";
    }
    out += "featureIndex " + std::to_string(all.size()) + " {\n";
    for (size_t i = 0; i < all.size(); i++) out += "\t" + std::to_string(i) + " ( " + std::to_string(i) + " )\n";
    out += "}\nfeatures " + std::to_string(all.size()) + " {\n";
    for (size_t i = 0; i < all.size(); i++) {
        const hxAASFeature& f = all[i];
        out += "\t" + std::to_string(i) + " ( " + std::to_string(f.x) + " " + std::to_string(f.y) + " " +
               std::to_string(f.z) + " " + std::to_string(f.flags) + " " + std::to_string(f.bytes[0]) + " " +
               std::to_string(f.bytes[1]) + " " + std::to_string(f.bytes[2] + f.bytes[3] * 256) + " )\n";
    }
    out += "}\n";
    return out;
}
