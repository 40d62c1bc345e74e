// The order in which the module's event families take their numbers. It is fixed here, so the
// numbers are the same whatever order the linker gives the source files.
#include "matchmod/EventFamilies.h"

#include <iterator>

const hxEventFamily* const eventFamilyOrder[] = {
    &hxSoundEvents,
    &hxThreadEvents,
    &hxCameraEvents,
    &wzWeaponLightningGunEvents,
    &hxAIEvents,
    &wzEffectEvents,
    &hxSecurityCameraEvents,
    &wzMonsterNetworkGuardianEvents,
    &hxMoverEvents,
    &wzAITacticalEvents,
    &hxMoveableEvents,
    &hxTargetEvents,
    &hxTriggerEvents,
    &hxPlayerEvents,
    &hxProjectileEvents,
    &wzVehicleEvents,
    &hxLightEvents,
    &hxEntityEvents,
    &wzWeaponRailgunEvents,
    &wzAIHelperEvents,
    &wzTramGateEvents,
    &hxAFEntity_BaseEvents,
    &wzAIMedicEvents,
    &hxClassEvents,
    &hxPlayerStartEvents,
    &wzClientMoveableEvents,
    &wzMonsterBossBuddyEvents,
    &wzSplineMoverEvents,
    &wzSpawnerEvents,
    &wzMonsterBossDrexanEvents,
    &wzVehicleDriverEvents,
    &hxActorEvents,
    &hxItemEvents,
};
const int32_t eventFamilyCount = static_cast<int32_t>(std::size(eventFamilyOrder));
