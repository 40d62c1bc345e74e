// hxInternalCVar, the one record behind every handle of a name, and hxCVarSystemLocal, the
// registry of all records with the set/list/archive commands and the info dictionaries.
#include "framework/console/CVarSystem.h"

#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/Dict.h"
#include "baselib/containers/HashIndex.h"
#include "baselib/containers/List.h"
#include "baselib/heap/Heap.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/CmdSystemLocal.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/session/Session.h"
#include "framework/async/AsyncNetwork.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cfloat>
#include <climits>

namespace {

constexpr int kValueStringsTag = 0;   // heap tag of a record's copy of its value strings

// Any of these keeps a variable from counting as a cheat.
constexpr int kNotCheatMask = CVF_USER_INFO | CVF_SERVER_INFO | CVF_NET_SYNC | CVF_NOT_CHEAT | CVF_INIT |
                              CVF_READ_ONLY | CVF_ARCHIVE | CVF_REPEATER_INFO;
static_assert(kNotCheatMask == 0x103ce00);

hxCommon* Common() { return hxLib::commonService; }

// Decimal reading by atoi rules, saturated at the int range instead of overflowing.
int ReadInteger(const char* text, bool* saturated = nullptr) {
    long long value = strtoll(text, nullptr, 10);
    const bool outside = value > INT_MAX || value < INT_MIN;
    if (saturated != nullptr) *saturated = outside;
    if (!outside) return static_cast<int>(value);
    return value > 0 ? INT_MAX : INT_MIN;
}

float ReadFloat(const char* text) { return strtof(text, nullptr); }

// Truncation toward zero, clamped: NaN reads 0 and out-of-range values the nearest int.
int TruncateToInt(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return INT_MAX;
    if (value <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(value);
}

// "%f", then trailing '0's and then trailing '.'s cut: 1.5 stays "1.5", 2 becomes "2".
const char* FloatToText(float value, char (&buffer)[64]) {
    snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(value));
    size_t length = strlen(buffer);
    while (length > 0 && buffer[length - 1] == '0') buffer[--length] = '\0';
    while (length > 0 && buffer[length - 1] == '.') buffer[--length] = '\0';
    return buffer;
}

// A number past the float range would be stored as "inf", which an integer variable reads as 0
// and so clamps to its minimum: it stops at the largest float, so every type saturates toward
// the side it was moving to.
float LimitToFinite(float value) {
    if (std::isinf(value)) return std::copysign(FLT_MAX, value);
    return value;
}

// glibc's strtof reads "nan", "inf" and "1e999" as non-finite numbers, which no reader of a
// setting (the mixer, a slider's thumb, a timer) survives: "nan" reads 0, as any other word
// does, and an infinity the largest float of its sign.
float FiniteReading(float value) {
    if (std::isnan(value)) return 0.0f;
    return LimitToFinite(value);
}

}  // namespace

class hxInternalCVar final : public hxCVar {
public:
    hxInternalCVar(const char* newName, const char* newValue, int newFlags);
    explicit hxInternalCVar(const hxCVar* handle);
    ~hxInternalCVar() override { FreeValueStrings(); }

    void StoreText(const char* text) override { Set(text, true, false); }
    void StoreBool(bool set) override { Set(set ? "1" : "0", true, false); }
    void StoreInteger(int number) override {
        char text[16];
        snprintf(text, sizeof(text), "%d", number);
        Set(text, true, false);
    }
    void StoreFloat(float number) override {
        char text[64];
        Set(FloatToText(number, text), true, false);
    }
    virtual void StoreTextFromServer(const char* text) { Set(text, true, true); }

    void Update(const hxCVar* handle);
    // False when a gate or the protection refused the change (and said so).
    bool Set(const char* text, bool force, bool fromServer);
    void Reset();

    const char* DefaultText() const { return defaultText.Text(); }
    void AddFlags(int added) { flags |= added; }
    void SetCompletion(hxArgCompletion newCompleter) { completer = newCompleter; }
    void ApplyCheatRule();

private:
    hxStr ownName;
    hxStr defaultText;
    hxStr ownValue;
    hxStr ownDescription;

    void AssignValue(const char* text) {
        ownValue = text;
        value = ownValue.Text();
    }
    void DeriveReadings();
    void CopyValueStrings(const char** strings);
    void FreeValueStrings();
};

// An editor entry with its own copies of the texts.
struct hxCVarHelpCopy : hxCVarHelp {
    explicit hxCVarHelpCopy(const hxCVarHelp& entry)
        : hxCVarHelp(entry),
          nameText(entry.cvarName),
          labelText(entry.label),
          optionLabelsText(entry.optionLabels),
          optionValuesText(entry.optionValues) {
        cvarName = nameText.Text();
        label = labelText.Text();
        optionLabels = optionLabelsText.Text();
        optionValues = optionValuesText.Text();
        next = nullptr;
    }
    hxCVarHelpCopy(const hxCVarHelpCopy&) = delete;
    hxCVarHelpCopy& operator=(const hxCVarHelpCopy&) = delete;

    hxStr nameText;
    hxStr labelText;
    hxStr optionLabelsText;
    hxStr optionValuesText;
};

class hxCVarSystemLocal final : public hxCVarSystem {
public:
    hxCVarSystemLocal() : nameHash(1024, 1024) {
        records.SetGranularity(16);
        editEntries.SetGranularity(16);
    }
    // The engine shuts the system down before the base library stops; a destructor run at exit
    // would free into pools that are already gone.
    ~hxCVarSystemLocal() override {}

    void Init() override;
    void Shutdown() override;
    bool IsInitialized() const override { return initialized; }

    void RegisterCVar(hxCVar* handle) override;
    void RegisterCVarEditEntry(const hxCVarHelp* entry) override;
    hxCVarHelp* GetCVarEditEntries(int categoryMask) override;

    hxCVar* FindCVar(const char* name) override { return FindInternal(name); }

