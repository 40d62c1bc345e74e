// The rocket launcher: its spawn, the frame update that guides its rockets while the owner is
// zoomed, its gun states on the weapon thread, the magazine states on its own rocket thread and
// its save record.
#include "matchmod/weapon/WeaponRocketLauncher.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/weapon/GuidedProjectile.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/weapon/ViewWeapon.h"

#include <cmath>
#include <cstdlib>

// Runs two state machines side by side: gun states raise, idle, fire and lower, while the magazine
// states on rocketThread decide when to load and which animation shows it. They meet in shared
// values such as the clip ammo, nextAttackTime and the trigger flag. Launched guided rockets enter
// a list of handles, and Think slows and steers them towards the view's aim point while zoomed, or
// gives them their speed back. Spawn has to read speeds and times before either part can work.
const hxStateCallback wzWeaponRocketLauncher::rocketStates[] = {
    {"Idle", static_cast<hxStateFunc>(&wzWeaponRocketLauncher::State_Idle)},
    {"Fire", static_cast<hxStateFunc>(&wzWeaponRocketLauncher::State_Fire)},
    {"Raise", static_cast<hxStateFunc>(&wzWeaponRocketLauncher::State_Raise)},
    {"Lower", static_cast<hxStateFunc>(&wzWeaponRocketLauncher::State_Lower)},
    {"Rocket_Idle", static_cast<hxStateFunc>(&wzWeaponRocketLauncher::State_RocketIdle)},
    {"Rocket_Reload", static_cast<hxStateFunc>(&wzWeaponRocketLauncher::State_RocketReload)},
    {"AddToClip", static_cast<hxStateFunc>(&wzWeaponRocketLauncher::State_AddToClip)},
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(wzWeapon, wzWeaponRocketLauncher, wzWeaponRocketLauncher::rocketStates)

namespace {

wzClientEffect* EffectOf(const hxEntityHandle& handle) {
    // The handle can outlast its effect. A vanished entity and one of another type both come back
    // as null, which callers take as no effect playing.
    wzClientEntity* client = gameLocal.ClientEntityFromHandle(handle);
    return client != nullptr && client->IsType(wzClientEffect::Type) ? static_cast<wzClientEffect*>(client) : nullptr;
}

// Truncation toward zero, clamped to the int range; NaN counts as 0.
int32_t TruncateClamped(float t) {
    // Every ordered comparison with NaN is false, so without this test it would fall through to
    // the cast.
    if (t != t) return 0;
    if (t <= -2147483648.0f) return INT32_MIN;
    // The limit is 2147483648 because a float cannot hold INT32_MAX; from here upward the cast
    // would be undefined.
    if (t >= 2147483648.0f) return INT32_MAX;
    return int32_t(t);
}

// Seconds of a key as whole milliseconds, the way the magazine keys are read.
float KeyMs(const hxDict& dict, const char* key, const char* def) {
    // ".8" becomes 800 and ".25" becomes 250. Text that is no number reads as 0.
    return float(hxClass::SecondsToMs(float(std::atof(dict.GetString(key, def)))));
}

}  // namespace

wzWeaponRocketLauncher::wzWeaponRocketLauncher() { guidedRockets.SetGranularity(GUIDED_GRANULARITY); }

wzWeaponRocketLauncher::~wzWeaponRocketLauncher() {
    // The weapon holds the effect only by handle, so the effect has to be told to stop.
    if (wzClientEffect* effect = EffectOf(guideEffect)) effect->Stop(false);
    guideEffect = hxEntityHandle();
    // The thread's states are methods of this object, so none may stay queued once it is gone.
    rocketThread.Clear(true);
    guidedRockets.Clear();
}

// ---- Spawn -----------------------------------------------------------------------------------

void wzWeaponRocketLauncher::FitAnimToReload(const char* animName, float scale) {
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) {
        gameLocal.DeveloperWarning("NULL viewmodel %s\n", "Spawn");
        return;
    }
    const int anim = view->animator.FindAnim(animName);
    // The scale carries the fire interval modifier: a reloadTime of 800 at scale 0.5 leaves 400
    // ms.
    const float span = reloadTime * scale;
    // Animation 0 means the name was not found. The negated test turns away zero, negative and NaN
    // spans before the division below.
    if (anim == 0 || !(span > 0.0f)) return;
    const hxAnim* clip = view->animator.AnimAt(anim);
    if (clip == nullptr) return;
    // A 1200 ms clip with a span of 800 runs at 1.5. The speed is set on the animator's animation
    // itself, so it has to be fitted again whenever the modifier changes.
    view->animator.SetAnimSpeed(anim, float(clip->Duration()) / span);
}

