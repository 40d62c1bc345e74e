// wzVehicleStatic and wzVehicleDropPod: scripted anims on a vehicle that stays put, the HUD's gun
// information while a seat is taken, and the drop pod's idle states.
#include "matchmod/vehicle/VehicleStatic.h"

#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/script/Thread.h"

namespace {
// Names the AI's events hold: registered by name, these share those numbers.
const hxEventDef EV_StaticScriptedAnim("scriptedAnim", "sddd");
// The 'd' declares an integer result, which the handler gives through hxThread::ReturnInt.
const hxEventDef EV_StaticScriptedDone("scriptedDone", nullptr, 'd');
const hxEventDef EV_StaticScriptedStop("scriptedStop");

// Scripted anims and the idle that follows them use this channel on the plain static vehicle; the
// drop pod passes POD_CHANNEL instead.
constexpr int STATIC_CHANNEL = 1;
}  // namespace

// ============================================================================================
// The static vehicle
// ============================================================================================

HX_CLASS_DECLARATION_EVENTS(wzVehicle, wzVehicleStatic)
HX_EVENT(EV_StaticScriptedAnim, wzVehicleStatic::Event_ScriptedAnim)
HX_EVENT(EV_StaticScriptedDone, wzVehicleStatic::Event_ScriptedDone)
HX_EVENT(EV_StaticScriptedStop, wzVehicleStatic::Event_ScriptedStop)
HX_END_CLASS

void wzVehicleStatic::Spawn() { EnableThinking(TH_THINK); }

// A negative seat from the base means nobody was seated, and the HUD then keeps its gun
// information.
int wzVehicleStatic::AddDriver(int start, hxEntity* actor) {
    const int seat = wzVehicle::AddDriver(start, actor);
    if (seat >= 0 && hud != nullptr) hud->ForwardNamedEvent("hideGunInfo");
    return seat;
}

// Undoes AddDriver's HUD event, but only when the base really removed someone; a refused removal
// leaves the HUD alone.
bool wzVehicleStatic::RemoveDriver(int position, bool force) {
    const bool removed = wzVehicle::RemoveDriver(position, force);
    if (removed && hud != nullptr) hud->ForwardNamedEvent("showGunInfo");
    return removed;
}

// The cast to hxPlayer needs the type check: an occupant may be some other entity, which has no
// HUD stats to fill in.
void wzVehicleStatic::UpdateOccupantHud(hxEntity* occupant, hxUserInterface* gui) {
    if (occupant != nullptr && occupant->IsType(hxPlayer::Type)) static_cast<hxPlayer*>(occupant)->UpdateHudStats(gui);
}

void wzVehicleStatic::StartScriptedAnim(int channel, const char* anim, int blendFrames, int loop, int idle) {
    // Only the lowest bit of idle counts: 1 and 3 set the flag, 0 and 2 clear it. The flag is read
    // when the anim ends or is stopped, to decide whether to go back to idling.
    if ((idle & 1) != 0) {
        controlFlags |= VC_SCRIPTED_ANIM_IDLE;
    } else {
        // The complement is computed as an int, so it is cast back to the flags' 8 bits before the
        // and.
        controlFlags &= static_cast<uint8_t>(~VC_SCRIPTED_ANIM_IDLE);
    }
    if (loop != 0) {
        CycleChannelAnim(channel, anim, blendFrames);
    } else {
        PlayChannelAnim(channel, anim, blendFrames);
    }
}

// The playing bit set here is what scriptedDone reports on and what scriptedStop clears.
void wzVehicleStatic::Event_ScriptedAnim(const char* anim, int blendFrames, int loop, int idle) {
    StartScriptedAnim(STATIC_CHANNEL, anim, blendFrames, loop, idle);
    controlFlags |= VC_SCRIPTED_ANIM_PLAYING;
}

// Returns 1 when no scripted anim is marked as playing and 0 while one is, so a script can poll
// until it gets 1.
void wzVehicleStatic::Event_ScriptedDone() { hxThread::ReturnInt(ScriptedAnimPlaying() ? 0 : 1); }

void wzVehicleStatic::Event_ScriptedStop() {
    controlFlags &= static_cast<uint8_t>(~VC_SCRIPTED_ANIM_PLAYING);
    // Uses the idle choice recorded when the anim was started. Without it the channel is left as
    // it is and no idle is started.
    if ((controlFlags & VC_SCRIPTED_ANIM_IDLE) != 0) {
        CycleChannelAnim(STATIC_CHANNEL, spawnArgs.GetString("idle", ""), 2);
    }
}

// ============================================================================================
// The drop pod
// ============================================================================================

