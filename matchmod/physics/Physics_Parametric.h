// hxPhysics_Parametric: the physics of movers, whose pose is a function of game time (an
// extrapolation, an accelerate/decelerate interpolation or a spline) rather than simulated. In
// pusher mode each step asks the push solver to clear the way and undoes itself when blocked.
#pragma once

#include "baselib/math/CurveSpline.h"
#include "collision/CollisionModel.h"
#include "matchmod/physics/Extrapolate.h"
#include "matchmod/physics/Physics_Base.h"

struct hxParametricState {
    int time = 0;
    int restTime = -1;   // -1 while moving
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxAngles angles{0.0f, 0.0f, 0.0f};
    hxMat3 axis = hxMat3::IDENTITY;
    hxVec3 localOrigin{0.0f, 0.0f, 0.0f};
    hxAngles localAngles{0.0f, 0.0f, 0.0f};
    hxExtrapolation<hxVec3> linearExtrapolation;
    hxExtrapolation<hxAngles> angularExtrapolation;
    hxAccelDecelInterpolation<hxVec3> linearInterpolation;
    hxAccelDecelInterpolation<hxAngles> angularInterpolation;
    // Owned by the physics object; the saved state's copy refers to the same curve.
    hxCurve_Spline<hxVec3>* spline = nullptr;
    hxAccelDecelInterpolation<float> splineInterpolation;
    bool useSplineAngles = false;
};

class hxPhysics_Parametric : public hxPhysics_Base {
    HX_CLASS_PROTOTYPE(hxPhysics_Parametric)

public:
    hxPhysics_Parametric();
    ~hxPhysics_Parametric() override;

    // Null drops the clip model (deleted with freeOld): the object then has none.
    void SetClipModel(hxClipModel* model, float density, int id = 0, bool freeOld = true) override;
    hxClipModel* ClipModelAt(int = 0) const override { return clipModel; }
    int ClipModelCount() const override { return clipModel != nullptr ? 1 : 0; }
    void AssignMass(float, int = -1) override {}
    float MassOf(int = -1) const override { return 0.0f; }
    void AssignContents(int contents, int = -1) override;
    int ContentsOf(int = -1) const override;
    const hxBounds& LocalBoundsOf(int id = -1) const override;
    const hxBounds& WorldBoundsOf(int id = -1) const override;
    bool Simulate(int stepMsec, int endTimeMsec) override;
    void SyncToTime(int endTimeMsec) override;
    int LastSimTime() const override { return current.time; }
    void WakeUp() override;
    bool IsResting() const override { return current.restTime >= 0; }
    int RestSinceTime() const override { return current.restTime; }
    bool CanBePushed() const override { return false; }
    void StashState() override { saved = current; }
    void UnstashState() override;
    void PlaceOrigin(const hxVec3& origin, int id = -1) override;
    void PlaceAxis(const hxMat3& axis, int id = -1) override;
    void ShiftBy(const hxVec3&, int = -1) override {}
    void TurnBy(const hxRotation&, int = -1) override {}
    const hxVec3& OriginOf(int = 0) const override { return current.origin; }
    const hxMat3& AxisOf(int = 0) const override { return current.axis; }
    void AssignLinearVelocity(const hxVec3& velocity, int id = 0) override;
    void AssignAngularVelocity(const hxVec3& velocity, int id = 0) override;
    // Evaluated at the game's time on each call, into storage of the object.
    const hxVec3& LinearVelocityOf(int id = 0) const override;
    const hxVec3& AngularVelocityOf(int id = 0) const override;
    void ClipOff() override;
    void ClipOn() override;
    void UnlinkClipModels() override;
    void LinkClipModels() override;
    void AttachToMaster(hxEntity* master, bool orientated) override;
    const hxTrace* BlockerTrace() const override { return blocked ? &pushResults : nullptr; }
    hxEntity* BlockerEntity() const override;
    int LinearMoveEndTime() const override;
    int AngularMoveEndTime() const override;
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;

    static const hxClassType* TypeRecord() { return &Type; }
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // Pusher mode for good; without a clip model the object pushes nothing.
    void AssignPusher(int flags);
    bool IsPusher() const { return isPusher; }

    void AssignLinearExtrapolation(int type, int startTime, int duration, const hxVec3& base, const hxVec3& speed,
                                   const hxVec3& baseSpeed);
    void AssignAngularExtrapolation(int type, int startTime, int duration, const hxAngles& base,
                                    const hxAngles& speed, const hxAngles& baseSpeed);
    void AssignLinearInterpolation(int startTime, int accelTime, int decelTime, int duration,
                                   const hxVec3& startPosition, const hxVec3& endPosition);
    void AssignAngularInterpolation(int startTime, int accelTime, int decelTime, int duration,
                                    const hxAngles& startAngles, const hxAngles& endAngles);
    // Takes ownership of the curve; a curve without keys is deleted (with a developer warning).
    void AssignSpline(hxCurve_Spline<hxVec3>* spline, int accelTime, int decelTime, bool useSplineAngles);
    hxCurve_Spline<hxVec3>* SplineOf() const { return current.spline; }
    int SplineAccelTime() const;
    int SplineDecelTime() const;
    bool UsesSplineAngles() const { return current.useSplineAngles; }
    int LinearExtrapolationType() const { return current.linearExtrapolation.type; }
    int AngularExtrapolationType() const { return current.angularExtrapolation.type; }
    void LocalOriginOf(hxVec3& out) const { out = current.localOrigin; }
    void LocalAnglesOf(hxAngles& out) const { out = current.localAngles; }
    void AnglesOf(hxAngles& out) const { out = current.angles; }
    void ComeToRest();
    bool MotionFinished() const;

    const hxParametricState& State() const { return current; }
    const hxParametricState& SavedState() const { return saved; }
    bool IsBound() const { return isBound; }
    bool IsOrientated() const { return isOrientated; }

    // The movers set these when their spawn arguments rotate the clip model.
    bool useAxisOffset = false;
    hxMat3 axisOffset = hxMat3::IDENTITY;

private:
    // The clip model, when there is one, at the pose (the offset only where the step applies it).
    void LinkAt(const hxVec3& origin, const hxMat3& axis);
    static void WriteState(hxSaveGame* savefile, const hxParametricState& state);
    static void ReadState(hxRestoreGame* savefile, hxParametricState& state);

    hxParametricState current;
    hxParametricState saved;
    bool isPusher = false;
    hxClipModel* clipModel = nullptr;
    int pushFlags = 0;
    hxTrace pushResults{};
    bool blocked = false;
    bool isBound = false;
    bool isOrientated = false;
    mutable hxVec3 linearVelocity{0.0f, 0.0f, 0.0f};
    mutable hxVec3 angularVelocity{0.0f, 0.0f, 0.0f};
    // The axis of the step's last local angles (bit for bit): most movers do not turn, and the
    // step need not work the same matrix out again each frame.
    bool axisCacheValid = false;
    hxAngles axisCacheAngles{0.0f, 0.0f, 0.0f};
    hxMat3 axisCache = hxMat3::IDENTITY;
};
