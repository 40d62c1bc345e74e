// Recording doubles of the services media precaching reaches: a declaration manager that notes
// every look-up ("<type> <name>", "fx <name>", ...) and the media-usage log, with model
// definitions, entity definitions and sound shaders the test defines; a render-model manager and
// a GUI manager that note what they were asked for.
#pragma once

#include "tests/support/NullRenderModel.h"

#include "baselib/text/Str.h"
#include "framework/decl/DeclEntityDef.h"
#include "gui/UserInterface.h"
#include "renderer/ModelManager.h"
#include "sound/SoundShader.h"
#include "tests/support/NullDecl.h"

#include <cstdarg>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Stands in for the declaration, render-model and GUI services and writes down what code asks of
// them, so that a test can compare the lists afterwards. The declaration manager notes a look-up
// before it searches, so misses are recorded too, and then answers from what the test defined. The
// model and GUI managers note the name and return null, which sends the caller down its path for
// missing media. The lists grow until the test clears them.
class hxMediaDeclBase final : public hxNullDeclBase {
public:
    // In the initialiser list, referenced(referenced) sets the field from the parameter of the
    // same name.
    hxMediaDeclBase(std::string declName, int declType, hxDeclState declState, bool referenced)
        : name(std::move(declName)), type(declType), state(declState), referenced(referenced) {}
    const char* GetName() const override { return name.c_str(); }
    int GetType() const override { return type; }
    hxDeclState GetState() const override { return state; }
    bool WasEverReferenced() const override { return referenced; }
    const char* GetFileName() const override { return "test"; }

    std::string name;
    int type;
    hxDeclState state;
    bool referenced;
};

class hxMediaDeclManager final : public hxNullDeclManager {
public:
    std::vector<std::string> finds;
    std::string mediaLog;
    // Names a test inserts here are found as model definitions; other names of that type give
    // null.
    std::set<std::string> modelDefs;
    // Whether a sound looked up with a default made for it comes back as an empty one.
    bool makesDefaults = false;

    void DefineEntity(const std::string& name) { entityDefs[name] = std::make_unique<hxDeclEntityDef>(); }
    // A sound shader of that body; an unreferenced or defaulted one is passed over by the build script.
    void DefineSound(const std::string& name, const std::string& body, bool referenced = true,
                     hxDeclState state = DECL_STATE_PARSED) {
        // The base is made first because the shader keeps only a raw pointer to it. The Sound
        // entry owns both, and map entries stay at their address when others are added, so a
        // shader handed out stays valid while further names are defined.
        Sound& sound = sounds[name];
        sound.base = std::make_unique<hxMediaDeclBase>(name, DECL_SOUND, state, referenced);
        sound.shader = std::make_unique<hxSoundShader>();
        sound.shader->base = sound.base.get();
        sound.shader->Parse(body.c_str(), static_cast<int>(body.size()), false);
        order.push_back(name);
    }
    // Compares whole entries, so the prefix must be given as well: after FindSound("hit"), "sound
    // hit" is found but "hit" is not.
    bool Found(const std::string& entry) const {
        for (const std::string& find : finds) {
            if (find == entry) return true;
        }
        return false;
    }

