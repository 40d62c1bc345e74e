// The events a spline mover answers and its physics sends it.
#pragma once

#include "matchmod/script/Event.h"

// Makes the spline mover and tram car events known to code that sends or handles them. These
// declarations also matter to SplineMover.cpp: a const object at namespace scope is private to its
// source file unless it was declared extern before, so the header must be included ahead of the
// definitions there.
extern const hxEventDef EV_OnAcceleration;
extern const hxEventDef EV_OnDeceleration;
extern const hxEventDef EV_OnCruising;
extern const hxEventDef EV_OnStartMoving;
extern const hxEventDef EV_OnStopMoving;
extern const hxEventDef EV_SetSpline;
extern const hxEventDef EV_SetAccel;
extern const hxEventDef EV_SetDecel;
extern const hxEventDef EV_SetSpeed;
extern const hxEventDef EV_GetSpeed;
extern const hxEventDef EV_SetIdealSpeed;
extern const hxEventDef EV_GetIdealSpeed;
extern const hxEventDef EV_ApplySpeedScale;
extern const hxEventDef EV_GetCurrentTrackInfo;
extern const hxEventDef EV_GetTrackInfo;
// The spline mover's handler returns 0 if it has a valid spline afterwards and 1 if not.
extern const hxEventDef EV_DoneMoving;
extern const hxEventDef EV_StartSoundPeriodic;
extern const hxEventDef EV_GetSplineEntity;
extern const hxEventDef EV_TramCar_radiusDamage;
extern const hxEventDef EV_SetIdealTrack;
extern const hxEventDef EV_DriverSpeak;
extern const hxEventDef EV_GetDriver;
extern const hxEventDef EV_OpenDoors;
extern const hxEventDef EV_CloseDoors;
extern const hxEventDef EV_UseMountedGun;
extern const hxEventDef EV_SetPlayerDamageEnt;
