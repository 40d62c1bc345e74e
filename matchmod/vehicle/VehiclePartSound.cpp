// wzVehicleSound, wzVehicleLight and wzVehicleThruster: a seat's engine loop, its headlight and
// its pushers.
#include "matchmod/vehicle/VehiclePartSound.h"

#include "baselib/math/Math.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/vehicle/Vehicle.h"
#include "renderer/RenderWorld.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <cstring>

// Runs three kinds of seat part: a looping sound with its own emitter, a light held in the render
// world, and a pusher that turns the occupant's movement input into impulses on the vehicle's
// body. Spawn reads the definition keys into members, and the seat then drives the parts through
// Activate, ApplyForces, PostThink and HandleImpulse. Sound and light both call UpdateTransform
// before handing their place on, so they follow the vehicle as it moves. The handles they hold
// belong to the sound system and the render world and are given back in the destructors. Each
// Restore reads in the order its Save wrote.
HX_CLASS_DECLARATION(wzVehiclePart, wzVehicleSound)
HX_CLASS_DECLARATION(wzVehiclePart, wzVehicleLight)
HX_CLASS_DECLARATION(wzVehiclePart, wzVehicleThruster)

namespace {
// The sound world the game plays in.
constexpr int GAME_SOUND_WORLD = 1;
// The seat sets the engine's levels anew on every frame it runs, so a glide is usually retargeted
// before it ends and the sound trails the speed instead of jumping with it.
constexpr float LEVEL_GLIDE_MS = 100.0f;

// Retargets a glide at now to value over the length, from where it stands now.
void Retarget(hxInterpolate<float>& glide, float value, float lengthMs) {
    // The present value is worked out before Init overwrites the glide, so a change halfway causes
    // no jump: a glide from 0 to 1 over 100 ms, retargeted to 0 after 50 ms, sets out from 0.5.
    const float now = static_cast<float>(gameLocal.gameTime);
    glide.Init(now, lengthMs, glide.ValueAt(now), value);
}

// Null when there is no declaration manager, which is why Spawn tests the result before copying
// the shader's parameters.
const hxSoundShader* ShaderNamed(const char* name) {
    return declManager != nullptr ? declManager->FindSound(name, true) : nullptr;
}
}  // namespace

// ---- wzVehicleSound ---------------------------------------------------------------------------

wzVehicleSound::~wzVehicleSound() {
    // The channel is stopped before the emitter is freed, because Emitter() finds nothing once the
    // handle is gone.
    if (hxSoundEmitter* emitter = Emitter()) {
        if (emitter->IsChannelPlaying(0)) emitter->StopSound(soundChannel);
    }
    if (soundSystem != nullptr && refSound.emitterHandle > 0) {
        soundSystem->FreeSoundEmitter(GAME_SOUND_WORLD, refSound.emitterHandle, true);
    }
    refSound.emitterHandle = -1;
}

// Looks the emitter up by handle at each use instead of keeping a pointer. Handles from 1 up to
// EmitterCount() - 1 count as valid; 0 and -1 both mean that no emitter is held.
hxSoundEmitter* wzVehicleSound::Emitter() const {
    if (soundSystem == nullptr || refSound.emitterHandle < 1 || refSound.emitterHandle >= soundSystem->EmitterCount()) {
        return nullptr;
    }
    return soundSystem->EmitterForIndex(GAME_SOUND_WORLD, refSound.emitterHandle);
}

void wzVehicleSound::Spawn() {
    soundLoop = spawnArgs.GetString("snd_loop", "");
    spawnArgs.GetVec2("freqShift", "1 1", freqShift);
    spawnArgs.GetVec2("volume", "0 0", volume);
    // The definition gives decibels. Converting both ends once here lets SetLevels blend plain
    // scales.
    volume.x = DecibelsToScale(volume.x);
    volume.y = DecibelsToScale(volume.y);
    // The shader's parameters are the starting point; Refresh later overwrites their volume and
    // frequency shift with the values of the glides.
    if (const hxSoundShader* shader = ShaderNamed(soundLoop.Text())) refSound.parms = *shader->ShaderParms();
}

void wzVehicleSound::Activate(bool on) {
    wzVehiclePart::Activate(on);
    // The base has recorded the active state by now, so a sound with autoActivate off still counts
    // as active or not; just its starting and stopping are left to others.
    if (!autoActivate) return;
    if (on) {
        Play();
    } else {
        Stop();
    }
}

