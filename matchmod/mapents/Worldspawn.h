// hxWorldspawn: the map's first entity, in the reserved world slot. It is the game's world
// entity, compiles the map's own script and starts its threads, applies the map's gravity to a
// restored game, and refuses to be removed.
#pragma once

#include "matchmod/entity/Entity.h"

class hxWorldspawn : public hxEntity {
    HX_CLASS_PROTOTYPE(hxWorldspawn)

public:
    ~hxWorldspawn() override;
    void Spawn();
    void Save(hxSaveGame*) const {}
    void Restore(hxRestoreGame* savefile);
    void Event_Remove();
};
