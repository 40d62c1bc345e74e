// wzEffect: a map entity that plays a visual effect.
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_LookAtTarget(FAMILY_EVENT, "lookAtTarget");
constinit const hxEventDef EV_Attenuate(FAMILY_EVENT, "attenuate", "f");

namespace {
const hxEventDef* const effectEventList[] = {
    &EV_LookAtTarget,
    &EV_Attenuate,
};
}  // namespace

constinit const hxEventFamily wzEffectEvents("wzEffect", effectEventList);
