// hxChoiceWindow: one entry of a ";"-separated list of choices, stepped with clicks, arrows or a
// typed first letter; the choice follows a console variable and a GUI state key.
#pragma once

#include "gui/ChoiceList.h"
#include "gui/Window.h"

class hxChoiceWindow : public hxWindow, public hxChoiceList {
public:
    hxChoiceWindow(hxDeviceContext* dc, hxUserInterfaceLocal* gui);
    ~hxChoiceWindow() override = default;

    hxWinVar* FindVariable(const char* name, bool fixup, hxChildEntry** owner = nullptr) override;
    bool ParseBuiltinKeyword(const char* name, hxParser* src) override;
    void FinishParse() override;
    void SetActive(bool activate, hxStr& commands) override;
    void NotifyStateChanged(bool redraw) override;
    const char* ProcessEvent(const hxSysEvent* event, bool* updateVisuals) override;
    void DrawContents(int time, float x, float y) override;
    void FireNamedEvent(const char* name) override;

private:
    void UpdateVars();
    hxStr SelKey() const;
};
