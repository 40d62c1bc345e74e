// hxBindWindow: shows the keys bound to one command; a click waits for the next key press and
// answers with the command that binds it (or clears the bindings on ESCAPE).
#pragma once

#include "gui/Window.h"

class hxBindWindow : public hxWindow {
public:
    hxBindWindow(hxDeviceContext* dc, hxUserInterfaceLocal* gui);
    ~hxBindWindow() override = default;

    hxWinVar* FindVariable(const char* name, bool fixup, hxChildEntry** owner = nullptr) override;
    const char* ProcessEvent(const hxSysEvent* event, bool* updateVisuals) override;
    void FinishParse() override;
    void SetActive(bool activate, hxStr& commands) override;
    void DrawContents(int time, float x, float y) override;
    int WindowKind() const override { return 5; }

    bool WaitingForKey() const { return waitingForKey; }
    // The text the window shows now.
    const char* ShownText();

    hxWinStr bindCommand;
    bool waitingForKey = false;
};
