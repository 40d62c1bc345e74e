/*
 * Defines a set of events and lists them, with five more that are defined elsewhere, in one table
 * registered as the event family "hxPlayerStart". It also holds the radio chatter handle that
 * Misc.h offers to the rest of the game.
 */
#include "matchmod/mapents/Misc.h"

#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Animated.h"

constinit const hxEventDef EV_TeleportStage(FAMILY_EVENT, "<TeleportStage>", "e");
constinit const hxEventDef EV_RestoreDamagable(FAMILY_EVENT, "<RestoreDamagable>");
constinit const hxEventDef EV_SpawnForcefield(FAMILY_EVENT, "<SpawnForcefield>");
constinit const hxEventDef EV_SpawnTriggerHurt(FAMILY_EVENT, "<SpawnTriggerHurt>");
constinit const hxEventDef EV_Toggle(FAMILY_EVENT, "Toggle");
constinit const hxEventDef EV_Splat(FAMILY_EVENT, "<Splat>");
constinit const hxEventDef EV_Resetradiohud(FAMILY_EVENT, "<resetradiohud>", "e");

constinit hxEntityHandle radioChatterEntity;

namespace {
// The table stores addresses only, and those are constants, so it may name events from another
// source file without depending on which file is initialised first.
const hxEventDef* const playerStartEventList[] = {
    &EV_TeleportStage,
    &EV_RestoreDamagable,
    &EV_SpawnForcefield,
    &EV_SpawnTriggerHurt,
    &EV_Toggle,
    // The animated entity's, defined with it in mapents/Animated.cpp.
    &EV_AnimatedStart,
    &EV_LaunchMissiles,
    &EV_DeferredLaunchMissiles,
    &EV_SequenceAnimDone,
    &EV_StartRagdoll,
    &EV_SetAnimState,
    &EV_Splat,
    &EV_Resetradiohud,
};
}  // namespace

constinit const hxEventFamily hxPlayerStartEvents("hxPlayerStart", playerStartEventList);
