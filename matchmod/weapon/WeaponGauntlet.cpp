// The gauntlet: its spawn, the blade spin on both models, the attack trace with its impact
// effect, spin sounds and damage pulses, its four states and its save record.
#include "matchmod/weapon/WeaponGauntlet.h"

#include "matchmod/af/AFEntity.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/weapon/ViewWeapon.h"
#include "renderer/Material.h"

#include <cmath>
#include <cstdlib>

// Runs a contact weapon whose blade damages whatever a short trace from the player's eye meets.
// Spawn reads the tuning and enters Raise; Idle and Fire then hand over to each other by the
// attack flag, and Idle goes to Lower on request. While the trigger is held, Fire calls Attack on
// each run, which moves the impact effect at once but paces damage and sound changes by
// nextAttackTime. The effect handle, impactMaterial and spinSound carry the contact from one trace
// to the next, so a steady contact restarts neither effect nor sound.
const hxStateCallback wzWeaponGauntlet::gauntletStates[] = {
    {"Raise", static_cast<hxStateFunc>(&wzWeaponGauntlet::State_Raise)},
    {"Lower", static_cast<hxStateFunc>(&wzWeaponGauntlet::State_Lower)},
    {"Idle", static_cast<hxStateFunc>(&wzWeaponGauntlet::State_Idle)},
    {"Fire", static_cast<hxStateFunc>(&wzWeaponGauntlet::State_Fire)},
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_STATES(wzWeapon, wzWeaponGauntlet, wzWeaponGauntlet::gauntletStates)

namespace {

// The fire state's stages after the start.
constexpr int STAGE_LOOP = 1;
constexpr int STAGE_ATTACK = 2;
constexpr int STAGE_END = 3;
constexpr int STAGE_FINAL = 4;

// Resolves the handle on each use, so an effect that no longer exists, or an entity of another
// type, reads as null and callers treat it as no contact effect.
wzClientEffect* EffectOf(const hxEntityHandle& handle) {
    wzClientEntity* client = gameLocal.ClientEntityFromHandle(handle);
    return client != nullptr && client->IsType(wzClientEffect::Type) ? static_cast<wzClientEffect*>(client) : nullptr;
}

hxAnimator* AnimatorOfEntity(hxEntity* entity) { return entity != nullptr ? entity->AnimatorOf() : nullptr; }

}  // namespace

wzWeaponGauntlet::~wzWeaponGauntlet() {
    if (ViewModel() != nullptr) StopSound(CHANNEL_SPIN, false);
    EndContact();
}

const char* wzWeaponGauntlet::SpinSoundKey(int sound) {
    switch (sound) {
        case SPIN_WALL:
            return "snd_spin_wall";
        case SPIN_FLESH:
            return "snd_spin_flesh";
        default:
            return "snd_spin_loop";
    }
}

// Both models are searched for the same joint name; a missing model leaves its index at -1, which
// SpinBlade skips.
void wzWeaponGauntlet::Spawn() {
    SetState("Raise", 0);
    const char* jointName = spawnArgs.GetString("joint_blade", "center");
    hxAnimator* viewAnimator = AnimatorOfEntity(ViewModel());
    hxAnimator* worldAnimator = AnimatorOfEntity(WorldModel());
    viewBladeJoint = viewAnimator != nullptr ? viewAnimator->FindJoint(jointName) : -1;
    worldBladeJoint = worldAnimator != nullptr ? worldAnimator->FindJoint(jointName) : -1;
    spawnArgs.GetAngles("blade_spinfast", "0 0 0", fastSpin);
    spawnArgs.GetAngles("blade_spinslow", "0 0 0", slowSpin);
    // The definition gives seconds and the animator call takes milliseconds: the default .25
    // becomes 250.
    bladeAccel = SecondsToMs(float(std::atof(spawnArgs.GetString("blade_accel", ".25"))));
    range = float(std::atof(spawnArgs.GetString("range", "32")));
    impactMaterial = -1;
    impactEffect = hxEntityHandle();
    spinSound = SPIN_LOOP;
}

void wzWeaponGauntlet::SpinBlade(bool fast) {
    const hxAngles& spin = fast ? fastSpin : slowSpin;
    // A model without the blade joint has nothing to spin.
    if (hxAnimator* animator = AnimatorOfEntity(ViewModel()); animator != nullptr && viewBladeJoint >= 0) {
        animator->SetJointAngularVelocity(viewBladeJoint, spin, gameLocal.gameTime, bladeAccel);
    }
    if (hxAnimator* animator = AnimatorOfEntity(WorldModel()); animator != nullptr && worldBladeJoint >= 0) {
        animator->SetJointAngularVelocity(worldBladeJoint, spin, gameLocal.gameTime, bladeAccel);
    }
}

// Handle and material are cleared together, so the next surface touched starts a new effect.
// Calling it with no contact is harmless, which lets the states and Attack use it freely.
void wzWeaponGauntlet::EndContact() {
    if (wzClientEffect* effect = EffectOf(impactEffect)) effect->Stop(false);
    impactEffect = hxEntityHandle();
    impactMaterial = -1;
}

// The early return matters because Attack comes here on every miss; without it the loop sound
// would start again each time.
void wzWeaponGauntlet::BackToPlainLoop() {
    if (spinSound == SPIN_LOOP) return;
    spinSound = SPIN_LOOP;
    StartSound(SpinSoundKey(SPIN_LOOP), CHANNEL_SPIN, 0, false, nullptr);
}

void wzWeaponGauntlet::StopWeaponEffects() {
    EndContact();
    BackToPlainLoop();
}

// Order matters here: the trace first settles whether the old contact still holds, then friends
// and dead players are left out, then the effect is placed, and only then does the pulse timer
// decide on damage.
void wzWeaponGauntlet::Attack() {
    const hxVec3 end = playerViewOrigin + range * playerViewAxis[0];
    hxTrace trace{};
    gameLocal.TracePoint(owner, trace, playerViewOrigin, end, BLADE_CONTENT_MASK, owner);
    if (owner != nullptr) owner->WeaponFireFeedback(&DefinitionDict());

    // A fraction of 1 means the trace ran its full range without touching anything, so the contact
    // ends and a wall or flesh sound gives way to the plain loop.
    if (!(trace.fraction < 1.0f)) {
        EndContact();
        BackToPlainLoop();
        return;
    }
    const int number = trace.contact.entityNumber;
    hxEntity* touched = number >= 0 && number < MAX_GENTITIES ? gameLocal.entities[number] : nullptr;
    const hxMaterial* material = trace.contact.material;
    // A change of surface ends the old effect, because the effect is picked by material type. With
    // the handle cleared, the code below plays a new one instead of sliding the old one across.
    if (material != nullptr) {
        if (material->Index() != impactMaterial) EndContact();
    } else if (impactMaterial != -1) {
        EndContact();
    }

    if (!gameLocal.isMultiplayer) {
        hxEntity* buddy = nullptr;
        if (touched != nullptr && touched->IsType(hxActor::Type)) {
            // An attachment stands for the actor that carries it, so touching a teammate's
            // attached part counts as touching the teammate.
            buddy = touched;
        } else if (touched != nullptr && touched->IsType(hxAFAttachment::Type)) {
            buddy = touched->AttachMaster();
        }
        const hxPlayer* local = gameLocal.GetLocalPlayer();
        // Outside multiplayer, an actor on the local player's team gets neither impact effect nor
        // damage.
        if (buddy != nullptr && buddy->IsType(hxActor::Type) && local != nullptr &&
            static_cast<hxActor*>(buddy)->team == local->team) {
            BackToPlainLoop();
            return;
        }
    } else if (touched != nullptr && touched->IsType(hxPlayer::Type) && touched->health <= 0) {
        return;
    }

    const hxMat3 axis = trace.contact.normal.ToMat3();
    // A running effect follows the contact point; a new one is played only when none is alive.
    if (wzClientEffect* effect = EffectOf(impactEffect)) {
        effect->PlaceOrigin(trace.endPosition);
        effect->PlaceAxis(axis);
    } else {
        impactMaterial = material != nullptr ? material->Index() : -1;
        const wzDeclEffect* decl =
            gameLocal.GetEffect(spawnArgs, "fx_impact", material != nullptr ? material->GetMaterialType() : nullptr);
        wzClientEffect* played = gameLocal.PlayEffect(decl, trace.endPosition, axis, true, hxVec3(0.0f, 0.0f, 0.0f),
                                                      false, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
        impactEffect = played != nullptr ? gameLocal.ClientEntityHandle(played) : hxEntityHandle();
    }

    // The comparison is strict: with a fireRate of 100, a pulse at time 1000 sets 1100, and a call
    // at exactly 1100 still returns here. The next pulse comes on the first call after that.
    if (gameLocal.gameTime <= nextAttackTime) return;

    // The sound follows what was touched: no entity keeps the plain loop, an entity gives the wall
    // sound, and one that accepts damage and has a nonzero "bleed" key gives the flesh sound.
    int newSound = SPIN_LOOP;
    if (touched != nullptr) {
        newSound = SPIN_WALL;
        if (touched->AcceptsDamage()) {
            const float scale = owner != nullptr ? owner->PowerupModifier(POWERUP_MODIFIER_MELEE_DAMAGE) : 1.0f;
            touched->ReceiveDamage(owner, owner, playerViewAxis[0], spawnArgs.GetString("def_damage", ""), scale, 0);
            StartSound("snd_hit", CHANNEL_HIT, 0, false, nullptr);
            newSound = std::atoi(touched->spawnArgs.GetString("bleed", "0")) != 0 ? SPIN_FLESH : SPIN_WALL;
        }
    }
    if (newSound != spinSound) {
        spinSound = newSound;
        StartSound(SpinSoundKey(spinSound), CHANNEL_SPIN, 0, false, nullptr);
    }
    // The blade keeps its own pace: no powerup shortens it.
    nextAttackTime = int32_t(std::min<int64_t>(int64_t(gameLocal.gameTime) + fireRate, INT32_MAX));
}

// ---- States ------------------------------------------------------------------------------------

int wzWeaponGauntlet::State_Raise(const hxStateParms& parms) {
    return RaiseSteps(parms, ANIM_CHANNEL, parms.blendFrames);
}

int wzWeaponGauntlet::State_Lower(const hxStateParms& parms) { return LowerSteps(parms, ANIM_CHANNEL, "lower"); }

int wzWeaponGauntlet::State_Idle(const hxStateParms& parms) {
    switch (parms.stage) {
        case 0:
            SetStatus(WP_READY);
            SpinBlade(false);
            StopSound(CHANNEL_SPIN, false);
            EndContact();
            PlayCycle(ANIM_CHANNEL, "idle", parms.blendFrames);
            return SRESULT_STAGE(1);
        case 1:
            // Lowering is tested before attacking, so it wins when both flags are set.
            if ((flagsA & WFA_LOWER_REQUESTED) != 0) {
                SetState("Lower", 4);
                return SRESULT_DONE;
            }
            if ((flagsA & WFA_ATTACK_HELD) != 0) {
                SetState("Fire", 2);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

// The start stage runs on into the loop stage within the same call, through the local copy of the
// stage number.
int wzWeaponGauntlet::State_Fire(const hxStateParms& parms) {
    int stage = parms.stage;
    if (stage == 0) {
        PlayAnim(ANIM_CHANNEL, "attack_start", parms.blendFrames);
        SpinBlade(true);
        StopSound(CHANNEL_SPIN_UP, false);
        StartSound("snd_spin_up", CHANNEL_SPIN_UP, 0, false, nullptr);
        // Matches the plain loop started in the next stage, so that Attack compares against what
        // is really playing.
        spinSound = SPIN_LOOP;
        stage = STAGE_LOOP;
    }
    switch (stage) {
        case STAGE_LOOP:
            PlayCycle(ANIM_CHANNEL, "attack_loop", parms.blendFrames);
            StartSound("snd_spin_loop", CHANNEL_SPIN, 0, false, nullptr);
            return SRESULT_STAGE(STAGE_ATTACK);
        case STAGE_ATTACK:
            // A request to lower ends the attack even with the trigger held; Idle then passes it
            // on to Lower.
            if ((flagsA & WFA_ATTACK_HELD) == 0 || (flagsA & WFA_LOWER_REQUESTED) != 0) return SRESULT_STAGE(STAGE_END);
            Attack();
            return SRESULT_WAIT;
        case STAGE_END:
            PlayAnim(ANIM_CHANNEL, "attack_end", parms.blendFrames);
            SpinBlade(false);
            // The stop must come before the spin-down sound, which uses the same channel and would
            // otherwise be cut off.
            StopSound(CHANNEL_SPIN, false);
            EndContact();
            StartSound("snd_spin_down", CHANNEL_SPIN, 0, false, nullptr);
            return SRESULT_STAGE(STAGE_FINAL);
        case STAGE_FINAL:
            // Pressing attack again cuts the end animation short; control still passes through
            // Idle, which enters Fire.
            if ((flagsA & WFA_ATTACK_HELD) != 0 || AnimDone(ANIM_CHANNEL, parms.blendFrames)) {
                PostState("Idle", parms.blendFrames);
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

// ---- Save game -----------------------------------------------------------------------------------

void wzWeaponGauntlet::Save(hxSaveGame* savefile) const {
    savefile->WriteAngles(fastSpin);
    savefile->WriteAngles(slowSpin);
    savefile->WriteJoint(viewBladeJoint);
    savefile->WriteJoint(worldBladeJoint);
    savefile->WriteInt(bladeAccel);
    savefile->WriteFloat(range);
    // The effect is written as an object, not as a handle; Restore makes a new handle from it.
    savefile->WriteObject(EffectOf(impactEffect));
    savefile->WriteInt(impactMaterial);
    savefile->WriteInt(spinSound);
}

// Reads the fields in exactly the order Save writes them; a field added to one must be added at
// the same place in the other.
void wzWeaponGauntlet::Restore(hxRestoreGame* savefile) {
    savefile->ReadAngles(fastSpin);
    savefile->ReadAngles(slowSpin);
    savefile->ReadJoint(viewBladeJoint);
    savefile->ReadJoint(worldBladeJoint);
    savefile->ReadInt(bladeAccel);
    savefile->ReadFloat(range);
    hxClass* object = nullptr;
    savefile->ReadObject(object);
    // An absent object or one of another type leaves the handle empty, and the next contact then
    // plays a new effect.
    impactEffect = object != nullptr && object->IsType(wzClientEffect::Type)
                       ? gameLocal.ClientEntityHandle(static_cast<wzClientEffect*>(object))
                       : hxEntityHandle();
    savefile->ReadInt(impactMaterial);
    savefile->ReadInt(spinSound);
    // A sound outside the three names plays the plain loop.
    if (spinSound < SPIN_LOOP || spinSound > SPIN_FLESH) spinSound = SPIN_LOOP;
}