void wzVehicleSound::SetLevels(float volumeLevel, float freqLevel) {
    // New levels cancel a pending stop, so a sound that was fading out carries on.
    stopAfterFade = false;
    // Level 0 gives x and level 1 gives y: with volume 0.2 to 1.0, a level of 0.5 heads for 0.6.
    // The level is not clamped here, so callers keep it within 0..1.
    Retarget(volumeInterp, volume.x + (volume.y - volume.x) * volumeLevel, LEVEL_GLIDE_MS);
    Retarget(freqInterp, freqShift.x + (freqShift.y - freqShift.x) * freqLevel, LEVEL_GLIDE_MS);
}

// Takes final values, not levels between the two ends. It leaves stopAfterFade as it stands, so
// the sound ends with the fade only if that flag is set as well.
void wzVehicleSound::FadeTo(int durationMs, float toVolume, float toFreqShift) {
    Retarget(volumeInterp, toVolume, static_cast<float>(durationMs));
    Retarget(freqInterp, toFreqShift, static_cast<float>(durationMs));
}

void wzVehicleSound::Refresh(bool force) {
    hxSoundEmitter* emitter = Emitter();
    // A silent sound costs nothing per frame. Play passes force because its channel has not been
    // started yet when it needs the emitter placed.
    if (!force && (emitter == nullptr || !emitter->IsChannelPlaying(0))) return;
    const float now = static_cast<float>(gameLocal.gameTime);
    // The volume glide alone decides the moment: begun at 5000 with a length of 400, the sound
    // stops at the first refresh at time 5400 or later.
    if (stopAfterFade && now >= volumeInterp.startTime + volumeInterp.duration) {
        if (emitter != nullptr && emitter->IsChannelPlaying(0)) emitter->StopSound(soundChannel);
        return;
    }
    if (emitter == nullptr) return;
    UpdateTransform();
    refSound.parms.volume = volumeInterp.ValueAt(now);
    refSound.parms.frequencyShift = freqInterp.ValueAt(now);
    emitter->ModifySound(soundChannel, &refSound.parms);
    refSound.origin = origin;
    refSound.velocity.Zero();
    const wzVehicle* owner = Vehicle();
    // The entity number is shifted by one so that 0 can stand for no owner; entity 0 is passed as
    // 1.
    emitter->UpdateEmitter(origin, refSound.velocity, owner != nullptr ? owner->entityNumber + 1 : 0, &refSound.parms);
}

void wzVehicleSound::Play() {
    if (soundLoop.Length() == 0) return;
    // An emitter left from an earlier Play is used again, since Stop does not free it.
    if (Emitter() == nullptr && soundSystem != nullptr) {
        refSound.emitterHandle = soundSystem->AllocSoundEmitter(GAME_SOUND_WORLD);
    }
    // Both glides head for their low ends, and any pending stop is cancelled before Refresh could
    // act on it.
    SetLevels(0.0f, 0.0f);
    // Fills in the place, volume and frequency shift first, so that the loop does not start with
    // stale ones.
    Refresh(true);
    if (hxSoundEmitter* emitter = Emitter()) {
        emitter->UpdateEmitter(refSound.origin, refSound.velocity, refSound.listenerId, &refSound.parms);
        emitter->StartSound(ShaderNamed(soundLoop.Text()), soundChannel, 0.0f, 0);
    }
}

void wzVehicleSound::Stop() {
    hxSoundEmitter* emitter = Emitter();
    if (emitter != nullptr && emitter->IsChannelPlaying(0)) emitter->StopSound(soundChannel);
}

void wzVehicleSound::Save(hxSaveGame* savefile) const {
    savefile->WriteVec2(volume);
    savefile->WriteVec2(freqShift);
    savefile->WriteString(soundLoop.Text());
    savefile->WriteRefSound(refSound);
    savefile->WriteInterpolate(volumeInterp);
    savefile->WriteInterpolate(freqInterp);
    savefile->WriteBool(stopAfterFade);
    savefile->WriteBool(autoActivate);
}

void wzVehicleSound::Restore(hxRestoreGame* savefile) {
    savefile->ReadVec2(volume);
    savefile->ReadVec2(freqShift);
    savefile->ReadString(soundLoop);
    savefile->ReadRefSound(refSound);
    savefile->ReadInterpolate(volumeInterp);
    savefile->ReadInterpolate(freqInterp);
    savefile->ReadBool(stopAfterFade);
    savefile->ReadBool(autoActivate);
}

// ---- wzVehicleLight ---------------------------------------------------------------------------

