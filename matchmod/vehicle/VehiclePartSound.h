// The looping sound, the switchable light and the thruster of a vehicle seat.
#pragma once

#include "baselib/math/Interpolate.h"
#include "baselib/math/Vector.h"
#include "matchmod/vehicle/VehiclePart.h"
#include "renderer/RenderDefs.h"
#include "sound/SoundEmitter.h"

// Gives a seat three parts that work through the slots of their base: Activate switches the sound
// and the light, PostThink keeps both at the moving vehicle, HandleImpulse toggles the light and
// ApplyForces pushes the body. Spawn takes its values from spawnArgs, which must be filled before
// it runs.
class wzVehicleSound : public wzVehiclePart {
    HX_CLASS_PROTOTYPE(wzVehicleSound)

public:
    ~wzVehicleSound() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void PostThink() override { Refresh(false); }
    void Activate(bool on) override;

    void Play();
    void Stop();
    // Both glides head for the levels' blend (0 the first, 1 the second) over 100 ms.
    void SetLevels(float volumeLevel, float freqLevel);
    void FadeTo(int durationMs, float toVolume, float toFreqShift);
    void Refresh(bool force);
    // Whether its channel sounds now.
    bool IsPlaying() const {
        hxSoundEmitter* emitter = Emitter();
        return emitter != nullptr && emitter->IsChannelPlaying(0);
    }

    // In this pair and the next, x is the value at level 0 and y the value at level 1.
    hxVec2 volume{0.0f, 0.0f};
    hxVec2 freqShift{1.0f, 1.0f};
    hxStr soundLoop;
    hxRefSoundParms refSound;
    hxInterpolate<float> volumeInterp;
    hxInterpolate<float> freqInterp;
    // Makes Refresh stop the sound once the volume glide has run out; SetLevels clears it.
    bool stopAfterFade = false;
    // When false, Activate leaves Play and Stop to the seat.
    bool autoActivate = true;

private:
    hxSoundEmitter* Emitter() const;
};

class wzVehicleLight : public wzVehiclePart {
    HX_CLASS_PROTOTYPE(wzVehicleLight)

public:
    ~wzVehicleLight() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void PostThink() override;
    void Activate(bool on) override;
    void HandleImpulse(int impulse) override;

    void TurnOn();
    void TurnOff();
    void UpdateLight();

    static constexpr int LIGHT_IMPULSE = 50;

    hxRenderLightParms renderLight;
    int32_t lightHandle = -1;
    // The wanted state, which outlasts an empty seat; lightHandle is -1 while no light exists.
    bool lightOn = false;
    hxStr soundOn;
    hxStr soundOff;

private:
    void StartPartSound(const hxStr& shaderName);
    void FlareEvent(const char* eventName);
};

class wzVehicleThruster : public wzVehiclePart {
    HX_CLASS_PROTOTYPE(wzVehicleThruster)

public:
    static constexpr int32_t INPUT_NONE = -1;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void ApplyForces() override;

    float force = 0.0f;
    int32_t forceAxis = 0;
    // 0 follows forwardmove, 1 rightmove and 2 upmove.
    int32_t inputKey = INPUT_NONE;
};
