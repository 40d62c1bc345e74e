// The module's event families: the definitions of each source file, named for its class.
#pragma once

#include "matchmod/script/Event.h"

// Gives the event families external linkage, so that the table in EventFamilies.cpp can take their
// addresses. A const object at namespace scope is otherwise private to its source file, so a file
// that defines a family must include this header first or the table's reference will not link. The
// sequence of these declarations has no effect on event numbers; a new family also needs its own
// entry in eventFamilyOrder.
extern const hxEventFamily hxSoundEvents;
extern const hxEventFamily hxThreadEvents;
extern const hxEventFamily hxCameraEvents;
extern const hxEventFamily wzWeaponLightningGunEvents;
extern const hxEventFamily hxAIEvents;
// Defined in Effect.cpp over a list of two events, "lookAtTarget" and "attenuate"; it sits at
// index 5 of eventFamilyOrder.
extern const hxEventFamily wzEffectEvents;
extern const hxEventFamily hxSecurityCameraEvents;
extern const hxEventFamily wzMonsterNetworkGuardianEvents;
extern const hxEventFamily hxMoverEvents;
extern const hxEventFamily wzAITacticalEvents;
extern const hxEventFamily hxMoveableEvents;
extern const hxEventFamily hxTargetEvents;
extern const hxEventFamily hxTriggerEvents;
extern const hxEventFamily hxPlayerEvents;
extern const hxEventFamily hxProjectileEvents;
extern const hxEventFamily wzVehicleEvents;
extern const hxEventFamily hxLightEvents;
extern const hxEventFamily hxEntityEvents;
extern const hxEventFamily wzWeaponRailgunEvents;
extern const hxEventFamily wzAIHelperEvents;
extern const hxEventFamily wzTramGateEvents;
extern const hxEventFamily hxAFEntity_BaseEvents;
extern const hxEventFamily wzAIMedicEvents;
extern const hxEventFamily hxClassEvents;
extern const hxEventFamily hxPlayerStartEvents;
extern const hxEventFamily wzClientMoveableEvents;
extern const hxEventFamily wzMonsterBossBuddyEvents;
extern const hxEventFamily wzSplineMoverEvents;
extern const hxEventFamily wzSpawnerEvents;
extern const hxEventFamily wzMonsterBossDrexanEvents;
extern const hxEventFamily wzVehicleDriverEvents;
extern const hxEventFamily hxActorEvents;
// Last in eventFamilyOrder, at index 32, which makes eventFamilyCount 33.
extern const hxEventFamily hxItemEvents;
