// Small point entities: hxActivator touches the triggers it overlaps as a player walking into
// them would, hxPathCorner marks a path point (shown with "ai_showPaths"), hxSpawnableEntity is a
// plain entity of its own class.
#pragma once

#include "matchmod/entity/Entity.h"

class hxSpawnableEntity : public hxEntity {
    HX_CLASS_PROTOTYPE(hxSpawnableEntity)

public:
    void Spawn() {}
};

class hxPathCorner : public hxEntity {
    HX_CLASS_PROTOTYPE(hxPathCorner)

public:
    void Spawn() {}
    // Red boxes around every path corner, for one frame.
    static void DrawPaths();
};

class hxActivator : public hxEntity {
    HX_CLASS_PROTOTYPE(hxActivator)

public:
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void FrameUpdate() override;

    bool stayOn = false;

private:
    void Event_Activate(hxEntity* activator);
};