    void SetCVarString(const char* name, const char* text, int flags) override { SetByName(name, text, flags); }
    void SetCVarBool(const char* name, bool value, int flags) override { SetByName(name, value ? "1" : "0", flags); }
    void SetCVarInteger(const char* name, int value, int flags) override {
        char text[16];
        snprintf(text, sizeof(text), "%d", value);
        SetByName(name, text, flags);
    }
    void SetCVarFloat(const char* name, float value, int flags) override {
        char text[64];
        SetByName(name, FloatToText(value, text), flags);
    }

    const char* GetCVarString(const char* name) const override {
        const hxInternalCVar* record = FindInternal(name);
        return record != nullptr ? record->StringValue() : "";
    }
    bool GetCVarBool(const char* name) const override {
        const hxInternalCVar* record = FindInternal(name);
        return record != nullptr && record->BoolValue();
    }
    int GetCVarInteger(const char* name) const override {
        const hxInternalCVar* record = FindInternal(name);
        return record != nullptr ? record->IntegerValue() : 0;
    }
    float GetCVarFloat(const char* name) const override {
        const hxInternalCVar* record = FindInternal(name);
        return record != nullptr ? record->FloatValue() : 0.0f;
    }

    bool Command(const hxCmdArgs& args) override;
    void ListVariableNames(void (*callback)(const char* name)) override;
    void CompleteVariableArguments(const char* commandText, void (*callback)(const char* text)) override;

    void SetModifiedFlags(int flags) override { modifiedFlags |= flags; }
    int GetModifiedFlags() const override { return modifiedFlags; }
    void ClearModifiedFlags(int flags) override { modifiedFlags &= ~flags; }

    void ResetFlaggedCVars(int flags) override;
    void RemoveFlaggedCompletions(int flags) override;
    const char* BuildInfoString(int flags) override;
    int PackFlaggedCVars(int flags, int unused, unsigned char* buffer, int size) override;
    void WriteFlaggedCVars(int flags, const char* setCmd, hxFile* file) override;
    void UnpackCVars(const unsigned char* buffer, int size) override;
    const hxDict* MoveCVarsToDict(int flags) override;
    void SetCVarsFromDict(const hxDict& dict) override;

    // The command handlers.
    static void Toggle(const hxCmdArgs& args);
    static void SetCommand(const hxCmdArgs& args, int addedFlags);
    static void Reset(const hxCmdArgs& args);
    static void ListCVars(const hxCmdArgs& args);
    static void Restart(const hxCmdArgs& args);
    static void IncrementOrDecrement(const hxCmdArgs& args, bool increment);

private:
    bool initialized = false;
    hxList<hxInternalCVar*> records;
    hxHashIndex nameHash;
    int modifiedFlags = 0;
    hxList<hxCVarHelpCopy*> editEntries;
    hxDict* moveDict = nullptr;    // made on first use, freed by Shutdown
    hxStr* infoString = nullptr;

    hxInternalCVar* FindInternal(const char* name) const;
    void Append(hxInternalCVar* record);
    void SetByName(const char* name, const char* text, int flags);
};

namespace {
hxCVarSystemLocal localCVarSystem;
}  // namespace

hxCVarSystem* cvarSystem = &localCVarSystem;

// ---------------------------------------------------------------------------------------------
// hxInternalCVar

hxInternalCVar::hxInternalCVar(const char* newName, const char* newValue, int newFlags) {
    ownName = newName;
    name = ownName.Text();
    AssignValue(newValue);
    defaultText = newValue;
    ownDescription = "";
    description = ownDescription.Text();
    flags = (newFlags & ~CVF_STATIC) | CVF_MODIFIED;
    valueMin = 1.0f;
    valueMax = -1.0f;
    allowedValues = nullptr;
    completer = nullptr;
    holder = this;
    DeriveReadings();
    ApplyCheatRule();
}

hxInternalCVar::hxInternalCVar(const hxCVar* handle) {
    ownName = handle->name;
    name = ownName.Text();
    AssignValue(handle->value);
    defaultText = handle->value;
    ownDescription = handle->description;
    description = ownDescription.Text();
    flags = handle->flags | CVF_MODIFIED;
    valueMin = handle->valueMin;
    valueMax = handle->valueMax;
    CopyValueStrings(handle->allowedValues);
    completer = handle->completer;
    holder = this;
    DeriveReadings();
    ApplyCheatRule();
}

// One heap block: the pointer list with its null terminator, then the texts.
void hxInternalCVar::CopyValueStrings(const char** strings) {
    allowedValues = nullptr;
    if (strings == nullptr) return;
    size_t count = 0;
    size_t textBytes = 0;
    for (; strings[count] != nullptr; count++) textBytes += strlen(strings[count]) + 1;
    const size_t listBytes = (count + 1) * sizeof(char*);
    char* block = static_cast<char*>(MemoryAlloc(listBytes + textBytes, kValueStringsTag));
    const char** list = reinterpret_cast<const char**>(block);
    char* text = block + listBytes;
    for (size_t i = 0; i < count; i++) {
        const size_t length = strlen(strings[i]) + 1;
        memcpy(text, strings[i], length);
        list[i] = text;
        text += length;
    }
    list[count] = nullptr;
    allowedValues = list;
}

void hxInternalCVar::FreeValueStrings() {
    if (allowedValues != nullptr) MemoryFree(const_cast<char**>(allowedValues));
    allowedValues = nullptr;
}

void hxInternalCVar::ApplyCheatRule() {
    if ((flags & kNotCheatMask) != 0 || hxStr::CompareNoCaseLimited(name, "ua_", 3) == 0) {
        flags &= ~CVF_CHEAT;
    } else {
        flags |= CVF_CHEAT;
    }
}

