// wzVehicle: the actor other actors ride: its seats, who sits where, the occupants' input, the
// flip and self-righting rules, the HUD and its save form.
#pragma once

#include "baselib/math/Interpolate.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/script/ScriptFuncUtility.h"
#include "matchmod/vehicle/VehiclePosition.h"

#include <cstdint>
#include <vector>

class hxClipModel;
class hxUserInterface;

class wzVehicle : public hxActor {
    HX_CLASS_PROTOTYPE(wzVehicle)

public:
    // stateFlags
    static constexpr uint8_t VS_INPUT_FORWARD = 0x01;
    static constexpr uint8_t VS_INPUT_BACKWARD = 0x02;
    static constexpr uint8_t VS_INPUT_LEFT = 0x04;
    static constexpr uint8_t VS_INPUT_RIGHT = 0x08;
    static constexpr uint8_t VS_DRIVER_PRESENT = 0x10;
    static constexpr uint8_t VS_LOCKED = 0x20;
    static constexpr uint8_t VS_GOD_MODE_ABOARD = 0x40;
    static constexpr uint8_t VS_OFFLINE = 0x80;
    // controlFlags
    static constexpr uint8_t VC_WEAPON_DISABLED = 0x01;
    static constexpr uint8_t VC_MOVEMENT_DISABLED = 0x02;
    static constexpr uint8_t VC_SCRIPTED_ANIM_PLAYING = 0x04;
    static constexpr uint8_t VC_SCRIPTED_ANIM_IDLE = 0x08;
    static constexpr uint8_t VC_ALLOW_FLIP_EJECT = 0x10;
    static constexpr uint8_t VC_DYING = 0x20;
    static constexpr uint8_t VC_DRIVER_BUTTON8 = 0x40;
    static constexpr uint8_t VC_MISSILE_THREAT = 0x80;
    // statusFlags
    static constexpr uint8_t VT_STALLED = 0x01;

    // Magnitudes above this (degrees of roll or pitch) count as tipped over.
    static constexpr float FLIP_ANGLE = 60.0f;
    // Below this speed (units per second) a tipped-over vehicle throws its occupants out.
    static constexpr float FLIP_EJECT_SPEED = 100.0f;
    // Self-righting stops once the roll is within this many degrees of upright.
    static constexpr float RIGHTED_ROLL = 30.0f;

    wzVehicle();
    ~wzVehicle() override;
    static const hxStateCallback vehicleStates[];

    void FrameUpdate() override;
    void Conceal() override;
    void Reveal() override;
    // The body's own axis turns the model: the actor's offset would turn it again by the view axis.
    bool VisualOffset(hxVec3&, hxMat3&) const override { return false; }
    void PredictOnClient() override { FrameUpdate(); }
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;
    // After the seats' own fields: the health and who sits in each seat (VehicleNetwork.cpp). A
    // client seats and unseats the occupants the server names.
    void PackOccupants(hxDeltaBitMsg& msg) const;
    void UnpackOccupants(hxDeltaBitMsg& msg);

