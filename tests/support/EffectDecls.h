// Effect declarations for tests, parsed from a text the test gives, and a declaration manager
// that hands out one sound shader for every name, so an effect's sound segment has one to play.
#pragma once

#include "framework/decl/DeclEffect.h"
#include "sound/SoundShader.h"
#include "tests/support/NullDecl.h"
#include "tests/support/TestDeclManager.h"

#include <cstring>
#include <memory>
#include <string>

// An effect declaration of that name over a base of its own.
struct hxTestEffect {
    hxTestEffect(const std::string& name, const char* text) : base(name) {
        decl.base = &base;
        parsed = decl.Parse(text, static_cast<int>(std::strlen(text)), false);
    }
    hxTestDeclBase base;
    wzDeclEffect decl;
    bool parsed = false;
};

class hxEffectDeclManager final : public hxNullDeclManager {
public:
    hxEffectDeclManager() : soundBase("sounds/test") { sound.base = &soundBase; }
    const hxSoundShader* FindSound(const char*, bool) override { return &sound; }
    hxTestDeclBase soundBase;
    hxSoundShader sound;
};
