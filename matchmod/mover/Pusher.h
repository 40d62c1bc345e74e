// wzPusher, a mover that rides a joint of an animated entity and shoves what is in its way, and
// wzConveyor, which pushes what lies on it along a fixed direction without moving itself.
#pragma once

#include "matchmod/mover/Mover.h"

class wzPusher : public hxMover {
    HX_CLASS_PROTOTYPE(wzPusher)

public:
    wzPusher() = default;
    virtual void Spawn();
    static const hxClassType* TypeRecord() { return &Type; }

    void FrameUpdate() override;

    int32_t anchorJoint = -1;
    // A handle: a removed anchor reads as none and is looked up by name again.
    hxEntityHandle anchorEntity;
    hxVec3 anchorOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 anchorAxis = hxMat3::IDENTITY;
};

class wzConveyor : public hxEntity {
    HX_CLASS_PROTOTYPE(wzConveyor)

public:
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    void FrameUpdate() override;
    // The entity core's target list, then the direction a pair of markers gives.
    void ResolveTargets() override;

    hxVec3 beltDirection{0.0f, 0.0f, 0.0f};
    float beltSpeed = 0.0f;

private:
    // The first target's first target less the first target, the first target then removed; the
    // forward axis without such a pair.
    void DirectionFromMarkers();
    bool spawned = false;
};
