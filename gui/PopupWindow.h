// wzPopupWindow: a drop-down choice list that holds its parent's capture while shown, stores the
// chosen value into a console variable or state key and hides itself.
#pragma once

#include "gui/Window.h"

#include <vector>

class hxCVar;

class wzPopupWindow : public hxWindow {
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

    int currentChoice = 0;
    int choiceType = 0;
    bool allowEmpty = false;
    hxWinStr choicesStr;
    hxWinStr choiceVals;
    hxWinStr descriptions;
    hxWinStr cvarStr;
    hxWinStr guiStr;
    hxWinBool liveUpdate;
    hxWinStr updateGroup;
    hxWinStr header;
    hxWinStr cvarValue;
    std::vector<hxStr> choices;
    std::vector<hxStr> values;
    std::vector<hxStr> descList;
    hxStr latchedChoices;
    hxStr latchedVals;
    hxStr latchedDescs;
    hxCVar* cvar = nullptr;
    std::vector<hxWinVar*> updateVars;

private:
    void UpdateChoicesAndVals();
    void InitVars();
    void UpdateChoice();
    void ValidateChoice();
    void WriteBack();
    void Select();
    void Close();
};
