// hxPlayer: the least player entity: team, spectating, health, and a user-info application that
// corrects nothing. Its clip world is the one last assigned.
#pragma once

#include "matchmod/Entity.h"

class hxPlayer : public hxEntity {
    HX_CLASS_PROTOTYPE(hxPlayer)

public:
    void Spawn() {}

    // True when it corrected a value of the user info.
    bool ApplyUserInfo(const hxDict& userInfo);

    int OwningClipWorld() const override { return clipWorld; }
    void AssignClipWorld(int id) override { clipWorld = id; }

    int team = 0;
    bool spectating = false;
    int health = 100;
};
