// hxCamera and its kinds: view cameras, animated cameras, portal skies and playback cameras.
#include "matchmod/Camera.h"
#include "matchmod/EventFamilies.h"

// Defines the camera events, gathers them into the hxCamera family and declares the class under
// hxEntity; the header exports three of them for use by other code.
constinit const hxEventDef EV_Getattachments(FAMILY_EVENT, "<getattachments>");
constinit const hxEventDef EV_SetFOV(FAMILY_EVENT, "setFOV", "f");
constinit const hxEventDef EV_GetFOV(FAMILY_EVENT, "getFOV", nullptr, 'f');
constinit const hxEventDef EV_BlendFOV(FAMILY_EVENT, "blendFOV", "fff");
constinit const hxEventDef EV_Start(FAMILY_EVENT, "start");
constinit const hxEventDef EV_Stop(FAMILY_EVENT, "stop");
constinit const hxEventDef EV_IsActive(FAMILY_EVENT, "isActive", "", 'd');

namespace {
// The family is built from this list, so an event added above must be entered here as well.
const hxEventDef* const cameraEventList[] = {
    &EV_Getattachments,
    &EV_SetFOV,
    &EV_GetFOV,
    &EV_BlendFOV,
    &EV_Start,
    &EV_Stop,
    &EV_IsActive,
};
}  // namespace

constinit const hxEventFamily hxCameraEvents("hxCamera", cameraEventList);

HX_CLASS_DECLARATION(hxEntity, hxCamera)
