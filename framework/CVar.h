// hxCVar: the console-variable handle that both deliverables declare their settings with. Its
// field order and the order of its virtual operations are part of the module contract.
#pragma once

#include "framework/CmdSystem.h"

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

// Offers candidate command lines for the variable named by the command's first argument.
typedef void (*hxArgCompletion)(const hxCmdArgs& args, hxCompletionCallback callback);

class hxCVar {
public:
    // A handle that is not yet registered reads its own declared default through holder.
    hxCVar(const char* name_, const char* value_, int flags_, const char* description_,
           hxArgCompletion completer_ = nullptr)
        : name(name_), value(value_), description(description_), flags(flags_ | CVF_STATIC),
          completer(completer_), holder(this) {}
    hxCVar(const char* name_, const char* value_, int flags_, const char* description_, float valueMin_,
           float valueMax_, hxArgCompletion completer_ = nullptr)
        : name(name_), value(value_), description(description_), flags(flags_ | CVF_STATIC),
          valueMin(valueMin_), valueMax(valueMax_), completer(completer_), holder(this) {}
    hxCVar(const char* name_, const char* value_, int flags_, const char* description_,
           const char** allowedValues_, hxArgCompletion completer_ = nullptr)
        : name(name_), value(value_), description(description_), flags(flags_ | CVF_STATIC),
          allowedValues(allowedValues_), completer(completer_), holder(this) {}
    hxCVar(const hxCVar&) = delete;
    hxCVar& operator=(const hxCVar&) = delete;

    // The engine's record overrides the four setters to store the value; a handle ignores them.
    virtual ~hxCVar() {}
    virtual void StoreText(const char*) {}
    virtual void StoreBool(bool) {}
    virtual void StoreInteger(int) {}
    virtual void StoreFloat(float) {}

    const char* GetName() const { return holder->name; }
    int GetFlags() const { return holder->flags; }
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

protected:
    const char* name;
    const char* value;
    const char* description;
    int flags;
    float valueMin = 1.0f;   // a range exists only while valueMin < valueMax
    float valueMax = -1.0f;
    const char** allowedValues = nullptr;
    hxArgCompletion completer;
    int intReading = 0;
    float floatReading = 0.0f;
    hxCVar* holder;
    hxCVar* next = nullptr;   // the module's static list of handles
};
