// hxLight: a light entity.
#include "matchmod/EventFamilies.h"

// The string after the name has one letter for each argument, so "ffff" stands for four floats. A
// character in single quotes after it is the type of the result.
constinit const hxEventDef EV_SetShader(FAMILY_EVENT, "setShader", "s");
constinit const hxEventDef EV_GetLightParm(FAMILY_EVENT, "getLightParm", "d", 'f');
constinit const hxEventDef EV_SetLightParm(FAMILY_EVENT, "setLightParm", "df");
constinit const hxEventDef EV_SetLightParms(FAMILY_EVENT, "setLightParms", "ffff");
constinit const hxEventDef EV_SetRadiusXYZ(FAMILY_EVENT, "setRadiusXYZ", "fff");
constinit const hxEventDef EV_SetRadius(FAMILY_EVENT, "setRadius", "f");
constinit const hxEventDef EV_On(FAMILY_EVENT, "On");
constinit const hxEventDef EV_Off(FAMILY_EVENT, "Off");
constinit const hxEventDef EV_FadeOutLight(FAMILY_EVENT, "fadeOutLight", "f");
constinit const hxEventDef EV_FadeInLight(FAMILY_EVENT, "fadeInLight", "f");
constinit const hxEventDef EV_SetLightGUI(FAMILY_EVENT, "setLightGUI", "s");
constinit const hxEventDef EV_SetCurrentLightLevel(FAMILY_EVENT, "setCurrentLightLevel", "d");
constinit const hxEventDef EV_SetMaxLightLevel(FAMILY_EVENT, "setMaxLightLevel", "d");
// This event takes no arguments but has a result, so nullptr fills the place of the argument
// string.
constinit const hxEventDef EV_IsOn(FAMILY_EVENT, "isOn", nullptr, 'f');
constinit const hxEventDef EV_Break(FAMILY_EVENT, "break", "ef");
constinit const hxEventDef EV_DoneBlinking(FAMILY_EVENT, "doneBlinking");
constinit const hxEventDef EV_DoneBlinkingOff(FAMILY_EVENT, "doneBlinkingOff");
constinit const hxEventDef EV_LightTimer(FAMILY_EVENT, "<lightTimer>");

namespace {
// The family sees just the events entered here. One that is defined above but left out of this
// list would not belong to it.
const hxEventDef* const lightEventList[] = {
    &EV_SetShader,
    &EV_GetLightParm,
    &EV_SetLightParm,
    &EV_SetLightParms,
    &EV_SetRadiusXYZ,
    &EV_SetRadius,
    &EV_On,
    &EV_Off,
    &EV_FadeOutLight,
    &EV_FadeInLight,
    &EV_SetLightGUI,
    &EV_SetCurrentLightLevel,
    &EV_SetMaxLightLevel,
    &EV_IsOn,
    &EV_Break,
    &EV_DoneBlinking,
    &EV_DoneBlinkingOff,
    &EV_LightTimer,
};
}  // namespace

// Joins the list to the class name "hxLight". Like the events it is constant-initialized, so it
// does not depend on the order in which globals are constructed.
constinit const hxEventFamily hxLightEvents("hxLight", lightEventList);
