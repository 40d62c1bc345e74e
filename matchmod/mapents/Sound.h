// hxSound: the speaker. It plays its sound reference, repeats it on a timer with a random
// spread, jitters where each start is heard, toggles on "activate" and shares its emitter with
// the lights it targets.
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/math/Vector.h"
#include "matchmod/entity/Entity.h"

class hxSound : public hxEntity {
    HX_CLASS_PROTOTYPE(hxSound)

public:
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void ApplySpawnArgChanges(const hxDict* source = nullptr) override;
    void FrameUpdate() override;
    bool SoundOffsetTransform(hxVec3& origin, hxMat3& axis) const override;
    void ResolveTargets() override;
    void OpenEditorTool() override;

    // Starts the sound on channel 0 for every client, or halts it there.
    void DoSound(bool play);
    // Changes the shader; the timer is left as it is.
    void SetSound(const char* shaderName);

    // Kept only so that saves have their layout; nothing reads them.
    float reservedFloats[2] = {0.0f, 0.0f};
    float random = 0.0f;   // seconds of spread around wait
    float wait = 0.0f;     // seconds between repeats; 0 or less: no timer
    bool timerOn = false;
    hxVec3 shakeTranslate{0.0f, 0.0f, 0.0f};
    hxAngles shakeRotate{0.0f, 0.0f, 0.0f};
    int playingUntilTime = 0;   // game ms when the last started sound ends; 0 after a stop

private:
    // wait and random from the spawn arguments, random kept below wait.
    void ReadRepeatKeys();
    // The next timer delay in seconds: wait + random * [-1, 1).
    float RepeatDelay();
    bool EmitterPlaying() const;

    void Event_Activate(hxEntity* activator);
    void Event_On();
    void Event_Off();
    void Event_Timer();
};
