// hxExplodable: a hidden one-shot explosion that shows itself, deals its radius damage, fires its
// targets and goes two seconds after each activation.
#pragma once

#include "matchmod/entity/Entity.h"

class hxExplodable : public hxEntity {
    HX_CLASS_PROTOTYPE(hxExplodable)

public:
    // How long the explosion stays before it removes itself.
    static constexpr int REMOVE_DELAY_MSEC = 2000;

    void Spawn();

private:
    void Event_Activate(hxEntity* activator);
};
