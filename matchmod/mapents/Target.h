// hxTarget, the base of the invisible entities that act when activated, and the simple targets
// whose activation does one thing to their own target list.
#pragma once

#include "matchmod/entity/Entity.h"

#include <cstdint>

// The target family's own events (the hxTargetEvents family, in its order).
extern const hxEventDef EV_RestoreInfluece;
extern const hxEventDef EV_GatherEntities;
extern const hxEventDef EV_Flash;
extern const hxEventDef EV_ClearFlash;
extern const hxEventDef EV_SetShieldPercent;
extern const hxEventDef EV_SetMaxBossHealth;
extern const hxEventDef EV_AllowShieldBar;
extern const hxEventDef EV_AllowShieldWarnBar;
extern const hxEventDef EV_LaunchProjectile;
extern const hxEventDef EV_TipOff;
extern const hxEventDef EV_Getplayerpos;
extern const hxEventDef EV_RestoreVolume;

// Key seconds as game milliseconds, rounded to the nearest; clamped, since a map's number may
// lie beyond what an int holds (and NaN gives 0).
inline int TargetMsFromSeconds(float seconds) {
    const double ms = static_cast<double>(seconds) * 1000.0;
    if (!(ms > -2147483648.0)) return ms != ms ? 0 : INT32_MIN;
    if (ms >= 2147483647.0) return INT32_MAX;
    const double rounded = ms < 0.0 ? ms - 0.5 : ms + 0.5;
    return static_cast<int>(rounded);
}

class hxTarget : public hxEntity {
    HX_CLASS_PROTOTYPE(hxTarget)

public:
    void Spawn() {}
};

// Removes its targets, then itself.
class hxTarget_Remove : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_Remove)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// Reveals its targets and goes.
class hxTarget_Show : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_Show)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// Deals "def_damage" to its targets, as inflictor and attacker.
class hxTarget_Damage : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_Damage)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// Gives its targets "newmodel"; a model that is not a definition is loaded at spawn.
class hxTarget_SetModel : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_SetModel)

public:
    void Spawn();

private:
    void Event_Activate(hxEntity* activator);
};

// Unlocks its locked doors and locks the others with "locked".
class hxTarget_LockDoor : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_LockDoor)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// Passes the activation on to the AI characters among its activator and its targets.
class wzTarget_TetherAI : public hxTarget {
    HX_CLASS_PROTOTYPE(wzTarget_TetherAI)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// Solid for nails (contents 257); activating it does nothing.
class wzTarget_Nailable : public hxTarget {
    HX_CLASS_PROTOTYPE(wzTarget_Nailable)

public:
    void Spawn();
};

class hxTarget_GiveEmail : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_GiveEmail)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity*) {}
};

class hxTarget_GiveSecurity : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_GiveSecurity)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity*) {}
};
