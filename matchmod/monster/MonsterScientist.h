// wzMonsterScientist: a plain AI that keeps a looping flight effect on its "effects_bone".
#pragma once

#include "matchmod/monster/Monster.h"

class wzMonsterScientist : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterScientist)

public:
    void Spawn();
    void EnumDebugValues(hxDebugValueCallback callback, void* data) const override;
    void OnDeathCleanup() override;
};
