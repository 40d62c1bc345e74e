// hxTarget and its kinds: map entities that act when something activates them.
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_RestoreInfluece(FAMILY_EVENT, "<RestoreInfluece>");
constinit const hxEventDef EV_GatherEntities(FAMILY_EVENT, "<GatherEntities>");
// The flash takes two arguments, a float and then an integer, while clearing it takes one float;
// the two events cannot share a sender's argument list.
constinit const hxEventDef EV_Flash(FAMILY_EVENT, "<Flash>", "fd");
constinit const hxEventDef EV_ClearFlash(FAMILY_EVENT, "<ClearFlash>", "f");
constinit const hxEventDef EV_SetShieldPercent(FAMILY_EVENT, "setShieldPercent", "f");
constinit const hxEventDef EV_SetMaxBossHealth(FAMILY_EVENT, "setMaxBossHealth", "f");
// The two "allow" events take their switch as a float, like the percent and health setters above
// them, so a script passes a number and not a true or false type.
constinit const hxEventDef EV_AllowShieldBar(FAMILY_EVENT, "allowShieldBar", "f");
constinit const hxEventDef EV_AllowShieldWarnBar(FAMILY_EVENT, "allowShieldWarnBar", "f");
constinit const hxEventDef EV_LaunchProjectile(FAMILY_EVENT, "launchProjectile", "e");
constinit const hxEventDef EV_TipOff(FAMILY_EVENT, "<TipOff>");
constinit const hxEventDef EV_Getplayerpos(FAMILY_EVENT, "<getplayerpos>");
constinit const hxEventDef EV_RestoreVolume(FAMILY_EVENT, "<RestoreVolume>");

namespace {
// Entries are addresses, so removing a definition stops the build here, but a definition left out
// of the list compiles and is simply absent from the family.
const hxEventDef* const targetEventList[] = {
    &EV_RestoreInfluece,
    &EV_GatherEntities,
    &EV_Flash,
    &EV_ClearFlash,
    &EV_SetShieldPercent,
    &EV_SetMaxBossHealth,
    &EV_AllowShieldBar,
    &EV_AllowShieldWarnBar,
    &EV_LaunchProjectile,
    &EV_TipOff,
    &EV_Getplayerpos,
    &EV_RestoreVolume,
};
}  // namespace

constinit const hxEventFamily hxTargetEvents("hxTarget", targetEventList);
