// The window variables' text forms, state-key views and save records.
#include "gui/WinVar.h"

#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "gui/Window.h"
#include "gui/WindowEdit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Gives GUI window variables their text forms, their link to a state dictionary and their save
// records. Binding either records a dictionary and key or sets a literal through SetText. Once a
// dictionary is set, the typed Bind calls Refresh to fetch the value. Refresh copies from the
// dictionary into data, while Push writes the text form back under the same key. Save records
// start with the evaluated byte followed by the value, so each load must read in exactly the order
// its save wrote.
int HeapBytes(const hxStr& text) { return text.Allocated() > hxStr::kInternalSize ? text.Allocated() : 0; }

// The length leaves out the terminator, so "ab" is written as 2 and two bytes, and an empty text
// as a lone 0.
void WriteSaveString(hxFile* file, const char* text) {
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    file->WriteInt(length);
    if (length > 0) file->Write(text, length);
}

// Reads what WriteSaveString wrote. `out` is replaced only after the whole text has arrived, so a
// failed read leaves it alone.
bool ReadSaveString(hxFile* file, hxStr& out) {
    int32_t length = 0;
    if (file->ReadInt(length) != 4) return false;
    // Checking against the bytes left comes before the allocation: with 10 bytes left, a length of
    // 11 is refused instead of sizing a buffer.
    const int left = file->Length() - file->Tell();
    if (length < 0 || length > left) return false;
    hxStr text;
    if (length > 0) {
        char* buffer = new char[static_cast<size_t>(length) + 1];
        const int got = file->Read(buffer, length);
        buffer[length] = '\0';
        if (got != length) {
            delete[] buffer;
            return false;
        }
        // The assignment gets only a char pointer, so the terminator set above is what ends the
        // text.
        text = buffer;
        delete[] buffer;
    }
    out = text;
    return true;
}

// Reads the same record as ReadSaveString without asking the file for its length or position.
// `out` again changes only on success.
bool ReadStreamString(hxFile* file, hxStr& out) {
    int32_t length = 0;
    if (file->ReadInt(length) != 4 || length < 0) return false;
    // Read in steps, so a length the stream does not hold never allocates more than it gave.
    constexpr int32_t STEP = 4096;
    hxStr text;
    char buffer[STEP + 1];
    // A length of 10000 is read as 4096, 4096 and 1808 bytes; the first short read ends it with
    // false.
    for (int32_t done = 0; done < length;) {
        const int32_t want = length - done < STEP ? length - done : STEP;
        if (file->Read(buffer, want) != want) return false;
        buffer[want] = '\0';
        text.AppendCounted(buffer, want);
        done += want;
    }
    out = text;
    return true;
}

namespace {

// Four floats from "a,b,c,d" or "a b c d"; components the text does not give stay as they were.
void ParseFloats(const char* text, float* values, int count) {
    if (text == nullptr) return;
    // One comma anywhere puts the whole text in comma mode. For four components, "1,2 3" then
    // gives 1 and 2 and stops, because no comma follows the 2.
    const bool comma = std::strchr(text, ',') != nullptr;
    const char* p = text;
    for (int i = 0; i < count; i++) {
        while (*p == ' ' || *p == '\t' || (comma && *p == ',')) p++;
        char* end = nullptr;
        const float value = std::strtof(p, &end);
        // strtof leaves `end` at `p` when it finds no number. Without this return its 0 would
        // overwrite components the text does not give.
        if (end == p) return;
        values[i] = value;
        p = end;
        while (*p == ' ' || *p == '\t') p++;
        if (comma) {
            if (*p != ',' && i + 1 < count) return;
        }
    }
}

// Any nonzero byte counts as true; `value` is untouched when the read fails.
bool ReadByte(hxFile* file, bool& value) {
    uint8_t b = 0;
    if (file->Read(&b, 1) != 1) return false;
    value = b != 0;
    return true;
}

void WriteByte(hxFile* file, bool value) {
    const uint8_t b = value ? 1 : 0;
    file->Write(&b, 1);
}

// A failure partway leaves the earlier floats stored. hxWinVec2 and hxWinRectangle read into a
// local array, so their data changes only after a full read.
bool ReadFloats(hxFile* file, float* values, int count) {
    for (int i = 0; i < count; i++) {
        if (file->ReadFloat(values[i]) != 4) return false;
    }
    return true;
}

}  // namespace

// ---- the base -------------------------------------------------------------------------------

void hxWinVar::Bind(const char* text, hxWindow* owner) { varEdit->Bind(this, text, owner); }

