// hxSoundSystemLocal: the one sound system, which is also the sound world: the emitter list, the
// listener, the pause state, the sound-class fades and the local-sound emitters. Without output
// hardware it still keeps time, starts and ends sounds; the mix writes nowhere.
#pragma once

#include "baselib/containers/List.h"
#include "sound/SoundEmitterLocal.h"
#include "sound/SoundSystem.h"

class hxSoundCache;

class hxSoundSystemLocal final : public hxSoundSystem {
public:
    hxSoundSystemLocal();
    ~hxSoundSystemLocal() override;

    void Init() override;
    void Shutdown() override;
    bool StartHardware() override;
    bool StopHardware() override;
    void RefreshVolumeFromCvar() override;
    void UpdateWorld() override;
    void SetMute(bool mute) override;
    int DescribeDecoder(int iterator, hxSoundDecoderInfo* info) override;
    void StartSoundLevelLoad(int) override;
    void FinishSoundLevelLoad(const char*) override;
    void CompactSampleMemory() override;
    void FillSoundMemoryStats(hxMemInfo* info) override;
    void SetRenderWorld(hxRenderWorld* world) override { renderWorld = world; }
    void StopEmittersByIndex(int world) override;
    int AllocSoundEmitter(int world) override;
    void FreeSoundEmitter(int world, int index, bool immediate) override;
    hxSoundEmitter* EmitterForIndex(int world, int index) override;
    int EmitterCount() override { return emitters.Num(); }
    float ShakeAtPosition(int world, int ignored, const hxVec3* position) override;
    void SetListenerPose(const hxVec3& origin, const hxMat3& axis, int listener, int gameMs,
                         const char* areaName) override;
    void ResetListener() override;
    void FadeSoundClasses(int world, int soundClass, float decibels, float seconds) override;
    void PlayLocalSound(int slot, const char* shaderName, int channel) override;
    int ActivateSoundWorld(bool active) override;
    int ActiveSoundWorld() override { return currentWorld; }
    void PrintActiveSounds(int world) override;
    int CachedSampleCount() override;
    bool HasSampleCache() const override { return soundCache != nullptr; }
    hxSoundSample* FindSample(const char* name) override;
    void* AllocSoundMemory(int bytes) override;
    void FreeSoundMemory(void* block) override;
    bool IsInsideLevelLoad() const override;
    void StopAllEmitterSounds() override;
    // Takes one argument and does nothing; not part of the interface.
    virtual void Reserved(int) {}

    // The sound time in 44.1 kHz samples: the mixer's with output hardware, else the elapsed
    // real time converted.
    int Current44kHzTime() const;
    static int MillisecondsToSamples(int ms) { return ms * 4410 / 100; }
    hxSoundEmitterLocal* AllocLocalSoundEmitter(int world);
    void OffsetSoundTime(int delta);
    // 0..1 of what the emitter's channels sound like at a time, the loudest of them weighted.
    float EmitterAmplitude(hxSoundEmitterLocal* emitter, int time, const hxVec3* position, int channel,
                           bool shakesOnly, int mask);
    void ListSounds(const char* filter);
    void ListSoundDecoders();
    void Restart();
    // Clears the world: every emitter stopped and reset, the local-sound slots emptied.
    void ClearSoundWorld();
    // For the OpenGL start-up of a process that turns client: a system initialised as a
    // dedicated server is restarted first, so the sample cache exists before the hardware.
    bool StartForClient();
    // s_noSound, or a dedicated server.
    static bool NoSound();

    hxRenderWorld* renderWorld = nullptr;
    hxMat3 listenerAxis;
    hxVec3 listenerPos{0.0f, 0.0f, 0.0f};
    int32_t listenerId = 0;
    int32_t listenerArea = 0;
    int32_t lastGameMs = 0;
    int32_t game44kHz = 0;
    int32_t pauseTime = -1;
    hxList<hxSoundEmitterLocal*> emitters;
    hxSoundFade classFades[4];
    hxSoundEmitterLocal* localSounds[4] = {};
    int32_t currentWorld = 0;
    hxSoundCache* soundCache = nullptr;
    int32_t currentSoundTime = 0;
    bool hardware = false;   // an output device plays the mix
    bool isInitialized = false;
    bool muted = false;
    bool shutdown = false;
    uint32_t localRandom = 0;
    // When set, the sound time tests give (44.1 kHz samples); -1 reads the clock.
    int32_t forcedSoundTime = -1;
};

extern hxSoundSystemLocal soundSystemLocal;
