// hxLight: a light entity.
#include "matchmod/mapents/Light.h"

#include "baselib/Lib.h"
#include "baselib/math/Math.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Thread.h"
#include "matchmod/physics/ClipModel.h"
#include "renderer/Material.h"
#include "sound/SoundShader.h"
#include "renderer/ModelManager.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundEmitter.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <cmath>

// Drives one render light and an optional model from a single map entity, including brightness
// levels, blinking, fades, breaking and a flicker timer. Brightness is activeLevel over
// levelCount: ApplyColorRule scales fullColor by it into shader parms 0 to 2 of both light and
// model, and PushLight and PushModel hand the result to the render world. Switching goes through
// TurnOn and TurnOff, which may leave the last step to a posted "done blinking" event. FrameUpdate
// advances fades and then SubmitVisuals re-places the light on its body. PackSnapshot and
// UnpackSnapshot carry the state to clients.
constinit const hxEventDef EV_SetShader(FAMILY_EVENT, "setShader", "s");
constinit const hxEventDef EV_GetLightParm(FAMILY_EVENT, "getLightParm", "d", 'f');
constinit const hxEventDef EV_SetLightParm(FAMILY_EVENT, "setLightParm", "df");
constinit const hxEventDef EV_SetLightParms(FAMILY_EVENT, "setLightParms", "ffff");
constinit const hxEventDef EV_SetRadiusXYZ(FAMILY_EVENT, "setRadiusXYZ", "fff");
constinit const hxEventDef EV_SetRadius(FAMILY_EVENT, "setRadius", "f");
constinit const hxEventDef EV_On(FAMILY_EVENT, "On");
constinit const hxEventDef EV_Off(FAMILY_EVENT, "Off");
constinit const hxEventDef EV_FadeOutLight(FAMILY_EVENT, "fadeOutLight", "f");
constinit const hxEventDef EV_FadeInLight(FAMILY_EVENT, "fadeInLight", "f");
constinit const hxEventDef EV_SetLightGUI(FAMILY_EVENT, "setLightGUI", "s");
constinit const hxEventDef EV_SetCurrentLightLevel(FAMILY_EVENT, "setCurrentLightLevel", "d");
constinit const hxEventDef EV_SetMaxLightLevel(FAMILY_EVENT, "setMaxLightLevel", "d");
constinit const hxEventDef EV_IsOn(FAMILY_EVENT, "isOn", nullptr, 'f');
constinit const hxEventDef EV_Break(FAMILY_EVENT, "break", "ef");
constinit const hxEventDef EV_DoneBlinking(FAMILY_EVENT, "doneBlinking");
constinit const hxEventDef EV_DoneBlinkingOff(FAMILY_EVENT, "doneBlinkingOff");
constinit const hxEventDef EV_LightTimer(FAMILY_EVENT, "<lightTimer>");

namespace {
// Holds the address of each event defined above; an event added there also needs an entry here to
// belong to the hxLight family, and a handler in the class table to have an effect on a light.
const hxEventDef* const lightEventList[] = {
    &EV_SetShader,
    &EV_GetLightParm,
    &EV_SetLightParm,
    &EV_SetLightParms,
    &EV_SetRadiusXYZ,
    &EV_SetRadius,
    &EV_On,
    &EV_Off,
    &EV_FadeOutLight,
    &EV_FadeInLight,
    &EV_SetLightGUI,
    &EV_SetCurrentLightLevel,
    &EV_SetMaxLightLevel,
    &EV_IsOn,
    &EV_Break,
    &EV_DoneBlinking,
    &EV_DoneBlinkingOff,
    &EV_LightTimer,
};
}  // namespace

constinit const hxEventFamily hxLightEvents("hxLight", lightEventList);

// Several names differ from what they run: activation goes to Event_ToggleOnOff, which may also
// break the light or step its level, and the post-spawn event goes to Event_SetSoundHandles, which
// links the targeted lights to this one.
HX_CLASS_DECLARATION_EVENTS(hxEntity, hxLight)
HX_EVENT(EV_SetShader, hxLight::Event_SetShader)
HX_EVENT(EV_GetLightParm, hxLight::Event_GetLightParm)
HX_EVENT(EV_SetLightParm, hxLight::Event_SetLightParm)
HX_EVENT(EV_SetLightParms, hxLight::Event_SetLightParms)
HX_EVENT(EV_SetRadiusXYZ, hxLight::Event_SetRadiusXYZ)
HX_EVENT(EV_SetRadius, hxLight::Event_SetRadius)
HX_EVENT(EV_Hide, hxLight::Event_Hide)
HX_EVENT(EV_Show, hxLight::Event_Show)
HX_EVENT(EV_On, hxLight::Event_On)
HX_EVENT(EV_Off, hxLight::Event_Off)
HX_EVENT(EV_Activate, hxLight::Event_ToggleOnOff)
HX_EVENT(EV_PostSpawn, hxLight::Event_SetSoundHandles)
HX_EVENT(EV_FadeOutLight, hxLight::Event_FadeOut)
HX_EVENT(EV_FadeInLight, hxLight::Event_FadeIn)
HX_EVENT(EV_SetLightGUI, hxLight::Event_SetLightGUI)
HX_EVENT(EV_SetCurrentLightLevel, hxLight::Event_SetCurrentLightLevel)
HX_EVENT(EV_SetMaxLightLevel, hxLight::Event_SetMaxLightLevel)
HX_EVENT(EV_IsOn, hxLight::Event_IsOn)
HX_EVENT(EV_Break, hxLight::Event_BecomeBroken)
HX_EVENT(EV_DoneBlinking, hxLight::Event_DoneBlinking)
HX_EVENT(EV_DoneBlinkingOff, hxLight::Event_DoneBlinkingOff)
HX_EVENT(EV_Earthorvan, hxLight::Event_Earthorvan)
HX_EVENT(EV_LightTimer, hxLight::Event_LightTimer)
HX_END_CLASS

