// hxAFEntity_Base and its kinds: articulated-figure entities, attachments, chains and
// attractors.
#include "matchmod/AFEntity.h"

#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_ClearAnims(FAMILY_EVENT, "clearAnims");
constinit const hxEventDef EV_SetConstraintPosition(FAMILY_EVENT, "SetConstraintPosition", "sv");
constinit const hxEventDef EV_Tpose(FAMILY_EVENT, "tpose");
constinit const hxEventDef EV_Gib(FAMILY_EVENT, "gib", "s");
constinit const hxEventDef EV_Gibbed(FAMILY_EVENT, "<gibbed>");
constinit const hxEventDef EV_SetFingerAngle(FAMILY_EVENT, "setFingerAngle", "f");
constinit const hxEventDef EV_StopFingers(FAMILY_EVENT, "stopFingers");

namespace {
const hxEventDef* const aFEntity_BaseEventList[] = {
    &EV_ClearAnims,
    &EV_SetConstraintPosition,
    &EV_Tpose,
    &EV_Gib,
    &EV_Gibbed,
    &EV_SetFingerAngle,
    &EV_StopFingers,
};
}  // namespace

constinit const hxEventFamily hxAFEntity_BaseEvents("hxAFEntity_Base", aFEntity_BaseEventList);

HX_CLASS_DECLARATION(hxEntity, hxAFEntity_Base)

int hxAFEntity_Base::ResolveBodyId(int clipModelNumber) const {
    const int joint = -1 - clipModelNumber;
    for (int i = 0; i < afPhysics.GetNumBodies(); i++) {
        if (afPhysics.GetBody(i)->GetJointHandle() == joint) return i;
    }
    return -1;
}
