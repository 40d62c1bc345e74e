// wzPhysics_Spline, wzSplineMover and the tram cars that ride splines.
#include "matchmod/SplineMover.h"

#include "matchmod/EventFamilies.h"

#include <cstdlib>

// These five carry no arguments; a handler can learn only that the movement changed, and has to
// ask the mover for anything more.
constinit const hxEventDef EV_OnAcceleration(FAMILY_EVENT, "<onAcceleration>");
constinit const hxEventDef EV_OnDeceleration(FAMILY_EVENT, "<onDeceleration>");
constinit const hxEventDef EV_OnCruising(FAMILY_EVENT, "<onCruising>");
constinit const hxEventDef EV_OnStartMoving(FAMILY_EVENT, "<onStartMoving>");
constinit const hxEventDef EV_OnStopMoving(FAMILY_EVENT, "<onStopMoving>");
constinit const hxEventDef EV_SetSpline(FAMILY_EVENT, "setSpline", "E");
constinit const hxEventDef EV_SetAccel(FAMILY_EVENT, "setAccel", "f");
constinit const hxEventDef EV_SetDecel(FAMILY_EVENT, "setDecel", "f");
constinit const hxEventDef EV_SetSpeed(FAMILY_EVENT, "setSpeed", "f");
// The quoted string gives the argument letters and the single character after it the result. A
// getter therefore needs the empty string to hold the argument place: setSpeed takes "f", while
// getSpeed takes nothing and returns 'f'.
constinit const hxEventDef EV_GetSpeed(FAMILY_EVENT, "getSpeed", "", 'f');
constinit const hxEventDef EV_SetIdealSpeed(FAMILY_EVENT, "setIdealSpeed", "f");
constinit const hxEventDef EV_GetIdealSpeed(FAMILY_EVENT, "getIdealSpeed", "", 'f');
constinit const hxEventDef EV_ApplySpeedScale(FAMILY_EVENT, "applySpeedScale", "f");
constinit const hxEventDef EV_GetCurrentTrackInfo(FAMILY_EVENT, "getCurrentTrackInfo", "", 's');
constinit const hxEventDef EV_GetTrackInfo(FAMILY_EVENT, "getTrackInfo", "e", 's');
constinit const hxEventDef EV_DoneMoving(FAMILY_EVENT, "<doneMoving>", "", 'd');
// One letter stands for one argument, so "sddd" means four: a string and then three integers. A
// sender must pass them in that order.
constinit const hxEventDef EV_StartSoundPeriodic(FAMILY_EVENT, "<startSoundPeriodic>", "sddd");

wzTramCarList tramCarList;

constinit const hxEventDef EV_TramCar_radiusDamage(FAMILY_EVENT, "<tramCar_radiusDamage>", "vs");
constinit const hxEventDef EV_SetIdealTrack(FAMILY_EVENT, "setIdealTrack", "s");
constinit const hxEventDef EV_DriverSpeak(FAMILY_EVENT, "driverSpeak", "s", 'e');
constinit const hxEventDef EV_GetDriver(FAMILY_EVENT, "getDriver", "", 'E');
constinit const hxEventDef EV_OpenDoors(FAMILY_EVENT, "openDoors");
constinit const hxEventDef EV_CloseDoors(FAMILY_EVENT, "closeDoors");
constinit const hxEventDef EV_UseMountedGun(FAMILY_EVENT, "useMountedGun", "e");
constinit const hxEventDef EV_SetPlayerDamageEnt(FAMILY_EVENT, "setPlayerDamageEnt", "f");

namespace {
// Mover and tram car events share this one list, and so the one family registered under the name
// wzSplineMover. The entries follow the order of the definitions above, which makes a forgotten
// event easy to spot when one is added.
const hxEventDef* const splineMoverEventList[] = {
    &EV_OnAcceleration,
    &EV_OnDeceleration,
    &EV_OnCruising,
    &EV_OnStartMoving,
    &EV_OnStopMoving,
    &EV_SetSpline,
    &EV_SetAccel,
    &EV_SetDecel,
    &EV_SetSpeed,
    &EV_GetSpeed,
    &EV_SetIdealSpeed,
    &EV_GetIdealSpeed,
    &EV_ApplySpeedScale,
    &EV_GetCurrentTrackInfo,
    &EV_GetTrackInfo,
    &EV_DoneMoving,
    &EV_StartSoundPeriodic,
    &EV_TramCar_radiusDamage,
    &EV_SetIdealTrack,
    &EV_DriverSpeak,
    &EV_GetDriver,
    &EV_OpenDoors,
    &EV_CloseDoors,
    &EV_UseMountedGun,
    &EV_SetPlayerDamageEnt,
};
}  // namespace

constinit const hxEventFamily wzSplineMoverEvents("wzSplineMover", splineMoverEventList);

// The tram car is declared straight under hxEntity, with no event bound to it in this record,
// although its events are defined in this file.
HX_CLASS_DECLARATION(hxEntity, wzTramCar)

float wzTramCar::NormalSpeed() const {
    // strtof reads the leading number and ignores what follows, so "200 fast" gives 200 and "fast"
    // gives 0. The end pointer is not asked for, which means a caller cannot tell a bad value from
    // a real 0. Negative values pass through unchanged.
    const char* text = spawnArgs.GetString("normalSpeed", "0");
    return std::strtof(text, nullptr);
}
