// Map declarations by name, for the map lists of the menus; every other type from the manager
// behind.
#pragma once

#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "tests/support/NullDecl.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Serves map declarations a test defines from memory and passes other types to a second manager.
// DefineMap fills an entity definition, ties it to a named base and files it twice: by name for
// FindType and by order of definition for GetNumDecls and DeclByIndex. Only those three look-ups
// reach the manager behind; the rest, such as FindSound, keep the empty answers of
// hxNullDeclManager.
class hxMapDeclManager final : public hxNullDeclManager {
public:
    explicit hxMapDeclManager(hxDeclManager* behind) : fallback(behind) {}
    void DefineMap(const std::string& name, const std::vector<std::pair<std::string, std::string>>& pairs) {
        auto def = std::make_unique<hxDeclEntityDef>();
        for (const auto& [key, value] : pairs) def->dict.Set(key.c_str(), value.c_str());
        auto base = std::make_unique<NamedBase>(name);
        def->base = base.get();
        order.push_back(def.get());
        maps[name] = std::move(def);
        bases.push_back(std::move(base));
    }
    // The name must match exactly. An unknown map gives null even when makeDefault is set.
    hxDecl* FindType(int type, const char* name, bool makeDefault, bool noCaching) override {
        if (type == DECL_MAPDEF) {
            auto found = maps.find(name);
            return found != maps.end() ? found->second.get() : nullptr;
        }
        return fallback->FindType(type, name, makeDefault, noCaching);
    }
    int GetNumDecls(int type) override { return type == DECL_MAPDEF ? int(order.size()) : fallback->GetNumDecls(type); }
    hxDecl* DeclByIndex(int type, int index, bool parse) override {
        if (type == DECL_MAPDEF) return index >= 0 && index < int(order.size()) ? order[size_t(index)] : nullptr;
        return fallback->DeclByIndex(type, index, parse);
    }

private:
    class NamedBase final : public hxNullDeclBase {
    public:
        explicit NamedBase(std::string declName) : name(std::move(declName)) {}
        const char* GetName() const override { return name.c_str(); }
        int GetType() const override { return DECL_MAPDEF; }
        hxDeclState GetState() const override { return DECL_STATE_PARSED; }

    private:
        std::string name;
    };
    // Not owned, and used without a null check as soon as another type is asked for.
    hxDeclManager* fallback;
    std::vector<std::unique_ptr<NamedBase>> bases;   // outlive the declarations that point at them
    // Members are destroyed in reverse order of declaration, so keep this below bases.
    std::map<std::string, std::unique_ptr<hxDeclEntityDef>> maps;
    std::vector<hxDecl*> order;
};

