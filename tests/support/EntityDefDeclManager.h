// A declaration manager for the game's tests: entity definitions the test defines by key/value
// pairs, and a record of the game's type and folder registrations and of its listings.
#pragma once

#include "framework/decl/DeclEffect.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclPlayerModel.h"
#include "tests/support/NullDecl.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Answers declaration lookups from in-memory tables that a test fills, by name or by index, and
// appends the registrations and listings it receives to strings the test can compare. A made
// declaration is a pair: the decl, and a base that carries its name, type and index. The decl
// holds a raw pointer to its base, so the manager owns both and keeps them together. Entity
// definitions get their index from sorted name order, effects and player models from the order
// they were made. The base needs the manager's name here because each refers to the other.
class hxEntityDefDeclManager;

// A definition's name and its place in the manager's name order.
class hxEntityDefDeclBase final : public hxNullDeclBase {
public:
    hxEntityDefDeclBase(const hxEntityDefDeclManager* owner_, std::string name_)
        : owner(owner_), declName(std::move(name_)) {}
    const char* GetName() const override { return declName.c_str(); }
    int GetType() const override { return DECL_ENTITYDEF; }
    hxDeclState GetState() const override { return DECL_STATE_PARSED; }
    // Defined at the end of the header, because it calls into the manager, which is still an
    // incomplete type here.
    inline int Index() const override;

private:
    // Not owned. The manager owns this base, so the pointer holds for as long as the base does.
    const hxEntityDefDeclManager* owner;
    std::string declName;
};

class hxEntityDefDeclManager final : public hxNullDeclManager {
public:
    // Both strings grow in call order until Clear, so a comparison also checks the order of the
    // calls.
    std::string registrations;   // "model 5;...;def .def 4 0 0;"
    std::string listings;        // "list 5;print 5;"

    // Defines (or redefines) an entity definition with the pairs.
    void DefineEntity(const std::string& name, const std::vector<std::pair<std::string, std::string>>& pairs) {
        auto def = std::make_unique<hxDeclEntityDef>();
        for (const auto& [key, value] : pairs) def->dict.Set(key.c_str(), value.c_str());
        auto base = std::make_unique<hxEntityDefDeclBase>(this, name);
        def->base = base.get();
        // Storing the new decl first destroys an old one of that name while the base it points to
        // still exists; the next line then replaces that base. Pointers a test got from an earlier
        // lookup of the same name dangle after a redefinition.
        entityDefs[name] = std::move(def);
        bases[name] = std::move(base);
    }
    // The definition's place in name order; -1 when there is none of that name.
    int IndexOf(const std::string& name) const {
        auto found = entityDefs.find(name);
        // The place is counted on each call, so it follows later definitions: with "b" and "d"
        // defined, "d" is 1, and after "a" is added it is 2. DeclByIndex walks the same map, so
        // the two agree.
        return found != entityDefs.end() ? int(std::distance(entityDefs.begin(), found)) : -1;
    }
    void Clear() {
        // The decls go before the bases they point to. The effects and the model and camera maps
        // are left as they are, so effect numbers carry on across a Clear.
        entityDefs.clear();
        bases.clear();
        playerModels.clear();
        registrations.clear();
        listings.clear();
    }

    // A player model declaration; they are numbered in the order they are defined.
    void DefinePlayerModel(const std::string& name, const std::string& team, const std::string& description,
                           const std::string& model = "", const std::string& head = "", const std::string& skin = "") {
        PlayerModel made;
        // The size is read before the push, so the first model gets 0 and the next 1. Names are
        // not checked for duplicates; a second model of the same name gets its own index.
        made.base = std::make_unique<PlayerModelBase>(name, int(playerModels.size()));
        made.decl = std::make_unique<wzDeclPlayerModel>();
        made.decl->base = made.base.get();
        made.decl->team = team.c_str();
        made.decl->description = description.c_str();
        made.decl->model = model.c_str();
        made.decl->head = head.c_str();
        made.decl->skin = skin.c_str();
        playerModels.push_back(std::move(made));
    }

    // Model and camera definitions the test made, by name (not owned).
    std::map<std::string, hxDecl*> modelDefs;
    std::map<std::string, hxDecl*> cameraDefs;

