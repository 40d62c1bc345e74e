// wzMonsterConvoyGround: the ground convoy unit. Closed it drives, shielded against all but
// vehicle collisions; open it stands on its legs, takes damage and fires its blaster in bursts.
#pragma once

#include "matchmod/monster/Monster.h"

class wzMonsterConvoyGround : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterConvoyGround)

public:
    static const hxStateCallback stateTable[];
    // A fall longer than this (squared, 128 units) lands with the "land" anim.
    static constexpr float LAND_ANIM_DISTANCE_SQR = 16384.0f;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    // The keys Spawn reads, read again by Restore in place of saving them.
    void ReadSpawnKeys();

    void EnumDebugValues(hxDebugValueCallback callback, void* data) const override;
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;
    bool ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                     int location) override;
    void SubtractHealth(int32_t amount) override;
    bool CanTurnNow() const override;
    bool CanMoveNow() const override;
    const char* IdleAnimName() const override;
    void OnDeathCleanup() override;
    bool CheckCombatActions() override;
    bool CheckPainAction() override;

    int State_Fall(const hxStateParms& parms);
    int State_Torso_Open(const hxStateParms& parms);
    int State_Torso_Close(const hxStateParms& parms);
    int State_Torso_BlasterAttack(const hxStateParms& parms);
    int State_Torso_Pain(const hxStateParms& parms);
    int State_Legs_Move(const hxStateParms& parms);

    int32_t shots = 0;
    int32_t minShots = 0;
    int32_t maxShots = 0;
    bool isOpen = false;
    bool vehicleCollision = false;
    float moveAnimRate = 1.0f;
    float moveMinAnimRate = 1.0f;
    float moveAnimRateRange = 9.0f;
    float moveAccelRate = 0.1f;
    bool landed = true;
    hxVec3 lastOrigin{0.0f, 0.0f, 0.0f};
    hxVec3 painDirection{0.0f, 0.0f, 0.0f};
    wzAICombatAction actionBlasterAttack;
};
