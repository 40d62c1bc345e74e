// wzMonsterBossDrexan: the final boss.
#include "matchmod/EventFamilies.h"

constinit const hxEventDef EV_AllowMoreSpawns(FAMILY_EVENT, "allowMoreSpawns");
constinit const hxEventDef EV_SetNextAction(FAMILY_EVENT, "setNextAction", "s", 'f');
constinit const hxEventDef EV_EnablePatternMode(FAMILY_EVENT, "enablePatternMode");
constinit const hxEventDef EV_DisablePatternMode(FAMILY_EVENT, "disablePatternMode");
constinit const hxEventDef EV_StompAttack(FAMILY_EVENT, "stompAttack", "v");
constinit const hxEventDef EV_Separate(FAMILY_EVENT, "separate");
constinit const hxEventDef EV_FlyingRotate(FAMILY_EVENT, "flyingRotate", "v");
constinit const hxEventDef EV_ScriptedFace(FAMILY_EVENT, "scriptedFace", "ed");
constinit const hxEventDef EV_ToggleCornerState(FAMILY_EVENT, "toggleCornerState", "f");

namespace {
const hxEventDef* const monsterBossDrexanEventList[] = {
    &EV_AllowMoreSpawns,
    &EV_SetNextAction,
    &EV_EnablePatternMode,
    &EV_DisablePatternMode,
    &EV_StompAttack,
    &EV_Separate,
    &EV_FlyingRotate,
    &EV_ScriptedFace,
    &EV_ToggleCornerState,
};
}  // namespace

constinit const hxEventFamily wzMonsterBossDrexanEvents("wzMonsterBossDrexan", monsterBossDrexanEventList);
