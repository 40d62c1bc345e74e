// What the shadow suites check of the volumes they build.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

// Every directed edge of the triangles appears once and its reverse once: the volume is closed.
inline bool ShadowVolumeClosed(const int32_t* indexes, int32_t count) {
    std::map<std::pair<int32_t, int32_t>, int> edges;
    for (int32_t i = 0; i + 2 < count; i += 3) {
        for (int k = 0; k < 3; k++) edges[{indexes[i + k], indexes[i + (k + 1) % 3]}]++;
    }
    for (const auto& [edge, uses] : edges) {
        if (uses != 1) return false;
        auto reverse = edges.find({edge.second, edge.first});
        if (reverse == edges.end() || reverse->second != 1) return false;
    }
    return !edges.empty();
}
