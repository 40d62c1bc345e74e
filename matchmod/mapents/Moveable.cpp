// hxMoveable, hxBarrel and hxExplodingBarrel: physics-driven map objects.
#include "matchmod/Moveable.h"

#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_BecomeNonSolid(FAMILY_EVENT, "becomeNonSolid");
constinit const hxEventDef EV_SetOwnerFromSpawnArgs(FAMILY_EVENT, "<setOwnerFromSpawnArgs>");
constinit const hxEventDef EV_IsAtRest(FAMILY_EVENT, "isAtRest", nullptr, 'd');
constinit const hxEventDef EV_CanDamage(FAMILY_EVENT, "canDamage", "f");
constinit const hxEventDef EV_SetHealth(FAMILY_EVENT, "setHealth", "f");
constinit const hxEventDef EV_RadiusDamage(FAMILY_EVENT, "<radiusDamage>", "es");
constinit const hxEventDef EV_Respawn(FAMILY_EVENT, "<respawn>");
constinit const hxEventDef EV_Triggertargets(FAMILY_EVENT, "<triggertargets>");

namespace {
const hxEventDef* const moveableEventList[] = {
    &EV_BecomeNonSolid,
    &EV_SetOwnerFromSpawnArgs,
    &EV_IsAtRest,
    &EV_CanDamage,
    &EV_SetHealth,
    &EV_RadiusDamage,
    &EV_Respawn,
    &EV_Triggertargets,
};
}  // namespace

constinit const hxEventFamily hxMoveableEvents("hxMoveable", moveableEventList);

HX_CLASS_DECLARATION(hxEntity, hxDamagable)
HX_CLASS_DECLARATION(hxDamagable, hxMoveable)
HX_CLASS_DECLARATION(hxMoveable, hxBarrel)
