// wzSplineMover and the tram cars that ride splines.
#pragma once

#include "matchmod/LinkList.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/physics/Physics_Spline.h"

class hxSplinePath;
class wzSplineMover;
class wzTramCar;

// Every spline mover, tram cars included, in the order they were linked; a mover still linked
// when the module unloads is unlinked by the head.
class wzTramCarList : public hxLinkNode<wzSplineMover> {
public:
    ~wzTramCarList() { Clear(); }
};
extern wzTramCarList tramCarList;

// The map entity that rides a spline path: its physics moves it, it turns what the physics
// reports into sounds, script callbacks and crush damage.
class wzSplineMover : public hxAnimatedEntity {
    HX_CLASS_PROTOTYPE(wzSplineMover)

public:
    wzSplineMover();
    ~wzSplineMover() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void OnAttaching(hxEntity* master) override;
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;

    virtual void SetSpeed(float speed);
    virtual float GetSpeed() const;
    virtual void SetIdealSpeed(float speed);
    virtual float GetIdealSpeed() const;
    virtual void SetSpline(hxSplinePath* path);
    virtual hxSplinePath* GetSpline() const;
    virtual const hxEntity* GetSplineEntity() const;
    virtual void SetAcceleration(float accel);
    virtual void SetDeceleration(float decel);
    virtual void CheckSplineEnd(const hxCurve_Spline<hxVec3>* curve, const hxDict* args);
    virtual void ResetDeceleration(const hxDict* args);
    virtual hxStr GetTrackInfo(const hxEntity* path) const;
    virtual void NotifyMoveDone();
    virtual void OnPathEnd();

    wzPhysics_Spline physicsObj;
    int waitThreadNum = -1;
    hxLinkNode<wzSplineMover> splineMoverNode;

protected:
    float idealSpeed = 0.0f;

    void OnPostSpawn();
    void OnActivate(hxEntity*) {}
    void OnSetSplineEvent(hxEntity* path);
    void OnSetAccel(float value) { SetAcceleration(value); }
    void OnSetDecel(float value) { SetDeceleration(value); }
    void OnSetSpeedEvent(float value);
    void OnGetSpeed();
    void OnSetCallback();
    void OnDoneMoving();
    void OnGetSplineEntity();
    void OnGetCurrentTrackInfo();
    void OnGetTrackInfo(hxEntity* path);
    void OnSetIdealSpeed(float value) { SetIdealSpeed(value); }
    void OnGetIdealSpeed();
    void OnApplySpeedScale(float scale);
    void OnAcceleration();
    void OnDeceleration();
    void OnCruising();
    void OnStartMoving() {}
    void OnStopMoving();
    void OnStartSoundPeriodic(const char* key, int channel, int least, int greatest);
    void OnPartBlocked(hxEntity* blocker);

private:
    void LinkMover();
};
