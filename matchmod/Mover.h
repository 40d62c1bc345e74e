// hxElevator: the least elevator, so far its type record, which the player's checks test.
#pragma once

#include "matchmod/entity/Entity.h"

class hxElevator : public hxEntity {
    HX_CLASS_PROTOTYPE(hxElevator)

public:
    void Spawn() {}
    static const hxClassType* TypeRecord() { return &Type; }
};
