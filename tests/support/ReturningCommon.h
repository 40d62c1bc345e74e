// An engine common object whose errors come back to the caller, as in a mode where errors are
// only reported; it counts what it was given. Install it with hxReturningCommonScope.
#pragma once

#include "baselib/Lib.h"
#include "framework/Common.h"

class hxReturningCommon final : public hxCommon {
public:
    int warnings = 0;
    int errors = 0;

    void Init(int, const char* const*, const char*) override {}
    void Shutdown() override {}
    void Quit() override {}
    bool IsStarted() const override { return true; }
    void Frame() override {}
    void LoadingFrame(bool, bool) override {}
    void AsyncTick() override {}
    void ApplyCommandLineSets(const char*, bool) override {}
    int GetGameTicRate() const override { return 60; }
    int GetGameTicMsec() const override { return 16; }
    int FrameTime() const override { return 0; }
    bool DebugDrawEnabled() const override { return false; }
    void SetDebugDrawEnabled(bool) override {}
    const char* LastErrorText() const override { return ""; }
    void OpenEditorTool(int, const void*) override {}
    bool IsEditorInputFocus() const override { return false; }
    void* ToolsQuery(int, void*) override { return nullptr; }
    void SetEditorInputFocus(bool) override {}
    void WriteConfigFile(const char*) override {}
    void WriteFlaggedVariables(int, const char*, const char*) override {}
    void RunToolsFrame() override {}
    void SetGuiTime(int) override {}
    void NotifyTools(int, const void*, const void*) override {}
    bool IsEditorActive() const override { return false; }
    void ReservedOperation1(int) override {}
    void ReservedOperation2() override {}
    void UnloadToolsModule() override {}
    void StartPrintCapture(char*, int, void (*)(const char*), int) override {}
    void EndPrintCapture() override {}
    void SetRefreshOnPrint(bool) override {}

    void Printf(const char*, ...) override {}
    void VPrintf(const char*, va_list) override {}
    void DeveloperPrintf(const char*, ...) override {}
    void DeveloperWarning(const char*, ...) override { warnings++; }
    void Warning(const char*, ...) override { warnings++; }
    void ReservedOperation3() override {}
    void PhaseNotice(const char*) override {}
    void Error(const char*, ...) override { errors++; }
    void FatalError(const char*, ...) override { errors++; }
    void ReservedOperation4() override {}

    const char* GetLanguageKeyValue(const char*) override { return ""; }
    const char* GetLocalizedString(const char* name) override { return name; }
    int LanguageCount() const override { return 0; }
    int LanguageStringCount(int) const override { return 0; }
    const char* GetLanguageName(int) const override { return ""; }
    bool LanguageHasVoice(int) const override { return false; }
    const char* GetKeyForBinding(const char*) override { return ""; }
    const char* KeyBindingText(const char*) override { return nullptr; }
    int ButtonState(int) override { return 0; }
    int KeyState(int) override { return 0; }
    int SpecLevelForType(int type) const override { return type == 3 ? 5 : type == 2 ? 4 : 3; }
    void SetSpecLevel(int) override {}
    bool IsPrintCaptureFlagged() const override { return false; }
};

// Puts a returning common object behind the library's pointer for the scope's lifetime.
class hxReturningCommonScope {
public:
    hxReturningCommonScope() : previous(hxLib::commonService) { hxLib::commonService = &common; }
    ~hxReturningCommonScope() { hxLib::commonService = previous; }
    hxReturningCommon common;

private:
    hxCommon* previous;
};
