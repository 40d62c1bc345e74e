// The weapon's state machine and frame update: the framework's states, the status with its side
// effects, the hide slide and muzzle kick that move the view weapon, the animation, sound and
// effect helpers, the cinematic and death hooks, the clip in snapshots and the reload events.
#include "matchmod/weapon/Weapon.h"

#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/weapon/ViewWeapon.h"
#include "gui/UserInterface.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cstdint>

// Drives a weapon through named states and places its view model each frame. Requests, network
// events and cinematic or death hooks set flag bits or switch the state, and Think runs the state
// thread on new frames, after the view weapon is placed and before the GUI and lights are updated.
// States start animations through PlayOnAnimators, which notes when they finish, and wait on
// AnimDone. The hide slide and the muzzle kick are kept as times and turned into offsets in Think.
// The view weapon is looked up again at each use and tested for null, since it can vanish.
const hxStateCallback wzWeapon::states[] = {
    {"Raise", static_cast<hxStateFunc>(&wzWeapon::State_Raise)},
    {"Lower", static_cast<hxStateFunc>(&wzWeapon::State_Lower)},
    {"ExitCinematic", static_cast<hxStateFunc>(&wzWeapon::State_ExitCinematic)},
    {"NetCatchup", static_cast<hxStateFunc>(&wzWeapon::State_NetCatchup)},
    {"EjectBrass", static_cast<hxStateFunc>(&wzWeapon::State_EjectBrass)},
    {nullptr, nullptr},
};

namespace {

// A slide start that keeps the view weapon where it is: a slide still running is turned
// around at the fraction it had reached. Computed in 64 bits; the times are any int32.
int32_t SlideStart(int now, int hideTime, int hideStartTime) {
    // With hideTime 240, a slide begun at 1000 and turned at 1060 has run 60 ms, a fraction of
    // 0.25. The new start is 2 * 1060 - 240 - 1000 = 880, so the reverse slide begins at 180 of
    // 240, or 0.75. The two easing curves in Think mirror each other, so both fractions give the
    // same offset and the model does not jump. A finished slide starts afresh at now.
    const int64_t elapsed = int64_t(now) - hideStartTime;
    const int64_t start = elapsed < hideTime ? 2 * int64_t(now) - hideTime - hideStartTime : int64_t(now);
    return int32_t(std::clamp<int64_t>(start, INT32_MIN, INT32_MAX));
}

// Blend frames of 24 a second in ms; in 64 bits, as a restored state may carry any count.
int BlendMs(int blendFrames) {
    // 4 frames give 4000 / 24 = 166 ms, the fraction being cut off.
    return int32_t(std::clamp<int64_t>(int64_t(blendFrames) * 1000 / 24, INT32_MIN, INT32_MAX));
}

}  // namespace

