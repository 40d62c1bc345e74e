// hxPhysics_Player: moves a player's one clip model from its user commands. The server replays
// every client's commands through it and a client predicts its own player with it, so every
// value the next move depends on is in the move state, which the snapshot carries.
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/msg/DeltaRecordReader.h"
#include "framework/UsercmdGen.h"
#include "matchmod/physics/Physics_Actor.h"

class hxMaterial;

enum hxPlayerMoveType : int32_t {
    PLAYER_MOVE_NORMAL = 0,
    PLAYER_MOVE_DEAD = 1,   // no control; the corpse slows down
    PLAYER_MOVE_SPECTATOR = 2,
    PLAYER_MOVE_FROZEN = 3,
    PLAYER_MOVE_NOCLIP = 4,
};

enum : int32_t {
    MOVE_FLAG_CROUCHED = 1,
    MOVE_FLAG_JUMPED = 2,
    MOVE_FLAG_STEPPED_UP = 4,
    MOVE_FLAG_STEPPED_DOWN = 8,
    MOVE_FLAG_JUMP_HELD = 16,
    MOVE_FLAG_LAND_TIMER = 32,
    MOVE_FLAG_KNOCKBACK_TIMER = 64,
    MOVE_FLAG_WATERJUMP_TIMER = 128,
    // The three flags that share the move timer.
    MOVE_FLAG_ALL_TIMERS = MOVE_FLAG_LAND_TIMER | MOVE_FLAG_KNOCKBACK_TIMER | MOVE_FLAG_WATERJUMP_TIMER,
};

// What blocks a player: the world, player clips and other bodies.
inline constexpr int MASK_PLAYERSOLID = CONTENTS_SOLID | CONTENTS_PLAYERCLIP | CONTENTS_BODY;

struct hxPlayerMoveState {
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxVec3 velocity{0.0f, 0.0f, 0.0f};
    hxVec3 localOrigin{0.0f, 0.0f, 0.0f};   // in the master's frame while bound
    hxVec3 pushVelocity{0.0f, 0.0f, 0.0f};   // from pushers since the last move
    hxVec3 lastPushVelocity{0.0f, 0.0f, 0.0f};
    float stepRise = 0.0f;
    int32_t moveType = PLAYER_MOVE_NORMAL;
    int32_t moveFlags = 0;
    int32_t moveTimer = 0;    // ms left of the one running timer
    int32_t slideTimer = 0;   // crouch-slide ms, 0 to 2000
};

class hxPhysics_Player : public hxPhysics_Actor {
    HX_CLASS_PROTOTYPE(hxPhysics_Player)

public:
    hxPhysics_Player();

    void AcceptCommand(const hxUserCmd& cmd, const hxAngles& angles);
    void AssignSpeeds(float walk, float crouch);
    float WalkSpeedOf() const { return walkSpeed; }
    void AssignStepHeight(float height) { stepHeight = height; }
    float StepHeightOf() const { return stepHeight; }
    void AssignJumpHeight(float height) { jumpHeight = height; }
    void AssignMovementType(int type) { current.moveType = type; }
    void AssignDebugLevel(bool on) { debugLevel = on ? 1 : 0; }
    // A running timer is never replaced.
    void StartKnockback(int msec);
    void ClearPushVelocities();
    const hxVec3& PlayerOrigin() const { return current.origin; }
    int WaterLevelOf() const { return waterLevel; }
    int WaterTypeOf() const { return waterType; }
    bool JumpedThisFrame() const { return (current.moveFlags & MOVE_FLAG_JUMPED) != 0; }
    bool SteppedThisFrame() const {
        return (current.moveFlags & (MOVE_FLAG_STEPPED_UP | MOVE_FLAG_STEPPED_DOWN)) != 0;
    }
    float StepRiseOf() const { return current.stepRise; }
    bool FlagZeroSetUnbound() const { return master == nullptr && (current.moveFlags & MOVE_FLAG_CROUCHED) != 0; }
    bool JumpHeldUnbound() const { return master == nullptr && (current.moveFlags & MOVE_FLAG_JUMP_HELD) != 0; }
    bool LadderContact() const { return ladder; }
    // Replaces the clip model without linking it; a different previous one is destroyed.
    void SwapClipModel(hxClipModel* model);

