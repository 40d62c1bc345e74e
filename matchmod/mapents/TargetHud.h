// The targets that talk to the local player's HUD: tips, the mission objective, secret areas,
// the exit alert and the boss bars.
#pragma once

#include "baselib/math/Vector.h"
#include "matchmod/mapents/Target.h"

class hxSaveGame;
class hxRestoreGame;

// Shows "text_title"/"text_tip" until the player walks more than 96 units from where he stood.
class hxTarget_Tip : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_Tip)

public:
    void Spawn() {}
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    static constexpr float WALK_AWAY_DISTANCE = 96.0f;
    hxVec3 tipPlayerOrigin{0.0f, 0.0f, 0.0f};

private:
    void Event_Activate(hxEntity* activator);
    void Event_GetPlayerPos();
    void Event_TipOff();
};

// Writes "text" (or the localized default) as the mission objective.
class hxTarget_SetPrimaryObjective : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_SetPrimaryObjective)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// Counts one more secret area found.
class wzTarget_SecretArea : public hxTarget {
    HX_CLASS_PROTOTYPE(wzTarget_SecretArea)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// Shows the exit alert.
class wzTarget_ExitAreaAlert : public hxTarget {
    HX_CLASS_PROTOTYPE(wzTarget_ExitAreaAlert)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// Starts the boss bar for the entity "target"; scripts drive the shield bars.
class wzTarget_BossBattle : public hxTarget {
    HX_CLASS_PROTOTYPE(wzTarget_BossBattle)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
    void Event_SetShieldPercent(float percent);
    void Event_SetMaxBossHealth(float health);
    void Event_AllowShieldBar(float allow);
    void Event_AllowShieldWarnBar(float allow);
};
