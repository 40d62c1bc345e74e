// The dark matter gun: its spawn, the rings and core of its charge, its three states and save
// record; and the dark matter projectile's pulses of radius damage.
#include "matchmod/weapon/WeaponDarkMatterGun.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/weapon/ViewWeapon.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Charges, holds and fires a single-shot gun as a loop of states. Idle starts Reload when the clip
// is empty and ammunition is left; Reload spins the rings up and fills the clip; Fire stops the
// rings, launches the shot and goes back to Idle. The clip, nextAttackTime and the bits of flagsA
// carry the decisions between states, while the effect handles and ringHumStartTime record what is
// running on the view model. The projectile works alone: each frame it moves, then deals damage if
// its time has passed.
const hxStateCallback wzWeaponDarkMatterGun::darkMatterStates[] = {
    {"Idle", static_cast<hxStateFunc>(&wzWeaponDarkMatterGun::State_Idle)},
    {"Fire", static_cast<hxStateFunc>(&wzWeaponDarkMatterGun::State_Fire)},
    {"Reload", static_cast<hxStateFunc>(&wzWeaponDarkMatterGun::State_Reload)},
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(wzWeapon, wzWeaponDarkMatterGun, wzWeaponDarkMatterGun::darkMatterStates)
HX_CLASS_DECLARATION(hxProjectile, wzDarkMatterProjectile)

namespace {

constexpr const hxVec4 WHITE{1.0f, 1.0f, 1.0f, 1.0f};
// Indexed by RING_OUTER, RING_MIDDLE and RING_INNER, so the order here must follow that enum; the
// names go into the definition's keys, as in ring_outer_velocity.
constexpr const char* RING_NAMES[wzWeaponDarkMatterGun::NUM_RINGS] = {"outer", "middle", "inner"};
// Spawn reads the rings in this order.
constexpr int RING_READ_ORDER[wzWeaponDarkMatterGun::NUM_RINGS] = {
    wzWeaponDarkMatterGun::RING_OUTER, wzWeaponDarkMatterGun::RING_INNER, wzWeaponDarkMatterGun::RING_MIDDLE};

// A handle may outlive its effect, so it is resolved afresh at each use and the caller must be
// ready for null. The type test comes before the cast, which is unchecked.
wzClientEffect* EffectOf(const hxEntityHandle& handle) {
    wzClientEntity* client = gameLocal.ClientEntityFromHandle(handle);
    return client != nullptr && client->IsType(wzClientEffect::Type) ? static_cast<wzClientEffect*>(client) : nullptr;
}

// Truncation toward zero of a single-precision time, clamped to the int range (NaN as the start).
int32_t TruncatedTime(float t) {
    // Written as a negated comparison because NaN fails every ordered comparison and so lands
    // here; a plain t <= limit would let it through to the cast, which is undefined for it.
    if (!(t > -2147483648.0f)) return INT32_MIN;
    if (t >= 2147483648.0f) return INT32_MAX;
    return int32_t(t);
}

// Counterpart of WriteObject in Save: makes a new handle from the stored effect. A null object or
// one of another type becomes the empty handle.
hxEntityHandle ReadEffect(hxRestoreGame* savefile) {
    hxClass* object = nullptr;
    savefile->ReadObject(object);
    if (object == nullptr || !object->IsType(wzClientEffect::Type)) return hxEntityHandle();
    return gameLocal.ClientEntityHandle(static_cast<wzClientEffect*>(object));
}

}  // namespace

wzWeaponDarkMatterGun::~wzWeaponDarkMatterGun() {
    if (ViewModel() != nullptr) StopRings();
}

wzClientEffect* wzWeaponDarkMatterGun::CoreEffect() const { return EffectOf(coreEffect); }

wzClientEffect* wzWeaponDarkMatterGun::CoreStartEffect() const { return EffectOf(coreStartEffect); }

void wzWeaponDarkMatterGun::Spawn() {
    SetState("Raise", 0);
    wzViewWeapon* view = ViewModel();
    for (const int ring : RING_READ_ORDER) {
        char key[32];
        std::snprintf(key, sizeof(key), "ring_%s_velocity", RING_NAMES[ring]);
        spawnArgs.GetAngles(key, "0 0 0", rings[ring].angularVelocity);
        std::snprintf(key, sizeof(key), "ring_%s_joint", RING_NAMES[ring]);
        rings[ring].joint = view != nullptr ? view->animator.FindJoint(spawnArgs.GetString(key)) : -1;
    }
    reserved = 0;
    // Rounded as the definition's seconds always are, clamped to what an int holds.
    chargeDuration = SecondsToMs(float(std::atof(spawnArgs.GetString("chargeDuration", ".5"))));
    coreJoint = view != nullptr ? view->animator.FindJoint(spawnArgs.GetString("joint_core")) : -1;
}

void wzWeaponDarkMatterGun::SuspendForCinematic() { StopSound(0, false); }

void wzWeaponDarkMatterGun::ResumeAfterCinematic() { StartSound("snd_rings", CHANNEL_RINGS, 0, false, nullptr); }

void wzWeaponDarkMatterGun::StartRings(bool charge) {
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) return;
    const int now = gameLocal.gameTime;
    // -1 stands for no hum. Reload calls this with charge set and Idle calls it again once the
    // charge is done, so without the test the hum would start over when the charge ends.
    if (ringHumStartTime == -1) {
        StartSound("snd_rings", CHANNEL_RINGS, 0, false, nullptr);
        ringHumStartTime = now;
    }
    const hxVec3 zero(0.0f, 0.0f, 0.0f);
    int rampTime = 0;
    if (charge) {
        const wzDeclEffect* start = gameLocal.GetEffect(view->spawnArgs, "fx_core_start", nullptr);
        coreStartEffect = gameLocal.ClientEntityHandle(
            view->PlayEffectOnJoint(start, coreJoint, zero, hxMat3::IDENTITY, false, zero, false, false, 0, WHITE));
        // The rings reach full speed halfway through the charge: the default of half a second
        // gives 500 ms and so a ramp of 250 ms. In the other branch the ramp stays 0.
        rampTime = chargeDuration / 2;
    } else {
        // Charged already: the running core and the ring speed are left alone.
        if (CoreEffect() != nullptr) return;
        const wzDeclEffect* core = gameLocal.GetEffect(view->spawnArgs, "fx_core", nullptr);
        coreEffect = gameLocal.ClientEntityHandle(
            view->PlayEffectOnJoint(core, coreJoint, zero, hxMat3::IDENTITY, true, zero, false, false, 0, WHITE));
    }
    for (const Ring& ring : rings) view->animator.SetJointAngularVelocity(ring.joint, ring.angularVelocity, now, rampTime);
}

