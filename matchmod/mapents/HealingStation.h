// wzHealingStation: a map entity with a panel that heals one player at a time. The panel's GUI
// words reach the player, which starts and stops the station for itself; the station keeps who
// it serves and runs its "Healing" state meanwhile.
#pragma once

#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/script/StateThread.h"

class hxPlayer;

class wzHealingStation : public hxAnimatedEntity {
    HX_CLASS_PROTOTYPE(wzHealingStation)

public:
    wzHealingStation();
    ~wzHealingStation() override;

    // Serves the player (none clears the patient) and enters the "Healing" state.
    void StartHealing(hxPlayer* player);
    // Lets the player go; the "Healing" state ends itself on its next run.
    void StopHealing();

    // The player being served; resolves to nothing while it serves nobody.
    const hxEntityHandle& Patient() const { return patient; }
    bool IsHealing() const { return stateThread.CurrentStateIs("Healing"); }

    // Runs while a patient is being served.
    int HealingState(const hxStateParms& parms);
    static const hxStateCallback stationStates[];

private:
    wzStateThread stateThread;
    hxEntityHandle patient;
};
