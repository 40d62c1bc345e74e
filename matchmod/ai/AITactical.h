// wzAITactical: the soldier that fights from cover. It chooses a posture (stand, crouch, the cover
// leans, relaxed stances) that selects its animation set, regenerates health, and fires bursts
// from a clip, leaning and peeking from cover (AITactical.cpp, AITacticalStates.cpp).
#pragma once

#include "matchmod/ai/AI.h"

enum wzAIPosture : int32_t {
    AIPOSTURE_STAND = 0,
    AIPOSTURE_CROUCH,
    AIPOSTURE_COVER_LEFT,
    AIPOSTURE_COVER_RIGHT,
    AIPOSTURE_CROUCH_COVER,
    AIPOSTURE_CROUCH_COVER_LEFT,
    AIPOSTURE_CROUCH_COVER_RIGHT,
    AIPOSTURE_RELAXED,
    AIPOSTURE_UNARMED,
    AIPOSTURE_AT_ATTENTION,
    AIPOSTURE_MAX
};
extern const char* const aiPostureNames[AIPOSTURE_MAX];

// The registry's chatter clock that spaces the peeks of one team.
inline constexpr int AI_CHATTER_PEEK = 10;

// A clip read from a key: -1 is unlimited, any other negative count an empty clip.
inline int32_t AI_ClipFromKey(int32_t value) { return value < -1 ? 0 : value; }

struct wzAIPostureInfo {
    bool hasRun = false;
    bool hasRangeAttack = false;
    bool hasPeek = false;
    bool hasReload = false;
    bool canTurn = false;
    bool hasKillswitch = false;
};

class wzAITactical : public hxAI {
    HX_CLASS_PROTOTYPE(wzAITactical)

public:
    static const hxStateCallback tacticalStateTable[];

    wzAITactical();
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // The posture's index by name (letter case ignored); -1 for none or an unknown one.
    static int PostureByName(const char* name);
    // The animation prefix of a posture: its name, except the empty one of "stand".
    static const char* PosturePrefix(int posture);
    static bool IsCoverPosture(int posture) { return posture >= AIPOSTURE_COVER_LEFT && posture <= AIPOSTURE_CROUCH_COVER_RIGHT; }

    void EnumDebugValues(void (*callback)(const char* className, const char* key, const char* value, void* data),
                         void* data) const override;
    void FrameUpdate() override;
    bool IsCrouched() const override;
    bool CanTurnNow() const override;
    bool CanMoveNow() const override;
    bool IsRushCapable() const override { return true; }
    const char* IdleAnimName() const override { return "idle"; }
    void OnStopMove(int command) override;
    bool CheckCombatActions() override;
    void OnPostSpawn() override;
    virtual void ApplyPosture();

    // Sets postureIdeal; true when it differs from postureCurrent.
    bool UpdatePosture();
    void BuildPostureInfo();
    // The frame's regeneration step and near-cover prefix (parts of FrameUpdate).
    void UpdateHealthRegen();
    void UpdateNearCoverPrefix();
    // Seen lately: a valid enemy seen directly, within the lost-vision time.
    bool EnemyInSight() const;
    bool EnemyMeleeRush() const;

    // ---- Combat (AITacticalStates.cpp) ----------------------------------------------------------
    void StartBurst(const char* animName);
    void UseAmmo();
    // A cleared enemy with more than 5 shots left rolls the rest again.
    void RerollShots();
    int State_Torso_SetPosture(const hxStateParms& parms);
    int State_Torso_RangedAttack(const hxStateParms& parms);
    int State_Torso_MovingRangedAttack(const hxStateParms& parms);
    int State_Torso_Cover_LeanAttack(const hxStateParms& parms);
    int State_Torso_Cover_LeanSideAttack(const hxStateParms& parms);
    int State_Torso_Cover_Peek(const hxStateParms& parms);
    int State_Torso_Reload(const hxStateParms& parms);
    int State_Frame_Peek(const hxStateParms& parms);

    void Event_ForcePosture(int posture) { forcePosture = posture; }

    int32_t ammo = -1;
    int32_t maxShots = 1;
    int32_t minShots = 1;
    int32_t shots = 0;
    int32_t fireRate = 1000;
    int32_t postureIdeal = AIPOSTURE_STAND;
    int32_t postureCurrent = AIPOSTURE_STAND;
    int32_t forcePosture = -1;
    wzAIPostureInfo postureInfo[AIPOSTURE_MAX];
    wzAICombatAction actionElbowAttack;
    wzAICombatAction actionKillswitchAttack;
    wzAIRateTimer actionTimerPeek;
    int32_t healthRegen = 2;
    bool healthRegenEnabled = false;
    int32_t healthRegenNextTime = 0;
    int32_t maxHealth = 0;
    int32_t nextWallTraceTime = 0;

private:
    void ReadUnsavedKeys();
};
