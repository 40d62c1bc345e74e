// A sound shader made in a test over samples of given lengths, each value its own position, so
// the tests can read back where a channel's values came from.
#pragma once

#include "sound/SoundCache.h"
#include "sound/SoundShader.h"
#include "tests/sound/SoundFixtures.h"
#include "tests/support/NullDecl.h"

#include <memory>
#include <string>
#include <vector>

class NamedBase final : public hxNullDeclBase {
public:
    explicit NamedBase(std::string declName) : name(std::move(declName)) {}
    std::string name;
    const char* GetName() const override { return name.c_str(); }
};

// A shader over samples of the given lengths (44.1 kHz mono values), each value its position.
struct TestShader {
    NamedBase base;
    hxSoundShader shader;
    std::vector<std::unique_ptr<hxSoundSample>> samples;
    std::vector<std::vector<int16_t>> values;

    TestShader(const char* name, std::vector<int> lengths, int flags = 0, bool withData = true) : base(name) {
        shader.base = &base;
        shader.parms.maxDistance = 100.0f;
        shader.parms.minDistance = 10.0f;
        shader.parms.volume = 1.0f;
        shader.parms.frequencyShift = 1.0f;   // as a parsed shader has it
        shader.parms.soundShaderFlags = flags;
        values.reserve(lengths.size());
        for (int length : lengths) {
            auto s = std::make_unique<hxSoundSample>();
            s->name = (std::string("sound/") + name + std::to_string(samples.size()) + ".wav").c_str();
            s->numSamples = length;
            s->memSize = length * 2;
            if (withData) {
                values.push_back(Ramp(length, 1));
                s->data = values.back().data();
            }
            shader.entries[shader.numEntries++] = s.get();
            samples.push_back(std::move(s));
        }
    }
    ~TestShader() {
        for (auto& s : samples) s->data = nullptr;
        shader.base = nullptr;
    }
};