    // The name must not be null, since it is turned into a std::string for the lookups, and case
    // matters. Both flags are ignored, so a missing name gives null and no default is made.
    // Effects are not found here, only through FindEffect.
    hxDecl* FindType(int type, const char* name, bool, bool) override {
        if (type == DECL_MODELDEF) {
            auto model = modelDefs.find(name);
            return model != modelDefs.end() ? model->second : nullptr;
        }
        if (type == DECL_CAMERADEF) {
            auto camera = cameraDefs.find(name);
            return camera != cameraDefs.end() ? camera->second : nullptr;
        }
        if (type == DECL_PLAYERMODEL) {
            for (PlayerModel& model : playerModels) {
                // The std::string makes this a comparison of text and not of pointers. The first
                // match wins when a name was defined twice.
                if (model.base->GetName() == std::string(name)) return model.decl.get();
            }
            return nullptr;
        }
        if (type != DECL_ENTITYDEF) return nullptr;
        auto found = entityDefs.find(name);
        return found != entityDefs.end() ? found->second.get() : nullptr;
    }
    // Effects are made on their first lookup and numbered in that order.
    const wzDeclEffect* FindEffect(const char* name, bool) override {
        auto found = effects.find(name);
        if (found != effects.end()) return found->second.effect.get();
        Effect& made = effects[name];
        // The entry is already in the map by now, so the size counts it and one is taken off: the
        // first effect gets 0.
        made.base = std::make_unique<EffectBase>(name, int(effects.size()) - 1);
        made.effect = std::make_unique<wzDeclEffect>();
        made.effect->base = made.base.get();
        return made.effect.get();
    }
    // Definitions are numbered in name order.
    int GetNumDecls(int type) override {
        if (type == DECL_PLAYERMODEL) return int(playerModels.size());
        if (type == DECL_EFFECT) {
            int count = 0;
            // The count comes from the highest index. With "smoke" made first and "blast" second,
            // the map visits "blast" (index 1) and gives 2, and "smoke" (index 0) leaves it at 2.
            for (auto& [name, made] : effects) count = std::max(count, made.base->Index() + 1);
            return count;
        }
        return type == DECL_ENTITYDEF ? int(entityDefs.size()) : 0;
    }
    hxDecl* DeclByIndex(int type, int index, bool) override {
        if (type == DECL_EFFECT) {
            // The map is sorted by name while effects are numbered by creation, so the index has
            // to be searched for and cannot be used as a position.
            for (auto& [name, made] : effects) {
                if (made.base->Index() == index) return made.effect.get();
            }
            return nullptr;
        }
        if (type == DECL_PLAYERMODEL) {
            return index >= 0 && index < int(playerModels.size()) ? playerModels[index].decl.get() : nullptr;
        }
        if (type != DECL_ENTITYDEF || index < 0 || index >= int(entityDefs.size())) return nullptr;
        auto it = entityDefs.begin();
        std::advance(it, index);
        return it->second.get();
    }
    void RegisterDeclType(const char* typeName, int type, hxDeclAllocator allocator) override {
        registrations += std::string(typeName) + " " + std::to_string(type) + ";";
        // Calls the allocator once to prove that it yields an object whose base is not yet set. A
        // failure adds its mark right after the type's own entry, where a comparison of the string
        // shows it. The object is deleted here, so the allocator has to give one made with new.
        hxDecl* made = allocator();
        if (made == nullptr || made->base != nullptr) registrations += "bad allocator;";
        delete made;
    }
    void RegisterDeclFolder(const char* folder, const char* extension, int defaultType, bool checkFileName,
                            bool noSubfolders) override {
        registrations += std::string(folder) + " " + extension + " " + std::to_string(defaultType) +
                         (checkFileName ? " 1" : " 0") + (noSubfolders ? " 1;" : " 0;");
    }
    void ListType(const hxCmdArgs&, int type) override { listings += "list " + std::to_string(type) + ";"; }
    void PrintType(const hxCmdArgs&, int type) override { listings += "print " + std::to_string(type) + ";"; }

private:
    class EffectBase final : public hxNullDeclBase {
    public:
        EffectBase(std::string declName, int declIndex) : name(std::move(declName)), index(declIndex) {}
        const char* GetName() const override { return name.c_str(); }
        int GetType() const override { return DECL_EFFECT; }
        int Index() const override { return index; }

    private:
        std::string name;
        int index;
    };
    class PlayerModelBase final : public hxNullDeclBase {
    public:
        PlayerModelBase(std::string declName, int declIndex) : name(std::move(declName)), index(declIndex) {}
        const char* GetName() const override { return name.c_str(); }
        int GetType() const override { return DECL_PLAYERMODEL; }
        int Index() const override { return index; }

    private:
        std::string name;
        int index;
    };
    // Members are destroyed in reverse order, so the decl goes before the base it points to. Both
    // live on the heap, so their addresses stay the same when the vector grows.
    struct PlayerModel {
        std::unique_ptr<PlayerModelBase> base;
        std::unique_ptr<wzDeclPlayerModel> decl;
    };
    std::vector<PlayerModel> playerModels;
    struct Effect {
        std::unique_ptr<EffectBase> base;
        std::unique_ptr<wzDeclEffect> effect;
    };
    std::map<std::string, std::unique_ptr<hxDeclEntityDef>> entityDefs;
    std::map<std::string, std::unique_ptr<hxEntityDefDeclBase>> bases;
    std::map<std::string, Effect> effects;
};

int hxEntityDefDeclBase::Index() const { return owner->IndexOf(declName); }