namespace {

constexpr int LIGHT_SOUND_WORLD = 1;

// A float truncated toward zero into an integer field of that many bits (signed when signedBits).
int32_t TruncateToField(float value, int bits, bool signedBits) {
    // The limits are doubles because a float cannot hold 2147483647 exactly. A signed 16-bit field
    // gives -32768 to 32767, an unsigned one 0 to 65535.
    const double low = signedBits ? -std::ldexp(1.0, bits - 1) : 0.0;
    const double high = signedBits ? std::ldexp(1.0, bits - 1) - 1.0 : std::ldexp(1.0, bits) - 1.0;
    // Only NaN differs from itself. It would pass through the clamp, and converting it to an
    // integer is undefined.
    if (!(value == value)) return 0;
    const double whole = std::trunc(double(value));
    // The step through 64 bits gives the top of an unsigned 32-bit field, 4294967295, a type that
    // can hold it before it is narrowed.
    return int32_t(int64_t(std::clamp(whole, low, high)));
}

// Seconds to milliseconds, rounded and kept within an int.
int SecondsToClampedMs(float seconds, bool round) {
    // NaN becomes 0 here, since the clamp below would not stop it.
    if (!(seconds == seconds)) return 0;
    double ms = double(seconds) * 1000.0;
    // 0.0625 s is 62.5 ms: 63 when rounding, 62 when truncating. Halves round upward, so -62.5
    // gives -62.
    ms = round ? std::floor(ms + 0.5) : std::trunc(ms);
    // Clamped while still a double, because converting an out-of-range value to int is undefined.
    return int(std::clamp(ms, -2147483648.0, 2147483647.0));
}

// The key's value; null when the key is missing.
const char* KeyText(const hxDict& args, const char* key) {
    // A key with an empty value still counts as present, so StartBlink takes the blink path for
    // it.
    const hxKeyValue* kv = args.FindKey(key);
    return kv != nullptr ? kv->Value().Text() : nullptr;
}

// The result can be null and callers store it straight into renderLight.material, so code that
// reads the material has to test it first, as Spawn and Restore do before IsAmbientLight.
const hxMaterial* MaterialNoDefault(const char* name) {
    return declManager != nullptr ? declManager->FindMaterial(name, false) : nullptr;
}

}  // namespace

// The zero matrix is no rotation; SubmitVisuals writes the real axis from lightAxisOffset and the
// body's axis.
hxLight::hxLight() {
    renderLight = hxRenderLightParms{};
    renderLight.axis = hxMat3::ZERO;
    renderLight.detailLevel = 10.0f;
}

