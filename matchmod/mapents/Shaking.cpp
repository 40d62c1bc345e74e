// hxShaking and hxEarthOrvan.
#include "matchmod/mapents/Shaking.h"

#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Extrapolate.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <cmath>

// Drives two kinds of trembling. hxShaking replaces its spawned physics with an embedded
// parametric mover, which StartRocking sets on a sine and activation stops or starts. hxEarthOrvan
// lives on activations, from outside or posted to itself with itself as the activator, which is
// how the handler tells them apart. Each one that passes the checks sounds, fires targets and may
// open a push window up to pushUntil; FrameUpdate pushes objects while it lasts.
HX_CLASS_DECLARATION_EVENTS(hxEntity, hxShaking)
HX_EVENT(EV_Activate, hxShaking::Event_Activate)
HX_END_CLASS

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxEarthOrvan)
HX_EVENT(EV_Activate, hxEarthOrvan::Event_Activate)
HX_END_CLASS

namespace {

const hxAngles ZERO_ANGLES(0.0f, 0.0f, 0.0f);
// Sound flag 8: heard everywhere.
constexpr int GLOBAL_SOUND_FLAG = 8;
// The game's sound world.
constexpr int GAME_SOUND_WORLD = 1;

// Seconds to whole milliseconds, rounded and clamped so an absurd value cannot overflow.
int32_t RoundedMs(float seconds) {
    // Infinities give 0 as well as NaN, which would pass through the clamp and leave lround
    // without a defined result.
    if (!std::isfinite(seconds)) return 0;
    return static_cast<int32_t>(std::lround(std::clamp(seconds * 1000.0f, -1.0e9f, 1.0e9f)));
}

}  // namespace

// =============================================================================================
// hxShaking
// =============================================================================================

hxShaking::~hxShaking() {
    // The entity must not keep the embedded object as its physics past this point.
    if (physics == &rockingPhysics) InstallPhysics(nullptr);
}

// The clip model, origin and axis are taken from the physics the entity spawned with, so they are
// copied before InstallPhysics replaces it. The clip model is duplicated so that the two physics
// objects do not share one.
void hxShaking::Spawn() {
    rockingPhysics.SetOwnerEntity(this);
    const hxClipModel* spawned = physics->ClipModelAt(0);
    rockingPhysics.SetClipModel(spawned != nullptr ? new hxClipModel(*spawned) : nullptr, 1.0f, 0, true);
    rockingPhysics.PlaceOrigin(physics->OriginOf(0), -1);
    rockingPhysics.PlaceAxis(physics->AxisOf(0), -1);
    rockingPhysics.AssignClipMask(CONTENTS_SOLID, -1);
    InstallPhysics(&rockingPhysics);
    shaking = false;
    if (spawnArgs.GetInt("start_off", "0") == 0) StartRocking();
}

void hxShaking::StartRocking() {
    shaking = true;
    // An early start time of its own, so neighbouring entities rock out of phase.
    const int phase = gameLocal.random.RandomInt() % 1000;
    hxAngles shake;
    spawnArgs.GetAngles("shake", "0.5 0.5 0.5", shake);
    const float period = spawnArgs.GetFloat("period", "0.05");
    const float periodMs = std::isfinite(period) ? std::trunc(std::clamp(period * 1000.0f, -1.0e9f, 1.0e9f)) : 0.0f;
    // A sine climbs from its middle to its peak in a quarter of its period, and that is the
    // duration passed on. The default 0.05 seconds is 50 ms, and a quarter, 12.5, is cut to 12.
    const int duration = static_cast<int>(std::trunc(periodMs * 0.25f));
    rockingPhysics.AssignAngularExtrapolation(EXTRAP_DECEL_SINE | EXTRAP_NO_STOP, phase, duration,
                                              physics->AxisOf(0).ToAngles(), shake, ZERO_ANGLES);
}

