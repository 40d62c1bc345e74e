// hxMover: the scriptable moving map object on parametric physics, with its timed move and
// rotation profiles, stage sounds, blocking rules, GUI state and save and snapshot records.
#pragma once

#include "matchmod/entity/Entity.h"
#include "matchmod/mover/MoverProfile.h"
#include "matchmod/physics/Physics_Parametric.h"
#include "matchmod/script/StateThread.h"

extern const hxEventDef EV_FindGuiTargets;
extern const hxEventDef EV_Postrestore;

// The blocking rule movers share: dead AIs, moveables and figures that are not actors are
// crushed ("damage_moverCrush" at scale 20, with "gib" where the rule asks) or removed at once;
// false when the blocker is left alone.
bool CrushOrRemoveBlocker(hxEntity* mover, hxEntity* blockingEntity);

class hxMover : public hxEntity {
    HX_CLASS_PROTOTYPE(hxMover)

public:
    hxMover();
    ~hxMover() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    virtual void DoneMoving();
    virtual void DoneRotating();
    virtual void BeginMove(hxThread* thread = nullptr);
    virtual void BeginRotation(hxThread* thread, bool stopWhenDone);

    void FrameUpdate() override;
    void Conceal() override;
    void Reveal() override;
    bool VisualOffset(hxVec3& origin, hxMat3& axis) const override;
    void OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& dir, int location) override;
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;
    bool IsMover() const override { return true; }

    void SetGuiState(const char* key, const char* value);
    // "movestate" on the GUI targets (with the console notice) and on its own GUIs.
    void PublishMoveState(const char* value);
    void FindGuiTargets();
    void SetPortalState(bool open);
    void PlayMoveStageSound(int stage);
    void PlayRotationStageSound(int stage);

    // The direction of a "move" code (-12..-1) or yaw.
    hxVec3 VectorForDir(float dir) const;

    hxPhysics_Parametric physicsObj;
    hxMoverMoveProfile moveProfile;
    wzStateThread splineStateThread;
    float damage = 0.0f;
    hxMoverRotationProfile rotationProfile;
    int moveThreadNum = 0;
    int rotateThreadNum = 0;
    hxAngles destAngles{0.0f, 0.0f, 0.0f};
    hxAngles angleDelta{0.0f, 0.0f, 0.0f};
    hxVec3 destPosition{0.0f, 0.0f, 0.0f};
    hxVec3 moveDelta{0.0f, 0.0f, 0.0f};
    float moveSpeed = 0.0f;
    int moveTimeMs = 0;
    int decelTimeMs = 0;
    int accelTimeMs = 0;
    bool stopRotationAtEnd = false;
    bool useSplineAngles = true;
    bool attenuate = false;
    bool idleSoundPlaying = false;
    hxEntityHandle splineEntity;
    int lastCommand = MOVER_NONE;
    int areaPortal = 0;
    float maxAttenuation = 0.0f;
    float attenuationScale = 0.0f;
    hxVec3 lastOrigin{0.0f, 0.0f, 0.0f};
    int lastAttenuationTime = 0;
    int splineStartTime = 0;
    hxList<hxEntityHandle> guiTargets;

    static const hxStateCallback moverStates[];

protected:
    // Starts the time-stretched spline of the entity's curve keys.
    void StartSplineFrom(hxEntity* source);

    int State_Accel(const hxStateParms& parms);
    int State_Linear(const hxStateParms& parms);
    int State_Decel(const hxStateParms& parms);

    void Event_FindGuiTargets() { FindGuiTargets(); }
    void Event_SetCallback();
    void Event_TeamBlocked(hxEntity* blockedPart, hxEntity* blockingEntity);
    void Event_PartBlocked(hxEntity* blockingEntity);
    void Event_ReachedPos();
    void Event_ReachedAng();
    void Event_PostRestore(int start, int total, int accel, int decel, int useSplineAng);
    void Event_StopMoving();
    void Event_StopRotating();
    void Event_SetMoveSpeed(float speed);
    void Event_SetMoveTime(float time);
    void Event_SetAccelerationTime(float time);
    void Event_SetDecelerationTime(float time);
    void Event_MoveTo(hxEntity* ent);
    void Event_MoveToPos(const hxVec3* pos);
    void Event_MoveDir(float dir, float dist);
    void Event_MoveAccelerateTo(float speed, float time);
    void Event_MoveDecelerateTo(float speed, float time);
    void Event_RotateDownTo(int axis, float angle);
    void Event_RotateUpTo(int axis, float angle);
    void Event_RotateTo(const hxVec3* angles);
    void Event_Rotate(const hxVec3* angles);
    void Event_RotateOnce(const hxVec3* angles);
    void Event_Bob(float speed, float phase, const hxVec3* depth);
    void Event_Sway(float speed, float phase, const hxVec3* depth);
    void Event_OpenPortal();
    void Event_ClosePortal();
    void Event_SoundKeyUnused(const char*) {}
    void Event_InitGuiTargets();
    void Event_EnableSplineAngles() { useSplineAngles = true; }
    void Event_DisableSplineAngles() { useSplineAngles = false; }
    void Event_RemoveInitialSplineAngles();
    void Event_StartSpline(hxEntity* splineEnt) { StartSplineFrom(splineEnt); }
    void Event_StopSpline();
    void Event_Activate(hxEntity* activator);
    void Event_IsMoving();
    void Event_IsRotating();
    void Event_GetSplineEntity();
    void Event_MoveAlongVector(const hxVec3* vec);
};
