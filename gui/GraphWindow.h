// hxGraphWindow: up to four watched values sampled into a ring and drawn as a stacked bar chart
// across the window, with up to four reference lines.
#pragma once

#include "gui/Window.h"

#include <vector>

class hxGraphWindow : public hxWindow {
public:
    static constexpr int MAX_WATCHES = 4;

    hxGraphWindow(hxDeviceContext* dc, hxUserInterfaceLocal* gui);
    ~hxGraphWindow() override = default;

    hxWinVar* FindVariable(const char* name, bool fixup, hxChildEntry** owner = nullptr) override;
    bool ParseBuiltinKeyword(const char* name, hxParser* src) override;
    void FinishParse() override;
    void NotifyStateChanged(bool redraw) override;
    const char* ProcessEvent(const hxSysEvent* event, bool* updateVisuals) override;
    void DrawContents(int time, float x, float y) override;

    void Sample();
    // Makes the ring once; a size that cannot be held leaves none.
    void AllocateStats();
    bool HasRing() const { return !stats.empty(); }

    hxWinFloat watches[MAX_WATCHES];
    hxWinVec4 watchColors[MAX_WATCHES];
    float axisValues[MAX_WATCHES] = {};
    bool axisEnabled[MAX_WATCHES] = {};
    hxVec4 axisColors[MAX_WATCHES];
    int statSize = 0;
    int statIndex = 0;
    int numWatches = 0;
    float scale = 1.0f;
    std::vector<float> stats;
};
