// A console that draws and keeps nothing; a test opens it by setting `active`.
#pragma once

#include "framework/console/Console.h"

// Keeps one piece of state, the open flag: Active reports it and Close clears it. Text that is
// printed or set as input is dropped, so GetInputText stays empty.
class hxNullConsole : public hxConsole {
public:
    void Init() override {}
    void Shutdown() override {}
    void LoadGraphics() override {}
    // Returns false even while active is set, so events are not taken by an open console.
    bool ProcessEvent(const hxSysEvent*, bool) override { return false; }
    bool Active() override { return active; }
    void ClearNotifyText() override {}
    void Close() override { active = false; }
    void Draw(bool) override {}
    void Print(const char*) override {}
    void SetProcOutOfDate(bool) override {}
    void SetAasOutOfDate(bool) override {}
    const void* GetFontMaterial() override { return nullptr; }
    void SetInputText(const char*) override {}
    const char* GetInputText() override { return ""; }
    void CompleteInputLine() override {}

    bool active = false;
};