// Undoes StartRings, and is called before a shot and from the destructor. Clearing the handles and
// putting ringHumStartTime back to -1 is what lets the next StartRings begin the hum and core
// again; without a view model nothing is reset.
void wzWeaponDarkMatterGun::StopRings() {
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) return;
    view->HaltSoundChannel(CHANNEL_RINGS, false);
    for (hxEntityHandle* handle : {&coreEffect, &coreStartEffect}) {
        if (wzClientEffect* effect = EffectOf(*handle)) effect->Stop(false);
        *handle = hxEntityHandle();
    }
    for (const Ring& ring : rings) view->animator.ClearJointMod(ring.joint);
    ringHumStartTime = -1;
}

// ---- States ------------------------------------------------------------------------------------

int wzWeaponDarkMatterGun::State_Idle(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            SetStatus(AmmoAvailable() == 0 ? WP_OUTOFAMMO : WP_READY);
            // Charged, or nothing to charge with, or a charge just done whose clip a client has
            // not seen yet: show the charged gun.
            if (ReadyAmmo() != 0 || AmmoAvailable() == 0 || reloadDone) {
                // Used up here, so it excuses a single empty clip; on a later pass with the clip
                // still empty and ammunition left, the gun goes to Reload.
                reloadDone = false;
                StartRings(false);
                PlayCycle(0, "idle", parms.blendFrames);
                return SRESULT_STAGE(1);
            }
            SetState("Reload", 2);
            return SRESULT_DONE;
        case 1:
            if ((flagsA & WFA_LOWER_REQUESTED) != 0) {
                SetState("Lower", 4);
                return SRESULT_DONE;
            }
            if (gameLocal.gameTime > nextAttackTime && (flagsA & WFA_ATTACK_HELD) != 0 && ReadyAmmo() != 0) {
                SetState("Fire", 0);
                return SRESULT_DONE;
            }
            if ((flagsA & WFA_NET_RELOAD) != 0) {
                // The local client's own gun started its charge already.
                if (owner != nullptr && owner->entityNumber == gameLocal.localClientNum) {
                    flagsA &= uint8_t(~WFA_NET_RELOAD);
                    return SRESULT_WAIT;
                }
                // The flag stays set here: Reload's first stage sees it, clears it and skips its
                // own NetReload call.
                SetState("Reload", 4);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

int wzWeaponDarkMatterGun::State_Reload(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            if ((flagsA & WFA_NET_RELOAD) != 0) {
                flagsA &= uint8_t(~WFA_NET_RELOAD);
            } else {
                NetReload();
            }
            StartRings(true);
            SetStatus(WP_RELOAD);
            PlayAnim(0, "reload", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            // The clip fills only at the end of the animation, so a charge cut short by lowering
            // adds nothing and Idle will start another. reloadDone tells Idle the charge ended
            // even where AddToClip did nothing, as on a client.
            if (AnimDone(0, 4)) {
                AddToClip(ClipSize());
                reloadDone = true;
                SetState("Idle", 4);
                return SRESULT_DONE;
            }
            // In multiplayer a held attack cuts the charge short: once nextAttackTime has passed,
            // the clip is filled at once and the shot follows. Single player has to wait for the
            // animation.
            if (gameLocal.isMultiplayer && gameLocal.gameTime > nextAttackTime && (flagsA & WFA_ATTACK_HELD) != 0) {
                AddToClip(ClipSize());
                SetStatus(WP_READY);
                SetState("Fire", 4);
                return SRESULT_DONE;
            }
            if ((flagsA & WFA_LOWER_REQUESTED) != 0) {
                SetState("Lower", 4);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

int wzWeaponDarkMatterGun::State_Fire(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0: {
            if (ViewModel() != nullptr) StopRings();
            const float modifier = owner != nullptr ? owner->PowerupModifier(5) : 1.0f;
            // At time 10000 with a fireRate of 1000 and a modifier of 0.5 the next attack time is
            // 10500. The sum is made in floats, and TruncatedTime brings it back into the int
            // range.
            nextAttackTime = TruncatedTime(float(gameLocal.gameTime) + float(fireRate) * modifier);
            FireShots(false, 1, spread, 0.0f, 1.0f);
            PlayAnim(0, "fire", 0);
            return SRESULT_STAGE(1);
        }
        case 1:
            // Single player waits for the animation, while multiplayer may also leave as soon as
            // the attack time is reached. Idle then starts the next charge by itself if the shot
            // emptied the clip and ammunition is left.
            if (AnimDone(0, 2) || (gameLocal.isMultiplayer && gameLocal.gameTime >= nextAttackTime)) {
                SetState("Idle", 0);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

// ---- Save game ---------------------------------------------------------------------------------

void wzWeaponDarkMatterGun::Save(hxSaveGame* savefile) const {
    // Restore reads in exactly this order, so a field added to one has to be added at the same
    // place in the other.
    for (const Ring& ring : rings) {
        savefile->WriteAngles(ring.angularVelocity);
        savefile->WriteJoint(ring.joint);
    }
    savefile->WriteInt(reserved);
    savefile->WriteInt(ringHumStartTime);
    savefile->WriteInt(chargeDuration);
    savefile->WriteObject(CoreEffect());
    savefile->WriteObject(CoreStartEffect());
    savefile->WriteJoint(coreJoint);
}

void wzWeaponDarkMatterGun::Restore(hxRestoreGame* savefile) {
    for (Ring& ring : rings) {
        savefile->ReadAngles(ring.angularVelocity);
        savefile->ReadJoint(ring.joint);
    }
    savefile->ReadInt(reserved);
    savefile->ReadInt(ringHumStartTime);
    savefile->ReadInt(chargeDuration);
    coreEffect = ReadEffect(savefile);
    coreStartEffect = ReadEffect(savefile);
    savefile->ReadJoint(coreJoint);
}

// ---- The projectile ------------------------------------------------------------------------------

void wzDarkMatterProjectile::LoadRadiusDamageDef() const {
    const char* name = spawnArgs.GetString("def_radius_damage");
    // An empty name is no definition: nothing is made for it.
    if (name[0] != '\0') gameLocal.FindEntityDefDict(name, true);
}

void wzDarkMatterProjectile::Spawn() {
    nextDamageTime = 0;
    LoadRadiusDamageDef();
}

void wzDarkMatterProjectile::FrameUpdate() {
    // Set before the base update because the flight happens there, and put back every frame
    // whatever the mask has become in between.
    if (physics != nullptr) physics->AssignClipMask(CLIP_MASK);
    hxProjectile::FrameUpdate();
    const int now = gameLocal.gameTime;
    // At most one pulse is dealt a frame, and the next is counted from now instead of from the
    // missed time: with the default .05, a pulse at 1000 sets 1050, and a first later frame at
    // 1066 pulses and sets 1116.
    if (now <= nextDamageTime || physics == nullptr) return;
    hxEntity* attacker = owner.GetEntity();
    gameLocal.RadiusDamage(physics->OriginOf(0), this, attacker, attacker, nullptr,
                           spawnArgs.GetString("def_radius_damage"), 1.0f, &actorHits);
    const int rate = SecondsToMs(float(std::atof(spawnArgs.GetString("damageRate", ".05"))));
    // In 64 bits and clamped: a definition may hold any rate.
    nextDamageTime = int32_t(std::clamp<int64_t>(int64_t(now) + rate, INT32_MIN, INT32_MAX));
}

void wzDarkMatterProjectile::Save(hxSaveGame* savefile) const { savefile->WriteInt(nextDamageTime); }

void wzDarkMatterProjectile::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(nextDamageTime);
    LoadRadiusDamageDef();
}
