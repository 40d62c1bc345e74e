// wzWeaponLightningGun: the lightning gun's class: its spawn, the three ammunition tubes and
// the idle hum, its four states, the cinematic hooks and its save record. The beam it fires
// every frame is in LightningBolt.cpp.
#include "matchmod/weapon/WeaponLightningGun.h"

#include "framework/decl/DeclManager.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Inventory.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/weapon/ViewWeapon.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Runs a continuous-beam weapon in two parallel parts. The four states handle animations, sounds
// and muzzle effects, while Think updates the ammunition tubes and then the beam after the base
// class's own frame work. "Fire" therefore traces nothing and deals no damage itself. The beam and
// tube effects are held through handles that may stop resolving, so the code looks them up again
// before use, and the destructor, StopLoopingEffects and SuspendForCinematic take them down. Save
// and Restore walk the same fields in the same order.
constinit const hxEventDef EV_LightninggunRestoreHum(FAMILY_EVENT, "<lightninggunRestoreHum>", "");

namespace {
const hxEventDef* const weaponLightningGunEventList[] = {
    &EV_LightninggunRestoreHum,
};
}  // namespace

constinit const hxEventFamily wzWeaponLightningGunEvents("wzWeaponLightningGun", weaponLightningGunEventList);

const hxStateCallback wzWeaponLightningGun::lightningStates[] = {
    {"Raise", static_cast<hxStateFunc>(&wzWeaponLightningGun::State_Raise)},
    {"Lower", static_cast<hxStateFunc>(&wzWeaponLightningGun::State_Lower)},
    {"Idle", static_cast<hxStateFunc>(&wzWeaponLightningGun::State_Idle)},
    {"Fire", static_cast<hxStateFunc>(&wzWeaponLightningGun::State_Fire)},
    {nullptr, nullptr},
};

// This binding is what leads the event posted by ResumeAfterCinematic to Event_RestoreHum.
HX_CLASS_DECLARATION_EVENTS_STATES(wzWeapon, wzWeaponLightningGun, wzWeaponLightningGun::lightningStates)
HX_EVENT(EV_LightninggunRestoreHum, wzWeaponLightningGun::Event_RestoreHum)
HX_END_CLASS

namespace {

constexpr int TUBE_JOINT_OFFSET_MODE = 1;
constexpr int SHADER_PARM_IDLE_GLOW = 6;
constexpr const hxVec4 WHITE{1.0f, 1.0f, 1.0f, 1.0f};

// Drops const so that joints can be looked up and moved through a const view pointer. A null view
// gives a null animator, which FindJointOn turns into joint -1.
hxAnimator* AnimatorOfView(const wzViewWeapon* view) {
    return view != nullptr ? const_cast<hxAnimator*>(&view->animator) : nullptr;
}

int FindJointOn(hxAnimator* animator, const char* name) { return animator != nullptr ? animator->FindJoint(name) : -1; }

}  // namespace

wzWeaponLightningGun::wzWeaponLightningGun() {
    chain.SetGranularity(CHAIN_GRANULARITY);
    // Gives the slides defined values before Spawn sets their real start time.
    for (hxInterpolate<float>& tube : tubeOffsets) tube.Init(0.0f, 0.0f, 0.0f, 0.0f);
}

// The effects are reached through handles, so they are stopped here explicitly while the handles
// still exist.
wzWeaponLightningGun::~wzWeaponLightningGun() {
    lightning::StopEffect(viewBeam);
    mainBolt.StopEffects();
    ClearChain();
    for (hxEntityHandle& tube : tubeEffects) lightning::StopEffect(tube);
}

// ---- Spawn -------------------------------------------------------------------------------------

