// Two small map figures on the figure entity base: the steam pipe, whose end body a jittering
// force drives, and the four-finger claw, whose hinges script steers.
#pragma once

#include "matchmod/af/AFEntity.h"
#include "matchmod/physics/Force_Constant.h"
#include "renderer/RenderDefs.h"

class hxAFConstraint_Hinge;

extern const hxEventDef EV_SetFingerAngle;
extern const hxEventDef EV_StopFingers;

class hxAFEntity_SteamPipe : public hxAFEntity_Base {
    HX_CLASS_PROTOTYPE(hxAFEntity_SteamPipe)

public:
    ~hxAFEntity_SteamPipe() override;
    void Spawn();
    void Save(hxSaveGame*) const {}
    // The steam comes from the spawn keys again. The rest of Spawn is not run again: loading the
    // figure anew would move the restored bodies by the spawn origin a second time and put them
    // back in their declared pose, and the base levels already bring back the active figure's
    // physics, the combat model and the damage flag.
    void Restore(hxRestoreGame*) { SetupSteam(); }
    static const hxClassType* TypeRecord() { return &Type; }

    void FrameUpdate() override;

    int SteamBody() const { return steamBody; }
    const hxForce_Constant& SteamForce() const { return force; }
    int SteamModelDefHandle() const { return steamModelDefHandle; }

private:
    // The keys, the force on the steam body and the steam model's render entity.
    void SetupSteam();

    int steamBody = 0;
    float steamForce = 0.0f;
    float steamUpForce = 0.0f;
    hxForce_Constant force;
    hxRenderEntityParms steamRenderEntity;
    int steamModelDefHandle = -1;
};

class hxAFEntity_ClawFourFingers : public hxAFEntity_Base {
    HX_CLASS_PROTOTYPE(hxAFEntity_ClawFourFingers)

public:
    static constexpr int NUM_FINGERS = 4;
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    hxAFConstraint_Hinge* Finger(int i) const { return fingers[i]; }
    void Event_SetFingerAngle(float angle);
    void Event_StopFingers();

private:
    hxAFConstraint_Hinge* fingers[NUM_FINGERS] = {nullptr, nullptr, nullptr, nullptr};
};
