// wzTramGate: a gate that opens and closes for tram cars.
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_OpenGate(FAMILY_EVENT, "<openGate>");
constinit const hxEventDef EV_CloseGate(FAMILY_EVENT, "<closeGate>");

namespace {
const hxEventDef* const tramGateEventList[] = {
    &EV_OpenGate,
    &EV_CloseGate,
};
}  // namespace

constinit const hxEventFamily wzTramGateEvents("wzTramGate", tramGateEventList);
