// wzAIMedic: the AI that heals its patients.
#include "matchmod/ai/AIMedic.h"

#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_DisableHeal(FAMILY_EVENT, "disableHeal");
constinit const hxEventDef EV_EnableHeal(FAMILY_EVENT, "enableHeal");
constinit const hxEventDef EV_TakePatient(FAMILY_EVENT, "takePatient", "e");

namespace {
const hxEventDef* const aIMedicEventList[] = {
    &EV_DisableHeal,
    &EV_EnableHeal,
    &EV_TakePatient,
};
}  // namespace

constinit const hxEventFamily wzAIMedicEvents("wzAIMedic", aIMedicEventList);

HX_CLASS_DECLARATION(wzAITactical, wzAIMedic)