void hxInternalCVar::DeriveReadings() {
    const bool hasRange = valueMin < valueMax;
    if ((flags & CVF_BOOL) != 0) {
        intReading = ReadInteger(value) != 0 ? 1 : 0;
        floatReading = static_cast<float>(intReading);
        if (strcmp(value, "0") != 0 && strcmp(value, "1") != 0) AssignValue(intReading != 0 ? "1" : "0");
    } else if ((flags & CVF_INTEGER) != 0) {
        bool clamped = false;   // a saturated reading counts as clamped, so the text shows it
        intReading = ReadInteger(value, &clamped);
        if (hasRange) {
            if (static_cast<float>(intReading) < valueMin) {
                intReading = TruncateToInt(valueMin);
                clamped = true;
            } else if (static_cast<float>(intReading) > valueMax) {
                intReading = TruncateToInt(valueMax);
                clamped = true;
            }
        }
        if (clamped || !hxStr::IsNumeric(value) || strchr(value, '.') != nullptr) {
            char text[16];
            snprintf(text, sizeof(text), "%d", intReading);
            AssignValue(text);
        }
        floatReading = static_cast<float>(intReading);
    } else if ((flags & CVF_FLOAT) != 0) {
        floatReading = ReadFloat(value);
        bool clamped = false;
        if (hasRange) {
            // "nan" compares false with both bounds; a ranged variable never holds it.
            if (floatReading < valueMin || std::isnan(floatReading)) {
                floatReading = valueMin;
                clamped = true;
            } else if (floatReading > valueMax) {
                floatReading = valueMax;
                clamped = true;
            }
        } else {
            floatReading = FiniteReading(floatReading);
        }
        if (clamped || !hxStr::IsNumeric(value)) {
            char text[64];
            AssignValue(FloatToText(floatReading, text));
        }
        intReading = TruncateToInt(floatReading);
    } else if (allowedValues != nullptr) {
        intReading = 0;
        for (int i = 0; allowedValues[i] != nullptr; i++) {
            if (hxStr::CompareNoCase(value, allowedValues[i]) == 0) {
                intReading = i;
                break;
            }
        }
        if (allowedValues[0] != nullptr) AssignValue(allowedValues[intReading]);
        floatReading = static_cast<float>(intReading);
    } else if (strlen(value) < 32) {
        floatReading = FiniteReading(ReadFloat(value));
        intReading = TruncateToInt(floatReading);
    } else {
        floatReading = 0.0f;
        intReading = 0;
    }
}

void hxInternalCVar::Update(const hxCVar* handle) {
    if ((handle->flags & CVF_STATIC) != 0) {
        if ((flags & CVF_STATIC) != 0) {
            if (hxStr::CompareNoCase(defaultText.Text(), handle->value) != 0) {
                Common()->DeveloperWarning("CVar '%s' declared multiple times with different initial value", name);
            }
            constexpr int kTypeMask = CVF_BOOL | CVF_INTEGER | CVF_FLOAT;
            if ((flags & kTypeMask) != (handle->flags & kTypeMask)) {
                Common()->DeveloperWarning("CVar '%s' declared multiple times with different type", name);
            }
            if (valueMin != handle->valueMin || valueMax != handle->valueMax) {
                Common()->DeveloperWarning("CVar '%s' declared multiple times with different minimum/maximum",
                                           name);
            }
        }
        defaultText = handle->value;
        ownDescription = handle->description;
        description = ownDescription.Text();
        valueMin = handle->valueMin;
        valueMax = handle->valueMax;
        FreeValueStrings();
        CopyValueStrings(handle->allowedValues);
        completer = handle->completer;
        DeriveReadings();
        cvarSystem->SetModifiedFlags(handle->flags);
    }

    const int oldFlags = flags;
    flags |= handle->flags;
    ApplyCheatRule();
    // The readings must follow a type that the declaration brings to a variable made by a command.
    if (flags != oldFlags) DeriveReadings();

    if (defaultText.Length() == 0) {
        defaultText = handle->value;
    } else if (handle->value[0] != '\0' && hxStr::Compare(defaultText.Text(), handle->value) != 0) {
        Common()->DeveloperWarning("cvar \"%s\" given initial values: \"%s\" and \"%s\"\n", name,
                                   defaultText.Text(), handle->value);
    }
}

// The network game's gates stop changes only: the engine puts its own variables back to what
// they hold (a screenshot's search, a renderer start on a connected client), and a value that
// changes nothing is no change to refuse.
bool hxInternalCVar::Set(const char* text, bool force, bool fromServer) {
    hxStr stored(text != nullptr ? text : defaultText.Text());
    if ((flags & CVF_STRIP_CARET_SPACE) != 0) stored.Replace("^ ", "^");
    if ((flags & CVF_STRIP_TRAILING_SLASHES) != 0) {
        stored.RemoveTrailingChar('/');
        stored.RemoveTrailingChar('\\');
    }
    const bool same = (flags & CVF_CASE_SENSITIVE) != 0 ? hxStr::Compare(value, stored.Text()) == 0
                                                         : hxStr::CompareNoCase(value, stored.Text()) == 0;

    if (session != nullptr && session->IsNetworkGame() && !fromServer && !same) {
        if ((flags & CVF_NET_SYNC) != 0 && hxAsyncNetwork::clientActive) {
            Common()->Printf("%s is a synced over the network and cannot be changed on a multiplayer client.\n",
                             name);
            return false;
        }
        if ((flags & CVF_CHEAT) != 0 && !cvarSystem->GetCVarBool("net_allowCheats") &&
            hxAsyncNetwork::demoState != DEMO_PLAYING) {
            Common()->Printf("%s cannot be changed in multiplayer.\n", name);
            return false;
        }
    }

    if (!force) {
        if ((flags & CVF_READ_ONLY) != 0) {
            Common()->Printf("%s is read only.\n", name);
            return false;
        }
        if ((flags & CVF_INIT) != 0) {
            Common()->Printf("%s is write protected.\n", name);
            return false;
        }
    }

    if (same) return true;
    AssignValue(stored.Text());
    DeriveReadings();
    flags |= CVF_MODIFIED;
    cvarSystem->SetModifiedFlags(flags);
    return true;
}

void hxInternalCVar::Reset() {
    AssignValue(defaultText.Text());
    DeriveReadings();
}

