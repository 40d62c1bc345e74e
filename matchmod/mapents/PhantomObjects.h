// hxPhantomObjects: an invisible controller that shakes the objects it targets and throws them,
// one after another, on ballistic paths at its victim.
#pragma once

#include "baselib/containers/List.h"
#include "matchmod/entity/Entity.h"

class hxPhysics;

class hxPhantomObjects : public hxEntity {
    HX_CLASS_PROTOTYPE(hxPhantomObjects)

public:
    // The path's highest rise over its ends, and the clip mask of the sight line to the victim.
    static constexpr float MAX_ARC_HEIGHT = 256.0f;
    static constexpr int SIGHT_MASK = 65538;

    hxPhantomObjects();

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void FrameUpdate() override;

    // The throw of a body at the target through the AI's ballistic solver: the launch direction
    // and whether an arc at most MAX_ARC_HEIGHT above the start reaches the target clear of the
    // world (false: out of reach or blocked, the direction then the solver's fallback).
    static bool AimThrow(const hxPhysics* body, const hxVec3& target, float speed, const hxEntity* object,
                         const hxEntity* victim, hxVec3& direction);

    int32_t stopTime = 0;
    float spreadDuration = 0.0f;
    float shakeLead = 0.0f;
    hxVec3 shakeRates{0.0f, 0.0f, 0.0f};
    float launchSpeed = 0.0f;
    int32_t rearmMin = 0;
    int32_t rearmMax = 0;
    hxEntityHandle victim;
    hxList<int32_t> launchTimes;
    hxList<hxVec3> aimPositions;

private:
    void Event_Activate(hxEntity* activator);
};
