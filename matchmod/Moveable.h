// hxMoveable: the least physics-driven map object, so far its type record: the only kind a push
// restricted to moveables moves.
#pragma once

#include "matchmod/entity/Entity.h"

class hxMoveable : public hxEntity {
    HX_CLASS_PROTOTYPE(hxMoveable)

public:
    void Spawn() {}
    static const hxClassType* TypeRecord() { return &Type; }
};
