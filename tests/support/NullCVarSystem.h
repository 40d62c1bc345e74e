// hxNullCVarSystem: a console-variable system that knows no variables, for test doubles that
// override only what they need.
#pragma once

#include "framework/console/CVarSystem.h"

// Answers as a console-variable system that is running but empty: setters drop their value and
// getters return an empty string, false or zero. A value set and then read back is therefore lost,
// and a double that needs one must override both sides. The callbacks for listing and completion
// are not called.
class hxNullCVarSystem : public hxCVarSystem {
public:
    void Init() override {}
    void Shutdown() override {}
    bool IsInitialized() const override { return true; }
    void RegisterCVar(hxCVar*) override {}
    void RegisterCVarEditEntry(const hxCVarHelp*) override {}
    hxCVarHelp* GetCVarEditEntries(int) override { return nullptr; }
    // Null whatever the name, so code that uses the result directly needs a double that overrides
    // this.
    hxCVar* FindCVar(const char*) override { return nullptr; }
    void SetCVarString(const char*, const char*, int) override {}
    void SetCVarBool(const char*, bool, int) override {}
    void SetCVarInteger(const char*, int, int) override {}
    void SetCVarFloat(const char*, float, int) override {}
    const char* GetCVarString(const char*) const override { return ""; }
    bool GetCVarBool(const char*) const override { return false; }
    int GetCVarInteger(const char*) const override { return 0; }
    float GetCVarFloat(const char*) const override { return 0.0f; }
    bool Command(const hxCmdArgs&) override { return false; }
    void ListVariableNames(void (*)(const char*)) override {}
    void CompleteVariableArguments(const char*, void (*)(const char*)) override {}
    void SetModifiedFlags(int) override {}
    int GetModifiedFlags() const override { return 0; }
    void ClearModifiedFlags(int) override {}
    void ResetFlaggedCVars(int) override {}
    void RemoveFlaggedCompletions(int) override {}
    const char* BuildInfoString(int) override { return ""; }
    // Zero is returned and the buffer is left as it was, so its contents mean nothing afterwards.
    int PackFlaggedCVars(int, int, unsigned char*, int) override { return 0; }
    void WriteFlaggedCVars(int, const char*, hxFile*) override {}
    void UnpackCVars(const unsigned char*, int) override {}
    // Null rather than an empty dictionary; a caller that walks the result must check it first.
    const hxDict* MoveCVarsToDict(int) override { return nullptr; }
    void SetCVarsFromDict(const hxDict&) override {}
};
