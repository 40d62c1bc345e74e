// Effect declarations for tests, parsed from a text the test gives, and a declaration manager
// that hands out one sound shader for every name, so an effect's sound segment has one to play,
// holds the effects a test gives it and names the materials and sounds asked of it.
#pragma once

#include "framework/decl/DeclEffect.h"
#include "sound/SoundShader.h"
#include "tests/support/NullDecl.h"
#include "tests/support/TestDeclManager.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// An effect's base: its name and whether the declaration manager counts it parsed.
class hxTestEffectBase final : public hxNullDeclBase {
public:
    explicit hxTestEffectBase(std::string declName) : name(std::move(declName)) {}
    const char* GetName() const override { return name.c_str(); }
    int GetType() const override { return DECL_EFFECT; }
    hxDeclState GetState() const override { return state; }
    const char* GetFileName() const override { return "test"; }
    hxDeclState state = DECL_STATE_PARSED;

private:
    std::string name;
};

// An effect declaration of that name over a base of its own.
struct hxTestEffect {
    hxTestEffect(const std::string& name, const char* text) : base(name) {
        decl.base = &base;
        parsed = decl.Parse(text, static_cast<int>(std::strlen(text)), false);
    }
    hxTestEffectBase base;
    wzDeclEffect decl;
    bool parsed = false;
};

class hxEffectDeclManager final : public hxNullDeclManager {
public:
    hxEffectDeclManager() : soundBase("sounds/test") { sound.base = &soundBase; }
    const hxSoundShader* FindSound(const char* name, bool) override {
        soundLookups.emplace_back(name);
        return &sound;
    }
    const hxMaterial* FindMaterial(const char* name, bool) override {
        materialLookups.emplace_back(name);
        return nullptr;
    }
    int GetNumDecls(int type) override { return type == DECL_EFFECT ? static_cast<int>(effects.size()) : 0; }
    // The first of the test's effects of that name; a render demo's effect records find theirs so.
    const wzDeclEffect* FindEffect(const char* name, bool) override {
        for (const wzDeclEffect* effect : effects) {
            if (effect->GetName() != nullptr && std::strcmp(effect->GetName(), name) == 0) return effect;
        }
        return nullptr;
    }
    const wzDeclEffect* EffectByIndex(int index, bool) override {
        return index >= 0 && index < static_cast<int>(effects.size()) ? effects[static_cast<size_t>(index)] : nullptr;
    }
    hxTestDeclBase soundBase;
    hxSoundShader sound;
    std::vector<const wzDeclEffect*> effects;
    std::vector<std::string> materialLookups;
    std::vector<std::string> soundLookups;
};
