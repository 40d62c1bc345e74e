// What the weapon classes share on top of the framework: the fire interval, the idle and reload
// checks, the one-animation reload, the flashlight toggle and small view-model helpers.
#include "matchmod/weapon/Weapon.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/weapon/ViewWeapon.h"

#include <algorithm>
#include <cmath>

namespace {

// The powerup kind whose modifier scales the fire interval.
constexpr int FIRE_RATE_MODIFIER = 5;

}  // namespace

// In double and clamped: a modifier or rate from outside may push the sum past the int range.
void wzWeapon::SetFireInterval(bool altRate) {
    const double rate = double(altRate ? altFireRate : fireRate);
    const double modifier = owner != nullptr ? double(owner->PowerupModifier(FIRE_RATE_MODIFIER)) : 1.0;
    // The product is cut toward zero: a rate of 333 with a modifier of 0.5 adds 166 ms, so at time
    // 10000 the next attack is at 10166.
    double next = double(gameLocal.gameTime) + std::trunc(rate * modifier);
    // Only NaN differs from itself. It would pass through the clamp, and converting it to an
    // integer is undefined, so the weapon is ready at once instead.
    if (!(next == next)) next = double(gameLocal.gameTime);
    nextAttackTime = int32_t(std::clamp(next, double(INT32_MIN), double(INT32_MAX)));
}

// A net reload skips the ammunition tests. A request needs room in the clip and rounds outside it:
// with a clip size of 10 and 4 loaded, 30 available reload but 4 available do not. Without a clip
// both counts are equal, so a request is refused.
bool wzWeapon::ReloadWanted() const {
    if ((flagsA & WFA_NET_RELOAD) != 0) return true;
    return (flagsA & WFA_RELOAD_REQUESTED) != 0 && ReadyAmmo() < ClipSize() && AmmoAvailable() > ReadyAmmo();
}

// The order sets the priority: lowering beats firing, and firing beats reloading, so a reload
// asked for while shots can still leave the clip waits.
int wzWeapon::IdleCheck() {
    const int now = gameLocal.gameTime;
    if (LowerRequested()) {
        SetState("Lower", 4);
        return SRESULT_DONE;
    }
    if (ClipSize() != 0) {
        // Strictly less, so a weapon due at 10200 fires from 10201 on.
        if (nextAttackTime < now && AttackHeld() && ReadyAmmo() > 0) {
            SetState("Fire", 0);
            return SRESULT_DONE;
        }
        // Holding attack on an empty clip reloads only when the automatic reload is enabled; a
        // request or a net reload works without it.
        if ((AttackHeld() && AutoReloadEnabled() && ReadyAmmo() == 0 && AmmoAvailable() > 0) || ReloadWanted()) {
            SetState("Reload", 4);
            return SRESULT_DONE;
        }
        return SRESULT_WAIT;
    }
    // Weapons without a clip draw on the whole supply and never go to Reload from here.
    if (nextAttackTime < now && AttackHeld() && AmmoAvailable() > 0) {
        SetState("Fire", 0);
        return SRESULT_DONE;
    }
    return SRESULT_WAIT;
}

