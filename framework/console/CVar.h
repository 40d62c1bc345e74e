// hxCVar: the console-variable handle that both deliverables declare their settings with. Its
// field order and the order of its virtual operations are part of the module contract.
#pragma once

#include "baselib/Lib.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"

#include <cstdint>

// Flag word of a console variable.
constexpr int CVF_BOOL = 0x1;
constexpr int CVF_INTEGER = 0x2;
constexpr int CVF_FLOAT = 0x4;
constexpr int CVF_SYSTEM = 0x8;
constexpr int CVF_RENDERER = 0x10;
constexpr int CVF_SOUND = 0x20;
constexpr int CVF_GUI = 0x40;
constexpr int CVF_GAME = 0x80;
constexpr int CVF_TOOL = 0x100;
constexpr int CVF_USER_INFO = 0x200;
constexpr int CVF_SERVER_INFO = 0x400;
constexpr int CVF_NET_SYNC = 0x800;
constexpr int CVF_STATIC = 0x1000;
constexpr int CVF_CHEAT = 0x2000;
constexpr int CVF_NOT_CHEAT = 0x4000;
constexpr int CVF_INIT = 0x8000;
constexpr int CVF_READ_ONLY = 0x10000;
constexpr int CVF_ARCHIVE = 0x20000;
constexpr int CVF_MODIFIED = 0x40000;
constexpr int CVF_MOTD_STATS = 0x80000;
constexpr int CVF_KEEP_ON_RESTART = 0x100000;
constexpr int CVF_CASE_SENSITIVE = 0x200000;
constexpr int CVF_STRIP_CARET_SPACE = 0x400000;
constexpr int CVF_STRIP_TRAILING_SLASHES = 0x800000;
constexpr int CVF_REPEATER_INFO = 0x1000000;

class hxCVar {
public:
    // A handle that is not yet registered reads its own declared default through holder.
    hxCVar(const char* name_, const char* value_, int flags_, const char* description_,
           hxArgCompletion completer_ = nullptr) {
        Construct(name_, value_, flags_, description_, 1.0f, -1.0f, nullptr, completer_);
    }
    hxCVar(const char* name_, const char* value_, int flags_, const char* description_, float valueMin_,
           float valueMax_, hxArgCompletion completer_ = nullptr) {
        Construct(name_, value_, flags_, description_, valueMin_, valueMax_, nullptr, completer_);
    }
    hxCVar(const char* name_, const char* value_, int flags_, const char* description_,
           const char** allowedValues_, hxArgCompletion completer_ = nullptr) {
        Construct(name_, value_, flags_, description_, 1.0f, -1.0f, allowedValues_, completer_);
    }
    hxCVar(const hxCVar&) = delete;
    hxCVar& operator=(const hxCVar&) = delete;

    // The engine's record overrides the four setters to store the value; a handle ignores them.
    virtual ~hxCVar() {}
    virtual void StoreText(const char*) {}
    virtual void StoreBool(bool) {}
    virtual void StoreInteger(int) {}
    virtual void StoreFloat(float) {}

    const char* GetName() const { return holder->name; }
    const char* GetDescription() const { return holder->description; }
    int GetFlags() const { return holder->flags; }
    float GetMinValue() const { return holder->valueMin; }
    float GetMaxValue() const { return holder->valueMax; }
    const char** GetValueStrings() const { return holder->allowedValues; }
    hxArgCompletion GetCompletion() const { return holder->completer; }
    const char* StringValue() const { return holder->value; }
    bool BoolValue() const { return holder->intReading != 0; }
    int IntegerValue() const { return holder->intReading; }
    float FloatValue() const { return holder->floatReading; }
    bool IsModified() const { return (holder->flags & CVF_MODIFIED) != 0; }
    void ClearModified() { holder->flags &= ~CVF_MODIFIED; }