// Both the render world and the ambient list refer to this light outside the object, so both ties
// are cut here. Without a render world there is nothing to free and only the handle is cleared.
hxLight::~hxLight() {
    if (lightDefHandle != -1 && gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeLightDef(lightDefHandle);
    lightDefHandle = -1;
    // The client's snapshot reader walks this list every snapshot.
    for (int i = gameLocal.ambientLightEntities.Num() - 1; i >= 0; i--) {
        // Walking from the end keeps the indexes still to be visited valid after a removal. A
        // pointer left in the list would dangle once this object is gone.
        if (gameLocal.ambientLightEntities[i] == this) gameLocal.ambientLightEntities.RemoveIndex(i);
    }
}

// Order matters: offsets, colour and levels have to be in place before TurnOff can be called for
// "start_off", because that already computes a colour and pushes the light.
void hxLight::Spawn() {
    if (!::RenderLightFromSpawnArgs(spawnArgs, renderLight)) {
        gameLocal.Warning("Removing invalid light named: %s", NameText());
        // Removal is posted rather than done at once, since Spawn is still running on this object.
        // The early return leaves the remaining fields at their initial values.
        PostEventAfterMs(&EV_Remove, 0);
        return;
    }
    const hxVec3 physicsOrigin = physics->OriginOf(0);
    const hxMat3 physicsAxis = physics->AxisOf(0);
    const hxVec3 delta = renderLight.origin - physicsOrigin;
    // Dot products with the body's axes turn the world offset into the body's frame. With the body
    // at (100, 0, 0), axis[0] = (0, 1, 0) and the light at (100, 8, 0), delta is (0, 8, 0) and the
    // first component becomes 8; SubmitVisuals later adds 8 * axis[0] and arrives at (100, 8, 0)
    // again.
    lightOffset = hxVec3(physicsAxis[0] * delta, physicsAxis[1] * delta, physicsAxis[2] * delta);
    // For a rotation the transpose is the inverse, so lightAxisOffset times the body's current
    // axis gives the light's axis back in SubmitVisuals.
    lightAxisOffset = renderLight.axis * physicsAxis.Transpose();

    // Kept apart from the shader parms because those hold the colour already scaled by the level;
    // scaling them again on each change would darken the light for good.
    fullColor = hxVec3(renderLight.shaderParms[0], renderLight.shaderParms[1], renderLight.shaderParms[2]);
    levelCount = spawnArgs.GetInt("levels", "1");
    // A light starts at its highest level and counts down to 0, which is off, so at least one
    // level is needed.
    activeLevel = levelCount;
    if (levelCount < 1) gameLocal.Error("Invalid light level set on entity #%d(%s)", entityNumber, NameText());

    if (const char* demonic = KeyText(spawnArgs, "mat_demonic"); demonic != nullptr && declManager != nullptr) {
        declManager->FindMaterial(demonic, true);
    }
    renderEntity.material2 = renderLight.material;
    lightDefHandle = -1;
    renderLight.prelightModel = nullptr;
    if (name.Length() > 0 && renderModelManager != nullptr) {
        // The model is found by the entity's name: a light named "lamp_3" looks for
        // "_prelight_lamp_3". None found leaves the pointer null.
        hxStr prelight("_prelight_");
        prelight.AppendText(name.Text());
        renderLight.prelightModel = renderModelManager->LookupModelNoDefault(prelight.Text());
    }

    // With a "snd_blinkOff" key the level does not drop here but when EV_DoneBlinkingOff arrives.
    if (spawnArgs.GetBool("start_off", "0")) TurnOff();

    health = spawnArgs.GetInt("health", "0");
    brokenModelName = spawnArgs.GetString("broken", "");
    breaksOnActivate = spawnArgs.GetBool("break", "0");
    activateCount = spawnArgs.GetInt("count", "1");
    activateTally = 0;
    fadeStartColor = fadeEndColor = hxVec4(1.0f, 1.0f, 1.0f, 1.0f);
    // An end time of 0 means that no fade is running; FrameUpdate tests for it.
    fadeStartTime = fadeEndTime = 0;

    // Only a light with health can be broken by damage, and it needs a model. The "break" key and
    // EV_Break reach BecomeBroken without health.
    if (health != 0) {
        const hxStr model = spawnArgs.GetString("model", "");
        if (model.Length() == 0) {
            gameLocal.Error("Breakable light without a model set on entity #%d(%s)", entityNumber, NameText());
        }
        SetFlag(EF_TAKEDAMAGE, true);
        if (model.Length() > 0 && brokenModelName.Length() == 0) {
            const char* dot = std::strchr(model.Text(), '.');
            // The name is split at its first dot: "models/lamp.lwo" gives p = 11 and so
            // "models/lamp_broken.lwo". Without a dot the suffix goes at the end.
            const int p = dot != nullptr ? int(dot - model.Text()) : model.Length();
            hxStr derived;
            if (p > 0) {
                for (int i = 0; i < p; i++) derived.AppendChar(model.Text()[i]);
                derived.AppendText("_broken");
                derived.AppendText(model.Text() + p);
            }
            brokenModelName = derived;
            // A derived name is only a try, so a missing model clears it and BecomeBroken falls
            // back to "hideModelOnBreak". A name given by the "broken" key must exist, hence the
            // error in the other branch.
            if (brokenModelName.Length() > 0 &&
                (renderModelManager == nullptr || renderModelManager->LookupModelNoDefault(brokenModelName.Text()) == nullptr)) {
                brokenModelName = "";
            }
        } else if (brokenModelName.Length() > 0 &&
                   (renderModelManager == nullptr ||
                    renderModelManager->LookupModelNoDefault(brokenModelName.Text()) == nullptr)) {
            gameLocal.Error("Model '%s' not found for entity %d(%s)", brokenModelName.Text(), entityNumber, NameText());
        }
        physics->AssignContents(spawnArgs.GetBool("nonsolid", "0") ? 0 : CONTENTS_SOLID);
    }

    // This event and the gui event below run from the queue after Spawn has returned, because they
    // look at other entities, which may not have spawned yet.
    PostEventAfterMs(&EV_PostSpawn, 0);
    if (const char* gui = KeyText(spawnArgs, "light_gui")) PostEventAfterMs(&EV_SetLightGUI, 0, gui);

    // A wait above 0 changes what activation does: it starts and stops the timer instead of
    // stepping the level.
    flickerWait = spawnArgs.GetFloat("wait", "0");
    flickerRandom = spawnArgs.GetFloat("random", "0");
    renderLight.globalLight = spawnArgs.GetBool("globalLight", "0");
    RefreshVisualsAndSound();

    if (renderLight.material != nullptr && renderLight.material->IsAmbientLight()) {
        bool listed = false;
        // The list is searched first so that the light is entered once. Ambient lights are also
        // taken out of network sync, so their state does not travel by snapshot.
        for (int i = 0; i < gameLocal.ambientLightEntities.Num(); i++) listed |= gameLocal.ambientLightEntities[i] == this;
        if (!listed) gameLocal.ambientLightEntities.Append(this);
        SetFlag(EF_NETWORK_SYNC, false);
    }
}

// Restore reads the same fields in the same order, so a field added, moved or removed here must
// change there too. The light handle is not written, because it only means something to the render
// world that issued it.
void hxLight::Save(hxSaveGame* savefile) const {
    savefile->WriteRenderLight(renderLight);
    // Only the fact that there was a prelight model is stored; Restore looks the model up again by
    // name and uses this flag to notice that it has gone.
    savefile->WriteBool(renderLight.prelightModel != nullptr);
    savefile->WriteVec3(lightOffset);
    savefile->WriteMat3(lightAxisOffset);
    savefile->WriteString(brokenModelName.Text());
    savefile->WriteInt(levelCount);
    savefile->WriteInt(activeLevel);
    savefile->WriteVec3(fullColor);
    savefile->WriteBool(breaksOnActivate);
    savefile->WriteInt(activateCount);
    savefile->WriteInt(activateTally);
    savefile->WriteObject(masterLight.GetEntity());
    savefile->WriteVec4(fadeStartColor);
    savefile->WriteVec4(fadeEndColor);
    savefile->WriteInt(fadeStartTime);
    savefile->WriteInt(fadeEndTime);
    savefile->WriteInt(guiSourceEntity.GetSpawnId());
    savefile->WriteBool(soundHaltedByOff);
}

void hxLight::Restore(hxRestoreGame* savefile) {
    // The flicker times are not in the save, so they come from the spawn keys again.
    flickerWait = spawnArgs.GetFloat("wait", "0");
    flickerRandom = spawnArgs.GetFloat("random", "0");
    savefile->ReadRenderLight(renderLight);
    bool hadPrelight = false;
    savefile->ReadBool(hadPrelight);
    savefile->ReadVec3(lightOffset);
    savefile->ReadMat3(lightAxisOffset);
    savefile->ReadString(brokenModelName);
    savefile->ReadInt(levelCount);
    savefile->ReadInt(activeLevel);
    savefile->ReadVec3(fullColor);
    savefile->ReadBool(breaksOnActivate);
    savefile->ReadInt(activateCount);
    savefile->ReadInt(activateTally);
    hxClass* master = nullptr;
    savefile->ReadObject(master);
    // The type is checked before the cast below. Any entity is accepted here, and MasterLight
    // narrows it to a light when it is used.
    if (!savefile->Failed() && master != nullptr && !master->IsType(hxEntity::Type)) {
        savefile->Error("hxLight::Restore: the master light of '%s' is a %s", NameText(), master->GetClassname());
    }
    // A failed read leaves nothing dependable in master, so it must not reach the handle.
    if (savefile->Failed()) return;
    masterLight.Set(static_cast<hxEntity*>(master));
    savefile->ReadVec4(fadeStartColor);
    savefile->ReadVec4(fadeEndColor);
    savefile->ReadInt(fadeStartTime);
    savefile->ReadInt(fadeEndTime);
    int32_t guiSource = 0;
    savefile->ReadInt(guiSource);
    guiSourceEntity.SetSpawnId(guiSource);
    savefile->ReadBool(soundHaltedByOff);
    if (savefile->Failed()) return;

    if (name.Length() > 0 && renderModelManager != nullptr) {
        hxStr prelight("_prelight_");
        prelight.AppendText(name.Text());
        renderLight.prelightModel = renderModelManager->LookupModelNoDefault(prelight.Text());
    }
    if (hadPrelight && renderLight.prelightModel == nullptr) {
        // The missing model stops a developer's run with an error, while others get a warning and
        // the light goes on without it.
        if (developer.BoolValue()) {
            gameLocal.Error("hxLight::Restore: prelightModel '_prelight_%s' not found", NameText());
        } else {
            gameLocal.Warning("hxLight::Restore: prelightModel '_prelight_%s' not found", NameText());
        }
    }
    // The ambient list is the map's, not the save's: a restored ambient light joins it again.
    if (renderLight.material != nullptr && renderLight.material->IsAmbientLight()) {
        bool listed = false;
        for (int i = 0; i < gameLocal.ambientLightEntities.Num(); i++) listed |= gameLocal.ambientLightEntities[i] == this;
        if (!listed) gameLocal.ambientLightEntities.Append(this);
    }
    // Cleared before PushLight, which would otherwise update a handle from the earlier world
    // instead of creating a new light.
    lightDefHandle = -1;
    ApplyColorRule();
    PushLight();
    PushModel();
}

void hxLight::ApplySpawnArgChanges(const hxDict* source) {
    hxEntity::ApplySpawnArgChanges(source);
    if (source != nullptr) source->Print();
    // A null source means that the entity's own keys are read again.
    const hxDict& args = source != nullptr ? *source : spawnArgs;
    // The old emitter goes before the sound keys are read anew, and a sound that does not wait for
    // a trigger is then started on a fresh one.
    FreeSoundEmitter(true);
    ::RefSoundFromSpawnArgs(args, refSound);
    if (refSound.shader != nullptr && !refSound.waitForTrigger) {
        StartSoundShaderOnChannel(refSound.shader, 0, 0, false, nullptr);
    }
    ::RenderLightFromSpawnArgs(args, renderLight);
    RefreshVisualsAndSound();
}

// Null when no master is set, when it has been removed or when the entity is not a light;
// SubmitVisuals then uses this light's own emitter.
hxLight* hxLight::MasterLight() const {
    hxEntity* master = masterLight.GetEntity();
    return master != nullptr && master->IsType(hxLight::Type) ? static_cast<hxLight*>(master) : nullptr;
}

void hxLight::ApplyColorRule() {
    // Level 1 of 4 gives 0.25, so a full colour of (1, 0.5, 0.25) is shown as (0.25, 0.125,
    // 0.0625). A level count of 0, which setMaxLightLevel can bring, gives black instead of a
    // division by zero. Parm 3 is not scaled.
    const float fraction = levelCount != 0 ? float(activeLevel) / float(levelCount) : 0.0f;
    const hxVec3 color = fullColor * fraction;
    renderLight.shaderParms[0] = renderEntity.shaderParms[0] = color.x;
    renderLight.shaderParms[1] = renderEntity.shaderParms[1] = color.y;
    renderLight.shaderParms[2] = renderEntity.shaderParms[2] = color.z;
}

// Changes to renderLight are not seen until this is called. The first call creates the light and
// later ones update it; without a render world the handle stays -1, so a later call still creates
// it.
void hxLight::PushLight() {
    if (gameLocal.renderWorld == nullptr) return;
    if (lightDefHandle == -1) {
        lightDefHandle = gameLocal.renderWorld->CreateLightDef(renderLight);
    } else {
        gameLocal.renderWorld->UpdateLightDef(lightDefHandle, renderLight);
    }
}

void hxLight::PushModel() {
    // A concealed model is not pushed, which is why Event_Show reveals the entity before it calls
    // this.
    if (renderEntity.model == nullptr || IsConcealed() || gameLocal.renderWorld == nullptr) return;
    if (modelDefHandle == -1) {
        modelDefHandle = gameLocal.renderWorld->CreateEntityDef(renderEntity);
    } else {
        gameLocal.renderWorld->UpdateEntityDef(modelDefHandle, renderEntity);
    }
}

// To be called after a change of activeLevel, levelCount or fullColor, since none of them reaches
// the renderer alone.
void hxLight::ApplyLevel() {
    ApplyColorRule();
    PushLight();
    PushModel();
}

bool hxLight::EmitterPlaying() const {
    hxSoundEmitter* emitter =
        soundSystem != nullptr ? soundSystem->EmitterForIndex(LIGHT_SOUND_WORLD, refSound.emitterHandle) : nullptr;
    return emitter != nullptr && emitter->IsChannelPlaying(SND_CHANNEL_ANY);
}

// Returns whether the key exists, not whether the sound played: true tells TurnOn and TurnOff that
// the blink has taken over the sound, and for TurnOff the drop to level 0 as well.
bool hxLight::StartBlink(const char* soundKey, const hxEventDef* done, const char* materialKey) {
    const char* soundName = KeyText(spawnArgs, soundKey);
    if (soundName == nullptr) return false;
    // The blink sound replaces the light's own sound in refSound, so later restarts use it until
    // "snd_doneBlinking" names another.
    refSound.shader = declManager != nullptr ? declManager->FindSound(soundName, true) : nullptr;
    const bool started = StartSoundShaderOnChannel(refSound.shader, SND_CHANNEL_ANY, 0, false, nullptr);
    // Posted even when the sound did not start, so that a light being turned off still gets to
    // level 0 through Event_DoneBlinkingOff.
    PostEventAfterMs(done, started ? 1 : 0);
    soundHaltedByOff = false;
    if (const char* material = KeyText(spawnArgs, materialKey)) {
        renderLight.material = MaterialNoDefault(material);
        RefreshVisualsAndSound();
        SubmitVisuals();
    }
    return true;
}

void hxLight::TurnOn() {
    // Goes to the highest level, whatever step the light was on before.
    activeLevel = levelCount;
    // Holds the negated switch-on time in seconds, -12.5 at 12500 ms, so adding the current time
    // gives the seconds since then.
    renderLight.shaderParms[4] = -(float(gameLocal.gameTime) * 0.001f);
    if (!StartBlink("snd_blinkOn", &EV_DoneBlinking, "mtr_blinkOn")) {
        // Restarts only a sound that TurnOff halted or that was waiting for a trigger; otherwise a
        // light turned on twice would start its sound over.
        if ((soundHaltedByOff || refSound.waitForTrigger) && refSound.shader != nullptr) {
            StartSoundShaderOnChannel(refSound.shader, SND_CHANNEL_ANY, 0, false, nullptr);
            soundHaltedByOff = false;
        }
    }
    ApplyLevel();
    EnableThinking(TH_UPDATEVISUALS);
}

void hxLight::TurnOff() {
    if (!StartBlink("snd_blinkOff", &EV_DoneBlinkingOff, "mtr_blinkOff")) {
        // Without a blink the level drops at once; with one it stays until Event_DoneBlinkingOff,
        // so the light shows while it blinks.
        activeLevel = 0;
        if (EmitterPlaying()) {
            HaltSoundChannel(SND_CHANNEL_ANY, false);
            // Set only when something was playing, so TurnOn does not start a sound that was
            // silent before.
            soundHaltedByOff = true;
        }
    }
    ApplyLevel();
    EnableThinking(TH_UPDATEVISUALS);
}

void hxLight::FadeTo(const hxVec4& color, float seconds) {
    // Starting from the colour now shown lets a new fade replace a running one without a jump.
    fadeStartColor = ColorVec4();
    fadeEndColor = color;
    fadeStartTime = gameLocal.gameTime;
    // Kept within the time field: a huge fade simply never ends.
    const int64_t end = int64_t(gameLocal.gameTime) + SecondsToClampedMs(seconds, true);
    fadeEndTime = int(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX));
    EnableThinking(TH_THINK);
}