wzWeapon::~wzWeapon() {
    // Setting the handle to -1 marks it as freed; without a render world there is nothing to free
    // it from.
    for (int32_t& handle : lightHandles) {
        if (handle != -1 && gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeLightDef(handle);
        handle = -1;
    }
    if (wzViewWeapon* view = ViewModel()) {
        view->HaltSoundChannel(0, false);
        // The view weapon outlives its weapons; it must not keep pointing at this one.
        if (view->weapon == this) view->weapon = nullptr;
    }
}

void wzWeapon::EnumDebugValues(void (*callback)(const char*, const char*, const char*, void*), void* data) const {
    hxClass::EnumDebugValues(callback, data);
    const wzStateEntry* head = stateThread.FirstState();
    callback("wzWeapon", "state", head != nullptr && head->state != nullptr ? head->state->name : "<none>", data);
}

// ---- States ------------------------------------------------------------------------------------

// A state entered anew reports its missing animations again, once.
void wzWeapon::SetState(const char* stateName, int blendFrames) {
    reportedMissingAnims.clear();
    stateThread.SetState(stateName, blendFrames);
}

void wzWeapon::PostState(const char* stateName, int blendFrames) { stateThread.PostState(stateName, blendFrames); }

// Unlike SetState alone, this runs the thread at once instead of leaving the state to the next
// Think.
void wzWeapon::ExecuteState(const char* stateName) {
    SetState(stateName, 0);
    stateThread.Execute();
}

// Besides being stored, a status clears the request it settles or contradicts: ready, out of ammo
// and lowering end a raise request, holstered and rising end a lower request. A value without a
// case is stored and has no further effect.
void wzWeapon::SetStatus(int newStatus) {
    status = newStatus;
    switch (newStatus) {
        case WP_READY:
            flagsA &= uint8_t(~WFA_RAISE_REQUESTED);
            PostGUIEvent("weapon_ready", "SetStatus");
            break;
        case WP_OUTOFAMMO:
            flagsA &= uint8_t(~WFA_RAISE_REQUESTED);
            break;
        case WP_RELOAD:
            PostGUIEvent("weapon_reload", "SetStatus");
            break;
        case WP_HOLSTERED:
        case WP_RISING:
            flagsA &= uint8_t(~WFA_LOWER_REQUESTED);
            if (owner != nullptr) owner->OnWeaponRising();
            break;
        case WP_LOWERING:
            flagsA &= uint8_t(~WFA_RAISE_REQUESTED);
            if (owner != nullptr) owner->OnWeaponLowering();
            break;
        default:
            break;
    }
}

int wzWeapon::State_Raise(const hxStateParms& parms) { return RaiseSteps(parms, 0, 0); }

int wzWeapon::State_Lower(const hxStateParms& parms) { return LowerSteps(parms, 0, "putaway"); }

int wzWeapon::State_ExitCinematic(const hxStateParms&) {
    SetState("Idle", 0);
    return SRESULT_DONE;
}

int wzWeapon::State_NetCatchup(const hxStateParms& parms) {
    // Names match without case: this is the class's "Idle".
    SetState("idle", parms.blendFrames);
    return SRESULT_DONE;
}

// ---- Requests ----------------------------------------------------------------------------------

void wzWeapon::Raise() {
    flagsA |= WFA_RAISE_REQUESTED;
    PostGUIEvent("weapon_raise", "Raise");
}

void wzWeapon::PutAway() {
    flagsB &= uint16_t(~WFB_BLOOD_SPLAT_DONE);
    flagsA |= WFA_LOWER_REQUESTED;
    PostGUIEvent("weapon_lower", "PutAway");
}

void wzWeapon::StartHideSlide(float from, float to) {
    hideStart = from;
    hideEnd = to;
    hideStartTime = SlideStart(gameLocal.gameTime, hideTime, hideStartTime);
}

void wzWeapon::BeginHide() {
    // A second call must not restart the slide: SlideStart would mirror the fraction reached as if
    // the direction had changed, and the model would jump.
    if (Hiding()) return;
    StartHideSlide(0.0f, hideDistance);
    flagsB |= WFB_HIDING;
}

void wzWeapon::RaiseWeapon() {
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) {
        gameLocal.DeveloperWarning("NULL viewmodel %s\n", "RaiseWeapon");
        return;
    }
    view->Reveal();
    if (ammoGuiRefreshPending) {
        // Lowered before the events go out, so a pending refresh is sent once.
        ammoGuiRefreshPending = false;
        PostAmmoEvents("RaiseWeapon");
        PushAmmoToAllGuis();
    }
    if (Hiding()) {
        StartHideSlide(hideDistance, 0.0f);
        flagsB &= uint16_t(~WFB_HIDING);
    }
}

void wzWeapon::EnterCinematic() {
    if (wzViewWeapon* view = ViewModel()) view->HaltSoundChannel(0, false);
    SetState("EnterCinematic", 0);
    stateThread.Execute();
    // Cleared after the state has run, so requests still open, or raised by that state, do not
    // survive into the cinematic.
    flagsA = 0;
    flagsB |= WFB_IN_CINEMATIC;
    if (!Hiding()) {
        StartHideSlide(0.0f, hideDistance);
        flagsB |= WFB_HIDING;
    }
}

void wzWeapon::ExitCinematic() {
    flagsB &= uint16_t(~WFB_IN_CINEMATIC);
    SetState("ExitCinematic", 0);
    stateThread.Execute();
    // Comes after the state has run and undoes the hiding that EnterCinematic began, sliding the
    // model back from hideDistance to 0.
    RaiseWeapon();
}

