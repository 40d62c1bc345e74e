// hxEntityDragger: the editor's dragging of an entity (or one of its joints) by the local
// player's view. The least dragger holds nothing and drags nothing.
#pragma once

#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"

class hxPlayer;

class hxEntityDragger {
public:
    hxEntityDragger() { Reset(); }
    ~hxEntityDragger() { Clear(); }
    hxEntityDragger(const hxEntityDragger&) = delete;
    hxEntityDragger& operator=(const hxEntityDragger&) = delete;

    // Releases what it drags and forgets it.
    void Clear() { Reset(); }
    // Nothing held: no entity, joint -1, no joint name.
    void Reset() {
        dragEntity = hxEntityHandle();
        joint = -1;
        jointName = "";
    }
    // The per-frame drag with the player's view ("g_dragEntity"); nothing to drag yet.
    void Update(hxPlayer*) {}

    hxEntityHandle dragEntity;
    int joint = -1;
    hxStr jointName;
};
