// wzVehicleStatic: a vehicle that does not move by itself (a fixed gun): scripts play its anims,
// and its HUD hides the gun information while a seat is taken. wzVehicleDropPod: the static
// vehicle that idles powered down on its legs channel and plays scripted anims through a state.
#pragma once

#include "matchmod/vehicle/Vehicle.h"

class wzVehicleStatic : public wzVehicle {
    HX_CLASS_PROTOTYPE(wzVehicleStatic)

public:
    // No Save or Restore of its own: the type record names the vehicle's, so nothing is written
    // at this level.
    void Spawn();

    // No offset between the physics and the model.
    bool VisualOffset(hxVec3&, hxMat3&) const override { return false; }
    int AddDriver(int start, hxEntity* actor) override;
    bool RemoveDriver(int position, bool force) override;
    void UpdateOccupantHud(hxEntity* occupant, hxUserInterface* gui) override;

    bool ScriptedAnimPlaying() const { return (controlFlags & VC_SCRIPTED_ANIM_PLAYING) != 0; }

protected:
    // The idle bit and the anim on the channel, looped or once.
    void StartScriptedAnim(int channel, const char* anim, int blendFrames, int loop, int idle);
    void Event_ScriptedDone();

private:
    void Event_ScriptedAnim(const char* anim, int blendFrames, int loop, int idle);
    void Event_ScriptedStop();
};

class wzVehicleDropPod : public wzVehicleStatic {
    HX_CLASS_PROTOTYPE(wzVehicleDropPod)

public:
    static constexpr int POD_CHANNEL = 2;
    static const hxStateCallback dropPodStates[];

    // No Save or Restore of its own: the type record names the vehicle's, so nothing is written
    // at this level.
    void Spawn();

private:
    int State_IdleOffline(const hxStateParms& parms);
    int State_Idle(const hxStateParms& parms);
    int State_IdleThink(const hxStateParms& parms);
    int State_ScriptedAnim(const hxStateParms& parms);
    void Event_ScriptedAnim(const char* anim, int blendFrames, int loop, int idle);
    void Event_ScriptedStop();
};
