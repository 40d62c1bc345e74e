// wzMonsterNetworkGuardian: the flying guardian.
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_ForceWalkMode(FAMILY_EVENT, "forceWalkMode");
constinit const hxEventDef EV_ForceLanding(FAMILY_EVENT, "forceLanding");
constinit const hxEventDef EV_ForceTakeoff(FAMILY_EVENT, "forceTakeoff");
constinit const hxEventDef EV_AllowAutopilot(FAMILY_EVENT, "allowAutopilot", "f");
constinit const hxEventDef EV_SetBattleStage(FAMILY_EVENT, "setBattleStage", "f");

namespace {
const hxEventDef* const monsterNetworkGuardianEventList[] = {
    &EV_ForceWalkMode,
    &EV_ForceLanding,
    &EV_ForceTakeoff,
    &EV_AllowAutopilot,
    &EV_SetBattleStage,
};
}  // namespace

constinit const hxEventFamily wzMonsterNetworkGuardianEvents("wzMonsterNetworkGuardian", monsterNetworkGuardianEventList);
