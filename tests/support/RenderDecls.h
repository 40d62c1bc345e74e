// Doubles for what the render entity and the sound reference name: a render-model manager whose
// models the test gives (other names get a default model), and a declaration manager of model
// definitions, articulated figures, lip syncs, skins, materials and sound shaders made on their first look-up, each look-up
// recorded; entity definitions and effects come from the manager it stands in front of.
#pragma once

#include "framework/decl/DeclAF.h"
#include "framework/decl/DeclLipSync.h"
#include "framework/decl/DeclSkin.h"
#include "framework/decl/DeclTable.h"
#include "matchmod/anim/DeclModelDef.h"
#include "renderer/Material.h"
#include "sound/SoundShader.h"
#include "tests/support/NullDecl.h"
#include "tests/support/TestRenderModel.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class hxTestModelManager final : public hxNullRenderModelManager {
public:
    std::vector<std::string> lookups;

    // The model a look-up of that name finds.
    hxTestRenderModel& Define(const std::string& name) {
        hxTestRenderModel& model = models[name];
        model.name = name;
        return model;
    }
    hxRenderModel* LookupModel(const char* name) override {
        lookups.emplace_back(name);
        auto found = models.find(name);
        if (found != models.end()) return &found->second;
        hxTestRenderModel& made = defaults[name];
        made.name = name;
        return &made;
    }
    hxRenderModel* LookupModelNoDefault(const char* name) override {
        auto found = models.find(name);
        return found != models.end() ? &found->second : nullptr;
    }
    // The default model a name was given; null when it was never looked up without a model.
    const hxRenderModel* DefaultFor(const std::string& name) const {
        auto found = defaults.find(name);
        return found != defaults.end() ? &found->second : nullptr;
    }

private:
    std::map<std::string, hxTestRenderModel> models;
    std::map<std::string, hxTestRenderModel> defaults;
};

class hxRenderDeclManager final : public hxNullDeclManager {
public:
    explicit hxRenderDeclManager(hxDeclManager* behind = nullptr) : fallback(behind) {}
    std::vector<std::string> finds;

    // A model definition parsed from the body.
    void DefineModel(const std::string& name, const std::string& body) {
        Made<hxDeclModelDef>& made = modelDefs[name];
        made.base = std::make_unique<Base>(name, DECL_MODELDEF, int(modelDefs.size()) - 1, false);
        made.decl = std::make_unique<hxDeclModelDef>();
        made.decl->base = made.base.get();
        made.base->self = made.decl.get();
        made.decl->Parse(body.c_str(), int(body.size()), false);
    }
    // Drops the model definitions (before the clips they reference go).
    void ClearModelDefs() { modelDefs.clear(); }
    // The model definition defined under that name; null when there is none.
    hxDeclModelDef* ModelDef(const std::string& name) {
        auto found = modelDefs.find(name);
        return found != modelDefs.end() ? found->second.decl.get() : nullptr;
    }
    // Sounds made up from a bare name are implicit, as the real manager makes them.
    void DefineSound(const std::string& name, bool implicit) {
        Sound(name, implicit);
    }

    // An articulated figure parsed from its text ("articulatedFigure name { ... }" or the body).
    hxDeclAF* DefineAF(const std::string& name, const std::string& text) {
        Made<hxDeclAF>& made = figures[name];
        made.base = std::make_unique<Base>(name, DECL_AF, int(figures.size()) - 1, false);
        made.decl = std::make_unique<hxDeclAF>();
        made.decl->base = made.base.get();
        made.base->self = made.decl.get();
        made.decl->Parse(text.c_str(), int(text.size()), false);
        return made.decl.get();
    }

    // A table parsed from its body ("{ { 0, 1 } }").
    void DefineTable(const std::string& name, const std::string& body) {
        Made<hxDeclTable>& made = tables[name];
        made.base = std::make_unique<Base>(name, DECL_TABLE, int(tables.size()) - 1, false);
        made.decl = std::make_unique<hxDeclTable>();
        made.decl->base = made.base.get();
        made.base->self = made.decl.get();
        made.decl->Parse(body.c_str(), int(body.size()), false);
    }
    const hxDeclTable* FindTable(const char* name, bool makeDefault) override {
        finds.push_back(std::string("table ") + name + (makeDefault ? " default" : ""));
        auto found = tables.find(name);
        if (found != tables.end()) return found->second.decl.get();
        return fallback != nullptr ? fallback->FindTable(name, makeDefault) : nullptr;
    }

