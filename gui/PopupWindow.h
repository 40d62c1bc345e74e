// wzPopupWindow: a drop-down choice list that holds its parent's capture while shown, stores the
// chosen value into a console variable or state key and hides itself.
#pragma once

#include "gui/ChoiceList.h"
#include "gui/Window.h"

#include <vector>

class wzPopupWindow : public hxWindow, public hxChoiceList {
public:
    wzPopupWindow(hxDeviceContext* dc, hxUserInterfaceLocal* gui);
    ~wzPopupWindow() override = default;

    hxWinVar* FindVariable(const char* name, bool fixup, hxChildEntry** owner = nullptr) override;
    bool ParseBuiltinKeyword(const char* name, hxParser* src) override;
    void FinishParse() override;
    void SetActive(bool activate, hxStr& commands) override;
    void NotifyStateChanged(bool redraw) override;
    const char* ProcessEvent(const hxSysEvent* event, bool* updateVisuals) override;
    void DrawContents(int time, float x, float y) override;
    void FireNamedEvent(const char* name) override;

    hxWinStr descriptions;
    hxWinStr header;
    std::vector<hxStr> descList;
    hxStr latchedDescs;

private:
    void UpdateChoicesAndVals();
    void Select();
    void Close();
};
