// wzClientMoveable: a moveable that lives on the client only, such as ejected brass.
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_FadeOut(FAMILY_EVENT, "<fadeOut>", "d");
constinit const hxEventDef EV_ClearDepthHack(FAMILY_EVENT, "<clearDepthHack>");

namespace {
const hxEventDef* const clientMoveableEventList[] = {
    &EV_FadeOut,
    &EV_ClearDepthHack,
};
}  // namespace

constinit const hxEventFamily wzClientMoveableEvents("wzClientMoveable", clientMoveableEventList);
