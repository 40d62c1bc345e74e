// hxPhysics_Monster: the physics of AI walkers. The AI hands it a displacement (or a velocity)
// and a few mode flags per step; it falls or flies under its velocity, or walks: sliding along
// up to three surfaces, climbing steps, following slopes down, refusing floors too steep.
#pragma once

#include "matchmod/physics/Physics_Actor.h"

#include <cstdint>

// The simulated state of one monster body.
struct hxMonsterMoveState {
    int32_t restTime = -1;
    bool onGround = false;
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxVec3 velocity{0.0f, 0.0f, 0.0f};
    hxVec3 localOrigin{0.0f, 0.0f, 0.0f};
    hxVec3 pushVelocity{0.0f, 0.0f, 0.0f};
    hxVec3 lastPushVelocity{0.0f, 0.0f, 0.0f};
};

// How the last step ended; the values are fixed, the AI tests for 2.
enum hxMonsterMoveOutcome : int32_t {
    MOVE_OUTCOME_OK = 0,
    MOVE_OUTCOME_SLID = 1,
    MOVE_OUTCOME_BLOCKED = 2,
    MOVE_OUTCOME_STEPPED = 3,
    MOVE_OUTCOME_FALLING = 4,
};

class hxPhysics_Monster : public hxPhysics_Actor {
    HX_CLASS_PROTOTYPE(hxPhysics_Monster)

public:
    hxPhysics_Monster();

    void AssignMaxStepHeight(float height) { stepHeight = height; }
    float MaxStepHeight() const { return stepHeight; }
    bool OnGround() const { return current.onGround; }
    hxEntity* LastBlocker() const { return lastBlocker; }
    int LastMoveResult() const { return lastMoveResult; }
    void AssignForceDeltaMove(bool force) { deltaMoveForced = force; }
    void AssignFlying(bool fly) { flying = fly; }
    void AssignUseVelocityMove(bool use) { velocityDrivesDelta = use; }
    void AcceptImpulses() { impactsIgnored = false; }
    void IgnoreImpulses() { impactsIgnored = true; }
    // A zero delta does not wake a resting body.
    void AssignDelta(const hxVec3& delta);

    // A step of 0 ms (or less) follows a master but integrates nothing: no division by the
    // step's length, and the velocity and move delta stay for the next step.
    bool Simulate(int stepMsec, int endTimeMsec) override;
    void SyncToTime(int) override {}
    int LastSimTime() const override;
    void ImpactInfoAt(int id, const hxVec3& point, hxImpactInfo* info) const override;
    void ApplyImpulseAt(int id, const hxVec3& point, const hxVec3& impulse) override;
    void WakeUp() override;
    void SettleToRest() override;
    bool IsResting() const override { return current.restTime >= 0; }
    int RestSinceTime() const override { return current.restTime; }
    void StashState() override { saved = current; }
    void UnstashState() override;
    void PlaceOrigin(const hxVec3& origin, int id = -1) override;
    void PlaceAxis(const hxMat3& axis, int id = -1) override;
    void ShiftBy(const hxVec3& translation, int id = -1) override;
    void TurnBy(const hxRotation& rotation, int id = -1) override;
    const hxVec3& OriginOf(int = 0) const override { return current.origin; }
    // The body never turns by itself: an angular velocity is neither kept nor reported.
    void AssignAngularVelocity(const hxVec3&, int = 0) override {}
    const hxVec3& AngularVelocityOf(int = 0) const override { return hxVec3::ZERO; }
    void AssignLinearVelocity(const hxVec3& velocity, int id = 0) override;
    const hxVec3& LinearVelocityOf(int = 0) const override { return current.velocity; }
    void AttachToMaster(hxEntity* newMaster, bool orientated) override;
    // A push of 0 ms (or less) adds nothing.
    void NotePushed(int deltaTimeMsec) override;
    const hxVec3& PushedLinearVelocity() const override { return current.lastPushVelocity; }
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;

    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame* savefile) const;
    // Reads into fresh records first, so a refused record changes nothing.
    void Restore(hxRestoreGame* savefile);

    const hxMonsterMoveState& CurrentState() const { return current; }

protected:
    hxMonsterMoveState current;
    hxMonsterMoveState saved;
    float stepHeight = 18.0f;
    float walkableFloorCosine = 0.7f;
    hxVec3 moveDelta{0.0f, 0.0f, 0.0f};
    bool deltaMoveForced = false;
    bool flying = false;
    bool velocityDrivesDelta = false;
    bool impactsIgnored = false;
    int32_t lastMoveResult = MOVE_OUTCOME_OK;
    hxEntity* lastBlocker = nullptr;

private:
    // The clip model swept from start to end with its own axis, the owner passed over.
    void Sweep(hxTrace& trace, const hxVec3& start, const hxVec3& end) const;
    void ProbeGround();
    int SlideMove(hxVec3& origin, hxVec3& velocity, const hxVec3& delta);
    int StepMove(hxVec3& origin, hxVec3& velocity, const hxVec3& delta);
    void LinkAt(const hxVec3& origin);
    void Rest();
};