    void SetString(const char* text) { holder->StoreText(text); }
    void SetBool(bool set) { holder->StoreBool(set); }
    void SetInteger(int number) { holder->StoreInteger(number); }
    void SetFloat(float number) { holder->StoreFloat(number); }

    // Registers every handle of this module's static list with the console-variable system;
    // handles constructed afterwards register at once.
    static void RegisterStaticVars();
    // Registers the handles of the static list again, after the console-variable system was shut
    // down and started anew (tests run the system more than once in one process).
    static void RegisterStaticVarsAgain();
    // Takes the completion of every registered handle of the static list out of the
    // console-variable system, so that no function of an unloaded module stays behind.
    static void RemoveStaticCompletions();

protected:
    hxCVar() = default;   // for the engine's record, which fills the fields itself

    const char* name = nullptr;
    const char* value = nullptr;
    const char* description = nullptr;
    int flags = 0;
    float valueMin = 1.0f;   // a range exists only while valueMin < valueMax
    float valueMax = -1.0f;
    const char** allowedValues = nullptr;
    hxArgCompletion completer = nullptr;
    int intReading = 0;
    float floatReading = 0.0f;
    hxCVar* holder = this;
    hxCVar* next = nullptr;   // the module's static list of handles

private:
    friend class hxInternalCVar;
    friend class hxCVarSystemLocal;

    void Construct(const char* name_, const char* value_, int flags_, const char* description_, float valueMin_,
                   float valueMax_, const char** allowedValues_, hxArgCompletion completer_);

    // The head of the module's static list; hidden visibility gives each deliverable its own.
    // Once the list is registered it holds RegisteredMarker().
    static inline hxCVar* staticVars = nullptr;
    // The list as it was when it was registered; its links stay as they were.
    static inline hxCVar* registeredVars = nullptr;
    static hxCVar* RegisteredMarker() { return reinterpret_cast<hxCVar*>(static_cast<intptr_t>(-1)); }
};

inline void hxCVar::Construct(const char* name_, const char* value_, int flags_, const char* description_,
                              float valueMin_, float valueMax_, const char** allowedValues_,
                              hxArgCompletion completer_) {
    name = name_;
    value = value_;
    description = description_;
    flags = flags_ | CVF_STATIC;
    valueMin = valueMin_;
    valueMax = valueMax_;
    allowedValues = allowedValues_;
    completer = completer_;
    intReading = 0;
    floatReading = 0.0f;
    holder = this;
    if (staticVars == RegisteredMarker()) {
        next = nullptr;
        if (hxLib::cvarService != nullptr) hxLib::cvarService->RegisterCVar(this);
    } else {
        next = staticVars;
        staticVars = this;
    }
}

inline void hxCVar::RegisterStaticVars() {
    if (staticVars == RegisteredMarker() || hxLib::cvarService == nullptr) return;
    for (hxCVar* handle = staticVars; handle != nullptr; handle = handle->next) {
        hxLib::cvarService->RegisterCVar(handle);
    }
    registeredVars = staticVars;
    staticVars = RegisteredMarker();
}

inline void hxCVar::RegisterStaticVarsAgain() {
    if (staticVars != RegisteredMarker() || hxLib::cvarService == nullptr) return;
    for (hxCVar* handle = registeredVars; handle != nullptr; handle = handle->next) {
        hxLib::cvarService->RegisterCVar(handle);
    }
}

inline void hxCVar::RemoveStaticCompletions() {
    if (staticVars != RegisteredMarker() || hxLib::cvarService == nullptr) return;
    for (hxCVar* handle = registeredVars; handle != nullptr; handle = handle->next) {
        if (handle->completer == nullptr) continue;
        // Declaring the handle again without its completion clears the system's copy; the
        // handle keeps its own for a later start.
        const hxArgCompletion completion = handle->completer;
        handle->completer = nullptr;
        hxLib::cvarService->RegisterCVar(handle);
        handle->completer = completion;
    }
}
