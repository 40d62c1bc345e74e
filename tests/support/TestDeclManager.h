// A declaration manager for tests that makes materials from texts the test defines: each name
// maps to a material body ("{ solid }", "{ water }"); other names get a default material.
#pragma once

#include "renderer/Material.h"
#include "tests/support/NullDecl.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

class hxTestDeclBase final : public hxNullDeclBase {
public:
    explicit hxTestDeclBase(std::string declName) : name(std::move(declName)) {}
    const char* GetName() const override { return name.c_str(); }
    int GetType() const override { return DECL_MATERIAL; }
    hxDeclState GetState() const override { return DECL_STATE_PARSED; }
    const char* GetFileName() const override { return "test"; }

private:
    std::string name;
};

class hxTestDeclManager final : public hxNullDeclManager {
public:
    // The body of the material of that name, parsed on its first lookup.
    void Define(const std::string& name, const std::string& body) { bodies[name] = body; }
    void Clear() {
        bodies.clear();
        materials.clear();
    }
    int Lookups() const { return lookups; }
    // When set, entity definitions come from that manager: players make their weapon entities
    // from definitions.
    hxDeclManager* entityDefs = nullptr;
    hxDecl* FindType(int type, const char* name, bool makeDefault, bool noCaching) override {
        if (entityDefs == nullptr || type != DECL_ENTITYDEF) return nullptr;
        return entityDefs->FindType(type, name, makeDefault, noCaching);
    }
    // The material type a "materialType" keyword of a defined body finds by that name.
    void DefineMaterialType(const std::string& name, const wzDeclMatType* type) { materialTypes[name] = type; }
    const wzDeclMatType* FindMaterialType(const char* name, bool) override {
        auto found = materialTypes.find(name);
        return found != materialTypes.end() ? found->second : nullptr;
    }

    const hxMaterial* FindMaterial(const char* name, bool makeDefault) override {
        lookups++;
        auto found = materials.find(name);
        if (found != materials.end()) return found->second.material.get();
        auto body = bodies.find(name);
        if (body == bodies.end() && !makeDefault) return nullptr;
        const std::string text = body != bodies.end() ? body->second : "{ }";
        Entry& entry = materials[name];
        entry.base = std::make_unique<hxTestDeclBase>(name);
        entry.material = std::make_unique<hxMaterial>();
        entry.material->base = entry.base.get();
        entry.material->Parse(text.c_str(), static_cast<int>(text.size()), false);
        return entry.material.get();
    }

private:
    struct Entry {
        std::unique_ptr<hxTestDeclBase> base;
        std::unique_ptr<hxMaterial> material;
    };
    std::map<std::string, std::string> bodies;
    std::map<std::string, Entry> materials;
    std::map<std::string, const wzDeclMatType*> materialTypes;
    int lookups = 0;
};