// ---------------------------------------------------------------------------------------------
// hxCVarSystemLocal

void hxCVarSystemLocal::Init() {
    modifiedFlags = 0;
    if (cmdSystem != nullptr) {
        cmdSystem->AddCommand("toggle", Toggle, CMDFLAG_SYSTEM, "toggles a cvar");
        cmdSystem->AddCommand("set", [](const hxCmdArgs& args) { SetCommand(args, 0); }, CMDFLAG_SYSTEM,
                              "sets a cvar");
        cmdSystem->AddCommand("sets", [](const hxCmdArgs& args) { SetCommand(args, CVF_SERVER_INFO | CVF_ARCHIVE); },
                              CMDFLAG_SYSTEM, "sets a cvar and flags it as server info");
        cmdSystem->AddCommand("setr", [](const hxCmdArgs& args) { SetCommand(args, CVF_REPEATER_INFO | CVF_ARCHIVE); },
                              CMDFLAG_SYSTEM, "sets a cvar and flags it as repeater info");
        cmdSystem->AddCommand("setu", [](const hxCmdArgs& args) { SetCommand(args, CVF_USER_INFO | CVF_ARCHIVE); },
                              CMDFLAG_SYSTEM, "sets a cvar and flags it as user info");
        cmdSystem->AddCommand("sett", [](const hxCmdArgs& args) { SetCommand(args, CVF_TOOL); }, CMDFLAG_SYSTEM,
                              "sets a cvar and flags it as tool");
        cmdSystem->AddCommand("seta", [](const hxCmdArgs& args) { SetCommand(args, CVF_ARCHIVE); }, CMDFLAG_SYSTEM,
                              "sets a cvar and flags it as archive");
        cmdSystem->AddCommand("reset", Reset, CMDFLAG_SYSTEM, "resets a cvar");
        cmdSystem->AddCommand("listCvars", ListCVars, CMDFLAG_SYSTEM, "lists cvars");
        cmdSystem->AddCommand("cvar_restart", Restart, CMDFLAG_SYSTEM, "restart the cvar system");
        cmdSystem->AddCommand("inc", [](const hxCmdArgs& args) { IncrementOrDecrement(args, true); }, CMDFLAG_SYSTEM,
                              "increments the cvar integer value");
        cmdSystem->AddCommand("dec", [](const hxCmdArgs& args) { IncrementOrDecrement(args, false); }, CMDFLAG_SYSTEM,
                              "decrements the cvar integer value");
    }
    initialized = true;
}

void hxCVarSystemLocal::Shutdown() {
    for (int i = 0; i < records.Num(); i++) delete records[i];
    records.Clear();
    nameHash.Free();
    delete moveDict;
    moveDict = nullptr;
    delete infoString;
    infoString = nullptr;
    initialized = false;
    for (int i = 0; i < editEntries.Num(); i++) delete editEntries[i];
    editEntries.Clear();
}

hxInternalCVar* hxCVarSystemLocal::FindInternal(const char* name) const {
    if (name == nullptr) return nullptr;
    const int key = nameHash.KeyOfText(name, false);
    for (int i = nameHash.First(key); i != -1; i = nameHash.Next(i)) {
        if (hxStr::CompareNoCase(records[i]->GetName(), name) == 0) return records[i];
    }
    return nullptr;
}

void hxCVarSystemLocal::Append(hxInternalCVar* record) {
    const int index = records.Append(record);
    nameHash.Add(nameHash.KeyOfText(record->GetName(), false), index);
}

void hxCVarSystemLocal::RegisterCVar(hxCVar* handle) {
    handle->holder = handle;
    hxInternalCVar* record = FindInternal(handle->name);
    if (record != nullptr) {
        record->Update(handle);
    } else {
        record = new hxInternalCVar(handle);
        Append(record);
    }
    handle->holder = record;
}

// The copy keeps its own texts: the entry's may belong to a module that is unloaded later. An
// entry for a variable already listed replaces the old one, so a reloaded module adds none.
void hxCVarSystemLocal::RegisterCVarEditEntry(const hxCVarHelp* entry) {
    hxCVarHelpCopy* copy = new hxCVarHelpCopy(*entry);
    for (int i = 0; i < editEntries.Num(); i++) {
        if (hxStr::CompareNoCase(editEntries[i]->cvarName, copy->cvarName) == 0) {
            delete editEntries[i];
            editEntries[i] = copy;
            return;
        }
    }
    editEntries.Append(copy);
}

hxCVarHelp* hxCVarSystemLocal::GetCVarEditEntries(int categoryMask) {
    hxCVarHelp* first = nullptr;
    hxCVarHelp* last = nullptr;
    for (int i = 0; i < editEntries.Num(); i++) {
        hxCVarHelp* entry = editEntries[i];
        if ((entry->category & categoryMask) == 0) continue;
        entry->next = nullptr;
        if (last != nullptr) {
            last->next = entry;
        } else {
            first = entry;
        }
        last = entry;
    }
    return first;
}

void hxCVarSystemLocal::SetByName(const char* name, const char* text, int flags) {
    hxInternalCVar* record = FindInternal(name);
    if (record != nullptr) {
        record->StoreText(text);
        record->AddFlags(flags & ~CVF_STATIC);
        record->ApplyCheatRule();
    } else {
        Append(new hxInternalCVar(name, text, flags));
    }
}

