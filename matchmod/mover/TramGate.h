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
    // Blend times count frames of 1/24 s. A missing anim clears every channel instead of playing.
    static int FramesToMs(int frames) { return frames * 1000 / 24; }
    // Plays the named anim once from now; returns its played duration (0 when it is missing).
    int PlayGateAnim(int channel, const char* animName, int blendFrames);
    void CycleGateAnim(int channel, const char* animName, int blendFrames);
    // Whether the channel's current anim, less the blend time, has not yet finished.
    bool AnimStillRunning(int channel, int blendFrames) const;
    void ClearGateAnims(int blendFrames);
    void ClearGateChannel(int channel, int blendFrames);
    void ApplyFrameRateScales();

    hxList<hxEntityHandle> doorList;

protected:
    void SpawnDoors();
    void SpawnDoor(const char* defKey, hxDict& args);
    void OnTouch(hxEntity* other, const hxTrace* trace);
    void OnActivate(hxEntity* activator);
    void PlayOpening() { PlayGateAnim(0, "open", 0); }
    void PlayClosing() { PlayGateAnim(0, "close", 0); }
    void LockDoors(int status);
    void ReportOpen();
    void ReportLocked();
};