    hxDecl* FindType(int type, const char* name, bool makeDefault, bool noCaching) override {
        if (type == DECL_AF) {
            finds.push_back(std::string("af ") + name + (makeDefault ? " default" : ""));
            auto found = figures.find(name);
            if (found != figures.end()) return found->second.decl.get();
        }
        if (type == DECL_MODELDEF) {
            finds.push_back(std::string("model ") + name + (makeDefault ? " default" : ""));
            auto found = modelDefs.find(name);
            return found != modelDefs.end() ? found->second.decl.get() : nullptr;
        }
        return fallback != nullptr ? fallback->FindType(type, name, makeDefault, noCaching) : nullptr;
    }
    int GetNumDecls(int type) override { return fallback != nullptr ? fallback->GetNumDecls(type) : 0; }
    hxDecl* DeclByIndex(int type, int index, bool parse) override {
        return fallback != nullptr ? fallback->DeclByIndex(type, index, parse) : nullptr;
    }
    const hxDeclSkin* FindSkin(const char* name, bool makeDefault) override {
        finds.push_back(std::string("skin ") + name + (makeDefault ? " default" : ""));
        return Find(skins, name, DECL_SKIN, false);
    }
    // A look-up without default of this name finds nothing.
    void MissingMaterial(const std::string& name) { missingMaterials.push_back(name); }
    const hxMaterial* FindMaterial(const char* name, bool makeDefault) override {
        finds.push_back(std::string("material ") + name + (makeDefault ? " default" : ""));
        if (!makeDefault && std::find(missingMaterials.begin(), missingMaterials.end(), name) != missingMaterials.end()) {
            return nullptr;
        }
        return Find(materials, name, DECL_MATERIAL, false);
    }
    const wzDeclEffect* FindEffect(const char* name, bool makeDefault) override {
        finds.push_back(std::string("effect ") + name + (makeDefault ? " default" : ""));
        return fallback != nullptr ? fallback->FindEffect(name, makeDefault) : nullptr;
    }
    // A lip sync whose phoneme string for the language is the text; made empty on first look-up.
    void DefineLipSync(const std::string& name, const std::string& language, const std::string& phonemes,
                       const std::string& description = "") {
        wzDeclLipSync* decl = Find(lipSyncs, name, DECL_LIPSYNC, false);
        decl->visemes.Set(language.c_str(), phonemes.c_str());
        decl->description = description.c_str();
    }
    const wzDeclLipSync* FindLipSync(const char* name, bool makeDefault) override {
        finds.push_back(std::string("lipsync ") + name + (makeDefault ? " default" : ""));
        return Find(lipSyncs, name, DECL_LIPSYNC, false);
    }
    const hxSoundShader* FindSound(const char* name, bool makeDefault) override {
        finds.push_back(std::string("sound ") + name + (makeDefault ? " default" : ""));
        auto found = sounds.find(name);
        return found != sounds.end() ? found->second.decl.get() : Sound(name, false);
    }

private:
    class Base final : public hxNullDeclBase {
    public:
        Base(std::string declName, int declType, int declIndex, bool isImplicit)
            : name(std::move(declName)), type(declType), index(declIndex), implicit(isImplicit) {}
        const char* GetName() const override { return name.c_str(); }
        int GetType() const override { return type; }
        int Index() const override { return index; }
        bool IsImplicit() const override { return implicit; }
        hxDeclState GetState() const override { return state; }
        const char* GetFileName() const override { return "def/test.def"; }
        int GetLineNumber() const override { return 1; }
        // As the manager does: the declaration is emptied and parses its default text.
        void MakeDefault() override {
            state = DECL_STATE_DEFAULTED;
            if (self == nullptr) return;
            self->FreeData();
            const char* text = self->DefaultDefinition();
            self->Parse(text, int(std::strlen(text)), false);
        }
        hxDecl* self = nullptr;
        hxDeclState state = DECL_STATE_PARSED;

    private:
        std::string name;
        int type;
        int index;
        bool implicit;
    };
    template <typename T>
    struct Made {
        std::unique_ptr<Base> base;
        std::unique_ptr<T> decl;
    };
    template <typename T>
    T* Find(std::map<std::string, Made<T>>& table, const std::string& name, int type, bool implicit) {
        auto found = table.find(name);
        if (found != table.end()) return found->second.decl.get();
        Made<T>& made = table[name];
        made.base = std::make_unique<Base>(name, type, int(table.size()) - 1, implicit);
        made.decl = std::make_unique<T>();
        made.decl->base = made.base.get();
        return made.decl.get();
    }
    const hxSoundShader* Sound(const std::string& name, bool implicit) {
        return Find(sounds, name, DECL_SOUND, implicit);
    }

    std::map<std::string, Made<hxDeclModelDef>> modelDefs;
    std::map<std::string, Made<hxDeclAF>> figures;
    std::map<std::string, Made<hxDeclSkin>> skins;
    std::map<std::string, Made<hxMaterial>> materials;
    std::map<std::string, Made<hxSoundShader>> sounds;
    std::map<std::string, Made<hxDeclTable>> tables;
    std::map<std::string, Made<wzDeclLipSync>> lipSyncs;
    std::vector<std::string> missingMaterials;
    hxDeclManager* fallback;
};