void hxLight::FadeIn(float seconds) {
    // The level must be raised first: the fade's colours are scaled by it, and at level 0 the
    // light would stay black.
    activeLevel = levelCount;
    hxVec3 color;
    // The target is the spawn key and not fullColor, because a preceding fade-out has left
    // fullColor black.
    spawnArgs.GetVector("_color", "1 1 1", color);
    FadeTo(hxVec4(color.x, color.y, color.z, 1.0f), seconds);
}

// Only the colour goes to black; activeLevel is not touched, so Event_IsOn goes by the level as it
// was.
void hxLight::FadeOut(float seconds) { FadeTo(hxVec4(0.0f, 0.0f, 0.0f, 1.0f), seconds); }

void hxLight::AssignShader(const char* materialName) {
    renderLight.material = MaterialNoDefault(materialName);
    PushLight();
}

void hxLight::AssignLightParm(int index, float value) {
    // Taken as unsigned so a negative index is out of range too.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(MAX_ENTITY_SHADER_PARMS)) {
        gameLocal.Error("shader parm index (%d) out of range", index);
        return;
    }
    // Values set here for parms 0 to 2 last until the next ApplyColorRule, because fullColor is
    // not changed. AssignLightParms and the colour setters do change it.
    renderLight.shaderParms[index] = value;
    PushLight();
}

