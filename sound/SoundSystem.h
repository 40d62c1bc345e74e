// hxSoundSystem: the engine's sound service as the engine core and the game module reach it. It
// is also the sound world: operations of a world take its number first (the game's is 1). The
// order of the virtual operations is a contract between the two deliverables.
#pragma once

#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"

#include <cstdint>

class hxDemoFile;
class hxFile;
class hxRenderWorld;
class hxSoundEmitter;
class hxSoundSample;
class hxSoundShader;
struct hxMemInfo;

// The level meter's picture: width, height, RGBA bytes and a status word the caller owns.
struct hxSoundImageRecord {
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* image = nullptr;
    int32_t status = 0;
};

// What the decoder overlay shows of one channel.
struct hxSoundDecoderInfo {
    hxStr name;
    hxStr format;   // "OGG" or "WAV"
    int numChannels = 0;
    int sampleRate = 0;
    int num44kHzSamples = 0;
    int numBytes = 0;
    bool looping = false;
    float lastVolume = 0.0f;
    int start44kHzTime = 0;
    int current44kHzTime = 0;
};

class hxSoundSystem {
public:
    virtual ~hxSoundSystem() = default;

    virtual void Init() {}
    virtual void Shutdown() {}
    virtual void ClearOutputBuffer() {}
    virtual bool StartHardware() { return false; }
    virtual void StartVoiceInput() {}
    virtual bool StopHardware() { return false; }
    virtual void StopVoiceInput() {}
    virtual void RefreshVolumeFromCvar() {}
    // The per-frame world update.
    virtual void UpdateWorld() {}
    // The asynchronous tick's mix, inside critical section 0; the time is the tic's start. The
    // results are the milliseconds spent.
    virtual int MixSamples(int) { return 0; }
    virtual int MixIntoBuffer(int, float*) { return 0; }
    virtual int TickAndWriteSound(int) { return 0; }
    virtual void SetMute(bool) {}
    virtual hxSoundImageRecord* WaveformImageForTime(hxSoundImageRecord* image, int, bool) { return image; }
    // Walks the channels that decode; -1 starts, -1 ends.
    virtual int DescribeDecoder(int, hxSoundDecoderInfo*) { return -1; }
    virtual void StartSoundLevelLoad(int) {}
    virtual void FinishSoundLevelLoad(const char*) {}
    virtual void CompactSampleMemory() {}
    virtual void FillSoundMemoryStats(hxMemInfo*) {}
    virtual bool HasEAX4() { return false; }
    virtual const char* AudioDeviceName(int) { return ""; }
    virtual const char* DefaultAudioDeviceName() { return ""; }
    virtual void SetRenderWorld(hxRenderWorld*) {}
    // -1 stops the emitters of every world.
    virtual void StopEmittersByIndex(int) {}
    virtual void NoOperation() {}
    // Emitters of a world by index; 0 is never an emitter, -1 is none (no sound running).
    virtual int AllocSoundEmitter(int) { return -1; }
    // At once, or once its sounds have ended.
    virtual void FreeSoundEmitter(int, int, bool) {}
    // Null for an index below 1; an index past the list is an error.
    virtual hxSoundEmitter* EmitterForIndex(int, int) { return nullptr; }
    virtual int EmitterCount() { return 0; }
    // How hard the loud sounds shake a view at a point now; 0 without sound.
    virtual float ShakeAtPosition(int, int, const hxVec3*) { return 0.0f; }
    // Where the listener hears from (origin, axis, listener number, game time, location name).
    virtual void SetListenerPose(const hxVec3&, const hxMat3&, int, int, const char*) {}
    virtual void ResetListener() {}
    virtual void FadeSoundClasses(int, int, float, float) {}
    // Stops what the local slot plays on the channel (-1 all), then starts the shader there
    // unspatialised when the name is not empty (channel 1 for -1).
    virtual void PlayLocalSound(int, const char*, int) {}
    virtual void StartSoundDemoRecording(int, hxDemoFile*) {}
    virtual void StopSoundDemoRecording(int) {}
    virtual void ProcessDemoCommand(int, hxDemoFile*) {}
    virtual int CurrentMilliseconds();
    // The previous world's number.
    virtual int ActivateSoundWorld(bool) { return 0; }
    virtual int ActiveSoundWorld() { return 0; }
    virtual void StartCaptureToRaw(int, const char*, const char*) {}
    virtual void StopCaptureAndWriteWav(int) {}
    virtual void SaveSoundWorld(int, hxFile*) {}
    virtual void ReadFromSaveGame(int, hxFile*) {}
    virtual void PrintActiveSounds(int) {}
    // Bytes of the loaded samples.
    virtual int CachedSampleCount() { return 0; }
    // What the sound shaders ask while they parse. Without a sample cache (a dedicated server)
    // shaders parse fully and hold no samples.
    virtual bool HasSampleCache() const { return false; }
    // Null when the cache cannot provide it.
    virtual hxSoundSample* FindSample(const char*) { return nullptr; }
    // 44.1 kHz samples to ms: n * 10 / 441.
    virtual int SamplesToMilliseconds(int samples) { return samples * 10 / 441; }
    virtual void* AllocSoundMemory(int) { return nullptr; }
    virtual void FreeSoundMemory(void*) {}
    virtual bool IsInsideLevelLoad() const { return false; }
    // False, with a warning, and the shader made default, when its max distance is below its min.
    virtual bool ValidateShaderDistances(hxSoundShader* shader);
    virtual bool VoiceInputLevel(bool, bool, float*) { return false; }
    virtual int ReadVoiceData(void*, int) { return 0; }
    virtual void PlayVoiceData(int, const char*, int) {}
    virtual void FlushVoice() {}
    virtual void MixVoiceChat(float*, int, int) {}
    virtual int VoiceChannelValue(int) { return -1; }
    virtual int VoiceChannelCount() { return 3; }
    virtual const char* FindReverbEffect(int) { return nullptr; }
    virtual int ReverbAreaCount() { return 0; }
    virtual int ReverbForArea(int) { return 0; }
    virtual bool SetAreaReverb(int, const char*, const char*) { return false; }
    // Stops every emitter that plays something that does not loop.
    virtual void StopAllEmitterSounds() {}
};

// The engine's sound system; always set.
extern hxSoundSystem* soundSystem;

// Sets the sound system, registers its start-up commands and initialises it.
void SoundStartup();
