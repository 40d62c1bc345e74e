// wzVehicleAnimated: a vehicle that walks on monster physics, moved by the translation its
// animations hold and facing along view angles its driver steers. wzVehicleWalker: the walking
// machine on it, with its gait states on the legs channel, stomp damage and strafe.
#pragma once

#include "matchmod/physics/Physics_Monster.h"
#include "matchmod/vehicle/Vehicle.h"

#include <cstdint>

class wzVehicleAnimated : public wzVehicle {
    HX_CLASS_PROTOTYPE(wzVehicleAnimated)

public:
    ~wzVehicleAnimated() override;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    bool VisualOffset(hxVec3& origin, hxMat3& axis) const override;
    void PredictOnClient() override { FrameUpdate(); }
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;
    // Seats, eyes and parts follow the facing, not the physics axis.
    hxMat3 VehicleAxis() const override { return viewAxis; }
    void PrePhysicsUpdate() override;
    void PostPhysicsUpdate() override;

    // The yaw change of one frame's steering: forward and right are the command's moves.
    static float SteeringTurn(int forward, int right, float turnRate, float seconds);
    // Whether the seat-0 command steers this frame (driver, online, movement allowed, button 8).
    bool SteeringAllowed() const;

    hxVec3 oldOrigin{0.0f, 0.0f, 0.0f};
    hxPhysics_Monster physicsObj;
    hxAngles viewAngles{0.0f, 0.0f, 0.0f};
    float turnRate = 90.0f;
    hxVec3 animMoveDelta{0.0f, 0.0f, 0.0f};

protected:
    // The physics' clip model: a copy of the given one, density 1.
    void InstallClipCopy(const hxClipModel* model);
};

class wzVehicleWalker : public wzVehicleAnimated {
    HX_CLASS_PROTOTYPE(wzVehicleWalker)

public:
    static constexpr int LEGS_CHANNEL = 2;
    // Animation movement of a frame above this squared length stomps (about 0.32 units).
    static constexpr float STOMP_MOVE_SQR = 0.1f;

    static const hxStateCallback walkerStates[];

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    void UpdateInputFlags() override;
    void SetInput(int position, const hxUserCmd& cmd, const hxAngles& angles) override;
    void ApplyStrafe();

    bool Offline() const { return (stateFlags & VS_OFFLINE) != 0; }

    hxStr stopAnim;

protected:
    hxBounds ExitOverlapBox() const override;

private:
    bool HasDriver() const { return (stateFlags & VS_DRIVER_PRESENT) != 0; }
    bool Stalled() const { return (statusFlags & VT_STALLED) != 0; }
    bool MovementOff() const { return (controlFlags & VC_MOVEMENT_DISABLED) != 0; }
    bool Input(uint8_t bit) const { return (stateFlags & bit) != 0; }
    void Post(const char* state, int blend) { PostChannelState(LEGS_CHANNEL, state, blend); }
    void Set(const char* state, int blend) { ChangeChannelState(LEGS_CHANNEL, state, blend); }
    bool Finished(int blend) { return IsChannelAnimFinished(LEGS_CHANNEL, blend); }
    // A walk stops on the foot named by the stop anim once its input is let go.
    int StopUnless(uint8_t inputBit, const char* anim);

    int State_IdleOffline(const hxStateParms& parms);
    int State_Online(const hxStateParms& parms);
    int Wait_OnlineAnim(const hxStateParms& parms);
    int State_Idle(const hxStateParms& parms);
    int State_IdleThink(const hxStateParms& parms);
    int State_Offline(const hxStateParms& parms);
    int State_ForwardStart(const hxStateParms& parms);
    int State_Forward(const hxStateParms& parms);
    int State_BackwardStart(const hxStateParms& parms);
    int State_Backward(const hxStateParms& parms);
    int State_Stop(const hxStateParms& parms);
    int State_Turn(const hxStateParms& parms);
    int State_TurnThink(const hxStateParms& parms);
    int State_ForwardLeft(const hxStateParms& parms);
    int State_ForwardRight(const hxStateParms& parms);
    int State_BackwardLeft(const hxStateParms& parms);
    int State_BackwardRight(const hxStateParms& parms);
    int State_ScriptedAnim(const hxStateParms& parms);

    void Event_ScriptedAnim(const char* anim, int blendFrames, int loop, int idle);
    void Event_ScriptedDone();
    void Event_ScriptedStop();
};
