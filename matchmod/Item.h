// hxItem, the least pick-up (its type record; force fields pass items by in a match), and
// hxMoveableItem, an item that moves as a body and breaks apart on "gib" (a blocked pusher sends
// it when its key "gib" is set).
#pragma once

#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"

class hxItem : public hxEntity {
    HX_CLASS_PROTOTYPE(hxItem)

public:
    void Spawn() {}
    static const hxClassType* TypeRecord() { return &Type; }

    // What the match's simple-item switch reads and sets: drawn as a flat icon of that size
    // instead of its model; shown or hidden; its skin and looping idle effect (handle 0 none);
    // and the two flags its physics takes to fall to the floor when it spawns.
    bool simpleIcon = false;
    float simpleIconSize = 10.0f;
    bool itemVisible = true;
    const hxDeclSkin* skin = nullptr;
    int idleEffect = 0;
    bool dropToFloor = false;
    bool testSolid = false;
};

// The flags of the flag games; the items work is still to give them their rules.
class wzItemCTFFlag : public hxItem {
    HX_CLASS_PROTOTYPE(wzItemCTFFlag)

public:
    void Spawn() {}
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