namespace {

// A value typed by the operator that the variable could not take as it stands: its range or its
// list of values changed it, and the operator reads what it became.
void ReportAdjustedValue(const hxInternalCVar* record, const char* typed) {
    if (record == nullptr || typed == nullptr) return;
    const char** values = record->GetValueStrings();
    const int type = record->GetFlags() & (CVF_BOOL | CVF_INTEGER | CVF_FLOAT);
    if (values != nullptr && values[0] != nullptr && type == 0) {
        for (int i = 0; values[i] != nullptr; i++) {
            if (hxStr::CompareNoCase(typed, values[i]) == 0) return;
        }
        hxStr list;
        for (int i = 0; values[i] != nullptr; i++) {
            if (i > 0) list.AppendText(", ");
            list.AppendText(values[i]);
        }
        Common()->Printf("%s: \"%s\" is not one of %s: it is \"%s\"\n", record->GetName(), typed, list.Text(),
                         record->StringValue());
        return;
    }
    const float low = record->GetMinValue();
    const float high = record->GetMaxValue();
    if ((type == CVF_INTEGER || type == CVF_FLOAT) && low < high && hxStr::IsNumeric(typed)) {
        const double number = std::strtod(typed, nullptr);
        if (number < double(low) || number > double(high)) {
            char lowText[64];
            char highText[64];
            Common()->Printf("%s: %s is outside %s to %s: it is %s\n", record->GetName(), typed,
                             FloatToText(low, lowText), FloatToText(high, highText), record->StringValue());
            return;
        }
    }
    // A number read from text that is not one ("1e10" and "0x10" read their first digit, "abc"
    // and "yes" read 0) changes the setting as surely as a range does: "si_pure yes" would stop
    // a server being pure without a word.
    if (type == 0 || hxStr::Compare(typed, record->StringValue()) == 0) return;
    const char* kind = type == CVF_BOOL ? "is not 0 or 1" : type == CVF_INTEGER ? "is not a whole number"
                                                                                : "is not a plain number";
    Common()->Printf("%s: \"%s\" %s: it is %s\n", record->GetName(), typed, kind, record->StringValue());
}

}  // namespace

bool hxCVarSystemLocal::Command(const hxCmdArgs& args) {
    hxInternalCVar* record = FindInternal(args.Argv(0));
    if (record == nullptr) return false;
    if (args.Argc() == 1) {
        Common()->Printf("\"%s\" is:\"%s\"^7 default:\"%s\"\n", record->GetName(), record->StringValue(),
                         record->DefaultText());
        if (record->GetDescription()[0] != '\0') Common()->Printf("^7%s\n", record->GetDescription());
    } else if (record->Set(args.Args(1), false, false)) {
        ReportAdjustedValue(record, args.Args(1));
    }
    return true;
}

void hxCVarSystemLocal::ListVariableNames(void (*callback)(const char* name)) {
    for (int i = 0; i < records.Num(); i++) callback(records[i]->GetName());
}

void hxCVarSystemLocal::CompleteVariableArguments(const char* commandText, void (*callback)(const char* text)) {
    hxCmdArgs args(commandText, false);
    for (int i = 0; i < records.Num(); i++) {
        hxArgCompletion completion = records[i]->GetCompletion();
        if (completion != nullptr && hxStr::CompareNoCase(args.Argv(0), records[i]->GetName()) == 0) {
            completion(args, callback);
            return;
        }
    }
}

void hxCVarSystemLocal::ResetFlaggedCVars(int flags) {
    for (int i = 0; i < records.Num(); i++) {
        if ((records[i]->GetFlags() & flags) != 0) records[i]->Set(nullptr, true, true);
    }
}

void hxCVarSystemLocal::RemoveFlaggedCompletions(int flags) {
    for (int i = 0; i < records.Num(); i++) {
        if ((records[i]->GetFlags() & flags) != 0) records[i]->SetCompletion(nullptr);
    }
}

const char* hxCVarSystemLocal::BuildInfoString(int flags) {
    if (infoString == nullptr) infoString = new hxStr;
    *infoString = "";
    for (int i = 0; i < records.Num(); i++) {
        const hxInternalCVar* record = records[i];
        if ((record->GetFlags() & flags) == 0) continue;
        infoString->AppendChar('\\');
        infoString->AppendText(record->GetName());
        infoString->AppendChar('\\');
        infoString->AppendText(record->StringValue());
    }
    return infoString->Text();
}

namespace {

// True when the line, run from a script, is the one command setting the name; reading is then
// the value it sets.
bool RunsAsOneSet(const hxStr& line, const char* setCmd, const char* name, hxStr& reading) {
    if (hxCmdSystemLocal::FirstCommandLength(line.Text(), line.Length()) != line.Length()) return false;
    // A value too long for a command line is cut when read, as it always was; it still sets only
    // this variable.
    hxCmdArgs args;
    args.TokenizeString(line.Text(), false, true);
    if (args.Argc() < 2 || strcmp(args.Argv(0), setCmd) != 0 || strcmp(args.Argv(1), name) != 0) return false;
    reading = args.Args(2, -1);
    return true;
}

}  // namespace

// The command text knows no escapes: a value holding a double quote reads back from the usual
// double-quoted form cut at the quote, and the rest of a value with a ';' after an odd quote, or
// with a line break, runs as commands of its own. Such a value is written single-quoted when
// that reads back as written; one no form keeps whole (a line break, both kinds of quote) is
// written the usual way while that still sets just this variable, and is left out otherwise;
// either way the operator reads a warning.
void hxCVarSystemLocal::WriteFlaggedCVars(int flags, const char* setCmd, hxFile* file) {
    for (int i = 0; i < records.Num(); i++) {
        const hxInternalCVar* record = records[i];
        if ((record->GetFlags() & flags) == 0) continue;
        const char* name = record->GetName();
        const char* value = record->StringValue();
        const hxStr usual = hxStr(setCmd) + " " + name + " \"" + value + "\"";
        const hxStr quoted = hxStr(setCmd) + " " + name + " '" + value + "'";
        hxStr reading;
        const bool usualRuns = RunsAsOneSet(usual, setCmd, name, reading);
        if (usualRuns && reading == value) {
            file->Printf("%s\n", usual.Text());
        } else if (RunsAsOneSet(quoted, setCmd, name, reading) && reading == value) {
            file->Printf("%s\n", quoted.Text());
        } else if (usualRuns) {
            // The operator is told with or without developer mode: the value saved is not the one set.
            file->Printf("%s\n", usual.Text());
            RunsAsOneSet(usual, setCmd, name, reading);
            Common()->Printf("^3WARNING: %s holds both kinds of quote or a line break: it is saved as it reads back, "
                             "[%s]\n", name, reading.Text());
        } else {
            Common()->Printf("^3WARNING: %s cannot be written so that it sets only itself when read; it is left out\n",
                             name);
        }
    }
}