void wzWeapon::OwnerDied() {
    StopWeaponEffects();
    SetState("OwnerDied", 0);
    stateThread.Execute();
    if (wzViewWeapon* view = ViewModel()) {
        view->HaltSoundChannel(0, false);
        view->StopAllClientEffects(false);
        // Has to follow the state's run, because starting an animation reveals the view model
        // again. The pointer is likewise fetched after that run.
        view->Conceal();
    }
    HideWorldModel();
}

void wzWeapon::BeginNetCatchup() {
    SetState("NetCatchup", 0);
    stateThread.Execute();
}

// ---- Animation, sound, effects -----------------------------------------------------------------

namespace {

// The channel's current blend's end; 0 without one.
int ChannelFinishTime(hxAnimator& animator, int channel) {
    const hxAnimBlend* blend = animator.CurrentAnim(channel);
    return blend != nullptr ? blend->FinishTime() : 0;
}

}  // namespace

static void PlayOnAnimators(wzWeapon& weapon, int channel, const char* animName, int blendFrames, bool cycle,
                            const char* caller) {
    // Without a view weapon the channel's finish time stays as it was, so AnimDone goes on judging
    // by the animation before.
    wzViewWeapon* view = weapon.ViewModel();
    if (view == nullptr) {
        gameLocal.DeveloperWarning("NULL viewmodel %s\n", caller);
        return;
    }
    // A channel the weapon keeps no time for plays nothing.
    if (channel < 0 || channel >= wzWeapon::ANIM_CHANNELS) return;
    hxAnimator& animator = view->animator;
    const int now = gameLocal.gameTime;
    const int blend = BlendMs(blendFrames);
    const int anim = animator.FindAnim(animName);
    if (anim == 0) {
        if (weapon.FirstMissingAnimReport(animName)) {
            gameLocal.Warning("missing '%s' animation on '%s' (%s)", animName, view->NameText(),
                              view->spawnArgs.GetString("classname"));
        }
        // Clearing the channel and setting its time to 0 makes AnimDone true at once, so a state
        // waiting for a missing animation moves on instead of hanging. The world model is left
        // alone in this case.
        animator.Clear(channel, now, blend);
        weapon.animDoneTime[channel] = 0;
        return;
    }
    view->Reveal();
    if (cycle) {
        animator.CycleAnim(channel, anim, now, blend);
    } else {
        animator.PlayAnim(channel, anim, now, blend);
    }
    // The view model's animator alone sets the time that states wait for; the world model follows
    // with the same start and blend, and a length of its own does not count.
    weapon.animDoneTime[channel] = ChannelFinishTime(animator, channel);
    if (weapon.worldAnimator != nullptr && weapon.WorldModel() != nullptr) {
        const int worldAnim = weapon.worldAnimator->FindAnim(animName);
        if (worldAnim == 0) return;
        if (cycle) {
            weapon.worldAnimator->CycleAnim(channel, worldAnim, now, blend);
        } else {
            weapon.worldAnimator->PlayAnim(channel, worldAnim, now, blend);
        }
    }
}

// Remembers names until SetState empties the list, so a state that asks for the same missing
// animation again warns once. A null name is treated as an empty one.
bool wzWeapon::FirstMissingAnimReport(const char* animName) {
    const hxStr name(animName != nullptr ? animName : "");
    for (const hxStr& reported : reportedMissingAnims) {
        if (reported == name) return false;
    }
    reportedMissingAnims.push_back(name);
    return true;
}

void wzWeapon::PlayAnim(int channel, const char* animName, int blendFrames) {
    PlayOnAnimators(*this, channel, animName, blendFrames, false, "PlayAnim");
}

void wzWeapon::PlayCycle(int channel, const char* animName, int blendFrames) {
    PlayOnAnimators(*this, channel, animName, blendFrames, true, "PlayCycle");
}

bool wzWeapon::AnimDone(int channel, int blendFrames) const {
    if (channel < 0 || channel >= ANIM_CHANNELS) return true;
    // The blend time makes this true early, so that the next animation can overlap the end of this
    // one: with a finish time of 5000 and 4 frames, it holds from 4834 on. The subtraction is done
    // in 64 bits, where int32 values cannot overflow.
    return int64_t(gameLocal.gameTime) >= int64_t(animDoneTime[channel]) - BlendMs(blendFrames);
}

