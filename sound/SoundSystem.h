// hxSoundSystem: the sound system as the engine core and the game reach it. A dedicated server
// runs with s_noSound set, so nothing is mixed: the calls of the start, the frame, the tick and
// the stop, and those of map load, voice input and the game's sound world, which do nothing,
// and the emitters, which record what they are asked.
#pragma once

#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"

class hxSoundEmitter;
class hxSoundSample;
class hxSoundShader;

class hxSoundSystem {
public:
    virtual ~hxSoundSystem() = default;

    // The sound console commands.
    virtual void RegisterCommands() = 0;
    virtual void Shutdown() = 0;
    // -1 stops every emitter.
    virtual void StopEmittersByIndex(int index) = 0;
    virtual void RefreshVolumeFromCvar() = 0;
    // The asynchronous tick's update, inside critical section 0; the time is the tic's start.
    virtual void MixSamples(int milliseconds) = 0;
    virtual void TickAndWriteSound(int milliseconds) = 0;
    virtual void SetMute(bool mute) = 0;
    virtual void StartVoiceInput() = 0;
    virtual void StopVoiceInput() = 0;
    // The game's sound world (1) plays while active.
    virtual void ActivateSoundWorld(bool active) = 0;
    virtual void ResetListener() = 0;
    virtual void StopAllEmitterSounds() = 0;
    virtual void FadeSoundClasses(int world, int soundClass, float decibels, float seconds) = 0;
    // Stops what the world's local sound slot plays on the channel (-1 all), then starts the
    // shader there unspatialised when the name is not empty (channel 1 for -1).
    virtual void RestartEmitterByIndex(int world, const char* shaderName, int channel) = 0;
    // The emitters of a sound world (the game's is 1), by index; 0 is never an emitter.
    virtual int AllocSoundEmitter(int world) = 0;
    // Null when the index is not a live emitter of that world.
    virtual hxSoundEmitter* EmitterForIndex(int world, int index) = 0;
    // At once, or once its sounds have ended; the result is the index freed, 0 for none.
    virtual int FreeSoundEmitter(int world, int index, bool immediate) = 0;
    // Where the listener of a sound world hears from (origin, axis, listener number, game time,
    // location name); nothing is heard without sound output.
    virtual void SetListenerPose(int, const hxVec3&, const hxMat3&, int, int, const char*) {}
    // How hard the loud sounds of a world shake a view at a point now; 0 without sound output.
    virtual float ShakeAtPosition(int, const hxVec3&, int) { return 0.0f; }

    // What the sound shaders ask while they parse. Without a sample cache (a dedicated server)
    // shaders parse fully and hold no samples.
    virtual bool HasSampleCache() const { return false; }
    // Null when the cache cannot provide it.
    virtual hxSoundSample* FindSample(const char*) { return nullptr; }
    virtual bool IsInsideLevelLoad() const { return false; }
    // False, with a warning, and the shader made default, when its max distance is below its min.
    virtual bool ValidateShaderDistances(hxSoundShader* shader);
};

// The engine's sound system; always set.
extern hxSoundSystem* soundSystem;
