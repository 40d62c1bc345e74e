// wzWeaponNailgun: the nailgun's drum, clasp, states, cinematic hooks and save record. The
// lock-on guide is in WeaponNailgunGuide.cpp.
#include "matchmod/weapon/WeaponNailgun.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/weapon/GuidedProjectile.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/weapon/LightningBolt.h"
#include "matchmod/weapon/ViewWeapon.h"

// Drives a nailgun whose drum must be spun up before it fires, as states that queue one another.
// Two fields carry the drum through them: drumSpeedIdeal is the speed asked for, and drumSpeed the
// speed reached, which lags behind while a spin-up or spin-down animation plays. SpinDrum changes
// the target and posts the transition state, and the caller then posts its own follow-up behind
// it. Idle keeps the drum slow, Fire wants it fast and Reload stops it. Guidance is updated each
// frame after the base Think, and its target is handed to guided nails at launch.
const hxStateCallback wzWeaponNailgun::nailgunStates[] = {
    {"Raise", static_cast<hxStateFunc>(&wzWeaponNailgun::State_Raise)},
    {"Lower", static_cast<hxStateFunc>(&wzWeaponNailgun::State_Lower)},
    {"Idle", static_cast<hxStateFunc>(&wzWeaponNailgun::State_Idle)},
    {"Fire", static_cast<hxStateFunc>(&wzWeaponNailgun::State_Fire)},
    {"Reload", static_cast<hxStateFunc>(&wzWeaponNailgun::State_Reload)},
    {"DrumSpinDown", static_cast<hxStateFunc>(&wzWeaponNailgun::State_DrumSpinDown)},
    {"DrumSpinUp", static_cast<hxStateFunc>(&wzWeaponNailgun::State_DrumSpinUp)},
    {"ClaspOpen", static_cast<hxStateFunc>(&wzWeaponNailgun::State_ClaspOpen)},
    {"ClaspClose", static_cast<hxStateFunc>(&wzWeaponNailgun::State_ClaspClose)},
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(wzWeapon, wzWeaponNailgun, wzWeaponNailgun::nailgunStates)

wzWeaponNailgun::~wzWeaponNailgun() {
    // The guide effect and the drum sound are both ended here, so neither plays on after the
    // weapon is gone. The view model may be null, in which case there is no channel to halt.
    lightning::StopEffect(guideEffect);
    if (wzViewWeapon* view = ViewModel()) view->HaltSoundChannel(DRUM_SOUND_CHANNEL, false);
}

void wzWeaponNailgun::Spawn() {
    guideRange = spawnArgs.GetFloat("lockRange", "1000");
    // The two lock times are written in seconds and kept in milliseconds: the defaults of 10 and
    // .1 become 10000 and 100.
    guideHoldTime = SecondsToMs(spawnArgs.GetFloat("lockHoldTime", "10"));
    guideAquireTime = SecondsToMs(spawnArgs.GetFloat("lockAquireTime", ".1"));
    drumJointView = FindViewJoint("joint_view_drum");
    pinsJointView = FindViewJoint("joint_view_pins");
    steamRightJointView = FindViewJoint("joint_view_steamRight");
    steamLeftJointView = FindViewJoint("joint_view_steamLeft");
    guideJoint = -1;
    // Speed and target start out equal, so no transition is pending. Raise then asks for the slow
    // speed, which SpinDrum takes as reached at once because the drum was not fast.
    drumSpeed = DRUM_STOPPED;
    drumSpeedIdeal = DRUM_STOPPED;
    // This scales the fast rates alone; the slow ones are fixed in SpinDrum. Without the key it is
    // 0, and the joints are then driven at rate 0 in the fast state.
    drumMultiplier = spawnArgs.GetFloat("drumSpeed", "0");
    // The clasp state finishes in a single call on its own channel, so it can be run here ahead of
    // Raise without holding it up.
    ExecuteState("ClaspClose");
    SetState("Raise", 0);
}

void wzWeaponNailgun::Think() {
    wzWeapon::Think();
    UpdateGuidance();
}

// Sets a view joint turning about one axis, with transitionMs as the time to change over to the
// new rate. Without an animator or with an invalid joint it does nothing, so callers need not
// check the joints found in Spawn.
void wzWeaponNailgun::DriveJoint(int joint, float rate, int transitionMs) {
    hxAnimator* animator = ViewAnimator();
    if (animator == nullptr || !ValidViewJoint(joint)) return;
    animator->SetJointAngularVelocity(joint, hxAngles(0.0f, 0.0f, rate), gameLocal.gameTime, transitionMs);
}

// Returns true when a transition state was posted. The caller must then post what should come next
// and finish, as State_Idle does. False means there is nothing to wait for: the target was already
// set, or the change took effect at once.
bool wzWeaponNailgun::SpinDrum(int speed, int blendFrames) {
    if (speed == drumSpeedIdeal) return false;
    drumSpeedIdeal = speed;
    switch (speed) {
        case DRUM_SLOW:
            DriveJoint(drumJointView, 45.0f, 1000);
            DriveJoint(pinsJointView, -35.0f, 1000);
            StopSound(DRUM_SOUND_CHANNEL, false);
            StartSound("snd_spinslow", DRUM_SOUND_CHANNEL, 0, false, nullptr);
            break;
        case DRUM_FAST:
            // With a drumMultiplier of 2 the drum turns at 720 and the pins at -600. drumSpeed is
            // left alone here, because State_DrumSpinUp sets it when the animation has ended.
            DriveJoint(drumJointView, 360.0f * drumMultiplier, 1000);
            DriveJoint(pinsJointView, -300.0f * drumMultiplier, 1000);
            PostState("DrumSpinUp", blendFrames);
            return true;
        case DRUM_STOPPED:
            StopSound(DRUM_SOUND_CHANNEL, false);
            DriveJoint(drumJointView, 0.0f, 250);
            DriveJoint(pinsJointView, 0.0f, 250);
            break;
        default:
            // A value outside the three known speeds is recorded as reached, without touching
            // joints or sound.
            drumSpeed = drumSpeedIdeal;
            return false;
    }
    // Slow and stopped both arrive here, and just a drum that had been fast needs the spin-down
    // animation. Going from fast to slow, drumSpeedIdeal is already slow while drumSpeed stays
    // fast until State_DrumSpinDown ends. Going from stopped to slow, drumSpeed is set right away
    // below.
    if (drumSpeed == DRUM_FAST) {
        PostState("DrumSpinDown", blendFrames);
        return true;
    }
    drumSpeed = drumSpeedIdeal;
    return false;
}

void wzWeaponNailgun::SuspendForCinematic() {
    StopSound(0, false);
    lightning::StopAndDelete(guideEffect);
}

void wzWeaponNailgun::ResumeAfterCinematic() {
    // The loop to bring back is chosen by the target speed, so a drum on its way up resumes with
    // the fast loop and a stopped drum stays silent.
    if (drumSpeedIdeal == DRUM_FAST) {
        StartSound("snd_spinfast", DRUM_SOUND_CHANNEL, 0, false, nullptr);
    } else if (drumSpeedIdeal == DRUM_SLOW) {
        StartSound("snd_spinslow", DRUM_SOUND_CHANNEL, 0, false, nullptr);
    }
}

void wzWeaponNailgun::OnProjectileLaunched(hxProjectile* projectile) {
    wzWeapon::OnProjectileLaunched(projectile);
    // The type test guards the cast below. Projectiles that are not guided get the base handling
    // and nothing more.
    if (projectile == nullptr || !projectile->IsType(hxGuidedProjectile::Type)) return;
    auto* nail = static_cast<hxGuidedProjectile*>(projectile);
    // The nail gets whatever target the guide holds at this moment, with the joint to steer for
    // and no offset from it.
    nail->SetGuideEntity(guideEnt.GetEntity(), guideJoint, hxVec3(0.0f, 0.0f, 0.0f));
}

// ---- States ------------------------------------------------------------------------------------

int wzWeaponNailgun::State_ClaspOpen(const hxStateParms&) {
    // Returns done without waiting for the animation, which plays on by itself on the clasp
    // channel while the main channel is free for other states.
    PlayAnim(CLASP_CHANNEL, "clasp_open", 0);
    return SRESULT_DONE;
}

int wzWeaponNailgun::State_ClaspClose(const hxStateParms&) {
    // The clasp pose follows the magazine: with the first mod fitted it closes on two clips,
    // otherwise on one.
    PlayAnim(CLASP_CHANNEL, FirstMod() ? "clasp_2clip" : "clasp_1clip", 0);
    return SRESULT_DONE;
}

int wzWeaponNailgun::State_Raise(const hxStateParms& parms) {
    const int result = RaiseSteps(parms, ANIM_CHANNEL, 0);
    // Tied to stage 0 so the drum is set turning once per raise, not on every call while the
    // animation runs.
    if (parms.stage == 0 && drumSpeedIdeal != DRUM_SLOW) SpinDrum(DRUM_SLOW, 0);
    return result;
}

int wzWeaponNailgun::State_Lower(const hxStateParms& parms) {
    if (parms.stage == 0) StopSound(DRUM_SOUND_CHANNEL, false);
    return LowerSteps(parms, ANIM_CHANNEL, "putaway");
}

int wzWeaponNailgun::State_Idle(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            SetStatus(ReadyAmmo() > 0 ? WP_READY : WP_OUTOFAMMO);
            // SpinDrum is true here when the drum was fast. Idle is then queued behind the
            // spin-down, and on its second entry the target is already slow, so it goes straight
            // on to the idle cycle.
            if (drumSpeedIdeal != DRUM_SLOW && SpinDrum(DRUM_SLOW, parms.blendFrames)) {
                // The spin-down plays before the idle.
                PostState("Idle", parms.blendFrames);
                return SRESULT_DONE;
            }
            PlayCycle(ANIM_CHANNEL, "idle", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            return IdleCheck();
        default:
            return SRESULT_ERROR;
    }
}

// Stage 0 gets the drum up to speed, 1 fires a nail, 2 waits out the interval and returns to 1, 3
// winds down, and 4 spins dry while the trigger is held on an empty clip.
int wzWeaponNailgun::State_Fire(const hxStateParms& parms) {
    const int now = gameLocal.gameTime;
    // Worked out anew on every call, so stages 1 and 2 react to a release, a reload or lower
    // request, or an empty clip in the frame it happens.
    const bool stop = !AttackHeld() || (flagsA & WFA_RELOAD_REQUESTED) != 0 || LowerRequested() || ReadyAmmo() == 0;
    switch (parms.stage) {
        case 0:
            if (!AttackHeld()) {
                SetState("Idle", parms.blendFrames);
                return SRESULT_DONE;
            }
            if (drumSpeedIdeal == DRUM_FAST) {
                // The drum is up to speed: the first nail goes at once.
                nextAttackTime = now;
                return SRESULT_STAGE(1);
            }
            // The spin-up is posted first and Fire behind it. When Fire comes round again with the
            // drum fast it skips to stage 1; if attack was let go in the meantime it leaves for
            // Idle.
            SpinDrum(DRUM_FAST, 2);
            PostState("Fire", 2);
            return SRESULT_DONE;
        case 1:
            if (stop) return SRESULT_STAGE(3);
            PlayCycle(ANIM_CHANNEL, FirstMod() ? "fire_fast" : "fire_slow", 4);
            FireShots(Zoomed(), 1, spread, 0.0f, 1.0f);
            // Sets up the wait that stage 2 measures against nextAttackTime, so it has to run for
            // each nail.
            SetFireInterval(Zoomed());
            if (wzViewWeapon* view = ViewModel()) {
                const wzDeclEffect* exhaust = gameLocal.GetEffect(view->spawnArgs, "fx_exhaust", nullptr);
                for (int joint : {steamRightJointView, steamLeftJointView}) {
                    view->PlayEffectOnJoint(exhaust, joint, hxVec3(0.0f, 0.0f, 0.0f), hxMat3::IDENTITY, false,
                                            hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
                }
            }
            StartSound("snd_fire", 6, 0, false, nullptr);
            StartSound("snd_fireStereo", 7, 0, false, nullptr);
            return SRESULT_STAGE(2);
        case 2:
            if (stop) return SRESULT_STAGE(3);
            if (now < nextAttackTime) return SRESULT_WAIT;
            return SRESULT_STAGE(1);
        case 3:
            // With attack held and no lower or reload request, the one reason left for stopping is
            // an empty clip.
            if (ClipSize() != 0 && AttackHeld() && !LowerRequested() && (flagsA & WFA_RELOAD_REQUESTED) == 0) {
                // Dry under the trigger.
                PlayCycle(ANIM_CHANNEL, "spinempty", 4);
                return SRESULT_STAGE(4);
            }
            // The spin-down must be posted before the follow-up state, or the drum would still be
            // marked fast when that state starts.
            if (drumSpeedIdeal != DRUM_SLOW) SpinDrum(DRUM_SLOW, 4);
            // An automatic reload waits for the trigger to be released. After running dry, stage 4
            // holds until release and comes back to stage 3, which now fails the test above and
            // posts Reload if there is ammo left.
            if (!AttackHeld() && ReadyAmmo() == 0 && AmmoAvailable() > 0 && AutoReloadEnabled() && !LowerRequested()) {
                PostState("Reload", 4);
            } else {
                PostState("Idle", 4);
            }
            return SRESULT_DONE;
        case 4:
            // The empty clip is left out of this test on purpose of the stage: it is what brought
            // the weapon here, and testing it would bounce between stages 3 and 4.
            if (!AttackHeld() || (flagsA & WFA_RELOAD_REQUESTED) != 0 || LowerRequested()) return SRESULT_STAGE(3);
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

// Plays the spin-up and marks the drum as fast when it has ended. Letting go of attack earlier
// cuts it short and sends the drum back to the speed it had before.
int wzWeaponNailgun::State_DrumSpinUp(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            StartSound("snd_spinup", DRUM_SOUND_CHANNEL, 0, false, nullptr);
            PlayAnim(ANIM_CHANNEL, "spinup", 4);
            return SRESULT_STAGE(1);
        case 1: {
            if (AnimDone(ANIM_CHANNEL, 0)) {
                StartSound("snd_spinfast", DRUM_SOUND_CHANNEL, 0, false, nullptr);
                drumSpeed = drumSpeedIdeal;
                return SRESULT_DONE;
            }
            if (AttackHeld()) return SRESULT_WAIT;
            // Released before the drum was up: back to where it was.
            const int old = drumSpeed;
            // Taking the drum as fast first makes SpinDrum post the spin-down. Coming from slow,
            // old is slow, drumSpeed becomes fast, and SpinDrum(old) sets the target back to slow
            // and queues DrumSpinDown.
            drumSpeed = drumSpeedIdeal;
            // The speeds match when an earlier spin-down was interrupted by firing, since that
            // leaves drumSpeed at fast. The drum then simply counts as fast, and Idle winds it
            // down later.
            if (old == drumSpeed) return SRESULT_DONE;
            if (!SpinDrum(old, 0)) drumSpeed = drumSpeedIdeal;
            return SRESULT_DONE;
        }
        default:
            return SRESULT_ERROR;
    }
}

// Plays the spin-down but lets the player break in, with lowering tested first, then firing, then
// reloading. Just a finished animation updates drumSpeed; an interrupted one leaves it at fast, so
// the next state still sees a drum that has not slowed.
int wzWeaponNailgun::State_DrumSpinDown(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            StartSound("snd_spindown", 0, 0, false, nullptr);
            PlayAnim(ANIM_CHANNEL, "spindown", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            if (AnimDone(ANIM_CHANNEL, 4)) {
                drumSpeed = drumSpeedIdeal;
                return SRESULT_DONE;
            }
            if (LowerRequested()) {
                StopSound(DRUM_SOUND_CHANNEL, false);
                SetState("Lower", 4);
                return SRESULT_DONE;
            }
            if (AttackHeld() && ReadyAmmo() > 0) {
                StopSound(DRUM_SOUND_CHANNEL, false);
                SetState("Fire", 4);
                return SRESULT_DONE;
            }
            // A net reload goes through with no ammo test. A player's request needs fewer rounds
            // ready than both the clip size and the ammo available: with 20 ready and 20 available
            // it is ignored, as there is nothing to add.
            if ((flagsA & WFA_NET_RELOAD) != 0 || ((flagsA & WFA_RELOAD_REQUESTED) != 0 &&
                                                   ReadyAmmo() < AmmoAvailable() && ReadyAmmo() < ClipSize())) {
                SetState("Reload", 4);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

// Stages 1 and 2 load a whole clip in one animation. With the first mod, stages 3 and 4 load one
// half, 5 decides whether to go on, 6 loads the second half, and 7 and 8 close up after one.
int wzWeaponNailgun::State_Reload(const hxStateParms& parms) {
    // Each of the modded animations stands for half the total: for a clip size of 50, stage 4 adds
    // 25 and stage 6 another 25.
    const int half = ClipSize() / 2;
    // Shared by the stages that wait on an animation. Lowering leaves before the stage's
    // AddToClip, so an interrupted load adds nothing, while a half added in stage 4 is kept.
    auto waitOrLower = [this]() {
        if (!LowerRequested()) return SRESULT_WAIT;
        SetState("Lower", 4);
        return SRESULT_DONE;
    };
    switch (parms.stage) {
        case 0:
            if (drumSpeedIdeal != DRUM_STOPPED) {
                drumSpeedIdeal = DRUM_STOPPED;
                StopSound(DRUM_SOUND_CHANNEL, false);
                DriveJoint(drumJointView, 0.0f, 250);
                DriveJoint(pinsJointView, 0.0f, 250);
                if (drumSpeed == DRUM_FAST) {
                    PostState("DrumSpinDown", parms.blendFrames);
                    PostState("reload", parms.blendFrames);
                    return SRESULT_DONE;
                }
                // The drum was slow or already stopped, so there is no spin-down to do this update
                // and it is made here.
                drumSpeed = DRUM_STOPPED;
            }
            SetStatus(WP_RELOAD);
            // The flag marks a reload that came in from the network. It is used up here instead of
            // calling NetReload, so the next reload without it takes the other branch.
            if ((flagsA & WFA_NET_RELOAD) != 0) {
                flagsA &= uint8_t(~WFA_NET_RELOAD);
            } else {
                NetReload();
            }
            return SRESULT_STAGE(FirstMod() ? 3 : 1);
        case 1:
            PlayAnim(ANIM_CHANNEL, "reload", parms.blendFrames);
            return SRESULT_STAGE(2);
        case 2:
            if (!AnimDone(ANIM_CHANNEL, 4)) return waitOrLower();
            AddToClip(ClipSize());
            SetState("Idle", 4);
            return SRESULT_DONE;
        case 3:
            PlayAnim(ANIM_CHANNEL, "reload_clip1hold", parms.blendFrames);
            return SRESULT_STAGE(4);
        case 4:
            if (!AnimDone(ANIM_CHANNEL, 0)) return waitOrLower();
            AddToClip(half);
            return SRESULT_STAGE(5);
        case 5:
            // Holding attack after the first half skips the second, which gets the player back to
            // firing sooner with a partly filled clip.
            if (AttackHeld()) return SRESULT_STAGE(7);
            if (ReadyAmmo() < ClipSize() && AmmoAvailable() > 0) {
                PlayAnim(ANIM_CHANNEL, "reload_clip2", 0);
                return SRESULT_STAGE(6);
            }
            return SRESULT_STAGE(7);
        case 6:
            if (!AnimDone(ANIM_CHANNEL, 4)) return waitOrLower();
            AddToClip(half);
            SetState("Idle", 4);
            return SRESULT_DONE;
        case 7:
            PlayAnim(ANIM_CHANNEL, "reload_clip1finish", 0);
            return SRESULT_STAGE(8);
        case 8:
            if (!AnimDone(ANIM_CHANNEL, 4)) return waitOrLower();
            SetState("Idle", 4);
            return SRESULT_DONE;
        default:
            return SRESULT_ERROR;
    }
}

// ---- Save record ---------------------------------------------------------------------------------

// Handles go as their 32-bit spawn ids, joints as joint numbers.
void wzWeaponNailgun::Save(hxSaveGame* savefile) const {
    // Restore reads these values back by position, so a field added or moved here needs the same
    // change there.
    savefile->WriteInt(guideEnt.GetSpawnId());
    savefile->WriteInt(guideTime);
    savefile->WriteInt(guideStartTime);
    savefile->WriteInt(guideEffect.GetSpawnId());
    savefile->WriteBool(guideLocked);
    savefile->WriteFloat(guideRange);
    savefile->WriteInt(guideHoldTime);
    savefile->WriteInt(guideAquireTime);
    savefile->WriteJoint(drumJointView);
    savefile->WriteJoint(pinsJointView);
    savefile->WriteJoint(steamRightJointView);
    savefile->WriteJoint(steamLeftJointView);
    savefile->WriteJoint(guideJoint);
    savefile->WriteInt(drumSpeed);
    savefile->WriteInt(drumSpeedIdeal);
    savefile->WriteFloat(drumMultiplier);
}

void wzWeaponNailgun::Restore(hxRestoreGame* savefile) {
    // One local serves for both entity handles: each spawn id is read into it and passed on before
    // the next read overwrites it.
    int32_t handle = 0;
    savefile->ReadInt(handle);
    guideEnt.SetSpawnId(handle);
    savefile->ReadInt(guideTime);
    savefile->ReadInt(guideStartTime);
    savefile->ReadInt(handle);
    guideEffect.SetSpawnId(handle);
    savefile->ReadBool(guideLocked);
    savefile->ReadFloat(guideRange);
    savefile->ReadInt(guideHoldTime);
    savefile->ReadInt(guideAquireTime);
    savefile->ReadJoint(drumJointView);
    savefile->ReadJoint(pinsJointView);
    savefile->ReadJoint(steamRightJointView);
    savefile->ReadJoint(steamLeftJointView);
    savefile->ReadJoint(guideJoint);
    // Both speeds are restored, not just the target, because a save made during a transition holds
    // two different values, and the spin states rely on that difference.
    savefile->ReadInt(drumSpeed);
    savefile->ReadInt(drumSpeedIdeal);
    savefile->ReadFloat(drumMultiplier);
}
