// Window variables: the typed properties of GUI windows, each either standing alone or a live
// view of one key of its GUI's state dictionary, so the game can drive windows by state keys.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"

#include <cstdint>

class hxFile;
class hxMaterial;
class hxWindow;

// x, y, width, height in the virtual screen.
struct hxRectangle {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;

    hxRectangle() = default;
    hxRectangle(float x_, float y_, float w_, float h_) : x(x_), y(y_), w(w_), h(h_) {}
    hxVec4 ToVec4() const { return hxVec4(x, y, w, h); }
    static hxRectangle FromVec4(const hxVec4& v) { return hxRectangle(v.x, v.y, v.z, v.w); }
    bool Contains(float px, float py) const { return w > 0.0f && h > 0.0f && px >= x && px <= x + w && py >= y && py <= y + h; }
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? w : h; }
    float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? w : h; }
};

class hxWinVar {
public:
    // Set while a GUI goes back to a copy of its own state after a damaged record: an empty
    // text in the copy is then the text the variable had, not one to be kept over.
    static bool restoringExactly;

    hxWinVar() = default;
    hxWinVar(const hxWinVar&) = delete;
    hxWinVar& operator=(const hxWinVar&) = delete;
    virtual ~hxWinVar() = default;

    // "gui::key" makes the variable a view of that state key; any other text is its value.
    virtual void Bind(const char* text, hxWindow* owner);
    virtual void SetFloat(float) {}
    virtual void SetVector(const hxVec4&) {}
    virtual void SetText(const char* text) = 0;
    // Only vector and rectangle variables have components; the rest ignore the call.
    virtual void SetComponent(int, float) {}
    virtual float Component(int) const { return 0.0f; }
    virtual void Refresh() = 0;
    virtual const char* Text() const = 0;
    virtual int ByteSize() const;
    virtual void SaveToSaveGame(hxFile* file) const = 0;
    // False when the record is damaged.
    virtual bool LoadFromSaveGame(hxFile* file) = 0;
    virtual void SaveToDemo(hxFile* file) const { SaveToSaveGame(file); }
    virtual bool LoadFromDemo(hxFile* file) { return LoadFromSaveGame(file); }
    virtual float FloatValue() const = 0;
    virtual void SetEvaluated(bool value) { evaluated = value; }

    const char* Name() const { return name.Text(); }
    void SetName(const char* text) { name = text != nullptr ? text : ""; }
    hxDict* StateDict() const { return stateDict; }
    bool IsEvaluated() const { return evaluated; }
    // The key this variable reads and writes: "*key" reads the key named by key's value.
    hxStr EffectiveKey() const;
    // A bound variable writes its text under its key.
    void Push() const;
    // The binding every class's Bind starts with, reached through the shared varEdit.
    void BindBase(const char* text, hxWindow* owner);

protected:
    // The bound key's value, or the fallback when it is missing; null for an empty key.
    const char* KeyValue(const char* fallback) const;

    hxDict* stateDict = nullptr;
    hxStr name;
    bool evaluated = true;
    mutable hxStr textForm;   // the buffer Text answers from
};

class hxWinStr : public hxWinVar {
public:
    void Bind(const char* text, hxWindow* owner) override;
    void SetText(const char* text) override;
    void Refresh() override;
    const char* Text() const override { return data.Text(); }
    int ByteSize() const override;
    void SaveToSaveGame(hxFile* file) const override;
    bool LoadFromSaveGame(hxFile* file) override;
    // A demo is a stream with no length to check against: its texts are read piece by piece.
    bool LoadFromDemo(hxFile* file) override;
    float FloatValue() const override { return data.Length() > 0 ? 1.0f : 0.0f; }
    // The length after a refresh, for drawing to skip empty texts.
    int Length() {
        if (stateDict != nullptr) Refresh();
        return data.Length();
    }

protected:
    // A restored text: an empty one leaves the current text as it was.
    virtual void TakeRestoredText(const hxStr& restored) {
        if (restored.Length() > 0 || restoringExactly) data = restored;
    }

    hxStr data;
};

class hxWinBool final : public hxWinVar {
public:
    void Bind(const char* text, hxWindow* owner) override;
    void SetText(const char* text) override;
    void Refresh() override;
    const char* Text() const override { return data ? "1" : "0"; }
    void SaveToSaveGame(hxFile* file) const override;
    bool LoadFromSaveGame(hxFile* file) override;
    float FloatValue() const override { return data ? 1.0f : 0.0f; }
    void Set(bool value) {
        data = value;
        Push();
    }
    bool Value() const { return data; }

private:
    bool data = false;
};

class hxWinInt final : public hxWinVar {
public:
    void Bind(const char* text, hxWindow* owner) override;
    void SetText(const char* text) override;
    void Refresh() override;
    const char* Text() const override;
    void SaveToSaveGame(hxFile* file) const override;
    bool LoadFromSaveGame(hxFile* file) override;
    // Integers have no float view.
    float FloatValue() const override { return 0.0f; }
    void Set(int value) {
        data = value;
        Push();
    }
    int Value() const { return data; }

private:
    int32_t data = 0;
};

