// hxCVarSystem: the registry of every console variable of the process, as the engine's subsystems
// and the game module reach it. The order of the virtual operations is part of the module contract.
#pragma once

#include "baselib/Lib.h"

#include <cstdint>

class hxCVar;
class hxCmdArgs;
class hxDict;
class hxFile;

// A cvar-editor entry, declared by code in both deliverables. Entries constructed before the
// module's list is registered wait in its static list; later ones register at once.
struct hxCVarHelp {
    const char* cvarName;
    const char* label;
    const char* optionLabels;   // ';' separated, for example "Off;On"
    const char* optionValues;   // ';' separated, for example "0;1"
    int category;               // bit mask
    hxCVarHelp* next;

    hxCVarHelp(const char* cvarName_, const char* label_, const char* optionLabels_, const char* optionValues_,
               int category_);
    hxCVarHelp(const hxCVarHelp&) = default;   // the system's copies do not chain
    hxCVarHelp& operator=(const hxCVarHelp&) = default;

    // Registers this module's static list with the console-variable system.
    static void RegisterStaticEntries();

private:
    static inline hxCVarHelp* staticEntries = nullptr;
    static inline hxCVarHelp* staticTail = nullptr;   // the list keeps declaration order
};

class hxCVarSystem {
public:
    virtual ~hxCVarSystem() = default;

    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual bool IsInitialized() const = 0;

    // Points the handle at the one record of its name, creating or merging the record.
    virtual void RegisterCVar(hxCVar* handle) = 0;
    // Keeps a copy of the entry's first five fields; the caller's record is not kept.
    virtual void RegisterCVarEditEntry(const hxCVarHelp* entry) = 0;
    // Links the copies whose category meets the mask, in registration order; the first or null.
    virtual hxCVarHelp* GetCVarEditEntries(int categoryMask) = 0;

    // The record of that name, without regard to case, or null.
    virtual hxCVar* FindCVar(const char* name) = 0;

    // Forced set by name; an unknown name creates a variable with the flags.
    virtual void SetCVarString(const char* name, const char* text, int flags = 0) = 0;
    virtual void SetCVarBool(const char* name, bool value, int flags = 0) = 0;
    virtual void SetCVarInteger(const char* name, int value, int flags = 0) = 0;
    virtual void SetCVarFloat(const char* name, float value, int flags = 0) = 0;

    // Value text of the named variable, "" when there is none.
    virtual const char* GetCVarString(const char* name) const = 0;
    // Integer value of the named variable is not 0; false for an unknown name.
    virtual bool GetCVarBool(const char* name) const = 0;
    // Integer value of the named variable, 0 for an unknown name.
    virtual int GetCVarInteger(const char* name) const = 0;
    virtual float GetCVarFloat(const char* name) const = 0;

    // A typed line whose first word names a variable: shows or sets it. False for an unknown name.
    virtual bool Command(const hxCmdArgs& args) = 0;

    virtual void ListVariableNames(void (*callback)(const char* name)) = 0;
    virtual void CompleteVariableArguments(const char* commandText, void (*callback)(const char* text)) = 0;

    virtual void SetModifiedFlags(int flags) = 0;
    virtual int GetModifiedFlags() const = 0;
    virtual void ClearModifiedFlags(int flags) = 0;

    virtual void ResetFlaggedCVars(int flags) = 0;
    virtual void RemoveFlaggedCompletions(int flags) = 0;
    // "\name\value" for every variable whose flags meet the mask; valid until the next call.
    virtual const char* BuildInfoString(int flags) = 0;
    // The binary form of the flagged variables; the byte count written, the final 0 included.
    virtual int PackFlaggedCVars(int flags, int unused, unsigned char* buffer, int size) = 0;
    // One "<setCmd> name \"value\"" line per flagged variable.
    virtual void WriteFlaggedCVars(int flags, const char* setCmd, hxFile* file) = 0;
    virtual void UnpackCVars(const unsigned char* buffer, int size) = 0;
    // name = value of the flagged variables in the system's own dictionary, valid until the next call.
    virtual const hxDict* MoveCVarsToDict(int flags) = 0;
    // Every key that names a variable is set as if it came from the server.
    virtual void SetCVarsFromDict(const hxDict& dict) = 0;
};

// The engine's console-variable system; in the game module, the pointer copied from the import record.
extern hxCVarSystem* cvarSystem;

namespace hxCVarHelpList {
// The head's value once the list is registered.
inline hxCVarHelp* RegisteredMarker() { return reinterpret_cast<hxCVarHelp*>(static_cast<intptr_t>(-1)); }
}  // namespace hxCVarHelpList

inline hxCVarHelp::hxCVarHelp(const char* cvarName_, const char* label_, const char* optionLabels_,
                              const char* optionValues_, int category_)
    : cvarName(cvarName_), label(label_), optionLabels(optionLabels_), optionValues(optionValues_),
      category(category_), next(nullptr) {
    if (staticEntries == hxCVarHelpList::RegisteredMarker()) {
        if (hxLib::cvarService != nullptr) hxLib::cvarService->RegisterCVarEditEntry(this);
    } else {
        if (staticEntries == nullptr) {
            staticEntries = this;
        } else {
            staticTail->next = this;
        }
        staticTail = this;
    }
}

inline void hxCVarHelp::RegisterStaticEntries() {
    if (staticEntries == hxCVarHelpList::RegisteredMarker() || hxLib::cvarService == nullptr) return;
    for (hxCVarHelp* entry = staticEntries; entry != nullptr; entry = entry->next) {
        hxLib::cvarService->RegisterCVarEditEntry(entry);
    }
    staticEntries = hxCVarHelpList::RegisteredMarker();
    staticTail = nullptr;
}
