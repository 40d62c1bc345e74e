// wzMonsterScientist: the flight effect on at spawn and off at death. It saves nothing of its
// own, so the save walk writes only the base AI's data for it.
#include "matchmod/monster/MonsterScientist.h"

#include "matchmod/game/GameLocal.h"

HX_CLASS_DECLARATION(hxAI, wzMonsterScientist)

void wzMonsterScientist::Spawn() { Monster_EffectOnJoint(*this, "fx_fly", "effects_bone", true); }

void wzMonsterScientist::EnumDebugValues(hxDebugValueCallback callback, void* data) const {
    hxAI::EnumDebugValues(callback, data);
}

void wzMonsterScientist::OnDeathCleanup() {
    StopEffectByKey("fx_fly", false);
    hxAI::OnDeathCleanup();
}
