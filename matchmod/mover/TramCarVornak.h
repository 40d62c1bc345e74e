// wzTramCar_Vornak: the enemy tram car. It chases another spline mover along the parallel tracks,
// sounds its horn once the target is beside it and keeps pace with it; its occupants take the
// target as their enemy.
#pragma once

#include "matchmod/mover/TramCar.h"

class wzTramCar_Vornak : public wzTramCar {
    HX_CLASS_PROTOTYPE(wzTramCar_Vornak)

public:
    wzTramCar_Vornak();
    ~wzTramCar_Vornak() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // Runs the target search in place of the tram car's avoidance.
    void AvoidCollisions() override;
    // Only a spline mover is taken; anything else leaves no target.
    virtual void SetTarget(hxEntity* entity);
    virtual hxEntity* GetTarget() const { return target.GetEntity(); }
    // Either side look (+60 first, then -60) lists the target.
    bool TargetInSight();
    const wzStateThread& TargetSearchThread() const { return targetSearchThread; }

    int State_LookingForTarget(const hxStateParms& parms);
    int State_TargetInSight(const hxStateParms& parms);
    static const hxStateCallback vornakStates[];

protected:
    void PostSpawn();

    hxEntityHandle target;
    wzStateThread targetSearchThread;
};
