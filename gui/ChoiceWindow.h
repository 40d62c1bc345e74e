// hxChoiceWindow: one entry of a ";"-separated list of choices, stepped with clicks, arrows or a
// typed first letter; the choice follows a console variable and a GUI state key.
#pragma once

#include "gui/Window.h"

#include <vector>

class hxCVar;

class hxChoiceWindow : public hxWindow {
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

    // Splits a ";"-separated list; shared with the popup window.
    static void SplitList(const char* text, bool allowEmpty, bool isValues, std::vector<hxStr>& out);

    int currentChoice = 0;
    int choiceType = 0;
    hxStr latchedChoices;
    hxWinStr choicesStr;
    hxStr latchedVals;
    hxWinStr choiceVals;
    std::vector<hxStr> choices;
    std::vector<hxStr> values;
    hxWinStr guiStr;
    hxWinStr cvarValue;
    bool allowEmpty = false;
    hxWinStr cvarStr;
    hxCVar* cvar = nullptr;
    std::vector<hxWinVar*> updateVars;
    hxWinBool liveUpdate;
    hxWinStr updateGroup;

private:
    void UpdateChoicesAndVals();
    void InitVars();
    void UpdateChoice();
    void ValidateChoice();
    void UpdateVars();
    void WriteBack();
    hxStr SelKey() const;
};