// Without a view weapon this returns false and does not write length, so a caller must not rely on
// it then.
bool wzWeapon::StartSound(const char* soundKey, int channel, int soundFlags, bool broadcast, int* length) {
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) {
        gameLocal.DeveloperWarning("NULL viewmodel %s\n", "StartSound");
        return false;
    }
    return view->StartSoundByKey(soundKey, channel, soundFlags, broadcast, length);
}

void wzWeapon::StopSound(int channel, bool broadcast) {
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) {
        gameLocal.DeveloperWarning("NULL viewmodel %s\n", "StopSound");
        return;
    }
    view->HaltSoundChannel(channel, broadcast);
}

wzClientEffect* wzWeapon::PlayEffect(const char* effectKey, int joint, bool loop, const hxVec3& endOrigin,
                                     bool broadcast) {
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) {
        gameLocal.DeveloperWarning("NULL viewmodel %s\n", "PlayEffect");
        return nullptr;
    }
    const wzDeclEffect* effect = gameLocal.GetEffect(view->spawnArgs, effectKey, nullptr);
    return view->PlayEffectOnJoint(effect, joint, hxVec3(0.0f, 0.0f, 0.0f), hxMat3::IDENTITY, loop, endOrigin,
                                   broadcast, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
}

void wzWeapon::ApplyMuzzleKick(hxVec3& origin, hxMat3& axis) const {
    const int64_t left = int64_t(kickEndTime) - gameLocal.gameTime;
    if (left <= 0 || kickMaxTime <= 0) return;
    // The kick holds at full strength while more than kickMaxTime is left, then fades evenly: with
    // a kickMaxTime of 100, 250 ms left gives 1 and 40 ms left gives 0.4.
    const float k = float(std::min<int64_t>(kickMaxTime, left)) / float(kickMaxTime);
    // Moves along the axes as they were before the kick turns them, so this line has to stay ahead
    // of the rotation.
    origin -= k * (kickOffset.x * axis[0] + kickOffset.y * axis[1] + kickOffset.z * axis[2]);
    axis = (kickAngles * k).ToMat3() * axis;
}

// ---- The frame update ----------------------------------------------------------------------------

void wzWeapon::Think() {
    const int now = gameLocal.gameTime;
    if (owner != nullptr) {
        playerViewOrigin = owner->firstPersonViewOrigin;
        playerViewAxis = owner->firstPersonViewAxis;
        // The gun's place relative to the eye: offsets, movement lag, turn drift, landing dip.
        owner->WeaponViewPosition(viewModelOrigin, viewModelAxis);
    }

    const int64_t elapsed = int64_t(now) - hideStartTime;
    // A start ahead of now (a restored record may hold one) is no running slide of length 0.
    if (elapsed < hideTime && hideTime > 0) {
        const float f = float(elapsed) / float(hideTime);
        // A slide towards the larger value starts fast and eases out, the other starts slowly:
        // halfway through, e is 0.75 or 0.25. SlideStart relies on the curves being mirror images,
        // so changing one means changing the other.
        const float e = hideEnd > hideStart ? 1.0f - (1.0f - f) * (1.0f - f) : f * f;
        hideOffset = hideStart + e * (hideEnd - hideStart);
    } else {
        hideOffset = hideEnd;
    }
    viewModelOrigin += hideOffset * viewModelAxis[2];

    ApplyMuzzleKick(viewModelOrigin, viewModelAxis);

    wzViewWeapon* view = ViewModel();
    if (view != nullptr) {
        view->physics->PlaceOrigin(viewModelOrigin);
        view->physics->PlaceAxis(viewModelAxis);
        view->RefreshVisualsAndSound();
    } else {
        gameLocal.DeveloperWarning("NULL viewmodel %s\n", "Think");
    }

    if (owner != nullptr && owner->zoomed) {
        flagsA |= WFA_OWNER_ZOOMED;
    } else {
        flagsA &= uint8_t(~WFA_OWNER_ZOOMED);
    }

    // A client re-running frames for prediction moves the model but does not advance states.
    if (gameLocal.newFrame) stateThread.Execute();
    // A state may have deleted the view weapon's entity: look it up again.
    view = ViewModel();
    if (view != nullptr) view->StepAnimation();

    // Has to follow the state thread, or the states would miss these requests. One that no state
    // took up is dropped here and does not carry over to the next frame.
    flagsA &= uint8_t(~(WFA_RELOAD_REQUESTED | WFA_FLASHLIGHT_REQUESTED));

    if (hxEntity* world = WorldModel(); world != nullptr && owner != nullptr) {
        world->renderEntity.localView = owner->entityNumber == gameLocal.localClientNum;
        // The shadow selectors keep the owner's own weapon shadow out of the local view.
        if (g_skipPlayerShadowsMP.IntegerValue() != 0) {
            // One is added to the client number, so client 0 writes 1 and stays distinct from the
            // 0 that the other branch stores.
            world->renderEntity.viewSelectors[VIEW_SUPPRESS_SHADOW] = gameLocal.localClientNum + 1;
            world->renderEntity.viewSelectors[VIEW_SUPPRESS_SHADOW_LIGHT] = owner->entityNumber;
        } else {
            world->renderEntity.viewSelectors[VIEW_SUPPRESS_SHADOW] = 0;
        }
    }

    // The GUI first, so that its light takes the colour the GUI shows this frame.
    UpdateGUI();
    UpdateFlashlight();
    UpdateMuzzleFlash();
    UpdateGuiLight();
}

