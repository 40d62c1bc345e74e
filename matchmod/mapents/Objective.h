// The objective entities: hxObjective shows a new objective on the local player's objective
// GUI, hxObjectiveComplete and wzObjectiveFailed mark it done or failed, hxItemRemover takes an
// inventory item from whoever activates it. They act on the local player only.
#pragma once

#include "matchmod/mapents/Item.h"

// The display closes this long after the activation, or once the player walks farther than
// OBJECTIVE_WALK_AWAY from where he stood 2 s after it.
constexpr int OBJECTIVE_SHOW_MS = 5000;
constexpr float OBJECTIVE_WALK_AWAY = 64.0f;
constexpr int OBJECTIVE_SAMPLE_MS = 2000;
constexpr int OBJECTIVE_CHECK_MS = 100;

class hxObjective : public hxItem {
    HX_CLASS_PROTOTYPE(hxObjective)

public:
    void Spawn();
    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void Event_Trigger(hxEntity* activator);
    void Event_GetPlayerPos();
    void Event_HideObjective(hxEntity* player);
    void Event_CamShot();

    hxVec3 playerPos{0.0f, 0.0f, 0.0f};
    int32_t activationTime = 0;
};

class hxItemRemover : public hxEntity {
    HX_CLASS_PROTOTYPE(hxItemRemover)

public:
    void Spawn() {}
    static const hxClassType* TypeRecord() { return &Type; }
    // Takes the inventory item "remove" names from the player.
    void RemoveItem(hxPlayer* player);
    void Event_RemoveItem(hxEntity* activator);
};

class hxObjectiveComplete : public hxItemRemover {
    HX_CLASS_PROTOTYPE(hxObjectiveComplete)

public:
    void Spawn();
    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void Event_Trigger(hxEntity* activator);
    void Event_GetPlayerPos();
    void Event_HideObjective(hxEntity* player);

    hxVec3 playerPos{0.0f, 0.0f, 0.0f};
    int32_t activationTime = 0;
};

class wzObjectiveFailed : public hxItemRemover {
    HX_CLASS_PROTOTYPE(wzObjectiveFailed)

public:
    void Spawn() {}
    static const hxClassType* TypeRecord() { return &Type; }
    void Event_Trigger(hxEntity* activator);
};
