// The healing station's least form: the patient it serves and its "Healing" state.
#include "matchmod/mapents/HealingStation.h"

#include "matchmod/Player.h"

const hxStateCallback wzHealingStation::stationStates[] = {
    {"Healing", static_cast<hxStateFunc>(&wzHealingStation::HealingState)},
    {nullptr, nullptr},
};
HX_CLASS_DECLARATION_STATES(hxAnimatedEntity, wzHealingStation, wzHealingStation::stationStates)

wzHealingStation::wzHealingStation() {
    stateThread.SetOwner(this);
    stateThread.SetName("healingStation");
}

wzHealingStation::~wzHealingStation() {
    // The thread stops before the station it calls into goes.
    stateThread.Clear(true);
}

void wzHealingStation::StartHealing(hxPlayer* player) {
    patient = hxEntityHandle();
    if (player != nullptr) patient.Set(player);
    stateThread.SetState("Healing");
}

void wzHealingStation::StopHealing() { patient = hxEntityHandle(); }

int wzHealingStation::HealingState(const hxStateParms&) {
    return patient.GetEntity() != nullptr ? SRESULT_WAIT : SRESULT_DONE;
}
