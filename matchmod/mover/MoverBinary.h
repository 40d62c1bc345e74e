// hxMover_Binary: the two-position mover whose members of one "team" move together between
// their rest positions, with its state machine, reversal, timed return and save record.
#pragma once

#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics_Parametric.h"

#include <cstdint>

// The numbers are part of other layouts: they index the signal table in EnterState, go into save
// records and travel as three bits in snapshots. A new or renumbered state has to fit all three.
enum hxBinaryMoverState : int32_t {
    BINARY_AT_FIRST = 0,
    BINARY_AT_SECOND = 1,
    BINARY_TO_SECOND = 2,
    BINARY_TO_FIRST = 3,
};

// Team members form a singly linked chain through nextInTeam, headed by the mover whose moveLeader
// is itself. Methods that walk from this member miss those ahead of it.
class hxMover_Binary : public hxEntity {
    HX_CLASS_PROTOTYPE(hxMover_Binary)

public:
    hxMover_Binary();
    ~hxMover_Binary() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    void OnAttaching(hxEntity* master) override;
    void OnAttached(hxEntity* master) override;
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;

    void EnterState(int state, int time);
    void SetTeamState(int state, int time);
    void MoveToSecond();
    void MoveToFirst();
    void UseMover(hxEntity* activator);
    void Event_Reached_BinaryMover();
    void SetTeamGuiState(const char* text);
    void SetGuiState(const char* key, const char* value);
    // Times in seconds.
    void InitTime(const hxVec3& first, const hxVec3& second, float time, float accelTime, float decelTime);
    void InitSpeed(const hxVec3& first, const hxVec3& second, float speed, float accelTime, float decelTime);
    static hxVec3 MoveDirFromAngle(float angle);
    // Can be null, once the entity behind the handle is gone.
    hxEntity* ActivatorEntity() const { return activatedBy.GetEntity(); }
    void UpdateBuddies(int value);
    void SetTeamBlocked(bool flag);
    void BindTeamTo(hxEntity* master);
    bool IsBlocked() const { return isBlocked; }
    // Sets this member only; the enable and disable events cover the whole team.
    void Enable(bool flag) { isEnabled = flag; }
    // The first member of the chain, following leaders until one leads itself.
    hxMover_Binary* Leader();

    // The two rest positions, held in the master's space while the mover is bound.
    hxVec3 firstPosition{0.0f, 0.0f, 0.0f};
    hxVec3 secondPosition{0.0f, 0.0f, 0.0f};
    int32_t moverState = BINARY_AT_FIRST;
    hxMover_Binary* moveLeader = nullptr;
    hxMover_Binary* nextInTeam = nullptr;
    // Not used by the state machine, but written to the save record, so their number is part of
    // its layout.
    int32_t reservedSounds[5] = {0, 0, 0, 0, 0};
    // Seconds at a rest position before the timed return or the continuous restart; negative
    // values switch both off.
    float wait = 0.0f;
    float damage = 0.0f;
    // This and the two ramp times are in milliseconds.
    int moveDuration = 0;
    int accelDuration = 0;
    int decelDuration = 0;
    hxEntityHandle activatedBy;
    int stateChangeTime = 0;
    hxStr team;
    bool isEnabled = false;
    // True from a use at the first position until the delayed start.
    bool openPending = false;
    // Number of the script thread waiting for the arrival, 0 for none.
    int waitingThread = 0;
    int updateStatus = 0;
    hxList<hxStr> buddyNames;
    hxPhysics_Parametric physicsObj;
    int areaPortal = 0;
    bool isBlocked = false;
    hxList<hxEntityHandle> guiTargets;

protected:
    void Event_FindGuiTargets();
    void Event_SetCallback();
    void Event_ReturnToPos1();
    void Event_Use(hxEntity* activator) { UseMover(activator); }
    void Event_MatchTeam(int state, int time) { SetTeamState(state, time); }
    void Event_Enable();
    void Event_Disable();
    void Event_OpenPortal();
    void Event_ClosePortal();
    void Event_InitGuiTargets();
};
