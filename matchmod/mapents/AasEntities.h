// The navigation switches: entities that disable and enable, for routing, the AI areas inside their
// bounds that carry the portal bit (hxFuncAASPortal) or the obstacle bit (hxFuncAASObstacle).
#pragma once

#include "matchmod/entity/Entity.h"

class hxFuncAASPortal : public hxEntity {
    HX_CLASS_PROTOTYPE(hxFuncAASPortal)

public:
    // The area-contents bit of portal areas.
    static constexpr int AREA_MASK = 4;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    bool blocked = false;

private:
    void ApplyState();
    void Event_Activate(hxEntity* activator);
};

class hxFuncAASObstacle : public hxEntity {
    HX_CLASS_PROTOTYPE(hxFuncAASObstacle)

public:
    // The area-contents bit of obstacle areas.
    static constexpr int AREA_MASK = 8;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    // Doors and elevators set it directly as they open and close.
    void SetObstacleState(bool newBlocked);

    bool blocked = false;

private:
    void ApplyState();
    void Event_Activate(hxEntity* activator);
};
