// hxItem, the least pick-up (its type record), and hxMoveableItem, an item that moves as a body
// and breaks apart on "gib" (a blocked pusher sends it when its key "gib" is set).
#pragma once

#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"

class hxItem : public hxEntity {
    HX_CLASS_PROTOTYPE(hxItem)

public:
    void Spawn() {}
    static const hxClassType* TypeRecord() { return &Type; }
};

class hxMoveableItem : public hxItem {
    HX_CLASS_PROTOTYPE(hxMoveableItem)

public:
    void Spawn() {}
    static const hxClassType* TypeRecord() { return &Type; }

    // The least gib keeps the damage definition it was given; nothing breaks apart yet.
    void Event_Gib(const char* damageDefName) {
        gibbed = true;
        gibDamageDef = damageDefName != nullptr ? damageDefName : "";
    }
    bool gibbed = false;
    hxStr gibDamageDef;
};