    bool Simulate(int stepMsec, int endTimeMsec) override;
    void SyncToTime(int) override {}
    int LastSimTime() const override;
    void ImpactInfoAt(int id, const hxVec3& point, hxImpactInfo* info) const override;
    void ApplyImpulseAt(int id, const hxVec3& point, const hxVec3& impulse) override;
    bool IsResting() const override { return false; }
    int RestSinceTime() const override { return -1; }
    void StashState() override { saved = current; }
    void UnstashState() override;
    void PlaceOrigin(const hxVec3& origin, int id = -1) override;
    void PlaceAxis(const hxMat3& axis, int id = -1) override;
    void ShiftBy(const hxVec3& translation, int id = -1) override;
    void TurnBy(const hxRotation& rotation, int id = -1) override;
    const hxVec3& OriginOf(int = 0) const override { return current.origin; }
    void AssignLinearVelocity(const hxVec3& velocity, int = 0) override { current.velocity = velocity; }
    const hxVec3& LinearVelocityOf(int = 0) const override { return current.velocity; }
    void AttachToMaster(hxEntity* newMaster, bool orientated) override;
    void NotePushed(int deltaTimeMsec) override;
    const hxVec3& PushedLinearVelocity() const override { return current.lastPushVelocity; }
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;
    // The record's fields, for an owner that reads its own after them in the same pass: the
    // origin, then the move fields, the local origin travelling against the origin and the other
    // deltas against zero. ApplySnapshot takes the SNAPSHOT_FIELD_COUNT values read.
    static constexpr int32_t SNAPSHOT_FIELD_COUNT = 17;
    static constexpr int32_t ZERO = hxDeltaRecordField::OLD_ZERO;
    static constexpr std::array<hxDeltaRecordField, SNAPSHOT_FIELD_COUNT> SNAPSHOT_FIELDS = {{
        {32, false}, {32, false}, {32, false},              // origin
        {32, true, ZERO}, {32, true, ZERO}, {32, true, ZERO},  // velocity
        {32, true, 0}, {32, true, 1}, {32, true, 2},        // local origin
        {32, true, ZERO}, {32, true, ZERO}, {32, true, ZERO},  // push velocity
        {32, true, ZERO},                                   // step rise
        {3, false}, {8, false},                             // move type and flags
        {32, true, ZERO}, {32, true, ZERO},                 // move and slide timers
    }};
    void ApplySnapshot(const int32_t* values);

    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // The state being simulated; tests and the player entity read it.
    const hxPlayerMoveState& State() const { return current; }
    bool IsWalking() const { return walking; }
    bool HasGroundPlane() const { return groundPlane; }

    // Redirects the vector along a plane keeping its horizontal heading: mode 0 blends (or keeps
    // the heading only), 1 keeps the speed, 2 the horizontal speed.
    hxVec3 SlideDirection(const hxVec3& normal, const hxVec3& vec, int mode) const;

protected:
    // The frame (Physics_PlayerMove.cpp).
    void RunMove(int msec);
    void ApplyFriction();
    float CommandScale() const;
    void AccelerateToward(const hxVec3& wishDir, float wishSpeed, float rate);
    void CountDownTimers();
    float GroundAccelerationRate() const;
    float AirAccelerationRate() const;
    // The collision move (Physics_PlayerSlide.cpp).
    void SlideAlongSurfaces(bool gravity, bool stepUp, bool stepDown, bool push);
    // Where the push solver's translation push goes: pushes what the sweep hit towards end and
    // gives back the mass it moved, with the sweep as the push changed it; false when nothing
    // was pushed (the sweep is then unchanged).
    virtual bool PushBlockers(hxTrace& trace, const hxVec3& end, float& pushedMass);
    // The checks (Physics_PlayerChecks.cpp).
    void ProbeGround();
    void UpdateStance();
    void MeasureWaterLevel();
    void DetectLadder();
    // The move modes (Physics_PlayerModes.cpp).
    void GroundMove();
    void AirborneMove();
    void SwimMove();
    void WaterJumpStep();
    void ClimbMove();
    void CorpseMove();
    void FlyingMove();
    void PassThroughMove();
    bool TryJump();
    bool TryWaterJump();

    // The command's moves; -128 counts as -127, so no command beats full deflection.
    int ForwardMove() const { return command.forwardmove < -127 ? -127 : command.forwardmove; }
    int RightMove() const { return command.rightmove < -127 ? -127 : command.rightmove; }
    int UpMove() const { return command.upmove < -127 ? -127 : command.upmove; }
    // A sweep of the clip model from start to end with its own axis, skipping the owner.
    void Sweep(hxTrace& trace, const hxVec3& start, const hxVec3& end) const;
    // The plain projection onto a plane, ending slightly off it.
    static hxVec3 ProjectOffPlane(const hxVec3& vec, const hxVec3& normal);
    void LinkAtOrigin();

    hxPlayerMoveState current;
    hxPlayerMoveState saved;
    float walkSpeed = 0.0f;
    float crouchSpeed = 0.0f;
    float stepHeight = 0.0f;
    float jumpHeight = 0.0f;
    int32_t debugLevel = 0;
    hxUserCmd command{};
    hxAngles viewAngles{0.0f, 0.0f, 0.0f};
    int32_t frameMsec = 0;
    float frameTime = 0.0f;
    float playerSpeed = 0.0f;
    hxVec3 viewForward{0.0f, 0.0f, 0.0f};
    hxVec3 viewRight{0.0f, 0.0f, 0.0f};
    bool walking = false;
    bool groundPlane = false;
    hxTrace groundTrace{};
    const hxMaterial* groundMaterial = nullptr;
    bool ladder = false;
    hxVec3 ladderNormal{0.0f, 0.0f, 0.0f};
    int32_t waterLevel = 0;
    int32_t waterType = 0;
};
