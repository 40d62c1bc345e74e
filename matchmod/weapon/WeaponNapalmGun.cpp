// WeaponNapalmGun: the napalm gun's cylinders, states and save record.
#include "matchmod/weapon/WeaponNapalmGun.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Turns fire, zoom, lower and reload requests into queued states, and clip ammo into joint offsets
// on the view model. Idle is the hub: it hands over to Fire, EmptyReload or Lower, and the firing
// and reload states come back to it. The states never move a cylinder themselves; they leave a
// request in cylinderState, which the next pass of Think's loop turns into new slides and then
// clears. Spawn has to fill the offsets, joints and move time before Think uses them.
const hxStateCallback WeaponNapalmGun::napalmStates[] = {
    {"Idle", static_cast<hxStateFunc>(&WeaponNapalmGun::State_Idle)},
    {"Fire", static_cast<hxStateFunc>(&WeaponNapalmGun::State_Fire)},
    {"Reload", static_cast<hxStateFunc>(&WeaponNapalmGun::State_Reload)},
    {"EmptyReload", static_cast<hxStateFunc>(&WeaponNapalmGun::State_EmptyReload)},
    {"MoveCylinder", static_cast<hxStateFunc>(&WeaponNapalmGun::State_MoveCylinder)},
    {"ResetCylinder", static_cast<hxStateFunc>(&WeaponNapalmGun::State_ResetCylinder)},
    {nullptr, nullptr},
};

// Ties the table to the class, so the strings given to SetState have to match its rows. "Raise"
// and "Lower" are requested below too but have no row here.
HX_CLASS_DECLARATION_STATES(wzWeapon, WeaponNapalmGun, WeaponNapalmGun::napalmStates)

namespace {

// Index handed to the owner's PowerupModifier for the factor on the fire interval.
constexpr int FIRE_RATE_MODIFIER = 5;

}  // namespace

WeaponNapalmGun::WeaponNapalmGun() {
    // Each slide begins as a finished one resting at 0, so ValueAt has a defined answer before
    // Spawn runs.
    for (hxInterpolate<float>& slide : cylinderInterpolations) slide.Init(0.0f, 0.0f, 0.0f, 0.0f);
}

int32_t WeaponNapalmGun::MoveTimeFrom(float value) {
    // NaN is the one value that differs from itself. It must go first, because clamp would let it
    // through to the integer cast.
    if (!(value == value)) return 0;
    // The clamp works in double because a float cannot hold INT32_MAX exactly, and casting an
    // out-of-range value to int is undefined. 500.9 gives 500 and 1e12 gives 2147483647.
    return int32_t(std::trunc(std::clamp(double(value), double(INT32_MIN), double(INT32_MAX))));
}

void WeaponNapalmGun::Spawn() {
    const float now = float(gameLocal.gameTime);
    SetState("Raise", 0);
    for (int i = 0; i < NUM_CYLINDERS; i++) {
        char key[32];
        // The keys run from cylinder_offset0 to cylinder_offset4, with cylinder_joint0 to
        // cylinder_joint4 beside them. A missing offset counts as 0, which keeps that cylinder at
        // home whatever the ammo.
        std::snprintf(key, sizeof(key), "cylinder_offset%d", i);
        cylinderOffsets[i] = spawnArgs.GetFloat(key, "0.0");
        std::snprintf(key, sizeof(key), "cylinder_joint%d", i);
        cylinderJoints[i] = FindViewJoint(key);
        cylinderInterpolations[i].Init(now, 0.0f, 0.0f, 0.0f);
    }
    lastAmmo = ReadyAmmo();
    cylinderMoveTime = MoveTimeFrom(spawnArgs.GetFloat("cylinderMoveTime", "500"));
    // The first Think then takes the targets over directly instead of sliding all cylinders there
    // from 0.
    cylinderState = CYLINDER_SNAP;
    zoomIdle = false;
}