// "gui::health" with an owner ties the variable to the key "health" in the owner's state. Without
// an owner, or without that prefix, the text is a literal value; null counts as empty.
void hxWinVar::BindBase(const char* text, hxWindow* owner) {
    if (text == nullptr) text = "";
    if (owner != nullptr && std::strncmp(text, "gui::", 5) == 0) {
        stateDict = owner->StateDict();
        name = text + 5;
        owner->AddRefreshVar(this);
        return;
    }
    SetText(text);
}

int hxWinVar::ByteSize() const { return 44 + HeapBytes(name); }

// A leading '*' means the rest of the name is a key whose value is the real key: "*slot" with slot
// set to "ammo" gives "ammo". It is resolved on each call, so changing slot redirects the
// variable. Only one level is followed, and a missing slot gives an empty key, which KeyValue and
// Push treat as no key.
hxStr hxWinVar::EffectiveKey() const {
    if (name.Length() > 0 && name[0] == '*') {
        if (stateDict == nullptr) return hxStr();
        return hxStr(stateDict->GetString(name.Text() + 1, ""));
    }
    return name;
}

// Null means there is no dictionary or no key, and the Refresh methods then keep their data. A key
// the dictionary lacks gives `fallback` instead, so the variable is reset to that value.
const char* hxWinVar::KeyValue(const char* fallback) const {
    if (stateDict == nullptr) return nullptr;
    const hxStr key = EffectiveKey();
    if (key.Length() == 0) return nullptr;
    return stateDict->GetString(key.Text(), fallback);
}

// Does nothing for a variable without a dictionary or key, so setters can call it without checking
// first.
void hxWinVar::Push() const {
    if (stateDict == nullptr) return;
    const hxStr key = EffectiveKey();
    if (key.Length() == 0) return;
    stateDict->Set(key.Text(), Text());
}

// Shared by all variables, so it must be true only while an exact restore runs.
// hxWinBackground::TakeRestoredText shows its effect on empty names.
bool hxWinVar::restoringExactly = false;

// ---- strings --------------------------------------------------------------------------------

void hxWinStr::Bind(const char* text, hxWindow* owner) {
    hxWinVar::Bind(text, owner);
    // BindBase only records the key, so the current state value is fetched here.
    if (stateDict != nullptr) Refresh();
}

// The data is set before Push, since Push sends the variable's text form to the state.
void hxWinStr::SetText(const char* text) {
    data = text != nullptr ? text : "";
    Push();
}

// Assigns data directly instead of through SetText, so reading the state does not write it back. A
// missing key empties the string.
void hxWinStr::Refresh() {
    const char* value = KeyValue("");
    if (value != nullptr) data = value;
}

int hxWinStr::ByteSize() const { return hxWinVar::ByteSize() + HeapBytes(data); }

void hxWinStr::SaveToSaveGame(hxFile* file) const {
    WriteByte(file, evaluated);
    WriteSaveString(file, data.Text());
}

bool hxWinStr::LoadFromSaveGame(hxFile* file) {
    hxStr text;
    if (!ReadByte(file, evaluated) || !ReadSaveString(file, text)) return false;
    TakeRestoredText(text);
    return true;
}

// Same record layout as the save game; only the string reader differs, as this one needs no file
// length.
bool hxWinStr::LoadFromDemo(hxFile* file) {
    hxStr text;
    if (!ReadByte(file, evaluated) || !ReadStreamString(file, text)) return false;
    TakeRestoredText(text);
    return true;
}

// ---- numbers --------------------------------------------------------------------------------

void hxWinBool::Bind(const char* text, hxWindow* owner) {
    hxWinVar::Bind(text, owner);
    if (stateDict != nullptr) Refresh();
}
// The text is read as a number: "2" is true, while "true" has no digits, reads as 0 and gives
// false.
void hxWinBool::SetText(const char* text) { Set(std::atoi(text != nullptr ? text : "0") != 0); }
void hxWinBool::Refresh() {
    const char* value = KeyValue("0");
    if (value != nullptr) data = std::atoi(value) != 0;
}
void hxWinBool::SaveToSaveGame(hxFile* file) const {
    WriteByte(file, evaluated);
    WriteByte(file, data);
}
bool hxWinBool::LoadFromSaveGame(hxFile* file) { return ReadByte(file, evaluated) && ReadByte(file, data); }

