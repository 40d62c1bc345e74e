// wzWeaponLightningGun: the lightning gun.
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_LightninggunRestoreHum(FAMILY_EVENT, "<lightninggunRestoreHum>", "");

namespace {
const hxEventDef* const weaponLightningGunEventList[] = {
    &EV_LightninggunRestoreHum,
};
}  // namespace

constinit const hxEventFamily wzWeaponLightningGunEvents("wzWeaponLightningGun", weaponLightningGunEventList);