void hxLight::AssignRadius(float radius) { AssignRadiusXYZ(radius, radius, radius); }

void hxLight::AssignRadiusXYZ(float x, float y, float z) {
    renderLight.lightRadius = hxVec3(x, y, z);
    PushLight();
}

void hxLight::AssignLightParms(float red, float green, float blue, float alpha) {
    const float parms[4] = {red, green, blue, alpha};
    for (int i = 0; i < 4; i++) renderLight.shaderParms[i] = renderEntity.shaderParms[i] = parms[i];
    // The parms above take the colour unscaled; the stored full colour is scaled by the level from
    // the next ApplyLevel on.
    fullColor = hxVec3(red, green, blue);
    PushLight();
    PushModel();
}

void hxLight::AssignColorRGB(float red, float green, float blue) {
    fullColor = hxVec3(red, green, blue);
    ApplyLevel();
}

void hxLight::AssignColorVec4(const hxVec4& color) {
    fullColor = hxVec3(color.x, color.y, color.z);
    // Alpha goes in directly, as ApplyColorRule covers only red, green and blue.
    renderLight.shaderParms[3] = renderEntity.shaderParms[3] = color.w;
    ApplyLevel();
}

// Gives the colour as shown, with the level already applied; at level 0 after ApplyLevel this is
// black although fullColor is not.
hxVec3 hxLight::ColorVec3() const {
    return hxVec3(renderLight.shaderParms[0], renderLight.shaderParms[1], renderLight.shaderParms[2]);
}

hxVec4 hxLight::ColorVec4() const {
    return hxVec4(renderLight.shaderParms[0], renderLight.shaderParms[1], renderLight.shaderParms[2],
                  renderLight.shaderParms[3]);
}