// Stopping freezes the model at the angle it has at that moment, not at its starting pose, and the
// next StartRocking takes that angle as its base.
void hxShaking::Event_Activate(hxEntity*) {
    if (!shaking) {
        StartRocking();
        return;
    }
    shaking = false;
    rockingPhysics.AssignAngularExtrapolation(EXTRAP_BASE_ONLY, 0, 0, rockingPhysics.AxisOf(0).ToAngles(), ZERO_ANGLES,
                                              ZERO_ANGLES);
}

void hxShaking::Save(hxSaveGame* savefile) const {
    savefile->WriteBool(shaking);
    savefile->WriteStaticObject(rockingPhysics);
}

// Spawn's InstallPhysics is not repeated here, so the entity is pointed back at the embedded mover
// once its state has been read.
void hxShaking::Restore(hxRestoreGame* savefile) {
    savefile->ReadBool(shaking);
    savefile->ReadStaticObject(rockingPhysics);
    StorePhysicsPointer(&rockingPhysics);
}

// =============================================================================================
// hxEarthOrvan
// =============================================================================================

void hxEarthOrvan::Spawn() {
    earliestNextTime = 0;
    pushUntil = 0;
    repeatDelay = spawnArgs.GetFloat("wait", "15");
    repeatSpread = spawnArgs.GetFloat("random", "5");
    waitsForTrigger = spawnArgs.GetInt("triggered", "0") != 0;
    centredOnPlayer = spawnArgs.GetInt("playerOriented", "0") != 0;
    switchedOff = false;
    pushDuration = spawnArgs.GetFloat("shakeTime", "0");
    // "wait" is read here with a default of 0 but above with 15: without the key the first tremor
    // comes at once and later ones about 15 seconds apart.
    if (!waitsForTrigger) PostEventAfterSec(&EV_Activate, spawnArgs.GetFloat("wait", "0"), static_cast<hxEntity*>(this));
    DisableThinking(TH_THINK);
}

// With a delay of 15 and a spread of 5, a draw of -0.4 gives 13 seconds.
void hxEarthOrvan::ScheduleRepeat() {
    const float delay = repeatDelay + repeatSpread * gameLocal.random.RandomFloatSigned();
    PostEventAfterSec(&EV_Activate, delay, static_cast<hxEntity*>(this));
}

void hxEarthOrvan::Event_Activate(hxEntity* activator) {
    const bool own = activator == this;
    // Drops activations during the quiet time of a triggered tremor, and a repeat that was already
    // queued when the tremor was switched off.
    if (earliestNextTime > gameLocal.gameTime || (switchedOff && own)) return;
    // A tremor is felt by the local player: a dedicated server has none, and does nothing.
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local == nullptr) return;
    earliestNextTime = 0;
    // For a self-repeating tremor an outside activation is a switch: the first turns it off and
    // ends here, the next turns it on and goes on to a tremor at once.
    if (!waitsForTrigger && !own) {
        switchedOff = !switchedOff;
        if (switchedOff) return;
        ScheduleRepeat();
    }
    FireTargets(activator);
    const char* soundName = spawnArgs.GetString("snd_orvan", "");
    if (soundName[0] != '\0' && declManager != nullptr) {
        const hxSoundShader* shader = declManager->FindSound(soundName, true);
        hxEntity* speaker = centredOnPlayer ? static_cast<hxEntity*>(local) : this;
        if (speaker != nullptr) speaker->StartSoundShaderOnChannel(shader, 0, GLOBAL_SOUND_FLAG, false, nullptr);
    }
    const float radius = spawnArgs.GetFloat("affectEntities", "0");
    if (g_earthorvan.IntegerValue() != 0 && radius != 0.0f) AffectEntities(radius);
    if (pushDuration > 0.0f) {
        pushUntil = gameLocal.gameTime + RoundedMs(pushDuration);
        EnableThinking(TH_THINK);
    }
    if (repeatDelay > 0.0f) {
        // A triggered tremor does not repeat but refuses triggers for a while: at time 60000 with
        // a drawn delay of 16 seconds, the next is accepted from 76000.
        if (waitsForTrigger) {
            earliestNextTime =
                gameLocal.gameTime + RoundedMs(repeatDelay + repeatSpread * gameLocal.random.RandomFloatSigned());
        } else {
            ScheduleRepeat();
        }
    } else if (pushDuration == 0.0f) {
        PostEventAfterMs(&EV_Remove, 0);
    }
}