void wzWeaponRocketLauncher::Spawn() {
    idleEmpty = false;
    // The default of 0 switches guiding off altogether; Think returns before it.
    lockRange = spawnArgs.GetFloat("lockRange", "0");
    const float slowdown = spawnArgs.GetFloat("lockSlowdown", ".25");
    rocketSpeed = projectileDict.GetFloat("speed", "0");
    // With a speed of 1000 and a lockSlowdown of .25, a guided rocket flies at 250.
    guidedSpeed = rocketSpeed * slowdown;
    // Must be read before the FitAnimToReload calls below, which divide by it.
    reloadTime = KeyMs(spawnArgs, "reloadRate", ".8");
    lockAccelTime = KeyMs(spawnArgs, "lockAccelTime", ".25");

    wzViewWeapon* view = ViewModel();
    if (view != nullptr) rocketThread.SetName(view->name.Text());
    // The owner is set before the thread gets its first state, since that state is a method of
    // this weapon.
    rocketThread.SetOwner(this);
    if (view != nullptr) {
        FitAnimToReload("reload", 1.0f);
        FitAnimToReload("reload_empty", 1.0f);
    }
    SetState("Raise", 0);
    // The magazine thread starts at once and does not wait for the gun to finish raising.
    rocketThread.SetState("Rocket_Idle", 0);
}

// ---- Guiding ---------------------------------------------------------------------------------

hxGuidedProjectile* wzWeaponRocketLauncher::RocketOf(const hxEntityHandle& handle) {
    hxEntity* entity = handle.GetEntity();
    // The type is checked as well as the existence, because Restore puts whatever entity it reads
    // into the list.
    return entity != nullptr && entity->IsType(hxGuidedProjectile::Type) ? static_cast<hxGuidedProjectile*>(entity)
                                                                          : nullptr;
}

void wzWeaponRocketLauncher::DropVanishedRockets() {
    // Walking from the end keeps the indexes still to be visited valid when an entry is removed.
    for (int i = guidedRockets.Num() - 1; i >= 0; i--) {
        if (RocketOf(guidedRockets[i]) == nullptr) guidedRockets.RemoveIndex(i);
    }
}

int wzWeaponRocketLauncher::SlowdownMs(float v) const {
    const float span = rocketSpeed - guidedSpeed;
    // No slowdown to make (lockSlowdown 1, or no speed): the change is immediate.
    if (span == 0.0f) return 0;
    // The time is the share of the speed range still to lose. With speeds 1000 and 250 and a
    // lockAccelTime of 250, a rocket at 1000 gets 250 ms and one at 625 gets 125 ms. A rocket
    // already below the guided speed would give a negative time, which becomes 0.
    return std::max(0, TruncateClamped((v - guidedSpeed) / span * lockAccelTime));
}

int wzWeaponRocketLauncher::SpeedupMs(float v) const {
    const float span = rocketSpeed - guidedSpeed;
    if (span == 0.0f) return 0;
    // The mirror of SlowdownMs: with the same numbers a rocket at 250 gets 250 ms, one at 625 gets
    // 125 ms and one at full speed 0.
    return std::max(0, TruncateClamped((1.0f - (v - guidedSpeed) / span) * lockAccelTime));
}