void hxWinInt::Bind(const char* text, hxWindow* owner) {
    hxWinVar::Bind(text, owner);
    if (stateDict != nullptr) Refresh();
}
void hxWinInt::SetText(const char* text) { Set(std::atoi(text != nullptr ? text : "0")); }
void hxWinInt::Refresh() {
    const char* value = KeyValue("0");
    if (value != nullptr) data = std::atoi(value);
}
// The text is kept in textForm so the pointer outlives this call; the next Text() call replaces
// it. The longest int, "-2147483648", needs 12 bytes with its terminator.
const char* hxWinInt::Text() const {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%i", data);
    textForm = buffer;
    return textForm.Text();
}
void hxWinInt::SaveToSaveGame(hxFile* file) const {
    WriteByte(file, evaluated);
    file->WriteInt(data);
}
bool hxWinInt::LoadFromSaveGame(hxFile* file) { return ReadByte(file, evaluated) && file->ReadInt(data) == 4; }

void hxWinFloat::Bind(const char* text, hxWindow* owner) {
    hxWinVar::Bind(text, owner);
    if (stateDict != nullptr) Refresh();
}
void hxWinFloat::SetText(const char* text) { SetFloat(static_cast<float>(std::atof(text != nullptr ? text : "0"))); }
void hxWinFloat::Refresh() {
    const char* value = KeyValue("0");
    if (value != nullptr) data = static_cast<float>(std::atof(value));
}
// Six decimals, so 0.5 becomes "0.500000". Even the largest float takes fewer than 64 characters
// in this form.
const char* hxWinFloat::Text() const {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%f", data);
    textForm = buffer;
    return textForm.Text();
}
void hxWinFloat::SaveToSaveGame(hxFile* file) const {
    WriteByte(file, evaluated);
    file->WriteFloat(data);
}
bool hxWinFloat::LoadFromSaveGame(hxFile* file) { return ReadByte(file, evaluated) && file->ReadFloat(data) == 4; }

// ---- vectors --------------------------------------------------------------------------------

void hxWinVec2::Bind(const char* text, hxWindow* owner) {
    hxWinVar::Bind(text, owner);
    if (stateDict != nullptr) Refresh();
}
// Starts from the current components, so setting "5" on (1, 2) gives (5, 2).
void hxWinVec2::SetText(const char* text) {
    float v[2] = {data.x, data.y};
    ParseFloats(text, v, 2);
    Set(hxVec2(v[0], v[1]));
}
void hxWinVec2::Refresh() {
    // KeyValue serves here only as the test for a dictionary and a usable key, which makes the
    // stateDict access below valid.
    if (KeyValue("") == nullptr) return;
    stateDict->GetVec2(EffectiveKey().Text(), "0 0", data);
}
// The text form rounds to two decimals, so 0.126 reads "0.13"; the save record writes the floats
// themselves.
const char* hxWinVec2::Text() const {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.2f %.2f", data.x, data.y);
    textForm = buffer;
    return textForm.Text();
}
void hxWinVec2::SaveToSaveGame(hxFile* file) const {
    WriteByte(file, evaluated);
    file->WriteFloat(data.x);
    file->WriteFloat(data.y);
}
bool hxWinVec2::LoadFromSaveGame(hxFile* file) {
    float v[2];
    if (!ReadByte(file, evaluated) || !ReadFloats(file, v, 2)) return false;
    data = hxVec2(v[0], v[1]);
    return true;
}

namespace {
// Writes into the caller's string, so the returned pointer lasts until that string changes.
const char* FourText(hxStr& out, float a, float b, float c, float d) {
    char buffer[128];
    std::snprintf(buffer, sizeof(buffer), "%.2f %.2f %.2f %.2f", a, b, c, d);
    out = buffer;
    return out.Text();
}
}  // namespace

void hxWinVec4::Bind(const char* text, hxWindow* owner) {
    hxWinVar::Bind(text, owner);
    if (stateDict != nullptr) Refresh();
}
void hxWinVec4::SetText(const char* text) {
    float v[4] = {data.x, data.y, data.z, data.w};
    ParseFloats(text, v, 4);
    SetVector(hxVec4(v[0], v[1], v[2], v[3]));
}
// Changes a copy and hands it to SetVector, so one component takes the same path as a whole new
// vector. The indexing relies on x, y, z and w lying next to each other; other indices are
// ignored.
void hxWinVec4::SetComponent(int index, float value) {
    if (index < 0 || index > 3) return;
    hxVec4 v = data;
    (&v.x)[index] = value;
    SetVector(v);
}
float hxWinVec4::Component(int index) const { return index >= 0 && index < 4 ? (&data.x)[index] : 0.0f; }
void hxWinVec4::Refresh() {
    if (KeyValue("") == nullptr) return;
    stateDict->GetVec4(EffectiveKey().Text(), "0 0 0 0", data);
}
const char* hxWinVec4::Text() const { return FourText(textForm, data.x, data.y, data.z, data.w); }
void hxWinVec4::SaveToSaveGame(hxFile* file) const {
    WriteByte(file, evaluated);
    for (int i = 0; i < 4; i++) file->WriteFloat((&data.x)[i]);
}
bool hxWinVec4::LoadFromSaveGame(hxFile* file) { return ReadByte(file, evaluated) && ReadFloats(file, &data.x, 4); }

