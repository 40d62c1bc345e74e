// hxAASBoxCompiler: compiles the floor cells of an axis-aligned box map into the text of a
// navigation area file, in the layout the engine's reader takes (see AASFileLocal.cpp).
#pragma once

#include "baselib/geometry/Bounds.h"

#include <string>
#include <vector>

struct hxAASBoxCell {
    hxBounds box;         // the walkable space: floor at the bottom, ceiling at the top
    bool door = false;    // a door cell between two rooms splits clusters (it becomes a cluster portal)
    bool ledge = false;   // a thin cell at a drop
    bool fly = false;     // open to fliers: flights join it to the fly cells a walker cannot reach
};

class hxAASBoxCompiler {
public:
    // Highest rise a walker steps up, and the highest rise it jumps up.
    static constexpr float STEP_HEIGHT = 14.0f;
    static constexpr float JUMP_HEIGHT = 64.0f;
    // The height of the file's agent box: a flight needs that much shared opening.
    static constexpr float AGENT_HEIGHT = 82.0f;
    // Cells must not overlap; cells that share a side with overlapping spans are connected.
    // Returns false (with a reason) when the cells cannot be split by axis planes.
    bool Compile(const std::vector<hxAASBoxCell>& cells, unsigned mapCRC, std::string& text, std::string& error);
};
