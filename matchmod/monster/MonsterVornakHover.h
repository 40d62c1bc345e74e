// wzMonsterVornakHover: a flying gunship on up to four jets, with a machine gun, missiles and
// bombs, sideways strafes, circle strafes and a chase through a marker above its enemy; it sways
// a headlight, kicks up dust, and dies in a powered spiral that ends in a crash.
#pragma once

#include "matchmod/monster/Monster.h"
#include "renderer/RenderDefs.h"

class wzMonsterVornakHover : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterVornakHover)

public:
    static const hxStateCallback stateTable[];
    static constexpr int MAX_JOINTS = 4;
    static constexpr int BOMB_RUN_FLY_OFFSET = 800;
    static constexpr float PURSUIT_RANGE = 2000.0f;
    static constexpr float DUST_FADE = 127.0f;
    // The crash sound's playback-rate factor grows by this each frame of the spiral, inside the
    // bounds the mixer applies.
    static constexpr float CRASH_SHIFT_STEP = 0.025f;
    static constexpr float SHIFT_MIN = 0.25f;
    static constexpr float SHIFT_MAX = 4.0f;
    static constexpr int CRASH_CHANNEL = 8;

    ~wzMonsterVornakHover() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void ReadSpawnKeys();

    void EnumDebugValues(hxDebugValueCallback callback, void* data) const override;
    void FrameUpdate() override;
    void Conceal() override;
    void Reveal() override;
    bool HandleImpact(const hxTrace& trace, const hxVec3& velocity) override;
    bool AbsorbsImpulseFrom(hxEntity* entity, int body) override;
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;
    // Carried by its velocity alone: no animation delta, and the ground is no concern of a hover.
    void RunMovePhysics() override;
    int FilterTacticalFlags(int kinds) override;
    void OnDeathCleanup() override;
    void OnMoveBegin() override;
    bool CheckCombatActions() override;

    // ---- Flight (MonsterVornakHoverFlight.cpp) ---------------------------------------------------
    void SetupHeadlight();
    void UpdateHeadlight();
    void ReleaseHeadlight();
    bool MarkerPositionValid();
    void StartPursuit();
    void FollowMarker();
    void CircleStrafeMove();
    void UpdateDust();
    void Evade();
    // The dust's intensity for ground this far below the joint.
    static float DustIntensity(float distance);
    // The crash sound's factor as the mixer may take it.
    static float MixerShift(float shift);

    // ---- Weapons ---------------------------------------------------------------------------------
    void ApplyStrafe(bool left);
    void FireWeapon(const char* attackName, int joint);
    bool CheckCircleStrafeAction(const wzAICombatAction& action, int anim);
    bool CheckBombAction(const wzAICombatAction& action, int anim);
    bool CheckStrafeAction(const wzAICombatAction& action, int anim);
    // A count from min up to but not including max; min when they are equal.
    static int32_t DrawShots(int32_t minShots, int32_t maxShots);
    // Velocity by the monster physics' velocity move.
    void SetVelocity(const hxVec3& velocity);
    hxEntity* Marker() const { return marker.GetEntity(); }

    int State_Torso_MGunAttack(const hxStateParms& parms);
    int State_Torso_MissileAttack(const hxStateParms& parms);
    int State_Torso_BombAttack(const hxStateParms& parms);
    int State_Torso_Strafe(const hxStateParms& parms);
    int State_Torso_CircleStrafe(const hxStateParms& parms);
    int State_CircleStrafe(const hxStateParms& parms);
    int State_DeathSpiral(const hxStateParms& parms);
    int State_Pursue(const hxStateParms& parms);

    wzAICombatAction actionMGunAttack;
    wzAICombatAction actionMissileAttack;
    wzAICombatAction actionBombAttack;
    wzAICombatAction actionStrafe;
    wzAICombatAction actionCircleStrafe;
    hxEntityHandle marker;
    hxVec3 markerOffset{0.0f, 0.0f, 0.0f};
    bool inPursuit = false;
    int32_t holdPosTime = 0;
    int32_t strafeTime = 0;
    bool strafeRight = false;
    bool circleStrafing = false;
    float deathPitch = 0.0f;
    float deathRoll = 0.0f;
    float deathPitchRate = 0.0f;
    float deathYawRate = 0.0f;
    float deathRollRate = 0.0f;
    float deathSpeed = 0.0f;
    float deathGrav = 0.0f;
    int32_t markerCheckTime = 0;
    int32_t mGunFireRate = 0;
    int32_t missileFireRate = 0;
    int32_t bombFireRate = 0;
    int32_t nextMGunFireTime = 0;
    int32_t nextMissileFireTime = 0;
    int32_t nextBombFireTime = 0;
    int32_t mGunMinShots = 0;
    int32_t mGunMaxShots = 0;
    int32_t missileMinShots = 0;
    int32_t missileMaxShots = 0;
    int32_t bombMinShots = 0;
    int32_t bombMaxShots = 0;
    int32_t shots = 0;
    int32_t evadeDebounce = 0;
    int32_t evadeDebounceRate = 0;
    float evadeChance = 0.0f;
    float evadeSpeed = 0.0f;
    float strafeSpeed = 0.0f;
    float circleStrafeSpeed = 0.0f;
    hxEntityHandle dustEffect;
    hxEntityHandle hoverEffects[MAX_JOINTS];
    hxEntityHandle headlightEffect;
    int32_t jointDust = -1;
    int32_t numHoverJoints = 0;
    int32_t jointHover[MAX_JOINTS] = {-1, -1, -1, -1};
    int32_t jointMGun = -1;
    int32_t numMissileJoints = 0;
    int32_t jointMissile[MAX_JOINTS] = {-1, -1, -1, -1};
    int32_t jointBomb = -1;
    int32_t jointLight = -1;
    int32_t jointLightControl = -1;
    hxRenderLightParms renderLight;
    int32_t lightHandle = -1;

private:
    int JointOf(const char* key);
    // The shared end of the three weapon states' second stage.
    int EndAttack();
    // Ends the pursuit, halting a move still under way.
    void EndPursuit();
};
