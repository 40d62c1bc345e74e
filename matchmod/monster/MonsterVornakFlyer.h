// wzMonsterVornakFlyer: a flying attack craft with two guns that fire in turn, timed blaster and
// bomb bursts without attack anims, and recorded flight paths whose buttons fire and bomb.
#pragma once

#include "matchmod/monster/Monster.h"

// One sample of a movement playback: how fast, the buttons down and those that changed since the
// last sample, and the impulse character (0 for none).
struct wzAIPlaybackSample {
    hxVec3 velocity{0.0f, 0.0f, 0.0f};
    int32_t buttons = 0;
    int32_t changedButtons = 0;
    char impulse = 0;
};

class wzMonsterVornakFlyer : public hxAI {
    HX_CLASS_PROTOTYPE(wzMonsterVornakFlyer)

public:
    static const hxStateCallback stateTable[];
    static constexpr int BUTTON_BLASTER = 1;
    static constexpr int BUTTON_BOMB = 4;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void ReadSpawnKeys();

    void EnumDebugValues(hxDebugValueCallback callback, void* data) const override;
    // Each sample of a running movement playback, after the flyer was placed at it.
    void OnPlaybackStep(const wzPlaybackFrame& frame) override;
    void OnPlaybackSample(const wzAIPlaybackSample& sample);
    void OnWakeUp() override;
    bool CheckCombatActions() override;

    // The gun of this shot, -1 when that gun is missing; the count advances either way.
    int NextGunJoint();
    void FireBlaster();
    void DropBomb();

    int State_ScriptedPlaybackMove(const hxStateParms& parms);
    int State_Killed(const hxStateParms& parms);
    int State_Torso_BlasterAttack(const hxStateParms& parms);
    int State_Torso_BombAttack(const hxStateParms& parms);

    wzAICombatAction actionBombAttack;
    wzAICombatAction actionBlasterAttack;
    hxVec3 playbackVelocity{0.0f, 0.0f, 0.0f};
    int32_t shotCount = 0;
    int32_t gunJointRight = -1;
    int32_t gunJointLeft = -1;
    int32_t lastShotTime = 0;
    int32_t attackStartTime = 0;
    int32_t blasterAttackDuration = 0;
    int32_t blasterAttackRate = 0;
    int32_t bombAttackDuration = 0;
    int32_t bombAttackRate = 0;

private:
    // The three stages both bursts share.
    int Burst(const hxStateParms& parms, int32_t duration, int32_t rate, void (wzMonsterVornakFlyer::*shot)());
    int JointOf(const char* key);
};
