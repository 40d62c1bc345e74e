// hxSound: the speaker entity. Its events come first in the module: "On", "Off" and "<timer>".
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_On(FAMILY_EVENT, "On");
constinit const hxEventDef EV_Off(FAMILY_EVENT, "Off");
constinit const hxEventDef EV_Timer(FAMILY_EVENT, "<timer>");

namespace {
const hxEventDef* const soundEventList[] = {
    &EV_On,
    &EV_Off,
    &EV_Timer,
};
}  // namespace

constinit const hxEventFamily hxSoundEvents("hxSound", soundEventList);