// A clip size and ammo maximum both 0 leave nothing to show: the cylinders stay home.
float WeaponNapalmGun::CylinderTarget(int cylinder) const {
    const float ammo = float(ReadyAmmo());
    float clip = float(ClipSize());
    // A weapon without a clip measures its ammo against the maximum it can carry.
    if (clip <= 0.0f) clip = float(MaxAmmo());
    // Guards the division below; the negated test also catches NaN.
    if (!(clip > 0.0f)) return 0.0f;
    // A full clip gives 0 and an empty one the whole offset. With 2 of 5 rounds and an offset of
    // 10, the cylinder rests at (1 - 0.4) * 10 = 6.
    return (1.0f - ammo / clip) * cylinderOffsets[cylinder];
}

void WeaponNapalmGun::Think() {
    wzWeapon::Think();
    const int clipAmmo = ReadyAmmo();
    if (lastAmmo != clipAmmo) lastAmmo = clipAmmo;
    const float now = float(gameLocal.gameTime);
    hxAnimator* animator = ViewAnimator();
    for (int i = 0; i < NUM_CYLINDERS; i++) {
        // Read before the slide is replaced below. A move starts from this value, so a cylinder
        // caught in mid-slide does not jump. A snap's target reaches the joint on the next Think.
        const float value = cylinderInterpolations[i].ValueAt(now);
        if (cylinderState == CYLINDER_SNAP) {
            const float target = CylinderTarget(i);
            // No duration and equal ends: the slide is already over and simply holds the target.
            cylinderInterpolations[i].Init(now, 0.0f, target, target);
        } else if (cylinderState == CYLINDER_MOVE) {
            cylinderInterpolations[i].Init(now, float(cylinderMoveTime), value, CylinderTarget(i));
        }
        // A model may lack some of the joints; those cylinders are skipped while their slides are
        // still kept up to date.
        if (animator != nullptr && ValidViewJoint(cylinderJoints[i])) {
            animator->SetJointOffset(cylinderJoints[i], CYLINDER_OFFSET_MODE, hxVec3(value, 0.0f, 0.0f));
        }
    }
    // Cleared after the loop, so all cylinders answer the same request. Left at CYLINDER_MOVE,
    // each frame would start the slide anew with its full duration.
    cylinderState = CYLINDER_STILL;
}

void WeaponNapalmGun::MuzzleKick(hxVec3& origin, hxMat3& axis) const {
    if (!Zoomed()) ApplyMuzzleKick(origin, axis);
}

