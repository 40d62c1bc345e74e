// wzAIMedic: the AI that heals its patients. The least medic is an AI of that class whose "tech"
// spawn argument says whether it is a tech rather than a medic.
#pragma once

#include "matchmod/ai/AI.h"

class wzAIMedic : public hxAI {
    HX_CLASS_PROTOTYPE(wzAIMedic)

public:
    void Spawn() {}
    bool IsTech() const { return spawnArgs.GetBool("tech"); }
};
