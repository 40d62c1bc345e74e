// hxItem and its relatives: pick-ups, power-ups, objectives and flags.
#include "matchmod/Item.h"

#include "matchmod/AFEntity.h"
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_DropToFloor(FAMILY_EVENT, "<dropToFloor>");
constinit const hxEventDef EV_Respawn(FAMILY_EVENT, "respawn");
constinit const hxEventDef EV_RespawnFx(FAMILY_EVENT, "<respawnFx>");
constinit const hxEventDef EV_Getplayerpos(FAMILY_EVENT, "<getplayerpos>");
constinit const hxEventDef EV_Hideobjective(FAMILY_EVENT, "<hideobjective>", "e");
constinit const hxEventDef EV_Camshot(FAMILY_EVENT, "<camshot>");
constinit const hxEventDef EV_SetGravity(FAMILY_EVENT, "<setGravity>");
constinit const hxEventDef EV_Resetflag(FAMILY_EVENT, "<resetflag>");
constinit const hxEventDef EV_Linktrigger(FAMILY_EVENT, "<linktrigger>");
constinit const hxEventDef EV_Resetspawn(FAMILY_EVENT, "<resetspawn>");

namespace {
const hxEventDef* const itemEventList[] = {
    &EV_DropToFloor,
    &EV_Respawn,
    &EV_RespawnFx,
    &EV_Getplayerpos,
    &EV_Hideobjective,
    &EV_Camshot,
    &EV_SetGravity,
    &EV_Resetflag,
    &EV_Linktrigger,
    &EV_Resetspawn,
};
}  // namespace

constinit const hxEventFamily hxItemEvents("hxItem", itemEventList);

HX_CLASS_DECLARATION(hxEntity, hxItem)
HX_CLASS_DECLARATION(hxItem, wzItemCTFFlag)
HX_CLASS_DECLARATION_EVENTS(hxItem, hxMoveableItem)
HX_EVENT(EV_Gib, hxMoveableItem::Event_Gib)
HX_END_CLASS
