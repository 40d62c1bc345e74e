// hxPlat: the lift platform: lowered at rest, it rises to its map position when a living player
// steps on its top trigger, waits and goes down again; blocked, it keeps going.
#pragma once

#include "matchmod/mover/MoverBinary.h"

class hxClipModel;

class hxPlat : public hxMover_Binary {
    HX_CLASS_PROTOTYPE(hxPlat)

public:
    hxPlat() = default;
    ~hxPlat() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    void FrameUpdate() override;
    void OnAttached(hxEntity* master) override;
    bool OwnsTriggerModel(const hxClipModel* model) const override;
    void BuildTrigger();

    hxClipModel* platTrigger = nullptr;
    hxVec3 triggerOriginInMaster{0.0f, 0.0f, 0.0f};
    hxMat3 triggerAxisInMaster = hxMat3::IDENTITY;

protected:
    void Event_Touch(hxEntity* other, const hxTrace* trace);
    void Event_TeamBlocked(hxEntity* blockedPart, hxEntity* blockingEntity);
    void Event_PartBlocked(hxEntity* blockingEntity);
};
