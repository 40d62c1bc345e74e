// Test doubles of the engine services: hxTestCommon records what the library printed and
// turns errors into exceptions that tests can expect; hxTestCVarSystem holds plain values.
#pragma once

#include "baselib/Exception.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "tests/support/NullCVarSystem.h"
#include "tests/support/NullCommon.h"

#include <map>
#include <string>
#include <vector>

// Thrown by hxTestCommon::FatalError, which in the engine ends the program.
class hxTestFatalError : public hxException {
public:
    using hxException::hxException;
};

class hxTestCommon final : public hxNullCommon {
public:
    std::string printed;                 // everything passed to Printf and friends
    std::string developerPrinted;        // what of it came through DeveloperPrintf
    std::vector<std::string> warnings;   // Warning and DeveloperWarning texts, unformatted by banner
    std::vector<std::string> errors;     // Error and FatalError texts

    std::map<std::string, std::string> languageStrings;   // keys not here answer themselves
    // The languages by index (name, has voice-over); -1 or an index outside is the current one.
    std::vector<std::pair<std::string, bool>> languages;
    int currentLanguage = 0;
    int LanguageCount() const override { return static_cast<int>(languages.size()); }
    const char* GetLanguageName(int language) const override {
        const int i = language >= 0 && language < LanguageCount() ? language : currentLanguage;
        return i >= 0 && i < LanguageCount() ? languages[static_cast<size_t>(i)].first.c_str() : "";
    }
    bool LanguageHasVoice(int language) const override {
        const int i = language >= 0 && language < LanguageCount() ? language : currentLanguage;
        return i >= 0 && i < LanguageCount() && languages[static_cast<size_t>(i)].second;
    }

    void Clear() {
        printed.clear(); developerPrinted.clear(); warnings.clear(); errors.clear(); languageStrings.clear();
        languages.clear(); currentLanguage = 0; debugDraw = false; exporterLoaded = 0; toolsUnloads = 0;
        toolNotices.clear(); toolNoticeA = toolNoticeB = nullptr; specLevel = -1;
    }

    int specLevel = -1;   // the machine-spec level last set
    void SetSpecLevel(int level) override { specLevel = level; }

    bool editorActive = false;   // while set, the game's errors return as warnings
    bool editorFocus = false;    // an editor tool holds the input
    bool IsEditorInputFocus() const override { return editorFocus; }
    void SetEditorInputFocus(bool focus) override { editorFocus = focus; }
    bool IsEditorActive() const override { return editorActive; }
    // What NotifyTools was handed: the first value, then whether the pointers were the
    // interpreter and program asked for.
    std::vector<int> toolNotices;
    const void* toolNoticeA = nullptr;
    const void* toolNoticeB = nullptr;
    void NotifyTools(int value, const void* a, const void* b) override {
        toolNotices.push_back(value);
        toolNoticeA = a;
        toolNoticeB = b;
    }
    int toolsUnloads = 0;        // the editor-tools module's unloads asked for
    void UnloadToolsModule() override { toolsUnloads++; }
    int exporterLoaded = 0;      // the exporter library's started notifications
    void ExporterLoaded() override { exporterLoaded++; }
    bool debugDraw = false;      // while set, render worlds keep debug drawings
    bool DebugDrawEnabled() const override { return debugDraw; }
    void SetDebugDrawEnabled(bool value) override { debugDraw = value; }
    const char* LastErrorText() const override { return errors.empty() ? "" : errors.back().c_str(); }
    const char* GetLocalizedString(const char* name, int = -1) override {
        auto found = languageStrings.find(name);
        return found != languageStrings.end() ? found->second.c_str() : name;
    }
    void Printf(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
    void VPrintf(const char* fmt, va_list args) override;
    void DeveloperPrintf(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
    void DeveloperWarning(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
    void Warning(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
    void Error(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
    void FatalError(const char* fmt, ...) override HX_PRINTF_LIKE(2, 3);
};

class hxTestCVarSystem final : public hxNullCVarSystem {
public:
    std::map<std::string, std::string> values;

    void Set(const std::string& name, const std::string& value) { values[name] = value; }
    void Clear() { values.clear(); }

    const char* GetCVarString(const char* name) const override;
    bool GetCVarBool(const char* name) const override { return GetCVarInteger(name) != 0; }
    int GetCVarInteger(const char* name) const override;
    float GetCVarFloat(const char* name) const override;
};

// The doubles that the test main installs into the library's service pointers.
hxTestCommon& TestCommon();
hxTestCVarSystem& TestCVars();
