// Recorded-movement playbacks for tests, parsed from their declaration text and found by name,
// installed as the declaration manager while they live; every other declaration comes from the
// manager they stand in front of.
#pragma once

#include "framework/decl/DeclPlayback.h"
#include "tests/support/NullDecl.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

// Puts itself in the global declManager on construction and puts the previous manager back on
// destruction, so nested instances must end in reverse order. Define parses text into an owned
// playback, which FindPlayback then returns by name and GetPlaybackData reads frames from. The
// general type and index queries go to the manager behind, or answer null or 0 when there is none.
class hxPlaybackDecls final : public hxNullDeclManager {
public:
    hxPlaybackDecls() : behind(declManager) { declManager = this; }
    ~hxPlaybackDecls() override { declManager = behind; }
    hxPlaybackDecls(const hxPlaybackDecls&) = delete;
    hxPlaybackDecls& operator=(const hxPlaybackDecls&) = delete;

    // A name never defined finds none.
    void Define(const std::string& name, const std::string& text) {
        // Defining a name again reuses its entry and replaces both objects, so pointers found
        // earlier under that name are no longer valid.
        Playback& made = playbacks[name];
        made.base = std::make_unique<Base>(name);
        made.playback = std::make_unique<wzDeclPlayback>();
        // A plain pointer to the base owned by the same entry, set before Parse so that the name
        // and type can be reached during parsing.
        made.playback->base = made.base.get();
        made.playback->Parse(text.c_str(), int(text.size()), false);
    }
    const wzDeclPlayback* FindPlayback(const char* name, bool) override {
        auto found = playbacks.find(name);
        return found != playbacks.end() ? found->second.playback.get() : nullptr;
    }
    bool GetPlaybackData(wzDeclPlayback* playback, int control, int now, int last, wzPlaybackFrame* frame) override {
        // No playback counts as success, and frame is left as the caller had it.
        if (playback == nullptr) return true;
        // Milliseconds become seconds: a now of 1500 is read as 1.5.
        return playback->ReadFrame(control, float(now) * 0.001f, float(last) * 0.001f, frame);
    }
    hxDecl* FindType(int type, const char* name, bool makeDefault, bool noCaching) override {
        // Playbacks defined here are not seen by this lookup, even for DECL_PLAYBACK.
        return behind != nullptr ? behind->FindType(type, name, makeDefault, noCaching) : nullptr;
    }
    int GetNumDecls(int type) override { return behind != nullptr ? behind->GetNumDecls(type) : 0; }
    hxDecl* DeclByIndex(int type, int index, bool parse) override {
        return behind != nullptr ? behind->DeclByIndex(type, index, parse) : nullptr;
    }

private:
    class Base final : public hxNullDeclBase {
    public:
        explicit Base(std::string declName) : name(std::move(declName)) {}
        const char* GetName() const override { return name.c_str(); }
        int GetType() const override { return DECL_PLAYBACK; }

    private:
        std::string name;
    };
    struct Playback {
        // Declared before playback so that it is destroyed after it, as playback points to it.
        std::unique_ptr<Base> base;
        std::unique_ptr<wzDeclPlayback> playback;
    };
    std::map<std::string, Playback> playbacks;
    hxDeclManager* behind;
};
