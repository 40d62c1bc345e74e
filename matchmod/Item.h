// hxItem, a pick-up that a living, playing player takes by touching it (force fields pass items
// by in a match), hxItemPowerup, the pick-up of a powerup kind, and hxMoveableItem, an item
// that moves as a body and breaks apart on "gib" (a blocked pusher sends it when its key "gib"
// is set).
#pragma once

#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics_Particle.h"

class hxPlayer;
struct hxTrace;

// "respawn": a hidden item shows again.
extern const hxEventDef EV_Respawn;

class hxItem : public hxEntity {
    HX_CLASS_PROTOTYPE(hxItem)

public:
    // A pick-up box that falls as a particle; an item given to one player ("givenToPlayer")
    // goes to that player at once.
    void Spawn();
    ~hxItem() override;
    static const hxClassType* TypeRecord() { return &Type; }

    // Every spawn key beginning "inv_", without the prefix.
    void GetAttributes(hxDict& attributes) const;
    // Hands the item to a living, playing player; true when it was used up. A used-up map item
    // hides for its "respawn" seconds, a dropped one is removed.
    virtual bool Pickup(hxPlayer* player);
    // The player's give step; a powerup item adds its powerup.
    virtual bool GiveToPlayer(hxPlayer* player);
    void Event_Touch(hxEntity* other, const hxTrace* trace);
    // Shows the item again after its respawn time.
    void Event_Respawn();
    // "activate": a thrown item ("triggerFirst") may be taken from now on.
    void Event_Trigger(hxEntity* activator);

    wzPhysics_Particle itemPhysics;
    int32_t respawnMsec = 0;
    // Thrown items wait for their "activate" before anyone may take them.
    bool waitingForTrigger = false;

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

// A pick-up that grants a powerup kind ("type") for "time" seconds (-1 endless); a dropped one
// carries the time that was left and vanishes when it runs out.
class hxItemPowerup : public hxItem {
    HX_CLASS_PROTOTYPE(hxItemPowerup)

public:
    void Spawn();
    static const hxClassType* TypeRecord() { return &Type; }
    bool GiveToPlayer(hxPlayer* player) override;
    // Seconds as ms rounded and held within the int range; -1 stays endless.
    static int32_t DurationMsec(double seconds);

    int32_t time = 0;
    int32_t kind = 0;
    int32_t deadline = 0;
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

// The flags of the flag games.
#include "matchmod/mapents/ItemCTFFlag.h"
