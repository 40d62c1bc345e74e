// The mover family's events, in the order that numbers them; the classes that answer them live
// in matchmod/mover/. The declarations come first so that every event here is visible outside.
#include "matchmod/EventFamilies.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/mover/MoverEvents.h"

// Defines the mover family's events and gathers their addresses into one table, from which the
// family object is built. A definition holds the event's name, then optionally a string with one
// letter per argument and a letter for the returned value. Classes bind handlers to these objects
// in their event tables, and callers post or process them by address, as the elevator does for its
// delayed requests. The table follows the order of the definitions, and constinit has them built
// at compile time, so no other static initialiser can meet them unfinished.
constinit const hxEventDef EV_FindGuiTargets(FAMILY_EVENT, "<FindGuiTargets>");
// Two entities, the blocked part first and the blocker second. hxElevator compares the first with
// itself to tell a blocked cabin from a blocked door, so swapping them would break that choice.
constinit const hxEventDef EV_Teamblocked(FAMILY_EVENT, "<teamblocked>", "ee");
// One entity, the blocker: the handler belongs to the blocked part itself, so that part is not
// passed.
constinit const hxEventDef EV_Partblocked(FAMILY_EVENT, "<partblocked>", "e");
constinit const hxEventDef EV_Reachedpos(FAMILY_EVENT, "<reachedpos>");
constinit const hxEventDef EV_Reachedang(FAMILY_EVENT, "<reachedang>");
constinit const hxEventDef EV_Postrestore(FAMILY_EVENT, "<postrestore>", "ddddd");
constinit const hxEventDef EV_StopMoving(FAMILY_EVENT, "stopMoving");
constinit const hxEventDef EV_StopRotating(FAMILY_EVENT, "stopRotating");
constinit const hxEventDef EV_Speed(FAMILY_EVENT, "speed", "f");
constinit const hxEventDef EV_Time(FAMILY_EVENT, "time", "f");
constinit const hxEventDef EV_AccelTime(FAMILY_EVENT, "accelTime", "f");
constinit const hxEventDef EV_DecelTime(FAMILY_EVENT, "decelTime", "f");
constinit const hxEventDef EV_MoveTo(FAMILY_EVENT, "moveTo", "e");
constinit const hxEventDef EV_MoveToPos(FAMILY_EVENT, "moveToPos", "v");
constinit const hxEventDef EV_Move(FAMILY_EVENT, "move", "ff");
constinit const hxEventDef EV_AccelTo(FAMILY_EVENT, "accelTo", "ff");
constinit const hxEventDef EV_DecelTo(FAMILY_EVENT, "decelTo", "ff");
constinit const hxEventDef EV_RotateDownTo(FAMILY_EVENT, "rotateDownTo", "df");
constinit const hxEventDef EV_RotateUpTo(FAMILY_EVENT, "rotateUpTo", "df");
constinit const hxEventDef EV_RotateTo(FAMILY_EVENT, "rotateTo", "v");
constinit const hxEventDef EV_Rotate(FAMILY_EVENT, "rotate", "v");
constinit const hxEventDef EV_RotateOnce(FAMILY_EVENT, "rotateOnce", "v");
constinit const hxEventDef EV_Bob(FAMILY_EVENT, "bob", "ffv");
constinit const hxEventDef EV_Sway(FAMILY_EVENT, "sway", "ffv");
constinit const hxEventDef EV_OpenPortal(FAMILY_EVENT, "openPortal");
constinit const hxEventDef EV_ClosePortal(FAMILY_EVENT, "closePortal");
constinit const hxEventDef EV_AccelSound(FAMILY_EVENT, "accelSound", "s");
constinit const hxEventDef EV_DecelSound(FAMILY_EVENT, "decelSound", "s");
constinit const hxEventDef EV_StoppedSound(FAMILY_EVENT, "stoppedSound", "s");
constinit const hxEventDef EV_MoveSound(FAMILY_EVENT, "moveSound", "s");
// hxElevator::Spawn posts this with a delay of zero, which queues it instead of running it inside
// Spawn.
constinit const hxEventDef EV_Initguitargets(FAMILY_EVENT, "<initguitargets>");
constinit const hxEventDef EV_EnableSplineAngles(FAMILY_EVENT, "enableSplineAngles");
constinit const hxEventDef EV_DisableSplineAngles(FAMILY_EVENT, "disableSplineAngles");
constinit const hxEventDef EV_RemoveInitialSplineAngles(FAMILY_EVENT, "removeInitialSplineAngles");
constinit const hxEventDef EV_StartSpline(FAMILY_EVENT, "startSpline", "e");
constinit const hxEventDef EV_StopSpline(FAMILY_EVENT, "stopSpline");
// With no arguments the string is null, and the letter after it gives the type of the value handed
// back to the caller.
constinit const hxEventDef EV_IsMoving(FAMILY_EVENT, "isMoving", nullptr, 'd');
constinit const hxEventDef EV_IsRotating(FAMILY_EVENT, "isRotating", nullptr, 'd');
constinit const hxEventDef EV_GetSplineEntity(FAMILY_EVENT, "getSplineEntity", nullptr, 'E');
constinit const hxEventDef EV_MoveAlongVector(FAMILY_EVENT, "moveAlongVector", "v");
constinit const hxEventDef EV_IsActive(FAMILY_EVENT, "isActive", "", 'd');
// DoneMoving posts this for a stop with a pause and otherwise calls the handler directly, so the
// handler must not count on having been reached through an event.
constinit const hxEventDef EV_PostArrival(FAMILY_EVENT, "postArrival");
// The integer is the floor's number, not its index in the stop list. The elevator's postponed
// requests, delayed returns and GUI words go through this event, so its argument must stay in step
// with hxElevator::Event_GotoFloor.
constinit const hxEventDef EV_GotoFloor(FAMILY_EVENT, "gotoFloor", "d");
// Makes an elevator read its floor keys again; it does not publish the new list to the GUIs.
constinit const hxEventDef EV_UpdateFloorInfo(FAMILY_EVENT, "updateFloorInfo");
constinit const hxEventDef EV_Returntopos1(FAMILY_EVENT, "<returntopos1>");
constinit const hxEventDef EV_Matchteam(FAMILY_EVENT, "<matchteam>", "dd");
constinit const hxEventDef EV_Enable(FAMILY_EVENT, "enable");
constinit const hxEventDef EV_Disable(FAMILY_EVENT, "disable");
constinit const hxEventDef EV_StartOpen(FAMILY_EVENT, "<startOpen>");
constinit const hxEventDef EV_SpawnDoorTrigger(FAMILY_EVENT, "<spawnDoorTrigger>");
constinit const hxEventDef EV_SpawnSoundTrigger(FAMILY_EVENT, "<spawnSoundTrigger>");
constinit const hxEventDef EV_Open(FAMILY_EVENT, "open");
constinit const hxEventDef EV_Close(FAMILY_EVENT, "close");
// The integer is handed to hxDoor::SetLocked as it is, so it is a lock value rather than a plain
// switch.
constinit const hxEventDef EV_Lock(FAMILY_EVENT, "lock", "d");
// The answer is a float here and in isLocked, while isMoving and isRotating answer with an
// integer.
constinit const hxEventDef EV_IsOpen(FAMILY_EVENT, "isOpen", nullptr, 'f');
constinit const hxEventDef EV_IsLocked(FAMILY_EVENT, "isLocked", nullptr, 'f');

