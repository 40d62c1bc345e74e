// hxSoundShader: the sound declaration (type 3, "sound"): the samples to choose from, lead-ins,
// and the sound's default parameters. Samples belong to the sample cache; a shader only points
// to them, and holds none without a cache (a dedicated server).
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "framework/decl/DeclManager.h"
#include "sound/SoundEmitter.h"

class hxLexer;
class hxSoundSample;

// Flag bits of hxSoundParms::soundShaderFlags beyond the spatial ones of SoundEmitter.h.
constexpr int SSF_PRIVATE_SOUND = 0x1;
constexpr int SSF_ANTI_PRIVATE_SOUND = 0x2;
constexpr int SSF_PLAY_ONCE = 0x40;
constexpr int SSF_NO_FLICKER = 0x100;
constexpr int SSF_NO_DUPS = 0x200;
constexpr int SSF_USEDOPPLER = 0x400;
constexpr int SSF_NO_RANDOMSTART = 0x800;
constexpr int SSF_VO_FOR_PLAYER = 0x1000;
constexpr int SSF_CAUSE_RUMBLE = 0x4000;

constexpr int SOUND_MAX_LIST_WAVS = 32;
constexpr int SOUND_MAX_CLASSES = 4;

class hxSoundShader : public hxDecl {
public:
    hxSoundShader();
    ~hxSoundShader() override;

    bool GenerateDefaultText() override;
    const char* DefaultDefinition() const override { return "{\n\tsound/_default.wav\n}"; }
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override;
    int Size() const override;
    void List() const override;
    bool RebuildText() override;
    bool MarkReferenced() override;
    // Parses the text into a scratch shader and drops it.
    bool TestText(const char* text, int textLength, hxStr& report) override;

    bool ParseShader(hxLexer& src);
    // As the "shakeData" keyword: the list becomes index + 1 entries long. False for a negative index.
    bool SetShakeData(int index, const char* text);
    // Compressed samples become PCM when forced, when the shader is used often, or when they are
    // short enough that decoding them once beats decoding them at every play.
    void ExpandSamples(bool force) const;

    const char* GetDescription() const { return description.Text(); }
    float MinDistance() const { return parms.minDistance; }
    float MaxDistance() const { return parms.maxDistance; }
    const hxSoundParms* ShaderParms() const { return &parms; }
    const hxSoundShader* GetAltSound() const { return altSound; }
    const hxSoundShader* AltSound() const { return altSound; }
    bool HasDefaultSound() const;
    int EntryCount() const { return numLeadins + numEntries; }
    // Lead-ins first, then the entries; "" outside.
    const char* EntryName(int index) const;

    float Shakes() const { return parms.shakes; }
    // The sample names the body lists, whether or not a cache provided them (the game precaches
    // them on a dedicated server, which has none).
    int NumSounds() const { return sampleNames.Num(); }
    const char* Sound(int index) const { return sampleNames[index].Text(); }

    hxSoundParms parms;
    const hxSoundShader* altSound = nullptr;
    hxStr description;
    bool noShakes = false;
    bool frequentlyUsed = false;
    float leadinVolume = 1.0f;
    hxSoundSample* leadins[SOUND_MAX_LIST_WAVS] = {};
    int numLeadins = 0;
    hxSoundSample* entries[SOUND_MAX_LIST_WAVS] = {};
    int numEntries = 0;
    hxList<hxStr> shakeData;
    float frequencyShiftMin = 1.0f;
    float frequencyShiftMax = 1.0f;
    mutable int playCount = 0;   // starts, counted through const shaders

private:
    hxList<hxStr> sampleNames;
};

// The editing tools' view of a shader's samples; nothing in the engine calls it. Indices outside
// the entries answer "", 0 or null.
class wzSoundShaderEdit {
public:
    virtual ~wzSoundShaderEdit() = default;
    virtual const char* SampleName(const hxSoundShader* shader, int index) const = 0;
    virtual int SampleRate(const hxSoundShader* shader, int index) const = 0;
    virtual int SampleChannels(const hxSoundShader* shader, int index) const = 0;
    virtual int SampleCount(const hxSoundShader* shader, int index) const = 0;
    virtual int SampleMemorySize(const hxSoundShader* shader, int index) const = 0;
    virtual const void* SampleData(const hxSoundShader* shader, int index) const = 0;
    virtual void ReloadSamples(hxSoundShader* shader, int language) const = 0;
    virtual void ExpandSamples(hxSoundShader* shader, bool force) const = 0;
    virtual const char* ShakeData(const hxSoundShader* shader, int index) const = 0;
    virtual bool SetShakeData(hxSoundShader* shader, int index, const char* text) const = 0;
    virtual void PurgeSamples(hxSoundShader* shader, bool report) const = 0;
};

extern wzSoundShaderEdit* soundShaderEdit;
