// wzAIHelper, the AI tethers and the AI triggers: map entities that guide AI characters.
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_AppendFromSpawner(FAMILY_EVENT, "<appendFromSpawner>", "ee");
// The tethers answer these too (AITether.cpp).
extern const hxEventDef EV_TetherSetupLocation;
extern const hxEventDef EV_TetherGetLocation;
constinit const hxEventDef EV_TetherSetupLocation(FAMILY_EVENT, "tetherSetupLocation");
constinit const hxEventDef EV_TetherGetLocation(FAMILY_EVENT, "tetherGetLocation");

namespace {
const hxEventDef* const aIHelperEventList[] = {
    &EV_AppendFromSpawner,
    &EV_TetherSetupLocation,
    &EV_TetherGetLocation,
};
}  // namespace

constinit const hxEventFamily wzAIHelperEvents("wzAIHelper", aIHelperEventList);