    // ---- Damage, shields and warnings (VehicleDamage.cpp) ------------------------------------
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;
    void ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                          hxEntity* attacker) override;
    void OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction, int location) override;
    bool HandleImpact(const hxTrace& trace, const hxVec3& velocity) override;
    void NoteGuidedThreat(hxEntity* projectile) override;
    void LinkCombatModel() override;
    // The combat model again, and the shield's shape from its keys (none without a shield).
    void InitShield();
    virtual void UpdateHud(int position, hxUserInterface* gui);
    void DrawHud(int position);
    void WarnHazard();
    void UpdateGuidedThreats();
    int CurrentShield();
    void SetShield(int value);
    // The frame's steps after physics: recharge, regeneration, hazard clearing.
    void RechargeShield();
    void RegenerateHealth();
    void ClearHazard();

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    hxUserInterface* GetHud() const { return hud; }
    // Closed to entering by its own rule (a drop pod in flight): the crosshair shows it locked.
    bool closedToEntering = false;
    // Why an actor may not board now, as the crosshair tells it.
    enum EntryRefusal { ENTRY_OPEN = 0, ENTRY_SEATS_TAKEN, ENTRY_LOCKED };
    EntryRefusal RefusesEntry() const;

    // The seat index, or -1 when start is no seat or every seat is taken.
    virtual int AddDriver(int start, hxEntity* actor);
    virtual bool RemoveDriver(int position, bool force);
    void EjectAllDrivers(bool force);
    virtual void UpdateInputFlags();
    // Where the occupant of a seat is put when it leaves; false when no side is free.
    virtual bool FindExitPoint(int position, hxVec3& origin, hxMat3& axis);
    virtual void SeatTransform(int position, hxVec3& origin, hxMat3& axis);
    virtual void SetInput(int position, const hxUserCmd& cmd, const hxAngles& angles);
    virtual void UpdateOccupantHud(hxEntity*, hxUserInterface*) {}
    virtual void PrePhysicsUpdate() {}
    virtual void PostPhysicsUpdate() {}
    virtual void OnDestroyed() {}
    void PositionDriverTransform(int position, hxVec3& origin, hxMat3& axis) const;
    void UpdateCursorGui(int position, hxUserInterface* gui);
    bool Give(const char* key, const char* value);
    void Lock() { stateFlags |= VS_LOCKED; }
    void Unlock() { stateFlags &= static_cast<uint8_t>(~VS_LOCKED); }
    void BeginSelfRighting() { selfRighting = true; }
    // Locked, or a hazard warning is up.
    bool RefusesExit() const { return (stateFlags & VS_LOCKED) != 0 || hazardTime != 0; }
    void WarnLocked();
    // Index of the record in positions, -1 when it is none of them.
    int PositionIndexOf(const wzVehiclePosition* position) const;
    virtual hxMat3 VehicleAxis() const;
    virtual hxVec3 VehicleOrigin() const;

    // One frame's flip rule: eject (or die) when tipped over and nearly stopped.
    static bool TippedOver(const hxAngles& renderAngles);
    void CheckFlip(const hxAngles& renderAngles, const hxVec3& velocity);
    // One self-righting step; false once the vehicle is upright again.
    bool SelfRightStep(float roll, int frameMs);

    int NumPositions() const { return static_cast<int>(positions.size()); }
    wzVehiclePosition& Position(int index) { return positions[static_cast<size_t>(index)]; }

    // Seats are held by value; the list is sized once, before any seat is initialised.
    std::vector<wzVehiclePosition> positions;
    int32_t drivers = 0;
    hxUserInterface* hud = nullptr;
    float crashSpeedSmall = 0.0f;
    float crashSpeedMedium = 0.0f;
    float crashSpeedLarge = 0.0f;
    hxStr crashDamageDef;
    int32_t crashEffect = 0;   // the 32-bit client-entity handle
    int32_t nextCrashSoundTime = 0;
    int32_t crashEffectTime = 0;
    float reserved = 0.0f;
    bool selfRighting = false;
    int32_t stopTime = 0;
    uint8_t stateFlags = 0;
    uint8_t controlFlags = 0;
    uint8_t statusFlags = 0;
    float damageStaticChance = 0.0f;
    float shieldHealth = 0.0f;
    hxInterpolate<int> shield;
    int32_t lastDamageTime = 0;
    float shieldRegenTime = 0.0f;
    int32_t shieldRegenDelay = 0;
    int32_t healthRegenDelay = 0;
    int32_t healthRegenRate = 0;
    hxInterpolate<int> healthRegen;
    int32_t hazardTime = 0;
    int32_t lockedWarningTime = 0;
    int32_t maxHealth = 0;
    int32_t lowHealth = 0;
    int32_t godDamageTotal = 0;
    int32_t savedContents = 0;
    // Bound at spawn (or by "setScript"): the function and its parameter texts.
    wzScriptFuncUtility enterScript;
    wzScriptFuncUtility exitScript;
    // The exit script ran since the last entry: later exits do not run it again.
    bool exitScriptDone = false;
    // The seat reference runs these on an entry and on the first exit after it.
    void RunEnterScript();
    void RunExitScript();
    float crashVelocitySmall = 0.0f;
    float crashVelocityMedium = 0.0f;
    float crashVelocityLarge = 0.0f;
    bool alwaysImpactDamage = false;
    std::vector<hxEntityHandle> guidedThreats;
    hxClipModel* shieldModel = nullptr;   // owned; never saved
    // "touchtriggers" as the spawn arguments hold it: read again wherever the game changes them
    // (the "setKey" event, a spawn-argument update, a restore), never looked up in the frame.
    bool touchesTriggers = false;

    void ApplySpawnArgChanges(const hxDict* source = nullptr) override;

protected:
    // The box an exit place must stay clear of: the vehicle's bounds at its origin.
    virtual hxBounds ExitOverlapBox() const;
    // The nearest spot around the vehicle where the occupant's box fits, clear of the vehicle and
    // reached without passing through solid; the search starts along firstDir.
    bool FindFreeSpotNear(const hxEntity* occupant, const hxMat3& viewAxis, const hxVec3& firstDir,
                          hxVec3& origin) const;

private:
    void InitPositions();
    // The seated part of the frame: seats, self-righting, physics, occupant bookkeeping, flips.
    void ThinkStep();
    int State_WaitDriver(const hxStateParms& parms);
    void Event_EnableWeapon() { controlFlags &= static_cast<uint8_t>(~VC_WEAPON_DISABLED); }
    void Event_DisableWeapon() { controlFlags |= VC_WEAPON_DISABLED; }
    void Event_EnableClip();
    void Event_DisableClip();
    void Event_Activate(hxEntity* activator);
    void Event_SetScript(const char* which, const char* text);
    void Event_HUDShockWarningOff();
    void Event_LaunchProjectiles(int position);
    void Event_StalledRestart(int shieldAtHit, int damage);
    // "snd_death", "fx_death", hidden and removed.
    void PlayDeathEffects();
    // The damage definition's damage over time, as for actors.
    void StartDamageOverTime(const hxDict& def, hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction,
                             const char* damageDefName, float damageScale, int location);
    // The looping crash effect at an impact on the world: started when none runs, then moved and
    // scaled by the impact speed.
    void KeepCrashEffect(const hxTrace& trace, float speed);
    // The crash effect lives only while impacts refresh it every frame.
    void StopStaleCrashEffect();
    // The debug HUD values and the axis arrows of the frame.
    void DrawDebug();
    // Cockpit GUI 0 (and 1 when both) gets the named event.
    void CockpitEvent(const char* eventName, bool both);
    bool PlayerAboard() const;
    void Event_Lock(int on);
    void Event_IsLocked();
    void Event_EnableMovement() { controlFlags &= static_cast<uint8_t>(~VC_MOVEMENT_DISABLED); }
    void Event_DisableMovement() { controlFlags |= VC_MOVEMENT_DISABLED; }
    void Event_SetHealth(float value);
    void Event_GetViewAngles();
    void Event_SetKey(const char* key, const char* value);
    void ReadTouchTriggers() { touchesTriggers = spawnArgs.GetBool("touchtriggers", "0"); }
    void LoadCollisionDamage();
};
