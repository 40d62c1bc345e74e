// hxGraphWindow: the sample ring, its sampling on state changes and input, and the bars.
#include "gui/GraphWindow.h"

#include "baselib/text/Parser.h"
#include "baselib/text/Token.h"
#include "gui/DeviceContext.h"
#include "gui/SliderWindow.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/WindowKeys.h"
#include "sys/Sys.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The ring may take at most this many bytes; the design's size field is 32 bits.
constexpr int64_t MAX_RING_BYTES = INT32_MAX;

// The watch number (1-4) a name gives with its prefix, "prefix" alone being 1; 0 for none.
int NumberedName(const char* name, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (hxStr::CompareNoCaseLimited(name, prefix, static_cast<int32_t>(n)) != 0) return 0;
    const char* rest = name + n;
    if (rest[0] == '\0') return 1;
    // One digit alone is accepted: with the prefix "watch", "watch3" gives 3, while "watch0",
    // "watch5" and "watch12" give 0. A longer name that shares the prefix, such as "watchcolor",
    // gives 0 as well.
    if (rest[0] >= '1' && rest[0] <= '4' && rest[1] == '\0') return rest[0] - '0';
    return 0;
}

}  // namespace

hxGraphWindow::hxGraphWindow(hxDeviceContext* context, hxUserInterfaceLocal* owner) : hxWindow(context, owner) {
    for (int i = 0; i < MAX_WATCHES; i++) {
        watches[i].SetFloat(0.0f);
        watchColors[i].SetVector(hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
        axisColors[i] = hxVec4(1.0f, 1.0f, 1.0f, 1.0f);
    }
}

// Looking up a watch also raises numWatches to its number, and that count sizes the ring. Asking
// for "watch3" alone makes room for three watches. Looking up a colour leaves the count as it is.
hxWinVar* hxGraphWindow::FindVariable(const char* varName, bool fixup, hxChildEntry** owner) {
    if (const int n = NumberedName(varName, "watchcolor"); n > 0) return &watchColors[n - 1];
    if (const int n = NumberedName(varName, "watch"); n > 0) {
        if (numWatches < n) numWatches = n;
        return &watches[n - 1];
    }
    return hxWindow::FindVariable(varName, fixup, owner);
}

bool hxGraphWindow::ParseBuiltinKeyword(const char* keyword, hxParser* src) {
    if (hxStr::CompareNoCase(keyword, "statSize") == 0) {
        statSize = src->ParseInt();
        return true;
    }
    if (hxStr::CompareNoCase(keyword, "scale") == 0) {
        scale = src->ParseFloat();
        return true;
    }
    if (const int n = NumberedName(keyword, "axisColor"); n > 0) {
        float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        for (int i = 0; i < 4; i++) {
            if (i > 0) {
                hxToken comma;
                // Commas between components are optional: a token that is not a comma goes back to
                // be parsed as the next number, so "1 0 0 1" and "1, 0, 0, 1" read alike.
                if (src->ReadToken(&comma) && !(comma == ",")) src->UnreadToken(&comma);
            }
            c[i] = src->ParseFloat();
        }
        axisColors[n - 1] = hxVec4(c[0], c[1], c[2], c[3]);
        return true;
    }
    if (const int n = NumberedName(keyword, "axis"); n > 0) {
        axisValues[n - 1] = src->ParseFloat();
        // A separate flag marks the line as set, so a reference line at 0 can be drawn too.
        axisEnabled[n - 1] = true;
        return true;
    }
    return hxWindow::ParseBuiltinKeyword(keyword, src);
}

void hxGraphWindow::AllocateStats() {
    if (!stats.empty() || statSize <= 0 || numWatches <= 0) return;
    // Counted in 64 bits because the product can pass 32: 4 watches of 200,000,000 samples need
    // 3,200,000,000 bytes, which is over the limit and leaves no ring.
    const int64_t bytes = int64_t{numWatches} * int64_t{statSize} * 4;
    if (bytes > MAX_RING_BYTES) return;
    try {
        stats.assign(static_cast<size_t>(numWatches) * static_cast<size_t>(statSize), 0.0f);
    } catch (const std::bad_alloc&) {
        stats.clear();
    }
}

void hxGraphWindow::FinishParse() {
    AllocateStats();
    flags |= HX_WIN_FOCUSABLE;
}

void hxGraphWindow::NotifyStateChanged(bool redraw) {
    hxWindow::NotifyStateChanged(redraw);
    // Allocation comes first, so that a ring made by this call gets its first sample at once. With
    // a ring already there it does nothing.
    AllocateStats();
    Sample();
}

void hxGraphWindow::Sample() {
    if (stats.empty()) return;
    for (int n = 0; n < numWatches; n++) {
        // Each watch has a run of statSize floats and shares the write position: with statSize 100
        // and statIndex 5, watches[2] goes to element 205.
        stats[static_cast<size_t>(n) * static_cast<size_t>(statSize) + static_cast<size_t>(statIndex)] = watches[n].Value();
    }
    statIndex++;
    if (statIndex >= statSize) statIndex = 0;
}

const char* hxGraphWindow::ProcessEvent(const hxSysEvent* event, bool*) {
    if (event == nullptr) return "";
    if (event->type == SE_KEY) {
        const int key = event->value;
        const bool actionKey = key == guikey::MOUSE1 || key == guikey::RIGHTARROW || key == guikey::KP_RIGHTARROW ||
                               key == guikey::MOUSE2 || key == guikey::LEFTARROW || key == guikey::KP_LEFTARROW;
        if (event->value2 == 0) {
            if (!actionKey) return "";
            RunEventScript(HX_ON_ACTIONRELEASE);
            return GUI_TakeFrameCommands(this);
        }
        // The script runs before the sample, so a watched value it changes is recorded with its
        // new value. Presses of other keys take a sample without running the script; releases take
        // none.
        if (actionKey) RunEventScript(HX_ON_ACTION);
        Sample();
        return GUI_TakeFrameCommands(this);
    }
    if (event->type == SE_CHAR) {
        RunEventScript(HX_ON_ACTION);
        Sample();
        RunEventScript(HX_ON_ACTIONRELEASE);
        return GUI_TakeFrameCommands(this);
    }
    return "";
}

void hxGraphWindow::DrawContents(int, float x, float y) {
    if (dc == nullptr) return;
    const hxRectangle r(textArea.x + x, textArea.y + y, textArea.w, textArea.h);
    dc->EnableClipping(false);
    if (!stats.empty()) {
        // For each ring slot, the height already filled by the watches drawn so far; the next
        // watch's bar starts there.
        std::vector<float> stack(static_cast<size_t>(statSize), 0.0f);
        for (int n = 0; n < numWatches; n++) {
            // After a sample, statIndex points at the oldest slot, so starting there puts the
            // oldest sample at the left and the newest at the right.
            int k = statIndex;
            for (int j = 0; j < statSize; j++) {
                // Both edges are rounded down by the same formula, so one column's right edge is
                // the next one's left. A width of 100 with 3 samples gives columns of 33, 33 and
                // 34.
                const float x0 = std::floor(r.w * static_cast<float>(j) / static_cast<float>(statSize));
                const float x1 = std::floor(r.w * static_cast<float>(j + 1) / static_cast<float>(statSize));
                float& below = stack[static_cast<size_t>(k)];
                float v = stats[static_cast<size_t>(n) * static_cast<size_t>(statSize) + static_cast<size_t>(k)] * scale + below;
                // The stack stops at the window's top: with height 50, scale 2 and samples 10 and
                // 20, the first bar is 20 high and the second is cut from 40 to 30.
                if (v > r.h) v = r.h;
                dc->DrawFilledRect(r.x + x0, r.y + r.h - v, x1 - x0, v - below, watchColors[n].Value());
                below = v;
                if (++k >= statSize) k = 0;
            }
        }
    }
    for (int i = 0; i < MAX_WATCHES; i++) {
        // Drawn after the bars so the lines lie over them, and with the same scale, so a line at
        // 10 is level with a first-watch sample of 10.
        if (axisEnabled[i]) dc->DrawFilledRect(r.x, r.y + r.h - scale * axisValues[i], r.w, 1.0f, axisColors[i]);
    }
    dc->EnableClipping(true);
}