void hxLight::DropLightDef() {
    if (lightDefHandle != -1 && gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeLightDef(lightDefHandle);
    // The cleared handle makes the next PushLight create the light anew.
    lightDefHandle = -1;
}

bool hxLight::SoundOffsetTransform(hxVec3& origin, hxMat3& axis) const {
    origin = lightOffset + renderLight.lightCenter;
    axis = lightAxisOffset * physics->AxisOf(0);
    return true;
}

// The attacker is passed on as the activator, so it is credited with the blast damage and fires
// the targets.
void hxLight::OnKilled(hxEntity*, hxEntity* attacker, int, const hxVec3&, int) { BecomeBroken(attacker); }

void hxLight::FrameUpdate() {
    if (thinkFlags & TH_THINK) {
        // Fades run only while TH_THINK is set, which FadeTo does.
        if (fadeEndTime > 0) {
            hxVec4 color;
            if (gameLocal.gameTime < fadeEndTime) {
                // From 1000 to 3000, time 1500 gives 0.25, so a fade from white to black stands at
                // 0.75. The divisor is above 0 because the start is not later than the current
                // time and the end is.
                const float f = float(gameLocal.gameTime - fadeStartTime) / float(fadeEndTime - fadeStartTime);
                if (f <= 0.0f) {
                    color = fadeStartColor;
                } else if (f >= 1.0f) {
                    color = fadeEndColor;
                } else {
                    color = fadeStartColor + (fadeEndColor - fadeStartColor) * f;
                }
            } else {
                // The end colour is set exactly rather than by interpolation, whatever the length
                // of the last frame, and the cleared end time marks the fade as over.
                color = fadeEndColor;
                fadeEndTime = 0;
                DisableThinking(TH_THINK);
            }
            AssignColorVec4(color);
        }
        hxEntity* source = guiSourceEntity.GetEntity();
        if (source != nullptr && source->renderEntity.guis[0] != nullptr) {
            // The four numbers of the gui's desktop rectangle serve as red, green, blue and alpha.
            // This comes after the fade, so in a frame with both the gui's colour stands.
            AssignColorVec4(source->renderEntity.guis[0]->DesktopRect());
        }
    }
    // The body moves before SubmitVisuals, which places the light by the body's origin and axis.
    RunPhysicsStep();
    SubmitVisuals();
}

// The qualified name calls this class's step even when a subclass overrides FrameUpdate.
void hxLight::PredictOnClient() { hxLight::FrameUpdate(); }

void hxLight::OpenEditorTool() {
    // The entity editor's light page, or the light editor of its own.
    constexpr int EDITOR_LIGHT_IN_ENTITY_MODE = 0x20;
    constexpr int EDITOR_LIGHT = 0x40;
    if (common != nullptr) {
        common->OpenEditorTool(g_editEntityMode.IntegerValue() == 1 ? EDITOR_LIGHT_IN_ENTITY_MODE : EDITOR_LIGHT,
                               &spawnArgs);
    }
}

void hxLight::SubmitVisuals() {
    if ((thinkFlags & TH_UPDATEVISUALS) == 0) return;
    hxEntity::SubmitVisuals();
    const hxMat3 axis = physics->AxisOf(0);
    renderLight.axis = lightAxisOffset * axis;
    // Undoes the split made in Spawn: the local offset is turned by the current axis and added to
    // the body's origin, so the light follows a moving or bound entity.
    renderLight.origin = physics->OriginOf(0) + lightOffset.x * axis[0] + lightOffset.y * axis[1] + lightOffset.z * axis[2];
    const hxLight* master = MasterLight();
    // A light with a master uses the master's emitter, since Event_SetSoundHandles has freed its
    // own; the whole group then follows one sound.
    const int emitter = master != nullptr ? master->SoundEmitterHandle() : SoundEmitterHandle();
    renderLight.soundEmitter = emitter;
    renderEntity.selector = emitter;
    PushLight();
    PushModel();
}

// Runs on the server and, through EVENT_BECOMEBROKEN, on clients, where the activator is null. It
// leaves activeLevel alone, so a broken light stays lit unless the caller turns it off.
void hxLight::BecomeBroken(hxEntity* activator) {
    // Cleared before the blast and the targets below, so that damage they cause does not break the
    // light a second time.
    SetFlag(EF_TAKEDAMAGE, false);
    if (brokenModelName.Length() > 0) {
        AssignModel(brokenModelName.Text());
        if (!spawnArgs.GetBool("nonsolid", "0")) {
            // The collision shape is rebuilt from the broken model so that it matches what is now
            // drawn.
            physics->SetClipModel(new hxClipModel(brokenModelName.Text()), 1.0f, 0, true);
            physics->AssignContents(CONTENTS_SOLID);
        }
    } else if (spawnArgs.GetBool("hideModelOnBreak", "0")) {
        AssignModel("");
        physics->AssignContents(0);
    }
    // Damage is dealt by the server alone; clients are told of the break and do the visible part
    // themselves.
    if (gameLocal.isServer) {
        ServerSendEvent(EVENT_BECOMEBROKEN, nullptr, false, -1);
        if (const char* damage = KeyText(spawnArgs, "def_damage")) {
            const hxVec3 center = renderEntity.bounds.GetCenter();
            // The centre of the bounds is local, so it is turned by the model's axis before the
            // origin is added. Bounds from (0, 0, 0) to (16, 16, 32) put the blast at the local
            // point (8, 8, 16).
            const hxVec3 origin = renderEntity.origin + center.x * renderEntity.axis[0] +
                                  center.y * renderEntity.axis[1] + center.z * renderEntity.axis[2];
            gameLocal.RadiusDamage(origin, activator, activator, this, this, damage, 1.0f);
        }
    }
    FireTargets(activator);

    const float now = -(float(gameLocal.gameTime) * 0.001f);
    // Parm 4 takes the negated time of the break and parm 7 becomes 1, on light and model alike,
    // so that their materials can react to it together.
    renderEntity.shaderParms[4] = renderLight.shaderParms[4] = now;
    renderEntity.shaderParms[7] = renderLight.shaderParms[7] = 1.0f;

    const char* brokenSound = spawnArgs.GetString("snd_broken", "");
    if (refSound.shader != nullptr || brokenSound[0] != '\0') {
        HaltSoundChannel(SND_CHANNEL_ANY, false);
        const hxSoundShader* sound = nullptr;
        // A light that has a sound plays that sound's alternative; "snd_broken" is used by name
        // only when it has none.
        if (refSound.shader != nullptr) {
            sound = refSound.shader->AltSound();
        } else if (declManager != nullptr) {
            sound = declManager->FindSound(brokenSound, true);
        }
        hxSoundEmitter* emitter =
            soundSystem != nullptr ? soundSystem->EmitterForIndex(LIGHT_SOUND_WORLD, refSound.emitterHandle) : nullptr;
        if (sound != nullptr && emitter != nullptr) {
            emitter->UpdateEmitter(refSound.origin, refSound.velocity, refSound.listenerId, &refSound.parms);
            // Started on the emitter directly, which leaves refSound.shader as it was.
            emitter->StartSound(sound, SND_CHANNEL_ANY, 0.0f, 0);
        }
    }
    if (const char* material = spawnArgs.GetString("mtr_broken", ""); material[0] != '\0') {
        renderLight.material = MaterialNoDefault(material);
        PushLight();
    }
    RefreshVisualsAndSound();
}

void hxLight::ExportSpawnArgs(hxDict& out) const {
    for (int i = 0; i < spawnArgs.Count(); i++) {
        const hxKeyValue* kv = spawnArgs.PairAt(i);
        const hxStr& key = kv->Key();
        // The words are matched anywhere in the key, not just at its start, so "my_editor_note" is
        // left out as well.
        if (key.FindText("editor_", false) >= 0 || key.FindText("parse_", false) >= 0) continue;
        out.Set(key.Text(), kv->Value().Text());
    }
}

// UnpackSnapshot reads the same fields with the same widths in the same order; a change to one
// side shifts every later field on the other.
void hxLight::PackSnapshot(hxDeltaBitMsg& msg) const {
    physics->PackSnapshot(msg);
    PackBindState(msg);
    msg.WriteBits(activeLevel, 8);
    msg.WriteBits(int32_t(Color3ToDword(fullColor)), 32);
    // Five exponent and ten mantissa bits keep about three digits: between 256 and 512 the step is
    // 0.25, so a radius of 300.3 arrives as 300.25.
    msg.WriteBits(hxMath::FloatToBits(renderLight.lightRadius.x, 5, 10), 16);
    msg.WriteBits(hxMath::FloatToBits(renderLight.lightRadius.y, 5, 10), 16);
    msg.WriteBits(hxMath::FloatToBits(renderLight.lightRadius.z, 5, 10), 16);
    msg.WriteBits(int32_t(ColorToDword(ColorVec4())), 32);
    msg.WriteBits(hxMath::FloatToBits(renderLight.shaderParms[3], 5, 10), 16);
    // Only whole seconds are sent: -12.5 arrives as -12.
    msg.WriteBits(TruncateToField(renderLight.shaderParms[4], 32, true), 32);
    // The negative width marks a signed field, and the reader has to pass the same -16.
    msg.WriteBits(TruncateToField(renderLight.shaderParms[7], 16, true), -16);
    PackColorState(msg);
}

void hxLight::UnpackSnapshot(hxDeltaBitMsg& msg) {
    const int oldLevel = activeLevel;
    const hxVec3 oldColor = fullColor;
    physics->UnpackSnapshot(msg);
    UnpackBindState(msg);
    const int level = msg.ReadBits(8);
    // A changed level goes through TurnOn or TurnOff instead of being stored, so the client also
    // gets the blink sound, the material and the halt of the sound.
    if (level != oldLevel) {
        if (level != 0) {
            TurnOn();
        } else {
            TurnOff();
        }
    }
    DwordToColor3(uint32_t(msg.ReadBits(32)), fullColor);
    renderLight.lightRadius.x = hxMath::BitsToFloat(msg.ReadBits(16), 5, 10);
    renderLight.lightRadius.y = hxMath::BitsToFloat(msg.ReadBits(16), 5, 10);
    renderLight.lightRadius.z = hxMath::BitsToFloat(msg.ReadBits(16), 5, 10);
    hxVec4 color;
    DwordToColor(uint32_t(msg.ReadBits(32)), color);
    renderLight.shaderParms[0] = color.x;
    renderLight.shaderParms[1] = color.y;
    renderLight.shaderParms[2] = color.z;
    renderLight.shaderParms[3] = color.w;
    // Replaces the alpha just read from the packed colour with the separately sent value, which is
    // not limited to one byte.
    renderLight.shaderParms[3] = hxMath::BitsToFloat(msg.ReadBits(16), 5, 10);
    renderLight.shaderParms[4] = float(msg.ReadBits(32));
    renderLight.shaderParms[7] = float(msg.ReadBits(-16));
    UnpackColorState(msg);
    if (msg.HasChanged()) {
        // TurnOn and TurnOff above still worked with the old full colour, so the rule is applied
        // again now that the new one has been read.
        if (activeLevel != oldLevel || !(fullColor == oldColor)) ApplyColorRule();
        PushLight();
        PushModel();
    }
}

bool hxLight::HandleClientEvent(int event, int time, const hxBitMsg& msg) {
    if (event == EVENT_BECOMEBROKEN) {
        // The message names no activator, so null is passed on to the targets.
        BecomeBroken(nullptr);
        return true;
    }
    return hxEntity::HandleClientEvent(event, time, msg);
}

void hxLight::Event_GetLightParm(int index) {
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(MAX_ENTITY_SHADER_PARMS)) {
        gameLocal.Error("shader parm index (%d) out of range", index);
        // A script waiting for the result still gets a number after the error.
        hxThread::ReturnFloat(0.0f);
        return;
    }
    hxThread::ReturnFloat(renderLight.shaderParms[index]);
}

