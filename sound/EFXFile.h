// hxEFXFile: a level's reverb definitions, read from its ".efx" text file into named effects,
// each holding one 112-byte reverb property record that area reverb hands to OpenAL's EFX.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"

#include <cstddef>
#include <cstdint>

class hxLexer;

// The reverb property block, 28 fields of 4 bytes in the order files and the output know it.
struct hxReverbProperties {
    uint32_t environment = 0;
    float environmentSize = 0.0f;
    float environmentDiffusion = 0.0f;
    int32_t room = 0;   // hundredths of a decibel
    int32_t roomHF = 0;
    int32_t roomLF = 0;
    float decayTime = 0.0f;   // seconds
    float decayHFRatio = 0.0f;
    float decayLFRatio = 0.0f;
    int32_t reflections = 0;
    float reflectionsDelay = 0.0f;
    float reflectionsPan[3] = {};
    int32_t reverb = 0;
    float reverbDelay = 0.0f;
    float reverbPan[3] = {};
    float echoTime = 0.0f;
    float echoDepth = 0.0f;
    float modulationTime = 0.0f;
    float modulationDepth = 0.0f;
    float airAbsorptionHF = 0.0f;
    float hfReference = 0.0f;   // hertz
    float lfReference = 0.0f;
    float roomRolloffFactor = 0.0f;
    uint32_t flags = 0;
};
static_assert(sizeof(hxReverbProperties) == 112);
static_assert(offsetof(hxReverbProperties, reflectionsPan) == 44 && offsetof(hxReverbProperties, reverb) == 56 &&
              offsetof(hxReverbProperties, reverbPan) == 64 && offsetof(hxReverbProperties, flags) == 108);

struct hxSoundEffect {
    hxStr name;
    int32_t dataSize = 0;
    hxReverbProperties* data = nullptr;   // owned

    hxSoundEffect() = default;
    ~hxSoundEffect() { delete data; }
    hxSoundEffect(const hxSoundEffect&) = delete;
    hxSoundEffect& operator=(const hxSoundEffect&) = delete;
};

class hxEFXFile {
public:
    hxEFXFile();
    ~hxEFXFile();
    hxEFXFile(const hxEFXFile&) = delete;
    hxEFXFile& operator=(const hxEFXFile&) = delete;

    // False when the file cannot be read; a syntax problem is the lexer's error.
    bool LoadFile(const char* name, bool osPath = false);
    // One definition into effect; false at the end of the text or on a definition not read.
    bool ReadEffect(hxLexer& src, hxSoundEffect* effect);
    // The first effect of the name (case-sensitive).
    bool FindEffect(const hxStr& name, hxSoundEffect** effect, int* index);
    bool GetEffect(int index, hxSoundEffect** effect);
    int Num() const { return effects.Num(); }
    void Clear();

private:
    hxList<hxSoundEffect*> effects;
};