void hxWinRectangle::Bind(const char* text, hxWindow* owner) {
    hxWinVar::Bind(text, owner);
    if (stateDict != nullptr) Refresh();
}
// The order is x, y, width, height. "10 20" moves the rectangle and keeps its size.
void hxWinRectangle::SetText(const char* text) {
    float v[4] = {data.x, data.y, data.w, data.h};
    ParseFloats(text, v, 4);
    Set(hxRectangle(v[0], v[1], v[2], v[3]));
}
void hxWinRectangle::SetComponent(int index, float value) {
    if (index < 0 || index > 3) return;
    hxRectangle r = data;
    r[index] = value;
    Set(r);
}
float hxWinRectangle::Component(int index) const { return index >= 0 && index < 4 ? data[index] : 0.0f; }
void hxWinRectangle::Refresh() {
    if (KeyValue("") == nullptr) return;
    hxVec4 v = data.ToVec4();
    stateDict->GetVec4(EffectiveKey().Text(), "0 0 0 0", v);
    data = hxRectangle::FromVec4(v);
}
const char* hxWinRectangle::Text() const { return FourText(textForm, data.x, data.y, data.w, data.h); }
void hxWinRectangle::SaveToSaveGame(hxFile* file) const {
    WriteByte(file, evaluated);
    // The index order must match the constructor arguments in LoadFromSaveGame.
    for (int i = 0; i < 4; i++) file->WriteFloat(data[i]);
}
bool hxWinRectangle::LoadFromSaveGame(hxFile* file) {
    float v[4];
    if (!ReadByte(file, evaluated) || !ReadFloats(file, v, 4)) return false;
    data = hxRectangle(v[0], v[1], v[2], v[3]);
    return true;
}

// ---- backgrounds ----------------------------------------------------------------------------

void hxWinBackground::FindMaterial() {
    // The slot belongs to whoever shows the background; without one only the name is kept. An
    // empty name or a missing declManager sets the slot to null.
    if (materialSlot == nullptr) return;
    *materialSlot = materialName.Length() > 0 && declManager != nullptr ? declManager->FindMaterial(materialName.Text())
                                                                         : nullptr;
}

void hxWinBackground::Bind(const char* text, hxWindow* owner) {
    hxWinVar::Bind(text, owner);
    if (stateDict != nullptr) Refresh();
}

// materialName and data hold the same name, and the material is looked up only after both are set.
void hxWinBackground::SetText(const char* text) {
    materialName = text != nullptr ? text : "";
    data = materialName;
    Push();
    FindMaterial();
}

void hxWinBackground::Refresh() {
    const char* value = KeyValue("");
    if (value == nullptr) return;
    materialName = value;
    data = materialName;
    FindMaterial();
}

int hxWinBackground::ByteSize() const { return hxWinVar::ByteSize() + HeapBytes(materialName); }

// Stores the material's name, not its pointer; loading looks the material up again.
void hxWinBackground::SaveToSaveGame(hxFile* file) const {
    WriteByte(file, evaluated);
    WriteSaveString(file, materialName.Text());
}

bool hxWinBackground::LoadFromSaveGame(hxFile* file) {
    hxStr text;
    if (!ReadByte(file, evaluated) || !ReadSaveString(file, text)) return false;
    TakeRestoredText(text);
    return true;
}

// A name replaces the old one and finds its material. An empty text clears the slot but keeps the
// old name, unless restoringExactly is set, when the name is emptied too.
void hxWinBackground::TakeRestoredText(const hxStr& text) {
    if (restoringExactly && text.Length() == 0) {
        materialName = text;
        data = text;
    }
    if (text.Length() > 0) {
        materialName = text;
        data = text;
        FindMaterial();
    } else if (materialSlot != nullptr) {
        *materialSlot = nullptr;
    }
}

// ---- components -----------------------------------------------------------------------------

void hxWinFloatMember::SetText(const char* text) { SetFloat(static_cast<float>(std::atof(text != nullptr ? text : "0"))); }

// Reads the component from `inner` on each call, so the text follows changes made to the whole
// variable.
const char* hxWinFloatMember::Text() const {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%f", inner->Component(component));
    textForm = buffer;
    return textForm.Text();
}
