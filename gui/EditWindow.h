// hxEditWindow: a text entry field of one line, or of several wrapped lines with a scroll bar,
// that edits the window's text and may mirror a console variable.
#pragma once

#include "gui/Window.h"

#include <vector>

class hxCVar;
class hxSliderWindow;

// The edit copy holds at most this many characters (a 4,096-byte buffer with its terminator).
constexpr int EDIT_BUFFER_CHARS = 4095;

class hxEditWindow : public hxWindow {
public:
    hxEditWindow(hxDeviceContext* dc, hxUserInterfaceLocal* gui);
    ~hxEditWindow() override = default;

    hxWinVar* FindVariable(const char* name, bool fixup, hxChildEntry** owner = nullptr) override;
    bool ParseBuiltinKeyword(const char* name, hxParser* src) override;
    void FinishParse() override;
    const char* ProcessEvent(const hxSysEvent* event, bool* updateVisuals) override;
    void DrawContents(int time, float x, float y) override;
    void SetActive(bool activate, hxStr& commands) override;
    void FocusGained() override;
    void FocusLost() override { cursorPos = -1; }
    void FireNamedEvent(const char* name) override;

    void EnsureCursorVisible();
    // The text as it is edited: the window's text cut to the buffer's size.
    hxStr EditCopy() const;

    int maxChars = 128;
    int paintOffset = 0;
    int cursorPos = 0;
    int cursorLine = 0;
    int cvarMax = 0;
    int cvarMin = 0;
    bool wrap = false;
    bool readonly = false;
    bool numeric = false;
    hxStr sourceFile;
    hxSliderWindow* scroller = nullptr;
    std::vector<int> breaks;
    float sizeBias = 0.0f;
    int lastTextLength = 0;
    bool forceScroll = false;
    hxWinBool password;
    hxWinStr cvarStr;
    hxCVar* cvar = nullptr;
    hxWinBool liveUpdate;
    hxWinStr cvarGroup;

private:
    void InitCvar();
    void UpdateCvars(bool read, bool force);
    void SetEditText(const hxStr& b);
    const char* HandleChar(int c, int value2);
    float LineHeight();
};
