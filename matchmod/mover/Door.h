// hxDoor: the sliding door: a binary mover opened by its touch trigger, by activation or by
// scripts; locks, a locked-sound trigger, blocking by crushing or reversing, area portal and
// navigation blocking, spectators let through.
#pragma once

#include "matchmod/mover/MoverBinary.h"

class hxClipModel;

// The trigger clip models are told apart by their identifier in the touch trace.
constexpr int DOOR_TRIGGER_ID = 255;
constexpr int DOOR_SOUND_TRIGGER_ID = 254;

class hxDoor : public hxMover_Binary {
    HX_CLASS_PROTOTYPE(hxDoor)

public:
    hxDoor() = default;
    ~hxDoor() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    void FrameUpdate() override;
    void Conceal() override;
    void Reveal() override;
    void OnAttached(hxEntity* master) override;
    void FireTargets(hxEntity* activator) override;
    bool OwnsTriggerModel(const hxClipModel* model) const override;

    void SetLocked(int value);
    int LockedValue() const { return spawnArgs.GetInt("locked", "0"); }
    bool IsOpen() const { return moverState != BINARY_AT_FIRST; }
    void SetCompanion(hxDoor* door) { companionDoor = door; }
    void SetOwnerGate(hxEntity* gate) { ownerGate = hxEntityHandle(gate); }
    bool NoTouch() const { return noTouch; }
    void SetAASBlocked(bool flag);
    hxBounds ComputeTriggerBounds(float size);
    void StoreTriggerFrame(const hxClipModel* trigger);

    float triggerSize = 1.0f;
    bool isCrusher = false;
    bool noTouch = false;
    bool aasBlocked = false;
    hxStr buddyName;
    hxClipModel* touchTrigger = nullptr;
    hxClipModel* lockedSoundTrigger = nullptr;
    int nextLockedSoundTime = 0;
    hxVec3 triggerOriginInMaster{0.0f, 0.0f, 0.0f};
    hxMat3 triggerAxisInMaster = hxMat3::IDENTITY;
    hxStr requiredItem;
    int removeRequiredItem = 0;
    hxStr syncLockName;
    int thinAxis = 0;
    hxDoor* companionDoor = nullptr;
    hxEntityHandle ownerGate;


protected:
    // The door named by "syncLock" when it is away from its closed position.
    bool SyncLockOpen() const;
    // Both positions and the move time from "speed" or "time".
    void InitMotion(const hxVec3& first, const hxVec3& second);
    hxClipModel* BuildTrigger(float size, int id);

    void Event_TeamBlocked(hxEntity* blockedPart, hxEntity* blockingEntity);
    void Event_PartBlocked(hxEntity* blockingEntity);
    void Event_Touch(hxEntity* other, const hxTrace* trace);
    void Event_Activate(hxEntity* activator);
    void Event_StartOpen();
    void Event_SpawnDoorTrigger();
    void Event_SpawnSoundTrigger();
    void Event_Open() { MoveToSecond(); }
    void Event_Close() { MoveToFirst(); }
    void Event_Lock(int value) { SetLocked(value); }
    void Event_IsOpen();
    void Event_IsLocked();
    void Event_Reached();
    void Event_SpectatorTouch(hxEntity* other, const hxTrace* trace);
    void Event_OpenPortal();
    void Event_ClosePortal();
    void Event_ReturnToPos1();
};
