#include "matchmod/entity/ClientMoveable.h"

#include "matchmod/EventFamilies.h"
#include "matchmod/GameLocal.h"
#include "matchmod/script/Event.h"

constinit const hxEventDef EV_FadeOut(FAMILY_EVENT, "<fadeOut>", "d");
constinit const hxEventDef EV_ClearDepthHack(FAMILY_EVENT, "<clearDepthHack>");

constinit const hxVec3 simpleTriPoints[3] = {{-1.0f, -1.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {2.0f, 0.0f, 0.0f}};

namespace {
const hxEventDef* const clientMoveableEventList[] = {
    &EV_FadeOut,
    &EV_ClearDepthHack,
};
}  // namespace

constinit const hxEventFamily wzClientMoveableEvents("wzClientMoveable", clientMoveableEventList);

HX_CLASS_DECLARATION_EVENTS(wzClientEntity, wzClientMoveable)
HX_EVENT(EV_FadeOut, wzClientMoveable::Event_FadeOut)
HX_END_CLASS

void wzClientMoveable::Event_FadeOut(int duration) {
    fadeStart = gameLocal.gameTime;
    fadeDuration = duration;
    PostEventAfterMs(&EV_Remove, duration);
}