int hxCVarSystemLocal::PackFlaggedCVars(int flags, int, unsigned char* buffer, int size) {
    int used = 0;
    auto put = [&](const void* bytes, int count) {
        if (count > size - used) Common()->Error("cvar save buffer exceeded");
        memcpy(buffer + used, bytes, static_cast<size_t>(count));
        used += count;
    };
    for (int i = 0; i < records.Num(); i++) {
        const hxInternalCVar* record = records[i];
        const int recordFlags = record->GetFlags();
        if ((recordFlags & flags) == 0) continue;
        put(record->GetName(), static_cast<int>(strlen(record->GetName())) + 1);
        unsigned char bytes[4];
        if ((recordFlags & CVF_BOOL) != 0) {
            bytes[0] = record->IntegerValue() != 0 ? 1 : 0;
            put(bytes, 1);
        } else if ((recordFlags & (CVF_INTEGER | CVF_FLOAT)) != 0) {
            const uint32_t word = (recordFlags & CVF_INTEGER) != 0 ? static_cast<uint32_t>(record->IntegerValue())
                                                                   : std::bit_cast<uint32_t>(record->FloatValue());
            for (int b = 0; b < 4; b++) bytes[b] = static_cast<unsigned char>(word >> (8 * b));
            put(bytes, 4);
        } else {
            put(record->StringValue(), static_cast<int>(strlen(record->StringValue())) + 1);
        }
    }
    const unsigned char end = 0;
    put(&end, 1);
    return used;
}

// Every name and text must end inside the buffer and every fixed value fit in what remains;
// a record that does not stops the walk like an unknown name.
void hxCVarSystemLocal::UnpackCVars(const unsigned char* buffer, int size) {
    int offset = 0;
    auto textEnd = [&](int start) -> int {
        const void* zero = memchr(buffer + start, 0, static_cast<size_t>(size - start));
        return zero != nullptr ? static_cast<int>(static_cast<const unsigned char*>(zero) - buffer) : -1;
    };
    while (offset < size && buffer[offset] != 0) {
        const int nameEnd = textEnd(offset);
        if (nameEnd < 0) return;
        hxInternalCVar* record = FindInternal(reinterpret_cast<const char*>(buffer + offset));
        if (record == nullptr) return;
        offset = nameEnd + 1;
        const int recordFlags = record->GetFlags();
        if ((recordFlags & CVF_BOOL) != 0) {
            if (size - offset < 1) return;
            record->StoreBool((buffer[offset] & 1) != 0);
            offset += 1;
        } else if ((recordFlags & (CVF_INTEGER | CVF_FLOAT)) != 0) {
            if (size - offset < 4) return;
            uint32_t word = 0;
            for (int b = 0; b < 4; b++) word |= static_cast<uint32_t>(buffer[offset + b]) << (8 * b);
            if ((recordFlags & CVF_INTEGER) != 0) {
                record->StoreInteger(static_cast<int32_t>(word));
            } else {
                record->StoreFloat(std::bit_cast<float>(word));
            }
            offset += 4;
        } else {
            if (offset >= size) return;
            const int valueEnd = textEnd(offset);
            if (valueEnd < 0) return;
            record->StoreText(reinterpret_cast<const char*>(buffer + offset));
            offset = valueEnd + 1;
        }
    }
}

const hxDict* hxCVarSystemLocal::MoveCVarsToDict(int flags) {
    if (moveDict == nullptr) moveDict = new hxDict;
    moveDict->Clear();
    for (int i = 0; i < records.Num(); i++) {
        const hxInternalCVar* record = records[i];
        if ((record->GetFlags() & flags) != 0) moveDict->Set(record->GetName(), record->StringValue());
    }
    return moveDict;
}

void hxCVarSystemLocal::SetCVarsFromDict(const hxDict& dict) {
    for (int i = 0; i < dict.Count(); i++) {
        const hxKeyValue* pair = dict.PairAt(i);
        hxInternalCVar* record = FindInternal(pair->Key().Text());
        if (record != nullptr) record->StoreTextFromServer(pair->Value().Text());
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

// The new value is reported once it is set: a refused change prints only the refusal.
// A given value that is no number would store "nan", which then never reads as 0 again: such a
// line gets the usage, as one without a variable does.
void hxCVarSystemLocal::Toggle(const hxCmdArgs& args) {
    if (args.Argc() < 2 || (args.Argc() == 3 && std::isnan(ReadFloat(args.Argv(2))))) {
        Common()->Printf("usage:\n"
                         "   toggle <variable>  - toggles between 0 and 1\n"
                         "   toggle <variable> <value> - toggles between 0 and <value>\n"
                         "   toggle <variable> [string 1] [string 2]...[string n] - cycles through all strings\n");
        return;
    }
    hxInternalCVar* record = localCVarSystem.FindInternal(args.Argv(1));
    if (record == nullptr) {
        Common()->DeveloperWarning("Toggle_f: cvar \"%s\" not found", args.Argv(1));
        return;
    }
    if (args.Argc() > 3) {
        const int count = args.Argc() - 2;
        int next = 0;
        for (int i = 0; i < count; i++) {
            if (hxStr::CompareNoCase(record->StringValue(), args.Argv(2 + i)) == 0) {
                next = (i + 1) % count;
                break;
            }
        }
        const hxStr text(args.Argv(2 + next));
        if (record->Set(text.Text(), false, false)) Common()->Printf("set %s = %s\n", args.Argv(1), text.Text());
    } else {
        float newValue = 0.0f;
        if (record->FloatValue() == 0.0f) newValue = args.Argc() == 3 ? LimitToFinite(ReadFloat(args.Argv(2))) : 1.0f;
        char text[64];
        // The line shows what the variable holds once its range and type had their say.
        if (record->Set(FloatToText(newValue, text), false, false)) {
            Common()->Printf("set %s = %f\n", args.Argv(1), static_cast<double>(record->FloatValue()));
        }
    }
}

namespace {

// A name the console splits (white space, a control character, a quote, a ';') cannot be typed
// back, and its "seta" line would come back from the configuration as another name and value.
bool IsTypableName(const hxStr& name) {
    if (name.Length() == 0) return false;
    for (int i = 0; i < name.Length(); i++) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c <= ' ' || c == 127 || c == '"' || c == ';') return false;
    }
    return true;
}

}  // namespace

