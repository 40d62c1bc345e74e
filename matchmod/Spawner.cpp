// wzSpawner: a map entity that spawns AI characters and keeps track of them.
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_RemoveNullActiveEntities(FAMILY_EVENT, "removeNullActiveEntities");
constinit const hxEventDef EV_NumActiveEntities(FAMILY_EVENT, "numActiveEntities", "", 'd');
constinit const hxEventDef EV_GetActiveEntity(FAMILY_EVENT, "getActiveEntity", "d", 'e');

namespace {
const hxEventDef* const spawnerEventList[] = {
    &EV_RemoveNullActiveEntities,
    &EV_NumActiveEntities,
    &EV_GetActiveEntity,
};
}  // namespace

constinit const hxEventFamily wzSpawnerEvents("wzSpawner", spawnerEventList);