wzVehicleLight::~wzVehicleLight() {
    // A light def lives in the render world and would go on shining after its part, so it is freed
    // here.
    if (lightHandle != -1 && gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeLightDef(lightHandle);
    lightHandle = -1;
}

void wzVehicleLight::Spawn() {
    renderLight = hxRenderLightParms();
    // No light is created in Spawn; the description is just filled in, and TurnOn makes the light
    // from it.
    renderLight.material = declManager != nullptr
                             ? declManager->FindMaterial(spawnArgs.GetString("mtr_light", "lights/muzzleflash"), false)
                             : nullptr;
    renderLight.pointLight = spawnArgs.GetInt("pointlight", "1") != 0;
    hxVec3 color;
    spawnArgs.GetVector("color", "0 0 0", color);
    // The first three shader parameters carry the colour. Its default is 0 0 0, so a definition
    // has to name a colour to give any light.
    renderLight.shaderParms[0] = color.x;
    renderLight.shaderParms[1] = color.y;
    renderLight.shaderParms[2] = color.z;
    renderLight.shaderParms[3] = 1.0f;
    renderLight.detailLevel = 10.0f;
    const float radius = static_cast<float>(spawnArgs.GetInt("radius", "0"));
    renderLight.lightRadius.Set(radius, radius, radius);
    // A point light needs just its radius. A projected one takes its frustum from these three
    // vectors, with the end of the beam set at the target.
    if (!renderLight.pointLight) {
        spawnArgs.GetVector("target", "0 0 0", renderLight.target);
        spawnArgs.GetVector("up", "0 0 0", renderLight.up);
        spawnArgs.GetVector("right", "0 0 0", renderLight.right);
        renderLight.end = renderLight.target;
    }
    FlareEvent("hideSurface");
    soundOn = spawnArgs.GetString("snd_on", "");
    soundOff = spawnArgs.GetString("snd_off", "");
    // This is the wanted state. The light comes on when the seat is activated, not here.
    lightOn = spawnArgs.GetInt("start_on", "1") != 0;
    lightHandle = -1;
}

// Asks the vehicle to show or hide the flare surface named in the definition. Without that key, a
// vehicle or the event, nothing happens. Spawn already calls this, so the part must have been set
// up with its vehicle by then.
void wzVehicleLight::FlareEvent(const char* eventName) {
    const char* surface = spawnArgs.GetString("flaresurface", "");
    wzVehicle* owner = Vehicle();
    const hxEventDef* event = hxEventDef::FindEvent(eventName);
    if (surface[0] != '\0' && owner != nullptr && event != nullptr) owner->ProcessEvent(event, surface);
}

// The switch sounds play on the vehicle entity, on this part's channel, and need no emitter of
// their own.
void wzVehicleLight::StartPartSound(const hxStr& shaderName) {
    wzVehicle* owner = Vehicle();
    if (shaderName.Length() == 0 || owner == nullptr) return;
    owner->StartSoundShaderOnChannel(ShaderNamed(shaderName.Text()), soundChannel, 0, false, nullptr);
}

void wzVehicleLight::TurnOn() {
    if (lightHandle == -1 && gameLocal.renderWorld != nullptr) {
        lightHandle = gameLocal.renderWorld->CreateLightDef(renderLight);
    }
    StartPartSound(soundOn);
    FlareEvent("showSurface");
    // The new light was created at the place last stored in renderLight; this moves it to where
    // the vehicle is now.
    UpdateLight();
}

void wzVehicleLight::TurnOff() {
    // The off sound is tied to a light that was really lit, so deactivating a seat whose light is
    // already off stays silent. The flare is hidden in either case.
    if (lightHandle != -1) {
        if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeLightDef(lightHandle);
        lightHandle = -1;
        StartPartSound(soundOff);
    }
    FlareEvent("hideSurface");
}

void wzVehicleLight::Activate(bool on) {
    wzVehiclePart::Activate(on);
    // lightOn is read but not changed, so a light the occupant switched off stays off when the
    // seat is activated again.
    if (on && lightOn) {
        TurnOn();
    } else {
        TurnOff();
    }
}

void wzVehicleLight::HandleImpulse(int impulse) {
    if (impulse != LIGHT_IMPULSE) return;
    lightOn = !lightOn;
    if (lightOn) {
        TurnOn();
    } else {
        TurnOff();
    }
}

void wzVehicleLight::UpdateLight() {
    // The description is brought up to date even when no light exists, so it holds the latest
    // place for the next one.
    UpdateTransform();
    renderLight.origin = origin;
    renderLight.axis = axis;
    if (lightHandle != -1 && gameLocal.renderWorld != nullptr) {
        gameLocal.renderWorld->UpdateLightDef(lightHandle, renderLight);
    }
}

void wzVehicleLight::PostThink() {
    if (lightHandle == -1 || !lightOn) return;
    UpdateLight();
}

void wzVehicleLight::Save(hxSaveGame* savefile) const {
    savefile->WriteRenderLight(renderLight);
    savefile->WriteInt(lightHandle);
    savefile->WriteBool(lightOn);
    savefile->WriteString(soundOn.Text());
    savefile->WriteString(soundOff.Text());
}

void wzVehicleLight::Restore(hxRestoreGame* savefile) {
    savefile->ReadRenderLight(renderLight);
    int32_t savedHandle = -1;
    // The handle is read even though its number is of no use any more: it tells whether the light
    // was lit and keeps the following reads in step. The light description has to be read before
    // it, as the new light is made from it.
    savefile->ReadInt(savedHandle);
    // The saved handle named a light of the old world: a lit light gets a fresh one.
    lightHandle = -1;
    if (savedHandle != -1 && !savefile->Failed() && gameLocal.renderWorld != nullptr) {
        lightHandle = gameLocal.renderWorld->CreateLightDef(renderLight);
    }
    savefile->ReadBool(lightOn);
    savefile->ReadString(soundOn);
    savefile->ReadString(soundOff);
}

// ---- wzVehicleThruster ------------------------------------------------------------------------

void wzVehicleThruster::Spawn() {
    force = spawnArgs.GetFloat("force", "0");
    forceAxis = spawnArgs.GetInt("forceAxis", "0");
    const char* key = spawnArgs.GetString("key", "");
    // The key is compared without regard to case. An unknown or missing one leaves INPUT_NONE, for
    // which ApplyForces finds no movement and does nothing.
    inputKey = INPUT_NONE;
    if (hxStr::CompareNoCase(key, "forward") == 0) inputKey = 0;
    if (hxStr::CompareNoCase(key, "right") == 0) inputKey = 1;
    if (hxStr::CompareNoCase(key, "up") == 0) inputKey = 2;
    // The bad value is kept after the warning; ApplyForces tests the range again before it indexes
    // the axis.
    if (forceAxis < 0 || forceAxis > 2) {
        gameLocal.Warning("vehicle thruster forceAxis %d is not 0, 1 or 2: it pushes nothing", forceAxis);
    }
}

void wzVehicleThruster::ApplyForces() {
    if (!IsActive() || position == nullptr || forceAxis < 0 || forceAxis > 2) return;
    int move = 0;
    if (inputKey == 0) move = position->cmd.forwardmove;
    if (inputKey == 1) move = position->cmd.rightmove;
    if (inputKey == 2) move = position->cmd.upmove;
    // The movement is a whole number, so the clamp leaves exactly -1, 0 or 1: a forwardmove of 127
    // pushes no harder than one of 1.
    const float input = std::clamp(static_cast<float>(move), -1.0f, 1.0f);
    if (input == 0.0f) return;
    UpdateTransform();
    wzVehicle* owner = Vehicle();
    if (owner == nullptr || owner->physics == nullptr) return;
    // With force 500 and a backward move the impulse is -500 along the chosen axis. A negative
    // force turns the push round.
    const hxVec3 impulse = axis[forceAxis] * (force * input);
    owner->physics->ApplyImpulseAt(0, origin, impulse);
    if (g_debugVehicle.IntegerValue() == 2 && gameLocal.renderWorld != nullptr) {
        const hxVec4 cyan(0.0f, 1.0f, 1.0f, 1.0f);
        gameLocal.renderWorld->DrawDebugBounds(cyan, hxBounds(hxVec3(-4.0f, -4.0f, -4.0f), hxVec3(4.0f, 4.0f, 4.0f)),
                                               origin, 0, false);
        // The arrow has a fixed length of 100 and takes just its direction from the force, so it
        // shows where the push goes, not how strong it is.
        const float sign = force < 0.0f ? -1.0f : 1.0f;
        gameLocal.renderWorld->DrawDebugArrow(cyan, origin, origin + axis[forceAxis] * (100.0f * input * sign), 10, 0);
    }
}

void wzVehicleThruster::Save(hxSaveGame* savefile) const {
    savefile->WriteFloat(force);
    savefile->WriteInt(forceAxis);
    savefile->WriteInt(inputKey);
}

void wzVehicleThruster::Restore(hxRestoreGame* savefile) {
    savefile->ReadFloat(force);
    savefile->ReadInt(forceAxis);
    savefile->ReadInt(inputKey);
}
