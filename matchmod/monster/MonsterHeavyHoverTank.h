// wzMonsterHeavyHoverTank: a hovering tank with a twin-barrel blaster and rockets (rockets
// against vehicles), a strafing dodge, a hover effect and ground dust that fades with height.
#pragma once

#include "matchmod/monster/Monster.h"

class wzMonsterHeavyHoverTank : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterHeavyHoverTank)

public:
    static const hxStateCallback stateTable[];
    static constexpr int WEAPON_BLASTER = 0;
    static constexpr int WEAPON_ROCKET = 1;
    static constexpr float DUST_PROBE = 128.0f;
    static constexpr float DUST_FADE = 127.0f;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void ReadSpawnKeys();

    void FrameUpdate() override;
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;
    void OnDeathCleanup() override;
    void OnEnemyChanged(hxEntity* previous) override;
    bool CheckCombatActions() override;
    // The strafe's condition: the enemy in sight, the move done and room for the anim's move.
    bool CheckStrafeAction(const wzAICombatAction& action, int anim);

    // The transition anim between two modes; null for none.
    static const char* TransitionAnim(int from, int to);
    // The dust's intensity for ground this far below the joint.
    static float DustIntensity(float distance);
    // The push speed of a vehicle collision at this damage scale.
    static float CollisionPush(float damageScale);
    void UpdateDust();

    int State_Torso_BlasterAttack(const hxStateParms& parms);
    int State_Torso_RocketAttack(const hxStateParms& parms);
    int State_Torso_ChangeWeaponState(const hxStateParms& parms);
    int State_Torso_EvadeLeft(const hxStateParms& parms);
    int State_Torso_EvadeRight(const hxStateParms& parms);
    int State_Torso_Strafe(const hxStateParms& parms);

    int32_t blasterBarrel = 0;
    int32_t blasterShots = 0;
    int32_t weaponState = WEAPON_BLASTER;
    int32_t desiredWeaponState = WEAPON_BLASTER;
    wzAICombatAction actionRocketAttack;
    wzAICombatAction actionBlasterAttack;
    wzAICombatAction actionStrafe;
    int32_t hoverJoint = -1;
    hxEntityHandle dustEffect;
    hxEntityHandle hoverEffect;
    float strafeSpeed = 0.0f;

private:
    int Evade(const hxStateParms& parms, bool right);
    hxStr BlasterAnim(const char* format) const;
};