int wzWeapon::RaiseSteps(const hxStateParms& parms, int channel, int blendFrames) {
    switch (parms.stage) {
        case 0:
            SetStatus(WP_RISING);
            PlayAnim(channel, "raise", blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            // When the animation ends in the same frame as a lower request, Idle is entered first
            // and has to act on the request itself.
            if (AnimDone(channel, 4)) {
                SetState("Idle", 4);
                return SRESULT_DONE;
            }
            if (LowerRequested()) {
                SetState("Lower", 4);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

int wzWeapon::LowerSteps(const hxStateParms& parms, int channel, const char* animName) {
    switch (parms.stage) {
        case 0:
            SetStatus(WP_LOWERING);
            PlayAnim(channel, animName, parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            if (!AnimDone(channel, 0)) return SRESULT_WAIT;
            // Set only after the animation, so IsHolstered stays false while the weapon is still
            // going down. Stage 2 then holds this state until a raise is requested.
            SetStatus(WP_HOLSTERED);
            return SRESULT_STAGE(2);
        case 2:
            if ((flagsA & WFA_RAISE_REQUESTED) != 0) {
                SetState("Raise", 0);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

int wzWeapon::SingleAnimReload(const hxStateParms& parms, bool stopHumOnLower) {
    switch (parms.stage) {
        case 0:
            // The flag is used up here, otherwise ReloadWanted would stay true and Idle would
            // start the reload again. NetReload is called only for a reload that did not come from
            // the flag.
            if ((flagsA & WFA_NET_RELOAD) != 0) {
                flagsA &= uint8_t(~WFA_NET_RELOAD);
            } else {
                NetReload();
            }
            SetStatus(WP_RELOAD);
            PlayAnim(0, "reload", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            if (AnimDone(0, 4)) {
                // The rounds arrive only at the end of the animation, so a reload broken off by
                // lowering adds none.
                AddToClip(ClipSize());
                SetState("Idle", 4);
                return SRESULT_DONE;
            }
            if (LowerRequested()) {
                if (stopHumOnLower) StopSound(4, false);
                SetState("Lower", 4);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

int wzWeapon::FlashlightToggle(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            SetStatus(WP_FLASHLIGHT);
            PlayAnim(0, "flashlight", 0);
            return SRESULT_STAGE(1);
        case 1:
            // A lower request is not looked at here; it waits until the animation is over and Idle
            // takes over.
            if (!AnimDone(0, 4)) return SRESULT_WAIT;
            // The flag on the owner changes first and the flare follows the same value, so the two
            // agree. Without an owner nothing toggles.
            if (owner != nullptr) {
                const bool on = !owner->flashlightOn;
                owner->SetFlashlightOn(on);
                ShowFlashlightFlare(on);
            }
            SetState("Idle", 4);
            return SRESULT_DONE;
        default:
            return SRESULT_ERROR;
    }
}

// Either model may be absent, and the other is still updated.
void wzWeapon::ShowFlashlightFlare(bool on) {
    hxEntity* models[] = {WorldModel(), ViewModel()};
    for (hxEntity* model : models) {
        if (model == nullptr) continue;
        if (on) {
            model->ShowSurfaceNamed(FLASHLIGHT_FLARE_SURFACE);
        } else {
            model->HideSurfaceNamed(FLASHLIGHT_FLARE_SURFACE);
        }
    }
}

// Points into the view weapon entity, so fetch it anew for each use rather than keeping it beyond
// the entity's life.
hxAnimator* wzWeapon::ViewAnimator() const {
    wzViewWeapon* view = ViewModel();
    return view != nullptr ? &view->animator : nullptr;
}

int wzWeapon::FindViewJoint(const char* jointKey) const {
    hxAnimator* animator = ViewAnimator();
    const char* name = spawnArgs.GetString(jointKey);
    // Without an animator or a joint name the result is -1, the value the joint members use for
    // none.
    return animator != nullptr && name[0] != '\0' ? animator->FindJoint(name) : -1;
}

bool wzWeapon::ValidViewJoint(int joint) const {
    const hxAnimator* animator = ViewAnimator();
    // With 20 joints, 0 to 19 pass; the -1 for none fails.
    return animator != nullptr && joint >= 0 && joint < animator->JointCount();
}

// The view model's animator scales what it starts by its rate; the animation itself, which every
// animator bound to the same model shares, is left alone.
void wzWeapon::PlayAnimAtRate(int channel, const char* animName, int blendFrames, float rate) {
    hxAnimator* animator = ViewAnimator();
    // Written as a negated test so that NaN is caught along with zero and negative rates. Such a
    // rate plays the animation at the animator's current speed.
    if (animator == nullptr || !(rate > 0.0f) || std::isinf(rate)) {
        PlayAnim(channel, animName, blendFrames);
        return;
    }
    const float previous = animator->rateScale;
    const float previousWorld = worldAnimator != nullptr ? worldAnimator->rateScale : 1.0f;
    animator->rateScale = rate;
    // The world model gets the same rate, so both models stay in step.
    if (worldAnimator != nullptr) worldAnimator->rateScale = rate;
    PlayAnim(channel, animName, blendFrames);
    // Put back straight after the start, or later animations on these animators would inherit the
    // rate.
    animator->rateScale = previous;
    if (worldAnimator != nullptr) worldAnimator->rateScale = previousWorld;
}

void wzWeapon::AssignViewShaderParm(int index, float value) {
    // Without a view model the value is dropped, not kept for later.
    if (wzViewWeapon* view = ViewModel()) view->AssignShaderParm(index, value);
}