const hxStateCallback wzVehicleDropPod::dropPodStates[] = {
    {"State_IdleOffline", static_cast<hxStateFunc>(&wzVehicleDropPod::State_IdleOffline)},
    {"State_Idle", static_cast<hxStateFunc>(&wzVehicleDropPod::State_Idle)},
    {"State_IdleThink", static_cast<hxStateFunc>(&wzVehicleDropPod::State_IdleThink)},
    {"State_ScriptedAnim", static_cast<hxStateFunc>(&wzVehicleDropPod::State_ScriptedAnim)},
    {nullptr, nullptr},
};

// The pod registers the same three events with its own start and stop handlers, which go through
// its states. The done handler is the inherited one, as both classes keep the answer in the same
// playing bit.
HX_CLASS_DECLARATION_EVENTS_STATES(wzVehicleStatic, wzVehicleDropPod, wzVehicleDropPod::dropPodStates)
HX_EVENT(EV_StaticScriptedAnim, wzVehicleDropPod::Event_ScriptedAnim)
HX_EVENT(EV_StaticScriptedDone, wzVehicleDropPod::Event_ScriptedDone)
HX_EVENT(EV_StaticScriptedStop, wzVehicleDropPod::Event_ScriptedStop)
HX_END_CLASS

void wzVehicleDropPod::Spawn() {
    // The pod's states drive its legs channel from the first frame.
    GetAnimState(POD_CHANNEL).Enable(0);
    // Begins powered down; State_IdleOffline queues the states that follow it.
    ChangeChannelState(POD_CHANNEL, "State_IdleOffline", 0);
}

// Marks the vehicle offline, loops the idle anim and queues two states on the channel. Wait_Driver
// comes before State_Idle, so the driver check in State_Idle runs only after the wait has ended.
int wzVehicleDropPod::State_IdleOffline(const hxStateParms& parms) {
    stateFlags |= VS_OFFLINE;
    CycleChannelAnim(POD_CHANNEL, "idle", parms.blendFrames);
    PostChannelState(POD_CHANNEL, "Wait_Driver", 0);
    PostChannelState(POD_CHANNEL, "State_Idle", 0);
    return SRESULT_DONE;
}

int wzVehicleDropPod::State_Idle(const hxStateParms& parms) {
    // An empty seat sends the pod back to its offline state, handing on the blend this state was
    // given.
    if ((stateFlags & VS_DRIVER_PRESENT) == 0) PostChannelState(POD_CHANNEL, "State_IdleOffline", parms.blendFrames);
    return SRESULT_DONE;
}

int wzVehicleDropPod::State_IdleThink(const hxStateParms& parms) {
    if ((stateFlags & VS_DRIVER_PRESENT) != 0) return SRESULT_WAIT;
    PostChannelState(POD_CHANNEL, "State_IdleOffline", parms.blendFrames);
    return SRESULT_DONE;
}

// Holds the channel until the anim is finished. Clearing the playing bit then makes scriptedDone
// answer 1, and the idle bit decides whether State_Idle follows.
int wzVehicleDropPod::State_ScriptedAnim(const hxStateParms& parms) {
    if (!IsChannelAnimFinished(POD_CHANNEL, parms.blendFrames)) return SRESULT_WAIT;
    controlFlags &= static_cast<uint8_t>(~VC_SCRIPTED_ANIM_PLAYING);
    if ((controlFlags & VC_SCRIPTED_ANIM_IDLE) != 0) ChangeChannelState(POD_CHANNEL, "State_Idle", 1);
    return SRESULT_DONE;
}

// The anim is started before the state is changed, because State_ScriptedAnim polls this channel
// for the end of the anim. The blend length also reaches that state through its parameters.
void wzVehicleDropPod::Event_ScriptedAnim(const char* anim, int blendFrames, int loop, int idle) {
    StartScriptedAnim(POD_CHANNEL, anim, blendFrames, loop, idle);
    ChangeChannelState(POD_CHANNEL, "State_ScriptedAnim", blendFrames);
    controlFlags |= VC_SCRIPTED_ANIM_PLAYING;
}

void wzVehicleDropPod::Event_ScriptedStop() {
    controlFlags &= static_cast<uint8_t>(~VC_SCRIPTED_ANIM_PLAYING);
    // Goes through State_Idle with a blend of 1. With no driver aboard, that state passes the 1 on
    // to State_IdleOffline, which restarts the idle loop with it.
    if ((controlFlags & VC_SCRIPTED_ANIM_IDLE) != 0) ChangeChannelState(POD_CHANNEL, "State_Idle", 1);
}