int WeaponNapalmGun::State_Idle(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            SetStatus(AmmoAvailable() > 0 ? WP_READY : WP_OUTOFAMMO);
            PlayCycle(2, Zoomed() ? "altidle" : "idle", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            // Lowering is tested first, so it wins over a zoom change, a reload or a held trigger.
            if (LowerRequested()) {
                SetState("Lower", 4);
                return SRESULT_DONE;
            }
            // The idle animation was chosen in stage 0, so a zoom change has to enter Idle again.
            // zoomIdle is updated before that, or the new Idle would restart itself without end.
            if (Zoomed() != zoomIdle) {
                zoomIdle = Zoomed();
                SetState("Idle", 4);
                return SRESULT_DONE;
            }
            if (ClipSize() != 0) {
                // An empty clip reloads by itself only while the trigger is held, auto reload is
                // on and ammo remains. ReloadWanted needs none of these.
                if ((AttackHeld() && AutoReloadEnabled() && ReadyAmmo() == 0 && AmmoAvailable() > 0) || ReloadWanted()) {
                    SetState("EmptyReload", 4);
                    return SRESULT_DONE;
                }
                if (nextAttackTime < gameLocal.gameTime && AttackHeld() && ReadyAmmo() > 0) {
                    SetState("Fire", 2);
                    return SRESULT_DONE;
                }
                return SRESULT_WAIT;
            }
            // Without a clip there is nothing to reload, so all the ammo carried counts as ready
            // to fire.
            if (nextAttackTime < gameLocal.gameTime && AttackHeld() && AmmoAvailable() > 0) {
                SetState("Fire", 0);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

int WeaponNapalmGun::State_Fire(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            if (Zoomed()) {
                SetFireInterval(true);
                FireShots(true, 1, spread, 0.0f, 1.0f);
                PlayAnim(0, "idle", parms.blendFrames);
            } else {
                SetFireInterval(false);
                FireShots(false, 1, spread, 0.0f, 1.0f);
                // The rate makes "fire" last one fire interval; an interval of 0 or less keeps 1.
                float rate = 1.0f;
                hxAnimator* animator = ViewAnimator();
                const int anim = animator != nullptr ? animator->FindAnim("fire") : 0;
                const double modifier = owner != nullptr ? double(owner->PowerupModifier(FIRE_RATE_MODIFIER)) : 1.0;
                const double interval = double(fireRate) * modifier;
                if (anim != 0 && interval > 0.0) {
                    // A 1200 ms animation with a fireRate of 1600 and a modifier of 0.5 has 800 ms
                    // to play in, so it runs at rate 1.5. A zero or non-finite ratio leaves the
                    // rate at 1.
                    const double r = double(animator->AnimDuration(anim)) / interval;
                    if (r > 0.0 && std::isfinite(r)) rate = float(r);
                }
                PlayAnimAtRate(0, "fire", parms.blendFrames, rate);
            }
            lastAmmo = ReadyAmmo();
            return SRESULT_STAGE(1);
        case 1:
            if (AnimDone(0, 0)) {
                // The zoom is read when the animation ends, not when the shot was made: zooming in
                // during the shot skips the short cycle. A lower request also waits until this
                // state is over.
                SetState(Zoomed() ? "Idle" : "Reload", 4);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

int WeaponNapalmGun::State_Reload(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            PlayAnim(0, "reload", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            // If the animation ends in the same frame as a lower request, Idle takes over and sees
            // the request itself.
            if (AnimDone(0, 0)) {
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

int WeaponNapalmGun::State_EmptyReload(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            // The flag excuses one reload from calling NetReload and is used up here, so the next
            // reload calls it again.
            if ((flagsA & WFA_NET_RELOAD) != 0) {
                flagsA &= uint8_t(~WFA_NET_RELOAD);
            } else {
                NetReload();
            }
            SetStatus(WP_RELOAD);
            PlayAnim(0, "reload_empty", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            // Ammo is added only once the animation is done, so lowering earlier leaves the clip
            // as it was. Testing this before the lower request lets a finished reload count.
            if (AnimDone(0, 0)) {
                AddToClip(ClipSize());
                // Requested after the clip is filled, because Think works out the slide's target
                // from the ammo it finds.
                cylinderState = CYLINDER_MOVE;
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

void WeaponNapalmGun::Save(hxSaveGame* savefile) const {
    // The record has no tags or counts: Restore must read the same fields in the same order, and
    // changing NUM_CYLINDERS changes the layout.
    for (int i = 0; i < NUM_CYLINDERS; i++) {
        savefile->WriteFloat(cylinderOffsets[i]);
        savefile->WriteInterpolate(cylinderInterpolations[i]);
        savefile->WriteJoint(cylinderJoints[i]);
    }
    savefile->WriteInt(cylinderMoveTime);
    savefile->WriteInt(lastAmmo);
}

void WeaponNapalmGun::Restore(hxRestoreGame* savefile) {
    for (int i = 0; i < NUM_CYLINDERS; i++) {
        savefile->ReadFloat(cylinderOffsets[i]);
        savefile->ReadInterpolate(cylinderInterpolations[i]);
        savefile->ReadJoint(cylinderJoints[i]);
    }
    savefile->ReadInt(cylinderMoveTime);
    savefile->ReadInt(lastAmmo);
}
