// A render world whose entity models' GUI surfaces the test places: a GUI trace of a handle the
// test gave a hit answers that hit, any other answers none; the traced handles are recorded.
#pragma once

#include "renderer/world/RenderWorld.h"

#include <map>
#include <vector>

class hxGuiTraceRenderWorld final : public hxRenderWorld {
public:
    std::map<int, hxGuiHit> hits;
    mutable std::vector<int> traced;

    hxGuiHit GuiTrace(int handle, const hxVec3&, const hxVec3&) const override {
        traced.push_back(handle);
        const auto found = hits.find(handle);
        return found != hits.end() ? found->second : hxGuiHit{};
    }
};