void wzWeaponRocketLauncher::GuideZoomed() {
    hxTrace trace{};
    const hxVec3 end = playerViewOrigin + lockRange * playerViewAxis[0];
    // One trace along the view serves all rockets, so they share one aim point: where the trace
    // stopped, or its far end at lockRange. The owner is passed so that the trace does not stop on
    // the shooter.
    gameLocal.TracePoint(owner, trace, playerViewOrigin, end, LOCK_CONTENT_MASK, owner);
    const float now = float(gameLocal.gameTime);

    for (int i = guidedRockets.Num() - 1; i >= 0; i--) {
        hxGuidedProjectile* rocket = RocketOf(guidedRockets[i]);
        if (rocket == nullptr) {
            guidedRockets.RemoveIndex(i);
            continue;
        }
        // A concealed rocket is neither slowed nor steered here but keeps its place in the list;
        // ReleaseGuided is what drops it.
        if (rocket->IsConcealed()) continue;
        // The slowdown is ordered only for a rocket not yet under guidance and starts from its
        // current speed. The guide point below is renewed every frame.
        if (rocket->guideMode == hxGuidedProjectile::GuideNone) {
            const float v = rocket->speedCurve.ValueAt(now);
            rocket->ChangeSpeed(guidedSpeed, SlowdownMs(v));
        }
        rocket->SetGuidePoint(trace.endPosition);
    }

    const hxMat3 axis = trace.contact.normal.ToMat3();
    // A living marker is moved instead of played again; a new one starts only when the handle no
    // longer leads to an effect.
    if (wzClientEffect* effect = EffectOf(guideEffect)) {
        effect->PlaceOrigin(trace.endPosition);
        effect->PlaceAxis(axis);
    } else {
        wzClientEffect* played = gameLocal.PlayEffect(gameLocal.GetEffect(spawnArgs, "fx_guide", nullptr),
                                                      trace.endPosition, axis, true, hxVec3(0.0f, 0.0f, 0.0f), true,
                                                      false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
        // If nothing was played the handle stays empty, and the next zoomed frame tries again.
        guideEffect = played != nullptr ? gameLocal.ClientEntityHandle(played) : hxEntityHandle();
    }
}

// Runs in every frame without zoom, so repeating it must do no harm: the handle is emptied after
// the stop, and rockets no longer guided are passed over.
void wzWeaponRocketLauncher::ReleaseGuided() {
    if (wzClientEffect* effect = EffectOf(guideEffect)) effect->Stop(false);
    guideEffect = hxEntityHandle();
    const float now = float(gameLocal.gameTime);
    for (int i = guidedRockets.Num() - 1; i >= 0; i--) {
        hxGuidedProjectile* rocket = RocketOf(guidedRockets[i]);
        if (rocket == nullptr || rocket->IsConcealed()) {
            guidedRockets.RemoveIndex(i);
            continue;
        }
        // An unguided rocket stays listed, so zooming in again can take hold of it while it flies.
        if (rocket->guideMode == hxGuidedProjectile::GuideNone) continue;
        rocket->EndGuidance();
        const float v = rocket->speedCurve.ValueAt(now);
        // Starts from the speed the rocket has now, so letting go halfway through the slowdown
        // needs only part of lockAccelTime.
        rocket->ChangeSpeed(rocketSpeed, SpeedupMs(v));
    }
}

void wzWeaponRocketLauncher::Think() {
    // This class has to run the magazine thread itself. It goes before the base Think, so magazine
    // states see the values as they stood before that call.
    rocketThread.Execute();
    wzWeapon::Think();
    // Whatever the lock range, the list keeps only rockets that still exist: with guiding off it
    // would otherwise grow with every shot of the match.
    DropVanishedRockets();
    if (lockRange == 0.0f) return;
    if ((flagsA & WFA_OWNER_ZOOMED) != 0) {
        GuideZoomed();
    } else {
        ReleaseGuided();
    }
}

void wzWeaponRocketLauncher::OnProjectileLaunched(hxProjectile* projectile) {
    wzWeapon::OnProjectileLaunched(projectile);
    // Other projectiles, and a launch that yields none, are not listed.
    if (projectile != nullptr && projectile->IsType(hxGuidedProjectile::Type)) {
        // Stored as a handle because a rocket can be removed at any time, which would leave a
        // plain pointer dangling.
        guidedRockets.Append(hxEntityHandle(projectile));
    }
}

// ---- Gun states (weapon thread) ---------------------------------------------------------------

int wzWeaponRocketLauncher::State_Raise(const hxStateParms& parms) { return RaiseSteps(parms, CHANNEL_GUN, 0); }

int wzWeaponRocketLauncher::State_Lower(const hxStateParms& parms) {
    return LowerSteps(parms, CHANNEL_GUN, "putaway");
}

int wzWeaponRocketLauncher::State_Idle(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            SetStatus(AmmoAvailable() == 0 ? WP_OUTOFAMMO : WP_READY);
            PlayCycle(CHANNEL_GUN, "idle", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            if ((flagsA & WFA_LOWER_REQUESTED) != 0) {
                SetState("Lower", 4);
                return SRESULT_DONE;
            }
            // A network client may start the shot without ready ammo in its own count. Elsewhere
            // an empty clip waits here, since loading is the magazine thread's job.
            if (gameLocal.gameTime > nextAttackTime && (flagsA & WFA_ATTACK_HELD) != 0 &&
                (gameLocal.isClient || ReadyAmmo() != 0)) {
                SetState("Fire", 2);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

int wzWeaponRocketLauncher::State_Fire(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            const float modifier = owner != nullptr ? owner->PowerupModifier(POWERUP_MODIFIER_FIRE_INTERVAL) : 1.0f;
            // At time 10000 with a fireRate of 800 and a modifier of 0.5, the next shot is due at
            // 10400. Both threads read this value, so it also holds back topping up the magazine.
            nextAttackTime = TruncateClamped(float(gameLocal.gameTime) + float(fireRate) * modifier);
            FireShots(false, 1, spread, 0.0f, 1.0f);
            PlayAnim(CHANNEL_GUN, "fire", parms.blendFrames);
            return SRESULT_STAGE(1);
        }
        case 1: {
            const bool held = (flagsA & WFA_ATTACK_HELD) != 0;
            const bool lower = (flagsA & WFA_LOWER_REQUESTED) != 0;
            const bool ready = gameLocal.isClient || ReadyAmmo() != 0;
            // A held trigger goes straight to the next shot when the interval is over, without
            // waiting for the animation or passing through Idle.
            if (held && !lower && ready) {
                if (gameLocal.gameTime < nextAttackTime) return SRESULT_WAIT;
                SetState("Fire", 0);
                return SRESULT_DONE;
            }
            // With no further shot to make, both the interval and the animation must be over. A
            // lower request comes this way too and is answered by Idle.
            if (gameLocal.gameTime > nextAttackTime && AnimDone(CHANNEL_GUN, 4)) {
                SetState("Idle", 4);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        }
        default:
            return SRESULT_ERROR;
    }
}

int wzWeaponRocketLauncher::State_AddToClip(const hxStateParms&) {
    // Loads one rocket per run. State_RocketReload itself changes no ammo: it plays the animation
    // and picks the next state.
    AddToClip(1);
    return SRESULT_DONE;
}

// ---- Magazine states (rocket thread) -----------------------------------------------------------

int wzWeaponRocketLauncher::State_RocketIdle(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            // AmmoAvailable counts the loaded rockets too, so a reserve exists only when it is
            // above ReadyAmmo: 5 available with 3 ready leaves 2 to load.
            if (ReadyAmmo() < AmmoAvailable()) {
                PlayAnim(CHANNEL_RELOAD, "idle", parms.blendFrames);
            } else {
                PlayAnim(CHANNEL_RELOAD, "idle_empty", parms.blendFrames);
                // Remembers that the reserve ran out, so the next ammo found is shown with
                // "ammo_pickup".
                idleEmpty = true;
            }
            return SRESULT_STAGE(1);
        case 1: {
            if (AmmoAvailable() <= ReadyAmmo()) return SRESULT_WAIT;
            const bool held = (flagsA & WFA_ATTACK_HELD) != 0;
            const bool singleEmpty = ClipSize() <= 1 && ReadyAmmo() == 0;
            // A larger clip is topped up only after the fire interval, and while the trigger is
            // held only when it is empty. With 1 of 3 loaded, a held trigger goes on firing and a
            // released one starts loading.
            const bool topUp = ClipSize() > 1 && gameLocal.gameTime > nextAttackTime && ReadyAmmo() < ClipSize() &&
                               (ReadyAmmo() == 0 || !held);
            // idleEmpty alone is enough, so new ammo starts the pickup animation even when the
            // clip is full or the trigger held.
            if (idleEmpty || singleEmpty || topUp) {
                rocketThread.SetState("Rocket_Reload", 0);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        }
        default:
            return SRESULT_ERROR;
    }
}

int wzWeaponRocketLauncher::State_RocketReload(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            const char* anim = "reload";
            if (idleEmpty) {
                anim = "ammo_pickup";
                idleEmpty = false;
            } else if (AmmoAvailable() == ReadyAmmo() + 1) {
                anim = "reload_empty";
            }
            if (ViewModel() != nullptr) {
                const float modifier =
                    owner != nullptr ? owner->PowerupModifier(POWERUP_MODIFIER_FIRE_INTERVAL) : 1.0f;
                // Fitted again for every reload because the owner's modifier can differ from the
                // last time; Spawn fitted with a scale of 1.
                FitAnimToReload(anim, modifier);
            }
            PlayAnim(CHANNEL_RELOAD, anim, parms.blendFrames);
            return SRESULT_STAGE(1);
        }
        case 1:
            if (!AnimDone(CHANNEL_RELOAD, 0)) return SRESULT_WAIT;
            // Loads the next rocket directly while there is room and reserve. A held trigger
            // breaks the chain after the current rocket, and Rocket_Idle then decides anew.
            if ((flagsA & WFA_ATTACK_HELD) == 0 && gameLocal.gameTime > nextAttackTime && ReadyAmmo() < ClipSize() &&
                AmmoAvailable() > ReadyAmmo()) {
                rocketThread.SetState("Rocket_Reload", 0);
            } else {
                rocketThread.SetState("Rocket_Idle", 0);
            }
            return SRESULT_DONE;
        default:
            return SRESULT_ERROR;
    }
}

// ---- Save game ----------------------------------------------------------------------------------

void wzWeaponRocketLauncher::Save(hxSaveGame* savefile) const {
    // An effect that has already ended is written as a null object, which Restore turns into an
    // empty handle.
    savefile->WriteObject(EffectOf(guideEffect));
    savefile->WriteInt(guidedRockets.Num());
    // Object references: a rocket is found again by what it is, not by a slot number.
    for (int i = 0; i < guidedRockets.Num(); i++) savefile->WriteObject(guidedRockets[i].GetEntity());
    // From here on the fields are plain values without tags, so their order must match Restore
    // exactly.
    savefile->WriteFloat(guidedSpeed);
    savefile->WriteFloat(rocketSpeed);
    savefile->WriteFloat(lockRange);
    savefile->WriteFloat(lockAccelTime);
    savefile->WriteFloat(reloadTime);
    rocketThread.Save(savefile);
}

void wzWeaponRocketLauncher::Restore(hxRestoreGame* savefile) {
    hxClass* object = nullptr;
    savefile->ReadObject(object);
    // The type is tested before the static_cast, which checks nothing itself.
    guideEffect = object != nullptr && object->IsType(wzClientEffect::Type)
                      ? gameLocal.ClientEntityHandle(static_cast<wzClientEffect*>(object))
                      : hxEntityHandle();
    guidedRockets.Clear();
    // Each entry is at least one int in the file: a count beyond what remains is damage.
    const int count = savefile->ReadCount("guided rockets", 4);
    // Without a usable count the position of the remaining fields is unknown, so reading ends here
    // with an empty list.
    if (count < 0) return;
    for (int i = 0; i < count; i++) {
        hxClass* rocket = nullptr;
        savefile->ReadObject(rocket);
        // dynamic_cast turns an object that is no entity into null. Whether the entity is a guided
        // rocket is checked later by RocketOf.
        guidedRockets.Append(hxEntityHandle(dynamic_cast<hxEntity*>(rocket)));
    }
    savefile->ReadFloat(guidedSpeed);
    savefile->ReadFloat(rocketSpeed);
    savefile->ReadFloat(lockRange);
    savefile->ReadFloat(lockAccelTime);
    savefile->ReadFloat(reloadTime);
    // The thread is handed this weapon as its owner again, since its states run as methods of it.
    rocketThread.Restore(savefile, this);
}