void wzWeaponLightningGun::Spawn() {
    const int now = gameLocal.gameTime;
    viewBeam = hxEntityHandle();
    nextCrawlTime = 0;
    ClearChain();
    // Read as text and converted, so a value that is not a number gives a range of 0.
    range = float(std::atof(DefinitionDict().GetString("range", "10000")));

    hxAnimator* animator = AnimatorOfView(ViewModel());
    for (int i = 0; i < NUM_TUBES; i++) {
        char key[32];
        // Builds the keys "joint_tube_0" to "joint_tube_2"; their values name the joints on the
        // view model.
        std::snprintf(key, sizeof(key), "joint_tube_%d", i);
        tubeJoints[i] = FindJointOn(animator, spawnArgs.GetString(key));
        // The tubes start drawn in, with 0 as the end value. The first UpdateTubes that finds
        // ammunition therefore slides them out over the full tube time.
        tubeOffsets[i].Init(float(now), 0.0f, 0.0f, 0.0f);
    }
    tubeOffset = spawnArgs.GetFloat("tubeoffset", "0");
    const char* ammoName = AmmoNameForType(ammoType);
    const int maxTubeAmmo = owner != nullptr && ammoName != nullptr ? hxInventory::MaxAmmo(owner->spawnArgs, ammoName) : 0;
    // One tube stands for a third of the most the owner can carry: with a maximum of 300, each
    // covers 100.
    ammoPerTube = float(maxTubeAmmo) / 3.0f;
    // Rounded as the definition's seconds always are, clamped to what an int holds.
    tubeTime = SecondsToMs(spawnArgs.GetFloat("tubeTime", ".25"));
    spireJoint = FindJointOn(animator, "spire_1");
    if (hxPlayer* local = gameLocal.GetLocalPlayer()) {
        hideGunFlashJoint = FindJointOn(local->AnimatorOf(), spawnArgs.GetString("joint_hideGun_flash"));
    } else {
        // With no local player there is no player model to search, so the spire joint found above
        // is used.
        hideGunFlashJoint = spireJoint;
    }
    spawnArgs.GetVec2("chainLightningRange", "150 300", chainLightningRange);
    SetState("Raise", 0);
}

// ---- Tubes and hum -------------------------------------------------------------------------------

void wzWeaponLightningGun::StartTubeEffect(int tube) {
    // The view model is not tested here: UpdateTubes, which calls this, has already returned if
    // there is none.
    wzViewWeapon* view = ViewModel();
    const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_tube", nullptr);
    wzClientEffect* played = view->PlayEffectOnJoint(effect, tubeJoints[tube], hxVec3(0.0f, 0.0f, 0.0f),
                                                     hxMat3::IDENTITY, true, hxVec3(0.0f, 0.0f, 0.0f), false, false, 0,
                                                     WHITE);
    // If nothing played, the handle resolves to no effect and UpdateTubes tries again on the next
    // frame.
    tubeEffects[tube] = gameLocal.ClientEntityHandle(played);
    if (played != nullptr) view->StartSoundByKey("snd_tube", CHANNEL_TUBE, 0, false, nullptr);
}

// Derives all tube state from the current ammunition on each call, so nothing has to be told when
// ammunition is spent or picked up. A tube whose effect was deleted elsewhere, as for a cinematic,
// is lit again in the same way.
void wzWeaponLightningGun::UpdateTubes() {
    wzViewWeapon* view = ViewModel();
    if (view == nullptr) return;
    const float now = float(gameLocal.gameTime);
    const float ammo = float(AmmoAvailable());
    for (int i = 0; i < NUM_TUBES; i++) {
        // The ammunition that must be exceeded before this tube lights. With 100 per tube and 150
        // left the shares are 0, 100 and 200, so tubes 0 and 1 are lit and tube 2 is dark. At
        // exactly 100, tube 1 is dark too.
        const float share = float(i) * ammoPerTube;
        float target = 0.0f;
        if (ammo > share) {
            target = tubeOffset;
            if (lightning::EffectOf(tubeEffects[i]) == nullptr) StartTubeEffect(i);
        } else if (lightning::EffectOf(tubeEffects[i]) != nullptr) {
            lightning::StopEffect(tubeEffects[i]);
            view->StartSoundByKey("snd_tube", CHANNEL_TUBE, 0, false, nullptr);
        }
        // How far the ammunition reaches above this tube's share. In the example of 150 left, tube
        // 1 gets 0.5 and tube 0 gets 1.5, so a tube below the top one is given more than 1.
        if (wzClientEffect* glow = lightning::EffectOf(tubeEffects[i])) glow->AssignIntensity((ammo - share) / ammoPerTube);

        // A tube turning round takes the share of the tube time left of its way.
        hxInterpolate<float>& slide = tubeOffsets[i];
        // Compares with the slide's end value, not its present position, so a slide is started
        // once per change of target and not restarted on each frame. With a tubeOffset of 0 the
        // target always equals the end value, so the divisions below are not reached.
        if (target > slide.endValue) {
            const float v = slide.ValueAt(now);
            // With an offset of 4, a tube time of 250 ms and the tube at 1, three quarters of the
            // way is left, which takes 187.5 ms.
            slide.Init(now, (1.0f - v / tubeOffset) * float(tubeTime), v, target);
        } else if (target < slide.endValue) {
            const float v = slide.ValueAt(now);
            // Going back from 1 of 4 is a quarter of the way, so it takes 62.5 ms.
            slide.Init(now, (v / tubeOffset) * float(tubeTime), v, target);
        }
        view->animator.SetJointOffset(tubeJoints[i], TUBE_JOINT_OFFSET_MODE, hxVec3(slide.ValueAt(now), 0.0f, 0.0f));
    }
}

