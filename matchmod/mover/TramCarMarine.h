// wzTramCar_Marine: the tram car the local player rides. It tells the player's HUD when the
// player gets on and off and how healthy it is, takes damage only while the player is aboard,
// heals over time, seats the player behind its mounted gun, and has its driver warn of movers
// coming up beside it and of heavy damage.
#pragma once

#include "matchmod/mover/TramCar.h"

class hxPlayer;
class hxUserInterface;

class wzTramCar_Marine : public wzTramCar {
    HX_CLASS_PROTOTYPE(wzTramCar_Marine)

public:
    wzTramCar_Marine();
    ~wzTramCar_Marine() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void UpdateTram() override;
    void AvoidCollisions() override;
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;
    void OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& dir, int location) override;
    void OpenDoors() override;
    void CloseDoors() override;

    void UseMountedGun(hxEntity* entity);
    const hxList<hxEntityHandle>& WarnedMovers() const { return warnedMovers; }
    const wzStateThread& OccupationThread() const { return occupationThread; }
    int MaxHealth() const { return maxHealth; }

    int State_Occupied(const hxStateParms& parms);
    int State_NotOccupied(const hxStateParms& parms);
    int State_UsingMountedGun(const hxStateParms& parms);
    int State_NotUsingMountedGun(const hxStateParms& parms);
    static const hxStateCallback marineStates[];

protected:
    void OnUseMountedGun(hxEntity* entity) { UseMountedGun(entity); }
    void OnSetPlayerDamageEnt(float on);
    // The seat's HUD while the player is seated, else the player's own.
    static hxUserInterface* HudOf(const hxPlayer* player);
    bool PlayerAboard(const hxPlayer* player) const;
    // Appends the movers of a side look not yet warned of; whether any was new.
    bool NoteNewMovers(float yaw);

    hxList<hxEntityHandle> warnedMovers;
    wzStateThread occupationThread;
    wzStateThread mountedGunThread;
    int maxHealth = 0;
    int healReferenceTime = 0;
    int healDelay = 15;
    int healAmount = 2;
};
