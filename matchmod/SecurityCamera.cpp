// hxSecurityCamera: a camera that sweeps, pauses and raises the alert.
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_ReverseSweep(FAMILY_EVENT, "<reverseSweep>");
constinit const hxEventDef EV_ContinueSweep(FAMILY_EVENT, "<continueSweep>");
constinit const hxEventDef EV_Pause(FAMILY_EVENT, "<pause>");
constinit const hxEventDef EV_Alert(FAMILY_EVENT, "<alert>");
constinit const hxEventDef EV_AddLight(FAMILY_EVENT, "<addLight>");

namespace {
// The list holds the addresses of the five definitions above, and the family is built from the
// list alone. A new camera event therefore needs both a definition and an entry here to belong to
// the family.
const hxEventDef* const securityCameraEventList[] = {
    &EV_ReverseSweep,
    &EV_ContinueSweep,
    &EV_Pause,
    &EV_Alert,
    &EV_AddLight,
};
}  // namespace

constinit const hxEventFamily hxSecurityCameraEvents("hxSecurityCamera", securityCameraEventList);
