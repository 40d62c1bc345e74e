// wzMonsterSentry: the flying sentry with blaster bursts, sideways dodges and circle strafes,
// which turns kamikaze below "kamakazi_Health" and explodes on contact, on its attack and at death.
#pragma once

#include "matchmod/monster/Monster.h"

class wzMonsterSentry : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterSentry)

public:
    static const hxStateCallback stateTable[];
    static constexpr int STRAFE_MS = 8000;
    static constexpr int STRAFE_EXTEND_MS = 2000;
    static constexpr float STRAFE_SPEED = 200.0f;
    static constexpr float EVADE_SPEED = 400.0f;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void EnumDebugValues(hxDebugValueCallback callback, void* data) const override;
    void FrameUpdate() override;
    bool ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction, int location) override;
    int FilterTacticalFlags(int kinds) override;
    void OnDeathCleanup() override;
    bool CheckCombatActions() override;

    bool IsKamakazi() const { return kamakaziHealth <= 0; }
    // The radius damage that spares the sentry, then the gibbing damage to itself.
    void Explode();
    int RollShotCount();

    int State_Torso_BlasterAttack(const hxStateParms& parms);
    int State_Torso_KamakaziAttack(const hxStateParms& parms);
    int State_CircleStrafe(const hxStateParms& parms);
    int State_Action_CircleStrafe(const hxStateParms& parms);
    int State_Torso_EvadeLeft(const hxStateParms& parms);
    int State_Torso_EvadeRight(const hxStateParms& parms);

    wzAICombatAction actionBlasterAttack;
    wzAICombatAction actionKamakaziAttack;
    wzAICombatAction actionCircleStrafe;
    int32_t shots = 0;
    int32_t minShots = 0;
    int32_t maxShots = 0;
    int32_t kamakaziHealth = 0;
    int32_t strafeTime = 0;
    bool strafeRight = false;
    int32_t nextChatterTime = 0;

private:
    void ReadShotKeys();
    bool CheckStrafeAction(const wzAICombatAction& action, int anim);
    int Evade(bool right);
    // Held only while an explosion runs, so the death its gibbing causes does not explode again.
    bool exploding = false;
};
