// The targets that change what players carry or may use: items given to the local player,
// weapons taken away or switched off for the level, the running stamina, and an ammunition
// stash filled with what the local player lacks most.
#pragma once

#include "baselib/text/Str.h"
#include "matchmod/mapents/Target.h"

#include <cstdint>

// Spawns the "item*" definitions and gives them to the local player.
class hxTarget_Give : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_Give)

public:
    void Spawn();
    // The running number of "givenitem_%u", shared by every give target; it wraps.
    static uint32_t givenItemCount;

private:
    void Event_Activate(hxEntity* activator);
    void Event_PostSpawn();
};

// Takes the "weapon*" weapons from every client player.
class hxTarget_RemoveWeapons : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_RemoveWeapons)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// Switches every client player's weapons off ("disable") or on for the level.
class hxTarget_EnableLevelWeapons : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_EnableLevelWeapons)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// Sets "pm_stamina" from the players' own keys, or to 0.
class hxTarget_EnableStamina : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_EnableStamina)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// One ammunition type the stash may place.
struct wzAmmoStashSlot {
    int ammoIndex = 0;
    hxStr ammoName;
    int ammoAvailable = 0;
    int ammoMax = 0;
    float fillFraction = 2.0f;   // 2: not in use, or no maximum
};

// Places one ammunition item at each "target_null" marker, of the type the player lacks most.
class wzTarget_AmmoStash : public hxTarget {
    HX_CLASS_PROTOTYPE(wzTarget_AmmoStash)

public:
    void Spawn() {}

    static constexpr int MAX_AMMO_SLOTS = 10;
    wzAmmoStashSlot ammoSlots[MAX_AMMO_SLOTS];
    int usedSlots = 0;

private:
    void Event_Activate(hxEntity* activator);
    void SortSlots();
};
