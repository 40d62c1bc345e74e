// The entities of figures: hxAFEntity_Base and its kinds, attachments, chains and attractors.
#include "matchmod/AFEntity.h"

#include "baselib/text/Lexer.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/GameLocal.h"
#include "baselib/math/Angles.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

constinit const hxEventDef EV_ClearAnims(FAMILY_EVENT, "clearAnims");
// The letters give the argument types in order: s for the constraint name, v for the position, as
// Event_SetConstraintPosition takes them.
constinit const hxEventDef EV_SetConstraintPosition(FAMILY_EVENT, "SetConstraintPosition", "sv");
constinit const hxEventDef EV_Tpose(FAMILY_EVENT, "tpose");
constinit const hxEventDef EV_Gib(FAMILY_EVENT, "gib", "s");
constinit const hxEventDef EV_Gibbed(FAMILY_EVENT, "<gibbed>");
constinit const hxEventDef EV_SetFingerAngle(FAMILY_EVENT, "setFingerAngle", "f");
constinit const hxEventDef EV_StopFingers(FAMILY_EVENT, "stopFingers");

namespace {
// An event defined above joins the family only through its entry here.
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

// Being constinit, the family and its events are ready before any dynamic initializer runs.
constinit const hxEventFamily hxAFEntity_BaseEvents("hxAFEntity_Base", aFEntity_BaseEventList);

// Only EV_Gib gets a handler in this table.
HX_CLASS_DECLARATION_EVENTS(hxAnimatedEntity, hxAFEntity_Base)
HX_EVENT(EV_Gib, hxAFEntity_Base::Event_Gib)
HX_END_CLASS
HX_CLASS_DECLARATION(hxAFEntity_Base, hxAFEntity_Gibbable)
HX_CLASS_DECLARATION(hxEntity, hxAFAttachment)

int hxAFEntity_Base::ResolveBodyId(int clipModelNumber) const {
    // Negative numbers map to joints counted from zero: -1 gives joint 0, -5 gives joint 4.
    return af.BodyOfJoint(-1 - clipModelNumber);
}
