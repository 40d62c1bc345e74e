// wzHealingStation: a map entity with a panel that heals one player at a time from a limited
// supply. The panel's GUI words reach the player, which starts and stops the station for itself;
// the station keeps who it serves and runs its "Healing" state meanwhile.
#pragma once

#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/script/StateThread.h"

#include <cstdint>

class hxPlayer;

class wzHealingStation : public hxAnimatedEntity {
    HX_CLASS_PROTOTYPE(wzHealingStation)

public:
    wzHealingStation();
    ~wzHealingStation() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    void FrameUpdate() override;

    // Serves the player (none clears the patient) and enters the "Healing" state at stage 0.
    void StartDispensing(hxPlayer* player);
    // Lets the player go; the "Healing" state ends itself on its next run.
    void StopDispensing();
    // The panel and the dispense anim show the supply left after the fraction used (0..1).
    void ShowCharge(float fraction);
    bool SoundPlaying() const;

    // The player being served; resolves to nothing while it serves nobody.
    const hxEntityHandle& Patient() const { return patient; }
    bool IsHealing() const { return stateThread.CurrentStateIs("Healing"); }
    int Dispensed() const { return dispensed; }
    int Capacity() const { return capacity; }

    // Runs while a patient is being served.
    int HealingState(const hxStateParms& parms);
    static const hxStateCallback stationStates[];

private:
    // The failed check: the running sound stops, the stop sound plays, the state ends.
    int EndHealing();

    wzStateThread stateThread;
    hxEntityHandle patient;
    int32_t nextHealTime = 0;
    int32_t healInterval = 0;
    int32_t healAmount = 0;
    int32_t dispensed = 0;
    int32_t capacity = 0;
    int32_t dispenseAnim = 0;
    int32_t startSoundTime = 0;
    int32_t startSoundLength = 0;
};
