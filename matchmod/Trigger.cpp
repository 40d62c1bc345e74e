// hxTrigger and its kinds: volumes and timers that activate their targets.
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_Enable(FAMILY_EVENT, "enable");
constinit const hxEventDef EV_Disable(FAMILY_EVENT, "disable");
constinit const hxEventDef EV_TriggerAction(FAMILY_EVENT, "<triggerAction>", "E");
constinit const hxEventDef EV_Timer(FAMILY_EVENT, "<timer>");

namespace {
const hxEventDef* const triggerEventList[] = {
    &EV_Enable,
    &EV_Disable,
    &EV_TriggerAction,
    &EV_Timer,
};
}  // namespace

constinit const hxEventFamily hxTriggerEvents("hxTrigger", triggerEventList);