void wzWeaponLightningGun::StartIdleSound() {
    // Both "Idle" and the event after a cinematic start the hum; stopping first keeps it to one.
    StopSound(CHANNEL_IDLE_HUM, false);
    StartSound("snd_idle_hum", CHANNEL_IDLE_HUM, 0, false, nullptr);
}

void wzWeaponLightningGun::Think() {
    wzWeapon::Think();
    UpdateTubes();
    UpdateBeam();
}

// Ends the main beam's effects. The tubes' effects and the chain list are not touched by the calls
// added here.
void wzWeaponLightningGun::StopLoopingEffects() {
    wzWeapon::StopLoopingEffects();
    lightning::StopAndDelete(viewBeam);
    lightning::StopAndDelete(mainBolt.worldEffect);
    lightning::StopAndRemoveLater(mainBolt.impactEffect);
}

void wzWeaponLightningGun::SuspendForCinematic() {
    // Sent to "Idle" first, so that "Fire" does not go on while its sounds and effects are taken
    // away below.
    SetState("Idle", 4);
    for (const int channel : {CHANNEL_FIRE, 3, CHANNEL_FIRE_LOOP, CHANNEL_IDLE_HUM, CHANNEL_FIRE_STEREO, 0}) {
        StopSound(channel, false);
    }
    wzViewWeapon* view = ViewModel();
    hxEntity* world = WorldModel();
    if (view == nullptr || world == nullptr) return;
    for (hxEntity* model : {static_cast<hxEntity*>(view), world}) {
        model->HaltSoundChannel(0, false);
        model->HaltSoundChannel(3, false);
    }
    lightning::StopAndDelete(viewBeam);
    // The tube handles are left as they are: they no longer resolve.
    for (const hxEntityHandle& tube : tubeEffects) delete lightning::EffectOf(tube);
    lightning::StopAndDelete(mainBolt.worldEffect);
    lightning::StopAndRemoveLater(mainBolt.impactEffect);
}

void wzWeaponLightningGun::ResumeAfterCinematic() {
    // The hum comes back through a posted event after a short delay, not within this call.
    PostEventAfterMs(&EV_LightninggunRestoreHum, RESTORE_HUM_DELAY_MS);
}

// ---- States ------------------------------------------------------------------------------------

int wzWeaponLightningGun::State_Raise(const hxStateParms& parms) {
    // Adds the glow and the hum to the shared raise steps. The glow parameter is 1 except between
    // stage 0 and stage 2 of "Fire".
    if (parms.stage == 0) {
        if (wzViewWeapon* view = ViewModel()) view->AssignShaderParm(SHADER_PARM_IDLE_GLOW, 1.0f);
    } else if (parms.stage == 1 && !AnimDone(0, 4) && LowerRequested()) {
        StopSound(CHANNEL_IDLE_HUM, false);
    }
    return RaiseSteps(parms, 0, parms.blendFrames);
}

int wzWeaponLightningGun::State_Lower(const hxStateParms& parms) { return LowerSteps(parms, 0, "putaway"); }

