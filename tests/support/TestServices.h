// Test doubles of the engine services: hxTestCommon records what the library printed and
// turns errors into exceptions that tests can expect; hxTestCVarSystem holds plain values.
#pragma once

#include "baselib/Exception.h"
#include "framework/CVarSystem.h"
#include "framework/Common.h"

#include <map>
#include <string>
#include <vector>

// Thrown by hxTestCommon::FatalError, which in the engine ends the program.
class hxTestFatalError : public hxException {
public:
    using hxException::hxException;
};

class hxTestCommon final : public hxCommon {
public:
    std::string printed;                 // everything passed to Printf and friends
    std::vector<std::string> warnings;   // Warning and DeveloperWarning texts, unformatted by banner
    std::vector<std::string> errors;     // Error and FatalError texts

    void Clear() { printed.clear(); warnings.clear(); errors.clear(); }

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
    const char* LastErrorText() const override { return errors.empty() ? "" : errors.back().c_str(); }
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

    void Printf(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
    void VPrintf(const char* fmt, va_list args) override;
    void DeveloperPrintf(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
    void DeveloperWarning(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
    void Warning(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
    void ReservedOperation3() override {}
    void PhaseNotice(const char*) override {}
    void Error(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
    void FatalError(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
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

class hxTestCVarSystem final : public hxCVarSystem {
public:
    std::map<std::string, std::string> values;

    void Set(const std::string& name, const std::string& value) { values[name] = value; }
    void Clear() { values.clear(); }

    bool GetCVarBool(const char* name) const override { return GetCVarInteger(name) != 0; }
    int GetCVarInteger(const char* name) const override;
    const char* GetCVarString(const char* name) const override;
};

// The doubles that the test main installs into the library's service pointers.
hxTestCommon& TestCommon();
hxTestCVarSystem& TestCVars();