void hxLight::Event_Hide() {
    Conceal();
    PushModel();
    // Concealing affects the model; the light itself goes dark only by being turned off.
    TurnOff();
}

void hxLight::Event_Show() {
    Reveal();
    PushModel();
    TurnOn();
}

void hxLight::Event_ToggleOnOff(hxEntity* activator) {
    if (flickerWait > 0.0f) {
        // A posted timer means that the light is flickering: activation stops it and leaves the
        // light as it is at that moment. Otherwise the first step is taken at once, and it posts
        // the next.
        if (EventIsPosted(&EV_LightTimer)) {
            CancelEvents(&EV_LightTimer);
        } else {
            ProcessEvent(&EV_LightTimer);
        }
        return;
    }
    // With "count" 3 the first two activations only count; the third acts and starts the tally
    // again.
    if (++activateTally < activateCount) return;
    activateTally = 0;
    if (breaksOnActivate) {
        BecomeBroken(activator);
        // Breaks once; later activations step the level as on any other light.
        breaksOnActivate = false;
    } else if (activeLevel == 0) {
        // With three levels, activations lead from 3 to 2, 1 and 0, then back to 3. Intermediate
        // steps only change the brightness, while the two ends also handle sound and blinking.
        TurnOn();
    } else if (--activeLevel == 0) {
        TurnOff();
    } else {
        ApplyLevel();
    }
}

