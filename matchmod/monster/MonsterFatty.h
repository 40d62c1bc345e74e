// wzMonsterFatty: the heavy monster with a hooked chain on each side. Its one attack is a whip
// picked by the enemy's bearing; frame calls throw a chain's hook out and pull it in, and while a
// chain is out its base joint is turned toward the enemy.
#pragma once

#include "matchmod/monster/Monster.h"

// One chain: the joint turned toward the target, the joint its hook rides, and the hook
// projectile while the chain is out (a handle, 0 when none).
struct wzFattyChain {
    int chainJoint = -1;
    int hookJoint = -1;
    bool active = false;
    hxEntityHandle hook;
};

class wzMonsterFatty : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterFatty)

public:
    static const hxStateCallback stateTable[];
    static constexpr int LEFT_CHAIN = 0;
    static constexpr int RIGHT_CHAIN = 1;
    static constexpr int NUM_CHAINS = 2;

    ~wzMonsterFatty() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void ReadSpawnKeys();

    bool DriveJointControllers() override;
    void ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                          hxEntity* attacker) override;
    // Nobody's shots or impacts play their effects on it.
    bool DamageAllowedBetween(const hxEntity* attacker, const hxEntity* target) const override;
    bool CheckCombatActions() override;

    // The whip anim for a point by its bearing in the view axis (positive yaw to the left).
    const char* WhipAnimForPoint(const hxVec3& point) const;
    static const char* WhipAnimForYaw(float yaw);
    // The point the chains reach for; false without an enemy.
    bool ChainTarget(hxVec3& target) const;
    void LaunchChain(int index);
    void RetractChain(int index);
    void RetractChains();

    bool CheckWhipAttackAction(const wzAICombatAction& action, int anim);

    int State_Torso_WhipAttack(const hxStateParms& parms);
    int Frame_LeftChainOut(const hxStateParms& parms);
    int Frame_LeftChainIn(const hxStateParms& parms);
    int Frame_RightChainOut(const hxStateParms& parms);
    int Frame_RightChainIn(const hxStateParms& parms);

    wzAICombatAction actionWhipAttack;
    wzFattyChain chains[NUM_CHAINS];
    float missHeight = 72.0f;

private:
    // Deletes the chain's hook when its handle still resolves.
    void RemoveHook(wzFattyChain& chain);
};