class hxWinFloat final : public hxWinVar {
public:
    void Bind(const char* text, hxWindow* owner) override;
    void SetFloat(float value) override {
        data = value;
        Push();
    }
    void SetVector(const hxVec4& v) override { SetFloat(v.x); }
    void SetText(const char* text) override;
    void Refresh() override;
    const char* Text() const override;
    void SaveToSaveGame(hxFile* file) const override;
    bool LoadFromSaveGame(hxFile* file) override;
    float FloatValue() const override { return data; }
    float Value() const { return data; }

private:
    float data = 0.0f;
};

class hxWinVec2 final : public hxWinVar {
public:
    void Bind(const char* text, hxWindow* owner) override;
    void SetText(const char* text) override;
    void Refresh() override;
    const char* Text() const override;
    void SaveToSaveGame(hxFile* file) const override;
    bool LoadFromSaveGame(hxFile* file) override;
    float FloatValue() const override { return data.x; }
    void Set(const hxVec2& value) {
        data = value;
        Push();
    }
    const hxVec2& Value() const { return data; }

private:
    hxVec2 data = hxVec2(0.0f, 0.0f);
};

class hxWinVec4 final : public hxWinVar {
public:
    void Bind(const char* text, hxWindow* owner) override;
    void SetFloat(float value) override { SetVector(hxVec4(value, value, value, value)); }
    void SetVector(const hxVec4& v) override {
        data = v;
        Push();
    }
    void SetText(const char* text) override;
    void SetComponent(int index, float value) override;
    float Component(int index) const override;
    void Refresh() override;
    const char* Text() const override;
    void SaveToSaveGame(hxFile* file) const override;
    bool LoadFromSaveGame(hxFile* file) override;
    float FloatValue() const override { return data.x; }
    const hxVec4& Value() const { return data; }
    void Zero() { SetVector(hxVec4(0.0f, 0.0f, 0.0f, 0.0f)); }

private:
    hxVec4 data = hxVec4(0.0f, 0.0f, 0.0f, 0.0f);
};

class hxWinRectangle final : public hxWinVar {
public:
    void Bind(const char* text, hxWindow* owner) override;
    void SetFloat(float value) override { SetVector(hxVec4(value, value, value, value)); }
    void SetVector(const hxVec4& v) override {
        data = hxRectangle::FromVec4(v);
        Push();
    }
    void SetText(const char* text) override;
    void SetComponent(int index, float value) override;
    float Component(int index) const override;
    void Refresh() override;
    const char* Text() const override;
    void SaveToSaveGame(hxFile* file) const override;
    bool LoadFromSaveGame(hxFile* file) override;
    float FloatValue() const override { return data.x; }
    const hxRectangle& Value() const { return data; }
    void Set(const hxRectangle& r) {
        data = r;
        Push();
    }

private:
    hxRectangle data;
};

// A material name whose material is kept in step in the owner's material slot.
class hxWinBackground final : public hxWinStr {
public:
    void Bind(const char* text, hxWindow* owner) override;
    void SetText(const char* text) override;
    void Refresh() override;
    const char* Text() const override { return materialName.Text(); }
    int ByteSize() const override;
    void SaveToSaveGame(hxFile* file) const override;
    bool LoadFromSaveGame(hxFile* file) override;
    float FloatValue() const override { return materialName.Length() > 0 ? 1.0f : 0.0f; }
    void SetMaterialSlot(const hxMaterial** slot) { materialSlot = slot; }

private:
    void TakeRestoredText(const hxStr& restored) override;
    void FindMaterial();

    hxStr materialName;
    const hxMaterial** materialSlot = nullptr;
};

// One component (0-3) of a vector or rectangle variable, made by a name lookup like "rect_w".
class hxWinFloatMember final : public hxWinVar {
public:
    hxWinFloatMember(hxWinVar* innerVar, int index) : inner(innerVar), component(index) {}
    void Bind(const char* text, hxWindow* owner) override { hxWinVar::Bind(text, owner); }
    void SetFloat(float value) override { inner->SetComponent(component, value); }
    void SetVector(const hxVec4& v) override { SetFloat(v.x); }
    void SetText(const char* text) override;
    void Refresh() override {}
    const char* Text() const override;
    void SaveToSaveGame(hxFile*) const override {}
    bool LoadFromSaveGame(hxFile*) override { return true; }
    float FloatValue() const override { return inner->Component(component); }
    void SetEvaluated(bool value) override {
        evaluated = value;
        inner->SetEvaluated(value);
    }
    hxWinVar* Inner() const { return inner; }
    int ComponentIndex() const { return component; }

private:
    hxWinVar* inner;
    int component;
};

// The heap bytes of a string: 0 while it fits its inline buffer.
int HeapBytes(const hxStr& text);
// Save-game strings: a 4-byte length, then the characters without terminator.
void WriteSaveString(hxFile* file, const char* text);
// False for a negative length or one longer than the bytes left.
bool ReadSaveString(hxFile* file, hxStr& out);
// The same record from a stream that cannot tell what is left (a demo): false for a negative
// length or one the stream does not hold.
bool ReadStreamString(hxFile* file, hxStr& out);
