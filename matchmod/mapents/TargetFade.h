// The targets that change something gradually: an entity colour blend, light fades, a sound
// class fade with its later restore, and the local player's field-of-view blend.
#pragma once

#include "baselib/math/Interpolate.h"
#include "baselib/math/Vector.h"
#include "matchmod/mapents/Target.h"

class hxSaveGame;
class hxRestoreGame;

// Blends its targets' colour from the first target's towards its own over "fadetime".
class hxTarget_FadeEntity : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_FadeEntity)

public:
    void Spawn() {}
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void FrameUpdate() override;

    hxVec4 fadeFromColor{0.0f, 0.0f, 0.0f, 0.0f};
    int fadeStartTime = 0;
    int fadeEndTime = 0;

private:
    void Event_Activate(hxEntity* activator);
};

// Starts the fade-in of its target lights over "fadetime".
class hxTarget_LightFadeIn : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_LightFadeIn)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// Starts the fade-out of its target lights over "fadetime".
class hxTarget_LightFadeOut : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_LightFadeOut)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// Fades the sound class "fadeClass" by "fadeDB" and, after "fadeDuration", raises class 0 again.
class hxTarget_FadeSoundClass : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_FadeSoundClass)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
    void Event_RestoreVolume();
};

// Blends the local player's field of view to "fov" over "time", then gives the normal one back.
class hxTarget_SetFov : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_SetFov)

public:
    void Spawn() {}
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void FrameUpdate() override;

    hxInterpolate<int> fovBlend;

private:
    void Event_Activate(hxEntity* activator);
};