    hxDecl* FindType(int type, const char* name, bool, bool) override {
        // The prefix here is the type's number, not a word: type 7 with the name "door" is kept as
        // "7 door". A sound found this way is therefore recorded differently from one asked for
        // through FindSound.
        finds.push_back(std::to_string(type) + " " + name);
        // One shared object answers for all the model definitions, so the result tells a caller
        // that the name exists but not which one it is.
        if (type == DECL_MODELDEF && modelDefs.count(name) != 0) return &plain;
        if (type == DECL_ENTITYDEF) {
            auto found = entityDefs.find(name);
            return found != entityDefs.end() ? found->second.get() : nullptr;
        }
        if (type == DECL_SOUND) return Shader(name);
        return nullptr;
    }
    const hxSoundShader* FindSound(const char* name, bool makeDefault) override {
        finds.push_back(std::string("sound ") + name);
        // A default is made only when the caller asks for it and the test has switched
        // makesDefaults on. It is stored like a sound the test defined, so it raises GetNumDecls
        // by one and a second look-up finds it instead of making another. Going through Shader
        // keeps this check out of finds.
        if (makeDefault && makesDefaults && Shader(name) == nullptr) DefineSound(name, "{ }", true, DECL_STATE_DEFAULTED);
        return Shader(name);
    }
    const wzDeclEffect* FindEffect(const char* name, bool) override {
        finds.push_back(std::string("fx ") + name);
        return nullptr;
    }
    const wzDeclPlayback* FindPlayback(const char* name, bool) override {
        finds.push_back(std::string("playback ") + name);
        return nullptr;
    }
    const wzDeclLipSync* FindLipSync(const char* name, bool) override {
        finds.push_back(std::string("lipsync ") + name);
        return nullptr;
    }
    void LogMediaUsage(const char* fmt, ...) override {
        char text[1024];
        va_list args;
        va_start(args, fmt);
        hxStr::FormatBounded(text, sizeof(text), fmt, args);
        va_end(args);
        // Appended with no separator, so line breaks in the log come only from the callers'
        // formats.
        mediaLog += text;
    }
    int GetNumDecls(int type) override { return type == DECL_SOUND ? static_cast<int>(order.size()) : 0; }
    hxDecl* DeclByIndex(int type, int index, bool) override {
        if (type != DECL_SOUND || index < 0 || index >= static_cast<int>(order.size())) return nullptr;
        // Indexing the map cannot add an empty entry here, because DefineSound puts a name into
        // sounds before it puts it into order.
        return sounds[order[static_cast<size_t>(index)]].shader.get();
    }

private:
    struct Sound {
        std::unique_ptr<hxMediaDeclBase> base;
        // Declared after base so that it is destroyed first, while the base it points at still
        // exists.
        std::unique_ptr<hxSoundShader> shader;
    };
    hxSoundShader* Shader(const char* name) {
        auto found = sounds.find(name);
        return found != sounds.end() ? found->second.shader.get() : nullptr;
    }

    hxDecl plain;
    std::map<std::string, std::unique_ptr<hxDeclEntityDef>> entityDefs;
    std::map<std::string, Sound> sounds;
    // Keeps the order of definition, which the sorted map would lose; GetNumDecls and DeclByIndex
    // count by it.
    std::vector<std::string> order;
};

class hxRecordingModelManager final : public hxNullRenderModelManager {
public:
    // Both look-ups write here, so an entry does not tell which of the two was called.
    std::vector<std::string> lookups;
    hxRenderModel* LookupModel(const char* name) override {
        lookups.push_back(name);
        return nullptr;
    }
    hxRenderModel* LookupModelNoDefault(const char* name) override {
        lookups.push_back(name);
        return nullptr;
    }
};

class hxRecordingUiManager final : public hxUserInterfaceManager {
public:
    std::vector<std::string> guis;
    std::vector<std::string> icons;   // "name material a b c d"

    void Init() override {}
    void Shutdown() override {}
    void SetTime(int) override {}
    int Time() const override { return 0; }
    hxUserInterface* LookupGui(const char* name, bool, bool, bool) override {
        guis.push_back(name);
        return nullptr;
    }
    void TouchGui(const char* name) override { touched.push_back(name); }
    std::vector<std::string> touched;
    hxUserInterface* NewGui() override { return nullptr; }
    void DrawGuiText(const char* iconName, const char* materialName, int a, int b, int c, int d) override {
        // The four numbers follow the names, parted by spaces: "ammo", "icons/ammo", 1, 2, 3, 4
        // gives "ammo icons/ammo 1 2 3 4".
        icons.push_back(std::string(iconName) + " " + materialName + " " + std::to_string(a) + " " +
                        std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d));
    }
};