void wzWeapon::PostGUIEvent(const char* eventName, const char* caller) {
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) {
        gameLocal.DeveloperWarning("NULL viewmodel %s\n", caller);
        return;
    }
    view->PostGUIEvent(eventName);
}

// ---- Network -------------------------------------------------------------------------------------

void wzWeapon::WriteToSnapshot(hxDeltaBitMsg& msg) const { msg.WriteBits(ammoClip, CLIP_SNAPSHOT_BITS); }

void wzWeapon::ReadFromSnapshot(hxDeltaBitMsg& msg) { ammoClip = msg.ReadBits(CLIP_SNAPSHOT_BITS); }

// Consumes exactly the bits WriteToSnapshot wrote, leaving the weapon untouched and the message at
// the next field. Writer, reader and this one must share the same width.
int wzWeapon::SkipClipInSnapshot(hxDeltaBitMsg& msg) { return msg.ReadBits(CLIP_SNAPSHOT_BITS); }

// Sent from the server side alone; on a client this does nothing, so states can call it without
// asking where they run.
void wzWeapon::NetReload() {
    if (gameLocal.isClient) return;
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) {
        gameLocal.DeveloperWarning("NULL viewmodel %s\n", "NetReload");
        return;
    }
    view->ServerSendEventUnfiltered(EVENT_RELOAD, nullptr, false, -1);
}

void wzWeapon::NetEndReload() {
    if (gameLocal.isClient) return;
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) {
        gameLocal.DeveloperWarning("NULL viewmodel %s\n", "NetEndReload");
        return;
    }
    view->ServerSendEventUnfiltered(EVENT_ENDRELOAD, nullptr, false, -1);
}

bool wzWeapon::ReceiveOwnerEvent(int event, int eventTime, const hxBitMsg&) {
    switch (event) {
        case EVENT_RELOAD:
            // In 64 bits: the event's time comes from the network.
            if (int64_t(gameLocal.gameTime) - eventTime <= NET_RELOAD_MAX_AGE_MS) {
                flagsA |= WFA_NET_RELOAD;
                // Withdraws an end left over from an earlier reload, which would otherwise break
                // off the shotgun's new one in its first loop, before a shell is added.
                flagsA &= uint8_t(~WFA_NET_END_RELOAD);
            }
            return true;
        case EVENT_ENDRELOAD:
            flagsA |= WFA_NET_END_RELOAD;
            return true;
        // Needs no action here but counts as handled, as does a reload event too old to act on;
        // false is kept for events this switch does not know.
        case EVENT_CHANGESKIN:
            return true;
        default:
            return false;
    }
}