// A set of a name that nothing can name again (none at all, or one the console splits) would make
// a variable that "seta" writes into the configuration: such a line only gets the usage.
void hxCVarSystemLocal::SetCommand(const hxCmdArgs& args, int addedFlags) {
    const hxStr name(args.Argv(1));
    if (!IsTypableName(name)) {
        Common()->Printf("usage: %s <variable> <value>\n", args.Argv(0));
        return;
    }
    const bool created = localCVarSystem.FindInternal(name.Text()) == nullptr;
    localCVarSystem.SetByName(name.Text(), args.Args(2, -1), 0);
    hxInternalCVar* record = localCVarSystem.FindInternal(name.Text());
    if (!created) ReportAdjustedValue(record, args.Args(2, -1));
    if (addedFlags == 0) return;
    if (record == nullptr) return;
    record->AddFlags(addedFlags);
    // A variable this command made was judged a cheat before its flags came: judged again, a
    // "seta" of it on a running server can be repeated (or its saved line executed), and the
    // configuration is written with it.
    if (created) {
        record->ApplyCheatRule();
        localCVarSystem.SetModifiedFlags(addedFlags);
    }
}

void hxCVarSystemLocal::Reset(const hxCmdArgs& args) {
    if (args.Argc() != 2) {
        Common()->Printf("usage: reset <variable>\n");
        return;
    }
    hxInternalCVar* record = localCVarSystem.FindInternal(args.Argv(1));
    if (record != nullptr) record->Reset();
}

// An amount or modulus that is no number would store "nan" (an integer variable reads it as 0),
// and a missing variable is made only under a name that can be typed again: either gets the usage.
void hxCVarSystemLocal::IncrementOrDecrement(const hxCmdArgs& args, bool increment) {
    const hxStr name(args.Argv(1));
    const float amount = args.Argc() < 3 ? 1.0f : ReadFloat(args.Argv(2));
    const float modulus = args.Argc() > 3 ? ReadFloat(args.Argv(3)) : 0.0f;
    const bool usable = args.Argc() >= 2 && !std::isnan(amount) && !std::isnan(modulus) &&
                        (localCVarSystem.FindInternal(name.Text()) != nullptr || IsTypableName(name));
    if (!usable) {
        if (increment) {
            Common()->Printf("usage:\n"
                             "   inc <variable>                  - adds 1 to variable\n"
                             "   inc <variable> <amount>         - adds <amount>\n"
                             "   inc <variable> <amount> <value> - adds <amount> then mods by <value>\n");
        } else {
            Common()->Printf("usage:\n"
                             "   dec <variable>                  - subtracts 1 to variable\n"
                             "   dec <variable> <amount>         - subtracts <amount>\n"
                             "   dec <variable> <amount> <value> - subtracts <amount> then mods by <value>\n");
        }
        return;
    }
    float newValue = localCVarSystem.GetCVarFloat(name.Text());
    newValue = increment ? newValue + amount : newValue - amount;
    // A modulus of 0 would store "nan"; the sum is kept instead.
    if (modulus != 0.0f) newValue = std::fmod(newValue, modulus);
    newValue = LimitToFinite(newValue);
    // A change that a gate refused is not reported as made: the refusal says what happened. The
    // step is typed at a console as the value itself would be, so read-only and write-protected
    // variables refuse it: forced, "dec net_serverDedicated" made a dedicated server start
    // OpenGL, and end for want of a display.
    hxInternalCVar* record = localCVarSystem.FindInternal(name.Text());
    if (record != nullptr) {
        char text[64];
        if (!record->Set(FloatToText(newValue, text), false, false)) return;
    } else {
        localCVarSystem.SetCVarFloat(name.Text(), newValue, 0);
        record = localCVarSystem.FindInternal(name.Text());
    }
    // The line shows what the variable holds once its range and type had their say.
    const float stored = record != nullptr ? record->FloatValue() : newValue;
    Common()->Printf("set %s = %g\n", name.Text(), static_cast<double>(stored));
}

namespace {

bool IsWrapBreak(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u <= 32 || u >= 128 || c == ',' || c == '/' || c == '\\';
}

// Breaks the text at the last break character before each full line, dropping that character.
// A full line without one is cut where it stands, so that every line makes progress.
void AppendWrapped(hxStr& out, const char* text, int width, const char* breakText) {
    const char* lineStart = text;
    const char* p = text;
    while (*p != '\0') {
        if (p - lineStart >= width || *p == '\n') {
            const char* q = p;
            while (q > lineStart && !IsWrapBreak(*q)) q--;
            if (IsWrapBreak(*q)) {
                out.AppendCounted(lineStart, static_cast<int32_t>(q - lineStart));
                out.AppendText(breakText);
                lineStart = p = q + 1;
                continue;
            }
            out.AppendCounted(lineStart, static_cast<int32_t>(p - lineStart));
            out.AppendText(breakText);
            lineStart = p;
        }
        p++;
    }
    out.AppendText(lineStart);
}

int CompareRecordNames(hxInternalCVar* const* a, hxInternalCVar* const* b) {
    return hxStr::CompareNoCase((*a)->GetName(), (*b)->GetName());
}

}  // namespace