void hxEarthOrvan::AffectEntities(float radius) {
    hxVec3 centre = physics->OriginOf(0);
    if (centredOnPlayer) {
        const hxPlayer* local = gameLocal.GetLocalPlayer();
        if (local == nullptr) return;
        centre = local->physics->OriginOf(0);
    }
    const float lineOfSight = spawnArgs.GetInt("requiresLOS", "false") != 0 ? 1.0f : 0.0f;
    // Static keeps this large array off the stack, but all tremors share it, so its contents hold
    // for this call alone. The events are posted, not run inside the loop that reads it.
    static hxEntity* nearby[MAX_GENTITIES];
    const int count = gameLocal.EntitiesWithinRadius(centre, radius, nearby);
    for (int i = 0; i < count; i++) {
        hxEntity* ent = nearby[i];
        // orvanChance is compared with 0 and no random number is drawn, so 0.1 counts the same as
        // 1.
        if (ent == nullptr || ent->spawnArgs.GetFloat("orvanChance", "0") == 0.0f) continue;
        ent->PostEventAfterMs(&EV_Earthorvan, 0, lineOfSight);
    }
}

void hxEarthOrvan::FrameUpdate() {
    if ((thinkFlags & TH_THINK) != 0) {
        if (gameLocal.gameTime > pushUntil) {
            DisableThinking(TH_THINK);
            if (repeatDelay <= 0.0f) PostEventAfterMs(&EV_Remove, 0);
            return;
        }
        // A restored game without a local player hears no shake and pushes nothing.
        const hxPlayer* local = gameLocal.GetLocalPlayer();
        const float amplitude =
            local != nullptr && soundSystem != nullptr
                ? soundSystem->ShakeAtPosition(GAME_SOUND_WORLD, gameLocal.gameTime, &local->firstPersonViewOrigin)
                : 0.0f;
        if (amplitude != 0.0f) {
            // The strength comes from the shake at the local player's view, but the push is
            // centred on this entity even when the tremor is centred on the player. A shake of 0.1
            // pushes with 150.
            gameLocal.RadiusPush(physics->OriginOf(0), PUSH_RADIUS, amplitude * PUSH_SCALE, this, this, 1.0f, true);
        }
    }
    DisableThinking(TH_UPDATEVISUALS);
}

void hxEarthOrvan::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(earliestNextTime);
    savefile->WriteInt(pushUntil);
    savefile->WriteFloat(repeatDelay);
    savefile->WriteFloat(repeatSpread);
    savefile->WriteBool(waitsForTrigger);
    savefile->WriteBool(centredOnPlayer);
    savefile->WriteBool(switchedOff);
    savefile->WriteFloat(pushDuration);
}

// Reads in the order Save writes. Thinking is switched on again from pushUntil, so a push window
// open at the save goes on for its remaining time.
void hxEarthOrvan::Restore(hxRestoreGame* savefile) {
    savefile->ReadInt(earliestNextTime);
    savefile->ReadInt(pushUntil);
    savefile->ReadFloat(repeatDelay);
    savefile->ReadFloat(repeatSpread);
    savefile->ReadBool(waitsForTrigger);
    savefile->ReadBool(centredOnPlayer);
    savefile->ReadBool(switchedOff);
    savefile->ReadFloat(pushDuration);
    if (pushUntil > gameLocal.gameTime) EnableThinking(TH_THINK);
}