void hxLight::Event_SetSoundHandles() {
    // Without an emitter of its own this light has no sound to share, so its targets keep theirs.
    if (soundSystem == nullptr || soundSystem->EmitterForIndex(LIGHT_SOUND_WORLD, refSound.emitterHandle) == nullptr) {
        return;
    }
    for (int i = 0; i < targets.Num(); i++) {
        hxEntity* target = targets[i].GetEntity();
        if (target == nullptr) continue;
        if (target->IsType(hxLight::Type)) {
            hxLight* light = static_cast<hxLight*>(target);
            light->masterLight.Set(this);
            // The target's emitter is freed after its master is set, so its next SubmitVisuals
            // picks up this light's emitter.
            light->FreeSoundEmitter(true);
            light->renderEntity.selector = renderEntity.selector;
            light->RefreshVisualsAndSound();
        } else if (target->IsType(hxStaticEntity::Type)) {
            // A static model takes over this light's material and emitter, so that it can change
            // in step with the light.
            target->renderEntity.material2 = renderLight.material;
            target->renderEntity.selector = renderEntity.selector;
        }
    }
}

void hxLight::Event_SetLightGUI(const char* entityName) {
    hxEntity* source = gameLocal.FindEntity(entityName);
    guiSourceEntity.Set(source);
    hxEntity* resolved = guiSourceEntity.GetEntity();
    if (source != nullptr && resolved != nullptr && resolved->renderEntity.guis[0] != nullptr) {
        // FrameUpdate reads the gui's colour only while this flag is set.
        EnableThinking(TH_THINK);
    } else {
        guiSourceEntity.SetSpawnId(0);
    }
}

void hxLight::Event_SetCurrentLightLevel(int level) {
    // Changes the brightness alone: no blink, no sound and no change of parm 4, unlike TurnOn and
    // TurnOff.
    activeLevel = level;
    ApplyLevel();
}

void hxLight::Event_SetMaxLightLevel(int level) {
    levelCount = level;
    ApplyLevel();
}

void hxLight::Event_IsOn() { hxThread::ReturnFloat(activeLevel != 0 ? 1.0f : 0.0f); }

void hxLight::Event_BecomeBroken(hxEntity* activator, float turnOff) {
    BecomeBroken(activator);
    if (turnOff != 0.0f) TurnOff();
}

void hxLight::Event_DoneBlinking() {
    if (const char* material = KeyText(spawnArgs, "mtr_doneBlinking")) {
        renderLight.material = MaterialNoDefault(material);
        RefreshVisualsAndSound();
        SubmitVisuals();
    }
    const char* sound = KeyText(spawnArgs, "snd_doneBlinking");
    // "doneBlinkingNoSound" wins over "snd_doneBlinking". The value "none" also just stops the
    // blink sound, and with neither key it plays on.
    if (spawnArgs.GetBool("doneBlinkingNoSound", "0")) {
        HaltSoundChannel(SND_CHANNEL_ANY, false);
    } else if (sound != nullptr) {
        HaltSoundChannel(SND_CHANNEL_ANY, false);
        if (hxStr::CompareNoCase(sound, "none") != 0) {
            refSound.shader = declManager != nullptr ? declManager->FindSound(sound, true) : nullptr;
            StartSoundShaderOnChannel(refSound.shader, SND_CHANNEL_ANY, 0, false, nullptr);
            soundHaltedByOff = false;
        }
    }
}

void hxLight::Event_DoneBlinkingOff() {
    // The part of TurnOff that was put off while the blink ran.
    activeLevel = 0;
    ApplyLevel();
    if (EmitterPlaying()) {
        HaltSoundChannel(SND_CHANNEL_ANY, false);
        soundHaltedByOff = true;
    }
}

void hxLight::Event_Earthorvan(float requirePvs) {
    float chance = 0.0f;
    // Without the "orvanChance" key the light takes no part. With 0.3, draws above 0.3 are
    // ignored, so it reacts to roughly three in ten events.
    if (!spawnArgs.GetFloat("orvanChance", "0", chance)) return;
    if (RandomFloatRange(0.0f, 1.0f) > chance) return;
    if (requirePvs != 0.0f && !gameLocal.InPlayerPVS(this)) return;
    if (spawnArgs.GetBool("orvanBreak", "0")) {
        // The key is rewritten so that the light breaks once; later events make it go dark for a
        // while instead.
        spawnArgs.Set("orvanBreak", "0");
        BecomeBroken(gameLocal.world);
        return;
    }
    TurnOff();
    // Comes back by event after "orvanOffTime" seconds, 1000 ms by default, at its highest level.
    PostEventAfterMs(&EV_On, SecondsToClampedMs(spawnArgs.GetFloat("orvanOffTime", "1.0"), false));
}

void hxLight::Event_LightTimer() {
    if (activeLevel != 0) {
        if (--activeLevel == 0) {
            TurnOff();
        } else {
            ApplyLevel();
        }
    } else {
        TurnOn();
    }
    const float r = gameLocal.random.RandomFloatSigned();
    // Each step posts the next, which keeps the flicker going until an activation cancels it. With
    // wait 1, random 0.4 and r = -0.5 the next step comes after 0.8 s.
    PostEventAfterSec(&EV_LightTimer, flickerWait + flickerRandom * r);
}
