// The mover family's events (defined, in their numbering order, in matchmod/mover/Mover.cpp), for the
// classes that answer them.
#pragma once

#include "matchmod/script/Event.h"

// Declares the event objects that mover classes name in their response tables and pass by address
// when they raise an event. The extern is needed on each line because a const at namespace scope
// is otherwise private to its source file, and every file would then need an object of its own.
// With it, the includers all refer to the same objects, so an event sent from one file can be
// matched in another. The lines create nothing themselves, so their order here has no effect on
// the numbering.
extern const hxEventDef EV_FindGuiTargets;
extern const hxEventDef EV_Postrestore;
extern const hxEventDef EV_StopMoving;
extern const hxEventDef EV_StopRotating;
extern const hxEventDef EV_Speed;
extern const hxEventDef EV_Time;
extern const hxEventDef EV_AccelTime;
extern const hxEventDef EV_DecelTime;
extern const hxEventDef EV_MoveTo;
extern const hxEventDef EV_MoveToPos;
extern const hxEventDef EV_Move;
extern const hxEventDef EV_AccelTo;
extern const hxEventDef EV_DecelTo;
extern const hxEventDef EV_RotateDownTo;
extern const hxEventDef EV_RotateUpTo;
extern const hxEventDef EV_RotateTo;
extern const hxEventDef EV_Rotate;
extern const hxEventDef EV_RotateOnce;
extern const hxEventDef EV_Bob;
extern const hxEventDef EV_Sway;
extern const hxEventDef EV_OpenPortal;
extern const hxEventDef EV_ClosePortal;
extern const hxEventDef EV_AccelSound;
extern const hxEventDef EV_DecelSound;
extern const hxEventDef EV_StoppedSound;
extern const hxEventDef EV_MoveSound;
extern const hxEventDef EV_Initguitargets;
extern const hxEventDef EV_EnableSplineAngles;
extern const hxEventDef EV_DisableSplineAngles;
extern const hxEventDef EV_RemoveInitialSplineAngles;
extern const hxEventDef EV_StartSpline;
extern const hxEventDef EV_StopSpline;
extern const hxEventDef EV_IsMoving;
extern const hxEventDef EV_IsRotating;
extern const hxEventDef EV_GetSplineEntity;
extern const hxEventDef EV_MoveAlongVector;
// "isActive" is the camera's event of that name (a shared definition); the mover family's own
// copy keeps its place in the numbering only.
extern const hxEventDef EV_PostArrival;
// A name declared here still needs its definition: using one that has none compiles and then fails
// at link time.
extern const hxEventDef EV_GotoFloor;
extern const hxEventDef EV_UpdateFloorInfo;
extern const hxEventDef EV_Returntopos1;
extern const hxEventDef EV_Matchteam;
extern const hxEventDef EV_Enable;
extern const hxEventDef EV_Disable;
extern const hxEventDef EV_StartOpen;
extern const hxEventDef EV_SpawnDoorTrigger;
extern const hxEventDef EV_SpawnSoundTrigger;
extern const hxEventDef EV_Open;
extern const hxEventDef EV_Close;
extern const hxEventDef EV_Lock;
extern const hxEventDef EV_IsOpen;
extern const hxEventDef EV_IsLocked;
