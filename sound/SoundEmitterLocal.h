// The engine's emitters: hxSoundFade (a volume ramp over sound time), hxSoundChannel (one playing
// instance of a shader with its sample, start time, parameters and decoder) and
// hxSoundEmitterLocal, 8 channels at a point of a sound world.
#pragma once

#include "sound/SoundEmitter.h"

#include <cstdint>

class hxRenderWorld;
class hxSampleDecoder;
class hxSoundSample;

constexpr int SOUND_MAX_CHANNELS = 8;
// Starts are scheduled this far ahead of the current sound time, so a whole mixing block of a
// new sound is heard.
constexpr int MIXBUFFER_SAMPLES = 4096;
// A decoder idle this long (about 5.8 s of sound time) gives its stream back.
constexpr int DECODER_IDLE_SAMPLES = 256000;
// Set on a channel whose volume is taken as full without an origin (amplitude of 32767).
constexpr int SSF_FULL_AMPLITUDE = 0x100;

struct hxSoundFade {
    int32_t fadeStart44kHz = 0;
    int32_t fadeEnd44kHz = 0;
    float fadeStartVolume = 1.0f;
    float fadeEndVolume = 1.0f;

    void Clear() { *this = hxSoundFade{}; }
    float FadeVolumeAt44kHz(int t) const;
};

class hxSoundChannel {
public:
    hxSoundChannel() = default;
    hxSoundChannel(const hxSoundChannel&) = delete;
    hxSoundChannel& operator=(const hxSoundChannel&) = delete;
    ~hxSoundChannel();

    void Clear();
    // Frees the channel and its decoder.
    void Stop();
    // Gives the channel's OpenAL source back to the pool and deletes its streaming buffers.
    void ALStop();
    // The values of the channel's sound from sampleOffset44k on (a negative offset is silence
    // before the start); the lead-in plays once, a looping shader then loops its first entry.
    int GatherChannelSamples(int sampleOffset44k, int sampleCount44k, float* dest) const;
    bool Looping() const { return (parms.soundShaderFlags & SSF_LOOPING) != 0; }

    bool triggerState = false;
    int32_t trigger44kHzTime = 0;
    hxSoundParms parms;
    hxSoundSample* leadinSample = nullptr;
    int32_t sampleChoice = 0;
    int32_t triggerChannel = 0;
    const hxSoundShader* soundShader = nullptr;
    hxSampleDecoder* decoder = nullptr;
    float lastVolume = 0.0f;
    float volume = 0.0f;
    float lastSpeakerGains[6] = {};
    hxSoundFade channelFade;
    bool triggered = false;
    int32_t openalSource = -1;
    int32_t openalStreamingOffset = 0;
    uint32_t openalStreamingBuffer[3] = {};
    uint32_t lastOpenalStreamingBuffer[3] = {};
    int32_t freqShiftTime = 0;
    float freqShiftRate = 1.0f;
    float freqShiftPosition = 0.0f;
};

class hxSoundEmitterLocal final : public hxSoundEmitter {
public:
    hxSoundEmitterLocal();
    ~hxSoundEmitterLocal() override;
    hxSoundEmitterLocal(const hxSoundEmitterLocal&) = delete;
    hxSoundEmitterLocal& operator=(const hxSoundEmitterLocal&) = delete;

    void UpdateEmitter(const hxVec3& newOrigin, const hxVec3& velocity, int listener,
                       const hxSoundParms* newParms) override;
    int StartSound(const hxSoundShader* shader, int channel, float diversity = 0.0f, int shaderFlags = 0) override;
    void ModifySound(int channel, const hxSoundParms* newParms) override;
    void StopSound(int channel) override;
    void FadeSound(int channel, float toDb, float overSeconds) override;
    bool IsChannelPlaying(int channel = 0) const override;
    float CurrentAmplitude(int mask = -1, bool withDistance = false) override;
    bool BelongsToWorld(int world) const override { return world == -1 || world == worldId; }
    int EmitterIndex() const override { return index; }

    // Back to the free state (remove status 2), every channel stopped.
    void Clear();
    // Over's non-zero fields win, the flags are merged; out may be base.
    static void OverrideParms(const hxSoundParms* base, const hxSoundParms* over, hxSoundParms* out);
    void Spatialize(const hxVec3& listenerPos, int listenerArea, hxRenderWorld* renderWorld);
    void CheckForCompletion(int current44kHzTime);

    int32_t worldId = 0;
    int32_t index = 0;
    int32_t removeStatus = 2;   // 0 in use, 1 freed and still sounding, 2 free
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    int32_t listenerId = -1;
    hxSoundParms parms;
    float maxDistance = 10.0f;
    int32_t lastValidPortalArea = -1;
    bool playing = false;
    bool hasShakes = false;
    hxVec3 spatializedOrigin{0.0f, 0.0f, 0.0f};
    float realDistance = 0.0f;
    float distance = 0.0f;
    int32_t closedPortals = 0;
    hxSoundChannel channels[SOUND_MAX_CHANNELS];
    int32_t portalChecks = 0;
    float mixVolume = 1.0f;
    hxSoundEmitterLocal* mixNext = nullptr;   // the next quieter emitter of the block being mixed
    int32_t mixState = 0;
    int32_t ampTime = 0;
    float amplitude = 0.0f;
    int32_t ampLocalTime = -1;
};
