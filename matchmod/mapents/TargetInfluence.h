// hxTarget_SetInfluence: a scripted influence over the world and the local player, applied on
// activation and taken away after a time or on the next activation.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/Interpolate.h"
#include "baselib/text/Str.h"
#include "matchmod/mapents/Target.h"

class hxSaveGame;
class hxRestoreGame;
class hxPlayer;

class hxTarget_SetInfluence : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_SetInfluence)

public:
    hxTarget_SetInfluence();
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void FrameUpdate() override;

    // Entity numbers (not handles): a slot is looked up as it is, an empty one skipped.
    hxList<int> influencedLights;
    hxList<int> influencedGuis;
    hxList<int> influencedSounds;
    hxList<int> influencedStatics;
    float flashInTime = 0.0f;
    float flashOutTime = 0.0f;
    float activationDelay = 0.0f;
    hxStr flashInSoundName;
    hxStr flashOutSoundName;
    hxEntityHandle viewCamera;
    hxInterpolate<float> fovBlend;
    bool worldSoundsFaded = false;
    bool restoreOnNextTrigger = false;

private:
    void Event_Activate(hxEntity* activator);
    void Event_RestoreInfluence();
    void Event_GatherEntities();
    void Event_Flash(float time, int out);
    void Event_ClearFlash(float time);

    void BlendFov(hxPlayer* player);
};
