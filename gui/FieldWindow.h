// hxFieldWindow: a one-line text display with a cursor kept in the GUI state; a text wider
// than the window hides its start so that its end stays visible.
#pragma once

#include "gui/Window.h"

class hxFieldWindow : public hxWindow {
public:
    hxFieldWindow(hxDeviceContext* dc, hxUserInterfaceLocal* gui) : hxWindow(dc, gui) {}

    bool ParseBuiltinKeyword(const char* name, hxParser* src) override;
    void DrawContents(int time, float x, float y) override;

    void CalcPaintOffset(int len);

    int cursorPos = 0;
    int lastTextLength = 0;
    int lastCursorPos = 0;
    int paintOffset = 0;
    bool showCursor = false;
    hxStr cursorVar;
};
