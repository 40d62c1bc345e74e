// wzAITactical: the tactical AI.
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_ForcePosture(FAMILY_EVENT, "forcePosture", "d");

namespace {
const hxEventDef* const aITacticalEventList[] = {
    &EV_ForcePosture,
};
}  // namespace

constinit const hxEventFamily wzAITacticalEvents("wzAITactical", aITacticalEventList);
