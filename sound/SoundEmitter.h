// hxSoundEmitter: a place in a sound world that plays sounds on numbered channels, as the game
// reaches it, with the records the game fills for it (the sound parameters and an entity's sound
// reference). The engine's emitters and their channels are in SoundEmitterLocal.h.
#pragma once

#include "baselib/math/Vector.h"

#include <cstddef>

class hxSoundShader;

// Any channel: a start picks a free one, a stop stops them all.
constexpr int SND_CHANNEL_ANY = 0;

// Bits of the sound parameters' flags.
constexpr int SSF_NO_OCCLUSION = 4;
constexpr int SSF_GLOBAL = 8;
constexpr int SSF_OMNIDIRECTIONAL = 16;
constexpr int SSF_LOOPING = 32;
constexpr int SSF_UNCLAMPED = 128;
constexpr int SSF_CENTER = 0x8000;

// Crosses the module boundary whole: ten 32-bit fields in this order.
struct hxSoundParms {
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float volume = 0.0f;   // a linear scale
    float reservedFloat = 0.0f;   // no shader sets it; merged like the other floats
    float shakes = 0.0f;
    int soundShaderFlags = 0;
    int soundClass = 0;
    float frequencyShift = 0.0f;
    int reserved[2] = {0, 0};
};
static_assert(sizeof(hxSoundParms) == 40);
static_assert(offsetof(hxSoundParms, minDistance) == 0 && offsetof(hxSoundParms, maxDistance) == 4);
static_assert(offsetof(hxSoundParms, volume) == 8 && offsetof(hxSoundParms, reservedFloat) == 12);
static_assert(offsetof(hxSoundParms, shakes) == 16 && offsetof(hxSoundParms, soundShaderFlags) == 20);
static_assert(offsetof(hxSoundParms, soundClass) == 24 && offsetof(hxSoundParms, frequencyShift) == 28);
static_assert(offsetof(hxSoundParms, reserved) == 32);

// The sound an entity carries: the handle of its emitter in sound world 1 (-1 for none), where
// and how fast it was last placed, who hears it as its own, and the shader it starts at spawn.
struct hxRefSoundParms {
    int emitterHandle = -1;
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxVec3 velocity{0.0f, 0.0f, 0.0f};
    int listenerId = 0;
    const hxSoundShader* shader = nullptr;
    // 0..1 picks a variant; negative picks a new one at every start.
    float diversity = 0.0f;
    bool waitForTrigger = false;
    hxSoundParms parms;
};

class hxSoundEmitter {
public:
    virtual ~hxSoundEmitter() = default;

    // The second vector is kept only for demos.
    virtual void UpdateEmitter(const hxVec3& origin, const hxVec3& velocity, int listenerId,
                               const hxSoundParms* parms) = 0;
    // The length of the started sound in ms; 0 when nothing started.
    virtual int StartSound(const hxSoundShader* shader, int channel, float diversity = 0.0f, int shaderFlags = 0) = 0;
    // Merges the parameters into what the channel (0: every channel) plays.
    virtual void ModifySound(int channel, const hxSoundParms* parms) = 0;
    virtual void StopSound(int channel) = 0;
    virtual void FadeSound(int channel, float toDb, float overSeconds) = 0;
    // Channel 0: any.
    virtual bool IsChannelPlaying(int channel = 0) const = 0;
    // How loud the emitter is now (0..1); mask -1 takes every channel.
    virtual float CurrentAmplitude(int mask = -1, bool withDistance = false) = 0;
    // World -1: any.
    virtual bool BelongsToWorld(int world) const = 0;
    virtual int EmitterIndex() const = 0;

    int Index() const { return EmitterIndex(); }
};
