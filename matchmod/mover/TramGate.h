// wzTramGate: an animated gate of the tram lines that spawns two sliding doors and drives the
// first one, playing its own "open" and "close" anims as the doors are used.
#pragma once

#include "baselib/containers/List.h"
#include "matchmod/entity/AnimatedEntity.h"

class hxDoor;
struct hxTrace;

class wzTramGate : public hxAnimatedEntity {
    HX_CLASS_PROTOTYPE(wzTramGate)

public:
    wzTramGate();
    ~wzTramGate() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    hxDoor* FirstDoor() const;
    bool HasDoor() const { return FirstDoor() != nullptr; }
    bool DoorStandsClosed() const;
    bool DoorStandsOpen() const { return HasDoor() && !DoorStandsClosed(); }
    // Plays the named anim once on channel 0; a missing anim clears every channel instead.
    void PlayGateAnim(const char* animName);
    void ApplyFrameRateScales();

    hxList<hxEntityHandle> doorList;

protected:
    void SpawnDoors();
    void SpawnDoor(const char* defKey, hxDict& args);
    void OnTouch(hxEntity* other, const hxTrace* trace);
    void OnActivate(hxEntity* activator);
    void PlayOpening() { PlayGateAnim("open"); }
    void PlayClosing() { PlayGateAnim("close"); }
    void LockDoors(int status);
    void ReportOpen();
    void ReportLocked();
};
