// wzWeaponRailgun: the railgun.
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_RailgunRestoreHum(FAMILY_EVENT, "<railgunRestoreHum>", "");

namespace {
const hxEventDef* const weaponRailgunEventList[] = {
    &EV_RailgunRestoreHum,
};
}  // namespace

constinit const hxEventFamily wzWeaponRailgunEvents("wzWeaponRailgun", weaponRailgunEventList);