namespace {
// An event's number follows from its place here: EV_FindGuiTargets is first and EV_GotoFloor has
// index 42. Inserting or moving an entry renumbers those after it, so a new event needs both a
// definition above and an entry at the matching place.
const hxEventDef* const moverEventList[] = {
    &EV_FindGuiTargets,
    &EV_Teamblocked,
    &EV_Partblocked,
    &EV_Reachedpos,
    &EV_Reachedang,
    &EV_Postrestore,
    &EV_StopMoving,
    &EV_StopRotating,
    &EV_Speed,
    &EV_Time,
    &EV_AccelTime,
    &EV_DecelTime,
    &EV_MoveTo,
    &EV_MoveToPos,
    &EV_Move,
    &EV_AccelTo,
    &EV_DecelTo,
    &EV_RotateDownTo,
    &EV_RotateUpTo,
    &EV_RotateTo,
    &EV_Rotate,
    &EV_RotateOnce,
    &EV_Bob,
    &EV_Sway,
    &EV_OpenPortal,
    &EV_ClosePortal,
    &EV_AccelSound,
    &EV_DecelSound,
    &EV_StoppedSound,
    &EV_MoveSound,
    &EV_Initguitargets,
    &EV_EnableSplineAngles,
    &EV_DisableSplineAngles,
    &EV_RemoveInitialSplineAngles,
    &EV_StartSpline,
    &EV_StopSpline,
    &EV_IsMoving,
    &EV_IsRotating,
    &EV_GetSplineEntity,
    &EV_MoveAlongVector,
    &EV_IsActive,
    &EV_PostArrival,
    &EV_GotoFloor,
    &EV_UpdateFloorInfo,
    &EV_Returntopos1,
    &EV_Matchteam,
    &EV_Enable,
    &EV_Disable,
    &EV_StartOpen,
    &EV_SpawnDoorTrigger,
    &EV_SpawnSoundTrigger,
    &EV_Open,
    &EV_Close,
    &EV_Lock,
    &EV_IsOpen,
    &EV_IsLocked,
};
}  // namespace

// The family refers to the table, and the table to the events, so they need the static lifetime
// they have here.
constinit const hxEventFamily hxMoverEvents("hxMover", moverEventList);