int wzWeaponLightningGun::State_Idle(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            // Ready even without ammunition: the gun never shows empty.
            SetStatus(WP_READY);
            PlayCycle(0, "idle", parms.blendFrames);
            StartIdleSound();
            return SRESULT_STAGE(1);
        case 1:
            // Tested before attack, so a weapon switch wins when both are wanted in the same
            // frame.
            if ((flagsA & WFA_LOWER_REQUESTED) != 0) {
                StopSound(CHANNEL_IDLE_HUM, false);
                SetState("Lower", 4);
                return SRESULT_DONE;
            }
            // The comparison is strict: at exactly nextAttackTime the gun still waits. Holding
            // attack without ammunition simply stays here.
            if ((flagsA & WFA_ATTACK_HELD) != 0 && gameLocal.gameTime > nextAttackTime && AmmoAvailable() != 0) {
                SetState("Fire", 4);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

// Stage 0 starts sounds, effects and the opening animation, stage 1 lasts while the beam is held,
// stage 2 undoes stage 0, and stage 3 waits for the closing animation. Leaving the held beam goes
// through stage 2; otherwise the looping sound and the muzzle effects would stay on.
int wzWeaponLightningGun::State_Fire(const hxStateParms& parms) {
    const bool attackHeld = (flagsA & WFA_ATTACK_HELD) != 0;
    const bool lowerRequested = (flagsA & WFA_LOWER_REQUESTED) != 0;
    switch (parms.stage) {
        case 0: {
            StartSound("snd_fire", CHANNEL_FIRE, 0, false, nullptr);
            StartSound("snd_fire_stereo", CHANNEL_FIRE_STEREO, 0, false, nullptr);
            StartSound("snd_fire_loop", CHANNEL_FIRE_LOOP, 0, false, nullptr);
            if (wzViewWeapon* view = ViewModel()) {
                view->AssignShaderParm(SHADER_PARM_IDLE_GLOW, 0.0f);
                const hxVec3 zero(0.0f, 0.0f, 0.0f);
                view->PlayEffectOnJoint(gameLocal.GetEffect(view->spawnArgs, "fx_spire", nullptr), spireJoint, zero,
                                        hxMat3::IDENTITY, true, zero, false, false, 0, WHITE);
                view->PlayEffectOnJoint(gameLocal.GetEffect(view->spawnArgs, "fx_flash", nullptr), barrelJointView, zero,
                                        hxMat3::IDENTITY, true, zero, false, false, 0, WHITE);
            }
            // A world model without a flash joint (-1) gets no flash effect.
            if (hxEntity* world = WorldModel(); world != nullptr && flashJointWorld != -1) {
                const hxVec3 zero(0.0f, 0.0f, 0.0f);
                world->PlayEffectOnJoint(gameLocal.GetEffect(DefinitionDict(), "fx_flash_world", nullptr),
                                         flashJointWorld, zero, hxMat3::IDENTITY, true, zero, false, false, 0, WHITE);
            }
            PlayAnim(0, "shoot_start", parms.blendFrames);
            return SRESULT_STAGE(1);
        }
        case 1:
            // Tested before the animation, so releasing attack, asking to lower or running dry
            // ends the beam even during "shoot_start".
            if (!attackHeld || lowerRequested || AmmoAvailable() == 0) return SRESULT_STAGE(2);
            if (AnimDone(0, 0)) {
                PlayCycle(0, "shoot_loop", 0);
                // The shake is for the local player's own view and is left out in multiplayer.
                if (!gameLocal.isMultiplayer && owner != nullptr && owner == gameLocal.GetLocalPlayer()) {
                    // The shake is kept half a second ahead; in 64 bits near the end of time.
                    const double end = double(int64_t(gameLocal.gameTime) + 500) * 0.001 * 1000.0;
                    // Rounds to the nearest millisecond, so a small error from the scaling by
                    // 0.001 and 1000 cannot cost one: time 1000 gives 1500.
                    owner->playerView.shakeFinishTime = float(std::lrint(end));
                    owner->playerView.shakeScale = 2.0f;
                }
            }
            return SRESULT_WAIT;
        case 2:
            StopSound(CHANNEL_FIRE_LOOP, false);
            if (wzViewWeapon* view = ViewModel()) {
                view->StopEffectByKey("fx_spire", false);
                view->StopEffectByKey("fx_flash", false);
            }
            if (hxEntity* world = WorldModel()) {
                // The world flash was started from an effect declaration, so it is stopped by that
                // declaration, looked up by the same key. An empty name means there is none to
                // stop.
                const char* flashName = DefinitionDict().GetString("fx_flash_world");
                if (flashName[0] != '\0' && declManager != nullptr) {
                    world->StopEffectByDecl(declManager->FindEffect(flashName, false), false);
                }
            }
            if (wzViewWeapon* view = ViewModel()) view->AssignShaderParm(SHADER_PARM_IDLE_GLOW, 1.0f);
            PlayAnim(0, "shoot_end", 0);
            return SRESULT_STAGE(3);
        case 3:
            // The finished animation is tested first, so a lower request made during this stage is
            // not acted on until "Idle" sees it.
            if (AnimDone(0, 4)) {
                SetState("Idle", 4);
                return SRESULT_DONE;
            }
            // Pressing attack again cuts the closing animation short and starts "Fire" over,
            // without testing nextAttackTime.
            if (!lowerRequested && attackHeld && AmmoAvailable() != 0) {
                SetState("Fire", 4);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

// ---- Save game ---------------------------------------------------------------------------------

void wzWeaponLightningGun::Save(hxSaveGame* savefile) const {
    for (int i = 0; i < NUM_TUBES; i++) {
        // Effects are saved as spawn ids and not as pointers; Restore puts the ids back into the
        // handles.
        savefile->WriteInt(tubeEffects[i].GetSpawnId());
        savefile->WriteInterpolate(tubeOffsets[i]);
        savefile->WriteJoint(tubeJoints[i]);
    }
    savefile->WriteFloat(tubeOffset);
    savefile->WriteFloat(ammoPerTube);
    savefile->WriteInt(tubeTime);
    savefile->WriteInt(viewBeam.GetSpawnId());
    savefile->WriteInt(nextCrawlTime);
    savefile->WriteFloat(range);
    savefile->WriteJoint(spireJoint);
    savefile->WriteJoint(hideGunFlashJoint);
    mainBolt.Save(savefile);
    // The count goes ahead of the bolts, because Restore needs it to size the list.
    savefile->WriteInt(chain.Num());
    for (int i = 0; i < chain.Num(); i++) chain[i].Save(savefile);
    // Written as a 3-float vector; the third float carries nothing.
    savefile->WriteVec3(hxVec3(chainLightningRange.x, chainLightningRange.y, 0.0f));
}

// Reads in exactly the order Save writes; a field added to one must be added at the same place in
// the other, or all that follows is misread.
void wzWeaponLightningGun::Restore(hxRestoreGame* savefile) {
    for (int i = 0; i < NUM_TUBES; i++) {
        int32_t handle = 0;
        savefile->ReadInt(handle);
        tubeEffects[i].SetSpawnId(handle);
        savefile->ReadInterpolate(tubeOffsets[i]);
        savefile->ReadJoint(tubeJoints[i]);
    }
    savefile->ReadFloat(tubeOffset);
    savefile->ReadFloat(ammoPerTube);
    savefile->ReadInt(tubeTime);
    int32_t beam = 0;
    savefile->ReadInt(beam);
    viewBeam.SetSpawnId(beam);
    savefile->ReadInt(nextCrawlTime);
    savefile->ReadFloat(range);
    savefile->ReadJoint(spireJoint);
    savefile->ReadJoint(hideGunFlashJoint);
    mainBolt.Restore(savefile);

    chain.Clear();
    // The count must fit in what the file still holds before any storage is taken for it.
    const int count = savefile->ReadCount("lightning chain", wzLightningBolt::SAVE_BYTES);
    // A negative count ends the restore with the chain empty and chainLightningRange as it was.
    if (count < 0) return;
    chain.SetNum(count);
    for (int i = 0; i < count; i++) {
        // Starts from a default bolt, so nothing kept in the slot outlives the restore.
        chain[i] = wzLightningBolt();
        chain[i].Restore(savefile);
    }
    hxVec3 ranges(0.0f, 0.0f, 0.0f);
    savefile->ReadVec3(ranges);
    chainLightningRange = hxVec2(ranges.x, ranges.y);
}