void hxCVarSystemLocal::ListCVars(const hxCmdArgs& args) {
    enum { SHOW_VALUE, SHOW_DESCRIPTION, SHOW_TYPE, SHOW_FLAGS } mode = SHOW_VALUE;
    int searchStart = 1;
    if (hxStr::Compare(args.Argv(1), "-") == 0 || hxStr::Compare(args.Argv(1), "/") == 0) {
        const char* option = args.Argv(2);
        if (hxStr::CompareNoCase(option, "help") == 0 || hxStr::CompareNoCase(option, "?") == 0) {
            mode = SHOW_DESCRIPTION;
            searchStart = 3;
        } else if (hxStr::CompareNoCase(option, "type") == 0 || hxStr::CompareNoCase(option, "range") == 0) {
            mode = SHOW_TYPE;
            searchStart = 3;
        } else if (hxStr::CompareNoCase(option, "flags") == 0) {
            mode = SHOW_FLAGS;
            searchStart = 3;
        }
    }
    hxStr match(args.Args(searchStart, -1));
    match.Replace(" ", "");

    hxList<hxInternalCVar*> list;
    list.SetGranularity(16);
    for (int i = 0; i < localCVarSystem.records.Num(); i++) {
        hxInternalCVar* record = localCVarSystem.records[i];
        if ((record->GetFlags() & -1) == 0) continue;
        if (match.Length() > 0 && !hxStr::MatchWildcard(match.Text(), record->GetName(), false)) continue;
        list.Append(record);
    }
    list.Sort(CompareRecordNames);

    for (int i = 0; i < list.Num(); i++) {
        const hxInternalCVar* record = list[i];
        const int flags = record->GetFlags();
        const char* name = record->GetName();
        char minText[64];
        char maxText[64];
        switch (mode) {
            case SHOW_VALUE:
                Common()->Printf("%-32s ^7\"%s\"\n", name, record->StringValue());
                break;
            case SHOW_DESCRIPTION: {
                hxStr wrapped;
                AppendWrapped(wrapped, record->GetDescription(), 44, "\n                                 ");
                Common()->Printf("%-32s ^7%s\n", name, wrapped.Text());
                break;
            }
            case SHOW_TYPE: {
                const bool hasRange = record->GetMinValue() < record->GetMaxValue();
                if ((flags & CVF_BOOL) != 0) {
                    Common()->Printf("%-32s ^5bool\n", name);
                } else if ((flags & CVF_INTEGER) != 0) {
                    if (hasRange) {
                        Common()->Printf("%-32s ^2int ^7[%d, %d]\n", name, TruncateToInt(record->GetMinValue()),
                                         TruncateToInt(record->GetMaxValue()));
                    } else {
                        Common()->Printf("%-32s ^2int\n", name);
                    }
                } else if ((flags & CVF_FLOAT) != 0) {
                    if (hasRange) {
                        Common()->Printf("%-32s ^1float ^7[%s, %s]\n", name, FloatToText(record->GetMinValue(), minText),
                                         FloatToText(record->GetMaxValue(), maxText));
                    } else {
                        Common()->Printf("%-32s ^1float\n", name);
                    }
                } else if (record->GetValueStrings() != nullptr) {
                    const char** strings = record->GetValueStrings();
                    Common()->Printf("%-32s ^7string ^7[", name);
                    for (int j = 0; strings[j] != nullptr; j++) Common()->Printf(j == 0 ? "^7%s" : "^7, %s", strings[j]);
                    Common()->Printf("^7]\n");
                } else {
                    Common()->Printf("%-32s ^7string\n", name);
                }
                break;
            }
            case SHOW_FLAGS: {
                hxStr line;
                line.AppendText((flags & CVF_BOOL)      ? "^5B "
                                : (flags & CVF_INTEGER) ? "^2I "
                                : (flags & CVF_FLOAT)   ? "^1F "
                                                        : "^7S ");
                line.AppendText((flags & CVF_SYSTEM)     ? "^7SYS  "
                                : (flags & CVF_RENDERER) ? "^7RNDR "
                                : (flags & CVF_SOUND)    ? "^7SND  "
                                : (flags & CVF_GUI)      ? "^7GUI  "
                                : (flags & CVF_GAME)     ? "^7GAME "
                                : (flags & CVF_TOOL)     ? "^7TOOL "
                                                         : "^7     ");
                static const struct {
                    int flag;
                    const char* code;
                } columns[] = {{CVF_USER_INFO, "UI "}, {CVF_SERVER_INFO, "SI "}, {CVF_REPEATER_INFO, "RI "},
                               {CVF_STATIC, "ST "},    {CVF_CHEAT, "CH "},       {CVF_INIT, "IN "},
                               {CVF_READ_ONLY, "RO "}, {CVF_ARCHIVE, "AR "},     {CVF_MODIFIED, "MO "}};
                for (const auto& column : columns) line.AppendText((flags & column.flag) != 0 ? column.code : "   ");
                Common()->Printf("%-32s %s\n", name, line.Text());
                break;
            }
        }
    }

    Common()->Printf("\n%i cvars listed\n\n", list.Num());
    Common()->Printf("listCvar [search string]          = list cvar values\n"
                     "listCvar -help [search string]    = list cvar descriptions\n"
                     "listCvar -type [search string]    = list cvar types\n"
                     "listCvar -flags [search string]   = list cvar flags\n");
}

void hxCVarSystemLocal::Restart(const hxCmdArgs&) {
    hxCVarSystemLocal& system = localCVarSystem;
    for (int i = 0; i < system.records.Num();) {
        hxInternalCVar* record = system.records[i];
        const int flags = record->GetFlags();
        if ((flags & (CVF_INIT | CVF_READ_ONLY)) != 0) {
            i++;
        } else if ((flags & CVF_STATIC) != 0) {
            if ((flags & CVF_KEEP_ON_RESTART) == 0) record->Reset();
            i++;
        } else {
            system.nameHash.RemoveIndex(system.nameHash.KeyOfText(record->GetName(), false), i);
            system.records.RemoveIndex(i);
            delete record;
        }
    }
}
