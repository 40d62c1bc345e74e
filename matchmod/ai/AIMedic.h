// wzAIMedic: the tactical AI that heals its patients. The least medic is an AI of that class
// whose "tech" spawn argument says whether it is a tech rather than a medic.
#pragma once

#include "matchmod/ai/AITactical.h"

class wzAIMedic : public wzAITactical {
    HX_CLASS_PROTOTYPE(wzAIMedic)

public:
    void Spawn() {}
    bool IsTech() const { return spawnArgs.GetBool("tech"); }
};
