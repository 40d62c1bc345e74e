// wzAIMedic: the tactical AI that heals the local player. About once a second, idle and safe, it
// takes a wounded player near by as its patient, walks up and plays its treatment, during which
// the player's health (a tech medic's: armor) rises. Talking to it asks for healing at once.
#pragma once

#include "matchmod/ai/AITactical.h"

class hxPlayer;

class wzAIMedic : public wzAITactical {
    HX_CLASS_PROTOTYPE(wzAIMedic)

public:
    static const hxStateCallback medicStateTable[];
    static const hxClassType* TypeRecord() { return &Type; }

    wzAIMedic() = default;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    bool IsTech() const { return tech; }

    void EnumDebugValues(void (*callback)(const char* className, const char* key, const char* value, void* data),
                         void* data) const override;
    void FrameUpdate() override;
    void Reveal() override;
    bool ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction, int location) override;
    void OnStateChange(const char* stateName, int flags) override;
    void SetLeaderAndSpeak(hxEntity* talker) override;
    bool IsTethered() const override;
    void OnMoveBegin() override;

    // Health and its maximum (armor and its maximum for a tech medic); nothing for an entity that
    // is no player, which has no inventory to read.
    void UpdatePatientValues(hxEntity* entity);
    bool IsSafeToHeal();
    bool CanSeekPatient();
    bool TryTakePatient(hxEntity* entity);
    void TakePatient(hxEntity* entity);
    // The full form; the pain and new-move forms run the script only when not scripted.
    void DropPatient(bool alwaysRunScript = true);
    hxEntity* Patient() const { return patient.GetEntity(); }
    // Between the physics origins, with the fast reciprocal square root.
    static float FastDistance(const hxEntity* a, const hxEntity* b);
    int State_Medic(const hxStateParms& parms);

    void Event_DisableHeal() { healDisabled = true; }
    void Event_EnableHeal() { healDisabled = false; }
    void Event_TakePatient(hxEntity* entity);
    void Event_EnableMovement() { stationary = false; }
    void Event_DisableMovement() { stationary = true; }

    bool tech = false;
    hxEntityHandle patient;
    bool healing = false;
    int32_t lastPatientCheckTime = 0;
    bool emergencyOverride = false;
    bool noAutoHeal = false;
    bool stationary = false;
    bool silent = false;
    bool healObeyTether = false;
    int32_t healAmt = 200;
    float patientRange = 640.0f;
    float buddyRange = 640.0f;
    float enemyRange = 1024.0f;
    int32_t patientValue = 0;
    int32_t maxHealValue = 0;
    int32_t minHealValue = 35;
    int32_t patientMaxValue = 0;
    int32_t healDebounceInterval = 0;
    int32_t healDebounceTime = 0;
    bool healDisabled = false;
    bool wasAware = false;
    bool wasIgnoreEnemies = false;
    wzScriptFuncUtility postHealScript;

private:
    void ReadTuningKeys();
    // The patient's current value: health, or armor for a tech medic.
    int32_t CurrentValueOf(hxEntity* entity) const;
    void SetValueOf(hxEntity* entity, int32_t value);
    bool IsSpeaking() const;
};
