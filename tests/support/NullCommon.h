// An engine common object that does nothing: the base of the test doubles, which add only
// the printing and error operations they need.
#pragma once

#include "framework/Common.h"

// Plays an engine that has started but does no work: requests are dropped and queries return fixed
// values. Setters and getters are not linked, so DebugDrawEnabled stays false after
// SetDebugDrawEnabled(true). The one answer a test can change without overriding a method is
// DebugHudActive, through the public flag.
class hxNullCommon : public hxCommon {
public:
    void Init(int, const char* const*, const char*) override {}
    void Shutdown() override {}
    void Quit() override {}
    bool IsStarted() const override { return true; }
    void Frame() override {}
    void LoadingFrame(bool, bool) override {}
    void AsyncTick() override {}
    void ApplyCommandLineSets(const char*, bool) override {}
    int GetGameTicRate() const override { return 60; }
    // 1000 / 60 is 16.67, cut to 16 as a whole number. Sixty tics of 16 ms make 960 ms, so times
    // built from this value and from the rate of 60 drift apart.
    int GetGameTicMsec() const override { return 16; }
    int FrameTime() const override { return 0; }
    bool DebugDrawEnabled() const override { return false; }
    void SetDebugDrawEnabled(bool) override {}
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
    // The buffer is not written and the callback is not called, so a test that reads captured text
    // must override this.
    void StartPrintCapture(char*, int, void (*)(const char*), int) override {}
    void EndPrintCapture() override {}
    void SetRefreshOnPrint(bool) override {}
    void ReservedOperation3() override {}
    void PhaseNotice(const char*) override {}
    void ReservedOperation4() override {}
    hxLanguageEntry GetLanguageKeyValue(int, int) override { return hxLanguageEntry{"", ""}; }
    // Hands back the caller's own pointer, so a test sees the key in place of a translation and
    // the text lives only as long as the argument. The default of -1 counts for calls through this
    // type; a call through hxCommon takes the default declared there.
    const char* GetLocalizedString(const char* name, int = -1) override { return name; }
    int LanguageCount() const override { return 0; }
    int LanguageStringCount(int) const override { return 0; }
    const char* GetLanguageName(int) const override { return ""; }
    bool LanguageHasVoice(int) const override { return false; }
    const char* GetKeyForBinding(const char*) override { return ""; }
    const char* KeyBindingText(const char*) override { return nullptr; }
    int ButtonState(int) override { return 0; }
    int KeyState(int) override { return 0; }
    // Type 3 gives 5 and type 2 gives 4; any other number, negative ones included, gives 3.
    int SpecLevelForType(int type) const override { return type == 3 ? 5 : type == 2 ? 4 : 3; }
    void SetSpecLevel(int) override {}
    bool IsPrintCaptureFlagged() const override { return false; }
    const char* LastErrorText() const override { return ""; }
    bool DebugHudActive() const override { return debugHudActive; }
    void ExporterLoaded() override {}

    bool debugHudActive = false;
};
