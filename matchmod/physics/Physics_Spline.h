// wzPhysics_Spline: carries its owner along a curve at a speed that an acceleration and a
// deceleration bring towards an ideal speed; the motion is a push, and each end of a move is
// reported to the owner through "<doneMoving>". Without a curve it only follows a bind master.
#pragma once

#include "baselib/math/CurveSpline.h"
#include "matchmod/physics/Physics_Base.h"
#include "matchmod/script/StateThread.h"

class hxClipModel;

// The moving state, copied as a whole by the stash.
struct wzSplinePhysicsState {
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxVec3 localOrigin{0.0f, 0.0f, 0.0f};
    hxMat3 axis = hxMat3::IDENTITY;
    hxMat3 localAxis = hxMat3::IDENTITY;
    float speed = 0.0f;
    float idealSpeed = 0.0f;
    float distance = 0.0f;
    float acceleration = 0.0f;
    float deceleration = 0.0f;

    void Clear() { *this = wzSplinePhysicsState(); }
    void Advance(float dt) { distance += dt * speed; }
    // Towards the ideal speed, never past it; the direction is the ideal speed's.
    void AccelerateStep(float dt);
    // Towards the ideal speed, never below it; the direction stays the current speed's.
    void DecelerateStep(float dt);
    bool ShouldAccelerate() const;
    bool ShouldDecelerate() const;
};

class wzPhysics_Spline : public hxPhysics_Base {
    HX_CLASS_PROTOTYPE(wzPhysics_Spline)

public:
    wzPhysics_Spline();
    ~wzPhysics_Spline() override;

    void SetClipModel(hxClipModel* model, float density, int id = 0, bool freeOld = true) override;
    hxClipModel* ClipModelAt(int = 0) const override { return clipModel; }
    void AssignContents(int contents, int = -1) override;
    int ContentsOf(int = -1) const override;
    const hxBounds& LocalBoundsOf(int id = -1) const override;
    const hxBounds& WorldBoundsOf(int id = -1) const override;
    bool Simulate(int stepMsec, int endTimeMsec) override;
    void WakeUp() override;
    bool IsResting() const override;
    bool CanBePushed() const override;
    void StashState() override { saved = current; }
    void UnstashState() override;
    void PlaceOrigin(const hxVec3& origin, int id = -1) override;
    void PlaceAxis(const hxMat3& axis, int id = -1) override;
    void ShiftBy(const hxVec3& translation, int id = -1) override;
    void TurnBy(const hxRotation& rotation, int id = -1) override;
    const hxVec3& OriginOf(int = 0) const override { return current.origin; }
    const hxMat3& AxisOf(int = 0) const override { return current.axis; }
    void ClipTranslation(hxTrace& results, const hxVec3& translation, const hxClipModel* model) const override;
    void ClipRotation(hxTrace& results, const hxRotation& rotation, const hxClipModel* model) const override;
    int ContentsTouching(const hxClipModel* model) const override;
    void ClipOff() override;
    void ClipOn() override;
    void UnlinkClipModels() override;
    void LinkClipModels() override;
    void AttachToMaster(hxEntity* master, bool orientated) override;
    const hxTrace* BlockerTrace() const override;
    hxEntity* BlockerEntity() const override;
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;

    virtual bool StartingToMove() const;
    virtual bool StoppedMoving() const;

    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // Stores the path's handle and follows the curve its keys describe (null: no spline).
    void SetSplineEntity(hxEntity* path);
    // Takes ownership of the curve; null leaves no spline.
    void SetSpline(hxCurve_Spline<hxVec3>* curve);
    // The raw handle alone, for owners that build the curve themselves.
    void SetSplineEntityHandle(const hxEntity* path) { splineEntity.Set(path); }
    hxEntity* GetSplineEntity() const;
    const hxCurve_Spline<hxVec3>* GetSpline() const { return spline; }
    bool HasValidSpline() const { return spline != nullptr && splineLength > 0.001f; }
    void SetSpeed(float speed);
    float GetSpeed() const { return current.speed; }
    float GetIdealSpeed() const { return current.idealSpeed; }
    void SetAcceleration(float value) { current.acceleration = value; }
    void SetDeceleration(float value) { current.deceleration = value; }
    float GetAcceleration() const { return current.acceleration; }
    float GetDeceleration() const { return current.deceleration; }
    float DecelerationToStop() const;
    float SplineLength() const { return splineLength; }
    float Distance() const { return current.distance; }
    // The curve time of the current distance: the path's table, else the curve's own inversion.
    float CurveTime() const;

    const wzSplinePhysicsState& State() const { return current; }
    wzSplinePhysicsState& MutableState() { return current; }
    const wzSplinePhysicsState& SavedState() const { return saved; }
    const wzStateThread& Machine() const { return accelDecelMachine; }

    // The speed states, run by the state thread once a frame.
    int State_Accelerating(const hxStateParms& parms);
    int State_Decelerating(const hxStateParms& parms);
    int State_Cruising(const hxStateParms& parms);

    static const hxStateCallback splineStates[];

private:
    void OnPostRestore();
    // The owner's answer to "<doneMoving>": 0 lets the move go on.
    int OwnerDoneMoving();
    void OwnerEvent(const hxEventDef* event);

    wzSplinePhysicsState current;
    wzSplinePhysicsState saved;
    float splineLength = 0.0f;
    hxCurve_Spline<hxVec3>* spline = nullptr;
    hxEntityHandle splineEntity;
    hxTrace pushResults{};
    hxClipModel* clipModel = nullptr;
    wzStateThread accelDecelMachine;
};
