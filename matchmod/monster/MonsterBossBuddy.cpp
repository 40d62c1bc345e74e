// wzMonsterBossBuddy: the shielded companion of the final boss.
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_RechargeShields(FAMILY_EVENT, "rechargeShields", "f", 'f');

namespace {
const hxEventDef* const monsterBossBuddyEventList[] = {
    &EV_RechargeShields,
};
}  // namespace

constinit const hxEventFamily wzMonsterBossBuddyEvents("wzMonsterBossBuddy", monsterBossBuddyEventList);
