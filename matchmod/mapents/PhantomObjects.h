// hxPhantomObjects: an invisible controller that shakes the objects it targets and throws them,
// one after another, on ballistic paths at its victim.
#pragma once

#include "baselib/containers/List.h"
#include "matchmod/entity/Entity.h"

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

    // The direction in which a body leaving start at the speed reaches the target under the
    // gravity (the lower path); the straight line when the gravity is zero or the target is out
    // of reach, and false then for out of reach.
    static bool SolveBallisticAim(const hxVec3& start, const hxVec3& target, float speed, const hxVec3& gravity,
                                  hxVec3& direction);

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
