// hxItem: the pick-ups; so far only what others test of it (force fields pass items by in a
// match).
#pragma once

#include "matchmod/entity/Entity.h"

class hxItem : public hxEntity {
    HX_CLASS_PROTOTYPE(hxItem)

public:
    void Spawn() {}
};
